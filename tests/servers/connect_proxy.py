"""A forwarding HTTP proxy on 127.0.0.1 that tunnels CONNECT requests, the way a proxy named in
https_proxy does. Prints "PORT <n>" once it listens; appends each tunnel's target ("host:port") to the
log file given as its argument. Other methods are refused with 405.
  connect_proxy.py <log file>"""

import select
import socket
import socketserver
import sys
import threading

LOG_LOCK = threading.Lock()


def relay(client, upstream):
    sockets = [client, upstream]
    while True:
        readable, _, _ = select.select(sockets, [], [], 60)
        if not readable:
            return
        for source in readable:
            data = source.recv(65536)
            if not data:
                return
            (upstream if source is client else client).sendall(data)


class Tunnel(socketserver.BaseRequestHandler):
    def handle(self):
        head = b""
        while b"\r\n\r\n" not in head:
            chunk = self.request.recv(4096)
            if not chunk or len(head) > 65536:
                return
            head += chunk
        request_line = head.split(b"\r\n", 1)[0].decode("latin-1")
        method, target = (request_line.split(" ") + ["", ""])[:2]
        if method != "CONNECT":
            self.request.sendall(b"HTTP/1.1 405 Method Not Allowed\r\nContent-Length: 0\r\n\r\n")
            return
        with LOG_LOCK, open(self.server.log_path, "a") as log:
            log.write(target + "\n")
        host, _, port = target.rpartition(":")
        try:
            upstream = socket.create_connection((host.strip("[]"), int(port)), timeout=10)
        except (OSError, ValueError):
            self.request.sendall(b"HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\n\r\n")
            return
        with upstream:
            # A header block of its own, as real proxies send: the client must not take it for the
            # server's answer.
            self.request.sendall(b"HTTP/1.1 200 Connection established\r\nProxy-Agent: vellart-test-proxy\r\n\r\n")
            relay(self.request, upstream)


class Server(socketserver.ThreadingTCPServer):
    daemon_threads = True
    allow_reuse_address = True


def main():
    server = Server(("127.0.0.1", 0), Tunnel)
    server.log_path = sys.argv[1]
    open(server.log_path, "a").close()
    print(f"PORT {server.server_address[1]}", flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()

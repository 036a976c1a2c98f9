#!/usr/bin/python3
"""A local HTTPS server for the update tests.

Usage: update_https_server.py <work folder> <host name> [<port>]

Makes a throwaway certificate authority and a server certificate for <host name> in the work folder
(ca.pem is what clients trust), listens on 127.0.0.1 on <port> (default: a free one), prints "PORT <n>"
and serves until terminated. Every request is appended to requests.log. Answers come from routes.json in the work folder,
read again for each request: {"<path>": {route}}, where a route holds
  "status": the status code (default 200)
  "headers": extra headers, e.g. {"Location": "..."}
  "body": the body text, or
  "file": a body file relative to the work folder, or
  "zeros": a body of that many zero bytes, generated while it is sent (never stored)
  "chunked": true to send the body with chunked transfer coding (no Content-Length)
  "declare": a Content-Length to declare while sending no body at all
  "stall": true to send half of the body and then nothing more
  "until": with "stall", a file name in the work folder: once that file exists the server stops waiting
           and closes the connection, cutting the body short
  "hang_up": true to close the connection without any answer
Unknown paths answer 404. A route that sends less than it declared waits for the client to go away.
"""

import http.server
import json
import os
import ssl
import subprocess
import sys

BLOCK = 65536


def make_certificates(folder, host):
    def openssl(*arguments):
        subprocess.run(["openssl", *arguments], cwd=folder, check=True, capture_output=True)

    # RSA, not ECDSA: Wine's certificate chain check (the Windows suite's Schannel) refuses now and then a
    # valid ECDSA signature ("CertGetCertificateChain error mask: 0x00000008", signature not valid), seen
    # in about one run in twenty; an RSA signature has one length and is always read right.
    openssl("req", "-x509", "-newkey", "rsa:2048", "-nodes",
            "-keyout", "ca.key", "-out", "ca.pem", "-days", "2", "-subj", "/CN=Update test authority",
            "-addext", "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign")
    openssl("req", "-newkey", "rsa:2048", "-nodes",
            "-keyout", "server.key", "-out", "server.csr", "-subj", "/CN=" + host)
    with open(os.path.join(folder, "server.ext"), "w") as extensions:
        extensions.write("subjectAltName=DNS:%s\nextendedKeyUsage=serverAuth\n" % host)
    openssl("x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-CAcreateserial",
            "-out", "server.pem", "-days", "2", "-extfile", "server.ext")


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    folder = "."

    def log_message(self, format, *args):
        pass

    def wait_for_client_to_leave(self, release_file=None):
        try:
            self.connection.settimeout(None if release_file is None else 0.05)
            while True:
                try:
                    if not self.connection.recv(BLOCK):
                        return
                except (TimeoutError, ssl.SSLWantReadError):
                    if os.path.exists(os.path.join(self.folder, release_file)):
                        return
        except (OSError, ssl.SSLError):
            pass

    def do_GET(self):
        with open(os.path.join(self.folder, "requests.log"), "a") as log:
            log.write(self.path + "\n")
        try:
            with open(os.path.join(self.folder, "routes.json")) as routes:
                route = json.load(routes).get(self.path)
        except FileNotFoundError:
            route = None
        if route is None:
            route = {"status": 404, "zeros": 0}
        if route.get("hang_up"):
            self.close_connection = True
            return

        if "body" in route:
            body = route["body"].encode()
            length = len(body)
            blocks = (body[i:i + BLOCK] for i in range(0, length, BLOCK))
        elif "file" in route:
            with open(os.path.join(self.folder, route["file"]), "rb") as body_file:
                body = body_file.read()
            length = len(body)
            blocks = (body[i:i + BLOCK] for i in range(0, length, BLOCK))
        else:
            length = route.get("zeros", 0)
            zeros = bytes(BLOCK)
            blocks = (zeros[:min(BLOCK, length - i)] for i in range(0, length, BLOCK))

        self.send_response(route.get("status", 200))
        for name, value in route.get("headers", {}).items():
            self.send_header(name, value)
        self.send_header("Connection", "close")
        chunked = route.get("chunked", False)
        if "declare" in route:
            self.send_header("Content-Length", str(route["declare"]))
        elif chunked:
            self.send_header("Transfer-Encoding", "chunked")
        else:
            self.send_header("Content-Length", str(length))
        self.end_headers()
        self.close_connection = True

        try:
            if "declare" in route:
                self.wfile.flush()
                self.wait_for_client_to_leave()
                return
            sent = 0
            for block in blocks:
                if route.get("stall") and sent + len(block) > length // 2:
                    self.wfile.flush()
                    self.wait_for_client_to_leave(route.get("until"))
                    return
                self.wfile.write(b"%x\r\n%s\r\n" % (len(block), block) if chunked else block)
                sent += len(block)
            if chunked:
                self.wfile.write(b"0\r\n\r\n")
            self.wfile.flush()
        except (BrokenPipeError, ConnectionResetError, ssl.SSLError):
            pass


def main():
    folder, host = sys.argv[1], sys.argv[2]
    port = int(sys.argv[3]) if len(sys.argv) > 3 else 0
    make_certificates(folder, host)
    Handler.folder = folder
    server = http.server.ThreadingHTTPServer(("127.0.0.1", port), Handler)
    server.daemon_threads = True
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(os.path.join(folder, "server.pem"), os.path.join(folder, "server.key"))
    server.socket = context.wrap_socket(server.socket, server_side=True)
    print("PORT %d" % server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()

"""A TCP relay on 127.0.0.1 that holds back what the client sends, the way a slow uplink does, and passes
what the server sends at once. The client's bytes go on in bursts: at most <rate> bytes per second, sent
at the start of every tenth of a second, then nothing until the next tenth; the relay's small receive
buffer makes the client's sends wait for that almost at once. Prints "PORT <n>" once it listens.
  throttling_relay.py <server port on 127.0.0.1> <rate in bytes per second>"""

import socket
import sys
import threading
import time

TICK = 0.1
CHUNK = 16 * 1024
RECEIVE_BUFFER = 64 * 1024


def close_both(first, second):
    for end in (first, second):
        try:
            end.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass


def forward_throttled(source, target, rate):
    try:
        while True:
            tick_end = time.monotonic() + TICK
            budget = rate * TICK
            while budget > 0:
                data = source.recv(min(CHUNK, int(budget)))
                if not data:
                    return
                target.sendall(data)
                budget -= len(data)
            time.sleep(max(0.0, tick_end - time.monotonic()))
    except OSError:
        pass
    finally:
        close_both(source, target)


def forward(source, target):
    try:
        while data := source.recv(CHUNK):
            target.sendall(data)
    except OSError:
        pass
    finally:
        close_both(source, target)


def serve(client, server_port, rate):
    with client, socket.create_connection(("127.0.0.1", server_port)) as server:
        upstream = threading.Thread(target=forward_throttled, args=(client, server, rate), daemon=True)
        upstream.start()
        forward(server, client)
        upstream.join()


def main():
    server_port, rate = int(sys.argv[1]), float(sys.argv[2])
    listener = socket.socket()
    # Accepted sockets inherit it.
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, RECEIVE_BUFFER)
    listener.bind(("127.0.0.1", 0))
    listener.listen()
    print(f"PORT {listener.getsockname()[1]}", flush=True)
    while True:
        client, _ = listener.accept()
        threading.Thread(target=serve, args=(client, server_port, rate), daemon=True).start()


if __name__ == "__main__":
    main()

"""A TCP relay on 127.0.0.1 that forwards every connection to a local port at a capped rate in each
direction: it keeps a large transfer running long enough for a test to act while its bytes are copied,
however fast the machine and the transfer engine are."""

import socket
import threading
import time


class ThrottledRelay:
    def __init__(self, target_port, bytes_per_second):
        self.target_port = target_port
        self.bytes_per_second = bytes_per_second
        self._listener = socket.create_server(("127.0.0.1", 0))
        self.port = self._listener.getsockname()[1]
        self._open = []
        self._lock = threading.Lock()
        threading.Thread(target=self._accept, daemon=True).start()

    def close(self):
        self._listener.close()
        with self._lock:
            for connection in self._open:
                connection.close()

    def _accept(self):
        while True:
            try:
                client, _ = self._listener.accept()
            except OSError:
                return
            upstream = socket.create_connection(("127.0.0.1", self.target_port))
            with self._lock:
                self._open += [client, upstream]
            for source, destination in ((client, upstream), (upstream, client)):
                threading.Thread(target=self._pump, args=(source, destination), daemon=True).start()

    def _pump(self, source, destination):
        started = time.monotonic()
        sent = 0
        try:
            while True:
                data = source.recv(65536)
                if not data:
                    break
                destination.sendall(data)
                sent += len(data)
                ahead = sent / self.bytes_per_second - (time.monotonic() - started)
                if ahead > 0:
                    time.sleep(ahead)
        except OSError:
            pass
        finally:
            for end in (source, destination):
                try:
                    end.shutdown(socket.SHUT_RDWR)
                except OSError:
                    pass

"""A TCP relay on 127.0.0.1 that flips one bit of the first encrypted packet a server sends, the way a
fault or an attacker on the network does. What the client sends passes unchanged. The server's banner and
its packets up to its NEWKEYS are in the clear and read as packets; the byte flipped is counted from the
first byte after that NEWKEYS:
  length   bit 0 of the packet length's last byte (byte 3)
  payload  bit 0 of byte 12 (inside the first cipher block's payload)
  tag      bit 0 of the last byte of the first read that holds encrypted bytes: the end of the packet's
           authentication tag or MAC, as servers write whole packets and the first one after NEWKEYS is
           written with it
  <n>      bit 0 of byte n, anywhere in a later packet (during a transfer)
One connection at a time; prints "PORT <n>" once it listens.
  bit_flip_relay.py <server port on 127.0.0.1> <length|payload|tag|n>"""

import socket
import sys
import threading

CHUNK = 64 * 1024
NEWKEYS = 21


def close_both(first, second):
    for end in (first, second):
        try:
            end.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass


def forward(source, target):
    try:
        while data := source.recv(CHUNK):
            target.sendall(data)
    except OSError:
        pass
    finally:
        close_both(source, target)


class ServerStream:
    """Follows the server's bytes until the encrypted stream starts; flips the chosen bit in it."""

    def __init__(self, where):
        self.where = where
        self.clear = bytearray()  # the bytes of the clear part so far
        self.parsed = 0  # how many of them are whole lines and packets
        self.in_banner = True
        self.encrypted_at = None  # bytes of the encrypted stream passed so far
        self.flipped = False

    def _parse_clear(self):
        """Consumes whole lines and packets of the clear part; returns the offset in `clear` where the
        encrypted stream starts, or None."""
        while True:
            position = self.parsed
            if self.in_banner:
                end = self.clear.find(b"\n", position)
                if end < 0:
                    return None
                line = bytes(self.clear[position:end])
                self.parsed = end + 1
                if line.startswith(b"SSH-"):
                    self.in_banner = False
                continue
            if len(self.clear) - position < 6:
                return None
            length = int.from_bytes(self.clear[position : position + 4], "big")
            if len(self.clear) - position < 4 + length:
                return None
            kind = self.clear[position + 5]
            self.parsed = position + 4 + length
            if kind == NEWKEYS:
                return self.parsed

    def pass_on(self, data):
        data = bytearray(data)
        if self.encrypted_at is None:
            start = len(self.clear)
            self.clear += data
            begins = self._parse_clear()
            if begins is None:
                return bytes(data)
            self.encrypted_at = 0
            offset_in_data = begins - start
        else:
            offset_in_data = 0
        if not self.flipped and offset_in_data < len(data):
            if self.where == "tag":
                target = len(data) - 1
            else:
                wanted = {"length": 3, "payload": 12}.get(self.where) or int(self.where)
                target = offset_in_data + wanted - self.encrypted_at
            if offset_in_data <= target < len(data):
                data[target] ^= 0x01
                self.flipped = True
        self.encrypted_at += len(data) - offset_in_data
        return bytes(data)


def forward_flipping(server, client, where):
    stream = ServerStream(where)
    try:
        while data := server.recv(CHUNK):
            client.sendall(stream.pass_on(data))
    except OSError:
        pass
    finally:
        close_both(server, client)


def serve(client, server_port, where):
    with client, socket.create_connection(("127.0.0.1", server_port)) as server:
        upstream = threading.Thread(target=forward, args=(client, server), daemon=True)
        upstream.start()
        forward_flipping(server, client, where)
        upstream.join()


def main():
    server_port, where = int(sys.argv[1]), sys.argv[2]
    if where not in ("length", "payload", "tag") and not where.isdigit():
        sys.exit("where must be length, payload, tag or a byte number")
    listener = socket.socket()
    listener.bind(("127.0.0.1", 0))
    listener.listen(4)
    print(f"PORT {listener.getsockname()[1]}", flush=True)
    while True:
        client, _ = listener.accept()
        serve(client, server_port, where)


main()

#!/usr/bin/python3 -W ignore
"""An SSH server (Debian's python3-asyncssh) that sends what a hostile server may send during the handshake.

    hostile_ssh_server.py <mode> <root folder> <host key public path> [<authorized keys>]

Modes:
  short-packet:<n>    offers only chacha20-poly1305; its first encrypted packet is correctly authenticated
                      but has a packet length of <n> (well-formed packets have 5 or more)
  repeated-sig-algs   signs in the keys of <authorized keys> and serves <root folder> over SFTP; its
                      server-sig-algs extension names every signature algorithm twice
  dh-public-value-one offers only diffie-hellman-group14-sha256 and sends 1 as its public value, which
                      makes the shared secret 1 whatever the client chose; the exchange is signed

Listens on 127.0.0.1 on a free port with a fresh Ed25519 host key, whose public half goes to <host key
public path>; prints the port on the first line of standard output, then runs until it is terminated."""

import sys

import asyncssh
from asyncssh import kex_dh
from asyncssh.packet import UInt32

from scripted_ssh import rooted_sftp_server, serve

MODE, ROOT, HOST_KEY_PUB = sys.argv[1:4]
AUTHORIZED_KEYS = sys.argv[4] if len(sys.argv) > 4 else None


def send_short_first_packet(conn, length):
    """Makes the connection's first encrypted packet one of `length` bytes, authenticated with the
    session's keys."""
    original = conn.send_packet
    sent = False

    def send_packet(pkttype, *args, handler=None):
        nonlocal sent
        if conn._send_encryption is None or sent:
            return original(pkttype, *args, handler=handler)
        sent = True
        seq = conn._send_seq
        body, mac = conn._send_encryption.encrypt_packet(seq, UInt32(length), bytes(length))
        conn._send(body + mac)
        conn._send_seq = (seq + 1) & 0xFFFFFFFF

    conn.send_packet = send_packet


def send_public_value_one():
    """Makes every Diffie-Hellman exchange of this server send f = 1, so that K = 1."""

    def compute_server_shared(kex):
        kex._f = 1
        return 1

    kex_dh._KexDHBase._compute_server_shared = compute_server_shared


class HostileServer(asyncssh.SSHServer):
    def connection_made(self, conn):
        if MODE.startswith("short-packet:"):
            send_short_first_packet(conn, int(MODE.split(":", 1)[1]))
        elif MODE == "repeated-sig-algs":
            conn._sig_algs = [name for name in conn._sig_algs for _ in range(2)]

    def begin_auth(self, username):
        return True

    def public_key_auth_supported(self):
        return AUTHORIZED_KEYS is not None


options = {}
if MODE.startswith("short-packet:"):
    options["encryption_algs"] = ["chacha20-poly1305@openssh.com"]
if MODE == "dh-public-value-one":
    send_public_value_one()
    options["kex_algs"] = ["diffie-hellman-group14-sha256"]
if AUTHORIZED_KEYS:
    options["authorized_client_keys"] = AUTHORIZED_KEYS
serve(HOST_KEY_PUB, HostileServer, rooted_sftp_server(ROOT), **options)

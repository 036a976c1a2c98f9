#!/usr/bin/python3
"""An SFTP server that leaves attributes out, for the cases OpenSSH's server never produces.

Serves ROOT (chrooted) to USER signing in with PASSWORD, with a fresh ed25519 host key whose public
half goes to HOST_KEY_PUB. Entries whose names start with "no-size", "no-time" or "no-mode" are
described without their size, times or permissions. Prints the listening port on the first line of
standard output, then runs until it is terminated.

usage: sparse_sftp_server.py ROOT USER PASSWORD HOST_KEY_PUB
"""

import os
import sys

import asyncssh

from scripted_ssh import rooted_sftp_server, serve

ROOT, USER, PASSWORD, HOST_KEY_PUB = sys.argv[1:5]


class PasswordServer(asyncssh.SSHServer):
    def begin_auth(self, username):
        return True

    def password_auth_supported(self):
        return True

    def validate_password(self, username, password):
        return username == USER and password == PASSWORD


class SparseSFTPServer(rooted_sftp_server(ROOT)):
    def lstat(self, path):
        attrs = asyncssh.SFTPAttrs.from_local(super().lstat(path))
        name = os.path.basename(path)
        if name.startswith(b"no-size"):
            attrs.size = None
        if name.startswith(b"no-time"):
            attrs.atime = attrs.mtime = None
        if name.startswith(b"no-mode"):
            attrs.permissions = None
        return attrs

    def format_longname(self, name):
        name.longname = name.filename


serve(HOST_KEY_PUB, PasswordServer, SparseSFTPServer)

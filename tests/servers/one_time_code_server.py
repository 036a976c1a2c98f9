#!/usr/bin/python3
"""An SFTP server that signs in by keyboard-interactive questions only, as servers asking one-time codes do.

Serves ROOT (chrooted) to USER, who answers "Password: " (masked) with PASSWORD and then
"Verification code: " (shown as typed) with one of CODES (comma-separated), each good once. A fresh
ed25519 host key's public half goes to HOST_KEY_PUB. Prints the listening port on the first line of
standard output, then runs until it is terminated, writing one line per sign-in ("signed in") or
refusal to standard error.

usage: one_time_code_server.py ROOT USER PASSWORD CODES HOST_KEY_PUB
"""

import sys

import asyncssh

from scripted_ssh import rooted_sftp_server, serve

ROOT, USER, PASSWORD, CODES, HOST_KEY_PUB = sys.argv[1:6]
unused_codes = set(code for code in CODES.split(",") if code)


def log(line):
    print(line, file=sys.stderr, flush=True)


class OneTimeCodeServer(asyncssh.SSHServer):
    def begin_auth(self, username):
        self._step = "password"
        return True

    def password_auth_supported(self):
        return False

    def kbdint_auth_supported(self):
        return True

    def get_kbdint_challenge(self, username, lang, submethods):
        self._step = "password"
        return "", "", "", [("Password: ", False)]

    def validate_kbdint_response(self, username, responses):
        if self._step == "password":
            if username != USER or list(responses) != [PASSWORD]:
                log("refused password")
                return False
            self._step = "code"
            return "", "Enter the code from your authenticator.", "", [("Verification code: ", True)]
        code = responses[0] if len(responses) == 1 else None
        if code not in unused_codes:
            log("refused code")
            return False
        unused_codes.discard(code)
        log("signed in")
        return True


serve(HOST_KEY_PUB, OneTimeCodeServer, rooted_sftp_server(ROOT))

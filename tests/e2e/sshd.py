"""The private OpenSSH server of the end-to-end tests (tests/servers/private_sshd.py), and test accounts
with a password and a home folder. The tests run as root, which useradd and sshd need."""

import os
import secrets
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "servers"))

from private_sshd import SshServer, current_user, fingerprint_of, generate_key, run  # noqa: E402,F401


class Account:
    """A login account with a password and a home folder inside `root`, removed by `remove`."""

    def __init__(self, root, password):
        self.name = "vlte" + secrets.token_hex(4)
        self.password = password
        self.home = os.path.join(root, self.name)
        hashed = run("/usr/bin/openssl", "passwd", "-6", password).strip()
        run("/usr/sbin/useradd", "-M", "-d", self.home, "-s", "/bin/sh", "-p", hashed, self.name)
        os.makedirs(self.home)
        shutil.chown(self.home, self.name, self.name)

    def remove(self):
        subprocess.run(["/usr/sbin/userdel", self.name], capture_output=True)

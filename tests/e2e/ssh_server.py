"""A private OpenSSH server on 127.0.0.1 for end-to-end tests: its own host key, one client key for the
current user, and SFTP starting in a folder the test chooses. The test owns the process and stops it."""

import getpass
import os
import shutil
import socket
import subprocess

from harness import free_port, wait_until


class SshServer:
    def __init__(self, root, sftp_folder):
        os.makedirs("/run/sshd", mode=0o755, exist_ok=True)
        self.folder = os.path.join(root, "sshd")
        os.makedirs(os.path.join(self.folder, "authorized_keys"))
        self.username = getpass.getuser()
        host_key = os.path.join(self.folder, "host_ed25519")
        self.client_key = os.path.join(self.folder, "client_ed25519")
        for key in (host_key, self.client_key):
            subprocess.run(["ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-f", key], check=True)
        shutil.copy(self.client_key + ".pub", os.path.join(self.folder, "authorized_keys", self.username))

        self.port = free_port()
        config = os.path.join(self.folder, "sshd_config")
        with open(config, "w") as file:
            file.write(
                f"ListenAddress 127.0.0.1\nPort {self.port}\nHostKey {host_key}\n"
                f"PidFile {self.folder}/sshd.pid\nAuthorizedKeysFile {self.folder}/authorized_keys/%u\n"
                "StrictModes no\nUsePAM no\nPermitRootLogin prohibit-password\nPasswordAuthentication no\n"
                f"Subsystem sftp internal-sftp -d {sftp_folder}\nLogLevel VERBOSE\n"
            )
        self.log = open(os.path.join(self.folder, "sshd.log"), "w")
        self.process = subprocess.Popen(
            ["/usr/sbin/sshd", "-D", "-e", "-f", config], stdout=self.log, stderr=subprocess.STDOUT
        )
        wait_until(self._greets, "sshd")

    def _greets(self):
        try:
            with socket.create_connection(("127.0.0.1", self.port), timeout=1) as connection:
                return connection.recv(64).startswith(b"SSH-2.0-")
        except OSError:
            return False

    def stop(self):
        self.process.terminate()
        self.process.wait()
        self.log.close()

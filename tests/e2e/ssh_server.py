"""A private OpenSSH server on 127.0.0.1 for end-to-end tests: its own host key, a client key
authorised for the user running the tests, and an SFTP start folder of its own."""

import os
import pwd
import shutil
import socket
import subprocess
import tempfile

from harness import free_port, wait_until


def _greets(port):
    try:
        with socket.create_connection(("127.0.0.1", port), timeout=2) as connection:
            return connection.recv(8) == b"SSH-2.0-"
    except OSError:
        return False


def _fingerprint(public_key_path):
    # "256 SHA256:abc... comment (ED25519)"
    line = subprocess.run(
        ["ssh-keygen", "-lf", public_key_path, "-E", "sha256"], check=True, capture_output=True, text=True
    ).stdout
    return line.split()[1]


class SshServer:
    def __init__(self):
        self.folder = tempfile.mkdtemp(prefix="vellart-e2e-sshd-")
        self.root = os.path.join(self.folder, "root")
        os.makedirs(self.root)
        self.user = pwd.getpwuid(os.getuid()).pw_name
        self.host_key = os.path.join(self.folder, "host_ed25519")
        self.client_key = os.path.join(self.folder, "client_ed25519")
        for key in (self.host_key, self.client_key):
            subprocess.run(["ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-C", "vellart-e2e", "-f", key], check=True)
        self.fingerprint = _fingerprint(self.host_key + ".pub")
        keys = os.path.join(self.folder, "authorized_keys")
        os.makedirs(keys)
        shutil.copy(self.client_key + ".pub", os.path.join(keys, self.user))
        self.port = free_port()
        config = os.path.join(self.folder, "sshd_config")
        with open(config, "w") as file:
            file.write(
                f"ListenAddress 127.0.0.1\nPort {self.port}\nHostKey {self.host_key}\n"
                f"PidFile {self.folder}/sshd.pid\nAuthorizedKeysFile {keys}/%u\nStrictModes no\nUsePAM no\n"
                "PermitRootLogin yes\nPasswordAuthentication no\nKbdInteractiveAuthentication no\n"
                f"Subsystem sftp internal-sftp -d {self.root}\nLogLevel VERBOSE\n"
            )
        os.makedirs("/run/sshd", mode=0o755, exist_ok=True)
        self.log = open(os.path.join(self.folder, "sshd.log"), "wb")
        self.process = subprocess.Popen(
            ["/usr/sbin/sshd", "-D", "-e", "-f", config], stdin=subprocess.DEVNULL, stdout=self.log, stderr=self.log
        )
        try:
            wait_until(lambda: self.process.poll() is not None or _greets(self.port), "sshd")
            if self.process.poll() is not None:
                raise RuntimeError("sshd did not start: " + open(self.log.name).read())
        except Exception:
            self.stop()
            raise

    def path(self, *names):
        """A path inside the server's start folder, on this machine's disk."""
        return os.path.join(self.root, *names)

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
            self.process.wait()
        self.log.close()
        shutil.rmtree(self.folder, ignore_errors=True)

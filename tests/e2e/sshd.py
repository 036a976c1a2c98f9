"""A private OpenSSH server on 127.0.0.1 for end-to-end tests: its own folder, host key and authorized keys,
and test accounts with a password and a home folder; it can be restarted on the same port with a new host
key. The tests run as root, which useradd and sshd need."""

import os
import pwd
import shutil
import socket
import subprocess
import tempfile
import secrets

from harness import free_port, wait_until


def run(*command):
    return subprocess.run(command, check=True, capture_output=True, text=True).stdout


def fingerprint_of(public_key_path):
    """The fingerprint exactly as `ssh-keygen -lf <key> -E sha256` prints it."""
    return run("/usr/bin/ssh-keygen", "-lf", public_key_path, "-E", "sha256").split()[1]


def generate_key(path, passphrase=""):
    run("/usr/bin/ssh-keygen", "-q", "-t", "ed25519", "-N", passphrase, "-C", "vellart-e2e", "-f", path)


def current_user():
    return pwd.getpwuid(os.getuid()).pw_name


def _greets(port):
    try:
        with socket.create_connection(("127.0.0.1", port), timeout=2) as connection:
            connection.settimeout(2)
            return connection.recv(8) == b"SSH-2.0-"
    except OSError:
        return False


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


class SshServer:
    """Made stopped, so that accounts and keys are in place before `start`; `remove` stops it and deletes
    its folder. `sftp_folder`: the folder every SFTP session starts in; otherwise the account's home."""

    def __init__(self, sftp_folder=None):
        self.folder = tempfile.mkdtemp(prefix="vellart-e2e-sshd-")
        # Test accounts' home folders may lie inside; the accounts must be able to reach them.
        os.chmod(self.folder, 0o755)
        os.makedirs(os.path.join(self.folder, "authorized_keys"))
        self.sftp_folder = sftp_folder
        self.host_key = os.path.join(self.folder, "host_ed25519")
        self.port = free_port()
        self.process = None
        self.new_host_key()

    def new_host_key(self):
        for path in (self.host_key, self.host_key + ".pub"):
            if os.path.exists(path):
                os.remove(path)
        generate_key(self.host_key)

    @property
    def fingerprint(self):
        return fingerprint_of(self.host_key + ".pub")

    def authorize(self, user, public_key_path):
        path = os.path.join(self.folder, "authorized_keys", user)
        with open(public_key_path) as key, open(path, "a") as keys:
            keys.write(key.read())
        os.chmod(path, 0o644)

    def authorize_new_key(self, user, name="client_ed25519"):
        """Makes a key pair without a passphrase in the server's folder and lets `user` sign in with it;
        returns the private key's path."""
        path = os.path.join(self.folder, name)
        generate_key(path)
        self.authorize(user, path + ".pub")
        return path

    def start(self):
        os.makedirs("/run/sshd", mode=0o755, exist_ok=True)
        config = os.path.join(self.folder, "sshd_config")
        sftp = "internal-sftp" + (f" -d {self.sftp_folder}" if self.sftp_folder else "")
        with open(config, "w") as file:
            file.write(
                f"ListenAddress 127.0.0.1\nPort {self.port}\nHostKey {self.host_key}\n"
                f"PidFile {self.folder}/sshd.pid\nAuthorizedKeysFile {self.folder}/authorized_keys/%u\n"
                "StrictModes no\nUsePAM no\nPasswordAuthentication yes\nKbdInteractiveAuthentication no\n"
                f"MaxAuthTries 10\nSubsystem sftp {sftp}\nLogLevel VERBOSE\n"
            )
        self.log = open(os.path.join(self.folder, "sshd.log"), "a")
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

    def stop(self):
        if self.process:
            self.process.terminate()
            self.process.wait()
            self.process = None
            self.log.close()

    def restart_with_new_host_key(self):
        self.stop()
        self.new_host_key()
        self.start()

    def remove(self):
        self.stop()
        shutil.rmtree(self.folder, ignore_errors=True)

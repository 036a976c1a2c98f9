"""A private OpenSSH server on 127.0.0.1 for the end-to-end tests, the benchmarks and the Windows step: its
own folder, host key and authorized keys, ready once it has sent its SSH banner. It can be restarted on the
same port with a new host key. sshd needs root. (The C++ suites start theirs with tests/servers/ssh_server.h.)

As a command it starts one server in a new folder, prints "<port> <fingerprint> <host public key>" as the
first line of its output once the server greets, and runs until it is ended (SIGTERM or SIGINT); then it
stops the server and removes the folder:

  private_sshd.py --authorize USER=PUBLIC_KEY [--authorize ...] [--sftp-folder FOLDER | --sftp-command COMMAND]
                  [--permit-root-login yes|prohibit-password|no] [--no-password-login] [--log-level LEVEL]
"""

import argparse
import os
import pwd
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time

READY_LIMIT_SECONDS = 30


def run(*command):
    return subprocess.run(command, check=True, capture_output=True, text=True).stdout


def fingerprint_of(public_key_path):
    """The fingerprint exactly as `ssh-keygen -lf <key> -E sha256` prints it."""
    return run("/usr/bin/ssh-keygen", "-lf", public_key_path, "-E", "sha256").split()[1]


def generate_key(path, passphrase="", comment="vellart-test"):
    run("/usr/bin/ssh-keygen", "-q", "-t", "ed25519", "-N", passphrase, "-C", comment, "-f", path)


def current_user():
    return pwd.getpwuid(os.getuid()).pw_name


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def greets(port):
    """Whether something on 127.0.0.1:`port` sends an SSH banner: a listening socket alone is not a server
    that is ready."""
    try:
        with socket.create_connection(("127.0.0.1", port), timeout=2) as connection:
            connection.settimeout(2)
            return connection.recv(8) == b"SSH-2.0-"
    except OSError:
        return False


class SshServer:
    """Made stopped, so that accounts and keys are in place before `start`; `remove` stops it and deletes
    its folder. `sftp_folder`: the folder every SFTP session starts in; otherwise the account's home.
    `sftp_command`: another SFTP server program as sshd's subsystem, instead of its internal-sftp."""

    def __init__(self, sftp_folder=None, permit_root_login=None, password_login=True, log_level="VERBOSE",
                 sftp_command=None):
        self.folder = tempfile.mkdtemp(prefix="vellart-sshd-")
        # Test accounts' home folders may lie inside; the accounts must be able to reach them.
        os.chmod(self.folder, 0o755)
        os.makedirs(os.path.join(self.folder, "authorized_keys"))
        self.sftp_folder = sftp_folder
        self.permit_root_login = permit_root_login
        self.password_login = password_login
        self.log_level = log_level
        self.sftp_command = sftp_command
        self.host_key = os.path.join(self.folder, "host_ed25519")
        self.port = free_port()
        self.process = None
        self.log = None
        self.new_host_key()

    def new_host_key(self):
        for path in (self.host_key, self.host_key + ".pub"):
            if os.path.exists(path):
                os.remove(path)
        generate_key(self.host_key)

    @property
    def fingerprint(self):
        return fingerprint_of(self.host_key + ".pub")

    @property
    def log_path(self):
        return os.path.join(self.folder, "sshd.log")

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

    def _config(self):
        sftp = self.sftp_command or "internal-sftp" + (f" -d {self.sftp_folder}" if self.sftp_folder else "")
        lines = [
            "ListenAddress 127.0.0.1",
            f"Port {self.port}",
            f"HostKey {self.host_key}",
            f"PidFile {self.folder}/sshd.pid",
            f"AuthorizedKeysFile {self.folder}/authorized_keys/%u",
            "StrictModes no",
            "UsePAM no",
            f"PasswordAuthentication {'yes' if self.password_login else 'no'}",
            "KbdInteractiveAuthentication no",
            "MaxAuthTries 10",
            f"Subsystem sftp {sftp}",
            f"LogLevel {self.log_level}",
        ]
        if self.permit_root_login:
            lines.append(f"PermitRootLogin {self.permit_root_login}")
        return "\n".join(lines) + "\n"

    def start(self):
        # sshd running as root refuses to start without its privilege separation folder.
        os.makedirs("/run/sshd", mode=0o755, exist_ok=True)
        config = os.path.join(self.folder, "sshd_config")
        with open(config, "w") as file:
            file.write(self._config())
        self.log = open(self.log_path, "a")
        self.process = subprocess.Popen(
            ["/usr/sbin/sshd", "-D", "-e", "-f", config], stdin=subprocess.DEVNULL, stdout=self.log, stderr=self.log
        )
        try:
            deadline = time.monotonic() + READY_LIMIT_SECONDS
            while self.process.poll() is None and not greets(self.port):
                if time.monotonic() > deadline:
                    raise RuntimeError("sshd did not greet within the limit: " + open(self.log_path).read())
                time.sleep(0.05)
            if self.process.poll() is not None:
                raise RuntimeError("sshd did not start: " + open(self.log_path).read())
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


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--authorize", action="append", default=[], metavar="USER=PUBLIC_KEY")
    parser.add_argument("--sftp-folder")
    parser.add_argument("--permit-root-login", choices=["yes", "prohibit-password", "no"])
    parser.add_argument("--no-password-login", action="store_true")
    parser.add_argument("--log-level", default="VERBOSE")
    parser.add_argument("--sftp-command", help="an SFTP server program as the subsystem, not internal-sftp")
    arguments = parser.parse_args()

    server = SshServer(arguments.sftp_folder, arguments.permit_root_login, not arguments.no_password_login,
                       arguments.log_level, arguments.sftp_command)
    ended = []
    signal.signal(signal.SIGTERM, lambda *_: ended.append(True))
    signal.signal(signal.SIGINT, lambda *_: ended.append(True))
    try:
        for authorization in arguments.authorize:
            user, separator, key = authorization.partition("=")
            if not separator or not user or not key:
                parser.error(f"--authorize takes USER=PUBLIC_KEY, not {authorization!r}")
            server.authorize(user, key)
        server.start()
        print(server.port, server.fingerprint, server.host_key + ".pub", flush=True)
        while not ended and server.process.poll() is None:
            time.sleep(0.2)
        if not ended:
            print("sshd ended by itself: " + open(server.log_path).read(), file=sys.stderr)
            return 1
        return 0
    finally:
        server.remove()


if __name__ == "__main__":
    sys.exit(main())

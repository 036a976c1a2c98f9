"""A private OpenSSH server on 127.0.0.1 for every test, benchmark and script that needs one: its own folder,
host keys and authorized keys, ready once it has sent its SSH banner. It can be restarted on the same port
with a new host key. sshd needs root. The C++ suites start it as a command (tests/servers/ssh_server.h), the
end-to-end tests and benchmarks use SshServer, shell scripts scripts/lib/private-sshd.sh.

The folder holds host_<type> (each host key, and .pub), authorized_keys/<user> (read at every sign-in, so keys
may be added while it runs), sshd_config, sshd.pid and sshd.log (everything sshd says; it goes on across
restarts).

As a command it starts one server, prints "<port> <fingerprint> <host public key>" as the first line of its
output once the server greets, and runs until it is ended. SIGTERM or SIGINT stop the server; SIGHUP stops it
and ends its connections as well, as a reboot would (a stopped sshd leaves its sessions running). Then it
removes the folder, unless the folder was given (--folder): that one is kept, and its host keys are used again
by the next start in it. Without --port it chooses a free port, and another one when sshd cannot listen there.

  private_sshd.py [--authorize USER=PUBLIC_KEY ...] [--sftp-folder FOLDER | --sftp-command COMMAND]
                  [--permit-root-login yes|prohibit-password|no] [--no-password-login] [--log-level LEVEL]
                  [--folder FOLDER] [--host-key-type ed25519|ecdsa|rsa ...] [--port PORT] [--config LINE ...]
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
# Another program may take a free port between the choice and sshd's bind.
START_ATTEMPTS = 5
HOST_KEY_TYPES = ("ed25519", "ecdsa", "rsa")


def run(*command):
    return subprocess.run(command, check=True, capture_output=True, text=True).stdout


def fingerprint_of(public_key_path):
    """The fingerprint exactly as `ssh-keygen -lf <key> -E sha256` prints it."""
    return run("/usr/bin/ssh-keygen", "-lf", public_key_path, "-E", "sha256").split()[1]


def generate_key(path, passphrase="", comment="vellart-test", key_type="ed25519"):
    size = ["-b", "2048"] if key_type == "rsa" else []
    run("/usr/bin/ssh-keygen", "-q", "-t", key_type, *size, "-N", passphrase, "-C", comment, "-f", path)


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


def descendants_of(pid):
    """Every process `pid` started, and theirs, as the kernel lists them."""
    found = []
    try:
        tasks = os.listdir(f"/proc/{pid}/task")
    except OSError:
        return found
    for task in tasks:
        try:
            with open(f"/proc/{pid}/task/{task}/children") as children:
                listed = [int(child) for child in children.read().split()]
        except OSError:
            continue
        for child in listed:
            found.append(child)
            found.extend(descendants_of(child))
    return found


class SshServer:
    """Made stopped, so that accounts and keys are in place before `start`; `remove` stops it and deletes
    its folder unless the folder was given. `sftp_folder`: the folder every SFTP session starts in; otherwise
    the account's home. `sftp_command`: another SFTP server program as sshd's subsystem, instead of its
    internal-sftp. `folder`: the caller's folder for the server's files, whose host keys are kept and used
    again. `host_key_types`: the server offers the first of them the client accepts. `port`: otherwise a free
    one. `extra_config`: lines added to sshd_config after the usual ones."""

    def __init__(self, sftp_folder=None, permit_root_login=None, password_login=True, log_level="VERBOSE",
                 sftp_command=None, folder=None, host_key_types=("ed25519",), port=None, extra_config=()):
        self.owns_folder = folder is None
        self.folder = tempfile.mkdtemp(prefix="vellart-sshd-") if folder is None else folder
        # Test accounts' home folders may lie inside, and sshd reads an account's authorized keys with that
        # account's rights: other accounts must be able to reach both. The host keys stay owner-only.
        os.chmod(self.folder, 0o755)
        os.makedirs(os.path.join(self.folder, "authorized_keys"), exist_ok=True)
        os.chmod(os.path.join(self.folder, "authorized_keys"), 0o755)
        self.sftp_folder = sftp_folder
        self.permit_root_login = permit_root_login
        self.password_login = password_login
        self.log_level = log_level
        self.sftp_command = sftp_command
        self.host_key_types = list(host_key_types)
        self.extra_config = list(extra_config)
        self.host_key = self.host_key_path(self.host_key_types[0])
        self.port = port or free_port()
        self.process = None
        self.log = None
        for key_type in self.host_key_types:
            if not os.path.exists(self.host_key_path(key_type)):
                generate_key(self.host_key_path(key_type), key_type=key_type)

    def host_key_path(self, key_type):
        return os.path.join(self.folder, "host_" + key_type)

    def new_host_key(self):
        for key_type in self.host_key_types:
            path = self.host_key_path(key_type)
            for stale in (path, path + ".pub"):
                if os.path.exists(stale):
                    os.remove(stale)
            generate_key(path, key_type=key_type)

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
            *(f"HostKey {self.host_key_path(key_type)}" for key_type in self.host_key_types),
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
        # sshd takes the first value it reads for a keyword: the extra lines can add, not override.
        lines.extend(self.extra_config)
        return "\n".join(lines) + "\n"

    def start(self):
        # sshd running as root refuses to start without its privilege separation folder.
        if os.geteuid() == 0:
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

    def stop(self, end_connections=False):
        """`end_connections`: its sessions end too, as when the machine reboots."""
        if self.process:
            if end_connections:
                for session in descendants_of(self.process.pid):
                    try:
                        os.kill(session, signal.SIGTERM)
                    except ProcessLookupError:
                        pass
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
        if self.owns_folder:
            shutil.rmtree(self.folder, ignore_errors=True)


class Ended(Exception):
    """A signal that ends the command; `with_connections` for SIGHUP."""

    def __init__(self, with_connections):
        super().__init__()
        self.with_connections = with_connections


def end_on_signals():
    def ending(number, _frame):
        raise Ended(number == signal.SIGHUP)

    for number in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
        signal.signal(number, ending)


def start_on_some_port(server):
    for attempt in range(START_ATTEMPTS):
        try:
            server.start()
            return
        except RuntimeError:
            if attempt + 1 == START_ATTEMPTS:
                raise
            server.port = free_port()


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--authorize", action="append", default=[], metavar="USER=PUBLIC_KEY")
    parser.add_argument("--sftp-folder")
    parser.add_argument("--permit-root-login", choices=["yes", "prohibit-password", "no"])
    parser.add_argument("--no-password-login", action="store_true")
    parser.add_argument("--log-level", default="VERBOSE")
    parser.add_argument("--sftp-command", help="an SFTP server program as the subsystem, not internal-sftp")
    parser.add_argument("--folder", help="the caller's folder for the server's files, kept when it ends")
    parser.add_argument("--host-key-type", action="append", choices=HOST_KEY_TYPES,
                        help="repeated for several host keys (default: ed25519)")
    parser.add_argument("--port", type=int)
    parser.add_argument("--config", action="append", default=[], metavar="LINE",
                        help="a line added to sshd_config")
    arguments = parser.parse_args()

    server = SshServer(arguments.sftp_folder, arguments.permit_root_login, not arguments.no_password_login,
                       arguments.log_level, arguments.sftp_command, folder=arguments.folder,
                       host_key_types=arguments.host_key_type or ["ed25519"], port=arguments.port,
                       extra_config=arguments.config)
    end_on_signals()
    try:
        for authorization in arguments.authorize:
            user, separator, key = authorization.partition("=")
            if not separator or not user or not key:
                parser.error(f"--authorize takes USER=PUBLIC_KEY, not {authorization!r}")
            server.authorize(user, key)
        if arguments.port:
            server.start()
        else:
            start_on_some_port(server)
        print(server.port, server.fingerprint, server.host_key + ".pub", flush=True)
        server.process.wait()
        print("sshd ended by itself: " + open(server.log_path).read(), file=sys.stderr)
        return 1
    except Ended as ended:
        # Whatever comes now is cleaning up: a second signal must not cut it short.
        for number in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
            signal.signal(number, signal.SIG_IGN)
        server.stop(end_connections=ended.with_connections)
        return 0
    finally:
        server.remove()


if __name__ == "__main__":
    sys.exit(main())

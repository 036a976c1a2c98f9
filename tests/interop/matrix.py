#!/usr/bin/python3
"""The transfer engine against the SFTP servers Debian packages, each on loopback, in one table.

    tests/interop/matrix.py <vellart-cmd> [--only name,...] [--size-mib 24]

For each server set-up below it starts the server on 127.0.0.1 (its configuration in
tests/interop/servers/), signs in a throwaway local account by password, and runs vellart-cmd:
probe (the host key's fingerprint against the key file's), sign-in (remote_home), list (the served
folder, and a folder of 1,000 files that takes the server several answers), a fresh
upload and download, both refused without overwrite onto an existing name (the existing file must stay
as it was), both with overwrite, an upload and a download killed part-way and resumed with the same
transfer ID, and the discarding of a killed upload. Every transferred file is compared with its source.
It prints one row per server: "ok", "FAIL" (the messages follow the table) or "-" where a step could
not run (the server's package is missing, or an earlier step failed).

Servers: OpenSSH internal-sftp; OpenSSH sftp-server; OpenSSH with MaxSessions 1; gesftpserver;
ProFTPD mod_sftp; asyncssh (tests/servers/fault_server.py without faults); dropbear with OpenSSH's
sftp-server; Net::SFTP::SftpServer (Perl), also with MaxSessions 1; MySecureShell; Go's pkg/sftp:
its example server (one connection per start, restarted for each command) and its standalone binary
as sshd's subsystem. The Go programs are built from golang-github-pkg-sftp-dev with Debian's golang.

Needs root (servers, the account, a mount namespace for MySecureShell's configuration) and the packages
openssh-server, openssh-client, python3-asyncssh, gesftpserver, proftpd-core, proftpd-mod-crypto,
dropbear-bin, libnet-sftp-sftpserver-perl, mysecureshell, golang-go, golang-github-pkg-sftp-dev.
"""

import argparse
import hashlib
import json
import os
import secrets
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(os.path.dirname(HERE))
STEPS = ["probe", "sign-in", "list", "up", "down", "up refused", "down refused", "up overwrite",
         "down overwrite", "up resume", "down resume", "discard"]
START_WAIT = 20
COMMAND_WAIT = 600
PKG_SFTP = "/usr/share/gocode/src/github.com/pkg/sftp"


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def wait_for_banner(port, process, deadline=START_WAIT):
    end = time.monotonic() + deadline
    while time.monotonic() < end:
        if process is not None and process.poll() is not None:
            return False
        try:
            with socket.create_connection(("127.0.0.1", port), timeout=1) as connection:
                if connection.recv(4).startswith(b"SSH-"):
                    return True
        except OSError:
            pass
        time.sleep(0.05)
    return False


def sha256(path):
    digest = hashlib.sha256()
    with open(path, "rb") as source:
        for block in iter(lambda: source.read(1 << 20), b""):
            digest.update(block)
    return digest.hexdigest()


def write_random(path, size):
    with open(path, "wb") as out:
        remaining = size
        while remaining:
            chunk = min(remaining, 1 << 20)
            out.write(os.urandom(chunk))
            remaining -= chunk


def fill(template, values):
    with open(os.path.join(HERE, "servers", template)) as source:
        text = source.read()
    for key, value in values.items():
        text = text.replace("@" + key + "@", str(value))
    return text


def key_fingerprint(public_key_text):
    out = subprocess.run(["ssh-keygen", "-lf", "-", "-E", "sha256"], input=public_key_text.encode(),
                         capture_output=True, check=True).stdout.decode()
    return out.split()[1]


class Account:
    """A local account with a password and a home folder of its own, removed afterwards."""

    def __init__(self, scratch):
        self.name = "vltx" + secrets.token_hex(3)
        self.password = secrets.token_urlsafe(12)
        self.home = os.path.join(scratch, "home", self.name)
        os.makedirs(self.home)
        hashed = subprocess.run(["openssl", "passwd", "-6", self.password], capture_output=True,
                                check=True).stdout.decode().strip()
        subprocess.run(["useradd", "-M", "-d", self.home, "-s", "/bin/sh", "-p", hashed, self.name], check=True)
        shutil.chown(self.home, self.name, self.name)
        os.chmod(os.path.join(scratch, "home"), 0o755)
        os.chmod(scratch, 0o755)
        self.group = subprocess.run(["id", "-gn", self.name], capture_output=True, check=True).stdout.decode().strip()

    def folder(self, server_name):
        """A folder of the home folder for one server's files."""
        path = os.path.join(self.home, "".join(c if c.isalnum() else "-" for c in server_name.lower()))
        os.makedirs(path)
        shutil.chown(path, self.name, self.name)
        return path

    def remove(self):
        subprocess.run(["userdel", self.name], capture_output=True)


class Server:
    """One server set-up. `start` returns False when it cannot run here (with `reason`)."""

    def __init__(self, name, needs):
        self.name = name
        self.needs = needs
        self.reason = ""
        self.process = None
        self.port = 0
        self.fingerprint = ""
        self.base = ""  # the account's home folder as the server names it
        self.local_root = ""  # the same folder on this machine

    def missing(self):
        return [path for path in self.needs if not os.path.exists(path)]

    def before_command(self):
        pass

    def stop(self):
        if self.process is not None and self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
            try:
                self.process.wait(5)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()


class SshdServer(Server):
    def __init__(self, name, subsystem, max_sessions=10, chrooted=False, needs=(), wrap=None):
        super().__init__(name, ["/usr/sbin/sshd", *needs])
        self.subsystem = subsystem
        self.max_sessions = max_sessions
        self.chrooted = chrooted
        self.wrap = wrap

    def start(self, state, account):
        os.makedirs("/run/sshd", exist_ok=True)
        key = os.path.join(state, "host_ed25519")
        subprocess.run(["ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-f", key], check=True)
        with open(key + ".pub") as public:
            self.fingerprint = key_fingerprint(public.read())
        for _ in range(5):
            self.port = free_port()
            config = os.path.join(state, "sshd_config")
            with open(config, "w") as out:
                out.write(fill("sshd_config", {"PORT": self.port, "STATE": state, "USER": account.name,
                                               "SUBSYSTEM": self.subsystem(state),
                                               "MAX_SESSIONS": self.max_sessions}))
            command = ["/usr/sbin/sshd", "-D", "-e", "-f", config]
            if self.wrap:
                command = self.wrap(state, command)
            self.process = subprocess.Popen(command, stdout=subprocess.DEVNULL,
                                            stderr=open(os.path.join(state, "server.log"), "w"))
            if wait_for_banner(self.port, self.process):
                break
            self.stop()
        else:
            self.reason = "sshd did not start: " + open(os.path.join(state, "server.log")).read()[-300:]
            return False
        self.local_root = account.folder(self.name)
        self.base = "/" + os.path.basename(self.local_root) if self.chrooted else self.local_root
        return True


class ProftpdServer(Server):
    def __init__(self):
        super().__init__("ProFTPD mod_sftp", ["/usr/sbin/proftpd", "/usr/lib/proftpd/mod_sftp.so"])

    def start(self, state, account):
        key = os.path.join(state, "host_ecdsa")
        subprocess.run(["ssh-keygen", "-q", "-t", "ecdsa", "-m", "PEM", "-N", "", "-f", key], check=True)
        with open(key + ".pub") as public:
            self.fingerprint = key_fingerprint(public.read())
        self.port = free_port()
        config = os.path.join(state, "proftpd.conf")
        with open(config, "w") as out:
            out.write(fill("proftpd.conf", {"PORT": self.port, "STATE": state, "USER": account.name,
                                            "GROUP": account.group}))
        self.process = subprocess.Popen(["/usr/sbin/proftpd", "--nodaemon", "-c", config],
                                        stdout=subprocess.DEVNULL,
                                        stderr=open(os.path.join(state, "server.log"), "w"))
        if not wait_for_banner(self.port, self.process):
            self.reason = "proftpd did not start: " + open(os.path.join(state, "server.log")).read()[-300:]
            return False
        self.base = self.local_root = account.folder(self.name)
        return True


class AsyncsshServer(Server):
    def __init__(self):
        super().__init__("asyncssh", ["/usr/lib/python3/dist-packages/asyncssh"])

    def start(self, state, account):
        self.local_root = os.path.join(state, "root")
        os.makedirs(self.local_root)
        self.process = subprocess.Popen(
            ["/usr/bin/python3", "-W", "ignore", os.path.join(REPO, "tests/servers/fault_server.py"), state,
             self.local_root, account.name, account.password],
            stdout=subprocess.DEVNULL, stderr=open(os.path.join(state, "server.log"), "w"))
        ready = os.path.join(state, "ready.json")
        end = time.monotonic() + START_WAIT
        while not os.path.exists(ready):
            if time.monotonic() > end or self.process.poll() is not None:
                self.reason = "asyncssh did not start"
                return False
            time.sleep(0.05)
        with open(ready) as source:
            answer = json.load(source)
        self.port, self.fingerprint = answer["port"], answer["fingerprint"]
        self.base = "/"
        return True


class DropbearServer(Server):
    def __init__(self):
        super().__init__("dropbear + sftp-server", ["/usr/sbin/dropbear", "/usr/lib/sftp-server"])

    def start(self, state, account):
        key = os.path.join(state, "host_ed25519")
        subprocess.run(["dropbearkey", "-t", "ed25519", "-f", key], capture_output=True, check=True)
        public = subprocess.run(["dropbearkey", "-y", "-f", key], capture_output=True,
                                check=True).stdout.decode()
        line = next(text for text in public.splitlines() if text.startswith("ssh-"))
        self.fingerprint = key_fingerprint(line)
        self.port = free_port()
        self.process = subprocess.Popen(["/usr/sbin/dropbear", "-F", "-E", "-r", key, "-p",
                                         "127.0.0.1:%d" % self.port, "-P", os.path.join(state, "pid")],
                                        stdout=subprocess.DEVNULL,
                                        stderr=open(os.path.join(state, "server.log"), "w"))
        if not wait_for_banner(self.port, self.process):
            self.reason = "dropbear did not start"
            return False
        self.base = self.local_root = account.folder(self.name)
        return True


def go_build(state, package_dir, output, edit=None):
    """Builds a main package of Debian's pkg/sftp source with Debian's golang (GOPATH mode)."""
    source = os.path.join(state, "gosrc", "src", "interop")
    shutil.copytree(package_dir, source)
    if edit:
        main = os.path.join(source, "main.go")
        with open(main) as text:
            code = text.read()
        with open(main, "w") as text:
            text.write(edit(code))
    environment = dict(os.environ, GOPATH=os.path.join(state, "gosrc") + ":/usr/share/gocode", GO111MODULE="off",
                       GOCACHE=os.path.join(state, "gocache"), GOFLAGS="-p=3")
    built = subprocess.run(["go", "build", "-o", output, "interop"], cwd=source, env=environment,
                           capture_output=True)
    if built.returncode != 0:
        raise RuntimeError("go build failed: " + built.stderr.decode()[-400:])
    return output


class GoExampleServer(Server):
    """pkg/sftp's example server: it takes one connection and ends with it, so it starts again for each
    command. It listens on all addresses at a fixed port; the build here listens on 127.0.0.1 instead."""

    def __init__(self):
        super().__init__("Go pkg/sftp example", ["/usr/bin/go", PKG_SFTP + "/examples/go-sftp-server/main.go"])

    def start(self, state, account):
        self.state = state
        self.binary = go_build(state, PKG_SFTP + "/examples/go-sftp-server", os.path.join(state, "go-sftp-server"),
                               lambda code: code.replace('"0.0.0.0:2022"', 'os.Getenv("INTEROP_LISTEN")')
                               .replace('c.User() == "testuser" && string(pass) == "tiger"',
                                        'c.User() == os.Getenv("INTEROP_USER") && '
                                        'string(pass) == os.Getenv("INTEROP_PASSWORD")'))
        subprocess.run(["ssh-keygen", "-q", "-t", "rsa", "-m", "PEM", "-N", "", "-f", os.path.join(state, "id_rsa")],
                       check=True)
        with open(os.path.join(state, "id_rsa.pub")) as public:
            self.fingerprint = key_fingerprint(public.read())
        self.port = free_port()
        self.account = account
        self.base = self.local_root = account.folder(self.name)
        self.before_command()
        if self.process.poll() is not None:
            self.reason = "the Go example server did not start"
            return False
        return True

    def before_command(self):
        # The one that served the last command may still be ending.
        self.stop()
        environment = dict(os.environ, INTEROP_LISTEN="127.0.0.1:%d" % self.port, INTEROP_USER=self.account.name,
                           INTEROP_PASSWORD=self.account.password)
        self.process = subprocess.Popen([self.binary], cwd=self.state, env=environment, stdout=subprocess.PIPE,
                                        stderr=subprocess.DEVNULL)
        # It prints its address once it listens; connecting to find out would use up its one connection.
        self.process.stdout.readline()


def mysecureshell_wrap(state, command):
    config = os.path.join(state, "sftp_config")
    with open(config, "w") as out:
        out.write(fill("mysecureshell_config", {"STATE": state}))
    os.chmod(state, 0o777)
    return ["unshare", "-m", "--propagation", "private", "sh", "-c",
            'mount --bind "$0" /etc/ssh/sftp_config && exec "$@"', config, *command]


def mysecureshell_copy(state):
    """MySecureShell keeps its count of sessions where only root may write: Debian installs it without
    the set-user-ID bit unless asked, so a set-user-ID copy of it serves here."""
    copy = os.path.join(state, "mysecureshell")
    shutil.copy("/usr/bin/mysecureshell", copy)
    os.chmod(copy, 0o4755)
    return copy + " -c sftp-server"


def perl_server(state):
    return os.path.join(HERE, "servers", "perl_sftp_server.pl")


def go_standalone(state):
    return go_build(state, PKG_SFTP + "/server_standalone", os.path.join(state, "pkg-sftp-server"))


def server_setups():
    return [
        SshdServer("OpenSSH internal-sftp", lambda state: "internal-sftp"),
        SshdServer("OpenSSH sftp-server", lambda state: "/usr/lib/openssh/sftp-server",
                   needs=["/usr/lib/openssh/sftp-server"]),
        SshdServer("OpenSSH MaxSessions 1", lambda state: "internal-sftp", max_sessions=1),
        SshdServer("gesftpserver", lambda state: "/usr/libexec/gesftpserver", needs=["/usr/libexec/gesftpserver"]),
        ProftpdServer(),
        AsyncsshServer(),
        DropbearServer(),
        SshdServer("Net::SFTP::SftpServer", perl_server, chrooted=True,
                   needs=["/usr/share/perl5/Net/SFTP/SftpServer.pm"]),
        SshdServer("Net::SFTP::SftpServer MaxSessions 1", perl_server, max_sessions=1, chrooted=True,
                   needs=["/usr/share/perl5/Net/SFTP/SftpServer.pm"]),
        SshdServer("MySecureShell", mysecureshell_copy,
                   needs=["/usr/bin/mysecureshell", "/usr/bin/unshare"], wrap=mysecureshell_wrap),
        GoExampleServer(),
        SshdServer("Go pkg/sftp standalone", go_standalone,
                   needs=["/usr/bin/go", PKG_SFTP + "/server_standalone/main.go"]),
    ]


class Runner:
    """vellart-cmd against one server, with a private checkpoint folder and local folder."""

    def __init__(self, cmd, server, account, scratch, size):
        self.cmd = cmd
        self.server = server
        self.size = size
        self.local = os.path.join(scratch, "local")
        os.makedirs(self.local)
        self.environment = dict(os.environ, XDG_DATA_HOME=os.path.join(scratch, "data"))
        self.environment.pop("SSH_AUTH_SOCK", None)
        self.observations = []
        self.profile = {"host": "127.0.0.1", "port": server.port, "username": account.name,
                        "expectedFingerprint": server.fingerprint, "password": account.password}

    def remote(self, name):
        return self.server.base.rstrip("/") + "/" + name

    def served(self, name):
        return os.path.join(self.server.local_root, name)

    def run(self, command, arguments):
        self.server.before_command()
        done = subprocess.run([self.cmd, command, json.dumps(arguments)], env=self.environment,
                              capture_output=True, timeout=COMMAND_WAIT)
        return done.returncode, done.stdout.decode(), done.stderr.decode()

    def run_until(self, command, arguments, stored):
        """Starts `command` and kills it once its progress counts `stored` bytes."""
        self.server.before_command()
        process = subprocess.Popen([self.cmd, command, json.dumps(arguments)], env=self.environment,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        reached = False
        for line in process.stderr:
            try:
                event = json.loads(line)
            except ValueError:
                continue
            payload = event.get("payload", event)
            if payload.get("phase") == "transferring" and payload.get("bytes", 0) >= stored:
                reached = True
                break
        process.kill()
        process.wait()
        return reached

    @staticmethod
    def last_line(text):
        lines = [line for line in text.splitlines() if line.strip()]
        return lines[-1] if lines else ""

    def expect_success(self, command, arguments):
        code, out, err = self.run(command, arguments)
        if code != 0:
            raise StepFailed(self.last_line(err) or "exit %d" % code)
        return json.loads(out)

    def staging_left(self):
        return [name for name in os.listdir(self.server.local_root) if name.startswith(".vellart-")]

    def steps(self):
        up_source = os.path.join(self.local, "up.bin")
        write_random(up_source, 3 * 1024 * 1024 + 123)
        served_seed = self.served("seed.bin")
        write_random(served_seed, 3 * 1024 * 1024 + 77)
        os.chmod(self.server.local_root, 0o777)
        os.chmod(served_seed, 0o666)
        big_up = os.path.join(self.local, "big-up.bin")
        write_random(big_up, self.size)
        served_big = self.served("big-down.bin")
        write_random(served_big, self.size)
        os.chmod(served_big, 0o666)

        def probe():
            answer = self.expect_success("probe_host_key", {"profile": self.profile})
            if answer.get("fingerprint") != self.server.fingerprint:
                raise StepFailed("probe showed %s, the key file is %s" % (answer.get("fingerprint"),
                                                                          self.server.fingerprint))

        def sign_in():
            self.expect_success("remote_home", {"profile": self.profile})

        many = ["entry-%04d" % i for i in range(1000)]
        os.mkdir(self.served("listed"))
        for name in many:
            open(os.path.join(self.served("listed"), name), "w").close()

        def listing():
            rows = self.expect_success("list_remote", {"profile": self.profile, "path": self.server.base})
            if "seed.bin" not in [row.get("name") for row in rows]:
                raise StepFailed("the listing lacks seed.bin")
            rows = self.expect_success("list_remote", {"profile": self.profile, "path": self.remote("listed")})
            names = [row.get("name") for row in rows]
            if names != many:
                raise StepFailed("the listing of 1,000 files gave %d rows, %d of them distinct"
                                 % (len(names), len(set(names))))

        def transfer(direction, overwrite, source, destination, transfer_id=None):
            arguments = {"profile": self.profile, "overwrite": overwrite}
            if direction == "up":
                arguments.update(localPath=source, remotePath=destination)
            else:
                arguments.update(remotePath=source, localPath=destination)
            if transfer_id:
                arguments["transferId"] = transfer_id
            return ("upload_file" if direction == "up" else "download_file"), arguments

        def same(a, b):
            if sha256(a) != sha256(b):
                raise StepFailed("the copy differs from its source")

        def up():
            answer = self.expect_success(*transfer("up", False, up_source, self.remote("up.bin")))
            same(self.served("up.bin"), up_source)
            if answer.get("stagedReadableByOthers"):
                self.observations.append("the outcome says the staging file was readable to other accounts")
            if answer.get("remoteFsync") is False:
                self.observations.append("no remote flush (the server lacks fsync@openssh.com)")

        def down():
            self.expect_success(*transfer("down", False, self.remote("seed.bin"), os.path.join(self.local, "seed.bin")))
            same(os.path.join(self.local, "seed.bin"), served_seed)

        def refused(direction):
            def step():
                if direction == "up":
                    command, arguments = transfer("up", False, big_up, self.remote("up.bin"))
                    kept, expected = self.served("up.bin"), "remote destination exists; choose overwrite explicitly"
                else:
                    command, arguments = transfer("down", False, served_big, os.path.join(self.local, "seed.bin"))
                    arguments["remotePath"] = self.remote("big-down.bin")
                    kept, expected = os.path.join(self.local, "seed.bin"), "Local destination exists. Choose another name."
                before = sha256(kept)
                code, _, err = self.run(command, arguments)
                if code == 0 or self.last_line(err) != expected:
                    raise StepFailed("not refused as expected: " + (self.last_line(err) or "exit 0"))
                if sha256(kept) != before:
                    raise StepFailed("the existing file changed")
            return step

        def overwrite(direction):
            def step():
                if direction == "up":
                    other = os.path.join(self.local, "other.bin")
                    write_random(other, 1024 * 1024 + 5)
                    self.expect_success(*transfer("up", True, other, self.remote("up.bin")))
                    same(self.served("up.bin"), other)
                else:
                    self.expect_success(*transfer("down", True, self.remote("up.bin"), os.path.join(self.local, "seed.bin")))
                    same(os.path.join(self.local, "seed.bin"), self.served("up.bin"))
            return step

        def resume(direction):
            def step():
                transfer_id = "1e000000-0000-4000-8000-%012d" % (1 if direction == "up" else 2)
                if direction == "up":
                    source, destination, copy = big_up, self.remote("big-up.bin"), self.served("big-up.bin")
                else:
                    source, destination = self.remote("big-down.bin"), os.path.join(self.local, "big-down.bin")
                    copy = destination
                command, arguments = transfer(direction, False, source, destination, transfer_id)
                if not self.run_until(command, arguments, self.size // 3):
                    raise StepFailed("the transfer ended before it could be killed")
                answer = self.expect_success(command, arguments)
                if not answer.get("resumedBytes"):
                    raise StepFailed("the second run resumed nothing")
                same(copy, big_up if direction == "up" else served_big)
                if self.staging_left() if direction == "up" else [n for n in os.listdir(self.local) if n.startswith(".vellart-")]:
                    raise StepFailed("a staging file was left")
            return step

        def discard():
            transfer_id = "1e000000-0000-4000-8000-000000000003"
            command, arguments = transfer("up", False, big_up, self.remote("discarded.bin"), transfer_id)
            if not self.run_until(command, arguments, self.size // 3):
                raise StepFailed("the transfer ended before it could be killed")
            if not self.staging_left():
                raise StepFailed("the killed upload left no staging file to discard")
            self.expect_success("discard_transfer", {"profile": self.profile, "transferId": transfer_id})
            if self.staging_left():
                raise StepFailed("the staging file is still there")
            if os.path.exists(self.served("discarded.bin")):
                raise StepFailed("the destination appeared")

        return dict(zip(STEPS, [probe, sign_in, listing, up, down, refused("up"), refused("down"),
                                overwrite("up"), overwrite("down"), resume("up"), resume("down"), discard]))


class StepFailed(Exception):
    pass


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("cmd")
    parser.add_argument("--only", default="")
    parser.add_argument("--size-mib", type=int, default=24)
    args = parser.parse_args()
    if os.geteuid() != 0:
        sys.exit("the interop matrix needs root")
    cmd = os.path.abspath(args.cmd)
    only = [name.strip().lower() for name in args.only.split(",") if name.strip()]
    # Stopped from outside, it still stops its servers and removes the account.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    scratch = tempfile.mkdtemp(prefix="vellart-interop-")
    account = Account(scratch)
    results = []
    notes = []
    started_servers = []
    try:
        for index, server in enumerate(server_setups()):
            if only and not any(name in server.name.lower() for name in only):
                continue
            row = {}
            missing = server.missing()
            state = os.path.join(scratch, "server-%d" % index)
            os.makedirs(state)
            started_servers.append(server)
            try:
                started = not missing and server.start(state, account)
            except (RuntimeError, subprocess.CalledProcessError) as error:
                started, server.reason = False, str(error)
            if not started:
                notes.append("%s: %s" % (server.name, "missing " + ", ".join(missing) if missing else server.reason))
                results.append((server.name, {step: "-" for step in STEPS}))
                continue
            runner = Runner(cmd, server, account, os.path.join(scratch, "client-%d" % index), args.size_mib << 20)
            failed_before = False
            for step, action in runner.steps().items():
                if failed_before and step in ("sign-in", "list") or (step != "probe" and row.get("sign-in") == "FAIL"):
                    row[step] = "-"
                    continue
                try:
                    action()
                    row[step] = "ok"
                except (StepFailed, subprocess.TimeoutExpired, ValueError, OSError) as error:
                    row[step] = "FAIL"
                    notes.append("%s, %s: %s" % (server.name, step, error))
                    failed_before = step == "probe"
                print("%-36s %-14s %s" % (server.name, step, row[step]), file=sys.stderr, flush=True)
            server.stop()
            results.append((server.name, row))
            notes.extend("%s: %s" % (server.name, text) for text in runner.observations)
    finally:
        for server in started_servers:
            server.stop()
        account.remove()
        shutil.rmtree(scratch, ignore_errors=True)

    width = max(len(name) for name, _ in results) if results else 10
    header = "| %-*s | " % (width, "server") + " | ".join(STEPS) + " |"
    print(header)
    print("|" + "-" * (width + 2) + "|" + "|".join("-" * (len(step) + 2) for step in STEPS) + "|")
    for name, row in results:
        print("| %-*s | " % (width, name) + " | ".join("%-*s" % (len(step), row.get(step, "-")) for step in STEPS) + " |")
    if notes:
        print()
        for note in notes:
            print("- " + note)


if __name__ == "__main__":
    main()

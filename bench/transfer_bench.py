#!/usr/bin/python3
"""Upload and download speed of vellart-cmd against OpenSSH's sftp client, same file, same sshd, same run.

    bench/transfer_bench.py <vellart-cmd> [<other vellart-cmd> ...] [--size-mib 512] [--rounds 3]
                            [--settings loopback,20ms,50ms,100mbit] [--directions upload,download]
                            [--server openssh|go]

Starts a private sshd on 127.0.0.1 (its own host key and client key, root login by key) and TCP relays on
loopback that hold every chunk for half the round trip in each direction (the kernel here has no netem);
one relay also limits each direction to 100 Mbit/s. For each setting (direct loopback; relays at 20 ms
and 50 ms round trip; the 20 ms relay limited to 100 Mbit/s) it runs, on one file of --size-mib MiB,
--rounds rounds of: our upload, `sftp put`, our download, `sftp get` (alternating, so that both meet the
same machine state), and prints the medians: MB/s (10^6 bytes/s) of our copy phase (first to last
"transferring" event), of our whole verified run (process start to end, including hashing, read-back
verification and publishing) and of sftp's whole run, the ratios to sftp, and the peak resident memory of
vellart-cmd. Below each line, where our whole run's time went (medians, seconds): "session" from the start
to the "preparing" event (process start, connection, authentication, SFTP start), "source" from there to
"checking" (the source's hash pass, the destination check, the journal, opening the staging file), "copy"
(first to last "transferring"), "flush" from there to "verifying" (the growth check and the flush),
"read-back" from there until the destination name appears (the verification pass over the staged file,
closing it, the journal), "publish" from there to the process's end, and the CPU time (medians, seconds)
of vellart-cmd ("cpu ours") and of the rest of the machine while it ran ("cpu rest": mostly the server's
sshd and sftp-server), beside the machine's CPU time during sftp's run. --directions limits the runs to
uploads or downloads (downloads alone read copies of the source put in place once per setting). Given several builds of vellart-cmd,
each runs in every round beside the others (an A/B in one run). The load average is printed before and
after each setting. Every transferred file is checked against the source's SHA-256. Needs root (sshd) and the packages openssh-server and
openssh-client. --server go answers SFTP with Go's pkg/sftp instead of OpenSSH's internal-sftp (its
standalone server as sshd's subsystem, built from golang-github-pkg-sftp-dev with Debian's golang-go;
it answers every read with at most 32 KiB). Run it on a quiet machine (through bench/quiet).
"""

import argparse
import asyncio
import ctypes
import hashlib
import json
import os
import shutil
import select
import signal
import statistics
import socket
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "servers"))
from private_sshd import SshServer  # noqa: E402


def relay_main(listen_port_file, target_port, delay, rate):
    """A delay line: every chunk read from one side is written to the other `delay` seconds later; with a
    `rate` (bytes per second, 0: none) each direction also sends no faster than that, queueing at most
    about 100 ms of data beyond the delay (then the sender is held back, as a router's queue does)."""
    chunk = 1 << 16 if rate else 1 << 18

    async def pipe(reader, writer):
        limit = int(rate * (delay + 0.1) / chunk) + 4 if rate else 0
        queue = asyncio.Queue(maxsize=limit)

        async def forward():
            loop = asyncio.get_running_loop()
            free_at = 0.0
            while True:
                due, data = await queue.get()
                if rate:
                    due = max(due, free_at)
                    free_at = due + len(data) / rate
                wait = due - loop.time()
                if wait > 0:
                    await asyncio.sleep(wait)
                if not data:
                    writer.close()
                    return
                writer.write(data)
                await writer.drain()

        task = asyncio.ensure_future(forward())
        loop = asyncio.get_running_loop()
        while True:
            data = await reader.read(chunk)
            await queue.put((loop.time() + delay, data))
            if not data:
                break
        await task

    async def handle(client_reader, client_writer):
        server_reader, server_writer = await asyncio.open_connection("127.0.0.1", target_port)
        for stream in (client_writer, server_writer):
            stream.get_extra_info("socket").setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        await asyncio.gather(pipe(client_reader, server_writer), pipe(server_reader, client_writer),
                             return_exceptions=True)

    async def serve():
        server = await asyncio.start_server(handle, "127.0.0.1", 0)
        with open(listen_port_file, "w") as out:
            out.write(str(server.sockets[0].getsockname()[1]))
        await server.serve_forever()

    asyncio.run(serve())


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def sha256_of(path):
    digest = hashlib.sha256()
    with open(path, "rb") as f:
        while block := f.read(1 << 20):
            digest.update(block)
    return digest.hexdigest()


def wait_for_file(path, limit=30):
    deadline = time.monotonic() + limit
    while not os.path.exists(path) or os.path.getsize(path) == 0:
        if time.monotonic() > deadline:
            raise RuntimeError("timed out waiting for " + path)
        time.sleep(0.02)


PKG_SFTP_SOURCE = "/usr/share/gocode/src/github.com/pkg/sftp/server_standalone"


def build_go_sftp_server(folder):
    """pkg/sftp's standalone server, built in GOPATH mode from Debian's source package."""
    source = folder + "/gopath/src/pkgsftpserver"
    shutil.copytree(PKG_SFTP_SOURCE, source)
    environment = dict(os.environ, GOPATH=folder + "/gopath:/usr/share/gocode", GO111MODULE="off",
                       GOCACHE=folder + "/gocache", GOFLAGS="-p=3")
    subprocess.run(["go", "build", "-o", folder + "/pkg-sftp-server", "pkgsftpserver"], cwd=source,
                   env=environment, check=True)
    return folder + "/pkg-sftp-server"


def start_sshd(folder, sftp_command=None):
    """The private sshd of the tests (tests/servers/private_sshd.py), root signing in with folder/client_key;
    `sftp_command`: another SFTP server as its subsystem."""
    subprocess.run(["ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-f", folder + "/client_key"], check=True)
    server = SshServer(permit_root_login="yes", password_login=False, log_level="ERROR", sftp_command=sftp_command)
    try:
        server.authorize("root", folder + "/client_key.pub")
        server.start()
    except Exception:
        server.remove()
        raise
    return server


class NameWatch:
    """Notes the moment a name appears in a folder (created, linked or renamed there), through inotify."""
    IN_CREATE, IN_MOVED_TO = 0x100, 0x80

    def __init__(self, folder, name):
        self.name, self.seen_at = name.encode(), None
        self._libc = ctypes.CDLL(None, use_errno=True)
        self._fd = self._libc.inotify_init1(os.O_CLOEXEC)
        if self._fd < 0 or self._libc.inotify_add_watch(
                self._fd, folder.encode(), self.IN_CREATE | self.IN_MOVED_TO) < 0:
            raise OSError(ctypes.get_errno(), "inotify")
        self._stop = False
        self._thread = threading.Thread(target=self._watch)
        self._thread.start()

    def _watch(self):
        while not self._stop and self.seen_at is None:
            if not select.select([self._fd], [], [], 0.05)[0]:
                continue
            now, events = time.monotonic(), os.read(self._fd, 1 << 16)
            while events:
                length = int.from_bytes(events[12:16], sys.byteorder)
                if events[16:16 + length].rstrip(b"\0") == self.name:
                    self.seen_at = now
                events = events[16 + length:]

    def close(self):
        self._stop = True
        self._thread.join()
        os.close(self._fd)


PHASES = ("session", "source", "copy", "flush", "read-back", "publish")


def machine_cpu_seconds():
    """CPU time spent by everything on the machine so far (all but idle and I/O wait), from /proc/stat."""
    with open("/proc/stat") as stat:
        fields = [int(value) for value in stat.readline().split()[1:]]
    busy = sum(fields) - fields[3] - fields[4]
    return busy / os.sysconf("SC_CLK_TCK")


def run_ours(vellart_cmd, command, arguments, data_home, destination):
    """Runs vellart-cmd, timestamps its progress events and the destination name's appearance; gives
    (whole seconds, copy seconds, peak KiB, {phase: seconds}, its CPU seconds, the rest's CPU seconds)."""
    env = dict(os.environ, XDG_DATA_HOME=data_home)
    env.pop("SSH_AUTH_SOCK", None)
    watch = NameWatch(os.path.dirname(destination), os.path.basename(destination))
    cpu_before = machine_cpu_seconds()
    started = time.monotonic()
    process = subprocess.Popen([vellart_cmd, command, json.dumps(arguments)], stdout=subprocess.PIPE,
                               stderr=subprocess.PIPE, env=env, text=True)
    seen = {}
    copy_start = copy_end = None
    for line in process.stderr:
        now = time.monotonic()
        try:
            payload = json.loads(line)["payload"]
        except (ValueError, KeyError):
            print(line, end="", file=sys.stderr)
            continue
        seen.setdefault(payload["phase"], now)
        if payload["phase"] == "transferring":
            if copy_start is None:
                copy_start = now
            if payload["bytes"] == payload["total"]:
                copy_end = now
    output = process.stdout.read()
    _, status, usage = os.wait4(process.pid, 0)
    ended = time.monotonic()
    machine_cpu = machine_cpu_seconds() - cpu_before
    watch.close()
    process.returncode = os.waitstatus_to_exitcode(status)
    if process.returncode != 0:
        raise RuntimeError(f"vellart-cmd {command} failed")
    json.loads(output)
    published = watch.seen_at or ended
    marks = (started, seen["preparing"], seen["checking"], copy_start, copy_end, seen["verifying"], published,
             ended)
    phases = {"session": marks[1] - marks[0], "source": marks[2] - marks[1], "copy": marks[4] - marks[3],
              "flush": marks[5] - marks[4], "read-back": marks[6] - marks[5], "publish": marks[7] - marks[6]}
    own_cpu = usage.ru_utime + usage.ru_stime
    return ended - started, copy_end - copy_start, usage.ru_maxrss, phases, own_cpu, max(0.0, machine_cpu - own_cpu)


def run_sftp(folder, port, batch_line):
    with open(folder + "/batch", "w") as batch:
        batch.write(batch_line + "\n")
    cpu_before = machine_cpu_seconds()
    started = time.monotonic()
    subprocess.run(["sftp", "-q", "-b", folder + "/batch", "-i", folder + "/client_key", "-P", str(port),
                    "-o", "StrictHostKeyChecking=no", "-o", "UserKnownHostsFile=/dev/null",
                    "-o", "BatchMode=yes", "root@127.0.0.1"], check=True, stdout=subprocess.DEVNULL)
    return time.monotonic() - started, machine_cpu_seconds() - cpu_before


SETTINGS = {
    # name: (label, round trip in ms or None for direct, rate in bytes/s or 0)
    "loopback": ("loopback", None, 0),
    "20ms": ("relay, 20 ms round trip", 20, 0),
    "50ms": ("relay, 50 ms round trip", 50, 0),
    "100mbit": ("relay, 20 ms round trip, 100 Mbit/s", 20, 100e6 / 8),
}


def load_average():
    return " ".join(f"{value:.2f}" for value in os.getloadavg())


def main():
    if len(sys.argv) > 1 and sys.argv[1] == "--relay":
        relay_main(sys.argv[2], int(sys.argv[3]), float(sys.argv[4]), float(sys.argv[5]))
        return
    parser = argparse.ArgumentParser()
    parser.add_argument("vellart_cmd", nargs="+")
    parser.add_argument("--size-mib", type=int, default=512)
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--settings", default="loopback,20ms,50ms,100mbit")
    parser.add_argument("--directions", default="upload,download")
    parser.add_argument("--server", choices=("openssh", "go"), default="openssh")
    options = parser.parse_args()
    builds = [os.path.abspath(path) for path in options.vellart_cmd]
    size = options.size_mib * 1024 * 1024
    directions = options.directions.split(",")
    if not directions or any(direction not in ("upload", "download") for direction in directions):
        parser.error("--directions takes upload, download or both")

    folder = tempfile.mkdtemp(prefix="vellart-bench-")
    processes = []
    sshd = None
    try:
        subsystem = build_go_sftp_server(folder) if options.server == "go" else None
        print(f"SFTP server: {subsystem or 'internal-sftp'}")
        sshd = start_sshd(folder, subsystem)
        sshd_port, fingerprint = sshd.port, sshd.fingerprint

        def relay(round_trip_ms, rate):
            port_file = f"{folder}/relay_port_{len(processes)}"
            processes.append(subprocess.Popen([sys.executable, os.path.abspath(__file__), "--relay", port_file,
                                               str(sshd_port), str(round_trip_ms / 2000), str(rate)]))
            wait_for_file(port_file)
            return int(open(port_file).read())

        local, remote = folder + "/local", folder + "/remote"
        os.makedirs(local)
        os.makedirs(remote)
        with open(local + "/source.bin", "wb") as out:
            for _ in range(size // (1 << 20)):
                out.write(os.urandom(1 << 20))
        expected = sha256_of(local + "/source.bin")
        mb = size / 1e6

        print(f"file: {options.size_mib} MiB; {options.rounds} rounds, medians; MB/s = 10^6 bytes per second; "
              "copy/sftp = our copy phase's throughput / sftp's; whole/sftp = our whole run's time / sftp's")
        if len(builds) > 1:
            for index, build in enumerate(builds):
                print(f"build {index + 1}: {build}")
        for name in options.settings.split(","):
            label, round_trip, rate = SETTINGS[name]
            port = sshd_port if round_trip is None else relay(round_trip, rate)
            profile = {"host": "127.0.0.1", "port": port, "username": "root", "expectedFingerprint": fingerprint,
                       "privateKeyPath": folder + "/client_key"}
            ours = [(remote + f"/ours{index}.bin", local + f"/ours{index}.bin") for index in range(len(builds))]
            paths = [remote + "/theirs.bin", local + "/theirs.bin"] + [path for pair in ours for path in pair]

            def clean():
                # Downloads alone leave the remote copies in place: they are copied once per setting.
                for path in paths if "upload" in directions else paths[1::2]:
                    if os.path.exists(path):
                        os.remove(path)

            if "upload" not in directions:
                for path in paths[::2]:
                    shutil.copyfile(local + "/source.bin", path)
                os.sync()

            load_before = load_average()
            results = {(index, direction): [] for index in range(len(builds)) for direction in directions}
            theirs = {direction: [] for direction in directions}
            for round_number in range(options.rounds):
                clean()
                # The builds take turns at going first, so that none always meets the same machine state.
                order = list(range(len(builds)))
                order = order[round_number % len(order):] + order[:round_number % len(order)]
                if "upload" in directions:
                    for index in order:
                        results[index, "upload"].append(run_ours(builds[index], "upload_file", {
                            "profile": profile, "localPath": local + "/source.bin", "remotePath": ours[index][0],
                            "overwrite": False}, folder + "/data", ours[index][0]))
                    theirs["upload"].append(run_sftp(folder, port, f"put {local}/source.bin {remote}/theirs.bin"))
                if "download" in directions:
                    for index in order:
                        results[index, "download"].append(run_ours(builds[index], "download_file", {
                            "profile": profile, "remotePath": ours[index][0], "localPath": ours[index][1],
                            "overwrite": False}, folder + "/data", ours[index][1]))
                    theirs["download"].append(
                        run_sftp(folder, port, f"get {remote}/theirs.bin {local}/theirs.bin"))
                # The remote copies exist in every run (uploaded or copied into place), the local ones only
                # where downloads ran.
                for path in paths if "download" in directions else paths[::2]:
                    if sha256_of(path) != expected:
                        raise RuntimeError(path + " differs from the source")
            clean()

            print(f"\n[{label}] load average before: {load_before}, after: {load_average()}")
            print(f"{'':12}{'ours copy':>12}{'ours whole':>12}{'sftp':>10}{'copy/sftp':>11}{'whole/sftp':>12}"
                  f"{'peak RSS':>11}")
            for (index, direction), runs in results.items():
                whole = statistics.median(run[0] for run in runs)
                copy = statistics.median(run[1] for run in runs)
                peak = max(run[2] for run in runs)
                sftp = statistics.median(run[0] for run in theirs[direction])
                sftp_cpu = statistics.median(run[1] for run in theirs[direction])
                title = direction if len(builds) == 1 else f"{index + 1} {direction}"
                print(f"{title:12}{mb / copy:10.1f}  {mb / whole:10.1f}  {mb / sftp:8.1f}  "
                      f"{sftp / copy:8.2f}x  {whole / sftp:9.2f}x  {peak / 1024:6.1f} MiB")
                print(" " * 12 + "  ".join(
                    f"{phase} {statistics.median(run[3][phase] for run in runs):.2f}" for phase in PHASES)
                    + f"  (sftp {sftp:.2f} s)")
                print(" " * 12 + f"cpu ours {statistics.median(run[4] for run in runs):.2f}  "
                      f"cpu rest {statistics.median(run[5] for run in runs):.2f}  (machine during sftp {sftp_cpu:.2f})")
            sys.stdout.flush()
    finally:
        for process in processes:
            process.send_signal(signal.SIGTERM)
            process.wait()
        if sshd is not None:
            sshd.remove()
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    main()

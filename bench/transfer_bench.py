#!/usr/bin/python3
"""Upload and download speed of vellart-cmd against OpenSSH's sftp client, same file, same sshd, same run.

    bench/transfer_bench.py <vellart-cmd> [--size-mib 512] [--rounds 3] [--settings loopback,20ms,50ms,100mbit]

Starts a private sshd on 127.0.0.1 (its own host key and client key, root login by key) and TCP relays on
loopback that hold every chunk for half the round trip in each direction (the kernel here has no netem);
one relay also limits each direction to 100 Mbit/s. For each setting (direct loopback; relays at 20 ms
and 50 ms round trip; the 20 ms relay limited to 100 Mbit/s) it runs, on one file of --size-mib MiB,
--rounds rounds of: our upload, `sftp put`, our download, `sftp get` (alternating, so that both meet the
same machine state), and prints the medians: MB/s (10^6 bytes/s) of our copy phase (first to last
"transferring" event), of our whole verified run (process start to end, including hashing, read-back
verification and publishing) and of sftp's whole run, the ratios to sftp, and the peak resident memory of
vellart-cmd. The load average is printed before and after each setting. Every transferred file is
checked against the source's SHA-256. Needs root (sshd) and the packages openssh-server and
openssh-client. Run it on a quiet machine (through /work/bin/bench-quiet here).
"""

import argparse
import asyncio
import hashlib
import json
import os
import shutil
import signal
import statistics
import socket
import subprocess
import sys
import tempfile
import time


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


def start_sshd(folder):
    os.makedirs("/run/sshd", mode=0o755, exist_ok=True)
    subprocess.run(["ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-f", folder + "/host_key"], check=True)
    subprocess.run(["ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-f", folder + "/client_key"], check=True)
    os.makedirs(folder + "/authorized_keys")
    shutil.copy(folder + "/client_key.pub", folder + "/authorized_keys/root")
    port = free_port()
    with open(folder + "/sshd_config", "w") as config:
        config.write("\n".join([
            "ListenAddress 127.0.0.1", f"Port {port}", f"HostKey {folder}/host_key", f"PidFile {folder}/sshd.pid",
            f"AuthorizedKeysFile {folder}/authorized_keys/%u", "StrictModes no", "UsePAM no",
            "PermitRootLogin yes", "Subsystem sftp internal-sftp", "LogLevel ERROR", ""]))
    sshd = subprocess.Popen(["/usr/sbin/sshd", "-D", "-e", "-f", folder + "/sshd_config"],
                            stderr=open(folder + "/sshd.log", "w"))
    deadline = time.monotonic() + 10
    while True:
        try:
            with socket.create_connection(("127.0.0.1", port)) as s:
                if s.recv(8).startswith(b"SSH-2.0"):
                    break
        except OSError:
            if time.monotonic() > deadline:
                raise
            time.sleep(0.05)
    fingerprint = subprocess.run(["ssh-keygen", "-lf", folder + "/host_key.pub", "-E", "sha256"],
                                 check=True, capture_output=True, text=True).stdout.split()[1]
    return sshd, port, fingerprint


def run_ours(vellart_cmd, command, arguments, data_home):
    """Runs vellart-cmd, timestamps its progress events; gives (whole seconds, copy seconds, peak KiB)."""
    env = dict(os.environ, XDG_DATA_HOME=data_home)
    env.pop("SSH_AUTH_SOCK", None)
    started = time.monotonic()
    process = subprocess.Popen([vellart_cmd, command, json.dumps(arguments)], stdout=subprocess.PIPE,
                               stderr=subprocess.PIPE, env=env, text=True)
    copy_start = copy_end = None
    for line in process.stderr:
        try:
            payload = json.loads(line)["payload"]
        except (ValueError, KeyError):
            print(line, end="", file=sys.stderr)
            continue
        if payload["phase"] == "transferring":
            now = time.monotonic()
            if copy_start is None:
                copy_start = now
            if payload["bytes"] == payload["total"]:
                copy_end = now
    output = process.stdout.read()
    _, status, usage = os.wait4(process.pid, 0)
    process.returncode = os.waitstatus_to_exitcode(status)
    if process.returncode != 0:
        raise RuntimeError(f"vellart-cmd {command} failed")
    whole = time.monotonic() - started
    json.loads(output)
    return whole, copy_end - copy_start, usage.ru_maxrss


def run_sftp(folder, port, batch_line):
    with open(folder + "/batch", "w") as batch:
        batch.write(batch_line + "\n")
    started = time.monotonic()
    subprocess.run(["sftp", "-q", "-b", folder + "/batch", "-i", folder + "/client_key", "-P", str(port),
                    "-o", "StrictHostKeyChecking=no", "-o", "UserKnownHostsFile=/dev/null",
                    "-o", "BatchMode=yes", "root@127.0.0.1"], check=True, stdout=subprocess.DEVNULL)
    return time.monotonic() - started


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
    parser.add_argument("vellart_cmd")
    parser.add_argument("--size-mib", type=int, default=512)
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--settings", default="loopback,20ms,50ms,100mbit")
    options = parser.parse_args()
    vellart_cmd = os.path.abspath(options.vellart_cmd)
    size = options.size_mib * 1024 * 1024

    folder = tempfile.mkdtemp(prefix="vellart-bench-")
    processes = []
    try:
        sshd, sshd_port, fingerprint = start_sshd(folder)
        processes.append(sshd)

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
        for name in options.settings.split(","):
            label, round_trip, rate = SETTINGS[name]
            port = sshd_port if round_trip is None else relay(round_trip, rate)
            profile = {"host": "127.0.0.1", "port": port, "username": "root", "expectedFingerprint": fingerprint,
                       "privateKeyPath": folder + "/client_key"}
            paths = (remote + "/ours.bin", remote + "/theirs.bin", local + "/ours.bin", local + "/theirs.bin")

            def clean():
                for path in paths:
                    if os.path.exists(path):
                        os.remove(path)

            load_before = load_average()
            results = {"upload": [], "download": []}
            for _ in range(options.rounds):
                clean()
                up = run_ours(vellart_cmd, "upload_file", {
                    "profile": profile, "localPath": local + "/source.bin", "remotePath": remote + "/ours.bin",
                    "overwrite": False}, folder + "/data")
                put = run_sftp(folder, port, f"put {local}/source.bin {remote}/theirs.bin")
                down = run_ours(vellart_cmd, "download_file", {
                    "profile": profile, "remotePath": remote + "/ours.bin", "localPath": local + "/ours.bin",
                    "overwrite": False}, folder + "/data")
                get = run_sftp(folder, port, f"get {remote}/theirs.bin {local}/theirs.bin")
                for path in paths:
                    if sha256_of(path) != expected:
                        raise RuntimeError(path + " differs from the source")
                results["upload"].append((*up, put))
                results["download"].append((*down, get))
            clean()

            print(f"\n[{label}] load average before: {load_before}, after: {load_average()}")
            print(f"{'':10}{'ours copy':>12}{'ours whole':>12}{'sftp':>10}{'copy/sftp':>11}{'whole/sftp':>12}"
                  f"{'peak RSS':>11}")
            for direction, runs in results.items():
                whole = statistics.median(run[0] for run in runs)
                copy = statistics.median(run[1] for run in runs)
                peak = max(run[2] for run in runs)
                theirs = statistics.median(run[3] for run in runs)
                print(f"{direction:10}{mb / copy:10.1f}  {mb / whole:10.1f}  {mb / theirs:8.1f}  "
                      f"{theirs / copy:8.2f}x  {whole / theirs:9.2f}x  {peak / 1024:6.1f} MiB")
            sys.stdout.flush()
    finally:
        for process in processes:
            process.send_signal(signal.SIGTERM)
            process.wait()
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    main()

#!/usr/bin/python3
"""Many files and a tree of large files, uploaded and downloaded whole, against `sftp -b` and `rclone copy`.

    bench/batch_bench.py <vellart-cmd> [--rounds 3] [--settings loopback,20ms]
                         [--small-count 1000] [--small-kib 10] [--large-count 10] [--large-mib 100]
                         [--sets small,large]

Starts a private sshd on 127.0.0.1 (root login by key) and, for the 20 ms setting, a TCP relay on loopback
that holds every chunk for half the round trip each way (bench/transfer_bench.py's delay line). Two sets
of files, each a folder tree: "small" (--small-count files of --small-kib KiB, in ten subfolders) and
"large" (--large-count files of --large-mib MiB). For each setting and set, --rounds rounds of, in turn:
our upload (vellart-cmd "plan_transfer" then "transfer_batch", one process each, as the window runs them),
`sftp -b` with `put -r`, `rclone copy` to the same sshd; then the same three downloading the tree back.
Every copy is checked file by file against the source's SHA-256 after its run. Prints the medians
(seconds), the ratios of our time to sftp's and rclone's, vellart-cmd's peak resident memory, and the load
average before and after each setting. Needs root (sshd), openssh-server, openssh-client and rclone
(Debian's). Run it on a quiet machine (through bench/quiet).
"""

import argparse
import hashlib
import json
import os
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time
import uuid

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import transfer_bench  # noqa: E402  (the sshd, the delay line and the load average)


def make_tree(root, count, size, folders):
    for index in range(count):
        folder = os.path.join(root, f"d{index % folders}") if folders > 1 else root
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, f"f{index:05}.bin"), "wb") as out:
            left = size
            while left:
                block = os.urandom(min(left, 1 << 20))
                out.write(block)
                left -= len(block)


def tree_digests(root):
    digests = {}
    for folder, _, names in os.walk(root):
        for name in names:
            path = os.path.join(folder, name)
            with open(path, "rb") as f:
                digest = hashlib.sha256()
                while block := f.read(1 << 20):
                    digest.update(block)
            digests[os.path.relpath(path, root)] = digest.hexdigest()
    return digests


def run_timed(command, env=None, given=None):
    """Runs a command to its end, `given` on its standard input; gives (seconds, peak KiB, its output)."""
    started = time.monotonic()
    process = subprocess.Popen(command, stdin=subprocess.PIPE if given is not None else subprocess.DEVNULL,
                               stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, env=env)
    if given is not None:
        process.stdin.write(given.encode())
        process.stdin.close()
    output = process.stdout.read()
    _, status, usage = os.wait4(process.pid, 0)
    if os.waitstatus_to_exitcode(status) != 0:
        raise RuntimeError(f"{command[0]} {command[1]} failed")
    return time.monotonic() - started, usage.ru_maxrss, output


def run_ours(vellart_cmd, profile, direction, source, destination, data_home):
    env = dict(os.environ, XDG_DATA_HOME=data_home)
    env.pop("SSH_AUTH_SOCK", None)
    plan_seconds, plan_peak, output = run_timed([vellart_cmd, "plan_transfer", json.dumps({
        "profile": profile, "direction": direction, "sources": [source], "destination": destination})], env)
    plan = json.loads(output)
    items = []
    for index, planned in enumerate(plan["files"]):
        local, remote = (planned["source"], planned["destination"]) if direction == "upload" else (
            planned["destination"], planned["source"])
        items.append({"localPath": local, "remotePath": remote, "overwrite": False,
                      # As the window makes them: random, so their lock groups differ.
                      "transferId": str(uuid.uuid4())})
    # A thousand items are longer than one command-line argument may be: they go on standard input.
    batch_seconds, batch_peak, output = run_timed([vellart_cmd, "transfer_batch", "-"], env, json.dumps({
        "profile": profile, "direction": direction, "items": items, "folders": plan["folders"]}))
    failed = [item for item in json.loads(output)["items"] if item["message"] is not None]
    if failed:
        raise RuntimeError(f"{len(failed)} items failed, the first: {failed[0]['message']}")
    return plan_seconds + batch_seconds, max(plan_peak, batch_peak)


def run_sftp(folder, port, line):
    with open(folder + "/batch", "w") as batch:
        batch.write(line + "\n")
    seconds, _, _ = run_timed(["sftp", "-q", "-b", folder + "/batch", "-i", folder + "/client_key", "-P", str(port),
                               "-o", "StrictHostKeyChecking=no", "-o", "UserKnownHostsFile=/dev/null",
                               "-o", "BatchMode=yes", "root@127.0.0.1"])
    return seconds


def run_rclone(folder, port, source, destination):
    env = dict(os.environ, RCLONE_CONFIG_BENCH_TYPE="sftp", RCLONE_CONFIG_BENCH_HOST="127.0.0.1",
               RCLONE_CONFIG_BENCH_PORT=str(port), RCLONE_CONFIG_BENCH_USER="root",
               RCLONE_CONFIG_BENCH_KEY_FILE=folder + "/client_key", RCLONE_CONFIG=folder + "/rclone.conf")
    env.pop("SSH_AUTH_SOCK", None)
    seconds, _, _ = run_timed(["rclone", "copy", "--config", folder + "/rclone.conf", source, destination], env)
    return seconds


def main():
    if len(sys.argv) > 1 and sys.argv[1] == "--relay":
        transfer_bench.relay_main(sys.argv[2], int(sys.argv[3]), float(sys.argv[4]), float(sys.argv[5]))
        return
    parser = argparse.ArgumentParser()
    parser.add_argument("vellart_cmd")
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--settings", default="loopback,20ms")
    parser.add_argument("--sets", default="small,large")
    parser.add_argument("--small-count", type=int, default=1000)
    parser.add_argument("--small-kib", type=int, default=10)
    parser.add_argument("--large-count", type=int, default=10)
    parser.add_argument("--large-mib", type=int, default=100)
    options = parser.parse_args()
    vellart_cmd = os.path.abspath(options.vellart_cmd)

    folder = tempfile.mkdtemp(prefix="vellart-batch-bench-")
    processes = []
    sshd = None
    try:
        sshd = transfer_bench.start_sshd(folder)
        sshd_port, fingerprint = sshd.port, sshd.fingerprint
        open(folder + "/rclone.conf", "w").close()
        sets = {
            "small": (f"{options.small_count} files of {options.small_kib} KiB", options.small_count,
                      options.small_kib * 1024, 10),
            "large": (f"{options.large_count} files of {options.large_mib} MiB", options.large_count,
                      options.large_mib * 1024 * 1024, 1),
        }
        sources = {}
        for name in options.sets.split(","):
            label, count, size, folders = sets[name]
            root = f"{folder}/source/{name}"
            make_tree(root, count, size, folders)
            sources[name] = (label, root, tree_digests(root))

        print(f"{options.rounds} rounds, medians in seconds; ours = plan_transfer + transfer_batch")
        for setting in options.settings.split(","):
            label, round_trip, rate = transfer_bench.SETTINGS[setting]
            port = sshd_port
            if round_trip is not None:
                port_file = f"{folder}/relay_port_{len(processes)}"
                processes.append(subprocess.Popen([sys.executable, os.path.abspath(__file__), "--relay", port_file,
                                                   str(sshd_port), str(round_trip / 2000), str(rate)]))
                transfer_bench.wait_for_file(port_file)
                port = int(open(port_file).read())
            profile = {"host": "127.0.0.1", "port": port, "username": "root", "expectedFingerprint": fingerprint,
                       "privateKeyPath": folder + "/client_key"}
            print(f"\n[{label}] load average before: {transfer_bench.load_average()}")
            for name, (set_label, root, expected) in sources.items():
                times = {key: [] for key in ("ours up", "sftp up", "rclone up", "ours down", "sftp down",
                                             "rclone down")}
                peak = 0
                for _ in range(options.rounds):
                    work = f"{folder}/work"
                    shutil.rmtree(work, ignore_errors=True)
                    for tool in ("ours", "sftp", "rclone"):
                        os.makedirs(f"{work}/remote/{tool}")
                        os.makedirs(f"{work}/local/{tool}")
                    seconds, rss = run_ours(vellart_cmd, profile, "upload", root, f"{work}/remote/ours",
                                            folder + "/data")
                    times["ours up"].append(seconds)
                    peak = max(peak, rss)
                    times["sftp up"].append(run_sftp(folder, port, f"put -r {root} {work}/remote/sftp"))
                    times["rclone up"].append(run_rclone(folder, port, root, f"bench:{work}/remote/rclone/{name}"))
                    for tool in ("ours", "sftp", "rclone"):
                        if tree_digests(f"{work}/remote/{tool}/{name}") != expected:
                            raise RuntimeError(f"{tool}'s upload differs from the source")
                    seconds, rss = run_ours(vellart_cmd, profile, "download", f"{work}/remote/ours/{name}",
                                            f"{work}/local/ours", folder + "/data")
                    times["ours down"].append(seconds)
                    peak = max(peak, rss)
                    times["sftp down"].append(
                        run_sftp(folder, port, f"get -r {work}/remote/sftp/{name} {work}/local/sftp"))
                    times["rclone down"].append(
                        run_rclone(folder, port, f"bench:{work}/remote/rclone/{name}", f"{work}/local/rclone/{name}"))
                    for tool in ("ours", "sftp", "rclone"):
                        if tree_digests(f"{work}/local/{tool}/{name}") != expected:
                            raise RuntimeError(f"{tool}'s download differs from the source")
                median = {key: statistics.median(values) for key, values in times.items()}
                print(f"  {set_label}:")
                for direction in ("up", "down"):
                    ours, sftp, rclone = (median[f"{tool} {direction}"] for tool in ("ours", "sftp", "rclone"))
                    print(f"    {direction + 'load':9} ours {ours:7.2f}  sftp {sftp:7.2f}  rclone {rclone:7.2f}  "
                          f"ours/sftp {ours / sftp:5.2f}x  ours/rclone {ours / rclone:5.2f}x")
                print(f"    peak RSS of vellart-cmd {peak / 1024:.1f} MiB")
                sys.stdout.flush()
            print(f"[{label}] load average after: {transfer_bench.load_average()}")
    finally:
        for process in processes:
            process.send_signal(signal.SIGTERM)
            process.wait()
        if sshd is not None:
            sshd.remove()
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    main()

#!/usr/bin/python3
"""Times "create_zip" through vellart-cmd against `zip -r -6 -X -q` on the same inputs, in the same run.

Two inputs: a tree of many small files and one large file of mixed content (random bytes, text, zeros
and structured records). hyperfine times each tool after one warm-up run; the report gives the median
wall-clock time of each and the ratio vellart / zip (at most 1.0 is the goal).

    bench/create_zip_bench.py --cmd build/release/bin/vellart-cmd [--runs 5] [--small-files 10000]
                              [--large-mib 1024] [--work /tmp]
"""

import argparse
import json
import os
import random
import shlex
import shutil
import subprocess
import sys
import tempfile

WORDS = (b"archive folder entry deflate header central directory record offset signature checksum "
         b"the of and to in is that for it as with was on be by at this from or have an they which "
         b"one you were her all she there would their we him been has when who will more no if out").split()


def text_block(rng, size):
    out = bytearray()
    while len(out) < size:
        line = b" ".join(rng.choice(WORDS) for _ in range(rng.randint(4, 14)))
        out += line + b".\n"
    return bytes(out[:size])


def record_block(rng, size):
    out = bytearray()
    counter = rng.randint(0, 1 << 30)
    while len(out) < size:
        counter += rng.randint(1, 9)
        out += counter.to_bytes(8, "little") + b"\x00\x01\x00\x00" + rng.randbytes(4)
    return bytes(out[:size])


def mixed_block(rng, size, text_pool):
    kind = rng.randrange(4)
    if kind == 0:
        return rng.randbytes(size)
    if kind == 1:
        start = rng.randrange(len(text_pool) - size)
        return text_pool[start:start + size]
    if kind == 2:
        return bytes(size)
    return record_block(rng, size)


def make_small_tree(root, count, rng):
    per_folder = 100
    for index in range(count):
        folder = os.path.join(root, f"folder{index // per_folder:03d}")
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, f"file{index:05d}.txt"), "wb") as output:
            output.write(text_block(rng, rng.randint(100, 8000)))


def make_large_file(path, mib, rng):
    block = 1 << 20
    text_pool = text_block(rng, 16 * block)
    with open(path, "wb") as output:
        for _ in range(mib):
            output.write(mixed_block(rng, block, text_pool))


def measure(label, cmd, source, out_folder, runs):
    """Times both tools with hyperfine, as the other command line benchmarks are timed: one warm-up run
    each, then `runs` runs, each starting without an archive at its destination."""
    destination = os.path.join(out_folder, "vellart.zip")
    reference = os.path.join(out_folder, "zip.zip")
    results = os.path.join(out_folder, "timing.json")
    ours = shlex.join([cmd, "create_zip", json.dumps({"sources": [source], "destination": destination})])
    theirs = f"cd {shlex.quote(os.path.dirname(source))} && " + shlex.join(
        ["zip", "-r", "-6", "-X", "-q", reference, os.path.basename(source)])
    subprocess.run(["hyperfine", "--style", "basic", "--warmup", "1", "--runs", str(runs), "--export-json", results,
                    # one preparation per command, in their order
                    "--prepare", shlex.join(["rm", "-f", destination]),
                    "--prepare", shlex.join(["rm", "-f", reference]),
                    "-n", "vellart", ours, "-n", "zip", theirs], check=True, stdout=sys.stderr)
    medians = {result["command"]: result["median"] for result in json.load(open(results))["results"]}
    sizes = os.path.getsize(destination), os.path.getsize(reference)
    ours_median, theirs_median = medians["vellart"], medians["zip"]
    print(f"{label}: vellart {ours_median:.3f} s, zip {theirs_median:.3f} s, "
          f"ratio {ours_median / theirs_median:.2f}x (archive bytes: vellart {sizes[0]}, zip {sizes[1]})", flush=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--cmd", required=True, help="path to vellart-cmd (a release build)")
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--small-files", type=int, default=10000)
    parser.add_argument("--large-mib", type=int, default=1024)
    parser.add_argument("--work", default=tempfile.gettempdir())
    arguments = parser.parse_args()

    cmd = os.path.abspath(arguments.cmd)
    work = tempfile.mkdtemp(prefix="create-zip-bench-", dir=arguments.work)
    try:
        rng = random.Random(20261214)
        small = os.path.join(work, "small-files")
        make_small_tree(small, arguments.small_files, rng)
        large_folder = os.path.join(work, "large")
        os.makedirs(large_folder)
        large = os.path.join(large_folder, "mixed.bin")
        make_large_file(large, arguments.large_mib, rng)
        out_folder = os.path.join(work, "out")
        os.makedirs(out_folder)

        measure(f"(a) {arguments.small_files} small files", cmd, small, out_folder, arguments.runs)
        measure(f"(b) one {arguments.large_mib} MiB file of mixed content", cmd, large, out_folder,
                arguments.runs)
    finally:
        shutil.rmtree(work)


if __name__ == "__main__":
    main()

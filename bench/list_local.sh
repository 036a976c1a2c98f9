#!/usr/bin/env bash
# list_local of a folder of 100,000 files through vellart-cmd against `ls -l` of the same folder (both
# stat and sort every entry). Prints both medians and the ratio (ours / ls). Not a test.
#   bench/list_local.sh [path to vellart-cmd]
set -euo pipefail
cd "$(dirname "$0")/.."
cmd=${1:-build/release/bin/vellart-cmd}
count=${VELLART_BENCH_ENTRIES:-100000}
folder=$(mktemp -d /tmp/vellart-bench-list.XXXXXX)
results=$(mktemp /tmp/vellart-bench-list.XXXXXX.json)
trap 'rm -rf "$folder" "$results"' EXIT

python3 - "$folder" "$count" <<'PY'
import os, sys
folder, count = sys.argv[1], int(sys.argv[2])
for i in range(count):
    # mixed case, a few non-ASCII names, varied sizes: what a real download folder looks like
    name = f"{'Report' if i % 3 else 'résumé'}-{i:06d}{'.PDF' if i % 7 == 0 else '.txt'}"
    with open(os.path.join(folder, name), "wb") as f:
        f.write(b"x" * (i % 97))
    if i % 1000 == 0:
        os.mkdir(os.path.join(folder, f"Folder {i}"))
PY

hyperfine --style basic --warmup 2 --runs 15 --export-json "$results" \
    -n vellart-cmd "$cmd list_local '{\"path\":\"$folder\"}' >/dev/null" \
    -n "ls -l" "ls -l $folder >/dev/null" >/dev/null
python3 - "$results" <<'PY'
import json, sys
runs = {r["command"]: r["median"] for r in json.load(open(sys.argv[1]))["results"]}
ours, ls = runs["vellart-cmd"], runs["ls -l"]
print(f"list_local: {ours*1000:.1f} ms median; ls -l: {ls*1000:.1f} ms median; ratio {ours/ls:.2f}x")
PY

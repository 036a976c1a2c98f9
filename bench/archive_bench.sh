#!/usr/bin/env bash
# Archive inspection and extraction through vellart-cmd against standard tools on the same files in the
# same run; prints the median of each and the ratio (ours / theirs).
#   (a) inspect a 1 GiB ZIP of a few large entries      vs  cp + sha256sum
#   (b) inspect a ZIP of 100,000 small entries          vs  zipinfo
#   (c) inspect a 1 GiB .tar.gz                         vs  tar -tzf
#   (d) extract a ZIP of 10,000 files                   vs  unzip -q
# Usage: bench/archive_bench.sh [path to vellart-cmd] [runs]
set -euo pipefail
cmd=${1:-build/release/bin/vellart-cmd}
runs=${2:-5}
cmd=$(realpath "$cmd")
work=$(mktemp -d "${TMPDIR:-/tmp}/vellart-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"

echo "vellart-cmd: $cmd"
echo "preparing data in $work"
mkdir big && for i in 1 2 3 4; do head -c 268435456 /dev/urandom >"big/part$i.bin"; done
(cd big && zip -q -0 ../big.zip part1.bin part2.bin part3.bin part4.bin)
python3 - <<'PY'
import zipfile
with zipfile.ZipFile('many.zip', 'w', zipfile.ZIP_DEFLATED) as z:
    for i in range(100_000):
        z.writestr(f'd{i // 1000}/f{i}.txt', f'entry {i}\n')
with zipfile.ZipFile('files.zip', 'w', zipfile.ZIP_DEFLATED) as z:
    for i in range(10_000):
        z.writestr(f'd{i // 100}/f{i}.txt', (f'file {i} ' * 50) + '\n')
PY
tar -cf - -C big . | gzip -1 >big.tar.gz

# Median wall time of a command in seconds over $runs runs, timed by hyperfine like the other command
# line benchmarks; $before, when set, runs before each of them (untimed). A failing run fails the bench.
median() {
    hyperfine --style none --runs "$runs" ${before:+--prepare "$before"} --export-json "$work/timing.json" \
        "$1" >/dev/null || { echo "failed: $1" >&2; exit 1; }
    python3 -c 'import json, sys; print(json.load(open(sys.argv[1]))["results"][0]["median"])' "$work/timing.json"
}

report() {
    local label=$1 ours=$2 theirs=$3
    echo "  load average $(cut -d' ' -f1-3 /proc/loadavg)"
    printf '%-44s ours %7.3f s   tool %7.3f s   ratio %5.2f\n' "$label" "$ours" "$theirs" "$(echo "$ours / $theirs" | bc -l)"
}

inspect() { echo "'$cmd' inspect_archive '{\"path\": \"$work/$1\"}'"; }

a_ours=$(median "$(inspect big.zip)")
a_tool=$(median "cp big.zip copy.bin && sha256sum copy.bin && rm copy.bin")
report "(a) inspect 1 GiB ZIP vs cp + sha256sum" "$a_ours" "$a_tool"

b_ours=$(median "$(inspect many.zip)")
b_tool=$(median "zipinfo many.zip")
report "(b) inspect 100,000-entry ZIP vs zipinfo" "$b_ours" "$b_tool"

c_ours=$(median "$(inspect big.tar.gz)")
c_tool=$(median "tar -tzf big.tar.gz")
report "(c) inspect 1 GiB .tar.gz vs tar -tzf" "$c_ours" "$c_tool"
# The review copy of a 1 GiB file costs what (a) costs; beyond it, (c) is reading the stream.
printf '%-44s ours %7.3f s   tool %7.3f s   ratio %5.2f\n' "(c) beyond the review copy" \
    "$(echo "$c_ours - $a_ours" | bc -l)" "$c_tool" "$(echo "($c_ours - $a_ours) / $c_tool" | bc -l)"

before="rm -rf out"
d_ours=$(median "'$cmd' extract_archive '{\"path\": \"$work/files.zip\", \"destination\": \"$work/out\"}'")
d_tool=$(median "unzip -q files.zip -d out")
report "(d) extract 10,000-file ZIP vs unzip -q" "$d_ours" "$d_tool"

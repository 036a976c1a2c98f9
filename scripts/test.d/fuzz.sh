#!/usr/bin/env bash
# Builds the archive readers' fuzz targets (ASan + UBSan) and runs each for a fixed number of inputs,
# starting from the shared corpus (its small archives). Any crash fails the run.
set -euo pipefail
cd "$(dirname "$0")/../.."
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j"$(nproc)" >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/zip" "$work/tar"
corpus=../shared/corpus
find "$corpus" -type f -size -64k \
    \( -name '*.zip' -o -name '*.jar' -o -name '*.zipx' -o -name '*.xps' \) -exec cp {} "$work/zip/" \;
find "$corpus" -type f -size -64k \
    \( -name '*.tar' -o -name '*.tgz' -o -name '*.gz' -o -name '*.pax' -o -name '*.ustar' \) -exec cp {} "$work/tar/" \;
echo "seeds: $(ls "$work/zip" | wc -l) ZIP, $(ls "$work/tar" | wc -l) TAR"
build/fuzz/bin/zip_directory_fuzzer -runs=20000 -rss_limit_mb=2048 -artifact_prefix="$work/" "$work/zip" >"$work/zip.log" 2>&1 \
    || { tail -n 40 "$work/zip.log"; exit 1; }
build/fuzz/bin/tar_stream_fuzzer -runs=20000 -rss_limit_mb=2048 -artifact_prefix="$work/" "$work/tar" >"$work/tar.log" 2>&1 \
    || { tail -n 40 "$work/tar.log"; exit 1; }
grep -h "Done" "$work/zip.log" "$work/tar.log"

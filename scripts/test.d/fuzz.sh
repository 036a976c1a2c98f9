#!/usr/bin/env bash
# Builds the fuzz targets (ASan + UBSan) and runs each for a fixed number of inputs: the archive
# readers from the shared corpus (its small archives), the SFTP codec from a few packets a server
# sends. Any crash fails the run.
set -euo pipefail
cd "$(dirname "$0")/../.."
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j"$(nproc)" >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/zip" "$work/tar" "$work/sftp"
corpus=../shared/corpus
find "$corpus" -type f -size -64k \
    \( -name '*.zip' -o -name '*.jar' -o -name '*.zipx' -o -name '*.xps' \) -exec cp {} "$work/zip/" \;
find "$corpus" -type f -size -64k \
    \( -name '*.tar' -o -name '*.tgz' -o -name '*.gz' -o -name '*.pax' -o -name '*.ustar' \) -exec cp {} "$work/tar/" \;
# Each seed: one byte choosing the fields to read, then a packet after its length.
printf '\xAA\x02\x00\x00\x00\x03\x00\x00\x00\x14hardlink@openssh.com\x00\x00\x00\x011' >"$work/sftp/version"
printf '\x24\x67\x00\x00\x00\x07\x00\x00\x00\x04data' >"$work/sftp/data"
printf '\x18\xC9\x00\x00\x00\x01\x00\x00\x00\x00\x00\x00\x80\x00\x00\x00\x00\x00\x00\x03\xFC\x00' >"$work/sftp/limits"
echo "seeds: $(ls "$work/zip" | wc -l) ZIP, $(ls "$work/tar" | wc -l) TAR, $(ls "$work/sftp" | wc -l) SFTP"
build/fuzz/bin/zip_directory_fuzzer -runs=20000 -rss_limit_mb=2048 -artifact_prefix="$work/" "$work/zip" >"$work/zip.log" 2>&1 \
    || { tail -n 40 "$work/zip.log"; exit 1; }
build/fuzz/bin/tar_stream_fuzzer -runs=20000 -rss_limit_mb=2048 -artifact_prefix="$work/" "$work/tar" >"$work/tar.log" 2>&1 \
    || { tail -n 40 "$work/tar.log"; exit 1; }
build/fuzz/bin/sftp_packet_fuzzer -runs=20000 -rss_limit_mb=2048 -artifact_prefix="$work/" "$work/sftp" >"$work/sftp.log" 2>&1 \
    || { tail -n 40 "$work/sftp.log"; exit 1; }
grep -h "Done" "$work/zip.log" "$work/tar.log" "$work/sftp.log"

#!/usr/bin/env bash
# Builds the libFuzzer targets of the archive readers with AddressSanitizer and UBSan into build/fuzz.
set -euo pipefail
cd "$(dirname "$0")/.."
out=build/fuzz
mkdir -p "$out/obj"
compiler=clang++-19
flags=(-std=c++23 -O1 -g -fno-omit-frame-pointer -fsanitize=fuzzer-no-link,address,undefined
    -fno-sanitize-recover=undefined -I. -I/usr/include/x86_64-linux-gnu)
sources=(
    core/byte_stream.cpp core/cp437.cpp core/entry_rules.cpp core/archive_report.cpp core/finish_report.cpp
    core/file_stream.cpp core/gzip_stream.cpp core/unpacked_limit_reader.cpp core/tar_reader.cpp
    core/tar_entries.cpp core/zip_end_record.cpp core/zip_directory.cpp core/zip_entry_stream.cpp
    core/zip_entries.cpp core/read_window.cpp platform/files_posix.cpp platform/os_error_posix.cpp platform/text_icu.cpp
    platform/unique_fd_posix.cpp platform/file_position_posix.cpp platform/system_path_posix.cpp
)
objects=()
for source in "${sources[@]}"; do
    object="$out/obj/$(echo "$source" | tr / _).o"
    objects+=("$object")
    if [[ ! -e $object || $source -nt $object ]]; then
        echo "$compiler -c $source"
        "$compiler" "${flags[@]}" -c "$source" -o "$object" &
        while (($(jobs -r | wc -l) >= 2)); do wait -n; done
    fi
done
wait
for target in zip_directory_fuzzer tar_stream_fuzzer; do
    "$compiler" "${flags[@]}" -fsanitize=fuzzer "fuzz/$target.cpp" "${objects[@]}" \
        -lz -licuuc -licui18n -lcrypto -o "$out/$target"
done

#!/usr/bin/env bash
# Builds libssh2 1.11.1 as a static library (OpenSSL crypto, zlib compression) from Debian 13's source
# package, which carries Debian's security patches, with ours (libssh2-patches/) on top, into
# .cache/libssh2-1.11.1-p<patch level>/ at the repository root (sftp/CMakeLists.txt names the same).
# Debian 12 only packages 1.10, which cannot sign with rsa-sha2 and lacks the strict key exchange.
#
# The source comes through apt with a private configuration (scripts/lib/debian-source.sh). Does
# nothing when the cached library exists.
#
# With "fuzz", builds the same library with clang, AddressSanitizer and libFuzzer's coverage into
# .cache/libssh2-1.11.1-p<patch level>-fuzz/, for the fuzz preset's targets (scripts/test.d/fuzz.sh).
set -euo pipefail
cd "$(dirname "$0")/../.."

version=1.11.1
# Raised with every change to libssh2-patches/, so that a cached build without it is never used.
patch_level=11
prefix=$PWD/.cache/libssh2-$version-p$patch_level
compiler=()
if [[ ${1:-} == fuzz ]]; then
    prefix=$prefix-fuzz
    compiler=(-DCMAKE_C_COMPILER=clang-19
        "-DCMAKE_C_FLAGS=-fsanitize=fuzzer-no-link,address -fno-omit-frame-pointer -g")
fi
if [[ -f $prefix/lib/libssh2.a && -f $prefix/include/libssh2.h ]]; then
    exit 0
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/libssh2-build-XXXXXX")
trap 'rm -rf "$work"' EXIT
source scripts/lib/debian-source.sh
debian_source libssh2 trixie "$version" "$work"
for patch in scripts/setup.d/libssh2-patches/*.patch; do
    patch --quiet --forward -p1 -d "$work/libssh2" <"$patch"
done

echo "libssh2: building"
cmake -S "$work/libssh2" -B "$work/build" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$work/prefix" -DCMAKE_INSTALL_LIBDIR=lib -DCMAKE_POSITION_INDEPENDENT_CODE=ON \
    -DBUILD_SHARED_LIBS=OFF -DCRYPTO_BACKEND=OpenSSL -DENABLE_ZLIB_COMPRESSION=ON \
    -DBUILD_EXAMPLES=OFF -DBUILD_TESTING=OFF "${compiler[@]}" >/dev/null
cmake --build "$work/build" -j"$(nproc)" >/dev/null
cmake --install "$work/build" >/dev/null

# Publish the finished prefix in one rename, so that an interrupted build is never taken for a cache.
mkdir -p "$(dirname "$prefix")"
rm -rf "$prefix"
mv "$work/prefix" "$prefix"
echo "libssh2: $version installed in $prefix"

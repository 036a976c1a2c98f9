#!/usr/bin/env bash
# Builds the static Windows x64 libraries that Debian does not package for mingw-w64 into one prefix
# outside the clone: OpenSSL 3.0 (crypto for libssh2 and the update signature), libssh2 on OpenSSL
# (the Windows CNG backend has no ed25519 or curve25519), curl with Schannel for HTTPS only, and
# GoogleTest from the system's sources, beside the system's header-only nlohmann JSON. zlib is Debian's
# own mingw build.
#
# libssh2 gets the same patches as the Linux build (scripts/setup.d/libssh2-patches/).
#
# The prefix is keyed on the pinned versions, the compiler's version, this script and the libssh2
# patches, so a change to any of them builds a new one; it is published by one rename, so an interrupted build is never taken
# for a cache. With --print-prefix, only prints where the prefix lives (built or not).
#
# The cache folder: VELLART_MINGW_CACHE, else $XDG_CACHE_HOME/vellart, else ~/.cache/vellart.
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD

openssl_version=3.0.20 # Debian 12
curl_version=7.88.1    # Debian 12
libssh2_version=1.11.1 # Debian 13, as scripts/setup.d/libssh2.sh
googletest_source=/usr/src/googletest
json_headers=/usr/include/nlohmann
json_package=/usr/share/cmake/nlohmann_json
triple=x86_64-w64-mingw32

compiler_version() {
    "$triple-g++-posix" --version | head -n 1
    dpkg-query -W -f='${Version}\n' g++-mingw-w64-x86-64-posix libz-mingw-w64-dev googletest \
        nlohmann-json3-dev 2>/dev/null || true
}

key=$(
    {
        echo "openssl $openssl_version curl $curl_version libssh2 $libssh2_version"
        compiler_version
        cat "$0" scripts/setup.d/libssh2-patches/*.patch
    } | sha256sum | cut -c1-16
)
cache=${VELLART_MINGW_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/vellart}
prefix=$cache/mingw-$key

if [[ ${1:-} == --print-prefix ]]; then
    echo "$prefix"
    exit 0
fi
if [[ -f $prefix/complete ]]; then
    echo "windows dependencies: cached in $prefix"
    exit 0
fi

# Sources and builds in a temporary folder (apt's unprivileged user must reach it); the prefix is staged
# beside its final place, so that publishing it is a rename within one file system.
mkdir -p "$cache"
work=$(mktemp -d "${TMPDIR:-/tmp}/vellart-windows-deps-XXXXXX")
staging_root=$(mktemp -d "$cache/.staging-XXXXXX")
trap 'rm -rf "$work" "$staging_root"' EXIT
staging=$staging_root/prefix
jobs=$(nproc)
source scripts/lib/debian-source.sh

debian_source openssl bookworm "$openssl_version" "$work"
debian_source curl bookworm "$curl_version" "$work"
debian_source libssh2 trixie "$libssh2_version" "$work"
for patch in scripts/setup.d/libssh2-patches/*.patch; do
    patch --quiet --forward -p1 -d "$work/libssh2" <"$patch"
done

# Each build's output goes to a log that is shown only when the build fails.
quietly() {
    local log=$work/$1.log
    shift
    "$@" >>"$log" 2>&1 || {
        tail -n 60 "$log" >&2
        return 1
    }
}

echo "openssl: building"
(
    cd "$work/openssl"
    quietly openssl ./Configure mingw64 no-shared no-tests no-module no-legacy \
        --prefix="$staging" --libdir=lib \
        CC="$triple-gcc-posix" AR="$triple-ar" RANLIB="$triple-ranlib" RC="$triple-windres"
    quietly openssl make -j"$jobs" build_libs
    quietly openssl make install_dev
)

# The later libraries build with the project's own toolchain file, pointed at the prefix being built.
export VELLART_MINGW_PREFIX=$staging
cmake_build() {
    local name=$1 source=$2
    shift 2
    echo "$name: building"
    quietly "$name" cmake -S "$source" -B "$work/build-$name" -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" -DCMAKE_INSTALL_PREFIX="$staging" \
        -DCMAKE_INSTALL_LIBDIR=lib -DBUILD_SHARED_LIBS=OFF -DBUILD_TESTING=OFF "$@"
    quietly "$name" cmake --build "$work/build-$name" -j"$jobs"
    quietly "$name" cmake --install "$work/build-$name"
}

cmake_build libssh2 "$work/libssh2" -DCRYPTO_BACKEND=OpenSSL -DOPENSSL_ROOT_DIR="$staging" \
    -DENABLE_ZLIB_COMPRESSION=ON -DBUILD_EXAMPLES=OFF

cmake_build curl "$work/curl" -DCURL_USE_SCHANNEL=ON -DCURL_USE_OPENSSL=OFF -DHTTP_ONLY=ON \
    -DBUILD_CURL_EXE=OFF -DCURL_USE_LIBSSH2=OFF -DCURL_ZLIB=OFF -DCURL_BROTLI=OFF -DCURL_ZSTD=OFF \
    -DUSE_NGHTTP2=OFF -DUSE_LIBIDN2=OFF -DCURL_DISABLE_LDAP=ON -DENABLE_MANUAL=OFF -DCURL_CA_PATH=none \
    -DCURL_CA_BUNDLE=none

cmake_build googletest "$googletest_source" -DBUILD_GMOCK=ON -DINSTALL_GTEST=ON

# Header-only: its headers and package files, whose paths are relative to the prefix, are copied in (the
# system's include folder must stay out of the Windows build).
mkdir -p "$staging/include" "$staging/share/cmake"
cp -r "$json_headers" "$staging/include/"
cp -r "$json_package" "$staging/share/cmake/"

# Publish the finished prefix in one rename, so that an interrupted build is never taken for a cache.
touch "$staging/complete"
rm -rf "$prefix"
mv "$staging" "$prefix"
echo "windows dependencies: built in $prefix"

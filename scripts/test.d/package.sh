#!/usr/bin/env bash
# The Linux packages. The release is built twice from this checkout, the second time with no compiler
# cache, and the two must be byte-identical. Then the end-to-end build is packaged as this version and
# the next, with an update channel naming the test update host and a throwaway minisign key, and the
# installed-package tests (tests/e2e/test_installed_package.py) run against them in a mount namespace
# of their own, where they lay the host's name and its authority over the system's files.
set -euo pipefail
cd "$(dirname "$0")/../.."
work=$PWD/build/package-test
rm -rf "$work"
mkdir -p "$work/signer"
minisign -G -W -p "$work/signer/key.pub" -s "$work/signer/key.sec" >/dev/null

bash scripts/package --output "$work/first" | sed 's/^/first build: /'
CCACHE_DISABLE=1 bash scripts/package --output "$work/second" | sed 's/^/second build: /'
for file in "$work/first"/*; do
    if ! cmp -s "$file" "$work/second/$(basename "$file")"; then
        echo "package: two builds of the same commit differ: $(basename "$file")" >&2
        exit 1
    fi
done
echo "package: both builds byte-identical"
# The .deb: lintian finds no error, and it carries the marker that sends its updates to the package manager.
if ! lintian --fail-on error "$work/first/"*.deb >"$work/lintian.log" 2>&1; then
    cat "$work/lintian.log" >&2
    exit 1
fi
dpkg-deb --contents "$work/first/"*.deb | grep -q '\./usr/share/vellart/package-manager$'

version=$(head -n 1 VERSION)
next=${version%.*}.$((${version##*.} + 1))
channel=(--automation --update-host updates.vellart.test --update-key "$work/signer/key.pub")
bash scripts/package "${channel[@]}" --output "$work/installed" >/dev/null
bash scripts/package "${channel[@]}" --version "$next" --output "$work/next" >/dev/null
# The front end's build is left as this checkout's own version makes it.
npm --prefix ui run --silent build >/dev/null
unshare --mount --propagation private env VELLART_E2E_OWN_MOUNTS=1 \
    VELLART_E2E_PACKAGE="$work/installed/vellart-$version-linux-x86_64.run" \
    VELLART_E2E_NEXT_PACKAGE="$work/next/vellart-$next-linux-x86_64.run" VELLART_E2E_NEXT_VERSION="$next" \
    VELLART_E2E_PACKAGE_SIGNER="$work/signer" no_proxy='*' NO_PROXY='*' \
    /usr/bin/python3 tests/e2e/run.py InstalledPackage

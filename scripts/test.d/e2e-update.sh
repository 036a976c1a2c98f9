#!/usr/bin/env bash
# End-to-end tests of the update panel against a local update server. They need a build of their own
# whose compiled-in updater configuration names the test update host and a minisign key made for this
# build folder (kept in it, so a rebuild reuses it); the tests route that host to their server and trust
# its throwaway certificate authority. Only the application is built there.
set -euo pipefail
cd "$(dirname "$0")/../.."
build=build/update-e2e
signer=$build/signer
if [[ ! -s $signer/key.pub || ! -s $signer/key.sec ]]; then
    rm -rf "$signer"
    mkdir -p "$signer"
    minisign -G -W -p "$signer/key.pub" -s "$signer/key.sec" >/dev/null
fi
cmake --preset update-e2e \
    -DVELLART_UPDATE_HOST=updates.vellart.test -DVELLART_UPDATE_PUBLIC_KEY="$(base64 -w0 "$signer/key.pub")" >/dev/null
cmake --build --preset update-e2e -j"$(nproc)"
VELLART_E2E_UPDATE_APP=$PWD/$build/bin/vellart-automation VELLART_E2E_UPDATE_SIGNER=$PWD/$signer \
    /usr/bin/python3 tests/e2e/run.py UpdatePanel

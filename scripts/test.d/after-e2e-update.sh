#!/usr/bin/env bash
# End-to-end tests of the update panel against a local update server. They need a build of their own
# whose compiled-in updater configuration names the test update host and a minisign key made for this
# build folder (kept in it, so a rebuild reuses it); the tests route that host to their server and trust
# its throwaway certificate authority. Only the application is built there.
set -euo pipefail
cd "$(dirname "$0")/../.."
printf '\n== %s\n' "end-to-end tests (update server)"
build=build/update-e2e
signer=$build/signer
if [[ ! -s $signer/key.pub || ! -s $signer/key.sec ]]; then
    rm -rf "$signer"
    mkdir -p "$signer"
    minisign -G -W -p "$signer/key.pub" -s "$signer/key.sec" >/dev/null
fi
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELLART_AUTOMATION=ON -DVELLART_BUILD_TESTS=OFF \
    -DVELLART_UPDATE_HOST=updates.vellart.test -DVELLART_UPDATE_PUBLIC_KEY="$(base64 -w0 "$signer/key.pub")" >/dev/null
cmake --build "$build" -j"$(nproc)" --target vellart
VELLART_E2E_UPDATE_APP=$PWD/$build/app/shell/vellart-automation VELLART_E2E_UPDATE_SIGNER=$PWD/$signer \
    /usr/bin/python3 tests/e2e/run.py UpdatePanel

#!/usr/bin/env bash
# End-to-end tests: the real application, built with the WebDriver switch and canned dialog answers
# (VELLART_AUTOMATION=ON) in its own build folder, driven through WebKitWebDriver under an Xvfb server
# that the tests start themselves. Screenshots land in tests/e2e/artifacts/.
set -euo pipefail
cd "$(dirname "$0")/../.."
printf '\n== %s\n' "end-to-end tests"
# scripts/test hands over its own build (made with the same switches); run alone, this builds build/e2e.
build=${VELLART_TEST_BUILD:-build/e2e}
if [[ -z ${VELLART_TEST_BUILD:-} ]]; then
    cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELLART_AUTOMATION=ON -DVELLART_BUILD_TESTS=OFF >/dev/null
    cmake --build "$build" -j"$(nproc)" --target vellart vellart-cmd
fi
VELLART_E2E_APP=$build/app/shell/vellart-automation /usr/bin/python3 tests/e2e/run.py

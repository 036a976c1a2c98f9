#!/usr/bin/env bash
# Succeeds only for a release build of the desktop application: a file named "vellart" without the
# automation build's test seams (the WebDriver switch, dialog answers taken from the environment).
#   scripts/lib/release-binary.sh <path to the binary>
set -euo pipefail
binary=$1
if [[ ! -x $binary ]]; then
    echo "$binary is not a built program." >&2
    exit 1
fi
if [[ $(basename "$binary") != vellart ]] || grep -qaF VELLART_TEST_DIALOG_ANSWERS "$binary"; then
    echo "$binary is the automation build (it obeys WebDriver and takes dialog answers from the" \
        "environment); refusing to start it. Build the release with -DVELLART_AUTOMATION=OFF." >&2
    exit 1
fi

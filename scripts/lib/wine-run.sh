#!/usr/bin/env bash
# wine-run.sh <prefix folder> <program.exe> [arguments...]: runs a Windows program under Wine in a
# private prefix, without Wine's debug output. Wine's server and its services are started once per
# prefix (and the prefix made on first use) before the program; otherwise every program waits for them.
# `WINEPREFIX=<prefix folder> wineserver -k` ends them.
set -euo pipefail
# Wine takes only an absolute prefix. It turns Windows names into this system's file names through the
# locale's character set: without a UTF-8 locale (a fresh machine has none configured) a name outside
# ASCII cannot be made at all, so the programs run under C.UTF-8, which glibc always has.
export WINEPREFIX=$(realpath -m "$1") WINEDEBUG=-all LC_ALL=C.UTF-8
shift
mkdir -p "$WINEPREFIX"
{
    flock 9
    # Exit status 2: the server of this prefix runs already. Status 1 comes while a server of this prefix
    # is still shutting down (after `wineserver -k`): wait for it to go, a few seconds at most.
    # Neither the server nor the services may keep the lock (or any output stream) open.
    for attempt in {1..20}; do
        status=0
        wineserver -p >/dev/null 2>&1 9>&- || status=$?
        ((status == 1)) || break
        sleep 0.5
    done
    if ((status != 0 && status != 2)); then
        echo "wine-run: wineserver failed to start (status $status)" >&2
        exit 1
    fi
    if [[ ! -f $WINEPREFIX/.services-started ]] || ((status == 0)); then
        wineboot -i >/dev/null 2>&1 </dev/null 9>&-
        touch "$WINEPREFIX/.services-started"
    fi
} 9>"$WINEPREFIX.lock"
exec wine "$@"

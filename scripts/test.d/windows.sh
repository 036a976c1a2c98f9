#!/usr/bin/env bash
# The Windows x64 build of everything below the window (mingw-w64), its tests under Wine, and
# vellart-cmd.exe held against the Linux build's vellart-cmd (VELLART_TEST_BUILD, default build/test):
# the same reports for the shared corpus's archives, a byte-identical ZIP, and the same outcomes of an
# upload and a download through a local sshd. Any difference fails the step.
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD
jobs=$(nproc)
linux_cmd=${VELLART_TEST_BUILD:-$root/build/test}/bin/vellart-cmd
corpus=../shared/corpus

# scripts/setup installs these with "test"; a run of this step alone installs them too.
source scripts/lib/apt.sh
apt_ensure windows g++-mingw-w64-x86-64-posix libz-mingw-w64-dev wine wine64 libgnutls30

bash scripts/test.d/windows-deps.sh
cmake --preset windows >/dev/null
cmake --build --preset windows -j"$jobs"

wine_prefix=$root/build/windows/wine
work=$(mktemp -d "${TMPDIR:-/tmp}/vellart-windows-XXXXXX")
sshd_pid=
host_pid=
cleanup() {
    [[ -n $sshd_pid ]] && kill "$sshd_pid" 2>/dev/null && wait "$sshd_pid" 2>/dev/null
    [[ -n $host_pid ]] && kill "$host_pid" 2>/dev/null && wait "$host_pid" 2>/dev/null
    WINEPREFIX=$wine_prefix wineserver -k >/dev/null 2>&1 || true
    rm -rf "$work"
}
trap cleanup EXIT
# json_object <name> <text> ...: a JSON object of text members, whatever the texts hold.
json_object() { python3 -c 'import json, sys; a = sys.argv[1:]; print(json.dumps(dict(zip(a[::2], a[1::2]))))' "$@"; }
windows_cmd() { scripts/lib/wine-run.sh "$wine_prefix" "$root/build/windows/bin/vellart-cmd.exe" "$@"; }

# Wine's server and services start once, before the tests (scripts/lib/wine-run.sh).
windows_cmd --version >/dev/null
# The Linux programs the tests start (sshd, ssh-keygen, minisign, the Python servers) run on the host
# through this service (tests/support/host_programs_win32.h); its first line is its port. Any local
# process can reach it, so it serves only requests that carry this run's secret (and it is first shown
# to refuse those that do not).
# sshd running as root refuses to start without its privilege separation folder.
[[ $EUID -eq 0 ]] && mkdir -p /run/sshd
python3 tests/servers/host_programs_check.py
host_token=$(od -An -tx1 -N32 /dev/urandom | tr -d ' \n')
VELLART_TEST_HOST_TOKEN=$host_token python3 tests/servers/host_programs.py >"$work/host-programs.port" 2>"$work/host-programs.log" &
host_pid=$!
for _ in $(seq 100); do
    [[ -s $work/host-programs.port ]] && break
    sleep 0.1
done
VELLART_TEST_HOST_PORT=$(head -n 1 "$work/host-programs.port")
export VELLART_TEST_HOST_PORT
VELLART_TEST_HOST_TOKEN=$host_token ctest --preset windows -j"$jobs" || { tail -n 50 "$work/host-programs.log" >&2; exit 1; }

# Runs one command in both builds; fails unless exit status, output and error text are equal.
differences=0
same_answer() {
    local linux_status=0 windows_status=0
    "$linux_cmd" "$@" >"$work/linux.out" 2>"$work/linux.err" || linux_status=$?
    windows_cmd "$@" >"$work/windows.out" 2>"$work/windows.err" || windows_status=$?
    # vellart-cmd.exe says something on every exit; a failure with no output at all is Wine failing to
    # run it (seen once in CI: status 1, nothing on either stream). Said, and run once more.
    if ((windows_status != 0)) && [[ ! -s $work/windows.out && ! -s $work/windows.err ]]; then
        echo "windows: Wine ended vellart-cmd.exe with status $windows_status and no output ($*); running it again" >&2
        windows_status=0
        windows_cmd "$@" >"$work/windows.out" 2>"$work/windows.err" || windows_status=$?
    fi
    # Windows ends its lines with CR LF on the console streams.
    sed -i 's/\r$//' "$work/windows.out" "$work/windows.err"
    if ((linux_status != windows_status)) || ! cmp -s "$work/linux.out" "$work/windows.out" \
        || ! cmp -s "$work/linux.err" "$work/windows.err"; then
        echo "windows: vellart-cmd $1 differs ($*): exit $linux_status on Linux, $windows_status on Windows" >&2
        diff "$work/linux.out" "$work/windows.out" >&2 || true
        diff "$work/linux.err" "$work/windows.err" >&2 || true
        differences=$((differences + 1))
        return 1
    fi
}

echo "windows: vellart-cmd.exe inspects the corpus's archives"
inspected=0
while IFS= read -r -d '' archive; do
    same_answer inspect_archive "$(json_object path "$archive")" || true
    inspected=$((inspected + 1))
done < <(find "$(realpath "$corpus")" -type f \( -path '*/go-zip/*' -o -path '*/go-tar/*' \
    -o -path '*/snyk-zip-slip/*' -o -path '*/jwilk-generated/*' \) -print0 | sort -z)
echo "windows: $inspected archives, $differences differing"

echo "windows: vellart-cmd.exe creates a ZIP"
mkdir -p "$work/tree/folder/inner" "$work/tree/empty"
printf 'hello\n' >"$work/tree/hello.txt"
head -c 300000 /dev/urandom >"$work/tree/folder/random.bin"
printf 'ünïcödé\n' >"$work/tree/folder/inner/ünïcödé.txt"
touch -d '2024-02-29 13:37:42' "$work/tree/hello.txt" "$work/tree/folder/random.bin"
"$linux_cmd" create_zip "{\"sources\": [\"$work/tree\"], \"destination\": \"$work/linux.zip\"}" >/dev/null
windows_cmd create_zip "{\"sources\": [\"$work/tree\"], \"destination\": \"$work/windows.zip\"}" >/dev/null
if ! cmp "$work/linux.zip" "$work/windows.zip"; then
    echo "windows: the ZIPs differ" >&2
    differences=$((differences + 1))
fi

echo "windows: vellart-cmd.exe uploads and downloads through a local sshd"
mkdir -p "$work/sshd/root" "$work/keys"
chmod 0755 "$work" "$work/sshd"
ssh-keygen -q -t ed25519 -N '' -f "$work/keys/client"
user=$(id -un)
source scripts/lib/private-sshd.sh
start_private_sshd "$work/sshd" --authorize "$user=$work/keys/client.pub" --sftp-folder "$work/sshd/root" \
    --permit-root-login prohibit-password --no-password-login
port=$sshd_port
fingerprint=$sshd_fingerprint
profile() {
    printf '{"host": "127.0.0.1", "port": %s, "username": "%s", "expectedFingerprint": "%s", "privateKeyPath": "%s"}' \
        "$port" "$user" "$1" "$work/keys/client"
}
head -c 5000000 /dev/urandom >"$work/payload.bin"
# Each command runs in both builds against the same starting state, so the outcomes (paths, sizes,
# the host's fingerprint) must be identical.
reset_remote() { rm -f "$work/sshd/root/"*; }
reset_local() { rm -f "$work/back.bin"; }
upload="{\"profile\": $(profile "$fingerprint"), \"localPath\": \"$work/payload.bin\", \"remotePath\": \"payload.bin\", \"overwrite\": false}"
download="{\"profile\": $(profile "$fingerprint"), \"remotePath\": \"payload.bin\", \"localPath\": \"$work/back.bin\", \"overwrite\": false}"
wrong_pin="{\"profile\": $(profile "SHA256:AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA"), \"localPath\": \"$work/payload.bin\", \"remotePath\": \"payload.bin\", \"overwrite\": false}"
# transfer_in_both <reset> <command> <arguments>: <reset> restores the starting state before each run.
transfer_in_both() {
    local linux_status=0 windows_status=0
    "$1"
    "$linux_cmd" "$2" "$3" >"$work/linux.out" 2>"$work/linux.err" || linux_status=$?
    "$1"
    windows_cmd "$2" "$3" >"$work/windows.out" 2>"$work/windows.err" || windows_status=$?
    sed -i 's/\r$//' "$work/windows.out" "$work/windows.err"
    # Progress events carry the run's own transfer id; the outcome and the failure text do not.
    grep -v '^{"event"' "$work/linux.err" >"$work/linux.failure" || true
    grep -v '^{"event"' "$work/windows.err" >"$work/windows.failure" || true
    if ((linux_status != windows_status)) || ! cmp -s "$work/linux.out" "$work/windows.out" \
        || ! cmp -s "$work/linux.failure" "$work/windows.failure"; then
        echo "windows: vellart-cmd $2 differs: exit $linux_status on Linux, $windows_status on Windows" >&2
        diff "$work/linux.out" "$work/windows.out" >&2 || true
        diff "$work/linux.failure" "$work/windows.failure" >&2 || true
        differences=$((differences + 1))
    fi
}
transfer_in_both reset_remote upload_file "$upload"
cmp "$work/payload.bin" "$work/sshd/root/payload.bin" || differences=$((differences + 1))
transfer_in_both reset_local download_file "$download"
cmp "$work/payload.bin" "$work/back.bin" || differences=$((differences + 1))
transfer_in_both reset_remote upload_file "$wrong_pin"
[[ ! -e $work/sshd/root/payload.bin ]] || differences=$((differences + 1))

# Paths as Windows writes them: a drive, and "\" between the names (Wine's Z: is the host's root).
windows_form() { local path; path=$(printf 'Z:%s' "$1" | tr / '\\'); printf '%s' "${path//\\/\\\\}"; }
reset_remote
reset_local
windows_cmd upload_file "{\"profile\": $(profile "$fingerprint"), \"localPath\": \"$(windows_form "$work/payload.bin")\", \"remotePath\": \"payload.bin\", \"overwrite\": false}" \
    >/dev/null 2>"$work/windows.err" || { echo "windows: an upload from a drive path failed: $(grep -v '^{"event"' "$work/windows.err")" >&2; differences=$((differences + 1)); }
cmp "$work/payload.bin" "$work/sshd/root/payload.bin" || differences=$((differences + 1))
windows_cmd download_file "{\"profile\": $(profile "$fingerprint"), \"remotePath\": \"payload.bin\", \"localPath\": \"$(windows_form "$work/back.bin")\", \"overwrite\": false}" \
    >/dev/null 2>"$work/windows.err" || { echo "windows: a download to a drive path failed: $(grep -v '^{"event"' "$work/windows.err")" >&2; differences=$((differences + 1)); }
cmp "$work/payload.bin" "$work/back.bin" || differences=$((differences + 1))

if ((differences)); then
    echo "windows: $differences differences between vellart-cmd.exe and vellart-cmd" >&2
    exit 1
fi
echo "windows: vellart-cmd.exe answered as vellart-cmd did"

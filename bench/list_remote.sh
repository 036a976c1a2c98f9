#!/usr/bin/env bash
# "list_remote" of a remote folder of 10,000 files through vellart-cmd, against OpenSSH's sftp doing
# `ls -l` of the same folder. Both connect, check the host key, sign in with the same key and list.
# Prints both medians and their ratio (vellart / sftp; below 1 means vellart is faster).
#
# usage: bench/list_remote.sh [path to vellart-cmd]   (default: build/release/bin/vellart-cmd)
# RUNS (15) sets the runs of each; FILES (10000) the folder's size, e.g. FILES=1 for the fixed cost of
# connecting and signing in.
# Needs sshd, sftp, ssh-keygen and hyperfine (scripts/setup installs them).
set -euo pipefail
cd "$(dirname "$0")/.."
cmd=${1:-build/release/bin/vellart-cmd}
cmd=$(realpath "$cmd")
runs=${RUNS:-15}
files=${FILES:-10000}

work=$(mktemp -d "${TMPDIR:-/tmp}/vellart-bench-XXXXXX")
sshd_pid=
cleanup() {
    [[ -n $sshd_pid ]] && kill "$sshd_pid" 2>/dev/null && wait "$sshd_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

mkdir -p "$work/folder"
(cd "$work/folder" && seq -f 'file-%05g.dat' 1 "$files" | xargs touch)
ssh-keygen -q -t ed25519 -N '' -f "$work/client"
user=$(id -un)
source scripts/lib/private-sshd.sh
start_private_sshd "$work" --authorize "$user=$work/client.pub" --permit-root-login yes --no-password-login \
    --log-level ERROR
port=$sshd_port
fingerprint=$sshd_fingerprint
echo "[127.0.0.1]:$port $(cut -d' ' -f1,2 "$sshd_host_key")" >"$work/known_hosts"
cat >"$work/arguments.json" <<JSON
{"profile": {"host": "127.0.0.1", "port": $port, "username": "$user", "expectedFingerprint": "$fingerprint",
 "privateKeyPath": "$work/client"}, "path": "$work/folder"}
JSON
echo "ls -l $work/folder" >"$work/batch"

vellart="env -u SSH_AUTH_SOCK $cmd list_remote \"\$(cat $work/arguments.json)\""
sftp="env -u SSH_AUTH_SOCK sftp -q -b $work/batch -i $work/client -o IdentitiesOnly=yes -o BatchMode=yes \
-o StrictHostKeyChecking=yes -o UserKnownHostsFile=$work/known_hosts -P $port $user@127.0.0.1"

# Both must list every file before they are timed.
rows=$(eval "$vellart" | python3 -c 'import json, sys; print(len(json.load(sys.stdin)))')
lines=$(eval "$sftp" | grep -c 'file-')
if [[ $rows != "$files" || $lines != "$files" ]]; then
    echo "expected $files entries, vellart-cmd listed $rows and sftp $lines" >&2
    exit 1
fi

hyperfine --warmup 2 --runs "$runs" --export-json "$work/results.json" \
    -n "vellart-cmd list_remote" "$vellart" -n "sftp -b ls -l" "$sftp" >/dev/null
python3 - "$work/results.json" "$files" <<'PYTHON'
import json, sys
results = {r["command"]: r["median"] for r in json.load(open(sys.argv[1]))["results"]}
ours, theirs = results["vellart-cmd list_remote"], results["sftp -b ls -l"]
print(f"list of {sys.argv[2]} remote files, median of the runs:")
print(f"  vellart-cmd list_remote  {ours * 1000:8.1f} ms")
print(f"  sftp -b 'ls -l'          {theirs * 1000:8.1f} ms")
print(f"  ratio vellart / sftp     {ours / theirs:8.2f}")
PYTHON

# Starts the private sshd of the tests (tests/servers/private_sshd.py) in the background and returns once
# it has sent its SSH banner. Source this file, then:
#
#   start_private_sshd <folder> [private_sshd.py options ...]
#
# sets sshd_pid, sshd_port, sshd_fingerprint and sshd_host_key (the host's public key file); the server's
# own messages go to <folder>/sshd.log. `kill "$sshd_pid"; wait "$sshd_pid"` stops it and removes its
# folder.
start_private_sshd() {
    local folder=$1
    shift
    python3 "$(dirname "${BASH_SOURCE[0]}")/../../tests/servers/private_sshd.py" "$@" \
        >"$folder/sshd.ready" 2>"$folder/sshd.log" &
    sshd_pid=$!
    for _ in $(seq 600); do
        [[ -s $folder/sshd.ready ]] && break
        if ! kill -0 "$sshd_pid" 2>/dev/null; then
            cat "$folder/sshd.log" >&2
            return 1
        fi
        sleep 0.05
    done
    if ! read -r sshd_port sshd_fingerprint sshd_host_key <"$folder/sshd.ready"; then
        echo "the private sshd did not start within 30 s" >&2
        cat "$folder/sshd.log" >&2
        return 1
    fi
}

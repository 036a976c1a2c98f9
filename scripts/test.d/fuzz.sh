#!/usr/bin/env bash
# Builds the fuzz targets of the readers of outside input (ASan + UBSan) and runs each for a fixed
# number of inputs: the archive readers from the shared corpus (its small archives), the SFTP codec from
# a few packets a server sends, the SSH handshake from the start of a few servers' connections, the
# others from a few well-formed inputs written here. Any crash fails
# the run.
set -euo pipefail
cd "$(dirname "$0")/../.."
bash scripts/setup.d/libssh2.sh fuzz
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j"$(nproc)" >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work"/{zip,tar,sftp,ssh,journal,transfer_id,release_manifest,minisign,command_arguments}
corpus=../shared/corpus
find "$corpus" -type f -size -64k \
    \( -name '*.zip' -o -name '*.jar' -o -name '*.zipx' -o -name '*.xps' \) -exec cp {} "$work/zip/" \;
find "$corpus" -type f -size -64k \
    \( -name '*.tar' -o -name '*.tgz' -o -name '*.gz' -o -name '*.pax' -o -name '*.ustar' \) -exec cp {} "$work/tar/" \;
# Each seed: one byte choosing the fields to read, then a packet after its length.
printf '\xAA\x02\x00\x00\x00\x03\x00\x00\x00\x14hardlink@openssh.com\x00\x00\x00\x011' >"$work/sftp/version"
printf '\x24\x67\x00\x00\x00\x07\x00\x00\x00\x04data' >"$work/sftp/data"
printf '\x18\xC9\x00\x00\x00\x01\x00\x00\x00\x00\x00\x00\x80\x00\x00\x00\x00\x00\x00\x03\xFC\x00' >"$work/sftp/limits"
# What servers send at the start of a connection: a banner, a KEXINIT for each kind of key exchange,
# then a reply of that kind (its host key, public value and signature made up) and a NEWKEYS.
/usr/bin/python3 - "$work/ssh" <<'EOF'
import struct, sys

def string(data):
    return struct.pack(">I", len(data)) + data

def packet(payload):
    padding = 4 + (-(len(payload) + 9)) % 8
    return struct.pack(">IB", len(payload) + padding + 1, padding) + payload + bytes(padding)

def kexinit(kex, host_key=b"ssh-ed25519"):
    lists = [kex + b",kex-strict-s-v00@openssh.com", host_key] + [b"chacha20-poly1305@openssh.com,aes128-ctr"] * 2
    lists += [b"hmac-sha2-256,hmac-sha2-256-etm@openssh.com"] * 2 + [b"none"] * 2 + [b""] * 2
    return packet(bytes([20]) + bytes(range(16)) + b"".join(map(string, lists)) + b"\0" + bytes(4))

banner = b"SSH-2.0-OpenSSH_9.2p1 Debian-2+deb12u3\r\n"
ed25519 = string(b"ssh-ed25519") + string(bytes(range(32)))
signature = string(string(b"ssh-ed25519") + string(bytes(64)))
replies = {
    "curve25519": (b"curve25519-sha256", packet(bytes([31]) + string(ed25519) + string(bytes(32)) + signature)),
    "ecdh": (b"ecdh-sha2-nistp256", packet(bytes([31]) + string(ed25519) + string(b"\x04" + bytes(64)) + signature)),
    "dh": (b"diffie-hellman-group14-sha256", packet(bytes([31]) + string(ed25519) + string(b"\x05" * 256) + signature)),
}
with open(sys.argv[1] + "/banner", "wb") as out:
    out.write(b"a line before the banner\r\n" + banner)
for name, (kex, reply) in replies.items():
    with open(sys.argv[1] + "/" + name, "wb") as out:
        out.write(banner + kexinit(kex) + reply + packet(bytes([21])))
EOF
echo "seeds: $(ls "$work/zip" | wc -l) ZIP, $(ls "$work/tar" | wc -l) TAR, $(ls "$work/sftp" | wc -l) SFTP," \
    "$(ls "$work/ssh" | wc -l) SSH"

uuid=0f8fad5b-d9cb-469f-a165-70867728950e
printf '%s' '{"binding":{"direction":"Upload","local":"/home/a/f.txt","remote":"/srv/f.txt","host":"example.org","port":22,"user":"a","pin":"SHA256:abc","overwrite":false},"partialId":"'$uuid'","digest":"'"$(printf x | sha256sum | cut -c1-64)"'","bytes":1,"publishing":false}' \
    >"$work/journal/one"
printf '%s' "$uuid" >"$work/transfer_id/plain"
printf '%s' "{${uuid^^}}" >"$work/transfer_id/braces"
printf '%s' "urn:uuid:$uuid" >"$work/transfer_id/urn"
digest=$(printf x | sha256sum | cut -c1-64)
printf '%s' '{"version":"2.0.0","platforms":{"linux-x86_64":{"url":"https://updates.example.org/vellart/updates/files/'$digest'/vellart.deb","signature":"c2ln"}}}' \
    >"$work/release_manifest/platforms"
printf '%s' '{"version":"2.0.0","url":"https://updates.example.org/vellart/updates/files/'$digest'/v.deb","signature":"c2ln"}' \
    >"$work/release_manifest/single"
printf '1.2.3\n1.10.0' >"$work/release_manifest/versions"
printf '%s' dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXkgRkUyQUU4OTYzQjZDRDJGQwpSV1Q4MG13N2x1Z3EvcEZRejN6MXRNSlR2ZVUvMlk1bUlJRGJIb0xDdTdUekE2a21wdjFDL1l6Ywo= \
    >"$work/minisign/key"
printf 'version:1.0.0\tfile:v.deb' >"$work/minisign/comment"
for i in 0 1 2 3 4 5 6 7 8 9 10 11; do
    printf "\\x$(printf %02x $i)"'{"path":"/tmp/a.zip","destination":"/tmp/out","selectedIndices":[0,2],"reviewedSha256":"'$digest'","sources":["/tmp/a"],"transferId":"'$uuid'","profile":{"host":"h","port":22,"user":"u"}}' \
        >"$work/command_arguments/$i"
done

run() { # target, seed folder
    build/fuzz/bin/"$1" -runs=20000 -rss_limit_mb=2048 -artifact_prefix="$work/" "$work/$2" >"$work/$1.log" 2>&1 \
        || { tail -n 40 "$work/$1.log"; exit 1; }
    echo "$1: $(grep -h "^Done" "$work/$1.log")"
}
run zip_directory_fuzzer zip
run tar_stream_fuzzer tar
run sftp_packet_fuzzer sftp
run ssh_handshake_fuzzer ssh
run journal_fuzzer journal
run transfer_id_fuzzer transfer_id
run release_manifest_fuzzer release_manifest
run minisign_fuzzer minisign
run command_arguments_fuzzer command_arguments

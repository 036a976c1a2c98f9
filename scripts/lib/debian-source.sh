# Fetches and unpacks a Debian source package through apt with a private configuration (its own source
# list and lists folder), so apt checks the signed release file and the system's own source list is
# never changed. Source this file, then:
#
#   debian_source <package> <suite> <upstream version> <work folder>
#
# unpacks the suite's newest <package> into <work folder>/<package> (Debian's patches applied) and
# fails unless its upstream version is the pinned one. The work folder must exist and be private to
# the caller, who removes it.

# The mirror of the machine's own Debian source list (deb822 or one-line form).
debian_mirror() {
    local list
    shopt -s nullglob
    {
        for list in /etc/apt/sources.list.d/*.sources; do
            sed -n 's/^URIs:[[:space:]]*//p' "$list"
        done
        for list in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
            [[ -f $list ]] && sed -n 's/^deb[[:space:]]\+\(\[[^]]*\][[:space:]]\+\)\?\([^[:space:]]\+\).*/\2/p' "$list"
        done
    } | tr ' ' '\n' | grep -E '/debian/?$' | head -n 1 || true
    shopt -u nullglob
}

debian_source() {
    local package=$1 suite=$2 version=$3 work=$4
    local mirror
    mirror=$(debian_mirror)
    if [[ -z $mirror ]]; then
        echo "$package: no Debian mirror found in the system's apt source list" >&2
        return 1
    fi

    local apt_root=$work/apt-$package
    mkdir -p "$apt_root/lists/partial" "$apt_root/source"
    # apt downloads as its unprivileged user when it can; let it reach the private folders.
    chmod 0755 "$work" "$apt_root"
    if [[ $EUID -eq 0 ]] && id _apt >/dev/null 2>&1; then
        chown _apt "$apt_root/lists/partial" "$apt_root/source"
    fi
    local keyring=/usr/share/keyrings/debian-archive-keyring.gpg
    echo "deb-src [signed-by=$keyring] $mirror $suite main" >"$apt_root/sources.list"
    local apt_options=(
        -o "Dir::Etc::SourceList=$apt_root/sources.list"
        -o "Dir::Etc::SourceParts=/dev/null"
        -o "Dir::State::Lists=$apt_root/lists"
        -o "Dir::Cache::pkgcache="
        -o "Dir::Cache::srcpkgcache="
    )

    echo "$package: fetching the $version source package from $mirror ($suite)"
    apt-get "${apt_options[@]}" -qq update
    (cd "$apt_root/source" && apt-get "${apt_options[@]}" -qq source --download-only "$package" >/dev/null)

    local dsc
    dsc=$(find "$apt_root/source" -maxdepth 1 -name "${package}_${version}-*.dsc" | head -n 1)
    if [[ -z $dsc ]]; then
        echo "$package: $suite no longer carries version $version:" >&2
        ls "$apt_root/source" >&2
        return 1
    fi
    # Unpacking applies Debian's patches. The archive's signed release file already vouched for the files.
    # Its own messages (the maintainer's key is not in any local keyring) show only when it fails.
    dpkg-source -q -x "$dsc" "$work/$package" >"$apt_root/unpack.log" 2>&1 || {
        cat "$apt_root/unpack.log" >&2
        return 1
    }
}

# Installs Debian packages that are missing, quietly, and says which. Source this file, then:
#
#   apt_ensure <who> <package> ...
#
# asks apt only when one of the packages is not installed; <who> begins the line that names them.
apt_ensure() {
    local who=$1
    shift
    local package missing=()
    for package in "$@"; do
        dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' || missing+=("$package")
    done
    ((${#missing[@]})) || return 0
    echo "$who: installing ${missing[*]}"
    DEBIAN_FRONTEND=noninteractive apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}

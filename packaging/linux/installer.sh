#!/bin/sh
# Vellart @VERSION@ for Linux x86-64: installs for this user only, without root.
#
#   sh vellart-@VERSION@-linux-x86_64.run [--passive] [--uninstall [--purge]] [--help]
#
# The application goes into $XDG_DATA_HOME/vellart/versions (default ~/.local/share), the command
# `vellart` onto ~/.local/bin, and its desktop entry, icons and AppStream metainfo into the user's data
# folder, where the desktop finds them ("Open with" for ZIP, TAR and TAR.GZ). A new version is
# unpacked and checked beside the installed one, then takes its place with one rename of a link, so an
# installation that fails or is interrupted leaves the installed version as it was.
#   --passive    installs without asking and starts the installed application (as its updater does)
#   --uninstall  removes everything an installation added, and nothing else; with --purge, also the
#                application's own settings and caches
set -eu

version='@VERSION@'
payload_sha256='@PAYLOAD_SHA256@'
header_bytes=@HEADER_BYTES@
identifier=com.corvanesystems.vellart

# The system libraries the application links, each with the Debian package that carries it.
libraries='@LIBRARIES@'

say() { printf 'vellart: %s\n' "$*"; }
fail() { printf 'vellart: %s\n' "$*" >&2; exit 1; }

passive=0 uninstall=0 purge=0
for argument in "$@"; do
    case $argument in
        --passive) passive=1 ;;
        --uninstall) uninstall=1 ;;
        --purge) purge=1 ;;
        --help | -h) sed -n '2,16s/^# \{0,1\}//p' "$0"; exit 0 ;;
        *) fail "unknown option \"$argument\" (see --help)" ;;
    esac
done
[ "$purge" -eq 0 ] || [ "$uninstall" -eq 1 ] || fail "--purge goes with --uninstall"
[ -n "${HOME:-}" ] || fail "HOME is not set"

data=${XDG_DATA_HOME:-$HOME/.local/share}
home=$data/vellart
bin=$HOME/.local/bin
manifest=$home/installed-files

# The files an installation adds outside its own folder, relative to $data (and the command's link).
added_files() {
    printf '%s\n' "applications/$identifier.desktop" "metainfo/$identifier.metainfo.xml"
    (cd "$home/current/share" && find icons -type f | LC_ALL=C sort)
}

refresh_desktop() {
    if command -v update-desktop-database >/dev/null 2>&1; then
        update-desktop-database -q "$data/applications" 2>/dev/null || true
    fi
    if command -v gtk-update-icon-cache >/dev/null 2>&1 && [ -f "$data/icons/hicolor/index.theme" ]; then
        gtk-update-icon-cache -q -t "$data/icons/hicolor" 2>/dev/null || true
    fi
}

if [ "$uninstall" -eq 1 ]; then
    [ -f "$manifest" ] || fail "Vellart is not installed for this user (no $manifest)"
    while IFS= read -r added; do
        case $added in
            '' | /* | *..*) continue ;;
            bin/vellart) [ -L "$bin/vellart" ] && rm -f "$bin/vellart" ;;
            mimeinfo.cache) rm -f "$data/applications/mimeinfo.cache" ;;
            *) rm -f "$data/$added" ;;
        esac
    done <"$manifest"
    # The desktop forgets the entry; a cache only this installation had is gone with it.
    if ls "$data/applications/"*.desktop >/dev/null 2>&1; then
        refresh_desktop
    fi
    if [ "$purge" -eq 1 ]; then
        rm -rf "$data/$identifier" "${XDG_CACHE_HOME:-$HOME/.cache}/$identifier"
        purged=", its settings and its caches"
    else
        purged=" (its settings stay in $data/$identifier; --uninstall --purge removes them too)"
    fi
    # The folders an installation made (relative to HOME), deepest first; one holding anything else stays.
    folders=$(cat "$home/installed-folders" 2>/dev/null || true)
    rm -rf "$home"
    printf '%s\n' "$folders" | LC_ALL=C sort -r | while IFS= read -r folder; do
        case $folder in '' | /* | *..*) continue ;; esac
        rmdir "$HOME/$folder" 2>/dev/null || true
    done
    say "removed Vellart$purged"
    exit 0
fi

if [ "$passive" -eq 0 ] && [ -t 0 ]; then
    printf 'Install Vellart %s for %s into %s? [Y/n] ' "$version" "$(id -un)" "$home"
    read -r answer || answer=n
    case $answer in '' | y | Y | yes | Yes) ;; *) say "nothing installed"; exit 1 ;; esac
fi

# Unpacked and checked beside the installed version; removed on every way out unless it took its place.
if [ ! -d "$home" ]; then
    # The folders above the installation's own that it makes, for --uninstall to remove when empty.
    created= folder=$home
    while [ ! -d "$folder" ]; do
        case $folder in "$HOME"/*) created="${folder#"$HOME"/}
$created" ;; esac
        folder=$(dirname "$folder")
    done
    mkdir -p "$home"
    printf '%s' "$created" | sed '/^$/d' >"$home/installed-folders"
fi
mkdir -p "$home/versions"
staging=$(mktemp -d "$home/versions/.unpacking-XXXXXX")
trap 'rm -rf "$staging"' EXIT
trap 'exit 1' HUP INT TERM

tail -c +$((header_bytes + 1)) "$0" >"$staging/payload.tar.gz"
actual=$(sha256sum "$staging/payload.tar.gz" | cut -d ' ' -f 1)
[ "$actual" = "$payload_sha256" ] || fail "this installer is damaged or incomplete (its contents do not match their SHA-256); download it again"
tar -xzf "$staging/payload.tar.gz" -C "$staging" --no-same-owner
rm -f "$staging/payload.tar.gz"

# Libraries the system lacks, named with the apt line that brings them.
missing_libraries=$(LC_ALL=C ldd "$staging/bin/vellart" 2>/dev/null | sed -n 's/^[[:space:]]*\([^[:space:]]*\) => not found$/\1/p')
if [ -n "$missing_libraries" ]; then
    packages=$(for library in $missing_libraries; do
        printf '%s\n' "$libraries" | while read -r name package; do
            if [ "$name" = "$library" ]; then printf '%s\n' "$package"; fi
        done
    done | sort -u | tr '\n' ' ')
    fail "Vellart needs system libraries that are missing: $(echo $missing_libraries). Install them with: sudo apt install ${packages% }"
fi
"$staging/bin/vellart" --version >/dev/null 2>&1 || fail "the unpacked application does not start on this system"
for program in bwrap xdg-dbus-proxy; do
    command -v "$program" >/dev/null 2>&1 \
        || say "$program is missing: the web content sandbox will be off (sudo apt install bubblewrap xdg-dbus-proxy)"
done

# The new version takes its place: its own folder, then one rename of the "current" link.
target=$home/versions/$version-$(printf '%s' "$payload_sha256" | cut -c 1-12)
if [ ! -d "$target" ]; then
    mv "$staging" "$target"
    mkdir "$staging"
fi
ln -sfn "versions/$(basename "$target")" "$home/current.new"
mv -T "$home/current.new" "$home/current"

# The desktop's files, each written whole under a temporary name first.
make_folder() {
    [ -d "$1" ] && return 0
    make_folder "$(dirname "$1")"
    mkdir "$1"
    case $1 in "$HOME"/*) printf '%s\n' "${1#"$HOME"/}" >>"$home/installed-folders" ;; esac
}
place() {
    make_folder "$(dirname "$data/$2")"
    cp "$1" "$data/$2.new-$$"
    chmod 0644 "$data/$2.new-$$"
    mv -f "$data/$2.new-$$" "$data/$2"
}
added_files >"$home/installed-files.new"
while IFS= read -r added; do
    case $added in
        applications/*.desktop)
            make_folder "$data/applications"
            sed "s#@EXEC@#$bin/vellart#g" "$home/current/share/$added.in" >"$data/$added.new-$$"
            chmod 0644 "$data/$added.new-$$"
            mv -f "$data/$added.new-$$" "$data/$added"
            ;;
        *) place "$home/current/share/$added" "$added" ;;
    esac
done <"$home/installed-files.new"
make_folder "$bin"
ln -sfn "$home/current/bin/vellart" "$bin/vellart.new-$$"
mv -T "$bin/vellart.new-$$" "$bin/vellart"
{
    echo bin/vellart
    [ -f "$data/applications/mimeinfo.cache" ] || echo mimeinfo.cache
} >>"$home/installed-files.new"
[ -f "$manifest" ] && grep -qx mimeinfo.cache "$manifest" && echo mimeinfo.cache >>"$home/installed-files.new"
sort -u "$home/installed-files.new" >"$manifest"
rm -f "$home/installed-files.new"
refresh_desktop

# Earlier versions go once the new one is in place.
for old in "$home/versions"/* "$home/versions"/.unpacking-*; do
    [ -e "$old" ] || continue
    [ "$old" = "$target" ] || [ "$old" = "$staging" ] || rm -rf "$old"
done

say "Vellart $version is installed: run \"vellart\" or open it from the applications menu"
case :$PATH: in *:"$bin":*) ;; *) say "$bin is not on your PATH; add it to run \"vellart\" from a terminal" ;; esac
if [ "$passive" -eq 1 ]; then
    setsid "$bin/vellart" </dev/null >/dev/null 2>&1 &
fi
exit 0

#!/usr/bin/env bash
# Installs the build into a scratch folder (DESTDIR) and checks what a desktop expects of it,
# then builds the Debian package, unpacks it into another scratch folder and starts the program
# from there: it must start under the offscreen platform, write its start record and end cleanly
# on SIGTERM, also when a launcher hands it a file to open.
#
#     check_install.sh BUILD_DIR
set -euo pipefail
build="$1"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
id=io.github.hollisfen.Reelsmith
fail() { echo "FAIL: $*" >&2; exit 1; }

# run_installed ROOT NAME [ARGUMENTS...]: starts ROOT/usr/bin/reelsmith with the arguments in the
# scratch folder, waits for its start record (the signal handlers are in place by then), lets it
# run a second more, ends it with SIGTERM and checks that it exits with 0 within 30 s.
run_installed() {
    local root="$1" appdata="$scratch/appdata-$2"
    shift 2
    mkdir -p "$appdata"
    local log="$appdata/Reelsmith/reelsmith.log"
    (cd "$scratch" && exec env APPDATA="$appdata" QT_QPA_PLATFORM=offscreen \
        "$root/usr/bin/reelsmith" "$@") &
    local pid=$! waited=0
    until grep -q '\[INFO\] Reelsmith starting – Reelsmith ' "$log" 2>/dev/null; do
        kill -0 "$pid" 2>/dev/null || fail "$root/usr/bin/reelsmith $* ended before its start record"
        [ "$waited" -lt 600 ] || { kill -KILL "$pid"; fail "no start record in $log after 60 s"; }
        sleep 0.1
        waited=$((waited + 1))
    done
    sleep 1
    kill -TERM "$pid"
    ( sleep 30 && kill -KILL "$pid" 2>/dev/null ) &
    local watchdog=$! status=0
    wait "$pid" || status=$?
    kill "$watchdog" 2>/dev/null || true
    [ "$status" -eq 0 ] || fail "$root/usr/bin/reelsmith $* did not end cleanly on SIGTERM (status $status)"
}

# cmake --install into a scratch prefix.
DESTDIR="$scratch/destdir" cmake --install "$build" --prefix /usr >/dev/null
root="$scratch/destdir/usr"
for file in bin/reelsmith \
    share/reelsmith/assets/icon.ico share/reelsmith/assets/logo.png \
    share/applications/$id.desktop share/metainfo/$id.metainfo.xml \
    share/icons/hicolor/scalable/apps/$id.svg \
    share/icons/hicolor/16x16/apps/$id.png share/icons/hicolor/48x48/apps/$id.png \
    share/icons/hicolor/256x256/apps/$id.png; do
    [ -f "$root/$file" ] || fail "cmake --install did not install $file"
done
# Installed, the program finds its images in share/reelsmith, not beside itself.
[ ! -e "$root/bin/assets" ] || fail "assets installed beside the program"
desktop-file-validate "$root/share/applications/$id.desktop" || fail "desktop entry"
appstreamcli validate --no-net "$root/share/metainfo/$id.metainfo.xml" >/dev/null \
    || { appstreamcli validate --no-net "$root/share/metainfo/$id.metainfo.xml"; fail "metainfo"; }
# Software centres show the pictures of docs/screenshots/ (scripts/screenshots.sh renders them).
source_dir="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
shots="$(grep -o 'docs/screenshots/[^<]*' "$root/share/metainfo/$id.metainfo.xml")"
[ -n "$shots" ] || fail "the metadata lists no screenshots"
for shot in $shots; do
    [ -f "$source_dir/$shot" ] || fail "the metadata shows $shot, which is not in the repository"
done
run_installed "$scratch/destdir" destdir

# The Debian package.
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$scratch/package" >/dev/null
deb="$(ls "$scratch"/package/reelsmith_*_*.deb)"
depends="$(dpkg-deb -f "$deb" Depends)"
for needed in ffmpeg libqt6widgets6 libqt6svg6; do
    grep -q "$needed" <<<"$depends" || fail "the package does not depend on $needed: $depends"
done
dpkg-deb -x "$deb" "$scratch/unpacked"
[ -f "$scratch/unpacked/usr/share/applications/$id.desktop" ] || fail "the package lacks the desktop entry"
# As a launcher starts it for a file dropped on it ("reelsmith %F"); the page probes the file.
ffmpeg -v error -f lavfi -i testsrc=size=160x120:rate=10 -t 1 "$scratch/clip.mkv"
run_installed "$scratch/unpacked" package clip.mkv
echo "installed files, desktop entry, metadata and package: ok"

#!/usr/bin/env bash
# The Debian package on a clean Debian 12: builds the .deb with CPack, installs it with apt into a
# fresh copy of a minimal Debian 12 (bookworm) made by debootstrap, its dependencies coming from
# Debian's mirror, then starts `reelsmith FILE` there under the offscreen platform and checks that
# it starts, writes its start record, and ends cleanly on SIGTERM.
#
#     scripts/check_package_chroot.sh
#
# Needs root (or sudo) for debootstrap and chroot, and the network. The minimal system is made
# once and kept in BUILD/chroot/bookworm-base (about 200 MB), the packages apt downloads in
# BUILD/chroot/apt-archives (about 170 MB); each run installs into a new copy of the base
# (BUILD/chroot/run, removed after a passing run, kept for a look after a failing one). REELSMITH_DEBIAN_MIRROR
# picks another mirror than debootstrap's default. Too slow for the test suite, whose
# install_and_package test checks the package in a scratch folder instead.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

if ! can_be_root; then
    echo "debootstrap and chroot need root: run this as root or install sudo." >&2
    exit 1
fi
ensure_packages debootstrap dpkg-dev
configure_and_build

started=$SECONDS
phase() { echo "== $* ($((SECONDS - started)) s)"; }
fail() { echo "FAIL: $*" >&2; exit 1; }

place="$BUILD/chroot"
base="$place/bookworm-base"
archives="$place/apt-archives"
run="$place/run"
mkdir -p "$place" "$archives"

pid=
unmount_run() {
    if [ -n "$pid" ] && [ -d "/proc/$pid" ]; then
        "${AS_ROOT[@]}" kill -KILL "$pid" || true
        wait "$pid" || true
    fi
    if mountpoint -q "$run/proc" 2>/dev/null; then
        "${AS_ROOT[@]}" umount "$run/proc" || "${AS_ROOT[@]}" umount -l "$run/proc"
    fi
}
remove_run() {
    unmount_run
    # Never remove a tree that still has something mounted in it.
    if grep -q " $run/" /proc/mounts; then
        fail "something is still mounted below $run; not removing it"
    fi
    "${AS_ROOT[@]}" rm -rf "$run"
}
trap unmount_run EXIT

phase "building the Debian package"
rm -rf "$place/package"
cpack -G DEB --config "$BUILD/CPackConfig.cmake" -B "$place/package" >/dev/null
deb="$(ls "$place"/package/reelsmith_*_*.deb)"
echo "$deb"
dpkg-deb -f "$deb" Depends

if [ ! -f "$base/.complete" ]; then
    phase "making a minimal Debian 12 with debootstrap"
    "${AS_ROOT[@]}" rm -rf "$base"
    "${AS_ROOT[@]}" debootstrap --variant=minbase bookworm "$base" ${REELSMITH_DEBIAN_MIRROR:+"$REELSMITH_DEBIAN_MIRROR"}
    "${AS_ROOT[@]}" touch "$base/.complete"
else
    phase "reusing the minimal Debian 12 in $base"
fi

phase "a fresh copy of it"
remove_run
"${AS_ROOT[@]}" cp -a "$base" "$run"
"${AS_ROOT[@]}" cp /etc/resolv.conf "$run/etc/resolv.conf"
"${AS_ROOT[@]}" mount -t proc proc "$run/proc"
# Nothing of Qt is there before the package brings it.
if "${AS_ROOT[@]}" chroot "$run" dpkg-query -W -f='${Status}' libqt6widgets6 2>/dev/null | grep -q installed; then
    fail "the fresh system already has Qt"
fi

phase "installing the package with apt"
"${AS_ROOT[@]}" cp "$deb" "$run/tmp/"
"${AS_ROOT[@]}" cp -l "$archives"/*.deb "$run/var/cache/apt/archives/" 2>/dev/null || true
"${AS_ROOT[@]}" chroot "$run" apt-get update -q
"${AS_ROOT[@]}" chroot "$run" env DEBIAN_FRONTEND=noninteractive \
    apt-get install -y -q --no-install-recommends "/tmp/$(basename "$deb")"
# Keep what apt fetched for the next run.
"${AS_ROOT[@]}" cp -n "$run"/var/cache/apt/archives/*.deb "$archives/" 2>/dev/null || true
"${AS_ROOT[@]}" chroot "$run" dpkg-query -W reelsmith ffmpeg libqt6widgets6 libqt6svg6
if "${AS_ROOT[@]}" chroot "$run" ldd /usr/bin/reelsmith | grep "not found"; then
    fail "libraries missing"
fi

phase "starting reelsmith with a file under the offscreen platform"
"${AS_ROOT[@]}" chroot "$run" ffmpeg -v error -f lavfi -i testsrc=size=160x120:rate=10 -t 1 /tmp/clip.mkv
"${AS_ROOT[@]}" mkdir -p "$run/tmp/appdata" "$run/tmp/runtime"
"${AS_ROOT[@]}" chmod 700 "$run/tmp/runtime"
log="$run/tmp/appdata/Reelsmith/reelsmith.log"
"${AS_ROOT[@]}" chroot "$run" env -i PATH=/usr/bin:/bin HOME=/root APPDATA=/tmp/appdata \
    XDG_RUNTIME_DIR=/tmp/runtime QT_QPA_PLATFORM=offscreen \
    sh -c 'cd /tmp && exec reelsmith clip.mkv' &
pid=$!
for _ in $(seq 100); do
    "${AS_ROOT[@]}" grep -qs '\[INFO\] Reelsmith starting – Reelsmith ' "$log" && break
    [ -d "/proc/$pid" ] || break
    sleep 0.1
done
"${AS_ROOT[@]}" grep -s '\[INFO\] Reelsmith starting – ' "$log" || fail "no start record in $log"
# Let the window settle: the search for ffmpeg and the probe of the file run now.
sleep 2
if [ ! -d "/proc/$pid" ]; then
    status=0
    wait "$pid" || status=$?
    fail "reelsmith ended by itself (status $status)"
fi
"${AS_ROOT[@]}" kill -TERM "$pid"
for _ in $(seq 100); do
    [ -d "/proc/$pid" ] || break
    sleep 0.1
done
if [ -d "/proc/$pid" ]; then
    "${AS_ROOT[@]}" kill -KILL "$pid"
    fail "reelsmith did not end within 10 s of SIGTERM"
fi
status=0
wait "$pid" || status=$?
[ "$status" -eq 0 ] || fail "reelsmith ended with status $status on SIGTERM"

phase "clean up"
remove_run
trap - EXIT
phase "the package installs and runs on a clean Debian 12: ok"

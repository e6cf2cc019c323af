#!/usr/bin/env bash
# Installs what is missing, builds with warnings as errors, and runs the whole test suite.
#
#     scripts/test.sh [--sanitize] [CTEST ARGUMENTS...]
#
# --sanitize builds the suite with clang's AddressSanitizer (leak checking on) and
# UndefinedBehaviorSanitizer into a build folder of its own (build-sanitize/) and runs it there.
# (clang, not g++: GCC's undefined-behaviour reports ignore the log folder when both run together.)
# Every sanitized program the tests start, test programs re-run as children included, writes its
# findings into build-sanitize/sanitizer-logs/; the run fails when any report appears there.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

sanitize=0
if [ "${1:-}" = "--sanitize" ]; then
    sanitize=1
    shift
    BUILD="${REELSMITH_SANITIZE_BUILD_DIR:-$ROOT/build-sanitize}"
fi

if [ "$sanitize" = 1 ]; then
    ensure_packages desktop-file-utils appstream dpkg-dev dbus-daemon clang libclang-rt-14-dev
    CC=clang CXX=clang++ configure_and_build -DREELSMITH_WERROR=ON -DREELSMITH_SANITIZE=ON
else
    # The install test validates the desktop entry and metadata and builds the Debian package.
    ensure_packages desktop-file-utils appstream dpkg-dev dbus-daemon
    configure_and_build -DREELSMITH_WERROR=ON
fi
export QT_QPA_PLATFORM=offscreen
cd "$BUILD"

if [ "$sanitize" = 0 ]; then
    ctest --output-on-failure --parallel "$(nproc)" "$@"
    exit
fi

logs="$BUILD/sanitizer-logs"
rm -rf "$logs"
mkdir -p "$logs"
export ASAN_OPTIONS="detect_leaks=1:log_path=$logs/asan"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:log_path=$logs/ubsan"
status=0
ctest --output-on-failure --parallel "$(nproc)" "$@" || status=$?
if compgen -G "$logs/*" >/dev/null; then
    echo "Sanitizer reports:" >&2
    for report in "$logs"/*; do
        echo "==== $report" >&2
        cat "$report" >&2
    done
    status=1
fi
exit "$status"

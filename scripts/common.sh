# Shared by run.sh and test.sh: install what is missing, configure once, build incrementally.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${REELSMITH_BUILD_DIR:-$ROOT/build}"

PACKAGES=(cmake g++ make pkg-config qt6-base-dev qt6-svg-dev nlohmann-json3-dev ffmpeg
          fonts-noto-color-emoji)

# ensure_packages [EXTRA PACKAGES...]
ensure_packages() {
    local missing=()
    for pkg in "${PACKAGES[@]}" "$@"; do
        if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed"; then
            missing+=("$pkg")
        fi
    done
    [ ${#missing[@]} -eq 0 ] && return 0

    echo "Installing missing packages: ${missing[*]}"
    if ! can_be_root; then
        echo "These Debian packages are missing: ${missing[*]}" >&2
        echo "You are not root and sudo is not available. Ask an administrator to run:" >&2
        echo "    apt-get update && apt-get install -y ${missing[*]}" >&2
        echo "then run this command again." >&2
        exit 1
    fi
    "${AS_ROOT[@]}" apt-get update
    "${AS_ROOT[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y "${missing[@]}"
}

# Whether AS_ROOT can work: we are root, or sudo is there.
can_be_root() {
    [ "$(id -u)" -eq 0 ] || command -v sudo >/dev/null 2>&1
}

# "${AS_ROOT[@]}" COMMAND... runs the command as root: directly when we are root, else through
# sudo. (An array, not a function, so that a command started in the background is the process
# that $! names, or sudo, which passes signals on to it.)
AS_ROOT=()
[ "$(id -u)" -eq 0 ] || AS_ROOT=(sudo)

configure_and_build() {
    if [ ! -f "$BUILD/CMakeCache.txt" ]; then
        cmake -S "$ROOT" -B "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@"
    elif [ $# -gt 0 ]; then
        cmake -S "$ROOT" -B "$BUILD" "$@"
    fi
    cmake --build "$BUILD" --parallel "$(nproc)"
}

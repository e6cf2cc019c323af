#!/usr/bin/env bash
# Installs what is missing, builds, and starts Reelsmith.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
ensure_packages
configure_and_build
exec "$BUILD/reelsmith" "$@"

#!/usr/bin/env bash
# Installs what is missing, builds with warnings as errors, and runs the whole test suite.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
ensure_packages
configure_and_build -DREELSMITH_WERROR=ON
export QT_QPA_PLATFORM=offscreen
cd "$BUILD"
ctest --output-on-failure --parallel "$(nproc)" "$@"

#!/usr/bin/env bash
# Builds the fuzz targets with clang's libFuzzer (in build-fuzz/) and runs each for a while.
#
#     scripts/fuzz.sh [SECONDS_PER_TARGET] [TARGET...]     (default: 60 seconds, every target)
#
# Each target starts from the seeds in fuzz/seeds/<target>/ and keeps what it learns in
# build-fuzz/corpus/<target>/. An input that breaks a target is saved in build-fuzz/findings/ and
# the script ends with status 1.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
BUILD="${REELSMITH_FUZZ_BUILD_DIR:-$ROOT/build-fuzz}"

seconds="${1:-60}"
shift || true

ensure_packages clang libclang-rt-14-dev
CC=clang CXX=clang++ configure_and_build -DREELSMITH_FUZZ=ON -DREELSMITH_BUILD_TESTS=OFF

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
    for source in "$ROOT"/fuzz/fuzz_*.cpp; do
        targets+=("$(basename "$source" .cpp)")
    done
fi

status=0
mkdir -p "$BUILD/findings"
printf '%-22s %12s %10s  %s\n' target executions "per second" result
for target in "${targets[@]}"; do
    corpus="$BUILD/corpus/$target"
    mkdir -p "$corpus"
    cp -n "$ROOT/fuzz/seeds/$target"/* "$corpus"/ 2>/dev/null || true
    log="$BUILD/findings/$target.log"
    if "$BUILD/fuzz/$target" -max_total_time="$seconds" -print_final_stats=1 \
        -artifact_prefix="$BUILD/findings/$target-" "$corpus" >"$log" 2>&1; then
        result=ok
    else
        result="FINDING (see $log)"
        status=1
    fi
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
    rate=$(( ${runs:-0} / (seconds > 0 ? seconds : 1) ))
    printf '%-22s %12s %10s  %s\n' "$target" "${runs:-?}" "$rate" "$result"
done
exit "$status"

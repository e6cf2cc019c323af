#!/usr/bin/env bash
# Builds Reelsmith and runs every benchmark program of bench/, then prints the machine and a
# summary table of the goals (Markdown, ready for the README). The full output is also kept in
# build/bench-results.txt. Takes a few minutes; run it on an otherwise quiet machine.
#
#     ./scripts/bench.sh            # all benchmarks, default rounds
#     ./scripts/bench.sh --quick    # fewer rounds, for a first look
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
ensure_packages
configure_and_build
cmake --build "$BUILD" --parallel "$(nproc)" --target benchmarks

QUICK=0
[ "${1:-}" = "--quick" ] && QUICK=1

export QT_QPA_PLATFORM=offscreen
if [ -z "${XDG_RUNTIME_DIR:-}" ]; then
    XDG_RUNTIME_DIR="$(mktemp -d)"
    chmod 700 "$XDG_RUNTIME_DIR"
    export XDG_RUNTIME_DIR
    trap 'rm -rf "$XDG_RUNTIME_DIR"' EXIT
fi

RESULTS="$BUILD/bench-results.txt"
BENCH="$BUILD/bench"

machine() {
    local cpu os ffmpeg_version
    cpu="$(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -n 1)"
    os="$(. /etc/os-release && echo "$PRETTY_NAME"), kernel $(uname -r)"
    ffmpeg_version="$(ffmpeg -hide_banner -version 2>/dev/null | head -n 1 | awk '{print $3}')"
    echo "- CPU: ${cpu:-unknown}, $(nproc) cores"
    echo "- OS: $os; Qt $(qtpaths6 --qt-version 2>/dev/null || echo '?') (offscreen platform)"
    echo "- ffmpeg: ${ffmpeg_version:-not found}"
    echo "- load average before the run: $(cut -d' ' -f1-3 /proc/loadavg)"
    echo "- date: $(date -u '+%Y-%m-%d %H:%M UTC')"
}

run() {
    echo
    echo "== $* =="
    "$@"
}

{
    echo "Machine:"
    machine
    if [ "$QUICK" = 1 ]; then
        run "$BENCH/bench_job_overhead" 5 2
        run "$BENCH/bench_log_flood" 1
        run "$BENCH/bench_startup" 3
        run "$BENCH/bench_probe" 8
        run "$BENCH/bench_batch_probe" 1
        run "$BENCH/bench_page_start" 3
    else
        run "$BENCH/bench_job_overhead"
        run "$BENCH/bench_log_flood"
        run "$BENCH/bench_startup"
        run "$BENCH/bench_probe"
        run "$BENCH/bench_batch_probe"
        run "$BENCH/bench_page_start"
    fi
    run "$BENCH/bench_log_lines"
    run "$BENCH/bench_time_left"
    echo
    echo "- load average after the run: $(cut -d' ' -f1-3 /proc/loadavg)"
} 2>&1 | grep -v 'XDG_RUNTIME_DIR\|propagateSizeHints' | tee "$RESULTS"

echo
echo "Summary"
echo
echo "| what | measured | goal | verdict |"
echo "|---|---|---|---|"
grep '^RESULT |' "$RESULTS" | sed 's/^RESULT //; s/[[:space:]]*$/ |/'
echo
echo "The full output is in $RESULTS."
echo "Goals missed: $(grep -c '^RESULT |.*| MISSED$' "$RESULTS" || true);" \
    "unresolved (the run's noise reaches both sides of the goal):" \
    "$(grep -c '^RESULT |.*| unresolved$' "$RESULTS" || true)"

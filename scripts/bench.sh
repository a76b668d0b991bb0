#!/usr/bin/env bash
# Builds and runs every benchmark (bench/), one after the other, and prints their
# figures; BENCHMARKS.md says what they mean and where they stand against the goals.
# Benchmarks are programs, never tests. Takes a few minutes (the simulated week and
# the 60 s of idle monitor are most of it).
#
#   scripts/bench.sh                 # all of them, into build/
#   scripts/bench.sh bench_burst     # only those named
#   KOVA_BUILD=build-x scripts/bench.sh   # another build folder (configured like build/)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${KOVA_BUILD:-build}
all=(bench_orders bench_openapi bench_compose bench_printing bench_escpos bench_receipts bench_idle bench_week)
wanted=("$@")
[ ${#wanted[@]} -gt 0 ] || wanted=("${all[@]}")

if [ "$build" = build ]; then
    scripts/setup.sh
    scripts/build.sh
else
    cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$build" -j2 --target "${wanted[@]}"

export QT_QPA_PLATFORM=offscreen TZ=Asia/Shanghai
echo "machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//'), load $(cut -d' ' -f1-3 /proc/loadavg)"
for b in "${wanted[@]}"; do
    exe=$(find "$build" -name "$b" -type f -perm -u+x | head -n 1)
    if [ -z "$exe" ]; then
        echo "== $b: not built" >&2
        exit 1
    fi
    echo "== $b"
    "$exe"
    if [ "$b" = bench_idle ]; then
        # Again with a CUPS queue: its condition read from the scheduler at every poll.
        echo "== $b cups"
        "$exe" 60 cups || echo "(no CUPS queue on this machine)"
    fi
done

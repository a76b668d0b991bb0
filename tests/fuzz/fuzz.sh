#!/usr/bin/env bash
# Builds the fuzz targets with clang, libFuzzer, ASan and UBSan into build-fuzz/
# (or $KOVA_FUZZ_BUILD) and runs them, each for SECONDS (default 600), at most two
# at a time, at low priority. New inputs go to build-fuzz/fuzz/work/<target>/ (the
# seed corpus in tests/fuzz/corpus/ is only read); inputs that stop a target go to
# build-fuzz/fuzz/findings/<target>/. Each run's last lines are in
# build-fuzz/fuzz/<target>.log.
#
#   tests/fuzz/fuzz.sh                 # every target, 10 minutes each
#   tests/fuzz/fuzz.sh 60 reply        # one target, one minute
set -euo pipefail
cd "$(dirname "$0")/../.."
seconds=${1:-600}
shift || true
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
    targets=(reply order_list goods_catalogue shop_list print_render settings command_port receipt_compose)
fi
build=${KOVA_FUZZ_BUILD:-build-fuzz}
san="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_CXX_FLAGS="$san" -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" \
    -DKOVA_FUZZ=ON -DKOVA_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" -j2 --target "${targets[@]/#/fuzz_}"

export QT_QPA_PLATFORM=offscreen TZ=Asia/Shanghai
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
run() {
    local t=$1 out=$build/fuzz
    mkdir -p "$out/work/$t" "$out/findings/$t"
    nice -n 10 "$out/fuzz_$t" "$out/work/$t" "tests/fuzz/corpus/$t" \
        -max_total_time="$seconds" -max_len=65536 -timeout=10 -rss_limit_mb=2048 \
        -artifact_prefix="$out/findings/$t/" -print_final_stats=1 >"$out/$t.log" 2>&1 || true
    echo "== $t"
    grep -E '^(stat::number_of_executed_units|stat::peak_rss_mb|stat::new_units_added)|ERROR|SUMMARY' "$out/$t.log" || true
    ls "$out/findings/$t"
}
running=0
for t in "${targets[@]}"; do
    run "$t" &
    running=$((running + 1))
    if [ $running -ge 2 ]; then
        wait -n
        running=$((running - 1))
    fi
done
wait

#!/usr/bin/env bash
# The tests that run the program's threads together (the run log written from the
# engine's and the window's thread at once, the engine driven from another thread,
# receipts printed by the print worker beside the engine) under ThreadSanitizer, in
# build-tsan/ (or $KOVA_TSAN_BUILD). Called by scripts/test.sh in CI (or with
# KOVA_SANITIZERS=1); arguments go to ctest.
#
# Qt's libraries are not built with the sanitizer: what happens inside them (their
# event queues, their own locks) is left to them, our code is checked.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${KOVA_TSAN_BUILD:-build-tsan}
tests=(test_runlog test_engine test_receipt_printing)

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
    -DCMAKE_CXX_FLAGS="-fsanitize=thread -fno-omit-frame-pointer" -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=thread" \
    -DKOVA_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" -j2 --target "${tests[@]}"

supp="$PWD/$build/tsan.supp"
cat >"$supp" <<'SUPP'
called_from_lib:libQt6Core.so.6
called_from_lib:libQt6Test.so.6
race:libQt6Core.so.6
SUPP
export TSAN_OPTIONS="suppressions=$supp:halt_on_error=1:exitcode=66:second_deadlock_stack=1"
cd "$build"
ctest --output-on-failure -R "^($(IFS='|'; echo "${tests[*]}"))\$" "$@"

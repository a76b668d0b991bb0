#!/usr/bin/env bash
# The unit and integration tests again under AddressSanitizer and
# UndefinedBehaviorSanitizer (gcc), in build-asan/ (or $KOVA_ASAN_BUILD). Called by
# scripts/test.sh after the normal run when CI=true or KOVA_SANITIZERS=1; arguments
# go to ctest. Any sanitizer report fails the test that made it.
#
# Left out by label ("nosan"): tests whose point is timing or a real child
# process's life cycle under a time limit, where the sanitizers' slow-down (2-5x)
# makes a pass or a fail a matter of the machine's load, not of the code.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${KOVA_ASAN_BUILD:-build-asan}
san="-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"

start=$(date +%s)
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
    -DCMAKE_CXX_FLAGS="$san" -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" \
    -DKOVA_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" -j2
built=$(date +%s)

# Leaks inside the system's libraries (fontconfig, ICU data, Qt's plugin loader and
# its global statics) are theirs, not ours.
supp="$PWD/$build/lsan.supp"
cat >"$supp" <<'SUPP'
leak:libfontconfig
leak:libQt6Core
leak:libQt6Gui
leak:libQt6Network
leak:libQt6Widgets
leak:libQt6Multimedia
leak:libicu
leak:libdbus
leak:libglib
leak:libcups
leak:libgnutls
leak:libcrypto
SUPP
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:detect_stack_use_after_return=0:strict_string_checks=0"
export LSAN_OPTIONS="suppressions=$supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

cd "$build"
rc=0
ctest --output-on-failure -j2 -LE nosan --timeout 900 "$@" || rc=$?
end=$(date +%s)
echo "sanitizers: build $((built - start)) s, tests $((end - built)) s"
exit $rc

#!/usr/bin/env bash
# Everything from a fresh Debian 12 machine to a test run: packages, build, tests.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh
cd build
ctest --output-on-failure -j2 "$@"
# Then the same tests under ASan and UBSan, and the tests that run threads together
# under TSan (CI, or KOVA_SANITIZERS=1).
if [ "${CI:-}" = "true" ] || [ "${KOVA_SANITIZERS:-0}" = 1 ]; then
    cd ..
    scripts/test-sanitizers.sh "$@"
    scripts/test-tsan.sh
fi

#!/usr/bin/env bash
# Everything from a fresh Debian 12 machine to a test run: packages, build, tests.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh
cd build
ctest --output-on-failure -j2 "$@"

#!/usr/bin/env bash
# Everything from a fresh Debian 12 machine to a running monitor.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh
exec build/bin/DuridEvoreKova

#!/usr/bin/env bash
# Builds the Debian package of the monitor into build-deb/ (or $KOVA_DEB_BUILD):
# a release build with Debian's hardening flags (dpkg-buildflags), then CPack's DEB
# generator; the package's dependencies are what dpkg-shlibdeps finds in the
# executables plus the CJK font and the CUPS client. Prints the package's path.
# lintian checks it when it is installed (apt-get install lintian).
#
#   scripts/package.sh
#   sudo apt install ./build-deb/duridevorekova_<version>_amd64.deb
set -euo pipefail
cd "$(dirname "$0")/.."
build=${KOVA_DEB_BUILD:-build-deb}
scripts/setup.sh >/dev/null

export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DKOVA_BUILD_TESTS=OFF -DKOVA_BUILD_BENCH=OFF \
    -DCMAKE_CXX_FLAGS="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)" \
    -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)" \
    "$@" >/dev/null
cmake --build "$build" -j2 --target DuridEvoreKova cloudsim
rm -f "$build"/duridevorekova_*.deb
(cd "$build" && cpack -G DEB >/dev/null)
deb=$(ls "$build"/duridevorekova_*.deb)
if command -v lintian >/dev/null; then
    lintian -I "$deb" || true # the tags left are explained in README.md
fi
echo "$deb"

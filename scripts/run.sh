#!/usr/bin/env bash
# Everything from a fresh Debian 12 machine to a running monitor: packages, build,
# then the monitor in build/bin/, whose settings file is build/bin/DavarOzav.ini.
# While the settings point at the bundled simulator of the cloud service (the
# default API root, http://127.0.0.1:17800/), the simulator is started beside the
# monitor with a few new orders a minute, so that orders flow on the first run.
# KOVA_SIM=0 leaves the simulator off. Ctrl-C ends both.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh

bin=build/bin
# Without a display the window runs offscreen; the run log still goes to stdout.
if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}${QT_QPA_PLATFORM:-}" ]; then
    export QT_QPA_PLATFORM=offscreen
fi

root=""
if [ -f "$bin/DavarOzav.ini" ]; then
    root=$(sed -n 's/^[[:space:]]*open_app_root[[:space:]]*=[[:space:]]*//Ip' "$bin/DavarOzav.ini" | head -n 1 | tr -d '\r[:space:]')
fi
case "${root:-http://127.0.0.1:17800/}" in
    http://127.0.0.1:17800 | http://127.0.0.1:17800/) sim_wanted=1 ;;
    *) sim_wanted=0 ;;
esac

if [ "${KOVA_SIM:-1}" != 0 ] && [ "$sim_wanted" = 1 ] && [ -x "$bin/cloudsim" ]; then
    "$bin/cloudsim" --port 17800 --generate-orders 3 --exit-with-parent &
    sim=$!
    trap 'kill "$sim" 2>/dev/null || true; wait "$sim" 2>/dev/null || true' EXIT
    "$bin/DuridEvoreKova"
else
    exec "$bin/DuridEvoreKova"
fi

#!/usr/bin/env bash
# Everything from a fresh Debian 12 machine to a running monitor: packages, build, then
# the monitor from its own program folder, build/run/ (executable, settings file
# DavarOzav.ini, run log DavarOzav.log, printed-order day files log/, receipts/).
#
# The first run writes a settings file for the demo: the bundled simulator of the cloud
# service (http://127.0.0.1:17800/, shop 1024), receipts of both order sources on, and
# the printer "Receipt PDF", which writes every receipt as a PDF file. While the settings
# point at the simulator, it is started beside the monitor with the demo scenario and a
# few new paid orders a minute, so that orders arrive and print on the first run.
# A settings file that names a printer keeps it; while that printer is not installed, the
# orders wait for it. An empty name is the system's default printer.
#
# The window shows where there is a display; without one the monitor runs offscreen and
# its run log goes to stdout. KOVA_SIM=0 leaves the simulator off. Ctrl-C ends both.
#
# KOVA_ESCPOS=1 demos an ESC/POS receipt printer: the printer simulator (escpos-sim)
# starts beside the monitor on 127.0.0.1:${KOVA_ESCPOS_PORT:-19100}, and the monitor
# runs from build/run-escpos/, whose settings choose it as the printer "Demo" (the
# settings of build/run/ stay as they are). Each ticket is a PNG picture under
# build/run-escpos/escpos-out/; a line written to build/run-escpos/escpos-sim.cmd
# ("paper-out on", "cover on", "offline on", "silent on", each with "off") tells the
# printer what to do.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh

bin=build/bin
run=build/run
escpos=0
escpos_port=${KOVA_ESCPOS_PORT:-19100}
if [ "${KOVA_ESCPOS:-0}" != 0 ]; then
    escpos=1
    run=build/run-escpos
fi
mkdir -p "$run"
# Replace the executable by rename: a monitor still running from here keeps its file.
install -m 0755 "$bin/DuridEvoreKova" "$run/.DuridEvoreKova.new"
mv -f "$run/.DuridEvoreKova.new" "$run/DuridEvoreKova"

ini="$run/DavarOzav.ini"
if [ ! -f "$ini" ]; then
    (
        umask 077 # the file holds the application key
        cat >"$ini" <<'EOF'
[Language]
Lang=936
[KovaCloud]
open_app_id=10000
open_app_key=!UNSET!ASK!YOUR!DEALER!FOR!ONE!!
open_app_root=http://127.0.0.1:17800/
Shop_id=1024
[Format]
PrintBill=1
PrintPosBill=1
PrintDevID=1
FromTime=00:00:00
ToTime=23:59:59
[Config]
BillPrintName=Receipt PDF
EOF
    )
    echo "run: wrote the demo settings $ini"
fi
if [ "$escpos" = 1 ]; then
    # The demo printer at the simulator's address, chosen as the receipt printer.
    if ! grep -q '^\[EscPosPrinters\]' "$ini"; then
        printf '[EscPosPrinters]\nDemo=tcp://127.0.0.1:%s\n' "$escpos_port" >>"$ini"
    fi
    sed -i -e "s|^Demo=tcp://127\.0\.0\.1:[0-9]*|Demo=tcp://127.0.0.1:$escpos_port|" \
        -e 's/^BillPrintName=.*/BillPrintName=Demo/' "$ini"
fi

if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}${QT_QPA_PLATFORM:-}" ]; then
    export QT_QPA_PLATFORM=offscreen
    echo "run: no display: the monitor runs offscreen; its run log follows here"
fi

root=$(sed -n 's/^[[:space:]]*open_app_root[[:space:]]*=[[:space:]]*//Ip' "$ini" | head -n 1 | tr -d '\r[:space:]')
case "${root:-http://127.0.0.1:17800/}" in
    http://127.0.0.1:17800 | http://127.0.0.1:17800/) sim_wanted=1 ;;
    *) sim_wanted=0 ;;
esac

printer=$(sed -n 's/^[[:space:]]*BillPrintName[[:space:]]*=[[:space:]]*//Ip' "$ini" | head -n 1 | tr -d '\r')
if [ "$escpos" = 1 ]; then
    echo "run: receipts go to the ESC/POS printer \"Demo\" (the printer simulator)"
elif [ "$printer" = "Receipt PDF" ]; then
    echo "run: receipts are written as PDF files to $run/receipts/<yyyymmdd>/ (printer \"Receipt PDF\")"
elif [ -z "$printer" ]; then
    echo "run: receipts go to the system's default printer (without one, the orders wait and the window says so)"
elif ! lpstat -v "$printer" >/dev/null 2>&1; then
    echo "run: the printer \"$printer\" is not installed: the orders wait for it and the window says so"
else
    echo "run: receipts go to the printer \"$printer\""
fi
echo "run: run log $run/DavarOzav.log; orders printed today in $run/log/<yyyymmdd>.log"

cd "$run"
if [ "$escpos" = 1 ]; then
    # The simulator reads its commands from a named pipe held open here, so that it
    # keeps running without a terminal and takes commands from anyone who writes one.
    rm -f escpos-sim.cmd
    mkfifo escpos-sim.cmd
    exec 3<>escpos-sim.cmd
    ../bin/escpos-sim --port "$escpos_port" --out escpos-out <escpos-sim.cmd &
    printer_sim=$!
    trap 'kill "$printer_sim" 2>/dev/null || true' EXIT
    echo "run: ESC/POS printer simulator \"Demo\" on 127.0.0.1:$escpos_port; tickets as pictures in $run/escpos-out/;" \
        "commands (paper-out on|off, paper-low on|off, cover on|off, offline on|off, error on|off, silent on|off) to $run/escpos-sim.cmd"
fi
if [ "${KOVA_SIM:-1}" != 0 ] && [ "$sim_wanted" = 1 ]; then
    ../bin/cloudsim --port 17800 --scenario ../bin/scenarios/demo.json --generate-orders 3 --exit-with-parent &
    sim=$!
    trap 'kill "$sim" ${printer_sim:-} 2>/dev/null || true; wait "$sim" 2>/dev/null || true' EXIT
    echo "run: cloud simulator on http://127.0.0.1:17800/ with the demo shop, 3 new orders a minute"
    ./DuridEvoreKova
else
    exec ./DuridEvoreKova
fi

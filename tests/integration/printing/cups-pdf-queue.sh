#!/bin/sh
# Makes sure the local CUPS scheduler runs and has a cups-pdf queue for the
# printer test. Usage: cups-pdf-queue.sh QUEUE
# Exit codes: 0 ready; 2 this machine cannot run the scheduler (not root, CUPS or
# cups-pdf missing, cupsd does not start): the test skips; 1 anything else.
set -u
queue=${1:?queue name}

say() { echo "cups-pdf-queue: $*"; }

[ "$(id -u)" -eq 0 ] || { say "needs root to configure and start cupsd"; exit 2; }
for tool in cupsd lpadmin lpstat; do
    command -v "$tool" >/dev/null 2>&1 || [ -x "/usr/sbin/$tool" ] || { say "$tool is not installed"; exit 2; }
done
PATH="$PATH:/usr/sbin"
ppd=/usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd
[ -f "$ppd" ] || { say "cups-pdf is not installed ($ppd missing)"; exit 2; }

# Nothing may go out to the network: no browsing, and the SNMP probe of the
# backends stays on loopback. (lpinfo -v is never run: it probes the network.)
conf=/etc/cups/cupsd.conf
snmp=/etc/cups/snmp.conf
changed=0
if [ -f "$conf" ] && ! grep -q '^Browsing No' "$conf"; then
    if grep -q '^Browsing' "$conf"; then
        sed -i 's/^Browsing.*/Browsing No/' "$conf"
    else
        echo 'Browsing No' >>"$conf"
    fi
    changed=1
fi
if ! grep -qx 'Address 127.0.0.1' "$snmp" 2>/dev/null; then
    if [ -f "$snmp" ]; then
        sed -i '/^Address/d' "$snmp"
    fi
    echo 'Address 127.0.0.1' >>"$snmp"
    changed=1
fi

running() { lpstat -r 2>/dev/null | grep -q 'scheduler is running'; }

if running && [ "$changed" -eq 1 ]; then
    # Started before the settings above: restart it so that they hold.
    if [ -f /run/cups/cupsd.pid ]; then
        kill "$(cat /run/cups/cupsd.pid)" 2>/dev/null
    fi
    i=0
    while running && [ $i -lt 50 ]; do sleep 0.1; i=$((i + 1)); done
fi
if ! running; then
    mkdir -p /run/cups
    cupsd >/dev/null 2>&1 || { say "cupsd does not start"; exit 2; }
    i=0
    while ! running && [ $i -lt 100 ]; do sleep 0.1; i=$((i + 1)); done
    running || { say "cupsd started but does not answer"; exit 2; }
fi

if ! lpstat -p "$queue" >/dev/null 2>&1; then
    lpadmin -p "$queue" -E -v cups-pdf:/ -P "$ppd" || { say "lpadmin failed"; exit 1; }
fi
cupsenable "$queue" 2>/dev/null || /usr/sbin/cupsenable "$queue" 2>/dev/null
cupsaccept "$queue" 2>/dev/null || /usr/sbin/cupsaccept "$queue" 2>/dev/null
say "scheduler running, queue $queue ready"
exit 0

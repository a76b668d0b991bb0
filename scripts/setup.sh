#!/usr/bin/env bash
# Installs the Debian packages the monitor, its tests and its tools need.
# Idempotent and quick when everything is there already. Run as root.
# A fresh machine has only what Debian installs by default: every package the
# build, the tests (TZ=Asia/Shanghai needs tzdata) and the demo use is listed here.
set -euo pipefail

PACKAGES=(
    build-essential cmake ninja-build pkg-config git
    qt6-base-dev qt6-multimedia-dev
    libcurl4-openssl-dev libssl-dev ca-certificates openssl
    libcpp-httplib-dev nlohmann-json3-dev
    libicu-dev libopencc-dev opencc
    libsodium-dev
    cups cups-client cups-bsd printer-driver-cups-pdf libcups2-dev
    cups-ipp-utils dbus-daemon
    fonts-noto-cjk poppler-utils
    xvfb xauth
    tzdata
    clang libclang-rt-14-dev
)

# One dpkg query for all of them keeps the common case (all there) well under a second.
declare -A installed=()
while read -r name status; do
    [ "$status" = "install ok installed" ] && installed[$name]=1
done < <(dpkg-query -W -f='${Package} ${Status}\n' "${PACKAGES[@]}" 2>/dev/null || true)
missing=()
for p in "${PACKAGES[@]}"; do
    [ -n "${installed[$p]:-}" ] || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
    echo "setup: installing ${missing[*]}"
    if [ "$(id -u)" -ne 0 ]; then
        echo "setup: these packages are missing and installing them needs root" >&2
        exit 1
    fi
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends "${missing[@]}"
else
    echo "setup: all packages present"
fi

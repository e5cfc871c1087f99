#!/usr/bin/env bash
# Installs what the project needs from Debian's packages.
#   installer-dependances.sh            everything: build, tests, Windows cross-build
#   installer-dependances.sh construction   only what building and running the client needs
set -euo pipefail

construction=(
  build-essential cmake pkg-config ca-certificates
  libcurl4-openssl-dev nlohmann-json3-dev
  libgtk-3-dev libwebkit2gtk-4.1-dev
  xdg-utils
)
tests=(
  libgtest-dev libgmock-dev libcpp-httplib-dev libssl-dev openssl
  iproute2 xvfb xauth xdotool wmctrl openbox x11-utils imagemagick dbus-x11 fonts-dejavu-core
  dbus-daemon at-spi2-core libatk-adaptor python3-pyatspi
  chromium nodejs npm
  mingw-w64 wine wine64 python3 python3-pefile python3-pil icoutils librsvg2-bin
  desktop-file-utils
)

paquets=("${construction[@]}")
[ "${1:-}" = construction ] || paquets+=("${tests[@]}")

manquants=()
for p in "${paquets[@]}"; do
  # node may come from another package than Debian's nodejs; keep the one in place
  if [ "$p" = nodejs ] || [ "$p" = npm ]; then command -v "${p/nodejs/node}" >/dev/null && continue; fi
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || manquants+=("$p")
done
[ ${#manquants[@]} -eq 0 ] && exit 0

sudo=""; [ "$(id -u)" -eq 0 ] || sudo=sudo
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${manquants[@]}"

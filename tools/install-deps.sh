#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the Debian packages the project needs. Quick and quiet when
# everything is already there.
#
#   tools/install-deps.sh            build everything and run the tests (the default)
#   tools/install-deps.sh --run      build and run the program only (tools/run.sh)
#   tools/install-deps.sh --package  the default set plus what tools/package-check.sh uses
set -euo pipefail

# The program, voltari-cli and the chart control: to build and to run.
run_packages=(
  cmake ninja-build g++ pkg-config
  qt6-base-dev qt6-serialport-dev qt6-qpa-plugins libgl-dev
  fonts-liberation2
  libgsf-1-dev
  libxlsxwriter-dev
  libminizip-dev           # the .xlsx export puts its own rows into the package
  libmosquitto-dev         # publishing readings to an MQTT broker
  libssl-dev               # TLS for the collector's own MQTT subscriber
  qtkeychain-qt6-dev       # the broker password in the system keyring
  qt6-svg-dev              # History's view saved as SVG
)

# The tests, the benchmarks and the fuzz targets.
test_packages=(
  python3-xlrd python3-openpyxl
  poppler-utils
  libbenchmark-dev
  clang libclang-rt-14-dev # the fuzz targets (tools/fuzz.sh): libFuzzer and its sanitizers
  groff-base               # the manual pages' check (tests/doc)
  mosquitto mosquitto-clients python3-paho-mqtt  # a real broker and independent clients
  openssl                  # the publishing tests' certificates
  influxdb influxdb-client # a real InfluxDB 1.x for the collector's tests, and its query client
  dbus-daemon dbus-bin     # a session bus of its own for the desktop notification tests
)

# The Debian package and its checks (tools/package-check.sh).
package_packages=(
  dpkg-dev file            # dpkg-shlibdeps computes Depends; CPack finds the binaries with file
  lintian
  appstream                # appstreamcli validate
  desktop-file-utils       # desktop-file-validate
  shared-mime-info         # update-mime-database reads the MIME type
  systemd                  # systemd-analyze verify checks the collector's service
)

case "${1:-}" in
  --run) packages=("${run_packages[@]}") ;;
  --package) packages=("${run_packages[@]}" "${test_packages[@]}" "${package_packages[@]}") ;;
  "") packages=("${run_packages[@]}" "${test_packages[@]}") ;;
  *) echo "usage: $0 [--run|--package]" >&2; exit 2 ;;
esac

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=""
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null || { echo "Run as root or install sudo to install: ${missing[*]}" >&2; exit 1; }
  sudo="sudo"
fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null

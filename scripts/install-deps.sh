#!/usr/bin/env bash
# Installs the Debian packages the project needs, only those missing: the one
# list of them is below. Made for Debian 12 (CMake 3.25, g++ 12, clang 14).
# As root it runs apt-get; otherwise it uses sudo when sudo works here; when
# neither can install, it prints the command to run as root and exits 1.
set -euo pipefail

PACKAGES=(
  cmake
  ninja-build
  g++
  libgtest-dev
  libgmock-dev
  libbenchmark-dev
  clang-14
  libclang-rt-14-dev
  lld
  zlib1g-dev
  libtiff-dev
  libgif-dev
  libjpeg62-turbo-dev
  qt6-base-dev
  qt6-multimedia-dev
  qt6-svg-dev
  libcups2-dev
  libsane-dev
  libsane1
  sane-utils
  liblcms2-dev
  libopencv-core-dev
  libopencv-imgproc-dev
  libfontconfig-dev
  libfreetype-dev
  python3-fonttools
  fonts-liberation2
  fonts-dejavu-core
  fonts-dejavu-extra
  fonts-urw-base35
  pkgconf
  poppler-utils
  libwmf-bin
  libglib2.0-dev
  shared-mime-info
  xdg-utils
)

say() { echo "install-deps: $*" >&2; }

if ! command -v dpkg-query >/dev/null 2>&1 || ! command -v apt-get >/dev/null 2>&1; then
    say "this is not a Debian system (no dpkg-query / apt-get). The build needs Debian 12's"
    say "packages, or their equivalents: ${PACKAGES[*]}"
    exit 1
fi

missing=()
for p in "${PACKAGES[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

command_line="apt-get update && apt-get install -y --no-install-recommends ${missing[*]}"
giveUp() {
    say "$1"
    say "Run this as root (or with sudo), then try again:"
    echo "  $command_line" >&2
    exit 1
}

say "missing Debian packages: ${missing[*]}"
run=()
if [ "$(id -u)" -ne 0 ]; then
    if ! command -v sudo >/dev/null 2>&1; then
        giveUp "not running as root, and sudo is not installed."
    fi
    # Without a terminal sudo cannot ask for a password: it must work as is.
    if [ -t 0 ]; then
        sudo -v || giveUp "sudo refused to run apt-get."
    else
        sudo -n true 2>/dev/null || giveUp "not running as root, and sudo needs a password."
    fi
    run=(sudo)
fi
"${run[@]}" apt-get update -qq ||
    giveUp "apt-get update failed: no network, or the package sources cannot be reached."
"${run[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
    "${missing[@]}" ||
    giveUp "apt-get install failed: no network, or a package is not in the sources (Debian 12 has them all)."

#!/usr/bin/env bash
# Installs the Debian packages the suite needs, and only those that are missing.
#
#   scripts/bootstrap.sh          what building, running and testing need
#   scripts/bootstrap.sh bench    also the peers the start-up benchmark measures against
set -euo pipefail

PACKAGES=(
  cmake ninja-build g++ pkg-config
  qtbase5-dev qtbase5-dev-tools libqt5svg5-dev qttools5-dev qttools5-dev-tools libqt5x11extras5-dev qtwayland5
  liblog4cxx-dev libsqlite3-dev libusb-1.0-0-dev libudev-dev
  libavformat-dev libavcodec-dev libavutil-dev libswscale-dev libswresample-dev libjpeg62-turbo-dev
  ffmpeg xvfb xauth xdotool openbox libxcb1-dev libxau-dev libbenchmark-dev libyuv-dev zlib1g-dev clang-format-14 clang-tidy-14
  umockdev libumockdev-dev dosfstools libasound2-dev lld
  fonts-wqy-microhei qttranslations5-l10n
)
# Only bench/startup/bench_startup.sh asks for these, so ./test.sh stays lean.
BENCH_PACKAGES=(qv4l2 webcamoid)

for group in "$@"; do
  case "$group" in
    bench) PACKAGES+=("${BENCH_PACKAGES[@]}") ;;
    *) echo "bootstrap: unknown group '$group' (known: bench)" >&2; exit 2 ;;
  esac
done

# One dpkg-query for all of them: a query per package costs seconds on every ./run.sh and ./test.sh.
declare -A installed=()
while read -r name status; do
  [ "$status" = "install ok installed" ] && installed[$name]=1
done < <(dpkg-query -W -f='${Package} ${Status}\n' "${PACKAGES[@]}" 2>/dev/null || true)
missing=()
for p in "${PACKAGES[@]}"; do
  [ -n "${installed[$p]:-}" ] || missing+=("$p")
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "bootstrap: installing ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  SUDO="sudo"
fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"

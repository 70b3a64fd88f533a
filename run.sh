#!/usr/bin/env bash
# Installs what is missing, builds (the build CI checks, cmake/README.md), and starts Vistro from the
# program folder: on this machine's cameras and sound devices when it has a camera, else on the
# simulated devices (the built-in set); VISTRO_DEVICES names a device file for the simulated world,
# VISTRO_DEVICE_WORLD=simulated or =real forces one. Arguments go to Vistro.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/bootstrap.sh
cmake --preset dev >/dev/null
cmake --build --preset dev --parallel "$(nproc)"
cd build/bin
if [ ! -f libCamwise.so ]; then
  echo "run.sh: the camera plug-in libCamwise.so is missing from build/bin; Vistro would end after sign-in." >&2
  exit 1
fi
# Log files and crash reports go to LogPath/ under the working directory, so Vistro runs from its folder.
exec ./Vistro "$@"

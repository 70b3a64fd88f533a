#!/usr/bin/env bash
# Installs what is missing, builds, and starts Vistro from the program folder on the simulated devices.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/bootstrap.sh
cmake --preset dev >/dev/null
cmake --build --preset dev --parallel "$(nproc)"
if [ ! -x build/bin/Vistro ]; then
  echo "Vistro is not built yet: the host program is still to come. The libraries and tests are in build/."
  exit 0
fi
cd build/bin
exec ./Vistro "$@"

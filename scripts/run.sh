#!/usr/bin/env bash
# Installs what is missing, builds the program and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build-web.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build/release -j "$(nproc)" | tail -n 1
if [ -x build/release/vellumix ]; then
  exec build/release/vellumix
fi
echo "The desktop window is not built yet: this build has the storage core and its tests only."

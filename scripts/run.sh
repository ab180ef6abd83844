#!/usr/bin/env bash
# Installs what is missing, builds the page and the programs, assembles the
# portable folder dist/Vellumix and starts the app from it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build-web.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build/release -j "$(nproc)" --target portable | tail -n 1
exec dist/Vellumix/vellumix

#!/usr/bin/env bash
# Installs what is missing, builds, and runs the whole test suite three
# times: a plain build, an AddressSanitizer+UndefinedBehaviorSanitizer build
# and a ThreadSanitizer build, each in its own build tree; then a short run
# of every fuzz target (libFuzzer under ASan+UBSan, built with clang).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
# Every build's tests run in one private D-Bus session with a keyring.
if [ -z "${VX_IN_SECRET_SESSION:-}" ]; then
  exec scripts/with-secret-service.sh env VX_IN_SECRET_SESSION=1 "$0" "$@"
fi

jobs=${VX_JOBS:-$(nproc)}
# The compiler cache finds earlier results wherever this checkout lives.
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
run_suite() {  # name, extra cmake arguments...
  local name=$1
  shift
  local dir=build/$name
  echo "== $name build"
  cmake -S . -B "$dir" -G Ninja "$@" >/dev/null
  cmake --build "$dir" -j "$jobs" | tail -n 1
  echo "== $name tests"
  ctest --test-dir "$dir" -j "$jobs" --output-on-failure --timeout 900
}

echo "== page build, lint and unit tests"
scripts/build-web.sh
(cd web && npm run --silent lint && npx --no-install vitest run)

run_suite release -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVX_BENCH=ON
run_suite asan -DCMAKE_BUILD_TYPE=Debug -DVX_SANITIZE=address -DVX_BENCH=OFF
# Some kernels place mappings where this TSan runtime cannot work;
# running without address-space randomisation avoids that.
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
  setarch "$(uname -m)" -R bash -c "$(declare -f run_suite); jobs=$jobs; run_suite tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVX_SANITIZE=thread -DVX_BENCH=OFF"

# The fuzz tree compiles only the packages its targets need. clang 19: older
# clang releases cannot compile std::expected from this libstdc++.
echo "== fuzz build and smoke runs"
CC=clang-19 CXX=clang++-19 cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVX_FUZZ=ON >/dev/null
cmake --build build/fuzz -j "$jobs" --target fuzzers | tail -n 1
cmake --build build/fuzz --target fuzz-smoke

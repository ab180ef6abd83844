#!/usr/bin/env bash
# Builds the page into web/dist from the locked npm packages.
set -euo pipefail
cd "$(dirname "$0")/../web"
# Reinstall only when the lock file changed since the last install.
stamp=node_modules/.vellumix-lock
if [ ! -f "$stamp" ] || ! cmp -s package-lock.json "$stamp"; then
  npm ci --no-audit --no-fund --loglevel=error
  cp package-lock.json "$stamp"
fi
npx --no-install vite build --logLevel warn

#!/usr/bin/env bash
# Runs a command inside a private D-Bus session with an unlocked keyring, so
# the tests that store passwords talk to a real Secret Service and never to
# the user's own. The throw-away HOME holds the keyring and goes afterwards.
set -euo pipefail
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
# An empty unlock password creates no "login" collection; any other does.
HOME=$home dbus-run-session -- bash -c \
  'echo vellumix-tests | gnome-keyring-daemon --unlock --components=secrets >/dev/null; exec "$@"' \
  bash "$@"

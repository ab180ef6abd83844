#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need.
# Non-interactive and idempotent: prints nothing when everything is present.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config ccache git
  libfmt-dev libicu-dev libssl-dev nlohmann-json3-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libsecret-tools gnome-keyring dbus
  libwebkit2gtk-4.1-dev libgtk-3-dev libsoup-3.0-dev libx11-dev libxtst-dev
  xvfb xauth x11-utils fonts-noto-cjk
  libcurl4-openssl-dev libpugixml-dev libzstd-dev
  apache2 apache2-utils rclone openssl
  nginx-light libnginx-mod-http-dav-ext lighttpd lighttpd-mod-webdav
  php-cli php-sabre-dav chezdav
  clang-19 libclang-rt-19-dev
)

# The page is built with Node.js; any installed version from 18 on will do.
if ! command -v node >/dev/null 2>&1 || ! command -v npm >/dev/null 2>&1; then
  packages+=(nodejs npm)
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
  echo "install-deps: missing packages: ${missing[*]}; run as root" >&2
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq >/dev/null
apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null

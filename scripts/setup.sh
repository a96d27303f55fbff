#!/usr/bin/env bash
# Installs what building and testing need on a fresh Debian 12 machine: the Debian packages
# (only those missing) and the interface's npm packages (only when the lock file changed).
# Usage: scripts/setup.sh [--with-browser] [extra Debian packages...]
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(cmake g++ make pkg-config libboost1.81-dev nlohmann-json3-dev libssl-dev openssl
          libcurl4-openssl-dev libgtest-dev libsqlite3-dev ca-certificates zlib1g-dev
          libidn2-dev libpsl-dev publicsuffix libdbus-1-dev dbus-daemon)
for arg in "$@"; do
  if [[ "$arg" == "--with-browser" ]]; then
    packages+=(chromium)
  else
    packages+=("$arg")
  fi
done

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "Installing Debian packages: ${missing[*]}"
  sudo_cmd=()
  [[ $(id -u) -ne 0 ]] && sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

command -v node >/dev/null || { echo "Node.js 20 with npm is required" >&2; exit 1; }
lock_hash=$(sha256sum ui/package-lock.json | cut -d' ' -f1)
if [[ ! -f ui/node_modules/.cv-lock-hash || "$(cat ui/node_modules/.cv-lock-hash)" != "$lock_hash" ]]; then
  echo "Installing the interface's npm packages"
  (cd ui && npm ci --no-audit --no-fund --loglevel=error)
  echo "$lock_hash" > ui/node_modules/.cv-lock-hash
fi

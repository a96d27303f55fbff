#!/usr/bin/env bash
# Builds the interface and the host, then starts the host (it opens its own window and ends
# by itself once the interface has gone quiet).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DCV_BUILD_TESTS=OFF >/dev/null
cmake --build build/release -j"$(nproc)"
exec build/release/desktop/host/corvane-vardel

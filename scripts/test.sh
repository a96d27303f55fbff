#!/usr/bin/env bash
# Builds and runs every test: the C++ tests in a normal build and again under AddressSanitizer
# and UndefinedBehaviorSanitizer, the cloud stand-in's tests, the interface's unit tests, the
# browser tests against the real host and without one, and the Windows build under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh --with-browser
jobs=$(nproc)

echo "== C++ build and tests"
cmake -S . -B build/test -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build/test -j"$jobs"
ctest --test-dir build/test -j"$jobs" --output-on-failure

echo "== C++ tests under AddressSanitizer + UndefinedBehaviorSanitizer"
cmake -S . -B build/asan -DCMAKE_BUILD_TYPE=Debug -DCV_SANITIZE=ON -DCV_UI_DIST="$PWD/build/test/ui-dist" >/dev/null
cmake --build build/asan -j"$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build/asan -j"$jobs" --output-on-failure

echo "== Cloud stand-in service tests"
node --test tools/cloud-standin/

echo "== Interface unit tests"
(cd ui && npm test)

echo "== Host built against the cloud stand-in, for the browser tests of the cloud-facing views"
standin_origin=https://127.0.0.1:18443
standin_certs="$PWD/build/standin/certs"
node -e "import('./tools/cloud-standin/standin.mjs').then((m) => m.makeCertificates(process.argv[1]))" "$standin_certs"
cmake -S . -B build/standin -DCMAKE_BUILD_TYPE=Release -DCV_BUILD_TESTS=OFF \
  -DCV_CLOUD_BASE_URL="$standin_origin" -DCV_CLOUD_CA_FILE="$standin_certs/ca.pem" >/dev/null
cmake --build build/standin -j"$jobs" --target corvane-vardel

echo "== Browser tests"
(cd ui && CV_HOST_BIN="$PWD/../build/test/desktop/host/corvane-vardel" \
  CV_STANDIN_HOST_BIN="$PWD/../build/standin/desktop/host/corvane-vardel" \
  CV_STANDIN_CERT_DIR="$standin_certs" CV_STANDIN_ORIGIN="$standin_origin" npm run e2e)

echo "== Windows x86-64 build under Wine"
scripts/test-windows.sh

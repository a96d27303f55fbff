#!/usr/bin/env bash
# The Windows x86-64 build, cross-built with MinGW-w64 and tested under Wine: installs the
# toolchain when it is missing, builds into build/windows, checks that the exe imports only
# system DLLs and is a GUI-subsystem image, runs the unit tests through CTest and the API
# smoke test, all in a throw-away Wine prefix served by one wineserver. Prints each phase's
# time. Usage: scripts/test-windows.sh
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=$root/build/windows
jobs=2

phase_names=()
phase_times=()
phase_started=0
phase() {
  local now
  now=$(date +%s)
  if ((${#phase_names[@]})); then phase_times+=($((now - phase_started))); fi
  phase_names+=("$1")
  phase_started=$now
  echo "== $1"
}
report() {
  local now i total=0
  now=$(date +%s)
  phase_times+=($((now - phase_started)))
  echo "== Phase times"
  for i in "${!phase_names[@]}"; do
    printf '  %-34s %4ss\n' "${phase_names[$i]}" "${phase_times[$i]}"
    total=$((total + phase_times[i]))
  done
  printf '  %-34s %4ss\n' "total" "$total"
}

phase "Toolchain and Wine"
scripts/setup.sh g++-mingw-w64-x86-64-posix wine wine64 googletest python3 nodejs openssl tcl dpkg-dev \
  libz-mingw-w64-dev publicsuffix

phase "SQLite from Debian's source package"
scripts/windows-sqlite.sh "$root/build/windows-deps/sqlite"

# A throw-away prefix and one wineserver for the unit tests, another for the smoke test; a HOME
# of its own keeps the prefixes' user folders (Wine links Downloads and Desktop to it) away
# from the real ones, and the browser hand-over goes nowhere. The user's name goes beyond
# ASCII, as many real user names do, so every profile and temporary path the tests and the
# exe use does too.
scratch=$(mktemp -d /tmp/cv-wine-XXXXXX)
# Wine reads arguments and the environment in the locale's encoding: pin it to UTF-8 so names
# beyond ASCII reach the Windows side intact whatever the machine's locale.
export LC_ALL=C.UTF-8
export WINEPREFIX=$scratch/prefix WINEDEBUG=-all WINEARCH=win64
export WINEDLLOVERRIDES="mscoree,mshtml=;winebrowser.exe=d"
export HOME=$scratch/home USER="zoë"
# Runs that Wine ended unheard at their start and that were started once more (cmake/wine-run.sh).
export CV_WINE_RETRY_LOG=$scratch/wine-retries.log
mkdir -p "$WINEPREFIX" "$HOME"
standin_pid=
cleanup() {
  report
  if [[ -s $CV_WINE_RETRY_LOG ]]; then
    echo "== Started once more after Wine ended them unheard"
    sed 's/^/  /' "$CV_WINE_RETRY_LOG"
  fi
  wineserver -k >/dev/null 2>&1 || true
  if [[ -n $standin_pid ]]; then kill "$standin_pid" 2>/dev/null || true; fi
  rm -rf "$scratch"
}
trap cleanup EXIT

phase "Cross build"
cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-mingw-w64-x86_64.cmake" \
  -DCMAKE_BUILD_TYPE=Release -DCV_WIN_SQLITE_DIR="$root/build/windows-deps/sqlite" >/dev/null
cmake --build "$build" -j"$jobs"
exe=$build/desktop/host/CorvaneVardel.exe

phase "Image checks"
headers=$(x86_64-w64-mingw32-objdump -p "$exe")
grep -q "Subsystem.*(Windows GUI)" <<<"$headers" || { echo "not a GUI-subsystem image" >&2; exit 1; }
# Only DLLs every Windows installation carries; nothing of the toolchain's own.
allowed='^(kernel32|advapi32|bcrypt|crypt32|msvcrt|ole32|shell32|user32|winhttp|ws2_32|mswsock)\.dll$'
bad=0
while read -r dll; do
  if grep -qiE "$allowed" <<<"$dll"; then echo "  imports $dll"; else echo "  unexpected import $dll" >&2; bad=1; fi
done < <(awk '/DLL Name:/ {print $3}' <<<"$headers")
((bad == 0)) || exit 1

phase "Wine prefix"
wineserver -p
wine wineboot -i >/dev/null 2>&1

phase "Cloud stand-in for the HTTPS tests"
# The live cloud tests reach it by host name (Wine's WinHTTP does not match certificates issued
# to IP addresses) and trust its test authority in this prefix only.
node tools/cloud-standin/standin.mjs --port 0 --cert-dir "$scratch/standin-certs" >"$scratch/standin.log" 2>&1 &
standin_pid=$!
origin=
for _ in $(seq 1 100); do
  origin=$(sed -n 's|^Cloud stand-in listening at https://127\.0\.0\.1:\([0-9]*\)$|https://localhost:\1|p' "$scratch/standin.log")
  [[ -n $origin ]] && break
  kill -0 "$standin_pid" 2>/dev/null || { cat "$scratch/standin.log" >&2; exit 1; }
  sleep 0.1
done
[[ -n $origin ]] || { echo "the cloud stand-in did not start" >&2; exit 1; }
wine "$build/desktop/host/platform/trust_test_root.exe" "$(winepath -w "$scratch/standin-certs/ca.pem")"
export CV_TEST_CLOUD_ORIGIN=$origin

phase "Unit tests under Wine"
ctest --test-dir "$build" -j"$jobs" --output-on-failure --timeout 300

kill "$standin_pid" 2>/dev/null || true
wait "$standin_pid" 2>/dev/null || true
standin_pid=

phase "API smoke test under Wine"
# A fresh prefix, so the exe starts on an empty data folder.
wineserver -k >/dev/null 2>&1 || true
export WINEPREFIX=$scratch/prefix-smoke
mkdir -p "$WINEPREFIX"
wineserver -p
wine wineboot -i >/dev/null 2>&1
wine reg.exe add 'HKCU\Software\Microsoft\Windows\CurrentVersion\Run' /v 'Zoë' \
  /d 'C:\Programme\Zoë\sync.exe --quiet' /f >/dev/null
(cd "$scratch" && exec wine "$exe" >/dev/null 2>&1) &
exe_pid=$!
python3 tests/windows/api_smoke.py "$WINEPREFIX" 90
# The exe would live on under its watchdog; ending the wineserver ends it and the prefix.
wineserver -k >/dev/null 2>&1 || true
wait "$exe_pid" || true
phase "Done"

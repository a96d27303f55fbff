#!/usr/bin/env bash
# Builds SQLite for the Windows build from Debian's own source package, with the MinGW-w64
# cross compiler: the amalgamation is made from the package's sources (which needs tclsh) and
# compiled into a static library. The result lands in the folder given (default
# build/windows-deps/sqlite): include/sqlite3.h and lib/libsqlite3.a. Nothing happens when
# that folder already holds a build of the same source version. The library is never
# committed. Usage: scripts/windows-sqlite.sh [output folder]
set -euo pipefail
cd "$(dirname "$0")/.."
out=$(realpath -m "${1:-build/windows-deps/sqlite}")

sudo_cmd=()
[[ $(id -u) -ne 0 ]] && sudo_cmd=(sudo)

# Source packages need a deb-src entry; Debian 12 images come with binary entries only.
# The entry mirrors the machine's own binary sources, so the same mirrors serve both.
src_list=/etc/apt/sources.list.d/corvane-vardel-src.sources
if ! apt-get indextargets --format '$(CREATED_BY)' 2>/dev/null | grep -q '^Sources$'; then
  if [[ -f /etc/apt/sources.list.d/debian.sources ]]; then
    sed 's/^Types: deb$/Types: deb-src/' /etc/apt/sources.list.d/debian.sources | "${sudo_cmd[@]}" tee "$src_list" >/dev/null
  else
    sed -n 's/^deb /deb-src /p' /etc/apt/sources.list | "${sudo_cmd[@]}" tee "${src_list%.sources}.list" >/dev/null
  fi
  "${sudo_cmd[@]}" apt-get update -qq
fi

version=$(apt-cache showsrc sqlite3 | sed -n 's/^Version: //p' | sort -V | tail -n1)
[[ -n $version ]] || { echo "no source package of sqlite3 found" >&2; exit 1; }
if [[ -f $out/lib/libsqlite3.a && "$(cat "$out/version" 2>/dev/null)" == "$version" ]]; then
  echo "SQLite $version for Windows is built already ($out)"
  exit 0
fi

echo "Building SQLite $version for Windows from Debian's source package"
work=$(mktemp -d /tmp/cv-sqlite-XXXXXX)
trap 'rm -rf "$work"' EXIT
(cd "$work" && apt-get source -qq "sqlite3=$version" >/dev/null 2>&1)
src=$(find "$work" -mindepth 1 -maxdepth 1 -type d -name 'sqlite3-*' | head -n1)
[[ -n $src ]] || { echo "apt-get source sqlite3 unpacked nothing" >&2; exit 1; }
mkdir -p "$work/amalgamation"
(cd "$work/amalgamation" && "$src/configure" --disable-tcl >/dev/null && make -s sqlite3.c >/dev/null)

# The same threading and features as Debian's own library where they matter here; nothing
# that loads code from outside.
cc=(x86_64-w64-mingw32-gcc-posix)
command -v ccache >/dev/null && cc=(ccache "${cc[@]}")
mkdir -p "$out/include" "$out/lib"
"${cc[@]}" -O2 -c "$work/amalgamation/sqlite3.c" -o "$work/sqlite3.o" \
  -DSQLITE_THREADSAFE=1 -DSQLITE_OMIT_LOAD_EXTENSION -DSQLITE_DEFAULT_FOREIGN_KEYS=0 \
  -DSQLITE_DQS=0 -DSQLITE_WIN32_MALLOC
x86_64-w64-mingw32-ar rcs "$out/lib/libsqlite3.a" "$work/sqlite3.o"
cp "$work/amalgamation/sqlite3.h" "$out/include/"
echo "$version" >"$out/version"
echo "SQLite $version for Windows: $out"

#!/bin/sh
# SPDX-License-Identifier: MIT
# The library's bytes on other processors and on Windows: builds it with the
# toolchain files of cmake/toolchains for aarch64 and s390x Linux (run under
# qemu user emulation) and as a Windows x86-64 DLL with MinGW-w64 (run under
# wine), each in build/cross-<target>, and runs tests/cross there:
# golden_host must give every hash of tests/data/golden*.txt, and level_host
# the hashes of a native build. The DLL must export exactly the six entry
# points, the shared objects likewise (tests/check_exports.sh). Any
# difference fails the run.
# Usage: scripts/cross-check.sh [TARGET...], TARGET one of aarch64, s390x,
# mingw (default: all three; the native build always runs first).
set -eu
cd "$(dirname "$0")/.."
root=$(pwd)

packages="cmake make g++ g++-aarch64-linux-gnu g++-s390x-linux-gnu qemu-user-static g++-mingw-w64-x86-64 wine64"
missing=""
for p in $packages; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
if [ -n "$missing" ]; then
  echo "installing:$missing" >&2
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO=sudo
  $SUDO apt-get update
  # shellcheck disable=SC2086
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends $missing
fi

targets=${*:-aarch64 s390x mingw}
jobs=$(nproc)
passed=0
failed=0
fail() {
  echo "cross-check: $1: $2" >&2
  failed=$((failed + 1))
}

# build TARGET [TOOLCHAIN]: configures and builds tests/cross in build/cross-TARGET.
build() {
  dir=build/cross-$1
  toolchain=""
  [ -n "${2:-}" ] && toolchain=-DCMAKE_TOOLCHAIN_FILE=$root/cmake/toolchains/$2.cmake
  # shellcheck disable=SC2086
  cmake -S tests/cross -B "$dir" -DCMAKE_BUILD_TYPE=Release --log-level=WARNING $toolchain >/dev/null
  cmake --build "$dir" -j "$jobs" >"$dir/build.log" 2>&1 || {
    cat "$dir/build.log" >&2
    return 1
  }
}

# check TARGET RUNNER...: runs golden_host and level_host of build/cross-TARGET
# through RUNNER (nothing, qemu or wine).
check() {
  target=$1
  shift
  bin=build/cross-$target/bin
  ext=""
  [ "$target" = mingw ] && ext=.exe
  start=$(date +%s)
  if out=$("$@" "$bin/golden_host$ext" "$root/tests/data"); then :; else fail "$target" "golden bytes differ"; fi
  printf '%s\n' "$out" | sed "s/^/$target: /"
  n=$(printf '%s\n' "$out" | tr -d '\r' | awk '/^[0-9]+ passed, [0-9]+ failed$/ {print $1}')
  passed=$((passed + ${n:-0}))
  levels=$("$@" "$bin/level_host$ext" | tr -d '\r') || levels="level_host failed"
  if [ "$levels" = "$native_levels" ]; then
    passed=$((passed + 1))
    echo "$target: level conversions equal to native"
  else
    fail "$target" "level conversions differ from native:"
    printf '%s\n' "$levels" >&2
  fi
  echo "$target: $(($(date +%s) - start)) s"
}

build native
native_levels=$(./build/cross-native/bin/level_host)
check native

for target in $targets; do
  case "$target" in
    aarch64 | s390x)
      build "$target" "$target-linux-gnu" || { fail "$target" "build failed"; continue; }
      tests/check_exports.sh "build/cross-$target/aenc/src/libaenc.so" || fail "$target" "exports differ"
      check "$target" "qemu-$target-static" -L "/usr/$target-linux-gnu"
      ;;
    mingw)
      build mingw x86_64-w64-mingw32 || { fail mingw "build failed"; continue; }
      exports=$(x86_64-w64-mingw32-objdump -p build/cross-mingw/bin/libaenc.dll |
        awk '/^\[Ordinal\/Name Pointer\] Table/ {t = 1; next} t && NF == 0 {t = 0} t {print $NF}' | sort)
      want=$(printf '%s\n' AENCCheckParameters_C AENCClose_C AENCEntry_C AENCFrameEncode_C \
        AENCGetError_C AENCSetOption_C | sort)
      if [ "$exports" = "$want" ]; then
        echo "mingw: the DLL exports the six entry points"
      else
        fail mingw "the DLL's exports differ from the six entry points:"
        printf '%s\n' "$exports" >&2
      fi
      # A wine prefix of our own, ended when the checks are done.
      WINEPREFIX=$root/build/cross-mingw/wine
      WINEDEBUG=-all
      export WINEPREFIX WINEDEBUG
      check mingw /usr/lib/wine/wine64
      /usr/lib/wine/wineserver -k 2>/dev/null || true
      ;;
    *) fail "$target" "unknown target" ;;
  esac
done

echo "cross-check: $passed passed, $failed failed"
[ "$failed" -eq 0 ]

#!/bin/sh
# SPDX-License-Identifier: MIT
# The shared library must export exactly the five entry points and
# AENCSetOption_C.
set -eu
lib=$1
got=$(nm -D --defined-only "$lib" | awk '$2 ~ /^[TDBRVW]$/ {print $3}' | sort)
want=$(printf '%s\n' AENCCheckParameters_C AENCClose_C AENCEntry_C AENCFrameEncode_C AENCGetError_C \
  AENCSetOption_C | sort)
if [ "$got" != "$want" ]; then
  echo "exported symbols differ from the six entry points:" >&2
  echo "$got" >&2
  exit 1
fi
soname=$(objdump -p "$lib" | awk '/SONAME/ {print $2}')
case "$soname" in
  libaenc.so.[0-9]*) ;;
  *) echo "unexpected SONAME: $soname" >&2; exit 1 ;;
esac

#!/bin/sh
# SPDX-License-Identifier: MIT
# libaencpad exports the APad entry points and nothing else, under the
# SONAME libaencpad.so.0.
set -eu
lib=$1
got=$(nm -D --defined-only "$lib" | awk '$2 ~ /^[TDBRVW]$/ {print $3}' | sort)
want=$(printf '%s\n' APadClose APadErrorString APadGetError APadNextFrame APadOpen APadPadBytes \
  APadSetLabel APadSetSlide | sort)
if [ "$got" != "$want" ]; then
  echo "exported symbols differ from the APad entry points:" >&2
  echo "$got" >&2
  exit 1
fi
soname=$(objdump -p "$lib" | awk '/SONAME/ {print $2}')
if [ "$soname" != libaencpad.so.0 ]; then
  echo "unexpected SONAME: $soname" >&2
  exit 1
fi

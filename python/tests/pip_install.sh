#!/bin/sh
# SPDX-License-Identifier: MIT
# pip install of the package into a fresh virtual environment with the
# system's site packages (setuptools and wheel from Debian), without the
# package index, against a library given by its folders; then the installed
# package, not the source tree, must import and encode.
# Usage: pip_install.sh PYTHON PACKAGE_DIR WORK_DIR INCLUDE_DIR LIBRARY_DIR
set -eu
python=$1 package=$2 work=$3
rm -rf "$work"
mkdir -p "$work"
# A copy, so that the build writes nothing into the source tree.
cp -R "$package" "$work/package"
rm -rf "$work/package/build" "$work/package"/src/*.egg-info
"$python" -m venv --system-site-packages "$work/venv"
AENC_INCLUDE_DIR=$4 AENC_LIBRARY_DIR=$5 "$work/venv/bin/python" -m pip install -q \
  --no-index --no-build-isolation --disable-pip-version-check "$work/package"
cd "$work"
"$work/venv/bin/python" - "$work/venv" <<'PY'
import array, math, sys
import aenc
assert aenc.__file__.startswith(sys.argv[1]), aenc.__file__
tone = array.array("h", (int(8000 * math.sin(i / 10)) for i in range(48000)))
with aenc.Encoder(48000, 1) as encoder:
    stream = encoder.encode(tone) + encoder.flush()
assert stream[:2] == b"\xff\xfc" and len(stream) == 43 * 288, (stream[:4], len(stream))
print("installed", aenc.__file__, len(stream), "bytes")
PY

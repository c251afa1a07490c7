#!/bin/sh
# SPDX-License-Identifier: MIT
# Installs what is missing, builds, synthesises a short sample and encodes it
# into build/sample.mp2 with aenc.
set -eu
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
cmake --preset default >/dev/null
cmake --build --preset default
./build/default/tools/aenc/make_sample build/sample.wav
./build/default/tools/aenc/aenc -f --verbose build/sample.wav build/sample.mp2

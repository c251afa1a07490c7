#!/bin/sh
# SPDX-License-Identifier: MIT
# Builds and runs every test (release build).
set -eu
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
cmake --preset default
cmake --build --preset default
ctest --preset default

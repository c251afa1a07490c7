#!/bin/sh
# Installs what is missing, builds, and runs the example host.
set -eu
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
cmake --preset default >/dev/null
cmake --build --preset default
./build/default/examples/validate_context

#!/usr/bin/env bash
# Sets everything up, builds from scratch and runs the whole test suite.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
build="${ORV_BUILD_DIR:-build}"
cd "$build"
ctest --output-on-failure --timeout 600

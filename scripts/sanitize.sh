#!/usr/bin/env bash
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer into build-asan/
# (or $ORV_ASAN_BUILD_DIR) and runs the test suite there: a use after free or an overrun
# that a normal build survives by luck fails here. Needs what scripts/setup.sh installs.
set -euo pipefail
cd "$(dirname "$0")/.."
build="${ORV_ASAN_BUILD_DIR:-build-asan}"
flags="-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined"
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Debug -DORV_BUILD_TOOLS=OFF \
      -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_C_FLAGS="$flags" \
      -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" \
      -DCMAKE_SHARED_LINKER_FLAGS="-fsanitize=address,undefined" >/dev/null
cmake --build "$build" -j "$(nproc)"
# The GL driver (not instrumented) keeps caches for the life of the process: leak reports
# would be about it, not about us. The tests' own GL object census checks our releases.
export ASAN_OPTIONS="detect_leaks=0:abort_on_error=0"
export UBSAN_OPTIONS="print_stacktrace=1"
cd "$build"
# check_exports reads the symbol table, which the sanitizer runtime changes.
ctest --output-on-failure --timeout 900 -E '^check_exports'

#!/usr/bin/env bash
# Runs every test suite of a built tree.
set -euo pipefail
build_dir="${1:-build}"
ctest --test-dir "$build_dir" --output-on-failure -j "$(nproc)"

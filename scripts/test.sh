#!/usr/bin/env bash
# Runs every test suite of a built tree.
set -euo pipefail
build_dir="${1:-build}"
# Each desktop test runs a display server, the program and a web engine of
# its own: eight at once on eight cores starved one another and failed at
# random, so at most four run together.
jobs="$(nproc)"
((jobs <= 4)) || jobs=4
ctest --test-dir "$build_dir" --output-on-failure -j "$jobs"

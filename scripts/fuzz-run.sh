#!/usr/bin/env bash
# Runs every fuzz target of a built tree for a while over its seeds, two at a
# time: a smoke run that shows the targets still build, start and hold on what
# they are given, not a search for new faults.
#   fuzz-run.sh <build folder> <seconds each>
# A target's seeds are fuzz/corpus/<name without _fuzz>/ (when there are any);
# what it finds new goes to a folder of its own under <build folder>/fuzz-run/,
# never into the seeds, and so does the input of a crash, which fails the run.
set -euo pipefail
repo_root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="$(cd "${1:?usage: fuzz-run.sh <build folder> <seconds each>}" && pwd)"
seconds="${2:?usage: fuzz-run.sh <build folder> <seconds each>}"
runs="$build_dir/fuzz-run"

targets=("$build_dir"/fuzz/*_fuzz)
if [[ ! -x "${targets[0]}" ]]; then
  echo "[swaylet] no fuzz targets in $build_dir/fuzz: build them first (make fuzz)" >&2
  exit 1
fi
rm -rf "$runs"
mkdir -p "$runs"

# One target: its own corpus folder first (where libFuzzer writes), the seeds
# second. The readers of the application itself run without leak checks: GTK
# keeps its one-time allocations to the end.
run_one() {
  local target="$1" seconds="$2" repo_root="$3" runs="$4"
  local name
  name="$(basename "$target")"
  local work="$runs/$name" seeds="$repo_root/fuzz/corpus/${name%_fuzz}"
  mkdir -p "$work/corpus"
  local corpora=("$work/corpus")
  [[ -d "$seeds" ]] && corpora+=("$seeds")
  local leaks=1
  case "$name" in command_args_fuzz | own_charm_folder_fuzz) leaks=0 ;; esac
  if ASAN_OPTIONS="detect_leaks=$leaks:abort_on_error=1" UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    "$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$work/" "${corpora[@]}" >"$work/log" 2>&1; then
    echo "[swaylet] $name: $(sed -n 's/^stat::number_of_executed_units: *//p' "$work/log") runs in ${seconds} s, no fault"
  else
    echo "[swaylet] $name FAILED (its log and input in $work):"
    tail -n 40 "$work/log"
    return 1
  fi
}
export -f run_one

printf '%s\n' "${targets[@]}" |
  xargs -P 2 -I '{}' bash -c 'run_one "$@"' _ '{}' "$seconds" "$repo_root" "$runs"

#!/usr/bin/env bash
# Sets up, builds and runs every test. With --sanitize, the AddressSanitizer and
# UndefinedBehaviorSanitizer build runs the same tests.
#   tools/test.sh [--sanitize] [ctest arguments...]
# CTest's full output goes to test.log in the build folder; the terminal sees the progress on
# one line, every failing test's output in full, and CTest's summary as the last lines.
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/quiet.sh
setup_args=()
build_dir=build
if [ "${1:-}" = "--sanitize" ]; then
  setup_args+=(--sanitize); build_dir=build-asan; shift
fi
bash tools/setup.sh "${setup_args[@]}"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
# Slow suites (label "soak") run briefly: they read BRANNOC_SOAK_SECONDS.
export BRANNOC_SOAK_SECONDS=${BRANNOC_SOAK_SECONDS:-2}
# No sound card in CI: OpenAL Soft's default device is its silent null output.
export ALSOFT_DRIVERS=${ALSOFT_DRIVERS:-null}

log=$build_dir/test.log
status=0
(cd "$build_dir" && ctest --output-on-failure --parallel "$(nproc)" "$@") 2>&1 |
  quiet_progress test "$log" || status=$?
if [ $status -ne 0 ]; then
  # Every line but the passing tests' start and result lines: the failing tests with their
  # output, then the summary.
  grep -vE '^ *Start +[0-9]+: |^ *[0-9]+/[0-9]+ Test +#[0-9]+: .* Passed ' "$log" >&2 || true
  echo "test: failed (exit $status); full log: $log" >&2
  exit $status
fi
# The summary: from "N% tests passed" to the end (skipped tests, label times, total time).
if grep -q '% tests passed' "$log"; then
  sed -n '/% tests passed/,$p' "$log"
else
  cat "$log"
fi

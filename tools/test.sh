#!/usr/bin/env bash
# Sets up, builds and runs every test. With --sanitize, the AddressSanitizer and
# UndefinedBehaviorSanitizer build runs the same tests.
#   tools/test.sh [--sanitize] [ctest arguments...]
set -euo pipefail
cd "$(dirname "$0")/.."
setup_args=()
build_dir=build
if [ "${1:-}" = "--sanitize" ]; then
  setup_args+=(--sanitize); build_dir=build-asan; shift
fi
bash tools/setup.sh "${setup_args[@]}"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
cd "$build_dir"
# Slow suites (label "soak") run briefly: they read BRANNOC_SOAK_SECONDS.
export BRANNOC_SOAK_SECONDS=${BRANNOC_SOAK_SECONDS:-2}
# No sound card in CI: OpenAL Soft's default device is its silent null output.
export ALSOFT_DRIVERS=${ALSOFT_DRIVERS:-null}
exec ctest --output-on-failure --parallel "$(nproc)" "$@"

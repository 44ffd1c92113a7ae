#!/usr/bin/env bash
# Sets up, builds and runs Brannoc's main job.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh
exec ./build/Brannoc "$@"

#!/usr/bin/env bash
# Sets up, builds and runs Brannoc's main job: a headless duel of the shipped decks.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh
exec ./build/tools/duelrun/duelrun "$@"

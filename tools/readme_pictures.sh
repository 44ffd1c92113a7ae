#!/usr/bin/env bash
# Makes the README's pictures of the game (docs/images/: the main menu, a duel in progress, the
# deck editor) from the built program under a virtual X display: the window tests that take
# those pictures write them, then check them as every test run does.
#   tools/readme_pictures.sh   (after tools/setup.sh has built build/)
set -euo pipefail
cd "$(dirname "$0")/.."
build=build
export BRANNOC_UPDATE_README_PICTURES=1 ALSOFT_DRIVERS=${ALSOFT_DRIVERS:-null}
(cd "$build" && ctest --output-on-failure -R \
  '^(FrontEndWindow\.TheMainMenuShowsOverItsBackdrop.*|DuelWatch\.ASeededDuelIsDrawnAsItsReference|DeckEditorWindow\.ACardMovedToTheSideboardAndSavedStaysThereInTheNextRun)$')
ls -l docs/images

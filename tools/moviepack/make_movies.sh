#!/bin/bash
# Makes the movies we ship with our movie writer, from a build folder:
#   bash tools/moviepack/make_movies.sh <build folder> <data folder>
# The intro ("INTRO_MOVIE", "MOVIES\INTRO_EN.bik") is five seconds of our colour bars at 30
# frames a second with one sound track: Theora and Vorbis in Ogg, which is what the movie layer
# probes it as whatever the name says. Its English subtitles (MOVIES/SUBTITLES) are written by hand.
set -euo pipefail
build=$1
out=$2
mkdir -p "$out/MOVIES"
"$build/tools/moviepack/moviepack" "$out/MOVIES/INTRO_EN.bik" --codec theora --size 320x180 --fps 30 \
  --seconds 5 --tone 330 --tracks 1

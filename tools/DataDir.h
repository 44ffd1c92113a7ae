// The checkout's core data folder, the developer tools' default "--data": compiled into one file
// the build writes (brannoc_data_dir), so the tools' own files compile the same in every clone.
#pragma once

const char* brannoc_DefaultDataDir();

#define BRANNOC_DATA_DIR (brannoc_DefaultDataDir())

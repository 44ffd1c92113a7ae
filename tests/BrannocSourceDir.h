// The checkout's root folder, for tests and benchmarks that read the shipped data or their
// fixtures beside the sources. Every file of a target that links brannoc_source_dir has this
// header forced in (cmake/Brannoc.cmake); the path itself lives in one compiled file, so the
// other files' compiler-cache entries do not depend on the folder a clone sits in.
#pragma once

const char* brannoc_SourceDir();

#define BRANNOC_SOURCE_DIR (brannoc_SourceDir())

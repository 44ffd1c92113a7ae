#include "BrannocSourceDir.h"

const char* brannoc_SourceDir() { return BRANNOC_SOURCE_DIR_VALUE; }

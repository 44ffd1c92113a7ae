/*
 * Finds a built file's path by exact target name, scanning to the null entry; an unknown name ends
 * the process.
 */
#include "BrannocSourceDir.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "BrannocBuildPaths.h"

const char* brannoc_BuiltFile(const char* target)
{
    for (const BrannocBuiltFile* file = brannoc_kBuiltFiles; file->name; ++file)
        if (std::strcmp(file->name, target) == 0) return file->path;
    std::fprintf(stderr, "brannoc_BuiltFile: the build names no file for \"%s\"\n", target);
    std::abort();
}

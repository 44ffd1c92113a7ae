// What the build folder's generated file (brannoc_build_paths.cpp, cmake/Brannoc.cmake) holds: the
// checkout's and the build folder's paths and the built files by target name, the last entry
// {nullptr, nullptr}.
#pragma once

struct BrannocBuiltFile {
    const char* name;
    const char* path;
};

extern const BrannocBuiltFile brannoc_kBuiltFiles[];

// The checkout's root folder, the build folder and the built programs, for tests and benchmarks
// that read the shipped data or their fixtures beside the sources, the built art, or run a built
// program or tool. Every file of a target that links brannoc_source_dir has this header forced in
// (cmake/Brannoc.cmake); the paths themselves live in one compiled file, so the other files'
// compiler-cache entries do not depend on the folder a clone or its build folder sits in.
#pragma once

const char* brannoc_SourceDir();
const char* brannoc_BinaryDir();
// A built program or tool by its target's name ("Brannoc", "netduel", "cntpack", "rank" for the
// ranking library...); the build knows every name it is asked for here.
const char* brannoc_BuiltFile(const char* target);

#define BRANNOC_SOURCE_DIR (brannoc_SourceDir())
#define BRANNOC_BINARY_DIR (brannoc_BinaryDir())
#define BRANNOC_PROGRAM (brannoc_BuiltFile("Brannoc"))
#define BRANNOC_NETDUEL (brannoc_BuiltFile("netduel"))
#define BRANNOC_RANK_LIBRARY (brannoc_BuiltFile("rank"))
#define BRANNOC_RANK_HOST (brannoc_BuiltFile("rank_host"))
#define BRANNOC_RANK_FAKE_SYSTEM (brannoc_BuiltFile("rank_fake_system"))
#define BRANNOC_RANK_FAKE_SHADER (brannoc_BuiltFile("rank_fake_shader"))
#define BRANNOC_SHADERCACHE_TOOL (brannoc_BuiltFile("shadercache"))
#define GFXART_PATH (brannoc_BuiltFile("gfxart"))
#define CLIPPACK_PATH (brannoc_BuiltFile("clippack"))
#define EMITPACK_PATH (brannoc_BuiltFile("emitpack"))
#define TDXPACK_PATH (brannoc_BuiltFile("tdxpack"))
#define MDLPACK_PATH (brannoc_BuiltFile("mdlpack"))
#define ANMPACK_PATH (brannoc_BuiltFile("anmpack"))
#define CNTPACK_PATH (brannoc_BuiltFile("cntpack"))

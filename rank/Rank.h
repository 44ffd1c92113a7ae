// The exports of librank.so, the hardware ranking library. The game's start-up loads it by file
// name, calls RankSystem and PixelShaderVersion, and unloads it; installers call GetDXStatus and
// RankTheSystem, which push their answer as text onto the installer's string stack. The library
// keeps its figures in globals between calls and takes no lock: call it from one thread, one
// export at a time. It prints trace lines to standard output.
#pragma once

#if defined(__GNUC__)
#define QV_RANK_EXPORT __attribute__((visibility("default")))
#else
#define QV_RANK_EXPORT
#endif

// One entry of the installer's string stack: the link to the entry below, then the text in
// UTF-16 code units, always terminated. The installer frees entries with free().
struct qvRankStringNode {
    qvRankStringNode* next;
    char16_t text[];
};

extern "C" {
// Rates the machine: the code (0 success, 1 memory or system too weak, 4 adapter refused or its
// video memory too small, 5 no video-memory figure, 6 no test context, 7 no display, 8 a graphics
// library missing); the rank 1..3 on success, else -1.
QV_RANK_EXPORT int RankSystem(int* rank);
// The pixel-shader level of the last analysis (-1..3; 0 before any).
QV_RANK_EXPORT int PixelShaderVersion();
// The graphics rank of the last successful analysis (0 before any).
QV_RANK_EXPORT int GPURank();
// Installer calls: both run RankSystem and push one text; both return 0. GetDXStatus pushes "0"
// when the graphics libraries or display are missing (codes 7 and 8), else "1"; RankTheSystem
// pushes "ERROR" on failure, else "0".."4" for ranks -1..3. stringSize counts UTF-16 units with
// the terminator; a null stackTop pushes nothing.
QV_RANK_EXPORT int GetDXStatus(void* parent, int stringSize, char16_t* variables, qvRankStringNode** stackTop);
QV_RANK_EXPORT int RankTheSystem(void* parent, int stringSize, char16_t* variables, qvRankStringNode** stackTop);
}

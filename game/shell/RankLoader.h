// The game's use of the hardware ranking library: at start the program loads librank.so from its
// own folder, asks for the machine's rank and pixel-shader level, keeps them with the library's
// code, and unloads it again. The library stays optional: when it or one of its exports is
// missing, the code stays 9 and the figures keep their previous values. Interactive starts call
// qv_Rank_Run once, on the main thread; headless runs never do.
#pragma once

#include <string>

struct qvRankResult {
    int code = 9;  // RankSystem's code; 9 while the library has not answered
    int rank = 0;  // 1..3 on success, -1 after a failed analysis
    int level = 0; // pixel-shader level, -1..3
};

// "<folder of /proc/self/exe>/librank.so" ("" when the program's path cannot be read).
std::string qv_Rank_LibraryPath();
// Loads the library at qv_Rank_LibraryPath() and keeps its answers.
void qv_Rank_Run();
// The same with the library at path.
void qv_Rank_RunLibrary(const std::string& path);
// What the last run kept.
const qvRankResult& qv_Rank_Result();

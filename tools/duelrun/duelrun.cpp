// duelrun: plays one duel of two seats that play lands and creature spells, attack and block, with
// our decks, and prints the turn-by-turn log and the winner. A developer's tool until the automation harness and the computer
// opponent can play for real.
//
//   duelrun [--data <folder>] [--seed <n>] [--deck-a <name>] [--deck-b <name>] [--steps]
//           [--timed] [--quiet] [--log-dir <folder>] [--save-at <turn> --save-file <file>]
//           [--restore <file>]
//
// --data defaults to the shipped data beside the source tree; --seed is a whole number
// 0..4294967295; --timed keeps the configuration's window durations (the scripted clock runs them
// at 60 frames a second); --steps logs each step; --quiet prints only the result. The script log
// goes to --log-dir, else to the user's state folder ($XDG_STATE_HOME/Brannoc, else
// ~/.local/state/Brannoc), never into the folder duelrun is run from. --save-at writes the duel
// to --save-file when that turn begins and plays on; --restore plays on from such a file (its
// seed and decks are the saved duel's) and prints the rest of the game. What was wrong in the data
// is printed on standard error. The exit code is 0 when the game ended, 1 otherwise, 2 for a
// wrong command line.
#include "engine/system/Log.h"
#include "engine/system/UserFolders.h"
#include "rules/duel/HeadlessGame.h"

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <system_error>

#ifndef BRANNOC_DATA_DIR
#define BRANNOC_DATA_DIR "data/Data_Core"
#endif

namespace {

std::wstring widen(const char* text)
{
    std::wstring out;
    for (const char* c = text; *c; ++c) out.push_back(static_cast<unsigned char>(*c));
    return out;
}

constexpr size_t SHOWN_WARNINGS = 20;

int usage()
{
    std::fprintf(stderr, "usage: duelrun [--data <folder>] [--seed <n>] [--deck-a <name>] [--deck-b <name>]"
                         " [--steps] [--timed] [--quiet] [--log-dir <folder>]"
                         " [--save-at <turn> --save-file <file>] [--restore <file>]\n");
    return 2;
}

// A seed is a whole number that fits 32 bits, in decimal digits only: a sign, a blank or a value
// beyond 4294967295 would otherwise wrap onto another seed's game.
bool parseSeed(const char* text, uint32_t& seed)
{
    const char* end = text + std::strlen(text);
    if (text == end) return false;
    for (const char* c = text; c != end; ++c) {
        if (*c < '0' || *c > '9') return false;
    }
    const auto [stop, error] = std::from_chars(text, end, seed);
    return error == std::errc() && stop == end;
}

// A turn to save at: 1 to 1000000, digits only.
bool parseTurn(const char* text, int32_t& turn)
{
    uint32_t value = 0;
    if (!parseSeed(text, value) || value < 1 || value > 1000000) return false;
    turn = static_cast<int32_t>(value);
    return true;
}

void printWarnings(const VOR::CHeadlessGame& game)
{
    const size_t count = game.GetDataWarningCount();
    if (count == 0) return;
    const std::vector<std::string> lines = game.GetDataWarnings();
    for (size_t i = 0; i < lines.size() && i < SHOWN_WARNINGS; ++i) std::fprintf(stderr, "warning: %s\n", lines[i].c_str());
    const size_t shown = lines.size() < SHOWN_WARNINGS ? lines.size() : SHOWN_WARNINGS;
    if (count > shown) {
        std::fprintf(stderr, "duelrun: %zu data warnings, %zu shown; all of them are in %s\n", count, shown,
                     qv_ScriptLog_GetPath());
    }
}

} // namespace

int main(int argc, char** argv)
{
    VOR::HeadlessGameOptions options;
    std::string data = BRANNOC_DATA_DIR;
    std::string logFolder;
    bool quiet = false;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (!std::strcmp(arg, "--data") && hasValue) {
            data = argv[++i];
        } else if (!std::strcmp(arg, "--seed") && hasValue) {
            if (!parseSeed(argv[++i], options.seed)) {
                std::fprintf(stderr, "duelrun: the seed '%s' is not a whole number from 0 to 4294967295\n", argv[i]);
                return 2;
            }
        } else if (!std::strcmp(arg, "--log-dir") && hasValue) {
            logFolder = argv[++i];
            if (logFolder.empty()) return usage();
        } else if (!std::strcmp(arg, "--deck-a") && hasValue) {
            options.deckA = widen(argv[++i]);
        } else if (!std::strcmp(arg, "--deck-b") && hasValue) {
            options.deckB = widen(argv[++i]);
        } else if (!std::strcmp(arg, "--steps")) {
            options.traceSteps = true;
        } else if (!std::strcmp(arg, "--timed")) {
            options.fast = false;
        } else if (!std::strcmp(arg, "--quiet")) {
            quiet = true;
        } else if (!std::strcmp(arg, "--save-at") && hasValue) {
            if (!parseTurn(argv[++i], options.saveAtTurn)) {
                std::fprintf(stderr, "duelrun: the turn '%s' is not a whole number from 1 to 1000000\n", argv[i]);
                return 2;
            }
        } else if (!std::strcmp(arg, "--save-file") && hasValue) {
            options.saveFile = argv[++i];
            if (options.saveFile.empty()) return usage();
        } else if (!std::strcmp(arg, "--restore") && hasValue) {
            options.restoreFile = argv[++i];
            if (options.restoreFile.empty()) return usage();
        } else {
            return usage();
        }
    }
    // A save needs both its turn and its file.
    if ((options.saveAtTurn > 0) != !options.saveFile.empty()) return usage();
    std::string error;
    if (!qv_UserFolder_UseForLogs(logFolder, error)) {
        std::fprintf(stderr, "duelrun: no folder for the log: %s (choose one with --log-dir)\n", error.c_str());
        return 1;
    }
    VOR::CHeadlessGame game;
    if (!game.LoadData(data, error)) {
        printWarnings(game);
        std::fprintf(stderr, "duelrun: %s\n", error.c_str());
        return 1;
    }
    const VOR::HeadlessGameResult result = game.Run(options);
    printWarnings(game);
    if (!result.error.empty()) {
        std::fprintf(stderr, "duelrun: %s\n", result.error.c_str());
        return 1;
    }
    if (options.saveAtTurn > 0 && !result.saved)
        std::fprintf(stderr, "duelrun: the game ended before turn %d; nothing was saved\n", options.saveAtTurn);
    if (quiet) {
        std::printf("%s\n", result.trace.back().c_str());
    } else {
        for (const std::string& line : result.trace) std::printf("%s\n", line.c_str());
    }
    std::printf("%d turns, %lld frames\n", result.turns, static_cast<long long>(result.frames));
    return result.finished ? 0 : 1;
}

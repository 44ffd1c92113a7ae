// duelrun: plays one duel of two computer players with our decks, headless, and prints the
// turn-by-turn log and the winner. --simple seats two players of the simple seat policy instead
// (lands, creature spells, attacks and blocks of their own rules).
//
//   duelrun [--data <folder>] [--seed <n>] [--deck-a <name>] [--deck-b <name>] [--steps]
//           [--timed] [--quiet] [--log-dir <folder>] [--save-at <turn> --save-file <file>]
//           [--restore <file>] [--simple] [--difficulty <0..3>] [--decisions]
//           [--threads] [--workers] [--no-search]
//
// The computer players think on the game's scripted clock; without --timed a frame lasts a
// quarter of a second, so the minimum think times pass within a few frames and a whole game runs
// in seconds. --difficulty picks the row of the difficulty table (0 by default); --decisions logs
// every decision the computer opponent carries out. The decisions come from the computer
// opponent's search: by default one search worker run from the game's own thread, every frame
// giving it the passes it needs (the same seed plays the same game); --threads runs the search
// on one worker per processor but one on their own threads, each frame waiting a moment for them
// (the search then depends on timing: a build too slow for the scripted clock starves it);
// --workers starts those workers only to keep their copies in step beside the simple decisions;
// --no-search leaves the computer opponent without workers, on its simple decisions.
// --data defaults to the shipped data beside the source tree; --seed is a whole number
// 0..4294967295; --timed keeps the configuration's window durations (the scripted clock runs them
// at 60 frames a second); --steps logs each step; --quiet prints only the result. The script log
// goes to --log-dir, else to the user's state folder ($XDG_STATE_HOME/Brannoc, else
// ~/.local/state/Brannoc), never into the folder duelrun is run from. --save-at writes the duel
// to --save-file when that turn begins and plays on; --restore plays on from such a file (its
// seed, decks and difficulty are the saved duel's) and prints the rest of the game. What was wrong in the data
// is printed on standard error. The exit code is 0 when the game ended, 1 otherwise, 2 for a
// wrong command line.
#include "ai/AIPersonalityManager.h"
#include "ai/CombatDeclarations.h"
#include "ai/ComputerOpponent.h"
#include "engine/system/Log.h"
#include "engine/system/UserFolders.h"
#include "engine/system/Utf.h"
#include "rules/cards/CardSpec.h"
#include "rules/duel/HeadlessGame.h"
#include "rules/duel/Object.h"
#include "rules/duel/Player.h"
#include "rules/duel/ScriptSystem.h"
#include "tools/DataDir.h"

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <system_error>

namespace {

std::wstring widen(const char* text)
{
    std::wstring out;
    for (const char* c = text; *c; ++c) out.push_back(static_cast<unsigned char>(*c));
    return out;
}

constexpr size_t SHOWN_WARNINGS = 20;
// A frame of a fast computer game on the scripted clock.
constexpr float FAST_FRAME_SECONDS = 0.25f;
// What a frame of it gives the search: worker passes run from the game's thread, or real seconds
// waited for the workers on their own threads.
constexpr double PACE_SECONDS = 0.02;

const char* decisionKindName(int32_t kind)
{
    static const char* const names[] = {"finishes its declaration", "passes", "plays", "activates",
                                        "declares attacks", "declares blocks", "rolls the planar die"};
    return kind >= 0 && kind < 7 ? names[kind] : "decides";
}

std::string describe(const VOR::CAIDecision& decision)
{
    std::string line = "    [computer] ";
    line += decision.decidingPlayer ? qv_WStrToUtf8(decision.decidingPlayer->GetName()) : std::string("?");
    line += std::string(" ") + decisionKindName(decision.kind);
    const VOR::CCardSpec* spec = decision.object ? decision.object->GetSpec() : nullptr;
    if (spec) line += " " + qv_WStrToUtf8(spec->GetTitle());
    if (!decision.pairings.empty()) line += " (" + std::to_string(decision.pairings.size()) + ")";
    return line;
}

int usage()
{
    std::fprintf(stderr, "usage: duelrun [--data <folder>] [--seed <n>] [--deck-a <name>] [--deck-b <name>]"
                         " [--steps] [--timed] [--quiet] [--log-dir <folder>]"
                         " [--save-at <turn> --save-file <file>] [--restore <file>] [--simple]"
                         " [--difficulty <0..3>] [--decisions] [--threads] [--workers] [--no-search]\n");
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
    options.combatSearches = &AI::CombatDeclarations::Instance();
    std::string data = BRANNOC_DATA_DIR;
    std::string logFolder;
    bool quiet = false;
    bool simple = false;
    bool decisions = false;
    bool threads = false;
    bool search = true;
    bool scheduled = true;
    int32_t difficulty = 0;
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
        } else if (!std::strcmp(arg, "--simple")) {
            simple = true;
        } else if (!std::strcmp(arg, "--decisions")) {
            decisions = true;
        } else if (!std::strcmp(arg, "--threads")) {
            threads = true;
        } else if (!std::strcmp(arg, "--workers")) {
            threads = true;
            scheduled = false;
        } else if (!std::strcmp(arg, "--no-search")) {
            search = false;
        } else if (!std::strcmp(arg, "--difficulty") && hasValue) {
            const char* text = argv[++i];
            if (std::strlen(text) != 1 || text[0] < '0' || text[0] > '3') {
                std::fprintf(stderr, "duelrun: the difficulty '%s' is not 0, 1, 2 or 3\n", text);
                return 2;
            }
            difficulty = text[0] - '0';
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
    VOR::CDataLoader::ContentSteps steps;
    AIPersonalityManager::InstallContentSteps(steps);
    game.SetContentSteps(steps);
    // Each search worker's copy of the duel runs the card scripts in a state of its own.
    if (search) game.SetScriptStateCount(VOR::CScriptSystem::MAX_STATES);
    if (!game.LoadData(data, error)) {
        printWarnings(game);
        std::fprintf(stderr, "duelrun: %s\n", error.c_str());
        return 1;
    }
    // The computer players' log lines go into the game's trace through the opponent's
    // execution note, in the order the decisions are carried out.
    std::vector<std::string> decisionLines;
    AI::ComputerOpponentOptions opponentOptions;
    if (decisions) opponentOptions.onExecuted = [&](const VOR::CAIDecision& d) { decisionLines.push_back(describe(d)); };
    opponentOptions.workers = search;
    opponentOptions.schedule = search && scheduled;
    opponentOptions.singleThreaded = !threads;
    opponentOptions.searchPassesPerFrame = AI::MAIN_JOB_PASSES_PER_FRAME;
    opponentOptions.searchWorkPerFrame = AI::MAIN_JOB_WORK_PER_FRAME;
    if (threads && options.fast) opponentOptions.paceSeconds = PACE_SECONDS;
    AI::CComputerOpponent opponent(opponentOptions);
    // The personas came with the data (the content step above) and go with the game.
    if (!simple) {
        options.computer = &opponent;
        options.difficulty = difficulty;
        if (options.fast) options.frameSeconds = FAST_FRAME_SECONDS;
    }
    VOR::HeadlessGameResult result = game.Run(options);
    if (decisions && !simple) {
        std::printf("%zu decisions carried out by the computer opponent:\n", decisionLines.size());
        for (const std::string& line : decisionLines) std::printf("%s\n", line.c_str());
    }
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

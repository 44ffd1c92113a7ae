// duelrun: plays one duel of two seats that always pass, with our decks, and prints the turn-by-
// turn log and the winner. A developer's tool until the automation harness and the computer
// opponent can play for real.
//
//   duelrun [--data <folder>] [--seed <n>] [--deck-a <name>] [--deck-b <name>] [--steps]
//           [--timed] [--quiet]
//
// --data defaults to the shipped data beside the source tree; --timed keeps the configuration's
// window durations (the scripted clock runs them at 60 frames a second); --steps logs each step;
// --quiet prints only the result. The exit code is 0 when the game ended, 1 otherwise.
#include "rules/duel/HeadlessGame.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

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

int usage()
{
    std::fprintf(stderr, "usage: duelrun [--data <folder>] [--seed <n>] [--deck-a <name>] [--deck-b <name>]"
                         " [--steps] [--timed] [--quiet]\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    VOR::HeadlessGameOptions options;
    std::string data = BRANNOC_DATA_DIR;
    bool quiet = false;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (!std::strcmp(arg, "--data") && hasValue) {
            data = argv[++i];
        } else if (!std::strcmp(arg, "--seed") && hasValue) {
            char* end = nullptr;
            const unsigned long seed = std::strtoul(argv[++i], &end, 10);
            if (!end || *end) return usage();
            options.seed = static_cast<uint32_t>(seed);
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
        } else {
            return usage();
        }
    }
    VOR::CHeadlessGame game;
    std::string error;
    if (!game.LoadData(data, error)) {
        std::fprintf(stderr, "duelrun: %s\n", error.c_str());
        return 1;
    }
    const VOR::HeadlessGameResult result = game.Run(options);
    if (!result.error.empty()) {
        std::fprintf(stderr, "duelrun: %s\n", result.error.c_str());
        return 1;
    }
    if (quiet) {
        std::printf("%s\n", result.trace.back().c_str());
    } else {
        for (const std::string& line : result.trace) std::printf("%s\n", line.c_str());
    }
    std::printf("%d turns, %lld frames\n", result.turns, static_cast<long long>(result.frames));
    return result.finished ? 0 : 1;
}

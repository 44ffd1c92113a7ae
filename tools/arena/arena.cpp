// arena: a tournament between seat policies over headless duels of our decks. Each seat gets a
// policy - the computer opponent's search at a difficulty row ("search:<row>", the main job's
// settings: one worker run from the game's thread, a quarter-second frame, a frame's passes
// bounded by the search's measure of work), the simple seat policy ("simple") or a uniformly
// random legal player ("random") - and a deck.
// Over N games the policies rotate through the seats and the decks rotate under them, so each
// policy plays each seat and each deck equally often. It prints, per policy, the wins with a 95 %
// Wilson interval, by seat and by deck; the turn counts (median, range); how the games ended;
// the search's fallbacks per game; and the plays a player would call bad, each with the seed and
// turn of one example. The same seeds give the same tournament (the searches are single-threaded).
//
//   arena [--data <folder>] [--games <n>] [--seed <n>] [-j <n>] [--players 2|4] [--teams]
//         [--policies <p>,<p>[,<p>,<p>]] [--decks <deck>,<deck>[,...]] [--max-turns <n>]
//         [--work-per-frame <n>] [--windows] [--playouts] [--depth-cuts] [--list] [--trace <game>] [--compare <row>] [--quiet]
//
// A deck named SEALED:<seed> is the one "Build for me" makes from the shipped sealed pool's six
// boosters of a sealed slot with that seed (printed before the games, played as
// BUILT_SEALED_<seed>).
// --policies gives one policy per seat (default search:0,simple; two policies for four seats
// alternate round the table, or go one to each team); --teams seats four players as two teams
// of two (two-headed: seats 0 and 1 against 2 and 3); -j runs the games in that many
// processes; --work-per-frame bounds a frame's search by its work measure (0: by its passes
// alone; the default is the main job's); --windows keeps the general configuration's interrupt,
// combat-damage and draw windows (the windowed game's; the main job's last no time, so no row
// thinks in them); --playouts judges the top row's candidates by sampled playouts instead of its
// rounds of deeper searches (ai/Playouts.h); --depth-cuts gives the top row the rounds cut one
// level deeper each of earlier builds instead of its second round a round of the table further
// and its lines' look at the next attacks (ai/SharedWork.h; --further-horizon, the default now,
// is still accepted); --list prints a line for each game (its seed, seats,
// winner, turns, fallbacks and the example of a loss blocking could have prevented) before the
// totals; --trace plays game n (from 0) of the tournament alone and prints each turn's life, hand
// and creature counts, the search's plays, the blocks the duel holds at combat damage and each
// change of a life total. --compare <row> plays each game and then asks the first policy's team's
// decisions again of that row on the same positions (ArenaCompare.h), a line for each decision
// that differs (both rows' choices and scores, and the game's winner after each) and one for
// each game. Each searching team plays at its own difficulty row (search:0,search:1
// sets two rows against each other; the seats of one team should name one row). Exit code 0 when
// every game ended, 1 otherwise, 2 for a wrong command line.
#include "tools/arena/ArenaCompare.h"
#include "tools/arena/ArenaGame.h"
#include "tools/arena/ArenaSealed.h"

#include "ai/AIPersonalityManager.h"
#include "ai/Playouts.h"
#include "ai/SharedWork.h"
#include "engine/data/ConfigFile.h"
#include "engine/data/File.h"
#include "engine/system/UserFolders.h"
#include "engine/system/Utf.h"
#include "rules/duel/HeadlessGame.h"
#include "rules/duel/ScriptSystem.h"
#include "tools/DataDir.h"

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace arena;

constexpr size_t MAX_JOBS = 16;

std::vector<std::string> split(const std::string& text)
{
    std::vector<std::string> parts;
    std::stringstream in(text);
    for (std::string part; std::getline(in, part, ',');) parts.push_back(part);
    return parts;
}

bool parseNumber(const char* text, uint32_t low, uint32_t high, uint32_t& out)
{
    if (!*text) return false;
    uint64_t value = 0;
    for (const char* c = text; *c; ++c) {
        if (*c < '0' || *c > '9') return false;
        value = value * 10 + uint64_t(*c - '0');
        if (value > high) return false;
    }
    if (value < low) return false;
    out = static_cast<uint32_t>(value);
    return true;
}

// ---- the report --------------------------------------------------------------------------------------

struct Tally {
    int32_t wins = 0;
    int32_t games = 0;
};

std::string wilson(const Tally& t) { return WilsonText(t.wins, t.games); }

// The median and the 90th percentile of think times (tenths of a millisecond), in seconds.
std::string thinkTimes(std::vector<int32_t> times)
{
    if (times.empty()) return "no decisions";
    std::sort(times.begin(), times.end());
    const auto at = [&](double q) { return times[std::min(times.size() - 1, size_t(q * double(times.size())))] / 10000.0; };
    char text[96];
    std::snprintf(text, sizeof text, "median %.2f s, 90th percentile %.2f s over %zu decisions", at(0.5), at(0.9), times.size());
    return text;
}

// --compare: each game's decisions of the first policy's team asked again of another row, a
// line for every decision that differs and one for each game; the processes write their lines
// as they come, and the totals follow.
int compareGames(const Tournament& t, const std::vector<GameSpec>& specs, const QV::CConfigFile& config, int32_t row,
                 uint32_t jobs)
{
    std::vector<pid_t> children;
    for (uint32_t job = 0; job < jobs; ++job) {
        const pid_t child = fork();
        if (child != 0) {
            if (child > 0) children.push_back(child);
            continue;
        }
        for (size_t g = job; g < specs.size(); g += jobs) {
            const GameSpec& spec = specs[g];
            int32_t team = -1;
            for (int32_t seat = 0; seat < t.players && team < 0; ++seat)
                if (spec.policyOfSeat[size_t(seat)] == 0) team = TeamOfSeat(t, seat);
            const Comparison c = CompareRows(t, spec, config, team, row);
            std::string lines;
            char text[768];
            for (const ComparedDecision& d : c.decisions) {
                if (!d.differs) continue;
                std::snprintf(text, sizeof text,
                              "D %u turn %d step %d | row %d: %s (%.1f, %.1f, state %d) | row %d: %s (%.1f, %.1f, state %d) | winner %d -> %d\n",
                              spec.seed, d.own.turn, d.own.step, c.ownRow, d.own.text.c_str(), double(d.own.score),
                              double(d.own.secondScore), d.own.searchState, c.otherRow, d.other.text.c_str(),
                              double(d.other.score), double(d.other.secondScore), d.other.searchState, d.ownWinner,
                              d.otherWinner);
                lines += text;
            }
            std::snprintf(text, sizeof text, "G %u team %d row %d won %d decisions %zu differ %d other-better %d other-worse %d alike %d diverged %d%s%s\n",
                          spec.seed, team, c.ownRow, c.baseWinner == team ? 1 : 0, c.decisions.size(), c.differing,
                          c.otherBetter, c.otherWorse, c.alike, c.diverged, c.error.empty() ? "" : " error ",
                          c.error.c_str());
            lines += text;
            std::fputs(lines.c_str(), stdout);
            std::fflush(stdout);
        }
        _exit(0);
    }
    int failed = 0;
    for (const pid_t child : children) {
        int status = 0;
        if (waitpid(child, &status, 0) < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) ++failed;
    }
    return failed ? 1 : 0;
}

int usage()
{
    std::fprintf(stderr, "usage: arena [--data <folder>] [--games <n>] [--seed <n>] [-j <n>] [--players 2|4] [--teams]"
                         " [--policies <p>,<p>[,<p>,<p>]] [--decks <deck>,<deck>[,...]] [--max-turns <n>]"
                         " [--work-per-frame <n>] [--windows] [--playouts] [--depth-cuts] [--list] [--trace <game>] [--compare <row>] [--quiet]\n"
                         "       policies: search:<row 0..3>, simple, random; a deck SEALED:<seed> is built from that sealed pool\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    std::string data = BRANNOC_DATA_DIR;
    uint32_t games = 20;
    uint32_t seed = 1;
    uint32_t jobs = 1;
    uint32_t players = 2;
    uint32_t maxTurns = 200;
    uint32_t workPerFrame = uint32_t(AI::MAIN_JOB_WORK_PER_FRAME);
    bool quiet = false;
    bool list = false;
    int64_t traced = -1;     // the game --trace plays alone
    int64_t compareRow = -1; // the row --compare asks beside the first policy's
    Tournament t;
    std::string policyText = "search:0,simple";
    std::string deckText = "BRANNOC_EMBERGROVE,BRANNOC_DUSKTIDE";
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (!std::strcmp(arg, "--data") && hasValue) data = argv[++i];
        else if (!std::strcmp(arg, "--games") && hasValue) {
            if (!parseNumber(argv[++i], 1, 1000000, games)) return usage();
        } else if (!std::strcmp(arg, "--seed") && hasValue) {
            if (!parseNumber(argv[++i], 0, 4294967295u, seed)) return usage();
        } else if (!std::strcmp(arg, "-j") && hasValue) {
            if (!parseNumber(argv[++i], 1, MAX_JOBS, jobs)) return usage();
        } else if (!std::strncmp(arg, "-j", 2) && arg[2]) {
            if (!parseNumber(arg + 2, 1, MAX_JOBS, jobs)) return usage();
        } else if (!std::strcmp(arg, "--players") && hasValue) {
            if (!parseNumber(argv[++i], 2, 4, players) || players == 3) return usage();
        } else if (!std::strcmp(arg, "--max-turns") && hasValue) {
            if (!parseNumber(argv[++i], 1, 100000, maxTurns)) return usage();
        } else if (!std::strcmp(arg, "--work-per-frame") && hasValue) {
            if (!parseNumber(argv[++i], 0, 100000000, workPerFrame)) return usage();
        } else if (!std::strcmp(arg, "--teams")) t.teams = true;
        else if (!std::strcmp(arg, "--windows")) t.windows = true;
        else if (!std::strcmp(arg, "--playouts")) AI::SetTopRowPlayouts(true);
        else if (!std::strcmp(arg, "--further-horizon")) AI::SetTopRowRounds(AI::TopRowRounds::FURTHER_HORIZON);
        else if (!std::strcmp(arg, "--depth-cuts")) AI::SetTopRowRounds(AI::TopRowRounds::DEPTH_CUTS);
        else if (!std::strcmp(arg, "--quiet")) quiet = true;
        else if (!std::strcmp(arg, "--list")) list = true;
        else if (!std::strcmp(arg, "--trace") && hasValue) {
            uint32_t index = 0;
            if (!parseNumber(argv[++i], 0, 1000000, index)) return usage();
            traced = index;
        } else if (!std::strcmp(arg, "--compare") && hasValue) {
            uint32_t row = 0;
            if (!parseNumber(argv[++i], 0, 3, row)) return usage();
            compareRow = row;
        } else if (!std::strcmp(arg, "--policies") && hasValue) policyText = argv[++i];
        else if (!std::strcmp(arg, "--decks") && hasValue) deckText = argv[++i];
        else return usage();
    }
    t.players = int32_t(players);
    t.maxTurns = int32_t(maxTurns);
    t.workPerFrame = workPerFrame;
    if (t.teams && t.players != 4) {
        std::fprintf(stderr, "arena: --teams seats four players\n");
        return 2;
    }
    std::vector<std::string> policyNames = split(policyText);
    // Two policies for four seats: alternating round the table, or one for each team.
    if (policyNames.size() == 2 && t.players == 4) {
        const std::string a = policyNames[0];
        const std::string b = policyNames[1];
        policyNames = t.teams ? std::vector<std::string>{a, a, b, b} : std::vector<std::string>{a, b, a, b};
    }
    if (int32_t(policyNames.size()) != t.players) {
        std::fprintf(stderr, "arena: %zu policies for %d seats\n", policyNames.size(), t.players);
        return 2;
    }
    std::vector<std::string> labels; // the distinct policies, which the report counts by
    std::vector<int32_t> seatPolicy;
    for (const std::string& name : policyNames) {
        Policy policy;
        if (!ParsePolicy(name, policy)) {
            std::fprintf(stderr, "arena: the policy '%s' is not search:<0..3>, simple or random\n", name.c_str());
            return 2;
        }
        const auto found = std::find(labels.begin(), labels.end(), name);
        if (found == labels.end()) {
            labels.push_back(name);
            t.policies.push_back(policy);
        }
        seatPolicy.push_back(int32_t(std::find(labels.begin(), labels.end(), name) - labels.begin()));
    }
    for (const std::string& deck : split(deckText)) {
        std::wstring wide;
        for (char c : deck) wide.push_back(static_cast<unsigned char>(c));
        t.decks.push_back(wide);
    }
    if (t.decks.empty()) return usage();

    std::string error;
    if (!qv_UserFolder_UseForLogs("", error)) {
        std::fprintf(stderr, "arena: no folder for the log: %s\n", error.c_str());
        return 1;
    }
    VOR::CHeadlessGame game;
    VOR::CDataLoader::ContentSteps steps;
    AIPersonalityManager::InstallContentSteps(steps);
    game.SetContentSteps(steps);
    game.SetScriptStateCount(VOR::CScriptSystem::MAX_STATES);
    if (!game.LoadData(data, error)) {
        std::fprintf(stderr, "arena: %s\n", error.c_str());
        return 1;
    }
    std::vector<uint8_t> bytes;
    std::string why;
    if (!qv_File_ReadAll(qv_File_ResolvePath("CONFIGS\\GENERAL_CONFIG.XML"), bytes, 1u << 20, why)) {
        std::fprintf(stderr, "arena: the general configuration cannot be read: %s\n", why.c_str());
        return 1;
    }
    const QV::CConfigFile generalConfig(reinterpret_cast<const char*>(bytes.data()), bytes.size(), "GENERAL_CONFIG.XML");
    // Decks named "SEALED:<seed>": what "Build for me" makes of that sealed slot's pool.
    for (std::wstring& deck : t.decks) {
        uint32_t poolSeed = 0;
        if (!ParseSealedDeck(qv_WStrToUtf8(deck), poolSeed)) continue;
        std::string text;
        if (!EnterSealedDeck(poolSeed, text, error)) {
            std::fprintf(stderr, "arena: no deck built from the sealed pool of seed %u: %s\n", poolSeed, error.c_str());
            return 1;
        }
        deck = SealedDeckName(poolSeed);
        std::printf("built deck %s:\n%s", qv_WStrToUtf8(deck).c_str(), text.c_str());
    }

    const std::vector<GameSpec> specs = MakeGames(t, seatPolicy, seed, games);

    if (traced >= 0) {
        // One game of the tournament, in this process, with its course on standard output.
        if (size_t(traced) >= specs.size()) return usage();
        t.trace = true;
        const GameResult r = PlayGame(t, specs[size_t(traced)], generalConfig);
        std::printf("game %lld: winner team %d, %d turns, %s%s%s\n", static_cast<long long>(traced), r.winnerTeam, r.turns,
                    r.ending.c_str(), r.error.empty() ? "" : ", ", r.error.c_str());
        return r.finished ? 0 : 1;
    }
    if (compareRow >= 0) {
        if (t.policies[0].kind != Kind::SEARCH) {
            std::fprintf(stderr, "arena: --compare asks a row beside the first policy, which must search\n");
            return 2;
        }
        return compareGames(t, specs, generalConfig, int32_t(compareRow), jobs);
    }
    const auto started = std::chrono::steady_clock::now();
    std::vector<GameResult> results(specs.size());
    std::vector<int> pipes;
    std::vector<pid_t> children;
    for (uint32_t job = 0; job < jobs; ++job) {
        int fds[2];
        if (pipe(fds) != 0) return 1;
        const pid_t child = fork();
        if (child == 0) {
            close(fds[0]);
            FILE* out = fdopen(fds[1], "w");
            for (size_t g = job; g < specs.size(); g += jobs) {
                const std::string line = EncodeResult(PlayGame(t, specs[g], generalConfig));
                std::fputs(line.c_str(), out);
                std::fflush(out);
            }
            std::fclose(out);
            _exit(0);
        }
        close(fds[1]);
        pipes.push_back(fds[0]);
        children.push_back(child);
    }
    // Every process's pipe is read as its lines come (a result line carries each decision's think
    // time and may be long), so no process waits on a full pipe while another is read.
    size_t received = 0;
    std::vector<std::string> pending(pipes.size());
    std::vector<pollfd> open;
    for (int fd : pipes) open.push_back({fd, POLLIN, 0});
    size_t live = open.size();
    while (live > 0) {
        if (poll(open.data(), open.size(), -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (size_t i = 0; i < open.size(); ++i) {
            if (open[i].fd < 0 || !(open[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            char buffer[65536];
            const ssize_t got = read(open[i].fd, buffer, sizeof buffer);
            if (got <= 0) {
                close(open[i].fd);
                open[i].fd = -1;
                --live;
                continue;
            }
            pending[i].append(buffer, size_t(got));
            for (size_t end; (end = pending[i].find('\n')) != std::string::npos;) {
                const std::string line = pending[i].substr(0, end + 1);
                pending[i].erase(0, end + 1);
                GameResult r;
                if (!DecodeResult(line, r) || r.index < 0 || size_t(r.index) >= results.size()) continue;
                results[size_t(r.index)] = r;
                ++received;
                if (!quiet) std::fprintf(stderr, "\rarena: %zu of %zu games", received, results.size());
            }
        }
    }
    for (pid_t child : children) waitpid(child, nullptr, 0);
    if (!quiet) std::fprintf(stderr, "\n");
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();

    // Per policy: wins, by seat and by deck (a team's win counts for each policy seated in it).
    const size_t policyCount = t.policies.size();
    std::vector<Tally> overall(policyCount);
    std::vector<std::vector<Tally>> bySeat(policyCount, std::vector<Tally>(size_t(t.players)));
    std::vector<std::vector<Tally>> byDeck(policyCount, std::vector<Tally>(t.decks.size()));
    std::vector<int32_t> turns;
    std::map<std::string, int32_t> endings;
    int64_t fallbacks = 0;
    int64_t noResult = 0;
    int64_t watchdog = 0;
    int64_t decisions = 0;
    int64_t frames = 0;
    int32_t unfinished = 0;
    std::vector<std::array<int32_t, BAD_KINDS>> bad(policyCount, std::array<int32_t, BAD_KINDS>{});
    // Per policy: the search's decisions, fallbacks and unsettled decisions of the teams it holds
    // (a team's are the policy's of its first seat).
    std::vector<std::array<int64_t, 3>> searchCounts(policyCount, std::array<int64_t, 3>{});
    std::vector<std::array<std::string, BAD_KINDS>> example(policyCount);
    // Per policy: the think time of each decision its teams carried out.
    std::vector<std::vector<int32_t>> thinkOf(policyCount);
    for (const GameResult& r : results) {
        if (!r.error.empty()) std::fprintf(stderr, "arena: game %d: %s\n", r.index, r.error.c_str());
        if (!r.finished) ++unfinished;
        turns.push_back(r.turns);
        ++endings[r.ending];
        fallbacks += r.fallbacks;
        noResult += r.noResult;
        watchdog += r.watchdog;
        decisions += r.decisions;
        frames += r.frames;
        const GameSpec& spec = specs[size_t(r.index)];
        std::vector<bool> teamSeen(r.teamDecisions.size(), false);
        for (int32_t seat = 0; seat < t.players; ++seat) {
            const size_t team = size_t(TeamOfSeat(t, seat));
            if (team >= teamSeen.size() || teamSeen[team]) continue;
            teamSeen[team] = true;
            std::array<int64_t, 3>& c = searchCounts[size_t(spec.policyOfSeat[size_t(seat)])];
            c[0] += r.teamDecisions[team];
            c[1] += r.teamFallbacks[team];
            c[2] += r.teamUnsettled[team];
            std::vector<int32_t>& times = thinkOf[size_t(spec.policyOfSeat[size_t(seat)])];
            times.insert(times.end(), r.teamThinkTimes[team].begin(), r.teamThinkTimes[team].end());
        }
        std::vector<bool> counted(policyCount, false);
        for (int32_t seat = 0; seat < t.players; ++seat) {
            const size_t policy = size_t(spec.policyOfSeat[size_t(seat)]);
            const bool won = r.winnerTeam == TeamOfSeat(t, seat);
            Tally& s = bySeat[policy][size_t(seat)];
            Tally& d = byDeck[policy][size_t(spec.deckOfSeat[size_t(seat)])];
            ++s.games;
            ++d.games;
            s.wins += won;
            d.wins += won;
            if (!counted[policy]) {
                // A policy seated twice in one game (teams, or four seats) counts the game once.
                counted[policy] = true;
                ++overall[policy].games;
                bool anyWon = false;
                for (int32_t other = 0; other < t.players; ++other)
                    if (size_t(spec.policyOfSeat[size_t(other)]) == policy && r.winnerTeam == TeamOfSeat(t, other)) anyWon = true;
                overall[policy].wins += anyWon;
            }
        }
        for (const auto& [policy, counts] : r.bad)
            for (int32_t k = 0; k < BAD_KINDS; ++k) {
                bad[size_t(policy)][size_t(k)] += counts[size_t(k)];
                if (example[size_t(policy)][size_t(k)].empty()) example[size_t(policy)][size_t(k)] = r.example.at(policy)[size_t(k)];
            }
    }
    if (list) {
        // One line a game: its seed, each seat's policy and deck, the winner, turns, the search's
        // decisions carried out and fallbacks.
        for (const GameResult& r : results) {
            const GameSpec& spec = specs[size_t(r.index)];
            std::printf("game %d seed %u:", r.index, spec.seed);
            for (int32_t seat = 0; seat < t.players; ++seat)
                std::printf(" %s/%s", t.policies[size_t(spec.policyOfSeat[size_t(seat)])].label.c_str(),
                            qv_WStrToUtf8(t.decks[size_t(spec.deckOfSeat[size_t(seat)])]).c_str());
            std::string winner = "none";
            for (int32_t seat = 0; seat < t.players; ++seat)
                if (r.winnerTeam == TeamOfSeat(t, seat)) winner = t.policies[size_t(spec.policyOfSeat[size_t(seat)])].label;
            std::printf("; winner %s, %d turns, %lld decisions, %lld fallbacks, %s", winner.c_str(), r.turns,
                        static_cast<long long>(r.decisions), static_cast<long long>(r.fallbacks), r.ending.c_str());
            // A savable loss names its example (seed:turn), so the game can be traced.
            for (const auto& [policy, counts] : r.bad)
                if (counts[BAD_SAVABLE_LOSS] > 0)
                    std::printf(", savable loss of %s at %s", t.policies[size_t(policy)].label.c_str(),
                                r.example.at(policy)[BAD_SAVABLE_LOSS].c_str());
            std::printf("\n");
        }
    }
    std::sort(turns.begin(), turns.end());
    std::printf("%zu games, %d players%s, seeds %u..%u, %.1f s (%.2f games/s, %d jobs)\n", results.size(), t.players,
                t.teams ? " in two teams" : "", seed, seed + games - 1, wall, double(results.size()) / wall, int(jobs));
    for (size_t p = 0; p < policyCount; ++p) {
        std::printf("%s: wins %s\n", t.policies[p].label.c_str(), wilson(overall[p]).c_str());
        for (int32_t seat = 0; seat < t.players; ++seat)
            std::printf("    seat %d: %s\n", seat, wilson(bySeat[p][size_t(seat)]).c_str());
        for (size_t d = 0; d < t.decks.size(); ++d)
            std::printf("    deck %s: %s\n", qv_WStrToUtf8(t.decks[d]).c_str(), wilson(byDeck[p][d]).c_str());
        if (t.policies[p].kind == Kind::SEARCH) {
            const double played = double(std::max(overall[p].games, 1));
            std::printf("    search: %.1f decisions a game, %.2f fallbacks a game, %.2f taken unsettled a game (the think "
                        "time ran out first)\n",
                        double(searchCounts[p][0]) / played, double(searchCounts[p][1]) / played,
                        double(searchCounts[p][2]) / played);
            std::printf("    think time (row %d): %s\n", t.policies[p].row, thinkTimes(thinkOf[p]).c_str());
        }
        for (int32_t k = 0; k < BAD_KINDS; ++k) {
            const std::string& e = example[p][size_t(k)];
            std::printf("    %s: %d%s%s\n", BAD_NAMES[k], bad[p][size_t(k)], e.empty() ? "" : ", for example seed:turn[:card] ",
                        e.c_str());
        }
    }
    if (!turns.empty())
        std::printf("turns: median %d, range %d-%d\n", turns[turns.size() / 2], turns.front(), turns.back());
    std::printf("endings:");
    for (const auto& [ending, count] : endings) std::printf(" %s %d;", ending.c_str(), count);
    const double gameCount = results.empty() ? 1.0 : double(results.size());
    std::printf("\nsearch: %.2f fallbacks a game (%.2f for want of a search result: %.2f in 100 decisions), %lld "
                "decisions carried out, %lld watchdog answers, %.1f decisions/s of game time per process\n",
                double(fallbacks) / gameCount, double(noResult) / gameCount,
                decisions > 0 ? 100.0 * double(noResult) / double(decisions) : 0.0, static_cast<long long>(decisions),
                static_cast<long long>(watchdog),
                wall > 0 ? double(decisions) * double(jobs) / wall / double(jobs) : 0.0);
    (void)frames;
    return unfinished == 0 ? 0 : 1;
}

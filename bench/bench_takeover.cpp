// The computer taking over a departed participant's seat. BM_TakeOverAfterDeparture: from the
// host's decision that the participant left (NetNoteDeparture on its record, with the take-over
// setting on) through the duel's next frame (NetHandleDepartures hands the seat to the computer
// opponent) to the opponent's first decision for the seat; BM_TakeOverLocally: the same seat
// handed to the same opponent directly (CPlayer::HandOverToAI) at the same position, the first
// frame of the same seed's duel, to its first decision. Goal: at most 1.2x plus one frame. Both
// report the wall time (ms) and the frames it took; one fresh headless game an iteration, our
// decks, window durations 0, a quarter-second frame on the game's scripted clock.
#include "ai/AIPersonalityManager.h"
#include "ai/ComputerOpponent.h"
#include "engine/net/DataDist.h"
#include "game/network/NetDepartures.h"
#include "game/network/NetGame.h"
#include "game/network/NetLobbySlots.h"
#include "game/network/NetPlayers.h"
#include "rules/duel/Duel.h"
#include "rules/duel/HeadlessGame.h"
#include "rules/duel/Player.h"
#include "rules/duel/TurnStructure.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;
const std::string CORE = (std::filesystem::path(BRANNOC_SOURCE_DIR) / "data" / "Data_Core").string();
constexpr int32_t SEAT = 257; // the first team's seat, whose turn comes first
constexpr int64_t FRAME_LIMIT = 4000;

void Reset()
{
    NET::NetClearPlayers();
    NET::NetClearDepartures();
    NET::NetAITakeover = false;
    NET::NetSetGameMode(NET::NET_MODE_NONE);
    DDClearHostFlag();
}

// One game: both seats human at the start (nobody decides), then the seat handed over on the
// first frame, by the departure or directly; the game stops at the opponent's first decision.
void Run(benchmark::State& state, bool departure)
{
    VOR::CHeadlessGame game;
    std::string error;
    if (!game.LoadData(CORE, error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    if (!AIPersonalityManager::Get()) AIPersonalityManager::Create().Load();
    double totalMs = 0;
    int64_t totalFrames = 0, runs = 0;
    for (auto _ : state) {
        Reset();
        AI::CComputerOpponent opponent;
        VOR::HeadlessGameOptions o;
        o.seed = 7;
        o.frameSeconds = 0.25f;
        o.computer = &opponent;
        o.maxFrames = FRAME_LIMIT;
        Clock::time_point from;
        int64_t frames = 0;
        bool handed = false, decided = false;
        o.onStarted = [](VOR::CDuel& duel) {
            for (VOR::CPlayer* p : duel.GetPlayers()) p->TakeBackFromAI();
        };
        o.onFrame = [&](VOR::CDuel& duel) {
            if (!handed) {
                handed = true;
                from = Clock::now();
                VOR::CPlayer* seat = duel.FindPlayerByUniqueId(SEAT);
                if (!seat) return;
                if (departure) {
                    // The host hears the participant is gone: the record becomes this machine's
                    // computer, and the duel's frame hands the seat over.
                    NET::NetAITakeover = true;
                    NET::NetSetGameMode(NET::NET_MODE_PLAYING);
                    DDSetHostFlag();
                    NET::NetPlayerInfo* record = NET::NetPlayerInfo::Init(NET::NET_REMOTE_INDEX, NET::NET_REMOTE_HUMAN, nullptr, 0, 0);
                    record->teamIndex = 0;
                    record->playerIndex = 0;
                    record->name = seat->GetName();
                    NET::NetNoteDeparture(*record);
                    NET::NetHandleDepartures(duel);
                } else {
                    seat->HandOverToAI(true);
                }
                return;
            }
            ++frames;
            if (!decided && opponent.GetTotals().decisions > 0) {
                decided = true;
                totalMs += std::chrono::duration<double, std::milli>(Clock::now() - from).count();
                totalFrames += frames;
                ++runs;
                duel.GetTurnStructure().SetGameOver(true);
            }
        };
        game.Run(o);
        if (!decided) {
            state.SkipWithError("the computer made no decision for the seat");
            break;
        }
    }
    Reset();
    if (runs == 0) return;
    state.counters["to_first_decision_ms"] = totalMs / double(runs);
    state.counters["frames"] = double(totalFrames) / double(runs);
}

void BM_TakeOverAfterDeparture(benchmark::State& state) { Run(state, true); }
BENCHMARK(BM_TakeOverAfterDeparture)->Iterations(5)->Unit(benchmark::kMillisecond);

void BM_TakeOverLocally(benchmark::State& state) { Run(state, false); }
BENCHMARK(BM_TakeOverLocally)->Iterations(5)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();

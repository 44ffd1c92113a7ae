// Paying a mana cost without asking: {3}{W} from 20 untapped basic lands (four of each colour),
// with the hand holding eleven castable creatures of fixed colours, so the generic rest is paid
// around a full reserve list (ten entries, each one a playability check); and the same payment
// with an empty hand. Each round pays, taps the chosen lands and untaps them again. A game of our
// decks (seed 7) is dealt first; undo recording is off so the history does not grow.
#include "engine/data/ConfigFile.h"
#include "rules/cards/DataLoader.h"
#include "rules/duel/Ability.h"
#include "rules/duel/DeckObjects.h"
#include "rules/duel/Duel.h"
#include "rules/duel/HeadlessGame.h"
#include "rules/duel/ManaPayment.h"
#include "rules/duel/Object.h"
#include "rules/duel/Player.h"
#include "rules/duel/TurnStructure.h"
#include "rules/duel/ZoneContainers.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

using namespace VOR;

namespace {

const std::string CORE = (std::filesystem::path(BRANNOC_SOURCE_DIR) / "data" / "Data_Core").string();

CObject* MakeCard(CDuel& duel, CPlayer& owner, const wchar_t* name, ZoneNumber zone)
{
    CardSpecPtr spec = CDataLoader::Instance()->GetCard(name, CARD_LOAD_FULL);
    if (!spec) return nullptr;
    auto object = std::make_unique<CObject>(&duel, spec, &owner, static_cast<ObjectId>(spec->GetOrreryNumber()), true, 0,
                                            false);
    CObject* raw = object.get();
    owner.GetDeckObjects().objects.push_back(std::move(object));
    duel.RegisterObject(static_cast<int32_t>(raw->GetId()), raw);
    raw->MoveToZone(zone, &owner, -1, 0, false);
    PerformQueuedZoneMoves(duel);
    return raw->GetZone() == zone ? raw : nullptr;
}

void BM_PayFromTwentySources(benchmark::State& state)
{
    const bool fullReserve = state.range(0) != 0;
    CHeadlessGame game;
    std::string error;
    if (!game.LoadData(CORE, error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    QV::CConfigFile config("CONFIGS\\GENERAL_CONFIG.XML");
    CHeadlessShell shell;
    shell.SetGeneralConfig(&config);
    DuelServices services;
    services.shell = &shell;
    const CDuelConfig setup = TwoSeatConfig(L"BRANNOC_EMBERGROVE", L"BRANNOC_DUSKTIDE", PLAYER_KIND_LOCAL_HUMAN,
                                            PLAYER_KIND_LOCAL_HUMAN);
    std::unique_ptr<CDuel> duel = CDuel::Create(setup, services, error);
    if (!duel) {
        state.SkipWithError(error.c_str());
        return;
    }
    duel->StartGame(false, true, 7);
    CPlayer* player = duel->GetPlayers()[0];
    if (!duel->GetTurnStructure().IsOnActiveTeam(player)) player = duel->GetPlayers()[1];
    duel->GetTurnStructure().EnterStep(STEP_MAIN_1);
    duel->GetUndoBuffer().Suppress();
    // Only the cards the benchmark puts there: the dealt hand goes back to the library.
    while (!player->GetHand().empty()) player->GetHand().front()->MoveToZone(ZONE_LIBRARY, player, -1, 0, false);
    std::vector<CObject*> lands;
    for (const wchar_t* name : {L"PLAINS", L"ISLAND", L"SWAMP", L"MOUNTAIN", L"FOREST"})
        for (int i = 0; i < 4; ++i) lands.push_back(MakeCard(*duel, *player, name, ZONE_BATTLEFIELD));
    if (fullReserve) {
        for (const wchar_t* name :
             {L"SALTMARSH_SCOUT", L"FOGBOUND_WATCHER", L"CARRION_BAT", L"HOLLOWFOLK_GHOUL", L"CINDERFOOT_RAIDER",
              L"CINDRAK_WHELP", L"BRAMBLEHEART_SPROUT", L"THORNVEIL_STAG", L"SUNWARD_PIKEMAN", L"PALE_ROAD_LANCER",
              L"ELDERBARK_GUARDIAN"}) {
            CObject* card = MakeCard(*duel, *player, name, ZONE_HAND);
            if (!card || card->CheckPlayable(player, nullptr, false, false, true, nullptr, false) != AVAILABILITY_AVAILABLE) {
                state.SkipWithError("a hand card cannot be cast");
                return;
            }
        }
    }
    for (CObject* land : lands) {
        if (!land) {
            state.SkipWithError("a land could not be put onto the battlefield");
            return;
        }
        land->SetTapped(false);
    }
    const CManaCost cost(L"{3}{W}");
    for (auto _ : state) {
        CManaCost paid;
        if (!CManaPayment::PayManaCost(*player, cost, 0, &paid)) {
            state.SkipWithError("the cost could not be paid");
            return;
        }
        benchmark::DoNotOptimize(paid);
        for (CObject* land : lands) land->SetTapped(false);
    }
}
BENCHMARK(BM_PayFromTwentySources)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();

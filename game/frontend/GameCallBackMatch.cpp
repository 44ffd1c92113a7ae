// The "game" object's questions about the seats and the running match beyond the duel itself: the
// start screen's press, Dovrin's matches, the person's card zoom, the HUD's player and its slots,
// the team arrangement, the ended duel's battlefield, the campaign's main plane and its lost
// match, the practice duel, the challenge automation's challenge, the storefront's offers, the
// backdrop's picture swap and the versus transition's pictures.
#include "game/frontend/GameCallBack.h"

#include "game/campaign/Campaign2.h"
#include "game/campaign/CampaignManager2.h"
#include "game/content/AssetManager.h"
#include "game/content/ContentManager.h"
#include "game/frontend/BackgroundPlaneManager.h"
#include "game/frontend/HudItemCallBack.h"
#include "game/frontend/PlayerCallBack.h"
#include "game/gfx/DuelPresentation.h"
#include "game/gfx/board/TableView.h"
#include "game/gfx/controller/PersonSeat.h"
#include "game/player/Player.h"
#include "game/player/PlayerSlots.h"
#include "game/player/UserOptions.h"
#include "game/shell/Game.h"
#include "game/shell/GameDuel.h"
#include "game/shell/GameFlow.h"

#include "ai/AIPersonality.h"
#include "ai/AIPersonalityManager.h"
#include "engine/script/IStack.h"
#include "rules/duel/Duel.h"
#include "rules/duel/Player.h"
#include "rules/duel/Team.h"

#include <string>

namespace {

// The persona of the campaign's Dovrin (a campaign match names its computer opponents by persona).
constexpr const wchar_t* DOVRIN_PERSONA = L"DOVRIN";

// The local player slots a controller seat can take (the four seats' slots).
constexpr int32_t LOCAL_SLOTS = 4;

// The asset type of the personas' large pictures in the player-asset store.
constexpr int32_t LARGE_PERSONA_ASSETS = 4;

// The front end's screens an offer's menu opens (the "screen_id" numbers of the scripts).
constexpr int32_t SCREEN_MAIN_MENU = 1;
constexpr int32_t SCREEN_DECK_MANAGER = 5;
constexpr int32_t SCREEN_EXPANSION_CAMPAIGN = 10;

CGame* game() { return CGame::Get(); }

CPlayerSlots* playerSlots()
{
    CGame* g = game();
    return g ? g->GetPlayerSlots() : nullptr;
}

VOR::CDuel* runningDuel()
{
    CGame* g = game();
    return g ? g->GetDuel() : nullptr;
}

bool dovrinMatch()
{
    const CampaignManager2* campaigns = CampaignManager2::Instance();
    const CampaignMatch2* match = campaigns ? campaigns->PlayingMatch() : nullptr;
    if (!match) return false;
    for (const CampaignMatch2AI& opponent : match->opponents)
        if (opponent.name == DOVRIN_PERSONA) return true;
    return false;
}

GFX::PersonSeat* attachedPersonSeat()
{
    CGame* g = game();
    GFX::PersonSeat* seat = g ? g->MenuPersonSeat() : nullptr;
    return seat && seat->Attached() ? seat : nullptr;
}

// The storefront's offer of the content pack whose id the stack holds (popped). Without the pack
// (or while a scan for packs rebuilds the list) nil is pushed in its place and the answer is null.
const ContentPack* poppedOffer(IStack& stack)
{
    int32_t id = -1;
    stack.PopS32(id);
    const ContentManager* packs = ContentManager::Instance();
    const ContentPack* pack = packs && !packs->IsBusy() ? packs->FindPack(id) : nullptr;
    if (!pack) stack.PushNil();
    return pack;
}

} // namespace

// int controller: the start screen's press of a controller (0-3). The player slot seated at that
// controller becomes the active slot; when none is, the first local slot without a seat takes the
// controller and becomes active. Pushes the active slot, or -1 (nothing changes) for another
// controller, without player slots or with every local slot seated elsewhere.
int CGameCallBack::PressStartLogic(IStack& stack)
{
    int32_t controller = -1;
    stack.PopS32(controller);
    CPlayerSlots* slots = playerSlots();
    Player* player = nullptr;
    if (slots && controller >= 0 && controller < 4) {
        player = slots->FindPlayerSlot(controller, true);
        for (int32_t n = 0; n < LOCAL_SLOTS && !player; ++n) {
            Player* free = slots->GetPlayer(n);
            if (!free || free->controllerSeat >= 0) continue;
            slots->AssignPlayerSeat(n, controller, true);
            player = free;
        }
    }
    if (player) slots->SetActiveSlot(player->slotIndex);
    stack.PushS32(player ? player->slotIndex : -1);
    return 1;
}

// The playing campaign match is Dovrin's: one of its computer opponents is his persona.
int CGameCallBack::IsDovrinMatch(IStack& stack)
{
    stack.PushBool(dovrinMatch());
    return 1;
}

// Dovrin's match is being duelled: his match plays and its duel runs.
int CGameCallBack::IsActiveGameDovrin(IStack& stack)
{
    stack.PushBool(dovrinMatch() && runningDuel() != nullptr);
    return 1;
}

// How far the person's seat has zoomed a table card: 0 none, 1 while a card zooms in or out, 2 a
// card zoomed; 0 without the person's seat.
int CGameCallBack::GetCardZoomingAmount(IStack& stack)
{
    int32_t amount = 0;
    if (GFX::PersonSeat* seat = attachedPersonSeat()) {
        const int32_t code = seat->Presentation()->Table().GetSeatView(seat->Hooks().OwnSeat().seat).code;
        if (code == GFX::TableView::STATE_TABLE_ZOOM || code == GFX::TableView::STATE_TABLE_UNZOOM) amount = 1;
        else if (code == GFX::TableView::STATE_TABLE_ZOOMED) amount = 2;
    }
    stack.PushS32(amount);
    return 1;
}

// The drawn duel's HUD chooses its player again (the first local human still in the game);
// false while no HUD is drawn.
int CGameCallBack::SetupHUD(IStack& stack)
{
    CGame* g = game();
    stack.PushBool(g && g->ChooseDuelHudPlayer());
    return 1;
}

// int slot: the HUD quadrant of the duel player the profile of player slot `slot` plays (the
// local player at that slot's controller), as "HUD:GetQuadrant" gives it; 4294967295 for a slot
// without a seat or a player in the duel, or while no duel is drawn.
int CGameCallBack::GetHudIndexFromSlotIndex(IStack& stack)
{
    int32_t slot = -1;
    stack.PopS32(slot);
    const CPlayerSlots* slots = playerSlots();
    const Player* profile = slots && slot >= 0 ? slots->GetPlayer(slot) : nullptr;
    VOR::CDuel* duel = runningDuel();
    int32_t index = -1;
    if (profile && profile->controllerSeat >= 0 && duel)
        for (const VOR::CPlayer* player : duel->GetPlayers())
            if (player && player->IsLocalHuman() && player->HasLocalInput() && player->GetInputIndex() == profile->controllerSeat)
                index = player->GetPlayerIndex();
    stack.PushDouble(double(index >= 0 ? CHudItemCallBack::QuadrantOf(index) : 4294967295u));
    return 1;
}

// int player: where the running duel's player with that player index sits among the teams: its
// team's index, its place in its team (from 0) and its team's size; three nils without the player.
int CGameCallBack::GetPlayerIdTeamArrangement(IStack& stack)
{
    int32_t index = -1;
    stack.PopS32(index);
    const VOR::CPlayer* found = nullptr;
    if (VOR::CDuel* duel = runningDuel())
        for (const VOR::CPlayer* player : duel->GetPlayers())
            if (player && player->GetPlayerIndex() == index && player->GetTeam()) found = player;
    if (!found) {
        for (int i = 0; i < 3; ++i) stack.PushNil();
        return 3;
    }
    stack.PushS32(found->GetTeam()->GetIndex());
    stack.PushS32(found->GetIndexInTeam());
    stack.PushS32(int32_t(found->GetTeam()->GetPlayerCount()));
    return 3;
}

// [bool view = true]: the ended menu duel's battlefield held on the table for the person to look
// at, or let go (the duel then leaves as its game-over time has run out). Pushes whether it is
// viewed now: false for a duel not over, already being left, or without a menu duel.
int CGameCallBack::ViewEndGameBattlefield(IStack& stack)
{
    bool view = true;
    if (stack.Size() > 0) stack.PopBool(view);
    CGame* g = game();
    stack.PushBool(g && g->ViewEndGameBattlefield(view));
    return 1;
}

// [int plane]: the backdrop behind the campaign's map shows that plane (the current campaign
// match's plane without one); false for a plane the backdrop does not list, without a match or
// backdrop.
int CGameCallBack::SetMainCampaignPlane(IStack& stack)
{
    int32_t plane = -1;
    if (stack.Size() > 0) {
        stack.PopS32(plane);
    } else {
        const CampaignManager2* campaigns = CampaignManager2::Instance();
        const CampaignMatch2* match = campaigns ? campaigns->CurrentMatch() : nullptr;
        if (match) plane = match->plane;
    }
    CBackgroundPlaneManager* planes = CBackgroundPlaneManager::Get();
    stack.PushBool(planes && plane >= 0 && planes->SelectPlane(plane));
    return 1;
}

// The campaign match played last, when the player has not beaten it, starts again (as
// "startCampaignMatch" starts it). False without such a match, for a beaten match, while a duel
// loads or runs, or when the match does not start (no longer available).
int CGameCallBack::ResumeLostGame(IStack& stack)
{
    CampaignManager2* campaigns = CampaignManager2::Instance();
    const CampaignMatch2* match = campaigns ? campaigns->PlayingMatch() : nullptr;
    const CGame* g = game();
    const bool busy = !g || g->IsLoading() || runningDuel() != nullptr;
    const bool lost = match && campaigns->GetMatchState(*match) < 0;
    stack.PushBool(lost && !busy && campaigns->StartMatch(match->campaign_id, match->id, true));
    return 1;
}

// A practice duel runs or loads: a duel set up in the menus against the computer (game type 3,
// not the graphical test scene), which earns no campaign progress.
int CGameCallBack::IsPracticeMatch(IStack& stack)
{
    const GameFlow* flow = GameFlow::Get();
    IMenuDuel* menu = IMenuDuel::Get();
    const bool practice = flow && menu && flow->gameType == GameFlow::TYPE_MENU_DUEL && !menu->LastSetup().humanDeck.empty() &&
                          (menu->MenuDuel() != nullptr || menu->IsDuelLoading());
    stack.PushBool(practice);
    return 1;
}

// int position: the challenge "ChallengeAuto:Start()" loads, by its place in the challenge list
// (0-based); -1 the front end's duel again. False (the choice kept) for another place.
int CGameCallBack::SetChallengeAutoID(IStack& stack)
{
    int32_t position = -1;
    stack.PopS32(position);
    GameFlow* flow = GameFlow::Get();
    stack.PushBool(flow && flow->SetChallengeAutoPosition(position));
    return 1;
}

// int id: the storefront's offer of content pack `id` as the content manager lists it: its name
// and its state; nil without the pack (or while a scan for packs rebuilds the list).
int CGameCallBack::GetOfferById(IStack& stack)
{
    const ContentPack* pack = poppedOffer(stack);
    if (!pack) return 1;
    stack.PushWideStringAsWidestr(pack->name);
    stack.PushS32(pack->state);
    return 2;
}

// int id: the front end's screen that shows what content pack `id` brings (its "screen_id"): the
// expansion campaign for a pack with campaign content, else the deck manager for one with decks,
// else the main menu; nil without the pack.
int CGameCallBack::GetOfferMenuById(IStack& stack)
{
    const ContentPack* pack = poppedOffer(stack);
    if (!pack) return 1;
    const uint32_t kinds = pack->contentFlags[0];
    stack.PushS32((kinds & ContentKind::CAMPAIGN) != 0 ? SCREEN_EXPANSION_CAMPAIGN
                  : (kinds & ContentKind::DECK) != 0   ? SCREEN_DECK_MANAGER
                                                       : SCREEN_MAIN_MENU);
    return 1;
}

// The backdrop may show another plane's pictures: it lists more than one plane and is not loading
// the remaining planes' pictures.
int CGameCallBack::CanSwapImages(IStack& stack)
{
    const CBackgroundPlaneManager* planes = CBackgroundPlaneManager::Get();
    stack.PushBool(planes && !planes->Loading() && planes->NumPlanes() > 1);
    return 1;
}

// The versus transition's two pictures: the primary local profile's persona picture (the player-asset
// store's large persona of the profile's chosen persona) and the computer's (the large avatar of
// the persona the last duel set-up chose); nil for either that is missing.
int CGameCallBack::LoadVsTrans(IStack& stack)
{
    std::string human;
    const Player* profile = ChoosePlayerSlot(playerSlots(), PlayerSlotChoice::PRIMARY_LOCAL);
    const UserOptions* options = profile ? profile->options.get() : nullptr;
    const PlayerAssetStore* assets = options ? AssetStore() : nullptr;
    const auto* pictures = assets ? assets->List(LARGE_PERSONA_ASSETS) : nullptr;
    if (pictures)
        for (const auto& picture : *pictures)
            if (picture && picture->id == int32_t(options->U32(OptionsAt::PERSONA))) human = picture->imagePath;
    std::string computer;
    IMenuDuel* menu = IMenuDuel::Get();
    const AIPersonalityManager* personas = AIPersonalityManager::Get();
    if (menu && personas && !menu->LastSetup().persona.empty()) {
        const std::string& id = menu->LastSetup().persona;
        const auto found = personas->GetPersonas().find(std::wstring(id.begin(), id.end()));
        if (found != personas->GetPersonas().end() && found->second) computer = found->second->GetLargeAvatarPath();
    }
    for (const std::string* path : {&human, &computer}) {
        if (path->empty()) stack.PushNil();
        else stack.PushString(*path);
    }
    return 2;
}

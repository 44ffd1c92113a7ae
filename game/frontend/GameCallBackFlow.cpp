// The "game" object's questions about the running match - the tutorial's, a challenge's, an
// encounter's, the campaign's playing match - the campaign match start, the in-duel menus and the
// planar die's last roll, the current plane's picture, the turn order and the person's control
// prompts; the planar die through the person's seat, the players' titles, sealed boosters and
// content packs.
#include "game/frontend/GameCallBack.h"

#include "game/automation/DebugMenu.h"
#include "game/campaign/Campaign2.h"
#include "game/campaign/CampaignManager2.h"
#include "game/campaign/ChallengeManager.h"
#include "game/content/AssetManager.h"
#include "game/content/ContentManager.h"
#include "game/frontend/FrontEndManager.h"
#include "game/frontend/PlayerCallBack.h"
#include "game/gfx/DuelPresentation.h"
#include "game/gfx/board/TableView.h"
#include "game/gfx/controller/ControlPrompts.h"
#include "game/gfx/controller/ControllerActions.h"
#include "game/gfx/controller/PersonSeat.h"
#include "game/player/Player.h"
#include "game/player/PlayerSlots.h"
#include "game/player/UserOptions.h"
#include "game/shell/Game.h"
#include "game/shell/GameDuel.h"
#include "game/shell/GameFlow.h"
#include "game/shell/InGameMenu.h"
#include "game/tutorial/TutorialHooks.h"
#include "game/tutorial/TutorialManager.h"

#include "ai/AIPersonality.h"
#include "ai/AIPersonalityManager.h"
#include "engine/data/TextTable.h"
#include "engine/script/IStack.h"
#include "engine/system/Utf.h"
#include "rules/cards/CardSpec.h"
#include "rules/duel/Duel.h"
#include "rules/duel/Object.h"
#include "rules/duel/Player.h"
#include "rules/duel/TurnStructure.h"

namespace {

constexpr const char* PAUSED_IMAGE_FOLDER = "Content\\Art_Assets\\Frontend\\paused_images\\";

const CampaignMatch2* playingMatch()
{
    const CampaignManager2* campaigns = CampaignManager2::Instance();
    return campaigns ? campaigns->PlayingMatch() : nullptr;
}

std::wstring textOf(const std::wstring& key) { return key.empty() ? std::wstring() : qv_TextTable_Get(key); }

// A network duel is playing (its duel loaded at this machine).
bool networkDuel()
{
    const GameFlow* flow = GameFlow::Get();
    CGame* game = CGame::Get();
    return flow && game && game->GetDuel() && flow->gameType == GameFlow::TYPE_NETWORK;
}

// The human the in-duel menus are for: the menu duel's, else the first local human of the duel.
VOR::CPlayer* localHuman()
{
    if (IMenuDuel* menu = IMenuDuel::Get())
        if (VOR::CPlayer* human = menu->MenuHuman()) return human;
    CGame* game = CGame::Get();
    VOR::CDuel* duel = game ? game->GetDuel() : nullptr;
    if (!duel) return nullptr;
    for (VOR::CPlayer* player : duel->GetPlayers())
        if (player && player->GetKind() == VOR::PLAYER_KIND_LOCAL_HUMAN) return player;
    return nullptr;
}

GFX::PersonSeat* personSeat()
{
    CGame* game = CGame::Get();
    GFX::PersonSeat* seat = game ? game->MenuPersonSeat() : nullptr;
    return seat && seat->Attached() ? seat : nullptr;
}

// The persona of a computer player of the running duel: the one with that player index (any
// player index when negative: the first computer player); null without one.
const AIPersonality* computerPersona(int32_t index)
{
    CGame* game = CGame::Get();
    VOR::CDuel* duel = game ? game->GetDuel() : nullptr;
    if (!duel) return nullptr;
    for (const VOR::CPlayer* player : duel->GetPlayers()) {
        if (!player || !player->IsComputer() || (index >= 0 && player->GetPlayerIndex() != index)) continue;
        // The players' personas are the persona manager's own.
        const AIPersonalityManager* personas = AIPersonalityManager::Get();
        const VOR::CPersonaWeights* weights = player->GetPersona();
        if (!personas || !weights) return nullptr;
        for (const auto& entry : personas->GetPersonas())
            if (static_cast<const VOR::CPersonaWeights*>(entry.second.get()) == weights) return entry.second.get();
        const AIPersonality& fallback = personas->GetDefaultPersona();
        return static_cast<const VOR::CPersonaWeights*>(&fallback) == weights ? &fallback : nullptr;
    }
    return nullptr;
}

// Pops the optional player index and pushes that computer player's avatar path (nil without a
// computer player, its persona or the picture).
int pushComputerAvatar(IStack& stack, const std::string& (AIPersonality::*path)() const)
{
    int32_t index = -1;
    if (stack.Size() > 0) stack.PopS32(index);
    const AIPersonality* persona = computerPersona(index);
    if (persona && !(persona->*path)().empty()) stack.PushString((persona->*path)());
    else stack.PushNil();
    return 1;
}

} // namespace

int CGameCallBack::IsActiveMatchTutorial(IStack& stack)
{
    const CGame* game = CGame::Get();
    stack.PushBool(game && game->GetTutorial() && game->GetTutorial()->IsActive());
    return 1;
}

int CGameCallBack::IsActiveMatchChallenge(IStack& stack)
{
    CGame* game = CGame::Get();
    stack.PushBool(game && game->GetChallenges().IsActive() && !game->GetChallenges().IsEncounterRunning());
    return 1;
}

int CGameCallBack::IsActiveGameEncounter(IStack& stack)
{
    CGame* game = CGame::Get();
    stack.PushBool(game && game->GetChallenges().IsEncounterRunning());
    return 1;
}

int CGameCallBack::IsActiveGameMultiplayer(IStack& stack)
{
    const GameFlow* flow = GameFlow::Get();
    stack.PushBool(flow && flow->gameType == GameFlow::TYPE_NETWORK);
    return 1;
}

int CGameCallBack::GetActiveCampaignIntroTitle(IStack& stack)
{
    if (const CampaignMatch2* match = playingMatch()) stack.PushWideStringAsWidestr(textOf(match->intro_title));
    else stack.PushNil();
    return 1;
}

int CGameCallBack::GetActiveCampaignIntroDescription(IStack& stack)
{
    if (const CampaignMatch2* match = playingMatch()) stack.PushWideStringAsWidestr(textOf(match->intro_description_tag));
    else stack.PushNil();
    return 1;
}

int CGameCallBack::GetActiveCampaignIntroPausedImage(IStack& stack)
{
    if (const CampaignMatch2* match = playingMatch()) stack.PushString(PAUSED_IMAGE_FOLDER + qv_WStrToUtf8(match->paused_image));
    else stack.PushNil();
    return 1;
}

int CGameCallBack::GetActiveCampaignPausedDetails(IStack& stack)
{
    const CampaignMatch2* match = playingMatch();
    if (!match) {
        for (int i = 0; i < 3; ++i) stack.PushNil();
        return 3;
    }
    stack.PushString(PAUSED_IMAGE_FOLDER + qv_WStrToUtf8(match->paused_image));
    stack.PushWideStringAsWidestr(textOf(match->name_tag));
    stack.PushWideStringAsWidestr(textOf(match->intro_description_tag));
    return 3;
}

// A campaign match is playing (a duel of the campaign map, not a lesson of the tutorial).
int CGameCallBack::IsMatchTypeCampaign(IStack& stack)
{
    const CampaignMatch2* match = playingMatch();
    stack.PushBool(match && match->type != MATCH_TUTORIAL);
    return 1;
}

int CGameCallBack::IsMatchTypeRiftwalk(IStack& stack)
{
    const CampaignMatch2* match = playingMatch();
    stack.PushBool(match && match->type == MATCH_RIFTWALK);
    return 1;
}

int CGameCallBack::IsSealedMatch(IStack& stack)
{
    const CampaignMatch2* match = playingMatch();
    stack.PushBool(match && (match->type == MATCH_SEALED_DUEL || match->type == MATCH_SEALED_MINI_DUEL));
    return 1;
}

// The playing match's plane; 0 without one or when it names none.
int CGameCallBack::GetCampaignPlane(IStack& stack)
{
    const CampaignMatch2* match = playingMatch();
    stack.PushS32(match && match->plane > 0 ? match->plane : 0);
    return 1;
}

int CGameCallBack::startCampaignMatch(IStack& stack)
{
    int32_t campaign = 1, match = 1;
    // Both may be left out.
    if (stack.Size() > 0) stack.PopS32(campaign);
    if (stack.Size() > 0) stack.PopS32(match);
    CampaignManager2* campaigns = CampaignManager2::Instance();
    stack.PushBool(campaigns && campaigns->StartMatch(campaign, match, true));
    return 1;
}

int CGameCallBack::ToggleInDuelMenu(IStack&)
{
    InGameMenu* menu = InGameMenu::Get();
    if (!menu) return 0;
    if (menu->IsOpen()) menu->SetPlayer(nullptr);
    // A network duel is not paused: the in-game menu would hold this machine's rules alone.
    else if (!networkDuel()) menu->SetPlayer(localHuman());
    return 0;
}

int CGameCallBack::ToggleInDuelCheatMenu(IStack&)
{
    CGame* game = CGame::Get();
    // The developers' menu: a player's run has none to open.
    if (DebugMenu* debug = game && game->GetDuel() && game->DeveloperMode() ? game->GetDebugMenu() : nullptr)
        debug->SetOpen(!debug->IsOpen());
    return 0;
}

// The avatar the human's profile chose (the primary profile's, as "player:GetAvatarID" answers
// it); 0 without a profile.
int CGameCallBack::GetHumanPlayerLargeAvatarId(IStack& stack)
{
    CGame* game = CGame::Get();
    const Player* profile = ChoosePlayerSlot(game ? game->GetPlayerSlots() : nullptr, PlayerSlotChoice::PRIMARY_PROFILE);
    const UserOptions* options = profile ? profile->options.get() : nullptr;
    stack.PushS32(options ? int32_t(options->U32(OptionsAt::PERSONA)) : 0);
    return 1;
}

int CGameCallBack::GetLocalPlayersLastRoll(IStack& stack)
{
    const VOR::CPlayer* human = localHuman();
    stack.PushS32(human ? human->GetLastPlanarDieRoll() : 0);
    return 1;
}

// The lesson has a hint message to show, or shows one.
int CGameCallBack::IsTutHintActive(IStack& stack)
{
    const CGame* game = CGame::Get();
    const tutorial::TutorialHooks* hooks = game && game->GetTutorial() && game->GetTutorial()->IsActive() ? game->GetTutorialHooks()
                                                                                                          : nullptr;
    stack.PushBool(hooks && (hooks->IsHintMessagePending() || hooks->IsShowingHintMessage()));
    return 1;
}

// The person's control prompts changed since the HUD last drew them (false without the person's
// seat); the HUD clears the flag once it has.
int CGameCallBack::RefreshControlDisplay(IStack& stack)
{
    GFX::PersonSeat* seat = personSeat();
    stack.PushBool(seat && seat->Controller().Prompts().Changed());
    return 1;
}

int CGameCallBack::ResetRefreshControlDisplay(IStack&)
{
    if (GFX::PersonSeat* seat = personSeat()) seat->Controller().Prompts().ResetChanged();
    return 0;
}

// The picture of the duel's current plane: its card's art rectangle u0, v0, u1, v1 and its art id
// (the card's file name when it has none); nil without a plane in play.
int CGameCallBack::GetCurrentPlaneArtData(IStack& stack)
{
    CGame* game = CGame::Get();
    VOR::CDuel* duel = game ? game->GetDuel() : nullptr;
    const VOR::CObject* plane = duel && duel->HasPlanes() ? duel->GetActivePlane() : nullptr;
    const VOR::CCardSpec* spec = plane ? plane->GetSpec() : nullptr;
    if (!spec) {
        stack.PushNil();
        return 1;
    }
    float u0 = 0.0f, v0 = 0.0f, u1 = 1.0f, v1 = 1.0f;
    spec->GetArtUV(u0, v0, u1, v1);
    stack.PushScalar(u0);
    stack.PushScalar(v0);
    stack.PushScalar(u1);
    stack.PushScalar(v1);
    stack.PushString(qv_WStrToUtf8(spec->HasArtId() ? spec->GetArtId() : spec->GetFileName()));
    return 5;
}

// The duel's turns go the other way round the table.
int CGameCallBack::TurnOrderIsReversed(IStack& stack)
{
    CGame* game = CGame::Get();
    const VOR::CDuel* duel = game ? game->GetDuel() : nullptr;
    stack.PushBool(duel && duel->GetTurnStructure().IsTurnOrderReversed());
    return 1;
}

// The playing match is the tutorial's last lesson, against Tavika.
int CGameCallBack::IsTavikaMatch(IStack& stack)
{
    const CampaignManager2* campaigns = CampaignManager2::Instance();
    const CampaignMatch2* match = playingMatch();
    const Campaign2* campaign = match ? campaigns->FindCampaign(GameFlow::TUTORIAL_CAMPAIGN) : nullptr;
    stack.PushBool(campaign && campaign->matches.size() > GameFlow::TUTORIAL_BOSS_MATCH &&
                   match->campaign_id == campaign->id && match->id == campaign->matches[GameFlow::TUTORIAL_BOSS_MATCH].id);
    return 1;
}

// Where leaving the duel returns to; pushes whether the kind was taken.
int CGameCallBack::SetQuitDestinationMenu(IStack& stack)
{
    int32_t kind = 0;
    stack.PopS32(kind);
    GameFlow* flow = GameFlow::Get();
    stack.PushBool(flow && flow->SetQuitDestination(kind));
    return 1;
}

// Whether the content packs are being looked for (a scan runs); false before the game has its
// content manager.
int CGameCallBack::CheckContent(IStack& stack)
{
    const CGame* game = CGame::Get();
    const ContentManager* packs = game ? game->GetContentManager() : nullptr;
    stack.PushBool(packs && packs->IsBusy());
    return 1;
}

// Asks for a scan for new content packs: it runs once the main menu shows with no load, duel or
// scan running.
int CGameCallBack::CheckForContentPacks(IStack&)
{
    if (CGame* game = CGame::Get()) game->RequestContentScan();
    return 0;
}

// The pictures of a computer player of the duel ([int player index]; the first computer player
// without one): its persona's large avatar, and its small one for the slim panels.
int CGameCallBack::GetAIPlayerLargeAvatarPath(IStack& stack) { return pushComputerAvatar(stack, &AIPersonality::GetLargeAvatarPath); }

int CGameCallBack::GetAIPlayerSlimAvatarPath(IStack& stack) { return pushComputerAvatar(stack, &AIPersonality::GetSmallAvatarPath); }

// ---- the front end's refresh requests, the loading screen's picture, the versus transition ----------

namespace {

int pushRefreshRequest(IStack& stack, size_t which)
{
    const CGame* game = CGame::Get();
    stack.PushBool(game && game->FrontEndRefreshRequested(which));
    return 1;
}

int clearRefreshRequest(size_t which)
{
    if (CGame* game = CGame::Get()) game->ClearFrontEndRefresh(which);
    return 0;
}

} // namespace

int CGameCallBack::RefreshDecks(IStack& stack) { return pushRefreshRequest(stack, CGame::FRONT_END_REFRESH_DECKS); }

int CGameCallBack::ClearRefreshDecks(IStack&) { return clearRefreshRequest(CGame::FRONT_END_REFRESH_DECKS); }

int CGameCallBack::EmptyDecks(IStack& stack) { return pushRefreshRequest(stack, CGame::FRONT_END_EMPTY_DECKS); }

int CGameCallBack::ClearEmptyDecks(IStack&) { return clearRefreshRequest(CGame::FRONT_END_EMPTY_DECKS); }

// The loading screen shows at most one picture: the one the online content chose.
int CGameCallBack::GetLoadingImageCount(IStack& stack)
{
    const CGame* game = CGame::Get();
    stack.PushS32(game && !game->LoadingScreenPicture().empty() ? 1 : 0);
    return 1;
}

int CGameCallBack::GetLoadingImagePath(IStack& stack)
{
    int32_t number = 0;
    stack.PopS32(number);
    const CGame* game = CGame::Get();
    if (game && number == 1 && !game->LoadingScreenPicture().empty()) stack.PushString(game->LoadingScreenPicture());
    else stack.PushNil();
    return 1;
}

int CGameCallBack::StartVsTrans(IStack&)
{
    if (CGame* game = CGame::Get()) game->SetVersusTransition(true);
    return 0;
}

int CGameCallBack::StopVsTrans(IStack&)
{
    if (CGame* game = CGame::Get()) game->SetVersusTransition(false);
    return 0;
}

// The face the table's die showed for the drawn duel's last planar die roll (0 blank, 1 chaos, 2
// the rift); -1 before any roll or without a drawn duel.
int CGameCallBack::ReturnDieResult(IStack& stack)
{
    const CGame* game = CGame::Get();
    const GFX::CDuelPresentation* presentation = game ? game->MenuPersonPresentation() : nullptr;
    stack.PushS32(presentation ? presentation->LastPlanarDieResult() : -1);
    return 1;
}

// ---- the planar die through the person's seat, the players' titles, sealed boosters, content
// packs and the control legend ---------------------------------------------------------------------

namespace {

// The asset type of the players' titles in the player-asset store.
constexpr int32_t TITLE_ASSETS = 6;

// The person's seat rolls the planar die on the active plane, as a click on the plane does: the
// seat's reticule goes to the plane, and the seat's controller rolls (a roll whose mana the
// person must choose zooms the plane for the payment first). The table keeps entities for the
// battlefield's cards only; while it has none for the plane the seat's roll is made as the
// controller makes it, without the reticule. False without the person's seat on a duel with
// planes, while the seat waits (paused, the end of the game viewed) or when the rules refuse the
// roll.
bool rollPersonsDie()
{
    GFX::PersonSeat* seat = personSeat();
    CGame* game = CGame::Get();
    VOR::CDuel* duel = game ? game->GetDuel() : nullptr;
    GFX::CDuelPresentation* presentation = seat ? seat->Presentation() : nullptr;
    VOR::CObject* plane = presentation && duel && duel->HasPlanes() ? duel->GetActivePlane() : nullptr;
    if (!plane) return false;
    const GFX::ControllerGate gate = seat->Hooks().Gate();
    if (gate.paused || gate.endGameViewed) return false;
    const GFX::ControllerSeat own = seat->Hooks().OwnSeat();
    if (!own.player) return false;
    GFX::TableEntity* entity = presentation->Table().FindEntityForCard(*plane);
    if (!entity) {
        GFX::PersonSeatHooks& hooks = seat->Hooks();
        return GFX::RollPlanarDieOn(*own.player, plane, false, [&] { return hooks.ZoomPlaneForPayment(own, *plane); }) !=
               GFX::PLANAR_ROLL_REFUSED;
    }
    GFX::Reticule& reticule = presentation->Table().GetReticule(own.seat);
    if (reticule.Current() != entity) reticule.MoveTo(entity, seat->Hooks().Now());
    return reticule.Current() == entity && seat->Controller().RollPlanarDie(own);
}

const PlayerAssetStore* frontEndAssets()
{
    const FrontEndManager* frontEnd = FrontEndManager::Instance();
    return frontEnd ? frontEnd->Assets() : nullptr;
}

std::function<const PlayerAssetStore*()>& titleStore()
{
    static std::function<const PlayerAssetStore*()> store = frontEndAssets;
    return store;
}

// The text of a title of the player-asset store; empty when the store lists no such title.
std::wstring titleText(int32_t id)
{
    const PlayerAssetStore* assets = titleStore()();
    const auto* titles = assets ? assets->List(TITLE_ASSETS) : nullptr;
    if (!titles) return {};
    for (const auto& title : *titles)
        if (title && title->id == id) return qv_TextTable_Get(title->titleKey);
    return {};
}

} // namespace

void CGameCallBack::SetTitleStore(std::function<const PlayerAssetStore*()> store)
{
    titleStore() = store ? std::move(store) : frontEndAssets;
}

const PlayerAssetStore* CGameCallBack::AssetStore() { return titleStore()(); }

int CGameCallBack::HighlightDie(IStack& stack)
{
    bool on = true;
    stack.PopBool(on);
    CGame* game = CGame::Get();
    stack.PushBool(game && game->HighlightMenuDie(on));
    return 1;
}

int CGameCallBack::DieSelect(IStack& stack)
{
    stack.PushBool(rollPersonsDie());
    return 1;
}

// The title the player of the running duel with that player index shows: the title its local
// player record carries (the profile's chosen title), by the player-asset store's titles; nil
// for a computer or remote player, without a duel, or for a title the store does not list.
int CGameCallBack::GetPlayerTitle(IStack& stack)
{
    int32_t index = -1;
    stack.PopS32(index);
    CGame* game = CGame::Get();
    VOR::CDuel* duel = game ? game->GetDuel() : nullptr;
    std::wstring text;
    if (duel)
        for (const VOR::CPlayer* player : duel->GetPlayers())
            if (player && player->GetPlayerIndex() == index && player->GetLocalInfo())
                text = titleText(player->GetLocalInfo()->GetTitleId());
    if (text.empty()) stack.PushNil();
    else stack.PushWideStringAsWidestr(text);
    return 1;
}

// [int count = 1]: boosters added to the sealed deck of the primary local profile's current
// sealed slot, and the profiles' save asked for; false (nothing changes) without a profile or a
// sealed deck in that slot, or for a count below 1 or one the deck's booster count cannot hold.
int CGameCallBack::AddBooster(IStack& stack)
{
    int32_t count = 1;
    if (stack.Size() > 0) stack.PopS32(count);
    CGame* game = CGame::Get();
    CPlayerSlots* slots = game ? game->GetPlayerSlots() : nullptr;
    Player* profile = ChoosePlayerSlot(slots, PlayerSlotChoice::PRIMARY_LOCAL);
    UserOptions* options = profile ? profile->options.get() : nullptr;
    const int32_t slot = options ? options->Byte(OptionsAt::SEALED_SLOT) : -1;
    const DeckRecord* deck = options && options->SealedDecks().count(slot) ? options->FindDeck(slot) : nullptr;
    const bool fits = deck && count >= 1 && count <= 255 - int32_t(deck->boosterCount);
    const bool added = fits && options->AddSealedBoosters(slot, count);
    if (added) slots->RequestProfileSave();
    stack.PushBool(added);
    return 1;
}

// int pack: whether the content pack is installed (pack 0, the game's own content, always is);
// false while a scan for packs runs (its list is being rebuilt) or before the content manager.
int CGameCallBack::TestContent(IStack& stack)
{
    int32_t pack = 0;
    stack.PopS32(pack);
    const CGame* game = CGame::Get();
    const ContentManager* packs = game ? game->GetContentManager() : nullptr;
    stack.PushBool(pack == 0 || (packs && !packs->IsBusy() && packs->FindPack(pack) != nullptr));
    return 1;
}

// int glyph[, int group = 0]: the control whose prompt the person's control legend shows on that
// pad button (glyphs 0 A ... 6 Back; group 1 the second row); -1 for an empty slot, a glyph
// outside 0-6 or without the person's seat.
int CGameCallBack::ControlToDisplay(IStack& stack)
{
    int32_t glyph = GFX::GLYPH_NONE, group = 0;
    stack.PopS32(glyph);
    if (stack.Size() > 0) stack.PopS32(group);
    GFX::PersonSeat* seat = personSeat();
    stack.PushS32(seat ? seat->Controller().Prompts().ShownControl(glyph, group) : -1);
    return 1;
}

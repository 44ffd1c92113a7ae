// The "game" object's questions about the running match - the tutorial's, a challenge's, an
// encounter's, the campaign's playing match - the campaign match start, the in-duel menus and the
// planar die's last roll.
#include "game/GameCallBack.h"

#include "game/Game.h"
#include "game/GameDuel.h"
#include "game/GameFlow.h"
#include "game/InGameMenu.h"
#include "game/automation/DebugMenu.h"
#include "game/campaign/Campaign2.h"
#include "game/campaign/CampaignManager2.h"
#include "game/campaign/ChallengeManager.h"
#include "game/tutorial/TutorialManager.h"

#include "engine/data/TextTable.h"
#include "engine/script/IStack.h"
#include "engine/system/Utf.h"
#include "rules/duel/Duel.h"
#include "rules/duel/Player.h"

namespace {

// Image names are appended directly, so the trailing separator has to stay.
constexpr const char* PAUSED_IMAGE_FOLDER = "Content\\Art_Assets\\Frontend\\paused_images\\";

// Gives null both when there is no campaign manager and when no match is playing, so the callers
// below need just one test.
const CampaignMatch2* playingMatch()
{
    const CampaignManager2* campaigns = CampaignManager2::Instance();
    return campaigns ? campaigns->PlayingMatch() : nullptr;
}

// An empty key gives an empty text without going to the text table.
std::wstring textOf(const std::wstring& key) { return key.empty() ? std::wstring() : qv_TextTable_Get(key); }

// The human the in-duel menus are for: the menu duel's, else the first local human of the duel.
VOR::CPlayer* localHuman()
{
    // A menu duel without a human does not end the search; the game's own duel is asked next.
    if (IMenuDuel* menu = IMenuDuel::Get())
        if (VOR::CPlayer* human = menu->MenuHuman()) return human;
    CGame* game = CGame::Get();
    VOR::CDuel* duel = game ? game->GetDuel() : nullptr;
    if (!duel) return nullptr;
    // The list is walked in the duel's player order, and null entries are passed over.
    for (VOR::CPlayer* player : duel->GetPlayers())
        if (player && player->GetKind() == VOR::PLAYER_KIND_LOCAL_HUMAN) return player;
    return nullptr;
}

} // namespace

// Like the other questions here, it pushes its answer on the stack and returns how many values it
// pushed. A missing game or tutorial answers false.
int CGameCallBack::IsActiveMatchTutorial(IStack& stack)
{
    const CGame* game = CGame::Get();
    stack.PushBool(game && game->GetTutorial() && game->GetTutorial()->IsActive());
    return 1;
}

// An encounter runs through the same challenge manager, so it is ruled out here; while one runs,
// this is false and IsActiveGameEncounter is true.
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

// Asks the flow record and not the game object; without a flow the answer is false.
int CGameCallBack::IsActiveGameMultiplayer(IStack& stack)
{
    const GameFlow* flow = GameFlow::Get();
    stack.PushBool(flow && flow->gameType == GameFlow::TYPE_NETWORK);
    return 1;
}

// Nil means that no match is playing. A playing match whose title key is empty gives an empty
// string instead, so a script can tell the two apart.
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

// The image name is converted to UTF-8 before it is joined to the folder. The name is not checked,
// so a match without an image gives the folder alone.
int CGameCallBack::GetActiveCampaignIntroPausedImage(IStack& stack)
{
    if (const CampaignMatch2* match = playingMatch()) stack.PushString(PAUSED_IMAGE_FOLDER + qv_WStrToUtf8(match->paused_image));
    else stack.PushNil();
    return 1;
}

// Pushes image path, name and description in that order, and three values in either case.
int CGameCallBack::GetActiveCampaignPausedDetails(IStack& stack)
{
    const CampaignMatch2* match = playingMatch();
    if (!match) {
        // One nil for each value, so a script that assigns three results gets the same count with
        // or without a match.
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

// Two match types count as sealed, the full duel and the mini duel; both have to be listed here.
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
    // Negative planes are folded into 0 as well: -1 gives 0, while 3 stays 3.
    stack.PushS32(match && match->plane > 0 ? match->plane : 0);
    return 1;
}

int CGameCallBack::startCampaignMatch(IStack& stack)
{
    // These values stand for whatever the script leaves out: no arguments start campaign 1, match
    // 1, and a single argument 2 starts campaign 2, match 1.
    int32_t campaign = 1, match = 1;
    // Both may be left out.
    if (stack.Size() > 0) stack.PopS32(campaign);
    // The size is tested again because the first pop has already taken one argument away.
    if (stack.Size() > 0) stack.PopS32(match);
    CampaignManager2* campaigns = CampaignManager2::Instance();
    // False when there is no campaign manager, else what StartMatch reports.
    stack.PushBool(campaigns && campaigns->StartMatch(campaign, match, true));
    return 1;
}

// The menu is opened and closed through its player: null closes it, a human opens it. With no
// local human found, the closed menu is handed null. Nothing is pushed, hence the 0 returned.
int CGameCallBack::ToggleInDuelMenu(IStack&)
{
    InGameMenu* menu = InGameMenu::Get();
    if (!menu) return 0;
    if (menu->IsOpen()) menu->SetPlayer(nullptr);
    else menu->SetPlayer(localHuman());
    return 0;
}

int CGameCallBack::ToggleInDuelCheatMenu(IStack&)
{
    CGame* game = CGame::Get();
    // The debug menu is fetched only while the game has a duel, so outside one the call does
    // nothing.
    if (DebugMenu* debug = game && game->GetDuel() ? game->GetDebugMenu() : nullptr) debug->SetOpen(!debug->IsOpen());
    return 0;
}

int CGameCallBack::GetLocalPlayersLastRoll(IStack& stack)
{
    const VOR::CPlayer* human = localHuman();
    // 0 stands for having no local human.
    stack.PushS32(human ? human->GetLastPlanarDieRoll() : 0);
    return 1;
}

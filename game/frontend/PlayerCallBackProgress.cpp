// The "player" object's methods over the profile service, the promotion screens, the pad, the
// duel and the campaign's tutorial matches, and the statistics that sum several counters.
#include "game/frontend/PlayerCallBack.h"

#include "game/frontend/BackgroundPlaneManager.h"

#include "game/campaign/Campaign2.h"
#include "game/campaign/CampaignManager2.h"
#include "game/content/ContentManager.h"
#include "game/network/NetLobbyData.h"
#include "game/player/Awards.h"
#include "game/player/Player.h"
#include "game/player/PlayerSlots.h"
#include "game/player/UserOptions.h"
#include "game/shell/Game.h"
#include "game/shell/GameFlow.h"

#include "engine/data/TextTable.h"
#include "engine/input/Pad.h"
#include "engine/net/DataDist.h"
#include "engine/script/IStack.h"
#include "engine/sound/SoundSystem.h"
#include "engine/system/Clock.h"
#include "engine/system/Utf.h"
#include "rules/cards/Deck.h"
#include "rules/duel/Duel.h"
#include "rules/duel/Player.h"

#include <array>
#include <cmath>
#include <cstdio>

namespace {

constexpr int32_t TUTORIAL_CAMPAIGN = GameFlow::TUTORIAL_CAMPAIGN;
constexpr size_t TUTORIAL_BOSS_MATCH = GameFlow::TUTORIAL_BOSS_MATCH;
constexpr size_t TUTORIAL_KEPT_MATCH = 6;
// A profile notice names files and reasons of any length: its text is never cut.
constexpr size_t kWholeText = std::wstring::npos;
// Statistics of the colour totals: spells cast from 22, lands tapped from 27, W U B R G.
constexpr int32_t STAT_SPELLS_CAST = 22;
constexpr int32_t STAT_LANDS_TAPPED = 27;
constexpr int32_t PROMO_LAST = 10;
// The network's sealed two-player game.
constexpr int32_t NET_GAME_SEALED = 10;

UserOptions* optionsOf(Player* p) { return p ? p->options.get() : nullptr; }

uint32_t statSum(const Player& p, std::initializer_list<int32_t> indices)
{
    uint32_t total = 0;
    for (int32_t i : indices) total += uint32_t(p.GetStat(i));
    return total;
}

// A progress state of a match lives in its campaign's progress record (see CampaignManager2).
int8_t* matchState(uint8_t* record, int32_t id)
{
    if (!record || id < 1 || id > record[3]) return nullptr;
    return reinterpret_cast<int8_t*>(record + 4 + id);
}

} // namespace

PlayerCallBackServices PlayerCallBackServices::Defaults()
{
    PlayerCallBackServices s;
    s.mainDuel = [] {
        CGame* game = CGame::Get();
        return game ? game->GetDuel() : nullptr;
    };
    s.networkGameType = [] { return DDGetRunLevel() == 3 ? NET::NetGameType : -1; };
    // The backdrop's plane file names each plane's text key.
    s.planeNameKey = [](int32_t plane) {
        const CBackgroundPlaneManager* planes = CBackgroundPlaneManager::Get();
        const std::string key = planes ? planes->NameKey(plane) : std::string();
        return std::wstring(key.begin(), key.end());
    };
    s.packState = [](int32_t pack) {
        const ContentManager* content = ContentManager::Instance();
        const ContentPack* found = content ? content->FindPack(pack) : nullptr;
        return found ? found->state : -1;
    };
    s.rumble = [](int32_t pad) {
        // Both motors, half strength for half a second from the clock's current second.
        qv_Pad_StartVibration(pad > 15 ? -1 : pad, 0.5f, 0.5f, std::floor(qv_Time_Seconds()));
    };
    s.awardColour = [](Player* player, int32_t colour) { Awards::AwardAvatar(player, colour); };
    return s;
}

// ---- profiles and promotions ----------------------------------------------------------------------

int CPlayerCallBack::CreateProfile(IStack&)
{
    CPlayerSlots* slots = m_slots ? m_slots() : nullptr;
    if (!slots || !slots->CreateDefaultProfile()) return 0;
    // The new profile keeps the volumes the player has been hearing (chosen before it was made).
    Player* p = slots->GetPlayer(slots->ActiveSlot());
    if (p && p->loaded && p->options) {
        p->options->SetFloat(OptionsAt::MUSIC_VOLUME, qv_MusicVolume);
        p->options->SetFloat(OptionsAt::SFX_VOLUME, qv_EffectsVolume);
        slots->RequestProfileSave();
    }
    return 0;
}

// Whether the front end's player (the active slot) holds a profile, so that what is done is kept.
int CPlayerCallBack::HasProfile(IStack& stack)
{
    CPlayerSlots* slots = m_slots ? m_slots() : nullptr;
    const Player* p = slots ? slots->GetPlayer(slots->ActiveSlot()) : nullptr;
    stack.PushBool(p && p->loaded);
    return 1;
}

// Whether the active slot's profile was refused and the person has not said what comes in its
// place: no profile is made there quietly, the menus ask first.
int CPlayerCallBack::ProfileWaitsForChoice(IStack& stack)
{
    CPlayerSlots* slots = m_slots ? m_slots() : nullptr;
    const Player* p = slots ? slots->GetPlayer(slots->ActiveSlot()) : nullptr;
    stack.PushBool(p && !p->loaded && p->notice == Player::Notice::REFUSED);
    return 1;
}

// The text key of the profile notice waiting for the person's answer ("" when none waits).
int CPlayerCallBack::GetProfileNotice(IStack& stack)
{
    CPlayerSlots* slots = m_slots ? m_slots() : nullptr;
    stack.PushString(slots && slots->NoticeOpen() ? slots->LastNotice().key : "");
    return 1;
}

// The notice's text: its key's text with the reason and the file it names in its "%s" places.
int CPlayerCallBack::GetProfileNoticeText(IStack& stack)
{
    CPlayerSlots* slots = m_slots ? m_slots() : nullptr;
    if (!slots || !slots->NoticeOpen()) {
        stack.PushWideStringAsWidestr(L"");
        return 1;
    }
    const CPlayerSlots::ShownNotice& notice = slots->LastNotice();
    const std::wstring key = qv_Utf8ToWStr(notice.key);
    stack.PushWideStringAsWidestr(
        FormatUnlockText(qv_TextTable_Find(key), {qv_Utf8ToWStr(notice.reason), qv_Utf8ToWStr(notice.file)}, kWholeText));
    return 1;
}

// What quitting now would lose: the text of "UI_SAVEGAME_UNSAVED_AT_QUIT" with the reason the
// profile's last write failed, while a signed-in profile's changes could not be written; "" when
// everything is on disk.
int CPlayerCallBack::GetUnsavedProfileText(IStack& stack)
{
    stack.Clear();
    CPlayerSlots* slots = m_slots ? m_slots() : nullptr;
    const std::string why = slots ? slots->UnsavedBecause() : std::string();
    stack.PushWideStringAsWidestr(why.empty() ? std::wstring()
                                              : FormatUnlockText(qv_TextTable_Find(L"UI_SAVEGAME_UNSAVED_AT_QUIT"), {qv_Utf8ToWStr(why)}, kWholeText));
    return 1;
}

// The person's answer: "new" starts a profile in place of the refused one, "retry" tries the
// failed save again, "continue" goes on as things are. True when the notice is answered (a retry
// that fails again keeps it open, its reason brought up to date).
int CPlayerCallBack::AnswerProfileNotice(IStack& stack)
{
    std::string answer;
    if (stack.Size() > 0) stack.PopString(answer);
    stack.Clear();
    CPlayerSlots* slots = m_slots ? m_slots() : nullptr;
    if (!slots) {
        stack.PushBool(false);
        return 1;
    }
    const int32_t slot = slots->NoticeOpen() ? slots->LastNotice().slot : slots->ActiveSlot();
    bool done = true;
    if (answer == "new") done = slots->StartNewProfile(slot) != nullptr;
    else if (answer == "retry") done = slots->RetrySave(slot);
    if (done) slots->CloseNotice();
    // For whoever watches the run, as the notice itself is printed.
    std::printf("profile notice answered: %s (%s)\n", answer.c_str(), done ? "done" : "not done");
    std::fflush(stdout);
    stack.PushBool(done);
    return 1;
}

int CPlayerCallBack::SecondRun(IStack& stack)
{
    const UserOptions* options = optionsOf(slot(PlayerSlotChoice::PRIMARY_LOCAL));
    stack.PushBool(!options || !options->IsRewardAwarded(2));
    return 1;
}

int CPlayerCallBack::GetCurrentPromoMenu(IStack& stack)
{
    const UserOptions* options = optionsOf(slot(PlayerSlotChoice::PRIMARY_PROFILE));
    const uint32_t code = options ? uint32_t(options->Byte(CampaignAt::PENDING_PROMO)) | uint32_t(options->Byte(CampaignAt::PENDING_PROMO + 1)) << 8 : 0;
    stack.PushDouble(double(code));
    return 1;
}

int CPlayerCallBack::ClearCurrentPromoMenu(IStack&)
{
    Player* p = slot(PlayerSlotChoice::PRIMARY_PROFILE);
    if (UserOptions* options = optionsOf(p)) {
        options->SetByte(CampaignAt::PENDING_PROMO, 0);
        options->SetByte(CampaignAt::PENDING_PROMO + 1, 0);
        requestProfileSave();
    }
    return 0;
}

int32_t NextPromoMenu(const UserOptions* options, int32_t current, bool backwards, const std::function<int32_t(int32_t)>& packState)
{
    if (!options) return current;
    const int32_t step = backwards ? -1 : 1;
    const bool inGroup = current >= 7 && current <= 9;
    for (int32_t b = current + step; b >= 0 && b <= PROMO_LAST; b += step) {
        if (inGroup && b >= 7 && b <= 9) continue;
        if (b == 5 && !(packState && packState(1) == 1)) continue;
        if (options->IsRewardAwarded(b)) return b;
    }
    return current;
}

int CPlayerCallBack::GetNextPromoMenu(IStack& stack)
{
    int32_t current = 0;
    bool backwards = false;
    // Both arguments may be left out (a try-pop raises on a missing value).
    if (stack.Size() > 0) stack.PopS32(current);
    if (stack.Size() > 0) stack.PopBool(backwards);
    const UserOptions* options = optionsOf(slot(PlayerSlotChoice::PRIMARY_PROFILE));
    stack.PushDouble(double(uint32_t(NextPromoMenu(options, current, backwards, m_services.packState))));
    return 1;
}

int CPlayerCallBack::RumblePrimaryPlayerController(IStack&)
{
    if (const Player* p = slot(PlayerSlotChoice::PRIMARY_LOCAL); p && m_services.rumble) m_services.rumble(p->slotIndex);
    return 0;
}

int CPlayerCallBack::GetPlayerDetails(IStack& stack)
{
    int32_t n = 0;
    stack.PopS32(n);
    Player* p = slot(PlayerSlotChoice::PROFILE_N, n);
    const UserOptions* options = optionsOf(p);
    if (!options) {
        for (int i = 0; i < 4; ++i) stack.PushNil();
        return 4;
    }
    const std::u16string name = p->DisplayName();
    stack.PushWideStringAsWidestr(qv_Utf16ToWStr(name));
    const auto deck = VOR::CDeckTable::Instance().FindDeckByUid(int32_t(options->U32(OptionsAt::CURRENT_DECK)));
    if (deck && !deck->GetName().empty()) stack.PushString(qv_WStrToUtf8(deck->GetName()));
    else stack.PushNil();
    const uint32_t persona = options->U32(OptionsAt::PERSONA);
    if (m_services.personaImage && m_services.personaImage(persona)) stack.PushS32(int32_t(persona));
    else stack.PushNil();
    stack.PushDouble(double(uint32_t(p->slotIndex)));
    return 4;
}

int CPlayerCallBack::ChangeSinglePlayerCampaignAIDeck(IStack& stack)
{
    int32_t campaignId = 0, match = 0;
    uint32_t opponent = 0;
    std::wstring name, deck;
    stack.PopS32(campaignId).PopS32(match).PopU32(opponent).PopWideString(name).PopWideString(deck);
    CampaignManager2* campaigns = CampaignManager2::Instance();
    Campaign2* campaign = campaigns ? campaigns->FindCampaign(campaignId) : nullptr;
    if (!campaign || match < 0 || size_t(match) >= campaign->matches.size()) return 0;
    CampaignMatch2& record = campaign->matches[size_t(match)];
    if (opponent >= record.opponents.size()) return 0;
    record.opponents[opponent].name = name;
    record.opponents[opponent].deck = deck;
    return 0;
}

// ---- statistics over several counters -------------------------------------------------------------

int CPlayerCallBack::GetNumberOfRiftwalkGamesWon(IStack& stack)
{
    const Player* p = slot(PlayerSlotChoice::CURRENT);
    const int32_t net = m_services.networkGameType ? m_services.networkGameType() : -1;
    const GameFlow* flow = GameFlow::Get();
    if (p && ((net >= 7 && net <= 9) || (flow && flow->gameType == 11))) stack.PushDouble(double(statSum(*p, {4, 5, 6, 11, 12, 13, 18, 19, 20})));
    else stack.PushNil();
    return 1;
}

int CPlayerCallBack::GetNum2HGGamesWon(IStack& stack)
{
    const Player* p = slot(PlayerSlotChoice::CURRENT);
    const int32_t net = m_services.networkGameType ? m_services.networkGameType() : -1;
    const GameFlow* flow = GameFlow::Get();
    if (p && (net == 5 || (flow && (flow->gameType == 3 || flow->gameType == 6)))) stack.PushDouble(double(statSum(*p, {7, 14, 21})));
    else stack.PushNil();
    return 1;
}

SpellsAndLands SpellsCastAndLandsTapped(const Player& p)
{
    SpellsAndLands result;
    for (int32_t i = 0; i < 5; ++i) {
        result.totals[size_t(i)] = uint32_t(p.GetStat(STAT_SPELLS_CAST + i)) + uint32_t(p.GetStat(STAT_LANDS_TAPPED + i));
        result.sum += result.totals[size_t(i)];
        if (result.totals[size_t(i)] != 0 && (result.leading < 0 || result.totals[size_t(i)] > result.totals[size_t(result.leading)]))
            result.leading = i;
    }
    return result;
}

int CPlayerCallBack::GetNumOfSpellsCastAndLandsTapped(IStack& stack)
{
    Player* p = slot(PlayerSlotChoice::PRIMARY_PROFILE);
    if (!p) return 0;
    const SpellsAndLands result = SpellsCastAndLandsTapped(*p);
    stack.PushDouble(double(result.sum));
    for (uint32_t total : result.totals) stack.PushDouble(double(total));
    for (int32_t i = 0; i < 5; ++i) stack.PushBool(i == result.leading);
    if (result.leading >= 0 && m_services.awardColour) m_services.awardColour(p, result.leading);
    return 11;
}

// ---- the duel ----------------------------------------------------------------------------------------

namespace {
VOR::CPlayer* duelPlayerWithIndex(VOR::CDuel* duel, int32_t index)
{
    if (!duel) return nullptr;
    for (VOR::CPlayer* player : duel->GetPlayers())
        if (player && player->GetPlayerIndex() == index) return player;
    return nullptr;
}
} // namespace

int CPlayerCallBack::IsOutOfGame(IStack& stack)
{
    CPlayerSlots* slots = m_slots ? m_slots() : nullptr;
    VOR::CDuel* duel = m_services.mainDuel ? m_services.mainDuel() : nullptr;
    VOR::CPlayer* player = slots ? duelPlayerWithIndex(duel, slots->ActiveSlot()) : nullptr;
    if (player) stack.PushBool(player->IsOutOfTheGame());
    else stack.PushNil();
    return 1;
}

int CPlayerCallBack::UpdatePlanarDieRollCost(IStack& stack)
{
    int32_t index = 0;
    stack.PopS32(index);
    const GameFlow* flow = GameFlow::Get();
    if (index < 0 || index > 3 || !flow || !flow->inDuel) return 0;
    VOR::CDuel* duel = m_services.mainDuel ? m_services.mainDuel() : nullptr;
    if (VOR::CPlayer* player = duelPlayerWithIndex(duel, index); player && m_services.planarDieCost) m_services.planarDieCost(*player);
    return 0;
}

// ---- the tutorial campaign ---------------------------------------------------------------------------

int CPlayerCallBack::HasPlayerBeatenTavika(IStack& stack)
{
    CampaignManager2* campaigns = CampaignManager2::Instance();
    const Campaign2* campaign = campaigns ? campaigns->FindCampaign(TUTORIAL_CAMPAIGN) : nullptr;
    // Without the campaign or its match nobody has beaten it.
    const bool beaten = campaign && campaign->matches.size() > TUTORIAL_BOSS_MATCH &&
                        campaigns->GetMatchState(campaign->matches[TUTORIAL_BOSS_MATCH]) >= 0;
    stack.PushBool(beaten);
    return 1;
}

int CPlayerCallBack::SkipTutorialMatches(IStack&)
{
    CampaignManager2* campaigns = CampaignManager2::Instance();
    const Campaign2* campaign = campaigns ? campaigns->FindCampaign(TUTORIAL_CAMPAIGN) : nullptr;
    UserOptions* options = optionsOf(slot(PlayerSlotChoice::PRIMARY_LOCAL));
    if (!campaign || !options) return 0;
    uint8_t* record = campaigns->Progress(*options, *campaign);
    for (size_t i = 0; i < campaign->matches.size(); ++i)
        if (i != TUTORIAL_KEPT_MATCH)
            if (int8_t* state = matchState(record, campaign->matches[i].id)) *state = 2;
    return 0;
}

int CPlayerCallBack::SetupTutorialMatchAvailability(IStack&)
{
    CampaignManager2* campaigns = CampaignManager2::Instance();
    Campaign2* campaign = campaigns ? campaigns->FindCampaign(TUTORIAL_CAMPAIGN) : nullptr;
    const UserOptions* options = optionsOf(slot(PlayerSlotChoice::PRIMARY_LOCAL));
    if (!campaign || !options) return 0;
    const bool all = options->Byte(OptionsAt::AI_DIFFICULTY) >= 2;
    for (size_t i = 0; i < campaign->matches.size(); ++i) campaign->matches[i].always_available = all || i == 0;
    return 0;
}

// Sealed play over the network is the only sealed game: its slot byte, else the current deck.
bool CPlayerCallBack::sealedGame() const
{
    return m_services.networkGameType && m_services.networkGameType() == NET_GAME_SEALED;
}

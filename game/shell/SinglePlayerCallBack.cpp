/*
 * Answers the menu scripts' calls about single play: campaign duels, lessons, decks and profiles.
 * A bound method pops its arguments from the script stack, pushes its result if it has one and
 * returns how many values it pushed; places in a list count from 1. Starting a duel or lesson
 * leaves a screen name in m_returnScreen for TakeReturnScreen, and CreateNamedProfile leaves its
 * reason in m_refusal for GetProfileRefusal. Deck lists and profile lines are built anew on each
 * call from the player primary() finds, so a number a script holds is good only while that
 * player's state stays the same.
 */
#include "game/shell/SinglePlayerCallBack.h"

#include "game/campaign/Campaign2.h"
#include "game/campaign/CampaignManager2.h"
#include "game/player/Awards.h"
#include "game/player/Player.h"
#include "game/player/PlayerSlots.h"
#include "game/player/ProfileFiles.h"
#include "game/player/UserOptions.h"
#include "game/shell/Game.h"
#include "game/shell/GameDuel.h"
#include "game/shell/GameFlow.h"

#include "engine/data/TextTable.h"
#include "engine/maths/Random.h"
#include "engine/script/IStack.h"
#include "engine/system/Console.h"
#include "engine/system/Utf.h"
#include "rules/cards/Deck.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>

namespace {

// The statistics that count a won duel, one a kind of duel (as the duel statistics keep them).
constexpr int32_t FIRST_WIN_STATISTIC = 1, LAST_WIN_STATISTIC = 21;
// The front end's screen a left duel returns to: the single-player menu.
constexpr int32_t QUIT_TO_SINGLE_PLAYER = 21;

std::wstring text(const char* key) { return qv_TextTable_GetNarrow(key); }

std::wstring deckName(const VOR::CDeckDefinition& deck) { return qv_TextTable_Get(std::wstring_view(L"DECK_NAME_" + deck.GetName())); }

// The places of a campaign's nodes that are won, and their count.
int32_t wonCount(const CampaignManager2& campaigns, const Campaign2& campaign)
{
    // A state of 0 or more counts as won, the same test progressOf uses for Done; the two must
    // agree or the progress text would contradict the labels.
    int32_t won = 0;
    for (const CampaignMatch2& match : campaign.matches)
        if (campaigns.GetMatchState(match) >= 0) ++won;
    return won;
}

} // namespace

// Puts the values, in order, in place of the %s and %d markers of a text: "%d of %d" with "3" and
// "10" gives "3 of 10". Both markers take ready-made text, so numbers are turned into strings by
// the caller. A marker with no value left vanishes, spare values are ignored, and any other % is
// kept. Inserted values are not searched for markers, so a name holding "%s" comes out unchanged.
std::wstring FillText(const std::wstring& key, const std::vector<std::wstring>& values)
{
    std::wstring format = qv_TextTable_Get(std::wstring_view(key));
    std::wstring out;
    size_t next = 0;
    for (size_t i = 0; i < format.size(); ++i) {
        const bool marker = format[i] == L'%' && i + 1 < format.size() && (format[i + 1] == L's' || format[i + 1] == L'd');
        if (!marker) {
            out += format[i];
            continue;
        }
        if (next < values.size()) out += values[next];
        ++next;
        // Steps over the letter of the marker; the loop's own step takes the percent sign.
        ++i;
    }
    return out;
}

CSinglePlayerCallBack::~CSinglePlayerCallBack() = default;

const LuaMethodEntry<CSinglePlayerCallBack>* CSinglePlayerCallBack::LuaMethods()
{
    using S = CSinglePlayerCallBack;
    // The entry with a null name marks the end of the table, so new methods go above it.
    static const LuaMethodEntry<S> methods[] = {
        {"GetMatchCount", &S::GetMatchCount},
        {"GetMatchLabel", &S::GetMatchLabel},
        {"GetMatchDescription", &S::GetMatchDescription},
        {"IsMatchAvailable", &S::IsMatchAvailable},
        {"GetProgressText", &S::GetProgressText},
        {"GetDeckCount", &S::GetDeckCount},
        {"GetDeckLabel", &S::GetDeckLabel},
        {"StartCampaignDuel", &S::StartCampaignDuel},
        {"StartLesson", &S::StartLesson},
        {"TakeUnlockNotice", &S::TakeUnlockNotice},
        {"TakeReturnScreen", &S::TakeReturnScreen},
        {"IsFirstStart", &S::IsFirstStart},
        {"GetSuggestedName", &S::GetSuggestedName},
        {"CreateNamedProfile", &S::CreateNamedProfile},
        {"GetProfileRefusal", &S::GetProfileRefusal},
        {"GetListedProfileCount", &S::GetListedProfileCount},
        {"GetListedProfileName", &S::GetListedProfileName},
        {"IsListedProfileSignedIn", &S::IsListedProfileSignedIn},
        {"ChooseListedProfile", &S::ChooseListedProfile},
        {"GetProfileLineCount", &S::GetProfileLineCount},
        {"GetProfileLine", &S::GetProfileLine},
        {"LogProfile", &S::LogProfile},
        {nullptr},
    };
    return methods;
}

// Counts from 1: n = 1 gives matches[0], while 0, a negative n, one past the end or an unknown
// campaign gives null. The pointer is into the campaign's own list and is not the caller's to
// free.
const CampaignMatch2* CSinglePlayerCallBack::matchAt(int32_t campaign, int32_t n) const
{
    const Campaign2* found = m_game.GetCampaigns().FindCampaign(campaign);
    if (!found || n < 1 || size_t(n) > found->matches.size()) return nullptr;
    return &found->matches[size_t(n - 1)];
}

Player* CSinglePlayerCallBack::primary() const
{
    CPlayerSlots* slots = m_game.GetPlayerSlots();
    Player* p = slots ? slots->FindPlayerSlot(0, false) : nullptr;
    // A player comes back only when loaded and with options, which is why callers use p->options
    // without testing it again.
    return p && p->loaded && p->options ? p : nullptr;
}

// The decks anyone may play come first, then those the profile owns out of the campaign's unlocks,
// in match order. GetDeckCount, GetDeckLabel and StartCampaignDuel each build this list for
// themselves, so its order must not vary between calls: the number a script saw beside a label is
// the number it starts the duel with.
std::vector<std::shared_ptr<VOR::CDeckDefinition>> CSinglePlayerCallBack::Decks() const
{
    std::vector<std::shared_ptr<VOR::CDeckDefinition>> decks = MenuDuelPlayableDecks();
    Player* p = primary();
    const Campaign2* campaign = m_game.GetCampaigns().FindCampaign(SINGLE_PLAYER_CAMPAIGN);
    if (!p || !campaign) return decks;
    for (const CampaignMatch2& match : campaign->matches) {
        if (match.unlock_deck.empty()) continue;
        const auto deck = VOR::CDeckTable::Instance().FindDeck(match.unlock_deck);
        // Looks in the growing list, so a deck that two matches unlock, or that is playable
        // already, appears once.
        const bool listed = std::any_of(decks.begin(), decks.end(), [&deck](const auto& d) { return d == deck; });
        if (deck && !listed && p->options->FindOwnedDeckFor(deck.get())) decks.push_back(deck);
    }
    return decks;
}

// The same seed gives the same name, one of 12 times 10 pairs. The first name is drawn before the
// place; swapping the draws would change what a seed gives.
std::wstring CSinglePlayerCallBack::SuggestedName(uint32_t seed)
{
    // Two invented halves, a first name and a place.
    static constexpr std::array<const wchar_t*, 12> FIRST = {L"Ailen", L"Brisk", L"Corra", L"Dunmar", L"Elsa", L"Fenn",
                                                             L"Garrow", L"Hessa", L"Ivor", L"Jorra", L"Kestin", L"Lune"};
    static constexpr std::array<const wchar_t*, 10> PLACE = {L"of the Ford", L"Ashwalker", L"of Mirewater", L"Reedsong",
                                                             L"of the Belltower", L"Cinderhand", L"of Thornmere", L"Wellkeeper",
                                                             L"Emberly", L"of the Spire"};
    qvRandomGenerator random;
    qv_Rng_Seed(seed, random);
    // The cast to size_t comes before the remainder, so the index stays within the array whatever
    // the sign of the draw.
    const wchar_t* first = FIRST[size_t(qv_Rng_Draw(random)) % FIRST.size()];
    const wchar_t* place = PLACE[size_t(qv_Rng_Draw(random)) % PLACE.size()];
    return std::wstring(first) + L" " + place;
}

int CSinglePlayerCallBack::GetMatchCount(IStack& stack)
{
    int32_t campaign = 0;
    stack.PopS32(campaign);
    const Campaign2* found = m_game.GetCampaigns().FindCampaign(campaign);
    stack.PushS32(found ? int32_t(found->matches.size()) : 0);
    return 1;
}

// Takes the campaign first and then the place within it, the order the scripts' arguments are read
// in throughout; null when there is no such match.
const CampaignMatch2* CSinglePlayerCallBack::popMatch(IStack& stack) const
{
    int32_t campaign = 0, n = 0;
    stack.PopS32(campaign).PopS32(n);
    return matchAt(campaign, n);
}

CSinglePlayerCallBack::Progress CSinglePlayerCallBack::progressOf(const CampaignMatch2& match) const
{
    const CampaignManager2& campaigns = m_game.GetCampaigns();
    // A lesson is open to everyone; only a profile keeps it finished. A campaign duel is the
    // profile's progress: without one it is neither open nor locked, and choosing it asks.
    if (!primary()) return match.type == MATCH_TUTORIAL ? Progress::Open : Progress::NeedsProfile;
    // Done is tested first, so a match already won reads as won even while it is still available
    // to play again.
    return campaigns.GetMatchState(match) >= 0 ? Progress::Done
           : campaigns.IsMatchAvailable(match) ? Progress::Open
                                               : Progress::Locked;
}

int CSinglePlayerCallBack::GetMatchLabel(IStack& stack)
{
    const CampaignMatch2* match = popMatch(stack);
    if (!match) {
        stack.PushNil();
        return 1;
    }
    const bool lesson = match->type == MATCH_TUTORIAL;
    const Progress progress = progressOf(*match);
    // Only Done and Open have wording of their own for lessons. NeedsProfile cannot arise for a
    // lesson, as progressOf calls it Open when nobody is signed in.
    const char* state = progress == Progress::Done           ? (lesson ? "FE_LESSON_DONE" : "FE_MATCH_WON")
                        : progress == Progress::Open         ? (lesson ? "FE_LESSON_NEW" : "FE_MATCH_OPEN")
                        : progress == Progress::NeedsProfile ? "FE_MATCH_NEEDS_PROFILE"
                                                             : "FE_MATCH_LOCKED";
    stack.PushWideStringAsWidestr(qv_TextTable_Get(std::wstring_view(match->name_tag)) + L": " + text(state));
    return 1;
}

int CSinglePlayerCallBack::GetMatchDescription(IStack& stack)
{
    const CampaignMatch2* match = popMatch(stack);
    if (!match) {
        stack.PushNil();
        return 1;
    }
    // The profile's own progress picks the text (a duel not yet open says what opens it);
    // without a profile, what the duel is about and where its progress would be kept.
    const Progress progress = progressOf(*match);
    if (progress == Progress::NeedsProfile) {
        const std::wstring about = match->intro_description_tag.empty() ? std::wstring()
                                                                        : qv_TextTable_Get(std::wstring_view(match->intro_description_tag));
        // The space is added only after a text, so a match without an introduction does not begin
        // with a blank.
        stack.PushWideStringAsWidestr((about.empty() ? about : about + L" ") + text("FE_MATCH_NEEDS_PROFILE_SAYS"));
        return 1;
    }
    const std::wstring& key = progress == Progress::Done   ? match->complete_description_tag
                              : progress == Progress::Open ? match->available_description_tag
                                                           : match->locked_description_tag;
    // A match with no text for its state gives an empty string; nil is kept for a match that does
    // not exist.
    stack.PushWideStringAsWidestr(key.empty() ? std::wstring() : qv_TextTable_Get(std::wstring_view(key)));
    return 1;
}

int CSinglePlayerCallBack::IsMatchAvailable(IStack& stack)
{
    const CampaignMatch2* match = popMatch(stack);
    // This is the campaign manager's answer alone. Unlike progressOf it does not ask whether a
    // profile is signed in, so the label and this flag are separate questions.
    stack.PushBool(match && m_game.GetCampaigns().IsMatchAvailable(*match));
    return 1;
}

int CSinglePlayerCallBack::GetProgressText(IStack& stack)
{
    int32_t campaign = 0;
    stack.PopS32(campaign);
    const Campaign2* found = m_game.GetCampaigns().FindCampaign(campaign);
    if (!found) {
        stack.PushWideStringAsWidestr(text("FE_CAMPAIGN_NONE"));
        return 1;
    }
    stack.PushWideStringAsWidestr(FillText(L"FE_CAMPAIGN_PROGRESS", {std::to_wstring(wonCount(m_game.GetCampaigns(), *found)),
                                                                     std::to_wstring(found->matches.size())}));
    return 1;
}

int CSinglePlayerCallBack::GetDeckCount(IStack& stack)
{
    stack.PushS32(int32_t(Decks().size()));
    return 1;
}

int CSinglePlayerCallBack::GetDeckLabel(IStack& stack)
{
    int32_t n = 0;
    stack.PopS32(n);
    const auto decks = Decks();
    if (n < 1 || size_t(n) > decks.size()) stack.PushNil();
    else stack.PushWideStringAsWidestr(deckName(*decks[size_t(n - 1)]));
    return 1;
}

int CSinglePlayerCallBack::StartCampaignDuel(IStack& stack)
{
    // The deck is optional: a script that leaves it out plays the first of Decks().
    int32_t campaign = 0, n = 0, deck = 1;
    stack.PopS32(campaign).PopS32(n);
    if (stack.Size() > 0) stack.PopS32(deck);
    const CampaignMatch2* match = matchAt(campaign, n);
    const auto decks = Decks();
    CampaignManager2& campaigns = m_game.GetCampaigns();
    std::string error;
    // StartMatch stands last in the chain because it changes the campaign's state: a bad match or
    // deck number is refused before anything is entered.
    if (!match || match->opponents.empty() || match->type != MATCH_TWO_PLAYER_DUEL) error = "no such duel";
    else if (deck < 1 || size_t(deck) > decks.size()) error = "no such deck";
    else if (!campaigns.StartMatch(campaign, match->id, true)) error = "the duel is not open";
    if (error.empty()) {
        const CampaignMatch2AI& opponent = match->opponents.front();
        MenuDuelSetup setup;
        setup.humanDeck = decks[size_t(deck - 1)]->GetName();
        setup.computerDeck = opponent.deck;
        setup.persona = qv_WStrToUtf8(opponent.name);
        // Keeps a campaign's value within 0 to 3, so 5 is played as 3.
        setup.difficulty = std::clamp(match->difficulty, 0, 3);
        if (const GameFlow* flow = GameFlow::Get()) setup.playfield = flow->defaultPlayfield;
        // StartMatch has already entered the match, so a duel that fails to start must take that
        // back. StartMenuDuel has to leave a reason in error when it fails, since the test below
        // looks at error alone.
        if (!m_game.StartMenuDuel(setup, error)) campaigns.ClearPlayingMatch();
    }
    if (!error.empty()) {
        qv_Console_PrintLine("singleplayer:StartCampaignDuel(%d, %d): %s", campaign, n, error.c_str());
        stack.PushBool(false);
        return 1;
    }
    // Set only once the duel has started, so a refused start leaves the way back as it was.
    if (GameFlow* flow = GameFlow::Get()) flow->SetQuitDestination(QUIT_TO_SINGLE_PLAYER);
    m_returnScreen = "campaign";
    stack.PushBool(true);
    return 1;
}

int CSinglePlayerCallBack::StartLesson(IStack& stack)
{
    int32_t n = 0;
    stack.PopS32(n);
    const CampaignMatch2* match = matchAt(SINGLE_PLAYER_LESSONS, n);
    CampaignManager2& campaigns = m_game.GetCampaigns();
    // Without a profile (the person chose to go on without saving) the lessons' progress has no
    // record to be read from or kept in: the lesson is played as it is, its node not entered.
    const bool entered = match && match->type == MATCH_TUTORIAL &&
                         (!primary() || campaigns.StartMatch(SINGLE_PLAYER_LESSONS, match->id, true));
    // The && matters: a lesson that was not entered is never started, and match is known not to be
    // null when its data is read.
    const bool started = entered && m_game.StartMenuLesson(match->data);
    if (!started) {
        // Covers both failures, a node that could not be entered and a lesson that did not start
        // after its node was.
        campaigns.ClearPlayingMatch();
        qv_Console_PrintLine("singleplayer:StartLesson(%d): the lesson does not start", n);
    } else {
        m_returnScreen = "tutorial";
    }
    stack.PushBool(started);
    return 1;
}

// Hands out the news of a deck just won, once. The options hold the deck's uid; it is read, wiped
// and then looked up among the campaign's unlocks, and nil is pushed when nothing is waiting or
// the deck is not one of those.
int CSinglePlayerCallBack::TakeUnlockNotice(IStack& stack)
{
    Player* p = primary();
    UserOptions* options = p ? p->options.get() : nullptr;
    // Two bytes with the low one first: 0x2C and 0x01 make 0x012C, which is 300. Zero means no
    // deck is waiting.
    const int32_t uid = options ? int32_t(options->Byte(OptionsAt::JUST_DECK)) | int32_t(options->Byte(OptionsAt::JUST_DECK + 1)) << 8 : 0;
    if (!uid) {
        stack.PushNil();
        return 1;
    }
    // Wiped before the deck is looked up, so a uid that turns out to be no campaign deck is not
    // examined again next time. The save is requested so that the notice does not return with the
    // stored profile.
    options->SetByte(OptionsAt::JUST_DECK, 0);
    options->SetByte(OptionsAt::JUST_DECK + 1, 0);
    if (CPlayerSlots* slots = m_game.GetPlayerSlots()) slots->RequestProfileSave();
    // Only a deck a campaign duel gives is news here: a new profile's own decks are marked as
    // just unlocked too as they are handed out.
    const Campaign2* campaign = m_game.GetCampaigns().FindCampaign(SINGLE_PLAYER_CAMPAIGN);
    std::shared_ptr<VOR::CDeckDefinition> won;
    if (campaign)
        for (const CampaignMatch2& match : campaign->matches) {
            const auto deck = match.unlock_deck.empty() ? nullptr : VOR::CDeckTable::Instance().FindDeck(match.unlock_deck);
            if (deck && deck->GetUid() == uid) won = deck;
        }
    if (!won) {
        stack.PushNil();
        return 1;
    }
    std::wstring notice = FillText(L"FE_UNLOCK_DECK", {deckName(*won)});
    // An empty campaign is ruled out first, as its 0 wins out of 0 matches would otherwise pass
    // for a finished one.
    if (campaign && !campaign->matches.empty() && wonCount(m_game.GetCampaigns(), *campaign) == int32_t(campaign->matches.size()))
        notice += L" " + text("FE_UNLOCK_CAMPAIGN_DONE");
    std::printf("unlock notice: %s\n", qv_WStrToUtf8(notice).c_str());
    std::fflush(stdout);
    stack.PushWideStringAsWidestr(notice);
    return 1;
}

int CSinglePlayerCallBack::TakeReturnScreen(IStack& stack)
{
    if (m_returnScreen.empty()) stack.PushNil();
    else stack.PushString(m_returnScreen);
    // Handing the name out uses it up: the next call gives nil until another duel or lesson
    // starts.
    m_returnScreen.clear();
    return 1;
}

int CSinglePlayerCallBack::IsFirstStart(IStack& stack)
{
    CPlayerSlots* slots = m_game.GetPlayerSlots();
    // Both must hold, an empty list and nobody signed in; without player slots the answer is
    // false.
    stack.PushBool(slots && slots->Files().GetProfileCount() == 0 && !primary());
    return 1;
}

int CSinglePlayerCallBack::GetSuggestedName(IStack& stack)
{
    const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
    // Folds the upper half of the clock's count into the lower, so that all 64 bits have a part in
    // the 32-bit seed.
    stack.PushWideStringAsWidestr(SuggestedName(uint32_t(now) ^ uint32_t(uint64_t(now) >> 32)));
    return 1;
}

int CSinglePlayerCallBack::CreateNamedProfile(IStack& stack)
{
    std::wstring name;
    stack.PopWideString(name);
    // Spaces at either end are no part of a name; an empty one is refused.
    const size_t first = name.find_first_not_of(L" \t");
    // For two spaces, "ab" and a space, first is 2 and the last letter is at 3, so 3 - 2 + 1 = 2
    // characters are kept. A name of blanks alone is handled apart because substr throws on a
    // start of npos.
    name = first == std::wstring::npos ? std::wstring() : name.substr(first, name.find_last_not_of(L" \t") - first + 1);
    CPlayerSlots* slots = m_game.GetPlayerSlots();
    // The active slot is used and not primary(), since a profile can be made while nobody is
    // signed in.
    Player* p = slots ? slots->GetPlayer(slots->ActiveSlot()) : nullptr;
    // Forgets the reason of an earlier attempt, so GetProfileRefusal speaks of this one.
    m_refusal = nullptr;
    bool made = false;
    if (p && !name.empty()) {
        // The name is checked before anything changes: a profile of that name (listed, or a
        // refused one kept aside in its folder) is never replaced by a new one.
        const std::u16string kept = qv_WStrToUtf16(name).substr(0, PLAYER_NAME_UNITS - 1);
        const std::string folder = CProfileFiles::SafeFolderName(kept);
        CProfileFiles& files = slots->Files();
        std::error_code code;
        // The first reason that fits is the one told. Without a profile folder the tests on disk
        // are skipped and the list alone is searched; the error code keeps exists() from throwing,
        // and an error there counts as not existing.
        if (files.GetProfileCount() >= PROFILE_LIST_MAX) m_refusal = "FE_PROFILE_LIST_FULL";
        else if (!files.Folder().empty() && !files.KeptAside(folder).empty()) m_refusal = "FE_PROFILE_NAME_REFUSED_KEPT";
        else if (std::any_of(files.List().begin(), files.List().end(), [&](const ProfileListEntry& e) { return e.name == folder; }) ||
                 (!files.Folder().empty() && std::filesystem::exists(files.ProfilePath(folder), code)))
            m_refusal = "FE_PROFILE_NAME_TAKEN";
    } else if (p) {
        m_refusal = "FE_PROFILE_NAME_EMPTY";
    }
    // With no player p both this and the reason stay empty: the log then says "no slot" and
    // GetProfileRefusal gives nil.
    if (p && !m_refusal) {
        // The profile signed in is saved and signed out first; should the new one not be made,
        // it is signed in again.
        int32_t before = -1;
        if (p->loaded) {
            // Saving and noting the list index must come before ResetPlayerSlot, which gives the
            // slot up for the new profile.
            slots->SaveProfileIfChanged(*p);
            before = p->listIndex;
            slots->ReleasePlayerSeat(0, false, false);
            slots->ReleasePlayerSeat(0, true, false);
            slots->ResetPlayerSlot(p->slotIndex);
        }
        made = slots->CreatePlayerProfile(qv_WStrToUtf16(name), *p);
        if (made) {
            slots->LoadPlayerSlotProfile(p->slotIndex);
            p->loaded = true;
        } else if (before >= 0) {
            slots->LoadPlayerSlotListedProfile(p->slotIndex, before);
        }
        if (p->loaded) {
            p->userNumber = 0;
            slots->AssignPlayerSeat(p->slotIndex, 0, false);
            slots->AssignPlayerSeat(p->slotIndex, 0, true);
        }
        if (made) slots->RequestProfileSave();
        else m_refusal = "FE_PROFILE_NOT_MADE";
    }
    if (!made) {
        qv_Console_PrintLine("singleplayer:CreateNamedProfile: no profile is made (%s)", m_refusal ? m_refusal : "no slot");
        // For whoever watches the run, as the profile notices are printed.
        std::printf("profile name refused: %s\n", m_refusal ? m_refusal : "no slot");
        std::fflush(stdout);
    }
    stack.PushBool(made);
    return 1;
}

int CSinglePlayerCallBack::GetProfileRefusal(IStack& stack)
{
    // Reading the reason does not use it up; it stays until the next CreateNamedProfile.
    if (m_refusal) stack.PushWideStringAsWidestr(text(m_refusal));
    else stack.PushNil();
    return 1;
}

int CSinglePlayerCallBack::GetListedProfileCount(IStack& stack)
{
    CPlayerSlots* slots = m_game.GetPlayerSlots();
    if (!slots) {
        stack.PushS32(0);
        return 1;
    }
    // Listed afresh; the signed-in players keep their places in the new list (one made a moment
    // ago, whose file the next save step writes, is listed after those on disk).
    std::vector<std::pair<Player*, std::string>> signedIn;
    for (int32_t i = 0; i < PLAYER_SLOT_COUNT; ++i)
        if (Player* p = slots->GetPlayer(i); p && !p->fileName.empty()) signedIn.emplace_back(p, p->fileName);
    slots->RefreshProfileList();
    for (const auto& [p, name] : signedIn) {
        const auto& list = slots->Files().List();
        const auto at = std::find_if(list.begin(), list.end(), [&](const ProfileListEntry& e) { return e.name == name; });
        // Only a loaded player is added when the list lacks its name; being appended last, its
        // index is the count less one.
        if (at != list.end()) p->listIndex = int32_t(at - list.begin());
        else if (p->loaded && slots->Files().AppendToList(name)) p->listIndex = slots->Files().GetProfileCount() - 1;
    }
    stack.PushS32(slots->Files().GetProfileCount());
    return 1;
}

int CSinglePlayerCallBack::GetListedProfileName(IStack& stack)
{
    int32_t n = 0;
    stack.PopS32(n);
    CPlayerSlots* slots = m_game.GetPlayerSlots();
    if (!slots || n < 1 || n > slots->Files().GetProfileCount()) stack.PushNil();
    else stack.PushWideStringAsWidestr(ListedProfileName(*slots, n - 1));
    return 1;
}

// Finds the name to show for a folder in the list: from a signed-in player, then from the
// profile's file, then from its backup, and at last the folder's own name. The index counts from
// 0, unlike the scripts' numbers, and one out of range gives an empty string.
std::wstring ListedProfileName(CPlayerSlots& slots, int32_t index)
{
    const auto& list = slots.Files().List();
    if (index < 0 || size_t(index) >= list.size()) return {};
    const std::string& folder = list[size_t(index)].name;
    // A signed-in profile shows the name it holds now (one made a moment ago has no file yet).
    for (int32_t i = 0; i < PLAYER_SLOT_COUNT; ++i)
        if (const Player* p = slots.GetPlayer(i); p && p->loaded && p->fileName == folder && !p->DisplayName().empty())
            return qv_Utf16ToWStr(p->DisplayName());
    // Another is read from its file, else its backup: the name the player gave is in both. Only
    // a whole, checked file is believed; a damaged one is listed by its folder's name.
    const std::string path = slots.Files().ProfilePath(folder);
    for (const std::string& file : {path, path + ".bak"}) {
        std::error_code error;
        // A missing file sets the error and a file of the wrong size is no whole profile; either
        // way the loop goes on to the backup.
        if (std::filesystem::file_size(file, error) != PROFILE_FILE_SIZE || error) continue;
        std::ifstream in(file, std::ios::binary);
        std::vector<uint8_t> bytes(PROFILE_FILE_SIZE);
        if (!in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(bytes.size()))) continue;
        std::string why;
        if (!CProfileFiles::CheckLocalImage(bytes, why)) continue;
        // A throwaway player takes the image, so reading a name does not disturb anyone signed in.
        Player read;
        CProfileFiles::ApplyLocalImage(bytes, read);
        if (!read.DisplayName().empty()) return qv_Utf16ToWStr(read.DisplayName());
    }
    return qv_Utf8ToWStr(folder);
}

int CSinglePlayerCallBack::IsListedProfileSignedIn(IStack& stack)
{
    int32_t n = 0;
    stack.PopS32(n);
    CPlayerSlots* slots = m_game.GetPlayerSlots();
    const Player* p = primary();
    // The range is tested before the list is indexed. Folder names are compared and not list
    // indexes, so the answer does not rest on p->listIndex being up to date.
    stack.PushBool(slots && p && n >= 1 && n <= slots->Files().GetProfileCount() &&
                   slots->Files().List()[size_t(n - 1)].name == p->fileName);
    return 1;
}

int CSinglePlayerCallBack::ChooseListedProfile(IStack& stack)
{
    int32_t n = 0;
    stack.PopS32(n);
    CPlayerSlots* slots = m_game.GetPlayerSlots();
    if (!slots || n < 1 || n > slots->Files().GetProfileCount()) {
        stack.PushBool(false);
        return 1;
    }
    // A copy and not a reference, since the name is still printed after the slot calls below,
    // which may touch the list.
    const std::string name = slots->Files().List()[size_t(n - 1)].name;
    // Choosing the profile already signed in succeeds at once, with no save, reset or reload.
    if (const Player* p = primary(); p && p->fileName == name) {
        stack.PushBool(true);
        return 1;
    }
    Player* p = slots->GetPlayer(slots->ActiveSlot());
    if (!p) {
        stack.PushBool(false);
        return 1;
    }
    // The old profile is saved while the slot still holds it; the seats are released and the slot
    // reset only then, before the new profile is read into it.
    if (p->loaded) slots->SaveProfileIfChanged(*p);
    slots->ReleasePlayerSeat(0, false, false);
    slots->ReleasePlayerSeat(0, true, false);
    slots->ResetPlayerSlot(p->slotIndex);
    const bool read = slots->LoadPlayerSlotListedProfile(p->slotIndex, n - 1);
    if (read) {
        p->loaded = true;
        p->userNumber = 0;
        slots->AssignPlayerSeat(p->slotIndex, 0, false);
        slots->AssignPlayerSeat(p->slotIndex, 0, true);
    }
    std::printf("profile chosen: %s (%s)\n", name.c_str(), read ? "signed in" : "refused");
    std::fflush(stdout);
    stack.PushBool(read);
    return 1;
}

// Builds all the profile screen's lines in their showing order. Without a profile there is one
// line saying so, which means that the count is never 0.
std::vector<std::wstring> CSinglePlayerCallBack::profileLines() const
{
    std::vector<std::wstring> lines;
    const Player* p = primary();
    if (!p) {
        lines.push_back(text("FE_PROFILE_NO_PROFILE"));
        return lines;
    }
    const std::u16string name = p->DisplayName();
    lines.push_back(FillText(L"FE_PROFILE_NAME", {qv_Utf16ToWStr(name)}));
    int64_t wins = 0;
    // The bound by statCount keeps to the statistics the player has: with 10 of them only 1 to 9
    // are added up.
    for (int32_t i = FIRST_WIN_STATISTIC; i <= LAST_WIN_STATISTIC && i < p->statCount; ++i) wins += p->GetStat(i);
    lines.push_back(FillText(L"FE_PROFILE_WINS", {std::to_wstring(wins)}));
    const CampaignManager2& campaigns = m_game.GetCampaigns();
    // A campaign that is not found adds no line, so the places of the lines after it are not
    // fixed.
    for (const auto& [id, key] : {std::pair{SINGLE_PLAYER_CAMPAIGN, L"FE_PROFILE_CAMPAIGN"}, std::pair{SINGLE_PLAYER_LESSONS, L"FE_PROFILE_LESSONS"}})
        if (const Campaign2* campaign = campaigns.FindCampaign(id))
            lines.push_back(FillText(key, {std::to_wstring(wonCount(campaigns, *campaign)), std::to_wstring(campaign->matches.size())}));
    lines.push_back(FillText(L"FE_PROFILE_ACHIEVEMENTS", {std::to_wstring(Awards::CountAchievedEntries(p))}));
    std::wstring won;
    if (const Campaign2* campaign = campaigns.FindCampaign(SINGLE_PLAYER_CAMPAIGN))
        for (const CampaignMatch2& match : campaign->matches) {
            const auto deck = match.unlock_deck.empty() ? nullptr : VOR::CDeckTable::Instance().FindDeck(match.unlock_deck);
            // Goes by owning the deck and not by the match being won, the same test Decks() uses,
            // so the decks named here are ones the player can choose.
            if (!deck || !p->options->FindOwnedDeckFor(deck.get())) continue;
            won += (won.empty() ? L"" : L", ") + deckName(*deck);
        }
    lines.push_back(FillText(L"FE_PROFILE_UNLOCKS", {won.empty() ? text("FE_PROFILE_NONE_YET") : won}));
    return lines;
}

int CSinglePlayerCallBack::GetProfileLineCount(IStack& stack)
{
    // The count and GetProfileLine each build the lines anew; a change of profile between the two
    // calls can leave a number past the end, which gets nil.
    stack.PushS32(int32_t(profileLines().size()));
    return 1;
}

int CSinglePlayerCallBack::GetProfileLine(IStack& stack)
{
    int32_t n = 0;
    stack.PopS32(n);
    const auto lines = profileLines();
    if (n < 1 || size_t(n) > lines.size()) stack.PushNil();
    else stack.PushWideStringAsWidestr(lines[size_t(n - 1)]);
    return 1;
}

// A watching program (a test, the playthrough driver) reads what the profile screen shows.
int CSinglePlayerCallBack::LogProfile(IStack&)
{
    std::string line;
    // All lines are joined into one, so a reader of the output gets the whole screen at once.
    for (const std::wstring& text : profileLines()) line += (line.empty() ? "" : " | ") + qv_WStrToUtf8(text);
    std::printf("profile screen: %s\n", line.c_str());
    // Output to a pipe or file is usually held in a buffer; flushing lets the watcher see the line
    // now.
    std::fflush(stdout);
    return 0;
}

// The "player" object's method table and methods, and the slot choice they share.
#include "game/frontend/PlayerCallBack.h"

#include "game/player/Player.h"
#include "game/player/PlayerSlots.h"
#include "game/player/UserOptions.h"

#include "engine/script/IStack.h"
#include "engine/system/Utf.h"
#include "rules/cards/Deck.h"

#include <openssl/evp.h>

#include <cctype>
#include <cstdio>

namespace {

// The object constructed last, not owned here; Instance() hands it out, and it is null before the
// first one and after that one's destruction.
CPlayerCallBack* g_player = nullptr;

// Option bits of the progress flags.
constexpr int32_t BIT_VOICE = 2;
// For this bit and the FIRST_ bits below, the getters answer true when the slot has no options, so
// a script without a profile is treated as on its first visit.
constexpr int32_t BIT_FIRST_RUN = 14;
constexpr int32_t BIT_FIRST_CAMPAIGN = 21;
constexpr int32_t BIT_REWARD_SCREEN = 22;
constexpr int32_t BIT_FIRST_ENCOUNTER = 23;
constexpr int32_t BIT_RATED_APP = 24;
constexpr int32_t BIT_FIRST_SEALED = 25;
// A count of flags, not a bit position like the constants above; the loops that read, compare and
// set the tutorial flags must all run over the same number.
constexpr int32_t SEALED_TUTORIAL_BITS = 14;

// Walks the slots in index order and returns the first whose controller seat (local) or user
// number (otherwise) equals the position. When two slots carry the same number, the lower index
// wins. A negative position finds nothing, even if a slot holds that negative number.
Player* firstWith(CPlayerSlots* slots, bool local, int32_t position)
{
    if (!slots || position < 0) return nullptr;
    for (int32_t i = 0; i < PLAYER_SLOT_COUNT; ++i)
        if (Player* p = slots->GetPlayer(i); p && (local ? p->controllerSeat : p->userNumber) == position) return p;
    return nullptr;
}

// Turns "no player" and "player without options" into one null, so callers need a single test. The
// pointer is borrowed from the player and must not be kept beyond the call.
UserOptions* optionsOf(Player* p) { return p ? p->options.get() : nullptr; }

std::string hexSha256(const std::array<uint8_t, 32>& bytes)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    // A failed hash gives an empty text, which DeckDigestsMatch must tell apart from a real one.
    if (EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr) != 1) return {};
    std::string text;
    // Two hex digits and the terminator; the %02X keeps a leading zero, so byte 10 becomes "0A"
    // and each byte takes two characters.
    char two[3];
    for (unsigned int i = 0; i < length; ++i) {
        std::snprintf(two, sizeof two, "%02X", digest[i]);
        text += two;
    }
    return text;
}

} // namespace

// Turns a kind of choice into a slot's player, or null when there is no table, the number is out
// of range or no slot matches. Script numbers count from 1 while user numbers count from 0:
// PROFILE_N with n = 3 looks for user number 2, and n = 0 or 4 gives null.
Player* ChoosePlayerSlot(CPlayerSlots* slots, PlayerSlotChoice choice, int32_t n)
{
    if (!slots) return nullptr;
    switch (choice) {
    case PlayerSlotChoice::PRIMARY_PROFILE: return firstWith(slots, false, 0);
    case PlayerSlotChoice::PRIMARY_LOCAL: return firstWith(slots, true, 0);
    case PlayerSlotChoice::PROFILE_N: return n >= 1 && n <= 3 ? firstWith(slots, false, n - 1) : nullptr;
    case PlayerSlotChoice::CURRENT: {
        // CURRENT takes the index the slot table calls active, whereas ACTIVE below takes the slot
        // index stored for the first seat. Both are checked against the slot count before use,
        // since either may name no slot.
        const int32_t index = slots->ActiveSlot();
        return index >= 0 && index < PLAYER_SLOT_COUNT ? slots->GetPlayer(index) : nullptr;
    }
    case PlayerSlotChoice::ACTIVE: {
        const int32_t index = slots->Seats()[0];
        return index >= 0 && index < PLAYER_SLOT_COUNT ? slots->GetPlayer(index) : nullptr;
    }
    // No lobby participant is handed over yet: slots 1 to 3 are the profile slots.
    case PlayerSlotChoice::LOBBY: return n >= 1 && n <= 3 ? firstWith(slots, false, n - 1) : nullptr;
    }
    return nullptr;
}

uint32_t GetPlayerCounterTotal(const Player* slot)
{
    if (!slot) return 0;
    uint32_t total = 0;
    // Adds statistics 1 to 21 and leaves 0 out. The sum is unsigned, so an overflow wraps round
    // instead of being undefined.
    for (int32_t i = 1; i <= 21; ++i) total += uint32_t(slot->GetStat(i));
    return total;
}

int64_t GetPlayerCounterTotal(const int32_t* counters, int32_t n)
{
    if (!counters) return 0;
    int64_t total = 0;
    // Reads at most 22 entries, starting at position 0: n = 5 adds five, n = 30 still stops after
    // position 21, and n = 0 or less gives 0. The 64-bit total cannot overflow with 22 values of
    // 32 bits.
    for (int32_t i = 0; i < n && i < 22; ++i) total += counters[i];
    return total;
}

const char* PlayerStatisticName(int32_t n) { return qv_Player_StatName(n); }

// Compares the SHA-256 of each 32-byte value as hex text, ignoring case, rather than the bytes
// themselves.
bool DeckDigestsMatch(const std::array<uint8_t, 32>& ours, const std::array<uint8_t, 32>& theirs)
{
    const std::string a = hexSha256(ours), b = hexSha256(theirs);
    // If both hashes failed, the two texts would be empty and equal; the empty test makes that a
    // mismatch.
    if (a.empty() || a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i]))) return false;
    return true;
}

// Tests the bit of value 4: flags 5 (binary 101) answer 4294967294, flags 3 (binary 011) answer
// the deck id. The large answer does not fit an int32_t, hence the 64-bit result.
int64_t LobbyParticipantDeckAnswer(uint8_t flags, int32_t deckId) { return (flags & 4u) ? 4294967294LL : deckId; }

// ---- the object ------------------------------------------------------------------------------------

CPlayerCallBack::CPlayerCallBack(std::function<CPlayerSlots*()> slots) : m_slots(std::move(slots)) { g_player = this; }

CPlayerCallBack::~CPlayerCallBack()
{
    // A newer object may have taken the pointer over already; destroying the older one must then
    // leave it alone.
    if (g_player == this) g_player = nullptr;
}

CPlayerCallBack* CPlayerCallBack::Instance() { return g_player; }

const LuaMethodEntry<CPlayerCallBack>* CPlayerCallBack::LuaMethods()
{
    // The macro makes each entry from one name, so a method's C++ name is also the name scripts
    // call: renaming the method changes the script interface. The table is static because the
    // caller gets a pointer to it, and the null entry marks its end.
    static const LuaMethodEntry<CPlayerCallBack> methods[] = {
#define BRANNOC_PLAYER_ENTRY(name) {#name, &CPlayerCallBack::name},
        BRANNOC_PLAYER_METHODS(BRANNOC_PLAYER_ENTRY)
#undef BRANNOC_PLAYER_ENTRY
            {nullptr},
    };
    return methods;
}

Player* CPlayerCallBack::slot(PlayerSlotChoice choice, int32_t n) const
{
    // The slot table is asked for on each call and not stored, so a table that appears or changes
    // later is picked up. An empty function counts as no table.
    return ChoosePlayerSlot(m_slots ? m_slots() : nullptr, choice, n);
}

// Pushes one option bit of the chosen slot, or the caller's stand-by answer when there is no
// player or no options; either way the script gets one boolean.
int CPlayerCallBack::optionBit(IStack& stack, PlayerSlotChoice choice, int32_t bit, bool otherwise)
{
    const UserOptions* options = optionsOf(slot(choice));
    stack.PushBool(options ? options->IsOptionFlag(bit) : otherwise);
    return 1;
}

// The value is popped before the slot is looked up, so the argument is consumed even when there is
// nothing to write to. It requests no save itself; a script follows with SaveUserOptions when the
// change should be kept.
int CPlayerCallBack::setOptionBit(IStack& stack, PlayerSlotChoice choice, int32_t bit)
{
    bool on = false;
    stack.PopBool(on);
    if (UserOptions* options = optionsOf(slot(choice))) options->SetOptionFlag(bit, on);
    return 0;
}

int CPlayerCallBack::statistic(IStack& stack, int32_t index)
{
    const Player* p = slot(PlayerSlotChoice::PRIMARY_PROFILE);
    // Without a player this returns no result at all, not 0, so a script can tell "no profile"
    // from an empty statistic.
    if (!p) return 0;
    stack.TryPushU32(uint32_t(p->GetStat(index)));
    return 1;
}

// ---- stubs and fixed answers ----------------------------------------------------------------------

int CPlayerCallBack::ResetSavedDevice(IStack&) { return 0; }
int CPlayerCallBack::StartDeviceEnumeration(IStack&) { return 0; }
int CPlayerCallBack::ShowSignInMessage(IStack&) { return 0; }
int CPlayerCallBack::DownloadTitleDataX360(IStack&) { return 0; }

int CPlayerCallBack::IsPlayerValid(IStack& stack)
{
    stack.PushBool(true);
    return 1;
}

// Takes both arguments off the stack and drops them; SeenBioScreen accordingly answers false for
// every number.
int CPlayerCallBack::SetSeenBioScreen(IStack& stack)
{
    int32_t n = 0;
    bool seen = false;
    stack.PopS32(n).PopBool(seen);
    return 0;
}

int CPlayerCallBack::SeenBioScreen(IStack& stack)
{
    int32_t n = 0;
    stack.PopS32(n);
    stack.PushBool(false);
    return 1;
}

int CPlayerCallBack::GetAndroidID(IStack& stack)
{
    stack.PushString("");
    return 1;
}

// ---- player, profile and progress -----------------------------------------------------------------

int CPlayerCallBack::SetPrimaryPlayer(IStack&)
{
    CPlayerSlots* slots = m_slots ? m_slots() : nullptr;
    // The lookup uses the pointer fetched above, so a player found here proves that slots is not
    // null for the calls below.
    Player* p = ChoosePlayerSlot(slots, PlayerSlotChoice::CURRENT);
    if (!p) return 0;
    if (p->userNumber != 0) p->userNumber = 0;
    if (p->controllerSeat != 0) {
        // The seat is changed through the slot table, not by writing controllerSeat here, and the
        // menu controllers are told only after the new seat is in place. A player already in seat
        // 0 causes neither call.
        slots->AssignPlayerSeat(p->slotIndex, 0, true);
        slots->NotifyMenuControllers();
    }
    return 0;
}

int CPlayerCallBack::GetDifficulty(IStack& stack)
{
    const UserOptions* options = optionsOf(slot(PlayerSlotChoice::CURRENT));
    if (options) stack.PushU8(options->Byte(OptionsAt::AI_DIFFICULTY));
    else stack.PushNil();
    return 1;
}

int CPlayerCallBack::GetAvatarID(IStack& stack)
{
    const UserOptions* options = optionsOf(slot(PlayerSlotChoice::PRIMARY_PROFILE));
    if (options) stack.PushS32(int32_t(options->U32(OptionsAt::PERSONA)));
    else stack.PushNil();
    return 1;
}

int CPlayerCallBack::GetVoiceEnabled(IStack& stack) { return optionBit(stack, PlayerSlotChoice::PRIMARY_LOCAL, BIT_VOICE, false); }

// Chat and the previous game are the network lobby's records; no slot carries them yet.
int CPlayerCallBack::isChatDisabled(IStack& stack)
{
    stack.PushBool(false);
    return 1;
}

int CPlayerCallBack::GetPlayedPreviousGame(IStack& stack)
{
    stack.PushBool(false);
    return 1;
}

int CPlayerCallBack::isThisTitleLocked(IStack& stack)
{
    int32_t title = 0;
    stack.PopS32(title);
    const UserOptions* options = optionsOf(slot(PlayerSlotChoice::PRIMARY_PROFILE));
    // Anything doubtful counts as locked: no options, or a title outside 0 to OPTIONS_TITLE_FLAGS
    // - 1. The range tests come first, so IsTitleFlagNotSet sees only valid titles.
    stack.PushBool(!options || title < 0 || title >= OPTIONS_TITLE_FLAGS || options->IsTitleFlagNotSet(title));
    return 1;
}

int CPlayerCallBack::isThisAvatarLocked(IStack& stack)
{
    int32_t avatar = 0;
    stack.PopS32(avatar);
    const UserOptions* options = optionsOf(slot(PlayerSlotChoice::PRIMARY_PROFILE));
    stack.PushBool(!options || options->AvatarEntryLocked(avatar) != 0);
    return 1;
}

int CPlayerCallBack::GetQ76RewardScreenShown(IStack& stack)
{
    return optionBit(stack, PlayerSlotChoice::PRIMARY_PROFILE, BIT_REWARD_SCREEN, false);
}

int CPlayerCallBack::SetQ76RewardScreenShown(IStack&)
{
    Player* p = slot(PlayerSlotChoice::PRIMARY_PROFILE);
    if (UserOptions* options = optionsOf(p)) {
        options->SetOptionFlag(BIT_REWARD_SCREEN, true);
        // Unlike the setters built on setOptionBit, this one asks for the profile save itself, and
        // takes no argument: the bit can only be switched on here.
        requestProfileSave();
    }
    return 0;
}

int CPlayerCallBack::GetFirstEncounterLaunch(IStack& stack)
{
    return optionBit(stack, PlayerSlotChoice::PRIMARY_LOCAL, BIT_FIRST_ENCOUNTER, true);
}
int CPlayerCallBack::SetFirstEncounterLaunch(IStack& stack) { return setOptionBit(stack, PlayerSlotChoice::PRIMARY_LOCAL, BIT_FIRST_ENCOUNTER); }
int CPlayerCallBack::FirstCampaignLoad(IStack& stack) { return optionBit(stack, PlayerSlotChoice::PRIMARY_LOCAL, BIT_FIRST_CAMPAIGN, true); }
int CPlayerCallBack::SetFirstCampaignLoad(IStack& stack) { return setOptionBit(stack, PlayerSlotChoice::PRIMARY_LOCAL, BIT_FIRST_CAMPAIGN); }
int CPlayerCallBack::FirstSealedLoad(IStack& stack) { return optionBit(stack, PlayerSlotChoice::PRIMARY_LOCAL, BIT_FIRST_SEALED, true); }
int CPlayerCallBack::SetFirstSealedLoad(IStack& stack) { return setOptionBit(stack, PlayerSlotChoice::PRIMARY_LOCAL, BIT_FIRST_SEALED); }

int CPlayerCallBack::GetRatedAppFlag(IStack& stack)
{
    const UserOptions* options = optionsOf(slot(PlayerSlotChoice::PRIMARY_LOCAL));
    // Without options the script gets no result, where the getters built on optionBit would push a
    // boolean.
    if (!options) return 0;
    stack.PushBool(options->IsOptionFlag(BIT_RATED_APP));
    return 1;
}
int CPlayerCallBack::SetRatedAppFlag(IStack& stack) { return setOptionBit(stack, PlayerSlotChoice::PRIMARY_LOCAL, BIT_RATED_APP); }
int CPlayerCallBack::FirstRun(IStack& stack) { return optionBit(stack, PlayerSlotChoice::PRIMARY_LOCAL, BIT_FIRST_RUN, true); }
int CPlayerCallBack::SetFirstRun(IStack& stack) { return setOptionBit(stack, PlayerSlotChoice::PRIMARY_LOCAL, BIT_FIRST_RUN); }

int CPlayerCallBack::ResetHints(IStack&)
{
    if (UserOptions* options = optionsOf(slot(PlayerSlotChoice::PRIMARY_LOCAL))) options->ClearHintsShown();
    return 0;
}

int CPlayerCallBack::SetTraveledToPlane(IStack& stack)
{
    int32_t plane = 0;
    stack.PopS32(plane);
    if (UserOptions* options = optionsOf(slot(PlayerSlotChoice::PRIMARY_LOCAL))) options->SetTravelledToPlane(plane);
    return 0;
}

// ---- decks -----------------------------------------------------------------------------------------

int CPlayerCallBack::GetPlayerCurrentDeck(IStack& stack)
{
    const UserOptions* options = optionsOf(slot(PlayerSlotChoice::PRIMARY_LOCAL));
    if (options) stack.PushS32(int32_t(options->U32(OptionsAt::CURRENT_DECK)));
    else stack.PushNil();
    return 1;
}

// In a sealed network game the value is the sealed slot, otherwise the current deck.
int CPlayerCallBack::SetPlayerCurrentDeck(IStack& stack)
{
    int32_t deck = 0;
    stack.PopS32(deck);
    UserOptions* options = optionsOf(slot(PlayerSlotChoice::PRIMARY_LOCAL));
    // The sealed slot is a single byte, so just the low eight bits of the number are kept; the
    // deck id in the other branch keeps all 32.
    if (options && sealedGame()) options->SetByte(OptionsAt::SEALED_SLOT, uint8_t(deck));
    else if (options) options->SetU32(OptionsAt::CURRENT_DECK, uint32_t(deck));
    return 0;
}

int CPlayerCallBack::SetPlayerCurrentSlot(IStack& stack)
{
    int32_t value = 0;
    stack.PopS32(value);
    if (UserOptions* options = optionsOf(slot(PlayerSlotChoice::PRIMARY_LOCAL))) options->SetByte(OptionsAt::SEALED_SLOT, uint8_t(value));
    return 0;
}

int CPlayerCallBack::GetPlayerDeckUID(IStack& stack)
{
    int32_t n = 0;
    stack.PopS32(n);
    // A number outside 1 to 3 finds no player and so ends as nil, the same as a player without
    // options.
    const UserOptions* options = optionsOf(slot(PlayerSlotChoice::PROFILE_N, n));
    if (options) stack.PushS32(int32_t(options->U32(OptionsAt::CURRENT_DECK)));
    else stack.PushNil();
    return 1;
}

// The answer depends on what is found: in a sealed game the player's sealed slot, otherwise the
// current deck id, nil for a player without options, and 0 when no player matches n. The deck id
// goes out as a double, which holds each uint32_t exactly.
int CPlayerCallBack::GetDeckUIDFromSlotID(IStack& stack)
{
    int32_t n = 0;
    stack.PopS32(n);
    Player* p = slot(PlayerSlotChoice::LOBBY, n);
    if (p && p->options && sealedGame()) stack.PushU8(p->options->Byte(OptionsAt::SEALED_SLOT));
    else if (p && p->options) stack.PushDouble(double(p->options->U32(OptionsAt::CURRENT_DECK)));
    else if (p) stack.PushNil();
    else stack.PushDouble(0.0); // a lobby slot of its own deck id: none without the lobby
    return 1;
}

// Writes to the same field that GetDeckUIDFromSlotID reads for this n, so both must keep the same
// sealed-game test. Without options the two arguments are consumed and nothing changes.
int CPlayerCallBack::SetSpecificSlotDeck(IStack& stack)
{
    int32_t n = 0, deck = 0;
    stack.PopS32(n).PopS32(deck);
    UserOptions* options = optionsOf(slot(PlayerSlotChoice::LOBBY, n));
    if (options && sealedGame()) options->SetByte(OptionsAt::SEALED_SLOT, uint8_t(deck));
    else if (options) options->SetU32(OptionsAt::CURRENT_DECK, uint32_t(deck));
    return 0;
}

int CPlayerCallBack::GetNextDeckAfterPrimaryPlayersCurrent(IStack& stack)
{
    int32_t position = 0;
    stack.PopS32(position);
    // The position counts from 0 here, unlike the numbers of the PROFILE_N and LOBBY choices, so
    // it goes to firstWith directly.
    Player* p = position >= 0 && position <= 2 ? firstWith(m_slots ? m_slots() : nullptr, false, position) : nullptr;
    const UserOptions* options = optionsOf(p);
    uint32_t result = 0;
    if (options) {
        const int32_t current = int32_t(options->U32(OptionsAt::CURRENT_DECK));
        // One pass finds the first eligible deck after the current one, with the last eligible one
        // before it as the fallback. With ids 10, 20, 30: current 20 gives 30; current 30 gives
        // 20; a current id not in the table gives 30. If the current deck is the only eligible
        // one, the answer is 0.
        bool metCurrent = false, found = false;
        int32_t last = 0;
        for (const auto& deck : VOR::CDeckTable::Instance().GetDecks()) {
            // Skipped decks are neither a successor nor a fallback. A current deck of such a kind
            // is not met at all, so the last eligible deck is the answer.
            if (!deck || deck->IsNeverAvailable() || deck->IsPlaneDeck()) continue;
            if (deck->GetUid() == current) {
                metCurrent = true;
                continue;
            }
            if (metCurrent) {
                result = uint32_t(deck->GetUid());
                found = true;
                break;
            }
            last = deck->GetUid();
        }
        if (!found) result = uint32_t(last);
    }
    stack.PushDouble(double(result));
    return 1;
}

// Pushes three values in each case, the display name, the deck's name and a number, so that
// scripts can assign all three. Without a player the names are empty; the number is the persona
// only when the current deck is found in the table, else 1.
int CPlayerCallBack::GetPlayerName(IStack& stack)
{
    Player* p = slot(PlayerSlotChoice::PRIMARY_LOCAL);
    const UserOptions* options = optionsOf(p);
    const std::u16string name = p ? p->DisplayName() : std::u16string();
    stack.PushWideStringAsWidestr(std::wstring(name.begin(), name.end()));
    const auto deck = options ? VOR::CDeckTable::Instance().FindDeckByUid(int32_t(options->U32(OptionsAt::CURRENT_DECK))) : nullptr;
    stack.PushString(deck ? qv_WStrToUtf8(deck->GetName()) : std::string());
    stack.PushDouble(deck && options ? double(options->U32(OptionsAt::PERSONA)) : 1.0);
    return 3;
}

// No lobby participants are handed over yet: no deck to check.
int CPlayerCallBack::CheckForDeckCorruption(IStack& stack)
{
    stack.PushBool(false);
    return 1;
}

int CPlayerCallBack::ReportPlayerNamesWithCorruptDecks(IStack& stack)
{
    // Four texts are pushed because the method reports four results; the two counts must stay
    // equal.
    for (int i = 0; i < 4; ++i) stack.PushString("");
    return 4;
}

// ---- statistics ------------------------------------------------------------------------------------

int CPlayerCallBack::GetNumGamesWon(IStack& stack)
{
    // Reads the current slot, while the statistics below read the primary profile. Without a
    // player the total is 0, so a number is pushed in any case.
    stack.PushDouble(double(GetPlayerCounterTotal(slot(PlayerSlotChoice::CURRENT))));
    return 1;
}

// The numbers in this group are indexes for Player::GetStat, the same ones GetStatValue accepts:
// GetStatValue(34) gives this value as text.
int CPlayerCallBack::GetMostCreaturesInPlay(IStack& stack) { return statistic(stack, 34); }
int CPlayerCallBack::GetHighestPowerCreatureControlled(IStack& stack) { return statistic(stack, 42); }
int CPlayerCallBack::GetMaxDamageDoneInATurn(IStack& stack) { return statistic(stack, 40); }
int CPlayerCallBack::GetHighestLifeTotal(IStack& stack) { return statistic(stack, 32); }
int CPlayerCallBack::GetNumGamesPlayed(IStack& stack) { return statistic(stack, 43); }

int CPlayerCallBack::GetStatValue(IStack& stack)
{
    int32_t index = 0;
    stack.PopS32(index);
    const Player* p = slot(PlayerSlotChoice::PRIMARY_PROFILE);
    // The upper limit is tested before the player, so an index of 51 or more answers nil with or
    // without a profile, while a lower one without a profile answers an empty text.
    if (index >= 51) stack.PushNil();
    else if (!p) stack.PushString("");
    else stack.PushString(std::to_string(p->GetStat(index)));
    return 1;
}

int CPlayerCallBack::GetStatName(IStack& stack)
{
    int32_t index = 0;
    stack.PopS32(index);
    const Player* p = slot(PlayerSlotChoice::PRIMARY_PROFILE);
    const char* name = PlayerStatisticName(index);
    // Nil means that the index has no name; an empty text means that it has one but no profile is
    // there to show it for.
    if (!name) stack.PushNil();
    else if (!p) stack.PushString("");
    else stack.PushString(name);
    return 1;
}

// ---- the sealed tutorial's progress ------------------------------------------------------------------

int CPlayerCallBack::NewSealedTutorialProgress(IStack& stack)
{
    const UserOptions* options = optionsOf(slot(PlayerSlotChoice::ACTIVE));
    if (!options) {
        stack.PushBool(false);
        return 1;
    }
    bool differs = false;
    for (int32_t i = 0; i < SEALED_TUTORIAL_BITS; ++i) {
        bool flag = false;
        stack.PopBool(flag);
        // The loop runs on after the first difference so that all 14 arguments are popped; the
        // first one stands for bit 0.
        differs = differs || flag != options->IsSealedTutorialBit(i);
    }
    stack.PushBool(differs);
    return 1;
}

int CPlayerCallBack::SetSealedTutorialProgress(IStack& stack)
{
    UserOptions* options = optionsOf(slot(PlayerSlotChoice::ACTIVE));
    if (!options) return 0;
    for (int32_t i = 0; i < SEALED_TUTORIAL_BITS; ++i) {
        bool flag = false;
        stack.PopBool(flag);
        // Flags are only added: false leaves a stored bit as it is. With bit 0 stored, passing
        // false, true and then twelve times false leaves bits 0 and 1 set. Removing progress takes
        // ClearSealedTutorialProgress.
        if (flag) options->SetSealedTutorialBit(i);
    }
    return 0;
}

int CPlayerCallBack::ClearSealedTutorialProgress(IStack&)
{
    if (UserOptions* options = optionsOf(slot(PlayerSlotChoice::ACTIVE))) options->ClearSealedTutorial();
    return 0;
}

int CPlayerCallBack::CheckSealedTutorialProgress(IStack& stack)
{
    uint32_t n = 0;
    stack.PopU32(n);
    const UserOptions* options = optionsOf(slot(PlayerSlotChoice::ACTIVE));
    // The remainder keeps the bit number within 0 to 31: 5 asks for bit 5, and 33 asks for bit 1.
    // Without options the answer is false.
    stack.PushBool(options && options->IsSealedTutorialBit(int32_t(n % 32)));
    return 1;
}

int CPlayerCallBack::GetSealedTutorialProgress(IStack& stack)
{
    const UserOptions* options = optionsOf(slot(PlayerSlotChoice::ACTIVE));
    // Pushes bit 0 first, the order in which the two methods above take their flags, and fills all
    // 14 results with false when there are no options.
    for (int32_t i = 0; i < SEALED_TUTORIAL_BITS; ++i) stack.PushBool(options && options->IsSealedTutorialBit(i));
    return SEALED_TUTORIAL_BITS;
}

// ---- the options exchange ----------------------------------------------------------------------------

bool CPlayerCallBack::PushUserOptions()
{
    const UserOptions* options = optionsOf(slot(PlayerSlotChoice::CURRENT));
    if (!options) return false;
    ::PushUserOptions(*options, m_exchange);
    return true;
}

// The opposite way: writes m_exchange back into the current slot's options. False means there were
// none and nothing was written.
bool CPlayerCallBack::PullUserOptions()
{
    UserOptions* options = optionsOf(slot(PlayerSlotChoice::CURRENT));
    if (!options) return false;
    ::PullUserOptions(*options, m_exchange);
    return true;
}

int CPlayerCallBack::LoadUserOptions(IStack&)
{
    // The result is dropped, so a script does not learn that no options were there; the exchange
    // then keeps its earlier values.
    PushUserOptions();
    return 0;
}

int CPlayerCallBack::UpdateUserOptions(IStack&)
{
    // Changes the slot's options but asks for no save; that is left to SaveUserOptions.
    PullUserOptions();
    return 0;
}

// The frame's save step packs the options into the save slots and writes the profile.
int CPlayerCallBack::SaveUserOptions(IStack& stack)
{
    bool apply = false;
    stack.PopBool(apply);
    // The exchange must be written back before the save is requested, so that the saved profile
    // holds the screens' values. With false, edits still waiting in the exchange are left out and
    // the options are saved as they stand.
    if (apply) PullUserOptions();
    requestProfileSave();
    return 0;
}

void CPlayerCallBack::requestProfileSave() const
{
    // Hands the request to the slot table; without one it is dropped silently.
    if (CPlayerSlots* slots = m_slots ? m_slots() : nullptr) slots->RequestProfileSave();
}

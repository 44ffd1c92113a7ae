// The "player" object's unlock notices: what the player just earned, read, shown and cleared by
// the unlock screens.
#include "game/frontend/PlayerCallBack.h"

#include "game/campaign/Campaign2.h"
#include "game/campaign/CampaignManager2.h"
#include "game/player/Awards.h"
#include "game/player/Player.h"
#include "game/player/PlayerSlots.h"
#include "game/player/UserOptions.h"
#include "game/shell/GameDuel.h"

#include "engine/data/TextTable.h"
#include "engine/script/IStack.h"
#include "engine/system/Strings.h"
#include "engine/system/Utf.h"
#include "rules/cards/CardSpec.h"
#include "rules/cards/DataLoader.h"
#include "rules/cards/Deck.h"
#include "rules/duel/Duel.h"
#include "rules/duel/Player.h"

#include <lua.hpp>

#include <memory>

namespace {

// Null when there is no primary local player or the player has no options record. The record stays
// owned by the player, and callers have to test the pointer.
UserOptions* primaryOptions(CPlayerSlots* slots)
{
    Player* p = ChoosePlayerSlot(slots, PlayerSlotChoice::PRIMARY_LOCAL);
    return p ? p->options.get() : nullptr;
}

// Where the campaign keeps its pending booster, campaign and plane notices.
constexpr size_t JUST_BOOSTER = OptionsAt::LAST_BOOSTER;
// These campaign offsets are used with the options record's own Byte and SetByte, so the campaign
// and plane notices sit in the same record as the card and deck notices.
constexpr size_t JUST_CAMPAIGN = CampaignAt::CAMPAIGN_JUST_UNLOCKED;
constexpr size_t JUST_PLANE = CampaignAt::PLANE_JUST_UNLOCKED;
// The campaign notice that names the first opponent character; any other names the second.
constexpr uint8_t REVENGE_CAMPAIGN = 2;

// The name of the campaign the player is in (its current match's), looked up; null without one.
const Campaign2* currentCampaign()
{
    // Each step may come up empty: no manager, no current match, or a match whose campaign id is
    // not found. Callers get null for all three.
    const CampaignManager2* campaigns = CampaignManager2::Instance();
    const CampaignMatch2* match = campaigns ? campaigns->CurrentMatch() : nullptr;
    return match ? campaigns->FindCampaign(match->campaign_id) : nullptr;
}

// Pushes count, entry index and deck, in that order. The marker byte decides whether the stored
// values count; without it, or without a record, three zeros go out, so the script receives three
// results either way.
int pushCardInfo(IStack& stack, const UserOptions* o)
{
    if (o && o->Byte(OptionsAt::JUST_CARD_MARKER) != 0) {
        stack.PushU8(o->Byte(OptionsAt::JUST_CARD_COUNT));
        stack.PushU8(o->Byte(OptionsAt::JUST_CARD_INDEX));
        stack.PushS32(int32_t(o->U32(OptionsAt::JUST_CARD_DECK)));
    } else {
        for (int i = 0; i < 3; ++i) stack.PushU32(0);
    }
    return 3;
}

// The deck id is kept in two bytes, low byte first: 300 is stored as 44 and 1, and reads back as
// 44 + 256. Zero stands for no deck, which is also the answer without a record.
uint32_t justDeck(const UserOptions* o)
{
    return o ? uint32_t(o->Byte(OptionsAt::JUST_DECK)) | uint32_t(o->Byte(OptionsAt::JUST_DECK + 1)) << 8 : 0;
}

} // namespace

// Expands the placeholders in one pass over the format. "%s", "%d" and "%ls" all take the next
// argument as ready text, so numbers must be turned into strings first. Inserted text is not
// scanned again: a percent sign inside a campaign name stays as it is. The result holds at most
// the given number of wchar_t units.
std::wstring FormatUnlockText(const std::wstring& format, const std::vector<std::wstring>& arguments, size_t most)
{
    std::wstring out;
    size_t next = 0;
    for (size_t i = 0; i < format.size() && out.size() < most; ++i) {
        const wchar_t c = format[i];
        // A percent sign that ends the format has nothing to pair with and is copied like any
        // other character.
        if (c != L'%' || i + 1 >= format.size()) {
            out += c;
            continue;
        }
        const wchar_t d = format[i + 1];
        if (d == L'%') {
            out += L'%';
            ++i;
        } else if (d == L's' || d == L'd') {
            // A placeholder without an argument leaves nothing in the text; the format "%s: %d"
            // with the single argument "A" gives "A: ".
            if (next < arguments.size()) out += arguments[next];
            ++next;
            ++i;
        } else if (d == L'l' && i + 2 < format.size() && format[i + 2] == L's') {
            if (next < arguments.size()) out += arguments[next];
            ++next;
            // Together with the loop's own step this passes all three characters of "%ls".
            i += 2;
        } else {
            // For an unknown pair only the percent sign is copied here; the character after it is
            // handled by the next round.
            out += c;
        }
    }
    // The loop tests the length only between steps, so one long argument can overshoot the limit
    // and is cut back here.
    if (out.size() > most) out.resize(most);
    return out;
}

// The plural starts at two, so a count of zero or one takes the singular key. The keys are string
// literals, so the returned pointer stays valid.
const wchar_t* UnlockCardHeadingKey(bool campaign, int32_t count, bool sideboard)
{
    const bool plural = count >= 2;
    if (campaign) {
        if (sideboard) return plural ? L"UI_UNLOCK_SCREEN_UNLOCKED_CARD_SIDEBOARD_PLURAL" : L"UI_UNLOCK_SCREEN_UNLOCKED_CARD_SIDEBOARD";
        return plural ? L"UI_UNLOCK_SCREEN_UNLOCKED_CARD_PLURAL" : L"UI_UNLOCK_SCREEN_UNLOCKED_CARD";
    }
    if (sideboard)
        return plural ? L"UI_UNLOCK_SCREEN_UNLOCKED_CARD_GENERIC_SIDEBOARD_PLURAL" : L"UI_UNLOCK_SCREEN_UNLOCKED_CARD_GENERIC_SIDEBOARD";
    return plural ? L"UI_UNLOCK_SCREEN_UNLOCKED_CARD_GENERIC_PLURAL" : L"UI_UNLOCK_SCREEN_UNLOCKED_CARD_GENERIC";
}

std::wstring UnlockCardHeading(const std::wstring* campaignName, int32_t count, bool sideboard)
{
    const std::wstring format = qv_TextTable_Get(UnlockCardHeadingKey(campaignName != nullptr, count, sideboard));
    // The order must match the placeholders in the text table: the campaign name first when there
    // is one, then the count, which is passed only with the plural keys. Outside a campaign, a
    // count of 3 gives the single argument "3".
    std::vector<std::wstring> arguments;
    if (campaignName) arguments.push_back(*campaignName);
    if (count >= 2) arguments.push_back(std::to_wstring(count));
    return FormatUnlockText(format, arguments);
}

int CPlayerCallBack::SetJustUnlockedCardInfo(IStack& stack)
{
    int32_t card = 0, entry = 0, count = 0;
    // All three values are popped before the record is looked up, so they leave the stack even
    // when there is no record to write to.
    stack.PopS32(card).PopS32(entry).PopS32(count);
    if (UserOptions* o = primaryOptions(m_slots ? m_slots() : nullptr)) {
        // The value popped into card is stored as the deck and comes back as the third result of
        // pushCardInfo. It keeps its 32 bits, while entry and count are cut to one byte each: a
        // count of 256 would be stored as 0.
        o->SetU32(OptionsAt::JUST_CARD_DECK, uint32_t(card));
        o->SetByte(OptionsAt::JUST_CARD_INDEX, uint8_t(entry));
        o->SetByte(OptionsAt::JUST_CARD_COUNT, uint8_t(count));
        // Without the marker pushCardInfo would ignore the three values just stored.
        o->SetByte(OptionsAt::JUST_CARD_MARKER, 1);
    }
    return 0;
}

int CPlayerCallBack::GetJustUnlockedCardInfo(IStack& stack) { return pushCardInfo(stack, primaryOptions(m_slots ? m_slots() : nullptr)); }

// No lobby participant is handed over yet (computer participants included): lobby slots 1 to 3
// are the profile slots.
UserOptions* CPlayerCallBack::lobbyOptions(int32_t n)
{
    Player* p = slot(PlayerSlotChoice::LOBBY, n);
    return p ? p->options.get() : nullptr;
}

int CPlayerCallBack::GetSpecificPlayersJustUnlockedCardInfo(IStack& stack)
{
    int32_t n = 0;
    stack.PopS32(n);
    return pushCardInfo(stack, lobbyOptions(n));
}

// The unlocked card for the unlock screen. The board's card has no script object, so the screen
// gets the card's record: a table {name = the card's file name, title = its localised title
// (wide), art = its art id (its file name when it has none), player = the slot index, entry = the
// deck entry}; nil without a main duel, a duel player of the primary slot's index, the entry in
// its deck or the card in the data loader.
int CPlayerCallBack::GetJustUnlockedCard(IStack& stack)
{
    // The player is kept besides the options, since the slot index is needed to find the same
    // player in the duel.
    Player* p = ChoosePlayerSlot(m_slots ? m_slots() : nullptr, PlayerSlotChoice::PRIMARY_LOCAL);
    const UserOptions* o = p ? p->options.get() : nullptr;
    const VOR::CDuel* duel = m_services.mainDuel ? m_services.mainDuel() : nullptr;
    lua_State* L = stack.GetLuaThread();
    const int32_t entry = o ? o->Byte(OptionsAt::JUST_CARD_INDEX) : 0;
    const std::shared_ptr<VOR::CCardSpec> spec = o ? UnlockedCardSpec(duel, p->slotIndex, entry) : nullptr;
    // A card is only looked up when o is set, and o is only set when p is, so past this test p can
    // be used without another check.
    if (!spec || !L) {
        stack.PushNil();
        return 1;
    }
    std::wstring title = qv_TextTable_Get(spec->GetTitleKey());
    qv_WStrStripBrackets(title);
    // Each value is pushed on top of the table, which puts the table at -2; lua_setfield then pops
    // the value. After the last field the table is on top again as the single result.
    lua_newtable(L);
    stack.PushString(qv_WStrToUtf8(spec->GetFileName()));
    lua_setfield(L, -2, "name");
    stack.PushWideStringAsWidestr(title);
    lua_setfield(L, -2, "title");
    stack.PushString(qv_WStrToUtf8(spec->HasArtId() ? spec->GetArtId() : spec->GetFileName()));
    lua_setfield(L, -2, "art");
    lua_pushinteger(L, p->slotIndex);
    lua_setfield(L, -2, "player");
    lua_pushinteger(L, entry);
    lua_setfield(L, -2, "entry");
    return 1;
}

// Finds the duel player by player index, not by place in the list, and reads the card name from
// that player's deck. The first match decides: if its deck is missing or has no such entry, the
// search ends with null.
std::shared_ptr<VOR::CCardSpec> UnlockedCardSpec(const VOR::CDuel* duel, int32_t slotIndex, int32_t entry)
{
    if (!duel) return nullptr;
    for (const VOR::CPlayer* player : duel->GetPlayers()) {
        if (!player || player->GetPlayerIndex() != slotIndex) continue;
        std::wstring card;
        if (!player->GetDeck() || !player->GetDeck()->GetCardName(entry, card)) return nullptr;
        VOR::CDataLoader* loader = VOR::CDataLoader::Instance();
        return loader ? loader->GetCard(card, VOR::CARD_LOAD_SUMMARY) : nullptr;
    }
    return nullptr;
}

// Tells two failures apart: without a duel the name is empty, while a duel in which the card
// cannot be found gives "Unknown card". The title has its brackets stripped in the same way as in
// GetJustUnlockedCard.
std::wstring UnlockedCardName(const VOR::CDuel* duel, int32_t slotIndex, int32_t entry)
{
    if (!duel) return {};
    const std::shared_ptr<VOR::CCardSpec> spec = UnlockedCardSpec(duel, slotIndex, entry);
    if (!spec) return L"Unknown card";
    std::wstring name = qv_TextTable_Get(spec->GetTitleKey());
    qv_WStrStripBrackets(name);
    return name;
}

int CPlayerCallBack::GetJustUnlockedCardText(IStack& stack)
{
    Player* p = ChoosePlayerSlot(m_slots ? m_slots() : nullptr, PlayerSlotChoice::PRIMARY_LOCAL);
    const UserOptions* o = p ? p->options.get() : nullptr;
    // Two strings are pushed on this path too, so the script can take heading and name without
    // counting results.
    if (!o) {
        stack.PushWideStringAsWidestr(std::wstring());
        stack.PushWideStringAsWidestr(std::wstring());
        return 2;
    }
    const Campaign2* campaign = currentCampaign();
    // Held in a local because UnlockCardHeading takes a pointer to it; a null pointer there
    // selects the generic wording used outside a campaign.
    const std::wstring campaignName = campaign ? qv_TextTable_Get(campaign->name) : std::wstring();
    // A nonzero second element of JustUnlocked() selects the sideboard wording.
    stack.PushWideStringAsWidestr(UnlockCardHeading(campaign ? &campaignName : nullptr, o->Byte(OptionsAt::JUST_CARD_COUNT),
                                                    o->JustUnlocked()[1] != 0));
    const VOR::CDuel* duel = m_services.mainDuel ? m_services.mainDuel() : nullptr;
    stack.PushWideStringAsWidestr(UnlockedCardName(duel, p->slotIndex, o->Byte(OptionsAt::JUST_CARD_INDEX)));
    return 2;
}

int CPlayerCallBack::SetJustUnlockedDeck(IStack& stack)
{
    uint32_t deck = 0;
    stack.PopU32(deck);
    if (UserOptions* o = primaryOptions(m_slots ? m_slots() : nullptr)) {
        // Low byte first, as justDeck reads it. Only 16 bits are kept, so an id of 65536 would
        // read back as 0, meaning no deck.
        o->SetByte(OptionsAt::JUST_DECK, uint8_t(deck));
        o->SetByte(OptionsAt::JUST_DECK + 1, uint8_t(deck >> 8));
    }
    return 0;
}

int CPlayerCallBack::GetJustUnlockedDeck(IStack& stack)
{
    stack.PushDouble(double(justDeck(primaryOptions(m_slots ? m_slots() : nullptr))));
    return 1;
}

// Answers from the record of lobby slot n in place of the primary player's; a slot without a
// record gives 0.
int CPlayerCallBack::GetSpecificPlayersJustUnlockedDeck(IStack& stack)
{
    int32_t n = 0;
    stack.PopS32(n);
    stack.PushDouble(double(justDeck(lobbyOptions(n))));
    return 1;
}

int CPlayerCallBack::GetJustUnlockedDeckText(IStack& stack)
{
    const uint32_t deckId = justDeck(primaryOptions(m_slots ? m_slots() : nullptr));
    const Campaign2* campaign = currentCampaign();
    // The deck heading has no generic wording, so outside a campaign both strings are empty,
    // unlike the card heading.
    if (!campaign || deckId == 0) {
        stack.PushWideStringAsWidestr(std::wstring());
        stack.PushWideStringAsWidestr(std::wstring());
        return 2;
    }
    // An id the deck table does not hold still gets its heading; only the name stays empty.
    const auto deck = VOR::CDeckTable::Instance().FindDeckByUid(int32_t(deckId));
    stack.PushWideStringAsWidestr(FormatUnlockText(qv_TextTable_Get(L"UI_UNLOCK_SCREEN_UNLOCKED_DECK"), {qv_TextTable_Get(campaign->name)}));
    stack.PushWideStringAsWidestr(deck ? qv_TextTable_Get(L"DECK_NAME_" + deck->GetName()) : std::wstring());
    return 2;
}

// Common part of the booster, plane and campaign setters. The value is popped even when there is
// no record, and only its low byte is stored: 256 becomes 0.
int CPlayerCallBack::setJustByte(IStack& stack, size_t at)
{
    uint32_t value = 0;
    stack.PopU32(value);
    if (UserOptions* o = primaryOptions(m_slots ? m_slots() : nullptr)) o->SetByte(at, uint8_t(value));
    return 0;
}

int CPlayerCallBack::SetJustUnlockedBooster(IStack& stack) { return setJustByte(stack, JUST_BOOSTER); }

int CPlayerCallBack::GetJustUnlockedBooster(IStack& stack)
{
    const UserOptions* o = primaryOptions(m_slots ? m_slots() : nullptr);
    // No record and a stored zero look the same to the script.
    stack.PushDouble(o ? double(o->Byte(JUST_BOOSTER)) : 0.0);
    return 1;
}

int CPlayerCallBack::SetJustUnlockedPlane(IStack& stack) { return setJustByte(stack, JUST_PLANE); }

int CPlayerCallBack::GetJustUnlockedPlane(IStack& stack)
{
    const UserOptions* o = primaryOptions(m_slots ? m_slots() : nullptr);
    // Here nil means there is no record, so the script can tell that from a stored plane number of
    // 0.
    if (o) stack.PushU8(o->Byte(JUST_PLANE));
    else stack.PushNil();
    return 1;
}

// The plane's name key comes from the backdrop plane manager (PlaneNameKey); a plane it does not
// name has an empty name.
int CPlayerCallBack::GetJustUnlockedPlaneText(IStack& stack)
{
    uint32_t plane = 0;
    // Has to be read before the pop, because the test further down needs to know whether the
    // script passed a plane.
    const bool asked = stack.Size() > 0;
    if (asked) stack.PopU32(plane);
    const UserOptions* o = primaryOptions(m_slots ? m_slots() : nullptr);
    // The record is required even when the script names the plane itself; without one the text is
    // empty.
    if (!o) {
        stack.PushString("");
        return 1;
    }
    // With no argument, the pending plane from the record is named.
    if (!asked) plane = o->Byte(JUST_PLANE);
    const std::wstring key = m_services.planeNameKey ? m_services.planeNameKey(int32_t(plane)) : std::wstring();
    stack.PushWideStringAsWidestr(key.empty() ? std::wstring() : qv_TextTable_Get(key));
    return 1;
}

int CPlayerCallBack::SetJustUnlockedCampaign(IStack& stack) { return setJustByte(stack, JUST_CAMPAIGN); }

int CPlayerCallBack::GetJustUnlockedCampaign(IStack& stack)
{
    const UserOptions* o = primaryOptions(m_slots ? m_slots() : nullptr);
    // Without a record this gives the number 0, not nil as the plane getter does.
    if (o) stack.PushS32(o->Byte(JUST_CAMPAIGN));
    else stack.PushU32(0);
    return 1;
}

// Picks the format and the opponent's name by the same test, so the two cannot disagree. Any
// number other than 2 gets the second pair, 0 included, so the text alone does not show whether a
// notice is pending.
std::wstring UnlockedCampaignText(int32_t campaign)
{
    const bool revenge = campaign == REVENGE_CAMPAIGN;
    return FormatUnlockText(qv_TextTable_Get(revenge ? L"UI_UNLOCK_SCREEN_UNLOCKED_REVENGE_CAMPAIGN" : L"UI_UNLOCK_SCREEN_UNLOCKED_RIFTWALK_CAMPAIGN"),
                            {qv_TextTable_Get(revenge ? L"OPPONENT_CHARACTER_1_PLAYER_NAME" : L"OPPONENT_CHARACTER_2_PLAYER_NAME")});
}

int CPlayerCallBack::GetJustUnlockedCampaignText(IStack& stack)
{
    const UserOptions* o = primaryOptions(m_slots ? m_slots() : nullptr);
    if (!o) stack.PushString("");
    else stack.PushWideStringAsWidestr(UnlockedCampaignText(o->Byte(JUST_CAMPAIGN)));
    return 1;
}

// Asks about one notice or about all of them. Scripts count from 1, so n = 3 tests bit 2; 0 or a
// negative n asks whether any of the 64 bits is set. The answer is nil without a record.
int CPlayerCallBack::justBit(IStack& stack, size_t mask)
{
    int32_t n = 0;
    stack.PopS32(n);
    const UserOptions* o = primaryOptions(m_slots ? m_slots() : nullptr);
    if (!o) {
        stack.PushNil();
        return 1;
    }
    if (n < 1) {
        bool any = false;
        // Stops at the first bit found set.
        for (int32_t bit = 0; bit < 64 && !any; ++bit) any = o->IsMaskBit64(mask, bit);
        stack.PushBool(any);
    } else {
        stack.PushBool(o->IsMaskBit64(mask, n - 1));
    }
    return 1;
}

int CPlayerCallBack::clearMask(size_t mask)
{
    if (UserOptions* o = primaryOptions(m_slots ? m_slots() : nullptr))
        for (size_t at = mask; at < mask + 8; ++at) o->SetByte(at, 0);
    return 0;
}

// Titles, avatars and achievements share the two helpers and differ only in the mask offset.
// Reading a notice does not clear it; the matching Clear method wipes the whole mask, not a single
// bit.
int CPlayerCallBack::GetJustUnlockedTitle(IStack& stack) { return justBit(stack, OptionsAt::JUST_TITLES); }
int CPlayerCallBack::ClearJustUnlockedTitles(IStack&) { return clearMask(OptionsAt::JUST_TITLES); }
int CPlayerCallBack::GetJustUnlockedAvatar(IStack& stack) { return justBit(stack, OptionsAt::JUST_AVATARS); }
int CPlayerCallBack::ClearJustUnlockedAvatars(IStack&) { return clearMask(OptionsAt::JUST_AVATARS); }
int CPlayerCallBack::GetJustUnlockedAchievement(IStack& stack) { return justBit(stack, OptionsAt::JUST_ACHIEVEMENTS); }
int CPlayerCallBack::ClearJustUnlockedAchievements(IStack&) { return clearMask(OptionsAt::JUST_ACHIEVEMENTS); }

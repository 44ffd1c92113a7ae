// The "player" object's unlock notices: what the player just earned, read, shown and cleared by
// the unlock screens.
#include "game/PlayerCallBack.h"

#include "game/GameDuel.h"
#include "game/player/Awards.h"
#include "game/player/Player.h"
#include "game/player/PlayerSlots.h"
#include "game/player/UserOptions.h"

#include "engine/data/TextTable.h"
#include "engine/script/IStack.h"
#include "rules/cards/Deck.h"
#include "rules/duel/Duel.h"
#include "rules/duel/Player.h"

namespace {

constexpr size_t UNLOCK_TEXT_MAX = 255; // a 256-character buffer with its end

// Null both when no primary local slot is chosen and when that player has no options, so callers
// test a single pointer.
UserOptions* primaryOptions(CPlayerSlots* slots)
{
    Player* p = ChoosePlayerSlot(slots, PlayerSlotChoice::PRIMARY_LOCAL);
    return p ? p->options.get() : nullptr;
}

} // namespace

// Fills the placeholders %s, %d and %ls in order from one list of ready-made texts, whichever
// letter they use: "%d of %s" with 3 and Blue gives "3 of Blue". A placeholder past the end of the
// list is dropped, and a doubled percent sign gives one.
std::wstring FormatUnlockText(const std::wstring& format, const std::vector<std::wstring>& arguments)
{
    std::wstring out;
    size_t next = 0;
    // The length is tested only between steps, so one long argument can pass the limit; the resize
    // after the loop cuts that back.
    for (size_t i = 0; i < format.size() && out.size() < UNLOCK_TEXT_MAX; ++i) {
        const wchar_t c = format[i];
        if (c != L'%' || i + 1 >= format.size()) {
            out += c;
            continue;
        }
        const wchar_t d = format[i + 1];
        if (d == L'%') {
            out += L'%';
            ++i;
        } else if (d == L's' || d == L'd') {
            if (next < arguments.size()) out += arguments[next];
            ++next;
            ++i;
        } else if (d == L'l' && i + 2 < format.size() && format[i + 2] == L's') {
            if (next < arguments.size()) out += arguments[next];
            ++next;
            i += 2;
        } else {
            // Only the percent sign is written and i stays on it, so the next turn copies the
            // following character as plain text: "%x" stays "%x".
            out += c;
        }
    }
    if (out.size() > UNLOCK_TEXT_MAX) out.resize(UNLOCK_TEXT_MAX);
    return out;
}

// A count of 0 or 1 takes the singular key, 2 and above the plural one.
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

// The arguments must follow the order of the placeholders in the text: the campaign's name first,
// if there is one, then the count, which is passed only when the plural key is chosen. A count of
// 3 with a campaign gives two arguments, a count of 1 gives just the name.
std::wstring UnlockCardHeading(const std::wstring* campaignName, int32_t count, bool sideboard)
{
    const std::wstring format = qv_TextTable_Get(UnlockCardHeadingKey(campaignName != nullptr, count, sideboard));
    std::vector<std::wstring> arguments;
    if (campaignName) arguments.push_back(*campaignName);
    if (count >= 2) arguments.push_back(std::to_wstring(count));
    return FormatUnlockText(format, arguments);
}

int CPlayerCallBack::SetJustUnlockedCardInfo(IStack& stack)
{
    // The values are taken off the stack before the player is looked up, so they are consumed even
    // when there is nobody to store them for. Entry and count keep only their low byte: a count of
    // 256 is stored as 0.
    int32_t card = 0, entry = 0, count = 0;
    stack.PopS32(card).PopS32(entry).PopS32(count);
    if (UserOptions* o = primaryOptions(m_slots ? m_slots() : nullptr)) {
        o->SetU32(OptionsAt::JUST_CARD_DECK, uint32_t(card));
        o->SetByte(OptionsAt::JUST_CARD_INDEX, uint8_t(entry));
        o->SetByte(OptionsAt::JUST_CARD_COUNT, uint8_t(count));
        o->SetByte(OptionsAt::JUST_CARD_MARKER, 1);
    }
    return 0;
}

int CPlayerCallBack::GetJustUnlockedCardInfo(IStack& stack)
{
    const UserOptions* o = primaryOptions(m_slots ? m_slots() : nullptr);
    // The marker, not the values, tells whether a notice was stored, since a stored deck or index
    // may itself be 0. Without it three zeros go out, so the script gets three results either way.
    if (o && o->Byte(OptionsAt::JUST_CARD_MARKER) != 0) {
        stack.PushU8(o->Byte(OptionsAt::JUST_CARD_COUNT));
        stack.PushU8(o->Byte(OptionsAt::JUST_CARD_INDEX));
        stack.PushS32(int32_t(o->U32(OptionsAt::JUST_CARD_DECK)));
    } else {
        for (int i = 0; i < 3; ++i) stack.PushU32(0);
    }
    return 3;
}

// The campaign's current campaign is not reached from here yet: every heading is the generic one.
// The card's name: empty without a duel; with one, "Unknown card" when the slot has no duel
// player (the deck list's entries are not looked up yet).
int CPlayerCallBack::GetJustUnlockedCardText(IStack& stack)
{
    Player* p = ChoosePlayerSlot(m_slots ? m_slots() : nullptr, PlayerSlotChoice::PRIMARY_LOCAL);
    const UserOptions* o = p ? p->options.get() : nullptr;
    if (!o) {
        stack.PushWideStringAsWidestr(std::wstring());
        stack.PushWideStringAsWidestr(std::wstring());
        return 2;
    }
    stack.PushWideStringAsWidestr(UnlockCardHeading(nullptr, o->Byte(OptionsAt::JUST_CARD_COUNT), false));
    IMenuDuel* menu = IMenuDuel::Get();
    VOR::CDuel* duel = menu ? menu->MenuDuel() : nullptr;
    std::wstring name;
    if (duel) name = L"Unknown card";
    stack.PushWideStringAsWidestr(name);
    return 2;
}

int CPlayerCallBack::SetJustUnlockedDeck(IStack& stack)
{
    // Only the low 16 bits are kept, low byte first: 0x0123 is stored as 0x23 and then 0x01, and
    // GetJustUnlockedDeck joins the two bytes in the same order.
    uint32_t deck = 0;
    stack.PopU32(deck);
    if (UserOptions* o = primaryOptions(m_slots ? m_slots() : nullptr)) {
        o->SetByte(OptionsAt::JUST_DECK, uint8_t(deck));
        o->SetByte(OptionsAt::JUST_DECK + 1, uint8_t(deck >> 8));
    }
    return 0;
}

int CPlayerCallBack::GetJustUnlockedDeck(IStack& stack)
{
    const UserOptions* o = primaryOptions(m_slots ? m_slots() : nullptr);
    const uint32_t deck = o ? uint32_t(o->Byte(OptionsAt::JUST_DECK)) | uint32_t(o->Byte(OptionsAt::JUST_DECK + 1)) << 8 : 0;
    stack.PushU32(deck);
    return 1;
}

// Deck headings name the current campaign, which is not reached from here yet: two empty texts.
int CPlayerCallBack::GetJustUnlockedDeckText(IStack& stack)
{
    stack.PushWideStringAsWidestr(std::wstring());
    stack.PushWideStringAsWidestr(std::wstring());
    return 2;
}

// The argument counts from 1, so 3 reads bit 2, while 0 or less asks whether any of the 64 bits is
// set. Nil, as opposed to false, means there are no options to read.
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
        for (int32_t bit = 0; bit < 64 && !any; ++bit) any = o->IsMaskBit64(mask, bit);
        stack.PushBool(any);
    } else {
        stack.PushBool(o->IsMaskBit64(mask, n - 1));
    }
    return 1;
}

// Clears the whole mask at once: eight bytes hold the 64 bits that justBit reads.
int CPlayerCallBack::clearMask(size_t mask)
{
    if (UserOptions* o = primaryOptions(m_slots ? m_slots() : nullptr))
        for (size_t at = mask; at < mask + 8; ++at) o->SetByte(at, 0);
    return 0;
}

int CPlayerCallBack::GetJustUnlockedTitle(IStack& stack) { return justBit(stack, OptionsAt::JUST_TITLES); }
int CPlayerCallBack::ClearJustUnlockedTitles(IStack&) { return clearMask(OptionsAt::JUST_TITLES); }
int CPlayerCallBack::GetJustUnlockedAvatar(IStack& stack) { return justBit(stack, OptionsAt::JUST_AVATARS); }
int CPlayerCallBack::ClearJustUnlockedAvatars(IStack&) { return clearMask(OptionsAt::JUST_AVATARS); }
int CPlayerCallBack::GetJustUnlockedAchievement(IStack& stack) { return justBit(stack, OptionsAt::JUST_ACHIEVEMENTS); }
int CPlayerCallBack::ClearJustUnlockedAchievements(IStack&) { return clearMask(OptionsAt::JUST_ACHIEVEMENTS); }

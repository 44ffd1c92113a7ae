// The more-info box of the hint manager: one card explained, a page per fact a player may need
// (named texts of the card, changed power and toughness, counters, protections, badges,
// regeneration, summoning sickness, its type, token and legendary status).
#include "game/gfx/hud/HintManager.h"

#include "engine/data/TextTable.h"

#include "rules/cards/CardSpec.h"
#include "rules/cards/CardTypeSets.h"
#include "rules/duel/DamagePrevention.h"
#include "rules/duel/Duel.h"
#include "rules/duel/Filter.h"
#include "rules/duel/Object.h"
#include "rules/duel/Player.h"

#include <string>

namespace GFX {

namespace {

constexpr int32_t ZONE_BATTLEFIELD = 1;
constexpr int32_t CHARACTERISTIC_HASTE = 6;
constexpr int32_t CHARACTERISTIC_TOUGHNESS_AS_POWER = 59;
constexpr int32_t LAST_BADGE = 41;
constexpr int32_t NO_VALUE = -10000;

// NO_VALUE stands for a number that is absent and counts as 0 here, so that comparing never sees
// -10000 as a real power or toughness.
int32_t Valued(int32_t v) { return v == NO_VALUE ? 0 : v; }

// Gives the direction of a change, not its size: 5 against a printed 2 gives 1, 1 against 2 gives
// -1, and NO_VALUE against a printed 0 gives 0.
int32_t Compare(int32_t now, int32_t printed)
{
    now = Valued(now), printed = Valued(printed);
    return now > printed ? 1 : now < printed ? -1
                                             : 0;
}

// The card-type row of a card's current types (the first that matches), null none.
const char* TypeRow(const VOR::CCardCharacteristics& c)
{
    // Either set may be null, so the two lambdas below answer false for a missing one instead of
    // reading through it.
    const VOR::CCardType* t = c.GetCardType();
    const VOR::CSubType* s = c.GetSubType();
    auto type = [t](int32_t n) { return t && t->HasType(n); };
    auto sub = [s](int32_t n) { return s && s->HasType(n); };
    const bool artifact = type(VOR::CARD_TYPE_ARTIFACT), tribal = type(VOR::CARD_TYPE_TRIBAL);
    const bool enchantment = type(VOR::CARD_TYPE_ENCHANTMENT);
    // The tests run from the most specific row to the plainest, and the first hit wins. An
    // artifact that is both a creature and an Equipment is therefore shown as ARTIFACT_CREATURE;
    // moving the plain artifact test up would hide the rows for equipment and fortifications.
    if (artifact && type(VOR::CARD_TYPE_CREATURE)) return "ARTIFACT_CREATURE";
    if (artifact && sub(VOR::SUBTYPE_EQUIPMENT)) return tribal ? "TRIBAL_ARTIFACT_EQUIPMENT" : "ARTIFACT_EQUIPMENT";
    if (artifact && sub(VOR::SUBTYPE_FORTIFICATION))
        return tribal ? "TRIBAL_ARTIFACT_FORTIFICATION" : "ARTIFACT_FORTIFICATION";
    if (artifact) return tribal ? "TRIBAL_ARTIFACT" : "ARTIFACT";
    if (enchantment && sub(VOR::SUBTYPE_AURA)) return tribal ? "TRIBAL_ENCHANTMENT_AURA" : "ENCHANTMENT_AURA";
    if (enchantment) return tribal ? "TRIBAL_ENCHANTMENT" : "ENCHANTMENT";
    if (type(VOR::CARD_TYPE_SORCERY)) return tribal ? "TRIBAL_SORCERY" : "SORCERY";
    if (type(VOR::CARD_TYPE_INSTANT)) return tribal ? "TRIBAL_INSTANT" : "INSTANT";
    if (type(VOR::CARD_TYPE_STARWARDEN)) return "STARWARDEN";
    // Creature is tested last of all, so a card that is also an enchantment has already got its
    // enchantment row by now.
    if (type(VOR::CARD_TYPE_CREATURE)) return "CREATURE";
    return nullptr;
}

// Indexed by colour bit minus one: bit 1 of a colour mask is WHITE and bit 5 is GREEN. The names
// become part of text keys, so both their order and their spelling matter.
const char* const PROTECTION_COLOURS[] = {"WHITE", "BLUE", "BLACK", "RED", "GREEN"};

} // namespace

// Fills the slot with title and body pairs, group by group, and leaves the number written in
// pageCount. Nothing is shown here, which lets CardHasMoreInfo use it as a plain test. The order
// of the groups decides which pages survive when a card has more than PAGE_SLOTS of them.
void HintManager::BuildMoreInfoPages(PageSlot& slot, const VOR::CObject& object) const
{
    slot.pageCount = 0;
    // Ten pages: the first ten in group order; later pages are not written.
    auto add = [&slot](const std::wstring& title, const std::wstring& body) {
        if (slot.pageCount >= PAGE_SLOTS) return;
        const size_t i = size_t(slot.pageCount);
        // Only an empty text is written, so anything left in the slot from an earlier card would
        // win over the new page. That is why ShowMoreInfo empties its slot before building, and
        // why CardHasMoreInfo starts from a new one.
        if (slot.titles[i].empty()) slot.titles[i] = title;
        if (slot.bodies[i].empty()) slot.bodies[i] = body;
        ++slot.pageCount;
    };
    auto pair = [&add](const std::string& title, const std::string& body) {
        add(qv_TextTable_GetNarrow(title.c_str()), qv_TextTable_GetNarrow(body.c_str()));
    };
    // Compares without regard to case, and only against the pages counted so far, whichever group
    // they came from.
    auto hasTitle = [&slot](const std::wstring& text) {
        for (int32_t i = 0; i < slot.pageCount; ++i) {
            const std::wstring& t = slot.titles[size_t(i)];
            if (t.size() != text.size()) continue;
            bool same = true;
            for (size_t k = 0; k < t.size() && same; ++k) same = std::towlower(t[k]) == std::towlower(text[k]);
            if (same) return true;
        }
        return false;
    };

    const VOR::CCardCharacteristics& c = object.GetCharacteristics();
    const VOR::CCardSpec* spec = object.GetSpec();
    const bool onBattlefield = object.GetZone() == ZONE_BATTLEFIELD;
    const VOR::CCardType* type = c.GetCardType();
    const VOR::CSupertype* super = c.GetSupertype();

    // The card's own explanations, by zone.
    if (spec) {
        for (const VOR::CardHelpEntry& entry : spec->GetHelpEntries()) {
            // Zone 0 applies everywhere. Otherwise zoneReverse turns the test round: an entry for
            // zone 1 is shown on the battlefield, and with zoneReverse set it is shown everywhere
            // but there.
            const bool applies = entry.zone == 0 || (!entry.zoneReverse && entry.zone == object.GetZone()) ||
                                 (entry.zoneReverse && entry.zone != object.GetZone());
            if (applies) add(qv_TextTable_Find(entry.title), qv_TextTable_Find(entry.body));
        }
    }
    // Basic land.
    if (type && type->HasType(VOR::CARD_TYPE_LAND) && super && super->HasSupertype(VOR::SUPERTYPE_BASIC))
        pair("MORE_INFO_TYPE_LAND_TITLE", "MORE_INFO_TYPE_LAND_BODY");
    // The card's own named texts (a copy shows those of the card it shows).
    if (spec) {
        const std::string name = spec->GetCardName();
        // Only the title is looked up first; a card without one gets no page, whether or not a
        // body text exists.
        if (qv_TextTable_ContainsNarrow(("MORE_INFO_TITLE_" + name).c_str()))
            pair("MORE_INFO_TITLE_" + name, "MORE_INFO_BODY_" + name);
    }
    // Power and toughness against the printed values.
    if (spec) {
        // With this characteristic the toughness stands in for the power: a card printed 1/4 then
        // compares 4 against the printed 1 and counts as increased.
        const int32_t power = c.HasCharacteristic(CHARACTERISTIC_TOUGHNESS_AS_POWER) ? c.GetToughness() : c.GetPower();
        const int32_t p = Compare(power, spec->GetPower());
        const int32_t t = Compare(c.GetToughness(), spec->GetToughness());
        // The text keys name a direction for both numbers, so a page needs both to differ. A
        // printed 2/2 that is now 4/1 gives MORE_INFO_POWER_INCREASED_TOUGHNESS_DECREASED, while a
        // 3/2 gives no page.
        if (p != 0 && t != 0) {
            const std::string key = std::string("MORE_INFO_POWER_") + (p > 0 ? "INCREASED" : "DECREASED") + "_TOUGHNESS_" +
                                    (t > 0 ? "INCREASED" : "DECREASED");
            pair(key + "_TITLE", key + "_BODY");
        }
    }
    // +1/+1 counters.
    if (const VOR::CDuel* duel = object.GetDuel()) {
        const auto& counters = object.GetCounters();
        // The id of the counter type comes from the duel, so an object without a duel gets no
        // counter page.
        const auto it = counters.find(int32_t(duel->GetCounterTypes().PlusOnePlusOne()));
        if (it != counters.end() && it->second > 0) pair("MORE_INFO_11_COUNTER_TITLE", "MORE_INFO_11_COUNTER_BODY");
    }
    // Protection and prevention, a page per colour the shield names.
    const VOR::CDamagePreventionList& shields = object.GetDamageShields();
    for (size_t i = 0; i < shields.GetCount(); ++i) {
        const VOR::CDamageShield& shield = shields.GetShield(i);
        // Only shields that pick their source by a filter can name colours. The cast gives null
        // for another kind of test, and for no test at all, and such a shield adds nothing.
        const auto* test = dynamic_cast<const VOR::CFilterShieldTest*>(shield.GetSourceTest());
        if (!test) continue;
        const uint32_t colours = test->GetFilter().GetColourMask();
        for (int32_t bit = 1; bit <= 5; ++bit) {
            // Bit 0 is not read, as the colours start at bit 1. A mask of 34 has bits 1 and 5 set
            // and gives the white and the green page.
            if (!((colours >> bit) & 1)) continue;
            if (shield.GetKind() == VOR::SHIELD_PROTECTION) {
                const std::string colour = PROTECTION_COLOURS[bit - 1];
                pair("MORE_INFO_PROTECTION_" + colour + "_TITLE", "MORE_INFO_PROTECTION_" + colour + "_BODY");
            } else if (shield.GetKind() == VOR::SHIELD_PREVENT_DAMAGE || shield.GetKind() == VOR::SHIELD_PREVENT_NEXT_DAMAGE) {
                pair("MORE_INFO_PREVENTION_TITLE", "MORE_INFO_PREVENTION_BODY");
            }
        }
    }
    // Badges shown on the table; two badges with one title give one page.
    if (onBattlefield) {
        const uint64_t badges = c.GetBadges();
        for (int32_t i = 0; i <= LAST_BADGE; ++i) {
            // Badge 0 is left out when badge 2 is set as well, so that the two never both give a
            // page.
            if (!((badges >> i) & 1) || (i == 0 && ((badges >> 2) & 1))) continue;
            const std::string key = "MORE_INFO_BADGE_TITLE_" + std::to_string(i);
            // A badge without a title text is passed over here, before a missing text could become
            // a page.
            if (!qv_TextTable_ContainsNarrow(key.c_str())) continue;
            const std::wstring title = qv_TextTable_GetNarrow(key.c_str());
            if (hasTitle(title)) continue;
            add(title, qv_TextTable_GetNarrow(("MORE_INFO_BADGE_BODY_" + std::to_string(i)).c_str()));
        }
    }
    if (object.GetRegenerationShields() != 0) pair("MORE_INFO_REGENERATED_TITLE", "MORE_INFO_REGENERATED_BODY");
    if (onBattlefield && !c.HasCharacteristic(CHARACTERISTIC_HASTE) && type && type->HasType(VOR::CARD_TYPE_CREATURE) &&
        object.IsSummoningSick())
        pair("MORE_INFO_SUMMONING_SICKNESS_TITLE", "MORE_INFO_SUMMONING_SICKNESS_BODY");
    if (const char* row = TypeRow(c))
        pair(std::string("MORE_INFO_TYPE_") + row + "_TITLE", std::string("MORE_INFO_TYPE_") + row + "_BODY");
    // A card whose spec is a token gets the page in any zone; an object that is merely marked as a
    // token gets it on the battlefield only.
    if ((spec && spec->IsToken()) || (object.IsToken() && onBattlefield)) pair("MORE_INFO_TOKEN_TITLE", "MORE_INFO_TOKEN_BODY");
    if (super && super->HasSupertype(VOR::SUPERTYPE_LEGENDARY))
        pair("MORE_INFO_TYPE_LEGENDARY_TITLE", "MORE_INFO_TYPE_LEGENDARY_BODY");
}

bool HintManager::CardHasMoreInfo(const VOR::CObject& object) const
{
    // The same pages the box would show: any page at all offers the button.
    PageSlot scratch;
    BuildMoreInfoPages(scratch, object);
    return scratch.pageCount > 0;
}

// Opens at most one box per player: a second request while one is open returns at once. The
// player's hint box is closed first. A slot counts as free when it has no box, and with none free,
// or without an object, no box opens.
void HintManager::ShowMoreInfo(VOR::CPlayer* player, VOR::CObject* object)
{
    AssertThread();
    if (!player || HasMoreInfoFor(player)) return;
    CloseHintBox(player);
    PageSlot* slot = nullptr;
    for (auto& s : m_moreInfo)
        if (!s.box) {
            slot = &s;
            break;
        }
    if (slot && object) {
        slot->Empty();
        BuildMoreInfoPages(*slot, *object);
        const BoardSide side = m_services.SideOf(player);
        // The offsets are given for a 1440 by 1080 screen and scaled to the real one. At that size
        // x is 720 - 250 = 470, or 970 for the right-hand seat when split is 3, and y is 540 - 180
        // = 360.
        const float dx = 250.0f * W() / 1440.0f;
        const std::array<float, 2> position = {side.split == 3 && !side.leftSide ? 0.5f * W() + dx : 0.5f * W() - dx,
                                               0.5f * H() - 180.0f * H() / 1080.0f};
        if (slot->pageCount > 0) {
            slot->subject = object;
            MessageBoxContent content;
            MessageBoxContent_Init(content);
            content.ownerPlayer = player;
            content.position = position.data();
            // The texts are handed over as pointers into the slot, so the slot has to keep them
            // unchanged for as long as the box may read them.
            content.titles = slot->titles.data();
            content.bodies = slot->bodies.data();
            content.pageCount = slot->pageCount;
            slot->box = m_boxes.Show(HINT_LAYOUT_MORE_INFO, content);
        }
        // Covers both a card without pages and a Show that gave no box: the slot is emptied again,
        // so no texts stay behind in a slot that still counts as free.
        if (!slot->box) slot->Empty();
    }
    m_services.PlaySound(HINT_SOUND_MORE_INFO);
}

bool HintManager::HasMoreInfoFor(const VOR::CPlayer* player) const { return SlotOf(m_moreInfo, player) != nullptr; }

MessageBox* HintManager::MoreInfoBoxOf(const VOR::CPlayer* player) const
{
    const PageSlot* s = SlotOf(m_moreInfo, player);
    return s ? s->box : nullptr;
}

// With closeBox false only the slot is let go and the box itself is left alone. The result tells
// whether the player had a slot at all. The box is closed before the slot is emptied, because the
// pointer to it is kept there.
bool HintManager::CloseMoreInfoBox(const VOR::CPlayer* player, bool closeBox)
{
    PageSlot* s = SlotOf(m_moreInfo, player);
    if (!s) return false;
    if (closeBox) CloseBox(s->box);
    s->Empty();
    return true;
}

// Takes the first open box in slot order, whoever owns it, and closes just that one. False means
// that none was open, so a caller can pass the request on.
bool HintManager::CloseFirstMoreInfoBox()
{
    for (auto& s : m_moreInfo) {
        if (!s.box) continue;
        CloseBox(s.box);
        s.Empty();
        return true;
    }
    return false;
}

} // namespace GFX

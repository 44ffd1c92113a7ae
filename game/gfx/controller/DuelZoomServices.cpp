/*
 * Answers the zoom requests' questions from the duel's objects and the presentation settings, and
 * passes their effects on to the zoom record, the hint manager and the notices. The presentation,
 * the settings, the record and the hint manager may each be absent: a question then gets false,
 * null or -1, and an effect does nothing. Ability indices count each entry of a card's ability
 * list, skipped ones too, so FirstAvailableAbility and AbilityIndexOf number abilities alike.
 * NewestPlayedCard joins the two sides: it steps the settings' played cards, then looks up the
 * presented card and the index of the ability it played.
 */
#include "game/gfx/controller/DuelZoomServices.h"

#include "game/gfx/DuelPresentation.h"
#include "game/gfx/board/Card.h"
#include "game/gfx/hud/HintManager.h"
#include "game/gfx/hud/ZoomRecord.h"
#include "game/gfx/settings/GfxSettings.h"
#include "rules/cards/CardCharacteristics.h"
#include "rules/cards/CardSpec.h"
#include "rules/duel/Ability.h"
#include "rules/duel/Duel.h"
#include "rules/duel/Object.h"
#include "rules/duel/Player.h"
#include "rules/duel/QueryPool.h"
#include "rules/duel/Team.h"

namespace GFX {

namespace {

// A query is open while it is neither answered nor cancelled. Players are compared by address, so
// the player must be the duel's own object, not a copy. The const_cast is there to reach the pool;
// the loop changes nothing in it.
bool HasOpenQueryOf(const VOR::CDuel& duel, const VOR::CPlayer& player, VOR::QueryKind kind)
{
    for (const VOR::PendingQuery& entry : const_cast<VOR::CDuel&>(duel).GetQueryPool().GetPending()) {
        const VOR::CQueryBase* query = entry.query;
        if (query == nullptr || query->GetPlayer() != &player || query->GetKind() != kind) continue;
        if (!query->IsAnswered() && !query->IsCancelled()) return true;
    }
    return false;
}

// Null for an entry that is not set and for an ability that is no CCardAbility. A set entry
// without an ability gives null too, since dynamic_cast passes a null pointer through, so callers
// need one null check.
const VOR::CCardAbility* Declared(const VOR::CAbilityEntry& entry)
{
    return entry.set ? dynamic_cast<const VOR::CCardAbility*>(entry.ability) : nullptr;
}

} // namespace

bool DuelZoomServices::Dragging() const { return m_settings != nullptr && m_settings->dragCard != nullptr; }

bool DuelZoomServices::HasOpenBoxQuery(const VOR::CPlayer& player) const
{
    return HasOpenQueryOf(m_duel, player, VOR::QUERY_MESSAGE_BOX);
}

bool DuelZoomServices::HasOpenManaQuery(const VOR::CPlayer& player) const
{
    return HasOpenQueryOf(m_duel, player, VOR::QUERY_MANA);
}

CCard* DuelZoomServices::PresentedCard(int32_t seat) const
{
    // The range check must come before the conversion to size_t: a seat of -1 would turn into a
    // huge index into presentedCard.
    if (m_settings == nullptr || m_presentation == nullptr || seat < 0 || seat > 3) return nullptr;
    const VOR::CObject* object = m_settings->presentedCard[size_t(seat)];
    return object != nullptr ? m_presentation->FindCard(*object) : nullptr;
}

bool DuelZoomServices::IsPlaneOrPhenomenon(const CCard& card) const
{
    const int32_t kind = card.GetDisplayKind();
    return kind == CCard::DISPLAY_PLANE || kind == CCard::DISPLAY_PHENOMENON;
}

// The result is an index into the card's ability list, or -1 if the card has no list or nothing on
// it can be used by the player now.
int32_t DuelZoomServices::FirstAvailableAbility(const CCard& card, const VOR::CPlayer& player) const
{
    // A plane offered for the payment of a roll has already been found payable: its first
    // ability, available or not.
    if (card.GetDisplayKind() == CCard::DISPLAY_PLANE) return 0;
    VOR::CObject& object = card.Object();
    const VOR::CAbilityList* abilities = object.GetCharacteristics().GetAbilities();
    if (abilities == nullptr) return -1;
    // Entries that don't qualify are counted as well. With a static ability first, an unavailable
    // activated one second and an available one third, the result is 2, not 0.
    int32_t index = 0;
    for (const VOR::CAbilityEntry& entry : *abilities) {
        const VOR::CCardAbility* declared = Declared(entry);
        if (declared != nullptr &&
            (declared->kind == VOR::ABILITY_ACTIVATED || declared->kind == VOR::ABILITY_UTILITY)) {
            // The list holds the declared ability; availability is asked of the object's own
            // ability obtained from it. A result of exactly 13 counts as available, and any other
            // value moves on to the next entry.
            const VOR::CAbility* ability = object.ObtainAbility(declared);
            if (ability != nullptr &&
                ability->CheckAvailability(nullptr, const_cast<VOR::CPlayer*>(&player), false) == 13)
                return index;
        }
        ++index;
    }
    return -1;
}

bool DuelZoomServices::HasStackedOrAttached(const CCard& card) const
{
    return card.Object().GetParentObject() != nullptr || !card.Object().GetChildren().empty();
}

int32_t DuelZoomServices::Zone(const CCard& card) const { return card.Object().GetZone(); }

// The interface hands the player over as const although the mark is written to it, so the player
// passed in must be one that may be modified.
void DuelZoomServices::Stamp(const VOR::CPlayer& player) { const_cast<VOR::CPlayer&>(player).MarkActionTime(); }

// Fills the facts afresh and returns true in each case. The abilities it collects leave out
// entries that Declared rejects, so a position in out.abilities can differ from the index
// FirstAvailableAbility gives for the same ability.
bool DuelZoomServices::HintFacts(const CCard& card, const VOR::CPlayer& player, bool localVariant,
                                 ZoomHintFacts& out) const
{
    const VOR::CObject& object = card.Object();
    const VOR::CCardCharacteristics& c = object.GetCharacteristics();
    // A card without a controller counts as its owner's.
    const VOR::CPlayer* controller = object.GetController() != nullptr ? object.GetController() : object.GetOwner();
    out = ZoomHintFacts{};
    // In the local variant a card held by either of the first two members of the player's team
    // counts as the player's; otherwise the controller must be that very player.
    if (localVariant) {
        const VOR::CTeam* team = player.GetTeam();
        // Without a team an empty list stands in. The const reference keeps that temporary alive
        // to the end of the block.
        const auto& members = team != nullptr ? team->GetPlayers() : std::vector<VOR::CPlayer*>{};
        out.controlledByPlayer = controller != nullptr && ((members.size() > 0 && members[0] == controller) ||
                                                           (members.size() > 1 && members[1] == controller));
    } else {
        out.controlledByPlayer = controller == &player;
    }
    if (const VOR::CAbilityList* abilities = c.GetAbilities()) {
        for (const VOR::CAbilityEntry& entry : *abilities) {
            const VOR::CCardAbility* declared = Declared(entry);
            if (declared == nullptr) continue;
            ZoomHintAbility a;
            a.activated = declared->kind == VOR::ABILITY_ACTIVATED;
            // An ability that taps its card is the one summoning sickness holds back.
            a.sicknessFlag = declared->costs.HasTapCost();
            a.hint = declared->hintName;
            out.abilities.push_back(a);
        }
    }
    out.summoningSick = object.IsSummoningSick();
    out.haste = c.HasCharacteristic(VOR::CHARACTERISTIC_HASTE) ? 1 : 0;
    out.doubleStrike = c.HasCharacteristic(VOR::CHARACTERISTIC_DOUBLE_STRIKE) ? 1 : 0;
    out.firstStrike = c.HasCharacteristic(VOR::CHARACTERISTIC_FIRST_STRIKE) ? 1 : 0;
    out.trample = c.HasCharacteristic(VOR::CHARACTERISTIC_TRAMPLE) ? 1 : 0;
    out.onBattlefield = object.GetZone() == 1;
    out.badge6 = c.HasBadge(6);
    out.kicked = object.GetPaymentRecord().kickerCount;
    return true;
}

int32_t DuelZoomServices::PlayerKind(const VOR::CPlayer& player) const { return player.GetKind(); }

const VOR::CPlayer* DuelZoomServices::LocalHuman() const
{
    for (const VOR::CPlayer* player : m_duel.GetPlayers())
        if (player != nullptr && player->GetKind() == VOR::PLAYER_KIND_LOCAL_HUMAN) return player;
    return nullptr;
}

// Once an entry is found, card and ability are both written, even if the result is false because
// the presentation has no card for the object. Callers must go by the return value, not by the
// outputs.
bool DuelZoomServices::NewestPlayedCard(const CCard* shown, CCard*& card, int32_t& ability) const
{
    if (m_settings == nullptr || m_presentation == nullptr) return false;
    PlayedCardEntry current;
    // The entry to step from carries just the shown card; with nothing shown, null is passed in
    // its place.
    if (shown != nullptr) current.card = &shown->Object();
    PlayedCardEntry entry;
    if (!m_settings->StepPlayedCard(0, entry, shown != nullptr ? &current : nullptr) || entry.card == nullptr)
        return false;
    card = m_presentation->FindCard(*entry.card);
    ability = AbilityIndexOf(entry);
    return card != nullptr;
}

int32_t DuelZoomServices::AbilityIndexOf(const PlayedCardEntry& entry)
{
    if (entry.ability == nullptr || entry.card == nullptr) return -1;
    const VOR::CAbilityList* abilities = entry.card->GetCharacteristics().GetAbilities();
    if (abilities == nullptr) return -1;
    int32_t index = 0;
    for (const VOR::CAbilityEntry& e : *abilities) {
        // The entry holds the object's ability while the list holds the declared one, so each
        // declared ability is looked up on the card before the two are compared. Empty entries
        // still advance the index.
        if (e.ability != nullptr && entry.card->FindAbility(e.ability) == entry.ability) return index;
        ++index;
    }
    return -1;
}

// The card goes into the record before the ability is selected, because the index means nothing
// without the card whose list it counts in. Without a record for the seat nothing happens.
void DuelZoomServices::SelectZoomAbility(int32_t seat, CCard& card, int32_t ability)
{
    ZoomRecord* record = m_record ? m_record(seat) : nullptr;
    if (record == nullptr) return;
    record->SetCard(&card.Object());
    record->SelectAbility(ability, false);
}

void DuelZoomServices::ShowPlayedAbility(int32_t seat, CCard& card, int32_t ability)
{
    ZoomRecord* record = m_record ? m_record(seat) : nullptr;
    if (record == nullptr) return;
    // AbilityIndexOf gives -1 when no ability was played; the record is then emptied instead of
    // taking the card.
    if (ability < 0) {
        record->Clear();
        return;
    }
    record->SetCard(&card.Object());
    record->SelectAbilityObject(ability);
}

void DuelZoomServices::CardZoomedIn(const VOR::CPlayer&, const CCard& card)
{
    // An unset std::function throws when called, so the notice is tested first.
    if (m_notices.zoomedIn) m_notices.zoomedIn(card.Object());
}

void DuelZoomServices::CloseHintBoxes(const VOR::CPlayer& player)
{
    if (HintManager* hints = HintManager::Get()) {
        hints->CloseHintBox(&player);
        hints->CloseMoreInfoBox(&player, true);
    }
}

void DuelZoomServices::CloseErrorBox(const VOR::CPlayer& player)
{
    if (HintManager* hints = HintManager::Get()) hints->CloseErrorBox(&player, true);
}

void DuelZoomServices::SetHovered(const CCard* card)
{
    // A null card is passed on as a null object, which is how the hover is taken away.
    if (m_settings) m_settings->SetHoveredCard(card ? &card->Object() : nullptr);
}

} // namespace GFX

/*
 * Answers a zoom record's questions about a card by looking everything up afresh in the duel on
 * each call. AbilityAt turns a plain index into an ability and PlayerAt turns a seat into a
 * player; the other rules queries build on these two, and a failed lookup becomes a neutral result
 * (null, 0, false or no action). No ability or player pointer is kept between calls.
 */
#include "game/gfx/hud/RulesZoomHooks.h"

#include "game/gfx/settings/GfxSettings.h"

#include "rules/cards/CardSpec.h"
#include "rules/duel/Ability.h"
#include "rules/duel/Duel.h"
#include "rules/duel/Object.h"
#include "rules/duel/Player.h"
#include "rules/duel/Query.h"

namespace GFX {

VOR::CAbility* RulesZoomHooks::AbilityAt(const VOR::CObject& card, int32_t index)
{
    if (index < 0)
        return nullptr;
    VOR::CObjectAbilities& set = const_cast<VOR::CObject&>(card).GetAbilitySet();
    const size_t i = size_t(index);
    // With two own abilities and one granted, indices 0 and 1 are own, 2 is granted entry 0, and 3
    // gives null.
    if (i < set.GetOwn().size())
        return set.GetOwn()[i].get();
    // The subtraction is unsigned and cannot wrap, because a smaller index has already returned
    // above.
    if (i - set.GetOwn().size() < set.GetGranted().size())
        return set.GetGranted()[i - set.GetOwn().size()].get();
    return nullptr;
}

VOR::CPlayer* RulesZoomHooks::PlayerAt(int32_t seat) const
{
    // Matches the seat index, not the position in the list, and skips null entries.
    for (VOR::CPlayer* p : m_duel.GetPlayers())
        if (p && p->GetSeatIndex() == seat)
            return p;
    return nullptr;
}

int32_t RulesZoomHooks::AbilityCount(const VOR::CObject& card) const
{
    VOR::CObjectAbilities& set = const_cast<VOR::CObject&>(card).GetAbilitySet();
    return int32_t(set.GetOwn().size() + set.GetGranted().size());
}

ZoomAbility RulesZoomHooks::Ability(const VOR::CObject& card, int32_t index) const
{
    ZoomAbility out;
    // An index out of range leaves the default ZoomAbility.
    if (const VOR::CAbility* a = AbilityAt(card, index)) {
        out.kind = a->GetKind();
        out.hasText = !a->GetDeclared().textKey.empty();
        out.repeatable = a->GetDeclared().firebreathing;
    }
    return out;
}

int32_t RulesZoomHooks::CheckAvailability(const VOR::CObject& card, int32_t index, int32_t seat, bool secondMode) const
{
    const VOR::CAbility* a = AbilityAt(card, index);
    VOR::CPlayer* player = PlayerAt(seat);
    if (!a || !player)
        return 0;
    // The activation's own check collects the player's refusal reasons for its error box.
    return a->CheckAvailability(nullptr, player, secondMode);
}

int32_t RulesZoomHooks::CountAffordableActivations(const VOR::CObject& card, int32_t index) const
{
    const VOR::CAbility* a = AbilityAt(card, index);
    return a ? a->CountAffordableActivations() : 0;
}

bool RulesZoomHooks::BadgeExists(const VOR::CObject& card, int32_t badge) const
{
    if (badge < 0)
        return false;
    // Badges number only the abilities with a text key, so a badge is not an ability index: of
    // three abilities with the middle one textless, badges 0 and 1 exist and 2 does not.
    int32_t texts = 0;
    for (int32_t i = 0, n = AbilityCount(card); i < n; ++i)
        texts += Ability(card, i).hasText ? 1 : 0;
    return badge < texts;
}

void RulesZoomHooks::StartActivation(VOR::CObject& card, int32_t abilityIndex, int32_t count, int32_t seat)
{
    VOR::CAbility* a = AbilityAt(card, abilityIndex);
    VOR::CPlayer* player = PlayerAt(seat);
    if (!a || !player)
        return;
    // A repeatable ability asks how many times first (the pump question); any other starts now.
    if (count > 0)
        player->StartPumpQuery(&card, &a->GetDeclared(), count, 1);
    else
        a->Activate(player);
}

bool RulesZoomHooks::HasOpenPumpQuery(int32_t seat) const
{
    const VOR::CPlayer* player = PlayerAt(seat);
    const VOR::CQueryPump* pump = player ? player->GetQuerySlots().GetPumpQuery() : nullptr;
    // A pump question counts as open only until it is answered or submitted.
    return pump && !pump->IsAnswered() && !pump->IsSubmitted();
}

void RulesZoomHooks::ActivatorColour(int32_t which, float& r, float& g, float& b) const
{
    // White is set first, so the outputs are defined even without settings or with an index out of
    // range.
    r = g = b = 1.0f;
    if (!m_settings || which < 0 || which >= GfxSettings::ACTIVATOR_COLOUR_COUNT)
        return;
    const SettingsColour& c = m_settings->activatorColours[size_t(which)];
    r = c.r, g = c.g, b = c.b;
}

} // namespace GFX

/*
 * Collects a card's display texts from the rules objects into one struct for the tooltip.
 * CardTexts unwraps the pointed-at card model to its rules object and hands it to RulesCardTexts,
 * which does the gathering.
 */
#include "game/gfx/hud/RulesTooltipTexts.h"

#include "game/gfx/board/Card.h"
#include "game/gfx/board/CardText.h"

#include "rules/cards/CardCharacteristics.h"
#include "rules/cards/CardSpec.h"
#include "rules/duel/Ability.h"
#include "rules/duel/Object.h"

#include "engine/data/TextTable.h"

namespace GFX {

bool RulesCardTexts(const VOR::CObject& card, TooltipCardTexts& out)
{
    // Cleared before the first return, so a reused struct keeps no texts or badges of an earlier
    // card, even when the result is false.
    out = TooltipCardTexts{};
    const VOR::CCardSpec* spec = card.GetSpec();
    if (!spec)
        return false;
    out.name = spec->GetTitle();
    const VOR::CCardCharacteristics& now = card.GetCharacteristics();
    out.cost = CardText::FormatManaCostText(now.GetManaCost());
    VOR::CCardCharacteristics::BuildTypeLine(now, out.typeLine);
    VOR::CObjectAbilities& set = const_cast<VOR::CObject&>(card).GetAbilitySet();
    // Own abilities come before granted ones, so the badge lines follow that order.
    for (const auto* list : {&set.GetOwn(), &set.GetGranted()})
        for (const auto& ability : *list) {
            const std::wstring& key = ability->GetDeclared().textKey;
            // An ability whose text is not in the table has no line (no bracketed key shown).
            if (key.empty() || !qv_TextTable_Contains(key))
                continue;
            out.badges.emplace_back(qv_TextTable_Get(std::wstring_view(key)), false);
        }
    return true;
}

bool RulesTooltipServices::CardTexts(const void* card, TooltipCardTexts& out) const
{
    // A null card gives false and leaves out untouched.
    return card && RulesCardTexts(static_cast<const CCard*>(card)->Object(), out);
}

} // namespace GFX

// An object's card model: making it, keeping it in step with what the object looks like now,
// replacing it when the art changes, and the illustration paths it loads.
#include "rules/duel/Object.h"

#include "engine/system/Strings.h"
#include "rules/cards/CardTypeSets.h"
#include "rules/duel/Duel.h"
#include "rules/duel/DuelServices.h"
#include "rules/duel/Player.h"

#include <cstdio>

namespace VOR {

namespace {

constexpr const char* ILLUSTRATIONS = "\\Art_Assets\\illustrations\\";

const DuelServices& servicesOf(const CDuel* duel) { return duel ? duel->GetServices() : StandaloneServices(); }

bool inSearchCopy(const CDuel* duel) { return duel && !duel->IsMainDuel(); }

// The card whose face the object shows now: the one its characteristics come from (a copy
// effect's card), else its own.
const CCardSpec* shownSpec(const CObject& object)
{
    const CCardSpec* spec = object.GetCharacteristics().GetCardSpec();
    return spec ? spec : object.GetSpec();
}

bool isBasicLand(const CObject& object)
{
    const CCardCharacteristics& c = object.GetCharacteristics();
    return c.GetCardType() && c.GetCardType()->HasType(CARD_TYPE_LAND) && c.GetSupertype() &&
           c.GetSupertype()->HasSupertype(SUPERTYPE_BASIC);
}

// The alternative card for a basic land of the shown card's first basic land type, in the
// order Plains, Island, Swamp, Mountain, Forest; null when none is set for it.
const CCardSpec* alternativeArtFor(const CCardSpec& spec, const AlternativeLandArt& art)
{
    static constexpr int32_t TYPES[AlternativeLandArt::LAND_TYPE_COUNT] = {SUBTYPE_PLAINS, SUBTYPE_ISLAND, SUBTYPE_SWAMP,
                                                                           SUBTYPE_MOUNTAIN, SUBTYPE_FOREST};
    const CSubType* subtypes = spec.GetCharacteristics().GetSubType();
    if (!subtypes) return nullptr;
    for (int32_t i = 0; i < AlternativeLandArt::LAND_TYPE_COUNT; ++i)
        if (subtypes->HasType(TYPES[i])) return art.cards[size_t(i)].get();
    return nullptr;
}

std::string illustrationOf(const CCardSpec* spec)
{
    if (!spec) return ILLUSTRATIONS;
    wchar_t artId[128];
    spec->CopyArtId(artId);
    return ILLUSTRATIONS + qv_WStrToStr(artId);
}

// Whether the owner is a person at a machine whose deck carries the highlight mark.
bool ownerDeckHighlighted(const CObject& object, const DuelServices& services)
{
    const CPlayer* owner = object.GetOwner();
    if (!owner) return false;
    if (owner->GetKind() == PLAYER_KIND_LOCAL_HUMAN)
        return owner->GetDeck() && owner->GetLocalInfo() &&
               services.playerData->IsDeckHighlighted(owner->GetLocalInfo()->GetControllerIndex(), *owner->GetDeck());
    if (owner->GetKind() == PLAYER_KIND_REMOTE_HUMAN)
        return services.network->IsNetworkGame() && services.network->IsParticipantDeckHighlighted(owner->GetUniqueId());
    return false;
}

} // namespace

CardIllustrationPaths& CObject::GetIllustrationPath()
{
    IPresentationServices& presentation = *servicesOf(m_duel).presentation;
    CardIllustrationPaths& paths =
        presentation.IllustrationPaths().ForDisplayKind(m_cardModel ? m_cardModel->GetDisplayKind() : 0);
    const CCardSpec* shown = shownSpec(*this);
    const AlternativeLandArt& art = presentation.GetAlternativeLandArt();
    const CCardSpec* alternative = art.on && shown && isBasicLand(*this) ? alternativeArtFor(*shown, art) : nullptr;
    if (alternative) {
        paths.illustration = illustrationOf(alternative);
        // Every card of this land credits the artist of the art it shows.
        if (m_spec) m_spec->SetArtist(alternative->GetArtist());
    } else {
        // A basic land without an alternative shows its own art: a path left from whichever card
        // used the record last would show that card's.
        paths.illustration = illustrationOf(shown);
    }
    char number[16];
    std::snprintf(number, sizeof number, "%04d", shown ? shown->GetCollectorNumber() : 0);
    paths.numbered = std::string(ILLUSTRATIONS) + number;
    return paths;
}

void CObject::CreateCardModel()
{
    if (inSearchCopy(m_duel)) return;
    const DuelServices& services = servicesOf(m_duel);
    std::unique_ptr<ICardModel> model = services.presentation->MakeCardModel(*this);
    if (!model) return;
    m_cardModel = std::move(model);
    m_cardModel->BuildFrameName();
    m_cardModel->SetupLumps(GetIllustrationPath());
    services.presentation->TickLoadProgress();
    if (ownerDeckHighlighted(*this, services)) m_cardModel->SetHighlighted(true);
}

void CObject::RefreshCardModelArt()
{
    if (!m_cardModel) return;
    m_cardModel->BuildFrameName();
    m_cardModel->SetupLumps(GetIllustrationPath());
}

void CObject::FinishCardModelTransitions()
{
    if (inSearchCopy(m_duel) || !m_cardModel) return;
    m_cardModel->FinishTransitions();
    m_cardModel->FinishColourTransitions();
    m_cardModel->ResetLayoutFlags();
}

void CObject::DestroyCardModel(CardModelEffectList* effects, bool endEffects)
{
    if (endEffects && !inSearchCopy(m_duel)) servicesOf(m_duel).presentation->ReleaseObjectPresentation(*this, effects);
    if (!m_cardModel) return;
    if (m_cardModel->HasRenderData()) m_cardModel->ReleaseRenderData();
    m_cardModel.reset();
}

void CObject::UpdateCardModel()
{
    if (inSearchCopy(m_duel) || !m_cardModel) return;
    ObjectAppearance fresh;
    CaptureAppearance(fresh);
    ObjectAppearance& shown = m_appearance[0];
    const uint32_t changed = CompareAppearance(shown, fresh, true);
    if (changed == 0) return;

    CardIllustrationPaths& paths = GetIllustrationPath();
    if (changed & APPEARANCE_ART) {
        // New art is a new card: the model is made again and what ran on the old one goes on.
        CardModelEffectList effects;
        DestroyCardModel(&effects, true);
        CreateCardModel();
        servicesOf(m_duel).presentation->AttachObjectEffects(*this, effects);
    } else {
        const auto rebuildFrame = [&] {
            m_cardModel->BuildFrameName();
            m_cardModel->SetupFrame(paths);
            m_cardModel->SetupPowerToughness();
        };
        const bool colour = (changed & APPEARANCE_COLOUR) != 0;
        if (colour) rebuildFrame();
        else if (changed & (APPEARANCE_CARD_TYPES | APPEARANCE_SUBTYPES | APPEARANCE_SUPERTYPES))
            m_cardModel->SetupPowerToughness();
        if (changed & APPEARANCE_ABILITIES) {
            // A token's or a basic land's frame shows its abilities.
            const CCardSpec* spec = shownSpec(*this);
            if (!colour && ((spec && spec->IsToken()) || isBasicLand(*this))) rebuildFrame();
            m_cardModel->BuildTextLumps();
            m_cardModel->BuildRulesText(true);
        }
    }
    shown = fresh;
    if (CompareAppearance(shown, m_appearance[1], true) == 0) m_appearanceDiffers = false;
    if (m_cardModel) m_cardModel->SetVisible();
}

} // namespace VOR

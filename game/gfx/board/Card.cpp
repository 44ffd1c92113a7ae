/*
 * Keeps what one rules object should look like and passes changes on to the installed face
 * builder, which makes and frees the drawing data. Typically a call records the new state in the
 * model first, then, if a builder is installed and the face exists, asks it to redo just the
 * affected part; SetupLumps is the call that has the face built to begin with. Moves and the
 * recently-played flight are transitions that write into the model's own members, stepped by
 * Update and ended early by FinishTransitions.
 */
#include "game/gfx/board/Card.h"

#include "game/gfx/DuelPresentation.h"

#include "rules/cards/CardSpec.h"
#include "rules/cards/CardTypeSets.h"
#include "rules/cards/Colour.h"
#include "rules/duel/Object.h"

#include <algorithm>

namespace GFX {

namespace {

// Borrowed, and shared by all models: swapping it also redirects the later calls of faces already
// built.
ICardFaceBuilder* g_faceBuilder = nullptr;

bool HasCardType(const VOR::CObject& object, int32_t type)
{
    const VOR::CCardType* types = object.GetCharacteristics().GetCardType();
    return types != nullptr && types->HasType(type);
}

// The frame table's row for what the object looks like: colour code, then the kind.
std::string FrameNameOf(const VOR::CObject& object)
{
    const VOR::CColour& colour = object.GetCharacteristics().GetColour();
    static const struct {
        int32_t colour;
        const char* code;
    } singles[] = {{VOR::COLOUR_WHITE, "W"},
                   {VOR::COLOUR_BLUE, "U"},
                   {VOR::COLOUR_BLACK, "B"},
                   {VOR::COLOUR_RED, "R"},
                   {VOR::COLOUR_GREEN, "G"}};
    // Codes are joined in the table's order, so a white and blue object gives "WU" whatever order
    // its colours were gained in.
    std::string code;
    int32_t count = 0;
    for (const auto& s : singles)
        if (colour.HasColour(s.colour)) {
            code += s.code;
            ++count;
        }
    const bool land = HasCardType(object, VOR::CARD_TYPE_LAND);
    const bool artifact = HasCardType(object, VOR::CARD_TYPE_ARTIFACT);
    const bool token = object.GetSpec() != nullptr && object.GetSpec()->IsToken();
    const VOR::CSupertype* super = object.GetCharacteristics().GetSupertype();
    const bool basic = land && super != nullptr && super->HasSupertype(VOR::SUPERTYPE_BASIC);
    // Colourless objects are settled first, and land wins over artifact and token here: a
    // colourless artifact land is "C_LAND", a colourless artifact token "C_ARTIFACT_TOKEN1".
    if (count == 0) {
        if (land)
            return "C_LAND";
        return std::string("C") + (artifact ? "_ARTIFACT" : "") + (token ? "_TOKEN1" : "");
    }
    // Three or more colours share one code, so "WUB" becomes "Z"; pairs keep both letters.
    if (count >= 3)
        code = "Z";
    // Only a basic land of exactly one colour gets this row, for example "G_BASIC_LAND"; other
    // coloured lands fall through to the plain colour rows.
    if (count == 1 && basic)
        return code + "_BASIC_LAND";
    if (artifact)
        return code + (token ? "_ARTIFACT_TOKEN1" : "_ARTIFACT");
    return code + (token ? "_TOKEN1" : "");
}

} // namespace

CCard::CCard(VOR::CObject& object, CDuelPresentation* presentation)
    : m_object(object), m_presentation(presentation), m_foilLook(object.IsFoil())
{
    if (m_presentation != nullptr)
        m_presentation->RegisterCard(*this);
}

void CCard::SetFaceBuilder(ICardFaceBuilder* builder) { g_faceBuilder = builder; }

ICardFaceBuilder* CCard::FaceBuilder() { return g_faceBuilder; }

// The face goes before the model leaves the presentation. The release goes to whichever builder is
// installed at this moment, since the model does not remember which one built its face.
CCard::~CCard()
{
    if (g_faceBuilder != nullptr && face != nullptr)
        g_faceBuilder->ReleaseFace(*this);
    if (m_presentation != nullptr)
        m_presentation->UnregisterCard(*this);
}

// The card type is tested before combat, so a plane or phenomenon keeps its own kind whatever its
// combat state.
int32_t CCard::GetDisplayKind() const
{
    if (HasCardType(m_object, VOR::CARD_TYPE_PLANE))
        return DISPLAY_PLANE;
    if (HasCardType(m_object, VOR::CARD_TYPE_PHENOMENON))
        return DISPLAY_PHENOMENON;
    if (m_object.IsAttacking() || m_object.IsBlocking())
        return DISPLAY_IN_COMBAT;
    return DISPLAY_ORDINARY;
}

void CCard::BuildFrameName() { m_frameName = FrameNameOf(m_object); }

void CCard::SetupLumps(const VOR::CardIllustrationPaths& paths)
{
    m_lumpName = LUMP_NAME;
    m_illustration = paths.illustration;
    // Set even when no builder is installed, so HasRenderData tells that the card was set up, not
    // that a face exists.
    m_renderData = true;
    // A name already built is kept: after a change of colour or type, BuildFrameName has to run
    // before this for the new frame to show.
    if (m_frameName.empty())
        BuildFrameName();
    power = m_object.GetCharacteristics().GetPower();
    toughness = m_object.GetCharacteristics().GetToughness();
    ++m_rulesTextBuilds;
    // No test of face here, unlike in the update calls, because this is the call that creates it.
    if (g_faceBuilder != nullptr)
        g_faceBuilder->BuildFace(*this);
}

void CCard::SetupFrame(const VOR::CardIllustrationPaths& paths)
{
    if (m_frameName.empty())
        BuildFrameName();
    // An empty path keeps the illustration already recorded, whereas SetupLumps overwrites it.
    if (!paths.illustration.empty())
        m_illustration = paths.illustration;
    if (g_faceBuilder != nullptr && face != nullptr)
        g_faceBuilder->UpdateFrame(*this);
}

void CCard::SetupPowerToughness()
{
    power = m_object.GetCharacteristics().GetPower();
    toughness = m_object.GetCharacteristics().GetToughness();
    if (g_faceBuilder != nullptr && face != nullptr)
        g_faceBuilder->UpdatePowerToughness(*this);
}

void CCard::BuildTextLumps()
{
    m_renderData = true;
    if (g_faceBuilder != nullptr && face != nullptr)
        g_faceBuilder->UpdateTexts(*this);
}

void CCard::BuildRulesText(bool fresh)
{
    ++m_rulesTextBuilds;
    if (g_faceBuilder != nullptr && face != nullptr)
        g_faceBuilder->UpdateRulesText(*this, fresh);
}

void CCard::ReleaseRenderData()
{
    m_renderData = false;
    if (g_faceBuilder != nullptr && face != nullptr)
        g_faceBuilder->ReleaseFace(*this);
}

void CCard::SetHoverGlow(bool on)
{
    m_hoverGlow = on;
    if (g_faceBuilder != nullptr && face != nullptr)
        g_faceBuilder->UpdateLook(*this);
}

void CCard::SetFigureHighlighted(int32_t figure, bool on)
{
    // Checked before the shift, as a figure outside 0 and 1 would touch other bits or shift by an
    // invalid amount.
    if (figure != FIGURE_POWER && figure != FIGURE_TOUGHNESS)
        return;
    const uint8_t bit = uint8_t(1u << figure);
    // With power lit (1), turning toughness on gives 1 | 2 = 3; turning power off then leaves 2.
    const uint8_t figures = on ? uint8_t(m_figureHighlights | bit) : uint8_t(m_figureHighlights & ~bit);
    if (figures == m_figureHighlights)
        return;
    m_figureHighlights = figures;
    if (g_faceBuilder != nullptr && face != nullptr)
        g_faceBuilder->UpdateLook(*this);
}

bool CCard::FigureHighlighted(int32_t figure) const
{
    return (figure == FIGURE_POWER || figure == FIGURE_TOUGHNESS) && (m_figureHighlights >> figure & 1u) != 0;
}

void CCard::SetFoilLook(bool on)
{
    if (m_foilLook == on)
        return;
    m_foilLook = on;
    if (g_faceBuilder != nullptr && face != nullptr) {
        g_faceBuilder->UpdateFrame(*this);
        g_faceBuilder->UpdateLook(*this);
    }
}

void CCard::SetWatermarkLook(bool on)
{
    if (m_watermarkLook == on)
        return;
    m_watermarkLook = on;
    if (g_faceBuilder != nullptr && face != nullptr) {
        g_faceBuilder->UpdateFrame(*this);
        g_faceBuilder->UpdateLook(*this);
    }
}

void CCard::SetHighlighted(bool on) { SetHighlighted(on, -1); }

void CCard::SetHighlighted(bool on, int32_t seat)
{
    m_highlighted = on;
    // Switching off also forgets the seat, so no old seat number outlives the highlight.
    m_highlightSeat = on ? seat : -1;
    if (g_faceBuilder != nullptr && face != nullptr)
        g_faceBuilder->UpdateLook(*this);
}

void CCard::SetVisible()
{
    m_visible = true;
    if (g_faceBuilder != nullptr && face != nullptr)
        g_faceBuilder->UpdateLook(*this);
}

void CCard::FinishTransitions()
{
    m_move.Finish();
    // Snapping a flight in leaves the card held before its seat; snapping a flight back ends the
    // display.
    if (m_flightMove.IsActive())
        endFlightLeg();
    FinishColourTransitions();
}

void CCard::FinishColourTransitions() { m_tintTransition.Finish(); }

void CCard::MoveTo(const qvV3& position, float duration, float delay) { m_move.Start(&m_position, position, duration, delay); }

// Projects the current position onto the line from start to end. From x = 0 to x = 2 with the
// model at 0.5, that is 0.5 * 2 / 4 = 0.25.
float CCard::MoveFraction() const
{
    if (!m_move.IsActive())
        return 1.0f;
    const auto& from = m_move.StartValue();
    const auto& to = m_move.EndValue();
    const float way[3] = {to[0] - from[0], to[1] - from[1], to[2] - from[2]};
    // This is the squared length, which the projection divides by, so no square root is needed.
    const float length = way[0] * way[0] + way[1] * way[1] + way[2] * way[2];
    // A way shorter than about a millionth of a unit would make the division meaningless, so the
    // answer comes from whether the move is running.
    if (length < 1e-12f)
        return m_move.IsRunning() ? 0.0f : 1.0f;
    const float done = ((m_position.x - from[0]) * way[0] + (m_position.y - from[1]) * way[1] +
                        (m_position.z - from[2]) * way[2]) /
                       length;
    return std::clamp(done, 0.0f, 1.0f);
}

void CCard::SetTint(float red, float green, float blue, float alpha)
{
    m_tint.Set(red, green, blue, alpha);
    if (g_faceBuilder != nullptr && face != nullptr)
        g_faceBuilder->UpdateLook(*this);
}

void CCard::ShowRecentlyPlayed(int32_t seat)
{
    // Asking again for the same seat must not restart the flight; another seat, or a card on its
    // way back, starts a new leg.
    if (m_recentlyPlayed.shown && !m_recentlyPlayed.leaving && m_recentlyPlayed.seat == seat)
        return;
    m_recentlyPlayed = RecentlyPlayedDisplay{true, false, seat};
    // The last leg left this at 1, which would read as already arrived until the new leg's first
    // step.
    m_flight = 0.0f;
    m_flightRunning = true;
    m_flightMove.Start(&m_flight, 1.0f, FLIGHT_SECONDS, 0.0f, UTL_EASE_SINE, UTL_EASE_IN_OUT);
}

void CCard::LeaveRecentlyPlayed()
{
    if (!m_recentlyPlayed.shown || m_recentlyPlayed.leaving)
        return;
    // The display stays shown and keeps its seat during the way back; endFlightLeg clears both on
    // arrival.
    m_recentlyPlayed.leaving = true;
    m_flight = 0.0f;
    m_flightRunning = true;
    m_flightMove.Start(&m_flight, 1.0f, FLIGHT_SECONDS, 0.0f, UTL_EASE_SINE, UTL_EASE_IN_OUT);
}

void CCard::endFlightLeg()
{
    // Held before the seat, or back on the table and no longer shown.
    m_flightMove.Finish();
    m_flightRunning = false;
    m_flight = 1.0f;
    if (m_recentlyPlayed.leaving)
        m_recentlyPlayed = RecentlyPlayedDisplay{};
}

bool CCard::Update(float now)
{
    if (m_move.IsActive())
        m_move.Update(now);
    // The flight's Update returns false once the leg is over, which is when the held or cleared
    // state is settled.
    if (m_flightMove.IsActive() && !m_flightMove.Update(now))
        endFlightLeg();
    if (m_tintTransition.IsActive())
        m_tintTransition.Update(now);
    // Zone 0 means the card is no longer presented; the transitions above are stepped even then.
    return m_object.GetZone() != 0;
}

bool CCard::HasFocus() const
{
    // Any set record counts, the table placement included, not just the focus one.
    for (const auto& placement : placements)
        if (placement.set)
            return true;
    return false;
}

bool CCard::StacksWith(const CCard& a, const CCard& b)
{
    const VOR::CObject& x = a.m_object;
    const VOR::CObject& y = b.m_object;
    // A card stacks with itself even while attacking or carrying attachments, as this comes before
    // the other tests.
    if (&x == &y)
        return true;
    // Specs are compared by address, and objects without one never stack with another object.
    if (x.GetSpec() == nullptr || x.GetSpec() != y.GetSpec())
        return false;
    if (x.IsTapped() != y.IsTapped() || x.IsAttacking() || y.IsAttacking() || x.IsBlocking() || y.IsBlocking())
        return false;
    if (!x.GetChildren().empty() || !y.GetChildren().empty())
        return false;
    return x.HasSameCounters(y);
}

VOR::CPlayer* CCard::GetTablePlayer() const
{
    const VOR::CObject* shown = &m_object;
    // Goes up one level only: an attachment of one player on another player's card is shown under
    // the controller of that card.
    if (shown->GetParentObject() != nullptr)
        shown = shown->GetParentObject();
    return shown->GetController();
}

} // namespace GFX

// GFX::CCard: the card model of one rules object. The rules make it through the presentation's
// MakeCardModel and call it through VOR::ICardModel when the object's look changes; the board
// places it (three placement records: table, focus, zoom), moves it with transitions, tints and
// highlights it, and the board's scene draws it from what it holds here. Nothing here touches
// the renderer: the lump is named, not loaded.
//
// What a caller must know:
// - The object owns the model; the model borrows the object and its presentation, and tells
//   the presentation when it goes, so nothing keeps a pointer to a released model.
// - Update runs once a frame with the game clock; IsAnimating is true while a move runs.
#pragma once

#include "game/gfx/board/TransitionHelpers.h"

#include "engine/maths/FloatColour.h"
#include "engine/maths/Vector.h"
#include "rules/duel/CardModel.h"

#include <array>
#include <cstdint>
#include <string>

namespace VOR {
class CObject;
class CPlayer;
} // namespace VOR

namespace GFX {

class CDuelPresentation;
class CCard;
class CardFace;

// The board's scene's side of the card models: the lumps and materials of each face. The scene
// installs one for every model (CCard::SetFaceBuilder); without one a model only records what
// it would show. Each call comes from the model's own call of the same purpose.
class ICardFaceBuilder {
public:
    virtual ~ICardFaceBuilder() = default;
    virtual void BuildFace(CCard& card) = 0; // every lump of the face afresh
    virtual void UpdateFrame(CCard& card) = 0;
    virtual void UpdatePowerToughness(CCard& card) = 0;
    virtual void UpdateTexts(CCard& card) = 0; // name and type line
    virtual void UpdateRulesText(CCard& card, bool fresh) = 0;
    virtual void UpdateLook(CCard& card) = 0; // tint, hover glow, highlight, visibility
    virtual void ReleaseFace(CCard& card) = 0;
};

// Where a card is placed: a kind (signed), whether the record is set, the seat (3: none) and the
// seat's node.
struct CardPlacement {
    static constexpr int32_t NO_SEAT = 3;
    int32_t kind = 0;
    bool set = false;
    int32_t seat = NO_SEAT;
    const void* seatNode = nullptr;
};

class CCard : public VOR::ICardModel {
public:
    enum DisplayKind : int32_t {
        DISPLAY_ORDINARY = 0,
        DISPLAY_IN_COMBAT = 2, // attacking or blocking
        DISPLAY_PAYMENT = 3,   // a payment source shown by the payment preview
        DISPLAY_PLANE = 5,
        DISPLAY_PHENOMENON = 6,
    };
    enum PlacementRecord : int32_t { TABLE_PLACEMENT,
                                     FOCUS_PLACEMENT,
                                     ZOOM_PLACEMENT,
                                     PLACEMENT_COUNT };
    static constexpr const char* LUMP_NAME = "card";

    CCard(VOR::CObject& object, CDuelPresentation* presentation);
    ~CCard() override;
    CCard(const CCard&) = delete;
    CCard& operator=(const CCard&) = delete;

    // ---- the rules' calls --------------------------------------------------------------------
    int32_t GetDisplayKind() const override;
    void BuildFrameName() override;
    void SetupLumps(const VOR::CardIllustrationPaths& paths) override;
    void SetupFrame(const VOR::CardIllustrationPaths& paths) override;
    void SetupPowerToughness() override;
    void BuildTextLumps() override;
    void BuildRulesText(bool fresh) override;
    void SetHighlighted(bool on) override;
    void SetVisible() override;
    void FinishTransitions() override;
    void FinishColourTransitions() override;
    void ResetLayoutFlags() override { m_layoutFlags = 0; }
    bool HasRenderData() const override { return m_renderData; }
    void ReleaseRenderData() override;

    // ---- the board's scene -------------------------------------------------------------------
    static void SetFaceBuilder(ICardFaceBuilder* builder);
    static ICardFaceBuilder* FaceBuilder();
    // The face's drawing data, made and freed by the face builder.
    CardFace* face = nullptr;
    // Set once an attack arrow or a target marker of the card effects has started or ended at
    // this card.
    bool arrowMark = false;

    // ---- the board's calls -------------------------------------------------------------------
    // One frame; false when the card is no longer presented.
    bool Update(float now);
    bool IsAnimating() const { return m_move.IsActive() || m_tintTransition.IsActive(); }
    bool IsMoving() const { return m_move.IsActive(); }
    // How far the running move has taken the model along its way (0 at its start, 1 at its end,
    // along the move's curve); 1 when no move runs.
    float MoveFraction() const;
    void FinishMoveTransitions() { m_move.Finish(); }
    void SnapToTarget() { FinishTransitions(); }
    // Starts a move of the model to a position over a duration (seconds).
    void MoveTo(const qvV3& position, float duration, float delay = 0.0f);
    void SetTint(float red, float green, float blue, float alpha);
    void SetHoverGlow(bool on);
    // The recently-played display: a card another player played, flown from where it was played
    // to a seat's recently-played place before that seat's camera, held there while the seat is
    // shown it, and flown back to its place on the table once let go. Each leg runs
    // FLIGHT_SECONDS along a sine ease in and out; the board's scene draws the way.
    static constexpr float FLIGHT_SECONDS = 0.5f;
    struct RecentlyPlayedDisplay {
        bool shown = false;   // flying in, held, or flying back
        bool leaving = false; // flying back to the table
        int32_t seat = -1;    // the seat it is shown to
    };
    // Starts the leg in towards the seat (again from where it is when it was leaving).
    void ShowRecentlyPlayed(int32_t seat);
    // Starts the leg back to the table; nothing unless shown and not leaving yet.
    void LeaveRecentlyPlayed();
    const RecentlyPlayedDisplay& RecentlyPlayed() const { return m_recentlyPlayed; }
    // How far the running leg has gone, eased: 0 at its start, 1 at its end; 1 while held.
    float FlightFraction() const { return m_flightRunning ? m_flight : 1.0f; }
    bool IsFlying() const { return m_flightMove.IsActive(); }
    // The running leg's elapsed time over its duration: 0 for a leg set out this frame (its first
    // step is still to come), -1 when no leg runs.
    float FlightProgress(float now) const
    {
        return m_flightMove.IsActive() ? (m_flightMove.IsRunning() ? m_flightMove.Progress(now) : 0.0f) : -1.0f;
    }
    // Held or flying in before its seat: shown and not on its way back.
    bool IsPresentedToSeat() const { return m_recentlyPlayed.shown && !m_recentlyPlayed.leaving; }
    // A highlight on one figure of the power and toughness box (a lesson points at it).
    static constexpr int32_t FIGURE_POWER = 0;
    static constexpr int32_t FIGURE_TOUGHNESS = 1;
    void SetFigureHighlighted(int32_t figure, bool on);
    bool FigureHighlighted(int32_t figure) const;
    // The highlight a seat sees (-1: every seat).
    void SetHighlighted(bool on, int32_t seat);
    void SetExileShader(bool on) { m_exileShader = on; }
    // The foil look (the rarity's foil sheen over the face; a foil card of its deck starts with
    // it) and the watermark look (the frame's watermark mask and the expansion's mark in the text
    // box); the face is laid out again when either changes.
    void SetFoilLook(bool on);
    void SetWatermarkLook(bool on);
    bool FoilLook() const { return m_foilLook; }
    bool WatermarkLook() const { return m_watermarkLook; }
    bool HasFocus() const;
    // 0 and 10 allow play; the reticule takes its colour from it.
    int32_t GetFocusState() const { return m_focusState; }
    void SetFocusState(int32_t state) { m_focusState = state; }
    // Whether two models stack together in a row: one card spec, the same tapped state
    // and counters, neither attacking, blocking or carrying attachments.
    static bool StacksWith(const CCard& a, const CCard& b);
    // The controller shown for the card: its own, that of the card it is attached to.
    VOR::CPlayer* GetTablePlayer() const;

    VOR::CObject& Object() const { return m_object; }
    // The presentation is going: the model no longer reports to it.
    void DetachPresentation() { m_presentation = nullptr; }
    const std::string& FrameName() const { return m_frameName; }
    const std::string& LumpName() const { return m_lumpName; }
    const std::string& IllustrationPath() const { return m_illustration; }
    const qvV3& Position() const { return m_position; }
    const QV::FloatColour& Tint() const { return m_tint; }
    bool HoverGlow() const { return m_hoverGlow; }
    bool Highlighted() const { return m_highlighted; }
    int32_t HighlightSeat() const { return m_highlightSeat; }
    bool ExileShader() const { return m_exileShader; }
    bool Visible() const { return m_visible; }
    int32_t RulesTextBuilds() const { return m_rulesTextBuilds; }

    std::array<CardPlacement, PLACEMENT_COUNT> placements = {};
    // The zone the table's layout last placed the card in (-1: not yet). Kept apart from the
    // table placement's kind, which says why a zoomed card is held up (3 a question, 4 a box).
    int32_t layoutZone = -1;
    int32_t slot = -1;                        // the card's slot number in its row
    class TableEntity* tableEntity = nullptr; // the table entity of a card on the battlefield
    bool revealFlag = false;                  // shown face up to the seats that may not see it otherwise
    bool movedFlag = false;
    int32_t payment = -1; // set to 0 by the payment preview on payment sources
    int32_t power = 0, toughness = 0;

    // The no-roll flag of a plane: a roll of the planar die asked for it went to the host of a
    // network duel and has not come back. Meanwhile the HUD offers no roll button and the seat
    // asks for no second roll (the host would roll, and charge, both). Marked with the player's
    // rolls this turn and the turn number when it was asked; it clears itself once either moved
    // on (the host's roll arrived, or a new turn began).
    void MarkRollAsked(int32_t rolls, int32_t turn)
    {
        m_noRoll = true;
        m_noRollRolls = rolls;
        m_noRollTurn = turn;
    }
    bool NoRoll(int32_t rolls, int32_t turn)
    {
        if (m_noRoll && (rolls != m_noRollRolls || turn != m_noRollTurn))
            m_noRoll = false;
        return m_noRoll;
    }
    bool NoRollMarked() const { return m_noRoll; }

private:
    void endFlightLeg();

    VOR::CObject& m_object;
    CDuelPresentation* m_presentation = nullptr;
    std::string m_frameName;
    std::string m_lumpName;
    std::string m_illustration;
    qvV3 m_position = {};
    QVVector3TransitionHelper m_move;
    QV::FloatColour m_tint = QV::FloatColour(1.0f, 1.0f, 1.0f, 1.0f);
    QVColourTransitionHelper m_tintTransition;
    RecentlyPlayedDisplay m_recentlyPlayed;
    float m_flight = 1.0f; // the running leg's eased fraction
    bool m_flightRunning = false;
    FloatTransitionHelper m_flightMove;
    uint32_t m_layoutFlags = 0;
    int32_t m_focusState = 0;
    int32_t m_highlightSeat = -1;
    int32_t m_rulesTextBuilds = 0;
    bool m_hoverGlow = false;
    bool m_noRoll = false;
    int32_t m_noRollRolls = 0, m_noRollTurn = -1;
    uint8_t m_figureHighlights = 0; // bit 0 power, bit 1 toughness
    bool m_highlighted = false;
    bool m_exileShader = false;
    bool m_foilLook = false;
    bool m_watermarkLook = false;
    bool m_visible = false;
    bool m_renderData = false;
};

// The card models' face builder for as long as it lives, the one before it back after: a view
// with card faces of its own stands them in the shared hook just for its calls, so a duel's scene
// keeps its builder throughout.
class ScopedFaceBuilder {
public:
    explicit ScopedFaceBuilder(ICardFaceBuilder* builder) : m_before(CCard::FaceBuilder()) { CCard::SetFaceBuilder(builder); }
    ~ScopedFaceBuilder() { CCard::SetFaceBuilder(m_before); }
    ScopedFaceBuilder(const ScopedFaceBuilder&) = delete;
    ScopedFaceBuilder& operator=(const ScopedFaceBuilder&) = delete;

private:
    ICardFaceBuilder* m_before;
};

} // namespace GFX

// GFX::ZoomRequests: the seats' requests to zoom a card in or out — a hand card, a hand card's
// ability, a browser card, a table card or pile, a card's ability on the table, the recently
// played card and the last-played display. Each tests its preconditions in a fixed order and
// refuses at the first that fails, silently: false, rows, table, focus and placements
// unchanged, only the result code in the zoom entity. A success moves the rows or the seat's
// table state, the card's placements, plays the zoom sound and offers the card's hints
// (ZoomToCard).
//
// What a caller must know:
// - Everything outside the board (the clock, the camera, the dragged card, the tutorial, the
//   player's open queries, sounds, hints, the zoom record) comes through IZoomServices, whose
//   defaults are neutral (nothing moves, nothing asks, the tutorial allows); it also hears of
//   every zoom in, zoom out and last-played display that succeeded (a lesson waits for them).
// - The table's per-seat zoom-in, zoom-out and busy flags live here.
// - Main thread only.
#pragma once

#include "game/gfx/controller/ZoomEntity.h"

#include <array>
#include <cstdint>
#include <vector>

namespace VOR {
class CPlayer;
} // namespace VOR

namespace GFX {

class CCard;
class CardRow;
class TableEntity;
class TableView;

// What the hint walk reads of a card (filled from the rules' object by the services).
struct ZoomHintAbility {
    bool activated = false;
    bool sicknessFlag = false; // the ability cannot be used while its card is summoning-sick
    int32_t hint = 0;          // 1..36: the hint the ability calls for
};
struct ZoomHintFacts {
    bool controlledByPlayer = false; // the walk's ownership test passed
    std::vector<ZoomHintAbility> abilities;
    bool summoningSick = false;
    int32_t haste = 0, doubleStrike = 0, firstStrike = 0, trample = 0;
    bool effectFlag0 = false;
    bool onBattlefield = false;
    bool badge6 = false;
    bool supertypeFixed1 = false, subtypeFixed1 = false;
    int32_t kicked = 0;
};
// The hints a zoomed card offers, in order; localVariant: the walk for a player who is not a
// local human, shown to the local human (kicked gives 28, no badge hint).
std::vector<int32_t> ZoomHintWalk(const ZoomHintFacts& facts, bool localVariant);

class IZoomServices {
public:
    virtual ~IZoomServices() = default;
    virtual float Now() const { return 0.0f; }
    virtual bool CameraMoving() const { return false; }
    virtual bool Dragging() const { return false; }
    virtual bool PartnerBusy(const VOR::CPlayer&, int32_t /*flag*/) const { return false; }
    virtual bool TutorialAllowsInput() const { return true; }
    virtual bool TutorialAllowsUnzoom() const { return true; }
    virtual bool HasOpenBoxQuery(const VOR::CPlayer&) const { return false; }
    virtual bool HasOpenManaQuery(const VOR::CPlayer&) const { return false; }
    // The card of the player's message-box query, or null.
    virtual CCard* QueryCard(const VOR::CPlayer&) const { return nullptr; }
    // The card last shown to a seat by a card animation (the recently played card), or null.
    virtual CCard* PresentedCard(int32_t /*seat*/) const { return nullptr; }
    virtual bool IsPlaneOrPhenomenon(const CCard&) const { return false; }
    // The first activated or utility ability available now (counted among all the card's
    // abilities), or -1; a plane whose player can pay the extra roll takes 0.
    virtual int32_t FirstAvailableAbility(const CCard&, const VOR::CPlayer&) const { return -1; }
    virtual bool HasStackedOrAttached(const CCard&) const { return false; }
    virtual int32_t Zone(const CCard&) const { return 0; }
    virtual void PlaySound(int32_t /*event*/) {}
    virtual void ShowHint(const VOR::CPlayer&, int32_t /*hint*/) {}
    // The player's hint and more-info boxes closed.
    virtual void CloseHintBoxes(const VOR::CPlayer&) {}
    virtual void CloseErrorBox(const VOR::CPlayer&) {}
    // The presentation's hovered card (null: none).
    virtual void SetHovered(const CCard*) {}
    virtual void Stamp(const VOR::CPlayer&) {}
    virtual void SelectZoomAbility(int32_t /*seat*/, CCard&, int32_t /*ability*/) {}
    // The last-played display shows a card: the seat's zoom record takes it with the ability it
    // played (-1: the card itself was played).
    virtual void ShowPlayedAbility(int32_t /*seat*/, CCard&, int32_t /*ability*/) {}
    virtual void ClearActivatingAbility(int32_t /*seat*/) {}
    // The hint facts of a card for a player (localVariant: tested against the team's first two
    // players); false: nothing to walk.
    virtual bool HintFacts(const CCard&, const VOR::CPlayer&, bool /*localVariant*/, ZoomHintFacts&) const
    {
        return false;
    }
    // The player's kind (0: a local human) and the local human who sees another's hints.
    virtual int32_t PlayerKind(const VOR::CPlayer&) const { return 0; }
    virtual const VOR::CPlayer* LocalHuman() const { return nullptr; }
    virtual void FocusHand(const VOR::CPlayer&) {}
    virtual bool BeginBrowser(CardRow&, VOR::CPlayer* /*owner*/, int32_t /*zone*/) { return false; }
    // The newest eligible entry of the last-played ring other than the one shown: its card and
    // ability index (-1 for a played card); false when there is none.
    virtual bool NewestPlayedCard(const CCard* /*shown*/, CCard*& /*card*/, int32_t& /*ability*/) const
    {
        return false;
    }
    // What a request did, once it succeeded: a card of a row or of the table zoomed in for the
    // player, a zoomed card put back, the last-played display opened on a card.
    virtual void CardZoomedIn(const VOR::CPlayer&, const CCard&) {}
    virtual void CardZoomedOut(const VOR::CPlayer&) {}
    virtual void LastPlayedShown(const VOR::CPlayer&) {}
};

class ZoomRequests {
public:
    static constexpr float TOO_SOON_SECONDS = 0.6f;
    static constexpr int32_t SOUND_ZOOM_IN = 0;
    static constexpr int32_t SOUND_ZOOM_OUT = 1;
    static constexpr int32_t SOUND_OPEN_GRAVEYARD_BROWSER = 17;
    static constexpr int32_t HINT_ZOOMED = 21;

    ZoomRequests(TableView& table, ZoomEntity& entity, IZoomServices& services)
        : m_table(table), m_entity(entity), m_services(services)
    {
    }

    bool AttemptToZoomInHandCard(const VOR::CPlayer& player, const VOR::CPlayer* rowOwner);
    bool AttemptToZoomInHandCardAbility(const VOR::CPlayer& player);
    bool AttemptToZoomOutHandCard(const VOR::CPlayer& player, const VOR::CPlayer* rowOwner);
    bool AttemptToZoomInBrowserCard(const VOR::CPlayer& player);
    bool AttemptToZoomOutBrowserCard(const VOR::CPlayer& player);
    bool AttemptToZoomInTableCard(const VOR::CPlayer& player);
    bool AttemptToZoomOutTableCard(const VOR::CPlayer& player);
    bool AttemptToZoomToAbility(const VOR::CPlayer& player);
    bool AttemptToZoomInCardRecentlyPlayed(const VOR::CPlayer& player);
    bool AttemptToZoomOutLastPlayedCard(const VOR::CPlayer& player);
    // With a card of the table zoomed (code 24), the zoom steps through the stack of the card
    // under the reticule and the cards attached to it (direction -1 towards the card, +1 towards
    // its last attachment): the player's error and more-info boxes close, the card shown snaps
    // back and the next one is zoomed in its place (code 22, the seat's focused and hovered card),
    // with its hints. Refused at either end of the stack, for a card another seat holds up, and
    // within 0.6 s of the last step of any seat.
    bool StepTableStack(const VOR::CPlayer& player, int32_t direction);
    // The card of a table entity that is up for the seat: an attached card the zoom stepped to,
    // else the entity's own card.
    CCard* ZoomedCardOfEntity(const TableEntity& entity, int32_t seat) const;
    // The last-played display put away without a request (its card's ability was activated):
    // the card is told to return, the display closes; nothing else moves.
    void ClearLastPlayedDisplay();
    // Opens the last-played display on the newest played card for the seat, or closes it.
    bool AttemptToGetLastPlayedCard(const VOR::CPlayer& player);
    // The seat's focus back where it was when the last-played display closes: the table keeping
    // its zooms while the card another player played is still up before the seat (held there or
    // flying in), else the hand the seat came from (no reticule move on its way), else the table.
    void ReturnFocusFromLastPlayed(const VOR::CPlayer& player);
    // The card another player played is up before the seat: presented to it and not on its way
    // back (the card model's recently-played display).
    bool IsPresentedCardUp(int32_t seat) const;

    // The hints the card calls for, shown to the player (a local human) or, for another
    // player, to the local human by the local variant of the walk.
    void ZoomToCard(const CCard* card, const VOR::CPlayer* player);

    // The last-played display: the shown card (null: closed), the seat that opened it (-1) and
    // the time of its last change.
    struct LastPlayedDisplay {
        CCard* shown = nullptr;
        int32_t seat = -1;
        const VOR::CPlayer* player = nullptr;
        float changed = -1000.0f;
        TableEntity* savedEntity = nullptr;
    };
    LastPlayedDisplay& LastPlayed() { return m_lastPlayed; }
    bool IsLastPlayedRecent() const { return m_services.Now() - m_lastPlayed.changed < TOO_SOON_SECONDS; }

    struct TableFlags {
        bool zoomIn = false, zoomOut = false, busy = false;
    };
    TableFlags& Flags(int32_t seat) { return m_flags[size_t(seat & 3)]; }
    // The card is focused or zoomed for a seat (for a seat other than this one: the last-played
    // display leaves it alone). The table placement is not a hold: the board keeps every table
    // card's spot on its controller's side there.
    static bool IsHeldUp(const CCard& card);
    static bool HeldUpByAnotherSeat(const CCard& card, int32_t seat);

private:
    // The last-played display takes the seat's attention to the table.
    void OpenOnTable(int32_t seat);
    // The last-played display closes: its card is no longer up for the seat.
    void SendShownCardBack(const VOR::CPlayer& player);
    bool Refuse(int32_t result);
    bool Succeed();
    void MoveRow(CardRow& row, int32_t state);
    void MoveTable(const VOR::CPlayer& player, int32_t code);
    void TableZoomIn(const VOR::CPlayer& player);
    void TableZoomOut(const VOR::CPlayer& player);
    static void SetPlacement(CCard& card, int32_t record, int32_t seat, int32_t kind);
    static void ClearPlacement(CCard& card, int32_t record);
    // The shared tests; ZR_SUCCESS when they pass.
    int32_t Camera() const;
    int32_t Dragging() const;
    int32_t Teammate(const VOR::CPlayer& player, int32_t flag) const;
    int32_t Tutorial() const;
    int32_t HandRefusal(const CardRow& row, const VOR::CPlayer& player) const;

    TableView& m_table;
    ZoomEntity& m_entity;
    IZoomServices& m_services;
    LastPlayedDisplay m_lastPlayed;
    std::array<TableFlags, 4> m_flags = {};
    float m_lastStackStep = -1000.0f;
};

} // namespace GFX

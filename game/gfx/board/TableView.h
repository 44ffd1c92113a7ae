// TableView: the table of one duel presentation: a focusable entity for every card on the
// battlefield (the cards attached to it ride in its entity), every spell on the stack and every
// active plane, three piles per player (library, graveyard, exile), in a duel with planes the
// plane deck (a pile of the planar controller's, following it from seat to seat), and per seat a
// reticule, a hand row, a zone-browser row and the seat's focus (FocusHandOver.h). The
// presentation refreshes it once a frame from its card models; a model that goes takes its entity
// with it, and every reticule, row and seat focus lets go of it first.
#pragma once

#include "game/gfx/board/BoardHooks.h"
#include "game/gfx/board/CardRow.h"
#include "game/gfx/board/Reticule.h"
#include "game/gfx/board/TableEntity.h"

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <vector>

namespace VOR {
class CDuel;
class CObject;
class CPlayer;
} // namespace VOR

namespace GFX {

class CCard;
class PlayedCardRing;
struct TableLayoutKind;

// A player's board entry: its seat, whether the screen is split between two seats (3) and, when
// it is, whether this seat has the left half; the board mode (2: the second layout, the one of
// a two-headed duel) and the names of the seat's land-area and caster lumps.
struct BoardEntry {
    const VOR::CPlayer* player = nullptr;
    int32_t seat = 0;
    int32_t split = 0;
    bool leftSide = false;
    int32_t mode = 1;
    char landAreaLump[24] = {};
    char casterLump[24] = {};
};

// Where a seat's attention is (FocusHandOver.h): its focus area and the one before, the player
// it looks at (its own seat's player, or the owner of the hand it looks into) and the table
// card it has in focus.
struct SeatFocus {
    int32_t area = 10;
    int32_t previousArea = 0;
    const VOR::CPlayer* target = nullptr;
    CCard* card = nullptr;
};

// Per seat: the table view code and the code before it, a changed mark and the camera angle.
struct SeatView {
    int32_t code = 0;
    int32_t previousCode = 0;
    bool changed = false;
    float cameraAngle = 0.0f;
};

class TableView {
public:
    static constexpr int32_t SEATS = 4;
    static constexpr int32_t SPLIT_SCREEN = 3;
    static constexpr int32_t BOARD_MODE_TWO_HEADED = 2;
    // Table view codes of a seat.
    enum ViewCode : int32_t {
        STATE_TABLE_NORMAL = 18,      // the seat's focus is off the table
        STATE_TABLE_HIGHLIGHT = 19,   // the focus is coming back to the table
        STATE_TABLE_HIGHLIGHTED = 21, // the table has the focus, idle
        STATE_TABLE_ZOOM = 22,        // a table card is zooming in
        STATE_TABLE_UNZOOM = 23,      // a table card is zooming out
        STATE_TABLE_ZOOMED = 24,      // a table card is zoomed
    };

    TableView();

    // Borrowed; null (the default) calls nothing.
    void SetHooks(IBoardHooks* hooks);
    IBoardHooks* Hooks() const { return m_hooks; }
    // The last-played ring the focus hand-over reads (borrowed; null: none).
    void SetPlayedCards(const PlayedCardRing* ring) { m_playedCards = ring; }
    const PlayedCardRing* PlayedCards() const { return m_playedCards; }
    // The layout the table's cards are laid out and drawn by (borrowed; null: none known, the
    // cards' own places stand for where they are drawn).
    void SetLayout(const TableLayoutKind* layout) { m_layout = layout; }
    const TableLayoutKind* Layout() const { return m_layout; }
    // Where an entity is drawn on the table (an attacker stands forward of its place, a spell in
    // the stack column, a pile at its top card); false for an entity with nothing to show.
    bool DrawnPoint(const TableEntity& entity, float& x, float& z) const;
    // One frame, in this order: the board's arrows hidden; per player, the query presenter's
    // update (-1 ends the player's pass: no controller update for it this frame; 1 moves its
    // focus to the table with FocusTable; 0 runs the table's own targeting highlights); the
    // table refreshed from the card models; per player, the controller's update; then the
    // query presenter's frame hook and the card boxes.
    void Update(const VOR::CDuel* duel, const std::set<CCard*>& cards);
    // Moves a seat to a table view code; a change closes the seat's hint boxes.
    void SetViewCode(const VOR::CPlayer& player, int32_t code);
    const SeatView& GetSeatView(int32_t seat) const { return m_seats[size_t(seat & 3)]; }
    SeatFocus& GetSeatFocus(int32_t seat) { return m_focus[size_t(seat & 3)]; }
    // The rows of a seat: its hand row (the hand it looks at) and its zone-browser row.
    CardRow& GetHandRow(int32_t seat) { return m_handRows[size_t(seat & 3)]; }
    CardRow& GetBrowserRow(int32_t seat) { return m_browserRows[size_t(seat & 3)]; }
    // The duel player at a seat, or null.
    const VOR::CPlayer* PlayerAtSeat(int32_t seat) const;
    // The seat whose hand or browser row this is, or -1.
    int32_t SeatOfRow(const CardRow& row) const;
    // Whether the duel's players sit at a two-headed table (board mode 2).
    bool IsTwoHeaded() const { return m_twoHeaded; }
    // The table's own targeting highlights for a player whose query the table answers: every
    // card the player's open target query may still choose is highlighted for the player's
    // seat, and nothing else is. Run by Update for a query answer of 0.
    void UpdateTargetHighlights(const VOR::CPlayer& player, const std::set<CCard*>& cards);
    // The board entry of a player, or null for a player not in the duel.
    const BoardEntry* DuelBoard_FindByKey(const VOR::CPlayer* player) const;

    // The piles of the duel's players, the plane deck, and the entities of the battlefield's
    // cards and of the active planes.
    void Refresh(const VOR::CDuel* duel, const std::set<CCard*>& cards);
    // A model goes: its entity too, and the reticules let go of it.
    void RemoveCard(const CCard& card);

    TableEntity* FindEntityForCard(const VOR::CObject& object) const;
    TableEntity* FindLibraryPile(const VOR::CPlayer& player) const { return FindPile(player, 0); }
    TableEntity* FindGraveyardPile(const VOR::CPlayer& player) const { return FindPile(player, 1); }
    TableEntity* FindExilePile(const VOR::CPlayer& player) const { return FindPile(player, 2); }
    // The plane deck's pile (its cards the plane deck's, its owner the planar controller), or
    // null in a duel without planes.
    TableEntity* FindPlaneDeck() const { return m_planeDeck.get(); }
    // The entity of the duel's first active plane (the plane a roll of the planar die is for), or null.
    TableEntity* FindActivePlane(const VOR::CDuel& duel) const;
    Reticule& GetReticule(int32_t seat) { return m_reticules[size_t(seat & 3)]; }
    size_t EntityCount() const { return m_cardEntities.size(); }
    // Every entity of the table (the battlefield's cards and the active planes, then the players'
    // piles, then the plane deck), appended.
    void CollectEntities(std::vector<TableEntity*>& out) const;
    // Told of each entity just before it goes (its card left the table): whoever keeps a pointer
    // to it lets go.
    std::function<void(const TableEntity*)> entityDropped;

private:
    const TableLayoutKind* m_layout = nullptr;
    TableEntity* FindPile(const VOR::CPlayer& player, size_t pile) const;
    void RefreshBoard(const VOR::CDuel& duel);
    void RefreshPlaneDeck(const VOR::CDuel* duel);
    void DropEntity(const TableEntity* entity);

    std::map<const CCard*, std::unique_ptr<TableEntity>> m_cardEntities;
    std::map<const VOR::CPlayer*, std::array<std::unique_ptr<TableEntity>, 3>> m_piles;
    std::unique_ptr<TableEntity> m_planeDeck;
    std::array<Reticule, SEATS> m_reticules;
    std::array<SeatView, SEATS> m_seats;
    std::array<BoardEntry, SEATS> m_board;
    std::array<SeatFocus, SEATS> m_focus;
    std::array<CardRow, SEATS> m_handRows;
    std::array<CardRow, SEATS> m_browserRows;
    size_t m_boardCount = 0;
    IBoardHooks* m_hooks = nullptr;
    const PlayedCardRing* m_playedCards = nullptr;
    std::vector<CCard*> m_attached;                 // scratch of Refresh, kept to spare the allocations
    std::array<bool, SEATS> m_highlightsShown = {}; // the seat has cards lit by its target query
    bool m_twoHeaded = false;
};

} // namespace GFX

// TableView: the table of one duel presentation: a focusable entity for every card on the
// battlefield (the cards attached to it ride in its entity), three piles per player (library,
// graveyard, exile) and one reticule per seat. The presentation refreshes it once a frame from
// its card models; a model that goes takes its entity with it, and every reticule lets go of
// that entity first.
#pragma once

#include "game/gfx/board/BoardHooks.h"
#include "game/gfx/board/Reticule.h"
#include "game/gfx/board/TableEntity.h"

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <set>

namespace VOR {
class CDuel;
class CObject;
class CPlayer;
} // namespace VOR

namespace GFX {

class CCard;

// A player's board entry: its seat, whether the screen is split between two seats (3) and, when
// it is, whether this seat has the left half.
struct BoardEntry {
    const VOR::CPlayer* player = nullptr;
    int32_t seat = 0;
    int32_t split = 0;
    bool leftSide = false;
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
    // Table view codes of a seat: the table itself, and the two codes off the table.
    static constexpr int32_t VIEW_TABLE = 17;
    static constexpr int32_t VIEW_OFF_TABLE_HAND = 18;
    static constexpr int32_t VIEW_OFF_TABLE_BROWSER = 19;

    TableView();

    // Borrowed; null (the default) calls nothing.
    void SetHooks(IBoardHooks* hooks) { m_hooks = hooks; }
    // One frame, in this order: the board's arrows hidden; per player, the query presenter's
    // update (-1 ends the player's pass: no controller update for it this frame; 1 moves its
    // focus to the table); the table refreshed from the card models; per player, the
    // controller's update; then the query presenter's
    // frame hook and the card boxes.
    void Update(const VOR::CDuel* duel, const std::set<CCard*>& cards);
    // Moves a seat to a table view code; a change closes the seat's hint boxes.
    void SetViewCode(const VOR::CPlayer& player, int32_t code);
    const SeatView& GetSeatView(int32_t seat) const { return m_seats[size_t(seat & 3)]; }
    // The board entry of a player, or null for a player not in the duel.
    const BoardEntry* DuelBoard_FindByKey(const VOR::CPlayer* player) const;

    // The piles of the duel's players and the entities of the battlefield's cards.
    void Refresh(const VOR::CDuel* duel, const std::set<CCard*>& cards);
    // A model goes: its entity too, and the reticules let go of it.
    void RemoveCard(const CCard& card);

    TableEntity* FindEntityForCard(const VOR::CObject& object) const;
    TableEntity* FindLibraryPile(const VOR::CPlayer& player) const { return FindPile(player, 0); }
    TableEntity* FindGraveyardPile(const VOR::CPlayer& player) const { return FindPile(player, 1); }
    TableEntity* FindExilePile(const VOR::CPlayer& player) const { return FindPile(player, 2); }
    Reticule& GetReticule(int32_t seat) { return m_reticules[size_t(seat & 3)]; }
    size_t EntityCount() const { return m_cardEntities.size(); }

private:
    TableEntity* FindPile(const VOR::CPlayer& player, size_t pile) const;
    void RefreshBoard(const VOR::CDuel& duel);
    void DropEntity(const TableEntity* entity);

    std::map<const CCard*, std::unique_ptr<TableEntity>> m_cardEntities;
    std::map<const VOR::CPlayer*, std::array<std::unique_ptr<TableEntity>, 3>> m_piles;
    std::array<Reticule, SEATS> m_reticules;
    std::array<SeatView, SEATS> m_seats;
    std::array<BoardEntry, SEATS> m_board;
    size_t m_boardCount = 0;
    IBoardHooks* m_hooks = nullptr;
};

} // namespace GFX

// TableView: the table of one duel presentation: a focusable entity for every card on the
// battlefield (the cards attached to it ride in its entity), three piles per player (library,
// graveyard, exile) and one reticule per seat. The presentation refreshes it once a frame from
// its card models; a model that goes takes its entity with it, and every reticule lets go of
// that entity first.
#pragma once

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

class TableView {
public:
    static constexpr int32_t SEATS = 4;

    TableView();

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
    void DropEntity(const TableEntity* entity);

    std::map<const CCard*, std::unique_ptr<TableEntity>> m_cardEntities;
    std::map<const VOR::CPlayer*, std::array<std::unique_ptr<TableEntity>, 3>> m_piles;
    std::array<Reticule, SEATS> m_reticules;
};

} // namespace GFX

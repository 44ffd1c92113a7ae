// SFXDuelOverlay: the table the attack arrows and target markers are made on in a presented
// duel. It clones the two target models, hangs the clones under the card lumps (the world root
// when a card has none), and answers the arrows' and markers' questions from the duel's rules
// objects, its stack and the presentation's seat focus.
//
// What a caller must know:
// - The models load on first use through makeModel (by default the scene file at the model's
//   path); a model that does not load makes no arrows or markers. A model file keeps no
//   materials: each group without one is painted with the picture of the model's own path
//   (through loadPicture), see-through and two-sided, or it would never be drawn.
// - Every lump it hands out is listed until DeleteLump: FaceLeaving(object) takes those hung in
//   that card's tree off it before the card's lumps go, and Release (the duel's end) deletes the
//   ones the arrows and markers left behind, each once.
// - The duel is borrowed from SetDuel on; the presentation from construction.
#pragma once

#include "game/gfx/sfx/AttackArrows.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

struct qvImage;
namespace QV {
class Lump;
class Material;
} // namespace QV
namespace VOR {
class CDuel;
}

namespace GFX {

class CDuelPresentation;

class SFXDuelOverlay : public ISFXOverlayScene {
public:
    static constexpr const char* COMBAT_TARGET_MODEL = "\\Art_Assets\\Models\\TARGET\\COMBAT_TARGET";
    static constexpr const char* TARGET_MODEL = "\\Art_Assets\\Models\\TARGET\\TARGET";
    // The tint of the two cards of a dimmed arrow: the presentation settings' card filter dim
    // colour, else this grey.
    static constexpr SFXColour DIM_TINT{0.55f, 0.55f, 0.55f, 1.0f};
    SFXColour DimTint() const;

    explicit SFXDuelOverlay(CDuelPresentation* presentation = nullptr) : m_presentation(presentation) {}
    ~SFXDuelOverlay() override;
    SFXDuelOverlay(const SFXDuelOverlay&) = delete;
    SFXDuelOverlay& operator=(const SFXDuelOverlay&) = delete;

    void SetDuel(const VOR::CDuel* duel) { m_duel = duel; }
    void SetPresentation(CDuelPresentation* presentation) { m_presentation = presentation; }
    void SetWorldRoot(QV::Lump* root) { m_worldRoot = root; }
    // A model's lump tree from its path; null when it does not load. The overlay owns it.
    std::function<QV::Lump*(const std::string& path)> makeModel;
    // A picture from its path with a reference for the caller; null when there is none. By
    // default the image loader's.
    std::function<qvImage*(const std::string& path)> loadPicture;

    // ---- lumps ----------------------------------------------------------------------------------
    void* CloneCombatTarget(void* parent) override { return Clone(m_combatModel, COMBAT_TARGET_MODEL, parent); }
    void* CloneTarget(void* parent) override { return Clone(m_targetModel, TARGET_MODEL, parent); }
    void DeleteLump(void* lump) override;
    void SetActive(void* lump, bool active) override;
    void SetColour(void* lump, const SFXColour& colour) override;
    qvV3 Position(void* lump) const override;
    void SetAxes(void* lump, const qvV3& x, const qvV3& y, const qvV3& z) override;
    // ---- cards ----------------------------------------------------------------------------------
    void* CardLump(const VOR::CObject* object) const override;
    void SetArrowMark(const VOR::CObject* object) override;
    void TintDim(const VOR::CObject* object) override;
    int32_t Reference(const VOR::CObject* object) const override;
    // ---- combat ---------------------------------------------------------------------------------
    SFXCombatState CombatState(const VOR::CObject* object) const override;
    int AttackedSeat(const VOR::CObject* attacker) const override;
    std::vector<const VOR::CObject*> BlockedAttackers(const VOR::CObject* blocker) const override;
    size_t CombatListSize(const VOR::CObject* attacker) const override;
    bool RestoresPlayerArrow(const VOR::CObject* attacker) const override;
    const VOR::CObject* Focus(int localSeat) const override;
    bool InTransition(const VOR::CObject* object) const override;
    // ---- the stack ------------------------------------------------------------------------------
    bool EntryOnStack(int32_t entryId) const override;
    std::vector<SFXTarget> EntryTargets(int32_t entryId) const override;

    // Takes every lump of ours hung in the object's card tree (cardRoot, else its model's card
    // lump) off it: the card's lumps go next. Returns how many.
    int FaceLeaving(const VOR::CObject& object, const QV::Lump* cardRoot = nullptr);
    // Deletes every lump still listed, and the two models.
    void Release();
    size_t LumpCount() const { return m_lumps.size(); }
    // The cards tinted dim and marked by arrows or markers, for the tests.
    size_t ArrowMarks() const { return m_marked.size(); }
    bool Marked(const VOR::CObject* object) const { return m_marked.count(object) != 0; }

    // The targets of a data chest's target lists (compartments of kind 12) in key order, each
    // object with its card lump; a list the query left unselected counts for nothing.
    static std::vector<SFXTargetList> TargetLists(const void* dataChest);

private:
    void* Clone(QV::Lump*& model, const char* path, void* parent);
    void Paint(QV::Lump* model, const char* path);

    CDuelPresentation* m_presentation = nullptr;
    const VOR::CDuel* m_duel = nullptr;
    QV::Lump* m_worldRoot = nullptr;
    QV::Lump* m_combatModel = nullptr;
    QV::Lump* m_targetModel = nullptr;
    bool m_combatTried = false, m_targetTried = false;
    std::map<void*, bool> m_lumps; // lumps handed out and not deleted
    std::map<const VOR::CObject*, int> m_marked;
    std::vector<QV::Material*> m_paints; // one reference each, given back by Release
};

} // namespace GFX

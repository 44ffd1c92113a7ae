/*
 * Makes and owns the lumps of the attack arrows and target markers, and answers what placing them
 * needs to know about cards, combat and the stack. Clone loads a model at first use, paints it and
 * lists each copy in m_lumps; that list decides which lumps this class may touch. FaceLeaving
 * takes copies off a departing card but keeps them listed, while DeleteLump and Release destroy
 * them. The lump handles are passed as void pointers and must be lumps made here or card lumps.
 */
#include "game/gfx/sfx/SFXDuelOverlay.h"

#include "engine/maths/FloatColour.h"
#include "engine/render/Image.h"
#include "engine/render/Material.h"
#include "engine/render/ModelGroup.h"
#include "engine/scene/CntFile.h"
#include "engine/scene/Lump.h"
#include "engine/scene/LumpChanges.h"
#include "engine/scene/Model.h"
#include "engine/scene/ModelData.h"
#include "game/gfx/DuelPresentation.h"
#include "game/gfx/board/Card.h"
#include "game/gfx/settings/TargetingArrows.h"
#include "rules/duel/DataChest.h"
#include "rules/duel/Duel.h"
#include "rules/duel/Object.h"
#include "rules/duel/Player.h"
#include "rules/duel/Stack.h"

namespace GFX {

namespace {

// Null for no object, for an object without a model, and for a model that is not a CCard; callers
// rely on this one test.
const CCard* CardOf(const VOR::CObject* object)
{
    return object ? dynamic_cast<const CCard*>(object->GetCardModel()) : nullptr;
}

// A material's draw flag: the drawing lump's own colour multiplies its diffuse (the arrows' and
// markers' colours are set on their lumps).
constexpr uint32_t TINTED_BY_LUMP = 0x1;

// The lump itself counts as being under root, which is why FaceLeaving passes the parent.
bool Under(const QV::Lump* lump, const QV::Lump* root)
{
    for (const QV::Lump* p = lump; p; p = p->parent)
        if (p == root) return true;
    return false;
}

} // namespace

SFXDuelOverlay::~SFXDuelOverlay() { Release(); }

// The address of the model argument selects the matching tried flag, so it must be m_combatModel
// or m_targetModel itself, not a copy of the pointer. Returns null when the model could not be
// loaded.
void* SFXDuelOverlay::Clone(QV::Lump*& model, const char* path, void* parent)
{
    bool& tried = &model == &m_combatModel ? m_combatTried : m_targetTried;
    if (!model && !tried) {
        // Set before loading, so a model that fails is not loaded again at each call; Release
        // clears the flag.
        tried = true;
        model = makeModel ? makeModel(path) : qv_Lump_Create(path);
        if (model) Paint(model, path);
    }
    if (!model) return nullptr;
    QV::Lump* copy = qv_Lump_New();
    qv_Lump_Clone(copy, model);
    // Position-only goes on the top lump alone, so the copy follows its card's place but not its
    // turning, while its parts still move with the copy.
    qv_Lump_SetFlags(copy, LUMP_POSITION_ONLY);
    qv_Lump_SetFlagsRecursive(copy, LUMP_NO_PICK | LUMP_ACTIVE);
    auto* under = parent ? static_cast<QV::Lump*>(parent) : m_worldRoot;
    if (under) qv_Lump_Attach(copy, under);
    // Listed even if there was no parent to hang it under, so Release still deletes it.
    m_lumps[copy] = true;
    return copy;
}

// Gives a material to the model's groups that have none and leaves the others alone. The picture
// is loaded when the first bare group is met, and all bare groups share the one material.
void SFXDuelOverlay::Paint(QV::Lump* model, const char* path)
{
    QV::Material* paint = nullptr;
    for (QV::Lump* l = model; l; l = qv_Lump_NextInTree(l, model)) {
        QV::Model* m = l->object ? l->object->GetModel() : nullptr;
        if (!m || !m->prep) continue;
        for (qvModelGroup& group : m->prep->material_groups) {
            if (group.material) continue;
            if (!paint) {
                qvImage* picture = loadPicture ? loadPicture(path) : qv_Image_Load(path);
                if (!picture) return; // drawn by nothing: the arrows and markers keep their places
                paint = new QV::Material(model->name ? model->name : "sfx_target", picture);
                qv_Image_Release(picture); // the material holds it
                paint->drawFlags |= QV_MDF_DOUBLE_SIDED | QV_MDF_ALWAYS_TRANSLUCENT | TINTED_BY_LUMP;
                qv_Material_Rebuild(paint, QV_MATERIAL_REBUILD_ALL);
                // Keeps the creating reference until Release. Three bare groups add three more
                // through the hook below, each belonging to its group.
                m_paints.push_back(paint);
            }
            // The group's own reference, given back when the model goes (its clones take theirs).
            qv_Material_AddRefHook(paint);
            group.material = paint;
        }
    }
}

// The pointer is looked up by address before it is used, so a handle that was deleted earlier is
// not dereferenced.
void SFXDuelOverlay::DeleteLump(void* lump)
{
    const auto found = m_lumps.find(lump);
    if (found == m_lumps.end()) return; // not ours, or deleted already
    m_lumps.erase(found);
    auto* l = static_cast<QV::Lump*>(lump);
    qv_Lump_Detach(l);
    qv_Lump_Destroy(l);
}

// Changes the top lump's flag only; the lumps below keep the active flag Clone gave them.
void SFXDuelOverlay::SetActive(void* lump, bool active)
{
    if (!lump) return;
    auto* l = static_cast<QV::Lump*>(lump);
    if (active)
        qv_Lump_SetFlags(l, LUMP_ACTIVE);
    else
        qv_Lump_ClearFlags(l, LUMP_ACTIVE);
}

// The colour is reference counted: the lumps take their own references, and the one from new is
// given back. It shows on the painted groups because their material has TINTED_BY_LUMP.
void SFXDuelOverlay::SetColour(void* lump, const SFXColour& colour)
{
    if (!lump) return;
    auto* paint = new QV::FloatColour(colour.red, colour.green, colour.blue, colour.alpha);
    qv_Lump_SetColourRecursive(static_cast<QV::Lump*>(lump), paint);
    paint->Release(); // the lumps hold it from here
}

qvV3 SFXDuelOverlay::Position(void* lump) const
{
    if (!lump) return qvV3{};
    // From the lumps' own matrices as they are now: a world matrix is only as new as the last
    // drawing, so an arrow placed from it would lag its card by a frame whenever the card moves.
    // A clone takes only its parent's position.
    const auto* l = static_cast<const QV::Lump*>(lump);
    if ((l->flags & LUMP_POSITION_ONLY) && l->parent) l = l->parent;
    qvM34 world;
    qv_Lump_GetRelativeMatrix(nullptr, l, world);
    return world.P;
}

void SFXDuelOverlay::SetAxes(void* lump, const qvV3& x, const qvV3& y, const qvV3& z)
{
    if (!lump) return;
    auto* l = static_cast<QV::Lump*>(lump);
    // Starts from the current matrix so that its position survives; just the three axes are
    // replaced.
    qvM34 m = l->matrix;
    m.X = x;
    m.Y = y;
    m.Z = z;
    qv_Lump_SetMatrix(l, m);
}

void* SFXDuelOverlay::CardLump(const VOR::CObject* object) const { return TargetingArrows::CardLumpOf(object); }

// Counts the mark even when the object has no card at the moment; the card's own flag is set only
// if there is one.
void SFXDuelOverlay::SetArrowMark(const VOR::CObject* object)
{
    if (!object) return;
    ++m_marked[object];
    if (auto* card = const_cast<CCard*>(CardOf(object))) card->arrowMark = true;
}

SFXColour SFXDuelOverlay::DimTint() const
{
    if (!m_presentation) return DIM_TINT;
    const SettingsColour& c = m_presentation->Settings().cardFilterColours[GfxSettings::FILTER_DIM];
    // A layout without the colour (all zero) keeps our grey; one without alpha is opaque.
    if (c.r == 0.0f && c.g == 0.0f && c.b == 0.0f && c.a == 0.0f) return DIM_TINT;
    // A setting of 0.3, 0.3, 0.4 with alpha 0 comes out with alpha 1, and black with alpha 1 is
    // kept as black.
    return {c.r, c.g, c.b, c.a > 0.0f ? c.a : 1.0f};
}

void SFXDuelOverlay::TintDim(const VOR::CObject* object)
{
    auto* card = const_cast<CCard*>(CardOf(object));
    if (!card) return;
    const SFXColour tint = DimTint();
    card->SetTint(tint.red, tint.green, tint.blue, tint.alpha);
}

int32_t SFXDuelOverlay::Reference(const VOR::CObject* object) const
{
    return object ? static_cast<int32_t>(object->GetRef()) : -1;
}

// The rules' numbers 1 to 3 are cast straight to the enum, so its values must stay in step with
// them; others, such as 0 or 4, give None.
SFXCombatState SFXDuelOverlay::CombatState(const VOR::CObject* object) const
{
    if (!object) return SFXCombatState::None;
    const int32_t state = object->GetCombatState();
    return state >= 1 && state <= 3 ? static_cast<SFXCombatState>(state) : SFXCombatState::None;
}

int SFXDuelOverlay::AttackedSeat(const VOR::CObject* attacker) const
{
    const VOR::CPlayer* player = attacker ? attacker->GetAttackedPlayer() : nullptr;
    return player ? player->GetSeatIndex() : -1;
}

std::vector<const VOR::CObject*> SFXDuelOverlay::BlockedAttackers(const VOR::CObject* blocker) const
{
    std::vector<const VOR::CObject*> out;
    if (blocker)
        for (const VOR::CObject* attacker : blocker->GetBlockedAttackers()) out.push_back(attacker);
    return out;
}

size_t SFXDuelOverlay::CombatListSize(const VOR::CObject* attacker) const
{
    return attacker ? attacker->GetCombatOrder().size() : 0;
}

bool SFXDuelOverlay::RestoresPlayerArrow(const VOR::CObject* attacker) const
{
    // The attacker still attacks and no creature blocks it any more: its arrow to the player is
    // what the table shows again.
    return attacker && attacker->IsAttacking() && !attacker->IsAttackingAndBlocked();
}

// The table is asked for seats 0 and 1 only; other seats have no focus.
const VOR::CObject* SFXDuelOverlay::Focus(int localSeat) const
{
    if (!m_presentation || localSeat < 0 || localSeat > 1) return nullptr;
    const CCard* card = m_presentation->Table().GetSeatFocus(localSeat).card;
    return card ? &card->Object() : nullptr;
}

// An object without a card is not in transition, so the bridge does not hold its spell markers
// back for it.
bool SFXDuelOverlay::InTransition(const VOR::CObject* object) const
{
    const CCard* card = CardOf(object);
    return card && card->IsAnimating();
}

bool SFXDuelOverlay::EntryOnStack(int32_t entryId) const
{
    return m_duel && entryId > 0 && m_duel->GetStack().FindEntryById(entryId) != nullptr;
}

// Joins the chosen lists into one, in chest order; lists still waiting for a choice are left out.
std::vector<SFXTarget> SFXDuelOverlay::EntryTargets(int32_t entryId) const
{
    std::vector<SFXTarget> out;
    const VOR::CStackEntry* entry = m_duel && entryId > 0 ? m_duel->GetStack().FindEntryById(entryId) : nullptr;
    if (!entry) return out;
    for (const SFXTargetList& list : TargetLists(entry->GetDataChest()))
        if (list.chosen) out.insert(out.end(), list.targets.begin(), list.targets.end());
    return out;
}

// The pointer must really be a CDataChest, as the cast checks nothing. Each compartment of targets
// becomes one list: a chest with one holding a card and a player and another holding nothing gives
// a single list of two targets.
std::vector<SFXTargetList> SFXDuelOverlay::TargetLists(const void* dataChest)
{
    std::vector<SFXTargetList> lists;
    const auto* chest = static_cast<const VOR::CDataChest*>(dataChest);
    if (!chest) return lists;
    int32_t key = 0;
    for (int32_t n = 0; chest->GetNthKey(n, key); ++n) {
        const VOR::DataChestCompartment* compartment = chest->FindCompartment(key);
        if (!compartment || compartment->kind != VOR::CHEST_TARGETS || !compartment->value.chest) continue;
        SFXTargetList list;
        // A list still flagged as unselected is returned as well, marked not chosen, so the caller
        // decides what to do with it.
        list.chosen = (compartment->flags & VOR::CHEST_FLAG_QUERY_UNSELECTED) == 0;
        const VOR::CDataChest& targets = *compartment->value.chest;
        int32_t inner = 0;
        for (int32_t i = 0; targets.GetNthKey(i, inner); ++i) {
            const VOR::DataChestCompartment* item = targets.FindCompartment(inner);
            if (!item) continue;
            SFXTarget target;
            if (item->kind == VOR::CHEST_CARD && item->value.object) {
                target.object = item->value.object;
                // The lump may be null when the card has none; the object is kept as a target all
                // the same.
                target.lump = TargetingArrows::CardLumpOf(item->value.object);
            } else if (item->kind == VOR::CHEST_PLAYER && item->value.player) {
                target.seat = item->value.player->GetSeatIndex();
            } else {
                continue;
            }
            list.targets.push_back(target);
        }
        if (!list.targets.empty()) lists.push_back(std::move(list));
    }
    return lists;
}

// Detaching leaves m_lumps unchanged, so the loop can go on and the copies can still be deleted
// later.
int SFXDuelOverlay::FaceLeaving(const VOR::CObject& object, const QV::Lump* cardRoot)
{
    const QV::Lump* root = cardRoot ? cardRoot : TargetingArrows::CardLumpOf(&object);
    if (!root) return 0;
    int detached = 0;
    for (auto& [lump, listed] : m_lumps) {
        auto* l = static_cast<QV::Lump*>(lump);
        if (!l->parent || !Under(l->parent, root)) continue;
        qv_Lump_Detach(l);
        ++detached;
    }
    m_marked.erase(&object);
    return detached;
}

// Also run by the destructor. It leaves the overlay usable: the next Clone loads and paints its
// model afresh, but handles given out earlier are dead, so the arrows and markers must have
// dropped them.
void SFXDuelOverlay::Release()
{
    for (auto& [lump, listed] : m_lumps) {
        auto* l = static_cast<QV::Lump*>(lump);
        qv_Lump_Detach(l);
        qv_Lump_Destroy(l);
    }
    m_lumps.clear();
    m_marked.clear();
    for (QV::Lump** model : {&m_combatModel, &m_targetModel})
        if (*model) {
            qv_Lump_Detach(*model);
            qv_Lump_Destroy(*model);
            *model = nullptr;
        }
    // Our own references go after the models, whose groups hold references of their own.
    for (QV::Material* paint : m_paints) qv_Material_Release(paint);
    m_paints.clear();
    m_combatTried = m_targetTried = false;
}

} // namespace GFX

#include "game/gfx/settings/TargetingArrows.h"

#include "game/gfx/board/Card.h"
#include "game/gfx/board/CardFace.h"

#include "engine/scene/Lump.h"
#include "engine/scene/LumpChanges.h"
#include "rules/duel/DataChest.h"
#include "rules/duel/Duel.h"
#include "rules/duel/Object.h"
#include "rules/duel/Stack.h"

#include <cmath>

namespace GFX {

TargetingArrows::TargetingArrows(Kind kind, CardLumpLookup lookup) : m_kind(kind), m_lookup(std::move(lookup)) {}

TargetingArrows::~TargetingArrows() { Release(); }

QV::Lump* TargetingArrows::CardLumpOf(const VOR::CObject* object)
{
    const auto* card = object != nullptr ? dynamic_cast<const CCard*>(object->GetCardModel()) : nullptr;
    return card != nullptr && card->face != nullptr ? card->face->root : nullptr;
}

QV::Lump* TargetingArrows::LumpOf(const VOR::CObject* object) const
{
    if (object == nullptr)
        return nullptr;
    return m_lookup ? m_lookup(object) : CardLumpOf(object);
}

void TargetingArrows::Create(const std::function<QV::Lump*()>& makeLump, const SettingsColour& colour)
{
    Release();
    for (TargetArrow& slot : m_slots) {
        slot.colour = colour;
        slot.arrowLump = makeLump ? makeLump() : nullptr;
        if (slot.arrowLump == nullptr)
            continue;
        qv_Lump_SetFlags(slot.arrowLump, LUMP_POSITION_ONLY);
        qv_Lump_SetFlagsRecursive(slot.arrowLump, LUMP_NO_PICK);
        qv_Lump_ClearFlags(slot.arrowLump, LUMP_ACTIVE);
    }
}

void TargetingArrows::Release()
{
    for (TargetArrow& slot : m_slots) {
        if (slot.arrowLump != nullptr) {
            qv_Lump_Detach(slot.arrowLump);
            qv_Lump_Destroy(slot.arrowLump);
        }
        slot = TargetArrow{};
    }
}

void TargetingArrows::Attach(TargetArrow& slot, VOR::CObject* source)
{
    if (source == nullptr)
        return;
    slot.source = source;
    if (slot.arrowLump != nullptr)
        if (QV::Lump* card = LumpOf(source); card != nullptr && card != slot.arrowLump) {
            qv_Lump_Detach(slot.arrowLump);
            qv_Lump_Attach(slot.arrowLump, card);
        }
    if (auto* model = dynamic_cast<CCard*>(source->GetCardModel()))
        model->movedFlag = true;
}

void TargetingArrows::Set(int32_t index, VOR::CObject* source, VOR::CObject* target)
{
    if (!Valid(index))
        return;
    TargetArrow& slot = m_slots[size_t(index)];
    Attach(slot, source);
    if (target != nullptr)
        slot.targetLump = LumpOf(target);
    if (slot.arrowLump != nullptr)
        qv_Lump_SetFlags(slot.arrowLump, LUMP_ACTIVE);
}

void TargetingArrows::SetToLump(int32_t index, VOR::CObject* source, QV::Lump* target)
{
    if (!Valid(index))
        return;
    TargetArrow& slot = m_slots[size_t(index)];
    Attach(slot, source);
    if (target != nullptr)
        slot.targetLump = target;
    if (slot.arrowLump != nullptr) {
        qv_Lump_SetFlags(slot.arrowLump, LUMP_ACTIVE);
        qv_Lump_ClearFlagsRecursive(FREE_FLAG, slot.arrowLump);
    }
}

void TargetingArrows::Free(TargetArrow& slot)
{
    if (slot.arrowLump != nullptr) {
        qv_Lump_ClearFlags(slot.arrowLump, LUMP_ACTIVE);
        qv_Lump_Detach(slot.arrowLump);
        if (m_kind == Kind::BOARD)
            qv_Lump_SetFlagsRecursive(slot.arrowLump, FREE_FLAG);
    }
    slot.source = nullptr;
    // A free slot keeps no target: the lump may go with its card before the slot is used again.
    slot.targetLump = nullptr;
}

void TargetingArrows::Hide(int32_t index)
{
    if (Valid(index))
        Free(m_slots[size_t(index)]);
}

void TargetingArrows::HideAll()
{
    for (TargetArrow& slot : m_slots)
        Free(slot);
}

void TargetingArrows::RemoveArrowsOf(const VOR::CObject* object)
{
    if (object == nullptr)
        return;
    QV::Lump* lump = LumpOf(object);
    for (TargetArrow& slot : m_slots)
        if (slot.source == object || (lump != nullptr && slot.targetLump == lump))
            Free(slot);
}

bool TargetingArrows::Shown(int32_t index) const
{
    if (!Valid(index))
        return false;
    const QV::Lump* lump = m_slots[size_t(index)].arrowLump;
    return lump != nullptr && (lump->flags & LUMP_ACTIVE) != 0;
}

int32_t TargetingArrows::ShownCount() const
{
    int32_t shown = 0;
    for (int32_t i = 0; i < SLOT_COUNT; ++i)
        shown += Shown(i) ? 1 : 0;
    return shown;
}

qvM34 TargetingArrows::AimMatrix(const qvV3& from, const qvV3& to, float stretch)
{
    // qv_M34_LookAt's rows (up (0, 1, 0); the world axis most across the view when the view runs
    // along up), then scaled (1, k, d), worked out here in one pass: the forward row scaled by
    // the distance is the view itself, so only the side row needs a root of its own.
    qvM34 m;
    m.P = from;
    const float dx = to.x - from.x, dy = to.y - from.y, dz = to.z - from.z;
    const float lengthSq = dx * dx + dy * dy + dz * dz;
    const float d = std::sqrt(lengthSq);
    if (lengthSq <= 0.0001f) {
        // Too close to turn: the look-at keeps the identity rows.
        m.X = {1.0f, 0.0f, 0.0f};
        m.Y = {0.0f, stretch, 0.0f};
        m.Z = {0.0f, 0.0f, d};
        return m;
    }
    const float inverse = 1.0f / d;
    const qvV3 f{dx * inverse, dy * inverse, dz * inverse};
    // up x forward with up (0, 1, 0).
    qvV3 x{f.z, 0.0f, -f.x};
    if (!(x.x * x.x + x.z * x.z > QV_SMALL_SQ)) {
        // (0, 0, -+1) x forward: the view runs along y, so that axis is the one most across it.
        const float s = f.y > 0.0f ? -1.0f : 1.0f;
        x = {-s * f.y, s * f.x, 0.0f};
    }
    const float side = 1.0f / std::sqrt(x.x * x.x + x.y * x.y + x.z * x.z);
    x = {x.x * side, x.y * side, x.z * side};
    m.X = x;
    // forward x side, stretched.
    m.Y = {(f.y * x.z - f.z * x.y) * stretch, (f.z * x.x - f.x * x.z) * stretch, (f.x * x.y - f.y * x.x) * stretch};
    m.Z = {f.x * d, f.y * d, f.z * d};
    return m;
}

namespace {

// qv_Lump_ClearMarkRecursive's walk, kept here so that the aiming pass makes no call into the
// scene library for a lump without children (an arrow's, most targets').
void ClearMarks(QV::Lump* root)
{
    uint32_t was = root->markBits;
    root->markBits &= ~1u;
    for (QV::Lump* l = root->child; l != nullptr; l = qv_Lump_NextInTree(l, root)) {
        was |= l->markBits;
        l->markBits &= ~1u;
    }
    if (was & 1u)
        qv_Lump_NoteChanged(root); // a mark cleared: kept captures of a tracked tree look again
}

} // namespace

qvV3 TargetingArrows::ScenePosition(const QV::Lump* lump)
{
    // The position row of the lump's matrix relative to the scene, climbed as that matrix is
    // (up to the first absolute lump) but carrying the point alone: the same sums in the same
    // order as the product's position row, so the same bits, for a third of the work.
    qvV3 at = lump->matrix.P;
    if (lump->flags & LUMP_ABSOLUTE)
        return at;
    for (const QV::Lump* l = lump->parent; l != nullptr; l = l->parent) {
        qv_M34_TransformPoint(l->matrix, at, at);
        if (l->flags & LUMP_ABSOLUTE)
            break;
    }
    return at;
}

void TargetingArrows::Update(int32_t count)
{
    for (int32_t i = 0; i < SLOT_COUNT; ++i) {
        TargetArrow& slot = m_slots[size_t(i)];
        if (slot.arrowLump == nullptr || (slot.arrowLump->flags & LUMP_ACTIVE) == 0)
            continue;
        if (i > count || slot.targetLump == nullptr) {
            Free(slot);
            continue;
        }
        // The arrow takes only its turn from its matrix and stands where its source card is
        // (LUMP_POSITION_ONLY), so its place in the scene is its parent's.
        const QV::Lump* at = slot.arrowLump->parent != nullptr ? slot.arrowLump->parent : slot.arrowLump;
        qv_Lump_SetMatrix(slot.arrowLump, AimMatrix(ScenePosition(at), ScenePosition(slot.targetLump), Stretch()));
        ClearMarks(slot.targetLump);
        if (m_kind == Kind::BOARD)
            ClearMarks(slot.arrowLump);
    }
}

int32_t SetStackArrows(TargetingArrows& board, const VOR::CDuel& duel, const TargetingArrows::CardLumpLookup& cards,
                       const TargetingArrows::PlayerLumpLookup& players)
{
    int32_t count = 0;
    auto cardLump = [&cards](const VOR::CObject* object) -> QV::Lump* {
        if (object == nullptr) return nullptr;
        return cards ? cards(object) : TargetingArrows::CardLumpOf(object);
    };
    for (const VOR::CStackEntry& entry : duel.GetStack().GetEntries()) {
        VOR::CObject* source = entry.GetObject();
        const VOR::CDataChest* chest = entry.GetDataChest();
        if (source == nullptr || chest == nullptr || cardLump(source) == nullptr) continue;
        for (int32_t n = 0; const VOR::CDataChest* targets = chest->GetNthTargets(n); ++n) {
            for (int32_t k = 0; const VOR::CObject* object = targets->GetNthCardPtr(k); ++k) {
                if (count >= TargetingArrows::SLOT_COUNT) return count;
                QV::Lump* lump = object != source ? cardLump(object) : nullptr;
                if (lump != nullptr) board.SetToLump(count++, source, lump);
            }
            if (!players) continue;
            for (int32_t k = 0; const VOR::CPlayer* player = targets->GetNthPlayerPtr(k); ++k) {
                if (count >= TargetingArrows::SLOT_COUNT) return count;
                if (QV::Lump* lump = players(player)) board.SetToLump(count++, source, lump);
            }
        }
    }
    return count;
}

} // namespace GFX

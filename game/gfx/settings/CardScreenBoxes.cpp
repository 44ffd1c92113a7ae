/*
 * Keeps one map entry per card object, holding a snapshot of its placement and a screen rectangle,
 * and answers movement and picking questions from it. Track creates or refreshes an entry and
 * decides whether the card moved; Update projects the entries and sets the rectangles, which
 * CollectCardsAtPoint then tests. The two passes write different fields, so a new card can be
 * picked only after Track and then Update have run. Entries and the pick list hold bare pointers,
 * so Forget has to drop an object before a later pass would use it.
 */
#include "game/gfx/settings/CardScreenBoxes.h"

#include "game/gfx/board/Card.h"

#include "rules/cards/CardCharacteristics.h"
#include "rules/cards/CardTypeSets.h"
#include "rules/duel/Object.h"
#include "rules/duel/ZoneContainers.h"

namespace GFX {

namespace {

CCard* ModelOf(const VOR::CObject* object)
{
    return object != nullptr ? dynamic_cast<CCard*>(object->GetCardModel()) : nullptr;
}

// Null only for a null object or one with neither controller nor owner.
const VOR::CPlayer* ControllerOrOwner(const VOR::CObject* object)
{
    if (object == nullptr)
        return nullptr;
    const VOR::CPlayer* controller = object->GetController();
    return controller != nullptr ? controller : object->GetOwner();
}

bool IsBasicLand(VOR::CObject& object)
{
    const VOR::CCardCharacteristics& c = object.GetCharacteristics();
    return c.GetCardType() != nullptr && c.GetCardType()->HasType(VOR::CARD_TYPE_LAND) && c.GetSupertype() != nullptr &&
           c.GetSupertype()->HasSupertype(VOR::SUPERTYPE_BASIC);
}

} // namespace

void CardScreenBoxes::Track(VOR::CObject& object, bool refreshFilter)
{
    CCard* model = ModelOf(&object);
    if (model == nullptr)
        return;
    const VOR::CObject* top = nullptr;
    int32_t depth = 0;
    // Leaves the outermost ancestor in top, or null when the object is not attached to anything.
    for (const VOR::CObject* p = object.GetParentObject(); p != nullptr && depth < MAX_CHAIN; p = p->GetParentObject(), ++depth)
        top = p;
    const VOR::CPlayer* topController = ControllerOrOwner(top);
    const CCard* lumpParent = ModelOf(object.GetParentObject());
    const VOR::CPlayer* controller = ControllerOrOwner(&object);

    auto it = m_boxes.find(&object);
    if (it != m_boxes.end()) {
        CardScreenBox& box = it->second;
        const bool anySlot = m_facts != nullptr && m_facts->AnyBoardSlotActive();
        const qvV3& at = model->Position();
        // One difference is enough to count as moved, and positions are compared exactly, without
        // a tolerance. An object seen for the first time has no entry, so it skips this test and
        // also counts as moved.
        if (!refreshFilter && !anySlot && !model->movedFlag && at.x == box.lumpPosition.x && at.y == box.lumpPosition.y &&
            at.z == box.lumpPosition.z && lumpParent == box.lumpParent && top == box.topParent &&
            topController == box.topParentController && controller == box.controller) {
            box.unmoved = true;
            return;
        }
    }
    // The flag is used up here, so a mark left by an attached card makes this card count as moved
    // for one pass.
    model->movedFlag = false;
    CardScreenBox& box = m_boxes[&object];
    box.object = &object;
    box.lumpPosition = model->Position();
    box.lumpParent = lumpParent;
    box.topParent = top;
    box.topParentController = topController;
    box.controller = controller;
    box.unmoved = false;
    // Every object of the chain that is itself attached is moved with it.
    depth = 0;
    // With A attached to B and B to C, tracking a moved A marks B but not C, because C has no
    // parent.
    for (const VOR::CObject* p = object.GetParentObject(); p != nullptr && depth < MAX_CHAIN; p = p->GetParentObject(), ++depth)
        if (p->GetParentObject() != nullptr)
            if (CCard* m = ModelOf(p))
                m->movedFlag = true;
}

void CardScreenBoxes::Update()
{
    for (auto& [key, box] : m_boxes) {
        VOR::CObject* object = box.object;
        if (object == nullptr)
            continue;
        // Cleared first, so each early exit below leaves the card off screen. The rectangle may
        // then hold old values, and readers must check onScreen before using it.
        box.onScreen = false;
        if (m_facts == nullptr || object->GetZone() != VOR::ZONE_BATTLEFIELD)
            continue;
        if (IsBasicLand(*object) && !m_facts->HasBadgeFlag(*object))
            continue;
        if (m_facts->HiddenByGroup(*object) || ControllerOrOwner(object) != m_facts->PointerPlayer())
            continue;
        const CCard* model = ModelOf(object);
        if (model == nullptr || !m_facts->WorldToScreen(model->Position(), box.screenX, box.screenY))
            continue;
        box.onScreen = true;
        const int32_t combat = object->GetCombatState();
        const bool attacking = (combat == 1 || combat == 2) && !object->GetCharacteristics().HasCharacteristic(VOR::CHARACTERISTIC_VIGILANCE) &&
                               m_facts->CombatPresentationState() == 1;
        const bool wide = object->IsTapped() || attacking;
        const float hw = wide ? WIDE_HALF_W : TALL_HALF_W, hh = wide ? WIDE_HALF_H : TALL_HALF_H;
        // A tapped card projected to (100, 50) gets 70 to 130 across and 30 to 70 down.
        box.left = box.screenX - hw;
        box.right = box.screenX + hw;
        box.top = box.screenY - hh;
        box.bottom = box.screenY + hh;
    }
}

bool CardScreenBoxes::CollectCardsAtPoint(const qvV2& a, const qvV2& b)
{
    m_pickedCount = 0;
    // The corners may come in any order, and equal corners test a single point. Dragging from
    // (200, 80) to (120, 40) gives 120 to 200 by 40 to 80, which picks the card with the box 70 to
    // 130 by 30 to 70. Touching edges count.
    const float minX = a.x < b.x ? a.x : b.x, maxX = a.x < b.x ? b.x : a.x;
    const float minY = a.y < b.y ? a.y : b.y, maxY = a.y < b.y ? b.y : a.y;
    for (const auto& [key, box] : m_boxes) {
        if (m_pickedCount == MAX_PICKED)
            break;
        if (!box.onScreen || box.object == nullptr)
            continue;
        if (minX <= box.right && box.left <= maxX && minY <= box.bottom && box.top <= maxY)
            m_picked[m_pickedCount++] = box.object;
    }
    return m_pickedCount != 0;
}

VOR::CObject* CardScreenBoxes::FindCardByLump(const CCard* lump) const
{
    if (lump == nullptr)
        return nullptr;
    for (const auto& [key, box] : m_boxes) {
        if (box.object == nullptr)
            break;
        if (ModelOf(box.object) == lump)
            return box.object;
    }
    return nullptr;
}

// An object without an entry counts as moved.
bool CardScreenBoxes::IsUnmoved(const VOR::CObject* object) const
{
    const CardScreenBox* box = Find(object);
    return box != nullptr && box->unmoved;
}

void CardScreenBoxes::Forget(const VOR::CObject* object)
{
    m_boxes.erase(object);
    // Closes the gap and keeps the order. The index stays put after a removal because the next
    // card has just shifted into it.
    for (size_t i = 0; i < m_pickedCount;) {
        if (m_picked[i] == object) {
            for (size_t j = i + 1; j < m_pickedCount; ++j)
                m_picked[j - 1] = m_picked[j];
            --m_pickedCount;
        } else {
            ++i;
        }
    }
}

// The pointer stays good while other entries come and go, until this entry itself is erased.
const CardScreenBox* CardScreenBoxes::Find(const VOR::CObject* object) const
{
    auto it = m_boxes.find(object);
    return it != m_boxes.end() ? &it->second : nullptr;
}

} // namespace GFX

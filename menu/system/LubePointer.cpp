// A menu's share of the pointer: hover with its enter and leave events, the items that take the
// pointer first, the selected item's share, the reports to the menu script, the latch, drag and
// drop with its abort animation, and the tooltip text. Every pass is a walk over the menu's
// items and allocates nothing; objects a handler frees wait until the pass is over.
#include "engine/maths/Matrix23.h"
#include "engine/script/LuaClass.h"
#include "menu/draw/LubeScreenInfo.h"
#include "menu/parts/MenuItemPart.h"
#include "menu/system/LubeInput.h"
#include "menu/system/LubeMenu.h"
#include "menu/system/LubeMenuItem.h"

#include <lua.hpp>

namespace QV {

// The hover field comes by reference, so the same code serves the menu's own hovered item and the
// one each touch keeps. The field changes before the events go out, so a handler already sees the
// new item. Going from A to B, A gets (false, leftDown) first and then B gets (true, leftDown);
// either side may be null and is then left out.
void CLubeMenu::SetHovered(lua_State* L, CLubeMenuItem*& hovered, CLubeMenuItem* item, bool leftDown)
{
    if (hovered == item) return;
    CLubeMenuItem* old = hovered;
    hovered = item;
    const int base = lua_gettop(L);
    if (old) {
        lua_pushboolean(L, 0);
        lua_pushboolean(L, leftDown);
        old->RaiseEvent(L, base, CLubeMenuItem::ON_MOUSE_OVER);
        lua_settop(L, base);
    }
    if (item) {
        lua_pushboolean(L, 1);
        lua_pushboolean(L, leftDown);
        item->RaiseEvent(L, base, CLubeMenuItem::ON_MOUSE_OVER);
        lua_settop(L, base);
    }
    RefreshTooltip();
}

// The event's arguments are what lies above base, and the closing settop removes whatever is left
// there. There is no check for a change, so an item that stays under the pointer is reported again
// in every pass that finds it; nil tells the script that the pointer is over none.
void CLubeMenu::ReportOverItem(lua_State* L, CLubeMenuItem* item)
{
    const int base = lua_gettop(L);
    if (item) CLuaClass<CLubeMenuItem>::Push(L, item);
    else lua_pushnil(L);
    RaiseEvent(L, base, ON_MOUSE_OVER_ITEM);
    lua_settop(L, base);
}

// The script gets the input object and the point in the root part's space, as HandlePointerOnce
// worked it out, while the items themselves are tested with the untransformed point.
void CLubeMenu::ReportMouse(lua_State* L, CLubeInput* input, const qvV2& local)
{
    const int base = lua_gettop(L);
    CLuaClass<CLubeInput>::Push(L, input);
    lua_pushnumber(L, local.x);
    lua_pushnumber(L, local.y);
    RaiseEvent(L, base, ON_MOUSE);
    lua_settop(L, base);
}

bool CLubeMenu::HandlePointer(lua_State* L, CLubeInput* input, bool /*dragging*/)
{
    if (waitItem || IsInTransition() || !input || !L) return false;
    DispatchScope dispatch; // what a handler frees is freed after the pass
    if (isMultitouch) return HandleTouches(L, input);
    // Without an active pointer the pass still runs, at 0, 0, so the steps for the drag and the
    // latch are not left out.
    qvV2 position{0, 0};
    if (input->ActivePointer()) position = input->GetPointerPosition();
    // These point at the menu's own fields, so a change that a handler makes during the pass is
    // seen by the steps after it.
    const PointerFields p{&selected, &hovered, &dragItem, &dragTarget, &itemLatched};
    return HandlePointerOnce(L, p, position, input);
}

// One pass in a fixed order: hover leave, the items that take the pointer first, the hover walk,
// the selected item, drag and drop, the click, the latch. The result is true when the menu lays
// claim to the pointer.
bool CLubeMenu::HandlePointerOnce(lua_State* L, const PointerFields& p, const qvV2& pos, CLubeInput* input)
{
    // Kept from before any handler runs: later steps compare against these two to notice a
    // selection or a drag that changed within this pass.
    CLubeMenuItem* const selectedAtEntry = *p.selected;
    CLubeMenuItem* const dragAtEntry = *p.dragItem;
    const bool leftDown = input->IsLeftDown();
    const bool held = input->IsHeld();
    const bool active = input->IsActivePointerActive();

    // 1, 2
    if (dragJustStarted) {
        // Sets dragPointer for a drag that has just begun; afterwards it is written next to each
        // DragTo, so it holds the point of the latest drag step.
        dragJustStarted = false;
        dragPointer = pos;
    }
    // Stays equal to pos when there is no root part or its transform has no inverse, for example
    // at scale zero.
    qvV2 local = pos;
    qvM23 inverse;
    if (rootPart && qv_M23_Invert(rootPart->drawState.transform, inverse)) qv_M23_TransformPoint(inverse, pos, local);

    // 3
    if (*p.hovered && !(*p.hovered)->ContainsPoint(pos)) SetHovered(L, *p.hovered, nullptr, leftDown);

    // 4: the items that take the pointer first.
    bool priorityConsumed = false;
    // The list is walked from its end, so of two overlapping listeners the later one wins. The
    // first match ends the walk even if it does not consume the pointer; no other listener is
    // asked.
    for (size_t i = items.Count(); i-- > 0;) {
        CLubeMenuItem* item = items.At(i);
        if (!item->mouseListener || !item->enabled || !item->Visible() || !item->ContainsPoint(pos)) continue;
        SetHovered(L, *p.hovered, item, leftDown);
        priorityConsumed = item->HandlePointer(L, input, pos);
        break;
    }

    bool handled = false;
    bool usableUnderPointer = false;
    bool gaveSelected = false;
    // A drag in the parent menu counts as well. The value is taken once, so a drag begun further
    // down in this pass does not alter which branches the pass takes on it.
    const bool dragging = *p.dragItem || *p.dragTarget || (parentMenu && (parentMenu->dragItem || parentMenu->dragTarget));
    // With the button held and no drag running the walk is left out, so sliding over other items
    // does not pick them.
    if (!priorityConsumed && (!held || dragging)) {
        // 6: the hover walk.
        bool walk = true;
        bool skipToSelected = false;
        CLubeMenuItem* sel = *p.selected;
        // The selected item is tried before the draw order, unless it is fixedOrder and not
        // latched; then it has to be found in its place among the others. A hit on it ends the
        // search, except that a mousePassive item lets the items beneath be tried too.
        if (sel && (!sel->fixedOrder || *p.latched)) {
            if (sel->ContainsPoint(pos) && sel->Usable()) {
                handled = true;
                walk = sel->mousePassive;
                ReportOverItem(L, sel);
                if (!walk && !dragging) skipToSelected = true;
            } else if (*p.latched && selectedAtEntry && input->IsLeftReleased()) {
                // The left button came up while the latched item was not hit or not usable: it
                // still gets the release, so it can finish what the press began.
                sel->HandlePointer(L, input, pos);
                if (*p.dragTarget) ReportOverItem(L, *p.dragTarget);
                if (!dragging) skipToSelected = true;
            }
        }
        if (!skipToSelected && walk) {
            bool targetUnderPointer = false;
            for (size_t i = drawOrder.Count(); i-- > 0;) {
                CLubeMenuItem* item = drawOrder.At(i);
                // The dragged item follows the pointer and is passed over; lying under the pointer
                // itself, it would otherwise hide the item it is to be dropped on.
                if (item == *p.dragItem) {
                    item->DragTo(pos);
                    dragPointer = pos;
                    continue;
                }
                if (!item->ContainsPoint(pos)) continue;
                if (item == *p.dragTarget) targetUnderPointer = true;
                // Unusable items get the hover too. The walk then goes on, and the hover moves to
                // the next item met.
                SetHovered(L, *p.hovered, item, leftDown);
                if (!item->Usable()) continue;
                usableUnderPointer = true;
                // During a drag an item that is no dropTarget does not stop the walk, so a target
                // lying beneath it can still be found.
                const bool accepted = !dragging || item->dropTarget;
                if (accepted && (item != *p.selected || item->fixedOrder)) {
                    ReportOverItem(L, item);
                    handled = true;
                    break;
                }
            }
            // The drag target still gets a call when the pointer is off it or the walk stopped
            // above it. If it is also the selected item, it is left to the calls below.
            if (!targetUnderPointer && *p.dragTarget && *p.dragTarget != *p.selected) (*p.dragTarget)->HandlePointer(L, input, pos);
        }
        // No item was accepted, so the selected one gets the pointer here; gaveSelected keeps step
        // 7 from handing it over a second time when the button is held in a drag. The report names
        // the drag target, or nil without one.
        if (*p.selected && !handled) {
            (*p.selected)->HandlePointer(L, input, pos);
            gaveSelected = true;
            ReportOverItem(L, *p.dragTarget);
        }
    }

    // 7: the selected item's share.
    bool toDrag = false;
    if (*p.selected && (handled || held)) {
        CLubeMenuItem* sel = *p.selected;
        // While the button is held the hover can be on the selected item or on nothing: sliding
        // off a pressed item takes its hover away without entering its neighbours.
        if (held) SetHovered(L, *p.hovered, sel->ContainsPoint(pos) ? sel : nullptr, leftDown);
        const bool consumed = !gaveSelected && sel->HandlePointer(L, input, pos);
        if (!consumed) {
            // A passive item that did not consume the pointer must not make the menu claim it, so
            // both flags that feed the result and the latch are cleared.
            if (sel->mousePassive) handled = usableUnderPointer = false;
            if (*p.dragItem) toDrag = true;
            else if (*p.latched && selectedAtEntry && selectedAtEntry != sel) toDrag = true;
            else if (*p.dragTarget == sel) {
                if (!sel->ContainsPoint(pos)) ReportOverItem(L, nullptr);
            } else if (active) {
                ReportMouse(L, input, local);
            }
        }
    } else if ((usableUnderPointer || isMouseCapture) && active) {
        ReportMouse(L, input, local);
    }
    (void)toDrag;

    // 8: drag and drop.
    if (*p.dragItem) {
        if (input->IsLeftPressed()) {
            (*p.dragItem)->DragTo(pos);
            dragPointer = pos;
        }
        // The selection moved during the drag, so the dragged item learns which item is now its
        // possible target, or nil.
        if (*p.selected != selectedAtEntry) {
            const int base = lua_gettop(L);
            if (*p.selected) CLuaClass<CLubeMenuItem>::Push(L, *p.selected);
            else lua_pushnil(L);
            (*p.dragItem)->RaiseEvent(L, base, CLubeMenuItem::ON_DRAG_TARGET);
            lua_settop(L, base);
        }
        // A drag that began in this pass on the selected item gives up the selection, since
        // DragEnd looks at the selected item to find out whether the drop landed on a target.
        if (*p.dragItem != dragAtEntry && *p.dragItem == *p.selected) ClearSelection(L);
        if (input->IsLeftReleased()) {
            // The target has to see the release before DragEnd, which clears dragTarget.
            if (*p.dragTarget) (*p.dragTarget)->HandlePointer(L, input, pos);
            DragEnd(L);
        }
    } else if (input->IsLeftReleased() && *p.dragTarget) {
        // No item is dragged here, so DragAbort plays no animation and just clears the fields.
        DragAbort(L);
    }

    // A left click activates: the button went down and came up on the same usable item, with no
    // item taking the pointer first and no drag running.
    const bool clickable = !priorityConsumed && !dragging;
    // A press during a drag, or one an earlier item consumed, stores null, so the release that
    // follows cannot activate anything.
    if (input->IsLeftPressed()) pressedItem = clickable ? ClickedItem(pos, *p.selected, *p.latched) : nullptr;
    if (input->IsLeftReleased()) {
        CLubeMenuItem* const pressed = pressedItem;
        // Cleared before Activate, so one press gives at most one activation even if a handler
        // leads back here.
        pressedItem = nullptr;
        if (pressed && clickable && pressed == ClickedItem(pos, *p.selected, *p.latched)) Activate(L, pressed);
    } else if (!leftDown) {
        pressedItem = nullptr;
    }

    // 9: the latch.
    if (!held) *p.latched = false;
    // Comes after the latch is cleared, so a press in this pass latches whatever held says.
    if ((usableUnderPointer || handled) && (input->IsLeftPressed() || input->IsMiddlePressed() || input->IsRightPressed()))
        *p.latched = true;

    // 10
    return priorityConsumed || usableUnderPointer || handled || itemLatched || isMouseCapture;
}

// Used for both the press and the release, so the two answers can be compared. The selected item
// goes first under the same condition as in the hover walk; after it the draw order is searched
// from its end, leaving out the dragged item. Null means no usable item is there.
CLubeMenuItem* CLubeMenu::ClickedItem(const qvV2& point, CLubeMenuItem* sel, bool latched) const
{
    if (sel && (!sel->fixedOrder || latched) && !sel->mousePassive && sel->Usable() && sel->ContainsPoint(point))
        return sel;
    for (size_t i = drawOrder.Count(); i-- > 0;) {
        CLubeMenuItem* item = drawOrder.At(i);
        if (item != dragItem && item->Usable() && item->ContainsPoint(point)) return item;
    }
    return nullptr;
}

// Each touch in turn becomes the active pointer, so the button queries answer for that finger, and
// its hover, selection and press live in its own record. The result is true when at least one
// touch has a selected item.
bool CLubeMenu::HandleTouches(lua_State* L, CLubeInput* input)
{
    bool any = false;
    for (auto& [finger, touch] : input->Touches()) {
        input->SetActivePointer(&touch.record);
        const qvV2 pos{touch.record.x, touch.record.y};
        const bool leftDown = input->IsLeftDown();
        for (size_t i = drawOrder.Count(); i-- > 0;) {
            CLubeMenuItem* item = drawOrder.At(i);
            if (!item->ContainsPoint(pos)) continue;
            SetHovered(L, touch.hovered, item, leftDown);
            if (item->Usable() && (item != touch.selected || touch.selected->fixedOrder)) {
                touch.selected = item;
                break;
            }
        }
        if (CLubeMenuItem* sel = touch.selected) {
            if (input->IsHeld()) SetHovered(L, touch.hovered, sel->ContainsPoint(pos) ? sel : nullptr, leftDown);
            // The touch keeps its item after the finger slides off, until the walk picks another,
            // so the item also gets the calls that follow outside its bounds.
            sel->HandlePointer(L, input, pos);
            any = true;
        }
        // A tap activates as a click does: down and up on the same usable item, each touch with
        // its own pressed item so that two fingers never take each other's taps.
        if (input->IsLeftPressed()) touch.pressed = dragItem ? nullptr : ClickedItem(pos, touch.selected, touch.latch);
        if (input->IsLeftReleased()) {
            CLubeMenuItem* const pressed = touch.pressed;
            touch.pressed = nullptr;
            if (pressed && !dragItem && pressed == ClickedItem(pos, touch.selected, touch.latch)) Activate(L, pressed);
        } else if (!leftDown) {
            touch.pressed = nullptr;
        }
    }
    // Without this, later code would go on reading the record of the last finger.
    input->RestorePrimaryPointer();
    return any;
}

// Null and the item already being dragged are ignored, so a repeated call does not overwrite the
// start position that DragAbort returns to. A selected item is deselected before ON_DRAG is
// raised, and hears of it only when enabled.
void CLubeMenu::DragStart(lua_State* L, CLubeMenuItem* item, CLubeMenuItem* target)
{
    if (!item || item == dragItem) return;
    dragItem = item;
    dragStart = item->Root().position;
    if (item->selected) {
        item->selected = false;
        if (item->enabled) item->Raise(L, CLubeMenuItem::ON_DESELECT);
    }
    item->Raise(L, CLubeMenuItem::ON_DRAG);
    dragJustStarted = true;
    // The target is kept in the parent, whose own pass then counts as dragging and offers the
    // pointer to it.
    if (target && parentMenu) parentMenu->dragTarget = target;
}

// Goes up the whole chain of parents but leaves this menu's own fields, which the callers clear
// afterwards.
void CLubeMenu::ClearParentDrag()
{
    for (CLubeMenu* parent = parentMenu; parent; parent = parent->parentMenu) {
        parent->dragItem = nullptr;
        parent->dragTarget = nullptr;
    }
}

// The dragged item goes back where it started in 150 ms (ease in), each axis that moved.
void CLubeMenu::DragAbort(lua_State* L)
{
    if (CLubeMenuItem* item = dragItem) {
        CLubeMenuItemPart& root = item->Root();
        // The way back as a difference: an item that started at x = 100 and now stands at 340 gets
        // dx = -240. An axis with difference 0 gets no transition.
        const float dx = dragStart.x - root.position.x, dy = dragStart.y - root.position.y;
        if (dx != 0.0f) {
            root.RemoveTransition(&root.position.x);
            root.AddTransition(&root.position.x, 150, dx, LUBE_TRANSITION_EASE_IN);
        }
        if (dy != 0.0f) {
            root.RemoveTransition(&root.position.y);
            root.AddTransition(&root.position.y, 150, dy, LUBE_TRANSITION_EASE_IN);
        }
        item->Raise(L, CLubeMenuItem::ON_DRAG_ABORT);
        // dragItem is read again because the ON_DRAG_ABORT handler may already have ended the
        // drag.
        if (parentMenu && dragItem) ClearParentDrag();
    }
    dragItem = dragTarget = nullptr;
}

// The drop counts when the selected item of this menu or of its direct parent is a dropTarget;
// otherwise the item goes back through DragAbort and gets no ON_DROP.
void CLubeMenu::DragEnd(lua_State* L)
{
    if (CLubeMenuItem* item = dragItem) {
        const bool onTarget = (selected && selected->dropTarget) || (parentMenu && parentMenu->selected && parentMenu->selected->dropTarget);
        if (!onTarget) {
            DragAbort(L);
            return;
        }
        item->Raise(L, CLubeMenuItem::ON_DROP);
        ClearParentDrag();
    }
    dragItem = dragTarget = nullptr;
}

// Ends the drag without an event or animation; the item stays where it is.
void CLubeMenu::DragStop()
{
    if (parentMenu && dragItem) ClearParentDrag();
    dragItem = dragTarget = nullptr;
}

void CLubeMenu::RefreshTooltip()
{
    if (!tooltipsActive) return;
    auto textOf = [](const CLubeMenuItem* item) -> const char* {
        if (!item) return nullptr;
        if (const char* tip = item->Root().GetToolTip()) return tip;
        return item->tooltip.empty() ? nullptr : item->tooltip.c_str();
    };
    // The hovered item's text is the fallback, and the selected item's own text replaces it. With
    // a hovered item saying "Sell" and a selected one without text, "Sell" stays; with no text on
    // either, the tag is cleared.
    const char* text = textOf(hovered);
    if (selected)
        if (const char* own = textOf(selected)) text = own;
    if (LubeScreenInfo* info = qv_Lube_ScreenInfo()) {
        if (text) info->tooltipTag = text; // capacity kept: the same few texts allocate once
        else info->tooltipTag.clear();
    }
}

} // namespace QV

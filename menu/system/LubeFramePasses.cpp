// The three frame passes of the menu system: update (input and focus; the answer says whether
// the menus hold the input), housekeeping (layouts, focus hand-over, tooltips, property changes,
// the stacks' updates, deletion of marked menus) and render.
#include "engine/input/ControlMappings.h"
#include "engine/input/InputDevice.h"
#include "engine/system/Clock.h"
#include "engine/system/Thread.h"
#include "menu/draw/AssetFolders.h"
#include "menu/draw/LubeScreenInfo.h"
#include "menu/draw/MenuDraw.h"
#include "menu/parts/MenuItemPart.h"
#include "menu/system/Lube.h"
#include "menu/system/LubeClasses.h"
#include "menu/system/LubeInput.h"
#include "menu/system/LubeMenu.h"
#include "menu/system/LubeMenuItem.h"
#include "menu/system/PropertyManager.h"

#include <lua.hpp>

#include <atomic>
#include <cassert>

namespace QV {

namespace {
// An assert, so builds with NDEBUG check nothing here and the caller alone keeps to the main
// thread.
inline void AssertMainThread() { assert(qv_Thread_IsMainThread()); }

// Stored as a plain int in the screen info's controllerType. MOUSE and TOUCH count as pointer
// types; CONTROLLER and KEYBOARD work from a selected item.
enum ControllerType { CONTROLLER = 1,
                      KEYBOARD = 2,
                      MOUSE = 3,
                      TOUCH = 4 };

// Whether a device of the type took input this frame.
bool DeviceActive(int type)
{
    // The device table may be null; the loop condition tests it, and the answer is then false.
    const qvInputDevice* devices = qv_Input_Devices();
    for (int i = 0; devices && i < QV_INPUT_MAX_DEVICES; ++i)
        if (devices[i].type == type && (devices[i].flags & QV_DEVICE_SEEN)) return true;
    return false;
}

bool AnyDeviceActive()
{
    const qvInputDevice* devices = qv_Input_Devices();
    for (int i = 0; devices && i < QV_INPUT_MAX_DEVICES; ++i)
        if (devices[i].type != QV_DEVICE_NONE && (devices[i].flags & QV_DEVICE_SEEN)) return true;
    return false;
}
} // namespace

// Acts only when the candidate differs from the stack that last received the focus. When a dialog
// opens over stack 0, stack 0 loses the focus and the dialog stack gains it; once the dialogs are
// gone the focus stack is the candidate again and the same steps run in reverse. Without a
// candidate the focus stays where it is.
void CLube::FocusHandOver(lua_State* L)
{
    CLubeMenuStack* candidate = FocusCandidate();
    if (!candidate || candidate == m_previousFocus) return;
    if (m_previousFocus) m_previousFocus->SetHasFocus(L, false);
    m_previousFocus = candidate;
    candidate->hasFocus = true;
    if (CLubeMenu* focus = candidate->FocusMenu()) {
        // The flag guards against raising the focus event twice for a menu that already has it.
        if (!focus->focused) {
            focus->focused = true;
            focus->RaiseFocus(L, true);
        }
        // Read after RaiseFocus, so a selection changed by the handler is the one used.
        if (focus->selected) focus->Select(L, focus->selected, true);
    }
}

void CLube::CheckTooltips()
{
    // Looks at the focus stack even while a dialog is up. When tooltips are off only "active"
    // changes; "tag" keeps its last text.
    CLubeMenu* focus = m_focusStack ? m_focusStack->FocusMenu() : nullptr;
    const LubeScreenInfo* info = qv_Lube_ScreenInfo();
    if (focus && focus->tooltipsActive) {
        m_tooltip->GetProperty("active")->SetBool(true);
        m_tooltip->GetProperty("tag")->SetText(info ? info->tooltipTag.c_str() : "");
    } else {
        m_tooltip->GetProperty("active")->SetBool(false);
    }
}

void CLube::Housekeeping()
{
    AssertMainThread();
    lua_State* L = PassThread();
    if (!L) return;
    CLubeMenu::DispatchScope dispatch;
    if (ComputeLayouts()) qv_Lube_SelectAllAssetFolders();
    FocusHandOver(L);
    const int type = GetControllerType();
    // Controller and keyboard users need a selected item to move from, whereas a pointer user may
    // have none.
    if (type != MOUSE && type != TOUCH && IsFocusStackActive() && m_previousFocus && m_previousFocus->hasFocus) {
        if (CLubeMenu* focus = m_previousFocus->FocusMenu()) focus->EnsureSelection(L);
    }
    CheckTooltips();
    DeliverPropertyChanges();
    // Read once, so every stack advances by the same number of milliseconds.
    const int32_t step = qv_Time_RealFrameMilliseconds.load();
    if (m_dialogStack->HoldsMenus() && m_dialogStack->active) {
        m_dialogStack->Update(L, step);
        m_dialogStack->RemoveMarked();
    }
    for (size_t i = 0; i < m_stacks.size(); ++i) {
        m_stacks[i]->Update(L, step);
        m_stacks[i]->RemoveMarked();
    }
    // Comes last: each updated stack has dropped its marked menus by then, before the menus
    // themselves are freed.
    DeleteMarkedMenus();
}

void CLube::DeliverPropertyChanges()
{
    if (!m_properties->AnyChanged()) return;
    // Each listener hears each changed name: two names and three listeners make six calls. With
    // listeners disabled the names are still cleared below, so they are not replayed when
    // listeners are enabled again.
    if (m_listenersEnabled && !m_listeners.empty()) {
        for (const std::string& name : m_properties->ChangedNames())
            for (IPropertyListener* listener : m_listeners) listener->PropertyChanged(name.c_str());
    }
    if (m_dialogStack->HoldsMenus() && m_dialogStack->active)
        for (CLubeMenu* menu : m_dialogStack->shown) menu->CheckPropertyWatch(*m_properties);
    for (auto& stack : m_stacks)
        for (CLubeMenu* menu : stack->shown) menu->CheckPropertyWatch(*m_properties);
    m_properties->ClearChanged();
}

namespace {
std::atomic<CLube::OverlayHook> g_overlay{nullptr};
} // namespace

void CLube::SetOverlayHook(OverlayHook hook) { g_overlay.store(hook); }

// Later draws cover earlier ones: the numbered stacks in index order, the dialog stack, the
// overlay hook, the pointer, then the floating part.
void CLube::Render()
{
    AssertMainThread();
    CLubeMenu::DispatchScope dispatch;
    // Returns a fresh state by value, so nothing one stack does to it reaches the next. A screen
    // without a layout keeps the default transform.
    auto rootOf = [this](unsigned screen) {
        DrawState state;
        state.screenLayout = Layout(screen);
        if (state.screenLayout) state.transform = state.screenLayout->rootTransform;
        return state;
    };
    const unsigned screens = ScreenCount();
    for (auto& stack : m_stacks) {
        if (stack->screen < 0 || unsigned(stack->screen) >= screens || !stack->active) continue;
        stack->Render(rootOf(unsigned(stack->screen)));
    }
    if (m_dialogStack->HoldsMenus() && m_dialogStack->active && m_primaryScreen < screens)
        m_dialogStack->Render(rootOf(m_primaryScreen));
    if (const OverlayHook overlay = g_overlay.load()) overlay();
    if (m_input && m_input->PointerItem() && m_pointerScreen < screens) {
        DrawState identity = rootOf(m_pointerScreen);
        // Replaces the layout's root transform, so a pointer item at (100, 50) is not scaled or
        // shifted by it; the layout pointer itself is kept.
        identity.transform = qvM23{1, 0, 0, 1, 0, 0};
        m_input->PointerItem()->Render(identity);
    }
    CLubeMenuItemPart* part = m_floatingPart;
    if (!part || !part->visible) return;
    // Nothing above the floating part composes its state: it takes the primary screen's root, as
    // the stacks on that screen do.
    const DrawState root = rootOf(m_primaryScreen);
    part->ComposeDrawState(part->drawState, root);
    // The part's shader covers its own Render only. The previous one is put back before the
    // children are drawn.
    const int shader = qv_MenuPixelShader();
    qv_MenuPixelShader_Set(part->pixelShader);
    part->Render(part->drawState);
    qv_MenuPixelShader_Set(shader);
    part->RenderChildren();
}

bool CLube::RecomputeControllerType()
{
    LubeScreenInfo* info = qv_Lube_ScreenInfo();
    if (!info || !m_input) return false;
    const PointerRecord* record = m_input->ActivePointer();
    const bool pointerBusy =
        record && (record->held || CLubeInput::IsPointerActive(record) || record->leftDown || record->rightDown || record->middleDown);
    // A frame without input keeps the last type; otherwise each quiet frame would fall through to
    // CONTROLLER.
    if (!pointerBusy && !AnyDeviceActive()) return false;
    int type = CONTROLLER;
    if (m_input->touchMode) type = TOUCH;
    else if (m_heldOutside || pointerBusy || DeviceActive(QV_DEVICE_MOUSE)) type = MOUSE;
    else if (DeviceActive(QV_DEVICE_KEYBOARD)) type = KEYBOARD;
    if (type == info->controllerType) return false;
    // Taken before the type is overwritten. On a change such as MOUSE to KEYBOARD, each stack
    // drops its pointer-over state, and a focus menu with nothing selected gets its last selection
    // back.
    const bool fromPointer = info->controllerType == MOUSE || info->controllerType == TOUCH;
    info->controllerType = type;
    if (fromPointer && (type == CONTROLLER || type == KEYBOARD)) {
        lua_State* L = PassThread();
        for (auto& stack : m_stacks) {
            stack->pointerOver = false;
            CLubeMenu* focus = stack->FocusMenu();
            if (focus && !focus->selected && focus->lastSelected) focus->Select(L, focus->lastSelected, false);
        }
    }
    return true;
}

// Returns true on every path, so while layout editing is on the menus hold the input even when no
// pointer is active.
bool CLube::LayoutEditPass()
{
    if (!m_input || !m_input->IsActivePointerActive()) return true;
    CLubeMenuItem* candidate = nullptr;
    const qvV2 pointer = m_input->touchMode && m_input->ActivePointer()
                             ? qvV2{m_input->ActivePointer()->x, m_input->ActivePointer()->y}
                             : (m_input->PointerItem() ? m_input->PointerItem()->Root().position : qvV2{0, 0});
    // Hit testing is done only while no item is held; the dialog stack is asked first and the
    // first hit wins. A press while an item is still held finds no candidate and lets go of it.
    if (!m_editedItem) {
        candidate = m_dialogStack->HitTest(pointer);
        for (size_t i = 0; !candidate && i < m_stacks.size(); ++i) candidate = m_stacks[i]->HitTest(pointer);
    }
    if (m_input->IsLeftPressed()) {
        m_editPointer = pointer;
        if (m_editedItem) m_editedItem->debug = false;
        m_editedItem = candidate;
        if (m_editedItem) m_editedItem->debug = true;
    }
    if (m_input->IsLeftReleased()) {
        if (m_editedItem) m_editedItem->debug = false;
        m_editedItem = nullptr;
    }
    if (m_editedItem && m_input->IsLeftDown()) {
        CLubeMenuItemPart& root = m_editedItem->Root();
        // Moves by the difference since the last frame, so the item keeps its offset from the
        // pointer: from (100, 100) to (110, 95) adds 10 to x and takes 5 from y. In the frame of
        // the press both are 0.
        const float dx = pointer.x - m_editPointer.x, dy = pointer.y - m_editPointer.y;
        if (dx != 0) root.SetValue(&root.position.x, root.position.x + dx, 0, 0);
        if (dy != 0) root.SetValue(&root.position.y, root.position.y + dy, 0, 0);
        m_editPointer = pointer;
    }
    return true;
}

bool CLube::Update()
{
    AssertMainThread();
    // Has to precede the DispatchScope below. An Update called from within a handler leaves the
    // retired stacks alone, as an outer dispatch may still be walking them.
    if (!CLubeMenu::InDispatch()) m_retiredStacks.clear();
    lua_State* L = PassThread();
    if (!L || !m_input) return false;
    CLubeMenu::DispatchScope dispatch;
    if ((m_input->PointerItem() || m_input->touchMode) && m_pointerScreen < ScreenCount())
        m_input->Update(L, qv_Time_RealFrameMilliseconds.load());
    if (IsLayoutEditMode()) return LayoutEditPass();
    const bool dialogUp = IsDialogActive();
    CLubeMenuStack* input = dialogUp ? m_dialogStack.get() : m_focusStack;
    const int screen = dialogUp ? int(m_primaryScreen) : (input ? input->screen : 0);
    if (!input) return false;
    if (RecomputeControllerType()) RefreshAll();
    bool consumed = input->DispatchInput(L, m_input.get());
    // The pointer is offered only when the stack's other input consumed nothing and the stack is
    // on the pointer's screen.
    if (!consumed && (m_input->PointerItem() || m_input->touchMode) && unsigned(screen) == m_pointerScreen) {
        m_input->NormaliseHeld();
        const bool wasHeldOutside = m_heldOutside;
        // A press no menu took sets m_heldOutside, and until release the pointer is not offered,
        // so dragging onto a menu item does not click it. In the release frame dispatch is still
        // skipped, then the flag drops and forceMove is set on the pointer record.
        if (!m_heldOutside) consumed = input->DispatchPointer(L, m_input.get());
        m_input->LatchPress();
        m_heldOutside = m_heldOutside && m_input->IsHeld();
        if (!consumed && m_input->AnyButtonPressed()) m_heldOutside = true;
        if (wasHeldOutside && !m_heldOutside && m_input->ActivePointer()) m_input->ActivePointer()->forceMove = true;
    }
    if (consumed || m_input->ConsumedThisFrame()) {
        // The zero-distance mouse move a controller's consumed input asks for is not injected:
        // SDL cannot move the cursor safely on every desktop. It is only counted.
        if (GetControllerType() == CONTROLLER) ++m_zeroMoves;
        if (!qv_ForcedControls().empty()) qv_Control_ResetForcedControls();
    }
    // A dialog or a capturing menu holds the input even in frames where nothing was consumed, so
    // the game beneath does not act on it.
    return consumed || dialogUp || input->HasCapturingMenu();
}

} // namespace QV

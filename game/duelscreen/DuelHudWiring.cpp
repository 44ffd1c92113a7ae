/*
 * Connects the duel HUD, its prompt legend and the object tooltip to one person's seat,
 * translating HUD questions into calls on the seat's controller, the input layer, the text table
 * and the network state. Control queries start from the seat's input slot, looked up afresh on
 * each call, so a seat without a slot reads as having nothing pressed. Released controls and mouse
 * presses are edges found by comparing with remembered state: the HUD asks during the frame,
 * FollowPointer stores the mouse button, and EndFrame must run afterwards to store the controls.
 * The free functions turn card models and pointer state into plain HUD values.
 */
#include "game/duelscreen/DuelHudWiring.h"

#include "game/gfx/DuelPresentation.h"
#include "game/gfx/board/Card.h"
#include "game/gfx/board/CardFace.h"
#include "game/gfx/board/TableEntity.h"
#include "game/gfx/controller/ControlPrompts.h"
#include "game/gfx/controller/MousePointer.h"
#include "game/gfx/controller/PersonSeat.h"
#include "game/gfx/hud/FontRegistry.h"
#include "game/gfx/hud/MessageBoxHost.h"
#include "game/gfx/settings/GfxSettings.h"
#include "game/network/NetGates.h"
#include "game/network/NetMulligans.h"
#include "game/network/NetTimers.h"

#include "engine/data/TextTable.h"
#include "engine/input/ControlMappings.h"
#include "engine/input/Keyboard.h"
#include "engine/input/Mouse.h"
#include "engine/scene/Frame.h"
#include "engine/system/Utf.h"
#include "rules/duel/Object.h"

#include <array>
#include <cmath>
#include <cstdio>

namespace GAME {

namespace {

// The seat's entry among the controller's local seats (its input slot and kind).
bool seatOf(GFX::PersonSeat& person, GFX::ControllerSeat& out)
{
    // Room for four local seats; only the first count entries are read, and out stays untouched
    // when the person's seat is not among them.
    std::array<GFX::ControllerSeat, 4> seats{};
    const int32_t count = person.Hooks().LocalSeats(seats);
    for (int32_t i = 0; i < count; ++i)
        if (seats[size_t(i)].seat == person.Hooks().Seat()) {
            out = seats[size_t(i)];
            return true;
        }
    return false;
}

// The keyboard-and-mouse device's key-table entry of the mouse's left button.
constexpr int MOUSE_LEFT_KEY = 240;

} // namespace

int32_t SeatHudHooks::InputIndex() const
{
    GFX::ControllerSeat seat;
    return seatOf(m_seat, seat) ? seat.inputIndex : -1;
}

bool SeatHudHooks::Gamepad() const
{
    const int32_t input = InputIndex();
    return input >= 0 && qv_Control_GetPlayerControllerKind(input) == 1;
}

void SeatHudHooks::EndFrame()
{
    const int32_t input = InputIndex();
    // Only controls already asked about are in the map, so this refreshes those and adds none.
    // With no input slot they are all stored as up.
    for (auto& [control, down] : m_wasDown) down = input >= 0 && qv_Control_IsDown(control, input) != 0;
}

// The first question about a control only enters it in the map and answers false. Example: asked
// in frame 1 while held, EndFrame stores true; asked in frame 2 with the button up, the answer is
// true, until that frame's EndFrame stores false. Losing the input slot while a control is held
// also counts as letting go.
bool SeatHudHooks::Released(int32_t control) const
{
    const int32_t input = InputIndex();
    auto [entry, added] = m_wasDown.try_emplace(control, false);
    return !added && entry->second && (input < 0 || qv_Control_IsDown(control, input) == 0);
}

bool SeatHudHooks::Triggered(int32_t control) const
{
    const int32_t input = InputIndex();
    // Entered here too, so that EndFrame tracks the control and a later Released call has a
    // previous state to compare with.
    m_wasDown.try_emplace(control, false);
    return input >= 0 && qv_Control_IsTriggered(control, input) != 0;
}

bool SeatHudHooks::HandleControl(int32_t actionId)
{
    GFX::ControllerSeat seat;
    // Recorded before the seat lookup, so the list also holds actions that no seat or controller
    // took; m_taken counts only the accepted ones.
    m_handled.push_back(actionId);
    if (!seatOf(m_seat, seat)) return false;
    const bool taken = m_seat.Controller().HandleControl(seat, actionId);
    if (taken) ++m_taken;
    return taken;
}

bool SeatHudHooks::ReadPointer(Pointer& out) const
{
    // The mouse is the keyboard's: the seat at the keyboard's input slot owns it.
    if (InputIndex() != 0) return false;
    // Starting at -1 makes a position that was never filled in fail the range test below.
    int x = -1, y = -1;
    qv_Mouse_GetPosition(&x, &y, nullptr);
    if (x < 0 || y < 0) return false;
    const qvKeyEntry* keys = qv_Keyboard_KeyTable();
    out.x = float(x), out.y = float(y);
    out.held = keys && (keys[MOUSE_LEFT_KEY].flags & QV_KEY_DOWN) != 0;
    // A press is the change from up to down since FollowPointer last stored the button. Nothing is
    // stored here, so repeated reads within a frame agree.
    out.pressed = out.held && !m_leftWasDown;
    return true;
}

bool SeatHudHooks::FollowPointer(GFX::DuelHud& hud)
{
    GFX::HudFrame& frame = hud.Frame();
    Pointer pointer;
    // Must come before m_leftWasDown is overwritten below, or pressed could never become true.
    const bool read = ReadPointer(pointer);
    const bool mouseInUse = m_seat.Controller().Prompts().GetDevice() == GFX::ControlPrompts::DEVICE_MOUSE;
    frame.pointerActive = read && (mouseInUse || pointer.held || pointer.pressed);
    // Cleared before the early return, so a pointer that goes inactive leaves no stale hover or
    // held button in the frame.
    frame.hoveredKind = frame.hoveredId = -1;
    frame.leftHeld = false;
    // Stored even when the read failed, as up. A button still held when the cursor becomes
    // readable again therefore counts as a new press.
    m_leftWasDown = pointer.held;
    if (!frame.pointerActive) return false;
    frame.pointerX = pointer.x, frame.pointerY = pointer.y;
    frame.leftHeld = pointer.held;
    if (const int32_t id = hud.StandIn().ButtonAt(pointer.x, pointer.y); id >= 0)
        frame.hoveredKind = GFX::HudManager::ITEM_KIND, frame.hoveredId = id;
    if (pointer.pressed) frame.pressX = pointer.x, frame.pressY = pointer.y;
    return pointer.pressed && hud.Press(pointer.x, pointer.y);
}

void SeatHudHooks::RegisterHotspot(int32_t id, float x, float y, float w, float h, bool active)
{
    if (m_hotspots != nullptr)
        m_hotspots->RegisterHotspot(id, x, y, w, h, GFX::HudManager::ITEM_KIND, GFX::HOTSPOT_ALIGN_LEFT, GFX::HOTSPOT_ALIGN_TOP,
                                    active, this);
}

bool SeatHudHooks::FindImage(const std::string& name, GFX::HudImage& out)
{
    uint32_t handle = 0;
    float width = 0.0f, height = 0.0f;
    if (!m_images || !m_images->FindImage(name, handle, width, height)) return false;
    // out is overwritten even when the handle yields no image, so callers must go by the return
    // value.
    out = {m_images->Image(handle), true, width, height};
    return out.image != nullptr;
}

qvFont* SeatHudHooks::FindFont(const std::wstring& name) { return m_fonts ? m_fonts->FindFontW(name.c_str()) : nullptr; }

std::wstring SeatHudHooks::Text(const std::string& key) const
{
    std::wstring text = qv_TextTable_GetNarrow(key.c_str());
    // A missing or empty text shows its key in brackets, such as [CONTROL_FLOW_PLAY]. The key is
    // widened character by character, which suits plain ASCII keys only.
    if (text.empty()) return L"[" + std::wstring(key.begin(), key.end()) + L"]";
    return text;
}

void SeatHudHooks::Report(const std::string& message)
{
    std::fprintf(stderr, "Brannoc: the duel's HUD: %s\n", message.c_str());
}

std::wstring PromptText(const std::string& controlName)
{
    return qv_TextTable_ContainsNarrow(controlName.c_str()) ? qv_TextTable_GetNarrow(controlName.c_str()) : std::wstring();
}

bool PromptLegend::Changed() const { return m_prompts.Changed(); }

void PromptLegend::Take(std::vector<std::wstring>& lines)
{
    m_prompts.Lines(lines);
    // Lowered before the comparison, so the flag also clears when the lines turn out the same and
    // nothing is printed.
    m_prompts.ResetChanged();
    if (lines == m_told) return;
    m_told = lines;
    // What the person reads, for a program that watches the window.
    std::wstring joined;
    for (const std::wstring& line : lines) joined += (joined.empty() ? L"" : L" | ") + line;
    std::printf("duel legend: %s\n", qv_WStrToUtf8(joined).c_str());
    std::fflush(stdout);
}

bool CardTextExtent(const GFX::CCard& card, float& height, float& visible, float& scroll)
{
    const GFX::CardFace* face = card.face;
    if (face == nullptr || face->rules == nullptr || face->showingBack) return false;
    height = face->textHeight;
    visible = face->rulesVisible;
    scroll = face->scroll;
    return true;
}

bool ProjectCardEntry(qvViewport* viewport, const GFX::CCard& card, int32_t entry, float screenHeight,
                      GFX::HudEntryAnchor& out)
{
    GFX::CardFaces::EntryPlace place;
    if (viewport == nullptr || screenHeight <= 0.0f || !GFX::CardFaces::RulesEntryPlace(card, entry, place)) return false;
    float centre[4], top[4], right[4];
    // Three world points are projected: the centre and the middle of two edges. Each
    // centre-to-edge distance is half an extent, hence the doubling below.
    if (!qv_Viewport_WorldToScreen(viewport, place.centre, centre) || !qv_Viewport_WorldToScreen(viewport, place.top, top) ||
        !qv_Viewport_WorldToScreen(viewport, place.right, right))
        return false;
    // Sizes are divided by this scale while the centre stays in real pixels. On a 2160-line screen
    // s is 2, so a top edge 50 pixels from the centre gives a height of 2 * 50 / 2 = 50.
    const float s = screenHeight / 1080.0f;
    out.x = centre[0], out.y = centre[1];
    out.height = 2.0f * std::fabs(centre[1] - top[1]) / s;
    out.width = 2.0f * std::fabs(right[0] - centre[0]) / s;
    out.shown = place.shown;
    return true;
}

GFX::TooltipPointer TooltipPointerOf(const GFX::MousePointer& pointer, const VOR::CPlayer* player,
                                     GFX::CDuelPresentation& presentation)
{
    GFX::TooltipPointer out;
    out.active = pointer.active;
    out.x = pointer.position[0], out.y = pointer.position[1];
    out.busy = player != nullptr && presentation.IsPlayerPresentationBusy(player);
    const GFX::CCard* card = nullptr;
    // A hovered object takes precedence even if it has no model: the result is then null, without
    // falling back to the hovered entity.
    if (pointer.hoveredCard != nullptr) card = presentation.FindCard(*pointer.hoveredCard);
    else if (pointer.hoveredEntity != nullptr) card = pointer.hoveredEntity->card;
    out.card = card;
    out.cardOnBattlefield = card != nullptr && card->Object().GetZone() == VOR::ZONE_BATTLEFIELD;
    return out;
}

namespace {

GFX::RulesTooltipServices::Sources tooltipSources(GFX::PersonSeat& seat, GFX::CDuelPresentation& presentation,
                                                  const GFX::FontRegistry* fonts, float width, float height,
                                                  std::function<float()> clock)
{
    GFX::RulesTooltipServices::Sources sources;
    sources.now = std::move(clock);
    sources.screenHeight = height;
    sources.visible = {0.0f, width, 0.0f, height};
    // The callbacks outlive this call, so they capture pointers by value rather than the reference
    // parameters. The seat and presentation must outlive the tooltip, and their state is read anew
    // at each call.
    GFX::CDuelPresentation* shown = &presentation;
    GFX::PersonSeat* person = &seat;
    sources.pointer = [person, shown] {
        return TooltipPointerOf(person->Controller().Pointer(), person->Hooks().Player(), *shown);
    };
    sources.combatRunning = [shown] { return shown->IsCombatPresentationRunning(); };
    sources.font = [fonts](const std::wstring& name) { return fonts ? fonts->FindFontW(name.c_str()) : nullptr; };
    return sources;
}

} // namespace

GFX::HudTimerFeed NetworkHudTimerFeed()
{
    GFX::HudTimerFeed feed;
    feed.timer = [](int32_t index, GFX::DuelTimerRecord& out) {
        // The network state is tested on each call, so one feed stays valid when a network game
        // starts or ends.
        const NET::NetTimer* t = NET::NetInNetworkGame() ? NET::NetTimers().Get(index) : nullptr;
        if (!t) return false;
        out.stopped = t->paused;
        out.duration = t->duration;
        out.grace = t->extraTime;
        out.elapsed = t->elapsed;
        out.expired = t->expired;
        return true;
    };
    feed.seatReady = [](const VOR::CPlayer& player) {
        return !NET::NetInNetworkGame() || !NET::NetMulligans().Deciding(player);
    };
    return feed;
}

// m_panel is built from m_services, so the services must stay declared before it in the class.
DuelTooltip::DuelTooltip(GFX::PersonSeat& seat, GFX::CDuelPresentation& presentation, const GFX::FontRegistry* fonts,
                         float width, float height, std::function<float()> clock)
    : m_seat(seat), m_services(tooltipSources(seat, presentation, fonts, width, height, std::move(clock))), m_panel(m_services)
{
}

bool DuelTooltip::Load(const QV::CConfigFile& config) { return m_panel.LoadConfig(config); }

bool DuelTooltip::Raise(bool textMode) { return m_panel.SetContent(0, textMode); }

void DuelTooltip::Render()
{
    // The end of the duel closes it.
    if (m_panel.IsVisible() && !m_panel.IsHiding() && m_seat.Hooks().IsDuelOver()) m_panel.Hide();
    // Still called after Hide, so that the panel can play its fade-out; the IsHiding test above
    // keeps Hide from being called again on each frame of it.
    m_panel.Render();
}

} // namespace GAME

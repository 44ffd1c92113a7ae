/*
 * Connects one context menu to a seat, the engine's input and display, and the box images and
 * fonts. Load reads the look and offers the menu to the seat; Render then draws it, logs its
 * opening and closing, and samples the controls. Released compares a control's present state with
 * the sample of the last Render, so Render has to run once a frame.
 */
#include "game/duelscreen/ContextMenuWiring.h"

#include "game/gfx/controller/PersonSeat.h"
#include "game/gfx/hud/FontRegistry.h"
#include "game/gfx/hud/MessageBoxHost.h"
#include "game/gfx/settings/GfxSettings.h"
#include "game/gfx/settings/Hotspots.h"

#include "engine/input/ControlMappings.h"
#include "engine/render/Display.h"

#include <array>
#include <cstdio>

namespace GAME {

SeatContextMenu::SeatContextMenu(GFX::PersonSeat& seat, GFX::MessageBoxHost* images, const GFX::FontRegistry* fonts,
                                 GFX::GfxSettings* settings, std::function<float()> clock)
    : m_seat(seat), m_images(images), m_fonts(fonts), m_settings(settings), m_clock(std::move(clock))
{
    m_menu = std::make_unique<GFX::ContextMenu>(*this);
}

SeatContextMenu::~SeatContextMenu()
{
    // The seat must not keep a pointer to a menu about to be destroyed, but a different menu set
    // there since then stays.
    if (GFX::ContextMenuSeat* menu = m_seat.Attached() ? m_seat.Hooks().SeatMenu() : nullptr; menu && menu->Menu() == m_menu.get())
        menu->SetMenu(nullptr);
    m_menu->Shutdown();
}

bool SeatContextMenu::Load(const QV::CConfigFile& file)
{
    // True means the look was read; the seat gets the menu only if it is attached at this moment.
    m_loaded = m_menu->LoadConfig(file);
    if (m_loaded && m_seat.Attached())
        if (GFX::ContextMenuSeat* menu = m_seat.Hooks().SeatMenu()) menu->SetMenu(m_menu.get());
    return m_loaded;
}

void SeatContextMenu::Render()
{
    if (m_loaded) m_menu->Render();
    // Where the entries of a menu just opened are (the log a watching program reads).
    if (m_menu->IsOpen() && !m_menu->IsClosing()) {
        // Logs once per opening. Each entry gives its action, then frame x, DrawnAt's first value,
        // frame width and DrawnAt's second value, cut to whole numbers. A menu that starts closing
        // counts as closed at once.
        if (!m_told) {
            m_told = true;
            std::printf("duel context menu opened:");
            const GFX::ContextMenuFrame& f = m_menu->LastFrame();
            for (int32_t id = 0; id < GFX::ContextMenu::MAX_ENTRIES; ++id) {
                const GFX::ContextMenuEntry& e = m_menu->Entry(id);
                const std::array<float, 2> at = m_menu->DrawnAt(id);
                if (e.used && !e.separator && at[1] > 0.0f)
                    std::printf(" %d %d %d %d %d", e.action, int(f.x), int(at[0]), int(f.width), int(at[1]));
            }
            std::printf("\n");
            std::fflush(stdout);
        }
    } else if (m_told) {
        // Closed (an entry chosen, or the menu put away): a click on it was taken.
        m_told = false;
        std::printf("duel context menu closed\n");
        std::fflush(stdout);
    }
    // Samples just the pairs that Released or Triggered has asked about; an input slot below 0 is
    // stored as not down.
    for (auto& [key, down] : m_wasDown) down = key.first >= 0 && qv_Control_IsDown(key.second, key.first) != 0;
}

float SeatContextMenu::ScreenWidth() const { return float(qv_Display_Width()); }
float SeatContextMenu::ScreenHeight() const { return float(qv_Display_Height()); }

bool SeatContextMenu::FindImage(const std::string& name, GFX::ContextMenuImage& out)
{
    uint32_t handle = 0;
    float width = 0.0f, height = 0.0f;
    // On this failure the caller's image is left untouched.
    if (!m_images || !m_images->FindImage(name, handle, width, height)) return false;
    out.image = m_images->Image(handle);
    out.loaded = out.image != nullptr;
    out.width = width, out.height = height;
    return out.loaded;
}

qvFont* SeatContextMenu::FindFont(const std::wstring& name) { return m_fonts ? m_fonts->FindFontW(name.c_str()) : nullptr; }

bool SeatContextMenu::Released(int32_t inputIndex, int32_t control) const
{
    // The first question about a pair adds it and answers false. Then, if Render stores it as down
    // and the control is up at the next question, the answer is true until Render samples again.
    auto [entry, added] = m_wasDown.try_emplace({inputIndex, control}, false);
    return !added && entry->second && (inputIndex < 0 || qv_Control_IsDown(control, inputIndex) == 0);
}

bool SeatContextMenu::Triggered(int32_t inputIndex, int32_t control) const
{
    // Adds the pair too, so that Render tracks it before Released first asks.
    m_wasDown.try_emplace({inputIndex, control}, false);
    return inputIndex >= 0 && qv_Control_IsTriggered(control, inputIndex) != 0;
}

bool SeatContextMenu::MouseLeftHeld() const { return m_seat.Attached() && m_seat.Controller().Pointer().leftHeld; }

bool& SeatContextMenu::PauseSuppress() { return m_seat.Hooks().PauseSuppress(); }

void SeatContextMenu::HandleAction(const GFX::ContextMenuEntry* entry)
{
    if (!m_seat.Attached()) return;
    if (GFX::ContextMenuSeat* menu = m_seat.Hooks().SeatMenu()) menu->Run(entry);
}

void SeatContextMenu::RegisterHotspot(int32_t id, int32_t kind, float x, float y, float w, float h)
{
    if (m_settings)
        m_settings->RegisterHotspot(id, x, y, w, h, kind, GFX::HOTSPOT_ALIGN_LEFT, GFX::HOTSPOT_ALIGN_TOP, true, m_menu.get());
}

} // namespace GAME

// The right-button menu of a person's seat in the window: the context menu's services over the
// engine (its images through the box host, fonts through the box fonts, the display's size, the
// seat's menu controls from the control layer, its hot spots in the presentation settings) and
// the chosen entry handed to the seat's menu, which runs it. Render draws it in the HUD pass.
// Main thread only; the seat, host, fonts and settings outlive this.
#pragma once

#include "game/gfx/hud/ContextMenu.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

namespace QV {
class CConfigFile;
} // namespace QV

namespace GFX {
class FontRegistry;
class GfxSettings;
class MessageBoxHost;
class PersonSeat;
} // namespace GFX

namespace GAME {

class SeatContextMenu : public GFX::IContextMenuServices {
public:
    SeatContextMenu(GFX::PersonSeat& seat, GFX::MessageBoxHost* images, const GFX::FontRegistry* fonts,
                    GFX::GfxSettings* settings, std::function<float()> clock);
    ~SeatContextMenu() override;
    SeatContextMenu(const SeatContextMenu&) = delete;
    SeatContextMenu& operator=(const SeatContextMenu&) = delete;

    // Reads the look and hands the menu to the seat; false when a required key is missing (the
    // menu is then not offered).
    bool Load(const QV::CConfigFile& file);
    // The HUD pass: the fade and the drawing; then the controls' held states for the next frame.
    void Render();
    GFX::ContextMenu& Menu() { return *m_menu; }

    float Now() const override { return m_clock ? m_clock() : 0.0f; }
    float ScreenWidth() const override;
    float ScreenHeight() const override;
    bool FindImage(const std::string& name, GFX::ContextMenuImage& out) override;
    qvFont* FindFont(const std::wstring& name) override;
    bool Released(int32_t inputIndex, int32_t control) const override;
    bool Triggered(int32_t inputIndex, int32_t control) const override;
    bool MouseLeftHeld() const override;
    bool& PauseSuppress() override;
    void HandleAction(const GFX::ContextMenuEntry* entry) override;
    void RegisterHotspot(int32_t id, int32_t kind, float x, float y, float w, float h) override;

private:
    GFX::PersonSeat& m_seat;
    GFX::MessageBoxHost* m_images;
    const GFX::FontRegistry* m_fonts;
    GFX::GfxSettings* m_settings;
    std::function<float()> m_clock;
    std::unique_ptr<GFX::ContextMenu> m_menu;
    bool m_loaded = false;
    bool m_told = false; // the open menu's entries were logged
    // Per (input slot, control): down last frame, for the released test.
    mutable std::map<std::pair<int32_t, int32_t>, bool> m_wasDown;
};

} // namespace GAME

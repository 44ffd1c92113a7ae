// ContextMenu: the small pop-up list the player controller opens at the mouse pointer over a
// card, a table entity or the table. At most ten entries, each a line of text standing for a HUD
// action or a separator line, one of them highlighted; it fades in and out, keeps itself on the
// screen and registers itself (hot spot 26, kind 7) and each text entry (27, kind 8) for the mouse.
// Its look comes from \CONFIGS\GFX_Config_ContextMenu.xml.
//
// What a caller must know:
// - The controller clears and refills the menu (AddEntry, in screen order) before Open; the
//   entries stay until the fade-out ends or Clear.
// - Everything the menu needs from around it (images and fonts by name, the clock, the screen,
//   the seat's controls, hot spots, the chosen action) comes through IContextMenuServices.
// - Render runs once a frame in the HUD pass: it advances the fade and draws. Main thread only.
#pragma once

#include "game/gfx/board/TransitionHelpers.h"

#include <array>
#include <cstdint>
#include <string>

struct qvFont;
struct qvImage;

namespace QV {
class CConfigFile;
} // namespace QV

namespace GFX {

class ContextMenu;

struct ContextMenuEntry {
    bool used = false;
    int32_t id = 0;
    int32_t action = -1;
    int32_t lines = 0;
    float width = 0.0f, height = 0.0f;
    std::wstring text;
    bool separator = false;

    void Reset()
    {
        used = separator = false;
        action = -1;
        lines = 0;
        width = height = 0.0f;
        text.clear();
    }
};

// An image of the menu's look: handle from the services, its size in texels.
struct ContextMenuImage {
    qvImage* image = nullptr;
    bool loaded = false;
    float width = 0.0f, height = 0.0f;
};

class IContextMenuServices {
public:
    virtual ~IContextMenuServices() = default;
    virtual float Now() const = 0;
    virtual float ScreenWidth() const = 0;
    virtual float ScreenHeight() const = 0;
    // false when the image does not load.
    virtual bool FindImage(const std::string& name, ContextMenuImage& out) = 0;
    virtual qvFont* FindFont(const std::wstring& name) = 0;
    // The item font's line height (glyph height × 1.4 + line spacing, scaled) and a text's first
    // line width and line count within a width; the default measures with the fonts.
    virtual float LineHeight(qvFont* font, float scaling) const;
    virtual void MeasureText(qvFont* font, float scaling, const std::wstring& text, float maxWidth, float& width,
                             int32_t& lines) const;
    // ---- the seat's controls (released this frame, triggered this frame) -------------------------
    virtual bool Released(int32_t seat, int32_t control) const = 0;
    virtual bool Triggered(int32_t seat, int32_t control) const = 0;
    virtual bool MouseLeftHeld() const { return false; }
    virtual bool& PauseSuppress() = 0;
    // The chosen entry (null: no valid selection) for the controller's handler.
    virtual void HandleAction(const ContextMenuEntry* entry) = 0;
    virtual void RegisterHotspot(int32_t id, int32_t kind, float x, float y, float w, float h) = 0;
    // ---- drawing (the default draws with the 2-D queue) ------------------------------------------
    virtual void DrawFrame(const ContextMenuImage& image, float x, float y, float w, float h,
                           const std::array<float, 4>& borders, const std::array<float, 4>& texels,
                           uint32_t colour, bool second);
    virtual void DrawImage(const ContextMenuImage& image, float x, float y, float w, float h, uint32_t colour);
    virtual void DrawText(qvFont* font, qvFont* symbolFont, float scaling, float symbolScaling, uint32_t colour,
                          uint32_t symbolColour, const std::wstring& text, uint32_t alignment, float x, float y,
                          float maxWidth);
};

// What one frame of the menu laid out (read by the tests and the drawing).
struct ContextMenuFrame {
    float x = 0.0f, y = 0.0f;
    float width = 0.0f, height = 0.0f;
    float highlightX = 0.0f, highlightY = 0.0f, highlightWidth = 0.0f, highlightHeight = 0.0f;
    float contentX = 0.0f, contentY = 0.0f;
    uint32_t background = 0, highlight = 0, separator = 0, item = 0, itemHighlight = 0, symbol = 0;
};

class ContextMenu {
public:
    static constexpr int32_t MAX_ENTRIES = 10;
    static constexpr float FADE_SECONDS = 0.1f;
    static constexpr int32_t HOTSPOT_MENU_ID = 26, HOTSPOT_MENU_KIND = 7;
    static constexpr int32_t HOTSPOT_ENTRY_ID = 27, HOTSPOT_ENTRY_KIND = 8;
    // The menu controls.
    static constexpr int32_t CONTROL_UP = 195, CONTROL_DOWN = 196, CONTROL_SELECT = 197, CONTROL_CLOSE = 198;
    static constexpr const char* CONFIG_PATH = "\\CONFIGS\\GFX_Config_ContextMenu.xml";

    explicit ContextMenu(IContextMenuServices& services);
    static ContextMenu* Get() { return s_instance; }
    ~ContextMenu();
    ContextMenu(const ContextMenu&) = delete;
    ContextMenu& operator=(const ContextMenu&) = delete;

    // Reads the look; false at the first required key missing (what was read stays).
    bool LoadConfig(const QV::CConfigFile& file);
    void Shutdown();
    void Clear();
    bool AddEntry(const std::wstring& text, bool separator, int32_t action);
    void Open(float x, float y);
    void Close();
    void HandleInput(int32_t seat);
    void Render();
    void SelectPrevious();
    void SelectNext();

    bool IsOpen() const { return m_open; }
    bool IsFading() const { return m_fading; }
    bool IsClosing() const { return m_closing; }
    float Alpha() const { return m_alpha; }
    int32_t Selected() const { return m_selected; }
    const ContextMenuEntry& Entry(int32_t id) const { return m_entries[size_t(id)]; }
    const ContextMenuFrame& LastFrame() const { return m_frame; }
    // The text entry drawn last frame under a screen point (-1: none); the mouse's highlight.
    int32_t EntryAt(float x, float y) const;
    // Where a text entry was drawn last frame: top and height (height 0: not drawn).
    std::array<float, 2> DrawnAt(int32_t id) const { return id >= 0 && id < MAX_ENTRIES ? m_drawnAt[size_t(id)] : std::array<float, 2>{}; }
    void HighlightEntry(int32_t id) { m_selected = id; }
    bool HasEntries() const;
    float SeparatorHeight() const { return m_separatorHeight; }
    float FadeDuration() const { return m_fadeDuration; }

private:
    bool Selectable(const ContextMenuEntry& e) const { return e.used && !e.separator; }
    void StopFade();
    void StartFade(float to, float duration);
    void Layout();
    void Draw();

    static ContextMenu* s_instance;
    IContextMenuServices& m_services;
    bool m_open = false, m_fading = false, m_closing = false;
    float m_alpha = 0.0f;
    MenuTransitionHelper m_fade;
    float m_fadeDuration = 0.0f;
    int32_t m_selected = -1;
    std::array<ContextMenuEntry, MAX_ENTRIES> m_entries = {};
    float m_scale = 1.0f;
    float m_x = 0.0f, m_y = 0.0f;
    float m_itemSpacing = 0.0f;
    // background
    ContextMenuImage m_bg;
    float m_minWidth = 0.0f, m_minHeight = 0.0f, m_maxWidth = 0.0f, m_maxHeight = 0.0f;
    float m_bgImagePadX = 0.0f, m_bgImagePadY = 0.0f, m_bgPadX = 0.0f, m_bgPadY = 0.0f;
    std::array<float, 4> m_bgBorders = {}, m_bgBordersRead = {}; // left, top, right, bottom
    uint32_t m_bgColour = 0;
    // highlight bar
    ContextMenuImage m_hl;
    float m_hlImagePadX = 0.0f, m_hlImagePadY = 0.0f, m_hlPadX = 0.0f, m_hlPadY = 0.0f;
    std::array<float, 4> m_hlBorders = {}, m_hlBordersRead = {};
    uint32_t m_hlColour = 0, m_hlPressedColour = 0;
    // separator
    ContextMenuImage m_sep;
    float m_sepImagePadX = 0.0f, m_sepImagePadY = 0.0f, m_sepPadX = 0.0f, m_sepPadY = 0.0f;
    float m_separatorHeight = 0.0f;
    uint32_t m_sepColour = 0;
    // fonts
    qvFont* m_itemFont = nullptr;
    qvFont* m_symbolFont = nullptr;
    float m_itemScaling = 1.0f, m_symbolScaling = 1.0f;
    uint32_t m_itemColour = 0, m_itemHighlightColour = 0, m_symbolColour = 0;
    int32_t m_blendMode = 0;
    float m_itemMaxWidth = 0.0f;
    uint32_t m_alignment = 36;
    ContextMenuFrame m_frame;
    // Where each text entry was drawn last frame (top, height; a height of 0: not drawn).
    std::array<std::array<float, 2>, MAX_ENTRIES> m_drawnAt = {};
};

} // namespace GFX

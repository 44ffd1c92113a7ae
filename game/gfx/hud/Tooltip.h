// Tooltip: the panel beside the pointer when the player rests it on something. In card mode it
// describes the battlefield card under the pointer and grows in stages — the name, after one
// second the mana cost, after two the type line, after three one line per badge; in text mode it
// shows the title and body the pointer's hover reports, growing in one step and sliding up. Its
// look comes from \CONFIGS\GFX_Config_ObjectTooltip.xml.
//
// What a caller must know:
// - The pointer's hover timer calls SetContent(0, mode); Render, once a frame, advances the stages
//   (one a frame), the transitions and the fade, hides a tooltip that no longer matches the
//   pointer and draws. Hide starts the fade-out.
// - Everything around it (the pointer, the card's texts, fonts, screen, clock, drawing) comes
//   through ITooltipServices. Main thread only.
#pragma once

#include "game/gfx/board/TransitionHelpers.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

struct qvFont;

namespace QV {
class CConfigFile;
} // namespace QV

namespace GFX {

// The title and body a hover reports (text mode).
struct TooltipText {
    std::wstring title, body;
};

// What the pointer rests on this frame.
struct TooltipPointer {
    bool busy = false; // the pointer player's presentation is busy (false without a player)
    bool active = true;
    const void* card = nullptr; // the hovered card (the object, else the hovered entity's card)
    bool cardOnBattlefield = false;
    const TooltipText* text = nullptr;
    float x = 0.0f, y = 0.0f;
};

// A card's texts for the panel.
struct TooltipCardTexts {
    std::wstring name, cost, typeLine;
    std::vector<std::pair<std::wstring, bool>> badges; // text, drawn with the second font
};

// One text style of the panel.
struct TooltipFont {
    qvFont* font = nullptr;
    uint32_t colour = 0;
    float scaling = 1.0f;
    uint32_t alignment = 9;
    float maxWidth = 0.0f;
    int32_t blendMode = 0;
};

class ITooltipServices {
public:
    virtual ~ITooltipServices() = default;
    virtual float Now() const = 0;
    virtual float ScreenHeight() const = 0;
    // The screen's usable height (the screen less the safe area's top).
    virtual float UsableHeight() const { return ScreenHeight(); }
    // The main viewport's visible rectangle: left, right, top, bottom.
    virtual std::array<float, 4> VisibleRect() const = 0;
    virtual TooltipPointer Pointer() const = 0;
    virtual bool CombatPresentationRunning() const { return false; }
    virtual bool CardTexts(const void* card, TooltipCardTexts& out) const = 0;
    virtual qvFont* FindFont(const std::wstring& /*name*/) { return nullptr; }
    // ---- measuring (the defaults measure with the fonts) -----------------------------------------
    virtual float TextWidth(const TooltipFont& style, float scale, const std::wstring& text) const;
    virtual int32_t TextLines(const TooltipFont& style, float scale, const std::wstring& text) const;
    virtual float LineHeight(const TooltipFont& style, float scale) const;
    // ---- drawing (the defaults draw with the 2-D queue) ------------------------------------------
    virtual void DrawRect(float x, float y, float w, float h, uint32_t colour);
    // fonts: the line's font, then the symbol font for "{…}" and the italics font for "|…|".
    virtual void DrawText(const TooltipFont& style, float scale, uint32_t colour, qvFont* symbolFont,
                          qvFont* italicsFont, const std::wstring& text, float x, float y);
};

class Tooltip {
public:
    static constexpr float FADE_SECONDS = 0.5f;
    static constexpr float FONT_STEP = 0.1f;
    static constexpr float MIN_FONT_SCALE = 0.3f;
    static constexpr int32_t MAX_SHRINK_ROUNDS = 10;
    static constexpr const char* CONFIG_PATH = "\\CONFIGS\\GFX_Config_ObjectTooltip.xml";

    explicit Tooltip(ITooltipServices& services);
    ~Tooltip();
    Tooltip(const Tooltip&) = delete;
    Tooltip& operator=(const Tooltip&) = delete;
    static Tooltip* Get() { return s_instance; }

    bool LoadConfig(const QV::CConfigFile& file);
    bool SetContent(int32_t stage, bool textMode);
    void Hide();
    void Render();
    void Shutdown();

    bool IsVisible() const { return m_visible; }
    bool IsHiding() const { return m_hiding; }
    int32_t Stage() const { return m_stage; }
    float FontScale() const { return m_fontScale; }
    float X() const { return m_x; }
    float Y() const { return m_y; }
    float Width() const { return m_width; }
    float Height() const { return m_height; }
    float Opacity() const { return m_opacity; }
    float StageWidth(int32_t s) const { return m_stageW[size_t(s)]; }
    float StageHeight(int32_t s) const { return m_stageH[size_t(s)]; }
    float FadeDuration() const { return m_fadeDuration; }
    const std::wstring& Name() const { return m_name; }
    size_t LineCount() const { return m_lines.size(); }

private:
    struct Line {
        std::wstring text;
        bool secondFont = false;
        float blockHeight = 0.0f, lineHeight = 0.0f;
        int32_t count = 0;
    };
    bool Matches(const TooltipPointer& pointer) const;
    void Measure();
    float TextHeight(const TooltipFont& style, const std::wstring& text) const;
    void Clear();
    void Place(float& x, float& y) const;

    static Tooltip* s_instance;
    ITooltipServices& m_services;
    bool m_visible = false, m_hiding = false, m_hiding2 = false, m_textMode = false;
    int32_t m_stage = -1;
    const void* m_card = nullptr;
    const TooltipText* m_text = nullptr;
    float m_shownTime = -1.0f;
    QVVector2TransitionHelper m_sizeFade;
    MenuTransitionHelper m_opacityFade;
    MenuTransitionHelper m_partFade;
    FloatTransitionHelper m_slide;
    float m_fadeDuration = 0.0f;
    float m_fontScale = 1.0f;
    qvV2 m_size = {0.0f, 0.0f};
    float& m_width = m_size.x;
    float& m_height = m_size.y;
    float m_maxWidth = 0.0f;
    std::array<float, 4> m_stageW = {}, m_stageH = {};
    float m_x = 0.0f, m_y = 0.0f;
    float m_opacity = 0.0f;
    uint32_t m_bgColour = 0;
    float m_padH = 0.0f, m_padV = 0.0f, m_textPadV = 0.0f;
    std::wstring m_name, m_cost, m_typeLine;
    float m_nameHeight = 0.0f, m_typeHeight = 0.0f;
    std::array<float, 4> m_alpha = {}; // name, cost, type line, badge lines
    TooltipFont m_nameFont, m_costFont, m_typeFont, m_rule0Font, m_rule1Font;
    qvFont* m_symbolFont = nullptr;
    qvFont* m_italicsFont = nullptr;
    std::vector<Line> m_lines;
};

} // namespace GFX

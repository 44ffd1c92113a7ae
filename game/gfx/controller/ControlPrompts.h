// GFX::ControlPrompts: the legend of pad buttons that the HUD draws beside the duel. Each of the
// 234 controls has a record with its button glyph, read once from the pad bindings; the legend
// has two groups of seven slots, one per glyph. The seat passes show a control's prompt each
// frame it applies; the expiry pass at the start of the duel pass marks every slot stale and
// the one at its end empties the slots not shown again, so a prompt lasts one frame after it
// stops being shown. The changed flag rises whenever a slot's text changes (and whenever a
// group-1 prompt is shown) and stays until the HUD takes it. Main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>

namespace GFX {

enum ButtonGlyph : int32_t {
    GLYPH_NONE = -1,
    GLYPH_A = 0,
    GLYPH_B = 1,
    GLYPH_X = 2,
    GLYPH_Y = 3,
    GLYPH_RIGHT_TRIGGER = 4,
    GLYPH_RIGHT_SHOULDER = 5,
    GLYPH_BACK = 6,
};

class ControlPrompts {
public:
    static constexpr int32_t CONTROL_COUNT = 234;
    static constexpr int32_t GROUP_SLOTS = 7;

    struct ControlRecord {
        std::string name; // the CONTROL_ name
        std::wstring text;
        int32_t glyph = GLYPH_NONE;
        uint8_t flags = 0;
    };
    struct Slot {
        std::wstring text;
        int32_t control = -1;
        bool stale = false;
    };

    // The glyph of a pad input name, GLYPH_NONE for a name without one.
    static int32_t GlyphOfInput(const char* inputName);

    // Names and glyphs from the control layer's bindings of an input slot: each control's name
    // becomes "CONTROL_" and its short name, and its first pad binding with a glyph decides.
    // With a negative slot (none chosen for showing bindings) nothing changes.
    void BuildButtonGlyphs(int32_t slot);
    // The localised text of a control name; none keeps the name itself.
    void SetTextLookup(std::function<std::wstring(const std::string&)> lookup) { m_lookup = std::move(lookup); }
    // While false (paused, end-game view, attack-all dialogue, flow state not 0) nothing shows.
    void SetOpen(bool open) { m_open = open; }

    void Show(int32_t group, int32_t control);
    void Clear(int32_t glyph, int32_t group);
    void Expire(bool clear);
    // The slot's text, null when empty.
    const std::wstring* Text(int32_t glyph, int32_t group) const;
    int32_t ShownControl(int32_t glyph, int32_t group) const;

    bool Changed() const { return m_changed; }
    void SetChanged() { m_changed = true; }
    void ResetChanged() { m_changed = false; }
    const ControlRecord& Record(int32_t control) const { return m_records[size_t(control)]; }

private:
    std::array<ControlRecord, CONTROL_COUNT> m_records;
    std::array<Slot, 2 * GROUP_SLOTS> m_slots;
    std::function<std::wstring(const std::string&)> m_lookup;
    bool m_changed = true;
    bool m_open = true;
};

} // namespace GFX

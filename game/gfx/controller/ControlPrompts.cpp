#include "game/gfx/controller/ControlPrompts.h"

#include "engine/input/ControlMappings.h"

#include <algorithm>
#include <cstring>
#include <strings.h>

namespace GFX {

int32_t ControlPrompts::GlyphOfInput(const char* name)
{
    static constexpr struct {
        const char* name;
        int32_t glyph;
    } TABLE[] = {
        {"BUT_A", GLYPH_A},
        {"X360_A", GLYPH_A},
        {"BUT_B", GLYPH_B},
        {"X360_B", GLYPH_B},
        {"BUT_D", GLYPH_X},
        {"X360_X", GLYPH_X},
        {"BUT_C", GLYPH_Y},
        {"X360_Y", GLYPH_Y},
        {"R2", GLYPH_RIGHT_TRIGGER},
        {"R1", GLYPH_RIGHT_SHOULDER},
        {"SELECT", GLYPH_BACK},
        {"X360_BACK", GLYPH_BACK},
    };
    if (name == nullptr) return GLYPH_NONE;
    for (const auto& entry : TABLE)
        if (strcasecmp(entry.name, name) == 0) return entry.glyph;
    return GLYPH_NONE;
}

void ControlPrompts::BuildButtonGlyphs(int32_t slot)
{
    if (slot < 0 || slot >= QV_CONTROL_PLAYERS) return;
    const int32_t count = std::min<int32_t>(CONTROL_COUNT, qv_Control_Count());
    for (int32_t control = 0; control < count; ++control) {
        ControlRecord& record = m_records[size_t(control)];
        record.name = std::string("CONTROL_") + qv_Control_ControlName(control);
        record.text.clear();
        record.glyph = GLYPH_NONE;
        const int32_t combinations = qv_Control_CombinationCount(control, slot);
        for (int32_t c = 0; c < combinations; ++c) {
            const char* name = qv_Control_FirstBindingName(control, slot, c);
            int kind = -1;
            if (qv_Control_FindByName(name, kind) < 0 || kind != 1) continue; // pad bindings only
            const int32_t glyph = GlyphOfInput(name);
            if (glyph != GLYPH_NONE) {
                record.glyph = glyph;
                break;
            }
        }
    }
}

void ControlPrompts::Show(int32_t group, int32_t control)
{
    if (!m_open || control < 0 || control >= CONTROL_COUNT) return;
    ControlRecord& record = m_records[size_t(control)];
    if (record.glyph == GLYPH_NONE) return;
    if (group == 1) m_changed = true;
    Slot& slot = m_slots[size_t(record.glyph + (group == 1 ? GROUP_SLOTS : 0))];
    if (slot.control == control) {
        slot.stale = false;
        return;
    }
    if (record.text.empty()) {
        if (m_lookup) record.text = m_lookup(record.name);
        if (record.text.empty()) record.text.assign(record.name.begin(), record.name.end());
    }
    slot.control = control;
    slot.stale = false;
    if (slot.text != record.text) {
        slot.text = record.text;
        m_changed = true;
    }
}

void ControlPrompts::Clear(int32_t glyph, int32_t group)
{
    if (glyph < 0 || glyph >= GROUP_SLOTS) return;
    Slot& slot = m_slots[size_t(glyph + (group == 1 ? GROUP_SLOTS : 0))];
    if (slot.control == -1) return;
    slot.text.clear();
    slot.control = -1;
    m_changed = true;
}

void ControlPrompts::Expire(bool clear)
{
    for (Slot& slot : m_slots) {
        if (!slot.stale) {
            slot.stale = true;
            continue;
        }
        if (clear && slot.control != -1) {
            slot.text.clear();
            slot.control = -1;
            m_changed = true;
        }
    }
}

const std::wstring* ControlPrompts::Text(int32_t glyph, int32_t group) const
{
    if (glyph < 0 || glyph >= GROUP_SLOTS) return nullptr;
    const Slot& slot = m_slots[size_t(glyph + (group == 1 ? GROUP_SLOTS : 0))];
    return slot.control == -1 ? nullptr : &slot.text;
}

int32_t ControlPrompts::ShownControl(int32_t glyph, int32_t group) const
{
    if (glyph < 0 || glyph >= GROUP_SLOTS) return -1;
    return m_slots[size_t(glyph + (group == 1 ? GROUP_SLOTS : 0))].control;
}

} // namespace GFX

// The HUD manager's configuration: the labels, the three key families and the scroll-bar images.
#include "game/gfx/hud/HudManager.h"

#include "game/gfx/settings/GfxSettings.h"

#include "engine/data/ConfigFile.h"

#include <algorithm>

namespace GFX {

// Reads the HUD's look from the configuration file into the style records that the frame code
// draws from. LoadConfig fetches the labels first, then runs the selection-box, game-control and
// zoom-card loaders in that order, and each loader builds a Reader that turns keys into scaled
// sizes, packed colours, images and fonts. The first loader to fail ends the load with m_loaded
// still false, which keeps Update idle. The order of the label table is binding:
// HudManagerFrame.cpp picks labels by index, such as 8 for the play label and 16 for the close
// label.
const char* const HudManager::LABEL_KEYS[LABEL_COUNT] = {
    "HUD_MANAGER_CONTIUNE",
    "HUD_MANAGER_UNTAP",
    "HUD_MANAGER_DRAW",
    "HUD_MANAGER_NEXT_STEP",
    "HUD_MANAGER_COMMIT_ATTACKERS",
    "HUD_MANAGER_COMMIT_BLOCKERS",
    "HUD_MANAGER_STOP_TIMER",
    "HUD_MANAGER_TIMER_STOPPED",
    "HUD_MANAGER_PLAY_CARD",
    "HUD_MANAGER_CHOOSE_CARD",
    "HUD_MANAGER_ZOOM_IN",
    "HUD_MANAGER_ZOOM_OUT",
    "HUD_MANAGER_MORE_INFO",
    "HUD_MANAGER_ROLL_DIE",
    "HUD_MANAGER_ACTIVATE_ABILITY",
    "HUD_MANAGER_CAST_USING_ABILITY",
    "HUD_MANAGER_CLOSE",
    "DO_PHASE_ATTACK",
    "SKIP_PHASE_ATTACK",
    "HUD_MANAGER_ILLEGAL_ATTACK",
    "DO_PHASE_BLOCK",
    "SKIP_PHASE_BLOCK",
    "HUD_MANAGER_ILLEGAL_BLOCK",
};

// Same order as the images array in LoadScrollBar: track, up arrow, down arrow, thumb. Reordering
// one without the other would swap the pictures.
const char* const HudManager::SCROLL_BAR_IMAGES[4] = {
    "\\Art_Assets\\HUD\\scrollbar_bar",
    "\\Art_Assets\\HUD\\arrowU",
    "\\Art_Assets\\HUD\\arrowD",
    "\\Art_Assets\\HUD\\scrollbar_control",
};

namespace {

// The index here is the index into HudStateColours, and Slot in the frame code returns 0 to 3 on
// that basis. Families with four states read only the first four names.
const char* const STATES[7] = {"NORMAL", "HIGHLIGHT", "PRESSED", "INACTIVE", "INTERRUPTED", "INTERRUPTED_HIGHLIGHT",
                               "INTERRUPTED_PRESSED"};

// Holds references to the file and the hooks, so it must not outlive the loader call that creates
// it.
class Reader {
public:
    Reader(const QV::CConfigFile& file, IHudManagerHooks& hooks, float s) : m_file(file), m_hooks(hooks), m_s(s) {}

    // The lookup's result is not checked, so a missing size neither stops the load nor is
    // reported; v starts at zero for that case. A value of 200 at a scale of 0.5 gives 100.
    float Scaled(const std::string& key) const
    {
        float v = 0.0f;
        m_file.GetFloatByNarrowKey(key, v);
        return v * m_s;
    }
    // Keeps both forms because DrawPatch needs both: the scaled borders measure the screen, the
    // read ones the image. A border of 12 at a scale of 0.5 is 6 on screen and still 12 texels in
    // the image.
    void Borders(const std::string& prefix, std::array<float, 4>& scaled, std::array<float, 4>& read) const
    {
        const char* sides[4] = {"_LEFT", "_TOP", "_RIGHT", "_BOTTOM"};
        for (size_t i = 0; i < 4; ++i) {
            read[i] = 0.0f;
            m_file.GetFloatByNarrowKey(prefix + sides[i], read[i]);
            scaled[i] = read[i] * m_s;
        }
    }
    // out is written only once all four parts are found, so a failure leaves the earlier colour in
    // place.
    bool Colour(const std::string& prefix, uint32_t& out) const
    {
        uint32_t packed = 0;
        for (const char* part : {"A", "R", "G", "B"}) {
            float v = 0.0f;
            if (!m_file.GetFloatByNarrowKey(prefix + part, v)) {
                m_hooks.Report("HudManager: " + prefix + part + " is missing");
                return false;
            }
            // Each part shifts the earlier ones up a byte, so alpha ends on top: 255, 128, 0, 64
            // becomes 0xFF800040. The clamp keeps a part from spilling into its neighbour, and
            // converting a negative float to unsigned would be undefined.
            packed = (packed << 8) | uint32_t(std::clamp(v, 0.0f, 255.0f));
        }
        out = packed;
        return true;
    }
    // prefix + STATE + "_COLOUR_" for the first count states.
    bool StateColours(const std::string& prefix, int32_t count, HudStateColours& out) const
    {
        for (int32_t i = 0; i < count; ++i)
            if (!Colour(prefix + STATES[i] + "_COLOUR_", out[size_t(i)]))
                return false;
        return true;
    }
    // An optional image succeeds even when its key is absent or it fails to load; the caller then
    // sees loaded false. A required one reports and fails in both cases.
    bool Image(const std::string& key, HudImage& out, bool required) const
    {
        std::string name;
        out = {};
        if (!m_file.GetStringByNarrowKey(key, name)) {
            if (required)
                m_hooks.Report("HudManager: " + key + " is missing");
            return !required;
        }
        out.loaded = m_hooks.FindImage(name, out);
        if (!out.loaded && required)
            m_hooks.Report("HudManager: " + key + " (" + name + ") did not load");
        return out.loaded || !required;
    }
    bool Font(const std::string& prefix, HudButtonStyle& style) const
    {
        std::wstring name, blend;
        // Any of the three missing fails the font. The scaling is stored as read; only the maximum
        // width below is multiplied by the screen scale, and that key is optional.
        if (!m_file.GetWStringByNarrowKey(prefix, name) || !m_file.GetFloatByNarrowKey(prefix + "_SCALING", style.fontScaling) ||
            !m_file.GetWStringByNarrowKey(prefix + "_BLENDMODE", blend)) {
            m_hooks.Report("HudManager: " + prefix + " is incomplete");
            return false;
        }
        style.font = m_hooks.FindFont(name);
        style.blendMode = GfxSettings::BlendModeFromName(blend);
        float maxWidth = 0.0f;
        if (m_file.GetFloatByNarrowKey(prefix + "_MAX_WIDTH", maxWidth))
            style.fontMaxWidth = maxWidth * m_s;
        style.alignment = 0x24;
        return true;
    }

private:
    const QV::CConfigFile& m_file;
    IHudManagerHooks& m_hooks;
    float m_s;
};

} // namespace

bool HudManager::LoadSelectionBox(const QV::CConfigFile& file, float s)
{
    const Reader r(file, m_hooks, s);
    r.Image("HM_SB_BG_IMAGE", m_selectionBox.image, false);
    r.Borders("HM_SB_BG_BORDER", m_selectionBox.borders, m_selectionBox.bordersRead);
    // Only the colour can fail this family, since the image is optional and the borders are not
    // checked.
    return r.Colour("HM_SB_BG_NORMAL_COLOUR_", m_selectionBox.colour);
}

bool HudManager::LoadGameControl(const QV::CConfigFile& file, float s)
{
    const Reader r(file, m_hooks, s);
    HudButtonStyle& g = m_gameControl;
    if (!r.Image("HM_GC_BG_IMAGE", g.background, true))
        return false;
    g.width = r.Scaled("HM_GC_BG_WIDTH");
    g.height = r.Scaled("HM_GC_BG_HEIGHT");
    r.Borders("HM_GC_BG_BORDER", g.borders, g.bordersRead);
    if (!r.StateColours("HM_GC_BG_", 7, g.colours) || !r.StateColours("HM_GC_BG_ADD_", 7, g.addColours))
        return false;
    if (!r.Image("HM_GC_ARROW_IMAGE", g.arrow, true))
        return false;
    g.arrowWidth = r.Scaled("HM_GC_ARROW_WIDTH");
    g.arrowHeight = r.Scaled("HM_GC_ARROW_HEIGHT");
    if (!r.StateColours("HM_GC_ARROW_", 4, g.arrowColours) || !r.Font("HM_GC_FONT", g) ||
        !r.StateColours("HM_GC_FONT_", 4, g.fontColours))
        return false;
    // The interrupted font colours are read apart because their first key carries NORMAL, unlike
    // the name in STATES. They fill slots 4 to 6: i = 1 reads
    // HM_GC_FONT_INTERRUPTED_HIGHLIGHT_COLOUR_ into slot 5.
    for (size_t i = 0; i < 3; ++i)
        if (!r.Colour(std::string("HM_GC_FONT_INTERRUPTED_") + STATES[i] + "_COLOUR_", g.fontColours[4 + i]))
            return false;
    return true;
}

bool HudManager::LoadZoomCard(const QV::CConfigFile& file, float s)
{
    const Reader r(file, m_hooks, s);
    HudButtonStyle& z = m_zoomCard;
    if (!r.Image("HM_ZC_BG_IMAGE", z.background, true) || !r.Image("HM_ZC_BG_IMAGE_SELECTED", z.selected, true) ||
        !r.Image("HM_ZC_BG_IMAGE_PRESSED", z.pressed, true))
        return false;
    z.width = r.Scaled("HM_ZC_BG_WIDTH");
    z.height = r.Scaled("HM_ZC_BG_HEIGHT");
    z.height = r.Scaled("HM_ZC_ABILITY_BG_HEIGHT"); // the panel's button height is the ability's
    z.padX = r.Scaled("HM_ZC_BG_HOR_PADDING");
    // Our file keeps the key's historical spelling: it is the one read.
    z.padY = r.Scaled("HM_ZC_BG_VERT_PADDOIMG");
    // DrawPanelButton uses these borders, and the additive colours below, for the ability buttons
    // as well.
    r.Borders("HM_ZC_BG_BORDER", z.borders, z.bordersRead);
    if (!r.StateColours("HM_ZC_BG_", 4, z.colours) || !r.StateColours("HM_ZC_BG_ADD_", 4, z.addColours))
        return false;
    if (!r.Image("HM_ZC_ABILITY_BG_IMAGE", z.ability, true))
        return false;
    z.abilityWidth = r.Scaled("HM_ZC_ABILITY_BG_WIDTH");
    z.abilityHeight = r.Scaled("HM_ZC_ABILITY_BG_HEIGHT");
    z.abilityPadX = r.Scaled("HM_ZC_ABILITY_BG_HOR_PADDING");
    z.abilityPadY = r.Scaled("HM_ZC_ABILITY_BG_VERT_PADDING");
    if (!r.StateColours("HM_ZC_ABILITY_BG_", 4, z.abilityColours) ||
        !r.Image("HM_ZC_ABILITY_BG_ADD_IMAGE", z.abilityAdd, true))
        return false;
    z.abilityAddWidth = r.Scaled("HM_ZC_ABILITY_BG_ADD_WIDTH");
    z.abilityAddHeight = r.Scaled("HM_ZC_ABILITY_BG_ADD_HEIGHT");
    return r.StateColours("HM_ZC_ABILITY_BG_ADD_", 4, z.abilityAddColours) && r.Font("HM_ZC_FONT", z) &&
           r.StateColours("HM_ZC_FONT_", 4, z.fontColours);
}

void HudManager::LoadScrollBar(float s)
{
    // The four images load at once; one that does not load leaves the bar undrawn.
    HudImage* images[4] = {&m_scrollBar.track, &m_scrollBar.up, &m_scrollBar.down, &m_scrollBar.thumb};
    for (size_t i = 0; i < 4; ++i) {
        *images[i] = {};
        images[i]->loaded = m_hooks.FindImage(SCROLL_BAR_IMAGES[i], *images[i]);
        if (!images[i]->loaded)
            m_hooks.Report(std::string("HudManager: the scroll-bar image ") + SCROLL_BAR_IMAGES[i] + " did not load");
    }
    // These sizes come from the image sizes that FindImage filled in, so they must follow the
    // loop. The track's height is the exception, a fixed 544 times s. Both arrows take the up
    // image's size, at half its width: 64 texels at s = 1 gives 32.
    m_scrollBar.trackWidth = m_scrollBar.track.width * s;
    m_scrollBar.trackHeight = 544.0f * s;
    m_scrollBar.arrowWidth = m_scrollBar.up.width * s * 0.5f;
    m_scrollBar.arrowHeight = m_scrollBar.up.height * s;
    m_scrollBar.thumbWidth = m_scrollBar.thumb.width * s;
    m_scrollBar.thumbHeight = m_scrollBar.thumb.height * s;
}

bool HudManager::LoadConfig(const QV::CConfigFile& file, float s, float k)
{
    m_aspect = k;
    m_s = s;
    m_labels.clear();
    for (const char* key : LABEL_KEYS)
        m_labels.push_back(m_hooks.Text(key));
    // Cleared before the first loader runs, so that a failed reload does not keep the result of an
    // earlier one.
    m_familiesRead = 0;
    m_loaded = false;
    if (!LoadSelectionBox(file, s))
        return false;
    m_familiesRead = 1;
    if (!LoadGameControl(file, s))
        return false;
    m_familiesRead = 2;
    if (!LoadZoomCard(file, s))
        return false;
    m_familiesRead = 3;
    // Its outcome does not affect m_loaded: a missing scroll-bar image costs only the bar, which
    // DrawScrollBar checks for itself.
    LoadScrollBar(s);
    m_loaded = true;
    return true;
}

} // namespace GFX

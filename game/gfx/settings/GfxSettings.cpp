/*
 * Loads the look of cards, badges, counters, texts and arrows from a config file and a resource
 * loader, and holds the shared state of the cards being hovered, dragged or shown. Load fills the
 * tables in one pass; the lookups afterwards turn a frame name, mana symbol, counter name or badge
 * index into a loaded handle, with a fallback for unknown input. The frame table ties it together,
 * since its rows give the names under which box textures and masks are stored. The rest tracks
 * live objects by bare pointer, which ForgetObject has to clear when an object goes away. Two free
 * functions at the end classify target queries and find the query a local player still has to
 * answer.
 */
#include "game/gfx/settings/GfxSettings.h"

#include "engine/data/ConfigFile.h"
#include "engine/data/TextTable.h"
#include "game/gfx/board/Card.h"
#include "rules/duel/Duel.h"
#include "rules/duel/Object.h"
#include "rules/duel/Player.h"
#include "rules/duel/Query.h"
#include "rules/duel/TargetQuery.h"
#include "rules/duel/Team.h"

#include <algorithm>
#include <cstdio>
#include <cwctype>

namespace GFX {

namespace {

// The most recently constructed settings object, or null when that one has been destroyed.
GfxSettings* g_settings = nullptr;

// The folder strings end in a separator, so a file name is appended directly.
const char* const TEXTURES = "\\Art_Assets\\textures\\";
const char* const BADGES = "\\Art_Assets\\Models\\badges\\";
const char* const COUNTERS = "\\Art_Assets\\Models\\counters\\";

// A missing or mistyped key reads 0 or leaves the string alone.
float ReadFloat(const QV::CConfigFile* file, const std::string& key)
{
    float value = 0.0f;
    if (file == nullptr || !file->GetFloatByNarrowKey(key, value))
        return 0.0f;
    return value;
}

int32_t ReadInt(const QV::CConfigFile* file, const std::string& key)
{
    int value = 0;
    // Widens the key character by character, which is enough for the plain ASCII keys used here.
    if (file == nullptr || !file->GetInt(std::wstring(key.begin(), key.end()), value))
        return 0;
    return value;
}

// The result tells whether the key was read, which LoadCounterTypes uses to find the end of its
// list. On failure the old text stays, so loading again with a key gone keeps the earlier string,
// while a number would drop to 0.
bool ReadString(const QV::CConfigFile* file, const std::string& key, std::wstring& out)
{
    return file != nullptr && file->GetWStringByNarrowKey(key, out);
}

// Reads four keys made from the stem, such as CARD_PT_FONT_COLOUR_R. A missing channel reads 0,
// and that includes alpha.
SettingsColour ReadColour(const QV::CConfigFile* file, const std::string& stem)
{
    return SettingsColour{ReadFloat(file, stem + "_R"), ReadFloat(file, stem + "_G"), ReadFloat(file, stem + "_B"),
                          ReadFloat(file, stem + "_A")};
}

qvV3 ReadPosition(const QV::CConfigFile* file, const std::string& stem)
{
    return qvV3{ReadFloat(file, stem + "_X"), ReadFloat(file, stem + "_Y"), ReadFloat(file, stem + "_Z")};
}

// Builds the rows of name, box kind and mask kind that drive the loading and the frame lookups.
// The position of a row is the index FrameName takes, so inserting a row shifts the index of those
// after it.
std::vector<FrameRow> BuildFrameTable()
{
    std::vector<FrameRow> rows;
    // Mask kinds in the order W, U, B, R, G, the same order as the colour loop below. The two have
    // to be kept in step.
    const int basicLand[] = {7, 8, 9, 10, 11};
    const int basicFull[] = {13, 14, 15, 16, 17};
    // Adds a frame with its artifact and token variants. The box kind can differ per variant,
    // while the mask kind is shared by the six.
    auto addSix = [&rows](const std::string& code, std::array<int, 6> boxes, int mask) {
        const char* suffixes[] = {"", "_ARTIFACT", "_ARTIFACT_TOKEN1", "_ARTIFACT_TOKEN2", "_TOKEN1", "_TOKEN2"};
        for (int i = 0; i < 6; ++i)
            rows.push_back({code + suffixes[i], boxes[size_t(i)], mask});
    };
    // The three artifact variants of C take box kind 8, and the plain and token ones kind 0. They
    // share mask kind 0.
    addSix("C", {0, 8, 8, 8, 0, 0}, 0);
    rows.push_back({"C_FULL", 7, 18});
    rows.push_back({"C_LAND", 0, 12});
    const char* colours[] = {"W", "U", "B", "R", "G"};
    for (int c = 0; c < 5; ++c) {
        const std::string x = colours[c];
        // Kinds 1 to 5 stand for W, U, B, R and G, both as box kind and as mask kind. For R, kind
        // is 4, its basic land mask is 10 and its full basic land mask is 16.
        const int kind = c + 1;
        addSix(x, {kind, kind, kind, kind, kind, kind}, kind);
        rows.push_back({x + "_BASIC_LAND", kind, basicLand[c]});
        rows.push_back({x + "_BASIC_LAND_NO_SYMBOL", kind, kind});
        rows.push_back({x + "_BASIC_LAND_FULL", kind, basicFull[c]});
        rows.push_back({x + "_MIRACLE", kind, kind});
    }
    for (const char* pair : {"WU", "WB", "WR", "WG", "UB", "UR", "UG", "BR", "BG", "RG"}) {
        addSix(pair, {6, 6, 6, 6, 6, 6}, 6);
        // The hybrid frames use the kinds of C, not kind 6 like the other frames of a pair.
        rows.push_back({std::string(pair) + "_HYBRID", 0, 0});
    }
    addSix("Z", {6, 6, 6, 6, 6, 6}, 6);
    // The negative box kind ends the loops in LoadFrameResources, so it has to stay the last row;
    // rows after it would get neither box nor mask.
    rows.push_back({"invalid", -1, -1});
    return rows;
}

bool EqualNoCase(std::wstring_view a, std::wstring_view b)
{
    // The size test has to come first, because std::equal reads as many characters from b as a
    // has.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](wchar_t x, wchar_t y) {
               return std::towupper(wint_t(x)) == std::towupper(wint_t(y));
           });
}

// The box texture of each box kind, as an index into ptBoxTextures (A, C, W, U, B, G, R, gold, full).
constexpr int BOX_TEXTURE_OF_KIND[9] = {1, 2, 3, 4, 6, 5, 7, 8, 0};

} // namespace

GfxSettings::GfxSettings(IGfxResources* resources) : m_resources(resources)
{
    g_settings = this;
    busyEntities.reserve(50);
}

GfxSettings::~GfxSettings()
{
    // A newer settings object may have taken the global over; destroying the older one must not
    // clear it.
    if (g_settings == this)
        g_settings = nullptr;
}

GfxSettings* GfxSettings::Get() { return g_settings; }

uint32_t GfxSettings::Image(const std::string& path) { return m_resources ? m_resources->LoadImage(path) : 0; }

// Without a loader this reports a missing file, so callers take the same path as for a model that
// is not there.
uint32_t GfxSettings::Model(const std::string& path, int32_t& error)
{
    error = 0;
    if (m_resources == nullptr) {
        error = IGfxResources::ERROR_FILE_NOT_FOUND;
        return 0;
    }
    return m_resources->LoadModel(path, error);
}

// Reads everything in one pass. A null file is accepted: numbers become 0, strings stay as they
// were and the counter list ends up empty, while textures and models with fixed names are still
// requested. No stage reads what another one stored, but within a stage the order can matter, as
// in ReadTextStyles.
void GfxSettings::Load(const QV::CConfigFile* file)
{
    LoadFrameResources(file);
    LoadManaSymbols();
    ReadSingleValues(file);
    LoadBadges();
    ReadTextStyles(file);
    ReadColours(file);
    ReadHalfZoomSettings(file);
    ReadRowLayouts(file);
    ReadZoomAndClashSettings(file);
    LoadDisplayTexts();
    LoadCounterTypes(file);
    CreateArrows(file, controllerArrows);
    CreateArrows(file, boardArrows);
}

const std::vector<FrameRow>& GfxSettings::FrameTable()
{
    // Built on first use and kept from then on, so references and row positions stay valid.
    static const std::vector<FrameRow> table = BuildFrameTable();
    return table;
}

// Loads the box textures and masks once per kind and then spreads the handles over the frame
// names, so many names share one texture. Afterwards it loads the foil, credit and expansion
// images.
void GfxSettings::LoadFrameResources(const QV::CConfigFile* file)
{
    const char* boxes[] = {"ptbox_A", "ptbox_C", "ptbox_W", "ptbox_U", "ptbox_B",
                           "ptbox_G", "ptbox_R", "ptbox_gold", "ptbox_full"};
    for (size_t i = 0; i < ptBoxTextures.size(); ++i)
        ptBoxTextures[i] = Image(std::string(TEXTURES) + boxes[i]);
    const auto& table = FrameTable();
    int32_t rows = 0;
    for (const auto& row : table) {
        if (row.boxKind < 0)
            break;
        // Two steps lead from a frame to its box. R has box kind 4, which maps to texture 6,
        // ptbox_R; G has kind 5, which maps to texture 5, ptbox_G. The texture list has G before R
        // while the kinds have R before G.
        ptBoxByFrame[row.name] = ptBoxTextures[size_t(BOX_TEXTURE_OF_KIND[row.boxKind])];
        ++rows;
    }
    // Counts the closing row too: 134 named frames and the row "invalid" make 135.
    frameCount = rows + 1;

    // Masks by mask kind; kinds 14 to 16 (blue, black, red full basic lands) have none.
    const std::string frames = std::string(TEXTURES) + "card_frames\\";
    // The watermark mask is the same file name with _WMARK added. Kinds loaded without one pass
    // false, so no such file is requested for them.
    auto pair = [&](const char* mask, bool watermark) {
        MaskPair p;
        p.mask = Image(frames + mask);
        if (watermark)
            p.watermarkMask = Image(frames + mask + "_WMARK");
        return p;
    };
    std::array<MaskPair, 19> byKind = {};
    // Tells a kind that was requested from one that has no entry at all. A requested mask that
    // failed to load still counts as present and is stored as it came back.
    std::array<bool, 19> present = {};
    const std::pair<int, MaskPair> loaded[] = {
        {0, pair("C_ARTIFACT_MASK", true)},
        {1, pair("W_MASK", true)},
        {2, pair("U_MASK", true)},
        {3, pair("B_MASK", true)},
        {4, pair("R_MASK", true)},
        {5, pair("G_MASK", true)},
        {6, pair("Z_MASK", true)},
        {7, pair("W_BASIC_LAND_MASK", false)},
        {8, pair("U_BASIC_LAND_MASK", false)},
        {9, pair("B_BASIC_LAND_MASK", false)},
        {11, pair("G_BASIC_LAND_MASK", false)},
        {10, pair("R_BASIC_LAND_MASK", false)},
        {13, pair("W_BASIC_LAND_FULL_MASK", false)},
        {17, pair("G_BASIC_LAND_FULL_MASK", false)},
        {12, pair("C_LAND_MASK", true)},
        {18, pair("C_FULL_MASK", true)},
    };
    for (const auto& [kind, p] : loaded) {
        byKind[size_t(kind)] = p;
        present[size_t(kind)] = true;
    }
    rows = 0;
    for (const auto& row : table) {
        if (row.boxKind < 0)
            break;
        // Frames of a kind without masks get no map entry. GetFrameMask relies on that to tell
        // them from unknown names.
        if (row.maskKind >= 0 && present[size_t(row.maskKind)])
            maskByFrame[row.name] = byKind[size_t(row.maskKind)];
        ++rows;
    }
    frameCount = rows + 1;

    const char* cubeKeys[] = {"FOIL_CUBE_MAP_UNCOMMON", "FOIL_CUBE_MAP_RARE", "FOIL_CUBE_MAP_MYTHIC"};
    for (size_t i = 0; i < 3; ++i) {
        std::wstring name;
        ReadString(file, cubeKeys[i], name);
        // Narrows the name character by character and cuts it to 127 characters. The foil arrays
        // run uncommon, rare, mythic.
        foilCubeMapNames[i] = std::string(name.begin(), name.end()).substr(0, 127);
        foilCubeMaps[i] = Image(foilCubeMapNames[i]);
    }
    creditTextures[0] = Image(std::string(TEXTURES) + "credit_black");
    creditTextures[1] = Image(std::string(TEXTURES) + "credit_white");
    // Rare comes before uncommon here, so index 1 is rare and 2 is uncommon, unlike in the foil
    // arrays above.
    const char* expansions[] = {"expansion_common", "expansion_rare", "expansion_uncommon", "expansion_mythic"};
    for (size_t i = 0; i < 4; ++i)
        expansionSymbols[i] = Image(std::string(TEXTURES) + expansions[i]);
    expansionWatermark = Image(std::string(TEXTURES) + "expansion_watermark");
}

// Turns a one-character symbol code into a texture name, or into an empty string when the code is
// unknown. The alternate set exists for the numbers only; letters give the same name either way.
// Names have to match ManaSlotNames exactly, including upper and lower case, because the lookup
// compares them as they are.
std::string GfxSettings::ManaSymbolTextureName(char symbol, bool alternate)
{
    const std::string prefix = alternate ? "blue_mana_" : "mana_";
    if (symbol >= '0' && symbol <= '9')
        return prefix + std::to_string(symbol - '0');
    // Letters carry on where the digits stop, so that a two-digit number still fits one character:
    // 'm' gives 10 + 2, so mana_12 or blue_mana_12.
    if (symbol >= 'k' && symbol <= 'p')
        return prefix + std::to_string(10 + symbol - 'k');
    switch (symbol) {
    case 'W':
    case 'U':
    case 'B':
    case 'R':
    case 'G':
    case 'X':
    case 'T':
        return std::string("mana_") + symbol;
    case 'O':
        return "zhorrite_white_mana";
    case 'K':
        return "zhorrite_Blue_mana";
    case 'J':
        return "zhorrite_Black_mana";
    case 'I':
        return "zhorrite_red_mana";
    case 'L':
        return "zhorrite_green_mana";
    default:
        break;
    }
    // Lower-case a to j index the two-colour names, so 'c' gives mana_GU. They cannot clash with k
    // to p, which were handled above.
    if (symbol >= 'a' && symbol <= 'j') {
        const char* hybrids[] = {"BG", "BR", "GU", "GW", "RG", "RW", "UB", "UR", "WB", "WU"};
        return std::string("mana_") + hybrids[symbol - 'a'];
    }
    return {};
}

namespace {

// The slot order of the 54 mana symbol textures.
const std::vector<std::string>& ManaSlotNames()
{
    // A name's position here is also its slot in manaSymbols: the plain numbers take 0 to 15, the
    // blue ones 16 to 31 and the letters follow. blue_mana_3 is therefore slot 19. Filling and
    // lookup share this list, so a reordering stays consistent between them.
    static const std::vector<std::string> names = [] {
        std::vector<std::string> n;
        for (int i = 0; i < 16; ++i)
            n.push_back("mana_" + std::to_string(i));
        for (int i = 0; i < 16; ++i)
            n.push_back("blue_mana_" + std::to_string(i));
        for (const char* s : {"mana_B", "mana_BG", "mana_BR", "mana_G", "mana_GU", "mana_GW", "mana_R", "mana_RG",
                              "mana_RW", "mana_T", "mana_U", "mana_UB", "mana_UR", "mana_W", "mana_WB", "mana_WU",
                              "mana_X", "zhorrite_white_mana", "zhorrite_Blue_mana", "zhorrite_Black_mana",
                              "zhorrite_red_mana", "zhorrite_green_mana"})
            n.push_back(s);
        return n;
    }();
    return names;
}

} // namespace

void GfxSettings::LoadManaSymbols()
{
    // Slots beyond the name list, if there are such, read as 0.
    manaSymbols.fill(0);
    const auto& names = ManaSlotNames();
    for (size_t i = 0; i < names.size() && i < manaSymbols.size(); ++i)
        manaSymbols[i] = Image(std::string(TEXTURES) + "mana\\" + names[i]);
}

// Goes from symbol to name to slot by a linear search. The result is 0 for an unknown symbol as
// well as for a texture that did not load.
uint32_t GfxSettings::GetManaSymbolTexture(char symbol, bool alternate) const
{
    const std::string name = ManaSymbolTextureName(symbol, alternate);
    if (name.empty())
        return 0;
    const auto& names = ManaSlotNames();
    const auto it = std::find(names.begin(), names.end(), name);
    return it == names.end() ? 0 : manaSymbols[size_t(it - names.begin())];
}

// Reads the settings that stand alone. The foil speeds come in two sets, and AdvanceFoilAngles
// chooses between them on each call.
void GfxSettings::ReadSingleValues(const QV::CConfigFile* file)
{
    const char* rarities[] = {"UNCOMMON", "RARE", "MYTHIC"};
    for (size_t r = 0; r < 3; ++r) {
        const qvV3 speed = ReadPosition(file, std::string("FOIL_EYE_ROTATION_SPEED_") + rarities[r]);
        // One speed per axis, in the order x, y, z that foilAngle uses too.
        foilSpeed[r] = {speed.x, speed.y, speed.z};
    }
    for (size_t r = 0; r < 3; ++r) {
        const qvV3 speed = ReadPosition(file, std::string("DM_FOIL_EYE_ROTATION_SPEED_") + rarities[r]);
        foilSpeedAlt[r] = {speed.x, speed.y, speed.z};
    }
    foilEyeOffsetMain = ReadPosition(file, "DM_FOIL_EYE_OFFSET_MAIN");
    foilEyeOffsetSide = ReadPosition(file, "DM_FOIL_EYE_OFFSET_SIDE");
    foilEyeOffsetLock = ReadPosition(file, "DM_FOIL_EYE_OFFSET_LOCK");
    attackSfxDistance = ReadFloat(file, "PLAYER_ATTACK_SFX_DISTANCE_FROM_AVATAR");
    cardThickness = ReadFloat(file, "CARD_THICKNESS");
    badgeNumberHeight = ReadFloat(file, "BADGE_HEIGHT_NUMBER_OFFSET");
    counterNumberHeight = ReadFloat(file, "COUNTER_HEIGHT_NUMBER_OFFSET");
    floatingNumberColour = ReadColour(file, "FLOATING_NUMBER_FONT_COLOUR");
    dragPlayZoneMinY = ReadInt(file, "HAND_CARD_DRAGGING_PLAY_ZONE_MIN_Y");
    dragPlayZoneMaxY = ReadInt(file, "HAND_CARD_DRAGGING_PLAY_ZONE_MAX_Y");
    dragPlayZonePush = ReadFloat(file, "HAND_CARD_DRAGGING_PLAY_ZONE_Z_PUSH_DISTANCE");
    dragPpmHandPlane = ReadFloat(file, "HAND_CARD_DRAGGING_PPM_HAND_PLANE");
    dragPpmPlayPlane = ReadFloat(file, "HAND_CARD_DRAGGING_PPM_PLAY_PLANE");
    lcpLeftArrowX = ReadInt(file, "LCP_L_ARROW_POSITION_X");
    lcpLeftArrowY = ReadInt(file, "LCP_L_ARROW_POSITION_Y");
    lcpRightArrowX = ReadInt(file, "LCP_R_ARROW_POSITION_X");
    lcpRightArrowY = ReadInt(file, "LCP_R_ARROW_POSITION_Y");
}

void GfxSettings::LoadBadges()
{
    for (int i = 0; i < NUMBER_BADGE_COUNT; ++i) {
        char name[32];
        // Pads to two digits, so number 7 loads badge_07.
        std::snprintf(name, sizeof name, "badge_%02d", i);
        int32_t error = 0;
        const uint32_t lump = Model(std::string(BADGES) + name, error);
        // A value returned together with an error is dropped, so 0 means there is no badge for
        // that number.
        numberBadges[size_t(i)] = error == 0 ? lump : 0;
    }
    // The seven shields take slots 5 to 11 and the slots below stay 0. GetShieldBadge adds the
    // same 5, so both places have to change together.
    shieldBadges.fill(0);
    const char* shields[] = {"prevention", "protection_W", "protection_U", "protection_B",
                             "protection_R", "protection_G", "protection"};
    int32_t ignored = 0;
    for (size_t i = 0; i < 7; ++i)
        shieldBadges[5 + i] = Model(std::string(BADGES) + shields[i], ignored);
    const char* states[] = {"regenerate", "legendary", "token_copy", "copy", "exiled"};
    for (size_t i = 0; i < 5; ++i)
        stateBadges[i] = Model(std::string(BADGES) + states[i], ignored);
}

void GfxSettings::ReadTextStyles(const QV::CConfigFile* file)
{
    // Reads a complete style, layout measures included. The key is the prefix plus a fixed ending,
    // as in CARD_NAME_PPM_W.
    auto readAll = [file](TextStyle& style, const std::string& prefix) {
        style.maxWidth = ReadFloat(file, prefix + "_MAX_WIDTH");
        style.pixelsPerMetreW = ReadFloat(file, prefix + "_PPM_W");
        style.pixelsPerMetreH = ReadFloat(file, prefix + "_PPM_H");
        style.scaling = ReadFloat(file, prefix + "_FONT_SCALING");
        style.colour = ReadColour(file, prefix + "_FONT_COLOUR");
        ReadString(file, prefix + "_FONT_NAME", style.fontName);
        ReadString(file, prefix + "_FONT_BLEND_MODE", style.blendModeName);
    };
    // Reads only colour, scaling, font and blend mode. The variants of the power and toughness
    // text use it, so their width and pixel density are not set from the file.
    auto readLook = [file](TextStyle& style, const std::string& prefix) {
        style.colour = ReadColour(file, prefix + "_FONT_COLOUR");
        style.scaling = ReadFloat(file, prefix + "_FONT_SCALING");
        ReadString(file, prefix + "_FONT_NAME", style.fontName);
        ReadString(file, prefix + "_FONT_BLEND_MODE", style.blendModeName);
    };
    auto& s = cardTextStyles;
    readAll(s[STYLE_CARD_NAME], "CARD_NAME");
    readAll(s[STYLE_TOKEN_NAME], "CARD_TOKEN_NAME");
    readAll(s[STYLE_ARTIST], "CARD_ARTIST");
    s[STYLE_ARTIST].alternateColour = ReadColour(file, "CARD_ARTIST_ALTERNATE_FONT_COLOUR");
    readAll(s[STYLE_TYPE], "CARD_TYPE");
    readAll(s[STYLE_RULE0], "CARD_RULE0");
    s[STYLE_RULE0].alternateColour = ReadColour(file, "CARD_RULE0_ALTERNATE_FONT_COLOUR");
    readAll(s[STYLE_RULE1], "CARD_RULE1");
    s[STYLE_RULE1].alternateColour = ReadColour(file, "CARD_RULE1_ALTERNATE_FONT_COLOUR");
    s[STYLE_RULE_SYMBOLS].colour = ReadColour(file, "CARD_RULE_SYMBOLS_FONT_COLOUR");
    s[STYLE_RULE_SYMBOLS].scaling = ReadFloat(file, "CARD_RULE_SYMBOLS_FONT_SCALING");
    s[STYLE_RULE_SYMBOLS].fontName.clear();
    // Rule symbols borrow the blend mode of the first rule style, so this has to come after
    // CARD_RULE0 has been read. Done earlier, it would copy the value from before this load.
    s[STYLE_RULE_SYMBOLS].blendModeName = s[STYLE_RULE0].blendModeName;
    readAll(s[STYLE_PT], "CARD_PT");
    readLook(s[STYLE_PT_MORE], "CARD_PT_MORE");
    readLook(s[STYLE_PT_LESS], "CARD_PT_LESS");
    readLook(s[STYLE_PT_DAMAGED], "CARD_PT_DAMAGED");
    readAll(s[STYLE_PLANE_NAME], "PLANECARD_NAME");
    readAll(s[STYLE_PLANE_TYPE], "PLANECARD_TYPE");
    readAll(s[STYLE_PLANE_RULE0], "PLANECARD_RULE0");
    readAll(s[STYLE_PLANE_RULE1], "PLANECARD_RULE1");
}

// Fills three colour tables whose index is the position of a name in its list. Reordering a list
// changes which colour an index means, and a list must have at least as many names as its table
// has places.
void GfxSettings::ReadColours(const QV::CConfigFile* file)
{
    const char* filters[] = {"PLAYABLE", "RIFTWALK_PLAYABLE", "TEAMMATE_PLAYABLE", "INSTANT_PLAYABLE",
                             "UNPLAYABLE", "SELECTABLE", "ACTIVATED", "SELECTED",
                             "DIM", "PLAY_POSSIBLE", "HINT", "INTERESTING",
                             "PLAYABLE_SECONDARY", "MANA_POOL_CANDIDATE"};
    for (size_t i = 0; i < cardFilterColours.size(); ++i)
        cardFilterColours[i] = ReadColour(file, std::string("CARD_FILTER_") + filters[i] + "_COLOUR");
    const char* reticules[] = {"OFF", "NORMAL_SELECT", "FREE_MODE", "CHOOSE_PERMANENT",
                               "TARGET_PERMANENT", "TARGET_DISCARD", "WATING_RESPONSE"};
    for (size_t i = 0; i < reticuleColours.size(); ++i)
        reticuleColours[i] = ReadColour(file, std::string("RETICULE_") + reticules[i] + "_COLOUR");
    const char* activators[] = {"OFF", "NORMAL_SELECT", "LOCKED"};
    for (size_t i = 0; i < activatorColours.size(); ++i)
        activatorColours[i] = ReadColour(file, std::string("ACTIVATOR_") + activators[i] + "_COLOUR");
}

void GfxSettings::ReadHalfZoomSettings(const QV::CConfigFile* file)
{
    halfZoomedControlPoint = ReadPosition(file, "HALF_ZOOMED_CONTROL_POINT");
    manaZoomedControlPoint = ReadPosition(file, "MANA_ZOOMED_CONTROL_POINT");
    planeHalfZoomedControlPoint = ReadPosition(file, "PLANE_HALF_ZOOMED_CONTROL_POINT");
    // The position of a key is the index of its duration: 0 and 1 for the hand, 2 to 5 for the
    // table, 6 to 11 for reveals and 12 to 15 for lands on the table.
    const char* keys[] = {"HAND_SPLINE_DURATION",
                          "HAND_ROTATION_DURATION",
                          "TABLE_SPLINE_DURATION",
                          "TABLE_INITIAL_ROTATION_DURATION",
                          "TABLE_SECONDARY_ROTATION_DELAY",
                          "TABLE_SECONDARY_ROTATION_DURATION",
                          "REVEAL_SPLINE_DURATION",
                          "REVEAL_INITIAL_ROTATION_DURATION",
                          "REVEAL_SECONDARY_ROTATION_DELAY",
                          "REVEAL_SECONDARY_ROTATION_DURATION",
                          "REVEAL_TERTIARY_ROTATION_DELAY",
                          "REVEAL_TERTIARY_ROTATION_DURATION",
                          "TABLE_SPLINE_DURATION_LAND",
                          "TABLE_INITIAL_ROTATION_DURATION_LAND",
                          "TABLE_SECONDARY_ROTATION_DELAY_LAND",
                          "TABLE_SECONDARY_ROTATION_DURATION_LAND"};
    for (size_t i = 0; i < halfZoomedDurations.size(); ++i)
        halfZoomedDurations[i] = ReadFloat(file, std::string("HALF_ZOOMED_") + keys[i]);
}

void GfxSettings::ReadRowLayouts(const QV::CConfigFile* file)
{
    const char* sizes[] = {"2P", "3P", "4P", "2HG"};
    for (size_t row = 0; row < 8; ++row) {
        // Rows 0 to 3 are the hand and 4 to 7 the browser, each in the order 2P, 3P, 4P, 2HG. Row
        // 5 reads keys such as BROWSER_POSITION_X_CENTRE_3P.
        const std::string kind = row < 4 ? "HAND_" : "BROWSER_";
        const std::string size = sizes[row % 4];
        RowLayout& layout = rowLayouts[row];
        layout.xCentre = ReadFloat(file, kind + "POSITION_X_CENTRE_" + size);
        layout.y = ReadFloat(file, kind + "POSITION_Y_" + size);
        layout.z = ReadFloat(file, kind + "POSITION_Z_" + size);
        layout.xWidth = ReadFloat(file, kind + "POSITION_X_WIDTH_" + size);
        layout.clampCardLimit = ReadInt(file, kind + "CLAMP_CARD_LIMIT_" + size);
    }
}

// Reads camera distances and positions as well as the timings of the clash effects. There are no
// built-in defaults, so a missing key gives a time or distance of 0.
void GfxSettings::ReadZoomAndClashSettings(const QV::CConfigFile* file)
{
    scaleOneDistance = ReadFloat(file, "SCALE_ONE_DISTANCE_FROM_CAMERA");
    fieldOfView16x9 = ReadFloat(file, "FIELD_OF_VIEW_16_9");
    zoomedPos = ReadPosition(file, "ZOOMED_POS");
    zoomed2hgPos = ReadPosition(file, "ZOOMED_2HG_POS");
    zoomedPlanePos = ReadPosition(file, "ZOOMED_PLANE_POS");
    combatZoomPos = ReadPosition(file, "COMBAT_ZOOM_POSITION");
    clash.damageFadeIn = ReadFloat(file, "CLASH_DAMAGE_FADE_IN_TIME");
    clash.damageFadeToSecondary = ReadFloat(file, "CLASH_DAMAGE_FADE_TO_SECONDARY_COLOUR_TIME");
    clash.damageFadeOut = ReadFloat(file, "CLASH_DAMAGE_FADE_OUT_TIME");
    clash.damageColour = ReadColour(file, "CLASH_DAMAGE_COLOUR");
    clash.damageSecondaryColour = ReadColour(file, "CLASH_DAMAGE_SECONDARY_COLOUR");
    clash.stepFadeIn = ReadFloat(file, "CLASH_DAMAGE_STEP_FADE_IN_TIME");
    clash.stepFadeOut = ReadFloat(file, "CLASH_DAMAGE_STEP_FADE_OUT_TIME");
    clash.stepColour = ReadColour(file, "CLASH_DAMAGE_STEP_COLOUR");
    clash.toughnessDecrementTime = ReadFloat(file, "CLASH_TOUGHNESS_DECREMENT_TIME");
    clash.toughnessDecrementMaxTick = ReadFloat(file, "CLASH_TOUGHNESS_DECREMENT_MAX_TICK_TIME");
    clash.toughnessScaleIn = ReadFloat(file, "CLASH_TOUGHNESS_SCALE_IN_TIME");
    clash.toughnessScaleOut = ReadFloat(file, "CLASH_TOUGHNESS_SCALE_OUT_TIME");
}

void GfxSettings::LoadDisplayTexts()
{
    // The order is red, green, black, blue, white, which differs from the W, U, B, R, G order of
    // the frame table. An index must not be carried from one to the other.
    manaColourNames[0] = qv_TextTable_Find(L"MANA_RED");
    manaColourNames[1] = qv_TextTable_Find(L"MANA_GREEN");
    manaColourNames[2] = qv_TextTable_Find(L"MANA_BLACK");
    manaColourNames[3] = qv_TextTable_Find(L"MANA_BLUE");
    manaColourNames[4] = qv_TextTable_Find(L"MANA_WHITE");
    queryPrompts[11] = qv_TextTable_Find(L"CHOOSE_MESSAGE");
    queryPrompts[0] = qv_TextTable_Find(L"CHOOSE_CREAUTRES_PLAYERS");
    // Prompts 1 to 6 share the general message that slot 11 also holds.
    for (size_t i = 1; i <= 6; ++i)
        queryPrompts[i] = qv_TextTable_Find(L"CHOOSE_MESSAGE");
    queryPrompts[7] = qv_TextTable_Find(L"NUM_LANDS");
    queryPrompts[8] = qv_TextTable_Find(L"OUT_OF_LANDS");
    queryPrompts[9] = qv_TextTable_Find(L"NUM_PUMPS");
    queryPrompts[10] = qv_TextTable_Find(L"OUT_OF_PUMPS");
}

// Rebuilds the list from keys numbered from 0. Pointers handed out earlier by FindCounterType are
// no longer valid afterwards.
void GfxSettings::LoadCounterTypes(const QV::CConfigFile* file)
{
    counterTypes.clear();
    for (int n = 0;; ++n) {
        const std::string prefix = "COUNTER_" + std::to_string(n) + "_";
        CounterType type;
        // The first number without a type name ends the list, so numbering must have no gaps: with
        // COUNTER_0 and COUNTER_2 present but not COUNTER_1, only the first is read. A null file
        // ends it at once.
        if (!ReadString(file, prefix + "TYPE_NAME", type.typeName))
            break;
        ReadString(file, prefix + "LUMP_FILENAME", type.lumpFileName);
        const std::string fileName = std::string(type.lumpFileName.begin(), type.lumpFileName.end()).substr(0, 127);
        int32_t error = 0;
        type.loadedModel = COUNTERS + fileName;
        type.lump = Model(type.loadedModel, error);
        // Only a missing file leads to the default model; another error keeps the handle and the
        // error is not stored. loadedModel names the path that was tried last.
        if (error == IGfxResources::ERROR_FILE_NOT_FOUND) {
            type.loadedModel = std::string(COUNTERS) + "default";
            type.lump = Model(type.loadedModel, error);
        }
        // These channels are whole numbers from 0 to 255 in the file, unlike the fractions
        // ReadColour takes. A value of 51 becomes 0.2.
        type.colour = SettingsColour{ReadInt(file, prefix + "COLOUR_R") / 255.0f,
                                     ReadInt(file, prefix + "COLOUR_G") / 255.0f,
                                     ReadInt(file, prefix + "COLOUR_B") / 255.0f,
                                     ReadInt(file, prefix + "COLOUR_A") / 255.0f};
        // A non-zero alpha is what switches the colouring on, so a counter without colour keys is
        // not coloured.
        type.materialColoured = type.colour.a != 0.0f;
        float rotation = 0.0f;
        // Asks the file directly instead of using ReadFloat, so that a missing key keeps the
        // default rotation of the type and does not turn it into 0.
        if (file != nullptr && file->GetFloatByNarrowKey(prefix + "ROTATION", rotation))
            type.rotation = rotation;
        counterTypes.push_back(std::move(type));
    }
}

// Gives each slot of the array the one arrow colour from the file. Load calls it for both the
// controller's and the board's arrows, so the two start out alike.
void GfxSettings::CreateArrows(const QV::CConfigFile* file, std::array<TargetArrowSlot, ARROW_SLOT_COUNT>& slots)
{
    // Each channel is taken as its low byte: 1.5 reads as 382, so 126.
    auto byte = [file](const char* key) {
        // The detour through a signed 64-bit integer matters for negative input, since converting
        // a negative float straight to an unsigned type is undefined. -1.0 gives -255, whose low
        // byte is 1. Fractions are cut off, so 0.5 becomes 127 / 255.
        return float(uint32_t(int64_t(ReadFloat(file, key) * 255.0f)) & 0xFFu) / 255.0f;
    };
    // No model is loaded here: the pools make their arrows from the arrow model where they draw
    // them, so a lump loaded for each slot would never be drawn.
    const float a = byte("TARGETING_ARROWS_COLOUR_A");
    const float r = byte("TARGETING_ARROWS_COLOUR_R");
    const float g = byte("TARGETING_ARROWS_COLOUR_G");
    const float b = byte("TARGETING_ARROWS_COLOUR_B");
    for (auto& slot : slots)
        slot.colour = SettingsColour{r, g, b, a};
}

// The result is the position in this list, so the order of the names is part of the meaning. Case
// is ignored, and an unknown or empty name gives 0, the normal mode.
int32_t GfxSettings::BlendModeFromName(std::wstring_view name)
{
    const wchar_t* names[] = {L"QV_BLEND_MODE_NORMAL", L"QV_BLEND_MODE_ADDITIVE", L"QV_BLEND_MODE_MODULATE",
                              L"QV_BLEND_MODE_SUBTRACTIVE", L"QV_BLEND_MODE_SHADOWMAP", L"QV_BLEND_MODE_SPECULARMAP",
                              L"QV_BLEND_MODE_MODULATEX2", L"QV_BLEND_MODE_VERTEXALPHA"};
    for (int32_t i = 0; i < 8; ++i)
        if (EqualNoCase(name, names[i]))
            return i;
    return 0;
}

// Index 0 is "C", 6 is "C_FULL" and 8 is "W". After loading, 134 still gives the closing row's own
// name "invalid"; from 135 on, and for negative values, the result is INVALID_FRAME.
std::string GfxSettings::FrameName(int32_t index) const
{
    if (index < 0 || index >= frameCount || size_t(index) >= FrameTable().size())
        return "INVALID_FRAME";
    return FrameTable()[size_t(index)].name;
}

uint32_t GfxSettings::GetFrameMask(const std::string& frameName, bool watermark) const
{
    auto it = maskByFrame.find(frameName);
    if (it == maskByFrame.end()) {
        // A frame whose kind has no masks falls back to nothing; an unknown name to red.
        for (const auto& row : FrameTable())
            if (row.name == frameName)
                return 0;
        it = maskByFrame.find("R");
        if (it == maskByFrame.end())
            return 0;
    }
    // The watermark handle is 0 for the kinds loaded without one, such as the basic lands,
    // although their plain mask exists.
    return watermark ? it->second.watermarkMask : it->second.mask;
}

// A name that is not in the map falls back to the Z frame, which has the gold box. Before loading
// the map has no Z either, and the result is 0.
uint32_t GfxSettings::GetPtBoxTexture(const std::string& frameName) const
{
    auto it = ptBoxByFrame.find(frameName);
    if (it == ptBoxByFrame.end())
        it = ptBoxByFrame.find("Z");
    return it == ptBoxByFrame.end() ? 0 : it->second;
}

const CounterType* GfxSettings::FindCounterType(std::wstring_view name) const
{
    if (counterTypes.empty())
        return nullptr;
    for (const auto& type : counterTypes)
        if (EqualNoCase(type.typeName, name))
            return &type;
    // An unknown name gets the last type of the list, so the order in the config file decides the
    // fallback. Null comes back only when no types were loaded.
    return &counterTypes.back();
}

// Only group 2 has shields. Index 0 is prevention, 1 to 5 are protection from W, U, B, R and G,
// and 6 is the general protection badge in slot 11.
uint32_t GfxSettings::GetShieldBadge(int32_t group, int32_t index) const
{
    if (group != 2 || index < 0 || index > 6)
        return 0;
    return shieldBadges[size_t(5 + index)];
}

VOR::CObject* GfxSettings::GetPresentedCard(int32_t seat) const
{
    return seat >= 0 && seat < 4 ? presentedCard[size_t(seat)] : nullptr;
}

bool GfxSettings::IsShowingComputerCard() const
{
    return std::any_of(computerShownCard.begin(), computerShownCard.end(), [](auto* c) { return c != nullptr; });
}

// Moves the angles by one step per call, with no regard to elapsed time, so the speed seen depends
// on how often it is called. Both speed sets drive the same angles, and switching sets carries on
// from the current position.
void GfxSettings::AdvanceFoilAngles(bool alternateSet)
{
    const auto& speeds = alternateSet ? foilSpeedAlt : foilSpeed;
    for (size_t r = 0; r < 3; ++r)
        for (size_t axis = 0; axis < 3; ++axis) {
            float& angle = foilAngle[r][axis];
            angle += speeds[r][axis];
            // Takes off at most one turn per call, which is enough while a step stays within 360
            // degrees. 359.5 plus 1 becomes 0.5, and exactly 360 is left as it is.
            if (angle > 360.0f)
                angle -= 360.0f;
            if (angle < -360.0f)
                angle += 360.0f;
        }
}

// Does not look for duplicates and leaves busyFlag alone. An entity added twice stays busy until
// it has been removed twice.
void GfxSettings::AddBusyEntity(const void* entity, int32_t value) { busyEntities.emplace_back(entity, value); }

bool GfxSettings::IsBusyEntity(const void* entity) const
{
    return std::any_of(busyEntities.begin(), busyEntities.end(), [entity](const auto& p) { return p.first == entity; });
}

void GfxSettings::RemoveBusyEntity(const void* entity, bool clearFlagWhenEmpty)
{
    const auto it =
        std::find_if(busyEntities.begin(), busyEntities.end(), [entity](const auto& p) { return p.first == entity; });
    // Removes the first match only; an unknown entity changes nothing in the list.
    if (it != busyEntities.end())
        busyEntities.erase(it);
    // Tested even when nothing was removed, so a call for an unknown entity still clears the flag
    // if the list is empty.
    if (clearFlagWhenEmpty && busyEntities.empty())
        busyFlag = false;
}

void GfxSettings::ClearBusyEntities()
{
    busyEntities.clear();
    busyFlag = false;
}

// Clears the pointers to the object held by the card slots, the played cards and the screen boxes,
// which would otherwise dangle. The pointer is compared here and not followed.
void GfxSettings::ForgetObject(const VOR::CObject* object)
{
    // Without this exit, null would match an empty dragCard and end the hold state.
    if (object == nullptr)
        return;
    // Set directly and not through SetHoveredCard, which would call into the object to switch its
    // glow off.
    if (hoveredCard == object)
        hoveredCard = nullptr;
    if (dragCard == object) {
        dragCard = nullptr;
        dragHeld = false;
    }
    // One object can sit in several of these slots at once, so the search goes on after a match.
    for (auto* cards : {&playerLastCard, &presentedCard, &movedCard, &computerShownCard})
        for (auto*& card : *cards)
            if (card == object)
                card = nullptr;
    playedCards.Forget(object);
    cardBoxes.Forget(object);
}

namespace {

// Does nothing for a null object or one whose model is not a CCard, so SetHoveredCard can pass
// either side of a change without checks.
void SetGlow(VOR::CObject* object, bool on)
{
    if (object == nullptr)
        return;
    if (auto* card = dynamic_cast<CCard*>(object->GetCardModel()))
        card->SetHoverGlow(on);
}

} // namespace

void GfxSettings::SetHoveredCard(VOR::CObject* card)
{
    if (card == hoveredCard)
        return;
    // The old card has to lose its glow before the pointer is replaced. It is followed here, so an
    // object that is being released must have gone through ForgetObject first.
    SetGlow(hoveredCard, false);
    hoveredCard = card;
    SetGlow(hoveredCard, true);
}

// Adds the amounts of the listed players by their global index. Null players and indices outside 0
// to 3 add nothing, and a player listed twice is counted twice.
int32_t GfxSettings::SumPendingLifePayment(const std::vector<const VOR::CPlayer*>* players) const
{
    if (players == nullptr)
        return 0;
    int32_t sum = 0;
    for (const auto* player : *players) {
        const int32_t index = player ? player->GetGlobalIndex() : -1;
        if (index >= 0 && index < 4)
            sum += pendingLifePayment[size_t(index)];
    }
    return sum;
}

// Returns 3 when the flag bit is set, whatever the zone, or when the zone kind is 3 to 5 and no
// zone player is set; otherwise 4. Zone kind 4 without flags gives 3, but with a zone player it
// gives 4.
int32_t ClassifyTargetQuery(uint32_t optionFlags, bool zonePlayerSet, int32_t zoneKind)
{
    if (optionFlags & 0x10u)
        return 3;
    if (!zonePlayerSet && zoneKind >= 3 && zoneKind <= 5)
        return 3;
    return 4;
}

// Goes through teams and their players in order and returns the first open query of the given slot
// that belongs to a local human. The optional player output names its owner and is null whenever
// the result is null.
VOR::CQueryBase* FindOpenQuerySlot(const VOR::CDuel* duel, int32_t slot, VOR::CPlayer** player)
{
    // Cleared before the range checks, so the caller never sees an old value after an early exit.
    if (player != nullptr)
        *player = nullptr;
    if (duel == nullptr || slot < 0 || slot >= QUERY_SLOT_COUNT)
        return nullptr;
    for (int32_t t = 0; t < duel->GetTeamCount(); ++t) {
        const VOR::CTeam* team = duel->GetTeamAt(t);
        if (team == nullptr)
            continue;
        for (VOR::CPlayer* candidate : team->GetPlayers()) {
            if (candidate == nullptr || !candidate->IsLocalHuman())
                continue;
            const VOR::CPlayerQuerySlots& slots = candidate->GetQuerySlots();
            VOR::CQueryBase* query = nullptr;
            switch (slot) {
            case 0: query = slots.GetPumpQuery(); break;
            case 1: query = slots.GetTargetQuery(); break;
            case 2: query = slots.GetChooseItemQuery(); break;
            case 3: query = slots.GetColourQuery(); break;
            case 4: query = slots.GetMessageBoxQuery(); break;
            case 6: query = slots.GetManaQuery(); break;
            default: break; // slot 5, the spare target-query slot, stays empty
            }
            // A query that is already answered or submitted does not end the search; a second
            // local human may still have an open one in the same slot.
            if (query != nullptr && !query->IsAnswered() && !query->IsSubmitted()) {
                if (player != nullptr)
                    *player = candidate;
                return query;
            }
        }
    }
    return nullptr;
}

} // namespace GFX

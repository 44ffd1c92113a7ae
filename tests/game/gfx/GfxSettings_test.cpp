// The presentation settings read from the card layout file: one table of every key family with
// distinct values (a swapped key shows), the missing-file and fallback rules, the counter types,
// the frame table and the lookups; and our own CARD_LAYOUT.XML holds every key.
#include "game/gfx/settings/GfxSettings.h"

#include "engine/data/ConfigFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

using GFX::GfxSettings;
using GFX::SettingsColour;

// A loader that hands out one handle per name and remembers what it was asked for.
class RecordingResources : public GFX::IGfxResources {
public:
    // Images always load here; a failure can be staged for models alone, through missing.
    uint32_t LoadImage(const std::string& path) override { return Handle(path); }
    uint32_t LoadModel(const std::string& path, int32_t& error) override
    {
        // A missing model gets no handle and is not noted in asked, so Of answers 0 for it. That
        // is why the check comes before Handle.
        if (missing.count(path)) {
            error = missingCode;
            return 0;
        }
        error = 0;
        return Handle(path);
    }
    // The new handle is worked out before the insert, so the first path gets 1, the second 2, and
    // 0 stays free to mean not loaded. A path asked for again keeps its handle, since emplace
    // leaves an existing entry alone, but it is added to asked each time.
    uint32_t Handle(const std::string& path)
    {
        asked.push_back(path);
        auto [it, added] = handles.emplace(path, uint32_t(handles.size() + 1));
        return it->second;
    }
    // Looks without loading: unlike Handle it leaves both records untouched, so a check can call
    // it without changing what the loader was asked for.
    uint32_t Of(const std::string& path) const
    {
        auto it = handles.find(path);
        return it == handles.end() ? 0 : it->second;
    }
    std::map<std::string, uint32_t> handles;
    std::vector<std::string> asked;
    std::set<std::string> missing;
    // The error that a missing model reports. The counter test replaces it in one loader, because
    // the fallback model is tied to file not found.
    int32_t missingCode = ERROR_FILE_NOT_FOUND;
};

// One float field of the settings and the key that fills it.
struct FloatKey {
    std::string key;
    // A function instead of a member pointer reaches into arrays and nested structs alike. The
    // same readers check a full load and a load without a file.
    std::function<float(const GfxSettings&)> field;
};

// Adds four keys in the order R, G, B, A. The accessor returns a reference, so the lambdas passed
// in must spell out their reference return type; without it they would return a copy, and the
// reference taken from that temporary would dangle.
void AddColour(std::vector<FloatKey>& keys, const std::string& stem,
               std::function<const SettingsColour&(const GfxSettings&)> colour)
{
    keys.push_back({stem + "_R", [colour](const GfxSettings& s) { return colour(s).r; }});
    keys.push_back({stem + "_G", [colour](const GfxSettings& s) { return colour(s).g; }});
    keys.push_back({stem + "_B", [colour](const GfxSettings& s) { return colour(s).b; }});
    keys.push_back({stem + "_A", [colour](const GfxSettings& s) { return colour(s).a; }});
}

// Takes the same kind of accessor as AddColour, for a vector with named parts; AddFloats3 is its
// twin for arrays, whose parts are reached by index.
void AddPosition(std::vector<FloatKey>& keys, const std::string& stem, std::function<const qvV3&(const GfxSettings&)> v)
{
    keys.push_back({stem + "_X", [v](const GfxSettings& s) { return v(s).x; }});
    keys.push_back({stem + "_Y", [v](const GfxSettings& s) { return v(s).y; }});
    keys.push_back({stem + "_Z", [v](const GfxSettings& s) { return v(s).z; }});
}

void AddFloats3(std::vector<FloatKey>& keys, const std::string& stem,
                std::function<const std::array<float, 3>&(const GfxSettings&)> v)
{
    const char* axes[] = {"_X", "_Y", "_Z"};
    // The index is captured by value because the readers are called long after the loop has ended.
    for (size_t i = 0; i < 3; ++i)
        keys.push_back({stem + axes[i], [v, i](const GfxSettings& s) { return v(s)[i]; }});
}

// Whether a style has width and pixel scale keys of its own. LOOK_ONLY leaves those three out, so
// such a style adds five float keys against eight with ALL.
enum Look { ALL,
            LOOK_ONLY };

void AddStyle(std::vector<FloatKey>& keys, const std::string& prefix, int style, Look look)
{
    // Holds just the style number and goes into each reader by copy, so the readers do not depend
    // on this function's locals.
    auto st = [style](const GfxSettings& s) -> const GFX::TextStyle& { return s.cardTextStyles[size_t(style)]; };
    if (look == ALL) {
        keys.push_back({prefix + "_MAX_WIDTH", [st](const GfxSettings& s) { return st(s).maxWidth; }});
        keys.push_back({prefix + "_PPM_W", [st](const GfxSettings& s) { return st(s).pixelsPerMetreW; }});
        keys.push_back({prefix + "_PPM_H", [st](const GfxSettings& s) { return st(s).pixelsPerMetreH; }});
    }
    keys.push_back({prefix + "_FONT_SCALING", [st](const GfxSettings& s) { return st(s).scaling; }});
    AddColour(keys, prefix + "_FONT_COLOUR", [st](const GfxSettings& s) -> const SettingsColour& { return st(s).colour; });
}

// The position of a key decides its value in the test file: CARD_NAME_MAX_WIDTH comes first and
// gets 0.25, CARD_NAME_PPM_W gets 0.5, and CARD_NAME_FONT_COLOUR_R, the fifth, 1.25. The writer
// and the checker each call this function, so it has to build the same order on every call.
std::vector<FloatKey> FloatKeys()
{
    std::vector<FloatKey> k;
    AddStyle(k, "CARD_NAME", GfxSettings::STYLE_CARD_NAME, ALL);
    AddStyle(k, "CARD_TOKEN_NAME", GfxSettings::STYLE_TOKEN_NAME, ALL);
    AddStyle(k, "CARD_ARTIST", GfxSettings::STYLE_ARTIST, ALL);
    // An alternate colour sits in the same style as the main one. Both are in the table with
    // different values, so a mix-up between the two shows.
    AddColour(k, "CARD_ARTIST_ALTERNATE_FONT_COLOUR", [](const GfxSettings& s) -> const SettingsColour& {
        return s.cardTextStyles[GfxSettings::STYLE_ARTIST].alternateColour;
    });
    AddStyle(k, "CARD_TYPE", GfxSettings::STYLE_TYPE, ALL);
    AddStyle(k, "CARD_RULE0", GfxSettings::STYLE_RULE0, ALL);
    AddColour(k, "CARD_RULE0_ALTERNATE_FONT_COLOUR", [](const GfxSettings& s) -> const SettingsColour& {
        return s.cardTextStyles[GfxSettings::STYLE_RULE0].alternateColour;
    });
    AddStyle(k, "CARD_RULE1", GfxSettings::STYLE_RULE1, ALL);
    AddColour(k, "CARD_RULE1_ALTERNATE_FONT_COLOUR", [](const GfxSettings& s) -> const SettingsColour& {
        return s.cardTextStyles[GfxSettings::STYLE_RULE1].alternateColour;
    });
    AddStyle(k, "CARD_RULE_SYMBOLS", GfxSettings::STYLE_RULE_SYMBOLS, LOOK_ONLY);
    AddStyle(k, "CARD_PT", GfxSettings::STYLE_PT, ALL);
    AddStyle(k, "CARD_PT_MORE", GfxSettings::STYLE_PT_MORE, LOOK_ONLY);
    AddStyle(k, "CARD_PT_LESS", GfxSettings::STYLE_PT_LESS, LOOK_ONLY);
    AddStyle(k, "CARD_PT_DAMAGED", GfxSettings::STYLE_PT_DAMAGED, LOOK_ONLY);
    AddStyle(k, "PLANECARD_NAME", GfxSettings::STYLE_PLANE_NAME, ALL);
    AddStyle(k, "PLANECARD_TYPE", GfxSettings::STYLE_PLANE_TYPE, ALL);
    AddStyle(k, "PLANECARD_RULE0", GfxSettings::STYLE_PLANE_RULE0, ALL);
    AddStyle(k, "PLANECARD_RULE1", GfxSettings::STYLE_PLANE_RULE1, ALL);

    // The place in this list is the index into cardFilterColours; HINT, for example, fills entry
    // 10. A name added here needs the limit of 14 below raised and the same place in the settings.
    const char* filters[] = {"PLAYABLE", "RIFTWALK_PLAYABLE", "TEAMMATE_PLAYABLE", "INSTANT_PLAYABLE", "UNPLAYABLE",
                             "SELECTABLE", "ACTIVATED", "SELECTED", "DIM", "PLAY_POSSIBLE", "HINT", "INTERESTING",
                             "PLAYABLE_SECONDARY", "MANA_POOL_CANDIDATE"};
    for (size_t i = 0; i < 14; ++i)
        AddColour(k, std::string("CARD_FILTER_") + filters[i] + "_COLOUR",
                  [i](const GfxSettings& s) -> const SettingsColour& { return s.cardFilterColours[i]; });
    // The names are part of the keys and count letter for letter, WATING_RESPONSE included: the
    // layout file is checked for these very strings.
    const char* reticules[] = {"OFF", "NORMAL_SELECT", "FREE_MODE", "CHOOSE_PERMANENT", "TARGET_PERMANENT",
                               "TARGET_DISCARD", "WATING_RESPONSE"};
    for (size_t i = 0; i < 7; ++i)
        AddColour(k, std::string("RETICULE_") + reticules[i] + "_COLOUR",
                  [i](const GfxSettings& s) -> const SettingsColour& { return s.reticuleColours[i]; });
    const char* activators[] = {"OFF", "NORMAL_SELECT", "LOCKED"};
    for (size_t i = 0; i < 3; ++i)
        AddColour(k, std::string("ACTIVATOR_") + activators[i] + "_COLOUR",
                  [i](const GfxSettings& s) -> const SettingsColour& { return s.activatorColours[i]; });
    AddColour(k, "FLOATING_NUMBER_FONT_COLOUR",
              [](const GfxSettings& s) -> const SettingsColour& { return s.floatingNumberColour; });

    const char* sizes[] = {"2P", "3P", "4P", "2HG"};
    // Eight layouts in one array: rows 0 to 3 are the hand and 4 to 7 the browser, each in the
    // order of sizes. Row 6 gives 6 % 4 = 2, so its keys begin with BROWSER_ and end with _4P.
    for (size_t row = 0; row < 8; ++row) {
        const std::string kind = row < 4 ? "HAND_" : "BROWSER_";
        const std::string size = sizes[row % 4];
        k.push_back({kind + "POSITION_X_CENTRE_" + size, [row](const GfxSettings& s) { return s.rowLayouts[row].xCentre; }});
        k.push_back({kind + "POSITION_Y_" + size, [row](const GfxSettings& s) { return s.rowLayouts[row].y; }});
        k.push_back({kind + "POSITION_Z_" + size, [row](const GfxSettings& s) { return s.rowLayouts[row].z; }});
        k.push_back({kind + "POSITION_X_WIDTH_" + size, [row](const GfxSettings& s) { return s.rowLayouts[row].xWidth; }});
    }

    k.push_back({"SCALE_ONE_DISTANCE_FROM_CAMERA", [](const GfxSettings& s) { return s.scaleOneDistance; }});
    k.push_back({"FIELD_OF_VIEW_16_9", [](const GfxSettings& s) { return s.fieldOfView16x9; }});
    AddPosition(k, "ZOOMED_POS", [](const GfxSettings& s) -> const qvV3& { return s.zoomedPos; });
    AddPosition(k, "ZOOMED_2HG_POS", [](const GfxSettings& s) -> const qvV3& { return s.zoomed2hgPos; });
    AddPosition(k, "ZOOMED_PLANE_POS", [](const GfxSettings& s) -> const qvV3& { return s.zoomedPlanePos; });
    AddPosition(k, "COMBAT_ZOOM_POSITION", [](const GfxSettings& s) -> const qvV3& { return s.combatZoomPos; });
    AddPosition(k, "HALF_ZOOMED_CONTROL_POINT", [](const GfxSettings& s) -> const qvV3& { return s.halfZoomedControlPoint; });
    AddPosition(k, "MANA_ZOOMED_CONTROL_POINT", [](const GfxSettings& s) -> const qvV3& { return s.manaZoomedControlPoint; });
    AddPosition(k, "PLANE_HALF_ZOOMED_CONTROL_POINT",
                [](const GfxSettings& s) -> const qvV3& { return s.planeHalfZoomedControlPoint; });
    // The order is again the index: TABLE_SPLINE_DURATION_LAND is entry 12 of halfZoomedDurations,
    // after two hand, four table and six reveal times.
    const char* durations[] = {"HAND_SPLINE_DURATION", "HAND_ROTATION_DURATION", "TABLE_SPLINE_DURATION",
                               "TABLE_INITIAL_ROTATION_DURATION", "TABLE_SECONDARY_ROTATION_DELAY",
                               "TABLE_SECONDARY_ROTATION_DURATION", "REVEAL_SPLINE_DURATION",
                               "REVEAL_INITIAL_ROTATION_DURATION", "REVEAL_SECONDARY_ROTATION_DELAY",
                               "REVEAL_SECONDARY_ROTATION_DURATION", "REVEAL_TERTIARY_ROTATION_DELAY",
                               "REVEAL_TERTIARY_ROTATION_DURATION", "TABLE_SPLINE_DURATION_LAND",
                               "TABLE_INITIAL_ROTATION_DURATION_LAND", "TABLE_SECONDARY_ROTATION_DELAY_LAND",
                               "TABLE_SECONDARY_ROTATION_DURATION_LAND"};
    for (size_t i = 0; i < 16; ++i)
        k.push_back({std::string("HALF_ZOOMED_") + durations[i],
                     [i](const GfxSettings& s) { return s.halfZoomedDurations[i]; }});

    k.push_back({"CLASH_DAMAGE_FADE_IN_TIME", [](const GfxSettings& s) { return s.clash.damageFadeIn; }});
    k.push_back({"CLASH_DAMAGE_FADE_TO_SECONDARY_COLOUR_TIME",
                 [](const GfxSettings& s) { return s.clash.damageFadeToSecondary; }});
    k.push_back({"CLASH_DAMAGE_FADE_OUT_TIME", [](const GfxSettings& s) { return s.clash.damageFadeOut; }});
    AddColour(k, "CLASH_DAMAGE_COLOUR", [](const GfxSettings& s) -> const SettingsColour& { return s.clash.damageColour; });
    AddColour(k, "CLASH_DAMAGE_SECONDARY_COLOUR",
              [](const GfxSettings& s) -> const SettingsColour& { return s.clash.damageSecondaryColour; });
    k.push_back({"CLASH_DAMAGE_STEP_FADE_IN_TIME", [](const GfxSettings& s) { return s.clash.stepFadeIn; }});
    k.push_back({"CLASH_DAMAGE_STEP_FADE_OUT_TIME", [](const GfxSettings& s) { return s.clash.stepFadeOut; }});
    AddColour(k, "CLASH_DAMAGE_STEP_COLOUR", [](const GfxSettings& s) -> const SettingsColour& { return s.clash.stepColour; });
    k.push_back({"CLASH_TOUGHNESS_DECREMENT_TIME", [](const GfxSettings& s) { return s.clash.toughnessDecrementTime; }});
    k.push_back({"CLASH_TOUGHNESS_DECREMENT_MAX_TICK_TIME",
                 [](const GfxSettings& s) { return s.clash.toughnessDecrementMaxTick; }});
    k.push_back({"CLASH_TOUGHNESS_SCALE_IN_TIME", [](const GfxSettings& s) { return s.clash.toughnessScaleIn; }});
    k.push_back({"CLASH_TOUGHNESS_SCALE_OUT_TIME", [](const GfxSettings& s) { return s.clash.toughnessScaleOut; }});

    const char* rarities[] = {"UNCOMMON", "RARE", "MYTHIC"};
    // Each rarity has two sets of speeds: the keys with the DM_ prefix fill foilSpeedAlt, those
    // without it foilSpeed. AdvanceFoilAngles chooses between the two by its flag.
    for (size_t r = 0; r < 3; ++r) {
        AddFloats3(k, std::string("FOIL_EYE_ROTATION_SPEED_") + rarities[r],
                   [r](const GfxSettings& s) -> const std::array<float, 3>& { return s.foilSpeed[r]; });
        AddFloats3(k, std::string("DM_FOIL_EYE_ROTATION_SPEED_") + rarities[r],
                   [r](const GfxSettings& s) -> const std::array<float, 3>& { return s.foilSpeedAlt[r]; });
    }
    AddPosition(k, "DM_FOIL_EYE_OFFSET_MAIN", [](const GfxSettings& s) -> const qvV3& { return s.foilEyeOffsetMain; });
    AddPosition(k, "DM_FOIL_EYE_OFFSET_SIDE", [](const GfxSettings& s) -> const qvV3& { return s.foilEyeOffsetSide; });
    AddPosition(k, "DM_FOIL_EYE_OFFSET_LOCK", [](const GfxSettings& s) -> const qvV3& { return s.foilEyeOffsetLock; });
    k.push_back({"PLAYER_ATTACK_SFX_DISTANCE_FROM_AVATAR", [](const GfxSettings& s) { return s.attackSfxDistance; }});
    k.push_back({"CARD_THICKNESS", [](const GfxSettings& s) { return s.cardThickness; }});
    k.push_back({"BADGE_HEIGHT_NUMBER_OFFSET", [](const GfxSettings& s) { return s.badgeNumberHeight; }});
    k.push_back({"COUNTER_HEIGHT_NUMBER_OFFSET", [](const GfxSettings& s) { return s.counterNumberHeight; }});
    k.push_back({"HAND_CARD_DRAGGING_PLAY_ZONE_Z_PUSH_DISTANCE", [](const GfxSettings& s) { return s.dragPlayZonePush; }});
    k.push_back({"HAND_CARD_DRAGGING_PPM_HAND_PLANE", [](const GfxSettings& s) { return s.dragPpmHandPlane; }});
    k.push_back({"HAND_CARD_DRAGGING_PPM_PLAY_PLANE", [](const GfxSettings& s) { return s.dragPpmPlayPlane; }});
    return k;
}

// Kept apart from FloatKey because these settings are whole numbers: they are written as INTEGER
// entries and compared exactly.
struct IntKey {
    std::string key;
    std::function<int32_t(const GfxSettings&)> field;
};

// Eight card limits and six positions make fourteen keys, so the test file gives them the values
// 100 to 113.
std::vector<IntKey> IntKeys()
{
    std::vector<IntKey> k;
    const char* sizes[] = {"2P", "3P", "4P", "2HG"};
    // The rows run in the same order as in FloatKeys, so a limit lands in the layout whose
    // position keys carry the same size.
    for (size_t row = 0; row < 8; ++row)
        k.push_back({std::string(row < 4 ? "HAND_" : "BROWSER_") + "CLAMP_CARD_LIMIT_" + sizes[row % 4],
                     [row](const GfxSettings& s) { return s.rowLayouts[row].clampCardLimit; }});
    k.push_back({"HAND_CARD_DRAGGING_PLAY_ZONE_MIN_Y", [](const GfxSettings& s) { return s.dragPlayZoneMinY; }});
    k.push_back({"HAND_CARD_DRAGGING_PLAY_ZONE_MAX_Y", [](const GfxSettings& s) { return s.dragPlayZoneMaxY; }});
    k.push_back({"LCP_L_ARROW_POSITION_X", [](const GfxSettings& s) { return s.lcpLeftArrowX; }});
    k.push_back({"LCP_L_ARROW_POSITION_Y", [](const GfxSettings& s) { return s.lcpLeftArrowY; }});
    k.push_back({"LCP_R_ARROW_POSITION_X", [](const GfxSettings& s) { return s.lcpRightArrowX; }});
    k.push_back({"LCP_R_ARROW_POSITION_Y", [](const GfxSettings& s) { return s.lcpRightArrowY; }});
    return k;
}

// The value is read back as a wide string while the key stays narrow, so the load test compares
// with a wide "S" and to_wstring.
struct StringKey {
    std::string key;
    std::function<std::wstring(const GfxSettings&)> field;
};

std::vector<StringKey> StringKeys()
{
    std::vector<StringKey> k;
    // CARD_RULE_SYMBOLS is not listed, since that style takes no font name and borrows its blend
    // mode. Each style adds a font name and then a blend mode, so CARD_RULE0, at index 4, is given
    // S8 and S9, and the symbols must end up with S9 too.
    const std::pair<const char*, int> styles[] = {
        {"CARD_NAME", GfxSettings::STYLE_CARD_NAME}, {"CARD_TOKEN_NAME", GfxSettings::STYLE_TOKEN_NAME}, {"CARD_ARTIST", GfxSettings::STYLE_ARTIST}, {"CARD_TYPE", GfxSettings::STYLE_TYPE}, {"CARD_RULE0", GfxSettings::STYLE_RULE0}, {"CARD_RULE1", GfxSettings::STYLE_RULE1}, {"CARD_PT", GfxSettings::STYLE_PT}, {"CARD_PT_MORE", GfxSettings::STYLE_PT_MORE}, {"CARD_PT_LESS", GfxSettings::STYLE_PT_LESS}, {"CARD_PT_DAMAGED", GfxSettings::STYLE_PT_DAMAGED}, {"PLANECARD_NAME", GfxSettings::STYLE_PLANE_NAME}, {"PLANECARD_TYPE", GfxSettings::STYLE_PLANE_TYPE}, {"PLANECARD_RULE0", GfxSettings::STYLE_PLANE_RULE0}, {"PLANECARD_RULE1", GfxSettings::STYLE_PLANE_RULE1}};
    for (const auto& [prefix, style] : styles) {
        // A plain copy of the number, captured by value: styles is a local array and is gone when
        // the readers run.
        const size_t i = size_t(style);
        k.push_back({std::string(prefix) + "_FONT_NAME", [i](const GfxSettings& s) { return s.cardTextStyles[i].fontName; }});
        k.push_back({std::string(prefix) + "_FONT_BLEND_MODE",
                     [i](const GfxSettings& s) { return s.cardTextStyles[i].blendModeName; }});
    }
    return k;
}

// Writes one line of XML without escaping, so keys and values must hold no quote, ampersand or
// angle bracket.
std::string Entry(const std::string& key, const char* type, const std::string& value)
{
    return "  <ENTRY KEY=\"" + key + "\" TYPE=\"" + type + "\" VALUE=\"" + value + "\"/>\n";
}

// Quarter steps are exact in binary and fit the six decimals of std::to_string, so nothing is lost
// on the way through text. Starting at 0.25 keeps out 0, the value that a field without an entry
// shows.
float DistinctFloat(size_t i) { return 0.25f * float(i + 1); }

// A file with a distinct value for every key of the three tables, and extras.
std::string DistinctFile(const std::string& extra = {})
{
    std::string text = "<?xml version=\"1.0\"?>\n<CONFIG>\n";
    const auto floats = FloatKeys();
    for (size_t i = 0; i < floats.size(); ++i)
        text += Entry(floats[i].key, "FLOAT", std::to_string(DistinctFloat(i)));
    const auto ints = IntKeys();
    for (size_t i = 0; i < ints.size(); ++i)
        text += Entry(ints[i].key, "INTEGER", std::to_string(100 + i));
    const auto strings = StringKeys();
    for (size_t i = 0; i < strings.size(); ++i)
        text += Entry(strings[i].key, "STRING", "S" + std::to_string(i));
    // The extras go inside CONFIG after the tables and are meant for keys that have no reader
    // there.
    text += extra;
    text += "</CONFIG>\n";
    return text;
}

// If two keys or two entries of an array were swapped in the loading, each value would land in a
// field whose check expects another one, and the failure names the key.
TEST(GfxSettingsLoad, EveryKeyFamilyFillsItsOwnField)
{
    // The symbol font is in the file to show that it is not read: the style's fontName must still
    // come out empty below.
    const std::string text = DistinctFile(Entry("CARD_RULE_SYMBOLS_FONT_NAME", "STRING", "ignored") +
                                          Entry("FOIL_CUBE_MAP_RARE", "STRING", "\\Art_Assets\\textures\\cube_rare"));
    QV::CConfigFile file(text.c_str(), text.size(), "distinct");
    RecordingResources resources;
    GfxSettings settings(&resources);
    settings.Load(&file);
    const auto floats = FloatKeys();
    for (size_t i = 0; i < floats.size(); ++i)
        EXPECT_FLOAT_EQ(floats[i].field(settings), DistinctFloat(i)) << floats[i].key;
    const auto ints = IntKeys();
    for (size_t i = 0; i < ints.size(); ++i)
        EXPECT_EQ(ints[i].field(settings), int32_t(100 + i)) << ints[i].key;
    const auto strings = StringKeys();
    for (size_t i = 0; i < strings.size(); ++i)
        EXPECT_EQ(strings[i].field(settings), L"S" + std::to_wstring(i)) << strings[i].key;
    // The rules symbols take no font of their own and the rules text's blend mode.
    const auto& symbols = settings.cardTextStyles[GfxSettings::STYLE_RULE_SYMBOLS];
    EXPECT_TRUE(symbols.fontName.empty());
    EXPECT_EQ(symbols.blendModeName, settings.cardTextStyles[GfxSettings::STYLE_RULE0].blendModeName);
    // Index 1 is RARE. The path goes to the loader as the file has it, with no folder added,
    // unlike the counter models, whose entries are bare names.
    EXPECT_EQ(settings.foilCubeMapNames[1], "\\Art_Assets\\textures\\cube_rare");
    EXPECT_EQ(settings.foilCubeMaps[1], resources.Of("\\Art_Assets\\textures\\cube_rare"));
}

// The first half converts types on a settings object that has no loader; the second loads with a
// loader but no file, where each listed field must come out as zero or empty.
TEST(GfxSettingsLoad, IntegerAndFloatEntriesConvertAndAMissingFileLeavesZeros)
{
    // Each entry has a type other than the one its field wants. The integer 2 becomes 2.0, and 7.9
    // becomes 7, cut off and not rounded.
    const std::string text = std::string("<CONFIG>\n") + Entry("CARD_THICKNESS", "INTEGER", "2") +
                             Entry("HAND_CLAMP_CARD_LIMIT_2P", "FLOAT", "7.9") + "</CONFIG>\n";
    QV::CConfigFile file(text.c_str(), text.size(), "converted");
    GfxSettings converted;
    converted.Load(&file);
    EXPECT_FLOAT_EQ(converted.cardThickness, 2.0f);
    EXPECT_EQ(converted.rowLayouts[0].clampCardLimit, 7);

    RecordingResources resources;
    GfxSettings settings(&resources);
    // A null file is a valid argument. The art checked below is still loaded because its names do
    // not come from the file.
    settings.Load(nullptr);
    for (const auto& key : FloatKeys())
        EXPECT_EQ(key.field(settings), 0.0f) << key.key;
    for (const auto& key : IntKeys())
        EXPECT_EQ(key.field(settings), 0) << key.key;
    for (const auto& key : StringKeys())
        EXPECT_TRUE(key.field(settings).empty()) << key.key;
    EXPECT_TRUE(settings.counterTypes.empty());
    // The textures and models are still asked for by name.
    for (const char* path : {"\\Art_Assets\\textures\\ptbox_gold", "\\Art_Assets\\textures\\card_frames\\Z_MASK_WMARK",
                             "\\Art_Assets\\textures\\mana\\zhorrite_green_mana", "\\Art_Assets\\textures\\credit_white",
                             "\\Art_Assets\\Models\\badges\\badge_41", "\\Art_Assets\\Models\\badges\\exiled"})
        EXPECT_NE(resources.Of(path), 0u) << path;
    // The arrow pools make their own arrows: the settings load no arrow model for their slots.
    EXPECT_EQ(std::count(resources.asked.begin(), resources.asked.end(), "\\Art_Assets\\Models\\TARGET\\TARGET"), 0);
    EXPECT_EQ(settings.numberBadges[41], resources.Of("\\Art_Assets\\Models\\badges\\badge_41"));
    EXPECT_EQ(settings.GetShieldBadge(2, 6), resources.Of("\\Art_Assets\\Models\\badges\\protection"));
    // A handle of 0 means that this pair has no badge.
    EXPECT_EQ(settings.GetShieldBadge(1, 0), 0u);
    // The count takes in the closing "invalid" row, number 134, so 134 frames stand before it.
    EXPECT_EQ(settings.frameCount, 135);
}

TEST(GfxSettingsLoad, CounterTypesStopAtTheFirstGapAndFallBackOnlyForFileNotFound)
{
    // Counters 0 to 2 and 4 are in the file, but no 3. Reading goes up by number until an entry is
    // absent, so three types come out and number 4 is not reached.
    std::string entries;
    entries += Entry("COUNTER_0_TYPE_NAME", "STRING", "Blaze") + Entry("COUNTER_0_LUMP_FILENAME", "STRING", "fire");
    // Counter colours are whole numbers divided by 255: red 255 gives 1.0 and green 51 gives 0.2.
    entries += Entry("COUNTER_0_COLOUR_R", "INTEGER", "255") + Entry("COUNTER_0_COLOUR_G", "INTEGER", "51");
    entries += Entry("COUNTER_0_COLOUR_B", "INTEGER", "0") + Entry("COUNTER_0_COLOUR_A", "INTEGER", "0");
    entries += Entry("COUNTER_0_ROTATION", "FLOAT", "1.5");
    // The first loader lists this model as missing, so it is the one that must turn into the
    // default model. The counter also has no rotation entry, which must then read as 0.
    entries += Entry("COUNTER_1_TYPE_NAME", "STRING", "Charge") + Entry("COUNTER_1_LUMP_FILENAME", "STRING", "gone");
    // Alpha 128, against the 0 of counter 0, is what makes this type colour its material.
    entries += Entry("COUNTER_1_COLOUR_A", "INTEGER", "128");
    entries += Entry("COUNTER_2_TYPE_NAME", "STRING", "Broken") + Entry("COUNTER_2_LUMP_FILENAME", "STRING", "bad");
    entries += Entry("COUNTER_4_TYPE_NAME", "STRING", "After a gap");
    // These colours are floats but pass through a byte. 0.999 * 255 is 254.7 and is cut to 254;
    // 1.5 * 255 is 382.5, cut to 382, and wraps to 382 - 256 = 126. Blue has no entry and stays 0.
    // The arrow checks further down expect these bytes divided by 255.
    entries += Entry("TARGETING_ARROWS_COLOUR_R", "FLOAT", "1.5") + Entry("TARGETING_ARROWS_COLOUR_G", "FLOAT", "0.999");
    entries += Entry("TARGETING_ARROWS_COLOUR_A", "FLOAT", "1");
    const std::string text = "<CONFIG>\n" + entries + "</CONFIG>\n";
    QV::CConfigFile file(text.c_str(), text.size(), "counters");
    RecordingResources resources;
    // The full path is needed, as the settings build it from the counters folder and the file's
    // entry; the bare name would not match.
    resources.missing = {"\\Art_Assets\\Models\\counters\\gone"};
    GfxSettings settings(&resources);
    settings.Load(&file);
    ASSERT_EQ(settings.counterTypes.size(), 3u);
    const auto& blaze = settings.counterTypes[0];
    EXPECT_EQ(blaze.loadedModel, "\\Art_Assets\\Models\\counters\\fire");
    EXPECT_FLOAT_EQ(blaze.colour.r, 1.0f);
    EXPECT_FLOAT_EQ(blaze.colour.g, 0.2f);
    EXPECT_FALSE(blaze.materialColoured); // alpha 0 leaves the model's material colour
    EXPECT_FLOAT_EQ(blaze.rotation, 1.5f);
    EXPECT_EQ(settings.counterTypes[1].loadedModel, "\\Art_Assets\\Models\\counters\\default");
    EXPECT_TRUE(settings.counterTypes[1].materialColoured);
    EXPECT_EQ(settings.counterTypes[1].rotation, 0.0f);
    EXPECT_NE(settings.counterTypes[1].lump, 0u);
    // Names are compared without regard to case. While there are types, an unknown name does not
    // give null: here it gets entry 2, the last of the three.
    EXPECT_EQ(settings.FindCounterType(L"bLaZe"), &settings.counterTypes[0]);
    EXPECT_EQ(settings.FindCounterType(L"unknown"), &settings.counterTypes[2]);

    // Another load error keeps the named model (no fallback).
    RecordingResources failing;
    failing.missing = {"\\Art_Assets\\Models\\counters\\gone"};
    // Differs from ERROR_FILE_NOT_FOUND, so the same model still fails to load, but now the type
    // must keep its name and a lump of 0.
    failing.missingCode = 3;
    GfxSettings other(&failing);
    other.Load(&file);
    EXPECT_EQ(other.counterTypes[1].loadedModel, "\\Art_Assets\\Models\\counters\\gone");
    EXPECT_EQ(other.counterTypes[1].lump, 0u);

    // Each board arrow slot takes the one TARGETING_ARROWS colour, and the controller arrows share
    // it, as the check on slot 9 shows.
    for (const auto& slot : settings.boardArrows) {
        EXPECT_FLOAT_EQ(slot.colour.r, 126.0f / 255.0f);
        EXPECT_FLOAT_EQ(slot.colour.g, 254.0f / 255.0f);
        EXPECT_FLOAT_EQ(slot.colour.b, 0.0f);
        EXPECT_FLOAT_EQ(slot.colour.a, 1.0f);
    }
    EXPECT_EQ(settings.controllerArrows[9].colour, settings.boardArrows[0].colour);

    GfxSettings empty;
    // With no types loaded there is nothing to fall back on, so the answer is null.
    EXPECT_EQ(empty.FindCounterType(L"Blaze"), nullptr);
}

// The table is static and is checked first, without a settings object; the lookups after it
// compare handles and so need a load through the recording loader.
TEST(GfxSettingsTables, FrameTableMasksAndBoxes)
{
    const auto& table = GfxSettings::FrameTable();
    ASSERT_EQ(table.size(), 135u);
    EXPECT_EQ(table[134].name, "invalid");
    EXPECT_EQ(table[134].boxKind, -1);
    // A set drops repeats, so 135 names in it mean that no frame name occurs twice and a search by
    // name has one possible answer.
    std::set<std::string> names;
    for (const auto& row : table)
        names.insert(row.name);
    EXPECT_EQ(names.size(), 135u);
    struct RowCase {
        const char* name;
        int box, mask;
    };
    const RowCase rows[] = {{"C", 0, 0}, {"C_ARTIFACT_TOKEN2", 8, 0}, {"C_FULL", 7, 18}, {"C_LAND", 0, 12}, {"W_BASIC_LAND", 1, 7}, {"R_BASIC_LAND_FULL", 4, 16}, {"G_MIRACLE", 5, 5}, {"UB_TOKEN1", 6, 6}, {"RG_HYBRID", 0, 0}, {"Z_TOKEN2", 6, 6}};
    for (const auto& r : rows) {
        // Searched by name, so the rows may change places without breaking the test. The ASSERT
        // guards the dereferences that follow.
        auto it = std::find_if(table.begin(), table.end(), [&r](const GFX::FrameRow& row) { return row.name == r.name; });
        ASSERT_NE(it, table.end()) << r.name;
        EXPECT_EQ(it->boxKind, r.box) << r.name;
        EXPECT_EQ(it->maskKind, r.mask) << r.name;
    }

    RecordingResources resources;
    GfxSettings settings(&resources);
    settings.Load(nullptr);
    EXPECT_EQ(settings.FrameName(0), "C");
    EXPECT_EQ(settings.FrameName(134), "invalid");
    // Outside 0 to 134 the name is "INVALID_FRAME", not to be confused with "invalid", the table's
    // own last row. Both ends are tried.
    EXPECT_EQ(settings.FrameName(135), "INVALID_FRAME");
    EXPECT_EQ(settings.FrameName(-1), "INVALID_FRAME");
    const std::string frames = "\\Art_Assets\\textures\\card_frames\\";
    // The answer depends on the frame and the flag together. U_BASIC_LAND_FULL has no mask either
    // way, although G_BASIC_LAND_FULL has its own; W_BASIC_LAND loses its mask when the flag is
    // true, while UB then gets Z_MASK_WMARK. An unknown name falls back to R_MASK instead of 0.
    EXPECT_EQ(settings.GetFrameMask("U_BASIC_LAND_FULL", false), 0u);
    EXPECT_EQ(settings.GetFrameMask("U_BASIC_LAND_FULL", true), 0u);
    EXPECT_EQ(settings.GetFrameMask("W_BASIC_LAND", false), resources.Of(frames + "W_BASIC_LAND_MASK"));
    EXPECT_EQ(settings.GetFrameMask("W_BASIC_LAND", true), 0u);
    EXPECT_EQ(settings.GetFrameMask("UB", true), resources.Of(frames + "Z_MASK_WMARK"));
    EXPECT_EQ(settings.GetFrameMask("no such frame", false), resources.Of(frames + "R_MASK"));
    EXPECT_EQ(settings.GetFrameMask("G_BASIC_LAND_FULL", false), resources.Of(frames + "G_BASIC_LAND_FULL_MASK"));
    const std::string tex = "\\Art_Assets\\textures\\";
    // Many frames share one box: the artifact frame takes ptbox_A, a black token ptbox_B, a full
    // frame ptbox_full. An unknown name gets ptbox_gold, so a caller receives a texture even then.
    EXPECT_EQ(settings.GetPtBoxTexture("C_ARTIFACT"), resources.Of(tex + "ptbox_A"));
    EXPECT_EQ(settings.GetPtBoxTexture("B_TOKEN1"), resources.Of(tex + "ptbox_B"));
    EXPECT_EQ(settings.GetPtBoxTexture("C_FULL"), resources.Of(tex + "ptbox_full"));
    EXPECT_EQ(settings.GetPtBoxTexture("no such frame"), resources.Of(tex + "ptbox_gold"));
}

TEST(GfxSettingsTables, ManaSymbolsOverTheirWholeCharacterTable)
{
    RecordingResources resources;
    GfxSettings settings(&resources);
    settings.Load(nullptr);
    struct SymbolCase {
        char symbol;
        const char* plain;
        // Empty where there is no separate alternate form; the loop then expects the plain name
        // for both values of the flag.
        const char* alternate;
    };
    const SymbolCase cases[] = {
        {'0', "mana_0", "blue_mana_0"},
        {'9', "mana_9", "blue_mana_9"},
        {'k', "mana_10", "blue_mana_10"},
        {'p', "mana_15", "blue_mana_15"},
        {'W', "mana_W", "mana_W"},
        {'T', "mana_T", "mana_T"},
        {'X', "mana_X", "mana_X"},
        {'a', "mana_BG", "mana_BG"},
        {'e', "mana_RG", "mana_RG"},
        {'j', "mana_WU", "mana_WU"},
        {'O', "zhorrite_white_mana", ""},
        {'K', "zhorrite_Blue_mana", ""},
        {'J', "zhorrite_Black_mana", ""},
        {'I', "zhorrite_red_mana", ""},
        {'L', "zhorrite_green_mana", ""},
    };
    for (const auto& c : cases) {
        const std::string alternate = *c.alternate ? c.alternate : c.plain;
        EXPECT_EQ(GfxSettings::ManaSymbolTextureName(c.symbol, false), c.plain) << c.symbol;
        EXPECT_EQ(GfxSettings::ManaSymbolTextureName(c.symbol, true), alternate) << c.symbol;
        // Besides the name, the handle must be the one the loader gave for that name in the mana
        // folder, which catches a symbol tied to another symbol's slot.
        EXPECT_EQ(settings.GetManaSymbolTexture(c.symbol, false),
                  resources.Of(std::string("\\Art_Assets\\textures\\mana\\") + c.plain))
            << c.symbol;
        EXPECT_NE(settings.GetManaSymbolTexture(c.symbol, true), 0u) << c.symbol;
    }
    // Characters next to the table's own: q follows p, the last of the letters for 10 to 15. Case
    // counts as well, since k is mana_10 while K is zhorrite_Blue_mana.
    for (char other : {'q', 'Z', 'C', ' ', '\0'})
        EXPECT_EQ(settings.GetManaSymbolTexture(other, false), 0u) << int(other);
    // Every character of the table has a loaded slot: 10 digits, 6 numbers, 7 letters, 10
    // hybrids, 5 others; both forms of the first 16.
    int mapped = 0;
    // The samples above would not notice an extra character that has a texture; counting over all
    // 128 codes does.
    for (int ch = 0; ch < 128; ++ch)
        mapped += settings.GetManaSymbolTexture(char(ch), false) != 0 ? 1 : 0;
    EXPECT_EQ(mapped, 38);
}

TEST(GfxSettingsTables, BlendNamesQuerySlotsAndFoilAngles)
{
    struct BlendCase {
        const wchar_t* name;
        int32_t mode;
    };
    // Case does not matter but the whole name does: a trailing 2 makes the last one unknown.
    // Unknown and empty names give 0, the same as QV_BLEND_MODE_NORMAL.
    const BlendCase blends[] = {{L"QV_BLEND_MODE_NORMAL", 0}, {L"qv_blend_mode_additive", 1}, {L"QV_Blend_Mode_Modulate", 2}, {L"QV_BLEND_MODE_SUBTRACTIVE", 3}, {L"QV_BLEND_MODE_SHADOWMAP", 4}, {L"QV_BLEND_MODE_SPECULARMAP", 5}, {L"QV_BLEND_MODE_MODULATEX2", 6}, {L"QV_BLEND_MODE_VERTEXALPHA", 7}, {L"", 0}, {L"QV_BLEND_MODE_VERTEXALPHA2", 0}};
    for (const auto& b : blends)
        EXPECT_EQ(GfxSettings::BlendModeFromName(b.name), b.mode);

    // With 0x10 as the first argument the answer is 3 although the second is true. With 0 there, a
    // third argument of 4 gives 3 or 4 as the second is false or true, and 6 gives 4 even with
    // false.
    EXPECT_EQ(GFX::ClassifyTargetQuery(0x10, true, 1), 3);
    EXPECT_EQ(GFX::ClassifyTargetQuery(0, false, 4), 3);
    EXPECT_EQ(GFX::ClassifyTargetQuery(0, true, 4), 4);
    EXPECT_EQ(GFX::ClassifyTargetQuery(0, false, 6), 4);

    GfxSettings settings;
    // One step adds the speed and takes off at most one full turn: 359 + 2 = 361 becomes 1, and 0
    // - 725 becomes -365, not -5. The flag picks the speeds, true for foilSpeedAlt, so
    // foilSpeed[1][2] has no effect until the second call adds its 5.
    settings.foilAngle[0][0] = 359.0f;
    settings.foilSpeedAlt[0][0] = 2.0f;
    settings.foilSpeedAlt[2][1] = -725.0f;
    settings.foilSpeed[1][2] = 5.0f;
    settings.AdvanceFoilAngles(true);
    EXPECT_FLOAT_EQ(settings.foilAngle[0][0], 1.0f);
    EXPECT_FLOAT_EQ(settings.foilAngle[2][1], -365.0f);
    EXPECT_FLOAT_EQ(settings.foilAngle[1][2], 0.0f);
    settings.AdvanceFoilAngles(false);
    EXPECT_FLOAT_EQ(settings.foilAngle[1][2], 5.0f);

    // An index of -1 or 4 lies outside the slots and must give null.
    EXPECT_EQ(settings.GetPresentedCard(-1), nullptr);
    EXPECT_EQ(settings.GetPresentedCard(4), nullptr);
    // The two integers lend their addresses as distinct entities; their values play no part.
    int a = 0, b = 0;
    settings.AddBusyEntity(&a, 1);
    settings.AddBusyEntity(&b, 2);
    // The flag must outlast the first removal, since b is still listed. Taking off the last
    // entity, with true passed, clears it.
    settings.busyFlag = true;
    settings.RemoveBusyEntity(&a, true);
    EXPECT_TRUE(settings.busyFlag);
    EXPECT_FALSE(settings.IsBusyEntity(&a));
    settings.RemoveBusyEntity(&b, true);
    EXPECT_FALSE(settings.busyFlag);
    // Constructing the object also makes it the one that Get returns, so code that asks for the
    // shared settings reaches this one.
    EXPECT_EQ(GfxSettings::Get(), &settings);
}

std::string ReadOurFile(const std::string& path)
{
    // Binary mode hands the parser the bytes as they are on disk. A file that cannot be opened
    // gives an empty string, which the caller asserts against before parsing.
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(GfxSettingsLoad, OurCardLayoutHoldsEveryKey)
{
    // BRANNOC_SOURCE_DIR has to be defined by the build as a string. The path is taken from there,
    // so the result does not depend on the working directory.
    const std::string text = ReadOurFile(std::string(BRANNOC_SOURCE_DIR) + "/data/Data_Core/CONFIGS/CARD_LAYOUT.XML");
    ASSERT_FALSE(text.empty());
    QV::CConfigFile file(text.c_str(), text.size(), "CARD_LAYOUT.XML");
    for (const auto& key : FloatKeys()) {
        // Just the answer of the lookup is checked: a key may well hold 0, so the value could not
        // tell a present key from an absent one.
        float value = 0.0f;
        EXPECT_TRUE(file.GetFloatByNarrowKey(key.key, value)) << key.key;
    }
    for (const auto& key : IntKeys()) {
        int value = 0;
        // GetInt is given a wide key, unlike the two other readers. Widening it character by
        // character is right because the keys are plain ASCII.
        EXPECT_TRUE(file.GetInt(std::wstring(key.key.begin(), key.key.end()), value)) << key.key;
    }
    for (const auto& key : StringKeys()) {
        std::wstring value;
        EXPECT_TRUE(file.GetWStringByNarrowKey(key.key, value)) << key.key;
    }
    RecordingResources resources;
    GfxSettings settings(&resources);
    settings.Load(&file);
    EXPECT_GE(settings.counterTypes.size(), 3u);
    EXPECT_NE(settings.FindCounterType(L"Blaze"), nullptr);
    EXPECT_GT(settings.cardThickness, 0.0f);
    // The loop also covers the rules symbols, which StringKeys leaves out. An alpha above 0 tells
    // a colour that was read from the zeros of an absent one.
    for (int style = 0; style < GfxSettings::STYLE_COUNT; ++style)
        EXPECT_GT(settings.cardTextStyles[size_t(style)].colour.a, 0.0f) << style;
}

} // namespace

// GfxSettings: the duel presentation's tuning values, read from "\CONFIGS\CARD_LAYOUT.XML", and
// the small pieces of presentation state several parts share (the last-played ring, the busy
// entities, the per-seat cards last shown). One object at a time, reached through
// GfxSettings::Get; the presentation loader makes it, runs Load and destroys it at teardown.
//
// What a caller must know:
// - Load only looks keys up in a configuration file the game object owns; a missing key reads
//   0 (numbers) or leaves the string empty.
// - Textures and models are asked of an IGfxResources by their data path; the settings keep
//   the handles it gives (0 for none). The board's scene supplies the real loader; without one
//   every handle stays 0 and the names are still recorded.
// - The object pointers held here are borrowed from the duel; ForgetObject drops them when an
//   object's model is released.
#pragma once

#include "game/gfx/board/CardAnimation.h"
#include "game/gfx/settings/CardScreenBoxes.h"
#include "game/gfx/settings/Hotspots.h"
#include "game/gfx/settings/ZoneCards.h"

#include "engine/maths/Vector.h"

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace QV {
class CConfigFile;
}
namespace VOR {
class CDuel;
class CPlayer;
class CQuery;
class CQueryBase;
class CQueryMessageBox;
} // namespace VOR

namespace GFX {

// The loader of the settings' textures and models. Handles are the loader's own, 0 for none.
class IGfxResources {
public:
    static constexpr int32_t ERROR_FILE_NOT_FOUND = 57;
    virtual ~IGfxResources() = default;
    virtual uint32_t LoadImage(const std::string& path) = 0;
    // A model into a new lump: its handle, or 0 with the engine's error code in error.
    virtual uint32_t LoadModel(const std::string& path, int32_t& error) = 0;
};

struct SettingsColour {
    float r = 0.0f, g = 0.0f, b = 0.0f, a = 0.0f;
    bool operator==(const SettingsColour&) const = default;
};

struct TextStyle {
    std::wstring fontName;
    std::wstring blendModeName;
    float pixelsPerMetreH = 0.0f;
    float pixelsPerMetreW = 0.0f;
    SettingsColour colour;
    SettingsColour alternateColour;
    float scaling = 0.0f;
    float maxWidth = 0.0f;
};

struct RowLayout {
    float xCentre = 0.0f, y = 0.0f, z = 0.0f, xWidth = 0.0f;
    int32_t clampCardLimit = 0;
};

struct ClashSettings {
    float damageFadeIn = 0.0f, damageFadeToSecondary = 0.0f, damageFadeOut = 0.0f;
    SettingsColour damageColour, damageSecondaryColour;
    float stepFadeIn = 0.0f, stepFadeOut = 0.0f;
    SettingsColour stepColour;
    float toughnessDecrementTime = 0.0f, toughnessDecrementMaxTick = 0.0f;
    float toughnessScaleIn = 0.0f, toughnessScaleOut = 0.0f;
};

struct CounterType {
    std::wstring typeName;
    std::wstring lumpFileName;
    std::string loadedModel; // the path the model came from (the default one when it was missing)
    uint32_t lump = 0;
    SettingsColour colour;
    bool materialColoured = false; // the model's own material took colour (alpha above 0)
    float rotation = 0.0f;
};

// One slot of a targeting-arrow pool as the settings give it: its colour. The arrows themselves
// are the pools' own lumps (TargetingArrows::Create), made where they are drawn.
struct TargetArrowSlot {
    SettingsColour colour;
};

struct MaskPair {
    uint32_t mask = 0;
    uint32_t watermarkMask = 0;
};

// One row of the card frame table: name, power/toughness box kind, mask kind (-1 none).
struct FrameRow {
    std::string name;
    int32_t boxKind;
    int32_t maskKind;
};

class GfxSettings {
public:
    enum TextStyleIndex {
        STYLE_CARD_NAME,
        STYLE_ARTIST,
        STYLE_TYPE,
        STYLE_RULE0,
        STYLE_RULE1,
        STYLE_RULE_SYMBOLS,
        STYLE_PT,
        STYLE_PT_MORE,
        STYLE_PT_LESS,
        STYLE_PT_DAMAGED,
        STYLE_TOKEN_NAME,
        STYLE_PLANE_NAME,
        STYLE_PLANE_TYPE,
        STYLE_PLANE_RULE0,
        STYLE_PLANE_RULE1,
        STYLE_COUNT
    };
    static constexpr int32_t FILTER_COLOUR_COUNT = 14;
    static constexpr int32_t FILTER_DIM = 8; // "CARD_FILTER_DIM_COLOUR" in cardFilterColours
    static constexpr int32_t RETICULE_COLOUR_COUNT = 7;
    static constexpr int32_t ACTIVATOR_COLOUR_COUNT = 3;
    static constexpr int32_t ROW_LAYOUT_COUNT = 8; // hands 2P, 3P, 4P, 2HG, then browsers
    static constexpr int32_t HALF_ZOOM_DURATION_COUNT = 16;
    static constexpr int32_t MANA_SYMBOL_COUNT = 54;
    static constexpr int32_t NUMBER_BADGE_COUNT = 42;
    static constexpr int32_t ARROW_SLOT_COUNT = 10;
    static constexpr int32_t FRAME_ROW_COUNT = 134; // without the closing "invalid" row

    explicit GfxSettings(IGfxResources* resources = nullptr);
    ~GfxSettings();
    GfxSettings(const GfxSettings&) = delete;
    GfxSettings& operator=(const GfxSettings&) = delete;
    // The live object, or null.
    static GfxSettings* Get();

    // Reads the card layout file (null: every key missing) and loads the resources.
    void Load(const QV::CConfigFile* file);

    // ---- lookups -----------------------------------------------------------------------------
    static int32_t BlendModeFromName(std::wstring_view name);
    static const std::vector<FrameRow>& FrameTable(); // 134 rows and "invalid"
    std::string FrameName(int32_t index) const;
    uint32_t GetFrameMask(const std::string& frameName, bool watermark) const;
    uint32_t GetPtBoxTexture(const std::string& frameName) const;
    // The texture name of a mana symbol character ("mana_W" ...); empty for other characters.
    static std::string ManaSymbolTextureName(char symbol, bool alternate);
    uint32_t GetManaSymbolTexture(char symbol, bool alternate) const;
    const CounterType* FindCounterType(std::wstring_view name) const;
    uint32_t GetShieldBadge(int32_t group, int32_t index) const;

    // ---- shared state ------------------------------------------------------------------------
    VOR::CObject* GetPresentedCard(int32_t seat) const;
    bool IsShowingComputerCard() const;
    void AdvanceFoilAngles(bool alternateSet);
    void AddBusyEntity(const void* entity, int32_t value);
    bool IsBusyEntity(const void* entity) const;
    void RemoveBusyEntity(const void* entity, bool clearFlagWhenEmpty);
    void ClearBusyEntities();
    void RecordPlayedCard(VOR::CObject* card, VOR::CAbility* ability, bool flag) { playedCards.Record(card, ability, flag); }
    bool StepPlayedCard(int32_t direction, PlayedCardEntry& out, const PlayedCardEntry* current) const
    {
        return playedCards.Step(direction, out, current);
    }
    // Drops every pointer to the object (its model is released: a destroyed token, a duel's end).
    void ForgetObject(const VOR::CObject* object);
    // Moves the hover glow to the card's model (null: off the current one).
    void SetHoveredCard(VOR::CObject* card);
    int32_t SumPendingLifePayment(const std::vector<const VOR::CPlayer*>* players) const;

    // ---- screen hot spots and card screen boxes (Hotspots.h, CardScreenBoxes.h) ---------------
    Hotspot* RegisterHotspot(int32_t id, float x, float y, float width, float height, int32_t kind,
                             int32_t horizontalAlign, int32_t verticalAlign, bool active, const void* owner)
    {
        return hotspots.Register(id, x, y, width, height, kind, horizontalAlign, verticalAlign, active, owner);
    }
    Hotspot* FindHotspotAt(float x, float y) const { return hotspots.FindAt(x, y); }
    // forget: told of every spot that goes (the controller's pointer lets go of it).
    void PruneHotspots(const HotspotRegistry::Forget& forget = {}) { hotspots.Prune(forget); }
    static void PlaceHotspot(Hotspot& spot, int32_t horizontalAlign, int32_t verticalAlign)
    {
        HotspotRegistry::Place(spot, horizontalAlign, verticalAlign);
    }
    void TrackCardLump(VOR::CObject& object) { cardBoxes.Track(object, cardFilterRefresh[1]); }
    void UpdateCardBoxes() { cardBoxes.Update(); }
    bool CollectCardsAtPoint(const qvV2& a, const qvV2& b) { return cardBoxes.CollectCardsAtPoint(a, b); }
    VOR::CObject* FindCardByLump(const CCard* lump) const { return cardBoxes.FindCardByLump(lump); }

    // ---- fields ------------------------------------------------------------------------------
    HotspotRegistry hotspots;
    // The question the query presentation made for its own box or panel (taken from the duel's
    // query pool, released through it), null none; the message-box manager closes it with its
    // boxes (MessageBoxManager::CloseQueryMessageBoxes).
    VOR::CQueryMessageBox* openQueryBox = nullptr;
    CardScreenBoxes cardBoxes;
    std::array<TargetArrowSlot, ARROW_SLOT_COUNT> controllerArrows = {};
    std::array<TargetArrowSlot, ARROW_SLOT_COUNT> boardArrows = {};
    VOR::CObject* hoveredCard = nullptr;
    VOR::CObject* dragCard = nullptr;
    bool dragHeld = false;
    std::array<int32_t, 4> pendingLifePayment = {};
    std::array<bool, 2> cardFilterRefresh = {true, true};
    std::array<std::array<float, 3>, 3> foilSpeed = {};
    std::array<std::array<float, 3>, 3> foilSpeedAlt = {};
    qvV3 foilEyeOffsetMain = {}, foilEyeOffsetSide = {}, foilEyeOffsetLock = {};
    std::array<std::array<float, 3>, 3> foilAngle = {};
    std::vector<std::pair<const void*, int32_t>> busyEntities;
    bool busyFlag = false;
    std::array<std::wstring, 5> manaColourNames;
    std::array<std::wstring, 12> queryPrompts;
    CardAnimationRecord animationRecord;
    std::array<VOR::CObject*, 4> playerLastCard = {};
    std::array<VOR::CObject*, 4> presentedCard = {};
    std::array<VOR::CObject*, 4> movedCard = {};
    std::array<VOR::CObject*, 4> computerShownCard = {};
    std::vector<CounterType> counterTypes;
    std::array<uint32_t, 2> creditTextures = {};
    std::array<uint32_t, 4> expansionSymbols = {};
    uint32_t expansionWatermark = 0;
    int32_t frameCount = 0;
    std::map<std::string, uint32_t> ptBoxByFrame;
    std::array<uint32_t, 9> ptBoxTextures = {}; // A, C, W, U, B, G, R, gold, full as loaded
    std::array<uint32_t, 3> foilCubeMaps = {};
    std::array<std::string, 3> foilCubeMapNames;
    std::map<std::string, MaskPair> maskByFrame;
    std::array<uint32_t, MANA_SYMBOL_COUNT> manaSymbols = {};
    std::array<uint32_t, NUMBER_BADGE_COUNT> numberBadges = {};
    std::array<uint32_t, 12> shieldBadges = {};
    std::array<uint32_t, 5> stateBadges = {};
    PlayedCardRing playedCards;
    std::array<TextStyle, STYLE_COUNT> cardTextStyles;
    std::array<SettingsColour, FILTER_COLOUR_COUNT> cardFilterColours = {};
    std::array<SettingsColour, RETICULE_COLOUR_COUNT> reticuleColours = {};
    std::array<SettingsColour, ACTIVATOR_COLOUR_COUNT> activatorColours = {};
    std::array<RowLayout, ROW_LAYOUT_COUNT> rowLayouts = {};
    float scaleOneDistance = 0.0f;
    qvV3 zoomedPos = {}, zoomed2hgPos = {}, zoomedPlanePos = {}, combatZoomPos = {};
    qvV3 halfZoomedControlPoint = {}, manaZoomedControlPoint = {}, planeHalfZoomedControlPoint = {};
    std::array<float, HALF_ZOOM_DURATION_COUNT> halfZoomedDurations = {};
    float cardThickness = 0.0f, badgeNumberHeight = 0.0f, counterNumberHeight = 0.0f, attackSfxDistance = 0.0f;
    float fieldOfView16x9 = 0.0f; // "FIELD_OF_VIEW_16_9": the duel cameras' field of view, degrees (0: none given)
    ClashSettings clash;
    SettingsColour floatingNumberColour;
    int32_t dragPlayZoneMinY = 0, dragPlayZoneMaxY = 0;
    float dragPlayZonePush = 0.0f, dragPpmHandPlane = 0.0f, dragPpmPlayPlane = 0.0f;
    int32_t lcpLeftArrowX = 0, lcpLeftArrowY = 0, lcpRightArrowX = 0, lcpRightArrowY = 0;

private:
    void LoadFrameResources(const QV::CConfigFile* file);
    void LoadManaSymbols();
    void ReadSingleValues(const QV::CConfigFile* file);
    void LoadBadges();
    void ReadTextStyles(const QV::CConfigFile* file);
    void ReadColours(const QV::CConfigFile* file);
    void ReadHalfZoomSettings(const QV::CConfigFile* file);
    void ReadRowLayouts(const QV::CConfigFile* file);
    void ReadZoomAndClashSettings(const QV::CConfigFile* file);
    void LoadDisplayTexts();
    void LoadCounterTypes(const QV::CConfigFile* file);
    void CreateArrows(const QV::CConfigFile* file, std::array<TargetArrowSlot, ARROW_SLOT_COUNT>& slots);
    uint32_t Image(const std::string& path);
    uint32_t Model(const std::string& path, int32_t& error);

    IGfxResources* m_resources = nullptr;
};

// ClassifyTargetQuery's answer from the query's facts: 3 (a multiple-choice box follows) when
// players may be chosen (option flag 0x10) or when no zone player is set and the zone kind is
// 3, 4 or 5; otherwise 4 (targeting on the table goes on).
int32_t ClassifyTargetQuery(uint32_t optionFlags, bool zonePlayerSet, int32_t zoneKind);

// The query slots of a player record, in order: pump, target, choose-item, colour, message box,
// a spare target-query slot that stays empty (its finder always answers null), mana.
constexpr int32_t QUERY_SLOT_COUNT = 7;
// The query in a slot of the first local human player, walking the teams in order, whose query
// there is neither answered nor submitted; that player goes to *player (when given). Null when
// none, and for a slot out of range.
VOR::CQueryBase* FindOpenQuerySlot(const VOR::CDuel* duel, int32_t slot, VOR::CPlayer** player = nullptr);
inline VOR::CQueryBase* FindOpenQuerySlot0(const VOR::CDuel* d, VOR::CPlayer** p = nullptr) { return FindOpenQuerySlot(d, 0, p); }
inline VOR::CQueryBase* FindOpenQuerySlot1(const VOR::CDuel* d, VOR::CPlayer** p = nullptr) { return FindOpenQuerySlot(d, 1, p); }
inline VOR::CQueryBase* FindOpenQuerySlot2(const VOR::CDuel* d, VOR::CPlayer** p = nullptr) { return FindOpenQuerySlot(d, 2, p); }
inline VOR::CQueryBase* FindOpenColourQuery(const VOR::CDuel* d, VOR::CPlayer** p = nullptr) { return FindOpenQuerySlot(d, 3, p); }
inline VOR::CQueryBase* FindOpenMessageBoxQuery(const VOR::CDuel* d, VOR::CPlayer** p = nullptr) { return FindOpenQuerySlot(d, 4, p); }
inline VOR::CQueryBase* FindOpenQuerySlot5(const VOR::CDuel* d, VOR::CPlayer** p = nullptr) { return FindOpenQuerySlot(d, 5, p); }
inline VOR::CQueryBase* FindOpenQuerySlot6(const VOR::CDuel* d, VOR::CPlayer** p = nullptr) { return FindOpenQuerySlot(d, 6, p); }

} // namespace GFX

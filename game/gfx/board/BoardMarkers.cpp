/*
 * Draws the table's markers from pictured models: reticules, library piles and the plane deck, and
 * counters with their number badges. Load must succeed first, because it hangs the lumps under the
 * scene's overlay; after that, Update runs once a frame and places everything from the table
 * view's state. Reticules and piles are fixed lumps that are shown or hidden, while counters and
 * badges come from two pools whose markers are handed out afresh each frame. Lumps are given the
 * address of a colour kept in their owning object, so a colour must outlive its lump, and changing
 * the colour is enough to retint it.
 */
#include "game/gfx/board/BoardMarkers.h"

#include "game/gfx/DuelPresentation.h"
#include "game/gfx/board/BoardResources.h"
#include "game/gfx/board/Card.h"
#include "game/gfx/board/CardFace.h"
#include "game/gfx/board/TableEntity.h"
#include "game/gfx/settings/GfxSettings.h"

#include "engine/maths/Matrix.h"
#include "engine/render/Material.h"
#include "engine/render/ModelGroup.h"
#include "engine/scene/FormMesh.h"
#include "engine/scene/Lump.h"
#include "engine/scene/LumpChanges.h"
#include "engine/scene/Model.h"
#include "rules/duel/Duel.h"
#include "rules/duel/Object.h"
#include "rules/duel/Player.h"
#include "rules/duel/ZoneContainers.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace GFX {

namespace {

constexpr const char* RETICULE_MODEL = "\\Art_Assets\\Models\\reticule\\reticule";
constexpr const char* ARROW_MODEL = "\\Art_Assets\\Models\\TARGET\\TARGET";
constexpr const char* ARROW_FOLDER = "\\Art_Assets\\Models\\TARGET";
constexpr const char* PILE_MODEL = "\\Art_Assets\\Models\\pile\\pile";
// The pile's top: a quad of the pile's size drawn with the pile-top picture (see-through).
constexpr const char* PILE_TOP = "\\Art_Assets\\textures\\pile_top";
// The back of every card, on the library's top card.
constexpr const char* CARD_BACK = "\\Art_Assets\\textures\\card_back";
// The two quads on a pile share the pile's width and depth. TOP_LIFT keeps them off the pile's top
// face, so the surfaces do not fight for the same depth.
constexpr float PILE_WIDTH = 0.6f, PILE_DEPTH = 0.84f, TOP_LIFT = 0.003f;
constexpr const char* BADGE_FOLDER = "\\Art_Assets\\Models\\badges";
constexpr const char* COUNTER_FOLDER = "\\Art_Assets\\Models\\counters";
// The last numbered badge; a larger count shows this one too.
constexpr int32_t HIGHEST_BADGE = 41;

// Only the root's flag is compared, so a call that changes nothing costs no walk of the tree. A
// call that does change it writes to the children as well: showing a pile again also shows a child
// that was hidden on its own.
void Hide(QV::Lump* lump, bool hidden)
{
    if (lump == nullptr || ((lump->flags & LUMP_OBJECT_HIDDEN) != 0) == hidden)
        return;
    if (hidden)
        qv_Lump_SetFlagsRecursive(lump, LUMP_OBJECT_HIDDEN);
    else
        qv_Lump_ClearFlagsRecursive(LUMP_OBJECT_HIDDEN, lump);
}

// The markers' pictures are see-through outside their shapes (a ring, an arrow, a disc).
void SeeThrough(QV::Lump* lump)
{
    // Walks the whole tree below the given lump, since a loaded model may keep its meshes on child
    // lumps. Lumps without a model or without prepared groups are passed over.
    for (QV::Lump* l = lump; l != nullptr; l = qv_Lump_NextInTree(l, lump)) {
        QV::Model* model = l->object != nullptr ? l->object->GetModel() : nullptr;
        if (model == nullptr || model->prep == nullptr)
            continue;
        // The flag is tested first so that a material used by several groups, or already treated,
        // is not rebuilt again.
        for (qvModelGroup& group : model->prep->material_groups)
            if (group.material != nullptr && (group.material->drawFlags & QV_MDF_ALWAYS_TRANSLUCENT) == 0) {
                group.material->drawFlags |= QV_MDF_ALWAYS_TRANSLUCENT;
                qv_Material_Rebuild(group.material, QV_MATERIAL_REBUILD_ALL);
            }
    }
}

// A material's draw flag: the drawing lump's own colour multiplies its diffuse. The arrows,
// reticules and markers keep their colours on their lumps (the settings' arrow colours, a
// reticule's state), so their pictures take this flag.
constexpr uint32_t TINTED_BY_LUMP = 0x1;

// Walks the tree as SeeThrough does. Callers run both after PaintModel, so the flags land on the
// materials the painted model ends up with.
void TintedByLump(QV::Lump* lump)
{
    for (QV::Lump* l = lump; l != nullptr; l = qv_Lump_NextInTree(l, lump)) {
        QV::Model* model = l->object != nullptr ? l->object->GetModel() : nullptr;
        if (model == nullptr || model->prep == nullptr)
            continue;
        for (qvModelGroup& group : model->prep->material_groups)
            if (group.material != nullptr && (group.material->drawFlags & TINTED_BY_LUMP) == 0) {
                group.material->drawFlags |= TINTED_BY_LUMP;
                qv_Material_Rebuild(group.material, QV_MATERIAL_REBUILD_ALL);
            }
    }
}

// A placement without turn or scale: the model keeps its own axes and only moves to the point.
qvM34 Flat(const qvV3& at)
{
    qvM34 m = qv_M34_Identity();
    m.P = at;
    return m;
}

std::string Lower(std::string_view text)
{
    std::string out(text);
    // The cast matters: std::tolower is undefined for a negative char other than EOF, which a
    // non-ASCII byte can be.
    for (char& c : out)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

} // namespace

// ---- LibraryDeckModel ----------------------------------------------------------------------------

LibraryDeckModel::LibraryDeckModel() : m_colour(1.0f, 1.0f, 1.0f, 1.0f)
{
    m_colour.AddRef(); // the model's own reference: the lumps' release never frees a member
}

// The lump goes first, while the materials its quads draw with and the colour it points to still
// exist. The two releases give up the references taken when Load created the materials.
LibraryDeckModel::~LibraryDeckModel()
{
    if (m_lump != nullptr) {
        qv_Lump_Detach(m_lump);
        qv_Lump_Destroy(m_lump);
    }
    if (m_topMaterial != nullptr)
        qv_Material_Release(m_topMaterial);
    if (m_backMaterial != nullptr)
        qv_Material_Release(m_backMaterial);
}

// May be called again to replace the model. The new lump is loaded before the old one is
// destroyed, so a failed load returns false with the reason and leaves the present pile as it was.
// On success the pile starts hidden until Update finds cards for it.
bool LibraryDeckModel::Load(BoardResources& resources, BoardScene& scene, std::string& why, const char* name)
{
    int32_t error = 0;
    QV::Lump* lump = resources.TakeLump(resources.LoadModel(PILE_MODEL, error));
    if (lump == nullptr) {
        why = std::string("no pile model ") + PILE_MODEL + " (error " + std::to_string(error) + ")";
        return false;
    }
    if (m_lump != nullptr) {
        qv_Lump_Detach(m_lump);
        qv_Lump_Destroy(m_lump);
    }
    m_lump = lump;
    qv_Lump_SetName(m_lump, name);
    scene.PaintModel(m_lump, "\\Art_Assets\\Models\\pile", {"pile"});
    // Made on the first load and kept for later ones; only the quads are built anew.
    if (m_topMaterial == nullptr) {
        m_topMaterial = new QV::Material("pile_top", resources.Image(resources.LoadImage(PILE_TOP)));
        m_topMaterial->drawFlags |= QV_MDF_ALWAYS_TRANSLUCENT | QV_MDF_DOUBLE_SIDED;
        qv_Material_Rebuild(m_topMaterial, QV_MATERIAL_REBUILD_ALL);
    }
    // A library's top card shows its back; the plane deck lies under its active plane, which
    // shows instead.
    const bool library = std::strcmp(name, "library") == 0;
    if (library && m_backMaterial == nullptr) {
        m_backMaterial = new QV::Material("pile_back", resources.Image(resources.LoadImage(CARD_BACK)));
        m_backMaterial->drawFlags |= QV_MDF_ALWAYS_TRANSLUCENT | QV_MDF_DOUBLE_SIDED;
        qv_Material_Rebuild(m_backMaterial, QV_MATERIAL_REBUILD_ALL);
    }
    // The old back quad hung under the lump that was just replaced, so its pointer must not
    // survive. A plane deck leaves it null, and Update then skips it.
    m_back = nullptr;
    if (library) {
        m_back = qv_Lump_New("library_back");
        if (QV::Model* quad = qv_FormMesh_HalfSpaceDefault(PILE_WIDTH, PILE_DEPTH)) {
            qv_Model_ReplaceMaterial(quad, m_backMaterial, nullptr);
            qv_Lump_SetObject(m_back, quad);
        }
        qv_Lump_AttachLast(m_back, m_lump);
    }
    m_top = qv_Lump_New("library_top");
    if (QV::Model* quad = qv_FormMesh_HalfSpaceDefault(PILE_WIDTH, PILE_DEPTH)) {
        qv_Model_ReplaceMaterial(quad, m_topMaterial, nullptr);
        qv_Lump_SetObject(m_top, quad);
    }
    qv_Lump_AttachLast(m_top, m_lump);
    // Comes after both quads are attached, so the recursive call reaches them and Animate's glow
    // tints the whole pile.
    qv_Lump_SetColourRecursive(m_lump, &m_colour);
    qv_Lump_AttachLast(m_lump, scene.Overlay());
    m_visible = false;
    Hide(m_lump, true);
    return true;
}

// Sets state, visibility and height before looking at the lump, so they are right even when no
// model is loaded. An empty or hidden pile has height 0, and EntityPoint then adds nothing for it.
void LibraryDeckModel::Update(const qvV3& at, int32_t seat, const TableLayoutKind& layout, size_t cards, bool zoomable)
{
    m_displayState = zoomable ? TableEntity::LIBRARY_ZOOMABLE : TableEntity::LIBRARY_SHOWN;
    m_visible = cards > 0 && !m_hidden;
    m_height = m_visible ? HeightFor(cards) : 0.0f;
    if (m_lump == nullptr)
        return;
    Hide(m_lump, !m_visible);
    if (!m_visible)
        return;
    // The pile model stands on its middle: lifted by half its height, turned to its seat.
    const float r = float(layout.seats[size_t(seat & 3)].cameraAngle) * 3.14159265f / 180.0f;
    // Turns the pile about the vertical axis. A camera angle of 90 gives c = 0 and s = 1, so X
    // becomes (0, 0, 1) and Z becomes (-1, 0, 0).
    const float c = std::cos(r), s = std::sin(r);
    qvM34 m = qv_M34_Identity();
    m.X = {c, 0.0f, s};
    // The model is stretched in height only. Its children inherit this scale, which the quads'
    // lift below has to undo.
    m.Y = {0.0f, m_height / PILE_HEIGHT, 0.0f};
    m.Z = {-s, 0.0f, c};
    m.P = {at.x, at.y + 0.5f * m_height, at.z};
    qv_Lump_SetMatrix(m_lump, m);
    if (m_top != nullptr) {
        // On the pile's top face (its model's y = 0.5), a little above it whatever the height.
        // The quad's face (-Z) turned up, its height along the pile's depth.
        qvM34 top = qv_M34_Identity();
        top.Y = {0.0f, 0.0f, 1.0f};
        top.Z = {0.0f, -1.0f, 0.0f};
        // Dividing the lift by m_height cancels the parent's scale of m_height / PILE_HEIGHT: the
        // quad ends up TOP_LIFT / PILE_HEIGHT above the pile, for one card or sixty. The division
        // needs a height above zero, which is why invisible piles return earlier.
        top.P = {0.0f, 0.5f * PILE_HEIGHT + TOP_LIFT / m_height, 0.0f};
        qv_Lump_SetMatrix(m_top, top);
        if (m_back != nullptr) {
            // Half the lift puts the card back between the pile's face and the see-through
            // pile-top picture, so the two quads never share a plane.
            top.P.y = 0.5f * PILE_HEIGHT + 0.5f * TOP_LIFT / m_height;
            qv_Lump_SetMatrix(m_back, top);
        }
    }
}

void LibraryDeckModel::Animate(float now)
{
    // A pulsing pile swings between 0.6 and 1.0 once per unit of now: 1.0 at now = 0.25 and 0.6 at
    // now = 0.75. Without the pulse it is reset to full white.
    const float glow = m_pulse ? 0.8f + 0.2f * std::sin(now * 6.2831853f) : 1.0f;
    m_colour.Set(glow, glow, glow, 1.0f);
}

// ---- BoardMarkers --------------------------------------------------------------------------------

BoardMarkers::Marker::Marker() : colour(1.0f, 1.0f, 1.0f, 1.0f) { colour.AddRef(); }
BoardMarkers::Reticule::Reticule() : colour(1.0f, 1.0f, 1.0f, 0.0f) { colour.AddRef(); }

BoardMarkers::BoardMarkers(BoardResources& resources, BoardScene& scene, const GfxSettings& settings)
    : m_resources(resources), m_scene(scene), m_settings(settings)
{
    // Builds the badge paths and picture names once, badge_00 to badge_41, so Update can index
    // them by count without formatting strings every frame.
    for (int32_t i = 0; i <= HIGHEST_BADGE; ++i) {
        char badge[24];
        std::snprintf(badge, sizeof badge, "badge_%02d", i);
        m_badgeModels.emplace_back(std::string(BADGE_FOLDER) + "\\" + badge, badge);
    }
}

// Finds a counter type's model path and picture name, keyed by type. The first request resolves
// the name through the object's duel and searches the settings; later ones return the stored pair.
// A type without a name is looked up as an empty string. The object must belong to a duel, which
// Update checks before calling.
const std::pair<std::string, std::string>& BoardMarkers::CounterOf(const VOR::CObject& object, int32_t type)
{
    auto it = m_counterModels.find(type);
    if (it == m_counterModels.end()) {
        const char* name = object.GetDuel()->GetCounterTypes().GetName(uint32_t(type));
        std::string picture;
        std::string path = CounterModel(name != nullptr ? name : "", picture);
        it = m_counterModels.emplace(type, std::make_pair(std::move(path), std::move(picture))).first;
    }
    return it->second;
}

// The lumps are destroyed here, before the members go, because reticule and marker lumps point at
// colours stored in those members. The library and plane deck models destroy their own lumps.
BoardMarkers::~BoardMarkers()
{
    auto drop = [](QV::Lump*& lump) {
        if (lump == nullptr)
            return;
        qv_Lump_Detach(lump);
        qv_Lump_Destroy(lump);
        lump = nullptr;
    };
    for (Reticule& r : m_reticules)
        drop(r.lump);
    for (QV::Lump*& spot : m_playerSpots)
        drop(spot);
    for (auto* pool : {&m_counters, &m_badges})
        for (auto& marker : *pool)
            drop(marker->lump);
}

// Can be called again after a failure: reticules, piles and spots that already exist are kept and
// only the absent ones are made. The overlay must exist first, as everything made here is attached
// to it.
bool BoardMarkers::Load(std::string& why)
{
    if (m_scene.Overlay() == nullptr) {
        why = "the board's scene is not loaded";
        return false;
    }
    for (Reticule& r : m_reticules) {
        if (r.lump != nullptr)
            continue;
        int32_t error = 0;
        r.lump = m_resources.TakeLump(m_resources.LoadModel(RETICULE_MODEL, error));
        if (r.lump == nullptr) {
            why = std::string("no reticule model ") + RETICULE_MODEL + " (error " + std::to_string(error) + ")";
            return false;
        }
        qv_Lump_SetName(r.lump, "reticule");
        m_scene.PaintModel(r.lump, "\\Art_Assets\\Models\\reticule", {"reticule"});
        SeeThrough(r.lump);
        TintedByLump(r.lump);
        qv_Lump_SetColourRecursive(r.lump, &r.colour);
        qv_Lump_AttachLast(r.lump, m_scene.Overlay());
        Hide(r.lump, true);
    }
    for (LibraryDeckModel& library : m_libraries)
        if (library.Lump() == nullptr && !library.Load(m_resources, m_scene, why))
            return false;
    if (m_planeDeck.Lump() == nullptr && !m_planeDeck.Load(m_resources, m_scene, why, "plane_deck"))
        return false;
    const TableLayoutKind& layout = m_scene.Layout();
    for (size_t seat = 0; seat < m_playerSpots.size(); ++seat) {
        QV::Lump*& spot = m_playerSpots[seat];
        if (spot == nullptr) {
            spot = qv_Lump_New("player_spot");
            qv_Lump_AttachLast(spot, m_scene.Overlay());
        }
        const qvV3& anchor = layout.seats[seat].anchor;
        // Runs on every call, even for existing spots, so a repeated Load moves them to the
        // current layout's anchors.
        qv_Lump_SetMatrix(spot, Flat({anchor.x, anchor.y + SPOT_LIFT, anchor.z}));
    }
    return true;
}

// The arrow is handed over loose: it is not attached, coloured or placed here, and the caller must
// expect null when the model cannot be loaded.
QV::Lump* BoardMarkers::MakeArrow()
{
    int32_t error = 0;
    QV::Lump* lump = m_resources.TakeLump(m_resources.LoadModel(ARROW_MODEL, error));
    if (lump == nullptr)
        return nullptr; // the loader has logged the missing model once
    m_scene.PaintModel(lump, ARROW_FOLDER, {"TARGET"});
    SeeThrough(lump);
    TintedByLump(lump);
    return lump;
}

// The pool is kept in two parts: slots below used are taken this frame, the rest are free. Each
// successful call moves one marker across that border. On a failed load it returns null and used
// stays put, so the caller simply draws nothing for that marker.
BoardMarkers::Marker* BoardMarkers::Take(std::vector<std::unique_ptr<Marker>>& pool, size_t& used,
                                         std::string_view path, std::string_view folder, std::string_view picture)
{
    // A free marker of the same model, moved up to the used ones; else a new one.
    for (size_t i = used; i < pool.size(); ++i) {
        if (pool[i]->path != path)
            continue;
        // With used = 2 and a match in slot 4, the two slots trade places and used becomes 3; the
        // unmatched marker from slot 2 stays free in slot 4.
        std::swap(pool[i], pool[used]);
        Marker* marker = pool[used++].get();
        Hide(marker->lump, false);
        return marker;
    }
    int32_t error = 0;
    QV::Lump* lump = m_resources.TakeLump(m_resources.LoadModel(std::string(path), error));
    if (lump == nullptr)
        return nullptr; // the loader has logged the missing model once
    auto marker = std::make_unique<Marker>();
    marker->lump = lump;
    marker->path = path;
    m_scene.PaintModel(lump, std::string(folder), {std::string(picture)});
    SeeThrough(lump);
    TintedByLump(lump);
    // The lump gets the address of the marker's colour. Markers are held by unique_ptr, so that
    // address stays valid while the pool grows and its slots are swapped.
    qv_Lump_SetColourRecursive(lump, &marker->colour);
    qv_Lump_AttachLast(lump, m_scene.Overlay());
    pool.push_back(std::move(marker));
    // Brings the new marker from the end to the border. If there were no free markers it is
    // already there, and the swap changes nothing.
    std::swap(pool.back(), pool[used]);
    return pool[used++].get();
}

void BoardMarkers::HideFrom(std::vector<std::unique_ptr<Marker>>& pool, size_t used)
{
    for (size_t i = used; i < pool.size(); ++i)
        Hide(pool[i]->lump, true);
}

// The mask keeps the result in 0 to 3, the range used to index the per-seat libraries and layout
// seats.
int32_t BoardMarkers::SeatOf(const VOR::CPlayer& player) const { return player.GetGlobalIndex() & 3; }

// Pile 0 is the library and 1 the graveyard; any other number means exile. The layout's offset is
// relative to the seat, and SeatPoint takes it in the order x, z, y.
qvV3 BoardMarkers::PilePoint(const VOR::CPlayer& player, int32_t pile) const
{
    const TableLayoutKind& layout = m_scene.Layout();
    const qvV3& offset = pile == 0 ? layout.library : pile == 1 ? layout.graveyard
                                                                : layout.exile;
    return SeatPoint(layout, SeatOf(player), offset.x, offset.z, offset.y);
}

// A card with a face wins over a pile owner. Returns false, with the point untouched, for an
// entity that has neither, and Update then hides the reticule.
bool BoardMarkers::EntityPoint(const TableEntity& entity, qvV3& at) const
{
    if (entity.card != nullptr && entity.card->face != nullptr && entity.card->face->root != nullptr) {
        at = entity.card->face->root->matrix.P;
        return true;
    }
    if (entity.pileOwner == nullptr)
        return false;
    const int32_t pile = entity.pileKind == TableEntity::PILE_LIBRARY     ? 0
                         : entity.pileKind == TableEntity::PILE_GRAVEYARD ? 1
                                                                          : 2;
    if (entity.pileKind == TableEntity::PILE_PLANE_DECK) {
        at = PlaneDeckPoint(*entity.pileOwner);
        // Raises the point from the table to the top of the deck, so a reticule lies on the pile
        // and not inside it; libraries get the same below. The heights are those the last pile
        // update left.
        at.y += m_planeDeck.Height();
        return true;
    }
    at = PilePoint(*entity.pileOwner, pile);
    if (pile == 0)
        at.y += m_libraries[size_t(SeatOf(*entity.pileOwner))].Height();
    return true;
}

qvV3 BoardMarkers::PlaneDeckPoint(const VOR::CPlayer& controller) const
{
    // On the seat's left, where the exile pile lies on its right (the presentation lays the
    // planes out there).
    const TableLayoutKind& layout = m_scene.Layout();
    return SeatPoint(layout, SeatOf(controller), -layout.exile.x, layout.exile.z, layout.exile.y);
}

// Compares names without regard to case and takes the first settings entry that matches and names
// a model. Without one, the default counter is used, so a path always comes back.
std::string BoardMarkers::CounterModel(const std::string& name, std::string& picture) const
{
    const std::string lower = Lower(name);
    for (const CounterType& type : m_settings.counterTypes) {
        std::string typeName;
        // Narrows the wide name to ASCII; other characters become '?', so such a type will
        // normally fail to match and fall back to the default.
        for (wchar_t c : type.typeName)
            typeName += char(c < 0x80 ? c : '?');
        if (Lower(typeName) != lower || type.loadedModel.empty())
            continue;
        const size_t cut = type.loadedModel.find_last_of('\\');
        // The picture is the path's last part: a model of "\\A\\B\\gem" gives "gem", and a path
        // without a backslash is used whole.
        picture = cut == std::string::npos ? type.loadedModel : type.loadedModel.substr(cut + 1);
        return type.loadedModel;
    }
    picture = "default";
    return std::string(COUNTER_FOLDER) + "\\default";
}

void BoardMarkers::Update(CDuelPresentation& presentation, float now)
{
    m_presentation = &presentation;
    TableView& table = presentation.Table();
    const TableLayoutKind& layout = m_scene.Layout();

    // The reticules: each seat's on its entity, in its colour state's colour.
    for (int32_t seat = 0; seat < 4; ++seat) {
        Reticule& r = m_reticules[size_t(seat)];
        if (r.lump == nullptr)
            continue;
        const GFX::Reticule& state = table.GetReticule(seat);
        qvV3 at{};
        // The order of the tests matters: Current is checked for null before it is dereferenced,
        // and the point is only used when EntityPoint filled it.
        r.shown = state.Shown() && state.Current() != nullptr && EntityPoint(*state.Current(), at);
        Hide(r.lump, !r.shown);
        if (!r.shown)
            continue;
        const size_t colour = size_t(std::clamp(state.ColourState(), 0, int32_t(m_settings.reticuleColours.size()) - 1));
        const SettingsColour& c = m_settings.reticuleColours[colour];
        // A settings colour whose alpha is zero or less is drawn opaque, so it cannot make the
        // reticule vanish.
        r.colour.Set(c.r, c.g, c.b, c.a > 0.0f ? c.a : 1.0f);
        qv_Lump_SetMatrix(r.lump, Flat({at.x, at.y + RETICULE_LIFT, at.z}));
    }

    // The piles: a library's height is the cards in it.
    for (int32_t seat = 0; seat < 4; ++seat) {
        const VOR::CPlayer* player = table.PlayerAtSeat(seat);
        LibraryDeckModel& library = m_libraries[size_t(seat)];
        if (player == nullptr) {
            // An empty seat is updated with no cards, which hides its pile and sets its height to
            // 0.
            library.Update({}, seat, layout, 0, false);
            continue;
        }
        const auto* cards = player->GetZoneList(VOR::ZONE_LIBRARY);
        const TableEntity* entity = table.FindLibraryPile(*player);
        library.Update(PilePoint(*player, 0), seat, layout, cards != nullptr ? cards->size() : 0,
                       entity != nullptr && entity->zoomable);
        library.Animate(now);
    }
    // The plane deck: as high as the planes in it, before the planar controller.
    const TableEntity* planeDeck = table.FindPlaneDeck();
    const VOR::CPlayer* planarController = planeDeck != nullptr ? planeDeck->pileOwner : nullptr;
    if (planarController != nullptr) {
        m_planeDeck.Update(PlaneDeckPoint(*planarController), SeatOf(*planarController), layout, planeDeck->cards.size(),
                           false);
        // The active plane lies on the pile and covers its top: the see-through pile-top
        // picture, drawn after the cards, would show through it.
        const VOR::CDuel* duel = planarController->GetDuel();
        if (m_planeDeck.Visible())
            Hide(m_planeDeck.Top(), duel != nullptr && duel->GetActivePlane() != nullptr);
    } else
        m_planeDeck.Update({}, 0, layout, 0, false);

    // Both start at zero each frame, so every pooled marker counts as free again and is reused
    // before a new one is loaded.
    size_t counters = 0, badges = 0;
    // Counters and their number badges on the battlefield's cards, in a column at the card's
    // right as its seat sees it.
    for (CCard* card : presentation.Cards()) {
        const VOR::CObject& object = card->Object();
        if (object.GetZone() != VOR::ZONE_BATTLEFIELD || object.GetCounters().empty() || card->face == nullptr ||
            card->face->root == nullptr || object.GetDuel() == nullptr)
            continue;
        const qvM34& at = card->face->root->matrix;
        int32_t row = 0;
        for (const auto& [type, count] : object.GetCounters()) {
            // Counts of zero or below take no row, and skipping them keeps the badge index below
            // from going negative.
            if (count <= 0)
                continue;
            const auto& [path, picture] = CounterOf(object, type);
            // The face's X is across it and its Y toward its top, both lying on the table.
            const float across = 0.22f, down = 0.3f - COUNTER_STEP * float(row);
            const qvV3 p = {at.P.x + at.X.x * across + at.Y.x * down, at.P.y + 0.02f,
                            at.P.z + at.X.z * across + at.Y.z * down};
            if (Marker* counter = Take(m_counters, counters, path, COUNTER_FOLDER, picture))
                qv_Lump_SetMatrix(counter->lump, Flat(p));
            // A count of 3 picks badge_03; a count of 60 is held to 41, the last entry of the
            // table.
            const auto& badge = m_badgeModels[size_t(std::min(count, HIGHEST_BADGE))];
            // The badge lies 0.17 further across than its counter, 0.39 from the card's middle,
            // and 0.01 higher so that it is not level with the counter where they overlap.
            const qvV3 b = {p.x + at.X.x * 0.17f, p.y + 0.01f, p.z + at.X.z * 0.17f};
            if (Marker* number = Take(m_badges, badges, badge.first, BADGE_FOLDER, badge.second)) {
                qvM34 m = qv_M34_Identity();
                // The number reads the right way up for the card's seat.
                m.X = {at.X.x, 0.0f, at.X.z};
                m.Z = {at.Y.x, 0.0f, at.Y.z};
                m.P = b;
                qv_Lump_SetMatrix(number->lump, m);
            }
            // The row advances even if a model could not be loaded, so the other counters keep
            // their places.
            ++row;
        }
    }
    // Hides what earlier frames used and this one did not. Without it, markers of removed counters
    // would stay on the table.
    HideFrom(m_counters, counters);
    HideFrom(m_badges, badges);
    m_countersShown = counters;
    m_badgesShown = badges;
}

} // namespace GFX

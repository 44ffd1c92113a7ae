/*
 * Reads backdrop planes from an XML file, loads their pictures, keeps one plane selected and
 * builds that plane's layers as lumps under a scene root. Load or Parse fills the plane list and
 * loads the first plane's pictures, LoadRemainingPlanes brings in the rest, and SelectPlane then
 * picks a plane and starts its camera path. UpdateScene follows the selection, rebuilding the
 * layers when its inputs change and placing them against the camera on each call. m_lock guards
 * the plane records, the selection and the current glow and grade. The scene's own list is touched
 * without that lock in ReleaseScene, SetDrawnFlat and FlatLayers, so those and UpdateScene belong
 * on one thread.
 */
#include "game/frontend/BackgroundPlaneManager.h"

#include "game/frontend/CameraSplinePathing.h"

#include "engine/data/File.h"
#include "engine/data/XmlTree.h"
#include "engine/maths/FloatColour.h"
#include "engine/maths/Vector.h"
#include "engine/render/Image.h"
#include "engine/render/Material.h"
#include "engine/scene/FormMesh.h"
#include "engine/scene/Lump.h"
#include "engine/scene/Model.h"
#include "engine/script/IStack.h"
#include "engine/system/Log.h"
#include "engine/system/Memory.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <utility>

namespace {

// The manager constructed last; the destructor clears it only if it still points at the one being
// destroyed.
CBackgroundPlaneManager* g_planes = nullptr;

// Keeps characters below 128 and turns each other one into '?', so names and paths from the file
// have to be plain ASCII to match.
std::string narrow(const std::wstring& text)
{
    std::string out;
    for (wchar_t c : text) out += c < 128 ? char(c) : '?';
    return out;
}

qvXmlNode* child(qvXmlNode* parent, const char* name) { return qv_XmlNode_FindChild(parent, name); }

// The fallback is used only when the element is missing; an element that is there but empty gives
// an empty string.
std::string text(qvXmlNode* parent, const char* name, const std::string& fallback)
{
    qvXmlNode* node = child(parent, name);
    return node ? narrow(node->text) : fallback;
}

// A whole number (decimal, or hexadecimal after 0x) into out; anything else leaves it.
template <class T>
void number(qvXmlNode* parent, const char* name, T& out)
{
    qvXmlNode* node = child(parent, name);
    if (!node) return;
    const std::string s = narrow(node->text);
    char* end = nullptr;
    errno = 0;
    const long long v = std::strtoll(s.c_str(), &end, 0);
    // No digits at all, or a value out of range for long long, leaves the default in place.
    if (end == s.c_str() || errno) return;
    while (*end == ' ' || *end == '\t' || *end == '\n' || *end == '\r') ++end;
    // Only white space may follow the number: "12 " is taken as 12, while "12px" changes nothing.
    if (*end == 0) out = T(v);
}

// Looser than number: text after the value is ignored, so "1.5x" gives 1.5. Infinity and NaN are
// refused, which keeps them out of the layer geometry.
void real(qvXmlNode* parent, const char* name, float& out)
{
    qvXmlNode* node = child(parent, name);
    if (!node) return;
    const std::string s = narrow(node->text);
    char* end = nullptr;
    const float v = std::strtof(s.c_str(), &end);
    if (end != s.c_str() && std::isfinite(v)) out = v;
}

// Each element that is missing or unreadable leaves the layer's own default. The image names are
// appended in file order, and loadImages and UpdateScene both count on that order.
void readLayer(qvXmlNode* node, BackdropLayer& layer)
{
    number(node, "index", layer.index);
    number(node, "count", layer.count);
    real(node, "distance", layer.distance);
    real(node, "factor", layer.factor);
    real(node, "x", layer.values[0]);
    real(node, "y", layer.values[1]);
    real(node, "scale", layer.values[2]);
    number(node, "additive", layer.flag);
    number(node, "colour", layer.colour);
    for (const auto& c : node->children)
        if (narrow(c->name) == "image") layer.texts.push_back(narrow(c->text));
}

} // namespace

// ---- plane records -----------------------------------------------------------------------------------

BackdropPlane::~BackdropPlane() { ReleaseImages(); }

// Hands over to the move assignment, which first releases this record's images; that list has to
// start out empty.
BackdropPlane::BackdropPlane(BackdropPlane&& other) noexcept { *this = std::move(other); }

BackdropPlane& BackdropPlane::operator=(BackdropPlane&& other) noexcept
{
    if (this == &other) return *this;
    // A record owns its images, so the ones held here are released before the other's are taken
    // over.
    ReleaseImages();
    id = other.id;
    nameKey = std::move(other.nameKey);
    glow = std::move(other.glow);
    grade = std::move(other.grade);
    path = std::move(other.path);
    second = other.second;
    counters[0] = other.counters[0];
    counters[1] = other.counters[1];
    for (int i = 0; i < 5; ++i) layers[i] = std::move(other.layers[i]);
    // The source is left with no images and marked unloaded, so its destructor releases nothing
    // that now belongs here.
    images = std::exchange(other.images, {});
    loaded = std::exchange(other.loaded, false);
    return *this;
}

void BackdropPlane::ReleaseImages()
{
    // The list may hold nulls, which stand for pictures that were not found.
    for (qvImage* image : images)
        if (image) qv_Image_Release(image);
    images.clear();
    loaded = false;
}

// ---- the manager -------------------------------------------------------------------------------------

CBackgroundPlaneManager::CBackgroundPlaneManager() { g_planes = this; }

CBackgroundPlaneManager::~CBackgroundPlaneManager()
{
    // The scene layers hold plain pointers to the planes' pictures, so they go before Shutdown
    // releases the records that own them.
    ReleaseScene();
    Shutdown();
    if (g_planes == this) g_planes = nullptr;
}

CBackgroundPlaneManager* CBackgroundPlaneManager::Get() { return g_planes; }

const LuaMethodEntry<CBackgroundPlaneManager>* CBackgroundPlaneManager::LuaMethods()
{
    using C = CBackgroundPlaneManager;
    // SelectPlane is overloaded, so the cast picks the form that takes the script stack. The null
    // name ends the table.
    static const LuaMethodEntry<C> methods[] = {
        {"SelectPlane", static_cast<int (C::*)(IStack&)>(&C::SelectPlane)},
        {"GetSelectedPlane", &C::GetSelectedPlane},
        {"GetNumPlanes", &C::GetNumPlanes},
        {"GetPlaneNameKey", &C::GetPlaneNameKey},
        {"IsLoading", &C::IsLoading},
        {"GetGlow", &C::GetGlow},
        {"GetColourGrade", &C::GetColourGrade},
        {nullptr},
    };
    return methods;
}

void CBackgroundPlaneManager::Shutdown()
{
    std::lock_guard<std::mutex> hold(m_lock);
    // Destroying the records releases their images too.
    m_planes.clear();
    m_selected = -1;
    m_glow.clear();
    m_grade.clear();
}

bool CBackgroundPlaneManager::Load(const char* path)
{
    size_t size = 0;
    void* bytes = qv_File_LoadWhole(path, &size);
    if (!bytes) {
        qv_DebugPrintf("backdrop: the plane file \"%s\" could not be read\n", path);
        return false;
    }
    // The bytes are freed straight afterwards, so everything that is kept has been copied into the
    // records by then.
    const bool ok = Parse(static_cast<const char*>(bytes), size, path);
    qv_Mem_Free(bytes);
    return ok;
}

// Builds the new list aside and swaps it in at the end, so a source with the wrong root leaves the
// current planes and selection untouched. A bad plane is skipped without failing the rest.
bool CBackgroundPlaneManager::Parse(const char* source, size_t length, const char* name)
{
    qvXmlTree* tree = qv_XmlTree_Parse(source, length, name);
    qvXmlNode* root = qv_XmlTree_Root(tree);
    if (!root || narrow(root->name) != "BACKDROP") {
        qv_DebugPrintf("backdrop: \"%s\" is no plane file\n", name);
        qv_XmlTree_Free(tree);
        return false;
    }
    std::vector<BackdropPlane> planes;
    for (const auto& node : root->children) {
        if (narrow(node->name) != "PLANE") continue;
        BackdropPlane plane;
        const std::wstring* id = qv_XmlNode_GetAttribute(node.get(), L"id");
        wchar_t* end = nullptr;
        const long n = id ? std::wcstol(id->c_str(), &end, 10) : -1;
        // The id must be a whole decimal number from 0 to 65535 with nothing after it: "12" is
        // accepted, "12a", "-1" and "70000" are skipped. Negative values therefore stay free to
        // mean no plane.
        if (!id || end == id->c_str() || *end != 0 || n < 0 || n > 0xffff) {
            qv_DebugPrintf("backdrop: %s: a plane without a number is skipped\n", name);
            continue;
        }
        plane.id = int32_t(n);
        plane.nameKey = text(node.get(), "name_key", plane.nameKey);
        plane.glow = text(node.get(), "glow", plane.glow);
        plane.grade = text(node.get(), "colour_grade", plane.grade);
        plane.path = text(node.get(), "camera_path", plane.path);
        number(node.get(), "next", plane.second);
        // Layers fill the five slots in file order, whatever their index element says; a sixth
        // LAYER and later ones are ignored.
        int layer = 0;
        for (const auto& c : node->children)
            if (narrow(c->name) == "LAYER" && layer < 5) readLayer(c.get(), plane.layers[layer++]);
        // find returns the first record with an id, so ids are kept unique here.
        bool duplicate = false;
        for (const BackdropPlane& kept : planes) duplicate = duplicate || kept.id == plane.id;
        if (duplicate) {
            qv_DebugPrintf("backdrop: %s: plane %d listed twice, the first kept\n", name, int(plane.id));
            continue;
        }
        planes.push_back(std::move(plane));
    }
    // The PATHS node belongs to the tree, so the paths are read before the tree is freed.
    if (CCameraSplinePathing* paths = CCameraSplinePathing::Get()) paths->ReadPaths(child(root, "PATHS"), name);
    qv_XmlTree_Free(tree);
    // Only the first plane's pictures are read here, before the lock is taken, so that other
    // threads do not wait on the files. LoadRemainingPlanes reads the others.
    if (!planes.empty()) loadImages(planes.front());
    std::lock_guard<std::mutex> hold(m_lock);
    m_planes = std::move(planes);
    // The old selection may name a plane that is gone, so SelectPlane or Reselect has to follow a
    // load.
    m_selected = -1;
    return true;
}

// Adds one entry for each image name, layer by layer, with null for a picture not found.
// UpdateScene finds a layer's first picture by counting names: with 2, 0 and 1 names, the third
// layer's picture is entry 2. Dropping the nulls would shift every later layer.
void CBackgroundPlaneManager::loadImages(BackdropPlane& plane)
{
    if (plane.loaded) return;
    for (const BackdropLayer& layer : plane.layers)
        for (const std::string& image : layer.texts) {
            qvImage* loaded = qv_Image_Load(image.c_str());
            if (!loaded) qv_DebugPrintf("backdrop: plane %d: image \"%s\" not found\n", int(plane.id), image.c_str());
            plane.images.push_back(loaded);
        }
    // Set even when pictures were missing, so they are not looked for again.
    plane.loaded = true;
}

// Loads each plane that has no images yet, holding the lock only to look up names and to hand over
// results, so selection and drawing can go on meanwhile.
void CBackgroundPlaneManager::LoadRemainingPlanes()
{
    m_loading.store(true);
    std::vector<int32_t> ids;
    {
        // Ids are collected rather than pointers, because a new Parse may replace the records once
        // the lock is free.
        std::lock_guard<std::mutex> hold(m_lock);
        for (const BackdropPlane& plane : m_planes)
            if (!plane.loaded) ids.push_back(plane.id);
    }
    for (int32_t id : ids) {
        // The images are read without the lock; the record takes them under it.
        BackdropPlane scratch;
        {
            std::lock_guard<std::mutex> hold(m_lock);
            const BackdropPlane* plane = find(id);
            // The plane went away since the ids were collected.
            if (!plane) continue;
            for (int i = 0; i < 5; ++i) scratch.layers[i].texts = plane->layers[i].texts;
            scratch.id = id;
        }
        loadImages(scratch);
        // Declared after scratch, so the lock is let go before scratch is destroyed. If the plane
        // vanished or was loaded in the meantime, scratch still owns its images and releases them
        // then.
        std::lock_guard<std::mutex> hold(m_lock);
        for (BackdropPlane& plane : m_planes)
            if (plane.id == id && !plane.loaded) {
                // Emptying scratch passes ownership to the record; otherwise scratch's destructor
                // would release images the plane now uses.
                plane.images = std::exchange(scratch.images, {});
                plane.loaded = true;
            }
    }
    m_loading.store(false);
}

// The caller must hold m_lock, and the pointer is good only while it stays held. It cannot lock
// here itself, since std::mutex is not recursive.
const BackdropPlane* CBackgroundPlaneManager::find(int32_t id) const
{
    for (const BackdropPlane& plane : m_planes)
        if (plane.id == id) return &plane;
    return nullptr;
}

// An unknown id returns false and leaves the selection, glow, grade and camera path as they were.
// The plane may be selected before its pictures are loaded.
bool CBackgroundPlaneManager::SelectPlane(int32_t id)
{
    std::string path;
    {
        std::lock_guard<std::mutex> hold(m_lock);
        const BackdropPlane* plane = find(id);
        if (!plane) return false;
        m_selected = id;
        m_glow = plane->glow;
        m_grade = plane->grade;
        // Copied so that the path calls below run without the lock.
        path = plane->path;
    }
    if (CCameraSplinePathing* paths = CCameraSplinePathing::Get()) {
        // A plane with no path, or one whose path cannot be selected, clears the previous plane's
        // path instead of keeping it.
        if (path.empty() || !paths->SelectPath(path)) paths->ClearPath();
        paths->SetProgress(0.0f);
    }
    return true;
}

// Falls back to selecting the current plane again, which restarts its camera path. After a load
// nothing is selected, so Reselect(7) returns false if there is no plane 7.
bool CBackgroundPlaneManager::Reselect(int32_t preferred)
{
    if (preferred >= 0 && SelectPlane(preferred)) return true;
    return SelectPlane(SelectedPlane());
}

int32_t CBackgroundPlaneManager::SelectedPlane() const
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_selected;
}

int CBackgroundPlaneManager::NumPlanes() const
{
    std::lock_guard<std::mutex> hold(m_lock);
    return int(m_planes.size());
}

// Returns a copy, so the result outlives the lock; an unknown id gives an empty string.
std::string CBackgroundPlaneManager::NameKey(int32_t id) const
{
    std::lock_guard<std::mutex> hold(m_lock);
    const BackdropPlane* plane = find(id);
    return plane ? plane->nameKey : std::string();
}

// Copies everything but the images, which have one owner. Whatever out held before is released,
// and it comes back marked unloaded; an unknown id leaves it untouched.
bool CBackgroundPlaneManager::PlaneRecord(int32_t id, BackdropPlane& out) const
{
    std::lock_guard<std::mutex> hold(m_lock);
    const BackdropPlane* plane = find(id);
    if (!plane) return false;
    out.ReleaseImages();
    out.id = plane->id;
    out.nameKey = plane->nameKey;
    out.glow = plane->glow;
    out.grade = plane->grade;
    out.path = plane->path;
    out.second = plane->second;
    out.counters[0] = plane->counters[0];
    out.counters[1] = plane->counters[1];
    for (int i = 0; i < 5; ++i) out.layers[i] = plane->layers[i];
    return true;
}

bool CBackgroundPlaneManager::PlaneLoaded(int32_t id) const
{
    std::lock_guard<std::mutex> hold(m_lock);
    const BackdropPlane* plane = find(id);
    return plane && plane->loaded;
}

// Meant to run once a frame, since it counts frames for the selected plane. The camera path
// advances outside the lock, even with no plane selected.
void CBackgroundPlaneManager::Advance(float seconds)
{
    {
        std::lock_guard<std::mutex> hold(m_lock);
        for (BackdropPlane& plane : m_planes)
            if (plane.id == m_selected) {
                m_glow = plane.glow;
                m_grade = plane.grade;
                ++plane.counters[0]; // frames shown
            }
    }
    if (CCameraSplinePathing* paths = CCameraSplinePathing::Get()) paths->Advance(seconds);
}

int CBackgroundPlaneManager::SelectPlane(IStack& stack)
{
    // -1 matches no plane, as parsed ids start at 0.
    int32_t id = -1;
    stack.PopS32(id);
    stack.PushBool(SelectPlane(id));
    return 1;
}

int CBackgroundPlaneManager::GetSelectedPlane(IStack& stack)
{
    stack.PushS32(SelectedPlane());
    return 1;
}

int CBackgroundPlaneManager::GetNumPlanes(IStack& stack)
{
    stack.PushS32(NumPlanes());
    return 1;
}

int CBackgroundPlaneManager::GetPlaneNameKey(IStack& stack)
{
    int32_t id = -1;
    stack.PopS32(id);
    const std::string key = NameKey(id);
    // An unknown plane and one without a name key both pass null instead of an empty string.
    stack.PushChars(key.empty() ? nullptr : key.c_str());
    return 1;
}

int CBackgroundPlaneManager::IsLoading(IStack& stack)
{
    stack.PushBool(Loading());
    return 1;
}

int CBackgroundPlaneManager::GetGlow(IStack& stack)
{
    // The lock is held through the push because SelectPlane and Advance rewrite this string in
    // place.
    std::lock_guard<std::mutex> hold(m_lock);
    stack.PushString(m_glow);
    return 1;
}

int CBackgroundPlaneManager::GetColourGrade(IStack& stack)
{
    std::lock_guard<std::mutex> hold(m_lock);
    stack.PushString(m_grade);
    return 1;
}

// ---- the scene ---------------------------------------------------------------------------------------

void CBackgroundPlaneManager::ReleaseScene()
{
    // The pictures are not released here: they belong to the plane records.
    for (SceneLayer& layer : m_scene) {
        if (layer.lump) qv_Lump_Destroy(layer.lump);
        if (layer.material) qv_Material_Release(layer.material);
        if (layer.colour) layer.colour->Release(); // the lump's reference went with it: this deletes
    }
    m_scene.clear();
    // Forgetting the root and plane makes the next UpdateScene with a root build the layers anew.
    m_sceneRoot = nullptr;
    m_scenePlane = -1;
    m_sceneLoaded = false;
}

// Hides or shows the lumps already built and remembers the choice for those UpdateScene builds
// later. Hidden layers are still positioned, which FlatLayers relies on.
void CBackgroundPlaneManager::SetDrawnFlat(bool flat)
{
    m_flat = flat;
    for (SceneLayer& layer : m_scene) {
        if (!layer.lump) continue;
        if (flat) layer.lump->flags |= LUMP_OBJECT_HIDDEN;
        else layer.lump->flags &= ~uint32_t(LUMP_OBJECT_HIDDEN);
    }
}

// Lists the layers far to near, in the scene's order, with the positions set by the last
// UpdateScene. The pictures are borrowed from the plane records and must not be released by the
// caller.
std::vector<CBackgroundPlaneManager::FlatLayer> CBackgroundPlaneManager::FlatLayers() const
{
    std::vector<FlatLayer> out;
    for (const SceneLayer& layer : m_scene) {
        if (!layer.lump || !layer.picture) continue;
        FlatLayer flat;
        flat.picture = layer.picture;
        flat.x = layer.lump->matrix.P.x, flat.y = layer.lump->matrix.P.y, flat.z = layer.lump->matrix.P.z;
        flat.width = layer.width, flat.height = layer.height;
        flat.colour = layer.tint;
        flat.additive = layer.additive;
        out.push_back(flat);
    }
    return out;
}

void CBackgroundPlaneManager::UpdateScene(QV::Lump* root, const qvV3& camera, float fieldOfView, float aspect)
{
    if (!root) return;
    std::unique_lock<std::mutex> hold(m_lock);
    const BackdropPlane* plane = find(m_selected);
    // Being loaded is part of the comparison below, so a plane selected early shows nothing at
    // first and is built on the first call after its pictures arrive.
    const bool loaded = plane && plane->loaded;
    if (root != m_sceneRoot || m_selected != m_scenePlane || loaded != m_sceneLoaded || fieldOfView != m_sceneFov ||
        aspect != m_sceneAspect) {
        hold.unlock();
        ReleaseScene();
        hold.lock();
        // The records may have been replaced while the lock was free, so the earlier pointer
        // cannot be used again. From here the lock stays held, because the build reads the plane
        // and its pictures.
        plane = find(m_selected);
        m_sceneRoot = root;
        m_scenePlane = m_selected;
        m_sceneLoaded = plane && plane->loaded;
        m_sceneFov = fieldOfView;
        m_sceneAspect = aspect;
        if (plane && plane->loaded) {
            // The camera's field of view is the half angle across: at distance d the view is
            // 2 d tan(fov) wide and that over the aspect high.
            const float halfTan = std::tan(std::clamp(fieldOfView, 1.0f, 85.0f) * 0.017453292f);
            const float viewAspect = aspect > 0.1f ? aspect : 16.0f / 9.0f;
            size_t image = 0;
            for (int i = 0; i < 5; ++i) {
                const BackdropLayer& layer = plane->layers[i];
                // Only the first picture of each layer is drawn.
                qvImage* picture = !layer.texts.empty() && image < plane->images.size() ? plane->images[image] : nullptr;
                // Steps past all of the layer's names, also when its picture is missing, to stay
                // in line with the list loadImages made.
                image += layer.texts.size();
                if (!picture) continue;
                // A zero or negative scale counts as 1.
                const float scale = layer.values[2] > 0.0f ? layer.values[2] : 1.0f;
                // The picture covers the whole view, its own shape kept, with room for the camera's
                // drift along its path and the layer's parallax.
                const float pictureAspect =
                    picture->width > 0 && picture->height > 0 ? float(picture->width) / float(picture->height) : 1.0f;
                const float viewWidth = 2.0f * layer.distance * halfTan;
                // Takes the larger of the width needed to span the view and the width needed to
                // reach its height. At distance 100 and 45 degrees the view is 200 wide, and 100
                // high at aspect 2. A square picture gets max(200, 100) = 200; one four times as
                // wide as high gets max(200, 400) = 400, which makes it 100 high.
                const float cover = std::max(viewWidth, viewWidth / viewAspect * pictureAspect);
                const float width = cover * COVER_MARGIN * scale;
                const float height = width / pictureAspect;
                SceneLayer built;
                built.material = new QV::Material();
                qv_Material_Init(built.material, "backdrop_layer", 0xFFFFFFFFu, picture,
                                 layer.flag ? QV_BLEND_MODE_ADDITIVE : QV_BLEND_MODE_NORMAL, false);
                built.material->drawFlags |= QV_MDF_ALWAYS_TRANSLUCENT | QV_MDF_DOUBLE_SIDED | QV_MDF_UNPICKABLE;
                // The backdrop has no lights: a layer shines by its own colour (the tint).
                built.material->emissive.Set(float((layer.colour >> 16) & 0xFF) / 255.0f,
                                             float((layer.colour >> 8) & 0xFF) / 255.0f, float(layer.colour & 0xFF) / 255.0f,
                                             1.0f);
                qv_Material_Rebuild(built.material, QV_MATERIAL_REBUILD_ALL);
                // The scene keeps its own reference beside the lump's and gives it up in
                // ReleaseScene.
                built.colour = new QV::FloatColour(layer.colour);
                const std::string name = "backdrop layer " + std::to_string(i);
                built.lump = qv_Lump_New(name.c_str());
                if (QV::Model* model = qv_FormMesh_HalfSpaceDefault(width, height)) {
                    qv_Model_ReplaceMaterial(model, built.material, nullptr);
                    qv_Lump_SetObject(built.lump, model);
                }
                qv_Lump_SetColour(built.lump, built.colour);
                // Nearer layers are drawn later: the list is kept far to near.
                built.distance = layer.distance;
                built.factor = layer.factor;
                // Exactly -1 in x or y counts as no offset.
                built.x = layer.values[0] == -1.0f ? 0.0f : layer.values[0];
                built.y = layer.values[1] == -1.0f ? 0.0f : layer.values[1];
                built.picture = picture;
                built.width = width, built.height = height;
                built.tint = layer.colour;
                built.additive = layer.flag != 0;
                // Layers built while flat drawing is on must start hidden, as SetDrawnFlat reaches
                // only those that exist when it is called.
                if (m_flat) built.lump->flags |= LUMP_OBJECT_HIDDEN;
                m_scene.push_back(built);
            }
            // The sort is stable, so layers at equal distance keep their file order.
            std::stable_sort(m_scene.begin(), m_scene.end(),
                             [](const SceneLayer& a, const SceneLayer& b) { return a.distance > b.distance; });
            // Attached only after sorting, because the order under the root has to be far to near.
            for (SceneLayer& layer : m_scene) qv_Lump_AttachLast(layer.lump, root);
        }
    }
    for (SceneLayer& layer : m_scene) {
        // Factor 0 moves the layer with the camera, so it seems fixed in the view; factor 1 leaves
        // it in place, so it slides by fully. With factor 0.25, x 2 and camera x 8, the layer sits
        // at 2 + 8 * 0.75 = 8, a shift of 2 against the camera.
        const float follow = 1.0f - std::clamp(layer.factor, 0.0f, 1.0f);
        // Depth follows the camera in full, so a layer keeps its distance and still covers the
        // view as the camera moves forward.
        layer.lump->matrix.P = {layer.x + camera.x * follow, layer.y + camera.y * follow, camera.z + layer.distance};
    }
}

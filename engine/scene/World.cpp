/*
 * Keeps the list of worlds and readies one for drawing. Lights and cameras are registered from a
 * lump tree; qv_World_Prepare then works from those registrations, bringing the matrices of
 * cameras and active lights up to date and filling the shadow lists, the active lights and the
 * small light set. Each light entry remembers what was last seen of its light, and a difference
 * raises the world's lightGeneration, which tells holders of older results that the lights are no
 * longer the same.
 */
#include "engine/scene/World.h"

#include "engine/scene/Camera.h"
#include "engine/scene/Lump.h"

#include <algorithm>
#include <new>

namespace {

// Shared by all worlds: the linked list in order of creation, the stamp that each preparation
// advances, and the world prepared last. preparing is not cleared when a preparation ends.
struct Worlds {
    qvWorld* head = nullptr;
    qvWorld* tail = nullptr;
    qvWorld* defaultWorld = nullptr;
    uint32_t passStamp = 0;
    qvWorld* preparing = nullptr;
    void (*sort)(std::vector<QV::SceneLight*>&) = nullptr;
};

// Built on first use, so it is ready even for a call made while other statics are still being
// constructed.
Worlds& State()
{
    static Worlds worlds;
    return worlds;
}

QV::SceneLight* LightOf(QV::Lump* lump) { return lump ? dynamic_cast<QV::SceneLight*>(lump->object) : nullptr; }
QV::Camera* CameraOf(QV::Lump* lump) { return lump ? dynamic_cast<QV::Camera*>(lump->object) : nullptr; }

// Brings a lump's ancestors below the root, then the lump, up to the pass.
void UpdateUp(const qvLumpPass& pass, QV::Lump* lump)
{
    // Parents go first because a lump's world matrix builds on its parent's: for root, A, B it
    // updates A, then B. The climb stops below the root, whose matrix the preparation sets itself.
    if (lump->parent && lump->parent != pass.root) UpdateUp(pass, lump->parent);
    qv_Lump_UpdateWorldMatrix(pass, lump, pass.stamp);
}

// Lists the lumps that are active with their object shown. LUMP_NO_DESCEND ends the walk only at a
// lump whose object is hidden; a shown one still has its children visited.
void ShadowWalk(qvWorld& world, const qvLumpPass& pass, QV::Lump* lump)
{
    const uint32_t f = lump->flags;
    if ((f & (LUMP_ACTIVE | LUMP_OBJECT_HIDDEN)) == LUMP_ACTIVE) {
        qv_Lump_UpdateWorldMatrix(pass, lump, pass.stamp);
        if (f & LUMP_SHADOW_LIST_1) world.shadowList1.push_back(lump);
        if (f & LUMP_SHADOW_LIST_2) world.shadowList2.push_back(lump);
    } else if ((f & (LUMP_ACTIVE | LUMP_NO_DESCEND)) != LUMP_ACTIVE) {
        return;
    } else if (lump->child) {
        // An active lump with a hidden object is not listed itself, but its children need its
        // matrix. Without children the update is skipped.
        qv_Lump_UpdateWorldMatrix(pass, lump, pass.stamp);
    }
    for (QV::Lump* c = lump->child; c; c = c->next) ShadowWalk(world, pass, c);
}

// Leaves room for at least four more elements, growing by doubling: size 8 with capacity 10
// reserves 20.
template <class T>
void MakeRoom(std::vector<T>& v)
{
    if (v.capacity() < v.size() + 4) v.reserve(std::max(v.size() + 4, v.capacity() * 2));
}

} // namespace

// The entry goes while world is still known; a second call then finds no world and leaves the set
// alone.
void QV::SceneLight::Detach(Lump* lump)
{
    if (world) qv_LightShadowSet_Remove(world, lump);
    world = nullptr;
    ownerLump = nullptr;
}

qvWorld* qv_World_Create(const char* name)
{
    qvWorld* world = nullptr;
    try {
        world = new qvWorld();
        world->name = name ? name : "";
        world->root = qv_Lump_New("UniverseRoot");
    } catch (const std::bad_alloc&) {
        delete world;
        return nullptr;
    }
    // The world is linked only once it and its root exist, so a failed allocation leaves the list
    // untouched.
    Worlds& s = State();
    world->prev = s.tail;
    if (s.tail) s.tail->next = world;
    else s.head = world;
    s.tail = world;
    return world;
}

// A creation that fails leaves defaultWorld null, and the next call tries again.
qvWorld* qv_World_GetDefault()
{
    Worlds& s = State();
    if (!s.defaultWorld) s.defaultWorld = qv_World_Create("DefaultWorld");
    return s.defaultWorld;
}

qvWorld* qv_World_Find(const char* name)
{
    // Makes sure the default world is on the list, so it can be found by name before anything else
    // has asked for it.
    qv_World_GetDefault();
    if (!name) return nullptr;
    for (qvWorld* w = State().head; w; w = w->next)
        if (w->name == name) return w;
    return nullptr;
}

qvWorld* qv_World_ListHead() { return State().head; }
uint32_t qv_World_PassStamp() { return State().passStamp; }
qvWorld* qv_World_BeingPrepared() { return State().preparing; }
void qv_World_SetLightSort(void (*sort)(std::vector<QV::SceneLight*>&)) { State().sort = sort; }

void qv_LightShadowSet_Remove(qvWorld* world, QV::Lump* lump)
{
    if (!world) return;
    auto& e = world->lightEntries;
    const size_t before = e.size();
    e.erase(std::remove_if(e.begin(), e.end(), [&](const qvWorldLightEntry& x) { return x.lump == lump; }), e.end());
    // The generation moves only if an entry really went, so a removal that finds nothing does not
    // invalidate what was made from the lights.
    if (e.size() != before) ++world->lightGeneration;
}

void qv_World_RemoveCamera(qvWorld* world, QV::Lump* lump)
{
    if (!world) return;
    auto it = std::find(world->cameras.begin(), world->cameras.end(), lump);
    if (it != world->cameras.end()) world->cameras.erase(it);
}

namespace {
struct AddContext {
    qvWorld* world;
};
} // namespace

void qv_World_AddLights(qvWorld* world, QV::Lump* root)
{
    if (!world) return;
    AddContext context{world};
    qv_Lump_ForEach(
        root,
        [](QV::Lump* lump, void* user) {
            qvWorld* w = static_cast<AddContext*>(user)->world;
            QV::SceneLight* light = LightOf(lump);
            if (!light) return 0;
            for (const qvWorldLightEntry& e : w->lightEntries)
                if (e.lump == lump) return 0;
            w->lightEntries.push_back(qvWorldLightEntry{lump});
            ++w->lightGeneration;
            // The old world lists the light under its former owner, so this must run before
            // ownerLump is overwritten.
            if (light->world && light->world != w) qv_LightShadowSet_Remove(light->world, light->ownerLump);
            light->ownerLump = lump;
            light->world = w;
            return 0;
        },
        &context);
}

void qv_World_AddCameras(qvWorld* world, QV::Lump* root)
{
    if (!world) return;
    AddContext context{world};
    qv_Lump_ForEach(
        root,
        [](QV::Lump* lump, void* user) {
            qvWorld* w = static_cast<AddContext*>(user)->world;
            QV::Camera* camera = CameraOf(lump);
            if (!camera) return 0;
            w->cameras.push_back(lump);
            // The new entry is already at the end and the removal takes the first match, so adding
            // a camera again to the same world moves it to the end instead of losing it.
            if (camera->world) qv_World_RemoveCamera(camera->world, camera->owner ? camera->owner : lump);
            camera->world = w;
            return 0;
        },
        &context);
}

// Takes the tree's lights out of their worlds' light sets. Unlike Detach it leaves ownerLump as it
// was.
void qv_Lump_ReleaseLightShadowMaps(QV::Lump* root)
{
    for (QV::Lump* l = root; l; l = qv_Lump_NextInTree(l, root)) {
        QV::SceneLight* light = LightOf(l);
        if (!light || !light->world) continue;
        qv_LightShadowSet_Remove(light->world, light->ownerLump ? light->ownerLump : l);
        light->world = nullptr;
    }
}

void qv_World_Prepare(qvWorld* world)
{
    if (!world) return;
    Worlds& s = State();
    const uint32_t stamp = ++s.passStamp;
    s.preparing = world;
    if (world->root) {
        // The pass carries the lightsChanged of the preceding preparation, which is reset further
        // down.
        qvLumpPass pass{stamp, world->root, world->lightsChanged};
        world->root->worldMatrix = world->root->matrix;
        MakeRoom(world->lightEntries);
        MakeRoom(world->cameras);
        MakeRoom(world->shadowList1);
        MakeRoom(world->shadowList2);
        world->shadowList1.clear();
        world->shadowList2.clear();

        for (QV::Lump* lump : world->cameras) {
            if (QV::Camera* camera = CameraOf(lump))
                camera->flags &= ~(QV_CAMERA_VIEW_VALID | QV_CAMERA_VIEWPROJ_VALID);
            UpdateUp(pass, lump);
        }

        // Covers every listed light, active or not, and stays true when there are none.
        world->allDirectional = true;
        bool anyShadowed = false;
        for (const qvWorldLightEntry& e : world->lightEntries) {
            QV::SceneLight* light = LightOf(e.lump);
            if (!light) continue;
            if (light->ShadowMapsReady()) anyShadowed = true;
            if (light->LightKind() != 1) world->allDirectional = false;
        }
        // Until some listed light has its shadow maps ready, both shadow lists stay empty and the
        // tree is not walked.
        if (anyShadowed) ShadowWalk(*world, pass, world->root);

        MakeRoom(world->activeLights);
        world->activeLights.clear();
        world->lightsChanged = false;
        for (qvWorldLightEntry& e : world->lightEntries) {
            QV::Lump* lump = e.lump;
            QV::SceneLight* light = LightOf(lump);
            const bool active = lump->flags & LUMP_ACTIVE;
            if (active && light) {
                UpdateUp(pass, lump);
                world->activeLights.push_back(light);
                light->PlaceFromMatrix(lump->worldMatrix);
                // One moved light a frame has its stored matrix refreshed; the next moved one
                // is found again on the following preparation.
                if (!world->lightsChanged && light->LightKind() != 1 && !qv_M34_Equal(e.matrix, lump->worldMatrix)) {
                    world->lightsChanged = true;
                    e.matrix = lump->worldMatrix;
                }
            }
            // This also sets lightsChanged, so a moved light later in the list waits for the next
            // preparation to have its matrix stored.
            if (e.active != active) {
                world->lightsChanged = true;
                e.active = active;
            }
        }

        if (world->lightsChanged) ++world->lightGeneration;
        for (QV::SceneLight* light : world->activeLights) light->UpdateState();
        // A light that changed where it stands (its reach or cone set, its shadow maps made or
        // dropped, its projection given a texture) makes the models' lists anew as a move does.
        bool readChanged = false;
        for (qvWorldLightEntry& e : world->lightEntries) {
            QV::SceneLight* light = LightOf(e.lump);
            const int kind = light ? light->LightKind() : -1;
            const float range = light ? light->Range() : 0, cone = light ? light->ConeDegrees() : 0;
            const uint8_t layout = light ? qv_Light_LayoutFlags(*light) : 0;
            if (kind != e.kind || range != e.range || cone != e.cone || layout != e.layout) {
                readChanged = true;
                e.kind = kind, e.range = range, e.cone = cone, e.layout = layout;
            }
        }
        // Skipped when the generation has already risen above, so these two checks raise it at
        // most once a preparation.
        if (readChanged && !world->lightsChanged) ++world->lightGeneration;
        // Sorting comes before the set is filled, since the order decides which lights get its
        // four places.
        if (s.sort) s.sort(world->activeLights);
        world->lightSetCount = 0;
        for (QV::SceneLight* light : world->activeLights) {
            const int kind = light->LightKind();
            // Kinds in the order 1, 3, 2, 0, 4, 0 give 1, 2, 0, 4: the 3 is passed over and the
            // last 0 finds the set full.
            if (world->lightSetCount < 4 && (kind == 0 || kind == 1 || kind == 2 || kind == 4))
                world->lightSet[world->lightSetCount++] = light;
        }
    }
    world->frameByte = false;
}

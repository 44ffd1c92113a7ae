#include "engine/scene/SteadyCapture.h"

#include "engine/render/ModelGroup.h"
#include "engine/render/RenderUtil.h"
#include "engine/scene/Lump.h"
#include "engine/scene/LumpChanges.h"
#include "engine/scene/LumpObject.h"
#include "engine/scene/Model.h"
#include "engine/scene/ModelData.h"
#include "engine/scene/SceneCapture.h"
#include "engine/scene/World.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

using namespace QV;

namespace {

bool SameMatrix(const qvM34& a, const qvM34& b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

bool SameFloat(float a, float b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// A view that keeps changing is listed for keeping once in this many walks.
constexpr uint32_t kWalksBetweenTries = 8;

// The captures that exist, so that a lump or object going away can drop those that list it.
struct Registry {
    std::mutex mutex;
    std::vector<qvSteadyCapture*> captures;
};
Registry& Captures()
{
    static Registry* registry = new Registry; // left at exit: captures may outlive any static
    return *registry;
}

// A checked run of the program: its tracked trees keep who told them of a change from the start.
bool CheckToldFromStart()
{
    const bool on = std::getenv("BRANNOC_CHECK_TOLD_TREES") != nullptr;
    if (on) qv_Lump_KeepTellers(true);
    return on;
}
bool g_checkTold = CheckToldFromStart();
std::atomic<uint64_t> g_untold{0};
std::atomic<uint64_t> g_trackedTries{0}; // a checked run's kept captures of tracked trees that reached their lumps
std::atomic<uint64_t> g_checkedTold{0};  // of them, those whose tree told no change (compared all the same)
std::atomic<uint64_t> g_unseen{0};       // of them, those whose tree told a change none of the view's lumps showed

// A checked run says how many kept captures of tracked trees came as far as their lumps (the
// view, materials and models as they were), how many of those trees had told no change (each
// compared lump by lump all the same), how many untold changes it found and how many told changes
// none of the view's lumps showed: after 1 and 10, then every 100, so its log shows what the
// check covered, and a window of frames can be read off it.
void SayChecked(uint64_t tries)
{
    if (tries != 1 && tries != 10 && tries % 100 != 0) return;
    std::printf("render: checked: %llu kept captures of tracked trees came to their lumps, %llu of them told no change, %llu untold changes, %llu told changes none of the view's lumps showed\n",
                static_cast<unsigned long long>(tries), static_cast<unsigned long long>(g_checkedTold.load(std::memory_order_relaxed)),
                static_cast<unsigned long long>(g_untold.load(std::memory_order_relaxed)), static_cast<unsigned long long>(g_unseen.load(std::memory_order_relaxed)));
    std::fflush(stdout);
}

// What of a lump differs from what a capture kept of it, and where the lump hangs (its name and
// its parents' up to the root), so a checked run names the writer that did not tell.
std::string DescribeChange(const Lump* l, const char* what)
{
    std::string where;
    int depth = 0;
    for (const Lump* at = l; at && depth < 8; at = at->parent, ++depth) {
        if (!where.empty()) where += " < ";
        where += at->name ? at->name : "unnamed";
    }
    if (depth == 8) where += " < ...";
    return std::string(what) + " of " + where;
}

// A checked run reports each different untold change once, up to this many.
constexpr size_t kUntoldReports = 24;

void ReportUntold(const std::string& change)
{
    static std::mutex mutex;
    static std::vector<std::string> reported;
    std::lock_guard<std::mutex> lock(mutex);
    if (std::find(reported.begin(), reported.end(), change) != reported.end()) return;
    if (reported.size() > kUntoldReports) return;
    reported.push_back(change);
    if (reported.size() > kUntoldReports)
        std::printf("render: error: more lumps of tracked trees changed without telling (not listed)\n");
    else
        std::printf("render: error: a lump of a tracked tree changed without telling: %s\n", change.c_str());
    std::fflush(stdout);
}

// A checked run reports each different set of tellers of a change no lump of the view showed
// once, up to kUntoldReports, and counts them all.
void ReportUnseen(const std::string& tellers)
{
    g_unseen.fetch_add(1, std::memory_order_relaxed);
    static std::mutex mutex;
    static std::vector<std::string> reported;
    std::lock_guard<std::mutex> lock(mutex);
    if (reported.size() >= kUntoldReports || std::find(reported.begin(), reported.end(), tellers) != reported.end()) return;
    reported.push_back(tellers);
    std::printf("render: checked: a tracked tree told a change none of its view's lumps showed: %s\n", tellers.c_str());
    std::fflush(stdout);
}

} // namespace

void qv_Steady_CheckToldTrees(bool on)
{
    g_checkTold = on;
    qv_Lump_KeepTellers(on);
}

uint64_t qv_Steady_UntoldChanges()
{
    return g_untold.load(std::memory_order_relaxed);
}

uint64_t qv_Steady_ToldUnseen()
{
    return g_unseen.load(std::memory_order_relaxed);
}

qvSteadyCapture::qvSteadyCapture()
{
    Registry& r = Captures();
    std::lock_guard<std::mutex> lock(r.mutex);
    r.captures.push_back(this);
}

qvSteadyCapture::~qvSteadyCapture()
{
    Registry& r = Captures();
    std::lock_guard<std::mutex> lock(r.mutex);
    r.captures.erase(std::find(r.captures.begin(), r.captures.end(), this));
}

void qv_Steady_Forget(const void* thing)
{
    Registry& r = Captures();
    std::lock_guard<std::mutex> lock(r.mutex);
    for (qvSteadyCapture* c : r.captures) c->Forget(reinterpret_cast<uintptr_t>(thing));
}

void qvSteadyCapture::Forget(uintptr_t thing)
{
    if (std::binary_search(held.begin(), held.end(), thing)) forgotten.store(true, std::memory_order_relaxed);
}

qvSteadyView qv_Steady_ViewOf(const SceneCapture& capture, const Lump* scene, const qvV3& eye)
{
    qvSteadyView v;
    std::memcpy(v.viewProjection, capture.viewProjection, sizeof v.viewProjection);
    v.view = capture.drawView.view;
    v.camera = capture.camera;
    v.eye = eye;
    v.world = capture.world;
    v.lightGeneration = capture.world ? capture.world->lightGeneration : 0;
    v.scene = scene;
    v.renderTarget = capture.renderTarget;
    qv_Model_GetPassSwitches(v.passSwitch, v.overrideSwitch);
    const qvModelMaterialHooks& hooks = qv_Model_MaterialHooks();
    v.defaultMaterial = hooks.defaultMaterial ? hooks.defaultMaterial() : nullptr;
    return v;
}

qvSteadyCapture::MaterialState qvSteadyCapture::StateOf(Material* material)
{
    const qvModelMaterialHooks& h = qv_Model_MaterialHooks();
    MaterialState s{material, 0, 0, false, nullptr};
    if (!material) return s;
    s.flags = h.flags ? h.flags(material) : 0;
    s.secondary = h.secondaryFlags ? h.secondaryFlags(material) : 0;
    s.notDrawn = h.notDrawn && h.notDrawn(material);
    s.alternative = h.alternative ? h.alternative(material) : nullptr;
    return s;
}

bool qvSteadyCapture::Unchanged(const qvSteadyView& v) const
{
    return std::memcmp(made.viewProjection, v.viewProjection, sizeof v.viewProjection) == 0 && SameMatrix(made.view, v.view) &&
           made.camera == v.camera && std::memcmp(&made.eye, &v.eye, sizeof v.eye) == 0 && made.world == v.world &&
           made.lightGeneration == v.lightGeneration && made.scene == v.scene && made.renderTarget == v.renderTarget &&
           made.passSwitch == v.passSwitch && made.overrideSwitch == v.overrideSwitch && made.defaultMaterial == v.defaultMaterial;
}

bool qvSteadyCapture::WantsWalk() const
{
    if (misses < 2) return true;
    // Every 8th walk after the second refusal in a row, then every 16th, up to every 64th.
    const uint32_t every = kWalksBetweenTries << std::min<uint32_t>((misses - 2) / 2, 3);
    return ++waited % every == 0;
}

void qvSteadyCapture::Keep(const SceneCapture& capture, const std::vector<uintptr_t>& visited, const qvSteadyView& view)
{
    kept = false;
    listsTaken = false;
    if (!capture.steady || !view.scene) {
        // Counted as a refusal: a view with such an object is listed again only now and then.
        ++misses;
        waited = 0;
        return;
    }
    gone = qv_Render_CapturedThingsGone();
    treeStamp = qv_Lump_TreeStamp(view.scene, &treeRoot);
    made = view;
    sceneParentWorld = view.scene->parent ? view.scene->parent->worldMatrix : qv_M34_Identity();
    lumps.clear();
    models.clear();
    groupStates.clear();
    materials.clear();
    std::vector<uintptr_t> holds;
    stamped.clear();
    std::vector<Material*> chosen;
    chosen.push_back(const_cast<Material*>(view.defaultMaterial));
    for (uintptr_t entry : visited) {
        Lump* l = reinterpret_cast<Lump*>(entry & ~uintptr_t(1));
        lumps.push_back(LumpState{l, (entry & 1) != 0, l->object, l->child, l->parent, l->next, l->flags, l->markBits, l->sceneValue, l->matrix,
                                  l->worldMatrix, l->colour});
        holds.push_back(reinterpret_cast<uintptr_t>(l));
        if (entry & 1) stamped.push_back(l);
        if (l->object) holds.push_back(reinterpret_cast<uintptr_t>(l->object));
        Model* model = l->object ? l->object->GetModel() : nullptr;
        if (!model) continue;
        holds.push_back(reinterpret_cast<uintptr_t>(model));
        // The colour field counts as a material where the group-material rule reads it as one.
        if (l->colour && ((l->flags & LUMP_MATERIAL_OVERRIDE) || !(l->flags & LUMP_OWN_COLOUR)))
            chosen.push_back(reinterpret_cast<Material*>(l->colour));
        if (std::any_of(models.begin(), models.end(), [model](const ModelState& m) { return m.model == model; })) continue;
        const qvModelData* prep = model->prep;
        ModelState m{model, prep, prep ? prep->material_groups.data() : nullptr, prep ? prep->material_groups.size() : 0, model->radius,
                     model->centre, groupStates.size()};
        if (prep)
            for (const qvModelGroup& g : prep->material_groups) {
                groupStates.push_back(GroupState{g.material, g.groupFlags, reinterpret_cast<const void*>(g.drawFilter)});
                chosen.push_back(g.material);
            }
        models.push_back(m);
    }
    for (int n = 0; n < 5; ++n)
        for (const qvCaptureItem& item : capture.lists[n]) chosen.push_back(item.material);
    std::sort(holds.begin(), holds.end());
    holds.erase(std::unique(holds.begin(), holds.end()), holds.end());
    {
        std::lock_guard<std::mutex> lock(Captures().mutex);
        held.swap(holds);
        forgotten.store(false, std::memory_order_relaxed);
    }
    std::sort(chosen.begin(), chosen.end());
    chosen.erase(std::unique(chosen.begin(), chosen.end()), chosen.end());
    // Each material and the alternative it names (the only one the rule goes on to).
    for (Material* m : chosen) {
        if (!m) continue;
        materials.push_back(StateOf(m));
        if (Material* alt = materials.back().alternative)
            if (!std::binary_search(chosen.begin(), chosen.end(), alt)) materials.push_back(StateOf(alt));
    }
    listsTaken = true;
}

void qvSteadyCapture::KeepLists(const SceneCapture& capture)
{
    if (!listsTaken) return;
    for (int n = 0; n < 5; ++n) lists[n].assign(capture.lists[n].begin(), capture.lists[n].end());
    lists[5].assign(capture.polyLines.begin(), capture.polyLines.end());
    kept = true;
    fresh = true;
    listsTaken = false;
}

bool qvSteadyCapture::Replay(SceneCapture& capture, const qvSteadyView& view)
{
    if (!kept) return false;
    if (misses >= 2 && !fresh) return false;
    fresh = false;
    auto miss = [this] {
        ++misses;
        waited = 0;
        return false;
    };
    if (gone != qv_Render_CapturedThingsGone() || forgotten.load(std::memory_order_relaxed)) {
        kept = false;
        return miss();
    }
    if (!Unchanged(view)) return miss();
    if (!SameMatrix(sceneParentWorld, view.scene->parent ? view.scene->parent->worldMatrix : qv_M34_Identity())) return miss();
    for (const MaterialState& m : materials) {
        const MaterialState now = StateOf(m.material);
        if (now.flags != m.flags || now.secondary != m.secondary || now.notDrawn != m.notDrawn || now.alternative != m.alternative) return miss();
    }
    for (const ModelState& m : models) {
        const qvModelData* prep = m.model->prep;
        if (prep != m.prep || !SameFloat(m.model->radius, m.radius) || std::memcmp(&m.model->centre, &m.centre, sizeof m.centre) != 0)
            return miss();
        if (!prep) continue;
        if (prep->material_groups.data() != m.groups || prep->material_groups.size() != m.groupCount) return miss();
        for (size_t g = 0; g < m.groupCount; ++g) {
            const qvModelGroup& now = prep->material_groups[g];
            const GroupState& was = groupStates[m.firstGroup + g];
            if (now.material != was.material || now.groupFlags != was.groupFlags || reinterpret_cast<const void*>(now.drawFilter) != was.drawFilter)
                return miss();
        }
    }
    // A tracked tree whose stamp is the one seen last has told of no change: its lumps are not
    // read (unless told trees are checked).
    const Lump* root = nullptr;
    const uint64_t stamp = qv_Lump_TreeStamp(view.scene, &root);
    const bool told = stamp != 0 && root == treeRoot && stamp == treeStamp;
    if (!told || g_checkTold) {
        const LumpState* changed = ChangedLump();
        if (told) { // a checked run: the tree said nothing changed
            g_checkedTold.fetch_add(1, std::memory_order_relaxed);
            if (changed) {
                g_untold.fetch_add(1, std::memory_order_relaxed);
                ReportUntold(DescribeChange(changed->lump, WhatChanged(*changed)));
            }
        }
        if (stamp != 0 && g_checkTold) {
            // A checked run names who told a change that none of the view's lumps shows.
            const std::string tellers = qv_Lump_TakeTellers(root);
            if (!told && !changed && root == treeRoot) ReportUnseen(tellers.empty() ? "not named (told before the check began)" : tellers);
        }
        if (stamp != 0 && g_checkTold) SayChecked(g_trackedTries.fetch_add(1, std::memory_order_relaxed) + 1);
        if (changed) return miss();
        treeRoot = root;
        treeStamp = stamp;
    }
    for (Lump* l : stamped) l->captureFrame = capture.frameCounter;
    for (int n = 0; n < 5; ++n) capture.lists[n].swap(lists[n]);
    capture.polyLines.swap(lists[5]);
    misses = 0;
    return true;
}

const char* qvSteadyCapture::WhatChanged(const LumpState& s)
{
    const Lump* l = s.lump;
    if (l->object != s.object) return "its object";
    if (l->child != s.child || l->next != s.next || l->parent != s.parent) return "its links";
    if (l->flags != s.flags) return "its flags";
    if (l->markBits != s.markBits) return "its mark";
    if (!SameFloat(l->sceneValue, s.sceneValue)) return "its sort bias";
    if (!SameMatrix(l->matrix, s.matrix)) return "its matrix";
    return "its world matrix";
}

const qvSteadyCapture::LumpState* qvSteadyCapture::ChangedLump() const
{
    constexpr size_t kAhead = 8; // lumps read from memory ahead of the one compared
    for (size_t i = 0; i < lumps.size(); ++i) {
        if (i + kAhead < lumps.size()) {
            const char* ahead = reinterpret_cast<const char*>(lumps[i + kAhead].lump);
            __builtin_prefetch(ahead);
            __builtin_prefetch(ahead + 64);
            __builtin_prefetch(ahead + 128);
            // (the colour, on the next line, is not read: qv_Lump_SetColour tells when it changes)
        }
        const LumpState& s = lumps[i];
        const Lump* l = s.lump;
        if (l->object != s.object || l->child != s.child || l->parent != s.parent || l->next != s.next || l->flags != s.flags ||
            l->markBits != s.markBits || !SameFloat(l->sceneValue, s.sceneValue) || !SameMatrix(l->matrix, s.matrix) ||
            !SameMatrix(l->worldMatrix, s.world))
            return &s;
    }
    return nullptr;
}

void qvSteadyCapture::GiveBack(SceneCapture& capture)
{
    for (int n = 0; n < 5; ++n) capture.lists[n].swap(lists[n]);
    capture.polyLines.swap(lists[5]);
    fresh = true;
}

// A view's capture kept from one frame to the next. A frame where nothing the capture read has
// changed draws the lists it kept (the blended one already in order) instead of walking its
// lumps, classifying, capturing and sorting again. What it compares, by value, before it uses
// them: the view (view-projection, view, camera lump and eye, world and its light generation,
// render target, the model pass switches, the default material); every model its lumps carry
// (its data, groups, bounds); every material the capture may have chosen (its flag words,
// whether it is drawn, its alternative); and every lump the walk visited, in order (its object,
// links, flags, static mark, sort bias, local and world matrices), unless the scene's tree is
// tracked and has told no change since (engine/scene/LumpChanges.h): then no lump is read. A
// lump's colour is not read again: qv_Lump_SetColour drops the captures that list the lump when
// it changes one, and nothing else writes it into a lump already in a scene. Anything a kept
// capture points at that goes away drops it unread: a lump or an object it listed
// (qv_Steady_Forget; one of another view going leaves it be), any material or viewport, or a
// change of the material hooks (qv_Render_CapturedThingsGone). A walk that meets an object whose
// capture is not steady keeps nothing; a view whose lumps keep changing is looked at again only
// now and then.
#pragma once

#include "engine/maths/Matrix.h"
#include "engine/scene/ModelDraw.h"

#include <atomic>
#include <cstdint>
#include <vector>

struct qvWorld;
struct qvModelData;
struct qvModelGroup;

namespace QV {
class Lump;
class LumpObject;
class Material;
class Model;
class ReferenceCount;
class SceneCapture;
} // namespace QV

// What a capture was made for.
struct qvSteadyView {
    float viewProjection[16] = {};
    qvM34 view = qv_M34_Identity();
    const QV::Lump* camera = nullptr;
    qvV3 eye = {};
    const qvWorld* world = nullptr;
    uint32_t lightGeneration = 0;
    const QV::Lump* scene = nullptr;
    bool renderTarget = false;
    bool passSwitch = false, overrideSwitch = false;
    const QV::Material* defaultMaterial = nullptr;
};
// A lump or lump object going away, or a lump given another colour: a kept capture that lists
// it is dropped before it reads it again (the others are kept). Called by their destructors and
// qv_Lump_SetColour.
void qv_Steady_Forget(const void* thing);

// Captures of tracked trees (engine/scene/LumpChanges.h) compare their lumps even when the tree
// told no change, and count each lump found changed that did not tell, reporting each different
// one once (what of it changed, its name and its parents'; for tests and checked runs); off at
// start unless BRANNOC_CHECK_TOLD_TREES is set.
void qv_Steady_CheckToldTrees(bool on);
uint64_t qv_Steady_UntoldChanges();
// Of a checked run's kept captures of tracked trees, those whose tree told a change that none of
// the view's lumps showed (a writer that tells without changing anything, or changes only lumps
// the view does not reach); each different set of tellers is reported once, by name.
uint64_t qv_Steady_ToldUnseen();

// The view of a capture of scene from camera (eye: where the blended sort measures from).
qvSteadyView qv_Steady_ViewOf(const QV::SceneCapture& capture, const QV::Lump* scene, const qvV3& eye);

class qvSteadyCapture {
public:
    qvSteadyCapture();
    ~qvSteadyCapture();
    qvSteadyCapture(const qvSteadyCapture&) = delete;
    qvSteadyCapture& operator=(const qvSteadyCapture&) = delete;
    // True when nothing has changed since the capture was kept: the capture's lists are then
    // the kept ones (the blended list in its order) and each lump the walk stamped is stamped
    // again; GiveBack must follow once they are drawn. False: the capture is untouched.
    bool Replay(QV::SceneCapture& capture, const qvSteadyView& view);
    void GiveBack(QV::SceneCapture& capture);
    // Whether the next walk should list its lumps for Keep (a view that keeps changing is kept
    // only every few frames).
    bool WantsWalk() const;
    // Right after a walk that listed its lumps (capture.visited): notes what its lists were made
    // from, unless the walk met an object that is not steady; KeepLists, once the blended list is
    // sorted, keeps the lists themselves.
    void Keep(const QV::SceneCapture& capture, const std::vector<uintptr_t>& visited, const qvSteadyView& view);
    void KeepLists(const QV::SceneCapture& capture);
    void Drop() { kept = false; }
    bool Kept() const { return kept; }

private:
    struct LumpState {
        QV::Lump* lump;
        bool stamps;
        QV::LumpObject* object;
        QV::Lump *child, *parent, *next;
        uint32_t flags, markBits;
        float sceneValue;
        qvM34 matrix, world;
        QV::ReferenceCount* colour;
    };
    struct ModelState {
        const QV::Model* model;
        const qvModelData* prep;
        const qvModelGroup* groups;
        size_t groupCount;
        float radius;
        qvV3 centre;
        size_t firstGroup; // into groupStates
    };
    struct GroupState {
        QV::Material* material;
        uint32_t groupFlags;
        const void* drawFilter;
    };
    struct MaterialState {
        QV::Material* material;
        uint32_t flags, secondary;
        bool notDrawn;
        QV::Material* alternative;
    };
    static MaterialState StateOf(QV::Material* material);
    bool Unchanged(const qvSteadyView& view) const;
    const LumpState* ChangedLump() const;                   // the first listed lump that is not as it was
    static const char* WhatChanged(const LumpState& state); // what of its lump differs
    friend void qv_Steady_Forget(const void* thing);
    void Forget(uintptr_t thing); // called with the captures' lock held

    bool kept = false;
    bool listsTaken = false; // Keep has noted a walk whose lists KeepLists is to take
    bool fresh = false;      // kept or drawn since the last refused replay
    uint64_t gone = 0;
    const QV::Lump* treeRoot = nullptr; // the tracked root over the scene and its stamp when last seen
    uint64_t treeStamp = 0;             // (0: the tree is not tracked)
    std::vector<uintptr_t> held;        // the lumps and objects listed, sorted
    std::atomic<bool> forgotten{false}; // one of them has gone (or a lump's colour changed)
    qvSteadyView made;
    qvM34 sceneParentWorld = qv_M34_Identity();
    std::vector<LumpState> lumps;
    std::vector<QV::Lump*> stamped; // the lumps the walk stamps, stamped again by a replay
    std::vector<ModelState> models;
    std::vector<GroupState> groupStates;
    std::vector<MaterialState> materials;
    std::vector<qvCaptureItem> lists[6]; // the five lists, then the poly-lines
    uint32_t misses = 0;                 // replays refused in a row
    mutable uint32_t waited = 0;         // walks not listed since the last miss
};

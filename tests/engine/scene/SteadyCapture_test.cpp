// A view's kept capture: drawn again only while everything it was made from is as it was. Each
// case makes a capture of a small scene of models, keeps it, changes one thing and asks for the
// kept capture again: refused for every change, taken (the same lists) for none.
#include "engine/scene/SteadyCapture.h"

#include "SceneTestModels.h"
#include "engine/maths/FloatColour.h"
#include "engine/scene/Lump.h"
#include "engine/scene/LumpChanges.h"
#include "engine/scene/Model.h"
#include "engine/scene/ModelData.h"
#include "engine/scene/SceneCapture.h"
#include "engine/scene/World.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace QV;

namespace {

// What the hooks read of a material here: its flag word and its alternative.
struct SteadyMaterial {
    uint32_t flags = 0;
    SteadyMaterial* alternative = nullptr;
};
SteadyMaterial* g_steadyDefault = nullptr;

SteadyMaterial& Of(const Material* m)
{
    return *reinterpret_cast<SteadyMaterial*>(const_cast<Material*>(m));
}
Material* AsMaterial(SteadyMaterial& m)
{
    return reinterpret_cast<Material*>(&m);
}

struct SteadyHooks {
    SteadyHooks()
    {
        qvModelMaterialHooks h;
        h.flags = [](const Material* m) { return Of(m).flags; };
        h.notDrawn = [](const Material* m) { return (Of(m).flags & 0x8000) != 0; };
        h.alternative = [](Material* m) { return Of(m).alternative ? AsMaterial(*Of(m).alternative) : nullptr; };
        h.defaultMaterial = [] { return g_steadyDefault ? AsMaterial(*g_steadyDefault) : nullptr; };
        qv_Model_SetMaterialHooks(h);
    }
    ~SteadyHooks() { qv_Model_SetMaterialHooks({}); }
};

Model* SteadyQuad(SteadyMaterial& material)
{
    Model* q = qv_Model_Create(4, 2);
    const qvV3 p[4] = {{-0.1f, -0.1f, 0}, {0.1f, -0.1f, 0}, {0.1f, 0.1f, 0}, {-0.1f, 0.1f, 0}};
    for (int i = 0; i < 4; ++i) q->geometry->vertices[i].position = p[i];
    const int f[2][3] = {{0, 2, 1}, {0, 3, 2}};
    for (int i = 0; i < 2; ++i) {
        for (int k = 0; k < 3; ++k) q->geometry->faces[i].corner[k] = f[i][k];
        q->geometry->faces[i].material = AsMaterial(material);
    }
    qv_Model_UpdateVertexBuffers(q, QV_MODEL_COMPILE_ALL);
    q->radius = 0.15f;
    return q;
}

bool NoDraw(Lump*, Material**, const qvM34&, qvModelGroup*)
{
    return true;
}

// The scene: a parent lump holding the scene lump, two lumps sharing the opaque model, an empty
// lump with a lump of the blended model below it; all within the identity view's volume.
struct SteadyScene {
    SteadyHooks hooks;
    SteadyMaterial solid, glass{0x8000000}, other, defaultMaterial;
    qvWorld* world = qv_World_Create("steady capture");
    Lump* top = qv_Lump_New("top");
    Lump* scene = qv_Lump_New("scene");
    Lump *first = nullptr, *second = nullptr, *empty = qv_Lump_New("empty"), *blended = nullptr;
    Model *opaqueModel = SteadyQuad(solid), *blendedModel = SteadyQuad(glass);
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    qvV3 eye{0, 0, -1};

    SteadyScene()
    {
        g_steadyDefault = &defaultMaterial;
        qv_Lump_Attach(scene, top);
        first = Place(opaqueModel, {-0.5f, 0, 0.5f}, scene);
        second = Place(opaqueModel, {0.5f, 0, 0.5f}, scene);
        qv_Lump_AttachLast(empty, scene);
        blended = Place(blendedModel, {0, 0.5f, 0.5f}, empty);
        opaqueModel->Release();
        blendedModel->Release();
    }
    ~SteadyScene()
    {
        qv_Lump_Destroy(top);
        g_steadyDefault = nullptr;
    }
    Lump* Place(Model* model, const qvV3& at, Lump* parent)
    {
        Lump* l = qv_Lump_CreateWithObject("model", model);
        l->matrix.P = at;
        qv_Lump_AttachLast(l, parent);
        return l;
    }
    // One capture of the scene (stamp: its pass), walked or, when asked, taken from kept.
    void Capture(SceneCapture& capture, qvSteadyCapture* kept, bool keep)
    {
        qv_Capture_BuildFrustum(identity, capture.frustum);
        std::vector<uintptr_t> visited;
        capture.visited = keep ? &visited : nullptr;
        qv_Capture_Walk(capture, scene);
        capture.visited = nullptr;
        if (keep) kept->Keep(capture, visited, qv_Steady_ViewOf(capture, scene, eye));
        qv_Capture_StableSortBackToFront(capture.lists[2], BackToFrontSorter(eye));
        if (keep) kept->KeepLists(capture);
    }
};

std::vector<Lump*> LumpsOf(const std::vector<qvCaptureItem>& items)
{
    std::vector<Lump*> out;
    for (const qvCaptureItem& i : items) out.push_back(i.lump);
    return out;
}

} // namespace

TEST(SteadyCapture, AnyChangeToWhatTheCaptureReadRefusesTheKeptOne)
{
    struct Case {
        const char* what;
        void (*change)(SteadyScene& s);
        bool taken;
    };
    const Case cases[] = {
        {"nothing", [](SteadyScene&) {}, true},
        {"the stamps only", [](SteadyScene& s) { s.first->worldStamp += 5; }, true},
        {"a lump moved", [](SteadyScene& s) { s.first->matrix.P.x += 0.01f; }, false},
        {"a lump's world matrix written", [](SteadyScene& s) { s.second->worldMatrix.P.y += 0.01f; }, false},
        {"the scene's parent moved", [](SteadyScene& s) { s.top->worldMatrix.P.z += 0.01f; }, false},
        {"an object hidden", [](SteadyScene& s) { s.second->flags |= LUMP_OBJECT_HIDDEN; }, false},
        {"a static mark", [](SteadyScene& s) { s.blended->markBits = 1; }, false},
        {"a sort bias", [](SteadyScene& s) { s.blended->sceneValue = 2; }, false},
        {"a colour set",
         [](SteadyScene& s) {
             auto* c = new FloatColour(1, 0, 0, 1);
             qv_Lump_SetColour(s.first, c);
             c->Release();
         },
         false},
        {"a lump added", [](SteadyScene& s) { qv_Lump_Attach(qv_Lump_New("new"), s.empty); }, false},
        {"a lump moved between parents", [](SteadyScene& s) { qv_Lump_Attach(s.second, s.empty); }, false},
        {"a lump elsewhere destroyed", [](SteadyScene&) { qv_Lump_Destroy(qv_Lump_New("elsewhere")); }, true},
        {"a lump elsewhere destroyed with its model",
         [](SteadyScene& s) {
             Model* m = SteadyQuad(s.solid);
             Lump* l = qv_Lump_CreateWithObject("elsewhere", m);
             m->Release();
             qv_Lump_Destroy(l);
         },
         true},
        {"a lump elsewhere given a colour",
         [](SteadyScene& s) {
             auto* c = new FloatColour(1, 0, 0, 1);
             qv_Lump_SetColour(s.top, c);
             c->Release();
         },
         true},
        {"a lump of the view destroyed", [](SteadyScene& s) { qv_Lump_Destroy(s.blended); }, false},
        {"an object taken off", [](SteadyScene& s) { s.second->object = nullptr; }, false},
        {"a model's bounds", [](SteadyScene& s) { s.opaqueModel->radius = 0.2f; }, false},
        {"a group's material", [](SteadyScene& s) { s.opaqueModel->prep->material_groups[0].material = AsMaterial(s.other); }, false},
        {"a group given a draw filter", [](SteadyScene& s) { s.opaqueModel->prep->material_groups[0].drawFilter = NoDraw; }, false},
        {"a material turned blended", [](SteadyScene& s) { s.solid.flags |= 0x8000000; }, false},
        {"a material no longer drawn", [](SteadyScene& s) { s.glass.flags |= 0x8000; }, false},
        {"a material given an alternative", [](SteadyScene& s) { s.solid.alternative = &s.other; }, false},
        {"the default material", [](SteadyScene& s) { g_steadyDefault = &s.other; }, false},
        {"the world's lights", [](SteadyScene& s) { ++s.world->lightGeneration; }, false},
        {"the eye", [](SteadyScene& s) { s.eye.z = -2; }, false},
        {"the pass switches", [](SteadyScene&) { qv_Model_SetPassSwitches(true, false); }, false},
        {"the material hooks", [](SteadyScene&) { qv_Model_SetMaterialHooks(qv_Model_MaterialHooks()); }, false},
    };
    for (const Case& k : cases) {
        SteadyScene s;
        qvSteadyCapture kept;
        std::vector<Lump*> opaque;
        {
            SceneCapture capture(nullptr, nullptr, s.identity, qv_M34_Identity(), nullptr, s.world, 1);
            s.Capture(capture, &kept, true);
            opaque = LumpsOf(capture.lists[0]);
            ASSERT_EQ(opaque, (std::vector<Lump*>{s.first, s.second})) << k.what;
            ASSERT_EQ(capture.lists[2].size(), 1u) << k.what;
        }
        ASSERT_TRUE(kept.Kept()) << k.what;
        k.change(s);
        SceneCapture again(nullptr, nullptr, s.identity, qv_M34_Identity(), nullptr, s.world, 2);
        again.frameCounter = 77;
        const bool taken = kept.Replay(again, qv_Steady_ViewOf(again, s.scene, s.eye));
        EXPECT_EQ(taken, k.taken) << k.what;
        if (taken) {
            EXPECT_EQ(LumpsOf(again.lists[0]), opaque) << k.what;
            EXPECT_EQ(LumpsOf(again.lists[2]), std::vector<Lump*>{s.blended}) << k.what;
            EXPECT_EQ(s.first->captureFrame, 77u) << k.what << ": the lumps the walk stamps are stamped";
            kept.GiveBack(again);
            EXPECT_TRUE(again.lists[0].empty()) << k.what;
        } else {
            EXPECT_TRUE(again.lists[0].empty() && again.lists[2].empty()) << k.what << ": a refused capture is left alone";
        }
        qv_Model_SetPassSwitches(false, false);
        if (std::string(k.what) == "an object taken off") s.second->object = s.first->object;
        if (std::string(k.what) == "a group given a draw filter") s.opaqueModel->prep->material_groups[0].drawFilter = nullptr;
    }
}

// A walk that meets a model with a draw filter keeps nothing; a view refused twice in a row is
// listed for keeping only now and then, and taken again once it has settled.
TEST(SteadyCapture, UnsteadyObjectsKeepNothingAndAChangingViewIsTriedLessOften)
{
    SteadyScene s;
    qvSteadyCapture kept;
    s.opaqueModel->prep->material_groups[0].drawFilter = NoDraw;
    {
        SceneCapture capture(nullptr, nullptr, s.identity, qv_M34_Identity(), nullptr, s.world, 1);
        s.Capture(capture, &kept, true);
    }
    EXPECT_FALSE(kept.Kept());
    s.opaqueModel->prep->material_groups[0].drawFilter = nullptr;

    // A lump that moves every frame: after two refusals, one walk in eight is listed.
    int listed = 0;
    for (int frame = 0; frame < 40; ++frame) {
        s.first->matrix.P.x = 0.001f * float(frame);
        SceneCapture capture(nullptr, nullptr, s.identity, qv_M34_Identity(), nullptr, s.world, uint32_t(10 + frame));
        ASSERT_FALSE(kept.Replay(capture, qv_Steady_ViewOf(capture, s.scene, s.eye))) << frame;
        const bool list = kept.WantsWalk();
        listed += list;
        s.Capture(capture, &kept, list);
    }
    EXPECT_LE(listed, 8);
    EXPECT_GE(listed, 4);
    // Settled: the next listed walk is kept and the frame after it takes it.
    bool taken = false;
    for (int frame = 0; frame < 10 && !taken; ++frame) {
        SceneCapture capture(nullptr, nullptr, s.identity, qv_M34_Identity(), nullptr, s.world, uint32_t(100 + frame));
        taken = kept.Replay(capture, qv_Steady_ViewOf(capture, s.scene, s.eye));
        if (taken) kept.GiveBack(capture);
        else s.Capture(capture, &kept, kept.WantsWalk());
    }
    EXPECT_TRUE(taken);
}

// Two views kept side by side, a lump of each coloured: a lump of one destroyed (with the last
// hold on its model) or that lump's colour changed for another (its flags stay as they were)
// drop that view's capture only; the other view's is taken.
TEST(SteadyCapture, WhatGoesAwayInOneViewLeavesTheOtherViewsCaptureKept)
{
    struct Change {
        const char* what;
        void (*change)(SteadyScene& s);
    };
    const Change changes[] = {
        {"a lump and its model destroyed", [](SteadyScene& s) { qv_Lump_Destroy(s.blended); }},
        {"a lump and its subtree destroyed", [](SteadyScene& s) { qv_Lump_Destroy(s.empty); }},
        {"a colour changed for another",
         [](SteadyScene& s) {
             auto* c = new FloatColour(0, 1, 0, 1);
             qv_Lump_SetColour(s.second, c);
             c->Release();
         }},
    };
    for (const Change& k : changes) {
        SteadyScene a, b;
        qvSteadyCapture keptA, keptB;
        for (auto [s, kept] : {std::pair{&a, &keptA}, std::pair{&b, &keptB}}) {
            auto* c = new FloatColour(1, 0, 0, 1);
            qv_Lump_SetColour(s->second, c);
            c->Release();
            SceneCapture capture(nullptr, nullptr, s->identity, qv_M34_Identity(), nullptr, s->world, 1);
            s->Capture(capture, kept, true);
            ASSERT_TRUE(kept->Kept()) << k.what;
        }
        k.change(a);
        SceneCapture againA(nullptr, nullptr, a.identity, qv_M34_Identity(), nullptr, a.world, 2);
        EXPECT_FALSE(keptA.Replay(againA, qv_Steady_ViewOf(againA, a.scene, a.eye))) << k.what;
        SceneCapture againB(nullptr, nullptr, b.identity, qv_M34_Identity(), nullptr, b.world, 2);
        ASSERT_TRUE(keptB.Replay(againB, qv_Steady_ViewOf(againB, b.scene, b.eye))) << k.what;
        EXPECT_EQ(LumpsOf(againB.lists[0]), (std::vector<Lump*>{b.first, b.second})) << k.what;
        keptB.GiveBack(againB);
    }
}

// A tracked tree: each setter that changes what the capture read tells, and the kept capture is
// refused; a setter given the value already there tells nothing and the capture is taken
// without reading a lump (a write that did not tell goes unseen, unless told trees are
// checked, when it is refused and counted).
TEST(SteadyCapture, ATrackedTreeIsReadOnlyWhenItToldOfAChange)
{
    struct Case {
        const char* what;
        void (*change)(SteadyScene& s);
        bool taken;
    };
    const Case cases[] = {
        {"nothing", [](SteadyScene&) {}, true},
        {"the same matrix", [](SteadyScene& s) { qv_Lump_SetMatrix(s.first, s.first->matrix); }, true},
        {"the same position", [](SteadyScene& s) { qv_Lump_SetPosition(s.first, s.first->matrix.P); }, true},
        {"flags already set", [](SteadyScene& s) { qv_Lump_SetFlags(s.first, LUMP_ACTIVE); }, true},
        {"flags already clear", [](SteadyScene& s) { qv_Lump_ClearFlags(s.first, LUMP_OBJECT_HIDDEN); }, true},
        {"a matrix", [](SteadyScene& s) { qvM34 m = s.first->matrix; m.P.z = 0.6f; qv_Lump_SetMatrix(s.first, m); }, false},
        {"a position", [](SteadyScene& s) { qv_Lump_SetPosition(s.blended, {0, 0.4f, 0.5f}); }, false},
        {"a flag set", [](SteadyScene& s) { qv_Lump_SetFlags(s.second, LUMP_OBJECT_HIDDEN); }, false},
        {"a flag cleared", [](SteadyScene& s) { qv_Lump_ClearFlags(s.second, LUMP_ACTIVE); }, false},
        {"a sort bias", [](SteadyScene& s) { qv_Lump_SetSceneValue(s.blended, 3); }, false},
        {"a lump added", [](SteadyScene& s) { qv_Lump_AttachLast(qv_Lump_New("new"), s.empty); }, false},
        {"a lump detached", [](SteadyScene& s) { qv_Lump_Detach(s.second); }, false},
        {"an object taken off", [](SteadyScene& s) { qv_Lump_SetObject(s.second, nullptr); }, false},
        {"a mark set", [](SteadyScene& s) { qv_Lump_SetMarkRecursive(s.empty); }, false},
        {"flags set down a subtree", [](SteadyScene& s) { qv_Lump_SetFlagsRecursive(s.empty, LUMP_NO_DESCEND); }, false},
        {"made absolute", [](SteadyScene& s) { qv_Lump_SetAbsolute(s.blended); }, false},
        {"models collected (a world matrix made relative)", [](SteadyScene& s) { qv_Lump_CollectModels(s.blended, nullptr); }, false},
        {"a lump cloned onto", [](SteadyScene& s) { qv_Lump_Clone(s.empty, s.first); }, false},
    };
    for (bool checked : {false, true}) {
        qv_Steady_CheckToldTrees(checked);
        for (const Case& k : cases) {
            SteadyScene s;
            qv_Lump_TrackChanges(s.top, true);
            qvSteadyCapture kept;
            {
                SceneCapture capture(nullptr, nullptr, s.identity, qv_M34_Identity(), nullptr, s.world, 1);
                s.Capture(capture, &kept, true);
            }
            ASSERT_TRUE(kept.Kept()) << k.what;
            k.change(s);
            SceneCapture again(nullptr, nullptr, s.identity, qv_M34_Identity(), nullptr, s.world, 2);
            const bool taken = kept.Replay(again, qv_Steady_ViewOf(again, s.scene, s.eye));
            EXPECT_EQ(taken, k.taken) << k.what << (checked ? " (checked)" : "");
            if (taken) kept.GiveBack(again);
        }
        // Written without telling.
        SteadyScene s;
        qv_Lump_TrackChanges(s.top, true);
        qvSteadyCapture kept;
        {
            SceneCapture capture(nullptr, nullptr, s.identity, qv_M34_Identity(), nullptr, s.world, 1);
            s.Capture(capture, &kept, true);
        }
        const uint64_t untold = qv_Steady_UntoldChanges();
        s.first->matrix.P.x += 0.01f;
        SceneCapture again(nullptr, nullptr, s.identity, qv_M34_Identity(), nullptr, s.world, 2);
        const bool taken = kept.Replay(again, qv_Steady_ViewOf(again, s.scene, s.eye));
        EXPECT_EQ(taken, !checked) << "a write that did not tell" << (checked ? " (checked)" : "");
        EXPECT_EQ(qv_Steady_UntoldChanges() - untold, checked ? 1u : 0u);
        if (taken) kept.GiveBack(again);

        // Told without a change: the capture is taken after its lumps were compared, and a
        // checked run counts the telling as one no lump of the view showed, naming the teller.
        qvSteadyCapture steady;
        {
            SceneCapture capture(nullptr, nullptr, s.identity, qv_M34_Identity(), nullptr, s.world, 3);
            s.Capture(capture, &steady, true);
        }
        SceneCapture settled(nullptr, nullptr, s.identity, qv_M34_Identity(), nullptr, s.world, 4);
        ASSERT_TRUE(steady.Replay(settled, qv_Steady_ViewOf(settled, s.scene, s.eye)));
        steady.GiveBack(settled);
        const uint64_t unseen = qv_Steady_ToldUnseen();
        qv_Lump_NoteChanged(s.second);
        SceneCapture told(nullptr, nullptr, s.identity, qv_M34_Identity(), nullptr, s.world, 5);
        ASSERT_TRUE(steady.Replay(told, qv_Steady_ViewOf(told, s.scene, s.eye))) << "a telling without a change";
        steady.GiveBack(told);
        EXPECT_EQ(qv_Steady_ToldUnseen() - unseen, checked ? 1u : 0u);
    }
    qv_Steady_CheckToldTrees(false);
}

// A checked run's tellers: each tracked tree keeps the lumps that told it (named up to the tree)
// and gives them once; a tree nobody told gives nothing.
TEST(SteadyCapture, ACheckedRunNamesTheLumpsThatToldATree)
{
    SteadyScene s;
    qv_Lump_TrackChanges(s.top, true);
    qv_Lump_KeepTellers(true);
    qv_Lump_TakeTellers(s.top);
    EXPECT_EQ(qv_Lump_TakeTellers(s.top), "");
    qv_Lump_NoteChanged(s.second);
    qv_Lump_NoteChanged(s.second);
    const std::string told = qv_Lump_TakeTellers(s.top);
    EXPECT_EQ(told.rfind(std::string(s.second->name) + " < ", 0), 0u) << told;
    EXPECT_EQ(told.find(';'), std::string::npos) << "one teller, named once: " << told;
    EXPECT_EQ(qv_Lump_TakeTellers(s.top), "");
    qv_Lump_KeepTellers(false);
    qv_Lump_NoteChanged(s.second);
    EXPECT_EQ(qv_Lump_TakeTellers(s.top), "");
    qv_Lump_TrackChanges(s.top, false);
}

// A tracked tree attached under another tree, moved there through a setter and detached again:
// the move told its stamp (it stays tracked wherever it hangs), and the capture is refused; a
// tree no longer tracked, or tracked afresh, compares its lumps again.
TEST(SteadyCapture, ATrackedTreeThatWasPartOfAnotherOrIsNoLongerTrackedIsReadAgain)
{
    struct Case {
        const char* what;
        void (*change)(SteadyScene& s, Lump* other);
    };
    const Case cases[] = {
        {"attached elsewhere, moved, detached",
         [](SteadyScene& s, Lump* other) {
             qv_Lump_Attach(s.top, other);
             qv_Lump_SetPosition(s.first, {-0.4f, 0, 0.5f});
             qv_Lump_Detach(s.top);
         }},
        {"its own scene tracked too, moved",
         [](SteadyScene& s, Lump*) {
             qv_Lump_TrackChanges(s.scene, true);
             qv_Lump_SetPosition(s.first, {-0.4f, 0, 0.5f});
         }},
        {"no longer tracked, written",
         [](SteadyScene& s, Lump*) {
             qv_Lump_TrackChanges(s.top, false);
             s.first->matrix.P.x += 0.01f;
         }},
        {"no longer tracked, written, tracked again",
         [](SteadyScene& s, Lump*) {
             qv_Lump_TrackChanges(s.top, false);
             s.first->matrix.P.x += 0.01f;
             qv_Lump_TrackChanges(s.top, true);
         }},
    };
    for (const Case& k : cases) {
        SteadyScene s;
        Lump* other = qv_Lump_New("other");
        qv_Lump_TrackChanges(s.top, true);
        qvSteadyCapture kept;
        {
            SceneCapture capture(nullptr, nullptr, s.identity, qv_M34_Identity(), nullptr, s.world, 1);
            s.Capture(capture, &kept, true);
        }
        k.change(s, other);
        SceneCapture again(nullptr, nullptr, s.identity, qv_M34_Identity(), nullptr, s.world, 2);
        EXPECT_FALSE(kept.Replay(again, qv_Steady_ViewOf(again, s.scene, s.eye))) << k.what;
        qv_Lump_TrackChanges(s.top, false);
        qv_Lump_TrackChanges(s.scene, false);
        qv_Lump_Destroy(other);
    }
}

// The application's lifetime routines: the camera record applied to and captured from a real
// camera lump (-1.0 leaves the field of view), the viewport size's aspect, the participant
// record's reset, and a per-duel teardown that clears its global on every way out.
#include "game/shell/GameLifetime.h"
#include "game/shell/Viewports.h"

#include "engine/render/Viewport.h"
#include "engine/scene/Camera.h"
#include "engine/scene/Lump.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

TEST(GameCameraRecord, AppliesAndCaptures)
{
    QV::Lump* lump = qv_Lump_CreateCamera(35.0f);
    ASSERT_NE(lump, nullptr);
    auto* camera = dynamic_cast<QV::Camera*>(lump->object);
    ASSERT_NE(camera, nullptr);
    GameCameraRecord fresh;
    EXPECT_EQ(fresh.view, (std::array<float, 12>{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}));
    EXPECT_TRUE(fresh.name.empty());

    GameCameraRecord record;
    record.view = {0, 0, 1, 0, 1, 0, -1, 0, 0, 4, 5, 6};
    record.parameters = {0.5f, 900.0f, 2.0f};
    record.fieldOfView = -1.0f;
    record.Apply(*lump);
    EXPECT_FLOAT_EQ(camera->fov, 35.0f) << "-1.0 leaves the field of view";
    EXPECT_FLOAT_EQ(lump->matrix.P.y, 5.0f);
    EXPECT_FLOAT_EQ(lump->matrix.Z.x, -1.0f);
    EXPECT_FLOAT_EQ(camera->farPlane, 900.0f);
    record.fieldOfView = 50.0f;
    record.Apply(*lump);
    EXPECT_FLOAT_EQ(camera->fov, 50.0f);

    GameCameraRecord back;
    back.Capture(*lump);
    EXPECT_EQ(back.view, record.view);
    EXPECT_EQ(back.parameters, record.parameters);
    EXPECT_FLOAT_EQ(back.fieldOfView, 50.0f);
    qv_Lump_Destroy(lump);
}

TEST(GameCameraRecord, TheViewportSizeSetsTheAspect)
{
    const std::tuple<int32_t, int32_t, float, float> cases[] = {
        {1280, 720, 1.0f, 1280.0f / 720.0f}, {1920, 1200, 1.0f, 1.6f}, {800, 600, 1.2f, 1.6f}, {640, 0, 1.0f, 0.0f}};
    for (const auto& [w, h, factor, aspect] : cases) {
        GameCameraRecord r;
        r.offsetX = 3.0f;
        r.offsetY = -2.0f;
        r.SetViewportSize(w, h, factor);
        EXPECT_FLOAT_EQ(r.aspect, aspect) << w << "x" << h;
        EXPECT_EQ(r.width, w);
        EXPECT_EQ(r.initialHeight, h);
        EXPECT_EQ(r.offsetX, 0.0f);
        EXPECT_EQ(r.offsetY, 0.0f);
    }
}

TEST(GameParticipantRecord, ResetRestoresItsValues)
{
    GameParticipantRecord r;
    r.first = 7;
    r.second = 8;
    r.kind = 0;
    r.slot = 2;
    r.name = L"Someone";
    r.text = L"more";
    r.third = 1;
    r.Reset();
    EXPECT_EQ(r.first, 0);
    EXPECT_EQ(r.second, 0);
    EXPECT_EQ(r.kind, 2);
    EXPECT_EQ(r.slot, -3);
    EXPECT_TRUE(r.name.empty());
    EXPECT_TRUE(r.text.empty());
    EXPECT_EQ(r.third, 0);
}

struct Quiet {
    static inline int gone = 0;
    ~Quiet() { ++gone; }
};
struct Failing {
    static inline int gone = 0;
    ~Failing() noexcept(false)
    {
        ++gone;
        throw std::runtime_error("the teardown failed");
    }
};

TEST(PerDuelTeardown, TheGlobalIsClearedOnEveryWayOut)
{
    Quiet* quiet = new Quiet;
    TearDownSingleton(quiet);
    EXPECT_EQ(quiet, nullptr);
    EXPECT_EQ(Quiet::gone, 1);
    TearDownSingleton(quiet); // none: nothing happens
    EXPECT_EQ(Quiet::gone, 1);
    Failing* failing = new Failing;
    EXPECT_THROW(TearDownSingleton(failing), std::runtime_error);
    EXPECT_EQ(failing, nullptr);
    EXPECT_EQ(Failing::gone, 1);
}

// A viewport that owns its scene detaches it from the scene graph and destroys it when it goes
// (destroyed, replaced, or with the manager); a borrowed scene stays its owner's.
TEST(ViewportLifetime, AnOwnedSceneGoesWithItsViewport)
{
    QV::Lump* graph = qv_Lump_New("graph");
    QV::Lump* borrowed = qv_Lump_New("borrowed");
    {
        CViewportManager viewports;
        ASSERT_NE(viewports.CreateViewport(1, 64, 64, 1.0f, 100.0f, 0xFF000000u, 0), nullptr);
        ASSERT_NE(viewports.CreateViewport(2, 64, 64, 1.0f, 100.0f, 0xFF000000u, 0), nullptr);
        ASSERT_NE(viewports.CreateViewport(3, 64, 64, 1.0f, 100.0f, 0xFF000000u, 0), nullptr);
        QV::Lump* first = qv_Lump_New("first");
        qv_Lump_Attach(qv_Lump_New("child"), first);
        ASSERT_EQ(qv_Lump_Attach(first, graph), 0);
        EXPECT_FALSE(viewports.AdoptScene(9, first)) << "no such viewport";
        ASSERT_TRUE(viewports.AdoptScene(1, first));
        EXPECT_EQ(viewports.Find(1)->scene, first);
        EXPECT_EQ(viewports.OwnedScene(1), first);
        // Another scene for the same viewport: the first one goes.
        QV::Lump* second = qv_Lump_New("second");
        ASSERT_EQ(qv_Lump_Attach(second, graph), 0);
        ASSERT_TRUE(viewports.AdoptScene(1, second));
        EXPECT_EQ(graph->child, second) << "the first scene left the graph";
        viewports.DestroyViewport(1);
        EXPECT_EQ(graph->child, nullptr);
        EXPECT_EQ(viewports.Find(1), nullptr);
        // Replaced by a new viewport of its id, and with the manager.
        ASSERT_TRUE(viewports.AdoptScene(2, qv_Lump_New("third")));
        ASSERT_NE(viewports.CreateViewport(2, 32, 32, 1.0f, 100.0f, 0xFF000000u, 0), nullptr);
        EXPECT_EQ(viewports.OwnedScene(2), nullptr);
        ASSERT_TRUE(viewports.AdoptScene(2, qv_Lump_New("fourth")));
        CViewportManager::SetScene(viewports.Find(3), borrowed);
    }
    EXPECT_EQ(borrowed->parent, nullptr);
    qv_Lump_Destroy(borrowed);
    qv_Lump_Destroy(graph);
}

} // namespace

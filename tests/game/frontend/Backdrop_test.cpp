// The front end's backdrop: camera paths (the spline points at a progress, the camera placed and
// turned by the frame), the plane file (defaults kept for fields left out, refusals), the plane
// choice resetting the path, the remaining planes on the loading thread, and the two script
// objects with the binding's errors.
#include "tests/game/frontend/FrontEndTestHost.h"

#include "game/frontend/BackgroundPlaneManager.h"
#include "game/frontend/CameraSplinePathing.h"

#include "engine/data/XmlTree.h"
#include "engine/maths/Matrix.h"
#include "engine/maths/Spline.h"
#include "engine/render/Draw2D.h"
#include "engine/render/Image.h"
#include "engine/render/Material.h"
#include "engine/render/TextureFile.h"
#include "engine/scene/Lump.h"
#include "engine/script/LuaState.h"

#include <gtest/gtest.h>

#include <lua.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

using frontendtest::FrontEnd;

namespace {

const std::vector<qvV3> threePoints = {{0, 0, 0}, {10, 0, 0}, {10, 20, 0}};

void expectNear(const qvV3& a, const qvV3& b)
{
    EXPECT_NEAR(a.x, b.x, 1e-4f);
    EXPECT_NEAR(a.y, b.y, 1e-4f);
    EXPECT_NEAR(a.z, b.z, 1e-4f);
}

TEST(CameraPaths, ProgressPicksTheSegmentAndFraction)
{
    struct Case {
        float p;
        int segment;
        float fraction;
    };
    // t = n * p with n = 2 segments; the end of the path is the last segment's end.
    const Case cases[] = {{0.0f, 0, 0.0f}, {0.25f, 0, 0.5f}, {0.5f, 1, 0.0f}, {0.75f, 1, 0.5f}, {1.0f, 1, 1.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.p);
        qvV3 got{}, want{};
        ASSERT_TRUE(qv_CameraPath_PointAt(threePoints, c.p, got));
        ASSERT_TRUE(qv_Spline_Evaluate(threePoints.data(), threePoints.size(), c.segment, c.fraction, want));
        expectNear(got, want);
    }
    // The path's own points at 0, 0.5 and 1.
    qvV3 at{};
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(qv_CameraPath_PointAt(threePoints, 0.5f * float(i), at));
        expectNear(at, threePoints[size_t(i)]);
    }
    EXPECT_FALSE(qv_CameraPath_PointAt({}, 0.5f, at));
}

TEST(CameraPaths, SelectingAdvancingAndReadingPaths)
{
    CCameraSplinePathing paths;
    EXPECT_EQ(CCameraSplinePathing::Get(), &paths);
    qvV3 position{}, lookAt{};
    EXPECT_FALSE(paths.Evaluate(position, lookAt)); // no current path
    paths.AddPath({"loop", threePoints, {{0, 0, 100}}, 10.0f, true});
    paths.AddPath({"held", threePoints, threePoints, 4.0f, false});
    paths.AddPath({"manual", threePoints, threePoints, 0.0f, false});
    EXPECT_FALSE(paths.SelectPath("none"));
    ASSERT_TRUE(paths.SelectPath("loop"));
    paths.Advance(7.5f);
    EXPECT_NEAR(paths.Progress(), 0.75f, 1e-5f);
    paths.Advance(5.0f);
    EXPECT_NEAR(paths.Progress(), 0.25f, 1e-5f); // wrapped
    ASSERT_TRUE(paths.Evaluate(position, lookAt));
    expectNear(lookAt, {0, 0, 100}); // one point: a constant curve
    ASSERT_TRUE(paths.SelectPath("held"));
    EXPECT_EQ(paths.Progress(), 0.0f);
    paths.Advance(9.0f);
    EXPECT_EQ(paths.Progress(), 1.0f); // held at the end
    ASSERT_TRUE(paths.SelectPath("manual"));
    paths.Advance(9.0f);
    EXPECT_EQ(paths.Progress(), 0.0f);
    paths.SetProgress(3.0f);
    EXPECT_EQ(paths.Progress(), 1.0f);
    paths.SetProgress(std::nanf(""));
    EXPECT_EQ(paths.Progress(), 0.0f);

    // From a file: a path without look-at points or with a bad point is skipped.
    const char* xml = "<PATHS>"
                      "<PATH name='a' seconds='5' loop='1'><POSITION>1 2 3</POSITION><LOOK_AT>0,0,0</LOOK_AT></PATH>"
                      "<PATH name='b'><POSITION>1 2 3</POSITION></PATH>"
                      "<PATH name='c'><POSITION>1 2</POSITION><LOOK_AT>0 0 0</LOOK_AT></PATH>"
                      "<PATH name='d'><POSITION>1 2 3 4</POSITION><LOOK_AT>0 0 0</LOOK_AT></PATH>"
                      "</PATHS>";
    qvXmlTree* tree = qv_XmlTree_Parse(xml, std::strlen(xml), "paths");
    paths.ClearPaths();
    EXPECT_EQ(paths.ReadPaths(qv_XmlTree_Root(tree), "paths"), 1);
    qv_XmlTree_Free(tree);
    ASSERT_TRUE(paths.SelectPath("a"));
    EXPECT_EQ(paths.CurrentPath()->seconds, 5.0f);
    EXPECT_TRUE(paths.CurrentPath()->loop);
}

const char* planeFile = R"(<BACKDROP>
  <PLANE id="4"><name_key>KEY_FOUR</name_key><glow>g4</glow><colour_grade>c4</colour_grade><camera_path>p</camera_path>
    <LAYER><distance>50</distance><additive>1</additive><colour>0xff102030</colour><image>none_a</image><image>none_b</image></LAYER>
  </PLANE>
  <PLANE id="7"/>
  <PLANE><name_key>NO_NUMBER</name_key></PLANE>
  <PLANE id="4"><name_key>TWICE</name_key></PLANE>
  <PATHS><PATH name="p" seconds="10"><POSITION>0 0 -10</POSITION><POSITION>0 0 -20</POSITION><LOOK_AT>0 0 0</LOOK_AT></PATH></PATHS>
</BACKDROP>)";

TEST(Backdrop, ThePlaneFileKeepsTheDefaultsForWhatItLeavesOut)
{
    CCameraSplinePathing paths;
    CBackgroundPlaneManager planes;
    ASSERT_TRUE(planes.Parse(planeFile, std::strlen(planeFile), "fixture"));
    EXPECT_EQ(planes.NumPlanes(), 2); // the one without a number and the repeat skipped
    BackdropPlane plane;
    ASSERT_TRUE(planes.PlaneRecord(7, plane));
    EXPECT_EQ(plane.id, 7);
    EXPECT_EQ(plane.second, -1);
    EXPECT_TRUE(plane.nameKey.empty() && plane.glow.empty() && plane.grade.empty() && plane.path.empty());
    EXPECT_EQ(plane.counters[0], 0);
    EXPECT_EQ(plane.counters[1], 0);
    for (const BackdropLayer& layer : plane.layers) {
        EXPECT_EQ(layer.index, -1);
        EXPECT_EQ(layer.count, 0);
        EXPECT_EQ(layer.distance, 10000.0f);
        EXPECT_EQ(layer.factor, 0.2f);
        EXPECT_EQ(layer.values[0], -1.0f);
        EXPECT_EQ(layer.values[1], -1.0f);
        EXPECT_EQ(layer.values[2], -1.0f);
        EXPECT_EQ(layer.flag, 0);
        EXPECT_EQ(layer.colour, 0xff000000u);
        EXPECT_TRUE(layer.texts.empty());
    }
    ASSERT_TRUE(planes.PlaneRecord(4, plane));
    EXPECT_EQ(plane.nameKey, "KEY_FOUR");
    EXPECT_EQ(plane.layers[0].distance, 50.0f);
    EXPECT_EQ(plane.layers[0].factor, 0.2f);
    EXPECT_EQ(plane.layers[0].flag, 1);
    EXPECT_EQ(plane.layers[0].colour, 0xff102030u);
    EXPECT_EQ(plane.layers[0].texts, (std::vector<std::string>{"none_a", "none_b"}));
    EXPECT_EQ(plane.layers[1].distance, 10000.0f);
    EXPECT_TRUE(planes.PlaneLoaded(4));  // the first plane at once (its images missing: logged)
    EXPECT_FALSE(planes.PlaneLoaded(7)); // the rest on the loading thread
    EXPECT_EQ(paths.NumPaths(), 1);

    // Malformed or foreign files are refused and the planes kept.
    for (const char* bad : {"<BACKDROP><PLANE id='1'>", "<OTHER/>", "", "not xml"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(planes.Parse(bad, std::strlen(bad), "bad"));
        EXPECT_EQ(planes.NumPlanes(), 2);
    }
    EXPECT_FALSE(planes.Load("no\\such\\planes.xml"));
    EXPECT_EQ(planes.NumPlanes(), 2);
}

TEST(Backdrop, SelectingAPlaneResetsThePathAndTheLookFollows)
{
    CCameraSplinePathing paths;
    CBackgroundPlaneManager planes;
    ASSERT_TRUE(planes.Parse(planeFile, std::strlen(planeFile), "fixture"));
    EXPECT_EQ(planes.SelectedPlane(), -1);
    EXPECT_FALSE(planes.SelectPlane(5));
    ASSERT_TRUE(planes.SelectPlane(4));
    EXPECT_EQ(planes.Glow(), "g4");
    EXPECT_EQ(planes.ColourGrade(), "c4");
    ASSERT_NE(paths.CurrentPath(), nullptr);
    EXPECT_EQ(paths.CurrentPath()->name, "p");
    planes.Advance(5.0f); // once a frame: the path moves on
    EXPECT_NEAR(paths.Progress(), 0.5f, 1e-5f);
    ASSERT_TRUE(planes.SelectPlane(4));
    EXPECT_EQ(paths.Progress(), 0.0f);
    ASSERT_TRUE(planes.SelectPlane(7)); // no path: none current
    EXPECT_EQ(paths.CurrentPath(), nullptr);
    EXPECT_EQ(planes.Glow(), "");
    EXPECT_EQ(planes.NameKey(4), "KEY_FOUR");
    EXPECT_EQ(planes.NameKey(9), "");

    planes.SetLoading(true);
    planes.LoadRemainingPlanes();
    EXPECT_FALSE(planes.Loading());
    EXPECT_TRUE(planes.PlaneLoaded(7));
}

std::string evalIn(QV::CLuaState& state, const std::string& code)
{
    lua_State* L = state.GetLuaThread();
    lua_settop(L, 0);
    if (luaL_dostring(L, code.c_str()) != 0) return std::string("ERR:") + (lua_tostring(L, -1) ? lua_tostring(L, -1) : "?");
    std::string out;
    for (int i = 1; i <= lua_gettop(L); ++i) {
        if (i > 1) out += ",";
        lua_getglobal(L, "tostring");
        lua_pushvalue(L, i);
        lua_call(L, 1, 1);
        out += lua_tostring(L, -1) ? lua_tostring(L, -1) : "?";
        lua_pop(L, 1);
    }
    lua_settop(L, 0);
    return out;
}

TEST(Backdrop, TheScriptObjects)
{
    QV::CLuaState state;
    luaL_openlibs(state.GetLuaThread());
    CLuaClass<CBackgroundPlaneManager>::Register(state, nullptr);
    state.Clear();
    EXPECT_EQ(evalIn(state, "return PlaneManager"), "nil");

    CCameraSplinePathing paths;
    CBackgroundPlaneManager planes;
    ASSERT_TRUE(planes.Parse(planeFile, std::strlen(planeFile), "fixture"));
    planes.Publish(state);
    state.Clear();
    paths.Publish(state);
    state.Clear();
    EXPECT_EQ(evalIn(state, "return PlaneManager:GetNumPlanes(), PlaneManager:GetSelectedPlane(), PlaneManager:IsLoading()"),
              "2,-1,false");
    EXPECT_EQ(evalIn(state, "return PlaneManager:SelectPlane(4), PlaneManager:SelectPlane(3), PlaneManager:GetSelectedPlane()"),
              "true,false,4");
    EXPECT_EQ(evalIn(state, "return PlaneManager:GetPlaneNameKey(4), PlaneManager:GetPlaneNameKey(8), PlaneManager:GetGlow(), "
                            "PlaneManager:GetColourGrade()"),
              "KEY_FOUR,nil,g4,c4");
    EXPECT_EQ(evalIn(state, "CameraPaths:SetProgress(0.5) return CameraPaths:GetPathName(), CameraPaths:GetProgress(), "
                            "CameraPaths:GetNumPaths()"),
              "p,0.5,1");
    EXPECT_EQ(evalIn(state, "CameraPaths:SetPaused(true) return CameraPaths:IsPaused(), CameraPaths:SelectPath('x'), "
                            "CameraPaths:GetPathName()"),
              "true,false,p");
    EXPECT_EQ(evalIn(state, "CameraPaths:ClearPath() return CameraPaths:GetPathName()"), "nil");
    struct Case {
        const char* call;
        const char* message;
    };
    const Case cases[] = {
        {"PlaneManager.SelectPlane('x')",
         "Attempt to call null object (did you type '.' instead of ':') method SelectPlane in class _CBackgroundPlaneManager?"},
        {"CameraPaths.SetProgress({}, 0.5)",
         "Attempt to call null object (did you type '.' instead of ':') method SetProgress in class _CCameraSplinePathing?"},
    };
    for (const Case& c : cases) {
        const std::string got = evalIn(state, c.call);
        EXPECT_NE(got.find(c.message), std::string::npos) << got;
    }
}

// Our plane file in the front end: three planes, the first shown on its path; the frame puts the
// camera on the path looking at the look-at point; the remaining planes load on the loading thread.
TEST_F(FrontEnd, TheBackdropFollowsItsPathAndLoadsTheRemainingPlanes)
{
    // Pictures of our names as the device-less run makes them: blank 256 x 128 ones.
    qv_Image_SetNameLoader([](const char* name) -> qvImage* {
        return std::string(name).rfind("Backdrop\\", 0) == 0 ? qv_Image_CreateCPU(name, 256, 128, QV_IMAGE_ARGB8888) : nullptr;
    });
    struct Restore {
        ~Restore() { qv_Image_InstallFileReaders(); }
    } restore;
    Start();
    EXPECT_EQ(Eval("return PlaneManager:GetNumPlanes()"), "3");
    EXPECT_EQ(Eval("return PlaneManager:GetSelectedPlane()"), "0");
    EXPECT_EQ(Eval("return CameraPaths:GetPathName()"), "drift_dusk");
    EXPECT_EQ(Eval("return PlaneManager:GetPlaneNameKey(2)"), "PLANE_NAME_ASHVALE");
    CCameraSplinePathing* paths = CCameraSplinePathing::Get();
    ASSERT_NE(paths, nullptr);
    paths->Pause(true);
    for (float p : {0.0f, 0.5f, 1.0f}) {
        SCOPED_TRACE(p);
        paths->SetProgress(p);
        manager->Update();
        qvV3 position{}, lookAt{};
        ASSERT_TRUE(paths->Evaluate(position, lookAt));
        const qvM34& m = manager->Camera()->matrix;
        expectNear(m.P, position);
        qvM34 want{};
        qv_M34_LookAtFrom(position, lookAt, 0.0f, want);
        expectNear(m.X, want.X);
        expectNear(m.Y, want.Y);
        expectNear(m.Z, want.Z);
        EXPECT_NEAR(m.X.y, 0.0f, 1e-5f); // no roll: the side axis stays level
    }
    CBackgroundPlaneManager* planes = CBackgroundPlaneManager::Get();
    EXPECT_TRUE(planes->PlaneLoaded(0));
    EXPECT_FALSE(planes->PlaneLoaded(1));
    // The shown plane's three layers hang under the backdrop root, far to near, in front of the
    // camera; the far one hardly follows the camera, the near one more.
    QV::Lump* root = manager->Viewport()->scene;
    ASSERT_EQ(planes->SceneLayerCount(), 3);
    ASSERT_EQ(qv_Lump_ChildCount(root), 3);
    const qvV3 camera = manager->Camera()->matrix.P;
    QV::Lump* sky = qv_Lump_FindByName("backdrop layer 0", root);
    QV::Lump* mist = qv_Lump_FindByName("backdrop layer 2", root);
    ASSERT_TRUE(sky && mist);
    EXPECT_NEAR(sky->matrix.P.z, camera.z + 900.0f, 1e-3f);
    EXPECT_NEAR(sky->matrix.P.x, camera.x * 0.95f, 1e-3f);
    EXPECT_NEAR(mist->matrix.P.x, camera.x * 0.4f, 1e-3f);
    EXPECT_NE(sky->object, nullptr);
    // Each picture covers the whole view at its distance, wide and high (the camera's field of
    // view is the half angle across; the view is 16:9, the pictures 2:1).
    for (QV::Lump* layer : {sky, mist}) {
        qvBox box{};
        ASSERT_EQ(qv_Lump_GetBounds(layer, box), 0);
        const float distance = layer->matrix.P.z - camera.z;
        const float viewWidth = 2.0f * distance * std::tan(manager->CameraFieldOfView() * 0.017453292f);
        EXPECT_GE(box.max.x - box.min.x, viewWidth);
        EXPECT_GE(box.max.y - box.min.y, viewWidth * 9.0f / 16.0f);
    }
    // Plane 1's pictures are not loaded yet: nothing shows until the loading thread has them.
    EXPECT_EQ(Eval("return PlaneManager:SelectPlane(1)"), "true");
    manager->Update();
    EXPECT_EQ(planes->SceneLayerCount(), 0);
    manager->remainingPlanesPauseMs = 0;
    ASSERT_TRUE(manager->LoadRemainingPlanes());
    // Loading until the thread has read the pictures (on a busy machine it may be done already).
    if (Eval("return PlaneManager:IsLoading()") != "true") {
        EXPECT_TRUE(planes->PlaneLoaded(1) && planes->PlaneLoaded(2)) << "not loading before the pictures were read";
    }
    ASSERT_TRUE(host.Loading().Wait(5000));
    EXPECT_EQ(Eval("return PlaneManager:IsLoading()"), "false");
    EXPECT_TRUE(planes->PlaneLoaded(1));
    EXPECT_TRUE(planes->PlaneLoaded(2));
    EXPECT_EQ(host.planesLoaded, 1);
    manager->Update();
    EXPECT_EQ(planes->SceneLayerCount(), 2);
    EXPECT_EQ(qv_Lump_ChildCount(root), 2);
}

// A reselect takes the plane asked for when it is there, else the one shown again (its camera
// path from the start).
TEST(Backdrop, AReselectTakesThePlaneAskedForElseTheOneShown)
{
    CCameraSplinePathing paths;
    CBackgroundPlaneManager planes;
    ASSERT_TRUE(planes.Parse(planeFile, std::strlen(planeFile), "fixture"));
    EXPECT_FALSE(planes.Reselect(-1)) << "nothing shown yet";
    EXPECT_TRUE(planes.Reselect(7));
    EXPECT_EQ(planes.SelectedPlane(), 7);
    EXPECT_TRUE(planes.Reselect(99)) << "no plane 99: plane 7 again";
    EXPECT_EQ(planes.SelectedPlane(), 7);
    EXPECT_TRUE(planes.Reselect(4));
    EXPECT_EQ(planes.SelectedPlane(), 4);
    paths.SetProgress(0.5f);
    EXPECT_TRUE(planes.Reselect(-1));
    EXPECT_EQ(planes.SelectedPlane(), 4);
    EXPECT_FLOAT_EQ(paths.Progress(), 0.0f) << "the camera path starts over";
}

// The backdrop's layers are drawn as flat pictures in the menus' 2-D draw, before (under) the
// menus' own plates: far to near, each tinted and blended as its layer says and covering the
// whole view wherever the camera is on its path; their lumps stay in the scene with nothing drawn.
TEST_F(FrontEnd, TheBackdropIsDrawnFlatUnderTheMenusAndCoversTheView)
{
    qv_Image_SetNameLoader([](const char* name) -> qvImage* {
        return std::string(name).rfind("Backdrop\\", 0) == 0 ? qv_Image_CreateCPU(name, 256, 128, QV_IMAGE_ARGB8888) : nullptr;
    });
    struct Restore {
        ~Restore() { qv_Image_InstallFileReaders(); }
    } restore;
    Start();
    manager->ShowMainMenu(1);
    Frames(2);
    CCameraSplinePathing* paths = CCameraSplinePathing::Get();
    ASSERT_NE(paths, nullptr);
    paths->Pause(true);
    const float width = float(manager->Viewport()->width), height = float(manager->Viewport()->height);
    ASSERT_GT(width, 0.0f);
    for (float p : {0.0f, 0.25f, 0.5f, 0.75f, 1.0f}) {
        SCOPED_TRACE(p);
        paths->SetProgress(p);
        draw.items.clear();
        manager->UpdateMenus(0.0f);
        std::vector<const QV::RecordingMenuDraw::Item*> quads;
        for (const auto& item : draw.items)
            if (item.kind == QV::RecordingMenuDraw::Kind::ImageQuad) quads.push_back(&item);
        // Three layers, then the main menu's plates.
        ASSERT_GT(quads.size(), 3u);
        const struct {
            const char* image;
            uint32_t colour;
            int32_t blend;
        } layers[] = {{"Backdrop\\backdrop_sky", 0xffffffffu, 0}, {"Backdrop\\backdrop_hills", 0xffffffffu, 0}, {"Backdrop\\backdrop_mist", 0xffd0c8ffu, 1}};
        for (size_t i = 0; i < 3; ++i) {
            const QV::RecordingMenuDraw::Item& quad = *quads[i];
            EXPECT_EQ(quad.image, layers[i].image);
            EXPECT_EQ(quad.colour, layers[i].colour);
            EXPECT_EQ(quad.blend, layers[i].blend);
            ASSERT_EQ(quad.points.size(), 4u);
            // Top-left, top-right, bottom-left, bottom-right: beyond the view's edges.
            EXPECT_LE(std::max(quad.points[0].x, quad.points[2].x), 0.0f);
            EXPECT_GE(std::min(quad.points[1].x, quad.points[3].x), width);
            EXPECT_LE(std::max(quad.points[0].y, quad.points[1].y), 0.0f);
            EXPECT_GE(std::min(quad.points[2].y, quad.points[3].y), height);
            EXPECT_FLOAT_EQ(quad.uvs[0].x, 0.0f);
            EXPECT_FLOAT_EQ(quad.uvs[3].y, 1.0f);
        }
        EXPECT_EQ(quads[3]->image.find("Backdrop"), std::string::npos) << quads[3]->image;
    }
    QV::Lump* root = manager->Viewport()->scene;
    ASSERT_EQ(qv_Lump_ChildCount(root), 3);
    for (const char* name : {"backdrop layer 0", "backdrop layer 1", "backdrop layer 2"}) {
        QV::Lump* layer = qv_Lump_FindByName(name, root);
        ASSERT_NE(layer, nullptr) << name;
        EXPECT_NE(layer->flags & LUMP_OBJECT_HIDDEN, 0u) << name;
    }
    // Under a duel (the front end's viewport put away) nothing of the backdrop is drawn.
    manager->Viewport()->active = 0;
    draw.items.clear();
    manager->UpdateMenus(0.0f);
    for (const auto& item : draw.items) EXPECT_NE(item.image.rfind("Backdrop", 0), 0u) << item.image;
}

} // namespace

namespace {

BackdropQuad backdropQuad(const qvImage* picture, float x, float y, float w, float h)
{
    BackdropQuad q;
    q.picture = picture;
    q.colour = 0xFFFFFFFFu;
    const float xs[4] = {x, x + w, x, x + w}, ys[4] = {y, y, y + h, y + h};
    for (int i = 0; i < 4; ++i) q.x[i] = xs[i], q.y[i] = ys[i];
    return q;
}

// How far a layer's picture moved in the view, and whether a backdrop drawn before still shows it
// within a pixel: moves, a turn and a zoom; any other change of a layer draws it again.
TEST(Backdrop, APictureIsKeptWhileNoLayerHasMovedAPixelOrChanged)
{
    qvImage sky, hills;
    const float left = 0, top = 0, right = 1280, bottom = 720;
    const BackdropQuad base = backdropQuad(&sky, -640, -360, 2560, 1440);
    struct Case {
        const char* what;
        BackdropQuad now;
        float shift; // the largest move in the view, in pixels
    };
    BackdropQuad turned = base;
    // The right edge drawn 4 px lower, the left where it was: the view's right side moves most.
    turned.y[1] += 4, turned.y[3] += 4;
    const Case cases[] = {
        {"unmoved", base, 0.0f},
        {"half a pixel right", backdropQuad(&sky, -639.5f, -360, 2560, 1440), 0.5f},
        {"three quarters of a pixel down and right", backdropQuad(&sky, -639.55f, -359.4f, 2560, 1440), 0.75f},
        {"two pixels left", backdropQuad(&sky, -642, -360, 2560, 1440), 2.0f},
        // Grown by 1 % about its middle (the view's middle, 640 px from the sides): the view's
        // corners move by a hundredth of their distance from it.
        {"zoomed in", backdropQuad(&sky, -652.8f, -367.2f, 2585.6f, 1454.4f), std::hypot(6.4f, 3.6f)},
        {"turned", turned, 4.0f * (right + 640) / 2560},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_NEAR(BackdropShift(base, c.now, left, top, right, bottom), c.shift, 1e-3f);
        EXPECT_EQ(BackdropStillShows({base}, {c.now}, 1.0f, left, top, right, bottom), c.shift <= 1.0f);
    }
    // Anything else about a layer draws it again, however still it stands.
    BackdropQuad tinted = base, added = base, swapped = base;
    tinted.colour = 0xFFFF8080u;
    added.blend = QV_BLEND_MODE_ADDITIVE;
    swapped.picture = &hills;
    for (const BackdropQuad& other : {tinted, added, swapped}) {
        EXPECT_FALSE(BackdropStillShows({base}, {other}, 1.0f, left, top, right, bottom));
        EXPECT_TRUE(std::isinf(BackdropLargestShift({base}, {other}, left, top, right, bottom)));
    }
    // The furthest of the layers' moves is the backdrop's.
    EXPECT_NEAR(BackdropLargestShift({base, base}, {cases[1].now, cases[3].now}, left, top, right, bottom), 2.0f, 1e-3f);
    const BackdropQuad far = backdropQuad(&hills, -700, -400, 2700, 1500);
    EXPECT_TRUE(BackdropStillShows({far, base}, {far, base}, 1.0f, left, top, right, bottom));
    EXPECT_FALSE(BackdropStillShows({far, base}, {base}, 1.0f, left, top, right, bottom)) << "a layer gone";
    EXPECT_FALSE(BackdropStillShows({}, {base}, 1.0f, left, top, right, bottom)) << "nothing drawn yet";
    EXPECT_FALSE(BackdropStillShows({base, far}, {far, base}, 1.0f, left, top, right, bottom)) << "the order changed";
    // A degenerate quad (nothing drawn of it) is never taken as still.
    const BackdropQuad flat = backdropQuad(&sky, 0, 0, 0, 0);
    EXPECT_FALSE(BackdropStillShows({flat}, {flat}, 1.0f, left, top, right, bottom));
}

// On a display that can make no picture to keep the backdrop in (the headless null device), the
// renderer's frames draw the layers straight to the screen every frame, moved or not: nothing is
// switched to, copied or counted as kept. (The picture's own frames are the window tests' and the
// GL device's 2-D target tests'.)
TEST_F(FrontEnd, WithoutAPictureToKeepItInTheBackdropIsDrawnEveryFrame)
{
    qv_Image_SetNameLoader([](const char* name) -> qvImage* {
        return std::string(name).rfind("Backdrop\\", 0) == 0 ? qv_Image_CreateCPU(name, 256, 128, QV_IMAGE_ARGB8888) : nullptr;
    });
    struct Restore {
        QV::IMenuDraw* draw;
        ~Restore()
        {
            qv_Image_InstallFileReaders();
            QV::qv_MenuDraw_Set(draw);
            qv_Draw2D_ReturnAll();
        }
    } restore{&draw};
    Start();
    manager->ShowMainMenu(1);
    Frames(2);
    CCameraSplinePathing* paths = CCameraSplinePathing::Get();
    ASSERT_NE(paths, nullptr);
    paths->Pause(true);
    paths->SetProgress(0.5f);
    QV::qv_MenuDraw_Set(QV::qv_MenuDraw_Renderer());
    qv_Draw2D_ReturnAll();
    for (const float progress : {0.5f, 0.5f, 0.6f}) {
        SCOPED_TRACE(progress);
        paths->SetProgress(progress);
        manager->UpdateMenus(0.0f);
        int targets = 0, layers = 0, copies = 0;
        for (const qvDraw2DItem* item = qv_Draw2D_Head(); item; item = item->next) {
            targets += item->kind == QV_DRAW2D_TARGET ? 1 : 0;
            copies += item->copy ? 1 : 0;
            layers += item->image && item->image->name.rfind("Backdrop\\", 0) == 0 ? 1 : 0;
        }
        qv_Draw2D_ReturnAll();
        EXPECT_EQ(targets, 0);
        EXPECT_EQ(copies, 0);
        EXPECT_EQ(layers, 3);
    }
    EXPECT_EQ(manager->BackdropRedraws(), 0u);
}

} // namespace

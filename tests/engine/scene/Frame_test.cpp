// The frame on the fake device: the walk over worlds and viewports with a log of tasks and
// callbacks, the render tasks, viewports and their camera, the per-viewport set-up, scene
// capture and the blended sort.
#include "engine/render/DeviceResources.h"
#include "engine/render/Display.h"
#include "engine/render/Draw2D.h"
#include "engine/render/FakeGfxDevice.h"
#include "engine/render/Font.h"
#include "engine/render/Image.h"
#include "engine/render/PostEffect.h"
#include "engine/render/PostProcess.h"
#include "engine/render/RenderLock.h"
#include "engine/render/RenderTargets.h"
#include "engine/render/SSAO.h"
#include "engine/render/ShaderCache.h"
#include "engine/render/StateCache.h"
#include "engine/render/TextDraw.h"
#include "engine/render/VertexShaderTable.h"
#include "engine/scene/Camera.h"
#include "engine/scene/FormMesh.h"
#include "engine/scene/Frame.h"
#include "engine/scene/Lump.h"
#include "engine/scene/LumpChanges.h"
#include "engine/scene/ProcParticleEmitter.h"
#include "engine/scene/QuadBlockArray.h"
#include "engine/scene/SceneCapture.h"
#include "engine/scene/ShadowTasks.h"
#include "engine/scene/World.h"
#include "engine/system/ActionReplay.h"
#include "engine/system/Clock.h"
#include "engine/system/Console.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

using namespace QV;

namespace {

// Probes, viewport callbacks, the task trace and the hooks of single tests all append to this one
// list, so a comparison shows their order relative to each other. The fixture empties it in SetUp;
// a test that measures one step empties it again just before that step, and the tests without the
// fixture must do so themselves.
std::vector<std::string> g_log;

// A lump object that classifies as told, adds itself to one list and logs its draws.
class Probe : public LumpObject {
public:
    Probe(const char* n, int list = 0, int classification = 2, uint32_t out = 0) : name(n), listIndex(list), answer(classification), outWord(out) {}
    // The volume and the lump are ignored: the answer and the out word are the ones given at
    // construction, so a test picks a branch of the walk without placing anything in or out of
    // view. The result pointer may be null.
    int Classify(const CullVolume*, Lump*, uint32_t* result) override
    {
        if (result) *result = outWord;
        return answer;
    }
    uint32_t Capture(Lump* lump, uint32_t classification, void* capture) override
    {
        // The capture arrives untyped and must really be a qvCaptureLists. Indices 0 to 4 choose
        // one of the numbered lists and 5 or more goes to the poly lines, so 5 is the value a test
        // passes for a line.
        auto* lists = static_cast<qvCaptureLists*>(capture);
        qvCaptureItem item{lump, nullptr, nullptr, nullptr, classification};
        (listIndex < 5 ? lists->lists[listIndex] : lists->polyLines).push_back(item);
        g_log.push_back("capture " + name);
        return 0;
    }
    // The pass number is part of the entry, so a test sees which pass drew the probe as well as
    // when: "draw far 1" is the probe named far drawn in pass 1.
    void Draw(uintptr_t, uintptr_t, uintptr_t pass) override { g_log.push_back("draw " + name + " " + std::to_string(pass)); }
    void PassDrawB(uintptr_t, uintptr_t) override { g_log.push_back("depth " + name); }
    std::string name;
    int listIndex, answer;
    uint32_t outWord;
};

Lump* ProbeLump(const char* name, int list = 0, int classification = 2, uint32_t out = 0)
{
    auto* p = new Probe(name, list, classification, out);
    Lump* l = qv_Lump_CreateWithObject(name, p);
    // The lump holds its own reference to the probe, so the creator's is dropped here and the
    // probe lives as long as its lump. Callers own the returned lump: they put it in the fixture's
    // list or under a lump that is destroyed later.
    p->Release();
    return l;
}

bool LogPre(qvViewport* v, int phase)
{
    g_log.push_back("pre " + std::to_string(v->index) + " " + std::to_string(phase));
    return v->user == nullptr; // a viewport with user data answers false
}
void LogPost(qvViewport* v, int phase)
{
    g_log.push_back("post " + std::to_string(v->index) + " " + std::to_string(phase));
}
// Some events belong to a whole world or pass and come without a viewport; they are logged bare,
// as "task finish", while the others end in the viewport's index, as "task render 6".
void LogTask(const char* event, const qvViewport* v, void*)
{
    g_log.push_back(std::string("task ") + event + (v ? " " + std::to_string(v->index) : std::string()));
}

class FrameTest : public ::testing::Test {
protected:
    // Builds a 256 by 256 fake device and hands the display a plain pointer to it. The fixture
    // keeps ownership, and its member outlives TearDown, so the display is closed before the
    // device goes away. The trace is installed last, after the log is emptied.
    void SetUp() override
    {
        qv_RenderLock_Create();
        qv_Shader_SetRequiredPixelLevel(1);
        params.width = params.height = 256;
        device = std::make_unique<FakeGfxDevice>(params);
        ASSERT_EQ(qv_Display_UseDevice(device.get(), params), 0);
        g_log.clear();
        qv_Frame_SetTrace(LogTask, nullptr);
    }
    void TearDown() override
    {
        qv_Frame_SetTrace(nullptr, nullptr);
        // Viewports go before the lumps because they hold plain pointers to their camera and
        // scene, which are in the lump list. Anything a test destroys itself has to leave these
        // lists first, or it would be destroyed twice.
        for (qvViewport* v : viewports) qv_Viewport_Destroy(v);
        for (Lump* l : lumps) qv_Lump_Destroy(l);
        qv_Viewport_SetImageMaker(nullptr);
        qv_Draw2D_ReturnAll();
        qv_Render_ReleaseTargets();
        qv_Display_Close();
    }

    // Every viewport gets the logging callbacks. The camera and scene are new for each call and
    // belong to the fixture's list rather than to the viewport. With withCamera false neither is
    // set, which the walk test uses for a viewport that cannot render.
    qvViewport* View(int index, qvWorld* world, uint32_t flags, bool withCamera = true)
    {
        qvViewport* v = qv_Viewport_Create(index, 256, 256);
        viewports.push_back(v);
        v->world = world;
        v->flags = flags;
        v->preRender = LogPre;
        v->postRender = LogPost;
        if (withCamera) {
            v->camera = qv_Lump_CreateCamera(45);
            v->scene = qv_Lump_New("scene");
            lumps.push_back(v->camera);
            lumps.push_back(v->scene);
        }
        return v;
    }
    qvWorld* World(const char* name)
    {
        // TearDown destroys no worlds, so they stay for the rest of the process and a name may
        // already be taken by an earlier test. This is also why the frame tests have to allow for
        // log entries of worlds they did not make.
        qvWorld* w = qv_World_Find(name);
        return w ? w : qv_World_Create(name);
    }

    qvPresentParams params;
    std::unique_ptr<FakeGfxDevice> device;
    std::vector<qvViewport*> viewports;
    std::vector<Lump*> lumps;
};

// ---- frame walk -----------------------------------------------------------------------------------

TEST_F(FrameTest, OneWorldWithEveryKindOfViewportRunsItsTasksInOrder)
{
    qvWorld* w = World("walk world");
    qvWorld* later = World("walk world 2");
    View(1, w, QV_VIEWPORT_TO_IMAGE, false); // answers false: no camera
    qvViewport* early = View(2, w, QV_VIEWPORT_EARLY | QV_VIEWPORT_CLEAR_DEPTH);
    ASSERT_TRUE(qv_Viewport_CreateRenderTarget(early, 64, 64, QV_IMAGE_ARGB8888));
    // Creating the target changes the viewport's flags (it sets QV_VIEWPORT_EARLY), so the depth
    // clear is stated once more afterwards and the expected "task clear" between begin and end
    // does not depend on what the creation leaves there.
    early->flags |= QV_VIEWPORT_CLEAR_DEPTH;
    View(3, w, QV_VIEWPORT_OWN_DRAW);
    // The pair with viewport 3 shows what the second flag adds: 3 gets its callbacks once and no
    // render task, while 4 is called a second time in the ordinary selection and appears as "task
    // render 4".
    View(4, w, QV_VIEWPORT_OWN_DRAW | QV_VIEWPORT_ALSO_DRAW);
    View(5, w, QV_VIEWPORT_CALLBACKS);
    qvViewport* ordinary = View(6, w, QV_VIEWPORT_CLEAR_COLOUR | QV_VIEWPORT_CLEAR_DEPTH);
    View(7, later, 0);
    // A sun with two split maps over one lump that casts and receives: the world's preparation
    // queues a crop and a shadow render for each map ahead of the viewports' tasks.
    qv_Shadow_InstallLightWork();
    const float white[4] = {1, 1, 1, 1};
    Light* sun = qv_Light_Create(nullptr, white, nullptr, 1, 200, 0, 0, 1, QV_LIGHT_SHADOWS | QV_LIGHT_SPLIT_MAPS, 128, 128, 0.0005f, 50, 50);
    qv_Light_SetShadowMapCount(sun, 2);
    Lump* sunLump = qv_Lump_CreateWithObject("sun", sun);
    sun->Release();
    // The sun's own reference was released on the line above, but the lump still holds it, so the
    // pointer stays good. The split maps are fitted to the camera of viewport 6.
    sun->splitCamera = dynamic_cast<Camera*>(ordinary->camera->object);
    Lump* caster = ProbeLump("caster");
    // The caster is put in both shadow lists, and the expected log has it captured once in each of
    // the two shadow renders.
    caster->flags |= LUMP_SHADOW_LIST_1 | LUMP_SHADOW_LIST_2;
    lumps.push_back(sunLump);
    lumps.push_back(caster);
    qv_Lump_Attach(sunLump, w->root);
    qv_Lump_Attach(caster, w->root);
    qv_World_AddLights(w, sunLump);
    ASSERT_TRUE(qv_RenderFrame());
    // The light work is installed for the whole process. It is taken out again straight after the
    // frame, so that later tests prepare their worlds without shadow tasks.
    qv_Shadow_RemoveLightWork();
    // The callbacks run while viewports are selected and their tasks are only queued; the tasks
    // run after the world's finish. So "post 6 1" stands well before "task render 6". Viewport 2
    // has two post calls, one on queueing and one from the task that ends its image.
    const std::vector<std::string> want = {
        // the image selection
        "pre 1 0",
        // the 0x100 viewport: its four tasks queued, then its post-render call
        "pre 2 0", "post 2 1",
        // 0x200, then 0x2000: callbacks only
        "pre 3 0", "post 3 1", "pre 4 0", "post 4 1", "pre 5 0", "post 5 1",
        // the ordinary selection
        "pre 1 0", "pre 4 0", "post 4 1", "pre 5 0", "post 5 1", "pre 6 0", "post 6 1",
        // the world's finish runs the list
        "task finish",
        // each shadow render takes its unstarted crop back, then captures the casters
        "task crop", "task shadow", "capture caster", "task crop", "task shadow", "capture caster",
        "task begin image 2", "task clear", "task render 2", "task end image 2", "post 2 1",
        "task begin ordinary", "task render 4", "task render 5", "task clear", "task render 6", "task end ordinary",
        // and only then the next world
        "pre 7 0", "post 7 1", "task finish", "task begin ordinary", "task render 7", "task end ordinary"};
    // Other worlds of the process finish empty; they are left out of the comparison.
    std::vector<std::string> got;
    // A world with nothing to draw leaves exactly three entries in a row: finish, begin ordinary,
    // end ordinary. Such a run is skipped by adding 2 here and 1 in the loop header. The worlds
    // under test do not match, since a crop or a render follows in place of the second or third
    // entry, and the length checks keep the look-ahead inside the log.
    for (size_t i = 0; i < g_log.size(); ++i) {
        if (g_log[i] == "task finish" && i + 1 < g_log.size() && g_log[i + 1] == "task begin ordinary" && i + 2 < g_log.size() &&
            g_log[i + 2] == "task end ordinary") {
            i += 2;
            continue;
        }
        got.push_back(g_log[i]);
    }
    EXPECT_EQ(got, want);
    // A pass left open would still be current here, so null shows that the begins and ends of the
    // frame were balanced.
    EXPECT_EQ(qv_Render_CurrentPassToken(), nullptr);
}

TEST_F(FrameTest, AnImageSelectionAnsweringTrueEndsThePass)
{
    // Worlds are walked in list order: the image world is made first, so the later one follows.
    qvWorld* w = World("image world");
    qvWorld* later = World("image world later");
    // Unlike viewport 1 of the walk test this one has a camera, so its selection succeeds, and
    // that success is what stops the walk for the ordinary viewport 2 and for the later world.
    qvViewport* image = View(1, w, QV_VIEWPORT_TO_IMAGE);
    ASSERT_TRUE(qv_Viewport_CreateRenderTarget(image, 32, 32, QV_IMAGE_ARGB8888));
    image->flags |= QV_VIEWPORT_TO_IMAGE;
    View(2, w, 0);
    View(3, later, 0);
    ASSERT_TRUE(qv_RenderFrame());
    // No ordinary viewport of the world and nothing of the later world; the image viewport's
    // post-render comes from its end task only.
    const std::vector<std::string> want = {"pre 1 0", "task finish", "task begin image 1", "task render 1",
                                           "task end image 1", "post 1 1"};
    std::vector<std::string> got(g_log.begin(), g_log.end());
    // Worlds made earlier in the process come first and finish empty.
    while (got.size() > want.size() && got.front() != "pre 1 0") got.erase(got.begin());
    EXPECT_EQ(got, want);
}

TEST_F(FrameTest, SafeAreaMemoryReportAndNotRunning)
{
    qvConsoleEntry* safe = qv_Console_FindVariable("qv_SafeArea");
    if (!safe) {
        // The variable lives for the process, so it is registered only when nothing has done so
        // yet. The range of 0 to 100 lets the 60 below be stored, which shows that the cut to 50
        // happens when the safe area is read and not in the console.
        ASSERT_EQ(qv_Console_RegisterInt("qv_SafeArea", qvConsoleFlags::None, "safe area", 0, 0, 100, &safe), 0);
    }
    ASSERT_TRUE(safe->SetInt(0));
    EXPECT_EQ(qv_Frame_SafeArea(), 0);
    qv_Draw2D_ReturnAll();
    qv_Render_FinishFrame();
    EXPECT_EQ(qv_Draw2D_QueuedCount(), 0u);
    safe->SetInt(60);
    EXPECT_EQ(qv_Frame_SafeArea(), 50) << "60 is drawn as 50";
    safe->SetInt(10);
    qv_Render_FinishFrame();
    ASSERT_EQ(qv_Draw2D_QueuedCount(), 1u);
    const qvDraw2DItem* outline = qv_Draw2D_Head();
    EXPECT_EQ(outline->kind, QV_DRAW2D_OUTLINE);
    // Ten per cent of the 256 pixel width is 25.6, where the outline's first corner lies. At 0 the
    // finish of the frame queues no outline.
    EXPECT_NEAR(outline->x[0], 25.6f, 0.01f);
    safe->SetInt(0);

    qvViewport* v = View(1, World("report world"), 0);
    qv_Lump_Attach(qv_Lump_New("empty"), v->scene);
    std::vector<std::string> lines;
    qv_DebugPrintLine_SetSink(&lines);
    qv_Render_SetMemoryDiagnostics(4);
    qv_PrintMemoryDiagnostics();
    qv_DebugPrintLine_SetSink(nullptr);
    ASSERT_GE(lines.size(), 10u);
    EXPECT_EQ(lines[1], "* * * Memory diagnostics * * *");
    EXPECT_EQ(lines[2], ">>> 98304K over 32MB <<<");
    EXPECT_EQ(lines[3], "Available     : 0K");
    // rfind with position 0 compares only the start of the line. The figure after the label
    // depends on what is loaded at the time and is left unchecked.
    EXPECT_EQ(lines[6].rfind("Modelmem      : ", 0), 0u);
    EXPECT_EQ(lines[8], "\n* * * Per viewport superfluous lump count * * *");
    EXPECT_EQ(lines[9].rfind("Viewport 0 reports ", 0), 0u);
    EXPECT_EQ(qv_Render_MemoryDiagnostics(), 0) << "the level goes back to 0";
    // The statistics page: this frame's counts, drawn in the default font only while switched on.
    qvDeviceResources& counts = qv_DeviceResources();
    // The page reads its face and vertex figures from these counters, so setting them by hand
    // gives exact text without drawing anything.
    counts.primitivesDrawn = 12, counts.verticesDrawn = 30;
    const std::vector<std::string> page = qv_Stats_PageLines();
    ASSERT_EQ(page.size(), 3u);
    EXPECT_EQ(page[0].rfind("FRAMES: ", 0), 0u);
    EXPECT_EQ(page[1], "FACES PF: 12");
    EXPECT_EQ(page[2], "VERTS PF: 30");
    size_t glyphs = 0;
    // The emitter is swapped for one that only counts quads, which makes drawn text countable
    // without a font texture on a target. The former emitter is kept and put back after the last
    // page.
    const qvGlyphEmitter before = qv_Text_SetEmitter([&](const qvTextQuad&) { ++glyphs; });
    qv_Stats_DrawPage();
    EXPECT_EQ(glyphs, 0u) << "off by default";
    qv_Stats_SetPage(true);
    qv_Stats_DrawPage();
    qv_Stats_SetPage(false);
    qv_Text_SetEmitter(before);
    ASSERT_NE(qv_Font_GetDefault(), nullptr);
    // Twenty is a floor that holds whether or not blanks give a quad: "FACES PF: 12" and "VERTS
    // PF: 30" have ten visible characters each, before the frames line adds its own.
    EXPECT_GE(glyphs, 20u) << "the three lines' characters";

    // The background step queues the background over the whole window, and nothing without one.
    qv_Draw2D_ReturnAll();
    qvImage* backdrop = qv_Image_CreateCPU("backdrop", 4, 4, QV_IMAGE_ARGB8888);
    ASSERT_NE(backdrop, nullptr);
    qv_Render_SetBackground(backdrop);
    qv_Image_Release(backdrop); // the frame keeps its own reference
    ASSERT_EQ(qv_Render_Background(), backdrop);
    qv_Render_BackgroundStep();
    ASSERT_EQ(qv_Draw2D_QueuedCount(), 1u);
    EXPECT_EQ(qv_Draw2D_Head()->image, backdrop);
    qv_Draw2D_ReturnAll();
    qv_Render_SetBackground(nullptr);
    qv_Render_BackgroundStep();
    EXPECT_EQ(qv_Draw2D_QueuedCount(), 0u);
    // The creator's reference went right after the background was set, so clearing the background
    // drops the last one. The image then leaves the name lookup as well.
    EXPECT_EQ(qv_Image_Find("backdrop"), nullptr) << "released with the last reference";

    // Level 2 lists every loaded image by name, one a line, after its two headings.
    qvImage* named = qv_Image_CreateCPU("report picture", 8, 4, QV_IMAGE_ARGB8888);
    ASSERT_NE(named, nullptr);
    lines.clear();
    qv_DebugPrintLine_SetSink(&lines);
    // The level has to be set again because printing a report puts it back to 0; one setting gives
    // one report.
    qv_Render_SetMemoryDiagnostics(2);
    qv_PrintMemoryDiagnostics();
    qv_DebugPrintLine_SetSink(nullptr);
    qv_Image_Release(named);
    const auto heading = std::find(lines.begin(), lines.end(), "* * * List of loaded images * * *");
    ASSERT_NE(heading, lines.end());
    // The column line is read through heading[1], so it has to exist; a heading at the very end of
    // the report would otherwise be read past.
    ASSERT_NE(heading + 1, lines.end());
    EXPECT_EQ(heading[1], "name,width,height,format,mem in k");
    EXPECT_NE(std::find(heading + 2, lines.end(), "report picture"), lines.end());

    // With the application marked as not running the frame returns false before a single callback
    // or task is logged. The mark is shared by the whole process and is set back at the end for
    // the tests that follow.
    qv_Frame_SetApplicationRunning(false);
    g_log.clear();
    EXPECT_FALSE(qv_RenderFrame());
    EXPECT_TRUE(g_log.empty());
    qv_Frame_SetApplicationRunning(true);
}

TEST_F(FrameTest, DepthBucketsAreFiledByDepthAndEmptiedEveryFrame)
{
    const qvDepthRange range{10.0f, 30.0f};
    // Bucket numbers run against depth: 1023 at the near end of the range and 0 at the far end,
    // with depths outside the range held to the end buckets.
    EXPECT_EQ(qv_Render_DepthBucketIndex(range, 10.0f), 1023);
    EXPECT_EQ(qv_Render_DepthBucketIndex(range, 5.0f), 1023);
    EXPECT_EQ(qv_Render_DepthBucketIndex(range, 30.0f), 0);
    EXPECT_EQ(qv_Render_DepthBucketIndex(range, 99.0f), 0);
    // The middle of the range gives 255 and not 511, so the spacing is not even: the half from 10
    // to 20 is spread over indices 255 to 1023, and the farther half shares the rest.
    EXPECT_EQ(qv_Render_DepthBucketIndex(range, 20.0f), 255);
    qv_Render_InitDepthBuckets();
    // All thousand entries fall in one bucket, so they must chain there rather than replace each
    // other; the count in use below confirms that none was lost. The frame then gives back the
    // entries and empties the bucket.
    for (int i = 0; i < 1000; ++i) ASSERT_NE(qv_Render_AddToDepthBucket(range, 20.0f), nullptr);
    qvDepthBucketEntry* e = qv_Render_DepthBucket(255);
    ASSERT_NE(e, nullptr);
    EXPECT_FLOAT_EQ(e->depth, 20.0f);
    EXPECT_EQ(qv_Render_DepthBucketEntriesInUse(), 1000u);
    ASSERT_TRUE(qv_RenderFrame());
    EXPECT_EQ(qv_Render_DepthBucketEntriesInUse(), 0u);
    EXPECT_EQ(qv_Render_DepthBucket(255), nullptr);
}

// ---- tasks ------------------------------------------------------------------------------------------

TEST_F(FrameTest, ClearTasks)
{
    qvViewport v;
    v.x = 8, v.y = 4, v.width = 100, v.height = 50;
    // Each case gives the viewport's flags, whether a depth surface is bound, and the number and
    // mask of clears expected from them. Depth is cleared only when it is both asked for and
    // bound, and stencil goes with it.
    struct Case {
        uint32_t flags;
        bool depthBound;
        int clears;
        uint32_t mask;
    } cases[] = {
        {0, true, 0, 0},                                                              // both off: only the viewport
        {QV_VIEWPORT_CLEAR_DEPTH, false, 0, 0},                                       // depth without a depth surface: nothing
        {QV_VIEWPORT_CLEAR_COLOUR | QV_VIEWPORT_CLEAR_DEPTH, false, 1, CLEAR_TARGET}, // colour only
        {QV_VIEWPORT_CLEAR_COLOUR | QV_VIEWPORT_CLEAR_DEPTH, true, 1, CLEAR_TARGET | CLEAR_ZBUFFER | CLEAR_STENCIL},
    };
    qvImage* target = qv_Render_HDRTarget();
    qvImage* depth = qv_Render_ScreenDepth();
    for (const Case& c : cases) {
        v.flags = c.flags;
        qv_Render_SetTargets(&target, 1, c.depthBound ? depth->surface.get() : nullptr);
        // Set after the targets are bound, so that it holds when the task works out its mask; the
        // last case expects the stencil bit because of it.
        qv_Display().depthHasStencil = true;
        device->ClearLog();
        ClearRenderBuffersTask task(v, 1.0f);
        EXPECT_TRUE(task.Run());
        int clears = 0, viewports = 0;
        for (const qvFakeCall& call : device->log()) {
            if (call.kind == qvGfxCall::clear) {
                ++clears;
                EXPECT_EQ(call.a, c.mask);
            }
            // The comparison adds 0 or 1. Every case expects exactly one viewport call, also those
            // without a clear, because setting the viewport is part of the task and later drawing
            // relies on it.
            viewports += call.kind == qvGfxCall::viewport;
        }
        EXPECT_EQ(clears, c.clears) << "flags " << c.flags;
        EXPECT_EQ(viewports, 1);
        EXPECT_EQ(device->viewport.x, 8u);
        EXPECT_EQ(device->viewport.width, 100u);
    }
}

TEST_F(FrameTest, ASecondOrdinaryBeginReusesTheTargets)
{
    qvRenderPassToken* a = qv_Render_BeginOrdinaryViewport();
    qvImage* hdr = qv_Render_HDRTarget();
    qvImage* depth = qv_Render_ScreenDepth();
    ASSERT_NE(hdr, nullptr);
    qv_Render_EndPass(a);
    qvRenderPassToken* b = qv_Render_BeginOrdinaryViewport();
    // The pointers are compared, not just the sizes: beginning again after the first pass has
    // ended must hand out the same colour and depth images instead of making new ones.
    EXPECT_EQ(qv_Render_HDRTarget(), hdr);
    EXPECT_EQ(qv_Render_ScreenDepth(), depth);
    EXPECT_EQ(device->renderTargets[0], hdr->surface.get());
    EXPECT_EQ(b->image, nullptr);
    qv_Render_EndPass(b);
}

TEST_F(FrameTest, TheRenderDrawsItsListsInOrderAndSortsTheBlendedOnesItself)
{
    qvViewport* v = View(1, World("lists world"), 0);
    v->camera->matrix.P = {0, 0, -10};
    // The lumps are attached at the end, so the scene keeps the order of the add calls. The
    // blended ones go in as near, far, middle, so neither that order nor its reverse is the right
    // answer.
    auto add = [&](const char* name, int list, float z) {
        Lump* l = ProbeLump(name, list);
        l->matrix.P = {0, 0, z};
        qv_Lump_AttachLast(l, v->scene);
        return l;
    };
    add("opaque", 0, 0);
    add("near", 2, -5);
    add("far", 2, 20);
    add("middle", 2, 5);
    add("line", 5, 0);
    add("secondary", 1, 0);
    add("kind4", 3, 0);
    ASSERT_FALSE(qv_Jobs_Running()) << "no worker: the render takes its sort back";
    // From the camera at z -10 the blended distances are 30 for far, 15 for middle and 5 for near,
    // hence farthest first. Lists 0 and 1 draw in pass 0, lists 2 and 3 in pass 1. The poly line
    // is captured but makes no Draw call on its object, so it is missing here.
    const std::vector<std::string> want = {"draw opaque 0", "draw secondary 0", "draw far 1", "draw middle 1", "draw near 1", "draw kind4 1"};
    // The second frame's capture takes the first one's list room: each item once, as before.
    for (int frame = 0; frame < 2; ++frame) {
        SCOPED_TRACE(frame);
        qv_World_Prepare(v->world); // a new frame stamp: the capture places every lump
        ASSERT_TRUE(qv_Viewport_QueueOrdinaryJob(v));
        // Emptied between queueing and running, so that only what the render job itself logs is
        // looked at.
        g_log.clear();
        qv_Jobs_RunPending();
        std::vector<std::string> draws;
        for (const std::string& e : g_log)
            if (e.rfind("draw ", 0) == 0) draws.push_back(e);
        EXPECT_EQ(draws, want);
    }
}

// A probe whose capture depends on its lump alone, so a view of such probes may be kept.
class SteadyProbe : public Probe {
public:
    using Probe::Probe;
    bool SteadyCapture() const override { return true; }
};

// A view whose lumps did not change draws what it kept, in the same order, without walking them
// (no capture calls); a move or a new camera place walks again, and so does every frame with the
// kept captures turned off.
TEST_F(FrameTest, AViewThatDidNotChangeDrawsWhatItKeptWithoutAWalk)
{
    qvViewport* v = View(1, World("steady world"), 0);
    v->camera->matrix.P = {0, 0, -10};
    auto add = [&](const char* name, int list, float z) {
        auto* p = new SteadyProbe(name, list);
        Lump* l = qv_Lump_CreateWithObject(name, p);
        p->Release();
        l->matrix.P = {0, 0, z};
        qv_Lump_AttachLast(l, v->scene);
        return l;
    };
    add("opaque", 0, 0);
    add("near", 2, -5);
    Lump* far = add("far", 2, 20);
    const std::vector<std::string> first = {"draw opaque 0", "draw far 1", "draw near 1"};
    // Seen from z -10, near is 5 away and far is 30. Once far is moved to z -8 it is only 2 away
    // and is drawn last. Moving the camera to z -9 makes the distances 4 and 1, so this order
    // still holds for the later steps.
    const std::vector<std::string> moved = {"draw opaque 0", "draw near 1", "draw far 1"};
    // One step is one frame: the change is made first, then the frame runs. The walked field tells
    // whether capture calls are expected, and draws points at one of the two orders above.
    struct Step {
        const char* what;
        void (*change)(qvViewport* v, Lump* far);
        bool walked;
        const std::vector<std::string>* draws;
    };
    // The steps depend on each other and must stay in this order. Turning the kept captures on
    // again still walks once, because the frames drawn while they were off left nothing to reuse;
    // only the frame after that draws from what was kept.
    const Step steps[] = {
        {"the first frame", [](qvViewport*, Lump*) {}, true, &first},
        {"nothing changed", [](qvViewport*, Lump*) {}, false, &first},
        {"nothing changed again", [](qvViewport*, Lump*) {}, false, &first},
        {"the far one brought nearest", [](qvViewport*, Lump* f) { qv_Lump_SetPosition(f, {0, 0, -8}); }, true, &moved},
        {"nothing changed since", [](qvViewport*, Lump*) {}, false, &moved},
        {"the camera moved", [](qvViewport* view, Lump*) { view->camera->matrix.P = {0, 0, -9}; }, true, &moved},
        {"kept captures off", [](qvViewport*, Lump*) { qv_Render_KeepSteadyCaptures(false); }, true, &moved},
        {"still off", [](qvViewport*, Lump*) {}, true, &moved},
        {"on again", [](qvViewport*, Lump*) { qv_Render_KeepSteadyCaptures(true); }, true, &moved},
        {"on, nothing changed", [](qvViewport*, Lump*) {}, false, &moved},
    };
    // The scene's lumps compared each frame, then its tree tracked (no lump read while it tells
    // no change; the move goes through its setter).
    for (bool tracked : {false, true}) {
        qv_Lump_TrackChanges(v->scene, tracked);
        // Undoes the moves of the round before, so the second round starts from the first order
        // and its first frame has a change to notice. The lump goes through its setter because a
        // tracked tree learns of moves that way.
        qv_Lump_SetPosition(far, {0, 0, 20});
        v->camera->matrix.P = {0, 0, -10};
        for (const Step& step : steps) {
            step.change(v, far);
            qv_World_Prepare(v->world);
            ASSERT_TRUE(qv_Viewport_QueueOrdinaryJob(v));
            g_log.clear();
            qv_Jobs_RunPending();
            std::vector<std::string> draws;
            int captures = 0;
            for (const std::string& e : g_log) {
                if (e.rfind("draw ", 0) == 0) draws.push_back(e);
                if (e.rfind("capture ", 0) == 0) ++captures;
            }
            // Capture calls are the sign of a walk: a frame that reuses its kept lists logs draws
            // but no captures. Only their presence is checked, not their number.
            EXPECT_EQ(captures > 0, step.walked) << step.what << (tracked ? " (tracked)" : "");
            EXPECT_EQ(draws, *step.draws) << step.what << (tracked ? " (tracked)" : "");
        }
    }
    qv_Lump_TrackChanges(v->scene, false);
    qv_Render_KeepSteadyCaptures(true);
}

// The post-effect chain as the render drives it: its depth image, compute and composite steps.
struct LoggingChain : IPostEffectChain {
    void SetDepthImage(qvImage* image) override { g_log.push_back(image ? "depth image" : "no depth image"); }
    void ComputeOcclusion() override { g_log.push_back("compute"); }
    // Answering true makes the render go on to the composite step, which the expected order needs.
    bool HasOcclusion() const override { return true; }
    void CompositeOcclusion() override { g_log.push_back("composite"); }
};

TEST_F(FrameTest, TheOcclusionViewportDrawsItsDepthComputesAndComposites)
{
    qvViewport* v = View(1, World("occlusion world"), QV_VIEWPORT_OCCLUSION);
    v->preDraw = [](qvViewport*) { g_log.push_back("pre-draw"); };
    qv_Lump_AttachLast(ProbeLump("wall"), v->scene);
    qv_Lump_AttachLast(ProbeLump("glass", 2), v->scene);
    Lump* sky = ProbeLump("sky");
    lumps.push_back(sky);
    // The sky is anchored to the viewport and not attached to the scene, so it reaches the render
    // by a separate way. It is drawn after the scene's opaque lumps, before the composite, and it
    // has no entry in the depth pass.
    v->anchored = sky;
    LoggingChain chain;
    qv_PostEffects_SetChain(&chain);
    qv_World_Prepare(v->world);
    ASSERT_TRUE(qv_Viewport_QueueOrdinaryJob(v));
    g_log.clear();
    qv_Jobs_RunPending();
    qv_PostEffects_SetChain(nullptr);
    std::vector<std::string> got;
    for (const std::string& e : g_log)
        if (e.rfind("capture", 0) != 0 && e.rfind("task", 0) != 0) got.push_back(e);
    // Depth is drawn for the opaque wall only, and the depth image is handed to the chain before
    // occlusion is computed. The composite falls between the opaque draws and the blended glass,
    // so the glass is not darkened by it.
    const std::vector<std::string> want = {"pre-draw", "depth wall", "depth image", "compute", "compute", "draw wall 0",
                                           "draw sky 0", "composite", "draw glass 1"};
    EXPECT_EQ(got, want);
    EXPECT_EQ(qv_Render_CurrentPassToken(), nullptr);
}

TEST_F(FrameTest, TheRenderTellsTheOcclusionEffectItsViewAndSortsQuadBlocks)
{
    qvWorld* w = World("occlusion view world");
    qvViewport* v = View(1, w, QV_VIEWPORT_OCCLUSION);
    v->farPlane = 150;
    v->camera->matrix.P = {0, 0, -10};
    auto* quads = new QuadBlockArray();
    quads->radius = 1000;
    quads->sortFlags = QV_QUADS_SORT;
    // The blocks go in at 30, 0 and 10. The camera stands at z -10, so their distances are 40, 10
    // and 20, and the order expected at the end, 0, 10, 30, is nearest first.
    for (float z : {30.0f, 0.0f, 10.0f}) {
        qvQuadBlock b;
        b.position = {0, 0, z};
        quads->blocks.push_back(b);
    }
    Lump* quadLump = qv_Lump_CreateWithObject("quads", quads);
    quads->Release();
    qv_Lump_Attach(quadLump, v->scene);
    PPEffectChain chain;
    SSAO_Crysis crysis;
    chain.SetOcclusionEffect(&crysis);
    qv_PostEffects_SetChain(&chain);
    qv_World_Prepare(w);
    ASSERT_TRUE(qv_Viewport_QueueOrdinaryJob(v));
    qv_Jobs_RunPending();
    qv_PostEffects_SetChain(nullptr);
    // Locals are destroyed in reverse order, so the effect goes before the chain that points at
    // it. It is taken out of the chain first, as the chain was taken out of the render on the line
    // before.
    chain.SetOcclusionEffect(nullptr);
    EXPECT_EQ(crysis.viewport, v);
    EXPECT_FLOAT_EQ(crysis.farClip, 150);
    ASSERT_EQ(quads->blocks.size(), 3u);
    EXPECT_FLOAT_EQ(quads->blocks[0].position.z, 0);
    EXPECT_FLOAT_EQ(quads->blocks[1].position.z, 10);
    EXPECT_FLOAT_EQ(quads->blocks[2].position.z, 30);
}

// A localised effect that logs its frame steps.
struct Ticking : LocalisedEffect {
    void UpdateEffect(float) override { g_log.push_back("effect"); }
};

TEST_F(FrameTest, FrameCallsComeInTheShellsOrder)
{
    World("order world"); // at least one world to finish
    auto* effect = new Ticking();
    qv_LocalisedEffect_Register(effect);
    qv_Frame_SetInputUpdate([] { g_log.push_back("input update"); });
    qv_Frame_SetIdleStep([] { g_log.push_back("idle step"); });
    qvQuadBatch* batch = qv_QuadBatch_Get(nullptr, 0, nullptr, 0);
    g_log.clear();
    ASSERT_TRUE(qv_Frame_EndOfFrame());
    // Gives the place of an entry's first appearance, or the log's length when it is absent. An
    // absent entry therefore counts as latest and fails the comparisons below, including the last
    // one, which wants the idle step at exactly length minus 1.
    const auto at = [](const char* e) { return std::find(g_log.begin(), g_log.end(), e) - g_log.begin(); };
    EXPECT_LT(at("effect"), at("task finish"));
    EXPECT_LT(at("task finish"), at("input update"));
    EXPECT_LT(at("input update"), at("idle step"));
    EXPECT_EQ(at("idle step"), ptrdiff_t(g_log.size()) - 1);
    EXPECT_EQ(batch->count, 0);

    // A paused playback and suspended particles hold the effects still.
    qvActionReplayState& replay = qv_ActionReplay_State();
    // The replay state is shared by the process. The copy is put back before particles are
    // suspended, so each of the two reasons for holding effects still is tried alone.
    const qvActionReplayState saved = replay;
    replay.mode = QV_REPLAY_PLAYING, replay.playback = true, replay.paused = true;
    g_log.clear();
    ASSERT_TRUE(qv_RenderFrame());
    EXPECT_EQ(std::count(g_log.begin(), g_log.end(), "effect"), 0);
    replay = saved;
    qv_Frame_SuspendParticles(true);
    g_log.clear();
    ASSERT_TRUE(qv_RenderFrame());
    EXPECT_EQ(std::count(g_log.begin(), g_log.end(), "effect"), 0);
    qv_Frame_SuspendParticles(false);

    qv_Frame_SetInputUpdate(nullptr);
    qv_Frame_SetIdleStep(nullptr);
    // The effect is taken off the list that the frame steps before its last reference here is
    // released; the other way round the list could be left pointing at a destroyed effect.
    qv_LocalisedEffect_Unregister(effect);
    effect->Release();
}

namespace {
// Counting the calls separates a check that answered false from one that was not asked at all;
// both lead to an ordinary walk and look the same in the log.
int g_coveredAsked = 0;
bool g_coveredAnswer = false;
bool CoveredCheck()
{
    ++g_coveredAsked;
    return g_coveredAnswer;
}
} // namespace

// A frame whose 2-D queue covers the screen draws that queue alone: no viewport is asked or
// rendered and nothing is cleared; answered false, or while an automation callback runs (which
// is never asked), the frame walks its worlds as before.
TEST_F(FrameTest, ACoveredFrameDrawsItsTwoDQueueWithoutTheWorldsPass)
{
    View(1, World("covered world"), QV_VIEWPORT_CLEAR_COLOUR | QV_VIEWPORT_CLEAR_DEPTH);
    qv_Frame_SetCoveredCheck(CoveredCheck);
    struct Case {
        bool answer, automation;
        bool walked;
    };
    // The third case answers covered and has an automation callback as well. It must still walk
    // and must not have asked, so the callback takes precedence over the answer.
    for (const Case c : {Case{true, false, false}, Case{false, false, true}, Case{true, true, true}}) {
        SCOPED_TRACE(std::string("answer ") + (c.answer ? "covered" : "not covered") + (c.automation ? ", automation" : ""));
        g_coveredAnswer = c.answer;
        g_coveredAsked = 0;
        if (c.automation) qv_Frame_SetAutomationCallback([] {});
        // One rectangle over the whole 256 by 256 window gives the queue something to draw. Every
        // case must draw it and leave the queue empty, whether or not the worlds were walked.
        qv_Draw2D_Rect(0xFF204080u, 0, 0, 256, 256, nullptr);
        ASSERT_NE(qv_Draw2D_Head(), nullptr);
        g_log.clear();
        device->ClearLog();
        ASSERT_TRUE(qv_RenderFrame());
        // Removed inside the loop, before the checks, so the callback covers one frame and does
        // not carry over into the next case.
        qv_Frame_SetAutomationCallback(nullptr);
        EXPECT_EQ(g_coveredAsked, c.automation ? 0 : 1);
        const bool asked = std::find(g_log.begin(), g_log.end(), "pre 1 0") != g_log.end();
        const bool rendered = std::find(g_log.begin(), g_log.end(), "task render 1") != g_log.end();
        EXPECT_EQ(asked, c.walked);
        EXPECT_EQ(rendered, c.walked);
        size_t clears = 0, draws = 0;
        for (const qvFakeCall& call : device->log()) {
            clears += call.kind == qvGfxCall::clear;
            draws += call.kind == qvGfxCall::draw;
        }
        EXPECT_EQ(clears > 0, c.walked) << "the viewport's clear";
        EXPECT_GE(draws, 1u) << "the 2-D queue's rectangle";
        EXPECT_EQ(qv_Draw2D_Head(), nullptr) << "the queue drawn and let go";
    }
    qv_Frame_SetCoveredCheck(nullptr);
}

TEST_F(FrameTest, ALumpInTheTwoDQueueDrawsThroughTheCurrentViewport)
{
    qvViewport* v = View(1, World("queue world"), QV_VIEWPORT_CLEAR_COLOUR);
    // Drawing a queued lump borrows the viewport, giving it another camera, scene and set of flags
    // for one render. The originals are noted here so that the checks at the end can show they
    // were put back.
    Lump* savedCamera = v->camera;
    Lump* savedScene = v->scene;
    Lump* item = ProbeLump("queued");
    lumps.push_back(item);
    EXPECT_FALSE(qv_Draw2D_Lump(nullptr, item, nullptr, 30)) << "no current 2-D viewport";
    const qvViewport* previous = qv_Draw2D_SetViewport(v);
    EXPECT_FALSE(qv_Draw2D_Lump(nullptr, item, nullptr, 30)) << "no bounds";
    const float box[6] = {-1, -1, -1, 1, 1, 1};
    Lump* crate = qv_FormLump_Box("crate", box);
    lumps.push_back(crate);
    // The probe alone was refused for want of bounds, so it rides under a box that has them. It is
    // listed for TearDown ahead of the crate, so the child is destroyed before its parent.
    qv_Lump_Attach(item, crate);
    const qvV3 at{0, 0, -5};
    ASSERT_TRUE(qv_Draw2D_Lump(&at, crate, nullptr, 30));
    EXPECT_NE(crate->flags & 0x40, 0u);
    g_log.clear();
    device->ClearLog();
    qv_Draw2D_Draw();
    qv_Draw2D_SetViewport(previous);
    // The queue runs the viewport's tasks: a depth clear (clear colour off, depth on), the one
    // clear of the item, then the scene render of the item's lump through the private camera.
    EXPECT_EQ(g_log, (std::vector<std::string>{"task clear", "task render 1", "capture queued", "draw queued 0"}));
    std::vector<uint32_t> clears;
    for (const qvFakeCall& call : device->log())
        if (call.kind == qvGfxCall::clear) clears.push_back(uint32_t(call.a));
    // The viewport itself asks for a colour clear and no depth clear, yet the single clear made is
    // of depth without colour. What the queue drew earlier therefore stays on the target, while
    // the lump gets a depth buffer of its own to sort in.
    ASSERT_EQ(clears.size(), 1u);
    EXPECT_NE(clears[0] & CLEAR_ZBUFFER, 0u);
    EXPECT_EQ(clears[0] & CLEAR_TARGET, 0u);
    EXPECT_EQ(v->camera, savedCamera);
    EXPECT_EQ(v->scene, savedScene);
    EXPECT_EQ(v->flags, QV_VIEWPORT_CLEAR_COLOUR);
    // Neither the crate nor the private camera may stay attached after the draw: the crate belongs
    // to its caller, who is free to destroy it or attach it elsewhere.
    EXPECT_EQ(crate->parent, nullptr);
    EXPECT_EQ(qv_Draw2D_LumpCamera()->parent, nullptr);
    Camera* cam = dynamic_cast<Camera*>(qv_Draw2D_LumpCamera()->object);
    EXPECT_FLOAT_EQ(cam->fov, 30.0f);
    EXPECT_FLOAT_EQ(qv_Draw2D_LumpCamera()->matrix.P.z, -5.0f);
}

// ---- viewports ----------------------------------------------------------------------------------------

TEST_F(FrameTest, ViewportPlanesFieldOfViewScaleAndOrder)
{
    qvViewport* v = View(10, nullptr, 0);
    // A near plane of 0 is raised to 0.001, which keeps the perspective division defined. The
    // field of view below is held between 0.001 and 89.999 for a like reason, since its tangent is
    // used in the projection.
    qv_Viewport_SetClipPlanes(v, 0, 100);
    EXPECT_FLOAT_EQ(v->nearPlane, 0.001f);
    EXPECT_FLOAT_EQ(v->farPlane, 100.0f);
    qv_Viewport_SetClipPlanes(v, 10, 10);
    EXPECT_FLOAT_EQ(v->nearPlane, 0.001f) << "(10, 10) changes nothing";
    qv_Viewport_SetFOV(v, 120);
    EXPECT_FLOAT_EQ(qv_Viewport_GetFOV(v), 89.999f);
    qv_Viewport_SetFOV(v, 0);
    EXPECT_FLOAT_EQ(qv_Viewport_GetFOV(v), 0.001f);
    EXPECT_EQ(qv_Viewport_GetFOV(nullptr), 0.0f);

    // The list is emptied after the viewports are destroyed, or TearDown would destroy them a
    // second time. The three new ones are made as 3, 1, 2, so the order check shows that the list
    // is kept by index and not by creation.
    for (qvViewport* old : viewports) qv_Viewport_Destroy(old);
    viewports.clear();
    View(3, nullptr, 0);
    View(1, nullptr, 0);
    View(2, nullptr, 0);
    std::vector<int> order;
    for (qvViewport* p = qv_Viewport_ListHead(); p; p = p->next) order.push_back(p->index);
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
    qvViewport* s = qv_Viewport_GetByIndex(0);
    qv_Viewport_SetRect(s, 100, 50, 1280, 720, false);
    // The size is halved, 1280 by 720 to 640 by 360, but the corner goes to 0, 0 and not to 50,
    // 25.
    qv_Viewport_ScaleAll(0.5f, 0.5f);
    EXPECT_EQ(s->x, 0);
    EXPECT_EQ(s->y, 0);
    EXPECT_EQ(s->width, 640);
    EXPECT_EQ(s->height, 360);
    EXPECT_NEAR(s->aspect, 640.0f / 360.0f, 1e-5f);
    // A new display aspect walks every viewport: 1.5 on a square back buffer stretches pixels 1.5x.
    qv_Display_SetAspect(1.5f);
    EXPECT_NEAR(s->aspect, 640.0f / 360.0f * 1.5f, 1e-5f);
    EXPECT_NEAR(qv_Viewport_GetByIndex(1)->aspect, 1.5f, 1e-5f);
    // The aspect is worked out from the size each time and does not build up: back at 1 the
    // viewport returns to 640 / 360 and keeps no trace of the 1.5.
    qv_Display_SetAspect(1.0f);
    EXPECT_NEAR(s->aspect, 640.0f / 360.0f, 1e-5f);
}

TEST_F(FrameTest, ScreenAndWorldRoundTrips)
{
    qvViewport* v = View(1, nullptr, 0);
    qv_Viewport_SetRect(v, 0, 0, 320, 240, false);
    qv_Viewport_SetClipPlanes(v, 1, 100);
    Camera* cam = dynamic_cast<Camera*>(v->camera->object);
    // No frame runs here to derive the world matrix from the local one, so it is written directly.
    // The offset on all three axes keeps the conversions from passing merely because the camera is
    // at the origin.
    v->camera->worldMatrix.P = {1, 2, -3};
    struct Case {
        bool perspective;
        float rotation;
    } cases[] = {{true, 0}, {false, 0}, {true, 30}};
    for (const Case& c : cases) {
        qv_Camera_SetPerspective(cam, c.perspective);
        qv_Camera_SetOrthoSize(cam, 8, 6);
        v->rotation = c.rotation;
        const qvV3 point{1.5f, 2.5f, 7.0f};
        float screen[4];
        ASSERT_TRUE(qv_Viewport_WorldToScreen(v, point, screen));
        qvV3 back;
        // The point is at z 7 and the camera at z -3, which makes 10 along the view. ScreenToWorld
        // counts from the near plane, here 1, so it is given 9.
        const float depth = 10.0f - v->nearPlane; // the point's distance along the view past near
        ASSERT_TRUE(qv_Viewport_ScreenToWorld(v, screen, depth, back));
        EXPECT_NEAR(back.x, point.x, 1e-3f) << c.perspective << " " << c.rotation;
        EXPECT_NEAR(back.y, point.y, 1e-3f);
        EXPECT_NEAR(back.z, point.z, 1e-3f);
        // On a display turned a quarter the same point lands at (y, width - x), and comes back.
        qv_Display_SetRotated(true);
        float turned[4];
        ASSERT_TRUE(qv_Viewport_WorldToScreen(v, point, turned));
        qvV3 turnedBack;
        ASSERT_TRUE(qv_Viewport_ScreenToWorld(v, turned, depth, turnedBack));
        qv_Display_SetRotated(false);
        EXPECT_NEAR(turned[0], screen[1], 1e-3f);
        EXPECT_NEAR(turned[1], 320.0f - screen[0], 1e-3f);
        EXPECT_NEAR(turned[2], screen[2], 1e-6f);
        EXPECT_NEAR(turnedBack.x, point.x, 1e-3f);
        EXPECT_NEAR(turnedBack.y, point.y, 1e-3f);
        EXPECT_NEAR(turnedBack.z, point.z, 1e-3f);
    }
}

// Calls are numbered from 0 and the one whose number equals g_failAt returns null, so -1 lets them
// all through. Both values outlive a test and must be set before the maker is used.
int g_failAt = -1, g_calls = 0;
qvImage* Maker(const char* name, int w, int h, uint8_t type, int sample, uint32_t usage)
{
    if (g_calls++ == g_failAt) return nullptr;
    return qv_Image_Create(name, w, h, type, sample, usage);
}

TEST_F(FrameTest, AFailedRenderTargetKeepsTheOldOne)
{
    qvViewport* v = View(1, nullptr, 0);
    qv_Viewport_SetImageMaker(Maker);
    g_calls = 0, g_failAt = -1;
    ASSERT_TRUE(qv_Viewport_CreateRenderTarget(v, 64, 64, QV_IMAGE_ARGB8888));
    qvImage* old = v->target;
    EXPECT_EQ(v->flags & QV_VIEWPORT_EARLY, QV_VIEWPORT_EARLY);
    // A creation asks for two images, so the first one used up calls 0 and 1. The count is set
    // back to 2 each time: failing at 2 stops the colour image, and failing at 3 stops the depth
    // image after the new colour image exists. In both cases the viewport must keep its former
    // target and size.
    for (int failAt : {2, 3}) { // the colour image, then the depth image of the second creation
        g_failAt = failAt, g_calls = 2;
        EXPECT_FALSE(qv_Viewport_CreateRenderTarget(v, 128, 128, QV_IMAGE_ARGB8888));
        EXPECT_EQ(v->target, old);
        EXPECT_EQ(v->targetWidth, 64);
    }
    g_failAt = -1;
    EXPECT_TRUE(qv_Viewport_ResizeRenderTarget(v, 32, 32));
    EXPECT_EQ(v->target->width, 32);
}

// ---- set-up -------------------------------------------------------------------------------------------

TEST_F(FrameTest, FogAmbientProjectionCacheAndPreRender)
{
    qvViewport v;
    v.flags = QV_VIEWPORT_FOG | QV_VIEWPORT_ALPHA_FOG;
    v.fogColour = 0x00FF8000;
    v.fogStart = 20, v.fogEnd = 20;   // not above its start
    v.fogStart2 = -5, v.fogEnd2 = -6; // negative start: raised to 0 after the end is placed
    // The set-up adds bits to this shared word, so it starts from 0 to show that both fog bits
    // come from this call.
    qvRenderPassFlags = 0;
    qv_Viewport_SetupFog(&v);
    EXPECT_EQ(qvRenderPassFlags & 0x30, 0x30) << "both fogs";
    const qvFogState& f = qv_Fog();
    EXPECT_FLOAT_EQ(f.values[1], 20.1f);
    // The end was not above its start, so it is placed 0.1 past it, at 20.1, and the scale is 1
    // over that gap, about 10. The tolerance is wide because 20.1 minus 20 is not exactly 0.1 in
    // floats.
    EXPECT_NEAR(f.values[0], 1.0f / 0.1f, 1e-2f);
    // The second fog's end is placed first, at -5 + 0.1 = -4.9, and only then is its start raised
    // to 0. The gap is then -4.9, so the scale is negative but finite; the reverse order would
    // have given an end of 0.1.
    EXPECT_FLOAT_EQ(f.values[3], -4.9f);
    EXPECT_TRUE(std::isfinite(f.values[2]));
    for (int i = 0; i < 4; ++i) EXPECT_EQ(device->vsConstants[25][i], f.values[i]) << "one c25";
    EXPECT_FLOAT_EQ(f.colour[0], 1.0f);
    EXPECT_NEAR(f.colour[1], 128.0f / 255.0f, 1e-6f);
    qv_Viewport_ClearFog();
    EXPECT_EQ(qvRenderPassFlags & 0x30, 0);

    // The colour is packed with alpha on top: 0x80 becomes 128 / 255 in the fourth component and
    // the red 0xFF becomes 1 in the first.
    qv_SetAmbientColour(0x80FF0000);
    EXPECT_FLOAT_EQ(device->vsConstants[19][0], 1.0f);
    EXPECT_NEAR(device->vsConstants[19][3], 128.0f / 255.0f, 1e-6f);

    qvViewport* p = View(1, nullptr, 0);
    qv_Viewport_UpdateProjection(p);
    // The camera's 45 degrees enter the tangent whole, not halved, so the stored angle is half of
    // the view. On a square viewport the first element is then 1 / tan 45, which is 1.
    EXPECT_NEAR(p->projection[0], 1.0f / std::tan(45.0f * 0.017453292f), 1e-5f);
    EXPECT_FLOAT_EQ(p->projection[11], 1.0f);
    p->sideNormals[0] = {9, 9, 9}; // a mark the cache keeps while nothing changes
    qv_Viewport_UpdateProjection(p);
    EXPECT_EQ(p->sideNormals[0].x, 9.0f);
    qv_Viewport_SetFOV(p, 30);
    qv_Viewport_UpdateProjection(p);
    EXPECT_NE(p->sideNormals[0].x, 9.0f);

    qvWorld* w = World("callback world");
    qvViewport* refused = View(2, w, 0);
    refused->user = refused; // answers false
    int rendered = 0;
    // A lambda passed as a plain function cannot capture the local counter, but it can reach a
    // static. The pointer is set anew on each run because the counter lives on the stack.
    static int* s_rendered;
    s_rendered = &rendered;
    g_log.clear();
    // The refusing callback leaves the viewport without a render and without a post call, and the
    // walk returns false because nothing in the world was rendered.
    EXPECT_FALSE(qv_Viewport_ForEachInWorld([](qvViewport*) { return ++*s_rendered, true; }, w, [](const qvViewport*) { return true; }));
    EXPECT_EQ(rendered, 0);
    EXPECT_EQ(g_log, (std::vector<std::string>{"pre 2 0"}));
}

// ---- capture and sorting ------------------------------------------------------------------------

TEST(SceneCaptureTest, ThePlanesOfAKnownMatrix)
{
    float m[16] = {2, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    FrustumCull f;
    qv_Capture_BuildFrustum(m, f);
    // A point is inside a plane when its dot product with the normal is at least d. The matrix
    // doubles x, so the x limits are -0.5 and 0.5: the raw planes have normals of length 2 and are
    // divided by it. The z limits are 0 and 1, the y limits -1 and 1.
    const float want[6][4] = {{0, 0, 1, 0}, {0, 0, -1, -1}, {1, 0, 0, -0.5f}, {-1, 0, 0, -0.5f}, {0, -1, 0, -1}, {0, 1, 0, -1}};
    for (int i = 0; i < 6; ++i) {
        EXPECT_NEAR(f.volume.planes[i].n.x, want[i][0], 1e-6f) << i;
        EXPECT_NEAR(f.volume.planes[i].n.y, want[i][1], 1e-6f) << i;
        EXPECT_NEAR(f.volume.planes[i].n.z, want[i][2], 1e-6f) << i;
        EXPECT_NEAR(f.volume.planes[i].d, want[i][3], 1e-6f) << i;
    }
    EXPECT_EQ(f.valid, 3u);
}

TEST(SceneCaptureTest, LumpFlagsAndOutBitsDecideCaptureAndDescent)
{
    // The flags are the parent's own, while out is the word its Classify hands back. The other
    // fields say whether the parent is captured, whether the walk goes on to its child, and
    // whether its frame stamp is written.
    struct Case {
        uint32_t flags;
        uint32_t out;
        bool captured, childVisited, stamped;
    } cases[] = {
        {LUMP_ACTIVE, 0, true, true, true},
        {0, 0, false, false, true},
        {LUMP_ACTIVE | LUMP_OBJECT_HIDDEN, 0, false, true, true},
        {LUMP_ACTIVE | LUMP_NO_DESCEND, 0, true, false, true},
        {LUMP_ACTIVE, 1, false, true, false}, // skipped, children still visited
        {LUMP_ACTIVE, 3, false, false, false},
    };
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    for (const Case& c : cases) {
        g_log.clear();
        Lump* root = qv_Lump_New("root");
        Lump* parent = ProbeLump("parent", 0, 2, c.out);
        Lump* child = ProbeLump("child");
        Lump* outside = ProbeLump("sibling of root");
        qv_Lump_Attach(parent, root);
        qv_Lump_Attach(child, parent);
        // Replaces everything the creation set, so each case runs with exactly the flags in its
        // row. The odd stamp on the next line is only a mark whose change can be seen.
        parent->flags = c.flags;
        parent->captureFrame = 0xDEAD;
        Lump* top = qv_Lump_New("top");
        qv_Lump_Attach(root, top);
        qv_Lump_AttachLast(outside, top);
        SceneCapture capture(nullptr, nullptr, identity, qv_M34_Identity(), nullptr, nullptr, 7);
        qv_Capture_Walk(capture, parent);
        const bool captured = std::find(g_log.begin(), g_log.end(), "capture parent") != g_log.end();
        const bool child_ = std::find(g_log.begin(), g_log.end(), "capture child") != g_log.end();
        EXPECT_EQ(captured, c.captured) << std::hex << c.flags << " " << c.out;
        EXPECT_EQ(child_, c.childVisited) << std::hex << c.flags << " " << c.out;
        EXPECT_EQ(parent->captureFrame != 0xDEAD, c.stamped);
        // Holds for every row, also for the inactive parent and the skipped ones: the probe's
        // answer of 2 is noted on the lump before the walk decides what to do with it.
        EXPECT_NE(parent->flags & LUMP_CLASSIFIED_2, 0u);
        EXPECT_EQ(std::count(g_log.begin(), g_log.end(), "capture sibling of root"), 0) << "the walk stays under its root";
        qv_Lump_Destroy(top);
    }
    // A root without children ends the walk after itself.
    Lump* alone = qv_Lump_New("alone");
    LumpIterator it{alone, alone};
    EXPECT_EQ(qv_LumpIterator_Next(it, 0), nullptr);
    qv_Lump_Destroy(alone);
}

// Builds a tree whose depths are set by hand. World positions are written directly and no frame
// recomputes them, so z is a lump's final place and its parent's z is not added. Destroying the
// root takes every lump below it along, so the list is only for picking.
struct SortFixture {
    std::vector<Lump*> lumps;
    Lump* root = qv_Lump_New("sort root");
    ~SortFixture() { qv_Lump_Destroy(root); }
    Lump* Add(float z, Lump* parent = nullptr, bool flagged = false, float bias = 0)
    {
        Lump* l = qv_Lump_New("item");
        qv_Lump_AttachLast(l, parent ? parent : root);
        l->worldMatrix.P = {0, 0, z};
        l->sceneValue = bias;
        if (flagged) l->flags |= 0x1000;
        lumps.push_back(l);
        return l;
    }
};

std::vector<Lump*> Sorted(std::vector<qvCaptureItem> items)
{
    // The eye is at the origin, so a lump's depth is its z, and the order goes by z squared less
    // the bias. The items are taken by value, which leaves the caller's list as it was.
    qv_Capture_StableSortBackToFront(items, BackToFrontSorter({0, 0, 0}));
    std::vector<Lump*> out;
    for (const qvCaptureItem& i : items) out.push_back(i.lump);
    return out;
}
qvCaptureItem Item(Lump* l, uint32_t word = 0)
{
    return qvCaptureItem{l, nullptr, nullptr, nullptr, word};
}

TEST(SceneCaptureTest, BackToFrontCases)
{
    SortFixture s;
    Lump* a = s.Add(10);
    Lump* b = s.Add(20);
    EXPECT_TRUE(Sorted({}).empty());
    EXPECT_EQ(Sorted({Item(a)}), std::vector<Lump*>{a});
    EXPECT_EQ(Sorted({Item(a), Item(b)}), (std::vector<Lump*>{b, a}));
    // Two items of one lump keep their order.
    std::vector<qvCaptureItem> same = {Item(a, 1), Item(b), Item(a, 2)};
    qv_Capture_StableSortBackToFront(same, BackToFrontSorter({0, 0, 0}));
    EXPECT_EQ(same[1].word, 1u);
    EXPECT_EQ(same[2].word, 2u);
    // A flagged child of a flagged child takes the first unflagged ancestor's depth.
    Lump* parent = s.Add(5);
    Lump* mid = s.Add(100, parent, true);
    Lump* leaf = s.Add(200, mid, true);
    Lump* c = s.Add(7);
    EXPECT_EQ(Sorted({Item(leaf), Item(c)}), (std::vector<Lump*>{c, leaf})) << "leaf sits at 5, nearer than 7";
    // A flagged child is drawn after its parent whatever its own depth.
    EXPECT_EQ(Sorted({Item(mid), Item(parent)}), (std::vector<Lump*>{parent, mid}));
    // A chain of flagged lumps up to the root takes the root's depth.
    s.root->worldMatrix.P = {0, 0, 50};
    Lump* top = s.Add(1, nullptr, true);
    Lump* below = s.Add(2, top, true);
    EXPECT_EQ(Sorted({Item(b), Item(below)}), (std::vector<Lump*>{below, b}));
    // A positive bias sorts nearer by that much squared distance.
    Lump* biased = s.Add(30, nullptr, false, 30 * 30 - 15 * 15);
    EXPECT_EQ(Sorted({Item(biased), Item(b)}), (std::vector<Lump*>{b, biased}));
    // Front to back: nearest first, positions the lumps' own.
    FrontToBackSorter front({0, 0, 0});
    EXPECT_TRUE(front.Before(Item(a), Item(b)));
    // Going by its flag, mid would share the depth of its parent at 5. This sorter uses its own
    // 100, so it does not come before the parent.
    EXPECT_FALSE(front.Before(Item(mid), Item(parent)));
}

// A view sorted again with everything as it was takes the order it had; any change to what the
// order reads between two sorts of the same items (a lump's place, its bias, its sort-with-parent
// flag, its parent, the eye) gives the order worked out afresh, never the one kept.
TEST(SceneCaptureTest, ASortOfUnchangedItemsRepeatsAndAnyChangeSortsAfresh)
{
    struct Case {
        const char* what;
        void (*change)(Lump* a, Lump* b, Lump* c, qvV3& eye);
    };
    // Unchanged, the depths 10, 20 and 30 give c, b, a. Moving a to 40 puts it first; a bias of
    // 900 takes b to 400 - 900 = -500 and so last; seen from z 100 the distances are 90, 80 and
    // 70, which turns the order round. Each real change thus alters what the sort must answer.
    const Case cases[] = {
        {"nothing", [](Lump*, Lump*, Lump*, qvV3&) {}},
        {"a lump moved behind the others", [](Lump* a, Lump*, Lump*, qvV3&) { a->worldMatrix.P = {0, 0, 40}; }},
        {"a lump's bias", [](Lump*, Lump* b, Lump*, qvV3&) { b->sceneValue = 900; }},
        {"sorted with its parent", [](Lump*, Lump*, Lump* c, qvV3&) { c->flags |= 0x1000; }},
        {"another parent", [](Lump* a, Lump* b, Lump* c, qvV3&) {
             qv_Lump_Attach(c, a);
             c->flags |= 0x1000;
             (void)b;
         }},
        {"the eye moved past them", [](Lump*, Lump*, Lump*, qvV3& eye) { eye = {0, 0, 100}; }},
    };
    for (const Case& k : cases) {
        SortFixture s;
        Lump* a = s.Add(10);
        Lump* b = s.Add(20);
        Lump* c = s.Add(30, b);
        qvV3 eye{0, 0, 0};
        // The word is the item's place in the input. Since a is listed twice, only the word tells
        // its two items apart, and comparing words also checks that equal items keep their order.
        const std::vector<qvCaptureItem> items = {Item(a, 0), Item(b, 1), Item(c, 2), Item(a, 3)};
        std::vector<qvCaptureItem> first = items;
        qv_Capture_StableSortBackToFront(first, BackToFrontSorter(eye));
        k.change(a, b, c, eye);
        std::vector<qvCaptureItem> again = items;
        qv_Capture_StableSortBackToFront(again, BackToFrontSorter(eye));
        std::vector<qvCaptureItem> fresh = items;
        // The sorter's own Sort serves as the reference: it orders a fresh copy by comparison,
        // with the lumps and the eye as they are after the change.
        BackToFrontSorter(eye).Sort(fresh.data(), fresh.data() + fresh.size());
        for (size_t i = 0; i < items.size(); ++i) EXPECT_EQ(again[i].word, fresh[i].word) << k.what << " at " << i;
    }
}

TEST(SceneCaptureTest, AnAdversarialSetOfFlaggedLumpsStaysInRange)
{
    SortFixture s;
    std::mt19937 random(42);
    std::uniform_real_distribution<float> z(-50, 50);
    for (int i = 0; i < 600; ++i) {
        // Parents are picked only from lumps made earlier, so the tree can have chains of any
        // length but no loops. About a third of the lumps hang directly from the root.
        Lump* parent = s.lumps.empty() || random() % 3 == 0 ? nullptr : s.lumps[random() % s.lumps.size()];
        s.Add(z(random), parent, random() % 2 == 0, float(random() % 5));
    }
    std::vector<qvCaptureItem> items;
    // Two thousand items over 600 lumps make many repeats, and with them many equal keys. The word
    // numbers the items, so the count below can show that each came out once.
    for (int i = 0; i < 2000; ++i) items.push_back(Item(s.lumps[random() % s.lumps.size()], uint32_t(i)));
    std::vector<qvCaptureItem> sorted = items;
    qv_Capture_StableSortBackToFront(sorted, BackToFrontSorter({3, -2, 1}));
    ASSERT_EQ(sorted.size(), items.size());
    std::vector<int> seen(items.size());
    for (const qvCaptureItem& i : sorted) ++seen[i.word];
    for (int n : seen) EXPECT_EQ(n, 1) << "a permutation of the items";
    // The keyed sort of the frame orders as the sorter's own comparison does.
    std::vector<qvCaptureItem> compared = items;
    BackToFrontSorter({3, -2, 1}).Sort(compared.data(), compared.data() + compared.size());
    for (size_t i = 0; i < items.size(); ++i) ASSERT_EQ(compared[i].word, sorted[i].word) << i;
    // The same through the task taken back from the queue, with the same result.
    std::vector<qvCaptureItem> viaTask = items;
    qvTaskStatus status;
    auto* task = new StableSortingTask(&viaTask, BackToFrontSorter({3, -2, 1}));
    // The status has to be attached before the task is submitted, because its address is what
    // TakeNext uses to find this task in the queue again.
    task->SetStatus(&status);
    ASSERT_EQ(qv_Jobs_Submit(task), 0);
    Task* taken = qv_Jobs_TakeNext(&status);
    ASSERT_EQ(taken, task);
    qv_Jobs_RunNow(taken);
    EXPECT_EQ(status.done.load(), 1);
    for (size_t i = 0; i < items.size(); ++i) EXPECT_EQ(viaTask[i].word, sorted[i].word);
}

} // namespace

TEST_F(FrameTest, TheFrameStepsProceduralEmittersUnlessParticlesAreSuspended)
{
    qv_Time_SetFixedStep(0.05f);
    // The fixed step only reaches the frame's time through an update, and the emitter is expected
    // to advance by exactly the frame seconds that this sets.
    qv_Time_FrameUpdate();
    qv_ProcParticleEmitter_CreatePool();
    QV::ProcParticleEmitter* e = qv_ProcParticleEmitter_Get(0);
    Lump* scene = qv_Lump_New("scene");
    lumps.push_back(scene);
    Lump* lump = qv_ProcParticleEmitter_Lump(0);
    qv_Lump_Attach(lump, scene);
    lump->flags |= LUMP_ACTIVE;
    // These fields are what makes the frame step the pooled emitter. The duration of 100 is far
    // beyond the single step of 0.05, so the emitter does not run out during the test.
    e->inUse = true;
    e->state = 1;
    e->duration = 100;
    e->time = 0;
    ASSERT_TRUE(qv_RenderFrame());
    EXPECT_FLOAT_EQ(e->time, qv_Time_FrameSeconds());
    qv_Frame_SuspendParticles(true);
    ASSERT_TRUE(qv_RenderFrame());
    qv_Frame_SuspendParticles(false);
    // The time still equals one step after two frames, so the suspended frame added nothing.
    EXPECT_FLOAT_EQ(e->time, qv_Time_FrameSeconds());
    // The lump belongs to the emitter pool while the scene belongs to the fixture. It is taken out
    // before the pool is released, so that destroying the scene later does not reach a lump that
    // is gone.
    qv_Lump_Detach(lump);
    qv_ProcParticleEmitter_ReleaseAll();
    qv_Time_SetFixedStep(0);
}

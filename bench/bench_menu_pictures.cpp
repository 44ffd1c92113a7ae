// The menu picture parts' drawing costs against plain references, into a sink that counts what
// it is given (no display): the picture menu's tree (a background and a logo graphic, five button
// graphics each with a text label: 12 parts under the root) drawn by the parts against handing
// the same quads and texts to the sink directly; a 200-line text part in window mode showing 10
// lines against handing those 10 lines directly. Each also counts the quads a frame and the
// heap growth over the frames. And 1,000 pointer passes over a menu of 50 items (a 5 x 10 grid
// of usable items whose classes have no handlers) against a flat hit test of the same items.
#include "engine/script/Lua.h"
#include "engine/script/LuaState.h"
#include "engine/system/Thread.h"
#include "menu/draw/LubeImageRegistry.h"
#include "menu/draw/MenuDraw.h"
#include "menu/parts/LubeMIPGraphic.h"
#include "menu/parts/LubeMIPText.h"
#include "menu/system/Lube.h"
#include "menu/system/LubeInput.h"
#include "menu/system/LubeMenu.h"
#include "menu/system/LubeMenuItem.h"

#include <benchmark/benchmark.h>

#include <lua.hpp>

#include <malloc.h>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace QV;

// Counts the image quads and texts handed to it and drops every other kind of draw, so the timings
// stop at the draw interface. The part benches install it with qv_MenuDraw_Set and reach it
// through the parts' rendering, while the direct benches call it on a local object that is never
// installed. The two pointer benches do not use it: they share PointerMenu, which builds a live
// menu from a script, and send the same sequence of points through the menu or through a plain
// loop over its items.
class CountingDraw final : public IMenuDraw {
public:
    void ImageQuad(const MenuImageQuad& quad) override
    {
        ++quads;
        // Marks the colour as used, so the optimiser cannot drop the work that produced it for a
        // sink that ignores it.
        benchmark::DoNotOptimize(quad.colour);
    }
    void Line(const qvV2&, const qvV2&, uint32_t) override {}
    void Shape(const qvV2*, int, uint32_t, int32_t) override {}
    void VertexList(const qvV2*, const qvV2*, int, uint32_t, int32_t, qvImage*) override {}
    int Bar(const MenuBarDraw&) override { return 0; }
    void Grid(const MenuGridDraw&) override {}
    void Particles(qvParticleEmitter&, const float*, int) override {}
    void LumpModel(const MenuLumpDraw&) override {}
    void TextRun(const std::wstring&, const qvV2&, uint32_t) override {}
    qvV2 Text(const MenuTextDraw& text) override
    {
        ++texts;
        benchmark::DoNotOptimize(text.line);
        return qvV2{0, 0};
    }
    bool DisplaySize(float& w, float& h) const override
    {
        // The same 1280 by 720 as the picture menu's background, so that graphic covers the whole
        // reported display.
        w = 1280, h = 720;
        return true;
    }
    size_t quads = 0, texts = 0;
};

struct PictureMenu {
    CLubeMenuItemPart root;
    std::vector<CLubeMIPText*> labels;
    PictureMenu()
    {
        auto* background = new CLubeMIPGraphic;
        background->size = {1280, 720};
        root.AppendChild(background);
        auto* logo = new CLubeMIPGraphic;
        logo->position = {576, 40};
        logo->size = {128, 128};
        root.AppendChild(logo);
        for (int i = 0; i < 5; ++i) {
            auto* button = new CLubeMIPGraphic;
            // Buttons step down by 90: the first is at y 220, the fifth at 220 + 4 * 90 = 580,
            // ending at 644, inside the 720 high background.
            button->position = {480, 220.0f + float(i) * 90};
            button->size = {320, 64};
            root.AppendChild(button);
            auto* label = new CLubeMIPText;
            label->size = {320, 64};
            label->alignment = LUBE_TEXT_CENTRE;
            label->SetText(L"Button " + std::to_wstring(i + 1));
            // The label hangs under its button, not under the root, and sets no position of its
            // own: its place comes from the button's.
            button->AppendChild(label);
            labels.push_back(label);
        }
    }
};

void BM_PictureMenuThroughTheParts(benchmark::State& state)
{
    LubeImageRegistry::Acquire();
    CountingDraw draw;
    qv_MenuDraw_Set(&draw);
    {
        PictureMenu menu;
        menu.root.RenderAsRoot(DrawState{}); // the first frame takes the default font's name, if any
        // Read after the warm-up draw, so what the first frame allocates and keeps is not counted
        // as growth.
        const size_t heapBefore = mallinfo2().uordblks;
        // Without this reset the warm-up draw's quads and texts would be shared out over the timed
        // frames and push both averages up.
        draw.quads = draw.texts = 0;
        size_t frames = 0;
        for (auto _ : state) {
            menu.root.RenderAsRoot(DrawState{});
            ++frames;
        }
        state.counters["quads_per_frame"] = double(draw.quads) / double(frames);
        state.counters["texts_per_frame"] = double(draw.texts) / double(frames);
        // A total for the whole run, not a figure per frame. Both readings become doubles before
        // the subtraction, so a heap that shrank gives a negative number where size_t would wrap
        // round.
        state.counters["heap_growth_bytes"] = double(mallinfo2().uordblks) - double(heapBefore);
    }
    // The menu's scope has closed by now, so the parts are destroyed while the sink is still
    // installed and the image registry still held.
    qv_MenuDraw_Set(nullptr);
    LubeImageRegistry::Unacquire();
}
BENCHMARK(BM_PictureMenuThroughTheParts);

// The same seven quads and five texts handed to the sink directly, with their corners and
// texture coordinates already worked out.
void BM_PictureMenuDirect(benchmark::State& state)
{
    CountingDraw draw;
    // Each pair is a position, then a size, copied by hand from PictureMenu: a change to the
    // layout there must be made here too.
    const qvV2 rects[7][2] = {{{0, 0}, {1280, 720}}, {{576, 40}, {128, 128}}, {{480, 220}, {320, 64}}, {{480, 310}, {320, 64}}, {{480, 400}, {320, 64}}, {{480, 490}, {320, 64}}, {{480, 580}, {320, 64}}};
    std::vector<std::wstring> labels;
    for (int i = 0; i < 5; ++i) labels.push_back(L"Button " + std::to_wstring(i + 1));
    for (auto _ : state) {
        for (const auto& r : rects) {
            MenuImageQuad quad;
            // Corners go top left, top right, bottom left, bottom right, not round the edge, and
            // the texture coordinates below follow the same order. The logo gives (576, 40), (704,
            // 40), (576, 168), (704, 168).
            quad.corners[0] = r[0];
            quad.corners[1] = {r[0].x + r[1].x, r[0].y};
            quad.corners[2] = {r[0].x, r[0].y + r[1].y};
            quad.corners[3] = {r[0].x + r[1].x, r[0].y + r[1].y};
            quad.uvs[0] = {0, 0}, quad.uvs[1] = {1, 0}, quad.uvs[2] = {0, 1}, quad.uvs[3] = {1, 1};
            draw.ImageQuad(quad);
        }
        for (int i = 0; i < 5; ++i) {
            MenuTextDraw text;
            // The middle of the button: 480 + 320 / 2 = 640 across and 220 + 64 / 2 = 252 down for
            // the first, then 90 further for each one after.
            text.placement[4] = 640, text.placement[5] = 252.0f + float(i) * 90;
            text.flags = 0x24;
            // Points into the label's own storage, so the labels are made before the timed loop
            // and left unchanged through it.
            text.text = labels[size_t(i)].data();
            text.length = labels[size_t(i)].size();
            text.wrapWidth = 320.5f;
            draw.Text(text);
        }
    }
}
BENCHMARK(BM_PictureMenuDirect);

void BM_WindowTextThroughThePart(benchmark::State& state)
{
    CountingDraw draw;
    qv_MenuDraw_Set(&draw);
    {
        CLubeMIPText part;
        std::wstring text;
        for (int i = 0; i < 200; ++i) text += L"A line of the scrolling text\n";
        part.SetText(text);
        part.size = {400, 100};
        part.scrollText = true;
        part.linesShown = 10;
        part.topLine = 50;
        draw.texts = 0;
        size_t frames = 0;
        for (auto _ : state) {
            part.Render(DrawState{});
            ++frames;
        }
        state.counters["texts_per_frame"] = double(draw.texts) / double(frames);
    }
    qv_MenuDraw_Set(nullptr);
}
BENCHMARK(BM_WindowTextThroughThePart);

void BM_WindowTextDirect(benchmark::State& state)
{
    CountingDraw draw;
    std::wstring text;
    for (int i = 0; i < 200; ++i) text += L"A line of the scrolling text\n";
    for (auto _ : state) {
        for (int line = 50; line < 60; ++line) {
            MenuTextDraw t;
            t.placement[5] = -500;
            t.flags = 0x209;
            // Each of the ten calls passes the whole text, 200 lines of 29 characters or 5,800 in
            // all, and picks its line by number; no substring is cut.
            t.text = text.data();
            t.length = text.size();
            t.line = line;
            t.wrapWidth = 400.5f;
            draw.Text(t);
        }
    }
}
BENCHMARK(BM_WindowTextDirect);

// A control source with nothing in it: the count is zero, and the name is a valid empty string
// whatever index is asked for.
int NoControls() { return 0; }
const char* NoName(int) { return ""; }

struct PointerMenu {
    CLube lube;
    LubeViewport viewport{1280, 1024, 1.0f};
    CLubeMenu* menu = nullptr;
    PointerMenu()
    {
        qv_Thread_RecordMainThread();
        lube.SetControlSource(&NoControls, &NoName);
        lube.Initialise();
        const LubeViewport* screens[] = {&viewport};
        lube.SetScreens(screens, 1);
        lube.SetAuthoredResolution(1280, 1024);
        // Putting empty tables in package.loaded makes a require of either name return at once
        // without searching for a script file, and leaves both classes without handlers.
        std::string code = "package.loaded.bench_item = {}\npackage.loaded.bench_menu = {}\n"
                           "ui:initialise_stacks(1)\nlocal m = ui:create_menu('bench_menu', {name = 'pointed'})\n"
                           "local entries = {}\n";
        // Items are 40 square on a 60 pitch, leaving gaps of 20. The last one, row 9 and column 4,
        // sits at (240, 540) and ends at (280, 580).
        for (int r = 0; r < 10; ++r)
            for (int c = 0; c < 5; ++c)
                code += "entries[#entries + 1] = {script = 'bench_item', is_selectable = true, w = 40, h = 40, x = " +
                        std::to_string(c * 60) + ", y = " + std::to_string(r * 60) + "}\n";
        code += "m:add_items(entries) ui:push(m)\n";
        lua_State* L = lube.ScriptContext().Thread();
        // The chunk runs only if it compiled. Clearing the stack afterwards removes whatever is
        // left, including the message from a failed compile.
        if (luaL_loadstring(L, code.c_str()) == 0) qv_Lua_PCall(L, 0, 0, 0);
        lua_settop(L, 0);
        lube.Update();
        lube.Housekeeping();
        lube.Render(); // the items' transforms are composed by the first draw
        // Looked up by the name the script gave it, once the pushed menu has been through a full
        // update, housekeeping and draw.
        menu = lube.FindListedMenu("pointed");
    }
};

void BM_PointerPassesOverFiftyItems(benchmark::State& state)
{
    PointerMenu host;
    CLubeInput& input = *host.lube.Input();
    lua_State* L = host.lube.ScriptContext().Thread();
    size_t consumed = 0;
    // One warm-up round: the first passes make the items' script proxies, once.
    for (int i = 0; i < 1000; ++i) {
        // 37 shares no factor with 300, nor 53 with 600, so the points spread over the whole grid
        // and repeat after 600 passes. Some hit and some miss: i = 4 gives (148, 212), inside the
        // item at (120, 180), while i = 1 gives (37, 53), in the gap below the first row.
        input.mouseRecord.x = float((i * 37) % 300);
        input.mouseRecord.y = float((i * 53) % 600);
        input.mouseRecord.moved = true;
        consumed += host.menu->HandlePointer(L, &input, false);
    }
    // A full collection first, so garbage from the set-up and warm-up is not in the baseline,
    // where freeing it during the timed loop would hide real growth.
    lua_gc(L, LUA_GCCOLLECT, 0);
    const size_t heapBefore = mallinfo2().uordblks;
    for (auto _ : state) {
        for (int i = 0; i < 1000; ++i) {
            input.mouseRecord.x = float((i * 37) % 300);
            input.mouseRecord.y = float((i * 53) % 600);
            // Set again for every pass, so each one is presented to the menu as a movement.
            input.mouseRecord.moved = true;
            consumed += host.menu->HandlePointer(L, &input, false);
        }
    }
    benchmark::DoNotOptimize(consumed);
    state.counters["heap_growth_bytes"] = double(mallinfo2().uordblks) - double(heapBefore);
}
// One iteration is 1,000 passes, so the microseconds reported read directly as nanoseconds per
// pass.
BENCHMARK(BM_PointerPassesOverFiftyItems)->Unit(benchmark::kMicrosecond);

void BM_PointerFlatHitTest(benchmark::State& state)
{
    PointerMenu host;
    size_t hits = 0;
    for (auto _ : state) {
        for (int i = 0; i < 1000; ++i) {
            const qvV2 p{float((i * 37) % 300), float((i * 53) % 600)};
            // Walks the draw order from last to first and stops at the first item hit, so a point
            // adds at most one hit and a point in a gap tests every item. The decrement inside the
            // condition lets the unsigned index reach 0 without wrapping, and an empty list skips
            // the body.
            for (size_t k = host.menu->drawOrder.Count(); k-- > 0;)
                if (host.menu->drawOrder.At(k)->ContainsPoint(p)) {
                    ++hits;
                    break;
                }
        }
    }
    benchmark::DoNotOptimize(hits);
}
BENCHMARK(BM_PointerFlatHitTest)->Unit(benchmark::kMicrosecond);

} // namespace

// Defines main, so it has to stay outside the unnamed namespace.
BENCHMARK_MAIN();

// The duel HUD's 2-D frame: HudManager's two updates of one frame (the pointer pass and the
// render pass) over our GFX_Config_HUDManager.xml with a zoomed card of 10 available abilities,
// the text scroll bar and the selection box, its drawing through the 2-D queue, the queue's items
// returned after each frame; against the same frame's 2-D items, recorded once, submitted
// straight to the queue through the same drawing calls.
#include "game/gfx/hud/HudManager.h"

#include "engine/data/ConfigFile.h"
#include "engine/render/Draw2D.h"

#include <benchmark/benchmark.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Drawn {
    int kind; // 0 rect, 1 image, 2 patch, 3 label
    GFX::HudImage image;
    float x, y, w, h;
    std::array<float, 4> b, t;
    uint32_t colour;
    bool additive;
    qvFont* font;
    float scale;
    std::wstring text;
};

class BenchHooks : public GFX::IHudManagerHooks {
public:
    bool record = false;
    std::vector<Drawn> drawn;
    bool Released(int32_t) const override { return false; }
    bool Triggered(int32_t) const override { return false; }
    bool HandleControl(int32_t) override { return true; }
    bool FindImage(const std::string&, GFX::HudImage& out) override
    {
        out.width = 32.0f;
        out.height = 64.0f;
        return true;
    }
    std::wstring Text(const std::string& key) const override { return std::wstring(key.begin(), key.end()); }
    void DrawPatch(const GFX::HudImage& image, float x, float y, float w, float h, const std::array<float, 4>& b,
                   const std::array<float, 4>& t, uint32_t colour, bool additive) override
    {
        if (record)
            drawn.push_back({2, image, x, y, w, h, b, t, colour, additive, nullptr, 0.0f, {}});
        IHudManagerHooks::DrawPatch(image, x, y, w, h, b, t, colour, additive);
    }
    void DrawImage(const GFX::HudImage& image, float x, float y, float w, float h, uint32_t colour) override
    {
        if (record)
            drawn.push_back({1, image, x, y, w, h, {}, {}, colour, false, nullptr, 0.0f, {}});
        IHudManagerHooks::DrawImage(image, x, y, w, h, colour);
    }
    void DrawRect(float x, float y, float w, float h, uint32_t colour) override
    {
        if (record)
            drawn.push_back({0, {}, x, y, w, h, {}, {}, colour, false, nullptr, 0.0f, {}});
        IHudManagerHooks::DrawRect(x, y, w, h, colour);
    }
    void DrawLabel(qvFont* font, float scale, uint32_t colour, const std::wstring& text, float cx, float cy) override
    {
        if (record)
            drawn.push_back({3, {}, cx, cy, 0.0f, 0.0f, {}, {}, colour, false, font, scale, text});
        IHudManagerHooks::DrawLabel(font, scale, colour, text, cx, cy);
    }
};

// Our GFX_Config_HUDManager.xml loaded into the manager; the benchmark is skipped when it fails.
bool LoadOurConfig(GFX::HudManager& hud, benchmark::State& state)
{
    std::ifstream in(std::string(BRANNOC_SOURCE_DIR) + "/data/Data_Core/CONFIGS/GFX_Config_HUDManager.xml");
    std::stringstream file;
    file << in.rdbuf();
    const std::string text = file.str();
    if (!hud.LoadConfig(QV::CConfigFile(text.data(), text.size(), "GFX_Config_HUDManager.xml"), 720.0f / 1080.0f, 1.0f)) {
        state.SkipWithError("our HUD configuration did not load");
        return false;
    }
    return true;
}

GFX::HudFrame ZoomedFrame()
{
    GFX::HudFrame f;
    f.screenWidth = 1280.0f;
    f.screenHeight = 720.0f;
    f.hudPlayer = f.zoomedCard = f.hasZoomRecord = f.moreInfoOffered = true;
    f.pointerActive = true;
    f.leftHeld = true;
    f.dragMode = 3;
    f.pressX = 100.0f, f.pressY = 100.0f, f.pointerX = 300.0f, f.pointerY = 260.0f;
    f.panel.reticuleCard = true;
    f.abilityCount = 10;
    for (int32_t i = 0; i < 10; ++i)
        f.abilities[size_t(i)] = {2, true, true, true, true, true, 640.0f, 300.0f + 30.0f * float(i), 24.0f};
    f.selectedAbility = 3;
    f.cardTextWidth = 600.0f;
    f.textKind0 = true;
    f.textHeight = 3.0f, f.visibleHeight = 1.0f, f.textScroll = 0.5f;
    return f;
}

void BM_HudFrame(benchmark::State& state)
{
    BenchHooks hooks;
    GFX::HudManager hud(hooks);
    if (!LoadOurConfig(hud, state)) return;
    const GFX::HudFrame f = ZoomedFrame();
    for (auto _ : state) {
        hud.Update(true, f);
        hud.Update(false, f);
        qv_Draw2D_ReturnAll();
    }
    state.counters["items"] = double(hud.ItemCount());
}
BENCHMARK(BM_HudFrame);

void BM_HudFrameItemsStraight(benchmark::State& state)
{
    BenchHooks hooks;
    GFX::HudManager hud(hooks);
    if (!LoadOurConfig(hud, state)) return;
    const GFX::HudFrame f = ZoomedFrame();
    hooks.record = true;
    hud.Update(true, f);
    hud.Update(false, f);
    hooks.record = false;
    qv_Draw2D_ReturnAll();
    GFX::IHudManagerHooks& base = hooks;
    for (auto _ : state) {
        for (const Drawn& d : hooks.drawn) {
            switch (d.kind) {
            case 0: base.IHudManagerHooks::DrawRect(d.x, d.y, d.w, d.h, d.colour); break;
            case 1: base.IHudManagerHooks::DrawImage(d.image, d.x, d.y, d.w, d.h, d.colour); break;
            case 2: base.IHudManagerHooks::DrawPatch(d.image, d.x, d.y, d.w, d.h, d.b, d.t, d.colour, d.additive); break;
            default: base.IHudManagerHooks::DrawLabel(d.font, d.scale, d.colour, d.text, d.x, d.y); break;
            }
        }
        qv_Draw2D_ReturnAll();
    }
    state.counters["drawn"] = double(hooks.drawn.size());
}
BENCHMARK(BM_HudFrameItemsStraight);

} // namespace

BENCHMARK_MAIN();

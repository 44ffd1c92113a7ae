// The message boxes' supporting registries. Hot spots: one frame of 150 spots (register each,
// find the spot under 16 pointer positions, prune) through HotspotRegistry, against the same
// frame over a flat array of rectangles (each spot a linear search for its key, the finds a
// linear scan from the newest, no prune). Layouts: our 28 layout files (texts in memory) each
// read into a configuration and a MessageBoxLayout, and only read into configurations (what
// loading the layouts does), each against the XML layer's parse of the same texts into a
// handler that keeps nothing.
#include "game/gfx/hud/MessageBox.h"
#include "game/gfx/hud/MessageBoxLayout.h"
#include "game/gfx/settings/Hotspots.h"

#include "engine/data/ConfigFile.h"
#include "engine/data/Xml.h"
#include "engine/data/XmlHandler.h"
#include "engine/render/Draw2D.h"
#include "engine/render/Font.h"
#include "engine/render/TextLayout.h"
#include "engine/render/TextPlace.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int SPOTS = 150;
constexpr int FINDS = 16;

struct Owners {
    std::array<int, SPOTS> owners = {};
};

void BM_Hotspots(benchmark::State& state)
{
    GFX::HotspotRegistry registry;
    Owners o;
    for (auto _ : state) {
        for (int i = 0; i < SPOTS; ++i)
            registry.Register(i % 20, float(i * 10 % 1900), float(i * 7 % 1000), 40, 30, i % 5, 0, 0, true, &o.owners[size_t(i)]);
        for (int f = 0; f < FINDS; ++f)
            benchmark::DoNotOptimize(registry.FindAt(float(f * 113 % 1900), float(f * 61 % 1000)));
        registry.Prune();
    }
}
BENCHMARK(BM_Hotspots);

struct FlatRect {
    int id, kind;
    const void* owner;
    float left, top, width, height;
    bool active;
};

void BM_FlatRectangles(benchmark::State& state)
{
    std::vector<FlatRect> rects;
    rects.reserve(SPOTS);
    Owners o;
    for (auto _ : state) {
        rects.clear();
        for (int i = 0; i < SPOTS; ++i) {
            const void* owner = &o.owners[size_t(i)];
            const int id = i % 20, kind = i % 5;
            FlatRect* found = nullptr;
            for (FlatRect& r : rects)
                if (r.id == id && r.kind == kind && r.owner == owner) {
                    found = &r;
                    break;
                }
            const float x = float(i * 10 % 1900), y = float(i * 7 % 1000);
            if (found == nullptr)
                found = &rects.emplace_back();
            *found = FlatRect{id, kind, owner, x - 20, y - 15, 40, 30, true};
        }
        for (int f = 0; f < FINDS; ++f) {
            const float x = float(f * 113 % 1900), y = float(f * 61 % 1000);
            const FlatRect* hit = nullptr;
            for (auto it = rects.rbegin(); it != rects.rend(); ++it)
                if (it->active && it->left <= x && x <= it->left + it->width && it->top <= y && y <= it->top + it->height) {
                    hit = &*it;
                    break;
                }
            benchmark::DoNotOptimize(hit);
        }
    }
}
BENCHMARK(BM_FlatRectangles);

std::vector<std::string> LayoutTexts()
{
    std::vector<std::string> texts;
    const std::filesystem::path folder = std::filesystem::path(BRANNOC_SOURCE_DIR) / "data/Data_Core/CONFIGS/MBCONFIGS";
    std::vector<std::filesystem::path> paths;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        paths.push_back(entry.path());
    // The default file (GFX_MBCONFIG.XML) sorts first: the others fall back to it.
    std::sort(paths.begin(), paths.end());
    for (const auto& path : paths) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        texts.push_back(text.str());
    }
    return texts;
}

struct AnyImage : GFX::IMessageBoxImages {
    bool FindImage(const std::string&, uint32_t& handle, float& width, float& height) override
    {
        handle = 1, width = 64, height = 32;
        return true;
    }
};

void BM_LayoutFiles(benchmark::State& state)
{
    const std::vector<std::string> texts = LayoutTexts();
    AnyImage images;
    GFX::LayoutContext context;
    context.images = &images;
    int64_t valid = 0;
    for (auto _ : state) {
        QV::CConfigFile fallback(texts[0].c_str(), texts[0].size(), "default");
        for (const std::string& text : texts) {
            QV::CConfigFile file(text.c_str(), text.size(), "layout");
            GFX::MessageBoxLayout layout;
            valid += GFX::ReadMessageBoxLayout(&file, &fallback, context, layout) ? 1 : 0;
        }
    }
    state.counters["files"] = double(texts.size());
    state.counters["valid"] = benchmark::Counter(double(valid), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_LayoutFiles);

// The part of BM_LayoutFiles that only builds the configurations (no layout read).
void BM_ConfigurationsOfLayoutFiles(benchmark::State& state)
{
    const std::vector<std::string> texts = LayoutTexts();
    for (auto _ : state) {
        QV::CConfigFile fallback(texts[0].c_str(), texts[0].size(), "default");
        for (const std::string& text : texts) {
            QV::CConfigFile file(text.c_str(), text.size(), "layout");
            benchmark::DoNotOptimize(file.Count());
        }
    }
}
BENCHMARK(BM_ConfigurationsOfLayoutFiles);

void BM_XmlParseOfLayoutFiles(benchmark::State& state)
{
    const std::vector<std::string> texts = LayoutTexts();
    QV::XMLHandler<std::string> nothing;
    for (auto _ : state)
        for (const std::string& text : texts)
            benchmark::DoNotOptimize(XML2_Parse(text.data(), text.size(), nothing, "layout"));
}
BENCHMARK(BM_XmlParseOfLayoutFiles);

// A type-10 box with a 200-line body: one frame's Update and Draw (sizing, placement, colours,
// the 8 visible body lines, scroll bar, page controls, button, hot spots), the queued 2-D items
// returned after each frame.
struct BenchServices : GFX::IMessageBoxServices {
    float Now() const override { return now; }
    GFX::HotspotRegistry* Hotspots() const override { return &spots; }
    float now = 10.0f;
    mutable GFX::HotspotRegistry spots;
};

std::wstring LongBody()
{
    std::wstring body;
    for (int i = 0; i < 200; ++i) body += L"A line of the paged body text, number " + std::to_wstring(i) + L"\n";
    return body;
}

void BM_OneBoxFrame(benchmark::State& state)
{
    const std::vector<std::string> texts = LayoutTexts();
    const std::string* info = nullptr;
    for (const std::string& t : texts)
        if (t.find("type 10,") != std::string::npos) info = &t;
    if (!info) {
        state.SkipWithError("no type-10 layout");
        return;
    }
    AnyImage images;
    GFX::LayoutContext context;
    context.images = &images;
    QV::CConfigFile K(info->c_str(), info->size(), "info"), D(texts[0].c_str(), texts[0].size(), "default");
    BenchServices services;
    GFX::MessageBox box(&services);
    const std::wstring title = L"Title", body = LongBody();
    GFX::MessageBoxContent content;
    content.ownerSeat = 0;
    content.titles = &title;
    content.bodies = &body;
    if (!box.Configure(&K, &D, context, content)) {
        state.SkipWithError("the box did not configure");
        return;
    }
    box.Open();
    for (int i = 0; i < 4; ++i, services.now += 0.3f) box.Update();
    for (auto _ : state) {
        box.Update();
        box.Draw();
        services.spots.Prune();
        qv_Draw2D_ReturnAll();
    }
    state.counters["lines"] = double(box.TotalLines());
}
BENCHMARK(BM_OneBoxFrame);

// The reference: the text layout laying out the same body once and emitting its 8 visible lines.
void BM_EightLinesOfTheLayout(benchmark::State& state)
{
    const std::wstring body = LongBody();
    const qvFont* fonts[1] = {qv_Font_GetDefault()};
    for (auto _ : state) {
        qvTextLayout layout;
        layout.text = body;
        layout.wrapWidth = 600.0f;
        benchmark::DoNotOptimize(qv_TextLayout_RunMultiFont(layout));
        for (int line = 0; line < 8; ++line) qv_Text_Draw(body, fonts, nullptr, nullptr, 1, 0, 100.0f, 100.0f, 0.0f, line, 600.0f);
        qv_Draw2D_ReturnAll();
    }
}
BENCHMARK(BM_EightLinesOfTheLayout);

} // namespace

BENCHMARK_MAIN();

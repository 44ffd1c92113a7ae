// The board's scene, face build: CardFaces laying out a card's rules text afresh
// (CCard::BuildRulesText(true): a six-line text wrapped to the rules box, one text model a line,
// placed in the text window) against the text layer laying out and emitting the same string as
// one text model (qv_Font_CreateTextModel, wrapped by its own newlines) and releasing it. The
// engine's built-in font on the device without a GPU; the card's other parts are built once.
#include "game/gfx/DuelPresentation.h"
#include "game/gfx/board/BoardResources.h"
#include "game/gfx/board/CardFace.h"

#include "engine/render/FakeGfxDevice.h"
#include "engine/render/Font.h"
#include "engine/render/RenderLock.h"
#include "engine/render/StateCache.h"
#include "engine/scene/Model.h"
#include "engine/scene/TextModel.h"
#include "rules/duel/Object.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace {

// Six lines in the rules box.
const std::wstring RULES = L"Flying. When this creature enters the battlefield, return target card from your "
                           L"graveyard to your hand. At the beginning of your upkeep, each opponent loses one life "
                           L"for each creature you control with a counter on it.";

struct FaceBench {
    FaceBench()
    {
        qv_RenderLock_Create();
        qv_Gfx_SetDevice(&device);
        presentation = std::make_unique<GFX::CDuelPresentation>(settings);
        faces = std::make_unique<GFX::CardFaces>(resources, settings, qv_Font_GetDefault());
        faces->rulesTextOf = [](const GFX::CCard&) { return RULES; };
        GFX::CCard::SetFaceBuilder(faces.get());
        object = std::make_unique<VOR::CObject>(nullptr, nullptr, nullptr, 1, true, 0, false);
        object->SetSnapshotZone(1);
        model = presentation->MakeCardModel(*object);
        card = dynamic_cast<GFX::CCard*>(model.get());
        card->SetupLumps({"", ""});
    }
    ~FaceBench()
    {
        model.reset();
        GFX::CCard::SetFaceBuilder(nullptr);
        faces.reset();
        presentation.reset();
        qv_Model_FreeAll();
        qv_Gfx_SetDevice(nullptr);
    }
    QV::FakeGfxDevice device;
    GFX::BoardResources resources;
    GFX::GfxSettings settings{&resources};
    std::unique_ptr<GFX::CDuelPresentation> presentation;
    std::unique_ptr<GFX::CardFaces> faces;
    std::unique_ptr<VOR::CObject> object;
    std::unique_ptr<VOR::ICardModel> model;
    GFX::CCard* card = nullptr;
};

void BM_FaceBuildRulesText(benchmark::State& state)
{
    FaceBench bench;
    for (auto _ : state)
        bench.card->BuildRulesText(true);
    state.counters["lines"] = double(bench.card->face->lines.size());
}
BENCHMARK(BM_FaceBuildRulesText)->Repetitions(3)->ReportAggregatesOnly(true);

void BM_TextModelOfTheSameString(benchmark::State& state)
{
    FaceBench bench;
    // The same six lines, broken where the face broke them.
    std::wstring text;
    for (const std::wstring& line : bench.card->face->lines)
        text += (text.empty() ? L"" : L"\n") + line;
    const float pixel = bench.card->face->pixel;
    for (auto _ : state) {
        QV::Model* model = qv_Font_CreateTextModel(text, qv_Font_GetDefault(), 0, 1.0f / pixel, 1.0f / pixel, 0.0f,
                                                   "rules");
        benchmark::DoNotOptimize(model);
        if (model != nullptr)
            model->Release();
    }
}
BENCHMARK(BM_TextModelOfTheSameString)->Repetitions(3)->ReportAggregatesOnly(true);

} // namespace

BENCHMARK_MAIN();

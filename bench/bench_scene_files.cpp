// Model files: reading a compact 0x602 file of 50,000 render vertices (a 224 x 224 grid with
// normals and texture coordinates, made by mdlpack's import) against assimp importing the glTF
// it was made from, and against only copying the file image and its arrays; reading the same
// model stored as drawn (0x603: the streams with their tangent frame) against one copy of that
// file's bytes into a new buffer, as a read of the file would give them; and the board's own
// models as the build makes them (build/data_gfx, as drawn), read one after another, against the
// same models written as records (0x602, the tangent frame computed on each read) and against
// copying their bytes.
#include "MdlImport.h"
#include "MdlSources.h"
#include "engine/scene/MdlFile.h"
#include "engine/scene/Model.h"
#include "engine/scene/ModelData.h"

#include <assimp/Importer.hpp>
#include <assimp/postprocess.h>
#include <assimp/scene.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <unistd.h>

namespace {

constexpr int kSide = 224; // 50,176 vertices

std::string GridGltf()
{
    std::vector<float> pos, normal, uv;
    std::vector<uint32_t> index;
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) {
            pos.insert(pos.end(), {float(x), float(y), float((x * 7 + y * 3) % 5) * 0.1f});
            normal.insert(normal.end(), {0, 0, 1});
            uv.insert(uv.end(), {float(x) / kSide, float(y) / kSide});
        }
    for (int y = 0; y + 1 < kSide; ++y)
        for (int x = 0; x + 1 < kSide; ++x) {
            const uint32_t a = uint32_t(y * kSide + x), b = a + 1, c = a + uint32_t(kSide), d = c + 1;
            index.insert(index.end(), {a, b, d, a, d, c});
        }
    GltfBuffer buf;
    const int p = buf.Add(pos, 5126, "VEC3", pos.size() / 3, MinMax(pos));
    const int n = buf.Add(normal, 5126, "VEC3", normal.size() / 3);
    const int t = buf.Add(uv, 5126, "VEC2", uv.size() / 2);
    const int i = buf.Add(index, 5125, "SCALAR", index.size());
    return buf.Json("\"scene\":0,\"scenes\":[{\"nodes\":[0]}],\"nodes\":[{\"mesh\":0}],"
                    "\"materials\":[{\"name\":\"Felt\"}],"
                    "\"meshes\":[{\"primitives\":[{\"attributes\":{\"POSITION\":" +
                    std::to_string(p) + ",\"NORMAL\":" + std::to_string(n) + ",\"TEXCOORD_0\":" + std::to_string(t) +
                    "},\"indices\":" + std::to_string(i) + ",\"material\":0}]}]");
}

struct Files {
    std::string gltf = GridGltf();
    std::vector<uint8_t> mdl;
    std::vector<uint8_t> drawn;
    int renderVertices = 0;
    Files()
    {
        const auto path = std::filesystem::temp_directory_path() / ("bench_grid_" + std::to_string(getpid()) + ".gltf");
        std::ofstream(path, std::ios::binary) << gltf;
        std::string why;
        QV::Model* model = qv_MdlImport_Load(path.string(), {}, why);
        std::filesystem::remove(path);
        if (!model) return;
        model->flags2 |= 0x01; // compact
        qvSceneWriter out;
        qv_Model_WriteMDL(out, model, false, true);
        mdl = std::move(out.bytes);
        qvSceneWriter asDrawn;
        qv_Model_WriteMDL(asDrawn, model, false, true, qvMdlLayout::AsDrawn);
        drawn = std::move(asDrawn.bytes);
        renderVertices = model->prep ? model->prep->vertexCount : 0;
        model->Release();
    }
};

Files& Data()
{
    static Files files;
    return files;
}

void BM_ReadCompactMDL(benchmark::State& state)
{
    const Files& f = Data();
    for (auto _ : state) {
        QV::Model* m = qv_Model_ReadMDL("BENCH\\Grid", f.mdl.data(), f.mdl.size(), 1);
        benchmark::DoNotOptimize(m);
        m->Release();
    }
    state.counters["renderVertices"] = f.renderVertices;
    state.counters["fileBytes"] = double(f.mdl.size());
}
BENCHMARK(BM_ReadCompactMDL)->Unit(benchmark::kMillisecond);

void BM_AssimpImportGltf(benchmark::State& state)
{
    const Files& f = Data();
    for (auto _ : state) {
        Assimp::Importer importer;
        const aiScene* scene = importer.ReadFileFromMemory(f.gltf.data(), f.gltf.size(), aiProcess_Triangulate, "gltf");
        benchmark::DoNotOptimize(scene);
    }
}
BENCHMARK(BM_AssimpImportGltf)->Unit(benchmark::kMillisecond);

// The floor: the image copied as a read gives it, then its arrays copied out once each.
void BM_CopyImageAndArrays(benchmark::State& state)
{
    const Files& f = Data();
    for (auto _ : state) {
        std::vector<uint8_t> image(f.mdl);
        std::vector<uint8_t> arrays(image.size());
        std::memcpy(arrays.data(), image.data(), image.size());
        benchmark::DoNotOptimize(arrays.data());
    }
}
BENCHMARK(BM_CopyImageAndArrays)->Unit(benchmark::kMillisecond);

// The same model stored as drawn: the image checked and its streams copied into the model.
void BM_ReadDrawnMDL(benchmark::State& state)
{
    const Files& f = Data();
    for (auto _ : state) {
        QV::Model* m = qv_Model_ReadMDL("BENCH\\Grid", f.drawn.data(), f.drawn.size(), 1);
        benchmark::DoNotOptimize(m);
        m->Release();
    }
    state.counters["renderVertices"] = f.renderVertices;
    state.counters["fileBytes"] = double(f.drawn.size());
}
BENCHMARK(BM_ReadDrawnMDL)->Unit(benchmark::kMillisecond);

// Its anchor: the drawn file's bytes copied once into a buffer made for them.
void BM_CopyFileBytes(benchmark::State& state)
{
    const Files& f = Data();
    for (auto _ : state) {
        std::vector<uint8_t> image(f.drawn);
        benchmark::DoNotOptimize(image.data());
    }
    state.counters["fileBytes"] = double(f.drawn.size());
}
BENCHMARK(BM_CopyFileBytes)->Unit(benchmark::kMillisecond);

// The board models of the build (every .MDL under data_gfx beside the bench folder), each written
// again as drawn and as records.
struct ShippedModels {
    std::vector<std::vector<uint8_t>> drawn, records;
    size_t bytes = 0;
    ShippedModels()
    {
        namespace fs = std::filesystem;
        std::error_code e;
        const fs::path root = fs::read_symlink("/proc/self/exe", e).parent_path().parent_path() / "data_gfx";
        if (!fs::is_directory(root, e)) return;
        std::vector<fs::path> paths;
        for (const auto& entry : fs::recursive_directory_iterator(root, e))
            if (entry.path().extension() == ".MDL") paths.push_back(entry.path());
        std::sort(paths.begin(), paths.end());
        for (const fs::path& path : paths) {
            std::ifstream in(path, std::ios::binary);
            std::vector<uint8_t> file{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
            QV::Model* m = qv_Model_ReadMDL("BENCH\\Shipped", file.data(), file.size(), 2);
            if (!m) continue;
            // Both written again from the model read: with no data folder mounted its materials
            // did not load, so both name "Default" and neither read looks a material up.
            qvSceneWriter asDrawn, asRecords;
            qv_Model_WriteMDL(asDrawn, m, false, true, qvMdlLayout::AsDrawn);
            qv_Model_WriteMDL(asRecords, m, false, true, qvMdlLayout::Records);
            m->Release();
            bytes += asDrawn.bytes.size();
            drawn.push_back(std::move(asDrawn.bytes));
            records.push_back(std::move(asRecords.bytes));
        }
    }
};

ShippedModels& Shipped()
{
    static ShippedModels models;
    return models;
}

void ReadEach(benchmark::State& state, const std::vector<std::vector<uint8_t>>& files)
{
    if (files.empty()) return state.SkipWithError("no board models: build data_gfx first");
    for (auto _ : state)
        for (const std::vector<uint8_t>& file : files) {
            QV::Model* m = qv_Model_ReadMDL("BENCH\\Shipped", file.data(), file.size(), 2);
            benchmark::DoNotOptimize(m);
            m->Release();
        }
    state.counters["models"] = double(files.size());
}

void BM_ReadShippedModels(benchmark::State& state)
{
    ReadEach(state, Shipped().drawn);
    state.counters["fileBytes"] = double(Shipped().bytes);
}
BENCHMARK(BM_ReadShippedModels)->Unit(benchmark::kMicrosecond);

void BM_ReadShippedModelsAsRecords(benchmark::State& state)
{
    ReadEach(state, Shipped().records);
}
BENCHMARK(BM_ReadShippedModelsAsRecords)->Unit(benchmark::kMicrosecond);

// Their anchor: each drawn file's bytes copied into a buffer made for them.
void BM_CopyShippedModelBytes(benchmark::State& state)
{
    const ShippedModels& models = Shipped();
    for (auto _ : state)
        for (const std::vector<uint8_t>& file : models.drawn) {
            std::vector<uint8_t> image(file);
            benchmark::DoNotOptimize(image.data());
        }
    state.counters["fileBytes"] = double(models.bytes);
}
BENCHMARK(BM_CopyShippedModelBytes)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();

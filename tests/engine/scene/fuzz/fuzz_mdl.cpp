// fuzz_mdl: damaged model files through the reader. Seeds come from mdlpack, run here on sources
// this program writes (a compact skinned bar, a plain cube with geometry); each seed is then cut
// at every length and mutated by a fixed-seed generator (bytes flipped, words set to extreme
// values, runs copied over others). Every read must end in a model (the file's or the "Box"
// stand-in) or none, without reading past the buffer; run under the sanitizers that is the check.
//   fuzz_mdl [mutations per seed]
#include "MdlSources.h"
#include "engine/scene/MdlFile.h"
#include "engine/scene/Model.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <unistd.h>

namespace {

std::vector<uint8_t> Pack(const std::filesystem::path& dir, const char* source, const std::string& text,
                          const char* options)
{
    std::ofstream(dir / source, std::ios::binary) << text;
    const std::filesystem::path out = dir / (std::string(source) + ".MDL");
    const std::string command = std::string(MDLPACK_PATH) + " " + (dir / source).string() + " " + out.string() + " " + options;
    if (std::system(command.c_str()) != 0) return {};
    std::ifstream in(out, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

int Read(const std::vector<uint8_t>& bytes)
{
    // An exact-size copy, so a read past the end is a read past the block.
    std::vector<uint8_t> copy(bytes);
    QV::Model* m = qv_Model_ReadMDL("FUZZ\\Case", copy.empty() ? nullptr : copy.data(), copy.size(), 1);
    if (m) m->Release();
    return m ? 1 : 0;
}

} // namespace

int main(int argc, char** argv)
{
    const int mutations = argc > 1 ? std::atoi(argv[1]) : 1000;
    const auto dir = std::filesystem::temp_directory_path() / ("fuzz_mdl_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    std::vector<std::vector<uint8_t>> seeds = {Pack(dir, "bar.gltf", BarGltf(), "--compact"),
                                               Pack(dir, "cube.gltf", CubeGltf(), "--geometry")};
    std::filesystem::remove_all(dir);
    for (const auto& seed : seeds)
        if (seed.empty()) {
            std::fprintf(stderr, "fuzz_mdl: mdlpack gave no seed\n");
            return 1;
        }
    // The same bytes under the older versions' words, so their readers walk damaged input too.
    for (size_t s = 0, n = seeds.size(); s < n; ++s)
        for (uint16_t version : {0x402, 0x403, 0x502, 0x503, 0x505, 0x506, 0x508, 0x509, 0x600, 0x601}) {
            std::vector<uint8_t> old = seeds[s];
            old[2] = uint8_t(version);
            old[3] = uint8_t(version >> 8);
            seeds.push_back(old);
        }
    std::mt19937 random(12345);
    long reads = 0, models = 0;
    for (const auto& seed : seeds) {
        for (size_t cut = 0; cut <= seed.size(); ++cut, ++reads)
            models += Read(std::vector<uint8_t>(seed.begin(), seed.begin() + long(cut)));
        for (int i = 0; i < mutations; ++i, ++reads) {
            std::vector<uint8_t> bytes = seed;
            const int edits = 1 + int(random() % 4);
            for (int e = 0; e < edits; ++e) {
                const size_t at = random() % bytes.size();
                switch (random() % 4) {
                case 0: bytes[at] ^= uint8_t(1u << (random() % 8)); break;
                case 1: {
                    static const uint32_t extremes[] = {0, 0xFFFFFFFF, 0x7FFFFFFF, 0x80000000, 0xFFFF, 0x10000, 91, 1025};
                    const uint32_t v = extremes[random() % 8];
                    for (size_t k = 0; k < 4 && at + k < bytes.size(); ++k) bytes[at + k] = uint8_t(v >> (8 * k));
                    break;
                }
                case 2: {
                    const size_t from = random() % bytes.size(), length = 1 + random() % 32;
                    for (size_t k = 0; k < length && at + k < bytes.size() && from + k < bytes.size(); ++k)
                        bytes[at + k] = bytes[from + k];
                    break;
                }
                default: bytes.resize(at + 1); break;
                }
            }
            models += Read(bytes);
        }
    }
    qv_Model_FreeAll();
    std::printf("fuzz_mdl: %ld reads, %ld models\n", reads, models);
    return 0;
}

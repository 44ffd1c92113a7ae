// shadercache: writes shader cache files ("vs<key>.sha", "ps<key>.sha") of our translated GLSL
// for the renderer to load at start-up instead of compiling. Each HLSL file (or, with --builtins,
// every built-in shader) is compiled as the renderer would compile it and stored under the key of
// its text, in <data root>/VertexShaders/PC/<profile>/ or PixelShaders/PC/<profile>/.
//   shadercache <data root> [--profile vs_3_0|ps_3_0 ...] [--builtins] [--vs FILE ...] [--ps FILE ...]
// The files are written whole through a temporary name, so a failed run leaves no half file.
#include "engine/render/ShaderCache.h"
#include "engine/render/ShaderCompiler.h"
#include "engine/render/ShaderIncludeLoader.h"

#include <cinttypes>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using namespace QV;
namespace fs = std::filesystem;

namespace {

// The name is the prefix and the key as sixteen zero-padded hex digits, so key 0x1A under "vs"
// becomes vs000000000000001a.sha. The temporary sits in the same folder, which keeps the rename
// within one file system.
bool Write(const fs::path& folder, const char* prefix, uint64_t key, const std::string& text)
{
    // The error-code overloads keep file errors from throwing. A folder that could not be made
    // shows up below, when the temporary fails to open and the function returns false.
    std::error_code ec;
    fs::create_directories(folder, ec);
    char name[64];
    std::snprintf(name, sizeof name, "%s%016" PRIx64 ".sha", prefix, key);
    const fs::path target = folder / name, temporary = folder / (std::string(name) + ".tmp");
    {
        // The inner block ends the stream's life before the rename, so the buffered text is
        // flushed and the file closed by then. Binary mode keeps the line ends as they are.
        std::ofstream out(temporary, std::ios::binary);
        if (!out.write(text.data(), std::streamsize(text.size()))) return false;
    }
    fs::rename(temporary, target, ec);
    return !ec;
}

// Compiles one shader and stores the serialised result. The file name comes from the HLSL text and
// the stage, and the profile only picks the folder, so storing the same text again under one
// profile replaces the earlier file.
bool One(const fs::path& root, bool vertex, const std::string& profile, const std::string& hlsl, const std::string& what)
{
    qvShaderCode code;
    std::string error;
    ShaderIncludeLoader include;
    std::vector<qvShaderMacro> macros;
    // Pixel shaders are compiled with this macro and an include loader, vertex shaders with
    // neither. The key covers only the text passed in, not the macro or what it includes.
    if (!vertex) macros.push_back({"COMPILING_SHADER", "(1)"});
    if (!ShaderCompiler::Compile(hlsl, vertex ? qvShaderStage::vertex : qvShaderStage::pixel, vertex ? "vsmain" : "ps_main", macros, vertex ? nullptr : &include, code, error)) {
        std::fprintf(stderr, "shadercache: %s: %s\n", what.c_str(), error.c_str());
        return false;
    }
    const fs::path folder = root / (vertex ? "VertexShaders" : "PixelShaders") / "PC" / profile;
    if (!Write(folder, vertex ? "vs" : "ps", qv_Shader_TextKey(hlsl.c_str()), qv_ShaderCode_Serialise(code))) {
        std::fprintf(stderr, "shadercache: %s: cannot write into %s\n", what.c_str(), folder.string().c_str());
        return false;
    }
    return true;
}

// Fails only when the file cannot be opened. An empty file gives an empty text and true.
bool ReadText(const std::string& path, std::string& text)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream s;
    s << in.rdbuf();
    text = s.str();
    return true;
}

} // namespace

// Works through the arguments from left to right, so a --profile affects only the shaders named
// after it. A shader that fails is counted and the run goes on, while an unknown argument, or an
// option whose value is missing, ends it with 2.
int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: shadercache <data root> [--profile NAME]... [--builtins] [--vs FILE]... [--ps FILE]...\n");
        return 2;
    }
    const fs::path root = argv[1];
    std::string vsProfile = "vs_3_0", psProfile = "ps_3_0";
    int failures = 0, written = 0;
    for (int i = 2; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--profile" && i + 1 < argc) {
            // The first two letters decide: vs_2_0 replaces the vertex profile, and a name that
            // does not begin with vs replaces the pixel one.
            const std::string p = argv[++i];
            (p.compare(0, 2, "vs") == 0 ? vsProfile : psProfile) = p;
        } else if (arg == "--builtins") {
            for (int slot = 0; slot < QV_BUILTIN_PIXEL_SHADERS; ++slot) {
                if (One(root, false, psProfile, qv_PixelShader_BuiltInText(slot), "built-in pixel shader " + std::to_string(slot))) ++written;
                else ++failures;
            }
            const struct {
                bool colours;
                int sets;
                bool translated;
            } screen[] = {{true, 0, false}, {true, 1, false}, {true, 1, true}, {true, 2, false}, {false, 1, true}, {false, 1, false}};
            for (const auto& s : screen) {
                if (One(root, true, vsProfile, qv_VertexShader_ScreenSpaceText(s.colours, s.sets, s.translated), "screen-space vertex shader")) ++written;
                else ++failures;
            }
        } else if ((arg == "--vs" || arg == "--ps") && i + 1 < argc) {
            const std::string file = argv[++i];
            std::string text;
            if (!ReadText(file, text)) {
                std::fprintf(stderr, "shadercache: %s: cannot be read\n", file.c_str());
                ++failures;
            } else if (One(root, arg == "--vs", arg == "--vs" ? vsProfile : psProfile, text, file)) {
                ++written;
            } else {
                ++failures;
            }
        } else {
            std::fprintf(stderr, "shadercache: unknown argument %s\n", arg.c_str());
            return 2;
        }
    }
    std::printf("shadercache: %d written, %d failed\n", written, failures);
    return failures ? 1 : 0;
}

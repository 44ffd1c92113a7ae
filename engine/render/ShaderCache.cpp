/*
 * Finds or makes shaders by 64-bit key and hands out plain pointers, while ownership stays in one
 * static record. A request looks in its stage's map, and on a miss compiles through the
 * compiled-shader disk cache and stores the outcome, a failure included. The profile has to be
 * chosen before the cache folders are read, because its name is part of their path. The default
 * pixel shader and the screen-space vertex shaders are kept outside the maps. Clearing the maps
 * releases all of these, so earlier pointers must not be used afterwards, and lets the folders be
 * loaded again.
 */
#include "engine/render/ShaderCache.h"

#include "engine/data/FileSystem.h"
#include "engine/data/Path.h"
#include "engine/render/RenderLock.h"
#include "engine/render/RenderStateOps.h"
#include "engine/render/ShaderCompiler.h"
#include "engine/render/ShaderDiskCache.h"
#include "engine/render/ShaderIncludeLoader.h"
#include "engine/render/StateCache.h"
#include "engine/system/Log.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

using namespace QV;

namespace {

constexpr size_t MAX_CACHE_FILE = 1u << 20; // a cache file above this is not ours

// One stage's shaders, with the file-name prefix and folder word that locate its cache files.
struct ShaderMap {
    const char* prefix;
    const char* folder;
    std::map<uint64_t, GfxShaderPtr> map; // none: the key failed to compile
    // Set once the cache folders have been read, so that repeated profile set-up doesn't read them
    // again; clearing the maps resets it.
    bool open = false;
};

struct Shaders {
    ShaderMap vertex{"vs", "VertexShaders", {}, false};
    ShaderMap pixel{"ps", "PixelShaders", {}, false};
    std::string vsProfile = "vs_2_0";
    std::string psProfile = "ps_2_0";
    int vsLevel = 0;
    int psLevel = 0;
    // -1 means not set yet, and the pixel set-up refuses to run until it is.
    int requiredPixelLevel = -1;
    GfxShaderPtr builtIn[QV_BUILTIN_PIXEL_SHADERS];
    bool builtInsMade = false;
    GfxShaderPtr defaultPixel;
    std::map<const char*, GfxShaderPtr> screenSpace; // by text: the texts are built once and kept
    // The last screen-space choice: 2-D drawing asks for the same one before every quad.
    struct {
        bool valid = false;
        bool translated = false;
        qvVertexFormat format = 0;
        uint32_t fvf = 0;
        // Not owned: the screenSpace map keeps the shader alive, so valid must be cleared whenever
        // that map is.
        GfxShader* shader = nullptr;
    } lastScreenSpace;
    int compiles = 0;
    int cacheHits = 0;
};

// Built on first use, so it is ready even for a caller that runs during static initialisation.
Shaders& S()
{
    static Shaders shaders;
    return shaders;
}

std::string ProfileName(const char* stage, uint32_t version)
{
    // The major version is the second-lowest byte: 0xFFFE0300 gives 3 and so "vs_3_0". Minor
    // versions are ignored, so a 2.x device gets "_2_0" whatever its extras.
    const int major = int(version >> 8 & 0xFF);
    if (major >= 3) return std::string(stage) + "_3_0";
    if (major == 2) return std::string(stage) + "_2_0";
    return std::string(stage) + "_1_1";
}

// Turns text into a device shader without touching the maps; storing the result is the caller's
// task. A key of 0 means the text's own hash names the disk file.
GfxShaderPtr Compile(const char* text, qvShaderStage stage, bool shareFirstSet = false, uint64_t key = 0)
{
    GfxDevice* device = qv_Gfx_Device();
    if (!device) return nullptr;
    qvShaderCode code;
    std::string error;
    ShaderIncludeLoader include;
    const bool pixel = stage == qvShaderStage::pixel;
    std::vector<qvShaderMacro> macros;
    // Pixel texts are compiled with this macro, the include loader and the entry point ps_main;
    // vertex texts get no macros or includes and start at vsmain.
    if (pixel) macros.push_back({"COMPILING_SHADER", "(1)"});
    // The file of the shader in the compiled-shader cache is named by its map key.
    const std::string name = qv_ShaderDiskCache_MapName(!pixel, key ? key : qv_Shader_TextKey(text));
    bool cached = false;
    if (!qv_ShaderDiskCache_Translate(name, text, stage, pixel ? "ps_main" : "vsmain", macros, pixel ? &include : nullptr, code, error, cached)) {
        ++S().compiles;
        // A failing text stays remembered without a shader; one line says why, once per key.
        qv_DebugPrintf("shader compile failed: %s\n", error.c_str());
        return nullptr;
    }
    // Each successful translation counts in one of the two totals; failures were already counted
    // as compiles above.
    if (cached) ++S().cacheHits;
    else ++S().compiles;
    code.shareFirstSet = shareFirstSet;
    return qv_ShaderDiskCache_MakeShader(code, cached);
}

GfxShader* CompileInto(ShaderMap& map, const char* text, uint64_t key, qvShaderStage stage)
{
    if (!text) return nullptr;
    // 0 stands for "no key given", so a caller's own key must not be 0.
    if (key == 0) key = qv_Shader_TextKey(text);
    auto it = map.map.find(key);
    // A hit may hold null, for a text that failed before; returning it here is what stops a bad
    // shader from being compiled on every request.
    if (it != map.map.end()) return it->second.get();
    // Checked after the lookup, so known shaders are still found without a device. Nothing is
    // stored in this case, so the same text is tried again once a device exists.
    if (!qv_Gfx_Device()) return nullptr;
    GfxShaderPtr shader = Compile(text, stage, false, key);
    GfxShader* raw = shader.get();
    map.map[key] = std::move(shader);
    return raw;
}

} // namespace

// Multiplies first and then XORs, which is FNV-1 and not FNV-1a. A null text gives the start
// value.
uint64_t qv_Shader_TextKey(const char* text)
{
    uint64_t h = 0xCBF29CE484222325ull;
    for (const char* p = text; p && *p; ++p) {
        h *= 0x100000001B3ull;
        // The sign extension is part of the key: a byte of 0x80 or above also flips the upper 56
        // bits. Changing it would alter the keys of texts with such bytes, and existing cache
        // files would no longer match.
        h ^= uint64_t(int64_t(static_cast<signed char>(*p)));
    }
    return h;
}

uint64_t qv_ShaderCache_KeyFromFileName(const char* name) { return qv_Shader_KeyFromFileName(name); }

int qv_ShaderProfile_Level(const char* name)
{
    // Every name this accepts is six characters long, like "ps_2_b", so the substr below can't run
    // out of range.
    if (!name || std::strlen(name) != 6) return 0;
    std::string lower(name);
    for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
    const std::string tail = lower.substr(2);
    if (lower.compare(0, 2, "vs") != 0 && lower.compare(0, 2, "ps") != 0) return 0;
    if (tail == "_2_b") return 1;
    if (tail == "_2_a") return 2;
    if (tail == "_3_0") return 3;
    return 0;
}

void qv_Shader_SetRequiredPixelLevel(int level)
{
    S().requiredPixelLevel = level;
}

int qv_Shader_RequiredPixelLevel()
{
    return S().requiredPixelLevel;
}

const char* qv_VertexShader_ProfileName()
{
    return S().vsProfile.c_str();
}

const char* qv_PixelShader_ProfileName()
{
    return S().psProfile.c_str();
}

void qv_VertexShader_InitProfile()
{
    GfxDevice* device = qv_Gfx_Device();
    // Without a device the profile keeps its previous value, "vs_2_0" at start. It has to be
    // settled before the folder is loaded below.
    if (device) S().vsProfile = ProfileName("vs", device->caps().vertexShaderVersion);
    S().vsLevel = qv_ShaderProfile_Level(S().vsProfile.c_str());
    if (!S().vertex.open) qv_ShaderCache_LoadFolder("VertexShaders");
}

int PixelShaderSetLoader()
{
    // qv_Shader_SetRequiredPixelLevel must have been called first.
    if (S().requiredPixelLevel == -1) return QV_ERR_NO_PIXEL_LEVEL;
    GfxDevice* device = qv_Gfx_Device();
    if (device) S().psProfile = ProfileName("ps", device->caps().pixelShaderVersion);
    S().psLevel = qv_ShaderProfile_Level(S().psProfile.c_str());
    // The profiles made here rate only 0 or 3, so a required level of 1 or 2 is met only by a
    // device with 3.0 pixel shaders.
    if (S().psLevel < S().requiredPixelLevel) return QV_ERR_PIXEL_LEVEL_LOW;
    if (!S().pixel.open) qv_ShaderCache_LoadFolder("PixelShaders");
    return 0;
}

int qv_PixelShader_CreateBuiltIns()
{
    const int error = PixelShaderSetLoader();
    if (error) return error;
    // Without a device this still answers 0 but leaves builtInsMade false, so a later call can
    // make the shaders.
    if (!qv_Gfx_Device() || S().builtInsMade) return 0;
    GfxLockGuard lock;
    for (int slot = 0; slot < QV_BUILTIN_PIXEL_SHADERS; ++slot) {
        GfxShader* shader = qv_Shader_CompilePixel(qv_PixelShader_BuiltInText(slot), 0);
        // The slot shares the map's shader.
        S().builtIn[slot] = shader ? S().pixel.map[qv_Shader_TextKey(qv_PixelShader_BuiltInText(slot))] : nullptr;
    }
    // Set even when some slots failed to compile; those stay null and aren't retried until the
    // maps are cleared.
    S().builtInsMade = true;
    return 0;
}

GfxShader* qv_Shader_CompileVertex(const char* text)
{
    return CompileInto(S().vertex, text, 0, qvShaderStage::vertex);
}

GfxShader* qv_Shader_CompilePixel(const char* text, uint64_t key)
{
    return CompileInto(S().pixel, text, key, qvShaderStage::pixel);
}

int qv_Shader_CompileCount()
{
    return S().compiles;
}

int qv_Shader_CacheHitCount()
{
    return S().cacheHits;
}

bool qv_Shader_HasVertexKey(uint64_t key)
{
    return S().vertex.map.count(key) != 0;
}

bool qv_Shader_HasPixelKey(uint64_t key)
{
    return S().pixel.map.count(key) != 0;
}

// Null means either an unknown key or a remembered failure; qv_Shader_HasVertexKey tells the two
// apart.
GfxShader* qv_Shader_FindVertex(uint64_t key)
{
    auto it = S().vertex.map.find(key);
    return it == S().vertex.map.end() ? nullptr : it->second.get();
}

GfxShader* qv_Shader_FindPixel(uint64_t key)
{
    auto it = S().pixel.map.find(key);
    return it == S().pixel.map.end() ? nullptr : it->second.get();
}

// ---- cache files ------------------------------------------------------------------------------

std::string qv_ShaderCode_Serialise(const qvShaderCode& code)
{
    std::ostringstream out;
    // The header is one "#qv" line per fact and must end with the glsl line, because the parser
    // takes everything after that as shader text. A new kind of line also needs a branch in the
    // parser, which rejects words it doesn't know.
    out << "#qv stage " << (code.stage == qvShaderStage::vertex ? "vertex" : "pixel") << "\n";
    out << "#qv constants " << code.constantRegisters << "\n";
    out << "#qv bool0 " << (code.usesBool0 ? 1 : 0) << "\n";
    out << "#qv samplers " << code.samplerMask << "\n";
    for (const qvShaderCode::Attribute& a : code.attributes) out << "#qv attribute " << a.name << " " << int(a.usage) << " " << int(a.usageIndex) << "\n";
    out << "#qv glsl\n"
        << code.glsl;
    return out.str();
}

bool qv_ShaderCode_Parse(const std::string& text, qvShaderCode& out)
{
    // Reset first, so header lines missing from the text leave their defaults; only the stage and
    // glsl lines are required.
    out = {};
    std::istringstream in(text);
    std::string line;
    bool stage = false;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string mark, what;
        words >> mark >> what;
        if (mark != "#qv") return false;
        if (what == "glsl") {
            const auto at = in.tellg();
            // tellg gives -1 when the glsl line ended the text without a newline, so there is no
            // shader body to take.
            if (at < 0) return false;
            out.glsl = text.substr(size_t(at));
            // A cheap check against truncated files: the body must contain a main function.
            return stage && out.glsl.find("void main()") != std::string::npos;
        }
        if (what == "stage") {
            std::string s;
            words >> s;
            if (s != "vertex" && s != "pixel") return false;
            out.stage = s == "vertex" ? qvShaderStage::vertex : qvShaderStage::pixel;
            stage = true;
        } else if (what == "constants") {
            words >> out.constantRegisters;
            // A failed read counts as damage as well as a value out of range. The limit is 256
            // registers; the sampler mask below is held to 16 bits, one per sampler.
            if (!words || out.constantRegisters < 0 || out.constantRegisters > 256) return false;
        } else if (what == "bool0") {
            int b = 0;
            words >> b;
            out.usesBool0 = b != 0;
        } else if (what == "samplers") {
            words >> out.samplerMask;
            if (!words || out.samplerMask > 0xFFFF) return false;
        } else if (what == "attribute") {
            qvShaderCode::Attribute a;
            int usage = -1, index = -1;
            words >> a.name >> usage >> index;
            // The limits also make the casts to uint8_t below lossless.
            if (!words || usage < 0 || usage > 13 || index < 0 || index > 15) return false;
            a.usage = uint8_t(usage);
            a.usageIndex = uint8_t(index);
            out.attributes.push_back(a);
        } else {
            return false;
        }
    }
    return false;
}

// Loads one root's files for the profile. Whatever can't be found, read, parsed or made into a
// shader is skipped, so its text is compiled when first asked for.
static void LoadRoot(ShaderMap& map, const std::string& root, const std::string& profile)
{
    std::string canonical, folder;
    if (!qv_Path_Canonical(root, canonical)) return;
    const std::string relative = std::string(map.folder) + "\\PC\\" + profile;
    // Keeps the joined path within 512 characters. "PixelShaders\PC\ps_3_0" is 22 long, so the
    // root may have at most 488.
    if (relative.size() + canonical.size() + 2 > 512) return;
    if (!qv_Path_FindUnderRoot(canonical, relative, folder, QV_PATH_FOLDER)) return;
    const std::string pattern = std::string(map.prefix) + "*.sha";
    std::vector<std::string> names;
    std::error_code ec;
    // With the error code a folder that can't be opened gives an empty loop instead of an
    // exception.
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
        const std::string name = entry.path().filename().string();
        if (entry.is_regular_file(ec) && qv_Path_MatchPattern(pattern, name)) names.push_back(name);
    }
    // Directory order isn't defined, and when two names give the same key the later one replaces
    // the earlier, so sorting makes the winner predictable.
    std::sort(names.begin(), names.end());
    GfxDevice* device = qv_Gfx_Device();
    for (const std::string& name : names) {
        std::ifstream file(folder + "/" + name, std::ios::binary);
        if (!file) continue;
        file.seekg(0, std::ios::end);
        const std::streamoff size = file.tellg();
        // Also catches the -1 that tellg gives on failure, before the size is used to allocate.
        if (size <= 0 || size_t(size) > MAX_CACHE_FILE) continue;
        file.seekg(0);
        std::string text(size_t(size), '\0');
        if (!file.read(text.data(), size)) continue;
        qvShaderCode code;
        if (!qv_ShaderCode_Parse(text, code)) continue;
        GfxShaderPtr shader = device ? device->CreateShader(code) : nullptr;
        // Assignment overwrites, so a later root wins over an earlier one for the same key. Only
        // real shaders are stored: a null here would look like a failed compile and block the
        // run-time attempt.
        if (shader) map.map[qv_ShaderCache_KeyFromFileName(name.c_str())] = std::move(shader);
    }
}

void qv_ShaderCache_LoadFolder(const char* folderWord)
{
    // Any other word, null included, selects the pixel map.
    const bool vertex = folderWord && std::strcmp(folderWord, "VertexShaders") == 0;
    ShaderMap& map = vertex ? S().vertex : S().pixel;
    map.open = true;
    GfxLockGuard lock;
    for (const std::string& root : qv_FileSystem_DataRoots()) {
        if (!root.empty() && root.front() == '<') continue; // archive roots hold no cache folders
        LoadRoot(map, root, vertex ? S().vsProfile : S().psProfile);
    }
}

void qv_ShaderMaps_Clear()
{
    GfxLockGuard lock;
    S().vertex.map.clear();
    S().pixel.map.clear();
    S().vertex.open = S().pixel.open = false;
    // Each slot shares ownership with the pixel map, so clearing the map alone would leave these
    // shaders alive.
    for (GfxShaderPtr& s : S().builtIn) s.reset();
    S().builtInsMade = false;
    S().defaultPixel.reset();
    S().screenSpace.clear();
    // The remembered choice holds a raw pointer into the map just cleared; left valid, the next
    // quad would bind a destroyed shader.
    S().lastScreenSpace.valid = false;
    S().compiles = 0;
    S().cacheHits = 0;
    qv_StateCache_SetPixelShader(nullptr);
    qv_StateCache_SetVertexShader(nullptr);
}

// ---- built-ins --------------------------------------------------------------------------------

GfxShader* qv_PixelShader_BuiltIn(int slot)
{
    return slot >= 0 && slot < QV_BUILTIN_PIXEL_SHADERS ? S().builtIn[slot].get() : nullptr;
}

void qv_PixelShader_SetBuiltIn(int n)
{
    if (n == -1) qv_StateCache_SetPixelShader(nullptr);
    else if (n >= 0 && n < QV_BUILTIN_PIXEL_SHADERS) qv_StateCache_SetPixelShader(S().builtIn[n].get());
}

GfxShader* qv_PixelShader_Default()
{
    // Made on first use. A failure isn't remembered here, so each later call compiles again while
    // there is a device.
    if (!S().defaultPixel && qv_Gfx_Device()) {
        static const char* text = "sampler2D Tex : register(s0);\n"
                                  "float4 ps_main(float4 Col : COLOR0, float2 Tex0 : TEXCOORD0) : COLOR\n"
                                  "{\n    return tex2D(Tex, Tex0) * Col;\n}\n";
        S().defaultPixel = Compile(text, qvShaderStage::pixel);
    }
    return S().defaultPixel.get();
}

int qv_VertexShader_SelectScreenSpace(qvVertexFormat format, bool translated)
{
    auto& last = S().lastScreenSpace;
    // The shortcut skips the text lookup but still sets all three states, since other drawing may
    // have changed them since the last quad.
    if (last.valid && last.format == format && last.translated == translated) {
        qv_StateCache_SetFVF(last.fvf);
        qv_StateCache_SetVertexShader(last.shader);
        qv_StateCache_ForgetDeclaration();
        return -1;
    }
    const bool colours = qv_VF_Colours(format) > 0;
    const int sets = int(qv_VF_TexSets(format));
    qv_StateCache_SetFVF(qv_VertexFormat_FVF(format));
    const char* text = qv_VertexShader_ScreenSpaceText(colours, sets, translated);
    // The fixed-function code is already set at this point, so an answer of 0 still leaves it
    // changed.
    if (!text) return 0;
    // Keyed by the text's address, not its contents, so the same combination must yield the same
    // pointer each time. The reference lets the compile below fill the new entry in place.
    GfxShaderPtr& shader = S().screenSpace[text];
    if (!shader) shader = Compile(text, qvShaderStage::vertex, true);
    if (!shader) return 0;
    qv_StateCache_SetVertexShader(shader.get());
    qv_StateCache_ForgetDeclaration();
    // Updated only after a successful bind, so a failed combination leaves the previous choice
    // remembered and usable.
    last = {true, translated, format, qv_VertexFormat_FVF(format), shader.get()};
    return -1;
}
uint16_t qvShaderFeatures = 0;

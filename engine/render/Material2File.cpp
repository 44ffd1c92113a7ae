/*
 * Reads a material definition written as XML into a QV::Material. qv_Material_ReadDefinition drops
 * the texture slots, parses the data and, if that succeeds, rebuilds the material. The handler
 * looks up each element name in tables: start functions mostly gather attributes into the
 * handler's working state, and end functions turn that state into settings of the open pass.
 * BasedOffOf parses another file into the same material through a nested handler, so elements
 * after it refill or add to what the base gave. Most refused values are only logged and reading
 * goes on; a failed base or a parse error fails the whole read.
 */
#include "engine/render/Material2File.h"

#include "engine/data/File.h"
#include "engine/data/FileSystem.h"
#include "engine/data/Xml.h"
#include "engine/render/Image.h"
#include "engine/render/StateCache.h"
#include "engine/system/Log.h"
#include "engine/system/Memory.h"

#include <atomic>
#include <charconv>
#include <cstring>
#include <strings.h>

namespace {

using Attrs = QV::XMLAttributes<std::string>;
using QV::Mat2XMLHandler;

// May be null, in which case every Substance element gives 0.
std::atomic<int (*)(const char*)> g_substance{nullptr};

// The first file has depth 0 and each base one more, so a chain may hold eight bases below the
// first file.
constexpr int QV_MAT2_MAX_DEPTH = 8;
constexpr size_t QV_MAT2_MAX_FILE_NAME = 259;

struct Named {
    const char* name;
    int32_t value;
};

// Names must match exactly, including case; anything else gives the caller's fallback.
int32_t Look(const Named* table, size_t n, const std::string& name, int32_t fallback)
{
    for (size_t i = 0; i < n; ++i)
        if (name == table[i].name) return table[i].value;
    return fallback;
}

// Only the exact word TRUE switches on: true, 1 and an empty value all count as off.
bool Switch(const std::string& v)
{
    return v == "TRUE";
}

// Reads a leading number and ignores what follows, so 12px gives 12. Leading spaces, a plus sign,
// no digits or a number too large for an int give the fallback.
int Int(const std::string& v, int fallback)
{
    int out = fallback;
    const auto r = std::from_chars(v.data(), v.data() + v.size(), out);
    return r.ec == std::errc() ? out : fallback;
}

// Follows the same rules as Int: 0.5f gives 0.5, and a leading space gives the fallback.
float Float(const std::string& v, float fallback)
{
    float out = fallback;
    const auto r = std::from_chars(v.data(), v.data() + v.size(), out);
    return r.ec == std::errc() ? out : fallback;
}

// Only logs. A caller that wants the whole read to fail sets h.failed as well.
void Refuse(Mat2XMLHandler& h, const std::string& why)
{
    qv_ScriptLog_Printf("Material2: %s: %s", h.source.c_str(), why.c_str());
}

// Null when no pass is open as well as when the pass is of another kind, so one test at the caller
// covers both.
QV::Material2RenderingPass* M2(Mat2XMLHandler& h)
{
    return dynamic_cast<QV::Material2RenderingPass*>(h.pass);
}

// Blending starts enabled on target 0 only, and the four targets write all their channels.
void ResetOutput(Mat2XMLHandler& h)
{
    for (int i = 0; i < 4; ++i) {
        h.targetBlend[i] = QV::qvBlendRecord{};
        h.blendEnable[i] = i == 0;
        h.writeMask[i] = 0xF;
    }
    h.alphaToCoverage = false;
    h.alphaTest = false;
    h.alphaFunc = QV::CMP_ALWAYS;
}

void ResetBlend(Mat2XMLHandler& h)
{
    h.blend = QV::qvBlendRecord{};
    h.blend.alphaBlendOp = QV::BLENDOP_ADD;
    // A BlendMode that names no RenderTarget therefore applies to target 0.
    h.blendTarget = 0;
}

void ResetDepth(Mat2XMLHandler& h)
{
    h.depthStencil = QV::qvDepthStencilDesc{};
}

// ---- start elements ------------------------------------------------------------------------------

void StartPass(Mat2XMLHandler& h, const Attrs& a)
{
    QV::Material* m = h.material;
    const int at = a.getIndex("Number");
    int index = -1;
    if (at < 0) {
        if (m->passCount >= 3) {
            Refuse(h, "a fourth Pass is refused");
            // With no pass open, the elements inside the refused one leave the material's passes
            // untouched.
            h.pass = nullptr;
            return;
        }
        index = int(m->passCount++);
    } else {
        index = Int(a.getValue(at), -1);
        if (index < 0 || index > 2) {
            Refuse(h, "Pass Number \"" + a.getValue(at) + "\" is refused (0 to 2)");
            h.pass = nullptr;
            return;
        }
        // The count reaches past the highest index used: Number 2 in an empty material makes it 3
        // while passes 0 and 1 are still null, so code walking the passes must test each pointer.
        if (m->passCount < uint32_t(index + 1)) m->passCount = uint32_t(index + 1);
    }
    if (!m->passes[index]) m->passes[index] = new QV::Material2RenderingPass;
    h.pass = m->passes[index];
    auto* p = M2(h);
    // Carries on from what a refilled pass already holds, so that new constants get register
    // offsets after the existing ones.
    h.constantCount = p ? int(p->constants.size()) : 0;
    h.samplerCount = 0;
    while (h.samplerCount < 16 && h.pass->samplers[h.samplerCount]) ++h.samplerCount;
}

void StartShadowPass(Mat2XMLHandler& h, const Attrs&)
{
    // One made by a base file is refilled rather than replaced, which would lose its settings and
    // leak it.
    if (!h.material->shadowPass) h.material->shadowPass = new QV::Material2RenderingPass;
    h.pass = h.material->shadowPass;
}

void StartSubstance(Mat2XMLHandler& h, const Attrs& a)
{
    auto lookup = g_substance.load();
    h.material->substance = lookup ? uint32_t(lookup(a.getValue(std::string("Name")).c_str())) : 0;
}

// The base is read on the spot, so its position in the file matters: elements after it override
// what it set. A base that is not named, not found or has no data is passed over without failing.
void StartBasedOffOf(Mat2XMLHandler& h, const Attrs& a)
{
    const std::string name = a.getValue(std::string("Name"));
    std::string path;
    if (name.empty() || !qv_FileSystem_ResolvePath(name, "#MATERIAL", qvExtensionList{"MT2"}, path)) return;
    if (path.size() < 4 || strcasecmp(path.c_str() + path.size() - 4, ".MT2") != 0) return;
    // Walks from this file up through the files that led to it. The same base may be named twice
    // one after the other, but a file that includes itself, directly or through others, would
    // recurse without this check.
    for (const Mat2XMLHandler* open = &h; open; open = open->parent)
        if (strcasecmp(open->source.c_str(), path.c_str()) == 0) {
            Refuse(h, "BasedOffOf " + name + " includes a file that is being read");
            h.failed = true;
            return;
        }
    if (h.depth >= QV_MAT2_MAX_DEPTH) {
        Refuse(h, "BasedOffOf nests deeper than 8");
        h.failed = true;
        return;
    }
    size_t size = 0;
    void* data = qv_File_LoadWhole(path, &size);
    if (!data) return;
    // Works on the same material with its own open pass and working state, so the base's blend or
    // sampler settings in progress do not leak into this file's.
    Mat2XMLHandler base(h.material, path, &h);
    // Passed up level by level, so a failure deep in the chain reaches qv_Material_ReadDefinition.
    if (XML2_Parse(static_cast<const char*>(data), size, base, path.c_str()) != 0 || base.failed) h.failed = true;
    qv_Mem_Free(data);
}

void StartSampler(Mat2XMLHandler& h, const Attrs& a)
{
    // Attributes are handled in the order written. Type applies to the entry that Alias selects,
    // so Alias has to come first.
    h.sampler = QV::qvSamplerDesc{};
    for (int i = 0; i < a.getLength(); ++i) {
        const std::string& n = a.getQName(i);
        const std::string& v = a.getValue(i);
        if (n == "Alias") {
            auto* p = M2(h);
            if (!p) continue;
            int found = -1;
            for (size_t e = 0; e < p->samplerEntries.size(); ++e)
                if (p->samplerEntries[e].name == v) found = int(e);
            // A new name takes the first unnamed entry (a new pass holds four), else a new one.
            if (found < 0)
                for (size_t e = 0; e < p->samplerEntries.size(); ++e)
                    if (p->samplerEntries[e].name.empty()) {
                        found = int(e);
                        break;
                    }
            if (found < 0) found = int(p->samplerEntries.size());
            p->SamplerEntry(size_t(found)).name = v;
            h.samplerIndex = found;
        } else if (n == "Type") {
            auto* p = M2(h);
            // Any type other than CUBE, 1D and 3D, misspelt ones included, counts as 2.
            if (p && h.samplerIndex >= 0) p->SamplerEntry(size_t(h.samplerIndex)).kind = v == "CUBE" ? 4 : v == "1D" ? 1
                                                                                                       : v == "3D"   ? 3
                                                                                                                     : 2;
        } else if (n == "MinFilter") {
            // An unknown filter or address name parses as -1, which is stored here as 0xFFFFFFFF.
            h.sampler.minFilter = uint32_t(qv_Mat2_ParseFilter(v));
        } else if (n == "MipFilter") {
            h.sampler.mipFilter = uint32_t(qv_Mat2_ParseFilter(v));
        } else if (n == "MagFilter") {
            h.sampler.magFilter = uint32_t(qv_Mat2_ParseFilter(v));
        } else if (n == "MaxAnisotropy") {
            h.sampler.maxAnisotropy = uint32_t(Int(v, 4));
        } else if (n == "MipLevelBias") {
            h.sampler.mipBias = Float(v, 0.0f);
        } else if (n == "AddressU") {
            h.sampler.addressU = uint32_t(qv_Mat2_ParseAddressMode(v));
        } else if (n == "AddressV") {
            h.sampler.addressV = uint32_t(qv_Mat2_ParseAddressMode(v));
        } else if (n == "AddressW") {
            h.sampler.addressW = uint32_t(qv_Mat2_ParseAddressMode(v));
        } else if (n == "sRGBRead") {
            h.sampler.srgb = Switch(v) ? 1 : 0;
        }
    }
}

void StartTexture(Mat2XMLHandler& h, const Attrs& a)
{
    if (!h.pass) return;
    const int ai = a.getIndex("Alias"), fi = a.getIndex("FileName");
    // Both attributes are needed; an element lacking either is skipped without a message.
    if (ai < 0 || fi < 0) return;
    const std::string& alias = a.getValue(ai);
    const std::string& file = a.getValue(fi);
    if (file.size() > QV_MAT2_MAX_FILE_NAME) {
        Refuse(h, "Texture " + alias + ": a FileName over 259 characters is refused");
        return;
    }
    QV::RenderingPass& p = *h.pass;
    size_t index = p.textures.size();
    bool named = false;
    // An alias already present keeps its index and only its image changes, so anything that refers
    // to the texture by index still holds after a base's texture is replaced.
    for (size_t i = 0; i < p.aliases.size(); ++i)
        if (p.aliases[i] == alias) {
            index = i;
            named = true;
            break;
        }
    if (!named) {
        // Indices run from 0 to 15. Replacing a texture that has an alias is still allowed when
        // all sixteen are taken.
        if (index >= 16) {
            Refuse(h, "Texture " + alias + ": a seventeenth texture is refused");
            return;
        }
        if (p.aliases.size() < index + 1) p.aliases.resize(index + 1);
        p.aliases[index] = alias;
    }
    // A name that is empty is still passed to the loader, while one starting with an asterisk
    // names no file and leaves the entry without an image.
    qvImage* image = (!file.empty() && file[0] == '*') ? nullptr : qv_Image_Load(file.c_str());
    p.SetTexture(index, image);
    if (image) qv_Image_Release(image); // the pass holds its own reference now
}

// Builds a whole record first, then puts it over the one with the same alias or into the first
// free one. When four other aliases are already present, a fifth finds no place and is dropped.
void StartCoordSource(Mat2XMLHandler& h, const Attrs& a)
{
    if (!h.pass) return;
    QV::qvTexCoordSourceRecord r;
    // The kind bits add up: Scrolling and FlipBook both TRUE give 4 + 1 = 5. EndPass may add 8
    // later, once the textures are known.
    r.present = true;
    r.framesX = r.framesY = 1;
    r.textureIndex = -1;
    for (int i = 0; i < a.getLength(); ++i) {
        const std::string& n = a.getQName(i);
        const std::string& v = a.getValue(i);
        if (n == "Alias") r.alias = v;
        else if (n == "UVStream") r.stream = uint8_t(Int(v, 0));
        else if (n == "Scrolling" && Switch(v)) r.kind |= 4;
        else if (n == "ScrollX") r.scrollX = Float(v, 0.0f);
        else if (n == "ScrollY") r.scrollY = Float(v, 0.0f);
        else if (n == "FlipBook" && Switch(v)) r.kind |= 1;
        else if (n == "FramesX") r.framesX = uint8_t(Int(v, 1));
        else if (n == "FramesY") r.framesY = uint8_t(Int(v, 1));
        else if (n == "FlipBookSelect" && Switch(v)) r.kind |= 2;
        else if (n == "UsageHintTextureIndex") r.textureIndex = Int(v, -1);
    }
    QV::qvTexCoordSourceRecord* sources = h.pass->sourceRecords;
    // Records fill from the front without gaps, so the search can stop at the first one not
    // present.
    for (int i = 0; i < 4 && sources[i].present; ++i)
        if (sources[i].alias == r.alias) {
            sources[i] = r; // refilled: transform, rate, option and frame are cleared
            return;
        }
    for (int i = 0; i < 4; ++i)
        if (!sources[i].present) {
            sources[i] = r;
            return;
        }
}

// Type must be written before Value, because it decides how many numbers are read; a Value that
// comes first ends the loop, and the constant is then ignored.
void StartConstant(Mat2XMLHandler& h, const Attrs& a)
{
    auto* p = M2(h);
    if (!p) return;
    std::string alias, type;
    float values[4] = {};
    bool hasAlias = false, hasType = false, hasValue = false;
    for (int i = 0; i < a.getLength(); ++i) {
        const std::string& n = a.getQName(i);
        const std::string& v = a.getValue(i);
        if (n == "Alias") {
            alias = v;
            hasAlias = true;
        } else if (n == "Type") {
            type = v;
            hasType = true;
        } else if (n == "Value") {
            const int count = type == "float" ? 1 : type == "float2" ? 2
                                                : type == "float3"   ? 3
                                                : type == "float4"   ? 4
                                                                     : 0;
            if (!count) break;
            const char* at = v.c_str();
            const char* end = at + v.size();
            // Numbers are parted by white space only. With float2, the text 0.5 1 gives 0.5, 1, 0,
            // 0; a comma stops the reading, and the components not reached stay 0.
            for (int k = 0; k < count; ++k) {
                while (at < end && (*at == ' ' || *at == '\t' || *at == '\n' || *at == '\r')) ++at;
                if (at >= end) break;
                const auto r = std::from_chars(at, end, values[k]);
                if (r.ec != std::errc()) break;
                at = r.ptr;
            }
            hasValue = true;
        }
    }
    if (!hasAlias || !hasType || !hasValue) return;
    // A constant of that name, often from a base file, keeps its register offset and takes the new
    // type and all four values, so components not given become 0.
    QV::qvMaterialConstant* held = p->FindConstant(alias.c_str());
    if (held) {
        held->typeName = type;
        std::memcpy(held->value, values, sizeof values);
    } else {
        QV::qvMaterialConstant c;
        c.registerOffset = h.constantCount;
        c.name = alias;
        c.typeName = type;
        std::memcpy(c.value, values, sizeof values);
        p->constants.push_back(c);
    }
    ++h.constantCount;
}

// Starts from the defaults again, so nothing set by an earlier pass's BlendState carries over into
// this one.
void StartBlendState(Mat2XMLHandler& h, const Attrs&)
{
    ResetOutput(h);
}

void StartBlendMode(Mat2XMLHandler& h, const Attrs& a)
{
    ResetBlend(h);
    for (int i = 0; i < a.getLength(); ++i) {
        const std::string& n = a.getQName(i);
        const std::string& v = a.getValue(i);
        if (n == "ColSrcOption") h.blend.srcBlend = uint32_t(qv_Mat2_ParseBlendFactor(v));
        else if (n == "ColDestOption") h.blend.destBlend = uint32_t(qv_Mat2_ParseBlendFactor(v));
        else if (n == "ColOperation") h.blend.blendOp = uint32_t(qv_Mat2_ParseBlendOp(v));
        else if (n == "AlphaSrcOption") h.blend.alphaSrcBlend = uint32_t(qv_Mat2_ParseBlendFactor(v));
        else if (n == "AlphaDestOption") h.blend.alphaDestBlend = uint32_t(qv_Mat2_ParseBlendFactor(v));
        else if (n == "AlphaOperation") h.blend.alphaBlendOp = qv_Mat2_ParseBlendOp(v);
        else if (n == "SeperateAlpha") h.blend.separateAlpha = Switch(v) ? 1 : 0;
        else if (n == "RenderTarget") {
            const int t = Int(v, -1);
            if (t < 0 || t > 3) {
                Refuse(h, "BlendMode RenderTarget \"" + v + "\" is refused (0 to 3)");
                // Marks the target as refused, so that EndBlendMode stores nothing.
                h.blendTarget = -1;
            } else {
                h.blendTarget = t;
            }
        }
    }
}

// Gives 0 when the attribute is missing, and -1 when its value is not a number or lies outside 0
// to 3.
int Target(Mat2XMLHandler& h, const Attrs& a, const char* element)
{
    const int at = a.getIndex("RenderTarget");
    const int t = at < 0 ? 0 : Int(a.getValue(at), -1);
    if (t < 0 || t > 3) {
        // Reached only when the attribute exists, since a missing one gives target 0, so reading
        // its value here is valid.
        Refuse(h, std::string(element) + " RenderTarget \"" + a.getValue(at) + "\" is refused (0 to 3)");
        return -1;
    }
    return t;
}

void StartBlendEnable(Mat2XMLHandler& h, const Attrs& a)
{
    const int t = Target(h, a, "BlendEnable");
    const int e = a.getIndex("Enabled");
    // An element without Enabled counts as on.
    if (t >= 0) h.blendEnable[t] = e < 0 || Switch(a.getValue(e));
}

void StartWriteMask(Mat2XMLHandler& h, const Attrs& a)
{
    const int t = Target(h, a, "WriteMask");
    const int m = a.getIndex("Mask");
    // Without a Mask the target writes all four channels.
    if (t >= 0) h.writeMask[t] = m < 0 ? 0xFu : qv_Mat2_ParseWriteMask(a.getValue(m));
}

void StartAlphaToCoverage(Mat2XMLHandler& h, const Attrs& a)
{
    const int e = a.getIndex("Enabled");
    h.alphaToCoverage = e < 0 || Switch(a.getValue(e));
}

void StartAlphaTestInfo(Mat2XMLHandler& h, const Attrs& a)
{
    const int e = a.getIndex("Enabled"), c = a.getIndex("ComparisonMode");
    // Unlike BlendEnable and AlphaToCoverage, the alpha test stays off unless Enabled is present
    // and TRUE.
    h.alphaTest = e >= 0 && Switch(a.getValue(e));
    h.alphaFunc = c < 0 ? uint32_t(QV::CMP_ALWAYS) : uint32_t(qv_Mat2_ParseCompareFunc(a.getValue(c)));
}

void StartDepthStencilState(Mat2XMLHandler& h, const Attrs&)
{
    ResetDepth(h);
}

void StartDepth(Mat2XMLHandler& h, const Attrs& a)
{
    for (int i = 0; i < a.getLength(); ++i) {
        const std::string& n = a.getQName(i);
        const std::string& v = a.getValue(i);
        // Only ZERO and ALL are known words; any other leaves 0xFFFFFFFF in the field.
        if (n == "WriteMask") h.depthStencil.depthWrite = v == "ZERO" ? 0u : v == "ALL" ? 1u
                                                                                        : 0xFFFFFFFFu;
        else if (n == "TestEnable") h.depthStencil.depthEnable = Switch(v) ? 1 : 0;
        else if (n == "TestFunction") h.depthStencil.depthFunc = uint32_t(qv_Mat2_ParseCompareFunc(v));
    }
}

// The element's presence is what turns the stencil on. Attributes left out mean that the
// comparison passes and the stored value is kept.
void StartStencilFront(Mat2XMLHandler& h, const Attrs& a)
{
    auto get = [&](const char* name, bool op) {
        const int at = a.getIndex(name);
        if (at < 0) return op ? uint32_t(QV::STENCILOP_KEEP) : uint32_t(QV::CMP_ALWAYS);
        return op ? uint32_t(qv_Mat2_ParseStencilOp(a.getValue(at))) : uint32_t(qv_Mat2_ParseCompareFunc(a.getValue(at)));
    };
    h.depthStencil.stencilEnable = 1;
    h.depthStencil.frontFunc = get("StencilComparisonFunc", false);
    h.depthStencil.frontFail = get("StencilFailOp", true);
    h.depthStencil.frontZFail = get("StencilDepthFailOp", true);
    h.depthStencil.frontPass = get("StencilPassOp", true);
}

void StartVertexAnimation(Mat2XMLHandler& h, const Attrs& a)
{
    // Any value other than GRASS or TREE leaves 0, which replaces a kind set by a base file.
    int kind = 0;
    for (int i = 0; i < a.getLength(); ++i)
        if (a.getQName(i) == "Value") kind = a.getValue(i) == "GRASS" ? 1 : a.getValue(i) == "TREE" ? 2
                                                                                                    : kind;
    if (auto* p = M2(h)) p->vertexAnimation = kind;
}

// One on-off element: w0 and w1 are the bits it controls in the open pass's requirement words,
// draw and surface those in the material's own flags. byDefault is the state taken when the
// element has no Value.
struct Requirement {
    const char* name;
    uint32_t w0, w1, draw, surface;
    bool byDefault;
};

// The w0 bits feed qv_Material_GetVertexFormat: NeedsTangentFrame is bit 21, for instance, which
// adds 0x380 to the format. Changing a bit here means changing its reader there.
const Requirement kRequirements[] = {
    {"FogEnabled", 0x1, 0x800, 0, 0, true},
    {"AlphaFogEnabled", 0x2, 0x400, 0, 0, false},
    {"Translucent", 0x4, 0, 0, 0, false},
    {"NeedsVertexColour", 0x8, 0, 0, 0, false},
    {"NeedsModelSpaceVertexNormal", 0x10, 0, 0, 0, false},
    {"NeedsVertexNormal", 0x10, 0, 0, 0, false},
    {"NeedsWorldVertexPos", 0x20, 0, 0, 0, false},
    {"NeedsScreenPos", 0x40, 0, 0, 0, false},
    {"NeedsLocalCubeMap", 0x80, 0, 0, 0, false},
    {"NeedsReflectionMap", 0x100, 0, 0, 0, false},
    {"NeedsWorldEyePos", 0x200, 0, 0, 0, false},
    {"NeedsWorldLightDir", 0x400, 0, 0, 0, false},
    {"NeedsLightColour", 0x800, 0, 0, 0, false},
    {"NeedsTimeInfo", 0x1000, 0, 0, 0, false},
    {"NeedsPerVertexDiffuseLighting", 0x2000, 0, 0, 0, false},
    {"NeedsPerVertexSpecularLighting", 0x4000, 0, 0, 0, false},
    {"NeedsPerPixelDiffuseLighting", 0x8000, 0, 0, 0, false},
    {"NeedsPerPixelSpecularLighting", 0x10000, 0, 0, 0, false},
    {"NeedsPerPixelAmbientLighting", 0x20000, 0, 0, 0, false},
    {"NeedsSpecularMask", 0x40000, 0, 0, 0, false},
    {"NeedsPerPixelDiffuseColour", 0x80000, 0, 0, 0, false},
    {"NeedsWorldSpaceVertexNormal", 0x100000, 0, 0, 0, false},
    {"NeedsTangentFrame", 0x200000, 0, 0, 0, false},
    {"VertexAlphaUnmodifiedByMaterialAlpha", 0x400000, 0, 0, 0, false},
    {"ReceivesShadows", 0x1000000, 0, 0, 0, false},
    {"NeedsLightingSpaceEyePos", 0x2000000, 0, 0, 0, false},
    {"NeedsLightingSpaceVertexPos", 0x8000000, 0, 0, 0, false},
    {"NeedsLightingSpaceVertexNormal", 0x10000000, 0, 0, 0, false},
    {"NeedsAmbientLight", 0x40000000, 0, 0, 0, false},
    {"NeedsPerPixelEmissiveLighting", 0, 0x1, 0, 0, false},
    {"NeedsSeperateObjectColour", 0, 0x2, 0, 0, false},
    {"NeedsCustomConstants", 0, 0x200, 0, 0, false},
    {"NoSortAlpha", 0, 0, 0x100, 0, false},
    {"DoubleSided", 0, 0, 0x40, 0, false},
    {"Unpickable", 0, 0, 0x4000, 0, false},
    {"CastsShadows", 0, 0, 0x2000000, 0, true},
    {"Walkable", 0, 0, 0, 0x1, false},
    {"Panickable", 0, 0, 0, 0x4, false},
};

// Off clears the bits rather than leaving them, so a file can undo what its base set. DoubleSided
// with TRUE adds 0x40 to drawFlags; with FALSE, or without a Value, it removes it.
void ApplyRequirement(Mat2XMLHandler& h, const Requirement& r, const Attrs& a)
{
    bool on = r.byDefault;
    for (int i = 0; i < a.getLength(); ++i)
        if (a.getQName(i) == "Value") on = Switch(a.getValue(i));
    auto set = [on](uint32_t& word, uint32_t bits) { word = on ? (word | bits) : (word & ~bits); };
    if (r.draw) set(h.material->drawFlags, r.draw);
    if (r.surface) set(h.material->surfaceFlags, r.surface);
    // Material flags are set wherever the element stands, but the requirement words need an open
    // pass.
    if ((r.w0 || r.w1) && h.pass) {
        set(h.pass->requirements.words[0], r.w0);
        set(h.pass->requirements.words[1], r.w1);
    }
}

// ---- end elements --------------------------------------------------------------------------------

void EndVersion(Mat2XMLHandler& h)
{
    const std::string& t = h.text;
    const size_t dot = t.find('.');
    const int major = Int(t.substr(0, dot), 1);
    const int minor = dot == std::string::npos ? 0 : Int(t.substr(dot + 1), 0);
    h.material->version = uint32_t(major) * 65536u + uint32_t(minor);
}

void EndPass(Mat2XMLHandler& h)
{
    if (!h.pass) return;
    // Done at the end of the pass because a coordinate source may be written before the texture it
    // refers to.
    for (QV::qvTexCoordSourceRecord& s : h.pass->sourceRecords) {
        if (!s.present || s.textureIndex < 0) continue;
        const qvImage* image = h.pass->Texture(size_t(s.textureIndex));
        if (image && (image->flags4 & QV_IMG4_KEEP_10)) s.kind |= 8;
    }
    QV::qvOutputStateDesc d;
    d.hasBlend = true;
    // The blend record and its enable flag come from target 0, while the write masks of all four
    // targets are passed on.
    d.blend = h.targetBlend[0];
    d.alphaBlend = h.blendEnable[0] ? 1 : 0;
    for (int i = 0; i < 4; ++i) d.writeMask[i] = h.writeMask[i];
    d.alphaTest = h.alphaTest ? 1 : 0;
    d.alphaFunc = h.alphaFunc;
    h.pass->output = qv_Intern_OutputState(d);
    // Closes the pass, so that a stray element after it cannot change it.
    h.pass = nullptr;
}

void EndShadowPass(Mat2XMLHandler& h)
{
    if (h.pass) qv_RenderingPass_FinishTexCoords(*h.pass);
    h.pass = nullptr;
}

// The sampler goes in at the index its Alias selected, so it lines up with the named entry and
// replaces a base file's sampler of the same name.
void EndSampler(Mat2XMLHandler& h)
{
    if (!h.pass || h.samplerIndex < 0) return;
    if (h.samplerIndex >= 16) {
        Refuse(h, "a seventeenth Sampler is refused");
        return;
    }
    h.pass->samplers[h.samplerIndex] = qv_Intern_Sampler(h.sampler);
    ++h.samplerCount;
}

void EndBlendMode(Mat2XMLHandler& h)
{
    // A refused RenderTarget left -1 here, and the record is then thrown away.
    if (h.blendTarget >= 0) h.targetBlend[h.blendTarget] = h.blend;
}

void EndDepthStencilState(Mat2XMLHandler& h)
{
    if (h.pass) h.pass->depthStencil = qv_Intern_DepthStencil(h.depthStencil);
}

// Besides keeping the code, looks for two function names in it and adds the requirement bits they
// need, so the author need not state them. It is a plain text search, so a mention in a comment of
// that code counts too. Bits are only added, never cleared.
void EndManualCode(Mat2XMLHandler& h)
{
    auto* p = M2(h);
    if (!p) return;
    p->code = h.text;
    if (h.text.find("TangentToLightingSpace") != std::string::npos) p->requirements.words[0] |= 0x80000000u;
    // The same bit as NeedsAmbientLight sets.
    if (h.text.find("GetAmbientLight") != std::string::npos) p->requirements.words[0] |= 0x40000000u;
}

struct StartEntry {
    const char* name;
    void (*start)(Mat2XMLHandler&, const Attrs&);
};
const StartEntry kStarts[] = {
    {"Pass", StartPass},
    {"ShadowPass", StartShadowPass},
    {"Substance", StartSubstance},
    {"BasedOffOf", StartBasedOffOf},
    {"Sampler", StartSampler},
    {"Texture", StartTexture},
    {"TextureCoordSource", StartCoordSource},
    {"Constant", StartConstant},
    {"BlendState", StartBlendState},
    {"BlendMode", StartBlendMode},
    {"BlendEnable", StartBlendEnable},
    {"WriteMask", StartWriteMask},
    {"AlphaToCoverage", StartAlphaToCoverage},
    {"AlphaTestInfo", StartAlphaTestInfo},
    {"DepthStencilState", StartDepthStencilState},
    {"Depth", StartDepth},
    {"StencilFront", StartStencilFront},
    {"CustomVertexAnimation", StartVertexAnimation},
};

struct EndEntry {
    const char* name;
    void (*end)(Mat2XMLHandler&);
};
const EndEntry kEnds[] = {
    {"Version", EndVersion},
    {"Pass", EndPass},
    {"ShadowPass", EndShadowPass},
    {"Sampler", EndSampler},
    {"BlendMode", EndBlendMode},
    {"DepthStencilState", EndDepthStencilState},
    {"ManualCode", EndManualCode},
};

} // namespace

namespace QV {

// The depth counts up from the parent, and the parent link is what StartBasedOffOf follows to find
// files still being read. The parent must outlive this handler, as it does when the handler is a
// local variable there.
Mat2XMLHandler::Mat2XMLHandler(Material* m, const std::string& name, const Mat2XMLHandler* parentHandler)
    : material(m), source(name), parent(parentHandler), depth(parentHandler ? parentHandler->depth + 1 : 0)
{
    ResetOutput(*this);
    ResetBlend(*this);
    ResetDepth(*this);
}

void Mat2XMLHandler::startElement(const std::string&, const std::string&, const std::string& qName, const XMLAttributes<std::string>& attributes)
{
    // Text counts from the latest start tag, so an end function that reads it sees only what came
    // after the last child element began.
    text.clear();
    // The functions are tried before the requirement flags, and a name in neither table is
    // ignored, so unknown elements do no harm to the read.
    for (const StartEntry& e : kStarts)
        if (qName == e.name) {
            e.start(*this, attributes);
            return;
        }
    for (const Requirement& r : kRequirements)
        if (qName == r.name) {
            ApplyRequirement(*this, r, attributes);
            return;
        }
}

void Mat2XMLHandler::endElement(const std::string&, const std::string&, const std::string& qName)
{
    for (const EndEntry& e : kEnds)
        if (qName == e.name) {
            e.end(*this);
            return;
        }
}

void Mat2XMLHandler::characters(const std::string& chunk)
{
    // Appended, because a parser may deliver the text of one element in several pieces.
    text += chunk;
}

} // namespace QV

int32_t qv_Mat2_ParseBlendFactor(const std::string& n)
{
    static const Named t[] = {{"ZERO", 1}, {"ONE", 2}, {"SRC_COLOUR", 3}, {"INV_SRC_COLOUR", 4}, {"SRC_ALPHA", 5}, {"INV_SRC_ALPHA", 6}, {"DEST_ALPHA", 7}, {"INV_DEST_ALPHA", 8}, {"DEST_COLOUR", 9}, {"INV_DEST_COLOUR", 10}, {"ALPHA_SAT", 11}, {"BLEND_FACTOR", 14}, {"INV_BLEND_FACTOR", 15}};
    return Look(t, sizeof t / sizeof t[0], n, -1);
}

int32_t qv_Mat2_ParseBlendOp(const std::string& n)
{
    static const Named t[] = {{"ADD", 1}, {"SUBTRACT", 2}, {"REV_SUBTRACT", 3}, {"MIN", 4}, {"MAX", 5}};
    return Look(t, sizeof t / sizeof t[0], n, -1);
}

// An unknown name gives 0, a value that no name in the table has.
int32_t qv_Mat2_ParseCompareFunc(const std::string& n)
{
    static const Named t[] = {{"NEVER", 1}, {"LESS", 2}, {"EQUAL", 3}, {"LESSEQUAL", 4}, {"GREATER", 5}, {"NOTEQUAL", 6}, {"GREATEREQUAL", 7}, {"ALWAYS", 8}};
    return Look(t, sizeof t / sizeof t[0], n, 0);
}

// An unknown name falls back to 1, the same as KEEP.
int32_t qv_Mat2_ParseStencilOp(const std::string& n)
{
    static const Named t[] = {{"KEEP", 1}, {"ZERO", 2}, {"REPLACE", 3}, {"INCR_SAT", 4}, {"DECR_SAT", 5}, {"INVERT", 6}, {"INCR", 7}, {"DECR", 8}};
    return Look(t, sizeof t / sizeof t[0], n, 1);
}

int32_t qv_Mat2_ParseAddressMode(const std::string& n)
{
    static const Named t[] = {{"WRAP", 1}, {"MIRROR", 2}, {"CLAMP", 3}, {"BORDER", 4}, {"MIRROR_ONCE", 5}};
    return Look(t, sizeof t / sizeof t[0], n, -1);
}

int32_t qv_Mat2_ParseFilter(const std::string& n)
{
    static const Named t[] = {{"NONE", 0}, {"POINT", 1}, {"LINEAR", 2}, {"ANISOTROPIC", 3}};
    return Look(t, sizeof t / sizeof t[0], n, -1);
}

// Each letter adds its bit, in any order: RGB gives 1 + 2 + 4 = 7 and RA gives 9. Other
// characters, lower-case letters included, add nothing.
uint32_t qv_Mat2_ParseWriteMask(const std::string& letters)
{
    if (letters == "NONE") return 0;
    uint32_t m = 0;
    for (char c : letters) m |= c == 'R' ? 0x1u : c == 'G' ? 0x2u
                                              : c == 'B'   ? 0x4u
                                              : c == 'A'   ? 0x8u
                                                           : 0u;
    return m;
}

void qv_Mat2_SetSubstanceLookup(int (*lookup)(const char*))
{
    g_substance = lookup;
}

// Returns 0 on success. Otherwise it returns the parser's code, 30 for missing arguments or a
// failed base, or the result of the rebuild; qv_Material_Load deletes the material on any of
// these. After a failure, passes read so far stay on the material.
int qv_Material_ReadDefinition(QV::Material* m, const uint8_t* data, size_t size)
{
    if (!m || !data) return 30;
    // The material is named by its file's path without the extension.
    const std::string source = m->name + ".MT2";
    // This path starts the chain that StartBasedOffOf checks, so it has to have the form of a
    // resolved path, extension included, for a file naming itself to be caught.
    QV::Mat2XMLHandler handler(m, source);
    // Removes the slot every new material gets and clears QV_MBF_TEXTURE_SLOTS. Otherwise the
    // rebuild would treat the material as a texture-slot one and call the other builder instead of
    // using the passes read here.
    qv_Material_SetTextureSlotCount(m, 0);
    const int parsed = XML2_Parse(reinterpret_cast<const char*>(data), size, handler, source.c_str());
    if (parsed != 0 || handler.failed) return parsed ? parsed : 30;
    return qv_Material_Rebuild(m, QV_MATERIAL_REBUILD_ALL);
}

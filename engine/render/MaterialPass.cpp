/*
 * Picks the shader program for one pass of a material and sets the device up to draw with it. A
 * draw enters at qv_MaterialPass_Apply, which finds or builds the program for the draw's light
 * key, render pass flags and draw mode, then binds textures, matrices, constants and the output
 * and depth records. Building resolves the pass's requirement bits first, because registers and
 * shaders follow from them. The material owns its programs, while render pass flags, shader
 * features and draw state are globals. The shadow pass takes a shorter path with its own program
 * list.
 */
#include "engine/render/MaterialPass.h"

#include "engine/render/Emulation.h"
#include "engine/render/Image.h"
#include "engine/render/PostEffect.h"
#include "engine/render/ShaderCache.h"
#include "engine/render/StateCache.h"
#include "engine/render/VertexShaderGen.h"
#include "engine/system/Clock.h"
#include "engine/system/Quantise.h"

#include <array>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstring>

namespace {

constexpr uint32_t Bit(int n) { return 1u << n; }

// A layout has the total of lights in byte 0, a count for each of five kinds in bytes 1 to 5, and
// from byte 6 on four flag bytes per kind. The presets further down show kind 0 as point, 1 as
// directional and 2 as spot.
bool HasKind(const uint8_t* layout, int kind)
{
    return layout && layout[1 + kind] != 0;
}

void KeyOf(const qvDrawMode& mode, uint32_t key[7])
{
    // Without lights the seven words stay zero, which the layout reads as no light of any kind.
    std::memset(key, 0, 7 * sizeof(uint32_t));
    if (mode.lights) std::memcpy(key, mode.lights->key, 28);
}

const uint8_t* LayoutBytes(const uint32_t key[7])
{
    return reinterpret_cast<const uint8_t*>(key);
}

// Whether a program reads lights.
bool UsesLights(uint32_t w0, uint32_t w1)
{
    return (w0 & 0xFF0FE800u) || (w1 & 0x90u);
}

// Even entries are register numbers, and the odd entry after each is its size. A negative number
// means that the program has no such constant, so it has to be tested before a write.
int Reg(const QV::qvProgramRecord& p, int slot)
{
    return p.registers[2 * slot];
}

} // namespace

qvMaterialDrawState& qv_Material_DrawState()
{
    static qvMaterialDrawState state;
    return state;
}

// Adds the bits that other bits depend on. The tests run once from top to bottom, so a rule must
// stand after those that can set its trigger. With words[0] = 0x10000 and no layout, that bit adds
// 0x20000000, 0x4000000 and 0x800; 0x4000000 adds 0x2000000 and 0x8000000; these two add 0x200 and
// 0x20; and 0x20000000 adds 0x400, which gives 0x2E010E20.
void qv_ShaderRequirements_Resolve(qvShaderRequirements& r, const qvDrawMode& mode, const uint8_t* layout)
{
    uint32_t& w0 = r.words[0];
    uint32_t& w1 = r.words[1];
    w1 &= ~0x80000u;
    // The draw mode takes bits 24 to 27 and replaces the code of an earlier resolve. It must be
    // below 16 to stay in that field.
    w1 = (w1 & ~(0xFu << 24)) | uint32_t(mode.Code()) << 24;
    if (w0 & 0x40000000u) w0 |= 0x40;
    if (w1 & 0x20000u) w1 |= 0x40000 | 0x2000;
    if (w1 & 0x40000u) w0 |= 0x40;
    if (w0 & 0x40u) w1 |= 0x10000;
    // Every light's colour in a per-pixel pass reads its light vector (its range fades it), so a
    // directional light lit per pixel needs the vertex and light positions as the others do:
    // without them the pixel shader calls a function it does not have and fails to compile.
    const bool perPixel = (w0 & (0x8000u | 0x10000u)) != 0;
    // A point light sets these bits in every pass; directional and spot lights do so only when
    // perPixel holds.
    if (HasKind(layout, 0) || ((HasKind(layout, 1) || HasKind(layout, 2)) && perPixel)) w0 |= 0x8000000, w1 |= 0x80;
    if (w0 & 0x8000u) w0 |= 0x20000000 | 0x800;
    if (w0 & 0x10000u) w0 |= 0x20000000 | 0x4000000 | 0x800;
    if (w0 & 0x80u) w0 |= 0x200 | 0x20;
    if (w0 & 0x4000000u) w0 |= 0x2000000 | 0x8000000;
    if (w0 & 0x2000000u) w0 |= 0x200;
    if (w0 & 0x8000000u) w0 |= 0x20;
    if (w0 & 0x10000000u) w0 |= 0x100000;
    if (w0 & 0x100000u) w0 |= 0x10, w1 |= 0x100;
    if (w0 & 0x20000000u) w0 |= 0x400;
    if (w1 & 0x80u) w1 |= 0x40;
    if (w0 & 0x80000000u) w0 |= 0x200000 | 0x10;
    if (w0 & 0x200000u) w0 |= 0x10, w1 |= 0x100;
}

void qv_Emulation_ResolveRequirements(qvShaderRequirements& r, const qvDrawMode& mode, const uint8_t* layout, const qvPassCombiner& combiner)
{
    uint32_t& w0 = r.words[0];
    uint32_t& w1 = r.words[1];
    // Either per-pixel bit brings in the whole group, 0x8000 included, so a pass that asked for
    // 0x10000 alone ends up with both.
    if (w0 & (0x8000u | 0x10000u)) {
        w0 |= 0x20000000 | 0x8000 | 0x800 | 0x10000000 | 0x80000 | 0x100000 | 0x20000 | 0x40000000;
        w1 |= 0x1;
        if (HasKind(layout, 0) || HasKind(layout, 2)) w0 |= 0x8000000, w1 |= 0x80;
        if (HasKind(layout, 2) || HasKind(layout, 1)) w0 |= 0x20000000;
        if (w0 & 0x10000u) w0 |= 0x4000000 | 0x2000000 | 0x200 | 0x10000, w1 |= 0x10;
    }
    // These two bits depend on the render pass flags as well as on the pass, so a program built
    // under one set of flags cannot serve another.
    if ((w1 & 0x800u) && (qvRenderPassFlags & 0x20)) w0 |= 0x1;
    if ((w1 & 0x400u) && (qvRenderPassFlags & 0x10)) w0 |= 0x2;
    for (int i = 0; i < combiner.OperationCount() && i < 15; ++i) {
        const uint32_t op = combiner.operations[i];
        // An operation word has three five-bit fields, starting at bits 27, 20 and 13. The value 9
        // in any of them sets the bit: 0x48000000 >> 27 is 9.
        if ((op >> 27) == 9 || ((op >> 20) & 0x1F) == 9 || ((op >> 13) & 0x1F) == 9) w1 |= 0x4;
    }
    // Comes last because the bits added above have consequences of their own: 0x40000000 leads to
    // 0x40, and that to 0x10000 in words[1]. The caller has resolved once already; a second run
    // writes the same draw mode and adds what is still wanting.
    qv_ShaderRequirements_Resolve(r, mode, layout);
}

// Entries 0 to 27 hold the register and size pairs, 28 to 34 the 28 bytes of the layout, and 35
// and 36 the resolved words, which WriteConstants reads back at draw time.
void qv_RegisterTable_Assign(int32_t table[38], const qvShaderRequirements& r, const uint8_t* layout)
{
    const qvPixelConstants pc = qv_PixelShader_AssignConstants(r, layout);
    for (int i = 0; i < QV_PCS_COUNT; ++i) {
        table[2 * i] = pc.reg[i];
        table[2 * i + 1] = pc.size[i];
    }
    uint8_t* bytes = reinterpret_cast<uint8_t*>(table + 28);
    if (layout) std::memcpy(bytes, layout, 28);
    else std::memset(bytes, 0, 28);
    table[35] = int32_t(r.words[0]);
    table[36] = int32_t(r.words[1]);
    table[37] = 0;
}

namespace {
// A program record for a key: its register table and the vertex shader the generated table gives
// the pass's coordinate sources under the key's light layout.
std::unique_ptr<QV::qvProgramRecord> NewProgramRecord(const uint32_t key[7], const uint8_t* layout, qvVertexFormat format, const qvTexCoordSources& sources, const qvShaderRequirements& resolved)
{
    auto record = std::make_unique<QV::qvProgramRecord>();
    qv_RegisterTable_Assign(record->registers, resolved, layout);
    std::memcpy(record->key, key, sizeof record->key);
    qvLightLayout lights;
    // The layout must not be null here, although the register table above accepts that.
    std::memcpy(lights.key, layout, sizeof lights.key);
    const uint32_t w0 = resolved.words[0], w1 = resolved.words[1];
    // Bits 0x1, 0x2 and 0x4 stand for the occlusion, depth and cube map samplers, and 0x8 for the
    // lights. BuildText counts samplers by the same tests; if the two drift apart, a pass's
    // textures are bound to other samplers than its shader reads.
    record->extraSamplers = uint8_t(((w0 & 0x40000000u) ? 0x1 : 0) | ((w1 & 0x40000u) ? 0x2 : 0) | ((w0 & 0x80u) ? 0x4 : 0) | (UsesLights(w0, w1) ? 0x8 : 0));
    record->lightSamplers = uint8_t(UsesLights(w0, w1) ? qv_LightLayout_SamplerCount(layout) : 0);
    record->eyeRegister = int16_t(Reg(*record, QV_PCS_EYE_POS));
    record->timeRegister = int16_t(Reg(*record, QV_PCS_TIME));
    record->vertexShaderIndex = qv_VertexShader_Create(format, lights, sources, resolved);
    const qvVertexShaderEntry* entry = qv_VertexShaderTable_Entry(record->vertexShaderIndex);
    // Null when the table has no entry for the index; the callers then drop the record.
    record->vertexShader = entry ? entry->shader : nullptr;
    return record;
}
} // namespace

QV::qvProgramRecord* qv_MaterialPass_BuildProgram(int index, const uint32_t key[7], const qvDrawMode& mode, QV::Material* m, qvVertexFormat format)
{
    if (!m || index < 0 || index >= 3 || !m->passes[index]) return nullptr;
    QV::RenderingPass* pass = m->passes[index];
    const uint8_t* layout = LayoutBytes(key);
    // A copy, because the pass must keep its unresolved words: another key or draw mode resolves
    // them differently.
    qvShaderRequirements resolved = pass->requirements;
    qv_ShaderRequirements_Resolve(resolved, mode, layout);
    auto* emulation = dynamic_cast<QV::EmulationMaterialRenderingPass*>(pass);
    auto* material2 = dynamic_cast<QV::Material2RenderingPass*>(pass);
    if (emulation) qv_Emulation_ResolveRequirements(resolved, mode, layout, emulation->combiner);
    if (material2 && !material2->constants.empty()) resolved.words[1] |= 0x200;
    // The requirement words must be final by now, since the registers and the vertex shader are
    // derived from them and the pixel shader text names those registers.
    auto record = NewProgramRecord(key, layout, format, pass->sources, resolved);
    if (emulation) {
        qvPixelShaderInput in;
        in.sources = pass->sources;
        in.requirements = resolved;
        in.layout = layout;
        in.combiner = emulation->combiner;
        in.passFlags = qvRenderPassFlags;
        record->pixelShader = qv_PixelShader_Generate(in);
    } else if (material2) {
        std::string text;
        qv_Material2_BuildPixelShaderText(m, text, *material2, resolved, record->registers, layout);
        record->pixelShader = qv_Shader_CompilePixel(text.c_str(), 0);
    }
    // A failed build stores nothing, so a later draw with the same key tries again.
    if (!record->vertexShader || !record->pixelShader) return nullptr;
    record->passFlags = qvRenderPassFlags;
    record->drawMode = uint8_t(mode.Code());
    // The list owns the record through a unique_ptr, so this pointer stays valid when the vector
    // grows.
    QV::qvProgramRecord* raw = record.get();
    m->programs[index].push_back(std::move(record));
    m->currentProgram[index] = raw;
    return raw;
}

namespace {

std::atomic<bool> g_prewarm{false};

// The light layouts programs are made for ahead of their first draw: none, a directional light,
// a directional light casting shadows, a point light, two point lights, a spot light.
const qvLightLayout& PresetLayout(int i)
{
    // In preset 2, key[10] is the first flag byte of kind 1 (6 + 4 * 1 + 0), and 0x80 there asks
    // for a shadow map. Preset 4 has a total of 2 with both lights in the point count.
    static const std::array<qvLightLayout, QV_PREWARM_KEYS> presets = [] {
        std::array<qvLightLayout, QV_PREWARM_KEYS> p;
        p[1].key[0] = 1, p[1].key[2] = 1;
        p[2].key[0] = 1, p[2].key[2] = 1, p[2].key[10] = 0x80;
        p[3].key[0] = 1, p[3].key[1] = 1;
        p[4].key[0] = 2, p[4].key[1] = 2;
        p[5].key[0] = 1, p[5].key[3] = 1;
        return p;
    }();
    return presets[size_t(i)];
}

} // namespace

void qv_MaterialPass_SetPrewarm(bool on)
{
    g_prewarm = on;
}

const qvLightLayout& qv_MaterialPass_PrewarmLayout(int i)
{
    return PresetLayout(i < 0 || i >= QV_PREWARM_KEYS ? 0 : i);
}

namespace {

std::atomic<qvPassLightWriter> g_lightWriter{nullptr};

// The samplers a program reads before the pass's own textures, from sampler 0 up: the occlusion
// image, the scene depth image and the local cube map, each taking its sampler even when its image
// is missing, then the shadow maps and projected images of the draw's lights, bound with the
// light constants by the lights' code. The pass's textures follow them, so the stage offsets move
// past them.
[[gnu::noinline]] void BindExtraSamplers(const QV::qvProgramRecord& p, const qvDrawMode& mode)
{
    // Loaded once, so that the tests and the call further down use the same writer even if another
    // thread changes it in between.
    const qvPassLightWriter writer = (p.extraSamplers & 0x8) && mode.lightList ? g_lightWriter.load() : nullptr;
    if (!(p.extraSamplers & 0x7) && !writer) { // the common draw: nothing bound here
        // The lights' samplers are skipped even when nothing is bound to them, because the shader
        // text numbers the pass's own samplers after them.
        qv_StateCache_SetStageOffsets(p.lightSamplers, p.lightSamplers);
        return;
    }
    // Offsets are zeroed so that s is the real sampler number while binding. With occlusion, the
    // cube map and two light samplers, occlusion takes 0 and the cube map 1, the lights start at
    // 2, and the final offset of 4 puts the pass's texture 0 at sampler 4.
    qv_StateCache_SetStageOffsets(0, 0);
    int s = 0;
    auto bind = [&](qvImage* image, uint32_t filter, uint32_t mip) {
        QV::qvSamplerDesc d;
        d.minFilter = d.magFilter = filter;
        d.mipFilter = mip;
        qv_StateCache_SetTexture(s, image ? image->texture.get() : nullptr, false);
        if (const QV::qvSamplerRecord* r = qv_Intern_Sampler(d)) qv_StateCache_ApplySamplerRecord(s, r);
        ++s;
    };
    if (p.extraSamplers & 0x7) {
        auto* chain = dynamic_cast<QV::PPEffectChain*>(qv_PostEffects_Chain());
        if (p.extraSamplers & 0x1) {
            auto* occlusion = chain ? dynamic_cast<QV::OcclusionEffect*>(chain->occlusionEffect()) : nullptr;
            bind(occlusion ? occlusion->image(0) : nullptr, QV::TEXF_LINEAR, QV::TEXF_LINEAR);
        }
        if (p.extraSamplers & 0x2) bind(chain ? chain->depthImage() : nullptr, QV::TEXF_POINT, QV::TEXF_NONE);
        if (p.extraSamplers & 0x4) bind(qv_Render_EnvironmentImage(), QV::TEXF_LINEAR, QV::TEXF_LINEAR);
    }
    if (writer && Reg(p, QV_PCS_LIGHTS) >= 0) writer(mode.lightList, s, Reg(p, QV_PCS_LIGHTS));
    // Advances whether or not the writer ran, to stay in step with the numbering in the shader.
    s += p.lightSamplers;
    qv_StateCache_SetStageOffsets(s, s);
}

} // namespace

void qv_MaterialPass_SetLightWriter(qvPassLightWriter writer)
{
    g_lightWriter = writer;
}

int qv_LightLayout_SamplerCount(const uint8_t* layout)
{
    int n = 0;
    // Stops at four lights over all kinds together, taking the kinds in order. A flag byte of 0xC0
    // needs two samplers, one for the shadow map and one for the projected image; with 0x10 set as
    // well, the shadow needs QV_SPLIT_SHADOW_MAPS samplers instead of one.
    for (int kind = 0, lights = 0; layout && kind < 5; ++kind)
        for (int j = 0; j < layout[1 + kind] && j < 4 && lights < 4; ++j, ++lights) {
            const uint8_t f = layout[6 + 4 * kind + j];
            if (f & 0x80) n += (f & 0x10) ? QV_SPLIT_SHADOW_MAPS : 1;
            if (f & 0x40) ++n;
        }
    return n;
}

namespace {

// Which of a pass's program slots a (key, render pass flags, draw mode) uses.
int SlotOf(const uint32_t key[7], uint16_t flags, int code)
{
    // The counts and the flag bytes of the first three kinds, folded, then one multiply: a few
    // cycles, where hashing all seven words would cost more than the comparison it saves. Keys
    // that differ only in the rarer kinds share slots and are told apart by the comparison.
    const uint32_t x = key[0] ^ std::rotl(key[1], 7) ^ std::rotl(key[2], 14) ^ std::rotl(key[3], 21) ^ (uint32_t(flags) << 8) ^ uint32_t(code);
    // The slot count must be a power of two above 1: countr_zero gives its exponent, and the shift
    // keeps that many top bits of the product. With 16 slots the shift would be 28 and the result
    // would run from 0 to 15.
    return int((x * 0x9E3779B1u) >> (32 - std::countr_zero(unsigned(QV::Material::kProgramSlots))));
}

} // namespace

namespace {

// All nine compared at once: one branch, whichever word differs.
inline bool Matches(const QV::qvProgramRecord* p, const uint32_t key[7], uint16_t flags, int code)
{
    if (!p) return false;
    const uint32_t* k = p->key;
    // An XOR is zero only for equal values and the ORs keep any bit left over, so d is zero only
    // when all agree. The stored draw mode is one byte, so a code above 255 would never match.
    const uint32_t d = uint32_t(p->passFlags ^ flags) | uint32_t(p->drawMode ^ code) | (k[0] ^ key[0]) | (k[1] ^ key[1]) | (k[2] ^ key[2]) | (k[3] ^ key[3]) | (k[4] ^ key[4]) |
                       (k[5] ^ key[5]) | (k[6] ^ key[6]);
    return d == 0;
}

// A key its slot does not hold: the current record, then the list, then a program built (with the
// presets first when the prewarm switch is on). The slot takes what is found.
[[gnu::noinline]] QV::qvProgramRecord* FindOrBuild(QV::Material* m, int index, const qvDrawMode& mode, const uint32_t key[7], qvVertexFormat format, QV::qvProgramRecord*& slot)
{
    const uint16_t flags = qvRenderPassFlags;
    const int code = mode.Code();
    QV::qvProgramRecord* program = nullptr;
    // Two keys can share a slot and push each other out of it, so a miss there does not mean that
    // the program is missing.
    if (Matches(m->currentProgram[index], key, flags, code)) program = m->currentProgram[index];
    else
        for (auto& p : m->programs[index])
            if (Matches(p.get(), key, flags, code)) {
                program = p.get();
                break;
            }
    if (!program) {
        if (g_prewarm)
            for (int i = 0; i < QV_PREWARM_KEYS; ++i) {
                uint32_t preset[7];
                std::memcpy(preset, PresetLayout(i).key, sizeof preset);
                // The wanted key is left to the build after the loop. Building it last also leaves
                // it, and not a preset, as the pass's current program.
                if (std::memcmp(preset, key, sizeof preset) == 0) continue;
                bool held = false;
                // The whole list is searched for each preset, so one that is already there is not
                // built a second time.
                for (auto& p : m->programs[index]) held |= Matches(p.get(), preset, flags, code);
                if (!held) qv_MaterialPass_BuildProgram(index, preset, mode, m, format);
            }
        program = qv_MaterialPass_BuildProgram(index, key, mode, m, format);
    }
    // After a failed build the slot keeps its old record, and the caller gets null.
    if (program) slot = program;
    return program;
}

[[gnu::noinline]] void WriteTime(int reg)
{
    const float t = qv_Time_Seconds();
    // The second value is the fraction of the first: 12.75 seconds gives 12.75 and 0.75. The third
    // is the frame time turned from milliseconds into seconds.
    const float time[4] = {t, t - std::trunc(t), float(qv_Time_FrameMillisecondsB()) * 0.001f, 0.0f};
    qv_SetPixelShaderConstants(reg, time, 1);
}

} // namespace

QV::qvProgramRecord* qv_MaterialPass_SelectProgram(QV::Material* m, int index, const qvDrawMode& mode, const uint32_t key[7], qvVertexFormat format)
{
    if (!m || index < 0 || index >= 3) return nullptr;
    const uint16_t flags = qvRenderPassFlags;
    const int code = mode.Code();
    // The record that last served the key's slot: the current one whenever the draw repeats the
    // pass's last key, and the one kept otherwise. Anything else takes the slow path.
    QV::qvProgramRecord*& slot = m->programSlots[index][SlotOf(key, flags, code)];
    // slot is a reference into the material, so FindOrBuild changes the entry itself and the next
    // draw with this key matches at once.
    QV::qvProgramRecord* program = slot;
    if (!Matches(program, key, flags, code)) program = FindOrBuild(m, index, mode, key, format, slot);
    if (!program) return nullptr;
    m->currentProgram[index] = program;
    // The same condition as at the top of BindExtraSamplers, tested here so that the common draw
    // avoids the call. The relaxed load only asks whether a writer is set; the pointer is loaded
    // again before it is used.
    if (!(program->extraSamplers & 0x7) && !((program->extraSamplers & 0x8) && mode.lightList && g_lightWriter.load(std::memory_order_relaxed)))
        qv_StateCache_SetStageOffsets(program->lightSamplers, program->lightSamplers);
    else
        BindExtraSamplers(*program, mode);
    if (program->eyeRegister >= 0) qv_SetPixelShaderConstants(program->eyeRegister, qv_Material_DrawState().eyePosition, 1);
    if (program->timeRegister >= 0) WriteTime(program->timeRegister);
    qv_VertexShader_Bind(program->vertexShaderIndex);
    qv_StateCache_SetPixelShader(program->pixelShader);
    return program;
}

void qv_MaterialPass_WriteTexMatrices(const QV::RenderingPass& pass, const float* phase)
{
    // Source i owns vertex constants 75 + 4i and 76 + 4i for its matrix and 27 + i for its frame
    // or scroll values; source 2, for example, uses 83, 84 and 29.
    for (int i = 0; i < 4; ++i) {
        const QV::qvTexCoordSourceRecord& src = pass.sourceRecords[i];
        if (!src.present) continue;
        if ((src.kind & 8) || src.transform) {
            // A 2 by 3 matrix stored column by column: u' = m[0]u + m[2]v + m[4] and v' = m[1]u +
            // m[3]v + m[5]. The two rows sent below regroup the numbers accordingly.
            float m[6] = {1, 0, 0, 1, 0, 0};
            if (src.transform) std::memcpy(m, src.transform, sizeof m);
            const qvImage* image = src.textureIndex >= 0 ? pass.Texture(size_t(src.textureIndex)) : nullptr;
            if (image && (image->flags4 & QV_IMG4_KEEP_10) && image->width > 0 && image->height > 0) {
                // Scales the transformed coordinates, offset included, by the image's size over
                // the next power of two: a width of 640 against 1024 gives 0.625.
                const float sx = float(image->width) / float(qv_NextPowerOfTwo(image->width));
                const float sy = float(image->height) / float(qv_NextPowerOfTwo(image->height));
                m[0] *= sx, m[2] *= sx, m[4] *= sx;
                m[1] *= sy, m[3] *= sy, m[5] *= sy;
            }
            const float row0[4] = {m[0], m[2], m[4], 0.0f};
            const float row1[4] = {m[1], m[3], m[5], 0.0f};
            qv_SetVertexShaderConstants(75 + 4 * i, row0, 1);
            qv_SetVertexShaderConstants(76 + 4 * i, row1, 1);
        }
        // A frame count of 0 is taken as 1, which keeps the divisions below defined.
        const float fx = src.framesX ? float(src.framesX) : 1.0f, fy = src.framesY ? float(src.framesY) : 1.0f;
        // The kind bits are tested in the order 2, 1, 4 and the first one set wins, as all three
        // branches write the same register.
        if (src.kind & 2) {
            const float v[4] = {1.0f / fx, 1.0f / fy, src.value / fx, src.value / fy};
            qv_SetVertexShaderConstants(27 + i, v, 1);
        } else if (src.kind & 1) {
            const float frames = fx * fy;
            const float tr = qv_Time_FrameSecondsB() * src.value;
            // Wraps the running frame into the range from 0 up to the frame count. With 4 by 4
            // frames and a value of 8, 3 seconds gives tr = 24 and p = 24 - 16 = 8. A phase of
            // 0.25 then adds 4; since it is added after the wrap, it can carry p past 16.
            float p = tr - frames * std::floor(tr / frames);
            if (src.flipBookOption && phase) p += frames * *phase;
            const float v[4] = {1.0f / fx, 1.0f / fy, std::floor(p) / fx, std::floor(p) / fy};
            qv_SetVertexShaderConstants(27 + i, v, 1);
        } else if (src.kind & 4) {
            const float t = qv_Time_Seconds();
            const float v[4] = {t * src.scrollX, t * src.scrollY, 0.0f, 0.0f};
            qv_SetVertexShaderConstants(27 + i, v, 1);
        }
    }
}

namespace {

void WriteConstants(QV::Material* m, int index, const QV::qvProgramRecord& p)
{
    const qvMaterialDrawState& s = qv_Material_DrawState();
    // These are the words as resolved when the program was built, so the tests below agree with
    // the registers it was given.
    const uint32_t w0 = uint32_t(p.registers[35]), w1 = uint32_t(p.registers[36]);
    if ((w0 & 0x40000000u) && Reg(p, QV_PCS_AMBIENT) >= 0) qv_SetPixelShaderConstants(Reg(p, QV_PCS_AMBIENT), s.ambient, 1);
    if ((w1 & 0x10000u) && Reg(p, QV_PCS_VIEWPORT) >= 0) qv_SetPixelShaderConstants(Reg(p, QV_PCS_VIEWPORT), s.viewport, 2);
    if ((w1 & 0x100u) && Reg(p, QV_PCS_MODEL_TO_WORLD) >= 0) qv_SetPixelShaderConstants(Reg(p, QV_PCS_MODEL_TO_WORLD), s.modelToWorld, 3);
    if (m->buildFlags & QV_MBF_TEXTURE_SLOTS) {
        // Registers the program lacks are handed on as negative numbers. Texture-slot materials
        // return after this block and never reach the named constants.
        qvEmulationRegisters regs;
        regs.layerAlpha = Reg(p, QV_PCS_LAYER_ALPHA);
        regs.objectColour = Reg(p, QV_PCS_OBJECT_COLOUR);
        regs.emissiveColour = Reg(p, QV_PCS_EMISSIVE);
        regs.specularColour = Reg(p, QV_PCS_SPECULAR);
        regs.softClip = Reg(p, QV_PCS_SOFT_CLIP);
        qv_Emulation_WriteConstants(m, index, regs, s.objectColour);
        const QV::RenderingPass* pass = m->passes[index];
        if (pass && (pass->requirements.words[1] & 0x800u)) {
            if (Reg(p, QV_PCS_FOG_COLOUR) >= 0) qv_SetPixelShaderConstants(Reg(p, QV_PCS_FOG_COLOUR), s.fogColour, 1);
            if (Reg(p, QV_PCS_FOG_VALUES) >= 0) qv_SetPixelShaderConstants(Reg(p, QV_PCS_FOG_VALUES), s.fogValues, 1);
        }
        return;
    }
    if (auto* m2 = dynamic_cast<QV::Material2RenderingPass*>(m->passes[index])) {
        const int base = Reg(p, QV_PCS_NAMED);
        if (base >= 0)
            for (const QV::qvMaterialConstant& c : m2->constants) {
                // The type's name gives the register count: float4x4 takes four, float3x3 three
                // and anything else one. Each register is four floats, so the value must hold that
                // many for its type.
                const int regs = c.typeName.find("4x4") != std::string::npos ? 4 : c.typeName.find("3x3") != std::string::npos ? 3
                                                                                                                               : 1;
                qv_SetPixelShaderConstants(base + c.registerOffset, c.value, regs);
            }
    }
    if ((w1 & 0x1u) && Reg(p, QV_PCS_EMISSIVE) >= 0) {
        // Passes that are not texture slots get a fixed black with alpha 1; slot materials had
        // their emissive colour written above.
        const float e[4] = {0, 0, 0, 1};
        qv_SetPixelShaderConstants(Reg(p, QV_PCS_EMISSIVE), e, 1);
    }
    if ((w1 & 0x2u) && Reg(p, QV_PCS_OBJECT_COLOUR) >= 0) qv_SetPixelShaderConstants(Reg(p, QV_PCS_OBJECT_COLOUR), s.objectColour, 1);
    const QV::RenderingPass* pass = m->passes[index];
    if (pass && (pass->requirements.words[1] & 0x800u)) {
        if (Reg(p, QV_PCS_FOG_COLOUR) >= 0) qv_SetPixelShaderConstants(Reg(p, QV_PCS_FOG_COLOUR), s.fogColour, 1);
        if (Reg(p, QV_PCS_FOG_VALUES) >= 0) qv_SetPixelShaderConstants(Reg(p, QV_PCS_FOG_VALUES), s.fogValues, 1);
    }
}

} // namespace

bool qv_MaterialPass_Apply(QV::Material* m, int index, qvVertexFormat format, uint32_t options, const qvDrawMode& mode, const float* phase)
{
    if (!m || index < 0 || index >= 3 || !m->passes[index]) return false;
    QV::RenderingPass* pass = m->passes[index];
    uint32_t alphaRef = 50;
    if (m->buildFlags & QV_MBF_TEXTURE_SLOTS) {
        // Pass 0 may be drawn without an image, but a later pass needs one. False tells the caller
        // that this pass is not set up for drawing.
        if (size_t(index) >= m->textureSlots.size() || (index != 0 && !m->textureSlots[size_t(index)].image)) return false;
        auto* e = dynamic_cast<QV::EmulationMaterialRenderingPass*>(pass);
        if (!e) return false;
        qvCurrentCombiner = e->combiner;
        qvShaderFeatures = e->features;
        const QV::MaterialTextureSlot& slot = m->textureSlots[size_t(index)];
        // Coordinate kind 9 replaces the default reference of 50 by the slot's opacity: 0.5 gives
        // 127, as the cast cuts off 127.5.
        if (slot.coordKind == 9) alphaRef = uint32_t(slot.opacity * 255.0f);
    } else if (auto* m2 = dynamic_cast<QV::Material2RenderingPass*>(pass)) {
        qvShaderFeatures = m2->features;
    }
    // With option 0x1 the vertex format decides feature bit 0x20, whatever the pass has stored.
    if (options & 0x1) qvShaderFeatures = uint16_t(qv_VF_Bits(format, 4, 6) ? (qvShaderFeatures | 0x20u) : (qvShaderFeatures & ~0x20u));
    uint32_t key[7];
    KeyOf(mode, key);
    // Must come before the texture loop, because it sets the stage offsets that move texture t
    // past the samplers of the lights and the extra images.
    QV::qvProgramRecord* program = qv_MaterialPass_SelectProgram(m, index, mode, key, format);
    if (!program) return false;
    for (size_t t = 0; t < pass->textures.size() && t < 16; ++t) {
        const qvImage* image = pass->textures[t];
        qv_StateCache_SetTexture(int(t), image ? image->texture.get() : nullptr, image && image->srgb);
        if (pass->samplers[t]) qv_StateCache_ApplySamplerRecord(int(t), pass->samplers[t]);
    }
    qv_MaterialPass_WriteTexMatrices(*pass, phase);
    WriteConstants(m, index, *program);
    if (pass->output) qv_StateCache_ApplyOutputRecord(pass->output, alphaRef);
    qv_StateCache_ApplyDepthStencilRecord(pass->depthStencil, m->stencilRef);
    return true;
}

int qv_Material2_Rebuild(QV::Material* m)
{
    if (!m) return 0;
    for (uint32_t i = 0; i < m->passCount && i < 3; ++i) {
        auto* pass = dynamic_cast<QV::Material2RenderingPass*>(m->passes[i]);
        if (!pass) continue;
        // The low five bits and 0x40 are cleared and decided again for this pass; the rest carries
        // over from the global features as they stand when the rebuild runs.
        uint16_t f = uint16_t(qvShaderFeatures & ~0x1Fu);
        f = uint16_t((f & ~0x40u) | ((m->buildFlags & 0x40) ? 0x40u : 0u));
        const uint32_t w0 = pass->requirements.words[0];
        // A record is made only when the pass has none, so one set earlier is kept. A blended pass
        // (0x4) tests depth without writing it.
        if (!pass->depthStencil) {
            QV::qvDepthStencilDesc d;
            d.depthEnable = 1;
            d.depthFunc = QV::CMP_LESSEQUAL;
            d.depthWrite = (w0 & 0x4) ? 0 : 1;
            pass->depthStencil = qv_Intern_DepthStencil(d);
        }
        // Pass 0 alone decides whether the material counts as blended. The 0x1 on the next line
        // can come from any pass and is not cleared here.
        if (i == 0) m->drawFlags = (w0 & 0x4) ? (m->drawFlags | QV_MDF_BLENDED) : (m->drawFlags & ~QV_MDF_BLENDED);
        if (pass->requirements.words[1] & 0x2) m->drawFlags |= 0x1;
        qv_RenderingPass_FinishTexCoords(*pass);
        if (w0 & 0x8) f |= 0x4 | 0x1;
        if (!(w0 & 0x400000)) f |= 0x2;
        if (pass->vertexAnimation == 1) f |= 0x4000;
        if (pass->vertexAnimation == 2) f |= 0x8000;
        if (w0 & 0x3) m->buildFlags |= 0x8;
        pass->features = f;
    }
    return 0;
}

namespace {

// The header, the named samplers and constants of a Material2 pass, then its code wrapped as the
// version asks (depth: the depth body).
void BuildText(uint32_t version, bool depth, std::string& out, const QV::Material2RenderingPass& pass, const qvShaderRequirements& resolved, const int32_t table[38], const uint8_t* layout)
{
    out.clear();
    out.reserve(4096);
    qvPixelShaderInput in;
    in.sources = pass.sources;
    in.requirements = resolved;
    in.layout = layout;
    in.passFlags = qvRenderPassFlags;
    std::string header;
    qv_PixelShader_HeaderText(in, header);
    out += header;
    // Named samplers are numbered after those of the lights and the extra images, in the order
    // BindExtraSamplers binds them: with two light samplers and one extra, entry 0 gets s3. An
    // entry without a name is not declared but still uses up its number.
    const int lightSamplers = UsesLights(resolved.words[0], resolved.words[1]) ? qv_LightLayout_SamplerCount(layout) : 0;
    const int extra = ((resolved.words[0] & 0x40000000u) ? 1 : 0) + ((resolved.words[1] & 0x40000u) ? 1 : 0) + ((resolved.words[0] & 0x80u) ? 1 : 0);
    for (size_t i = 0; i < pass.samplerEntries.size(); ++i)
        if (!pass.samplerEntries[i].name.empty()) out += "sampler " + pass.samplerEntries[i].name + ": register(s" + std::to_string(int(i) + lightSamplers + extra) + ");\n";
    // A negative base means that no registers were assigned, and the named constants are then not
    // declared.
    const int base = table[2 * QV_PCS_NAMED];
    if (base >= 0)
        for (const QV::qvMaterialConstant& c : pass.constants) out += c.typeName + " " + c.name + ": register(c" + std::to_string(base + c.registerOffset) + ");\n";
    // The wrapper decides what the material's code can rely on. For depth, Out is a float preset
    // to x / y and returned in all four channels. At 0x10001 Out is a float4 starting at zero; at
    // 0x10002 the code runs between the light set-up and the lighting call. Other colour versions,
    // and depth at 0x10000 or below, are pasted unwrapped, so that code must bring its own entry
    // function.
    if (depth && version > 0x10000) {
        out += "float4 ps_main( PS_IN In ) : COLOR0\n{\n\tfloat Out = In.Depth.x/In.Depth.y;\n";
        out += pass.code;
        out += "\n\treturn Out.xxxx;\n}\n";
    } else if (version == 0x10001) {
        out += "float4 ps_main( PS_IN In ) : COLOR0 {\n\tfloat4 Out = 0.0f;";
        out += pass.code;
        out += "\treturn Out;\n}\n";
    } else if (version == 0x10002) {
        out += "PS_OUT ps_main( PS_IN In ) { PS_OUT Out = InitialiseOut(); _LightingInfo li = InitLightingInfo();\n";
        out += pass.code;
        out += "\tOut = _DoLighting( li, In );\n\tOut = DoFog( Out, In );\n\treturn Out;\n}\n";
    } else {
        out += pass.code;
    }
}

} // namespace

void qv_Material2_BuildPixelShaderText(const QV::Material* m, std::string& out, const QV::Material2RenderingPass& pass, const qvShaderRequirements& resolved, const int32_t table[38],
                                       const uint8_t* layout)
{
    // Without a material the version counts as 0x10000, which takes the pass's code unwrapped.
    BuildText(m ? m->version : 0x10000, false, out, pass, resolved, table, layout);
}

void qv_MaterialPass_BuildDepthPixelShaderText(const QV::Material* m, std::string& out, const QV::Material2RenderingPass& pass, const qvShaderRequirements& resolved, const int32_t table[38],
                                               const uint8_t* layout)
{
    // A copy, so the caller's words stay as they were; 0x4000 marks the depth variant for the
    // header text.
    qvShaderRequirements depth = resolved;
    depth.words[1] |= 0x4000;
    BuildText(m ? m->version : 0x10000, true, out, pass, depth, table, layout);
}

bool qv_Material_ApplyShadowPass(QV::Material* m, const qvDrawMode& mode, qvVertexFormat format)
{
    if (!m || (m->buildFlags & QV_MBF_TEXTURE_SLOTS) || !m->shadowPass) return false;
    auto* pass = dynamic_cast<QV::Material2RenderingPass*>(m->shadowPass);
    if (!pass) return false;
    qvShaderFeatures = pass->features;
    qv_MaterialPass_WriteTexMatrices(*pass, nullptr);
    uint32_t key[7];
    KeyOf(mode, key);
    QV::qvProgramRecord* program = nullptr;
    // Shadow programs are kept in a list of their own, searched from the start without slots or a
    // current record.
    for (auto& p : m->shadowPrograms)
        if (p->passFlags == qvRenderPassFlags && std::memcmp(p->key, key, sizeof p->key) == 0) {
            program = p.get();
            break;
        }
    if (!program) {
        const uint8_t* layout = LayoutBytes(key);
        qvShaderRequirements resolved = pass->requirements;
        qv_ShaderRequirements_Resolve(resolved, mode, layout);
        if (!pass->constants.empty()) resolved.words[1] |= 0x200;
        // Set before the record is made, so that registers and vertex shader are worked out for
        // the depth variant.
        resolved.words[1] |= 0x4000;
        auto record = NewProgramRecord(key, layout, format, pass->sources, resolved);
        std::string text;
        qv_MaterialPass_BuildDepthPixelShaderText(m, text, *pass, resolved, record->registers, layout);
        record->pixelShader = qv_Shader_CompilePixel(text.c_str(), 0);
        // As in qv_MaterialPass_BuildProgram, a record lacking a shader is freed and not listed,
        // so the next shadow draw tries again.
        if (!record->vertexShader || !record->pixelShader) return false;
        record->passFlags = qvRenderPassFlags;
        record->drawMode = uint8_t(mode.Code());
        program = record.get();
        m->shadowPrograms.push_back(std::move(record));
    }
    qv_VertexShader_Bind(program->vertexShaderIndex);
    qv_StateCache_SetPixelShader(program->pixelShader);
    for (size_t t = 0; t < pass->textures.size() && t < 16; ++t) {
        const qvImage* image = pass->textures[t];
        qv_StateCache_SetTexture(int(t), image ? image->texture.get() : nullptr, image && image->srgb);
        if (pass->samplers[t]) qv_StateCache_ApplySamplerRecord(int(t), pass->samplers[t]);
    }
    // No output or depth-stencil record is applied on this path, so those states stay as the
    // caller set them.
    return true;
}

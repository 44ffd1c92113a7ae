/*
 * Turns a material's texture slots into at most three fixed-function style rendering passes, and
 * uploads the colours those passes need. A rebuild first classifies the slots into usage and blend
 * flags, stops if an image is still loading, and otherwise builds the passes from those flags.
 * While a pass is built, its texture and arithmetic steps gather in the global qvCurrentCombiner
 * and its switches in the global qvShaderFeatures; both are copied into the pass when it is
 * finished. The builder therefore has to finish one pass before it resets the combiner for the
 * next, and two builds must not overlap.
 */
#include "engine/render/Emulation.h"

#include "engine/render/Image.h"
#include "engine/render/ImageLoader.h"
#include "engine/render/ShaderCache.h"
#include "engine/render/StateCache.h"

#include <cstring>

using QV::Material;
using QV::MaterialTextureSlot;

void qv_Combiner_Reset()
{
    qvPassCombiner& c = qvCurrentCombiner;
    // Bit 1 and the top three bits survive the reset. The texture count (bits 20 to 23) and the
    // operation count (bits 24 to 27) go to 0, and bits 12 to 14 become 5.
    const uint32_t kept = c.word0 & 0xE0000002u;
    c = {};
    c.word0 = kept | 0x20005002u;
}

bool qv_Combiner_SetTexture(int index, int set, int sampler, uint8_t pixelType)
{
    if (index < 0 || index >= 3) return false;
    qvPassCombiner& c = qvCurrentCombiner;
    // Packs the set into bits 0 to 2, the alpha-only mark into bit 3 and the sampler into bits 4
    // to 7: set 1 and sampler 1 with an alpha image give 0x19.
    c.textures[index] = uint8_t((set & 7) | (pixelType == QV_IMAGE_ALPHA ? 0x8 : 0) | (sampler & 0xF) << 4);
    // The count only grows, so it covers the highest index bound so far: binding index 2 and then
    // index 0 leaves it at 3.
    if (uint32_t(index + 1) > ((c.word0 >> 20) & 0xF)) c.word0 = (c.word0 & ~(0xFu << 20)) | uint32_t(index + 1) << 20;
    return true;
}

// Appends one operation, and returns false without changing anything when eight are present or a
// source index is outside 0 to 3. The target, sources, component and operation are masked to their
// field widths instead of being rejected.
bool qv_Combiner_AddOperation(int target, int s1, int a1, int s2, int a2, int s3, int a3, int component, int op)
{
    qvPassCombiner& c = qvCurrentCombiner;
    const int n = c.OperationCount();
    if (n >= 8 || a1 > 3 || a2 > 3 || a3 > 3 || a1 < 0 || a2 < 0 || a3 < 0) return false;
    uint32_t w = c.operations[n] & 0x7;
    w |= uint32_t(target & 3) << 3 | uint32_t(op & 7) << 5 | uint32_t(component & 7) << 8;
    // The fields fill the word without overlap: a3 at bit 11, s3 at 13, a2 at 18, s2 at 20, a1 at
    // 25 and s1 at 27. The first source thus ends exactly at bit 31.
    w |= uint32_t(a3) << 11 | uint32_t(s3 & 0x1F) << 13 | uint32_t(a2) << 18 | uint32_t(s2 & 0x1F) << 20 | uint32_t(a1) << 25 | uint32_t(s1 & 0x1F) << 27;
    c.operations[n] = w;
    c.word0 = (c.word0 & ~(0xFu << 24)) | uint32_t(n + 1) << 24;
    return true;
}

namespace {

// A loader that is not asynchronous never makes a material wait, whatever its queue says.
bool Loading(const qvImage* image)
{
    return image && qv_ImageLoader_IsAsync() && qv_ImageLoader_IsQueued(image);
}

bool AlphaKind(const qvImage* image)
{
    return image && (image->flags1 & (QV_IMG1_ONE_BIT_ALPHA | QV_IMG1_GRADED_ALPHA));
}

// An opaque request overrides the mode and gives source one, destination zero. Mode 3 subtracts
// the source from the destination: source 0.5 at alpha 0.5 over 0.8 leaves 0.8 - 0.25 = 0.55.
// Modes without a case get ordinary alpha blending.
QV::qvBlendRecord BlendFor(uint8_t mode, bool opaque)
{
    using namespace QV;
    qvBlendRecord b;
    b.blendOp = BLENDOP_ADD;
    b.alphaBlendOp = -1;
    b.separateAlpha = 0;
    auto set = [&](uint32_t s, uint32_t d, uint32_t op, uint32_t as, uint32_t ad) {
        b.srcBlend = s, b.destBlend = d, b.blendOp = op, b.alphaSrcBlend = as, b.alphaDestBlend = ad;
    };
    if (opaque) {
        set(BLEND_ONE, BLEND_ZERO, BLENDOP_ADD, BLEND_ONE, BLEND_ZERO);
        return b;
    }
    switch (mode) {
    case 1: set(BLEND_SRCALPHA, BLEND_ONE, BLENDOP_ADD, BLEND_SRCALPHA, BLEND_ONE); break;
    case 2:
    case 6: set(BLEND_ZERO, BLEND_SRCCOLOR, BLENDOP_ADD, BLEND_ZERO, BLEND_SRCALPHA); break;
    case 3: set(BLEND_SRCALPHA, BLEND_ONE, BLENDOP_REVSUBTRACT, BLEND_ZERO, BLEND_SRCALPHA); break;
    case 4: set(BLEND_ZERO, BLEND_INVSRCCOLOR, BLENDOP_ADD, BLEND_ZERO, BLEND_INVSRCCOLOR); break;
    case 5:
    case 8: set(BLEND_ONE, BLEND_ONE, BLENDOP_ADD, BLEND_ONE, BLEND_ONE); break;
    case 7: set(BLEND_INVSRCALPHA, BLEND_SRCALPHA, BLENDOP_ADD, BLEND_INVSRCALPHA, BLEND_SRCALPHA); break;
    default: set(BLEND_SRCALPHA, BLEND_INVSRCALPHA, BLENDOP_ADD, BLEND_SRCALPHA, BLEND_INVSRCALPHA); break;
    }
    return b;
}

// Finishes the pass in hand: its coordinate bytes and the combiner it was built with.
void Finish(QV::EmulationMaterialRenderingPass* pass)
{
    if (!pass) return;
    qv_RenderingPass_FinishTexCoords(*pass);
    // Copies the shared state as it stands now, so this must run before qv_Combiner_Reset starts
    // the next pass.
    pass->combiner = qvCurrentCombiner;
    pass->features = qvShaderFeatures;
}

// Kind 9 takes its output alpha from the texture, because that is what its alpha test compares;
// other kinds take the layer's opacity.
void AlphaOperation(const MaterialTextureSlot& s, int texture)
{
    if (s.coordKind == 9) qv_Combiner_AddOperation(QV_OP_OUT_ALPHA, QV_SRC_TEXTURE, texture, 0, 0, 0, 0, 4, QV_OP_ASSIGN);
    else qv_Combiner_AddOperation(QV_OP_OUT_ALPHA, QV_SRC_LAYER_ALPHA, texture, 0, 0, 0, 0, 4, QV_OP_ASSIGN);
}

} // namespace

void qv_Material_ClassifySlots(Material* m)
{
    // Bits that this function derives are cleared first, so a repeated call does not keep results
    // from slots that have since changed.
    m->slotUsage &= ~0x7u;
    m->drawFlags &= ~QV_MDF_GENERATED_COORDS;
    for (MaterialTextureSlot& s : m->textureSlots) {
        if (s.slotFlags & 0x01) continue;
        if (s.opacity < 0.0f) s.opacity = 0.0f;
        if (s.opacity > 1.0f) s.opacity = 1.0f;
        const uint8_t k = s.coordKind;
        // Only sets 0 and 1 have a usage bit; a slot with a higher set, or with generated
        // coordinates, adds neither.
        if (s.image && !QV::qv_CoordKind_Generates(k)) m->slotUsage |= s.uvSet == 0 ? 0x1 : s.uvSet == 1 ? 0x2
                                                                                                         : 0;
        if (k == 1 || k == 2 || k == 4 || k == 5 || k == 12) {
            m->slotUsage |= 0x4;
            m->drawFlags |= QV_MDF_GENERATED_COORDS;
        }
    }
    if (m->drawFlags & 0x8) m->slotUsage |= 0x4;
    m->drawFlags &= ~QV_MDF_BLENDED;
    if (m->drawFlags & QV_MDF_ALWAYS_TRANSLUCENT) {
        m->drawFlags |= QV_MDF_BLENDED;
    } else {
        for (const MaterialTextureSlot& s : m->textureSlots) {
            if (s.slotFlags & 0x01) continue;
            const uint8_t k = s.coordKind;
            // Only the first slot that is not skipped decides, because the loop breaks after it.
            // An opacity of 0.5 makes the material blended unless it is marked opaque, but a
            // non-zero blend mode or an image with alpha does so even then.
            if (k != 7 && k != 9 && k != 10 &&
                ((s.opacity < 1.0f && !(m->drawFlags & QV_MDF_OPAQUE)) || (s.slotFlags & 0x80) || s.blendMode != 0 || AlphaKind(s.image)))
                m->drawFlags |= QV_MDF_BLENDED;
            break;
        }
    }
    for (const MaterialTextureSlot& s : m->textureSlots)
        if (Loading(s.image)) {
            // qv_Emulation_Rebuild tests this flag and returns before building, which leaves the
            // existing passes untouched.
            m->buildFlags |= QV_MBF_WAITING_FOR_IMAGES;
            return;
        }
}

// Walks the slots, giving each group its own pass. A slot with blend mode 6 or 8 joins the pass in
// hand as a further texture; any other mode starts a group. The usage and blend flags must already
// be up to date, so qv_Material_ClassifySlots runs first.
int qv_Emulation_BuildPasses(Material* m, uint32_t mask)
{
    // The material owns its passes through plain pointers; nulling the entries lets
    // qv_Emulation_WriteConstants tell an unused index from a built one.
    for (QV::RenderingPass*& p : m->passes) {
        delete p;
        p = nullptr;
    }
    m->passCount = 0;
    if ((m->drawFlags & 0x10) || (m->buildFlags & 0x2)) m->buildFlags |= 0x10;
    qvShaderFeatures &= ~0x1Fu;
    qv_Combiner_Reset();
    auto* pass = new QV::EmulationMaterialRenderingPass;
    m->passes[m->passCount++] = pass;
    // The reset keeps the alpha test mode in the top two bits, so the mode left by the material
    // built before has to be cleared here.
    qvCurrentCombiner.word0 &= ~0xC0000000u;
    const bool blended = (m->drawFlags & QV_MDF_BLENDED) != 0;
    int texture = 0;
    const size_t count = m->textureSlots.size();
    for (size_t s = 0; s < count; ++s) {
        MaterialTextureSlot& slot = m->textureSlots[s];
        const bool groupStart = slot.blendMode != 6 && slot.blendMode != 8;
        if (groupStart) {
            // qv_Emulation_WriteConstants reads the layer opacities from this slot onwards, so it
            // must name the slot whose texture has index 0.
            pass->firstSlot = int(s);
            qvCurrentCombiner.word0 &= ~(0xFu << 24);
            texture = 0;
        }
        uint32_t& w0 = pass->requirements.words[0];
        uint32_t& w1 = pass->requirements.words[1];
        if (!(m->drawFlags & 0x100000)) w0 |= 0x01000000;
        if (m->buildFlags & 0x400) w1 |= 0x20000;
        if (m->drawFlags & QV_MDF_FOG) w0 |= 0x1, w1 |= 0x800;
        if (m->drawFlags & 0x4000000) w0 |= 0x2, w1 |= 0x400;
        qvShaderFeatures = uint16_t((qvShaderFeatures & ~0x40u) | ((m->buildFlags & 0x40) ? 0x40u : 0u));
        qvCurrentCombiner.word0 = (qvCurrentCombiner.word0 & ~0xFu) | ((m->drawFlags & 0x4) ? 0u : 1u);
        // The skip comes after the flags above, so even a skipped slot adds its requirement bits
        // to the pass in hand.
        if (s >= 3 || (slot.slotFlags & 0x01)) continue;
        if (s > 0 && !slot.image) break;
        if (slot.blendMode == 5) m->buildFlags |= 0x10;

        QV::qvOutputStateDesc out;
        // Mask 0x7 writes red, green and blue only. Destination alpha is written just by the first
        // slot of a material that does not blend.
        const uint32_t mask3 = (blended || s > 0) ? 0x7u : 0xFu;
        out.writeMask[0] = mask3;
        qvShaderFeatures = uint16_t((!blended && (m->drawFlags & QV_MDF_OPAQUE)) ? (qvShaderFeatures | 0x2000u) : (qvShaderFeatures & ~0x2000u));

        QV::qvDepthStencilDesc depth;
        depth.depthEnable = 1;
        depth.depthFunc = (m->drawFlags & 0x800) ? QV::CMP_ALWAYS : (m->drawFlags & 0x1000) ? QV::CMP_GREATER
                                                                                            : QV::CMP_LESSEQUAL;
        const bool firstKind9 = !m->textureSlots.empty() && m->textureSlots[0].coordKind == 9;
        if (s == 0 && slot.coordKind == 9) depth.depthFunc = QV::CMP_LESSEQUAL;
        // A first slot of kind 9 lays down depth only where its alpha test passes. Testing for
        // equal depth then keeps the later passes off the pixels that were cut out.
        if (s > 0 && firstKind9) depth.depthFunc = QV::CMP_EQUAL;
        if (m->buildFlags & 0x800) {
            depth.stencilEnable = 1;
            depth.frontFail = m->stencilFail, depth.frontZFail = m->stencilDepthFail, depth.frontPass = m->stencilPass, depth.frontFunc = m->stencilFunc;
            // Stencil-only materials still run their depth and stencil operations, but write no
            // colour.
            if (m->stencilOnly) out.writeMask[0] = 0;
        } else if (m->buildFlags & 0x1000) {
            depth.stencilEnable = 1;
            depth.frontFail = depth.frontZFail = depth.frontPass = QV::STENCILOP_KEEP;
            depth.frontFunc = QV::CMP_NOTEQUAL;
        }

        uint16_t f = qvShaderFeatures;
        f = uint16_t((f & ~0x4u) | ((m->drawFlags & 0x4) ? 0x4u : 0u));
        f = uint16_t((f & ~0x8u) | ((m->drawFlags & 0x3) ? 0x8u : 0u));
        f = uint16_t((f & ~0x4000u) | ((m->buildFlags & 0x100) ? 0x4000u : 0u));
        f = uint16_t((f & ~0x8000u) | ((m->buildFlags & 0x200) ? 0x8000u : 0u));
        qvShaderFeatures = f;

        QV::qvSamplerDesc sampler;
        sampler.addressU = slot.addressU;
        sampler.addressV = slot.addressV;
        if (m->drawFlags & (0x1000000 | 0x40000)) {
            sampler.minFilter = QV::TEXF_ANISOTROPIC;
            sampler.magFilter = QV::TEXF_LINEAR;
            sampler.maxAnisotropy = 4;
            // A bias of -1 selects a mip level one step finer than the usual choice.
            if (m->drawFlags & 0x1000000) sampler.mipBias = -1.0f;
        } else {
            sampler.minFilter = sampler.magFilter = QV::TEXF_POINT;
        }
        sampler.mipFilter = (m->drawFlags & 0x10000) ? QV::TEXF_LINEAR : QV::TEXF_NONE;
        const QV::qvSamplerRecord* samplerRecord = qv_Intern_Sampler(sampler);
        if (!samplerRecord || texture >= 16) break;
        pass->samplers[texture] = samplerRecord;
        pass->SetTexture(size_t(texture), slot.image);

        // Several slots can share this pass, so the four lighting bits are cleared before one
        // choice is set again.
        w0 &= ~(0x2000u | 0x4000u | 0x8000u | 0x10000u);
        if (m->drawFlags & 0x8) {
            const bool perPixel = (m->buildFlags & 0x2) != 0;
            w0 |= perPixel ? 0x8000u : 0x2000u;
            if (m->drawFlags & 0x10) w0 |= perPixel ? 0x10000u : 0x4000u;
        }

        const bool opaque = (m->drawFlags & QV_MDF_OPAQUE) != 0;
        // An image with one-bit alpha never counts as translucent, even in a blended material; it
        // falls through to the alpha test below and can keep writing depth.
        const bool translucent = (blended || (slot.opacity < 1.0f && !opaque)) && !(slot.image && (slot.image->flags1 & QV_IMG1_ONE_BIT_ALPHA));
        if (mask & 0x20) {
            // This changes the material's own slots, not a copy. Repeating it for each slot is
            // harmless because a second run gives the same sets: kind 0 with set 3 becomes 0,
            // while set 1 stays 1.
            for (size_t i = count; i-- > 0;) {
                MaterialTextureSlot& t = m->textureSlots[i];
                switch (t.coordKind) {
                case 0: t.uvSet = t.uvSet > 1 ? 0 : t.uvSet; break;
                case 4: t.uvSet = 7; break;
                case 5: t.uvSet = 4; break;
                case 11: t.uvSet = 5; break;
                case 12: t.uvSet = 6; break;
                default: break;
                }
            }
        }

        bool blend = false, alphaTest = false, depthWrite = false;
        if (slot.blendMode == 5) {
            blend = true;
        } else if (slot.coordKind == 9) {
            alphaTest = true;
            depthWrite = s == 0;
        } else if (!translucent && slot.image && (slot.image->flags1 & QV_IMG1_ONE_BIT_ALPHA)) {
            alphaTest = true;
            depthWrite = true;
        } else if (!translucent && slot.image && (slot.image->flags1 & QV_IMG1_GRADED_ALPHA)) {
            blend = true;
        } else if (!translucent) {
            blend = slot.blendMode != 0;
            depthWrite = slot.blendMode == 0;
        } else {
            blend = true;
        }
        if (m->drawFlags & 0x400) depthWrite = false;
        // The order matters: draw flag 0x400 turns depth writing off, but build flag 0x1 turns it
        // back on for the first slot.
        if (s == 0 && (m->buildFlags & 0x1)) depthWrite = true;
        out.hasBlend = true; // the factors are always stated; alphaBlend says whether they apply
        out.alphaBlend = blend ? 1 : 0;
        out.blend = BlendFor(slot.blendMode > 8 ? 0 : slot.blendMode, opaque && !translucent);
        out.alphaTest = alphaTest ? 1 : 0;
        // The reference (opacity x 255 for kind 9, else 255) is set per draw when the pass is applied.
        out.alphaFunc = alphaTest ? QV::CMP_GREATEREQUAL : QV::CMP_ALWAYS;
        if (alphaTest) {
            const uint32_t mode = slot.coordKind == 9 ? 1u : 2u;
            // Mode 1 marks kind 9 and mode 2 the other tested slots, so the top bits become
            // 0x40000000 or 0x80000000.
            qvCurrentCombiner.word0 = (qvCurrentCombiner.word0 & ~0xC0000000u) | mode << 30;
            if (slot.coordKind == 9) pass->requirements.words[1] |= 0x4;
        }
        depth.depthWrite = depthWrite ? 1 : 0;

        if (slot.image) {
            qv_Combiner_SetTexture(texture, texture, texture, slot.image->pixelType);
            if (slot.blendMode == 6 || slot.blendMode == 8) {
                // A joined slot scales the colour gathered so far by its texture and its layer's
                // opacity. Mode 6 adds a second multiply, by QV_SRC_TWO.
                qv_Combiner_AddOperation(QV_OP_OUT_COLOUR, QV_SRC_OUT_COLOUR, 0, QV_SRC_TEXTURE, texture, QV_SRC_LAYER_ALPHA, texture, 0, QV_OP_MULTIPLY);
                if (slot.blendMode == 6) qv_Combiner_AddOperation(QV_OP_OUT_COLOUR, QV_SRC_OUT_COLOUR, 0, QV_SRC_TWO, 0, 0, 0, 0, QV_OP_MULTIPLY);
            } else {
                qv_Combiner_AddOperation(QV_OP_OUT_COLOUR, QV_SRC_OUT_COLOUR, 0, QV_SRC_TEXTURE, texture, 0, 0, 0, QV_OP_MULTIPLY);
                AlphaOperation(slot, texture);
            }
        } else {
            // Only slot 0 gets here, since a later slot without an image has already ended the
            // loop. Bits 12 to 14 go from the reset's 5 to 7.
            qvCurrentCombiner.word0 = (qvCurrentCombiner.word0 & ~(0x7u << 12)) | 0x7u << 12;
        }

        // One pass has one output and one depth state, so the slot that starts the group decides
        // them; what a joined slot computed above is dropped.
        if (groupStart) {
            if (slot.blendMode == 7 || (slot.slotFlags & 0x80)) qvShaderFeatures |= 0x1;
            if ((m->drawFlags & 0x3) || slot.opacity < 1.0f) qvShaderFeatures |= 0x2;
            pass->output = qv_Intern_OutputState(out);
            pass->depthStencil = qv_Intern_DepthStencil(depth);
        }

        QV::qvTexCoordSourceRecord& src = pass->sourceRecords[texture < 4 ? texture : 3];
        src = {};
        src.present = true;
        // The flags are tried in this order and the first match wins. A transform adds 8 to the
        // kind, so a flip book (1) with a transform becomes 9.
        if (slot.slotFlags & 0x10) src.kind = 4;
        else if (slot.slotFlags & 0x08) src.kind = 1, src.value = slot.flipBookValue, src.flipBookOption = (slot.slotFlags2 & 0x01) != 0;
        else if (slot.slotFlags & 0x02) src.kind = 2, src.value = slot.flipBookValue;
        if (slot.transform) src.kind |= 8;
        src.transform = slot.transform.get();
        src.scrollX = slot.scrollX;
        src.scrollY = slot.scrollY;
        src.stream = slot.uvSet;
        src.framesX = slot.framesX;
        src.framesY = slot.framesY;
        src.textureIndex = texture;

        const size_t next = s + 1;
        const bool nextUsable = next < count && next < 3;
        if (nextUsable && (m->textureSlots[next].blendMode == 6 || m->textureSlots[next].blendMode == 8)) {
            // The pass is finished here and again after the joined slot. If that slot turns out to
            // be skipped or to have no image, this copy is the one that stays.
            Finish(pass);
            ++texture;
            continue;
        }
        if (nextUsable) AlphaOperation(m->textureSlots[next], texture);
        Finish(pass);
        if (!nextUsable || m->passCount >= 3) break;
        qv_Combiner_Reset();
        pass = new QV::EmulationMaterialRenderingPass;
        m->passes[m->passCount++] = pass;
        texture = 0;
    }
    return 0;
}

int qv_Emulation_Rebuild(Material* m, uint32_t mask)
{
    if (!m) return 0;
    qv_Material_ClassifySlots(m);
    if (m->buildFlags & QV_MBF_WAITING_FOR_IMAGES) return 0;
    return qv_Emulation_BuildPasses(m, mask);
}

void qv_Emulation_WriteConstants(const Material* m, int passIndex, const qvEmulationRegisters& regs, const float objectColour[4])
{
    if (!m || passIndex < 0 || passIndex >= 3 || !m->passes[passIndex]) return;
    // Passes of another class carry no combiner or source slot, so they are left alone without an
    // error.
    const auto* pass = dynamic_cast<const QV::EmulationMaterialRenderingPass*>(m->passes[passIndex]);
    if (!pass) return;
    static const float kWhite[4] = {1, 1, 1, 1};
    const float* object = objectColour ? objectColour : kWhite;
    if (regs.layerAlpha >= 0) {
        float layer[4] = {1, 1, 1, 1};
        for (int i = 0; i < 4; ++i) {
            const size_t s = size_t(pass->firstSlot + i);
            // Layers past the last slot keep opacity 1, which leaves a multiply unchanged.
            if (s < m->textureSlots.size()) layer[i] = m->textureSlots[s].opacity;
        }
        qv_SetPixelShaderConstants(regs.layerAlpha, layer, 1);
    }
    float diffuse[4] = {1, 1, 1, 1};
    const float stored[4] = {m->diffuse.r, m->diffuse.g, m->diffuse.b, m->diffuse.a};
    if (m->drawFlags & 0x2) {
        // Flag 0x2 selects the material's colour and 0x1 the object's; with both they multiply, so
        // 0.5 and 0.5 give 0.25, and with neither the result stays white.
        for (int i = 0; i < 4; ++i) diffuse[i] = (m->drawFlags & 0x1) ? stored[i] * object[i] : stored[i];
    } else if (m->drawFlags & 0x1) {
        for (int i = 0; i < 4; ++i) diffuse[i] = object[i];
    }
    qv_SetVertexShaderConstants(21, diffuse, 1);
    // The alpha of the emissive register tells the shader whether the material blends.
    const float emissive[4] = {m->emissive.r, m->emissive.g, m->emissive.b, (m->drawFlags & QV_MDF_BLENDED) ? -2.0f : 0.5f};
    const float specular[4] = {m->specular.r, m->specular.g, m->specular.b, m->specular.a};
    qv_SetVertexShaderConstants(22, specular, 1);
    qv_SetVertexShaderConstants(23, emissive, 1);
    // This is the flag that chose the per-pixel requirement bits in the builder. The pixel
    // registers get the material's diffuse without the object colour, and the true emissive alpha
    // instead of the blend marker. A negative register means the value is not uploaded.
    if (m->buildFlags & 0x2) {
        if (regs.objectColour >= 0) qv_SetPixelShaderConstants(regs.objectColour, stored, 1);
        const float e[4] = {m->emissive.r, m->emissive.g, m->emissive.b, m->emissive.a};
        if (regs.emissiveColour >= 0) qv_SetPixelShaderConstants(regs.emissiveColour, e, 1);
        if (regs.specularColour >= 0) qv_SetPixelShaderConstants(regs.specularColour, specular, 1);
    }
    // The builder sets this requirement bit from build flag 0x400, so the test follows the pass as
    // it was built, not the material's present flags.
    if ((pass->requirements.words[1] & 0x20000) && regs.softClip >= 0) {
        const float soft[4] = {m->softClipContrast, 0, 0, 0};
        qv_SetPixelShaderConstants(regs.softClip, soft, 1);
    }
}

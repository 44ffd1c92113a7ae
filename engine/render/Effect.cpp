/*
 * Turns an XML effect document into parameters, techniques and compiled shaders, and drives its
 * passes through the state cache. Loading runs from qv_Effect_Create through Effect::Create to the
 * readers in the unnamed namespace, where the first error ends it. A material is then used in a
 * fixed order: bind, load parameters (which records them as a parameter block), then begin, begin
 * pass, end pass and end. Setting a parameter only stores it; values reach the device when a pass
 * begins. Parameters marked shared take their values by name from a store common to all effects.
 */
#include "engine/render/Effect.h"

#include "engine/data/File.h"
#include "engine/data/XmlTree.h"
#include "engine/render/Image.h"
#include "engine/render/RenderLock.h"
#include "engine/render/ShaderCache.h"
#include "engine/render/ShaderCompiler.h"
#include "engine/render/ShaderDiskCache.h"
#include "engine/render/StateCache.h"
#include "engine/system/Log.h"
#include "engine/system/Memory.h"
#include "engine/system/Utf.h"

#include <charconv>
#include <cstdio>
#include <cstring>
#include <strings.h>

namespace {

// The position in this table is the parameter's bit number in a material's standardParameters, so
// reordering changes the meaning of every mask. matShadow, at index 4, is bit 0x10. The 32 names
// use up all the bits of a 32-bit mask.
const char* const kStandard[QV_EFFECT_STANDARD_PARAMETERS] = {
    "fScreenWidth",
    "fScreenHeight",
    "fDeltaTime",
    "fOverallTime",
    "matShadow",
    "matWorld",
    "matWorldView",
    "matWorldViewProjection",
    "matWorldInverse",
    "matWorldInverseTranspose",
    "matView",
    "matViewInverse",
    "matViewProjection",
    "matProjection",
    "matProjectionInverse",
    "vecModelEyePos",
    "vecWorldEyePos",
    "PassNum",
    "numLights",
    "colLightColour",
    "vecLightDirModel",
    "vecLightDirWorld",
    "texZBuffer",
    "texShadowBuffer",
    "texNormalsBuffer",
    "texColourBuffer",
    "texReflection",
    "vecShadowOffsets",
    "colAmbient",
    "vecRandomShite",
    "texGobo",
    "vecGoboInfo",
};

// The fallback stands in only for an absent attribute; one that is present but empty gives an
// empty string. A Parameter without Type is thus a float4, while Type="" is an error.
std::string Attr(qvXmlNode* node, const wchar_t* name, const char* fallback = "")
{
    const std::wstring* v = qv_XmlNode_GetAttribute(node, name);
    return v ? qv_WStrToUtf8(*v) : std::string(fallback);
}

// The whole text must be decimal digits: a sign, a blank, a trailing letter, an empty text or a
// value over 32 bits fails. On "12a" out has already been set to 12, so it is to be used only
// after a true result.
bool ParseUInt(const std::string& text, uint32_t& out)
{
    const char* b = text.c_str();
    const char* e = b + text.size();
    auto r = std::from_chars(b, e, out);
    return r.ec == std::errc() && r.ptr == e;
}

// "c12" or "12" (and "s3" or "3" for samplers); -1 when absent.
bool ParseRegister(const std::string& text, char prefix, int& out)
{
    out = -1;
    if (text.empty()) return true;
    std::string digits = text;
    // The second test accepts the upper-case prefix: 'c' - 'a' + 'A' is 'C'. A prefix with no
    // digits after it leaves an empty text, which fails below.
    if (digits[0] == prefix || digits[0] == char(prefix - 'a' + 'A')) digits.erase(0, 1);
    uint32_t n = 0;
    if (!ParseUInt(digits, n) || n > 255) return false;
    out = int(n);
    return true;
}

// A type word: "bool", "int", "float" with an optional "N" or "NxM", or a texture or sampler kind.
bool ParseType(const std::string& word, QV::qvEffectParamDesc& d)
{
    static const struct {
        const char* name;
        qvEffectParamType type;
    } objects[] = {
        {"string", QV_EPT_STRING},
        {"texture", QV_EPT_TEXTURE},
        {"texture1d", QV_EPT_TEXTURE1D},
        {"texture2d", QV_EPT_TEXTURE2D},
        {"texture3d", QV_EPT_TEXTURE3D},
        {"texturecube", QV_EPT_TEXTURECUBE},
        {"sampler", QV_EPT_SAMPLER},
        {"sampler2d", QV_EPT_SAMPLER2D},
    };
    for (const auto& o : objects)
        if (strcasecmp(word.c_str(), o.name) == 0) {
            d.type = o.type;
            d.rows = d.columns = 1;
            // Zero bytes mark a type that stores no numbers, and ReadParameter then gives it no
            // value array.
            d.bytes = 0;
            return true;
        }
    static const struct {
        const char* name;
        qvEffectParamType type;
    } numbers[] = {{"bool", QV_EPT_BOOL}, {"int", QV_EPT_INT}, {"float", QV_EPT_FLOAT}};
    for (const auto& n : numbers) {
        const size_t len = std::strlen(n.name);
        // Number types match by their start and in lower case only, unlike the object names above,
        // because the shape follows the word directly.
        if (word.compare(0, len, n.name) != 0) continue;
        std::string shape = word.substr(len);
        d.type = n.type;
        d.rows = d.columns = 1;
        if (!shape.empty()) {
            // A single number is a column count: "float4" is 1 row by 4 columns, "float4x3" is 4
            // rows by 3 columns, and plain "float" is 1 by 1. "float5" and "float4x" are refused.
            const size_t x = shape.find('x');
            uint32_t a = 0, b = 1;
            if (!ParseUInt(shape.substr(0, x), a) || (x != std::string::npos && !ParseUInt(shape.substr(x + 1), b))) return false;
            if (a < 1 || a > 4 || b < 1 || b > 4) return false;
            if (x == std::string::npos) d.columns = a;
            else {
                d.rows = a;
                d.columns = b;
            }
        }
        return true;
    }
    return false;
}

// Its false result lets a reader store the message and leave in one return statement. A null
// source is reported as "effect".
bool Fail(std::string& error, const char* source, const std::string& why)
{
    error = std::string(source ? source : "effect") + ": " + why;
    return false;
}

bool ReadParameter(qvXmlNode* node, QV::qvEffectParameter& p, const char* source, std::string& error)
{
    p.name = Attr(node, L"Name");
    if (p.name.empty()) return Fail(error, source, "Parameter without a Name");
    if (!ParseType(Attr(node, L"Type", "float4"), p.desc)) return Fail(error, source, "Parameter " + p.name + ": unknown Type \"" + Attr(node, L"Type") + "\"");
    const std::string elements = Attr(node, L"Elements");
    if (!elements.empty() && (!ParseUInt(elements, p.desc.elements) || p.desc.elements > 256))
        return Fail(error, source, "Parameter " + p.name + ": bad Elements \"" + elements + "\"");
    // The size is worked out only here, once the shape and the element count have both been read.
    if (p.desc.bytes) p.desc.bytes = 4 * p.desc.Values();
    p.semantic = Attr(node, L"Semantic");
    p.shared = strcasecmp(Attr(node, L"Shared").c_str(), "true") == 0;
    // Each of the three is optional. An absent one stays -1, which the upload takes as nothing to
    // set there.
    if (!ParseRegister(Attr(node, L"VertexRegister"), 'c', p.vertexRegister) || !ParseRegister(Attr(node, L"PixelRegister"), 'c', p.pixelRegister) ||
        !ParseRegister(Attr(node, L"Sampler"), 's', p.sampler))
        return Fail(error, source, "Parameter " + p.name + ": bad register");
    // Values start at zero, and the length fixed here is the limit to which SetValue cuts its
    // input.
    if (p.desc.bytes) p.values.assign(p.desc.Values(), 0.0f);
    return true;
}

// Compiles one entry point of the effect's source, or takes its code from the disk cache, and
// makes the device shader. A null result always comes with error filled in.
QV::GfxShaderPtr CompileEntry(const std::string& hlsl, QV::qvShaderStage stage, const std::string& entry, const char* source, std::string& error)
{
    QV::qvShaderCode code;
    std::string why;
    // The effect's entry is named in the compiled-shader cache by its file, entry and stage.
    const std::string what = std::string(source ? source : "") + "|" + entry + (stage == QV::qvShaderStage::vertex ? "|vs" : "|ps");
    char name[24];
    // The name is "fx" and 16 hex digits, 19 characters with the terminator. The stage is part of
    // the hashed text so that one entry name used for both stages gets two names.
    std::snprintf(name, sizeof name, "fx%016llx", static_cast<unsigned long long>(qv_Shader_TextKey(what.c_str())));
    bool cached = false;
    if (!qv_ShaderDiskCache_Translate(name, hlsl, stage, entry.c_str(), {}, nullptr, code, why, cached)) {
        Fail(error, source, "entry " + entry + " does not compile: " + why);
        return nullptr;
    }
    QV::GfxShaderPtr shader = qv_ShaderDiskCache_MakeShader(code, cached);
    if (!shader) Fail(error, source, "entry " + entry + ": the device made no shader");
    return shader;
}

bool ReadTechnique(qvXmlNode* node, const std::string& hlsl, QV::qvEffectTechnique& t, const char* source, std::string& error)
{
    t.name = Attr(node, L"Name");
    for (auto& child : node->children) {
        const std::string kind = qv_WStrToUtf8(child->name);
        if (kind == "Annotation") {
            t.annotations.emplace_back(Attr(child.get(), L"Name"), Attr(child.get(), L"Value"));
        } else if (kind == "Pass") {
            QV::qvEffectPass pass;
            pass.name = Attr(child.get(), L"Name");
            const std::string vs = Attr(child.get(), L"VertexShader"), ps = Attr(child.get(), L"PixelShader");
            // A pass may leave out either shader; its pointer then stays null and BeginPass sets
            // null for that stage. A shader that is named but cannot be made fails the whole
            // effect.
            if (!vs.empty() && !(pass.vertexShader = CompileEntry(hlsl, QV::qvShaderStage::vertex, vs, source, error))) return false;
            if (!ps.empty() && !(pass.pixelShader = CompileEntry(hlsl, QV::qvShaderStage::pixel, ps, source, error))) return false;
            for (auto& state : child->children) {
                if (qv_WStrToUtf8(state->name) != "State") continue;
                uint32_t number = 0, value = 0;
                // States are given as decimal numbers, not names. A missing Value reads as empty
                // text and fails here too, so no state is set with a default by accident.
                if (!ParseUInt(Attr(state.get(), L"Name"), number) || number >= QV::QV_RENDER_STATE_COUNT || !ParseUInt(Attr(state.get(), L"Value"), value))
                    return Fail(error, source, "technique " + t.name + " pass " + pass.name + ": bad State");
                pass.states.emplace_back(number, value);
            }
            t.passes.push_back(std::move(pass));
        }
    }
    return true;
}

// Values as text: numbers separated by blanks or commas; "true" and "false" for bools.
void ParseValues(const std::string& text, const QV::qvEffectParamDesc& d, std::vector<float>& out)
{
    // Filling with zeros first fixes the length: "1, 0.5" for a float4 gives 1, 0.5, 0, 0, and
    // words beyond the last value are ignored.
    out.assign(d.Values(), 0.0f);
    size_t at = 0, n = 0;
    while (n < out.size() && at < text.size()) {
        while (at < text.size() && (text[at] == ' ' || text[at] == ',' || text[at] == '\t' || text[at] == '\n' || text[at] == '\r')) ++at;
        size_t end = at;
        while (end < text.size() && !(text[end] == ' ' || text[end] == ',' || text[end] == '\t' || text[end] == '\n' || text[end] == '\r')) ++end;
        // Only separators were left, so the text is finished.
        if (end == at) break;
        const std::string word = text.substr(at, end - at);
        float v = 0.0f;
        if (strcasecmp(word.c_str(), "true") == 0) v = 1.0f;
        else if (strcasecmp(word.c_str(), "false") == 0) v = 0.0f;
        else if (d.type == QV_EPT_FLOAT) std::from_chars(word.data(), word.data() + word.size(), v);
        else {
            // Whole-number parsing stops at the first character that does not fit, so "2.7" gives
            // 2 and an unreadable word gives 0. For bools every nonzero number becomes 1.
            long i = 0;
            std::from_chars(word.data(), word.data() + word.size(), i);
            v = float(i);
            if (d.type == QV_EPT_BOOL) v = i != 0 ? 1.0f : 0.0f;
        }
        out[n++] = v;
        at = end;
    }
}

// A range test: it relies on the texture kinds standing together in the enum, from the plain
// texture to the cube.
bool IsTexture(qvEffectParamType t)
{
    return t >= QV_EPT_TEXTURE && t <= QV_EPT_TEXTURECUBE;
}

bool IsNumber(qvEffectParamType t)
{
    return t == QV_EPT_BOOL || t == QV_EPT_INT || t == QV_EPT_FLOAT;
}

} // namespace

const char* qv_Effect_StandardParameterName(int bit)
{
    return bit >= 0 && bit < QV_EFFECT_STANDARD_PARAMETERS ? kStandard[bit] : nullptr;
}

namespace QV {

// The first annotation of that name wins. The pointer leads into the technique's own list and is
// valid only as long as that list is unchanged.
const std::string* qvEffectTechnique::Annotation(const char* name) const
{
    for (const auto& a : annotations)
        if (a.first == name) return &a.second;
    return nullptr;
}

// Builds the effect in one go. Any bad parameter, shader or state gives null with the reason in
// error, and the part built so far is destroyed. Child elements of other names are passed over.
std::unique_ptr<Effect> Effect::Create(const char* text, size_t length, const char* sourceName, std::string& error)
{
    qvXmlTree* tree = qv_XmlTree_Parse(text, length, sourceName);
    if (!tree) {
        Fail(error, sourceName, "not an effect document");
        return nullptr;
    }
    // Frees the tree on each of the returns that follow.
    std::unique_ptr<qvXmlTree, void (*)(qvXmlTree*)> owned(tree, qv_XmlTree_Free);
    qvXmlNode* root = qv_XmlTree_Root(tree);
    if (!root || qv_WStrToUtf8(root->name) != "Effect") {
        Fail(error, sourceName, "the root element is not Effect");
        return nullptr;
    }
    auto effect = std::make_unique<Effect>();
    // The source is fetched before the loop because reading a technique compiles it at once; a
    // Technique may therefore stand before Source in the document.
    if (qvXmlNode* src = qv_XmlNode_FindChild(root, "Source")) effect->source = qv_WStrToUtf8(src->text);
    for (auto& child : root->children) {
        const std::string kind = qv_WStrToUtf8(child->name);
        if (kind == "Parameter") {
            qvEffectParameter p;
            if (!ReadParameter(child.get(), p, sourceName, error)) return nullptr;
            effect->parameters.push_back(std::move(p));
        } else if (kind == "Technique") {
            qvEffectTechnique t;
            if (!ReadTechnique(child.get(), effect->source, t, sourceName, error)) return nullptr;
            effect->techniques.push_back(std::move(t));
        }
    }
    return effect;
}

// A handle is the index in document order, so the first of two equal names is found. A null name
// gives -1, like an unknown one.
int Effect::FindTechnique(const char* name) const
{
    for (size_t i = 0; name && i < techniques.size(); ++i)
        if (techniques[i].name == name) return int(i);
    return -1;
}

int Effect::FindParameter(const char* name) const
{
    for (size_t i = 0; name && i < parameters.size(); ++i)
        if (parameters[i].name == name) return int(i);
    return -1;
}

// Out-of-range handles give null, so the -1 of a failed search can be passed straight in.
qvEffectParameter* Effect::Parameter(int handle)
{
    return handle >= 0 && size_t(handle) < parameters.size() ? &parameters[size_t(handle)] : nullptr;
}

const qvEffectTechnique* Effect::Technique(int handle) const
{
    return handle >= 0 && size_t(handle) < techniques.size() ? &techniques[size_t(handle)] : nullptr;
}

// A bad handle leaves the current technique as it was.
bool Effect::SetTechnique(int handle)
{
    if (!Technique(handle)) return false;
    m_technique = handle;
    return true;
}

bool Effect::SetValue(int parameter, const float* values, uint32_t count)
{
    qvEffectParameter* p = Parameter(parameter);
    if (!p || !values || !IsNumber(p->desc.type)) return false;
    // Extra values are dropped, and a shorter list changes only the leading ones. The recording
    // below uses the reduced count as well.
    if (count > p->values.size()) count = uint32_t(p->values.size());
    std::memcpy(p->values.data(), values, count * sizeof(float));
    // Recording does not defer anything: the value has been set already and is noted in addition.
    // Bools and ints are held as floats too.
    if (m_recording) m_recorded.push_back({parameter, std::vector<float>(values, values + count), nullptr, false});
    return true;
}

bool Effect::SetTexture(int parameter, GfxTexture* texture)
{
    qvEffectParameter* p = Parameter(parameter);
    // Only the type is checked; a null texture is accepted and recorded as such.
    if (!p || !IsTexture(p->desc.type)) return false;
    p->texture = texture;
    if (m_recording) m_recorded.push_back({parameter, {}, texture, true});
    return true;
}

void Effect::BeginParameterBlock()
{
    m_recording = true;
    // Drops what an earlier recording left behind if it was never ended.
    m_recorded.clear();
}

int Effect::EndParameterBlock()
{
    m_recording = false;
    m_blocks.push_back(std::move(m_recorded));
    // A vector that has been moved from is only guaranteed to be valid, not empty, so it is
    // cleared for the next recording.
    m_recorded.clear();
    // Block numbers start at 1: the first block returns 1 and sits at index 0. That leaves 0 free
    // to mean no block.
    return int(m_blocks.size());
}

bool Effect::ApplyParameterBlock(int block)
{
    if (block <= 0 || size_t(block) > m_blocks.size()) return false;
    for (const BlockEntry& e : m_blocks[size_t(block - 1)]) {
        // The handle needs no check, as entries are recorded only after SetValue or SetTexture has
        // accepted it.
        qvEffectParameter& p = parameters[size_t(e.parameter)];
        if (e.isTexture) p.texture = e.texture;
        else std::memcpy(p.values.data(), e.values.data(), std::min(e.values.size(), p.values.size()) * sizeof(float));
    }
    return true;
}

void Effect::DeleteParameterBlock(int block)
{
    // The block is emptied and not erased, because erasing would shift the numbers of the later
    // ones. Applying a deleted block succeeds and changes nothing.
    if (block > 0 && size_t(block) <= m_blocks.size()) m_blocks[size_t(block - 1)].clear();
}

// Starts the current technique and reports its pass count; without a valid technique it fails and
// BeginPass goes on refusing.
bool Effect::Begin(uint32_t* passes)
{
    const qvEffectTechnique* t = Technique(m_technique);
    if (!t) return false;
    m_begun = true;
    if (passes) *passes = uint32_t(t->passes.size());
    return true;
}

// Constant registers take four floats each; a parameter's values fill them in order.
void Effect::Upload(const qvEffectParameter& p)
{
    if (IsTexture(p.desc.type)) {
        // A shared texture is looked up by name at each upload, so a change in the shared store
        // shows from the next pass on.
        GfxTexture* texture = p.shared ? qv_Effect_SharedTexture(p.name.c_str()) : p.texture;
        if (p.sampler >= 0) qv_StateCache_SetTexture(p.sampler, texture, false);
        return;
    }
    if (!IsNumber(p.desc.type) || p.values.empty()) return;
    const float* values = p.values.data();
    if (p.shared) {
        values = qv_Effect_SharedValues(p.name.c_str());
        // With nothing in the shared store the registers keep what they held.
        if (!values) return;
    }
    // Rounded up to whole registers: 5 values take 2 and 16 take 4. The copy pads the last
    // register with zeros, since the upload reads four floats for each.
    const int registers = int((p.values.size() + 3) / 4);
    std::vector<float> padded(size_t(registers) * 4, 0.0f);
    std::memcpy(padded.data(), values, p.values.size() * sizeof(float));
    if (p.vertexRegister >= 0) qv_SetVertexShaderConstants(p.vertexRegister, padded.data(), registers);
    if (p.pixelRegister >= 0) qv_SetPixelShaderConstants(p.pixelRegister, padded.data(), registers);
}

bool Effect::BeginPass(uint32_t pass)
{
    const qvEffectTechnique* t = Technique(m_technique);
    // Fails outside Begin and End, and for a pass number at or past the count that Begin reported.
    if (!m_begun || !t || pass >= t->passes.size()) return false;
    const qvEffectPass& p = t->passes[pass];
    m_pass = int(pass);
    for (const auto& [state, value] : p.states) qv_StateCache_SetRenderState(state, value);
    qv_StateCache_SetVertexShader(p.vertexShader.get());
    qv_StateCache_SetPixelShader(p.pixelShader.get());
    // Every parameter is sent again for each pass, so values changed between two passes take
    // effect in the second.
    for (const qvEffectParameter& param : parameters) Upload(param);
    return true;
}

bool Effect::EndPass()
{
    // Fails when no pass is open. Render states, shaders and constants set by the pass stay in
    // place; nothing is restored here or in End.
    if (m_pass < 0) return false;
    m_pass = -1;
    return true;
}

bool Effect::End()
{
    if (!m_begun) return false;
    m_begun = false;
    // Also closes a pass that was left open.
    m_pass = -1;
    return true;
}

} // namespace QV

// Copying goes through the assignment, which releases an image already held; the members' defaults
// must therefore leave image null.
qvEffectUserParameter::qvEffectUserParameter(const qvEffectUserParameter& other)
{
    *this = other;
}

qvEffectUserParameter& qvEffectUserParameter::operator=(const qvEffectUserParameter& other)
{
    if (this == &other) return *this;
    name = other.name;
    value = other.value;
    changed = other.changed;
    handle = other.handle;
    desc = other.desc;
    buffer = other.buffer;
    // Each copy holds a reference of its own, which its destructor gives back. The new image is
    // referenced before the old one is released.
    if (other.image) qv_Image_AddRef(other.image);
    if (image) qv_Image_Release(image);
    image = other.image;
    return *this;
}

qvEffectUserParameter::~qvEffectUserParameter()
{
    if (image) qv_Image_Release(image);
}

std::unique_ptr<QV::Effect> qv_Effect_Create(const char* fileName)
{
    if (!fileName) return nullptr;
    // Held during reading and compiling as well, because the device shaders are made along the
    // way.
    QV::GfxLockGuard lock;
    size_t size = 0;
    void* data = qv_File_LoadWhole(fileName, &size);
    if (!data) {
        qv_ScriptLog_Printf("qv_Effect_Create: %s cannot be read", fileName);
        return nullptr;
    }
    std::string error;
    std::unique_ptr<QV::Effect> effect = QV::Effect::Create(static_cast<const char*>(data), size, fileName, error);
    // The text can go whether or not the load worked: the parsed tree is already freed, and the
    // effect keeps its own strings.
    qv_Mem_Free(data);
    if (!effect) qv_ScriptLog_Printf("qv_Effect_Create: %s", error.c_str());
    return effect;
}

bool qv_Effect_Bind(qvEffectMaterial* m)
{
    if (!m) return false;
    m->effect = qv_Effect_Create(m->fileName.c_str());
    m->technique = m->effect ? m->effect->FindTechnique("PC_DX9") : -1;
    // The depth technique is optional and stays -1 when absent; only a missing main technique
    // makes the material invalid.
    m->depthTechnique = m->effect ? m->effect->FindTechnique("PC_DX9_DEPTH") : -1;
    if (!m->effect || m->technique < 0) {
        m->valid = false;
        return false;
    }
    m->valid = true;
    m->effect->SetTechnique(m->technique);
    // Without the annotation needsTangentFrame keeps its earlier value.
    if (const std::string* tangent = m->effect->Technique(m->technique)->Annotation("NeedsTangentFrame"))
        m->needsTangentFrame = strcasecmp(tangent->c_str(), "True") == 0;
    m->standardParameters = 0;
    for (int i = 0; i < QV_EFFECT_STANDARD_PARAMETERS; ++i)
        if (m->effect->FindParameter(kStandard[i]) >= 0) m->standardParameters |= 1u << i;
    // Handles are indices into one effect's parameter list, so those found in an earlier effect
    // mean nothing in this one. Marking all as changed makes the next parameter load look them up
    // again.
    for (qvEffectUserParameter& p : m->parameters) p.changed = true;
    return true;
}

bool qv_Effect_LoadParameters(qvEffectMaterial* m)
{
    if (!m || !m->effect) return false;
    for (qvEffectUserParameter& p : m->parameters) {
        if (!p.changed) continue;
        // Cleared before the lookup, so a name the effect does not declare is not searched for
        // again on each call. Its handle is -1 and the block leaves it out.
        p.changed = false;
        p.handle = m->effect->FindParameter(p.name.c_str());
        const QV::qvEffectParameter* declared = m->effect->Parameter(p.handle);
        if (!declared) continue;
        p.desc = declared->desc;
        if (IsNumber(p.desc.type)) {
            ParseValues(p.value, p.desc, p.buffer);
        } else if (IsTexture(p.desc.type)) {
            if (p.image) qv_Image_Release(p.image);
            p.image = qv_Image_Load(p.value.c_str());
            // Leaves before the block is rebuilt, so the parameters after this one stay marked as
            // changed.
            if (!p.image) {
                qv_ScriptLog_Printf("qv_Effect_LoadParameters: %s: texture %s \"%s\" not found", m->fileName.c_str(), p.name.c_str(), p.value.c_str());
                m->valid = false;
                return false;
            }
        }
    }
    qv_Effect_BuildParameterBlock(m);
    return true;
}

void qv_Effect_BuildParameterBlock(qvEffectMaterial* m)
{
    if (!m || !m->effect) return;
    // The old block is emptied and the new recording gets a new number; m->block stays 0 when the
    // material has no parameters.
    if (m->block) m->effect->DeleteParameterBlock(m->block);
    m->block = 0;
    if (m->parameters.empty()) return;
    m->effect->BeginParameterBlock();
    for (const qvEffectUserParameter& p : m->parameters) {
        if (p.handle < 0) continue;
        if (IsNumber(p.desc.type)) m->effect->SetValue(p.handle, p.buffer.data(), uint32_t(p.buffer.size()));
        else if (IsTexture(p.desc.type)) m->effect->SetTexture(p.handle, p.image ? p.image->texture.get() : nullptr);
    }
    m->block = m->effect->EndParameterBlock();
}

bool qv_EffectMaterial_Begin(qvEffectMaterial* m, uint32_t* passes)
{
    if (!qv_Effect_HasSharedParameters() || !m || !m->effect) return false;
    // Puts the material's own values back into the effect, over anything set on it directly since
    // the last use.
    if (m->block) m->effect->ApplyParameterBlock(m->block);
    return m->effect->Begin(passes);
}

bool qv_EffectMaterial_BeginPass(qvEffectMaterial* m, uint32_t pass)
{
    if (!qv_Effect_HasSharedParameters() || !m || !m->effect) return false;
    const float passNumber = float(pass);
    // Has to come before the effect's BeginPass, which uploads shared values: an effect that
    // declares PassNum as shared then sees 2.0 in pass 2.
    qv_Effect_SetShared("PassNum", &passNumber, 1);
    return m->effect->BeginPass(pass);
}

bool qv_EffectMaterial_EndPass(qvEffectMaterial* m)
{
    if (!qv_Effect_HasSharedParameters() || !m || !m->effect) return false;
    return m->effect->EndPass();
}

bool qv_EffectMaterial_End(qvEffectMaterial* m)
{
    if (!qv_Effect_HasSharedParameters() || !m || !m->effect) return false;
    return m->effect->End();
}

// Drops the effect and its shaders under the render lock. The user parameters keep their text and
// images, so the material can be bound again.
void qv_Effect_Release(qvEffectMaterial* m)
{
    if (!m) return;
    QV::GfxLockGuard lock;
    // The number belongs to the effect being dropped; kept, it could pick out an unrelated block
    // in the next one.
    m->block = 0;
    m->effect.reset();
}

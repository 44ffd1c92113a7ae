/*
 * Turns Direct3D 9 style HLSL into GLSL 3.30 text and a record of the registers, samplers and
 * attributes the shader uses. Compile drives the path: Rewrite edits the source text, glslang
 * parses, links and maps it into SPIR-V, and Translate renames the variables found by reflection,
 * has SPIRV-Cross write the GLSL, then patches that text and adds lines at main's end. Names carry
 * the agreement between the steps, so a name chosen in one helper must match the one searched for
 * or injected in another. The rewrites are plain text scans that do not recognise comments or
 * macros. The one thing calls share is the flag that guards glslang's start.
 */
#include "engine/render/ShaderCompiler.h"

// The installed headers show the HLSL switches only to builds that say they have HLSL.
#define ENABLE_HLSL 1
#include <glslang/Public/ResourceLimits.h>
#include <glslang/Public/ShaderLang.h>
#include <glslang/SPIRV/GlslangToSpv.h>
#include <spirv_cross/spirv_cross_c.h>

#include <cctype>
#include <cstring>
#include <initializer_list>
#include <mutex>

namespace QV {

namespace {

std::once_flag g_init;

void InitGlslang()
{
    // glslang needs its process-wide setup before the first TShader exists. call_once also makes a
    // second thread wait until the first has finished the setup, so two compiles starting together
    // are both covered.
    std::call_once(g_init, [] { glslang::InitializeProcess(); });
}

// Adapts IShaderInclude to glslang's callback. The IncludeResult only points at the characters, so
// the heap string that owns them travels in userData and lives until glslang hands the result back
// to releaseInclude.
class Includer : public glslang::TShader::Includer {
public:
    explicit Includer(IShaderInclude* source) : m_source(source) {}
    // Quoted and angle-bracket includes take the same route, and the including file's name and the
    // nesting depth are ignored: the loader sees only the name as written.
    IncludeResult* includeLocal(const char* name, const char*, size_t) override { return Find(name); }
    IncludeResult* includeSystem(const char* name, const char*, size_t) override { return Find(name); }
    void releaseInclude(IncludeResult* result) override
    {
        // A failed lookup produced no result, so there may be nothing to free.
        if (!result) return;
        // userData is a void pointer; it has to be cast back to the type Find allocated, or the
        // string's destructor would not run.
        delete static_cast<std::string*>(result->userData);
        delete result;
    }

private:
    IncludeResult* Find(const char* name)
    {
        // Null is how an includer tells glslang that the file was not found, so a shader with an
        // #include and no loader fails to compile with a message in the log.
        if (!m_source) return nullptr;
        auto* text = new std::string;
        if (!m_source->Open(name, *text)) {
            delete text;
            return nullptr;
        }
        // The length is passed along with the pointer, and text must not be changed from here on:
        // the result refers to its buffer.
        return new IncludeResult(name, text->data(), text->size(), text);
    }
    IShaderInclude* m_source;
};

// The semantic's name and index: "TEXCOORD3" -> ("TEXCOORD", 3), "COLOR" -> ("COLOR", 0).
void SplitSemantic(const std::string& semantic, std::string& name, int& index)
{
    size_t digits = semantic.size();
    while (digits > 0 && std::isdigit(static_cast<unsigned char>(semantic[digits - 1]))) --digits;
    name = semantic.substr(0, digits);
    // Upper case makes the match independent of how the shader spells it: "TexCoord1" in one stage
    // and "TEXCOORD1" in the other both give ("TEXCOORD", 1) and so the same varying name.
    for (char& c : name) c = char(std::toupper(static_cast<unsigned char>(c)));
    index = digits < semantic.size() ? std::atoi(semantic.c_str() + digits) : 0;
}

// Finds the vertex declaration usage for a semantic already split and put in upper case by
// SplitSemantic. For a name outside the table it returns false and leaves usage as it was.
bool UsageOf(const std::string& name, uint8_t& usage)
{
    static const struct {
        const char* name;
        uint8_t usage;
    } table[] = {{"POSITION", DECLUSAGE_POSITION}, {"BLENDWEIGHT", DECLUSAGE_BLENDWEIGHT}, {"BLENDINDICES", DECLUSAGE_BLENDINDICES}, {"NORMAL", DECLUSAGE_NORMAL}, {"PSIZE", DECLUSAGE_PSIZE}, {"TEXCOORD", DECLUSAGE_TEXCOORD}, {"TANGENT", DECLUSAGE_TANGENT}, {"BINORMAL", DECLUSAGE_BINORMAL}, {"COLOR", DECLUSAGE_COLOR}};
    for (const auto& row : table)
        if (name == row.name) {
            usage = row.usage;
            return true;
        }
    return false;
}

// Inserts the injected uniforms after the version and extension lines, and the lines at main's
// end; early returns in main are rare in translated code, so those are turned into jumps to the end.
bool Inject(std::string& glsl, const std::string& uniforms, const std::string& tail)
{
    const size_t end = qv_ShaderText_MainEnd(glsl);
    if (end == std::string::npos) return false;
    // The tail goes in first because it sits later in the text. Inserting the uniforms first would
    // move main's closing brace and make end point at the wrong character.
    glsl.insert(end, tail);
    // After the version line and the extension block: the first line that is neither empty nor
    // a preprocessor line.
    size_t head = 0;
    while (head < glsl.size()) {
        const size_t eol = glsl.find('\n', head);
        if (eol == std::string::npos) break;
        // An empty line has head equal to eol and is passed over like a preprocessor line. GLSL
        // wants #version and #extension ahead of declarations, so the uniforms must not land among
        // them.
        if (head != eol && glsl[head] != '#') break;
        head = eol + 1;
    }
    glsl.insert(head, uniforms);
    return true;
}

// Runs after the depth and Y fixups that SPIRV-Cross adds to main, so the clip distance first
// undoes both to get back the Direct3D position. With w = 1, a depth of 0.25 has become 2 * 0.25 -
// 1 = -0.5, and (-0.5 + 1) * 0.5 gives 0.25 again. The pixel offset is added after the clip
// distance, which therefore does not see it, and is multiplied by w so that the perspective divide
// leaves a constant shift.
const char* VertexTail()
{
    return "    gl_ClipDistance[0] = dot(vec4(gl_Position.x, -gl_Position.y, (gl_Position.z + gl_Position.w) * 0.5, gl_Position.w), qv_ClipPlane0);\n"
           "    gl_Position.xy += qv_PixelOffset.xy * gl_Position.w;\n";
}

const char* PixelTail()
{
    return "    if (qv_AlphaTest.x != 0.0)\n"
           "    {\n"
           "        float qv_a = floor(clamp(qv_Target0.w, 0.0, 1.0) * 255.0 + 0.5);\n"
           "        int qv_f = int(qv_AlphaTest.y);\n"
           "        float qv_r = qv_AlphaTest.z;\n"
           "        bool qv_pass = qv_f == 8 || (qv_f == 2 && qv_a < qv_r) || (qv_f == 3 && qv_a == qv_r) || (qv_f == 4 && qv_a <= qv_r) || (qv_f == 5 && qv_a > qv_r) || (qv_f == 6 && qv_a != qv_r) || (qv_f == 7 && qv_a >= qv_r);\n"
           "        if (!qv_pass) discard;\n"
           "    }\n";
}

// Removes "<prefix>N) " where it is followed by next ("uniform ", "in ", "out ").
void StripLayouts(std::string& glsl, const std::string& prefix, const std::string& next)
{
    // With the prefix "layout(binding = " and next "uniform ", the text "layout(binding = 3)
    // uniform sampler2D qv_s3;" becomes "uniform sampler2D qv_s3;".
    for (size_t at = 0; (at = glsl.find(prefix, at)) != std::string::npos;) {
        size_t i = at + prefix.size();
        while (i < glsl.size() && std::isdigit(static_cast<unsigned char>(glsl[i]))) ++i;
        // Both the closing ") " and the following keyword must match, so a qualifier with further
        // entries, or one on another kind of declaration, stays. After an erase the search goes on
        // at the same offset, where the keyword now stands.
        if (glsl.compare(i, 2, ") ") == 0 && glsl.compare(i + 2, next.size(), next) == 0) glsl.erase(at, i + 2 - at);
        else at = i;
    }
}

// A flattened register array indexed by a computed value (a skinning shader's bone registers)
// comes out as "vs_c[uint(e) * 1 + 75]": GLSL 3.30 has no uint-by-int product, so such a shader
// would be refused. The index is made signed inside the array's brackets.
void SignedRegisterIndices(std::string& glsl)
{
    // These are the names Translate gives the flattened constant blocks; renaming them there means
    // changing them here too.
    for (const char* array : {"vs_c[", "ps_c["}) {
        const size_t length = std::strlen(array);
        for (size_t at = 0; (at = glsl.find(array, at)) != std::string::npos;) {
            const size_t open = at + length;
            int depth = 1;
            size_t close = open;
            // Counts brackets so that an index which itself reads an array is taken whole: in
            // "vs_c[a[1] + 2]" the first closing bracket only brings depth back to 1.
            while (close < glsl.size() && depth > 0) {
                if (glsl[close] == '[') ++depth;
                else if (glsl[close] == ']') --depth;
                if (depth > 0) ++close;
            }
            // An unclosed bracket means no later match could be complete either, so the scan for
            // this array ends.
            if (close >= glsl.size()) break;
            std::string inside = glsl.substr(open, close - open);
            size_t found = 0;
            bool changed = false;
            while ((found = inside.find("uint(", found)) != std::string::npos) {
                // Only the whole word counts: an identifier that merely ends in "uint" before a
                // parenthesis is left alone.
                if (found == 0 || !(std::isalnum(static_cast<unsigned char>(inside[found - 1])) || inside[found - 1] == '_')) {
                    inside.replace(found, 5, "int(");
                    changed = true;
                }
                ++found;
            }
            // The example above becomes "vs_c[int(e) * 1 + 75]", a product of two ints, which GLSL
            // 3.30 accepts.
            if (changed) glsl.replace(open, close - open, inside);
            // Continues just inside the bracket, not after it, so a register read nested in the
            // index is visited as well.
            at = open;
        }
    }
}

// Ties the SPIRV-Cross context to the scope. The context owns the compiler, the option and
// resource objects and the strings the library returns, so none of them may be used after this is
// destroyed.
struct Cross {
    spvc_context context = nullptr;
    ~Cross()
    {
        if (context) spvc_context_destroy(context);
    }
};

// Reflects on the SPIR-V, gives its variables the names the rest of the renderer looks for, and
// produces the patched GLSL. Renaming, flattening and decoration changes have to come before the
// compile call, which writes the text from them. On false, error holds the reason and out may be
// partly filled.
bool Translate(const std::vector<uint32_t>& spirv, qvShaderStage stage, qvShaderCode& out, std::string& error)
{
    Cross cross;
    spvc_parsed_ir ir = nullptr;
    spvc_compiler compiler = nullptr;
    spvc_compiler_options options = nullptr;
    // Each step needs the handle from the one before, and || stops at the first failure. The
    // compiler takes over ir, so ir must not be used after this condition.
    if (spvc_context_create(&cross.context) != SPVC_SUCCESS || spvc_context_parse_spirv(cross.context, spirv.data(), spirv.size(), &ir) != SPVC_SUCCESS ||
        spvc_context_create_compiler(cross.context, SPVC_BACKEND_GLSL, ir, SPVC_CAPTURE_MODE_TAKE_OWNERSHIP, &compiler) != SPVC_SUCCESS ||
        spvc_compiler_create_compiler_options(compiler, &options) != SPVC_SUCCESS) {
        // If the context itself could not be created there is nobody to ask for a message, hence
        // the fixed text.
        error = cross.context ? spvc_context_get_last_error_string(cross.context) : "SPIRV-Cross start failed";
        return false;
    }
    spvc_compiler_options_set_uint(options, SPVC_COMPILER_OPTION_GLSL_VERSION, 330);
    spvc_compiler_options_set_bool(options, SPVC_COMPILER_OPTION_GLSL_ES, SPVC_FALSE);
    spvc_compiler_options_set_bool(options, SPVC_COMPILER_OPTION_GLSL_EMIT_UNIFORM_BUFFER_AS_PLAIN_UNIFORMS, SPVC_TRUE);
    const bool vertex = stage == qvShaderStage::vertex;
    if (vertex) {
        // Direct3D clip depth runs from 0 to w and OpenGL's from -w to w; the first option adds
        // that conversion and the second negates Y. VertexTail reverses both for the clip plane,
        // so a change here needs the same change there.
        spvc_compiler_options_set_bool(options, SPVC_COMPILER_OPTION_FIXUP_DEPTH_CONVENTION, SPVC_TRUE);
        spvc_compiler_options_set_bool(options, SPVC_COMPILER_OPTION_FLIP_VERTEX_Y, SPVC_TRUE);
    }
    spvc_compiler_install_compiler_options(compiler, options);

    spvc_resources resources = nullptr;
    spvc_compiler_create_shader_resources(compiler, &resources);
    const spvc_reflected_resource* list = nullptr;
    size_t count = 0;

    // Constants: $Global holds c registers, our bool block the b registers.
    spvc_resources_get_resource_list_for_type(resources, SPVC_RESOURCE_TYPE_UNIFORM_BUFFER, &list, &count);
    for (size_t i = 0; i < count; ++i) {
        const std::string name = list[i].name ? list[i].name : "";
        spvc_type type = spvc_compiler_get_type_handle(compiler, list[i].base_type_id);
        size_t size = 0;
        spvc_compiler_get_declared_struct_size(compiler, type, &size);
        // The flattened array takes the block type's name.
        const char* flat = name == "qvBools" ? (vertex ? "vs_b" : "ps_b") : (vertex ? "vs_c" : "ps_c");
        spvc_compiler_set_name(compiler, list[i].id, flat);
        spvc_compiler_set_name(compiler, list[i].base_type_id, flat);
        // The block name is the one BoolRegister writes into the source. Any other uniform block
        // is taken to be the c registers.
        if (name == "qvBools") out.usesBool0 = true;
        else out.constantRegisters = int((size + 15) / 16);
        // Flattening turns the block into one vec4 array, so that constants can be uploaded by
        // register number and not by member name.
        if (spvc_compiler_flatten_buffer_block(compiler, list[i].id) != SPVC_SUCCESS) {
            error = spvc_context_get_last_error_string(cross.context);
            return false;
        }
    }

    spvc_resources_get_resource_list_for_type(resources, SPVC_RESOURCE_TYPE_SAMPLED_IMAGE, &list, &count);
    for (size_t i = 0; i < count; ++i) {
        const unsigned unit = spvc_compiler_get_decoration(compiler, list[i].id, SpvDecorationBinding);
        // Only units 0 to 15 are accepted. The number then serves as the bit in samplerMask and as
        // the suffix of the name, so register 3 sets the value 8 and becomes qv_s3.
        if (unit >= 16) {
            error = "sampler register out of range";
            return false;
        }
        out.samplerMask |= 1u << unit;
        spvc_compiler_set_name(compiler, list[i].id, ("qv_s" + std::to_string(unit)).c_str());
    }

    auto semanticOf = [&](spvc_variable_id id) {
        const char* s = spvc_compiler_get_decoration_string(compiler, id, SpvDecorationUserSemantic);
        std::string semantic = s ? s : "";
        // The semantic decoration comes first. Where there is none, the variable's own name stands
        // in, and SplitSemantic splits it in the same way.
        if (semantic.empty() && spvc_compiler_get_name(compiler, id)) semantic = spvc_compiler_get_name(compiler, id);
        return semantic;
    };

    spvc_resources_get_resource_list_for_type(resources, SPVC_RESOURCE_TYPE_STAGE_INPUT, &list, &count);
    for (size_t i = 0; i < count; ++i) {
        std::string name;
        int index = 0;
        SplitSemantic(semanticOf(list[i].id), name, index);
        if (vertex) {
            qvShaderCode::Attribute a;
            // The device finds vertex data by usage and index, so an input that maps to no usage
            // cannot be fed and fails the compile.
            if (!UsageOf(name, a.usage)) {
                error = "vertex input without a known semantic: " + name;
                return false;
            }
            a.usageIndex = uint8_t(index);
            // The name always carries the index: "TEXCOORD" and "TEXCOORD0" both become
            // qv_in_TEXCOORD0. The same string is recorded in out and set on the variable, so the
            // two cannot differ.
            a.name = "qv_in_" + name + std::to_string(index);
            spvc_compiler_set_name(compiler, list[i].id, a.name.c_str());
            spvc_compiler_unset_decoration(compiler, list[i].id, SpvDecorationLocation);
            out.attributes.push_back(a);
        } else {
            spvc_compiler_set_name(compiler, list[i].id, ("qv_v_" + name + std::to_string(index)).c_str());
        }
    }
    spvc_resources_get_resource_list_for_type(resources, SPVC_RESOURCE_TYPE_STAGE_OUTPUT, &list, &count);
    for (size_t i = 0; i < count; ++i) {
        if (vertex) {
            std::string name;
            int index = 0;
            SplitSemantic(semanticOf(list[i].id), name, index);
            // Must be built exactly like the pixel stage's input names above. A varying written as
            // COLOR1 is qv_v_COLOR1 on both sides, and the linker joins them by that name alone.
            spvc_compiler_set_name(compiler, list[i].id, ("qv_v_" + name + std::to_string(index)).c_str());
        } else {
            // Pixel outputs are named by location, since the alpha test added by PixelTail reads
            // qv_Target0 by name.
            const unsigned location = spvc_compiler_get_decoration(compiler, list[i].id, SpvDecorationLocation);
            spvc_compiler_set_name(compiler, list[i].id, ("qv_Target" + std::to_string(location)).c_str());
        }
    }

    const char* text = nullptr;
    if (spvc_compiler_compile(compiler, &text) != SPVC_SUCCESS) {
        error = spvc_context_get_last_error_string(cross.context);
        return false;
    }
    // Copies the text, because text belongs to the context, which is destroyed when this function
    // returns.
    out.glsl = text;
    SignedRegisterIndices(out.glsl);
    // Sampler units are set by name (qv_s<N>), so no binding qualifier needs an extension;
    // varying locations are not part of GLSL 3.30, so the stages meet by name. Fragment outputs
    // keep theirs.
    StripLayouts(out.glsl, "layout(binding = ", "uniform ");
    StripLayouts(out.glsl, "layout(location = ", "in ");
    // Vertex stage only: a pixel shader's outputs need their locations to reach the right render
    // target.
    if (vertex) StripLayouts(out.glsl, "layout(location = ", "out ");
    if (vertex) {
        if (!Inject(out.glsl, "uniform vec4 qv_PixelOffset;\nuniform vec4 qv_ClipPlane0;\n", VertexTail())) {
            error = "no main";
            return false;
        }
        // Attributes keep no location either: the device binds them by semantic.
    } else {
        // PixelTail reads qv_Target0, so a shader that writes no first target still needs the
        // declaration or its GLSL would not compile. It goes directly before main, which keeps it
        // at global scope.
        if (out.glsl.find("qv_Target0") == std::string::npos) qv_ShaderText_ReplaceAll(out.glsl, "void main()", "layout(location = 0) out vec4 qv_Target0;\nvoid main()");
        if (!Inject(out.glsl, "uniform vec4 qv_AlphaTest;\n", PixelTail())) {
            error = "no main";
            return false;
        }
    }
    out.stage = stage;
    return true;
}

// Returns t.size() when only space is left, so callers compare the result with the size before
// they index.
size_t SkipSpace(const std::string& t, size_t i)
{
    while (i < t.size() && std::isspace(static_cast<unsigned char>(t[i]))) ++i;
    return i;
}

// Gives an empty string when no identifier starts at i. i may equal t.size(), but not exceed it,
// because substr would throw.
std::string IdentAt(const std::string& t, size_t i)
{
    size_t e = i;
    while (e < t.size() && qv_ShaderText_IsIdent(t[e])) ++e;
    return t.substr(i, e - i);
}

std::string Upper(std::string s)
{
    for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// Within [begin, end): every semantic ": NAME" whose name is one of from (any case) becomes to.
void ReplaceSemantics(std::string& t, size_t begin, size_t end, std::initializer_list<const char*> from, const char* to)
{
    for (size_t i = begin; i < end && i < t.size(); ++i) {
        if (t[i] != ':' || (i + 1 < t.size() && t[i + 1] == ':')) continue;
        const size_t at = SkipSpace(t, i + 1);
        const std::string name = IdentAt(t, at);
        bool match = false;
        // The whole identifier is compared, so "POSITION1" is not taken for "POSITION".
        for (const char* f : from) match = match || Upper(name) == f;
        if (!match) continue;
        t.replace(at, name.size(), to);
        // Keeps end on the same character as the text grows. Replacing the 8 letters of POSITION
        // with the 11 of SV_Position moves it by 3; without this the last members of a struct
        // would fall outside the range.
        end = end + std::string(to).size() - name.size();
    }
}

// Direct3D 9 lets a pixel shader read its VPOS as a float2; the fragment position it becomes here
// has four components, and a narrower declaration leaves a vec4 assigned to a vec2 that the GLSL
// compiler refuses. Declared float4, the shader's reads of .xy are unchanged.
void WidenPixelPositions(std::string& t)
{
    // Works backwards from each semantic over the colon, the name and the type: in "float2 pos :
    // SV_Position" it arrives at "float2". The step of 11 is the length of the searched word. A
    // half2 widened to float4 shifts the text by one, which leaves the next search on the last
    // letter of the current match, so nothing is found twice.
    for (size_t at = 0; (at = t.find("SV_Position", at)) != std::string::npos; at += 11) {
        size_t colon = at;
        while (colon > 0 && std::isspace(static_cast<unsigned char>(t[colon - 1]))) --colon;
        // A use of the word that is not a semantic, with no colon before it, is passed over.
        if (colon == 0 || t[colon - 1] != ':') continue;
        size_t nameEnd = colon - 1;
        while (nameEnd > 0 && std::isspace(static_cast<unsigned char>(t[nameEnd - 1]))) --nameEnd;
        size_t nameBegin = nameEnd;
        while (nameBegin > 0 && qv_ShaderText_IsIdent(t[nameBegin - 1])) --nameBegin;
        size_t typeEnd = nameBegin;
        while (typeEnd > 0 && std::isspace(static_cast<unsigned char>(t[typeEnd - 1]))) --typeEnd;
        size_t typeBegin = typeEnd;
        while (typeBegin > 0 && qv_ShaderText_IsIdent(t[typeBegin - 1])) --typeBegin;
        const std::string type = t.substr(typeBegin, typeEnd - typeBegin);
        if (type == "float2" || type == "half2") t.replace(typeBegin, type.size(), "float4");
    }
}

// The index of the bracket that closes the one at open.
size_t Closing(const std::string& t, size_t open, char a, char b)
{
    // The bracket at open raises depth to 1, so open must be the offset of an a. For "(a(b)c)"
    // from offset 0 the result is 6, not 4.
    int depth = 0;
    for (size_t i = open; i < t.size(); ++i) {
        if (t[i] == a) ++depth;
        else if (t[i] == b && --depth == 0) return i;
    }
    return std::string::npos;
}

// Register-bound const values become uniforms.
void ConstToUniform(std::string& t)
{
    // Changes only the keyword: "const float4 tint : register(c5);" becomes "uniform float4 tint :
    // register(c5);". A constant with an initialiser, or with no register, keeps its const and its
    // value.
    for (size_t at = 0; (at = t.find("const", at)) != std::string::npos; at += 5) {
        if ((at > 0 && qv_ShaderText_IsIdent(t[at - 1])) || (at + 5 < t.size() && qv_ShaderText_IsIdent(t[at + 5]))) continue;
        const size_t semi = t.find(';', at);
        if (semi == std::string::npos) return;
        // The declaration is taken as everything up to the next semicolon. For a const parameter
        // that stretch runs on into the function's body, which the tests below filter out when it
        // names no register.
        const std::string decl = t.substr(at, semi - at);
        if (decl.find_first_of("{}()=") != std::string::npos && decl.find("register") == std::string::npos) continue;
        const size_t reg = decl.find("register");
        if (reg == std::string::npos || decl.find('=') != std::string::npos) continue;
        const size_t open = SkipSpace(decl, reg + 8);
        if (open >= decl.size() || decl[open] != '(') continue;
        const size_t kind = SkipSpace(decl, open + 1);
        // Only c registers qualify; a b or s register here is not a float constant.
        if (kind >= decl.size() || (decl[kind] != 'c' && decl[kind] != 'C')) continue;
        t.replace(at, 5, "uniform");
    }
}

// "bool NAME : register(b0);" becomes a block of its own, and NAME a test of its first value.
void BoolRegister(std::string& t)
{
    // Handles the first matching declaration and then returns. "bool lit : register(b0);" becomes
    // the qvBools block, and each later "if (lit)" becomes "if ((qv_Bool0.x != 0.0))". A bool that
    // fails any of the checks is left as it stands.
    for (size_t at = 0; (at = t.find("bool", at)) != std::string::npos; at += 4) {
        if ((at > 0 && qv_ShaderText_IsIdent(t[at - 1])) || (at + 4 < t.size() && qv_ShaderText_IsIdent(t[at + 4]))) continue;
        size_t i = SkipSpace(t, at + 4);
        const std::string name = IdentAt(t, i);
        if (name.empty()) continue;
        i = SkipSpace(t, i + name.size());
        if (i >= t.size() || t[i] != ':') continue;
        i = SkipSpace(t, i + 1);
        if (IdentAt(t, i) != "register") continue;
        i = SkipSpace(t, i + 8);
        if (i >= t.size() || t[i] != '(') continue;
        i = SkipSpace(t, i + 1);
        if (Upper(IdentAt(t, i)) != "B0") continue;
        i = SkipSpace(t, i + 2);
        if (i >= t.size() || t[i] != ')') continue;
        i = SkipSpace(t, i + 1);
        if (i >= t.size() || t[i] != ';') continue;
        size_t begin = at;
        const size_t before = t.rfind("uniform", at);
        // A leading "uniform" belongs to the declaration and has to go with it, as it cannot stand
        // in front of a cbuffer. It counts only when nothing but space separates it from "bool".
        if (before != std::string::npos && SkipSpace(t, before + 7) == at) begin = before;
        t.replace(begin, i + 1 - begin, "cbuffer qvBools { float4 qv_Bool0; };");
        // The declaration is gone by now, so this changes only the uses. The parentheses keep the
        // comparison together inside a larger expression such as "!lit".
        qv_ShaderText_ReplaceWord(t, name, "(qv_Bool0.x != 0.0)");
        return;
    }
}

} // namespace

bool qv_ShaderText_IsIdent(char c)
{
    // The cast matters: isalnum is undefined for negative values, which a plain char can hold for
    // bytes above 0x7F.
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

int qv_ShaderText_ReplaceWord(std::string& text, const std::string& word, const std::string& with)
{
    int n = 0;
    if (word.empty()) return 0;
    for (size_t at = 0; (at = text.find(word, at)) != std::string::npos;) {
        const bool left = at == 0 || !qv_ShaderText_IsIdent(text[at - 1]);
        const bool right = at + word.size() >= text.size() || !qv_ShaderText_IsIdent(text[at + word.size()]);
        if (left && right) {
            text.replace(at, word.size(), with);
            // Steps over the inserted text so it is not searched again. Replacing x with
            // "(qv_Bool0.x != 0.0)" would otherwise find its own x and never finish.
            at += with.size();
            ++n;
        } else {
            at += word.size();
        }
    }
    return n;
}

size_t qv_ShaderText_MainEnd(const std::string& glsl)
{
    size_t at = glsl.find("void main()");
    if (at == std::string::npos) return std::string::npos;
    at = glsl.find('{', at);
    int depth = 0;
    // Returns at the brace that brings depth back to zero, so inner blocks of main are passed
    // over. If there is no opening brace, at is npos, the loop does not run and the result is
    // npos.
    for (size_t i = at; i < glsl.size(); ++i) {
        if (glsl[i] == '{') ++depth;
        else if (glsl[i] == '}' && --depth == 0) return i;
    }
    return std::string::npos;
}

int qv_ShaderText_ReplaceAll(std::string& text, const std::string& from, const std::string& with)
{
    int n = 0;
    if (from.empty()) return 0;
    // with may contain from, as when "void main()" is replaced by a declaration followed by "void
    // main()"; moving on by with's length keeps that from repeating forever.
    for (size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += with.size(), ++n) text.replace(at, from.size(), with);
    return n;
}

// Works on the raw source, before the preprocessor, so macros are still unexpanded and text pulled
// in by #include is not rewritten. For a vertex shader only outputs are touched: a POSITION input
// must stay as it is, because Translate looks it up as an attribute.
std::string ShaderCompiler::Rewrite(const std::string& hlsl, qvShaderStage stage, const char* entry)
{
    std::string text = hlsl;
    // A const with a register is a constant the application uploads; the front end would fold it
    // to zero.
    ConstToUniform(text);
    BoolRegister(text);
    if (stage == qvShaderStage::vertex) {
        // POSITION outputs: the members of the struct the entry returns, and out parameters.
        const std::string name(entry);
        for (size_t at = 0; (at = text.find(name, at)) != std::string::npos; at += name.size()) {
            // Takes the first place where the entry's name stands alone on its left and is
            // followed by a parenthesis. That is treated as its definition, and the loop ends
            // after it.
            if ((at > 0 && qv_ShaderText_IsIdent(text[at - 1])) || SkipSpace(text, at + name.size()) >= text.size() || text[SkipSpace(text, at + name.size())] != '(') continue;
            size_t typeEnd = at;
            while (typeEnd > 0 && std::isspace(static_cast<unsigned char>(text[typeEnd - 1]))) --typeEnd;
            size_t typeBegin = typeEnd;
            while (typeBegin > 0 && qv_ShaderText_IsIdent(text[typeBegin - 1])) --typeBegin;
            // In "VS_OUT main(" this is "VS_OUT", the struct to look for below. For a void entry
            // no struct matches, and only its out parameters change.
            const std::string type = text.substr(typeBegin, typeEnd - typeBegin);
            const size_t open = SkipSpace(text, at + name.size());
            const size_t close = Closing(text, open, '(', ')');
            if (close != std::string::npos) {
                // out parameters, one by one
                size_t p = open + 1;
                while (p < close) {
                    size_t comma = p;
                    int depth = 0;
                    // A comma inside parentheses does not end a parameter, so a call or macro with
                    // several arguments stays in one piece.
                    while (comma < close && !(text[comma] == ',' && depth == 0)) {
                        if (text[comma] == '(') ++depth;
                        if (text[comma] == ')') --depth;
                        ++comma;
                    }
                    // In "float4 p : POSITION, out float4 o : POSITION" only the second parameter
                    // starts with "out", so p keeps its semantic and o gets SV_Position.
                    if (IdentAt(text, SkipSpace(text, p)) == "out") {
                        const size_t before = text.size();
                        ReplaceSemantics(text, p, comma, {"POSITION", "POSITION0"}, "SV_Position");
                        // Moves comma along with the text the replacement added; otherwise the
                        // next parameter would start inside this one.
                        comma += text.size() - before;
                    }
                    p = comma + 1;
                }
            }
            // Comes after the parameters on purpose: editing a struct that stands earlier in the
            // text would shift the offsets used above. The search starts from the beginning and
            // stops at the first struct of that name.
            for (size_t s = 0; (s = text.find("struct", s)) != std::string::npos; s += 6) {
                const size_t n = SkipSpace(text, s + 6);
                if (IdentAt(text, n) != type) continue;
                const size_t brace = text.find('{', n);
                const size_t end = brace == std::string::npos ? brace : Closing(text, brace, '{', '}');
                if (end != std::string::npos) ReplaceSemantics(text, brace, end, {"POSITION", "POSITION0"}, "SV_Position");
                break;
            }
            break;
        }
    } else {
        ReplaceSemantics(text, 0, text.size(), {"VPOS"}, "SV_Position");
        // Needs the line above to have run, since it searches for SV_Position and not for VPOS.
        WidenPixelPositions(text);
    }
    return text;
}

// Runs the whole chain for one shader and stops at the first step that fails, with that step's log
// or message in error. include may be null for a shader that includes nothing. out is replaced
// even when the result is false.
bool ShaderCompiler::Compile(const std::string& hlsl, qvShaderStage stage, const char* entry, const std::vector<qvShaderMacro>& macros, IShaderInclude* include, qvShaderCode& out, std::string& error)
{
    InitGlslang();
    // Translate only adds to out, setting mask bits and appending attributes, so values left from
    // an earlier shader would mix with the new ones.
    out = {};
    const EShLanguage language = stage == qvShaderStage::vertex ? EShLangVertex : EShLangFragment;
    const std::string text = Rewrite(hlsl, stage, entry);
    std::string preamble;
    // A macro named FOG with value 1 gives "#define FOG 1". The preamble is read ahead of the
    // source, so the shader's own #if lines see it.
    for (const qvShaderMacro& m : macros) preamble += "#define " + m.name + " " + m.value + "\n";

    glslang::TShader shader(language);
    // TShader keeps these pointers and does not copy the characters, so text, strings, preamble
    // and entry must all stay alive and unchanged until parsing is over.
    const char* strings[] = {text.c_str()};
    shader.setStrings(strings, 1);
    shader.setPreamble(preamble.c_str());
    shader.setEntryPoint(entry);
    shader.setSourceEntryPoint(entry);
    shader.setEnvInput(glslang::EShSourceHlsl, language, glslang::EShClientVulkan, 100);
    shader.setEnvClient(glslang::EShClientVulkan, glslang::EShTargetVulkan_1_0);
    shader.setEnvTarget(glslang::EShTargetSpv, glslang::EShTargetSpv_1_0);
    // Makes glslang write each semantic into the SPIR-V as a decoration. Translate reads those to
    // name attributes and varyings; without them it would fall back to variable names, which need
    // not agree between stages.
    shader.setEnvTargetHlslFunctionality1();
    shader.setHlslIoMapping(true);
    // Gives bindings to resources that declare no register; Translate reads the binding as the
    // sampler unit.
    shader.setAutoMapBindings(true);
    shader.setAutoMapLocations(true);
    const EShMessages messages = EShMessages(EShMsgSpvRules | EShMsgVulkanRules | EShMsgReadHlsl | EShMsgHlslOffsets | EShMsgHlslDX9Compatible);
    Includer includer(include);
    if (!shader.parse(GetDefaultResources(), 100, false, messages, includer)) {
        error = shader.getInfoLog();
        return false;
    }
    // Declared after shader so that it is destroyed first: glslang requires a program to go before
    // the shaders linked into it.
    glslang::TProgram program;
    program.addShader(&shader);
    // mapIO works on the linked program, so the order is fixed. It assigns the bindings and
    // locations that end up in the SPIR-V.
    if (!program.link(messages) || !program.mapIO()) {
        error = program.getInfoLog();
        return false;
    }
    std::vector<uint32_t> spirv;
    glslang::SpvOptions options;
    options.disableOptimizer = true;
    glslang::GlslangToSpv(*program.getIntermediate(language), spirv, &options);
    if (spirv.empty()) {
        error = "no SPIR-V";
        return false;
    }
    return Translate(spirv, stage, out, error);
}

} // namespace QV

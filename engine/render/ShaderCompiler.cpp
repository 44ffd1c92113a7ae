#include "engine/render/ShaderCompiler.h"

// The installed headers show the HLSL switches only to builds that say they have HLSL.
#define ENABLE_HLSL 1
#include <glslang/Public/ResourceLimits.h>
#include <glslang/Public/ShaderLang.h>
#include <glslang/SPIRV/GlslangToSpv.h>
#include <spirv_cross/spirv_cross_c.h>

#include <cctype>
#include <mutex>
#include <regex>

namespace QV {

namespace {

std::once_flag g_init;

void InitGlslang()
{
    std::call_once(g_init, [] { glslang::InitializeProcess(); });
}

class Includer : public glslang::TShader::Includer {
public:
    explicit Includer(IShaderInclude* source) : m_source(source) {}
    IncludeResult* includeLocal(const char* name, const char*, size_t) override { return Find(name); }
    IncludeResult* includeSystem(const char* name, const char*, size_t) override { return Find(name); }
    void releaseInclude(IncludeResult* result) override
    {
        if (!result) return;
        delete static_cast<std::string*>(result->userData);
        delete result;
    }

private:
    IncludeResult* Find(const char* name)
    {
        if (!m_source) return nullptr;
        auto* text = new std::string;
        if (!m_source->Open(name, *text)) {
            delete text;
            return nullptr;
        }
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
    for (char& c : name) c = char(std::toupper(static_cast<unsigned char>(c)));
    index = digits < semantic.size() ? std::atoi(semantic.c_str() + digits) : 0;
}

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

// The text of main()'s body end, where the injected lines go.
size_t MainEnd(const std::string& glsl)
{
    size_t at = glsl.find("void main()");
    if (at == std::string::npos) return std::string::npos;
    at = glsl.find('{', at);
    int depth = 0;
    for (size_t i = at; i < glsl.size(); ++i) {
        if (glsl[i] == '{') ++depth;
        else if (glsl[i] == '}' && --depth == 0) return i;
    }
    return std::string::npos;
}

// Inserts the injected uniforms after the version and extension lines, and the lines at main's
// end; early returns in main are rare in translated code, so those are turned into jumps to the end.
bool Inject(std::string& glsl, const std::string& uniforms, const std::string& tail)
{
    const size_t end = MainEnd(glsl);
    if (end == std::string::npos) return false;
    glsl.insert(end, tail);
    // After the version line and the extension block: the first line that is neither empty nor
    // a preprocessor line.
    size_t head = 0;
    while (head < glsl.size()) {
        const size_t eol = glsl.find('\n', head);
        if (eol == std::string::npos) break;
        if (head != eol && glsl[head] != '#') break;
        head = eol + 1;
    }
    glsl.insert(head, uniforms);
    return true;
}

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

struct Cross {
    spvc_context context = nullptr;
    ~Cross()
    {
        if (context) spvc_context_destroy(context);
    }
};

bool Translate(const std::vector<uint32_t>& spirv, qvShaderStage stage, qvShaderCode& out, std::string& error)
{
    Cross cross;
    spvc_parsed_ir ir = nullptr;
    spvc_compiler compiler = nullptr;
    spvc_compiler_options options = nullptr;
    if (spvc_context_create(&cross.context) != SPVC_SUCCESS || spvc_context_parse_spirv(cross.context, spirv.data(), spirv.size(), &ir) != SPVC_SUCCESS ||
        spvc_context_create_compiler(cross.context, SPVC_BACKEND_GLSL, ir, SPVC_CAPTURE_MODE_TAKE_OWNERSHIP, &compiler) != SPVC_SUCCESS ||
        spvc_compiler_create_compiler_options(compiler, &options) != SPVC_SUCCESS) {
        error = cross.context ? spvc_context_get_last_error_string(cross.context) : "SPIRV-Cross start failed";
        return false;
    }
    spvc_compiler_options_set_uint(options, SPVC_COMPILER_OPTION_GLSL_VERSION, 330);
    spvc_compiler_options_set_bool(options, SPVC_COMPILER_OPTION_GLSL_ES, SPVC_FALSE);
    spvc_compiler_options_set_bool(options, SPVC_COMPILER_OPTION_GLSL_EMIT_UNIFORM_BUFFER_AS_PLAIN_UNIFORMS, SPVC_TRUE);
    const bool vertex = stage == qvShaderStage::vertex;
    if (vertex) {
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
        if (name == "qvBools") out.usesBool0 = true;
        else out.constantRegisters = int((size + 15) / 16);
        if (spvc_compiler_flatten_buffer_block(compiler, list[i].id) != SPVC_SUCCESS) {
            error = spvc_context_get_last_error_string(cross.context);
            return false;
        }
    }

    spvc_resources_get_resource_list_for_type(resources, SPVC_RESOURCE_TYPE_SAMPLED_IMAGE, &list, &count);
    for (size_t i = 0; i < count; ++i) {
        const unsigned unit = spvc_compiler_get_decoration(compiler, list[i].id, SpvDecorationBinding);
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
            if (!UsageOf(name, a.usage)) {
                error = "vertex input without a known semantic: " + name;
                return false;
            }
            a.usageIndex = uint8_t(index);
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
            spvc_compiler_set_name(compiler, list[i].id, ("qv_v_" + name + std::to_string(index)).c_str());
        } else {
            const unsigned location = spvc_compiler_get_decoration(compiler, list[i].id, SpvDecorationLocation);
            spvc_compiler_set_name(compiler, list[i].id, ("qv_Target" + std::to_string(location)).c_str());
        }
    }

    const char* text = nullptr;
    if (spvc_compiler_compile(compiler, &text) != SPVC_SUCCESS) {
        error = spvc_context_get_last_error_string(cross.context);
        return false;
    }
    out.glsl = text;
    // Sampler units are set by name (qv_s<N>), so no binding qualifier needs an extension.
    out.glsl = std::regex_replace(out.glsl, std::regex(R"(layout\(binding = \d+\) uniform)"), "uniform");
    // Varying locations are not part of GLSL 3.30: the stages meet by name.
    out.glsl = std::regex_replace(out.glsl, std::regex(R"(layout\(location = \d+\) (out|in) )"), vertex ? "$1 " : "$1 ");
    if (vertex) {
        if (!Inject(out.glsl, "uniform vec4 qv_PixelOffset;\nuniform vec4 qv_ClipPlane0;\n", VertexTail())) {
            error = "no main";
            return false;
        }
        // Attributes keep no location either: the device binds them by semantic.
    } else {
        // The colour output keeps its location, so restore it for the fragment outputs.
        out.glsl = std::regex_replace(out.glsl, std::regex(R"(\nout (\w+) qv_Target(\d+);)"), "\nlayout(location = $2) out $1 qv_Target$2;");
        if (out.glsl.find("qv_Target0") == std::string::npos) out.glsl = std::regex_replace(out.glsl, std::regex(R"(void main\(\))"), "layout(location = 0) out vec4 qv_Target0;\nvoid main()");
        if (!Inject(out.glsl, "uniform vec4 qv_AlphaTest;\n", PixelTail())) {
            error = "no main";
            return false;
        }
    }
    out.stage = stage;
    return true;
}

// Replaces ": POSITION" (any case, index 0) inside the struct named type.
void RewriteStructSemantic(std::string& text, const std::string& type, const std::regex& from, const char* to)
{
    const std::regex head("struct\\s+" + type + "\\s*\\{");
    std::smatch m;
    if (!std::regex_search(text, m, head)) return;
    const size_t begin = size_t(m.position(0) + m.length(0));
    const size_t end = text.find('}', begin);
    if (end == std::string::npos) return;
    std::string body = text.substr(begin, end - begin);
    body = std::regex_replace(body, from, to);
    text.replace(begin, end - begin, body);
}

} // namespace

std::string ShaderCompiler::Rewrite(const std::string& hlsl, qvShaderStage stage, const char* entry)
{
    std::string text = hlsl;
    // A const with a register is a constant the application uploads; the front end would fold it
    // to zero.
    text = std::regex_replace(text, std::regex(R"(\bconst\s+((?:float|int|bool|half)\w*\s+\w+(?:\s*\[\s*\d+\s*\])?\s*:\s*register\s*\(\s*[cC]\d+\s*\)))"), "uniform $1");
    // The bool register b0 lives in a block of its own.
    std::smatch m;
    const std::regex boolDecl(R"((?:uniform\s+)?bool\s+(\w+)\s*:\s*register\s*\(\s*[bB]0\s*\)\s*;)");
    if (std::regex_search(text, m, boolDecl)) {
        const std::string name = m[1];
        text = std::regex_replace(text, boolDecl, "cbuffer qvBools { float4 qv_Bool0; };\nstatic const bool qv_Bool0Unused = false;");
        text = std::regex_replace(text, std::regex("\\b" + name + "\\b"), "(qv_Bool0.x != 0.0)");
    }
    const std::regex position(R"(:\s*POSITION0?\b)", std::regex::icase);
    if (stage == qvShaderStage::vertex) {
        // The output struct is the return type of the entry.
        const std::regex signature("(\\w+)\\s+" + std::string(entry) + "\\s*\\(");
        if (std::regex_search(text, m, signature)) RewriteStructSemantic(text, m[1], position, ": SV_Position");
        text = std::regex_replace(text, std::regex(R"((\bout\s+float4\s+\w+\s*):\s*POSITION0?\b)", std::regex::icase), "$1: SV_Position");
    } else {
        text = std::regex_replace(text, std::regex(R"(:\s*VPOS\b)", std::regex::icase), ": SV_Position");
    }
    return text;
}

bool ShaderCompiler::Compile(const std::string& hlsl, qvShaderStage stage, const char* entry, const std::vector<qvShaderMacro>& macros, IShaderInclude* include, qvShaderCode& out, std::string& error)
{
    InitGlslang();
    out = {};
    const EShLanguage language = stage == qvShaderStage::vertex ? EShLangVertex : EShLangFragment;
    const std::string text = Rewrite(hlsl, stage, entry);
    std::string preamble;
    for (const qvShaderMacro& m : macros) preamble += "#define " + m.name + " " + m.value + "\n";

    glslang::TShader shader(language);
    const char* strings[] = {text.c_str()};
    shader.setStrings(strings, 1);
    shader.setPreamble(preamble.c_str());
    shader.setEntryPoint(entry);
    shader.setSourceEntryPoint(entry);
    shader.setEnvInput(glslang::EShSourceHlsl, language, glslang::EShClientVulkan, 100);
    shader.setEnvClient(glslang::EShClientVulkan, glslang::EShTargetVulkan_1_0);
    shader.setEnvTarget(glslang::EShTargetSpv, glslang::EShTargetSpv_1_0);
    shader.setEnvTargetHlslFunctionality1();
    shader.setHlslIoMapping(true);
    shader.setAutoMapBindings(true);
    shader.setAutoMapLocations(true);
    const EShMessages messages = EShMessages(EShMsgSpvRules | EShMsgVulkanRules | EShMsgReadHlsl | EShMsgHlslOffsets | EShMsgHlslDX9Compatible);
    Includer includer(include);
    if (!shader.parse(GetDefaultResources(), 100, false, messages, includer)) {
        error = shader.getInfoLog();
        return false;
    }
    glslang::TProgram program;
    program.addShader(&shader);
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

// QV::ShaderCompiler: turns the renderer's HLSL (Direct3D 9 dialect) into the GLSL 3.30 that the
// OpenGL back end links. The text is first rewritten where the front end reads Direct3D 9 HLSL
// differently (register-bound const values, POSITION outputs, VPOS, the bool register), then
// glslang's HLSL front end makes SPIR-V and SPIRV-Cross writes GLSL: the global constants become
// one vec4 array per stage indexed by register (vs_c, ps_c), varyings are named by semantic so
// the stages meet by name, vertex inputs are recorded by semantic, samplers are named qv_s<N> by
// their register. Every vertex shader ends with the Direct3D pixel-centre offset, clip plane 0
// and the Y flip into our render targets; every pixel shader ends with the alpha test.
// Thread-safe; compiling takes no render lock.
#pragma once

#include "engine/render/GfxDevice.h"

#include <string>
#include <vector>

namespace QV {

struct qvShaderMacro {
    std::string name;
    std::string value;
};

// Serves #include files to the compiler.
class IShaderInclude {
public:
    virtual ~IShaderInclude() = default;
    virtual bool Open(const std::string& name, std::string& text) = 0;
};

class ShaderCompiler {
public:
    // False with the compiler's messages in error when the text does not compile.
    static bool Compile(const std::string& hlsl, qvShaderStage stage, const char* entry, const std::vector<qvShaderMacro>& macros, IShaderInclude* include, qvShaderCode& out, std::string& error);
    // The text rewrites of the first step, exposed for tests.
    static std::string Rewrite(const std::string& hlsl, qvShaderStage stage, const char* entry);
};

// Text helpers of the shader rewrites (plain scanning: identifiers are [A-Za-z0-9_]).
bool qv_ShaderText_IsIdent(char c);
// Every whole-word occurrence of word becomes with; returns how many.
int qv_ShaderText_ReplaceWord(std::string& text, const std::string& word, const std::string& with);
// Every occurrence of from becomes with.
int qv_ShaderText_ReplaceAll(std::string& text, const std::string& from, const std::string& with);
// Offset of the brace closing main()'s body, or npos when the text has no main().
size_t qv_ShaderText_MainEnd(const std::string& glsl);

} // namespace QV

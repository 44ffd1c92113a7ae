// QV::ShaderIncludeLoader: serves #include requests of pixel-shader compilation. Two include
// files are built in ("HLSL_Util.h" and "HLSL_Lighting.h") and never touch the file system; any
// other name is read through the file layer, each time it is asked for. The built-in table is
// filled on first use.
#pragma once

#include "engine/render/ShaderCompiler.h"

namespace QV {

class ShaderIncludeLoader : public IShaderInclude {
public:
    bool Open(const std::string& name, std::string& text) override;
    // The built-in text of name, or none.
    static const std::string* BuiltIn(const std::string& name);
    // How many includes were read from files (for tests).
    static int FileReads();
};

} // namespace QV

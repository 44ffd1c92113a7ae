// Material2 definition files (".MT2"): XML that lists a material's passes and shadow pass with
// their blend, depth and stencil state, samplers, textures, named constants, coordinate sources,
// the requirement flags that drive the shader generator, and hand-written shader code. The
// reader (QV::Mat2XMLHandler) writes straight into the material; element names match exactly and
// case-sensitively wherever they stand. Definitions may build on others ("BasedOffOf", at most 8
// deep, never on themselves). Values outside the material's slots (a fourth pass, a fifth render
// target, a seventeenth sampler or texture, a file name over 259 characters) are refused with a
// log line naming the file.
#pragma once

#include "engine/data/XmlHandler.h"
#include "engine/render/Material.h"

#include <cstdint>
#include <string>

namespace QV {

class Mat2XMLHandler : public XMLHandler<std::string> {
public:
    Mat2XMLHandler(Material* material, const std::string& source, const Mat2XMLHandler* parent = nullptr);

    void startElement(const std::string& uri, const std::string& localName, const std::string& qName, const XMLAttributes<std::string>& attributes) override;
    void endElement(const std::string& uri, const std::string& localName, const std::string& qName) override;
    void characters(const std::string& text) override;

    // The handler state the element operations share.
    Material* material;
    std::string source;
    const Mat2XMLHandler* parent;
    int depth;
    bool failed = false;
    RenderingPass* pass = nullptr;
    std::string text;
    // The output record of the current pass: per render target a blend and its switch and a
    // write mask, then alpha-to-coverage and the alpha test.
    qvBlendRecord targetBlend[4];
    bool blendEnable[4] = {true, false, false, false};
    uint32_t writeMask[4] = {0xF, 0xF, 0xF, 0xF};
    bool alphaToCoverage = false;
    bool alphaTest = false;
    uint32_t alphaFunc = CMP_ALWAYS;
    qvBlendRecord blend;
    int blendTarget = 0;
    qvDepthStencilDesc depthStencil;
    qvSamplerDesc sampler;
    int samplerIndex = -1;
    int samplerCount = 0;
    int constantCount = 0;
};

} // namespace QV

// The name tables (exact names; Direct3D 9 values).
int32_t qv_Mat2_ParseBlendFactor(const std::string& name); // -1 for an unknown name
int32_t qv_Mat2_ParseBlendOp(const std::string& name);     // -1
int32_t qv_Mat2_ParseCompareFunc(const std::string& name); // 0
int32_t qv_Mat2_ParseStencilOp(const std::string& name);   // 1 (KEEP)
int32_t qv_Mat2_ParseAddressMode(const std::string& name); // -1
int32_t qv_Mat2_ParseFilter(const std::string& name);      // -1
uint32_t qv_Mat2_ParseWriteMask(const std::string& letters);

// The physics surface material number of a name (installed by the physics side; none gives 0).
void qv_Mat2_SetSubstanceLookup(int (*lookup)(const char* name));

// Parses a definition into the material and rebuilds it: 0 when the material was built.
int qv_Material_ReadDefinition(QV::Material* material, const uint8_t* data, size_t size);

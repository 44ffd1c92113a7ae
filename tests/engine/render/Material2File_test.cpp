// Material2 definition files read through the material loader: switches, pass numbering, blend
// modes per render target, versions, constants, the name tables, sampler entries, textures,
// coordinate sources, depth and stencil, hand-written code, and definitions built on others.
#include "engine/data/FileSystem.h"
#include "engine/render/FakeGfxDevice.h"
#include "engine/render/Image.h"
#include "engine/render/Material2File.h"
#include "engine/render/RenderLock.h"
#include "engine/render/StateCache.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

using namespace QV;

namespace {

// Mounts a private folder as "#MATERIAL", so a test writes a definition as text and loads it by
// name as the engine would.
class Material2FileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        qv_RenderLock_Create();
        qv_Gfx_SetDevice(&device);
        folder = std::filesystem::temp_directory_path() / ("mt2_" + std::to_string(getpid()));
        std::filesystem::create_directories(folder);
        ASSERT_EQ(qv_FileSystem_MountFolder(folder.string(), "#MATERIAL"), 0);
        // An image record under the name the Texture elements use, so they resolve to it with no
        // picture file on disk.
        image = qv_Image_NewRecord("mt2_diffuse");
    }
    void TearDown() override
    {
        // Materials go first because their passes hold references to the image, whose own
        // reference is dropped next.
        for (Material* m : loaded) qv_Material_Release(m);
        qv_Image_Release(image);
        qv_FileSystem_UnmountFolder(folder.string());
        std::filesystem::remove_all(folder);
        qv_Gfx_SetDevice(nullptr);
    }
    // Writes the text to name.mt2 and loads it. The temporary stream is closed before the load
    // starts. Null is returned without being listed, so a test can expect a refusal.
    Material* Load(const char* name, const std::string& body)
    {
        std::ofstream(folder / (std::string(name) + ".mt2"), std::ios::binary) << body;
        Material* m = qv_Material_Load(name);
        if (m) loaded.push_back(m);
        return m;
    }
    Material* Pass(const char* name, const std::string& inside) { return Load(name, "<Material><Pass>" + inside + "</Pass></Material>"); }
    // Gives null when the pass is of another class, which the pass test uses to check the type.
    static Material2RenderingPass* P(Material* m, int i) { return dynamic_cast<Material2RenderingPass*>(m->passes[i]); }

    FakeGfxDevice device;
    std::filesystem::path folder;
    qvImage* image = nullptr;
    std::vector<Material*> loaded;
};

TEST_F(Material2FileTest, SwitchesSetAndClearTheirBits)
{
    // The member pointer picks the flag word, so switches held in different words share one table.
    // Only "TRUE" in capitals counts as true. A missing Value depends on the element: it clears
    // DoubleSided but sets CastsShadows.
    const struct {
        const char* element;
        uint32_t Material::*word;
        uint32_t bit;
        bool set;
    } cases[] = {
        {"<DoubleSided Value=\"TRUE\"/>", &Material::drawFlags, 0x40, true},
        {"<DoubleSided/>", &Material::drawFlags, 0x40, false},
        {"<DoubleSided Value=\"FALSE\"/>", &Material::drawFlags, 0x40, false},
        {"<DoubleSided Value=\"true\"/>", &Material::drawFlags, 0x40, false},
        {"<CastsShadows/>", &Material::drawFlags, 0x2000000, true},
        {"<CastsShadows Value=\"FALSE\"/>", &Material::drawFlags, 0x2000000, false},
        {"<Walkable Value=\"TRUE\"/>", &Material::surfaceFlags, 0x1, true},
    };
    int n = 0;
    for (const auto& c : cases) {
        const std::string name = "switch" + std::to_string(n++);
        Material* m = Pass(name.c_str(), c.element);
        ASSERT_NE(m, nullptr) << c.element;
        EXPECT_EQ((m->*c.word & c.bit) != 0, c.set) << c.element;
    }
    // Elements apply in order, so the second Translucent, without a Value, clears what the first
    // one set. The mask 0x1007 covers fog 0x1, time 0x1000 and the bits that must stay clear, 0x4
    // among them.
    Material* fog = Pass("fog", "<FogEnabled/><NeedsTimeInfo Value=\"TRUE\"/><Translucent Value=\"TRUE\"/><Translucent/>");
    EXPECT_EQ(fog->passes[0]->requirements.words[0] & 0x1007, 0x1001u);
    EXPECT_NE(fog->passes[0]->requirements.words[1] & 0x800, 0u);
    EXPECT_NE(fog->buildFlags & 0x8, 0u); // fog marks the build flags at the rebuild
    // A requirement outside a pass changes nothing; a material switch works anywhere.
    Material* outside = Load("outside", "<Material><NeedsTimeInfo Value=\"TRUE\"/><Unpickable Value=\"TRUE\"/><Pass/></Material>");
    EXPECT_EQ(outside->passes[0]->requirements.words[0] & 0x1000, 0u);
    EXPECT_NE(outside->drawFlags & 0x4000, 0u);
}

TEST_F(Material2FileTest, PassesVersionsAndBlendTargets)
{
    // Pass numbers count from 0, so Number 2 is the third pass. Number 3 leaves the count at 3.
    Material* m = Load("passes", "<Material><Version>2.3</Version><Pass/><Pass/><Pass Number=\"2\">"
                                 "<BlendMode ColSrcOption=\"ONE\" RenderTarget=\"1\"/><BlendMode ColSrcOption=\"ZERO\" ColDestOption=\"SRC1_ALPHA\"/>"
                                 "</Pass><Pass Number=\"3\"/></Material>");
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->passCount, 3u);
    for (int i = 0; i < 3; ++i) EXPECT_NE(P(m, i), nullptr);
    // The major version sits in the upper 16 bits and the minor in the lower: 2.3 is 2 << 16 | 3,
    // and a bare 2 has minor 0.
    EXPECT_EQ(m->version, 0x20003u);
    ASSERT_NE(m->passes[2]->output, nullptr);
    // The element for render target 1 must not disturb target 0, which is the one meant when no
    // target is given. An unknown factor parses to -1, stored unsigned as 0xFFFFFFFF.
    EXPECT_EQ(m->passes[2]->output->blend->srcBlend, uint32_t(BLEND_ZERO)); // render target 0, written last
    EXPECT_EQ(m->passes[2]->output->blend->destBlend, 0xFFFFFFFFu);         // "SRC1_ALPHA" has no value
    EXPECT_EQ(Load("major", "<Material><Version>2</Version></Material>")->version, 0x20000u);
    // Text in front of the root element and elements left open both give no material.
    EXPECT_EQ(Load("scrambled", "MT2S<Material/>"), nullptr);
    EXPECT_EQ(Load("broken", "<Material><Pass>"), nullptr);
}

TEST_F(Material2FileTest, ConstantsNeedTheirTypeBeforeTheirValue)
{
    // Attributes are handled in the order written. "a" has its value before its type and is
    // dropped, and "half" is no accepted type, so b, c and d remain.
    Material* m = Pass("constants", "<Constant Alias=\"a\" Value=\"1\" Type=\"float\"/>"
                                    "<Constant Alias=\"b\" Type=\"float2\" Value=\"1 2\"/>"
                                    "<Constant Alias=\"c\" Type=\"float4\" Value=\"1 2 3 4\"/>"
                                    "<Constant Alias=\"b\" Type=\"float3\" Value=\"7 8 9\"/>"
                                    "<Constant Alias=\"d\" Type=\"float\" Value=\"5\"/>"
                                    "<Constant Alias=\"e\" Type=\"half\" Value=\"5\"/>");
    Material2RenderingPass* p = P(m, 0);
    ASSERT_EQ(p->constants.size(), 3u);
    EXPECT_EQ(p->FindConstant("a"), nullptr);
    const qvMaterialConstant* b = p->FindConstant("b");
    // b takes 0 and c takes 1. The second b uses up 2 while keeping its old index, so d gets 3.
    // Type and value are still replaced by the later element.
    EXPECT_EQ(b->registerOffset, 0); // a repeated alias keeps its index
    EXPECT_EQ(b->typeName, "float3");
    EXPECT_EQ(b->value[2], 9.0f);
    EXPECT_EQ(p->FindConstant("d")->registerOffset, 3); // the running number still grew
    // The lookup on the material reaches constants held by its pass.
    EXPECT_EQ(qv_Material_FindParameter(m, "c")->value[3], 4.0f);
    // The type decides how many numbers are read: the third is ignored and its place stays 0.
    Material* two = Pass("float2", "<Constant Alias=\"x\" Type=\"float2\" Value=\"1 2 3\"/>");
    EXPECT_EQ(P(two, 0)->constants[0].value[1], 2.0f);
    EXPECT_EQ(P(two, 0)->constants[0].value[2], 0.0f);
}

TEST_F(Material2FileTest, NameTables)
{
    // Unknown names give -1 for blend factors, blend operations, address modes and filters, but 0
    // for comparisons and 1 for stencil operations. Names are matched by exact case, so "one" is
    // unknown although "ONE" is used above.
    const struct {
        int32_t (*parse)(const std::string&);
        const char* name;
        int32_t value;
    } cases[] = {
        {qv_Mat2_ParseBlendFactor, "SRC1_ALPHA", -1},
        {qv_Mat2_ParseBlendFactor, "INV_BLEND_FACTOR", 15},
        {qv_Mat2_ParseBlendFactor, "one", -1},
        {qv_Mat2_ParseBlendOp, "REV_SUBTRACT", 3},
        {qv_Mat2_ParseBlendOp, "x", -1},
        {qv_Mat2_ParseCompareFunc, "GREATEREQUAL", 7},
        {qv_Mat2_ParseCompareFunc, "x", 0},
        {qv_Mat2_ParseStencilOp, "INCR", 7},
        {qv_Mat2_ParseStencilOp, "x", 1},
        {qv_Mat2_ParseAddressMode, "MIRROR_ONCE", 5},
        {qv_Mat2_ParseAddressMode, "x", -1},
        {qv_Mat2_ParseFilter, "ANISOTROPIC", 3},
        {qv_Mat2_ParseFilter, "x", -1},
    };
    for (const auto& c : cases) EXPECT_EQ(c.parse(c.name), c.value) << c.name;
    // Letters may come in any order: red, green and blue together make 7, and alpha adds 8.
    EXPECT_EQ(qv_Mat2_ParseWriteMask("GBR"), 7u);
    EXPECT_EQ(qv_Mat2_ParseWriteMask("RGBA"), 0xFu);
    EXPECT_EQ(qv_Mat2_ParseWriteMask("NONE"), 0u);
    Material2RenderingPass pass;
    EXPECT_EQ(pass.samplerEntries.size(), 4u);
    // Asking for an entry past the end grows the list to hold it, here from 4 to 7 for index 6. A
    // reference taken earlier may not survive that growth.
    pass.SamplerEntry(6);
    EXPECT_EQ(pass.samplerEntries.size(), 7u);
}

TEST_F(Material2FileTest, SamplersTexturesAndCoordinateSources)
{
    // One pass with an element of each kind. The alias joins a sampler to its texture: both
    // "Diffuse" elements meet at index 0. "*empty" claims an index and an alias but holds no
    // image.
    Material* m = Pass("slots", "<Sampler Alias=\"Diffuse\" Type=\"CUBE\" AddressU=\"MIRROR_ONCE\" MinFilter=\"POINT\"/>"
                                "<Texture FileName=\"mt2_diffuse\"/>"
                                "<Texture Alias=\"Diffuse\" FileName=\"mt2_diffuse\"/>"
                                "<Texture Alias=\"Placeholder\" FileName=\"*empty\"/>"
                                "<TextureCoordSource Alias=\"uv\" Scrolling=\"TRUE\" FlipBook=\"TRUE\" UVStream=\"1\" UsageHintTextureIndex=\"0\"/>"
                                "<TextureCoordSource Alias=\"uv\" FlipBookSelect=\"TRUE\"/>"
                                "<TextureCoordSource Alias=\"second\" Scrolling=\"TRUE\" FlipBook=\"TRUE\"/>"
                                "<DepthStencilState><Depth WriteMask=\"ZERO\" TestFunction=\"GREATER\"/><StencilFront StencilPassOp=\"REPLACE\"/></DepthStencilState>"
                                "<ManualCode>float3 n = TangentToLightingSpace(x);</ManualCode>");
    Material2RenderingPass* p = P(m, 0);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->samplerEntries[0].name, "Diffuse");
    EXPECT_EQ(p->samplerEntries[0].kind, 4);
    ASSERT_NE(p->samplers[0], nullptr);
    EXPECT_EQ(p->samplers[0]->addressU, 5u);
    EXPECT_EQ(p->samplers[0]->minFilter, uint32_t(TEXF_POINT));
    ASSERT_EQ(p->textures.size(), 2u); // the Texture without an alias changed nothing
    EXPECT_EQ(p->textures[0], image);
    EXPECT_EQ(p->textures[1], nullptr);
    EXPECT_EQ(p->aliases[1], "Placeholder");
    // One reference is the fixture's and one the pass's; the texture without an alias took none.
    EXPECT_EQ(image->references, 2);
    // The first "uv" element alone would give kind 5, as "second" does. The repeated alias reuses
    // record 0 and leaves nothing of the earlier settings in its kind.
    EXPECT_EQ(p->sourceRecords[0].kind, 2); // refilled by the second element
    EXPECT_EQ(p->sourceRecords[1].kind, 5); // scrolling and flip-book
    ASSERT_NE(p->depthStencil, nullptr);
    EXPECT_EQ(p->depthStencil->depthWrite, 0);
    EXPECT_EQ(p->depthStencil->depthFunc, uint32_t(CMP_GREATER));
    // The StencilFront element turns the stencil on by being there. The comparison it does not
    // mention is set to pass always.
    EXPECT_EQ(p->depthStencil->stencilEnable, 1);
    EXPECT_EQ(p->depthStencil->stencilPass, uint32_t(STENCILOP_REPLACE));
    EXPECT_EQ(p->depthStencil->stencilFunc, uint32_t(CMP_ALWAYS));
    EXPECT_NE(p->requirements.words[0] & 0x80000000u, 0u);
    EXPECT_EQ(p->code, "float3 n = TangentToLightingSpace(x);");
}

TEST_F(Material2FileTest, DefinitionsBuildOnOthers)
{
    // Written straight to disk, so the base is first read when the derived definition asks for it.
    std::ofstream(folder / "Base.mt2") << "<Material><DoubleSided Value=\"TRUE\"/><Unpickable Value=\"TRUE\"/><Pass><Translucent Value=\"TRUE\"/></Pass></Material>";
    // The base is applied where BasedOffOf stands, so later elements override it. Pass number 0
    // opens the base's pass again instead of adding one: 0x4 from Translucent joins 0x1 from fog,
    // making 0x5.
    Material* m = Load("derived", "<Material><BasedOffOf Name=\"Base\"/><Unpickable Value=\"FALSE\"/><Pass Number=\"0\"><FogEnabled/></Pass></Material>");
    ASSERT_NE(m, nullptr);
    EXPECT_NE(m->drawFlags & 0x40, 0u);   // from the base
    EXPECT_EQ(m->drawFlags & 0x4000, 0u); // overridden after it
    EXPECT_EQ(m->passCount, 1u);
    EXPECT_EQ(m->passes[0]->requirements.words[0] & 0x5, 0x5u);
    // A definition naming itself is the shortest circle. The longer one is entered from outside,
    // from C to A to B and back to A, so comparing only with the first name would not catch it.
    EXPECT_EQ(Load("itself", "<Material><BasedOffOf Name=\"itself\"/></Material>"), nullptr);
    std::ofstream(folder / "loopA.mt2") << "<Material><BasedOffOf Name=\"loopB\"/></Material>";
    std::ofstream(folder / "loopB.mt2") << "<Material><BasedOffOf Name=\"loopA\"/></Material>";
    EXPECT_EQ(Load("loopC", "<Material><BasedOffOf Name=\"loopA\"/></Material>"), nullptr);
}

} // namespace

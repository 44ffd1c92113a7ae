// Material libraries: finding a material by its path through groups and clones, the shared
// record and its count, clone overrides, the checked effect of a clone, rejected libraries, and
// the path helpers.
#include "engine/render/EffectPool.h"
#include "engine/render/FakeGfxDevice.h"
#include "engine/render/Image.h"
#include "engine/render/MaterialLibrary.h"
#include "engine/render/RenderLock.h"
#include "engine/render/StateCache.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace {

// The library most tests load. A clone sits inside its MATERIAL but is addressed beside it, as
// Walls\RedBrick. RedBrick spells TINT differently from its parent on purpose, and Broken names a
// texture that no image record has. MANY_PARAMS is a marker that SetUp replaces with real
// attributes, so this text is not loaded as it stands.
const char* const kLibrary = R"(<MaterialLibrary>
  <Group Name="Walls">
    <MATERIAL Name="Brick" Shader="brick.fx">
      <PARAM tint="1 0 0 1" texDiffuse="library_brick"/>
      <CLONE Name="RedBrick"><PARAM TINT="1 0.5 0.5 1" gloss="0.3"/></CLONE>
      <CLONE Name="Broken"><PARAM texDiffuse="no_such_image"/></CLONE>
    </MATERIAL>
    <MATERIAL Shader="nameless.fx"/>
    <MATERIAL Name="Many" Shader="many.fx">
      <PARAM MANY_PARAMS/>
    </MATERIAL>
  </Group>
</MaterialLibrary>)";

// A small effect for the clones to be checked against. The registers in the Parameter elements
// have to agree with those in the source: tint in c0, texDiffuse in s0.
const char* const kEffect = R"(<Effect><Source><![CDATA[
float4 tint : register(c0);
sampler2D texDiffuse : register(s0);
float4 vs_main(float4 p : POSITION) : POSITION { return p; }
float4 ps_main(float2 uv : TEXCOORD0) : COLOR { return tex2D(texDiffuse, uv) * tint; }
]]></Source>
<Parameter Name="tint" Type="float4" PixelRegister="c0"/>
<Parameter Name="texDiffuse" Type="texture" Sampler="s0"/>
<Technique Name="PC_DX9"><Pass Name="p0" VertexShader="vs_main" PixelShader="ps_main"/></Technique>
</Effect>)";

class MaterialLibraryTest : public ::testing::Test {
protected:
    // Writes the library and its effect into a folder named after the process id, then points the
    // library at them. The image record must exist before RedBrick is loaded, since the clone's
    // check depends on its texture.
    void SetUp() override
    {
        qv_RenderLock_Create();
        qv_Gfx_SetDevice(&device);
        folder = std::filesystem::temp_directory_path() / ("library" + std::to_string(getpid()));
        std::filesystem::create_directories(folder);
        std::string library = kLibrary;
        std::string many;
        // Forty attributes, p0="0" to p39="39", more than the 32 parameters a record keeps.
        for (int i = 0; i < 40; ++i) many += "p" + std::to_string(i) + "=\"" + std::to_string(i) + "\" ";
        // 11 is the length of the marker MANY_PARAMS; the two have to change together.
        library.replace(library.find("MANY_PARAMS"), 11, many);
        Write("lib.xml", library);
        Write("brick.fx", kEffect);
        qv_MaterialLibrary_SetFolder(folder.string().c_str());
        qv_MaterialLibrary_SetFile("lib.xml");
        image = qv_Image_NewRecord("library_brick");
    }
    // The records are cleared first, while the image and the device they may refer to still exist.
    // Look-ups are enabled again because that switch is global and would carry over to the next
    // test.
    void TearDown() override
    {
        qv_MaterialLibrary_Clear();
        qv_MaterialLibrary_Enable(true);
        qv_Image_Release(image);
        std::filesystem::remove_all(folder);
        qv_Gfx_SetDevice(nullptr);
    }
    // The stream is a temporary, so the file is complete and closed when the call returns and can
    // be loaded on the next line. An existing file is replaced, which lets a test swap the
    // library.
    void Write(const char* name, const std::string& text) { std::ofstream(folder / name, std::ios::binary) << text; }
    // Compares names with exact case, so finding "tint" also proves which spelling the record
    // kept. The result points into the record, or is null if there is no such parameter.
    static const std::string* Param(const qvLibraryMaterial* r, const char* name)
    {
        for (const qvLibraryParameter& p : r->parameters)
            if (p.name == name) return &p.value;
        return nullptr;
    }

    QV::FakeGfxDevice device;
    std::filesystem::path folder;
    qvImage* image = nullptr;
};

TEST_F(MaterialLibraryTest, APathTwiceSharesOneRecord)
{
    qvLibraryMaterial* brick = qv_MaterialLibrary_Load("Walls\\Brick");
    ASSERT_NE(brick, nullptr);
    EXPECT_EQ(brick->name, "\\Walls\\Brick");
    EXPECT_EQ(brick->shader, "brick.fx");
    EXPECT_EQ(brick->references, 1);
    EXPECT_EQ(brick->flags[3], QV_LIBRARY_LOADED);
    ASSERT_EQ(brick->parameters.size(), 2u);
    EXPECT_EQ(*Param(brick, "tint"), "1 0 0 1");
    // The current path is the group that holds the material, not the material itself.
    EXPECT_EQ(qv_MaterialLibrary_CurrentPath(), "\\Walls");
    // Paths match without regard to case, and below also with the Materials: prefix. Both
    // spellings must give the same pointer and raise its count, first to 2 and then to 3.
    EXPECT_EQ(qv_MaterialLibrary_Load("walls\\BRICK"), brick);
    EXPECT_EQ(brick->references, 2);
    EXPECT_EQ(qv_MaterialLibrary_Load("Materials:\\Walls\\Brick"), brick);
    EXPECT_EQ(brick->references, 3);
    qv_MaterialLibrary_Release(brick);
    qv_MaterialLibrary_Release(brick);
    qv_MaterialLibrary_Release(brick);
    // A fourth release for three references: the count has to stop at 0 and not go negative.
    qv_MaterialLibrary_Release(brick);
    EXPECT_EQ(brick->references, 0);
    // A record nobody uses stays in the library. Clear is what TearDown relies on to empty it.
    EXPECT_EQ(qv_MaterialLibrary_Count(), 1u);
}

TEST_F(MaterialLibraryTest, ACloneReplacesOrAddsParametersAndChecksItsEffect)
{
    qvLibraryMaterial* red = qv_MaterialLibrary_Load("Walls\\RedBrick");
    ASSERT_NE(red, nullptr);
    EXPECT_EQ(red->flags[3], QV_LIBRARY_CHECK_EFFECT | QV_LIBRARY_LOADED | QV_LIBRARY_CLONE);
    // Two parameters come from the parent and gloss is added. A case-sensitive match would have
    // kept tint and TINT side by side and given four.
    ASSERT_EQ(red->parameters.size(), 3u);
    EXPECT_EQ(*Param(red, "tint"), "1 0.5 0.5 1"); // the clone's TINT replaced it
    EXPECT_EQ(*Param(red, "texDiffuse"), "library_brick");
    EXPECT_EQ(*Param(red, "gloss"), "0.3");
    ASSERT_NE(red->effect, nullptr);
    EXPECT_TRUE(red->effect->valid);
    qv_MaterialLibrary_LostDevice();
    qv_MaterialLibrary_ResetDevice();
    // A lost and a reset device are passed on to the clone's effect, once each.
    EXPECT_EQ(red->effect->effect->lostCalls, 1);
    EXPECT_EQ(red->effect->effect->resetCalls, 1);
    // A clone whose effect fails its check is not kept.
    EXPECT_EQ(qv_MaterialLibrary_Load("Walls\\Broken"), nullptr);
    // Just RedBrick is counted: loading a clone does not add its parent, and Broken has left
    // nothing behind.
    EXPECT_EQ(qv_MaterialLibrary_Count(), 1u);
}

TEST_F(MaterialLibraryTest, RejectedLookUpsAddNothing)
{
    qvLibraryMaterial* many = qv_MaterialLibrary_Load("Walls\\Many");
    ASSERT_NE(many, nullptr);
    // Forty parameters are cut to 32 and the material is still accepted. It loads although many.fx
    // was never written, since the effect check belongs to clones.
    EXPECT_EQ(many->parameters.size(), 32u);
    EXPECT_EQ(qv_MaterialLibrary_Load("Walls\\Nowhere"), nullptr);
    EXPECT_EQ(qv_MaterialLibrary_Load("Walls"), nullptr); // a group, not a material
    EXPECT_EQ(qv_MaterialLibrary_Load(""), nullptr);
    // While look-ups are disabled, even a path that exists in the library gives null.
    qv_MaterialLibrary_Enable(false);
    EXPECT_EQ(qv_MaterialLibrary_Load("Walls\\Brick"), nullptr);
    qv_MaterialLibrary_Enable(true);
    // Has a material at the path asked for, but under the wrong root element, so the root's name
    // is what gets it rejected.
    Write("lib.xml", "<Library><MATERIAL Name=\"Brick\"/></Library>");
    EXPECT_EQ(qv_MaterialLibrary_Load("Brick"), nullptr);
    // Markup that breaks off inside a tag: a library that cannot be parsed yields null.
    Write("lib.xml", "<MaterialLibrary><MATERIAL");
    EXPECT_EQ(qv_MaterialLibrary_Load("Brick"), nullptr);
    // The one record is Many from the start of the test; none of the failed look-ups left an
    // entry.
    EXPECT_EQ(qv_MaterialLibrary_Count(), 1u);
}

TEST_F(MaterialLibraryTest, PathHelpers)
{
    // Normalising puts one separator in front, folds doubled ones, drops a trailing one and
    // removes Materials: wherever it stands. An empty path stays empty and gets no separator.
    const struct {
        const char* in;
        const char* normalised;
    } cases[] = {
        {"Walls\\Brick", "\\Walls\\Brick"},
        {"\\\\Walls\\\\Brick\\", "\\Walls\\Brick"},
        {"Materials:\\Walls\\Brick", "\\Walls\\Brick"},
        {"", ""},
        {"Walls\\Materials:\\Brick", "\\Walls\\Brick"},
    };
    for (const auto& c : cases) EXPECT_EQ(qv_MaterialLibrary_NormalisePath(c.in), c.normalised) << c.in;
    qv_MaterialLibrary_SetFolder("Data\\Libs\\");
    // The folder ends in a separator and the file begins with one, yet the result has a single one
    // between them.
    EXPECT_EQ(qv_MaterialLibrary_ResolvePath("\\lib.xml"), "Data\\Libs\\lib.xml");
    // A path with a drive letter is kept as it is, without the folder in front.
    EXPECT_EQ(qv_MaterialLibrary_ResolvePath("C:\\elsewhere\\lib.xml"), "C:\\elsewhere\\lib.xml");
    // A path that is too long gives an empty string, not a shortened path that could name another
    // file.
    EXPECT_EQ(qv_MaterialLibrary_ResolvePath(std::string(600, 'a').c_str()), "");
}

} // namespace

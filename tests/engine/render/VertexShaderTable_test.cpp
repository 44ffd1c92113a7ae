// The generated vertex-shader table on the recording fake device: the empty entry 0, stable
// indices, the look-up over every key field (whole table or a list of indices) and binding.
#include "engine/render/FakeGfxDevice.h"
#include "engine/render/ShaderCache.h"
#include "engine/render/StateCache.h"
#include "engine/render/VertexFormat.h"
#include "engine/render/VertexShaderTable.h"

#include <gtest/gtest.h>

using namespace QV;

namespace {

// Drives the generated shader table with a fake device and a key held in two places: the fixture's
// format, layout, sources and requirements, and the global features, pass flags and vertex lights.
// Add appends an entry and stamps the current key on it; Find looks the current key up, so a test
// changes a field between the two and sees which index comes back. Table, declarations and globals
// outlive a test, which is why SetUp sets them anew before each one.
class VertexShaderTableTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        qv_Gfx_SetDevice(&device);
        qv_VertexDeclarations_Clear();
        qv_VertexShaderTable_Reset();
        qvShaderFeatures = 0x0C;
        qvRenderPassFlags = 0;
        qvVertexLights = {};
        qvVertexLights.count = 2;
        qvVertexLights.kinds[0] = 1;
        layout.key[0] = 1;
        layout.key[27] = 9;
        sources.bytes[0] = 0x08;
        requirements.words[1] = 0x10000000;
    }
    void TearDown() override
    {
        qv_VertexShaderTable_Reset();
        qv_VertexDeclarations_Clear();
        qvShaderFeatures = 0;
        qvVertexLights = {};
        // The device is a member and dies with the fixture, so the global pointer must not keep
        // it. It is cleared last, after the clean-up calls.
        qv_Gfx_SetDevice(nullptr);
    }
    int Add()
    {
        // Appending does not look for an equal key, so two calls with the same key give two
        // entries. Shader and declaration stay empty until a test fills them.
        const int index = qv_VertexShaderTable_Append();
        qv_VertexShaderEntry_SetKey(*qv_VertexShaderTable_Entry(index), format, layout, sources, requirements);
        return index;
    }
    int Find() { return qv_VertexShaderTable_Find(format, layout, sources, requirements); }

public:
    // Public because the change functions in the field test reach these members through a
    // VertexShaderTableTest reference, which protected access would not allow from the derived
    // test class.
    FakeGfxDevice device;
    qvVertexFormat format = 0x4 | 1u << 7 | 1u << 13;
    qvLightLayout layout;
    qvTexCoordSources sources;
    qvShaderRequirements requirements;
};

TEST_F(VertexShaderTableTest, EntryZeroIsEmptyAndIndicesStayStable)
{
    EXPECT_EQ(qv_VertexShaderTable_Count(), 1u);
    EXPECT_EQ(qv_VertexShaderTable_Entry(0), nullptr);
    EXPECT_EQ(Find(), 0);
    const int first = Add();
    EXPECT_EQ(first, 1);
    qvVertexShaderEntry* entry = qv_VertexShaderTable_Entry(first);
    EXPECT_EQ(entry->shader, nullptr);
    EXPECT_EQ(entry->declaration, 0);
    EXPECT_EQ(qv_VertexShaderTable_Append(), 2);
    EXPECT_EQ(qv_VertexShaderTable_Entry(2)->format, 0u); // appended zero-filled
    EXPECT_EQ(qv_VertexShaderTable_Entry(3), nullptr);
    EXPECT_EQ(qv_VertexShaderTable_Entry(-1), nullptr);
    EXPECT_EQ(qv_VertexShaderTable_Entry(first)->passFlags, 0u);
    EXPECT_EQ(Find(), first);
    qv_VertexShaderTable_Reset();
    EXPECT_EQ(qv_VertexShaderTable_Count(), 1u);
}

// Each key field on its own tells entries apart: changing one finds nothing, and an entry made
// under the changed key is found instead (the depth pass case: only the pass flags differ).
TEST_F(VertexShaderTableTest, EveryKeyFieldTakesPartInTheLookUp)
{
    const int base = Add();
    struct Case {
        const char* name;
        void (*change)(VertexShaderTableTest&);
    };
    // The light kind is changed in slot 7 while the count is 2, so a look-up that compared just
    // the counted kinds would fail here.
    const Case cases[] = {
        {"pass flags", [](VertexShaderTableTest&) { qvRenderPassFlags = 0x80; }},
        {"features", [](VertexShaderTableTest&) { qvShaderFeatures ^= 0x2000; }},
        {"vertex light count", [](VertexShaderTableTest&) { qvVertexLights.count = 3; }},
        {"vertex light kind", [](VertexShaderTableTest&) { qvVertexLights.kinds[7] = 3; }},
        {"texture sources", [](VertexShaderTableTest& t) { t.sources.bytes[7] = 0x40; }},
        {"light layout's last byte", [](VertexShaderTableTest& t) { t.layout.key[27] = 0; }},
        {"requirement word 0", [](VertexShaderTableTest& t) { t.requirements.words[0] = 1; }},
        {"vertex format", [](VertexShaderTableTest& t) { t.format |= 1u << 11; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const qvVertexFormat savedFormat = format;
        const qvLightLayout savedLayout = layout;
        const qvTexCoordSources savedSources = sources;
        const qvShaderRequirements savedRequirements = requirements;
        const qvVertexLightList lights = qvVertexLights;
        const uint16_t features = qvShaderFeatures;
        c.change(*this);
        // Entries from earlier rows stay in the table, so a new row must produce a key that no row
        // before it made. The eight rows leave entries 2 to 9 beside base, which is 1.
        EXPECT_EQ(Find(), 0);
        const int other = Add();
        EXPECT_EQ(Find(), other);
        // Back to the first key: the first entry again.
        format = savedFormat, layout = savedLayout, sources = savedSources, requirements = savedRequirements;
        qvVertexLights = lights, qvShaderFeatures = features, qvRenderPassFlags = 0;
        EXPECT_EQ(Find(), base);
    }
    // The lights themselves are not key data.
    layout.lights.push_back(nullptr);
    EXPECT_EQ(Find(), base);
}

TEST_F(VertexShaderTableTest, ListLookUpKeepsItsOrderAndPassesOverBadIndices)
{
    const int a = Add();
    const int b = Add(); // the same key twice: the list decides which is found
    const int list[] = {0, 99, -4, b, a};
    // 0, 99 and -4 are passed over, and b, which is 2, is returned ahead of a, which is 1. The
    // search over the whole table at the end returns the lower index.
    EXPECT_EQ(qv_VertexShaderTable_Find(format, layout, sources, requirements, list, std::size(list)), b);
    const int none[] = {0, 99};
    EXPECT_EQ(qv_VertexShaderTable_Find(format, layout, sources, requirements, none, std::size(none)), 0);
    // With a null list and length 3 the result is 0: the list is not read, and the search does not
    // widen to the whole table.
    EXPECT_EQ(qv_VertexShaderTable_Find(format, layout, sources, requirements, nullptr, 3), 0);
    EXPECT_EQ(Find(), a);
}

TEST_F(VertexShaderTableTest, BindSendsDeclarationThenShaderAndSkipsIncompleteEntries)
{
    GfxShaderPtr shader = device.CreateShader(qvShaderCode{});
    const int complete = Add();
    // The entry takes a plain pointer, so the local owner has to live as long as the entry can be
    // bound. The release at the end of the test runs while it still does.
    qv_VertexShaderTable_Entry(complete)->shader = shader.get();
    qv_VertexShaderTable_Entry(complete)->declaration = qv_GetVertexDeclaration(format);
    const int noShader = Add();
    qv_VertexShaderTable_Entry(noShader)->declaration = qv_GetVertexDeclaration(format);
    const int noDeclaration = Add();
    qv_VertexShaderTable_Entry(noDeclaration)->shader = shader.get();

    device.ClearLog();
    for (int index : {0, noShader, noDeclaration, 42}) qv_VertexShader_Bind(index);
    EXPECT_TRUE(device.log().empty());

    qv_VertexShader_Bind(complete);
    ASSERT_EQ(device.log().size(), 2u);
    EXPECT_EQ(device.log()[0].kind, qvGfxCall::declaration);
    EXPECT_EQ(device.log()[1].kind, qvGfxCall::vertexShader);
    EXPECT_EQ(device.vertexShader, shader.get());
    device.ClearLog();
    qv_VertexShader_Bind(complete); // already bound: the caches send nothing
    EXPECT_TRUE(device.log().empty());

    qv_VertexShaderTable_Release();
    EXPECT_EQ(device.vertexShader, nullptr);
    EXPECT_EQ(qv_VertexShaderTable_Count(), 1u);
}

} // namespace

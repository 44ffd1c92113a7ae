// Materials: naming and finding, loading with shared references, slots and their transforms,
// copies, the default material, the vertex format a rebuild computes, and the hand-off of a
// material still waiting for images to the loader's queue.
#include "engine/data/FileSystem.h"
#include "engine/render/FakeGfxDevice.h"
#include "engine/render/Image.h"
#include "engine/render/ImageLoader.h"
#include "engine/render/Material.h"
#include "engine/render/RenderLock.h"
#include "engine/render/StateCache.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>
#include <unistd.h>

using namespace QV;

namespace {

int g_binaryReads = 0;
// Stub binary reader. Contents beginning with "bad" return a nonzero code, which the load treats
// as a failed parse; otherwise the byte count is kept in extraValue, so a test can tell that this
// reader received the whole file ("binary bytes" gives 12).
int ReadBinary(Material* m, const uint8_t* data, size_t size)
{
    ++g_binaryReads;
    // The size is tested first, so a file shorter than three bytes is never indexed past its end.
    if (size >= 3 && data[0] == 'b' && data[1] == 'a' && data[2] == 'd') return 59;
    m->extraValue = uint32_t(size);
    return 0;
}

int g_definitionReads = 0;
// Ignores the text it is given and always succeeds. The version it stamps shows that this reader
// ran, and the counter shows whether a second load read the file again.
int ReadDefinition(Material* m, const uint8_t*, size_t)
{
    ++g_definitionReads;
    m->version = 0x20003;
    return 0;
}

// Stands for the emulation rebuild's last step: a slot whose image is still queued leaves the
// material waiting.
int g_emulationRebuilds = 0;
// Looks at the queue at the moment of the call, so the same material can be marked on one rebuild
// and left alone on the next. It only sets the bit; clearing it is left to the code that runs the
// rebuild.
int EmulationRebuild(Material* m, uint32_t)
{
    ++g_emulationRebuilds;
    for (const MaterialTextureSlot& s : m->textureSlots)
        if (s.image && qv_ImageLoader_IsQueued(s.image)) m->buildFlags |= QV_MBF_WAITING_FOR_IMAGES;
    return 0;
}

// Installs the fake device, the stub readers and the stub pass builder around each test. Every
// test must release all the materials it makes, since TearDown compares the list's length with the
// one taken in SetUp.
class MaterialTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        qv_RenderLock_Create();
        qv_Gfx_SetDevice(&device);
        qv_Material_SetFileReaders(ReadBinary, ReadDefinition);
        qv_Material_SetPassBuilders(EmulationRebuild, nullptr);
        g_binaryReads = g_definitionReads = g_emulationRebuilds = 0;
        // The process id keeps test processes running side by side out of each other's folder,
        // which TearDown deletes whole.
        folder = std::filesystem::temp_directory_path() / ("materials" + std::to_string(getpid()));
        std::filesystem::create_directories(folder / "Walls");
        ASSERT_EQ(qv_FileSystem_MountFolder(folder.string(), "#MATERIAL"), 0);
        // Taken as a baseline instead of assuming an empty list, so materials that were there
        // before the test do not count against it.
        baseCount = qv_Material_Count();
    }
    void TearDown() override
    {
        qv_ImageLoader_ClearMaterials();
        qv_FileSystem_UnmountFolder(folder.string());
        std::filesystem::remove_all(folder);
        qv_Material_SetFileReaders(nullptr, nullptr);
        qv_Material_SetPassBuilders(nullptr, nullptr);
        EXPECT_EQ(qv_Material_Count(), baseCount) << "a test left a material on the list";
        // The device is a member of the fixture and is destroyed with it, so the renderer must let
        // go of it here.
        qv_Gfx_SetDevice(nullptr);
    }
    void Write(const std::string& relative, const std::string& bytes)
    {
        // The temporary stream is closed at the end of this statement, so the bytes are on disk
        // before a test loads the file. It makes no folders: only the root and "Walls" exist.
        std::ofstream(folder / relative, std::ios::binary) << bytes;
    }

    FakeGfxDevice device;
    std::filesystem::path folder;
    size_t baseCount = 0;
};

TEST_F(MaterialTest, NamesDropTheirExtensionAndAreFoundByPathOrBaseName)
{
    Material* brick = new Material("Walls\\Brick.mt2");
    Material* plain = new Material("Stone");
    EXPECT_EQ(brick->name, "Walls\\Brick");
    EXPECT_STREQ(brick->baseName(), "Brick");
    EXPECT_STREQ(plain->baseName(), "Stone");

    // Case is ignored, and a bare name matches the base name of a material in a folder. A query
    // with a folder must match the whole stored path, so "floors\\brick" does not fall back to
    // "brick", and a folder name alone finds nothing.
    const struct {
        const char* query;
        Material* expected;
    } cases[] = {
        {"walls\\brick", brick},
        {"WALLS\\BRICK", brick},
        {"brick", brick},
        {"Stone", plain},
        {"walls\\brick.mt2", nullptr}, // lookups are by the stored name, which has no extension
        {"Walls", nullptr},
        {"\\Stone", nullptr},
        {"floors\\brick", nullptr},
    };
    for (const auto& c : cases) EXPECT_EQ(qv_Material_FindByPath(c.query), c.expected) << c.query;

    // A null name leaves the material alive but without a base name, and lookups must cope with
    // such an entry while they walk the list.
    qv_Material_SetName(brick, nullptr);
    EXPECT_EQ(brick->baseName(), nullptr);
    EXPECT_EQ(qv_Material_FindByPath("brick"), nullptr);
    qv_Material_SetName(brick, "x.y"); // the fourth character from the end is not a point
    EXPECT_EQ(brick->name, "x.y");
    qv_Material_Release(brick);
    qv_Material_Release(plain);
}

TEST_F(MaterialTest, ASecondLoadSharesTheMaterialUnlessItIsNotShared)
{
    Write("Walls/Brick.mt2", "<Material/>");
    Write("Tile.mtl", "binary bytes");
    Write("Broken.mtl", "bad");
    Write("Scrambled.mt2", "MT2S....");

    Material* first = qv_Material_Load("Walls\\Brick");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->version, 0x20003u);
    // The count holds the references beyond the first: a new material stands at 0, and the second
    // load raises it to 1. Two loads therefore need two releases.
    EXPECT_EQ(first->RefCount(), 0);
    EXPECT_EQ(qv_Material_Load("walls\\brick"), first);
    EXPECT_EQ(first->RefCount(), 1);
    // Still 1 after two loads: the second, spelled in another case, was answered from the list
    // without reading the file.
    EXPECT_EQ(g_definitionReads, 1);

    Material* tile = qv_Material_Load("Tile.mtl");
    ASSERT_NE(tile, nullptr);
    EXPECT_EQ(tile->extraValue, 12u);
    // With this flag a repeated load still returns the same pointer but adds no reference, so the
    // single release at the end of the test balances both loads.
    tile->drawFlags |= QV_MDF_NOT_SHARED;
    EXPECT_EQ(qv_Material_Load("Tile.mtl"), tile);
    EXPECT_EQ(tile->RefCount(), 0);

    // Taken while first and tile are alive, so the check after the three failing loads sees only
    // what those loads might leave behind.
    const size_t before = qv_Material_Count();
    EXPECT_EQ(qv_Material_Load("Broken.mtl"), nullptr); // a failed parse deletes the new material
    // ReadDefinition accepts any text, so this null cannot come from the stub: the load itself has
    // to turn the file down.
    EXPECT_EQ(qv_Material_Load("Scrambled"), nullptr);
    EXPECT_EQ(qv_Material_Load("Nowhere"), nullptr);
    EXPECT_EQ(qv_Material_Count(), before);

    // Takes the count from 1 to 0 without deleting, which is why first may still be read on the
    // next line. The release after that deletes it.
    qv_Material_Release(first);
    EXPECT_EQ(first->RefCount(), 0);
    qv_Material_Release(first);
    qv_Material_Release(tile);
}

TEST_F(MaterialTest, SlotsGrowWithTransformsAndNewSlotsGetTheirDefaults)
{
    Material* m = new Material("Slots");
    ASSERT_EQ(m->textureSlots.size(), 1u);
    EXPECT_NE(m->buildFlags & QV_MBF_TEXTURE_SLOTS, 0u);
    const float six[6] = {1, 0, 0, 1, 0.5f, 0.25f};
    // Naming slot 3 on a material with one slot grows the list to four, so slots 1 and 2 appear as
    // well, without having been asked for.
    EXPECT_EQ(qv_SetMaterialTransformPtr(m, 3, six), 0);
    ASSERT_EQ(m->textureSlots.size(), 4u);
    // Starts at 1 because slot 0 came with the constructor. The texture coordinate sets alternate:
    // slots 1, 2 and 3 get 1, 0 and 1.
    for (size_t i = 1; i < 4; ++i) {
        const MaterialTextureSlot& s = m->textureSlots[i];
        EXPECT_EQ(s.uvSet, i % 2);
        EXPECT_EQ(s.addressU, 1);
        EXPECT_EQ(s.addressV, 1);
        EXPECT_EQ(s.opacity, 1.0f);
        EXPECT_EQ(s.coordKind, 0);
    }
    ASSERT_TRUE(m->textureSlots[3].transform);
    EXPECT_EQ(m->textureSlots[3].transform[5], 0.25f);
    qv_Material_ClearSlotTransform(m, 3);
    EXPECT_FALSE(m->textureSlots[3].transform);
    EXPECT_EQ(qv_Material_SetTexture(m, 9, nullptr), 4); // out of range: the slot count
    // Dropping to no slots must also clear the build flag that the constructor's single slot had
    // set.
    qv_Material_SetTextureSlotCount(m, 0);
    EXPECT_EQ(m->buildFlags & QV_MBF_TEXTURE_SLOTS, 0u);
    qv_Material_Release(m);
}

TEST_F(MaterialTest, ReleaseDeletesAtZeroAndImagesKeepTheirReferences)
{
    qvImage* image = qv_Image_NewRecord("brick_diffuse");
    ASSERT_NE(image, nullptr);
    Material* m = new Material("Counted", image);
    // One reference belongs to the record's creator and one to the material's slot. The clone
    // below adds a third, and each deleted material gives its own back.
    EXPECT_EQ(image->references, 2);
    qv_Material_AddRef(m);
    qv_Material_AddRef(m);
    // Two added references and one release leave 1, so two more releases are needed at the end:
    // one to reach 0 and one to delete.
    qv_Material_Release(m);
    EXPECT_EQ(m->RefCount(), 1);
    Material* copy = qv_Material_Clone("Copied", m);
    EXPECT_EQ(image->references, 3);
    EXPECT_EQ(copy->name, "Copied");
    EXPECT_EQ(copy->textureSlots.size(), 1u);
    // One release deletes the copy although its source had a count of 1: a clone starts with a
    // count of its own.
    qv_Material_Release(copy);
    EXPECT_EQ(image->references, 2);
    qv_Material_Release(m);
    qv_Material_Release(m);
    EXPECT_EQ(qv_Material_FindByPath("Counted"), nullptr);
    EXPECT_EQ(image->references, 1);
    qv_Image_Release(image);
    EXPECT_EQ(qv_Material_Clone("x", nullptr), nullptr);
}

TEST_F(MaterialTest, TheDefaultMaterial)
{
    Material* d = qv_Material_CreateDefault();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(qv_Material_FindByPath("Default"), d);
    EXPECT_EQ(d->diffuse.GetARGB(), 0xFFA0A0A0u);
    EXPECT_EQ(d->drawFlags & QV_MDF_DEFAULT, QV_MDF_DEFAULT);
    EXPECT_EQ(d->drawFlags & 0x6000A, 0x6000Au); // what every initialised material carries
    EXPECT_EQ(d->alignWord, 0xBFFC);
    EXPECT_EQ(d->emissive.a, 1.0f);
    EXPECT_EQ(d->softClipContrast, 0.5f);
    // A second call returns the existing material, and the single ReleaseDefault below is enough
    // to remove it after both calls.
    EXPECT_EQ(qv_Material_CreateDefault(), d);
    qv_Material_ReleaseDefault();
    EXPECT_EQ(qv_Material_Default(), nullptr);
}

TEST_F(MaterialTest, RebuildComputesTheVertexFormatOfTheSlots)
{
    qvImage* image = qv_Image_NewRecord("vf_image");
    // The field at bit 13 holds the highest set read plus one, not the number of sets: the last
    // row reads only set 3 and expects 4. A slot without an image adds nothing, so the first row
    // expects 1 where the second expects 2.
    const struct {
        uint8_t kind0, uvSet0, kind1, uvSet1;
        bool image1;
        qvVertexFormat expected;
    } cases[] = {
        {0, 0, 0, 1, false, 0x4 | 0x20000 | 1u << 13},
        {0, 0, 0, 1, true, 0x4 | 0x20000 | 2u << 13},
        {1, 0, 0, 0, true, 0x4 | 0x280 | 0x20000 | 1u << 13}, // generated kinds read no set
        {4, 0, 11, 1, true, 0x4},                             // kinds 4 and 11 need no normals
        {12, 0, 0, 3, true, 0x4 | 0x280 | 0x20000 | 4u << 13},
    };
    for (const auto& c : cases) {
        Material* m = new Material("vf");
        qv_Material_SetTextureSlotCount(m, 2);
        for (int i = 0; i < 2; ++i) qv_MaterialSlot_SetImage(m->textureSlots[size_t(i)], i == 0 || c.image1 ? image : nullptr);
        m->textureSlots[0].coordKind = c.kind0;
        m->textureSlots[0].uvSet = c.uvSet0;
        m->textureSlots[1].coordKind = c.kind1;
        m->textureSlots[1].uvSet = c.uvSet1;
        // The stub pass builder leaves vertexFormat alone, so the value checked next is worked out
        // by the rebuild itself.
        EXPECT_EQ(qv_Material_Rebuild(m, QV_MATERIAL_REBUILD_ALL), 0);
        EXPECT_EQ(m->vertexFormat, c.expected) << int(c.kind0) << " " << int(c.kind1);
        qv_Material_Release(m);
    }

    // A Material2 material counts the input sets its passes read and the vertex data they need.
    Material* m2 = new Material();
    // Without slots, what the format asks for beyond its base has to come from the pass.
    qv_Material_SetTextureSlotCount(m2, 0);
    auto* pass = new Material2RenderingPass;
    pass->requirements.words[0] = 1u << 21 | 1u << 3;
    pass->requirements.words[1] = 2u << 28;
    pass->sources.bytes[0] = 0;
    // The sources are sets 0 and 2, so the field at bit 13 must hold 3 even though set 1 is not
    // read.
    pass->sources.bytes[1] = 2;
    m2->passes[0] = pass;
    m2->passCount = 1;
    EXPECT_EQ(qv_Material_GetVertexFormat(m2), 0x4u | 0x380 | 0x800 | 3u << 13);
    Material* copy = qv_Material_Clone(nullptr, m2);
    ASSERT_NE(copy->passes[0], nullptr);
    // The copy must have a pass object of its own with equal contents, because the two materials
    // are released separately.
    EXPECT_NE(copy->passes[0], m2->passes[0]);
    EXPECT_EQ(copy->passes[0]->requirements, pass->requirements);
    qv_Material_Release(copy);
    qv_Material_Release(m2);
    qv_Image_Release(image);
}

// Keeps the loader's image in hand until the test lets it go: a material made meanwhile then waits
// for it whatever the loader thread's timing (once started, the thread takes a queued image within
// a millisecond, before a loaded machine may get round to making the material).
std::atomic<bool> g_readerHeld{false};
// Runs on the loader's thread, hence the atomic flag that it polls. It reads nothing into the
// image; returning is enough for the loader to go on.
void ReadWhenLetGo(qvImage*)
{
    while (g_readerHeld) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// The loader finishes the image, then rebuilds the material that waited for it, on its own thread.
TEST_F(MaterialTest, AMaterialWaitingForImagesIsRebuiltByTheLoader)
{
    qv_ImageLoader_SetImageReader(ReadWhenLetGo);
    // Set before the image is queued; otherwise a running loader could finish the image before the
    // material is made.
    g_readerHeld = true;
    qvImage* image = qv_Image_NewRecord("still_loading");
    qv_ImageLoader_QueueImage(image);
    ASSERT_TRUE(qv_ImageLoader_IsQueued(image));
    Material* m = new Material("Waiting", image);
    // The constructor has already rebuilt once, and the stub marked the material as waiting. The
    // bit is clear again because the wait has been turned into an entry in the loader's queue,
    // which the next line counts.
    EXPECT_EQ(m->buildFlags & QV_MBF_WAITING_FOR_IMAGES, 0u);
    EXPECT_EQ(qv_ImageLoader_QueuedMaterials(), 1u);
    EXPECT_EQ(g_emulationRebuilds, 1);

    // The hold must end before EndAsync waits for the loader, or the reader would poll forever and
    // the test would hang.
    g_readerHeld = false;
    qv_ImageLoader_BeginAsync();
    qv_ImageLoader_EndAsync(true);
    EXPECT_FALSE(qv_ImageLoader_IsQueued(image));
    EXPECT_EQ(qv_ImageLoader_QueuedMaterials(), 0u);
    EXPECT_EQ(g_emulationRebuilds, 2);
    EXPECT_EQ(m->buildFlags & QV_MBF_WAITING_FOR_IMAGES, 0u);

    // A material released while it waits is passed over by the loader.
    g_readerHeld = true;
    qv_ImageLoader_QueueImage(image);
    Material* gone = new Material("Gone", image);
    EXPECT_EQ(qv_ImageLoader_QueuedMaterials(), 1u);
    // Released while its entry is still queued, so the loader must not touch the deleted material.
    qv_Material_Release(gone);
    g_readerHeld = false;
    qv_ImageLoader_BeginAsync();
    qv_ImageLoader_EndAsync(true);
    // The third rebuild is the one from the constructor of "Gone"; a rebuild by the loader would
    // make it 4. The first material is not rebuilt either, since it was not queued again.
    EXPECT_EQ(g_emulationRebuilds, 3);
    qv_Material_Release(m);
    qv_Image_Release(image);
    qv_ImageLoader_SetImageReader(nullptr);
}

TEST_F(MaterialTest, MovingToTheListEndRecordsTheFirstMoved)
{
    Material* a = new Material("ListA");
    Material* b = new Material("ListB");
    Material* first = nullptr;
    // The null pointer is filled by the first move and left alone by the second, so it marks where
    // the moved run begins. Moving b and then a leaves the list ending in b, a.
    qv_Material_MoveToListEnd(b, &first);
    qv_Material_MoveToListEnd(a, &first);
    EXPECT_EQ(first, b);
    EXPECT_EQ(a->next, nullptr);
    EXPECT_EQ(b->next, a);
    qv_Material_Release(a);
    qv_Material_Release(b);
}

} // namespace

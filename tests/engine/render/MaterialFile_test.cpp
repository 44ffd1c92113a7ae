// Binary material files: a writer of every layout (here only), one table of what each version
// decodes to, the copy into a material, newer and unknown versions, and files cut short at every
// offset.
#include "engine/render/FakeGfxDevice.h"
#include "engine/render/Image.h"
#include "engine/render/MaterialFile.h"
#include "engine/render/RenderLock.h"
#include "engine/render/StateCache.h"
#include "engine/system/Log.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <unistd.h>

using namespace QV;

namespace {

// Builds a file image as a byte vector, lowest byte first, for WriteFile to fill one field at a
// time. The wider writers go through the narrower ones, so byte order is decided in one place:
// U16(0x0501) appends 0x01 and then 0x05. Nothing is aligned or padded unless a caller asks for
// it.
class Bytes {
public:
    std::vector<uint8_t> b;
    void U8(uint32_t v) { b.push_back(uint8_t(v)); }
    void U16(uint32_t v) { U8(v), U8(v >> 8); }
    void U32(uint32_t v) { U16(v), U16(v >> 16); }
    // Copies the float's bits rather than converting its value, so 0.5f goes out as 0x3F000000 and
    // reads back exactly.
    void F32(float f)
    {
        uint32_t u;
        std::memcpy(&u, &f, 4);
        U32(u);
    }
    // Writes exactly n bytes: a shorter string is filled up with zeros, a longer one is cut. A
    // string of n or more characters therefore has no terminator in the field.
    void Fixed(const std::string& s, size_t n)
    {
        for (size_t i = 0; i < n; ++i) U8(i < s.size() ? uint8_t(s[i]) : 0);
    }
    // The length written is the true one, while the characters are padded to a multiple of four.
    // "t3" gives the length 2 and four bytes, "tex0" the length 4 and four bytes, and an empty
    // name just the length. A reader has to round up in the same way or it loses its place at the
    // next slot.
    void Prefixed(const std::string& s)
    {
        U32(uint32_t(s.size()));
        Fixed(s, (s.size() + 3) & ~size_t(3));
    }
};

// One texture slot before it is put into a layout. Slots 0 to 2 carry the unusual values that the
// expected table looks at; the later ones mainly bring the count above the eight slots a load
// record keeps.
struct SlotIn {
    std::string name;
    uint32_t blend;
    float opacity;
    uint32_t kind;
    // Written from 0x0400 on, the flags from 0x0402. Earlier layouts have no room for them, so
    // their expected rows hold values the loader works out or defaults to.
    uint8_t addressU, addressV, uvSet, flags;
};

// What every layout is written from; each version keeps what its layout has room for.
const SlotIn kSlots[10] = {
    {"tex0", 2, 0.5f, 0, 5, 3, 1, 0x0F},
    {"", 0xFF, 0.25f, 6, 0, 2, 3, 0},
    {"tex2", 1, 1.0f, 7, 1, 1, 0, 0},
    {"t3", 0, 1, 0, 1, 1, 0, 0},
    {"t4", 0, 1, 0, 1, 1, 0, 0},
    {"t5", 0, 1, 0, 1, 1, 0, 0},
    {"t6", 0, 1, 0, 1, 1, 0, 0},
    {"t7", 0, 1, 0, 1, 1, 0, 0},
    {"t8", 3, 1, 0, 4, 4, 0, 0},
    {"t9", 3, 1, 0, 4, 4, 0, 0},
};
// The same word goes into every layout, so one expected drawFlags value serves the whole table,
// apart from the extra 0x2 of 0x0203.
constexpr uint32_t kFlagWord = 0x00000001 | 0x00000080 | 0x00000100 | 0x00040000 | 0x00100000 | 0x40000000;

// Writes the file for version v from kSlots. The branches must stay in this order: 0x0203 is also
// below 0x0301 and would be caught by the three-slot branch if that were tested first. Versions
// from 0x0302 up share the ten-slot form and differ in its version tests.
std::vector<uint8_t> WriteFile(uint16_t v)
{
    Bytes o;
    o.U16(v);
    // The fields after the slots. It captures by reference and writes nothing until it is called
    // below the slot loop. The order of the lines is the file format, so a new field has to go in
    // at its exact place.
    auto tail = [&] {
        if (v >= 0x0403) o.U32(7);
        if (v >= 0x0402) o.F32(1.5f), o.U8(9);
        if (v >= 0x0405) o.U16(0x1234);
        o.U32(kFlagWord);
        // From 0x0407 these three floats are expected back unchanged as the emissive colour.
        // Earlier versions hold the same bytes but are expected to give 0.5, 0, 0.
        o.F32(0.75f), o.F32(0.25f), o.F32(0.5f);
        o.F32(0.1f), o.F32(0.2f), o.F32(0.3f);
        // The last of the four, 0.7, is the specular component the table test checks; versions
        // below 0x0401 are expected to leave it at 0.
        if (v >= 0x0401) o.F32(0.4f), o.F32(0.5f), o.F32(0.6f), o.F32(0.7f);
        o.U32(99);
        if (v >= 0x0406) o.U32(5);
    };
    // The oldest layout: two 16-byte names and one blend mode for both slots. With the version
    // word it comes to 66 bytes.
    if (v == 0x0203) {
        o.Fixed(kSlots[0].name, 16), o.Fixed(kSlots[1].name, 16);
        o.U32(kFlagWord);
        o.U32(kSlots[0].blend), o.U32(kSlots[0].kind), o.U32(kSlots[1].kind);
        // Colours as whole percentages, one byte a component. The fourth, 20, is the 0.2 expected
        // as the first diffuse component, where the float layouts give 0.1.
        o.U8(75), o.U8(25), o.U8(50), o.U8(20), o.U8(40), o.U8(60);
        // Five bytes the reader has to step over. If it did not, the opacity would be taken from
        // this text instead of the 80 that follows.
        o.Fixed("skip!", 5);
        o.U8(80);
        o.U32(99);
        return o.b;
    }
    if (v <= 0x0301) {
        // All three names come first and the numbers of the slots follow in a second run, unlike
        // the later layouts, which keep a slot's name and numbers together.
        for (int i = 0; i < 3; ++i) o.Fixed(kSlots[i].name, 32);
        o.U32(kFlagWord);
        for (int i = 0; i < 3; ++i) o.U32(kSlots[i].blend), o.F32(kSlots[i].opacity), o.U32(kSlots[i].kind);
        o.U8(75), o.U8(25), o.U8(50), o.U8(20), o.U8(40), o.U8(60);
        o.U32(99);
        return o.b;
    }
    o.U32(10 | 0x300); // only the low byte counts
    for (const SlotIn& s : kSlots) {
        // Names have a length in front from 0x0500 and a fixed 32 bytes before that, so from there
        // on the size of a slot depends on its name.
        if (v >= 0x0500) o.Prefixed(s.name);
        else o.Fixed(s.name, 32);
        o.U32(s.blend), o.F32(s.opacity), o.U32(s.kind);
        // The first of the three, 3.0, is the flipBookValue expected from 0x0405 on; older
        // versions are expected to give 0.
        if (v >= 0x0405) o.F32(3.0f), o.F32(0.25f), o.F32(0.5f);
        if (v >= 0x0400) o.U8(s.addressU), o.U8(s.addressV), o.U8(s.uvSet);
        if (v >= 0x0405) o.U8(2), o.U8(4);
        if (v >= 0x0402) o.U8(s.flags);
        // Written for 0x0501 alone, which is why slotFlags2 of slot 0 is 1 in that row and 0 in
        // the others.
        if (v == 0x0501) o.U8(1);
    }
    tail();
    return o.b;
}

// What one version's file must decode to. The fields are those that differ between versions;
// values that are the same for all of them are written out in the test.
struct Expected {
    uint16_t version;
    // The return value of LoadThisMaterial: 0 for the current 0x0501, 59 for the older versions,
    // which still decode.
    int result;
    float emissive[3];
    bool specular;
    uint32_t substance;
    // 0x1234 where the layout has the word, from 0x0405 on; otherwise the record's default 0xBFFC.
    uint16_t align;
    uint32_t surface;
    // The count the file states, not the number of slots kept: 10 here goes with eight decoded
    // slots.
    uint32_t slotCount;
    // slot 0
    uint8_t blend0;
    float flip0;
    uint16_t addressV0;
    uint8_t uvSet0, slotFlags0, slotFlags20;
    // slot 1
    uint8_t blend1, kind1, uvSet1;
    float opacity1;
    // slot 2
    uint16_t address2;
    // True for the layouts up to 0x0301, where a texture name is looked up inside the folder
    // passed to the loader.
    bool folderPaths;
    float diffuse0;
};

const Expected kExpected[] = {
    // v      res emissive          spec sub align   surf n   b0 flip0 aV0 uv0 sf0   sf2 b1  k1 uv1 op1    a2 folder diff
    {0x0501, 0, {0.75f, 0.25f, 0.5f}, true, 7, 0x1234, 5, 10, 2, 3.0f, 3, 1, 0xFC, 1, 0xFF, 6, 3, 0.25f, 1, false, 0.1f},
    {0x0500, 59, {0.75f, 0.25f, 0.5f}, true, 7, 0x1234, 5, 10, 2, 3.0f, 3, 1, 0xFC, 0, 0xFF, 6, 3, 0.25f, 1, false, 0.1f},
    {0x0407, 59, {0.75f, 0.25f, 0.5f}, true, 7, 0x1234, 5, 10, 2, 3.0f, 3, 1, 0xFC, 0, 0xFF, 6, 3, 0.25f, 1, false, 0.1f},
    {0x0406, 59, {0.5f, 0, 0}, true, 7, 0x1234, 5, 10, 2, 3.0f, 3, 1, 0xFC, 0, 0xFF, 6, 3, 0.25f, 1, false, 0.1f},
    {0x0405, 59, {0.5f, 0, 0}, true, 7, 0x1234, 0, 10, 2, 3.0f, 3, 1, 0xFC, 0, 0xFF, 6, 3, 0.25f, 1, false, 0.1f},
    {0x0404, 59, {0.5f, 0, 0}, true, 7, 0xBFFC, 0, 10, 2, 0, 3, 1, 0x64, 0, 0xFF, 6, 3, 0.25f, 1, false, 0.1f},
    {0x0403, 59, {0.5f, 0, 0}, true, 7, 0xBFFC, 0, 10, 2, 0, 3, 1, 0x64, 0, 0xFF, 6, 3, 0.25f, 1, false, 0.1f},
    {0x0402, 59, {0.5f, 0, 0}, true, 0, 0xBFFC, 0, 10, 2, 0, 3, 1, 0x64, 0, 0xFF, 6, 3, 0.25f, 1, false, 0.1f},
    {0x0401, 59, {0.5f, 0, 0}, true, 0, 0xBFFC, 0, 10, 2, 0, 3, 1, 0x60, 0, 0xFF, 6, 3, 0.25f, 1, false, 0.1f},
    {0x0400, 59, {0.5f, 0, 0}, false, 0, 0xBFFC, 0, 10, 2, 0, 3, 1, 0x60, 0, 0xFF, 6, 3, 0.25f, 1, false, 0.1f},
    // 0x0302: addresses follow the kind (7 clamps), kind 6 becomes 0 on set 1
    {0x0302, 59, {0.5f, 0, 0}, false, 0, 0xBFFC, 0, 10, 2, 0, 1, 0, 0x60, 0, 0xFF, 0, 1, 0.25f, 3, false, 0.1f},
    // three fixed slots, percentages; 0xFF is blend 0 of kind 3; 0x0300 converts blend 2 to 1
    {0x0301, 59, {0.5f, 0, 0}, false, 0, 0xBFFC, 0, 3, 2, 0, 1, 0, 0x60, 0, 0, 3, 0, 0.25f, 1, true, 0.2f},
    {0x0300, 59, {0.5f, 0, 0}, false, 0, 0xBFFC, 0, 3, 1, 0, 1, 0, 0x60, 0, 0, 3, 0, 0.25f, 1, true, 0.2f},
    // slot 1 takes slot 0's blend mode and its percentage opacity
    {0x0203, 59, {0.5f, 0, 0}, false, 0, 0xBFFC, 0, 3, 2, 0, 1, 0, 0x60, 0, 2, 6, 0, 0.8f, 1, true, 0.2f},
};

class MaterialFileTest : public ::testing::Test {
protected:
    // Both image records exist before a file is read, so that "tex0" and its folder form each
    // resolve to an image the test can compare by pointer. The process id in the log name keeps
    // test processes running side by side out of each other's file.
    void SetUp() override
    {
        qv_RenderLock_Create();
        qv_Gfx_SetDevice(&device);
        image = qv_Image_NewRecord("tex0");
        oldImage = qv_Image_NewRecord("Models\\Old\\tex0");
        log = std::filesystem::temp_directory_path() / ("mtl_log" + std::to_string(getpid()) + ".txt");
        qv_ScriptLog_SetPath(log.string().c_str());
    }
    // The log is closed before its file is removed, and the images are released while the fake
    // device is still set.
    void TearDown() override
    {
        qv_ScriptLog_Close();
        qv_ScriptLog_SetPath(nullptr);
        std::filesystem::remove(log);
        qv_Image_Release(image);
        qv_Image_Release(oldImage);
        qv_Gfx_SetDevice(nullptr);
    }
    // Closes the log before reading it, so the text does not depend on what is still buffered. A
    // log that was never created reads as an empty string.
    std::string Log()
    {
        qv_ScriptLog_Close();
        std::ifstream in(log);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }

    FakeGfxDevice device;
    // The fixture holds one reference to each image. A count of 1 at the end of a test therefore
    // means that materials and load records have given theirs back.
    qvImage* image = nullptr;
    qvImage* oldImage = nullptr;
    std::filesystem::path log;
};

TEST_F(MaterialFileTest, EveryLayoutDecodesToItsLoadRecord)
{
    for (const Expected& e : kExpected) {
        SCOPED_TRACE(testing::Message() << std::hex << "version 0x" << e.version);
        const std::vector<uint8_t> file = WriteFile(e.version);
        qvMaterialLoadRecord r;
        uint16_t version = 0;
        // The checks below index the slots, so a wrong result ends the test here. The folder
        // matters just to the layouts that expect folder paths.
        ASSERT_EQ(LoadThisMaterial(file.data(), file.size(), r, "Models\\Old", &version), e.result);
        EXPECT_EQ(version, e.version);
        EXPECT_EQ(r.drawFlags, 0x02000044u | (e.version == 0x0203 ? 0x2u : 0u)); // flag table, then the low nibble 4
        EXPECT_EQ(r.buildFlags, 0x2u);
        for (int i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(r.emissive[i], e.emissive[i]) << i;
        EXPECT_FLOAT_EQ(r.diffuse[0], e.diffuse0);
        EXPECT_FLOAT_EQ(r.specular[3], e.specular ? 0.7f : 0.0f);
        EXPECT_EQ(r.substance, e.substance);
        EXPECT_EQ(r.alignWord, e.align);
        EXPECT_EQ(r.surfaceFlags, e.surface);
        EXPECT_EQ(r.extraValue, 99u);
        EXPECT_EQ(r.slotCount, e.slotCount);
        // A record keeps at most eight slots: a count of 10 gives 8, a count of 3 gives 3. It has
        // to hold before slots 1 and 2 are indexed.
        ASSERT_EQ(r.slots.size(), std::min<size_t>(e.slotCount, 8));
        const MaterialTextureSlot& s0 = r.slots[0];
        EXPECT_EQ(s0.blendMode, e.blend0);
        // For 0x0203 the opacity is the single percentage byte, 80, instead of the slot's own 0.5.
        EXPECT_FLOAT_EQ(s0.opacity, e.version == 0x0203 ? 0.8f : 0.5f);
        EXPECT_FLOAT_EQ(s0.flipBookValue, e.flip0);
        EXPECT_EQ(s0.addressU, 1); // 5, and the missing address of the oldest layouts, end as 1
        EXPECT_EQ(s0.addressV, e.addressV0);
        EXPECT_EQ(s0.uvSet, e.uvSet0);
        EXPECT_EQ(s0.slotFlags, e.slotFlags0);
        EXPECT_EQ(s0.slotFlags2, e.slotFlags20);
        EXPECT_EQ(s0.image, e.folderPaths ? oldImage : image);
        EXPECT_EQ(r.paths[0], e.folderPaths ? "Models\\Old\\tex0" : "tex0");
        const MaterialTextureSlot& s1 = r.slots[1];
        EXPECT_EQ(s1.blendMode, e.blend1 == 0xFF ? 0xFF : e.blend1);
        EXPECT_EQ(s1.coordKind, e.kind1);
        EXPECT_EQ(s1.uvSet, e.uvSet1);
        EXPECT_FLOAT_EQ(s1.opacity, e.opacity1);
        EXPECT_EQ(s1.addressU, 1); // 0 ends as 1
        EXPECT_EQ(s1.image, nullptr);
        EXPECT_EQ(r.slots[2].addressU, e.address2);
        // The record came back holding image references, which the caller has to release. Without
        // this the counts would grow with each version in the loop. The pointer is cleared so it
        // cannot be released a second time.
        for (auto& s : r.slots)
            if (s.image) qv_Image_Release(s.image), s.image = nullptr;
    }
}

TEST_F(MaterialFileTest, ReadingIntoAMaterialCopiesTheRecordAndKeepsSlotsBeyondEight)
{
    const std::vector<uint8_t> file = WriteFile(0x0501);
    Material* m = new Material("Models\\Crate.mtl");
    // Set beforehand to show that reading merges the file's surface flags instead of replacing
    // them: 0x100 with the file's 5 gives 0x105.
    m->surfaceFlags = 0x100;
    ASSERT_EQ(qv_Material_ReadBinary(m, file.data(), file.size()), 0);
    // The material gets all ten slots the file counts, although the record carries data for just
    // the first eight.
    ASSERT_EQ(m->textureSlots.size(), 10u);
    EXPECT_EQ(m->textureSlots[0].image, image);
    EXPECT_EQ(m->textureSlots[1].uvSet, 0);     // a set above 1 becomes 0
    EXPECT_EQ(m->textureSlots[8].blendMode, 0); // the ninth keeps a new slot's defaults
    EXPECT_EQ(m->textureSlots[9].opacity, 1.0f);
    EXPECT_EQ(m->textureSlots[9].uvSet, 1);
    // The rebuild adds what the emulation passes derive: blended (slot 0 modulates), and build
    // flag 0x10 from the per-pixel lighting bit of the file.
    EXPECT_EQ(m->drawFlags, 0x02000044u | QV_MDF_BLENDED);
    // Compares the low 16 bits alone: the record's 0x2, the derived 0x10, and 0x4.
    EXPECT_EQ(m->buildFlags & 0xFFFF, 0x0016u);
    EXPECT_EQ(m->passCount, 2u); // slot 1 has no image: its pass is made, then the build ends
    EXPECT_EQ(m->surfaceFlags, 0x105u);
    EXPECT_EQ(m->alignWord, 0x1234);
    EXPECT_FLOAT_EQ(m->specular.a, 0.7f);
    EXPECT_FLOAT_EQ(m->diffuse.a, 1.0f); // alpha stays
    EXPECT_EQ(image->references, 3);     // the slot and its pass
    qv_Material_Release(m);
    // Three references go back to the fixture's one, so the release has to give up both the slot's
    // and the pass's.
    EXPECT_EQ(image->references, 1);
    EXPECT_EQ(qv_MaterialFile_LiveRecords(), 0u);

    const std::vector<uint8_t> old = WriteFile(0x0400);
    m = new Material("Models\\Old\\Crate");
    // An older version counts as success here, although LoadThisMaterial returns 59 for the same
    // bytes. The conversion shows in the build flags and the log instead.
    ASSERT_EQ(qv_Material_ReadBinary(m, old.data(), old.size()), 0);
    // The mask takes in two bits, so this also proves that 0x2000, the mark of a newer file, is
    // not set on an old one.
    EXPECT_EQ(m->buildFlags & 0x6000, 0x4000u);
    qv_Material_Release(m);
    const std::string text = Log();
    EXPECT_NE(text.find("LoadThisMaterial::Loading material, version 4.0"), std::string::npos);
    EXPECT_NE(text.find("LoadThisMaterial::Old version loaded, conversion needed."), std::string::npos);
}

TEST_F(MaterialFileTest, NewerAndUnknownVersionsDecodeNothing)
{
    // Lowest byte first this is version 0x0502, one above the newest layout. A single byte
    // follows, too little for any field, so a reader that tried to decode it would fail rather
    // than return 0.
    const uint8_t newer[] = {0x02, 0x05, 0xAA};
    Material* m = new Material("Newer");
    ASSERT_EQ(qv_Material_ReadBinary(m, newer, sizeof newer), 0);
    EXPECT_EQ(m->buildFlags & 0x2004, 0x2004u);
    EXPECT_TRUE(m->textureSlots.empty());
    qv_Material_Release(m);
    EXPECT_NE(Log().find("LoadThisMaterial::A newer version loaded than this exe can't deal with."), std::string::npos);

    // Version 0x0305 lies between 0x0302 and 0x0400 but is no known layout. The call reports an
    // old file and the record keeps its defaults, as the align word shows.
    const uint8_t unknown[] = {0x05, 0x03};
    qvMaterialLoadRecord r;
    EXPECT_EQ(LoadThisMaterial(unknown, sizeof unknown, r, ""), QV_MATERIAL_FILE_OLD);
    EXPECT_EQ(r.alignWord, 0xBFFC);
    EXPECT_EQ(r.slotCount, 0u);
}

TEST_F(MaterialFileTest, AFileCutAnywhereGivesNoMaterial)
{
    // A choice that covers the different shapes: prefixed names, fixed names with and without the
    // later fields, and the layouts with three and two slots.
    for (uint16_t v : {0x0501, 0x0406, 0x0402, 0x0302, 0x0300, 0x0203}) {
        const std::vector<uint8_t> file = WriteFile(v);
        // Cuts run from an empty file to one byte short of the whole, so each one must be refused,
        // even where just the last field is incomplete.
        for (size_t cut = 0; cut < file.size(); ++cut) {
            // A copy of exactly the cut length, so a read past it is an over-read the sanitizer sees.
            std::vector<uint8_t> part(file.begin(), file.begin() + std::ptrdiff_t(cut));
            Material* m = new Material("Cut");
            EXPECT_NE(qv_Material_ReadBinary(m, part.data(), part.size()), 0) << std::hex << v << " cut at " << std::dec << cut;
            // A failed read leaves the material with the caller, who still has to release it.
            qv_Material_Release(m);
        }
    }
    EXPECT_EQ(qv_MaterialFile_LiveRecords(), 0u);
    // Many of the cuts fall after slot 0's name, where the image may already have been found. A
    // reference kept on such a failure path would show here.
    EXPECT_EQ(image->references, 1);
}

} // namespace

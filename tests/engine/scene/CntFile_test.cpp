// Scene files: lump streams of both name layouts with every flag code and extra kind, the entry
// table's linking by depth and its entry types, models named by scenes and loaded from beside
// them, the refusals that keep a hostile scene from overrunning, and two scenes loading at once.
#include "engine/data/FileSystem.h"
#include "engine/scene/CntFile.h"
#include "engine/scene/FormMesh.h"
#include "engine/scene/Light.h"
#include "engine/scene/Lump.h"
#include "engine/scene/MdlFile.h"
#include "engine/scene/Model.h"
#include "engine/scene/ParticleEmitter.h"
#include "engine/scene/SplineLump.h"
#include "engine/system/ErrorCodes.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>
#include <unistd.h>

namespace {

// Builds file images byte by byte in little-endian order, whatever the host's own order:
// u16(0x2345) appends 45 23. Each call returns the same object, so the fields of a record can be
// chained in file order.
struct Bytes {
    std::vector<uint8_t> b;
    Bytes& u8(uint8_t v)
    {
        b.push_back(v);
        return *this;
    }
    Bytes& u16(uint16_t v) { return u8(uint8_t(v)).u8(uint8_t(v >> 8)); }
    Bytes& u32(uint32_t v) { return u16(uint16_t(v)).u16(uint16_t(v >> 16)); }
    // Stores the float's bit pattern, not its value converted to an integer.
    Bytes& f32(float v) { return u32(std::bit_cast<uint32_t>(v)); }
    // Pads a short string with zeros and cuts a long one. A string that fills the width gets no
    // terminating zero.
    Bytes& fixed(const std::string& s, size_t width)
    {
        for (size_t i = 0; i < width; ++i) u8(i < s.size() ? uint8_t(s[i]) : 0);
        return *this;
    }
    Bytes& tag(const char* t) { return fixed(t, 4); }
    // Twelve floats, 48 bytes: three rows of axes, then the position. Passing xx = -1 gives a
    // reflection, since the determinant becomes -1.
    Bytes& matrix(float xx = 1, float px = 0)
    {
        f32(xx).f32(0).f32(0).f32(0).f32(1).f32(0).f32(0).f32(0).f32(1);
        return f32(px).f32(0).f32(0);
    }
    Bytes& raw(const std::vector<uint8_t>& more)
    {
        b.insert(b.end(), more.begin(), more.end());
        return *this;
    }
};

// One lump record of a stream, described as a tree. The codes are listed without their closing
// zero, which Put adds, and object holds the tag with its body, by default the bare tag 'NULL'.
// The extras have no constructor argument and are set afterwards.
struct Rec {
    Rec(std::string n = "", std::vector<uint8_t> c = {}, uint32_t u = 0, float x = 1,
        std::vector<uint8_t> o = {'N', 'U', 'L', 'L'}, std::vector<Rec> ch = {})
        : name(std::move(n)), codes(std::move(c)), user(u), xx(x), object(std::move(o)), children(std::move(ch))
    {
    }
    std::string name;
    std::vector<uint8_t> codes;
    uint32_t user = 0;
    float xx = 1;
    std::vector<uint8_t> object;
    std::vector<Rec> children;
    std::vector<uint8_t> extras;
};

// Writes a record in the order the reader takes it: name, flag codes up to a zero, user word,
// matrix, object, child count, the children in full, then the extras up to a zero word. Children
// are written by recursion, so a parent's extras come after all its descendants.
void Put(Bytes& out, const Rec& r, uint16_t version)
{
    if (version < 0x400) {
        out.fixed(r.name, 16);
    } else {
        out.u32(uint32_t(r.name.size())).fixed(r.name, r.name.size());
        // The outer remainder keeps a name whose length is already a multiple of four from gaining
        // four more bytes: length 5 takes (4 - 1) % 4 = 3 zeros, length 8 takes (4 - 0) % 4 = 0.
        for (size_t i = 0; i < (4 - r.name.size() % 4) % 4; ++i) out.u8(0);
    }
    for (uint8_t c : r.codes) out.u8(c);
    // Every record is placed at x = 2, which lets a test tell a matrix that was read from one left
    // at the identity.
    out.u8(0).u32(r.user).matrix(r.xx, 2).raw(r.object).u32(uint32_t(r.children.size()));
    for (const Rec& c : r.children) Put(out, c, version);
    out.raw(r.extras).u32(0);
}

// Puts the four-byte header, identifier and version, in front of the root record. The version also
// picks the name layout used for the whole tree.
std::vector<uint8_t> Stream(const Rec& root, uint16_t version = 0x400)
{
    Bytes out;
    out.u16(0x2345).u16(version);
    Put(out, root, version);
    return out.b;
}

// Returns the reader's code, 0 for success. The root record is read into the lump passed in, and
// only its children become new lumps.
int Load(QV::Lump* lump, const std::vector<uint8_t>& file)
{
    return qv_Lump_ReadScene(lump, file.data(), file.size(), "#LUMP:", "#LUMP:Test");
}

class CntFile : public ::testing::Test {
protected:
    void SetUp() override { root = qv_Lump_New("Caller"); }
    void TearDown() override
    {
        // The lumps go before the models, so no lump of this scene still refers to a model when
        // the model table is emptied.
        qv_Lump_Destroy(root);
        qv_Model_FreeAll();
    }
    QV::Lump* root = nullptr;
};

TEST_F(CntFile, BothNameLayoutsReadTheSameTree)
{
    Rec r{"Table", {}, 7};
    r.children = {Rec{"Cards"}, Rec{"Lamp"}};
    const std::vector<uint8_t> wide = Stream(r, 0x400);
    // length 5, the bytes, three zero bytes
    const std::vector<uint8_t> expected{5, 0, 0, 0, 'T', 'a', 'b', 'l', 'e', 0, 0, 0, 0};
    // The comparison starts after the four header bytes. The thirteenth expected byte is not part
    // of the name: it is the zero that ends the empty list of flag codes.
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), wide.begin() + 4));
    // 0x3FF and 0x400 lie on either side of the change from 16-byte names to counted ones.
    for (uint16_t version : {uint16_t(0x3FF), uint16_t(0x400)}) {
        // A new lump for each version keeps the first tree's children out of the count of 2.
        QV::Lump* lump = qv_Lump_New();
        ASSERT_EQ(Load(lump, Stream(r, version)), 0) << version;
        EXPECT_STREQ(lump->name, "Table");
        EXPECT_EQ(lump->userWord, 7u);
        EXPECT_EQ(lump->matrix.P.x, 2.0f);
        ASSERT_EQ(qv_Lump_ChildCount(lump), 2);
        EXPECT_STREQ(lump->child->name, "Cards"); // file order kept
        EXPECT_STREQ(lump->child->next->name, "Lamp");
        qv_Lump_Destroy(lump);
    }
}

TEST_F(CntFile, FlagCodesAndExtras)
{
    struct Case {
        std::vector<uint8_t> codes;
        float xx;
        // Bits that must be set and bits that must be clear after a successful load. Bits in
        // neither mask are not checked.
        uint32_t set, clear;
        int result;
    } cases[] = {
        {{8, 9, 10, 11}, 1, 0, LUMP_MIRRORED | LUMP_ABSOLUTE | LUMP_HIDDEN, 0},
        {{12}, 1, LUMP_ABSOLUTE, 0, 0},
        {{1, 6}, 1, LUMP_HIDDEN | LUMP_SCENE_FLAG_6, 0, 0},
        {{7}, -1, LUMP_MIRRORED, 0, 0},
        {{7}, 1, 0, LUMP_MIRRORED, 0},
        {{13}, 1, 0, 0, 30},
        {{255}, 1, 0, 0, 30},
    };
    for (const Case& c : cases) {
        QV::Lump* lump = qv_Lump_New();
        Rec r{"L", c.codes};
        // Code 7 depends on the matrix: with xx = -1 the lump ends up mirrored, and with xx = 1
        // the same code leaves the flag clear.
        r.xx = c.xx;
        EXPECT_EQ(Load(lump, Stream(r)), c.result) << int(c.codes[0]);
        // A refused stream, such as one with code 13, promises nothing about the flags, so only
        // the result is compared.
        if (c.result == 0) {
            EXPECT_EQ(lump->flags & c.set, c.set) << int(c.codes[0]);
            EXPECT_EQ(lump->flags & c.clear, 0u) << int(c.codes[0]);
        }
        qv_Lump_Destroy(lump);
    }
    Rec r{"X"};
    Bytes extras;
    // Kind 2 comes first: a word, a size of 12, and the 12 bytes of the words 1, 2 and 3. The next
    // 3 is a new kind, whose float goes to sceneValue. If the reader passed over the wrong number
    // of bytes for kind 2, it would not arrive at 0.75.
    extras.u32(2).u32(0xFFFFFFFF).u32(12).u32(1).u32(2).u32(3).u32(3).f32(0.75f);
    r.extras = extras.b;
    r.children = {Rec{"After"}};
    ASSERT_EQ(Load(root, Stream(r)), 0);
    EXPECT_EQ(root->sceneValue, 0.75f);
    // kind 1 is a collision tree, which needs the dynamics' reader
    Rec tree{"T"};
    tree.extras = {1, 0, 0, 0};
    QV::Lump* lump = qv_Lump_New();
    EXPECT_EQ(Load(lump, Stream(tree)), 30);
    qv_Lump_Destroy(lump);
}

TEST_F(CntFile, HostileStreamsAreRefused)
{
    struct Case {
        const char* what;
        std::vector<uint8_t> file;
    };
    std::vector<Case> cases;
    // One byte more than the longest name the reader accepts.
    Rec longName{std::string(256, 'n')};
    cases.push_back({"name over 255 bytes", Stream(longName)});
    Rec deep{"D"};
    Rec* at = &deep;
    for (int i = 0; i < 257; ++i) {
        at->children = {Rec{"d"}};
        // The pointer steps into the vector just assigned. That vector is not changed again until
        // the tree is finished, so the pointer stays valid while the chain grows.
        at = &at->children[0];
    }
    cases.push_back({"nesting deeper than 256", Stream(deep)});
    Bytes many;
    // Written by hand because Put takes the count from the real children. The file ends right
    // after a count of 1000000, so the reader has to weigh the count against the bytes that
    // remain.
    many.u16(0x2345).u16(0x400).u32(0).u8(0).u32(0).matrix().tag("NULL").u32(1000000);
    cases.push_back({"child count beyond the bytes", many.b});
    Bytes badTag;
    // Everything after the tag is complete, child count and closing word included, which leaves
    // the tag as the only reason for the refusal.
    badTag.u16(0x2345).u16(0x400).u32(0).u8(0).u32(0).matrix().tag("ZZZZ").u32(0).u32(0);
    cases.push_back({"refused tag", badTag.b});
    const std::vector<uint8_t> whole = Stream(Rec{"Whole", {1}, 3, 1, {'N', 'U', 'L', 'L'}, {Rec{"c"}}});
    // Cutting starts at 4 to keep the header whole, since a wrong identifier gives 15 and not 30.
    // The full stream is 155 bytes, so lengths 4 to 154 make 151 cases. The longest of them lacks
    // just one byte of the root's closing word.
    for (size_t cut = 4; cut < whole.size(); ++cut)
        cases.push_back({"truncated", std::vector<uint8_t>(whole.begin(), whole.begin() + long(cut))});
    for (const Case& c : cases) {
        QV::Lump* lump = qv_Lump_New();
        EXPECT_EQ(Load(lump, c.file), 30) << c.what;
        qv_Lump_Destroy(lump);
    }
    Rec fine{"D"};
    at = &fine;
    // 255 nested records and the root make 256 levels, which must still load. The refused chain
    // above has 257 below its root.
    for (int i = 0; i < 255; ++i) {
        at->children = {Rec{"d"}};
        at = &at->children[0];
    }
    EXPECT_EQ(Load(root, Stream(fine)), 0);
    // The first two bytes read as 0x2346, one off the identifier 0x2345, and the version is a
    // valid 0x400. The identifier has its own result code, separate from the 30 for damaged
    // contents.
    const std::vector<uint8_t> wrongId = {0x46, 0x23, 0, 4};
    EXPECT_EQ(Load(root, wrongId), 15);
    EXPECT_EQ(qv_Lump_ReadScene(root, nullptr, 0, "", ""), 30);
}

// ---- entry tables -------------------------------------------------------------------------------

struct EntrySpec {
    // The constructor allows short brace lists such as {"A", "", 0, 0}. Bytes that follow the
    // fixed part of an entry go into data afterwards.
    EntrySpec(std::string n, std::string f, uint16_t t, int16_t d, uint16_t b = 0)
        : name(std::move(n)), file(std::move(f)), type(t), depth(d), bits(b)
    {
    }
    std::string name, file;
    uint16_t type = 0;
    int16_t depth = 0;
    uint16_t bits = 0;
    std::vector<uint8_t> data;
};

// Writes the older kind of scene: a flat list of entries under the same identifier, told apart by
// its lower version. An entry takes 92 bytes, or 96 from version 0x207 on, where the user word is
// added, and its own data follows at once. From 0x203 on, two zero bytes close the table.
std::vector<uint8_t> Table(const std::vector<EntrySpec>& entries, uint16_t version = 0x2FF)
{
    Bytes out;
    out.u16(0x2345).u16(version).u16(uint16_t(entries.size()));
    for (const EntrySpec& e : entries) {
        // The signed depth goes out as its 16-bit pattern, so -1 becomes 0xFFFF. Every entry is
        // placed at x = 3.
        out.fixed(e.name, 32).fixed(e.file, 32).u16(e.type).u16(0).matrix(1, 3).u16(e.bits).u16(uint16_t(e.depth)).u32(0);
        if (version >= 0x207) out.u32(11);
        out.raw(e.data);
    }
    if (version >= 0x203) out.u16(0);
    return out.b;
}

TEST_F(CntFile, EntryTablesLinkByDepth)
{
    // The first entry, at depth -1, fills the caller's lump. Each later one hangs from the closest
    // earlier entry that is less deep: A2 at depth 1 passes over A1 and goes under A. B1 jumps
    // from 0 to 2 and still goes under B.
    const std::vector<EntrySpec> entries = {{"Root", "", 0, -1}, {"A", "", 0, 0}, {"A1", "", 0, 1}, {"A2", "", 0, 1}, {"B", "", 0, 0, 0x1}, {"B1", "", 19, 2}};
    ASSERT_EQ(Load(root, Table(entries)), 0);
    QV::Lump* a = qv_Lump_FindByName("A", root);
    QV::Lump* b = qv_Lump_FindByName("B", root);
    QV::Lump* b1 = qv_Lump_FindByName("B1", root);
    ASSERT_TRUE(a && b && b1);
    EXPECT_EQ(a->parent, root);
    EXPECT_EQ(b->parent, root);
    EXPECT_EQ(qv_Lump_FindByName("A1", root)->parent, a);
    EXPECT_EQ(qv_Lump_FindByName("A2", root)->parent, a);
    EXPECT_EQ(b1->parent, b);
    EXPECT_EQ(b->flags & LUMP_HIDDEN, LUMP_HIDDEN);
    EXPECT_EQ(b->userWord, 11u);
    EXPECT_EQ(b->matrix.P.x, 3.0f);
    EXPECT_EQ(b1->flags & LUMP_ACTIVE, 0u); // type 19: an inactive plain lump
    EXPECT_EQ(root->flags & LUMP_ACTIVE, LUMP_ACTIVE);
    EXPECT_EQ(Load(root, Table({})), 30); // no entries
}

TEST_F(CntFile, EntryTableLightsLoadWithTheirValues)
{
    struct Case {
        uint16_t type;
        int kind;
    } const cases[] = {{16, 1}, {17, 0}, {18, 2}, {20, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        EntrySpec light("Lamp", "", c.type, 0);
        // The colour word holds alpha, red, green and blue from the top byte down: 0x80FF4000
        // gives alpha 128, red 255, green 64 and blue 0, each then divided by 255. The word before
        // it reaches none of the fields checked below.
        light.data = Bytes().u32(0xDEADBEEF).u32(0x80FF4000).f32(250.0f).f32(10.0f).f32(30.0f).b;
        ASSERT_EQ(Load(root, Table({{"Root", "", 0, -1}, light}, 0x207)), 0);
        QV::Lump* lamp = qv_Lump_FindByName("Lamp", root);
        ASSERT_TRUE(lamp);
        auto* l = dynamic_cast<QV::Light*>(lamp->object);
        ASSERT_TRUE(l);
        EXPECT_EQ(l->kind, c.kind);
        EXPECT_EQ(l->LightKind(), c.kind);
        EXPECT_FLOAT_EQ(l->colour[0], 1.0f);
        EXPECT_FLOAT_EQ(l->colour[1], 64 / 255.0f);
        EXPECT_FLOAT_EQ(l->colour[2], 0.0f);
        EXPECT_FLOAT_EQ(l->colour[3], 128 / 255.0f);
        EXPECT_FLOAT_EQ(l->range, 250.0f); // the entry's own, directional or not
        EXPECT_FLOAT_EQ(l->innerCone, 10.0f);
        EXPECT_FLOAT_EQ(l->outerCone, 30.0f);
        // The entry's five words carry no value for this field or the three after it, so these are
        // fixed values that an entry-table light is expected to have.
        EXPECT_FLOAT_EQ(l->nearDistance, 1.0f);
        EXPECT_FLOAT_EQ(l->depthBias, 0.003f);
        EXPECT_FLOAT_EQ(l->orthoWidth, 20.0f);
        EXPECT_FLOAT_EQ(l->orthoHeight, 20.0f);
        EXPECT_EQ(l->lightFlags, 0u);
        EXPECT_EQ(l->ownerLump, lamp);
        EXPECT_EQ(lamp->userWord, 11u);
        EXPECT_EQ(lamp->matrix.P.x, 3.0f);
        EXPECT_EQ(lamp->flags & LUMP_ACTIVE, LUMP_ACTIVE);
        // All passes load into the same root. Without this, the search by name in the next pass
        // could find the previous lamp.
        qv_Lump_Destroy(lamp);
    }
    // A light entry cut anywhere in its 20 bytes fails the load and leaves no lump behind.
    EntrySpec cut("Lamp", "", 18, 0);
    const std::vector<uint8_t> whole = Bytes().u32(0).u32(0xFFFFFFFF).f32(5).f32(1).f32(2).b;
    // Keeps 0, 3, 6 and so on up to 18 of the 20 bytes, seven cuts in all.
    for (size_t keep = 0; keep < whole.size(); keep += 3) {
        cut.data.assign(whole.begin(), whole.begin() + long(keep));
        // Version 0x202 has neither the user word nor the two closing bytes, so the file really
        // ends at the cut. From 0x203 on, the closing bytes would bring an 18-byte cut back up to
        // 20.
        std::vector<uint8_t> file = Table({{"Root", "", 0, -1}, cut}, 0x202);
        EXPECT_EQ(Load(root, file), 30) << keep;
        EXPECT_EQ(qv_Lump_FindByName("Lamp", root), nullptr);
    }
}

TEST_F(CntFile, EntryTableSplinesAndEmittersCarryTheirRecords)
{
    // A spline entry: its record, then the next entry; the entry's flags and matrix are not
    // applied, its user word is.
    EntrySpec path("Path", "", 2, 0, 0x1);
    // The third word is the number of points, and the six floats make (0, 1, 2) and (3, 4, 5).
    path.data = Bytes().u32(1).u32(1).u32(2).f32(0).f32(1).f32(2).f32(3).f32(4).f32(5).b;
    ASSERT_EQ(Load(root, Table({{"Root", "", 0, -1}, path, {"After", "", 0, 0}}, 0x207)), 0);
    QV::Lump* lump = qv_Lump_FindByName("Path", root);
    ASSERT_TRUE(lump);
    auto* spline = dynamic_cast<QV::Spline*>(lump->object);
    ASSERT_TRUE(spline);
    ASSERT_EQ(spline->points.size(), 2u);
    EXPECT_EQ(spline->points[1].z, 5.0f);
    EXPECT_EQ(spline->flags, 1u);
    EXPECT_EQ(lump->flags & LUMP_HIDDEN, 0u);
    EXPECT_EQ(lump->matrix.P.x, 0.0f);
    EXPECT_EQ(lump->userWord, 11u);
    // The entry after the spline is found only if the reader consumed the record to its exact end,
    // as entries carry no length of their own.
    EXPECT_NE(qv_Lump_FindByName("After", root), nullptr);
    // These lumps are removed so that the empty root expected at the end of the test shows what
    // the failed loads left behind, and not what the good ones added.
    qv_Lump_Destroy(lump);
    qv_Lump_Destroy(qv_Lump_FindByName("After", root));
    // An emitter entry: its 'EMIT' body, then the next entry; its file name names its attractor.
    QV::ParticleEmitter* source = qv_ParticleEmitter_Create();
    source->rate = 12;
    source->life = 2;
    qvSceneWriter body;
    // The engine's own writer produces the body, so the test does not repeat the layout of the
    // emitter record.
    qv_ParticleEmitter_Write(*source, body);
    delete source;
    EntrySpec sparks("Sparks", "Target", 91, 0);
    sparks.data = body.bytes;
    // Target comes after the emitter that names it, so the name can be resolved only once later
    // entries have been read.
    ASSERT_EQ(Load(root, Table({{"Root", "", 0, -1}, sparks, {"Target", "", 0, 0}}, 0x207)), 0);
    QV::Lump* sparksLump = qv_Lump_FindByName("Sparks", root);
    ASSERT_TRUE(sparksLump);
    auto* emitter = dynamic_cast<QV::ParticleEmitter*>(sparksLump->object);
    ASSERT_TRUE(emitter);
    EXPECT_EQ(emitter->rate, 12.0f);
    EXPECT_EQ(emitter->owner, sparksLump);
    EXPECT_EQ(emitter->attractor, qv_Lump_FindByName("Target", root));
    EXPECT_NE(emitter->attractor, nullptr);
    EXPECT_TRUE(sparksLump->flags & LUMP_ACTIVE);
    qv_Lump_Destroy(sparksLump);
    qv_Lump_Destroy(qv_Lump_FindByName("Target", root));
    // A spline record that claims more points than the file holds, and an emitter body cut
    // short, fail the load without leaving lumps.
    path.data = Bytes().u32(1).u32(0).u32(1000).f32(0).b;
    EXPECT_EQ(Load(root, Table({{"Root", "", 0, -1}, path}, 0x207)), 30);
    sparks.data.resize(40);
    EXPECT_EQ(Load(root, Table({{"Root", "", 0, -1}, sparks}, 0x207)), 30);
    EXPECT_EQ(root->child, nullptr);
}

// Adds real files to the fixture: a scene folder with an LOD subfolder and a model folder, both
// mounted for the engine's file system. One cube is serialised once and its bytes are stored under
// three file names.
class CntFiles : public CntFile {
protected:
    void SetUp() override
    {
        CntFile::SetUp();
        // The process id keeps test processes that run side by side out of each other's folders.
        dir = std::filesystem::temp_directory_path() / ("cnt_" + std::to_string(getpid()));
        std::filesystem::create_directories(dir / "Lumps" / "Duel" / "LOD2");
        std::filesystem::create_directories(dir / "Models");
        ASSERT_EQ(qv_FileSystem_MountFolder((dir / "Lumps").string(), "#LUMP"), 0);
        ASSERT_EQ(qv_FileSystem_MountFolder((dir / "Models").string(), "#MODEL"), 0);
        QV::Model* m = qv_FormMesh_Cube("Crate", 1.0f);
        qvSceneWriter out;
        ASSERT_EQ(qv_Model_WriteMDL(out, m, false, true), 0);
        m->Release();
        mdl = out.bytes;
        Write(dir / "Lumps" / "Duel" / "Chair.MDL", mdl);
        Write(dir / "Lumps" / "Duel" / "LOD2" / "Stool.MDL", mdl);
        Write(dir / "Models" / "Crate.MDL", mdl);
    }
    void TearDown() override
    {
        // The base class clears the lumps and models first, while the folders they were loaded
        // from are still mounted.
        CntFile::TearDown();
        qv_FileSystem_UnmountFolder((dir / "Lumps").string());
        qv_FileSystem_UnmountFolder((dir / "Models").string());
        std::filesystem::remove_all(dir);
    }
    static void Write(const std::filesystem::path& path, const std::vector<uint8_t>& bytes)
    {
        // The temporary stream is closed at the end of the statement, so the file is complete on
        // disk before a test loads it. An empty vector makes an empty file.
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), long(bytes.size()));
    }
    std::filesystem::path dir;
    std::vector<uint8_t> mdl;
};

TEST_F(CntFiles, TableModelsLoadFromTheSceneFolderAndItsLodFolders)
{
    // Type 1 entries load a model, and the type 8 entry changes the folder for those after it.
    // Chair comes before it and is read from the scene's own folder.
    Write(dir / "Lumps" / "Duel" / "Room.CNT",
          Table({{"Room", "", 0, -1}, {"Chair", "Chair", 1, 0}, {"Lod", "", 8, 0}, {"Stool", "Stool", 1, 0}}));
    ASSERT_EQ(qv_Lump_Load(root, "Duel\\Room"), 0) << qv_GetLastError();
    QV::Lump* chair = qv_Lump_FindByName("Chair", root);
    QV::Lump* stool = qv_Lump_FindByName("Stool", root);
    ASSERT_TRUE(chair && chair->object && stool && stool->object);
    // The file holds the cube saved as "Crate", so the expected name can come only from the file
    // that was asked for.
    EXPECT_STREQ(chair->object->GetModel()->name, "Chair");
    EXPECT_STREQ(stool->object->GetModel()->name, "Stool"); // from "Duel\LOD2\": entry 3, less one
    // Each names its model in the model table as well; the scene's own lump (no model) names none.
    for (QV::Lump* l : {chair, stool}) {
        EXPECT_NE(l->modelIndex, 0) << l->name;
        EXPECT_EQ(qv_ModelTable_Get(l->modelIndex), l->object->GetModel()) << l->name;
    }
    EXPECT_NE(chair->modelIndex, stool->modelIndex);
    EXPECT_EQ(root->modelIndex, 0);
}

TEST_F(CntFiles, AFailingModelAbandonsTheLoadAndKeepsTheCallersLump)
{
    // Chair loads before Missing fails, so this covers a load that already has something to undo.
    // Neither the finished child nor the name "Top" may reach the caller's lump.
    Write(dir / "Lumps" / "Duel" / "Broken.CNT",
          Table({{"Top", "", 0, -1}, {"Chair", "Chair", 1, 0}, {"Gone", "Missing", 1, 0}}));
    qv_Lump_SetName(root, "Caller");
    EXPECT_EQ(qv_Lump_Load(root, "Duel\\Broken"), QV_ERR_NOT_FOUND);
    EXPECT_EQ(root->child, nullptr);
    EXPECT_STREQ(root->name, "Caller");
    // A scene that cannot be found gives 57, and so does a name of 300 characters. The empty file
    // further down is found, and fails with 30 for its contents.
    EXPECT_EQ(qv_Lump_Load(root, "Duel\\Nothing"), 57);
    EXPECT_EQ(qv_Lump_Load(root, std::string(300, 'x').c_str()), 57);
    Write(dir / "Lumps" / "Empty.CNT", {});
    EXPECT_EQ(qv_Lump_Load(root, "Empty"), 30);
    EXPECT_EQ(qv_Lump_Create("Duel\\Broken"), nullptr);
}

TEST_F(CntFiles, StreamModelRecordsLoadTheirFilesAndTwoScenesLoadAtOnce)
{
    Rec scene{"Duel"};
    Bytes modl;
    // The model's name is stored like a lump's name in the wide layout: length 5, the five
    // letters, three zeros to reach a multiple of four.
    modl.tag("MODL").u32(5).fixed("Crate", 5).fixed("", 3);
    for (int i = 0; i < 20; ++i) scene.children.push_back(Rec{"Card" + std::to_string(i), {}, 0, 1, modl.b});
    Write(dir / "Lumps" / "Table.CNT", Stream(scene));
    QV::Lump* made = qv_Lump_Create("Table");
    ASSERT_TRUE(made) << qv_GetLastError();
    ASSERT_EQ(qv_Lump_ChildCount(made), 20);
    QV::Model* crate = made->child->object->GetModel();
    ASSERT_TRUE(crate);
    EXPECT_STREQ(crate->name, "Crate");
    EXPECT_EQ(made->child->next->object->GetModel(), crate);      // shared by name and path
    EXPECT_EQ(qv_ModelTable_Get(made->child->modelIndex), crate); // one index for the shared model
    EXPECT_EQ(made->child->next->modelIndex, made->child->modelIndex);
    qv_Lump_Destroy(made);

    QV::Lump* results[2] = {};
    std::thread threads[2];
    // The index is captured by value because the loop goes on changing it. Each thread writes only
    // its own slot, and the joins below come before any slot is read, so the results need no lock.
    for (int t = 0; t < 2; ++t) threads[t] = std::thread([&results, t] { results[t] = qv_Lump_Create("Table"); });
    for (std::thread& t : threads) t.join();
    for (QV::Lump* r : results) {
        ASSERT_TRUE(r);
        EXPECT_EQ(qv_Lump_ChildCount(r), 20);
        int carried = 0;
        // Both scenes are compared with the first card of scene 0, so 20 matches in each mean that
        // the two concurrent loads ended up with one shared model. The first pass has already
        // checked that results[0] is not null.
        for (QV::Lump* c = r->child; c; c = c->next)
            carried += c->object && c->object->GetModel() == results[0]->child->object->GetModel() &&
                       std::strcmp(c->object->GetModel()->name, "Crate") == 0;
        EXPECT_EQ(carried, 20);
    }
    for (QV::Lump* r : results) qv_Lump_Destroy(r);
}

// An archive held in memory. Members and their bytes sit in two vectors under the same index,
// filled only in the constructor, so the pointers from MemberData stay good for as long as the
// archive lives. Indices are not checked and must be below MemberCount.
class SceneArchive final : public QV::IArchive {
public:
    explicit SceneArchive(std::vector<std::pair<std::string, std::vector<uint8_t>>> files)
    {
        for (auto& [member, bytes] : files) {
            QV::ArchiveMember m;
            m.name = member;
            // Equal sizes describe a member without compression, which is why ReadStored can
            // return the same bytes as ReadMember.
            m.size = m.stored = bytes.size();
            members.push_back(m);
            data.push_back(bytes);
        }
    }
    const std::string& Name() const override { return name; }
    size_t MemberCount() const override { return members.size(); }
    const QV::ArchiveMember& Member(size_t i) const override { return members[i]; }
    bool ReadMember(size_t i, std::vector<uint8_t>& out, std::string*) const override
    {
        out = data[i];
        return true;
    }
    bool ReadStored(size_t i, std::vector<uint8_t>& out, std::string* e) const override { return ReadMember(i, out, e); }
    const uint8_t* MemberData(size_t i) const override { return data[i].data(); }

    std::string name = "SCENES.WAD";
    std::vector<QV::ArchiveMember> members;
    std::vector<std::vector<uint8_t>> data;
};

TEST_F(CntFiles, ASceneAndItsModelLoadFromAMountedArchive)
{
    Rec scene{"Packed"};
    Bytes modl;
    modl.tag("MODL").u32(4).fixed("Vase", 4);
    scene.children.push_back(Rec{"Vase", {}, 0, 1, modl.b});
    auto archive = std::make_shared<SceneArchive>(std::vector<std::pair<std::string, std::vector<uint8_t>>>{
        {"Lumps\\Packed.CNT", Stream(scene)}, {"Models\\Vase.MDL", mdl}});
    ASSERT_EQ(qv_FileSystem_MountArchive(archive, "#DATA", 1, "test"), 0);
    QV::Lump* lump = qv_Lump_Create("Packed");
    // Unmounted before the checks, because a failing ASSERT leaves the test at once and would
    // leave the archive mounted for later tests.
    qv_FileSystem_UnmountArchive("SCENES.WAD");
    ASSERT_TRUE(lump) << qv_GetLastError();
    ASSERT_TRUE(lump->child && lump->child->object && lump->child->object->GetModel());
    EXPECT_STREQ(lump->child->object->GetModel()->name, "Vase");
    qv_Lump_Destroy(lump);
}

} // namespace

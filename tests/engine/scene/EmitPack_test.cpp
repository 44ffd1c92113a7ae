// emitpack on parameter files written here: a one-lump scene file loaded by name through
// qv_Lump_Create, and a tagged record that cntpack embeds in a scene of its own. Fields left out
// keep their defaults; files it cannot write are refused with a reason.
#include "engine/data/FileSystem.h"
#include "engine/scene/CntFile.h"
#include "engine/scene/DoItAllParticleEmitter.h"
#include "engine/scene/Lump.h"
#include "engine/system/ErrorCodes.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

class EmitPack : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id keeps test processes that share the temp directory apart. Tests within
        // one process reuse the same path, so each relies on TearDown having removed what the last
        // one wrote.
        dir = fs::temp_directory_path() / ("emitpack_" + std::to_string(getpid()));
        fs::create_directories(dir / "Lumps");
        // Once mounted, a file written here loads by its bare name: Sparks.CNT as "Sparks". The
        // folder is created first so that there is something to mount.
        ASSERT_EQ(qv_FileSystem_MountFolder((dir / "Lumps").string(), "#LUMP"), 0);
    }
    void TearDown() override
    {
        qv_FileSystem_UnmountFolder((dir / "Lumps").string());
        fs::remove_all(dir);
    }
    // The shell runs the tool with input, output and options in that order. The result is the raw
    // status of std::system: compare it with 0 only, since a failure need not show the tool's own
    // exit code.
    int Run(const char* tool, const std::string& xml, const fs::path& out, const char* options = "")
    {
        // The unnamed stream is closed at the end of this statement, so the whole text is written
        // before the tool opens the file.
        std::ofstream(dir / "in.xml") << xml;
        // The redirection empties err.txt at the start of each run, so Error() tells about the
        // latest run only.
        const std::string command = std::string(tool) + " " + (dir / "in.xml").string() + " " + out.string() + " " +
                                    options + " 2>" + (dir / "err.txt").string();
        return std::system(command.c_str());
    }
    std::string Error()
    {
        std::ifstream in(dir / "err.txt");
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    // Returns the first emitter met walking the tree from the given lump. A lump with no object,
    // or one of another type, makes the cast null and is passed over; a null lump gives nullptr.
    static QV::DoItAllParticleEmitter* EmitterOf(QV::Lump* lump)
    {
        for (QV::Lump* l = lump; l; l = qv_Lump_NextInTree(l, lump))
            if (auto* e = dynamic_cast<QV::DoItAllParticleEmitter*>(l->object)) return e;
        return nullptr;
    }
    fs::path dir;
};

// The separators are mixed on purpose: a bar and a bare space between flags, a comma among the
// stage ends. The envelope and tubeSides values matter to the lightning test, which reuses this
// text with one flag changed.
const char* kSparks = R"(<Emitter name="Sparks" capacity="150" texture="spark" blendMode="2">
  <flags>EMITTER_LOOP | EMITTER_RING 0x20000</flags>
  <emissionExtent>0 0.25</emissionExtent>
  <timelineStageEnd>5 15 80, 95</timelineStageEnd>
  <emissionKeys>1 2 30 40  1 2 10 20  1 2 10 20  3 4 5 6</emissionKeys>
  <colourKeys>1 0.5 0 1  1 0 0 1  1 0 0 1  1 0 0 1   1 1 1 0  1 0 0 1  1 0 0 1  1 0 0 0.5</colourKeys>
  <quadHeight>2</quadHeight>
  <envelope>0 0.1 0.2 0.7 1 1 0.5</envelope>
  <tubeSides>-1</tubeSides>
</Emitter>
)";

} // namespace

TEST_F(EmitPack, AOneLumpSceneLoadsWithItsFieldsAndDefaults)
{
    ASSERT_EQ(Run(EMITPACK_PATH, kSparks, dir / "Lumps" / "Sparks.CNT", "--scene"), 0) << Error();
    QV::Lump* scene = qv_Lump_Create("Sparks");
    ASSERT_NE(scene, nullptr) << qv_GetLastError();
    QV::DoItAllParticleEmitter* e = EmitterOf(scene);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->capacity, 150u);
    // The number 0x20000 in the text arrives as EMITTER_DRAG, combined with the two flags given by
    // name.
    EXPECT_EQ(e->flags, EMITTER_LOOP | EMITTER_RING | EMITTER_DRAG);
    EXPECT_EQ(e->emissionExtent[1], 0.25f);
    // Stage ends in reading order: stage 1 min, max, stage 2 min, max.
    EXPECT_EQ(e->timelineStageEnd[0], 5.0f);
    // The array holds both minimums, then both maximums, so the text 5 15 80 95 lands at indices
    // 0, 2, 1, 3.
    EXPECT_EQ(e->timelineStageEnd[2], 15.0f);
    EXPECT_EQ(e->timelineStageEnd[1], 80.0f);
    EXPECT_EQ(e->timelineStageEnd[3], 95.0f);
    EXPECT_EQ(e->emissionKeys[0][2], 30.0f);
    EXPECT_EQ(e->emissionKeys[3][3], 6.0f);
    EXPECT_EQ(e->colourKeys[0][0].g, 0.5f);
    // Colours fill by group, then key, then channel, so this is number 16 + 12 + 4 = 32, the last
    // in the text.
    EXPECT_EQ(e->colourKeys[1][3].a, 0.5f);
    EXPECT_EQ(e->quadHeight, 2.0f);
    EXPECT_EQ(e->blendMode, 2);
    // Left out: the defaults.
    EXPECT_EQ(e->particleLife[0], 1.0f);
    EXPECT_EQ(e->particleLife[1], 3.0f);
    EXPECT_EQ(e->sizeKeys[1][2], 0.1f);
    EXPECT_EQ(e->streakLength, 0.01f);
    // Lightning fields travel in the lightning layout only.
    EXPECT_EQ(e->lightning.tubeSides, 1);
    EXPECT_EQ(e->owner, scene);
    qv_Lump_Destroy(scene);
}

TEST_F(EmitPack, CntpackEmbedsTheRecordAndTheElement)
{
    std::string lightning = kSparks;
    // The 7 is the length of "0x20000". If kSparks lost that text, find would return npos and
    // replace would throw, so the two must change together.
    lightning.replace(lightning.find("0x20000"), 7, "EMITTER_LIGHTNING");
    // Without --scene the tool writes the bare tagged record, which the Record element below names
    // by path.
    ASSERT_EQ(Run(EMITPACK_PATH, lightning, dir / "bolt.emt"), 0) << Error();
    const std::string scene = "<Scene><Lump name=\"Room\"><Lump name=\"Bolt\"><Record file=\"" + (dir / "bolt.emt").string() +
                              "\"/></Lump><Lump name=\"Dust\"><Emitter capacity=\"12\"><particleLife>4 5</particleLife>"
                              "</Emitter></Lump></Lump></Scene>";
    ASSERT_EQ(Run(CNTPACK_PATH, scene, dir / "Lumps" / "Room.CNT"), 0) << Error();
    QV::Lump* room = qv_Lump_Create("Room");
    ASSERT_NE(room, nullptr) << qv_GetLastError();
    ASSERT_NE(room->child, nullptr);
    QV::DoItAllParticleEmitter* bolt = nullptr;
    QV::DoItAllParticleEmitter* dust = nullptr;
    // Only the direct children of Room are searched, and by name, so their order does not matter.
    // A lump whose object is not an emitter leaves its pointer null and fails the asserts below.
    for (QV::Lump* l = room->child; l; l = l->next) {
        auto* e = dynamic_cast<QV::DoItAllParticleEmitter*>(l->object);
        if (std::string(l->name) == "Bolt") bolt = e;
        if (std::string(l->name) == "Dust") dust = e;
    }
    ASSERT_NE(bolt, nullptr);
    ASSERT_NE(dust, nullptr);
    EXPECT_TRUE(bolt->flags & EMITTER_LIGHTNING);
    // The same tubeSides of -1 was dropped in the one-lump test, where the emitter had no
    // lightning flag and read back 1.
    EXPECT_EQ(bolt->lightning.tubeSides, -1);
    EXPECT_EQ(bolt->lightning.envelope[6], 0.5f);
    EXPECT_EQ(bolt->colourKeys[0][0].g, 0.5f); // the lightning layout keeps colour A of key 0
    // The text asks for 2, so reading 1 shows that the value was not written and the default
    // stands.
    EXPECT_EQ(bolt->quadHeight, 1.0f) << "not in the lightning layout";
    EXPECT_EQ(dust->capacity, 12u);
    EXPECT_EQ(dust->particleLife[1], 5.0f);
    EXPECT_EQ(dust->flags, QV_EMITTER_DEFAULT_FLAGS);
    qv_Lump_Destroy(room);
}

TEST_F(EmitPack, RefusesWhatItCannotWrite)
{
    struct Case {
        const char* xml;
        const char* reason;
    };
    const Case cases[] = {
        {"<Scene/>", "not an <Emitter> element"},
        {"<Emitter><colour>1</colour></Emitter>", "<colour> is not an emitter field"},
        {"<Emitter><emissionExtent>1 2 3</emissionExtent></Emitter>", "emissionExtent: needs 2 numbers, has 3"},
        {"<Emitter><quadHeight>tall</quadHeight></Emitter>", "quadHeight: \"tall\" is not a number"},
        {"<Emitter><flags>EMITTER_SPARKLE</flags></Emitter>", "flags:"},
        {"<Emitter><tubeSides>2.5</tubeSides></Emitter>", "tubeSides: \"2.5\" is not a 32-bit integer"},
        {"<Emitter capacity=\"0\"/>", "capacity:"},
        {"<Emitter blendMode=\"300\"/>", "blendMode:"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.xml);
        EXPECT_NE(Run(EMITPACK_PATH, c.xml, dir / "x.emt"), 0);
        // A tool that could not be started would also give a non-zero status; finding the reason
        // in its error text shows that it ran and refused this very input.
        EXPECT_NE(Error().find(c.reason), std::string::npos) << Error();
    }
}

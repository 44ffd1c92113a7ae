// Card screenshot batches: the job file, the folders and names of the pictures (language
// prefixes, deck folders, refused folders and names), the orientation and camera, and a batch
// drawn under Xvfb on the OpenGL device and written as JPEG files in a temporary folder, read
// back for their sizes and pixels; one picture is compared with our reference.
// BRANNOC_UPDATE_REFERENCES=1 rewrites the reference.
#include "game/screenshots/ScreenshotGenerator.h"
#include "tests/ReferencePicture.h"

#include "engine/data/ConfigFile.h"
#include "engine/data/FileSystem.h"
#include "engine/render/Display.h"
#include "engine/render/GLTestWindow.h"
#include "engine/render/JpegDecode.h"
#include "engine/render/Material.h"
#include "engine/render/PictureCheck.h"
#include "engine/render/RenderLock.h"
#include "engine/render/RenderTargets.h"
#include "engine/render/ShaderCache.h"
#include "engine/render/StateCache.h"
#include "engine/render/VertexShaderTable.h"
#include "engine/render/Viewport.h"
#include "engine/scene/Camera.h"
#include "engine/scene/FormMesh.h"
#include "engine/scene/Frame.h"
#include "engine/scene/Lump.h"
#include "engine/scene/Model.h"
#include "engine/scene/ModelData.h"
#include "engine/scene/SceneMaterials.h"
#include "engine/scene/World.h"
#include "engine/system/Console.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

namespace fs = std::filesystem;

namespace {

// Everything the console prints while it lives.
class ConsoleLines {
public:
    // The console keeps a pointer to this object, so it must stay in place while it lives. The
    // destructor removes the redirect instead of restoring an earlier one, so two of these must
    // not overlap.
    ConsoleLines() { qv_Console_SetRedirect(&ConsoleLines::Take, this); }
    ~ConsoleLines() { qv_Console_SetRedirect(nullptr, nullptr); }
    std::string text;

private:
    // The callback has to be a plain function, so the object comes back through the user pointer
    // given to the constructor. Lines are joined as they arrive, with nothing added between them.
    static void Take(const char* line, void* user) { static_cast<ConsoleLines*>(user)->text += line; }
};

// Our cards as coloured plates: a face in the card's colour with a lighter band across its top
// third, so that a picture shows which way up the card is.
class PlateContent : public ScreenshotContent {
public:
    // The colour is 0xAARRGGBB. Kind 5 gets the wide 1440 x 1024 picture in the batches below, and
    // kind 1 the upright one.
    struct Card {
        uint32_t colour;
        int kind;
    };
    std::map<std::string, Card> cards = {
        {"ASHGROVE_SKIRMISHER", {0xFF2E8B57, 1}},
        {"CINDERGLASS_WASTES", {0xFF6A5ACD, 5}},
        {"FOREST", {0xFFD2691E, 1}},
        {"WILDWOOD_TRACKER", {0xFFB22222, 1}},
    };
    // FOREST appears three times so that a batch shows that a deck writes one picture for each
    // different card, not for each copy.
    std::map<std::string, std::vector<std::string>> decks = {
        {"BRANNOC_LESSON_GROVE", {"FOREST", "FOREST", "WILDWOOD_TRACKER", "FOREST"}},
    };
    // Every switch is recorded in order, so a test can tell that a run switches once for each
    // language set.
    std::vector<int> languages;
    std::vector<QV::Material*> materials;
    bool landscapePlanes = false; // planes built wider than tall, as our card faces lay them out
    // The generator owns this object and is a local of each test, so the materials are released
    // before the fixture's TearDown takes the engine state down.
    ~PlateContent() override
    {
        for (QV::Material* m : materials) qv_Material_Release(m);
    }
    bool HasCard(const std::string& name) override { return cards.count(name) != 0; }
    bool DeckCards(const std::string& deck, std::vector<std::string>& out) override
    {
        auto d = decks.find(deck);
        // An unknown deck is reported by the return value and leaves the output list untouched.
        if (d == decks.end()) return false;
        out = d->second;
        return true;
    }
    std::vector<std::string> AllCards() override
    {
        // The map is sorted by name, so the cards come out alphabetically; the whole-data-set test
        // depends on that order.
        std::vector<std::string> all;
        for (const auto& c : cards) all.push_back(c.first);
        return all;
    }
    // at() throws for an unknown name, so HasCard has to be asked before the kind or the model.
    int DisplayKind(const std::string& name) override { return cards.at(name).kind; }
    QV::Lump* BuildModel(const std::string& name) override
    {
        const uint32_t colour = cards.at(name).colour;
        // The wide plate swaps the two sizes and has no band. The choice uses the same question
        // the generator can ask, so its answer always matches the mesh that is built.
        if (ModelIsLandscape(name)) return Plate(name.c_str(), 0.88f, 0.63f, colour);
        QV::Lump* card = Plate(name.c_str(), 0.63f, 0.88f, colour);
        QV::Lump* band = Plate("band", 0.55f, 0.2f, 0xFFF0E68C);
        // The batch camera stands at z = -15, so a slightly negative z puts the band just in front
        // of the plate. In the same plane the two would fight for the depth test.
        band->matrix.P = {0.0f, 0.26f, -0.01f};
        // The band becomes a child of the card, so the one lump returned carries both and they
        // turn together.
        qv_Lump_Attach(band, card);
        return card;
    }
    bool ModelIsLandscape(const std::string& name) override { return landscapePlanes && cards.at(name).kind == 5; }
    void SwitchLanguage(int language) override { languages.push_back(language); }

private:
    QV::Lump* Plate(const char* name, float w, float h, uint32_t argb)
    {
        // The reference from new is kept in the materials list and given up only in the
        // destructor, so it outlasts the lump that uses it.
        auto* material = new QV::Material(name, argb);
        // Unlit, as the table's materials: the batch's full white ambient shows the plate's colour.
        material->drawFlags |= QV_MDF_DOUBLE_SIDED;
        // Rebuilding comes after the flag is set, so that the material is built with it.
        qv_Material_Rebuild(material, QV_MATERIAL_REBUILD_ALL);
        materials.push_back(material);
        QV::Lump* lump = qv_Lump_New(name);
        // If no mesh can be made, the lump is still returned but empty, and the picture's
        // brightness check is what would fail.
        if (QV::Model* model = qv_FormMesh_HalfSpaceDefault(w, h)) {
            qv_Model_ReplaceMaterial(model, material, nullptr);
            qv_Lump_SetObject(lump, model);
            // Drops the reference from creating the model; from here on it lives through the lump.
            model->Release();
        }
        return lump;
    }
};

struct TempFolder {
    std::string path;
    TempFolder()
    {
        // mkdtemp replaces the six X characters in place, so this must be a writable array and not
        // a pointer to a literal. Each object gets a folder of its own.
        char pattern[] = "/tmp/brannoc-shots-XXXXXX";
        path = mkdtemp(pattern);
    }
    ~TempFolder()
    {
        // The overload with an error code does not throw, which matters in a destructor; a folder
        // that cannot be removed is simply left.
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
};

std::string Fixture(const char* name) { return std::string(BRANNOC_SOURCE_DIR) + "/tests/game/fixtures/" + name; }

// A file that cannot be opened reads as an empty string, so a missing fixture or picture shows up
// in the caller's parse or decode check.
std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

} // namespace

TEST(ScreenshotJobs, TheJobFileGivesLanguagesAndJobsInOrder)
{
    ScreenshotGenerator generator(std::make_unique<PlateContent>(), "/tmp");
    std::string error;
    ASSERT_TRUE(generator.ParseJobs(ReadAll(Fixture("jobs.xml")), "jobs.xml", error)) << error;
    ASSERT_EQ(generator.LanguageSets().size(), 2u);
    EXPECT_EQ(generator.LanguageSets()[0].language, 1);
    // The folder is kept as written, backslash included; it becomes a path under the output folder
    // only later.
    EXPECT_EQ(generator.LanguageSets()[0].destination, "cards\\en");
    EXPECT_EQ(generator.LanguageSets()[1].language, 2);
    ASSERT_EQ(generator.Jobs().size(), 4u);
    EXPECT_EQ(generator.Jobs()[0].kind, SCREENSHOT_JOB_CARD);
    EXPECT_EQ(generator.Jobs()[0].card, "ASHGROVE_SKIRMISHER");
    EXPECT_EQ(generator.Jobs()[0].outputName, "skirmisher");
    // A job without an output name keeps an empty one, and the run then names the picture after
    // the card, as in en_CINDERGLASS_WASTES.jpg.
    EXPECT_EQ(generator.Jobs()[1].outputName, "");
    EXPECT_EQ(generator.Jobs()[2].kind, SCREENSHOT_JOB_DECK);
    EXPECT_EQ(generator.Jobs()[2].deck, "BRANNOC_LESSON_GROVE");
    // Parsing adds to what is already there: the new job follows the first four at index 4, and
    // the new set follows the first two at index 2.
    ASSERT_TRUE(generator.ParseJobs("<J><CUSTOM destination_folder=\"all\"/><LANGUAGE_SET language=\"xx\"/></J>", "more", error));
    EXPECT_EQ(generator.Jobs()[4].kind, SCREENSHOT_JOB_ALL);
    EXPECT_EQ(generator.Jobs()[4].destination, "all");
    EXPECT_EQ(generator.LanguageSets()[2].language, 1) << "an unknown language keeps 1";

    // A broken file and a missing one are refused with their reason.
    EXPECT_FALSE(generator.ParseJobs("<J><CARDNAME text=\"a\"", "broken.xml", error));
    EXPECT_NE(error.find("broken.xml"), std::string::npos) << error;
    EXPECT_FALSE(generator.LoadJobFile("no_such_jobs.xml", error));
    EXPECT_NE(error.find("no_such_jobs.xml"), std::string::npos) << error;
}

// The camera follows the card layout's 16:9 field of view; one it cannot use gives the default.
TEST(ScreenshotJobs, TheCameraFollowsTheCardLayoutsFieldOfView)
{
    // The other entry is always present, so the row with an empty string tests a readable file
    // that lacks the key, not an empty file.
    const auto layout = [](const std::string& entry) {
        return "<CONFIG>\n  <ENTRY KEY=\"SCALE_ONE_DISTANCE_FROM_CAMERA\" TYPE=\"FLOAT\" VALUE=\"8\"/>\n" + entry + "</CONFIG>\n";
    };
    // The two usable angles are returned unchanged. A missing key, the limits 0 and 180
    // themselves, a negative angle, a NaN and an entry of the wrong type all fall back to 45.
    const struct {
        const char* entry;
        float expected;
    } cases[] = {
        {"<ENTRY KEY=\"FIELD_OF_VIEW_16_9\" TYPE=\"FLOAT\" VALUE=\"60\"/>", 60.0f},
        {"<ENTRY KEY=\"FIELD_OF_VIEW_16_9\" TYPE=\"FLOAT\" VALUE=\"37.5\"/>", 37.5f},
        {"", 45.0f},
        {"<ENTRY KEY=\"FIELD_OF_VIEW_16_9\" TYPE=\"FLOAT\" VALUE=\"0\"/>", 45.0f},
        {"<ENTRY KEY=\"FIELD_OF_VIEW_16_9\" TYPE=\"FLOAT\" VALUE=\"-30\"/>", 45.0f},
        {"<ENTRY KEY=\"FIELD_OF_VIEW_16_9\" TYPE=\"FLOAT\" VALUE=\"180\"/>", 45.0f},
        {"<ENTRY KEY=\"FIELD_OF_VIEW_16_9\" TYPE=\"FLOAT\" VALUE=\"nan\"/>", 45.0f},
        {"<ENTRY KEY=\"FIELD_OF_VIEW_16_9\" TYPE=\"STRING\" VALUE=\"wide\"/>", 45.0f},
    };
    for (const auto& c : cases) {
        const std::string text = layout(c.entry);
        const QV::CConfigFile file(text.c_str(), text.size(), "layout");
        // Without this, a file that failed to parse could pass the rows that expect the default
        // for the wrong reason.
        ASSERT_TRUE(file.IsRead()) << c.entry;
        EXPECT_EQ(ScreenshotGenerator::FieldOfViewSetting(&file), c.expected) << c.entry;
    }
    EXPECT_EQ(ScreenshotGenerator::FieldOfViewSetting(nullptr), ScreenshotGenerator::DEFAULT_FIELD_OF_VIEW_16_9);

    // Our own card layout names it, and the data folders' file is the one read.
    const std::string ours = ReadAll(std::string(BRANNOC_SOURCE_DIR) + "/data/Data_Core/CONFIGS/CARD_LAYOUT.XML");
    const QV::CConfigFile shipped(ours.c_str(), ours.size(), "CARD_LAYOUT.XML");
    // The shipped value equals the default, so FieldOfViewSetting could not tell a missing key
    // from a present one. The key is therefore read directly, starting from 0.
    float value = 0.0f;
    EXPECT_TRUE(shipped.GetFloatByNarrowKey("FIELD_OF_VIEW_16_9", value));
    EXPECT_EQ(value, 45.0f);
    TempFolder data;
    fs::create_directories(fs::path(data.path) / "CONFIGS");
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the folder is mounted and the file read. 52 differs from the default, which proves that this
    // file was the one used.
    std::ofstream(fs::path(data.path) / "CONFIGS" / "CARD_LAYOUT.XML")
        << layout("<ENTRY KEY=\"FIELD_OF_VIEW_16_9\" TYPE=\"FLOAT\" VALUE=\"52\"/>");
    ASSERT_EQ(qv_FileSystem_MountFolder(data.path, "#DATA", 95), 0);
    EXPECT_EQ(ScreenshotGenerator::ReadFieldOfViewSetting(), 52.0f);
    // Mounted folders are shared state, so this one is taken out again before its files are
    // deleted.
    qv_FileSystem_UnmountFolder(data.path);
    fs::remove(fs::path(data.path) / "CONFIGS" / "CARD_LAYOUT.XML");
}

TEST(ScreenshotJobs, LanguagesPrefixesCameraAndFolders)
{
    // The code for Japanese here is "jp", although its file prefix is "ja_". "ja" is not a known
    // code and falls back to language 1, as any unknown code does.
    const struct {
        const char* code;
        int32_t language;
        const char* prefix;
    } languages[] = {{"en", 1, "en_"}, {"fr", 2, "fr_"}, {"de", 3, "de_"}, {"es", 4, "es_"}, {"it", 5, "it_"}, {"jp", 8, "ja_"}, {"ko", 10, "ko_"}, {"ru", 11, "ru_"}, {"pt", 12, "pt_"}, {"ja", 1, "en_"}};
    for (const auto& l : languages) {
        EXPECT_EQ(ScreenshotGenerator::LanguageOfCode(l.code), l.language) << l.code;
        EXPECT_STREQ(ScreenshotGenerator::LanguagePrefix(l.language), l.prefix) << l.code;
    }
    EXPECT_STREQ(ScreenshotGenerator::LanguagePrefix(6), "");
    // Both expected values fit 2 * atan(0.4 * tan(f)), turned into degrees. At 45 the tangent is
    // 1, giving about 43.6 degrees; at 60 it is the square root of 3, giving about 69.4.
    EXPECT_NEAR(ScreenshotGenerator::CameraFieldOfView(45.0f), 2.0f * std::atan(0.4f) * 57.29578f, 1e-4f);
    EXPECT_NEAR(ScreenshotGenerator::CameraFieldOfView(60.0f), 2.0f * std::atan(0.4f * std::sqrt(3.0f)) * 57.29578f, 1e-4f);

    // Either slash separates folders, and a trailing slash or a "." part disappears. Any ".." part
    // is refused, even in "a/../b", which would stay inside, and so are absolute paths and drive
    // letters.
    const struct {
        const char* folder;
        bool ok;
        const char* out;
    } folders[] = {
        {"cards\\en", true, "/out/cards/en"},
        {"cards/fr/", true, "/out/cards/fr"},
        {"", true, "/out"},
        {".\\a", true, "/out/a"},
        {"..\\elsewhere", false, ""},
        {"a\\..\\..\\b", false, ""},
        {"a/../b", false, ""},
        {"/etc", false, ""},
        {"\\etc", false, ""},
        {"C:\\shots", false, ""},
    };
    for (const auto& f : folders) {
        std::string out;
        EXPECT_EQ(ScreenshotGenerator::FolderUnder("/out", f.folder, out), f.ok) << f.folder;
        // The resulting path is compared only for accepted folders; after a refusal the caller
        // must not use it.
        if (f.ok) {
            EXPECT_EQ(out, f.out) << f.folder;
        }
    }
    // A name must be a single path component that names a file, so separators, dots alone and the
    // empty string are refused, while spaces and apostrophes pass.
    for (const char* bad : {"", ".", "..", "a/b", "a\\b"}) EXPECT_FALSE(ScreenshotGenerator::SafeFileName(bad)) << bad;
    EXPECT_TRUE(ScreenshotGenerator::SafeFileName("Nobody's Card"));
}

// The GL context is shared between tests, so SetUp puts the device and the engine's global
// settings into a known state each time and TearDown releases the engine-wide resources. A test's
// own generator is already gone by then.
class ScreenshotBatch : public ::testing::Test {
protected:
    void SetUp() override
    {
        ctx = &qvtest::GLContext::Get();
        // A failed assertion here makes GoogleTest skip the test body, but TearDown still runs, so
        // it has to cope with a partly finished SetUp.
        ASSERT_TRUE(ctx->device != nullptr) << "OpenGL device: " << ctx->error;
        qv_RenderLock_Create();
        qv_Shader_SetRequiredPixelLevel(1);
        QV::qvPresentParams params;
        // The back buffer can be much smaller than a picture, because the generator's viewport has
        // its own 1024 x 1440 target.
        params.width = params.height = 256;
        ASSERT_EQ(qv_Display_UseDevice(ctx->device.get(), params), 0);
        qv_VertexShaderTable_Reset();
        // These are globals, cleared so that shader features or pass flags from an earlier test do
        // not change the pictures.
        qvShaderFeatures = 0;
        qvRenderPassFlags = 0;
        qv_Scene_UseRenderMaterials();
        world = qv_World_Create("screenshots");
    }
    void TearDown() override
    {
        qv_Material_ReleaseDefault();
        qv_DynamicVB_ReleasePool();
        qv_VertexShaderTable_Release();
        qv_Render_ReleaseTargets();
        qv_Render_TakeBackBufferReferences();
        // An empty set removes the material hooks, so models made by later tests do not call into
        // this test's setup.
        qv_Model_SetMaterialHooks({});
    }
    // One engine frame of the generator's viewport.
    static std::function<void(qvViewport*)> Frame() { return &ScreenshotGenerator::RenderFrame; }
    qvtest::GLContext* ctx = nullptr;
    qvWorld* world = nullptr;
};

// The picture of a JPEG file, 0xFFRRGGBB a pixel, top row first.
bool ReadJpeg(const std::string& path, std::vector<uint32_t>& pixels, int& w, int& h)
{
    const std::string bytes = ReadAll(path);
    char message[256] = {};
    // The size is read from the header first, because the pixel buffer must be allocated before
    // decoding. A missing file arrives here as zero bytes and is reported as false.
    if (qv_Jpeg_ReadSize(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &w, &h, message, sizeof message) != 0) return false;
    pixels.assign(size_t(w) * size_t(h), 0);
    if (qv_Jpeg_DecodeInto(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), w, h,
                           reinterpret_cast<uint8_t*>(pixels.data()), size_t(w) * 4, message, sizeof message) != 0)
        return false;
    // JPEG has no alpha channel, so every pixel is made opaque to give the promised 0xFFRRGGBB
    // form.
    for (uint32_t& p : pixels) p |= 0xFF000000;
    return true;
}

TEST_F(ScreenshotBatch, TheFixtureBatchWritesEachCardOncePerLanguage)
{
    TempFolder out;
    auto owned = std::make_unique<PlateContent>();
    // The reference is taken before the pointer is moved away. Moving a unique_ptr does not move
    // the object, so it stays valid as long as the generator lives.
    PlateContent& content = *owned;
    ScreenshotGenerator generator(std::move(owned), out.path);
    EXPECT_EQ(ScreenshotGenerator::Get(), &generator);
    std::string error;
    ASSERT_TRUE(generator.ParseJobs(ReadAll(Fixture("jobs.xml")), "jobs.xml", error)) << error;
    ASSERT_TRUE(generator.Setup(world, 45.0f));
    ASSERT_NE(generator.Camera(), nullptr);
    EXPECT_NEAR(static_cast<QV::Camera*>(generator.Camera()->object)->fov, ScreenshotGenerator::CameraFieldOfView(45.0f), 1e-4f);
    EXPECT_EQ(generator.Camera()->matrix.P.z, -15.0f);
    EXPECT_EQ(generator.Viewport()->target->width, 1024);
    EXPECT_EQ(generator.Viewport()->target->height, 1440);
    // Created only after Setup, so the text holds just what the run prints.
    ConsoleLines console;
    generator.Run(Frame());
    EXPECT_NE(console.text.find("no card \"NOBODYS_CARD\""), std::string::npos) << console.text;
    EXPECT_EQ(content.languages, (std::vector<int>{1, 2}));

    // 2 single cards and the deck's 2 different cards, in each language.
    const struct {
        // Single cards carry the language prefix. Deck cards go into a folder named after the
        // deck, without a prefix. The order is language set first and then job, because the
        // written list is compared index by index.
        const char* file;
        int width, height;
    } expected[] = {
        {"cards/en/en_skirmisher.jpg", 1024, 1440},
        {"cards/en/en_CINDERGLASS_WASTES.jpg", 1440, 1024},
        {"cards/en/BRANNOC_LESSON_GROVE/FOREST.jpg", 1024, 1440},
        {"cards/en/BRANNOC_LESSON_GROVE/WILDWOOD_TRACKER.jpg", 1024, 1440},
        {"cards/fr/fr_skirmisher.jpg", 1024, 1440},
        {"cards/fr/fr_CINDERGLASS_WASTES.jpg", 1440, 1024},
        {"cards/fr/BRANNOC_LESSON_GROVE/FOREST.jpg", 1024, 1440},
        {"cards/fr/BRANNOC_LESSON_GROVE/WILDWOOD_TRACKER.jpg", 1024, 1440},
    };
    // Must stop the test on a mismatch, since the loop below indexes the written list by the
    // expected count.
    ASSERT_EQ(generator.Written().size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        const std::string path = out.path + "/" + expected[i].file;
        EXPECT_EQ(generator.Written()[i], path);
        std::vector<uint32_t> pixels;
        int w = 0, h = 0;
        ASSERT_TRUE(ReadJpeg(path, pixels, w, h)) << path;
        EXPECT_EQ(w, expected[i].width) << path;
        EXPECT_EQ(h, expected[i].height) << path;
        // The card covers the middle; the corners are the black clear colour.
        auto at = [&](int x, int y) { return pixels[size_t(y) * size_t(w) + size_t(x)]; };
        // The sum of the three channels runs from 0 to 765. The darkest plate, B22222, gives 178 +
        // 34 + 34 = 246, so limits of 120 and 40 leave room for JPEG losses and filtering.
        auto bright = [](uint32_t p) { return ((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF); };
        EXPECT_GT(bright(at(w / 2, h / 2)), 120u) << path;
        EXPECT_LT(bright(at(2, 2)), 40u) << path;
    }
    EXPECT_EQ(fs::directory_entry(out.path + "/cards/en").is_directory(), true);

    // One picture against our reference (a green card, its pale band at the top).
    std::vector<uint32_t> got;
    int w = 0, h = 0;
    ASSERT_TRUE(ReadJpeg(out.path + "/cards/en/en_skirmisher.jpg", got, w, h));
    game_test::CheckQuarterSizeReference(got, w, h, "screenshot_card");
    // A fatal failure or a skip inside a helper returns only from that helper, so the test has to
    // check for it and leave by itself.
    if (HasFatalFailure() || IsSkipped()) return;
    generator.Teardown();
    EXPECT_EQ(generator.Viewport(), nullptr);
}

TEST_F(ScreenshotBatch, FoldersLeavingTheOutputAndBadNamesAreRefused)
{
    TempFolder out;
    // The output folder is nested inside the temporary one, so a picture that escaped by one level
    // would still land where the file count below sees it and the cleanup removes it.
    const std::string outer = out.path + "/inner";
    fs::create_directories(outer);
    auto owned = std::make_unique<PlateContent>();
    // The deck really exists under this name, so what stops it is the unusable folder name and not
    // a failed lookup.
    owned->decks["..\\up"] = {"FOREST"};
    ScreenshotGenerator generator(std::move(owned), outer);
    std::string error;
    ASSERT_TRUE(generator.ParseJobs("<J><LANGUAGE_SET language=\"en\" destination_folder=\"..\\escape\"/>"
                                    "<CARDNAME text=\"FOREST\"/></J>",
                                    "escape.xml", error));
    // Sets and jobs of both files add up, and every job runs in every set. A refused folder
    // therefore drops all the jobs of its set, while a refused name drops only that job.
    ASSERT_TRUE(generator.ParseJobs("<J><LANGUAGE_SET language=\"de\" destination_folder=\"/tmp\"/>"
                                    "<LANGUAGE_SET language=\"es\" destination_folder=\"ok\"/>"
                                    "<CARDNAME text=\"WILDWOOD_TRACKER\" output_filename=\"..\\..\\x\"/>"
                                    "<DECKNAME name=\"..\\up\"/><CARDNAME text=\"FOREST\"/></J>",
                                    "more.xml", error));
    ASSERT_TRUE(generator.Setup(world, 45.0f));
    ConsoleLines console;
    generator.Run(Frame());
    // Only the "ok" set's single "FOREST" jobs (one of each file) write a picture, both the
    // same file; nothing appears outside the output folder.
    ASSERT_EQ(generator.Written().size(), 2u);
    EXPECT_EQ(generator.Written()[0], outer + "/ok/es_FOREST.jpg");
    EXPECT_EQ(generator.Written()[1], outer + "/ok/es_FOREST.jpg");
    EXPECT_FALSE(fs::exists(out.path + "/escape"));
    EXPECT_FALSE(fs::exists(out.path + "/up"));
    EXPECT_NE(console.text.find("leaves the output folder"), std::string::npos) << console.text;
    EXPECT_NE(console.text.find("cannot name"), std::string::npos) << console.text;
    size_t files = 0;
    for (const auto& e : fs::recursive_directory_iterator(out.path))
        if (e.is_regular_file()) ++files;
    // The list of written pictures has two entries but the disk one file: the second FOREST job
    // overwrites the first one's picture.
    EXPECT_EQ(files, 1u);
}

TEST_F(ScreenshotBatch, ADeckAsTheFirstJobAndTheWholeDataSet)
{
    TempFolder out;
    ScreenshotGenerator generator(std::make_unique<PlateContent>(), out.path);
    std::string error;
    // The missing deck sits between two good jobs to show that it is reported and passed over
    // without ending the run.
    ASSERT_TRUE(generator.ParseJobs("<J><LANGUAGE_SET language=\"ko\" destination_folder=\"d\"/>"
                                    "<DECKNAME name=\"BRANNOC_LESSON_GROVE\"/><DECKNAME name=\"NO_SUCH_DECK\"/>"
                                    "<CUSTOM destination_folder=\"all\"/></J>",
                                    "decks.xml", error));
    ASSERT_TRUE(generator.Setup(world, 45.0f));
    ConsoleLines console;
    generator.Run(Frame());
    EXPECT_NE(console.text.find("no deck \"NO_SUCH_DECK\""), std::string::npos) << console.text;
    // The CUSTOM job's own folder replaces the set's, so the pictures go to "all" and not "d/all",
    // and they carry no "ko_" prefix.
    const std::vector<std::string> expected = {
        out.path + "/d/BRANNOC_LESSON_GROVE/FOREST.jpg",
        out.path + "/d/BRANNOC_LESSON_GROVE/WILDWOOD_TRACKER.jpg",
        out.path + "/all/ASHGROVE_SKIRMISHER.jpg",
        out.path + "/all/CINDERGLASS_WASTES.jpg",
        out.path + "/all/FOREST.jpg",
        out.path + "/all/WILDWOOD_TRACKER.jpg",
    };
    EXPECT_EQ(generator.Written(), expected);
    for (const std::string& path : expected) EXPECT_TRUE(fs::exists(path)) << path;
}

// A plane whose model is portrait is turned into the landscape picture; one whose model is laid
// out landscape already fills the picture as it is, where turning it too stood it upright with
// its ends cut off and the picture's sides left empty.
TEST_F(ScreenshotBatch, APlaneFillsTheLandscapePictureWhicheverWayItsModelIsLaidOut)
{
    for (const bool landscapeModel : {false, true}) {
        SCOPED_TRACE(landscapeModel ? "landscape model" : "portrait model");
        // A new folder for each pass makes sure that the picture read back is this pass's own and
        // not the one before.
        TempFolder out;
        auto owned = std::make_unique<PlateContent>();
        // Has to be set before the content is moved into the generator, since the local pointer is
        // empty afterwards.
        owned->landscapePlanes = landscapeModel;
        ScreenshotGenerator generator(std::move(owned), out.path);
        std::string error;
        ASSERT_TRUE(generator.ParseJobs("<J><LANGUAGE_SET language=\"en\" destination_folder=\"p\"/>"
                                        "<CARDNAME text=\"CINDERGLASS_WASTES\" output_filename=\"plane\"/></J>",
                                        "plane.xml", error))
            << error;
        ASSERT_TRUE(generator.Setup(world, 45.0f));
        generator.Run(Frame());
        std::vector<uint32_t> pixels;
        int w = 0, h = 0;
        ASSERT_TRUE(ReadJpeg(out.path + "/p/en_plane.jpg", pixels, w, h));
        EXPECT_EQ(w, 1440);
        EXPECT_EQ(h, 1024);
        // The points tested are 10 percent in from each edge: (144, 512), (1296, 512), (720, 102)
        // and (720, 922). A plate standing upright would leave the two side points black.
        auto bright = [&](int x, int y) {
            const uint32_t p = pixels[size_t(y) * size_t(w) + size_t(x)];
            return ((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF);
        };
        // The plate reaches near both sides and the top and bottom; the corners stay clear.
        for (const auto& [x, y] : {std::pair{w / 10, h / 2}, {w - w / 10, h / 2}, {w / 2, h / 10}, {w / 2, h - h / 10}})
            EXPECT_GT(bright(x, y), 120u) << x << "," << y;
        EXPECT_LT(bright(2, 2), 40u);
        // Both passes use the fixture's one world, so this generator's objects are taken down
        // before the next one is set up.
        generator.Teardown();
    }
}

// The message boxes' art as the running program finds it: the built art folder (data_gfx) and the
// menus' folder mounted under "#TEXTURE" as the game mounts them, images loaded by name through
// the real box host. Every image each of our 28 layouts names, the 23 HUD textures, the button
// markers' glyphs and every font of both font definitions load; and a box whose image is missing
// still opens, drawn plain, with the name logged once.
#include "tests/game/gfx/hud/MessageBoxFixture.h"

#include "game/gfx/hud/FontRegistry.h"
#include "game/gfx/hud/MessageBoxHost.h"

#include "engine/data/FileSystem.h"
#include "engine/render/Draw2D.h"
#include "engine/render/FakeGfxDevice.h"
#include "engine/render/Font.h"
#include "engine/render/Image.h"
#include "engine/render/RenderLock.h"
#include "engine/render/StateCache.h"
#include "engine/render/TextureFile.h"
#include "engine/system/Language.h"
#include "engine/system/Log.h"

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

namespace {

const std::string g_data = std::string(BRANNOC_SOURCE_DIR) + "/data";
const std::string g_art = std::string(BRANNOC_BINARY_DIR) + "/data_gfx";

// The real host's image loading, with every name asked for and every miss recorded.
struct Recording : GFX::IMessageBoxImages {
    explicit Recording(GFX::MessageBoxHost& h) : host(h) {}
    bool FindImage(const std::string& name, uint32_t& handle, float& width, float& height) override
    {
        asked.insert(name);
        if (hide.count(name) != 0) return false;
        const bool found = host.FindImage(name, handle, width, height);
        if (!found) missed.insert(name);
        return found;
    }
    GFX::MessageBoxHost& host;
    std::set<std::string> asked, missed, hide;
};

class BoxArt : public ::testing::Test {
protected:
    void SetUp() override
    {
        qv_RenderLock_Create();
        qv_Gfx_SetDevice(&device);
        qv_FileSystem_SetDataRoot(g_data);
        // The art folder as the board mounts it, the menus' folder as the front end does.
        qv_Image_InstallFileReaders();
        ASSERT_EQ(qv_FileSystem_MountFolder(g_art, "#TEXTURE", 0), 0);
        ASSERT_EQ(qv_FileSystem_MountFolder(g_data + "/Menus", "#TEXTURE", 0), 0);
        language = qv_CurrentLanguage();
    }
    void TearDown() override
    {
        host.ReleaseImages();
        qv_SetLanguage(language);
        qv_FileSystem_UnmountFolder(g_data + "/Menus");
        qv_FileSystem_UnmountFolder(g_art);
        qv_Gfx_SetDevice(nullptr);
    }
    GFX::LayoutContext Context(float w, float h)
    {
        GFX::LayoutContext c;
        c.screenWidth = w;
        c.screenHeight = h;
        c.images = &images;
        return c;
    }

    QV::FakeGfxDevice device;
    GFX::MessageBoxHost host;
    Recording images{host};
    mb_test::Services services;
    int language = 0;
};

// Every STRING value of a layout file that names one of our images.
std::set<std::string> ImageNamesIn(const std::string& text)
{
    std::set<std::string> names;
    for (size_t at = text.find("VALUE=\"Art_Assets"); at != std::string::npos; at = text.find("VALUE=\"Art_Assets", at + 1)) {
        const size_t start = at + 7;
        names.insert(text.substr(start, text.find('"', start) - start));
    }
    return names;
}

TEST_F(BoxArt, EveryImageTheLayoutsNameLoadsThroughTheHost)
{
    for (const auto& [w, h] : {std::pair{1920.0f, 1080.0f}, std::pair{1280.0f, 720.0f}}) {
        GFX::MessageBoxManager manager(services, Context(w, h));
        mb_test::SetOurLayouts(manager);
        manager.LoadHudTextures();
        EXPECT_EQ(manager.HudTextures().size(), size_t(GFX::MessageBoxManager::HUD_TEXTURE_COUNT)) << "every HUD texture loads";
        int32_t files = 0;
        for (int32_t kind = 0; kind <= 30; ++kind) {
            const int32_t slot = GFX::MessageBoxLayoutFiles::SlotOfKind(kind);
            if (slot < 0) continue;
            SCOPED_TRACE(kind);
            std::string file = GFX::MessageBoxLayoutFiles::SlotFile(slot);
            file = file.substr(file.rfind('\\') + 1);
            for (const std::string& name : ImageNamesIn(mb_test::ReadLayoutText(file))) {
                uint32_t handle = 0;
                float iw = 0, ih = 0;
                EXPECT_TRUE(host.FindImage(name, handle, iw, ih)) << file << " names " << name;
                EXPECT_GT(iw * ih, 0.0f) << name;
            }
            GFX::MessageBoxContent content;
            content.ownerSeat = 0;
            // The damage box's title is split in two at its ":".
            const std::wstring title = kind == 3 ? L"Assign damage: 3" : L"Title", body = L"Body";
            content.titles = &title;
            content.bodies = &body;
            GFX::MessageBox* box = manager.Show(kind, content);
            ASSERT_NE(box, nullptr) << "a box opens for layout kind " << kind;
            EXPECT_TRUE(box->Layout().missingImages.empty()) << box->Layout().missingImages.front();
            ++files;
        }
        EXPECT_EQ(files, 28) << "28 kinds with a file";
        EXPECT_TRUE(images.missed.empty()) << *images.missed.begin();
        EXPECT_GE(images.asked.size(), 30u);
    }
    // The gamepad glyphs the button markers name, in the marker table's spelling.
    for (const char* name : {"ART_ASSETS\\TEXTURES\\xbox_A", "ART_ASSETS\\TEXTURES\\xbox_B", "ART_ASSETS\\TEXTURES\\xbox_X",
                             "ART_ASSETS\\TEXTURES\\xbox_Y", "ART_ASSETS\\TEXTURES\\xbox_lb", "ART_ASSETS\\TEXTURES\\xbox_rt"}) {
        uint32_t handle = 0;
        float w = 0, h = 0;
        EXPECT_TRUE(host.FindImage(name, handle, w, h)) << name;
    }
}

TEST_F(BoxArt, EveryFontOfBothDefinitionsLoads)
{
    for (int lang : {QV_LANGUAGE_ENGLISH, QV_LANGUAGE_JAPANESE}) {
        SCOPED_TRACE(lang);
        qv_SetLanguage(lang);
        GFX::FontRegistry registry;
        registry.Load();
        EXPECT_TRUE(registry.Reports().empty()) << registry.Reports().front();
        ASSERT_EQ(registry.Definitions().size(), 5u);
        std::set<const qvFont*> fonts;
        for (const auto& d : registry.Definitions()) {
            ASSERT_NE(d->font, nullptr) << d->path;
            EXPECT_NE(d->font, qv_Font_GetDefault()) << d->path;
            EXPECT_GT(d->font->Glyphs().size(), 10u) << d->path;
            fonts.insert(d->font);
        }
        EXPECT_EQ(fonts.size(), 5u) << "every definition its own font";
        // The symbol font draws the mana letters and digits; the italic face differs from the body.
        const qvFont* symbols = registry.FindFont("MB_SYMBOL");
        ASSERT_NE(symbols, nullptr);
        for (wchar_t c : std::wstring(L"WUBRGXT0123456789")) EXPECT_NE(qv_Font_FindGlyph(symbols, uint32_t(c)), nullptr) << char(c);
        EXPECT_NE(registry.FindFont("ITALICS")->page, registry.FindFont("BODY")->page);
        registry.Clear();
    }
}

TEST_F(BoxArt, ABoxWhoseImageIsMissingOpensPlainAndLogsOnce)
{
    const std::filesystem::path log = std::filesystem::temp_directory_path() / ("box_art_log_" + std::to_string(::getpid()) + ".txt");
    std::filesystem::remove(log);
    qv_ScriptLog_SetPath(log.c_str());
    const std::string frame = "Art_Assets\\Hud\\MessageBox\\frame";
    images.hide.insert(frame);
    GFX::MessageBoxManager manager(services, Context(1280.0f, 720.0f));
    mb_test::SetOurLayouts(manager);
    for (int i = 0; i < 3; ++i) {
        GFX::MessageBoxContent content;
        content.ownerSeat = 0;
        const std::wstring title = L"Title", body = L"Body";
        content.titles = &title;
        content.bodies = &body;
        GFX::MessageBox* box = manager.Show(4, content);
        ASSERT_NE(box, nullptr) << "the box still opens";
        EXPECT_EQ(box->Layout().background.image, 0u) << "drawn as a plain plate";
        ASSERT_EQ(box->Layout().missingImages.size(), 1u);
        EXPECT_EQ(box->Layout().missingImages[0], frame);
    }
    for (int i = 0; i < 4; ++i, services.now += 0.3f) {
        qv_Draw2D_ReturnAll();
        manager.Update();
    }
    qv_Draw2D_ReturnAll();
    qv_ScriptLog_Close();
    std::ifstream in(log);
    std::stringstream s;
    s << in.rdbuf();
    const std::string text = s.str();
    const size_t first = text.find("no image " + frame);
    EXPECT_NE(first, std::string::npos) << text;
    EXPECT_EQ(text.find("no image " + frame, first + 1), std::string::npos) << "told once: " << text;
    std::filesystem::remove(log);
}

} // namespace

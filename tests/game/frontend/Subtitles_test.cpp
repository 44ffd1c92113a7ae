// The movies' subtitles: our subtitle fixtures (tests/game/fixtures/MOVIES/SUBTITLES: English
// with overlapping, empty, unreadable and nested entries; French cut off mid-entry) read through
// the data mount; the entry shown at a movie frame (t = frame / 30), only with the primary
// profile's subtitles option on and a movie playing; Start by movie name and language, Stop
// keeping the entries; the script object "Subtitles" and the binding's error for '.'; in the
// front end, the current movie's frame and the primary profile's option deciding.
#include "game/frontend/Subtitles.h"

#include "tests/game/frontend/FrontEndTestHost.h"

#include "game/frontend/FrontEndCallBack.h"
#include "game/player/Player.h"
#include "game/player/PlayerSlots.h"
#include "game/player/UserOptions.h"

#include "engine/data/FileSystem.h"
#include "engine/render/Display.h"
#include "engine/render/Movie.h"
#include "engine/render/TextPlace.h"
#include "engine/script/LuaState.h"
#include "engine/script/LuaWideString.h"

#include <gtest/gtest.h>

#include <lua.hpp>

#include <algorithm>
#include <string>
#include <vector>

using frontendtest::FrontEnd;

namespace {

const std::string fixtures = std::string(BRANNOC_SOURCE_DIR) + "/tests/game/fixtures";

class Subtitles : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(qv_FileSystem_MountFolder(fixtures), 0); }
    void TearDown() override { qv_FileSystem_UnmountFolder(fixtures); }

    CSubtitles::Services Services()
    {
        CSubtitles::Services services;
        services.language = [this] { return language; };
        services.subtitlesOn = [this] { return subtitlesOn; };
        services.movieFrame = [this] { return frame; };
        return services;
    }
    // The entry text shown at a frame, or "-" for none.
    std::string ShownAt(CSubtitles& subtitles, int64_t at)
    {
        frame = at;
        subtitles.Update();
        const SubtitleEntry* entry = subtitles.Current();
        return entry ? std::string(entry->text.begin(), entry->text.end()) : "-";
    }

    int32_t language = 1;
    bool subtitlesOn = true;
    int64_t frame = -1;
};

// A movie at a frame of our choosing, as the movie layer holds one.
struct FrameMovie : qvMovie {
    int frame = 0;
    int status = 2; // playing
    void Stop() override {}
    int Status() override { return status; }
    const qvImage* Image() override { return nullptr; }
    int Frame() const override { return frame; }
};

std::string evalIn(QV::CLuaState& state, const std::string& code)
{
    lua_State* L = state.GetLuaThread();
    lua_settop(L, 0);
    if (luaL_dostring(L, code.c_str()) != 0) return std::string("ERR:") + (lua_tostring(L, -1) ? lua_tostring(L, -1) : "?");
    std::string out;
    for (int i = 1; i <= lua_gettop(L); ++i) {
        if (i > 1) out += ",";
        lua_getglobal(L, "tostring");
        lua_pushvalue(L, i);
        lua_call(L, 1, 1);
        out += lua_tostring(L, -1) ? lua_tostring(L, -1) : "?";
        lua_pop(L, 1);
    }
    lua_settop(L, 0);
    return out;
}

} // namespace

TEST_F(Subtitles, TheFileGivesItsEntriesInOrderAndTheFrameChoosesTheShownOne)
{
    CSubtitles subtitles(Services());
    subtitles.Start("INTRO_MOVIE");
    EXPECT_TRUE(subtitles.Active());
    EXPECT_TRUE(subtitles.Drawing());
    // The empty text and the unreadable time are dropped; the nested entry is kept.
    ASSERT_EQ(subtitles.Entries().size(), 3u);
    EXPECT_EQ(subtitles.Entries()[1].start, 3.0f);
    EXPECT_EQ(subtitles.Entries()[2].end, 9.5f);
    struct Case {
        int64_t frame;
        const char* shown;
    };
    const Case cases[] = {
        {0, "-"},
        {29, "-"},
        {30, "The hills were quiet before the first duel."},  // t = 1: the start is inclusive
        {105, "The hills were quiet before the first duel."}, // t = 3.5: the first of the two
        {120, "The hills were quiet before the first duel."}, // t = 4: the end too
        {121, "Then the Wardens came down from Duskmere."},   // past the first's end
        {195, "-"},                                           // 6.5: the empty entry is gone
        {218, "Ashvale burned for a hundred nights."},        // 7.27
        {286, "-"},                                           // 9.53
    };
    for (const Case& c : cases) EXPECT_EQ(ShownAt(subtitles, c.frame), c.shown) << "frame " << c.frame;

    // Nothing without the profile's option or a playing movie, whatever is loaded.
    subtitlesOn = false;
    EXPECT_EQ(ShownAt(subtitles, 105), "-");
    subtitlesOn = true;
    EXPECT_EQ(ShownAt(subtitles, -1), "-");
    // Stop ends the drawing but keeps the entries and what is shown.
    subtitles.Stop();
    EXPECT_FALSE(subtitles.Drawing());
    EXPECT_FALSE(qv_Display().movieFrameCallback);
    EXPECT_EQ(ShownAt(subtitles, 105), "The hills were quiet before the first duel.");
}

// The English subtitles we ship with our intro: read through the data folder, every line inside
// the clip's five seconds.
TEST_F(Subtitles, OurIntroShipsWithEnglishSubtitlesInsideItsFiveSeconds)
{
    qv_FileSystem_UnmountFolder(fixtures);
    const std::string data = std::string(BRANNOC_SOURCE_DIR) + "/data";
    ASSERT_EQ(qv_FileSystem_MountFolder(data), 0);
    CSubtitles subtitles(Services());
    subtitles.Start("INTRO_MOVIE");
    ASSERT_EQ(subtitles.Entries().size(), 2u);
    for (const SubtitleEntry& entry : subtitles.Entries()) {
        EXPECT_LT(entry.start, entry.end);
        EXPECT_LE(entry.end, 5.0f);
        EXPECT_FALSE(entry.text.empty());
    }
    EXPECT_EQ(ShownAt(subtitles, 0), "-");
    EXPECT_EQ(ShownAt(subtitles, 45), "Long before the guilds, the hills of Ashvale kept their own quarrels.");
    EXPECT_EQ(ShownAt(subtitles, 105), "Then the first duellist drew a card, and the hills answered.");
    EXPECT_EQ(ShownAt(subtitles, 149), "-");
    subtitles.Stop();
    qv_FileSystem_UnmountFolder(data);
    ASSERT_EQ(qv_FileSystem_MountFolder(fixtures), 0);
}

TEST_F(Subtitles, StartFollowsTheLanguageAndRefusesWhatItCannotRead)
{
    CSubtitles subtitles(Services());
    // A movie the table does not hold: nothing happens.
    subtitles.Start("NO_SUCH_MOVIE");
    EXPECT_FALSE(subtitles.Active());
    EXPECT_FALSE(qv_Display().movieFrameCallback);
    // A language without its own files (Polish here) reads the English one.
    language = 7;
    subtitles.Start("INTRO_MOVIE");
    EXPECT_EQ(subtitles.Entries().size(), 3u);
    EXPECT_TRUE(qv_Display().movieFrameCallback);
    EXPECT_EQ(FrontEndMoviePath("INTRO_MOVIE", true, 2), "MOVIES\\SUBTITLES\\INTRO_EN_FR.xml");
    // French: the file is cut off mid-entry: no entries, and nothing shown.
    language = 2;
    testing::internal::CaptureStderr();
    subtitles.Start("INTRO_MOVIE");
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("INTRO_EN_FR.xml\" could not be read"), std::string::npos) << log;
    EXPECT_TRUE(subtitles.Entries().empty());
    EXPECT_EQ(ShownAt(subtitles, 105), "-");
    // A file that is not there reads the same way.
    EXPECT_FALSE(subtitles.LoadFile("MOVIES\\SUBTITLES\\NOT_THERE_EN.xml"));
    EXPECT_TRUE(subtitles.Entries().empty());
    // The font: by the language the first file was read in, once; its scale the language's.
    EXPECT_NE(subtitles.Font(), nullptr);
    EXPECT_EQ(subtitles.Scale(), 0.65f);
    const struct {
        int32_t language;
        const char* font;
        float scale;
    } fonts[] = {
        {1, "Art_Assets\\fonts\\Museo_Italic_8pt", 0.65f},
        {8, "Art_Assets\\fonts\\MaruGothic_22", 0.95f},
        {10, "Art_Assets\\fonts\\HYgo_Thic_22", 0.85f},
        {11, "Art_Assets\\fonts\\Minion_pro_cond_24pt", 1.0f},
        {2, "Art_Assets\\fonts\\Museo_Italic_8pt", 0.65f},
    };
    for (const auto& f : fonts) {
        EXPECT_STREQ(qv_Subtitles_FontFor(f.language).name, f.font);
        EXPECT_EQ(qv_Subtitles_FontFor(f.language).scale, f.scale);
    }
}

TEST_F(Subtitles, TheScriptObject)
{
    QV::CLuaState state;
    luaL_openlibs(state.GetLuaThread());
    qv_Lua_RegisterWideString(state.GetLuaThread());
    {
        CSubtitles subtitles(Services());
        EXPECT_EQ(CSubtitles::Get(), &subtitles);
        subtitles.Publish(state);
        state.Clear();
        EXPECT_EQ(evalIn(state, "return Subtitles:GetActiveSubtitle()"), "nil");
        EXPECT_EQ(evalIn(state, "Subtitles:Start('INTRO_MOVIE')"), "");
        frame = 105;
        subtitles.Update();
        EXPECT_EQ(evalIn(state, "return type(Subtitles:GetActiveSubtitle()) ~= 'nil', Subtitles:GetActiveSubtitle():tostring()"),
                  "true,The hills were quiet before the first duel.");
        EXPECT_EQ(evalIn(state, "Subtitles:Stop() return Subtitles:GetActiveSubtitle() ~= nil"), "true");
        const std::string dotted = evalIn(state, "Subtitles.Start('INTRO_MOVIE')");
        EXPECT_NE(dotted.find("Attempt to call null object (did you type '.' instead of ':') method Start in class _CSubtitles?"),
                  std::string::npos)
            << dotted;
    }
    EXPECT_EQ(CSubtitles::Get(), nullptr);
    EXPECT_FALSE(qv_Display().movieFrameCallback);
}

TEST_F(FrontEnd, TheSubtitlesFollowThePlayingMovieAndThePrimaryProfile)
{
    ASSERT_EQ(qv_FileSystem_MountFolder(fixtures), 0);
    struct Unmount {
        ~Unmount()
        {
            qv_Movie_SetCurrent(nullptr);
            qv_FileSystem_UnmountFolder(fixtures);
        }
    } unmount;
    Start();
    CPlayerSlots slots;
    slots.InitPlayerSlots(ProfileConfig{});
    host.slots = &slots;
    Player* primary = slots.GetPlayer(1);
    primary->userNumber = 0;
    primary->options = std::make_unique<UserOptions>(primary);
    primary->options->SetOptionFlag(CSubtitles::SUBTITLES_OPTION_BIT, true);
    auto movie = std::make_shared<FrameMovie>();
    movie->frame = 105; // 3.5 s
    qv_Movie_SetCurrent(movie);
    const std::string ask = "local s = Subtitles:GetActiveSubtitle() return s and s:tostring() or 'none'";
    EXPECT_EQ(Eval("Subtitles:Start('INTRO_MOVIE') return true"), "true");
    manager->Update();
    EXPECT_EQ(Eval(ask), "The hills were quiet before the first duel.");
    movie->frame = 150;
    manager->Update();
    EXPECT_EQ(Eval(ask), "Then the Wardens came down from Duskmere.");
    // The option off, a movie that has ended, no movie, no primary profile: nothing shown.
    primary->options->SetOptionFlag(CSubtitles::SUBTITLES_OPTION_BIT, false);
    manager->Update();
    EXPECT_EQ(Eval(ask), "none");
    primary->options->SetOptionFlag(CSubtitles::SUBTITLES_OPTION_BIT, true);
    movie->status = 1;
    manager->Update();
    EXPECT_EQ(Eval(ask), "none");
    movie->status = 2;
    primary->userNumber = 1;
    manager->Update();
    EXPECT_EQ(Eval(ask), "none");
    primary->userNumber = 0;
    qv_Movie_SetCurrent(nullptr);
    manager->Update();
    EXPECT_EQ(Eval(ask), "none");
    host.slots = nullptr;
}

TEST_F(FrontEnd, TheShownSubtitleIsDrawnCentredLowAndWrapped)
{
    ASSERT_EQ(qv_FileSystem_MountFolder(fixtures), 0);
    qvDisplay& display = qv_Display();
    const int savedWidth = display.params.width, savedHeight = display.params.height;
    display.params.width = 640;
    display.params.height = 360;
    std::vector<qvGlyphVertex> drawn;
    qvTextRunSink previous = qv_Text_SetRunSink(
        [&](const qvTextRun&, const qvGlyphVertex* vertices, size_t count) { drawn.insert(drawn.end(), vertices, vertices + count); });
    struct Restore {
        qvDisplay& display;
        int width, height;
        qvTextRunSink& previous;
        ~Restore()
        {
            qv_Text_SetRunSink(std::move(previous));
            display.params.width = width;
            display.params.height = height;
            qv_FileSystem_UnmountFolder(fixtures);
        }
    } restore{display, savedWidth, savedHeight, previous};
    CSubtitles subtitles({[] { return 1; }, [] { return true; }, [] { return int64_t(105); }});
    subtitles.Start("INTRO_MOVIE");
    // Nothing is drawn without a shown entry; the movie layer's hook draws the shown one.
    subtitles.Draw();
    EXPECT_TRUE(drawn.empty());
    subtitles.Update();
    ASSERT_TRUE(qv_Display().movieFrameCallback);
    qv_Display().movieFrameCallback();
    ASSERT_FALSE(drawn.empty()) << "the font drew nothing";
    float left = 1e9f, right = -1e9f, top = 1e9f;
    for (const qvGlyphVertex& v : drawn) {
        left = std::min(left, v.x), right = std::max(right, v.x), top = std::min(top, v.y);
        EXPECT_EQ(v.colour, 0xffffffffu);
    }
    // Centred on half the width, within the wrap width of 85 %, its top at 85 % of the height.
    EXPECT_NEAR((left + right) * 0.5f, 320.0f, 6.0f);
    EXPECT_LE(right - left, 640.0f * 0.85f + 1.0f);
    EXPECT_NEAR(top, 360.0f * 0.85f, 8.0f);
}

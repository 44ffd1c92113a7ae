// "Brannoc -duel -watch" in the built program's window: two computer seats play a seeded duel on
// the drawn table. Frame 300 of the duel is written by -screenshot-at and compared with our
// reference (PictureCheck.h's rule; BRANNOC_UPDATE_REFERENCES=1 writes it again), the second
// seat's hand and both libraries in it face down (the table is seen for the first); a short seeded
// duel plays to its end by itself with one result line and exit 0. A run that goes to 1024x576 and back
// during the duel draws the same frame 300 (the faces are built again on the new device), and
// its frame cap ends it with 4. A duel that cannot be set up (a data root without one of its
// decks) ends with 3. Bad command lines end with 2 and the usage.
#include "tests/ReferencePicture.h"
#include "tests/game/XWindowDriver.h"
#include "tests/game/gfx/sfx/TwinSparkCard.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace {

using xwindow::XWindowTest;

constexpr const char* kSeed = "3";
constexpr const char* kShortSeed = "4";
constexpr const char* kSoundSeed = "1"; // casts Emberlash Volley, whose effect has a sound
constexpr const char* kReference = "watch_table_300";

class DuelWatch : public XWindowTest {
protected:
    std::string Shot(const std::string& name) const { return (home / (name + ".png")).string(); }
    // The program's screenshot at path, read into got: the window's 1280 x 720.
    static void ReadShot(const std::string& path, std::vector<uint32_t>& got, int& w, int& h)
    {
        ASSERT_TRUE(qvtest::ReadPng(path, got, w, h)) << path;
        ASSERT_EQ(w, 1280);
        ASSERT_EQ(h, 720);
    }
    // How many pixels of the rows top to bottom and columns left to right (ends excluded) of a
    // picture w wide hold for the red, green and blue values.
    template <class Holds>
    static int CountPixels(const std::vector<uint32_t>& got, int w, int left, int top, int right, int bottom, Holds holds)
    {
        int n = 0;
        for (int y = top; y < bottom; ++y)
            for (int x = left; x < right; ++x) {
                const uint32_t c = got[size_t(y) * size_t(w) + size_t(x)];
                n += holds(int((c >> 16) & 0xff), int((c >> 8) & 0xff), int(c & 0xff));
            }
        return n;
    }
    // The picture against our reference of the watched duel's frame 300.
    void CompareWithReference(const std::string& path)
    {
        std::vector<uint32_t> got;
        int w = 0, h = 0;
        ASSERT_NO_FATAL_FAILURE(ReadShot(path, got, w, h));
        game_test::CheckWindowReference(got, w, h, kReference);
    }
    // The number after the first "what" in the text; -1 without one.
    static long Number(const std::string& text, const std::string& what)
    {
        const size_t at = text.find(what);
        return at == std::string::npos ? -1 : std::strtol(text.c_str() + at + what.size(), nullptr, 10);
    }
    static size_t Count(const std::string& text, const std::string& what)
    {
        size_t n = 0;
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
        return n;
    }
};

} // namespace

TEST_F(DuelWatch, ASeededDuelIsDrawnAsItsReference)
{
    const std::string shot = Shot("watch300");
    ProgramRun run({"-duel", "-watch", "-seed", kSeed, "-instance", Instance("watch"), "-screenshot-at", "300:" + shot},
                   home, "watch");
    ASSERT_TRUE(run.WaitFor("screenshot of duel frame 300: ", 120)) << run.Output();
    CompareWithReference(shot);
    std::vector<uint32_t> got;
    int w = 0, h = 0;
    ASSERT_NO_FATAL_FAILURE(ReadShot(shot, got, w, h));
    game_test::CheckReadmePicture(got, w, h, "duel");
    run.Signal(SIGTERM);
    run.Wait(30);
}

// Hidden cards are drawn face down for everyone but their owner: the table is seen for the first
// seat, so at frame 300 of the seeded duel the second seat's hand (the row at the table's far end)
// shows only card backs - their brown and violet, none of a face's pale frame or text box - while
// the first seat's own hand shows its faces; both libraries' piles show the back of their top
// card. (The same frame as a whole is the reference picture's.)
TEST_F(DuelWatch, TheOpponentsHandAndTheLibrariesAreDrawnFaceDown)
{
    const std::string shot = Shot("hidden300");
    ProgramRun run({"-duel", "-watch", "-seed", kSeed, "-instance", Instance("hidden"), "-screenshot-at", "300:" + shot}, home,
                   "hidden");
    ASSERT_TRUE(run.WaitFor("screenshot of duel frame 300: ", 120)) << run.Output();
    std::vector<uint32_t> got;
    int w = 0, h = 0;
    ASSERT_NO_FATAL_FAILURE(ReadShot(shot, got, w, h));
    const auto pale = [](int r, int g, int b) { return std::min({r, g, b}) > 165; };
    // The back's brown to violet (under a pile's top picture a little lighter); the felt is green.
    const auto back = [](int r, int g, int b) { return r > g + 12 && b > g - 6 && r < 150 && g < 100; };
    const struct {
        int left, top, right, bottom;
    } areas[] = {
        {550, 76, 840, 106},    // the opponent's hand
        {340, 95, 390, 125},    // the opponent's library
        {1075, 445, 1155, 505}, // the first seat's library
    };
    for (const auto& a : areas) {
        SCOPED_TRACE(std::to_string(a.left) + "," + std::to_string(a.top));
        EXPECT_GT(CountPixels(got, w, a.left, a.top, a.right, a.bottom, back), (a.right - a.left) * (a.bottom - a.top) / 12)
            << "no card back drawn";
    }
    EXPECT_LT(CountPixels(got, w, 550, 76, 840, 106, pale), 20) << "a face of the opponent's hand shown";
    EXPECT_GT(CountPixels(got, w, 420, 470, 860, 660, pale), 2000) << "the first seat's own hand face down";
    run.Signal(SIGTERM);
    run.Wait(30);
}

// The attack arrows in the window, one run per picture at a fixed duel frame against our
// reference. The command line sets the board at frame 5: the first seat gets Ridge Brute,
// Thornback Boar and Cinderfoot Raider, the second Brinewall Elemental and Saltmarsh Scout, so
// that seed 4's first seat attacks on its first turn, near frame 200, with the Brute and the
// Boar. At frame 210 both arrows go from the attackers to the defending player's seat, none
// blocked yet; at frame 230 one still goes to the defending player and the other ends at the
// creature that blocks it (the blocker's card). The arrows are the target colour of our general
// configuration (GENERAL_CONFIG.XML's TARGET_* keys): a stretch of the table they cross, between
// the two creature rows, is red above the felt's green. Each picture is its own test: a few hundred
// frames drawn in software each, side by side.
namespace {

constexpr const char* kArrowsSeed = "4";
const std::vector<std::string> kArrowsBoard = {"-play-card-at", "5:0:RIDGE_BRUTE", "-play-card-at", "5:0:THORNBACK_BOAR",
                                               "-play-card-at", "5:0:CINDERFOOT_RAIDER", "-play-card-at", "5:1:BRINEWALL_ELEMENTAL",
                                               "-play-card-at", "5:1:SALTMARSH_SCOUT"};

struct Box {
    int left = 0, top = 0, right = 0, bottom = 0; // columns and rows, ends excluded; empty: none
};

struct ArrowsPicture {
    const char* name;
    int frame;
    const char* reference;
    int left, right;           // the stretch's columns, rows 220 to 300
    std::array<Box, 2> masked; // left out of the comparison with the reference (see below)
    Box towardBlocker;         // a stretch the blocked arrow crosses just before the blocker, if any
};

class DuelWatchArrows : public DuelWatch, public ::testing::WithParamInterface<ArrowsPicture> {};

} // namespace

TEST_P(DuelWatchArrows, TheAttackArrowsAreDrawnFromEachAttacker)
{
    const ArrowsPicture& p = GetParam();
    const std::string frame = std::to_string(p.frame), shot = Shot(p.reference);
    std::vector<std::string> args = {"-duel", "-watch", "-seed", kArrowsSeed, "-instance", Instance(p.reference)};
    args.insert(args.end(), kArrowsBoard.begin(), kArrowsBoard.end());
    args.insert(args.end(), {"-screenshot-at", frame + ":" + shot});
    ProgramRun run(args, home, p.reference);
    ASSERT_TRUE(run.WaitFor("screenshot of duel frame " + frame + ": ", 300)) << run.Output();
    std::vector<uint32_t> got;
    int w = 0, h = 0;
    ASSERT_NO_FATAL_FAILURE(ReadShot(shot, got, w, h));
    const int reddish = CountPixels(got, w, p.left, 220, p.right, 300, [](int r, int g, int) { return r > g + 20; });
    EXPECT_GT(reddish, 300) << "no arrow drawn across the table";
    const Box& toward = p.towardBlocker;
    if (toward.right > toward.left) {
        const int crossing =
            CountPixels(got, w, toward.left, toward.top, toward.right, toward.bottom, [](int r, int g, int) { return r > g + 20; });
        EXPECT_GT(crossing, 150) << "no arrow drawn to the blocker";
    }
    // Arrowheads that meet at one seat overlap, see-through, at the same depth: which of them
    // is blended last is not fixed from run to run, so where they meet is left out of the
    // comparison with the reference. So are the ends of an arrow that turned to its blocker a
    // few frames before: it is still reaching it, a frame or two apart between a plain and a
    // sanitizer build.
    for (const Box& box : p.masked)
        for (int y = box.top; y < box.bottom; ++y)
            for (int x = box.left; x < box.right; ++x) got[size_t(y) * size_t(w) + size_t(x)] = 0xFF000000u;
    game_test::CheckWindowReference(got, w, h, p.reference);
    run.Signal(SIGTERM);
    run.Wait(30);
}

INSTANTIATE_TEST_SUITE_P(FirstAttack, DuelWatchArrows,
                         ::testing::Values(ArrowsPicture{"Declared", 210, "watch_arrows_210", 380, 640, {Box{565, 100, 665, 175}}, {}},
                                           ArrowsPicture{"Blocked", 230, "watch_blocked_arrows_230", 400, 800, {Box{760, 150, 850, 195}, Box{410, 280, 495, 325}}, Box{640, 195, 730, 250}}),
                         [](const ::testing::TestParamInfo<ArrowsPicture>& info) { return std::string(info.param.name); });

// A spell's effect in the window at a fixed duel frame against our reference: seed 7 casts
// Blazing Salvo near frame 350, its embers at the caster and its sparks on the target creature.
// The particles are our sprites in their emitters' colours, added over the table: a patch of
// the felt between the two seats is bright and warm (before the sprites and the additive blend,
// the particles were a few dark pixels there), and the whole frame is our reference.
TEST_F(DuelWatch, ASpellsParticlesAreDrawnOnTheTable)
{
    const std::string reference = "watch_spell_effect_350", shot = Shot(reference);
    ProgramRun run({"-duel", "-watch", "-seed", "7", "-instance", Instance(reference), "-screenshot-at", "350:" + shot},
                   home, reference);
    ASSERT_TRUE(run.WaitFor("screenshot of duel frame 350: ", 600)) << run.Output();
    std::vector<uint32_t> got;
    int w = 0, h = 0;
    ASSERT_NO_FATAL_FAILURE(ReadShot(shot, got, w, h));
    const int bright = CountPixels(got, w, 520, 180, 760, 420, [](int r, int g, int b) { return r > 170 && g > 150 && b < r - 40; });
    EXPECT_GT(bright, 40) << "no particle glow between the seats";
    // The whole frame, particles and all, is the reference: the particles' draws are the
    // effects' own, their clock steps by the game's frame, and an effect ends at the same duel
    // frame however many frames the program drew before the duel began.
    game_test::CheckWindowReference(got, w, h, reference);
    run.Signal(SIGTERM);
    run.Wait(30);
}

// The target markers of a spell of two targets in the window. None of our set has two targets,
// so the duel plays on a data root of the test's own: our data with a test card added to the set
// and to the first seat's deck, seventeen times, beside its lands and a few creatures. The
// command line gives the second seat two creatures and the first a Mountain at frame 5; seed 3
// then casts the test card on both creatures, and at frame 392 its card stands on the stack with
// a marker from it to each of its targets: two orange bands across the table, between the
// stack's place on the left and the creatures' row (where the spell has resolved a frame later).
namespace {

constexpr const char* kTwinSparkDeck = R"(<?xml version="1.0" encoding="utf-8"?>
<Deck version="1" uid="7101" is_red="true" is_green="true" preview_card="RIDGE_BRUTE" description_tag="DECK_DESC_BRANNOC_EMBERGROVE">
  <Dataset name="BRANNOC_CORE"/>
  <DeckStatistics size="6" speed="7" flex="5" syn="6"/>
  <Card name="MOUNTAIN" quantity="7"/>
  <Card name="TEST_TWIN_SPARK" quantity="17"/>
  <Card name="FOREST" quantity="5"/>
  <Card name="CINDER_QUARRY" quantity="1"/>
  <Card name="THORNFIELD_GLADE" quantity="2"/>
  <Card name="RIDGE_BRUTE" quantity="1"/>
  <Card name="CINDERFOOT_RAIDER" quantity="1"/>
  <Card name="ASHGROVE_SKIRMISHER" quantity="1"/>
  <Card name="EMBER_WISP" quantity="1"/>
  <Card name="CINDRAK_WHELP" quantity="1"/>
</Deck>
)";

// Where the bands cross the felt, clear of the cards.
constexpr int BAND_LEFT = 350, BAND_RIGHT = 650, BAND_TOP = 160, BAND_BOTTOM = 215;

} // namespace

TEST_F(DuelWatch, ATwoTargetSpellsMarkersAreDrawnToBothTargets)
{
    namespace fs = std::filesystem;
    const fs::path data = home / "twin_data";
    fs::copy(fs::path(BRANNOC_SOURCE_DIR) / "data", data, fs::copy_options::recursive);
    const fs::path core = data / "Data_Core";
    std::ofstream(core / "CARDS" / "TEST_TWIN_SPARK.xml") << gfx_test::kTwinSparkCard;
    std::ofstream(core / "Decks" / "BRANNOC_EMBERGROVE.xml") << kTwinSparkDeck;
    {
        const fs::path set = core / "DataSets" / "BRANNOC_CORE.XML";
        std::ifstream in(set);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const std::string after = "<CARDS filename=\"MOUNTAIN\"/>";
        const size_t at = text.find(after);
        ASSERT_NE(at, std::string::npos) << "the set lists no Mountain";
        text.insert(at + after.size(), "\n    <CARDS filename=\"TEST_TWIN_SPARK\"/>");
        std::ofstream(set, std::ios::trunc) << text;
    }
    const std::string reference = "watch_twin_markers_392", shot = Shot(reference);
    ProgramRun run({"-duel", "-watch", "-seed", kSeed, "-instance", Instance(reference), "-data", data.string(), "-play-card-at",
                    "5:1:RIDGE_BRUTE", "-play-card-at", "5:1:THORNBACK_BOAR", "-play-card-at", "5:0:MOUNTAIN", "-screenshot-at",
                    "392:" + shot},
                   home, reference);
    ASSERT_TRUE(run.WaitFor("screenshot of duel frame 392: ", 600)) << run.Output();
    std::vector<uint32_t> got;
    int w = 0, h = 0;
    ASSERT_NO_FATAL_FAILURE(ReadShot(shot, got, w, h));
    // The two bands cross the felt between the stack's place and the creatures: orange there,
    // about a thousand pixels each.
    const int orange =
        CountPixels(got, w, BAND_LEFT, BAND_TOP, BAND_RIGHT, BAND_BOTTOM, [](int r, int g, int b) { return r > g + 30 && g > b + 30; });
    EXPECT_GT(orange, 1400) << "no marker across the table: " << orange;
    game_test::CheckWindowReference(got, w, h, reference);
    run.Signal(SIGTERM);
    run.Wait(30);
}

// Nobody presses anything: a seeded duel ends by itself, with one result line and exit 0. A
// short duel in a small window, so that a sanitizer build plays it well within the test's time:
// seed 4 with three Thornhide Behemoths put onto the first seat's battlefield at frame 5, which
// win it in three turns (about 430 frames).
TEST_F(DuelWatch, ASeededDuelPlaysToItsEnd)
{
    std::ofstream(home / "config" / "Brannoc" / "config.cfg") << "[width] 640\n[height] 360\n[fullscreen] 0\n";
    ProgramRun run({"-duel", "-watch", "-seed", kShortSeed, "-instance", Instance("end"), "-play-card-at", "5:0:THORNHIDE_BEHEMOTH",
                    "-play-card-at", "5:0:THORNHIDE_BEHEMOTH", "-play-card-at", "5:0:THORNHIDE_BEHEMOTH"},
                   home, "end");
    const int code = run.Wait(280);
    const std::string out = run.Output();
    EXPECT_EQ(code, 0) << out;
    const bool winner = out.find("\nwinner ") != std::string::npos && out.find(", turns ") != std::string::npos;
    EXPECT_TRUE(winner || out.find("\ndraw\n") != std::string::npos) << out;
    // One table loaded, and released at the end.
    EXPECT_EQ(Count(out, "duel view loaded: "), 1u) << out;
    EXPECT_NE(out.find("duel view released: loads 1, releases 1, "), std::string::npos) << out;
    // The cards' effects played on the table: our definitions were read with the content, the
    // emitter models with the art, and the duel's events started effects.
    EXPECT_GT(Number(out, "duel effects: on, "), 30) << out;
    EXPECT_GT(Number(out, "duel effects released: definitions "), 30) << out;
    EXPECT_GT(Number(out, ", emitter models "), 0) << out;
    EXPECT_GT(Number(out, ", effects started "), 0) << out;
    EXPECT_EQ(Number(out, ", seats placed "), 2) << out; // both seats' points follow the camera
    // Our table's model has no caster or land-area lumps: each seat's two are made on it, so
    // that an effect played at a player's caster or land area is seen there, not at the
    // table's middle.
    EXPECT_EQ(Number(out, ", board lumps "), 4) << out;
}

// An effect's sound reaches the sound system (the null output): seed 1's Emberlash Volley
// resolves before duel frame 1600, and its effect's sound, made at build beside the art, loads
// under "#AUDIO" and is given a channel. The picture of duel frame 1600 marks the frame; the
// window is then closed (SIGTERM is the desktop's close) and the release line counts both.
TEST_F(DuelWatch, AnEffectsSoundLoadsAndPlaysOnAChannel)
{
    std::ofstream(home / "config" / "Brannoc" / "config.cfg") << "[width] 640\n[height] 360\n[fullscreen] 0\n";
    ProgramRun run({"-duel", "-watch", "-seed", kSoundSeed, "-instance", Instance("sound"), "-screenshot-at", "1600:" + Shot("sound")},
                   home, "sound");
    ASSERT_TRUE(run.WaitFor("screenshot of duel frame 1600: ", 280)) << run.Output();
    run.Signal(SIGTERM);
    EXPECT_EQ(run.Wait(60), 0) << run.Output();
    const std::string out = run.Output();
    const size_t at = out.find("duel effects released: ");
    ASSERT_NE(at, std::string::npos) << out;
    const std::string released = out.substr(at, out.find('\n', at) - at);
    EXPECT_GE(Number(released, ", sounds "), 1) << released;
    EXPECT_GE(Number(released, ", sounds played "), 1) << released;
}

// With the "sfx_detail" setting off (config.cfg's SFX 0) no definition is read and no effect
// plays on the table.
TEST_F(DuelWatch, NoEffectPlaysWithTheEffectsSettingOff)
{
    std::ofstream(home / "config" / "Brannoc" / "config.cfg") << "[width] 640\n[height] 360\n[fullscreen] 0\n[SFX] 0\n";
    ProgramRun run({"-duel", "-watch", "-seed", kShortSeed, "-instance", Instance("nosfx"), "-frames", "400"}, home, "nosfx");
    EXPECT_EQ(run.Wait(120), 4) << run.Output();
    const std::string out = run.Output();
    EXPECT_NE(out.find("duel effects: off, 0 definitions"), std::string::npos) << out;
    EXPECT_EQ(Count(out, "duel view loaded: "), 1u) << out;
    EXPECT_EQ(out.find("duel effects released: "), std::string::npos) << out;
}

// "Brannoc -sfx-viewer": the effect viewer on its saved duel on the table. Right steps on, Left
// steps back, Up and Down step the play location, and Return plays the current effect on the
// viewer's own card.
TEST_F(DuelWatch, TheEffectViewerStepsAndPlaysByItsKeys)
{
    std::ofstream(home / "config" / "Brannoc" / "config.cfg") << "[width] 640\n[height] 360\n[fullscreen] 0\n";
    ProgramRun run({"-sfx-viewer", "-instance", Instance("viewer"), "-frames", "100000"}, home, "viewer");
    ASSERT_TRUE(run.WaitFor("sfx viewer: ", 120)) << run.Output();
    EXPECT_NE(run.Output().find("(1 of "), std::string::npos) << run.Output();
    const Window window = WaitForWindow(10);
    ASSERT_NE(window, 0u) << run.Output();
    auto pressFor = [&](KeySym key, const std::string& text, size_t count) {
        Press(window, key);
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (Count(run.Output(), text) < count && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        return Count(run.Output(), text) >= count;
    };
    EXPECT_TRUE(pressFor(XK_Right, "(2 of ", 1)) << run.Output();
    EXPECT_TRUE(pressFor(XK_Right, "(3 of ", 1)) << run.Output();
    EXPECT_TRUE(pressFor(XK_Left, "(2 of ", 2)) << run.Output();
    // Up and down step the play location, stopping at the ends.
    EXPECT_TRUE(pressFor(XK_Up, "sfx viewer location: CARD_IN_COMBAT_AGAINST_PLAYER\n", 1)) << run.Output();
    // Each step resets the viewer's two cards, the seat's view off any zoom.
    EXPECT_NE(run.Output().find("sfx viewer cards reset: 2, view code 23\n"), std::string::npos) << run.Output();
    EXPECT_TRUE(pressFor(XK_Down, "sfx viewer location: CARD_IN_PLAY\n", 1)) << run.Output();
    Press(window, XK_Down);
    EXPECT_EQ(Count(run.Output(), "sfx viewer location: "), 2u) << "the first location is the end";
    EXPECT_TRUE(pressFor(XK_Return, "sfx viewer played: ", 1)) << run.Output();
    const std::string out = run.Output();
    EXPECT_NE(out.find(" on its card, running "), std::string::npos) << out;
    run.Signal(SIGTERM);
    run.Wait(30);
}

TEST_F(DuelWatch, ADisplayChangeAndBackDrawsTheSameFrame)
{
    const std::string shot = Shot("resized300");
    ProgramRun run({"-duel", "-watch", "-seed", kSeed, "-instance", Instance("resize"), "-frames", "100000", "-resize-at",
                    "150:1024x576", "-resize-at", "200:1280x720", "-screenshot-at", "300:" + shot},
                   home, "resize");
    ASSERT_TRUE(run.WaitFor("screenshot of duel frame 300: ", 120)) << run.Output();
    const std::string out = run.Output();
    EXPECT_NE(out.find("display changed at duel frame 150: 1024x576"), std::string::npos) << out;
    EXPECT_NE(out.find("display changed at duel frame 200: 1280x720"), std::string::npos) << out;
    CompareWithReference(shot);
    run.Signal(SIGTERM);
    run.Wait(30);
}

TEST_F(DuelWatch, TheFrameCapEndsTheRunWithFour)
{
    ProgramRun run({"-duel", "-watch", "-seed", kSeed, "-instance", Instance("cap"), "-frames", "120"}, home, "cap");
    EXPECT_EQ(run.Wait(120), 4) << run.Output();
    EXPECT_NE(run.Output().find("frame cap 120 reached"), std::string::npos) << run.Output();
}

// Our data copied whole but for the second seat's deck: the content loads, the duel cannot be set
// up, the run says so and ends with 3 before any table is loaded.
TEST_F(DuelWatch, ADuelThatDoesNotLoadEndsWithThree)
{
    namespace fs = std::filesystem;
    const fs::path data = home / "data";
    fs::copy(fs::path(BRANNOC_SOURCE_DIR) / "data", data, fs::copy_options::recursive);
    ASSERT_TRUE(fs::remove(data / "Data_Core" / "Decks" / "BRANNOC_DUSKTIDE.xml"));
    ProgramRun run({"-duel", "-watch", "-seed", kSeed, "-instance", Instance("noload"), "-data", data.string()}, home,
                   "noload");
    const int code = run.Wait(120);
    const std::string out = run.Output();
    EXPECT_EQ(code, 3) << out;
    EXPECT_NE(out.find("the watched duel did not load"), std::string::npos) << out;
    EXPECT_EQ(out.find("duel view loaded: "), std::string::npos) << out;
    EXPECT_EQ(out.find("\nwinner "), std::string::npos) << out;
}

TEST_F(DuelWatch, BadCommandLinesEndWithTheUsage)
{
    const std::vector<std::vector<std::string>> lines = {
        {"-duel"},
        {"-watch"},
        {"-duel", "-watch", "-frames", "0"},
        {"-duel", "-watch", "-frames", "many"},
        {"-frames", "10"},
        {"-duel", "-watch", "-screenshot-at", "300"},
        {"-duel", "-watch", "-screenshot-at", "0:x.png"},
        {"-duel", "-watch", "-resize-at", "10:10x10"},
        {"-duel", "-watch", "-resize-at", "10:1024"},
        {"-duel", "-watch", "-no-menus"},
        {"-headless", "-lineup", "x.xml", "-screenshot-at", "1:x.png"},
        {"-sfx-viewer", "-duel", "-watch"},
        {"-sfx-viewer", "-lesson", "1"},
        {"-sfx-viewer", "-no-menus"},
        {"-sfx-viewer", "-headless", "-lineup", "x.xml"},
    };
    for (const std::vector<std::string>& line : lines) {
        std::string joined;
        for (const std::string& part : line) joined += part + " ";
        ProgramRun run(line, home, "bad");
        EXPECT_EQ(run.Wait(30), 2) << joined << "\n"
                                   << run.Output();
        EXPECT_NE(run.Output().find("usage: Brannoc"), std::string::npos) << joined << "\n"
                                                                          << run.Output();
    }
}

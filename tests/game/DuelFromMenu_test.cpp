// A duel from the menus in the built program's window, as a player walks it with the keyboard:
// Play, the first deck, the duel set-up (compared with its reference picture; PictureCheck.h's
// rule, BRANNOC_UPDATE_REFERENCES=1 writes it again), Start, the duel's screen within 10 s over
// the drawn table (the duel's frame 45, written by -screenshot-at, against its reference: only
// its Menu button over the table), Concede through the pause screen and its question to the
// end-of-duel screen and its button to the main menu; then a second duel,
// conceded in its second turn, with no rules object left once both have gone and the table's
// images and materials back to their count after the first. A person at the keyboard keeps the
// opening hand and plays a land in the window, and opens the in-game menu with the start key; the
// pause screen holds an auto-played duel until it is left.
#include "tests/ReferencePicture.h"
#include "tests/game/XWindowDriver.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// A rectangle of an observed choice, in window pixels.
struct ObservedRect {
    std::string kind, label, zone, side, id;
    int x = 0, y = 0, w = 0, h = 0;
    bool Meets(const ObservedRect& o) const { return x < o.x + o.w && o.x < x + w && y < o.y + o.h && o.y < y + h; }
};

// The choices of one observed line ("kind", "label", the rectangle, the zone and side).
std::vector<ObservedRect> ObservedChoices(const std::string& line)
{
    static const std::regex choice(R"re(\{"kind":"([a-z_]+)","id":"([^"]*)","label":"((?:[^"\\]|\\.)*)","x":(-?\d+),"y":(-?\d+),"w":(\d+),"h":(\d+)([^{}]*)\})re");
    static const std::regex zone(R"re("zone":"([a-z_]+)")re"), side(R"re("side":"([a-z_]+)")re");
    std::vector<ObservedRect> out;
    for (std::sregex_iterator it(line.begin(), line.end(), choice), end; it != end; ++it) {
        const std::smatch& m = *it;
        ObservedRect r;
        r.kind = m[1], r.id = m[2], r.label = m[3];
        r.x = std::stoi(m[4]), r.y = std::stoi(m[5]), r.w = std::stoi(m[6]), r.h = std::stoi(m[7]);
        const std::string rest = m[8];
        std::smatch f;
        if (std::regex_search(rest, f, zone)) r.zone = f[1];
        if (std::regex_search(rest, f, side)) r.side = f[1];
        out.push_back(r);
    }
    return out;
}

} // namespace

namespace {

using xwindow::XWindowTest;

// Where the shaman played for the person at frame 200 lies on the drawn table (seed 1).
constexpr int TOOLTIP_CARD_X = 390, TOOLTIP_CARD_Y = 352;

class DuelFromMenu : public XWindowTest {
protected:
    // The menu's focus line after the given place in the output; npos while none.
    size_t FocusAfter(ProgramRun& run, const std::string& menu, size_t from)
    {
        return run.Output().find("focus menu: " + menu + "\n", from);
    }
    bool WaitForFocus(ProgramRun& run, const std::string& menu, size_t from, double seconds)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (FocusAfter(run, menu, from) == std::string::npos && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        return FocusAfter(run, menu, from) != std::string::npos;
    }
    // The text in the output after the given place, waited for.
    bool WaitAfter(ProgramRun& run, const std::string& text, size_t from, double seconds)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (run.Output().find(text, from) == std::string::npos && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        return run.Output().find(text, from) != std::string::npos;
    }
    // The key pressed until the output after the first press holds the text (pressed again while
    // it has not come: a key before the screen takes keys is lost).
    bool PressFor(ProgramRun& run, Window window, KeySym key, const std::string& text, double seconds)
    {
        const size_t mark = run.Output().size();
        const auto done = [&] { return run.Output().find(text, mark) != std::string::npos; };
        return PressUntil(window, key, done, seconds, [] { return true; });
    }
    // From the main menu to the duel set-up of the first deck, each menu's key pressed once it
    // takes keys (a slow run may still be bringing it in).
    void ToDuelSetup(ProgramRun& run, Window window, size_t from)
    {
        ASSERT_TRUE(PressItem(run, window, "menus.frontend.main_menu", XK_Return, "menus.frontend.deck_picker", 30)) << run.Output();
        // Without a profile the first duel of a run asks for one: it goes on without saving.
        ASSERT_TRUE(PressPastProfileQuestion(run, window, "menus.frontend.deck_picker", "menus.frontend.duel_setup", true)) << run.Output();
        ASSERT_NE(FocusAfter(run, "menus.frontend.duel_setup", from), std::string::npos) << run.Output();
    }
    // Down to Start, each key's item line waited for, and Return until the duel's loading screen
    // (or already its status screen) takes the focus; when it did.
    std::chrono::steady_clock::time_point Start(ProgramRun& run, Window window)
    {
        const std::string setup = "menus.frontend.duel_setup";
        EXPECT_TRUE(Steps(run, window, XK_Down, 3, setup)) << run.Output();
        const size_t mark = run.Output().size();
        const auto loading = [&] {
            return FocusAfter(run, "menus.startup.loading_screen", mark) != std::string::npos ||
                   FocusAfter(run, "menus.duel.status", mark) != std::string::npos;
        };
        EXPECT_TRUE(PressUntil(window, XK_Return, loading, 60, [&] { return LastFocus(run.Output()) == setup; })) << run.Output();
        return std::chrono::steady_clock::now();
    }
    // Return on the duel screen's Menu button (its focused item) to the pause screen, Down to
    // its Concede and Return: the question, its No focused; Up to Yes and Return, and the duel is
    // left; the end-of-duel screen follows once the game-over timer has run.
    bool Concede(ProgramRun& run, Window window)
    {
        const std::string pause = "menus.duel.pause", question = "menus.dialog.dlg_confirm_exit";
        return PressItem(run, window, "menus.duel.status", XK_Return, pause, 30) && Step(run, window, XK_Down, pause) &&
               PressItem(run, window, pause, XK_Return, question, 30) && Step(run, window, XK_Up, question) &&
               PressOn(run, window, question, XK_Return, "menu duel left: ", 60);
    }
    // From the program's main menu (its window found) through the first deck's set-up and Start
    // to the duel's status screen; mark: the output's size when Start was pressed.
    void ToStatusScreen(ProgramRun& run, Window& window, size_t& mark)
    {
        ASSERT_TRUE(run.WaitFor("focus menu: menus.frontend.main_menu\n", 90)) << run.Output();
        window = WaitForWindow(10);
        ASSERT_NE(window, 0u);
        ToDuelSetup(run, window, 0);
        if (HasFatalFailure()) return;
        mark = run.Output().size();
        Start(run, window);
        if (HasFailure()) return;
        // A duel's loading takes its time on a loaded machine.
        ASSERT_TRUE(WaitForFocus(run, "menus.duel.status", mark, 90)) << run.Output();
    }
    // A copy of our data whose game-over timer is a second where ours is eight: a conceded duel's
    // end-of-duel screen comes after 30 frames instead of 240 (the same road, fewer frames).
    std::string QuickEndData()
    {
        const fs::path root = home / "gamedata";
        fs::copy(fs::path(BRANNOC_SOURCE_DIR) / "data", root, fs::copy_options::recursive);
        const fs::path config = root / "Data_Core" / "CONFIGS" / "GENERAL_CONFIG.XML";
        std::string text = ReadAll(config);
        const std::string from = "KEY=\"GAME_OVER_TIMEOUT\"          TYPE=\"FLOAT\"   VALUE=\"8.0\"";
        const size_t at = text.find(from);
        EXPECT_NE(at, std::string::npos) << "the game-over timer's entry";
        if (at != std::string::npos) text.replace(at, from.size(), "KEY=\"GAME_OVER_TIMEOUT\" TYPE=\"FLOAT\" VALUE=\"1.0\"");
        std::ofstream(config, std::ios::binary | std::ios::trunc) << text;
        return root.string();
    }
    // The options of a seed-1 run (instance name) in which the person keeps its hand (frame 50)
    // and a Sparkwright Shaman is played for the person's seat in its first main phase (frame
    // 200; the computer's first turn, played first, has ended by about frame 120 in a loaded
    // run), followed by more. The card effects' particles are off: frames alone decide the
    // pictures.
    std::vector<std::string> ShamanRun(const std::string& name, const std::vector<std::string>& more, int width = 1280,
                                       int height = 720)
    {
        std::ofstream(home / "config" / "Brannoc" / "config.cfg", std::ios::trunc)
            << "[width] " << width << "\n[height] " << height << "\n[fullscreen] 0\n[SFX] 0\n";
        std::vector<std::string> arguments = {"-window", "-instance", Instance(name), "-person",
                                              "-seed", "1", "-person-at", "50:keep",
                                              "-play-card-at", "200:0:SPARKWRIGHT_SHAMAN"};
        arguments.insert(arguments.end(), more.begin(), more.end());
        return arguments;
    }
    // From the main menu of a ShamanRun to the shaman played on the person's table, which came
    // in the person's first main phase (nothing of the computer's moves the board then).
    void ToTheShaman(ProgramRun& run, Window& window)
    {
        size_t mark = 0;
        ToStatusScreen(run, window, mark);
        if (HasFatalFailure()) return;
        ASSERT_TRUE(run.WaitFor("person at duel frame 50: keep\n", 300)) << run.Output();
        ASSERT_TRUE(run.WaitFor("card played at duel frame 200: SPARKWRIGHT_SHAMAN for seat 0\n", 900)) << run.Output();
        const std::string out = run.Output();
        const size_t played = out.find("card played at duel frame 200");
        EXPECT_NE(out.rfind(", step 3, human active, ", played), std::string::npos) << out;
    }
    // Return keeps the person's opening hand (pressed again while the hand is not kept: a key
    // before the duel takes keys is lost); then the person's first main phase.
    void KeepHandToMainPhase(ProgramRun& run, Window window)
    {
        const size_t mark = run.Output().size();
        const auto kept = [&] { return run.Output().find("hand kept\n", mark) != std::string::npos; };
        ASSERT_TRUE(PressUntil(window, XK_Return, kept, 30, [] { return true; })) << run.Output();
        ASSERT_TRUE(WaitAfter(run, ", step 3, human active, ", mark, 120)) << run.Output();
    }
    // The program's screenshot (1280 x 720 unless said) at path against a reference of ours.
    void CompareShotWithReference(const std::string& path, const char* name, int width = 1280, int height = 720)
    {
        std::vector<uint32_t> drawn;
        int dw = 0, dh = 0;
        ASSERT_TRUE(qvtest::ReadPng(path, drawn, dw, dh)) << path;
        ASSERT_EQ(dw, width);
        ASSERT_EQ(dh, height);
        CompareWithReference(drawn, dw, dh, name);
    }
    // The picture against a reference of ours.
    void CompareWithReference(const std::vector<uint32_t>& got, int w, int h, const char* name)
    {
        game_test::CheckWindowReference(got, w, h, name);
    }
    // One run of the zoomed shaman's picture at a screen size, against that size's reference.
    void CheckZoomedAbility(int width, int height, const char* reference);
    // The text after each "<lead>" to the end of its line.
    static std::vector<std::string> LinesAfter(const std::string& out, const std::string& lead)
    {
        std::vector<std::string> lines;
        for (size_t at = out.find(lead); at != std::string::npos; at = out.find(lead, at + 1)) {
            const size_t from = at + lead.size(), end = out.find('\n', from);
            if (end == std::string::npos) break;
            lines.push_back(out.substr(from, end - from));
        }
        return lines;
    }
    // The live counts of a "menu duel ..." line: "duels D, players P, objects O".
    std::vector<std::string> LiveLines(ProgramRun& run, const std::string& when)
    {
        std::vector<std::string> lines;
        const std::string out = run.Output();
        // Each line "<when>: live duels D, players P, objects O" gives its counts part.
        const std::string lead = when + ": live duels ";
        for (size_t at = out.find(lead); at != std::string::npos; at = out.find(lead, at + 1)) {
            const size_t from = at + when.size() + 2, end = out.find('\n', from);
            if (end == std::string::npos) break;
            const std::string counts = out.substr(from, end - from);
            if (counts.find(", players ") != std::string::npos && counts.find(", objects ") != std::string::npos)
                lines.push_back(counts);
        }
        return lines;
    }
};

// The same road by the mouse: the pointer appears as the mouse moves, and clicks on Play, the
// first deck and Start reach the duel's status screen (items of our screens: 400 wide from x 440,
// 64 high from y 200 in rows of 80, of 70 in the deck picker).
TEST_F(DuelFromMenu, TheMouseClicksItsWayToADuel)
{
    ProgramRun run({"-window", "-instance", Instance("mouse"), "-seed", "1"}, home, "mouse");
    ASSERT_TRUE(run.WaitFor("focus menu: menus.frontend.main_menu\n", 90)) << run.Output();
    const Window window = WaitForWindow(10);
    ASSERT_NE(window, 0u);
    ASSERT_TRUE(ClickItem(run, window, "menus.frontend.main_menu", 640, 232, "menus.frontend.deck_picker", 30)) << run.Output(); // Play
    // The pointer is drawn where the mouse is: its arrow's white inside just below its tip (looked
    // at until a frame drawn since the mouse moved shows it).
    Click(window, 100, 650); // on nothing
    std::vector<uint32_t> got;
    int w = 0, h = 0;
    const auto pointerShown = [&] {
        return Capture(window, got, w, h) && w == 1280 && got[size_t(660) * size_t(w) + 102] == 0xffffffffu;
    };
    WaitUntil(pointerShown, 20);
    ASSERT_EQ(w, 1280);
    EXPECT_EQ(got[size_t(660) * size_t(w) + 102], 0xffffffffu) << "the pointer's arrow at the mouse";
    const std::string question = "menus.dialog.dlg_profile_ui_profile_needed_to_keep";
    ASSERT_TRUE(ClickItem(run, window, "menus.frontend.deck_picker", 640, 232, question, 30)) << run.Output(); // the first deck
    // No profile: the duel asks for one first; "Go on without saving".
    ASSERT_TRUE(ClickItem(run, window, question, 640, 392, "menus.frontend.duel_setup", 30)) << run.Output();
    ASSERT_TRUE(ClickItem(run, window, "menus.frontend.duel_setup", 640, 472, "menus.duel.status", 90)) << run.Output(); // Start
}

// The person's HUD over the table: the duel's frame 45 (the opening hand still undecided) with
// the continue button, the prompt legend, both players' life and the opening hand's mulligan
// box, against its reference; the box's hand is mulliganed and kept by the keys; then a click
// on the continue button in the person's first main phase runs the button's action and the duel
// moves to its next step.
TEST_F(DuelFromMenu, TheHudIsDrawnAndItsContinueButtonPassesAStep)
{
    const std::string table = (home / "hud45.png").string();
    ProgramRun run({"-window", "-instance", Instance("hud"), "-person", "-seed", "1", "-screenshot-at", "45:" + table}, home, "hud");
    Window window = 0;
    size_t mark = 0;
    ToStatusScreen(run, window, mark);
    if (HasFatalFailure()) return;
    ASSERT_TRUE(run.WaitFor("duel hud attached: player chosen\n", 30)) << run.Output();
    ASSERT_TRUE(run.WaitFor("duel hud continue button: ", 30)) << run.Output();
    // The person's arrows and payment preview join the table's pass.
    EXPECT_TRUE(run.WaitFor("duel arrows attached: 20 arrows\n", 30)) << run.Output();
    int bx = 0, by = 0, bw = 0, bh = 0;
    {
        const std::string out = run.Output();
        const size_t at = out.find("duel hud continue button: ");
        ASSERT_EQ(std::sscanf(out.c_str() + at, "duel hud continue button: %d %d %d %d", &bx, &by, &bw, &bh), 4) << out;
    }
    EXPECT_GT(bw, 0);
    EXPECT_GT(bh, 0);
    EXPECT_GT(bx + bw / 2, 640) << "bottom right";
    EXPECT_GT(by + bh / 2, 360) << "bottom right";
    ASSERT_TRUE(run.WaitFor("screenshot of duel frame 45: ", 120)) << run.Output();
    CompareShotWithReference(table, "duel_hud_45");
    if (HasFatalFailure()) return;
    EXPECT_EQ(run.Output().find("the duel's HUD"), std::string::npos) << run.Output();

    // The opening hand's box (in the picture) asks for the seven cards; the mulligan key (G) takes
    // a mulligan and the box asks again for the six; Return keeps them and the box goes.
    ASSERT_TRUE(run.WaitFor("duel mulligan box: Take a mulligan and draw 6 cards?\n", 30)) << run.Output();
    mark = run.Output().size();
    const auto mulliganed = [&] { return run.Output().find("hand 6, lands 0, opening hand\n", mark) != std::string::npos; };
    ASSERT_TRUE(PressUntil(window, XK_g, mulliganed, 30, [] { return true; })) << run.Output();
    ASSERT_TRUE(WaitAfter(run, "duel mulligan box: Take a mulligan and draw 5 cards?\n", mark, 30)) << run.Output();
    mark = run.Output().size();
    KeepHandToMainPhase(run, window);
    if (HasFatalFailure()) return;
    EXPECT_NE(run.Output().find("duel mulligan box closed\n", mark), std::string::npos) << run.Output();
    EXPECT_NE(run.Output().find(", hand 6, lands 0, hand kept\n", mark), std::string::npos) << run.Output();
    if (HasFatalFailure()) return;
    mark = run.Output().size();
    ASSERT_EQ(run.Output().find("menu duel state: ", mark), std::string::npos) << "the person's main phase waits";
    // The button (laid out since its line) is clicked until the program says it took the press.
    const auto pressed = [&] { return run.Output().find("duel hud pressed: 39\n", mark) != std::string::npos; };
    ASSERT_TRUE(ClickUntil(window, bx + bw / 2, by + bh / 2, 1, pressed, 30, [] { return true; })) << run.Output();
    ASSERT_TRUE(WaitAfter(run, "menu duel state: ", mark, 60)) << run.Output();
    const std::string next = run.Output().substr(run.Output().find("menu duel state: ", mark));
    EXPECT_EQ(next.rfind("menu duel state: ", 0), 0u);
    EXPECT_EQ(next.substr(0, next.find('\n')).find(", step 3, "), std::string::npos) << next;
    run.Signal(SIGTERM);
    run.Wait(30);
}

// The context menu in the window: once the hand is kept, a right click on the table in the
// person's first main phase opens the general menu at the pointer (checked against its
// reference), and a left click on its continue entry passes the step.
TEST_F(DuelFromMenu, ARightClickOpensTheContextMenuAndItsContinuePasses)
{
    const std::string shot = (home / "menu.png").string();
    // The picture is taken live, a moment after the click: the card effects' particles would be
    // wherever that moment found them, so this run has the effects off.
    std::ofstream(home / "config" / "Brannoc" / "config.cfg") << "[width] 1280\n[height] 720\n[fullscreen] 0\n[SFX] 0\n";
    ProgramRun run({"-window", "-instance", Instance("menu"), "-person", "-seed", "1"}, home, "menu");
    Window window = 0;
    size_t mark = 0;
    ToStatusScreen(run, window, mark);
    if (HasFatalFailure()) return;
    ASSERT_TRUE(run.WaitFor("duel context menu attached\n", 30)) << run.Output();
    KeepHandToMainPhase(run, window);
    if (HasFatalFailure()) return;
    // Right clicks until the menu opens. The person's main phase is told before the person may
    // pass it: a menu opened before then offers no continue entry, so it is closed (a click
    // beside it) and opened again until it does.
    std::string line;
    int code = 0, ex = 0, ey = 0, ew = 0, eh = 0, cx = -1, cy = -1;
    std::vector<int> codes;
    for (int opening = 0; opening < 10 && cx < 0; ++opening) {
        mark = run.Output().size();
        const auto opened = [&] { return run.Output().find("duel context menu opened:", mark) != std::string::npos; };
        ASSERT_TRUE(ClickUntil(window, 60, 330, 3, opened, 30, [] { return true; })) << run.Output();
        // The entries as the program drew them: code x y width height, in order.
        line = run.Output().substr(run.Output().find("duel context menu opened:", mark));
        line = line.substr(0, line.find('\n'));
        std::istringstream entries(line.substr(std::strlen("duel context menu opened:")));
        codes.clear();
        while (entries >> code >> ex >> ey >> ew >> eh) {
            codes.push_back(code);
            if (code == 33) cx = ex + ew / 2, cy = ey + eh / 2;
        }
        if (cx >= 0) break;
        const size_t shut = run.Output().size();
        const auto closed = [&] { return run.Output().find("duel context menu closed\n", shut) != std::string::npos; };
        ASSERT_TRUE(ClickUntil(window, 1200, 100, 1, closed, 30, [] { return true; })) << run.Output();
    }
    ASSERT_GE(cx, 0) << "no continue entry: " << line;
    // Its picture once its fade has run.
    std::vector<uint32_t> drawn;
    int w = 0, h = 0;
    LookUntilSettled(window, drawn, w, h, "duel_context_menu");
    ASSERT_EQ(w, 1280);
    CompareWithReference(drawn, w, h, "duel_context_menu");
    EXPECT_EQ(std::count(codes.begin(), codes.end(), 14), 0) << line;
    EXPECT_NEAR(ex, 60, 40) << "the menu opens at the pointer";
    // Clicked until the menu closes (a click anywhere closes it; one on the entry runs it).
    mark = run.Output().size();
    const auto closed = [&] { return run.Output().find("duel context menu closed\n", mark) != std::string::npos; };
    ASSERT_TRUE(ClickUntil(window, cx, cy, 1, closed, 30, [] { return true; })) << run.Output();
    ASSERT_TRUE(WaitAfter(run, "menu duel state: ", mark, 60)) << run.Output();
    const std::string next = run.Output().substr(run.Output().find("menu duel state: ", mark));
    EXPECT_EQ(next.substr(0, next.find('\n')).find(", step 3, "), std::string::npos) << next;
    run.Signal(SIGTERM);
    run.Wait(30);
}

// The zoom-card panel over a zoomed table card, at fixed duel frames: the person keeps its hand
// (frame 50); in its first main phase a Sparkwright Shaman is played for its seat (frame 200)
// and its table zooms in on it (frame 220, the zoom itself once the reticule is there); the
// hint boxes that raises are closed (frames 300 and 340); at frame 400 the tap ability's
// button sits on the card's ability text and the panel's column (zoom out, more info) beside
// it, against its reference, at both screen sizes we ship for (the program's own picture: a
// window larger than the test's screen cannot be read back through X). A loaded machine draws
// slowly: the waits are long.
TEST_F(DuelFromMenu, TheZoomedCardsAbilityButtonSitsOnItsText)
{
    const struct {
        int w, h;
        const char* reference;
    } sizes[] = {{1280, 720, "duel_zoomed_ability_400"}, {1920, 1080, "duel_zoomed_ability_400_1920"}};
    for (const auto& size : sizes) {
        SCOPED_TRACE(size.reference);
        CheckZoomedAbility(size.w, size.h, size.reference);
        if (HasFatalFailure()) return;
    }
}

void DuelFromMenu::CheckZoomedAbility(int width, int height, const char* reference)
{
    const std::string name = "zoomed" + std::to_string(width);
    const std::string shot = (home / (name + ".png")).string();
    ProgramRun run(ShamanRun(name,
                             {"-person-at", "220:zoom:SPARKWRIGHT_SHAMAN", "-person-at", "300:close", "-person-at", "340:close",
                              "-screenshot-at", "400:" + shot},
                             width, height),
                   home, name);
    Window window = 0;
    ToTheShaman(run, window);
    if (HasFatalFailure()) return;
    ASSERT_TRUE(run.WaitFor("person at duel frame 220: aim at SPARKWRIGHT_SHAMAN\n", 300)) << run.Output();
    ASSERT_TRUE(run.WaitFor("person zoomed at duel frame ", 300)) << run.Output();
    ASSERT_TRUE(run.WaitFor("screenshot of duel frame 400: ", 300)) << run.Output();
    const std::string out = run.Output();
    EXPECT_EQ(out.find("did nothing"), std::string::npos) << out;
    EXPECT_EQ(out.find("zoom on SPARKWRIGHT_SHAMAN was refused"), std::string::npos) << out;
    CompareShotWithReference(shot, reference, width, height);
    run.Signal(SIGTERM);
    run.Wait(30);
}

// The tooltip of a battlefield card under the live pointer: the person keeps the hand, the shaman
// is put onto the person's battlefield in the first main phase (frame 200), and the pointer,
// moved there by the X server, rests on it; well after the tooltip's 3.5 s the panel shows all
// three stages (the name over two lines, the cost, the type line, the rules line) beside the
// pointer at frame 500, against its reference (checked by eye: the status screen's buttons are
// drawn over the panel's foot). Frames alone decide the rest of the picture (no card effects).
TEST_F(DuelFromMenu, TheTooltipOfTheCardUnderThePointerShowsItsThreeStages)
{
    const std::string shot = (home / "tooltip.png").string();
    ProgramRun run(ShamanRun("tooltip", {"-screenshot-at", "500:" + shot}), home, "tooltip");
    Window window = 0;
    ToTheShaman(run, window);
    if (HasFatalFailure()) return;
    // The shaman's place on the table at this seed (read off the picture once).
    MovePointer(window, TOOLTIP_CARD_X, TOOLTIP_CARD_Y);
    ASSERT_TRUE(run.WaitFor("screenshot of duel frame 500: ", 600)) << run.Output();
    EXPECT_EQ(run.Output().find("did nothing"), std::string::npos) << run.Output();
    CompareShotWithReference(shot, "duel_tooltip_500");
    run.Signal(SIGTERM);
    run.Wait(30);
}

// A person at the window's keyboard plays the human's seat (-person; without -seed a window
// always seats the person): the rules wait on the opening hand until Return keeps it, the
// status screen leaves the keys to the duel, the in-game menu's and the exit question's keys
// reach no card, and in the person's first main phase Right walks the hand and Return plays the
// first land. Concede is clicked with the mouse.
TEST_F(DuelFromMenu, APersonKeepsTheHandAndPlaysALand)
{
    ProgramRun run({"-window", "-instance", Instance("person"), "-seed", "1", "-person", "-data", QuickEndData()}, home, "person");
    Window window = 0;
    size_t mark = 0;
    ToStatusScreen(run, window, mark);
    if (HasFatalFailure()) return;
    // Nobody has pressed anything: the duel waits on the opening hand.
    ASSERT_TRUE(run.WaitFor("hand 7, lands 0, opening hand\n", 30)) << run.Output();
    // (Two seconds of the duel's clock, a frame a thirtieth of a second.)
    ASSERT_TRUE(FramesDrawn(window, 60, 60)) << "the window drew no frames";
    EXPECT_EQ(run.Output().find("hand kept"), std::string::npos) << run.Output();
    EXPECT_EQ(run.Output().find("turn 2,"), std::string::npos) << run.Output();
    mark = run.Output().size();
    const auto kept = [&] { return run.Output().find("hand kept\n", mark) != std::string::npos; };
    ASSERT_TRUE(PressUntil(window, XK_Return, kept, 30, [] { return true; })) << run.Output();
    // The person's first main phase (the computer's turn plays out first when it starts).
    ASSERT_TRUE(WaitAfter(run, ", step 3, human active, ", mark, 120)) << run.Output();
    EXPECT_EQ(run.Output().find("menu duel left"), std::string::npos) << "Return kept the hand, it did not concede";
    // The menus' keys are tried while the duel waits on the person: the main phase stays while
    // a land in the hand can be played. (Once it is played, a person who has nothing more to
    // play and does not hold priority has the main phase ended by the rules, and the turn goes
    // on by itself; a check that nothing moved would then race the duel.)
    {
        const std::vector<std::string> states = LinesAfter(run.Output(), "menu duel state: ");
        ASSERT_FALSE(states.empty());
        EXPECT_NE(states.back().find(", step 3, human active, "), std::string::npos) << run.Output();
    }
    // The text ", hand H, lands L" of each state line the duel wrote after `from`; the one it
    // waits in first.
    const auto handsAndLands = [&run](size_t from) {
        const std::string out = run.Output();
        std::vector<std::string> lines = LinesAfter(out.substr(0, from), "menu duel state: ");
        std::vector<std::string> seen = {lines.empty() ? std::string() : lines.back()};
        for (const std::string& line : LinesAfter(out.substr(from), "menu duel state: ")) seen.push_back(line);
        for (std::string& line : seen) line = line.substr(std::min(line.size(), line.find(", hand ")));
        return seen;
    };
    // The person's start key (Escape) opens the in-game menu over the duel; its Resume (Return)
    // gives the duel back without playing anything.
    const size_t paused = run.Output().size();
    ASSERT_TRUE(PressItem(run, window, "menus.duel.status", XK_Escape, "menus.duel.pause", 30)) << run.Output();
    ASSERT_TRUE(PressItem(run, window, "menus.duel.pause", XK_Return, "menus.duel.status", 30)) << run.Output();
    // Ctrl+Q asks before the duel is left; No (focused, Return) keeps it.
    ASSERT_NE(WaitForItem(run, "menus.duel.status"), std::string::npos) << run.Output();
    mark = run.Output().size();
    for (int press = 0; press < 3; ++press) {
        if (LastFocus(run.Output()) == "menus.duel.status") PressWith(window, XK_Control_L, XK_q);
        if (WaitForFocus(run, "menus.dialog.dlg_confirm_exit", mark, press < 2 ? 10 : 30)) break;
    }
    ASSERT_NE(FocusAfter(run, "menus.dialog.dlg_confirm_exit", mark), std::string::npos) << run.Output();
    const size_t asked = run.Output().size();
    ASSERT_NE(WaitForItem(run, "menus.dialog.dlg_confirm_exit"), std::string::npos) << run.Output();
    EXPECT_EQ(LastItem(run.Output(), "menus.dialog.dlg_confirm_exit", mark), "3") << "over a duel No has the focus";
    ASSERT_TRUE(PressItem(run, window, "menus.dialog.dlg_confirm_exit", XK_Return, "menus.duel.status", 30)) << run.Output();
    // (A second and a half of the duel's clock.)
    ASSERT_TRUE(FramesDrawn(window, 45, 60)) << "the window drew no frames";
    EXPECT_EQ(run.Output().find("menu duel left", asked), std::string::npos) << "No left the duel";
    // Neither menu's keys reached a card: the human's hand and lands are as they were (the
    // computer may act meanwhile, but the step is the person's to end).
    {
        const std::vector<std::string> seen = handsAndLands(paused);
        ASSERT_FALSE(seen.front().empty()) << run.Output();
        for (const std::string& each : seen)
            EXPECT_EQ(each, seen.front()) << "a menu's key reached the duel: " << run.Output().substr(paused);
    }
    // Right walks the hand and Return plays the first land.
    mark = run.Output().size();
    bool played = false;
    for (int card = 0; card < 8 && !played; ++card) {
        Press(window, XK_Return);
        played = WaitAfter(run, ", lands 1, hand kept\n", mark, 5);
        if (!played) Press(window, XK_Right);
    }
    EXPECT_TRUE(played) << run.Output();
    // Concede by the mouse: the duel screen's Menu button (top right) opens the pause screen,
    // its Concede (the second button) the question, and its Yes leaves the duel; then the
    // end-of-duel screen.
    mark = run.Output().size();
    ASSERT_TRUE(ClickItem(run, window, "menus.duel.status", 1185, 40, "menus.duel.pause", 30)) << run.Output();
    ASSERT_TRUE(ClickItem(run, window, "menus.duel.pause", 640, 418, "menus.dialog.dlg_confirm_exit", 30)) << run.Output();
    EXPECT_EQ(run.Output().find("menu duel left: ", mark), std::string::npos) << "Concede left the duel before the answer";
    const auto conceded = [&] { return run.Output().find("menu duel left: ", mark) != std::string::npos; };
    ASSERT_TRUE(ClickUntil(window, 640, 312, 1, conceded, 30,
                           [&] { return LastFocus(run.Output()) == "menus.dialog.dlg_confirm_exit"; }))
        << run.Output();
    ASSERT_TRUE(WaitForFocus(run, "menus.end_game.main", mark, 60)) << run.Output();
    EXPECT_NE(run.Output().find("menu duel left: live duels 0, players 0, objects 0"), std::string::npos) << run.Output();
    // The person's boxes found their fonts (a font definition that does not load is reported).
    EXPECT_EQ(run.Output().find("box fonts:"), std::string::npos) << run.Output();
    EXPECT_NE(run.Output().find("duel boxes attached: fonts "), std::string::npos) << run.Output();
    EXPECT_EQ(run.Output().find("duel boxes attached: fonts 0\n"), std::string::npos) << run.Output();
    run.Signal(SIGTERM);
    run.Wait(30);
}

// The last-played display in the window: after the person's land (the computer's first turn has
// played its own before it), L opens the display on the newest played card; its left arrow is
// laid out inside the window (an older card to step to), with no right one, and the duel
// screen's HUD script draws it there (the observer's hud:lp_left). A click on the script's left
// arrow steps to the older card: the right arrow shows. L closes the display and the arrows go.
// (The computer's plays may add newer cards or take the seat's attention meanwhile: the display
// is opened again for each try.)
TEST_F(DuelFromMenu, TheLastPlayedDisplaysArrowsAreDrawnAndClickedThrough)
{
    const std::string observed = (home / "arrows.jsonl").string();
    ProgramRun run({"-window", "-instance", Instance("arrows"), "-seed", "1", "-person", "-observe", observed}, home, "arrows");
    // The script's arrow of that id on the duel screen's last observed line (w 0: none there).
    const auto scriptArrow = [&](const char* id) {
        ObservedRect found;
        std::ifstream in(observed);
        for (std::string line; std::getline(in, line);) {
            if (line.find("\"screen\":\"menus.duel.status\"") == std::string::npos) continue;
            found = ObservedRect{};
            for (const ObservedRect& r : ObservedChoices(line))
                if (r.id == id) found = r;
        }
        return found;
    };
    Window window = 0;
    size_t mark = 0;
    ToStatusScreen(run, window, mark);
    if (HasFatalFailure()) return;
    ASSERT_TRUE(run.WaitFor("hand 7, lands 0, opening hand\n", 30)) << run.Output();
    KeepHandToMainPhase(run, window);
    if (HasFatalFailure()) return;
    mark = run.Output().size();
    bool played = false;
    for (int card = 0; card < 8 && !played; ++card) {
        Press(window, XK_Return);
        played = WaitAfter(run, ", lands 1, hand kept\n", mark, 5);
        if (!played) Press(window, XK_Right);
    }
    ASSERT_TRUE(played) << run.Output();
    // The seat in its hand was shown the hand row's arrows: one at least beside the selected
    // card, inside the window.
    {
        const auto handArrow = [&] {
            for (const std::string& line : LinesAfter(run.Output(), "hand arrows: ")) {
                int x = 0, y = 0;
                const size_t at = line.find(" at ");
                if (at != std::string::npos && std::sscanf(line.c_str() + at, " at %d,%d", &x, &y) == 2 && x > 0 &&
                    x < 1280 && y > 0 && y < 720)
                    return true;
            }
            return false;
        };
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!handArrow() && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_TRUE(handArrow()) << run.Output();
    }
    EXPECT_EQ(run.Output().find("last-played arrows: left"), std::string::npos) << "no arrows before the display opens";
    // The last "last-played arrows: " line after from (empty: none).
    const auto arrowsAfter = [&](size_t from) {
        const std::vector<std::string> lines = LinesAfter(run.Output().substr(from), "last-played arrows: ");
        return lines.empty() ? std::string() : lines.back();
    };
    // Waits for the arrows' line to satisfy done; its last value.
    const auto waitArrows = [&](size_t from, double seconds, const std::function<bool(const std::string&)>& done) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        std::string line = arrowsAfter(from);
        while (!done(line) && std::chrono::steady_clock::now() < end) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            line = arrowsAfter(from);
        }
        return line;
    };
    bool opened = false, stepped = false, pictured = false;
    std::string last;
    for (int tries = 0; tries < 5 && !stepped; ++tries) {
        // L opens the display on the newest card: the left arrow only, active once its card is up
        // (a press within the display's guard of its last change is pressed again).
        mark = run.Output().size();
        std::string shown;
        for (int press = 0; press < 3 && shown.rfind("left 29 at ", 0) != 0; ++press) {
            Press(window, XK_l);
            shown = waitArrows(mark, 8, [](const std::string& l) { return l.rfind("left 29 at ", 0) == 0; });
        }
        if (shown.rfind("left 29 at ", 0) != 0) continue;
        shown = waitArrows(mark, 10, [](const std::string& l) { return l.find("(inactive)") == std::string::npos; });
        int ax = 0, ay = 0, at = 0, of = 0;
        if (std::sscanf(shown.c_str(), "left 29 at %d,%d; card %d of %d", &ax, &ay, &at, &of) != 4) {
            last = shown;
            continue;
        }
        // A card the computer played since the display opened is newer than the shown one: the
        // display is closed and opened again on it.
        if (at != of || shown.find("right") != std::string::npos) {
            last = shown;
            Press(window, XK_l);
            continue;
        }
        opened = true;
        EXPECT_TRUE(ax > 0 && ax < 1280 && ay > 0 && ay < 720) << shown;
        // The script's arrow stands there, to be clicked (the program draws none of its own).
        ObservedRect arrow;
        EXPECT_TRUE(WaitUntil([&] { return (arrow = scriptArrow("hud:lp_left")).w > 0; }, 10)) << shown;
        EXPECT_EQ(arrow.kind, "hud");
        EXPECT_NEAR(arrow.x + arrow.w / 2, ax, 2) << shown;
        EXPECT_NEAR(arrow.y + arrow.h / 2, ay, 2) << shown;
        if (arrow.w > 0) ax = arrow.x + arrow.w / 2, ay = arrow.y + arrow.h / 2;
        // The script's arrow as drawn (its plate and chevron, the window's pixels there) against
        // its reference, once it has come in whole.
        if (arrow.w > 0 && !pictured) {
            pictured = true;
            std::vector<uint32_t> window_, crop;
            int w = 0, h = 0;
            ASSERT_TRUE(FramesDrawn(window, 15, 30));
            ASSERT_TRUE(Capture(window, window_, w, h));
            for (int y = arrow.y; y < arrow.y + arrow.h; ++y)
                for (int x = arrow.x; x < arrow.x + arrow.w; ++x) crop.push_back(window_[size_t(y) * size_t(w) + size_t(x)]);
            CompareWithReference(crop, arrow.w, arrow.h, "duel_last_played_arrow");
        }
        // The click on the left arrow steps to the older card: the right arrow shows beside it.
        // A click within the display's guard of its last change (0.6 s of the game's clock) does
        // nothing: clicked again, as long as the display stays on the newest card.
        const std::string older = "; card " + std::to_string(at - 1) + " of ";
        for (int click = 0; click < 8 && !stepped; ++click) {
            const size_t clicked = run.Output().size();
            Click(window, ax, ay);
            last = waitArrows(clicked, 2, [&](const std::string& l) { return l.find(older) != std::string::npos || l == "none"; });
            stepped = last.find(older) != std::string::npos && last.find("right 30 at ") != std::string::npos;
            if (stepped) {
                EXPECT_NE(run.Output().find("duel hud pressed: 29\n", clicked), std::string::npos) << run.Output();
            }
            if (last == "none" || (!last.empty() && last.find(older) == std::string::npos)) break; // closed or moved on
        }
        if (!stepped && last != "none") Press(window, XK_l); // closed, to start again
    }
    ASSERT_TRUE(opened) << last << "\n"
                        << run.Output();
    EXPECT_TRUE(stepped) << last << "\n"
                         << run.Output();
    // L again closes the display: no arrows.
    const size_t closing = run.Output().size();
    std::string after;
    for (int press = 0; press < 5 && after != "none"; ++press) {
        Press(window, XK_l);
        after = waitArrows(closing, 5, [](const std::string& l) { return l == "none"; });
    }
    EXPECT_EQ(after, "none") << run.Output().substr(closing);
    EXPECT_TRUE(WaitUntil([&] { return scriptArrow("hud:lp_left").w == 0 && scriptArrow("hud:lp_right").w == 0; }, 10));
    EXPECT_EQ(run.Output().find("the last-played arrows' images did not load"), std::string::npos) << run.Output();
    run.Signal(SIGTERM);
    run.Wait(30);
}

// The in-game menu by the keyboard while the seat is auto-played: the duel screen's Menu button
// (or its Back key) shows the pause screen and the duel waits; Resume (or Back again) lets it go
// on; the pause screen's Concede asks first and ends the duel.
TEST_F(DuelFromMenu, ThePauseScreenHoldsTheDuelUntilItIsLeft)
{
    ProgramRun run({"-window", "-instance", Instance("pause"), "-seed", "1", "-data", QuickEndData()}, home, "pause");
    Window window = 0;
    size_t mark = 0;
    ToStatusScreen(run, window, mark);
    if (HasFatalFailure()) return;
    ASSERT_TRUE(WaitAfter(run, "menu duel state: ", mark, 30)) << run.Output();

    // Return on the duel screen's Menu button: the pause screen, and the duel stands still under
    // it (once what is resolving has resolved: no state line over two seconds of the duel's
    // clock, a frame a thirtieth of a second; then none over three more).
    const std::string status = "menus.duel.status", pause = "menus.duel.pause", question = "menus.dialog.dlg_confirm_exit";
    EXPECT_EQ(LastItem(run.Output(), status), "7") << "the Menu button has the focus, not Concede";
    ASSERT_TRUE(PressItem(run, window, status, XK_Return, pause, 30)) << run.Output();
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    do {
        mark = run.Output().size();
        FramesDrawn(window, 60, 60);
    } while (run.Output().find("menu duel state: ", mark) != std::string::npos && std::chrono::steady_clock::now() < end);
    mark = run.Output().size();
    ASSERT_TRUE(FramesDrawn(window, 90, 60)) << "the window drew no frames";
    EXPECT_EQ(run.Output().find("menu duel state: ", mark), std::string::npos) << "the duel went on under the pause screen";
    // Resume: the status screen again, and the duel goes on.
    ASSERT_TRUE(PressItem(run, window, pause, XK_Return, status, 30)) << run.Output();
    EXPECT_TRUE(WaitAfter(run, "menu duel state: ", mark, 60)) << run.Output();

    // Back opens it and Back closes it.
    ASSERT_TRUE(PressItem(run, window, status, XK_Escape, pause, 30)) << run.Output();
    ASSERT_TRUE(PressItem(run, window, pause, XK_Escape, status, 30)) << run.Output();

    // The pause screen's Concede asks first: No keeps the duel under the pause screen, Yes goes
    // to the end-of-duel screen.
    ASSERT_TRUE(PressItem(run, window, status, XK_Escape, pause, 30)) << run.Output();
    ASSERT_TRUE(Step(run, window, XK_Down, pause)) << run.Output();
    ASSERT_TRUE(PressItem(run, window, pause, XK_Return, question, 30)) << run.Output();
    mark = run.Output().size();
    ASSERT_TRUE(PressItem(run, window, question, XK_Return, pause, 30)) << run.Output(); // its No, focused
    EXPECT_EQ(run.Output().find("menu duel left", mark), std::string::npos) << "No left the duel";
    ASSERT_TRUE(PressItem(run, window, pause, XK_Return, question, 30)) << run.Output();
    ASSERT_TRUE(Step(run, window, XK_Up, question)) << run.Output(); // to Yes
    mark = run.Output().size();
    ASSERT_TRUE(PressOn(run, window, question, XK_Return, "focus menu: ", 30)) << run.Output();
    ASSERT_TRUE(WaitForFocus(run, "menus.end_game.main", mark, 60)) << run.Output();
    EXPECT_NE(run.Output().find("menu duel left: live duels 0, players 0, objects 0", mark), std::string::npos) << run.Output();
    run.Signal(SIGTERM);
    run.Wait(30);
}

} // namespace

// What lies over the person's table: only the duel screen's Menu button (it has the focus, not
// Concede); the status panel shows on its key (F1) above the hand, and its Concede asks first - No
// keeps the duel - and goes with the panel on the same key. The legend beside the table names the
// keyboard's keys ("Z: Zoom in") and never a pad's button or a control's raw name.
TEST_F(DuelFromMenu, TheStatusPanelShowsOnItsKeyAboveTheHandAndConcedeAsksFirst)
{
    ProgramRun run({"-window", "-instance", Instance("panel"), "-person", "-seed", "1"}, home, "panel");
    Window window = 0;
    size_t mark = 0;
    ToStatusScreen(run, window, mark);
    if (HasFatalFailure()) return;
    const std::string status = "menus.duel.status", question = "menus.dialog.dlg_confirm_exit";
    ASSERT_NE(WaitForItem(run, status), std::string::npos) << run.Output();
    EXPECT_EQ(LastItem(run.Output(), status), "7") << "the Menu button has the focus";
    KeepHandToMainPhase(run, window);
    if (HasFatalFailure()) return;
    // The legend in the person's main phase, as the HUD lays it out.
    ASSERT_TRUE(WaitAfter(run, "Z: Zoom in", mark, 30)) << run.Output();
    for (const std::string& line : LinesAfter(run.Output(), "duel legend: ")) {
        EXPECT_EQ(line.find("CONTROL"), std::string::npos) << line;
        EXPECT_EQ(line.find('_'), std::string::npos) << line;
        for (const char* pad : {"A: ", "B: ", "X: ", "Y: ", "RT: ", "RB: ", "BACK: "})
            EXPECT_NE(line.rfind(pad, 0), 0u) << "a pad's button named at the keyboard: " << line;
    }
    // Nothing of the panel at its Concede's place yet: a click there asks nothing.
    mark = run.Output().size();
    Click(window, 640, 353);
    ASSERT_TRUE(FramesDrawn(window, 30, 60));
    EXPECT_EQ(FocusAfter(run, question, mark), std::string::npos) << "a hidden Concede took a click";
    // F1: the panel; a click on its Concede asks, and nothing is left before the answer.
    std::vector<uint32_t> got;
    int w = 0, h = 0;
    ASSERT_TRUE(PressUntilChanged(window, XK_F1, got, w, h));
    mark = run.Output().size();
    ASSERT_TRUE(ClickItem(run, window, status, 640, 353, question, 30)) << run.Output();
    ASSERT_TRUE(FramesDrawn(window, 30, 60));
    EXPECT_EQ(run.Output().find("menu duel left", mark), std::string::npos) << "Concede left the duel before the answer";
    // No (focused; Return): the duel goes on, the panel still up; F1 hides it.
    ASSERT_TRUE(PressItem(run, window, question, XK_Return, status, 30)) << run.Output();
    ASSERT_TRUE(FramesDrawn(window, 30, 60));
    EXPECT_EQ(run.Output().find("menu duel left", mark), std::string::npos) << "No left the duel";
    ASSERT_TRUE(PressUntilChanged(window, XK_F1, got, w, h));
    mark = run.Output().size();
    Click(window, 640, 353);
    ASSERT_TRUE(FramesDrawn(window, 30, 60));
    EXPECT_EQ(FocusAfter(run, question, mark), std::string::npos) << "the hidden panel's Concede took a click";
    run.Signal(SIGTERM);
    run.Wait(30);
}

// The developers' keys: in a player's run the grave key in a duel opens no debug menu and F9 in
// the main menu stays in the menus; with -developer the grave key opens and closes it.
TEST_F(DuelFromMenu, TheDevelopersKeysWorkOnlyInADevelopersRun)
{
    for (const bool developer : {false, true}) {
        SCOPED_TRACE(developer ? "-developer" : "a player's run");
        std::vector<std::string> arguments = {"-window", "-instance", Instance(developer ? "dev" : "player"), "-person", "-seed", "1"};
        if (developer) arguments.push_back("-developer");
        ProgramRun run(arguments, home, developer ? "dev" : "player");
        ASSERT_TRUE(run.WaitFor("focus menu: menus.frontend.main_menu\n", 90)) << run.Output();
        Window window = WaitForWindow(10);
        ASSERT_NE(window, 0u);
        if (!developer) {
            ASSERT_TRUE(PressOn(run, window, "menus.frontend.main_menu", XK_F9, "the effect viewer is a developer's tool", 20))
                << run.Output();
            EXPECT_EQ(run.Output().find("sfx viewer: loading its duel"), std::string::npos) << run.Output();
        }
        ToDuelSetup(run, window, 0);
        if (HasFatalFailure()) return;
        size_t mark = run.Output().size();
        Start(run, window);
        if (HasFailure()) return;
        ASSERT_TRUE(WaitForFocus(run, "menus.duel.status", mark, 90)) << run.Output();
        ASSERT_TRUE(run.WaitFor("duel hud attached: player chosen\n", 30)) << run.Output();
        mark = run.Output().size();
        if (developer) {
            ASSERT_TRUE(PressFor(run, window, XK_grave, "debug menu opened\n", 30)) << run.Output();
            ASSERT_TRUE(PressFor(run, window, XK_grave, "debug menu closed\n", 30)) << run.Output();
        } else {
            for (int press = 0; press < 3; ++press) {
                Press(window, XK_grave);
                ASSERT_TRUE(FramesDrawn(window, 20, 60));
            }
            EXPECT_EQ(run.Output().find("debug menu", mark), std::string::npos) << run.Output();
        }
        run.Signal(SIGTERM);
        run.Wait(30);
    }
}

TEST_F(DuelFromMenu, TheKeyboardWalksTwoDuelsThereAndBack)
{
    const std::string table = (home / "table45.png").string();
    // The backdrop's camera held still, so that the set-up screen over it is the same every run.
    ProgramRun run({"-window", "-instance", Instance("duel"), "-seed", "1", "-backdrop-at", "0.5", "-screenshot-at", "45:" + table, "-data",
                    QuickEndData()},
                   home,
                   "duel");
    ASSERT_TRUE(run.WaitFor("focus menu: menus.frontend.main_menu\n", 90)) << run.Output();
    const Window window = WaitForWindow(10);
    ASSERT_NE(window, 0u);
    ToDuelSetup(run, window, 0);
    if (HasFatalFailure()) return;

    // The set-up screen, settled, against its reference.
    std::vector<uint32_t> got;
    int w = 0, h = 0;
    LookUntilSettled(window, got, w, h, "duel_setup");
    ASSERT_EQ(w, 1280);
    ASSERT_EQ(h, 720);
    CompareWithReference(got, w, h, "duel_setup");

    // Start: the loading screen, then the status screen within 10 s.
    size_t mark = run.Output().size();
    const auto started = Start(run, window);
    if (HasFailure()) return;
    ASSERT_TRUE(WaitForFocus(run, "menus.duel.status", mark, 90)) << run.Output();
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count(), 10.0);
    EXPECT_NE(FocusAfter(run, "menus.startup.loading_screen", mark), std::string::npos) << run.Output();

    // The table under the status screen: the duel's frame 45 as the window showed it.
    ASSERT_TRUE(run.WaitFor("screenshot of duel frame 45: ", 120)) << run.Output();
    CompareShotWithReference(table, "duel_table_45");
    if (HasFatalFailure()) return;

    // Concede (the screen's one button): the end-of-duel screen once the game-over timer has run,
    // and its button back to the main menu.
    mark = run.Output().size();
    ASSERT_TRUE(Concede(run, window)) << run.Output();
    ASSERT_TRUE(WaitForFocus(run, "menus.end_game.main", mark, 120)) << run.Output();
    ASSERT_TRUE(PressItem(run, window, "menus.end_game.main", XK_Return, "menus.frontend.main_menu", 30)) << run.Output();

    // A second duel (once the main menu takes keys), conceded once its second turn has begun
    // (a duel that plays to its end by itself on the drawn table is DuelWatch's; the menu duel's
    // own end is MenuDuel's).
    mark = run.Output().size();
    ToDuelSetup(run, window, mark);
    if (HasFatalFailure()) return;
    Start(run, window);
    if (HasFailure()) return;
    ASSERT_TRUE(WaitForFocus(run, "menus.duel.status", mark, 90)) << run.Output();
    ASSERT_TRUE(WaitAfter(run, "menu duel state: turn 2,", mark, 120)) << run.Output();
    const size_t conceded = run.Output().size();
    ASSERT_TRUE(Concede(run, window)) << run.Output();
    ASSERT_TRUE(WaitForFocus(run, "menus.end_game.main", conceded, 60)) << run.Output();

    // Nothing of either duel is left: the counts when the first began are the counts after the
    // second.
    const std::vector<std::string> starts = LiveLines(run, "menu duel start");
    const std::vector<std::string> lefts = LiveLines(run, "menu duel left");
    ASSERT_EQ(starts.size(), 2u) << run.Output();
    ASSERT_EQ(lefts.size(), 2u) << run.Output();
    EXPECT_EQ(lefts[1], starts[0]);
    EXPECT_EQ(lefts[0], starts[0]);
    // Each duel's table was loaded once and released with it, and a duel leaves nothing behind:
    // the render resources after the second duel are those after the first (the first may make
    // the engine's lazily made objects, and the menus keep the art of a dialog shown over it, so
    // the counts before each duel may differ by those).
    const std::string out = run.Output();
    const std::vector<std::string> loads = LinesAfter(out, "duel view loaded: ");
    const std::vector<std::string> releases = LinesAfter(out, "duel view released: ");
    ASSERT_EQ(loads.size(), 2u) << out;
    ASSERT_EQ(releases.size(), 2u) << out;
    std::vector<std::string> resources;
    for (size_t i = 0; i < releases.size(); ++i) {
        const std::string lead = "loads " + std::to_string(i + 1) + ", releases " + std::to_string(i + 1) + ", ";
        ASSERT_EQ(releases[i].rfind(lead, 0), 0u) << releases[i];
        const std::string counts = releases[i].substr(lead.size());
        resources.push_back(counts.substr(0, counts.find(" (before the duel")));
    }
    EXPECT_EQ(resources[1], resources[0]) << releases[0] << "\n"
                                          << releases[1];

    // Back to the main menu, then Quit through its confirmation: exit code 0.
    ASSERT_TRUE(PressItem(run, window, "menus.end_game.main", XK_Return, "menus.frontend.main_menu", 30)) << run.Output();
    // Single Player, Multiplayer, Options, Profile, Credits, Quit.
    ASSERT_TRUE(Steps(run, window, XK_Down, 6, "menus.frontend.main_menu")) << run.Output();
    ASSERT_TRUE(PressItem(run, window, "menus.frontend.main_menu", XK_Return, "menus.dialog.dlg_confirm_exit", 30)) << run.Output();
    ConfirmQuit(run, window);
    EXPECT_EQ(run.Wait(30), 0) << run.Output();
}

// The developers' key in the main menu of a developer's run: the menus give way to the effect viewer on its saved
// duel (loaded on the loading thread) with its own menu over the table - left and right step the
// effects, its buttons play and step the play location - and Back (Escape) brings the main menu
// back, from where it opens again.
TEST_F(DuelFromMenu, TheDevelopersKeyOpensTheEffectViewerAndEscapeComesBack)
{
    ProgramRun run({"-window", "-instance", Instance("viewer"), "-seed", "1", "-developer"}, home, "viewer");
    ASSERT_TRUE(run.WaitFor("focus menu: menus.frontend.main_menu\n", 90)) << run.Output();
    const Window window = WaitForWindow(10);
    ASSERT_NE(window, 0u);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "first" : "again");
        size_t mark = run.Output().size();
        ASSERT_TRUE(PressOn(run, window, "menus.frontend.main_menu", XK_F9, "sfx viewer: loading its duel\n", 20)) << run.Output();
        ASSERT_TRUE(WaitAfter(run, "(1 of ", mark, 60)) << run.Output();
        EXPECT_NE(run.Output().find("duel view loaded: ", mark), std::string::npos) << run.Output();
        ASSERT_TRUE(WaitForFocus(run, "menus.sfx_viewer.main", mark, 20)) << run.Output();
        ASSERT_NE(WaitForItem(run, "menus.sfx_viewer.main"), std::string::npos) << run.Output();
        EXPECT_TRUE(PressFor(run, window, XK_Right, "(2 of ", 20)) << run.Output();
        EXPECT_TRUE(PressFor(run, window, XK_Return, "sfx viewer played: ", 20)) << run.Output(); // Play, the first button
        mark = run.Output().size();
        ASSERT_TRUE(Steps(run, window, XK_Down, 3, "menus.sfx_viewer.main")) << run.Output(); // Next location
        EXPECT_TRUE(PressFor(run, window, XK_Return, "sfx viewer location: CARD_IN_COMBAT_AGAINST_PLAYER\n", 20)) << run.Output();
        EXPECT_NE(run.Output().find("sfx viewer cards reset: 2, view code 23\n", mark), std::string::npos) << run.Output();
        mark = run.Output().size();
        ASSERT_TRUE(PressFor(run, window, XK_Escape, "sfx viewer: back to the menus\n", 20)) << run.Output();
        ASSERT_TRUE(WaitForFocus(run, "menus.frontend.main_menu", mark, 20)) << run.Output();
        EXPECT_NE(run.Output().find("duel effects released: ", mark), std::string::npos) << run.Output();
    }
    run.Signal(SIGTERM);
    run.Wait(30);
}

// The end-of-duel screen's other ways: "Rematch" starts the same duel again (a second duel
// starts and reaches its status screen), and "Another deck" leaves for the deck picker, whose
// Back returns to the main menu. Conceding shows that the duel is being left until its end.
TEST_F(DuelFromMenu, TheEndOfADuelOffersARematchAndAnotherDeck)
{
    ProgramRun run({"-window", "-instance", Instance("rematch"), "-seed", "3", "-data", QuickEndData()}, home, "rematch");
    Window window = 0;
    size_t mark = 0;
    ToStatusScreen(run, window, mark);
    if (HasFatalFailure()) return;
    const std::string end = "menus.end_game.main";
    mark = run.Output().size();
    ASSERT_TRUE(Concede(run, window)) << run.Output();
    ASSERT_TRUE(WaitForFocus(run, end, mark, 60)) << run.Output();
    // While the duel was being left its notice said so, and went for the end-of-duel screen.
    {
        const std::string out = run.Output();
        const size_t notice = out.find("focus menu: menus.dialog.dlg_working\n", mark);
        EXPECT_TRUE(notice != std::string::npos && notice < out.find("focus menu: " + end + "\n", mark)) << out.substr(mark);
    }

    // Down to "Rematch" and Return: the duel again.
    ASSERT_TRUE(Steps(run, window, XK_Down, 1, end)) << run.Output();
    mark = run.Output().size();
    ASSERT_TRUE(PressOn(run, window, end, XK_Return, "menu duel start", 60)) << run.Output();
    ASSERT_TRUE(WaitForFocus(run, "menus.duel.status", mark, 90)) << run.Output();
    EXPECT_EQ(LiveLines(run, "menu duel start").size(), 2u) << run.Output();

    // Conceded again; down twice to "Another deck": the deck picker, and Back the main menu.
    mark = run.Output().size();
    ASSERT_TRUE(Concede(run, window)) << run.Output();
    ASSERT_TRUE(WaitForFocus(run, end, mark, 60)) << run.Output();
    ASSERT_TRUE(Steps(run, window, XK_Down, 2, end)) << run.Output();
    ASSERT_TRUE(PressItem(run, window, end, XK_Return, "menus.frontend.deck_picker", 30)) << run.Output();
    ASSERT_TRUE(PressItem(run, window, "menus.frontend.deck_picker", XK_Escape, "menus.frontend.main_menu", 30)) << run.Output();
    run.Signal(SIGTERM);
    EXPECT_EQ(run.Wait(30), 0) << run.Output();
}

// The HUD round the table at both of the screen sizes we ship for (1280 x 720 and 1920 x 1080),
// in the person's first main phase (seed 6, chosen for this test): both players' panels show
// their life and card counts, drawn where the observer says (the picture's pixels there are the
// panel's, not the table's green), and no panel, HUD button or item of the duel screen meets the
// person's hand (every hand card's rectangle) or the battlefield's centre.
TEST_F(DuelFromMenu, TheHudLeavesTheHandAndTheBattlefieldsCentreClearAtBothSizes)
{
    const struct {
        int w, h;
    } sizes[] = {{1280, 720}, {1920, 1080}};
    for (const auto& size : sizes) {
        const std::string tag = std::to_string(size.w) + "x" + std::to_string(size.h);
        SCOPED_TRACE(tag);
        std::ofstream(home / "config" / "Brannoc" / "config.cfg", std::ios::trunc)
            << "[width] " << size.w << "\n[height] " << size.h << "\n[fullscreen] 0\n";
        const std::string observed = (home / ("hud_" + tag + ".jsonl")).string();
        const std::string picture = (home / ("hud_" + tag + ".png")).string();
        ProgramRun run({"-window", "-instance", Instance("hudclear" + tag), "-person", "-seed", "6", "-observe", observed,
                        "-screenshot-at", "45:" + picture},
                       home, "hudclear" + tag);
        Window window = 0;
        size_t mark = 0;
        ToStatusScreen(run, window, mark);
        if (HasFatalFailure()) return;
        KeepHandToMainPhase(run, window);
        if (HasFatalFailure()) return;
        // The last line of the duel screen that shows the hand and the panels.
        std::vector<ObservedRect> choices;
        const auto seen = [&] {
            std::ifstream in(observed);
            std::vector<ObservedRect> last;
            for (std::string line; std::getline(in, line);) {
                if (line.find("\"screen\":\"menus.duel.status\"") == std::string::npos) continue;
                std::vector<ObservedRect> now = ObservedChoices(line);
                const auto count = [&](const char* kind, const char* zone) {
                    return std::count_if(now.begin(), now.end(), [&](const ObservedRect& r) {
                        return r.kind == kind && (zone == nullptr || (r.zone == zone && r.side == "you"));
                    });
                };
                if (count("panel", nullptr) >= 2 && count("card", "hand") >= 5) last = std::move(now);
            }
            choices = last;
            return !choices.empty();
        };
        ASSERT_TRUE(WaitUntil(seen, 30)) << run.Output();
        // The program's own picture of its frame 45 (the panels stand where they stand now; a
        // window larger than the test's screen cannot be read back through X).
        ASSERT_TRUE(run.WaitFor("screenshot of duel frame 45: ", 60)) << run.Output();
        std::vector<uint32_t> shot;
        int sw = 0, sh = 0;
        ASSERT_TRUE(qvtest::ReadPng(picture, shot, sw, sh)) << picture;
        ASSERT_EQ(sw, size.w);
        ASSERT_EQ(sh, size.h);

        const ObservedRect centre{"centre", "", "", "", "", size.w * 7 / 20, size.h * 3 / 10, size.w * 3 / 10, size.h / 4};
        std::vector<ObservedRect> hand, over;
        int panels = 0;
        for (const ObservedRect& r : choices) {
            if (r.kind == "card" && r.zone == "hand" && r.side == "you") hand.push_back(r);
            if (r.kind == "panel" || r.kind == "hud" || r.kind == "item") over.push_back(r);
            if (r.kind != "panel" || r.label.find("Life ") == std::string::npos) continue;
            ++panels;
            EXPECT_NE(r.label.find("Life 20"), std::string::npos) << r.label;
            EXPECT_NE(r.label.find("Library "), std::string::npos) << r.label;
            // Drawn there: the panel's dark blue plate at its left edge's middle, not the green table.
            const uint32_t p = shot[size_t(r.y + r.h / 2) * size_t(sw) + size_t(r.x + 4)];
            const int red = int((p >> 16) & 0xFF), green = int((p >> 8) & 0xFF), blue = int(p & 0xFF);
            EXPECT_GT(blue, green) << r.label << " at " << r.x << "," << r.y << ": " << std::hex << p;
            EXPECT_GT(blue, red) << r.label;
        }
        EXPECT_EQ(panels, 2) << "a panel a player";
        // The HUD script's continue button and camera row are among what is checked.
        for (const char* id : {"hud:continue", "hud:camera_view", "hud:camera_previous", "hud:camera_next"})
            EXPECT_EQ(std::count_if(over.begin(), over.end(), [&](const ObservedRect& r) { return r.id == id; }), 1) << id;
        ASSERT_FALSE(hand.empty());
        for (const ObservedRect& o : over) {
            SCOPED_TRACE(o.kind + " " + o.label);
            EXPECT_FALSE(o.Meets(centre)) << o.x << "," << o.y << " " << o.w << "x" << o.h;
            for (const ObservedRect& card : hand)
                EXPECT_FALSE(o.Meets(card)) << o.x << "," << o.y << " " << o.w << "x" << o.h << " meets the hand's " << card.label
                                            << " at " << card.x << "," << card.y << " " << card.w << "x" << card.h;
        }
        run.Signal(SIGTERM);
        run.Wait(30);
    }
}

// The duel screen's continue button (the HUD script's) by real clicks, seed 1: in the person's
// first main phase it says "End main phase" and a click there ends the phase; clicked on through
// the turns that follow, its label follows the step ("Pass" in the opponent's turn) and the duel
// moves on. The camera row's toggle turns the view from above and back.
TEST_F(DuelFromMenu, TheScriptsContinueButtonEndsTheMainPhaseAndItsLabelFollowsTheStep)
{
    const std::string observed = (home / "continue.jsonl").string();
    ProgramRun run({"-window", "-instance", Instance("continue"), "-person", "-seed", "1", "-observe", observed}, home, "continue");
    Window window = 0;
    size_t mark = 0;
    ToStatusScreen(run, window, mark);
    if (HasFatalFailure()) return;
    KeepHandToMainPhase(run, window);
    if (HasFatalFailure()) return;
    // The observer's last word on one of the script's buttons (false: not shown then).
    const auto latest = [&](const char* id, ObservedRect& out) {
        std::ifstream in(observed);
        bool found = false;
        for (std::string line; std::getline(in, line);) {
            if (line.find("\"screen\":\"menus.duel.status\"") == std::string::npos) continue;
            found = false;
            for (const ObservedRect& r : ObservedChoices(line))
                if (r.id == id && r.w > 0) out = r, found = true;
        }
        return found;
    };
    ObservedRect button;
    ASSERT_TRUE(WaitUntil([&] { return latest("hud:continue", button) && button.label == "End main phase"; }, 30))
        << button.label << "\n"
        << run.Output();
    EXPECT_GT(button.x + button.w / 2, 640) << "bottom right";
    EXPECT_GT(button.y + button.h / 2, 360) << "bottom right";
    // The log line a watching program reads gives the same place.
    int bx = 0, by = 0, bw = 0, bh = 0;
    {
        const std::string out = run.Output();
        const size_t at = out.find("duel hud continue button: ");
        ASSERT_NE(at, std::string::npos) << out;
        ASSERT_EQ(std::sscanf(out.c_str() + at, "duel hud continue button: %d %d %d %d", &bx, &by, &bw, &bh), 4) << out;
        EXPECT_NEAR(bx, button.x, 1);
        EXPECT_NEAR(by, button.y, 1);
    }
    mark = run.Output().size();
    const auto pressed = [&] { return run.Output().find("duel hud pressed: 39\n", mark) != std::string::npos; };
    ASSERT_TRUE(ClickUntil(window, button.x + button.w / 2, button.y + button.h / 2, 1, pressed, 30, [] { return true; }))
        << run.Output();
    ASSERT_TRUE(WaitAfter(run, "menu duel state: ", mark, 60)) << run.Output();
    {
        const std::string next = run.Output().substr(run.Output().find("menu duel state: ", mark));
        EXPECT_EQ(next.substr(0, next.find('\n')).find(", step 3, "), std::string::npos) << next;
    }

    // The camera row's toggle: the view from above, then back to the person's seat.
    for (const char* label : {"View from above", "View from my seat"}) {
        SCOPED_TRACE(label);
        ObservedRect toggle;
        ASSERT_TRUE(WaitUntil([&] { return latest("hud:camera_view", toggle) && toggle.label == label; }, 30)) << toggle.label;
        const char* other = std::string(label) == "View from above" ? "View from my seat" : "View from above";
        const auto turned = [&] {
            ObservedRect now;
            return latest("hud:camera_view", now) && now.label == other;
        };
        ASSERT_TRUE(ClickUntil(window, toggle.x + toggle.w / 2, toggle.y + toggle.h / 2, 1, turned, 30, [] { return true; }))
            << toggle.x << "," << toggle.y << " " << toggle.w << "x" << toggle.h << "\n"
            << run.Output();
    }

    // Clicked on through the opponent's turn and back to the person's next main phase: the label
    // follows the step, never "End main phase" while the opponent plays, and the person's next
    // main phase says it again.
    std::set<std::string> theirs;
    const auto activeNow = [&] {
        const std::string out = run.Output();
        const size_t at = out.rfind("menu duel state: ");
        return at == std::string::npos ? std::string() : out.substr(at, out.find('\n', at) - at);
    };
    // (The first line after the click is the person's second main phase, step 9.)
    const auto backToMine = [&] { return run.Output().find(", step 3, human active", mark) != std::string::npos; };
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(240);
    while (std::chrono::steady_clock::now() < end && !backToMine()) {
        if (!latest("hud:continue", button)) {
            AFrameDrawn(window, 5);
            continue;
        }
        if (activeNow().find("computer active") != std::string::npos) theirs.insert(button.label);
        const size_t before = run.Output().size();
        Click(window, button.x + button.w / 2, button.y + button.h / 2);
        WaitUntil([&] { return run.Output().find("duel hud pressed: 39\n", before) != std::string::npos; }, 5);
        AFrameDrawn(window, 10);
    }
    ASSERT_TRUE(backToMine()) << run.Output();
    std::string seen;
    for (const std::string& label : theirs) seen += label + "; ";
    EXPECT_FALSE(theirs.empty());
    EXPECT_EQ(theirs.count("End main phase"), 0u) << seen;
    for (const std::string& label : theirs) {
        static const std::set<std::string> known = {"Pass", "Continue", "Block", "No blocks", "Illegal block"};
        EXPECT_EQ(known.count(label), 1u) << label;
    }
    EXPECT_TRUE(WaitUntil([&] { return latest("hud:continue", button) && button.label == "End main phase"; }, 30)) << button.label;
    run.Signal(SIGTERM);
    run.Wait(30);
}

// The zoom-card panel drawn by the duel screen's HUD script, clicked by the X server's pointer:
// the shaman zoomed as above (its hint boxes closed), the script's button on its tap ability's
// text is where the observer says, and a click on it hands the ability's HUD action to the
// seat, which activates it: the ability's target question follows.
TEST_F(DuelFromMenu, AClickOnTheZoomedCardsAbilityButtonActivatesTheAbility)
{
    const std::string observed = (home / "zc_click.jsonl").string();
    ProgramRun run(ShamanRun("zcclick", {"-person-at", "220:zoom:SPARKWRIGHT_SHAMAN", "-person-at", "300:close", "-person-at",
                                         "340:close", "-observe", observed}),
                   home, "zcclick");
    Window window = 0;
    ToTheShaman(run, window);
    if (HasFatalFailure()) return;
    ASSERT_TRUE(run.WaitFor("person zoomed at duel frame ", 300)) << run.Output();
    ASSERT_TRUE(run.WaitFor("person at duel frame 340: close", 300)) << run.Output();
    // The script's ability button, where the last observed line of the duel screen has it.
    ObservedRect ability;
    const auto seen = [&] {
        std::ifstream in(observed);
        for (std::string line; std::getline(in, line);) {
            if (line.find("\"screen\":\"menus.duel.status\"") == std::string::npos) continue;
            for (const ObservedRect& r : ObservedChoices(line))
                if (r.id == "hud:zc_ability_0") ability = r;
        }
        return ability.w > 0;
    };
    ASSERT_TRUE(WaitUntil(seen, 60)) << run.Output();
    EXPECT_EQ(ability.kind, "hud");
    EXPECT_NE(ability.label.find("Activate ability"), std::string::npos) << ability.label;
    // On the card's rules text: the zoomed card stands in the screen's middle.
    EXPECT_GT(ability.x, 500);
    EXPECT_LT(ability.x, 760);
    const size_t mark = run.Output().size();
    const auto pressed = [&] { return run.Output().find("duel hud pressed: 62\n", mark) != std::string::npos; };
    ASSERT_TRUE(ClickUntil(window, ability.x + 20, ability.y + ability.h / 2, 1, pressed, 30, [] { return true; })) << run.Output();
    EXPECT_EQ(run.Output().find("duel hud press not taken: 62", mark), std::string::npos) << run.Output();
    // The ability's target question: the observer marks its candidates on the table.
    const auto asked = [&] {
        std::ifstream in(observed);
        bool open = false;
        for (std::string line; std::getline(in, line);)
            open = line.find("\"screen\":\"menus.duel.status\"") != std::string::npos && line.find("\"target\"") != std::string::npos;
        return open;
    };
    EXPECT_TRUE(WaitUntil(asked, 30)) << run.Output();
    run.Signal(SIGTERM);
    run.Wait(30);
}

// The HUD script's last-played button clicked by the X server's pointer once the shaman was
// played: the last-played display holds the shaman up (the observer's zoom fact, absent before
// the click), and the zoom-out key puts it away.
TEST_F(DuelFromMenu, AClickOnTheLastPlayedButtonHoldsThePlayedCardUp)
{
    const std::string observed = (home / "last_played.jsonl").string();
    ProgramRun run(ShamanRun("lastplayed", {"-observe", observed}), home, "lastplayed");
    Window window = 0;
    ToTheShaman(run, window);
    if (HasFatalFailure()) return;
    // The duel screen's last observed line.
    const auto lastLine = [&] {
        std::ifstream in(observed);
        std::string last;
        for (std::string line; std::getline(in, line);)
            if (line.find("\"screen\":\"menus.duel.status\"") != std::string::npos) last = line;
        return last;
    };
    ObservedRect button;
    const auto found = [&] {
        for (const ObservedRect& r : ObservedChoices(lastLine()))
            if (r.label == "Last played" && r.kind == "item") button = r;
        return button.w > 0;
    };
    ASSERT_TRUE(WaitUntil(found, 60)) << run.Output();
    const auto zoomed = [&] { return lastLine().find("\"zoom\":\"zoomed\"") != std::string::npos; };
    EXPECT_FALSE(zoomed()) << "nothing held up before the click";
    ASSERT_TRUE(ClickUntil(window, button.x + button.w / 2, button.y + button.h / 2, 1, zoomed, 30, [] { return true; }))
        << run.Output() << "\n"
        << lastLine();
    EXPECT_TRUE(PressUntil(
        window, XK_x, [&] { return !zoomed(); }, 30, [] { return true; }))
        << lastLine();
    run.Signal(SIGTERM);
    run.Wait(30);
}

namespace {

// The last observed line of that screen in the observe file (empty: none yet).
std::string LastScreenLine(const std::string& observed, const std::string& screen = "menus.duel.status")
{
    std::ifstream in(observed);
    std::string last;
    for (std::string line; std::getline(in, line);)
        if (line.find("\"screen\":\"" + screen + "\"") != std::string::npos) last = line;
    return last;
}

// The choice of that id (or, with a label, of that label) on the line; w 0 when there is none.
ObservedRect ChoiceOf(const std::string& line, const std::string& id, const std::string& label = "")
{
    for (const ObservedRect& r : ObservedChoices(line))
        if ((id.empty() || r.id == id) && (label.empty() || r.label == label)) return r;
    return ObservedRect{};
}

// Whether a pixel is one of the lit plate's (the warm orange a chosen button shows) rather than
// the plain plate's blue.
bool LitPlate(uint32_t pixel)
{
    const int r = int(pixel >> 16 & 0xff), b = int(pixel & 0xff);
    return r > b + 60;
}

} // namespace

// The last-played display held up by the HUD script's Last played button, clicked by the X
// server's pointer once the shaman was played for the person (its main phase waits: the land
// drop is still to come): the newest played card, the computer's land, stands before the camera
// with the zoom-card panel's Close beside it (the display is the panel's card now; a land has no
// more-info pages), against its reference; no arrow, as nothing older was played. A click on Close puts the card
// away (HUD action 57). Seed 1; no card effects.
TEST_F(DuelFromMenu, TheLastPlayedCardHeldUpHasACloseButton)
{
    const std::string observed = (home / "held_up.jsonl").string();
    ProgramRun run(ShamanRun("heldup", {"-observe", observed}), home, "heldup");
    Window window = 0;
    ToTheShaman(run, window);
    if (HasFatalFailure()) return;
    ObservedRect button;
    ASSERT_TRUE(WaitUntil([&] { return (button = ChoiceOf(LastScreenLine(observed), "", "Last played")).w > 0; }, 60)) << run.Output();
    ObservedRect close;
    const auto held = [&] {
        const std::string line = LastScreenLine(observed);
        close = ChoiceOf(line, "hud:zc_zoom_out");
        return line.find("\"zoom\":\"zoomed\"") != std::string::npos && close.w > 0;
    };
    ASSERT_TRUE(ClickUntil(window, button.x + button.w / 2, button.y + button.h / 2, 1, held, 30, [] { return true; }))
        << run.Output() << "\n"
        << LastScreenLine(observed);
    EXPECT_EQ(close.label, "Close");
    EXPECT_EQ(close.kind, "hud");
    EXPECT_EQ(ChoiceOf(LastScreenLine(observed), "hud:lp_left").w, 0) << "nothing older to step to";
    EXPECT_EQ(ChoiceOf(LastScreenLine(observed), "hud:lp_right").w, 0);
    std::vector<uint32_t> drawn;
    int w = 0, h = 0;
    LookUntilSettled(window, drawn, w, h, "duel_last_played_held_up");
    ASSERT_EQ(w, 1280);
    CompareWithReference(drawn, w, h, "duel_last_played_held_up");
    // Close puts the card away.
    const size_t mark = run.Output().size();
    const auto away = [&] { return LastScreenLine(observed).find("\"zoom\":\"zoomed\"") == std::string::npos; };
    ASSERT_TRUE(ClickUntil(window, close.x + close.w / 2, close.y + close.h / 2, 1, away, 30, [] { return true; }))
        << LastScreenLine(observed);
    EXPECT_TRUE(WaitAfter(run, "duel hud pressed: 57\n", mark, 10)) << run.Output();
    EXPECT_EQ(run.Output().find("menu duel state: ", mark), std::string::npos) << "the main phase still waits";
    run.Signal(SIGTERM);
    run.Wait(30);
}

// The zoom-card panel walked by the keys (the keys bound to the pad's walk of the HUD's items:
// Up and Down, Space presses): with the pointer resting in the window (where the X server starts
// it, the screen's middle; a move over the table would take the zoom away), the zoomed shaman's panel
// (zoom out, more info, the ability) lights the button the walk is on and only that one - Down
// to zoom out, Down to more info (against its reference), Up back to zoom out - and Space on it
// zooms the card out. (The pointer's rest used to hold the walk: nothing lit, Space passed.)
TEST_F(DuelFromMenu, TheKeysWalkOfTheZoomPanelLightsTheButtonItIsOn)
{
    const std::string observed = (home / "walk.jsonl").string();
    ProgramRun run(ShamanRun("walk", {"-person-at", "220:zoom:SPARKWRIGHT_SHAMAN", "-person-at", "300:close", "-person-at",
                                      "340:close", "-observe", observed}),
                   home, "walk");
    Window window = 0;
    ToTheShaman(run, window);
    if (HasFatalFailure()) return;
    ASSERT_TRUE(run.WaitFor("person at duel frame 340: close", 300)) << run.Output();
    ObservedRect zoomOut, moreInfo;
    ASSERT_TRUE(WaitUntil(
        [&] {
            const std::string line = LastScreenLine(observed);
            zoomOut = ChoiceOf(line, "hud:zc_zoom_out");
            moreInfo = ChoiceOf(line, "hud:zc_more_info");
            return zoomOut.w > 0 && moreInfo.w > 0;
        },
        60))
        << run.Output();
    // Whether each button's plate is lit, read off the window at the plate's left part (its
    // label is in the middle).
    const auto lit = [&](const ObservedRect& r, std::vector<uint32_t>& got) {
        int w = 0, h = 0;
        if (!Capture(window, got, w, h) || w != 1280) return false;
        return LitPlate(got[size_t(r.y + r.h / 2) * size_t(w) + size_t(r.x + 12)]);
    };
    const struct {
        KeySym key;
        bool zoomOutLit, moreInfoLit;
        const char* reference;
    } steps[] = {{XK_Down, true, false, nullptr}, {XK_Down, false, true, "duel_zoom_panel_walked"}, {XK_Up, true, false, nullptr}};
    std::vector<uint32_t> got;
    for (const auto& step : steps) {
        SCOPED_TRACE(step.key == XK_Up ? "Up" : "Down");
        const auto there = [&] {
            std::vector<uint32_t> a;
            return lit(zoomOut, a) == step.zoomOutLit && lit(moreInfo, a) == step.moreInfoLit;
        };
        // One press a step (another would walk on).
        Press(window, step.key);
        ASSERT_TRUE(WaitUntil(there, 10)) << LastScreenLine(observed);
        FramesDrawn(window, 3, 10);
        EXPECT_EQ(lit(zoomOut, got), step.zoomOutLit);
        EXPECT_EQ(lit(moreInfo, got), step.moreInfoLit);
        if (step.reference) {
            int w = 0, h = 0;
            LookUntilSettled(window, got, w, h, step.reference);
            ASSERT_EQ(w, 1280);
            CompareWithReference(got, w, h, step.reference);
        }
    }
    // Space presses the lit zoom out: the card goes back to the table.
    const auto zoomed = [&] { return LastScreenLine(observed).find("\"zoom\":\"zoomed\"") != std::string::npos; };
    EXPECT_TRUE(zoomed());
    Press(window, XK_space);
    EXPECT_TRUE(WaitUntil([&] { return !zoomed(); }, 30)) << LastScreenLine(observed);
    EXPECT_EQ(run.Output().find(", step 5, "), std::string::npos) << "Space passed the main phase instead";
    run.Signal(SIGTERM);
    run.Wait(30);
}

// The opening hand's box and the menus over the duel's screen: with the box asking, the start key
// (Escape) opens the pause screen, which stands whole over the box, and so does its Concede's
// question, a dialog (each against its reference: the box's plate and buttons are under them);
// the question's No (focused) goes back to the pause screen, and Resume gives the duel's screen
// back with the box over it again, still asking.
TEST_F(DuelFromMenu, ThePauseScreenAndItsQuestionStandOverTheOpeningHandsBox)
{
    std::ofstream(home / "config" / "Brannoc" / "config.cfg", std::ios::trunc) << "[width] 1280\n[height] 720\n[fullscreen] 0\n[SFX] 0\n";
    ProgramRun run({"-window", "-instance", Instance("overbox"), "-seed", "1", "-person"}, home, "overbox");
    Window window = 0;
    size_t mark = 0;
    ToStatusScreen(run, window, mark);
    if (HasFatalFailure()) return;
    ASSERT_TRUE(run.WaitFor("duel mulligan box: Take a mulligan and draw 6 cards?\n", 60)) << run.Output();
    const std::string status = "menus.duel.status", pause = "menus.duel.pause", question = "menus.dialog.dlg_confirm_exit";
    const size_t paused = run.Output().size();
    ASSERT_TRUE(PressItem(run, window, status, XK_Escape, pause, 30)) << run.Output();
    ASSERT_TRUE(WaitAfter(run, "duel boxes drawn under the menus\n", paused, 30)) << run.Output();
    const auto pictured = [&](const char* reference) {
        std::vector<uint32_t> drawn;
        int w = 0, h = 0;
        LookUntilSettled(window, drawn, w, h, reference);
        ASSERT_EQ(w, 1280);
        CompareWithReference(drawn, w, h, reference);
    };
    pictured("duel_paused_over_mulligan");
    ASSERT_TRUE(Step(run, window, XK_Down, pause)) << run.Output();
    ASSERT_TRUE(PressItem(run, window, pause, XK_Return, question, 30)) << run.Output();
    pictured("duel_question_over_mulligan");
    ASSERT_TRUE(PressItem(run, window, question, XK_Return, pause, 30)) << run.Output();
    EXPECT_EQ(run.Output().find("duel boxes drawn over the menus\n", paused), std::string::npos)
        << "the boxes came over a menu on top: " << run.Output().substr(paused);
    mark = run.Output().size();
    ASSERT_TRUE(Step(run, window, XK_Up, pause)) << run.Output(); // from Concede to Resume
    ASSERT_TRUE(PressItem(run, window, pause, XK_Return, status, 30)) << run.Output();
    ASSERT_TRUE(WaitAfter(run, "duel boxes drawn over the menus\n", mark, 30)) << run.Output();
    EXPECT_EQ(run.Output().find("duel mulligan box closed", paused), std::string::npos) << "the box stays for its answer";
    EXPECT_EQ(run.Output().find("menu duel left", paused), std::string::npos) << run.Output();
    run.Signal(SIGTERM);
    run.Wait(30);
}

// Ctrl+Q while the opening hand's box asks: the exit question comes over the box (No focused);
// No (Return) gives the duel back with the box still asking (the key kept no hand), and Ctrl+Q
// again then Yes leaves the duel for its end-of-duel screen.
TEST_F(DuelFromMenu, CtrlQAsksBeforeLeavingWhileTheOpeningHandsBoxIsUp)
{
    std::ofstream(home / "config" / "Brannoc" / "config.cfg", std::ios::trunc) << "[width] 1280\n[height] 720\n[fullscreen] 0\n[SFX] 0\n";
    ProgramRun run({"-window", "-instance", Instance("quitbox"), "-seed", "3", "-person", "-data", QuickEndData()}, home, "quitbox");
    Window window = 0;
    size_t mark = 0;
    ToStatusScreen(run, window, mark);
    if (HasFatalFailure()) return;
    ASSERT_TRUE(run.WaitFor("duel mulligan box: Take a mulligan and draw 6 cards?\n", 60)) << run.Output();
    const std::string status = "menus.duel.status", question = "menus.dialog.dlg_confirm_exit";
    const auto ask = [&] {
        const size_t from = run.Output().size();
        for (int press = 0; press < 3; ++press) {
            if (LastFocus(run.Output()) == status) PressWith(window, XK_Control_L, XK_q);
            if (WaitForFocus(run, question, from, press < 2 ? 10 : 30)) return from;
        }
        return std::string::npos;
    };
    const size_t asked = ask();
    ASSERT_NE(asked, std::string::npos) << "Ctrl+Q asked nothing over the opening hand's box: " << run.Output();
    ASSERT_NE(WaitForItem(run, question), std::string::npos) << run.Output();
    EXPECT_EQ(LastItem(run.Output(), question, asked), "3") << "over a duel No has the focus";
    ASSERT_TRUE(PressItem(run, window, question, XK_Return, status, 30)) << run.Output();
    ASSERT_TRUE(FramesDrawn(window, 30, 60)) << "the window drew no frames";
    EXPECT_EQ(run.Output().find("menu duel left", asked), std::string::npos) << "No left the duel";
    EXPECT_EQ(run.Output().find("duel mulligan box closed", asked), std::string::npos) << "No's Return kept the hand";
    EXPECT_EQ(run.Output().find("hand kept", asked), std::string::npos) << run.Output().substr(asked);

    const size_t again = ask();
    ASSERT_NE(again, std::string::npos) << run.Output();
    ASSERT_NE(WaitForItem(run, question), std::string::npos) << run.Output();
    ASSERT_TRUE(Step(run, window, XK_Up, question)) << run.Output(); // from No to Yes
    ASSERT_TRUE(PressOn(run, window, question, XK_Return, "menu duel left: ", 60)) << run.Output();
    ASSERT_TRUE(WaitForFocus(run, "menus.end_game.main", again, 60)) << run.Output();
    run.Signal(SIGTERM);
    run.Wait(30);
}

// The ended duel's buttons of the HUD script by the X server's pointer. Our data with decks of
// seven cards: the person keeps the opening hand and loses at its first draw, a duel's own end.
// While the game-over time runs the duel's screen offers "Look at the table"; its click keeps the
// ended duel's table up past that time (no end-of-duel screen after it has run out) and offers
// "To the result" instead, whose click brings the end-of-duel screen.
TEST_F(DuelFromMenu, TheEndedDuelsTableIsLookedAtAndLeftForTheResultByItsButtons)
{
    const fs::path root = home / "smalldecks";
    fs::copy(fs::path(BRANNOC_SOURCE_DIR) / "data", root, fs::copy_options::recursive);
    for (const fs::directory_entry& deck : fs::directory_iterator(root / "Data_Core" / "Decks")) {
        std::string text = ReadAll(deck.path());
        static const std::regex card(R"re(<Card name="[^"]*" quantity="(\d+)"/>)re");
        std::string out;
        int kept = 0;
        auto from = text.cbegin();
        for (std::sregex_iterator it(text.begin(), text.end(), card), end; it != end; ++it) {
            out.append(from, (*it)[0].first);
            const int take = std::min(std::stoi((*it)[1]), 7 - kept);
            if (take > 0) out += std::regex_replace((*it)[0].str(), std::regex(R"(quantity="\d+")"), "quantity=\"" + std::to_string(take) + "\"");
            kept += std::max(take, 0);
            from = (*it)[0].second;
        }
        out.append(from, text.cend());
        std::ofstream(deck.path(), std::ios::binary | std::ios::trunc) << out;
    }
    const std::string observed = (home / "ended.jsonl").string();
    ProgramRun run({"-window", "-instance", Instance("ended"), "-seed", "1", "-person", "-data", root.string(), "-observe", observed},
                   home, "ended");
    Window window = 0;
    size_t mark = 0;
    ToStatusScreen(run, window, mark);
    if (HasFatalFailure()) return;
    ASSERT_TRUE(run.WaitFor("duel mulligan box: ", 60)) << run.Output();
    mark = run.Output().size();
    ASSERT_TRUE(PressUntil(
        window, XK_Return, [&] { return run.Output().find("hand kept\n", mark) != std::string::npos; }, 30, [] { return true; }))
        << run.Output();
    ASSERT_TRUE(WaitAfter(run, "duel result: code 2,", mark, 120)) << run.Output();
    ObservedRect look;
    ASSERT_TRUE(WaitUntil([&] { return (look = ChoiceOf(LastScreenLine(observed), "", "Look at the table")).w > 0; }, 30))
        << run.Output() << "\n"
        << LastScreenLine(observed);
    EXPECT_EQ(look.kind, "item");
    ObservedRect back;
    const auto looking = [&] { return (back = ChoiceOf(LastScreenLine(observed), "", "To the result")).w > 0; };
    ASSERT_TRUE(ClickUntil(window, look.x + look.w / 2, look.y + look.h / 2, 1, looking, 10, [&] { return !looking(); }))
        << run.Output() << "\n"
        << LastScreenLine(observed);
    EXPECT_EQ(ChoiceOf(LastScreenLine(observed), "", "Look at the table").w, 0);
    EXPECT_EQ(FocusAfter(run, "menus.end_game.main", mark), std::string::npos) << "left before the time ran out";
    // Past the game-over time (8 s) the table is still looked at: ten seconds of frames.
    ASSERT_TRUE(FramesDrawn(window, 300, 120)) << "the window drew no frames";
    EXPECT_EQ(FocusAfter(run, "menus.end_game.main", mark), std::string::npos) << run.Output();
    EXPECT_EQ(run.Output().find("menu duel left", mark), std::string::npos) << run.Output();
    ASSERT_TRUE(looking());
    const auto result = [&] { return FocusAfter(run, "menus.end_game.main", mark) != std::string::npos; };
    ASSERT_TRUE(ClickUntil(window, back.x + back.w / 2, back.y + back.h / 2, 1, result, 60, [&] { return !result(); }))
        << run.Output() << "\n"
        << LastScreenLine(observed);
    EXPECT_NE(run.Output().find("menu duel left", mark), std::string::npos) << run.Output();
    run.Signal(SIGTERM);
    run.Wait(30);
}

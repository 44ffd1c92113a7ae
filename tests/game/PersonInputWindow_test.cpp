// A person's input in the built program's window, by real keys and clicks (XTest): the person
// keeps the opening hand, ends the main phases by their key (E) without playing a land, and the
// rules' hint to play one comes up in the second. The hint box takes only its own keys: its OK
// by Return or a click on its button, "do not show again" by its key (which does not pause) or
// its button; the person's next key reaches the duel (a land played). The hint box is never
// closed behind the person's back (no -person-at step). A table card zoomed by Z and X leaves the
// keys acting; a click on a hand card opens its menu, a double-click plays it, the wheel zooms it
// in and back out. The hint key shows
// the computer's advice with its card marked, and takes it back. An opponent's permanent, too
// small to read where it lies, is drawn large by the pointer on it and by Z. The legend names the
// keys, then the mouse's clicks once the pointer moves, then the keys again. After the pointer
// let the focus go, the keys alone take it back. From the far side of the table a few downs bring
// the focus into the hand, and Up from the hand lands on the person's own side, not on the
// opponent's newest card. Arrows pressed quickly each move the reticule.
#include "tests/game/XWindowDriver.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace {

using xwindow::XWindowTest;

class PersonInputWindow : public XWindowTest {
protected:
    bool WaitAfter(ProgramRun& run, const std::string& text, size_t from, double seconds)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (run.Output().find(text, from) == std::string::npos && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        return run.Output().find(text, from) != std::string::npos;
    }
    // The last line after from that starts with lead (empty: none).
    static std::string LastLine(const std::string& out, const std::string& lead, size_t from = 0)
    {
        const size_t at = out.rfind(lead);
        if (at == std::string::npos || at < from) return {};
        const size_t end = out.find('\n', at);
        return end == std::string::npos ? std::string() : out.substr(at, end - at);
    }
    // From the main menu (Play, the first deck, Start) to the duel, the opening hand kept by
    // Return, and the person's first main phase.
    void ToFirstMainPhase(ProgramRun& run, Window& window)
    {
        ASSERT_TRUE(run.WaitFor("focus menu: menus.frontend.main_menu\n", 90)) << run.Output();
        window = WaitForWindow(10);
        ASSERT_NE(window, 0u);
        ASSERT_TRUE(PressItem(run, window, "menus.frontend.main_menu", XK_Return, "menus.frontend.deck_picker", 30)) << run.Output();
        // Without a profile the duel asks for one first: it goes on without saving.
        ASSERT_TRUE(PressPastProfileQuestion(run, window, "menus.frontend.deck_picker", "menus.frontend.duel_setup", true)) << run.Output();
        const std::string setup = "menus.frontend.duel_setup";
        ASSERT_TRUE(Steps(run, window, XK_Down, 3, setup)) << run.Output();
        size_t mark = run.Output().size();
        const auto loading = [&] { return run.Output().find("duel hud attached", mark) != std::string::npos; };
        ASSERT_TRUE(PressUntil(window, XK_Return, loading, 90, [&] { return LastFocus(run.Output()) == setup; })) << run.Output();
        ASSERT_TRUE(run.WaitFor("hand 7, lands 0, opening hand\n", 90)) << run.Output();
        mark = run.Output().size();
        const auto kept = [&] { return run.Output().find("hand kept\n", mark) != std::string::npos; };
        ASSERT_TRUE(PressUntil(window, XK_Return, kept, 30, [] { return true; })) << run.Output();
        ASSERT_TRUE(WaitAfter(run, ", step 3, human active, ", mark, 120)) << run.Output();
    }
    // E ends the first main phase, and the second: the rules hold the second while a land could
    // be played and show the hint to play one instead (E is pressed again while a main phase
    // stays: a key before the person may finish is lost). The hint's line: "duel hint box: kind 1;
    // button 1 x y w h; button 256 x y w h".
    std::string ToTheLandHint(ProgramRun& run, Window window)
    {
        const size_t mark = run.Output().size();
        const auto hinted = [&] { return run.Output().find("duel hint box: kind 1;", mark) != std::string::npos; };
        const auto inMain = [&] {
            const std::string state = LastLine(run.Output(), "menu duel state: ");
            return state.find(", step 3, human active, ") != std::string::npos || state.find(", step 9, human active, ") != std::string::npos;
        };
        // A press is answered by the hint or by the next step; only a press that changed nothing
        // for a long while counts as lost and is pressed again (a second E while the hint is on
        // its way would end the held phase under a slow frame rate).
        std::string pressedIn;
        for (int press = 0; press < 12 && !hinted(); ++press) {
            if (!inMain()) {
                WaitUntil([&] { return hinted() || inMain(); }, 20);
                continue;
            }
            pressedIn = LastLine(run.Output(), "menu duel state: ");
            Press(window, XK_e);
            WaitUntil([&] { return hinted() || LastLine(run.Output(), "menu duel state: ") != pressedIn; }, 20);
        }
        EXPECT_TRUE(hinted()) << run.Output().substr(mark);
        const std::string state = LastLine(run.Output(), "menu duel state: ");
        EXPECT_NE(state.find(", step 9, human active, "), std::string::npos) << "the main phase was ended by its key: " << run.Output();
        EXPECT_NE(state.find(", lands 0, "), std::string::npos) << state;
        return LastLine(run.Output(), "duel hint box: kind 1;", mark);
    }
    // The centre of a button of a hint box's line; false without it.
    static bool ButtonCentre(const std::string& line, int key, int& cx, int& cy)
    {
        const std::string lead = "; button " + std::to_string(key) + " ";
        const size_t at = line.find(lead);
        int bx = 0, by = 0, bw = 0, bh = 0;
        if (at == std::string::npos || std::sscanf(line.c_str() + at + lead.size(), "%d %d %d %d", &bx, &by, &bw, &bh) != 4) return false;
        cx = bx + bw / 2, cy = by + bh / 2;
        return bw > 0 && bh > 0;
    }
    // After the hint: Return plays the selected card of the hand, walking right until it is a
    // land (the keys reach the duel).
    void ALandByTheKeys(ProgramRun& run, Window window)
    {
        const size_t mark = run.Output().size();
        const auto played = [&] { return run.Output().find(", lands 1, ", mark) != std::string::npos; };
        for (int card = 0; card < 8 && !played(); ++card) {
            Press(window, XK_Return);
            if (WaitUntil(played, 3)) break;
            Press(window, XK_Right);
        }
        EXPECT_TRUE(played()) << "no land played by the keys after the hint: " << run.Output().substr(mark);
    }
    // A card of the observe file's last line: its id, rectangle and pick point.
    struct SeenCard {
        std::string id;
        float x = 0.0f, y = 0.0f, h = 0.0f;
        int atX = -1, atY = -1;
        bool focused = false;
        std::string flags; // the flags' list as written ("\"land\",\"tapped\"")
        bool Has(const std::string& flag) const { return flags.find("\"" + flag + "\"") != std::string::npos; }
    };
    // The cards of the last observed line lying in a zone on a side (empty: none yet).
    static std::vector<SeenCard> LastSeenCards(const std::filesystem::path& observed, const std::string& zone,
                                               const std::string& side)
    {
        std::ifstream in(observed);
        std::string last;
        for (std::string line; std::getline(in, line);)
            if (line.rfind("{\"type\":\"question\"", 0) == 0 || line.rfind("{\"type\":\"moved\"", 0) == 0) last = line;
        std::vector<SeenCard> out;
        for (size_t at = last.find("{\"kind\":\"card\""); at != std::string::npos; at = last.find("{\"kind\":\"card\"", at + 1)) {
            const std::string c = last.substr(at, last.find('}', at) - at);
            if (c.find("\"zone\":\"" + zone + "\"") == std::string::npos || c.find("\"side\":\"" + side + "\"") == std::string::npos)
                continue;
            SeenCard card;
            const size_t id = c.find("\"id\":\"") + 6;
            card.id = c.substr(id, c.find('"', id) - id);
            if (const size_t h = c.find("\"h\":"); h != std::string::npos) card.h = std::stof(c.substr(h + 4));
            if (const size_t y = c.find("\"y\":"); y != std::string::npos) card.y = std::stof(c.substr(y + 4));
            if (const size_t x = c.find("\"x\":"); x != std::string::npos) card.x = std::stof(c.substr(x + 4));
            if (const size_t p = c.find("\"at\":["); p != std::string::npos) std::sscanf(c.c_str() + p + 6, "%d,%d", &card.atX, &card.atY);
            card.focused = c.find("\"focused\":true") != std::string::npos;
            if (const size_t f = c.find("\"flags\":["); f != std::string::npos) card.flags = c.substr(f + 9, c.find(']', f) - f - 9);
            out.push_back(card);
        }
        return out;
    }
    // The card or player the last observed line has in focus ("card:N", "player:you"; empty:
    // none).
    static std::string FocusedChoice(const std::filesystem::path& observed)
    {
        std::ifstream in(observed);
        std::string last;
        for (std::string line; std::getline(in, line);)
            if (line.rfind("{\"type\":\"question\"", 0) == 0 || line.rfind("{\"type\":\"moved\"", 0) == 0) last = line;
        for (const char* kind : {"{\"kind\":\"card\"", "{\"kind\":\"player\""})
            for (size_t at = last.find(kind); at != std::string::npos; at = last.find(kind, at + 1)) {
                const std::string c = last.substr(at, last.find('}', at) - at);
                if (c.find("\"focused\":true") == std::string::npos) continue;
                const size_t id = c.find("\"id\":\"") + 6;
                return c.substr(id, c.find('"', id) - id);
            }
        return {};
    }
    // The prompt's kind of the observe file's last question line (empty: none yet).
    static std::string LastPromptKind(const std::filesystem::path& observed)
    {
        std::ifstream in(observed);
        std::string last;
        for (std::string line; std::getline(in, line);)
            if (line.rfind("{\"type\":\"question\"", 0) == 0) last = line;
        const std::string lead = "\"prompt\":{\"kind\":\"";
        const size_t at = last.find(lead);
        return at == std::string::npos ? std::string() : last.substr(at + lead.size(), last.find('"', at + lead.size()) - at - lead.size());
    }
    // Options for a duel whose person has lands of every colour on the table from its start (put
    // there by the command line), its observe file at observed.
    std::vector<std::string> LandsOptions(const std::string& name, const std::filesystem::path& observed)
    {
        std::vector<std::string> options = Options(name);
        int frame = 20;
        for (const char* land : {"SWAMP", "SWAMP", "ISLAND", "PLAINS", "MOUNTAIN", "FOREST"})
            options.insert(options.end(), {"-play-card-at", std::to_string(frame++) + ":0:" + land});
        options.insert(options.end(), {"-observe", observed.string()});
        return options;
    }
    // From the first main phase: right along the hand to a spell the legend offers to play, then
    // Return, until the tapping instruction opens (a payment the person makes). A spell that rests
    // selected for over a second (a slow machine's frames) brings the payment's hint over the
    // question: it is closed by its key, as a person closes it, before the payment is looked for.
    bool ToAPayment(ProgramRun& run, Window window, const std::filesystem::path& observed)
    {
        const auto paying = [&] { return LastPromptKind(observed) == "payment"; };
        const auto hinted = [&] { return LastPromptKind(observed) == "hint"; };
        const auto selected = [&] {
            for (const SeenCard& c : LastSeenCards(observed, "hand", "you"))
                if (c.focused) return c;
            return SeenCard{};
        };
        for (int card = 0; card < 10 && !paying(); ++card) {
            const SeenCard on = selected();
            if (!on.id.empty() && !on.Has("land") && LastLine(run.Output(), "duel legend: ").find("Return: Play") != std::string::npos) {
                Press(window, XK_Return);
                WaitUntil([&] { return paying() || hinted(); }, 15);
                if (hinted()) PressUntil(
                    window, XK_Return, [&] { return !hinted(); }, 20, hinted);
                if (WaitUntil(paying, 15)) break;
            }
            Press(window, XK_Right);
            WaitUntil([&] { return selected().id != on.id; }, 10);
        }
        return paying();
    }
    std::vector<std::string> Options(const std::string& name)
    {
        std::ofstream(home / "config" / "Brannoc" / "config.cfg") << "[width] 1280\n[height] 720\n[fullscreen] 0\n[SFX] 0\n";
        return {"-window", "-instance", Instance(name), "-person", "-seed", "1"};
    }
};

TEST_F(PersonInputWindow, TheHintBoxClosesByItsKeyAndTheNextKeyPlays)
{
    ProgramRun run(Options("hintkey"), home, "hintkey");
    Window window = 0;
    ToFirstMainPhase(run, window);
    if (HasFatalFailure()) return;
    const std::string hint = ToTheLandHint(run, window);
    ASSERT_FALSE(hint.empty()) << run.Output();
    // The arrows are not the box's: the hand's selection moves under it and the box stays.
    size_t mark = run.Output().size();
    Press(window, XK_Right);
    EXPECT_EQ(run.Output().find("duel hint box closed", mark), std::string::npos) << run.Output().substr(mark);
    // Return is its OK.
    mark = run.Output().size();
    const auto closed = [&] { return run.Output().find("duel hint box closed\n", mark) != std::string::npos; };
    ASSERT_TRUE(PressUntil(window, XK_Return, closed, 20, [&] { return !closed(); })) << run.Output().substr(mark);
    EXPECT_EQ(run.Output().find(", lands 1, ", mark), std::string::npos) << "the press that closed the hint played nothing";
    ALandByTheKeys(run, window);
    run.Signal(SIGTERM);
    run.Wait(30);
}

TEST_F(PersonInputWindow, TheHintBoxClosesByAClickOnItsButton)
{
    ProgramRun run(Options("hintclick"), home, "hintclick");
    Window window = 0;
    ToFirstMainPhase(run, window);
    if (HasFatalFailure()) return;
    const std::string hint = ToTheLandHint(run, window);
    int cx = 0, cy = 0;
    ASSERT_TRUE(ButtonCentre(hint, 1, cx, cy)) << hint;
    const size_t mark = run.Output().size();
    const auto closed = [&] { return run.Output().find("duel hint box closed\n", mark) != std::string::npos; };
    ASSERT_TRUE(ClickUntil(window, cx, cy, 1, closed, 20, [&] { return !closed(); })) << hint << "\n"
                                                                                      << run.Output().substr(mark);
    ALandByTheKeys(run, window);
    run.Signal(SIGTERM);
    run.Wait(30);
}

TEST_F(PersonInputWindow, DoNotShowAgainByItsKeyAndByItsButton)
{
    for (const bool byClick : {false, true}) {
        SCOPED_TRACE(byClick ? "by a click" : "by its key");
        const std::string name = byClick ? "nevermouse" : "neverkey";
        ProgramRun run(Options(name), home, name);
        Window window = 0;
        ToFirstMainPhase(run, window);
        if (HasFatalFailure()) return;
        const std::string hint = ToTheLandHint(run, window);
        int cx = 0, cy = 0;
        ASSERT_TRUE(ButtonCentre(hint, 256, cx, cy)) << hint;
        const size_t mark = run.Output().size();
        const auto closed = [&] { return run.Output().find("duel hint box closed\n", mark) != std::string::npos; };
        if (byClick) ASSERT_TRUE(ClickUntil(window, cx, cy, 1, closed, 20, [&] { return !closed(); })) << run.Output().substr(mark);
        else ASSERT_TRUE(PressUntil(window, XK_Escape, closed, 20, [&] { return !closed(); })) << run.Output().substr(mark);
        const std::string remembered = "duel hint remembered: kind 1\n";
        EXPECT_TRUE(WaitAfter(run, remembered, mark, 10)) << run.Output().substr(mark);
        // The key that answered the hint (the start key too) did not also pause the duel.
        FramesDrawn(window, 30, 20);
        EXPECT_EQ(run.Output().find("focus menu: menus.duel.pause", mark), std::string::npos) << run.Output().substr(mark);
        run.Signal(SIGTERM);
        run.Wait(30);
    }
}

// The keyboard after a table card was zoomed: a land played, Up takes the seat onto the table
// (the reticule on the land), Z zooms the card in and X out; then the keys still act: Down takes
// the seat back to its hand and E ends the main phase.
TEST_F(PersonInputWindow, TheKeysStillActAfterATableCardWasZoomed)
{
    ProgramRun run(Options("zoomkeys"), home, "zoomkeys");
    Window window = 0;
    ToFirstMainPhase(run, window);
    if (HasFatalFailure()) return;
    ALandByTheKeys(run, window);
    if (HasFailure()) return;
    const auto focusIs = [&](const std::string& focus, size_t from) {
        return LastLine(run.Output(), "duel seat focus: ", from).rfind("duel seat focus: " + focus, 0) == 0;
    };
    for (const auto& [key, focus] : std::vector<std::pair<KeySym, std::string>>{
             {XK_Up, "area 10,"}, {XK_z, "area 10, view 24"}, {XK_x, "area 10, view 21"}, {XK_Down, "area 3,"}}) {
        SCOPED_TRACE(XKeysymToString(key));
        const size_t mark = run.Output().size();
        const auto there = [&] { return focusIs(focus, 0); };
        EXPECT_TRUE(PressUntil(window, key, there, 20, [&] { return !there(); }))
            << LastLine(run.Output(), "duel seat focus: ") << "\n"
            << run.Output().substr(mark);
    }
    const size_t mark = run.Output().size();
    const auto ended = [&] { return run.Output().find(", step 9, human active, ", mark) != std::string::npos ||
                                    run.Output().find("computer active", mark) != std::string::npos; };
    EXPECT_TRUE(PressUntil(window, XK_e, ended, 30, [&] { return !ended(); })) << run.Output().substr(mark);
    run.Signal(SIGTERM);
    run.Wait(30);
}

// From the far side of the table to the hand by the keys alone: Up takes the seat onto the table,
// more Ups walk the reticule across to the opponent's library, and from there each Down goes on
// down the table until the focus is in the hand, within three moves; Return and Right there play a
// land. (A run of downs once walked a row of cards sideways, card by card, and never left it.)
TEST_F(PersonInputWindow, TheKeysWalkFromTheFarSideOfTheTableToTheHandAndPlayALand)
{
    std::vector<std::string> options = Options("tabletohand");
    const std::filesystem::path observed = home / "tabletohand_observe.jsonl";
    options.insert(options.end(), {"-observe", observed.string()});
    ProgramRun run(options, home, "tabletohand");
    Window window = 0;
    ToFirstMainPhase(run, window);
    if (HasFatalFailure()) return;
    const auto areaIs = [&](const std::string& area) {
        return LastLine(run.Output(), "duel seat focus: ").rfind("duel seat focus: area " + area + ",", 0) == 0;
    };
    ASSERT_TRUE(PressUntil(
        window, XK_Up, [&] { return areaIs("10"); }, 20, [&] { return !areaIs("10"); }))
        << LastLine(run.Output(), "duel seat focus: ") << "\n"
        << run.Output();
    // One move a press: the key pressed again only when the focus stood still for a long while.
    const auto move = [&](KeySym key) {
        const std::string before = FocusedChoice(observed);
        const auto moved = [&] { return FocusedChoice(observed) != before || areaIs("3"); };
        return PressUntil(window, key, moved, 10, [&] { return !moved(); });
    };
    for (int press = 0; press < 4 && FocusedChoice(observed) != "player:opponent"; ++press)
        move(XK_Up);
    ASSERT_EQ(FocusedChoice(observed), "player:opponent") << "the reticule never reached the opponent's library:\n"
                                                          << LastLine(run.Output(), "duel seat focus: ");
    std::vector<std::string> walked;
    for (int press = 0; press < 3 && !areaIs("3"); ++press) {
        EXPECT_TRUE(move(XK_Down)) << "a down did nothing on " << FocusedChoice(observed);
        if (!areaIs("3")) walked.push_back(FocusedChoice(observed));
    }
    std::string path;
    for (const std::string& id : walked) path += " " + id;
    ASSERT_TRUE(areaIs("3")) << "not in the hand after three downs, walked" << path << "\n"
                             << LastLine(run.Output(), "duel seat focus: ");
    ALandByTheKeys(run, window);
    run.Signal(SIGTERM);
    run.Wait(30);
}

// The pointer used, then the keys alone: the keys take the reticule onto the land and back to the
// hand (the reticule stays on the land), then the pointer moved onto the bare table between the
// two sides lets the seat's focus go (area 0, the table's view off it). Up then brings the keys'
// focus onto the table again, Z zooms the card under the reticule and X puts it back, Down
// returns to the hand; the pointer is not touched again.
TEST_F(PersonInputWindow, TheKeysTakeTheFocusBackAfterThePointerLetItGo)
{
    ProgramRun run(Options("pointerkeys"), home, "pointerkeys");
    Window window = 0;
    ToFirstMainPhase(run, window);
    if (HasFatalFailure()) return;
    ALandByTheKeys(run, window);
    if (HasFailure()) return;
    const auto focusIs = [&](const std::string& focus, size_t from) {
        return LastLine(run.Output(), "duel seat focus: ", from).rfind("duel seat focus: " + focus, 0) == 0;
    };
    const auto walk = [&](const std::vector<std::pair<KeySym, std::string>>& keys) {
        for (const auto& [key, focus] : keys) {
            SCOPED_TRACE(XKeysymToString(key));
            const size_t mark = run.Output().size();
            const auto there = [&] { return focusIs(focus, 0); };
            EXPECT_TRUE(PressUntil(window, key, there, 20, [&] { return !there(); }))
                << LastLine(run.Output(), "duel seat focus: ") << "\n"
                << run.Output().substr(mark);
        }
    };
    walk({{XK_Up, "area 10,"}, {XK_Down, "area 3,"}});
    if (HasFailure()) return;
    const size_t pointed = run.Output().size();
    MovePointer(window, 1000, 290);
    ASSERT_TRUE(WaitUntil([&] { return focusIs("area 0, view 18", pointed); }, 10))
        << "the pointer on the bare table did not let the focus go: " << LastLine(run.Output(), "duel seat focus: ") << "\n"
        << run.Output().substr(pointed);
    walk({{XK_Up, "area 10,"}, {XK_z, "area 10, view 24"}, {XK_x, "area 10, view 21"}, {XK_Down, "area 3,"}});
    run.Signal(SIGTERM);
    run.Wait(30);
}

// The mouse on the hand: a click on a card opens its menu (what the card can do) and plays
// nothing; a double-click plays it (tried on the cards at the hand's ends, which the status
// screen's buttons leave free at 1280x720, until a land goes onto the table).
TEST_F(PersonInputWindow, AClickOnAHandCardShowsItsMenuAndADoubleClickPlaysIt)
{
    ProgramRun run(Options("handclick"), home, "handclick");
    Window window = 0;
    ToFirstMainPhase(run, window);
    if (HasFatalFailure()) return;
    const std::string before = LastLine(run.Output(), "menu duel state: ");
    size_t mark = run.Output().size();
    const auto opened = [&] { return run.Output().find("duel context menu opened:", mark) != std::string::npos; };
    ASSERT_TRUE(ClickUntil(window, 900, 600, 1, opened, 20, [&] { return !opened(); })) << run.Output().substr(mark);
    EXPECT_EQ(LastLine(run.Output(), "menu duel state: "), before) << "the click played nothing";
    // A click away from the menu closes it.
    mark = run.Output().size();
    const auto closed = [&] { return run.Output().find("duel context menu closed\n", mark) != std::string::npos; };
    ASSERT_TRUE(ClickUntil(window, 1200, 100, 1, closed, 20, [&] { return !closed(); })) << run.Output().substr(mark);
    // Two quick clicks on a card, a frame apart (well within the half second of a double-click).
    mark = run.Output().size();
    const auto played = [&] { return run.Output().find(", lands 1, ", mark) != std::string::npos; };
    for (const int px : {900, 375, 410, 870}) {
        if (played()) break;
        MovePointer(window, px, 600);
        for (int click = 0; click < 2; ++click) {
            XTestFakeButtonEvent(x, 1, True, CurrentTime);
            AFrameDrawn(window, 1);
            XTestFakeButtonEvent(x, 1, False, CurrentTime);
            AFrameDrawn(window, 1);
        }
        WaitUntil(played, 3);
        if (run.Output().find("duel context menu opened:", mark) != std::string::npos && !played()) {
            // A menu left open by a lone click (the card could not be played): closed again.
            const size_t shut = run.Output().size();
            const auto gone = [&] { return run.Output().find("duel context menu closed\n", shut) != std::string::npos; };
            ClickUntil(window, 1200, 100, 1, gone, 10, [&] { return !gone(); });
        }
    }
    EXPECT_TRUE(played()) << run.Output().substr(mark);
    run.Signal(SIGTERM);
    run.Wait(30);
}

// The wheel on a hand card, as a person looks at one: up zooms it in (the observed question is
// the zoom, under the zoom's first hint while that shows, and a second wheel up is not needed),
// down puts it back into the hand and the main phase is the question again. The hand's zoom-in
// stayed on its way up for good: the question stayed the main phase and the wheel down did
// nothing.
TEST_F(PersonInputWindow, TheWheelZoomsAHandCardInAndPutsItBack)
{
    std::vector<std::string> options = Options("handwheel");
    const std::filesystem::path observed = home / "handwheel_observe.jsonl";
    options.insert(options.end(), {"-observe", observed.string()});
    ProgramRun run(options, home, "handwheel");
    Window window = 0;
    ToFirstMainPhase(run, window);
    if (HasFatalFailure()) return;
    const auto lastQuestion = [&] {
        std::ifstream in(observed);
        std::string last;
        for (std::string line; std::getline(in, line);)
            if (line.rfind("{\"type\":\"question\"", 0) == 0) last = line;
        return last;
    };
    int pointer[2] = {0, 0};
    const auto zoomed = [&] {
        const std::string kind = LastPromptKind(observed);
        return kind == "zoom" || (kind == "hint" && lastQuestion().find("\"under\":\"zoom\"") != std::string::npos);
    };
    ASSERT_TRUE(WaitUntil([&] { return LastPromptKind(observed) == "main"; }, 30)) << lastQuestion();
    // The hand's right end, which the status screen's buttons leave free.
    const int px = 900, py = 600;
    MovePointer(window, px, py);
    pointer[0] = px, pointer[1] = py;
    ASSERT_TRUE(WaitUntil([&] { return FocusedChoice(observed).rfind("card:", 0) == 0; }, 10)) << lastQuestion();
    const std::string card = FocusedChoice(observed);
    const size_t mark = run.Output().size();
    EXPECT_TRUE(ClickUntil(window, px, py, 4, zoomed, 20, [&] { return !zoomed(); })) << lastQuestion();
    // The zoom's hint, the first time: closed by a click on its OK button (the observed box
    // button's middle); the zoom is the question under it.
    if (LastPromptKind(observed) == "hint") {
        const std::string line = lastQuestion();
        const size_t at = line.find("{\"kind\":\"box_button\",\"id\":\"hint1:button1\"");
        ASSERT_NE(at, std::string::npos) << line;
        int bx = 0, by = 0, bw = 0, bh = 0;
        const size_t box = line.find("\"x\":", at);
        ASSERT_EQ(std::sscanf(line.c_str() + box, "\"x\":%d,\"y\":%d,\"w\":%d,\"h\":%d", &bx, &by, &bw, &bh), 4) << line;
        const auto hintGone = [&] { return LastPromptKind(observed) != "hint"; };
        pointer[0] = bx + bw / 2, pointer[1] = by + bh / 2;
        EXPECT_TRUE(ClickUntil(window, pointer[0], pointer[1], 1, hintGone, 10, [&] { return !hintGone(); })) << line;
    }
    // Each question line's kind since the duel began (for a failure's message).
    const auto kinds = [&] {
        std::ifstream in(observed);
        std::string seen;
        for (std::string line; std::getline(in, line);) {
            const size_t at = line.find("\"prompt\":{\"kind\":\"");
            if (line.rfind("{\"type\":\"question\"", 0) != 0 || at == std::string::npos) continue;
            const size_t from = at + 18;
            seen += line.substr(from, line.find('"', from) - from);
            if (const size_t under = line.find("\"under\":\""); under != std::string::npos)
                seen += "(" + line.substr(under + 9, line.find('"', under + 9) - under - 9) + ")";
            seen += " ";
        }
        return seen;
    };
    EXPECT_EQ(LastPromptKind(observed), "zoom") << kinds() << run.Output().substr(mark);
    EXPECT_EQ(FocusedChoice(observed), card);
    // The wheel down where the pointer rests puts the card back.
    const auto backInHand = [&] { return LastPromptKind(observed) == "main"; };
    EXPECT_TRUE(ClickUntil(window, pointer[0], pointer[1], 5, backInHand, 20, [&] { return !backInHand(); })) << lastQuestion();
    run.Signal(SIGTERM);
    run.Wait(30);
}

// The legend names the device the person uses: after the keys (the opening hand kept by
// Return) the hand's selected card reads "C: Options"; the pointer moved over the hand turns it
// to the mouse's words (the right button, the wheel), a key turns it back. No line ever names a
// key by itself ("Up: Up"), and none holds a raw name.
TEST_F(PersonInputWindow, TheLegendSwitchesFromTheKeysToTheMousesWordsAndBack)
{
    ProgramRun run(Options("legend"), home, "legend");
    Window window = 0;
    ToFirstMainPhase(run, window);
    if (HasFatalFailure()) return;
    const auto legendAfter = [&](size_t from, const std::string& words) {
        return [&run, from, words] {
            const std::string out = run.Output();
            for (size_t at = out.find("duel legend: ", from); at != std::string::npos; at = out.find("duel legend: ", at + 1)) {
                const std::string line = out.substr(at, out.find('\n', at) - at);
                if (line.find(words) != std::string::npos) return true;
            }
            return false;
        };
    };
    const auto keys = legendAfter(0, "C: Options");
    ASSERT_TRUE(WaitUntil(keys, 20)) << "the keys' legend: " << run.Output();
    // The pointer over the hand: the mouse's words.
    size_t mark = run.Output().size();
    const auto clicks = legendAfter(mark, "Right-click: Options");
    for (int px = 600; px <= 1000 && !clicks(); px += 100) {
        MovePointer(window, px, 620);
        WaitUntil(clicks, 3);
    }
    ASSERT_TRUE(clicks()) << "no mouse words after the pointer moved: " << run.Output().substr(mark);
    EXPECT_NE(LastLine(run.Output(), "duel legend: ", mark).find("Wheel up: Zoom in"), std::string::npos)
        << LastLine(run.Output(), "duel legend: ", mark);
    // A key that does nothing in the duel: the keys' words again.
    mark = run.Output().size();
    const auto back = legendAfter(mark, "C: Options");
    for (int press = 0; press < 5 && !back(); ++press) {
        Press(window, XK_j);
        WaitUntil(back, 3);
    }
    EXPECT_TRUE(back()) << "the keys' words did not come back: " << run.Output().substr(mark);
    const std::string out = run.Output();
    for (size_t at = out.find("duel legend: "); at != std::string::npos; at = out.find("duel legend: ", at + 1)) {
        const std::string line = out.substr(at, out.find('\n', at) - at);
        for (const char* raw : {"Up: Up", "Down: Down", "CONTROL_", "[", "PC_"})
            EXPECT_EQ(line.find(raw), std::string::npos) << line;
    }
    run.Signal(SIGTERM);
    run.Wait(30);
}

} // namespace

// A payment made by the keys: with lands of every colour on the person's side (put there by the
// command line), a spell of the hand is played by Return and the tapping instruction opens; up
// puts the reticule on one of the person's untapped lands (never on a pile or the other side's
// card, where Return would pay the whole cost from lands the rules choose), Return taps the land
// aimed at and no other, and right goes on to the next land, until the spell is paid.
TEST_F(PersonInputWindow, APaymentByTheKeysTapsTheLandsTheReticuleIsOn)
{
    const std::filesystem::path observed = home / "paykeys_observe.jsonl";
    ProgramRun run(LandsOptions("paykeys", observed), home, "paykeys");
    Window window = 0;
    ToFirstMainPhase(run, window);
    if (HasFatalFailure()) return;
    const auto paying = [&] { return LastPromptKind(observed) == "payment"; };
    ASSERT_TRUE(ToAPayment(run, window, observed)) << "no spell of the hand asked to be paid:\n"
                                                   << run.Output();
    const auto ownLands = [&] { return LastSeenCards(observed, "battlefield", "you"); };
    const auto aimedLand = [&] {
        for (const SeenCard& c : ownLands())
            if (c.focused && c.Has("land") && !c.Has("tapped")) return c;
        return SeenCard{};
    };
    const auto tappedCount = [&] {
        int n = 0;
        for (const SeenCard& c : ownLands()) n += c.Has("land") && c.Has("tapped");
        return n;
    };
    Press(window, XK_Up);
    for (int tap = 0; tap < 6 && paying(); ++tap) {
        ASSERT_TRUE(WaitUntil([&] { return !aimedLand().id.empty(); }, 5))
            << "the reticule is on none of the person's untapped lands (tap " << tap << ")\n"
            << LastLine(run.Output(), "duel seat focus: ");
        const SeenCard aimed = aimedLand();
        const int before = tappedCount();
        const auto tapped = [&] {
            for (const SeenCard& c : ownLands())
                if (c.id == aimed.id) return c.Has("tapped");
            return false;
        };
        Press(window, XK_Return);
        EXPECT_TRUE(WaitUntil(tapped, 5)) << aimed.id << " was aimed at and not tapped";
        EXPECT_EQ(tappedCount(), before + 1) << "Return tapped more than the land aimed at";
        if (!WaitUntil([&] { return !paying(); }, 1)) Press(window, XK_Right);
    }
    EXPECT_FALSE(paying()) << "the spell is not paid";
    run.Signal(SIGTERM);
    run.Wait(30);
}

// A quick person's arrows: on the row of six lands, three presses of an arrow along the row as
// fast as the keys go (each held a frame) bring the reticule three lands along, as three slow
// presses would (the presses inside the delay after a move were dropped: it stopped one or two
// lands along).
TEST_F(PersonInputWindow, ArrowsPressedQuicklyEachMoveTheReticule)
{
    const std::filesystem::path observed = home / "quickarrows_observe.jsonl";
    ProgramRun run(LandsOptions("quickarrows", observed), home, "quickarrows");
    Window window = 0;
    ToFirstMainPhase(run, window);
    if (HasFatalFailure()) return;
    const auto lands = [&] {
        std::vector<SeenCard> row;
        for (const SeenCard& c : LastSeenCards(observed, "battlefield", "you"))
            if (c.Has("land")) row.push_back(c);
        std::sort(row.begin(), row.end(), [](const SeenCard& a, const SeenCard& b) { return a.x < b.x; });
        return row;
    };
    ASSERT_TRUE(WaitUntil([&] { return lands().size() == 6; }, 30)) << "the six lands are not on the table";
    const auto areaIs = [&](const std::string& area) {
        return LastLine(run.Output(), "duel seat focus: ").rfind("duel seat focus: area " + area + ",", 0) == 0;
    };
    ASSERT_TRUE(PressUntil(
        window, XK_Up, [&] { return areaIs("10"); }, 20, [&] { return !areaIs("10"); }))
        << LastLine(run.Output(), "duel seat focus: ");
    // On one of the lands (up from the hand comes onto the person's row, or the library beside
    // it: left onto the row; one press at a time), then three quick presses along the row to the
    // side with three more lands.
    const auto landIndex = [&] {
        const std::vector<SeenCard> row = lands();
        for (size_t i = 0; i < row.size(); ++i)
            if (row[i].focused) return int(i);
        return -1;
    };
    // What the reticule is on: a land of the row, else the focused choice.
    const auto on = [&] {
        const int i = landIndex();
        return i >= 0 ? lands()[size_t(i)].id : FocusedChoice(observed);
    };
    const std::string afterUp = on();
    for (const KeySym key : {XK_Down, XK_Left, XK_Left, XK_Left}) {
        if (landIndex() >= 0) break;
        const std::string before = on();
        Press(window, key);
        WaitUntil([&] { return on() != before; }, 5);
    }
    const int from = landIndex();
    ASSERT_GE(from, 0) << "the reticule is on none of the lands: " << on() << " (after up: " << afterUp << ")\n"
                       << LastLine(run.Output(), "duel seat focus: ");
    const bool right = from <= 2;
    const std::string target = lands()[size_t(right ? from + 3 : from - 3)].id;
    for (int press = 0; press < 3; ++press) Press(window, right ? XK_Right : XK_Left);
    // Settled: the focus unchanged for a second.
    std::string settled = on();
    for (int look = 0; look < 20; ++look) {
        if (WaitUntil([&] { return on() != settled; }, 1.0)) {
            settled = on();
            continue;
        }
        break;
    }
    std::string row;
    for (const SeenCard& c : lands()) row += " " + c.id;
    EXPECT_EQ(settled, target) << "three quick presses from land " << from << " did not go three lands along:" << row;
    run.Signal(SIGTERM);
    run.Wait(30);
}

// The same payment by the pointer: each of the person's untapped lands clicked where the observe
// file says the pointer takes it, the lands nearest the window's middle first (the tapping
// instruction is drawn over the table's middle), taps that land and no other, until the spell is
// paid.
TEST_F(PersonInputWindow, APaymentByClicksTapsTheLandsClickedUnderTheInstruction)
{
    const std::filesystem::path observed = home / "payclicks_observe.jsonl";
    ProgramRun run(LandsOptions("payclicks", observed), home, "payclicks");
    Window window = 0;
    ToFirstMainPhase(run, window);
    if (HasFatalFailure()) return;
    const auto paying = [&] { return LastPromptKind(observed) == "payment"; };
    ASSERT_TRUE(ToAPayment(run, window, observed)) << "no spell of the hand asked to be paid:\n"
                                                   << run.Output();
    const auto ownLands = [&] { return LastSeenCards(observed, "battlefield", "you"); };
    const auto tappedCount = [&] {
        int n = 0;
        for (const SeenCard& c : ownLands()) n += c.Has("land") && c.Has("tapped");
        return n;
    };
    for (int tap = 0; tap < 6 && paying(); ++tap) {
        std::vector<SeenCard> untapped;
        for (const SeenCard& c : ownLands())
            if (c.Has("land") && !c.Has("tapped") && c.atX >= 0) untapped.push_back(c);
        ASSERT_FALSE(untapped.empty()) << "no land left to click";
        std::sort(untapped.begin(), untapped.end(), [](const SeenCard& a, const SeenCard& b) { return std::abs(a.atX - 640) < std::abs(b.atX - 640); });
        const SeenCard land = untapped.front();
        const int before = tappedCount();
        const auto tapped = [&] {
            for (const SeenCard& c : ownLands())
                if (c.id == land.id) return c.Has("tapped");
            return false;
        };
        Click(window, land.atX, land.atY);
        EXPECT_TRUE(WaitUntil(tapped, 5)) << land.id << " at " << land.atX << "," << land.atY << " was clicked and not tapped";
        EXPECT_EQ(tappedCount(), before + 1) << "the click tapped more than the land clicked";
        WaitUntil([&] { return !paying(); }, 1);
    }
    EXPECT_FALSE(paying()) << "the spell is not paid";
    run.Signal(SIGTERM);
    run.Wait(30);
}

// The hint key (H) asks the computer for advice at the person's first main phase: the advice
// shows with the card it names marked on the table (the log's line and the observe file's flag);
// H again takes it back and the mark goes, and so does Return on the advice asked for again.
TEST_F(PersonInputWindow, TheHintKeyShowsTheAdviceWithItsCardMarked)
{
    std::vector<std::string> options = Options("advice");
    const std::filesystem::path observed = home / "advice_observe.jsonl";
    options.insert(options.end(), {"-observe", observed.string()});
    ProgramRun run(options, home, "advice");
    Window window = 0;
    ToFirstMainPhase(run, window);
    if (HasFatalFailure()) return;
    size_t mark = run.Output().size();
    const auto advised = [&] { return run.Output().find("duel advice: card ", mark) != std::string::npos; };
    ASSERT_TRUE(PressUntil(window, XK_h, advised, 30, [&] { return !advised(); })) << run.Output().substr(mark);
    const std::string advice = LastLine(run.Output(), "duel advice: card ", mark);
    EXPECT_NE(advice.find("\""), std::string::npos) << advice;
    // The observe file sees the card the advice names marked: its card choice flagged "advised".
    const std::string id = "\"card:" + advice.substr(std::string("duel advice: card ").size(), advice.find(' ', 18) - 18) + "\"";
    const auto flagged = [&] {
        std::ifstream in(observed);
        for (std::string line; std::getline(in, line);) {
            const size_t at = line.find("\"id\":" + id);
            if (at == std::string::npos) continue;
            const size_t end = line.find('}', at);
            if (line.substr(at, end - at).find("\"advised\"") != std::string::npos) return true;
        }
        return false;
    };
    EXPECT_TRUE(WaitUntil(flagged, 10)) << "card " << id << " is not flagged in " << observed;
    // H again takes it back; asked for once more, Return (the advice box's confirm) does too.
    for (const KeySym close : {KeySym(XK_h), KeySym(XK_Return)}) {
        mark = run.Output().size();
        const auto gone = [&] { return run.Output().find("duel advice: none\n", mark) != std::string::npos; };
        ASSERT_TRUE(PressUntil(window, close, gone, 30, [&] { return !gone(); })) << run.Output().substr(mark);
        if (close == XK_Return) break;
        mark = run.Output().size();
        ASSERT_TRUE(PressUntil(window, XK_h, advised, 30, [&] { return !advised(); })) << run.Output().substr(mark);
    }
    run.Signal(SIGTERM);
    run.Wait(30);
}

// Reading the opponent's side at 1280x720 with the default view: a land is played by the keys, the
// hand's selected card stands above the fan while the keys walk it, and
// the turn passed until the computer has a permanent, drawn too small to read. The pointer put on
// it (on the observe file's point) draws it as large as a hand card at once, and it goes back
// small once the pointer leaves it. Before that, by the keys: the reticule moved onto it (up the
// table, and to the side from the opponent's library), Z holds it before the camera and X puts it
// back.
TEST_F(PersonInputWindow, ThePointerOnAnOpponentsCardDrawsItLargeEnoughToRead)
{
    std::vector<std::string> options = Options("readable");
    const std::filesystem::path observed = home / "readable_observe.jsonl";
    options.insert(options.end(), {"-observe", observed.string()});
    ProgramRun run(options, home, "readable");
    Window window = 0;
    ToFirstMainPhase(run, window);
    if (HasFatalFailure()) return;
    ALandByTheKeys(run, window);
    if (HasFailure()) return;
    // The hand looked at by the keys: its selected card stands above the rest of the fan.
    const auto raised = [&] {
        const std::vector<SeenCard> hand = LastSeenCards(observed, "hand", "you");
        float selected = -1.0f, others = 1e9f;
        for (const SeenCard& c : hand)
            if (c.focused) selected = c.y;
            else others = std::min(others, c.y);
        return selected >= 0.0f && selected < others - 20.0f;
    };
    EXPECT_TRUE(PressUntil(window, XK_Right, raised, 10, [&] { return !raised(); })) << "the selected hand card is not raised";
    const auto theirs = [&] { return LastSeenCards(observed, "battlefield", "opponent"); };
    const auto humanMain = [&] {
        const std::string state = LastLine(run.Output(), "menu duel state: ");
        return state.find(", step 3, human active, ") != std::string::npos || state.find(", step 9, human active, ") != std::string::npos;
    };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (theirs().empty() && std::chrono::steady_clock::now() < deadline) {
        if (humanMain()) Press(window, XK_e);
        WaitUntil([&] { return !theirs().empty(); }, 2);
    }
    std::vector<SeenCard> cards = theirs();
    ASSERT_FALSE(cards.empty()) << "the computer has no permanent:\n"
                                << run.Output();
    const SeenCard far = cards.front();
    ASSERT_GE(far.atX, 0) << far.id;
    EXPECT_LT(far.h, 60.0f) << far.id << " is readable where it lies";
    const auto height = [&](const std::string& id) {
        for (const SeenCard& c : theirs())
            if (c.id == id) return c.h;
        return 0.0f;
    };
    // By the keys first: the reticule up onto the opponent's side, Z zooms its card before the
    // camera at once, X puts it back.
    const auto focusedTheirs = [&] {
        for (const SeenCard& c : theirs())
            if (c.focused) return c;
        return SeenCard{};
    };
    const size_t keysFrom = run.Output().size();
    const auto onTable = [&] { return LastLine(run.Output(), "duel seat focus: ", keysFrom).rfind("duel seat focus: area 10,", 0) == 0; };
    ASSERT_TRUE(PressUntil(window, XK_Up, onTable, 20, [&] { return !onTable(); })) << run.Output().substr(keysFrom);
    // Up the table; the opponent's library lies beyond their row of cards, so from there the
    // walk goes on by a press to its side.
    for (int press = 0; press < 8 && focusedTheirs().id.empty(); ++press) {
        Press(window, FocusedChoice(observed) == "player:opponent" ? XK_Right : XK_Up);
        WaitUntil([&] { return !focusedTheirs().id.empty(); }, 1);
    }
    const SeenCard aimed = focusedTheirs();
    ASSERT_FALSE(aimed.id.empty()) << "the reticule never reached the opponent's side:\n"
                                   << LastLine(run.Output(), "duel seat focus: ");
    const auto zoomedIn = [&] { return height(aimed.id) > 300.0f; };
    EXPECT_TRUE(PressUntil(window, XK_z, zoomedIn, 10, [&] { return !zoomedIn(); }))
        << aimed.id << " " << height(aimed.id) << " " << run.Output().substr(keysFrom);
    const auto back = [&] { return height(aimed.id) > 0.0f && height(aimed.id) < 60.0f; };
    EXPECT_TRUE(PressUntil(window, XK_x, back, 10, [&] { return !back(); })) << aimed.id << " " << height(aimed.id);
    // Then by the pointer.
    MovePointer(window, far.atX, far.atY);
    EXPECT_TRUE(WaitUntil([&] { return height(far.id) > 180.0f; }, 5)) << far.id << " drawn " << height(far.id) << " px tall";
    MovePointer(window, 1270, 200);
    EXPECT_TRUE(WaitUntil([&] { return height(far.id) > 0.0f && height(far.id) < 60.0f; }, 5)) << height(far.id);

    run.Signal(SIGTERM);
    run.Wait(30);
}

// Up from the hand goes to the person's own side of the table, never across it: the turn passed
// until the computer has played a permanent (the newest card played is the opponent's), then in
// the person's main phase with the focus in the hand, one Up lands on a card of the person's own
// battlefield (the land played by the keys), and Down from there goes back into the hand.
TEST_F(PersonInputWindow, UpFromTheHandLandsOnThePersonsOwnSideNotOnTheOpponentsLastCard)
{
    std::vector<std::string> options = Options("upfromhand");
    const std::filesystem::path observed = home / "upfromhand_observe.jsonl";
    options.insert(options.end(), {"-observe", observed.string()});
    ProgramRun run(options, home, "upfromhand");
    Window window = 0;
    ToFirstMainPhase(run, window);
    if (HasFatalFailure()) return;
    ALandByTheKeys(run, window);
    if (HasFailure()) return;
    const auto theirs = [&] { return LastSeenCards(observed, "battlefield", "opponent"); };
    const auto humanMain = [&] {
        const std::string state = LastLine(run.Output(), "menu duel state: ");
        return state.find(", step 3, human active, ") != std::string::npos;
    };
    const auto areaIs = [&](const std::string& area) {
        return LastLine(run.Output(), "duel seat focus: ").rfind("duel seat focus: area " + area + ",", 0) == 0;
    };
    // Past the computer's turn: E in each of the person's main phases until the computer has
    // played a permanent after the person's land and the person's next first main phase has come.
    const size_t before = theirs().size();
    const auto played = [&] { return theirs().size() > before && humanMain(); };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(180);
    bool passed = false;
    while (std::chrono::steady_clock::now() < deadline) {
        if (played()) {
            passed = true;
            break;
        }
        if (LastLine(run.Output(), "menu duel state: ").find(" human active, ") != std::string::npos &&
            (humanMain() || LastLine(run.Output(), "menu duel state: ").find(", step 9, ") != std::string::npos))
            Press(window, XK_e);
        WaitUntil(played, 2);
    }
    ASSERT_TRUE(passed) << "the computer played no permanent before the person's next turn:\n"
                        << run.Output();
    // Into the hand (Down from wherever the focus is, until the hand has it).
    ASSERT_TRUE(PressUntil(
        window, XK_Down, [&] { return areaIs("3"); }, 30, [&] { return !areaIs("3"); }))
        << LastLine(run.Output(), "duel seat focus: ");
    const auto ours = [&] { return LastSeenCards(observed, "battlefield", "you"); };
    ASSERT_FALSE(ours().empty());
    ASSERT_TRUE(PressUntil(
        window, XK_Up, [&] { return areaIs("10"); }, 20, [&] { return !areaIs("10"); }))
        << LastLine(run.Output(), "duel seat focus: ");
    // The observe file follows the focus a frame later than the log.
    const auto onOurs = [&] {
        for (const SeenCard& c : ours())
            if (c.focused) return true;
        return false;
    };
    const auto onTheirs = [&] {
        for (const SeenCard& c : theirs())
            if (c.focused) return true;
        return false;
    };
    WaitUntil([&] { return onOurs() || onTheirs(); }, 5);
    std::string seen;
    for (const SeenCard& c : theirs()) seen += " " + c.id + (c.focused ? "*" : "");
    EXPECT_FALSE(onTheirs()) << "up from the hand went across the table to" << seen;
    EXPECT_TRUE(onOurs()) << "up from the hand is on " << FocusedChoice(observed) << ", not on the person's side";
    EXPECT_TRUE(PressUntil(
        window, XK_Down, [&] { return areaIs("3"); }, 20, [&] { return !areaIs("3"); }))
        << "down from the person's row did not go back into the hand: " << LastLine(run.Output(), "duel seat focus: ");
    run.Signal(SIGTERM);
    run.Wait(30);
}

// The computer's attackers are seen where they stand, from the moment they attack, their arrows
// to the person drawn beside them: two creatures given to the computer at the start, the
// person's main phases ended by E until the computer attacks, every observed line from the
// attack on has each attacker's rectangle no taller than the tallest the card had lying on the
// table before it attacked, and below the window's top edge (with its arrow counted in, the
// card's rectangle ran up past the window's top edge, several times as tall as the card).
TEST_F(PersonInputWindow, TheComputersAttackersAreDrawnWhereTheyStandFromTheMomentTheyAttack)
{
    std::vector<std::string> options = Options("attackers");
    // With the effects on, as a player's fresh configuration has them: the attack arrows are drawn.
    std::ofstream(home / "config" / "Brannoc" / "config.cfg") << "[width] 1280\n[height] 720\n[fullscreen] 0\n";
    const std::filesystem::path observed = home / "attackers_observe.jsonl";
    options.insert(options.end(), {"-observe", observed.string(), "-play-card-at", "20:1:GRAVEMIRE_HORROR", "-play-card-at",
                                   "21:1:BRASSWORK_SENTINEL"});
    ProgramRun run(options, home, "attackers");
    Window window = 0;
    ToFirstMainPhase(run, window);
    if (HasFatalFailure()) return;
    // Every card rectangle of the opponent's battlefield in every line read, with its flags.
    struct Seen {
        std::string id, flags;
        float y = 0.0f, h = 0.0f;
        long line = 0;
    };
    const auto seenAll = [&] {
        std::vector<Seen> out;
        std::ifstream in(observed);
        long n = 0;
        for (std::string line; std::getline(in, line); ++n) {
            if (line.rfind("{\"type\":\"question\"", 0) != 0 && line.rfind("{\"type\":\"moved\"", 0) != 0) continue;
            for (size_t at = line.find("{\"kind\":\"card\""); at != std::string::npos; at = line.find("{\"kind\":\"card\"", at + 1)) {
                const std::string c = line.substr(at, line.find('}', at) - at);
                if (c.find("\"zone\":\"battlefield\"") == std::string::npos || c.find("\"side\":\"opponent\"") == std::string::npos) continue;
                Seen s;
                const size_t id = c.find("\"id\":\"") + 6;
                s.id = c.substr(id, c.find('"', id) - id);
                if (const size_t h = c.find("\"h\":"); h != std::string::npos) s.h = std::stof(c.substr(h + 4));
                if (const size_t y = c.find("\"y\":"); y != std::string::npos) s.y = std::stof(c.substr(y + 4));
                if (const size_t f = c.find("\"flags\":["); f != std::string::npos) s.flags = c.substr(f + 9, c.find(']', f) - f - 9);
                s.line = n;
                out.push_back(s);
            }
        }
        return out;
    };
    const auto attacked = [&] {
        for (const Seen& s : seenAll())
            if (s.flags.find("\"attacking\"") != std::string::npos) return true;
        return false;
    };
    const auto inPersonsMain = [&] {
        const std::string state = LastLine(run.Output(), "menu duel state: ");
        return state.find(", step 3, human active, ") != std::string::npos || state.find(", step 9, human active, ") != std::string::npos;
    };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(180);
    while (!attacked() && std::chrono::steady_clock::now() < deadline) {
        if (inPersonsMain()) Press(window, XK_e);
        WaitUntil(attacked, 2);
    }
    ASSERT_TRUE(attacked()) << "the computer never attacked:\n"
                            << run.Output();
    // A few lines more: the declaration's own line and those after it.
    const size_t lines = seenAll().size();
    WaitUntil([&] { return seenAll().size() > lines + 8; }, 10);
    std::map<std::string, float> lying; // the tallest each card was before it attacked
    std::map<std::string, bool> attacking;
    for (const Seen& s : seenAll()) {
        const bool now = s.flags.find("\"attacking\"") != std::string::npos;
        if (now) attacking[s.id] = true;
        if (!attacking[s.id]) {
            lying[s.id] = std::max(lying[s.id], s.h);
            continue;
        }
        if (!now || lying[s.id] <= 0.0f) continue;
        EXPECT_LE(s.h, 1.5f * lying[s.id]) << s.id << " attacking, line " << s.line << ": " << s.h << " px tall (lying "
                                           << lying[s.id] << " px), top " << s.y;
        EXPECT_GT(s.y, 0.0f) << s.id << " attacking, line " << s.line << " at the window's top edge";
    }
    EXPECT_FALSE(attacking.empty());
    run.Signal(SIGTERM);
    run.Wait(30);
}

// The options in the built program's window, driven by X keys and clicks: smoothing chosen on the
// display screen and applied smooths the duel's edges in the same run; every gameplay option
// toggled, a volume lowered by a key and the other by a click left of its value, then the program
// quit and started again, which shows each changed value - with a profile (kept in it: config.cfg
// is put back to its first form before the second start) and without one (kept in config.cfg).
// The lists step both ways by key, by a click left or right of the value and by the wheel, and
// the resolution reads as its mode ("1280 × 720"); elsewhere the wheel moves the selection.
#include "tests/game/XWindowDriver.h"

#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

using xwindow::XWindowTest;

constexpr const char* kMain = "menus.frontend.main_menu";
constexpr const char* kOptions = "menus.frontend.options";
constexpr const char* kGameplay = "menus.frontend.options_gameplay";
constexpr const char* kDisplay = "menus.frontend.options_display";

// The gameplay screen's rows, in order, by their captions.
const std::vector<std::string> kGameplayRows = {
    "Subtitles", "Duel hints", "Tips", "Combat animations",
    "Card animations", "Auto assign damage", "Simple targeting", "Hold priority",
    "Zoom played cards", "Always use optional abilities", "Browse the whole library", "Changing loading screens",
    "Pad vibration", "Foil cards (none ship yet)", "Send no usage figures", "Voice chat (online duels)",
    "Push to talk (online duels)", "Network camera (none in this game)", "Share status (no network here)"};
// The gameplay screen's numbered rows after them, each stepped by Right (the volume by Left).
const std::vector<std::string> kGameplayNumbers = {"Computer's difficulty", "Sort cards by (not used yet)", "Then by (not used yet)",
                                                   "Your title (shown in duels)", "Your persona",
                                                   "Voice-over (no lesson speaks yet)"};
// The rows that offer one choice here, the line each says when stepped (the value stays), and
// whether they offer one with a profile too: the title row offers the first title and the one in
// use, which for a new player are the same; the persona row the one in use without a profile,
// while a new profile may take the first persona as well (the others are awarded).
struct OneChoiceRow {
    std::string said;
    bool withProfile;
};
const std::map<std::string, OneChoiceRow> kOneChoiceRows = {
    {"Your title (shown in duels)", {"Your profile holds this one title so far: more are earned in duels.", true}},
    {"Your persona", {"Your profile may take this one persona so far: more are earned in the campaign.", false}}};
// The display detail screen's rows (opened from the row after the language), each stepped by
// Right; shadows are kept with the gameplay options, the others by Apply in config.cfg.
const std::vector<std::string> kDisplayRows = {"Smoothing", "Texture detail", "Shadows (no light casts one)",
                                               "Refresh (full screen, next start)"};

// The options screen's rows' places (1280x720: the menus' own coordinates): x 440..840, row i at
// y 200 + (i - 1) * 48, 44 high.
int RowMiddleY(int row) { return 200 + (row - 1) * 48 + 22; }
constexpr int kLeftOfValue = 540, kRightOfValue = 740;

class OptionsHold : public XWindowTest {
protected:
    fs::path Observed(const std::string& tag) const { return home / ("options_" + tag + ".jsonl"); }
    fs::path Config() const { return home / "config" / "Brannoc" / "config.cfg"; }
    // The observe file's last line for that screen ("" while none).
    static std::string LastLine(const fs::path& observed, const std::string& screen)
    {
        std::ifstream in(observed);
        std::string line, last;
        const std::string mark = "\"screen\":\"" + std::string(screen) + "\"";
        while (std::getline(in, line))
            if (line.find(mark) != std::string::npos && line.find("\"texts\":[") != std::string::npos) last = line;
        return last;
    }
    // The value a row's caption is drawn with: the text drawn right after the caption ("" when
    // the caption is not drawn).
    static std::string ValueOf(const std::string& line, const std::string& caption)
    {
        const size_t texts = line.find("\"texts\":[");
        if (texts == std::string::npos) return "";
        const std::string quoted = "\"" + caption + "\",\"";
        const size_t at = line.find(quoted, texts);
        if (at == std::string::npos) return "";
        const size_t start = at + quoted.size(), end = line.find('"', start);
        return end == std::string::npos ? "" : line.substr(start, end - start);
    }
    static bool Drawn(const std::string& line, const std::string& text)
    {
        const size_t texts = line.find("\"texts\":[");
        return texts != std::string::npos && line.find("\"" + text + "\"", texts) != std::string::npos;
    }
    // Waits until the screen's last observed line holds what test() asks of it.
    template <class Test>
    bool SeenUntil(const fs::path& observed, const std::string& screen, Test test, double seconds = 20)
    {
        return WaitUntil([&] { return test(LastLine(observed, screen)); }, seconds);
    }
    // The values of the options screen's rows and the gameplay rows as drawn.
    std::map<std::string, std::string> Values(ProgramRun& run, Window window, const fs::path& observed)
    {
        std::map<std::string, std::string> values;
        if (!SeenUntil(observed, kOptions, [](const std::string& l) { return !ValueOf(l, "Music volume").empty(); })) {
            ADD_FAILURE() << "the options' values are not drawn";
            return values;
        }
        const std::string options = LastLine(observed, kOptions);
        for (const char* caption : {"Resolution", "Windowed", "Music volume", "Effects volume", "Language"})
            values[caption] = ValueOf(options, caption);
        // Down to "Display detail", its rows, back; then "Gameplay" and Return.
        if (!Steps(run, window, XK_Down, 5, kOptions) || !PressItem(run, window, kOptions, XK_Return, kDisplay, 30)) return values;
        if (!SeenUntil(observed, kDisplay, [](const std::string& l) { return !ValueOf(l, kDisplayRows[0]).empty(); })) {
            ADD_FAILURE() << "the display values are not drawn";
            return values;
        }
        for (const std::string& caption : kDisplayRows) values[caption] = ValueOf(LastLine(observed, kDisplay), caption);
        if (!PressItem(run, window, kDisplay, XK_Escape, kOptions, 30)) return values;
        if (!Steps(run, window, XK_Down, 1, kOptions) || !PressItem(run, window, kOptions, XK_Return, kGameplay, 30)) return values;
        if (!SeenUntil(observed, kGameplay, [](const std::string& l) { return !ValueOf(l, "Subtitles").empty(); })) {
            ADD_FAILURE() << "the gameplay values are not drawn";
            return values;
        }
        // The column scrolls: each row's value is read while it is drawn, walking down.
        const auto read = [&] {
            const std::string gameplay = LastLine(observed, kGameplay);
            for (const std::vector<std::string>* rows : {&kGameplayRows, &kGameplayNumbers})
                for (const std::string& caption : *rows)
                    if (const std::string v = ValueOf(gameplay, caption); !v.empty()) values[caption] = v;
        };
        read();
        for (size_t i = 1; i < kGameplayRows.size() + kGameplayNumbers.size(); ++i) {
            if (!Step(run, window, XK_Down, kGameplay)) break;
            read();
        }
        return values;
    }
    // From the main menu (its selection on Play) to the options.
    bool OpenOptions(ProgramRun& run, Window window, int downs = 3)
    {
        return Steps(run, window, XK_Down, downs, kMain) && PressItem(run, window, kMain, XK_Return, kOptions, 30);
    }
    static std::string Flipped(const std::string& v) { return v == "On" ? "Off" : "On"; }
    // Leaves by Escape to the main menu and quits there by its last row and the question's Yes.
    void QuitFrom(ProgramRun& run, Window window)
    {
        while (LastFocus(run.Output()) != kMain && !run.Ended())
            if (!PressItem(run, window, LastFocus(run.Output()), XK_Escape,
                           LastFocus(run.Output()) == kGameplay || LastFocus(run.Output()) == kDisplay ? kOptions : kMain, 30))
                return;
        // Up from Play wraps to Quit, or Down to it.
        for (int i = 0; i < 8 && LastItem(run.Output(), kMain, run.Output().rfind("focus menu: " + std::string(kMain))) != "7"; ++i)
            if (!Step(run, window, XK_Down, kMain)) return;
        ASSERT_TRUE(PressItem(run, window, kMain, XK_Return, "menus.dialog.dlg_confirm_exit", 30)) << run.Output();
        ConfirmQuit(run, window);
        EXPECT_EQ(run.Wait(60), 0) << run.Output();
    }
};

} // namespace

// Both ways of keeping: with a profile made at the first start (by its name question) and
// without one.
TEST_F(OptionsHold, EveryChangedOptionIsThereAtTheNextStart)
{
    const std::string firstConfig = ReadAll(Config());
    for (const bool withProfile : {true, false}) {
        SCOPED_TRACE(withProfile ? "with a profile" : "without a profile");
        // A watch of its own for each program's window (the next one may get the same id).
        frames = std::make_unique<xwindow::FrameWatch>(x);
        fs::remove_all(home / "data");
        std::ofstream(Config(), std::ios::trunc) << firstConfig;
        const std::string tag = withProfile ? "profile" : "none";
        std::map<std::string, std::string> before;
        {
            ProgramRun run({"-window", "-instance", Instance("first" + tag), "-backdrop-at", "0.5", "-observe", Observed("1" + tag).string()},
                           home, "first" + tag);
            ASSERT_TRUE(run.WaitFor(std::string("focus menu: ") + kMain + "\n", 90)) << run.Output();
            const Window window = WaitForWindow(10);
            ASSERT_NE(window, 0u);
            int downs = 3;
            if (withProfile) {
                // Profile (row 5): the name question first, its offered name taken; back.
                ASSERT_TRUE(Steps(run, window, XK_Down, 4, kMain));
                ASSERT_TRUE(PressItem(run, window, kMain, XK_Return, "menus.frontend.profile_name", 30)) << run.Output();
                ASSERT_TRUE(PressItem(run, window, "menus.frontend.profile_name", XK_Return, "menus.frontend.profile", 30)) << run.Output();
                ASSERT_TRUE(PressItem(run, window, "menus.frontend.profile", XK_Escape, kMain, 30)) << run.Output();
                downs = -1;
            }
            if (downs < 0) {
                ASSERT_TRUE(Step(run, window, XK_Up, kMain) && PressItem(run, window, kMain, XK_Return, kOptions, 30));
            } else {
                ASSERT_TRUE(OpenOptions(run, window, downs)) << run.Output();
            }
            const fs::path observed = Observed("1" + tag);
            ASSERT_TRUE(SeenUntil(observed, kOptions, [](const std::string& l) { return !ValueOf(l, "Music volume").empty(); }));
            const std::string options = LastLine(observed, kOptions);
            before["Music volume"] = ValueOf(options, "Music volume");
            before["Effects volume"] = ValueOf(options, "Effects volume");
            // The music volume lowered by Left (row 3), the effects volume by a click left of its
            // value (row 4).
            ASSERT_TRUE(Steps(run, window, XK_Down, 2, kOptions));
            ASSERT_TRUE(PressUntil(
                window, XK_Left, [&] { return ValueOf(LastLine(observed, kOptions), "Music volume") != before["Music volume"]; }, 20,
                [] { return true; }));
            ASSERT_TRUE(ClickUntil(
                window, kLeftOfValue, RowMiddleY(4), 1,
                [&] { return ValueOf(LastLine(observed, kOptions), "Effects volume") != before["Effects volume"]; }, 20,
                [] { return true; }));
            const std::string lowered = LastLine(observed, kOptions);
            for (const char* volume : {"Music volume", "Effects volume"}) {
                before[std::string(volume) + " lowered"] = ValueOf(lowered, volume);
                EXPECT_LT(std::stoi(ValueOf(lowered, volume)), std::stoi(before[volume])) << volume;
            }
            // The display detail rows stepped by Right (the screen after the language), then back.
            ASSERT_TRUE(Steps(run, window, XK_Down, 2, kOptions)); // Language, Display detail
            ASSERT_TRUE(PressItem(run, window, kOptions, XK_Return, kDisplay, 30)) << run.Output();
            ASSERT_TRUE(SeenUntil(observed, kDisplay, [](const std::string& l) { return !ValueOf(l, kDisplayRows[0]).empty(); }));
            for (size_t i = 0; i < kDisplayRows.size(); ++i) {
                const std::string& caption = kDisplayRows[i];
                if (i > 0) {
                    ASSERT_TRUE(Step(run, window, XK_Down, kDisplay)) << caption;
                }
                before[caption] = ValueOf(LastLine(observed, kDisplay), caption);
                ASSERT_FALSE(before[caption].empty()) << caption << " is not drawn";
                EXPECT_TRUE(PressUntil(
                    window, XK_Right, [&] { return ValueOf(LastLine(observed, kDisplay), caption) != before[caption]; }, 20,
                    [] { return true; }))
                    << caption;
                before[caption + " stepped"] = ValueOf(LastLine(observed, kDisplay), caption);
            }
            ASSERT_TRUE(PressItem(run, window, kDisplay, XK_Escape, kOptions, 30)) << run.Output();
            // Every gameplay option toggled by Return, row by row.
            ASSERT_TRUE(Steps(run, window, XK_Down, 1, kOptions)); // Gameplay
            ASSERT_TRUE(PressItem(run, window, kOptions, XK_Return, kGameplay, 30)) << run.Output();
            ASSERT_TRUE(SeenUntil(observed, kGameplay, [](const std::string& l) { return !ValueOf(l, "Subtitles").empty(); }));
            for (size_t i = 0; i < kGameplayRows.size(); ++i) {
                const std::string& caption = kGameplayRows[i];
                if (i > 0) {
                    ASSERT_TRUE(Step(run, window, XK_Down, kGameplay)) << caption;
                }
                before[caption] = ValueOf(LastLine(observed, kGameplay), caption);
                ASSERT_FALSE(before[caption].empty()) << caption << " is not drawn";
                const std::string want = Flipped(before[caption]);
                EXPECT_TRUE(PressUntil(
                    window, XK_Return, [&] { return ValueOf(LastLine(observed, kGameplay), caption) == want; }, 20,
                    [&] { return ValueOf(LastLine(observed, kGameplay), caption) != want; }))
                    << caption;
            }
            // The numbered rows: the lists stepped by Right, the voice-over volume lowered by Left.
            for (const std::string& caption : kGameplayNumbers) {
                ASSERT_TRUE(Step(run, window, XK_Down, kGameplay)) << caption;
                before[caption] = ValueOf(LastLine(observed, kGameplay), caption);
                ASSERT_FALSE(before[caption].empty()) << caption << " is not drawn";
                const KeySym way = caption.rfind("Voice-over", 0) == 0 ? XK_Left : XK_Right;
                if (const auto one = kOneChoiceRows.find(caption); one != kOneChoiceRows.end() && (one->second.withProfile || !withProfile)) {
                    EXPECT_TRUE(PressUntil(
                        window, way, [&] { return Drawn(LastLine(observed, kGameplay), one->second.said); }, 20, [] { return true; }))
                        << caption;
                    EXPECT_EQ(ValueOf(LastLine(observed, kGameplay), caption), before[caption]);
                    before[caption + " stepped"] = before[caption];
                    continue;
                }
                EXPECT_TRUE(PressUntil(
                    window, way, [&] { return ValueOf(LastLine(observed, kGameplay), caption) != before[caption]; }, 20,
                    [] { return true; }))
                    << caption;
                before[caption + " stepped"] = ValueOf(LastLine(observed, kGameplay), caption);
            }
            // The last row kept (the voice-over volume) says where.
            EXPECT_TRUE(Drawn(LastLine(observed, kGameplay), withProfile ? "Kept in your profile." : "Kept for the next start (no profile is signed in)."));
            // Back on the options, Apply (after Gameplay) keeps the display rows.
            ASSERT_TRUE(PressItem(run, window, kGameplay, XK_Escape, kOptions, 30)) << run.Output();
            ASSERT_TRUE(Steps(run, window, XK_Down, 1, kOptions));
            const auto applied = [&] { return LastLine(observed, kOptions).find("\"Applied: ") != std::string::npos; };
            ASSERT_TRUE(PressUntil(window, XK_Return, applied, 20, [&] { return !applied(); })) << LastLine(observed, kOptions);
            QuitFrom(run, window);
        }
        const std::string kept = ReadAll(Config());
        if (withProfile) {
            // What the next start shows must come from the profile alone.
            std::ofstream(Config(), std::ios::trunc) << firstConfig;
        } else {
            EXPECT_NE(kept.find("[show_subtitles] " + std::string(before["Subtitles"] == "On" ? "0" : "1")), std::string::npos) << kept;
            EXPECT_NE(kept.find("[music_volume]"), std::string::npos) << kept;
        }

        frames = std::make_unique<xwindow::FrameWatch>(x);
        ProgramRun run({"-window", "-instance", Instance("second" + tag), "-backdrop-at", "0.5", "-observe", Observed("2" + tag).string()},
                       home, "second" + tag);
        ASSERT_TRUE(run.WaitFor(std::string("focus menu: ") + kMain + "\n", 90)) << run.Output();
        const Window window = WaitForWindow(10);
        ASSERT_NE(window, 0u);
        ASSERT_TRUE(OpenOptions(run, window)) << run.Output();
        std::map<std::string, std::string> after = Values(run, window, Observed("2" + tag));
        for (const std::string& caption : kGameplayRows) EXPECT_EQ(after[caption], Flipped(before[caption])) << caption;
        for (const std::string& caption : kGameplayNumbers) EXPECT_EQ(after[caption], before[caption + " stepped"]) << caption;
        // The display's rows come from config.cfg (reset before a profile's restart); shadows
        // from the profile as well.
        for (const std::string& caption : kDisplayRows) {
            if (!withProfile || caption.rfind("Shadows", 0) == 0) {
                EXPECT_EQ(after[caption], before[caption + " stepped"]) << caption;
            }
        }
        for (const char* volume : {"Music volume", "Effects volume"}) {
            ASSERT_FALSE(after[volume].empty()) << volume;
            EXPECT_EQ(after[volume], before[std::string(volume) + " lowered"]) << volume;
        }
        QuitFrom(run, window);
    }
}

// The resolution list by Right and Left, by clicks right and left of its value and by the wheel:
// each way undone by the other; the language list says that English is the only one.
TEST_F(OptionsHold, EachListStepsBothWaysByKeyClickAndWheel)
{
    const fs::path observed = Observed("lists");
    ProgramRun run({"-window", "-instance", Instance("lists"), "-backdrop-at", "0.5", "-observe", observed.string()}, home, "lists");
    ASSERT_TRUE(run.WaitFor(std::string("focus menu: ") + kMain + "\n", 90)) << run.Output();
    const Window window = WaitForWindow(10);
    ASSERT_NE(window, 0u);
    ASSERT_TRUE(OpenOptions(run, window)) << run.Output();
    ASSERT_TRUE(SeenUntil(observed, kOptions, [](const std::string& l) { return !ValueOf(l, "Resolution").empty(); }));
    const std::string first = ValueOf(LastLine(observed, kOptions), "Resolution");
    EXPECT_EQ(first, "1280 \u00d7 720");
    const auto shown = [&] { return ValueOf(LastLine(observed, kOptions), "Resolution"); };
    struct Way {
        const char* what;
        std::function<void()> up, down;
    };
    const int y = RowMiddleY(1);
    const Way ways[] = {
        {"keys", [&] { Press(window, XK_Right); }, [&] { Press(window, XK_Left); }},
        {"clicks", [&] { Click(window, kRightOfValue, y); }, [&] { Click(window, kLeftOfValue, y); }},
        {"wheel", [&] { Click(window, 640, y, 4, 60); }, [&] { Click(window, 640, y, 5, 60); }},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.what);
        MovePointer(window, 640, y); // the row under the pointer is the one selected
        ASSERT_TRUE(SeenUntil(observed, kOptions, [&](const std::string& l) { return ValueOf(l, "Resolution") == first; }));
        way.up();
        ASSERT_TRUE(WaitUntil([&] { return shown() != first; }, 20)) << "one way";
        const std::string up = shown();
        way.down();
        ASSERT_TRUE(WaitUntil([&] { return shown() == first; }, 20)) << "back from " << up;
        way.down();
        // (Which mode it lands on depends on the display's modes: Xvfb offers two, so both ways
        // reach the same one; the ways' order is checked over four modes without a window.)
        ASSERT_TRUE(WaitUntil([&] { return shown() != first; }, 20)) << "the other way";
        way.up();
        ASSERT_TRUE(WaitUntil([&] { return shown() == first; }, 20)) << "and back";
    }
    // The language row (row 5), stepped by a key: English stays and the line says why.
    MovePointer(window, 1200, 680);
    ASSERT_TRUE(Steps(run, window, XK_Down, 4, kOptions));
    EXPECT_EQ(ValueOf(LastLine(observed, kOptions), "Language"), "English");
    Press(window, XK_Right);
    EXPECT_TRUE(SeenUntil(observed, kOptions, [](const std::string& l) { return Drawn(l, "English is the only language this game ships."); }));
    EXPECT_EQ(ValueOf(LastLine(observed, kOptions), "Language"), "English");
    QuitFrom(run, window);
}

// The wheel (X buttons 4 and 5) moves a menu's selection as Up and Down do, the pointer left
// where it is: on the main menu from Play down and back up, and on the options from Windowed (a
// toggle) down past a volume and back, no value stepped on the way; over the selected list it
// steps the list instead (the test above).
TEST_F(OptionsHold, TheWheelMovesTheSelectionAndStepsNoValueItPasses)
{
    const fs::path observed = Observed("wheel");
    ProgramRun run({"-window", "-instance", Instance("wheel"), "-backdrop-at", "0.5", "-observe", observed.string()}, home, "wheel");
    ASSERT_TRUE(run.WaitFor(std::string("focus menu: ") + kMain + "\n", 90)) << run.Output();
    const Window window = WaitForWindow(10);
    ASSERT_NE(window, 0u);
    // A wheel step until the menu's selected item is the one wanted (a step the program did not
    // take is stepped again, three at most).
    const auto wheelTo = [&](const std::string& menu, int px, int py, unsigned button, const std::string& wanted) {
        const size_t focused = WaitForItem(run, menu);
        if (focused == std::string::npos) return false;
        for (int attempt = 0; attempt < 3; ++attempt) {
            const size_t mark = run.Output().size();
            Click(window, px, py, button, 60);
            if (WaitUntil([&] { return LastItem(run.Output(), menu, mark) == wanted; }, attempt < 2 ? 8.0 : 20.0)) return true;
            if (LastItem(run.Output(), menu, focused) == wanted) return true;
        }
        ADD_FAILURE() << "the wheel (button " << button << ") did not bring " << menu << " item " << wanted;
        return false;
    };
    struct WheelStep {
        unsigned button;
        const char* item;
    };
    // The main menu's rows: x 440..840, row i at y 200 + (i - 1) * 70, 64 high. The pointer on
    // Play selects it; then the wheel alone.
    MovePointer(window, 640, 232);
    ASSERT_TRUE(WaitUntil([&] { return LastItem(run.Output(), kMain) == "1"; }, 20)) << run.Output();
    for (const WheelStep& step : {WheelStep{5, "2"}, WheelStep{5, "3"}, WheelStep{4, "2"}, WheelStep{4, "1"}})
        ASSERT_TRUE(wheelTo(kMain, 640, 232, step.button, step.item));
    // A frame later the selection stays where the wheel left it (the row under the still pointer
    // does not take it back).
    ASSERT_TRUE(wheelTo(kMain, 640, 232, 5, "2"));
    AFrameDrawn(window, 3);
    EXPECT_EQ(LastItem(run.Output(), kMain), "2");
    ASSERT_TRUE(wheelTo(kMain, 640, 232, 5, "3"));
    ASSERT_TRUE(wheelTo(kMain, 640, 232, 5, "4"));
    ASSERT_TRUE(PressItem(run, window, kMain, XK_Return, kOptions, 30)) << run.Output();
    ASSERT_TRUE(SeenUntil(observed, kOptions, [](const std::string& l) { return !ValueOf(l, "Music volume").empty(); }));
    const std::string before = LastLine(observed, kOptions);
    const int y = RowMiddleY(2);
    MovePointer(window, 640, y);
    ASSERT_TRUE(WaitUntil([&] { return LastItem(run.Output(), kOptions) == "2"; }, 20)) << run.Output();
    for (const WheelStep& step : {WheelStep{5, "3"}, WheelStep{5, "4"}, WheelStep{5, "5"}, WheelStep{4, "4"}, WheelStep{4, "3"},
                                  WheelStep{4, "2"}, WheelStep{4, "1"}})
        ASSERT_TRUE(wheelTo(kOptions, 640, y, step.button, step.item));
    AFrameDrawn(window, 3);
    const std::string after = LastLine(observed, kOptions);
    for (const char* caption : {"Resolution", "Windowed", "Music volume", "Effects volume", "Language"})
        EXPECT_EQ(ValueOf(after, caption), ValueOf(before, caption)) << caption;
    QuitFrom(run, window);
}

// Without a profile a duel plays with what the options screen chose: combat animations turned
// off there, and the duel started from the menus (going on without saving) shows its fights
// unanimated.
TEST_F(OptionsHold, WithoutAProfileTheDuelTakesTheOptionsChosen)
{
    const fs::path observed = Observed("duel");
    ProgramRun run({"-window", "-instance", Instance("duel"), "-backdrop-at", "0.5", "-seed", "7", "-observe", observed.string()}, home,
                   "duel");
    ASSERT_TRUE(run.WaitFor(std::string("focus menu: ") + kMain + "\n", 90)) << run.Output();
    const Window window = WaitForWindow(10);
    ASSERT_NE(window, 0u);
    ASSERT_TRUE(OpenOptions(run, window)) << run.Output();
    ASSERT_TRUE(Steps(run, window, XK_Down, 6, kOptions)); // Gameplay, after Display detail
    ASSERT_TRUE(PressItem(run, window, kOptions, XK_Return, kGameplay, 30)) << run.Output();
    ASSERT_TRUE(Steps(run, window, XK_Down, 3, kGameplay)); // Combat animations
    ASSERT_TRUE(SeenUntil(observed, kGameplay, [](const std::string& l) { return ValueOf(l, "Combat animations") == "On"; }));
    ASSERT_TRUE(PressUntil(
        window, XK_Return, [&] { return ValueOf(LastLine(observed, kGameplay), "Combat animations") == "Off"; }, 20,
        [&] { return ValueOf(LastLine(observed, kGameplay), "Combat animations") == "On"; }));
    ASSERT_TRUE(PressItem(run, window, kGameplay, XK_Escape, kOptions, 30)) << run.Output();
    ASSERT_TRUE(PressItem(run, window, kOptions, XK_Escape, kMain, 30)) << run.Output();
    // Up to Play (the selection stayed on Options), its first deck, on without saving, Start.
    ASSERT_TRUE(Steps(run, window, XK_Up, 3, kMain));
    ASSERT_TRUE(PressItem(run, window, kMain, XK_Return, "menus.frontend.deck_picker", 30)) << run.Output();
    ASSERT_TRUE(PressPastProfileQuestion(run, window, "menus.frontend.deck_picker", "menus.frontend.duel_setup", true)) << run.Output();
    const std::string setup = "menus.frontend.duel_setup";
    ASSERT_TRUE(Steps(run, window, XK_Down, 3, setup)) << run.Output();
    const size_t mark = run.Output().size();
    const auto started = [&] { return run.Output().find("duel combat animations: ", mark) != std::string::npos; };
    ASSERT_TRUE(PressUntil(window, XK_Return, started, 90, [&] { return LastFocus(run.Output()) == setup; })) << run.Output();
    EXPECT_NE(run.Output().find("duel combat animations: off (no profile)", mark), std::string::npos) << run.Output().substr(mark);
    run.Signal(SIGTERM);
    EXPECT_EQ(run.Wait(60), 0) << run.Output();
}

namespace {

// A duel's frame 45 (seed 1, the person's seat) as the program wrote it; a display row chosen
// first when asked (Options, Display detail, the row stepped by the key through the values
// wanted, back, Apply, the device's answer waited for). The same run then goes from the main
// menu to the duel.
struct DisplayChoice {
    size_t row = 0;
    KeySym key = XK_Right;
    std::vector<std::string> values; // the first as drawn at the start, then each step's
    std::string applied;             // the program's line once the display has taken it
};

class SmoothingShot : public OptionsHold {
protected:
    void Shoot(const std::string& tag, const DisplayChoice* choice, std::vector<uint32_t>& pixels, int& w, int& h)
    {
        const fs::path shot = home / ("display_" + tag + ".png"), observed = Observed("display_" + tag);
        frames = std::make_unique<xwindow::FrameWatch>(x);
        ProgramRun run({"-window", "-instance", Instance("display" + tag), "-backdrop-at", "0.5", "-person", "-seed", "1", "-observe",
                        observed.string(), "-screenshot-at", "45:" + shot.string()},
                       home, "display" + tag);
        ASSERT_TRUE(run.WaitFor(std::string("focus menu: ") + kMain + "\n", 90)) << run.Output();
        const Window window = WaitForWindow(10);
        ASSERT_NE(window, 0u);
        if (choice) {
            ASSERT_TRUE(OpenOptions(run, window)) << run.Output();
            ASSERT_TRUE(Steps(run, window, XK_Down, 5, kOptions)); // Display detail
            ASSERT_TRUE(PressItem(run, window, kOptions, XK_Return, kDisplay, 30)) << run.Output();
            const std::string& row = kDisplayRows[choice->row];
            ASSERT_TRUE(SeenUntil(observed, kDisplay, [&](const std::string& l) { return ValueOf(l, row) == choice->values[0]; }))
                << LastLine(observed, kDisplay);
            if (choice->row > 0) {
                ASSERT_TRUE(Steps(run, window, XK_Down, int(choice->row), kDisplay));
            }
            for (size_t i = 1; i < choice->values.size(); ++i) {
                const std::string& want = choice->values[i];
                ASSERT_TRUE(PressUntil(
                    window, choice->key, [&] { return ValueOf(LastLine(observed, kDisplay), row) == want; }, 20,
                    [&] { return ValueOf(LastLine(observed, kDisplay), row) != want; }))
                    << want << ": " << LastLine(observed, kDisplay);
            }
            ASSERT_TRUE(PressItem(run, window, kDisplay, XK_Escape, kOptions, 30)) << run.Output();
            ASSERT_TRUE(Steps(run, window, XK_Down, 2, kOptions)); // Gameplay, Apply
            const size_t mark = run.Output().size();
            const auto applied = [&] { return LastLine(observed, kOptions).find("\"Applied: ") != std::string::npos; };
            ASSERT_TRUE(PressUntil(window, XK_Return, applied, 30, [&] { return !applied(); })) << LastLine(observed, kOptions);
            ASSERT_TRUE(WaitUntil([&] { return run.Output().find(choice->applied, mark) != std::string::npos; }, 30)) << run.Output();
            ASSERT_TRUE(PressItem(run, window, kOptions, XK_Escape, kMain, 30)) << run.Output();
            ASSERT_TRUE(Steps(run, window, XK_Up, 3, kMain)); // Play
        }
        ASSERT_TRUE(PressItem(run, window, kMain, XK_Return, "menus.frontend.deck_picker", 30)) << run.Output();
        ASSERT_TRUE(PressPastProfileQuestion(run, window, "menus.frontend.deck_picker", "menus.frontend.duel_setup", true)) << run.Output();
        const std::string setup = "menus.frontend.duel_setup";
        ASSERT_TRUE(Steps(run, window, XK_Down, 3, setup)) << run.Output();
        const size_t mark = run.Output().size();
        const auto started = [&] { return run.Output().find("screenshot of duel frame 45: ", mark) != std::string::npos; };
        ASSERT_TRUE(PressUntil(window, XK_Return, started, 180, [&] { return LastFocus(run.Output()) == setup; })) << run.Output();
        run.Signal(SIGTERM);
        EXPECT_EQ(run.Wait(60), 0) << run.Output();
        ASSERT_TRUE(qvtest::ReadPng(shot.string(), pixels, w, h)) << shot;
    }
};

int Channel(uint32_t c, int shift) { return int(c >> shift & 0xFF); }
int Difference(uint32_t a, uint32_t b)
{
    int most = 0;
    for (int shift : {0, 8, 16}) most = std::max(most, std::abs(Channel(a, shift) - Channel(b, shift)));
    return most;
}

} // namespace

// What changed between two pictures of one duel frame: pixels changed, and of them those where
// the first picture has an edge (a neighbour of another brightness).
struct PictureChange {
    int changed = 0, atEdges = 0;
};
PictureChange Changes(const std::vector<uint32_t>& first, const std::vector<uint32_t>& second, int w, int h)
{
    PictureChange c;
    for (int y = 1; y + 1 < h; ++y)
        for (int x = 1; x + 1 < w; ++x) {
            const size_t at = size_t(y) * size_t(w) + size_t(x);
            if (Difference(first[at], second[at]) <= 24) continue;
            ++c.changed;
            int contrast = 0;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) contrast = std::max(contrast, Difference(first[at], first[at + size_t(dy * w + dx)]));
            if (contrast > 48) ++c.atEdges;
        }
    return c;
}

// The same duel frame drawn as a first start has it (smoothing off, texture detail Medium) and
// after a display row was chosen and applied by keys in the same run. Smoothing at Medium changes
// a small share of the picture, nearly all of it where the hard picture has an edge; texture
// detail Low changes the cards' and table's pictures (inside them, not only at edges).
TEST_F(SmoothingShot, ChosenSmoothingAndDetailChangeTheDuelsPictureInTheSameRun)
{
    std::vector<uint32_t> first;
    int w = 0, h = 0;
    Shoot("first", nullptr, first, w, h);
    if (HasFatalFailure()) return;
    ASSERT_EQ(first.size(), size_t(w) * size_t(h));
    const DisplayChoice smoothing{0, XK_Right, {"Off", "Low", "Medium"}, "display samples a pixel: 4\n"};
    const DisplayChoice detail{1, XK_Left, {"Medium", "Low"}, "display texture detail: 0\n"};
    for (const auto& [tag, choice] : {std::pair{"smoothing", &smoothing}, std::pair{"detail", &detail}}) {
        SCOPED_TRACE(tag);
        std::vector<uint32_t> after;
        int aw = 0, ah = 0;
        Shoot(tag, choice, after, aw, ah);
        if (HasFatalFailure()) return;
        ASSERT_EQ(aw, w);
        ASSERT_EQ(ah, h);
        const PictureChange c = Changes(first, after, w, h);
        std::printf("%s: %d of %d pixels changed, %d of them at an edge of the first picture\n", tag, c.changed, w * h, c.atEdges);
        EXPECT_GT(c.changed, 500) << "the picture did not change";
        if (choice == &smoothing) {
            EXPECT_LT(c.changed, w * h / 10) << "more than edges changed";
            EXPECT_GT(c.atEdges, c.changed * 3 / 4) << "the changes are not at the edges";
        }
    }
}

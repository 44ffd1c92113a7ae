// The deck editor in the built program's window, as a player walks it with the keyboard: Play,
// "Edit a deck" below the deck picker's decks, the first deck of the deck choice, the editor with
// the deck's cards drawn in its twelve places (compared with its reference picture; PictureCheck.h's
// rule, BRANNOC_UPDATE_REFERENCES=1 writes it again); the first card moved to the sideboard, Save,
// Back. The program made a profile for the editor and wrote the saved deck into it: a second run
// signs that profile in and the editor opens the same deck with the card in its sideboard; a move
// left unsaved there is gone when the editor opens again, and the sideboard shows its one card.
// The sealed editor, reached from the deck picker, opens boosters of our shipped sealed pool (and
// nothing over a copy of the data without it); the promotional cards run over a copy of the
// game's data with promotional unlocks of our cards.
#include "tests/ReferencePicture.h"
#include "tests/game/XWindowDriver.h"

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

using xwindow::XWindowTest;

constexpr const char* kEditor = "menus.frontend.deck_editor";
constexpr const char* kSealed = "menus.frontend.sealed_editor";

// The deck the editor showed once its cards were laid out.
struct EditorLine {
    int deck = -1, main = -1, sideboard = -1;
    int lands[5] = {-1, -1, -1, -1, -1};
    bool byHand = false;
};

class DeckEditorWindow : public XWindowTest {
protected:
    bool WaitAfter(ProgramRun& run, const std::string& text, size_t from, double seconds)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (run.Output().find(text, from) == std::string::npos && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        return run.Output().find(text, from) != std::string::npos;
    }
    // The key on the focused menu (once it takes keys) until the next menu's focus line.
    bool PressFor(ProgramRun& run, Window window, KeySym key, const std::string& menu)
    {
        const std::string focused = LastFocus(run.Output());
        return PressItem(run, window, focused, key, menu, 30);
    }
    // The profile files' names, sizes and times of change (empty before the first profile).
    std::string Profiles() const
    {
        std::string files;
        std::error_code error;
        const fs::path profiles = home / "data" / "Brannoc" / "profiles";
        if (!fs::is_directory(profiles, error)) return files;
        for (const auto& entry : fs::recursive_directory_iterator(profiles, error))
            if (entry.is_regular_file(error))
                files += entry.path().string() + " " + std::to_string(entry.file_size(error)) + " " +
                         std::to_string(entry.last_write_time(error).time_since_epoch().count()) + "\n";
        return files;
    }
    // Return on the editor's Save (selected) until the profile on disk has changed.
    bool Save(Window window)
    {
        const std::string before = Profiles();
        return PressUntil(
            window, XK_Return, [&] { return Profiles() != before; }, 30, [] { return true; });
    }
    // What a run wrote, with the script log the menus' errors go to.
    std::string Said(ProgramRun& run) const { return run.Output() + ReadAll(home / "state" / "Brannoc" / "SCRIPT_LOG.TXT"); }
    // From the editor's Lands button: down to the last place of the second row, then the buttons
    // (Back); left twice to Save, then right twice to Back, which leaves for the deck choice.
    bool SaveFromLandsAndLeave(ProgramRun& run, Window window)
    {
        if (!Steps(run, window, XK_Down, 3, kEditor) || !Steps(run, window, XK_Left, 2, kEditor) || !Save(window)) return false;
        if (!Steps(run, window, XK_Right, 2, kEditor)) return false;
        return PressFor(run, window, XK_Return, "menus.frontend.deck_choice");
    }
    // The "deck editor: ..." line after the place in the output.
    static EditorLine EditorLineAfter(const std::string& out, size_t from)
    {
        EditorLine line;
        const size_t at = out.find("deck editor: deck ", from);
        if (at == std::string::npos) return line;
        std::sscanf(out.c_str() + at, "deck editor: deck %d, main %d, sideboard %d, lands %d %d %d %d %d", &line.deck, &line.main,
                    &line.sideboard, &line.lands[0], &line.lands[1], &line.lands[2], &line.lands[3], &line.lands[4]);
        const size_t end = out.find('\n', at);
        line.byHand = out.substr(at, end == std::string::npos ? std::string::npos : end - at).find(" by hand") != std::string::npos;
        return line;
    }
    // From the main menu through the deck picker's "Edit a deck" and the deck choice's first deck
    // into the editor (its working notice shown first), its cards laid out; the line it wrote.
    EditorLine OpenEditor(ProgramRun& run, Window& window)
    {
        EditorLine none;
        if (!run.WaitFor("focus menu: menus.frontend.main_menu\n", 90)) {
            ADD_FAILURE() << Said(run);
            return none;
        }
        window = WaitForWindow(10);
        if (window == 0u) {
            ADD_FAILURE() << "no window";
            return none;
        }
        if (!PressFor(run, window, XK_Return, "menus.frontend.deck_picker")) {
            ADD_FAILURE() << Said(run);
            return none;
        }
        // Below our three decks, each key's item line waited for.
        if (!Steps(run, window, XK_Down, 3, "menus.frontend.deck_picker")) {
            ADD_FAILURE() << Said(run);
            return none;
        }
        // A run without a profile is asked for one first, and makes it.
        if (!PressPastProfileQuestion(run, window, "menus.frontend.deck_picker", "menus.frontend.deck_choice", false)) {
            ADD_FAILURE() << Said(run);
            return none;
        }
        const size_t mark = run.Output().size();
        if (!PressFor(run, window, XK_Return, "menus.frontend.deck_editor") || !WaitAfter(run, "deck editor: deck ", mark, 30)) {
            ADD_FAILURE() << Said(run);
            return none;
        }
        // The editor takes a while to open: a notice said so first.
        const std::string out = run.Output();
        const size_t notice = out.find("focus menu: menus.dialog.dlg_working\n", mark);
        EXPECT_TRUE(notice != std::string::npos && notice < out.find("focus menu: menus.frontend.deck_editor\n", mark))
            << out.substr(mark);
        return EditorLineAfter(run.Output(), mark);
    }
    // A copy of the game's data with a sealed pool definition of its own over our cards and
    // promotional unlocks of two of them. Every booster has a rare-or-mythic place and our cards hold no
    // mythic: the copy adds one, a rare made over.
    fs::path SealedDataRoot()
    {
        const fs::path root = home / "gamedata";
        fs::copy(fs::path(BRANNOC_SOURCE_DIR) / "data", root, fs::copy_options::recursive);
        const fs::path core = root / "Data_Core";
        const auto replaceAll = [](std::string text, const std::string& from, const std::string& to) {
            for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) text.replace(at, from.size(), to);
            return text;
        };
        std::string mythic = ReadAll(core / "CARDS" / "TITHE_COLLECTOR.xml");
        mythic = replaceAll(mythic, "TITHE_COLLECTOR", "EMBER_SOVEREIGN");
        mythic = replaceAll(mythic, "Tithe Collector", "Ember Sovereign");
        mythic = replaceAll(mythic, "RARITY metaname=\"R\"", "RARITY metaname=\"M\"");
        mythic = replaceAll(mythic, "ORRERYID value=\"7022\"", "ORRERYID value=\"7990\"");
        std::ofstream(core / "CARDS" / "EMBER_SOVEREIGN.xml") << mythic;
        const fs::path sets = core / "DataSets" / "BRANNOC_CORE.XML";
        std::ofstream(sets) << replaceAll(ReadAll(sets), "<CARDS filename=\"PLAINS\"/>",
                                          "<CARDS filename=\"PLAINS\"/><CARDS filename=\"EMBER_SOVEREIGN\"/>");
        // The pool: every card of a booster rarity (not the basic lands nor tokens).
        std::string pool = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Deck version=\"1\" uid=\"7700\" never_available=\"true\">"
                           "<Dataset name=\"BRANNOC_CORE\"/>";
        for (const auto& file : fs::directory_iterator(core / "CARDS")) {
            const std::string text = ReadAll(file.path());
            for (const char* rarity : {"C", "U", "R", "M"})
                if (text.find(std::string("RARITY metaname=\"") + rarity + "\"") != std::string::npos)
                    pool += "<Card name=\"" + file.path().stem().string() + "\"/>";
        }
        std::ofstream(core / "Decks" / "Q77_SEALED_POOL.xml") << pool << "</Deck>\n";
        fs::create_directories(core / "Unlocks");
        std::ofstream(core / "Unlocks" / "BRANNOC_PROMO.xml")
            << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<unlocks uid=\"7800\" deck_uid=\"7101\" content_pack=\"0\" game_mode=\"2\">"
               "<Dataset name=\"BRANNOC_CORE\"/><Card name=\"SMOKEWING_DRAKE\" unlockOrderId=\"1\"/>"
               "<Card name=\"TITHE_COLLECTOR\" unlockOrderId=\"0\"/></unlocks>\n";
        return root;
    }
    // From the main menu to the deck picker's item below our three decks and "Edit a deck" that
    // the steps name (1 the sealed pools, 2 the promotional cards), then into its screen.
    bool OpenFromPicker(ProgramRun& run, Window& window, int below, const std::string& menu)
    {
        if (!run.WaitFor("focus menu: menus.frontend.main_menu\n", 90)) return false;
        window = WaitForWindow(10);
        if (window == 0u) return false;
        return PressFor(run, window, XK_Return, "menus.frontend.deck_picker") &&
               Steps(run, window, XK_Down, 3 + below, "menus.frontend.deck_picker") &&
               PressPastProfileQuestion(run, window, "menus.frontend.deck_picker", menu, false);
    }
    // From the main menu through the deck picker's "Sealed pools" into the first slot's editor,
    // its cards laid out; the line it wrote in line.
    bool OpenSealedEditor(ProgramRun& run, Window& window, EditorLine& line)
    {
        if (!OpenFromPicker(run, window, 1, "menus.frontend.sealed_choice")) return false;
        const size_t mark = run.Output().size();
        if (!PressFor(run, window, XK_Return, kSealed) || !WaitAfter(run, "deck editor: deck ", mark, 30)) return false;
        line = EditorLineAfter(run.Output(), mark);
        return true;
    }
    // From the first card of the sealed editor down twice to the buttons and right three times
    // to "Open a booster", each key's item line waited for.
    bool ToOpenBooster(ProgramRun& run, Window window)
    {
        return Steps(run, window, XK_Down, 2, kSealed) && Steps(run, window, XK_Right, 3, kSealed);
    }
    void CompareWithReference(const std::vector<uint32_t>& got, int w, int h, const char* name)
    {
        game_test::CheckWindowReference(got, w, h, name);
    }
};

// The middles of the card places 1 to 4 of the first row.
constexpr int kPlaceX[] = {215, 385, 555, 725};
constexpr int kRowY = 300;

TEST_F(DeckEditorWindow, ACardMovedToTheSideboardAndSavedStaysThereInTheNextRun)
{
    EditorLine first;
    {
        ProgramRun run({"-window", "-instance", Instance("edit"), "-backdrop-at", "0.5"}, home, "edit");
        Window window = 0;
        first = OpenEditor(run, window);
        if (HasFailure()) return;
        ASSERT_GT(first.deck, 0) << run.Output();
        ASSERT_GT(first.main, 12) << "more than one page of cards";
        EXPECT_EQ(first.sideboard, 0) << "a new profile's deck as the deck file has it";

        // The first page of the deck's cards, the first one selected.
        std::vector<uint32_t> got;
        int w = 0, h = 0;
        LookUntilSettled(window, got, w, h, "deck_editor");
        ASSERT_EQ(w, 1280);
        ASSERT_EQ(h, 720);
        CompareWithReference(got, w, h, "deck_editor");
        game_test::CheckReadmePicture(got, w, h, "deck_editor");

        // Return moves the selected card to the sideboard (the page changes); down twice to the
        // buttons, right three times to Save (the profile written), then twice more to Back.
        ASSERT_TRUE(PressUntilChanged(window, XK_Return, got, w, h)) << "the card did not move";
        ASSERT_TRUE(Steps(run, window, XK_Down, 2, kEditor)) << run.Output();
        ASSERT_TRUE(Steps(run, window, XK_Right, 3, kEditor)) << run.Output();
        ASSERT_TRUE(Save(window)) << "the profile was not written";
        ASSERT_TRUE(Steps(run, window, XK_Right, 2, kEditor)) << run.Output();
        ASSERT_TRUE(PressFor(run, window, XK_Return, "menus.frontend.deck_choice")) << run.Output();
        // The player closes the game.
        run.Signal(SIGTERM);
        ASSERT_EQ(run.Wait(30), 0) << run.Output();
        EXPECT_EQ(run.Output().find("could not be"), std::string::npos) << run.Output();
    }
    const fs::path profiles = home / "data" / "Brannoc" / "profiles";
    ASSERT_TRUE(fs::is_directory(profiles)) << "the editor's profile was written";

    ProgramRun again({"-window", "-instance", Instance("again"), "-backdrop-at", "0.5"}, home, "again");
    Window window = 0;
    const EditorLine second = OpenEditor(again, window);
    if (HasFailure()) return;
    EXPECT_EQ(second.deck, first.deck);
    EXPECT_EQ(second.main, first.main - 1);
    EXPECT_EQ(second.sideboard, 1) << again.Output();

    // Another card moved, then Back without Save: the editor asks first. Escape there ("Keep
    // editing") stays in the editor; Back again and "Leave without saving" leaves, and the
    // editor opened again shows the saved deck.
    std::vector<uint32_t> got;
    int w = 0, h = 0;
    ASSERT_TRUE(PressUntilChanged(window, XK_Return, got, w, h)) << "the card did not move";
    ASSERT_TRUE(Steps(again, window, XK_Down, 2, kEditor)) << again.Output();
    ASSERT_TRUE(Steps(again, window, XK_Right, 5, kEditor)) << again.Output();
    const std::string question = "menus.dialog.dlg_deck_unsaved";
    ASSERT_TRUE(PressFor(again, window, XK_Return, question)) << Said(again);
    ASSERT_TRUE(PressFor(again, window, XK_Escape, kEditor)) << Said(again);
    ASSERT_TRUE(PressFor(again, window, XK_Return, question)) << Said(again);
    ASSERT_TRUE(Steps(again, window, XK_Down, 1, question)) << Said(again); // "Leave without saving"
    ASSERT_TRUE(PressFor(again, window, XK_Return, "menus.frontend.deck_choice")) << Said(again);
    const size_t mark = again.Output().size();
    ASSERT_TRUE(PressFor(again, window, XK_Return, "menus.frontend.deck_editor")) << Said(again);
    ASSERT_TRUE(WaitAfter(again, "deck editor: deck ", mark, 30)) << Said(again);
    const EditorLine third = EditorLineAfter(again.Output(), mark);
    EXPECT_EQ(third.main, first.main - 1);
    EXPECT_EQ(third.sideboard, 1) << "the unsaved move was left behind";

    // Down twice to "Deck/Sideboard" and Return: the sideboard's one card in the first place,
    // the other places empty (the card view's black). The window is looked at until it shows the
    // sideboard, the key pressed again while it does not.
    ASSERT_TRUE(Steps(again, window, XK_Down, 2, kEditor)) << again.Output();
    const auto at = [&](int px, int py) { return got[size_t(py) * size_t(w) + size_t(px)] & 0xFFFFFFu; };
    const auto sideboardShown = [&] {
        return Capture(window, got, w, h) && w == 1280 && at(215, 300) != 0u && at(385, 300) == 0u && at(215, 530) == 0u;
    };
    PressUntil(window, XK_Return, sideboardShown, 20, [] { return true; });
    ASSERT_TRUE(Capture(window, got, w, h));
    ASSERT_EQ(w, 1280);
    EXPECT_NE(at(215, 300), 0u) << "the sideboard's card in the first place";
    for (const int px : {385, 555, 1065}) EXPECT_EQ(at(px, 300), 0u) << "an empty place at x " << px;
    EXPECT_EQ(at(215, 530), 0u) << "an empty place in the second row";
}

// Three basic lands moved to the sideboard; the colour filters above the cards: with Red lit the
// sideboard shows none of them (basic lands have no colour), with Colourless lit too it shows all
// three. The lands screen adds a Plains to the worked-out lands, which makes them the player's
// own choice; Save and Back. The next run opens the deck with the three lands in its sideboard
// and the chosen lands; "Work them out" there, saved, gives the worked-out lands back.
TEST_F(DeckEditorWindow, TheColourFiltersShowTheSideboardAndChosenLandsAreKept)
{
    EditorLine first;
    {
        ProgramRun run({"-window", "-instance", Instance("filters"), "-backdrop-at", "0.5"}, home, "filters");
        Window window = 0;
        first = OpenEditor(run, window);
        if (HasFailure()) return;
        ASSERT_EQ(first.sideboard, 0) << run.Output();
        EXPECT_FALSE(first.byHand) << "a new profile's deck works its lands out";

        // The deck by mana cost: its basic lands come first, and each Return moves the first (the
        // page changes each time).
        std::vector<uint32_t> got;
        int w = 0, h = 0;
        for (int i = 0; i < 3; ++i) ASSERT_TRUE(PressUntilChanged(window, XK_Return, got, w, h)) << "land " << i << " did not move";
        // Up to the row above the cards (the card type above the first place), right to Red.
        ASSERT_TRUE(Step(run, window, XK_Up, kEditor)) << run.Output();
        ASSERT_TRUE(Steps(run, window, XK_Right, 4, kEditor)) << run.Output();
        const auto at = [&](int px, int py) { return got[size_t(py) * size_t(w) + size_t(px)] & 0xFFFFFFu; };
        const auto shown = [&](int places) {
            if (!Capture(window, got, w, h) || w != 1280) return false;
            for (int p = 0; p < 4; ++p)
                if ((at(kPlaceX[p], kRowY) != 0u) != (p < places)) return false;
            return true;
        };
        // The sideboard is shown as soon as a filter changes; with Red lit nothing in it passes.
        EXPECT_TRUE(PressUntil(
            window, XK_Return, [&] { return shown(0); }, 20, [] { return true; }))
            << "no red card in the sideboard";
        // Right twice to Colourless: the three lands pass.
        ASSERT_TRUE(Steps(run, window, XK_Right, 2, kEditor)) << run.Output();
        EXPECT_TRUE(PressUntil(
            window, XK_Return, [&] { return shown(3); }, 20, [] { return true; }))
            << "the three colourless lands";

        // Lands, right of the colours: a Plains more (Right changes the count, not the item: the
        // screen changes), then back to the editor.
        ASSERT_TRUE(Step(run, window, XK_Right, kEditor)) << run.Output();
        ASSERT_TRUE(PressFor(run, window, XK_Return, "menus.frontend.deck_lands")) << Said(run);
        ASSERT_NE(WaitForItem(run, "menus.frontend.deck_lands"), std::string::npos) << Said(run);
        ASSERT_TRUE(PressUntilChanged(window, XK_Right, got, w, h)) << "no Plains more";
        ASSERT_TRUE(PressFor(run, window, XK_Escape, "menus.frontend.deck_editor")) << Said(run);
        ASSERT_TRUE(SaveFromLandsAndLeave(run, window)) << Said(run);
        run.Signal(SIGTERM);
        ASSERT_EQ(run.Wait(30), 0) << run.Output();
    }

    ProgramRun again({"-window", "-instance", Instance("filters_again"), "-backdrop-at", "0.5"}, home, "filters_again");
    Window window = 0;
    const EditorLine second = OpenEditor(again, window);
    if (HasFailure()) return;
    EXPECT_EQ(second.deck, first.deck);
    EXPECT_EQ(second.main, first.main - 3);
    EXPECT_EQ(second.sideboard, 3) << again.Output();
    EXPECT_TRUE(second.byHand) << again.Output();
    // The worked-out lands fill the 37 cards to 60; one Plains more was chosen.
    EXPECT_GE(second.lands[0], 1);
    EXPECT_EQ(second.lands[0] + second.lands[1] + second.lands[2] + second.lands[3] + second.lands[4], 60 - second.main + 1)
        << again.Output();

    // "Work them out" on the lands screen gives the worked-out lands back (the screen's counts
    // change); saved, the editor opened again has them.
    ASSERT_TRUE(Step(again, window, XK_Up, kEditor)) << again.Output();
    ASSERT_TRUE(Steps(again, window, XK_Right, 7, kEditor)) << again.Output();
    ASSERT_TRUE(PressFor(again, window, XK_Return, "menus.frontend.deck_lands")) << Said(again);
    ASSERT_TRUE(Steps(again, window, XK_Down, 5, "menus.frontend.deck_lands")) << again.Output();
    std::vector<uint32_t> got;
    int w = 0, h = 0;
    ASSERT_TRUE(PressUntilChanged(window, XK_Return, got, w, h)) << "the lands were not worked out";
    ASSERT_TRUE(PressFor(again, window, XK_Escape, "menus.frontend.deck_editor")) << Said(again);
    ASSERT_TRUE(SaveFromLandsAndLeave(again, window)) << Said(again);
    const size_t mark = again.Output().size();
    ASSERT_TRUE(PressFor(again, window, XK_Return, "menus.frontend.deck_editor")) << Said(again);
    ASSERT_TRUE(WaitAfter(again, "deck editor: deck ", mark, 30)) << Said(again);
    const EditorLine third = EditorLineAfter(again.Output(), mark);
    EXPECT_FALSE(third.byHand) << again.Output();
    EXPECT_EQ(third.lands[0] + third.lands[1] + third.lands[2] + third.lands[3] + third.lands[4], 60 - third.main) << again.Output();
}

// A new sealed pool of our shipped data from the deck picker's "Sealed pools": the editor opens
// on the empty pool; two boosters opened fill its first page; "Build for me" makes a deck of 40
// with its lands from the 28 cards, shown at once; Save and Back. The next run opens the same
// slot with that deck, the rest of the two boosters in its pool.
TEST_F(DeckEditorWindow, ASealedPoolOpensItsBoostersAndItsBuiltDeckIsKept)
{
    std::vector<uint32_t> got;
    int w = 0, h = 0;
    const auto at = [&](int px, int py) { return got[size_t(py) * size_t(w) + size_t(px)] & 0xFFFFFFu; };
    const auto placesShown = [&](int row) {
        for (const int px : kPlaceX)
            if (at(px, row) == 0u) return false;
        return true;
    };
    {
        ProgramRun run({"-window", "-instance", Instance("sealed"), "-backdrop-at", "0.5"}, home, "sealed");
        Window window = 0;
        EditorLine fresh;
        ASSERT_TRUE(OpenSealedEditor(run, window, fresh)) << Said(run);
        EXPECT_EQ(fresh.deck, 0) << "the first slot";
        EXPECT_EQ(fresh.main, 0);
        EXPECT_EQ(fresh.sideboard, 0) << "no booster opened yet";
        EXPECT_EQ(run.Output().find("sealed pool has"), std::string::npos) << run.Output();

        // Down twice to the buttons, right three times to "Open a booster": two boosters.
        ASSERT_TRUE(ToOpenBooster(run, window)) << run.Output();
        // Each booster opened changes the pool's page (the first booster's pictures make a long
        // frame: the second key waits until its page is drawn and holds still).
        ASSERT_TRUE(PressUntilChanged(window, XK_Return, got, w, h)) << "no first booster";
        ASSERT_TRUE(PressUntilChanged(window, XK_Return, got, w, h)) << "no second booster";
        EXPECT_TRUE(LookUntil(window, got, w, h, [&] { return placesShown(kRowY) && placesShown(530); }))
            << "the pool's first page is full";
        // "Build for me", right of it: the deck is shown once built.
        ASSERT_TRUE(Step(run, window, XK_Right, kSealed)) << run.Output();
        ASSERT_TRUE(PressUntilChanged(window, XK_Return, got, w, h)) << "nothing built";
        EXPECT_TRUE(LookUntil(window, got, w, h, [&] { return placesShown(kRowY); })) << "the built deck";
        // Save (the profile written), then Back.
        ASSERT_TRUE(Step(run, window, XK_Right, kSealed)) << run.Output();
        ASSERT_TRUE(Save(window)) << "the profile was not written";
        ASSERT_TRUE(Step(run, window, XK_Right, kSealed)) << run.Output();
        ASSERT_TRUE(PressFor(run, window, XK_Return, "menus.frontend.sealed_choice")) << Said(run);
        run.Signal(SIGTERM);
        ASSERT_EQ(run.Wait(30), 0) << run.Output();
        EXPECT_EQ(Said(run).find("sealed_editor.lua"), std::string::npos) << "no script error: " << Said(run);
        EXPECT_EQ(Said(run).find("card_grid.lua"), std::string::npos) << "no script error: " << Said(run);
    }

    ProgramRun again({"-window", "-instance", Instance("sealed_again"), "-backdrop-at", "0.5"}, home, "sealed_again");
    Window window = 0;
    EditorLine kept;
    ASSERT_TRUE(OpenSealedEditor(again, window, kept)) << Said(again);
    EXPECT_EQ(kept.deck, 0);
    EXPECT_GT(kept.main, 0) << again.Output();
    EXPECT_EQ(kept.main + kept.sideboard, 28) << "two boosters' cards, in the deck or the pool";
    EXPECT_EQ(kept.main + kept.lands[0] + kept.lands[1] + kept.lands[2] + kept.lands[3] + kept.lands[4], 40) << again.Output();
    EXPECT_TRUE(kept.byHand) << "the builder's lands are the deck's own";
    // The deck is shown first: its cards fill the first row.
    EXPECT_TRUE(LookUntil(window, got, w, h, [&] { return placesShown(kRowY); })) << "the kept deck";
}

// Data without a sealed pool definition: a new pool's editor opens empty, "Open a booster"
// opens nothing (the pool stays empty, the first place black) and Back still leaves.
TEST_F(DeckEditorWindow, WithoutASealedPoolTheEditorOpensEmptyAndLeaves)
{
    const fs::path data = home / "gamedata";
    fs::copy(fs::path(BRANNOC_SOURCE_DIR) / "data", data, fs::copy_options::recursive);
    ASSERT_TRUE(fs::remove(data / "Data_Core" / "Decks" / "Q77_SEALED_POOL.xml"));
    ProgramRun run({"-window", "-instance", Instance("no_pool"), "-backdrop-at", "0.5", "-data", data.string()}, home, "no_pool");
    Window window = 0;
    EditorLine empty;
    ASSERT_TRUE(OpenSealedEditor(run, window, empty)) << Said(run);
    EXPECT_EQ(empty.main, 0);
    EXPECT_EQ(empty.sideboard, 0);
    ASSERT_TRUE(ToOpenBooster(run, window)) << run.Output();
    Press(window, XK_Return);
    // A second of the menus' clock (a frame a thirtieth of a second) for a booster to show.
    ASSERT_TRUE(FramesDrawn(window, 30, 60)) << "the window drew no frames";
    std::vector<uint32_t> got;
    int w = 0, h = 0;
    ASSERT_TRUE(Capture(window, got, w, h));
    ASSERT_EQ(w, 1280);
    EXPECT_EQ(got[size_t(kRowY) * size_t(w) + size_t(kPlaceX[0])] & 0xFFFFFFu, 0u) << "no card in the pool";
    ASSERT_TRUE(PressFor(run, window, XK_Escape, "menus.frontend.sealed_choice")) << Said(run);
    EXPECT_EQ(Said(run).find("sealed_editor.lua"), std::string::npos) << "no script error: " << Said(run);
    EXPECT_EQ(Said(run).find("card_grid.lua"), std::string::npos) << "no script error: " << Said(run);
}

// The deck picker's "Promotional cards": the two cards of the promotional unlocks in their first
// two places, the rest empty; with one page only, no Previous or Next (their places are empty,
// Back's plate is there); Back returns to the picker.
TEST_F(DeckEditorWindow, ThePromotionalCardsShowInTheirPlaces)
{
    const fs::path data = SealedDataRoot();
    ProgramRun run({"-window", "-instance", Instance("promo"), "-backdrop-at", "0.5", "-data", data.string()}, home, "promo");
    Window window = 0;
    ASSERT_TRUE(OpenFromPicker(run, window, 2, "menus.frontend.promo_cards")) << Said(run);
    std::vector<uint32_t> got;
    int w = 0, h = 0;
    const auto at = [&](int px, int py) { return got[size_t(py) * size_t(w) + size_t(px)] & 0xFFFFFFu; };
    EXPECT_TRUE(LookUntil(window, got, w, h, [&] {
        return at(kPlaceX[0], kRowY) != 0u && at(kPlaceX[1], kRowY) != 0u && at(kPlaceX[2], kRowY) == 0u && at(kPlaceX[0], 530) == 0u;
    })) << "two promotional cards";
    // The plates' middles: Previous, Next and Back along the bottom.
    EXPECT_TRUE(LookUntil(window, got, w, h, [&] { return at(380, 668) == 0u && at(620, 668) == 0u && at(860, 668) != 0u; }))
        << "paging buttons with one page to show";
    ASSERT_TRUE(PressFor(run, window, XK_Escape, "menus.frontend.deck_picker")) << Said(run);
    EXPECT_EQ(Said(run).find("promo_cards.lua"), std::string::npos) << "no script error: " << Said(run);
}

} // namespace

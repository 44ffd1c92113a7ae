// The options screen over the shipped scripts without a window: each list and slider stepped
// both ways by Left and Right, the resolution shown as its mode and starting on the mode in use,
// and the volumes the player chooses handed to the host to keep (and taken back at the next
// start) and written into the signed-in profile; the gameplay options kept the same way, and the
// language row with the one language we ship.
#include "tests/game/frontend/FrontEndTestHost.h"

#include "game/frontend/OptionsCallBack.h"
#include "game/frontend/PlayerOptionsExchange.h"
#include "game/online/MetricsManager.h"
#include "game/player/Player.h"
#include "game/player/PlayerSlots.h"
#include "game/player/UserOptions.h"
#include "game/shell/GameConfig.h"

#include "engine/render/DisplayModes.h"
#include "engine/render/FakeModeList.h"
#include "engine/sound/SoundSystem.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>

using namespace frontendtest;

namespace {

// Four modes of our own, the window's among them.
class FrontEndOptions : public FrontEnd {
protected:
    void SetUp() override
    {
        FrontEnd::SetUp();
        qv_Display_SetModeList(&modes);
    }
    void TearDown() override
    {
        FrontEnd::TearDown();
        qv_Display_SetModeList(nullptr);
    }
    qvtest::FakeModeList modes;
    void OpenOptions()
    {
        manager->ShowMainMenu(1);
        Frames(2);
        Press(SDL_SCANCODE_DOWN); // past Single Player
        Press(SDL_SCANCODE_DOWN); // past Multiplayer
        Press(SDL_SCANCODE_DOWN);
        Press(SDL_SCANCODE_RETURN);
        ASSERT_EQ(Focus(), "menus.frontend.options");
    }
    // The shown value of the options' item id (the text right of its caption).
    std::string Value(int id)
    {
        return Eval("local s = types.items['menus.frontend.options'][" + std::to_string(id) +
                    "] if s.choices then local c = s.choices[s.index or 1] return c and c.label or '' end "
                    "return string.format('%.2f', properties[s.property])");
    }
};

// Each steppable row stepped by Right and Left: a list's Right and Left are undone by the other
// (the list wraps the same way both ways) and land on different modes; a slider's Right raises
// it and its Left lowers it, a tenth each, to the ends and no further.
TEST_F(FrontEndOptions, EachListAndSliderStepsBothWaysByKey)
{
    Start();
    OpenOptions();
    const std::string list = "types.items['menus.frontend.options'][1]";
    const int count = std::stoi(Eval("return #" + list + ".choices"));
    ASSERT_GE(count, 3) << "the display offers too few modes to tell the ways apart";
    auto index = [&] { return std::stoi(Eval("return " + list + ".index or 1")); };
    const int first = index();
    Press(SDL_SCANCODE_RIGHT);
    const int right = index();
    EXPECT_EQ(right, first % count + 1) << "Right goes to the next mode";
    Press(SDL_SCANCODE_LEFT);
    EXPECT_EQ(index(), first);
    Press(SDL_SCANCODE_LEFT);
    EXPECT_EQ(index(), (first + count - 2) % count + 1) << "Left goes to the mode before";
    Press(SDL_SCANCODE_RIGHT);
    EXPECT_EQ(index(), first);

    struct Row {
        int id;
        const char* property;
        float IFrontEndSound::*setting;
    };
    const Row sliders[] = {{3, "music_volume", &IFrontEndSound::musicSetting}, {4, "SFX_volume", &IFrontEndSound::effectsSetting}};
    Press(SDL_SCANCODE_DOWN); // the windowed toggle
    for (const Row& row : sliders) {
        Press(SDL_SCANCODE_DOWN);
        auto value = [&] { return std::stof(Eval(std::string("return properties.") + row.property)); };
        const float start = value();
        Press(SDL_SCANCODE_RIGHT);
        const float up = value();
        EXPECT_GT(up, start) << row.property;
        EXPECT_NEAR(host.sound.*row.setting, up, 1e-5f) << row.property << " reached the sound";
        Press(SDL_SCANCODE_LEFT);
        Press(SDL_SCANCODE_LEFT);
        const float down = value();
        EXPECT_LT(down, start) << row.property;
        EXPECT_NEAR(up - down, 0.2f, 1e-4f) << row.property;
        EXPECT_NEAR(host.sound.*row.setting, down, 1e-5f) << row.property;
        for (int i = 0; i < 12; ++i) Press(SDL_SCANCODE_LEFT);
        EXPECT_FLOAT_EQ(value(), 0.0f) << row.property;
        for (int i = 0; i < 12; ++i) Press(SDL_SCANCODE_RIGHT);
        EXPECT_FLOAT_EQ(value(), 1.0f) << row.property;
    }
}

// The resolution row names each mode by its size, and shows the mode in use when opened.
TEST_F(FrontEndOptions, TheResolutionShowsTheModeInUse)
{
    Start();
    OpenOptions();
    const int count = std::stoi(Eval("return #types.items['menus.frontend.options'][1].choices"));
    ASSERT_GE(count, 2) << "the display offers one mode";
    for (int i = 1; i <= count; ++i) {
        const std::string label = Eval("local c = types.items['menus.frontend.options'][1].choices[" + std::to_string(i) +
                                       "] return tostring(c.label) == string.format('%d \\215 %d', c.w, c.h)");
        EXPECT_EQ(label, "true") << "choice " << i;
    }
    // The mode's sign is the multiplication sign (U+00D7), a byte of the menus' narrow texts.
    EXPECT_EQ(Value(1), "1280 \xD7 720");
    EXPECT_EQ(Value(1), Eval("return string.format('%d \\215 %d', frontend:get_current_resolution())"));
}

// The gameplay options: what an earlier start kept is shown at the next, and each change is kept
// at once - for the next start (every option with it) and, with a profile signed in, in the
// profile's option bits (its save asked for) - and the line says where.
TEST_F(FrontEndOptions, TheGameplayOptionsAreKeptForTheNextStartAndInTheSignedInProfile)
{
    host.storedOptions = {{"show_subtitles", true}, {"Hints", false}};
    host.storedNumbers = {{"ai_difficulty", 2}, {"Tutorial_voiceover_volume", 30}};
    Start();
    EXPECT_EQ(Eval("return tostring(properties.show_subtitles) .. ' ' .. tostring(properties.Hints)"), "true false");
    EXPECT_EQ(Eval("return string.format('%d %.2f', properties.ai_difficulty, properties.Tutorial_voiceover_volume)"), "2 0.30");
    OpenOptions();
    // "Gameplay" follows the resolution, windowed, the two volumes, the language and "Display
    // detail".
    for (int i = 0; i < 6; ++i) Press(SDL_SCANCODE_DOWN);
    Press(SDL_SCANCODE_RETURN);
    ASSERT_EQ(Focus(), "menus.frontend.options_gameplay");
    const std::string line = "local s for i, e in pairs(types.items['menus.frontend.options_gameplay']) do "
                             "if e.script == 'types.value' then s = e end end return s.value()";
    Press(SDL_SCANCODE_RETURN); // Subtitles
    EXPECT_EQ(Eval("return tostring(properties.show_subtitles)"), "false");
    ASSERT_EQ(host.keptOptions.size(), GameConfig::PLAYER_OPTION_KEYS().size());
    EXPECT_EQ(host.keptOptions[0], (std::pair<std::string, bool>{"show_subtitles", false}));
    EXPECT_EQ(Eval(line), "Kept for the next start (no profile is signed in).");

    CPlayerSlots slots;
    slots.InitPlayerSlots(ProfileConfig{});
    host.slots = &slots;
    Player* player = slots.GetPlayer(0);
    player->options = std::make_unique<UserOptions>(player);
    player->loaded = true;
    slots.SetActiveSlot(0);
    player->options->SetOptionFlag(OptionBitOfKey("Hints"), false);
    ASSERT_FALSE(slots.PendingSave());
    Press(SDL_SCANCODE_DOWN);
    Press(SDL_SCANCODE_RETURN); // Duel hints
    EXPECT_TRUE(player->options->IsOptionFlag(OptionBitOfKey("Hints")));
    EXPECT_FALSE(player->options->IsOptionFlag(OptionBitOfKey("show_subtitles")));
    EXPECT_TRUE(slots.PendingSave()) << "the profile's save is asked for";
    EXPECT_EQ(Eval(line), "Kept in your profile.");

    // The numbered rows: the list shows the kept difficulty; stepped left it is kept in config.cfg's
    // list and in the profile's byte, and the volume row in the profile's volume.
    const auto rowOf = [&](const char* property) {
        return Eval("for i, e in pairs(types.items['menus.frontend.options_gameplay']) do if e.property == '" + std::string(property) +
                    "' then return tostring(i) end end return 'none'");
    };
    const auto shownOf = [&](const std::string& row) {
        return Eval("local e = types.items['menus.frontend.options_gameplay'][" + row + "] return tostring(e.choices[e.index or 1].text)");
    };
    const std::string difficulty = rowOf("ai_difficulty");
    ASSERT_NE(difficulty, "none");
    Eval("ui:get_focus_menu():select_item_by_id(" + difficulty + ")");
    EXPECT_EQ(shownOf(difficulty), "FE_DIFFICULTY_2");
    Press(SDL_SCANCODE_LEFT);
    EXPECT_EQ(shownOf(difficulty), "FE_DIFFICULTY_1");
    EXPECT_EQ(player->options->Byte(OptionsAt::AI_DIFFICULTY), 1);
    const auto kept = [&](const std::string& key) {
        for (const auto& [k, v] : host.keptNumbers)
            if (k == key) return v;
        return -1;
    };
    EXPECT_EQ(kept("ai_difficulty"), 1);
    const std::string volume = rowOf("Tutorial_voiceover_volume");
    ASSERT_NE(volume, "none");
    Eval("ui:get_focus_menu():select_item_by_id(" + volume + ")");
    Press(SDL_SCANCODE_RIGHT);
    EXPECT_EQ(kept("Tutorial_voiceover_volume"), 40);
    EXPECT_FLOAT_EQ(player->options->Float(OptionsAt::VOICE_VOLUME), 0.4f);
    Press(SDL_SCANCODE_ESCAPE);
    EXPECT_EQ(Focus(), "menus.frontend.options");
    host.slots = nullptr;
}

// The title row lists the titles the signed-in profile holds (the first title always), by their
// names; stepped both ways the title is kept in the profile, which the duel's player record reads.
TEST_F(FrontEndOptions, TheTitleRowOffersTheTitlesTheProfileHoldsAndKeepsTheChoice)
{
    Start();
    CPlayerSlots slots;
    slots.InitPlayerSlots(ProfileConfig{});
    host.slots = &slots;
    Player* player = slots.GetPlayer(0);
    player->options = std::make_unique<UserOptions>(player);
    player->loaded = true;
    slots.SetActiveSlot(0);
    player->userNumber = 0; // the first profile
    player->options->SetU32(OptionsAt::TITLE, 0);
    Eval("properties.title_id = 0"); // as the profile's sign-in gives it
    player->options->SetTitleFlag(3);
    player->options->SetTitleFlag(5);
    OpenOptions();
    for (int i = 0; i < 6; ++i) Press(SDL_SCANCODE_DOWN);
    Press(SDL_SCANCODE_RETURN);
    ASSERT_EQ(Focus(), "menus.frontend.options_gameplay");
    const std::string row = Eval("for i, e in pairs(types.items['menus.frontend.options_gameplay']) do if e.property == 'title_id' "
                                 "then return tostring(i) end end return 'none'");
    ASSERT_NE(row, "none");
    const std::string entry = "types.items['menus.frontend.options_gameplay'][" + row + "]";
    EXPECT_EQ(Eval("local t = {} for _, c in ipairs(" + entry + ".choices) do table.insert(t, c.label) end return table.concat(t, '|')"),
              "Wanderer|Rider of the Marches|Tidewright");
    Eval("ui:get_focus_menu():select_item_by_id(" + row + ")");
    struct Step {
        SDL_Scancode key;
        uint32_t title;
        const char* shown;
    };
    for (const Step& step : {Step{SDL_SCANCODE_RIGHT, 3, "Rider of the Marches"}, Step{SDL_SCANCODE_RIGHT, 5, "Tidewright"},
                             Step{SDL_SCANCODE_RIGHT, 0, "Wanderer"}, Step{SDL_SCANCODE_LEFT, 5, "Tidewright"}}) {
        Press(step.key);
        EXPECT_EQ(player->options->U32(OptionsAt::TITLE), step.title) << step.shown;
        EXPECT_EQ(Eval("return " + entry + ".choices[" + entry + ".index].label"), step.shown);
        EXPECT_EQ(Eval("return tostring(properties.title_id)"), std::to_string(step.title));
    }
    EXPECT_TRUE(slots.PendingSave());
    host.slots = nullptr;
}

// The persona row lists the personas the signed-in profile may take (the one in use always), by
// their names; stepped both ways the persona is kept in the profile. A profile that may take one
// persona only keeps it, and the line says why the row does not step.
TEST_F(FrontEndOptions, ThePersonaRowOffersThePersonasTheProfileMayTakeAndKeepsTheChoice)
{
    struct Step {
        SDL_Scancode key;
        uint32_t persona;
        const char* shown;
    };
    struct Case {
        const char* name;
        std::vector<int> open; // the avatar entries unlocked beside the one in use (7)
        const char* choices;
        std::vector<Step> steps;
        const char* said;
    };
    const std::vector<Case> cases = {
        {"one persona", {}, "Road Duellist", {{SDL_SCANCODE_RIGHT, 7, "Road Duellist"}, {SDL_SCANCODE_LEFT, 7, "Road Duellist"}}, "Your profile may take this one persona so far: more are earned in the campaign."},
        {"three personas", {2, 5}, "Salt Trader|River Pilot|Road Duellist", {{SDL_SCANCODE_RIGHT, 2, "Salt Trader"}, {SDL_SCANCODE_RIGHT, 5, "River Pilot"}, {SDL_SCANCODE_RIGHT, 7, "Road Duellist"}, {SDL_SCANCODE_LEFT, 5, "River Pilot"}}, "Kept in your profile."},
        // An entry past the named personas is no choice (no name to show).
        {"an unnamed entry", {3, 20}, "Moor Shepherd|Road Duellist", {{SDL_SCANCODE_LEFT, 3, "Moor Shepherd"}}, "Kept in your profile."},
    };
    UserOptions::SetPersonaSource([] {
        std::vector<AvatarRecord> list(30);
        for (size_t n = 0; n < list.size(); ++n) {
            list[n].id = int32_t(n);
            list[n].locked = 1;
        }
        return list;
    });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Start();
        CPlayerSlots slots;
        slots.InitPlayerSlots(ProfileConfig{});
        host.slots = &slots;
        Player* player = slots.GetPlayer(0);
        player->options = std::make_unique<UserOptions>(player);
        player->loaded = true;
        slots.SetActiveSlot(0);
        player->userNumber = 0;
        for (const int n : c.open) player->options->UnlockAvatarEntry(n);
        ASSERT_EQ(player->options->U32(OptionsAt::PERSONA), 7u);
        Eval("properties.persona_id = 7"); // as the profile's sign-in gives it
        OpenOptions();
        for (int i = 0; i < 6; ++i) Press(SDL_SCANCODE_DOWN);
        Press(SDL_SCANCODE_RETURN);
        ASSERT_EQ(Focus(), "menus.frontend.options_gameplay");
        const std::string row = Eval("for i, e in pairs(types.items['menus.frontend.options_gameplay']) do if e.property == 'persona_id' "
                                     "then return tostring(i) end end return 'none'");
        ASSERT_NE(row, "none");
        const std::string entry = "types.items['menus.frontend.options_gameplay'][" + row + "]";
        EXPECT_EQ(Eval("local t = {} for _, c in ipairs(" + entry + ".choices) do table.insert(t, c.label) end return table.concat(t, '|')"),
                  c.choices);
        Eval("ui:get_focus_menu():select_item_by_id(" + row + ")");
        for (const Step& step : c.steps) {
            Press(step.key);
            EXPECT_EQ(player->options->U32(OptionsAt::PERSONA), step.persona) << step.shown;
            EXPECT_EQ(Eval("return " + entry + ".choices[" + entry + ".index].label"), step.shown);
            EXPECT_EQ(Eval("return tostring(properties.persona_id)"), std::to_string(step.persona));
        }
        EXPECT_EQ(Eval("local s for i, e in pairs(types.items['menus.frontend.options_gameplay']) do "
                       "if e.script == 'types.value' then s = e end end return s.value()"),
                  c.said);
        host.slots = nullptr;
        manager.reset();
    }
    UserOptions::SetPersonaSource(nullptr);
}

// A new player's title is the one every profile holds: the front end starts on the title a new
// profile is made with, and a new profile signed in keeps it when the options are next kept (its
// title was once overwritten by the front end's own starting title, which no profile holds).
TEST_F(FrontEndOptions, ANewPlayerHasTheTitleEveryProfileHoldsWithOrWithoutAProfile)
{
    Start();
    CPlayerSlots slots;
    slots.InitPlayerSlots(ProfileConfig{});
    Player* player = slots.GetPlayer(0);
    player->options = std::make_unique<UserOptions>(player);
    const uint32_t newTitle = player->options->U32(OptionsAt::TITLE);
    EXPECT_EQ(newTitle, 0u);
    EXPECT_EQ(Eval("return tostring(properties.title_id)"), std::to_string(newTitle)) << "without a profile";
    EXPECT_EQ(Eval("return tostring(properties.persona_id)"), std::to_string(player->options->U32(OptionsAt::PERSONA)));

    host.slots = &slots;
    player->loaded = true;
    slots.SetActiveSlot(0);
    player->userNumber = 0;
    OpenOptions();
    for (int i = 0; i < 6; ++i) Press(SDL_SCANCODE_DOWN);
    Press(SDL_SCANCODE_RETURN);
    ASSERT_EQ(Focus(), "menus.frontend.options_gameplay");
    Press(SDL_SCANCODE_RETURN); // Subtitles: every option kept
    EXPECT_TRUE(slots.PendingSave());
    EXPECT_EQ(player->options->U32(OptionsAt::TITLE), newTitle);
    EXPECT_EQ(player->options->U32(OptionsAt::PERSONA), 7u);
    for (const auto& [key, value] : host.keptNumbers) {
        if (key == "title_id") {
            EXPECT_EQ(value, int32_t(newTitle)) << "config.cfg's title";
        }
    }
    const std::string title = Eval("for i, e in pairs(types.items['menus.frontend.options_gameplay']) do if e.property == 'title_id' "
                                   "then return tostring(e.choices[e.index or 1].label) end end return 'none'");
    EXPECT_EQ(title, "Wanderer");
    host.slots = nullptr;
}

// Without a profile the opt-out kept in config.cfg reaches the metrics layer at the start, before
// any option is kept again: each way, over a metrics layer left the other way.
TEST_F(FrontEndOptions, AKeptOptOutReachesTheMetricsAtTheStart)
{
    for (const bool optOut : {true, false}) {
        SCOPED_TRACE(optOut ? "opted out" : "opted in");
        QV::Metrics::SetOptOut(!optOut);
        host.storedOptions = {{"opt_out_of_metrics", optOut}};
        Start();
        EXPECT_EQ(QV::Metrics::OptOut(), optOut);
        EXPECT_EQ(Eval("return tostring(properties.opt_out_of_metrics)"), optOut ? "true" : "false");
        manager.reset();
    }
    QV::Metrics::SetOptOut(false);
}

// The language row lists the languages whose menu texts ship (only English): stepped either
// way it stays English and the line under the title says why.
TEST_F(FrontEndOptions, TheLanguageRowShowsTheShippedLanguageAndSaysItIsTheOnlyOne)
{
    Start();
    OpenOptions();
    const std::string row = "types.items['menus.frontend.options'][5]";
    ASSERT_EQ(Eval("return " + row + ".text"), "FE_LANGUAGE");
    EXPECT_EQ(Eval("return #" + row + ".choices"), "1");
    EXPECT_EQ(Value(5), "English");
    const std::string line = "local s for i, e in pairs(types.items['menus.frontend.options']) do "
                             "if e.script == 'types.value' then s = e end end return s.value()";
    EXPECT_EQ(Eval(line), "");
    for (int i = 0; i < 4; ++i) Press(SDL_SCANCODE_DOWN);
    for (const SDL_Scancode way : {SDL_SCANCODE_RIGHT, SDL_SCANCODE_LEFT}) {
        Press(way);
        EXPECT_EQ(Value(5), "English");
        EXPECT_EQ(Eval(line), "English is the only language this game ships.");
    }
}

// The languages of a data folder: each Menus/Text table file's language (a table naming none is
// English's), each once, in type order; files that are not tables, or name no language of ours,
// add none.
TEST(ShippedLanguages, EachTableFileNamesItsLanguage)
{
    namespace fs = std::filesystem;
    const fs::path root = fs::temp_directory_path() / ("brannoc_languages_" + std::to_string(::getpid()));
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> files; // name, text
        std::vector<int32_t> languages;
    };
    const Case cases[] = {
        {"one English table", {{"A.xml", "<TextTable language=\"en\">"}}, {1}},
        {"English and French", {{"A.xml", "<TextTable language=\"fr\">"}, {"B.xml", "<?xml?>\n<TextTable language=\"en\">"}}, {1, 2}},
        {"a table naming no language", {{"A.xml", "<TextTable>"}}, {1}},
        {"an unknown code and a text file", {{"A.xml", "<TextTable language=\"xx\">"}, {"B.txt", "<TextTable language=\"de\">"}}, {}},
        {"no folder", {}, {}},
    };
    for (const Case& c : cases) {
        fs::remove_all(root);
        for (const auto& [name, text] : c.files) {
            fs::create_directories(root / "Menus" / "Text");
            std::ofstream(root / "Menus" / "Text" / name) << text << "\n</TextTable>\n";
        }
        EXPECT_EQ(ShippedLanguages(root.string()), c.languages) << c.what;
    }
    fs::remove_all(root);
    // What we ship.
    EXPECT_EQ(ShippedLanguages(std::string(BRANNOC_SOURCE_DIR) + "/data"), std::vector<int32_t>{1});
    EXPECT_EQ(LanguageOwnName(1), L"English");
}

// A column longer than the screen (the deck picker with more decks than fit): Down to its last
// item brings it on screen above the foot, the first items scroll out (not drawn), and Up back to
// the first puts the column back where it was.
TEST_F(FrontEnd, ALongColumnScrollsToKeepTheSelectionOnScreen)
{
    Start();
    manager->ShowMainMenu(1);
    Frames(2);
    ASSERT_EQ(Eval("local entries = {} for i = 1, 10 do table.insert(entries, {text = 'FE_BACK', step = 70}) end "
                   "long_menu = types.make_menu('menus.test.long', 'FE_MAIN_TITLE', entries, function() ui:pop() end) "
                   "ui:push(long_menu) return long_menu:get_name()"),
              "menus.test.long");
    Frames(2);
    ASSERT_EQ(Focus(), "menus.test.long");
    const std::string selectedY = "local x, y = long_menu:get_selected_item():get_position() return y";
    EXPECT_EQ(Eval(selectedY), "200");
    for (int i = 0; i < 9; ++i) Press(SDL_SCANCODE_DOWN);
    EXPECT_EQ(Eval("return long_menu:get_selected_item():get_item_id()"), "10");
    const int last = std::stoi(Eval(selectedY));
    EXPECT_LE(last + 64, 700) << "the last item is above the screen's foot";
    EXPECT_GE(last, 200);
    EXPECT_EQ(Eval("return types.menus['menus.test.long'].offset"), std::to_string(636 - 830));
    for (int i = 0; i < 9; ++i) Press(SDL_SCANCODE_UP);
    EXPECT_EQ(Eval("return long_menu:get_selected_item():get_item_id()"), "1");
    EXPECT_EQ(Eval(selectedY), "200");
    EXPECT_EQ(Eval("return types.menus['menus.test.long'].offset"), "0");
    // A column that fits does not move.
    EXPECT_EQ(Eval("return types.menus['menus.frontend.main_menu'].layout == nil"), "true");
}

// The computer's difficulty the options keep is where the duel set-up's difficulty starts, so the
// duel started from it plays at that difficulty unless the set-up is stepped.
TEST_F(FrontEndOptions, TheDuelSetUpStartsOnTheKeptDifficulty)
{
    for (const int kept : {0, 2, 3}) {
        SCOPED_TRACE(kept);
        host.storedNumbers = {{"ai_difficulty", kept}};
        Start();
        ASSERT_EQ(Eval("ui:push(require('menus.frontend.duel_setup')) return ui:get_focus_menu():get_name()"), "menus.frontend.duel_setup");
        Frames(2);
        EXPECT_EQ(Eval("local e = types.items['menus.frontend.duel_setup'][2] return tostring(e.choices[e.index or 1].number)"),
                  std::to_string(kept));
        manager.reset();
    }
}

} // namespace

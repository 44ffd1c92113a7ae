// The words the menus show, against the text files we ship: every text key a menu script names
// has a text (a key made by joining a prefix has at least one), every control a script names is
// in the menus' controls file, the keys the game itself asks for (the default deck name, the
// loading screen's) have texts, each duel hint kind the game shows has a title and a body of its
// own, the loading screen shows its hint under the title, and the credits show our credits file.
#include "tests/game/frontend/FrontEndTestHost.h"

#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <sstream>

using namespace frontendtest;

namespace {

namespace fs = std::filesystem;

const fs::path kData = fs::path(BRANNOC_SOURCE_DIR) / "data";

// Every <Text key="K">text</Text> of the shipped text tables (data/**/*.xml).
std::map<std::string, std::string> ShippedTexts()
{
    std::map<std::string, std::string> texts;
    const std::regex entry("<Text key=\"([^\"]+)\">([^<]*)</Text>");
    for (const auto& file : fs::recursive_directory_iterator(kData)) {
        if (file.path().extension() != ".xml") continue;
        const std::string text = ReadFile(file.path().string());
        if (text.find("<TextTable") == std::string::npos) continue;
        for (auto it = std::sregex_iterator(text.begin(), text.end(), entry); it != std::sregex_iterator(); ++it)
            texts[(*it)[1].str()] = (*it)[2].str();
    }
    return texts;
}

struct ScriptKey {
    std::string key, script;
    bool prefix; // joined to more (`"KEY_" ..`, or any literal ending in "_")
};

// The upper-case string literals of the menu scripts (data/Menus/LUBE/**/*.lua).
std::vector<ScriptKey> ScriptKeys()
{
    std::vector<ScriptKey> keys;
    const std::regex literal("\"([A-Z][A-Z0-9_]{2,})\"(\\s*\\.\\.)?");
    for (const auto& file : fs::recursive_directory_iterator(kData / "Menus" / "LUBE")) {
        if (file.path().extension() != ".lua") continue;
        const std::string text = ReadFile(file.path().string());
        const std::string script = fs::relative(file.path(), kData).string();
        for (auto it = std::sregex_iterator(text.begin(), text.end(), literal); it != std::sregex_iterator(); ++it)
            // A key ending in "_" is the first part of keys made by the script (handed to a
            // helper that joins the rest).
            keys.push_back({(*it)[1].str(), script, (*it)[2].matched || (*it)[1].str().back() == '_'});
    }
    return keys;
}

TEST(MenuTexts, EveryKeyAMenuScriptNamesHasAShippedText)
{
    const auto texts = ShippedTexts();
    ASSERT_GT(texts.size(), 100u);
    const std::string controls = ReadFile((kData / "Menus" / "Configs" / "Controls.txt").string());
    const auto keys = ScriptKeys();
    ASSERT_GT(keys.size(), 100u);
    for (const ScriptKey& k : keys) {
        if (k.key.rfind("CONTROL_", 0) == 0) {
            EXPECT_NE(controls.find("[" + k.key.substr(8) + "]"), std::string::npos) << k.script << ": control " << k.key;
            continue;
        }
        if (k.prefix) {
            const auto next = texts.lower_bound(k.key);
            EXPECT_TRUE(next != texts.end() && next->first.rfind(k.key, 0) == 0) << k.script << ": no key begins " << k.key;
            continue;
        }
        const auto found = texts.find(k.key);
        if (found == texts.end()) {
            ADD_FAILURE() << k.script << ": \"" << k.key << "\" has no text";
            continue;
        }
        EXPECT_FALSE(found->second.empty()) << k.key;
        EXPECT_NE(found->second, k.key) << k.key << " reads as its own key";
    }
}

// The keys the game's own code asks the text tables for, where a player reads them.
TEST(MenuTexts, TheKeysTheGameAsksForHaveTexts)
{
    const auto texts = ShippedTexts();
    for (const char* key : {"UI_DEFAULT_DECK_NAME", "FE_LOADING_HINT_TITLE", "LOADING_SCREEN_HINT_1", "FE_MENU_FAILED_TITLE",
                            "FE_MENU_FAILED_TEXT", "FE_MENU_FAILED_MAIN_MENU"}) {
        const auto found = texts.find(key);
        ASSERT_NE(found, texts.end()) << key;
        EXPECT_FALSE(found->second.empty()) << key;
    }
}

// The hint kinds the duel shows (the rules' combat and land hints, the zoomed card's walk, the
// payment preview, the many-tokens and cancelled-query hints, the regeneration ability's): each
// has a title of its own (not the bare "HINT") and a body no other kind shares.
TEST(MenuTexts, EachHintKindTheDuelShowsSaysSomethingOfItsOwn)
{
    const auto texts = ShippedTexts();
    const int kinds[] = {0, 1, 3, 4, 5, 6, 7, 8, 11, 12, 13, 17, 18, 20, 21, 22, 28, 29, 30, 34, 36};
    std::map<std::string, int> bodies;
    for (int kind : kinds) {
        const auto title = texts.find("IN_GAME_HINT_TITLE_" + std::to_string(kind));
        const auto body = texts.find("IN_GAME_HINT_BODY_" + std::to_string(kind));
        ASSERT_NE(title, texts.end()) << kind;
        ASSERT_NE(body, texts.end()) << kind;
        EXPECT_NE(title->second, "HINT") << "kind " << kind << " has the bare title";
        const auto [at, fresh] = bodies.emplace(body->second, kind);
        EXPECT_TRUE(fresh) << "kinds " << at->second << " and " << kind << " share the body \"" << body->second << "\"";
    }
}

// The loading screen shows the hint it chose under its "Hint" title.
TEST_F(FrontEnd, TheLoadingScreenShowsTheHintItChose)
{
    Start();
    manager->ShowMainMenu(1);
    manager->ShowLoadingScreen(false);
    Frames(2);
    ASSERT_EQ(Eval("return loading_hint ~= nil and tostring(loading_hint) ~= ''"), "true");
    EXPECT_EQ(Eval("return types.items['menus.startup.loading_screen'][2].value() == loading_hint"), "true");
}

// Credits on the main menu (below Options) shows our credits file line by line; Escape goes back.
TEST_F(FrontEnd, TheCreditsShowOurCreditsFileLineByLine)
{
    Start();
    manager->ShowMainMenu(1);
    Frames(2);
    for (int i = 0; i < 5; ++i) Press(SDL_SCANCODE_DOWN);
    Press(SDL_SCANCODE_RETURN);
    ASSERT_EQ(Focus(), "menus.frontend.credits");
    const std::string file = ReadFile((kData / "Menus" / "credits" / "credits.txt").string());
    std::vector<std::string> lines;
    std::stringstream in(file);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    while (!lines.empty() && lines.back().empty()) lines.pop_back();
    ASSERT_GE(lines.size(), 3u);
    for (size_t i = 0; i < lines.size(); ++i)
        EXPECT_EQ(Eval("return types.items['menus.frontend.credits'][" + std::to_string(i + 1) + "].value()"), lines[i]) << i;
    Press(SDL_SCANCODE_ESCAPE);
    EXPECT_EQ(Focus(), "menus.frontend.main_menu");
}

} // namespace

// The words of the shipped game: every text key a menu script, a card, a hint, the HUD, a lesson,
// the campaign, a persona or a deck uses resolves in every language we ship (a key with a text
// for each input device counts when both variants are there); every in-game hint kind has a title
// and a body of its own; and a lesson box that asks for an action names the key and the button
// that the controls bind to that action.
#include "engine/data/TextTable.h"

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const fs::path g_words_data = fs::path(BRANNOC_SOURCE_DIR) / "data";

std::string wordsReadAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string narrow(const std::wstring& w) { return std::string(w.begin(), w.end()); }
std::string lower(std::string s)
{
    for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Every text table we ship, by its language: key -> text.
std::map<std::string, std::map<std::string, std::wstring>> shippedTables()
{
    std::map<std::string, std::map<std::string, std::wstring>> tables;
    const std::regex language(R"re(<TextTable[^>]*language="([^"]+)")re");
    for (const auto& entry : fs::recursive_directory_iterator(g_words_data)) {
        if (!entry.is_regular_file()) continue;
        const std::string text = wordsReadAll(entry.path());
        std::smatch m;
        if (!std::regex_search(text, m, language)) continue;
        std::vector<qvTextEntry> entries;
        std::string error;
        EXPECT_TRUE(qv_TextTable_ParseXml(text.data(), text.size(), entry.path().string().c_str(), entries, &error))
            << entry.path() << ": " << error;
        for (const qvTextEntry& e : entries) tables[m[1]][narrow(e.key)] = e.text;
    }
    return tables;
}

struct UsedKey {
    std::string key;
    std::string where; // the file that uses it
};

void addMatches(const std::string& text, const std::regex& pattern, const std::string& where, std::vector<UsedKey>& out,
                const std::regex* skip = nullptr)
{
    for (std::sregex_iterator it(text.begin(), text.end(), pattern), end; it != end; ++it) {
        const std::string key = (*it)[1];
        if (skip && std::regex_match(key, *skip)) continue;
        out.push_back({key, where});
    }
}

void forFiles(const fs::path& folder, const std::set<std::string>& extensions, const std::function<void(const fs::path&)>& each)
{
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file() && extensions.count(entry.path().extension().string())) each(entry.path());
}

// The keys the shipped data and the HUD's code ask for, each with the file that asks.
std::vector<UsedKey> usedKeys()
{
    std::vector<UsedKey> used;
    // Menu scripts: every upper-case literal that names a text (controls, prefixes that a script
    // completes and the names of properties are no keys).
    const std::regex literal(R"re("([A-Z][A-Z0-9]*_[A-Z0-9_]*[A-Z0-9])")re");
    const std::regex notText(R"(CONTROL_.*|.*_POOL|Q77_.*)");
    forFiles(g_words_data / "Menus" / "LUBE", {".lua"}, [&](const fs::path& p) { addMatches(wordsReadAll(p), literal, p.string(), used, &notText); });
    // Cards: the questions their scripts ask.
    const std::regex query(R"re("(CARD_QUERY_[A-Z0-9_]+)")re");
    forFiles(g_words_data / "Data_Core" / "CARDS", {".xml"}, [&](const fs::path& p) { addMatches(wordsReadAll(p), query, p.string(), used); });
    // Lessons, campaigns, personas and decks: their tag attributes and entries.
    const std::regex tag(R"re(\b(?:title|tag|error|error_title|name|description|name_tag|\w+_description_tag|\w+_tag)="([A-Z][A-Z0-9_]+)")re");
    forFiles(g_words_data / "Tutorial", {".xml"}, [&](const fs::path& p) { addMatches(wordsReadAll(p), tag, p.string(), used); });
    forFiles(g_words_data / "Campaign", {".xml"}, [&](const fs::path& p) { addMatches(wordsReadAll(p), tag, p.string(), used); });
    const std::regex personaTag(R"re(KEY="STARWARDEN_\w+_TAG"\s+TYPE="STRING"\s+VALUE="([A-Z0-9_]+)")re");
    forFiles(g_words_data / "Data_Core" / "AI_Personalities", {".xml"},
             [&](const fs::path& p) { addMatches(wordsReadAll(p), personaTag, p.string(), used); });
    const std::regex opponent(R"re(<(?:opponent|ally) name="([A-Z0-9_]+)")re");
    forFiles(g_words_data / "Campaign", {".xml"}, [&](const fs::path& p) { addMatches(wordsReadAll(p), opponent, p.string(), used); });
    const std::regex deckTag(R"re(description_tag="([A-Z0-9_]+)")re");
    forFiles(g_words_data / "Data_Core" / "Decks", {".xml"}, [&](const fs::path& p) {
        const std::string text = wordsReadAll(p);
        addMatches(text, deckTag, p.string(), used);
        // A deck the players see (not the land pool, which has no name) is shown by its name.
        if (text.find("description_tag=") != std::string::npos) used.push_back({"DECK_NAME_" + p.stem().string(), p.string()});
    });
    // The HUD and the duel's boxes: the keys their code names.
    const std::regex hud(R"re(L?"((?:HUD_MANAGER|ACTION_INFO|AI_HINT)_[A-Z0-9_]*[A-Z0-9])")re");
    for (const char* folder : {"game/gfx/hud", "game/gfx/controller"})
        forFiles(fs::path(BRANNOC_SOURCE_DIR) / folder, {".cpp"}, [&](const fs::path& p) { addMatches(wordsReadAll(p), hud, p.string(), used); });
    // Every in-game hint kind.
    for (int kind = 0; kind <= 36; ++kind)
        for (const char* part : {"TITLE", "BODY"})
            used.push_back({"IN_GAME_HINT_" + std::string(part) + "_" + std::to_string(kind), "the hint kinds"});
    return used;
}

bool resolves(const std::map<std::string, std::wstring>& table, const std::string& key)
{
    const auto has = [&](const std::string& k) {
        const auto it = table.find(k);
        return it != table.end() && !it->second.empty();
    };
    return has(key) || (has(key + "_KEYBMOUSE") && has(key + "_CONTROLLER"));
}

} // namespace

TEST(TextKeys, EveryKeyTheGameUsesResolvesInEveryLanguageWeShip)
{
    const auto tables = shippedTables();
    ASSERT_FALSE(tables.empty());
    ASSERT_TRUE(tables.count("en")) << "English ships";
    const std::vector<UsedKey> used = usedKeys();
    // The collectors found each kind of user (a broken pattern would find nothing and pass).
    for (const char* sample : {"FE_MAIN_TITLE", "CARD_QUERY_CHOOSE_DEAL_2_DAMAGE", "TUT_GROVE_PLAY_LAND", "CAMPAIGN_CINDER_ROAD_6_NAME",
                               "PERSONA_NAME_MORWEN_ASHVEIL", "DECK_NAME_BRANNOC_ASHVEIL", "HUD_MANAGER_PLAY_CARD", "TAMSIN_REEDHOLLOW"}) {
        bool found = false;
        for (const UsedKey& u : used) found = found || u.key == sample;
        EXPECT_TRUE(found) << sample << " is not among the keys found";
    }
    for (const auto& [language, table] : tables) {
        SCOPED_TRACE(language);
        std::set<std::string> reported;
        for (const UsedKey& u : used)
            if (!resolves(table, u.key) && reported.insert(u.key).second) ADD_FAILURE() << u.key << " (" << u.where << ") has no text";
        // A text equal to its key would show as a raw key (the keys' own names, "A" or "F4", are
        // no text keys).
        for (const auto& [key, text] : table)
            if (key.find('_') != std::string::npos) {
                EXPECT_NE(narrow(text), key) << "the text of " << key << " is its key";
            }
    }
}

TEST(TextKeys, EveryHintKindHasATitleAndABodyOfItsOwn)
{
    for (const auto& [language, table] : shippedTables()) {
        SCOPED_TRACE(language);
        std::map<std::wstring, int> bodies;
        for (int kind = 0; kind <= 36; ++kind) {
            const auto body = table.find("IN_GAME_HINT_BODY_" + std::to_string(kind));
            if (body == table.end()) continue; // the test above says it is missing
            const auto [at, fresh] = bodies.emplace(body->second, kind);
            EXPECT_TRUE(fresh) << "hint kinds " << at->second << " and " << kind << " share their body";
            const auto title = table.find("IN_GAME_HINT_TITLE_" + std::to_string(kind));
            ASSERT_NE(title, table.end()) << kind;
            EXPECT_NE(title->second, L"HINT") << "kind " << kind << " has no title of its own";
        }
        // The mana hint shows the mana there is and the mana still needed.
        const std::wstring& mana = table.at("IN_GAME_HINT_BODY_8");
        EXPECT_NE(mana.find(L"%d"), std::wstring::npos);
        EXPECT_NE(mana.find(L"%i"), std::wstring::npos);
    }
}

// The words a box uses for an input of the controls file.
TEST(TextKeys, ALessonBoxNamesTheKeyAndTheButtonBoundToItsAction)
{
    // The controls file: section -> its inputs.
    std::map<std::string, std::vector<std::string>> bindings;
    {
        std::ifstream in(g_words_data / "Controls_general.txt");
        std::string line, section;
        while (std::getline(in, line)) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (line.size() > 2 && line.front() == '[' && line.back() == ']') section = line.substr(1, line.size() - 2);
            else if (!section.empty() && !line.empty() && line.rfind("//", 0) != 0) bindings[section].push_back(line.substr(0, line.find(' ')));
        }
    }
    const std::map<std::string, std::string> spoken = {{"PC_RETURN", "Return"}, {"PC_E", "E"}, {"PC_A", "A"}, {"BUT_A", "A"}, {"BUT_D", "X"}, {"R2", "the right trigger"}};
    struct Case {
        const char* key;
        const char* control;
    };
    const Case cases[] = {
        {"TUT_GROVE_WELCOME", "MB_CONFIRM"},
        {"TUT_GROVE_PLAY_LAND", "FLOW_PLAY"},
        {"TUT_GROVE_PLAY_CREATURE", "FLOW_PLAY"},
        {"TUT_GROVE_TO_COMBAT", "FLOW_FINISH_MAIN"},
        {"TUT_GROVE_ATTACK", "FLOW_CHOOSE_ATTACKER"},
        {"TUT_GROVE_ATTACK", "FLOW_FINISHED_DECLARING_ATTACKERS"},
        {"TUT_GROVE_ATTACK_ERROR", "FLOW_CHOOSE_ATTACKER"},
        {"TUT_GROVE_WELL_DONE", "MB_CONFIRM"},
    };
    const auto tables = shippedTables();
    for (const auto& [language, table] : tables) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(language) + " " + c.key + " " + c.control);
            ASSERT_TRUE(bindings.count(c.control)) << "the controls file binds " << c.control;
            for (const std::string& input : bindings[c.control]) {
                const bool pad = input.rfind("PC_", 0) != 0;
                const auto word = spoken.find(input);
                ASSERT_NE(word, spoken.end()) << "no spoken word for " << input;
                const auto text = table.find(std::string(c.key) + (pad ? "_CONTROLLER" : "_KEYBMOUSE"));
                ASSERT_NE(text, table.end());
                EXPECT_NE(lower(narrow(text->second)).find(lower("press " + word->second)), std::string::npos) << narrow(text->second);
            }
            // The mouse's way is said beside the keyboard's.
            EXPECT_NE(narrow(table.at(std::string(c.key) + "_KEYBMOUSE")).find("click"), std::string::npos);
        }
    }
}

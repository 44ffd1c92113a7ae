// The windowed shell's parts that need no window: config.cfg and the language choice, the
// recommended set-up, the frame's order with a recording front end, the front-end camera, the
// instance lock, Version.txt, the fatal report's text and the game sound manager (on OpenAL
// Soft's loopback output).
#include "engine/data/TextTable.h"
#include "engine/maths/Matrix.h"
#include "engine/scene/Camera.h"
#include "engine/scene/Lump.h"
#include "engine/sound/SoundTestKit.h"
#include "engine/system/Language.h"
#include "game/frontend/PlayerOptionsExchange.h"
#include "game/shell/Game.h"
#include "game/shell/GameCamera.h"
#include "game/shell/GameConfig.h"
#include "game/shell/GameFrame.h"
#include "game/shell/GameSoundManager.h"
#include "game/shell/InstanceLock.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The process id in the name keeps test runs that go on at the same time out of each other's
// folders. Clearing the folder first matters when an earlier run with the same id stopped before
// its own remove_all, since tests below count files or expect some to be absent. The caller
// removes the folder when done.
fs::path TempFolder(const std::string& name)
{
    const fs::path folder = fs::temp_directory_path() / ("brannoc_shell_" + name + "_" + std::to_string(::getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    return folder;
}

// Opened in binary so the bytes come back untranslated. A file that cannot be opened gives an
// empty string and no error, so the checks on the text are what would notice.
std::string ReadAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Sets an environment variable for one scope.
class ScopedEnv {
public:
    // A null value removes the variable for the scope. The old value is copied into a string
    // before setenv or unsetenv runs, because the pointer from getenv may not stay valid once the
    // environment changes.
    ScopedEnv(const char* name, const char* value) : m_name(name)
    {
        // The comma joins both assignments under the one if, so m_had becomes true only together
        // with a saved value.
        if (const char* old = std::getenv(name)) m_old = old, m_had = true;
        if (value) ::setenv(name, value, 1);
        else ::unsetenv(name);
    }
    // Several of these in one scope are undone in reverse order of declaration. A variable that
    // was not set before is removed again and not left as an empty string.
    ~ScopedEnv()
    {
        if (m_had) ::setenv(m_name.c_str(), m_old.c_str(), 1);
        else ::unsetenv(m_name.c_str());
    }

private:
    std::string m_name, m_old;
    // Tells a variable that was set to an empty string from one that was not set at all; m_old is
    // empty in both cases.
    bool m_had = false;
};

} // namespace

// ---- config.cfg --------------------------------------------------------------------------------

TEST(GameConfig, ValuesAreReadOrRefusedWithALogLineAndKeepTheirDefaults)
{
    // Fields a row's text does not set, or sets badly, are expected at their defaults: windowed,
    // 1280 by 720, smoothing 0, detail 1, language 0. So "[width] wide" with "[height] 600"
    // expects 1280 by 600 and one log line: a bad value costs its own key and no other.
    struct Case {
        const char* text;
        bool windowed;
        int32_t width, height, antiAliasing, levelOfDetail, language;
        size_t logLines;
        const char* logged; // a part of the first log line, or ""
    };
    // Without [aa_mode] smoothing is off (level 0).
    const Case cases[] = {
        {"[width] 1920\n[height] 1080\n[fullscreen] 1\n[aa_mode] 2\n[quality] 0\n[language] 3\n", false, 1920, 1080, 2, 0, 3, 0, ""},
        // The value may stand on the line after its key; Windows line ends read the same.
        {"[width]\r\n1024\r\n[height]\r\n768\r\n", true, 1024, 768, 0, 1, 0, 0, ""},
        {"[language] fr\n", true, 1280, 720, 0, 1, 2, 0, ""},
        {"[width] wide\n[height] 600\n", true, 1280, 600, 0, 1, 0, 1, "bad value 'wide' for width; kept 1280"},
        {"[width] -5\n[fullscreen] 2\n", true, 1280, 720, 0, 1, 0, 2, "bad value '-5' for width"},
        {"[height] 99999999999\n", true, 1280, 720, 0, 1, 0, 1, "bad value '99999999999' for height; kept 720"},
        {"[depth] 24\n", true, 1280, 720, 0, 1, 0, 1, "bad value '24' for depth; kept 32"},
        {"[language] 42\n", true, 1280, 720, 0, 1, 0, 1, "for language"},
        {"width 800\n[]\n", true, 1280, 720, 0, 1, 0, 2, "line 1 has no [key]"},
        {"", true, 1280, 720, 0, 1, 0, 0, ""},
    };
    // Each row starts from a fresh config and an empty log, so nothing a row sets can hide a
    // missing default in the next. The row's text is streamed into each check to tell which row
    // failed.
    for (const Case& c : cases) {
        GameConfig config;
        std::vector<std::string> log;
        config.Parse(c.text, log);
        EXPECT_EQ(config.display.windowed, c.windowed) << c.text;
        EXPECT_EQ(config.display.width, c.width) << c.text;
        EXPECT_EQ(config.display.height, c.height) << c.text;
        EXPECT_EQ(config.display.antiAliasing, c.antiAliasing) << c.text;
        EXPECT_EQ(config.display.levelOfDetail, c.levelOfDetail) << c.text;
        EXPECT_EQ(config.language, c.language) << c.text;
        // This has to stop the test on a mismatch, because the next check reads log[0].
        ASSERT_EQ(log.size(), c.logLines) << c.text;
        // An empty expected text skips the look into the log, which also keeps log[0] from being
        // read in the rows that expect no line at all.
        if (*c.logged) {
            EXPECT_NE(log[0].find(c.logged), std::string::npos) << log[0];
        }
    }
}

// The volumes a player chose without a profile: percent 0..100, written only once chosen; a
// value out of range or not a number is refused with a log line and leaves none kept.
TEST(GameConfig, TheChosenVolumesAreReadInPercentAndWrittenOnlyOnceChosen)
{
    // kept is true only when both volumes are accepted. The numbers are compared one by one and
    // only for a volume that is present, so the 0 beside a refused volume is a filler.
    struct Case {
        const char* text;
        bool kept;
        int32_t music, effects;
        size_t logLines;
    };
    const Case cases[] = {
        {"[music_volume] 60\n[effects_volume] 0\n", true, 60, 0, 0},
        {"[music_volume] 100\n[effects_volume] 35\n", true, 100, 35, 0},
        {"[music_volume] 101\n[effects_volume] 20\n", false, 0, 20, 1},
        {"[music_volume] loud\n", false, 0, 0, 1},
        {"[effects_volume] -1\n", false, 0, 0, 1},
        {"", false, 0, 0, 0},
    };
    for (const Case& c : cases) {
        GameConfig config;
        std::vector<std::string> log;
        config.Parse(c.text, log);
        // The two volumes are judged separately: with music 101 and effects 20 the pair is not
        // complete, yet the effects check below still expects 20.
        EXPECT_EQ(config.musicVolume.present && config.effectsVolume.present, c.kept) << c.text;
        if (config.musicVolume.present) {
            EXPECT_EQ(config.musicVolume.value, c.music) << c.text;
        }
        if (config.effectsVolume.present) {
            EXPECT_EQ(config.effectsVolume.value, c.effects) << c.text;
        }
        EXPECT_EQ(log.size(), c.logLines) << c.text;
        // A refused volume must not end up among the unknown keys either, since those are written
        // back as they stand and the bad value would return to the file.
        EXPECT_TRUE(config.unknown.empty()) << c.text;
        // Written back as read (a refused value is not written at all).
        const std::string written = config.Format();
        EXPECT_EQ(written.find("[music_volume] ") != std::string::npos, config.musicVolume.present) << written;
        GameConfig again;
        // Volumes that were not kept are compared too: both configs then hold the same default, so
        // a value appearing out of nowhere after the round trip would show. The log goes on
        // growing here and is not looked at again.
        again.Parse(written, log);
        EXPECT_EQ(again.musicVolume.value, config.musicVolume.value) << written;
        EXPECT_EQ(again.effectsVolume.value, config.effectsVolume.value) << written;
    }
}

// The on/off options chosen without a profile: 0 or 1 by their property names, a bad value
// refused with a log line (the option then keeps its default, so it is not written), a second
// line for the same option replacing the first, and every kept one written back as read.
// The numbered options (difficulty, sorts, voice-over volume, shadows...) within their ranges only.
TEST(GameConfig, TheChosenNumberedOptionsAreReadWithinTheirRangesAndWrittenBackAsRead)
{
    // kept lists the accepted options in the order of the text. The comparison is of whole
    // vectors, so an extra entry, a missing one or a changed order each fail the row.
    struct Case {
        const char* text;
        std::vector<std::pair<std::string, int32_t>> kept;
        size_t logLines;
    };
    // The rows stand at the edges of the ranges: difficulty 2 is taken and 4 refused, voice-over
    // volume 35 taken and 101 refused. With shadows given as 3 and then 0, one entry with 0 is
    // expected, not two.
    const Case cases[] = {
        {"[ai_difficulty] 2\n[Tutorial_voiceover_volume] 35\n", {{"ai_difficulty", 2}, {"Tutorial_voiceover_volume", 35}}, 0},
        {"[ai_difficulty] 4\n", {}, 1},
        {"[shadows] 3\n[shadows] 0\n", {{"shadows", 0}}, 0},
        {"[first_sort] x\n[second_sort] 5\n", {{"second_sort", 5}}, 1},
        {"[Tutorial_voiceover_volume] 101\n[camera_zoom] -1\n", {}, 2},
    };
    for (const Case& c : cases) {
        GameConfig config;
        std::vector<std::string> log;
        config.Parse(c.text, log);
        EXPECT_EQ(config.playerNumbers, c.kept) << c.text;
        EXPECT_EQ(log.size(), c.logLines) << c.text;
        EXPECT_TRUE(config.unknown.empty()) << c.text;
        GameConfig again;
        // Parsing the formatted text must give the same list again, in the same order, so a load
        // followed by a save does not shuffle or drop the player's choices.
        again.Parse(config.Format(), log);
        EXPECT_EQ(again.playerNumbers, c.kept) << config.Format();
    }
    // The setter applies the same limits as the parser. "width" is a key of the file but not one
    // of the numbered options, and 9 is past the range of the difficulty; both calls must return
    // false and leave the list empty.
    GameConfig config;
    EXPECT_FALSE(config.SetPlayerNumber("width", 3));
    EXPECT_FALSE(config.SetPlayerNumber("ai_difficulty", 9));
    EXPECT_TRUE(config.playerNumbers.empty());
}

// Covers the three forms an on/off option takes: the line in the file, the name and flag pair in
// playerOptions, and the bit in a profile's option word.
TEST(GameConfig, TheChosenOnOffOptionsAreReadAsZeroOrOneAndWrittenBackAsRead)
{
    struct Case {
        const char* text;
        std::vector<std::pair<std::string, bool>> kept;
        size_t logLines;
    };
    // Anything but 0 or 1 is refused, so 2, -1 and "yes" each cost a log line and leave no entry.
    // In the row with "[Tips] yes", the good line that follows is still kept.
    const Case cases[] = {
        {"[show_subtitles] 1\n[Hints] 0\n", {{"show_subtitles", true}, {"Hints", false}}, 0},
        {"[combat_anim] 0\n[combat_anim] 1\n", {{"combat_anim", true}}, 0},
        {"[auto_assign_damage] 2\n", {}, 1},
        {"[Tips] yes\n[hold_priority] 1\n", {{"hold_priority", true}}, 1},
        {"[Vibration] -1\n", {}, 1},
        {"", {}, 0},
    };
    for (const Case& c : cases) {
        GameConfig config;
        std::vector<std::string> log;
        config.Parse(c.text, log);
        EXPECT_EQ(config.playerOptions, c.kept) << c.text;
        EXPECT_EQ(log.size(), c.logLines) << c.text;
        EXPECT_TRUE(config.unknown.empty()) << c.text;
        GameConfig again;
        again.Parse(config.Format(), log);
        EXPECT_EQ(again.playerOptions, c.kept) << config.Format();
    }
    // Only the options' own names are kept this way.
    GameConfig config;
    // Here "width" is a key of the file and "persona_id" is no on/off option; both are turned away
    // without adding an entry, so the list is still empty when the loop below starts.
    EXPECT_FALSE(config.SetPlayerOption("width", true));
    EXPECT_FALSE(config.SetPlayerOption("persona_id", true));
    EXPECT_TRUE(config.playerOptions.empty());
    // Goes through the config's own list of names, so a name added there without a matching bit in
    // the options exchange fails here.
    for (const std::string& key : GameConfig::PLAYER_OPTION_KEYS()) {
        EXPECT_TRUE(config.SetPlayerOption(key, true)) << key;
        // Each stands for the profile option bit the options exchange gives it.
        EXPECT_EQ(GameConfig::PlayerOptionBit(key), OptionBitOfKey(key.c_str())) << key;
    }
    // The list was empty before the loop and each name was set once, so equal sizes show that no
    // name replaced another and none appears twice in the list of names.
    EXPECT_EQ(config.playerOptions.size(), GameConfig::PLAYER_OPTION_KEYS().size());
    // As bits, for a duel without a profile: which were chosen, and which of them on.
    config.SetPlayerOption("auto_assign_damage", false);
    // Two words are needed because one bit cannot tell an option turned off from one never chosen.
    // auto_assign_damage was just set to false, so bit 8 (256) is set in chosen and clear in word;
    // combat_anim is still on, so bit 7 (128) is set in word.
    uint32_t word = 0, chosen = 0;
    config.PlayerOptionBits(word, chosen);
    EXPECT_EQ(chosen & (1u << 8), 1u << 8);
    EXPECT_EQ(word & (1u << 8), 0u);
    EXPECT_EQ(word & (1u << 7), 1u << 7) << "combat_anim";
    GameConfig none;
    // The two variables still hold the bits of the full config, so this also shows that the call
    // overwrites its outputs and does not merely add bits to them.
    none.PlayerOptionBits(word, chosen);
    EXPECT_EQ(chosen, 0u);
}

// Follows one file through load, change, save and load again, then tries the ways in which reading
// and writing can fail.
TEST(GameConfig, UnknownAndOptionalKeysAreWrittenBackUnchangedThroughATemporary)
{
    const fs::path folder = TempFolder("config");
    const fs::path path = folder / "config.cfg";
    {
        // The inner block closes the stream, which puts the text on disk before Load opens the
        // same path.
        std::ofstream out(path);
        out << "[width] 1600\n[Sysrank] 2\n[mod_setting] some value, with commas\n[height] 900\n[zz]\n";
    }
    GameConfig config;
    std::vector<std::string> log;
    ASSERT_EQ(config.Load(path.string(), log), GameConfig::LOADED);
    EXPECT_TRUE(log.empty());
    EXPECT_TRUE(config.display.widescreen);
    // The two unknown entries are mod_setting and zz, the latter with no value; Sysrank is a key
    // the config knows and does not count. The size must be right before the first entry is read.
    // Its value has to come through whole, with spaces and comma.
    ASSERT_EQ(config.unknown.size(), 2u);
    EXPECT_EQ(config.unknown[0].second, "some value, with commas");
    // Both numbers differ from the 1600 by 900 in the file, so finding the new width in the
    // written text proves that Save took it from the config and not from the old file.
    config.display.width = 1280;
    config.display.height = 720;
    std::string error;
    ASSERT_TRUE(config.Save(path.string(), error)) << error;
    const std::string written = ReadAll(path);
    EXPECT_NE(written.find("[width] 1280\n"), std::string::npos) << written;
    EXPECT_NE(written.find("[Sysrank] 2\n"), std::string::npos) << written;
    EXPECT_NE(written.find("[mod_setting] some value, with commas\n"), std::string::npos) << written;
    EXPECT_EQ(written.find("hires"), std::string::npos) << written; // never read, never written
    // Nothing but the file is left in the folder.
    size_t files = 0;
    // The save goes through a temporary file. One left behind would make this count 2.
    for (const auto& entry : fs::directory_iterator(folder)) files += entry.is_regular_file() ? 1 : 0;
    EXPECT_EQ(files, 1u);
    // What was written reads back the same.
    GameConfig again;
    ASSERT_EQ(again.Load(path.string(), log), GameConfig::LOADED);
    // Reading the saved text and formatting it again must give the same bytes, so repeated loads
    // and saves do not let the file drift.
    EXPECT_EQ(again.Format(), written);

    // A missing file reads as none; one that cannot be read says so (the caller must then not
    // write over it); a folder that cannot be written is an error, not a crash.
    GameConfig missing;
    // MISSING is kept apart from UNREADABLE because a missing file may be created, while one that
    // exists but could not be read may still hold the player's settings. The defaults stay in
    // place, as the width shows.
    EXPECT_EQ(missing.Load((folder / "absent.cfg").string(), log), GameConfig::MISSING);
    EXPECT_EQ(missing.display.width, 1280);
    // A folder bearing the file's name stands for a file that exists but cannot be read. Unlike
    // removed permissions, this also works when the tests run as root.
    fs::create_directories(folder / "dir.cfg");
    // Emptied so that the one line counted below, and log[0], belong to this load.
    log.clear();
    EXPECT_EQ(missing.Load((folder / "dir.cfg").string(), log), GameConfig::UNREADABLE);
    ASSERT_EQ(log.size(), 1u);
    EXPECT_NE(log[0].find("cannot read"), std::string::npos) << log[0];
    fs::remove_all(folder / "dir.cfg");
    // An ordinary file is put where the path needs a folder, so nothing can be created beneath it,
    // whatever rights the test has.
    std::ofstream(folder / "file") << "x";
    EXPECT_FALSE(config.Save((folder / "file" / "config.cfg").string(), error));
    EXPECT_FALSE(error.empty());
    fs::remove_all(folder);
}

TEST(GameConfig, TheRecommendedSetUpFollowsTheDesktopAndTheGraphicsScore)
{
    // The aspect decides the size and the score the rest. 1920 by 1200 is 1.6 and gives 1280 by
    // 800, and the narrower 1.25 takes the same 1024 by 768 as 4:3. The smoothing and detail
    // numbers count from 1 here, so a smoothing of 1 means off.
    struct Case {
        float aspect, score;
        int32_t width, height, antiAliasing, detail, shadows;
    };
    // An unknown score (0 or below) starts with smoothing off: it may be a software renderer.
    const Case cases[] = {
        {4.0f / 3.0f, 5.0f, 1024, 768, 2, 2, 3},
        {1.6f, 4.0f, 1280, 800, 2, 2, 2},
        {16.0f / 9.0f, 3.0f, 1280, 720, 1, 1, 1},
        {1.25f, 0.5f, 1024, 768, 1, 1, 1},
        {16.0f / 9.0f, 0.0f, 1280, 720, 1, 2, 3},
        {1920.0f / 1200.0f, -1.0f, 1280, 800, 1, 2, 3},
    };
    for (const Case& c : cases) {
        const RecommendedSettings r = RecommendGraphicsSettings(c.aspect, c.score);
        EXPECT_EQ(r.width, c.width) << c.aspect << " " << c.score;
        EXPECT_EQ(r.height, c.height) << c.aspect << " " << c.score;
        EXPECT_EQ(r.antiAliasing, c.antiAliasing) << c.aspect << " " << c.score;
        EXPECT_EQ(r.levelOfDetail, c.detail) << c.aspect << " " << c.score;
        EXPECT_EQ(r.shadows, c.shadows) << c.aspect << " " << c.score;
        // The recommendation itself asks for full screen in each row; the window comes from
        // UseRecommended below.
        EXPECT_FALSE(r.windowed);
    }
    // A first start uses it in a window, with the file's counts one lower.
    GameConfig config;
    // At 1.6 with an unknown score the recommendation is smoothing 1, detail 2 and shadows 3. The
    // config stores the first two one lower, as 0 and 1, while the shadows keep their 3.
    config.UseRecommended(1.6f, 0.0f);
    EXPECT_TRUE(config.display.windowed);
    EXPECT_EQ(config.display.width, 1280);
    EXPECT_EQ(config.display.height, 800);
    EXPECT_EQ(config.display.antiAliasing, 0);
    EXPECT_EQ(config.display.levelOfDetail, 1);
    EXPECT_EQ(config.numShadow, 3);
}

// The smoothing levels as the display is opened with them; a hand-edited level past the last is
// the last, one below the first is off.
TEST(GameConfig, EachSmoothingLevelAsksForItsSamples)
{
    // From level 1 each step doubles the samples: 2, 4, 8. The rows for -3 and 16 show both ends
    // being clamped, to 0 and to 8.
    const std::pair<int32_t, int> cases[] = {{-3, 0}, {0, 0}, {1, 2}, {2, 4}, {3, 8}, {16, 8}};
    for (const auto& [level, samples] : cases) EXPECT_EQ(SmoothingSamples(level), samples) << level;
}

TEST(GameConfig, TheLanguageIsConfigCfgsElseTheStoredSettingElseTheSystems)
{
    const fs::path folder = TempFolder("language");
    // LC_ALL and LC_MESSAGES take precedence over LANG, so they are removed; otherwise the
    // language of the machine running the test would decide the result.
    ScopedEnv all("LC_ALL", nullptr), messages("LC_MESSAGES", nullptr), lang("LANG", "de_DE.UTF-8");
    GameConfig config;
    EXPECT_EQ(ChooseLanguage(config, folder.string()), QV_LANGUAGE_GERMAN);
    // The unnamed stream closes at the end of the statement, so the file is complete when
    // ChooseLanguage reads it. The config's language is still 0, which counts as no choice, and
    // the stored 4 wins over the German of LANG. The line starting with # must be skipped.
    std::ofstream(folder / GameConfig::LANGUAGE_FILE_NAME) << "# chosen at install\nlanguage=4\n";
    EXPECT_EQ(ChooseLanguage(config, folder.string()), QV_LANGUAGE_SPANISH);
    // The stored file still says 4, so Italian can only come from the config's own value.
    config.language = QV_LANGUAGE_ITALIAN;
    EXPECT_EQ(ChooseLanguage(config, folder.string()), QV_LANGUAGE_ITALIAN);
    // A stored value out of the setting's range is no choice.
    config.language = 0;
    // Opening the file again empties it, so the old 4 is gone. With 0 in the config and 11
    // refused, the choice falls through to LANG and is German again.
    std::ofstream(folder / GameConfig::LANGUAGE_FILE_NAME) << "language=11\n";
    EXPECT_EQ(ChooseLanguage(config, folder.string()), QV_LANGUAGE_GERMAN);
    fs::remove_all(folder);
}

TEST(GameConfig, TheFolderIsXdgConfigHomeElseHomesConfig)
{
    {
        // Both variables are set, so the result shows which one wins. The braces end the scope and
        // put the old values back before the next case sets its own.
        ScopedEnv xdg("XDG_CONFIG_HOME", "/somewhere/config"), home("HOME", "/home/player");
        EXPECT_EQ(GameConfigFolder(), "/somewhere/config/Brannoc");
    }
    {
        // A relative XDG_CONFIG_HOME is ignored, as if it were not set, so the folder does not
        // depend on where the program was started.
        ScopedEnv xdg("XDG_CONFIG_HOME", "relative"), home("HOME", "/home/player");
        EXPECT_EQ(GameConfigFolder(), "/home/player/.config/Brannoc");
    }
}

// ---- Version.txt and the fatal report ------------------------------------------------------------

TEST(GameShell, VersionTxtGivesTheDateAndNumberOrIsRefused)
{
    const fs::path folder = TempFolder("version");
    struct Case {
        const char* text;
        bool read;
    };
    // Windows line ends and a missing last line end are accepted. A date without a number is
    // refused, and so is the last row, although it has two lines with text in them: one holds a
    // control character.
    const Case cases[] = {
        {"2026-12-29\n1304\n", true},
        {"2026-12-29\r\n1304", true},
        {"2026-12-29\n", false},
        {"", false},
        {"a\x01\nb\n", false},
    };
    for (const Case& c : cases) {
        // Binary mode keeps the carriage return as written, and truncating removes what the row
        // before left. The stream is closed at the end of the statement, before the file is read.
        std::ofstream(folder / "Version.txt", std::ios::binary | std::ios::trunc) << c.text;
        std::string date, number;
        EXPECT_EQ(ReadVersionFile((folder / "Version.txt").string(), date, number), c.read) << c.text;
        if (c.read) {
            EXPECT_EQ(date, "2026-12-29");
            EXPECT_EQ(number, "1304");
        }
    }
    std::string date, number;
    EXPECT_FALSE(ReadVersionFile((folder / "none.txt").string(), date, number));
    // The build writes the checkout's own.
    EXPECT_TRUE(ReadVersionFile(std::string(BRANNOC_SOURCE_DIR) + "/data/Version.txt", date, number));
    fs::remove_all(folder);
}

TEST(GameShell, TheFatalReportFallsBackToItsLiteralTextAndShowsNoBoxUnattended)
{
    // The text tables are shared by the whole process. Removing them first makes the next check
    // run with no table at all, whatever an earlier test loaded.
    qv_TextTable_Destroy();
    EXPECT_EQ(FatalStartupText("ERROR_X", "The literal text."), "The literal text.");
    qvTextTable* table = qv_TextTable_Create(1);
    ASSERT_NE(table, nullptr);
    // The table holds wide text and the report gives back a narrow string, so the check covers the
    // conversion as well as the lookup.
    qv_TextTable_AddText(table, L"ERROR_X", L"Das Spiel startet nicht.");
    EXPECT_EQ(FatalStartupText("ERROR_X", "The literal text."), "Das Spiel startet nicht.");
    // A key the tables lack still gives a readable text, not "[KEY]".
    EXPECT_EQ(FatalStartupText("ERROR_NOT_THERE", "The literal text."), "The literal text.");
    qv_TextTable_Destroy();

    // True stands for an unattended start, which alone must suppress the box. The second check
    // passes false with CI set, so there the environment variable by itself has to do it.
    EXPECT_FALSE(FatalStartupShowsBox(true));
    ScopedEnv ci("CI", "true");
    EXPECT_FALSE(FatalStartupShowsBox(false));
}

// ---- the instance lock -----------------------------------------------------------------------------

TEST(InstanceLock, OneHolderANameAndNamesThatCannotBecomePaths)
{
    const fs::path runtime = TempFolder("runtime");
    // Places the lock files in the test's own folder, so a game running on the same machine can
    // neither block this test nor be blocked by it.
    ScopedEnv xdg("XDG_RUNTIME_DIR", runtime.string().c_str());
    std::string error;
    // All three live in one process, so the refusal has to work between two objects of the same
    // process and not just between two programs.
    InstanceLock first, second, other;
    ASSERT_EQ(first.Take("game", error), InstanceLock::TAKEN) << error;
    EXPECT_EQ(first.Path(), (runtime / "brannoc" / "game.lock").string());
    EXPECT_EQ(second.Take("game", error), InstanceLock::ALREADY_RUNNING);
    // Each name has its own lock, so a different name is free while "game" is held.
    EXPECT_EQ(other.Take("other-game_2", error), InstanceLock::TAKEN) << error;
    first.Release();
    // The object refused a moment ago takes the lock after the release, which shows that a refusal
    // leaves it usable.
    EXPECT_EQ(second.Take("game", error), InstanceLock::TAKEN) << error;

    // The name becomes part of a file name in the runtime folder, so an empty name, separators, a
    // leading dot, blanks and line ends are refused. Take must check this itself and answer
    // FAILED, which stays distinct from ALREADY_RUNNING.
    for (const char* bad : {"", "../escape", "a/b", ".hidden", "with space", "x\n"}) {
        EXPECT_FALSE(IsValidInstanceName(bad)) << bad;
        InstanceLock refused;
        EXPECT_EQ(refused.Take(bad, error), InstanceLock::FAILED) << bad;
    }
    EXPECT_FALSE(IsValidInstanceName(std::string(65, 'a')));
    EXPECT_TRUE(IsValidInstanceName("Brannoc"));
    fs::remove_all(runtime);
}

// ---- the frame ---------------------------------------------------------------------------------

namespace {

// Collects the calls of host and front end in one list, so their order relative to each other can
// be checked. Steps made while the frame holds its lock get " [locked]" added.
struct FrameLog {
    std::vector<std::string> steps;
    // The host needs the log and the frame needs the host, so the frame exists last and is filled
    // in afterwards. While this is null, steps are recorded without the lock mark.
    GameFrame* frame = nullptr;
    void Add(const std::string& step) { steps.push_back(step + (frame && frame->LockHeld() ? " [locked]" : "")); }
};

// Serves as both host and clock, so a test passes the same object twice to GameFrame. The tests
// steer it through its public flags and read the result from the log.
class RecordingHost : public IGameFrameHost, public IGameFrameClock {
public:
    explicit RecordingHost(FrameLog& log) : m_log(log) {}
    // Adds up the time without waiting, which lets the tests check exact sleep times and stay
    // quick.
    void SleepMs(uint32_t ms) override
    {
        sleptMs += ms;
        m_log.Add("sleep " + std::to_string(ms));
    }
    void StartPendingLoading() override { m_log.Add("pending loading"); }
    // The answer says whether the window is active. Closing it sets the exit request during the
    // poll itself and also answers false, so the frame has to look at ExitRequested right after
    // polling to stop there.
    bool PollWindow() override
    {
        m_log.Add("poll window");
        if (closed) exit = true;
        return active && !closed;
    }
    void UpdateSubtitlesSocialMetrics(float) override { m_log.Add("subtitles social metrics"); }
    void UpdateOnlineInactive(float) override { m_log.Add("online inactive"); }
    void UpdateFadesViewportsCursor(float) override { m_log.Add("fades viewports cursor"); }
    void SaveChangedProfiles() override { m_log.Add("saves"); }
    void ReadFrontEndFlags() override { m_log.Add("front-end flags"); }
    void UpdateNetworkAndSound(float) override { m_log.Add("network sound"); }
    void UpdateDuel(float) override { m_log.Add("duel"); }
    void UpdateDuelMessages(float) override { m_log.Add("duel messages"); }
    void EndEngineFrame(bool minimal) override { m_log.Add(minimal ? "end frame minimal" : "end frame"); }
    void UpdateAutomationNetworkAndFlow(float) override { m_log.Add("automation network flow"); }
    bool ExitRequested() const override { return exit; }

    bool active = true, closed = false, exit = false;
    uint32_t sleptMs = 0;

private:
    // Held by reference, so the log must be declared before the host and outlive it.
    FrameLog& m_log;
};

// Records the two calls a frame makes on the menus; the other members are there to satisfy the
// interface and do nothing.
class RecordingFrontEnd : public IFrontEndFrame {
public:
    explicit RecordingFrontEnd(FrameLog& log) : m_log(log) {}
    bool Initialise(bool, std::string&) override { return true; }
    bool UpdateInput(float) override
    {
        m_log.Add("menus update");
        return false;
    }
    void UpdateMenus(float) override { m_log.Add("menus housekeeping render"); }
    bool StartScreenReached() const override { return false; }
    void ShowLoadingScreen(bool) override {}
    void ShowMainMenu(int32_t) override {}
    void DisplayErrorMessage(const std::string&) override {}
    void Destroy() override {}

private:
    FrameLog& m_log;
};

} // namespace

TEST(GameFrame, RunsItsStepsInOrderWithTheMenuUpdateBeforeTheLockAndTheRenderInsideIt)
{
    FrameLog log;
    RecordingHost host(log);
    RecordingFrontEnd frontEnd(log);
    GameFrame frame(host, host);
    // Must be set before Run, or no step would carry the lock mark and the expected list would not
    // match.
    log.frame = &frame;
    frame.SetFrontEnd(&frontEnd);
    EXPECT_TRUE(frame.Run(1.0f / 60.0f));
    // The lock covers three steps, from the menus' rendering to the end of the engine frame. The
    // menu update comes before it and the automation step after it, so neither may count on the
    // lock being held. An active frame has no "online inactive" step.
    const std::vector<std::string> expected = {
        "pending loading",
        "poll window",
        "subtitles social metrics",
        "fades viewports cursor",
        "saves",
        "front-end flags",
        "network sound",
        "duel",
        "menus update",
        "menus housekeeping render [locked]",
        "duel messages [locked]",
        "end frame [locked]",
        "automation network flow",
    };
    EXPECT_EQ(log.steps, expected);
    EXPECT_EQ(host.sleptMs, 0u);
    // The lock is given back before Run returns, so the caller never waits while holding it.
    EXPECT_FALSE(frame.LockHeld());

    // An exit request set during the frame ends the loop after it.
    host.exit = true;
    log.steps.clear();
    // The request is already set when the window is polled, but the window is active, so the frame
    // still runs through to its last step and only the return value changes.
    EXPECT_FALSE(frame.Run(1.0f / 60.0f));
    EXPECT_EQ(log.steps.back(), "automation network flow");
}

TEST(GameFrame, AnInactiveWindowSleeps30MsAndRunsOnlyTheMenusAndAMinimalFrameUnlocked)
{
    FrameLog log;
    RecordingHost host(log);
    RecordingFrontEnd frontEnd(log);
    GameFrame frame(host, host);
    log.frame = &frame;
    frame.SetFrontEnd(&frontEnd);
    host.active = false;
    // Three frames at 30 ms each give the 90 checked below. The return value stays true: losing
    // focus does not end the loop.
    for (int n = 0; n < 3; ++n) EXPECT_TRUE(frame.Run(0.03f));
    EXPECT_EQ(host.sleptMs, 90u); // on the fake clock: no real time passed
    const std::vector<std::string> oneFrame = {"pending loading", "poll window", "sleep 30", "online inactive", "menus update",
                                               "menus housekeeping render", "end frame minimal"};
    // Three frames of seven steps make 21. The size is settled first because the next check copies
    // the first seven entries.
    ASSERT_EQ(log.steps.size(), 3 * oneFrame.size());
    EXPECT_EQ(std::vector<std::string>(log.steps.begin(), log.steps.begin() + long(oneFrame.size())), oneFrame);

    // The window closes: the frame ends at the poll with the exit request, sleeping nothing.
    log.steps.clear();
    // The window is still inactive too, so this also shows that the exit is checked before the
    // sleep: no third step appears and the total stays at 90.
    host.closed = true;
    EXPECT_FALSE(frame.Run(0.03f));
    EXPECT_EQ(log.steps, (std::vector<std::string>{"pending loading", "poll window"}));
    EXPECT_EQ(host.sleptMs, 90u);
}

TEST(GameFrame, WithoutAFrontEndTheShellsStepsStillRun)
{
    FrameLog log;
    RecordingHost host(log);
    GameFrame frame(host, host);
    EXPECT_TRUE(frame.Run(0.016f));
    // The full frame has 13 steps, two of which belong to the menus, leaving 11.
    EXPECT_EQ(log.steps.size(), 11u);
    EXPECT_EQ(frame.Frames(), 1);
}

// ---- the front-end camera ----------------------------------------------------------------------

TEST(GameCamera, TheFrontEndFieldOfViewIsGivenAt16By9AndZeroMeans35)
{
    // The tangent of the angle scales with the aspect over 16:9. For 35 degrees at 4:3 the factor
    // is 0.75, so 0.700 becomes 0.525, the tangent of 27.71 degrees. A wider 21:9 gives 0.919 and
    // 42.58 degrees.
    struct Case {
        float degrees, aspect, expected;
    };
    const Case cases[] = {
        {0.0f, 16.0f / 9.0f, 35.0f},
        {50.0f, 16.0f / 9.0f, 50.0f},
        {0.0f, 4.0f / 3.0f, 27.71f},
        {0.0f, 1.6f, 32.22f},
        {35.0f, 21.0f / 9.0f, 42.58f},
    };
    for (const Case& c : cases) EXPECT_NEAR(FrontEndFieldOfView(c.degrees, c.aspect), c.expected, 0.02f) << c.degrees << " " << c.aspect;

    GameCamera camera;
    camera.SetFieldOfView(FrontEndFieldOfView(0.0f, 16.0f / 9.0f));
    EXPECT_NEAR(camera.GetFieldOfView(), 35.0f, 1e-4f);
    ASSERT_NE(camera.GetCamera(), nullptr);
    EXPECT_TRUE(camera.GetCamera()->flags & QV_CAMERA_PERSPECTIVE);
}

TEST(GameCamera, LookAtTurnsTowardsThePointWithNoRoll)
{
    struct Case {
        qvV3 eye, target;
    };
    // None of the rows looks straight up or down, where a level side axis would not be determined
    // by the direction alone.
    const Case cases[] = {
        {{0, 0, -5}, {0, 0, 0}},
        {{3, 2, -4}, {-1, 0.5f, 6}},
        {{10, -3, 0}, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        GameCamera camera;
        camera.SetPosition(c.eye);
        camera.LookAt(c.target);
        const qvM34& m = camera.GetLump()->matrix;
        qvV3 to{c.target.x - c.eye.x, c.target.y - c.eye.y, c.target.z - c.eye.z};
        const float length = std::sqrt(to.x * to.x + to.y * to.y + to.z * to.z);
        // Z is the viewing direction at length 1. In the last row the way to the target is (-10,
        // 3, 0) with length 10.44, which gives about (-0.958, 0.287, 0).
        EXPECT_NEAR(m.Z.x, to.x / length, 1e-4f);
        EXPECT_NEAR(m.Z.y, to.y / length, 1e-4f);
        EXPECT_NEAR(m.Z.z, to.z / length, 1e-4f);
        // No roll: the camera's side axis stays level and its up axis points up.
        EXPECT_NEAR(m.X.y, 0.0f, 1e-4f);
        // A camera turned upside down would also have a level side axis, so the sign of the up
        // axis needs its own check.
        EXPECT_GT(m.Y.y, 0.0f);
        // The place is kept.
        EXPECT_FLOAT_EQ(m.P.x, c.eye.x);
        EXPECT_FLOAT_EQ(m.P.z, c.eye.z);
    }
}

// ---- the game sound manager ---------------------------------------------------------------------

class GameSoundManagerTest : public soundtest::LoopbackTest {};

TEST_F(GameSoundManagerTest, MusicLoopsAtTheMusicVolumeAndSwitchesToTheNextTrack)
{
    // 4410 samples at 44100 a second last a tenth of a second. The two tracks differ by an octave,
    // so the strongest frequency tells which one is playing.
    ASSERT_TRUE(soundtest::WriteSound(folder.File("low.wav"), soundtest::Tone(4410, 440.0f), 1, 44100, soundtest::WAV16));
    ASSERT_TRUE(soundtest::WriteSound(folder.File("high.wav"), soundtest::Tone(4410, 880.0f), 1, 44100, soundtest::WAV16));
    // These values are shared by the whole process, so they are set here and not left to whatever
    // an earlier test wrote. The ratio measured below depends on starting at 0.5.
    qv_MusicVolume = 0.5f;
    qv_EffectsVolume = 1.0f;
    GameSoundManager sound(system.get());
    EXPECT_EQ(GameSoundManager::Get(), &sound);
    sound.SetPlayList({"low", "high"});
    ASSERT_TRUE(sound.PlayMusic("low"));
    EXPECT_TRUE(sound.musicRequested);
    // A tenth of a second of music, rendered three times over: it loops.
    const std::vector<float> half = Render(13230);
    EXPECT_TRUE(sound.IsMusicPlaying());
    // The last 8192 values of the 13230 rendered begin after the first pass of 4410 is over, so a
    // track that did not loop would leave silence here.
    EXPECT_NEAR(soundtest::PeakHz(std::vector<float>(half.end() - 8192, half.end()), 0, 400, 950), 440.0, 3.0);
    sound.SetMusicVolume(1.0f);
    const std::vector<float> full = Render(4096);
    // Going from 0.5 to 1.0 should double the level. Both sides are measured over 4096 values so
    // that they compare like with like.
    const double ratio = Rms(full, 0) / Rms(std::vector<float>(half.end() - 4096, half.end()), 0);
    EXPECT_NEAR(ratio, 2.0, 0.25);
    EXPECT_FLOAT_EQ(qv_MusicVolume, 1.0f);

    ASSERT_TRUE(sound.SwitchMusic());
    EXPECT_EQ(sound.CurrentMusic(), "high");
    const std::vector<float> switched = Render(8192);
    EXPECT_NEAR(soundtest::PeakHz(switched, 0, 400, 950), 880.0, 3.0);
    ASSERT_TRUE(sound.SwitchMusic());
    EXPECT_EQ(sound.CurrentMusic(), "low"); // round the list

    // Disabled music plays nothing but keeps the request; a track that is not there fails.
    sound.StopMusic();
    // Set after StopMusic, so the check that nothing is playing at the end is not upset by the
    // track from before.
    sound.musicDisabled = true;
    EXPECT_FALSE(sound.PlayMusic("high"));
    EXPECT_TRUE(sound.musicRequested);
    sound.musicDisabled = false;
    EXPECT_FALSE(sound.PlayMusic("no_such_track"));
    EXPECT_FALSE(sound.IsMusicPlaying());
}

TEST_F(GameSoundManagerTest, VolumesClampAndAVoiceOverEndsItsFlagWhenItEnds)
{
    ASSERT_TRUE(soundtest::WriteSound(folder.File("vo.wav"), soundtest::Tone(2205, 300.0f), 1, 44100, soundtest::WAV16));
    GameSoundManager sound(system.get());
    struct Case {
        float in, out;
    };
    // Both volumes are held within 0 and 1, and the setters write the limited value, not the one
    // passed in, to the program-wide variable.
    for (const Case c : {Case{-0.5f, 0.0f}, Case{1.7f, 1.0f}, Case{0.25f, 0.25f}}) {
        sound.SetEffectsVolume(c.in);
        EXPECT_FLOAT_EQ(sound.EffectsVolume(), c.out);
        EXPECT_FLOAT_EQ(qv_EffectsVolume, c.out);
        sound.SetMusicVolume(c.in);
        EXPECT_FLOAT_EQ(qv_MusicVolume, c.out);
    }
    // The menus write the program-wide value; the manager follows it on its update.
    qv_MusicVolume = 0.8f;
    sound.Update();
    EXPECT_FLOAT_EQ(sound.MusicVolume(), 0.8f);

    ASSERT_TRUE(sound.PlayVoiceOver("vo"));
    EXPECT_TRUE(sound.voiceOverPlaying);
    // 8192 samples are about 186 ms, well past the end of the sound. The test makes no Update call
    // in between, so the flag must clear without one.
    Render(8192); // past its 50 ms
    EXPECT_FALSE(sound.voiceOverPlaying);
    EXPECT_TRUE(sound.PlaySound("vo"));
    EXPECT_FALSE(sound.PlaySound("missing"));

    // Numbered sound events: 1 to 5 name our menu sounds; other numbers play nothing.
    const char* expected[] = {nullptr, "click", "click", "back", "move", "error", nullptr};
    // Runs one past each end of the named range, so 0 and 6 must give null. Null is turned into an
    // empty string on both sides to let the two be compared as text.
    for (int32_t n = 0; n <= 6; ++n) {
        const char* name = GameSoundManager::SoundEventName(n);
        EXPECT_STREQ(name ? name : "", expected[n] ? expected[n] : "") << n;
    }
    // An event whose sound file is absent returns false, although its number has a name. The same
    // call succeeds once click.wav is written.
    EXPECT_FALSE(sound.PlaySoundEvent(1)) << "no click sound in this folder";
    ASSERT_TRUE(soundtest::WriteSound(folder.File("click.wav"), soundtest::Tone(2205, 600.0f), 1, 44100, soundtest::WAV16));
    EXPECT_TRUE(sound.PlaySoundEvent(1));
    EXPECT_FALSE(sound.PlaySoundEvent(0));
    EXPECT_FALSE(sound.PlaySoundEvent(99));
}

// The message boxes' events name our box tones; a counter's step plays at its pitch.
TEST_F(GameSoundManagerTest, TheBoxEventsPlayTheirTonesAtTheirPitch)
{
    // The null rows mark numbers between and after the named ones, which must stay without a
    // sound.
    const struct {
        int32_t event;
        const char* name;
    } rows[] = {{35, "box_accept"}, {36, "click"}, {37, "back"}, {38, nullptr}, {44, "error"}, {50, nullptr}, {51, "box_keep"}, {52, "box_mulligan"}, {53, "box_step"}, {54, "box_open"}, {55, "box_close"}, {56, nullptr}};
    for (const auto& r : rows) {
        const char* name = GameSoundManager::SoundEventName(r.event);
        EXPECT_STREQ(name ? name : "", r.name ? r.name : "") << r.event;
    }
    // Every box tone is shipped.
    for (const auto& r : rows) {
        if (r.name) {
            EXPECT_TRUE(std::filesystem::exists(std::string(BRANNOC_SOURCE_DIR) + "/data/Menus/Sounds/" + r.name + ".wav")) << r.name;
        }
    }
    // Half a second of tone, so that even at 1.4 times the speed it lasts about 15750 samples,
    // longer than the 8192 rendered.
    ASSERT_TRUE(soundtest::WriteSound(folder.File("box_step.wav"), soundtest::Tone(22050, 600.0f), 1, 44100, soundtest::WAV16));
    GameSoundManager sound(system.get());
    ASSERT_TRUE(sound.PlaySoundEvent(53, 1.4f));
    EXPECT_NEAR(soundtest::PeakHz(Render(8192), 0, 400, 1200), 840.0, 6.0) << "600 Hz at 1.4";
    // The first tone is still sounding at this point; without the stop, the 840 Hz would mix into
    // the next measurement.
    system->StopAllChannels();
    ASSERT_TRUE(sound.PlaySoundEvent(53));
    EXPECT_NEAR(soundtest::PeakHz(Render(8192), 0, 400, 1200), 600.0, 6.0) << "at its own pitch";
}

TEST(GameSoundManager, WithoutASoundSystemEveryCallKeepsItsStateAndPlaysNothing)
{
    // With no sound system the calls must still be harmless and keep their bookkeeping: the music
    // request is remembered, and a volume of 2 is still limited to 1.
    GameSoundManager sound(nullptr);
    EXPECT_FALSE(sound.PlayMusic("anything"));
    EXPECT_TRUE(sound.musicRequested);
    EXPECT_FALSE(sound.PlayVoiceOver("vo"));
    EXPECT_FALSE(sound.SwitchMusic());
    sound.SetMusicVolume(2.0f);
    EXPECT_FLOAT_EQ(sound.MusicVolume(), 1.0f);
}

// ---- the way out ---------------------------------------------------------------------------------

TEST(ExitProgram, RunsItsStepsOnceInReverseOrderAndEndsWithTheCode)
{
    // In this style the child process starts the test program afresh instead of carrying on from a
    // fork, so threads started by other tests cannot disturb it.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The body runs in the child, so the steps it adds do not pile up in this process. The
    // engine's step is added first and must run last, as the expected order of the text shows. In
    // the second case the step added last runs first and leaves with 5, so the earlier step prints
    // nothing and the outer 0 is dropped.
    EXPECT_EXIT(
        {
            AddExitProgramStep([] { std::fputs("engine down\n", stderr); });
            AddExitProgramStep([] { std::fputs("storefront down\n", stderr); });
            ExitProgram(3);
        },
        ::testing::ExitedWithCode(3), "storefront down\nengine down\n");
    // A way out taken while the shut-down runs ends the process at once with its own code.
    EXPECT_EXIT(
        {
            AddExitProgramStep([] { std::fputs("never reached\n", stderr); });
            AddExitProgramStep([] { ExitProgram(5); });
            ExitProgram(0);
        },
        ::testing::ExitedWithCode(5), "^$");
}

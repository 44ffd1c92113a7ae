/*
 * Turns config.cfg text into settings and back, and picks the display settings and language to
 * start with. Load reads a file and hands its text to Parse, which checks a known key's value
 * before storing it, so a refused one leaves the field as it was. Format writes the fields out in
 * a form Parse accepts, and Save puts that text on disk. The player's option and number keys go
 * through two tables that Parse and the setters share. The language choice falls through three
 * sources, with 0 meaning that a source has none.
 */
#include "game/shell/GameConfig.h"

#include "engine/system/Language.h"

#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

namespace {

// Blank text gives an empty string. Removing "\r" as well lets files with Windows line ends parse
// the same way.
std::string trim(const std::string& text)
{
    const size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return {};
    const size_t last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

// A whole decimal number within [low, high].
bool parseInt(const std::string& text, int32_t low, int32_t high, int32_t& out)
{
    // Wider than the result, so a number such as 3000000000 is read whole and then refused by the
    // range test instead of being cut down to 32 bits.
    int64_t value = 0;
    const char* begin = text.data();
    const char* end = begin + text.size();
    // from_chars takes a minus sign but no plus sign, so a leading plus is stepped over here.
    if (begin != end && *begin == '+') ++begin;
    const auto [stop, error] = std::from_chars(begin, end, value);
    // Text left over after the digits refuses the whole value, so "12px" is not read as 12. On
    // failure out is not written, and callers rely on that to keep their old value.
    if (error != std::errc() || stop != end || begin == end || value < low || value > high) return false;
    out = int32_t(value);
    return true;
}

// Ties a key to its inclusive range and to the member it sets, so Parse can handle plain integer
// fields in one loop.
struct IntKey {
    const char* name;
    int32_t low, high;
    int32_t GameConfig::*field;
};

} // namespace

RecommendedSettings RecommendGraphicsSettings(float desktopAspect, float graphicsScore)
{
    RecommendedSettings out;
    // The tolerance admits near ratios: 1366x768 is 1.7786, within 0.001 of 16:9, and gets
    // 1280x720. A ratio that matches neither test keeps the record's default size.
    if (std::fabs(desktopAspect - 1.6f) < 0.001f) {
        out.width = 1280;
        out.height = 800;
    } else if (std::fabs(desktopAspect - 1.7777778f) < 0.001f) {
        out.width = 1280;
        out.height = 720;
    }
    const float s = graphicsScore;
    // The comparisons are strict, so a score of exactly 4 gives 2 and exactly 3 gives 1. Zero and
    // below fall through to the last 3.
    out.shadows = s > 4.0f ? 3 : s > 3.0f ? 2
                             : s > 0.0f   ? 1
                                          : 3;
    if (s > 0.0f && s <= 3.0f) out.antiAliasing = out.levelOfDetail = 1;
    // Written as a negation so that a NaN score counts as unknown too. Detail keeps its default of
    // 2 here, unlike for a low score.
    if (!(s > 0.0f)) out.antiAliasing = 1;
    return out;
}

int SmoothingSamples(int32_t antiAliasing)
{
    // Indexed by level. Parse accepts aa_mode up to 16, so the clamp to 3 keeps the index inside
    // the table: level 7 gives 8 samples.
    static constexpr int samples[] = {0, 2, 4, 8};
    return antiAliasing <= 0 ? 0 : samples[std::min(antiAliasing, 3)];
}

std::string GameConfigFolder()
{
    const char* config = std::getenv("XDG_CONFIG_HOME");
    // An empty or relative value is passed over as if unset, so the folder never depends on the
    // current directory.
    if (config && config[0] == '/') return (std::filesystem::path(config) / "Brannoc").string();
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/') return (std::filesystem::path(home) / ".config" / "Brannoc").string();
    return {};
}

GameConfig::LoadResult GameConfig::Load(const std::string& path, std::vector<std::string>& log)
{
    std::error_code code;
    const auto status = std::filesystem::status(path, code);
    // Tested before code, because the status call may also set code for a file that does not
    // exist, and that case must not end up as UNREADABLE.
    if (status.type() == std::filesystem::file_type::not_found) return MISSING;
    std::ifstream in(path, std::ios::binary);
    // Opening a directory for reading can succeed on Linux, so the stream's state alone would not
    // turn one away.
    if (code || !std::filesystem::is_regular_file(status) || !in) {
        log.push_back("config.cfg: cannot read " + path + "; the recommended settings are used and the file is left as it is");
        return UNREADABLE;
    }
    std::stringstream text;
    // With an empty file this sets the fail state on text, not on in, so the file still counts as
    // LOADED and simply holds no keys.
    text << in.rdbuf();
    if (in.bad()) {
        log.push_back("config.cfg: cannot read " + path + "; the recommended settings are used and the file is left as it is");
        return UNREADABLE;
    }
    Parse(text.str(), log);
    return LOADED;
}

void GameConfig::Parse(const std::string& text, std::vector<std::string>& log)
{
    // The same ranges as the options screens allow; a depth other than 16 or 32 is refused below.
    static const IntKey ints[] = {
        {"depth", 16, 32, &GameConfig::depth},
        {"reflections", 0, 1, &GameConfig::reflections},
        {"NumShadow", 0, 8, &GameConfig::numShadow},
        {"ShadowQual", 0, 8, &GameConfig::shadowQuality},
    };
    // Only this list is emptied. The other fields keep what they held, so text parsed into a used
    // object is laid over the earlier values, while unknown keys are not gathered twice.
    unknown.clear();
    std::istringstream lines(text);
    std::string line;
    // The lines are collected first so that a key without a value can look one line ahead.
    std::vector<std::string> all;
    while (std::getline(lines, line)) all.push_back(line);
    for (size_t n = 0; n < all.size(); ++n) {
        const std::string current = trim(all[n]);
        if (current.empty()) continue;
        if (current[0] != '[') {
            log.push_back("config.cfg: line " + std::to_string(n + 1) + " has no [key]; ignored");
            continue;
        }
        const size_t close = current.find(']');
        // A bracket at position 1 means "[]", an empty key, which is refused like a missing one.
        if (close == std::string::npos || close == 1) {
            log.push_back("config.cfg: line " + std::to_string(n + 1) + " has no [key]; ignored");
            continue;
        }
        const std::string key = current.substr(1, close - 1);
        std::string value = trim(current.substr(close + 1));
        // A value on the next line when this one has none (and the next is no key).
        if (value.empty() && n + 1 < all.size()) {
            // Just the very next line is looked at. If it is blank or starts another key, the
            // value stays empty and goes on to the checks below.
            const std::string next = trim(all[n + 1]);
            if (!next.empty() && next[0] != '[') {
                value = next;
                // Steps over the line just used, which would otherwise be logged as having no
                // [key].
                ++n;
            }
        }
        auto refuse = [&](const std::string& kept) {
            log.push_back("config.cfg: bad value '" + value + "' for " + key + "; kept " + kept);
        };
        int32_t number = 0;
        if (key == "width" || key == "height") {
            int32_t& field = key == "width" ? display.width : display.height;
            if (parseInt(value, 320, 16384, number)) field = number;
            else refuse(std::to_string(field));
        } else if (key == "refresh") {
            if (parseInt(value, 0, 1000, number)) display.refresh = uint32_t(number);
            else refuse(std::to_string(display.refresh));
        } else if (key == "aa_mode") {
            if (parseInt(value, 0, 16, number)) display.antiAliasing = number;
            else refuse(std::to_string(display.antiAliasing));
        } else if (key == "fullscreen") {
            // The key and the field have opposite senses: "[fullscreen] 1" stores windowed as
            // false. The refusal message and Format turn it back into the key's sense.
            if (parseInt(value, 0, 1, number)) display.windowed = number == 0;
            else refuse(display.windowed ? "0" : "1");
        } else if (key == "quality") {
            if (parseInt(value, 0, 8, number)) display.levelOfDetail = number;
            else refuse(std::to_string(display.levelOfDetail));
        } else if (key == "SFX") {
            if (parseInt(value, 0, 1, number)) display.sfxDetail = number;
            else refuse(std::to_string(display.sfxDetail));
        } else if (key == "language") {
            // Text that is not a number in range is tried as a language code next, and is refused
            // only when that gives 0 as well.
            if (parseInt(value, 1, QV_LANGUAGE_LAST, number)) language = number;
            else if (const int type = qv_LanguageTypeOfCode(value); type != 0) language = type;
            else refuse(language ? std::to_string(language) : "the stored or system language");
        } else if (key == "hires" || key == "gamepad1" || key == "gamepad2" || key == "Sysrank") {
            Optional& field = key == "hires" ? hires : key == "gamepad1" ? gamepad1
                                                   : key == "gamepad2"   ? gamepad2
                                                                         : sysrank;
            // Setting present together with the value is what makes Format write the key later. A
            // refused value leaves both as they were.
            if (parseInt(value, -1000000, 1000000, number)) field = {true, number};
            else refuse(field.present ? std::to_string(field.value) : "none");
        } else if (key == "music_volume" || key == "effects_volume") {
            Optional& field = key == "music_volume" ? musicVolume : effectsVolume;
            if (parseInt(value, 0, 100, number)) field = {true, number};
            else refuse(field.present ? std::to_string(field.value) : "the default volume");
        } else if (std::find(PLAYER_OPTION_KEYS().begin(), PLAYER_OPTION_KEYS().end(), key) != PLAYER_OPTION_KEYS().end()) {
            // The branch has already found the key in the list, so the setter cannot refuse it and
            // its result is not needed.
            if (parseInt(value, 0, 1, number)) SetPlayerOption(key, number != 0);
            else refuse("the default");
        } else if (const auto k = std::find_if(PLAYER_NUMBER_KEYS().begin(), PLAYER_NUMBER_KEYS().end(),
                                               [&](const NumberKey& n) { return key == n.name; });
                   k != PLAYER_NUMBER_KEYS().end()) {
            if (parseInt(value, k->low, k->high, number)) SetPlayerNumber(key, number);
            else refuse("the default");
        } else {
            bool known = false;
            for (const IntKey& k : ints) {
                if (key != k.name) continue;
                known = true;
                int32_t& field = this->*k.field;
                // The range for depth runs from 16 to 32, so the extra test is what refuses values
                // between them, such as 24.
                if (parseInt(value, k.low, k.high, number) && (key != "depth" || number == 16 || number == 32)) field = number;
                else refuse(std::to_string(field));
            }
            if (!known) unknown.emplace_back(key, value);
        }
    }
    // Worked out after all lines, since width and height may come in either order. 1280x800 gives
    // 1.6 and counts as wide; 1024x768 gives 1.33 and does not. The height test guards the
    // division.
    display.widescreen = display.height > 0 && float(display.width) / float(display.height) > 1.5f;
}

std::string GameConfig::Format() const
{
    std::string out;
    auto put = [&out](const std::string& key, const std::string& value) { out += "[" + key + "] " + value + "\n"; };
    put("width", std::to_string(display.width));
    put("height", std::to_string(display.height));
    put("refresh", std::to_string(display.refresh));
    put("aa_mode", std::to_string(display.antiAliasing));
    put("depth", std::to_string(depth));
    put("fullscreen", display.windowed ? "0" : "1");
    put("reflections", std::to_string(reflections));
    // Leaving out 0 keeps the language unchosen, so ChooseLanguage still falls through to the
    // stored or system one at the next start.
    if (language != 0) put("language", std::to_string(language));
    put("quality", std::to_string(display.levelOfDetail));
    put("SFX", std::to_string(display.sfxDetail));
    put("NumShadow", std::to_string(numShadow));
    put("ShadowQual", std::to_string(shadowQuality));
    const std::pair<const char*, const Optional*> optional[] = {
        {"hires", &hires}, {"gamepad1", &gamepad1}, {"gamepad2", &gamepad2}, {"Sysrank", &sysrank}, {"music_volume", &musicVolume}, {"effects_volume", &effectsVolume}};
    for (const auto& [key, field] : optional)
        if (field->present) put(key, std::to_string(field->value));
    for (const auto& [key, on] : playerOptions) put(key, on ? "1" : "0");
    for (const auto& [key, value] : playerNumbers) put(key, std::to_string(value));
    // Unknown keys keep their order among themselves but move behind the known ones. One with an
    // empty value stays empty when read back, because the line after it starts with a bracket.
    for (const auto& [key, value] : unknown) put(key, value);
    return out;
}

// Names are matched with their case. A name added here also needs an entry in PlayerOptionBit, or
// PlayerOptionBits leaves it out.
const std::vector<std::string>& GameConfig::PLAYER_OPTION_KEYS()
{
    static const std::vector<std::string> keys = {"show_subtitles", "Hints", "Tips", "combat_anim", "enable_card_animations",
                                                  "auto_assign_damage", "simple_targeting", "hold_priority", "zoom_played_cards",
                                                  "always_use_optional_abilities", "browse_entire_library", "dynamic_loading_screens",
                                                  "Vibration", "enable_foils", "opt_out_of_metrics", "enable_voice",
                                                  "push_to_talk", "camera_enable", "facebook_status"};
    return keys;
}

// Both ends of a range are allowed. Parse and SetPlayerNumber test against the same entries, so a
// number kept through them reads back from the file.
const std::vector<GameConfig::NumberKey>& GameConfig::PLAYER_NUMBER_KEYS()
{
    static const std::vector<NumberKey> keys = {{"ai_difficulty", 0, 3}, {"first_sort", 0, 5}, {"second_sort", 0, 5}, {"Tutorial_voiceover_volume", 0, 100}, {"persona_id", 0, 255}, {"title_id", 0, 255}, {"camera_zoom", 0, 4}, {"shadows", 0, 3}};
    return keys;
}

bool GameConfig::SetPlayerNumber(const std::string& key, int32_t value)
{
    const auto k = std::find_if(PLAYER_NUMBER_KEYS().begin(), PLAYER_NUMBER_KEYS().end(), [&](const NumberKey& n) { return key == n.name; });
    if (k == PLAYER_NUMBER_KEYS().end() || value < k->low || value > k->high) return false;
    // A kept entry is changed in place, so a key occurs once in the list and holds its position in
    // the written file.
    for (auto& [name, kept] : playerNumbers)
        if (name == key) {
            kept = value;
            return true;
        }
    playerNumbers.emplace_back(key, value);
    return true;
}

int32_t GameConfig::PlayerOptionBit(const std::string& key)
{
    // The profile options' bits (the options exchange's table).
    static const std::pair<const char*, int32_t> bits[] = {
        {"show_subtitles", 27}, {"Hints", 12}, {"Tips", 11}, {"combat_anim", 7}, {"enable_card_animations", 28}, {"auto_assign_damage", 8}, {"simple_targeting", 9}, {"hold_priority", 1}, {"zoom_played_cards", 10}, {"always_use_optional_abilities", 30}, {"browse_entire_library", 6}, {"dynamic_loading_screens", 29}, {"Vibration", 0}, {"enable_foils", 20}, {"opt_out_of_metrics", 26}, {"enable_voice", 2}, {"push_to_talk", 3}, {"camera_enable", 4}, {"facebook_status", 38}};
    for (const auto& [name, bit] : bits)
        if (key == name) return bit;
    return -1;
}

void GameConfig::PlayerOptionBits(uint32_t& word, uint32_t& chosen) const
{
    word = chosen = 0;
    for (const auto& [key, on] : playerOptions) {
        const int32_t bit = PlayerOptionBit(key);
        // facebook_status has bit 38, which does not fit a 32-bit word, and shifting by 32 or more
        // is undefined. Such options are left out of both results.
        if (bit < 0 || bit >= 32) continue;
        // Chosen tells an option switched off from one never set: Hints on and Tips off give
        // chosen 0x1800 and word 0x1000.
        chosen |= 1u << bit;
        if (on) word |= 1u << bit;
    }
}

bool GameConfig::SetPlayerOption(const std::string& key, bool on)
{
    if (std::find(PLAYER_OPTION_KEYS().begin(), PLAYER_OPTION_KEYS().end(), key) == PLAYER_OPTION_KEYS().end()) return false;
    for (auto& [name, value] : playerOptions)
        if (name == key) {
            value = on;
            return true;
        }
    playerOptions.emplace_back(key, on);
    return true;
}

bool GameConfig::Save(const std::string& path, std::string& error) const
{
    namespace fs = std::filesystem;
    std::error_code code;
    const fs::path target(path);
    // A bare file name has no folder to make, so code stays clear and the check below passes.
    if (target.has_parent_path()) fs::create_directories(target.parent_path(), code);
    if (code) {
        error = "cannot make the folder of " + path + ": " + code.message();
        return false;
    }
    // The temporary lies beside the target so that the rename stays within one file system. The
    // process id keeps two running copies from writing to the same one.
    const std::string temporary = path + ".tmp" + std::to_string(::getpid());
    {
        // The inner block closes the stream before the rename.
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        const std::string text = Format();
        out.write(text.data(), std::streamsize(text.size()));
        // Pushes buffered text out now, so that a full disk shows in the stream's state tested
        // next.
        out.flush();
        if (!out) {
            error = "cannot write " + temporary;
            out.close();
            fs::remove(temporary, code);
            return false;
        }
    }
    // On POSIX systems this replaces an existing file in one step, so a reader finds either the
    // old text or the new.
    fs::rename(temporary, target, code);
    if (code) {
        // The message is built before the removal, which reuses code and would overwrite the
        // reason.
        error = "cannot replace " + path + ": " + code.message();
        fs::remove(temporary, code);
        return false;
    }
    return true;
}

void GameConfig::UseRecommended(float desktopAspect, float graphicsScore)
{
    // For a 16:9 desktop with an unknown score the result is 1280x720, smoothing 0, detail 1 and
    // three shadows. Fields not set here, such as refresh and language, keep their values.
    const RecommendedSettings r = RecommendGraphicsSettings(desktopAspect, graphicsScore);
    display.width = r.width;
    display.height = r.height;
    display.windowed = true;
    // The file and the settings record hold the options screens' counts one lower.
    display.antiAliasing = r.antiAliasing - 1;
    display.levelOfDetail = r.levelOfDetail - 1;
    display.sfxDetail = r.sfxDetail ? 1 : 0;
    display.widescreen = float(r.width) / float(r.height) > 1.5f;
    // Copied without the step down by one, as this count is not 0-based in the file.
    numShadow = r.shadows;
}

int32_t ReadStoredLanguage(const std::string& folder)
{
    // Without this test an empty folder would make the path relative, and a language file in the
    // current directory would be read.
    if (folder.empty()) return 0;
    std::ifstream in(std::filesystem::path(folder) / GameConfig::LANGUAGE_FILE_NAME);
    std::string line;
    while (std::getline(in, line)) {
        const size_t equals = line.find('=');
        // Blanks around the name are allowed, and lines with another name or no equals sign are
        // skipped.
        if (equals == std::string::npos || trim(line.substr(0, equals)) != "language") continue;
        int32_t type = 0;
        // The stored setting is 1..8, the language type itself.
        if (parseInt(trim(line.substr(equals + 1)), 1, 8, type)) return qv_LanguageTypeFromSetting(type);
        // The first language line decides. If its value is bad the search ends, even when a later
        // line holds a good one.
        return 0;
    }
    return 0;
}

int32_t SystemLanguage() { return qv_SystemLanguageType(); }

int32_t ChooseLanguage(const GameConfig& config, const std::string& folder)
{
    // An explicit choice in config.cfg wins without the language file being opened.
    if (config.language != 0) return config.language;
    if (const int32_t stored = ReadStoredLanguage(folder); stored != 0) return stored;
    return SystemLanguage();
}

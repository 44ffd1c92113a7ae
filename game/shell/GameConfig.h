// GameConfig: the player's config.cfg (display mode, detail and language) and the stored
// language setting beside it, both in the user's configuration folder ($XDG_CONFIG_HOME/Brannoc,
// else ~/.config/Brannoc, or the folder "-config" names). config.cfg holds one "[key] value" per
// line; the reader also takes a value on the line after its key. The music and effects volumes
// chosen without a profile are kept here too. A missing file gives the
// recommended settings in a window; a value that is not a number of its key's range keeps its
// default and says so in the log lines; keys the reader does not know are kept in their order and
// written back unchanged. Writing goes to a temporary file in the same folder, which then
// replaces config.cfg, so a crash mid-write never leaves half a file. Headless runs never write.
//
// DisplaySettings is the display mode record the shell applies (ApplyDisplayMode) and the options
// screens read and set.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

struct DisplaySettings {
    bool windowed = true;
    int32_t width = 1280, height = 720;
    uint32_t refresh = 60;
    int32_t antiAliasing = 0;  // 0-based smoothing level: off, low, medium, high (SmoothingSamples)
    bool widescreen = true;    // width / height > 1.5
    int32_t levelOfDetail = 1; // 0-based ("quality" in config.cfg)
    int32_t sfxDetail = 1;     // non-zero: the cards' full effects
};

// The samples a pixel is drawn with at a 0-based smoothing level: off 0 (one), low 2, medium 4,
// high 8 (the device lowers a count its driver does not offer to the largest it does).
int SmoothingSamples(int32_t antiAliasing);

// What the recommended set-up is for a desktop's aspect ratio and the graphics score (0 when
// unknown): 1024x768 at 4:3 (and any ratio not listed), 1280x800 at 16:10, 1280x720 at 16:9;
// full screen; anti-aliasing and detail 2 (1 when 0 < score <= 3); shadows 3 above 4, 2 above 3,
// 1 above 0 and 3 for an unknown score. An unknown score gets smoothing 1 (off): the machine may
// draw with the processor, where each sample costs as much as a pixel. The counts are the
// options screens' 1-based ones.
struct RecommendedSettings {
    int32_t width = 1024, height = 768;
    bool windowed = false;
    int32_t antiAliasing = 2, levelOfDetail = 2;
    bool sfxDetail = true;
    int32_t shadows = 3;
};
RecommendedSettings RecommendGraphicsSettings(float desktopAspect, float graphicsScore);

// $XDG_CONFIG_HOME/Brannoc when XDG_CONFIG_HOME is absolute, else $HOME/.config/Brannoc; empty
// when neither can be formed.
std::string GameConfigFolder();

class GameConfig {
public:
    static constexpr const char* FILE_NAME = "config.cfg";
    // The stored language setting ("language=N", N the setting 1..8) beside config.cfg.
    static constexpr const char* LANGUAGE_FILE_NAME = "language.cfg";

    DisplaySettings display;
    int32_t depth = 32;
    int32_t reflections = 1;
    int32_t language = 0; // 0: not chosen in config.cfg
    int32_t numShadow = 3;
    int32_t shadowQuality = 1;
    // Taken by the reader and written back only when the file had them.
    struct Optional {
        bool present = false;
        int32_t value = 0;
    };
    Optional hires, gamepad1, gamepad2, sysrank;
    // The sound volumes in percent (0..100) a player chose without a profile ("music_volume",
    // "effects_volume"); written once chosen.
    Optional musicVolume, effectsVolume;
    // The on/off options a player chose without a profile (subtitles, hints, the duel's toggles),
    // by their property name (PLAYER_OPTION_KEYS), in the order they were kept; written once chosen.
    std::vector<std::pair<std::string, bool>> playerOptions;
    static const std::vector<std::string>& PLAYER_OPTION_KEYS();
    // The profile option bit a key of that list stands for (-1 for another name).
    static int32_t PlayerOptionBit(const std::string& key);
    // The kept options as option bits 0..31: the word and which bits were chosen.
    void PlayerOptionBits(uint32_t& word, uint32_t& chosen) const;
    // Keeps an option's value (replacing one kept before); false for a name not in the list.
    bool SetPlayerOption(const std::string& key, bool on);
    // The numbered options a player chose without a profile (the computer's difficulty, the
    // card sorts, the voice-over volume in percent, the persona and title, the camera's zoom),
    // by property name (PLAYER_NUMBER_KEYS), in the order they were kept; written once chosen.
    std::vector<std::pair<std::string, int32_t>> playerNumbers;
    struct NumberKey {
        const char* name;
        int32_t low, high;
    };
    static const std::vector<NumberKey>& PLAYER_NUMBER_KEYS();
    // Keeps a numbered option (replacing one kept before); false for a name not in the list or a
    // value outside its range (nothing kept).
    bool SetPlayerNumber(const std::string& key, int32_t value);
    // Keys the reader does not know, with their value text, in file order.
    std::vector<std::pair<std::string, std::string>> unknown;

    enum LoadResult { LOADED,
                      MISSING,
                      UNREADABLE };
    // Reads path. MISSING when there is no such file, UNREADABLE (with a log line) when it cannot
    // be read: the settings are then untouched, and such a file must not be written over. Each
    // refused value adds a log line.
    LoadResult Load(const std::string& path, std::vector<std::string>& log);
    // Parses the text of a file; the log gets one line per refused value.
    void Parse(const std::string& text, std::vector<std::string>& log);
    std::string Format() const;
    // Writes through a temporary and a rename; false with the reason.
    bool Save(const std::string& path, std::string& error) const;
    // The settings of a first start: the recommended mode and detail, in a window.
    void UseRecommended(float desktopAspect, float graphicsScore);
};

// The language type stored in the language file of the folder, 0 when there is none or it holds
// no valid type.
int32_t ReadStoredLanguage(const std::string& folder);
// The language of the system from LC_ALL, LC_MESSAGES or LANG (the first set); English when it
// names no language of ours.
int32_t SystemLanguage();
// The start-up's choice: config.cfg's language, else the stored setting, else the system's.
int32_t ChooseLanguage(const GameConfig& config, const std::string& folder);

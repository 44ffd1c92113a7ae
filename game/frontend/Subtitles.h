// CSubtitles: the timed subtitles under the front end's full-screen movies (script object
// "Subtitles", class "_CSubtitles"). A movie's subtitle file sits beside it, one per language
// ("MOVIES\SUBTITLES\<file><_LANG>.xml"): every element named SUBTITLE is an entry with
// attributes start and end (seconds, decimal text) and text; other elements and attributes are
// ignored, an entry without text (or with a start or end that is not a number) is dropped, and
// entries keep the file's order.
//
// What a caller must know:
// - One instance at a time registers itself as the singleton (Get) and clears it when it goes.
// - Start(movie name): for a name the movie table holds, the entries are read again (a file that
//   is missing, malformed or truncated gives none and a log line), the font is loaded once (by
//   the language: Japanese, Korean, Russian or the rest's own font and scale; the default font
//   when that font is not there), and drawing starts: Draw becomes the movie layer's frame hook.
//   Stop ends drawing and removes the hook; the entries stay, so GetActiveSubtitle still answers.
// - Update, once a frame: the current entry is none unless a file is loaded, the primary profile
//   has subtitles on, and a movie is playing; then at t = the movie's frame / 30 seconds it is
//   the first entry with start <= t <= end.
// - Draw: the current entry's text in white, centred at half the screen width and 85 % of its
//   height, wrapped to 85 % of its width.
// - Script methods: "GetActiveSubtitle"() -> widestr or nil, "Start"(movie name), "Stop"().
// - Main thread only.
#pragma once

#include "engine/script/LuaClass.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct qvFont;

struct SubtitleEntry {
    float start = 0.0f; // seconds
    float end = 0.0f;
    std::wstring text;
};

class CSubtitles : public CLuaClass<CSubtitles> {
public:
    static constexpr float FRAMES_PER_SECOND = 30.0f; // our clips are made at 30 frames a second
    static constexpr int SUBTITLES_OPTION_BIT = 27;   // the profile option that turns them on
    static constexpr uint32_t COLOUR = 0xffffffffu;

    struct Services {
        std::function<int32_t()> language;   // the current "languageDefines" number
        std::function<bool()> subtitlesOn;   // the primary profile exists and has them on
        std::function<int64_t()> movieFrame; // the playing movie's frame; negative: none playing
    };

    explicit CSubtitles(Services services);
    ~CSubtitles() override;
    CSubtitles(const CSubtitles&) = delete;
    CSubtitles& operator=(const CSubtitles&) = delete;
    static CSubtitles* Get();

    void Publish(IStack& stack) { Register(stack, this); }
    static const char* LuaClassName() { return "_CSubtitles"; }
    static const char* LuaGlobalName() { return "Subtitles"; }
    static const LuaMethodEntry<CSubtitles>* LuaMethods();

    // The entries of a subtitle file (a host or data path); false, no entries and a log line when
    // it cannot be read.
    bool LoadFile(const std::string& path);
    void Start(const std::string& movieName);
    void Stop();
    void Update();
    void Draw();

    bool Active() const { return m_active; }
    bool Drawing() const { return m_drawing; }
    const std::vector<SubtitleEntry>& Entries() const { return m_entries; }
    const SubtitleEntry* Current() const { return m_current >= 0 ? &m_entries[size_t(m_current)] : nullptr; }
    const qvFont* Font() const { return m_font; }
    float Scale() const { return m_scale; }

    int GetActiveSubtitle(IStack& stack);
    int Start(IStack& stack);
    int Stop(IStack& stack);

private:
    void loadFont();
    void installHook(bool on);

    Services m_services;
    qvFont* m_font = nullptr; // one reference when loaded by name
    bool m_ownFont = false;
    float m_scale = 0.65f;
    uint32_t m_blend = 0;
    bool m_active = false;
    bool m_drawing = false;
    bool m_hooked = false;
    int m_current = -1;
    std::vector<SubtitleEntry> m_entries;
};

// The subtitle font and its scale for a "languageDefines" number.
struct SubtitleFont {
    const char* name;
    float scale;
};
SubtitleFont qv_Subtitles_FontFor(int32_t language);

// FontRegistry: the duel presentation's fonts by reference name. One definition file per
// language (\CONTENT\CONFIGS\FONT_DEFINITION_US.XML, _JA, _KO, _RU) lists the fonts: each
// FONT element names its font file (PATH), one or more reference names (REF_NAME) and optional
// spacing, offset and internal scaling. Load reads the file, loads or clones each definition's
// font into its own numbered slot (10 upwards) and applies the values; FindFont answers by
// reference name without regard to case.
//
// What a caller must know:
// - A name nobody declared, a definition whose font file did not load, and every name after a
//   missing or malformed file answer null: the caller draws with its own default
//   (qv_Font_GetDefault).
// - Two definitions declaring one name: the first in the file wins.
// - Slots stop at the engine's number table (QV_FONT_NUMBERS): a definition past it still gets
//   its font, but no number, and the registry records a report naming the file and the path.
// - Japanese ties CARD_NAME to CARD_NAME_RUBY as its ruby font (scale 0.8).
// - Main thread only; one registry at a time, reached through FontRegistry::Get().
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct qvFont;

namespace GFX {

struct FontDefinition {
    qvFont* font = nullptr; // one reference held
    float spacingH = 0.0f, spacingV = 0.0f;
    bool spacingHSet = false, spacingVSet = false;
    float offsetH = 0.0f, offsetV = 0.0f;
    bool offsetHSet = false, offsetVSet = false;
    float internalScalingH = -1.0f, internalScalingV = -1.0f; // -1: not given
    bool duplicate = false;
    int32_t slot = -1;                              // the font number given at loading, -1 when none
    std::string path;                               // upper-cased
    std::map<uint32_t, std::string> referenceNames; // by qv_HashFileName
};

class FontRegistry {
public:
    static constexpr int32_t FIRST_SLOT = 10;
    static constexpr float RUBY_SCALE = 0.8f;

    FontRegistry();
    ~FontRegistry();
    FontRegistry(const FontRegistry&) = delete;
    FontRegistry& operator=(const FontRegistry&) = delete;

    static FontRegistry* Get();
    // The definition file of a language type (qvLanguageType).
    static std::string FileNameFor(int32_t language);

    // Clears, then reads the current language's file and loads its fonts.
    void Load();
    // The same from a named file (a data path) or from a text in memory.
    void LoadFile(const std::string& path);
    void LoadText(std::string_view text, const std::string& sourceName, int32_t language);
    void Clear();

    qvFont* FindFont(const char* name) const;
    qvFont* FindFontW(const wchar_t* name) const;

    const std::vector<std::unique_ptr<FontDefinition>>& Definitions() const { return m_definitions; }
    // What the last load reported (a file that did not parse, a slot past the table), one line
    // each; empty after a clean load.
    const std::vector<std::string>& Reports() const { return m_reports; }

private:
    void LoadFonts(const std::string& sourceName, int32_t language);

    std::vector<std::unique_ptr<FontDefinition>> m_definitions;
    std::vector<std::string> m_reports;
};

} // namespace GFX

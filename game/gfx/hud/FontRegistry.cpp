/*
 * Reads a language's font definitions from XML, creates an engine font for each definition that
 * has a path, and finds fonts by reference name. Loading has two stages: DefinitionReader collects
 * the definitions during the parse, then LoadFonts goes through them in file order, because a
 * font's slot depends on its place. Each load starts with Clear, which releases the fonts of the
 * load before, so a pointer from FindFont must not be kept across a reload. Problems gather in
 * m_reports and do not stop the remaining fonts.
 */
#include "game/gfx/hud/FontRegistry.h"

#include "engine/data/Xml.h"
#include "engine/data/XmlHandler.h"
#include "engine/render/Font.h"
#include "engine/system/Hash.h"
#include "engine/system/Language.h"
#include "engine/system/Log.h"
#include "engine/system/Strings.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <string>

namespace GFX {

namespace {

// The registry constructed last, or null; it is not owned here.
FontRegistry* g_registry = nullptr;

std::string Upper(std::string text)
{
    // The cast matters: std::toupper is undefined for negative values, which a plain char above
    // 127 can have.
    for (char& c : text)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

bool SameName(const std::string& a, const char* b)
{
    const size_t n = std::char_traits<char>::length(b);
    // Equal lengths are settled first, so the loop can index both strings with the same i.
    if (a.size() != n)
        return false;
    for (size_t i = 0; i < n; ++i)
        if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// The value of an attribute by name without regard to case, or null.
const std::string* Attribute(const QV::XMLAttributes<std::string>& attributes, const char* name)
{
    for (int i = 0; i < attributes.getLength(); ++i)
        if (SameName(attributes.getQName(i), name))
            return &attributes.getValue(i);
    return nullptr;
}

// Returns false and leaves out untouched when there is no number, so callers can pass a field that
// already holds its default. Text after the number is ignored: " +1.5px" gives 1.5.
bool ReadFloat(const std::string* text, float& out)
{
    if (text == nullptr)
        return false;
    size_t start = 0;
    while (start < text->size() && std::isspace(static_cast<unsigned char>((*text)[start])))
        ++start;
    // std::from_chars accepts neither leading blanks nor a plus sign, so both are skipped by hand.
    if (start < text->size() && (*text)[start] == '+')
        ++start;
    float value = 0.0f;
    const auto [end, error] = std::from_chars(text->data() + start, text->data() + text->size(), value);
    (void)end;
    if (error != std::errc())
        return false;
    out = value;
    return true;
}

class DefinitionReader : public QV::XMLHandler<std::string> {
public:
    explicit DefinitionReader(std::vector<std::unique_ptr<FontDefinition>>& out) : m_out(out) {}

    void startElement(const std::string&, const std::string&, const std::string& name,
                      const QV::XMLAttributes<std::string>& attributes) override
    {
        // Elements before this one are ignored.
        if (SameName(name, "FONT_DEFINITIONS")) {
            m_inside = true;
            return;
        }
        if (!m_inside)
            return;
        if (SameName(name, "FONT")) {
            m_out.push_back(std::make_unique<FontDefinition>());
            return;
        }
        // The elements below describe the FONT opened last; with none opened yet there is nothing
        // to fill.
        if (m_out.empty() || attributes.getLength() == 0)
            return;
        FontDefinition& d = *m_out.back();
        if (SameName(name, "REF_NAME")) {
            // The name is taken from the first attribute, whatever that is called. A font may have
            // several names, and emplace keeps the first one stored under a hash.
            const std::string value = Upper(attributes.getValue(0));
            d.referenceNames.emplace(qv_HashFileName(value), value);
        } else if (SameName(name, "PATH")) {
            if (const std::string* path = Attribute(attributes, "string"))
                d.path = Upper(*path);
            if (const std::string* duplicate = Attribute(attributes, "duplicate")) {
                float value = 0.0f;
                // The value is cut to a whole number: "1" turns the flag on, while "0", "0.5" and
                // text without a number turn it off.
                d.duplicate = ReadFloat(duplicate, value) && int32_t(value) != 0;
            }
        } else if (SameName(name, "SPACING")) {
            // ReadFloat stands on the left so that it runs each time. A later SPACING with a
            // readable value replaces the earlier one; without one, both the value and its flag
            // stay.
            d.spacingHSet = ReadFloat(Attribute(attributes, "h"), d.spacingH) || d.spacingHSet;
            d.spacingVSet = ReadFloat(Attribute(attributes, "v"), d.spacingV) || d.spacingVSet;
        } else if (SameName(name, "OFFSET")) {
            d.offsetHSet = ReadFloat(Attribute(attributes, "h"), d.offsetH) || d.offsetHSet;
            d.offsetVSet = ReadFloat(Attribute(attributes, "v"), d.offsetV) || d.offsetVSet;
        } else if (SameName(name, "INTERNAL_SCALING")) {
            ReadFloat(Attribute(attributes, "h"), d.internalScalingH);
            ReadFloat(Attribute(attributes, "v"), d.internalScalingV);
        }
    }

private:
    std::vector<std::unique_ptr<FontDefinition>>& m_out;
    bool m_inside = false;
};

} // namespace

FontRegistry::FontRegistry()
{
    g_registry = this;
}

FontRegistry::~FontRegistry()
{
    Clear();
    // A registry constructed later may have taken over the global pointer, and then it must stay.
    if (g_registry == this)
        g_registry = nullptr;
}

FontRegistry* FontRegistry::Get()
{
    return g_registry;
}

std::string FontRegistry::FileNameFor(int32_t language)
{
    const char* suffix = language == QV_LANGUAGE_JAPANESE  ? "_JA.XML"
                         : language == QV_LANGUAGE_KOREAN  ? "_KO.XML"
                         : language == QV_LANGUAGE_RUSSIAN ? "_RU.XML"
                                                           : "_US.XML";
    // Any language other than the three named above uses the US file.
    return std::string("\\CONTENT\\CONFIGS\\FONT_DEFINITION") + suffix;
}

void FontRegistry::Load()
{
    // The current language must be set before this call, as it chooses the file here and decides
    // on the ruby step in LoadFonts.
    LoadFile(FileNameFor(qv_CurrentLanguage()));
}

void FontRegistry::LoadFile(const std::string& path)
{
    Clear();
    DefinitionReader reader(m_definitions);
    if (XML2_Load(path.c_str(), reader) != 0) {
        // A file that does not open or does not parse leaves no half-read definitions.
        m_definitions.clear();
        m_reports.push_back(path + ": " + (XML2_LastError().message.empty() ? std::string("not read") : XML2_LastError().message));
        return;
    }
    LoadFonts(path, qv_CurrentLanguage());
}

void FontRegistry::LoadText(std::string_view text, const std::string& sourceName, int32_t language)
{
    Clear();
    DefinitionReader reader(m_definitions);
    if (XML2_Parse(text.data(), text.size(), reader, sourceName.c_str()) != 0) {
        // Definitions collected before the parse error are dropped, so lookups find nothing
        // instead of half a set.
        m_definitions.clear();
        m_reports.push_back(sourceName + ": " + XML2_LastError().message);
        return;
    }
    LoadFonts(sourceName, language);
}

void FontRegistry::LoadFonts(const std::string& sourceName, int32_t language)
{
    int32_t slot = FIRST_SLOT;
    for (const std::unique_ptr<FontDefinition>& owned : m_definitions) {
        FontDefinition& d = *owned;
        // A definition without a path takes no slot, but one whose font fails to load does. With
        // the second of three lacking a path, the first and third get FIRST_SLOT and FIRST_SLOT +
        // 1.
        if (d.path.empty())
            continue;
        const int32_t number = slot++;
        // Past the engine's range the font is still loaded and can be found by name, but gets no
        // number.
        const bool numbered = number < QV_FONT_NUMBERS;
        if (!numbered)
            m_reports.push_back(sourceName + ": font " + d.path + " would take slot " + std::to_string(number) +
                                ", past the engine's " + std::to_string(QV_FONT_NUMBERS));
        // A duplicate is cloned from the font already loaded under that path, if there is one, so
        // it can have its own number and settings. Otherwise it loads like any other.
        if (d.duplicate) {
            if (qvFont* loaded = qv_Font_Find(d.path.c_str()))
                d.font = qv_Font_Clone(loaded, numbered ? number : -1);
            else
                d.font = qv_Font_Load(d.path.c_str());
        } else {
            d.font = qv_Font_Load(d.path.c_str());
        }
        // A font that already carries a number keeps it.
        if (d.font != nullptr && numbered && d.font->number < 0)
            qv_Font_SetNumber(d.font, number);
        if (d.font != nullptr) {
            d.slot = numbered ? number : -1;
            if (d.spacingHSet)
                d.font->letterSpacing = d.spacingH;
            if (d.spacingVSet)
                d.font->lineSpacing = d.spacingV;
            if (d.offsetVSet && d.offsetV != 0.0f)
                d.font->baseline = d.offsetV;
        } else {
            m_reports.push_back(sourceName + ": font " + d.path + " did not load");
        }
        // -1 on either axis means no internal scaling, so both must be given. When the font did
        // not load, the scaling is applied to the default font.
        if (d.internalScalingH != -1.0f && d.internalScalingV != -1.0f) {
            qvFont* target = d.font != nullptr ? d.font : qv_Font_GetDefault();
            if (target != nullptr) {
                target->nativeScaleX = d.internalScalingH;
                target->nativeScaleY = d.internalScalingV;
                qv_Font_SetScaleXY(target, 1.0f, 1.0f);
            }
        }
    }
    if (language == QV_LANGUAGE_JAPANESE) {
        qvFont* name = FindFont("CARD_NAME");
        qvFont* ruby = FindFont("CARD_NAME_RUBY");
        // The test that the two differ keeps a font from becoming its own ruby font when both
        // names lead to the same one.
        if (name != nullptr && ruby != nullptr && name != ruby) {
            name->rubyFont = ruby;
            name->rubyFactor = RUBY_SCALE;
            ruby->rubyFactor = RUBY_SCALE;
        }
    }
    for (const std::string& line : m_reports)
        qv_ScriptLog_Printf("FontRegistry: %s", line.c_str());
}

void FontRegistry::Clear()
{
    // The ruby links are cut in a pass of their own before any release, so that no font still
    // points at a released one and no released font is touched here.
    for (const std::unique_ptr<FontDefinition>& d : m_definitions) {
        if (d->font != nullptr && d->font->rubyFont != nullptr)
            d->font->rubyFont = nullptr;
    }
    for (const std::unique_ptr<FontDefinition>& d : m_definitions)
        qv_Font_Release(d->font);
    m_definitions.clear();
    m_reports.clear();
}

qvFont* FontRegistry::FindFont(const char* name) const
{
    if (name == nullptr)
        return nullptr;
    const uint32_t hash = qv_HashFileName(name);
    // Names are compared by hash alone, and the first definition in file order wins. Its font is
    // null if it did not load, so a null result does not prove the name unknown.
    for (const std::unique_ptr<FontDefinition>& d : m_definitions)
        if (!d->referenceNames.empty() && d->referenceNames.count(hash) != 0)
            return d->font;
    return nullptr;
}

qvFont* FontRegistry::FindFontW(const wchar_t* name) const
{
    if (name == nullptr)
        return nullptr;
    const std::string narrow = qv_WStrToStr(std::wstring_view(name));
    return FindFont(narrow.c_str());
}

} // namespace GFX

/*
 * Keeps the current language type and locale kind in separate atomics and answers the rest from
 * the kLanguages table or from small mappings. qv_SetLanguage checks a type, stores it and then
 * copies it to a second atomic, from which the current language code is read; text index and path
 * tokens read the first one directly. Locale names from the environment pass through splitLocale,
 * whose parts are mapped once to a locale kind and once to a language type. The two results are
 * independent: storing a locale kind leaves the language type alone, and the reverse.
 */
#include "engine/system/Language.h"

#include "engine/system/ErrorCodes.h"

#include <atomic>
#include <cstdlib>

namespace {

std::atomic<int> g_languageType{QV_LANGUAGE_UNSET};
std::atomic<int> g_codeType{QV_LANGUAGE_UNSET}; // the type the language code was last set from
std::atomic<int> g_localeKind{QV_LOCALE_UNSET};

// ---- per-type texts --------------------------------------------------------------------------

struct LanguageRow {
    int type;
    const char* code;    // two lower-case letters
    const char* country; // two upper-case letters
    const char* locale;  // code-country
    int textIndex;       // content packs
};

// English must stay the first row, because rowOf falls back to index 0 for a type without a row,
// such as 0, 6, 7 or 9.
constexpr LanguageRow kLanguages[] = {
    {QV_LANGUAGE_ENGLISH, "en", "US", "en-US", 0},
    {QV_LANGUAGE_FRENCH, "fr", "FR", "fr-FR", 1},
    {QV_LANGUAGE_GERMAN, "de", "DE", "de-DE", 3},
    {QV_LANGUAGE_SPANISH, "es", "ES", "es-ES", 4},
    {QV_LANGUAGE_ITALIAN, "it", "IT", "it-IT", 2},
    {QV_LANGUAGE_JAPANESE, "ja", "JP", "ja-JP", 5},
    {QV_LANGUAGE_KOREAN, "ko", "KR", "ko-KR", 6},
    {QV_LANGUAGE_RUSSIAN, "ru", "RU", "ru-RU", 0},
    {QV_LANGUAGE_PORTUGUESE, "pt", "BR", "pt-BR", 0},
};

// The row of a type; every unnamed type reads as English.
const LanguageRow& rowOf(int type)
{
    for (const LanguageRow& row : kLanguages)
        if (row.type == type) return row;
    return kLanguages[0];
}

// Changes ASCII letters only and does not depend on the C locale; other bytes, UTF-8 ones
// included, pass through unchanged.
char lower(char c) { return (c >= 'A' && c <= 'Z') ? char(c + ('a' - 'A')) : c; }
char upper(char c) { return (c >= 'a' && c <= 'z') ? char(c - ('a' - 'A')) : c; }

bool equalNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (lower(a[i]) != lower(b[i])) return false;
    return true;
}

// ---- locale names ----------------------------------------------------------------------------

struct LocaleParts {
    std::string language;  // lower case, "" for "C" or an empty name
    std::string territory; // upper case, may be empty
};

// "language[_territory][.codeset][@modifier]", also with "-" before the territory.
LocaleParts splitLocale(std::string_view name)
{
    // The codeset and modifier go first, because a codeset may itself hold a "-": "C.UTF-8" must
    // become "C" before the separator search, or the language would read "c.utf".
    const size_t cut = name.find_first_of(".@");
    if (cut != std::string_view::npos) name = name.substr(0, cut);
    LocaleParts parts;
    const size_t sep = name.find_first_of("_-");
    // Without a separator sep is npos, so substr takes the whole name as the language and the
    // territory stays empty.
    for (char c : name.substr(0, sep)) parts.language.push_back(lower(c));
    if (sep != std::string_view::npos)
        for (char c : name.substr(sep + 1)) parts.territory.push_back(upper(c));
    // The language is already lower case here, so "C" and "POSIX" both match and end up as no
    // language.
    if (parts.language == "c" || parts.language == "posix") parts.language.clear();
    return parts;
}

// Expects the territory in upper case, as splitLocale leaves it; an empty or unlisted one, as from
// "en" or "en_CA", gives the US kind.
int englishKind(const std::string& territory)
{
    if (territory == "GB" || territory == "UK") return QV_LOCALE_ENGLISH_UK;
    if (territory == "IE") return QV_LOCALE_ENGLISH_IE;
    if (territory == "AU") return QV_LOCALE_ENGLISH_AU;
    if (territory == "NZ") return QV_LOCALE_ENGLISH_NZ;
    return QV_LOCALE_ENGLISH_US;
}

const char* nonEmpty(const char* value) { return (value && *value) ? value : nullptr; }

// ---- tokens ----------------------------------------------------------------------------------

constexpr std::string_view kTokens[] = {"$LANGUAGE$", "$COUNTRY$", "$LOCALE$"};

} // namespace

// ---- the language type -----------------------------------------------------------------------

int qv_SetLanguage(int type)
{
    // A rejected type returns before either atomic changes. The unnamed types 6, 7 and 9 pass and
    // later read as English.
    if (type < QV_LANGUAGE_UNSET || type > QV_LANGUAGE_LAST) return qv_Fail(QV_ERR_PARAMETER_RANGE);
    g_languageType.store(type);
    // Has to follow the store, since it copies the value just written to g_languageType.
    qv_UpdateLanguageCode();
    return QV_OK;
}

int qv_CurrentLanguage() { return g_languageType.load(); }
int qv_CurrentLanguageType() { return g_languageType.load(); }

void qv_UpdateLanguageCode() { g_codeType.store(g_languageType.load()); }

const char* qv_CurrentLanguageCode() { return rowOf(g_codeType.load()).code; }
const char* qv_LanguageCodeOf(int type) { return rowOf(type).code; }
const char* qv_LanguageCountryOf(int type) { return rowOf(type).country; }

int qv_LanguageTypeOfCode(std::string_view code)
{
    // The screenshot job files write Japanese as "jp".
    if (equalNoCase(code, "jp")) return QV_LANGUAGE_JAPANESE;
    for (const LanguageRow& row : kLanguages)
        if (equalNoCase(code, row.code)) return row.type;
    return QV_LANGUAGE_UNSET;
}

int qv_TextLanguageIndexOf(int type) { return rowOf(type).textIndex; }
int qv_TextLanguageIndex() { return qv_TextLanguageIndexOf(g_languageType.load()); }

int qv_LanguageTypeFromSetting(int setting) { return (setting >= 1 && setting <= 8) ? setting : 0; }
int qv_LanguageSettingFromType(int type) { return (type >= 1 && type <= 8) ? type : 0; }

// ---- the system locale -----------------------------------------------------------------------

std::string qv_LocaleNameFromValues(const char* lcAll, const char* lcMessages, const char* lang)
{
    // Returning value copies the text into a std::string, so the result no longer depends on the
    // environment's storage.
    for (const char* value : {lcAll, lcMessages, lang})
        if (nonEmpty(value)) return value;
    return std::string();
}

std::string qv_SystemLocaleName()
{
    return qv_LocaleNameFromValues(std::getenv("LC_ALL"), std::getenv("LC_MESSAGES"), std::getenv("LANG"));
}

// The territory counts for English only: "en_AU" gives 13, while "de-AT" and "de_DE" both give 5.
// Russian has a language type but no kind here, so "ru_RU" gives 3.
int qv_LocaleKindOf(std::string_view localeName)
{
    const LocaleParts parts = splitLocale(localeName);
    const std::string& l = parts.language;
    if (l == "en") return englishKind(parts.territory);
    if (l == "fr") return QV_LOCALE_FRENCH;
    if (l == "it") return QV_LOCALE_ITALIAN;
    if (l == "de") return QV_LOCALE_GERMAN;
    if (l == "es") return QV_LOCALE_SPANISH;
    if (l == "pt") return QV_LOCALE_PORTUGUESE;
    if (l == "ja") return QV_LOCALE_JAPANESE;
    if (l == "zh") return QV_LOCALE_CHINESE;
    if (l == "ko") return QV_LOCALE_KOREAN;
    return QV_LOCALE_ENGLISH_US;
}

int qv_LanguageTypeOfLocale(std::string_view localeName)
{
    const LocaleParts parts = splitLocale(localeName);
    // "jp" is no locale language (only the job files' code for Japanese): "ja" names Japanese here.
    if (parts.language.size() != 2 || parts.language == "jp") return QV_LANGUAGE_ENGLISH;
    // The territory is dropped: "pt_PT" gives type 12, whose table row has the country "BR".
    const int type = qv_LanguageTypeOfCode(parts.language);
    return type != QV_LANGUAGE_UNSET ? type : QV_LANGUAGE_ENGLISH;
}

int qv_SystemLocaleKind() { return qv_LocaleKindOf(qv_SystemLocaleName()); }
int qv_SystemLanguageType() { return qv_LanguageTypeOfLocale(qv_SystemLocaleName()); }

int qv_SetLocaleKind(int kind)
{
    if (kind < QV_LOCALE_UNSET || kind > QV_LOCALE_ENGLISH_NZ) return qv_Fail(QV_ERR_PARAMETER_RANGE);
    g_localeKind.store(kind);
    return QV_OK;
}

int qv_CurrentLocaleKind() { return g_localeKind.load(); }

// Needs no range check, because qv_LocaleKindOf returns named kinds only and never 0.
void qv_InitLocaleFromSystem() { g_localeKind.store(qv_SystemLocaleKind()); }

int qv_LanguageRegionOf(int localeKind)
{
    if (localeKind <= 0) return 0;
    // Kinds 13 and 14 leave here, so the switch sees 1 to 12 only. For example "en_AU" is kind 13
    // and gives 8, while "en_GB" is kind 1 and gives 3 by the default case.
    if (localeKind > 12) return 8;
    switch (localeKind) {
    case 3: return 1;
    case 10: return 4;
    case 11:
    case 12: return 7;
    default: return 3;
    }
}

int qv_GetLanguageRegion() { return qv_LanguageRegionOf(g_localeKind.load()); }

// ---- path tokens -----------------------------------------------------------------------------

const char* qv_LocaleTokenValue(std::string_view token)
{
    const LanguageRow& row = rowOf(g_languageType.load());
    // The indices follow the order of kTokens, so reordering that array means changing these tests
    // too.
    if (token == kTokens[0]) return row.code;
    if (token == kTokens[1]) return row.country;
    if (token == kTokens[2]) return row.locale;
    return nullptr;
}

std::string qv_ExpandLocaleTokens(std::string_view path)
{
    std::string out;
    // Each value is shorter than its token ("$LOCALE$" has 8 characters, "en-US" 5), so the result
    // never outgrows this reservation.
    out.reserve(path.size());
    size_t at = 0;
    while (at < path.size()) {
        bool replaced = false;
        if (path[at] == '$') {
            for (std::string_view token : kTokens) {
                // Near the end of the path substr gives a shorter piece, which simply fails to
                // match.
                if (path.substr(at, token.size()) == token) {
                    // Appending null would be undefined, so every entry of kTokens needs its own
                    // branch in qv_LocaleTokenValue.
                    out += qv_LocaleTokenValue(token);
                    // Steps over the whole token, so the inserted value is not scanned again. With
                    // French set, "ui/$LANGUAGE$/a" becomes "ui/fr/a".
                    at += token.size();
                    replaced = true;
                    break;
                }
            }
        }
        // A "$" that starts no token is copied like any other character, and the scan goes on
        // right after it.
        if (!replaced) out.push_back(path[at++]);
    }
    return out;
}

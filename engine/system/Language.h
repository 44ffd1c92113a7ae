// The current language and locale of the program.
// The language type (1..12, 0 while unset) is the one master value: the two-letter language code,
// the text-language index of content packs, the stored "language" setting (1..8) and the
// "$LANGUAGE$", "$COUNTRY$" and "$LOCALE$" path values are all derived from it. The shell chooses
// it at start-up (configuration file, else the stored setting, else the system) and sets it with
// qv_SetLanguage. Beside it the locale kind (1..14, 0 while unset) records the user's regional
// language, read on Linux from LC_ALL, LC_MESSAGES or LANG (the first one set and not empty);
// only the online services read it, through qv_GetLanguageRegion.
// Both values are atomics, so any thread may read them; the texts returned are static.
#pragma once

#include <string>
#include <string_view>

enum qvLanguageType : int {
    QV_LANGUAGE_UNSET = 0,
    QV_LANGUAGE_ENGLISH = 1,
    QV_LANGUAGE_FRENCH = 2,
    QV_LANGUAGE_GERMAN = 3,
    QV_LANGUAGE_SPANISH = 4,
    QV_LANGUAGE_ITALIAN = 5,
    QV_LANGUAGE_JAPANESE = 8,
    QV_LANGUAGE_KOREAN = 10,
    QV_LANGUAGE_RUSSIAN = 11,
    QV_LANGUAGE_PORTUGUESE = 12, // Brazilian
    QV_LANGUAGE_LAST = 12,       // 6, 7 and 9 are valid but unnamed: English for every table
};

enum qvLocaleKind : int {
    QV_LOCALE_UNSET = 0,
    QV_LOCALE_ENGLISH_UK = 1,
    QV_LOCALE_ENGLISH_IE = 2,
    QV_LOCALE_ENGLISH_US = 3, // any other English, and every language not listed
    QV_LOCALE_FRENCH = 4,     // Italian shares this kind
    QV_LOCALE_ITALIAN = 4,
    QV_LOCALE_GERMAN = 5,
    QV_LOCALE_SPANISH = 6,
    QV_LOCALE_PORTUGUESE = 9,
    QV_LOCALE_JAPANESE = 10,
    QV_LOCALE_CHINESE = 11,
    QV_LOCALE_KOREAN = 12,
    QV_LOCALE_ENGLISH_AU = 13,
    QV_LOCALE_ENGLISH_NZ = 14,
};

// ---- the language type -----------------------------------------------------------------------
// Stores type 0..12 and refreshes the language code -> 0, or 21 (nothing changes) for another value.
int qv_SetLanguage(int type);
int qv_CurrentLanguage();     // the stored type
int qv_CurrentLanguageType(); // the same value under its other name
// Sets the language code from the current type again (qv_SetLanguage already does).
void qv_UpdateLanguageCode();
// Two lower-case letters: "en", "fr", "de", "es", "it", "ja", "ko", "ru", "pt" (English for any
// unnamed type).
const char* qv_CurrentLanguageCode();
const char* qv_LanguageCodeOf(int type);
// Upper-case country of a type: "US", "FR", "DE", "ES", "IT", "JP", "KR", "RU", "BR".
const char* qv_LanguageCountryOf(int type);
// The type a language code names ("en", "FR", "ja", also "jp"), or 0 for an unknown code.
int qv_LanguageTypeOfCode(std::string_view code);

// Content packs: 1 French, 2 Italian, 3 German, 4 Spanish, 5 Japanese, 6 Korean, 0 English (also
// for every other type).
int qv_TextLanguageIndexOf(int type);
int qv_TextLanguageIndex();

// The stored "language" setting, 1..8: the type itself for types 1..8. A setting outside 1..8
// gives 0 (not set), as does a type above 8 (it cannot be stored).
int qv_LanguageTypeFromSetting(int setting);
int qv_LanguageSettingFromType(int type);

// ---- the system locale -----------------------------------------------------------------------
// The locale name that governs messages: LC_ALL, else LC_MESSAGES, else LANG, the first that is set
// and not empty; "" when none is. The three-argument form takes the values (null for unset).
std::string qv_SystemLocaleName();
std::string qv_LocaleNameFromValues(const char* lcAll, const char* lcMessages, const char* lang);
// The locale kind of a name such as "en_GB.UTF-8", "fr_CA", "de-AT" or "C" (every other, 3).
int qv_LocaleKindOf(std::string_view localeName);
// The language type of a locale name, English for a language without a type.
int qv_LanguageTypeOfLocale(std::string_view localeName);
// From the environment.
int qv_SystemLocaleKind();
int qv_SystemLanguageType();

// The stored locale kind (0 until set): qv_SetLocaleKind stores 0..14 -> 0, or 21 for another value.
int qv_SetLocaleKind(int kind);
int qv_CurrentLocaleKind();
// Reads the system locale kind and stores it.
void qv_InitLocaleFromSystem();

// The region class of a locale kind: 0 for 0; for 1..12: 3 gives 1, 10 gives 4, 11 and 12 give
// 7, every other gives 3; above 12, 8. qv_GetLanguageRegion applies it to the stored kind.
int qv_LanguageRegionOf(int localeKind);
int qv_GetLanguageRegion();

// ---- path tokens -----------------------------------------------------------------------------
// The value of "$LANGUAGE$" ("en"), "$COUNTRY$" ("US") or "$LOCALE$" ("en-US") for the current
// language type, or null for another token (the "$" signs included, matched exactly).
const char* qv_LocaleTokenValue(std::string_view token);
// path with every one of the three tokens replaced, anywhere and as often as they occur.
std::string qv_ExpandLocaleTokens(std::string_view path);

/*
 * Checks how the current language and the locale kind, two values kept for the whole process,
 * drive the codes, text indices, regions and path tokens derived from them. Most cases are tables
 * with one row per input and the expected results beside it. The pure lookups take their input as
 * arguments; the tests that set the language or the locale kind use a fixture that resets both
 * before and after.
 */
#include "engine/system/ErrorCodes.h"
#include "engine/system/Language.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

class LanguageTest : public testing::Test {
protected:
    void SetUp() override
    {
        qv_SetLanguage(QV_LANGUAGE_UNSET);
        qv_SetLocaleKind(QV_LOCALE_UNSET);
    }
    // Reset again afterwards, so that tests outside this fixture do not find a language left over
    // from here.
    void TearDown() override { SetUp(); }
};

TEST_F(LanguageTest, TypeIsTheMasterOfEveryDerivedValue)
{
    struct Case {
        int type;
        const char* code;
        const char* locale;
        int textIndex;
        int setting;
    };
    // Types 9 to 12 have no stored setting and give 0, and languages without texts of their own,
    // such as types 11 and 12, fall back to text index 0.
    const Case cases[] = {
        {1, "en", "en-US", 0, 1},
        {2, "fr", "fr-FR", 1, 2},
        {3, "de", "de-DE", 3, 3},
        {4, "es", "es-ES", 4, 4},
        {5, "it", "it-IT", 2, 5},
        {6, "en", "en-US", 0, 6},
        {8, "ja", "ja-JP", 5, 8},
        {9, "en", "en-US", 0, 0},
        {10, "ko", "ko-KR", 6, 0},
        {11, "ru", "ru-RU", 0, 0},
        {12, "pt", "pt-BR", 0, 0},
        {0, "en", "en-US", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        ASSERT_EQ(qv_SetLanguage(c.type), 0);
        EXPECT_EQ(qv_CurrentLanguage(), c.type);
        EXPECT_EQ(qv_CurrentLanguageType(), c.type);
        EXPECT_STREQ(qv_CurrentLanguageCode(), c.code);
        EXPECT_STREQ(qv_LocaleTokenValue("$LANGUAGE$"), c.code);
        EXPECT_STREQ(qv_LocaleTokenValue("$LOCALE$"), c.locale);
        // Skips the two-letter language and the dash: "pt-BR" leaves "BR".
        EXPECT_EQ(std::string(qv_LocaleTokenValue("$COUNTRY$")), std::string(c.locale + 3));
        EXPECT_EQ(qv_TextLanguageIndex(), c.textIndex);
        EXPECT_EQ(qv_LanguageSettingFromType(c.type), c.setting);
    }
}

TEST_F(LanguageTest, OutOfRangeTypesAreRefused)
{
    // Starts from German rather than the unset value, so that a refused call that still changed
    // something would show. 13 and -1 lie just outside the range.
    qv_SetLanguage(QV_LANGUAGE_GERMAN);
    EXPECT_EQ(qv_SetLanguage(13), QV_ERR_PARAMETER_RANGE);
    EXPECT_EQ(qv_SetLanguage(-1), QV_ERR_PARAMETER_RANGE);
    EXPECT_EQ(qv_CurrentLanguage(), QV_LANGUAGE_GERMAN);
    EXPECT_STREQ(qv_CurrentLanguageCode(), "de");
}

TEST_F(LanguageTest, CodesAndStoredSettingMapBackToTypes)
{
    EXPECT_EQ(qv_LanguageTypeOfCode("fr"), QV_LANGUAGE_FRENCH);
    EXPECT_EQ(qv_LanguageTypeOfCode("KO"), QV_LANGUAGE_KOREAN);
    EXPECT_EQ(qv_LanguageTypeOfCode("ja"), QV_LANGUAGE_JAPANESE);
    // Both "ja" and "jp" are accepted as bare codes, but a locale name starting with "jp" is not,
    // as the jp_JP row further down shows.
    EXPECT_EQ(qv_LanguageTypeOfCode("jp"), QV_LANGUAGE_JAPANESE);
    EXPECT_EQ(qv_LanguageTypeOfCode("xx"), QV_LANGUAGE_UNSET);
    EXPECT_EQ(qv_LanguageTypeOfCode(""), QV_LANGUAGE_UNSET);
    // Settings 1 to 8 survive the round trip. Anything outside gives type 0, so 0 and 9 cannot be
    // told apart afterwards.
    for (int setting = 1; setting <= 8; ++setting)
        EXPECT_EQ(qv_LanguageSettingFromType(qv_LanguageTypeFromSetting(setting)), setting);
    EXPECT_EQ(qv_LanguageTypeFromSetting(0), 0);
    EXPECT_EQ(qv_LanguageTypeFromSetting(9), 0);
}

TEST(LocaleName, FirstSetAndNonEmptyOfLcAllLcMessagesLang)
{
    struct Case {
        const char *all, *messages, *lang, *expected;
    };
    const Case cases[] = {
        {nullptr, nullptr, nullptr, ""},
        {nullptr, nullptr, "en_GB.UTF-8", "en_GB.UTF-8"},
        {nullptr, "fr_FR.UTF-8", "en_GB.UTF-8", "fr_FR.UTF-8"},
        {"de_DE", "fr_FR", "en_GB", "de_DE"},
        {"", "", "it_IT", "it_IT"}, // an empty value counts as unset
    };
    for (const Case& c : cases) EXPECT_EQ(qv_LocaleNameFromValues(c.all, c.messages, c.lang), c.expected);
}

TEST(LocaleName, KindRegionAndLanguageOfEachName)
{
    struct Case {
        const char* name;
        int kind, region, type;
    };
    // The encoding after the dot and the modifier after the @ do not count, nor do letter case or
    // a dash in place of the underscore. Unknown names fall back to 3, 1, 1. The kind and the
    // language type are found separately: ru_RU has the fallback kind 3 but its own type 11.
    const Case cases[] = {
        {"en_GB.UTF-8", 1, 3, 1},
        {"en_IE", 2, 3, 1},
        {"en_US.UTF-8", 3, 1, 1},
        {"en_AU.utf8", 13, 8, 1},
        {"en_NZ@euro", 14, 8, 1},
        {"en", 3, 1, 1},
        {"en_CA", 3, 1, 1},
        {"fr_FR.UTF-8", 4, 3, 2},
        {"fr_CA", 4, 3, 2},
        {"it_IT", 4, 3, 5}, // French and Italian share kind 4
        {"de_AT.UTF-8", 5, 3, 3},
        {"es_MX", 6, 3, 4},
        {"pt_BR.UTF-8", 9, 3, 12},
        {"pt_PT", 9, 3, 12},
        {"ja_JP.UTF-8", 10, 4, 8},
        {"zh_CN.GB18030", 11, 7, 1},
        {"ko_KR.UTF-8", 12, 7, 10},
        {"ru_RU.UTF-8", 3, 1, 11},
        {"nl_NL", 3, 1, 1},
        {"C", 3, 1, 1},
        {"POSIX", 3, 1, 1},
        {"C.UTF-8", 3, 1, 1},
        {"", 3, 1, 1},
        {"EN-gb", 1, 3, 1},
        {"jp_JP", 3, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(qv_LocaleKindOf(c.name), c.kind);
        EXPECT_EQ(qv_LanguageRegionOf(qv_LocaleKindOf(c.name)), c.region);
        EXPECT_EQ(qv_LanguageTypeOfLocale(c.name), c.type);
    }
}

TEST_F(LanguageTest, RegionOfTheStoredLocaleKind)
{
    // Indexed by locale kind: kind 10 gives region 4, kinds 11 and 12 give 7.
    const int regions[] = {0, 3, 3, 1, 3, 3, 3, 3, 3, 3, 4, 7, 7, 8, 8};
    for (int kind = 0; kind <= 14; ++kind) {
        ASSERT_EQ(qv_SetLocaleKind(kind), 0);
        EXPECT_EQ(qv_GetLanguageRegion(), regions[kind]) << "kind " << kind;
    }
    // The lookup accepts any number, giving 8 above the known kinds and 0 below them, while the
    // setter refuses 15.
    EXPECT_EQ(qv_LanguageRegionOf(99), 8);
    EXPECT_EQ(qv_LanguageRegionOf(-3), 0);
    EXPECT_EQ(qv_SetLocaleKind(15), QV_ERR_PARAMETER_RANGE);
}

TEST_F(LanguageTest, SystemLocaleFromTheEnvironment)
{
    const char* names[] = {"LC_ALL", "LC_MESSAGES", "LANG"};
    std::string saved[3];
    // Tells a variable that was unset from one that was empty, so that each is put back as it was.
    // The values are copied because later setenv calls may invalidate what getenv returned.
    bool had[3];
    for (int i = 0; i < 3; ++i) {
        const char* value = std::getenv(names[i]);
        had[i] = value != nullptr;
        if (value) saved[i] = value;
    }
    ::unsetenv("LC_ALL");
    ::setenv("LC_MESSAGES", "ja_JP.UTF-8", 1);
    ::setenv("LANG", "en_NZ.UTF-8", 1);
    EXPECT_EQ(qv_SystemLocaleName(), "ja_JP.UTF-8");
    EXPECT_EQ(qv_SystemLocaleKind(), QV_LOCALE_JAPANESE);
    EXPECT_EQ(qv_SystemLanguageType(), QV_LANGUAGE_JAPANESE);
    qv_InitLocaleFromSystem();
    EXPECT_EQ(qv_CurrentLocaleKind(), QV_LOCALE_JAPANESE);
    EXPECT_EQ(qv_GetLanguageRegion(), 4);
    ::unsetenv("LC_MESSAGES");
    // The environment is read again on each call: with LC_MESSAGES gone, LANG decides.
    EXPECT_EQ(qv_SystemLocaleKind(), QV_LOCALE_ENGLISH_NZ);
    for (int i = 0; i < 3; ++i) {
        if (had[i]) ::setenv(names[i], saved[i].c_str(), 1);
        else ::unsetenv(names[i]);
    }
}

TEST_F(LanguageTest, TokensAreExpandedAnywhereAndEveryTime)
{
    qv_SetLanguage(QV_LANGUAGE_PORTUGUESE);
    struct Case {
        const char *path, *expected;
    };
    // Only a full match is replaced. In "$$LOCALE$" the first dollar sign starts no token and is
    // kept, and the search goes on from the second.
    const Case cases[] = {
        {"TEXT\\$LANGUAGE$\\CARDS.XML", "TEXT\\pt\\CARDS.XML"},
        {"TEXT\\CARDS_$LOCALE$.XML", "TEXT\\CARDS_pt-BR.XML"},
        {"$COUNTRY$\\$LANGUAGE$_$COUNTRY$", "BR\\pt_BR"},
        {"$LANGUAGE$$LANGUAGE$", "ptpt"},
        {"$language$\\$OTHER$\\$", "$language$\\$OTHER$\\$"}, // exact tokens only
        {"$$LOCALE$", "$pt-BR"},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(qv_ExpandLocaleTokens(c.path), c.expected) << c.path;
    EXPECT_EQ(qv_LocaleTokenValue("$OTHER$"), nullptr);
}

} // namespace

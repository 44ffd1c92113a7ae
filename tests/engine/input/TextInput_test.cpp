// The text input method from SDL's text-editing and text-input events.
#include "InputTestSupport.h"

#include "engine/input/TextInput.h"
#include "engine/system/Language.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using inputtest::Frame;

std::wstring s_results;
int s_calls = 0;

class TextInputTest : public inputtest::InputFixture {
protected:
    void SetUp() override
    {
        InputFixture::SetUp();
        ASSERT_EQ(qv_Window_Create(320, 200, 0), 0);
        qv_IME_Initialise();
        s_results.clear();
        s_calls = 0;
        qv_IME_SetTextCallback([](const wchar_t* text, int length) {
            s_results.append(text, size_t(length));
            ++s_calls;
        });
    }
    void TearDown() override
    {
        qv_IME_SetTextCallback(nullptr);
        qv_IME_Shutdown();
        InputFixture::TearDown();
    }
    static void Editing(const char* utf8, int cursor)
    {
        SDL_Event e{};
        e.type = SDL_TEXTEDITING;
        std::snprintf(e.edit.text, sizeof e.edit.text, "%s", utf8);
        e.edit.start = cursor;
        qv_Window_HandleEvent(e);
    }
};

TEST_F(TextInputTest, CompositionFillsTheStringAndItsCursorAndTheResultGoesToTheCallback)
{
    Editing("\xE3\x81\x8B", 1); // ka
    EXPECT_TRUE(qv_IME_IsComposing());
    EXPECT_TRUE(qv_IME_IsCompositionActive());
    EXPECT_EQ(std::wstring(qv_IME_GetCompositionString()), L"\u304B");
    EXPECT_EQ(qv_IME_GetCursorPosition(), 1);
    Editing("\xE3\x81\x8B\xE3\x81\xAA", 2); // kana
    EXPECT_EQ(qv_IME_GetCompositionLength(), 2);
    EXPECT_EQ(qv_IME_GetCursorPosition(), 2);
    qv_Window_HandleEvent(TextEvent("\xE4\xBB\xAE\xE5\x90\x8D")); // the chosen result
    EXPECT_EQ(s_results, L"\u4EEE\u540D");
    EXPECT_EQ(s_calls, 1);
    EXPECT_EQ(qv_IME_GetCompositionLength(), 0);
    Frame(clock, 16);
    EXPECT_EQ(qv_Keyboard_QueuedCount(), 0); // a composition's result is not typed text
    EXPECT_EQ(qv_IME_GetCandidateCount(), 0);
}

TEST_F(TextInputTest, PlainTypingGoesToTheKeyQueueNotTheCallback)
{
    qv_Window_HandleEvent(KeyEvent(SDL_SCANCODE_Q, true));
    qv_Window_HandleEvent(TextEvent("q"));
    Frame(clock, 16);
    EXPECT_EQ(s_calls, 0);
    EXPECT_EQ(qv_Keyboard_PeekWideChar(), uint32_t('q'));
}

TEST_F(TextInputTest, EnableSwitchesTextInput)
{
    EXPECT_TRUE(qv_IME_IsEnabled());
    EXPECT_TRUE(SDL_IsTextInputActive());
    EXPECT_TRUE(qv_IME_Enable(false));
    EXPECT_FALSE(SDL_IsTextInputActive());
    EXPECT_FALSE(qv_IME_IsEnabled());
    EXPECT_EQ(qv_IME_GetState(), 0);
    EXPECT_TRUE(qv_IME_Enable(true));
    EXPECT_TRUE(SDL_IsTextInputActive());
    EXPECT_EQ(qv_IME_GetState(), 1);
    qv_IME_Shutdown();
    EXPECT_FALSE(qv_IME_Enable(true)); // not initialised
}

TEST_F(TextInputTest, TheFourEventsAfterACompositionEndAreSwallowed)
{
    Editing("\xE3\x81\x8B", 1);
    qv_Window_HandleEvent(TextEvent("\xE3\x81\x8B"));
    Editing("", 0); // the composition ends
    EXPECT_EQ(qv_IME_GetCompositionLength(), 0);
    SDL_Scancode keys[] = {SDL_SCANCODE_1, SDL_SCANCODE_2, SDL_SCANCODE_3, SDL_SCANCODE_4, SDL_SCANCODE_5};
    for (SDL_Scancode k : keys) qv_Window_HandleEvent(KeyEvent(k, true));
    Frame(clock, 16);
    for (int i = 0; i < 4; ++i) EXPECT_FALSE(qv_Keyboard_IsKeyDown(2 + i)) << i;
    EXPECT_TRUE(qv_Keyboard_IsKeyDown(6)); // the fifth passes
    EXPECT_FALSE(qv_IME_IsComposing());
    // Releases are never swallowed: a key must not stay down.
    Editing("\xE3\x81\x8B", 1);
    Editing("", 0);
    qv_Window_HandleEvent(KeyEvent(SDL_SCANCODE_5, false));
    Frame(clock, 16);
    EXPECT_FALSE(qv_Keyboard_IsKeyDown(6));
}

TEST_F(TextInputTest, TheLanguageIndicatorFollowsTheLocale)
{
    struct Case {
        const char* locale;
        wchar_t indicator;
    };
    const Case cases[] = {{"en_GB.UTF-8", L'A'}, {"ja_JP.UTF-8", wchar_t(0x3042)}, {"ko_KR.UTF-8", wchar_t(0xAC00)}, {"zh_TW.UTF-8", wchar_t(0x7E41)}, {"zh_CN.UTF-8", wchar_t(0x7B80)}};
    std::string saved = qv_SystemLocaleName();
    for (const Case& c : cases) {
        setenv("LC_ALL", c.locale, 1);
        qv_SetLocaleKind(qv_LocaleKindOf(c.locale));
        qv_IME_Shutdown();
        qv_IME_Initialise();
        EXPECT_EQ(qv_IME_GetLanguageIndicator(), c.indicator) << c.locale;
    }
    unsetenv("LC_ALL");
    qv_SetLocaleKind(0);
}

} // namespace

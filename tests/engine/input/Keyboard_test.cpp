// The keyboard from SDL events on a scripted clock: deferred releases, the character queue,
// key repeat with its characters, wide characters, the key table and the key names.
#include "InputTestSupport.h"

#include "engine/input/Keyboard.h"
#include "engine/system/Console.h"

#include <gtest/gtest.h>

namespace {

using inputtest::Frame;

class KeyboardTest : public inputtest::InputFixture {
protected:
    void SetUp() override
    {
        // The base comes first: it selects the dummy video driver and starts input before the
        // window is created.
        InputFixture::SetUp();
        // A window starts SDL's video, and with it text input: printable keys then come as text.
        ASSERT_EQ(qv_Window_Create(320, 200, 0), 0);
        // Without text input a key supplies its own character, and the tests that send text events
        // would be checking another path.
        ASSERT_TRUE(SDL_IsTextInputActive());
    }
    // The event goes straight to the window's handler, not through SDL's queue; key state and
    // characters are checked after the next Frame.
    void Press(SDL_Scancode s) { qv_Window_HandleEvent(KeyEvent(s, true)); }
    void Release(SDL_Scancode s) { qv_Window_HandleEvent(KeyEvent(s, false)); }
    // Empties the queue, so the next call returns only what has arrived since.
    std::vector<qvCharEntry> Drain()
    {
        std::vector<qvCharEntry> out;
        qvCharEntry e;
        while (qv_Keyboard_PopEntry(e)) out.push_back(e);
        return out;
    }
};

TEST_F(KeyboardTest, ScancodesBecomeClassicKeyCodes)
{
    struct Case {
        SDL_Scancode scancode;
        int code;
    };
    // The second key of a pair has the first one's code plus 128: Enter 28 and keypad Enter 156,
    // keypad 4 75 and Left 203. Keys without a code give 0.
    const Case cases[] = {
        {SDL_SCANCODE_ESCAPE, 1},
        {SDL_SCANCODE_1, 2},
        {SDL_SCANCODE_0, 11},
        {SDL_SCANCODE_Q, 16},
        {SDL_SCANCODE_A, 30},
        {SDL_SCANCODE_Z, 44},
        {SDL_SCANCODE_M, 50},
        {SDL_SCANCODE_RETURN, 28},
        {SDL_SCANCODE_KP_ENTER, 156},
        {SDL_SCANCODE_LCTRL, 29},
        {SDL_SCANCODE_RCTRL, 157},
        {SDL_SCANCODE_LALT, 56},
        {SDL_SCANCODE_RALT, 184},
        {SDL_SCANCODE_LSHIFT, 42},
        {SDL_SCANCODE_RSHIFT, 54},
        {SDL_SCANCODE_UP, 200},
        {SDL_SCANCODE_DOWN, 208},
        {SDL_SCANCODE_LEFT, 203},
        {SDL_SCANCODE_RIGHT, 205},
        {SDL_SCANCODE_KP_4, 75},
        {SDL_SCANCODE_F1, 59},
        {SDL_SCANCODE_F12, 88},
        {SDL_SCANCODE_DELETE, 211},
        {SDL_SCANCODE_PAGEUP, 201},
        {SDL_SCANCODE_LGUI, 219},
        {SDL_SCANCODE_KP_DIVIDE, 181},
        {SDL_SCANCODE_UNKNOWN, 0},
        {SDL_SCANCODE_F24, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(qv_Keyboard_ScancodeToKey(c.scancode), c.code) << c.scancode;
    // Numbers outside the scancode range also give 0 and must not index the table.
    EXPECT_EQ(qv_Keyboard_ScancodeToKey(-1), 0);
    EXPECT_EQ(qv_Keyboard_ScancodeToKey(100000), 0);
}

TEST_F(KeyboardTest, ATapBetweenTwoPollsIsDownForExactlyOneFrame)
{
    Press(SDL_SCANCODE_SPACE);
    Release(SDL_SCANCODE_SPACE);
    // Both events arrived before this poll. Applying the release at once would lose the tap, so it
    // waits for the next frame.
    Frame(clock, 16);
    EXPECT_TRUE(qv_Keyboard_IsKeyDown(QV_KEY_SPACE));
    EXPECT_TRUE(qv_Keyboard_IsKeyPressed(QV_KEY_SPACE));
    EXPECT_TRUE(qv_Input_CurrentKeyboard()->pressed.Test(QV_PAD_B));
    // No new event arrives; this frame carries out the postponed release.
    Frame(clock, 16);
    EXPECT_FALSE(qv_Keyboard_IsKeyDown(QV_KEY_SPACE));
    EXPECT_FALSE(qv_Input_CurrentKeyboard()->current.Test(QV_PAD_B));
    // A release in a later poll than the press takes effect at once.
    Press(SDL_SCANCODE_SPACE);
    Frame(clock, 16);
    Release(SDL_SCANCODE_SPACE);
    Frame(clock, 16);
    EXPECT_FALSE(qv_Keyboard_IsKeyDown(QV_KEY_SPACE));
}

TEST_F(KeyboardTest, KeyQueriesRefuseBadCodesAndAnOpenConsole)
{
    Press(SDL_SCANCODE_A);
    Frame(clock, 16);
    EXPECT_TRUE(qv_Keyboard_IsKeyDown(QV_KEY_A));
    EXPECT_TRUE(qv_Keyboard_AnyKeyDown());
    EXPECT_FALSE(qv_Keyboard_IsKeyDown(300));
    EXPECT_FALSE(qv_Keyboard_IsKeyDown(-1));
    // The key is still down; the open console only hides it from the queries.
    qvConsoleInputOpen = true;
    EXPECT_FALSE(qv_Keyboard_IsKeyDown(QV_KEY_A));
    EXPECT_FALSE(qv_Keyboard_IsKeyPressed(QV_KEY_A));
    EXPECT_FALSE(qv_Keyboard_AnyKeyDown());
    // Put back because the flag is global and later tests query keys.
    qvConsoleInputOpen = false;
}

TEST_F(KeyboardTest, TheQueueOverwritesItsOldestEntryWhenFull)
{
    for (int i = 0; i < QV_CHAR_QUEUE_SIZE + 5; ++i) qv_Keyboard_PushChar(0, i + 1, 'x', 'x');
    std::vector<qvCharEntry> entries = Drain();
    // One slot of the ring stays free, so it holds one entry less than its size. Codes run from 1
    // to size + 5, and the last size - 1 of them start at 7.
    ASSERT_EQ(entries.size(), size_t(QV_CHAR_QUEUE_SIZE - 1));
    EXPECT_EQ(entries.front().code, 7); // the oldest six are gone
    EXPECT_EQ(entries.back().code, QV_CHAR_QUEUE_SIZE + 5);
    // An empty queue answers 0 for both pop and peek.
    EXPECT_EQ(qv_Keyboard_PopChar(), 0);
    EXPECT_EQ(qv_Keyboard_PeekChar(), 0);
}

TEST_F(KeyboardTest, EntriesOlderThanOneSecondAreDroppedAtThePoll)
{
    int32_t now = qv_Time_RealMillisecondsRaw();
    qv_Keyboard_PushChar(now - 1500, 1, 'a', 'a');
    // The limit is strict: an age of 1001 ms is dropped, while exactly 1000 ms is kept.
    qv_Keyboard_PushChar(now - 1001, 2, 'b', 'b');
    qv_Keyboard_PushChar(now - 1000, 3, 'c', 'c');
    qv_Keyboard_PushChar(now, 4, 'd', 'd');
    qv_Keyboard_DropStaleChars(now);
    EXPECT_EQ(qv_Keyboard_PeekChar(), 3);
    EXPECT_EQ(qv_Keyboard_PeekWideChar(), uint32_t('c'));
    EXPECT_EQ(qv_Keyboard_QueuedCount(), 2);
    Frame(clock, 1500); // the poll drops what has grown stale since
    EXPECT_EQ(qv_Keyboard_QueuedCount(), 0);
    // now was read before the 1500 ms frame, so this entry is already stale when it is pushed.
    qv_Keyboard_PushChar(now, 5, 'e', 'e');
    qv_Keyboard_StampQueuedKeys();
    EXPECT_EQ(qv_Keyboard_QueuedCount(), 0);
}

TEST_F(KeyboardTest, AHeldKeyQueuesItsCharacterAtTheDelayAndEachInterval)
{
    // The first Frame moves the clock by 50 ms before it polls, so that poll is time 0 for the
    // entries.
    int32_t start = qv_Time_RealMillisecondsRaw() + 50;
    Press(SDL_SCANCODE_A);
    qv_Window_HandleEvent(TextEvent("a"));
    std::vector<int32_t> times;
    for (int frame = 0; frame < 8; ++frame) { // 50 ms frames: 0 .. 0.35 s
        Frame(clock, 50);
        for (const qvCharEntry& e : Drain()) {
            EXPECT_EQ(e.code, QV_KEY_A);
            EXPECT_EQ(e.character, 'a');
            times.push_back(e.time - start);
        }
    }
    // The delay is 200 ms and the interval 100 ms. The next repeat would fall at 400, after the
    // last frame at 350.
    EXPECT_EQ(times, (std::vector<int32_t>{0, 200, 300}));
    // The system's own repeat, and its text, never reach the queue.
    SDL_Event repeat = KeyEvent(SDL_SCANCODE_A, true);
    repeat.key.repeat = 1;
    qv_Window_HandleEvent(repeat);
    qv_Window_HandleEvent(TextEvent("a"));
    // This reaches only 360 ms, short of the keyboard's own repeat at 400, so any entry found
    // would have come from the system's repeat.
    Frame(clock, 10);
    EXPECT_EQ(qv_Keyboard_QueuedCount(), 0);
}

TEST_F(KeyboardTest, TypedTextKeepsItsWideCharacters)
{
    struct Case {
        const char* utf8;
        uint32_t wide;
        uint8_t character;
    };
    const Case cases[] = {
        {"\xC3\xA9", 0xE9, 0xE9},         // e acute: the same in Windows-1252
        {"\xE2\x82\xAC", 0x20AC, 0x80},   // the euro sign has a Windows-1252 byte of its own
        {"\xE4\xB8\xAD", 0x4E2D, 0},      // a CJK character has none
        {"\xF0\x9F\x98\x80", 0x1F600, 0}, // beyond the basic plane: the whole code point
    };
    for (const Case& c : cases) {
        // The text event names no key; the entry takes its code from the press before it, here 18
        // for E.
        Press(SDL_SCANCODE_E);
        qv_Window_HandleEvent(TextEvent(c.utf8));
        Release(SDL_SCANCODE_E);
        Frame(clock, 16);
        std::vector<qvCharEntry> entries = Drain();
        // The key and its text make one entry, not two.
        ASSERT_EQ(entries.size(), 1u) << c.utf8;
        EXPECT_EQ(entries[0].wide, c.wide) << c.utf8;
        // The narrow character is 0 where Windows-1252 has no byte for it, so such text has to be
        // read from wide.
        EXPECT_EQ(entries[0].character, c.character) << c.utf8;
        EXPECT_EQ(entries[0].code, 18) << c.utf8;
        // The tap's release was put off by a frame; without this one the key would still be down
        // at the next case's press.
        Frame(clock, 16);
    }
}

TEST_F(KeyboardTest, ControlCharactersComeFromTheKey)
{
    struct Case {
        SDL_Scancode scancode;
        int character;
    };
    // No text event is sent for these keys, so the character must come from the key itself. Both
    // Enter keys give 10.
    const Case cases[] = {{SDL_SCANCODE_BACKSPACE, 8}, {SDL_SCANCODE_TAB, 9}, {SDL_SCANCODE_RETURN, 10}, {SDL_SCANCODE_KP_ENTER, 10}, {SDL_SCANCODE_HOME, 11}, {SDL_SCANCODE_END, 12}, {SDL_SCANCODE_RIGHT, 28}, {SDL_SCANCODE_LEFT, 29}, {SDL_SCANCODE_UP, 30}, {SDL_SCANCODE_DOWN, 31}, {SDL_SCANCODE_DELETE, 127}};
    for (const Case& c : cases) {
        Press(c.scancode);
        Release(c.scancode);
        Frame(clock, 16);
        std::vector<qvCharEntry> entries = Drain();
        ASSERT_EQ(entries.size(), 1u) << c.scancode;
        EXPECT_EQ(entries[0].character, c.character) << c.scancode;
        // The code still separates keys that share a character: Return is 28 and keypad Enter 156.
        EXPECT_EQ(entries[0].code, qv_Keyboard_ScancodeToKey(c.scancode));
        Frame(clock, 16);
    }
}

TEST_F(KeyboardTest, CharacterTablesFollowShift)
{
    struct Case {
        int code;
        int plain, shifted;
    };
    // The layout is British: Shift gives the pound sign (0xA3) on 3 and @ on the apostrophe key.
    // Shift leaves keypad 0 alone but turns the keypad point into 127, and Escape has no
    // character.
    const Case cases[] = {{2, '1', '!'}, {4, '3', 0xA3}, {30, 'a', 'A'}, {40, '\'', '@'}, {43, '\\', '|'}, {53, '/', '?'}, {83, '.', 127}, {82, '0', '0'}, {57, ' ', ' '}, {1, 0, 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(qv_Keyboard_CharOf(c.code, false), c.plain) << c.code;
        EXPECT_EQ(qv_Keyboard_CharOf(c.code, true), c.shifted) << c.code;
    }
    Press(SDL_SCANCODE_LSHIFT);
    Frame(clock, 16);
    // Unlike qv_Keyboard_CharOf, which is told the shift state, this call takes it from the keys
    // held now.
    EXPECT_EQ(qv_Keyboard_ToAscii(30), 'A');
}

TEST_F(KeyboardTest, KeyNames)
{
    // Lookup ignores case, and 0 stands for a name that is not found, the empty name included.
    EXPECT_EQ(qv_Keyboard_FindKeyName("cursor up"), 200);
    EXPECT_EQ(qv_Keyboard_FindKeyName("CURSOR UP"), 200);
    EXPECT_EQ(qv_Keyboard_FindKeyName("Numpad Enter"), 156);
    EXPECT_EQ(qv_Keyboard_FindKeyName("page up"), 0); // no code carries it
    EXPECT_EQ(qv_Keyboard_FindKeyName(""), 0);
    EXPECT_STREQ(qv_Keyboard_KeyName(184), "RIGHT ALT");
    // A code without a name and a code out of range both give an empty string, not null.
    EXPECT_STREQ(qv_Keyboard_KeyName(201), "");
    EXPECT_STREQ(qv_Keyboard_KeyName(999), "");
}

TEST_F(KeyboardTest, TheKeyListImitatesAPad)
{
    struct Case {
        int control, code;
    };
    // Control numbers are those of the pad: control 24, button A, is Return (28). A control with
    // no key gives 0.
    const Case cases[] = {{0, 0}, {1, 30}, {2, 32}, {4, 17}, {5, 31}, {11, 200}, {13, 207}, {20, 29}, {24, 28}, {29, 156}, {30, 0}};
    for (const Case& c : cases) EXPECT_EQ(qv_Keyboard_GetListKey(c.control), c.code) << c.control;
    EXPECT_EQ(qv_Keyboard_FindListKey(200), 11);
    // A control number out of range gives -1, which keeps it apart from the 0 of a control without
    // a key.
    EXPECT_EQ(qv_Keyboard_GetListKey(128), -1);
    // Holding D ramps the keyboard's left stick to the right.
    Press(SDL_SCANCODE_D);
    // Five frames of 100 ms add 0.2 each, just enough to reach 1.0.
    for (int i = 0; i < 5; ++i) Frame(clock, 100);
    EXPECT_FLOAT_EQ(qv_Input_CurrentKeyboard()->value[QV_PAD_LSTICK_X], 1.0f);
    EXPECT_FLOAT_EQ(qv_Input_CurrentKeyboard()->value[QV_PAD_LSTICK_RIGHT], 1.0f);
}

} // namespace

namespace {

// Kept apart from KeyboardTest, whose SetUp insists that text input is on.
class KeyboardWithoutText : public inputtest::InputFixture {};

TEST_F(KeyboardWithoutText, TheKeyGivesItsOwnCharacterWhenTextInputIsOff)
{
    ASSERT_EQ(qv_Window_Create(320, 200, 0), 0);
    // This has to follow the window's creation, which turns text input on.
    SDL_StopTextInput();
    qv_Window_HandleEvent(KeyEvent(SDL_SCANCODE_LSHIFT, true));
    qv_Window_HandleEvent(KeyEvent(SDL_SCANCODE_A, true));
    inputtest::Frame(clock, 16);
    qvCharEntry e;
    ASSERT_TRUE(qv_Keyboard_PopEntry(e));
    EXPECT_EQ(e.code, QV_KEY_A);
    EXPECT_EQ(e.character, 'A');
    // Shift was pressed first and made the character a capital, but left no entry of its own.
    EXPECT_FALSE(qv_Keyboard_PopEntry(e));
    // Text input is a global SDL state, so it is turned back on for whatever runs next.
    SDL_StartTextInput();
}

} // namespace

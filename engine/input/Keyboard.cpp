#include "engine/input/Keyboard.h"

#include "engine/input/InputDevice.h"
#include "engine/system/Clock.h"
#include "engine/system/Console.h"
#include "engine/system/Strings.h"
#include "engine/system/Utf.h"

#include <SDL2/SDL.h>

#include <cstring>

namespace {

// ---- scancode table --------------------------------------------------------------------------------
struct ScancodeKey {
    SDL_Scancode scancode;
    uint8_t code;
};
constexpr ScancodeKey kScancodes[] = {
    {SDL_SCANCODE_ESCAPE, 1},
    {SDL_SCANCODE_1, 2},
    {SDL_SCANCODE_2, 3},
    {SDL_SCANCODE_3, 4},
    {SDL_SCANCODE_4, 5},
    {SDL_SCANCODE_5, 6},
    {SDL_SCANCODE_6, 7},
    {SDL_SCANCODE_7, 8},
    {SDL_SCANCODE_8, 9},
    {SDL_SCANCODE_9, 10},
    {SDL_SCANCODE_0, 11},
    {SDL_SCANCODE_MINUS, 12},
    {SDL_SCANCODE_EQUALS, 13},
    {SDL_SCANCODE_BACKSPACE, 14},
    {SDL_SCANCODE_TAB, 15},
    {SDL_SCANCODE_Q, 16},
    {SDL_SCANCODE_W, 17},
    {SDL_SCANCODE_E, 18},
    {SDL_SCANCODE_R, 19},
    {SDL_SCANCODE_T, 20},
    {SDL_SCANCODE_Y, 21},
    {SDL_SCANCODE_U, 22},
    {SDL_SCANCODE_I, 23},
    {SDL_SCANCODE_O, 24},
    {SDL_SCANCODE_P, 25},
    {SDL_SCANCODE_LEFTBRACKET, 26},
    {SDL_SCANCODE_RIGHTBRACKET, 27},
    {SDL_SCANCODE_RETURN, 28},
    {SDL_SCANCODE_LCTRL, 29},
    {SDL_SCANCODE_A, 30},
    {SDL_SCANCODE_S, 31},
    {SDL_SCANCODE_D, 32},
    {SDL_SCANCODE_F, 33},
    {SDL_SCANCODE_G, 34},
    {SDL_SCANCODE_H, 35},
    {SDL_SCANCODE_J, 36},
    {SDL_SCANCODE_K, 37},
    {SDL_SCANCODE_L, 38},
    {SDL_SCANCODE_SEMICOLON, 39},
    {SDL_SCANCODE_APOSTROPHE, 40},
    {SDL_SCANCODE_GRAVE, 41},
    {SDL_SCANCODE_LSHIFT, 42},
    {SDL_SCANCODE_BACKSLASH, 43},
    {SDL_SCANCODE_NONUSHASH, 43},
    {SDL_SCANCODE_Z, 44},
    {SDL_SCANCODE_X, 45},
    {SDL_SCANCODE_C, 46},
    {SDL_SCANCODE_V, 47},
    {SDL_SCANCODE_B, 48},
    {SDL_SCANCODE_N, 49},
    {SDL_SCANCODE_M, 50},
    {SDL_SCANCODE_COMMA, 51},
    {SDL_SCANCODE_PERIOD, 52},
    {SDL_SCANCODE_SLASH, 53},
    {SDL_SCANCODE_RSHIFT, 54},
    {SDL_SCANCODE_KP_MULTIPLY, 55},
    {SDL_SCANCODE_LALT, 56},
    {SDL_SCANCODE_SPACE, 57},
    {SDL_SCANCODE_CAPSLOCK, 58},
    {SDL_SCANCODE_F1, 59},
    {SDL_SCANCODE_F2, 60},
    {SDL_SCANCODE_F3, 61},
    {SDL_SCANCODE_F4, 62},
    {SDL_SCANCODE_F5, 63},
    {SDL_SCANCODE_F6, 64},
    {SDL_SCANCODE_F7, 65},
    {SDL_SCANCODE_F8, 66},
    {SDL_SCANCODE_F9, 67},
    {SDL_SCANCODE_F10, 68},
    {SDL_SCANCODE_NUMLOCKCLEAR, 69},
    {SDL_SCANCODE_SCROLLLOCK, 70},
    {SDL_SCANCODE_KP_7, 71},
    {SDL_SCANCODE_KP_8, 72},
    {SDL_SCANCODE_KP_9, 73},
    {SDL_SCANCODE_KP_MINUS, 74},
    {SDL_SCANCODE_KP_4, 75},
    {SDL_SCANCODE_KP_5, 76},
    {SDL_SCANCODE_KP_6, 77},
    {SDL_SCANCODE_KP_PLUS, 78},
    {SDL_SCANCODE_KP_1, 79},
    {SDL_SCANCODE_KP_2, 80},
    {SDL_SCANCODE_KP_3, 81},
    {SDL_SCANCODE_KP_0, 82},
    {SDL_SCANCODE_KP_PERIOD, 83},
    {SDL_SCANCODE_NONUSBACKSLASH, 86},
    {SDL_SCANCODE_F11, 87},
    {SDL_SCANCODE_F12, 88},
    {SDL_SCANCODE_F13, 100},
    {SDL_SCANCODE_F14, 101},
    {SDL_SCANCODE_F15, 102},
    {SDL_SCANCODE_LANG3, 112},
    {SDL_SCANCODE_INTERNATIONAL1, 115},
    {SDL_SCANCODE_INTERNATIONAL4, 121},
    {SDL_SCANCODE_INTERNATIONAL5, 123},
    {SDL_SCANCODE_INTERNATIONAL3, 125},
    {SDL_SCANCODE_KP_EQUALS, 141},
    {SDL_SCANCODE_AUDIOPREV, 144},
    {SDL_SCANCODE_AUDIONEXT, 153},
    {SDL_SCANCODE_KP_ENTER, 156},
    {SDL_SCANCODE_RCTRL, 157},
    {SDL_SCANCODE_MUTE, 160},
    {SDL_SCANCODE_CALCULATOR, 161},
    {SDL_SCANCODE_AUDIOPLAY, 162},
    {SDL_SCANCODE_AUDIOSTOP, 164},
    {SDL_SCANCODE_VOLUMEDOWN, 174},
    {SDL_SCANCODE_VOLUMEUP, 176},
    {SDL_SCANCODE_AC_HOME, 178},
    {SDL_SCANCODE_KP_COMMA, 179},
    {SDL_SCANCODE_KP_DIVIDE, 181},
    {SDL_SCANCODE_PRINTSCREEN, 183},
    {SDL_SCANCODE_SYSREQ, 183},
    {SDL_SCANCODE_RALT, 184},
    {SDL_SCANCODE_PAUSE, 197},
    {SDL_SCANCODE_HOME, 199},
    {SDL_SCANCODE_UP, 200},
    {SDL_SCANCODE_PAGEUP, 201},
    {SDL_SCANCODE_LEFT, 203},
    {SDL_SCANCODE_RIGHT, 205},
    {SDL_SCANCODE_END, 207},
    {SDL_SCANCODE_DOWN, 208},
    {SDL_SCANCODE_PAGEDOWN, 209},
    {SDL_SCANCODE_INSERT, 210},
    {SDL_SCANCODE_DELETE, 211},
    {SDL_SCANCODE_LGUI, 219},
    {SDL_SCANCODE_RGUI, 220},
    {SDL_SCANCODE_APPLICATION, 221},
    {SDL_SCANCODE_POWER, 222},
    {SDL_SCANCODE_SLEEP, 223},
    {SDL_SCANCODE_AC_SEARCH, 229},
    {SDL_SCANCODE_AC_BOOKMARKS, 230},
    {SDL_SCANCODE_AC_REFRESH, 231},
    {SDL_SCANCODE_AC_STOP, 232},
    {SDL_SCANCODE_AC_FORWARD, 233},
    {SDL_SCANCODE_AC_BACK, 234},
    {SDL_SCANCODE_COMPUTER, 235},
    {SDL_SCANCODE_MAIL, 236},
    {SDL_SCANCODE_MEDIASELECT, 237},
};

struct ScancodeMap {
    uint8_t code[SDL_NUM_SCANCODES] = {};
    ScancodeMap()
    {
        for (const ScancodeKey& k : kScancodes) code[k.scancode] = k.code;
    }
};
const ScancodeMap& Scancodes()
{
    static const ScancodeMap map;
    return map;
}

// ---- names --------------------------------------------------------------------------------------
struct KeyName {
    uint8_t code;
    const char* name;
};
constexpr KeyName kKeyNames[] = {
    {1, "ESCAPE"},
    {2, "1"},
    {3, "2"},
    {4, "3"},
    {5, "4"},
    {6, "5"},
    {7, "6"},
    {8, "7"},
    {9, "8"},
    {10, "9"},
    {11, "0"},
    {12, "MINUS"},
    {13, "EQUALS"},
    {14, "BACKSPACE"},
    {15, "TAB"},
    {16, "Q"},
    {17, "W"},
    {18, "E"},
    {19, "R"},
    {20, "T"},
    {21, "Y"},
    {22, "U"},
    {23, "I"},
    {24, "O"},
    {25, "P"},
    {26, "LEFT BRACKET"},
    {27, "RIGHT BRACKET"},
    {28, "RETURN"},
    {29, "LEFT CONTROL"},
    {30, "A"},
    {31, "S"},
    {32, "D"},
    {33, "F"},
    {34, "G"},
    {35, "H"},
    {36, "J"},
    {37, "K"},
    {38, "L"},
    {39, "SEMICOLON"},
    {40, "APOSTROPHE"},
    {41, "GRAVE"},
    {42, "LEFT SHIFT"},
    {43, "BACKSLASH"},
    {44, "Z"},
    {45, "X"},
    {46, "C"},
    {47, "V"},
    {48, "B"},
    {49, "N"},
    {50, "M"},
    {51, "COMMA"},
    {52, "PERIOD"},
    {53, "SLASH"},
    {54, "RIGHT SHIFT"},
    {55, "NUMPAD MULTIPLY"},
    {56, "LEFT ALT"},
    {57, "SPACE"},
    {58, "CAPS LOCK"},
    {59, "F1"},
    {60, "F2"},
    {61, "F3"},
    {62, "F4"},
    {63, "F5"},
    {64, "F6"},
    {65, "F7"},
    {66, "F8"},
    {67, "F9"},
    {68, "F10"},
    {69, "NUM LOCK"},
    {70, "SCROLL LOCK"},
    {71, "NUMPAD 7"},
    {72, "NUMPAD 8"},
    {73, "NUMPAD 9"},
    {74, "NUMPAD MINUS"},
    {75, "NUMPAD 4"},
    {76, "NUMPAD 5"},
    {77, "NUMPAD 6"},
    {78, "NUMPAD PLUS"},
    {79, "NUMPAD 1"},
    {80, "NUMPAD 2"},
    {81, "NUMPAD 3"},
    {82, "NUMPAD 0"},
    {83, "NUMPAD PERIOD"},
    {87, "F11"},
    {88, "F12"},
    {100, "F13"},
    {101, "F14"},
    {102, "F15"},
    {141, "NUMPAD EQUALS"},
    {156, "NUMPAD ENTER"},
    {157, "RIGHT CONTROL"},
    {179, "NUMPAD COMMA"},
    {181, "NUMPAD DIVIDE"},
    {183, "SYSRQ"},
    {184, "RIGHT ALT"},
    {199, "HOME"},
    {200, "CURSOR UP"},
    {203, "CURSOR LEFT"},
    {205, "CURSOR RIGHT"},
    {207, "END"},
    {208, "CURSOR DOWN"},
    {209, "PAGEDOWN"},
    {211, "DELETE"},
    {219, "LEFT WIN"},
    {220, "RIGHT WIN"},
    {221, "APPLICATIONS"},
};
const char* s_names[QV_KEY_COUNT] = {};
void BuildNames()
{
    if (s_names[0]) return;
    for (const char*& n : s_names) n = "";
    for (const KeyName& k : kKeyNames) s_names[k.code] = k.name;
}

// ---- character tables --------------------------------------------------------------------------
uint8_t s_unshifted[QV_KEY_COUNT];
uint8_t s_shifted[QV_KEY_COUNT];
bool s_tablesBuilt = false;

void EnsureTables()
{
    if (s_tablesBuilt) return;
    qv_Keyboard_SetDefaultCharTables();
    if (SDL_WasInit(SDL_INIT_VIDEO)) qv_Keyboard_BuildLayoutTables();
}

bool IsControlCharacter(int c)
{
    return c == 8 || c == 9 || c == 10 || c == 11 || c == 12 || (c >= 28 && c <= 31) || c == 127;
}

// ---- the 30 pad-imitating defaults of the key list ----------------------------------------------
constexpr uint16_t kDefaultList[30] = {
    0, 30, 32, 0, 17, 31, 18, 0, 203, 205, 0, 200, 208, 207, 0,
    75, 77, 0, 72, 80, 29, 56, 157, 184, 28, 57, 42, 54, 14, 156};

// ---- collected events ---------------------------------------------------------------------------
struct KeyEvent {
    enum Kind : uint8_t { Down,
                          Up,
                          Text } kind;
    uint8_t code;
    uint32_t codePoint;
};
KeyEvent s_events[QV_KEY_EVENT_BUFFER];
int s_eventCount = 0;
int s_lastDownCode = 0;
bool s_lastDownRepeated = false;

void Collect(const KeyEvent& e)
{
    if (s_eventCount < QV_KEY_EVENT_BUFFER) s_events[s_eventCount++] = e;
}

// ---- the queue ----------------------------------------------------------------------------------
qvCharEntry s_queue[QV_CHAR_QUEUE_SIZE];
int s_read = 0, s_write = 0;

qvInputDevice* Keyboard() { return qv_Input_CurrentKeyboard(); }
qvKeyEntry* Keys()
{
    qvInputDevice* k = Keyboard();
    return k ? k->keyTable : nullptr;
}
bool ShiftDown(const qvKeyEntry* keys)
{
    return keys && ((keys[QV_KEY_LSHIFT].flags | keys[QV_KEY_RSHIFT].flags) & QV_KEY_DOWN);
}

// The collected events, applied as one buffered read.
void ApplyEvents(qvInputDevice& kb)
{
    qvKeyEntry* keys = kb.keyTable;
    int32_t now = qv_Time_RealMillisecondsRaw();
    qv_Keyboard_DropStaleChars(now);
    for (int k = 0; k < QV_KEY_COUNT; ++k)
        if (keys[k].flags & QV_KEY_RELEASE_DEFERRED) keys[k].flags &= ~(QV_KEY_DOWN | QV_KEY_RELEASE_DEFERRED);
    bool downThisPoll[QV_KEY_COUNT] = {};
    for (int i = 0; i < s_eventCount; ++i) {
        const KeyEvent& e = s_events[i];
        qvKeyEntry& key = keys[e.code];
        switch (e.kind) {
        case KeyEvent::Down: {
            key.flags |= QV_KEY_DOWN;
            downThisPoll[e.code] = true;
            kb.flags |= QV_DEVICE_SEEN;
            // Control characters come from the key; printable ones arrive as text. Without text
            // input (switched off for the input method) the key's character stands in.
            int c = qv_Keyboard_CharOf(e.code, ShiftDown(keys));
            if (IsControlCharacter(c) || (c > 0 && e.codePoint == 0)) qv_Keyboard_PushChar(now, e.code, uint8_t(c), uint32_t(c));
            break;
        }
        case KeyEvent::Up:
            if (downThisPoll[e.code]) key.flags |= QV_KEY_RELEASE_DEFERRED;
            else key.flags &= ~(QV_KEY_DOWN | QV_KEY_RELEASE_DEFERRED);
            break;
        case KeyEvent::Text:
            qv_Keyboard_PushChar(now, e.code, qv_Keyboard_Cp1252(e.codePoint), e.codePoint);
            kb.flags |= QV_DEVICE_SEEN;
            break;
        }
    }
    s_eventCount = 0;
}

void RepeatKeys(qvInputDevice& kb, float dt)
{
    qvKeyEntry* keys = kb.keyTable;
    bool shifted = ShiftDown(keys);
    int32_t now = qv_Time_RealMillisecondsRaw();
    for (int k = 0; k < QV_KEY_COUNT; ++k) {
        qvKeyEntry& key = keys[k];
        if (!(key.flags & QV_KEY_DOWN)) {
            key.timer = QV_REPEAT_SENTINEL;
            key.flags &= ~(QV_KEY_REPEATED | QV_KEY_PRESSED);
            continue;
        }
        kb.flags |= QV_DEVICE_SEEN;
        if (key.timer == QV_REPEAT_SENTINEL) {
            key.flags |= QV_KEY_REPEATED | QV_KEY_PRESSED;
            key.timer = kb.repeatDelay;
            continue;
        }
        key.timer -= dt;
        if (key.timer <= QV_REPEAT_MARGIN) {
            key.flags = (key.flags | QV_KEY_REPEATED) & ~QV_KEY_PRESSED;
            key.timer = kb.repeatInterval;
            int c = qv_Keyboard_CharOf(k, shifted);
            if (c) qv_Keyboard_PushChar(now, k, uint8_t(c), 0);
        } else {
            key.flags &= ~(QV_KEY_REPEATED | QV_KEY_PRESSED);
        }
    }
}

} // namespace

// ---- device --------------------------------------------------------------------------------------

qvInputDevice* qv_Keyboard_CreateDevice()
{
    qvInputDevice* kb = qv_Input_NextRecord();
    bool inTable = kb != nullptr;
    if (!kb) kb = new qvInputDevice{};
    qv_Keyboard_InitDevice(*kb);
    if (inTable) {
        kb->index = qv_Input_DeviceCount();
        ++qv_Input_DeviceCount();
    } else {
        kb->index = -1;
    }
    qv_Input_CurrentKeyboard() = kb;
    EnsureTables();
    return kb;
}

void qv_Keyboard_InitDevice(qvInputDevice& kb)
{
    int index = kb.index;
    delete[] kb.keyList;
    delete[] kb.keyTable;
    kb = qvInputDevice{};
    qv_Input_SetDefaults(kb, index);
    kb.type = QV_DEVICE_KEYBOARD;
    kb.flags = QV_DEVICE_PRESENT;
    kb.controlCount = QV_INPUT_MAX_CONTROLS;
    kb.wordCount = 4;
    kb.keyList = new uint16_t[QV_KEY_LIST_SIZE]();
    kb.keyTable = new qvKeyEntry[QV_KEY_COUNT]();
    for (int k = 0; k < QV_KEY_COUNT; ++k) kb.keyTable[k].timer = QV_REPEAT_SENTINEL;
    std::memcpy(kb.keyList, kDefaultList, sizeof kDefaultList);
}

void qv_Keyboard_Update()
{
    qvInputDevice* kb = Keyboard();
    if (!kb || !kb->keyTable) return;
    ApplyEvents(*kb);
    kb->current.Reset();
    kb->analog.Reset();
    kb->sign.Reset();
    for (int i = 0; i < QV_KEY_LIST_SIZE; ++i)
        if (kb->keyTable[kb->keyList[i]].flags & QV_KEY_DOWN && kb->keyList[i] != 0) kb->current.Set(i);
    float dt = qv_Input_FrameSeconds();
    qv_Input_RampAxis(*kb, QV_PAD_LSTICK_X, QV_PAD_LSTICK_RIGHT, QV_PAD_LSTICK_LEFT, dt);
    qv_Input_RampAxis(*kb, QV_PAD_LSTICK_Y, QV_PAD_LSTICK_UP, QV_PAD_LSTICK_DOWN, dt);
    qv_Input_RampAxis(*kb, QV_PAD_RSTICK_X, QV_PAD_RSTICK_RIGHT, QV_PAD_RSTICK_LEFT, dt);
    qv_Input_RampAxis(*kb, QV_PAD_RSTICK_Y, QV_PAD_RSTICK_UP, QV_PAD_RSTICK_DOWN, dt);
    qv_Input_RampAxis(*kb, QV_PAD_DPAD_X, QV_PAD_DPAD_RIGHT, QV_PAD_DPAD_LEFT, dt);
    qv_Input_RampAxis(*kb, QV_PAD_DPAD_Y, QV_PAD_DPAD_UP, QV_PAD_DPAD_DOWN, dt);
    qv_Input_RampButton(*kb, QV_PAD_LSTICK_PRESSED, dt);
    qv_Input_RampButton(*kb, QV_PAD_RSTICK_PRESSED, dt);
    for (int i = QV_PAD_L1; i <= QV_PAD_SELECT; ++i) qv_Input_RampButton(*kb, i, dt);
    qv_Input_UpdateRepeat(*kb, dt);
    RepeatKeys(*kb, dt);
    qv_Input_DetectEdges(*kb);
}

// ---- events ---------------------------------------------------------------------------------------

void qv_Keyboard_OnSdlKey(int scancode, bool down, bool systemRepeat)
{
    int code = qv_Keyboard_ScancodeToKey(scancode);
    if (down) s_lastDownRepeated = systemRepeat;
    // The system's repeat, and the text that comes with it, is dropped: the key table repeats.
    if (code == 0 || systemRepeat) return;
    if (down) s_lastDownCode = code;
    bool textActive = SDL_WasInit(SDL_INIT_VIDEO) && SDL_IsTextInputActive();
    Collect(KeyEvent{down ? KeyEvent::Down : KeyEvent::Up, uint8_t(code), textActive ? 1u : 0u});
}

void qv_Keyboard_OnSdlText(const char* utf8)
{
    if (!utf8 || s_lastDownRepeated) return;
    const char* p = utf8;
    const char* end = utf8 + std::strlen(utf8);
    while (p < end) {
        char32_t cp = qv_Utf8Next(p, end);
        Collect(KeyEvent{KeyEvent::Text, uint8_t(s_lastDownCode), uint32_t(cp)});
    }
}

int qv_Keyboard_ScancodeToKey(int scancode)
{
    if (scancode <= 0 || scancode >= SDL_NUM_SCANCODES) return 0;
    return Scancodes().code[scancode];
}

void qv_Keyboard_DropEvents() { s_eventCount = 0; }

// ---- queries --------------------------------------------------------------------------------------

bool qv_Keyboard_IsKeyDown(int code)
{
    qvKeyEntry* keys = Keys();
    if (code < 0 || code >= QV_KEY_COUNT || qvConsoleInputOpen.load() || !keys) return false;
    return keys[code].flags & QV_KEY_DOWN;
}

bool qv_Keyboard_IsKeyPressed(int code)
{
    qvKeyEntry* keys = Keys();
    if (code < 0 || code >= QV_KEY_COUNT || qvConsoleInputOpen.load() || !keys) return false;
    return keys[code].flags & QV_KEY_PRESSED;
}

bool qv_Keyboard_AnyKeyDown() { return !qvConsoleInputOpen.load() && qv_Keyboard_AnyKeyDownThroughConsole(); }

bool qv_Keyboard_AnyKeyDownThroughConsole()
{
    qvKeyEntry* keys = Keys();
    if (!keys) return false;
    for (int k = 0; k < QV_KEY_COUNT; ++k)
        if (keys[k].flags & QV_KEY_DOWN) return true;
    return false;
}

void qv_Keyboard_ClearKeys()
{
    if (qvKeyEntry* keys = Keys())
        for (int k = 0; k < QV_KEY_COUNT; ++k) keys[k] = qvKeyEntry{0, QV_REPEAT_SENTINEL};
}

qvKeyEntry* qv_Keyboard_KeyTable() { return Keys(); }

// ---- queue ----------------------------------------------------------------------------------------

void qv_Keyboard_PushChar(int32_t time, int32_t code, uint8_t character, uint32_t wide)
{
    s_queue[s_write] = qvCharEntry{time, code, character, wide};
    s_write = (s_write + 1) % QV_CHAR_QUEUE_SIZE;
    // A full queue loses its oldest entry rather than the new one.
    if (s_write == s_read) s_read = (s_read + 1) % QV_CHAR_QUEUE_SIZE;
}

bool qv_Keyboard_PopEntry(qvCharEntry& out)
{
    if (s_read == s_write) return false;
    out = s_queue[s_read];
    s_read = (s_read + 1) % QV_CHAR_QUEUE_SIZE;
    return true;
}

int qv_Keyboard_PopChar()
{
    qvCharEntry e;
    return qv_Keyboard_PopEntry(e) ? e.code : 0;
}

int qv_Keyboard_PeekChar() { return s_read == s_write ? 0 : s_queue[s_read].code; }
uint32_t qv_Keyboard_PeekWideChar() { return s_read == s_write ? 0 : s_queue[s_read].wide; }

void qv_Keyboard_DropStaleChars(int32_t now)
{
    while (s_read != s_write && now - s_queue[s_read].time > QV_CHAR_STALE_MS) {
        s_queue[s_read] = qvCharEntry{now, 0, 0, 0};
        s_read = (s_read + 1) % QV_CHAR_QUEUE_SIZE;
    }
}

void qv_Keyboard_StampQueuedKeys()
{
    int32_t now = qv_Time_RealMillisecondsRaw();
    while (s_read != s_write) {
        s_queue[s_read] = qvCharEntry{now, 0, 0, 0};
        s_read = (s_read + 1) % QV_CHAR_QUEUE_SIZE;
    }
}

int qv_Keyboard_QueuedCount() { return (s_write - s_read + QV_CHAR_QUEUE_SIZE) % QV_CHAR_QUEUE_SIZE; }

// ---- key list -------------------------------------------------------------------------------------

int qv_Keyboard_GetListKey(int control)
{
    qvInputDevice* kb = Keyboard();
    if (!kb || !kb->keyList || control < 0 || control >= QV_KEY_LIST_SIZE) return -1;
    return kb->keyList[control];
}

int qv_Keyboard_FindListKey(int code)
{
    qvInputDevice* kb = Keyboard();
    if (!kb || !kb->keyList) return -1;
    for (int i = 0; i < QV_KEY_LIST_SIZE; ++i)
        if (kb->keyList[i] == code) return i;
    return -1;
}

void qv_Keyboard_SetListKey(int control, int code)
{
    qvInputDevice* kb = Keyboard();
    if (!kb || !kb->keyList || control < 0 || control >= QV_KEY_LIST_SIZE || code < 0 || code >= QV_KEY_COUNT) return;
    kb->keyList[control] = uint16_t(code);
}

void qv_Keyboard_ResetListKeys()
{
    qvInputDevice* kb = Keyboard();
    if (!kb || !kb->keyList) return;
    std::memset(kb->keyList, 0, sizeof(uint16_t) * QV_KEY_LIST_SIZE);
    std::memcpy(kb->keyList, kDefaultList, sizeof kDefaultList);
}

// ---- translation ------------------------------------------------------------------------------------

void qv_Keyboard_SetDefaultCharTables()
{
    std::memset(s_unshifted, 0, sizeof s_unshifted);
    std::memset(s_shifted, 0, sizeof s_shifted);
    auto both = [](int code, int c) { s_unshifted[code] = s_shifted[code] = uint8_t(c); };
    const char* digits = "1234567890-=";
    const char* shiftedDigits = "!\"\xA3$%^&*()_+"; // 0xA3: the pound sign
    for (int i = 0; i < 12; ++i) {
        s_unshifted[2 + i] = uint8_t(digits[i]);
        s_shifted[2 + i] = uint8_t(shiftedDigits[i]);
    }
    struct Row {
        int first;
        const char* plain;
        const char* shift;
    };
    const Row rows[] = {
        {16, "qwertyuiop[]", "QWERTYUIOP{}"},
        {30, "asdfghjkl;'", "ASDFGHJKL:@"},
        {43, "\\zxcvbnm,./", "|ZXCVBNM<>?"},
    };
    for (const Row& r : rows)
        for (int i = 0; r.plain[i]; ++i) {
            s_unshifted[r.first + i] = uint8_t(r.plain[i]);
            s_shifted[r.first + i] = uint8_t(r.shift[i]);
        }
    both(14, 8);
    both(15, 9);
    both(28, 10);
    both(156, 10);
    both(57, 32);
    const int pad[] = {82, 79, 80, 81, 75, 76, 77, 71, 72, 73}; // keypad 0..9
    for (int i = 0; i < 10; ++i) both(pad[i], '0' + i);
    both(55, '*');
    both(74, '-');
    both(78, '+');
    both(141, '=');
    both(179, ',');
    both(181, '/');
    s_unshifted[83] = '.';
    s_shifted[83] = 127;
    both(211, 127);
    both(199, 11);
    both(207, 12);
    both(205, 28);
    both(203, 29);
    both(200, 30);
    both(208, 31);
    BuildNames();
    s_tablesBuilt = true;
}

void qv_Keyboard_BuildLayoutTables()
{
    if (!s_tablesBuilt) qv_Keyboard_SetDefaultCharTables();
    // The unshifted characters follow the active layout; the shifted ones keep the defaults. Where
    // two scancodes share a key code (backslash and the non-US hash key), the first one counts.
    bool seen[QV_KEY_COUNT] = {};
    for (const ScancodeKey& k : kScancodes) {
        if (seen[k.code]) continue;
        seen[k.code] = true;
        SDL_Keycode key = SDL_GetKeyFromScancode(k.scancode);
        if (key >= 32 && key < 127 && s_unshifted[k.code] >= 32 && s_unshifted[k.code] < 127) s_unshifted[k.code] = uint8_t(key);
    }
}

int qv_Keyboard_CharOf(int code, bool shifted)
{
    if (code < 0 || code >= QV_KEY_COUNT) return 0;
    if (!s_tablesBuilt) qv_Keyboard_SetDefaultCharTables();
    return shifted ? s_shifted[code] : s_unshifted[code];
}

int qv_Keyboard_ToAscii(int code) { return qv_Keyboard_CharOf(code, ShiftDown(Keys())); }

uint32_t qv_Keyboard_ToUnicode(int code)
{
    // The character tables hold Latin-1 bytes (the pound sign is 0xA3), which are their own code points.
    return uint32_t(qv_Keyboard_ToAscii(code));
}

uint8_t qv_Keyboard_Cp1252(uint32_t cp)
{
    if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return uint8_t(cp);
    static const uint16_t kHigh[32] = {
        0x20AC, 0, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0, 0x017D, 0, 0, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013,
        0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0, 0x017E, 0x0178};
    for (int i = 0; i < 32; ++i)
        if (kHigh[i] && kHigh[i] == cp) return uint8_t(0x80 + i);
    return 0;
}

// ---- names ------------------------------------------------------------------------------------------

const char* qv_Keyboard_KeyName(int code)
{
    BuildNames();
    if (code < 0 || code >= QV_KEY_COUNT) return "";
    return s_names[code];
}

int qv_Keyboard_FindKeyName(std::string_view name)
{
    BuildNames();
    for (int code = 0; code < 255; ++code)
        if (*s_names[code] && qv_StrEqualsNoCaseAscii(name, s_names[code])) return code;
    return 0;
}

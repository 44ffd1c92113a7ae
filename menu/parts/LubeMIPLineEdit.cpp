/*
 * Runs a one-line text entry whose caret stands at the end of the text. In each active frame
 * UpdateSelf takes typed characters, unless the input method is composing, then the input method's
 * result or composition, then the password reveal. Edits must keep m_text, m_masked and m_widths
 * at one entry per character, and Redraw then pushes what fits into the assigned text part. Enter
 * raises a flag that FlushEvents later turns into an event. The input method's result is one
 * static string for all line edits, and the first active one to update takes it.
 */
#include "menu/parts/LubeMIPLineEdit.h"

#include "engine/input/Keyboard.h"
#include "engine/input/TextInput.h"
#include "engine/render/Font.h"
#include "engine/render/TextDraw.h"
#include "engine/render/TextLayout.h"
#include "engine/render/TextObject.h"
#include "engine/system/Clock.h"
#include "menu/parts/LubeMIPText.h"
#include "menu/parts/LubePartFactory.h"
#include "menu/parts/LubePartMethods.h"
#include "menu/system/LubeMenuItem.h"
#include "menu/system/LubeMethodNames.h"

#include <lua.hpp>

#include <algorithm>
#include <cstring>

namespace QV {

namespace {

// One place of the capacity is kept for the terminator, so 255 gives 254 characters.
constexpr size_t kUsable = LUBE_LINE_EDIT_CAPACITY - 1; // characters a text holds

// The input method's committed text, shared by every line edit.
std::wstring& ImeResult()
{
    static std::wstring result;
    return result;
}
// Raised by ReceiveImeResult and lowered by the line edit that inserts the result, so one commit
// goes into one edit. The string itself stays readable through get_ime_text until the next commit.
bool s_imeResultReady = false;

std::vector<CLubeMIPLineEdit*>& LiveLineEdits()
{
    // Plain pointers that own nothing: the constructor adds and the destructor removes, so
    // ForgetTextPart never walks over a dead edit.
    static std::vector<CLubeMIPLineEdit*> live;
    return live;
}

// The text-markup openers of the text renderer, in the order they are looked for.
const wchar_t* const kMarkupTokens[] = {L"@(PUSH_FONT[", L"@(POP_FONT", L"@(ADD_ICON[", L"@(PUSH_COL[", L"@(POP_COL", L"@(RUBY"};

// The font a text part draws with (its own, else the first registered, else none), scaled to
// the part.
qvTextObject* FontObjectOf(const CLubeMIPText* part)
{
    if (!part) return nullptr;
    qvTextObject* object = part->MainFontObject();
    if (!object)
        if (const char* first = qv_FontList_FirstName()) object = qv_Font_FindByName(first);
    // The scale is applied on every call, so a width measured straight after belongs to this part.
    if (object) qv_Text_ApplyFontScale(object);
    return object;
}

const qvFont* FontOf(const CLubeMIPText* part)
{
    const qvTextObject* object = FontObjectOf(part);
    return object && object->font ? object->font : qv_Font_GetDefault();
}

} // namespace

CLubeMIPLineEdit::CLubeMIPLineEdit()
{
    LiveLineEdits().push_back(this);
    // The callback is a static function that touches only static data, so it may stay installed
    // after the edit that set it is gone.
    qv_IME_SetTextCallback(&CLubeMIPLineEdit::ReceiveImeResult);
}

CLubeMIPLineEdit::~CLubeMIPLineEdit()
{
    auto& live = LiveLineEdits();
    live.erase(std::remove(live.begin(), live.end(), this), live.end());
}

void CLubeMIPLineEdit::ReceiveImeResult(const wchar_t* text, int length)
{
    std::wstring& result = ImeResult();
    // Cleared before the test, so an empty or null commit also wipes the last result, but does not
    // raise the ready flag.
    result.clear();
    if (!text || length <= 0) return;
    result.assign(text, std::min<size_t>(size_t(length), kUsable));
    s_imeResultReady = true;
}

const std::wstring& CLubeMIPLineEdit::ImeResultText() { return ImeResult(); }

void CLubeMIPLineEdit::ForgetTextPart(const CLubeMenuItemPart* part)
{
    // Has to run before the part is freed, because Redraw and Advance test m_textPart for null and
    // nothing more. The comparison is made on the base pointer, whose address may differ from that
    // of the derived object.
    for (CLubeMIPLineEdit* edit : LiveLineEdits())
        if (edit->m_textPart && static_cast<const CLubeMenuItemPart*>(edit->m_textPart) == part) edit->m_textPart = nullptr;
}

// ---- editing --------------------------------------------------------------------------------------

float CLubeMIPLineEdit::Advance(wchar_t c) const
{
    if (!m_textPart) return 0.0f; // measured again when a text part comes
    return qv_Font_GetCharWidth(FontOf(m_textPart), uint32_t(c));
}

int CLubeMIPLineEdit::Insert(wchar_t c)
{
    const size_t length = m_text.size();
    // With 253 characters held one more fits (254 < 255); with 254 the test fails and 0 is
    // returned. A charLimit below 1 switches the second test off.
    if (!(length + 1 < LUBE_LINE_EDIT_CAPACITY && (charLimit < 1 || int64_t(length) + 1 <= charLimit))) return 0;
    m_text.push_back(c);
    m_masked.push_back(c); // shown in clear until masked
    m_widths.push_back(Advance(c));
    // Gives 1 for the character alone, or 2 when it completed a markup opener and an "@" went in
    // as well.
    return MarkupGuard(int(length) + 1);
}

// A markup opener typed into the text gets a second "@" in front, so the text part shows it
// rather than reading it; the search goes on from the last escaped one.
int CLubeMIPLineEdit::MarkupGuard(int n)
{
    const int last = m_guards.empty() ? 0 : m_guards.back();
    // Six is the length of the shortest opener, "@(RUBY", so fewer characters since the last guard
    // cannot hold a whole new one. The second test makes sure there is room for the extra "@".
    if (!(n - last >= 6 && n + 1 <= int(kUsable))) return 1;
    for (const wchar_t* token : kMarkupTokens) {
        const size_t d = m_text.find(token, size_t(last));
        if (d == std::wstring::npos) continue;
        // Typing "@(RUBY" into an empty edit gives d = 0 at the sixth character: the text becomes
        // "@@(RUBY" and the guards are 1, where the typed opener now starts, and 7, just past it.
        // The "@" goes into all three arrays at the same index to keep them in step.
        m_text.insert(d, 1, L'@');
        m_masked.insert(d, 1, password ? LUBE_LINE_EDIT_MASK : L'@');
        m_widths.insert(m_widths.begin() + std::ptrdiff_t(d), password ? m_maskWidth : Advance(L'@'));
        m_guards.push_back(int32_t(d + 1));
        m_guards.push_back(int32_t(d + 1 + std::wcslen(token)));
        return 2;
    }
    return 1;
}

int CLubeMIPLineEdit::DeleteBeforeCaret()
{
    const int32_t caret = int32_t(m_text.size());
    // A guard beyond the end would hold MarkupGuard off until the text had grown well past it
    // again, so it is dropped once the text is shorter than it.
    if (!m_guards.empty() && caret < m_guards.back()) m_guards.pop_back();
    if (caret == 0) return 0;
    m_text.pop_back();
    m_masked.pop_back();
    m_widths.pop_back();
    return 1;
}

// Text set this way does not pass through Insert, so charLimit and the markup guard are not
// applied, only the cut to the capacity. Without a text part, clear characters get width 0 until
// AssignText measures them.
void CLubeMIPLineEdit::ReplaceText(const std::wstring& text)
{
    m_text = text.substr(0, kUsable);
    m_masked.assign(m_text.size(), LUBE_LINE_EDIT_MASK);
    m_widths.assign(m_text.size(), 0.0f);
    m_guards.clear(); // they described the text replaced
    for (size_t i = 0; i < m_text.size(); ++i) {
        if (password) {
            m_widths[i] = m_maskWidth;
        } else {
            m_masked[i] = m_text[i];
            m_widths[i] = Advance(m_text[i]);
        }
    }
    Redraw();
}

void CLubeMIPLineEdit::AssignText(CLubeMIPText* part)
{
    if (!part) return;
    m_textPart = part;
    // Without a font object the mask width keeps its former value, 7 at the start. Masked
    // characters take this width below, while a password character still in its reveal is measured
    // as itself.
    if (FontObjectOf(part)) m_maskWidth = qv_Font_GetCharWidth(FontOf(part), LUBE_LINE_EDIT_MASK);
    // Characters taken before the text part came are measured in its font now.
    for (size_t i = 0; i < m_text.size(); ++i) m_widths[i] = m_masked[i] == LUBE_LINE_EDIT_MASK && password ? m_maskWidth : Advance(m_text[i]);
    Redraw();
}

void CLubeMIPLineEdit::Redraw()
{
    if (!m_textPart) return;
    std::wstring shown;
    if (m_composition.empty()) {
        const std::wstring& source = password ? m_masked : m_text;
        const float limit = m_textPart->size.x;
        const float width = source.empty() ? 0.0f : qv_Font_MeasureText(FontOf(m_textPart), 0, source);
        if (width <= limit) {
            m_textPart->alignment = LUBE_TEXT_LEFT;
            shown = source;
        } else {
            // The tail that fits, ending at the caret.
            size_t start = 0;
            // Summed from the end: five characters of width 10 and a limit of 35 give 10, 20, 30,
            // 40. The last sum passes the limit at index 1, so start is 2 and three characters
            // show. If no sum passes it, start stays 0.
            float sum = 0.0f;
            for (size_t i = source.size(); i-- > 0;) {
                sum += m_widths[i];
                if (sum > limit) {
                    start = i + 1;
                    break;
                }
            }
            // CaretPosition reads this alignment as the sign that the text overflows and the caret
            // stands at the right edge.
            m_textPart->alignment = LUBE_TEXT_RIGHT;
            shown = source.substr(start);
        }
    } else {
        // The composition is shown behind the text without being part of it; m_text grows only
        // when a result is committed.
        shown = (m_text + m_composition).substr(0, kUsable);
    }
    m_textPart->SetText(shown);
}

float CLubeMIPLineEdit::CaretPosition() const
{
    if (m_textPart && m_textPart->alignment == LUBE_TEXT_RIGHT) return m_textPart->size.x;
    float sum = 0.0f;
    for (float w : m_widths) sum += w;
    return sum;
}

void CLubeMIPLineEdit::MaskBeforeCaret()
{
    // Touches the last character alone. ProcessHeld calls this before it inserts the next one, so
    // typing leaves at most one character in clear. The text may be empty by the time a reveal
    // ends.
    if (m_text.empty()) return;
    m_masked.back() = LUBE_LINE_EDIT_MASK;
    m_widths.back() = m_maskWidth;
}

void CLubeMIPLineEdit::StartReveal()
{
    m_revealTimer = LUBE_LINE_EDIT_REVEAL;
    m_revealPending = true;
    m_revealStampMs = qv_Time_RealMilliseconds();
}

// ---- the frame ------------------------------------------------------------------------------------

void CLubeMIPLineEdit::ProcessHeld(wchar_t c)
{
    if (password) {
        MaskBeforeCaret();
        StartReveal();
    }
    // Enter: 13, or 10, the character the keyboard's ring gives the Return and keypad Enter keys.
    if (c == 13 || c == 10) {
        m_send = true;
    } else if (c == 8) {
        DeleteBeforeCaret();
        Redraw();
    } else if (c >= 32) {
        if (Insert(c) > 0) Redraw();
    }
    // RunTypedPath only peeks at the ring, so the head is dropped here even for control characters
    // that did nothing; otherwise it would be read again in the next frame.
    qv_Keyboard_PopChar();
}

bool CLubeMIPLineEdit::RunTypedPath()
{
    const wchar_t c = wchar_t(qv_Keyboard_PeekWideChar());
    const int32_t key = qv_Keyboard_PeekChar();
    const float now = qv_Time_Seconds();
    if (c != 0) {
        m_pressTime = now;
        m_heldChar = uint32_t(c);
        m_heldKey = key;
    }
    // A new character is typed at once and starts the hold. While its key stays down nothing
    // follows until more than 0.2 s have passed, then it is typed again at each update: pressed at
    // 10.0 s, it repeats in the updates after 10.2 s.
    const float heldTime = m_pressTime < 0.0f ? 0.0f : now - m_pressTime;
    if (!qv_Keyboard_IsKeyDown(m_heldKey)) {
        m_pressTime = -1.0f;
        m_heldChar = 0;
        m_heldKey = 0;
        if (c == 0) {
            qv_Keyboard_PopChar();
            return false;
        }
        // A character whose key is already up is typed once; left in the ring it would stand at
        // its head until it went stale, and everything typed after it with it.
        ProcessHeld(c);
        return true;
    }
    if (heldTime <= LUBE_LINE_EDIT_REPEAT_DELAY && c == 0) {
        qv_Keyboard_PopChar();
        return false;
    }
    ProcessHeld(wchar_t(m_heldChar));
    return true;
}

void CLubeMIPLineEdit::RunImePath()
{
    if (s_imeResultReady) {
        // The result replaces the composition that led to it. Left in place, the composition would
        // still be drawn behind the inserted text.
        m_composition.clear();
        // Every character of the result goes in, as far as the limit and the capacity allow.
        for (wchar_t c : ImeResult()) {
            const int n = Insert(c);
            if (n == 0) break;
        }
        Redraw();
        s_imeResultReady = false;
        return;
    }
    if (!qv_IME_IsCompositionActive()) return;
    const wchar_t* composition = qv_IME_GetCompositionString();
    const int length = qv_IME_GetCompositionLength();
    // A composition that is too long is not taken, and the former one stays on show.
    if (length + 1 < LUBE_LINE_EDIT_CAPACITY && (charLimit < 1 || length <= charLimit)) {
        m_composition.assign(composition ? composition : L"", size_t(std::max(length, 0)));
        ++m_compositionUpdates;
    }
    Redraw();
    // Lowers the flag tested above, so the same composition is not counted again at the next
    // update.
    qv_IME_ClearCompositionActive();
}

void CLubeMIPLineEdit::RunReveal()
{
    if (!m_revealPending) return;
    const int32_t now = qv_Time_RealMilliseconds();
    // The call that brings the timer to 0 still returns, so masking comes one update later. A gap
    // of 16 ms takes the timer from 0.4 to 0.384.
    if (m_revealTimer > 0.0f) {
        m_revealTimer = std::max(0.0f, m_revealTimer - float(now - m_revealStampMs) * 0.001f);
        m_revealStampMs = now;
        return;
    }
    MaskBeforeCaret();
    m_revealPending = false;
    Redraw();
}

void CLubeMIPLineEdit::UpdateSelf(int32_t /*elapsedMs*/)
{
    if (!active) return;
    // The typed path stands aside while the input method works the keys itself. The input
    // method's results and the password reveal run every active frame: a character's reveal
    // does not wait for the next key.
    if (!qv_IME_IsComposing()) RunTypedPath();
    RunImePath();
    RunReveal();
}

void CLubeMIPLineEdit::FlushEvents(CLubeMenuItem* item)
{
    if (!m_send) return;
    // Several Enters between two flushes give one event, and a request flushed without an item is
    // dropped.
    m_send = false;
    if (item) item->PartEvent(partId, "textchat_send", "");
}

void CLubeMIPLineEdit::PushToScript(IStack& stack)
{
    lua_State* L = stack.GetLuaThread();
    if (!L) {
        stack.PushNil();
        return;
    }
    CLuaClass<CLubeMIPLineEdit>::Push(L, this);
}

int CLubeMIPLineEdit::CallMethodById(int methodNumber, IStack& stack)
{
    // The number is turned into a name and looked up in this class's table, where an entry holds
    // either a member function or a free function. A name not found there goes on to the base
    // class; a number without a name gives -1.
    const char* name = qv_Lube_PartMethodName(methodNumber);
    if (!name) return -1;
    for (const LuaMethodEntry<CLubeMIPLineEdit>* m = LuaMethods(); m->name; ++m)
        if (std::strcmp(m->name, name) == 0) return m->method ? (this->*m->method)(stack) : m->function(*this, stack);
    return CLubeMenuItemPart::CallMethodById(methodNumber, stack);
}

// ---- script methods -------------------------------------------------------------------------------

namespace {

const LuaMethodEntry<CLubeMIPLineEdit>* OwnMethods()
{
    using E = CLubeMIPLineEdit;
    static const LuaMethodEntry<E> methods[] = {
        {"AssignTextObject", &E::AssignTextObject},
        {"ActivateLineEdit", &E::ActivateLineEdit},
        {"set_text", &E::set_text},
        {"get_text", &E::get_text},
        {"get_ime_text", &E::get_ime_text},
        {"get_ime_candidate", &E::get_ime_candidate},
        {"reset_message", &E::reset_message},
        {"delete_char", &E::delete_char},
        {"get_caret_pos", &E::get_caret_pos},
        {"show_virtual_keyboard", &E::show_virtual_keyboard},
        {"close_virtual_keyboard", &E::close_virtual_keyboard},
        {"Clear_keyboard", &E::Clear_keyboard},
        {"get_message_length", &E::get_message_length},
        {"set_is_password_box", &E::set_is_password_box},
        {"set_char_limit", &E::set_char_limit},
        {"get_ime_candidate_pos", &E::get_ime_candidate_pos},
        {nullptr},
    };
    return methods;
}

} // namespace

const LuaMethodEntry<CLubeMIPLineEdit>* CLubeMIPLineEdit::LuaMethods()
{
    static const std::vector<LuaMethodEntry<CLubeMIPLineEdit>> table = [] {
        size_t count = 0;
        const char* const* names = qv_Lube_PendingMethodNames(LuaClassName(), count);
        // OwnMethods hands over no count, so its entry with a null name has to stay last. The
        // static vector is built once, which keeps the returned pointer valid.
        return qv_LubePart_BuildTable<CLubeMIPLineEdit>(names, count, OwnMethods());
    }();
    return table.data();
}

int CLubeMIPLineEdit::AssignTextObject(IStack& stack)
{
    if (stack.Size() == 0 || stack.IsNil(1)) {
        stack.Clear();
        return 0;
    }
    CLubeMenuItemPart* part = qv_LubePart_Pop(stack);
    stack.Clear();
    // Only a text part can show the text; any other object changes nothing.
    if (auto* text = dynamic_cast<CLubeMIPText*>(part)) AssignText(text);
    return 0;
}

int CLubeMIPLineEdit::ActivateLineEdit(IStack& stack)
{
    if (stack.Size() > 0) {
        bool on = false;
        stack.PopBool(on);
        active = on;
    }
    stack.Clear();
    return 0;
}

int CLubeMIPLineEdit::set_text(IStack& stack)
{
    if (stack.Size() == 0 || stack.IsNil(1)) {
        stack.Clear();
        return 0;
    }
    if (stack.IsWidestr(1)) {
        const wchar_t* text = nullptr;
        stack.PopWidestrChars(text);
        stack.Clear();
        if (text) ReplaceText(text);
        return 0;
    }
    if (stack.IsString(1)) {
        const char* text = nullptr;
        stack.PopText(text);
        std::wstring wide;
        // Each byte becomes the wide character of the same value, with no decoding: 0xE9 gives
        // U+00E9. The unsigned cast keeps bytes above 127 from turning negative.
        for (const char* p = text; p && *p; ++p) wide.push_back(wchar_t(static_cast<unsigned char>(*p)));
        stack.Clear();
        ReplaceText(wide);
        return 0;
    }
    stack.Clear();
    return 0;
}

int CLubeMIPLineEdit::get_text(IStack& stack)
{
    stack.Clear();
    // Gives the text as held: in clear even in password mode, and with any "@" that MarkupGuard
    // added. get_message_length counts those too.
    if (!stack.TryPushWideStringAsWidestr(m_text)) stack.PushNil();
    return 1;
}

int CLubeMIPLineEdit::get_ime_text(IStack& stack)
{
    stack.Clear();
    stack.PushWideStringAsWidestr(ImeResult());
    return 1;
}

int CLubeMIPLineEdit::get_ime_candidate(IStack& stack)
{
    stack.Clear();
    stack.PushWideStringAsWidestr(m_composition);
    return 1;
}

int CLubeMIPLineEdit::reset_message(IStack& stack)
{
    stack.Clear();
    // These four describe one another, so they are emptied together.
    m_text.clear();
    m_masked.clear();
    m_widths.clear();
    m_guards.clear();
    Redraw();
    return 0;
}

int CLubeMIPLineEdit::delete_char(IStack& stack)
{
    stack.Clear();
    DeleteBeforeCaret();
    Redraw();
    stack.PushWideStringAsWidestr(m_text);
    return 1;
}

int CLubeMIPLineEdit::get_caret_pos(IStack& stack)
{
    stack.Clear();
    stack.PushScalar(CaretPosition());
    return 1;
}

int CLubeMIPLineEdit::show_virtual_keyboard(IStack& stack)
{
    if (stack.Size() == 1) {
        int32_t unused = 0;
        stack.PopS32(unused);
    }
    stack.Clear();
    return 0;
}

int CLubeMIPLineEdit::close_virtual_keyboard(IStack& stack)
{
    stack.Clear();
    if (!password) return 0;
    // Hides the last character now instead of at the end of its reveal.
    MaskBeforeCaret();
    StartReveal();
    Redraw();
    return 0;
}

int CLubeMIPLineEdit::Clear_keyboard(IStack& stack)
{
    stack.Clear();
    qvCharEntry entry;
    // The ring belongs to the keyboard, not to this edit, so waiting characters are lost to every
    // other reader as well.
    while (qv_Keyboard_PopEntry(entry)) {
    }
    return 0;
}

int CLubeMIPLineEdit::get_message_length(IStack& stack)
{
    stack.Clear();
    stack.PushU32(uint32_t(m_text.size()));
    return 1;
}

int CLubeMIPLineEdit::set_is_password_box(IStack& stack)
{
    bool on = false;
    if (stack.Size() > 0) stack.PopBool(on);
    stack.Clear();
    // Text already held keeps the masked form and widths it was given, so the mode should be set
    // before the text.
    password = on;
    return 0;
}

int CLubeMIPLineEdit::set_char_limit(IStack& stack)
{
    // A call without a value lifts the limit. Text already longer than a new limit is not cut;
    // Insert just refuses more.
    int32_t limit = -1;
    if (stack.Size() > 0) stack.PopS32(limit);
    stack.Clear();
    charLimit = limit;
    return 0;
}

int CLubeMIPLineEdit::get_ime_candidate_pos(IStack& stack)
{
    stack.Clear();
    // The number of compositions taken so far, so a script can tell from a change that a new one
    // has come.
    stack.PushU32(uint32_t(m_compositionUpdates));
    return 1;
}

} // namespace QV

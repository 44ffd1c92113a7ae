// CLubeMIPLineEdit: the single-line text entry of the menus (text chat, names, passwords). It
// takes typed characters from the keyboard's character ring, with its own repeat of a held key,
// and committed text from the input method, keeps its text with each character's width, and
// shows it through a text part the script assigns (it draws nothing itself), scrolled to keep the
// caret in view. Enter raises "textchat_send" on the item. In password mode each new character
// shows for 0.4 s before it becomes a bullet. A typed text-markup opener gets a second "@" in
// front so the text part shows it as typed. The text part is not owned: one that goes away is
// forgotten. Main thread only.
#pragma once

#include "engine/script/LuaClass.h"
#include "menu/parts/MenuItemPart.h"

#include <cstdint>
#include <string>
#include <vector>

namespace QV {

class CLubeMIPText;

constexpr int LUBE_LINE_EDIT_CAPACITY = 255; // wide characters with the terminator
constexpr wchar_t LUBE_LINE_EDIT_MASK = 0x2022;
constexpr float LUBE_LINE_EDIT_REPEAT_DELAY = 0.2f; // seconds a key is held before it repeats
constexpr float LUBE_LINE_EDIT_REVEAL = 0.4f;       // seconds a password character shows

class CLubeMIPLineEdit : public CLuaClass<CLubeMIPLineEdit>, public CLubeMenuItemPart {
public:
    CLubeMIPLineEdit();
    ~CLubeMIPLineEdit() override;

    static const char* LuaClassName() { return "QV_LubeMIPLineEdit"; }
    static const LuaMethodEntry<CLubeMIPLineEdit>* LuaMethods();
    static const char* LuaGlobalName() { return nullptr; }

    // ---- part slots
    int CallMethodById(int methodNumber, IStack& stack) override;
    void UpdateSelf(int32_t elapsedMs) override;
    void FlushEvents(CLubeMenuItem* item) override;
    void GetTypeName(const char*& name, const char*& /*subname*/) const override { name = "line edit"; }
    void PushToScript(IStack& stack) override;

    // ---- editing
    // Inserts characters at the caret as typing does (the limit, the capacity and the markup
    // guard apply); the number of characters the text grew by.
    int Insert(wchar_t c);
    int DeleteBeforeCaret(); // 1 when a character went, else 0
    void ReplaceText(const std::wstring& text);
    void AssignText(CLubeMIPText* part);
    void Redraw();
    float CaretPosition() const;
    const std::wstring& Text() const { return m_text; }
    const std::wstring& MaskedText() const { return m_masked; }
    const std::wstring& Composition() const { return m_composition; }
    const std::vector<int32_t>& GuardPositions() const { return m_guards; }
    CLubeMIPText* TextPart() const { return m_textPart; }
    float MaskWidth() const { return m_maskWidth; }
    bool SendRequested() const { return m_send; }

    // The input method's result receiver (installed by every line edit; one result for all).
    static void ReceiveImeResult(const wchar_t* text, int length);
    static const std::wstring& ImeResultText();
    // A part going away: every line edit showing through it lets it go.
    static void ForgetTextPart(const CLubeMenuItemPart* part);

    // ---- script methods of the class's own
    int AssignTextObject(IStack& stack);
    int ActivateLineEdit(IStack& stack);
    int set_text(IStack& stack);
    int get_text(IStack& stack);
    int get_ime_text(IStack& stack);
    int get_ime_candidate(IStack& stack);
    int reset_message(IStack& stack);
    int delete_char(IStack& stack);
    int get_caret_pos(IStack& stack);
    int show_virtual_keyboard(IStack& stack);
    int close_virtual_keyboard(IStack& stack);
    int Clear_keyboard(IStack& stack);
    int get_message_length(IStack& stack);
    int set_is_password_box(IStack& stack);
    int set_char_limit(IStack& stack);
    int get_ime_candidate_pos(IStack& stack);

    bool active = false;
    bool password = false;
    int32_t charLimit = -1; // below 1: no limit

private:
    float Advance(wchar_t c) const; // in the text part's font, scaled to the part
    int MarkupGuard(int newLength);
    void MaskBeforeCaret();
    void StartReveal();
    void ProcessHeld(wchar_t c);
    bool RunTypedPath(); // false when the frame's update ends there
    void RunImePath();
    void RunReveal();

    std::wstring m_text;        // the caret stands at its end
    std::wstring m_composition; // the input method's current composition
    std::wstring m_masked;      // the text as shown in password mode
    float m_maskWidth = 7.0f;
    std::vector<float> m_widths; // one a character of the text
    int32_t m_compositionUpdates = 0;
    std::vector<int32_t> m_guards; // pairs: start and end of every escaped opener
    bool m_send = false;
    CLubeMIPText* m_textPart = nullptr;
    uint32_t m_heldChar = 0;
    int32_t m_heldKey = 0;
    float m_pressTime = -1.0f;
    float m_revealTimer = 0.0f;
    bool m_revealPending = false;
    int32_t m_revealStampMs = 0; // the real clock at the reveal's last count
};

} // namespace QV

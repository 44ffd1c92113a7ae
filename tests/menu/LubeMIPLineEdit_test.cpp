// The line edit on the recorded-input host: typing through the keyboard's character ring with
// its own repeat, Backspace, the limit, the markup guard, password masking and its reveal,
// Enter's "textchat_send", the scrolled tail of a long text, and the input method's compositions
// and results; its script methods, and a text part that goes away first.
#include "MenuHost.h"

#include "engine/input/TextInput.h"
#include "engine/script/LuaStack.h"
#include "menu/parts/LubeMIPLineEdit.h"
#include "menu/parts/LubeMIPText.h"
#include "menu/parts/LubePartFactory.h"
#include "menu/system/LubeMenuItem.h"
#include "menu/system/LubeMethodNames.h"

#include <string>

namespace {

using menuhost::MenuHost;
using QV::CLubeMIPLineEdit;
using QV::CLubeMIPText;

class LineEdit : public MenuHost {
protected:
    void SetUp() override
    {
        MenuHost::SetUp();
        qv_Keyboard_StampQueuedKeys(); // nothing typed before
        ASSERT_EQ(Eval("ui:initialise_stacks(1)\n"
                       "local m = ui:create_menu('logged_menu', {name = 'edit'})\n"
                       "m:add_items({{script = 'logged_item', id = 1, x = 10, y = 20, w = 300, h = 30}})\n"
                       "ui:push(m) item = m:get_item_by_index(1)\n"
                       "shown = item:create_text() shown:set_size(400, 30)\n"
                       "edit = item:create_line_edit()\n"
                       "edit:AssignTextObject(shown) edit:ActivateLineEdit(true) return 0"),
                  "0");
        edit = Global<CLubeMIPLineEdit>("edit");
        shown = Global<CLubeMIPText>("shown");
        ASSERT_NE(edit, nullptr);
        ASSERT_NE(shown, nullptr);
    }
    template <class T>
    T* Global(const char* name)
    {
        lua_State* L = lube->ScriptContext().Thread();
        lua_settop(L, 0);
        lua_getglobal(L, name);
        QV::CLuaStack stack(L);
        T* part = dynamic_cast<T*>(QV::qv_LubePart_Pop(stack));
        lua_settop(L, 0);
        return part;
    }
    void Play(const std::string& recording)
    {
        LoadRecording(recording);
        RunFrames(LastFrame() + 3);
    }
    CLubeMIPLineEdit* edit = nullptr;
    CLubeMIPText* shown = nullptr;
};

TEST_F(LineEdit, RecordedTyping)
{
    struct Case {
        const char* recording;
        const char* setup; // run before the recording
        std::wstring text;
    };
    const Case cases[] = {
        {"line_edit_hello.rec", "", L"hello"},
        {"line_edit_backspace.rec", "", L"a"}, // the first Backspace, on nothing, changes nothing
        {"line_edit_limit.rec", "edit:set_char_limit(5)", L"abcde"},
        {"line_edit_limit.rec", "edit:set_char_limit(0)", L"abcdefg"},
        {"line_edit_limit.rec", "edit:set_char_limit(-1)", L"abcdefg"},
        // Held from frame 2 to 32: typed at once, then once a frame from the thirteenth frame
        // held (more than 0.2 s) until the key comes up.
        {"line_edit_repeat.rec", "", std::wstring(19, L'x')},
        {"line_edit_hello.rec", "edit:ActivateLineEdit(false)", L""}, // an inactive line edit takes nothing
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.recording + std::string(" ") + c.setup);
        Eval("edit:reset_message() edit:set_char_limit(-1) edit:ActivateLineEdit(true)");
        Eval(c.setup);
        Play(c.recording);
        EXPECT_EQ(edit->Text(), c.text);
        EXPECT_EQ(shown->Text(), c.text);
        EXPECT_EQ(Eval("return edit:get_message_length()"), std::to_string(c.text.size()));
        EXPECT_EQ(qv_Keyboard_QueuedCount(), c.text.empty() ? 5 : 0); // taken only while active
        qv_Keyboard_StampQueuedKeys();
    }
}

TEST_F(LineEdit, TheMarkupGuardDoublesTheAtOfATypedOpenerOnce)
{
    Play("line_edit_markup.rec");
    EXPECT_EQ(edit->Text(), L"@@(PUSH_COL[x");
    EXPECT_EQ(edit->GuardPositions(), (std::vector<int32_t>{1, 12}));
    // Backspace past the escaped opener gives its guard positions back, end first.
    Eval("edit:delete_char()");
    EXPECT_EQ(edit->GuardPositions(), (std::vector<int32_t>{1, 12})); // the caret stood at the end
    Eval("edit:delete_char()");
    EXPECT_EQ(edit->GuardPositions(), (std::vector<int32_t>{1, 12}));
    Eval("edit:delete_char()");
    EXPECT_EQ(edit->GuardPositions(), (std::vector<int32_t>{1})); // the caret went below the end
    EXPECT_EQ(Eval("return edit:get_message_length()"), "10");
    Eval("edit:reset_message()");
    EXPECT_TRUE(edit->GuardPositions().empty());
    // Text a script sets is not escaped.
    Eval("edit:set_text('@(POP_COL')");
    EXPECT_EQ(edit->Text(), L"@(POP_COL");
}

TEST_F(LineEdit, APasswordShowsBulletsAndItsNewestCharacterFor0_4s)
{
    Eval("edit:set_is_password_box(true)");
    LoadRecording("line_edit_password.rec");
    RunFrames(3);
    EXPECT_EQ(shown->Text(), L"a");
    RunFrames(17); // 0.3 s after: still shown
    EXPECT_EQ(shown->Text(), L"a");
    RunFrames(15); // past 0.4 s
    EXPECT_EQ(shown->Text(), L"\u2022");
    RunFrames(6); // frame 40 typed "b": the one before it is masked at once
    EXPECT_EQ(shown->Text(), L"\u2022b");
    RunFrames(30);
    EXPECT_EQ(shown->Text(), L"\u2022\u2022");
    EXPECT_EQ(edit->Text(), L"ab"); // the text itself stays clear
    EXPECT_EQ(Eval("return tostring(edit:get_text())"), "ab");
    // Masked characters measure as the mask.
    EXPECT_FLOAT_EQ(std::stof(Eval("return edit:get_caret_pos()")), 2 * edit->MaskWidth());
    // close_virtual_keyboard masks at once; set_text in password mode masks everything.
    Eval("edit:set_is_password_box(false) edit:set_text('xy') edit:set_is_password_box(true)");
    EXPECT_EQ(shown->Text(), L"xy"); // turning masking on does not mask what is there
    Eval("edit:close_virtual_keyboard()");
    EXPECT_EQ(shown->Text(), L"x\u2022");
    Eval("edit:set_text('pqr')");
    EXPECT_EQ(shown->Text(), L"\u2022\u2022\u2022");
}

TEST_F(LineEdit, EnterRaisesTextchatSendAndTheTextStays)
{
    Play("line_edit_enter.rec");
    const std::string id = Eval("return edit:get_part_id()");
    EXPECT_EQ(LogOf("on_event"), std::vector<std::string>{"on_event 1 " + id + " textchat_send "});
    EXPECT_EQ(edit->Text(), L"ok");
}

TEST_F(LineEdit, ALongTextShowsItsTailRightAlignedAndTheCaretStaysInView)
{
    Eval("shown:set_size(30, 30)");
    Play("line_edit_hello.rec");
    EXPECT_EQ(edit->Text(), L"hello");
    ASSERT_EQ(shown->alignment, QV::LUBE_TEXT_RIGHT);
    ASSERT_LT(shown->Text().size(), 5u);
    EXPECT_EQ(edit->Text().substr(5 - shown->Text().size()), shown->Text()); // the tail, to the caret
    EXPECT_EQ(Eval("return edit:get_caret_pos()"), "30");
    Eval("shown:set_size(400, 30) edit:set_text('hi')");
    EXPECT_EQ(shown->alignment, QV::LUBE_TEXT_LEFT);
    EXPECT_EQ(shown->Text(), L"hi");
    EXPECT_GT(std::stof(Eval("return edit:get_caret_pos()")), 0.0f);
}

TEST_F(LineEdit, AnInputMethodResultInsertsAllItsCharactersUpToTheLimit)
{
    // The input method needs the video layer (SDL's dummy driver here).
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    qv_IME_Initialise();
    struct Case {
        int limit;
        std::wstring text;
    };
    const Case cases[] = {{-1, L"\u306B\u307B\u3093\u3054"}, {3, L"\u306B\u307B\u3093"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.limit);
        Eval("edit:reset_message() edit:set_char_limit(" + std::to_string(c.limit) + ")");
        const std::string before = Eval("return edit:get_ime_candidate_pos()");
        LoadRecording("line_edit_ime.rec");
        RunFrames(5);
        EXPECT_EQ(edit->Composition(), L"\u306B\u307B\u3093");
        EXPECT_EQ(shown->Text(), L"\u306B\u307B\u3093"); // the text and the composition
        EXPECT_EQ(std::stoi(Eval("return edit:get_ime_candidate_pos()")) - std::stoi(before), 2);
        RunFrames(10);
        EXPECT_EQ(edit->Text(), c.text);
        EXPECT_TRUE(edit->Composition().empty());
        EXPECT_EQ(CLubeMIPLineEdit::ImeResultText(), L"\u306B\u307B\u3093\u3054"); // the whole result
    }
    qv_IME_Shutdown();
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

TEST_F(LineEdit, ScriptMethodsAndATextPartThatGoesFirst)
{
    EXPECT_EQ(Eval("edit:set_text('abc') return tostring(edit:delete_char())"), "ab");
    EXPECT_EQ(shown->Text(), L"ab");
    Eval("edit:set_text(nil) edit:set_text({})"); // neither changes anything
    EXPECT_EQ(edit->Text(), L"ab");
    Eval("edit:AssignTextObject(nil)");
    EXPECT_EQ(edit->TextPart(), shown);
    EXPECT_EQ(Eval("edit:show_virtual_keyboard(1) return 0"), "0");
    qv_Keyboard_PushChar(0, 30, 'a', 'a');
    Eval("edit:Clear_keyboard()");
    EXPECT_EQ(qv_Keyboard_QueuedCount(), 0);
    const char* name = nullptr;
    const char* subname = nullptr;
    edit->GetTypeName(name, subname);
    EXPECT_STREQ(name, "line edit");
    // The text part removed from the item: the line edit forgets it and keeps working.
    Eval("item:remove_part(shown)");
    EXPECT_EQ(edit->TextPart(), nullptr);
    Play("line_edit_hello.rec");
    EXPECT_EQ(edit->Text(), L"abhello");
    // Every name of the class's table answers.
    size_t count = 0;
    const char* const* names = QV::qv_Lube_PendingMethodNames("QV_LubeMIPLineEdit", count);
    for (size_t i = 0; i < count; ++i)
        EXPECT_EQ(Eval(std::string("return type(edit.") + names[i] + ")"), "function") << names[i];
}

} // namespace

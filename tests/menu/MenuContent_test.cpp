// Native content and text images in menus, on the recorded-input host: a custom container hands
// its update, draw state and input to a content object of ours and raises the content's events
// on its item in queue order; set_centred; the content's script value. The text graphic keeps
// its text, fonts and alignment, renews its empty text image and draws nothing.
#include "MenuHost.h"

#include "engine/render/Image.h"
#include "engine/script/LuaObjectCache.h"
#include "menu/parts/LubeMIPCustomContainer.h"
#include "menu/parts/LubeMIPTextGraphic.h"
#include "menu/parts/LubeMIPVideoChat.h"
#include "menu/system/LubeInput.h"
#include "menu/system/LubeMenuItem.h"

#include <string>
#include <vector>

namespace {

using menuhost::MenuHost;

// A content that records what its container asks of it and queues events when told.
class FakeContent : public CLuaClass<FakeContent>, public QV::ILubeMIPCustomCallbacks {
public:
    // SetUp builds the metatable under this name and fills it with the methods below, so both go
    // through this one function.
    static const char* LuaClassName() { return "TestFakeContent"; }
    static const LuaMethodEntry<FakeContent>* LuaMethods()
    {
        // The entry with a null name ends the table. It is static because the caller keeps a
        // pointer to it after the call returns.
        static const LuaMethodEntry<FakeContent> methods[] = {{"tag", &FakeContent::tag}, {nullptr}};
        return methods;
    }
    // No global comes with the class; SetUp names the one object "content" itself.
    static const char* LuaGlobalName() { return nullptr; }

    // A script calls this on whatever get_content returned, so the text proves that the same
    // object came back with its methods. The 1 is the count of results left on the script stack.
    int tag(IStack& stack)
    {
        stack.Clear();
        stack.PushChars("fake content");
        return 1;
    }

    void PushToScript(IStack& stack) override
    {
        // With no Lua thread behind the stack nothing is pushed.
        if (lua_State* L = stack.GetLuaThread()) CLuaClass<FakeContent>::Push(L, this);
    }
    void Update() override { ++updates; }
    // State and size are copied so that a test can read them after the frame; size must not be
    // null. draws counts calls, which shows a second draw in one frame.
    void Draw(const QV::DrawState& state, const qvV2* size, int alpha) override
    {
        ++draws;
        lastState = state;
        lastSize = *size;
        lastAlpha = alpha;
    }
    // The answer is set by the test, so the container's own return value can be compared with it.
    bool HandleControlInput(QV::ILubeInput* input) override
    {
        ++controls;
        lastInput = input;
        return takesInput;
    }
    bool HandlePointerInput(const qvV2& point, QV::ILubeInput* input) override
    {
        ++pointers;
        lastPoint = point;
        lastInput = input;
        return takesInput;
    }
    // The handler is kept after the call, so a test can queue an event later, even after the
    // container has let this content go. The list is emptied once queued: a second call must not
    // raise the same events again.
    void AttachEventHandler(QV::ILubeContentEventHandler* h) override
    {
        handler = h;
        for (const char* name : toQueue) h->QueueEvent(name);
        toQueue.clear();
    }

    // The -1 in lastAlpha is outside the alpha range, so it marks a content that was never drawn.
    int updates = 0, draws = 0, controls = 0, pointers = 0, lastAlpha = -1;
    QV::DrawState lastState;
    qvV2 lastSize{0, 0}, lastPoint{0, 0};
    QV::ILubeInput* lastInput = nullptr;
    QV::ILubeContentEventHandler* handler = nullptr;
    // Holds bare pointers, so the names have to outlive the list; the tests use string literals.
    std::vector<const char*> toQueue;
    bool takesInput = false;
};

// Puts one logged_item with one custom container on a pushed menu. Tests reach the container from
// both sides: as the script global box and as the native pointer container.
class MenuContent : public MenuHost {
protected:
    void SetUp() override
    {
        // The host goes first because everything below works through lube.
        MenuHost::SetUp();
        QV::qv_LubeContent_RegisterClass<FakeContent>();
        for (lua_State* L : {lube->ScriptState().Thread()}) {
            // The metatable is made and filled before the Push below creates a script value of
            // this class.
            qv_Lua_NewClassMetatable(L, FakeContent::LuaClassName());
            CLuaClass<FakeContent>::FillMetatable(L);
        }
        lua_State* L = lube->ScriptContext().Thread();
        // Push leaves the object's script value on the stack and lua_setglobal takes it off again.
        // The script value refers to the fixture's member; no copy is made.
        CLuaClass<FakeContent>::Push(L, &content);
        lua_setglobal(L, "content");
        // item and box have no "local", so they stay reachable from later Eval calls; m ends with
        // this chunk.
        ASSERT_EQ(Eval("ui:initialise_stacks(1)\n"
                       "local m = ui:create_menu('logged_menu', {name = 'content'})\n"
                       "m:add_items({{script = 'logged_item', id = 1, x = 10, y = 20, w = 100, h = 30}})\n"
                       "ui:push(m) item = m:get_item_by_index(1)\n"
                       "box = item:create_custom_container() return 0"),
                  "0");
        QV::CLubeMenu* menu = lube->FindListedMenu("content");
        ASSERT_NE(menu, nullptr);
        // The container is the only part created so far, hence child 0 of the item's root part. A
        // part of another type would make the cast null, which the next line catches.
        container = dynamic_cast<QV::CLubeMIPCustomContainer*>(menu->items.At(0)->Root().Children().at(0));
        ASSERT_NE(container, nullptr);
    }
    void TearDown() override
    {
        // The content is let go while both sides still exist: the container goes down with the
        // host, the content only later with the fixture. The result is not checked.
        Eval("box:set_content(nil)");
        MenuHost::TearDown();
    }
    // Owned by the fixture, not by the container that uses it.
    FakeContent content;
    QV::CLubeMIPCustomContainer* container = nullptr;
};

TEST_F(MenuContent, AContainerHandsItsFrameToItsContent)
{
    // Without content: nothing reaches anyone, get_content is nil, input is not taken.
    RunFrame();
    EXPECT_EQ(Eval("return tostring(box:get_content())"), "nil");
    EXPECT_FALSE(container->HandleInput(0));
    EXPECT_FALSE(container->HandlePointer(qvV2{1, 2}, 0));

    // The part has a size, a scale and an alpha that all differ from one another, so a mixed-up
    // value shows. tag() is called on what get_content returns, not on the global.
    ASSERT_EQ(Eval("box:set_content(content) box:set_position(30, 40) box:set_size(64, 88)\n"
                   "box:set_scale(2, 2) box:set_alpha(128) return box:get_content():tag()"),
              "fake content");
    RunFrame();
    EXPECT_EQ(content.updates, 1);
    EXPECT_EQ(content.draws, 1);
    // The composed draw state: the item at (10, 20), the container at (30, 40) scaled by 2.
    EXPECT_FLOAT_EQ(content.lastState.transform.tx, 40.0f);
    // The item's and the container's positions add up: 10 + 30 = 40 for x and 20 + 40 = 60 for y.
    // The scale of 2 shows in a and leaves the translation alone.
    EXPECT_FLOAT_EQ(content.lastState.transform.ty, 60.0f);
    EXPECT_FLOAT_EQ(content.lastState.transform.a, 2.0f);
    // The size arrives unscaled, 64 x 88; the factor of 2 reaches the content only through the
    // transform.
    EXPECT_FLOAT_EQ(content.lastSize.x, 64.0f);
    EXPECT_FLOAT_EQ(content.lastSize.y, 88.0f);
    EXPECT_EQ(content.lastAlpha, int(content.lastState.alpha));
    // The container's alpha is 128, so the composed value must lie clearly below 255; the range
    // leaves room for how it is rounded.
    EXPECT_LT(content.lastAlpha, 255);
    EXPECT_GT(content.lastAlpha, 100);
    // The container draws nothing of its own.
    for (const auto& item : draw.items) EXPECT_NE(item.kind, QV::RecordingMenuDraw::Kind::ImageQuad);

    // Both answers are tried, so a container that returned a constant would fail one round.
    for (bool takes : {false, true}) {
        content.takesInput = takes;
        EXPECT_EQ(container->HandleInput(0), takes);
        EXPECT_EQ(container->HandlePointer(qvV2{5, 6}, 0), takes);
        EXPECT_EQ(content.lastInput, lube->Input());
        EXPECT_FLOAT_EQ(content.lastPoint.y, 6.0f);
    }

    // The container leaves its content alone: another content or none, and the old one lives.
    Eval("box:set_content(nil)");
    EXPECT_EQ(container->Content(), nullptr);
    // An item is a script object of another class and {} is a plain table; both are refused. Eval
    // hands back a script error as text, so the refusal is found by searching the answer.
    EXPECT_NE(Eval("box:set_content(item)").find("Invalid object reference"), std::string::npos);
    EXPECT_NE(Eval("box:set_content({})").find("Invalid object reference"), std::string::npos);
}

TEST_F(MenuContent, EventsArriveInQueueOrderOnceAContentIsSet)
{
    Eval("box:set_content(content)");
    // Filled after set_content, so the events can only arrive if the container attaches its
    // handler during the frame that follows.
    content.toQueue = {"first", "second"};
    log.clear();
    RunFrame();
    const std::string id = Eval("return box:get_part_id()");
    // The space at the end of each line is followed by an empty event argument; a part event with
    // an argument shows it there.
    EXPECT_EQ(LogOf("on_event 1"), (std::vector<std::string>{"on_event 1 " + id + " first ", "on_event 1 " + id + " second "}));
    ASSERT_NE(content.handler, nullptr);

    // Queued while there is no content: kept until one is set again.
    Eval("box:set_content(nil)");
    // The content still holds the container's handler although the container no longer holds the
    // content.
    content.handler->QueueEvent("waiting");
    log.clear();
    RunFrame();
    EXPECT_TRUE(LogOf("on_event").empty());
    // The frame without content neither raised the event nor dropped it.
    EXPECT_EQ(container->QueuedEvents(), 1u);
    Eval("box:set_content(content)");
    RunFrame();
    EXPECT_EQ(LogOf("on_event 1"), std::vector<std::string>{"on_event 1 " + id + " waiting "});
    EXPECT_EQ(container->QueuedEvents(), 0u);
}

TEST_F(MenuContent, SetCentredPutsOriginAndPositionAtTheMiddle)
{
    // The origin is given a timed move first, so that set_centred meets a running transition and
    // has to end it. Otherwise the move would go on and carry the origin away from the middle.
    Eval("box:set_origin(3, 4, 1) box:set_centred(200, 100)");
    // Size 200 x 100 gives 200 / 2 = 100 and 100 / 2 = 50, for the origin and the position alike.
    EXPECT_EQ(Eval("local w, h = box:get_size() local ox, oy = box:get_origin() local x, y = box:get_position()\n"
                   "return w .. ' ' .. h .. ' ' .. ox .. ' ' .. oy .. ' ' .. x .. ' ' .. y"),
              "200 100 100 50 100 50");
    EXPECT_FALSE(container->IsTransitioning(&container->origin.x)); // the old move is dropped
}

TEST_F(MenuContent, ATextGraphicKeepsItsTextAndDrawsNothing)
{
    // The order matters: the child is made before set_text, so the check below can show that a new
    // text removes the children.
    ASSERT_EQ(Eval("tg = item:create_text_graphic() tg:set_size(80, 20)\n"
                   "tg:set_font('UI_Body_18') tg:set_font_size(18) tg:set_text_alignment(0x412)\n"
                   "child = item:create_graphic(tg) child:set_size(4, 4)\n"
                   "tg:set_text('Duel') return tostring(tg:get_text())"),
              "Duel");
    // Child 0 is the container made in SetUp, so the text graphic is child 1.
    auto* tg = dynamic_cast<QV::CLubeMIPTextGraphic*>(lube->FindListedMenu("content")->items.At(0)->Root().Children().at(1));
    ASSERT_NE(tg, nullptr);
    EXPECT_EQ(tg->FontName(), L"UI_Body_18");
    EXPECT_FLOAT_EQ(tg->FontSize(), 18.0f);
    EXPECT_EQ(tg->Alignment(), 0x412);
    EXPECT_TRUE(tg->Children().empty()); // set_text deleted the child made before it
    ASSERT_NE(tg->TextImage(), nullptr);
    // A width of 0 marks the empty record, and the frame below draws no quad for it.
    EXPECT_EQ(tg->TextImage()->width, 0);
    RunFrame();
    for (const auto& item : draw.items) EXPECT_NE(item.kind, QV::RecordingMenuDraw::Kind::ImageQuad);

    // A new alignment or text makes a new empty record; a boolean changes nothing.
    const size_t images = qv_Image_Count();
    Eval("tg:set_text_alignment(0x209)");
    EXPECT_EQ(qv_Image_Count(), images); // the old record went, a new one came
    // The child is made before the boolean is passed; had true been taken as a text, the child
    // would be gone as in the first set_text.
    Eval("item:create_graphic(tg) tg:set_text(true)");
    EXPECT_EQ(tg->Children().size(), 1u);
    EXPECT_EQ(Eval("return tostring(tg:get_text())"), "Duel");
    // The uv rectangle is set before the crop starts, and get_uv still answers 0.5 for its third
    // value while is_cropping is true.
    Eval("tg:set_uv(0, 0, 0.5, 0.5) tg:set_crop(0.1, 0, 1, 1, 0.5)");
    EXPECT_EQ(Eval("local a, b, c, d = tg:get_uv() return c .. ' ' .. tostring(tg:is_cropping())"), "0.5 true");
    Eval("tg:set_colour(10, 20, 30)");
    EXPECT_EQ(Eval("local r, g, b = tg:get_colour() return r .. ' ' .. g .. ' ' .. b .. ' ' .. tg:get_green()"), "10 20 30 20");
    // Once a record has a size, the part draws it as a graphic draws its image.
    tg->TextImage()->width = 16;
    tg->TextImage()->height = 8;
    RunFrame();
    int quads = 0;
    // The comparison counts as 1 or 0, so the sum is the number of image quads.
    for (const auto& item : draw.items) quads += item.kind == QV::RecordingMenuDraw::Kind::ImageQuad;
    EXPECT_EQ(quads, 2); // the text image, then the child kept by set_text(true)
    Eval("item:remove_part(tg)");
    // Only one record goes: the child is removed with its parent but has added none to the count.
    EXPECT_EQ(qv_Image_Count(), images - 1); // the text image goes with the part
}

// "cam_*" 64 x 48 images; "wide_*" 200 x 50 (a picture wider than its part).
qvImage* VideoLoader(const char* name)
{
    // rfind with start 0 can only match at the beginning, so this is a test for the prefix.
    const std::string n(name);
    const bool cam = n.rfind("cam_", 0) == 0, wide = n.rfind("wide_", 0) == 0;
    // Other names give null, so the test depends on no image outside these two families.
    if (!cam && !wide) return nullptr;
    // The record carries the name that was asked for, by which the recorded quads are compared
    // below.
    qvImage* image = qv_Image_NewRecord(name);
    image->width = cam ? 64 : 200;
    image->height = cam ? 48 : 50;
    return image;
}

// Knows one player, id 3; another id gives null, which the part has to answer with its own
// graphic. The images belong to the test, which releases them.
class FakePictures final : public QV::ILubeVideoPictures {
public:
    qvImage* LocalPicture() override { return local; }
    qvImage* PlayerPicture(int32_t id) override { return id == 3 ? remote : nullptr; }
    qvImage* local = nullptr;
    qvImage* remote = nullptr;
};

TEST_F(MenuContent, AVideoChatGraphicShowsTheGraphicOrAPlayersPicture)
{
    // Has to be in place before set_image asks for 'cam_still' below.
    qv_Image_SetNameLoader(&VideoLoader);
    FakePictures pictures;
    pictures.local = qv_Image_NewRecord("local_camera");
    pictures.local->width = 64, pictures.local->height = 48;
    pictures.remote = qv_Image_NewRecord("remote_camera");
    pictures.remote->width = 200, pictures.remote->height = 50;
    // The part is 64 x 48, the same shape as the camera images, so these are shown whole and only
    // the wide picture is cut.
    ASSERT_EQ(Eval("chat = item:create_video_chat_graphic() chat:set_image('cam_still') chat:set_size(64, 48)\n"
                   "chat:set_pixel_shader(45) return 0"),
              "0");
    // The pointers refer into draw.items and hold only until the next frame records anew.
    auto quads = [&] {
        std::vector<const QV::RecordingMenuDraw::Item*> out;
        for (const auto& item : draw.items)
            if (item.kind == QV::RecordingMenuDraw::Kind::ImageQuad) out.push_back(&item);
        return out;
    };
    // One step of a sequence, not a case on its own: each setup runs on what the earlier ones left
    // on the part.
    struct Case {
        const char* what;
        const char* setup;
        bool withPictures;
        const char* image;
        const char* mask;
        int shader;
        float topV;
    };
    // The mask case sets no player id and relies on the -2 before it; the next one clears the mask
    // first. The wide picture has the ratio 200 / 50 = 4 and the part 64 / 48 = 1.3333, so the
    // expected coordinate is 0.5 - 0.5 * 1.3333 / 4 = 0.3333.
    const Case cases[] = {
        {"id -1: the graphic itself", "chat:set_net_player_id(-1)", true, "cam_still", "", 45, 0},
        {"no picture source: the graphic", "chat:set_net_player_id(-2)", false, "cam_still", "", 45, 0},
        {"-2: the local picture", "chat:set_net_player_id(-2)", true, "local_camera", "", 45, 0},
        {"-2 with a camera mask: the masked fader", "chat:set_camera_mask('cam_mask')", true, "local_camera", "cam_mask", 46, 0},
        {"a wider picture shows its middle", "chat:set_camera_mask('') chat:set_net_player_id(3)", true, "remote_camera", "", 45,
         0.5f - 0.5f * (64.0f / 48.0f) / 4.0f},
        {"no such player: the graphic", "chat:set_net_player_id(9)", true, "cam_still", "", 45, 0},
        {"nil: back to none", "chat:set_net_player_id(nil)", true, "cam_still", "", 45, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The source is set for each case anew, since the second one takes it away.
        QV::qv_LubeVideo_SetPictures(c.withPictures ? &pictures : nullptr);
        Eval(c.setup);
        RunFrame();
        const auto q = quads();
        // Ends the test on another count, because the checks below read q[0].
        ASSERT_EQ(q.size(), 1u);
        EXPECT_EQ(q[0]->image, c.image);
        EXPECT_EQ(q[0]->mask, c.mask);
        EXPECT_EQ(q[0]->shader, c.shader);
        EXPECT_NEAR(q[0]->uvs[0].y, c.topV, 1e-4);
    }
    // The graphic's methods act on the contained graphic.
    EXPECT_EQ(Eval("chat:set_uv(0, 0, 0.5, 1) local a, b, c = chat:get_uv() return c"), "0.5");
    // The source is a local object, so the global pointer to it is cleared before the test ends.
    // The part then goes before the two pictures it may show are released.
    QV::qv_LubeVideo_SetPictures(nullptr);
    Eval("item:remove_part(chat)");
    qv_Image_Release(pictures.local);
    qv_Image_Release(pictures.remote);
    // The loader is global and would otherwise serve later tests too.
    qv_Image_SetNameLoader(nullptr);
}

} // namespace

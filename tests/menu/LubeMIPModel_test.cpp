// The model part on the recorded-input host: a box lump of ours shown as the model, the camera
// that puts its origin at the middle of the part, rotation angles at once and over time, a spin
// about an axis, a spin delay, the trackball, the orthographic draw, the part's own light, and
// a clip of ours played by time, and clip indices that are refused.
#include "MenuHost.h"

#include "engine/scene/FormMesh.h"
#include "engine/scene/Light.h"
#include "engine/scene/Lump.h"
#include "engine/scene/MdlFile.h"
#include "engine/scene/Model.h"
#include "engine/scene/SceneStream.h"
#include "engine/script/LuaStack.h"
#include "menu/parts/LubeMIPModel.h"
#include "menu/system/LubeMenuItem.h"

#include <bit>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using menuhost::MenuHost;

class ModelParts : public MenuHost {
protected:
    void SetUp() override
    {
        MenuHost::SetUp();
        // A card-sized box: 2.5 by 3.5 by 0.1 units.
        const float card[6] = {-1.25f, -1.75f, -0.05f, 1.25f, 1.75f, 0.05f};
        box = qv_Lump_New("card");
        qv_Lump_Attach(qv_FormLump_Box("card face", card), box);
        lua_State* L = lube->ScriptContext().Thread();
        lua_settop(L, 0);
        QV::CLuaStack stack(L);
        stack.PushLump(box);
        lua_setglobal(L, "card");
        // A 200 x 200 part in the middle of the 1280 x 720 display.
        ASSERT_EQ(Eval("ui:initialise_stacks(1)\n"
                       "local m = ui:create_menu('logged_menu', {name = 'models'})\n"
                       "m:add_items({{script = 'logged_item', id = 1, x = 540, y = 260, w = 200, h = 200}})\n"
                       "ui:push(m) item = m:get_item_by_index(1)\n"
                       "model = item:create_model() model:set_size(200, 200) model:set_lump(card) return 0"),
                  "0");
        model = dynamic_cast<QV::CLubeMIPModel*>(lube->FindListedMenu("models")->items.At(0)->Root().Children().at(0));
        ASSERT_NE(model, nullptr);
    }
    void TearDown() override
    {
        MenuHost::TearDown();
        qv_Lump_Destroy(box);
    }
    const QV::MenuLumpDraw* Drawn() const
    {
        for (const auto& item : draw.items)
            if (item.kind == QV::RecordingMenuDraw::Kind::Lump) return &item.model;
        return nullptr;
    }
    QV::Lump* box = nullptr;
    QV::CLubeMIPModel* model = nullptr;
};

TEST_F(ModelParts, TheModelHangsUnderItsLumpsAndIsLitByItsOwnLight)
{
    ASSERT_NE(model->Model(), nullptr);
    EXPECT_STREQ(model->Model()->name, "mipModelLump");
    EXPECT_EQ(model->Model()->parent, model->Transform());
    EXPECT_EQ(model->Transform()->parent, model->Root());
    EXPECT_STREQ(model->Root()->name, "mipModelRootLump");
    EXPECT_NEAR(model->ModelSize().y, 3.5f, 0.01f);
    // A second model is refused and the first kept.
    EXPECT_EQ(Eval("return tostring(model:set_model('another'))"), "true");
    EXPECT_EQ(Eval("return tostring(model:set_model(''))"), "false");
    EXPECT_STREQ(model->Model()->name, "mipModelLump");
    // The light: white, directional, 100 at (10, 10, -10).
    ASSERT_NE(model->LightObject(), nullptr);
    EXPECT_EQ(model->LightObject()->kind, 1);
    EXPECT_FLOAT_EQ(model->LightObject()->range, 100.0f);
    EXPECT_FLOAT_EQ(model->LightLump()->matrix.P.x, 10.0f);
    EXPECT_FLOAT_EQ(model->LightLump()->matrix.P.z, -10.0f);

    // The camera puts the model's origin at the middle of the part: a part 200 wide on a 1280
    // display at field of view 45 and 5 units across stands 16 units back.
    RunFrame();
    const QV::MenuLumpDraw* drawn = Drawn();
    ASSERT_NE(drawn, nullptr);
    EXPECT_FALSE(drawn->orthographic);
    EXPECT_FLOAT_EQ(drawn->fieldOfView, 45.0f);
    EXPECT_NEAR(drawn->camera.x, 0.0f, 1e-4);
    EXPECT_NEAR(drawn->camera.y, 0.0f, 1e-4);
    EXPECT_NEAR(drawn->camera.z, -16.0f, 1e-3);
    EXPECT_EQ(drawn->lump, model->Root());
    // Moved right by 100 pixels, the camera moves the other way (the model moves right).
    Eval("model:set_position(100, 0)");
    RunFrame();
    EXPECT_LT(Drawn()->camera.x, -0.5f);

    // Orthographic: the part's width spans the 5 units.
    Eval("model:set_position(0, 0) model:set_ortho_proj(true)");
    RunFrame();
    ASSERT_NE(Drawn(), nullptr);
    EXPECT_TRUE(Drawn()->orthographic);
    EXPECT_FLOAT_EQ(Drawn()->scale, 40.0f);
    EXPECT_FLOAT_EQ(Drawn()->x, 540.0f);

    // Gone: clear_lumps leaves nothing to draw.
    Eval("model:clear_lumps()");
    RunFrame();
    EXPECT_EQ(Drawn(), nullptr);
    EXPECT_EQ(model->Root(), nullptr);
}

TEST_F(ModelParts, AnglesSpinsDelaysAndTheTrackballTurnIt)
{
    // A quarter turn about Y, at once: the model's X axis points along -Z.
    Eval("model:set_rotation(0, 90, 0)");
    RunFrame();
    const qvM34& m = model->Transform()->matrix;
    EXPECT_NEAR(m.X.x, 0.0f, 1e-5);
    EXPECT_NEAR(std::fabs(m.X.z), 1.0f, 1e-5);
    // Over a second: half way after half a second.
    Eval("model:set_rotation(0, 0, 0) model:set_rotation(0, 90, 0, 1)");
    RunFrames(30);
    EXPECT_NEAR(std::stof(Eval("local x, y = model:get_rotation() return y")), 45.0f, 2.0f);
    EXPECT_EQ(Eval("return tostring(model:is_rotating())"), "true");
    RunFrames(40);
    EXPECT_EQ(Eval("return tostring(model:is_rotating())"), "false");

    // A spin with delay -1, called every frame, turns the model frame by frame.
    Eval("model:set_rotation(0, 0, 0)");
    qvM34 before = model->Transform()->matrix;
    for (int i = 0; i < 10; ++i) {
        Eval("model:set_rotating(0, 1, 0, 0, 0, 0, 90, -1)");
        RunFrame();
    }
    EXPECT_TRUE(model->KeepsOrientation());
    EXPECT_GT(std::fabs(model->Transform()->matrix.X.z - before.X.z), 0.1f);
    // With a delay the model shows the identity until the delay has run, then its angles.
    Eval("model:set_rotating(0, 1, 0, 0, 0, 0, 90, 500) model:set_rotation(0, 90, 0)");
    RunFrame();
    EXPECT_NEAR(model->Transform()->matrix.X.x, 1.0f, 1e-5);
    RunFrames(31);
    EXPECT_NEAR(model->Transform()->matrix.X.x, 0.0f, 1e-5);

    // The trackball: a drag to the right turns the model about Y and keeps the turn.
    Eval("model:set_rotation(0, 0, 0) model:mouse_rotate(100, 100, true) model:mouse_rotate(160, 100, true)\n"
         "model:mouse_rotate(160, 100, false)");
    RunFrame();
    EXPECT_TRUE(model->KeepsOrientation());
    EXPECT_GT(std::fabs(model->Transform()->matrix.X.z), 0.3f);
    EXPECT_NEAR(model->Transform()->matrix.Y.y, 1.0f, 1e-4); // no tilt from a level drag
    // Off the part without a grab: nothing.
    const qvM34 kept = model->Orientation();
    Eval("model:mouse_rotate(-5, 300, true)");
    EXPECT_FLOAT_EQ(model->Orientation().X.z, kept.X.z);
    Eval("model:mouse_rotate(-5, 300, false)");
}

TEST_F(ModelParts, ClipAndAnimationIndicesOutsideTheListAreIgnored)
{
    EXPECT_EQ(Eval("return tostring(model:load_ca('a_clip'))"), "false");
    EXPECT_EQ(Eval("model:play_ca(3, 0, 1) model:reset_ca(0) model:set_ca_position(2, 100) model:set_ca_speed(9, 2)\n"
                   "return model:get_ca_length(3)"),
              "0");
    EXPECT_EQ(Eval("model:play_rba(1, 1) model:reset_rba(2) model:pause_rba(-1) return 'ok'"), "ok");
    EXPECT_EQ(Eval("return tostring(model:load_rba('no_such_animation'))"), "true"); // kept, with nothing to play
    EXPECT_EQ(Eval("model:play_rba(1, 1) model:advance_rba(1, 0, 0.1) return 'ok'"), "ok");
}

// Our clip (tools/clippack's card_tilt: the card's face lifted one unit and turned a quarter
// about Y over a second) on the card: loaded, played once, for ever and for a count of
// milliseconds, held at a position and reset, each posing the face by the part's update; a
// damaged clip file and a part without a model answer false and add nothing.
TEST_F(ModelParts, OurClipPlaysOnTheModelByTime)
{
    const std::string clip = std::string(BRANNOC_SOURCE_DIR) + "/tests/menu/fixtures/clips/card_tilt.clip";
    EXPECT_EQ(Eval("return tostring(model:load_ca('" + clip + "'))"), "true");
    EXPECT_EQ(Eval("return tostring(model:get_ca_length(1))"), "1000");
    QV::Lump* face = nullptr;
    for (QV::Lump* l = model->Model(); l; l = qv_Lump_NextInTree(l, model->Model()))
        if (l->name && std::string(l->name) == "card face") face = l;
    ASSERT_NE(face, nullptr);
    const auto expectPose = [&](float lift, const char* when) {
        EXPECT_NEAR(face->matrix.P.y, lift, 1e-4f) << when;
        const float r = 90.0f * lift * 0.017453292f; // the turn follows the lift
        EXPECT_NEAR(face->matrix.X.x, std::cos(r), 1e-4f) << when;
        EXPECT_NEAR(std::fabs(face->matrix.X.z), std::sin(r), 1e-4f) << when;
    };
    struct Step {
        const char* script; // run first, when not empty
        int32_t ms;         // then the part's update
        float lift;
        int mode;
    };
    const Step steps[] = {
        {"model:play_ca(1, 0, 1)", 0, 0.0f, QV::CLubeMIPModel::CLIP_ONCE},
        {"", 500, 0.5f, QV::CLubeMIPModel::CLIP_ONCE},
        {"", 400, 0.9f, QV::CLubeMIPModel::CLIP_ONCE},
        {"", 200, 0.9f, QV::CLubeMIPModel::CLIP_NONE},                           // past its length: stopped where it was
        {"model:play_ca(1, -1, 2)", 750, 0.5f, QV::CLubeMIPModel::CLIP_FOREVER}, // 1.5 s wrapped
        {"model:set_ca_position(1, 250)", 0, 0.25f, QV::CLubeMIPModel::CLIP_HELD},
        {"", 100, 0.25f, QV::CLubeMIPModel::CLIP_HELD},
        {"model:play_ca(1, 300, 1)", 200, 0.2f, QV::CLubeMIPModel::CLIP_COUNTED},
        {"", 200, 0.4f, QV::CLubeMIPModel::CLIP_COUNTED},
        {"", 200, 0.4f, QV::CLubeMIPModel::CLIP_COUNTED}, // its 300 ms are spent
        {"model:set_ca_speed(1, 3) model:reset_ca(1)", 0, 0.0f, QV::CLubeMIPModel::CLIP_NONE},
    };
    for (const Step& step : steps) {
        if (*step.script) Eval(step.script);
        model->UpdateSelf(step.ms);
        expectPose(step.lift, step.script);
        EXPECT_EQ(model->ClipAt(0)->mode, step.mode) << step.script;
    }
    EXPECT_FLOAT_EQ(model->ClipAt(0)->speed, 1.0f); // the reset's

    // A copy cut short is refused with its reason in the script log; nothing is added.
    namespace fs = std::filesystem;
    const fs::path cut = fs::temp_directory_path() / ("card_tilt_cut" + std::to_string(getpid()) + ".clip");
    {
        std::ifstream in(clip, std::ios::binary);
        std::vector<char> bytes{std::istreambuf_iterator<char>(in), {}};
        bytes.resize(bytes.size() - 5);
        std::ofstream(cut, std::ios::binary).write(bytes.data(), long(bytes.size()));
    }
    EXPECT_EQ(Eval("return tostring(model:load_ca('" + cut.string() + "'))"), "false");
    fs::remove(cut);
    EXPECT_EQ(model->ClipCount(), 1u);
    EXPECT_EQ(Eval("bare = item:create_model() return tostring(bare:load_ca('" + clip + "'))"), "false");
    EXPECT_EQ(Eval("model:play_ca(2, 0, 1) return tostring(model:get_ca_length(2))"), "0");
}

// A scene file by name: a one-unit crate under a scene lump, written to a mounted folder. The
// part answers true once the scene hangs under its transform, keeps it against a second name,
// and answers false for a scene there is none of.
TEST_F(ModelParts, ASceneLoadedByNameIsShownAndAnsweredTrue)
{
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("menuscene" + std::to_string(getpid()));
    fs::create_directories(dir / "Lumps");
    fs::create_directories(dir / "Models");
    const auto write = [](const fs::path& path, const std::vector<uint8_t>& bytes) {
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), long(bytes.size()));
    };
    QV::Model* crate = qv_FormMesh_Cube("Crate", 1.0f);
    qvSceneWriter mdl;
    ASSERT_EQ(qv_Model_WriteMDL(mdl, crate, false, true), 0);
    crate->Release();
    write(dir / "Models" / "Crate.MDL", mdl.bytes);
    // The scene stream: a root lump and one child showing the crate.
    std::vector<uint8_t> cnt;
    const auto u8 = [&cnt](uint32_t v) { cnt.push_back(uint8_t(v)); };
    const auto u32 = [&u8](uint32_t v) {
        for (int i = 0; i < 4; ++i) u8(v >> (8 * i));
    };
    const auto lump = [&](const std::string& name, const char* object, uint32_t children) {
        u32(uint32_t(name.size()));
        for (char c : name) u8(uint8_t(c));
        for (size_t i = 0; i < (4 - name.size() % 4) % 4; ++i) u8(0);
        u8(0);  // no flag codes
        u32(0); // user word
        const float identity[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
        for (float f : identity) u32(std::bit_cast<uint32_t>(f));
        for (const char* c = object; *c; ++c) u8(uint8_t(*c));
        if (std::string(object) == "MODL") {
            u32(5);
            for (char c : std::string("Crate\0\0\0", 8)) u8(uint8_t(c));
        }
        u32(children);
    };
    u8(0x45), u8(0x23), u8(0x00), u8(0x04); // 0x2345, version 0x400
    lump("CardScene", "NULL", 1);
    lump("Crate", "MODL", 0);
    u32(0); // the child's end
    u32(0); // the root's end
    write(dir / "Lumps" / "CardScene.CNT", cnt);
    ASSERT_EQ(qv_FileSystem_MountFolder((dir / "Lumps").string(), "#LUMP"), 0);
    ASSERT_EQ(qv_FileSystem_MountFolder((dir / "Models").string(), "#MODEL"), 0);

    EXPECT_EQ(Eval("other = item:create_model() return tostring(other:set_model('NoSuchScene'))"), "false");
    auto* other = dynamic_cast<QV::CLubeMIPModel*>(lube->FindListedMenu("models")->items.At(0)->Root().Children().back());
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(other->Model(), nullptr);
    EXPECT_EQ(Eval("return tostring(other:set_model('CardScene.CNT'))"), "true");
    ASSERT_NE(other->Model(), nullptr);
    EXPECT_STREQ(other->Model()->name, "CardScene");
    EXPECT_EQ(other->Model()->parent, other->Transform());
    EXPECT_EQ(other->Transform()->parent, other->Root());
    EXPECT_NEAR(other->ModelSize().x, 1.0f, 0.01f); // from the crate's bounding box
    QV::Lump* shown = other->Model();
    EXPECT_EQ(Eval("return tostring(other:set_model('NoSuchScene'))"), "true");
    EXPECT_EQ(other->Model(), shown);

    Eval("other:clear_lumps()");
    qv_FileSystem_UnmountFolder((dir / "Lumps").string());
    qv_FileSystem_UnmountFolder((dir / "Models").string());
    fs::remove_all(dir);
}

} // namespace

// The animation data manager: records shared by name with reference counts, file ids, the flush,
// and the image batches scripts drive through "animation_data".
#include "engine/data/FileSystem.h"
#include "engine/script/Lua.h"
#include "engine/script/LuaState.h"
#include "engine/system/Thread.h"
#include "menu/motion/AnimationDataManager.h"
#include "menu/system/Lube.h"

#include <gtest/gtest.h>

#include <lua.hpp>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using QV::LubeAnimationData;
using QV::LubeAnimationDataManager;

int NoControls() { return 0; }
const char* NoName(int) { return ""; }

// A file of the given strings and one empty section.
std::vector<uint8_t> FileOf(const std::vector<std::string>& strings)
{
    std::vector<uint8_t> out = {1, 0, 0, 0, 0, 0, 0, 0, uint8_t(strings.size())};
    for (const std::string& s : strings) {
        // The length byte counts the closing zero too, so title is stored with length 6; a string
        // can therefore have at most 254 characters.
        out.push_back(uint8_t(s.size() + 1));
        out.insert(out.end(), s.begin(), s.end());
        out.push_back(0);
    }
    // The section has id 0 and holds a single instruction, code 100, which ends it.
    const uint8_t section[] = {0, 100, 0, 0};
    out.insert(out.end(), section, section + 4);
    return out;
}

class AnimationManager : public ::testing::Test {
protected:
    void SetUp() override
    {
        qv_Thread_RecordMainThread();
        root = fs::temp_directory_path() / ("brannoc-animman-" + std::to_string(::getpid()));
        fs::create_directories(root);
        Write("Panel.BIN", FileOf({"i:buttons\\ok", "title", "i:frame"}));
        Write("other.BIN", FileOf({"i:frame"}));
        // Three bytes are fewer than the header's first 32-bit word, so parsing must fail.
        Write("broken.BIN", {1, 0, 0});
        ASSERT_EQ(qv_FileSystem_MountFolder(root.string(), "#LUBE_ANIMATION", 0), 0);
        lube = std::make_unique<QV::CLube>();
        lube->SetControlSource(&NoControls, &NoName);
        lube->Initialise();
        manager = LubeAnimationDataManager::Get();
        ASSERT_NE(manager, nullptr);
        // Every load hands out its own heap int, so the handle is non-null and distinct, and
        // releasing one twice would be a double delete. The lambdas hold this, so the manager must
        // not outlive the fixture's members.
        manager->SetImageFunctions({[this](const std::string& path) {
                                        loads.push_back(path);
                                        return static_cast<void*>(new int(0));
                                    },
                                    [this](void* image) {
                                        ++releases;
                                        delete static_cast<int*>(image);
                                    }});
    }
    void TearDown() override
    {
        // The members declared after lube would be destroyed before it, yet the image callbacks
        // write to them. Resetting lube here ends the manager while loads and releases still
        // exist, and before the files go.
        lube.reset();
        EXPECT_EQ(LubeAnimationDataManager::Get(), nullptr);
        qv_FileSystem_UnmountFolder(root.string());
        fs::remove_all(root);
    }
    void Write(const char* name, const std::vector<uint8_t>& bytes)
    {
        std::ofstream(root / name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), long(bytes.size()));
    }
    // Runs a chunk and returns its first result as text, so false comes back as "false" and a
    // chunk without a result as "nil". A compile or run error gives ERR: followed by the message.
    std::string Eval(const std::string& code)
    {
        lua_State* L = lube->ScriptContext().Thread();
        lua_settop(L, 0);
        int status = luaL_loadbuffer(L, code.data(), code.size(), "=probe");
        if (status == 0) status = qv_Lua_PCall(L, 0, 1, 0);
        std::string out = status != 0 ? "ERR:" : "";
        lua_getglobal(L, "tostring");
        // Puts the tostring function below the value it is to convert, the order lua_call expects.
        lua_insert(L, -2);
        lua_call(L, 1, 1);
        out += lua_isstring(L, -1) ? lua_tostring(L, -1) : "?";
        lua_settop(L, 0);
        return out;
    }

    fs::path root;
    std::unique_ptr<QV::CLube> lube;
    LubeAnimationDataManager* manager = nullptr;
    std::vector<std::string> loads;
    int releases = 0;
};

TEST_F(AnimationManager, RecordsAreSharedByNameAndCounted)
{
    LubeAnimationData* first = manager->Require("panel");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->FileId(), 0);
    // The lookup ignores case, so this is the same record with a second reference, and it takes
    // two releases to drop it.
    EXPECT_EQ(manager->Require("PANEL"), first);
    EXPECT_EQ(first->referenceCount, 2);
    EXPECT_STREQ(first->GetString(0), "animationTextures\\buttons\\ok");

    // A failed load gives its id back to the next file.
    EXPECT_EQ(manager->Require("broken"), nullptr);
    EXPECT_EQ(manager->Require("missing"), nullptr);
    LubeAnimationData* other = manager->Require("other");
    ASSERT_NE(other, nullptr);
    // Panel took id 0; neither failed file used one up, so this one gets 1.
    EXPECT_EQ(other->FileId(), 1);
    EXPECT_EQ(manager->FindById(1), other);

    // A flush keeps what holders still use.
    manager->FlushAll();
    EXPECT_EQ(manager->AnimationCount(), 2u);
    manager->Release(first);
    EXPECT_EQ(manager->FindById(0), first);
    manager->Release(first);
    EXPECT_EQ(manager->FindById(0), nullptr);
    LubeAnimationData stranger;
    manager->Release(&stranger); // not the manager's: nothing happens
    manager->Release(other);
    EXPECT_EQ(manager->AnimationCount(), 0u);
    // Ids are not reused while the manager lives.
    EXPECT_EQ(manager->Require("panel")->FileId(), 2);
}

TEST_F(AnimationManager, ScriptsDriveTheImageBatches)
{
    EXPECT_EQ(Eval("return animation_data:is_loading()"), "false");
    ASSERT_NE(manager->Require("panel"), nullptr);
    Eval("animation_data:require('panel') animation_data:load()");
    // Of the three strings in the panel file the two marked i: are images; title is not loaded.
    // The require in C++ and the one in the script do not double the list.
    EXPECT_EQ(loads, (std::vector<std::string>{"animationTextures\\buttons\\ok", "animationTextures\\frame"}));
    // A load without a require in between releases them again.
    Eval("animation_data:load()");
    EXPECT_EQ(releases, 2);
    EXPECT_TRUE(manager->Images().empty());

    // A preloaded animation's images stay through every load; preloading again changes nothing.
    loads.clear();
    EXPECT_EQ(Eval("return animation_data:preload_animation('other')"), "true");
    // The frame image was released with the panel's batch, so it has to be loaded afresh.
    EXPECT_EQ(loads, (std::vector<std::string>{"animationTextures\\frame"}));
    EXPECT_EQ(Eval("return animation_data:preload_animation('OTHER')"), "true");
    Eval("animation_data:load() animation_data:load()");
    // Two loads with no require between them would have emptied a normal batch, as above; the
    // preloaded image remains and the release count stands still at 2.
    EXPECT_EQ(manager->Images().size(), 1u);
    EXPECT_EQ(releases, 2);
    EXPECT_EQ(Eval("return animation_data:preload_animation('missing')"), "false");
    EXPECT_EQ(Eval("animation_data:preload_image('x') return animation_data:is_loading()"), "false");
}

} // namespace

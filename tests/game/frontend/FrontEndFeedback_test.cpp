// What the front end's menus give a player back: a sound when the selection moves, when an item
// is taken and when a screen is left by its back key (through the menus' sound manager over a
// backend that records what it is asked to play).
#include "tests/game/frontend/FrontEndTestHost.h"

#include "menu/system/UISoundManager.h"

using namespace frontendtest;

namespace {

// Plays nothing; each sound is its load's name, each play written down by it.
class PlayedSounds final : public QV::IUISoundBackend {
public:
    std::vector<std::string> names;  // by token - 1
    std::vector<std::string> played; // in order
    qvSound* Load(const char* path, bool) override
    {
        names.emplace_back(path ? path : "");
        return reinterpret_cast<qvSound*>(names.size());
    }
    void AddReference(qvSound*) override {}
    void Release(qvSound*) override {}
    bool IsStream(qvSound*) override { return false; }
    qvSoundChannel* PlayPaused(qvSound* sound) override
    {
        played.push_back(names.at(reinterpret_cast<size_t>(sound) - 1));
        return reinterpret_cast<qvSoundChannel*>(played.size());
    }
    uint32_t Generation(qvSoundChannel*) override { return 0; }
    void SetVolume(qvSoundChannel*, float) override {}
    void SetPan(qvSoundChannel*, float) override {}
    void SetLoop(qvSoundChannel*, bool) override {}
    void Pause(qvSoundChannel*) override {}
    void Resume(qvSoundChannel*) override {}
    void Stop(qvSoundChannel*) override {}
    bool AnyUnloopedPlaying() override { return false; }
};

class FrontEndFeedback : public FrontEnd {
protected:
    void SetUp() override
    {
        FrontEnd::SetUp();
        QV::UISoundManager::Acquire(&sounds);
    }
    void TearDown() override
    {
        FrontEnd::TearDown();
        QV::UISoundManager::Release();
    }
    PlayedSounds sounds;
};

struct SoundCase {
    const char* what;
    const char* screen;              // a screen pushed over the main menu first, or null
    std::vector<SDL_Scancode> keys;  // pressed in turn
    std::vector<std::string> played; // what they played
};

TEST_F(FrontEndFeedback, MovingTakingAndLeavingPlayTheirSounds)
{
    const SoundCase cases[] = {
        {"down moves", nullptr, {SDL_SCANCODE_DOWN}, {"MOVE"}},
        {"down and up move twice", nullptr, {SDL_SCANCODE_DOWN, SDL_SCANCODE_UP}, {"MOVE", "MOVE"}},
        {"return on Options clicks", nullptr, {SDL_SCANCODE_DOWN, SDL_SCANCODE_DOWN, SDL_SCANCODE_RETURN}, {"MOVE", "MOVE", "CLICK"}},
        {"escape on the options goes back", "menus.frontend.options", {SDL_SCANCODE_ESCAPE}, {"BACK"}},
        {"a value stepped by the keys moves", "menus.frontend.options", {SDL_SCANCODE_DOWN, SDL_SCANCODE_DOWN, SDL_SCANCODE_RIGHT, SDL_SCANCODE_LEFT}, {"MOVE", "MOVE", "MOVE", "MOVE"}},
        {"a toggle taken clicks", "menus.frontend.options", {SDL_SCANCODE_DOWN, SDL_SCANCODE_RETURN}, {"MOVE", "CLICK"}},
        {"escape on the credits goes back", "menus.frontend.credits", {SDL_SCANCODE_ESCAPE}, {"BACK"}},
    };
    for (const SoundCase& c : cases) {
        SCOPED_TRACE(c.what);
        Start();
        manager->ShowMainMenu(1);
        Frames(3);
        if (c.screen) {
            ASSERT_EQ(Eval(std::string("ui:push(require('") + c.screen + "')) return ui:get_focus_menu():get_name()"), c.screen);
            Frames(2);
        }
        sounds.played.clear();
        for (SDL_Scancode key : c.keys) Press(key);
        EXPECT_EQ(sounds.played, c.played);
        manager.reset();
    }
}

// The mouse: the pointer over another item moves the selection with its sound.
TEST_F(FrontEndFeedback, ThePointerMovingTheSelectionPlaysTheMoveSound)
{
    Start();
    manager->ShowMainMenu(1);
    Frames(3);
    sounds.played.clear();
    ASSERT_EQ(Eval("local m = ui:get_focus_menu() package.loaded['types.menu'].on_mouse_over_item(m, m:get_item_by_id(3)) "
                   "return m:get_selected_item():get_item_id()"),
              "3");
    EXPECT_EQ(sounds.played, std::vector<std::string>{"MOVE"});
}

// Apply on the options says what it applied under the rows, even when nothing else changes.
TEST_F(FrontEndFeedback, ApplySaysWhatItApplied)
{
    Start();
    manager->ShowMainMenu(1);
    Frames(3);
    // Apply's row and the line under the rows, found by what they are.
    const std::string find = "local apply, line for i, e in pairs(types.items['menus.frontend.options']) do "
                             "if e.text == 'FE_APPLY' then apply = i end if e.script == 'types.value' then line = i end end ";
    ASSERT_EQ(Eval("ui:push(require('menus.frontend.options')) " + find +
                   "local m = ui:get_focus_menu() m:select_item_by_id(apply) return m:get_selected_item():get_item_id() == apply"),
              "true");
    Frames(2);
    const std::string said = "return types.items['menus.frontend.options'][(function() " + find + " return line end)()].value()";
    EXPECT_EQ(Eval(said), "");
    Press(SDL_SCANCODE_RETURN);
    Frames(2);
    const std::string line = Eval(said);
    EXPECT_EQ(line.rfind("Applied: ", 0), 0u) << line;
    EXPECT_NE(line.find(" \xD7 "), std::string::npos) << line; // the mode, "1280 × 720"
    EXPECT_EQ(host.applied.size(), 1u);
    // Leaving forgets it: the next visit starts without it.
    Press(SDL_SCANCODE_ESCAPE);
    EXPECT_EQ(Eval(said), "");
}

} // namespace

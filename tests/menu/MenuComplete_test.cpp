// Every method of every menu class, on the recorded-input host: one object of each class (the
// script globals, a stack, a menu, an item and a part of every kind), and each name of each
// class's method table called inside pcall, first with the arguments of the table below (the
// shape that suits it), then with none. No call may answer that the method is not available,
// and none may bring the host down: a bad argument is a script error, never a crash.
#include "MenuHost.h"

#include "menu/system/LubeClasses.h"
#include "menu/system/LubeMethodNames.h"

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

using menuhost::MenuHost;

// The expression giving the object of each class, after the set-up script below has run.
const std::map<std::string, std::string>& Objects()
{
    static const std::map<std::string, std::string> objects = {
        {"QV_LuaBaseUI", "ui"},
        {"QV_LubeInput", "input"},
        {"__UISoundManager", "sound"},
        {"QV_CLubeGFXInterface", "graphics"},
        {"_ParticleManager", "pms"},
        {"QV_CLubePropertyManager", "properties"},
        {"QV_LubeMenuStack", "ui:get_stack(1)"},
        {"QV_LubeMenu", "probe_menu"},
        {"QV_LubeMenuItem", "probe_item"},
        {"QV_LubeMIPText", "parts.text"},
        {"QV_LubeMIPFrame", "parts.frame"},
        {"QV_LubeMIPGraphic", "parts.graphic"},
        {"QV_LubeMIPTextGraphic", "parts.text_graphic"},
        {"QV_CLubeMIPVideoChatGraphic", "parts.video_chat_graphic"},
        {"QV_LubeMIPModel", "parts.model"},
        {"QV_LubeMIPAnimation", "parts.animation"},
        {"QV_LubeMIPParticleEffect", "parts.particles"},
        {"QV_LubeMIPDataManager", "animation_data"},
        {"QV_LubeMIPAudio", "parts.audio"},
        {"QV_LubeMIPPositionReporter", "parts.position_reporter"},
        {"QV_LubeMIPMenuContainer", "parts.menu_pane"},
        {"QV_LubeMIPBar", "parts.bar"},
        {"QV_LubeMIPPoly", "parts.poly"},
        {"QV_LubeMIPPolyShape", "parts.poly_shape"},
        {"QV_LubeMIPLineEdit", "parts.line_edit"},
        {"QV_LubeMIPLubeAnimationPlayer", "parts.lube_animation_player"},
        {"QV_LubeMIPLubeAnimationTweener", "parts.lube_animation_tweener"},
        {"QV_LubeMIPCustomContainer", "parts.custom_container"},
        {"QV_LubeMIPTimer", "parts.timer"},
    };
    return objects;
}

// Arguments by the method's name (its shape): names listed here take them, all others are
// called with four numbers, then with none. Methods that end the host's frame of reference
// (popping every menu, purging, reloading) run last, against objects nobody needs after them.
const std::map<std::string, std::string>& Arguments()
{
    static const std::map<std::string, std::string> arguments = {
        {"set_text", "'text'"},
        {"set_image", "'no_image'"},
        {"set_image_async", "'no_image'"},
        {"set_mask", "'no_image'"},
        {"set_fill", "'no_image', 4"},
        {"set_effect_fill", "'no_image'"},
        {"set_font", "'no_font'"},
        {"set_model", "'no_model'"},
        {"load", "'no_such_thing'"},
        {"load_rba", "'no_such_thing'"},
        {"load_ca", "'no_such_thing'"},
        {"assign_effect", "'no_effect'"},
        {"play", "'default'"},
        {"set_menu", "nil"},
        {"set_content", "nil"},
        {"set_lump", "nil"},
        {"set_camera_mask", "'no_image'"},
        {"set_image_sequence", "'no_image'"},
        {"set_fb2_set_frame_image", "1, 'no_image'"},
        {"send_message", "1"},
        {"send_item_message", "1, 1"},
    };
    return arguments;
}

// Names that would end the test's own menus or the host; called last.
const std::set<std::string>& Last()
{
    static const std::set<std::string> last = {"pop_all", "purge", "reset", "reload", "destroy_menu", "destroy_menu_wild",
                                               "delete_items", "remove_all_parts", "clear_lumps", "pop", "pop_to",
                                               "pop_hidden", "pop_menu", "initialise_stacks", "destroy_effect"};
    return last;
}

class MenuComplete : public MenuHost {};

TEST_F(MenuComplete, EveryMethodOfEveryClassIsBuilt)
{
    ASSERT_EQ(Eval("ui:initialise_stacks(1)\n"
                   "probe_menu = ui:create_menu('logged_menu', {name = 'probe'})\n"
                   "probe_menu:add_items({{script = 'logged_item', id = 1, w = 100, h = 30}})\n"
                   "ui:push(probe_menu) probe_item = probe_menu:get_item_by_index(1)\n"
                   "parts = {}\n"
                   "for _, kind in ipairs({'text', 'frame', 'graphic', 'text_graphic', 'video_chat_graphic', 'model',\n"
                   "                       'animation', 'particles', 'audio', 'position_reporter', 'menu_pane', 'bar',\n"
                   "                       'poly', 'poly_shape', 'line_edit', 'lube_animation_player',\n"
                   "                       'lube_animation_tweener', 'custom_container', 'timer'}) do\n"
                   "  parts[kind] = probe_item['create_' .. kind](probe_item)\n"
                   "  assert(parts[kind], kind)\n"
                   "end\n"
                   "return 0"),
              "0");
    size_t classCount = 0;
    const char* const* classes = QV::qv_Lube_ClassNames(classCount);
    std::vector<std::string> missing;
    std::vector<std::pair<std::string, std::string>> later;
    int calls = 0;
    auto call = [&](const std::string& object, const std::string& method, const std::string& args) {
        const std::string code = "local o = " + object + " local f = o and o['" + method +
                                 "'] if not f then return 'absent' end\n"
                                 "local ok, err = pcall(f, o" +
                                 (args.empty() ? "" : ", " + args) + ") return tostring(err)";
        ++calls;
        return Eval(code);
    };
    for (size_t c = 0; c < classCount; ++c) {
        const std::string name = classes[c];
        size_t count = 0;
        const char* const* methods = QV::qv_Lube_PendingMethodNames(name.c_str(), count);
        auto object = Objects().find(name);
        if (object == Objects().end()) {
            EXPECT_EQ(count, 0u) << name << " has methods but no object here";
            continue;
        }
        for (size_t m = 0; m < count; ++m) {
            const std::string method = methods[m];
            if (Last().count(method)) {
                later.emplace_back(object->second, method);
                continue;
            }
            auto shaped = Arguments().find(method);
            for (const std::string& args : {shaped != Arguments().end() ? shaped->second : std::string("1, 1, 1, 1"), std::string()}) {
                const std::string answer = call(object->second, method, args);
                if (answer == "absent" || answer.find("not available yet") != std::string::npos)
                    missing.push_back(name + ":" + method + " -> " + answer);
            }
            RunFrame(); // whatever a call set going runs a frame
        }
    }
    // The ones that take objects away run before those that take the whole host's menus away.
    std::stable_sort(later.begin(), later.end(), [](const auto& a, const auto& b) {
        static const std::set<std::string> host = {"pop_all", "purge", "reset", "reload", "destroy_menu",
                                                   "destroy_menu_wild", "initialise_stacks"};
        return !host.count(a.second) && host.count(b.second);
    });
    for (const auto& [object, method] : later) {
        const std::string answer = call(object, method, "");
        if (answer == "absent" || answer.find("not available yet") != std::string::npos)
            missing.push_back(object + ":" + method + " -> " + answer);
        RunFrame();
    }
    EXPECT_GT(calls, 2000);
    std::string list;
    for (const std::string& m : missing) list += m + "\n";
    EXPECT_TRUE(missing.empty()) << missing.size() << " methods not built:\n"
                                 << list;
}

} // namespace

/*
 * Supplies the script methods of a menu item that manage its parts, its root part and some of its
 * own settings. A function takes its arguments from the IStack and returns the number of results
 * left for the script. Parts live in a tree under the item's root part: Create appends to it, and
 * removing a single part deletes it only after the tree has given it up. Position, scale and
 * similar properties go to the shared part methods with the root as their target.
 * qv_LubeItem_PartMethods gathers the functions in one table.
 */
#include "menu/system/LubeItemMethods.h"

#include "engine/maths/Matrix23.h"
#include "menu/parts/LubePartFactory.h"
#include "menu/parts/LubePartMethods.h"
#include "menu/parts/MenuItemPart.h"
#include "menu/system/LubeMenu.h"
#include "menu/system/LubeMenuItem.h"

#include <lua.hpp>

namespace QV {

namespace {

using Item = CLubeMenuItem;

// The optional parent: nil or nothing is the root part ("create_audio" always takes the root).
CLubeMenuItemPart* Parent(Item& item, IStack& stack, bool rootOnly)
{
    // The argument is read before the stack is cleared, and the clearing leaves it empty for the
    // single result Create pushes. With rootOnly the argument is dropped unread; a pop that yields
    // no part also falls back to the root.
    CLubeMenuItemPart* parent = nullptr;
    if (!rootOnly && stack.Size() > 0 && !stack.IsNil(1)) parent = qv_LubePart_Pop(stack);
    stack.Clear();
    return parent ? parent : &item.Root();
}

int Create(Item& item, IStack& stack, const char* factory, bool rootOnly = false)
{
    CLubeMenuItemPart* parent = Parent(item, stack, rootOnly);
    // The part is made for this item whatever parent was passed. If the factory yields none,
    // nothing is attached and the script gets nil.
    CLubeMenuItemPart* part = qv_LubePart_Create(factory, &item);
    if (!part) {
        stack.PushNil();
        return 1;
    }
    parent->AppendChild(part);
    part->PushToScript(stack);
    return 1;
}

// One name serves as function suffix and factory string: QV_CREATE(bar) defines create_bar, which
// calls Create with "bar". The optional extra argument becomes rootOnly, and the ## before
// __VA_ARGS__ drops the comma when there is none.
#define QV_CREATE(name, ...) \
    int create_##name(Item& item, IStack& stack) { return Create(item, stack, #name, ##__VA_ARGS__); }
QV_CREATE(particles)
QV_CREATE(animation)
QV_CREATE(graphic)
QV_CREATE(text_graphic)
QV_CREATE(video_chat_graphic)
QV_CREATE(model)
QV_CREATE(text)
QV_CREATE(frame)
QV_CREATE(audio, true)
QV_CREATE(position_reporter)
QV_CREATE(menu_pane)
QV_CREATE(bar)
QV_CREATE(poly)
QV_CREATE(poly_shape)
QV_CREATE(line_edit)
QV_CREATE(lube_animation_player)
QV_CREATE(lube_animation_tweener)
QV_CREATE(custom_container)
QV_CREATE(timer)
#undef QV_CREATE

CLubeMenuItemPart* ChildById(Item& item, uint32_t id)
{
    // Ids come from scripts as unsigned and are looked up as signed, so 4294967295 looks for -1.
    // Null means that no child has the id.
    return item.Root().FindChildById(int32_t(id));
}

int remove_part(Item& item, IStack& stack)
{
    CLubeMenuItemPart* part = stack.Size() > 0 && !stack.IsNil(1) ? qv_LubePart_Pop(stack) : nullptr;
    stack.Clear();
    // The root must survive, since the other methods reach the parts through it, and excluded
    // parts are left alone.
    if (!part || part->excluded || part == &item.Root()) return 0;
    // Only a part of this item's tree is deleted; another item's part stays where it is.
    if (item.Root().RemoveFromTree(part)) delete part;
    return 0;
}

int remove_part_by_id(Item& item, IStack& stack)
{
    uint32_t id = 0;
    stack.PopU32(id);
    stack.Clear();
    // Only direct children are found by id, so a nested part has to be removed with remove_part
    // instead.
    CLubeMenuItemPart* part = ChildById(item, id);
    if (!part || part->excluded) return 0;
    // The tree must let go of the part before the delete, or it would keep a dangling child.
    if (item.Root().RemoveFromTree(part)) delete part;
    return 0;
}

int remove_all_parts(Item& item, IStack& stack)
{
    stack.Clear();
    item.Root().RemoveChildren();
    return 0;
}

int PushPart(IStack& stack, CLubeMenuItemPart* part)
{
    if (part) part->PushToScript(stack);
    else stack.PushNil();
    return 1;
}

int get_part_by_id(Item& item, IStack& stack)
{
    uint32_t id = 0;
    stack.PopU32(id);
    stack.Clear();
    return PushPart(stack, ChildById(item, id));
}

int get_part_by_index(Item& item, IStack& stack)
{
    uint32_t n = 0;
    stack.PopU32(n);
    stack.Clear();
    const auto& children = item.Root().Children();
    // Scripts count from 1: with three children, 1 gives children[0] and 3 gives children[2],
    // while 0 and 4 give nil. Zero needs its own test, because it passes the size check and n - 1
    // would wrap.
    return PushPart(stack, n == 0 || n > children.size() ? nullptr : children[n - 1]);
}

// ---- the root part's properties, as the shared part methods act on a part ------------------------

#define QV_ROOT(name)                                                         \
    int root_##name(Item& item, IStack& stack)                                \
    {                                                                         \
        static const LubePartMethod method = qv_LubePart_CommonMethod(#name); \
        return method(item.Root(), stack);                                    \
    }
// Each line defines a root_ function that finds the shared part method of the same name on its
// first call, keeps it in a static and runs it on the root part. That method reads the arguments
// and supplies the result count itself, so the stack is passed on untouched.
QV_ROOT(set_origin)
QV_ROOT(get_origin)
QV_ROOT(set_normalised_origin)
QV_ROOT(set_position)
QV_ROOT(set_position_x)
QV_ROOT(set_position_y)
QV_ROOT(move)
QV_ROOT(move_x)
QV_ROOT(move_y)
QV_ROOT(is_moving)
QV_ROOT(set_scale)
QV_ROOT(set_scale_x)
QV_ROOT(set_scale_y)
QV_ROOT(get_scale)
QV_ROOT(set_rotation)
QV_ROOT(rotate)
QV_ROOT(is_rotating)
QV_ROOT(get_rotation)
QV_ROOT(set_rot_velocity)
QV_ROOT(get_rot_velocity)
QV_ROOT(set_skew)
QV_ROOT(get_skew)
QV_ROOT(set_skew_x)
QV_ROOT(get_skew_x)
QV_ROOT(set_skew_y)
QV_ROOT(get_skew_y)
QV_ROOT(is_skewing)
QV_ROOT(hide)
QV_ROOT(show)
QV_ROOT(set_alpha)
QV_ROOT(get_alpha)
QV_ROOT(set_blend_mode)
QV_ROOT(get_blend_mode)
QV_ROOT(set_brightness)
#undef QV_ROOT

// The size setters raise "on_size" at once.
#define QV_ROOT_SIZE(name)                                                    \
    int root_##name(Item& item, IStack& stack)                                \
    {                                                                         \
        static const LubePartMethod method = qv_LubePart_CommonMethod(#name); \
        lua_State* L = stack.GetLuaThread();                                  \
        const int results = method(item.Root(), stack);                       \
        if (L) item.Raise(L, CLubeMenuItem::ON_SIZE);                         \
        return results;                                                       \
    }
QV_ROOT_SIZE(set_size)
QV_ROOT_SIZE(set_width)
QV_ROOT_SIZE(set_height)
#undef QV_ROOT_SIZE

int PushNumbers(IStack& stack, float a, float b)
{
    // Both values were taken before this call, so clearing loses nothing and leaves just the two
    // numbers to match the returned count.
    stack.Clear();
    stack.PushScalar(a).PushScalar(b);
    return 2;
}
int PushNumber(IStack& stack, float a)
{
    stack.Clear();
    stack.PushScalar(a);
    return 1;
}
int PushFlag(IStack& stack, bool v)
{
    stack.Clear();
    stack.PushBool(v);
    return 1;
}
bool PopFlag(IStack& stack)
{
    bool v = false;
    stack.PopBool(v);
    stack.Clear();
    return v;
}
uint32_t PopUnsigned(IStack& stack)
{
    // The 0 set here is the answer whenever PopU32 writes nothing, and callers give it their own
    // meaning: set_screen_anchor ignores it and set_user_index stores -1.
    uint32_t v = 0;
    stack.PopU32(v);
    stack.Clear();
    return v;
}

int set_part_origin(Item& item, IStack& stack)
{
    float x = 0, y = 0;
    stack.PopScalar(x).PopScalar(y);
    stack.Clear();
    CLubeMenuItemPart& root = item.Root();
    // Transitions are keyed by the address of the float they drive. Both axes are stopped before
    // the assignment so that none still running goes on changing the new origin.
    root.RemoveTransition(&root.partOrigin.x);
    root.RemoveTransition(&root.partOrigin.y);
    root.partOrigin = {x, y};
    return 0;
}
int get_part_origin(Item& item, IStack& stack) { return PushNumbers(stack, item.Root().partOrigin.x, item.Root().partOrigin.y); }
int set_registration(Item& item, IStack& stack)
{
    item.Root().registration = int32_t(PopUnsigned(stack));
    return 0;
}
int set_screen_anchor(Item& item, IStack& stack)
{
    const uint32_t anchor = PopUnsigned(stack);
    // Zero is ignored and the earlier anchor stays, so a script cannot clear it this way.
    if (anchor != 0) item.Root().screenAnchor = int32_t(anchor);
    return 0;
}
int get_position_x(Item& item, IStack& stack) { return PushNumber(stack, item.Root().position.x); }
int get_position_y(Item& item, IStack& stack) { return PushNumber(stack, item.Root().position.y); }
int is_scaling(Item& item, IStack& stack)
{
    CLubeMenuItemPart& root = item.Root();
    return PushFlag(stack, root.IsTransitioning(&root.scale.x) || root.IsTransitioning(&root.scale.y));
}
int get_width(Item& item, IStack& stack) { return PushNumber(stack, item.Root().size.x); }
int get_height(Item& item, IStack& stack) { return PushNumber(stack, item.Root().size.y); }
// Half the size, with neither position nor origin added: a 200 by 80 root gives 100 and 40.
int get_centre(Item& item, IStack& stack) { return PushNumbers(stack, item.Root().size.x / 2, item.Root().size.y / 2); }
int get_screen_size(Item& item, IStack& stack)
{
    const CLubeMenuItemPart& root = item.Root();
    // The size is multiplied by a and d of the transform held in drawState: 200 by 80 with a at
    // 1.5 and d at 2 gives 300 and 160. get_width and get_height return the size without this
    // factor.
    return PushNumbers(stack, root.size.x * root.drawState.transform.a, root.size.y * root.drawState.transform.d);
}
int get_brightness(Item& item, IStack& stack) { return PushNumber(stack, item.Root().brightness); }
int transform_point(Item& item, IStack& stack)
{
    qvV2 point{0, 0};
    stack.PopScalar(point.x).PopScalar(point.y);
    stack.Clear();
    qvM23 inverse;
    // The point is taken through the inverse of the root's draw transform into the root's own
    // space. Starting from the input gives a defined result when there is no inverse, for instance
    // with a scale of 0: the point comes back unchanged.
    qvV2 local = point;
    if (qv_M23_Invert(item.Root().drawState.transform, inverse)) qv_M23_TransformPoint(inverse, point, local);
    return PushNumbers(stack, local.x, local.y);
}

// ---- flags and identity ---------------------------------------------------------------------------

int is_selectable(Item& item, IStack& stack) { return PushFlag(stack, item.selectable); }
int deselect(Item& item, IStack& stack)
{
    stack.Clear();
    lua_State* L = stack.GetLuaThread();
    // The menu's selection is cleared without naming this item. An item without a menu, such as
    // the pointer item, has nothing to clear.
    if (item.menu && L) item.menu->ClearSelection(L);
    return 0;
}
int set_item_id(Item& item, IStack& stack)
{
    stack.PopS32(item.id);
    stack.Clear();
    return 0;
}
int set_group(Item& item, IStack& stack)
{
    stack.PopS32(item.group);
    stack.Clear();
    return 0;
}
int set_user_index(Item& item, IStack& stack)
{
    // Scripts count from 1 and the field from 0: 5 is stored as 4. Passing 0 stores -1, which
    // get_user_index reports as 0 again.
    item.userIndex = int32_t(PopUnsigned(stack)) - 1;
    return 0;
}
int get_user_index(Item& item, IStack& stack)
{
    stack.Clear();
    stack.PushS32(item.userIndex + 1);
    return 1;
}
int set_drag_target(Item& item, IStack& stack)
{
    item.dropTarget = PopFlag(stack);
    return 0;
}
int is_drag_target(Item& item, IStack& stack) { return PushFlag(stack, item.dropTarget); }
int set_input_listener(Item& item, IStack& stack)
{
    item.inputListener = PopFlag(stack);
    return 0;
}
int set_input_listener_greedy(Item& item, IStack& stack)
{
    item.inputListenerGreedy = PopFlag(stack);
    return 0;
}
int set_debug(Item& item, IStack& stack)
{
    item.debug = PopFlag(stack);
    return 0;
}
int set_part_debug(Item& item, IStack& stack)
{
    const bool on = PopFlag(stack);
    // Only the direct children are marked; the root's flag and the item's own debug flag, set by
    // set_debug, stay as they are.
    for (CLubeMenuItemPart* child : item.Root().Children()) child->debug = on;
    return 0;
}

// ---- more part management -------------------------------------------------------------------------

// A part named by the first argument: a number is the id of a direct child of the root part.
CLubeMenuItemPart* PopPartOrId(Item& item, IStack& stack)
{
    if (stack.Size() == 0 || stack.IsNil(1)) {
        stack.Clear();
        return nullptr;
    }
    // Numbers have to be sorted out before the part pop, which expects a part. On this path and
    // the next, the rest of the stack is left for the caller to clear.
    if (stack.IsNumber(1)) {
        uint32_t id = 0;
        stack.PopU32(id);
        return ChildById(item, id);
    }
    return qv_LubePart_Pop(stack);
}

int bring_part_to_front(Item& item, IStack& stack)
{
    CLubeMenuItemPart* part = PopPartOrId(item, stack);
    stack.Clear();
    // The end of the child list is the front. The part is appended only if this tree gave it up,
    // so another item's part is not taken over, and one nested under another part becomes a direct
    // child of the root.
    if (part && part != &item.Root() && item.Root().RemoveFromTree(part)) item.Root().AppendChild(part);
    return 0;
}
int send_part_to_back(Item& item, IStack& stack)
{
    // Takes an id only, so just direct children can be sent back; an unknown id does nothing.
    if (CLubeMenuItemPart* part = ChildById(item, PopUnsigned(stack))) item.Root().MoveChildToBack(part);
    return 0;
}
int ShowPart(Item& item, IStack& stack, bool on)
{
    int32_t id = 0;
    stack.PopS32(id);
    stack.Clear();
    // An excluded part can be switched here by its id, while ShowAll skips it.
    if (CLubeMenuItemPart* part = item.Root().FindChildById(id)) part->visible = on;
    return 0;
}
int hide_part(Item& item, IStack& stack) { return ShowPart(item, stack, false); }
int show_part(Item& item, IStack& stack) { return ShowPart(item, stack, true); }
int ShowAll(Item& item, IStack& stack, bool on)
{
    stack.Clear();
    // Each child has its own flag and the root's is untouched, so this is separate from hide and
    // show, which act on the root part.
    for (CLubeMenuItemPart* child : item.Root().Children())
        if (!child->excluded) child->visible = on;
    return 0;
}
int hide_all_parts(Item& item, IStack& stack) { return ShowAll(item, stack, false); }
int show_all_parts(Item& item, IStack& stack) { return ShowAll(item, stack, true); }
int get_part_bounds(Item& item, IStack& stack)
{
    CLubeMenuItemPart* part = PopPartOrId(item, stack);
    stack.Clear();
    if (!part) stack.Error("get_part_bounds needs a part or the id of one of the item's parts");
    // The left and top edges are the position less the origin: position 100, 50 with origin 20, 10
    // gives 80, 40. Width and height follow without scale or rotation applied, making four
    // results.
    stack.PushScalar(part->position.x - part->origin.x).PushScalar(part->position.y - part->origin.y);
    stack.PushScalar(part->size.x).PushScalar(part->size.y);
    return 4;
}

// ---- timer, messages and tools --------------------------------------------------------------------

int get_timer_seconds(Item& item, IStack& stack) { return PushNumber(stack, float(item.timerMs) / 1000.0f); }
int reset_timer(Item& item, IStack& stack)
{
    stack.Clear();
    // The timer counts milliseconds: get_timer_seconds turns 2500 into 2.5. For the pointer item,
    // CLubeInput::Update does the adding.
    item.timerMs = 0;
    return 0;
}
int send_message(Item& item, IStack& stack)
{
    lua_State* L = stack.GetLuaThread();
    if (!L) {
        stack.Clear();
        return 0;
    }
    // Nothing has been popped, so the arguments still lie on the Lua stack and base is the index
    // just below them: with a top of 5 and two arguments it is 3, and they sit at 4 and 5. What
    // RaiseEvent returns goes back as the result count.
    const int base = lua_gettop(L) - stack.Size();
    return item.RaiseEvent(L, base, CLubeMenuItem::ON_MESSAGE);
}
int set_property_watch(Item& item, IStack& stack)
{
    // A string starts the watch; any other argument, or none, stops it. The old name stays stored
    // then, but get_property_watch reports nil because watching is false.
    if (stack.Size() > 0 && stack.IsString(1)) {
        std::string name;
        stack.PopString(name);
        item.watchedProperty = name;
        item.watching = true;
    } else {
        item.watching = false;
    }
    stack.Clear();
    return 0;
}
int get_property_watch(Item& item, IStack& stack)
{
    stack.Clear();
    if (item.watching) stack.PushString(item.watchedProperty);
    else stack.PushNil();
    return 1;
}
int set_tooltip(Item& item, IStack& stack)
{
    std::string text;
    // Anything but a string leaves the text empty, so calling without one removes the tooltip.
    if (stack.Size() > 0 && stack.IsString(1)) stack.PopString(text);
    stack.Clear();
    item.tooltip = text;
    // This is set even for an empty text and covers the whole menu; disable_tooltip clears only
    // the item's text and leaves it on.
    if (item.menu) item.menu->tooltipsActive = true;
    return 0;
}
int disable_tooltip(Item& item, IStack& stack)
{
    stack.Clear();
    item.tooltip.clear();
    return 0;
}

} // namespace

const LuaMethodEntry<CLubeMenuItem>* qv_LubeItem_PartMethods()
{
    // Some functions are listed under two names: set_menu_origin runs the same code as set_origin,
    // and the input listener setters exist both in camel case and with underscores. The entry with
    // the null name ends the table and must stay last.
    static const LuaMethodEntry<Item> methods[] = {
        {"create_particles", nullptr, &create_particles},
        {"create_animation", nullptr, &create_animation},
        {"create_graphic", nullptr, &create_graphic},
        {"create_text_graphic", nullptr, &create_text_graphic},
        {"create_video_chat_graphic", nullptr, &create_video_chat_graphic},
        {"create_model", nullptr, &create_model},
        {"create_text", nullptr, &create_text},
        {"create_frame", nullptr, &create_frame},
        {"create_audio", nullptr, &create_audio},
        {"create_position_reporter", nullptr, &create_position_reporter},
        {"create_menu_pane", nullptr, &create_menu_pane},
        {"create_bar", nullptr, &create_bar},
        {"create_poly", nullptr, &create_poly},
        {"create_poly_shape", nullptr, &create_poly_shape},
        {"create_line_edit", nullptr, &create_line_edit},
        {"create_lube_animation_player", nullptr, &create_lube_animation_player},
        {"create_lube_animation_tweener", nullptr, &create_lube_animation_tweener},
        {"create_custom_container", nullptr, &create_custom_container},
        {"create_timer", nullptr, &create_timer},
        {"remove_part", nullptr, &remove_part},
        {"remove_part_by_id", nullptr, &remove_part_by_id},
        {"remove_all_parts", nullptr, &remove_all_parts},
        {"get_part_by_id", nullptr, &get_part_by_id},
        {"get_part_by_index", nullptr, &get_part_by_index},
        {"set_origin", nullptr, &root_set_origin},
        {"get_origin", nullptr, &root_get_origin},
        {"set_normalised_origin", nullptr, &root_set_normalised_origin},
        {"set_position", nullptr, &root_set_position},
        {"set_position_x", nullptr, &root_set_position_x},
        {"set_position_y", nullptr, &root_set_position_y},
        {"move", nullptr, &root_move},
        {"move_x", nullptr, &root_move_x},
        {"move_y", nullptr, &root_move_y},
        {"is_moving", nullptr, &root_is_moving},
        {"set_scale", nullptr, &root_set_scale},
        {"set_scale_x", nullptr, &root_set_scale_x},
        {"set_scale_y", nullptr, &root_set_scale_y},
        {"get_scale", nullptr, &root_get_scale},
        {"set_rotation", nullptr, &root_set_rotation},
        {"rotate", nullptr, &root_rotate},
        {"is_rotating", nullptr, &root_is_rotating},
        {"get_rotation", nullptr, &root_get_rotation},
        {"set_rot_velocity", nullptr, &root_set_rot_velocity},
        {"get_rot_velocity", nullptr, &root_get_rot_velocity},
        {"set_skew", nullptr, &root_set_skew},
        {"get_skew", nullptr, &root_get_skew},
        {"set_skew_x", nullptr, &root_set_skew_x},
        {"get_skew_x", nullptr, &root_get_skew_x},
        {"set_skew_y", nullptr, &root_set_skew_y},
        {"get_skew_y", nullptr, &root_get_skew_y},
        {"is_skewing", nullptr, &root_is_skewing},
        {"hide", nullptr, &root_hide},
        {"show", nullptr, &root_show},
        {"set_alpha", nullptr, &root_set_alpha},
        {"get_alpha", nullptr, &root_get_alpha},
        {"set_blend_mode", nullptr, &root_set_blend_mode},
        {"get_blend_mode", nullptr, &root_get_blend_mode},
        {"set_brightness", nullptr, &root_set_brightness},
        {"set_size", nullptr, &root_set_size},
        {"set_width", nullptr, &root_set_width},
        {"set_height", nullptr, &root_set_height},
        {"set_menu_origin", nullptr, &root_set_origin},
        {"get_menu_origin", nullptr, &root_get_origin},
        {"set_part_origin", nullptr, &set_part_origin},
        {"get_part_origin", nullptr, &get_part_origin},
        {"set_registration", nullptr, &set_registration},
        {"set_screen_anchor", nullptr, &set_screen_anchor},
        {"get_position_x", nullptr, &get_position_x},
        {"get_position_y", nullptr, &get_position_y},
        {"is_scaling", nullptr, &is_scaling},
        {"get_width", nullptr, &get_width},
        {"get_height", nullptr, &get_height},
        {"get_centre", nullptr, &get_centre},
        {"get_screen_size", nullptr, &get_screen_size},
        {"get_brightness", nullptr, &get_brightness},
        {"transform_point", nullptr, &transform_point},
        {"is_selectable", nullptr, &is_selectable},
        {"deselect", nullptr, &deselect},
        {"set_item_id", nullptr, &set_item_id},
        {"set_group", nullptr, &set_group},
        {"set_user_index", nullptr, &set_user_index},
        {"get_user_index", nullptr, &get_user_index},
        {"set_drag_target", nullptr, &set_drag_target},
        {"is_drag_target", nullptr, &is_drag_target},
        {"set_debug", nullptr, &set_debug},
        {"set_part_debug", nullptr, &set_part_debug},
        {"bring_part_to_front", nullptr, &bring_part_to_front},
        {"send_part_to_back", nullptr, &send_part_to_back},
        {"hide_part", nullptr, &hide_part},
        {"show_part", nullptr, &show_part},
        {"hide_all_parts", nullptr, &hide_all_parts},
        {"show_all_parts", nullptr, &show_all_parts},
        {"get_part_bounds", nullptr, &get_part_bounds},
        {"get_timer_seconds", nullptr, &get_timer_seconds},
        {"reset_timer", nullptr, &reset_timer},
        {"send_message", nullptr, &send_message},
        {"set_property_watch", nullptr, &set_property_watch},
        {"get_property_watch", nullptr, &get_property_watch},
        {"set_tooltip", nullptr, &set_tooltip},
        {"disable_tooltip", nullptr, &disable_tooltip},
        {"setInputListener", nullptr, &set_input_listener},
        {"set_input_listener", nullptr, &set_input_listener},
        {"setInputListenerGreedy", nullptr, &set_input_listener_greedy},
        {"set_input_listener_greedy", nullptr, &set_input_listener_greedy},
        {nullptr},
    };
    return methods;
}

} // namespace QV

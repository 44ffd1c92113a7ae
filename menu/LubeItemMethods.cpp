/*
 * Gives menu items the script methods that create, find and remove the parts of their tree. Each
 * method first takes its arguments off the script stack and clears it, so that a pushed result is
 * the only value left when the method returns its count. New parts come from the part factory by
 * name and are appended under a parent, by default the item's root part. Removal detaches a part
 * from the tree first and deletes it only when that succeeded.
 */
#include "menu/LubeItemMethods.h"

#include "menu/LubeMenuItem.h"
#include "menu/LubePartFactory.h"
#include "menu/MenuItemPart.h"

namespace QV {

namespace {

using Item = CLubeMenuItem;

// The optional parent: nil or nothing is the root part ("create_audio" always takes the root).
CLubeMenuItemPart* Parent(Item& item, IStack& stack, bool rootOnly)
{
    CLubeMenuItemPart* parent = nullptr;
    // The size test comes first so that slot 1 is never looked at on an empty stack. An argument
    // that yields no part also falls back to the root below.
    if (!rootOnly && stack.Size() > 0 && !stack.IsNil(1)) parent = qv_LubePart_Pop(stack);
    stack.Clear();
    return parent ? parent : &item.Root();
}

// The parent is read before anything is created, since reading it clears the stack. When the
// factory makes nothing, the script gets nil and the tree is unchanged; otherwise the tree holds
// the part before the script sees it.
int Create(Item& item, IStack& stack, const char* factory, bool rootOnly = false)
{
    CLubeMenuItemPart* parent = Parent(item, stack, rootOnly);
    CLubeMenuItemPart* part = qv_LubePart_Create(factory);
    if (!part) {
        stack.PushNil();
        return 1;
    }
    parent->AppendChild(part);
    part->PushToScript(stack);
    return 1;
}

// The name serves twice: QV_CREATE(bar) defines create_bar and passes "bar" to the factory. The ##
// before __VA_ARGS__ drops the comma when no further argument is given, so rootOnly keeps its
// default of false.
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
    // The cast lets a script reach negative ids: 4294967295 is looked up as -1.
    return item.Root().FindChildById(int32_t(id));
}

int remove_part(Item& item, IStack& stack)
{
    CLubeMenuItemPart* part = stack.Size() > 0 && !stack.IsNil(1) ? qv_LubePart_Pop(stack) : nullptr;
    stack.Clear();
    // The root belongs to the item, which goes on using it, so it must not be deleted here.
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
    CLubeMenuItemPart* part = ChildById(item, id);
    if (!part || part->excluded) return 0;
    if (item.Root().RemoveFromTree(part)) delete part;
    return 0;
}

// Only what hangs below the root goes; the root stays as the parent for parts created later.
int remove_all_parts(Item& item, IStack& stack)
{
    stack.Clear();
    item.Root().RemoveChildren();
    return 0;
}

// Returns 1 in both cases, so a script that finds no part receives an explicit nil.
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
    // Scripts count from 1 and reach only the direct children of the root. With three children, 1
    // gives children[0] and 3 gives children[2], while 0 and 4 give nil; testing for 0 first keeps
    // n - 1 from wrapping round.
    return PushPart(stack, n == 0 || n > children.size() ? nullptr : children[n - 1]);
}

} // namespace

// The table is static, so the returned pointer stays valid, and the entry with a null name marks
// its end.
const LuaMethodEntry<CLubeMenuItem>* qv_LubeItem_PartMethods()
{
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
        {nullptr},
    };
    return methods;
}

} // namespace QV

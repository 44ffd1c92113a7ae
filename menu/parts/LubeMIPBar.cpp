/*
 * Keeps a poly-line and band settings that scripts change, and turns them into one bar request per
 * Render. Script calls arrive through the method table, either from Lua or by number through
 * CallMethodById, and mostly just store values. Render then transforms the points in use into a
 * scratch buffer and hands it to the menu draw with the image and widths. Both the points and
 * their value count must be set before a band has any points to draw.
 */
#include "menu/parts/LubeMIPBar.h"

#include "engine/render/Image.h"
#include "engine/render/ImageLoader.h"
#include "engine/system/Log.h"
#include "menu/draw/MenuDraw.h"
#include "menu/parts/LubeMIPPoly.h"
#include "menu/parts/LubePartMethods.h"
#include "menu/system/LubeMethodNames.h"

#include <lua.hpp>

#include <algorithm>
#include <atomic>
#include <cstring>

namespace QV {

CLubeMIPBar::~CLubeMIPBar() { LubeImageRegistry::ReleaseImage(m_image); }

bool CLubeMIPBar::SetImageByName(const char* name) { return qv_LubePart_SetImageByName(*this, m_image, name); }

void CLubeMIPBar::Render(const DrawState& state)
{
    IMenuDraw* draw = qv_MenuDraw();
    qvImage* image = m_image.Get();
    if (!draw || !image) return; // the band is the image: without one there is nothing to draw
    // With asynchronous loading the image can exist before its pixels do, so the bar waits for the
    // loaded flag. The read is atomic because the loader may change the flags on another thread.
    if (qv_ImageLoader_IsAsync() && !(std::atomic_ref<uint8_t>(image->flags4).load() & QV_IMG4_LOADED)) return;
    // valueCount counts coordinates, two to a point: 8 means 4 points, and an odd 7 means 3. The
    // smaller of that and the stored points wins, so a count that is too large can't read past the
    // vector.
    const size_t inUse = std::min<size_t>(valueCount / 2, points.size());
    const qvM23& m = state.transform;
    // set_bar has already reserved room for its points, so this resize normally allocates nothing
    // during a frame.
    m_transformed.resize(inUse);
    for (size_t i = 0; i < inUse; ++i) {
        const qvV2& p = points[i];
        // With a and d at 2, b and c at 0 and an offset of (10, 5), the point (3, 4) lands on (16,
        // 13). The stored points stay untransformed, so nothing builds up from frame to frame.
        m_transformed[i] = qvV2{p.x * m.a + p.y * m.c + m.tx, p.x * m.b + p.y * m.d + m.ty};
    }
    MenuBarDraw bar;
    bar.points = m_transformed.data();
    bar.count = uint32_t(inUse);
    bar.width = barWidth;
    bar.colour = packedColour;
    bar.blend = drawBlend;
    bar.image = image;
    bar.startCap = startCap;
    bar.fillWidth = fillWidth;
    bar.endCap = endCap;
    bar.fill = fillAmount;
    bar.skew = barSkew;
    m_lastResult = draw->Bar(bar);
}

void CLubeMIPBar::PushToScript(IStack& stack)
{
    lua_State* L = stack.GetLuaThread();
    if (!L) {
        stack.PushNil();
        return;
    }
    CLuaClass<CLubeMIPBar>::Push(L, this);
}

// Maps the number to a name, then searches this class's table by text. An entry holds either a
// member function or a free one, and both kinds are handled. A name not in the table goes on to
// the base part; a number without a name answers -1.
int CLubeMIPBar::CallMethodById(int methodNumber, IStack& stack)
{
    const char* name = qv_Lube_PartMethodName(methodNumber);
    if (!name) return -1;
    for (const LuaMethodEntry<CLubeMIPBar>* m = LuaMethods(); m->name; ++m)
        if (std::strcmp(m->name, name) == 0) return m->method ? (this->*m->method)(stack) : m->function(*this, stack);
    return CLubeMenuItemPart::CallMethodById(methodNumber, stack);
}

namespace {

const LuaMethodEntry<CLubeMIPBar>* OwnMethods()
{
    using B = CLubeMIPBar;
    static const LuaMethodEntry<B> methods[] = {
        {"set_image", &B::set_image},
        {"set_bar", &B::set_bar},
        {"set_point", &B::set_point},
        {"get_point", &B::get_point},
        {"set_point_x", &B::set_point_x},
        {"get_point_x", &B::get_point},
        {"set_point_y", &B::set_point_y},
        {"get_point_y", &B::get_point},
        {"set_bar_width", &B::set_bar_width},
        {"set_fill_width", &B::set_fill_width},
        {"set_fill_amount", &B::set_fill_amount},
        {"set_numPoints", &B::set_numPoints},
        {"set_start_cap", &B::set_start_cap},
        {"set_end_cap", &B::set_end_cap},
        {"set_bar_skew", &B::set_bar_skew},
        {"get_colour", &B::get_colour},
        {"get_red", &B::get_red},
        {"get_green", &B::get_green},
        {"get_blue", &B::get_blue},
        {nullptr},
    };
    return methods;
}

} // namespace

const LuaMethodEntry<CLubeMIPBar>* CLubeMIPBar::LuaMethods()
{
    // The merged table is built once, on first use, so the returned pointer stays good for later
    // calls.
    static const std::vector<LuaMethodEntry<CLubeMIPBar>> table = [] {
        size_t count = 0;
        const char* const* names = qv_Lube_PendingMethodNames(LuaClassName(), count);
        return qv_LubePart_BuildTable<CLubeMIPBar>(names, count, OwnMethods());
    }();
    return table.data();
}

int CLubeMIPBar::set_image(IStack& stack)
{
    const char* name = nullptr;
    if (stack.Size() > 0 && stack.IsString(1)) stack.PopText(name);
    // The name is a pointer, not a copy, so it is used before the stack is cleared. An argument
    // that isn't a string leaves it null.
    const bool set = SetImageByName(name);
    stack.Clear();
    stack.PushBool(set);
    return 1;
}

int CLubeMIPBar::set_bar(IStack& stack)
{
    // Replaces the points only; how many are drawn still depends on the count from set_numPoints.
    qv_LubePart_PopPairs(stack, points);
    m_transformed.reserve(points.size());
    stack.Clear();
    return 0;
}

// Reads a table of index, first value and optional second value. The index counts from 0, although
// the table's own fields count from 1: {2, 10, 20} through set_point makes the third point (10,
// 20).
int CLubeMIPBar::SetPoint(IStack& stack, bool x, bool y, const char* method)
{
    lua_State* L = stack.GetLuaThread();
    if (!L) return 0;
    if (!stack.IsTable(1)) {
        if (stack.Size() > 0) stack.Drop(1);
        stack.Error("expected table");
        return 0;
    }
    stack.DumpStack();
    // Reads from absolute slot 1, so the table must stay there until all three fields are taken. A
    // missing field reads as 0.
    auto field = [&](int i) {
        lua_rawgeti(L, 1, i);
        const double v = lua_tonumber(L, -1);
        lua_pop(L, 1);
        return v;
    };
    const double index = field(1);
    const float first = float(field(2)), second = float(field(3));
    stack.Clear();
    // The test is made on the double, since converting a negative or huge number to size_t is
    // undefined. Its negated form also rejects NaN. A fraction is cut down: with 3 points, 2.9
    // picks point 2, while 3 is refused.
    if (!(index >= 0 && index < double(points.size()))) {
        qv_ScriptLog_Printf("bar:%s: point %g is outside the %zu points", method, index, points.size());
        return 0;
    }
    qvV2& p = points[size_t(index)];
    if (x) p.x = first;
    // When only y is set its value sits in the first place, so {2, 20} through set_point_y gives
    // point 2 a y of 20 and leaves its x alone.
    if (y) p.y = x ? second : first;
    return 0;
}

int CLubeMIPBar::set_point(IStack& stack) { return SetPoint(stack, true, true, "set_point"); }
int CLubeMIPBar::set_point_x(IStack& stack) { return SetPoint(stack, true, false, "set_point_x"); }
int CLubeMIPBar::set_point_y(IStack& stack) { return SetPoint(stack, false, true, "set_point_y"); }

int CLubeMIPBar::get_point(IStack& stack)
{
    stack.Clear();
    return 0;
}

// Stores a whole number at once, with no transition; a call without an argument stores 0.
int CLubeMIPBar::SetWhole(IStack& stack, int32_t& target)
{
    int32_t value = 0;
    if (stack.Size() > 0) stack.PopS32(value);
    stack.Clear();
    target = value;
    return 0;
}

int CLubeMIPBar::set_numPoints(IStack& stack)
{
    uint32_t count = 0;
    if (stack.Size() > 0) stack.PopU32(count);
    stack.Clear();
    valueCount = count;
    return 0;
}

// The float settings go by address so that they can change over time, whereas the three image
// widths below are whole pixels and change in one step.
int CLubeMIPBar::set_bar_width(IStack& stack) { return qv_LubePart_SetTimed(*this, stack, &barWidth); }
int CLubeMIPBar::set_fill_amount(IStack& stack) { return qv_LubePart_SetTimed(*this, stack, &fillAmount); }
int CLubeMIPBar::set_bar_skew(IStack& stack) { return qv_LubePart_SetTimed(*this, stack, &barSkew); }
int CLubeMIPBar::set_fill_width(IStack& stack) { return SetWhole(stack, fillWidth); }
int CLubeMIPBar::set_start_cap(IStack& stack) { return SetWhole(stack, startCap); }
int CLubeMIPBar::set_end_cap(IStack& stack) { return SetWhole(stack, endCap); }
// The last argument picks what is pushed: -1 for the whole colour, 0, 1 or 2 for red, green or
// blue.
int CLubeMIPBar::get_colour(IStack& stack) { return qv_LubePart_PushColour(*this, stack, -1); }
int CLubeMIPBar::get_red(IStack& stack) { return qv_LubePart_PushColour(*this, stack, 0); }
int CLubeMIPBar::get_green(IStack& stack) { return qv_LubePart_PushColour(*this, stack, 1); }
int CLubeMIPBar::get_blue(IStack& stack) { return qv_LubePart_PushColour(*this, stack, 2); }

} // namespace QV

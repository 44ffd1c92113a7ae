/*
 * Implements the script methods that the part classes share, as plain functions over a part and
 * the argument stack, and the table that finds them by name. A setter pops its values in order,
 * reads an optional time and kind, empties the stack and then changes a field through the part's
 * transitions; a getter empties the stack and pushes its answer. The return value is the number of
 * results pushed. A class's thunk keeps only a row number of the table, which is turned back into
 * the function when the method is called.
 */
#include "menu/parts/LubePartMethods.h"

#include "engine/script/LuaState.h"

#include <lua.hpp>

#include <cmath>
#include <string>

namespace QV {

namespace {

using Part = CLubeMenuItemPart;

struct Timing {
    int32_t ms = 0;
    uint32_t kind = LUBE_TRANSITION_NONE;
};

// Has to be the last read of a method: it empties the stack, so surplus arguments are dropped and
// whatever is pushed later is a result. The time starts at 0 and the kind at none for a script
// that gives neither.
Timing ReadTiming(IStack& stack)
{
    Timing t;
    qv_Lube_ReadTransitionArguments(stack, t.ms, t.kind);
    stack.Clear();
    return t;
}

float PopNumber(IStack& stack)
{
    float v = 0;
    stack.PopScalar(v);
    return v;
}

// The stack is emptied first so that the two numbers are the only results the script can receive.
int PushPair(IStack& stack, const qvV2& v)
{
    stack.Clear();
    stack.PushScalar(v.x).PushScalar(v.y);
    return 2;
}

int PushOne(IStack& stack, float v)
{
    stack.Clear();
    stack.PushScalar(v);
    return 1;
}

int PushFlag(IStack& stack, bool v)
{
    stack.Clear();
    stack.PushBool(v);
    return 1;
}

// A pair setter: x, y and the timing, through SetPair on the pair's first float.
int SetPairOf(Part& p, IStack& s, float* first)
{
    // Declarators run from left to right, so x is popped before y. Two pops written as arguments
    // of one call would have no fixed order.
    const float x = PopNumber(s), y = PopNumber(s);
    const Timing t = ReadTiming(s);
    p.SetPair(first, x, y, t.ms, t.kind);
    return 0;
}

// The target must be a field of the same part, because transitions are found again by the field's
// address.
int SetOneOf(Part& p, IStack& s, float* target)
{
    const float v = PopNumber(s);
    const Timing t = ReadTiming(s);
    p.SetValue(target, v, t.ms, t.kind);
    return 0;
}

// Hands over a distance to add, where SetOneOf hands over the value to arrive at.
int MoveOf(Part& p, IStack& s, float* target)
{
    const float d = PopNumber(s);
    const Timing t = ReadTiming(s);
    p.AddTransition(target, t.ms, d, t.kind);
    return 0;
}

int Show(Part& p, IStack& s)
{
    s.Clear();
    p.visible = true;
    return 0;
}
int Hide(Part& p, IStack& s)
{
    s.Clear();
    p.visible = false;
    return 0;
}
// A value that is not a boolean counts as the script would test it: nil hides, the rest shows.
int SetVisible(Part& p, IStack& s)
{
    bool on = false;
    // Only a real boolean is popped as one. The number 0 therefore shows the part, as 0 is true in
    // Lua, and a call without arguments hides it.
    if (s.Size() > 0 && s.IsBool(1)) s.PopBool(on);
    else on = s.Size() > 0 && !s.IsNil(1);
    s.Clear();
    p.visible = on;
    return 0;
}
int IsVisible(Part& p, IStack& s) { return PushFlag(s, p.visible); }
int SetDebug(Part& p, IStack& s)
{
    bool on = false;
    s.PopBool(on);
    s.Clear();
    p.debug = on;
    return 0;
}
int SetPartId(Part& p, IStack& s)
{
    uint32_t id = 0;
    s.PopU32(id);
    s.Clear();
    p.partId = int32_t(id);
    return 0;
}
int GetPartId(Part& p, IStack& s)
{
    s.Clear();
    s.PushS32(p.partId);
    return 1;
}
int GetBlendMode(Part& p, IStack& s)
{
    s.Clear();
    s.PushU32(uint32_t(p.GetBlendMode()));
    return 1;
}
int SetBlendMode(Part& p, IStack& s)
{
    uint32_t mode = 0;
    s.PopU32(mode);
    s.Clear();
    // The accepted numbers are the ones BlendModeName can name: 4, 5, 7, 8 and everything from 10
    // up are refused.
    if (mode > 3 && mode != 6 && mode != 9) s.Error("Invalid blend mode");
    p.SetBlendMode(int32_t(mode));
    return 0;
}

int GetPosition(Part& p, IStack& s) { return PushPair(s, p.position); }
int SetPosition(Part& p, IStack& s) { return SetPairOf(p, s, &p.position.x); }
int SetPositionX(Part& p, IStack& s) { return SetOneOf(p, s, &p.position.x); }
int SetPositionY(Part& p, IStack& s) { return SetOneOf(p, s, &p.position.y); }
int Move(Part& p, IStack& s)
{
    const float dx = PopNumber(s), dy = PopNumber(s);
    const Timing t = ReadTiming(s);
    p.MovePair(&p.position.x, dx, dy, t.ms, t.kind);
    return 0;
}
int MoveX(Part& p, IStack& s) { return MoveOf(p, s, &p.position.x); }
int MoveY(Part& p, IStack& s) { return MoveOf(p, s, &p.position.y); }
int GetVelocity(Part& p, IStack& s)
{
    // Rates are kept per millisecond and scripts work per second, so a rate of 0.25 is reported as
    // 250.
    return PushPair(s, qvV2{p.GetRate(&p.position.x) * 1000.0f, p.GetRate(&p.position.y) * 1000.0f});
}
// Units per second; with a time, each moving coordinate runs linearly by its rate per
// millisecond (the rate itself is the amount, whatever the time).
int SetVelocity(Part& p, IStack& s)
{
    const float vx = PopNumber(s) / 1000.0f, vy = PopNumber(s) / 1000.0f;
    double seconds = 0;
    s.PopDouble(seconds);
    s.Clear();
    float* targets[2] = {&p.position.x, &p.position.y};
    const float rates[2] = {vx, vy};
    // Without a time both coordinates get a rate with no duration, even a rate of zero. The old
    // transition is removed first, so the new velocity replaces a running move and is not added to
    // it.
    if (seconds == 0.0) {
        for (int i = 0; i < 2; ++i) {
            p.RemoveTransition(targets[i]);
            p.AddTransition(targets[i], 0, rates[i], LUBE_TRANSITION_RATE);
        }
        return 0;
    }
    // The fraction of a millisecond is cut off: 2.5 seconds give 2500, while 0.0005 seconds give 0
    // and so select the kind without a course.
    const int32_t ms = int32_t(seconds * 1000.0);
    for (int i = 0; i < 2; ++i) {
        // With a time, a coordinate whose rate is zero is left alone, and a transition already
        // running on it goes on.
        if (rates[i] == 0.0f) continue;
        p.RemoveTransition(targets[i]);
        p.AddTransition(targets[i], ms, rates[i], ms != 0 ? LUBE_TRANSITION_LINEAR : LUBE_TRANSITION_NONE);
    }
    return 0;
}
int IsMoving(Part& p, IStack& s) { return PushFlag(s, p.IsTransitioning(&p.position.x)); }

int GetSize(Part& p, IStack& s) { return PushPair(s, p.size); }
int SetSize(Part& p, IStack& s) { return SetPairOf(p, s, &p.size.x); }
int SetWidth(Part& p, IStack& s) { return SetOneOf(p, s, &p.size.x); }
int SetHeight(Part& p, IStack& s) { return SetOneOf(p, s, &p.size.y); }
int IsSizing(Part& p, IStack& s) { return PushFlag(s, p.IsTransitioning(&p.size.x) || p.IsTransitioning(&p.size.y)); }

int GetScale(Part& p, IStack& s) { return PushPair(s, p.scale); }
int SetScale(Part& p, IStack& s) { return SetPairOf(p, s, &p.scale.x); }
int SetScaleX(Part& p, IStack& s) { return SetOneOf(p, s, &p.scale.x); }
int SetScaleY(Part& p, IStack& s) { return SetOneOf(p, s, &p.scale.y); }

int GetSkew(Part& p, IStack& s) { return PushPair(s, p.skew); }
int GetSkewX(Part& p, IStack& s) { return PushOne(s, p.skew.x); }
int GetSkewY(Part& p, IStack& s) { return PushOne(s, p.skew.y); }
int SetSkew(Part& p, IStack& s) { return SetPairOf(p, s, &p.skew.x); }
int SetSkewX(Part& p, IStack& s) { return SetOneOf(p, s, &p.skew.x); }
int SetSkewY(Part& p, IStack& s) { return SetOneOf(p, s, &p.skew.y); }
int IsSkewing(Part& p, IStack& s) { return PushFlag(s, p.IsTransitioning(&p.skew.x) || p.IsTransitioning(&p.skew.y)); }

int GetRotation(Part& p, IStack& s) { return PushOne(s, p.rotation); }
int SetRotation(Part& p, IStack& s)
{
    const float angle = PopNumber(s);
    const Timing t = ReadTiming(s);
    // Direction 0 lets the turn take the shorter way to the angle.
    qv_LubePart_TurnTo(p, angle, 0, t.ms, t.kind);
    return 0;
}
int Rotate(Part& p, IStack& s)
{
    const float delta = PopNumber(s);
    const Timing t = ReadTiming(s);
    // The sign of the delta fixes the direction, otherwise a long turn would be shortened: from 0,
    // a delta of 270 would end at -90. A zero delta counts as positive, which keeps the present
    // angle; as negative it would make a full turn back.
    qv_LubePart_TurnTo(p, p.rotation + delta, delta < 0 ? -1 : 1, t.ms, t.kind);
    return 0;
}
int GetRotVelocity(Part& p, IStack& s) { return PushOne(s, p.GetRate(&p.rotation)); }
// Works as SetVelocity does, for one field: a missing or zero time sets a rate without duration,
// and a time sets a linear run, unless the rate is zero, when nothing changes.
int SetRotVelocity(Part& p, IStack& s)
{
    const float rate = PopNumber(s) / 1000.0f;
    double seconds = 0;
    if (s.Size() > 0) s.PopDouble(seconds);
    s.Clear();
    if (seconds == 0.0) {
        p.RemoveTransition(&p.rotation);
        p.AddTransition(&p.rotation, 0, rate, LUBE_TRANSITION_RATE);
        return 0;
    }
    if (rate == 0.0f) return 0;
    const int32_t ms = int32_t(seconds * 1000.0);
    p.RemoveTransition(&p.rotation);
    p.AddTransition(&p.rotation, ms, rate, ms != 0 ? LUBE_TRANSITION_LINEAR : LUBE_TRANSITION_NONE);
    return 0;
}
int IsRotating(Part& p, IStack& s) { return PushFlag(s, p.IsTransitioning(&p.rotation)); }

int SetColour(Part& p, IStack& s)
{
    const float r = PopNumber(s), g = PopNumber(s), b = PopNumber(s);
    const Timing t = ReadTiming(s);
    p.SetValue(&p.colour[0], r, t.ms, t.kind);
    p.SetValue(&p.colour[1], g, t.ms, t.kind);
    p.SetValue(&p.colour[2], b, t.ms, t.kind);
    // Drawing reads the packed colour, and Update packs it again only when the transitions report
    // a change. A value set without a time would not show if it were not packed here.
    p.UpdateColour();
    return 0;
}
int SetChannel(Part& p, IStack& s, int channel)
{
    SetOneOf(p, s, &p.colour[channel]);
    p.UpdateColour();
    return 0;
}
int SetRed(Part& p, IStack& s) { return SetChannel(p, s, 0); }
int SetGreen(Part& p, IStack& s) { return SetChannel(p, s, 1); }
int SetBlue(Part& p, IStack& s) { return SetChannel(p, s, 2); }
int SetAlpha(Part& p, IStack& s) { return SetChannel(p, s, 3); }
// Read from the packed colour, so the script gets a whole number from 0 to 255 and not the float
// behind it: an alpha set to 300 reads as 255 once packed.
int GetAlpha(Part& p, IStack& s)
{
    s.Clear();
    s.PushU32(p.packedColour >> 24);
    return 1;
}
int IsColourChanging(Part& p, IStack& s)
{
    return PushFlag(s, p.IsTransitioning(&p.colour[0]) || p.IsTransitioning(&p.colour[1]) || p.IsTransitioning(&p.colour[2]));
}
int IsAlphaChanging(Part& p, IStack& s) { return PushFlag(s, p.IsTransitioning(&p.colour[3])); }
int SetTint(Part& p, IStack& s)
{
    uint32_t channel = 0;
    s.PopU32(channel);
    const float v = PopNumber(s);
    const Timing t = ReadTiming(s);
    // The tint has three entries, so any other channel number is dropped here after its arguments
    // were read.
    if (channel < 3) p.SetValue(&p.tint[channel], v, t.ms, t.kind);
    return 0;
}
int SetBrightness(Part& p, IStack& s)
{
    float v = PopNumber(s);
    const Timing t = ReadTiming(s);
    // A negative value counts down from full brightness: -0.25 becomes 0.75.
    if (v < 0) v = 1.0f + v;
    p.SetValue(&p.brightness, v, t.ms, t.kind);
    return 0;
}

int GetOrigin(Part& p, IStack& s) { return PushPair(s, p.origin); }
int SetOrigin(Part& p, IStack& s) { return SetPairOf(p, s, &p.origin.x); }
int SetOriginX(Part& p, IStack& s) { return SetOneOf(p, s, &p.origin.x); }
int SetOriginY(Part& p, IStack& s) { return SetOneOf(p, s, &p.origin.y); }
// Places the origin at a fraction of the present size: 0.5, 0.5 on a 200 by 100 part without part
// origin gives 100, 50. It is worked out once, so a later change of size does not move it. Running
// origin transitions are removed first, or they would write over the result.
int SetNormalisedOrigin(Part& p, IStack& s)
{
    const float fx = PopNumber(s), fy = PopNumber(s);
    ReadTiming(s); // read and ignored
    p.RemoveTransition(&p.origin.x);
    p.RemoveTransition(&p.origin.y);
    p.origin = qvV2{p.size.x * fx - p.partOrigin.x, p.size.y * fy - p.partOrigin.y};
    return 0;
}
int SetPixelShader(Part& p, IStack& s)
{
    // Anything but a number leaves the present shader as it is.
    if (s.Size() > 0 && s.IsNumber(1)) {
        int32_t shader = 0;
        s.PopS32(shader);
        p.pixelShader = shader;
    }
    s.Clear();
    return 0;
}
int Dump(Part& p, IStack& s)
{
    s.Clear();
    lua_State* L = s.GetLuaThread();
    if (!L) return 0;
    // The Lua stack is used directly from here on, so its height is noted and put back on each way
    // out.
    const int top = lua_gettop(L);
    lua_getglobal(L, "print");
    if (!lua_isfunction(L, -1)) {
        lua_settop(L, top);
        return 0;
    }
    const std::string line = p.FormatDumpLine();
    lua_pushlstring(L, line.data(), line.size());
    // A failed call leaves its error message on the Lua stack, which is dropped with the reset; a
    // failing print does not stop the script.
    if (qv_Lua_PCall(L, 1, 0, 0) != 0) lua_settop(L, top);
    return 0;
}
int GetPartByIndex(Part& p, IStack& s)
{
    uint32_t n = 0;
    s.PopU32(n);
    s.Clear();
    // Scripts count from 1 and only direct children are counted. Zero has to be caught as well,
    // since n is unsigned and n - 1 would wrap round.
    if (n == 0 || n > p.Children().size()) {
        s.PushNil();
        return 1;
    }
    p.Children()[n - 1]->PushToScript(s);
    return 1;
}

struct Named {
    const char* name;
    LubePartMethod method;
};

// Rows may stand in any order, because callers look them up by name and the row number is used
// only within the run. A name should appear once: the first match is taken.
const Named kCommon[] = {
    {"show", &Show},
    {"hide", &Hide},
    {"set_visible", &SetVisible},
    {"is_visible", &IsVisible},
    {"set_debug", &SetDebug},
    {"set_part_id", &SetPartId},
    {"get_part_id", &GetPartId},
    {"get_blend_mode", &GetBlendMode},
    {"set_blend_mode", &SetBlendMode},
    {"get_position", &GetPosition},
    {"set_position", &SetPosition},
    {"set_position_x", &SetPositionX},
    {"set_position_y", &SetPositionY},
    {"move", &Move},
    {"move_x", &MoveX},
    {"move_y", &MoveY},
    {"get_velocity", &GetVelocity},
    {"set_velocity", &SetVelocity},
    {"is_moving", &IsMoving},
    {"get_size", &GetSize},
    {"set_size", &SetSize},
    {"set_width", &SetWidth},
    {"set_height", &SetHeight},
    {"is_sizing", &IsSizing},
    {"get_scale", &GetScale},
    {"set_scale", &SetScale},
    {"set_scale_x", &SetScaleX},
    {"set_scale_y", &SetScaleY},
    {"get_skew", &GetSkew},
    {"get_skew_x", &GetSkewX},
    {"get_skew_y", &GetSkewY},
    {"set_skew", &SetSkew},
    {"set_skew_x", &SetSkewX},
    {"set_skew_y", &SetSkewY},
    {"is_skewing", &IsSkewing},
    {"get_rotation", &GetRotation},
    {"set_rotation", &SetRotation},
    {"rotate", &Rotate},
    {"get_rot_velocity", &GetRotVelocity},
    {"set_rot_velocity", &SetRotVelocity},
    {"is_rotating", &IsRotating},
    {"set_colour", &SetColour},
    {"set_red", &SetRed},
    {"set_green", &SetGreen},
    {"set_blue", &SetBlue},
    {"set_tint", &SetTint},
    {"set_brightness", &SetBrightness},
    {"get_alpha", &GetAlpha},
    {"set_alpha", &SetAlpha},
    {"is_alpha_changing", &IsAlphaChanging},
    {"is_colour_changing", &IsColourChanging},
    {"get_origin", &GetOrigin},
    {"set_origin", &SetOrigin},
    {"set_origin_x", &SetOriginX},
    {"set_origin_y", &SetOriginY},
    {"set_normalised_origin", &SetNormalisedOrigin},
    {"set_pixel_shader", &SetPixelShader},
    {"dump", &Dump},
    {"get_part_by_index", &GetPartByIndex},
};
constexpr int kCommonCount = int(sizeof(kCommon) / sizeof(kCommon[0]));
// Every class gets thunks for the numbers 0 to COMMON_COUNT - 1. A row beyond them would index
// past the end of the thunk array when a class table is built, so raise COMMON_COUNT when this
// fails.
static_assert(kCommonCount <= LubePartMethodDetail::COMMON_COUNT);

} // namespace

// The same angle can be reached from below or above the present rotation, one full turn apart, and
// the direction picks between the two. At 350 with a target of 10, below is 10 and above is 370;
// the shorter way is 20 degrees up, so the rotation ends at 370. It is not brought back into 0 to
// 360, since a jump in the value would show as a spin in a transition. On a tie the lower one is
// taken.
void qv_LubePart_TurnTo(CLubeMenuItemPart& part, float angle, int direction, int32_t durationMs, uint32_t kind)
{
    const float e = part.rotation;
    const float below = angle < e ? angle : angle - 360.0f;
    const float above = angle < e ? angle + 360.0f : angle;
    float chosen = 0;
    if (direction < 0) chosen = below;
    else if (direction > 0) chosen = above;
    else chosen = std::fabs(e - below) <= std::fabs(above - e) ? below : above;
    part.SetValue(&part.rotation, chosen, durationMs, kind);
}

LubePartMethod qv_LubePart_CommonMethod(const char* name)
{
    const int i = LubePartMethodDetail::CommonIndexOf(name);
    return i < 0 ? nullptr : kCommon[i].method;
}

namespace LubePartMethodDetail {

// Thunks exist for more numbers than there are rows, so the upper limit is checked; a number
// without a row gives null.
LubePartMethod CommonAt(int index) { return index >= 0 && index < kCommonCount ? kCommon[index].method : nullptr; }

// A plain search through the names, exact in case. The null check is needed because strcmp does
// not accept null.
int CommonIndexOf(const char* name)
{
    if (!name) return -1;
    for (int i = 0; i < kCommonCount; ++i)
        if (std::strcmp(kCommon[i].name, name) == 0) return i;
    return -1;
}

} // namespace LubePartMethodDetail

} // namespace QV

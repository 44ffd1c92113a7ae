/*
 * Draws the two polygon parts and gives scripts the methods that set them up. A script call
 * arrives as a number, becomes a name and is looked up in the class's own table before the common
 * part methods. Setters change the part's state and queue nothing; Render reads that state later,
 * trying a triangle first, then a box, then the plain list of points. Scripts must give both the
 * points and the number of values in use, since neither call sets the other. The qv_LubePart
 * helpers keep no state of their own.
 */
#include "menu/parts/LubeMIPPoly.h"

#include "engine/render/Image.h"
#include "engine/render/ImageLoader.h"
#include "engine/render/ImageMap.h"
#include "menu/draw/MenuDraw.h"
#include "menu/parts/LubePartMethods.h"
#include "menu/system/LubeMethodNames.h"

#include <lua.hpp>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>
#include <strings.h>

namespace QV {

namespace {

// The point is scaled and turned first and moved last: with a = d = 2, b = c = 0 and a move of (5,
// 0), the point (3, 1) lands at (11, 2).
qvV2 Apply(const qvM23& m, const qvV2& p) { return qvV2{p.x * m.a + p.y * m.c + m.tx, p.x * m.b + p.y * m.d + m.ty}; }

// No image counts as loaded, so callers need a null check of their own. The flag byte is a plain
// field read through atomic_ref, which rules out a data race only while other threads write it
// atomically too.
bool Loaded(qvImage* image)
{
    return !image || (std::atomic_ref<uint8_t>(image->flags4).load() & QV_IMG4_LOADED) != 0;
}

// The points in use: the value count's pairs, never more than the array holds.
size_t PointsInUse(uint32_t valueCount, const std::vector<qvV2>& points) { return std::min<size_t>(valueCount / 2, points.size()); }

// A number without a name gives -1. Otherwise the first row with the same name wins; a row holds
// either a member method or a free function that takes the part as its first argument.
template <class T>
int CallOwnOrCommon(T& self, int methodNumber, IStack& stack)
{
    const char* name = qv_Lube_PartMethodName(methodNumber);
    if (!name) return -1;
    for (const LuaMethodEntry<T>* m = T::LuaMethods(); m->name; ++m)
        if (std::strcmp(m->name, name) == 0) return m->method ? (self.*m->method)(stack) : m->function(self, stack);
    // The qualified call skips virtual dispatch. A plain call would come back to the override that
    // called this template and recurse without end.
    return self.CLubeMenuItemPart::CallMethodById(methodNumber, stack);
}

// Without a Lua thread there is no object to hand over, so nil takes its place and the caller
// still finds one value.
template <class T>
void PushObject(T* self, IStack& stack)
{
    lua_State* L = stack.GetLuaThread();
    if (!L) {
        stack.PushNil();
        return;
    }
    CLuaClass<T>::Push(L, self);
}

} // namespace

// ---- shared helpers -------------------------------------------------------------------------------

bool qv_LubePart_SetImageByName(CLubeMenuItemPart& part, LubeImageHandle& handle, const char* name)
{
    // The name ends before its first dot, so "panel.tga" and "panel" mean the same image. A null
    // name, an empty one and one that starts with a dot all give an empty cut.
    const std::string cut = name ? std::string(name).substr(0, std::string(name).find('.')) : std::string();
    if (qvImage* current = handle.Get()) {
        // This return also leaves the part's size alone: naming the same image again doesn't undo
        // a size set since.
        if (!cut.empty() && strcasecmp(current->name.c_str(), cut.c_str()) == 0) return true;
    }
    // The old image goes before the checks below, so an empty name clears the image and a name
    // that gives none leaves the part without one.
    LubeImageRegistry::ReleaseImage(handle);
    LubeImageRegistry* registry = LubeImageRegistry::Get();
    if (cut.empty() || !registry) return false;
    qvImage* image = registry->Require(cut);
    if (!image) return false;
    handle.Set(image);
    // With asynchronous loading the size may still be 0 here. The call blocks until the image is
    // there, because the part's size is copied from it just below.
    if (qv_ImageLoader_IsAsync() && (image->width == 0 || image->height == 0)) qv_Image_WaitUntilLoaded(image);
    // A transition still running on the size would overwrite the values set next.
    part.RemoveTransition(&part.size.x);
    part.RemoveTransition(&part.size.y);
    part.size = qvV2{float(image->width), float(image->height)};
    return true;
}

void qv_LubePart_PopPairs(IStack& stack, std::vector<qvV2>& out)
{
    lua_State* L = stack.GetLuaThread();
    if (!L) return;
    // On a wrong or absent argument the pairs already in out stay as they were.
    if (!stack.IsTable(1)) {
        if (stack.Size() > 0) stack.Drop(1);
        stack.Error("expected table");
        return;
    }
    // Five values give 5 / 2 = 2 pairs, and the whole of out is replaced, not added to.
    const size_t count = lua_objlen(L, 1);
    out.assign(count / 2, qvV2{0, 0});
    for (size_t i = 0; i < count / 2; ++i) {
        // Lua counts from 1: pair 0 reads entries 1 and 2, pair 1 entries 3 and 4.
        lua_rawgeti(L, 1, int(2 * i + 1));
        lua_rawgeti(L, 1, int(2 * i + 2));
        // x was pushed first and so lies below y. lua_tonumber gives 0 for an entry that can't be
        // read as a number.
        out[i] = qvV2{float(lua_tonumber(L, -2)), float(lua_tonumber(L, -1))};
        // Without this the Lua stack would grow by two values for each pair.
        lua_pop(L, 2);
    }
    lua_remove(L, 1);
}

// Returns how many values were pushed. A packed colour of 0x80FF4020 gives 255, 64 and 32; the top
// byte, the alpha, isn't reported.
int qv_LubePart_PushColour(const CLubeMenuItemPart& part, IStack& stack, int channel)
{
    stack.Clear();
    const uint32_t c = part.packedColour;
    if (channel < 0) {
        stack.PushS32(int32_t(c >> 16 & 0xFF));
        stack.PushS32(int32_t(c >> 8 & 0xFF));
        stack.PushS32(int32_t(c & 0xFF));
        return 3;
    }
    // Channels 0, 1 and 2 shift by 16, 8 and 0, so a channel above 2 would make the shift
    // negative.
    stack.PushS32(int32_t(c >> (16 - 8 * channel) & 0xFF));
    return 1;
}

// The type is checked before popping, so a number, even 1, reads as false.
bool qv_LubePart_PopFlag(IStack& stack)
{
    bool on = false;
    if (stack.Size() > 0 && stack.IsBool(1)) stack.PopBool(on);
    stack.Clear();
    return on;
}

// The value is popped first because the rest of the stack is then the optional transition tail.
// The target must be a float that belongs to the part: transitions are told apart by its address.
int qv_LubePart_SetTimed(CLubeMenuItemPart& part, IStack& stack, float* target)
{
    float value = 0;
    stack.PopScalar(value);
    int32_t ms = 0;
    uint32_t kind = LUBE_TRANSITION_NONE;
    qv_Lube_ReadTransitionArguments(stack, ms, kind);
    part.SetValue(target, value, ms, kind);
    stack.Clear();
    return 0;
}

// ---- the filled shape -----------------------------------------------------------------------------

CLubeMIPPolyShape::~CLubeMIPPolyShape() { LubeImageRegistry::ReleaseImage(m_image); }

// When both flags are set the triangle wins. For both shapes a value count of 0 means corners
// built from the position and the poly size, and any other count means corners taken from the
// points.
void CLubeMIPPolyShape::Render(const DrawState& state)
{
    IMenuDraw* draw = qv_MenuDraw();
    if (!draw) return;
    qvImage* image = m_image.Get();
    const qvM23& m = state.transform;
    const float x = position.x, y = position.y, W = polyWidth, H = polyHeight;
    // A value count of 8 asks for four points; with only three stored, three are in use, and a box
    // then draws nothing.
    const size_t inUse = PointsInUse(valueCount, points);
    // The UV of vertex i, where the UVs reach it; past them the corner fallback.
    auto uvAt = [&](size_t i, const qvV2& fallback) { return i < uvs.size() ? uvs[i] : fallback; };

    if (triangle) {
        qvV2 corners[3];
        if (valueCount > 0) {
            if (inUse < 3) return; // fewer points than a triangle needs
            std::copy(points.begin(), points.begin() + 3, corners);
        } else {
            // The apex lies above the base, as y grows downwards: position (10, 50), width 20 and
            // height 30 give (10, 50), (30, 50) and (20, 20).
            corners[0] = {x, y};
            corners[1] = {x + W, y};
            corners[2] = {x + W / 2, y - H};
        }
        qvV2 placed[3], texture[3];
        for (int i = 0; i < 3; ++i) {
            placed[i] = Apply(m, corners[i]);
            texture[i] = uvAt(size_t(i), qvV2{0, 0});
        }
        // With no UVs at all a null pointer is passed. With too few, the corners past the end get
        // (0, 0).
        draw->VertexList(placed, uvs.empty() ? nullptr : texture, 3, packedColour, drawBlend, image);
        return;
    }
    if (box) {
        qvV2 corners[4]; // in strip order: top-left, top-right, bottom-left, bottom-right
        // Points are given round the outline, with the bottom right third, but the quad wants the
        // bottom left third. Hence corner 2 reads point 3 and corner 3 reads point 2.
        size_t order[4] = {0, 1, 3, 2};
        if (valueCount == 0) {
            corners[0] = {x, y};
            corners[1] = {x + W, y};
            corners[2] = {x, y + H};
            corners[3] = {x + W, y + H};
            // Corners built here are already in strip order, so the swap is undone; order now
            // serves only to pick the UVs.
            order[2] = 2;
            order[3] = 3;
        } else {
            if (inUse < 4) return;
            for (int i = 0; i < 4; ++i) corners[i] = points[order[i]];
        }
        // UVs follow their points; without UVs of its own a box shows the whole image.
        static const qvV2 whole[4] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
        MenuImageQuad quad;
        for (int i = 0; i < 4; ++i) {
            quad.corners[i] = Apply(m, corners[i]);
            quad.uvs[i] = uvAt(order[i], whole[i]);
            quad.maskUvs[i] = quad.uvs[i];
        }
        // The part's alpha is scaled by the draw state's: 255 with 128 gives 32640 >> 8 = 127.
        const uint32_t alpha = ((packedColour >> 24) * state.alpha) >> 8 & 0xFF;
        quad.colour = (packedColour & 0x00FFFFFFu) | alpha << 24;
        quad.blend = drawBlend;
        quad.texture = image;
        draw->ImageQuad(quad);
        return;
    }
    // Unlike the triangle and the box, which are queued even with a null image, a list of points
    // needs one.
    if (!image || inUse == 0) return;
    // An image still loading skips this frame; the shape appears in the first frame that finds the
    // flag set.
    if (qv_ImageLoader_IsAsync() && !Loaded(image)) return;
    // The arrays take the size in use, which may differ from the size set_poly gave them.
    // Shrinking a vector keeps its memory, so a changing count causes no new allocation.
    m_transformed.resize(inUse);
    m_work.resize(inUse);
    for (size_t i = 0; i < inUse; ++i) {
        m_transformed[i] = Apply(m, points[i]);
        m_work[i] = uvAt(i, qvV2{0, 0});
    }
    draw->VertexList(m_transformed.data(), m_work.data(), int(inUse), packedColour, drawBlend, image);
}

void CLubeMIPPolyShape::PushToScript(IStack& stack) { PushObject(this, stack); }
int CLubeMIPPolyShape::CallMethodById(int methodNumber, IStack& stack) { return CallOwnOrCommon(*this, methodNumber, stack); }

namespace {

// The table is passed on without a length, so the null row has to stay last.
const LuaMethodEntry<CLubeMIPPolyShape>* ShapeMethods()
{
    using S = CLubeMIPPolyShape;
    static const LuaMethodEntry<S> methods[] = {
        {"set_image", &S::set_image},
        {"set_poly", &S::set_poly},
        {"set_uv", &S::set_uv},
        {"set_numPoints", &S::set_numPoints},
        {"set_tri", &S::set_tri},
        {"set_box", &S::set_box},
        {"set_debug_poly", &S::set_debug_poly},
        {"set_poly_width", &S::set_poly_width},
        {"set_poly_height", &S::set_poly_height},
        {"get_colour", &S::get_colour},
        {"get_red", &S::get_red},
        {"get_green", &S::get_green},
        {"get_blue", &S::get_blue},
        {nullptr},
    };
    return methods;
}

// The outline has no image, UV or debug rows, because its class has no such methods.
const LuaMethodEntry<CLubeMIPPoly>* LineMethods()
{
    using P = CLubeMIPPoly;
    static const LuaMethodEntry<P> methods[] = {
        {"set_poly", &P::set_poly},
        {"set_numPoints", &P::set_numPoints},
        {"set_tri", &P::set_tri},
        {"set_box", &P::set_box},
        {"set_poly_width", &P::set_poly_width},
        {"set_poly_height", &P::set_poly_height},
        {"get_colour", &P::get_colour},
        {"get_red", &P::get_red},
        {"get_green", &P::get_green},
        {"get_blue", &P::get_blue},
        {nullptr},
    };
    return methods;
}

// The static exists once per T and is filled on the first call; the own argument of later calls is
// ignored. The returned pointer stays valid because the vector is never changed afterwards.
template <class T>
const LuaMethodEntry<T>* BuildTable(const LuaMethodEntry<T>* own)
{
    static const std::vector<LuaMethodEntry<T>> table = [own] {
        size_t count = 0;
        const char* const* names = qv_Lube_PendingMethodNames(T::LuaClassName(), count);
        return qv_LubePart_BuildTable<T>(names, count, own);
    }();
    return table.data();
}

// No argument gives 0, which switches a triangle or box back to the corners built from the
// position.
uint32_t PopCount(IStack& stack)
{
    uint32_t count = 0;
    if (stack.Size() > 0) stack.PopU32(count);
    stack.Clear(); // the tail: a count is set at once
    return count;
}

} // namespace

const LuaMethodEntry<CLubeMIPPolyShape>* CLubeMIPPolyShape::LuaMethods() { return BuildTable<CLubeMIPPolyShape>(ShapeMethods()); }

// Anything but a string counts as no name, so it clears the image and returns false.
int CLubeMIPPolyShape::set_image(IStack& stack)
{
    const char* name = nullptr;
    if (stack.Size() > 0 && stack.IsString(1)) stack.PopText(name);
    const bool set = SetImageByName(name);
    stack.Clear();
    stack.PushBool(set);
    return 1;
}

// Storing points doesn't put them in use: valueCount stays as it was. The work arrays are sized
// here so that Render needn't allocate.
int CLubeMIPPolyShape::set_poly(IStack& stack)
{
    qv_LubePart_PopPairs(stack, points);
    m_transformed.resize(points.size());
    m_work.resize(points.size());
    stack.Clear();
    return 0;
}

int CLubeMIPPolyShape::set_uv(IStack& stack)
{
    qv_LubePart_PopPairs(stack, uvs);
    stack.Clear();
    return 0;
}

// The argument counts numbers, not points: four points need 8. An odd count loses its last value,
// so 7 means three points.
int CLubeMIPPolyShape::set_numPoints(IStack& stack)
{
    valueCount = PopCount(stack);
    return 0;
}

// The box flag is left alone; it takes effect again once the triangle is switched off.
int CLubeMIPPolyShape::set_tri(IStack& stack)
{
    triangle = qv_LubePart_PopFlag(stack);
    return 0;
}

int CLubeMIPPolyShape::set_box(IStack& stack)
{
    box = qv_LubePart_PopFlag(stack);
    return 0;
}

int CLubeMIPPolyShape::set_debug_poly(IStack& stack)
{
    debugPoly = qv_LubePart_PopFlag(stack);
    return 0;
}

int CLubeMIPPolyShape::set_poly_width(IStack& stack) { return qv_LubePart_SetTimed(*this, stack, &polyWidth); }
int CLubeMIPPolyShape::set_poly_height(IStack& stack) { return qv_LubePart_SetTimed(*this, stack, &polyHeight); }
int CLubeMIPPolyShape::get_colour(IStack& stack) { return qv_LubePart_PushColour(*this, stack, -1); }
int CLubeMIPPolyShape::get_red(IStack& stack) { return qv_LubePart_PushColour(*this, stack, 0); }
int CLubeMIPPolyShape::get_green(IStack& stack) { return qv_LubePart_PushColour(*this, stack, 1); }
int CLubeMIPPolyShape::get_blue(IStack& stack) { return qv_LubePart_PushColour(*this, stack, 2); }

// ---- the outline ----------------------------------------------------------------------------------

void CLubeMIPPoly::Render(const DrawState& state)
{
    IMenuDraw* draw = qv_MenuDraw();
    if (!draw) return;
    const qvM23& m = state.transform;
    const float x = position.x, y = position.y, W = polyWidth, H = polyHeight;
    const size_t inUse = PointsInUse(valueCount, points);
    auto closed = [&](const qvV2* corners, int count) {
        for (int i = 0; i < count; ++i) draw->Line(Apply(m, corners[i]), Apply(m, corners[(i + 1) % count]), packedColour);
    };
    if (triangle) {
        if (valueCount > 0) {
            if (inUse >= 3) closed(points.data(), 3);
            return;
        }
        const qvV2 corners[3] = {{x, y}, {x + W, y}, {x + W / 2, y - H}};
        closed(corners, 3);
        return;
    }
    if (box) {
        // A count from 1 to 7 still draws the box from the position, whereas the filled shape
        // turns to the points at any count but 0.
        if (valueCount >= 8) {
            if (inUse >= 4) closed(points.data(), 4);
            return;
        }
        // These corners go round the outline, not in strip order, because closed joins neighbours.
        const qvV2 corners[4] = {{x, y}, {x + W, y}, {x + W, y + H}, {x, y + H}};
        closed(corners, 4);
        return;
    }
    // One point makes no line. The check also keeps inUse - 1 below from wrapping round at 0, as
    // size_t has no negative values.
    if (inUse < 2) return;
    // p0, every inner point twice, the last point: the segments' ends in pairs.
    m_segments.resize(2 * (inUse - 1));
    size_t n = 0;
    // Three points p0, p1 and p2 fill the array with p0, p1, p1, p2, which makes two lines.
    for (size_t i = 0; i + 1 < inUse; ++i) {
        m_segments[n++] = Apply(m, points[i]);
        m_segments[n++] = Apply(m, points[i + 1]);
    }
    for (size_t i = 0; i < n; i += 2) draw->Line(m_segments[i], m_segments[i + 1], packedColour);
}

void CLubeMIPPoly::PushToScript(IStack& stack) { PushObject(this, stack); }
int CLubeMIPPoly::CallMethodById(int methodNumber, IStack& stack) { return CallOwnOrCommon(*this, methodNumber, stack); }
const LuaMethodEntry<CLubeMIPPoly>* CLubeMIPPoly::LuaMethods() { return BuildTable<CLubeMIPPoly>(LineMethods()); }

// The memory reserved covers the most Render can need, 2 * (points - 1) ends, so drawing doesn't
// allocate.
int CLubeMIPPoly::set_poly(IStack& stack)
{
    qv_LubePart_PopPairs(stack, points);
    m_segments.reserve(2 * points.size());
    stack.Clear();
    return 0;
}

int CLubeMIPPoly::set_numPoints(IStack& stack)
{
    valueCount = PopCount(stack);
    return 0;
}

int CLubeMIPPoly::set_tri(IStack& stack)
{
    triangle = qv_LubePart_PopFlag(stack);
    return 0;
}

int CLubeMIPPoly::set_box(IStack& stack)
{
    box = qv_LubePart_PopFlag(stack);
    return 0;
}

int CLubeMIPPoly::set_poly_width(IStack& stack) { return qv_LubePart_SetTimed(*this, stack, &polyWidth); }
int CLubeMIPPoly::set_poly_height(IStack& stack) { return qv_LubePart_SetTimed(*this, stack, &polyHeight); }
int CLubeMIPPoly::get_colour(IStack& stack) { return qv_LubePart_PushColour(*this, stack, -1); }
int CLubeMIPPoly::get_red(IStack& stack) { return qv_LubePart_PushColour(*this, stack, 0); }
int CLubeMIPPoly::get_green(IStack& stack) { return qv_LubePart_PushColour(*this, stack, 1); }
int CLubeMIPPoly::get_blue(IStack& stack) { return qv_LubePart_PushColour(*this, stack, 2); }

} // namespace QV

/*
 * Turns one fill image and its border sizes into a grid of four columns by four rows of vertices
 * and hands it to the menu draw. SetFill holds the image, SetTileSize turns the borders into
 * texture stops through ComputeStops, and BuildGrid joins those stops with the part's current size
 * and transform when Render runs. The image has to be set before the tiles, because one or two
 * tile values take the inner size from it. The script methods read their arguments from the stack
 * and lead into the same setters.
 */
#include "menu/parts/LubeMIPFrame.h"

#include "engine/render/Image.h"
#include "engine/render/ImageLoader.h"
#include "engine/render/ImageMap.h"
#include "menu/draw/MenuDraw.h"
#include "menu/parts/LubePartMethods.h"
#include "menu/system/LubeMethodNames.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <vector>

namespace QV {

namespace {

// The flag is read atomically because the loader's thread may set it meanwhile. A null image
// counts as not loaded.
bool Loaded(const qvImage* image)
{
    return image && (std::atomic_ref<const uint8_t>(image->flags4).load() & QV_IMG4_LOADED) != 0;
}

// Waits for an image's size while the loader works in the background.
void AwaitSize(qvImage* image)
{
    // A zero on either side is taken as a size not known yet. Without a background loader nothing
    // is waited for.
    if (image && qv_ImageLoader_IsAsync() && (image->width == 0 || image->height == 0)) qv_Image_WaitUntilLoaded(image);
}

// An empty stack and a nil first argument both answer null; the nil is also taken off the stack.
const char* PopOptionalText(IStack& stack)
{
    if (stack.Size() == 0 || stack.IsNil(1)) {
        if (stack.Size() > 0) stack.Drop(1);
        return nullptr;
    }
    const char* text = nullptr;
    stack.PopText(text);
    return text;
}

} // namespace

CLubeMIPFrame::~CLubeMIPFrame()
{
    LubeImageRegistry::ReleaseImage(m_fill);
    LubeImageRegistry::ReleaseImage(m_effect);
}

void CLubeMIPFrame::SetFill(const char* name)
{
    // The old hold goes before the checks, so a null name or an absent registry ends with no fill
    // rather than the previous one.
    LubeImageRegistry::ReleaseImage(m_fill);
    LubeImageRegistry* registry = LubeImageRegistry::Get();
    if (!registry || !name) return;
    qvImage* image = registry->Require(name);
    if (!image) return;
    m_fill.Set(image);
    AwaitSize(image);
    // A transition still running on the old size would write over the new one, so both axes are
    // stopped before the assignment.
    RemoveTransition(&imageSize.x);
    RemoveTransition(&imageSize.y);
    imageSize = qvV2{float(image->width), float(image->height)};
}

void CLubeMIPFrame::SetEffectFill(const char* name)
{
    LubeImageRegistry::ReleaseImage(m_effect);
    LubeImageRegistry* registry = LubeImageRegistry::Get();
    if (registry && name) m_effect.Set(registry->Require(name));
}

void CLubeMIPFrame::SetTileSize(const float* values, int count)
{
    qvImage* fill = m_fill.Get();
    if (count == 1 || count == 2) {
        m_tile = count == 1 ? qvV2{values[0], values[0]} : qvV2{values[0], values[1]};
        AwaitSize(fill);
        // The inner size is what two equal borders leave: a 64 by 32 image with a tile of 8 gives
        // 48 by 16. Without a fill it is zero, and setting the image afterwards does not work it
        // out again.
        m_inner = fill ? qvV2{float(fill->width) - 2 * m_tile.x, float(fill->height) - 2 * m_tile.y} : qvV2{0, 0};
    } else if (count == 4) {
        m_tile = qvV2{values[0], values[1]};
        m_inner = qvV2{values[2], values[3]};
    } else {
        return;
    }
    ComputeStops();
}

void CLubeMIPFrame::ComputeStops()
{
    ++m_stopComputations;
    // These stops give the middle column and row the whole texture and the borders none. They
    // remain in force without a fill, and on an axis whose image size is zero, where the divisions
    // below would fail.
    const float unit[4] = {0, 0, 1, 1};
    std::copy(unit, unit + 4, m_uStops);
    std::copy(unit, unit + 4, m_vStops);
    qvImage* fill = m_fill.Get();
    if (!fill) return;
    AwaitSize(fill);
    const float w = float(fill->width), h = float(fill->height);
    if (w > 0) {
        // The stops are fractions of the image. With a width of 64, a tile of 16 and an inner
        // width of 32, the first is 16 / 64 = 0.25 and the second is 1 - (64 - 48) / 64 = 0.75.
        m_uStops[1] = m_tile.x / w;
        m_uStops[2] = 1 - (w - (m_inner.x + m_tile.x)) / w;
    }
    if (h > 0) {
        m_vStops[1] = m_tile.y / h;
        m_vStops[2] = 1 - (h - (m_inner.y + m_tile.y)) / h;
    }
}

qvImage* CLubeMIPFrame::LoadedFill() const
{
    qvImage* fill = m_fill.Get();
    // Only a background loader can leave a held image half read, so the flag is not asked for
    // otherwise.
    if (!fill || (qv_ImageLoader_IsAsync() && !Loaded(fill))) return nullptr;
    return fill;
}

// ---- drawing --------------------------------------------------------------------------------------

bool CLubeMIPFrame::BuildGrid(const DrawState& state, MenuGridDraw& grid) const
{
    qvImage* fill = LoadedFill();
    if (!fill) return false;
    const float W = size.x, H = size.y;
    const float sw = float(fill->width), sh = float(fill->height);
    // Borders start in image pixels, each held to half the image. The right and bottom ones are
    // what tile and inner size leave over, so they may differ from the left and top: a width of 64
    // with a tile of 16 and an inner width of 40 gives 16 on the left and 8 on the right.
    float left = std::min(sw / 2, m_tile.x);
    float right = std::min(sw / 2, sw - (m_inner.x + m_tile.x));
    float top = std::min(sh / 2, m_tile.y);
    float bottom = std::min(sh / 2, sh - (m_inner.y + m_tile.y));

    // How much one design unit of the part grows on screen along each axis, the layout's own
    // scale taken out: borders keep their design size when magnified.
    const qvM23& t = state.transform;
    // Only lengths are measured from this matrix, so the translation is left at zero. Points are
    // row vectors here: (a, b) is where one unit along x ends up, and (c, d) one unit along y.
    qvM23 linear{t.a, t.b, t.c, t.d, 0, 0};
    if (state.screenLayout) {
        const qvM23& s = state.screenLayout->scaleInverse;
        // The layout's inverse scale first, then the part's transform.
        linear = qvM23{s.a * t.a + s.b * t.c, s.a * t.b + s.b * t.d, s.c * t.a + s.d * t.c, s.c * t.b + s.d * t.d, 0, 0};
    }
    // The lengths in double: no overflow for any float, the same rounding as a float hypot, and
    // without the library call that cost a quarter of a frame's draw.
    const auto length = [](float a, float b) { return float(std::sqrt(double(a) * a + double(b) * b)); };
    const float sx = length(linear.a, linear.b), sy = length(linear.c, linear.d);
    // The vertices still go through the full transform, so dividing here cancels the growth: at a
    // scale of 2 a border of 16 becomes 8 local units and covers 16 again. At 0.5 it is not
    // divided and covers 8.
    if (sx > 1) {
        left /= sx;
        right /= sx;
    }
    if (sy > 1) {
        top /= sy;
        bottom /= sy;
    }
    const float xs[4] = {0, left, W - right, W};
    const float ys[4] = {0, top, H - bottom, H};
    const uint32_t colour = ModulateColour(packedColour, state);
    float screenWidth = 0, screenHeight = 0;
    const bool chrome = pixelShader == CHROME_EDGE_SHADER;
    if (chrome) {
        IMenuDraw* draw = qv_MenuDraw();
        // A width of zero marks the display size as unknown and switches the ramp off below, which
        // also keeps it from dividing by zero.
        if (!draw || !draw->DisplaySize(screenWidth, screenHeight)) screenWidth = 0;
    }
    const float du = uv[2] - uv[0], dv = uv[3] - uv[1];
    for (int row = 0; row < 4; ++row) {
        for (int col = 0; col < 4; ++col) {
            const int i = row * 4 + col;
            const float x = xs[col], y = ys[row];
            grid.points[i] = qvV2{x * t.a + y * t.c + t.tx, x * t.b + y * t.d + t.ty};
            // The stops are placed inside the part's own texture rectangle: with u running from 0
            // to 0.5, a stop of 0.25 lands at 0.125.
            grid.uvs[i] = qvV2{uv[0] + du * m_uStops[col], uv[1] + dv * m_vStops[row]};
            grid.colours[i] = colour;
        }
    }
    if (chrome && screenWidth > 0) {
        // The red channel carries where the column stands across the screen (from the top row).
        for (int col = 0; col < 4; ++col) {
            const float ratio = grid.points[col].x / screenWidth;
            // Taking the floor away wraps positions off the screen into the ramp, also to the left
            // of it. On a screen 1920 wide, x = 480 gives 0.25 and a red of 63, while x = -480
            // gives 0.75 and 191.
            const float f = ratio - std::floor(ratio);
            const uint32_t red = uint32_t(f * 255.0f);
            for (int row = 0; row < 4; ++row) {
                uint32_t& c = grid.colours[row * 4 + col];
                // Only bits 16 to 23 are replaced, so alpha, green and blue keep the modulated
                // colour. The shift binds tighter than the bitwise or.
                c = (c & 0xFF00FFFFu) | red << 16;
            }
        }
    }
    grid.image = fill;
    grid.image2 = m_effect.Get();
    // A blend mode still set to inherit at this point is passed on as 0.
    grid.blend = state.blendMode == LUBE_BLEND_INHERIT ? 0 : state.blendMode;
    return true;
}

void CLubeMIPFrame::Render(const DrawState& state)
{
    IMenuDraw* draw = qv_MenuDraw();
    if (!draw) return;
    MenuGridDraw grid;
    if (!BuildGrid(state, grid)) return;
    // The kill glow setting belongs to the shared draw object, so the former value is put back
    // after the grid and parts drawn later are not affected.
    const int previous = draw->SetKillGlow(killGlow);
    draw->Grid(grid);
    draw->SetKillGlow(previous);
}

void CLubeMIPFrame::GetTypeName(const char*& name, const char*& subname) const
{
    name = "frame";
    // Without a fill the caller's subname is left untouched. The pointer leads into the image's
    // own name and must not outlive the image.
    if (const qvImage* fill = m_fill.Get()) subname = fill->name.c_str();
}

void CLubeMIPFrame::PushToScript(IStack& stack)
{
    if (lua_State* L = stack.GetLuaThread()) CLuaClass<CLubeMIPFrame>::Push(L, this);
    else stack.PushNil();
}

int CLubeMIPFrame::CallMethodById(int methodNumber, IStack& stack)
{
    return qv_LubePart_CallByNumber(*this, methodNumber, stack);
}

// ---- script methods -------------------------------------------------------------------------------

int CLubeMIPFrame::PopTiles(IStack& stack)
{
    float values[4] = {};
    int count = 0;
    // Counting goes on to five although four are stored, so that SetTileSize can tell too many
    // values from exactly four and reject them.
    while (stack.Size() > 0 && count < 5) {
        float v = 0;
        stack.PopScalar(v);
        if (count < 4) values[count] = v;
        ++count;
    }
    stack.Clear();
    // With no values at all the present tiles and stops stay, which lets a script change the image
    // alone.
    if (count > 0) SetTileSize(values, count);
    return 0;
}

int CLubeMIPFrame::set_fill(IStack& stack)
{
    // A missing or nil name changes nothing, tiles included, even if tile values follow it.
    if (stack.Size() == 0 || stack.IsNil(1)) {
        stack.Clear();
        return 0;
    }
    const char* name = nullptr;
    stack.PopText(name);
    SetFill(name);
    // The remaining arguments are the tile values. They are read after SetFill because the inner
    // size may depend on the new image.
    return PopTiles(stack);
}

int CLubeMIPFrame::set_effect_fill(IStack& stack)
{
    const char* name = PopOptionalText(stack);
    stack.Clear();
    // Nil leaves the present effect image in place; only SetEffectFill called directly with null
    // drops it.
    if (name) SetEffectFill(name);
    return 0;
}

int CLubeMIPFrame::set_tile_size(IStack& stack) { return PopTiles(stack); }

// Answers the tile size it holds, x then y.
int CLubeMIPFrame::get_tile_size(IStack& stack)
{
    stack.Clear();
    stack.PushScalar(m_tile.x);
    stack.PushScalar(m_tile.y);
    return 2;
}

int CLubeMIPFrame::get_image_size(IStack& stack)
{
    stack.Clear();
    stack.PushScalar(imageSize.x);
    stack.PushScalar(imageSize.y);
    return 2;
}

int CLubeMIPFrame::set_uv(IStack& stack)
{
    for (float& v : uv) stack.PopScalar(v);
    stack.Clear();
    return 0;
}

int CLubeMIPFrame::set_kill_glow(IStack& stack)
{
    bool on = false;
    stack.PopBool(on);
    stack.Clear();
    killGlow = on ? 1 : 0;
    return 0;
}

int CLubeMIPFrame::get_kill_glow(IStack& stack)
{
    stack.Clear();
    // Only the value 1 reads as on; the field is a public integer and could hold others.
    stack.PushBool(killGlow == 1);
    return 1;
}

int CLubeMIPFrame::get_colour(IStack& stack)
{
    stack.Clear();
    // Red sits in bits 16 to 23, green in 8 to 15 and blue in 0 to 7. This is the part's own
    // colour: the ramp BuildGrid writes into red goes to the vertices and never comes back here.
    stack.PushS32(int32_t(packedColour >> 16 & 0xFF));
    stack.PushS32(int32_t(packedColour >> 8 & 0xFF));
    stack.PushS32(int32_t(packedColour & 0xFF));
    return 3;
}

int CLubeMIPFrame::get_red(IStack& stack)
{
    stack.Clear();
    stack.PushS32(int32_t(packedColour >> 16 & 0xFF));
    return 1;
}

int CLubeMIPFrame::get_green(IStack& stack)
{
    stack.Clear();
    stack.PushS32(int32_t(packedColour >> 8 & 0xFF));
    return 1;
}

int CLubeMIPFrame::get_blue(IStack& stack)
{
    stack.Clear();
    stack.PushS32(int32_t(packedColour & 0xFF));
    return 1;
}

const LuaMethodEntry<CLubeMIPFrame>* CLubeMIPFrame::LuaMethods()
{
    using T = CLubeMIPFrame;
    // Built once, on the first call. The vector is not changed afterwards, so the pointer given
    // out stays good.
    static const std::vector<LuaMethodEntry<T>> table = [] {
        static const LuaMethodEntry<T> own[] = {
            {"set_fill", &T::set_fill},
            {"set_effect_fill", &T::set_effect_fill},
            {"set_tile_size", &T::set_tile_size},
            {"get_tile_size", &T::get_tile_size},
            {"get_image_size", &T::get_image_size},
            {"set_uv", &T::set_uv},
            {"set_kill_glow", &T::set_kill_glow},
            {"get_kill_glow", &T::get_kill_glow},
            {"get_colour", &T::get_colour},
            {"get_red", &T::get_red},
            {"get_green", &T::get_green},
            {"get_blue", &T::get_blue},
            {nullptr},
        };
        size_t count = 0;
        // The class's name list sets the order of the table. The list of own methods is passed
        // without a length, so its closing null entry has to stay last.
        const char* const* names = qv_Lube_PendingMethodNames(LuaClassName(), count);
        return qv_LubePart_BuildTable<T>(names, count, own);
    }();
    return table.data();
}

} // namespace QV

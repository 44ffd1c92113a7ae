/*
 * Draws one image, optionally with a mask, as a single quad that can be cropped, flipped and
 * tilted. An image comes in by name or as an object; one set by name also gives the part its size,
 * either at once or from UpdateSelf when a background load has ended. Render waits for both images
 * to be loaded, then BuildQuad works out corners and texture coordinates from the part's size and
 * the draw state. The script methods change the same fields, and pass rectangle and rotation
 * changes through the part's transitions. References to both images are given back through the
 * registry.
 */
#include "menu/parts/LubeMIPGraphic.h"

#include "engine/render/Image.h"
#include "engine/render/ImageLoader.h"
#include "engine/render/ImageMap.h"
#include "menu/draw/MenuDraw.h"
#include "menu/parts/LubePartMethods.h"
#include "menu/system/LubeMethodNames.h"

#include <atomic>
#include <cmath>
#include <cstring>
#include <strings.h>
#include <vector>

namespace QV {

namespace {

// Sine and cosine of an angle in degrees, exact at whole multiples of 90.
void SinCosDegrees(float degrees, float& s, float& c)
{
    const float turns = degrees / 90.0f;
    // Whole quarter turns take their values from the tables, since the library functions leave a
    // tiny remainder where a zero is expected, as in the cosine of 90 degrees.
    const float whole = std::round(turns);
    if (turns == whole) {
        // The fmod comes first so that a large angle does not overflow the cast to int. Adding 4
        // brings negative turns into range: -90 degrees is -1, which becomes 3, with a sine of -1
        // and a cosine of 0.
        const int quarter = ((int(std::fmod(whole, 4.0f)) % 4) + 4) % 4;
        static const float sines[4] = {0, 1, 0, -1};
        static const float cosines[4] = {1, 0, -1, 0};
        s = sines[quarter];
        c = cosines[quarter];
        return;
    }
    const double radians = double(degrees) * 3.14159265358979323846 / 180.0;
    s = float(std::sin(radians));
    c = float(std::cos(radians));
}

// Null counts as loaded: a part without an image or mask has nothing to wait for and can still be
// drawn. The atomic read pairs with a loader that may set the flag from its own thread.
bool Loaded(qvImage* image)
{
    return !image || (std::atomic_ref<uint8_t>(image->flags4).load() & QV_IMG4_LOADED) != 0;
}

// Points are row vectors: with a = d = 2, b = c = 0 and a translation of (10, 20), the point (3,
// 4) becomes (16, 28).
qvV2 Apply(const qvM23& m, float x, float y) { return qvV2{x * m.a + y * m.c + m.tx, x * m.b + y * m.d + m.ty}; }

// The text argument, or null when the first argument is nil or absent.
const char* PopOptionalText(IStack& stack)
{
    if (stack.Size() == 0 || stack.IsNil(1)) {
        stack.Clear();
        return nullptr;
    }
    const char* text = nullptr;
    stack.PopText(text);
    return text;
}

} // namespace

CLubeMIPGraphic::~CLubeMIPGraphic()
{
    LubeImageRegistry::ReleaseImage(m_image);
    LubeImageRegistry::ReleaseImage(m_mask);
}

// ---- the image and the mask ---------------------------------------------------------------------

bool CLubeMIPGraphic::SetImageByName(const char* name, bool async)
{
    // Keeps the former reference alive until the new image is held. If both names lead to the same
    // record, its count does not fall to nothing in between.
    LubeImageHandle old;
    if (qvImage* current = m_image.Get()) {
        // This early return also leaves a pending size pending and a size changed since then
        // unchanged, so asking again for the same image does not resize the part.
        if (name && strcasecmp(current->name.c_str(), name) == 0) return true;
        old.Set(current);
        // The reference now belongs to the local handle, so the member lets go of it without
        // giving it back; otherwise it would be returned twice.
        m_image.Forget();
    }
    bool set = false;
    LubeImageRegistry* registry = LubeImageRegistry::Get();
    if (name && *name && registry) {
        qvImage* image = async ? registry->RequireAsync(name) : registry->Require(name);
        if (image) {
            m_image.Set(image);
            // The loader sets the size while it reads, before the loaded flag: a size alone
            // does not say that the read has ended.
            if (!async && qv_ImageLoader_IsAsync() && !Loaded(image)) qv_Image_WaitUntilLoaded(image);
            // Set before the attempt, because TakeImageSize clears it on success. If the image is
            // still loading the mark remains, and UpdateSelf tries again.
            m_sizePending = true;
            TakeImageSize();
            set = true;
        }
    }
    // With no new image, a size still awaited from the previous one must not be taken any more.
    if (!set) m_sizePending = false;
    LubeImageRegistry::ReleaseImage(old);
    return set;
}

// The image's size becomes the part's once its load has ended; a load still queued in the
// background leaves the part as it is until a later update sees it done.
void CLubeMIPGraphic::TakeImageSize()
{
    qvImage* image = m_image.Get();
    // The registry may have dropped the record while its size was awaited, so there is nothing
    // left to wait for.
    if (!image) {
        m_sizePending = false;
        return;
    }
    if (!Loaded(image)) return; // the loader thread sets the size before the loaded flag
    m_sizePending = false;
    // A transition still running on the size would otherwise write over the image's dimensions.
    RemoveTransition(&size.x);
    RemoveTransition(&size.y);
    size = qvV2{float(image->width), float(image->height)};
}

// Costs one test of a flag unless a size is still awaited. The elapsed time plays no part here.
void CLubeMIPGraphic::UpdateSelf(int32_t /*elapsedMs*/)
{
    if (m_sizePending) TakeImageSize();
}

void CLubeMIPGraphic::SetImageObject(qvImage* image)
{
    // Null is ignored and does not clear the image; an empty name given to SetImageByName does
    // that.
    if (!image) return;
    LubeImageRegistry* registry = LubeImageRegistry::Get();
    if (!registry) return;
    registry->AddImageRef(image); // first: the old hold may be the same image
    LubeImageRegistry::ReleaseImage(m_image);
    m_image.Set(image);
    // Without this, a size awaited for an earlier name would be taken from the new object at the
    // next update and change the part's size.
    m_sizePending = false;
}

// Null removes the mask. The mask never affects the part's size, so nothing waits for it here;
// Render holds the draw back until it is loaded.
void CLubeMIPGraphic::SetMask(const char* name, bool async)
{
    LubeImageRegistry::ReleaseImage(m_mask);
    LubeImageRegistry* registry = LubeImageRegistry::Get();
    if (!registry || !name) return;
    m_mask.Set(async ? registry->RequireAsync(name) : registry->Require(name));
}

// ---- part slots -----------------------------------------------------------------------------------

void CLubeMIPGraphic::BuildQuad(const CLubeMenuItemPart& part, const DrawState& state, const float uv[4],
                                const float crop[4], float rotationX, float rotationY, uint8_t flags,
                                MenuImageQuad& quad)
{
    const float W = part.size.x, H = part.size.y;
    // The crop fractions become edges in the part's own units, measured from its top left corner.
    const float cl = crop[0] * W, ct = crop[1] * H, cr = crop[2] * W, cb = crop[3] * H;
    float x0 = 0, y0 = 0, w = W, h = H;
    float fu0 = 0, fv0 = 0, fu1 = 1, fv1 = 1;
    // A crop edge outside the part is ignored, so the crop can only shrink the quad. A height or
    // width of zero passes none of these tests with the default crop, and so is never divided by.
    if (ct > 0) {
        fv0 = ct / H;
        h = H - ct;
        y0 = ct;
    }
    if (cb < y0 + h) {
        fv1 = cb / H;
        h = h - (H - cb);
    }
    if (cl > 0) {
        fu0 = cl / W;
        w = W - cl;
        x0 = cl;
    }
    // Cropping the left keeps x0 + w at W, so this still compares with the uncropped right edge.
    // For W = 200 and a crop from 0.25 to 0.75, the left step gives x0 = 50 and w = 150, then the
    // right step takes off 50 and leaves 50 to 150.
    if (cr < x0 + w) {
        fu1 = cr / W;
        w = w - (W - cr);
    }
    // The order is top left, top right, bottom left, bottom right; the texture coordinates below
    // follow it.
    qvV2 corners[4] = {{x0, y0}, {x0 + w, y0}, {x0, y0 + h}, {x0 + w, y0 + h}};
    if (rotationX != 0.0f || rotationY != 0.0f) {
        // Orthographic tilt about the pivot: (dx, dy, 0) turned about X, then about Y.
        float sx, cx, sy, cy;
        SinCosDegrees(rotationX, sx, cx);
        SinCosDegrees(rotationY, sy, cy);
        // The pivot is the part's origin counted from the cropped corner, so cropping the left or
        // top moves it along.
        const float px = part.origin.x + x0, py = part.origin.y + y0;
        for (qvV2& p : corners) {
            const float dx = p.x - px, dy = p.y - py;
            // Depth is dropped, so a tilt only squeezes or shears the quad: 60 degrees about Y
            // brings a corner 100 to the right of the pivot to 50, and 180 degrees mirrors it to
            // -100.
            p = qvV2{px + dx * cy + dy * sx * sy, py + dy * cx};
        }
    }
    for (int i = 0; i < 4; ++i) quad.corners[i] = Apply(state.transform, corners[i].x, corners[i].y);

    const float du = uv[2] - uv[0], dv = uv[3] - uv[1];
    // The cropped fractions are taken within the texture rectangle: with u from 0 to 0.5, a crop
    // from 0.25 to 0.75 reads 0.125 to 0.375.
    float left = uv[0] + fu0 * du, right = uv[0] + fu1 * du;
    float top = uv[1] + fv0 * dv, bottom = uv[1] + fv1 * dv;
    // Swapped after the crop, so a flip mirrors the texels that are already visible and does not
    // bring in others.
    if (flags & LUBE_GRAPHIC_FLIP_X) std::swap(left, right);
    if (flags & LUBE_GRAPHIC_FLIP_Y) std::swap(top, bottom);
    quad.uvs[0] = {left, top};
    quad.uvs[1] = {right, top};
    quad.uvs[2] = {left, bottom};
    quad.uvs[3] = {right, bottom};
    // The mask shares the image's coordinates, so the crop, flips and texture rectangle move both
    // together.
    for (int i = 0; i < 4; ++i) quad.maskUvs[i] = quad.uvs[i];
}

void CLubeMIPGraphic::Render(const DrawState& state)
{
    if (flags & LUBE_GRAPHIC_FOLLY) return;
    IMenuDraw* draw = qv_MenuDraw();
    if (!draw) return;
    qvImage* image = m_image.Get(); // a record the registry dropped has cleared the handle already
    qvImage* mask = m_mask.Get();
    // Nothing is drawn until both are ready, so the image does not appear unmasked while its mask
    // is loading. A null image or mask does not hold the draw back.
    if (qv_ImageLoader_IsAsync() && (!Loaded(image) || !Loaded(mask))) return;

    MenuImageQuad quad;
    BuildQuad(*this, state, uv, crop, rotationX, rotationY, flags, quad);
    quad.colour = ModulateColour(packedColour, state);
    // Inherit is not a mode to draw with; one that is left over here becomes 0.
    quad.blend = state.blendMode == LUBE_BLEND_INHERIT ? 0 : state.blendMode;
    quad.texture = image;
    quad.maskTexture = mask;
    draw->ImageQuad(quad);
}

void CLubeMIPGraphic::GetTypeName(const char*& name, const char*& subname) const
{
    name = "graphic";
    // Without an image the caller's subname keeps its value. The text belongs to the image record
    // and is not copied here.
    if (const qvImage* image = m_image.Get()) subname = image->name.c_str();
}

void CLubeMIPGraphic::PushToScript(IStack& stack)
{
    lua_State* L = stack.GetLuaThread();
    // Without a script thread there is nowhere to push the object, so the caller gets nil in its
    // place.
    if (!L) {
        stack.PushNil();
        return;
    }
    CLuaClass<CLubeMIPGraphic>::Push(L, this);
}

int CLubeMIPGraphic::CallMethodById(int methodNumber, IStack& stack)
{
    return qv_LubePart_CallByNumber(*this, methodNumber, stack);
}

// ---- script methods -------------------------------------------------------------------------------

namespace {

// The null entry at the end marks the length of the list, so new methods go before it. This
// function is not a member, which is why the methods it names have to be public.
const LuaMethodEntry<CLubeMIPGraphic>* OwnMethods()
{
    using G = CLubeMIPGraphic;
    static const LuaMethodEntry<G> methods[] = {
        {"set_image", &G::set_image},
        {"set_image_async", &G::set_image_async},
        {"set_mask", &G::set_mask},
        {"set_mask_async", &G::set_mask_async},
        {"set_uv", &G::set_uv},
        {"get_uv", &G::get_uv},
        {"is_uv_changing", &G::is_uv_changing},
        {"set_crop", &G::set_crop},
        {"get_crop", &G::get_crop},
        {"is_cropping", &G::is_cropping},
        {"set_rotation_x", &G::set_rotation_x},
        {"set_rotation_y", &G::set_rotation_y},
        {"set_flip_x", &G::set_flip_x},
        {"set_flip_y", &G::set_flip_y},
        {"set_as_folly", &G::set_as_folly},
        {"get_colour", &G::get_colour},
        {"get_red", &G::get_red},
        {"get_green", &G::get_green},
        {"get_blue", &G::get_blue},
        {nullptr},
    };
    return methods;
}

} // namespace

// The whole table in the class's name order: the shared part methods and the graphic's own.
const LuaMethodEntry<CLubeMIPGraphic>* CLubeMIPGraphic::LuaMethods()
{
    // Built on the first call and kept unchanged from then on, so the returned pointer stays
    // valid.
    static const std::vector<LuaMethodEntry<CLubeMIPGraphic>> table = [] {
        size_t count = 0;
        const char* const* names = qv_Lube_PendingMethodNames(LuaClassName(), count);
        return qv_LubePart_BuildTable<CLubeMIPGraphic>(names, count, OwnMethods());
    }();
    return table.data();
}

int CLubeMIPGraphic::set_image(IStack& stack)
{
    bool set = false;
    // An image object is held as it is and a string goes through the name lookup, waiting for the
    // load. An argument of another kind answers false and leaves the present image alone.
    if (stack.Size() > 0 && stack.IsUserType("qvImage", 1)) {
        qvImage* image = nullptr;
        stack.PopImage(image);
        if (image) {
            SetImageObject(image);
            set = true;
        }
    } else if (stack.Size() > 0 && stack.IsString(1)) {
        const char* name = nullptr;
        stack.PopText(name);
        set = SetImageByName(name, false);
    }
    stack.Clear();
    stack.PushBool(set);
    return 1;
}

int CLubeMIPGraphic::set_image_async(IStack& stack)
{
    const char* name = PopOptionalText(stack);
    // Nil arrives here as a null name and clears the image, unlike in set_image.
    const bool set = SetImageByName(name, true);
    stack.Clear();
    stack.PushBool(set);
    return 1;
}

int CLubeMIPGraphic::set_mask(IStack& stack)
{
    const char* name = PopOptionalText(stack);
    // A nil or absent argument removes the mask.
    SetMask(name, false);
    stack.Clear();
    return 0;
}

int CLubeMIPGraphic::set_mask_async(IStack& stack)
{
    const char* name = PopOptionalText(stack);
    SetMask(name, true);
    stack.Clear();
    return 0;
}

// Reads four values in the order us, vs, ue, ve or left, top, right, bottom, then the optional
// transition arguments behind them. The target must be one of the part's own arrays, because its
// address also identifies the transition, as the IsTransitioning queries below show.
int CLubeMIPGraphic::SetRectangle(IStack& stack, float* target)
{
    float values[4] = {};
    for (float& v : values) stack.PopScalar(v);
    int32_t ms = 0;
    uint32_t kind = LUBE_TRANSITION_NONE;
    qv_Lube_ReadTransitionArguments(stack, ms, kind);
    SetQuad(target, values, ms, kind);
    stack.Clear();
    return 0;
}

int CLubeMIPGraphic::set_uv(IStack& stack) { return SetRectangle(stack, uv); }
int CLubeMIPGraphic::set_crop(IStack& stack) { return SetRectangle(stack, crop); }

int CLubeMIPGraphic::get_uv(IStack& stack)
{
    stack.Clear();
    for (float v : uv) stack.PushScalar(v);
    return 4;
}

int CLubeMIPGraphic::get_crop(IStack& stack)
{
    stack.Clear();
    for (float v : crop) stack.PushScalar(v);
    return 4;
}

int CLubeMIPGraphic::is_uv_changing(IStack& stack)
{
    stack.Clear();
    // Asking about the first value is enough, since SetRectangle hands all four to a single
    // SetQuad call.
    stack.PushBool(IsTransitioning(&uv[0]));
    return 1;
}

int CLubeMIPGraphic::is_cropping(IStack& stack)
{
    stack.Clear();
    // Answers whether the crop is moving at the moment, not whether the part is cropped.
    stack.PushBool(IsTransitioning(&crop[0]));
    return 1;
}

int CLubeMIPGraphic::set_rotation_x(IStack& stack)
{
    float degrees = 0;
    stack.PopScalar(degrees);
    int32_t ms = 0;
    uint32_t kind = LUBE_TRANSITION_NONE;
    qv_Lube_ReadTransitionArguments(stack, ms, kind);
    // The angle is stored as given, without wrapping, so a transition can run through more than a
    // full turn; SinCosDegrees copes with large and negative angles.
    SetValue(&rotationX, degrees, ms, kind);
    stack.Clear();
    return 0;
}

int CLubeMIPGraphic::set_rotation_y(IStack& stack)
{
    float degrees = 0;
    stack.PopScalar(degrees);
    int32_t ms = 0;
    uint32_t kind = LUBE_TRANSITION_NONE;
    qv_Lube_ReadTransitionArguments(stack, ms, kind);
    SetValue(&rotationY, degrees, ms, kind);
    stack.Clear();
    return 0;
}

int CLubeMIPGraphic::SetFlag(IStack& stack, uint8_t bit)
{
    bool on = false;
    // A missing argument or one that is not a boolean counts as false and clears the bit.
    if (stack.Size() > 0 && stack.IsBool(1)) stack.PopBool(on);
    stack.Clear();
    // Only the given bit changes: with flags at 0x03, switching 0x02 off leaves 0x01. The cast is
    // needed because the operators widen to int.
    flags = uint8_t(on ? flags | bit : flags & ~bit);
    return 0;
}

int CLubeMIPGraphic::set_flip_x(IStack& stack) { return SetFlag(stack, LUBE_GRAPHIC_FLIP_X); }
int CLubeMIPGraphic::set_flip_y(IStack& stack) { return SetFlag(stack, LUBE_GRAPHIC_FLIP_Y); }
int CLubeMIPGraphic::set_as_folly(IStack& stack) { return SetFlag(stack, LUBE_GRAPHIC_FOLLY); }

int CLubeMIPGraphic::get_colour(IStack& stack)
{
    stack.Clear();
    // The alpha byte is left out: 0xFF336699 answers 51, 102 and 153. The colour is the part's
    // own, before the draw state modulates it.
    stack.PushS32(int32_t(packedColour >> 16 & 0xFF));
    stack.PushS32(int32_t(packedColour >> 8 & 0xFF));
    stack.PushS32(int32_t(packedColour & 0xFF));
    return 3;
}

int CLubeMIPGraphic::get_red(IStack& stack)
{
    stack.Clear();
    stack.PushS32(int32_t(packedColour >> 16 & 0xFF));
    return 1;
}

int CLubeMIPGraphic::get_green(IStack& stack)
{
    stack.Clear();
    stack.PushS32(int32_t(packedColour >> 8 & 0xFF));
    return 1;
}

int CLubeMIPGraphic::get_blue(IStack& stack)
{
    stack.Clear();
    stack.PushS32(int32_t(packedColour & 0xFF));
    return 1;
}

} // namespace QV

/*
 * Shows a text's image record as a quad that scripts can crop, tilt and mask. Calls come by name
 * through the table from LuaMethods or by number through CallMethodById, and store into the part's
 * fields at once or as transitions. A new text or alignment replaces the image record, while font
 * name and size are only stored. Render then reads the record, the mask and the fields and hands
 * one quad to the draw interface. The part holds one reference on the text image, given back
 * before the pointer is replaced and on destruction.
 */
#include "menu/parts/LubeMIPTextGraphic.h"

#include "engine/render/Image.h"
#include "engine/render/ImageLoader.h"
#include "menu/draw/MenuDraw.h"
#include "menu/parts/LubeMIPGraphic.h"
#include "menu/parts/LubePartMethods.h"
#include "menu/system/LubeMethodNames.h"

#include <atomic>
#include <vector>

namespace QV {

namespace {

// A null image counts as loaded, so a part without a mask is not held back in Render. The flag
// byte is read with an atomic load.
bool Loaded(const qvImage* image)
{
    return !image || (std::atomic_ref<const uint8_t>(image->flags4).load() & QV_IMG4_LOADED) != 0;
}

// Each byte becomes one wide character of the same value, 0 to 255. The cast through unsigned char
// keeps byte 0xE9 at 233 where a signed char would widen to a negative number. Null gives an empty
// string.
std::wstring Widened(const char* narrow)
{
    std::wstring out;
    for (const char* c = narrow; c && *c; ++c) out.push_back(wchar_t(static_cast<unsigned char>(*c)));
    return out;
}

} // namespace

CLubeMIPTextGraphic::~CLubeMIPTextGraphic()
{
    if (m_textImage) qv_Image_Release(m_textImage);
    LubeImageRegistry::ReleaseImage(m_mask);
}

void CLubeMIPTextGraphic::RenewTextImage()
{
    if (m_textImage) qv_Image_Release(m_textImage);
    // Cleared before the test below, so an empty text leaves null, not the released record, and
    // Render returns early.
    m_textImage = nullptr;
    if (!m_text.empty()) m_textImage = qv_Image_NewRecord("");
}

void CLubeMIPTextGraphic::SetText(const std::wstring& text)
{
    // There is no comparison with the old text: setting the same text again also deletes the
    // children and replaces the record.
    DeleteChildren();
    m_text = text;
    RenewTextImage();
}

// ---- part slots -----------------------------------------------------------------------------------

void CLubeMIPTextGraphic::Render(const DrawState& state)
{
    IMenuDraw* draw = qv_MenuDraw();
    qvImage* image = m_textImage;
    qvImage* mask = m_mask.Get();
    if (!draw || !image) return;
    // Only with an asynchronous loader can the pixels still be on their way. The frame is skipped
    // until both images are loaded, so the text never shows without its mask.
    if (qv_ImageLoader_IsAsync() && (!Loaded(image) || !Loaded(mask))) return;
    if (image->width == 0 || image->height == 0) return; // the record has no pixels yet
    MenuImageQuad quad;
    CLubeMIPGraphic::BuildQuad(*this, state, uv, crop, rotationX, rotationY, 0, quad);
    // Colour, blend and textures are set after BuildQuad, so the values here are the ones drawn. A
    // null mask texture means no mask is set.
    quad.colour = ModulateColour(packedColour, state);
    quad.blend = 0;
    quad.texture = image;
    quad.maskTexture = mask;
    draw->ImageQuad(quad);
}

void CLubeMIPTextGraphic::GetTypeName(const char*& name, const char*& subname) const
{
    name = "text_graphic";
    // The subname is written only when the record has a name; otherwise the caller's value stays.
    // The pointer is into the record, so it must not be kept across a change of text or alignment.
    if (m_textImage && !m_textImage->name.empty()) subname = m_textImage->name.c_str();
}

void CLubeMIPTextGraphic::PushToScript(IStack& stack)
{
    if (lua_State* L = stack.GetLuaThread()) CLuaClass<CLubeMIPTextGraphic>::Push(L, this);
    else stack.PushNil();
}

int CLubeMIPTextGraphic::CallMethodById(int methodNumber, IStack& stack)
{
    return qv_LubePart_CallByNumber(*this, methodNumber, stack);
}

// ---- script methods -------------------------------------------------------------------------------

int CLubeMIPTextGraphic::set_text(IStack& stack)
{
    // The wide form is tried first, then the narrow one. Any other argument, or none, leaves the
    // text as it was.
    if (stack.Size() > 0 && stack.IsWidestr(1)) {
        std::wstring text;
        stack.PopWideString(text);
        SetText(text);
    } else if (stack.Size() > 0 && stack.IsString(1)) {
        const char* narrow = nullptr;
        stack.PopText(narrow);
        SetText(Widened(narrow));
    }
    stack.Clear();
    return 0;
}

// A copy of the text: a later change never leaves the script holding freed characters.
int CLubeMIPTextGraphic::get_text(IStack& stack)
{
    stack.Clear();
    stack.PushWideStringAsWidestr(m_text);
    return 1;
}

int CLubeMIPTextGraphic::set_font(IStack& stack)
{
    if (stack.Size() > 0 && stack.IsWidestr(1)) {
        stack.PopWideString(m_fontName);
    } else if (stack.Size() > 0 && stack.IsString(1)) {
        const char* narrow = nullptr;
        stack.PopText(narrow);
        m_fontName = Widened(narrow);
    }
    stack.Clear();
    return 0;
}

int CLubeMIPTextGraphic::set_font_size(IStack& stack)
{
    stack.PopScalar(m_fontSize);
    stack.Clear();
    return 0;
}

int CLubeMIPTextGraphic::set_text_alignment(IStack& stack)
{
    stack.PopS32(m_alignment);
    stack.Clear();
    // The record is made anew even for the same alignment, but the children stay, unlike in
    // SetText.
    RenewTextImage();
    return 0;
}

// Pops four numbers in the order of the target array, then the optional time and kind, which stay
// 0 and none by default. For set_uv, the values 0, 0, 0.5, 1 make the third one, ue, 0.5: the left
// half of the image.
int CLubeMIPTextGraphic::SetRectangle(IStack& stack, float* target)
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

int CLubeMIPTextGraphic::set_uv(IStack& stack) { return SetRectangle(stack, uv); }
int CLubeMIPTextGraphic::set_crop(IStack& stack) { return SetRectangle(stack, crop); }

int CLubeMIPTextGraphic::get_uv(IStack& stack)
{
    stack.Clear();
    for (float v : uv) stack.PushScalar(v);
    return 4;
}

int CLubeMIPTextGraphic::get_crop(IStack& stack)
{
    stack.Clear();
    for (float v : crop) stack.PushScalar(v);
    return 4;
}

int CLubeMIPTextGraphic::is_uv_changing(IStack& stack)
{
    stack.Clear();
    // The first value stands for all four, since SetRectangle sets them in one SetQuad call with
    // one time and kind.
    stack.PushBool(IsTransitioning(&uv[0]));
    return 1;
}

int CLubeMIPTextGraphic::is_cropping(IStack& stack)
{
    stack.Clear();
    stack.PushBool(IsTransitioning(&crop[0]));
    return 1;
}

// The angle goes on in degrees just as given: 370 is passed as 370, not as 10.
int CLubeMIPTextGraphic::SetRotation(IStack& stack, float* target)
{
    float degrees = 0;
    stack.PopScalar(degrees);
    int32_t ms = 0;
    uint32_t kind = LUBE_TRANSITION_NONE;
    qv_Lube_ReadTransitionArguments(stack, ms, kind);
    SetValue(target, degrees, ms, kind);
    stack.Clear();
    return 0;
}

int CLubeMIPTextGraphic::set_rotation_x(IStack& stack) { return SetRotation(stack, &rotationX); }
int CLubeMIPTextGraphic::set_rotation_y(IStack& stack) { return SetRotation(stack, &rotationY); }

// Nil or no argument leaves the part without a mask. The old mask is released before the new name
// is looked up, so a missing registry also ends with none.
int CLubeMIPTextGraphic::SetMaskFrom(IStack& stack, bool async)
{
    const char* name = nullptr;
    if (stack.Size() > 0 && !stack.IsNil(1)) stack.PopText(name);
    LubeImageRegistry::ReleaseImage(m_mask);
    LubeImageRegistry* registry = LubeImageRegistry::Get();
    if (registry && name) m_mask.Set(async ? registry->RequireAsync(name) : registry->Require(name));
    stack.Clear();
    return 0;
}

int CLubeMIPTextGraphic::set_mask(IStack& stack) { return SetMaskFrom(stack, false); }
int CLubeMIPTextGraphic::set_mask_async(IStack& stack) { return SetMaskFrom(stack, true); }

// The shift is done before the masking: with 0xFF204060, shift 16 gives 0x20 (32), shift 8 gives
// 64 and shift 0 gives 96. It does not clear the stack, so get_colour can push three channels in a
// row; callers clear first.
int CLubeMIPTextGraphic::PushChannel(IStack& stack, int shift)
{
    stack.PushS32(int32_t(packedColour >> shift & 0xFF));
    return 1;
}

int CLubeMIPTextGraphic::get_colour(IStack& stack)
{
    stack.Clear();
    PushChannel(stack, 16);
    PushChannel(stack, 8);
    PushChannel(stack, 0);
    return 3;
}

int CLubeMIPTextGraphic::get_red(IStack& stack)
{
    stack.Clear();
    return PushChannel(stack, 16);
}

int CLubeMIPTextGraphic::get_green(IStack& stack)
{
    stack.Clear();
    return PushChannel(stack, 8);
}

int CLubeMIPTextGraphic::get_blue(IStack& stack)
{
    stack.Clear();
    return PushChannel(stack, 0);
}

const LuaMethodEntry<CLubeMIPTextGraphic>* CLubeMIPTextGraphic::LuaMethods()
{
    using T = CLubeMIPTextGraphic;
    // Built once, on the first call. The vector is not changed afterwards, so the returned pointer
    // stays good. The own list must end with the null name.
    static const std::vector<LuaMethodEntry<T>> table = [] {
        static const LuaMethodEntry<T> own[] = {
            {"set_text", &T::set_text},
            {"get_text", &T::get_text},
            {"set_font", &T::set_font},
            {"set_font_size", &T::set_font_size},
            {"set_text_alignment", &T::set_text_alignment},
            {"set_uv", &T::set_uv},
            {"get_uv", &T::get_uv},
            {"is_uv_changing", &T::is_uv_changing},
            {"set_crop", &T::set_crop},
            {"get_crop", &T::get_crop},
            {"is_cropping", &T::is_cropping},
            {"set_rotation_x", &T::set_rotation_x},
            {"set_rotation_y", &T::set_rotation_y},
            {"set_mask", &T::set_mask},
            {"set_mask_async", &T::set_mask_async},
            {"get_colour", &T::get_colour},
            {"get_red", &T::get_red},
            {"get_green", &T::get_green},
            {"get_blue", &T::get_blue},
            {nullptr},
        };
        size_t count = 0;
        const char* const* names = qv_Lube_PendingMethodNames(LuaClassName(), count);
        return qv_LubePart_BuildTable<T>(names, count, own);
    }();
    return table.data();
}

} // namespace QV

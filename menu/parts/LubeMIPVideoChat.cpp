/*
 * Draws a menu graphic whose image can be replaced by a player's video picture, and keeps the
 * textures those pictures are copied into. The picture source is one file-wide pointer, read at
 * each render; without a source or a picture the contained graphic's own image is drawn. The image
 * cache uploads a picture only when its serial changes. Scripts reach the contained graphic
 * through generated thunks, so its methods work on the outer part as if they were its own.
 */
#include "menu/parts/LubeMIPVideoChat.h"

#include "engine/render/Image.h"
#include "engine/render/ImageLoader.h"
#include "menu/draw/MenuDraw.h"
#include "menu/parts/LubePartMethods.h"
#include "menu/system/LubeMethodNames.h"

#include <array>
#include <atomic>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace QV {

namespace {

// Borrowed, not owned: nothing here deletes it, so whoever sets it must set null before the object
// goes away.
ILubeVideoPictures* g_pictures = nullptr;

// A null image counts as loaded, so a graphic without a mask is not held back by the check in
// Render.
bool Loaded(const qvImage* image)
{
    return !image || (std::atomic_ref<const uint8_t>(image->flags4).load() & QV_IMG4_LOADED) != 0;
}

// The graphic's methods reach the contained graphic through one thunk per entry of its table.
constexpr size_t kMostGraphicMethods = 128;

// The index is a template argument, so each thunk is a plain function pointer that needs no
// captured state. An entry holds either a member function or a free function, and both are called
// on the contained graphic.
template <size_t I>
int ToGraphic(CLubeMIPVideoChatGraphic& self, IStack& stack)
{
    const LuaMethodEntry<CLubeMIPGraphic>& m = CLubeMIPGraphic::LuaMethods()[I];
    CLubeMIPGraphic& g = self.Graphic();
    return m.method ? (g.*m.method)(stack) : m.function(g, stack);
}

// Element i calls entry i of the graphic's method table; LuaMethods relies on the two sharing an
// index.
template <size_t... I>
constexpr auto GraphicThunks(std::index_sequence<I...>)
{
    using F = int (*)(CLubeMIPVideoChatGraphic&, IStack&);
    return std::array<F, sizeof...(I)>{&ToGraphic<I>...};
}

} // namespace

void qv_LubeVideo_SetPictures(ILubeVideoPictures* pictures) { g_pictures = pictures; }
ILubeVideoPictures* qv_LubeVideo_Pictures() { return g_pictures; }

CLubeVideoPictureImages::~CLubeVideoPictureImages()
{
    for (auto& [id, shown] : m_images)
        if (shown.image) qv_Image_Release(shown.image);
}

// Returns the cached texture for the id, uploading first if the serial is new. The serial is
// stored before the upload, so after a failure the same picture yields null again until a new
// serial arrives.
qvImage* CLubeVideoPictureImages::ImageOf(int32_t id, const qvVideoPicture* picture)
{
    const auto found = m_images.find(id);
    if (!picture) {
        // The player or the device is gone: so is its texture.
        if (found != m_images.end()) {
            if (found->second.image) qv_Image_Release(found->second.image);
            m_images.erase(found);
        }
        return nullptr;
    }
    Shown& shown = m_images[id];
    if (shown.serial == picture->serial) return shown.image;
    shown.serial = picture->serial;
    // A texture keeps the size it was created with: going from 320x240 to 640x480 replaces it,
    // while an equal size reuses it.
    if (shown.image && (shown.image->width != picture->width || shown.image->height != picture->height)) {
        qv_Image_Release(shown.image);
        shown.image = nullptr;
    }
    if (!shown.image) {
        const std::string name = id == VIDEO_LOCAL_PLAYER ? std::string("video_chat_local") : "video_chat_" + std::to_string(id);
        shown.image = qv_Image_Create(name.c_str(), picture->width, picture->height, QV_IMAGE_ARGB8888, 0, 0);
    }
    // A failed write drops the texture, so callers get null instead of a partly written picture.
    if (shown.image && !Write(shown.image, *picture)) {
        qv_Image_Release(shown.image);
        shown.image = nullptr;
    }
    return shown.image;
}

bool CLubeVideoPictureImages::Write(qvImage* image, const qvVideoPicture& picture)
{
    if (!image->texture && !image->systemTexture) return false;
    if (qv_LockImgMap(image, -1) != 0) return false;
    // Rows are copied one by one because the pitch may exceed the row's bytes: 100 pixels take 400
    // bytes, but the next row may start at 512. Other formats go pixel by pixel through the
    // setter.
    const bool direct = image->format == FMT_A8R8G8B8 && image->pixels;
    for (int y = 0; direct && y < picture.height; ++y)
        std::memcpy(image->pixels + size_t(y) * size_t(image->pitch), &picture.pixels[size_t(y) * size_t(picture.width)],
                    size_t(picture.width) * 4);
    for (int y = 0; !direct && y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x) {
            const uint32_t c = picture.pixels[size_t(y) * size_t(picture.width) + size_t(x)];
            qv_Image_SetPixel(image, x, y, uint8_t(c >> 24), uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c));
        }
    ++m_uploads;
    return qv_Image_Unlock(image, -1) == 0;
}

CLubeMIPVideoChatGraphic::~CLubeMIPVideoChatGraphic() { LubeImageRegistry::ReleaseImage(m_cameraMask); }

void CLubeMIPVideoChatGraphic::SetCameraMask(const char* name)
{
    LubeImageRegistry::ReleaseImage(m_cameraMask);
    LubeImageRegistry* registry = LubeImageRegistry::Get();
    // A null or empty name leaves the part without a camera mask of its own.
    if (registry && name && *name) m_cameraMask.Set(registry->Require(name));
}

int CLubeMIPVideoChatGraphic::CallMethodById(int methodNumber, IStack& stack)
{
    return qv_LubePart_CallByNumber(*this, methodNumber, stack);
}

void CLubeMIPVideoChatGraphic::UpdateSelf(int32_t elapsedMs) { m_graphic.Update(elapsedMs); }

void CLubeMIPVideoChatGraphic::Render(const DrawState& state)
{
    const CLubeMIPGraphic& g = m_graphic;
    if (g.flags & LUBE_GRAPHIC_FOLLY) return;
    IMenuDraw* draw = qv_MenuDraw();
    if (!draw) return;
    qvImage* picture = nullptr;
    if (g_pictures) {
        // Only the low byte selects the player, so 0x102 asks for player 2. Other negative ids
        // find no picture.
        if (playerId == LOCAL_PLAYER) picture = g_pictures->LocalPicture();
        else if (playerId >= 0) picture = g_pictures->PlayerPicture(playerId & 0xFF);
    }
    MenuImageQuad quad;
    CLubeMIPGraphic::BuildQuad(g, state, g.uv, g.crop, 0, 0, g.flags, quad);
    qvImage* image = g.Image();
    qvImage* mask = g.Mask();
    int32_t shader = g.pixelShader;
    if (picture) {
        image = picture;
        // A wider picture than the part shows its middle: the V range shrinks about its centre.
        const float partAspect = g.size.y != 0 ? g.size.x / g.size.y : 0;
        const float pictureAspect = picture->height != 0 ? float(picture->width) / float(picture->height) : 0;
        if (partAspect > 0 && pictureAspect > partAspect) {
            const float ratio = partAspect / pictureAspect;
            for (qvV2& uv : quad.uvs) uv.y = 0.5f + (uv.y - 0.5f) * ratio;
        }
        if (m_cameraMask) mask = m_cameraMask.Get();
        // The mask must follow the picture's adjusted coordinates, not those BuildQuad gave it.
        for (int i = 0; i < 4; ++i) quad.maskUvs[i] = quad.uvs[i];
        // Only the local copy changes, so the graphic returns to its own shader once the picture
        // is gone.
        if (mask && shader == MONOCHROME_FADER) shader = MONOCHROME_FADER_ALPHA_MASK;
    }
    // With asynchronous loading the part skips this frame until both images are ready.
    if (qv_ImageLoader_IsAsync() && (!Loaded(image) || !Loaded(mask))) return;
    quad.colour = ModulateColour(g.packedColour, state);
    quad.blend = state.blendMode == LUBE_BLEND_INHERIT ? 0 : state.blendMode;
    quad.texture = image;
    quad.maskTexture = mask;
    // The pixel shader is global state; without restoring it, later parts would draw with this
    // one's.
    const int previous = qv_MenuPixelShader();
    qv_MenuPixelShader_Set(shader);
    draw->ImageQuad(quad);
    qv_MenuPixelShader_Set(previous);
}

void CLubeMIPVideoChatGraphic::PushToScript(IStack& stack)
{
    if (lua_State* L = stack.GetLuaThread()) CLuaClass<CLubeMIPVideoChatGraphic>::Push(L, this);
    else stack.PushNil();
}

int CLubeMIPVideoChatGraphic::set_net_player_id(IStack& stack)
{
    // No argument leaves the id unchanged, whereas an explicit nil clears it.
    if (stack.Size() == 0) return 0;
    if (stack.IsNil(1)) {
        stack.Clear();
        playerId = NO_PLAYER;
        return 0;
    }
    stack.PopS32(playerId);
    stack.Clear();
    return 0;
}

int CLubeMIPVideoChatGraphic::set_camera_mask(IStack& stack)
{
    std::string name;
    stack.PopString(name);
    stack.Clear();
    SetCameraMask(name.c_str());
    return 0;
}

const LuaMethodEntry<CLubeMIPVideoChatGraphic>* CLubeMIPVideoChatGraphic::LuaMethods()
{
    using T = CLubeMIPVideoChatGraphic;
    // Built on the first call and kept for the program's life, so the returned pointer stays
    // valid.
    static const std::vector<LuaMethodEntry<T>> table = [] {
        static const auto thunks = GraphicThunks(std::make_index_sequence<kMostGraphicMethods>{});
        std::vector<LuaMethodEntry<T>> out;
        size_t count = 0;
        const char* const* names = qv_Lube_PendingMethodNames(LuaClassName(), count);
        const LuaMethodEntry<CLubeMIPGraphic>* graphic = CLubeMIPGraphic::LuaMethods();
        for (size_t i = 0; i < count; ++i) {
            // The two own methods are matched before the graphic's table, so they win over a
            // graphic method of the same name.
            if (std::strcmp(names[i], "set_net_player_id") == 0) {
                out.push_back({names[i], &T::set_net_player_id});
                continue;
            }
            if (std::strcmp(names[i], "set_camera_mask") == 0) {
                out.push_back({names[i], &T::set_camera_mask});
                continue;
            }
            // The bound keeps g inside the thunk array, and the null name ends the graphic's
            // table. Thunks beyond that table's end are therefore never picked.
            for (size_t g = 0; graphic[g].name && g < kMostGraphicMethods; ++g)
                if (std::strcmp(graphic[g].name, names[i]) == 0) {
                    LuaMethodEntry<T> entry{names[i]};
                    entry.function = thunks[g];
                    out.push_back(entry);
                    break;
                }
        }
        // Readers find the end by the null name, as the search above does.
        out.push_back(LuaMethodEntry<T>{nullptr});
        return out;
    }();
    return table.data();
}

} // namespace QV

// CLubeMIPVideoChatGraphic: a graphic part whose picture can be the video-chat picture of a
// network player, fitted to the part's aspect and optionally under a camera mask. It holds a
// whole graphic part of its own: every graphic method acts on that graphic; the video-chat part's
// own part fields place the picture. Player id -1 shows the graphic's own image, -2 the local
// user's picture, 0 and up that network player's when the picture source has one. The source of
// pictures is installed by the program (CLubeVideoPictureImages over the pictures beside the
// voice chat); without one every id draws the graphic's image. Main thread only.
#pragma once

#include "engine/script/LuaClass.h"
#include "engine/sound/VideoPictures.h"
#include "menu/draw/LubeImageRegistry.h"
#include "menu/parts/LubeMIPGraphic.h"
#include "menu/parts/MenuItemPart.h"

#include <map>

struct qvImage;

namespace QV {

// Where the video-chat pictures come from (the network layer's players and the local camera).
class ILubeVideoPictures {
public:
    virtual ~ILubeVideoPictures() = default;
    virtual qvImage* LocalPicture() = 0;
    // The picture of the network player with that one-byte id, or null when there is no such
    // active player; the local player's is the local picture.
    virtual qvImage* PlayerPicture(int32_t id) = 0;
};
void qv_LubeVideo_SetPictures(ILubeVideoPictures* pictures);
ILubeVideoPictures* qv_LubeVideo_Pictures();

// The pictures beside the voice chat (VideoPictures) as images for the parts: a picture's texture
// is made when it is first asked for and written again only when a new frame came (its serial
// changed). A picture that cannot become a texture (no display device) is not shown: the part
// draws its graphic's own image. The pictures are borrowed; the images are this object's.
class CLubeVideoPictureImages final : public ILubeVideoPictures {
public:
    explicit CLubeVideoPictureImages(const VideoPictures& pictures) : m_pictures(pictures) {}
    ~CLubeVideoPictureImages() override;
    CLubeVideoPictureImages(const CLubeVideoPictureImages&) = delete;
    CLubeVideoPictureImages& operator=(const CLubeVideoPictureImages&) = delete;

    qvImage* LocalPicture() override { return ImageOf(VIDEO_LOCAL_PLAYER, m_pictures.Local()); }
    qvImage* PlayerPicture(int32_t id) override { return ImageOf(id, m_pictures.Player(id)); }
    // How many times a picture was written into a texture (a frame shown twice is written once).
    int64_t Uploads() const { return m_uploads; }

private:
    struct Shown {
        qvImage* image = nullptr;
        uint32_t serial = 0;
    };
    qvImage* ImageOf(int32_t id, const qvVideoPicture* picture);
    bool Write(qvImage* image, const qvVideoPicture& picture);

    const VideoPictures& m_pictures;
    std::map<int32_t, Shown> m_images;
    int64_t m_uploads = 0;
};

class CLubeMIPVideoChatGraphic : public CLuaClass<CLubeMIPVideoChatGraphic>, public CLubeMenuItemPart {
public:
    static constexpr int32_t NO_PLAYER = -1;
    static constexpr int32_t LOCAL_PLAYER = -2;
    static constexpr int32_t MONOCHROME_FADER = 45;
    static constexpr int32_t MONOCHROME_FADER_ALPHA_MASK = 46;

    static const char* LuaClassName() { return "QV_CLubeMIPVideoChatGraphic"; }
    static const LuaMethodEntry<CLubeMIPVideoChatGraphic>* LuaMethods();
    static const char* LuaGlobalName() { return nullptr; }

    CLubeMIPVideoChatGraphic() = default;
    ~CLubeMIPVideoChatGraphic() override;

    int CallMethodById(int methodNumber, IStack& stack) override;
    void UpdateSelf(int32_t elapsedMs) override;
    void Render(const DrawState& state) override;
    void PushToScript(IStack& stack) override;

    CLubeMIPGraphic& Graphic() { return m_graphic; }
    int32_t playerId = NO_PLAYER;
    qvImage* CameraMask() const { return m_cameraMask.Get(); }
    void SetCameraMask(const char* name);

private:
    int set_net_player_id(IStack& stack);
    int set_camera_mask(IStack& stack);

    CLubeMIPGraphic m_graphic;
    LubeImageHandle m_cameraMask;
};

} // namespace QV

// CLubeMIPVideoChatGraphic: a graphic part whose picture can be the video-chat picture of a
// network player, fitted to the part's aspect and optionally under a camera mask. It holds a
// whole graphic part of its own: every graphic method acts on that graphic; the video-chat part's
// own part fields place the picture. Player id -1 shows the graphic's own image, -2 the local
// user's picture, 0 and up that network player's when the picture source has one. The source of
// pictures is installed by the game's network layer; without one every id draws the graphic's
// image. Main thread only.
#pragma once

#include "engine/script/LuaClass.h"
#include "menu/LubeImageRegistry.h"
#include "menu/LubeMIPGraphic.h"
#include "menu/MenuItemPart.h"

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

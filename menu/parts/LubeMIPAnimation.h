// CLubeMIPAnimation ("flipbook animation"): a frame-by-frame animation from menu images. The part
// owns one CAnimation: a sprite sheet cut into a grid (CMultFrameAnimation), one whole image a
// frame (CMultImageAnimation), or frames set up one by one with their own image, texture
// rectangle, trimmed size, offset and page (CFlipBook2Animation). It plays once, a number of
// times or for ever, pauses and resumes; the method ids of hide and show stop and play it.
// Frame numbers from scripts count from 1. Images are held through the menu image registry.
// Main thread only.
#pragma once

#include "engine/script/LuaClass.h"
#include "menu/draw/LubeImageRegistry.h"
#include "menu/parts/MenuItemPart.h"

#include <memory>
#include <vector>

struct qvImage;

namespace QV {

struct MenuUvQuad {
    qvV2 corners[4] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}}; // top-left, top-right, bottom-left, bottom-right
};

// The frame timing every kind shares, and what each kind draws.
class CAnimation {
public:
    virtual ~CAnimation() = default;
    // Adds the game frame's length and moves on whole frames; ends on the last frame.
    void Update();
    void Restart();
    virtual void Draw(const CLubeMenuItemPart& part, const DrawState& state) = 0;
    virtual void Release() = 0;
    virtual void SetFrameUV(uint32_t frame, float left, float top, float right, float bottom) = 0;
    virtual void SetFramePage(uint32_t /*frame*/, float /*x*/, float /*y*/, float /*w*/, float /*h*/) {}
    virtual void SetFrameSize(uint32_t /*frame*/, float /*w*/, float /*h*/) {}
    virtual void SetFrameCount(uint32_t /*count*/) {}
    virtual void SetImage(const char* /*name*/) {}
    virtual void SetFrameImage(uint32_t /*frame*/, const char* /*name*/) {}

    int32_t blendMode = 0;
    uint32_t currentFrame = 0;
    int32_t frameTime = 50; // ms a frame
    int32_t elapsed = 0;
    int32_t frameCount = 0;
    int32_t framesLeft = -1;
    bool playing = false;

protected:
    static void Queue(const CLubeMenuItemPart& part, const DrawState& state, int32_t blend, qvImage* image,
                      const MenuUvQuad& uv, qvImage* mask, const MenuUvQuad* maskUv, float x, float y, float w, float h);
};

using LubeImageHandles = std::vector<std::unique_ptr<LubeImageHandle>>;

class CMultFrameAnimation final : public CAnimation {
public:
    ~CMultFrameAnimation() override { Release(); }
    void Draw(const CLubeMenuItemPart& part, const DrawState& state) override;
    void Release() override;
    void SetFrameUV(uint32_t frame, float left, float top, float right, float bottom) override;

    LubeImageHandle image;
    LubeImageHandle mask;
    std::vector<MenuUvQuad> uvs; // one a frame, zero until a cell is given
    std::vector<bool> hasCell;   // whether the frame was given a cell of the sheet
    MenuUvQuad maskUv;
};

class CMultImageAnimation final : public CAnimation {
public:
    ~CMultImageAnimation() override { Release(); }
    void Draw(const CLubeMenuItemPart& part, const DrawState& state) override;
    void Release() override;
    void SetFrameUV(uint32_t frame, float left, float top, float right, float bottom) override;
    void SetFrameCount(uint32_t count) override;

    LubeImageHandles images;
    MenuUvQuad uv;
};

class CFlipBook2Animation final : public CAnimation {
public:
    ~CFlipBook2Animation() override { Release(); }
    void Draw(const CLubeMenuItemPart& part, const DrawState& state) override;
    void Release() override;
    void SetFrameUV(uint32_t frame, float left, float top, float right, float bottom) override;
    void SetFramePage(uint32_t frame, float x, float y, float w, float h) override;
    void SetFrameSize(uint32_t frame, float w, float h) override;
    void SetFrameCount(uint32_t count) override;
    void SetImage(const char* name) override;
    void SetFrameImage(uint32_t frame, const char* name) override;

    struct Frame {
        MenuUvQuad uv;
        qvV2 size{0, 0};
        qvV2 offset{0, 0};
        qvV2 page{0, 0};
    };
    LubeImageHandles images;
    std::vector<Frame> frames;
};

class CLubeMIPAnimation : public CLuaClass<CLubeMIPAnimation>, public CLubeMenuItemPart {
public:
    static const char* LuaClassName() { return "QV_LubeMIPAnimation"; }
    static const LuaMethodEntry<CLubeMIPAnimation>* LuaMethods();
    static const char* LuaGlobalName() { return nullptr; }

    // ---- part slots
    void SetBlendMode(int32_t mode) override;
    int32_t GetBlendMode() const override;
    int CallMethodById(int methodNumber, IStack& stack) override;
    void UpdateSelf(int32_t elapsedMs) override;
    void Render(const DrawState& state) override;
    void GetTypeName(const char*& name, const char*& subname) const override;
    void PushToScript(IStack& stack) override;

    CAnimation* Animation() const { return m_animation.get(); }
    void SetAnimation(std::unique_ptr<CAnimation> animation) { m_animation = std::move(animation); }
    // A sprite sheet: columns x rows cells, frames from cell start - 1 (start counts from 1).
    void SetSpriteSheet(const char* image, const char* mask, uint32_t columns, uint32_t rows, uint32_t start, uint32_t count);
    void SetImageList(const std::vector<const char*>& names);
    void Play();
    void PlayLoop(int32_t repeats);
    void Stop();

    int32_t repeats = 0;
    bool looping = false;
    bool paused = false;

private:
    int set_image_sequence(IStack& stack);
    int set_frame_time(IStack& stack);
    int get_frame_time(IStack& stack);
    int play(IStack& stack);
    int play_loop(IStack& stack);
    int pause(IStack& stack);
    int resume(IStack& stack);
    int stop(IStack& stack);
    int is_playing(IStack& stack);
    int set_current_frame(IStack& stack);
    int get_current_frame(IStack& stack);
    int advance_frame(IStack& stack);
    int set_uv(IStack& stack);
    int get_colour(IStack& stack);
    int set_fb2_image(IStack& stack);
    int set_fb2_set_num_frames(IStack& stack);
    int set_fb2_set_frame_image(IStack& stack);
    int set_fb2_set_frame_uv(IStack& stack);
    int set_fb2_set_frame_size(IStack& stack);
    int set_fb2_set_frame_page(IStack& stack);
    int set_fb2_set_looping(IStack& stack);

    std::unique_ptr<CAnimation> m_animation;
};

} // namespace QV

// CLubeMIPGraphic: the image part. A rectangle of the part's size drawn with one image (a plain
// coloured rectangle without one), optionally multiplied by a mask image, with a texture
// rectangle, a crop rectangle, flips and a tilt about the screen's X and Y axes. Its image and
// mask are held through the menu image registry (one reference each, given back when replaced
// and when the part goes); a record the registry drops clears the part's hold at once, so the
// part never draws or compares an image that may have been freed. Main thread only.
#pragma once

#include "engine/script/LuaClass.h"
#include "menu/draw/LubeImageRegistry.h"
#include "menu/parts/MenuItemPart.h"

#include <cstdint>
#include <string>

struct qvImage;

namespace QV {

struct MenuImageQuad;

enum : uint8_t {
    LUBE_GRAPHIC_FLIP_X = 0x01,
    LUBE_GRAPHIC_FLIP_Y = 0x02,
    LUBE_GRAPHIC_FOLLY = 0x04, // draws nothing; keeps its place, size and children
};

class CLubeMIPGraphic : public CLuaClass<CLubeMIPGraphic>, public CLubeMenuItemPart {
public:
    CLubeMIPGraphic() = default;
    ~CLubeMIPGraphic() override;

    static const char* LuaClassName() { return "QV_LubeMIPGraphic"; }
    static const LuaMethodEntry<CLubeMIPGraphic>* LuaMethods();
    static const char* LuaGlobalName() { return nullptr; }

    // ---- part slots
    int CallMethodById(int methodNumber, IStack& stack) override;
    void UpdateSelf(int32_t elapsedMs) override;
    void Render(const DrawState& state) override;
    void GetTypeName(const char*& name, const char*& subname) const override;
    void PushToScript(IStack& stack) override;

    // ---- the image and the mask
    // By name: the same name (ignoring case) keeps everything and answers true; an empty name
    // clears the image and answers false; otherwise the image is required (in the background
    // with async), and its size made the part's size: awaited without async; with async taken
    // by the first update after the background load ends. True when an image is now set.
    bool SetImageByName(const char* name, bool async);
    // An image object: held with one more registry reference; the part's size stays.
    void SetImageObject(qvImage* image);
    void SetMask(const char* name, bool async);
    qvImage* Image() const { return m_image.Get(); }
    qvImage* Mask() const { return m_mask.Get(); }

    // The corners and texture coordinates of an image quad of the part's size, cropped, flipped
    // and tilted, placed by the draw state's transform (the text graphic draws the same way).
    static void BuildQuad(const CLubeMenuItemPart& part, const DrawState& state, const float uv[4],
                          const float crop[4], float rotationX, float rotationY, uint8_t flags,
                          MenuImageQuad& quad);

    // ---- script methods of the class's own
    int set_image(IStack& stack);
    int set_image_async(IStack& stack);
    int set_mask(IStack& stack);
    int set_mask_async(IStack& stack);
    int set_uv(IStack& stack);
    int get_uv(IStack& stack);
    int is_uv_changing(IStack& stack);
    int set_crop(IStack& stack);
    int get_crop(IStack& stack);
    int is_cropping(IStack& stack);
    int set_rotation_x(IStack& stack);
    int set_rotation_y(IStack& stack);
    int set_flip_x(IStack& stack);
    int set_flip_y(IStack& stack);
    int set_as_folly(IStack& stack);
    int get_colour(IStack& stack);
    int get_red(IStack& stack);
    int get_green(IStack& stack);
    int get_blue(IStack& stack);

    uint8_t flags = 0;
    float uv[4] = {0, 0, 1, 1};   // us, vs, ue, ve
    float crop[4] = {0, 0, 1, 1}; // left, top, right, bottom, as fractions of the part's size
    float rotationX = 0.0f;       // degrees
    float rotationY = 0.0f;

private:
    int SetFlag(IStack& stack, uint8_t bit);
    int SetRectangle(IStack& stack, float* target);
    void TakeImageSize();

    LubeImageHandle m_image;
    LubeImageHandle m_mask;
    bool m_sizePending = false; // an image by name whose size the part has not taken yet
};

} // namespace QV

// CLubeMIPTextGraphic ("text_graphic"): a part meant to show a text as an image, to be cropped,
// tilted and masked like a graphic. It keeps its text (always its own copy), a font name, a font
// size and an alignment, and an image record that stands for the text. Nothing renders the text
// into that record: it is made anew, empty and of no size, whenever the text or the alignment
// changes, so the part draws nothing until a record has a size. Main thread only.
#pragma once

#include "engine/script/LuaClass.h"
#include "menu/draw/LubeImageRegistry.h"
#include "menu/parts/MenuItemPart.h"

#include <string>

struct qvImage;

namespace QV {

class CLubeMIPTextGraphic : public CLuaClass<CLubeMIPTextGraphic>, public CLubeMenuItemPart {
public:
    CLubeMIPTextGraphic() = default;
    ~CLubeMIPTextGraphic() override;

    static const char* LuaClassName() { return "QV_LubeMIPTextGraphic"; }
    static const LuaMethodEntry<CLubeMIPTextGraphic>* LuaMethods();
    static const char* LuaGlobalName() { return nullptr; }

    // ---- part slots
    int CallMethodById(int methodNumber, IStack& stack) override;
    void Render(const DrawState& state) override;
    void GetTypeName(const char*& name, const char*& subname) const override;
    void PushToScript(IStack& stack) override;

    // Deletes the children, stores the text and makes a new empty text image.
    void SetText(const std::wstring& text);
    const std::wstring& Text() const { return m_text; }
    const std::wstring& FontName() const { return m_fontName; }
    float FontSize() const { return m_fontSize; }
    int32_t Alignment() const { return m_alignment; }
    qvImage* TextImage() const { return m_textImage; }
    qvImage* Mask() const { return m_mask.Get(); }

    float uv[4] = {0, 0, 1, 1};   // us, vs, ue, ve
    float crop[4] = {0, 0, 1, 1}; // left, top, right, bottom
    float rotationX = 0.0f;       // degrees
    float rotationY = 0.0f;

private:
    void RenewTextImage();

    int set_text(IStack& stack);
    int get_text(IStack& stack);
    int set_font(IStack& stack);
    int set_font_size(IStack& stack);
    int set_text_alignment(IStack& stack);
    int set_uv(IStack& stack);
    int get_uv(IStack& stack);
    int is_uv_changing(IStack& stack);
    int set_crop(IStack& stack);
    int get_crop(IStack& stack);
    int is_cropping(IStack& stack);
    int set_rotation_x(IStack& stack);
    int set_rotation_y(IStack& stack);
    int set_mask(IStack& stack);
    int set_mask_async(IStack& stack);
    int get_colour(IStack& stack);
    int get_red(IStack& stack);
    int get_green(IStack& stack);
    int get_blue(IStack& stack);
    int SetRectangle(IStack& stack, float* target);
    int SetRotation(IStack& stack, float* target);
    int SetMaskFrom(IStack& stack, bool async);
    int PushChannel(IStack& stack, int shift);

    std::wstring m_text;
    std::wstring m_fontName;
    float m_fontSize = 0.0f;
    int32_t m_alignment = 0;
    qvImage* m_textImage = nullptr; // owned: one reference
    LubeImageHandle m_mask;
};

} // namespace QV

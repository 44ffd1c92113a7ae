// The polygon parts. CLubeMIPPolyShape fills a triangle, a box or (with an image) a fan of points,
// optionally textured with UVs; CLubeMIPPoly draws the same triangle and box, or an open
// poly-line, as lines in the part's colour. The triangle and box come either from points or from
// the part's position and a poly width and height of their own, which animate like the base
// properties. The number of values in use never reaches past the points (or UVs) given: a larger
// count draws only what the arrays hold. Main thread only.
#pragma once

#include "engine/maths/Vector.h"
#include "engine/script/LuaClass.h"
#include "menu/draw/LubeImageRegistry.h"
#include "menu/parts/MenuItemPart.h"

#include <cstdint>
#include <vector>

struct qvImage;

namespace QV {

// Sets a part's image by name, as the polygon and bar parts do: the name is cut at its first
// "."; the same name (ignoring case) keeps the image; otherwise the old one is let go and the
// name required (an image set's name requires its images and gives none). With an image the
// part takes its pixel size at once. True when an image is now set.
bool qv_LubePart_SetImageByName(CLubeMenuItemPart& part, LubeImageHandle& image, const char* name);

// A script table of numbers at argument 1 as (x, y) pairs from index 1 (an odd last value is
// left out); raises "expected table" when argument 1 is no table. The table is consumed.
void qv_LubePart_PopPairs(IStack& stack, std::vector<qvV2>& out);

class CLubeMIPPolyShape : public CLuaClass<CLubeMIPPolyShape>, public CLubeMenuItemPart {
public:
    CLubeMIPPolyShape() = default;
    ~CLubeMIPPolyShape() override;

    static const char* LuaClassName() { return "QV_LubeMIPPolyShape"; }
    static const LuaMethodEntry<CLubeMIPPolyShape>* LuaMethods();
    static const char* LuaGlobalName() { return nullptr; }

    int CallMethodById(int methodNumber, IStack& stack) override;
    void Render(const DrawState& state) override;
    void GetTypeName(const char*& name, const char*& /*subname*/) const override { name = "poly shape 2D"; }
    void PushToScript(IStack& stack) override;

    bool SetImageByName(const char* name) { return qv_LubePart_SetImageByName(*this, m_image, name); }
    qvImage* Image() const { return m_image.Get(); }

    int set_image(IStack& stack);
    int set_poly(IStack& stack);
    int set_uv(IStack& stack);
    int set_numPoints(IStack& stack);
    int set_tri(IStack& stack);
    int set_box(IStack& stack);
    int set_debug_poly(IStack& stack);
    int set_poly_width(IStack& stack);
    int set_poly_height(IStack& stack);
    int get_colour(IStack& stack);
    int get_red(IStack& stack);
    int get_green(IStack& stack);
    int get_blue(IStack& stack);

    int32_t drawBlend = 0; // what every shape is queued with
    uint32_t valueCount = 0;
    bool triangle = false;
    bool box = false;
    bool debugPoly = false;
    float polyWidth = 0;
    float polyHeight = 0;
    std::vector<qvV2> points;
    std::vector<qvV2> uvs;

private:
    LubeImageHandle m_image;
    std::vector<qvV2> m_transformed; // work arrays, kept between frames
    std::vector<qvV2> m_work;
};

class CLubeMIPPoly : public CLuaClass<CLubeMIPPoly>, public CLubeMenuItemPart {
public:
    CLubeMIPPoly() = default;
    ~CLubeMIPPoly() override = default;

    static const char* LuaClassName() { return "QV_LubeMIPPoly"; }
    static const LuaMethodEntry<CLubeMIPPoly>* LuaMethods();
    static const char* LuaGlobalName() { return nullptr; }

    int CallMethodById(int methodNumber, IStack& stack) override;
    void Render(const DrawState& state) override;
    void GetTypeName(const char*& name, const char*& /*subname*/) const override { name = "poly line 2D"; }
    void PushToScript(IStack& stack) override;

    int set_poly(IStack& stack);
    int set_numPoints(IStack& stack);
    int set_tri(IStack& stack);
    int set_box(IStack& stack);
    int set_poly_width(IStack& stack);
    int set_poly_height(IStack& stack);
    int get_colour(IStack& stack);
    int get_red(IStack& stack);
    int get_green(IStack& stack);
    int get_blue(IStack& stack);

    int32_t drawBlend = 0; // lines are queued without a blend mode
    uint32_t valueCount = 0;
    bool triangle = false;
    bool box = false;
    float polyWidth = 0;
    float polyHeight = 0;
    std::vector<qvV2> points;

private:
    std::vector<qvV2> m_segments; // work array, kept between frames
};

// The colour getters the polygon and bar parts share: red, green and blue (0..255) of the packed
// colour, or one of them.
int qv_LubePart_PushColour(const CLubeMenuItemPart& part, IStack& stack, int channel); // -1: all three
// A flag argument (false when absent or not a boolean), consumed with the rest.
bool qv_LubePart_PopFlag(IStack& stack);
// A scalar and the optional transition tail, set on the target through the part's transitions.
int qv_LubePart_SetTimed(CLubeMenuItemPart& part, IStack& stack, float* target);

} // namespace QV

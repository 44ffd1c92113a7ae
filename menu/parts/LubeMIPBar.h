// CLubeMIPBar: an image stretched as a band along a poly-line of points (progress bars, gauges,
// curved strokes). The part keeps the points, the band's width, the image's start cap, middle and
// end cap widths in image pixels, a fill amount (0..1 of the path covered) and a skew; the 2-D
// queue's bar builds the band's geometry every frame from the transformed points. The band
// width, fill amount and skew animate like the base properties. A bar without an image draws
// nothing; a value count past the points given draws only the points there are, and a point
// index outside them is ignored and logged. Main thread only.
#pragma once

#include "engine/maths/Vector.h"
#include "engine/script/LuaClass.h"
#include "menu/draw/LubeImageRegistry.h"
#include "menu/parts/MenuItemPart.h"

#include <cstdint>
#include <vector>

struct qvImage;

namespace QV {

class CLubeMIPBar : public CLuaClass<CLubeMIPBar>, public CLubeMenuItemPart {
public:
    CLubeMIPBar() = default;
    ~CLubeMIPBar() override;

    static const char* LuaClassName() { return "QV_LubeMIPBar"; }
    static const LuaMethodEntry<CLubeMIPBar>* LuaMethods();
    static const char* LuaGlobalName() { return nullptr; }

    int CallMethodById(int methodNumber, IStack& stack) override;
    void Render(const DrawState& state) override;
    void GetTypeName(const char*& name, const char*& /*subname*/) const override { name = "bar"; }
    void PushToScript(IStack& stack) override;

    bool SetImageByName(const char* name);
    qvImage* Image() const { return m_image.Get(); }
    // The queue's answer at the last draw (0 when none was asked for).
    int LastDrawResult() const { return m_lastResult; }

    int set_image(IStack& stack);
    int set_bar(IStack& stack);
    int set_point(IStack& stack);
    int set_point_x(IStack& stack);
    int set_point_y(IStack& stack);
    int get_point(IStack& stack);
    int set_bar_width(IStack& stack);
    int set_fill_width(IStack& stack);
    int set_fill_amount(IStack& stack);
    int set_numPoints(IStack& stack);
    int set_start_cap(IStack& stack);
    int set_end_cap(IStack& stack);
    int set_bar_skew(IStack& stack);
    int get_colour(IStack& stack);
    int get_red(IStack& stack);
    int get_green(IStack& stack);
    int get_blue(IStack& stack);

    int32_t drawBlend = 0;
    uint32_t valueCount = 0;
    std::vector<qvV2> points;
    float barWidth = 0;
    int32_t fillWidth = 0;
    float fillAmount = 0;
    int32_t startCap = 0;
    int32_t endCap = 0;
    float barSkew = 0;

private:
    // set_point's three forms: which coordinates the table after the index carries.
    int SetPoint(IStack& stack, bool x, bool y, const char* method);
    int SetWhole(IStack& stack, int32_t& target);

    LubeImageHandle m_image;
    std::vector<qvV2> m_transformed;
    int m_lastResult = 0;
};

} // namespace QV

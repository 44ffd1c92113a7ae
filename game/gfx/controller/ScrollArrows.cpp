/*
 * Turns a seat's scroll state into two arrow records, and those into draw calls and hot spots. The
 * layout is a free function over plain facts, while the class holds the two images. FillImageSizes
 * has to run on the facts before the layout, which copies the sizes into the hot spots; Draw comes
 * last. Index 0 is the left arrow and 1 the right in the images, the sides and the layout alike.
 */
#include "game/gfx/controller/ScrollArrows.h"

#include "game/gfx/controller/PlayerController.h"
#include "game/gfx/settings/GfxSettings.h"

#include "engine/render/Draw2D.h"
#include "engine/render/Image.h"

#include <algorithm>

namespace GFX {

ScrollArrowDraw LayOutScrollArrows(const ScrollArrowFacts& facts)
{
    ScrollArrowDraw out;
    // The default layout has drawn and spot false for both arrows, so Draw passes over them and
    // registers no hot spot.
    if (facts.kind < 0 || facts.moreInfoOpen || facts.paused || facts.endGameViewed) return out;
    // The clamp keeps alpha within one byte: a strength of 1.5 would give 382 (0x17E), of which
    // Draw's shift by 24 would keep only 0x7E.
    const float strength = std::clamp(facts.strength, 0.0f, 1.0f);
    const auto [leftId, rightId] = PlayerController::ArrowHotspotIds(facts.kind);
    const struct {
        bool shown;
        int32_t id, dx, dy;
        float w, h;
    } sides[2] = {{facts.left, leftId, facts.leftX, facts.leftY, facts.leftWidth, facts.leftHeight},
                  {facts.right, rightId, facts.rightX, facts.rightY, facts.rightWidth, facts.rightHeight}};
    for (size_t i = 0; i < 2; ++i) {
        ScrollArrowDraw::Arrow& arrow = out.arrows[i];
        const auto [x, y] = PlayerController::ArrowPoint(facts.screenWidth, facts.screenHeight, sides[i].dx, sides[i].dy);
        arrow.drawn = true;
        arrow.x = x;
        arrow.y = y;
        arrow.width = sides[i].w;
        arrow.height = sides[i].h;
        arrow.hotspotId = sides[i].id;
        // The cast drops the fraction: strength 0.5 gives 127.5 and so alpha 127.
        arrow.alpha = sides[i].shown ? int32_t(255.0f * strength) : 0;
        arrow.spot = sides[i].shown;
        arrow.active = sides[i].shown && strength != 0.0f;
    }
    return out;
}

ScrollArrows::ScrollArrows()
{
    m_images[0] = qv_Image_Load(LEFT_IMAGE);
    m_images[1] = qv_Image_Load(RIGHT_IMAGE);
}

ScrollArrows::~ScrollArrows()
{
    for (qvImage* image : m_images)
        if (image) qv_Image_Release(image);
}

void ScrollArrows::FillImageSizes(ScrollArrowFacts& facts) const
{
    facts.leftWidth = m_images[0] ? float(m_images[0]->width) : 0.0f;
    facts.leftHeight = m_images[0] ? float(m_images[0]->height) : 0.0f;
    facts.rightWidth = m_images[1] ? float(m_images[1]->width) : 0.0f;
    facts.rightHeight = m_images[1] ? float(m_images[1]->height) : 0.0f;
}

void ScrollArrows::Draw(const ScrollArrowDraw& layout, GfxSettings* settings) const
{
    for (size_t i = 0; i < 2; ++i) {
        const ScrollArrowDraw::Arrow& arrow = layout.arrows[i];
        if (!arrow.drawn) continue;
        // An arrow at alpha 0 leaves nothing on the screen: it is not queued.
        if (m_images[i] && arrow.alpha > 0) {
            const uint32_t colour = (uint32_t(arrow.alpha) << 24) | 0x00FFFFFFu;
            qv_Draw2D_ImageRotatedColoured(colour, m_images[i], arrow.x, arrow.y, 0.0f, 0.0f, 0.0f, 0);
        }
        // Stands outside the image test, so an arrow whose flag is set keeps its spot, inactive,
        // while its strength is 0.
        if (arrow.spot && settings)
            settings->RegisterHotspot(arrow.hotspotId, arrow.x, arrow.y, arrow.width, arrow.height, HOTSPOT_KIND,
                                      HOTSPOT_ALIGN_CENTRE, HOTSPOT_ALIGN_CENTRE, arrow.active, this);
    }
}

} // namespace GFX

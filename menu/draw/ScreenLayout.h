// Screen layout and draw state: menus are authored in a design space that each screen's layout
// maps onto its pixels, and a small draw state flows down the render tree from the menu system to
// every part. Composition allocates nothing.
#pragma once

#include "engine/maths/Matrix23.h"

#include <cstdint>

namespace QV {

enum LubeAnchor : int {
    LUBE_ANCHOR_TOP_LEFT = 0,
    LUBE_ANCHOR_TOP,
    LUBE_ANCHOR_TOP_RIGHT,
    LUBE_ANCHOR_LEFT,
    LUBE_ANCHOR_CENTRE,
    LUBE_ANCHOR_RIGHT,
    LUBE_ANCHOR_BOTTOM_LEFT,
    LUBE_ANCHOR_BOTTOM,
    LUBE_ANCHOR_BOTTOM_RIGHT,
    LUBE_ANCHOR_COUNT,
};

constexpr int32_t LUBE_BLEND_INHERIT = 9;

struct ScreenLayout {
    bool autoScale = false;
    float originX = 0.0f;
    float originY = 0.0f;
    qvM23 rootTransform{1, 0, 0, 1, 0, 0};
    qvM23 rootInverse{1, 0, 0, 1, 0, 0};
    qvM23 translation{1, 0, 0, 1, 0, 0};
    qvM23 translationInverse{1, 0, 0, 1, 0, 0};
    qvM23 scale{1, 0, 0, 1, 0, 0};
    qvM23 scaleInverse{1, 0, 0, 1, 0, 0};
    qvM23 anchors[LUBE_ANCHOR_COUNT] = {};
    // What the layout was computed for, so a later authored size or aspect recomputes it.
    float authoredWidth = -1.0f;
    float authoredHeight = -1.0f;
    float aspect = -1.0f;
    bool computed = false;
};

struct DrawState {
    qvM23 transform{1, 0, 0, 1, 0, 0};
    uint32_t alpha = 255;
    uint32_t colour = 0xFFFFFFFFu;
    float brightness = 1.0f;
    float tint[3] = {1.0f, 1.0f, 1.0f};
    int32_t blendMode = LUBE_BLEND_INHERIT;
    const ScreenLayout* screenLayout = nullptr;
};

// What the menu system needs of a screen's viewport: its size in pixels and the display's aspect
// factor.
struct LubeViewport {
    float width = 0.0f;
    float height = 0.0f;
    float aspect = 1.0f;
};

struct LubeQuad {
    qvV2 corners[4]; // top-left, top-right, bottom-left, bottom-right
};

// Maps the authored size (from the shared screen record) onto a screen of width x height pixels
// whose pixels have the given aspect factor; position is the layout origin (written back with the
// screen centre without auto-scale). True when the layout changed: the screen size, position,
// auto-scale flag, authored size or aspect differ from what it was computed for. An authored
// size or an aspect of 0 gives the identity scale.
bool ComputeScreenLayout(float width, float height, qvV2& position, ScreenLayout& layout, bool horizontalClamp,
                         bool verticalClamp, float aspect = 1.0f);

DrawState InitDrawState(const ScreenLayout* layout = nullptr);
inline int32_t EffectiveBlendMode(const DrawState& state)
{
    return state.blendMode == LUBE_BLEND_INHERIT ? 0 : state.blendMode;
}
inline void ScaleBrightness(DrawState& state, float factor) { state.brightness *= factor; }
inline void ScaleTint(DrawState& state, float r, float g, float b)
{
    state.tint[0] *= r;
    state.tint[1] *= g;
    state.tint[2] *= b;
}
void TransformQuad(LubeQuad& quad, const qvM23& m);
void InitQuad(LubeQuad& quad, const qvV2& size, const qvM23& m);
qvV2 TransformOrigin(const qvM23& m);

// The transform stack of nested rendering.
constexpr int LUBE_TRANSFORM_STACK_DEPTH = 18;
struct LubeTransformStack {
    int depth = 0;
    qvM23 matrices[LUBE_TRANSFORM_STACK_DEPTH];
};
void InitTransformStack(LubeTransformStack& stack);

} // namespace QV

/*
 * Fits an authored menu size to a screen and gives quads, draw states and transform stacks their
 * starting values. ComputeScreenLayout updates the shared screen record and stores its matrices in
 * the caller's ScreenLayout beside the inputs that produced them, so an unchanged call returns
 * early. The other functions work only on their arguments.
 */
#include "menu/draw/ScreenLayout.h"

#include "menu/draw/LubeScreenInfo.h"

namespace QV {

namespace {

qvM23 Translation(float x, float y) { return qvM23{1, 0, 0, 1, x, y}; }

// A matrix that can't be inverted gives the identity, so a layout never keeps a stale inverse.
void Invert(const qvM23& m, qvM23& out)
{
    if (!qv_M23_Invert(m, out)) qv_M23_SetIdentity(out);
}

} // namespace

bool ComputeScreenLayout(float W, float H, qvV2& position, ScreenLayout& layout, bool horizontalClamp,
                         bool verticalClamp, float A)
{
    LubeScreenInfo* info = qv_Lube_ScreenInfo();
    const bool autoScale = info ? info->autoscale : true;
    const float DW = info ? info->authoredWidth : 0.0f;
    const float DH = info ? info->authoredHeight : 0.0f;
    // Must be compared before the record is overwritten below, or every size would look unchanged.
    // Without a record it is false and each call recomputes.
    const bool sizeSame = info && info->visibleWidth == W && info->visibleHeight == H;
    if (info) {
        info->visibleWidth = W;
        info->visibleHeight = H;
    }
    if (layout.computed && sizeSame && position.x == layout.originX && position.y == layout.originY &&
        autoScale == layout.autoScale && DW == layout.authoredWidth && DH == layout.authoredHeight && A == layout.aspect)
        return false;
    layout.computed = true;
    layout.authoredWidth = DW;
    layout.authoredHeight = DH;
    layout.aspect = A;
    layout.originX = position.x;
    layout.originY = position.y;
    layout.autoScale = autoScale;
    if (!autoScale) {
        qv_M23_SetIdentity(layout.scale);
        qv_M23_SetIdentity(layout.scaleInverse);
        // Position gets the centre too, so a caller passing the same variable again matches the
        // stored origin and returns early.
        layout.originX = position.x = W * 0.5f;
        layout.originY = position.y = H * 0.5f;
        layout.translation = Translation(W * 0.5f, H * 0.5f);
        layout.rootTransform = layout.translation;
        Invert(layout.rootTransform, layout.rootInverse);
        Invert(layout.translation, layout.translationInverse);
    } else {
        float scaleX = 1.0f, scaleY = 1.0f, v = 1.0f, h = 1.0f;
        // An authored size or aspect of 0 has no scale to give: the identity keeps the layout finite.
        if (DW > 0.0f && DH > 0.0f && A > 0.0f) {
            v = H / DH;
            h = A * (W / DW);
            // Unclamped, the smaller ratio fits the whole design: 1024 x 768 on 1920 x 1080 with A
            // 1 gives h 1.875 and v 1.40625, so s is 1.40625 and the design covers 1440 x 1080.
            const float s = verticalClamp ? v : horizontalClamp ? h
                                                                : (h < v ? h : v);
            scaleX = s / A;
            scaleY = s;
        }
        layout.scale = qvM23{scaleX, 0, 0, scaleY, 0, 0};
        Invert(layout.scale, layout.scaleInverse);
        layout.translation = Translation(layout.originX, layout.originY);
        Invert(layout.translation, layout.translationInverse);
        qv_M23_MulInto(layout.scale, layout.translation, layout.rootTransform);
        if (DW > 0.0f && DH > 0.0f && A > 0.0f) {
            // The axis that set the scale has no remainder; the other is centred, so 1440 of 1920
            // pixels moves tx by 240. A clamp can make the remainder negative, which spreads the
            // overhang over both sides.
            if ((verticalClamp && h < v) || v < h) layout.rootTransform.tx += (W - DW * scaleX) * 0.5f;
            if ((horizontalClamp && v < h) || h < v) layout.rootTransform.ty += (H - DH * scaleY) * 0.5f;
        }
        Invert(layout.rootTransform, layout.rootInverse);
    }
    const float xs[3] = {0.0f, W * 0.5f, W};
    const float ys[3] = {0.0f, H * 0.5f, H};
    // Follows the order of LubeAnchor: row 1, column 2 is index 5, LUBE_ANCHOR_RIGHT, at (W, H /
    // 2).
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column) layout.anchors[row * 3 + column] = Translation(xs[column], ys[row]);
    return true;
}

// Only the pointer is kept, so the layout must outlive the state.
DrawState InitDrawState(const ScreenLayout* layout)
{
    DrawState state;
    state.screenLayout = layout;
    return state;
}

void TransformQuad(LubeQuad& quad, const qvM23& m)
{
    for (qvV2& corner : quad.corners) {
        // The copy keeps the input apart from the corner being written.
        const qvV2 p = corner;
        qv_M23_TransformPoint(m, p, corner);
    }
}

void InitQuad(LubeQuad& quad, const qvV2& size, const qvM23& m)
{
    quad.corners[0] = qvV2{0.0f, 0.0f};
    quad.corners[1] = qvV2{size.x, 0.0f};
    quad.corners[2] = qvV2{0.0f, size.y};
    quad.corners[3] = qvV2{size.x, size.y};
    TransformQuad(quad, m);
}

qvV2 TransformOrigin(const qvM23& m) { return qvV2{m.tx, m.ty}; }

void InitTransformStack(LubeTransformStack& stack)
{
    stack.depth = 0;
    for (qvM23& m : stack.matrices) qv_M23_SetIdentity(m);
}

} // namespace QV

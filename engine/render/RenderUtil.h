// Small helpers of the device code: the packing that the clear operations use, the
// colour-gradient look-up over a table of packed colours, the shader-key byte swap, the
// per-object vertex-shader constants (world matrix, world-view-projection, object vector) and the
// current draw colour. The constant setters go through the shadow copies and take no lock: they
// run inside device work that already holds the render lock.
#pragma once

#include "engine/maths/Matrix.h"

#include <cstddef>
#include <cstdint>

// Each channel clamped to at most 1 (no lower clamp, as the clears have always packed), scaled
// to 0..255 and packed as 0xAARRGGBB.
uint32_t qv_Colour_PackForClear(float r, float g, float b, float a);
// The colour at x (0..100) of n packed colours spread over 0..100, blended between the two
// nearest entries. An empty table gives 0.
uint32_t qv_Colour_Gradient(const uint32_t* table, size_t n, float x);

// A 64-bit value held as two 32-bit words (low word first): each word byte-reversed and the two
// exchanged, so the shader keys read the same as text on either byte order.
void qv_SwapKeyWords(const uint32_t in[2], uint32_t out[2]);

// Without a world matrix: the view-projection (row-major 4x4, rows to registers 12..15). With
// one: world (as 4x4) x view-projection to 12..15, the world matrix transposed (its columns) to
// 9..11, and the world matrix kept as the current one.
void qv_SetWorldMatrixConstants(const qvM34* world, const float viewProjection[16]);
const qvM34& qv_CurrentWorldMatrix();
// The view-projection (row-major 4x4) of the view being drawn, kept for the immediate draws that
// place their own world matrix (poly-lines); none until a view sets one.
void qv_SetCurrentViewProjection(const float viewProjection[16]);
const float* qv_CurrentViewProjection();

// The translation row of the inverse of an orthonormal matrix, to vertex-shader register 20
// with w = 0 and to the copy qv_ObjectVector reads (the model drawing uses it).
void qv_SetObjectVector(const qvM34& m);
const float* qv_ObjectVector();

// Counts the ends of things a kept capture may point at (lumps, lump objects, materials,
// viewports) and the changes of the material hooks: a view's capture kept from an earlier frame
// is used again only while the count has not moved.
void qv_Render_NoteCapturedThingGone();
uint64_t qv_Render_CapturedThingsGone();

// The current draw colour (red, green, blue, alpha): from an object's colour, or white with
// alpha 1 without one.
void qv_SetDrawColour(const float* rgba);
const float* qv_DrawColour();

// Emulation passes: a texture-slot material's slots turned into at most three passes, each with
// a pass combiner (the textures and operations its generated pixel shader folds), blend,
// depth-stencil and sampler state and requirement words. A slot of blend mode 6 or 8 modulates
// the slot before it and joins its pass; any other slot starts a new pass blended over the last.
// Also the per-draw constants of such a pass. Runs under the render lock (the rebuild holds it).
#pragma once

#include "engine/render/Material.h"
#include "engine/render/ShaderKeys.h"

#include <cstdint>

// Combiner operation targets, operators and sources used by the passes.
enum : int {
    QV_OP_STAGE_COLOUR = 0,
    QV_OP_OUT_COLOUR = 1,
    QV_OP_OUT_ALPHA = 2,
    QV_OP_ADD = 1,
    QV_OP_SUBTRACT = 2,
    QV_OP_MULTIPLY = 3,
    QV_OP_DIVIDE = 4,
    QV_OP_ASSIGN = 5,
    QV_OP_LERP = 6,
    QV_SRC_OUT_COLOUR = 2,
    QV_SRC_TEXTURE = 4,
    QV_SRC_LAYER_ALPHA = 9,
    QV_SRC_TWO = 16,
};

void qv_Combiner_Reset();
// False (nothing written) for an index of 3 or more.
bool qv_Combiner_SetTexture(int index, int coordinateSet, int sampler, uint8_t pixelType);
// False when the count is full or an argument is above 3.
bool qv_Combiner_AddOperation(int target, int source1, int argument1, int source2, int argument2, int source3, int argument3, int component, int op);

void qv_Material_ClassifySlots(QV::Material* material);
int qv_Emulation_BuildPasses(QV::Material* material, uint32_t mask);
// Classify, then build unless images are still loading: 0.
int qv_Emulation_Rebuild(QV::Material* material, uint32_t mask);

// The registers of a program that receive an emulation pass's constants (-1: not read).
struct qvEmulationRegisters {
    int layerAlpha = -1;
    int objectColour = -1, emissiveColour = -1, specularColour = -1;
    int softClip = -1;
};
// The per-draw constants of pass index of the material, with the object colour of the draw.
void qv_Emulation_WriteConstants(const QV::Material* material, int pass, const qvEmulationRegisters& registers, const float objectColour[4]);

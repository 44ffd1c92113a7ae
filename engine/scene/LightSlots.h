// The lights of one object for the generated shaders: before an object is drawn the scene code
// clears the set and adds up to four lights that reach it. Each light takes the next slot, gives
// its kind code for the shader choice, its position and axis to the slot table, and its colour
// and attenuation to the vertex-shader registers from 31 up, three registers a light. Main
// thread, under the render lock like every constant upload.
#pragma once

#include "engine/maths/Matrix.h"
#include "engine/maths/Vector.h"

#include <cstdint>

namespace QV {
class Lump;
}

// What a slot reads of a light, and what it keeps in it for the draw.
struct qvSlotLight {
    int kind = -1; // 0 point, 1 directional, 2 spot, 3 ambient (never added), 4 the fifth; -1 none
    float colour[3] = {1, 1, 1};
    float intensity = 1;
    float range = 0;
    float attenuation[3] = {1, 0, 0}; // constant, linear, quadratic
    float innerDegrees = 0, outerDegrees = 0;
    uint32_t flags = 0; // bit 0: its shadow factor replaces 1 as the kept colour's w
    float shadowFactor = 1;
    // Kept for the draw.
    qvV4 vector{};   // the kind's vector (position, direction or cone)
    qvV4 position{}; // a spot light's position, w = cos(outer / 2)
    qvV4 keptColour{};
};

constexpr int QV_LIGHT_SLOTS = 4;
constexpr int QV_LIGHT_FIRST_REGISTER = 31;

struct qvLightSlotSet {
    int count = 0;
    uint8_t flags = 0; // bit 0: at least one light
    qvSlotLight* lights[QV_LIGHT_SLOTS] = {};
    uint8_t kinds[QV_LIGHT_SLOTS] = {}; // bits 0-2 the kind code, bit 3 the slot is used
    qvV4 position[QV_LIGHT_SLOTS] = {};
    qvV4 axis[QV_LIGHT_SLOTS] = {};
    qvV4 table[QV_LIGHT_SLOTS] = {}; // the shader light table: each slot's kind vector
    int nextRegister = QV_LIGHT_FIRST_REGISTER;
};

qvLightSlotSet& qv_LightSlots();
void qv_LightSlots_Reset();
// The slot the light took, or -1 (nothing changed) for a light without a kind, of kind 3, on a
// lump whose light is switched off (flag bit 0 clear), or when four lights are in the set.
int qv_LightSlots_Add(QV::Lump* lump, qvSlotLight& light, const qvM34& worldMatrix);
// The kind code of a light kind (0 -> 1, 1 -> 0, 2 -> 2, 4 -> 3), -1 for the others.
int qv_LightSlots_KindCode(int kind);

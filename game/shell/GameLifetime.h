// The application object's small lifetime routines: the game camera record (apply to and capture
// from a camera lump, the viewport size), the game flow's participant record, and the teardown
// of a per-duel singleton behind its global pointer.
//
// What a caller must know:
// - A camera record's field of view -1.0 leaves the engine camera's own untouched on apply.
// - The three camera parameters are the engine camera's near plane, far plane and orthographic
//   width, in that order.
// - TearDownSingleton clears the global pointer on every way out, also when the object's
//   destructor throws (the exception then goes on to the caller).
// - Main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace QV {
class Camera;
class Lump;
} // namespace QV

struct GameCameraRecord {
    // A 3x4 view matrix: three rotation rows then the translation, identity and zero at first.
    std::array<float, 12> view = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
    std::array<float, 3> parameters = {};
    float fieldOfView = -1.0f; // -1.0: the engine camera's is left unchanged
    std::string name;
    int32_t width = 0, height = 0, initialWidth = 0, initialHeight = 0;
    float offsetX = 0.0f, offsetY = 0.0f;
    float aspect = 0.0f;

    // Into the camera lump's matrix and its engine camera (the lump's carried object).
    void Apply(QV::Lump& cameraLump) const;
    // The reverse; the record takes the camera's current field of view.
    void Capture(const QV::Lump& cameraLump);
    // Width and height as the current and initial size, no offsets, aspect w / h x the display's
    // aspect factor.
    void SetViewportSize(int32_t w, int32_t h, float displayAspectFactor);
};

// The game flow's participant record.
struct GameParticipantRecord {
    int32_t first = 0;
    int32_t second = 0;
    int32_t kind = 2;
    int32_t slot = -3;
    std::wstring name;
    std::wstring text;
    int32_t third = 0;
    int32_t fourth = 0;
    void Reset() { *this = GameParticipantRecord{}; }
};

// Destroys the object behind a per-duel global pointer and clears the pointer, whatever the
// destructor does.
template <class T>
void TearDownSingleton(T*& global)
{
    T* object = global;
    struct Clear {
        T*& pointer;
        ~Clear() { pointer = nullptr; }
    } clear{global};
    delete object;
}

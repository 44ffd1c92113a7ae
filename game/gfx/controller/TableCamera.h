// GFX::TableCamera: the camera service over the table's seat cameras (the board's duel camera of
// each seat). The person looks through one seat's camera; moving to another player looks through
// that player's seat camera instead, and the view from above lifts the camera looked through
// straight up over the point of the felt it looks at, turned to look down with the seat's far
// side at the top of the screen. Leaving the view from above (or looking through another seat)
// puts the camera back where it was.
//
// What a caller must know:
// - The eyes are borrowed (the board's seat-camera lumps); a seat without one is never shown.
// - lookThrough is told each time the camera looked through changes (the viewport takes it).
// - Moves are cuts: the camera is never between two places, so nothing waits for it.
// - Restore (or the destructor) puts a lifted camera back; call it before the eyes go.
// - Main thread only.
#pragma once

#include "game/gfx/controller/CameraService.h"

#include "engine/maths/Matrix.h"

#include <array>
#include <cstdint>
#include <functional>

namespace QV {
class Lump;
} // namespace QV

namespace VOR {
class CDuel;
} // namespace VOR

namespace GFX {

class TableCamera : public ICameraService {
public:
    using Eyes = std::array<QV::Lump*, 4>;
    using LookThrough = std::function<void(int32_t seat, QV::Lump* eye)>;
    // The view from above stands this many times the seat camera's distance to the felt over
    // the point it looks at.
    static constexpr float AERIAL_HEIGHT = 1.35f;

    TableCamera(const VOR::CDuel& duel, const Eyes& eyes, int32_t seat, LookThrough lookThrough);
    ~TableCamera() override;
    TableCamera(const TableCamera&) = delete;
    TableCamera& operator=(const TableCamera&) = delete;

    bool HasAerialView() const override { return Eye(m_seat) != nullptr; }
    bool AerialView() const override { return m_aerial; }
    bool ToggleAerialView() override;
    bool MoveToPlayer(bool next) override;
    const VOR::CPlayer* ViewedPlayer() const override;
    // The seat looked through.
    int32_t Seat() const { return m_seat; }
    // A lifted camera put back (the view from above left).
    void Restore();

    // The view from above of a seat camera's placement (camera looking along its Z row, Y up):
    // over the point where its line of sight meets the felt (y = 0; the point below the camera
    // when it looks level or up), AERIAL_HEIGHT times as far up as the camera is from it.
    static qvM34 AerialMatrix(const qvM34& eye);

private:
    QV::Lump* Eye(int32_t seat) const { return seat >= 0 && seat < 4 ? m_eyes[size_t(seat)] : nullptr; }

    const VOR::CDuel& m_duel;
    Eyes m_eyes;
    int32_t m_seat = 0;
    LookThrough m_lookThrough;
    bool m_aerial = false;
    qvM34 m_saved{}; // the lifted camera's own placement
};

} // namespace GFX

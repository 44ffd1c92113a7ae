#include "game/gfx/controller/TableCamera.h"

#include "engine/scene/Lump.h"
#include "engine/scene/LumpChanges.h"
#include "rules/duel/Duel.h"
#include "rules/duel/Player.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace GFX {

TableCamera::TableCamera(const VOR::CDuel& duel, const Eyes& eyes, int32_t seat, LookThrough lookThrough)
    : m_duel(duel), m_eyes(eyes), m_seat(seat), m_lookThrough(std::move(lookThrough))
{
}

TableCamera::~TableCamera() { Restore(); }

qvM34 TableCamera::AerialMatrix(const qvM34& eye)
{
    // The point of the felt the camera looks at.
    qvV3 at = {eye.P.x, 0.0f, eye.P.z};
    float distance = std::fabs(eye.P.y);
    if (eye.Z.y < -1e-4f && eye.P.y > 0.0f) {
        const float t = -eye.P.y / eye.Z.y;
        at = {eye.P.x + eye.Z.x * t, 0.0f, eye.P.z + eye.Z.z * t};
        distance = t;
    }
    // Looking straight down; the screen's up is the camera's way across the table.
    qvV3 ahead = {eye.Z.x, 0.0f, eye.Z.z};
    float length = std::sqrt(ahead.x * ahead.x + ahead.z * ahead.z);
    if (length < 1e-4f) {
        ahead = {eye.Y.x, 0.0f, eye.Y.z};
        length = std::sqrt(ahead.x * ahead.x + ahead.z * ahead.z);
    }
    if (length < 1e-4f) ahead = {0.0f, 0.0f, 1.0f}, length = 1.0f;
    ahead = {ahead.x / length, 0.0f, ahead.z / length};
    qvM34 m;
    m.Z = {0.0f, -1.0f, 0.0f};
    m.Y = ahead;
    // X = Y × Z keeps the seat camera's handedness (its X row is Y × Z too).
    m.X = {ahead.y * m.Z.z - ahead.z * m.Z.y, ahead.z * m.Z.x - ahead.x * m.Z.z, ahead.x * m.Z.y - ahead.y * m.Z.x};
    m.P = {at.x, AERIAL_HEIGHT * (distance > 0.0f ? distance : 1.0f), at.z};
    return m;
}

bool TableCamera::ToggleAerialView()
{
    QV::Lump* eye = Eye(m_seat);
    if (eye == nullptr) return false;
    if (m_aerial) {
        Restore();
        return true;
    }
    m_saved = eye->matrix;
    qv_Lump_SetMatrix(eye, AerialMatrix(m_saved));
    m_aerial = true;
    return true;
}

void TableCamera::Restore()
{
    if (!m_aerial) return;
    if (QV::Lump* eye = Eye(m_seat)) qv_Lump_SetMatrix(eye, m_saved);
    m_aerial = false;
}

bool TableCamera::MoveToPlayer(bool next)
{
    // The duel's seats that have a camera, in seat order.
    std::vector<int32_t> seats;
    for (const VOR::CPlayer* player : m_duel.GetPlayers())
        if (player != nullptr && Eye(player->GetSeatIndex()) != nullptr) seats.push_back(player->GetSeatIndex());
    std::sort(seats.begin(), seats.end());
    seats.erase(std::unique(seats.begin(), seats.end()), seats.end());
    if (seats.size() < 2) return false;
    size_t at = 0;
    while (at < seats.size() && seats[at] != m_seat) ++at;
    size_t to = 0;
    if (at == seats.size()) to = next ? 0 : seats.size() - 1;
    else to = next ? (at + 1) % seats.size() : (at + seats.size() - 1) % seats.size();
    if (seats[to] == m_seat) return false;
    // The view from above goes along to the other seat's camera.
    const bool aerial = m_aerial;
    Restore();
    m_seat = seats[to];
    if (aerial) ToggleAerialView();
    if (m_lookThrough) m_lookThrough(m_seat, Eye(m_seat));
    return true;
}

const VOR::CPlayer* TableCamera::ViewedPlayer() const
{
    for (const VOR::CPlayer* player : m_duel.GetPlayers())
        if (player != nullptr && player->GetSeatIndex() == m_seat) return player;
    return nullptr;
}

} // namespace GFX

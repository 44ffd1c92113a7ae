/*
 * Keeps the newest accepted picture of the local user and of each network player. Device frames
 * from Update and network frames from SetPlayerPicture pass the same size check and end in Store,
 * which copies the pixels and stamps a serial from one counter shared by all pictures. Readers get
 * pointers into this storage, so a pointer to a player's picture ends with RemovePlayer or Clear.
 */
#include "engine/sound/VideoPictures.h"

#include <algorithm>

namespace QV {

void VideoPictures::SetCapture(IVideoCapture* device)
{
    m_capture = device;
    // A picture of a device that is gone is not shown.
    if (!device) m_local = qvVideoPicture{};
}

void VideoPictures::Update()
{
    if (!m_capture) return;
    m_frame.width = m_frame.height = 0;
    // Emptied first, so a device that reports a frame without filling it is refused by Acceptable.
    m_frame.pixels.clear();
    if (!m_capture->ReadFrame(m_frame)) return;
    if (!Acceptable(m_frame.width, m_frame.height, m_frame.pixels.size())) return;
    Store(m_local, m_frame.width, m_frame.height, m_frame.pixels.data());
}

const qvVideoPicture* VideoPictures::Local() const { return m_local.serial != 0 ? &m_local : nullptr; }

const qvVideoPicture* VideoPictures::Player(int32_t id) const
{
    if (id == VIDEO_LOCAL_PLAYER) return Local();
    const auto found = m_players.find(id);
    return found != m_players.end() ? &found->second : nullptr;
}

bool VideoPictures::SetPlayerPicture(int32_t id, int width, int height, const uint32_t* argb, size_t count)
{
    if (id < 0 || !argb || !Acceptable(width, height, count)) return false;
    // The map entry is made only after the checks, so a refused first frame leaves no empty
    // picture behind.
    Store(m_players[id], width, height, argb);
    return true;
}

void VideoPictures::RemovePlayer(int32_t id) { m_players.erase(id); }

void VideoPictures::Clear()
{
    m_players.clear();
    m_local = qvVideoPicture{};
}

bool VideoPictures::Acceptable(int width, int height, size_t count)
{
    if (width <= 0 || height <= 0 || width > VIDEO_PICTURE_MAX_SIDE || height > VIDEO_PICTURE_MAX_SIDE) return false;
    // Surplus pixels are allowed; Store copies just width * height of them.
    return count >= size_t(width) * size_t(height);
}

void VideoPictures::Store(qvVideoPicture& into, int width, int height, const uint32_t* argb)
{
    into.width = width;
    into.height = height;
    into.pixels.assign(argb, argb + size_t(width) * size_t(height));
    // Never 0, which means "never filled".
    if (++m_serial == 0) ++m_serial;
    into.serial = m_serial;
}

VideoPictures& qv_VideoPictures()
{
    static VideoPictures pictures;
    return pictures;
}

} // namespace QV

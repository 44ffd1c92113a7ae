// VideoPictures: the video-chat pictures beside the voice chat, the ones a menu's video-chat part
// shows. The local user's picture is the newest frame of a capture device (IVideoCapture, read by
// Update once a frame); without a device there is no local picture. Each network player's
// picture is the newest frame the network layer hands in under that player's id. A picture is
// 0xAARRGGBB pixels, rows top down, with a serial that changes with every new frame, so that a
// reader makes its texture again only then.
//
// What a caller must know:
// - A frame of no size, wider or taller than VIDEO_PICTURE_MAX_SIDE, or with fewer pixels than its
//   size says, is refused: the picture before it stays.
// - The device is borrowed; SetCapture(nullptr) before it goes. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

namespace QV {

constexpr int VIDEO_PICTURE_MAX_SIDE = 1024;
constexpr int32_t VIDEO_LOCAL_PLAYER = -2; // the id that names the local user's picture

struct qvVideoPicture {
    int width = 0;
    int height = 0;
    uint32_t serial = 0; // 0: never filled; changes with each new frame
    std::vector<uint32_t> pixels;
};

// Where the local user's picture comes from: a camera, or a test's synthetic frames.
class IVideoCapture {
public:
    virtual ~IVideoCapture() = default;
    // The newest frame since the last call into frame (width, height and pixels); false: none.
    virtual bool ReadFrame(qvVideoPicture& frame) = 0;
};

class VideoPictures {
public:
    // The local user's frames come from this device from now on (null: none, and no picture).
    void SetCapture(IVideoCapture* device);
    bool HasCapture() const { return m_capture != nullptr; }
    // Once a frame: the device's newest frame, if it has one, becomes the local picture.
    void Update();

    // The local user's picture; null: none yet, or no device.
    const qvVideoPicture* Local() const;
    // The picture of the player with that id (VIDEO_LOCAL_PLAYER: the local one); null: none.
    const qvVideoPicture* Player(int32_t id) const;

    // A network player's newest frame, count pixels of argb; false (the old picture kept) when
    // its size is refused.
    bool SetPlayerPicture(int32_t id, int width, int height, const uint32_t* argb, size_t count);
    void RemovePlayer(int32_t id);
    // Every picture goes, the local one too (a session ends).
    void Clear();

private:
    static bool Acceptable(int width, int height, size_t count);
    void Store(qvVideoPicture& into, int width, int height, const uint32_t* argb);

    IVideoCapture* m_capture = nullptr;
    qvVideoPicture m_local;
    qvVideoPicture m_frame; // the device's frame as read, before it is checked
    std::map<int32_t, qvVideoPicture> m_players;
    uint32_t m_serial = 0;
};

// The program's pictures, made on first use.
VideoPictures& qv_VideoPictures();

} // namespace QV

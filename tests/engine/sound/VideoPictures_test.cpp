// The video-chat pictures beside the voice chat: the local picture is the capture device's newest
// frame (none without a device), each network player's the newest handed in under its id; frames
// of a refused size keep the picture before them, and every new frame has a new serial.
#include "engine/sound/VideoPictures.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace QV;

namespace {

// Feeds the picture store from a scripted device and from pictures handed in by player id, and
// checks which frame is shown afterwards. The device gives its queued frames in order, one for
// each read, and the store asks for them during its update. A step therefore queues a frame,
// updates, and compares the local picture with the last frame that was accepted. Serials tell a
// new frame from an unchanged one.
class ScriptedCamera final : public IVideoCapture {
public:
    bool ReadFrame(qvVideoPicture& frame) override
    {
        // With nothing queued the caller's frame is left untouched, and false says there is no new
        // one.
        if (frames.empty()) return false;
        frame = frames.front();
        frames.erase(frames.begin());
        return true;
    }
    std::vector<qvVideoPicture> frames;
};

// The pixel count is given apart from the size, so that frames can be built whose pixels do not
// match their width and height.
qvVideoPicture Frame(int width, int height, uint32_t colour, size_t count)
{
    qvVideoPicture p;
    p.width = width, p.height = height;
    p.pixels.assign(count, colour);
    return p;
}

} // namespace

TEST(VideoPictures, TheLocalPictureIsTheDevicesNewestAcceptedFrame)
{
    VideoPictures pictures;
    pictures.Update(); // no device: nothing, and no crash
    EXPECT_EQ(pictures.Local(), nullptr);
    EXPECT_EQ(pictures.Player(VIDEO_LOCAL_PLAYER), nullptr);

    ScriptedCamera camera;
    pictures.SetCapture(&camera);
    pictures.Update(); // a device with no frame yet
    EXPECT_EQ(pictures.Local(), nullptr);

    struct Step {
        const char* what;
        qvVideoPicture frame;
        bool accepted;
    };
    // The first step must be accepted, as the refused ones are checked against the picture it
    // leaves. The frame that is too wide has enough pixels for its size, so only its side can be
    // the reason for refusing it.
    const Step steps[] = {
        {"a frame", Frame(4, 3, 0xFF112233, 12), true},
        {"no width", Frame(0, 3, 0xFF445566, 12), false},
        {"negative height", Frame(4, -3, 0xFF445566, 12), false},
        {"too few pixels for its size", Frame(4, 3, 0xFF445566, 11), false},
        {"too wide", Frame(VIDEO_PICTURE_MAX_SIDE + 1, 1, 0xFF445566, VIDEO_PICTURE_MAX_SIDE + 1), false},
        {"the largest side", Frame(VIDEO_PICTURE_MAX_SIDE, 2, 0xFF778899, 2 * VIDEO_PICTURE_MAX_SIDE), true},
        {"more pixels than its size: the size's worth kept", Frame(2, 2, 0xFFAABBCC, 9), true},
    };
    qvVideoPicture shown;
    // Starting from 0 also requires that the first accepted frame has a serial other than 0.
    uint32_t serial = 0;
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        camera.frames.push_back(s.frame);
        pictures.Update();
        const qvVideoPicture* local = pictures.Local();
        ASSERT_NE(local, nullptr);
        EXPECT_EQ(pictures.Player(VIDEO_LOCAL_PLAYER), local);
        if (s.accepted) {
            EXPECT_NE(local->serial, serial) << "a new frame has a new serial";
            shown = s.frame;
            // Only the size's worth is expected: the 2 by 2 frame comes with 9 pixels and keeps 4.
            // This runs for accepted frames alone, since a negative height would become a huge
            // size_t.
            shown.pixels.resize(size_t(s.frame.width) * size_t(s.frame.height));
        } else {
            EXPECT_EQ(local->serial, serial) << "the picture before stays";
        }
        serial = local->serial;
        EXPECT_EQ(local->width, shown.width);
        EXPECT_EQ(local->height, shown.height);
        EXPECT_EQ(local->pixels, shown.pixels);
    }
    // The queue is empty by now, so the read returns false and neither the picture nor its serial
    // changes.
    pictures.Update(); // no new frame: the same picture
    EXPECT_EQ(pictures.Local()->serial, serial);

    // The device gone, so is its picture.
    pictures.SetCapture(nullptr);
    EXPECT_EQ(pictures.Local(), nullptr);
}

TEST(VideoPictures, PlayersPicturesByIdApartFromTheLocalOne)
{
    VideoPictures pictures;
    // Six pixels fit 3 by 2 as well as 2 by 3, but not the 4 by 2 tried below, which needs 8.
    const std::vector<uint32_t> red(6, 0xFFFF0000), green(6, 0xFF00FF00);
    EXPECT_TRUE(pictures.SetPlayerPicture(3, 3, 2, red.data(), red.size()));
    EXPECT_FALSE(pictures.SetPlayerPicture(3, 4, 2, green.data(), green.size())) << "fewer pixels than its size";
    EXPECT_FALSE(pictures.SetPlayerPicture(-1, 3, 2, green.data(), green.size())) << "no player has a negative id";
    EXPECT_FALSE(pictures.SetPlayerPicture(5, 3, 2, nullptr, 6));
    EXPECT_TRUE(pictures.SetPlayerPicture(7, 2, 3, green.data(), green.size()));

    ASSERT_NE(pictures.Player(3), nullptr);
    // The refused 4 by 2 picture for the same id has not replaced the red one.
    EXPECT_EQ(pictures.Player(3)->pixels, red);
    EXPECT_EQ(pictures.Player(7)->width, 2);
    // A refused picture does not create an entry for its player.
    EXPECT_EQ(pictures.Player(5), nullptr);
    EXPECT_EQ(pictures.Player(VIDEO_LOCAL_PLAYER), nullptr) << "a player's picture is not the local one";
    // Serials differ between players too, not just between the frames of one player.
    EXPECT_NE(pictures.Player(3)->serial, pictures.Player(7)->serial);

    pictures.RemovePlayer(3);
    EXPECT_EQ(pictures.Player(3), nullptr);
    EXPECT_NE(pictures.Player(7), nullptr);
    pictures.Clear();
    EXPECT_EQ(pictures.Player(7), nullptr);
}

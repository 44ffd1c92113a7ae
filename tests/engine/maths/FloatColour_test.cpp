/*
 * Checks a colour of four float channels: packing to and from 32-bit ARGB, and its intrusive
 * reference count. The count starts at zero and Release deletes the object when called at zero, so
 * the creator's own hold is not counted.
 */
#include "engine/maths/FloatColour.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

TEST(FloatColour, UnpacksEachByteOver255)
{
    const QV::FloatColour c(0x80FF4000u);
    EXPECT_FLOAT_EQ(c.a, 128 / 255.0f);
    EXPECT_EQ(c.r, 1.0f);
    EXPECT_FLOAT_EQ(c.g, 64 / 255.0f);
    EXPECT_EQ(c.b, 0.0f);
    QV::FloatColour d;
    d.SetARGB(0x00000000u);
    EXPECT_EQ(d.a, 0.0f);
    d.SetARGB(0xFFFFFFFFu);
    EXPECT_EQ(d.r, 1.0f);
    EXPECT_EQ(d.a, 1.0f);
}

TEST(FloatColour, PackedRoundTripForEveryByte)
{
    for (uint32_t v = 0; v < 256; ++v) {
        // 7 and 13 are odd, so v * 7 and v * 13 modulo 256 reach every byte once; all four
        // channels cover all 256 values while differing from each other.
        const uint32_t packed = (v << 24) | ((255 - v) << 16) | (((v * 7) & 0xFF) << 8) | ((v * 13) & 0xFF);
        EXPECT_EQ(QV::FloatColour(packed).GetARGB(), packed);
    }
}

TEST(FloatColour, PackingClampsAndRounds)
{
    struct Case {
        float channel;
        uint8_t byte;
    };
    // Channels are scaled by 255 and rounded: 0.5 gives 127.5 and so 128, while 0.498 gives
    // 126.99, which truncation would turn into 126. NaN has to end up as 0.
    const Case cases[] = {{1.0000001f, 255}, {7.0f, 255}, {-0.5f, 0}, {0.5f, 128}, {0.498f, 127}, {std::nanf(""), 0}, {2.0f / 255.0f, 2}};
    for (const Case& c : cases) EXPECT_EQ(QV::qv_Colour_ChannelToByte(c.channel), c.byte) << c.channel;
    const QV::FloatColour c(1.0f, 0.0f, 0.5f, 0.25f);
    EXPECT_EQ(c.GetARGB(), 0x40FF0080u);
}

// Counts destructions in a caller's int, which must outlive the object.
class CountedColour : public QV::FloatColour {
public:
    explicit CountedColour(int& deaths) : m_deaths(deaths) {}
    ~CountedColour() override { ++m_deaths; }

private:
    int& m_deaths;
};

TEST(FloatColour, ReleaseAtCountZeroDeletes)
{
    int deaths = 0;
    auto* colour = new CountedColour(deaths);
    colour->AddRef();
    colour->AddRef();
    EXPECT_EQ(colour->RefCount(), 2);
    colour->Release();
    colour->Release();
    EXPECT_EQ(deaths, 0);
    EXPECT_EQ(colour->RefCount(), 0);
    colour->Release(); // no extra reference left: deleted
    EXPECT_EQ(deaths, 1);
}

TEST(FloatColour, EmbeddedColourReleasedOnlyByReferenceHolders)
{
    // A colour inside another record: holders take a reference before they release one.
    int deaths = 0;
    struct Record {
        CountedColour colour;
    };
    auto record = std::make_unique<Record>(Record{CountedColour(deaths)});
    // Building the Record passes through a temporary whose destruction also counts, so only the
    // change from here on matters.
    const int before = deaths; // the temporaries' destruction
    record->colour.AddRef();
    // Takes the count from 1 to 0 without deleting. One more Release would delete a member that
    // was never allocated on its own.
    record->colour.Release();
    EXPECT_EQ(deaths, before);
    EXPECT_EQ(record->colour.RefCount(), 0);
}

} // namespace

// Voice chat between two objects through a stand-in network: a 440 Hz source, push-to-talk,
// muting, hostile packets, and playback of received voice on the loopback output.
#include "SoundTestKit.h"

#include "engine/sound/VoiceChat.h"

#include <cmath>
#include <deque>

using namespace QV;

namespace {

// A capture device fed by the test: a 440 Hz tone, as much as a frame's worth at a time.
class ToneCapture : public IVoiceCapture {
public:
    bool Start() override
    {
        started = true;
        return true;
    }
    void Stop() override { started = false; }
    // Gives what is waiting, up to max, and returns the number of samples written, which is 0 when
    // the queue is empty. It does not look at whether capture was started.
    int Read(int16_t* out, int max) override
    {
        int n = 0;
        for (; n < max && !waiting.empty(); ++n) {
            out[n] = waiting.front();
            waiting.pop_front();
        }
        return n;
    }
    // The phase runs on from call to call, so the tone has no jump where two pieces meet; a jump
    // would disturb the measured frequency.
    void Produce(int samples)
    {
        for (int i = 0; i < samples; ++i, ++phase) waiting.push_back(static_cast<int16_t>(12000.0 * std::sin(6.283185307 * 440.0 * phase / VOICE_RATE)));
    }
    bool started = false;
    std::deque<int16_t> waiting;
    int64_t phase = 0;
};

struct Sent {
    int member;
    int kind;
    std::vector<uint8_t> data;
};
// Shared by the whole process, because the sender is a plain function. Each test that reads it has
// to start with it cleared.
std::vector<Sent> g_sent;

// Stands in for the network. The bytes are copied, so a packet can be examined and delivered after
// the call has returned.
bool Record(int member, int kind, const void* data, size_t size, void*)
{
    const auto* p = static_cast<const uint8_t*>(data);
    g_sent.push_back(Sent{member, kind, std::vector<uint8_t>(p, p + size)});
    return true;
}

bool g_held = false;

// The member number is the one packets are addressed to when sending and the one ReceivePacket is
// given as their origin.
qvVoicePlayer Player(bool local, int slot, int member)
{
    qvVoicePlayer p;
    p.local = local;
    p.lobbySlot = slot;
    p.member = member;
    return p;
}

// The frequency of a signal from its rising zero crossings.
double Frequency(const std::vector<int16_t>& s, int rate)
{
    int first = -1, last = -1, crossings = 0;
    for (size_t i = 1; i < s.size(); ++i) {
        if (s[i - 1] < 0 && s[i] >= 0) {
            if (first < 0) first = static_cast<int>(i);
            last = static_cast<int>(i);
            ++crossings;
        }
    }
    // N rising crossings enclose N - 1 periods: 11 crossings over 1000 samples at 44100 Hz give 10
    // * 44100 / 1000 = 441 Hz. With fewer than two there is no period to measure, and first and
    // last could be equal, so the result is 0.
    return crossings > 1 ? (crossings - 1) * static_cast<double>(rate) / (last - first) : 0.0;
}

class VoiceChatTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_sent.clear();
        g_held = false;
        qv_VoiceChat_SetSender(Record, nullptr);
        qv_VoiceChat_SetControlQuery([](int, int) { return g_held ? 1 : 0; });
        auto capture = std::make_unique<ToneCapture>();
        // The raw pointer is taken before the capture moves into the sender, which owns it from
        // then on. It can be used only while the sender lives.
        tone = capture.get();
        sender = std::make_unique<Steam_VoiceChat>(std::move(capture));
        receiver = std::make_unique<Steam_VoiceChat>(std::make_unique<ToneCapture>());
        // Both ends know the same two players from opposite sides: Alice, slot and member 0, is
        // local to the sender and remote to the receiver, and Bob, slot and member 1, the other
        // way round.
        alice = Player(true, 0, 0);
        bob = Player(false, 1, 1);
        sender->AddPlayer(&alice);
        sender->AddPlayer(&bob);
        bobHere = Player(true, 1, 1);
        aliceThere = Player(false, 0, 0);
        receiver->AddPlayer(&bobHere);
        receiver->AddPlayer(&aliceThere);
    }
    // The chats are destroyed here, while the players whose addresses they were given still exist:
    // the players are declared after them and would otherwise be destroyed first. The sender and
    // the control query are set for the whole process, so they are taken back as well.
    void TearDown() override
    {
        sender.reset();
        receiver.reset();
        qv_VoiceChat_SetSender(nullptr, nullptr);
        qv_VoiceChat_SetControlQuery(nullptr);
    }
    // Frames of talking: each produces a sixtieth of a second of voice and sends what is ready.
    void Talk(int frames)
    {
        for (int i = 0; i < frames; ++i) {
            // A sixtieth of a second is rounded down to whole samples, so 60 frames give at most
            // one second of voice.
            tone->Produce(VOICE_RATE / 60);
            sender->Update(1.0f / 60.0f);
        }
    }
    ToneCapture* tone = nullptr;
    std::unique_ptr<Steam_VoiceChat> sender, receiver;
    qvVoicePlayer alice, bob, bobHere, aliceThere;
};

TEST_F(VoiceChatTest, A440HzSourceArrivesAt440Hz)
{
    EXPECT_TRUE(sender->IsRecording());
    Talk(60);
    ASSERT_GT(g_sent.size(), 10u);
    std::vector<int16_t> heard;
    for (const Sent& s : g_sent) {
        EXPECT_EQ(s.kind, VOICE_MESSAGE_KIND);
        EXPECT_EQ(s.member, 1);
        // The header must be complete before its bytes are read below; the assertion ends the test
        // otherwise.
        ASSERT_GE(s.data.size(), VOICE_HEADER);
        // The first two bytes are the length of a header extension, low byte first, and the sender
        // writes none. The signature starts at byte 4.
        EXPECT_EQ(s.data[0] | s.data[1] << 8, 0);
        EXPECT_EQ(s.data[4], 'A');
        EXPECT_EQ(s.data[7], 'E');
        receiver->ReceivePacket(s.data.data(), s.data.size(), 0);
        // The decoded samples are gathered after each packet, because the receiver offers only
        // those of the last one.
        heard.insert(heard.end(), receiver->LastDecoded().begin(), receiver->LastDecoded().end());
    }
    EXPECT_EQ(receiver->Dropped(), 0);
    EXPECT_GT(heard.size(), static_cast<size_t>(VOICE_RATE / 2));
    // The tolerance is 5 percent, room for the lossy codec and the two changes of sample rate.
    EXPECT_NEAR(Frequency(heard, VOICE_RATE), 440.0, 22.0);
    EXPECT_TRUE(receiver->IsTalking(&aliceThere));
    EXPECT_TRUE(sender->IsTalking(&alice));
    // No packet has come for 0.2 seconds, which is long enough for the remote player to stop
    // counting as talking.
    receiver->Update(0.2f);
    EXPECT_FALSE(receiver->IsTalking(&aliceThere));
}

TEST_F(VoiceChatTest, PushToTalkAndMuting)
{
    sender->SetPushToTalkControl(-1, 24);
    Talk(20);
    EXPECT_TRUE(g_sent.empty()) << "released: nothing is sent";
    g_held = true;
    Talk(20);
    EXPECT_FALSE(g_sent.empty());
    // The control still reads as held, and without push-to-talk it no longer matters, so the
    // silences below come from muting alone.
    sender->ClearPushToTalk();

    // A muted remote player gets nothing; a muted local player sends nothing.
    g_sent.clear();
    sender->SetMuted(&bob, true, 0);
    EXPECT_TRUE(sender->IsMuted(&bob));
    Talk(20);
    EXPECT_TRUE(g_sent.empty());
    // Bob is unmuted before Alice is muted, so that each silence has a single cause.
    sender->SetMuted(&bob, false, 0);
    sender->SetMuted(&alice, true, 0);
    Talk(20);
    EXPECT_TRUE(g_sent.empty());
    sender->SetMuted(&alice, false, 0);
    Talk(20);
    ASSERT_FALSE(g_sent.empty());

    // A packet from a player muted here is dropped.
    receiver->SetMuted(&aliceThere, true, 0);
    // Member 0 is Alice, whom the receiver knows, so the mute is the only reason for this drop.
    receiver->ReceivePacket(g_sent[0].data.data(), g_sent[0].data.size(), 0);
    EXPECT_EQ(receiver->Dropped(), 1);
    EXPECT_FALSE(receiver->IsTalking(&aliceThere));
    // Unknown senders are dropped too.
    receiver->SetMuted(&aliceThere, false, 0);
    receiver->ReceivePacket(g_sent[0].data.data(), g_sent[0].data.size(), 7);
    EXPECT_EQ(receiver->Dropped(), 2);
}

TEST_F(VoiceChatTest, MalformedPacketsAreDroppedWithoutReadingPastTheirEnd)
{
    Talk(30);
    ASSERT_FALSE(g_sent.empty());
    const std::vector<uint8_t> good = g_sent.back().data;
    // Changes one byte in a copy of a packet that is known to be accepted, so that byte alone can
    // cause the drop.
    auto with = [&](size_t at, uint8_t value) {
        std::vector<uint8_t> p = good;
        p[at] = value;
        return p;
    };
    // A valid header followed by one byte more than the largest payload, which tests the limit
    // itself.
    std::vector<uint8_t> tooLong(VOICE_HEADER + VOICE_MAX_PAYLOAD + 1, 0);
    std::copy(good.begin(), good.begin() + VOICE_HEADER, tooLong.begin());
    std::vector<uint8_t> runPastEnd = good;
    runPastEnd.resize(VOICE_HEADER + 3); // a frame length with too little after it
    const std::vector<uint8_t> cases[] = {
        std::vector<uint8_t>(good.begin(), good.begin() + 8), // shorter than the header
        with(0, 0xff),                                        // h runs past the end
        with(4, 'X'),                                         // wrong signature
        tooLong,                                              // payload too large
        runPastEnd,                                           // malformed voice
        with(VOICE_HEADER, 0xff),                             // a frame length past the end
    };
    int dropped = 0;
    for (const auto& packet : cases) {
        // Each packet in a block of its own size, so a read past its end is caught by the sanitizer.
        std::unique_ptr<uint8_t[]> exact(new uint8_t[packet.size()]);
        std::copy(packet.begin(), packet.end(), exact.get());
        receiver->ReceivePacket(exact.get(), packet.size(), 0);
        // The count must rise by exactly one for each packet: a drop that is missed or counted
        // twice fails here.
        EXPECT_EQ(receiver->Dropped(), ++dropped) << packet.size();
    }
    receiver->ReceivePacket(nullptr, 0, 0);
    EXPECT_EQ(receiver->Dropped(), ++dropped);
    // The good packet is still accepted after the bad ones, which shows that they leave the
    // receiver working.
    receiver->ReceivePacket(good.data(), good.size(), 0);
    EXPECT_EQ(receiver->Dropped(), dropped);
    // A header extension is skipped.
    std::vector<uint8_t> extended(good.begin(), good.begin() + VOICE_HEADER);
    // The extension's three bytes lie between the header and the voice. The length's high byte is
    // already 0, so setting the low byte is enough.
    extended[0] = 3;
    extended.insert(extended.end(), {1, 2, 3});
    extended.insert(extended.end(), good.begin() + VOICE_HEADER, good.end());
    receiver->ReceivePacket(extended.data(), extended.size(), 0);
    EXPECT_EQ(receiver->Dropped(), dropped);
}

TEST(VoiceCodec, ResamplerKeepsItsPhaseAcrossPieces)
{
    std::vector<int16_t> in(11025);
    // The values climb steadily, so a sample taken at a slightly wrong position comes out
    // different; a constant signal would hide a lost phase.
    for (size_t i = 0; i < in.size(); ++i) in[i] = static_cast<int16_t>(i % 1000);
    LinearResampler whole(VOICE_RATE, VOICE_CODEC_RATE), pieces(VOICE_RATE, VOICE_CODEC_RATE);
    std::vector<int16_t> a, b;
    whole.Process(in.data(), in.size(), a);
    // 11025 samples make 113 pieces of 97 and a last one of 64. If the fraction between samples
    // were lost at a joint, the two outputs would not be equal.
    for (size_t at = 0; at < in.size(); at += 97) pieces.Process(in.data() + at, std::min<size_t>(97, in.size() - at), b);
    EXPECT_EQ(a, b);
    EXPECT_NEAR(static_cast<double>(a.size()), 12000.0, 2.0);
}

// Takes the loopback fixture because the received voice needs a registered sound system to play
// on.
class VoicePlaybackTest : public soundtest::LoopbackTest {};

TEST_F(VoicePlaybackTest, ReceivedVoicePlaysOnTheSlotsSound)
{
    g_sent.clear();
    qv_VoiceChat_SetSender(Record, nullptr);
    auto capture = std::make_unique<ToneCapture>();
    ToneCapture* tone = capture.get();
    {
        Steam_VoiceChat sender(std::move(capture));
        Steam_VoiceChat receiver(std::make_unique<ToneCapture>());
        qvVoicePlayer alice = Player(true, 0, 0), bob = Player(false, 1, 1), bobHere = Player(true, 1, 1), aliceThere = Player(false, 0, 0);
        sender.AddPlayer(&alice);
        sender.AddPlayer(&bob);
        receiver.AddPlayer(&bobHere);
        receiver.AddPlayer(&aliceThere);
        // Half a second is produced at once and sent by a single update.
        tone->Produce(VOICE_RATE / 2);
        sender.Update(0.016f);
        ASSERT_FALSE(g_sent.empty());
        for (const Sent& s : g_sent) receiver.ReceivePacket(s.data.data(), s.data.size(), 0);
        // Received voice first waits in the ring of the speaker's slot. The receiver's update
        // hands it to a channel and leaves the ring empty.
        EXPECT_GT(receiver.RingFilled(0), 0u);
        receiver.Update(0.016f);
        ASSERT_NE(receiver.SlotChannel(0), nullptr);
        EXPECT_EQ(receiver.RingFilled(0), 0u);
        const std::vector<float> heard = Render(4096);
        EXPECT_GT(Rms(heard, 0), 0.01);
        // Once the written voice has played, the channel ends and the slot is free for the next.
        Render(44100);
        EXPECT_EQ(receiver.SlotChannel(0), nullptr);
    }
    // Checked after the block, once both chats are destroyed, as the receiver holds its voice
    // sounds until then.
    EXPECT_EQ(system->CacheEntryCount(), 0) << "the voice sounds are released";
    qv_VoiceChat_SetSender(nullptr, nullptr);
}

} // namespace

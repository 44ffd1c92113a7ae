// Lump objects: the base operations, the camera-aligned wrapper's forwarding, the localised-effect
// chain, the save-tag factory and the 'MODL' record.
#include "engine/scene/LumpObject.h"

#include "SceneTestModels.h"
#include "engine/scene/Lump.h"
#include "engine/scene/Model.h"
#include "engine/system/ErrorCodes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Records which operation reached it.
struct Recorder : QV::LumpObject {
    // Each override appends its own number, 1 to 17 in the order CallAll makes the calls, so one
    // vector shows which operations got through a wrapper and in what order.
    std::vector<int> calls;
    int WriteTagged(uint32_t, qvSceneWriter& w) override
    {
        calls.push_back(1);
        // This tag makes the inner object's output recognisable behind whatever a wrapper writes
        // in front of it.
        w.WriteU32(qv_SaveTag("TEST"));
        return 0;
    }
    QV::Model* GetModel() override
    {
        calls.push_back(2);
        return nullptr;
    }
    void DebugDraw(QV::Lump*, uint32_t) override { calls.push_back(3); }
    uint32_t Capture(QV::Lump*, uint32_t, void*) override
    {
        calls.push_back(4);
        return 2;
    }
    void Draw(uintptr_t, uintptr_t, uintptr_t) override { calls.push_back(5); }
    void PassDrawA(uintptr_t, uintptr_t) override { calls.push_back(6); }
    void PassDrawB(uintptr_t, uintptr_t) override { calls.push_back(7); }
    void SetOwner(QV::Lump*) override { calls.push_back(8); }
    void SetupForWorld(void*, QV::Lump*) override { calls.push_back(9); }
    QV::LumpObject* ShareOrClone() override
    {
        calls.push_back(10);
        // The base version is still called because the caller releases what it gets back, and the
        // base adds the reference which that release uses up.
        return LumpObject::ShareOrClone();
    }
    bool IsLitBy(QV::Lump*, QV::Lump*) override
    {
        calls.push_back(11);
        return true;
    }
    const char* Name() override
    {
        calls.push_back(12);
        return "rec";
    }
    void CollectLights(void*, QV::Lump*) override { calls.push_back(13); }
    int Classify(const QV::CullVolume*, QV::Lump*, uint32_t*) override
    {
        calls.push_back(14);
        return 1;
    }
    int ClassifySwept(const QV::CullVolume*, const QV::CullVolume*, QV::Lump*, uint32_t*) override
    {
        calls.push_back(15);
        return 2;
    }
    void Detach(QV::Lump*) override { calls.push_back(16); }
    void Attach(QV::Lump*) override { calls.push_back(17); }
};

// Calls the operations in the order of the Recorder's numbers, so a missing number in the list
// means that the wrapper did not forward that call.
void CallAll(QV::LumpObject& o)
{
    qvSceneWriter w;
    uint32_t word = 9;
    o.WriteTagged(0, w);
    o.GetModel();
    o.DebugDraw(nullptr, 0);
    o.Capture(nullptr, 0, nullptr);
    o.Draw(0, 0, 0);
    o.PassDrawA(0, 0);
    o.PassDrawB(0, 0);
    o.SetOwner(nullptr);
    o.SetupForWorld(nullptr, nullptr);
    // Sharing adds a reference, which is given back at once. The wrappers tested live on the
    // stack, so their counts must end where they began.
    o.ShareOrClone()->Release();
    o.IsLitBy(nullptr, nullptr);
    o.Name();
    o.CollectLights(nullptr, nullptr);
    o.Classify(nullptr, nullptr, &word);
    o.ClassifySwept(nullptr, nullptr, nullptr, &word);
    o.Detach(nullptr);
    o.Attach(nullptr);
}

} // namespace

TEST(LumpObjectBase, Defaults)
{
    // A new object starts with a count of 0, which stands for one owner. The count holds the
    // further references only.
    QV::LumpObject* o = new QV::LumpObject();
    qvSceneWriter w;
    EXPECT_EQ(o->WriteTagged(0, w), 0);
    EXPECT_EQ(w.bytes, (std::vector<uint8_t>{'N', 'U', 'L', 'L'}));
    EXPECT_EQ(o->GetModel(), nullptr);
    EXPECT_EQ(o->Capture(nullptr, 0, nullptr), 0u);
    EXPECT_FALSE(o->IsLitBy(nullptr, nullptr));
    EXPECT_STREQ(o->Name(), "unknown");
    // A recognisable value: the base classification must answer 4 and leave the caller's word
    // untouched.
    uint32_t word = 0x1234;
    EXPECT_EQ(o->Classify(nullptr, nullptr, &word), 4);
    EXPECT_EQ(o->ClassifySwept(nullptr, nullptr, nullptr, &word), 4);
    EXPECT_EQ(word, 0x1234u);
    // The base shares and does not copy: the same pointer comes back and the count goes from 0 to
    // 1, so two releases are needed below.
    EXPECT_EQ(o->ShareOrClone(), o);
    EXPECT_EQ(o->RefCount(), 1);
    o->Release();
    o->Release(); // the last reference deletes it
}

TEST(LumpObjectAdapter, ForwardsTheDrawingSlotsOnly)
{
    auto* inner = new Recorder();
    QV::LumpObjectAdapter adapter(inner);
    CallAll(adapter);
    // Numbers 10, 11, 12, 16 and 17 are missing: sharing, the lit test, the name, detaching and
    // attaching are not passed on to the inner object.
    EXPECT_EQ(inner->calls, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 13, 14, 15}));
    // The camera-aligned wrapper draws the wrapped model's groups itself (slots 5 to 7).
    inner->AddRef();
    // Emptied so that the second list holds only what comes through the camera-aligned wrapper.
    // Both wrappers refer to the same inner object from here on, hence the added reference.
    inner->calls.clear();
    QV::ModelCameraAligned aligned(inner);
    CallAll(aligned);
    EXPECT_EQ(inner->calls, (std::vector<int>{1, 2, 3, 4, 8, 9, 13, 14, 15}));

    qvSceneWriter w;
    aligned.WriteTagged(0, w);
    // The wrapper writes its own tag first and then lets the inner object write its record, which
    // is the order the factory reads them back in.
    EXPECT_EQ(std::string(w.bytes.begin(), w.bytes.end()), "ALN1TEST");
}

TEST(LocalisedEffects, ChainHeadTailAndTwice)
{
    struct Effect : QV::LocalisedEffect {};
    auto* a = new Effect();
    auto* b = new Effect();
    qv_LocalisedEffect_Register(a);
    qv_LocalisedEffect_Register(b);
    qv_LocalisedEffect_Register(a); // already on the chain
    std::vector<QV::LocalisedEffect*> seen;
    // The chain takes a plain function pointer, so the lambda captures nothing and the vector
    // travels through the user pointer.
    qv_LocalisedEffect_ForEach([](QV::LocalisedEffect* e, void* u) { static_cast<decltype(seen)*>(u)->push_back(e); },
                               &seen);
    // New effects go to the head: a gives (a), then b gives (b, a). The second registration of a
    // neither moves it nor lists it twice.
    EXPECT_EQ(seen, (std::vector<QV::LocalisedEffect*>{b, a}));
    EXPECT_EQ(qv_LocalisedEffect_Head(), b);
    EXPECT_EQ(qv_LocalisedEffect_Tail(), a);
    // The count is 0 here, so this one release destroys a, and b is left as both head and tail.
    a->Release(); // a destroyed effect leaves the chain
    EXPECT_EQ(qv_LocalisedEffect_Tail(), b);
    // Unregistering only unlinks the effect. It stays alive and still needs its own release below.
    qv_LocalisedEffect_Unregister(b);
    EXPECT_EQ(qv_LocalisedEffect_Head(), nullptr);
    EXPECT_EQ(qv_LocalisedEffect_Tail(), nullptr);
    b->Release();
}

// The frame's pass advances every effect, also when one leaves the chain in its own update, and
// none while the loading screen is shown; the release pass reaches each once.
TEST(LocalisedEffects, FramePassesWalkTheChain)
{
    struct Effect : QV::LocalisedEffect {
        float advanced = 0;
        int released = 0;
        bool leave = false;
        void UpdateEffect(float seconds) override
        {
            advanced += seconds;
            // Unlinking happens while the walk stands on this effect, so the walk must not rely on
            // this effect's link afterwards to find the next one.
            if (leave) qv_LocalisedEffect_Unregister(this);
        }
        void ReleaseParticleResources() override { ++released; }
    };
    auto* a = new Effect();
    auto* b = new Effect();
    auto* c = new Effect();
    // Each registration goes to the head, so the chain runs c, b, a.
    for (Effect* e : {a, b, c}) qv_LocalisedEffect_Register(e);
    b->leave = true; // b is in the middle: c before it, a after it
    qv_LocalisedEffect_UpdateAll(0.25f);
    // This is the value at risk: a comes after b, so it would stay at 0 if the walk lost its way
    // when b left.
    EXPECT_FLOAT_EQ(a->advanced, 0.25f);
    EXPECT_FLOAT_EQ(b->advanced, 0.25f);
    EXPECT_FLOAT_EQ(c->advanced, 0.25f);
    EXPECT_FALSE(b->onChain);
    qv_LocalisedEffect_SetLoadingScreen(true);
    qv_LocalisedEffect_UpdateAll(1.0f);
    EXPECT_FLOAT_EQ(a->advanced, 0.25f) << "nothing moves behind the loading screen";
    qv_LocalisedEffect_SetLoadingScreen(false);
    qv_LocalisedEffect_UpdateAll(0.5f);
    // 0.25 from the first pass and 0.5 from this one. The 1.0 given during the loading screen is
    // dropped, not saved up.
    EXPECT_FLOAT_EQ(a->advanced, 0.75f);
    EXPECT_FLOAT_EQ(b->advanced, 0.25f) << "off the chain";
    qv_LocalisedEffect_ReleaseAll();
    // One call each for a and c. b left the chain earlier and gets none.
    EXPECT_EQ(a->released + b->released + c->released, 2);
    for (Effect* e : {a, b, c}) e->Release();
    EXPECT_EQ(qv_LocalisedEffect_Head(), nullptr);
}

namespace {
// A reader receives no user pointer, so its calls are recorded in a global, which each case clears
// first.
std::vector<std::string> g_readerCalls;
QV::LumpObject* RecordingReader(qvSceneStream& stream, const char*, QV::Lump*, uint32_t tag, uint32_t)
{
    // Reading a word proves that the reader gets the stream at the start of the record's body:
    // bytes 7, 0, 0, 0 give "LITd:7".
    g_readerCalls.push_back(qv_SaveTagText(tag) + ":" + std::to_string(stream.ReadU32()));
    return new Recorder();
}
QV::LumpObject* OtherReader(qvSceneStream&, const char*, QV::Lump*, uint32_t tag, uint32_t)
{
    // Returns null without setting an error, so a reader's null can be told from a tag that has no
    // reader.
    g_readerCalls.push_back("other " + qv_SaveTagText(tag));
    return nullptr;
}
} // namespace

TEST(SaveTags, FactoryTable)
{
    qv_LumpObject_SetReader(qv_SaveTag("LITd"), RecordingReader);
    qv_LumpObject_SetReader(qv_SaveTag("LITs"), OtherReader);
    const uint8_t payload[] = {7, 0, 0, 0};
    struct Case {
        // The expected outcome for a tag: whether an object comes back, the last error, and the
        // text the reader records, or null where no reader may run.
        const char* tag;
        bool object;
        int error;
        const char* reader;
    } cases[] = {
        {"NULL", false, 0, nullptr},
        {"LITd", true, 0, "LITd:7"},
        {"LITs", false, 0, "other LITs"},
        {"LITb", false, 30, nullptr}, // no such class
        {"LOD_", false, 30, nullptr}, // never in scene files
        {"LINE", false, 30, nullptr},
        {"SKIN", false, 30, nullptr}, // its class has no reader yet
    };
    for (const Case& k : cases) {
        g_readerCalls.clear();
        // Reset for each case, so an error 30 from the previous row cannot pass for this row's
        // result.
        qv_SetLastError(0);
        qvSceneStream stream(payload, sizeof payload);
        const char tag[5] = {k.tag[0], k.tag[1], k.tag[2], k.tag[3], 0};
        uint32_t word;
        // The tag word is built from its four characters in memory order, the same order in which
        // a tag's bytes stand in a file.
        std::memcpy(&word, tag, 4);
        QV::LumpObject* o = qv_LumpObject_AllocateUsingSaveType(stream, "", word, nullptr, 0x300);
        EXPECT_EQ(o != nullptr, k.object) << k.tag;
        EXPECT_EQ(qv_GetLastError(), k.error) << k.tag;
        EXPECT_EQ(g_readerCalls.size(), k.reader ? 1u : 0u) << k.tag;
        if (k.reader && !g_readerCalls.empty()) {
            EXPECT_EQ(g_readerCalls[0], k.reader);
        }
        if (o) o->Release();
    }
    // The reader table outlives the test, so both entries are emptied again to keep the later
    // tests independent of these readers.
    qv_LumpObject_SetReader(qv_SaveTag("LITd"), nullptr);
    qv_LumpObject_SetReader(qv_SaveTag("LITs"), nullptr);
}

TEST(SaveTags, AlignedWrapsTheNestedObject)
{
    qv_LumpObject_SetReader(qv_SaveTag("LITd"), RecordingReader);
    // Only the nested record is in the stream. The outer tag was handed over as an argument, and
    // the wrapper's reader takes the next four bytes as the inner tag.
    const uint8_t bytes[] = {'L', 'I', 'T', 'd', 5, 0, 0, 0};
    qvSceneStream stream(bytes, sizeof bytes);
    QV::LumpObject* o = qv_LumpObject_AllocateUsingSaveType(stream, "", qv_SaveTag("ALN1"), nullptr, 0x300);
    ASSERT_NE(o, nullptr);
    auto* aligned = dynamic_cast<QV::ModelCameraAligned*>(o);
    ASSERT_NE(aligned, nullptr);
    EXPECT_NE(dynamic_cast<Recorder*>(aligned->object), nullptr);
    // Nobody but the caller holds the wrapper, so the single release below ends it.
    EXPECT_EQ(o->RefCount(), 0);
    o->Release();
    qv_LumpObject_SetReader(qv_SaveTag("LITd"), nullptr);

    const uint8_t cut[] = {'L', 'I'}; // a nested tag cut short
    qvSceneStream short_(cut, sizeof cut);
    EXPECT_EQ(qv_LumpObject_AllocateUsingSaveType(short_, "", qv_SaveTag("ALN1"), nullptr, 0x300), nullptr);
}

TEST(SaveTags, ModelRecordRoundTrip)
{
    QV::Model* box = MakeBoxModel({0, 0, 0}, {1, 1, 1}, "box");
    qvSceneWriter w;
    EXPECT_EQ(box->WriteTagged(0, w), 0);
    // The tag, the name's length as a 32-bit number with the low byte first, the name and a
    // closing zero. The length leaves out the zero: 4 + 4 + 3 + 1 = 12 bytes.
    const std::vector<uint8_t> expected{'M', 'O', 'D', 'L', 3, 0, 0, 0, 'b', 'o', 'x', 0};
    EXPECT_EQ(w.bytes, expected);
    EXPECT_EQ(w.byteCount, 12u);

    // Skips the four tag bytes, since the factory is given the tag separately.
    qvSceneStream stream(w.bytes.data() + 4, w.bytes.size() - 4);
    QV::LumpObject* read = qv_LumpObject_AllocateUsingSaveType(stream, "", qv_SaveTag("MODL"), nullptr, 0x602);
    // The record holds only a name, so reading it yields the model already loaded under that name
    // with one more reference, not a copy.
    EXPECT_EQ(read, box);
    EXPECT_EQ(stream.Left(), 0u);
    EXPECT_EQ(box->RefCount(), 1);
    box->Release();

    // The length reads as 0x7FFFFFFF with a single byte left. The reader has to answer null and
    // mark the stream as failed.
    const uint8_t hostile[] = {0xFF, 0xFF, 0xFF, 0x7F, 'b'}; // a length past the end
    qvSceneStream bad(hostile, sizeof hostile);
    EXPECT_EQ(qv_Model_ReadLumpRecord("", nullptr, bad, 0x602), nullptr);
    EXPECT_TRUE(bad.failed);
    box->Release();
}

// The dynamic-element controller: classes and their attribute tables, the set hub with its
// call-backs, dependants and subscribers, flushing, element life, and the physics object's
// twelve controlled attributes through a stand-in lump.
#include "engine/dynamics/DynController.h"

#include "DynTestLump.h"
#include "engine/dynamics/DynObject.h"
#include "engine/system/Memory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Shared log of call-backs in the order they ran. Nothing in the fixture empties it, so a test
// clears it right before the step whose calls it compares.
std::vector<std::string> g_calls;

// The reference sits behind another field, so the address of a record and that of its reference
// differ: qv_DynElement_CreateForObject takes the first, qv_DynElement_Create the second.
struct Record {
    void* first = nullptr;
    QV::DynElementRef ref;
    float values[8] = {};
};

// Attribute offsets count from the element reference, not from the start of the record.
// Neighbouring values lie four bytes apart, so index 3 gives the offset of index 0 plus 12.
int16_t OffsetOfValue(int i)
{
    return int16_t(offsetof(Record, values) - offsetof(Record, ref) + sizeof(float) * size_t(i));
}

class DynController : public DynFixture {
protected:
    // Gives a class attributes 0 to floats - 1, each one float of the record, so floats may not
    // exceed the eight values. The class is not entered in made; the caller does that, or it
    // outlives the test.
    DynClass* MakeClass(int floats, DynChangeFn changed = nullptr)
    {
        DynClass* cls = qv_DynClass_Create(qv_DynCtrl_ElementClass(QV_DYN_CLASS_MODELS));
        for (int i = 0; i < floats; ++i) {
            const int16_t offset = OffsetOfValue(i);
            EXPECT_EQ(qv_DynClass_AddAttribute(cls, qv_DynAttr_Descriptor(4, 4), changed, 1, &offset), i);
        }
        return cls;
    }
    // Elements go before the classes they belong to, and both before the base fixture is torn
    // down. Records that never had an element, or lost it during the test, pass through the same
    // destroy call.
    void TearDown() override
    {
        for (Record& r : records) qv_DynElement_Destroy(&r.ref);
        for (DynClass* c : made) qv_DynClass_Destroy(c);
        DynFixture::TearDown();
    }
    Record records[3];
    // Only base classes belong here, since destroying one takes its derived classes with it. A
    // test that destroys a listed class itself must also empty this list.
    std::vector<DynClass*> made;
};

// Runs before the new value is written, so address still holds the old one. The cast to int keeps
// the logged text exact for the whole numbers the tests use.
void NoteChange(DynClass*, int index, qvDynRef* ref, uint32_t size, void* address, int)
{
    float old = 0;
    std::memcpy(&old, address, sizeof old);
    g_calls.push_back("change " + std::to_string(index) + " size " + std::to_string(size) + " was " +
                      std::to_string(int(old)) + (ref ? "" : " no ref"));
}

// A derived class shares the slot table of its base, so indices are handed out across the whole
// family, while each class keeps its own mask and its own lowest and highest index.
TEST_F(DynController, AttributeTablesTrackIndicesMasksAndDerivedClasses)
{
    DynClass* base = qv_DynClass_Create(qv_DynCtrl_ElementClass(QV_DYN_CLASS_MODELS));
    made.push_back(base);
    // With no attributes both bounds are -1, which keeps an empty class distinct from one that
    // holds only index 0.
    EXPECT_EQ(base->lowest, -1);
    EXPECT_EQ(base->highest, -1);
    EXPECT_EQ(base->attributeSet, 0u);
    EXPECT_EQ(base->tableOwner, base);
    DynClass* derived = qv_DynClass_CreateDerived(base);
    DynClass* grandchild = qv_DynClass_CreateDerived(derived);
    EXPECT_EQ(grandchild->tableOwner, base);

    const int16_t offset = OffsetOfValue(0);
    EXPECT_EQ(qv_DynClass_AddAttribute(base, qv_DynAttr_Descriptor(4, 4), nullptr, 1, &offset), 0);
    // The derived class has added nothing yet but receives index 1, because slot 0 of the shared
    // table is taken. Its mask becomes 0x1 | 0x2 = 0x3, and the base stays at 0x1.
    EXPECT_EQ(qv_DynClass_AddAttribute(derived, qv_DynAttr_Descriptor(4, 12), NoteChange, 1, &offset), 1);
    EXPECT_EQ(base->attributeSet, 0x1u);
    EXPECT_EQ(derived->attributeSet, 0x3u);
    EXPECT_EQ(grandchild->attributeSet, 0x3u); // ORed into every derived class, recursively
    EXPECT_EQ(derived->callbackMask, 0x2u);
    EXPECT_EQ(base->callbackMask, 0u);
    EXPECT_EQ(base->lowest, 0);
    EXPECT_EQ(base->highest, 0);
    EXPECT_EQ(derived->highest, 1);
    const DynControlledAttribute* a = qv_DynClass_Attribute(grandchild, 1);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->type, 4);
    EXPECT_EQ(a->size, 12u);

    // A path of seven offsets is refused before anything else, even with slots free.
    const int16_t path[7] = {};
    EXPECT_EQ(qv_DynClass_AddAttribute(base, qv_DynAttr_Descriptor(4, 4), nullptr, 7, path), QV_ERR_DYN_PATH);
    // Fills the thirty remaining slots, 2 to 31, through the grandchild; the masks of the classes
    // above it do not grow.
    for (int i = 2; i < QV_DYN_ATTRIBUTES; ++i)
        EXPECT_EQ(qv_DynClass_AddAttribute(grandchild, qv_DynAttr_Descriptor(4, 4), nullptr, 1, &offset), i);
    // The shared table is full: the 33rd changes nothing.
    const uint32_t before = grandchild->attributeSet;
    // The base sees a single attribute of its own and is still refused, because room is counted in
    // the shared table and not in the class's mask.
    EXPECT_EQ(qv_DynClass_AddAttribute(base, qv_DynAttr_Descriptor(4, 4), nullptr, 1, &offset), -1);
    EXPECT_EQ(grandchild->attributeSet, before);
    EXPECT_EQ(base->attributeSet, 0x1u);
    EXPECT_EQ(grandchild->highest, 31);
}

TEST_F(DynController, UntrackedSetsCopyTrackedSetsCallBackAndMark)
{
    DynClass* cls = MakeClass(3);
    made.push_back(cls);
    const int16_t offset = OffsetOfValue(3);
    // Index 3 is the one attribute here with a change call-back. That alone makes a set of it
    // count as tracked, where 0 to 2 need SetTracked.
    ASSERT_EQ(qv_DynClass_AddAttribute(cls, qv_DynAttr_Descriptor(4, 4), NoteChange, 1, &offset), 3);
    Record& r = records[0];
    ASSERT_EQ(qv_DynElement_Create(&r.ref, cls), 0);

    const float five = 5, six = 6, seven = 7;
    EXPECT_EQ(qv_DynElement_SetAttribute(&r.ref, 0, &five, 0, 0, nullptr), 0);
    EXPECT_EQ(r.values[0], 5.0f);
    EXPECT_EQ(qv_DynElement_ChangedMask(&r.ref), 0u); // nothing tracks it

    // The change call-back sees the old value.
    g_calls.clear();
    // Written directly, past the controller, so that the call-back has a known old value to report
    // and no mask is touched.
    r.values[3] = 2;
    EXPECT_EQ(qv_DynElement_SetAttribute(&r.ref, 3, &six, 0, 0, nullptr), 0);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"change 3 size 4 was 2"}));
    EXPECT_EQ(r.values[3], 6.0f);
    // Bit 3 is 0x8. The request argument of the set was 0, so the request mask stays empty.
    EXPECT_EQ(qv_DynElement_ChangedMask(&r.ref), 0x8u);
    EXPECT_EQ(qv_DynElement_RequestMask(&r.ref), 0u);

    // Tracked for this element only; a held bit refuses.
    qv_DynElement_SetTracked(&r.ref, 0x2);
    // The fourth argument marks the set as a request, which raises bit 1 in both masks: changed
    // goes from 0x8 to 0xa, requested from 0 to 0x2.
    EXPECT_EQ(qv_DynElement_SetAttribute(&r.ref, 1, &seven, 1, 0, nullptr), 0);
    EXPECT_EQ(qv_DynElement_ChangedMask(&r.ref), 0xau);
    EXPECT_EQ(qv_DynElement_RequestMask(&r.ref), 0x2u);
    qv_DynElement_SetHeld(&r.ref, 0x2);
    // The refusal comes before the write, so the value stays 7.
    EXPECT_EQ(qv_DynElement_SetAttribute(&r.ref, 1, &five, 0, 0, nullptr), QV_ERR_DYN_HELD);
    EXPECT_EQ(r.values[1], 7.0f);
    qv_DynElement_SetHeld(&r.ref, 0);

    // Indices from data outside the table, or naming an empty slot, are refused.
    for (int bad : {-1, 4, 31, 32, 1000}) {
        EXPECT_EQ(qv_DynElement_SetAttribute(&r.ref, bad, &five, 0, 0, nullptr), QV_ERR_DYN_BAD_INDEX) << bad;
        EXPECT_EQ(qv_DynElement_MarkChanged(&r.ref, bad, 0, nullptr), QV_ERR_DYN_BAD_INDEX) << bad;
        EXPECT_EQ(qv_DynElement_AttributeAddress(&r.ref, bad), nullptr) << bad;
    }
    // This entry point reports a bad index with its own code, not with QV_ERR_DYN_BAD_INDEX.
    EXPECT_EQ(qv_DynElement_SetAttributeFrom(&five, &r.ref, 40), QV_ERR_DYN_SET_FAILED);

    // Raw sets notify nothing; reads copy out.
    g_calls.clear();
    EXPECT_EQ(qv_DynElement_SetAttributeRaw(&r.ref, 3, &five), 0);
    EXPECT_TRUE(g_calls.empty());
    float out = 0;
    EXPECT_EQ(qv_DynElement_GetAttribute(&out, 3, &r.ref), 0);
    EXPECT_EQ(out, 5.0f);
    EXPECT_EQ(qv_DynElement_GetAttributeFloat(&r.ref, 1), 7.0f);
}

// The user pointer carries a small number that tells subscribers apart and is never dereferenced.
// The suffix shows that a dependency was handed over with the flush.
void NoteSubscriber(qvDynRef*, DynSubscriber* s, uint32_t bits, uint32_t requested, DynDependency* provider)
{
    g_calls.push_back("subscriber " + std::to_string(reinterpret_cast<uintptr_t>(s->user)) + " bits " +
                      std::to_string(bits) + " requested " + std::to_string(requested) +
                      (provider ? " provider" : ""));
}

void NoteProvider(qvDynRef*, int index, QV::DynElement*, uint32_t value, DynDependency*)
{
    g_calls.push_back("provider " + std::to_string(index) + " value " + std::to_string(value));
}

TEST_F(DynController, RequestsFlushPendingChangesAndSubscribersHearFlushes)
{
    DynClass* cls = MakeClass(2, NoteChange);
    made.push_back(cls);
    // The two masks overlap in bit 0 only, so a flush shows both the order of the subscribers and
    // how each one's mask narrows the bits it is given.
    qv_DynClass_AddSubscriber(cls, 0x1, NoteSubscriber, reinterpret_cast<void*>(1));
    DynSubscriber* second = qv_DynClass_AddSubscriber(cls, 0x3, NoteSubscriber, reinterpret_cast<void*>(2));
    Record& r = records[0];
    ASSERT_EQ(qv_DynElement_Create(&r.ref, cls), 0);
    const float one = 1, two = 2, three = 3;

    // A request over a pending plain change delivers the pending change first.
    ASSERT_EQ(qv_DynElement_SetAttribute(&r.ref, 0, &one, 0, 0, nullptr), 0);
    g_calls.clear();
    // The waiting value 1 would be lost under the request's 2, so it is flushed first, with
    // requested still 0. The change call-back then reports 1 as the old value, so the write
    // follows the flush.
    ASSERT_EQ(qv_DynElement_SetAttribute(&r.ref, 0, &two, 1, 0, nullptr), 0);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"subscriber 1 bits 1 requested 0", "subscriber 2 bits 1 requested 0",
                                                 "change 0 size 4 was 1"}));
    EXPECT_EQ(qv_DynElement_RequestMask(&r.ref), 0x1u);
    // A second request before a flush overwrites without one.
    g_calls.clear();
    // Bit 0 is already requested, so there is no flush before the write and the subscribers never
    // hear of the value 2.
    ASSERT_EQ(qv_DynElement_SetAttribute(&r.ref, 0, &three, 1, 0, nullptr), 0);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"change 0 size 4 was 2"}));

    // A flush of bits that did not change calls nothing; the wanted bits reach the subscribers.
    g_calls.clear();
    EXPECT_EQ(qv_DynElement_Flush(&r.ref, 0x2), 0);
    EXPECT_TRUE(g_calls.empty());
    // Only bit 0 changed, but that lets the whole wanted mask through: the first subscriber gets
    // 0x3 & 0x1 = 1, the second 0x3 & 0x3 = 3, including bit 1, which did not change.
    EXPECT_EQ(qv_DynElement_Flush(&r.ref, 0x3), 0);
    EXPECT_EQ(g_calls,
              (std::vector<std::string>{"subscriber 1 bits 1 requested 1", "subscriber 2 bits 3 requested 1"}));
    EXPECT_EQ(qv_DynElement_RequestMask(&r.ref), 0u);
    EXPECT_EQ(qv_DynElement_ChangedMask(&r.ref), 0x1u); // the changed mask keeps its bits
    qv_DynElement_ClearMasks(&r.ref);
    EXPECT_EQ(qv_DynElement_ChangedMask(&r.ref), 0u);

    EXPECT_EQ(qv_DynClass_RemoveSubscriber(second), 0);
    // Names a real class but was never linked into its list, so the removal has to search and find
    // nothing.
    DynSubscriber stray;
    stray.cls = cls;
    EXPECT_EQ(qv_DynClass_RemoveSubscriber(&stray), QV_ERR_DYN_NO_SUBSCRIBER);
}

TEST_F(DynController, ASetCallsItsDependantsInOrderAndFlushesReachTheirProviders)
{
    DynClass* cls = MakeClass(4, NoteChange);
    made.push_back(cls);
    qv_DynClass_AddSubscriber(cls, ~0u, NoteSubscriber, reinterpret_cast<void*>(9));
    Record &a = records[0], &b = records[1];
    ASSERT_EQ(qv_DynElement_Create(&a.ref, cls), 0);
    ASSERT_EQ(qv_DynElement_Create(&b.ref, cls), 0);
    // Attribute 0 of a drives attribute 1 of a itself, then attribute 2 of b; b's 2 drives b's 3.
    ASSERT_NE(qv_DynDependency_Create(&a.ref, nullptr, 0x1, nullptr, 0x2, nullptr), nullptr);
    ASSERT_NE(qv_DynDependency_Create(&a.ref, nullptr, 0x1, &b.ref, 0x4, NoteProvider), nullptr);
    // Made on the class instead of an element, so it holds for any element of that class. Here
    // only b sets it off, since attribute 2 of a never changes.
    ASSERT_NE(qv_DynDependency_Create(nullptr, cls, 0x4, nullptr, 0x8, nullptr), nullptr);

    g_calls.clear();
    const float one = 1;
    // One set runs the whole chain before it returns: a's 0 marks a's 1, then b's 2, which in turn
    // marks b's 3. That leaves bits 0 and 1 (0x3) on a and bits 2 and 3 (0xc) on b.
    ASSERT_EQ(qv_DynElement_SetAttribute(&a.ref, 0, &one, 0, 0, nullptr), 0);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"change 0 size 4 was 0", "change 1 size 4 was 0",
                                                 "change 2 size 4 was 0", "change 3 size 4 was 0"}));
    EXPECT_EQ(qv_DynElement_ChangedMask(&a.ref), 0x3u);
    EXPECT_EQ(qv_DynElement_ChangedMask(&b.ref), 0xcu);

    g_calls.clear();
    // The provider is called before the subscribers, which then see the dependency. The wanted
    // mask is passed on whole, not cut down to the four attributes that exist.
    EXPECT_EQ(qv_DynElement_Flush(&b.ref, ~0u), 0);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"provider 2 value 1", "subscriber 9 bits 4294967295 requested 0 provider"}));
}

void NoteAdded(qvDynRef*, DynClass*) { g_calls.push_back("added"); }
void NoteRemoved(qvDynRef*, DynClass*) { g_calls.push_back("removed"); }
void NoteCreated(qvDynRef*) { g_calls.push_back("created"); }
// Records whether the reference still holds its element at this moment. The expected log has no
// suffix, so the reference must be emptied before this call-back runs.
void NoteDestroyed(qvDynRef* ref) { g_calls.push_back(std::string("destroyed") + (ref->element ? " still set" : "")); }

TEST_F(DynController, ElementsLiveFromCreateToDestroyAndTheirReferenceThenReadsNone)
{
    // Taken before anything is created, so that the comparison at the end shows that every item
    // drawn from these two pools went back.
    const int livePools[] = {qv_DynCtrl_PoolLive(0), qv_DynCtrl_PoolLive(1)};
    DynElementClass* ec = qv_DynElementClass_Create();
    ec->added = NoteAdded;
    ec->removed = NoteRemoved;
    DynClass* base = qv_DynClass_Create(ec);
    base->created = NoteCreated;
    base->destroyed = NoteDestroyed;
    DynClass* derived = qv_DynClass_CreateDerived(base);
    made.push_back(base);

    g_calls.clear();
    ASSERT_EQ(qv_DynElement_CreateForObject(&records[0], derived), 0);
    EXPECT_EQ(qv_DynElement_CreateForObject(&records[0], base), QV_ERR_DYN_HAS_ELEMENT);
    EXPECT_EQ(qv_DynElement_Class(&records[0].ref), derived); // the first element stays
    EXPECT_EQ(qv_DynElement_ElementClass(&records[0].ref), ec);
    // The derived class has no call-backs; its base's run once each.
    EXPECT_EQ(g_calls, (std::vector<std::string>{"added", "added", "created"}));
    EXPECT_EQ(qv_DynElement_State(&records[0].ref), 1);

    g_calls.clear();
    qv_DynElement_DestroyForObject(&records[0]);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"removed", "destroyed", "removed"}));
    EXPECT_EQ(records[0].ref.element, nullptr);
    EXPECT_EQ(qv_DynElement_State(&records[0].ref), 0);
    // Without an element a flush has nothing to do and succeeds, but a set is refused; its null
    // value is never read.
    EXPECT_EQ(qv_DynElement_Flush(&records[0].ref, ~0u), 0);
    EXPECT_EQ(qv_DynElement_SetAttribute(&records[0].ref, 0, nullptr, 0, 0, nullptr), QV_ERR_DYN_BAD_INDEX);
    qv_DynElement_DestroyForObject(nullptr);
    // The derived class goes with its base. The list is emptied so that TearDown does not destroy
    // the base again, and the element class goes last because the classes refer to it.
    qv_DynClass_Destroy(base);
    made.clear();
    qv_DynElementClass_Destroy(ec);
    EXPECT_EQ(qv_DynCtrl_PoolLive(0), livePools[0]);
    EXPECT_EQ(qv_DynCtrl_PoolLive(1), livePools[1]);
}

TEST_F(DynController, ThePhysicsObjectsTwelveAttributesSetAndGetThroughTheLump)
{
    TestLump& lump = lumps[0];
    qvDynSimpleObject body;
    ASSERT_EQ(qv_DynObject_Attach(lump.AsLump(), &body), 0);
    ASSERT_EQ(qv_DynElement_Class(&lump.ref), Objects());
    qvShape shape;
    // The shape attribute is the pointer itself, so the set is given the address of a pointer and
    // copies sizeof(void*) bytes.
    qvShape* shapePtr = &shape;
    const qvM34 m{{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}, {1, 2, 3}};
    const qvV3 v{4, 5, 6};
    const float f = 2.5f;
    const int32_t substance = 17;
    // The last member is where the bytes must land. The first case points into the lump, the
    // others into the body, which is reached through the lump's physics slot.
    struct Case {
        int index;
        uint32_t size;
        const void* value;
        const void* field;
    } const cases[] = {
        {QV_DYN_ATTR_LUMP_MATRIX, 48, &m, &lump.matrix},
        {QV_DYN_ATTR_PHYSICS_MATRIX, 48, &m, &body.physicsMatrix},
        {QV_DYN_ATTR_VELOCITY, 12, &v, &body.velocity},
        {QV_DYN_ATTR_ANGULAR_VELOCITY, 12, &v, &body.angularVelocity},
        {QV_DYN_ATTR_MASS, 4, &f, &body.mass},
        {QV_DYN_ATTR_CENTRE, 12, &v, &body.centreOfMass},
        {QV_DYN_ATTR_MOMENTS, 12, &v, &body.inertia},
        {QV_DYN_ATTR_DENSITY, 4, &f, &body.density},
        {QV_DYN_ATTR_SHAPE, sizeof(void*), &shapePtr, &body.shape},
        {QV_DYN_ATTR_SUBSTANCE, 4, &substance, &body.material},
        {QV_DYN_ATTR_VECTOR, 12, &v, &body.controlledVector},
        {QV_DYN_ATTR_RELATIVE, 48, &m, &body.relative},
    };
    ASSERT_EQ(std::size(cases), size_t(QV_DYN_OBJECT_ATTRIBUTES));
    // Checks that an attribute resolves to its field with the right size, then that a set writes
    // there and a get returns the same bytes. The 48-byte buffer fits the largest attribute, a
    // matrix of twelve floats.
    for (const Case& k : cases) {
        uint32_t size = 0;
        EXPECT_EQ(qv_DynElement_AttributeAddress(&lump.ref, k.index, &size), k.field) << k.index;
        EXPECT_EQ(size, k.size) << k.index;
        EXPECT_EQ(qv_DynElement_SetAttribute(&lump.ref, k.index, k.value, 0, 0, nullptr), 0) << k.index;
        EXPECT_EQ(std::memcmp(k.field, k.value, k.size), 0) << k.index;
        uint8_t out[48] = {};
        EXPECT_EQ(qv_DynElement_GetAttribute(out, k.index, &lump.ref), 0) << k.index;
        EXPECT_EQ(std::memcmp(out, k.value, k.size), 0) << k.index;
        EXPECT_EQ(qv_DynObject_AttributeMask(k.index), 1u << k.index);
    }
    EXPECT_EQ(qv_DynElement_GetAttributeFloat(&lump.ref, QV_DYN_ATTR_MASS), 2.5f);
    EXPECT_EQ(qv_DynClass_Attribute(Objects(), 12), nullptr);
    EXPECT_EQ(qv_DynObject_AttributeMask(12), 0u);
    // Bits 1, 2 and 3 together: 0x2 | 0x4 | 0x8 = 0xe.
    EXPECT_EQ(QV_DYN_MOTION_MASK, qv_DynObject_AttributeMask(1) | qv_DynObject_AttributeMask(2) |
                                      qv_DynObject_AttributeMask(3));
    // The body is a local, so it has to be detached before it goes out of scope.
    qv_DynObject_Detach(lump.AsLump());
    EXPECT_EQ(lump.ref.element, nullptr);
    // A lump without a body: the paths through the physics slot lead nowhere and are refused.
    ASSERT_EQ(qv_DynElement_Create(&lump.ref, Objects()), 0);
    EXPECT_EQ(qv_DynElement_SetAttribute(&lump.ref, QV_DYN_ATTR_MASS, &f, 0, 0, nullptr), QV_ERR_DYN_BAD_INDEX);
    qv_DynElement_Destroy(&lump.ref);
}

TEST_F(DynController, StartMadeItsClassesAndFlushPointsAndFlushPointsFlushTheirEvents)
{
    for (int i = 0; i < QV_DYN_CLASS_COUNT; ++i) {
        ASSERT_NE(qv_DynCtrl_Class(i), nullptr);
        EXPECT_EQ(qv_DynCtrl_Class(i)->elementClass, qv_DynCtrl_ElementClass(i));
    }
    for (int i = 0; i < QV_DYN_FLUSH_COUNT; ++i) EXPECT_NE(qv_DynCtrl_FlushPoint(i), nullptr);
    EXPECT_EQ(Objects()->attributeSet, 0xfffu);

    DynClass* cls = MakeClass(1, NoteChange);
    made.push_back(cls);
    qv_DynClass_AddSubscriber(cls, ~0u, NoteSubscriber, nullptr);
    ASSERT_EQ(qv_DynElement_Create(&records[0].ref, cls), 0);
    ASSERT_EQ(qv_DynElement_Create(&records[1].ref, cls), 0);
    DynFlushPoint* point = qv_DynCtrl_FlushPoint(QV_DYN_FLUSH_AFTER_DYNAMICS);
    // With a null reference and a class, the event covers the elements of that class, not a single
    // one.
    ASSERT_EQ(qv_DynFlushPoint_AddEvent(point, nullptr, cls), 0);
    const float one = 1;
    qv_DynElement_SetAttribute(&records[0].ref, 0, &one, 0, 0, nullptr);
    qv_DynElement_SetAttribute(&records[1].ref, 0, &one, 0, 0, nullptr);
    // Drops the two change entries made by the sets. What is counted afterwards comes from the
    // flush alone: one subscriber call for each of the two elements.
    g_calls.clear();
    qv_DynFlushPoint_Run(point);
    EXPECT_EQ(g_calls.size(), 2u);
}

} // namespace

namespace {

// Out of memory at start: the pools that were made are given back and the call says 14; with
// room again the controller starts.
TEST(DynControllerStart, APoolThatCannotBeMadeFailsTheStartAndLeavesNoPool)
{
    int failures = 0;
    // Lets skip heap allocations succeed and fails the next one, so each round breaks the creation
    // at a later pool.
    for (int skip = 0; skip < 7; ++skip) {
        qv_Mem_InjectHeapFailures(skip, 1);
        const int code = qv_DynCtrl_CreatePools();
        // Switched off before any check, so that a failure not yet used up cannot hit a later
        // allocation.
        qv_Mem_InjectHeapFailures(0, 0);
        if (code == 0) {
            qv_DynCtrl_DestroyPools();
            continue;
        }
        ++failures;
        EXPECT_EQ(code, QV_ERR_DYN_POOLS) << skip;
        // A pool that does not exist reads -1, which differs from the 0 of a pool with nothing
        // live in it. Pools made before the failing one must read -1 as well.
        for (int pool = 0; pool < 7; ++pool) EXPECT_EQ(qv_DynCtrl_PoolLive(pool), -1) << skip << " " << pool;
    }
    EXPECT_EQ(failures, 7); // each of the seven pools' first bunch
    qv_DynObject_SetLumpLayout(TestLumpLayout());
    ASSERT_EQ(qv_DynCtrl_Initialise(), 0);
    EXPECT_TRUE(qv_DynCtrl_Running());
    EXPECT_EQ(qv_DynCtrl_ShutDown(), 0);
    EXPECT_FALSE(qv_DynCtrl_Running());
    // After the shutdown the class lookup gives null and no pointer to a destroyed class.
    EXPECT_EQ(qv_DynCtrl_Class(0), nullptr);
}

} // namespace

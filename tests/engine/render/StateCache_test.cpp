// The state cache, the constant shadows, the render lock and the record interning, checked on the
// recording fake device: what reaches the device is what the test counts.
#include "engine/render/FakeGfxDevice.h"
#include "engine/render/RenderLock.h"
#include "engine/render/RenderUtil.h"
#include "engine/render/StateCache.h"
#include "engine/system/ErrorCodes.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using namespace QV;

namespace {

// Drives the render state cache against a fake device and judges it by the calls that get through.
// The fixture installs a new device for each test; the cache itself lives outside the fixture, so
// SetUp puts its settings back to known values. Most checks follow one pattern: apply something,
// clear the log or the counts, apply it again and see what was sent. The remaining tests cover
// neighbouring helpers: interned records, the render lock, colour packing, key words and the
// shader constants for matrices and colours.
class StateCacheTest : public ::testing::Test {
protected:
    // A test may leave the override or the offsets changed, as the sRGB test does with the
    // override, so both are set here rather than trusted to be off.
    void SetUp() override
    {
        qv_Gfx_SetDevice(&device);
        qv_StateCache_SetSRGBOverride(false);
        qv_StateCache_SetStageOffsets(0, 0);
    }
    // The device is a member and dies with the fixture, so the global pointer to it must be
    // cleared first.
    void TearDown() override { qv_Gfx_SetDevice(nullptr); }
    uint64_t Sent(qvGfxCall kind) const { return device.calls()[kind]; }
    // Gives the state numbers in the order sent, repeats included, so a comparison checks both
    // which states went out and how many.
    std::vector<uint32_t> RenderStatesSent() const
    {
        std::vector<uint32_t> states;
        for (const qvFakeCall& c : device.log())
            if (c.kind == qvGfxCall::renderState) states.push_back(c.a);
        return states;
    }
    FakeGfxDevice device;
};

TEST_F(StateCacheTest, OutputRecordTwiceSendsNothingAndSingleSetResendsOnlyThatState)
{
    qvOutputStateDesc desc;
    desc.hasBlend = true;
    desc.alphaTest = 1;
    desc.alphaFunc = CMP_GREATER;
    desc.alphaBlend = 1;
    const qvOutputStateRecord* record = qv_Intern_OutputState(desc);
    qv_StateCache_ApplyOutputRecord(record, 254);
    // A lower bound: the first apply has to send the record's states, and the exact number does
    // not matter here.
    EXPECT_GT(Sent(qvGfxCall::renderState), 7u);

    device.ClearLog();
    device.ResetCallCounts();
    qv_StateCache_ApplyOutputRecord(record, 254);
    EXPECT_EQ(Sent(qvGfxCall::renderState), 0u);

    // One state changed behind the record: the next apply compares every field and restores it.
    qv_StateCache_SetRenderState(RS_ALPHAFUNC, CMP_LESS);
    device.ClearLog();
    qv_StateCache_ApplyOutputRecord(record, 254);
    // The braces make a vector with one element, the state number; parentheses would make that
    // many zeros.
    EXPECT_EQ(RenderStatesSent(), std::vector<uint32_t>{RS_ALPHAFUNC});
    EXPECT_EQ(device.renderStates[RS_ALPHAFUNC], CMP_GREATER);
    // The reference value comes from the second argument of the apply call, not from the record.
    EXPECT_EQ(device.renderStates[RS_ALPHAREF], 254u);
}

TEST_F(StateCacheTest, DepthStencilRecordAppliesAllFieldsOnceAndStencilReference)
{
    qvDepthStencilDesc desc;
    desc.stencilEnable = 1;
    desc.frontPass = STENCILOP_REPLACE;
    desc.backFunc = CMP_EQUAL;
    const qvDepthStencilState* record = qv_Intern_DepthStencil(desc);
    // The stencil reference is passed beside the record, so one interned record can serve draws
    // with different references.
    qv_StateCache_ApplyDepthStencilRecord(record, 255);
    EXPECT_EQ(device.renderStates[RS_STENCILPASS], STENCILOP_REPLACE);
    // The description's back-face fields end up in the device's CCW stencil states.
    EXPECT_EQ(device.renderStates[RS_CCW_STENCILFUNC], CMP_EQUAL);
    EXPECT_EQ(device.renderStates[RS_STENCILWRITEMASK], 0xFFFFFFFFu);
    EXPECT_EQ(device.renderStates[RS_STENCILREF], 255u);
    device.ClearLog();
    qv_StateCache_ApplyDepthStencilRecord(record, 255);
    EXPECT_TRUE(RenderStatesSent().empty());
}

// The cache remembers the records it applied by value: a record rewritten in place, or a new one
// at a freed record's address, must not be taken for the one applied before.
TEST_F(StateCacheTest, RecordShortcutsFollowContentsNotAddresses)
{
    struct Case {
        const char* name;
        // The functions take void pointers so that three record types fit one table; each lambda
        // casts back to the type of the record paired with it.
        void (*apply)(void* record);
        void (*change)(void* record);
        qvGfxCall kind;
        uint32_t state; // the render or sampler state the change reaches
        uint32_t value;
    };
    static qvOutputStateRecord output;
    static qvBlendRecord blend;
    static qvDepthStencilState depth;
    static qvSamplerRecord sampler;
    output = {};
    blend = {};
    blend.alphaBlendOp = BLENDOP_ADD; // its own alpha factors: a changed colour factor is one state
    output.blend = &blend;
    // In the blend case the output record itself stays the same and the blend record it points to
    // changes, so the shortcut has to compare through the pointer. The const_cast is allowed
    // because the blend object is not const.
    const Case cases[] = {
        {"output", [](void* r) { qv_StateCache_ApplyOutputRecord(static_cast<qvOutputStateRecord*>(r), 0); }, [](void* r) { static_cast<qvOutputStateRecord*>(r)->alphaFunc = CMP_GREATER; }, qvGfxCall::renderState, RS_ALPHAFUNC, CMP_GREATER},
        {"blend", [](void* r) { qv_StateCache_ApplyOutputRecord(static_cast<qvOutputStateRecord*>(r), 0); }, [](void* r) { const_cast<qvBlendRecord*>(static_cast<qvOutputStateRecord*>(r)->blend)->destBlend = BLEND_ONE; }, qvGfxCall::renderState, RS_DESTBLEND, BLEND_ONE},
        {"depth", [](void* r) { qv_StateCache_ApplyDepthStencilRecord(static_cast<qvDepthStencilState*>(r), 0); }, [](void* r) { static_cast<qvDepthStencilState*>(r)->depthFunc = CMP_GREATER; }, qvGfxCall::renderState, RS_ZFUNC, CMP_GREATER},
        {"sampler", [](void* r) { qv_StateCache_ApplySamplerRecord(0, static_cast<qvSamplerRecord*>(r)); }, [](void* r) { static_cast<qvSamplerRecord*>(r)->addressV = TADDRESS_CLAMP; }, qvGfxCall::samplerState, SAMP_ADDRESSV, TADDRESS_CLAMP},
    };
    // Runs parallel to the cases. The output record stands twice because its blend record is
    // applied through it.
    void* records[] = {&output, &output, &depth, &sampler};
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        // Gives the cache a record to remember, so that the apply after the change could be
        // skipped wrongly.
        c.apply(records[i]);
        c.change(records[i]);
        device.ClearLog();
        c.apply(records[i]);
        std::vector<uint32_t> sent;
        // A sampler call logs the stage first and the state second, while a render state call logs
        // the state first.
        for (const qvFakeCall& call : device.log())
            if (call.kind == c.kind) sent.push_back(c.kind == qvGfxCall::samplerState ? call.b : call.a);
        EXPECT_EQ(sent, std::vector<uint32_t>{c.state});
        if (c.kind == qvGfxCall::renderState) {
            EXPECT_EQ(device.renderStates[c.state], c.value);
        }
        device.ClearLog();
        c.apply(records[i]); // unchanged now: skipped whole
        EXPECT_TRUE(device.log().empty());
    }
}

TEST_F(StateCacheTest, SRGBOverrideForcesSamplerReadOff)
{
    FakeGfxDevice other;
    GfxTexturePtr texture = device.CreateTexture(4, 4, 1, 0, FMT_A8R8G8B8, POOL_MANAGED, false);
    // The sRGB read is on in just one of the four combinations: an sRGB image with the override
    // off.
    struct Case {
        bool override_;
        bool imageSRGB;
        uint32_t expected;
    } cases[] = {{false, true, 1}, {true, true, 0}, {false, false, 0}, {true, false, 0}};
    for (const Case& c : cases) {
        // The last three cases all expect 0. Without invalidation the cache would already hold
        // that value, send nothing, and leave the marker 99 in place.
        qv_StateCache_Invalidate();
        qv_StateCache_SetSRGBOverride(c.override_);
        device.ClearLog();
        qv_StateCache_SetTexture(3, texture.get(), c.imageSRGB);
        uint32_t sent = 99;
        for (const qvFakeCall& call : device.log())
            if (call.kind == qvGfxCall::samplerState && call.a == 3 && call.b == SAMP_SRGBTEXTURE) sent = call.c;
        EXPECT_EQ(sent, c.expected) << "override " << c.override_ << " image sRGB " << c.imageSRGB;
    }
    // A record that asks for sRGB reads is cut off by the override as well.
    qv_StateCache_SetSRGBOverride(true);
    qv_StateCache_SetSamplerValue(2, SAMP_SRGBTEXTURE, 1);
    // The last case's invalidation left stage 2 unknown, so the requested 1 goes out as a 0
    // instead of being skipped as unchanged.
    EXPECT_EQ(device.log().back().c, 0u);
}

TEST_F(StateCacheTest, InvalidationResendsEveryStateOnAllSixteenStages)
{
    qvSamplerRecord record;
    GfxTexturePtr texture = device.CreateTexture(4, 4, 1, 0, FMT_A8R8G8B8, POOL_MANAGED, false);
    // Touches a texture and a full sampler record on each stage, plus one render state, so the
    // same work can be run before and after invalidation and its calls compared.
    auto applyAll = [&] {
        for (int stage = 0; stage < 16; ++stage) {
            qv_StateCache_SetTexture(stage, texture.get(), false);
            qv_StateCache_SetSamplerState(stage, record);
        }
        qv_StateCache_SetRenderState(RS_CULLMODE, CULL_CCW);
    };
    applyAll();
    device.ResetCallCounts();
    applyAll();
    // The total covers calls of every kind, so nothing at all may be sent for repeated values.
    EXPECT_EQ(device.calls().total, 0u);

    qv_StateCache_Invalidate();
    applyAll();
    EXPECT_EQ(Sent(qvGfxCall::texture), 16u);
    EXPECT_EQ(Sent(qvGfxCall::samplerState), 16u * 11u); // ten record states and the sRGB read
    EXPECT_EQ(Sent(qvGfxCall::renderState), 1u);
}

TEST_F(StateCacheTest, StageOffsetsAndRecordCache)
{
    GfxTexturePtr texture = device.CreateTexture(4, 4, 1, 0, FMT_A8R8G8B8, POOL_MANAGED, false);
    // The first offset is added to the stage given to SetTexture: stage 15 becomes 16 and is
    // dropped, stage 2 becomes 3.
    qv_StateCache_SetStageOffsets(1, 0);
    qv_StateCache_SetTexture(15, texture.get(), false); // lands beyond 15: ignored
    EXPECT_EQ(Sent(qvGfxCall::texture), 0u);
    qv_StateCache_SetTexture(2, texture.get(), false);
    // The getter takes the final stage: the offset is still 1 here, and the texture set on 2 is
    // found at 3.
    EXPECT_EQ(qv_StateCache_GetTexture(3), texture.get());
    // Put back to zero so that the sampler calls below address stage 0 itself.
    qv_StateCache_SetStageOffsets(0, 0);

    const qvSamplerRecord* record = qv_Intern_Sampler(qvSamplerDesc{});
    qv_StateCache_ApplySamplerRecord(0, record);
    device.ResetCallCounts();
    qv_StateCache_ApplySamplerRecord(0, record);
    EXPECT_EQ(device.calls().total, 0u);
    // A single sampler value forgets the stage's record, so the next apply is not skipped.
    qv_StateCache_SetSamplerValue(0, SAMP_ADDRESSU, TADDRESS_CLAMP);
    device.ResetCallCounts();
    qv_StateCache_ApplySamplerRecord(0, record);
    // Forgetting the record brings back the comparison of single values, and of those just the
    // address mode differs.
    EXPECT_EQ(Sent(qvGfxCall::samplerState), 1u);
}

// The two indexed operations draw with base vertex and minimum index 0 from the bound buffer; the
// device refuses a draw without one or past its end, for either index size.
TEST_F(StateCacheTest, IndexedDrawsTakeTheBoundBufferAndStayInsideIt)
{
    GfxIndexBufferPtr small = device.CreateIndexBuffer(12, 0, FMT_INDEX16, POOL_MANAGED); // 6 indices
    GfxIndexBufferPtr wide = device.CreateIndexBuffer(24, 0, FMT_INDEX32, POOL_MANAGED);  // 6 indices
    EXPECT_EQ(device.CreateIndexBuffer(12, 0, FMT_A8R8G8B8, POOL_MANAGED), nullptr);
    // The index count follows from the primitive type: 3n for a triangle list, n + 2 for a strip
    // or fan, 2n for a line list, n + 1 for a line strip. The strip from 2 with two triangles uses
    // 4 indices and ends at 6, just inside; the fan from 3 also needs 4 and ends at 7, one too
    // far.
    const struct {
        GfxIndexBuffer* buffer;
        uint32_t type, start, primitives;
        int32_t result;
    } cases[] = {
        {small.get(), PT_TRIANGLELIST, 0, 2, GFX_OK},
        {small.get(), PT_TRIANGLELIST, 1, 2, GFX_ERR_INVALIDCALL}, // 7 indices
        {small.get(), PT_TRIANGLESTRIP, 2, 2, GFX_OK},
        {small.get(), PT_LINESTRIP, 0, 6, GFX_ERR_INVALIDCALL},
        {wide.get(), PT_LINELIST, 0, 3, GFX_OK},
        {wide.get(), PT_TRIANGLEFAN, 3, 2, GFX_ERR_INVALIDCALL},
        {wide.get(), 99, 0, 1, GFX_ERR_INVALIDCALL},
        {nullptr, PT_TRIANGLELIST, 0, 1, GFX_ERR_INVALIDCALL},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.type << " from " << c.start << " x" << c.primitives);
        qv_StateCache_SetIndices(c.buffer);
        // Cleared before each draw, so a refused draw cannot match through what an earlier case
        // left behind.
        device.lastIndexed = {};
        EXPECT_EQ(qv_DrawIndexedPrimitive(c.type, c.start, 6, c.primitives), c.result);
        const FakeGfxDevice::IndexedDraw taken{c.type, 0, 0, 6, c.start, c.primitives};
        // Compares two truths: the draw is recorded with exactly these arguments if, and only if,
        // it was accepted.
        EXPECT_EQ(device.lastIndexed == taken, c.result == GFX_OK);
    }
    qv_StateCache_SetIndices(small.get());
    device.ResetCallCounts();
    // Three indices from index 3 end at 6, exactly the end of the buffer.
    EXPECT_EQ(qv_DrawIndexedTriangleList(3, 3, 1), GFX_OK);
    EXPECT_EQ(device.lastIndexed.type, uint32_t(PT_TRIANGLELIST));
    EXPECT_EQ(device.lastIndexed.startIndex, 3u);
    EXPECT_EQ(Sent(qvGfxCall::draw), 1u);
    // Setting the same buffer again still reaches the device (nothing is cached by address).
    qv_StateCache_SetIndices(small.get());
    EXPECT_EQ(Sent(qvGfxCall::indices), 1u);
}

TEST_F(StateCacheTest, ShadersAndBlendOpsThroughTheCache)
{
    GfxShaderPtr a = device.CreateShader({});
    qv_StateCache_SetPixelShader(a.get());
    qv_StateCache_SetPixelShader(a.get());
    qv_StateCache_SetVertexShader(nullptr);
    // A null shader is remembered like any other: the first null is sent and the second is
    // skipped.
    qv_StateCache_SetVertexShader(nullptr);
    EXPECT_EQ(Sent(qvGfxCall::pixelShader), 1u);
    EXPECT_EQ(Sent(qvGfxCall::vertexShader), 1u);
    device.ResetCallCounts();
    // This operation value makes the call send nothing, not even the two factors beside it.
    qv_StateCache_SetBlendOps(0x7FFFFFFF, BLEND_ONE, BLEND_ONE);
    EXPECT_EQ(device.calls().total, 0u);
    qv_StateCache_SetBlendOps(BLENDOP_ADD, BLEND_ONE, BLEND_ZERO);
    // One state for the operation and one for each factor.
    EXPECT_EQ(Sent(qvGfxCall::renderState), 3u);
}

TEST_F(StateCacheTest, ConstantsSendOnlyChangesAndRefuseRegistersOutsideTheFile)
{
    float values[16];
    for (int i = 0; i < 16; ++i) values[i] = float(i);
    // Sixteen floats are four registers, so this call covers registers 5 to 8.
    EXPECT_EQ(qv_SetVertexShaderConstants(5, values, 4), 0);
    EXPECT_EQ(qv_SetVertexShaderConstants(5, values, 4), 0);
    EXPECT_EQ(Sent(qvGfxCall::vsConstants), 1u);
    // Element 13 is component 1 of the fourth register, 3 * 4 + 1, which lands in register 8 as
    // checked below.
    values[13] = 99.0f;
    EXPECT_EQ(qv_SetVertexShaderConstants(5, values, 4), 0);
    ASSERT_EQ(Sent(qvGfxCall::vsConstants), 2u);
    EXPECT_EQ(device.log().back().b, 4u); // all four resent
    EXPECT_EQ(device.vsConstants[8][1], 99.0f);

    // After invalidation every register differs from the sentinel until uploaded again.
    qv_StateCache_Invalidate();
    // The sentinel is the largest finite float. Register 200 is not written in this test, so it
    // still shows the value invalidation put there.
    EXPECT_EQ(qv_VertexShaderConstantShadow(200)[2], 3.4028235e38f);
    EXPECT_EQ(qv_SetVertexShaderConstants(5, values, 4), 0);
    // The values are the same as in the last upload, but the shadow no longer knows them.
    EXPECT_EQ(Sent(qvGfxCall::vsConstants), 3u);

    struct Range {
        // The file has 256 registers. 253 + 4 ends at 257, one too many, and negative starts and
        // counts are refused too. The array holds just four registers, so a count of 257 must be
        // refused before any value is read.
        int first, count;
    } bad[] = {{-1, 1}, {253, 4}, {256, 1}, {0, 257}, {0, -1}};
    device.ResetCallCounts();
    for (const Range& r : bad) {
        EXPECT_EQ(qv_SetVertexShaderConstants(r.first, values, r.count), QV_ERR_PARAMETER_RANGE) << r.first << "+" << r.count;
        EXPECT_EQ(qv_SetPixelShaderConstants(r.first, values, r.count), QV_ERR_PARAMETER_RANGE) << r.first << "+" << r.count;
    }
    EXPECT_EQ(device.calls().total, 0u);
    // The highest start at which four registers still fit: 252 + 4 is 256.
    EXPECT_EQ(qv_SetPixelShaderConstants(252, values, 4), 0);
}

// Interning returns one address for equal contents, so the pointer comparisons here are
// comparisons of values.
TEST(Interning, EqualRecordsShareOneCopyAndDefaultsAreTheDocumentedOnes)
{
    qvDepthStencilDesc a, b;
    EXPECT_EQ(qv_Intern_DepthStencil(a), qv_Intern_DepthStencil(b));
    b.depthFunc = CMP_LESS;
    EXPECT_NE(qv_Intern_DepthStencil(a), qv_Intern_DepthStencil(b));

    const qvDepthStencilState* d = qv_Intern_DepthStencil(a);
    EXPECT_EQ(d->depthEnable, 1);
    EXPECT_EQ(d->depthFunc, CMP_LESSEQUAL);
    EXPECT_EQ(d->depthWrite, 1);
    EXPECT_EQ(d->stencilEnable, 0);
    EXPECT_EQ(d->stencilWriteMask, 0xFFFFFFFFu);
    EXPECT_EQ(d->stencilFail, STENCILOP_KEEP);
    EXPECT_EQ(d->ccwFunc, CMP_ALWAYS);
    qvDepthStencilDesc two;
    two.depthWrite = 2; // only exactly 1 turns writes on
    EXPECT_EQ(qv_Intern_DepthStencil(two)->depthWrite, 0);

    const qvSamplerRecord* s = qv_Intern_Sampler(qvSamplerDesc{});
    EXPECT_EQ(s->borderColour, 0xFFFFFFFFu);
    EXPECT_EQ(s->addressU, TADDRESS_WRAP);
    EXPECT_EQ(s->minFilter, TEXF_LINEAR);
    EXPECT_EQ(s->maxAnisotropy, 4u);
    EXPECT_EQ(s->maxMipLevel, 0u);
    EXPECT_EQ(qv_Intern_Sampler(qvSamplerDesc{}), s);

    qvSamplerDesc aniso;
    // Anisotropic filtering does not exist between mip levels, so the mip filter becomes linear
    // even where the capability is present; without it the other filters fall back to linear as
    // well.
    aniso.minFilter = aniso.magFilter = aniso.mipFilter = TEXF_ANISOTROPIC;
    // The minimum level of detail becomes the highest-resolution mip level allowed, and fractions
    // are cut toward zero: 2.7 gives 2 and -1.6 gives -1, where rounding down would give -2.
    aniso.minLod = 2.7f;
    aniso.mipBias = -1.6f;
    const qvSamplerRecord withCaps = qv_Sampler_FromDesc(aniso, true);
    const qvSamplerRecord without = qv_Sampler_FromDesc(aniso, false);
    EXPECT_EQ(withCaps.minFilter, TEXF_ANISOTROPIC);
    EXPECT_EQ(withCaps.mipFilter, TEXF_LINEAR);
    EXPECT_EQ(without.magFilter, TEXF_LINEAR);
    EXPECT_EQ(withCaps.maxMipLevel, 2u);
    EXPECT_EQ(withCaps.mipBias, -1);

    qvOutputStateDesc o;
    o.hasBlend = true;
    const qvOutputStateRecord* out = qv_Intern_OutputState(o);
    EXPECT_EQ(out, qv_Intern_OutputState(o));
    // The blend part is interned in its own right, so output records with equal blends point to
    // the same blend record.
    EXPECT_EQ(out->blend, qv_Intern_Blend(o.blend));
}

TEST(Interning, BlendKeyPacksTheFields)
{
    // Fields start at bit 0 for the source factor, 5 for the destination, 10 for the operation, 13
    // and 18 for the alpha factors, 23 for the alpha operation and 31 for the last flag. The first
    // case gives 0x44422; its alpha operation of -1 adds no bits, yet its alpha factors are still
    // packed. Values outside the known ones pack as 0: the factor 99, the operation 9 and the
    // alpha operation 7.
    struct Case {
        qvBlendRecord record;
        uint32_t key;
    } cases[] = {
        {{BLEND_ONE, BLEND_ZERO, BLENDOP_ADD, BLEND_ONE, BLEND_ZERO, -1, 0}, 2u | 1u << 5 | 1u << 10 | 2u << 13 | 1u << 18},
        {{BLEND_BLENDFACTOR, BLEND_INVBLENDFACTOR, BLENDOP_MAX, BLEND_SRCALPHASAT, 99, 5, 1}, 12u | 13u << 5 | 5u << 10 | 11u << 13 | 0u << 18 | 5u << 23 | 1u << 31},
        {{BLEND_SRCALPHA, BLEND_INVSRCALPHA, 9, BLEND_SRCALPHA, BLEND_INVSRCALPHA, 7, 0}, 5u | 6u << 5 | 5u << 13 | 6u << 18},
    };
    for (const Case& c : cases) EXPECT_EQ(qv_BlendRecord_Key(c.record), c.key) << std::hex << c.key;
}

TEST(RenderLock, NestsAndIgnoresAnUnlockTooMany)
{
    qv_RenderLock_Create();
    EXPECT_EQ(qv_RenderLock_Owner(), -1);
    // The lock call returns the calling thread's number, the same one the owner query reports
    // while the lock is held; -1 means that nobody holds it.
    const int32_t self = qvGfxLock();
    qvGfxLock();
    qvGfxLock();
    EXPECT_EQ(qv_RenderLock_Owner(), self);
    EXPECT_EQ(qv_RenderLock_Depth(), 3);
    for (int i = 0; i < 3; ++i) qvGfxUnlock();
    EXPECT_EQ(qv_RenderLock_Owner(), -1);
    EXPECT_EQ(qv_RenderLock_Depth(), 0);
    // The depth must stay at 0: if it fell to -1, the next lock and unlock would no longer
    // balance.
    qvGfxUnlock();
    EXPECT_EQ(qv_RenderLock_Owner(), -1);
    EXPECT_EQ(qv_RenderLock_Depth(), 0);

    // Another thread waits while this one holds the lock, and its stray unlock changes nothing.
    qvGfxLock();
    std::atomic<bool> entered{false};
    std::thread other([&] {
        // This thread does not own the lock yet, so the unlock must not release the other thread's
        // hold. The guard then blocks until the main thread unlocks, and releases the lock when
        // the lambda ends.
        qvGfxUnlock();
        GfxLockGuard guard;
        entered = true;
    });
    // Gives the other thread time to reach the lock. If it starts late, the two checks below still
    // hold.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(entered.load());
    EXPECT_EQ(qv_RenderLock_Depth(), 1);
    // Must come before the join, since the other thread cannot finish while it waits for this
    // lock.
    qvGfxUnlock();
    other.join();
    EXPECT_TRUE(entered.load());
    EXPECT_EQ(qv_RenderLock_Owner(), -1);
}

} // namespace

#include "engine/render/RenderUtil.h"

namespace {

TEST(ColourHelpers, GradientAndClearPacking)
{
    // With two entries the colours lie 50 apart on a scale of 100. At 25 the blend is half, 127.5
    // cut to 0x7F in each channel; from 50 on the last colour holds, and below 0 the first.
    const uint32_t table[] = {0xFF000000, 0xFFFFFFFF};
    struct Case {
        float x;
        uint32_t expected;
    } cases[] = {{0.0f, 0xFF000000}, {25.0f, 0xFF7F7F7F}, {50.0f, 0xFFFFFFFF}, {100.0f, 0xFFFFFFFF}, {-5.0f, 0xFF000000}};
    for (const Case& c : cases) EXPECT_EQ(qv_Colour_Gradient(table, 2, c.x), c.expected) << c.x;
    // An empty or null table gives 0, which is fully transparent black.
    EXPECT_EQ(qv_Colour_Gradient(table, 0, 50.0f), 0u);
    EXPECT_EQ(qv_Colour_Gradient(nullptr, 2, 50.0f), 0u);
    // The arguments are red, green, blue and alpha, but alpha lands in the top byte. 2.0 is
    // clamped to 0xFF, and 0.5 is cut to 0x7F.
    EXPECT_EQ(qv_Colour_PackForClear(2.0f, 0.5f, 0.0f, 1.0f), 0xFFFF7F00u);
}

} // namespace

namespace {

// Together the two steps reverse all eight bytes of the pair, so applying the function twice must
// return the input; the second half of the loop checks that.
TEST(KeyWords, EachWordByteReversedAndTheTwoExchanged)
{
    struct Case {
        uint32_t in[2], out[2];
    } cases[] = {
        {{0x11223344u, 0x55667788u}, {0x88776655u, 0x44332211u}},
        {{0x000000FFu, 0x00000000u}, {0x00000000u, 0xFF000000u}},
        {{0xFFFFFFFFu, 0x01000000u}, {0x00000001u, 0xFFFFFFFFu}},
    };
    for (const Case& c : cases) {
        uint32_t out[2] = {};
        qv_SwapKeyWords(c.in, out);
        EXPECT_EQ(out[0], c.out[0]) << std::hex << c.in[0];
        EXPECT_EQ(out[1], c.out[1]) << std::hex << c.in[0];
        uint32_t back[2] = {};
        qv_SwapKeyWords(out, back);
        EXPECT_EQ(back[0], c.in[0]);
        EXPECT_EQ(back[1], c.in[1]);
    }
}

} // namespace

TEST_F(StateCacheTest, WorldMatrixObjectVectorAndDrawColour)
{
    // Makes the shadows forget earlier values, so the uploads below reach this new device even if
    // an earlier test sent the same numbers.
    qv_ResetConstantShadows();
    auto reg = [&](int r) { return std::vector<float>(device.vsConstants[r], device.vsConstants[r] + 4); };
    // A different scale on each axis shows which row or column a result came from.
    const float viewProjection[16] = {2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 0, 0, 0, 1};
    // A null world matrix acts as identity, so registers 12 to 15 receive the view-projection
    // matrix itself.
    qv_SetWorldMatrixConstants(nullptr, viewProjection);
    EXPECT_EQ(reg(12), (std::vector<float>{2, 0, 0, 0}));
    EXPECT_EQ(reg(15), (std::vector<float>{0, 0, 0, 1}));

    // A world matrix placed at (1, 2, 3): the product carries the scaled position in its last row,
    // and registers 9..11 hold the world matrix's columns (position in w).
    qvM34 world = qv_M34_Identity();
    world.P = qv_V3(1, 2, 3);
    qv_SetWorldMatrixConstants(&world, viewProjection);
    EXPECT_EQ(reg(12), (std::vector<float>{2, 0, 0, 0}));
    EXPECT_EQ(reg(13), (std::vector<float>{0, 3, 0, 0}));
    // The position times the scales: 1 * 2, 2 * 3 and 3 * 4.
    EXPECT_EQ(reg(15), (std::vector<float>{2, 6, 12, 1}));
    EXPECT_EQ(reg(9), (std::vector<float>{1, 0, 0, 1}));
    EXPECT_EQ(reg(10), (std::vector<float>{0, 1, 0, 2}));
    EXPECT_EQ(reg(11), (std::vector<float>{0, 0, 1, 3}));
    EXPECT_EQ(qv_CurrentWorldMatrix().P.z, 3.0f);

    // A quarter turn about z at (5, 7, 2): the inverse takes the position back to the origin.
    qvM34 turned = qv_M34_Identity();
    turned.X = qv_V3(0, 1, 0), turned.Y = qv_V3(-1, 0, 0), turned.P = qv_V3(5, 7, 2);
    qv_SetObjectVector(turned);
    // Each component is minus the position dotted with one axis: with X it is -7, with Y it is 5,
    // with the untouched Z it is -2.
    EXPECT_EQ(reg(20), (std::vector<float>{-7, 5, -2, 0}));
    EXPECT_EQ(std::vector<float>(qv_ObjectVector(), qv_ObjectVector() + 4), reg(20));
    const uint64_t sent = Sent(qvGfxCall::vsConstants);
    qv_SetObjectVector(turned);
    EXPECT_EQ(Sent(qvGfxCall::vsConstants), sent); // unchanged: nothing resent

    const float tint[4] = {0.5f, 0.25f, 1.0f, 0.75f};
    qv_SetDrawColour(tint);
    EXPECT_EQ(qv_DrawColour()[1], 0.25f);
    EXPECT_EQ(qv_DrawColour()[3], 0.75f);
    // Null resets the draw colour to opaque white instead of keeping the last tint.
    qv_SetDrawColour(nullptr);
    EXPECT_EQ(std::vector<float>(qv_DrawColour(), qv_DrawColour() + 4), (std::vector<float>{1, 1, 1, 1}));
}

// The ambient-occlusion effects on the OpenGL device under Xvfb: programs 56 and 60 run over
// depth images the tests build give, pixel by pixel, what the same arithmetic gives on the CPU;
// the console command installs either effect; a missing depth image fails the compute without
// stopping the frame; and each effect darkens a 256x256 picture as its reference shows
// (PictureCheck.h).
#include "GLTestWindow.h"
#include "PictureCheck.h"

#include "engine/maths/Random.h"
#include "engine/render/Display.h"
#include "engine/render/PostProcess.h"
#include "engine/render/RenderLock.h"
#include "engine/render/RenderTargets.h"
#include "engine/render/SSAO.h"
#include "engine/render/ShaderCache.h"
#include "engine/system/Console.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>

using namespace QV;

namespace {

// The far plane also scales the depth of the rotated-kernel tests: their images hold z / kFar, and
// the same kFar goes to SetView and turns samples back into camera units in the CPU loop.
constexpr float kNear = 1, kFar = 100;

// A CPU-side copy of an image, row by row with no padding, so v must hold w * h values. At clamps
// both coordinates, so a sample that leaves the picture reads its edge pixel and never indexes
// outside the vector.
struct Field {
    int w = 0, h = 0;
    std::vector<float> v;
    float At(int x, int y) const { return v[size_t(std::clamp(y, 0, h - 1) * w + std::clamp(x, 0, w - 1))]; }
    // Point sampling with clamped addresses at a texture position.
    float Sample(float u, float t) const { return At(int(std::floor(u * float(w))), int(std::floor(t * float(h)))); }
};

// Camera-space depth of a test scene: a wall at 10 with a nearer box and, at the top, sky.
float SceneZ(int x, int y, int size)
{
    // The scene is laid out on a 64x64 grid and scaled to the size asked for: at 256, f is 4, the
    // sky fills rows 0 to 31 and the box spans columns 96 to 159.
    const float f = float(size) / 64.0f;
    // Zero is only a marker. Callers replace it with a large depth before it reaches an image, and
    // ClipDepth turns it into a fixed value.
    if (y < int(8 * f)) return 0; // sky
    // The box stands in front of the wall by 2.2 at its top edge (the wall is at 11.5 in row 24 of
    // 64) and by about 3.4 at its lowest row.
    if (x >= int(24 * f) && x < int(40 * f) && y >= int(24 * f) && y < int(44 * f)) return 9.3f;
    return 10 + float(y) / float(size) * 4; // the wall leans away towards the bottom
}

// The effect and the CPU check must share this matrix, since the check unprojects the depths that
// were made with it.
qvM44 Projection()
{
    qvM44 p;
    qv_M44_SetPerspective(60, kNear, kFar, 1, false, p);
    return p;
}

// Clip depth of a camera-space z through the projection (0.995 for the sky).
float ClipDepth(float z, const qvM44& p)
{
    // This lies above the 0.99 limit in the depth-only check, so sky pixels take the branch that
    // expects no occlusion.
    if (z <= 0) return 0.995f;
    // This is the row vector (0, 0, z, 1) times the matrix, reduced to its z and w terms. x and y
    // are left out as they do not affect those terms in this projection.
    return (z * p.m[2][2] + p.m[3][2]) / (z * p.m[2][3] + p.m[3][3]);
}

// Returns the product of row vector and matrix without dividing by w; callers divide where they
// need a position.
qvV4 Mul(const qvV4& v, const qvM44& m)
{
    qvV4 out;
    qv_V4_MulM44(m, v, out);
    return out;
}

// Each test gets a fresh effect chain on a GL context that is shared between tests. What a test
// installs, binds or creates therefore has to be undone in TearDown, or the next test would start
// with it.
class GLOcclusionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ctx = &qvtest::GLContext::Get();
        // A failed assertion here skips the test body, but TearDown still runs, which is why it
        // checks chain before using it.
        ASSERT_TRUE(ctx->device != nullptr) << "OpenGL device: " << ctx->error;
        qv_RenderLock_Create();
        qv_Shader_SetRequiredPixelLevel(1);
        qvPresentParams params;
        params.width = params.height = 256;
        ASSERT_EQ(qv_Display_UseDevice(ctx->device.get(), params), 0);
        chain = qv_PostProcess_CreateChain();
    }
    void TearDown() override
    {
        // The effect, the chain's depth images and the occlusion texture are let go first, so that
        // nothing still refers to the images when the loop below releases them.
        qv_SSAO_Install(QV_SSAO_NONE);
        if (chain) {
            chain->clipDepthImage = nullptr;
            chain->SetDepthImage(nullptr);
        }
        qv_Render_SetOcclusionTexture(nullptr);
        qv_PostProcess_DestroyChain();
        for (qvImage* i : made) qv_Image_Release(i);
        qv_Render_ReleaseTargets();
        qv_Render_TakeBackBufferReferences();
    }
    // Hands the image to the fixture, which releases it in TearDown. Null passes through
    // unrecorded, so a creation call can be wrapped directly and its result tested afterwards.
    qvImage* Keep(qvImage* i)
    {
        if (i) made.push_back(i);
        return i;
    }
    // A float image holding the field.
    qvImage* FloatImage(const char* name, const Field& f)
    {
        // Float formats are targets only: the rows are written into the target's texture.
        qvImage* image = Keep(qv_Image_Create(name, f.w, f.h, QV_IMAGE_R32F, 0, QV_IMAGE_USE_TARGET));
        // The ASSERT macros need a function that returns void, so the failure is recorded here and
        // the next line leaves by hand.
        EXPECT_NE(image, nullptr);
        if (!image || !image->texture) return nullptr;
        // The source pitch is in bytes: one 4-byte float a pixel, with no gap between rows.
        EXPECT_EQ(image->texture->WriteRect(0, 0, f.w, f.h, f.v.data(), f.w * 4), GFX_OK);
        return image;
    }
    // Reads back an image of four bytes a pixel into a vector without padding, where pixel (x, y)
    // is at y * width + x. Rows are copied one at a time because the locked pitch can be wider
    // than the row.
    std::vector<uint32_t> Pixels(qvImage* image)
    {
        std::vector<uint32_t> out(size_t(image->width) * size_t(image->height));
        EXPECT_EQ(qv_LockImgMap(image, -1, true), 0);
        for (int y = 0; y < image->height; ++y) std::memcpy(&out[size_t(y * image->width)], image->pixels + y * image->pitch, size_t(image->width) * 4);
        qv_Image_Unlock(image, -1);
        return out;
    }
    // Builds a square field; value is called with the column first and the row second.
    Field Fill(int size, const std::function<float(int, int)>& value)
    {
        Field f{size, size, std::vector<float>(size_t(size) * size_t(size))};
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x) f.v[size_t(y * size + x)] = value(x, y);
        return f;
    }
    qvtest::GLContext* ctx = nullptr;
    PPEffectChain* chain = nullptr;
    std::vector<qvImage*> made;
};

} // namespace

TEST_F(GLOcclusionTest, AConsoleCommandInstallsEitherEffect)
{
    ASSERT_EQ(qv_SSAO_RegisterCommand(), 0);
    EXPECT_EQ(qv_SSAO_RegisterCommand(), 0); // once only
    struct Case {
        const char* line;
        bool depthOnly, crysis;
    };
    // The cases run in this order on one chain, so each starts from the effect the last one left.
    // The unknown word comes after "depth" and must end with the depth-only effect in place.
    const Case cases[] = {{"qv_SSAO crysis", false, true}, {"qv_SSAO depth", true, false}, {"qv_SSAO nonsense", true, false}, {"qv_SSAO off", false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        qv_Console_Execute(c.line);
        // A dynamic_cast of a null pointer gives null, so the "off" line passes both checks with
        // no effect installed.
        EXPECT_EQ(dynamic_cast<SSAO_DepthOnly*>(chain->installedEffect) != nullptr, c.depthOnly);
        EXPECT_EQ(dynamic_cast<SSAO_Crysis*>(chain->installedEffect) != nullptr, c.crysis);
        EXPECT_EQ(chain->occlusionEffect(), chain->installedEffect);
        EXPECT_EQ(qv_SSAO_Installed(), chain->installedEffect);
    }
}

TEST_F(GLOcclusionTest, ProgramFiftySixGivesTheDepthOnlyOcclusionOfEachPixel)
{
    const int size = 64;
    const qvM44 proj = Projection();
    // Sky becomes 1000 here, so a sample that lands on it gives a large negative term, about (10 -
    // 1000) / 2 * 1.5 = -742, which wipes out the occlusion found in the other directions.
    const Field z = Fill(size, [&](int x, int y) { return SceneZ(x, y, size) > 0 ? SceneZ(x, y, size) : 1000.0f; });
    // Two images describe the same scene: clip depth gives back each pixel's position, and linear
    // depth is what the sphere samples are compared with.
    const Field clip = Fill(size, [&](int x, int y) { return ClipDepth(SceneZ(x, y, size), proj); });
    chain->clipDepthImage = FloatImage("clip depth", clip);
    chain->SetDepthImage(FloatImage("linear depth", z));
    qvViewport view;
    view.width = view.height = size;
    SSAO_DepthOnly effect;
    effect.SetView(&view, proj);
    // Full scale and no blur keep one output pixel for each input pixel, which the comparison
    // below depends on.
    effect.scale = 1;
    // With this mode the test expects a local map and no global one.
    effect.mode = 1;
    effect.blur = false;
    // The CPU loop repeats these radii as literals, the sphere offset times 1 and the depth
    // difference over 2, so both places have to change together.
    effect.localRadii[0] = 1;
    effect.localRadii[1] = 2;
    qvImage* target = Keep(qv_Image_Create("target", size, size, QV_IMAGE_ARGB8888, 0, QV_IMAGE_USE_TARGET));
    qv_Render_SetTargets(&target, 1, nullptr);
    qv_Display_BeginScene();
    ASSERT_TRUE(effect.Calculate());
    qv_Display_EndScene();
    ASSERT_NE(effect.localOcclusion(), nullptr);
    EXPECT_EQ(effect.globalOcclusion(), nullptr);
    // The image set on the chain is used as it is, not a converted copy.
    EXPECT_EQ(effect.linearDepth(), chain->depthImage());

    qvM44 inverse;
    ASSERT_TRUE(qv_M44_InvertInto(proj, inverse));
    qvImage* out = effect.localOcclusion();
    ASSERT_EQ(qv_LockImgMap(out, -1, true), 0);
    int close = 0, total = 0, sky = 0, darkened = 0;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            // The occlusion map is read as one float a pixel.
            float got;
            std::memcpy(&got, out->pixels + y * out->pitch + x * 4, 4);
            // Texture positions are taken at pixel centres: column 0 of 64 is at 0.0078125.
            const float u = (float(x) + 0.5f) / float(size), v = (float(y) + 0.5f) / float(size);
            const float depth = clip.At(x, y);
            float want = 1;
            if (depth < 0.99f) {
                // Texture space runs down and clip space runs up, hence 1 - v * 2: v = 0 is the
                // top at +1. The result is homogeneous and is divided by w in the next steps.
                qvV4 p = Mul(qvV4{u * 2 - 1, 1 - v * 2, depth, 1}, inverse);
                float sum = 0;
                for (const auto& d : qv_SSAO_SphereDirections) {
                    const qvV4 q{p.x / p.w + d[0] * 1, p.y / p.w + d[1] * 1, p.z / p.w + d[2] * 1, 1};
                    // The offset point goes back through the projection to find which pixel of the
                    // linear depth covers it.
                    const qvV4 s = Mul(q, proj);
                    const float su = s.x / s.w * 0.5f + 0.5f, sv = 1 - (s.y / s.w * 0.5f + 0.5f);
                    // Positive means that the point lies behind the visible surface, so that
                    // direction is blocked. The unit is the second radius: 1.7 behind gives 0.85.
                    float o = (q.z - z.Sample(su, sv)) / 2;
                    // Open directions weigh half as much again, so they cancel more of the
                    // occlusion than a plain average would.
                    if (o <= 0) o *= 1.5f;
                    // A surface more than 2 in front of the point is taken as unrelated and does
                    // not darken it: 2.4 gives 1.2, which becomes 0.
                    if (o > 1) o = 0;
                    sum += o;
                }
                // The sum is averaged over eight directions and squared as openness: a sum of 2
                // gives a = 0.25 and 0.75 * 0.75 = 0.5625.
                const float a = std::clamp(sum / 8, 0.0f, 1.0f);
                want = (1 - a) * (1 - a);
            } else {
                // Only exact 1.0 counts for the sky, and all eight of its rows must give it.
                sky += got == 1.0f;
            }
            darkened += got < 0.99f;
            close += std::fabs(got - want) < 2e-3f;
            ++total;
        }
    qv_Image_Unlock(out, -1);
    // Of 4096 pixels, 4014 must agree. The rest is room for samples on a texel border, which
    // rounding can send to either neighbour.
    EXPECT_GE(close, total * 98 / 100) << close << " of " << total;
    EXPECT_EQ(sky, size * 8);
    EXPECT_GT(darkened, 16); // the wall round the box is darkened
}

TEST_F(GLOcclusionTest, ProgramSixtyGivesTheRotatedKernelOcclusionOfEachPixel)
{
    const int size = 64;
    // Depth is stored as a fraction of the far plane, and the sky is put at 90, so 0.9.
    const Field depth = Fill(size, [&](int x, int y) { return (SceneZ(x, y, size) > 0 ? SceneZ(x, y, size) : 90.0f) / kFar; });
    chain->SetDepthImage(FloatImage("linear depth", depth));
    qvViewport view;
    view.width = view.height = size;
    SSAO_Crysis effect;
    effect.SetView(&view, kFar);
    effect.scale = 1;
    effect.blur = false;
    // The CPU loop repeats these settings: 0.02 is the starting length, 0.5 the fade factor and
    // power 2 the exponent 1 / 2.
    effect.offsetScale = 0.02f;
    effect.distanceFade = 0.5f;
    effect.power = 2;
    effect.rotationSeed = 7;
    qv_Display_BeginScene();
    ASSERT_TRUE(effect.Calculate());
    qv_Display_EndScene();
    ASSERT_NE(effect.rotationTexture(), nullptr);
    EXPECT_EQ(effect.rotationTexture()->name, "random4x4");
    EXPECT_EQ(qv_Render_OcclusionTexture(), effect.occlusion());

    // The rotation texture's colours, drawn as the fill draws them.
    qvRandomGenerator g;
    // The seed must equal rotationSeed, and the draws must follow the same order: row by row,
    // texel by texel, four to a texel.
    qv_Rng_Seed(7, g);
    float rotation[4][4][3];
    for (auto& row : rotation)
        for (auto& texel : row) {
            // The fourth byte is not used below, but it has to be drawn to keep the sequence in
            // step.
            uint8_t c[4];
            // A draw is scaled to 0 to 255 and cut to a whole number: 16383 gives 127, which the
            // next line turns into about -0.004.
            for (uint8_t& b : c) b = uint8_t(float(qv_Rng_Draw(g)) / 32767.0f * 255.0f);
            for (int k = 0; k < 3; ++k) texel[k] = float(c[k]) / 255.0f * 2 - 1;
        }
    // These are the corners of a cube. The factor 0.57735026 in the loop is 1 / sqrt(3) and brings
    // them to unit length.
    static const float corners[8][3] = {{-1, -1, -1}, {-1, -1, 1}, {-1, 1, -1}, {-1, 1, 1}, {1, -1, -1}, {1, -1, 1}, {1, 1, -1}, {1, 1, 1}};
    const std::vector<uint32_t> got = Pixels(effect.occlusion());
    int close = 0, varied = 0;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const float u = (float(x) + 0.5f) / float(size), v = (float(y) + 0.5f) / float(size);
            // The 4x4 rotations repeat across the picture: pixel (5, 2) takes rotation[2][1].
            const float* r = rotation[y % 4][x % 4];
            // The three rows built from r turn the z axis into r, so k = (0, 0, 1) comes out as r.
            // The lower bound avoids a division by zero when r[2] is -1.
            const float h = 1 / std::max(1 + r[2], 0.0001f);
            const float m0[3] = {h * r[1] * r[1] + r[2], -h * r[1] * r[0], -r[0]};
            const float m1[3] = {-h * r[1] * r[0], h * r[0] * r[0] + r[2], -r[1]};
            const float m2[3] = {r[0], r[1], r[2]};
            const float P = depth.At(x, y) * kFar;
            float len = 0.02f, access = 0;
            for (int i = 0; i < 24; ++i) {
                // The length grows by a tenth before each sample, from 0.022 for the first to
                // about 0.197 for the last, so the 24 samples go three times round the corners at
                // rising distances.
                len *= 1 + 2.4f / 24;
                const float* c = corners[i % 8];
                const float k[3] = {c[0] * 0.57735026f * len, c[1] * 0.57735026f * len, c[2] * 0.57735026f * len};
                float o[3];
                for (int j = 0; j < 3; ++j) o[j] = k[0] * m0[j] + k[1] * m1[j] + k[2] * m2[j];
                // The depth offset grows with the pixel's own depth: at P = 10, an offset of 0.05
                // gives 11. The x and y offsets are added in texture units, without that scaling.
                const float sz = P + o[2] * P * 2;
                const float S = depth.Sample(u + o[0], v + o[1]) * kFar;
                // Measures how far the sampled surface stands in front of the pixel, relative to
                // its own depth, and pulls the sample towards a neutral 0.5. With P = 12.5 and S =
                // 9.3 it is 0.34, so a miss counts 0.17 instead of 0.
                const float invalid = std::clamp((P - S) / std::max(S, 1e-6f), 0.0f, 1.0f);
                const float hit = S > sz ? 1.0f : 0.0f;
                access += hit + (0.5f - hit) * invalid;
            }
            const float A = access / 24;
            // Half of the samples open gives 0.75, and from about 0.62 upwards the result is
            // already full white.
            float col = std::clamp(A * A + A, 0.0f, 1.0f);
            col = std::clamp(col - 0.0f, 0.0f, 1.0f) / 1.0f;
            col = std::pow(col, 0.5f);
            // Distance fades the effect towards white: a pixel at depth 10 moves 5 percent of the
            // way, one at the far plane half of it.
            col = col + (1 - col) * std::clamp(P * 0.5f / kFar, 0.0f, 1.0f);
            const int want = int(std::lround(col * 255));
            const int red = int((got[size_t(y * size + x)] >> 16) & 0xFF);
            close += std::abs(red - want) <= 2;
            varied += red != int((got[0] >> 16) & 0xFF);
        }
    EXPECT_GE(close, size * size * 97 / 100) << close;
    // Guards against a flat picture by requiring some pixel to differ from the first one.
    EXPECT_GT(varied, 0);
}

TEST_F(GLOcclusionTest, WithoutADepthImageTheComputeFailsAndTheFrameGoesOn)
{
    qvViewport view;
    view.width = view.height = 64;
    ASSERT_TRUE(qv_SSAO_Install(QV_SSAO_CRYSIS));
    auto* crysis = dynamic_cast<SSAO_Crysis*>(qv_SSAO_Installed());
    ASSERT_NE(crysis, nullptr);
    crysis->SetView(&view, kFar);
    chain->SetDepthImage(nullptr);
    qv_Display_BeginScene();
    // The chain's call returns nothing to the test, so the outcome is read from the effect
    // afterwards.
    chain->ComputeOcclusion();
    EXPECT_FALSE(crysis->LastComputeOk());
    crysis->SetView(nullptr, kFar);
    EXPECT_FALSE(crysis->Calculate());
    // Installing the other effect replaces the first one, so the crysis pointer must not be used
    // after this line.
    ASSERT_TRUE(qv_SSAO_Install(QV_SSAO_DEPTH_ONLY));
    auto* depthOnly = dynamic_cast<SSAO_DepthOnly*>(qv_SSAO_Installed());
    depthOnly->SetView(&view, Projection());
    chain->ComputeOcclusion();
    EXPECT_FALSE(depthOnly->LastComputeOk());
    // Mode 0 asks for no occlusion map, so the call succeeds although the depth image is still
    // missing.
    depthOnly->mode = 0;
    EXPECT_TRUE(depthOnly->Calculate());
    // The frame's own work still draws.
    qvImage* target = Keep(qv_Image_Create("target", 64, 64, QV_IMAGE_ARGB8888, 0, QV_IMAGE_USE_TARGET));
    qv_Render_SetTargets(&target, 1, nullptr);
    // The scene begun before the failing computes is still open, and this clear has to reach the
    // target inside it.
    EXPECT_EQ(ctx->device->Clear(CLEAR_TARGET, 0xFF336699, 1.0f, 0), GFX_OK);
    qv_Display_EndScene();
    EXPECT_EQ(Pixels(target)[0] & 0xFFFFFF, 0x336699u);
}

TEST_F(GLOcclusionTest, EachEffectDarkensThePictureAsItsReferenceShows)
{
    const int size = 256;
    const qvM44 proj = Projection();
    const Field z = Fill(size, [&](int x, int y) { return SceneZ(x, y, size) > 0 ? SceneZ(x, y, size) : 1000.0f; });
    const Field clip = Fill(size, [&](int x, int y) { return ClipDepth(SceneZ(x, y, size), proj); });
    // The same scene for the rotated kernel: sky at 1000 is cut to 90 before scaling, so it is
    // stored as 0.9.
    const Field normalised = Fill(size, [&](int x, int y) { return std::min(z.At(x, y), 90.0f) / kFar; });
    qvViewport view;
    view.width = view.height = size;
    struct Case {
        const char* name;
        bool crysis;
    };
    for (const Case c : {Case{"occlusion_depth_only", false}, Case{"occlusion_crysis", true}}) {
        SCOPED_TRACE(c.name);
        qvImage* picture = Keep(qv_Image_Create(c.name, size, size, QV_IMAGE_ARGB8888, 0, QV_IMAGE_USE_TARGET));
        qv_Render_SetTargets(&picture, 1, nullptr);
        qv_Display_BeginScene();
        ASSERT_EQ(ctx->device->Clear(CLEAR_TARGET, 0xFFD0C8B0, 1.0f, 0), GFX_OK);
        if (c.crysis) {
            chain->SetDepthImage(FloatImage("normalised depth", normalised));
            SSAO_Crysis effect;
            effect.SetView(&view, kFar);
            // Only the sample offset is set; scale, blur and the other settings stay at their
            // defaults, so the reference depends on those too.
            effect.offsetScale = 0.01f;
            ASSERT_TRUE(effect.Calculate());
            // Calculate draws into targets of its own, so the picture is bound again before the
            // composite darkens it.
            qv_Render_SetTargets(&picture, 1, nullptr);
            effect.Composite();
        } else {
            chain->clipDepthImage = FloatImage("clip depth", clip);
            chain->SetDepthImage(FloatImage("linear depth", z));
            SSAO_DepthOnly effect;
            effect.SetView(&view, proj);
            ASSERT_TRUE(effect.Calculate());
        }
        qv_Display_EndScene();
        const std::vector<uint32_t> got = Pixels(picture);
        const std::string reference = std::string(BRANNOC_SOURCE_DIR) + "/tests/engine/render/references/" + c.name + ".png";
        const char* update = std::getenv("BRANNOC_UPDATE_REFERENCES");
        // Only the value 1 rewrites the references. The loop then goes on to the next case without
        // comparing, so one run renews both pictures.
        if (update && std::string(update) == "1") {
            ASSERT_TRUE(qvtest::WritePng(reference, got, size, size, false));
            continue;
        }
        std::vector<uint32_t> want;
        int w = 0, h = 0;
        ASSERT_TRUE(qvtest::ReadPng(reference, want, w, h)) << "no reference picture " << reference;
        ASSERT_EQ(w, size);
        ASSERT_EQ(h, size);
        // Alpha is forced to opaque on both sides, so only colour decides the comparison.
        for (uint32_t& p : want) p |= 0xFF000000u;
        std::vector<uint32_t> opaque = got;
        for (uint32_t& p : opaque) p |= 0xFF000000u;
        const qvtest::PictureResult result = qvtest::ComparePicture(opaque, want, size, size, {}, c.name);
        EXPECT_TRUE(result.passed) << result.message;
    }
}

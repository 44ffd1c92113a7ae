// The movie shader: it compiles through the render pipeline, and its arithmetic turns our colour
// bars back into BT.601's RGB.
#include "engine/scene/MovieShader.h"

#include "engine/render/ShaderCompiler.h"
#include "platform/movie/MovieWriter.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace QV;
using namespace QV::MovieDecoder;

namespace {

TEST(MovieShader, CompilesAsAPixelShaderSamplingThreePlanes)
{
    qvShaderCode code;
    std::string error;
    ASSERT_TRUE(ShaderCompiler::Compile(MovieShaderSource(), qvShaderStage::pixel, "ps_main", {}, nullptr, code, error))
        << error;
    // A sampler that the shader does not use could drop out of the generated GLSL, so finding the
    // three names shows that each plane is still read.
    for (const char* sampler : {"qv_s0", "qv_s1", "qv_s2"}) {
        EXPECT_NE(code.glsl.find(sampler), std::string::npos) << sampler;
    }
}

TEST(MovieShader, BarsComeBackAsTheirRgbAndTheMultiplierScales)
{
    const int rgb[8][3] = {{255, 255, 255}, {255, 255, 0}, {0, 255, 255}, {0, 255, 0}, {255, 0, 255}, {255, 0, 0}, {0, 0, 255}, {0, 0, 0}};
    const float unity[4] = {1, 1, 1, 1};
    const float half[4] = {0.5f, 0.5f, 0.5f, 1};
    for (int bar = 0; bar < 8; ++bar) {
        uint8_t y, cb, cr;
        qv_MovieSource_BarYCbCr(bar, y, cb, cr);
        float full[4], halved[4];
        // The bar function hands out Cb before Cr, but MovieShaderColour takes Cr first; passing
        // them the other way round would swap the chroma and spoil the red and blue bars.
        MovieShaderColour(y, cr, cb, unity, full);
        MovieShaderColour(y, cr, cb, half, halved);
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(std::lround(full[i] * 255.0f), rgb[bar][i], 3) << "bar " << bar << " channel " << i;
            // Half of 255 is 127.5, kept as a double, so a tolerance of 3 accepts 125 to 130 here.
            EXPECT_NEAR(std::lround(halved[i] * 255.0f), rgb[bar][i] / 2.0, 3) << "bar " << bar << " channel " << i;
        }
        EXPECT_EQ(full[3], 1.0f);
    }
}

} // namespace

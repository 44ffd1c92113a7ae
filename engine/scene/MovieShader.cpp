/*
 * Writes one colour matrix out twice, as HLSL text for the GPU and as float tables for a C++
 * function that does the same sum. A changed constant must change in both places, or the two
 * results drift apart.
 */
#include "engine/scene/MovieShader.h"

#include <algorithm>

namespace QV::MovieDecoder {

namespace {

// BT.601 limited range: Y' from 16..235 and Cr, Cb from 16..240 around 128, as sampled (/255).
constexpr float kLuma = 1.164123535f;
constexpr float kCr[3] = {1.595794678f, -0.813476563f, 0.0f};
constexpr float kCb[3] = {0.0f, -0.391448975f, 2.017822266f};
constexpr float kOffset[3] = {-0.87065506f, 0.529705048f, -1.081668854f};

} // namespace

const char* MovieShaderSource()
{
    return "sampler2D YPlane : register(s0);\n"
           "sampler2D CrPlane : register(s1);\n"
           "sampler2D CbPlane : register(s2);\n"
           "float4 ColourMultiplier : register(c0);\n"
           "float4 ps_main(float2 uv : TEXCOORD0) : COLOR\n"
           "{\n"
           "    float y = tex2D(YPlane, uv).a;\n"
           "    float cr = tex2D(CrPlane, uv).a;\n"
           "    float cb = tex2D(CbPlane, uv).a;\n"
           "    float3 c = y * 1.164123535 + cr * float3(1.595794678, -0.813476563, 0.0)\n"
           "             + cb * float3(0.0, -0.391448975, 2.017822266)\n"
           "             + float3(-0.87065506, 0.529705048, -1.081668854);\n"
           "    return float4(c, 1.0) * ColourMultiplier;\n"
           "}\n";
}

void MovieShaderColour(uint8_t y, uint8_t cr, uint8_t cb, const float multiplier[4], float out[4])
{
    const float fy = y / 255.0f, fr = cr / 255.0f, fb = cb / 255.0f;
    // With Cr and Cb at 128, Y 16 gives red 0.0730 + 0.8010 - 0.8707 = 0.0034, close to black, and
    // Y 235 gives about 1.003, which the clamp brings down to 1.
    for (int i = 0; i < 3; ++i) {
        const float c = fy * kLuma + fr * kCr[i] + fb * kCb[i] + kOffset[i];
        out[i] = std::clamp(c * multiplier[i], 0.0f, 1.0f);
    }
    out[3] = std::clamp(multiplier[3], 0.0f, 1.0f);
}

} // namespace QV::MovieDecoder

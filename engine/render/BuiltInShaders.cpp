// The HLSL texts of the built-in pixel shaders and the screen-space vertex shaders. The pixel
// shaders are selected by slot number by the 2-D queue, the post effects and the special passes;
// each reads what it needs of one shared input layout (colours and texture coordinate sets), and
// every slot but 44 defines DECLARE_SAMPLER.
#include "engine/render/ShaderCache.h"

#include <string>

namespace {

// The table joins these pieces as adjacent string literals, so the C++ preprocessor never sees
// DECLARE_SAMPLER; the shader compiler expands it and pastes the slot onto the letter s.
// DECLARE_SAMPLER(Tex, 0) becomes sampler2D Tex : register(s0). The newline that ends the define
// is needed, or the struct would become part of the macro. A text takes this head once, since a
// second copy would define PS_INPUT again; slots with other inputs spell out their own struct
// instead.
#define QV_PS_HEAD                                                              \
    "#define DECLARE_SAMPLER(name, slot) sampler2D name : register(s##slot);\n" \
    "struct PS_INPUT {\n"                                                       \
    "    float4 Col : COLOR0;\n"                                                \
    "    float4 Spec : COLOR1;\n"                                               \
    "    float2 Tex0 : TEXCOORD0;\n"                                            \
    "    float2 Tex1 : TEXCOORD1;\n"                                            \
    "};\n"

// Brings the head with it, so a text starts with this or with QV_PS_HEAD, not with both. Sampler
// s0 is taken here; further samplers in a text start at s1, as Mask, LinearDepth and Bloom do in
// the slots that need them.
#define QV_PS_TEX QV_PS_HEAD "DECLARE_SAMPLER(Tex, 0)\n"
// Takes s0 and s1, so a third sampler goes to s2, as LightMap does in slots 25 and 26. The slots
// built on this read Tex2 at In.Tex1, except 70 and 71, which sample it at (0.5, 0.5) and so get
// one value for the whole picture.
#define QV_PS_TEX2 QV_PS_TEX "DECLARE_SAMPLER(Tex2, 1)\n"

// Eight taps at eight coordinate sets, for the dynamic gamma blur.
#define QV_PS_BLUR8                                                                                                                \
    "#define DECLARE_SAMPLER(name, slot) sampler2D name : register(s##slot);\n"                                                    \
    "DECLARE_SAMPLER(Tex, 0)\n"                                                                                                    \
    "struct PS_INPUT { float2 T0 : TEXCOORD0; float2 T1 : TEXCOORD1; float2 T2 : TEXCOORD2; float2 T3 : TEXCOORD3;\n"              \
    "                  float2 T4 : TEXCOORD4; float2 T5 : TEXCOORD5; float2 T6 : TEXCOORD6; float2 T7 : TEXCOORD7; };\n"           \
    "float4 Blur(PS_INPUT In) {\n"                                                                                                 \
    "    return tex2D(Tex, In.T0) * 0.0625 + tex2D(Tex, In.T1) * 0.0625 + tex2D(Tex, In.T2) * 0.125 + tex2D(Tex, In.T3) * 0.25\n"  \
    "         + tex2D(Tex, In.T4) * 0.25 + tex2D(Tex, In.T5) * 0.125 + tex2D(Tex, In.T6) * 0.0625 + tex2D(Tex, In.T7) * 0.0625;\n" \
    "}\n"

// Offsets from c0 and weights from c16, for the sample-pattern filters.
#define QV_PS_TAPS QV_PS_TEX "float4 g_avSampleOffsets[16] : register(c0);\nfloat4 g_avSampleWeights[16] : register(c16);\n"

// Uses the vertex colour as picture controls instead of as a tint: red is saturation (0 grey, 1
// unchanged), green scales brightness and alpha multiplies the texture's alpha. The grey weights
// add up to 1, so grey pixels keep their level at any saturation. For a red texel (1, 0, 0) with
// red at 0.5 and green at 1, grey is 0.3 and the result is (0.65, 0.15, 0.15). It declares no
// samplers, so it can follow any of the sampler or Yuv pieces, but must come before QV_PS_MAIN.
#define QV_PS_YUV_CONTROL \
    "float4 Control(float4 tc, float4 col) {\n    float grey = dot( tc.rgb, float3(0.3f,0.5f,0.2f) );\n    return float4(lerp(float3(grey, grey, grey), tc.rgb, col.r) * col.g, col.a * tc.a);\n}\n"

// Converts a picture held in three single-channel textures to RGB. Luma runs from 16 to 235 out of
// 255, so 16/256 is taken off and the rest stretched by 1.164: 235 gives (0.9216 - 0.0625) *
// 1.164, almost exactly 1. The two colour planes are centred on 0.5, so a value of 0.5 in both
// leaves a pure grey. One coordinate serves all three planes, whatever their sizes. Alpha comes
// out as 1, and samplers 0 to 2 are used, which is why slots 42 and 48 put their mask at s3.
#define QV_PS_YUV3                                                                                          \
    QV_PS_HEAD "DECLARE_SAMPLER(YTexture, 0)\nDECLARE_SAMPLER(UTexture, 1)\nDECLARE_SAMPLER(VTexture, 2)\n" \
               "float4 Yuv(float2 uv) {\n"                                                                  \
               "    float y = (tex2D(YTexture, uv).r - 16.f / 256.f) * 1.164f;\n"                           \
               "    float u = tex2D(UTexture, uv).r - 0.5f;\n"                                              \
               "    float v = tex2D(VTexture, uv).r - 0.5f;\n"                                              \
               "    return float4(y + 1.596f * v, y - 0.391f * u - 0.813f * v, y + 2.018f * u, 1.0f);\n"    \
               "}\n"

// The same conversion for a single texture that holds V in red, luma in green and U in blue. The
// offsets come off in one subtraction, then the scaled luma is copied to all three channels before
// the colour parts are added. A texel of (0.75, 0.5, 0.5) becomes (0.25, 0.4375, 0), luma 0.509,
// and the result is about (0.908, 0.306, 0.509). Mask is already declared here at s1, so slots 41
// and 47 use it without declaring it again.
#define QV_PS_YUV_PACKED                                                                     \
    QV_PS_HEAD "DECLARE_SAMPLER(Tex, 0)\nDECLARE_SAMPLER(Mask, 1)\n"                         \
               "float4 Yuv(float2 uv) {\n"                                                   \
               "    float4 Tex = tex2D(Tex, uv) - float4 (0.5f, 16.f / 256.f, 0.5f, 0.f);\n" \
               "    float4 col = Tex.ggga *1.164f;\n"                                        \
               "    col.r +=  Tex.r * 1.596f;\n"                                             \
               "    col.g += -Tex.b * 0.391f -Tex.r * 0.813f;\n"                             \
               "    col.b +=  Tex.b * 2.018f;\n"                                             \
               "    col.a = 1.0f;\n"                                                         \
               "    return col;\n"                                                           \
               "}\n"

// Opens the entry function but does not close it: each table entry supplies the body and the final
// brace. Helper functions, constants and extra samplers must stand before this piece, because
// anything after it is inside the function.
#define QV_PS_MAIN "float4 ps_main(PS_INPUT In) : COLOR {\n"

const char* const g_pixel[QV_BUILTIN_PIXEL_SHADERS] = {
    /* 0 */ QV_PS_HEAD QV_PS_MAIN "    return float4(In.Col.rgb * 2.0, In.Col.a);\n}\n",
    /* 1 */ QV_PS_TEX QV_PS_MAIN "    return tex2D(Tex, In.Tex0);\n}\n",
    /* 2 */ QV_PS_TEX QV_PS_MAIN "    float4 c = tex2D(Tex, In.Tex0) * In.Col;\n    c.rgb *= 2.0;\n    return c;\n}\n",
    /* 3 */ QV_PS_TEX QV_PS_MAIN "    return float4(tex2D(Tex, In.Tex0).rgb * In.Col.rgb * 2.0, 0.0);\n}\n",
    /* 4 */ QV_PS_TEX QV_PS_MAIN "    return float4(tex2D(Tex, In.Tex0).rgb * In.Col.rgb * 2.0, In.Col.a);\n}\n",
    /* 5 */ QV_PS_TEX2 QV_PS_MAIN "    return tex2D(Tex, In.Tex0) - tex2D(Tex2, In.Tex1);\n}\n",
    /* 6 */ QV_PS_TEX2 QV_PS_MAIN "    return tex2D(Tex, In.Tex0) + tex2D(Tex2, In.Tex1);\n}\n",
    /* 7 */ QV_PS_TEX2 QV_PS_MAIN "    return tex2D(Tex, In.Tex0) * tex2D(Tex2, In.Tex1);\n}\n",
    /* 8 */ QV_PS_BLUR8 QV_PS_MAIN "    float4 c = Blur(In);\n    return c * (1.0 - c.a);\n}\n",
    /* 9 */ QV_PS_BLUR8 QV_PS_MAIN "    return Blur(In);\n}\n",
    /* 10 */ QV_PS_TEX QV_PS_MAIN "    return float4(tex2D(Tex, In.Tex0).rgb, In.Col.a);\n}\n",
    /* 11 */ QV_PS_TEX2 QV_PS_MAIN "    float4 c = tex2D(Tex, In.Tex0) * In.Col - tex2D(Tex2, In.Tex1) * In.Col.a;\n    return float4(c.rgb + In.Spec.rgb, 1.0);\n}\n",
    /* 12 */ QV_PS_TEX QV_PS_MAIN "    float4 c = tex2D(Tex, In.Tex0);\n    return float4(c.rgb * In.Col.rgb * 2.0, c.a);\n}\n",
    /* 13 */ QV_PS_TEX2 QV_PS_MAIN "    float4 c = (tex2D(Tex, In.Tex0) * In.Col - tex2D(Tex2, In.Tex1)) * 2.0;\n    return float4(c.rgb + In.Spec.rgb, 1.0 - In.Col.a);\n}\n",
    /* 14 */ QV_PS_TEX QV_PS_MAIN "    float4 c = tex2D(Tex, In.Tex0);\n    return float4(c.rgb, c.a * In.Col.a);\n}\n",
    /* 15 */ QV_PS_TEX2 QV_PS_MAIN "    return tex2D(Tex, In.Tex0) * tex2D(Tex2, In.Tex1) * 2.0;\n}\n",
    /* 16 */ QV_PS_TEX QV_PS_MAIN "    return tex2D(Tex, In.Tex0) * In.Col;\n}\n",
    /* 17 */ QV_PS_TEX QV_PS_MAIN "    float4 c = tex2D(Tex, In.Tex0) * In.Col;\n    return float4(c.rgb + In.Spec.rgb, c.a);\n}\n",
    /* 18 */ QV_PS_TEX QV_PS_MAIN "    return float4(tex2D(Tex, In.Tex0).rgb * In.Col.rgb * 2.0, 1.0 - In.Col.a * 0.25);\n}\n",
    /* 19 */ QV_PS_TEX2 QV_PS_MAIN "    return tex2D(Tex, In.Tex0) * tex2D(Tex2, In.Tex1) * 2.0 * In.Col;\n}\n",
    /* 20 */ QV_PS_TEX QV_PS_MAIN "    return float4(tex2D(Tex, In.Tex0).rgb * In.Col.rgb * 2.0 + In.Spec.rgb, In.Col.a);\n}\n",
    /* 21 */ QV_PS_TEX QV_PS_MAIN "    float4 c = tex2D(Tex, In.Tex0);\n    return float4(c.rgb * In.Col.rgb * 2.0 + In.Spec.rgb * 2.0, c.a * In.Col.a);\n}\n",
    /* 22 */ QV_PS_TEX "float4 LumValues : register(c2);\n" QV_PS_MAIN "    float4 c = tex2D(Tex, In.Tex0);\n    float l = dot( LumValues.rgb, c.rgb );\n    return float4(l, l, l, c.a);\n}\n",
    /* 23 */ QV_PS_TEX QV_PS_MAIN "    return tex2D(Tex, In.Tex0);\n}\n",
    /* 24 */ QV_PS_HEAD QV_PS_MAIN "    return float4(In.Col.rgb * 2.0, In.Col.a);\n}\n",
    /* 25 */ QV_PS_TEX2 "DECLARE_SAMPLER(LightMap, 2)\n" QV_PS_MAIN "    float4 n = tex2D(Tex2, In.Tex1);\n    float3 c = lerp(tex2D(Tex, In.Tex0).rgb, n.rgb, n.a) * tex2D(LightMap, In.Tex0).rgb * 2.0;\n    return float4(c * In.Col.rgb, 1.0);\n}\n",
    /* 26 */ QV_PS_TEX2 "DECLARE_SAMPLER(LightMap, 2)\n" QV_PS_MAIN "    float4 n = tex2D(Tex2, In.Tex1);\n    float3 c = lerp(tex2D(Tex, In.Tex0).rgb, n.rgb, n.a) * tex2D(LightMap, In.Tex0).rgb * 2.0;\n    return float4(c, 1.0);\n}\n",
    /* 27 */ QV_PS_TEX QV_PS_MAIN "    return (tex2D(Tex, In.Tex0) * In.Col).rbga;\n}\n",
    /* 28 */ QV_PS_TEX QV_PS_MAIN "    return (tex2D(Tex, In.Tex0) * In.Col).gbra;\n}\n",
    /* 29 */ QV_PS_TEX QV_PS_MAIN "    return (tex2D(Tex, In.Tex0) * In.Col).grba;\n}\n",
    /* 30 */ QV_PS_TEX QV_PS_MAIN "    return (tex2D(Tex, In.Tex0) * In.Col).brga;\n}\n",
    /* 31 */ QV_PS_TEX QV_PS_MAIN "    return (tex2D(Tex, In.Tex0) * In.Col).bgra;\n}\n",
    /* 32 */ QV_PS_HEAD QV_PS_MAIN "    return In.Col;\n}\n",
    /* 33 */ QV_PS_HEAD QV_PS_MAIN "    return In.Col;\n}\n",
    /* 34 */ QV_PS_TEX2 QV_PS_MAIN "    return float4(lerp(tex2D(Tex, In.Tex0).rgb, tex2D(Tex2, In.Tex1).rgb, In.Col.a), 1.0);\n}\n",
    /* 35 */ QV_PS_TEX2 QV_PS_MAIN "    return float4(lerp(tex2D(Tex, In.Tex0).rgb, tex2D(Tex2, In.Tex1).rgb, In.Col.a) * In.Col.rgb, 1.0);\n}\n",
    /* 36 */ "#define DECLARE_SAMPLER(name, slot) sampler2D name : register(s##slot);\nstruct PS_INPUT { float2 Depth : TEXCOORD0; };\n" QV_PS_MAIN "    float d = In.Depth.x/In.Depth.y;\n    return float4(d, d, d, d);\n}\n",
    /* 37 */ QV_PS_TEX "DECLARE_SAMPLER(Mask, 1)\n" QV_PS_MAIN "    float4 c = tex2D(Tex, In.Tex0) * In.Col;\n    c.a *= tex2D(Mask, In.Tex1).a;\n    return c;\n}\n",
    /* 38 */ QV_PS_HEAD "float4 ClearColour : register(c0);\n" QV_PS_MAIN "    return ClearColour;\n}\n",
    /* 39 */ "#define DECLARE_SAMPLER(name, slot) sampler2D name : register(s##slot);\nstruct PS_INPUT { float3 Normal : TEXCOORD0; };\n" QV_PS_MAIN "    return float4(normalize(In.Normal)*0.5 + 0.5, 1.0);\n}\n",
    /* 40 */ QV_PS_YUV3 QV_PS_MAIN "    return Yuv(In.Tex0);\n}\n",
    /* 41 */ QV_PS_YUV_PACKED QV_PS_MAIN "    float4 c = Yuv(In.Tex0);\n    c.a = tex2D(Mask, In.Tex1).a;\n    return c;\n}\n",
    /* 42 */ QV_PS_YUV3 "DECLARE_SAMPLER(Mask, 3)\n" QV_PS_MAIN "    float4 c = Yuv(In.Tex0);\n    c.a = tex2D(Mask, In.Tex1).a;\n    return c;\n}\n",
    /* 43 */ QV_PS_TEX "DECLARE_SAMPLER(Mask, 1)\n" QV_PS_MAIN "    float4 c = tex2D(Tex, In.Tex0);\n    c.a = In.Col.a * ceil(tex2D(Mask, In.Tex1).a - In.Col.r);\n    return c;\n}\n",
    /* 44 */ "struct PS_INPUT { float4 Col : COLOR0; };\n" QV_PS_MAIN "    return float4(0.0, 0.0, 0.0, 0.0);\n}\n",
    /* 45 */ QV_PS_TEX QV_PS_YUV_CONTROL QV_PS_MAIN "    return Control(tex2D(Tex, In.Tex0), In.Col);\n}\n",
    /* 46 */ QV_PS_TEX "DECLARE_SAMPLER(Mask, 1)\n" QV_PS_YUV_CONTROL QV_PS_MAIN "    float4 c = Control(tex2D(Tex, In.Tex0), In.Col);\n    c.a *= tex2D(Mask, In.Tex1).a;\n    return c;\n}\n",
    /* 47 */ QV_PS_YUV_PACKED QV_PS_YUV_CONTROL QV_PS_MAIN "    float4 c = Control(Yuv(In.Tex0), In.Col);\n    c.a *= tex2D(Mask, In.Tex1).a;\n    return c;\n}\n",
    /* 48 */ QV_PS_YUV3 "DECLARE_SAMPLER(Mask, 3)\n" QV_PS_YUV_CONTROL QV_PS_MAIN "    float4 c = Control(Yuv(In.Tex0), In.Col);\n    c.a *= tex2D(Mask, In.Tex1).a;\n    return c;\n}\n",
    /* 49 */ QV_PS_TEX QV_PS_MAIN "    return float4(In.Col.rgb, tex2D(Tex, In.Tex0).a * In.Col.a);\n}\n",
    /* 50 */ QV_PS_TEX "float4 ScaleAmount : register(c0);\n" QV_PS_MAIN "    return tex2D(Tex, In.Tex0) * ScaleAmount;\n}\n",
    /* 51 */ QV_PS_TEX "float4 ScaleAmount : register(c0);\n" QV_PS_MAIN "    float n = ScaleAmount.r;\n    float f = ScaleAmount.g;\n    float z = tex2D(Tex, In.Tex0).r;\n    float d = (2.0 * n)/(f + n - z * (f - n));\n    return float4(d, d, d, 1.0);\n}\n",
    /* 52 */ QV_PS_TAPS QV_PS_MAIN "    float4 sum = 0;\n    for (int i = 0; i < 13; i++)\n        sum += g_avSampleWeights[i] * tex2D(Tex, In.Tex0 + g_avSampleOffsets[i].xy);\n    return sum;\n}\n",
    /* 53 */ QV_PS_TEX "DECLARE_SAMPLER(LinearDepth, 1)\nfloat4 g_avSampleOffsets[13] : register(c0);\nfloat4 g_avSampleWeights[13] : register(c16);\nfloat4 threshold : register(c32);\n" QV_PS_MAIN "    float centre = tex2D(LinearDepth, In.Tex0).r;\n    float sum = 0;\n    float total = 0;\n    for (int i = 0; i < 13; i++) {\n        float2 uv = In.Tex0 + g_avSampleOffsets[i].xy;\n        float w = g_avSampleWeights[i].x * saturate(1.0 - abs(tex2D(LinearDepth, uv).r - centre) * threshold.x);\n        sum += w * tex2D(Tex, uv).r;\n        total += w;\n    }\n    float v = total > 0 ? sum / total : tex2D(Tex, In.Tex0).r;\n    return float4(v, v, v, 1.0);\n}\n",
    /* 54 */ QV_PS_TAPS QV_PS_MAIN "    float4 sum = 0;\n    for (int i = 0; i < 16; i++)\n        sum += tex2D(Tex, In.Tex0 + g_avSampleOffsets[i].xy);\n    return sum / 16;\n}\n",
    /* 55 */ QV_PS_TEX "DECLARE_SAMPLER(LinearDepth, 1)\nfloat4 g_avSampleOffsets[16] : register(c0);\nfloat4 threshold : register(c16);\n" QV_PS_MAIN "    float centre = tex2D(LinearDepth, In.Tex0).r;\n    float4 sum = 0;\n    float total = 0;\n    for (int i = 0; i < 16; i++) {\n        float2 uv = In.Tex0 + g_avSampleOffsets[i].xy;\n        float depthDifference = (tex2D(LinearDepth, uv).r - centre) / max(threshold.x, 0.00001);\n        float w = exp(-(depthDifference * depthDifference));\n        sum += w * tex2D(Tex, uv);\n        total += w;\n    }\n    return sum / total;\n}\n",
    /* 56 */ QV_PS_TEX "DECLARE_SAMPLER(LinearDepth, 1)\nfloat4 matInvProj[4] : register(c0);\nfloat4 g_matProj[4] : register(c4);\nfloat4 g_vTuneSSAO : register(c8);\nfloat4 g_vSpherePositions[8] : register(c9);\n" QV_PS_MAIN "    float depth = tex2D(Tex, In.Tex0).r;\n    if (depth >= 0.99) return float4(1.0, 1.0, 1.0, 1.0);\n    float4 c = float4(In.Tex0.x * 2.0 - 1.0, 1.0 - In.Tex0.y * 2.0, depth, 1.0);\n    float4 p = float4(dot(c, matInvProj[0]), dot(c, matInvProj[1]), dot(c, matInvProj[2]), dot(c, matInvProj[3]));\n    p.xyz /= p.w;\n    float sum = 0.0;\n    for (int i = 0; i < 8; i++) {\n        float4 q = float4(p.xyz + g_vSpherePositions[i].xyz * g_vTuneSSAO.x, 1.0);\n        float4 s = float4(dot(q, g_matProj[0]), dot(q, g_matProj[1]), dot(q, g_matProj[2]), dot(q, g_matProj[3]));\n        float2 uv = float2(s.x / s.w * 0.5 + 0.5, 1.0 - (s.y / s.w * 0.5 + 0.5));\n        float o = (q.z - tex2Dlod(LinearDepth, float4(uv, 0.0, 0.0)).r) / g_vTuneSSAO.y;\n        if (o <= 0.0) o *= 1.5;\n        if (o > 1.0) o = 0.0;\n        sum += o;\n    }\n    float a = saturate(sum / 8.0);\n    float r = (1.0 - a) * (1.0 - a);\n    return float4(r, r, r, 1.0);\n}\n",
    /* 57 */ QV_PS_TEX QV_PS_MAIN "    float o = tex2D(Tex, In.Tex0).r;\n    o *= o;\n    return float4(o, o, o, 1.0);\n}\n",
    /* 58 */ QV_PS_TEX2 QV_PS_MAIN "    float a = tex2D(Tex, In.Tex0).r;\n    float b = tex2D(Tex2, In.Tex1).r;\n    float o = (a * a + b * b) * 0.5;\n    return float4(o, o, o, 1.0);\n}\n",
    /* 59 */ QV_PS_TEX "float4x4 matInvProj : register(c0);\n" QV_PS_MAIN "    float depth = tex2D(Tex, In.Tex0).r;\n    float4 p = mul(float4(In.Tex0.x * 2 - 1, (1 - In.Tex0.y) * 2 - 1, depth, 1), matInvProj);\n    float z = p.z / p.w;\n    return float4(z, z, z, 1.0);\n}\n",
    /* 60 */ QV_PS_TEX "DECLARE_SAMPLER(Rotation, 1)\nfloat4 screenSize : register(c0);\nfloat4 colourAdjust : register(c1);\n" QV_PS_MAIN "    static const float3 corners[8] = { float3(-1, -1, -1), float3(-1, -1, 1), float3(-1, 1, -1), float3(-1, 1, 1),\n                                       float3(1, -1, -1), float3(1, -1, 1), float3(1, 1, -1), float3(1, 1, 1) };\n    float3 r = tex2D(Rotation, In.Tex0 * screenSize.xy / 4.0).xyz * 2.0 - 1.0;\n    float h = 1.0 / max(1.0 + r.z, 0.0001);\n    float3 m0 = float3(h * r.y * r.y + r.z, -h * r.y * r.x, -r.x);\n    float3 m1 = float3(-h * r.y * r.x, h * r.x * r.x + r.z, -r.y);\n    float3 m2 = float3(r.x, r.y, r.z);\n    float P = tex2D(Tex, In.Tex0).r * screenSize.z;\n    float len = screenSize.w;\n    float access = 0.0;\n    for (int i = 0; i < 24; i++) {\n        len *= 1.0 + 2.4 / 24.0;\n        float3 k = corners[i - (i / 8) * 8] * (0.57735026 * len);\n        float3 o = k.x * m0 + k.y * m1 + k.z * m2;\n        float3 s = float3(In.Tex0.x + o.x, In.Tex0.y + o.y, P + o.z * P * 2.0);\n        float S = tex2Dlod(Tex, float4(s.xy, 0.0, 0.0)).r * screenSize.z;\n        float invalid = saturate((P - S) / max(S, 0.000001));\n        access += lerp(S > s.z ? 1.0 : 0.0, 0.5, invalid);\n    }\n    float A = access / 24.0;\n    float col = saturate(A * A + A);\n    col = saturate(col - colourAdjust.x) / max(colourAdjust.y - colourAdjust.x, 0.00001);\n    col = pow(col, colourAdjust.z);\n    col = lerp(col, 1.0, saturate(P * colourAdjust.w / screenSize.z));\n    return float4(col, col, col, 1.0);\n}\n",
    /* 61 */ "#define DECLARE_SAMPLER(name, slot) sampler2D name : register(s##slot);\nfloat4 VewportInfo[2] : register(c0);\nstruct PS_INPUT { float3 Depth : TEXCOORD0; };\n" QV_PS_MAIN "    return float4(length(In.Depth.z*VewportInfo[1].w), 0.0, 0.0, 1.0);\n}\n",
    /* 62 */ QV_PS_TEX "DECLARE_SAMPLER(Chrome, 1)\n" QV_PS_MAIN "    float4 d = tex2D(Tex, In.Tex0);\n    float4 c = tex2D(Chrome, In.Tex1);\n    return float4(lerp(d.rgb, c.rgb, c.a), d.a);\n}\n",
    /* 63 */ QV_PS_TEX QV_PS_MAIN "    float4 Out = tex2D(Tex, In.Tex0);\n    float grey = dot(Out.rgb, float3(0.3f, 0.5f, 0.2f));\n    Out.rgb = lerp(float3(grey, grey, grey), Out.rgb, In.Col.r);\n    Out.rgb = ((Out.rgb - 0.5f) * max((In.Col.b*4), 0)) + 0.5f;\n    Out.rgb *= In.Col.g * 4;\n    return Out;\n}\n",
    /* 64 */ QV_PS_TEX "DECLARE_SAMPLER(ToneMap, 1)\n" QV_PS_MAIN "    float4 Out = tex2D(Tex, In.Tex0);\n    float grey = dot(Out.rgb, float3(0.3f, 0.5f, 0.2f));\n    Out.rgb = lerp(float3(grey, grey, grey), Out.rgb, In.Col.r);\n    Out.rgb = ((Out.rgb - 0.5f) * max((In.Col.b*4), 0)) + 0.5f;\n    Out.rgb *= In.Col.g * 4;\n    float l = saturate(dot(Out.rgb, float3(0.3f, 0.5f, 0.2f)));\n    Out.rgb = tex2D(ToneMap, float2(l, 0.5)).rgb;\n    return Out;\n}\n",
    /* 65 */ QV_PS_TAPS QV_PS_MAIN "    float4 sum = 0;\n    for (int i = 0; i < 4; i++)\n        sum += tex2D(Tex, In.Tex0 + g_avSampleOffsets[i].xy);\n    return sum / 4;\n}\n",
    /* 66 */ QV_PS_TAPS QV_PS_MAIN "    float4 sum = 0;\n    for (int i = 0; i < 16; i++)\n        sum += tex2D(Tex, In.Tex0 + g_avSampleOffsets[i].xy);\n    return sum / 16;\n}\n",
    /* 67 */ QV_PS_TAPS "static const float3 LUMINANCE_VECTOR = float3(0.2125f, 0.7154f, 0.0721f);\n" QV_PS_MAIN "    float sum = 0;\n    for (int i = 0; i < 9; i++)\n        sum += log(dot(tex2D(Tex, In.Tex0 + g_avSampleOffsets[i].xy).rgb, LUMINANCE_VECTOR) + 0.0001f);\n    sum /= 9;\n    return float4(sum, sum, sum, 1.0f);\n}\n",
    /* 68 */ QV_PS_TAPS QV_PS_MAIN "    float sum = 0;\n    for (int i = 0; i < 16; i++)\n        sum += tex2D(Tex, In.Tex0 + g_avSampleOffsets[i].xy).r;\n    sum /= 16;\n    return float4(sum, sum, sum, 1.0f);\n}\n",
    /* 69 */ QV_PS_TAPS QV_PS_MAIN "    float sum = 0;\n    for (int i = 0; i < 16; i++)\n        sum += tex2D(Tex, In.Tex0 + g_avSampleOffsets[i].xy).r;\n    sum = exp(sum / 16);\n    return float4(sum, sum, sum, 1.0f);\n}\n",
    /* 70 */ QV_PS_TEX2 "float4 vals : register(c0);\n" QV_PS_MAIN "    float fAdaptedLum = tex2D(Tex, float2(0.5f, 0.5f)).r;\n    float fCurrentLum = tex2D(Tex2, float2(0.5f, 0.5f)).r;\n    float fNewAdaptation = fAdaptedLum + (fCurrentLum - fAdaptedLum) * ( 1 - pow( 0.98f, vals.w * vals.x ) );\n    fNewAdaptation = clamp(fNewAdaptation, vals.y, vals.z);\n    return float4(fNewAdaptation, fNewAdaptation, fNewAdaptation, 1.0f);\n}\n",
    /* 71 */ QV_PS_TEX2 "static const float MIDDLE_GREY = 0.72f;\nstatic const float BRIGHT_PASS_THRESHOLD = 5.0f;\nstatic const float BRIGHT_PASS_OFFSET = 10.0f;\n" QV_PS_MAIN "    float4 vSample = tex2D(Tex, In.Tex0);\n    float fAdaptedLum = tex2D(Tex2, float2(0.5f, 0.5f)).r;\n    vSample.rgb *= MIDDLE_GREY/(fAdaptedLum + 0.001f);\n    vSample.rgb -= BRIGHT_PASS_THRESHOLD;\n    vSample = max(vSample, 0.0f);\n    vSample.rgb /= (BRIGHT_PASS_OFFSET + vSample.rgb);\n    return vSample;\n}\n",
    /* 72 */ QV_PS_TEX "float4 TintColour : register(c0);\n" QV_PS_MAIN "    float4 val = tex2D(Tex, In.Tex0);\n    return float4(TintColour.rgb*val.rgb*(1.0-val.a), 1.0);\n}\n",
    /* 73 */ QV_PS_TEX "float4 g_avSampleOffsets[15] : register(c0);\nfloat4 g_avSampleWeights[15] : register(c16);\n" QV_PS_MAIN "    float4 sum = 0;\n    for (int i = 0; i < 15; i++)\n        sum += g_avSampleWeights[i] * tex2D(Tex, In.Tex0 + g_avSampleOffsets[i].xy);\n    return sum;\n}\n",
    /* 74 */ QV_PS_TEX2 QV_PS_MAIN "    return float4(tex2D(Tex, In.Tex0).rgb + tex2D(Tex2, In.Tex1).rgb, 1.0);\n}\n",
    /* 75 */ QV_PS_TEX "DECLARE_SAMPLER(Bloom, 1)\nDECLARE_SAMPLER(AdaptedLum, 2)\nbool g_bEnableBlueShift : register(b0);\nstatic const float MIDDLE_GREY = 0.72f;\nstatic const float3 BLUE_SHIFT_VECTOR = float3(1.05f, 0.97f, 1.27f);\nstatic const float3 LUMINANCE_VECTOR = float3(0.2125f, 0.7154f, 0.0721f);\n" QV_PS_MAIN "    float4 vSample = tex2D(Tex, In.Tex0);\n    float4 vBloom = tex2D(Bloom, In.Tex0);\n    float fAdaptedLum = tex2D(AdaptedLum, float2(0.5f, 0.5f)).r;\n    if (g_bEnableBlueShift) {\n        float fBlueShiftCoefficient = 1.0f - (fAdaptedLum + 1.5f) / 4.1f;\n        fBlueShiftCoefficient = saturate(fBlueShiftCoefficient);\n        float3 vRodColor = dot(vSample.rgb, LUMINANCE_VECTOR) * BLUE_SHIFT_VECTOR;\n        vSample.rgb = lerp(vSample.rgb, vRodColor, fBlueShiftCoefficient);\n    }\n    vSample.rgb *= MIDDLE_GREY/(fAdaptedLum + 0.001f);\n    vSample.rgb /= (1.0f+vSample.rgb);\n    vSample.rgb += vBloom.rgb;\n    return vSample;\n}\n",
    /* 76 */ QV_PS_TEX "float4 TintColour : register(c0);\nfloat4 Grid : register(c1);\nfloat4 Cell : register(c2);\nfloat4 Corner : register(c3);\n"
                       "float4 Block(float2 cell) {\n    float2 c = cell * Cell.xy + Cell.zw;\n"
                       "    return (tex2D(Tex, c) + tex2D(Tex, c + float2(Corner.x, 0.0)) + tex2D(Tex, c + float2(0.0, Corner.y)) + tex2D(Tex, c + Corner.xy)) * 0.25;\n}\n" QV_PS_MAIN "    float2 p = In.Tex0 * Grid.xy + Grid.zw;\n    float2 i = floor(p);\n    float2 f = p - i;\n"
                       "    float4 val = lerp(lerp(Block(i), Block(i + float2(1.0, 0.0)), f.x), lerp(Block(i + float2(0.0, 1.0)), Block(i + float2(1.0, 1.0)), f.x), f.y);\n"
                       "    return float4(TintColour.rgb*val.rgb*(1.0-val.a), 1.0);\n}\n",
};

// The screen-space vertex shaders differ by inputs and constants only; their texts are built once.
std::string ScreenSpace(bool colourInput, int sets, bool translated, int colourRegister)
{
    // The text is assembled in the order the shader compiler needs: constants, input struct,
    // output struct, then the function. These two constants are in every variant and hold the
    // scale and offset from input positions to clip space, so a caller can set c0 and c3 without
    // knowing which variant is bound.
    std::string t = "float4 Util0 : register(c0);\nfloat4 HomoSpace : register(c3);\n";
    // Declared only in the variants that use it, at c4, directly behind HomoSpace.
    if (translated) t += "float4 translation : register(c4);\n";
    // A negative register means no constant colour. When colourInput is false a register must be
    // given, because the body then copies Col and the text would not compile without this
    // declaration. Register 16 produces "float4 Col : register(c16);".
    if (colourRegister >= 0) t += "float4 Col : register(c" + std::to_string(colourRegister) + ");\n";
    t += "struct VS_INPUT {\n    float4 Pos : POSITION;\n";
    // The input Col and the constant Col do not clash, since the input is reached through In.
    if (colourInput) t += "    float4 Col : COLOR0;\n";
    // With two sets this writes Tex0 : TEXCOORD0 and Tex1 : TEXCOORD1; with none it writes
    // nothing. The vertex data bound with the shader has to supply each set declared here.
    for (int i = 0; i < sets; ++i) t += "    float2 Tex" + std::to_string(i) + " : TEXCOORD" + std::to_string(i) + ";\n";
    // The output has a colour in every variant, whether it comes from the vertices or from a
    // constant, so the pixel shader can read In.Col either way. COLOR1 is not written, though the
    // pixel slots that add In.Spec read it.
    t += "};\nstruct VS_OUTPUT {\n    float4 Position : POSITION;\n    float4 Col : COLOR0;\n";
    // The count must match the input loop above and the copying loop below: a set missing from the
    // input could not be copied, and one not copied would leave an output without a value.
    for (int i = 0; i < sets; ++i) t += "    float2 Tex" + std::to_string(i) + " : TEXCOORD" + std::to_string(i) + ";\n";
    t += "};\nVS_OUTPUT vsmain(VS_INPUT In)\n{\n    VS_OUTPUT Out;\n";
    // Goes before the scaling, so the translation is in the same units as the input positions, not
    // in clip space. Moving it below the next lines would leave it without effect.
    if (translated) t += "    In.Pos.xy += translation.xy;\n";
    // Maps positions to clip space and turns y round, because input y grows downwards and clip y
    // upwards. With HomoSpace.x at 2/640 and Util0.w at 1, x = 0 goes to -1, 320 to 0 and 640 to
    // 1. The offset is not multiplied by w, so these numbers hold for vertices whose w is 1; z and
    // w pass through unchanged.
    t += "    Out.Position.x =  ((In.Pos.x*HomoSpace.x)-Util0.w );\n"
         "    Out.Position.y = -((In.Pos.y*HomoSpace.y)-Util0.w );\n"
         "    Out.Position.z = In.Pos.z;\n"
         "    Out.Position.w = In.Pos.w;\n";
    // The constant form gives the whole draw one colour and saves it from the vertex data.
    t += colourInput ? "    Out.Col = In.Col;\n" : "    Out.Col = Col;\n";
    for (int i = 0; i < sets; ++i) t += "    Out.Tex" + std::to_string(i) + " = In.Tex" + std::to_string(i) + ";\n";
    t += "    return Out;\n}\n";
    return t;
}

// Owns the finished texts. The selector hands out pointers into these strings, so they must not be
// changed after construction: an edit could move the characters and leave a caller with a dangling
// pointer.
struct ScreenSpaceTexts {
    std::string colour0 = ScreenSpace(true, 0, false, -1);
    std::string colour1 = ScreenSpace(true, 1, false, -1);
    std::string colour1Translated = ScreenSpace(true, 1, true, -1);
    std::string colour2 = ScreenSpace(true, 2, false, -1);
    // The constant colour is at c16 here but at c20 in plain1, so code that sets it has to know
    // which of the two texts is in use.
    std::string plainTranslated = ScreenSpace(false, 1, true, 16);
    std::string plain1 = ScreenSpace(false, 1, false, 20);
    std::string plain2 = ScreenSpace(true, 2, false, -1);
};

// The texts are built at the first call and kept until the program ends, so they do not depend on
// the order in which global objects are constructed. The language guarantees that a local static
// is built once even if two threads arrive together.
const ScreenSpaceTexts& Texts()
{
    static const ScreenSpaceTexts texts;
    return texts;
}

} // namespace

// Returns the table's own literal, which lives as long as the program and must not be freed. A
// slot that is negative or past the end gives null, so a caller can probe a number without
// checking the range first.
const char* qv_PixelShader_BuiltInText(int slot)
{
    return slot >= 0 && slot < QV_BUILTIN_PIXEL_SHADERS ? g_pixel[slot] : nullptr;
}

// Picks one of the prepared texts; nothing is built per call after the first. The pointer belongs
// to the static strings and is not to be freed. A coloured request takes 0, 1 or 2 coordinate sets
// and an untranslated plain one takes 1 or 2; other counts give null, which the caller has to
// expect. For example, (true, 1, true) returns the coloured text with one set that declares
// translation at c4.
const char* qv_VertexShader_ScreenSpaceText(bool colours, int sets, bool translated)
{
    const ScreenSpaceTexts& t = Texts();
    if (colours) {
        if (sets == 0) return t.colour0.c_str();
        // Among the coloured texts, only the one with a single set has a translated form.
        if (sets == 1) return translated ? t.colour1Translated.c_str() : t.colour1.c_str();
        if (sets == 2) return t.colour2.c_str();
        return nullptr;
    }
    // Tested before the set count, which therefore plays no part: the text has one coordinate set
    // and takes its colour from c16.
    if (translated) return t.plainTranslated.c_str();
    if (sets == 1) return t.plain1.c_str();
    if (sets == 2) return t.plain2.c_str();
    return nullptr;
}

// Has its own constant layout: HomoSpace is at c0 here, not c3, and the offset is a literal 1
// instead of Util0.w. Constants set for the screen-space texts therefore do not fit and must be
// set again when switching between them.
const char* qv_VertexShader_MovieText()
{
    // With HomoSpace.y at 2/480, y = 0 goes to 1, the top of clip space, and 480 goes to -1. Only
    // position and TEXCOORD0 come out, so a pixel shader used with this text gets no vertex colour
    // and no second coordinate set from it; slot 40 needs neither.
    return "float4 HomoSpace : register(c0);\n"
           "struct VS_INPUT { float4 Pos0: POSITION; float4 T0: TEXCOORD0; };\n"
           "struct VS_OUTPUT { float4 Position : POSITION; float4 T0 : TEXCOORD0; };\n"
           "VS_OUTPUT vsmain(VS_INPUT In)\n{\n    VS_OUTPUT Out;\n"
           "    Out.Position.x = (In.Pos0.x*HomoSpace.x)-1.0f;\n"
           "    Out.Position.y = -((In.Pos0.y*HomoSpace.y)-1.0f);\n"
           "    Out.Position.z = In.Pos0.z;\n    Out.Position.w = In.Pos0.w;\n"
           "    Out.T0 = In.T0;\n    return Out;\n}\n";
}

/*
 * Answers a shader compiler's include requests by name, first from two HLSL texts held in the
 * program and then from disk. Open is the entry: it asks BuiltIn, which searches a constant table,
 * and turns to the file layer when that gives nothing. The lighting text itself includes the
 * utility text, so one shader can lead to several requests. The shared state is that table,
 * unchanged once built, and an atomic count of file attempts.
 */
#include "engine/render/ShaderIncludeLoader.h"

#include "engine/data/File.h"

#include <atomic>
#include <map>
#include <mutex>

namespace QV {

namespace {

// The guard matters because a shader may include this text directly and again through
// HLSL_Lighting.h. WorldPosition maps the screen centre (0.5, 0.5) to clip (0, 0) and the corner
// (0, 0) to (-1, 1). F_Schlick gives f0 at LdotH = 1 and 1.0 at LdotH = 0.
const char* const g_util = R"(#ifndef HLSL_UTIL_H
#define HLSL_UTIL_H
// Shared helpers of the engine's HLSL.
#define safe_pow(a, b) ((a) > 0 ? pow((a), (b)) : 0)
float3 DecodeNormal(float3 e) { return (e - 0.5) * 2.0; }
float3 EncodeNormal(float3 n) { return (n + 1.0) / 2.0; }
// World position from a depth value and a screen position 0..1 (v down).
float3 WorldPosition(float depth, float4x4 inverseViewProjection, float2 position)
{
    float4 p = float4(position.x * 2.0 - 1.0, (1.0 - position.y) * 2.0 - 1.0, depth, 1.0);
    p = mul(p, inverseViewProjection);
    return p.xyz / p.w;
}
float3 F_Schlick(float3 f0, float LdotH) { return f0 + (1.0 - f0) * safe_pow(1.0 - LdotH, 5.0); }
#endif
)";

// The w components hold ready-made reciprocals: a point light of radius 10 stores 0.1 and at
// distance 5 keeps 1 - 5 * 0.1 = 0.5; a spot light of range 10 stores 0.01 and, using the squared
// distance, keeps 1 - 25 * 0.01 = 0.75. The type of the first argument picks the DoLight overload,
// which is why the three aliases at the end can share one name.
const char* const g_lighting = R"(#ifndef HLSL_LIGHTING_H
#define HLSL_LIGHTING_H
#include "HLSL_Util.h"
struct PointLight {
    float4 position;
    float4 colour; // w = 1 / radius
};
struct DirectionalLight {
    float4 direction;
    float4 colour;
    float4x4 shadowMatrix[4];
    float4 shadowChannel;
    float shadowEpsilon;
    float shadowMapCount;
    float shadowMapIndex;
};
struct SpotLight {
    float4x4 transform;
    float4 position;  // w = cos(outer / 2)
    float4 direction; // w = 1 / (cos(inner / 2) - cos(outer / 2))
    float4 colour;    // w = 1 / range^2
};
float CalculateShadowFactor(PointLight light, float3 worldPos) { return 1.0; }
float CalculateShadowFactor(SpotLight light, float3 worldPos) { return 1.0; }
float CalculateShadowFactor(DirectionalLight light, float3 worldPos) { return 1.0; }
float CalculateShadowFactor(DirectionalLight light, float3 worldPos, sampler2D shadowMap)
{
    if (light.shadowMapCount <= 0) return 1.0;
    float4 p = mul(float4(worldPos, 1.0), light.shadowMatrix[0]);
    float2 uv = p.xy / p.w;
    return dot(tex2D(shadowMap, uv), light.shadowChannel);
}
float3 Lighting(float3 lightColour, float3 albedo, float power, float3 f0, float NdotL, float NdotH, float LdotH, float NdotV)
{
    return lightColour * (albedo * saturate(NdotL) + F_Schlick(f0, saturate(LdotH)) * ((power + 2.0) / 8.0) * safe_pow(NdotH, power) * saturate(NdotL));
}
float3 DiffuseOnlyLighting(float3 lightColour, float3 albedo, float NdotL) { return lightColour * albedo * saturate(NdotL); }
float3 LightTerms(float3 L, float3 lightColour, float3 N, float3 V, float3 albedo, float power, float3 f0)
{
    float3 H = normalize(L + V);
    return Lighting(lightColour, albedo, power, f0, dot(N, L), saturate(dot(N, H)), saturate(dot(L, H)), saturate(dot(N, V)));
}
float3 DoLight(PointLight light, float3 worldPos, float3 N, float3 V, float3 albedo, float power, float3 f0)
{
    float3 d = light.position.xyz - worldPos;
    float attenuation = saturate(1.0 - length(d) * light.colour.w);
    return LightTerms(normalize(d), light.colour.rgb, N, V, albedo, power, f0) * attenuation;
}
float3 DoLight(DirectionalLight light, float3 worldPos, float3 N, float3 V, float3 albedo, float power, float3 f0)
{
    return LightTerms(-light.direction.xyz, light.colour.rgb, N, V, albedo, power, f0) * CalculateShadowFactor(light, worldPos);
}
float3 DoLight(DirectionalLight light, float3 worldPos, float3 N, float3 V, float3 albedo, float power, float3 f0, sampler2D shadowMap)
{
    return LightTerms(-light.direction.xyz, light.colour.rgb, N, V, albedo, power, f0) * CalculateShadowFactor(light, worldPos, shadowMap);
}
float3 DoLight(SpotLight light, float3 worldPos, float3 N, float3 V, float3 albedo, float power, float3 f0)
{
    float3 d = light.position.xyz - worldPos;
    float3 L = normalize(d);
    float cone = saturate((dot(-L, light.direction.xyz) - light.position.w) * light.direction.w);
    float attenuation = saturate(1.0 - dot(d, d) * light.colour.w);
    return LightTerms(L, light.colour.rgb, N, V, albedo, power, f0) * cone * attenuation * CalculateShadowFactor(light, worldPos);
}
#define DoDirectionalLight DoLight
#define DoSpotLight DoLight
#define DoPointLight DoLight
#endif
)";

// Raised before the read, so a file that cannot be read counts too.
std::atomic<int> g_fileReads{0};

const std::map<std::string, std::string>& Table()
{
    // Built once even when first calls race; being const, its strings keep their addresses, which
    // lets BuiltIn hand out pointers into it.
    static const std::map<std::string, std::string> table = {{"HLSL_Util.h", g_util}, {"HLSL_Lighting.h", g_lighting}};
    return table;
}

} // namespace

// The name must match exactly, case included.
const std::string* ShaderIncludeLoader::BuiltIn(const std::string& name)
{
    auto it = Table().find(name);
    return it == Table().end() ? nullptr : &it->second;
}

int ShaderIncludeLoader::FileReads()
{
    return g_fileReads.load();
}

bool ShaderIncludeLoader::Open(const std::string& name, std::string& text)
{
    // Looked up first, so a file of the same name cannot replace a built-in text.
    if (const std::string* builtIn = BuiltIn(name)) {
        text = *builtIn;
        return true;
    }
    ++g_fileReads;
    const std::string resolved = qv_File_ResolvePath(name);
    std::vector<uint8_t> bytes;
    std::string why;
    // An empty file counts as a failure; on failure text is left as it was and the reason in why
    // is dropped.
    if (!qv_File_ReadAll(resolved, bytes, 1u << 20, why) || bytes.empty()) return false;
    text.assign(bytes.begin(), bytes.end());
    return true;
}

} // namespace QV

/*
 * Writes the HLSL source of a pixel shader from a pass's requirement bits, light layout and
 * texture combiner, then finds or compiles it through the shader cache. Generate unpacks the input
 * into a Key, has the constant registers assigned, and lets the text builders append their
 * sections in the order HLSL needs, since a name must be declared before its use. Requirement bits
 * are tested separately by the builder that declares a thing and by the one that uses it, so both
 * tests must change together. The interpolator order must likewise match the vertex shader's. The
 * shadow settings are file-wide state that enters both the text and the shader's name, so they
 * have to be set before shaders are requested.
 */
#include "engine/render/PixelShaderGen.h"

#include "engine/render/ShaderCache.h"
#include "engine/render/VertexShaderGen.h"
#include "engine/system/Hash.h"
#include "engine/system/Log.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr uint32_t Bit(int n) { return 1u << n; }

// One light of the layout; its position in the list is the light index used in all the generated
// names.
struct LightEntry {
    int kind = 0; // 0 point, 1 directional, 2 spot, 3 and 4 none
    // 0x80 has a shadow map, 0x40 a projected gobo texture, 0x10 split shadow maps, 0x08 a tint
    // for each split map.
    uint8_t flags = 0;
};

// Unpacks the layout bytes: counts for the five kinds at 1 to 5, then four flag bytes for each
// kind from byte 6, so the second spot light's flags are at 6 + 4 * 2 + 1 = 15. Lights come out
// grouped by kind and stop at four in total. A null layout gives an empty list.
std::vector<LightEntry> Lights(const uint8_t* layout)
{
    std::vector<LightEntry> out;
    for (int kind = 0; kind < 5 && layout; ++kind) {
        const int n = layout[1 + kind] > 4 ? 4 : layout[1 + kind];
        for (int j = 0; j < n && out.size() < 4; ++j) out.push_back({kind, layout[6 + 4 * kind + j]});
    }
    return out;
}

// Any one of these bits makes the shader carry light constants and light samplers, even where no
// light is evaluated per pixel. Register assignment, sampler numbering and the accessors all ask
// here, so that they agree.
bool UsesLights(const qvShaderRequirements& r)
{
    return (r.words[0] & 0xFF0FE800u) || (r.words[1] & 0x90u);
}

// The light's size in constant registers, which must equal the float4 members that Constants
// writes into its struct. A directional light with flags 0xD0 takes 5: colour, direction, shadow
// info, split planes and gobo info.
int LightSize(const LightEntry& l)
{
    int n = l.kind == 2 ? 3 : (l.kind <= 1 ? 2 : 1);
    // Split planes are stored for directional lights only.
    if (l.flags & 0x80) n += (l.kind == 1 && (l.flags & 0x10)) ? 2 : 1;
    if (l.flags & 0x40) ++n;
    return n;
}

// The combiner's view of the key.
struct Key {
    // The two requirement words, copied from the input and tested bit by bit in the builders.
    uint32_t w0, w1;
    uint8_t passFlags;
    // Texture coordinate sets, 0 to 2; this decides where the fog values travel.
    int sets;
    bool fog, alphaFog, deferred, normalsPass;
    // Borrowed from the caller's input, so the Key must not outlive it.
    const qvPassCombiner* c;
    int textures;
    // Which texN variables ps_main declares: those some operand names and the pass has a texture
    // for.
    bool sampled[4] = {};
    bool perPixel = false;     // w0 bit 15 or 16
    bool shadowCoords = false; // the pass reads per-pixel light coordinates
};

// Starts with its default values; SampleShadowMap picks its code from it and qv_PixelShader_Name
// mixes it into the name.
qvShadowSettings g_shadow;

// One light's per-pixel coordinates, counted as the vertex shader counts them.
struct LightCoords {
    // Stays -1 for a light that has no coordinates.
    int light = -1;
    bool goboCoord = false; // a split-map light's own gobo coordinate
    // The light's range within the consecutively numbered ShadowSpaceVertexPos inputs.
    int first = 0, count = 0;
};

// Deals out the ShadowSpaceVertexPos inputs in light order. If light 0 has split maps and light 1
// a single one, light 0 starts at 0 with QV_SPLIT_SHADOW_MAPS inputs and light 1 takes the next.
// The result has one entry for each light, so callers can index it by light.
std::vector<LightCoords> CountCoords(const Key& k, const std::vector<LightEntry>& lights)
{
    std::vector<LightCoords> out(lights.size());
    if (!k.shadowCoords) return out;
    int next = 0;
    for (size_t L = 0; L < lights.size(); ++L) {
        const uint8_t f = lights[L].flags;
        // A shadow needs requirement bit 24 as well as the light's flag, while a gobo needs only
        // its flag.
        if (!(((f & 0x80) && (k.w0 & Bit(24))) || (f & 0x40))) continue;
        out[L].light = int(L);
        out[L].goboCoord = (f & 0x10) && (f & 0x40);
        out[L].count = (f & 0x10) ? QV_SPLIT_SHADOW_MAPS : 1;
        out[L].first = next;
        next += out[L].count;
    }
    return out;
}

void Add(std::string& o, const char* line)
{
    qv_HLSL_AppendLine(o, line);
}

// The prefix runs up to the open register bracket and the number completes it. The whole line has
// to fit the buffer, or its end is cut off.
void Decl(std::string& o, const char* prefix, int reg)
{
    char buffer[160];
    std::snprintf(buffer, sizeof buffer, "%s%d );\n", prefix, reg);
    o += buffer;
}

void SamplerDecl(std::string& o, const std::string& prefix, int reg)
{
    o += prefix + std::to_string(reg) + ");\n";
}

// The component that weights a lerp. An unknown code gives text that is not HLSL, so a bad
// operation word shows up as a compile error.
const char* Component(uint32_t c)
{
    static const char* const names[] = {nullptr, "r", "g", "b", "a", "rgb", "rgba"};
    return c >= 1 && c <= 6 ? names[c] : "[*** Unknown Component ***]";
}

// The HLSL text for one combiner operand. Colour operations need four components, so scalar
// sources are widened with .xxxx; alpha operations need a scalar. Sources 11 to 17 are constants:
// 13 gives (0.50f).xxxx for colour and (0.50f) for alpha.
std::string Operand(const Key& k, uint32_t source, uint32_t arg, bool alpha)
{
    static const char* const consts[] = {"0.00f", "0.25f", "0.50f", "0.75f", "1.00f", "2.00f", "4.00f"};
    static const char comps[] = "xyzw";
    char b[128];
    switch (source) {
    case 1: return alpha ? "***[UNKNOWN SOURCE]***" : "stage_colour.rgba";
    case 2: return alpha ? "***[UNKNOWN SOURCE]***" : "out_colour.rgba";
    case 3: return "out_alpha";
    case 4: std::snprintf(b, sizeof b, alpha ? "tex%u.a" : "tex%u.rgba", arg); return b;
    case 5: return alpha ? "In.Diffuse.a" : "in_diffuse.rgba";
    case 6: return alpha ? "In.Specular.a" : "In.Specular.rgba";
    case 9:
        // Opacity of a layer: its LayerAlpha component times the vertex alpha, and times the
        // texture's alpha only when that texture is looked up.
        if (arg < 4 && k.sampled[arg]) {
            if (alpha) std::snprintf(b, sizeof b, "(tex%u.a * LayerAlpha.%c * In.Diffuse.a)", arg, comps[arg]);
            else std::snprintf(b, sizeof b, "(tex%u.a * LayerAlpha.%c * In.Diffuse.a).xxxx", arg, comps[arg]);
            return b;
        }
        if (arg < 4) {
            if (alpha) std::snprintf(b, sizeof b, "(LayerAlpha.%c*In.Diffuse.a)", comps[arg]);
            else std::snprintf(b, sizeof b, "(LayerAlpha.%c * In.Diffuse.a).xxxx", comps[arg]);
            return b;
        }
        return "(1.0f)";
    case 10:
        if (!alpha) return "***[UNKNOWN SOURCE]***";
        std::snprintf(b, sizeof b, "(LayerAlpha.%c)", comps[arg & 3]);
        return b;
    default:
        if (source >= 11 && source <= 17) return std::string("(") + consts[source - 11] + (alpha ? ")" : ").xxxx");
        return "***[UNKNOWN SOURCE]***";
    }
}

// Numbers the sampler registers in a fixed order: ambient occlusion, scene depth, cube map, each
// light's shadow maps and gobo, then the pass's own textures. With scene depth, one light with a
// single shadow map and two textures, depth is s0, the shadow s1 and the textures s2 and s3. Code
// that binds textures has to follow the same order.
void Samplers(std::string& header, std::string& pieceOne, const Key& k, const std::vector<LightEntry>& lights)
{
    int s = 0;
    if (k.w0 & Bit(30)) SamplerDecl(header, "sampler SAMPLER_SSAO : register(s", s++);
    if (k.w1 & Bit(18)) SamplerDecl(header, "sampler SAMPLER_SceneDepth : register( s", s++);
    if (k.w0 & Bit(7)) SamplerDecl(header, " sampler SAMPLER_LocalCubeMap : register( s", s++);
    if (UsesLights({{k.w0, k.w1}})) {
        for (size_t L = 0; L < lights.size(); ++L) {
            const LightEntry& l = lights[L];
            if (l.flags & 0x80) {
                const int maps = (l.flags & 0x10) ? QV_SPLIT_SHADOW_MAPS : 1;
                for (int m = 0; m < maps; ++m) {
                    const std::string name = std::to_string(L) + "_" + std::to_string(m);
                    // Both names share one register: the variants of SampleShadowMap read the same
                    // map through one or the other, so the counter moves once.
                    SamplerDecl(header, "sampler SAMPLER_shadow" + name + " : register(s", s);
                    SamplerDecl(header, "sampler2D texSAMPLER_shadow" + name + " : register(s", s);
                    ++s;
                }
            }
            if (l.flags & 0x40) SamplerDecl(header, "sampler SAMPLER_gobo" + std::to_string(L) + " : register(s", s++);
        }
    }
    // The pass's textures start after all the samplers above, so their registers shift with the
    // lights while the names SAMPLER_0 to SAMPLER_3 stay fixed.
    for (int i = 0; i < k.textures; ++i) qv_HLSL_AppendFormattedLine(pieceOne, "sampler2D SAMPLER_%d : register(s%d);", i, s + i);
}

// Declares each constant that was given a register; -1 means absent. Each light gets a struct type
// of its own, because its members depend on its kind and flags.
void Constants(std::string& o, const qvPixelConstants& pc, const std::vector<LightEntry>& lights)
{
    if (pc.reg[QV_PCS_VIEWPORT] >= 0) {
        Add(o, "// ViewportInfo[0] == { Viewport->width, Viewport->height, Viewport->near, Viewport->far }");
        Add(o, "// ViewportInfo[1] == { 1.0/Viewport->width, 1.0/Viewport->height, 1.0/Viewport->near, 1.0/Viewport->far }");
        Decl(o, "float4 ViewportInfo[2] : register( c", pc.reg[QV_PCS_VIEWPORT]);
    }
    if (pc.reg[QV_PCS_LIGHTS] >= 0) {
        for (size_t i = 0; i < lights.size(); ++i) {
            const LightEntry& l = lights[i];
            // The members are one register each, and their order is the order in which the light's
            // data has to be uploaded.
            o += "struct _light_" + std::to_string(i) + "_struct\n{\n\tfloat4\tcol;\n";
            if (l.kind == 0 || l.kind == 2) o += "\tfloat4\tpos;\n";
            if (l.kind == 1 || l.kind == 2) o += "\tfloat4\tdir;\n";
            if (l.flags & 0x80) o += "\tfloat4\tshadow_info;\n";
            if ((l.flags & 0x80) && (l.flags & 0x10) && l.kind == 1) o += "\tfloat4\tsplit_planes;\n";
            if (l.flags & 0x40) o += "\tfloat4\tgobo_info;\n";
            o += "};\n";
            Decl(o, ("_light_" + std::to_string(i) + "_struct light_" + std::to_string(i) + " : register( c").c_str(), pc.lightRegister[i]);
        }
    }
    static const struct {
        int slot;
        const char* prefix;
    } simple[] = {
        {QV_PCS_MODEL_TO_WORLD, "qvM43 ModelToWorld : register( c"},
        {QV_PCS_EYE_POS, "float4 EyePos : register( c"},
        {QV_PCS_AMBIENT, "float4 AmbientLightColour : register( c"},
        {QV_PCS_OBJECT_COLOUR, "float4 ObjectColour : register( c"},
        {QV_PCS_EMISSIVE, "float4 EmissiveLightColour : register( c"},
        {QV_PCS_LAYER_ALPHA, "float4 LayerAlpha : register( c"},
        {QV_PCS_SPECULAR, "float4 SpecularColourAndPower : register( c"},
        {QV_PCS_TIME, "float4 TimeInfo : register( c"},
        {QV_PCS_FOG_COLOUR, "float4 FogColour : register( c"},
        {QV_PCS_FOG_VALUES, "float4 FogValues : register( c"},
        {QV_PCS_SOFT_CLIP, "float SoftClippingContrast : register( c"},
    };
    // QV_PCS_NAMED has no entry in the table, so nothing is declared for it.
    for (const auto& d : simple)
        if (pc.reg[d.slot] >= 0) Decl(o, d.prefix, pc.reg[d.slot]);
}

// Writes the interpolated inputs. One counter numbers the TEXCOORD semantics in the order of these
// tests, so an input added, dropped or moved renumbers all that follow and the vertex shader has
// to change with it. The colours and VPOS have their own semantics and do not use the counter.
void Input(std::string& o, const Key& k, const std::vector<LightEntry>& lights)
{
    Add(o, "struct PS_IN");
    Add(o, "{");
    int t = 0;
    char b[128];
    auto tex = [&](const char* fmt) {
        std::snprintf(b, sizeof b, fmt, t++);
        Add(o, b);
    };
    // A normals pass receives the normal first, where the vertex shader writes it.
    if (k.normalsPass) tex("\tfloat3 Normal : TEXCOORD%d;");
    if (k.w1 & Bit(14)) tex("\tfloat2 Depth : TEXCOORD%d;");
    Add(o, "\thalf4 Diffuse : COLOR0;");
    if (k.w0 & Bit(14)) Add(o, "\thalf4 VertexSpecular : COLOR1;");
    if (!k.normalsPass) {
        // Two coordinate sets fill a float4, so the fog values need an interpolator of their own.
        if (k.sets == 2) {
            tex("\tfloat4 Texcoords : TEXCOORD%d;");
            if (k.fog && k.alphaFog) tex("\tfloat2 FogValues : TEXCOORD%d;");
            else if (k.fog) tex("\tfloat Fog : TEXCOORD%d;");
            else if (k.alphaFog) tex("\tfloat AlphaFog : TEXCOORD%d;");
        } else if (k.sets == 1 || k.fog || k.alphaFog) {
            // With one set or none the fog values ride in the spare components: fog in z and alpha
            // fog in w, or in z when it is the only one. FogExpression reads them back by the same
            // rule.
            if (k.fog && k.alphaFog) tex("\tfloat4 Texcoords : TEXCOORD%d;");
            else if (k.fog || k.alphaFog) tex("\tfloat3 Texcoords : TEXCOORD%d;");
            else tex("\tfloat2 Texcoords : TEXCOORD%d;");
        }
    }
    if (k.w0 & Bit(5)) tex("\tfloat3 WorldPos : TEXCOORD%d;");
    if (k.w1 & Bit(13)) tex("\tfloat3 ViewPos : TEXCOORD%d;");
    const std::vector<LightCoords> coords = CountCoords(k, lights);
    int shadowCoords = 0;
    // All the gobo coordinates come first, so that the shadow positions stay consecutive across
    // the lights.
    for (const LightCoords& c : coords) {
        if (c.goboCoord) {
            std::snprintf(b, sizeof b, "\tfloat4 GOBO_coords%d : TEXCOORD%d;", c.light, t++);
            Add(o, b);
        }
        shadowCoords += c.count;
    }
    for (int i = 0; i < shadowCoords; ++i) {
        std::snprintf(b, sizeof b, "\tfloat4 ShadowSpaceVertexPos%d : TEXCOORD%d;", i, t++);
        Add(o, b);
    }
    if (k.w0 & Bit(6)) Add(o, "\tfloat2 VPOS : VPOS;");
    if (k.w0 & Bit(4)) tex("\tfloat3 ModelSpaceNormal : TEXCOORD%d;");
    if (k.w0 & Bit(20)) tex("\tfloat3 WorldSpaceNormal : TEXCOORD%d;");
    if (k.w0 & Bit(21)) tex("\tfloat4 ModelTangent : TEXCOORD%d;");
    Add(o, "};");
}

// Names the input component in which Input placed the fog or alpha fog value; the two functions
// must branch alike.
std::string FogExpression(const Key& k, bool alpha)
{
    if (k.sets < 2) return alpha ? (k.fog ? "In.Texcoords.w" : "In.Texcoords.z") : "In.Texcoords.z";
    if (k.fog && k.alphaFog) return alpha ? "In.FogValues.y" : "In.FogValues.x";
    return alpha ? "In.AlphaFog" : "In.Fog";
}

// Writes a function that picks a light's constant by index through a chain of tests, since the
// light structs differ in type and cannot form an array. The predicate keeps out lights whose
// struct lacks the member; for those the function returns 0.
void LightAccessor(std::string& o, const char* signature, const char* field, const std::vector<LightEntry>& lights, bool (*has)(const LightEntry&))
{
    o += signature;
    o += "\n{\n";
    for (size_t i = 0; i < lights.size(); ++i)
        if (has(lights[i])) o += "\tif(pIndex== " + std::to_string(i) + " ) return light_" + std::to_string(i) + "." + field + ";\n";
    o += "\treturn 0.0f;\n}\n";
}

// The struct handed from ps_main to _DoLighting. Main fills these members and DoLightingFunction
// reads them under the same requirement bits, so a member added here needs both. Initialisation
// zeroes everything but the opacity.
void LightingInfo(std::string& o, const Key& k)
{
    Add(o, "struct _LightingInfo");
    Add(o, "{");
    Add(o, "\tfloat Opacity;");
    if (k.perPixel) Add(o, "\tfloat3 Normal;");
    if (k.w0 & Bit(19)) Add(o, "\tfloat3 DiffuseColour;");
    if (k.w0 & Bit(16)) {
        Add(o, "\tfloat3 SpecularColour;");
        Add(o, "\tfloat SpecularPower;");
    }
    if (k.w0 & Bit(18)) Add(o, "\tfloat SpecularMask;");
    if (k.w0 & Bit(17)) Add(o, "\tfloat3 AmbientLight;");
    if (k.w1 & Bit(0)) Add(o, "\tfloat3 EmissiveLight;");
    if (k.w0 & Bit(7)) Add(o, "\tfloat ReflectionStrength;");
    Add(o, "};");
    Add(o, "_LightingInfo InitLightingInfo()");
    Add(o, "{");
    Add(o, "\t_LightingInfo li = (_LightingInfo)0;");
    Add(o, "\tli.Opacity = 1.0f;");
    Add(o, "\treturn li;");
    Add(o, "}");
}

// Writes the one comparison variant that the current settings select; the hardware setting wins
// over fetch4, and that over noEpsilon. Each returns the lit share, 1 for fully lit.
void SampleShadowMap(std::string& o)
{
    Add(o, "float SampleShadowMap(PS_IN In, float4 pVertex_pos, sampler pShadow_map, sampler2D pTex, float pInv_shadow_res, float pShadow_epsilon)");
    Add(o, "{");
    if (g_shadow.hardware) {
        // Four taps a half texel apart. The device reads a depth texture's depth, so each tap's
        // comparison (its z / w against the stored depth, 1 where not farther) is made here.
        Add(o, "\tfloat4  quadOffsets[4]={ {-0.5, -0.5, 0, 0}, { 0.5, -0.5, 0, 0}, {-0.5,  0.5, 0, 0}, { 0.5,  0.5, 0, 0}, };");
        Add(o, "\tfloat shadow = 0.0f;");
        Add(o, "\tfor( int i = 0; i < 4; i++ )");
        Add(o, "\t{");
        // The offset is multiplied by w because the projection divides by w afterwards; without it
        // the spread of the taps would change with distance.
        Add(o, "\t\tfloat4 tap = pVertex_pos + quadOffsets[i]*pInv_shadow_res*pVertex_pos.w;");
        Add(o, "\t\tshadow += ( saturate( tap.z / tap.w ) <= tex2Dproj( pShadow_map, tap ).r ) ? 1.0f : 0.0f;");
        Add(o, "\t}");
        // The average of four yes-or-no tests: three lit taps give 0.75.
        Add(o, "\treturn shadow * 0.25f;");
    } else if (g_shadow.fetch4) {
        // One fetch delivers four depths in the four channels; each comparison gives 0 or 1 and
        // the dot product averages them.
        Add(o, "\t\t\tfloat4 shadowMapVals = tex2D( pTex, pVertex_pos.xy );");
        Add(o, "\t\t\treturn dot( clamp( pVertex_pos.z, 0.0, 1.0) <= shadowMapVals, float4( 0.25, 0.25, 0.25, 0.25 ) );");
    } else if (g_shadow.noEpsilon) {
        Add(o, "\t\treturn (pVertex_pos.z <= tex2D(pShadow_map, pVertex_pos.xy).r);");
    } else {
        // The epsilon moves the receiver slightly towards the light, so that a surface does not
        // shadow itself through depth rounding.
        Add(o, "\t\treturn (clamp( (pVertex_pos.z-pShadow_epsilon), 0.0, 1.0) <= tex2D(pShadow_map, pVertex_pos.xy).r);");
    }
    Add(o, "}");
}

// Writes GetShadowfactor and its helpers, with one branch for each light that has coordinates. The
// factor combines the shadow, softened by the light's shadow strength, with the colour of the
// gobo.
void Shadows(std::string& o, const Key& k, const std::vector<LightEntry>& lights)
{
    o += "int GetNumMapsForLight( int pIndex, PS_IN In )\n{\n";
    for (size_t L = 0; L < lights.size(); ++L)
        if ((lights[L].flags & 0x90) == 0x90 && lights[L].kind == 1) o += "\tif(pIndex== " + std::to_string(L) + " ) return " + std::to_string(QV_SPLIT_SHADOW_MAPS) + ";\n";
    o += "\treturn 1;\n}\n";
    LightAccessor(o, "float4 GetSplitPlaneForLight( int pIndex, PS_IN In )", "split_planes", lights, [](const LightEntry& l) { return (l.flags & 0x90) == 0x90 && l.kind == 1; });
    SampleShadowMap(o);
    // InShadowMap is only called in the branches for split maps, so it is written only when some
    // light has them.
    if (std::any_of(lights.begin(), lights.end(), [](const LightEntry& l) { return (l.flags & 0x90) == 0x90; })) {
        Add(o, "bool InShadowMap( float4 pVertex_pos )");
        Add(o, "{");
        Add(o, "\tfloat3 p = pVertex_pos.xyz / pVertex_pos.w;");
        Add(o, "\treturn all( p.xy >= 0.0f ) && all( p.xy <= 1.0f ) && p.z <= 1.0f;");
        Add(o, "}");
    }
    const std::vector<LightCoords> coords = CountCoords(k, lights);
    Add(o, "float3 GetShadowfactor( int pIndex, float NdotL, PS_IN In )");
    Add(o, "{");
    // These macros expand to calls using pIndex and In, so they work only inside functions whose
    // parameters have those names.
    Add(o, "#define INV_SHADOW_SIZE (GetShadowInfo( pIndex, In ).x)");
    Add(o, "#define SHADOW_EPSILON (GetShadowInfo( pIndex, In ).y)");
    static const char* const tints[] = {"float3( 1.0f, 0.2f, 0.2f)", "float3( 0.2, 1.0, 0.2 )", "float3( 0.2, 0.2, 1.0 )", "float3( 1.0, 0.2, 1.0 )"};
    for (size_t L = 0; L < lights.size(); ++L) {
        const LightCoords& c = coords[L];
        const uint8_t f = lights[L].flags;
        // A light without coordinates gets no branch and falls through to the final return of 1,
        // unshadowed.
        if (c.light < 0) continue;
        const std::string i = std::to_string(L);
        o += "\tif( pIndex==" + i + " )\n\t{\n";
        const bool shadow = (f & 0x80) && (k.w0 & Bit(24));
        if (shadow) {
            if (f & 0x10) {
                // Each map covers its slice's receivers: a pixel takes the first map whose
                // coordinates hold it (its light-space depth is no distance from the camera to
                // compare with the split distances); a plane of 0 is a map the light lacks.
                o += "\t\tfloat4 planes = GetSplitPlaneForLight( " + i + ", In );\n";
                // A pixel that no map holds keeps this 1 and counts as lit.
                o += "\t\tfloat3 shadow = 1.0f;\n";
                for (int m = 0; m < c.count; ++m) {
                    const std::string pos = "In.ShadowSpaceVertexPos" + std::to_string(c.first + m);
                    const char* comp[] = {"x", "y", "z", "w"};
                    // The branches form an else-if chain, so where slices overlap the
                    // lower-numbered map is used.
                    o += std::string(m ? "\t\telse if" : "\t\tif") + "( planes." + comp[m % 4] + " > 0 && InShadowMap( " + pos + " ) )\n";
                    o += "\t\t\tshadow = SampleShadowMap( In, " + pos + ", SAMPLER_shadow" + i + "_" + std::to_string(m) + ", texSAMPLER_shadow" + i + "_" + std::to_string(m) +
                         ", INV_SHADOW_SIZE, SHADOW_EPSILON )";
                    if (f & 0x08) o += std::string(" * ") + tints[m % 4];
                    o += ";\n";
                }
            } else {
                std::string pos = "In.ShadowSpaceVertexPos" + std::to_string(c.first);
                if (f & 0x40) {
                    // The coordinate is shared with the projected texture, which takes the light's
                    // view-projection there: mapped to the map as its texture matrix maps it.
                    o += "\t\tfloat4 shadow_pos = " + pos + ";\n";
                    // Turns -1..1 into 0..1 with y flipped, while still multiplied by w because
                    // the divide comes later: x / w of -1 goes to 0 and of 1 to 1, before the
                    // small offset.
                    o += "\t\tshadow_pos.xy = shadow_pos.xy * float2( 0.5, -0.5 ) + shadow_pos.w * ( 0.5 + 0.5 * GetShadowInfo( " + i + ", In ).xy );\n";
                    pos = "shadow_pos";
                }
                o += "\t\tfloat3 shadow = SampleShadowMap( In, " + pos + ", SAMPLER_shadow" + i + "_0, texSAMPLER_shadow" + i + "_0, INV_SHADOW_SIZE, SHADOW_EPSILON );\n";
            }
        }
        if (f & 0x40) {
            const std::string from = c.goboCoord ? "In.GOBO_coords" + i : "In.ShadowSpaceVertexPos" + std::to_string(c.first);
            o += "\t\tfloat4 gobo_colour;\n";
            // The projected position is divided by w, brought from -1..1 to 0..1, then scaled by
            // gobo_info.xy and moved by gobo_info.zw, which lets the gobo occupy just part of its
            // texture.
            o += "\t\t\tgobo_colour = tex2D( SAMPLER_gobo" + i + ", ((" + from + ".xy/" + from + ".w)*(0.5).xx + (0.5).xx) * GetGoboInfo( " + i + ", In ).xy + GetGoboInfo( " + i +
                 ", In ).zw );\n";
            // shadow_info.a is the shadow's strength: at 0.5 a fully shadowed pixel still gets
            // half the light, and at 0 the shadow vanishes.
            if (shadow) o += "\t\treturn gobo_colour.rgb* lerp( 1.0 , shadow.rrr, light_" + i + ".shadow_info.a );\n\t}\n";
            else o += "\t\treturn gobo_colour.rgb;\n\t}\n";
        } else {
            // Without a gobo the light can only have got here through its shadow, so the shadow
            // variable is declared.
            o += "\t\treturn lerp( 1.0 , shadow.rrr, light_" + i + ".shadow_info.a );\n\t}\n";
        }
    }
    Add(o, "\treturn 1;");
    Add(o, "}");
}

// Writes GetLightColour: the light's colour times shadow factor times distance falloff. It calls
// GetLightVector for each light, so requirement bit 27 has to accompany per-pixel lights.
void LightColour(std::string& o, const std::vector<LightEntry>& lights)
{
    o += "float3 GetLightColour( int pIndex, float NdotL, PS_IN In )\n{\n";
    o += "\tfloat3 attenuation = 1.0f;\n";
    static const char* const kinds[] = {"\t\t//Point Light\n", "\t\t//Dir Light\n", "\t\t//Spot Light\n"};
    bool first = true;
    for (size_t L = 0; L < lights.size(); ++L) {
        if (lights[L].kind > 2) continue;
        const std::string i = std::to_string(L);
        o += std::string(first ? "\tif" : "\telse if") + "( pIndex==" + i + " )\n\t{\n";
        first = false;
        o += kinds[lights[L].kind];
        o += "\t\tfloat3 light_dir = -GetLightVector(" + i + ", In );\n";
        // The colour's w works as one over the range, and the falloff is 1 minus the squared
        // scaled distance. With w at 0.1, a distance of 5 gives 0.75 and 10 or more gives 0. A
        // directional light has no position, so only a w of 0 keeps it free of falloff.
        o += "\t\tlight_dir *= GetLightColourInfo( " + i + ", In ).w;\n";
        o += "\t\tattenuation = saturate( 1.0f - dot(light_dir, light_dir));\n";
        o += "\t\treturn GetLightColourInfo( pIndex, In ).rgb * GetShadowfactor( " + i + ", NdotL, In ) * attenuation;\n\t}\n";
    }
    o += "\treturn 0;\n}\n";
}

// Writes _DoLighting, which turns the filled lighting struct into the output colours. A deferred
// pass only stores surface properties in three targets and returns early; otherwise the
// contributions are summed into RT0.
void DoLightingFunction(std::string& o, const Key& k, const std::vector<LightEntry>& lights)
{
    Add(o, "PS_OUT InitialiseOut()");
    Add(o, "{");
    Add(o, "\tPS_OUT Out;");
    if (k.deferred) {
        Add(o, "\tOut.RT0 = 0;");
        Add(o, "\tOut.RT1 = 0;");
        Add(o, "\tOut.RT2 = 0;");
    } else {
        Add(o, "\tOut.RT0 = float4( 0, 0, 0, 1 );");
    }
    if (k.normalsPass) Add(o, "\tOut.Normal = 0;");
    Add(o, "\treturn Out;");
    Add(o, "}");
    Add(o, "PS_OUT _DoLighting( _LightingInfo pLighting_info, PS_IN In )");
    Add(o, "{");
    Add(o, "\tPS_OUT Out = InitialiseOut();");
    if (k.deferred) {
        Add(o, (k.perPixel || (k.w0 & Bit(19))) && (k.w0 & Bit(19)) ? "\tOut.RT0.rgb = pLighting_info.DiffuseColour.rgb;" : "\tOut.RT0.rgb = 1;");
        Add(o, "\tOut.RT0.a = 0.04;");
        Add(o, k.perPixel ? "\tOut.RT1.rgb = EncodeNormal(pLighting_info.Normal);" : "\tOut.RT1.rgb = 0;");
        // The specular power is scaled down by 256 to be stored: a power of 64 is written as 0.25.
        Add(o, (k.w0 & Bit(16)) ? "\tOut.RT1.a = pLighting_info.SpecularPower/256.0f;" : "\tOut.RT1.a = 0.2f/256.0f;");
        Add(o, (k.w0 & Bit(7)) ? "\tOut.RT2.gb = float2( 1, pLighting_info.ReflectionStrength );\t// g=CubemapID" : "\tOut.RT2.gb = float2( 0, 0 );");
        Add(o, "\tOut.RT2.ra = float2(0,1);");
        Add(o, "\treturn Out;");
        Add(o, "}");
        return;
    }
    Add(o, (k.w0 & Bit(19)) ? "\tfloat3 diffuse_colour = pLighting_info.DiffuseColour;" : "\tfloat3 diffuse_colour = 1;");
    Add(o, (k.w0 & Bit(18)) ? "\tfloat spec_mask = pLighting_info.SpecularMask;" : "\tfloat spec_mask = 1;");
    // Vertex lighting is added only when the same term is not computed per pixel, or the light
    // would count twice.
    if ((k.w0 & Bit(13)) && !(k.w0 & Bit(15))) Add(o, "\tOut.RT0.rgb += diffuse_colour * GetPerVertexDiffuseLighting( In );");
    if ((k.w0 & Bit(14)) && !(k.w0 & Bit(16))) Add(o, "\tOut.RT0.rgb += spec_mask * GetPerVertexSpecularLighting( In );");
    if (k.w0 & Bit(15)) Add(o, "\tfloat3 total_diffuse_light = 0;");
    if (k.w0 & Bit(16)) Add(o, "\tfloat3 total_spec_light = 0;");
    // The loop over the lights is unrolled here, one block for each light, so every accessor call
    // has a literal index and each kind gets just the code it needs.
    if (k.perPixel)
        for (size_t L = 0; L < lights.size(); ++L) {
            const int kind = lights[L].kind;
            if (kind > 2) continue;
            const std::string i = std::to_string(L);
            static const char* const comments[] = {"\t//Add a point lights contribution to the total", "\t//Add a dir lights contribution to the total",
                                                   "\t//Add a spot lights contribution to the total"};
            Add(o, comments[kind]);
            o += "\t{\r\n";
            // A point light's direction depends on the pixel; directional and spot lights use
            // their own axis, turned to point towards the light.
            if (kind == 0) o += "\t\tfloat3 light_dir = normalize( GetLightVector( " + i + ", In ) );\r\n";
            else o += "\t\tfloat3 light_dir = GetLightingSpaceLightDir( " + i + ", In );\r\n";
            o += "\t\tfloat NdotL = saturate( dot( pLighting_info.Normal, light_dir ) );\r\n";
            o += "\t\tfloat3 light_colour = GetLightColour( " + i + ", NdotL, In );\r\n";
            if (kind == 2) {
                // The cone edge: the cosine between the spot's axis and the direction to the
                // light, minus the position's w, times the direction's w. With 0.8 and 10, a
                // cosine of 0.85 gives half the light, 0.8 or less none, and 0.9 or more all of
                // it.
                o += "\t\tfloat spot_alpha = dot( light_dir, normalize( GetLightVector( " + i + ", In ) ) );\r\n";
                o += "\t\tlight_colour *= saturate( (spot_alpha - GetLightPosExtraScalar( " + i + ", In ) ) * GetLightDirExtraScalar( " + i + ", In ) );\r\n";
            }
            if (k.w0 & Bit(15)) o += "\t\ttotal_diffuse_light += NdotL * light_colour;\r\n";
            if (k.w0 & Bit(16)) {
                // Blinn specular, using the half vector between the light and eye directions. The
                // test for zero in the next line keeps pow from being given a zero base.
                o += "\t\tfloat NdotH = saturate( dot( pLighting_info.Normal, normalize( light_dir + GetLightingSpaceEyeDir( In ) ) ) );\r\n";
                o += "\t\ttotal_spec_light += light_colour * (NdotH==0.0f ? 0 : pow( NdotH, pLighting_info.SpecularPower ));\r\n";
            }
            o += "\t}\r\n";
        }
    if (k.w0 & Bit(15)) Add(o, "\tOut.RT0.rgb += diffuse_colour * total_diffuse_light;");
    if (k.w1 & Bit(0)) Add(o, "\tOut.RT0.rgb += pLighting_info.EmissiveLight;");
    if (k.w0 & Bit(16)) Add(o, "\tOut.RT0.rgb += spec_mask * pLighting_info.SpecularColour * total_spec_light;");
    // The reflection needs a per-pixel normal and also GetLightingSpaceEyeDir, which is written
    // only under bit 26.
    if ((k.w0 & Bit(7)) && k.perPixel && (k.w0 & Bit(26))) {
        Add(o, "\tfloat3 vec_to_eye = GetLightingSpaceEyeDir( In );");
        Add(o, "\tfloat3 r = reflect( -vec_to_eye, pLighting_info.Normal );");
        Add(o, "\tOut.RT0.rgb += texCUBE( SAMPLER_LocalCubeMap, r ).rgb * pLighting_info.ReflectionStrength * F_Schlick(0.04, dot(pLighting_info.Normal, vec_to_eye) );");
    }
    if (k.w0 & Bit(17)) Add(o, (k.w0 & Bit(19)) ? "\tOut.RT0.rgb += pLighting_info.AmbientLight * diffuse_colour;" : "\tOut.RT0.rgb += pLighting_info.AmbientLight;");
    Add(o, "\tOut.RT0.a = pLighting_info.Opacity;");
    Add(o, "\treturn Out;");
    Add(o, "}");
}

// Writes the lighting helpers, then the lighting itself. The "lighting space" accessors here all
// return world-space values, so the rest of the lighting text does not name the space. The helpers
// build on each other, so their order matters.
void Lighting(std::string& o, const Key& k, const std::vector<LightEntry>& lights)
{
    const bool uses = UsesLights({{k.w0, k.w1}});
    if (k.w0 & Bit(25)) Add(o, "float3 GetLightingSpaceEyePos( PS_IN In ){ return EyePos.xyz; }");
    if (k.w0 & Bit(27)) Add(o, "float3 GetLightingSpaceVertexPos( PS_IN In ){ return In.WorldPos; }");
    if (k.w0 & Bit(26)) Add(o, "float3 GetLightingSpaceEyeDir( PS_IN In ){ return normalize( GetLightingSpaceEyePos( In ) - GetLightingSpaceVertexPos( In ) ); }");
    if (k.w0 & Bit(28)) Add(o, "float3 GetLightingSpaceVertexNormal( PS_IN In ){ return normalize( In.WorldSpaceNormal ); }");
    if (uses && !lights.empty()) {
        if (k.w0 & Bit(29)) {
            // The stored direction points away from the light; it is negated here so that dot
            // products with the normal are positive on the lit side.
            Add(o, "float3 GetLightingSpaceLightDir( int pIndex, PS_IN In ){ return -GetWorldLightDir( pIndex, In ).xyz; }");
            Add(o, "float GetLightDirExtraScalar( int pIndex, PS_IN In ){ return GetWorldLightDir( pIndex, In ).w; }");
        }
        // Every light's colour reads its light vector, so per-pixel lighting always has it.
        if ((k.w1 & Bit(7)) || k.perPixel) {
            Add(o, "float3 GetLightingSpaceLightPos( int pIndex, PS_IN In ){ return GetWorldLightPos( pIndex, In ).xyz; }");
            Add(o, "float GetLightPosExtraScalar( int pIndex, PS_IN In ){ return GetWorldLightPos( pIndex, In ).w; }");
            if (k.w0 & Bit(27)) Add(o, "float3 GetLightVector( int pIndex, PS_IN In ){ return GetLightingSpaceLightPos( pIndex, In ) - GetLightingSpaceVertexPos( In ); }");
        }
    }
    if (k.w0 & Bit(21)) {
        Add(o, "float3 TangentToLightingSpace( float3 tangent_space, PS_IN In )");
        Add(o, "{");
        // The binormal is rebuilt by a cross product, and the tangent's w gives its sign, which
        // mirrored texture mapping needs. This reads ModelSpaceNormal and ModelToWorld, so bit 21
        // has to come with bit 4 and with the second word's bit 8.
        Add(o, "\tfloat3 normal = normalize( In.ModelSpaceNormal );");
        Add(o, "\tfloat3 tangent = normalize( In.ModelTangent.xyz );");
        Add(o, "\tfloat3 binormal = cross( normal, tangent ) * In.ModelTangent.w;");
        Add(o, "\tfloat3 model_space = tangent_space.x * tangent + tangent_space.y * binormal + tangent_space.z * normal;");
        Add(o, "\treturn ApplyTranspose( model_space,(float3x3)ModelToWorld );");
        Add(o, "}");
    }
    LightingInfo(o, k);
    if (uses && !lights.empty() && k.perPixel) {
        Shadows(o, k, lights);
        LightColour(o, lights);
    }
    Add(o, "float ComputeFresnel( float3 pEye_dir, float3 pNormal, float pR0 )");
    Add(o, "{");
    // Equals pR0 when looking straight at the surface and rises to 1 at a grazing angle.
    Add(o, "\treturn pR0 + (1.0f - pR0) * pow( 1.0f - abs( dot( pEye_dir, pNormal ) ), 4.5f );");
    Add(o, "}");
    // DoLighting yields just the RT0 colour; ps_main calls _DoLighting itself to get the whole
    // output structure.
    Add(o, "#define DoLighting(a,b) (_DoLighting(a,b).RT0.rgba)");
    DoLightingFunction(o, k, lights);
}

// Writes the output structure and the accessor functions through which shader code reads its
// inputs. The accessors hide how the values were packed into interpolators and constants. Most
// appear only under the requirement bit that also declares their input.
void Support(std::string& o, const Key& k, const std::vector<LightEntry>& lights)
{
    Add(o, "struct PS_OUT");
    Add(o, "{");
    if (k.deferred) {
        Add(o, "\tfloat4 RT0\t: COLOR0;\t\t// rgb==Diffuse a=SpecStrength");
        Add(o, "\tfloat4 RT1\t: COLOR1;\t\t// rgb==normal a=SpecPower");
        Add(o, "\tfloat4 RT2\t: COLOR2;\t\t// rgb==? a=MaterialID");
    } else {
        Add(o, "\tfloat4 RT0\t: COLOR0;");
    }
    if (k.normalsPass) Add(o, "\tfloat3 Normal\t: COLOR1;");
    Add(o, "};");
    Add(o, "#include <HLSL_Lighting.h>");
    Add(o, "float2 Get2DTexCoord( int pIndex, PS_IN In )");
    Add(o, "{");
    // A coordinate set that the pass does not carry reads as 0 instead of failing to compile.
    if (!k.normalsPass && k.sets >= 1) Add(o, "\tif( pIndex == 0 ) return In.Texcoords.xy;");
    if (!k.normalsPass && k.sets == 2) Add(o, "\tif( pIndex == 1 ) return In.Texcoords.zw;");
    Add(o, "\treturn 0;");
    Add(o, "}");
    // Pixel position times one over the viewport size gives 0..1. It needs ViewportInfo, which
    // gets its registers from the second word's bit 16.
    if (k.w0 & Bit(6)) Add(o, "float2 GetScreenPos( PS_IN In ){ return In.VPOS.xy*ViewportInfo[1].xy; }");
    // The stored depth is multiplied by the far distance, which makes it comparable with the
    // view-space z used by the soft clipping.
    if (k.w1 & Bit(18)) Add(o, "float GetSceneDepth( PS_IN In ){ return tex2D( SAMPLER_SceneDepth, GetScreenPos(In) ).r*ViewportInfo[0].w; }");
    Add(o, "float4 DoFog( float4 pColour, PS_IN In )");
    Add(o, "{");
    // A fog value of 1 keeps the pixel's colour and 0 gives the pure fog colour; alpha passes
    // through.
    if (k.fog) qv_HLSL_AppendFormattedLine(o, "\treturn float4( lerp(FogColour.rgb, pColour.rgb, clamp(%s,0.0f,1.0f) ), pColour.a );", FogExpression(k, false).c_str());
    else Add(o, "\treturn pColour;");
    Add(o, "}");
    Add(o, "PS_OUT DoFog( PS_OUT pOut, PS_IN In )");
    Add(o, "{");
    Add(o, "\tpOut.RT0 = DoFog( pOut.RT0, In );");
    Add(o, "\treturn pOut;");
    Add(o, "}");
    if (UsesLights({{k.w0, k.w1}}) && !lights.empty()) {
        // These predicates repeat the conditions under which Constants writes each struct member;
        // if they differ, the shader names a member that does not exist.
        LightAccessor(o, "float4 GetWorldLightDir( int pIndex, PS_IN In )", "dir", lights, [](const LightEntry& l) { return l.kind == 1 || l.kind == 2; });
        LightAccessor(o, "float4 GetWorldLightPos( int pIndex, PS_IN In )", "pos", lights, [](const LightEntry& l) { return l.kind == 0 || l.kind == 2; });
        LightAccessor(o, "float4 GetLightColourInfo( int pIndex, PS_IN In )", "col", lights, [](const LightEntry&) { return true; });
        LightAccessor(o, "float4 GetShadowInfo( int pIndex, PS_IN In )", "shadow_info", lights, [](const LightEntry& l) { return (l.flags & 0x80) != 0; });
        LightAccessor(o, "float4 GetGoboInfo( int pIndex, PS_IN In )", "gobo_info", lights, [](const LightEntry& l) { return (l.flags & 0x40) != 0; });
    }
    if (k.w0 & Bit(9)) Add(o, "float3 GetWorldEyePos( PS_IN In ){ return EyePos.xyz; }");
    if (k.w0 & Bit(5)) Add(o, "float3 GetWorldVertexPos( PS_IN In ){ return In.WorldPos; }");
    if (k.w0 & Bit(4)) Add(o, "float3 GetModelSpaceVertexNormal( PS_IN In ){ return normalize( In.ModelSpaceNormal ); }");
    if (k.w1 & Bit(13)) Add(o, "float3 GetViewSpaceVertexPos( PS_IN In ){ return In.ViewPos; }");
    if (k.w0 & Bit(20)) Add(o, "float3 GetWorldSpaceVertexNormal( PS_IN In ){ return normalize( In.WorldSpaceNormal ); }");
    if (k.w0 & Bit(3)) Add(o, "half4 GetVertexColour( int pIndex, PS_IN In ){ if( pIndex == 0 ) return In.Diffuse; return 1; }");
    if (k.w0 & Bit(8)) Add(o, "#define GetRefectionMapSampler( pIndex, In ) (SAMPLER_ReflectionMap)");
    if (k.w1 & Bit(1)) Add(o, "float4 GetObjectColour( PS_IN In ){ return ObjectColour; }");
    if (k.w0 & Bit(12)) {
        Add(o, "float GetTime( PS_IN In ){ return TimeInfo.x; }");
        Add(o, "float GetTimeFractionalPart( PS_IN In ){ return TimeInfo.y; }");
        Add(o, "float GetDeltaTime( PS_IN In ){ return TimeInfo.z; }");
    }
    if (k.w0 & (Bit(30) | Bit(17))) Add(o, "float3 GetAmbientLight( PS_IN In ) { return AmbientLightColour.rgb; }");
    if (k.w1 & Bit(0)) Add(o, "float3 GetEmissiveLight() { return EmissiveLightColour.rgb; }");
    // With vertex lighting the diffuse vertex colour already holds the light's result.
    if ((k.w0 & Bit(13)) && !(k.w0 & Bit(15))) Add(o, "float3 GetPerVertexDiffuseLighting( PS_IN In ){ return In.Diffuse.rgb; }");
    if ((k.w0 & Bit(14)) && !(k.w0 & Bit(16))) Add(o, "float3 GetPerVertexSpecularLighting( PS_IN In ){ return In.VertexSpecular.rgb; }");
    Lighting(o, k, lights);
    Add(o, "float GetSoftClipFactor(PS_IN In)");
    Add(o, "{");
    // An S-shaped fade by the depth gap to the scene behind: 0 at contact, 0.5 at half a unit, 1
    // from one unit on. With a contrast of 1 it is linear, so a gap of 0.75 gives 0.75. It needs
    // the scene depth and the view-space position, bits 18 and 13.
    if (k.w1 & Bit(17)) {
        Add(o, "\tfloat diff = GetSceneDepth(In)-GetViewSpaceVertexPos(In).z;");
        Add(o, "\tfloat soft_alpha = 0.5*pow( saturate(2*(( diff > 0.5) ? 1-diff : diff)), SoftClippingContrast );");
        Add(o, "\treturn ( diff > 0.5) ? 1-soft_alpha : soft_alpha;");
    } else {
        Add(o, "\treturn 1.0f;");
    }
    Add(o, "}");
    Add(o, "PS_OUT DoAlphaFog( PS_OUT pOut, PS_IN In ){");
    if (k.alphaFog) qv_HLSL_AppendFormattedLine(o, "\tpOut.RT0.a *= clamp(%s,0.0f,1.0f);", FogExpression(k, true).c_str());
    Add(o, "\treturn pOut;");
    Add(o, "}");
}

// Writes ps_main: texture lookups, the combiner's operations in order, then lighting or the plain
// colour, the alpha test and the fog. stage_colour and out_colour are the combiner's two colour
// registers; out_alpha collects the alpha operations separately.
void Main(std::string& o, const Key& k)
{
    const qvPassCombiner& c = *k.c;
    Add(o, "PS_OUT ps_main(PS_IN In)");
    Add(o, "{");
    Add(o, "\tPS_OUT Out;");
    Add(o, "\tfloat4 out_colour;");
    Add(o, "\tfloat4 stage_colour = 1.0f;");
    Add(o, "\thalf out_alpha;");
    Add(o, "\tfloat4 in_diffuse = In.Diffuse;");
    // Only the copy in in_diffuse is doubled, and only its colour; alpha operands read
    // In.Diffuse.a as it is.
    if ((c.word0 & 0xF) == 0) {
        Add(o, "\t// Double the vertex colour because of the dodgy colour munging that goes on");
        Add(o, "\tin_diffuse.rgb *= 2.0f;");
    }
    Add(o, "\tout_colour = in_diffuse;");
    bool any = false;
    for (int i = 0; i < 4; ++i) any |= k.sampled[i];
    if (any) {
        Add(o, "\t// Do all the texture lookups");
        for (int i = 0; i < 4; ++i) {
            if (!k.sampled[i]) continue;
            const uint8_t t = c.textures[i];
            // A texture byte holds the sampler in its high nibble, the coordinate set in its low
            // three bits and an alpha-only flag in bit 3: 0x19 reads SAMPLER_1 with set 1 and
            // makes the colour white, leaving just the alpha.
            qv_HLSL_AppendFormattedLine(o, "\thalf4 tex%d = half4(tex2D( SAMPLER_%d, Get2DTexCoord( %d, In ) ));", i, t >> 4, t & 7);
            if (t & 0x8) qv_HLSL_AppendFormattedLine(o, "\ttex%d.rgb = 1;", i);
        }
    }
    const int ops = c.OperationCount();
    Add(o, ops ? "\t// *** Start doing the 'operations' ***" : "\t// There are no 'operations' in this shader");
    bool alphaRan = false;
    static const char* const opText[] = {"?", "+", "-", "*", "/", "=", "lerp", "?"};
    // Stops at 15 operations, the same limit as the scan in Generate that decides which textures
    // are looked up.
    for (int i = 0; i < ops && i < 15; ++i) {
        const uint32_t w = c.operations[i];
        // Unpacks an operation word. For 0x20500068 the target is 1, the operation 3, the first
        // source 4 with argument 0 and the second source 5, which gives "out_colour = tex0.rgba *
        // in_diffuse.rgba;".
        const uint32_t target = (w >> 3) & 3, op = (w >> 5) & 7, comp = (w >> 8) & 7;
        const uint32_t s1 = w >> 27, a1 = (w >> 25) & 3, s2 = (w >> 20) & 0x1F, a2 = (w >> 18) & 3, s3 = (w >> 13) & 0x1F, a3 = (w >> 11) & 3;
        const bool alpha = target == 2;
        const std::string x1 = Operand(k, s1, a1, alpha), x2 = Operand(k, s2, a2, alpha);
        // Source 0 means there is no third operand. When present it multiplies the second one, or
        // weights a lerp through the chosen component.
        const std::string x3 = s3 ? Operand(k, s3, a3, alpha) : std::string();
        const char* t = target == 0 ? "stage_colour" : "out_colour";
        if (alpha) {
            alphaRan = true;
            if (op == 5) qv_HLSL_AppendFormattedLine(o, "\tout_alpha = half(%s);", x1.c_str());
            else if (op == 6) qv_HLSL_AppendFormattedLine(o, "\tout_alpha = half(lerp( %s, %s, %s.%s ));", x1.c_str(), x2.c_str(), x3.c_str(), Component(comp));
            else if (s3) qv_HLSL_AppendFormattedLine(o, "\tout_alpha = half(%s %s (%s * %s));", x1.c_str(), opText[op], x2.c_str(), x3.c_str());
            else qv_HLSL_AppendFormattedLine(o, "\tout_alpha = half(%s %s %s);", x1.c_str(), opText[op], x2.c_str());
        } else if (op == 5) {
            qv_HLSL_AppendFormattedLine(o, "\tstage_colour.rgba = %s;", x1.c_str());
        } else if (op == 6) {
            qv_HLSL_AppendFormattedLine(o, "\t%s = lerp( %s, %s, %s.%s );", t, x1.c_str(), x2.c_str(), x3.c_str(), Component(comp));
        } else if (s3) {
            qv_HLSL_AppendFormattedLine(o, "\t%s = %s %s (%s * %s);", t, x1.c_str(), opText[op], x2.c_str(), x3.c_str());
        } else {
            qv_HLSL_AppendFormattedLine(o, "\t%s = %s %s %s;", t, x1.c_str(), opText[op], x2.c_str());
        }
    }
    if (ops) Add(o, "\t// *** Finished doing the 'operations' ***");
    if (alphaRan || ((c.word0 >> 4) & 0xF)) {
        Add(o, alphaRan ? "\t// Override the alpha with the result of the alpha opps " : "\t// Override the alpha with the alpha source");
        Add(o, "\tout_colour.a = out_alpha;");
    }
    if (k.perPixel) {
        Add(o, "\t_LightingInfo li = InitLightingInfo();");
        if (k.w0 & Bit(17)) Add(o, "\tli.AmbientLight = GetAmbientLight( In );");
        if (k.w1 & Bit(0)) {
            // The first texture looked up tints the emissive light; without one the constant is
            // used alone.
            int first = -1;
            for (int i = 0; i < 4 && first < 0; ++i)
                if (k.sampled[i]) first = i;
            if (first >= 0) qv_HLSL_AppendFormattedLine(o, "\tli.EmissiveLight = tex%d.rgb * GetEmissiveLight();", first);
            else Add(o, "\tli.EmissiveLight = GetEmissiveLight();");
        }
        Add(o, "\tli.Normal = GetLightingSpaceVertexNormal( In );");
        // This is how the combiner's colour enters the lighting: as the diffuse colour, and only
        // under bit 19.
        if (k.w0 & Bit(19)) Add(o, "\tli.DiffuseColour = out_colour.rgb;");
        if (k.w0 & Bit(16)) {
            Add(o, "\tli.SpecularColour = SpecularColourAndPower.rgb;");
            Add(o, "\tli.SpecularPower = SpecularColourAndPower.a;");
        }
        Add(o, "\tOut = _DoLighting( li, In );");
    } else {
        Add(o, "\tOut.RT0.rgba = out_colour.rgba;");
    }
    // The top two bits choose the alpha test: 1 discards alpha below LayerAlpha.x, 2 below 0.99,
    // other values test nothing. It comes before the alpha fog, so a pixel that fog fades is not
    // discarded for it.
    const uint32_t test = c.word0 >> 30;
    if (test == 1) Add(o, "\tclip(Out.RT0.a-(LayerAlpha.x));");
    else if (test == 2) Add(o, "\tclip(Out.RT0.a-0.99);");
    // Deferred targets hold surface properties, not a final colour, so fog must not be blended
    // into them.
    if (!k.deferred) {
        // Vertex specular goes onto the written colour: added to out_colour after RT0 was
        // written it would never show.
        if (k.w0 & Bit(14)) Add(o, "\tOut.RT0.rgb += In.VertexSpecular.rgb;");
        Add(o, "\tOut = DoAlphaFog( Out, In );");
        Add(o, "\tOut = DoFog( Out, In );");
    }
    if (k.normalsPass) {
        Add(o, "\t// Pass the normals through to the normals render target");
        Add(o, "\tOut.Normal = In.Normal;");
    }
    Add(o, "\treturn Out;");
    Add(o, "}");
}

} // namespace

// Affects names and texts made from now on. Shaders made earlier stay as they are; asking for one
// again after a change gives a different name and so a separate shader.
void qv_PixelShader_SetShadowSettings(const qvShadowSettings& settings)
{
    g_shadow = settings;
}

const qvShadowSettings& qv_PixelShader_ShadowSettings()
{
    return g_shadow;
}

// Packs the constants a shader needs into consecutive registers from c0, in the fixed order of the
// calls below. A viewport, one point light without flags and fog give c0 to c1, c2 to c3, c4 for
// the fog colour and c5 for the fog values, 6 in total. Generate declares from this same result,
// so whoever uploads constants should take the registers from here too.
qvPixelConstants qv_PixelShader_AssignConstants(const qvShaderRequirements& r, const uint8_t* layout)
{
    qvPixelConstants pc;
    for (int i = 0; i < QV_PCS_COUNT; ++i) pc.reg[i] = -1, pc.size[i] = 0;
    for (int& l : pc.lightRegister) l = -1;
    const uint32_t w0 = r.words[0], w1 = r.words[1];
    int next = 0;
    // An absent slot keeps register -1 and uses no space.
    auto take = [&](int slot, bool present, int size) {
        if (!present) return;
        pc.reg[slot] = next;
        pc.size[slot] = size;
        next += size;
    };
    take(QV_PCS_VIEWPORT, w1 & Bit(16), 2);
    if (UsesLights(r)) {
        const std::vector<LightEntry> lights = Lights(layout);
        // With an empty light list this still records a register but a size of 0, and the next
        // slot starts at the same number.
        pc.reg[QV_PCS_LIGHTS] = next;
        for (size_t i = 0; i < lights.size(); ++i) {
            pc.lightRegister[i] = next;
            next += LightSize(lights[i]);
        }
        pc.size[QV_PCS_LIGHTS] = next - pc.reg[QV_PCS_LIGHTS];
    }
    // A float4x3 in HLSL's default column-major packing takes three registers, not four.
    take(QV_PCS_MODEL_TO_WORLD, w1 & Bit(8), 3);
    take(QV_PCS_EYE_POS, w0 & Bit(9), 1);
    take(QV_PCS_AMBIENT, w0 & (Bit(17) | Bit(30)), 1);
    take(QV_PCS_OBJECT_COLOUR, w1 & Bit(1), 1);
    take(QV_PCS_EMISSIVE, w1 & Bit(0), 1);
    take(QV_PCS_LAYER_ALPHA, w1 & Bit(2), 1);
    take(QV_PCS_SPECULAR, w1 & Bit(4), 1);
    take(QV_PCS_TIME, w0 & Bit(12), 1);
    take(QV_PCS_FOG_COLOUR, w0 & Bit(0), 1);
    take(QV_PCS_FOG_VALUES, w0 & Bit(0), 1);
    take(QV_PCS_SOFT_CLIP, w1 & Bit(17), 1);
    // Takes no registers: its entry only tells that the bit is set and where the numbering had got
    // to.
    take(QV_PCS_NAMED, w1 & Bit(9), 0);
    pc.total = next;
    return pc;
}

namespace {

// Decodes the input into a Key and joins four pieces of text: sampler declarations, a heading, all
// the supporting declarations, and ps_main when asked for. It returns true in every case; mistakes
// in the key appear when the text is compiled.
bool Generate(const qvPixelShaderInput& in, std::string& out, bool withMain)
{
    out.clear();
    Key k;
    k.w0 = in.requirements.words[0];
    k.w1 = in.requirements.words[1];
    k.passFlags = in.passFlags;
    k.sets = int(k.w1 >> 28) > 2 ? 2 : int(k.w1 >> 28);
    // Each fog needs both the shader's requirement and the pass's flag; if either is missing, the
    // fog function is still written but changes nothing.
    k.fog = (k.w1 & Bit(11)) && (k.passFlags & Bit(5));
    k.alphaFog = (k.w1 & Bit(10)) && (k.passFlags & Bit(4));
    k.deferred = (k.w1 & Bit(19)) != 0;
    k.normalsPass = (k.passFlags & Bit(6)) != 0;
    k.c = &in.combiner;
    k.textures = in.combiner.TextureCount() > 4 ? 4 : in.combiner.TextureCount();
    k.perPixel = (k.w0 & (Bit(15) | Bit(16))) != 0;
    k.shadowCoords = UsesLights(in.requirements) && k.perPixel;
    const qvPassCombiner& c = in.combiner;
    // Source 4 is a texture read; arguments past the four textures are ignored so that they cannot
    // index outside the array.
    auto mark = [&](uint32_t source, uint32_t arg) {
        if (source == 4 && arg < 4) k.sampled[arg] = true;
    };
    // The combiner's first word holds two more source and argument pairs, each in a nibble.
    mark((c.word0 >> 4) & 0xF, (c.word0 >> 8) & 0xF);
    mark((c.word0 >> 12) & 0xF, (c.word0 >> 16) & 0xF);
    for (int i = 0; i < c.OperationCount() && i < 15; ++i) {
        const uint32_t w = c.operations[i];
        mark(w >> 27, (w >> 25) & 3);
        mark((w >> 20) & 0x1F, (w >> 18) & 3);
        mark((w >> 13) & 0x1F, (w >> 11) & 3);
    }
    // A texture the pass does not have gets no sampler declaration, so a lookup of it would not
    // compile.
    for (int i = k.textures; i < 4; ++i) k.sampled[i] = false;
    const std::vector<LightEntry> lights = UsesLights(in.requirements) ? Lights(in.layout) : std::vector<LightEntry>();
    const qvPixelConstants pc = qv_PixelShader_AssignConstants(in.requirements, in.layout);

    std::string one, two, three, four;
    one.reserve(2048);
    two.reserve(2048);
    three.reserve(20480);
    qv_HLSL_AppendFormattedLine(one, "// Platform:\t\t%s", "PC_DX9");
    Add(one, "");
    Add(one, "// Declare the samplers");
    Add(two, "// Now the output Structure");
    // ApplyMatrix swaps its arguments for mul, so its callers write the vector first.
    Add(three, "#define ApplyMatrix(v,m) mul((m),(v))");
    Add(three, "#define ApplyTranspose(v,m) mul((v),(m))");
    Add(three, "#define qvM43 float4x3");
    Add(three, "#define qvM34 float3x4");
    // Constants, samplers and the input structure come first, because the functions in Support
    // name all three.
    Constants(three, pc, lights);
    Samplers(three, one, k, lights);
    Input(three, k, lights);
    Support(three, k, lights);
    if (withMain) Main(four, k);
    out.reserve(24576);
    out = one + two + three + four;
    return true;
}

} // namespace

bool qv_PixelShader_GenerateText(const qvPixelShaderInput& in, std::string& out)
{
    return Generate(in, out, true);
}

// The same text without ps_main, ending after the supporting functions.
bool qv_PixelShader_HeaderText(const qvPixelShaderInput& in, std::string& out)
{
    return Generate(in, out, false);
}

// Extends the key's hash with the requirement words and the shadow settings, since both change the
// text without being passed to the key's builder. Anything else that comes to influence the text
// must be added too, or two different shaders would share a name.
uint64_t qv_PixelShader_Name(const qvPixelShaderKey& key, const qvShaderRequirements& requirements)
{
    uint8_t more[9];
    for (int w = 0; w < 2; ++w)
        for (int i = 0; i < 4; ++i) more[4 * w + i] = uint8_t(requirements.words[w] >> (8 * i));
    more[8] = uint8_t((g_shadow.hardware ? 0x1 : 0) | (g_shadow.fetch4 ? 0x2 : 0) | (g_shadow.noEpsilon ? 0x4 : 0));
    return qv_Fnv1_64(more, sizeof more, qv_PixelShaderKey_Hash(key));
}

// Returns the pass's shader, writing and compiling text only when the cache does not have the name
// yet. Null if no key can be built from the input.
QV::GfxShader* qv_PixelShader_Generate(const qvPixelShaderInput& in)
{
    qvLightLayout layout;
    // The caller's layout must be at least as long as the key array; without one the default
    // layout is used.
    if (in.layout) std::copy(in.layout, in.layout + sizeof layout.key, layout.key);
    qvPixelShaderKey key;
    if (!qv_PixelShaderKey_Build(key, in.sources, layout, in.combiner, in.passFlags)) return nullptr;
    const uint64_t hash = qv_PixelShader_Name(key, in.requirements);
    if (qv_Shader_HasPixelKey(hash)) return qv_Shader_FindPixel(hash);
    std::string text;
    if (!qv_PixelShader_GenerateText(in, text)) return nullptr;
    return qv_Shader_CompilePixel(text.c_str(), hash);
}

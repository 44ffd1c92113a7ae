/*
 * Writes the HLSL text of a vertex shader from the key of a shader table entry, compiles it and
 * finds or binds the result. Key decodes the entry's flag words once; the emitters then append to
 * the header, input, output and body strings, which are joined in that order. CountLightCoords
 * numbers the shadow and gobo coordinates once, so that the output structure and the body agree.
 * The body's steps communicate through shared HLSL locals such as vector_source and
 * unpacked_normal, so the order in which they are emitted matters. qv_VertexShader_Select is the
 * entry point for drawing and generates text only when neither the remembered entry nor the table
 * has the key.
 */
#include "engine/render/VertexShaderGen.h"

#include "engine/render/ShaderCache.h"
#include "engine/render/StateCache.h"
#include "engine/system/Log.h"

#include <cinttypes>
#include <cstdio>
#include <vector>

void qv_HLSL_AppendLine(std::string& out, const char* line)
{
    out += line;
    out += "\r\n";
}

// Formats into a stack buffer and appends the text with a line end. If formatting fails, just the
// line end is added.
void qv_HLSL_AppendFormattedLine(std::string& out, const char* format, ...)
{
    char buffer[4096];
    va_list args;
    va_start(args, format);
    va_list again;
    // The first vsnprintf uses up args, so the second pass for a long line needs its own copy.
    va_copy(again, args);
    const int n = std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    if (n < 0) {
        va_end(again);
        out += "\r\n";
        return;
    }
    // vsnprintf returns the length without the terminator: 4095 characters still fit the buffer,
    // while 4096 were cut and take the other branch.
    if (size_t(n) < sizeof buffer) {
        out.append(buffer, size_t(n));
    } else {
        // A line longer than the buffer is formatted again at its full length rather than cut.
        std::vector<char> big(size_t(n) + 1);
        std::vsnprintf(big.data(), big.size(), format, again);
        out.append(big.data(), size_t(n));
    }
    va_end(again);
    out += "\r\n";
}

// Emits the rotation of In.position0 by a unit quaternion plus a translation, leaving the result
// in q_out. The argument is an HLSL expression for the list index: that element is the quaternion,
// the next one the translation. First q_temp.xyz = w*p + q x p and q_temp.w = q.p are formed, then
// q_out = w*q_temp + (q.p)*q + q x q_temp + translation. For the identity (0, 0, 0, 1) q_temp is p
// with w 0, and q_out is p plus the translation.
void qv_HLSL_EmitQuaternionSkinPosition(std::string& o, const char* e)
{
    qv_HLSL_AppendFormattedLine(o, "\tquaternion = QuaternionList[%s];", e);
    qv_HLSL_AppendLine(o, "\tq_temp.xyz = quaternion.www * In.position0.xyz;");
    qv_HLSL_AppendLine(o, "\tq_temp.xyz += (quaternion.yzx * In.position0.zxy);");
    qv_HLSL_AppendLine(o, "\tq_temp.xyz += (-quaternion.zxy * In.position0.yzx);");
    qv_HLSL_AppendLine(o, "\tq_temp.w = dot(quaternion.xyz, In.position0.xyz);");
    qv_HLSL_AppendFormattedLine(o, "\tq_out.xyz = (q_temp.xyz * quaternion.www) + QuaternionList[%s + %d].xyz;", e, 1);
    qv_HLSL_AppendLine(o, "\tq_out.xyz += (q_temp.www * quaternion.xyz);");
    qv_HLSL_AppendLine(o, "\tq_out.xyz += (-q_temp.yzx * quaternion.zxy);");
    qv_HLSL_AppendLine(o, "\tq_out.xyz += (q_temp.zxy * quaternion.yzx);");
}

// The same rotation without the translation, applied to unpacked_normal in place. It reads the
// quaternion local that qv_HLSL_EmitQuaternionSkinPosition loaded, so it must follow that call.
// All four q_temp components are computed before unpacked_normal is overwritten, since each of
// them needs the old normal.
void qv_HLSL_EmitQuaternionSkinNormal(std::string& o)
{
    qv_HLSL_AppendLine(o, "\tq_temp.xyz = quaternion.www * unpacked_normal.xyz;");
    qv_HLSL_AppendLine(o, "\tq_temp.xyz += (quaternion.yzx * unpacked_normal.zxy);");
    qv_HLSL_AppendLine(o, "\tq_temp.xyz += (-quaternion.zxy * unpacked_normal.yzx);");
    qv_HLSL_AppendLine(o, "\tq_temp.w = dot(quaternion.xyz, unpacked_normal.xyz);");
    qv_HLSL_AppendLine(o, "\tunpacked_normal.xyz = q_temp.xyz * quaternion.www;");
    qv_HLSL_AppendLine(o, "\tunpacked_normal.xyz += (q_temp.www * quaternion.xyz);");
    qv_HLSL_AppendLine(o, "\tunpacked_normal.xyz += (-q_temp.yzx * quaternion.zxy);");
    qv_HLSL_AppendLine(o, "\tunpacked_normal.xyz += (q_temp.zxy * quaternion.yzx);");
}

// For this kind of light the position constant holds a direction and the attenuation constant the
// half vector, which is why both are dotted with the negated normal. lit clamps the diffuse term
// at zero and also yields the highlight term.
void qv_HLSL_EmitDirectionalLightSpecular(std::string& o, int n)
{
    qv_HLSL_AppendFormattedLine(o, "\tNdotL = dot(light%d_pos.xyz, -unpacked_normal.xyz);", n);
    qv_HLSL_AppendFormattedLine(o, "\tNdotH = dot(light%d_attenuation.xyz, -unpacked_normal.xyz);", n);
    qv_HLSL_AppendLine(o, "\tlighting_coefficients = lit(NdotL, NdotH, temp_mat_specular.w);");
    qv_HLSL_AppendFormattedLine(o, "\tMxL = temp_mat_diffuse * light%d_colour;", n);
    qv_HLSL_AppendLine(o, "\ttotal_diffuse += MxL * lighting_coefficients.yyyy;");
    qv_HLSL_AppendFormattedLine(o, "\tMxL = temp_mat_specular * light%d_colour;", n);
    // step gives 1 while the highlight is not above util_vector1.x and 0 beyond it. As the result
    // is multiplied into total_specular.w, one light with a strong highlight is enough to bring it
    // to 0 for the whole vertex.
    qv_HLSL_AppendLine(o, "\tvector_temp.w = step(lighting_coefficients.z, util_vector1.x);");
    qv_HLSL_AppendLine(o, "\ttotal_specular.w = vector_temp.w * total_specular.w;");
    qv_HLSL_AppendLine(o, "\ttotal_specular.xyz += MxL.xyz * lighting_coefficients.zzz;");
}

// Adds diffuse light scaled by distance alone: the normal takes no part and no specular is added.
// Distance is measured from vector_source, so that must hold its final position by now.
void qv_HLSL_EmitPointLight(std::string& o, int n)
{
    qv_HLSL_AppendFormattedLine(o, "\tdir_to_light = light%d_pos - vector_source;", n);
    qv_HLSL_AppendLine(o, "\tvector_temp = dot(dir_to_light.xyz, dir_to_light.xyz);");
    qv_HLSL_AppendLine(o, "\tvector_temp2 = rsqrt(vector_temp);");
    qv_HLSL_AppendLine(o, "\tattenuation = dst(vector_temp2, vector_temp);");
    qv_HLSL_AppendLine(o, "\tattenuation = 1/attenuation;");
    qv_HLSL_AppendFormattedLine(o, "\tattenuation = dot(attenuation.xyz, light%d_attenuation.xyz);", n);
    qv_HLSL_AppendFormattedLine(o, "\tvector_temp = light%d_colour * temp_mat_diffuse;", n);
    qv_HLSL_AppendLine(o, "\ttotal_diffuse += vector_temp * attenuation;");
}

// Emits diffuse and specular for one point light. Colour must have set vertex_pos_lighting_space,
// temp_mat_diffuse and the running totals before it.
void qv_VertexShader_EmitPointLight(std::string& o, int n)
{
    qv_HLSL_AppendFormattedLine(o, "\tdir_to_light = light%d_pos - vertex_pos_lighting_space;", n);
    qv_HLSL_AppendLine(o, "\tvector_temp = dot(dir_to_light.xyz, dir_to_light.xyz);");
    qv_HLSL_AppendLine(o, "\tvector_temp2.w = rsqrt(vector_temp);");
    qv_HLSL_AppendLine(o, "\tdir_to_light *= vector_temp2.w;");
    qv_HLSL_AppendLine(o, "vector_temp2.y = sqrt(vector_temp.x);");
    qv_HLSL_AppendLine(o, "vector_temp2.z = vector_temp.x;");
    qv_HLSL_AppendLine(o, "vector_temp2.x = 1.0;");
    qv_HLSL_AppendFormattedLine(o, "vector_temp.x = vector_temp2.y * light%d_colour.w;", n);
    // Here vector_temp2.xyz is (1, d, d*d), so this is the usual reciprocal of a constant, linear
    // and quadratic term.
    qv_HLSL_AppendFormattedLine(o, "vector_temp2.x = 1.0/dot(vector_temp2.xyz, light%d_attenuation.xyz);", n);
    // Subtracts a part that grows with distance, so the light reaches zero at a finite range. With
    // d = 10, coefficients (1, 0.1, 0), colour.w 0.1 and attenuation.w 0.5 this gives 0.5 - 1 *
    // 0.5 = 0. Beyond that it is negative, which the max below turns into 0.
    qv_HLSL_AppendFormattedLine(o, "vector_temp3.x = -(vector_temp.x*light%d_attenuation.w) + vector_temp2.x;", n);
    qv_HLSL_AppendLine(o, "vector_temp= model_space_eye_pos - vertex_pos_lighting_space;");
    qv_HLSL_AppendLine(o, "vector_temp.xyz = normalize(vector_temp.xyz)-dir_to_light.xyz;");
    qv_HLSL_AppendLine(o, "vector_temp.xyz = normalize(vector_temp.xyz);");
    qv_HLSL_AppendLine(o, "NdotL = dot(dir_to_light,unpacked_normal.xyz);");
    qv_HLSL_AppendLine(o, "NdotH = dot(vector_temp.xyz,unpacked_normal.xyz);");
    qv_HLSL_AppendLine(o, "vector_temp2 = lit( NdotL, NdotH, temp_mat_specular.x);");
    qv_HLSL_AppendLine(o, "vector_temp2 = max((vector_temp2*vector_temp3.xxxx), 0);");
    qv_HLSL_AppendFormattedLine(o, "vector_temp = light%d_colour * temp_mat_diffuse;", n);
    qv_HLSL_AppendLine(o, "total_diffuse += vector_temp * vector_temp2.yyyy;");
    qv_HLSL_AppendFormattedLine(o, "vector_temp = light%d_colour * temp_mat_specular;", n);
    // The comparison yields 1 or 0, so a highlight of 0.7 or more clears total_specular.w.
    qv_HLSL_AppendLine(o, "vector_temp2.w = vector_temp2.z < 0.7;");
    qv_HLSL_AppendLine(o, "total_specular.w *= vector_temp2.w;");
    qv_HLSL_AppendLine(o, "total_specular.xyz += vector_temp.xyz * vector_temp2.zzz;");
}

// Gives the size of QuaternionList in registers, always even because a bone takes a rotation and a
// translation. Eight constants are held back and the list starts at c75. With 256 constants 248
// are usable, (248 - 77) / 2 is 85, and the result is 172 registers or 86 bones, ending at c246.
// An unknown count (0 or less) is treated as 255 and gives 172 as well; too few constants still
// give one pair.
int qv_VertexShader_QuaternionCount(int vertexConstants)
{
    const int usable = (vertexConstants > 0 ? vertexConstants : 255) - 8;
    if (usable < 77) return 2;
    return 2 * ((usable - 77) / 2) + 2;
}

namespace {

constexpr uint32_t Bit(int n) { return 1u << n; }

// Everything the text depends on, read once from the entry.
struct Key {
    qvVertexFormat format = 0;
    uint32_t w0 = 0, w1 = 0;
    uint16_t features = 0;
    uint8_t passFlags = 0;
    const uint8_t* layout = nullptr;
    const uint8_t* sources = nullptr;
    uint32_t vertexLights = 0;
    const uint8_t* vertexKinds = nullptr;

    // Sets written by the shader, at most 2; inputSets is the number read from the vertex, and the
    // two need not agree.
    int sets = 0;
    int inputSets = 0;
    int bones = 0;
    int normals = 0;
    bool packedNormals = false;
    int colours = 0;
    bool packedTex = false;
    // Nonzero declares the pp_ constants and a point size output; 1 also selects the particle
    // position code.
    int particle = 0;
    bool depthPass = false, normalsPass = false;
    bool fog = false, alphaFog = false;
    bool usesLights = false;
    bool shadowCoords = false; // the pass reads per-pixel light coordinates
    bool needNormal = false;
    bool extrusion = false;
    bool vertexLighting = false;
    bool anyLightProjects = false;

    explicit Key(const qvVertexShaderEntry& e)
        : format(e.format), w0(e.requirements.words[0]), w1(e.requirements.words[1]), features(e.features), passFlags(e.passFlags), layout(e.lightLayout), sources(e.sources.bytes), vertexLights(e.vertexLightCount), vertexKinds(e.vertexLightKinds)
    {
        // The top four bits hold the count, but the output structure and the Set2DTexcoordValue
        // macro know two sets only.
        sets = int(w1 >> 28);
        if (sets > 2) sets = 2;
        // A count of 1 sets bit 13; counts of 2 and 3 set bit 14 and are read as two sets.
        inputSets = (format & Bit(14)) ? 2 : (format & Bit(13)) ? 1
                                                                : 0;
        bones = int(qv_VF_Bits(format, 4, 6));
        if (bones > 4) bones = 0;
        normals = int(qv_VF_Bits(format, 7, 8));
        packedNormals = qv_VF_Bits(format, 9, 10) == 1;
        colours = int(qv_VF_Bits(format, 11, 12));
        packedTex = (format & QV_VF_PACKED_TEXCOORDS) != 0;
        particle = (features >> 11) & 3;
        depthPass = (passFlags & Bit(7)) != 0;
        normalsPass = (passFlags & Bit(6)) != 0;
        // The requirement bit says the material wants fog and the pass flag that this pass applies
        // it; both are needed.
        fog = (w1 & Bit(11)) && (passFlags & Bit(5));
        alphaFog = (w1 & Bit(10)) && (passFlags & Bit(4));
        usesLights = (w0 & 0xFF0FE800u) || (w1 & 0x90u);
        shadowCoords = usesLights && (w0 & (Bit(15) | Bit(16)));
        // Modes 0 and 1 in feature bits 8 and 9 are the ones Extrusion writes. Without normals
        // there is nothing to decide which vertices move.
        extrusion = (features & Bit(7)) && normals && ((features >> 8) & 3) < 2;
        // A source kind of 4 or more computes coordinates instead of reading them, and most such
        // kinds use the normal. Only sets that are written are looked at, so sets must be final
        // before this loop.
        bool generator = false;
        for (int s = 0; s < sets; ++s)
            if ((sources[s] & 7) >= 4) generator = true;
        // A normals pass needs the normal whatever the other bits say, and a pure depth pass skips
        // it. Input elements still appear for every normal the format has.
        needNormal = normals && (normalsPass || (!depthPass && ((w0 & (Bit(4) | Bit(13) | Bit(14) | Bit(20))) || generator || extrusion)));
        vertexLighting = normals && (w0 & (Bit(13) | Bit(14)));
        // Covers all lights that Counted can accept, since it tests the same two flags without
        // further conditions. Transform relies on this to declare world_space_vertex whenever the
        // light coordinates will read it.
        for (int k = 0; k < 5; ++k)
            for (int j = 0; j < LightCount(k); ++j)
                if (LightFlags(k, j) & 0xC0) anyLightProjects = true;
    }
    // Layout bytes 1 to 5 hold the light counts of the five kinds. The clamp to 4 keeps LightFlags
    // within the four flag bytes of its own kind.
    int LightCount(int kind) const
    {
        const int n = layout[1 + kind];
        return n > 4 ? 4 : n;
    }
    // Flag bytes start at 6 with four per kind: kind 2, light 1 is byte 6 + 8 + 1 = 15, and the
    // last one is byte 25.
    uint8_t LightFlags(int kind, int j) const { return layout[6 + 4 * kind + j]; }
    // Flag 0x40 counts by itself, while 0x80 counts only if requirement bit 24 is set.
    bool Counted(uint8_t flags) const { return ((flags & 0x80) && (w0 & Bit(24))) || (flags & 0x40); }
    // The bound on s keeps a set that is not written from claiming matrix registers, and callers
    // may ask for up to four sets.
    bool MaterialMatrix(int s) const { return s < sets && (sources[s] & 0x8); }
};

// One light's per-pixel coordinates: its running index, its first shadow coordinate and matrix.
struct LightCoords {
    int light = 0;
    bool gobo = false; // a split-map light with a gobo has its own gobo coordinate
    // Stays -1 unless gobo is set.
    int goboMatrix = -1;
    int firstCoord = 0, coords = 0, firstMatrix = 0;
};

// Assigns coordinates and matrices to the counted lights in layout order. Both totals are set to 0
// even when the pass has no light coordinates, so callers can use them unconditionally.
std::vector<LightCoords> CountLightCoords(const Key& k, int& totalCoords, int& totalMatrices)
{
    std::vector<LightCoords> out;
    totalCoords = totalMatrices = 0;
    if (!k.shadowCoords) return out;
    int running = 0;
    for (int kind = 0; kind < 5; ++kind) {
        // running advances for lights that are not counted as well, because it names the light by
        // its place among all lights.
        for (int j = 0; j < k.LightCount(kind); ++j, ++running) {
            const uint8_t flags = k.LightFlags(kind, j);
            if (!k.Counted(flags)) continue;
            LightCoords c;
            c.light = running;
            if (flags & 0x10) {
                // The gobo takes a matrix before the split maps do, but no shadow coordinate. If
                // the first light has flags 0x50, its gobo uses matrix 0 and its splits use
                // coordinates from 0 and matrices from 1, so from then on the two numberings
                // differ by one.
                if (flags & 0x40) {
                    c.gobo = true;
                    c.goboMatrix = totalMatrices++;
                }
                c.coords = QV_SPLIT_SHADOW_MAPS;
            } else {
                c.coords = 1;
            }
            c.firstCoord = totalCoords;
            c.firstMatrix = totalMatrices;
            totalCoords += c.coords;
            totalMatrices += c.coords;
            out.push_back(c);
        }
    }
    return out;
}

void Float4(std::string& o, const char* name, int reg)
{
    qv_HLSL_AppendFormattedLine(o, "const float4\t\t%s : register(c%d);", name, reg);
}

// Declares the constants at fixed registers, which the code that uploads them must match. The
// blocks are packed closely: four lights end at c42, eight shadow matrices fill c43 to c74, and
// c75 starts either the quaternion list or the material matrices. Moving or widening one block
// runs into the next.
void Header(std::string& o, const Key& k, const char* profile, int quaternions)
{
    qv_HLSL_AppendFormattedLine(o, "// Platform:\t\t%s", "PC");
    qv_HLSL_AppendFormattedLine(o, "// Shader Profile:\t%s", profile);
    qv_HLSL_AppendFormattedLine(o, "// Vertex Format:\t%d", int32_t(k.format));
    qv_HLSL_AppendLine(o, "");
    // ApplyTranspose puts the vector on the left, so a position times a 4x3 matrix gives three
    // components; ApplyMatrix puts the matrix on the left.
    qv_HLSL_AppendLine(o, "#define ApplyMatrix(x,y) mul(y,x)");
    qv_HLSL_AppendLine(o, "#define ApplyTranspose(x,y) mul(x,y)");
    qv_HLSL_AppendLine(o, "#define qvM43 float4x3");
    qv_HLSL_AppendLine(o, "#define qvM34 float3x4");
    Float4(o, "util_vector0", 0);
    Float4(o, "util_vector1", 1);
    Float4(o, "util_vector2", 2);
    Float4(o, "user_values0", 4);
    // With an instance colour, Body declares a local material_diffuse instead, so the other
    // emitters can use the name either way.
    if (!(k.format & QV_VF_INSTANCE_COLOUR)) Float4(o, "material_diffuse", 21);
    Float4(o, "material_specular", 22);
    Float4(o, "material_emissive", 23);
    for (int i = 0; i < 4; ++i) qv_HLSL_AppendFormattedLine(o, "const float4\t\tmaterial_animation_info_%d : register(c%d);", i, 27 + i);
    Float4(o, "model_space_eye_pos", 20);
    qv_HLSL_AppendFormattedLine(o, "const float4x4\tcamera_matrix : register(c%d);", 5);
    Float4(o, "global_ambient", 19);
    // Each light takes three registers: light 2 has its colour in c37, its position in c38 and its
    // attenuation in c39. Without vertex lighting bits just the first light is declared.
    const int lights = (k.w0 & (Bit(13) | Bit(14))) ? 4 : 1;
    for (int i = 0; i < lights; ++i) {
        qv_HLSL_AppendFormattedLine(o, "const float4\t\tlight%d_colour : register(c%d);", i, 31 + 3 * i);
        qv_HLSL_AppendFormattedLine(o, "const float4\t\tlight%d_pos : register(c%d);", i, 32 + 3 * i);
        qv_HLSL_AppendFormattedLine(o, "const float4\t\tlight%d_attenuation : register(c%d);", i, 33 + 3 * i);
    }
    Float4(o, "stencil_cast_info", 26);
    // The clip-plane alpha reads a plane that the display sets into the otherwise unused c24.
    if (k.features & Bit(10)) Float4(o, "vsc_clip_plane", 24);
    if (k.bones) qv_HLSL_AppendFormattedLine(o, "const float4\t\tQuaternionList[%d] : register(c%d);", quaternions, 75);
    if (k.particle) {
        static const char* const pp[] = {"pp_source", "pp_dir", "pp_motion", "pp_col_start", "pp_col_end", "pp_misc", "pp_misc2"};
        for (int i = 0; i < 7; ++i) Float4(o, pp[i], 107 + i);
    }
    // Matrices that an instanced format supplies per instance are left out here and come from the
    // vertex input, through locals of the same name in Body.
    if (!(k.format & QV_VF_INSTANCE_4X3)) {
        qv_HLSL_AppendFormattedLine(o, "const qvM43\tmodel_camera_matrix : register(c%d);", 16);
        qv_HLSL_AppendFormattedLine(o, "const qvM43\tmodel_world_matrix : register(c%d);", 9);
    }
    if (k.format & QV_VF_INSTANCE_4X3) qv_HLSL_AppendFormattedLine(o, "const float4x4\tprojection : register(c%d);", 12);
    else if (!(k.format & QV_VF_INSTANCE_4X4)) qv_HLSL_AppendFormattedLine(o, "const float4x4\tmodel_screen_matrix : register(c%d);", 12);
    for (int i = 0; i < 8; ++i) qv_HLSL_AppendFormattedLine(o, "const float4x4\tshadow_matrix%d : register(c%d);", i, 43 + 4 * i);
    // A material matrix is named by the output set it transforms.
    for (int s = 0; s < 4; ++s) {
        if (!k.MaterialMatrix(s)) continue;
        static const char rows[] = "xyzw";
        // A matrix is declared as four separate rows, so set 1 occupies c79 to c82.
        for (int r = 0; r < 4; ++r) qv_HLSL_AppendFormattedLine(o, "const float4\tmaterial_matrix_%d_%c : register(c%d);", s, rows[r], 75 + 4 * s + r);
    }
    qv_HLSL_AppendFormattedLine(o, "const float4 fog_values : register(c%d);", 25);
}

// Declares what the vertex declaration feeds in. The bone, normal and colour counts follow
// qv_VertexFormat_Elements, so a change to one needs the same change in the other.
void Input(std::string& o, const Key& k)
{
    qv_HLSL_AppendLine(o, "struct VS_INPUT");
    qv_HLSL_AppendLine(o, "{");
    const int positions = (k.format & QV_VF_TWO_POSITIONS) ? 2 : (k.format & QV_VF_POSITION) ? 1
                                                                                             : 0;
    for (int i = 0; i < positions; ++i) qv_HLSL_AppendFormattedLine(o, "\tfloat4 position%d : POSITION%d;", i, i);
    // One or two bones keep indices and weights in one element; with three or four the weights
    // fill the first element and the indices the second.
    const int indexElements = k.bones == 0 ? 0 : k.bones <= 2 ? 1
                                                              : 2;
    for (int i = 0; i < indexElements; ++i) qv_HLSL_AppendFormattedLine(o, "\tfloat4 bone_index%d : BLENDINDICES%d;", i, i);
    if (k.normals >= 1) qv_HLSL_AppendLine(o, "\tfloat3 normal0 : NORMAL0;");
    if (k.normals == 2) qv_HLSL_AppendLine(o, "\tfloat3 normal1 : NORMAL1;");
    if (k.normals == 3) {
        qv_HLSL_AppendLine(o, "\tfloat3 binormal0 : BINORMAL0;");
        qv_HLSL_AppendLine(o, "\tfloat3 tangent0 : TANGENT0;");
    }
    for (int i = 0; i < k.colours && i < 2; ++i) qv_HLSL_AppendFormattedLine(o, "\tfloat4 colour%d : COLOR%d;", i, i);
    // Packed sets are 16-bit integers that a Direct3D 9 vertex shader reads as floats; OpenGL
    // feeds an int4 input only from integer attribute pointers, so they are declared float4.
    for (int i = 0; i < k.inputSets; ++i) qv_HLSL_AppendFormattedLine(o, "\tfloat4 texcoord%d : TEXCOORD%d;", i, i);
    if (k.format & QV_VF_INSTANCE_4X4) qv_HLSL_AppendLine(o, "\tfloat4x4 s2mat : POSITION2;");
    else if (k.format & QV_VF_INSTANCE_4X3) qv_HLSL_AppendLine(o, "\tqvM43 s2m2c : POSITION2;");
    if (k.format & QV_VF_INSTANCE_COLOUR) qv_HLSL_AppendLine(o, "\tfloat4 s2colour : COLOR2;");
    qv_HLSL_AppendLine(o, "};");
}

// Builds the output structure. t hands out the texture coordinate numbers in order of appearance,
// so the pixel shader's inputs must be numbered by the same rules; inserting a field moves all
// that follow. A depth pass with one set and fog, for example, has Depth in 0 and a float3
// texcoords in 1.
void Output(std::string& o, const Key& k, const std::vector<LightCoords>& lights, int shadowCoords)
{
    qv_HLSL_AppendLine(o, "struct VS_OUTPUT");
    qv_HLSL_AppendLine(o, "{");
    int t = 0;
    // A normals pass declares a normal and a position and nothing else, so Body returns right
    // after Transform, before the steps whose targets do not exist here.
    if (k.normalsPass) {
        qv_HLSL_AppendLine(o, "float3 Normal : TEXCOORD0;");
        qv_HLSL_AppendLine(o, "\tfloat4 position : POSITION;");
        qv_HLSL_AppendLine(o, "};");
        return;
    }
    if (k.depthPass) qv_HLSL_AppendFormattedLine(o, "\tfloat2 Depth : TEXCOORD%d;", t++);
    qv_HLSL_AppendLine(o, "\tfloat4 col : COLOR0;");
    if (k.w0 & Bit(14)) qv_HLSL_AppendLine(o, "\tfloat4 spec : COLOR1;");
    // Fog values ride in the texture coordinates; without sets they take the one-set form.
    if (k.sets == 2) {
        qv_HLSL_AppendFormattedLine(o, "\tfloat4 texcoords : TEXCOORD%d;\t//This contains both texcoord sets", t++);
        if (k.fog && k.alphaFog) qv_HLSL_AppendFormattedLine(o, "\tfloat2 FogValues : TEXCOORD%d;", t++);
        else if (k.fog) qv_HLSL_AppendFormattedLine(o, "\tfloat Fog : TEXCOORD%d;", t++);
        else if (k.alphaFog) qv_HLSL_AppendFormattedLine(o, "\tfloat AlphaFog : TEXCOORD%d;", t++);
    } else if (k.sets == 1 || k.fog || k.alphaFog) {
        if (k.fog && k.alphaFog) qv_HLSL_AppendFormattedLine(o, "\tfloat4 texcoords : TEXCOORD%d;\t//This also contains the fog values", t++);
        else if (k.fog || k.alphaFog) qv_HLSL_AppendFormattedLine(o, "\tfloat3 texcoords : TEXCOORD%d;\t//This also contains the fog value", t++);
        else qv_HLSL_AppendFormattedLine(o, "\tfloat2 texcoords : TEXCOORD%d;", t++);
    }
    if (k.w0 & Bit(5)) qv_HLSL_AppendFormattedLine(o, "\tfloat3 WorldPos : TEXCOORD%d;", t++);
    if (k.w1 & Bit(13)) qv_HLSL_AppendFormattedLine(o, "\tfloat3 ViewPos : TEXCOORD%d;", t++);
    if (k.particle) qv_HLSL_AppendLine(o, "\tfloat PointSize : PSIZE;");
    // Gobo coordinates are numbered by the light's running index over all kinds, as the body and
    // the pixel shader number them.
    for (const LightCoords& c : lights)
        if (c.gobo) qv_HLSL_AppendFormattedLine(o, "\tfloat4 GOBO_coords%d : TEXCOORD%d;", c.light, t++);
    for (int i = 0; i < shadowCoords; ++i) qv_HLSL_AppendFormattedLine(o, "\tfloat4 ShadowSpaceVertexPos%d : TEXCOORD%d;", i, t++);
    if (k.w0 & Bit(4)) qv_HLSL_AppendFormattedLine(o, "\tfloat3 ModelSpaceNormal : TEXCOORD%d;", t++);
    if (k.w0 & Bit(20)) qv_HLSL_AppendFormattedLine(o, "\tfloat3 WorldSpaceNormal : TEXCOORD%d;", t++);
    if (k.w0 & Bit(21)) qv_HLSL_AppendFormattedLine(o, "\tfloat4 VertexTangent : TEXCOORD%d;", t++);
    qv_HLSL_AppendLine(o, "\tfloat4 position : POSITION;");
    qv_HLSL_AppendLine(o, "};");
}

// Each branch is emitted only if its components exist: with one set and no fog texcoords is a
// float2, and a zw assignment in the macro would not compile. With no sets the macro is empty.
void TexcoordMacro(std::string& o, const Key& k)
{
    qv_HLSL_AppendLine(o, "#pragma warning( disable : 3557 )");
    qv_HLSL_AppendLine(o, "#define Set2DTexcoordValue( pIndex, Out, pValue )do{\\");
    if (k.sets >= 1) qv_HLSL_AppendLine(o, "\tif( pIndex == 0 ) Out.texcoords.xy = pValue;\\");
    if (k.sets == 2) qv_HLSL_AppendLine(o, "\tif( pIndex == 1 ) Out.texcoords.zw = pValue;\\");
    qv_HLSL_AppendLine(o, "}while(0)");
}

// Declares scratch variables for the whole of vsmain. Emitters overwrite vector_temp and its
// siblings freely, so no step may count on their values surviving another step. temp_mat_diffuse
// starts at 1 because Colour only multiplies into it.
void Locals(std::string& o)
{
    static const char* const locals[] = {
        "float NdotL",
        "float NdotH",
        "float4 MxL",
        "float scalar_temp",
        "float4 vector_temp",
        "float4 vector_temp2",
        "float4 vector_temp3",
        "float4 lighting_coefficients",
        "float3 position_camera_space",
        "float3 normal_camera_space",
        "float3 camera_space_vert_pos",
        "float4 dir_to_light",
        "float4 attenuation",
        "float4 total_diffuse",
        "float4 total_specular",
        "float4 temp_mat_diffuse = 1.0f",
        "float4 temp_mat_specular",
        "float4 vector_source",
        "float4 vertex_pos_lighting_space",
        "float3 unpacked_normal",
        "float4 unpacked_texcoords",
        "float4 pp_velocity",
        "float4 quaternion",
        "float4 q_temp",
        "float4 q_out",
        "float4 index",
    };
    qv_HLSL_AppendLine(o, "\t// These are declared here to help with the new shader compiler");
    for (const char* l : locals) qv_HLSL_AppendFormattedLine(o, "\t%s;", l);
}

// Leaves the model-space normal in unpacked_normal, or the camera-space one for 4x3 instancing.
// Skinning and Extrusion modify or read that value, so this step runs before them.
void Normal(std::string& o, const Key& k)
{
    if (!k.needNormal) return;
    const char* unpack = k.packedNormals ? " * util_vector0.zzz) - util_vector0.www" : "";
    if (k.packedNormals) qv_HLSL_AppendLine(o, "\tunpacked_normal = (In.normal0 * util_vector0.zzz) - util_vector0.www;");
    else qv_HLSL_AppendLine(o, "\tunpacked_normal = In.normal0;");
    if ((k.w0 & Bit(21)) && k.normals == 3) {
        if (k.packedNormals) {
            qv_HLSL_AppendFormattedLine(o, "\tOut.VertexTangent.xyz = (In.tangent0%s;", unpack);
            qv_HLSL_AppendFormattedLine(o, "\tvector_temp.xyz = (In.binormal0%s;", unpack);
        } else {
            qv_HLSL_AppendLine(o, "\tOut.VertexTangent.xyz = In.tangent0;");
            qv_HLSL_AppendLine(o, "\tvector_temp.xyz = In.binormal0;");
        }
        // Stores the handedness of the tangent frame as 1 or -1, so the binormal can be rebuilt
        // from normal and tangent without being passed on.
        qv_HLSL_AppendLine(o, "\tOut.VertexTangent.w = (dot(cross(Out.VertexTangent.xyz,unpacked_normal.xyz), vector_temp.xyz)>0) ? (1.0f) : (-1.0f);");
    }
    // 4x3 instances are lit in camera space, so the normal has to be brought there too. The matrix
    // is the local that Body declares just before this step.
    if (k.format & QV_VF_INSTANCE_4X3) qv_HLSL_AppendLine(o, "\tunpacked_normal = ApplyTranspose(unpacked_normal, (float3x3)model_camera_matrix);");
}

// No position is read: vector_source is computed from the first vertex colour, expanded to a
// direction, and the pp_ constants. The second colour is read as well, so the format must carry
// two colours.
void Particles(std::string& o)
{
    static const char* const lines[] = {
        "\tvector_temp = (In.colour0 * util_vector0.zzzz) + util_vector0.wwww;",
        "\tpp_velocity = (vector_temp * pp_dir.wwww) + pp_dir;",
        "\tvector_temp2 = In.colour0.wwww * pp_misc2.xxxx;",
        "\tpp_velocity *= vector_temp2;",
        "\tvector_source = (pp_velocity * pp_motion.wwwx) + pp_motion.xzxy;",
        "\tvector_source.xyz += vector_temp.xyz * pp_misc.www;",
        "\tvector_temp3.x = (pp_misc.y * In.colour1.z) + pp_misc.z;",
        "\tvector_temp = pp_col_start * vector_temp3.xxxx;",
        "\tvector_temp2 = pp_col_end * vector_temp3.xxxx;",
        "\tvector_temp3.x = vector_source.w - pp_source.w;",
        "\tvector_temp += vector_temp3.xxxx;",
        "\tOut.col = (vector_temp2 * pp_source) + vector_temp;",
        "\tvector_temp.x = dot(vector_source.xyzw, model_screen_matrix[3].xyzw);",
        "\tvector_temp.x *= pp_misc.x;",
        "\tvector_temp2.x = (In.colour1.y * pp_misc2.y) + pp_misc.z;",
        "\tvector_temp.x = 1 / vector_temp.x;",
        "\tOut.PointSize.x = vector_temp.x, vector_temp2.x;",
    };
    for (const char* l : lines) qv_HLSL_AppendLine(o, l);
}

void Skinning(std::string& o, const Key& k)
{
    static const char* const components[] = {"x", "y", "z", "w"};
    if (k.bones >= 3) qv_HLSL_AppendLine(o, "\tindex.xyzw = In.bone_index1.xyzw * util_vector2.xxxx;");
    else if (k.bones == 2) qv_HLSL_AppendLine(o, "\tindex.xy = In.bone_index0.zw * util_vector2.xx;");
    else qv_HLSL_AppendLine(o, "\tindex.x = In.bone_index0.x * util_vector2.x;");
    // Clears out the position Body stored there, since the loop adds to vector_source. Each bone
    // starts again from In.position0, not from the sum.
    qv_HLSL_AppendLine(o, "\tvector_source.xyzw = util_vector1.yyyz;");
    for (int b = 0; b < k.bones; ++b) {
        const std::string e = std::string("index.") + components[b];
        qv_HLSL_EmitQuaternionSkinPosition(o, e.c_str());
        // The normal follows the first bone alone. The rotation works in place, so emitting it for
        // a further bone would turn an already turned normal.
        if (b == 0 && k.needNormal) qv_HLSL_EmitQuaternionSkinNormal(o);
        // A single bone has no weight in the vertex and counts fully.
        if (k.bones == 1) qv_HLSL_AppendLine(o, "\tvector_source.xyz += q_out.xyz;");
        else qv_HLSL_AppendFormattedLine(o, "\tvector_source.xyz += q_out.xyz * In.bone_index0.%s%s%s;", components[b], components[b], components[b]);
    }
}

// Used in place of Transform, so it has to write Out.position itself. In mode 0
// stencil_cast_info.xyz is a direction; otherwise it is a point, and each vertex moves away from
// it. The w component is the distance: a vertex whose normal has a dot product of 0.3 with the
// direction gets a step of 1 and moves the full distance, one with -0.3 gets 0 and stays.
void Extrusion(std::string& o, const Key& k)
{
    if (((k.features >> 8) & 3) == 0) {
        qv_HLSL_AppendLine(o, "\t//Dot dir with normal");
        qv_HLSL_AppendLine(o, "\tscalar_temp = dot(stencil_cast_info.xyz, unpacked_normal.xyz);");
        qv_HLSL_AppendLine(o, "\t//If the norm is in the same dir, set extrude scale (vector_temp2) to one, else to zero");
        qv_HLSL_AppendLine(o, "\tvector_temp2 = step(0.0f, scalar_temp);");
        qv_HLSL_AppendLine(o, "\t//Mul extrude scale by extrude dist");
        qv_HLSL_AppendLine(o, "\tvector_temp2 *= stencil_cast_info.w;");
        qv_HLSL_AppendLine(o, "\t//Shift the vertex by the extrude.");
        qv_HLSL_AppendLine(o, "\tvector_source.xyz += stencil_cast_info.xyz * vector_temp2.xyz;");
        qv_HLSL_AppendLine(o, "\t//Transform for output.");
        qv_HLSL_AppendLine(o, "\tOut.position = ApplyMatrix(vector_source.xyzw, model_screen_matrix);");
        return;
    }
    qv_HLSL_AppendLine(o, "\tvector_temp.xyz = normalize(In.position0.xyz - stencil_cast_info.xyz);");
    qv_HLSL_AppendLine(o, "\tscalar_temp = dot(vector_temp.xyz, unpacked_normal.xyz);");
    qv_HLSL_AppendLine(o, "\tvector_temp2 = step(0.0f, scalar_temp);");
    qv_HLSL_AppendLine(o, "\tvector_temp2 *= stencil_cast_info.w;");
    // Starts from In.position0 rather than vector_source, so whatever earlier steps did to
    // vector_source.xyz has no effect in this mode.
    qv_HLSL_AppendLine(o, "\tvector_source.xyz = In.position0.xyz + (vector_temp.xyz * vector_temp2.xyz);");
    qv_HLSL_AppendLine(o, "\tOut.position = ApplyMatrix(vector_source, model_screen_matrix);");
}

// Writes the clip-space position and declares the world and view positions that later steps use.
void Transform(std::string& o, const Key& k)
{
    const bool instanced = (k.format & QV_VF_INSTANCE_4X3) != 0;
    // Body's light coordinates read this local, so the condition must hold whenever
    // CountLightCoords returned a light.
    if ((k.w0 & Bit(5)) || k.anyLightProjects) qv_HLSL_AppendLine(o, "\tfloat3 world_space_vertex = ApplyTranspose(vector_source, model_world_matrix);");
    if (k.w1 & Bit(13)) qv_HLSL_AppendLine(o, "\tfloat3 view_space_vertex = ApplyTranspose(vector_source, model_camera_matrix);");
    // Feature bit 4 shifts the point by its texture coordinates along the first two rows of
    // camera_matrix. The world and view positions above were taken before this shift and refer to
    // the unshifted point.
    if ((k.features & Bit(4)) && k.inputSets) {
        qv_HLSL_AppendLine(o, k.packedTex ? "\tunpacked_texcoords = In.texcoord0 * util_vector2.zzyy;" : "\tunpacked_texcoords = In.texcoord0;");
        qv_HLSL_AppendLine(o, "\tvector_source.xyz += unpacked_texcoords.x * camera_matrix[0].xyz + unpacked_texcoords.y * camera_matrix[1].xyz;");
    }
    if (instanced) {
        qv_HLSL_AppendLine(o, "\tOut.position.xyz = ApplyTranspose(vector_source, model_camera_matrix);");
        // Has to come before the projection, which overwrites Out.position.
        if (k.w1 & Bit(13)) qv_HLSL_AppendLine(o, "\tOut.ViewPos = Out.position.xyz;");
        qv_HLSL_AppendLine(o, "\tOut.position.w = 1.0f;");
        qv_HLSL_AppendLine(o, "\tOut.position = ApplyMatrix(Out.position.xyzw, projection);");
        return;
    }
    qv_HLSL_AppendLine(o, "\tOut.position = ApplyMatrix(vector_source, model_screen_matrix);");
    if ((k.w0 & Bit(5)) && !k.depthPass) qv_HLSL_AppendLine(o, "\tOut.WorldPos = world_space_vertex;");
    if (k.w1 & Bit(13)) qv_HLSL_AppendLine(o, "\tOut.ViewPos = view_space_vertex;");
}

// The vertex colour is used only if the format has one, since In.colour0 is not declared
// otherwise.
void ModulateColour(std::string& o, const Key& k)
{
    if (k.colours && (k.features & Bit(2))) qv_HLSL_AppendLine(o, "\tOut.col *= In.colour0;");
    if (k.features & Bit(3)) qv_HLSL_AppendLine(o, "\tOut.col *= material_diffuse;");
}

// Replaces the alpha that ModulateColour produced, so colour and alpha have separate switches:
// with feature bits 2 and 1 the colour comes from the vertex and the alpha from the material.
void OutAlpha(std::string& o, const Key& k)
{
    qv_HLSL_AppendLine(o, "\tfloat out_alpha = 1.0f;");
    if ((k.features & Bit(0)) && k.colours) qv_HLSL_AppendLine(o, "\tout_alpha *= In.colour0.a;");
    if (k.features & Bit(1)) qv_HLSL_AppendLine(o, "\tout_alpha *= material_diffuse.w;");
    qv_HLSL_AppendLine(o, "\tOut.col.w = out_alpha;");
}

// Writes Out.col and, with specular lighting, Out.spec. There are three forms: lit vertices,
// particles, and plain modulation. The lit form needs the final vector_source and unpacked_normal.
void Colour(std::string& o, const Key& k)
{
    if (k.vertexLighting) {
        if (k.colours && (k.features & Bit(2))) qv_HLSL_AppendLine(o, "\ttemp_mat_diffuse.xyzw *= In.colour0.xyzw;");
        if (k.features & Bit(3)) qv_HLSL_AppendLine(o, "\ttemp_mat_diffuse.xyzw *= material_diffuse.xyzw;");
        // The sum starts from the emissive colour; the global ambient is added at the end, after
        // all lights.
        qv_HLSL_AppendLine(o, "\ttotal_diffuse.xyzw = material_emissive.xyzw;");
        const bool specular = (k.w0 & Bit(14)) != 0;
        if (specular) {
            qv_HLSL_AppendLine(o, "\ttemp_mat_specular.xyzw = material_specular.xyzw;");
            qv_HLSL_AppendLine(o, "\ttotal_specular.xyzw = util_vector0.xxxw;");
        }
        // The lighting position must be in the same space as the normal, which Normal has moved to
        // camera space for these formats.
        if (k.format & QV_VF_INSTANCE_4X3) qv_HLSL_AppendLine(o, "\tvertex_pos_lighting_space.xyz = ApplyTranspose(vector_source, model_camera_matrix);");
        else qv_HLSL_AppendLine(o, "\tvertex_pos_lighting_space.xyz = vector_source;");
        const uint32_t count = k.vertexLights < 4 ? k.vertexLights : 4; // four lights are declared
        for (uint32_t i = 0; i < count; ++i) {
            // The low three bits are the light kind and bit 3 takes effect only with specular.
            // Kinds other than 0, 1 and 3 add nothing, but the light keeps its slot, so the
            // registers of later lights do not shift.
            const int kind = k.vertexKinds[i] & 7;
            const bool perPixel = (k.vertexKinds[i] & 8) && specular;
            const int n = int(i);
            if (kind == 0) {
                if (perPixel) {
                    qv_HLSL_EmitDirectionalLightSpecular(o, n);
                } else {
                    // The maximum with util_vector0.x keeps a light behind the surface from
                    // subtracting from the sum.
                    qv_HLSL_AppendFormattedLine(o, "\tNdotL = max(dot(light%d_pos.xyz, -unpacked_normal.xyz), util_vector0.x);", n);
                    qv_HLSL_AppendFormattedLine(o, "\tMxL = light%d_colour * temp_mat_diffuse;", n);
                    qv_HLSL_AppendLine(o, "\ttotal_diffuse.xyzw += NdotL * MxL.xyzw;");
                }
            } else if (kind == 1) {
                // A point light with bit 3 set in a specular shader adds nothing here.
                if (!perPixel) qv_VertexShader_EmitPointLight(o, n);
            } else if (kind == 3) {
                qv_HLSL_EmitPointLight(o, n);
            }
        }
        qv_HLSL_AppendLine(o, "\tOut.col.xyz = (global_ambient * temp_mat_diffuse) + total_diffuse;");
        // The alpha falls to 0 where the dot product with the plane is below its w, and otherwise
        // is the diffuse alpha. OutAlpha is left out because it would overwrite this.
        if (k.features & Bit(10)) {
            qv_HLSL_AppendLine(o, "\tscalar_temp = dot(vector_source.xyz, vsc_clip_plane);");
            qv_HLSL_AppendLine(o, "\tscalar_temp = step(vsc_clip_plane.w, scalar_temp);");
            qv_HLSL_AppendLine(o, "\tOut.col.w = scalar_temp * temp_mat_diffuse.w;");
        } else {
            if (specular) {
                qv_HLSL_AppendLine(o, "\tscalar_temp = (material_emissive.w < total_specular.w) ? 1.0f : 0.0f;");
                qv_HLSL_AppendLine(o, "\tOut.col.w = scalar_temp * temp_mat_diffuse.w;");
            }
            OutAlpha(o, k);
        }
        if (specular) {
            qv_HLSL_AppendLine(o, "\tOut.spec.w = util_vector0.x;");
            qv_HLSL_AppendLine(o, "\tOut.spec.xyz = total_specular.xyz;");
        }
        return;
    }
    if (k.particle) {
        // Formats with normals took the lit branch above, so this is reached only by particles
        // without them.
        if (k.w0 & Bit(13)) {
            qv_HLSL_AppendLine(o, "\tOut.col = material_diffuse;");
        } else {
            qv_HLSL_AppendLine(o, "\tOut.col = 1.0f;");
            ModulateColour(o, k);
        }
        return;
    }
    qv_HLSL_AppendLine(o, "\tOut.col = 1.0f;");
    ModulateColour(o, k);
    OutAlpha(o, k);
}

// Emits one assignment per output set, chosen by its source byte. The low three bits name an input
// set (0 to 3) or a generator (4 to 7); the higher bits pick a matrix, scaling or scrolling. A set
// that is skipped stays at 0, because Body clears Out first.
void Texcoords(std::string& o, const Key& k)
{
    for (int s = 0; s < k.sets; ++s) {
        const uint8_t b = k.sources[s];
        const int kind = b & 7;
        if (kind >= 4) {
            // Kind 5 uses the view direction alone; the other generators need a normal the format
            // may not have.
            if (kind != 5 && !k.normals) continue;
            if (kind == 4 || kind == 5) {
                qv_HLSL_AppendLine(o, "\tposition_camera_space = ApplyTranspose(vector_source, model_camera_matrix);");
                qv_HLSL_AppendLine(o, "\tposition_camera_space = normalize(position_camera_space);");
                // Kind 4 reflects the view direction about the normal: r = p - 2 * (p.n) * n,
                // where the doubling is the line that adds scalar_temp to itself. Kind 5 keeps the
                // unreflected direction.
                if (kind == 4) {
                    qv_HLSL_AppendLine(o, "\tnormal_camera_space = normalize(ApplyTranspose(unpacked_normal, (float3x3)model_camera_matrix));");
                    qv_HLSL_AppendLine(o, "\tscalar_temp = dot(position_camera_space, normal_camera_space);");
                    qv_HLSL_AppendLine(o, "\tscalar_temp += scalar_temp;");
                    qv_HLSL_AppendLine(o, "\tposition_camera_space = position_camera_space - (normal_camera_space * scalar_temp);");
                }
                // Scaling and offsetting by the same constant y maps -1 to 0 and 1 to 2y.
                qv_HLSL_AppendFormattedLine(o, "\tSet2DTexcoordValue( %d, Out, (position_camera_space.xy * util_vector0.yy) + util_vector0.yy );", s);
            } else if (kind == 7) {
                qv_HLSL_AppendLine(o, "\tposition_camera_space = normalize(ApplyTranspose(unpacked_normal, (float3x3)model_camera_matrix));");
                qv_HLSL_AppendFormattedLine(o, "\tSet2DTexcoordValue( %d, Out, (position_camera_space.xy * -util_vector0.yy) + util_vector0.yy );", s);
            } else {
                // Kind 6 uses two animation constants per set, 0 and 1 for the first set and 2 and
                // 3 for the second, which takes up all four that Header declares.
                const int v = 2 * s;
                qv_HLSL_AppendFormattedLine(o, "\tvector_temp.x = dot(unpacked_normal.xyz, material_animation_info_%d.xyz);", v);
                qv_HLSL_AppendFormattedLine(o, "\tvector_temp.y = dot(unpacked_normal.xyz, material_animation_info_%d.xyz);", v + 1);
                qv_HLSL_AppendFormattedLine(o, "\tvector_temp.z = dot(vector_source, material_animation_info_%d);", v);
                qv_HLSL_AppendFormattedLine(o, "\tvector_temp.w = dot(vector_source, material_animation_info_%d);", v + 1);
                qv_HLSL_AppendFormattedLine(o, "\tSet2DTexcoordValue( %d, Out, vector_temp.xy * vector_temp.zw );", s);
            }
            continue;
        }
        // With both bits the coordinates come from the second vertex colour, so the format needs
        // two colours. Subtracting the fraction leaves the whole part: a product of 2.5 gives an
        // offset of 2.
        if ((b & 0x10) && (b & 0x20)) {
            qv_HLSL_AppendFormattedLine(o, "\tvector_temp.xy = (In.colour1.w * util_vector2.x) * material_animation_info_%d.xy;", s);
            qv_HLSL_AppendLine(o, "\tvector_temp2.xy = frac(vector_temp.xy);");
            qv_HLSL_AppendLine(o, "\tvector_temp3.xy = vector_temp.xy - vector_temp2.xy;");
            qv_HLSL_AppendFormattedLine(o, "\tSet2DTexcoordValue( %d, Out, (In.colour1.xy * material_animation_info_%d.xy) + vector_temp3.xy );", s, s);
            continue;
        }
        // Naming an input set that VS_INPUT does not declare would stop the text from compiling,
        // so such a set is skipped.
        const bool present = kind < k.inputSets;
        if (b & 0x10) {
            if (!present) continue;
            // frac keeps the offset below 1 however far the animation has run, which keeps
            // precision. This path scales by xy and offsets by zw, while the scroll of bit 0x40
            // uses xy as its offset.
            qv_HLSL_AppendFormattedLine(o, "\tvector_temp.xy = frac(material_animation_info_%d.zw);", s);
            qv_HLSL_AppendFormattedLine(o, k.packedTex ? "\tunpacked_texcoords = In.texcoord%d * util_vector2.zzyy;" : "\tunpacked_texcoords = In.texcoord%d;", kind);
            qv_HLSL_AppendFormattedLine(o, "\tSet2DTexcoordValue( %d, Out, (unpacked_texcoords.xy * material_animation_info_%d.xy) + vector_temp.xy );", s, s);
            continue;
        }
        // Coordinates from the second colour do not depend on an input set.
        if (!present && !(b & 0x80)) continue;
        std::string expression;
        char buffer[256];
        if (b & 0x80) {
            expression = "In.colour1.xy";
        } else if (b & 0x08) {
            // Takes x, y and w because a two-component input is filled up with z = 0 and w = 1, so
            // the third matrix element acts as a translation.
            const char* from = "In.texcoord%d.xyw";
            if (k.packedTex) {
                qv_HLSL_AppendFormattedLine(o, "\tunpacked_texcoords = In.texcoord%d * util_vector2.zzyy;", kind);
                from = "unpacked_texcoords.xyw";
            }
            // The built string is itself a format. Unpacked, the source name contains a
            // placeholder of its own, hence four arguments; packed, it has none, hence two. For
            // kind 0 and set 1 the first dot product reads In.texcoord0.xyw and
            // material_matrix_1_x. Adding a placeholder means changing both calls below.
            std::string f = std::string("float2( dot(") + from + ", material_matrix_%d_x.xyz), dot(" + from + ", material_matrix_%d_y.xyz) )";
            if (k.packedTex) std::snprintf(buffer, sizeof buffer, f.c_str(), s, s);
            else std::snprintf(buffer, sizeof buffer, f.c_str(), kind, s, kind, s);
            expression = buffer;
        } else {
            std::snprintf(buffer, sizeof buffer, k.packedTex ? "(In.texcoord%d.xy * util_vector2.zz)" : "In.texcoord%d.xy", kind);
            expression = buffer;
        }
        if (b & 0x40) {
            qv_HLSL_AppendFormattedLine(o, "\tvector_temp.xy = %s;", expression.c_str());
            qv_HLSL_AppendFormattedLine(o, "\tvector_temp.x += frac(material_animation_info_%d.x);", s);
            qv_HLSL_AppendFormattedLine(o, "\tvector_temp.y += frac(material_animation_info_%d.y);", s);
            qv_HLSL_AppendFormattedLine(o, "\tSet2DTexcoordValue( %d, Out, vector_temp.xy );", s);
        } else {
            qv_HLSL_AppendFormattedLine(o, "\tSet2DTexcoordValue( %d, Out, %s );", s, expression.c_str());
        }
    }
}

// Both factors fall linearly with distance from the camera: with fog_values.y = 100 and x = 0.02,
// a distance of 50 gives 1 and 100 gives 0. Nothing is clamped here, so 25 gives 1.5. The targets
// follow the choices made in Output.
void Fog(std::string& o, const Key& k)
{
    if (!k.fog && !k.alphaFog) return;
    qv_HLSL_AppendLine(o, "\tfloat fog_distance = length(camera_space_vert_pos.xyz);");
    if (k.fog) {
        qv_HLSL_AppendLine(o, "\tfloat fog_factor = (fog_values.y - fog_distance) * fog_values.x;");
        if (k.sets < 2) qv_HLSL_AppendLine(o, "\tOut.texcoords.z = fog_factor;");
        else if (k.alphaFog) qv_HLSL_AppendLine(o, "\tOut.FogValues.x = fog_factor;");
        else qv_HLSL_AppendLine(o, "\tOut.Fog = fog_factor;");
    }
    if (k.alphaFog) {
        qv_HLSL_AppendLine(o, "\tfloat alpha_fog_factor = (fog_values.w - fog_distance) * fog_values.z;");
        if (k.sets < 2) qv_HLSL_AppendLine(o, k.fog ? "\tOut.texcoords.w = alpha_fog_factor;" : "\tOut.texcoords.z = alpha_fog_factor;");
        else if (k.fog) qv_HLSL_AppendLine(o, "\tOut.FogValues.y = alpha_fog_factor;");
        else qv_HLSL_AppendLine(o, "\tOut.AlphaFog = alpha_fog_factor;");
    }
}

// Puts vsmain together in the order its locals need: normal, position, deformation, projection,
// then colours, coordinates and fog.
void Body(std::string& o, const Key& k, const std::vector<LightCoords>& lights)
{
    qv_HLSL_AppendLine(o, "VS_OUTPUT vsmain(VS_INPUT In)");
    qv_HLSL_AppendLine(o, "{");
    Locals(o);
    // Zeroing the structure gives a value to every output that a later step leaves out; HLSL
    // rejects outputs that are not fully written.
    qv_HLSL_AppendLine(o, "\tVS_OUTPUT Out=(VS_OUTPUT)0;");
    // Instanced matrices replace globals that such formats leave undeclared: locals of the same
    // names keep the rest of the text as it is.
    if (k.format & QV_VF_INSTANCE_4X4) qv_HLSL_AppendLine(o, "\tfloat4x4 model_screen_matrix=In.s2mat;");
    else if (k.format & QV_VF_INSTANCE_4X3) qv_HLSL_AppendLine(o, "\tqvM43 model_camera_matrix=In.s2m2c;");
    if (k.format & QV_VF_INSTANCE_COLOUR) qv_HLSL_AppendLine(o, "\tfloat4 material_diffuse=In.s2colour;");
    // Comes before skinning, which rotates unpacked_normal, and after the instance matrix, which
    // it may read.
    Normal(o, k);
    if (k.particle == 1) {
        Particles(o);
    } else if (k.particle != 2) {
        qv_HLSL_AppendLine(o, "\tvector_source = In.position0;");
        if ((k.features & Bit(5)) && k.bones) Skinning(o, k);
    }
    // The two deformations work on the skinned position in model space and so must precede
    // projection. This one sways by a sine scaled with the vertex alpha, so vertices with alpha 0
    // stay fixed; it needs a vertex colour.
    if (k.features & Bit(14)) qv_HLSL_AppendLine(o, "\tvector_source.xyz += (user_values0.xyz * sin(user_values0.w) * In.colour0.a);");
    if (k.features & Bit(15)) {
        // The wave grows with height: a vertex at y = 0 does not move.
        qv_HLSL_AppendLine(o, "\tfloat amplitude = user_values0.x * vector_source.y;");
        qv_HLSL_AppendLine(o, "\tfloat4 wave = amplitude * float4(sin(user_values0.w + vector_source.x), cos(user_values0.w + vector_source.z), 0, 0);");
        qv_HLSL_AppendLine(o, "\tvector_source += wave;");
    }
    if (k.extrusion) {
        Extrusion(o, k);
    } else {
        Transform(o, k);
        if (k.normalsPass) {
            // The normal in camera space through the 3x3 part of the model-to-camera matrix.
            qv_HLSL_AppendLine(o, "\tOut.Normal = ApplyMatrix( unpacked_normal, (float3x3)model_camera_matrix );");
            if (k.features & Bit(6)) qv_HLSL_AppendLine(o, "\tOut.position = Out.position.xyww;");
            qv_HLSL_AppendLine(o, "\treturn Out;");
            qv_HLSL_AppendLine(o, "}");
            return;
        }
        if (k.fog || k.alphaFog) qv_HLSL_AppendLine(o, "\tcamera_space_vert_pos = ApplyTranspose( vector_source, model_camera_matrix );");
        // The extruded form skips this, as it declares no world_space_vertex for these lines to
        // read.
        for (const LightCoords& c : lights) {
            if (c.gobo) qv_HLSL_AppendFormattedLine(o, "\tOut.GOBO_coords%d = ApplyTranspose( float4(world_space_vertex, 1), shadow_matrix%d );", c.light, c.goboMatrix);
            for (int i = 0; i < c.coords; ++i)
                qv_HLSL_AppendFormattedLine(o, "\tOut.ShadowSpaceVertexPos%d = ApplyTranspose( float4(world_space_vertex, 1), shadow_matrix%d );", c.firstCoord + i, c.firstMatrix + i);
        }
    }
    if (k.w0 & Bit(4)) qv_HLSL_AppendLine(o, "\tOut.ModelSpaceNormal = unpacked_normal;");
    if (k.w0 & Bit(20)) qv_HLSL_AppendLine(o, "\tOut.WorldSpaceNormal = ApplyTranspose(unpacked_normal,  (float3x3)model_world_matrix);");
    Colour(o, k);
    Texcoords(o, k);
    Fog(o, k);
    // Copies w into z, so the depth after the divide is 1 and the geometry lies on the far plane.
    if (k.features & Bit(6)) qv_HLSL_AppendLine(o, "\tOut.position = Out.position.xyww;");
    // Taken after the far-plane step, so the depth passed on is the one the vertex is drawn with.
    if (k.depthPass) {
        qv_HLSL_AppendLine(o, "\t// Output the depth of the vertex so that it can be writen to a depth buffer");
        qv_HLSL_AppendLine(o, "\tOut.Depth.xy = Out.position.zw;");
    }
    qv_HLSL_AppendLine(o, "\treturn Out;");
    qv_HLSL_AppendLine(o, "}");
}

void LogRefused(const qvVertexShaderEntry& e, const char* why)
{
    qv_ScriptLog_Printf("qv_VertexShader_Generate: key refused (%s): format 0x%08X requirements 0x%08X 0x%08X features 0x%04X pass flags 0x%02X", why, e.format,
                        e.requirements.words[0], e.requirements.words[1], unsigned(e.features), unsigned(e.passFlags));
}

} // namespace

// Fills out with the complete text, or leaves it empty and returns false when the key needs
// registers that overlap. The checks come first, so no partial text is produced.
bool qv_VertexShader_GenerateText(const qvVertexShaderEntry& entry, const char* profile, int vertexConstants, std::string& out)
{
    out.clear();
    const Key k(entry);
    const int quaternions = qv_VertexShader_QuaternionCount(vertexConstants);
    // QuaternionList starts at c75 like the material matrices, and runs over the pp_ constants
    // at c107: such keys would bind one register to two meanings.
    if (k.bones) {
        for (int s = 0; s < 4; ++s)
            if (k.MaterialMatrix(s)) {
                LogRefused(entry, "bones with material matrices");
                return false;
            }
        // At most 32 list registers fit below c107. With 256 constants the list has 172, so the
        // key is refused there.
        if (k.particle && 75 + quaternions > 107) {
            LogRefused(entry, "bones with particle constants");
            return false;
        }
    }
    int shadowCoords = 0, matrices = 0;
    const std::vector<LightCoords> lights = CountLightCoords(k, shadowCoords, matrices);
    // Header declares shadow_matrix0 to shadow_matrix7 and the next register belongs to another
    // block. Gobo matrices count towards the eight.
    if (matrices > 8) {
        LogRefused(entry, "more than eight shadow matrices");
        return false;
    }
    std::string header, input, output, body;
    header.reserve(4096);
    input.reserve(4096);
    output.reserve(4096);
    body.reserve(6144);
    Header(header, k, profile ? profile : "", quaternions);
    Input(input, k);
    Output(output, k, lights, shadowCoords);
    // The macro refers to texcoords, which a normals pass does not have.
    if (!k.normalsPass) TexcoordMacro(output, k);
    Body(body, k, lights);
    out.reserve(14336);
    out += header;
    out += input;
    out += output;
    out += body;
    return true;
}

QV::GfxShader* qv_VertexShader_Generate(const qvVertexShaderEntry& entry)
{
    QV::GfxDevice* device = qv_Gfx_Device();
    // The high byte of the version is the shader model's major number. Without hardware vertex
    // shaders 0 is passed, which qv_VertexShader_QuaternionCount replaces with its default; with
    // no device at all 256 is assumed.
    const int constants = device ? (device->caps().vertexShaderVersion >> 8 ? device->caps().maxVertexShaderConst : 0) : 256;
    std::string text;
    if (!qv_VertexShader_GenerateText(entry, qv_VertexShader_ProfileName(), constants, text)) return nullptr;
    return qv_Shader_CompileVertex(text.c_str());
}

// Returns the number of the entry for this key, making it when the table has none, or 0 when no
// shader could be made. Valid numbers are nonzero, as 0 also stands for not found.
int qv_VertexShader_Create(qvVertexFormat format, const qvLightLayout& layout, const qvTexCoordSources& sources, const qvShaderRequirements& requirements)
{
    if (const int found = qv_VertexShaderTable_Find(format, layout, sources, requirements)) return found;
    const int index = qv_VertexShaderTable_Append();
    qvVertexShaderEntry& entry = *qv_VertexShaderTable_Entry(index);
    // The key must be stored before generation, since the text is derived from the entry and not
    // from these arguments.
    qv_VertexShaderEntry_SetKey(entry, format, layout, sources, requirements);
    entry.declaration = qv_GetVertexDeclaration(format);
    entry.shader = qv_VertexShader_Generate(entry);
    // On failure the appended entry stays in the table without a shader; the caller just gets 0.
    return entry.shader ? index : 0;
}

// Binds the shader for a draw and returns its number, which the caller should pass back as
// remembered next time. Screen-space formats go to their own selector first and never reach the
// generator.
int qv_VertexShader_Select(int remembered, qvVertexFormat format, const qvLightLayout& layout, const qvTexCoordSources& sources, const qvShaderRequirements& requirements,
                           bool translated)
{
    if (format & QV_VF_PRETRANSFORMED) return qv_VertexShader_SelectScreenSpace(format, translated);
    if (const qvVertexShaderEntry* e = qv_VertexShaderTable_Entry(remembered)) {
        // The remembered number is a hint only: its key is compared in full, so an outdated number
        // costs a table search but cannot bind the wrong shader.
        if (qv_VertexShaderEntry_Matches(*e, format, layout, sources, requirements)) {
            qv_VertexShader_Bind(remembered);
            return remembered;
        }
    }
    if (const int found = qv_VertexShaderTable_Find(format, layout, sources, requirements)) {
        qv_VertexShader_Bind(found);
        return found;
    }
    const int made = qv_VertexShader_Create(format, layout, sources, requirements);
    // Binds 0 as well when creation failed, so the caller has to check the returned number.
    qv_VertexShader_Bind(made);
    return made;
}

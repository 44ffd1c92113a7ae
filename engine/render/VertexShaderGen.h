// Generated vertex shaders: the HLSL text of one vertex-shader table entry's key, written line by
// line (every line ends in CR LF) as four pieces joined in order: the header with the constant
// declarations, VS_INPUT, VS_OUTPUT with its texture-coordinate macro, and the body "vsmain".
// The text goes to the vertex-shader map (ShaderCache.h), which compiles it once per text. This
// module also holds the line appenders and the fixed skinning and per-light lines that the pixel
// side shares. Keys whose constants would overlap are refused: no text, one log line.
#pragma once

#include "engine/render/VertexShaderTable.h"

#include <cstdarg>
#include <string>

// Formats like printf and appends the result and CR LF; a long line is kept whole.
void qv_HLSL_AppendFormattedLine(std::string& out, const char* format, ...) __attribute__((format(printf, 2, 3)));
void qv_HLSL_AppendLine(std::string& out, const char* line);

// The position rotated by the quaternion at QuaternionList[E] and moved by the translation after
// it, into q_out.
void qv_HLSL_EmitQuaternionSkinPosition(std::string& out, const char* indexExpression);
// The normal rotated by the quaternion of the last position lines.
void qv_HLSL_EmitQuaternionSkinNormal(std::string& out);
void qv_HLSL_EmitDirectionalLightSpecular(std::string& out, int light);
// The attenuated point light (vertex light kind 3).
void qv_HLSL_EmitPointLight(std::string& out, int light);
// The point light with specular (vertex light kind 1).
void qv_VertexShader_EmitPointLight(std::string& out, int light);

// Entries of QuaternionList for a device with that many vertex constants (0: the device reports no
// vertex shaders, 255 are assumed): 2 x floor((U - 77) / 2) + 2 with U = constants - 8.
int qv_VertexShader_QuaternionCount(int vertexConstants);
// Shadow maps of a light with split maps, as the generated text counts them.
constexpr int QV_SPLIT_SHADOW_MAPS = 4;

// The text for the entry's key; false (and one log line naming the key) when the key is refused.
bool qv_VertexShader_GenerateText(const qvVertexShaderEntry& entry, const char* profile, int vertexConstants, std::string& out);
// The text for the current device and profile, compiled through the vertex-shader map; none when
// the key is refused or the text does not compile.
QV::GfxShader* qv_VertexShader_Generate(const qvVertexShaderEntry& entry);

// ---- selection ----------------------------------------------------------------------------------
// The entry for the key, found or appended (its declaration made and its shader generated); the
// index, or 0 when the new entry got no shader (it stays in the table, so the key is not tried
// again).
int qv_VertexShader_Create(qvVertexFormat format, const qvLightLayout& layout, const qvTexCoordSources& sources, const qvShaderRequirements& requirements);
// The vertex shader of a draw, bound with its declaration: a pre-transformed format gets its
// built-in screen-space shader (-1, or 0 when the combination has none); otherwise the remembered
// entry when its key still matches, else the first entry with the key, else a new one. The index
// of the entry (0 when a new one could not be made).
int qv_VertexShader_Select(int remembered, qvVertexFormat format, const qvLightLayout& layout, const qvTexCoordSources& sources, const qvShaderRequirements& requirements,
                           bool translated);

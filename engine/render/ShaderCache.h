// Shader maps and caches: every vertex and pixel shader reaches the device through one of two
// maps keyed by a 64-bit value (the FNV-1 hash of its text, or a generated shader's key record).
// A map is filled first from the cache folders of the current profile under each data root
// ("VertexShaders\PC\vs_3_0\vs<key>.sha", holding our translated GLSL as tools/shadercache
// writes it) and then by compiling at run time; a text that fails to compile is remembered
// without a shader, so it is compiled once. This module also holds the shader profiles, the
// required pixel-shader level, the 76 built-in pixel shaders and the built-in screen-space
// vertex shaders. Used under the render lock.
#pragma once

#include "engine/render/GfxDevice.h"
#include "engine/render/VertexFormat.h"

#include <cstdint>
#include <string>

constexpr int QV_BUILTIN_PIXEL_SHADERS = 77;
constexpr int QV_ERR_NO_PIXEL_LEVEL = 273;  // the required pixel-shader level was never set
constexpr int QV_ERR_PIXEL_LEVEL_LOW = 274; // the device's pixel shaders are below the required level

// 64-bit FNV-1 of a text, each character sign-extended; the terminator is not hashed.
uint64_t qv_Shader_TextKey(const char* text);
// The key in a cache file name, as qv_Shader_KeyFromFileName reads it ("vs00ff.sha" -> 255,
// "vsZZ.sha" -> 0).
uint64_t qv_ShaderCache_KeyFromFileName(const char* name);
// "vs_2_0"/"ps_2_0" 0, "_2_b" 1, "_2_a" 2, "_3_0" 3, anything else 0 (any case).
int qv_ShaderProfile_Level(const char* name);

void qv_Shader_SetRequiredPixelLevel(int level);
int qv_Shader_RequiredPixelLevel();
const char* qv_VertexShader_ProfileName();
const char* qv_PixelShader_ProfileName();

void qv_VertexShader_InitProfile();
int PixelShaderSetLoader();
// The profile set-up, then (once, with a device) every built-in pixel shader.
int qv_PixelShader_CreateBuiltIns();

// The map's shader for the text: compiled on a miss (when a device exists) and remembered, a
// failure as none.
QV::GfxShader* qv_Shader_CompileVertex(const char* text);
QV::GfxShader* qv_Shader_CompilePixel(const char* text, uint64_t key);
// How many compiles ran (for tests and statistics), and how many shaders came from the
// compiled-shader cache on disk instead (ShaderDiskCache.h).
int qv_Shader_CompileCount();
int qv_Shader_CacheHitCount();
bool qv_Shader_HasVertexKey(uint64_t key);
bool qv_Shader_HasPixelKey(uint64_t key);
QV::GfxShader* qv_Shader_FindVertex(uint64_t key);
QV::GfxShader* qv_Shader_FindPixel(uint64_t key);

// Reads one cache folder word ("VertexShaders" or "PixelShaders") under every data root.
void qv_ShaderCache_LoadFolder(const char* folderWord);
// Releases every shader of both maps and the built-ins (device shut-down).
void qv_ShaderMaps_Clear();
// Serialised form of a translated shader, as cache files hold it.
std::string qv_ShaderCode_Serialise(const QV::qvShaderCode& code);
bool qv_ShaderCode_Parse(const std::string& text, QV::qvShaderCode& out);

// ---- built-ins ----------------------------------------------------------------------------------
const char* qv_PixelShader_BuiltInText(int slot);
QV::GfxShader* qv_PixelShader_BuiltIn(int slot);
// Binds built-in slot n (0-75), or no pixel shader for -1; other numbers do nothing.
void qv_PixelShader_SetBuiltIn(int n);
// A draw without a pixel shader samples texture 0 and multiplies by the diffuse colour: the
// device layer binds this one for it.
QV::GfxShader* qv_PixelShader_Default();

// The built-in screen-space vertex shader for a pre-transformed format: -1 when one was bound
// (its fixed-function code set and the declaration forgotten), 0 when the combination has none
// (only the code is set).
int qv_VertexShader_SelectScreenSpace(qvVertexFormat format, bool translated);
// The text of the screen-space shader for colours/sets/translated, or none.
const char* qv_VertexShader_ScreenSpaceText(bool colours, int sets, bool translated);
const char* qv_VertexShader_MovieText();

// The global feature word that is part of every vertex-shader key; start-up clears it.
extern uint16_t qvShaderFeatures;

// The compiled-shader cache on disk: the translated form of every shader the renderer compiles
// (our HLSL through glslang and SPIRV-Cross into GLSL, the slow part of a start), kept one file a
// shader under the user's cache folder so that the next start compiles nothing. A file is named
// by the engine's own name for the shader ("ps" or "vs" and the 16 hex digits of its map key,
// "fx" and a hash for an effect's entry) and holds, before the code, the hash of everything the
// translation read (text, stage, entry, macros, translator version, every #include file's text)
// and the identity of the driver that accepted the code. A file whose source or driver differ
// is stale; one whose header or code does not read back whole (a torn write, a damaged disk) is
// refused; both are compiled again and written over. Files are written whole to a temporary
// name and renamed into place. Off until a folder is set: the program sets the default one
// when it opens its display; tests point it at a folder of their own.
#pragma once

#include "engine/render/GfxDevice.h"
#include "engine/render/ShaderCompiler.h"

#include <cstdint>
#include <string>
#include <vector>

// "$XDG_CACHE_HOME/Brannoc/shaders" when XDG_CACHE_HOME is an absolute path, else
// "$HOME/.cache/Brannoc/shaders"; empty when neither can be formed.
std::string qv_ShaderDiskCache_DefaultFolder();
// The folder in use; empty turns the cache off.
void qv_ShaderDiskCache_SetFolder(const std::string& folder);
const std::string& qv_ShaderDiskCache_Folder();
// Whether a folder was ever set (the display sets the default one only when none was).
bool qv_ShaderDiskCache_FolderChosen();

// On: every later compile prints "shader compiled: NAME" on standard output (the program turns it
// on after its shader stage, so its log counts what a start compiled past that stage).
void qv_ShaderDiskCache_SetReportCompiles(bool on);

struct qvShaderDiskStats {
    int hits = 0;     // code taken from a file
    int compiles = 0; // translations run (every miss, stale and refused entry)
    int stale = 0;    // a file for another source or driver
    int refused = 0;  // a damaged file
    int written = 0;
    int writeFailures = 0;
};
const qvShaderDiskStats& qv_ShaderDiskCache_Stats();
void qv_ShaderDiskCache_ResetStats();

// A name the cache files take: 1-40 characters of [A-Za-z0-9_].
bool qv_ShaderDiskCache_ValidName(const std::string& name);
// "vs" or "ps" and the key in 16 lower-case hex digits.
std::string qv_ShaderDiskCache_MapName(bool vertex, uint64_t key);
// The file of a name in the folder in use (empty when the cache is off or the name is bad).
std::string qv_ShaderDiskCache_Path(const std::string& name);

// The translated code of a shader: from its file when that holds this source for this device's
// driver, else compiled by ShaderCompiler::Compile and written. cached tells which. False with
// the compiler's messages when the text does not compile (nothing is written then).
bool qv_ShaderDiskCache_Translate(const std::string& name, const std::string& hlsl, QV::qvShaderStage stage, const char* entry,
                                  const std::vector<QV::qvShaderMacro>& macros, QV::IShaderInclude* include,
                                  QV::qvShaderCode& out, std::string& error, bool& cached);

// The device's shader for translated code: a cached code goes through CreateKnownShader (its
// driver accepted it before), a fresh one through CreateShader. None without a device.
QV::GfxShaderPtr qv_ShaderDiskCache_MakeShader(const QV::qvShaderCode& code, bool cached);

// Small renderer state operations that scene drawing and the shader cache share: the fixed
// two-sided, depth-tested, depth-read-only state the particle emitters draw under, and the key a
// compiled-shader cache file carries in its name. Both run under the render lock like the rest
// of the state cache.
#pragma once

#include <cstdint>

// Cull none, depth test on with less-or-equal, depth writes off. The cull mode reaches the
// device only when its cached value differs; the record shortcuts are always dropped, so the
// next record or material bind applies in full.
void qv_StateCache_SetTwoSidedDepthRead();

// The key in a cache file name ("ps1a2b.sha" -> 0x1a2b): after the two-letter prefix, leading
// blanks, an optional 0x, then hexadecimal digits in either case up to the first other
// character. False (key 0) for a name too short, without a digit there, or whose value does not
// fit 64 bits.
bool qv_Shader_ParseKeyFromFileName(const char* name, uint64_t& key);
uint64_t qv_Shader_KeyFromFileName(const char* name); // 0 when the name holds no key

#include "engine/render/RenderStateOps.h"

#include "engine/render/StateCache.h"

#include <cctype>

void qv_StateCache_SetTwoSidedDepthRead()
{
    // The single-state setter drops the record shortcuts and sends only a changed value.
    qv_StateCache_SetRenderState(QV::RS_CULLMODE, QV::CULL_NONE);
    qv_StateCache_SetDepthState(true, false, QV::CMP_LESSEQUAL);
}

namespace {

int HexDigit(char c)
{
    const int l = std::tolower(static_cast<unsigned char>(c));
    if (l >= '0' && l <= '9') return l - '0';
    if (l >= 'a' && l <= 'f') return l - 'a' + 10;
    return -1;
}

} // namespace

bool qv_Shader_ParseKeyFromFileName(const char* name, uint64_t& key)
{
    key = 0;
    if (!name || !name[0] || !name[1]) return false;
    const char* p = name + 2; // "ps" or "vs", not read
    while (*p && std::isspace(static_cast<unsigned char>(*p))) ++p;
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X') && HexDigit(p[2]) >= 0) p += 2;
    uint64_t value = 0;
    int digits = 0;
    for (int d; (d = HexDigit(*p)) >= 0; ++p, ++digits) {
        if (value >> 60) return false; // a seventeenth significant digit: does not fit
        value = value << 4 | uint64_t(d);
    }
    if (digits == 0) return false;
    key = value;
    return true;
}

uint64_t qv_Shader_KeyFromFileName(const char* name)
{
    uint64_t key;
    return qv_Shader_ParseKeyFromFileName(name, key) ? key : 0;
}

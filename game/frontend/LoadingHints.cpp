/*
 * Draws a random loading-screen hint from numbered texts and times how long it stays. Choose stops
 * the timer, the next Flip starts it, and a Flip that answers true tells the caller to choose
 * again.
 */
#include "game/frontend/LoadingHints.h"

#include "engine/data/TextTable.h"
#include "engine/maths/Random.h"

#include <utility>

namespace {
std::wstring hintKey(int32_t k) { return L"LOADING_SCREEN_HINT_" + std::to_wstring(k); }
} // namespace

LoadingHints::LoadingHints(std::function<double()> clock, std::function<std::wstring(const std::wstring&)> expand)
    : m_clock(std::move(clock)), m_expand(std::move(expand))
{
}

// Counting stops at the first number with neither a plain nor a suffixed text, so hints 1, 2 and 4
// count as 2. The result is kept, even 0, and later texts are not noticed.
int32_t LoadingHints::Count()
{
    if (m_count >= 0) return m_count;
    int32_t n = 0;
    for (int32_t k = 1;; ++k) {
        const std::wstring key = hintKey(k);
        if (!qv_TextTable_Contains(key) && !qv_TextTable_Contains(qv_WStrAppendInputSuffix(key))) break;
        n = k;
    }
    m_count = n;
    return n;
}

std::wstring LoadingHints::TextOf(int32_t k)
{
    const std::wstring key = hintKey(k);
    if (qv_TextTable_Contains(key)) return qv_TextTable_Find(key);
    const std::wstring suffixed = qv_WStrAppendInputSuffix(key);
    if (qv_TextTable_Contains(suffixed)) return qv_TextTable_Find(suffixed);
    return {};
}

std::wstring LoadingHints::Choose()
{
    m_start = -1.0;
    const int32_t n = Count();
    if (n == 0) return NO_HINTS;
    std::wstring text;
    // Every counted hint joins the draw, the last one too.
    for (int32_t draw = 0; draw < 4 * n && text.empty(); ++draw) {
        const int32_t r = qv_Rng_Draw(qv_Random_Shared());
        // Scales r from 0..32767 to 1..n: with n = 5, r = 0 gives 1 and r = 32767 gives 1 + 163835
        // / 32768 = 5. The 64-bit product cannot overflow.
        const int32_t k = 1 + int32_t((int64_t(n) * r) / 32768);
        text = TextOf(k);
    }
    // Hints counted under another input method's suffix, or empty ones, never end the draw: the
    // first counted hint with a text is taken instead.
    for (int32_t k = 1; k <= n && text.empty(); ++k) text = TextOf(k);
    if (text.empty()) return NO_HINTS;
    return m_expand ? m_expand(text) : text;
}

bool LoadingHints::Flip()
{
    const double now = m_clock ? m_clock() : 0.0;
    // A negative start means the timer is not running, so the first call after Choose or after a
    // flip begins a new period.
    if (m_start < 0.0) m_start = now;
    if (now - m_start > FLIP_SECONDS) {
        m_start = -1.0;
        return true;
    }
    return false;
}

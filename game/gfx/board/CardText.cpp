/*
 * Expands the markup in card texts in a single left-to-right pass. ExpandMarkup asks
 * IsManaSymbolAt at each opening brace whether a whole symbol starts there and uses the length it
 * reports to step over it. Filled-in numbers go straight to the output and are not scanned again.
 */
#include "game/gfx/board/CardText.h"

#include "rules/cards/ManaCost.h"

#include <cwctype>

namespace GFX::CardText {

// The length counts both braces, so "{2/W}" gives 5. It is written only on success.
bool IsManaSymbolAt(std::wstring_view text, size_t at, size_t* length)
{
    if (at >= text.size() || text[at] != L'{')
        return false;
    const size_t close = text.find(L'}', at + 1);
    if (close == std::wstring_view::npos || close == at + 1)
        return false;
    for (size_t i = at + 1; i < close; ++i) {
        const wchar_t c = text[i];
        if (!std::iswalnum(wint_t(c)) && c != L'/')
            return false;
    }
    if (length != nullptr)
        *length = close - at + 1;
    return true;
}

std::wstring ExpandMarkup(std::wstring_view text, std::span<const int32_t> numbers)
{
    std::wstring out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const wchar_t c = text[i];
        size_t length = 0;
        if (c == L'{' && IsManaSymbolAt(text, i, &length)) {
            // Symbols are written upper-case, as the rules write costs.
            for (size_t k = 0; k < length; ++k)
                out += wchar_t(std::towupper(wint_t(text[i + k])));
            i += length;
        } else if (c == L'%' && i + 1 < text.size() && text[i + 1] == L'%') {
            // Tested before the numbered case, so "%%1" gives "%1" and not a value.
            out += L'%';
            i += 2;
        } else if (c == L'%' && i + 1 < text.size() && text[i + 1] >= L'1' && text[i + 1] <= L'9' &&
                   size_t(text[i + 1] - L'1') < numbers.size()) {
            // "%1" reads numbers[0]. Only one digit is taken, so "%12" is the first value followed
            // by "2".
            out += std::to_wstring(numbers[size_t(text[i + 1] - L'1')]);
            i += 2;
        } else {
            out += c;
            ++i;
        }
    }
    return out;
}

std::wstring FormatManaCostText(const VOR::CManaCost& cost) { return cost.ToText(); }

} // namespace GFX::CardText

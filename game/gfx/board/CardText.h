// CardText: the display texts of the board's card faces and answers. Mana stays written as
// "{…}" symbols (the face drawing turns each symbol into its picture); numbers written "%1"
// to "%9" in a text are filled from the values the caller gives.
//
// What a caller must know:
// - ExpandMarkup never fails: a number with no value, an unclosed or empty symbol and every
//   other character pass through as written; "%%" gives one "%".
// - FormatManaCostText is the rules' own cost text (CManaCost::ToText), "{0}" for a cost of
//   nothing and empty for no cost.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace VOR {
class CManaCost;
} // namespace VOR

namespace GFX::CardText {

std::wstring ExpandMarkup(std::wstring_view text, std::span<const int32_t> numbers = {});
std::wstring FormatManaCostText(const VOR::CManaCost& cost);
// Whether the text at a position opens a closed, non-empty mana symbol; its length to *length.
bool IsManaSymbolAt(std::wstring_view text, size_t at, size_t* length = nullptr);

} // namespace GFX::CardText

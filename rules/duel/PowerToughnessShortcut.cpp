#include "rules/duel/PowerToughnessShortcut.h"

namespace VOR {

namespace {

// A cursor over the script's text that steps over Lua's white space between tokens.
struct Reader {
    std::string_view text;
    size_t at = 0;

    void skipSpace()
    {
        while (at < text.size() && (text[at] == ' ' || text[at] == '\t' || text[at] == '\r' || text[at] == '\n' ||
                                    text[at] == '\f' || text[at] == '\v'))
            ++at;
    }
    // The token next, after white space; a name must not run on into a longer one.
    bool take(std::string_view token)
    {
        skipSpace();
        if (text.substr(at, token.size()) != token) return false;
        const size_t end = at + token.size();
        const auto nameChar = [](char c) { return c == '_' || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
        if (nameChar(token.back()) && end < text.size() && nameChar(text[end])) return false;
        at = end;
        return true;
    }
    // A whole number of at most four digits, with an optional minus sign before it.
    bool number(int32_t& out)
    {
        skipSpace();
        bool negative = false;
        if (at < text.size() && text[at] == '-') {
            // "--" opens a comment.
            if (at + 1 < text.size() && text[at + 1] == '-') return false;
            negative = true;
            ++at;
            skipSpace();
        }
        int32_t value = 0;
        size_t digits = 0;
        while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
            if (++digits > 4) return false;
            value = value * 10 + (text[at] - '0');
            ++at;
        }
        if (digits == 0) return false;
        // 2.5, 2e1, 0x2 and the like are other numbers.
        if (at < text.size() && (text[at] == '.' || text[at] == 'e' || text[at] == 'E' || text[at] == 'x' || text[at] == 'X'))
            return false;
        out = negative ? -value : value;
        return true;
    }
    bool atEnd()
    {
        skipSpace();
        if (at < text.size() && text[at] == ';') ++at;
        skipSpace();
        return at == text.size();
    }
};

} // namespace

PowerToughnessShortcut ReadPowerToughnessShortcut(std::string_view text)
{
    PowerToughnessShortcut shortcut;
    Reader r{text};
    if (!r.take("AddPowerToughness") || !r.take("(") || !r.take("EffectSource") || !r.take("(") || !r.take(")"))
        return shortcut;
    bool ofParent = false;
    if (r.take(":")) {
        if (!r.take("GetParent") || !r.take("(") || !r.take(")")) return shortcut;
        ofParent = true;
    }
    int32_t power = 0;
    int32_t toughness = 0;
    if (!r.take(",") || !r.number(power) || !r.take(",") || !r.number(toughness) || !r.take(")") || !r.atEnd())
        return shortcut;
    shortcut.present = true;
    shortcut.ofParent = ofParent;
    shortcut.power = power;
    shortcut.toughness = toughness;
    return shortcut;
}

} // namespace VOR

// Card text: numbers filled, mana symbols kept and written upper-case, and anything malformed
// passed through as written; cost texts are the rules' own.
#include "game/gfx/board/CardText.h"

#include "rules/cards/ManaCost.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(CardText, ExpandsNumbersAndKeepsManaSymbols)
{
    // Placeholders count from one: %1 is 3, %2 is -1 and %3 is 12. With three numbers, %4 and %0
    // have no value and stay as written.
    const std::vector<int32_t> numbers = {3, -1, 12};
    struct Case {
        const wchar_t* text;
        const wchar_t* expected;
    };
    // In the third case %%1 gives %1 and not %3, because the doubled percent becomes a single one
    // and the digit after it is then plain text.
    const Case cases[] = {
        {L"", L""},
        {L"Pay {2}{r}: deal %1 damage.", L"Pay {2}{R}: deal 3 damage."},
        {L"%2 and %3, %%1", L"-1 and 12, %1"},
        {L"%4 has no value, %0 and % stay", L"%4 has no value, %0 and % stay"},
        {L"{w/u}{2/b}", L"{W/U}{2/B}"},
        {L"open { and {} and {x", L"open { and {} and {x"},
        {L"{ R} is no symbol", L"{ R} is no symbol"},
        {L"trailing %", L"trailing %"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GFX::CardText::ExpandMarkup(c.text, numbers), c.expected) << std::wstring(c.text).size();
    EXPECT_EQ(GFX::CardText::ExpandMarkup(L"%1 left", {}), L"%1 left");
}

TEST(CardText, CostTextsAreTheRulesOwn)
{
    struct Case {
        const wchar_t* parsed;
        const wchar_t* expected;
    };
    // The text is built from the parsed cost and not copied from the input, so {W}{2}{W} comes
    // back with the generic part first, as {2}{W}{W}.
    for (const Case c : {Case{L"{W}{2}{W}", L"{2}{W}{W}"}, Case{L"{X}{R}", L"{X}{R}"}, Case{L"{0}", L"{0}"}}) {
        VOR::CManaCost cost;
        cost.Parse(c.parsed);
        const std::wstring text = GFX::CardText::FormatManaCostText(cost);
        EXPECT_EQ(text, c.expected) << c.parsed;
        // A formatted cost can go through the markup step again without changing, since its
        // symbols are already upper-case.
        EXPECT_EQ(GFX::CardText::ExpandMarkup(text), text);
    }
    // A cost that was never parsed gives no text, unlike a parsed {0}, which is written out.
    EXPECT_EQ(GFX::CardText::FormatManaCostText(VOR::CManaCost()), L"");
}

} // namespace

// The mana-cost record: cost text, queries, slot operations and the distribution step.
// The arithmetic between whole costs lives in ManaCostArithmetic.cpp.
#include "rules/cards/ManaCost.h"

#include <algorithm>
#include <climits>
#include <cwchar>

namespace VOR {

namespace {

// The kind a letter of cost text names; every other character is generic mana.
int32_t LetterKind(int32_t ch)
{
    switch (ch) {
    case 'W':
    case 'w': return MANA_WHITE;
    case 'U':
    case 'u': return MANA_BLUE;
    case 'B':
    case 'b': return MANA_BLACK;
    case 'R':
    case 'r': return MANA_RED;
    case 'G':
    case 'g': return MANA_GREEN;
    case 'P':
    case 'p': return MANA_ZHORRITE;
    case 'X':
    case 'x': return MANA_X;
    case 'S':
    case 's': return MANA_SNOW;
    default: return MANA_GENERIC;
    }
}

wchar_t KindLetter(int32_t kind)
{
    // Index 0 is a placeholder that is not returned: generic gives zero here, as a kind out of
    // range does, which tells AppendHalf to write a bare number. The order must match ManaKind.
    static const wchar_t letters[MANA_KIND_COUNT] = {L'0', L'W', L'U', L'B', L'R', L'G', L'P', L'X', L'S'};
    return (kind > 0 && kind < MANA_KIND_COUNT) ? letters[kind] : L'\0';
}

int32_t EffectiveAmount(int32_t kind, uint8_t amount)
{
    // The kind is cut to its low 8 bits, as in the comparison and HasKind, so a kind that compares
    // equal to Zhorrite is also valued like it. For {W/P} the halves are worth 1 and 0, so Most
    // gives 1 and Least gives 0.
    return static_cast<uint8_t>(kind) == MANA_ZHORRITE ? 0 : amount;
}

// One half of a brace symbol while it is being read. The number is kept modulo 256 (all that an
// 8-bit amount can hold) together with whether its true value is still 0, which decides
// whether a letter makes it 1: "{W2}" is twelve, "{256W}" wraps to 0 rather than becoming 1.
struct SymbolHalf {
    int32_t kind = MANA_GENERIC;
    uint8_t number = 0;
    bool nonZero = false;

    void AppendDigit(int32_t digit)
    {
        // Cutting to 8 bits after each digit leaves the same remainder as cutting the whole number
        // once, so a long run of digits cannot overflow.
        number = static_cast<uint8_t>(number * 10 + digit);
        nonZero = nonZero || digit != 0;
    }
    void SetLetter(int32_t letterKind)
    {
        // A later letter replaces the kind but leaves the number alone: "{WU}" is one blue. A
        // leading zero does not count as a number, so "{0W}" is one white.
        kind = letterKind;
        if (!nonZero) {
            number = 1;
            nonZero = true;
        }
    }
};

void AppendHalf(std::wstring& out, int32_t kind, uint8_t amount)
{
    const wchar_t letter = KindLetter(kind);
    // The amount is left out only for a letter with amount 1: white 1 is "W", white 2 is "2W",
    // generic 1 is "1".
    if (!letter || amount != 1) out += std::to_wstring(amount);
    if (letter) out += letter;
}

void AppendRepeated(std::wstring& out, const wchar_t* symbol, int32_t count)
{
    for (int32_t i = 0; i < count; ++i) out += symbol;
}

} // namespace

// ---- HybridSymbol -------------------------------------------------------------------------------

uint8_t CManaCost::HybridSymbol::Least() const
{
    const int32_t first = EffectiveAmount(FirstKind, FirstAmount);
    const int32_t second = EffectiveAmount(SecondKind, SecondAmount);
    return static_cast<uint8_t>(first < second ? first : second);
}

uint8_t CManaCost::HybridSymbol::Most() const
{
    const int32_t first = EffectiveAmount(FirstKind, FirstAmount);
    const int32_t second = EffectiveAmount(SecondKind, SecondAmount);
    return static_cast<uint8_t>(first > second ? first : second);
}

bool CManaCost::HybridSymbol::HasKind(int32_t kind) const
{
    const uint8_t k = static_cast<uint8_t>(kind);
    return static_cast<uint8_t>(FirstKind) == k || static_cast<uint8_t>(SecondKind) == k;
}

std::strong_ordering CManaCost::HybridSymbol::operator<=>(const HybridSymbol& other) const
{
    // This is the key order of the hybrid map, so it also fixes the order of ToText and the
    // indexes of GetHybridEntry. The halves are not interchangeable: {W/U} and {U/W} are two keys
    // with separate counts. {2/W} sorts before {W/U} because generic is kind 0.
    if (auto c = static_cast<uint8_t>(FirstKind) <=> static_cast<uint8_t>(other.FirstKind); c != 0) return c;
    if (auto c = FirstAmount <=> other.FirstAmount; c != 0) return c;
    if (auto c = static_cast<uint8_t>(SecondKind) <=> static_cast<uint8_t>(other.SecondKind); c != 0) return c;
    return SecondAmount <=> other.SecondAmount;
}

// ---- Text ---------------------------------------------------------------------------------------

template <class Char>
void CManaCost::ParseChars(const Char* text, size_t length)
{
    // Two states, outside and inside braces. Inside, each character goes to the current half, and
    // nothing reaches the cost until the closing brace.
    bool inSymbol = false;
    bool slashSeen = false;
    bool firstKindRecorded = false;
    SymbolHalf halves[2];

    for (size_t i = 0; i < length; ++i) {
        // Narrow text is read sign-extended, so bytes above 127 are never digits or braces.
        const int32_t ch = static_cast<int32_t>(text[i]);
        if (ch == 0) break;
        if (!inSymbol) {
            if (ch == '{') {
                inSymbol = true;
                slashSeen = false;
                // Both halves start afresh at each opening brace, otherwise digits of the previous
                // symbol would run on into this one.
                halves[0] = SymbolHalf();
                halves[1] = SymbolHalf();
            }
            continue;
        }
        SymbolHalf& half = halves[slashSeen ? 1 : 0];
        if (ch == '/') {
            // A further slash changes nothing, so what follows it still goes to the second half:
            // "{W/U/B}" ends as white or black, the last letter winning.
            slashSeen = true;
        } else if (ch == '}') {
            inSymbol = false;
            if (!slashSeen) {
                // This runs for amount 0 too, because AddToSlot sets the has-cost flag: that is
                // how "{0}" becomes a cost of nothing rather than no cost.
                AddToSlot(halves[0].kind, halves[0].number);
            } else {
                AddOption(HybridSymbol(halves[0].kind, halves[0].number, halves[1].kind, halves[1].number), 1);
            }
        } else if (ch >= '0' && ch <= '9') {
            half.AppendDigit(ch - '0');
        } else {
            // Anything that is not a digit, slash or closing brace lands here, a minus sign or a
            // second opening brace included. "{-3}" reads as a generic 1 followed by the digit 3,
            // which makes 13.
            const int32_t kind = LetterKind(ch);
            half.SetLetter(kind);
            // Digits do not take part, so "{2}{X}{R}" records red. The marker is local, so each
            // call records its own first letter over the earlier one.
            if (!firstKindRecorded && kind != MANA_X && kind != MANA_SNOW) {
                FirstSymbolKind = kind;
                firstKindRecorded = true;
            }
        }
    }
    // A symbol still open at the end of the text is dropped.
}

void CManaCost::Parse(std::wstring_view text) { ParseChars(text.data(), text.size()); }

void CManaCost::Parse(const wchar_t* text)
{
    if (text) ParseChars(text, std::wcslen(text));
}

void CManaCost::ParseAnsi(std::string_view text) { ParseChars(text.data(), text.size()); }

void CManaCost::ParseAnsi(const char* text)
{
    if (text) ParseChars(text, std::char_traits<char>::length(text));
}

namespace {

// The test for zero is needed because wcschr also finds the string's closing zero. The letters are
// those LetterKind gives a kind of its own; a letter added there must be added here too.
bool isCostLetter(wchar_t c) { return c < 0x80 && std::wcschr(L"WUBRGPXSwubrgpxs", c) != nullptr && c != 0; }

// Returns false so that a check can set the reason and leave in one statement; a null reason is
// allowed.
bool refuse(std::wstring* reason, const std::wstring& why)
{
    if (reason) *reason = why;
    return false;
}

} // namespace

// Stricter than the parser on purpose of use: a half is one letter or one number, so "{2W}" is
// refused here although Parse reads it as two white.
bool CManaCost::IsWellFormedText(std::wstring_view text, std::wstring* reason)
{
    constexpr int32_t MAX_GENERIC = 255;
    int32_t generic = 0;
    int32_t symbols = 0;
    size_t i = 0;
    while (i < text.size()) {
        if (text[i] == L' ' || text[i] == L'\t') {
            ++i;
            continue;
        }
        if (text[i] != L'{') return refuse(reason, L"'" + std::wstring(text.substr(i, 1)) + L"' outside a {symbol}");
        const size_t close = text.find(L'}', i + 1);
        if (close == std::wstring_view::npos) return refuse(reason, L"a symbol is not closed with '}'");
        const std::wstring_view inside = text.substr(i + 1, close - i - 1);
        const size_t slash = inside.find(L'/');
        // Without a slash the first substr takes the whole inside and only that half is checked.
        // An empty half fails both tests below, so "{}" and "{2/}" are refused; a second slash
        // stays in the second half and fails too.
        const std::wstring_view halves[2] = {inside.substr(0, slash),
                                             slash == std::wstring_view::npos ? std::wstring_view() : inside.substr(slash + 1)};
        const int32_t count = slash == std::wstring_view::npos ? 1 : 2;
        for (int32_t h = 0; h < count; ++h) {
            const std::wstring_view half = halves[h];
            const bool letter = half.size() == 1 && isCostLetter(half[0]);
            // The limit of three digits keeps stoi within range, whatever the length of the text.
            const bool number = !half.empty() && half.size() <= 3 &&
                                std::all_of(half.begin(), half.end(), [](wchar_t c) { return c >= L'0' && c <= L'9'; });
            if (!letter && !number) return refuse(reason, L"{" + std::wstring(inside) + L"} is not a cost symbol");
            // Only numbers standing alone are summed, as they share one 8-bit slot: "{200}{56}"
            // comes to 256 and is refused, while the 2 of "{2/W}" adds nothing.
            if (number && count == 1) generic += std::stoi(std::wstring(half));
        }
        if (generic > MAX_GENERIC) return refuse(reason, L"more than 255 generic mana");
        ++symbols;
        i = close + 1;
    }
    // Empty text and text of blanks alone end here, as the loop has met no symbol.
    if (symbols == 0) return refuse(reason, L"no cost symbol");
    return true;
}

std::wstring CManaCost::ToText() const
{
    std::wstring out;
    // X, the colours, Zhorrite and snow are written once per unit, generic as a single number: two
    // X and three generic give "{X}{X}{3}".
    AppendRepeated(out, L"{X}", Slots[MANA_X]);
    if (Slots[MANA_GENERIC]) out += L"{" + std::to_wstring(Slots[MANA_GENERIC]) + L"}";
    static const wchar_t* const colours[] = {L"{W}", L"{U}", L"{B}", L"{R}", L"{G}"};
    // The colours run from 1 to 5 in ManaKind, hence the index kind - 1; the table must keep that
    // order.
    for (int32_t kind = MANA_WHITE; kind <= MANA_GREEN; ++kind) AppendRepeated(out, colours[kind - 1], Slots[kind]);
    for (const auto& [symbol, count] : Hybrids) {
        std::wstring text = L"{";
        AppendHalf(text, symbol.GetFirstKind(), symbol.GetFirstAmount());
        text += L'/';
        AppendHalf(text, symbol.GetSecondKind(), symbol.GetSecondAmount());
        text += L'}';
        // A listing, not a dump: no real cost holds more than 255 of one symbol.
        AppendRepeated(out, text.c_str(), std::min(count, 255));
    }
    AppendRepeated(out, L"{P}", Slots[MANA_ZHORRITE]);
    AppendRepeated(out, L"{S}", Slots[MANA_SNOW]);
    if (out.empty() && HasCostFlag) out = L"{0}";
    return out;
}

// ---- Whole-cost state ---------------------------------------------------------------------------

void CManaCost::Reset()
{
    // The totals are running sums of the amounts and hybrids, so all of them must go to 0
    // together.
    std::fill(std::begin(Slots), std::end(Slots), uint8_t{0});
    FirstSymbolKind = MANA_GENERIC;
    ConvertedTotal = 0;
    LeastTotal = 0;
    Hybrids.clear();
}

void CManaCost::Clear()
{
    Reset();
    HasCostFlag = false;
}

int32_t CManaCost::GetConvertedTotal() const
{
    // The read itself changes the stored value, and so what later changes start from. With -3
    // stored, adding 2 after a read gives 2; without the read the store would hold -1.
    if (ConvertedTotal < 0) ConvertedTotal = 0;
    return ConvertedTotal;
}

int32_t CManaCost::GetLeastTotal() const
{
    if (LeastTotal < 0) LeastTotal = 0;
    return LeastTotal;
}

bool CManaCost::IsEmpty() const
{
    for (uint8_t amount : Slots)
        if (amount) return false;
    // Entries may hold a count of 0 or below, so a map that is not empty does not by itself mean
    // there is mana.
    for (const auto& entry : Hybrids)
        if (entry.second > 0) return false;
    return true;
}

bool CManaCost::Equals(const CManaCost& other) const
{
    if (!std::equal(std::begin(Slots), std::end(Slots), std::begin(other.Slots))) return false;
    // Both passes are needed: the first misses symbols that only the other cost holds. Comparing
    // the maps directly would tell a stored count of 0 from an absent symbol, which here are
    // equal.
    for (const auto& [symbol, count] : Hybrids)
        if (other.GetHybridCount(symbol) != count) return false;
    for (const auto& [symbol, count] : other.Hybrids)
        if (GetHybridCount(symbol) != count) return false;
    return true;
}

// ---- Queries ------------------------------------------------------------------------------------

uint8_t CManaCost::GetSlot(int32_t kind) const { return IsKind(kind) ? Slots[kind] : 0; }

bool CManaCost::GetSlot(int32_t kind, uint8_t& amount) const
{
    amount = GetSlot(kind);
    return HasCostFlag;
}

int32_t CManaCost::FirstColour() const
{
    // Looks at the fixed amounts only: a cost of just {W/U} has no first colour and gives generic.
    for (int32_t kind = MANA_WHITE; kind <= MANA_GREEN; ++kind)
        if (Slots[kind]) return kind;
    return MANA_GENERIC;
}

bool CManaCost::HasZhorrite() const
{
    if (Slots[MANA_ZHORRITE]) return true;
    for (const auto& [symbol, count] : Hybrids)
        if (count > 0 && symbol.HasKind(MANA_ZHORRITE)) return true;
    return false;
}

int32_t CManaCost::CountForKind(int32_t kind) const
{
    // Hybrids add their number of symbols, not their amounts, and a symbol with the kind in both
    // halves counts once. {W}{W}{W/U} gives 3 for white and 1 for blue; one {2/W} gives 1 for
    // generic. The 64-bit sum keeps large counts from overflowing.
    int64_t total = GetSlot(kind);
    for (const auto& [symbol, count] : Hybrids)
        if (symbol.HasKind(kind)) total += count;
    return static_cast<int32_t>(std::clamp<int64_t>(total, INT32_MIN, INT32_MAX));
}

int32_t CManaCost::GetHybridCount(const HybridSymbol& symbol) const
{
    // Uses find, so asking for a symbol does not create an entry for it.
    const auto found = Hybrids.find(symbol);
    return found == Hybrids.end() ? 0 : found->second;
}

bool CManaCost::GetHybridEntry(int32_t index, HybridSymbol& symbol, int32_t& count) const
{
    if (index < 0 || static_cast<size_t>(index) >= Hybrids.size()) return false;
    // The index is a position in key order, reached by walking the map from its start. Adding or
    // removing an entry can shift the positions after it, so an index should not be kept across
    // changes.
    auto entry = std::next(Hybrids.begin(), index);
    symbol = entry->first;
    count = entry->second;
    return true;
}

// ---- Slot operations ----------------------------------------------------------------------------

void CManaCost::ChangeTotals(int32_t delta)
{
    // Both totals move by the same delta because a fixed amount has no cheaper alternative; only
    // hybrids make them differ.
    ConvertedTotal = static_cast<int32_t>(std::clamp<int64_t>(int64_t{ConvertedTotal} + delta, INT32_MIN, INT32_MAX));
    LeastTotal = static_cast<int32_t>(std::clamp<int64_t>(int64_t{LeastTotal} + delta, INT32_MIN, INT32_MAX));
}

// Counts come from scripts too, so the products are taken in 64 bits and kept inside the totals'
// range instead of overflowing.
void CManaCost::ChangeHybridTotals(const HybridSymbol& symbol, int32_t countDelta)
{
    auto moved = [countDelta](int32_t total, uint8_t amount) {
        const int64_t sum = static_cast<int64_t>(total) + static_cast<int64_t>(countDelta) * amount;
        return static_cast<int32_t>(std::clamp<int64_t>(sum, INT32_MIN, INT32_MAX));
    };
    // The larger half goes to the converted total, the smaller to the least total: three more
    // {2/W} add 6 and 3.
    ConvertedTotal = moved(ConvertedTotal, symbol.Most());
    LeastTotal = moved(LeastTotal, symbol.Least());
}

int32_t CManaCost::AddToSlot(int32_t kind, int32_t delta)
{
    // Negated in 64 bits because the negative of INT32_MIN does not fit an int32_t.
    const int64_t size = delta < 0 ? -static_cast<int64_t>(delta) : 0;
    if (!IsKind(kind)) return static_cast<int32_t>(std::min<int64_t>(size, INT32_MAX));
    HasCostFlag = true;
    const uint8_t oldAmount = Slots[kind];
    int64_t shortfall = 0;
    if (delta > 0) {
        // Added as unsigned, so a huge delta wraps in a defined way before the cut to 8 bits: 250
        // plus 10 is stored as 4.
        Slots[kind] = static_cast<uint8_t>(oldAmount + static_cast<uint32_t>(delta));
    } else if (delta < 0) {
        if (size < oldAmount) {
            Slots[kind] = static_cast<uint8_t>(oldAmount - size);
        } else {
            Slots[kind] = 0;
            shortfall = size - oldAmount;
        }
    }
    // The totals follow what the slot really holds, not the delta. In the wrapping case 250 to 4
    // they drop by 246; when 5 are removed from 3 they drop by 3 and the shortfall is 2.
    if (CountsInTotals(kind)) ChangeTotals(Slots[kind] - oldAmount);
    return static_cast<int32_t>(std::min<int64_t>(shortfall, INT32_MAX));
}

bool CManaCost::TakeFromSlot(int32_t kind, int32_t amount)
{
    // All or nothing, unlike AddToSlot, which takes what there is. Past this test the amount is 0
    // to 255, so the subtraction cannot wrap.
    if (!IsKind(kind) || amount < 0 || Slots[kind] < amount) return false;
    Slots[kind] = static_cast<uint8_t>(Slots[kind] - amount);
    if (CountsInTotals(kind)) ChangeTotals(-amount);
    return true;
}

void CManaCost::RemoveFromSlot(int32_t kind, int32_t amount)
{
    // An amount of 0 or below is ignored; without the test a negative one would turn into an
    // addition. The shortfall is dropped.
    if (amount > 0) AddToSlot(kind, -amount);
}

void CManaCost::ClearSlot(int32_t kind)
{
    if (!IsKind(kind)) return;
    const int32_t oldAmount = Slots[kind];
    Slots[kind] = 0;
    if (CountsInTotals(kind)) ChangeTotals(-oldAmount);
}

void CManaCost::ClearHybridEntries()
{
    // The totals are lowered first, while the symbols and counts are still there to work from.
    for (const auto& [symbol, count] : Hybrids) ChangeHybridTotals(symbol, -count);
    Hybrids.clear();
}

// ---- Distribution step --------------------------------------------------------------------------

// Treats the coloured amounts as digits bounded by the bound's amounts: the walk gathers the low
// kinds into a pool up to the first kind with room, takes one from the next kind that holds some,
// and refills greedily back from the highest kind with room. When no kind has room the pool is
// refilled from the far end, which starts the cycle again.
void CManaCost::NextDistribution(const CManaCost& bound, bool ascending, bool includeZhorrite)
{
    // Relies on Zhorrite following green directly in ManaKind, so the walk stays one unbroken
    // range.
    const int32_t last = includeZhorrite ? MANA_ZHORRITE : MANA_GREEN;
    const int32_t first = MANA_WHITE;
    const int32_t begin = ascending ? first : last;
    const int32_t end = ascending ? last : first;
    const int32_t step = ascending ? 1 : -1;

    // With W, U and B bounded at 1 each and W and U held, ascending steps give U B, then W B, then
    // W U again. The amounts must start within the bound: mana that finds no room stays in the
    // pool and is lost.
    int32_t pool = 0;
    bool found = false;
    int32_t target = end;
    for (int32_t kind = begin; kind != end + step; kind += step) {
        if (!found) {
            // The kind with room is pooled as well, so its own amount is dealt out again with the
            // rest.
            if (bound.Slots[kind] > Slots[kind]) {
                found = true;
                target = kind;
            }
            pool += Slots[kind];
            ClearSlot(kind);
        } else if (Slots[kind] > 0) {
            // One unit moves down from this kind, and it is certain to fit because a kind before
            // it had room. Kinds beyond it stay as they are.
            TakeFromSlot(kind, 1);
            ++pool;
            break;
        } else if (bound.Slots[kind] > 0) {
            // An empty kind passed on the way can take mana too, so the refill starts from the
            // furthest of these. If no later kind holds mana, the whole pool goes to the far end
            // and the cycle starts again.
            target = kind;
        }
    }
    for (int32_t kind = target; pool > 0 && kind != begin - step; kind -= step) {
        const int32_t put = std::min<int32_t>(bound.Slots[kind], pool);
        // Every kind visited here was emptied or already empty, so the amount cannot exceed the
        // bound or wrap. Clearing and adding both adjust the totals, which therefore change when a
        // unit passes between a colour and Zhorrite.
        AddToSlot(kind, put);
        pool -= put;
    }
}

} // namespace VOR

/*
 * Turns a seed into a playable deck by running the game's own sealed path in memory: a local
 * options object gets the seed, its slot is unlocked, the boosters are opened and the automatic
 * builder picks from the result. The picks are then written as deck XML and read into the deck
 * table. The arena's main parses the argument first, enters the deck, then swaps the argument for
 * the table name, all before it forks its game processes.
 */
#include "tools/arena/ArenaSealed.h"

#include "game/decks/DeckBuilder.h"
#include "game/player/DeckRecord.h"
#include "game/player/UserOptions.h"

#include "engine/system/Utf.h"
#include "rules/cards/CardSpec.h"
#include "rules/cards/Deck.h"

#include <map>

namespace arena {

bool ParseSealedDeck(const std::string& text, uint32_t& seed)
{
    static const std::string kPrefix = "SEALED:";
    // At most ten digits may follow the prefix, enough for 4294967295 and too few to overflow the
    // 64-bit sum.
    if (text.compare(0, kPrefix.size(), kPrefix) != 0 || text.size() == kPrefix.size() || text.size() > kPrefix.size() + 10) return false;
    uint64_t value = 0;
    for (size_t i = kPrefix.size(); i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
        value = value * 10 + uint64_t(text[i] - '0');
    }
    // Ten digits can still exceed 32 bits: 4294967296 is refused here, and seed stays unwritten.
    if (value > UINT32_MAX) return false;
    seed = static_cast<uint32_t>(value);
    return true;
}

std::wstring SealedDeckName(uint32_t seed) { return L"BUILT_SEALED_" + std::to_wstring(seed); }

bool EnterSealedDeck(uint32_t seed, std::string& text, std::string& error)
{
    constexpr int32_t kSlot = 0;
    UserOptions options(nullptr);
    options.SetU32(OptionsAt::SEEDS + 4 * static_cast<size_t>(kSlot), seed);
    if (!options.UnlockSealedDeck(kSlot)) {
        error = "the sealed slot cannot be opened";
        return false;
    }
    DeckRecord* record = options.FindDeck(kSlot);
    if (!record || record->BoosterSize(0) == 0) {
        error = options.DeckReports().empty() ? "the sealed pool gives no boosters" : options.DeckReports().back();
        return false;
    }
    while (record->BoostersLeft() > 0) {
        const int32_t opened = record->OpenedBoosters();
        options.OpenNextBooster(kSlot);
        // Stops when a call opened nothing, since BoostersLeft() might then never reach zero.
        if (record->OpenedBoosters() == opened) break;
    }
    DeckBuildPool pool = DeckBuilder::PoolFromSealedRecord(*record);
    DeckColourAnalyser analyser;
    DeckBuilder::Build(analyser, pool, false);
    if (pool.main.empty()) {
        error = "the build chose no cards";
        return false;
    }
    // Counts copies by file name, so three of one card become a single line with quantity 3, in
    // name order.
    std::map<std::string, int32_t> cards;
    for (const DeckPoolEntry& e : pool.main) ++cards[qv_WStrToUtf8(e.card->GetFileName())];
    // The order must match the indices of landCounts.
    static const char* const kLands[5] = {"PLAINS", "ISLAND", "SWAMP", "MOUNTAIN", "FOREST"};
    text = "<Deck version=\"1\" never_available=\"true\">\n  <Dataset name=\"BRANNOC_CORE\"/>\n";
    for (size_t c = 0; c < 5; ++c)
        if (pool.landCounts[c] > 0) text += "  <Card name=\"" + std::string(kLands[c]) + "\" quantity=\"" + std::to_string(pool.landCounts[c]) + "\"/>\n";
    for (const auto& [name, n] : cards) text += "  <Card name=\"" + name + "\" quantity=\"" + std::to_string(n) + "\"/>\n";
    text += "</Deck>\n";
    // The name before ".xml" comes from SealedDeckName, which main also uses to pick the deck;
    // text is already filled if this fails.
    if (!VOR::CDeckTable::Instance().ReadDeckText(text, qv_WStrToUtf8(SealedDeckName(seed)) + ".xml", -1)) {
        error = "the built deck was not taken into the deck table";
        return false;
    }
    return true;
}

} // namespace arena

// Deck and unlock files, deck definitions, land counts and play lists.
#include "rules/cards/Deck.h"

#include "engine/data/File.h"
#include "engine/data/FileSystem.h"
#include "engine/data/Xml.h"
#include "engine/data/XmlHandler.h"
#include "engine/system/Memory.h"
#include "engine/system/Strings.h"
#include "rules/cards/DataLoader.h"
#include "rules/cards/DataSet.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cmath>

namespace VOR {

namespace {

// Deck keywords are ASCII: compared the same whatever the user's locale.
bool equalsNoCase(const std::wstring& a, const wchar_t* b) { return qv_WStrEqualsNoCaseAscii(a, b); }

int32_t toInt(const std::wstring& text) { return WStringToInt(text); }

// Matches in lower case only, so "True" or "1" leaves a flag unset, although element names are
// compared without case.
bool isTrue(const std::wstring& text) { return text == L"true" || text == L"yes"; }

// Takes its argument by value, so the caller's string keeps its case. Deck and failure keys both
// pass through here, and so must each lookup, or the name would not be found.
std::wstring upper(std::wstring text)
{
    qv_WStrUpper(text);
    return text;
}

// Drops the folders, then cuts at the first dot rather than the last: "packs/D01.v2.xml" becomes
// "D01". The result is the deck's name and, in upper case, its key in the table, so two files with
// the same stem compete for one entry.
std::wstring stem(const std::string& fileName)
{
    std::string base = fileName;
    size_t slash = base.find_last_of("/\\");
    if (slash != std::string::npos) base = base.substr(slash + 1);
    size_t dot = base.find('.');
    if (dot != std::string::npos) base = base.substr(0, dot);
    return qv_StrToWStr(base);
}

// Hashes the raw file bytes, not the parsed deck, so even a change of spacing in the XML gives
// another digest.
CDeckDefinition::Digest sha256(const std::string& bytes)
{
    CDeckDefinition::Digest digest = {};
    unsigned int length = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, EVP_sha256(), nullptr);
    return digest;
}

// Copies the loaded block into the string and frees the block, so the caller has nothing to
// release. The size is passed along, which keeps zero bytes inside the file. On failure the output
// string is left as it was.
bool loadBytes(const std::string& path, std::string& out)
{
    size_t size = 0;
    void* block = qv_File_LoadWhole(path, &size);
    if (!block) return false;
    out.assign(static_cast<const char*>(block), size);
    qv_Mem_Free(block);
    return true;
}

// Without a data loader the message is dropped, so decks can still be parsed before one exists.
// Callers must not count on a warning being seen; the return values and the failure table carry
// the result.
void warn(const std::string& file, const std::wstring& element, const std::wstring& text)
{
    if (CDataLoader* loader = CDataLoader::Instance()) loader->Warn(file, element, text);
}

// The position is the colour index used for m_basicLands, m_minLands and the land counts, so the
// order must stay in step with them and with kMin in the LandConfig branch.
const wchar_t* const kLandNames[5] = {L"plains", L"island", L"swamp", L"mountain", L"forest"};

} // namespace

// ---- card name markers -------------------------------------------------------------------------

CardNameMarkers ParseCardNameMarkers(const std::wstring& name)
{
    // Worked example: "Forest@3#" gives base name "Forest", variant 3, level 3 and foil. A name
    // without markers is its own base name, with the variant and level left at their defaults.
    CardNameMarkers markers;
    size_t cut = name.find_first_of(L"@|#");
    markers.baseName = name.substr(0, cut);
    // An '@' wins over a '|' even when the '|' stands first; the '|' is looked at only if there is
    // no '@' in the name.
    size_t marker = name.find(L'@');
    if (marker == std::wstring::npos) marker = name.find(L'|');
    if (marker != std::wstring::npos) {
        // A marker at the very end reads as variant 0 but sets no level, because the level needs a
        // digit that is really there. An 'F' gives variant -1. Another character gives its
        // distance from '0', so 'A' becomes 17, again without a level.
        wchar_t next = marker + 1 < name.size() ? name[marker + 1] : L'0';
        markers.variant = next == L'F' ? -1 : static_cast<int32_t>(next) - static_cast<int32_t>(L'0');
        if (marker + 1 < name.size() && next >= L'0' && next <= L'9') markers.level = markers.variant;
    }
    markers.foil = name.find(L'#') != std::wstring::npos;
    return markers;
}

int32_t DeckSizeForGame(int32_t gameRecordType, bool sealedNetworkGame)
{
    return (gameRecordType == 13 || gameRecordType == 14 || sealedNetworkGame) ? 40 : 60;
}

// ---- the definition ----------------------------------------------------------------------------

CDeckDefinition::CDeckDefinition(std::wstring name, bool isCopy, int32_t version, std::wstring dataSet)
    : m_name(std::move(name)), m_dataSet(std::move(dataSet)), m_isCopy(isCopy), m_version(version)
{
}

// Takes the name, version and data set through the constructor and the rest through
// copyAttributes. No cards come along, neither the main and listed ones nor the unlock entries, so
// the caller must fill the new deck. Availability, avatar award, images and description are left
// out too; CopySettingsFrom brings those.
std::shared_ptr<CDeckDefinition> CDeckDefinition::Copy(const CDeckDefinition& source)
{
    auto copy = std::make_shared<CDeckDefinition>(source.m_name, true, source.m_version, source.m_dataSet);
    copy->copyAttributes(source);
    return copy;
}

// The shared part of Copy and CopySettingsFrom. A new attribute that copies should keep must be
// added here, or it silently falls back to its default in them. The land settings matter most,
// since ComputeLandCounts reads them from the copy.
void CDeckDefinition::copyAttributes(const CDeckDefinition& source)
{
    m_uid = source.m_uid;
    m_colourFlags = source.m_colourFlags;
    m_contentPack = source.m_contentPack;
    m_landGroup = source.m_landGroup;
    m_landfall = source.m_landfall;
    m_personality = source.m_personality;
    m_basicLands = source.m_basicLands;
    m_minLands = source.m_minLands;
    m_ignoreCostOver = source.m_ignoreCostOver;
    m_spellsAsLand = source.m_spellsAsLand;
    m_statistics = source.m_statistics;
    m_achievement = source.m_achievement;
    m_planeDeck = source.m_planeDeck;
    m_landsWithoutManager = source.m_landsWithoutManager;
}

// Overwrites the settings of an existing deck but leaves its identity and contents alone: name,
// version, data set, digest and all card lists stay those of the target.
void CDeckDefinition::CopySettingsFrom(const CDeckDefinition& source)
{
    copyAttributes(source);
    m_alwaysAvailable = source.m_alwaysAvailable;
    m_neverAvailable = source.m_neverAvailable;
    m_avatarAward = source.m_avatarAward;
    m_avatarAwardValue = source.m_avatarAwardValue;
    m_saveDataId = source.m_saveDataId;
    m_deckBoxImage = source.m_deckBoxImage;
    m_previewCard = source.m_previewCard;
    m_descriptionTag = source.m_descriptionTag;
}

// Records a card that the deck names without playing it. The entry goes to m_listedCards, which
// the land calculation, GetCardName and the rarity lists do not look at.
void CDeckDefinition::AddCard(const std::wstring& name) { m_listedCards.emplace(-1, DeckCardEntry{-1, -1, name}); }

// One call stands for one copy. The reader repeats the call with the same number for each copy,
// and added basic lands all use -1, so a number does not identify a single physical card.
void CDeckDefinition::AddCardName(int32_t number, const std::wstring& name)
{
    m_mainCards.emplace(number, DeckCardEntry{number, -1, name});
}

// Main cards are searched before unlock entries, so a number used in both gives the main card's
// name. When nothing matches, the output string is not touched.
bool CDeckDefinition::GetCardName(int32_t number, std::wstring& name) const
{
    auto it = m_mainCards.find(number);
    if (it != m_mainCards.end()) {
        name = it->second.name;
        return true;
    }
    if (const DeckUnlockEntry* entry = FindCardEntry(number)) {
        name = entry->name;
        return true;
    }
    return false;
}

// Searches unlockable entries before unavailable ones, so the first wins if a number occurs in
// both. The pointer leads into the deck's own list; do not keep it across MergeUnlocks, which
// inserts there and may move the entries.
const DeckUnlockEntry* CDeckDefinition::FindCardEntry(int32_t number) const
{
    for (const DeckUnlockEntry& e : m_unlockable)
        if (e.number == number) return &e;
    for (const DeckUnlockEntry& e : m_unavailable)
        if (e.number == number) return &e;
    return nullptr;
}

// An index outside 0 to 4 answers false instead of reading past the array, so callers may pass -1
// for no colour.
bool CDeckDefinition::HasColourFlag(int32_t colour) const
{
    return colour >= 0 && colour < 5 && m_colourFlags[static_cast<size_t>(colour)];
}

// ---- land counts -------------------------------------------------------------------------------

namespace {

// Colour index 0..4 of a mana kind, -1 for a kind that is no colour.
int32_t colourIndexOfKind(int32_t kind) { return (kind >= MANA_WHITE && kind <= MANA_GREEN) ? kind - 1 : -1; }

} // namespace

// Works in three stages: weigh the colours by the mana costs of the main cards, settle how many
// lands are wanted in total, then share that total out by weight. A managed deck, when given,
// supplies the known card count, lands and land-like spells for the total, while costs, colours
// and minimums come from this deck. On return the five counts add up to the total minus the spells
// that count as land.
void CDeckDefinition::ComputeLandCounts(const CDeckDefinition* managed, std::array<int32_t, 5>& counts,
                                        int32_t deckSize) const
{
    // Leaves the counts exactly as the caller passed them. BuildPlayList starts from zeros, so
    // such a deck gets no lands.
    if (!managed && !m_landsWithoutManager) return;
    CDataLoader* loader = CDataLoader::Instance();
    // The sums decide each colour's share. The maxima hold the largest demand of any single card,
    // which later becomes a floor: a card asking for three of a colour calls for at least three
    // such lands.
    std::array<int32_t, 5> sums = {};
    std::array<int32_t, 5> maxima = {};
    CManaCost::HybridMap hybrids;
    for (const auto& [number, entry] : m_mainCards) {
        (void)number;
        // The full load is asked for because the mana cost is needed. A card that cannot be loaded
        // adds nothing to the weights.
        CardSpecPtr spec = loader ? loader->GetCard(entry.name, CARD_LOAD_FULL) : nullptr;
        if (!spec) continue;
        const CManaCost& cost = spec->GetCharacteristics().GetManaCost();
        // -1 means no limit. The limit itself is excluded as well: with 6, cards costing 6 or more
        // are ignored and a card costing 5 still counts.
        if (m_ignoreCostOver != -1 && std::max(0, cost.GetConvertedTotal()) >= m_ignoreCostOver) continue;
        for (int32_t c = 0; c < 5; ++c) {
            // Coloured amounts sit in slots 1 to 5, hence the shift by one, the same as in
            // colourIndexOfKind.
            int32_t amount = cost.GetSlot(c + 1);
            sums[static_cast<size_t>(c)] += amount;
            maxima[static_cast<size_t>(c)] = std::max(maxima[static_cast<size_t>(c)], amount);
        }
        CManaCost::HybridSymbol symbol;
        int32_t n = 0;
        // Hybrid symbols are pooled over the whole deck first. They can be assigned only once the
        // plain costs of all cards are known.
        for (int32_t i = 0; cost.GetHybridEntry(i, symbol, n); ++i) hybrids[symbol] += n;
    }
    // Hybrid symbols count only towards colours the deck already uses.
    std::array<int32_t, 5> present = sums;
    for (const auto& [symbol, n] : hybrids) {
        int32_t c1 = colourIndexOfKind(symbol.GetFirstKind());
        int32_t c2 = colourIndexOfKind(symbol.GetSecondKind());
        bool p1 = c1 >= 0 && present[static_cast<size_t>(c1)] > 0;
        bool p2 = c2 >= 0 && present[static_cast<size_t>(c2)] > 0;
        if (p1 && p2) {
            // Halving drops an odd symbol: 5 of a kind give 2 to each colour.
            sums[static_cast<size_t>(c1)] += n / 2;
            sums[static_cast<size_t>(c2)] += n / 2;
        } else if (p1) {
            sums[static_cast<size_t>(c1)] += n;
        } else if (p2) {
            sums[static_cast<size_t>(c2)] += n;
        } else if (c1 >= 0) {
            // Neither colour is used yet, so the first one takes the whole amount. This gives a
            // deck with only hybrid costs some weight to share lands by.
            sums[static_cast<size_t>(c1)] += n;
        }
    }
    int32_t cards = CountMainCards();
    int32_t known = cards;
    int32_t landSpells = m_spellsAsLand;
    if (managed) {
        known = managed->CountMainCards();
        // For a large managed pool the card count says little about lands, so a fixed part of the
        // deck size stands in: 35 for a deck of 60, 24 for one of 40. It is capped by the cards
        // this deck really has.
        if (known > 100) {
            float x = std::ceil(static_cast<float>(deckSize) * 0.58333331f);
            known = std::min(cards, static_cast<int32_t>(x));
        }
        for (int32_t lands : managed->m_basicLands) known += lands;
        landSpells = managed->m_spellsAsLand;
    }
    // With no managed deck, known equals cards and the first term is zero: 36 cards in a deck of
    // 60 ask for 24 lands. With 2 spells counting as land the total is 26, and those 2 are taken
    // off again when the lands are shared out.
    int32_t total = (cards - known) / 2 + std::max(0, landSpells - known + deckSize);
    total = std::max(0, total);
    // Tops the total up so that the deck reaches its size. With 40 cards and a managed deck of 36
    // cards plus 24 lands, the formula gives -10, raised to 0, and this step makes it 20.
    if (total + (cards - landSpells) < deckSize) total = deckSize - (cards - landSpells);

    float weight = 0.0f;
    for (int32_t s : sums) weight += static_cast<float>(s);
    // No coloured cost was found, as in a colourless deck. The colours flagged in the deck file
    // then share equally, and white takes all if none is flagged. This also keeps the division
    // below from dividing by zero.
    if (weight == 0.0f) {
        for (int32_t c = 0; c < 5; ++c) {
            if (m_colourFlags[static_cast<size_t>(c)]) {
                sums[static_cast<size_t>(c)] = 1;
                weight += 1.0f;
            }
        }
        if (weight == 0.0f) {
            sums[LAND_WHITE] = 1;
            weight = 1.0f;
        }
    }
    std::array<float, 5> fractions = {};
    int32_t baseSum = 0;
    for (int32_t c = 0; c < 5; ++c) {
        size_t i = static_cast<size_t>(c);
        fractions[i] = static_cast<float>(sums[i]) / weight;
        // A minimum from the deck file applies only to a colour with a share, so minPlains does
        // not force plains into a deck that has no white weight.
        int32_t minimum = fractions[i] > 0.0f ? m_minLands[i] : 0;
        counts[i] = std::max(minimum, maxima[i]);
        baseSum += counts[i];
    }
    // What is left after the floors. It goes negative when the floors alone exceed the total; the
    // shares are then negative too and the last step lowers the largest colour.
    int32_t remainder = total - baseSum;
    // Spells that count as land use up part of the total from the start, so fewer real lands are
    // handed out.
    int32_t assigned = landSpells;
    int32_t largest = 0;
    for (int32_t c = 0; c < 5; ++c) {
        size_t i = static_cast<size_t>(c);
        // Example: a total of 24, weights 30 and 10, floors 2 and 1. The remainder is 21, the
        // shares 15.75 and 5.25 become 15 and 5, and the counts 17 and 6. The one land still open
        // goes to the first colour below, giving 18 and 6.
        float share = fractions[i] * static_cast<float>(remainder);
        int32_t a = static_cast<int32_t>(share);
        // A colour with a small share still gets one land. This can hand out more than the
        // remainder, which the last line of the method takes back.
        if (a == 0 && share > 0.0f) a = 1;
        counts[i] += a;
        assigned += a;
    }
    // Chosen before the leftovers are dealt. On a tie the lower colour index is kept.
    for (int32_t c = 1; c < 5; ++c)
        if (counts[static_cast<size_t>(c)] > counts[static_cast<size_t>(largest)]) largest = c;
    // Deals the lands lost to truncation one at a time, in colour order, to colours that already
    // have some.
    while (assigned < remainder) {
        bool any = false;
        for (int32_t c = 0; c < 5 && assigned < remainder; ++c) {
            if (counts[static_cast<size_t>(c)] > 0) {
                ++counts[static_cast<size_t>(c)];
                ++assigned;
                any = true;
            }
        }
        // With no colour above zero, another round would change nothing and the loop would not
        // end.
        if (!any) break;
    }
    // Settles the difference in one place, so the sum comes out right. It is usually zero here,
    // negative if rounding up or land-like spells overshot. The count may drop below zero in
    // extreme cases, which is why BuildPlayList clamps it.
    counts[static_cast<size_t>(largest)] += remainder - assigned;
}

// Stores the wanted counts, then adds the actual land cards to the main cards. The return value is
// the number really added, which is smaller than the sum when a pool is empty and 0 without a
// loader, though m_basicLands keeps the wanted numbers. Lands from an earlier call are not
// removed, so calling it twice on one deck adds them twice.
int32_t CDeckDefinition::SetColourCounts(const std::array<int32_t, 5>& counts, int32_t duelNumber, int32_t landPool)
{
    m_basicLands = counts;
    CDataLoader* loader = CDataLoader::Instance();
    if (!loader) return 0;
    int32_t added = 0;
    for (int32_t c = 0; c < 5; ++c) {
        for (int32_t k = 0; k < counts[static_cast<size_t>(c)]; ++k) {
            CardSpecPtr land = loader->GetLandPoolEntry(landPool, m_landGroup, c, duelNumber);
            if (!land) break; // an empty pool for the colour: no land of it can be given
            // Lands carry no deck order number, hence -1.
            AddCardName(-1, land->GetFileName());
            ++added;
        }
    }
    return added;
}

// Adds the lands to a deck whose spells are already in place, since the calculation counts them. A
// choice marked as given is used as it stands; otherwise the counts are computed and written back
// to the choice. Returns the number of lands added.
int32_t CDeckDefinition::BuildPlayList(DeckLandChoice* choice, int32_t deckSize, int32_t duelNumber, int32_t landPool,
                                       const CDeckDefinition* managed)
{
    std::array<int32_t, 5> counts = {};
    if (choice && choice->given) {
        for (size_t c = 0; c < 5; ++c) counts[c] = choice->counts[c];
        return SetColourCounts(counts, duelNumber, landPool);
    }
    ComputeLandCounts(managed, counts, deckSize);
    // A count is a byte where a choice keeps it: a deck that asks for more lands of a colour than
    // a byte holds is given what the byte holds, here and in the choice alike.
    for (int32_t& c : counts) c = std::clamp(c, 0, 255);
    if (choice) {
        for (size_t c = 0; c < 5; ++c) choice->counts[c] = static_cast<uint8_t>(counts[c]);
        // The counts now come from the calculation, so the choice must no longer pass for one made
        // by hand. With given also false, the next call computes afresh instead of reusing these
        // numbers.
        choice->flags = static_cast<uint16_t>(choice->flags & ~DeckLandChoice::MANUAL_LANDS);
        choice->given = false;
    }
    return SetColourCounts(counts, duelNumber, landPool);
}

// Sorts the numbers of the main cards into four lists. Rarities 0 to 2 use the list of the same
// index, rarity 4 goes to list 3, and rarity 3 or anything out of range is skipped. The lists are
// added to, not cleared, and each entry in the main cards adds its number, so copies repeat it.
void CDeckDefinition::GetCardIdsByRarity(std::array<std::vector<int32_t>, 4>& lists) const
{
    CDataLoader* loader = CDataLoader::Instance();
    if (!loader) return;
    for (const auto& [number, entry] : m_mainCards) {
        CardSpecPtr spec = loader->GetCard(entry.name, CARD_LOAD_SUMMARY);
        if (!spec) continue;
        const int32_t rarity = spec->GetRarity();
        const int32_t list = rarity == 4 ? 3 : rarity;
        if (list >= 0 && list <= 3 && rarity != 3) lists[static_cast<size_t>(list)].push_back(number);
    }
}

// ---- the deck reader ---------------------------------------------------------------------------

class CDeckFileReader : public QV::XMLHandler<std::wstring> {
public:
    // The seed is the content pack the deck has unless its root element names another.
    CDeckFileReader(std::string file, int32_t seed) : m_file(std::move(file)), m_seed(seed) {}

    // Depth decides what an element means: 1 is the root, 2 a direct child, and anything deeper is
    // ignored. With a wrong root no deck exists, so all its children are passed over without
    // further warnings.
    void startElement(const std::wstring&, const std::wstring&, const std::wstring& name,
                      const QV::XMLAttributes<std::wstring>& attributes) override
    {
        ++m_depth;
        if (m_depth == 1) {
            startRoot(name, attributes);
            return;
        }
        if (!m_deck || m_depth != 2) return;
        child(name, attributes);
    }
    void endElement(const std::wstring&, const std::wstring&, const std::wstring&) override { --m_depth; }

    // Hands the deck over and leaves the reader empty, so call it once, after parsing. Null means
    // the root was not a Deck element.
    std::shared_ptr<CDeckDefinition> TakeDeck() { return std::move(m_deck); }

private:
    void startRoot(const std::wstring& name, const QV::XMLAttributes<std::wstring>& attributes)
    {
        if (!equalsNoCase(name, L"Deck")) {
            warn(m_file, name, L"Non-Deck ('" + name + L"') in Deck file '" + qv_StrToWStr(m_file) + L"'");
            return;
        }
        int32_t version = 0;
        // The constructor needs the version, so it is read ahead of the loop, and only from the
        // first attribute. If it stands anywhere else the version stays 0, and the deck loses to
        // any entered deck with a higher one.
        if (attributes.getLength() > 0 && equalsNoCase(attributes.getQName(0), L"version"))
            version = toInt(attributes.getValue(0));
        m_deck = std::make_shared<CDeckDefinition>(stem(m_file), false, version, L"");
        // Must come before the loop, so that a content_pack attribute can replace the seed.
        m_deck->m_contentPack = m_seed;
        m_deck->m_fileName = m_file;
        for (int i = 0; i < attributes.getLength(); ++i) {
            const std::wstring& a = attributes.getQName(i);
            const std::wstring& v = attributes.getValue(i);
            CDeckDefinition& d = *m_deck;
            // The order of this chain matters. Attributes with a value are tested first; the
            // isTrue test then ends the pass for anything not "true" or "yes", so the flags below
            // it are only ever switched on. Names are compared with their case here, and unknown
            // ones are passed over silently.
            if (a == L"uid") d.m_uid = toInt(v);
            else if (a == L"personality") d.m_personality = v;
            else if (a == L"achievement") d.m_achievement = toInt(v);
            else if (a == L"content_pack") d.m_contentPack = toInt(v);
            else if (a == L"deck_box_image") d.m_deckBoxImage = v;
            else if (a == L"tus_save_data_id") d.m_saveDataId = toInt(v);
            else if (a == L"preview_card") d.m_previewCard = v;
            else if (a == L"description_tag") d.m_descriptionTag = v;
            else if (!isTrue(v)) continue;
            else if (a == L"always_available") d.m_alwaysAvailable = true;
            else if (a == L"never_available") d.m_neverAvailable = true;
            else if (a == L"plane_deck") d.m_planeDeck = true;
            else if (a == L"is_white") d.m_colourFlags[LAND_WHITE] = true;
            else if (a == L"is_blue") d.m_colourFlags[LAND_BLUE] = true;
            else if (a == L"is_black") d.m_colourFlags[LAND_BLACK] = true;
            else if (a == L"is_red") d.m_colourFlags[LAND_RED] = true;
            else if (a == L"is_green") d.m_colourFlags[LAND_GREEN] = true;
        }
    }

    // A count of cards: a whole number from 0 to the copies one entry may ask for.
    static bool count(const std::wstring& text, int32_t& value)
    {
        return XMLScriptHandler::ReadWholeNumber(text, 0, CDeckDefinition::MAX_COPIES, value);
    }
    void badCount(const std::wstring& element, const std::wstring& attr, const std::wstring& value)
    {
        warn(m_file, element,
             L"'" + attr + L"' is '" + value + L"', not a whole number from 0 to " +
                 std::to_wstring(CDeckDefinition::MAX_COPIES) + L", in " + element + L" in deck '" + m_deck->m_name +
                 L"': left out");
    }

    // Only reports; the caller carries on with the remaining attributes. It reads the deck's name,
    // so a deck must exist.
    void unexplained(const std::wstring& attr, const wchar_t* element)
    {
        warn(m_file, element, L"Unexplained attributes (attr = '" + attr + L"'), in " + element + L" in deck '" + m_deck->m_name + L"'");
    }

    // Needs the deck made by startRoot. Elements take effect in file order, and each branch writes
    // straight into the deck.
    void child(const std::wstring& name, const QV::XMLAttributes<std::wstring>& attributes)
    {
        CDeckDefinition& d = *m_deck;
        if (equalsNoCase(name, L"Card")) {
            std::wstring cardName;
            bool hasName = false;
            // A card without a quantity is one copy, and without a deckOrderId it has no number of
            // its own.
            int32_t quantity = 1;
            int32_t number = -1;
            for (int i = 0; i < attributes.getLength(); ++i) {
                const std::wstring& a = attributes.getQName(i);
                if (equalsNoCase(a, L"name")) {
                    cardName = attributes.getValue(i);
                    hasName = true;
                } else if (equalsNoCase(a, L"quantity")) {
                    if (!count(attributes.getValue(i), quantity)) {
                        badCount(name, a, attributes.getValue(i));
                        return; // the card is left out
                    }
                } else if (equalsNoCase(a, L"deckOrderId")) {
                    number = toInt(attributes.getValue(i));
                } else {
                    unexplained(a, L"Card");
                }
            }
            if (!hasName) {
                warn(m_file, name, L"Unnamed card in deck '" + d.m_name + L"'");
                return;
            }
            // Quantity 0 lists the card without putting a copy in the deck; the loop below then
            // adds nothing.
            if (quantity == 0) d.AddCard(cardName);
            // The limit covers the whole deck, not one element. With 3 places left, a card asking
            // for 5 gets 3 copies and a warning about the other 2.
            const int32_t room = CDeckDefinition::MAX_DECK_CARDS - d.CountMainCards();
            if (quantity > room) {
                warn(m_file, name,
                     L"Card '" + cardName + L"' in deck '" + d.m_name + L"': a deck holds at most " +
                         std::to_wstring(CDeckDefinition::MAX_DECK_CARDS) + L" cards; " +
                         std::to_wstring(quantity - std::max(0, room)) + L" copies are left out");
                quantity = std::max(0, room);
            }
            for (int32_t k = 0; k < quantity; ++k) d.AddCardName(number, cardName);
        } else if (equalsNoCase(name, L"BasicLand")) {
            int32_t colour = -1;
            for (int i = 0; i < attributes.getLength(); ++i) {
                const std::wstring& a = attributes.getQName(i);
                if (equalsNoCase(a, L"name")) {
                    // Set anew for each name attribute, so an unknown land name turns a following
                    // quantity into nothing. The name has to stand before the quantity, because
                    // the quantity is applied as soon as it is read.
                    colour = -1;
                    for (int32_t c = 0; c < 5; ++c)
                        if (equalsNoCase(attributes.getValue(i), kLandNames[c])) colour = c;
                } else if (equalsNoCase(a, L"quantity")) {
                    // Repeated elements for one land add up, and the sum stops at MAX_COPIES, so a
                    // long file cannot grow it without bound.
                    int32_t lands = 0;
                    if (!count(attributes.getValue(i), lands)) badCount(name, a, attributes.getValue(i));
                    else if (colour >= 0) d.m_basicLands[static_cast<size_t>(colour)] = std::min(CDeckDefinition::MAX_COPIES, d.m_basicLands[static_cast<size_t>(colour)] + lands);
                } else {
                    unexplained(a, L"BasicLand");
                }
            }
        } else if (equalsNoCase(name, L"LandConfig")) {
            static const wchar_t* const kMin[5] = {L"minPlains", L"minIsland", L"minSwamp", L"minMountain", L"minForest"};
            for (int i = 0; i < attributes.getLength(); ++i) {
                const std::wstring& a = attributes.getQName(i);
                if (equalsNoCase(a, L"ignoreCmcOver")) {
                    // Read as a plain integer instead of a count, because -1 is meaningful here:
                    // it turns the limit off.
                    d.m_ignoreCostOver = toInt(attributes.getValue(i));
                    continue;
                }
                int32_t v = 0;
                // Parsed before the name is known, but a bad value is reported only once the name
                // matches one of the known counts. Other attributes therefore cause no warning.
                const bool counted = count(attributes.getValue(i), v);
                for (size_t c = 0; c < 5; ++c) {
                    if (!equalsNoCase(a, kMin[c])) continue;
                    if (counted) d.m_minLands[c] = v;
                    else badCount(name, a, attributes.getValue(i));
                }
                if (equalsNoCase(a, L"numSpellsThatCountAsLand")) {
                    if (counted) d.m_spellsAsLand = v;
                    else badCount(name, a, attributes.getValue(i));
                }
            }
        } else if (equalsNoCase(name, L"DeckStatistics")) {
            static const wchar_t* const kStats[4] = {L"size", L"speed", L"flex", L"syn"};
            for (int i = 0; i < attributes.getLength(); ++i)
                for (size_t s = 0; s < 4; ++s)
                    if (equalsNoCase(attributes.getQName(i), kStats[s])) d.m_statistics[s] = toInt(attributes.getValue(i));
            // The fifth value is derived from the other four. It is summed after the loop, so the
            // order of the attributes does not matter.
            d.m_statistics[4] = d.m_statistics[0] + d.m_statistics[1] + d.m_statistics[2] + d.m_statistics[3];
        } else if (equalsNoCase(name, L"Dataset")) {
            // Only the first attribute is looked at; a name further along is ignored.
            if (attributes.getLength() > 0 && equalsNoCase(attributes.getQName(0), L"name"))
                d.m_dataSet = attributes.getValue(0);
        } else if (equalsNoCase(name, L"LAND_GROUP")) {
            for (int i = 0; i < attributes.getLength(); ++i) {
                if (equalsNoCase(attributes.getQName(i), L"value")) d.m_landGroup = toInt(attributes.getValue(i));
                else unexplained(attributes.getQName(i), L"LAND_GROUP");
            }
        } else if (equalsNoCase(name, L"LANDFALL")) {
            // The presence of the element is enough; its attributes are not read.
            d.m_landfall = true;
        } else if (equalsNoCase(name, L"AVATAR_AWARD")) {
            d.m_avatarAward = true;
            for (int i = 0; i < attributes.getLength(); ++i)
                if (equalsNoCase(attributes.getQName(i), L"value")) d.m_avatarAwardValue = toInt(attributes.getValue(i));
        } else {
            warn(m_file, name, L"Unexplained tag ('" + name + L"') in deck file '" + qv_StrToWStr(m_file) + L"'");
        }
    }

    std::string m_file;
    int32_t m_seed;
    int32_t m_depth = 0;
    std::shared_ptr<CDeckDefinition> m_deck;
};

// Collects one unlock file into a record, using the same depth scheme as the deck reader. The
// record exists only after a correct root element, and the parse result is left for the caller to
// check.
class CUnlockFileReader : public QV::XMLHandler<std::wstring> {
public:
    explicit CUnlockFileReader(std::string file) : m_file(std::move(file)) {}

    void startElement(const std::wstring&, const std::wstring&, const std::wstring& name,
                      const QV::XMLAttributes<std::wstring>& attributes) override
    {
        ++m_depth;
        if (m_depth == 1) {
            if (!equalsNoCase(name, L"unlocks")) {
                warn(m_file, name, L"Non-Deck ('" + name + L"') in Deck file '" + qv_StrToWStr(m_file) + L"'");
                return;
            }
            // Created before the attributes are read, since they fill it directly. Unlike in the
            // deck reader, these names are compared without case and may stand in any order.
            m_record = std::make_unique<DeckUnlockRecord>();
            m_record->name = stem(m_file);
            for (int i = 0; i < attributes.getLength(); ++i) {
                const std::wstring& a = attributes.getQName(i);
                int32_t v = toInt(attributes.getValue(i));
                if (equalsNoCase(a, L"version")) m_record->version = v;
                else if (equalsNoCase(a, L"uid")) m_record->uid = v;
                else if (equalsNoCase(a, L"deck_uid")) m_record->deckUid = v;
                else if (equalsNoCase(a, L"content_pack")) m_record->contentPack = v;
                else if (equalsNoCase(a, L"game_mode")) m_record->gameMode = v;
            }
            return;
        }
        if (!m_record || m_depth != 2) return;
        child(name, attributes);
    }
    void endElement(const std::wstring&, const std::wstring&, const std::wstring&) override { --m_depth; }
    // Passes ownership to the caller; null means the root element was wrong.
    std::unique_ptr<DeckUnlockRecord> TakeRecord() { return std::move(m_record); }

private:
    void unexplained(const std::wstring& attr)
    {
        warn(m_file, L"Card", L"Unexplained attributes (attr = '" + attr + L"'), in deck '" + m_record->name + L"'");
    }

    void child(const std::wstring& name, const QV::XMLAttributes<std::wstring>& attributes)
    {
        if (equalsNoCase(name, L"Card")) {
            DeckUnlockEntry entry;
            bool hasName = false;
            for (int i = 0; i < attributes.getLength(); ++i) {
                const std::wstring& a = attributes.getQName(i);
                if (equalsNoCase(a, L"name")) {
                    entry.name = attributes.getValue(i);
                    hasName = true;
                } else if (equalsNoCase(a, L"deckOrderId")) {
                    entry.number = toInt(attributes.getValue(i));
                } else if (equalsNoCase(a, L"unlockOrderId")) {
                    entry.unlockOrder = toInt(attributes.getValue(i));
                } else {
                    unexplained(a);
                }
            }
            if (!hasName) {
                warn(m_file, name, L"Unnamed card in deck '" + m_record->name + L"'");
                return;
            }
            // Each entry takes the game mode and pack known at this moment. A CONTENTID element
            // after the card changes the record but not the entries already stored, so it belongs
            // before the cards. MergeUnlocks sorts by the record's pack.
            entry.gameMode = m_record->gameMode;
            entry.contentPack = m_record->contentPack;
            m_record->entries.push_back(std::move(entry));
        } else if (equalsNoCase(name, L"Dataset")) {
            if (attributes.getLength() > 0 && equalsNoCase(attributes.getQName(0), L"name"))
                m_record->dataSetName = attributes.getValue(0);
        } else if (equalsNoCase(name, L"UID") || equalsNoCase(name, L"DECKUID") || equalsNoCase(name, L"CONTENTID")) {
            // These elements are read after the root's attributes and so override them when both
            // are given.
            for (int i = 0; i < attributes.getLength(); ++i) {
                if (!equalsNoCase(attributes.getQName(i), L"id")) {
                    unexplained(attributes.getQName(i));
                    continue;
                }
                int32_t v = toInt(attributes.getValue(i));
                if (equalsNoCase(name, L"UID")) m_record->uid = v;
                else if (equalsNoCase(name, L"DECKUID")) m_record->deckUid = v;
                else m_record->contentPack = v;
            }
        } else {
            warn(m_file, name,
                 L"Something other than card or sideboard ('" + name + L"') in deck file '" + qv_StrToWStr(m_file) + L"'");
        }
    }

    std::string m_file;
    int32_t m_depth = 0;
    std::unique_ptr<DeckUnlockRecord> m_record;
};

// ---- the table ---------------------------------------------------------------------------------

CDeckTable& CDeckTable::Instance()
{
    // Built on first use and kept until the program ends, so the table does not depend on the
    // start-up order of other globals.
    static CDeckTable table;
    return table;
}

// The content pack seed comes from the shape of the path: 0 if it contains a forward slash,
// otherwise -1. The root's content_pack attribute can still replace it.
bool CDeckTable::ReadDeckFile(const std::string& path, const std::string& fileName)
{
    std::string bytes;
    if (!loadBytes(path, bytes)) return false; // unreadable: skipped
    return ReadDeckText(bytes, fileName, path.find('/') != std::string::npos ? 0 : -1);
}

// Parses, checks and enters one deck. It returns false for malformed XML, a wrong root or an older
// version than the one held; only the first two leave a reason for FindDeckFailure. A failed read
// does not remove a deck already held under that name.
bool CDeckTable::ReadDeckText(const std::string& bytes, const std::string& fileName, int32_t contentPackSeed)
{
    CDeckFileReader reader(fileName, contentPackSeed);
    // A malformed file is skipped whole: a deck cut short would play with the wrong cards.
    const int result = XML2_Parse(bytes.data(), bytes.size(), reader, fileName.c_str());
    // Taken even when the parse failed: the reader may hold a half-filled deck, which is then
    // dropped on return.
    std::shared_ptr<CDeckDefinition> deck = reader.TakeDeck();
    if (result != 0) {
        const QV::XMLParseError& error = XML2_LastError();
        std::string reason = fileName;
        if (error.line > 0) reason += " line " + std::to_string(error.line);
        reason += ": " + (error.message.empty() ? std::string("not well-formed XML") : error.message);
        warn(fileName, qv_StrToWStr(error.element),
             L"The deck file cannot be read (" + qv_StrToWStr(reason) + L"): the deck is left out");
        // Uses the key the deck itself would have had, so a later lookup by deck name finds the
        // reason.
        m_failures[upper(stem(fileName))] = std::move(reason);
        return false;
    }
    if (!deck) {
        m_failures[upper(stem(fileName))] = fileName + ": the root element is not <Deck>";
        return false;
    }
    // Set before the deck is handed over, because the pointer is moved away in the next call.
    deck->m_digest = sha256(bytes);
    return enterDeck(std::move(deck));
}

// The higher version wins and an equal one replaces, so with version 2 held, version 1 is refused
// while 2 and 3 are taken. Unlock entries merged into the old deck do not pass to the new one, so
// merging must come after the decks are read.
bool CDeckTable::enterDeck(std::shared_ptr<CDeckDefinition> deck)
{
    std::wstring key = upper(deck->m_name);
    // A readable file clears an earlier failure under this name, even if its version is then
    // refused, since a usable deck is held in that case.
    m_failures.erase(key);
    auto it = m_decks.find(key);
    if (it != m_decks.end()) {
        if (deck->m_version < it->second->m_version) return false;
        // The replacement stays in the content pack where the deck was first entered, whatever its
        // own file says.
        deck->m_contentPack = it->second->m_contentPack;
        it->second = std::move(deck);
        return true;
    }
    m_decks.emplace(std::move(key), std::move(deck));
    return true;
}

bool CDeckTable::ReadUnlockFile(const std::string& path, const std::string& fileName)
{
    std::string bytes;
    if (!loadBytes(path, bytes)) return false;
    return ReadUnlockText(bytes, fileName);
}

// Nothing is entered unless the whole file parses and the root is right. Unlike for decks, a
// malformed file leaves no entry in the failure table, only the false result.
bool CDeckTable::ReadUnlockText(const std::string& bytes, const std::string& fileName)
{
    CUnlockFileReader reader(fileName);
    const int result = XML2_Parse(bytes.data(), bytes.size(), reader, fileName.c_str());
    std::unique_ptr<DeckUnlockRecord> record = reader.TakeRecord();
    if (!record || result != 0) return false;
    enterUnlock(std::move(record));
    return true;
}

// Follows the rule of enterDeck, but keyed by the record's uid instead of the file name: older
// versions are dropped, equal or newer ones replace the record and inherit its content pack.
void CDeckTable::enterUnlock(std::unique_ptr<DeckUnlockRecord> record)
{
    auto it = m_unlocks.find(record->uid);
    if (it != m_unlocks.end()) {
        if (record->version < it->second->version) return;
        record->contentPack = it->second->contentPack;
        it->second = std::move(record);
        return;
    }
    // Read first, because the record may not be used once its ownership has moved into the map.
    int32_t uid = record->uid;
    m_unlocks.emplace(uid, std::move(record));
}

// Merging comes last because it needs the final version of every deck and unlock. A file that
// fails is skipped and the rest go on. The result is the number of decks held, including any from
// before this call. Use Clear before reading everything again, since merging appends.
int32_t CDeckTable::ReadAll()
{
    qv_FileSystem_FindDataFiles("Decks", "*.xml",
                                [this](const std::string& path, const std::string& name) { ReadDeckFile(path, name); });
    qv_FileSystem_FindDataFiles("Unlocks", "*.xml",
                                [this](const std::string& path, const std::string& name) { ReadUnlockFile(path, name); });
    MergeUnlocks();
    return static_cast<int32_t>(m_decks.size());
}

namespace {

// The unlocked cards must load with the deck: the unlock's data set joins the deck's. Both sets
// are looked up by name; a missing one (or no data-set manager) leaves the deck's set as it is.
void mergeUnlockDataSet(const DeckUnlockRecord& record, const CDeckDefinition& deck)
{
    if (record.dataSetName.empty() || deck.GetDataSetName().empty()) return;
    CDataSetManager* sets = CDataSetManager::Instance();
    if (!sets) return;
    CDataSet* target = sets->FindDataSet(deck.GetDataSetName());
    const CDataSet* source = sets->FindDataSet(record.dataSetName);
    if (target && source) CDataSet::MergeEntries(source, target);
}

} // namespace

// Gives the entries of each record to the deck whose uid matches its deckUid. A record without
// such a deck stays in the table unused. Entries are appended without a check for duplicates, so a
// second call on the same decks would add them again.
void CDeckTable::MergeUnlocks()
{
    for (const auto& [uid, record] : m_unlocks) {
        (void)uid;
        for (auto& [name, deck] : m_decks) {
            (void)name;
            if (deck->m_uid != record->deckUid) continue;
            // Only the base content (pack 0) is installed in this build.
            auto& target = record->contentPack == 0 ? deck->m_unlockable : deck->m_unavailable;
            // The entries are copied, so the record stays whole for FindUnlock.
            target.insert(target.end(), record->entries.begin(), record->entries.end());
            mergeUnlockDataSet(*record, *deck);
            // One record serves one deck: if several decks share the uid, only the first in the
            // map's order gets the cards, the same deck FindDeckByUid returns.
            break;
        }
    }
}

// Case does not matter, since the name is raised to upper case like the keys. The caller shares
// ownership, so its deck outlives a replacement or a Clear.
std::shared_ptr<CDeckDefinition> CDeckTable::FindDeck(const std::wstring& name) const
{
    auto it = m_decks.find(upper(name));
    return it == m_decks.end() ? nullptr : it->second;
}

// The table is keyed by name, so this walks all decks and returns the first match.
std::shared_ptr<CDeckDefinition> CDeckTable::FindDeckByUid(int32_t uid) const
{
    for (const auto& [name, deck] : m_decks) {
        (void)name;
        if (deck->m_uid == uid) return deck;
    }
    return nullptr;
}

// A snapshot: decks entered or replaced later do not show up in it, but the deck objects
// themselves are shared, not copied.
std::vector<std::shared_ptr<CDeckDefinition>> CDeckTable::GetDecks() const
{
    std::vector<std::shared_ptr<CDeckDefinition>> decks;
    decks.reserve(m_decks.size());
    for (const auto& [name, deck] : m_decks) {
        (void)name;
        decks.push_back(deck);
    }
    return decks;
}

// Null means no failure is on record, which also holds for a name that was never read. The pointer
// stays good only until a deck of that name is entered or the table is cleared.
const std::string* CDeckTable::FindDeckFailure(const std::wstring& name) const
{
    auto it = m_failures.find(upper(name));
    return it == m_failures.end() ? nullptr : &it->second;
}

// The table keeps ownership. Do not hold the pointer across reading more unlocks or Clear, as a
// newer version destroys the record it replaces.
const DeckUnlockRecord* CDeckTable::FindUnlock(int32_t uid) const
{
    auto it = m_unlocks.find(uid);
    return it == m_unlocks.end() ? nullptr : it->second.get();
}

// Ends the life of the unlock records and failure texts at once, while a deck lives on as long as
// someone else shares it.
void CDeckTable::Clear()
{
    m_decks.clear();
    m_failures.clear();
    m_unlocks.clear();
}

} // namespace VOR

// The data loader: element table, card tables, land pools, languages, content sequences, warnings.
#include "rules/cards/DataLoader.h"

#include "engine/data/FileSystem.h"
#include "engine/data/TextTable.h"
#include "engine/system/Language.h"
#include "engine/system/Log.h"
#include "engine/system/Strings.h"
#include "engine/system/Utf.h"
#include "rules/cards/DataSet.h"
#include "rules/cards/TypeRegistry.h"

#include <algorithm>
#include <cwctype>

namespace VOR {

namespace {

// Keeps the loaded card specs in tables by file name and by number, and reads a card's file when
// GetCard first needs it or needs a fuller version. GetCard looks in the table, takes the loader
// lock, looks again, has CDataSetManager read the file and then looks a last time; RegisterCard is
// where a spec enters the tables. The loader lock makes loads and registrations take turns, while
// m_tableLock guards the tables, land pools, cursors and seat counts; where both are needed the
// loader lock comes first. Warnings have a lock of their own. LoadContent and UnloadContent run
// the wider content steps around the tables.
std::atomic<CDataLoader*> s_instance{nullptr};

std::recursive_mutex& LoaderMutex()
{
    // One mutex serves the whole process, built on first use. It is recursive so that a thread
    // already holding it, as GetCard does while a file is read, can take it again in RegisterCard
    // without blocking itself.
    static std::recursive_mutex mutex;
    return mutex;
}

bool SameNoCase(std::wstring_view a, std::wstring_view b) { return qv_WStrEqualsNoCaseAscii(a, b); }

struct AttributeSpec {
    const wchar_t* name;
    AttributeKind kind;
};

constexpr AttributeKind B = ATTRIBUTE_BOOL;
constexpr AttributeKind I = ATTRIBUTE_INT;
constexpr AttributeKind T = ATTRIBUTE_TEXT;
constexpr AttributeKind S = ATTRIBUTE_INT_OR_STAR;
constexpr AttributeKind F = ATTRIBUTE_FLOAT;

// Rewrites a row from scratch, so nothing of an earlier filling stays. Attributes keep the order
// of the list.
void FillRow(CardElementDesc& row, const wchar_t* name, CardElementHandler handler, int32_t mode,
             std::initializer_list<AttributeSpec> attributes)
{
    row.Clear();
    // A row without a name gets an empty string, which FindElement passes over.
    row.name = name ? name : L"";
    row.handler = handler;
    row.lightestMode = mode;
    int32_t count = 0;
    for (const AttributeSpec& spec : attributes) {
        // Attributes beyond the row's fixed room are dropped without a message, so a longer list
        // needs a larger CARD_ELEMENT_MAX_ATTRIBUTES.
        if (count >= CARD_ELEMENT_MAX_ATTRIBUTES) break;
        row.attributes[count].name = spec.name;
        row.attributes[count].kind = spec.kind;
        ++count;
    }
    row.attributeCount = count;
}

} // namespace

// ---- lifetime and lock ---------------------------------------------------------------------------

CDataLoader::CDataLoader()
{
    BuildElementTable(); // clears every row first
    // Published only after the table is built, so whoever gets the loader from Instance finds its
    // rows filled.
    s_instance.store(this);
}

CDataLoader::~CDataLoader()
{
    // The pointer is cleared only if it still names this loader. If a second loader has been built
    // since, the exchange fails and that one stays the instance.
    CDataLoader* self = this;
    s_instance.compare_exchange_strong(self, nullptr);
}

CDataLoader* CDataLoader::Instance() { return s_instance.load(); }

void CDataLoader::Lock() { LoaderMutex().lock(); }
void CDataLoader::Unlock() { LoaderMutex().unlock(); }

// ---- element table ----------------------------------------------------------------------------------

void CDataLoader::BuildElementTable()
{
    using R = XMLScriptHandler;
    // Indexes 15, 18, 33, 36 and 41 are filled by no line below, so this clearing is what leaves
    // them empty.
    for (CardElementDesc& row : m_elements) row.Clear();
    CardElementDesc* e = m_elements;
    FillRow(e[0], L"ARTID", R::ReadArtid, 2, {{L"value", T}});
    FillRow(e[1], L"ARTUV", R::ReadArtuv, 0, {{L"value", T}});
    FillRow(e[2], L"ORRERYID", R::ReadOrreryid, 2, {{L"value", T}});
    FillRow(e[3], L"TITLE", R::ReadTitle, 2, {{L"text", T}});
    FillRow(e[4], L"TYPELINE", R::ReadTypeline, 2, {{L"text", T}});
    FillRow(e[5], L"FILENAME", R::ReadFilename, 2, {{L"text", T}});
    FillRow(e[6], L"ANIMATEDARTFILENAME", R::ReadAnimatedartfilename, 1,
            {{L"primary_animation", T}, {L"secondary_animation", T}, {L"last_animation_loops", B}});
    FillRow(e[7], L"CARDNAME", R::ReadCardname, 2, {{L"text", T}});
    FillRow(e[8], L"FLAVOURTEXT", R::ReadFlavourtext, 1, {{L"text", T}});
    FillRow(e[9], L"COLLECTORNUMBER", R::ReadCollectornumber, 0, {{L"value", I}});
    FillRow(e[10], L"ARTIST", R::ReadArtist, 1, {{L"name", T}});
    FillRow(e[11], L"FRAMECOLOUR", R::ReadFramecolour, 1, {{L"name", T}});
    FillRow(e[12], L"RARITY", R::ReadRarity, 2, {{L"metaname", T}});
    FillRow(e[13], L"TYPE", R::ReadType, 2, {{L"metaname", T}});
    FillRow(e[14], L"SUB_TYPE", R::ReadSubType, 1, {{L"metaname", T}});
    FillRow(e[16], L"SUPERTYPE", R::ReadSupertype, 2, {{L"metaname", T}});
    FillRow(e[17], L"CASTING_COST", R::ReadCastingCost, 2, {{L"cost", T}});
    FillRow(e[19], L"POWER", R::ReadPower, 1, {{L"value", S}});
    FillRow(e[20], L"TOUGHNESS", R::ReadToughness, 1, {{L"value", S}});
    FillRow(e[21], L"COLOUR", R::ReadColour, 1, {{L"value", T}});
    FillRow(e[22], L"STATIC_ABILITY", R::ReadStaticAbility, 1,
            {{L"commaspace", B}, {L"resource_id", I}, {L"active_zone", T}, {L"linked_ability_group", I}, {L"hint_name", T}});
    FillRow(e[23], L"TRIGGERED_ABILITY", R::ReadTriggeredAbility, 1,
            {{L"commaspace", B}, {L"resource_id", I}, {L"active_zone", T}, {L"linked_ability_group", I}, {L"replacement_effect", B}, {L"replacement_query", B}, {L"forced_skip", B}, {L"priority", I}, {L"badge", T}, {L"hint_name", T}, {L"replacement_effect_type", T}});
    FillRow(e[24], L"ACTIVATED_ABILITY", R::ReadActivatedAbility, 1,
            {{L"commaspace", B}, {L"resource_id", I}, {L"active_zone", T}, {L"linked_ability_group", I}, {L"forced_skip", B}, {L"firebreathing", B}, {L"hint_name", T}});
    FillRow(e[25], L"SPELL_ABILITY", R::ReadSpellAbility, 1,
            {{L"commaspace", B}, {L"resource_id", I}, {L"active_zone", T}, {L"linked_ability_group", I}, {L"attach_definition", I}});
    FillRow(e[26], L"UTILITY_ABILITY", R::ReadUtilityAbility, 1,
            {{L"commaspace", B}, {L"resource_id", I}, {L"active_zone", T}, {L"origin_controller_can_use", B}, {L"ignore_timing", B}, {L"qualifier", T}, {L"tag", T}, {L"secondary_tag", T}});
    FillRow(e[27], L"COST", R::ReadCost, 1,
            {{L"type", T}, {L"definition", I}, {L"compartment", I}, {L"query_tag", T}, {L"mana_cost", T}, {L"counter_type", T}, {L"item_count", S}, {L"item_count_up_to", B}, {L"item_count_any_number_of", B}, {L"amount", S}, {L"LKI_shield", B}});
    FillRow(e[28], L"TOKEN", R::ReadToken, 0, {});
    FillRow(e[29], L"TOKEN_REGISTRATION", R::ReadTokenRegistration, 0, {{L"type", T}, {L"reservation", I}});
    FillRow(e[30], L"SFX", R::ReadSfx, 0,
            {{L"text", T}, {L"targetting_arrow", B}, {L"power_boundary_min", I}, {L"power_boundary_max", I}});
    FillRow(e[31], L"AI_BASE_SCORE", R::ReadAiBaseScore, 1, {{L"zone", T}, {L"score", F}, {L"type", T}});
    FillRow(e[32], L"AI_SCORE_MULTIPLIER", R::ReadAiScoreMultiplier, 0, {{L"zone", T}, {L"value", F}});
    FillRow(e[34], L"AI_COUNTER_SCORE", R::ReadAiCounterScore, 0, {{L"type", T}, {L"score", F}, {L"max_counters", I}});
    FillRow(e[35], L"AI_CUSTOM_SCORE", R::ReadAiCustomScore, 0, {{L"zone", T}});
    FillRow(e[37], L"HELP", R::ReadHelp, 0, {{L"title", T}, {L"body", T}, {L"zone", T}, {L"zone_reverse", B}});
    FillRow(e[38], L"HINT", R::ReadHint, 0,
            {{L"hint_number", I}, {L"trigger", T}, {L"trigger_value", I}, {L"local_trigger", I}, {L"two_headed_giant_only", B}});
    FillRow(e[39], L"AI_DONT_DUPLICATE", R::ReadAiDontDuplicate, 0, {});
    FillRow(e[40], L"KEYWORD", R::ReadKeyword, 0, {{L"tag", T}, {L"help_title", T}, {L"help_body", T}});
    FillRow(e[42], L"LAND_GROUP", R::ReadLandGroup, 0, {{L"value", I}});
    FillRow(e[43], L"MANA_ABILITY", R::ReadManaAbility, 1, {{L"commaspace", B}, {L"resource_id", I}});
    FillRow(e[44], L"PRODUCES", R::ReadProduces, 1, {{L"amount", T}});
    // Rows with neither name nor handler, such as this one, 48, 57 to 64, 68 and 70, describe
    // attributes only. FindElement cannot return them, so they are reached by index and their
    // positions must not shift.
    FillRow(e[45], nullptr, nullptr, 0,
            {{L"repeating", B}, {L"conditional", T}, {L"layer", T}, {L"filter_id", I}, {L"mode", I}});
    FillRow(e[46], L"LOCALISED_TEXT", R::ReadLocalisedText, 2, {{L"LanguageCode", T}});
    FillRow(e[47], L"AI_AVAILABILITY", R::ReadAiAvailability, 0,
            {{L"type", T}, {L"window_step", T}, {L"window_turn", T}, {L"window_in_combat", B}, {L"response_source", B}, {L"response_target", B}, {L"restriction_type", T}, {L"restriction_check_parent", B}, {L"restriction_characteristic", T}});
    FillRow(e[48], nullptr, nullptr, 0, {{L"id", I}});
    FillRow(e[49], L"AI_PLANAR_DIE_BEHAVIOUR", R::ReadAiPlanarDieBehaviour, 0, {{L"behaviour", T}, {L"value", F}});
    FillRow(e[50], L"AI_MODIFIERS", R::ReadAiModifiers, 0,
            {{L"hold_priority", B}, {L"always_use", B}, {L"combat_immunity", B}, {L"worthless", B}});
    FillRow(e[51], L"AVAILABILITY", R::ReadAvailability, 1,
            {{L"sorcery_time", B}, {L"during_your_turn", B}, {L"during_opponents_turn", B}, {L"upkeep", B}, {L"combat", B}, {L"non_combat", B}, {L"per_turn_limit", I}, {L"any_player", B}});
    FillRow(e[52], L"TRIGGER", R::ReadTrigger, 0,
            {{L"value", T}, {L"simple_qualifier", T}, {L"from_zone", T}, {L"to_zone", T}, {L"pre_trigger", B}, {L"damage_type", T}});
    FillRow(e[53], L"TARGET", R::ReadTarget, 0,
            {{L"definition", I}, {L"compartment", I}, {L"mode", I}, {L"tag", T}, {L"count", I}, {L"dependency", B}, {L"up_to", B}, {L"any_number_of", B}, {L"at_random", B}, {L"damage_assignment", B}, {L"counter_assignment", B}, {L"depends_on_X", B}, {L"not_targeted", B}});
    FillRow(e[54], L"TARGET_TAG", R::ReadTargetTag, 0, {{L"tag", T}});
    FillRow(e[55], L"MODE_SELECT", R::ReadModeSelect, 0, {{L"tag", T}, {L"min", I}, {L"max", I}});
    FillRow(e[56], L"MODE", R::ReadMode, 0, {{L"index", I}, {L"tag", T}});
    FillRow(e[57], nullptr, nullptr, 0, {{L"filter_id", I}, {L"reevaluates", B}});
    FillRow(e[58], nullptr, nullptr, 0, {{L"ignore_resolution_check", B}});
    FillRow(e[59], nullptr, nullptr, 0, {{L"characteristic", T}});
    FillRow(e[60], nullptr, nullptr, 0, {{L"name", T}, {L"proliferate", I}});
    FillRow(e[61], nullptr, nullptr, 0, {{L"always_prompt", B}, {L"tag", T}});
    FillRow(e[62], nullptr, nullptr, 0, {{L"tag", T}, {L"secondary_tag", T}});
    FillRow(e[63], nullptr, nullptr, 0, {});
    FillRow(e[64], nullptr, nullptr, 0, {{L"compartment", I}, {L"hint", T}});
    FillRow(e[65], L"SEALED_HEURISTICS", R::ReadSealedHeuristics, 1,
            {{L"activation_cost", T}, {L"score_modifier", I}, {L"is_removal", B}, {L"is_combat_trick", B}, {L"is_fixing", B}});
    FillRow(e[66], L"SEALED_SYNERGY_TAG", R::ReadSealedSynergyTag, 1, {{L"synergy_tag", T}});
    FillRow(e[67], L"SEALED_SYNERGY_BONUS", R::ReadSealedSynergyBonus, 1,
            {{L"score_bonus", I}, {L"density_cap", F}, {L"synergy_tag", T}, {L"type", T}, {L"subtype", T}, {L"colour", T}});
    FillRow(e[68], nullptr, nullptr, 0, {{L"never_batch", B}, {L"keyword", T}});
    FillRow(e[69], L"FRAME_TYPE", R::ReadFrameType, 2, {{L"type", T}});
    FillRow(e[70], nullptr, nullptr, 0,
            {{L"always", B}, {L"no_effect_source", B}, {L"no_trigger_object", B}, {L"no_secondary_object", B}});
}

// Scans the rows in order and returns the first match, ignoring ASCII case. The pointer leads into
// this loader's own table and lives no longer than the loader.
CardElementDesc* CDataLoader::FindElement(std::wstring_view name)
{
    // Without the check for an empty name, a search for an empty string would return the first
    // nameless row.
    for (CardElementDesc& row : m_elements)
        if (!row.name.empty() && SameNoCase(row.name, name)) return &row;
    return nullptr;
}

void CDataLoader::ResetElementValues()
{
    // Only the values go; names, kinds and handlers stay, so the table can serve the next element.
    // The loop covers every attribute slot, not just the first attributeCount.
    for (CardElementDesc& row : m_elements)
        for (CardAttributeDesc& attribute : row.attributes) attribute.ResetValue();
}

// ---- cards ------------------------------------------------------------------------------------------

bool CDataLoader::IsVersionEnough(int32_t version, CardLoadMode mode) const
{
    // While a main duel exists, a full load asks for version 0 or more, so a card held at a
    // negative version is read again.
    if (MainDuelExists() && mode == CARD_LOAD_FULL) return version >= 0;
    // The higher the mode, the lower the version it accepts: mode 0 takes -1 and up, mode 1 takes
    // -2 and up, mode 2 takes -3 and up.
    return version >= -1 - mode;
}

// The caller must already hold m_tableLock, shared or exclusive. FindLoadedCard is the same lookup
// with the lock taken inside, and must not be called by a thread that holds it.
CardSpecPtr CDataLoader::FindLoadedLocked(std::wstring_view key) const
{
    auto it = m_cards.find(key);
    return it == m_cards.end() ? nullptr : it->second;
}

CardSpecPtr CDataLoader::FindLoadedCard(std::wstring_view key) const
{
    std::shared_lock lock(m_tableLock);
    return FindLoadedLocked(key);
}

// Returns the card in at least the version the mode needs if it can be had. When the file brings
// nothing better, the result is whatever the table holds, perhaps a lesser version, or null.
CardSpecPtr CDataLoader::GetCard(std::wstring_view name, CardLoadMode mode)
{
    // The upper-cased, cut name goes into a buffer on the stack: a lookup allocates nothing.
    wchar_t buffer[256];
    std::wstring heapName;
    wchar_t* upper = buffer;
    // A name of 256 characters or more moves to the heap. Either way there is room for the whole
    // name, and cutting only shortens it, so the writes below stay within bounds.
    if (name.size() >= std::size(buffer)) {
        heapName.resize(name.size());
        upper = heapName.data();
    }
    size_t length = 0;
    for (wchar_t c : name) {
        // Everything from the first of these characters on is no part of the key: "Forest#12" and
        // "forest@a" both look up "FOREST".
        if (c == L'@' || c == L'|' || c == L'#' || c == L'\0') break;
        upper[length++] = qv_WCharUpper(c);
    }
    // The key only views the buffer or heapName, so it must not outlive this call.
    const std::wstring_view key(upper, length);

    CardSpecPtr found = FindLoadedCard(key);
    if (found && IsVersionEnough(found->GetVersion(), mode)) return found;

    std::string fileName = qv_WStrToStr(key);
    fileName += ".xml";
    // The length includes the four characters of ".xml". Too long a name is never read from disk;
    // only a card already in the table can answer it.
    if (fileName.size() > MAX_CARD_FILE_NAME) return FindLoadedCard(key);
    {
        // Only the loader lock is held during the read, not the table lock, so other threads can
        // go on finding cards that are already loaded.
        DataLoaderLock lock;
        // Another thread may have loaded it while this one waited for the lock.
        found = FindLoadedCard(key);
        if (found && IsVersionEnough(found->GetVersion(), mode)) return found;
        CDataSetManager::LoadCardFileByName(fileName, mode);
    }
    // The load hands back no spec, so the table is asked once more.
    return FindLoadedCard(key);
}

CardSpecPtr CDataLoader::GetCardByName(const wchar_t* name, CardLoadMode mode)
{
    return name ? GetCard(std::wstring_view(name), mode) : nullptr;
}

CardSpecPtr CDataLoader::FindCardByOrreryId(int32_t number) const
{
    std::shared_lock lock(m_tableLock);
    // Walks the whole table, so the cost grows with the number of loaded cards. If several cards
    // share the number, the first in table order is returned.
    for (const auto& [key, spec] : m_cards)
        if (spec->GetOrreryNumber() == number) return spec;
    return nullptr;
}

CardSpecPtr CDataLoader::FindCardByNumber(int32_t number) const
{
    std::shared_lock lock(m_tableLock);
    // A direct lookup in the number table. When several cards share a number, the entry belongs to
    // the one that got it first, which need not be the card FindCardByOrreryId returns.
    auto it = m_cardNumbers.find(number);
    return it == m_cardNumbers.end() ? nullptr : it->second;
}

// The caller must hold m_tableLock, and keep it for as long as it uses the iterator. RegisterCard
// therefore copies the pointer out before it lets go.
CDataLoader::CardTable::const_iterator CDataLoader::FindByArtLocked(int32_t artNumber) const
{
    return std::find_if(m_cards.begin(), m_cards.end(),
                        [artNumber](const auto& entry) { return entry.second->GetArtNumber() == artNumber; });
}

CardSpecPtr CDataLoader::FindCardByArtId(int32_t artNumber) const
{
    std::shared_lock lock(m_tableLock);
    auto it = FindByArtLocked(artNumber);
    return it == m_cards.end() ? nullptr : it->second;
}

size_t CDataLoader::GetCardCount() const
{
    std::shared_lock lock(m_tableLock);
    return m_cards.size();
}

size_t CDataLoader::GetCardNumberCount() const
{
    std::shared_lock lock(m_tableLock);
    // This can be lower than GetCardCount, because cards sharing a number have one entry between
    // them.
    return m_cardNumbers.size();
}

std::vector<CardSpecPtr> CDataLoader::GetLoadedCards() const
{
    std::shared_lock lock(m_tableLock);
    // The list is a copy, so the caller can walk it without the lock while other threads register
    // or release cards. It shows the table as it was at this moment.
    std::vector<CardSpecPtr> out;
    out.reserve(m_cards.size());
    for (const auto& entry : m_cards) out.push_back(entry.second);
    return out;
}

// Puts a spec into the tables, in place of an older version if there is one. False means that
// nothing changed: the spec was null, or the table already holds the card in the same or a higher
// version.
bool CDataLoader::RegisterCard(const CardSpecPtr& spec)
{
    if (!spec) return false;
    DataLoaderLock loaderLock; // registrations take turns; readers only wait for the table lock
    const std::wstring& key = spec->GetFileName();
    CardSpecPtr old;
    {
        std::shared_lock lock(m_tableLock);
        old = FindLoadedLocked(key);
        // Only a spec with a version above 0 may take the place of a card with a different file
        // name; a lower one replaces its own file name's card or none.
        if (!old && spec->GetVersion() > 0) {
            auto it = FindByArtLocked(spec->GetOrreryNumber());
            if (it != m_cards.end()) old = it->second;
        }
    }
    // An equal version loses too: -1 replaces -2, but a second -1 is refused and the first spec
    // stays.
    if (old && spec->GetVersion() <= old->GetVersion()) return false;

    // Completed before it enters the tables, so no lookup can return a half-finished card, and
    // before the exclusive lock, so readers do not wait for this work.
    CCardSpec::CompleteLoad(*spec);

    std::unique_lock lock(m_tableLock);
    if (old) {
        // Only the old card's own number entry goes: another card may hold the number first.
        auto number = m_cardNumbers.find(old->GetOrreryNumber());
        if (number != m_cardNumbers.end() && number->second == old) m_cardNumbers.erase(number);
        const CCardType* types = spec->GetCharacteristics().GetCardType();
        const CSupertype* supertypes = spec->GetCharacteristics().GetSupertype();
        // Only a basic land is swapped into the pools. The replacement is made in place, so order,
        // duplicates and pool sizes stay the same and the cursors still fit.
        if (types && supertypes && types->GetFlag(CARD_TYPE_LAND) && supertypes->GetFlag(SUPERTYPE_BASIC))
            for (auto& pool : m_landPools)
                for (auto& colour : pool) std::replace(colour.begin(), colour.end(), old, spec);
        // The same card read again (fully, once a main duel exists) keeps its seats' counts;
        // another card taking the old one's number takes nothing of it.
        if (old->GetFileName() != key) m_seatCardCounts.erase(old->GetFileName());
        // The old entry has to go first: emplace leaves an existing key alone, so the new spec
        // would otherwise be lost.
        m_cards.erase(old->GetFileName());
    }
    m_cards.emplace(key, spec);
    // If another card still holds this number, emplace changes nothing. The new card is then in
    // m_cards but FindCardByNumber goes on giving the other one.
    m_cardNumbers.emplace(spec->GetOrreryNumber(), spec);
    return true;
}

void CDataLoader::ReleaseCards()
{
    // All tables that refer to cards are emptied under one lock, so no reader sees a card in one
    // and not in another. The land cursors are left as they are; GetLandPoolEntry wraps one that
    // no longer fits.
    std::unique_lock lock(m_tableLock);
    m_cards.clear();
    m_cardNumbers.clear();
    m_seatCardCounts.clear();
    for (auto& pool : m_landPools)
        for (auto& colour : pool) colour.clear();
}

void CDataLoader::ResetObjectSerials(int32_t duelNumber)
{
    // A shared lock is enough, since the table itself stays unchanged and only the specs in it are
    // told to reset.
    std::shared_lock lock(m_tableLock);
    for (const auto& entry : m_cards) entry.second->ResetObjectSerial(duelNumber);
}

// ---- land pools ---------------------------------------------------------------------------------------

void CDataLoader::AddToLandPool(int32_t pool, int32_t colour, const CardSpecPtr& spec)
{
    // A wrong index or a null spec is ignored. GetLandPoolEntry relies on this, as it uses the
    // entries without a null check.
    if (pool < 0 || pool >= LAND_POOLS || colour < 0 || colour >= LAND_COLOURS || !spec) return;
    std::unique_lock lock(m_tableLock);
    // Duplicates are kept: a land added twice comes up twice in each turn of the pool.
    m_landPools[pool][colour].push_back(spec);
}

// Deals the lands of a pool in rotation, going on from where the last call for this colour and
// duel stopped. A negative landGroup accepts a land of any group.
CardSpecPtr CDataLoader::GetLandPoolEntry(int32_t pool, int32_t landGroup, int32_t colour, int32_t duelNumber)
{
    if (pool < 0 || pool >= LAND_POOLS || colour < 0 || colour >= LAND_COLOURS || duelNumber < 0 ||
        duelNumber >= CARD_DUEL_NUMBERS)
        return nullptr;
    // With default lands switched on, the caller's group is overruled by group 0, even where it
    // asked for any group.
    if (m_defaultLands.load()) landGroup = 0;
    // The lock is exclusive although this looks like a read, because the cursor moves.
    std::unique_lock lock(m_tableLock);
    const std::vector<CardSpecPtr>& lands = m_landPools[pool][colour];
    if (lands.empty()) return nullptr;
    // The cursor belongs to a colour and a duel, not to a pool, so calls for different pools push
    // the same cursor on.
    int32_t& cursor = m_landCursors[colour][duelNumber];
    // One full turn of the pool at most: a pool without a land of the group gives none.
    for (size_t step = 0; step < lands.size(); ++step) {
        // The step comes before the look. In a pool of three with the cursor at 0, successive
        // calls for any group give entries 1, 2, 0 and then 1 again.
        ++cursor;
        // This also catches a cursor left over from a longer pool: 7 becomes 8, which is outside a
        // pool of three, and restarts at 0.
        if (cursor < 0 || size_t(cursor) >= lands.size()) cursor = 0;
        const CardSpecPtr& land = lands[size_t(cursor)];
        if (landGroup < 0 || land->GetLandGroup() == landGroup) return land;
    }
    // After a full turn without a match, a cursor that was inside the pool is back where it began.
    return nullptr;
}

void CDataLoader::ReplaceInLandPools(const CCardSpec* oldSpec, const CardSpecPtr& newSpec)
{
    std::unique_lock lock(m_tableLock);
    for (auto& pool : m_landPools)
        for (auto& colour : pool)
            for (CardSpecPtr& entry : colour)
                if (entry.get() == oldSpec) entry = newSpec;
}

void CDataLoader::ClearLandPools()
{
    std::unique_lock lock(m_tableLock);
    // The cursors keep their values, so a new deal from the start also needs ResetLandPoolCursors.
    for (auto& pool : m_landPools)
        for (auto& colour : pool) colour.clear();
}

void CDataLoader::ResetLandPoolCursors(int32_t duelNumber)
{
    if (duelNumber < 0 || duelNumber >= CARD_DUEL_NUMBERS) return;
    std::unique_lock lock(m_tableLock);
    // Resets one duel's cursor for every colour and leaves other duels alone. As a cursor steps
    // before it is used, the next land looked at is entry 1, or entry 0 in a pool of one.
    for (auto& colour : m_landCursors) colour[duelNumber] = 0;
}

size_t CDataLoader::GetLandPoolSize(int32_t pool, int32_t colour) const
{
    if (pool < 0 || pool >= LAND_POOLS || colour < 0 || colour >= LAND_COLOURS) return 0;
    std::shared_lock lock(m_tableLock);
    return m_landPools[pool][colour].size();
}

// ---- per-seat card counters -----------------------------------------------------------------------

int32_t CDataLoader::AddSeatCardCount(int32_t seat, std::wstring_view cardKey, int32_t amount)
{
    if (seat < 0 || seat >= CARD_COUNTER_SEATS) return 0;
    std::unique_lock lock(m_tableLock);
    // Only a card in the table can be counted. For others the result is 0 and no entry is made, so
    // stray names do not fill the counters.
    if (m_cards.find(cardKey) == m_cards.end()) return 0;
    auto it = m_seatCardCounts.find(cardKey);
    // The first count of a card makes one entry with a zero for each seat.
    if (it == m_seatCardCounts.end())
        it = m_seatCardCounts.emplace(std::wstring(cardKey), std::array<int32_t, CARD_COUNTER_SEATS>{}).first;
    // A negative amount lowers the count, and nothing stops it at zero.
    it->second[seat] += amount;
    return it->second[seat];
}

int32_t CDataLoader::GetSeatCardCount(int32_t seat, std::wstring_view cardKey) const
{
    if (seat < 0 || seat >= CARD_COUNTER_SEATS) return 0;
    std::shared_lock lock(m_tableLock);
    auto it = m_seatCardCounts.find(cardKey);
    // Zero can mean a card never counted or a count that stands at zero; the caller cannot tell
    // them apart.
    return it == m_seatCardCounts.end() ? 0 : it->second[seat];
}

void CDataLoader::ClearSeatCardCounters(int32_t seat)
{
    if (seat < 0 || seat >= CARD_COUNTER_SEATS) return;
    std::unique_lock lock(m_tableLock);
    for (auto& [key, counts] : m_seatCardCounts) {
        (void)key;
        // The entry itself must stay, because the same array holds the other seats' counts.
        counts[seat] = 0;
    }
}

// ---- languages ----------------------------------------------------------------------------------------

const wchar_t* CDataLoader::CurrentLanguageTextCode()
{
    switch (qv_CurrentLanguage()) {
    case QV_LANGUAGE_FRENCH: return L"fr-FR";
    case QV_LANGUAGE_GERMAN: return L"de-DE";
    case QV_LANGUAGE_SPANISH: return L"es-ES";
    case QV_LANGUAGE_ITALIAN: return L"it-IT";
    case QV_LANGUAGE_JAPANESE: return L"jp-JA";
    case QV_LANGUAGE_KOREAN: return L"ko-KR";
    case QV_LANGUAGE_RUSSIAN: return L"ru-RU";
    case QV_LANGUAGE_PORTUGUESE: return L"pt-BR";
    // A language without a case of its own reads the English texts.
    default: return L"en-US";
    }
}

// Tells whether a text with this code is of use now. English passes in every language, so both a
// translation and the English text can match; choosing between them is left to the caller.
bool CDataLoader::MatchesLanguage(const wchar_t* code)
{
    if (!code) return false;
    const std::wstring_view text(code);
    if (SameNoCase(text, CurrentLanguageTextCode()) || SameNoCase(text, L"en-US")) return true;
    // In Korean a second code, ko-KP, is accepted beside the ko-KR from CurrentLanguageTextCode.
    return qv_CurrentLanguage() == QV_LANGUAGE_KOREAN && SameNoCase(text, L"ko-KP");
}

// ---- content ------------------------------------------------------------------------------------------

std::vector<std::string> CDataLoader::FindFunctionFiles()
{
    std::vector<std::string> files;
    auto collect = [&files](const std::string& path, const std::string&) { files.push_back(path); };
    qv_FileSystem_FindDataFiles("Functions", "*.LOL", collect, 0);
    // The LUA files are looked for only when there is not one LOL file, so the two kinds are never
    // mixed in a single list.
    if (files.empty()) qv_FileSystem_FindDataFiles("Functions", "*.LUA", collect, 0);
    return files;
}

int CDataLoader::LoadFunctionFiles(const std::function<bool(const std::string& path)>& loadFile)
{
    int handed = 0;
    if (!loadFile) return 0;
    for (const std::string& path : FindFunctionFiles()) {
        // The callback's answer is not used: one file that fails does not stop the rest, and the
        // returned number counts files handed over, not files loaded.
        loadFile(path);
        ++handed;
    }
    return handed;
}

void CDataLoader::ForEachResidentTextFile(const std::function<void(const std::string& path)>& callback)
{
    if (!callback) return;
    qv_FileSystem_FindDataFiles(
        "Text_Resident", "*.xml",
        [&callback](const std::string& path, const std::string&) { callback(path); }, 0);
}

// Each step is a hook that may be unset and is then skipped. Profiles are refreshed after the
// decks and unlocks are read, so the refresh comes upon the new data.
void CDataLoader::ReloadDecksAndUnlocks()
{
    if (m_steps.readDecksAndUnlocks) m_steps.readDecksAndUnlocks();
    if (m_steps.refreshProfiles) m_steps.refreshProfiles();
}

// Runs the content steps in a fixed order, with the deck list rebuilt last, after data sets,
// types, decks and texts. A missing hook, manager or registry skips its own step only.
void CDataLoader::LoadContent()
{
    if (m_steps.loadPersonalities) m_steps.loadPersonalities();
    if (CDataSetManager* sets = CDataSetManager::Instance()) sets->LoadDataSets();
    if (CTypeRegistry* registry = CTypeRegistry::Instance()) registry->LoadAll();
    ReloadDecksAndUnlocks();
    if (qvTextTable* table = qv_TextTable_Instance()) {
        // The text table is switched to resident mode just for these files; the earlier mode is
        // put back below so that later loads are not filed as resident.
        const int previous = qv_TextTable_SetMode(table, QV_TEXT_MODE_RESIDENT);
        ForEachResidentTextFile([&](const std::string& path) {
            // Zero means the file was loaded. Only those paths are remembered, so UnloadContent
            // takes out just what went in here.
            if (qv_XML_LoadTable(table, path.c_str()) == 0) m_residentFiles.push_back(path);
        });
        qv_TextTable_SetMode(table, previous);
    }
    if (m_steps.rebuildDeckList) m_steps.rebuildDeckList();
}

void CDataLoader::UnloadContent()
{
    if (m_steps.unloadPersonalities) m_steps.unloadPersonalities();
    if (CDataSetManager* sets = CDataSetManager::Instance()) sets->Clear();
    if (CTypeRegistry* registry = CTypeRegistry::Instance()) registry->Clear();
    if (m_steps.clearDecksAndUnlocks) m_steps.clearDecksAndUnlocks();
    if (qvTextTable* table = qv_TextTable_Instance()) {
        // Has to run before m_residentFiles is cleared below, as that list is the only record here
        // of which files to remove.
        for (const std::string& path : m_residentFiles) qv_TextTable_RemoveFile(table, path.c_str());
        qv_TextTable_ClearMap(table, QV_TEXT_MODE_RESIDENT);
    }
    m_residentFiles.clear();
}

// ---- warnings -----------------------------------------------------------------------------------------

void CDataLoader::Warn(const std::string& file, const std::wstring& element, const std::wstring& text, int32_t line,
                       int32_t column)
{
    // The text is cut before the key is made from it, so two long messages from the same place
    // that differ only after the cut count as one.
    CardFileWarning warning{file, element, text.substr(0, WARNING_BUFFER - 1), line};
    std::lock_guard lock(m_warningLock);
    // A card file is read once for each load mode (summary, full, ...): the same fault at the
    // same place of the same file is one warning, however many passes meet it. Without a place a
    // second fault of the same kind cannot be told from a second pass, so both are kept.
    if (line > 0 && m_warningKeys.size() < MAX_WARNING_KEYS) {
        std::string seen = file + '\n' + std::to_string(line) + ':' + std::to_string(column) + '\n' + qv_WStrToUtf8(element) +
                           '\n' + qv_WStrToUtf8(warning.text);
        // The insert both tests and remembers; it fails for a key already there, and the repeat
        // ends here, neither logged nor counted.
        if (!m_warningKeys.insert(std::move(seen)).second) return;
    }
    qv_ScriptLog_Printf("%s (file '%s', line %d, element '%s')", qv_WStrToStr(warning.text).c_str(), file.c_str(),
                        line, qv_WStrToStr(element).c_str());
    ++m_warningTotal;
    // The list keeps the first MAX_WARNINGS entries while the total goes on counting, so
    // GetWarningCount can exceed the size of GetWarnings. The move comes last because the log line
    // above still reads the text.
    if (m_warnings.size() < MAX_WARNINGS) m_warnings.push_back(std::move(warning));
}

std::vector<CardFileWarning> CDataLoader::GetWarnings() const
{
    std::lock_guard lock(m_warningLock);
    // Returns a copy made under the lock, so the caller can read it while other threads go on
    // warning.
    return m_warnings;
}

size_t CDataLoader::GetWarningCount() const
{
    std::lock_guard lock(m_warningLock);
    return m_warningTotal;
}

void CDataLoader::ClearWarnings()
{
    std::lock_guard lock(m_warningLock);
    m_warnings.clear();
    // The keys go together with the list; if they stayed, a fault met again after the clearing
    // would be taken for a repeat and never shown.
    m_warningKeys.clear();
    m_warningTotal = 0;
}

} // namespace VOR

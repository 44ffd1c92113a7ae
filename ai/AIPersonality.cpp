/*
 * Fills a persona from CONFIG XML, binds it to a duel's player and looks after its avatar image
 * and cached name. Read and ReadText differ only in where the text comes from; both end in
 * readFrom, where a short-lived PersonaReader lays the file's keys over the values already held,
 * so a copied persona inherits what its own file leaves out. The key tables tie array positions to
 * key names. The avatar is one owned reference, taken on loading and given back by ReleaseImage,
 * and the localised name is looked up on first use.
 */
#include "ai/AIPersonality.h"

#include "ai/AIPersonalityManager.h"
#include "engine/data/ConfigFile.h"
#include "engine/data/TextTable.h"
#include "engine/render/Image.h"
#include "engine/system/Strings.h"
#include "rules/duel/Duel.h"

#include <memory>

namespace {

using VOR::PERSONA_KEYWORD_COUNT;

// The keys of the per-characteristic arrays, by characteristic number.
constexpr const wchar_t* KEYWORD_KEYS[PERSONA_KEYWORD_COUNT] = {
    L"SCORE_CREATURE_DEATHTOUCH",
    L"SCORE_CREATURE_DEFENDER",
    L"SCORE_CREATURE_DOUBLE_STRIKE",
    L"SCORE_CREATURE_FIRST_STRIKE",
    L"SCORE_CREATURE_FLASH",
    L"SCORE_CREATURE_FLYING",
    L"SCORE_CREATURE_HASTE",
    L"SCORE_CREATURE_HEXPROOF",
    L"SCORE_CREATURE_INTIMIDATE",
    L"SCORE_CREATURE_PLAINSWALK",
    L"SCORE_CREATURE_ISLANDWALK",
    L"SCORE_CREATURE_SWAMPWALK",
    L"SCORE_CREATURE_MOUNTAINWALK",
    L"SCORE_CREATURE_FORESTWALK",
    L"SCORE_CREATURE_LIFELINK",
    L"SCORE_CREATURE_REACH",
    L"SCORE_CREATURE_SHROUD",
    L"SCORE_CREATURE_TRAMPLE",
    L"SCORE_CREATURE_VIGILANCE",
    L"SCORE_CREATURE_FLANKING",
    L"SCORE_CREATURE_PHASING",
    L"SCORE_CREATURE_CHANGELING",
    L"SCORE_CREATURE_SHADOW",
    L"SCORE_CREATURE_FEAR",
    L"SCORE_CREATURE_ANNIHILATOR",
    L"SCORE_CREATURE_BATTLE_CRY",
    L"SCORE_CREATURE_FADING",
    L"SCORE_CREATURE_TOTEM_ARMOR",
    L"SCORE_CREATURE_INFECT",
    L"SCORE_CREATURE_WITHER",
    L"SCORE_CREATURE_INDESTRUCTIBLE",
    L"SCORE_CREATURE_UNBLOCKABLE",
    L"SCORE_CREATURE_MUST_ATTACK",
    L"SCORE_CREATURE_MUST_ATTACK_EACH_TURN",
    L"SCORE_CREATURE_MUST_BLOCK",
    L"SCORE_CREATURE_CANT_ATTACK",
    L"SCORE_CREATURE_CANT_BLOCK",
    L"SCORE_CREATURE_CAN_BLOCK_IF_TAPPED",
    L"SCORE_CREATURE_CANNOT_ATTACK_ALONE",
    L"SCORE_CREATURE_CANNOT_BLOCK_ALONE",
    L"SCORE_CREATURE_MUST_BE_BLOCKED_IF_ABLE",
    L"SCORE_CREATURE_ALL_CREATURES_MUST_BLOCK_THIS_IF_ABLE",
    L"SCORE_CREATURE_CANT_BE_BLOCKED_EXCEPT_BY_TWO_OR_MORE_CREATURES",
    L"SCORE_CREATURE_CANT_BE_BLOCKED_EXCEPT_BY_THREE_OR_MORE_CREATURES",
    L"SCORE_CREATURE_CAN_BLOCK_ONLY_CREATURES_WITH_FLYING",
    L"SCORE_CREATURE_CANT_BE_BLOCKED_EXCEPT_BY_CREATURES_WITH_FLYING",
    L"SCORE_CREATURE_CANT_BE_BLOCKED_EXCEPT_BY_CREATURES_WITH_FLYING_OR_REACH",
    L"SCORE_CREATURE_CANT_BE_PLAYED",
    L"SCORE_CREATURE_CANT_USE_ABILITIES",
    L"SCORE_CREATURE_CANT_BE_COUNTERED",
    L"SCORE_CREATURE_CANT_BE_REGENERATED",
    L"SCORE_CREATURE_EXILE_IF_DIES",
    L"SCORE_CREATURE_CANT_HAVE_COUNTERS",
    L"SCORE_CREATURE_DOESNT_UNTAP",
    L"SCORE_CREATURE_COMES_INTO_PLAY_TAPPED",
    L"SCORE_CREATURE_DOESNT_DEAL_DAMAGE",
    L"SCORE_CREATURE_DOESNT_RECEIVE_DAMAGE",
    L"SCORE_CREATURE_DOESNT_DEAL_COMBAT_DAMAGE",
    L"SCORE_CREATURE_DOESNT_RECEIVE_COMBAT_DAMAGE",
    L"SCORE_CREATURE_USE_TOUGHNESS_FOR_COMBAT_DAMAGE",
    L"SCORE_CREATURE_CAN_BLOCK_ANY_NUMBER_OF_CREATURES",
    L"SCORE_CREATURE_CAN_ATTACK_AS_THOUGH_HAS_HASTE",
};

// Entry i is read into triples[i], so the order here must match the numbering of that array. Each
// entry stands for three keys: SCORE_LAND at index 2 also gives OPPONENT_SCORE_LAND and
// TEAMMATE_SCORE_LAND. An entry left out at the end would still compile, as a null pointer that
// cannot be turned into a std::wstring.
constexpr const wchar_t* TRIPLE_KEYS[VOR::PERSONA_TRIPLE_COUNT] = {
    L"SCORE_PERMANENT",
    L"SCORE_PERMANENT_CONVERTED_COST",
    L"SCORE_LAND",
    L"SCORE_LAND_1",
    L"SCORE_LAND_2",
    L"SCORE_LAND_3",
    L"SCORE_LAND_4",
    L"SCORE_ARTIFACT",
    L"SCORE_NON_AURA_ENCHANTMENT",
    L"SCORE_STARWARDEN",
    L"SCORE_CREATURE",
    L"SCORE_POWER",
    L"SCORE_TOUGHNESS",
    L"SCORE_CHARGE_COUNTER",
    L"SCORE_QUEST_COUNTER",
    L"SCORE_ABILITY",
};

// Put after SCORE_ALLIED or SCORE_ENEMY to form a whole key, with the position as the band number:
// SCORE_ALLIED_LIFE_TOTAL_0_TO_5 goes to alliedLife[1] and SCORE_ENEMY_LIFE_TOTAL_0_TO_5 to
// enemyLife[1].
constexpr const wchar_t* LIFE_BAND_SUFFIXES[VOR::LIFE_BAND_COUNT] = {
    L"_LIFE_TOTAL_NEGATIVE",
    L"_LIFE_TOTAL_0_TO_5",
    L"_LIFE_TOTAL_5_TO_10",
    L"_LIFE_TOTAL_10_TO_15",
    L"_LIFE_TOTAL_15_TO_20",
    L"_LIFE_TOTAL_OVER_20",
};

// A key longer than this is not looked up (the file format's own limit for composed keys).
constexpr size_t COMPOSED_KEY_MAX = 256;

// Reads single keys into fields by reference and leaves a field alone when its key is missing.
// Inheritance between personas rests on this: the field's old value is the default.
class PersonaReader {
public:
    explicit PersonaReader(const QV::CConfigFile& file) : m_file(file) {}

    void Float(const std::wstring& key, float& field) const { m_file.GetFloat(key, field); }
    void Int(const std::wstring& key, int32_t& field) const
    {
        // Read through a local, so the field is written only when the key was found.
        int value = 0;
        if (m_file.GetInt(key, value)) field = value;
    }
    void String(const std::wstring& key, std::wstring& field) const { m_file.GetString(key, field); }
    void Narrow(const std::wstring& key, std::string& field) const { m_file.GetStringNarrow(key, field); }
    void ImagePath(const std::wstring& key, std::string& field) const
    {
        // The prefix is added only to a name the file gives. An inherited path already carries it
        // and must not get it twice.
        std::string name;
        if (m_file.GetStringNarrow(key, name)) field = std::string(AIPersonality::IMAGE_PREFIX) + name;
    }
    // The own value and the two prefixed ones; a prefixed value the file lacks and that is still
    // 0 follows the own value.
    void Triple(const std::wstring& key, VOR::ScoreTriple& triple) const
    {
        // The own value comes first because the two prefixed reads may fall back on it, and they
        // must see this file's value, not the inherited one.
        Float(key, triple[VOR::RELATION_OWN]);
        prefixed(L"OPPONENT_", key, triple, VOR::RELATION_OPPONENT);
        prefixed(L"TEAMMATE_", key, triple, VOR::RELATION_TEAMMATE);
    }

private:
    // Zero counts as unset only when the key is missing. With an own value of 5, a missing
    // opponent key turns a held 0 into 5 but leaves an inherited 3 at 3; a 0 written in the file
    // itself stays 0.
    void prefixed(const wchar_t* prefix, const std::wstring& key, VOR::ScoreTriple& triple,
                  VOR::PersonaRelation relation) const
    {
        std::wstring composed = prefix + key;
        if (composed.size() > COMPOSED_KEY_MAX) composed.resize(COMPOSED_KEY_MAX);
        float& value = triple[static_cast<size_t>(relation)];
        if (!m_file.GetFloat(composed, value) && value == 0.0f) value = triple[VOR::RELATION_OWN];
    }

    // Held by reference, so the reader must not outlive the config file; readFrom keeps it as a
    // local.
    const QV::CConfigFile& m_file;
};

} // namespace

AIPersonality::AIPersonality() = default;

AIPersonality::~AIPersonality() { ReleaseImage(); }

// The avatar is left null because both destructors would otherwise release the same single
// reference. The id and source file are copied too, so a copy answers to the original's id until
// SetId is called. A new member has to be added to this list by hand, or copies silently start
// with its default.
AIPersonality::AIPersonality(const AIPersonality& other)
    : VOR::CPersonaWeights(other), m_id(other.m_id), m_favouredDeck(other.m_favouredDeck), m_displayDeck(other.m_displayDeck), m_contentPack(other.m_contentPack), m_includedInCustomDuel(other.m_includedInCustomDuel), m_largeAvatar(other.m_largeAvatar), m_lobbyImage(other.m_lobbyImage), m_mediumAvatar(other.m_mediumAvatar), m_smallAvatar(other.m_smallAvatar), m_smallLockedAvatar(other.m_smallLockedAvatar), m_music(other.m_music), m_descriptionKey(other.m_descriptionKey), m_nameKey(other.m_nameKey), m_sourceFile(other.m_sourceFile)
{
}

bool AIPersonality::Read(const char* path)
{
    const QV::CConfigFile file(path);
    // Tested before any field is touched, which is what keeps the old values whole when reading
    // fails.
    if (!file.IsRead()) return false;
    readFrom(file);
    return true;
}

bool AIPersonality::ReadText(const char* text, size_t length, const char* source)
{
    const QV::CConfigFile file(text, length, source);
    if (!file.IsRead()) return false;
    readFrom(file);
    return true;
}

// Expects a file that was read successfully. Several steps depend on their order: the avatar
// follows the medium path, and derived values follow the keys they are worked out from.
void AIPersonality::readFrom(const QV::CConfigFile& file)
{
    const PersonaReader r(file);
    r.ImagePath(L"LARGE_AVATAR_IMAGE", m_largeAvatar);
    r.ImagePath(L"LOBBY_IMAGE", m_lobbyImage);
    r.ImagePath(L"MEDIUM_AVATAR_IMAGE", m_mediumAvatar);
    // Runs straight after the medium path is read, so a path inherited from the copied persona
    // serves as well when this file names none.
    EnsureAvatarImage();
    r.ImagePath(L"SMALL_AVATAR_IMAGE", m_smallAvatar);
    r.ImagePath(L"SMALL_AVATAR_IMAGE_LOCKED", m_smallLockedAvatar);
    r.String(L"STARWARDEN_NAME_TAG", m_nameKey);
    r.String(L"MUSIC", m_music);
    // Second choice for the avatar, reached only when the medium path gave no image. This path is
    // used as written, without IMAGE_PREFIX.
    std::string avatar;
    if (!m_avatar && file.GetStringNarrow(L"AVATAR_IMAGE", avatar) && !avatar.empty()) {
        m_avatar = qv_Image_Load(avatar.c_str());
    }
    r.String(L"STARWARDEN_DESCRIPTION_TAG", m_descriptionKey);

    // The decks belong to the file itself: a persona that names none favours none.
    m_favouredDeck.clear();
    m_displayDeck.clear();
    r.String(L"FAVOURED_DECK", m_favouredDeck);
    r.String(L"DISPLAY_DECK", m_displayDeck);
    r.Int(L"CONTENT_PACK", m_contentPack);
    // Starts at 1 instead of the current value, so a copy of an excluded persona is included again
    // unless its own file says 0.
    int included = 1;
    file.GetInt(L"INCLUDED_IN_CUSTOM_DUEL", included);
    m_includedInCustomDuel = included != 0;

    r.Float(L"QUERY_TIMEOUT_FACTOR", queryTimeoutFactor);
    r.Float(L"COMBAT_TIMEOUT_FACTOR", combatTimeoutFactor);
    r.Float(L"RANDOM_MODIFIER", randomModifier);
    r.Float(L"FUTURE_TEAM_WEIGHT", futureTeamWeight);
    r.Float(L"FUTURE_OPPONENT_WEIGHT", futureOpponentWeight);
    // Not a key of its own: the three weights add up to 1, so future weights of 0.2 and 0.3 leave
    // 0.5 for the present. It is worked out on every read, because a file may change just one of
    // the two and inherit the other.
    presentWeight = 1.0f - futureTeamWeight - futureOpponentWeight;
    r.Float(L"BRANCH_DROP_MAX", branchDropMax);
    r.Float(L"PEER_DROP_MAX", peerDropMax);
    // The shipped files spell the key this way; it is read as they have it.
    r.Int(L"NEXT_TURN_LOOKAGEAD", nextTurnLookahead);
    r.Int(L"MAX_ACTIVE_DEPTH", maxActiveDepth);
    r.Int(L"DIFFICULTY_OFFSET", difficultyOffset);
    // Own, opponent and teammate values for each key, with the fallback on the own value for those
    // missing and still 0.
    for (size_t i = 0; i < triples.size(); ++i) r.Triple(TRIPLE_KEYS[i], triples[i]);
    r.Float(L"SCORE_CREATURE_COMBAT_INVOLVED", combatInvolved);
    // Four independent keys per characteristic, with no fallback between them.
    // SCORE_CREATURE_FLYING is entry 5, so SCORE_CREATURE_FLYING_xPOWER goes to keywordPower[5]
    // and SCORE_CREATURE_FLYING_CONST to keywordConstant[5].
    for (size_t i = 0; i < static_cast<size_t>(PERSONA_KEYWORD_COUNT); ++i) {
        const std::wstring key = KEYWORD_KEYS[i];
        r.Float(key + L"_xPOWER", keywordPower[i]);
        r.Float(key + L"_xTOUGHNESS", keywordToughness[i]);
        r.Float(key + L"_xABILITY", keywordAbility[i]);
        r.Float(key + L"_CONST", keywordConstant[i]);
    }
    r.Float(L"SCORE_CREATURE_PROTECTION_MULTIPLIER", protectionMultiplier);
    r.Float(L"SCORE_PERMANENT_TAPPING", tapping);
    r.Float(L"SCORE_PERMANENT_HIDDEN", hiddenPermanent);
    r.Float(L"SCORE_CARD_HAND_VISIBLE", handVisible);
    r.Float(L"SCORE_CARD_HAND_HIDDEN", handHidden);
    r.Float(L"SCORE_CARD_HAND_LOWER_LIMIT_SCALAR", handLowerScalar);
    r.Float(L"SCORE_CARD_HAND_UPPER_LIMIT_SCALAR", handUpperScalar);
    r.Float(L"PERMANENT_CARD_IN_HAND_SCALAR", permanentInHandScalar);
    r.Int(L"HAND_MANA_WIDTH", handManaWidth);
    // Called after the hand scalars and the mana width have been read, so that it runs on this
    // file's values and not on the inherited ones.
    DeriveHandScalars();
    r.Float(L"SCORE_HAS_CARDS_IN_HAND", hasCardsInHand);
    r.Float(L"SCORE_ROLLING_PLANAR_DICE", planarDie);
    r.Triple(L"SCORE_GRAVEYARD_MODIFIER", graveyard);
    r.Float(L"SCORE_LIBRARY_FULL", libraryFull);
    r.Float(L"LIBRARY_DECAY_WIDTH", libraryDecayWidth);
    for (size_t i = 0; i < static_cast<size_t>(VOR::LIFE_BAND_COUNT); ++i) {
        r.Float(std::wstring(L"SCORE_ALLIED") + LIFE_BAND_SUFFIXES[i], alliedLife[i]);
    }
    for (size_t i = 0; i < static_cast<size_t>(VOR::LIFE_BAND_COUNT); ++i) {
        r.Float(std::wstring(L"SCORE_ENEMY") + LIFE_BAND_SUFFIXES[i], enemyLife[i]);
    }
    r.Float(L"SCORE_LIFE_TOTAL_MODIFIER", lifeTotalModifier);
    // Here OPPONENT_ is part of a plain key and not a Triple prefix: when it is missing, the
    // inherited weight stays, even if that is 0.
    r.Float(L"OPPONENT_WEIGHTING", opponentWeighting);
    r.Float(L"OPPONENT_LIFE_WEIGHTING", opponentLifeWeighting);
    r.Float(L"TEAMMATE_WEIGHTING", teammateWeighting);
    r.Float(L"SCORE_LOSE_GAME", loseScore);
    r.Float(L"SCORE_WIN_GAME", winScore);
}

// The binding keeps plain pointers and owns nothing, so persona, duel and player must outlive its
// use. Its duel and player are filled in even when no persona is found, so readers of the binding
// must allow for a null persona.
void AIPersonality::Bind(AIPersonality* deckPersona, VOR::CDuel& duel, AIPersonalityBinding& binding,
                         VOR::CPlayer& player)
{
    AIPersonality* persona = deckPersona;
    if (!persona) {
        AIPersonalityManager* manager = AIPersonalityManager::Get();
        // Without a manager there is nothing to search, and the persona stays null just as when
        // the id is unknown.
        persona = manager ? manager->Find(DEFAULT_ID) : nullptr;
    }
    binding.persona = persona;
    binding.duel = &duel;
    binding.player = &player;
    // Search copies never show an avatar; only the main duel's players need the image.
    if (persona && duel.IsMainDuel()) persona->EnsureAvatarImage();
}

// A separate flag marks the cache as filled, so an empty result is not looked up again. A name key
// that changes after the first call shows only once ForgetLocalisedName has run. The returned
// reference is to the member itself, so that call also empties the string a caller still refers
// to.
const std::wstring& AIPersonality::GetLocalisedName()
{
    if (!m_nameCached) {
        // Upper-cased in a copy, which leaves GetNameKey returning the key as the file spells it.
        std::wstring key = m_nameKey;
        qv_WStrUpper(key);
        m_localisedName = qv_TextTable_Get(std::wstring_view(key));
        m_nameCached = true;
    }
    return m_localisedName;
}

void AIPersonality::ForgetLocalisedName()
{
    m_localisedName.clear();
    m_nameCached = false;
}

void AIPersonality::EnsureAvatarImage()
{
    // Does nothing while an image is held, so repeated calls take no further references. After a
    // load that gave null, the next call tries again.
    if (!m_avatar && !m_mediumAvatar.empty()) m_avatar = qv_Image_Load(m_mediumAvatar.c_str());
}

void AIPersonality::ReleaseImage()
{
    if (m_avatar) qv_Image_Release(m_avatar);
    // Cleared so that a second call, or the destructor after an earlier release, does not give the
    // reference back twice; EnsureAvatarImage can then load the image anew.
    m_avatar = nullptr;
}

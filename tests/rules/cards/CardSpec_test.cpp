// Card specs: numbers and identifiers, completion, scores, synergy, serials, and
// registration with its version rule and shared ownership, over card files written by the tests.
#include "rules/cards/CardSpec.h"

#include "engine/data/FileSystem.h"
#include "engine/data/TextTable.h"
#include "engine/system/Language.h"
#include "rules/cards/DataLoader.h"
#include "rules/cards/DataSet.h"
#include "rules/cards/TypeRegistry.h"

#include "CardDataRoot.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;
using namespace VOR;

namespace {

// Each test writes its own small card files under root and loads them through the data-set
// manager, so the expected numbers can be read off the XML text beside them. The loader and type
// registry come from the base fixture.
class CardSpecTest : public test::CardDataRoot {
protected:
    // The base files are written first, then the creature types this suite needs. ArtUVAndSynergy
    // looks up "Drake" by name, so that entry must stay in the list.
    void WriteTypeFiles() override
    {
        CardDataRoot::WriteTypeFiles();
        test::WriteFile(root / "Specs/Creature_Types.txt", "Drake\nBeast\n");
    }
    // Wraps body in a Card_V2 element whose FILENAME equals the file's own name, which is the name
    // Load looks up afterwards. The attributes text is pasted straight after the element name, so
    // it must begin with a space, as in " version=\"3\"". Writing the same name again changes what
    // the next Load reads.
    void Card(const std::string& file, const std::string& body, const std::string& attributes = "")
    {
        test::WriteFile(root / "CARDS" / (file + ".xml"),
                        "<?xml version=\"1.0\"?>\n<Card_V2" + attributes + "><FILENAME text=\"" + file + "\"/>" + body + "</Card_V2>\n");
    }
    // Reads the file even when the card is already loaded, which GetCard would not always do, and
    // then returns whatever spec is registered under the name. That may be an earlier spec if the
    // version rule kept it. EXPECT_TRUE does not stop the test, so the result can be null and a
    // caller that goes on to use it should assert first. The character-by-character widening holds
    // for ASCII names only.
    CardSpecPtr Load(const std::string& file, int32_t mode = CARD_LOAD_FULL)
    {
        EXPECT_TRUE(CDataSetManager::LoadCardFileByName(file + ".xml", static_cast<CardLoadMode>(mode)));
        return loader.FindLoadedCard(std::wstring(file.begin(), file.end()));
    }
};

TEST_F(CardSpecTest, NumbersComeFromTheOrreryIdElseTheArtId)
{
    // BOTH has two numbers and takes 123 from its ORRERYID, while ART falls back to the leading
    // digits of "456x", giving 456. NONE has no digits to read and gets 0, but its art id text is
    // still kept as written.
    Card("BOTH", "<ORRERYID value=\"123\"/><ARTID value=\"456\"/>");
    Card("ART", "<ARTID value=\"456x\"/>");
    Card("NONE", "<ARTID value=\"art\"/>");
    EXPECT_EQ(Load("BOTH")->GetOrreryNumber(), 123);
    EXPECT_EQ(loader.FindLoadedCard(L"BOTH")->GetArtNumber(), 456);
    EXPECT_EQ(Load("ART")->GetOrreryNumber(), 456);
    EXPECT_EQ(Load("NONE")->GetOrreryNumber(), 0);
    wchar_t buffer[128];
    EXPECT_TRUE(loader.FindLoadedCard(L"NONE")->CopyArtId(buffer));
    EXPECT_EQ(std::wstring(buffer), L"art");
    EXPECT_EQ(loader.FindCardByOrreryId(123), loader.FindLoadedCard(L"BOTH"));
    // 456 is also the art number of BOTH, but BOTH is filed under 123, so the lookup by number
    // finds ART.
    EXPECT_EQ(loader.FindCardByNumber(456), loader.FindLoadedCard(L"ART"));
}

TEST_F(CardSpecTest, AbilityIdentifiersAndTextKeysWrapAtTheirWidths)
{
    std::string abilities;
    // 131 abilities pass both limits: the two digits of the text key and the 128 identifiers each
    // card number has to itself.
    for (int i = 0; i < 131; ++i) abilities += "<STATIC_ABILITY/>";
    Card("SAMPLE_CARD", "<ORRERYID value=\"5\"/>" + abilities);
    CardSpecPtr spec = Load("SAMPLE_CARD");
    ASSERT_NE(spec, nullptr);
    ASSERT_EQ(spec->GetAbilityCount(), 131);
    const CCardAbility* ability = spec->GetAbility(130);
    ASSERT_NE(ability, nullptr);
    // Index 130 keeps its last two digits in the key, hence A30.
    EXPECT_EQ(ability->textKey, L"SAMPLE_CARD_A30");
    // The card number picks a block of 128 and the low seven bits of the index pick the place in
    // it: 5 * 128 + (130 & 127) = 640 + 2 = 642. By this formula index 2 gives 642 as well, so
    // identifiers are distinct only within the first 128 abilities.
    EXPECT_EQ(ability->identifier, 5 * 128 + (130 & 127));
    EXPECT_EQ(spec->GetAbility(0)->identifier, 640);
}

TEST_F(CardSpecTest, PermanentsOtherThanLandsGetTheFiveDefaultWindowsOnce)
{
    // The two listed windows differ only in the combat flag. The first equals one of the five
    // defaults and the second equals none, which shows that the flag takes part in the comparison.
    Card("BEAST", "<TYPE metaname=\"Creature\"/>"
                  "<AI_AVAILABILITY type=\"window\" window_step=\"MAIN_1\" window_turn=\"my_turn\"/>"
                  "<AI_AVAILABILITY type=\"window\" window_step=\"MAIN_1\" window_turn=\"my_turn\" window_in_combat=\"1\"/>"
                  "<AI_AVAILABILITY type=\"restriction\" restriction_type=\"equip\"/>");
    Card("FIELD", "<TYPE metaname=\"Land\"/>");
    CardSpecPtr beast = Load("BEAST");
    ASSERT_NE(beast, nullptr);
    const auto& windows = beast->GetAIAvailability().GetWindows();
    ASSERT_EQ(windows.size(), 6u); // the listed pair plus four defaults
    // The columns are step, turn and combat flag. Listed windows come first in file order, then
    // the defaults that were not listed. Had {3, 1, 0} been added again there would be seven rows
    // instead of six.
    const int32_t expected[][3] = {{3, 1, 0}, {3, 1, 1}, {9, 1, 0}, {10, 2, 0}, {5, 2, 0}, {3, 2, 0}};
    for (size_t i = 0; i < windows.size(); ++i) {
        EXPECT_EQ(windows[i].windowStep, expected[i][0]) << i;
        EXPECT_EQ(windows[i].windowTurn, expected[i][1]) << i;
        EXPECT_EQ(windows[i].inCombat, expected[i][2] != 0) << i;
    }
    ASSERT_EQ(beast->GetAIAvailability().GetRestrictions().size(), 1u);
    EXPECT_EQ(beast->GetAIAvailability().GetRestrictions()[0].restrictionType, 3);
    EXPECT_TRUE(Load("FIELD")->GetAIAvailability().GetWindows().empty());
}

TEST_F(CardSpecTest, ScoresAndCustomScoreScripts)
{
    // The zones cover the separate ways a score is filed: without a zone, for the hand, for the
    // parent, and as a multiplier. The 9 given for ZONE_PLAYER turns up in none of the scores read
    // below.
    Card("SCORED", "<TITLE/><AI_BASE_SCORE score=\"10\"/><AI_BASE_SCORE zone=\"ZONE_HAND\" score=\"2.5\"/>"
                   "<AI_BASE_SCORE type=\"parent\" score=\"4\"/><AI_BASE_SCORE zone=\"ZONE_PLAYER\" score=\"9\"/>"
                   "<AI_SCORE_MULTIPLIER zone=\"ZONE_GRAVEYARD\" value=\"1.5\"/>"
                   "<AI_CUSTOM_SCORE zone=\"ZONE_HAND\">EffectSource():AddScore(1)</AI_CUSTOM_SCORE>"
                   "<AI_CUSTOM_SCORE zone=\"ZONE_DEFAULT\">ignored()</AI_CUSTOM_SCORE>"
                   "<STATIC_ABILITY><AI_BASE_SCORE zone=\"ZONE_HAND\" score=\"1\"/></STATIC_ABILITY>");
    Card("UNIQUE", "<AI_CUSTOM_SCORE/><AI_DONT_DUPLICATE/>");
    CardSpecPtr spec = Load("SCORED");
    ASSERT_NE(spec, nullptr);
    EXPECT_FLOAT_EQ(spec->GetBaseScore(1), 10.0f);
    // Scores for the same zone add up across the card and its abilities: 2.5 from the card plus 1
    // from the static ability makes 3.5. The zoneless 10 is not added here.
    EXPECT_FLOAT_EQ(spec->GetBaseScore(5), 3.5f);
    EXPECT_FLOAT_EQ(spec->GetParentScore(), 4.0f);
    EXPECT_FLOAT_EQ(spec->GetBaseScore(13), 0.0f);
    EXPECT_FLOAT_EQ(spec->GetScoreMultiplier(4), 1.5f);
    EXPECT_EQ(spec->GetAIScoreMode(), 1);
    ASSERT_NE(spec->GetCustomScoreScript(5), nullptr);
    EXPECT_EQ(spec->GetCustomScoreScript(5)->text, L"EffectSource():AddScore(1)");
    // The chunk name is built from the card's title key and the element name, so a script error
    // can be traced to its card.
    EXPECT_EQ(spec->GetCustomScoreScript(5)->chunkName, L"SCORED_TITLE (AI_CUSTOM_SCORE)");
    // The ZONE_DEFAULT script is not filed under index 1, although the zoneless base score above
    // is.
    EXPECT_EQ(spec->GetCustomScoreScript(1), nullptr);
    // UNIQUE has an empty custom score as well as AI_DONT_DUPLICATE, and the mode it ends up with
    // is 2, not the 1 of SCORED.
    EXPECT_EQ(Load("UNIQUE")->GetAIScoreMode(), 2);
}

TEST_F(CardSpecTest, ArtUVAndSynergy)
{
    Card("PLAIN", "");
    Card("ARTFUL", "<ARTUV value=\"0.25 0 0.75 1\"/><SEALED_SYNERGY_TAG synergy_tag=\"Flyers\"/>"
                   "<SEALED_SYNERGY_BONUS score_bonus=\"3\" density_cap=\"0\" synergy_tag=\"FLYERS\"/>"
                   "<SEALED_SYNERGY_BONUS type=\"Creature\" subtype=\"Drake\" colour=\"BLUE\"/>"
                   "<SEALED_HEURISTICS activation_cost=\"{1}{U}\" score_modifier=\"2\" is_removal=\"yes\"/>"
                   "<SEALED_HEURISTICS score_modifier=\"1\"/>");
    float u0, v0, u1, v1;
    Load("PLAIN")->GetArtUV(u0, v0, u1, v1);
    // Without an ARTUV element the whole picture is used, from corner (0, 0) to corner (1, 1).
    EXPECT_EQ((std::vector<float>{u0, v0, u1, v1}), (std::vector<float>{0, 0, 1, 1}));
    CardSpecPtr spec = Load("ARTFUL");
    spec->GetArtUV(u0, v0, u1, v1);
    EXPECT_EQ((std::vector<float>{u0, v0, u1, v1}), (std::vector<float>{0.25f, 0, 0.75f, 1}));

    const SealedHeuristics& sealed = spec->GetSealedHeuristics();
    // Both SEALED_HEURISTICS elements count: 2 + 1 = 3. The second one names neither removal nor a
    // cost, and must not wipe what the first one set.
    EXPECT_FLOAT_EQ(sealed.score, 3.0f);
    EXPECT_TRUE(sealed.isRemoval);
    EXPECT_TRUE(sealed.hasActivationCost);
    EXPECT_EQ(sealed.activationCost.GetConvertedTotal(), 2);
    ASSERT_EQ(sealed.synergyBonuses.size(), 2u);
    const SynergyBonus& tagged = sealed.synergyBonuses[0];
    // The file says density_cap="0", which is read as 1.
    EXPECT_FLOAT_EQ(tagged.densityCap, 1.0f);
    EXPECT_EQ(tagged.synergyTag, CCardSpec::SynergyTagId(L"flyers")); // tags ignore case
    EXPECT_TRUE(spec->HasSynergyTag(tagged.synergyTag));

    // Subtype numbers come from the registry, so the test asks for Drake's number by name instead
    // of writing one down.
    CSubType drakes;
    int32_t drake = 0;
    ASSERT_TRUE(registry.FindSubtypeByName(L"Drake", drake));
    drakes.AddSubtype(drake);
    const SynergyBonus& typed = sealed.synergyBonuses[1];
    EXPECT_EQ(typed.cardType, CARD_TYPE_CREATURE);
    const uint32_t creature = 1u << CARD_TYPE_CREATURE, blue = 1u << COLOUR_BLUE;
    // The typed bonus needs its card type, subtype and colour together. The three checks after
    // this one each spoil a single condition: red for blue, land for creature, and no subtype set
    // at all.
    EXPECT_TRUE(CCardSpec::MatchesSynergyBonus(typed, *spec, creature, &drakes, blue));
    EXPECT_FALSE(CCardSpec::MatchesSynergyBonus(typed, *spec, creature, &drakes, 1u << COLOUR_RED));
    EXPECT_FALSE(CCardSpec::MatchesSynergyBonus(typed, *spec, 1u << CARD_TYPE_LAND, &drakes, blue));
    EXPECT_FALSE(CCardSpec::MatchesSynergyBonus(typed, *spec, creature, nullptr, blue));
    // A bonus with only a tag looks at the spec's own tags, so empty masks and a null subtype set
    // do not matter. PLAIN has no tag and fails.
    EXPECT_TRUE(CCardSpec::MatchesSynergyBonus(tagged, *spec, 0, nullptr, 0));
    EXPECT_FALSE(CCardSpec::MatchesSynergyBonus(tagged, *loader.FindLoadedCard(L"PLAIN"), 0, nullptr, 0));
    // A default-built bonus sets no condition, so it matches even a card with nothing to offer.
    SynergyBonus any;
    EXPECT_TRUE(CCardSpec::MatchesSynergyBonus(any, *loader.FindLoadedCard(L"PLAIN"), 0, nullptr, 0));
    // Equal matching fields give equal hashes; a different field a different one.
    EXPECT_EQ(CCardSpec::SynergyBonusHash(any), CCardSpec::SynergyBonusHash(SynergyBonus{}));
    EXPECT_NE(CCardSpec::SynergyBonusHash(any), typed.key);
}

TEST_F(CardSpecTest, ObjectSerialsCountPerDuelNumber)
{
    Card("SERIAL", "");
    CardSpecPtr spec = Load("SERIAL");
    EXPECT_EQ(spec->NextObjectSerial(0), 0);
    EXPECT_EQ(spec->NextObjectSerial(0), 1);
    EXPECT_EQ(spec->NextObjectSerial(1), 0);
    EXPECT_EQ(spec->NextObjectSerial(0), 2);
    // Only duel 0 starts again. Duel 1 has handed out 0 so far and therefore goes on with 1.
    loader.ResetObjectSerials(0);
    EXPECT_EQ(spec->NextObjectSerial(0), 0);
    EXPECT_EQ(spec->NextObjectSerial(1), 1);
    // A duel number outside the range, too high or negative, gives -1, which cannot be mistaken
    // for a serial since those start at 0.
    EXPECT_EQ(spec->NextObjectSerial(8), -1);
    EXPECT_EQ(spec->NextObjectSerial(-1), -1);
}

TEST_F(CardSpecTest, SameVersionTwiceKeepsTheFirst)
{
    Card("TWICE", "<COLLECTORNUMBER value=\"1\"/>", " version=\"3\"");
    loader.SetMainDuelExists(true);
    CardSpecPtr first = Load("TWICE");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->GetVersion(), 3);
    Card("TWICE", "<COLLECTORNUMBER value=\"2\"/>", " version=\"3\"");
    // The file now holds collector number 2, and reading it still counts as a success, but an
    // equal version does not displace the registered spec. The same pointer comes back.
    EXPECT_EQ(Load("TWICE"), first);
    Card("TWICE", "<COLLECTORNUMBER value=\"3\"/>", " version=\"4\"");
    // Version 4 is above 3, so this time the new spec takes the name.
    CardSpecPtr newer = Load("TWICE");
    EXPECT_NE(newer, first);
    EXPECT_EQ(newer->GetCollectorNumber(), 3);
    EXPECT_EQ(first->GetCollectorNumber(), 1); // still whole for whoever holds it
}

TEST_F(CardSpecTest, FullerReloadReplacesInBothTablesAndLandPoolsWhileHoldersKeepTheOld)
{
    Card("FOREST", "<ORRERYID value=\"41\"/><TYPE metaname=\"Land\"/><SUPERTYPE metaname=\"Basic\"/>"
                   "<SUB_TYPE metaname=\"Forest\"/><STATIC_ABILITY/>");
    // A summary load leaves the abilities out, so the count of 0 further down tells this spec from
    // the full one, whose file has one ability.
    CardSpecPtr summary = Load("FOREST", CARD_LOAD_SUMMARY);
    ASSERT_NE(summary, nullptr);
    EXPECT_EQ(summary->GetVersion(), CARD_VERSION_SUMMARY);
    loader.AddToLandPool(0, 4, summary);
    // The weak pointer watches the summary spec without keeping it alive.
    std::weak_ptr<CCardSpec> watch = summary;

    // Set before the full load: the file has no version attribute, and only with a main duel is
    // such a card recorded as version 0.
    loader.SetMainDuelExists(true);
    CardSpecPtr full = loader.GetCard(L"Forest", CARD_LOAD_FULL);
    ASSERT_NE(full, nullptr);
    EXPECT_NE(full, summary);
    EXPECT_EQ(full->GetVersion(), 0);
    EXPECT_EQ(loader.FindCardByNumber(41), full);
    EXPECT_EQ(loader.GetCardCount(), 1u);
    // The pool was given the summary spec and was not touched by the test since, so the reload
    // itself must have swapped the entry.
    EXPECT_EQ(loader.GetLandPoolEntry(0, -1, 4, 0), full);
    // The summary card spec lives on for its holder, whole, and goes with the last holder.
    EXPECT_EQ(summary->GetAbilityCount(), 0);
    EXPECT_EQ(summary->GetFileName(), L"FOREST");
    // This is the last reference if the name table, the number table and the land pool have all
    // let go. An entry left behind in one of them would keep the watched spec alive.
    summary.reset();
    EXPECT_TRUE(watch.expired());
}

TEST_F(CardSpecTest, NumberTableKeepsTheFirstCardOfANumberAndArtCollisionsReplace)
{
    Card("ONE", "<ORRERYID value=\"77\"/>");
    Card("TWO", "<ORRERYID value=\"77\"/>");
    CardSpecPtr one = Load("ONE");
    CardSpecPtr two = Load("TWO");
    // The second card with number 77 does not take over the number, but it is still loaded under
    // its own name, which is why the count is 2.
    EXPECT_EQ(loader.FindCardByNumber(77), one);
    EXPECT_EQ(loader.GetCardCount(), 2u);

    // A versioned card whose number is another card's art number takes that card's place.
    Card("OLDART", "<ARTID value=\"90\"/>");
    CardSpecPtr old = Load("OLDART");
    Card("NEWART", "<ORRERYID value=\"90\"/>", " version=\"1\"");
    loader.SetMainDuelExists(true);
    CardSpecPtr replacing = Load("NEWART");
    ASSERT_NE(replacing, nullptr);
    // The replaced card is gone from the name table too, not only from the number table. The local
    // pointer still holds the spec itself.
    EXPECT_EQ(loader.FindLoadedCard(L"OLDART"), nullptr);
    EXPECT_EQ(loader.FindCardByNumber(90), replacing);
    // Replacing TWO must not drop ONE's entry for the shared number.
    Card("TWO", "<ORRERYID value=\"77\"/>", " version=\"2\"");
    Load("TWO");
    // TWO was never the entry for 77, so removing its old spec has to check whose entry it is
    // before clearing the number.
    EXPECT_EQ(loader.FindCardByNumber(77), one);
}

TEST_F(CardSpecTest, TokenRegistrationsFetchTheirCards)
{
    // The second registration has no reservation of its own and names a card that has no file.
    Card("MAKER", "<TOKEN_REGISTRATION type=\"SPROUT\" reservation=\"2\"/><TOKEN_REGISTRATION type=\"MISSING\"/>");
    Card("SPROUT", "<TOKEN/><TYPE metaname=\"Creature\"/><COLOUR value=\"G\"/>");
    CardSpecPtr maker = Load("MAKER");
    ASSERT_EQ(maker->GetTokenRegistrations().size(), 2u);
    EXPECT_EQ(maker->GetTokenRegistrations()[0].reservation, 2);
    EXPECT_EQ(maker->GetTokenRegistrations()[1].reservation, 2); // carried within the file
    std::vector<CardSpecPtr> tokens;
    // Registering fetches the token cards itself: nothing has loaded SPROUT before this. MISSING
    // cannot be loaded and is passed over without a call, so two registrations yield one token.
    maker->RegisterTokens([&](const CardSpecPtr& token) { tokens.push_back(token); });
    ASSERT_EQ(tokens.size(), 1u);
    EXPECT_TRUE(tokens[0]->IsToken());
    EXPECT_EQ(tokens[0]->GetKey(), L"SPROUT");
}

} // namespace

// Personas and the difficulty table: reading the spreadsheet, a persona inheriting what its file
// does not set from the default persona, the derived hand scalars, ids without regard to case,
// binding a player (by hand and at a duel's set-up), the life score bands and the life-score
// lookup.
#include "ai/AIPersonality.h"
#include "ai/AIPersonalityManager.h"
#include "ai/LifeScore.h"
#include "engine/data/FileSystem.h"
#include "engine/data/TextTable.h"
#include "engine/system/Language.h"
#include "engine/system/Utf.h"
#include "rules/duel/DuelFixture.h"
#include "rules/duel/HeadlessGame.h"
#include "rules/duel/PersonaBinding.h"
#include "rules/duel/Player.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

// Creates the parent folders first, because an output stream does not make them and the write
// would otherwise produce no file. The stream is a temporary that closes at the end of its
// statement, so the text is on disk before the caller goes on to load it.
void WriteFile(const std::filesystem::path& path, const std::string& text)
{
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// Takes the joined output of Entry calls and puts it inside the root element, so a test states
// only the settings it cares about. An empty string gives a well-formed file that sets nothing.
std::string Config(const std::string& entries)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<CONFIG>\n" + entries + "</CONFIG>\n";
}

// Key, type and value go in as they are, with no XML escaping, so callers must keep quotes,
// ampersands and angle brackets out of them.
std::string Entry(const std::string& key, const std::string& type, const std::string& value)
{
    return "  <ENTRY KEY=\"" + key + "\" TYPE=\"" + type + "\" VALUE=\"" + value + "\"/>\n";
}

// Marks each cell as a String, numbers too, so the sheet reader has to parse the values from text.
// An empty string still produces a cell and holds its column, unlike a cell left off the end of
// the row.
std::string Row(std::initializer_list<const char*> cells)
{
    std::string row = "<Row>";
    for (const char* cell : cells) row += std::string("<Cell><Data ss:Type=\"String\">") + cell + "</Data></Cell>";
    return row + "</Row>\n";
}

// Binds the default namespace and the ss prefix to the same URI, which lets Row write plain
// element names beside an ss:Type attribute.
std::string Sheet(const std::string& rows)
{
    return "<?xml version=\"1.0\"?>\n<Workbook xmlns=\"urn:schemas-microsoft-com:office:spreadsheet\" "
           "xmlns:ss=\"urn:schemas-microsoft-com:office:spreadsheet\"><Worksheet><Table>\n" +
           rows + "</Table></Worksheet></Workbook>\n";
}

float CellFloat(const VOR::DifficultyRow& row, int32_t field) { return row.Float(field); }

// Gives each test an empty temporary folder as its data root, so that only files the test writes
// can be loaded. Tests write their files first and call Load afterwards; TearDown drops the shared
// manager and removes the folder.
class PersonaRoot : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A writable array and not a pointer to a literal, because mkdtemp replaces the trailing X
        // characters in place with the name it created.
        char pattern[] = "/tmp/brannoc_personas_XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        // Resolves symbolic links, so that a platform where /tmp is a link still yields the same
        // text when a persona's source path is compared with one built from root.
        root = std::filesystem::canonical(pattern);
        qv_SetLanguage(QV_LANGUAGE_ENGLISH);
        qv_FileSystem_SetDataRoot(root.string());
        qv_FileSystem_Reset();
    }
    void TearDown() override
    {
        AIPersonalityManager::Destroy();
        qv_FileSystem_Reset();
        // Puts the usual root back before the folder is deleted, so later tests in the same
        // process do not inherit a root that no longer exists.
        qv_FileSystem_SetDataRoot("data");
        std::filesystem::remove_all(root);
    }
    // The default persona: the creature triple with a teammate value of 0, decks and images.
    void WriteDefault()
    {
        WriteFile(root / "CONFIGS/Default_AI_Settings.xml",
                  Config(Entry("SCORE_CREATURE", "FLOAT", "8") + Entry("OPPONENT_SCORE_CREATURE", "FLOAT", "-8") +
                         Entry("TEAMMATE_SCORE_CREATURE", "FLOAT", "0") + Entry("SCORE_POWER", "INTEGER", "5") +
                         Entry("OPPONENT_SCORE_POWER", "FLOAT", "-4") + Entry("TEAMMATE_SCORE_POWER", "FLOAT", "2") +
                         Entry("FAVOURED_DECK", "STRING", "DEFAULT_DECK") + Entry("MUSIC", "STRING", "CALM") +
                         Entry("MEDIUM_AVATAR_IMAGE", "STRING", "plain") + Entry("FUTURE_TEAM_WEIGHT", "FLOAT", "0.25") +
                         Entry("FUTURE_OPPONENT_WEIGHT", "FLOAT", "0.5") + Entry("NEXT_TURN_LOOKAGEAD", "INTEGER", "2") +
                         Entry("SCORE_CREATURE_FLYING_xABILITY", "FLOAT", "0") +
                         Entry("SCORE_CREATURE_REACH_xABILITY", "FLOAT", "1.5") +
                         Entry("SCORE_CARD_HAND_UPPER_LIMIT_SCALAR", "FLOAT", "1") +
                         Entry("SCORE_CARD_HAND_LOWER_LIMIT_SCALAR", "FLOAT", "0.25") +
                         Entry("HAND_MANA_WIDTH", "INTEGER", "3")));
    }

    std::filesystem::path root;
};

// Row 0 is the Novice line and field 0 its first number, since the header row and the label column
// are not counted. Each data line therefore offers fields 0 to 8 from its ten cells.
TEST_F(PersonaRoot, DifficultySheetSkipsHeaderAndLabelsAndKeepsUnreadableCellsAtZero)
{
    const std::string text =
        Sheet(Row({"Level", "a", "b", "c", "d", "e", "f", "g", "h", "i"}) +
              Row({"Novice", "2", "1.5", "4", "0.5", "0.25", "3", "0.8", "1", "0.6"}) +
              Row({"Seasoned", "7", " 2.75", "", "x", "1", "+4", "1e1", "0", "1.5 seconds"}) +
              Row({"Masterful", "5"}) + Row({"Harness", "-1", "-0.5", "2", "1", "1", "1", "1", "1", "1"}));
    AIPersonalityManager manager;
    ASSERT_TRUE(manager.ReadDifficultySheet(text.data(), text.size(), "sheet"));

    // The integer flag picks the accessor, Int or Float, used to read the field. Seasoned covers
    // the odd text: a leading space still gives 2.75, an empty cell and "x" give 0, "+4" gives 4,
    // "1e1" gives 10 and "1.5 seconds" gives 1.5. Masterful stops after field 0, so its later
    // fields are 0.
    const struct {
        int32_t row;
        int32_t field;
        bool integer;
        float value;
    } cases[] = {
        {0, 0, true, 2},
        {0, 1, false, 1.5f},
        {0, 5, true, 3},
        {0, 6, false, 0.8f},
        {0, 8, false, 0.6f},
        {1, 0, true, 7},
        {1, 1, false, 2.75f},
        {1, 2, false, 0},
        {1, 3, false, 0},
        {1, 5, true, 4},
        {1, 6, false, 10.0f},
        {1, 8, false, 1.5f},
        {2, 0, true, 5},
        {2, 1, false, 0},
        {2, 8, false, 0},
        {3, 0, true, -1},
        {3, 1, false, -0.5f},
    };
    for (const auto& c : cases) {
        // A fresh row on each pass keeps a value left by the previous case from satisfying this
        // one.
        VOR::DifficultyRow row;
        float overrideTime = -1.0f;
        ASSERT_TRUE(manager.GetDifficultyRow(c.row, row, overrideTime));
        const float got = c.integer ? static_cast<float>(row.Int(c.field)) : CellFloat(row, c.field);
        EXPECT_FLOAT_EQ(got, c.value) << "row " << c.row << " field " << c.field;
    }
    VOR::DifficultyRow row;
    float overrideTime = 0.0f;
    // The sheet has four data rows, so 3 is the last valid index; 4 and -1 lie just outside on
    // either side.
    EXPECT_FALSE(manager.GetDifficultyRow(4, row, overrideTime));
    EXPECT_FALSE(manager.GetDifficultyRow(-1, row, overrideTime));
    // Before loading has finished, a set override window stands in for every row's window.
    manager.SetDifficultyOverride(false, 9.0f);
    ASSERT_TRUE(manager.GetDifficultyRow(0, row, overrideTime));
    EXPECT_FLOAT_EQ(overrideTime, 9.0f);
}

TEST_F(PersonaRoot, MalformedDifficultySheetIsRefusedAndLeavesTheTable)
{
    AIPersonalityManager manager;
    const std::string good = Sheet(Row({"h"}) + Row({"Novice", "2", "1.5"}));
    ASSERT_TRUE(manager.ReadDifficultySheet(good.data(), good.size(), "good"));
    // Breaks off inside an open cell, with every element still unclosed. The same manager has
    // already read a good sheet, so a refused read that cleared or partly filled the table would
    // show in the values checked below.
    const std::string bad = "<Workbook><Worksheet><Table><Row><Cell>";
    EXPECT_FALSE(manager.ReadDifficultySheet(bad.data(), bad.size(), "bad"));
    VOR::DifficultyRow row;
    float overrideTime = 0.0f;
    ASSERT_TRUE(manager.GetDifficultyRow(0, row, overrideTime));
    EXPECT_EQ(row.Int(0), 2);
    EXPECT_FLOAT_EQ(row.Float(1), 1.5f);
}

// One file sits directly in the persona folder and the other in a sub-folder, so both must be
// found for the count of two. Vessa sets a single value and shows pure inheritance, while Orrin
// overrides several and shows which values win.
TEST_F(PersonaRoot, PersonaFileInheritsWhatItDoesNotSet)
{
    WriteDefault();
    WriteFile(root / "AI_Personalities/Vessa.Brightforge.xml", Config(Entry("SCORE_CREATURE", "FLOAT", "11")));
    WriteFile(root / "AI_Personalities/more/Orrin.xml",
              Config(Entry("SCORE_CREATURE", "FLOAT", "6") + Entry("TEAMMATE_SCORE_CREATURE", "FLOAT", "3") +
                     Entry("DISPLAY_DECK", "STRING", "SHOWN") + Entry("INCLUDED_IN_CUSTOM_DUEL", "INTEGER", "0") +
                     Entry("FUTURE_TEAM_WEIGHT", "FLOAT", "0.5") + Entry("MEDIUM_AVATAR_IMAGE", "STRING", "orrin")));
    // The persona pointers taken from this manager are used only within the test body, before
    // TearDown destroys it.
    AIPersonalityManager& manager = AIPersonalityManager::Create();
    manager.Load();
    ASSERT_EQ(manager.GetPersonas().size(), 2u);

    // The id is the file name up to its last dot; the default is not in the map.
    AIPersonality* vessa = manager.Find(L"vessa.brightforge");
    // Stops the test here if the lookup fails, since the pointer is dereferenced throughout the
    // rest of the body.
    ASSERT_NE(vessa, nullptr);
    EXPECT_EQ(vessa->GetId(), L"Vessa.Brightforge");
    EXPECT_EQ(manager.Find(L"Orrin")->GetId(), L"Orrin");
    EXPECT_EQ(manager.Find(AIPersonality::DEFAULT_ID), nullptr);

    const struct {
        const wchar_t* id;
        VOR::PersonaTriple triple;
        float own, opponent, teammate;
    } triples[] = {
        // The teammate value the default leaves at 0 follows the file's own value.
        {L"Vessa.Brightforge", VOR::SCORE_CREATURE, 11, -8, 11},
        {L"Orrin", VOR::SCORE_CREATURE, 6, -8, 3},
        // An integer entry reads as a float; untouched triples are the default's.
        {L"Orrin", VOR::SCORE_POWER, 5, -4, 2},
    };
    for (const auto& t : triples) {
        const AIPersonality* p = manager.Find(t.id);
        ASSERT_NE(p, nullptr);
        EXPECT_FLOAT_EQ(p->Triple(t.triple, VOR::RELATION_OWN), t.own);
        EXPECT_FLOAT_EQ(p->Triple(t.triple, VOR::RELATION_OPPONENT), t.opponent);
        EXPECT_FLOAT_EQ(p->Triple(t.triple, VOR::RELATION_TEAMMATE), t.teammate);
    }

    // Decks belong to the file; the custom-duel flag is true unless the file clears it.
    EXPECT_EQ(manager.GetDefaultPersona().GetFavouredDeck(), L"DEFAULT_DECK");
    EXPECT_EQ(vessa->GetFavouredDeck(), L"");
    EXPECT_EQ(vessa->GetDisplayDeck(), L"");
    EXPECT_TRUE(vessa->IsIncludedInCustomDuel());
    const AIPersonality* orrin = manager.Find(L"ORRIN");
    EXPECT_EQ(orrin->GetDisplayDeck(), L"SHOWN");
    EXPECT_FALSE(orrin->IsIncludedInCustomDuel());
    // Strings, image paths (with their folder) and the misspelt look-ahead key are inherited.
    EXPECT_EQ(vessa->GetMusic(), L"CALM");
    // The folder is put in front of the bare image name, whether that name is inherited, as here,
    // or set by the file, as for Orrin.
    EXPECT_EQ(vessa->GetMediumAvatarPath(), "Art_Assets\\Textures\\starwardens\\plain");
    EXPECT_EQ(orrin->GetMediumAvatarPath(), "Art_Assets\\Textures\\starwardens\\orrin");
    EXPECT_EQ(vessa->nextTurnLookahead, 2);
    // The present weight follows the file's future weights.
    EXPECT_FLOAT_EQ(vessa->presentWeight, 0.25f);
    // The expected values are what the two future weights leave of 1. Vessa inherits both, so 1 -
    // 0.25 - 0.5 = 0.25; Orrin raises the team weight to 0.5 and inherits the other, so 1 - 0.5 -
    // 0.5 = 0.
    EXPECT_FLOAT_EQ(orrin->presentWeight, 0.0f);
    // A keyword ability multiplier of 0 reads as 1.
    EXPECT_FLOAT_EQ(vessa->KeywordAbility(5), 1.0f);
    // Index 15 reads the reach entry, the one ability multiplier of 1.5 in the default file, which
    // shows that a value other than 0 passes through unchanged.
    EXPECT_FLOAT_EQ(vessa->KeywordAbility(15), 1.5f);
    EXPECT_EQ(vessa->GetSourceFile(), (root / "AI_Personalities/Vessa.Brightforge.xml").string());
}

// The two files give different land scores, 1 and 2, so the surviving value tells which file was
// kept. A later file with the same id neither replaces the first nor adds a second persona.
TEST_F(PersonaRoot, IdsDifferingOnlyInCaseAreOnePersona)
{
    WriteDefault();
    WriteFile(root / "AI_Personalities/a/Kael.xml", Config(Entry("SCORE_LAND", "FLOAT", "1")));
    WriteFile(root / "AI_Personalities/b/KAEL.xml", Config(Entry("SCORE_LAND", "FLOAT", "2")));
    // Cut off in the middle of a tag. It must add no persona, and since it lies in the folder
    // itself it comes before both sub-folders, so the load also has to carry on past it.
    WriteFile(root / "AI_Personalities/broken.xml", "<CONFIG><ENTRY");
    AIPersonalityManager manager;
    manager.Load();
    ASSERT_EQ(manager.GetPersonas().size(), 1u);
    const AIPersonality* kael = manager.Find(L"kAeL");
    ASSERT_NE(kael, nullptr);
    // The folder's files come before its sub-folders, each in name order: a/ is found first.
    EXPECT_FLOAT_EQ(kael->Triple(VOR::SCORE_LAND, VOR::RELATION_OWN), 1.0f);
}

// The data root is empty here, and loading must still leave a usable default persona and
// difficulty table.
TEST_F(PersonaRoot, MissingFilesLeaveZerosAndEmptyStrings)
{
    AIPersonalityManager manager;
    manager.Load();
    EXPECT_TRUE(manager.GetPersonas().empty());
    const AIPersonality& fallback = manager.GetDefaultPersona();
    EXPECT_FLOAT_EQ(fallback.Triple(VOR::SCORE_CREATURE, VOR::RELATION_OWN), 0.0f);
    EXPECT_EQ(fallback.GetMusic(), L"");
    // The favoured deck is the exception among the strings: the default persona falls back to a
    // built-in deck name where the music stays empty.
    EXPECT_EQ(fallback.GetFavouredDeck(), AIPersonality::DEFAULT_FAVOURED_DECK);
    VOR::DifficultyRow row;
    float overrideTime = 0.0f;
    // The last row can be read even though no sheet was loaded, so the table has its full size
    // from the start and holds zeros.
    ASSERT_TRUE(manager.GetDifficultyRow(3, row, overrideTime));
    EXPECT_EQ(row.Int(0), 0);
    EXPECT_FLOAT_EQ(row.Float(6), 0.0f);
}

TEST(PersonaWeights, HandManaWidthIsClampedAndDerivesTheRamp)
{
    // Here stored is the width after the call: 7 is cut to 5, the number of ramp slots, while -2
    // is kept as it is. In the formula i counts from 1, so slot 0 uses i = 1: for width 3, x = 1/4
    // and the scalar is 0.75 + 0.0625 = 0.8125. Slots past the width are 0.
    const struct {
        int32_t width;
        int32_t stored;
        float scalars[5];
    } cases[] = {
        // upper 1, lower 0.25: scalar i = (1 - x) + 0.25 x with x = i / (w + 1)
        {7, 5, {0.875f, 0.75f, 0.625f, 0.5f, 0.375f}},
        {3, 3, {0.8125f, 0.625f, 0.4375f, 0, 0}},
        {0, 0, {0, 0, 0, 0, 0}},
        {-2, -2, {0, 0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        VOR::CPersonaWeights w;
        w.handUpperScalar = 1.0f;
        w.handLowerScalar = 0.25f;
        w.handManaWidth = c.width;
        // Has to follow the three assignments, since it computes the ramp from both limits and the
        // width and writes the clamped width back.
        w.DeriveHandScalars();
        EXPECT_EQ(w.handManaWidth, c.stored) << c.width;
        for (size_t i = 0; i < 5; ++i) EXPECT_FLOAT_EQ(w.handScalars[i], c.scalars[i]) << c.width << " " << i;
    }
    // Affordable, within the ramp, the last ramp entry, one beyond it, and width 0.
    VOR::CPersonaWeights w;
    w.handUpperScalar = 1.0f;
    w.handLowerScalar = 0.25f;
    w.handManaWidth = 3;
    w.DeriveHandScalars();
    // The excess of the first argument over the second picks the result. With width 3, no excess
    // gives the upper limit, 5 over 4 gives the first ramp slot, 7 over 4 the third and last, and
    // 8 over 4 falls to the lower limit.
    EXPECT_FLOAT_EQ(w.HandScalar(4, 4), 1.0f);
    EXPECT_FLOAT_EQ(w.HandScalar(5, 4), 0.8125f);
    EXPECT_FLOAT_EQ(w.HandScalar(7, 4), 0.4375f);
    EXPECT_FLOAT_EQ(w.HandScalar(8, 4), 0.25f);
    // The ramp is deliberately not derived again and still holds the values for width 3. The
    // result must be the lower limit all the same, so HandScalar goes by the current width.
    w.handManaWidth = 0;
    EXPECT_FLOAT_EQ(w.HandScalar(5, 4), 0.25f);
}

// The six weights are points per life: below zero, 1 to 5, 6 to 10, 11 to 15, 16 to 20, and above
// 20. Bands add up, so allied life 23 scores 5*9 + 5*5 + 5*3 + 5*2 + 3*1 = 98, and -3 scores -3*12
// = -36.
TEST(PersonaWeights, LifeScoreBandsAndTheLookupBeyondTheTable)
{
    VOR::CPersonaWeights w;
    w.alliedLife = {12, 9, 5, 3, 2, 1};
    w.enemyLife = {10, 8, 4, 2, 2, 1};
    w.lifeTotalModifier = 2.0f;
    w.opponentLifeWeighting = 0.5f;
    const struct {
        int32_t life;
        float allied; // before the modifier
        float enemy;  // before the modifier and the opponent weighting
    } cases[] = {
        {-3, -36, -30},
        {0, 0, 0},
        {1, 9, 8},
        {5, 45, 40},
        {6, 50, 44},
        {10, 70, 60},
        {15, 85, 70},
        {20, 95, 80},
        {23, 98, 83},
    };
    float allied[VOR::LIFE_SCORE_TABLE_SIZE];
    float enemy[VOR::LIFE_SCORE_TABLE_SIZE];
    // The tables hold finished scores, with the modifier and, for the enemy, the opponent
    // weighting already applied. The weights must therefore be complete before this call, and a
    // table has to be built again after they change.
    w.BuildLifeScoreTable(false, allied);
    w.BuildLifeScoreTable(true, enemy);
    for (const auto& c : cases) {
        EXPECT_FLOAT_EQ(w.ScoreLifeTotal(c.life, false), c.allied * 2.0f) << c.life;
        // The two factors, 2 and 0.5, cancel out, so an enemy life of 20 scores exactly its raw
        // 80.
        EXPECT_FLOAT_EQ(w.ScoreLifeTotal(c.life, true), c.enemy * 2.0f * 0.5f) << c.life;
        EXPECT_FLOAT_EQ(AI::LookupLifeScore(allied, c.life), w.ScoreLifeTotal(c.life, false)) << c.life;
        EXPECT_FLOAT_EQ(AI::LookupLifeScore(enemy, c.life), w.ScoreLifeTotal(c.life, true)) << c.life;
    }
    // These two slots hold a score per point and not a score: 12*2 = 24 below zero and 1*2 = 2
    // above twenty. The lookup extends the table with them, so life -3 gives -3*24 = -72 and life
    // 23 gives 190 + 3*2 = 196.
    EXPECT_FLOAT_EQ(allied[VOR::LIFE_SCORE_BELOW_ZERO], 24.0f);
    EXPECT_FLOAT_EQ(allied[VOR::LIFE_SCORE_ABOVE_TWENTY], 2.0f);
}

// The persona files the core data ships: every one of them must load.
size_t shippedPersonaFiles()
{
    size_t files = 0;
    // Looks at this one folder without descending, whereas the manager also searches sub-folders.
    // The counts compared below agree only while shipped personas lie directly here and no two ids
    // differ just in case.
    for (const auto& entry : std::filesystem::directory_iterator(std::string(BRANNOC_SOURCE_DIR) + "/data/Data_Core/AI_Personalities"))
        files += entry.path().extension() == ".xml" ? 1 : 0;
    return files;
}

TEST(ShippedPersonas, CoreDataLoadsEveryPersonaAndTheDefaultId)
{
    qv_FileSystem_SetDataRoot(std::string(BRANNOC_SOURCE_DIR) + "/data/Data_Core");
    qv_FileSystem_Reset();
    AIPersonalityManager& manager = AIPersonalityManager::Create();
    manager.Load();
    // Keeps the equality below from being met by a folder that is nearly empty.
    EXPECT_GE(shippedPersonaFiles(), 4u);
    EXPECT_EQ(manager.GetPersonas().size(), shippedPersonaFiles());
    // The default id can be found here because the core data ships a persona file under it. That
    // is a separate object from GetDefaultPersona, which holds the default settings and is never
    // in the map.
    AIPersonality* fallback = manager.Find(AIPersonality::DEFAULT_ID);
    ASSERT_NE(fallback, nullptr);
    const AIPersonality* kael = manager.Find(L"Kael_Thornmere");
    ASSERT_NE(kael, nullptr);
    // Kael sets only his own creature value; the others come from the default settings.
    EXPECT_FLOAT_EQ(kael->Triple(VOR::SCORE_CREATURE, VOR::RELATION_OWN), 10.0f);
    EXPECT_FLOAT_EQ(kael->Triple(VOR::SCORE_CREATURE, VOR::RELATION_OPPONENT),
                    manager.GetDefaultPersona().Triple(VOR::SCORE_CREATURE, VOR::RELATION_OPPONENT));
    // A cell that is absent or unreadable becomes 0 without an error, so requiring positive values
    // in these columns catches a damaged shipped sheet that would otherwise load quietly.
    for (int32_t row = 0; row < AIPersonalityManager::DIFFICULTY_ROWS; ++row) {
        VOR::DifficultyRow values;
        float overrideTime = 0.0f;
        ASSERT_TRUE(manager.GetDifficultyRow(row, values, overrideTime));
        EXPECT_GT(values.Float(1), 0.0f) << row;
        EXPECT_GT(values.Float(6), 0.0f) << row;
        EXPECT_GT(values.Float(8), 0.0f) << row;
    }
    EXPECT_EQ(fallback->GetLocalisedName(), L"");
    AIPersonalityManager::Destroy();
    EXPECT_EQ(AIPersonalityManager::Get(), nullptr);
    qv_FileSystem_Reset();
    qv_FileSystem_SetDataRoot("data");
}

// The content load's persona step, as the main job runs it: the personas come with the data and
// go with the game.
TEST(ShippedPersonas, TheHeadlessGameLoadsThemWithItsDataAndDropsThemAtItsEnd)
{
    {
        // The inner scope ends the game's life before the last two checks. The test itself never
        // creates or destroys the manager, so its appearance and its removal both come from the
        // installed steps.
        VOR::CHeadlessGame game;
        VOR::CDataLoader::ContentSteps steps;
        // The steps are filled in and handed to the game before LoadData, which is what runs them.
        AIPersonalityManager::InstallContentSteps(steps);
        game.SetContentSteps(steps);
        std::string error;
        ASSERT_TRUE(game.LoadData(std::string(BRANNOC_SOURCE_DIR) + "/data/Data_Core", error)) << error;
        ASSERT_NE(AIPersonalityManager::Get(), nullptr);
        EXPECT_EQ(AIPersonalityManager::Get()->GetPersonas().size(), shippedPersonaFiles());
        EXPECT_NE(AIPersonalityManager::Get()->Find(AIPersonality::DEFAULT_ID), nullptr);
        EXPECT_TRUE(VOR::HasPersonaBinder());
    }
    EXPECT_EQ(AIPersonalityManager::Get(), nullptr);
    EXPECT_FALSE(VOR::HasPersonaBinder());
}

// Adds nothing to the duel fixture. Each test creates and destroys the manager itself, because a
// duel built without one is part of what is checked.
class PersonaBinding : public duel_test::DuelFixture {};

TEST_F(PersonaBinding, DeckPersonaElseTheDefaultIdElseNone)
{
    std::unique_ptr<VOR::CDuel> duel = Build(duel_test::TwoPlayerConfig());
    ASSERT_NE(duel, nullptr);
    VOR::CPlayer& player = *duel->GetSeat(1);
    AIPersonalityBinding binding;
    // Without a manager there is no default persona either.
    AIPersonality::Bind(nullptr, *duel, binding, player);
    // Even with no persona to give, binding records the duel and the player, so only the persona
    // pointer can be null afterwards.
    EXPECT_EQ(binding.persona, nullptr);
    EXPECT_EQ(binding.duel, duel.get());
    EXPECT_EQ(binding.player, &player);

    AIPersonalityManager& manager = AIPersonalityManager::Create();
    manager.Load();
    AIPersonality* orrin = manager.ResolveDeckPersona(L"orrin_duskwell");
    ASSERT_NE(orrin, nullptr);
    AIPersonality::Bind(orrin, *duel, binding, player);
    EXPECT_EQ(binding.persona, orrin);
    // Reuses the binding that held Orrin, so the default must replace the earlier persona and not
    // merely fill an empty slot.
    AIPersonality::Bind(manager.ResolveDeckPersona(L""), *duel, binding, player);
    EXPECT_EQ(binding.persona, manager.Find(AIPersonality::DEFAULT_ID));
    // Without this check the comparison above would also pass if both sides were null.
    ASSERT_NE(binding.persona, nullptr);
    // The name key is looked up in the text tables on the first ask and kept.
    const std::wstring& name = orrin->GetLocalisedName();
    EXPECT_EQ(name, qv_TextTable_Get(std::wstring_view(L"PERSONA_NAME_ORRIN_DUSKWELL")));
    // Compares addresses, not text: the second call must return a reference to the same stored
    // string.
    EXPECT_EQ(&orrin->GetLocalisedName(), &name);
    AIPersonalityManager::Destroy();
}

// Every seat is bound when the duel is set up: the seat's persona, else the deck's, else the
// default; the duel scores with its first computer player's persona and builds its life tables
// and winning threshold from it. Without the manager nothing is bound.
TEST_F(PersonaBinding, EverySeatIsBoundAtSetUpAndTheDuelScoresWithTheFirstComputer)
{
    // Declared ahead of every duel in the test, so it is destroyed after them; the services hold
    // only a pointer to it.
    duel_test::FakeComputerOpponent computer;
    services.computer = &computer;
    // Builds a new duel for each persona name, since seats are bound during set-up. Seat 0 is the
    // human and seat 1 the computer, and only the computer's slot receives the name.
    const auto setUp = [&](const wchar_t* seatPersona) {
        VOR::CDuelConfig config = duel_test::TwoPlayerConfig(VOR::PLAYER_KIND_LOCAL_HUMAN, VOR::PLAYER_KIND_COMPUTER);
        config.teams[1].slots[0].persona = seatPersona;
        return Build(config);
    };
    std::unique_ptr<VOR::CDuel> unbound = setUp(L"KAEL_THORNMERE");
    ASSERT_NE(unbound, nullptr);
    EXPECT_EQ(unbound->GetSeat(1)->GetPersona(), nullptr);
    EXPECT_EQ(unbound->GetScoreWeights(), nullptr);
    unbound.reset();

    AIPersonalityManager& manager = AIPersonalityManager::Create();
    manager.Load();
    const AIPersonality* fallback = manager.Find(AIPersonality::DEFAULT_ID);
    ASSERT_NE(fallback, nullptr);
    // The cases cover a known id in another letter case, an empty name and a name that matches no
    // persona. The last two must both end at the default.
    struct Case {
        const wchar_t* seatPersona;
        const AIPersonality* computer; // the computer seat's persona and the duel's
    } cases[] = {
        {L"kael_thornmere", manager.Find(L"KAEL_THORNMERE")},
        {L"", fallback},
        {L"NOBODY_WE_SHIP", fallback},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(qv_WStrToUtf8(c.seatPersona));
        ASSERT_NE(c.computer, nullptr);
        std::unique_ptr<VOR::CDuel> duel = setUp(c.seatPersona);
        ASSERT_NE(duel, nullptr);
        EXPECT_EQ(duel->GetSeat(0)->GetPersona(), fallback) << "the human seat names none, nor does its deck";
        EXPECT_EQ(duel->GetSeat(1)->GetPersona(), c.computer);
        // A pointer comparison: the duel scores with the persona object itself, not with a copy of
        // its weights. The persona must therefore outlive the duel, which holds here because each
        // duel ends with its pass of the loop, before the manager is destroyed.
        EXPECT_EQ(duel->GetScoreWeights(), c.computer);
        // The table index is the life total, and the flag chooses between the allied table (false)
        // and the enemy one (true).
        EXPECT_FLOAT_EQ(duel->GetAILifeTable(false)[20], c.computer->ScoreLifeTotal(20, false));
        EXPECT_FLOAT_EQ(duel->GetAILifeTable(true)[10], c.computer->ScoreLifeTotal(10, true));
        EXPECT_FLOAT_EQ(duel->GetAIWinThreshold(), 0.9f * c.computer->winScore);
        EXPECT_FLOAT_EQ(duel->GetTapWeight(), c.computer->tapping);
    }
    AIPersonalityManager::Destroy();
    // The same name was bound in the first case above, so the null persona can only come from the
    // manager being gone.
    std::unique_ptr<VOR::CDuel> after = setUp(L"KAEL_THORNMERE");
    ASSERT_NE(after, nullptr);
    EXPECT_EQ(after->GetSeat(1)->GetPersona(), nullptr) << "the binder goes with the manager";
}

} // namespace

/*
 * Checks the registry that reads type names from data files and gives them stable numbers, along
 * with the type sets that use those numbers. Fixture tests write small files into scratch folders,
 * mount them as data roots, load, and look at ids, ranges, warnings and sort order. A sub-type's
 * id is the start of its card type's block plus its place in the list, so the order of lines in a
 * file fixes the ids. Later tests cover look-ups during a reload and the tool that derives the
 * sub-type order from sample type lines.
 */
#include "rules/cards/TypeRegistry.h"

#include "engine/data/FileSystem.h"
#include "engine/data/TextTable.h"
#include "engine/system/Language.h"
#include "engine/system/Utf.h"
#include "rules/cards/CardTypeSets.h"
#include "rules/cards/CharacteristicsFakes.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <array>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

namespace fs = std::filesystem;
using VOR::CTypeRegistry;

namespace {

void Write(const fs::path& path, const std::string& text)
{
    fs::create_directories(path.parent_path());
    // Binary mode writes the bytes exactly as given, including line ends and the byte-order mark
    // one test depends on.
    std::ofstream(path, std::ios::binary) << text;
}

// A registry over scratch data roots; the shipped set can be mounted beside them.
class TypeRegistryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/brannoc_types_XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        // Resolves links in the path, so the folder is known by its real name even where /tmp is
        // itself a link.
        m_root = fs::canonical(pattern);
        fs::create_directories(m_root / "empty");
        qv_SetLanguage(QV_LANGUAGE_ENGLISH);
        // Starts from an empty data root with no mounts, so a test sees just the files it mounts
        // itself.
        qv_FileSystem_SetDataRoot((m_root / "empty").string());
        qv_FileSystem_Reset();
    }
    void TearDown() override
    {
        // The mounts go first, before the folders behind them are deleted.
        qv_FileSystem_Reset();
        qv_FileSystem_SetDataRoot("data");
        qv_SetLanguage(QV_LANGUAGE_ENGLISH);
        fs::remove_all(m_root);
    }
    // A data root of its own, searched after those mounted before it.
    fs::path Root(const std::string& name, int order)
    {
        fs::path root = m_root / name;
        fs::create_directories(root / "Specs");
        // 0 means success. The order argument decides which root is read first, and the numbering
        // of names from several roots depends on it.
        EXPECT_EQ(qv_FileSystem_MountFolder(root.string(), "#DATA", order), 0);
        return root;
    }
    void MountShippedSet()
    {
        ASSERT_EQ(qv_FileSystem_MountFolder(std::string(BRANNOC_SOURCE_DIR) + "/data/Data_Core", "#DATA", 0), 0);
    }
    static std::string Lines(const std::string& prefix, int count)
    {
        std::string text;
        // Counts from 0, so 33 lines run from Kind0 to Kind32.
        for (int i = 0; i < count; ++i) text += prefix + std::to_string(i) + "\n";
        return text;
    }
    int32_t Subtype(const wchar_t* name)
    {
        int32_t id = -1;
        // Marks the test as failed if the name isn't known and returns -1, which matches none of
        // the expected ids.
        EXPECT_TRUE(registry.FindSubtypeByName(name, id)) << "missing sub-type";
        return id;
    }

    fs::path m_root;
    CTypeRegistry registry;
};

TEST_F(TypeRegistryTest, PublishesItselfWhileItLives)
{
    EXPECT_EQ(CTypeRegistry::Instance(), &registry);
    {
        // The newest registry takes over the shared instance. When it goes, the instance becomes
        // null and does not fall back to the outer one, so a short-lived second registry takes the
        // published one away.
        CTypeRegistry other;
        EXPECT_EQ(CTypeRegistry::Instance(), &other);
    }
    EXPECT_EQ(CTypeRegistry::Instance(), nullptr);
}

TEST_F(TypeRegistryTest, ReadsTheShippedSetWithTheIdsTheRulesRelyOn)
{
    MountShippedSet();
    registry.LoadAll();
    EXPECT_TRUE(registry.GetLoadWarnings().empty());

    // The ids are the line positions in the shipped file. Rules code uses the same numbers as
    // constants, so inserting or moving a line there would change what cards are.
    const struct {
        const wchar_t* name;
        int32_t id;
    } cardTypes[] = {{L"Artifact", 0}, {L"Creature", 1}, {L"Enchantment", 2}, {L"Instant", 3}, {L"Land", 4}, {L"Starwarden", 5}, {L"Sorcery", 6}, {L"Tribal", 7}, {L"Plane", 8}, {L"Phenomenon", 9}};
    for (const auto& c : cardTypes) {
        int32_t id = -1;
        EXPECT_TRUE(registry.FindTypeByName(c.name, id));
        EXPECT_EQ(id, c.id) << qv_WStrToUtf8(c.name);
    }
    // Each id is the block start plus the line: Drake, first in the creature list, is 1 * 1000 +
    // 0, and Rite, first of the spell list, is 3000.
    const struct {
        const wchar_t* name;
        int32_t id;
    } fixed[] = {{L"Equipment", VOR::SUBTYPE_EQUIPMENT}, {L"Fortification", VOR::SUBTYPE_FORTIFICATION}, {L"Aura", VOR::SUBTYPE_AURA}, {L"Forest", VOR::SUBTYPE_FOREST}, {L"Island", VOR::SUBTYPE_ISLAND}, {L"Mountain", VOR::SUBTYPE_MOUNTAIN}, {L"Plains", VOR::SUBTYPE_PLAINS}, {L"Swamp", VOR::SUBTYPE_SWAMP}, {L"Drake", 1000}, {L"Rite", 3000}};
    for (const auto& c : fixed) EXPECT_EQ(Subtype(c.name), c.id) << qv_WStrToUtf8(c.name);

    int32_t id = -1;
    // Look-ups by name ignore case, hence the small and capital spellings here.
    EXPECT_TRUE(registry.FindSupertypeByName(L"legendary", id));
    EXPECT_EQ(id, VOR::SUPERTYPE_LEGENDARY);
    EXPECT_TRUE(registry.FindSupertypeByName(L"BASIC", id));
    EXPECT_EQ(id, VOR::SUPERTYPE_BASIC);

    // Creature and tribal share the creature block, instant and sorcery the spell block.
    int32_t base = 0, end = 0, base7 = 0, end7 = 0;
    registry.GetSubtypeRange(VOR::CARD_TYPE_CREATURE, base, end);
    registry.GetSubtypeRange(VOR::CARD_TYPE_TRIBAL, base7, end7);
    EXPECT_EQ(base, 1000);
    EXPECT_GT(end, 1000);
    EXPECT_EQ(base7, base);
    EXPECT_EQ(end7, end);
    registry.GetSubtypeRange(VOR::CARD_TYPE_SORCERY, base, end);
    EXPECT_EQ(base, 3000);
    registry.GetSubtypeRange(VOR::CARD_TYPE_LAND, base, end);
    EXPECT_EQ(base, 4000);
    // The end is one past the last id in use, so 4000 to 4010 means ten land sub-types.
    EXPECT_EQ(end, 4010);
    registry.GetSubtypeRange(VOR::CARD_TYPE_PLANE, base, end); // no file: an empty block
    EXPECT_EQ(base, 8000);
    EXPECT_EQ(end, 8000);

    // The English ordering file puts races before classes.
    EXPECT_EQ(registry.GetSubtypeOrder(Subtype(L"Drake")), 1);
    EXPECT_EQ(registry.GetSubtypeOrder(Subtype(L"Warrior")), 2);
    EXPECT_TRUE(registry.CompareSubtypeOrder(Subtype(L"Drake"), Subtype(L"Warrior")));
    EXPECT_FALSE(registry.CompareSubtypeOrder(Subtype(L"Warrior"), Subtype(L"Drake")));

    // Loading again over the same files changes no id and finds no repeated name.
    const size_t subtypes = registry.GetSubtypeCount();
    // A second load must replace the first. If it added to it, the same names would be reported as
    // repeated.
    registry.LoadAll();
    EXPECT_TRUE(registry.GetLoadWarnings().empty());
    EXPECT_EQ(registry.GetSubtypeCount(), subtypes);
    EXPECT_EQ(Subtype(L"Swamp"), VOR::SUBTYPE_SWAMP);
}

TEST_F(TypeRegistryTest, UnknownNamesAndIdsFindNothing)
{
    MountShippedSet();
    registry.LoadAll();
    // An arbitrary value that must survive: a failed look-up returns false and leaves the output
    // alone, as the check after the three calls shows.
    int32_t id = 77;
    EXPECT_FALSE(registry.FindTypeByName(L"Goblinoid", id));
    EXPECT_FALSE(registry.FindSubtypeByName(L"", id));
    // A name has to match in full; a leading part of Legendary isn't enough.
    EXPECT_FALSE(registry.FindSupertypeByName(L"Legend", id));
    EXPECT_EQ(id, 77);
    EXPECT_EQ(registry.GetTypeName(40), L"");
    EXPECT_EQ(registry.GetSubtypeName(1999), L"");
    EXPECT_EQ(registry.GetSupertypeName(-1), L"");
    // Unlike the failed look-ups, a range asked for an unknown type does write its outputs, as an
    // empty range at 0.
    int32_t base = 5, end = 5;
    registry.GetSubtypeRange(31, base, end);
    EXPECT_EQ(base, 0);
    EXPECT_EQ(end, 0);
    // A sub-type in the registry sorts before one that is not; one that is not before nothing.
    EXPECT_TRUE(registry.CompareSubtypeOrder(1000, 1999));
    EXPECT_FALSE(registry.CompareSubtypeOrder(1999, 1000));
    // Two unknown ids are equal in order. Answering true both ways round would break the strict
    // ordering that a sort needs.
    EXPECT_FALSE(registry.CompareSubtypeOrder(1998, 1999));

    registry.Clear();
    EXPECT_EQ(registry.GetCardTypeCount(), 0u);
    EXPECT_EQ(registry.GetSubtypeCount(), 0u);
    EXPECT_FALSE(registry.FindTypeByName(L"Creature", id));
}

TEST_F(TypeRegistryTest, ThirtyThreeCardTypesRefuseTheSurplus)
{
    fs::path root = Root("a", 0);
    Write(root / "Specs/Card_Types.txt", Lines("Kind", 33));
    registry.LoadCardTypes();
    // Room for 32 types, ids 0 to 31, which is also the number of bits in the mask of CCardType.
    // The 33rd name is dropped with a warning.
    EXPECT_EQ(registry.GetCardTypeCount(), 32u);
    int32_t id = -1;
    EXPECT_TRUE(registry.FindTypeByName(L"Kind31", id));
    EXPECT_EQ(id, 31);
    EXPECT_FALSE(registry.FindTypeByName(L"Kind32", id));
    ASSERT_EQ(registry.GetLoadWarnings().size(), 1u);
    EXPECT_NE(registry.GetLoadWarnings()[0].find("Kind32"), std::string::npos);
    // Registering by hand meets the same limit and reports it through NO_ID.
    EXPECT_EQ(registry.RegisterCardType(L"Another"), CTypeRegistry::NO_ID);
}

TEST_F(TypeRegistryTest, AThousandAndOneSubtypesRefuseTheSurplus)
{
    fs::path root = Root("a", 0);
    Write(root / "Specs/Card_Types.txt", "Gear\nCreature\nCharm\n");
    // Creature stands at position 1, so its block runs from 1000 to 1999. Race0 to Race999 fill
    // it, and Race1000 would need 2000, the first id of the next block.
    Write(root / "Specs/Creature_Types.txt", Lines("Race", 1001));
    Write(root / "Specs/Charm_Types.txt", "Ward\n");
    registry.LoadAll();
    int32_t base = 0, end = 0;
    registry.GetSubtypeRange(1, base, end);
    EXPECT_EQ(base, 1000);
    EXPECT_EQ(end, 2000);
    EXPECT_EQ(registry.GetSubtypeName(1999), L"Race999");
    int32_t id = -1;
    EXPECT_FALSE(registry.FindSubtypeByName(L"Race1000", id));
    // The next block is untouched by the surplus.
    EXPECT_EQ(Subtype(L"Ward"), 2000);
    // One warning for the one refused name.
    ASSERT_EQ(registry.GetLoadWarnings().size(), 1u);
    EXPECT_NE(registry.GetLoadWarnings()[0].find("Race1000"), std::string::npos);
}

TEST_F(TypeRegistryTest, RepeatedNamesKeepTheFirstAndWarn)
{
    fs::path root = Root("a", 0);
    // The second "basic" differs in case alone and is refused without using up a number, so
    // Ancient gets 2 and not 3.
    Write(root / "Specs/SuperTypes.txt", "Basic\nLegendary\nbasic\nAncient\n");
    Write(root / "Specs/Card_Types.txt", "Gear\nCreature\n");
    Write(root / "Specs/Creature_Types.txt", "Drake\nBeast\nDRAKE\nBat\n");
    // Position 0 reads the file its own name forms; a name may also stand in another block.
    Write(root / "Specs/Gear_Types.txt", "Drake\nCog\n");
    registry.LoadAll();
    int32_t id = -1;
    EXPECT_TRUE(registry.FindSupertypeByName(L"Ancient", id));
    EXPECT_EQ(id, 2);
    EXPECT_EQ(registry.GetSupertypeName(0), L"Basic");
    // DRAKE is skipped in the same way, so Bat follows Beast directly: 1000, 1001, 1002.
    EXPECT_EQ(registry.GetSubtypeName(1002), L"Bat");
    EXPECT_EQ(registry.GetSubtypeName(0), L"Drake");
    EXPECT_EQ(registry.GetSubtypeName(1), L"Cog");
    // One warning for basic and one for DRAKE. Drake in the Gear list isn't counted, because names
    // need to be unique only within a block.
    EXPECT_EQ(registry.GetLoadWarnings().size(), 2u);
    // Registering a known name again returns the id it already has.
    EXPECT_EQ(registry.RegisterSupertype(L"LEGENDARY"), 1);
}

TEST_F(TypeRegistryTest, FilesInSeveralRootsContinueOneNumbering)
{
    fs::path first = Root("core", 0);
    fs::path second = Root("pack", 5);
    Write(first / "Specs/Card_Types.txt", "Gear\nCreature\n");
    // The literal is split after the mark because a hex escape runs on through hex digits: joined
    // up, the D of Drake would become part of the last escape.
    Write(first / "Specs/Creature_Types.txt", "\xEF\xBB\xBF"
                                              "Drake\nBeast\n");
    // The file name differs in case and is still found. Its root has order 5, so its names come
    // after the two from the core root.
    Write(second / "Specs/creature_types.TXT", "Marrowkin\n");
    registry.LoadAll();
    EXPECT_TRUE(registry.GetLoadWarnings().empty());
    EXPECT_EQ(Subtype(L"Drake"), 1000); // the byte-order mark is not part of the name
    EXPECT_EQ(Subtype(L"Beast"), 1001);
    EXPECT_EQ(Subtype(L"Marrowkin"), 1002);
}

// The kept basic land ids answer what a look-up by name answers, through loads, repeated
// names in other blocks, a missing type and a clear.
TEST_F(TypeRegistryTest, BasicLandSubtypesAreWhatTheLookUpByNameFinds)
{
    // The reference answer: five separate look-ups in the order Plains, Island, Swamp, Mountain,
    // Forest, with -1 for a name that isn't found.
    auto lookedUp = [&]() {
        std::array<int32_t, 5> ids = {-1, -1, -1, -1, -1};
        const wchar_t* const names[5] = {L"Plains", L"Island", L"Swamp", L"Mountain", L"Forest"};
        for (size_t i = 0; i < 5; ++i)
            if (!registry.FindSubtypeByName(names[i], ids[i])) ids[i] = -1;
        return ids;
    };
    // Holds before anything is loaded too, when all five are -1.
    EXPECT_EQ(registry.GetBasicLandSubtypes(), lookedUp());
    fs::path root = Root("lands", 0);
    Write(root / "Specs/Card_Types.txt", "Gear\nCreature\nEnchantment\nInstant\nLand\n");
    Write(root / "Specs/Creature_Types.txt", "Drake\nFOREST\nswamp\n"); // the lower ids of these names
    Write(root / "Specs/Land_Types.txt", "Plains\nForest\nSwamp\nMountain\n");
    registry.LoadAll();
    const std::array<int32_t, 5> ids = registry.GetBasicLandSubtypes();
    EXPECT_EQ(ids, lookedUp());
    // The lowest id wins when a name stands in several blocks: Forest is 1001 and Swamp 1002 from
    // the creature list, not 4001 and 4002. Plains and Mountain come from the land list, and
    // Island is in no file.
    EXPECT_EQ(ids, (std::array<int32_t, 5>{4000, -1, 1002, 4003, 1001}));
    EXPECT_EQ(VOR::BasicLandSubtypes(), ids);
    registry.LoadAll(); // again over the same files
    EXPECT_EQ(registry.GetBasicLandSubtypes(), ids);
    registry.Clear();
    // A clear has to reset the kept ids as well, or they would outlive the names they stand for.
    EXPECT_EQ(registry.GetBasicLandSubtypes(), (std::array<int32_t, 5>{-1, -1, -1, -1, -1}));

    // Unmounts the scratch root first; otherwise its files would be read together with the shipped
    // ones.
    qv_FileSystem_Reset();
    MountShippedSet();
    registry.LoadAll();
    EXPECT_EQ(registry.GetBasicLandSubtypes(), lookedUp());
    EXPECT_EQ(registry.GetBasicLandSubtypes(),
              (std::array<int32_t, 5>{VOR::SUBTYPE_PLAINS, VOR::SUBTYPE_ISLAND, VOR::SUBTYPE_SWAMP, VOR::SUBTYPE_MOUNTAIN,
                                      VOR::SUBTYPE_FOREST}));
}

TEST_F(TypeRegistryTest, EightCardTypesShareTheirBlocksByPosition)
{
    fs::path root = Root("a", 0);
    Write(root / "Specs/Card_Types.txt", "T0\nT1\nT2\nT3\nT4\nT5\nT6\nT7\n");
    // Positions 1 and 7 read the creature file and 3 and 6 the spell file, whatever the types are
    // called. T0 and T5 read files formed from their own names.
    Write(root / "Specs/Creature_Types.txt", "C0\nC1\n");
    Write(root / "Specs/Spell_Types.txt", "S0\n");
    Write(root / "Specs/T0_Types.txt", "Z0\nZ1\nZ2\n");
    Write(root / "Specs/T5_Types.txt", "F0\n");
    registry.LoadAll();
    const struct {
        // Sharing shows as equal ranges: type 7 gets 1000 to 1002 like type 1, and type 6 gets
        // 3000 to 3001 like type 3. T2 and T4 have no file, so base and end are equal.
        int32_t type, base, end;
    } cases[] = {{0, 0, 3}, {1, 1000, 1002}, {2, 2000, 2000}, {3, 3000, 3001}, {4, 4000, 4000}, {5, 5000, 5001}, {6, 3000, 3001}, {7, 1000, 1002}};
    for (const auto& c : cases) {
        int32_t base = -1, end = -1;
        registry.GetSubtypeRange(c.type, base, end);
        EXPECT_EQ(base, c.base) << c.type;
        EXPECT_EQ(end, c.end) << c.type;
    }
    EXPECT_TRUE(registry.GetLoadWarnings().empty());
}

TEST_F(TypeRegistryTest, OrderingFileNamesFollowTheLanguage)
{
    // The last row uses a number with no ordering file of its own and expects the English name as
    // fallback.
    const struct {
        int language;
        const char* name;
    } cases[] = {{QV_LANGUAGE_ENGLISH, "SubtypeOrderingData_en-US.txt"}, {QV_LANGUAGE_FRENCH, "SubtypeOrderingData_fr-FR.txt"}, {QV_LANGUAGE_GERMAN, "SubtypeOrderingData_de-DE.txt"}, {QV_LANGUAGE_SPANISH, "SubtypeOrderingData_es-ES.txt"}, {QV_LANGUAGE_ITALIAN, "SubtypeOrderingData_it-IT.txt"}, {QV_LANGUAGE_JAPANESE, "SubtypeOrderingData_jp-JA.txt"}, {QV_LANGUAGE_KOREAN, "SubtypeOrderingData_ko-KR.txt"}, {QV_LANGUAGE_RUSSIAN, "SubtypeOrderingData_ru-RU.txt"}, {QV_LANGUAGE_PORTUGUESE, "SubtypeOrderingData_pt-BR.txt"}, {7, "SubtypeOrderingData_en-US.txt"}};
    for (const auto& c : cases) {
        qv_SetLanguage(c.language);
        EXPECT_EQ(CTypeRegistry::GetOrderingFileName(), c.name);
    }
}

TEST_F(TypeRegistryTest, OrderingLinesAreReadAsTheirFormatSays)
{
    fs::path root = Root("a", 0);
    Write(root / "Specs/Card_Types.txt", "Gear\nCreature\n");
    Write(root / "Specs/Creature_Types.txt", "Drake\nBeast\nBat\nGolem\nSpirit\n");
    // A line without a comma and a line for an unregistered name are passed over. The number may
    // follow a blank and may be negative; reading stops at the first character that isn't part of
    // it, so 12abc gives 12 and x7 gives 0.
    Write(root / "Specs/SubtypeOrderingData_de-DE.txt",
          "Drake,5\nno comma here\nbeast,9\nBat, -1\nGolem,x7\nSpirit,12abc\nUnknown,3\n");
    // Has to be set before the load, because it selects the German file written above.
    qv_SetLanguage(QV_LANGUAGE_GERMAN);
    registry.LoadAll();
    EXPECT_EQ(registry.GetSubtypeOrder(1000), 5);
    EXPECT_EQ(registry.GetSubtypeOrder(1001), 0); // names match with case
    EXPECT_EQ(registry.GetSubtypeOrder(1002), -1);
    EXPECT_EQ(registry.GetSubtypeOrder(1003), 0);
    EXPECT_EQ(registry.GetSubtypeOrder(1004), 12);
    // A language without a file leaves every value 0.
    qv_SetLanguage(QV_LANGUAGE_FRENCH);
    // Loading the order again first forgets the old values: Drake drops from 5 to 0 although the
    // French file doesn't exist.
    registry.LoadSubtypeOrder();
    EXPECT_EQ(registry.GetSubtypeOrder(1000), 0);
}

// ---- the type sets ------------------------------------------------------------------------------

TEST(CardTypeSets, CardTypeMaskAndPermanents)
{
    VOR::CCardType types;
    // An empty set has no permanent type and so is not a permanent.
    EXPECT_FALSE(types.IsPermanent());
    types.AddType(VOR::CARD_TYPE_INSTANT);
    types.AddType(VOR::CARD_TYPE_TRIBAL);
    EXPECT_FALSE(types.IsPermanent());
    types.AddType(31);
    types.AddType(32); // no such bit
    // Numbers outside 0 to 31 are ignored. The mask check below shows that 32 and -1 leave no bit
    // behind.
    types.AddType(-1);
    EXPECT_EQ(types.GetMask(), (1u << 3) | (1u << 7) | (1u << 31));
    EXPECT_FALSE(types.HasType(32));
    EXPECT_EQ(types.GetFlag(3), 1);
    // The permanent types by number: artifact, creature, enchantment, land and the one at position
    // 5.
    for (int32_t permanent : {0, 1, 2, 4, 5}) {
        VOR::CCardType one;
        one.AddType(permanent);
        EXPECT_TRUE(one.IsPermanent()) << permanent;
    }
    VOR::CCardType empty, creature;
    creature.AddType(VOR::CARD_TYPE_CREATURE);
    // An empty set counts as meeting any other, while two filled sets need a type in common.
    EXPECT_TRUE(empty.Intersects(creature));
    EXPECT_FALSE(creature.Intersects(types));
    types.RemoveType(3);
    EXPECT_EQ(types.GetFlag(3), 0);
}

TEST(CardTypeSets, EveryCreatureFlagAndOwnerTypesGovernAdding)
{
    VOR::CSubType free;
    free.SetAllCreatureTypes(true);
    // The flag stands for the whole creature block: 1500 lies in 1000 to 1999, and 2000 already
    // belongs to the next type.
    EXPECT_TRUE(free.HasType(1500));
    EXPECT_FALSE(free.HasType(2000));
    free.AddSubtype(1500); // already counts as present
    EXPECT_TRUE(free.GetList().empty());
    free.AddSubtype(2001); // no owner: anything goes
    EXPECT_EQ(free.GetList(), std::vector<int32_t>{2001});

    // With an owner, a sub-type is accepted only if the owner's current types allow its block.
    // This owner is a creature, so 2001 from the enchantment block is turned away.
    vortest::FakeOwner owner;
    VOR::CCardCharacteristics current;
    auto types = std::make_unique<VOR::CCardType>();
    types->AddType(VOR::CARD_TYPE_CREATURE);
    current.AdoptCardType(std::move(types));
    owner.current = &current;
    VOR::CSubType owned(&owner);
    owned.AddSubtype(2001); // the owner is no enchantment
    owned.AddSubtype(1004);
    owned.AddSubtype(1002);
    EXPECT_EQ(owned.GetList(), (std::vector<int32_t>{1004, 1002}));
    // The list keeps the order of adding, here 1004 before 1002, while GetIds gives the same ids
    // sorted.
    EXPECT_EQ(owned.GetIds(), (std::set<int32_t>{1002, 1004}));
    EXPECT_EQ(owner.changedMarks, 0); // native operations never mark
}

TEST(CardTypeSets, RemoveAllOfTypeClearsItsBlockAndItsFlags)
{
    VOR::CSubType set;
    // Chosen so that all the fast flags are on at the start, with 4999 and 5000 on either side of
    // a block's end.
    for (int32_t id : {1, 2, 2000, 3001, 4000, 4001, 4002, 4006, 4007, 4009, 4999, 5000}) set.AddSubtype(id);
    for (int i = 0; i < VOR::CSubType::FAST_FLAG_COUNT; ++i) EXPECT_EQ(set.GetFastFlag(i), 1) << i;
    // 3001 has no fast flag, so removing the spell block leaves the flags as they were.
    set.RemoveAllOfType(3);
    EXPECT_FALSE(set.HasType(3001));
    for (int i = 0; i < VOR::CSubType::FAST_FLAG_COUNT; ++i) EXPECT_EQ(set.GetFastFlag(i), 1) << i;
    set.RemoveAllOfType(4);
    // Everything from 4000 to 4999 is gone and 5000 stays. The flags from 3 upward belonged to
    // that block and are cleared with it.
    EXPECT_EQ(set.GetList(), (std::vector<int32_t>{1, 2, 2000, 5000}));
    for (int i = 3; i < VOR::CSubType::FAST_FLAG_COUNT; ++i) EXPECT_EQ(set.GetFastFlag(i), 0) << i;
    EXPECT_EQ(set.GetFastFlag(2), 1);
    set.RemoveAllOfType(0);
    EXPECT_EQ(set.GetFastFlag(0), 0);
    EXPECT_EQ(set.GetFastFlag(1), 0);
    set.SetAllCreatureTypes(true);
    // Removing the creature block must clear the every-creature flag too, or the set would still
    // count as having all those types.
    set.RemoveAllOfType(1);
    EXPECT_FALSE(set.HasAllCreatureTypes());
}

TEST(CardTypeSets, EqualitySharingAndAssignment)
{
    VOR::CSubType a, b;
    a.AddSubtype(1003);
    a.AddSubtype(4001);
    b.AddSubtype(4001);
    b.AddSubtype(1003);
    EXPECT_TRUE(a.Equals(b)); // the order added does not count
    VOR::CSubType creatureOnly, every;
    creatureOnly.AddSubtype(1200);
    every.SetAllCreatureTypes(true);
    // The flag meets any creature sub-type, whichever of the two sets is asked; a set with nothing
    // in it shares nothing, even with the flag.
    EXPECT_TRUE(every.SharesAny(creatureOnly));
    EXPECT_TRUE(creatureOnly.SharesAny(every));
    EXPECT_FALSE(VOR::CSubType().SharesAny(every));
    VOR::CSubType copy(&*std::make_unique<vortest::FakeOwner>());
    copy.Assign(a);
    EXPECT_EQ(copy.GetList(), a.GetList());
    EXPECT_EQ(copy.GetFastFlag(3), 1);

    VOR::CSupertype s, t;
    s.AddSupertype(VOR::SUPERTYPE_LEGENDARY);
    s.AddSupertype(3);
    EXPECT_EQ(s.GetFlag(1), 1);
    EXPECT_FALSE(s.Equals(t));
    t.AddSupertype(3);
    EXPECT_TRUE(s.SharesAny(t));
    // After this both sets hold just super-type 3 and compare equal.
    s.RemoveSupertype(1);
    EXPECT_EQ(s.GetFlag(1), 0);
    EXPECT_TRUE(s.Equals(t));
}

// Loading while other threads look names up: each lookup sees the registry between two changes,
// never in the middle of one, and ids never move between loads of the same files.
TEST_F(TypeRegistryTest, LookupsRunWhileTheRegistryReloads)
{
    MountShippedSet();
    registry.LoadAll();
    // Both values are touched by two threads, so they are atomic.
    std::atomic<bool> stop{false};
    std::atomic<int> oddAnswers{0};
    std::thread reader([&] {
        // The count bounds the loop, so the reader ends even if stop is never seen.
        for (int i = 0; i < 200000 && !stop.load(); ++i) {
            int32_t id = -1;
            // Finding nothing is allowed, because the writer empties the registry between loads.
            // What counts as odd is a found name with the wrong id.
            if (registry.FindSubtypeByName(L"Forest", id) && id != VOR::SUBTYPE_FOREST) ++oddAnswers;
            const std::wstring name = registry.GetTypeName(1);
            if (!name.empty() && name != L"Creature") ++oddAnswers;
        }
    });
    // Clear and LoadAll are separate calls, so the reader can also meet the registry while it is
    // empty.
    for (int i = 0; i < 20; ++i) {
        registry.Clear();
        registry.LoadAll();
    }
    // Set before the join, so the reader ends early instead of running through its remaining
    // rounds.
    stop = true;
    reader.join();
    EXPECT_EQ(oddAnswers.load(), 0);
}

// ---- the ordering tool ----------------------------------------------------------------------------

class OrderingToolTest : public TypeRegistryTest {
protected:
    void SetUp() override
    {
        TypeRegistryTest::SetUp();
        fs::path root = Root("a", 0);
        Write(root / "Specs/Card_Types.txt", "Gear\nCreature\n");
        // The ids used below follow from this list: Drake 1000, Warrior 1001, Knight 1002, Élan
        // 1003, Bat 1004.
        Write(root / "Specs/Creature_Types.txt", "Drake\nWarrior\nKnight\nÉlan\nBat\n");
        registry.LoadAll();
        qv_TextTable_Destroy();
        qv_TextTable_Create(QV_LANGUAGE_ENGLISH);
        qv_TextTable_AddText(qv_TextTable_Instance(), L"SUBTYPE_SEPARATOR", L" ");
        const std::pair<const wchar_t*, const wchar_t*> texts[] = {{L"CARD_SUBTYPE_DRAKE", L"Drake"},
                                                                   {L"CARD_SUBTYPE_WARRIOR", L"Warrior"},
                                                                   {L"CARD_SUBTYPE_KNIGHT", L"Knight"},
                                                                   {L"CARD_SUBTYPE_ÉLAN", L"Élan"},
                                                                   {L"CARD_SUBTYPE_BAT", L"Bat"}};
        for (auto& [key, text] : texts) qv_TextTable_AddText(qv_TextTable_Instance(), key, text);
    }
    void TearDown() override
    {
        // Undone in reverse order: the text table made here goes first, then the base fixture
        // clears the file system and folders.
        qv_TextTable_Destroy();
        TypeRegistryTest::TearDown();
    }
    CTypeRegistry::SubtypeLinkGraph graph;
};

TEST_F(OrderingToolTest, LinesMakeLinksAndOppositeLinksLoseOne)
{
    registry.AddReferenceLine(graph, L"drake warrior");
    registry.AddReferenceLine(graph, L"Warrior Drake Unknown");
    // A link is stored with the later sub-type under the id of the earlier one, and its value
    // counts how often that order was seen.
    EXPECT_EQ(graph[1001].links[1000], 1); // warrior after drake
    EXPECT_EQ(graph[1000].links[1001], 1);
    registry.RemoveReflexiveLinks(graph);
    // Both directions were seen once, so neither is stronger. The test asks just that one of them
    // is left, not which.
    EXPECT_EQ(graph[1000].links.size() + graph[1001].links.size(), 1u);
}

TEST_F(OrderingToolTest, SelfLinksGoAndTheWeakestLinkOfACycleIsCut)
{
    registry.AddReferenceLine(graph, L"Bat Bat");
    // The same word twice makes a sub-type follow itself, a link that the removal below must
    // clear.
    EXPECT_EQ(graph[1004].links[1004], 1);
    // X -> Y 3 times, Y -> Z once, Z -> X twice.
    for (int i = 0; i < 3; ++i) registry.AddReferenceLine(graph, L"Warrior Drake");
    registry.AddReferenceLine(graph, L"Knight Warrior");
    for (int i = 0; i < 2; ++i) registry.AddReferenceLine(graph, L"Drake Knight");
    // The lines form a loop: drake after warrior 3 times, warrior after knight once, knight after
    // drake twice. Cutting the link with the lowest count breaks the loop and keeps the orders
    // seen more often.
    registry.RemoveReflexiveLinks(graph);
    EXPECT_TRUE(graph[1004].links.empty());
    EXPECT_EQ(graph[1000].links.count(1001), 1u);
    EXPECT_EQ(graph[1001].links.count(1002), 0u); // the link seen once
    EXPECT_EQ(graph[1002].links.count(1000), 1u);
    // Comes after the removal, because levels can only be counted once no loop is left.
    registry.ComputeSubtypeOrder(graph);
    EXPECT_EQ(registry.GetSubtypeOrder(1001), 0); // levels: warrior 0, drake 1, knight 2
    EXPECT_EQ(registry.GetSubtypeOrder(1000), 1);
    EXPECT_EQ(registry.GetSubtypeOrder(1002), 2);
}

TEST_F(OrderingToolTest, GeneratedOrderingRoundTripsThroughItsFile)
{
    fs::path root = m_root / "a";
    Write(root / "SubtypesRef.xml",
          "<?xml version=\"1.0\"?>\n<Workbook xmlns=\"urn:schemas-microsoft-com:office:spreadsheet\">"
          "<Worksheet><Table>"
          "<Row><Cell><Data>English</Data></Cell></Row>"
          "<Row><Cell><Data>Drake Warrior</Data></Cell></Row>"
          "<Row><Cell><Data>Élan Knight</Data></Cell></Row>"
          "<Row><Cell><Data>Drake Knight</Data></Cell></Row>"
          "<Row></Row>"
          "</Table></Worksheet></Workbook>\n");
    // Uses the ordering file name for the current language, so that LoadSubtypeOrder finds the
    // written file again.
    const fs::path out = root / "Specs" / CTypeRegistry::GetOrderingFileName();
    ASSERT_TRUE(registry.LoadSubtypeReferences(out.string()));
    // Warrior and Knight both follow Drake, and Knight follows Élan too, so both are at level 1,
    // while Drake follows nothing and is at 0.
    EXPECT_EQ(registry.GetSubtypeOrder(1001), 1);
    EXPECT_EQ(registry.GetSubtypeOrder(1002), 1);
    EXPECT_EQ(registry.GetSubtypeOrder(1000), 0);
    // Differs from anything the sample lines give Élan, so reading 4 back proves that the value
    // went through the file.
    registry.SetSubtypeOrder(L"Élan", 4);
    ASSERT_TRUE(registry.WriteSubtypeOrder(out.string()));
    registry.LoadSubtypeOrder();
    EXPECT_EQ(registry.GetSubtypeOrder(1003), 4); // a name beyond ASCII reads back
    EXPECT_EQ(registry.GetSubtypeOrder(1002), 1);
    // Bat occurs in no sample line, so its value is 0.
    EXPECT_EQ(registry.GetSubtypeOrder(1004), 0);
}

} // namespace

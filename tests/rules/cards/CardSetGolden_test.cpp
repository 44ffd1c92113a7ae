// The golden listing of the core card set as it ships under data/Data_Core: every card is
// loaded through its data set in full mode, without a single warning, and its listing (key,
// text keys and English texts, rarity, types by name, power and toughness, cost, colour, scores,
// token registrations, type line, abilities) must match the listing below. A change to a card
// file shows here as a diff; regenerate with BRANNOC_PRINT_GOLDEN=<file> (the listing is written there) and
// review the difference before taking it.
#include "engine/data/FileSystem.h"
#include "engine/data/TextTable.h"
#include "engine/system/Language.h"
#include "engine/system/Strings.h"
#include "engine/system/Utf.h"
#include "rules/cards/CardSpec.h"
#include "rules/cards/DataLoader.h"
#include "rules/cards/DataSet.h"
#include "rules/cards/TypeLine.h"
#include "rules/cards/TypeRegistry.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

using namespace VOR;

namespace {

// Turns each loaded card spec into a block of text and compares the joined blocks with one long
// string literal, then loads cards singly in three load modes. A fixture sets up the file system,
// text table, type registry and data sets before each test and undoes this afterwards. The helpers
// that print texts and type names read that shared state, so they work only between SetUp and
// TearDown. The first test brings cards in through a data set and checks that releasing it drops
// them; the second asks the loader directly.
const std::string CORE = std::string(BRANNOC_SOURCE_DIR) + "/data/Data_Core";

// The listing is a narrow string while keys, texts and type names are wide, so each of those
// passes through here. UTF-8 keeps characters outside ASCII, such as the long dash in "Creature —
// Warrior", equal to the bytes of the literal they are compared with.
std::string N(const std::wstring& text) { return qv_WStrToUtf8(text); }

// Looks the key up in the text table that SetUp created. An empty key is not looked up and gives
// "-", so a card with no such text still prints a complete line: SAPLING_TOKEN has no flavour key
// and prints "flavour  = -", with nothing between the two spaces.
std::string Text(const std::wstring& key) { return key.empty() ? std::string("-") : N(qv_TextTable_Find(key)); }

// Indexed by zone number, so the order of the names is the meaning: 1 is battlefield, 4 graveyard,
// 5 hand, 9 plane. Only the scores line uses these names. Ability lines print the bare number,
// because an ability can carry a zone with no name here, such as the 15 on the Kicker ability of
// EMBERLASH_VOLLEY. If CARD_ZONE_SLOTS grows, add a name too, since missing initialisers become
// null pointers.
const char* const ZONE_NAMES[CARD_ZONE_SLOTS] = {"any", "battlefield", "exile", "library", "graveyard", "hand",
                                                 "stack", "ceased", "planedeck", "plane", "command", "transition"};
// Indexed directly by an ability's kind, so the order must follow the kind values and a kind must
// lie between 0 and 5. A new kind needs its name added here before a card that uses it can be
// listed.
const char* const KIND_NAMES[6] = {"static", "triggered", "activated", "spell", "utility", "mana"};

// Joins the names of a set of ids with commas. The caller passes the registry method that turns an
// id into a name, so one loop serves both supertypes and subtypes, whose ids are looked up by
// different methods. The registry must already be loaded when this runs.
std::string Names(const std::set<int32_t>& ids, std::wstring (CTypeRegistry::*name)(int32_t) const)
{
    // The string itself tells whether a name has been written yet: while it is empty no comma goes
    // in front, so one id gives "Warrior" and two give "Treefolk,Knight" with no comma at either
    // end.
    std::string out;
    // A std::set yields its ids in ascending order, so names come out by id and not in the order a
    // card file gives them. That is why VESSA_GROVE_WARDEN lists Treefolk before Knight.
    // Renumbering types would therefore reorder this part of the listing even with no card
    // changed.
    for (int32_t id : ids) out += (out.empty() ? "" : ",") + N((CTypeRegistry::Instance()->*name)(id));
    // A dash stands for an empty set, so the field never ends in a bare equals sign. Cards without
    // supertypes show "supertypes=-".
    return out.empty() ? "-" : out;
}

// Does for card types what Names does for the other two, but the card types are asked about one id
// at a time through HasType instead of being handed over as a set of ids.
std::string CardTypes(const CCardType* types)
{
    // Stays empty when the pointer is null or no tested type is present; both cases end as "-".
    std::string out;
    // Tries ids 0 to 31 in ascending order, so the output order is fixed by the ids: an artifact
    // creature prints "Artifact,Creature". A type with an id of 32 or more would not be printed,
    // so this bound must grow with the ids in use. The null test sits in the loop body, so a null
    // pointer runs through all 32 turns and adds nothing.
    for (int32_t id = 0; id < 32; ++id)
        if (types && types->HasType(id)) out += (out.empty() ? "" : ",") + N(CTypeRegistry::Instance()->GetTypeName(id));
    // A card with no types is printed as "-" so that the loss of a type shows as a changed value
    // and not as a field that merely looks cut off.
    return out.empty() ? "-" : out;
}

// Writes one letter for each colour the card has, without separators. The argument is the card's
// own colour value and not its mana cost, and the two can differ: SAPLING_TOKEN has no cost and
// still lists colour=G.
std::string Colours(const CColour& colour)
{
    // The question mark only fills index 0, because colours are numbered from 1. Colour 1 then
    // picks W and colour 5 picks G without any subtraction.
    static const char letters[] = "?WUBRG";
    std::string out;
    // Walking 1 to 5 fixes the letter order whatever order the cost uses. A {2}{W}{G} card tests
    // true for 1 and 5 and gives "WG"; a {1}{R/G} card tests true for 4 and 5 and gives "RG".
    for (int32_t c = 1; c <= 5; ++c)
        if (colour.HasColour(c)) out += letters[c];
    // No colour is spelled out as a word, since lands and cards such as BRASSWORK_SENTINEL, with
    // cost {3}, would otherwise leave the field blank.
    return out.empty() ? "colourless" : out;
}

// Formats a score so that whole values carry no decimals, which keeps the listing short and
// stable: 160.0f prints as "160" and 2.5f as "2.5". Streaming std::to_string instead would write
// "160.000000" and change every score in the golden text.
std::string Number(float value)
{
    // The longest text %g can give for a double at its default precision, with sign and exponent,
    // is well under 32 characters, so the result is not cut short.
    char buffer[32];
    // %g keeps six significant digits and drops trailing zeros. Two scores that differ only beyond
    // the sixth digit print alike, so such a change would not show in the listing.
    std::snprintf(buffer, sizeof buffer, "%g", double(value));
    return buffer;
}

// Builds the block for one card: a CARD line at the left margin, then lines indented by two
// spaces. Each fact has its own label and a fixed place, and fields without a value print a
// marker, so a changed card alters few lines of the comparison. Token and ability lines are the
// exception and appear only when the card has them. Any change to a label, space or order here
// changes every block and means taking a new golden text.
std::string Listing(const CCardSpec& spec)
{
    // Held by reference, so it is good only while the spec is alive. The caller keeps the spec for
    // the whole call, and the returned string holds no link to it.
    const CCardCharacteristics& ch = spec.GetCharacteristics();
    std::ostringstream out;
    // The key and the card name are both printed, though they agree in the listing below, so that
    // a change to just one of them is seen. The word " token" is added only for tokens; other
    // cards have nothing after the rarity.
    out << "CARD " << N(spec.GetKey()) << " name=" << spec.GetCardName() << " orrery=" << spec.GetOrreryNumber()
        << " rarity=" << spec.GetRarity() << (spec.IsToken() ? " token" : "") << "\n";
    // Prints the key together with the text found for it. A renamed key and a reworded text
    // therefore give different changes in the listing, and a key whose text has gone cannot pass
    // unnoticed.
    out << "  title " << N(spec.GetTitleKey()) << " = " << Text(spec.GetTitleKey()) << "\n";
    // This is the type line as written in the text table. It is kept apart from the built one
    // printed below, which comes from the card's types, so the two can be compared by eye in each
    // block.
    out << "  typeline " << N(spec.GetTypeLineKey()) << " = " << Text(spec.GetTypeLineKey()) << "\n";
    // Flavour is the one text that a card in the listing does without: the token's key is empty,
    // and Text then supplies the dash.
    out << "  flavour " << N(spec.GetFlavourKey()) << " = " << Text(spec.GetFlavourKey()) << "\n";
    // Filled in by BuildTypeLine, which takes its result as an output argument.
    std::wstring built;
    // Puts the type line together from the characteristics alone, without the card's own type line
    // key. For VESSA_GROVE_WARDEN the supertype Legendary, the type Creature and the subtypes
    // Treefolk and Knight become "Legendary Creature — Treefolk Knight", the same words as its
    // written type line.
    BuildTypeLine(ch, built);
    out << "  built type line = " << N(built) << "\n";
    // The raw type data behind the built line, shown so that a wrong built line can be traced
    // either to the data or to the building of it. Supertypes and subtypes are followed straight
    // through their pointers and so must not be null; only CardTypes accepts a null pointer.
    out << "  types=" << CardTypes(ch.GetCardType())
        << " supertypes=" << Names(ch.GetSupertype()->GetIds(), &CTypeRegistry::GetSupertypeName)
        << " subtypes=" << Names(ch.GetSubType()->GetIds(), &CTypeRegistry::GetSubtypeName) << "\n";
    out << "  pt=" << (ch.IsPowerVariable() ? "*" : std::to_string(ch.GetRawPower())) << "/"
        << (ch.IsToughnessVariable() ? "*" : std::to_string(ch.GetRawToughness()));
    // Kept as a reference to save repeating the lookup; the text form and both totals below are
    // read from this one cost.
    const CManaCost& cost = ch.GetManaCost();
    // A card without a cost prints "none", which keeps lands, planes and tokens apart from a card
    // whose cost is zero. The totals show how symbols are counted: {X}{R} gives 1, so X adds
    // nothing, and {1}{R/G} gives 2, so a hybrid symbol counts once. The two totals come from
    // separate methods and are printed separately, although they are equal for every card listed
    // below.
    out << " cost=" << (cost.HasCost() ? N(cost.ToText()) : "none") << " converted=" << cost.GetConvertedTotal()
        << " least=" << cost.GetLeastTotal() << " colour=" << Colours(ch.GetColour()) << "\n";
    // The label goes out before it is known whether anything follows, so the loop has to remember
    // whether it printed a name.
    out << "  characteristics";
    // Needed because the stream cannot simply be asked whether a name was added after the label.
    bool any = false;
    // Goes by characteristic number, so the order does not follow the abilities.
    // ELDERBARK_GUARDIAN has Vigilance as ability 0 and Trample as ability 1, yet its
    // characteristics line puts CHARACTERISTIC_TRAMPLE first.
    for (int32_t n = 0; n < CHARACTERISTIC_COUNT; ++n)
        if (ch.HasCharacteristic(n)) {
            // May be null for a number that has no name, which is why the next line tests it
            // before streaming.
            const char* name = CCardCharacteristics::GetCharacteristicName(n);
            // A characteristic without a name falls back to its number, so it still shows in the
            // listing. The temporary string behind c_str() lives until the end of this whole
            // statement, so the pointer is valid while it is streamed; moving it into a variable
            // of its own would leave it dangling.
            out << " " << (name ? name : std::to_string(n).c_str());
            // Set once for each hit, and only its final value matters.
            any = true;
        }
    // Closes the line, with a dash when the card has no characteristic at all, as for the basic
    // lands.
    out << (any ? "" : " -") << "\n";
    // Starts a line whose zone entries vary in number while its last two values are always there.
    out << "  scores";
    // Only zones with a score other than zero are named, which keeps most cards to one or two
    // entries. A zone scored as exactly 0 therefore looks the same as a zone with no score. Planes
    // have no zone entry at all and go straight to "parent=0 sealed=0". The names come out in zone
    // order, so battlefield stands before hand.
    for (int32_t zone = 0; zone < CARD_ZONE_SLOTS; ++zone)
        if (spec.GetBaseScore(zone) != 0.0f) out << " " << ZONE_NAMES[zone] << "=" << Number(spec.GetBaseScore(zone));
    // These two print even when they are zero, so every scores line ends the same way and a score
    // that drops to zero shows as a change of value.
    out << " parent=" << Number(spec.GetParentScore()) << " sealed=" << Number(spec.GetSealedHeuristics().score) << "\n";
    // One line for each token the card registers, giving the token's name as a key and the number
    // reserved. CALL_THE_SAPLINGS makes two Saplings and lists "SAPLING_TOKEN x2", VERDANT_RENEWAL
    // makes one and lists "x1". Cards that register none print nothing here.
    for (const TokenRegistration& token : spec.GetTokenRegistrations())
        out << "  token " << N(token.name) << " x" << token.reservation << "\n";
    // Abilities are listed in the order the spec holds them, with their own index printed beside
    // them, so a reordering shows up as well as a change of content. A card without abilities,
    // such as GATEWATCH_SENTRY, ends after its scores line.
    for (const auto& ability : spec.GetAbilities()) {
        // The zone is left as a number: CARRION_BAT has zone=1 for Flying but zone=4, the
        // graveyard, for its trigger on dying. The identifiers are worth checking when a card is
        // added: 7065 * 128 + 0 is the 904320 of ASHEN_CROSSROADS, and 7102 * 128 + 1 is the
        // 909057 of the second ability of CINDERGLASS_WASTES. Printing them makes a moved or
        // renumbered ability visible.
        out << "  ability " << ability->index << " " << KIND_NAMES[ability->kind] << " zone=" << ability->activeZone
            << " id=" << ability->identifier << " " << N(ability->textKey) << " = " << Text(ability->textKey) << "\n";
    }
    // Every line written above ends in a line break, so blocks can be joined without a separator.
    return out.str();
}

// Gives each test a freshly loaded registry, loader and data set manager, since GoogleTest builds
// a new fixture object for every test. The data root, language and text table are reached through
// free functions and outlive that object, so they have to be set and undone by hand. Cards are not
// loaded yet when a test body starts; each test chooses its own way to load them.
class CardSetGoldenTest : public ::testing::Test {
protected:
    // The order matters. Neither LoadAll nor LoadDataSets is given a path, so the data root must
    // be in place before them, and the text table has to exist before anything looks up or adds a
    // text.
    void SetUp() override
    {
        // The golden text holds the English wording, so the language is fixed here and not left to
        // whatever an earlier test or the machine has chosen.
        qv_SetLanguage(QV_LANGUAGE_ENGLISH);
        // The root is shared by the whole process, which is why TearDown has to set it again.
        qv_FileSystem_SetDataRoot(CORE);
        // Comes after the new root is set and before the first load, so that nothing the file
        // system kept from an earlier test carries over into this one.
        qv_FileSystem_Reset();
        // Must be given the same language as the call above. The helpers do not use the returned
        // pointer; they search the table through qv_TextTable_Find.
        table = qv_TextTable_Create(QV_LANGUAGE_ENGLISH);
        // Loads the type names that the listing prints. Problems are collected as warnings and not
        // reported here, so the first test has to look at them itself.
        registry.LoadAll();
        // Makes the data sets findable by name. It is not expected to load cards or raise loader
        // warnings, and the first test checks the warning count before it acquires anything.
        sets.LoadDataSets();
    }
    // Takes things down in the opposite direction to SetUp. GoogleTest also calls this when an
    // ASSERT has ended the test early, so the shared state is put back after a failure too.
    void TearDown() override
    {
        // Goes before the text table is destroyed, because data sets and texts are tied: as the
        // first test checks, releasing a set takes its texts out of the table. Clearing the sets
        // later would have them work on a table that is gone.
        sets.Clear();
        // Takes no argument, as the table is process-wide and not owned by the fixture.
        qv_TextTable_Destroy();
        // Drops what was read under the core root, so that a later test does not find those files.
        qv_FileSystem_Reset();
        // Moves the root off the core directory. Without this, tests that run later in the same
        // process and do not set a root would read the core card set.
        qv_FileSystem_SetDataRoot("data");
    }

    // Starts as null and is filled in SetUp. The fixture does not delete it; the table ends with
    // qv_TextTable_Destroy.
    qvTextTable* table = nullptr;
    // Declared first, so it is constructed before the loader and the sets and destroyed after
    // them. The formatting helpers do not see this member and go through
    // CTypeRegistry::Instance(), so it must be loaded and alive whenever a listing is made.
    CTypeRegistry registry;
    // No line here hands the loader to the data sets, yet after a set is acquired its cards and
    // warnings are read from this object. It therefore has to exist for as long as the sets do,
    // which the order of the members ensures.
    CDataLoader loader;
    // Declared last and so destroyed first, while the loader and registry are still there.
    CDataSetManager sets;
};

// Lets the tests use the text while its very long definition stays at the end of the file. The
// word extern is required: a const object without it would be a definition and would need its
// value here. Both must stay in the same unnamed namespace to name one object.
extern const char* const GOLDEN;

// Follows the core set through one full cycle: find it, acquire it, list its cards, compare,
// release it, and check that nothing stays behind. Only the steps that later lines depend on use
// ASSERT. The rest use EXPECT, so a wrong listing does not hide a fault in the release that
// follows it.
TEST_F(CardSetGoldenTest, EveryCardLoadsWithoutWarningAndMatchesItsListing)
{
    // Checked first, because a type that failed to load would spoil type names in many blocks, and
    // this failure points at the cause.
    EXPECT_TRUE(registry.GetLoadWarnings().empty());
    // Found by the name of the set, not by a file name or path.
    CDataSet* core = sets.FindDataSet(L"BRANNOC_CORE");
    // Has to stop the test, since the pointer is handed to Acquire and Release below.
    ASSERT_NE(core, nullptr);
    // A starting point for the check after Acquire: with zero here, every warning counted later
    // comes from loading the set itself.
    EXPECT_EQ(loader.GetWarningCount(), 0u);
    // Loads the set's cards and texts and must be matched by the Release below. It stops the test
    // on failure, because an empty loader would only add a huge and useless difference to the real
    // fault.
    ASSERT_TRUE(CDataSet::Acquire(core));
    // Reports each warning as its own failure with file, element and text, and goes on to the
    // next, so one run shows everything that needs mending in the card files.
    for (const CardFileWarning& warning : loader.GetWarnings())
        ADD_FAILURE() << warning.file << ": " << N(warning.element) << ": " << N(warning.text);
    // Comes after the loop so that the details are printed before the bare number. It also fails
    // if a warning was counted but is missing from the list walked above.
    EXPECT_EQ(loader.GetWarningCount(), 0u);

    // All blocks are gathered into one string, so a single comparison also catches a card that is
    // missing, added or out of place.
    std::string listing;
    // Nothing is sorted here, so the order is the one the loader gives. The golden text runs by
    // name in character order, where an underscore comes after capital letters: CINDERGLASS_WASTES
    // stands before CINDER_QUARRY because G sorts before the underscore. The loop borrows each
    // pointer by reference, so no card is kept alive by the test once it ends.
    for (const CardSpecPtr& spec : loader.GetLoadedCards()) listing += Listing(*spec);
    // Runs before the comparison, so the new listing is written out even though the test is about
    // to fail on it. Setting the variable does not skip the comparison: the run keeps failing
    // until the golden text in this file has been replaced and rebuilt.
    if (const char* path = std::getenv("BRANNOC_PRINT_GOLDEN"))
        if (FILE* out = std::fopen(path, "wb")) {
            // Adds no line break of its own, which is right, as the listing already ends in one.
            std::fputs(listing.c_str(), out);
            std::fclose(out);
        }
    // Compares the contents, since the left side is a std::string, and every space counts. It does
    // not stop the test, so the set is still released and the checks below still run.
    EXPECT_EQ(listing, GOLDEN);
    // Gives back what Acquire took. The listing is plain text by now, so nothing in the test still
    // needs the cards.
    CDataSet::Release(core);
    // Proves that the set was the only thing keeping the cards loaded. Holding a CardSpecPtr from
    // the loop above in a longer-lived variable could upset this check.
    EXPECT_EQ(loader.GetCardCount(), 0u);
    // Texts have to leave with their cards. FOREST_TITLE is a fair sample, because the listing
    // above contains it and so shows that it was in the table while the set was held.
    EXPECT_FALSE(qv_TextTable_Contains(L"FOREST_TITLE"));
}

// Loads each card on its own, without acquiring the set, in the order summary, display, full. This
// checks that the smaller modes work by themselves and agree with the full one, which the golden
// test, seeing only full cards, cannot show.
TEST_F(CardSetGoldenTest, EveryCardLoadsInEachModeWithoutWarning)
{
    // Used only for its list of entries. The cards themselves are requested from the loader by
    // name.
    CDataSet* core = sets.FindDataSet(L"BRANNOC_CORE");
    // The loop below reads through this pointer, so the test cannot go on without it.
    ASSERT_NE(core, nullptr);
    for (const DataSetEntry& entry : core->GetEntries()) {
        // A set can list entries of other kinds, and those have no card to load.
        if (entry.kind != DATASET_ENTRY_CARD) continue;
        // The loader wants the card's name, so the last four characters, a dot and a three-letter
        // extension, are cut off. A ten-character file name leaves six, as in FOREST. The name
        // must have at least four characters, and a longer or shorter extension would give a wrong
        // card name.
        const std::wstring name = qv_StrToWStr(entry.fileName.substr(0, entry.fileName.size() - 4));
        // Adds the file name to every failure raised in this turn of the loop. The checks below
        // compare only numbers and texts and would not say which card they are about.
        SCOPED_TRACE(entry.fileName);
        // The smallest mode goes first, so that it is not answered from a fuller version this loop
        // has already loaded.
        CardSpecPtr summary = loader.GetCard(name, CARD_LOAD_SUMMARY);
        // Stops the whole test and not just this card, because the pointer is used on the next
        // line.
        ASSERT_NE(summary, nullptr);
        // Checks that the loader did not do more work than was asked for, as well as that it did
        // enough.
        EXPECT_EQ(summary->GetVersion(), CARD_VERSION_SUMMARY);
        // Holds even for cards that do have abilities: MIREWATER_FLATS lists three when fully
        // loaded and must report none here. Code that needs abilities has to ask for at least the
        // display mode.
        EXPECT_EQ(summary->GetAbilityCount(), 0);
        // The summary pointer is kept while this loads, since its title is needed again at the end
        // of the loop.
        CardSpecPtr display = loader.GetCard(name, CARD_LOAD_DISPLAY);
        EXPECT_EQ(display->GetVersion(), CARD_VERSION_DISPLAY);
        // Asked for last, with the other two results still held for comparison.
        CardSpecPtr full = loader.GetCard(name, CARD_LOAD_FULL);
        // Full mode outside a duel has a version value of its own, and this test starts no duel,
        // so that is the value to expect.
        EXPECT_EQ(full->GetVersion(), CARD_VERSION_FULL_NO_DUEL);
        // Display mode must already know every ability, so both counts agree: 3 for
        // MIREWATER_FLATS, 0 for FOREST. A mismatch would mean that one of the modes skips or adds
        // an ability.
        EXPECT_EQ(full->GetAbilityCount(), display->GetAbilityCount());
        // Compares the texts found and not the keys, so it also needs the title to be in the
        // table. The summary is read here after the fuller loads, which checks that it remains
        // usable once they have happened.
        EXPECT_EQ(qv_TextTable_Find(full->GetTitleKey()), qv_TextTable_Find(summary->GetTitleKey()));
    }
    // Looked at once after the loop, so warnings from all three modes are covered. The file name
    // from SCOPED_TRACE no longer applies at this point, which is why each message names its file
    // itself.
    for (const CardFileWarning& warning : loader.GetWarnings())
        ADD_FAILURE() << warning.file << ": " << N(warning.element) << ": " << N(warning.text);
}

// The expected output of Listing for every card, joined. It is a raw string with its own end
// marker, so quotes such as those in the flavour of HEARTHKEEPER need no escaping. The first block
// starts right after the opening bracket and the end marker stands alone on the last line, so the
// text begins without a blank line and ends in one line break, as the listing does. Keep this file
// in UTF-8 and let no editor trim or reindent these lines, because the comparison is exact.
const char* const GOLDEN = R"golden(CARD ASHEN_CROSSROADS name=ASHEN_CROSSROADS orrery=7065 rarity=1
  title ASHEN_CROSSROADS_TITLE = Ashen Crossroads
  typeline ASHEN_CROSSROADS_TYPE_LINE = Sorcery
  flavour ASHEN_CROSSROADS_FLAVOUR = One road burns. The other mends. Both leave ash on your boots.
  built type line = Sorcery
  types=Sorcery supertypes=- subtypes=-
  pt=0/0 cost={1}{R} converted=2 least=2 colour=R
  characteristics -
  scores hand=160 parent=0 sealed=2
  ability 0 spell zone=1 id=904320 ASHEN_CROSSROADS_A00 = Choose one — Ashen Crossroads deals 3 damage to target creature; or you gain 4 life.
CARD ASHGROVE_SKIRMISHER name=ASHGROVE_SKIRMISHER orrery=7037 rarity=0
  title ASHGROVE_SKIRMISHER_TITLE = Ashgrove Skirmisher
  typeline ASHGROVE_SKIRMISHER_TYPE_LINE = Creature — Warrior
  flavour ASHGROVE_SKIRMISHER_FLAVOUR = Raised by the grove, trained by the ridge, loyal to neither.
  built type line = Creature — Warrior
  types=Creature supertypes=- subtypes=Warrior
  pt=2/2 cost={1}{R/G} converted=2 least=2 colour=RG
  characteristics -
  scores battlefield=200 hand=130 parent=0 sealed=3
CARD BANISHING_TIDE name=BANISHING_TIDE orrery=7074 rarity=0
  title BANISHING_TIDE_TITLE = Banishing Tide
  typeline BANISHING_TIDE_TYPE_LINE = Instant
  flavour BANISHING_TIDE_FLAVOUR = The sea gives back everything eventually, just never where you left it.
  built type line = Instant
  types=Instant supertypes=- subtypes=-
  pt=0/0 cost={1}{U} converted=2 least=2 colour=U
  characteristics -
  scores hand=140 parent=0 sealed=2
  ability 0 spell zone=1 id=905472 BANISHING_TIDE_A00 = Return target creature to its owner's hand.
CARD BELLTOWER_CLERIC name=BELLTOWER_CLERIC orrery=7069 rarity=0
  title BELLTOWER_CLERIC_TITLE = Belltower Cleric
  typeline BELLTOWER_CLERIC_TYPE_LINE = Creature — Cleric
  flavour BELLTOWER_CLERIC_FLAVOUR = Each toll of the bell is a promise kept.
  built type line = Creature — Cleric
  types=Creature supertypes=- subtypes=Cleric
  pt=1/2 cost={1}{W} converted=2 least=2 colour=W
  characteristics -
  scores battlefield=170 hand=110 parent=0 sealed=2
  ability 0 activated zone=1 id=904832 BELLTOWER_CLERIC_A00 = {T}: You gain 1 life.
CARD BLAZING_SALVO name=BLAZING_SALVO orrery=7088 rarity=0
  title BLAZING_SALVO_TITLE = Blazing Salvo
  typeline BLAZING_SALVO_TYPE_LINE = Instant
  flavour BLAZING_SALVO_FLAVOUR = The ridge clans settle arguments quickly.
  built type line = Instant
  types=Instant supertypes=- subtypes=-
  pt=0/0 cost={1}{R} converted=2 least=2 colour=R
  characteristics -
  scores hand=150 parent=0 sealed=3
  ability 0 spell zone=1 id=907264 BLAZING_SALVO_A00 = Blazing Salvo deals 2 damage to target creature or player.
CARD BRAMBLEHEART_SPROUT name=BRAMBLEHEART_SPROUT orrery=7061 rarity=1
  title BRAMBLEHEART_SPROUT_TITLE = Brambleheart Sprout
  typeline BRAMBLEHEART_SPROUT_TYPE_LINE = Creature — Plant
  flavour BRAMBLEHEART_SPROUT_FLAVOUR = Leave it one season and it will not fit through the gate.
  built type line = Creature — Plant
  types=Creature supertypes=- subtypes=Plant
  pt=1/1 cost={1}{G} converted=2 least=2 colour=G
  characteristics -
  scores battlefield=200 hand=150 parent=0 sealed=4
  ability 0 triggered zone=1 id=903808 BRAMBLEHEART_SPROUT_A00 = At the beginning of your upkeep, put a +1/+1 counter on Brambleheart Sprout.
CARD BRASSWORK_SENTINEL name=BRASSWORK_SENTINEL orrery=7096 rarity=0
  title BRASSWORK_SENTINEL_TITLE = Brasswork Sentinel
  typeline BRASSWORK_SENTINEL_TYPE_LINE = Artifact Creature — Golem
  flavour BRASSWORK_SENTINEL_FLAVOUR = Its makers are long gone. Its orders are not.
  built type line = Artifact Creature — Golem
  types=Artifact,Creature supertypes=- subtypes=Golem
  pt=2/3 cost={3} converted=3 least=3 colour=colourless
  characteristics CHARACTERISTIC_VIGILANCE
  scores battlefield=200 hand=120 parent=0 sealed=2
  ability 0 static zone=1 id=908288 BRASSWORK_SENTINEL_A00 = Vigilance
CARD BRIARWALL_TREEFOLK name=BRIARWALL_TREEFOLK orrery=7090 rarity=0
  title BRIARWALL_TREEFOLK_TITLE = Briarwall Treefolk
  typeline BRIARWALL_TREEFOLK_TYPE_LINE = Creature — Treefolk
  flavour BRIARWALL_TREEFOLK_FLAVOUR = A wall that grows back thicker each time it is cut.
  built type line = Creature — Treefolk
  types=Creature supertypes=- subtypes=Treefolk
  pt=1/4 cost={2}{G} converted=3 least=3 colour=G
  characteristics CHARACTERISTIC_DEFENDER CHARACTERISTIC_REACH
  scores battlefield=170 hand=110 parent=0 sealed=2
  ability 0 static zone=1 id=907520 BRIARWALL_TREEFOLK_A00 = Defender
  ability 1 static zone=1 id=907521 BRIARWALL_TREEFOLK_A01 = Reach
CARD BRINEWALL_ELEMENTAL name=BRINEWALL_ELEMENTAL orrery=7015 rarity=0
  title BRINEWALL_ELEMENTAL_TITLE = Brinewall Elemental
  typeline BRINEWALL_ELEMENTAL_TYPE_LINE = Creature — Elemental
  flavour BRINEWALL_ELEMENTAL_FLAVOUR = The harbour of Vells has not flooded since it woke.
  built type line = Creature — Elemental
  types=Creature supertypes=- subtypes=Elemental
  pt=0/5 cost={1}{U} converted=2 least=2 colour=U
  characteristics CHARACTERISTIC_DEFENDER
  scores battlefield=160 hand=100 parent=0 sealed=2
  ability 0 static zone=1 id=897920 BRINEWALL_ELEMENTAL_A00 = Defender
CARD CALL_THE_SAPLINGS name=CALL_THE_SAPLINGS orrery=7034 rarity=0
  title CALL_THE_SAPLINGS_TITLE = Call the Saplings
  typeline CALL_THE_SAPLINGS_TYPE_LINE = Sorcery
  flavour CALL_THE_SAPLINGS_FLAVOUR = Plant one acorn with a song and two trees answer.
  built type line = Sorcery
  types=Sorcery supertypes=- subtypes=-
  pt=0/0 cost={2}{G} converted=3 least=3 colour=G
  characteristics -
  scores hand=150 parent=0 sealed=2
  token SAPLING_TOKEN x2
  ability 0 spell zone=1 id=900352 CALL_THE_SAPLINGS_A00 = Put two 1/1 green Plant creature tokens named Sapling onto the battlefield.
CARD CANOPY_ARCHER name=CANOPY_ARCHER orrery=7031 rarity=0
  title CANOPY_ARCHER_TITLE = Canopy Archer
  typeline CANOPY_ARCHER_TYPE_LINE = Creature — Archer
  flavour CANOPY_ARCHER_FLAVOUR = Nothing flies over the grove unless she allows it.
  built type line = Creature — Archer
  types=Creature supertypes=- subtypes=Archer
  pt=1/4 cost={2}{G} converted=3 least=3 colour=G
  characteristics CHARACTERISTIC_REACH
  scores battlefield=220 hand=140 parent=0 sealed=3
  ability 0 static zone=1 id=899968 CANOPY_ARCHER_A00 = Reach
CARD CARRION_BAT name=CARRION_BAT orrery=7021 rarity=0
  title CARRION_BAT_TITLE = Carrion Bat
  typeline CARRION_BAT_TYPE_LINE = Creature — Bat
  flavour CARRION_BAT_FLAVOUR = It knows the way to every grave in Brannoc.
  built type line = Creature — Bat
  types=Creature supertypes=- subtypes=Bat
  pt=1/1 cost={1}{B} converted=2 least=2 colour=B
  characteristics CHARACTERISTIC_FLYING
  scores battlefield=190 hand=130 parent=0 sealed=3
  ability 0 static zone=1 id=898688 CARRION_BAT_A00 = Flying
  ability 1 triggered zone=4 id=898689 CARRION_BAT_A01 = When Carrion Bat dies, you draw a card and you lose 1 life.
CARD CINDERFOOT_RAIDER name=CINDERFOOT_RAIDER orrery=7025 rarity=0
  title CINDERFOOT_RAIDER_TITLE = Cinderfoot Raider
  typeline CINDERFOOT_RAIDER_TYPE_LINE = Creature — Warrior
  flavour CINDERFOOT_RAIDER_FLAVOUR = By the time the alarm sounds, she is already on the wall.
  built type line = Creature — Warrior
  types=Creature supertypes=- subtypes=Warrior
  pt=2/1 cost={1}{R} converted=2 least=2 colour=R
  characteristics CHARACTERISTIC_HASTE
  scores battlefield=200 hand=130 parent=0 sealed=3
  ability 0 static zone=1 id=899200 CINDERFOOT_RAIDER_A00 = Haste
CARD CINDERGLASS_WASTES name=CINDERGLASS_WASTES orrery=7102 rarity=0
  title CINDERGLASS_WASTES_TITLE = Cinderglass Wastes
  typeline CINDERGLASS_WASTES_TYPE_LINE = Plane
  flavour CINDERGLASS_WASTES_FLAVOUR = The sand here was a forest once, before the sky fell on it.
  built type line = Plane
  types=Plane supertypes=- subtypes=-
  pt=0/0 cost=none converted=0 least=0 colour=colourless
  characteristics -
  scores parent=0 sealed=0
  ability 0 triggered zone=9 id=909056 CINDERGLASS_WASTES_A00 = Whenever you roll chaos, Cinderglass Wastes deals 2 damage to each player.
  ability 1 triggered zone=9 id=909057 CINDERGLASS_WASTES_A01 = Whenever you roll Riftwalk, travel starward from Cinderglass Wastes.
CARD CINDER_QUARRY name=CINDER_QUARRY orrery=7006 rarity=1
  title CINDER_QUARRY_TITLE = Cinder Quarry
  typeline CINDER_QUARRY_TYPE_LINE = Land — Quarry
  flavour CINDER_QUARRY_FLAVOUR = Stone cut here stays warm for a week.
  built type line = Land — Quarry
  types=Land supertypes=- subtypes=Quarry
  pt=0/0 cost=none converted=0 least=0 colour=colourless
  characteristics CHARACTERISTIC_COMES_INTO_PLAY_TAPPED
  scores battlefield=25 hand=6 parent=0 sealed=1
  ability 0 static zone=1 id=896768 CINDER_QUARRY_A00 = Cinder Quarry enters the battlefield tapped.
  ability 1 mana zone=1 id=896769 CINDER_QUARRY_A01 = {T}: Add {R}.
CARD CINDRAK_WHELP name=CINDRAK_WHELP orrery=7085 rarity=0
  title CINDRAK_WHELP_TITLE = Cindrak Whelp
  typeline CINDRAK_WHELP_TYPE_LINE = Creature — Cindrak
  flavour CINDRAK_WHELP_FLAVOUR = Born in the ashes, it has never known stillness.
  built type line = Creature — Cindrak
  types=Creature supertypes=- subtypes=Cindrak
  pt=2/1 cost={1}{R} converted=2 least=2 colour=R
  characteristics CHARACTERISTIC_HASTE
  scores battlefield=190 hand=120 parent=0 sealed=3
  ability 0 static zone=1 id=906880 CINDRAK_WHELP_A00 = Haste
CARD CLOUDSKEIN_DRAKE name=CLOUDSKEIN_DRAKE orrery=7014 rarity=0
  title CLOUDSKEIN_DRAKE_TITLE = Cloudskein Drake
  typeline CLOUDSKEIN_DRAKE_TYPE_LINE = Creature — Drake
  flavour CLOUDSKEIN_DRAKE_FLAVOUR = It nests in storms and sleeps through calm.
  built type line = Creature — Drake
  types=Creature supertypes=- subtypes=Drake
  pt=3/2 cost={3}{U} converted=4 least=4 colour=U
  characteristics CHARACTERISTIC_FLYING
  scores battlefield=290 hand=170 parent=0 sealed=4
  ability 0 static zone=1 id=897792 CLOUDSKEIN_DRAKE_A00 = Flying
CARD DAWNHELM_KNIGHT name=DAWNHELM_KNIGHT orrery=7008 rarity=0
  title DAWNHELM_KNIGHT_TITLE = Dawnhelm Knight
  typeline DAWNHELM_KNIGHT_TYPE_LINE = Creature — Knight
  flavour DAWNHELM_KNIGHT_FLAVOUR = Her watch begins before the sun and ends after it.
  built type line = Creature — Knight
  types=Creature supertypes=- subtypes=Knight
  pt=2/3 cost={2}{W} converted=3 least=3 colour=W
  characteristics CHARACTERISTIC_VIGILANCE
  scores battlefield=240 hand=140 parent=0 sealed=4
  ability 0 static zone=1 id=897024 DAWNHELM_KNIGHT_A00 = Vigilance
CARD DAWNSHIELD_BLESSING name=DAWNSHIELD_BLESSING orrery=7070 rarity=0
  title DAWNSHIELD_BLESSING_TITLE = Dawnshield Blessing
  typeline DAWNSHIELD_BLESSING_TYPE_LINE = Instant
  flavour DAWNSHIELD_BLESSING_FLAVOUR = Morning light finds the ones who stood watch all night.
  built type line = Instant
  types=Instant supertypes=- subtypes=-
  pt=0/0 cost={W} converted=1 least=1 colour=W
  characteristics -
  scores hand=120 parent=0 sealed=2
  ability 0 spell zone=1 id=904960 DAWNSHIELD_BLESSING_A00 = Target creature gets +1/+3 until end of turn.
CARD DEEPCURRENT_DRAKE name=DEEPCURRENT_DRAKE orrery=7075 rarity=0
  title DEEPCURRENT_DRAKE_TITLE = Deepcurrent Drake
  typeline DEEPCURRENT_DRAKE_TYPE_LINE = Creature — Drake
  flavour DEEPCURRENT_DRAKE_FLAVOUR = It dives for fish and surfaces with shipwrecks.
  built type line = Creature — Drake
  types=Creature supertypes=- subtypes=Drake
  pt=3/4 cost={4}{U} converted=5 least=5 colour=U
  characteristics CHARACTERISTIC_FLYING
  scores battlefield=280 hand=170 parent=0 sealed=3
  ability 0 static zone=1 id=905600 DEEPCURRENT_DRAKE_A00 = Flying
CARD DUSKFANG_BAT name=DUSKFANG_BAT orrery=7080 rarity=0
  title DUSKFANG_BAT_TITLE = Duskfang Bat
  typeline DUSKFANG_BAT_TYPE_LINE = Creature — Bat
  flavour DUSKFANG_BAT_FLAVOUR = A small thirst, but a patient one.
  built type line = Creature — Bat
  types=Creature supertypes=- subtypes=Bat
  pt=1/1 cost={B} converted=1 least=1 colour=B
  characteristics CHARACTERISTIC_FLYING CHARACTERISTIC_LIFELINK
  scores battlefield=150 hand=100 parent=0 sealed=2
  ability 0 static zone=1 id=906240 DUSKFANG_BAT_A00 = Flying
  ability 1 static zone=1 id=906241 DUSKFANG_BAT_A01 = Lifelink
CARD ELDERBARK_GUARDIAN name=ELDERBARK_GUARDIAN orrery=7094 rarity=1
  title ELDERBARK_GUARDIAN_TITLE = Elderbark Guardian
  typeline ELDERBARK_GUARDIAN_TYPE_LINE = Creature — Treefolk
  flavour ELDERBARK_GUARDIAN_FLAVOUR = It has stood at the grove's edge since before the grove had a name.
  built type line = Creature — Treefolk
  types=Creature supertypes=- subtypes=Treefolk
  pt=5/6 cost={4}{G}{G} converted=6 least=6 colour=G
  characteristics CHARACTERISTIC_TRAMPLE CHARACTERISTIC_VIGILANCE
  scores battlefield=330 hand=190 parent=0 sealed=4
  ability 0 static zone=1 id=908032 ELDERBARK_GUARDIAN_A00 = Vigilance
  ability 1 static zone=1 id=908033 ELDERBARK_GUARDIAN_A01 = Trample
CARD EMBERCOIL_SHAMAN name=EMBERCOIL_SHAMAN orrery=7087 rarity=1
  title EMBERCOIL_SHAMAN_TITLE = Embercoil Shaman
  typeline EMBERCOIL_SHAMAN_TYPE_LINE = Creature — Shaman
  flavour EMBERCOIL_SHAMAN_FLAVOUR = Her spells are short, hot, and very loud.
  built type line = Creature — Shaman
  types=Creature supertypes=- subtypes=Shaman
  pt=1/2 cost={1}{R} converted=2 least=2 colour=R
  characteristics -
  scores battlefield=190 hand=120 parent=0 sealed=3
  ability 0 activated zone=1 id=907136 EMBERCOIL_SHAMAN_A00 = {2}{R}: Embercoil Shaman gets +2/+0 until end of turn.
CARD EMBERLASH_VOLLEY name=EMBERLASH_VOLLEY orrery=7064 rarity=1
  title EMBERLASH_VOLLEY_TITLE = Emberlash Volley
  typeline EMBERLASH_VOLLEY_TYPE_LINE = Instant
  flavour EMBERLASH_VOLLEY_FLAVOUR = The first lash warns. The second does not.
  built type line = Instant
  types=Instant supertypes=- subtypes=-
  pt=0/0 cost={1}{R} converted=2 least=2 colour=R
  characteristics -
  scores hand=170 parent=0 sealed=2
  ability 0 utility zone=15 id=904192 EMBERLASH_VOLLEY_A00 = Kicker {2}
  ability 1 spell zone=1 id=904193 EMBERLASH_VOLLEY_A01 = Emberlash Volley deals 2 damage to target creature. If it was kicked, it deals 4 damage instead.
CARD EMBER_WISP name=EMBER_WISP orrery=7062 rarity=0
  title EMBER_WISP_TITLE = Ember Wisp
  typeline EMBER_WISP_TYPE_LINE = Creature — Elemental
  flavour EMBER_WISP_FLAVOUR = It burns bright, it burns hot, and by nightfall it has burned out.
  built type line = Creature — Elemental
  types=Creature supertypes=- subtypes=Elemental
  pt=3/1 cost={R} converted=1 least=1 colour=R
  characteristics -
  scores battlefield=120 hand=130 parent=0 sealed=2
  ability 0 triggered zone=1 id=903936 EMBER_WISP_A00 = At the beginning of your end step, sacrifice Ember Wisp.
CARD FENWHISPER_STALKER name=FENWHISPER_STALKER orrery=7020 rarity=1
  title FENWHISPER_STALKER_TITLE = Fenwhisper Stalker
  typeline FENWHISPER_STALKER_TYPE_LINE = Creature — Horror
  flavour FENWHISPER_STALKER_FLAVOUR = One scratch, and the fen has you.
  built type line = Creature — Horror
  types=Creature supertypes=- subtypes=Horror
  pt=1/1 cost={1}{B} converted=2 least=2 colour=B
  characteristics CHARACTERISTIC_DEATHTOUCH
  scores battlefield=220 hand=140 parent=0 sealed=3
  ability 0 static zone=1 id=898560 FENWHISPER_STALKER_A00 = Deathtouch
CARD FEN_CREEPER name=FEN_CREEPER orrery=7082 rarity=0
  title FEN_CREEPER_TITLE = Fen Creeper
  typeline FEN_CREEPER_TYPE_LINE = Creature — Horror
  flavour FEN_CREEPER_FLAVOUR = One scratch is enough. One scratch is always enough.
  built type line = Creature — Horror
  types=Creature supertypes=- subtypes=Horror
  pt=2/2 cost={2}{B} converted=3 least=3 colour=B
  characteristics CHARACTERISTIC_DEATHTOUCH
  scores battlefield=210 hand=140 parent=0 sealed=3
  ability 0 static zone=1 id=906496 FEN_CREEPER_A00 = Deathtouch
CARD FLICKER_OF_CINDERS name=FLICKER_OF_CINDERS orrery=7026 rarity=0
  title FLICKER_OF_CINDERS_TITLE = Flicker of Cinders
  typeline FLICKER_OF_CINDERS_TYPE_LINE = Instant
  flavour FLICKER_OF_CINDERS_FLAVOUR = Small fires start large arguments.
  built type line = Instant
  types=Instant supertypes=- subtypes=-
  pt=0/0 cost={R} converted=1 least=1 colour=R
  characteristics -
  scores hand=170 parent=0 sealed=2
  ability 0 spell zone=1 id=899328 FLICKER_OF_CINDERS_A00 = Flicker of Cinders deals 2 damage to target creature or player.
CARD FOGBOUND_WATCHER name=FOGBOUND_WATCHER orrery=7076 rarity=0
  title FOGBOUND_WATCHER_TITLE = Fogbound Watcher
  typeline FOGBOUND_WATCHER_TYPE_LINE = Creature — Spirit
  flavour FOGBOUND_WATCHER_FLAVOUR = Sailors who see it turn back. Sailors who do not, do not return.
  built type line = Creature — Spirit
  types=Creature supertypes=- subtypes=Spirit
  pt=1/3 cost={1}{U} converted=2 least=2 colour=U
  characteristics CHARACTERISTIC_DEFENDER CHARACTERISTIC_FLYING
  scores battlefield=160 hand=100 parent=0 sealed=2
  ability 0 static zone=1 id=905728 FOGBOUND_WATCHER_A00 = Defender
  ability 1 static zone=1 id=905729 FOGBOUND_WATCHER_A01 = Flying
CARD FOREST name=FOREST orrery=7005 rarity=0
  title FOREST_TITLE = Forest
  typeline FOREST_TYPE_LINE = Basic Land — Forest
  flavour FOREST_FLAVOUR = In the Ashgrove even the roots whisper.
  built type line = Basic Land — Forest
  types=Land supertypes=Basic subtypes=Forest
  pt=0/0 cost=none converted=0 least=0 colour=colourless
  characteristics -
  scores battlefield=20 hand=5 parent=0 sealed=1
CARD GATEHOUSE_WARDEN name=GATEHOUSE_WARDEN orrery=7071 rarity=1
  title GATEHOUSE_WARDEN_TITLE = Gatehouse Warden
  typeline GATEHOUSE_WARDEN_TYPE_LINE = Creature — Knight
  flavour GATEHOUSE_WARDEN_FLAVOUR = The gate opens for travellers. It does not open for armies.
  built type line = Creature — Knight
  types=Creature supertypes=- subtypes=Knight
  pt=2/4 cost={3}{W} converted=4 least=4 colour=W
  characteristics CHARACTERISTIC_VIGILANCE
  scores battlefield=230 hand=150 parent=0 sealed=3
  ability 0 static zone=1 id=905088 GATEHOUSE_WARDEN_A00 = Vigilance
  ability 1 triggered zone=1 id=905089 GATEHOUSE_WARDEN_A01 = When Gatehouse Warden enters the battlefield, you gain 2 life.
CARD GATEWATCH_SENTRY name=GATEWATCH_SENTRY orrery=7007 rarity=0
  title GATEWATCH_SENTRY_TITLE = Gatewatch Sentry
  typeline GATEWATCH_SENTRY_TYPE_LINE = Creature — Soldier
  flavour GATEWATCH_SENTRY_FLAVOUR = She has counted every traveller through the Vell gate for eleven years.
  built type line = Creature — Soldier
  types=Creature supertypes=- subtypes=Soldier
  pt=2/2 cost={1}{W} converted=2 least=2 colour=W
  characteristics -
  scores battlefield=200 hand=120 parent=0 sealed=3
CARD GLIMPSE_THE_DEPTHS name=GLIMPSE_THE_DEPTHS orrery=7016 rarity=0
  title GLIMPSE_THE_DEPTHS_TITLE = Glimpse the Depths
  typeline GLIMPSE_THE_DEPTHS_TYPE_LINE = Instant
  flavour GLIMPSE_THE_DEPTHS_FLAVOUR = What the deep water shows, it shows only once.
  built type line = Instant
  types=Instant supertypes=- subtypes=-
  pt=0/0 cost={2}{U} converted=3 least=3 colour=U
  characteristics -
  scores hand=150 parent=0 sealed=2
  ability 0 spell zone=1 id=898048 GLIMPSE_THE_DEPTHS_A00 = Draw two cards.
CARD GRASP_OF_THE_FEN name=GRASP_OF_THE_FEN orrery=7023 rarity=0
  title GRASP_OF_THE_FEN_TITLE = Grasp of the Fen
  typeline GRASP_OF_THE_FEN_TYPE_LINE = Instant
  flavour GRASP_OF_THE_FEN_FLAVOUR = The mud does not hurry. It does not need to.
  built type line = Instant
  types=Instant supertypes=- subtypes=-
  pt=0/0 cost={1}{B} converted=2 least=2 colour=B
  characteristics -
  scores hand=160 parent=0 sealed=2
  ability 0 spell zone=1 id=898944 GRASP_OF_THE_FEN_A00 = Target creature gets -2/-2 until end of turn.
CARD GRAVEMIRE_HORROR name=GRAVEMIRE_HORROR orrery=7079 rarity=0
  title GRAVEMIRE_HORROR_TITLE = Gravemire Horror
  typeline GRAVEMIRE_HORROR_TYPE_LINE = Creature — Horror
  flavour GRAVEMIRE_HORROR_FLAVOUR = The mire does not hide it. The mire is it.
  built type line = Creature — Horror
  types=Creature supertypes=- subtypes=Horror
  pt=4/3 cost={3}{B} converted=4 least=4 colour=B
  characteristics CHARACTERISTIC_SWAMPWALK
  scores battlefield=240 hand=150 parent=0 sealed=3
  ability 0 static zone=1 id=906112 GRAVEMIRE_HORROR_A00 = Swampwalk
CARD GRAVETITHE_ACOLYTE name=GRAVETITHE_ACOLYTE orrery=7151 rarity=0
  title GRAVETITHE_ACOLYTE_TITLE = Gravetithe Acolyte
  typeline GRAVETITHE_ACOLYTE_TYPE_LINE = Creature — Cleric
  flavour GRAVETITHE_ACOLYTE_FLAVOUR = Every grave she digs is a little deeper than the last.
  built type line = Creature — Cleric
  types=Creature supertypes=- subtypes=Cleric
  pt=1/2 cost={1}{B} converted=2 least=2 colour=B
  characteristics -
  scores battlefield=150 hand=110 parent=0 sealed=2
  ability 0 activated zone=1 id=915328 GRAVETITHE_ACOLYTE_A00 = Sacrifice another creature: You gain 3 life.
CARD GROVEHEART_STAG name=GROVEHEART_STAG orrery=7091 rarity=0
  title GROVEHEART_STAG_TITLE = Groveheart Stag
  typeline GROVEHEART_STAG_TYPE_LINE = Creature — Beast
  flavour GROVEHEART_STAG_FLAVOUR = The grove feeds it, and it grows to guard the grove.
  built type line = Creature — Beast
  types=Creature supertypes=- subtypes=Beast
  pt=3/3 cost={3}{G} converted=4 least=4 colour=G
  characteristics -
  scores battlefield=250 hand=150 parent=0 sealed=3
  ability 0 triggered zone=1 id=907648 GROVEHEART_STAG_A00 = When Groveheart Stag enters the battlefield, put a +1/+1 counter on it.
CARD HALLOWED_LANTERNWING name=HALLOWED_LANTERNWING orrery=7073 rarity=1
  title HALLOWED_LANTERNWING_TITLE = Hallowed Lanternwing
  typeline HALLOWED_LANTERNWING_TYPE_LINE = Creature — Spirit
  flavour HALLOWED_LANTERNWING_FLAVOUR = Where it passes, the sick sleep easily.
  built type line = Creature — Spirit
  types=Creature supertypes=- subtypes=Spirit
  pt=2/3 cost={2}{W}{W} converted=4 least=4 colour=W
  characteristics CHARACTERISTIC_FLYING CHARACTERISTIC_LIFELINK
  scores battlefield=270 hand=170 parent=0 sealed=4
  ability 0 static zone=1 id=905344 HALLOWED_LANTERNWING_A00 = Flying
  ability 1 static zone=1 id=905345 HALLOWED_LANTERNWING_A01 = Lifelink
CARD HEARTHKEEPER name=HEARTHKEEPER orrery=7011 rarity=0
  title HEARTHKEEPER_TITLE = Hearthkeeper
  typeline HEARTHKEEPER_TYPE_LINE = Creature — Soldier
  flavour HEARTHKEEPER_FLAVOUR = "Sit. Eat. The road will wait."
  built type line = Creature — Soldier
  types=Creature supertypes=- subtypes=Soldier
  pt=1/3 cost={2}{W} converted=3 least=3 colour=W
  characteristics -
  scores battlefield=190 hand=130 parent=0 sealed=3
  ability 0 triggered zone=1 id=897408 HEARTHKEEPER_A00 = When Hearthkeeper enters the battlefield, you gain 3 life.
CARD HOLLOWFOLK_GHOUL name=HOLLOWFOLK_GHOUL orrery=7084 rarity=0
  title HOLLOWFOLK_GHOUL_TITLE = Hollowfolk Ghoul
  typeline HOLLOWFOLK_GHOUL_TYPE_LINE = Creature — Hollowfolk
  flavour HOLLOWFOLK_GHOUL_FLAVOUR = Empty inside, and hungry to be full.
  built type line = Creature — Hollowfolk
  types=Creature supertypes=- subtypes=Hollowfolk
  pt=2/1 cost={1}{B} converted=2 least=2 colour=B
  characteristics -
  scores battlefield=170 hand=110 parent=0 sealed=2
  ability 0 triggered zone=4 id=906752 HOLLOWFOLK_GHOUL_A00 = When Hollowfolk Ghoul dies, you gain 2 life.
CARD IRONBOUND_MAUL name=IRONBOUND_MAUL orrery=7040 rarity=1
  title IRONBOUND_MAUL_TITLE = Ironbound Maul
  typeline IRONBOUND_MAUL_TYPE_LINE = Artifact — Equipment
  flavour IRONBOUND_MAUL_FLAVOUR = Heavier than it looks, and it looks very heavy.
  built type line = Artifact — Equipment
  types=Artifact supertypes=- subtypes=Equipment
  pt=0/0 cost={2} converted=2 least=2 colour=colourless
  characteristics -
  scores battlefield=160 hand=120 parent=0 sealed=2
  ability 0 static zone=1 id=901120 IRONBOUND_MAUL_A00 = Equipped creature gets +2/+0.
  ability 1 activated zone=1 id=901121 IRONBOUND_MAUL_A01 = Equip {2}
CARD ISLAND name=ISLAND orrery=7002 rarity=0
  title ISLAND_TITLE = Island
  typeline ISLAND_TYPE_LINE = Basic Land — Island
  flavour ISLAND_FLAVOUR = The tide keeps its own calendar.
  built type line = Basic Land — Island
  types=Land supertypes=Basic subtypes=Island
  pt=0/0 cost=none converted=0 least=0 colour=colourless
  characteristics -
  scores battlefield=20 hand=5 parent=0 sealed=1
CARD KINDLE_THE_PYRE name=KINDLE_THE_PYRE orrery=7027 rarity=1
  title KINDLE_THE_PYRE_TITLE = Kindle the Pyre
  typeline KINDLE_THE_PYRE_TYPE_LINE = Sorcery
  flavour KINDLE_THE_PYRE_FLAVOUR = The smiths of the ridge feed it whatever they have.
  built type line = Sorcery
  types=Sorcery supertypes=- subtypes=-
  pt=0/0 cost={X}{R} converted=1 least=1 colour=R
  characteristics -
  scores hand=180 parent=0 sealed=3
  ability 0 spell zone=1 id=899456 KINDLE_THE_PYRE_A00 = Kindle the Pyre deals X damage to target creature or player.
CARD LANTERN_SPIRIT name=LANTERN_SPIRIT orrery=7010 rarity=1
  title LANTERN_SPIRIT_TITLE = Lantern Spirit
  typeline LANTERN_SPIRIT_TYPE_LINE = Creature — Spirit
  flavour LANTERN_SPIRIT_FLAVOUR = Lost shepherds follow its light home, and never ask whose it is.
  built type line = Creature — Spirit
  types=Creature supertypes=- subtypes=Spirit
  pt=2/3 cost={3}{W} converted=4 least=4 colour=W
  characteristics CHARACTERISTIC_FLYING
  scores battlefield=280 hand=160 parent=0 sealed=4
  ability 0 static zone=1 id=897280 LANTERN_SPIRIT_A00 = Flying
CARD MARROWKIN_SCAVENGER name=MARROWKIN_SCAVENGER orrery=7051 rarity=1
  title MARROWKIN_SCAVENGER_TITLE = Marrowkin Scavenger
  typeline MARROWKIN_SCAVENGER_TYPE_LINE = Creature — Marrowkin
  flavour MARROWKIN_SCAVENGER_FLAVOUR = It follows the armies, and it is never hungry for long.
  built type line = Creature — Marrowkin
  types=Creature supertypes=- subtypes=Marrowkin
  pt=2/2 cost={2}{B} converted=3 least=3 colour=B
  characteristics -
  scores battlefield=210 hand=140 parent=0 sealed=3
  ability 0 triggered zone=1 id=902528 MARROWKIN_SCAVENGER_A00 = Whenever another creature dies, you gain 1 life.
CARD MARSH_LURKER name=MARSH_LURKER orrery=7019 rarity=0
  title MARSH_LURKER_TITLE = Marsh Lurker
  typeline MARSH_LURKER_TYPE_LINE = Creature — Horror
  flavour MARSH_LURKER_FLAVOUR = The reeds part for it. Nothing else does.
  built type line = Creature — Horror
  types=Creature supertypes=- subtypes=Horror
  pt=3/2 cost={2}{B} converted=3 least=3 colour=B
  characteristics -
  scores battlefield=210 hand=130 parent=0 sealed=3
CARD MENDING_LIGHT name=MENDING_LIGHT orrery=7072 rarity=0
  title MENDING_LIGHT_TITLE = Mending Light
  typeline MENDING_LIGHT_TYPE_LINE = Sorcery
  flavour MENDING_LIGHT_FLAVOUR = The healers of the Vellmoor ask no questions and keep no ledgers.
  built type line = Sorcery
  types=Sorcery supertypes=- subtypes=-
  pt=0/0 cost={2}{W} converted=3 least=3 colour=W
  characteristics -
  scores hand=90 parent=0 sealed=1
  ability 0 spell zone=1 id=905216 MENDING_LIGHT_A00 = You gain 5 life.
CARD MIREWATER_FLATS name=MIREWATER_FLATS orrery=7098 rarity=1
  title MIREWATER_FLATS_TITLE = Mirewater Flats
  typeline MIREWATER_FLATS_TYPE_LINE = Land
  flavour MIREWATER_FLATS_FLAVOUR = Half sea, half swamp, all of it treacherous.
  built type line = Land
  types=Land supertypes=- subtypes=-
  pt=0/0 cost=none converted=0 least=0 colour=colourless
  characteristics CHARACTERISTIC_COMES_INTO_PLAY_TAPPED
  scores battlefield=30 hand=8 parent=0 sealed=1
  ability 0 static zone=1 id=908544 MIREWATER_FLATS_A00 = Mirewater Flats enters the battlefield tapped.
  ability 1 mana zone=1 id=908545 MIREWATER_FLATS_A01 = {T}: Add {U}.
  ability 2 mana zone=1 id=908546 MIREWATER_FLATS_A02 = {T}: Add {B}.
CARD MISTBORN_SAGE name=MISTBORN_SAGE orrery=7018 rarity=0
  title MISTBORN_SAGE_TITLE = Mistborn Sage
  typeline MISTBORN_SAGE_TYPE_LINE = Creature — Wizard
  flavour MISTBORN_SAGE_FLAVOUR = He walked out of the fog already knowing your question.
  built type line = Creature — Wizard
  types=Creature supertypes=- subtypes=Wizard
  pt=2/2 cost={3}{U} converted=4 least=4 colour=U
  characteristics -
  scores battlefield=220 hand=160 parent=0 sealed=3
  ability 0 triggered zone=1 id=898304 MISTBORN_SAGE_A00 = When Mistborn Sage enters the battlefield, draw a card.
CARD MOSSBACK_TENDER name=MOSSBACK_TENDER orrery=7033 rarity=0
  title MOSSBACK_TENDER_TITLE = Mossback Tender
  typeline MOSSBACK_TENDER_TYPE_LINE = Creature — Shaman
  flavour MOSSBACK_TENDER_FLAVOUR = He hums to the moss, and the moss hums back.
  built type line = Creature — Shaman
  types=Creature supertypes=- subtypes=Shaman
  pt=0/1 cost={G} converted=1 least=1 colour=G
  characteristics -
  scores battlefield=180 hand=140 parent=0 sealed=3
  ability 0 mana zone=1 id=900224 MOSSBACK_TENDER_A00 = {T}: Add {G}.
CARD MOSSBOUND_SIGIL name=MOSSBOUND_SIGIL orrery=7153 rarity=0
  title MOSSBOUND_SIGIL_TITLE = Mossbound Sigil
  typeline MOSSBOUND_SIGIL_TYPE_LINE = Enchantment — Aura
  flavour MOSSBOUND_SIGIL_FLAVOUR = Stone, bark or bone: the moss takes what it is given.
  built type line = Enchantment — Aura
  types=Enchantment supertypes=- subtypes=Aura
  pt=0/0 cost={G} converted=1 least=1 colour=G
  characteristics -
  scores battlefield=90 hand=70 parent=0 sealed=1
  ability 0 spell zone=1 id=915584 MOSSBOUND_SIGIL_A00 = Enchant permanent
  ability 1 static zone=1 id=915585 MOSSBOUND_SIGIL_A01 = As long as enchanted permanent is a creature, it gets +0/+2.
CARD MOUNTAIN name=MOUNTAIN orrery=7004 rarity=0
  title MOUNTAIN_TITLE = Mountain
  typeline MOUNTAIN_TYPE_LINE = Basic Land — Mountain
  flavour MOUNTAIN_FLAVOUR = The ridges of Brannoc still glow at dusk.
  built type line = Basic Land — Mountain
  types=Land supertypes=Basic subtypes=Mountain
  pt=0/0 cost=none converted=0 least=0 colour=colourless
  characteristics -
  scores battlefield=20 hand=5 parent=0 sealed=1
CARD PALE_ROAD_LANCER name=PALE_ROAD_LANCER orrery=7009 rarity=0
  title PALE_ROAD_LANCER_TITLE = Pale Road Lancer
  typeline PALE_ROAD_LANCER_TYPE_LINE = Creature — Soldier
  flavour PALE_ROAD_LANCER_FLAVOUR = The first blow on the Pale Road is always hers.
  built type line = Creature — Soldier
  types=Creature supertypes=- subtypes=Soldier
  pt=2/1 cost={1}{W} converted=2 least=2 colour=W
  characteristics CHARACTERISTIC_FIRST_STRIKE
  scores battlefield=210 hand=125 parent=0 sealed=3
  ability 0 static zone=1 id=897152 PALE_ROAD_LANCER_A00 = First strike
CARD PLAINS name=PLAINS orrery=7001 rarity=0
  title PLAINS_TITLE = Plains
  typeline PLAINS_TYPE_LINE = Basic Land — Plains
  flavour PLAINS_FLAVOUR = Wind over the Vellmoor carries the sound of distant bells.
  built type line = Basic Land — Plains
  types=Land supertypes=Basic subtypes=Plains
  pt=0/0 cost=none converted=0 least=0 colour=colourless
  characteristics -
  scores battlefield=20 hand=5 parent=0 sealed=1
CARD RIDGEFIRE_BERSERKER name=RIDGEFIRE_BERSERKER orrery=7086 rarity=0
  title RIDGEFIRE_BERSERKER_TITLE = Ridgefire Berserker
  typeline RIDGEFIRE_BERSERKER_TYPE_LINE = Creature — Warrior
  flavour RIDGEFIRE_BERSERKER_FLAVOUR = He charges first and counts the enemy later, if at all.
  built type line = Creature — Warrior
  types=Creature supertypes=- subtypes=Warrior
  pt=4/2 cost={3}{R} converted=4 least=4 colour=R
  characteristics CHARACTERISTIC_TRAMPLE
  scores battlefield=230 hand=140 parent=0 sealed=3
  ability 0 static zone=1 id=907008 RIDGEFIRE_BERSERKER_A00 = Trample
CARD RIDGE_BRUTE name=RIDGE_BRUTE orrery=7024 rarity=0
  title RIDGE_BRUTE_TITLE = Ridge Brute
  typeline RIDGE_BRUTE_TYPE_LINE = Creature — Beast
  flavour RIDGE_BRUTE_FLAVOUR = It eats the slag the smelters throw away, and is still hungry.
  built type line = Creature — Beast
  types=Creature supertypes=- subtypes=Beast
  pt=4/3 cost={3}{R} converted=4 least=4 colour=R
  characteristics -
  scores battlefield=270 hand=160 parent=0 sealed=4
CARD RIPPLE_OF_STILLNESS name=RIPPLE_OF_STILLNESS orrery=7078 rarity=0
  title RIPPLE_OF_STILLNESS_TITLE = Ripple of Stillness
  typeline RIPPLE_OF_STILLNESS_TYPE_LINE = Instant
  flavour RIPPLE_OF_STILLNESS_FLAVOUR = For a moment the whole tide holds its breath.
  built type line = Instant
  types=Instant supertypes=- subtypes=-
  pt=0/0 cost={U} converted=1 least=1 colour=U
  characteristics -
  scores hand=100 parent=0 sealed=1
  ability 0 spell zone=1 id=905984 RIPPLE_OF_STILLNESS_A00 = Tap target creature.
CARD ROOTSURGE name=ROOTSURGE orrery=7092 rarity=0
  title ROOTSURGE_TITLE = Rootsurge
  typeline ROOTSURGE_TYPE_LINE = Instant
  flavour ROOTSURGE_FLAVOUR = Deep below, the old roots stir and push.
  built type line = Instant
  types=Instant supertypes=- subtypes=-
  pt=0/0 cost={1}{G} converted=2 least=2 colour=G
  characteristics -
  scores hand=120 parent=0 sealed=2
  ability 0 spell zone=1 id=907776 ROOTSURGE_A00 = Target creature gets +2/+2 until end of turn.
CARD RUSTPLATE_GOLEM name=RUSTPLATE_GOLEM orrery=7039 rarity=0
  title RUSTPLATE_GOLEM_TITLE = Rustplate Golem
  typeline RUSTPLATE_GOLEM_TYPE_LINE = Artifact Creature — Golem
  flavour RUSTPLATE_GOLEM_FLAVOUR = Built to guard the old mint, it still guards the empty vault.
  built type line = Artifact Creature — Golem
  types=Artifact,Creature supertypes=- subtypes=Golem
  pt=3/3 cost={4} converted=4 least=4 colour=colourless
  characteristics -
  scores battlefield=240 hand=140 parent=0 sealed=4
CARD SALTMARSH_SCOUT name=SALTMARSH_SCOUT orrery=7013 rarity=0
  title SALTMARSH_SCOUT_TITLE = Saltmarsh Scout
  typeline SALTMARSH_SCOUT_TYPE_LINE = Creature — Wizard
  flavour SALTMARSH_SCOUT_FLAVOUR = She maps the marsh at low tide and forgets it by high.
  built type line = Creature — Wizard
  types=Creature supertypes=- subtypes=Wizard
  pt=1/3 cost={1}{U} converted=2 least=2 colour=U
  characteristics -
  scores battlefield=170 hand=110 parent=0 sealed=2
CARD SAPLING_TOKEN name=SAPLING_TOKEN orrery=7035 rarity=0 token
  title SAPLING_TOKEN_TITLE = Sapling
  typeline SAPLING_TOKEN_TYPE_LINE = Creature — Plant
  flavour  = -
  built type line = Creature — Plant
  types=Creature supertypes=- subtypes=Plant
  pt=1/1 cost=none converted=0 least=0 colour=G
  characteristics -
  scores battlefield=80 parent=0 sealed=0
CARD SCORCHBRAND_BARGAIN name=SCORCHBRAND_BARGAIN orrery=7152 rarity=1
  title SCORCHBRAND_BARGAIN_TITLE = Scorchbrand Bargain
  typeline SCORCHBRAND_BARGAIN_TYPE_LINE = Instant
  flavour SCORCHBRAND_BARGAIN_FLAVOUR = The brand is free. The scar is what you pay.
  built type line = Instant
  types=Instant supertypes=- subtypes=-
  pt=0/0 cost={3}{R} converted=4 least=4 colour=R
  characteristics -
  scores hand=160 parent=0 sealed=2
  ability 0 utility zone=15 id=915456 SCORCHBRAND_BARGAIN_A00 = You may pay 5 life rather than pay this spell's mana cost.
  ability 1 spell zone=1 id=915457 SCORCHBRAND_BARGAIN_A01 = Scorchbrand Bargain deals 3 damage to target creature.
CARD SHOALKEEPER_ELEMENTAL name=SHOALKEEPER_ELEMENTAL orrery=7077 rarity=1
  title SHOALKEEPER_ELEMENTAL_TITLE = Shoalkeeper Elemental
  typeline SHOALKEEPER_ELEMENTAL_TYPE_LINE = Creature — Elemental
  flavour SHOALKEEPER_ELEMENTAL_FLAVOUR = No spell has yet found the bottom of it.
  built type line = Creature — Elemental
  types=Creature supertypes=- subtypes=Elemental
  pt=4/5 cost={3}{U}{U} converted=5 least=5 colour=U
  characteristics CHARACTERISTIC_HEXPROOF
  scores battlefield=320 hand=190 parent=0 sealed=4
  ability 0 static zone=1 id=905856 SHOALKEEPER_ELEMENTAL_A00 = Hexproof
CARD SKYFALL_CONVERGENCE name=SKYFALL_CONVERGENCE orrery=7103 rarity=0
  title SKYFALL_CONVERGENCE_TITLE = Skyfall Convergence
  typeline SKYFALL_CONVERGENCE_TYPE_LINE = Phenomenon
  flavour SKYFALL_CONVERGENCE_FLAVOUR = For one breath every star is close enough to touch.
  built type line = Phenomenon
  types=Phenomenon supertypes=- subtypes=-
  pt=0/0 cost=none converted=0 least=0 colour=colourless
  characteristics -
  scores parent=0 sealed=0
  ability 0 triggered zone=9 id=909184 SKYFALL_CONVERGENCE_A00 = When you encounter Skyfall Convergence, each player gains 2 life.
CARD SLAGHEART_ELEMENTAL name=SLAGHEART_ELEMENTAL orrery=7089 rarity=1
  title SLAGHEART_ELEMENTAL_TITLE = Slagheart Elemental
  typeline SLAGHEART_ELEMENTAL_TYPE_LINE = Creature — Elemental
  flavour SLAGHEART_ELEMENTAL_FLAVOUR = It walks out of the forge every spring and back in every autumn.
  built type line = Creature — Elemental
  types=Creature supertypes=- subtypes=Elemental
  pt=6/4 cost={4}{R}{R} converted=6 least=6 colour=R
  characteristics -
  scores battlefield=300 hand=160 parent=0 sealed=3
CARD SMOKEWING_DRAKE name=SMOKEWING_DRAKE orrery=7029 rarity=1
  title SMOKEWING_DRAKE_TITLE = Smokewing Drake
  typeline SMOKEWING_DRAKE_TYPE_LINE = Creature — Drake
  flavour SMOKEWING_DRAKE_FLAVOUR = Where it lands, the crops are never planted again.
  built type line = Creature — Drake
  types=Creature supertypes=- subtypes=Drake
  pt=2/2 cost={3}{R} converted=4 least=4 colour=R
  characteristics CHARACTERISTIC_FLYING
  scores battlefield=320 hand=190 parent=0 sealed=5
  ability 0 static zone=1 id=899712 SMOKEWING_DRAKE_A00 = Flying
  ability 1 triggered zone=1 id=899713 SMOKEWING_DRAKE_A01 = When Smokewing Drake enters the battlefield, it deals 2 damage to target creature or player.
CARD SOULREND name=SOULREND orrery=7081 rarity=1
  title SOULREND_TITLE = Soulrend
  typeline SOULREND_TYPE_LINE = Instant
  flavour SOULREND_FLAVOUR = What the fen takes, it keeps.
  built type line = Instant
  types=Instant supertypes=- subtypes=-
  pt=0/0 cost={2}{B} converted=3 least=3 colour=B
  characteristics -
  scores hand=190 parent=0 sealed=4
  ability 0 spell zone=1 id=906368 SOULREND_A00 = Destroy target creature.
CARD SPARKWRIGHT_SHAMAN name=SPARKWRIGHT_SHAMAN orrery=7028 rarity=1
  title SPARKWRIGHT_SHAMAN_TITLE = Sparkwright Shaman
  typeline SPARKWRIGHT_SHAMAN_TYPE_LINE = Creature — Shaman
  flavour SPARKWRIGHT_SHAMAN_FLAVOUR = She keeps a coal in her palm and a grudge in her heart.
  built type line = Creature — Shaman
  types=Creature supertypes=- subtypes=Shaman
  pt=1/2 cost={2}{R} converted=3 least=3 colour=R
  characteristics -
  scores battlefield=260 hand=160 parent=0 sealed=4
  ability 0 activated zone=1 id=899584 SPARKWRIGHT_SHAMAN_A00 = {T}: Sparkwright Shaman deals 1 damage to target creature or player.
CARD SUNWARD_PIKEMAN name=SUNWARD_PIKEMAN orrery=7068 rarity=0
  title SUNWARD_PIKEMAN_TITLE = Sunward Pikeman
  typeline SUNWARD_PIKEMAN_TYPE_LINE = Creature — Soldier
  flavour SUNWARD_PIKEMAN_FLAVOUR = He holds the line so the line can hold him.
  built type line = Creature — Soldier
  types=Creature supertypes=- subtypes=Soldier
  pt=2/1 cost={1}{W} converted=2 least=2 colour=W
  characteristics CHARACTERISTIC_FIRST_STRIKE
  scores battlefield=200 hand=130 parent=0 sealed=3
  ability 0 static zone=1 id=904704 SUNWARD_PIKEMAN_A00 = First strike
CARD SWAMP name=SWAMP orrery=7003 rarity=0
  title SWAMP_TITLE = Swamp
  typeline SWAMP_TYPE_LINE = Basic Land — Swamp
  flavour SWAMP_FLAVOUR = Every fen remembers what it swallowed.
  built type line = Basic Land — Swamp
  types=Land supertypes=Basic subtypes=Swamp
  pt=0/0 cost=none converted=0 least=0 colour=colourless
  characteristics -
  scores battlefield=20 hand=5 parent=0 sealed=1
CARD THORNBACK_BOAR name=THORNBACK_BOAR orrery=7030 rarity=0
  title THORNBACK_BOAR_TITLE = Thornback Boar
  typeline THORNBACK_BOAR_TYPE_LINE = Creature — Beast
  flavour THORNBACK_BOAR_FLAVOUR = Hunters in the Ashgrove carry two spears: one to throw, one to climb with.
  built type line = Creature — Beast
  types=Creature supertypes=- subtypes=Beast
  pt=3/3 cost={2}{G} converted=3 least=3 colour=G
  characteristics -
  scores battlefield=250 hand=150 parent=0 sealed=4
CARD THORNFIELD_GLADE name=THORNFIELD_GLADE orrery=7099 rarity=1
  title THORNFIELD_GLADE_TITLE = Thornfield Glade
  typeline THORNFIELD_GLADE_TYPE_LINE = Land
  flavour THORNFIELD_GLADE_FLAVOUR = The flowers here bite back.
  built type line = Land
  types=Land supertypes=- subtypes=-
  pt=0/0 cost=none converted=0 least=0 colour=colourless
  characteristics CHARACTERISTIC_COMES_INTO_PLAY_TAPPED
  scores battlefield=30 hand=8 parent=0 sealed=1
  ability 0 static zone=1 id=908672 THORNFIELD_GLADE_A00 = Thornfield Glade enters the battlefield tapped.
  ability 1 mana zone=1 id=908673 THORNFIELD_GLADE_A01 = {T}: Add {R}.
  ability 2 mana zone=1 id=908674 THORNFIELD_GLADE_A02 = {T}: Add {G}.
CARD THORNHIDE_BEHEMOTH name=THORNHIDE_BEHEMOTH orrery=7032 rarity=1
  title THORNHIDE_BEHEMOTH_TITLE = Thornhide Behemoth
  typeline THORNHIDE_BEHEMOTH_TYPE_LINE = Creature — Beast
  flavour THORNHIDE_BEHEMOTH_FLAVOUR = Paths through the Ashgrove are the ones it made.
  built type line = Creature — Beast
  types=Creature supertypes=- subtypes=Beast
  pt=5/4 cost={4}{G} converted=5 least=5 colour=G
  characteristics CHARACTERISTIC_TRAMPLE
  scores battlefield=340 hand=200 parent=0 sealed=5
  ability 0 static zone=1 id=900096 THORNHIDE_BEHEMOTH_A00 = Trample
CARD THORNVEIL_STAG name=THORNVEIL_STAG orrery=7063 rarity=0
  title THORNVEIL_STAG_TITLE = Thornveil Stag
  typeline THORNVEIL_STAG_TYPE_LINE = Creature — Beast
  flavour THORNVEIL_STAG_FLAVOUR = It lowers its crown once, and the brambles part.
  built type line = Creature — Beast
  types=Creature supertypes=- subtypes=Beast
  pt=2/2 cost={1}{G} converted=2 least=2 colour=G
  characteristics -
  scores battlefield=180 hand=130 parent=0 sealed=2
  ability 0 activated zone=1 id=904064 THORNVEIL_STAG_A00 = {G}: Thornveil Stag gets +1/+1 until end of turn. Activate this ability only once each turn.
CARD TIDESHACKLE_ADEPT name=TIDESHACKLE_ADEPT orrery=7017 rarity=1
  title TIDESHACKLE_ADEPT_TITLE = Tideshackle Adept
  typeline TIDESHACKLE_ADEPT_TYPE_LINE = Creature — Wizard
  flavour TIDESHACKLE_ADEPT_FLAVOUR = A single word, and the sea holds you fast.
  built type line = Creature — Wizard
  types=Creature supertypes=- subtypes=Wizard
  pt=1/2 cost={2}{U} converted=3 least=3 colour=U
  characteristics -
  scores battlefield=230 hand=140 parent=0 sealed=3
  ability 0 activated zone=1 id=898176 TIDESHACKLE_ADEPT_A00 = {1}{U}, {T}: Tap target creature.
CARD TIDE_OF_ECHOES name=TIDE_OF_ECHOES orrery=7104 rarity=0
  title TIDE_OF_ECHOES_TITLE = Tide of Echoes
  typeline TIDE_OF_ECHOES_TYPE_LINE = Phenomenon
  flavour TIDE_OF_ECHOES_FLAVOUR = Every shore of every world hears the same wave at once.
  built type line = Phenomenon
  types=Phenomenon supertypes=- subtypes=-
  pt=0/0 cost=none converted=0 least=0 colour=colourless
  characteristics -
  scores parent=0 sealed=0
  ability 0 triggered zone=9 id=909312 TIDE_OF_ECHOES_A00 = When you encounter Tide of Echoes, you gain 4 life.
CARD TITHE_COLLECTOR name=TITHE_COLLECTOR orrery=7022 rarity=2
  title TITHE_COLLECTOR_TITLE = Tithe Collector
  typeline TITHE_COLLECTOR_TYPE_LINE = Creature — Spirit
  flavour TITHE_COLLECTOR_FLAVOUR = The debt was paid in full. The interest never is.
  built type line = Creature — Spirit
  types=Creature supertypes=- subtypes=Spirit
  pt=2/3 cost={3}{B} converted=4 least=4 colour=B
  characteristics -
  scores battlefield=300 hand=180 parent=0 sealed=5
  ability 0 triggered zone=1 id=898816 TITHE_COLLECTOR_A00 = At the beginning of your upkeep, each opponent loses 1 life and you gain 1 life.
CARD VEIL_OF_STILLNESS name=VEIL_OF_STILLNESS orrery=7052 rarity=0
  title VEIL_OF_STILLNESS_TITLE = Veil of Stillness
  typeline VEIL_OF_STILLNESS_TYPE_LINE = Instant
  flavour VEIL_OF_STILLNESS_FLAVOUR = For one breath the whole vale forgot how to strike.
  built type line = Instant
  types=Instant supertypes=- subtypes=-
  pt=0/0 cost={1}{W} converted=2 least=2 colour=W
  characteristics -
  scores hand=110 parent=0 sealed=1
  ability 0 spell zone=1 id=902656 VEIL_OF_STILLNESS_A00 = Veil of Stillness shields you until end of turn.
  ability 1 triggered zone=1 id=902657 VEIL_OF_STILLNESS_A01 = While you are shielded, prevent all damage that would be dealt to you.
CARD VELLMOOR_SPIRES name=VELLMOOR_SPIRES orrery=7101 rarity=0
  title VELLMOOR_SPIRES_TITLE = Vellmoor Spires
  typeline VELLMOOR_SPIRES_TYPE_LINE = Plane
  flavour VELLMOOR_SPIRES_FLAVOUR = Bell towers rise from the moor with no town beneath them.
  built type line = Plane
  types=Plane supertypes=- subtypes=-
  pt=0/0 cost=none converted=0 least=0 colour=colourless
  characteristics -
  scores parent=0 sealed=0
  ability 0 triggered zone=9 id=908928 VELLMOOR_SPIRES_A00 = Whenever you roll chaos, you gain 3 life.
  ability 1 triggered zone=9 id=908929 VELLMOOR_SPIRES_A01 = Whenever you roll Riftwalk, travel starward from Vellmoor Spires.
CARD VERDANT_RENEWAL name=VERDANT_RENEWAL orrery=7095 rarity=0
  title VERDANT_RENEWAL_TITLE = Verdant Renewal
  typeline VERDANT_RENEWAL_TYPE_LINE = Sorcery
  flavour VERDANT_RENEWAL_FLAVOUR = After the fire, the first green shoot.
  built type line = Sorcery
  types=Sorcery supertypes=- subtypes=-
  pt=0/0 cost={2}{G} converted=3 least=3 colour=G
  characteristics -
  scores hand=120 parent=0 sealed=2
  token SAPLING_TOKEN x1
  ability 0 spell zone=1 id=908160 VERDANT_RENEWAL_A00 = Put a 1/1 green Plant creature token named Sapling onto the battlefield. You gain 2 life.
CARD VESSA_GROVE_WARDEN name=VESSA_GROVE_WARDEN orrery=7038 rarity=2
  title VESSA_GROVE_WARDEN_TITLE = Vessa, Grove Warden
  typeline VESSA_GROVE_WARDEN_TYPE_LINE = Legendary Creature — Treefolk Knight
  flavour VESSA_GROVE_WARDEN_FLAVOUR = The grove chose her before she could walk.
  built type line = Legendary Creature — Treefolk Knight
  types=Creature supertypes=Legendary subtypes=Treefolk,Knight
  pt=3/4 cost={2}{W}{G} converted=4 least=4 colour=WG
  characteristics CHARACTERISTIC_VIGILANCE
  scores battlefield=330 hand=200 parent=0 sealed=5
  ability 0 static zone=1 id=900864 VESSA_GROVE_WARDEN_A00 = Vigilance
CARD WARDENS_MANTLE name=WARDENS_MANTLE orrery=7012 rarity=1
  title WARDENS_MANTLE_TITLE = Warden's Mantle
  typeline WARDENS_MANTLE_TYPE_LINE = Enchantment — Aura
  flavour WARDENS_MANTLE_FLAVOUR = Woven from the banners of a fallen keep.
  built type line = Enchantment — Aura
  types=Enchantment supertypes=- subtypes=Aura
  pt=0/0 cost={1}{W} converted=2 least=2 colour=W
  characteristics -
  scores battlefield=150 hand=110 parent=0 sealed=2
  ability 0 spell zone=1 id=897536 WARDENS_MANTLE_A00 = Enchant creature
  ability 1 static zone=1 id=897537 WARDENS_MANTLE_A01 = Enchanted creature gets +1/+2.
CARD WAYFARERS_CHARM name=WAYFARERS_CHARM orrery=7097 rarity=0
  title WAYFARERS_CHARM_TITLE = Wayfarer's Charm
  typeline WAYFARERS_CHARM_TYPE_LINE = Artifact
  flavour WAYFARERS_CHARM_FLAVOUR = Carved for luck, worn for comfort.
  built type line = Artifact
  types=Artifact supertypes=- subtypes=-
  pt=0/0 cost={1} converted=1 least=1 colour=colourless
  characteristics -
  scores battlefield=90 hand=60 parent=0 sealed=1
  ability 0 activated zone=1 id=908416 WAYFARERS_CHARM_A00 = {2}, {T}: You gain 2 life.
CARD WILDGROWTH_SURGE name=WILDGROWTH_SURGE orrery=7036 rarity=0
  title WILDGROWTH_SURGE_TITLE = Wildgrowth Surge
  typeline WILDGROWTH_SURGE_TYPE_LINE = Instant
  flavour WILDGROWTH_SURGE_FLAVOUR = The grove lends its strength, and takes it back by nightfall.
  built type line = Instant
  types=Instant supertypes=- subtypes=-
  pt=0/0 cost={G} converted=1 least=1 colour=G
  characteristics -
  scores hand=130 parent=0 sealed=2
  ability 0 spell zone=1 id=900608 WILDGROWTH_SURGE_A00 = Target creature gets +3/+3 until end of turn.
CARD WILDWOOD_TRACKER name=WILDWOOD_TRACKER orrery=7093 rarity=0
  title WILDWOOD_TRACKER_TITLE = Wildwood Tracker
  typeline WILDWOOD_TRACKER_TYPE_LINE = Creature — Scout
  flavour WILDWOOD_TRACKER_FLAVOUR = She finds the path no one else can see.
  built type line = Creature — Scout
  types=Creature supertypes=- subtypes=Scout
  pt=1/1 cost={G} converted=1 least=1 colour=G
  characteristics CHARACTERISTIC_FORESTWALK
  scores battlefield=130 hand=90 parent=0 sealed=2
  ability 0 static zone=1 id=907904 WILDWOOD_TRACKER_A00 = Forestwalk
CARD WITHERING_WHISPER name=WITHERING_WHISPER orrery=7083 rarity=0
  title WITHERING_WHISPER_TITLE = Withering Whisper
  typeline WITHERING_WHISPER_TYPE_LINE = Sorcery
  flavour WITHERING_WHISPER_FLAVOUR = It speaks your name, and something of you answers.
  built type line = Sorcery
  types=Sorcery supertypes=- subtypes=-
  pt=0/0 cost={1}{B} converted=2 least=2 colour=B
  characteristics -
  scores hand=10 parent=0 sealed=2
  ability 0 spell zone=1 id=906624 WITHERING_WHISPER_A00 = Target player loses 2 life and you gain 2 life.
)golden";

} // namespace

// Saved duels: the saved set-up record of every version, the deck block, the image built and
// restored into a new main duel with the same digest, files written and read, the autosave, and
// images that are broken anywhere, which leave the running duel as it was.
#include "tests/rules/duel/BoardBuilder.h"
#include "tests/rules/duel/DuelDigest.h"
#include "tests/rules/duel/DuelFixture.h"

#include "engine/data/ConfigFile.h"
#include "engine/data/File.h"
#include "rules/cards/Deck.h"
#include "rules/duel/ByteImage.h"
#include "rules/duel/Player.h"
#include "rules/duel/SavedDuel.h"
#include "rules/duel/Stack.h"
#include "rules/duel/TurnStructure.h"
#include "rules/duel/UndoBuffer.h"

#include <cstdio>
#include <cstring>
#include <cwctype>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <unistd.h>

using namespace VOR;
using duel_test::BoardBuilder;
using duel_test::DigestDiff;
using duel_test::DuelDigest;

namespace {

// A host that builds the restored duel as the application would (without a presentation) and
// keeps it, and tells how often it was asked to.
class TestHost : public CHeadlessSavedDuelHost {
public:
    // Copies the services, so a later change to the fixture's services does not reach duels this
    // host builds. A test that needs other services makes a new host.
    explicit TestHost(const DuelServices& services) : m_services(services) {}
    CDuel* InitDuelPresentation(const CDuelConfig& setup) override
    {
        // Counted before the refusal is looked at, so a count of 0 means that the restore never
        // asked for a duel, not that the host declined.
        ++built;
        if (!refusal.empty()) return nullptr;
        std::string error;
        // The new duel is created before the assignment lets go of the old one. Tests that look
        // for an empty pointer afterwards reset it themselves first.
        restored = CDuel::Create(setup, m_services, error);
        if (restored) restored->SetRunning(true);
        return restored.get();
    }
    // The same text that makes the build fail is handed on as its reason, and the restore puts it
    // at the end of its own message.
    std::string GetBuildError() const override { return refusal; }
    void DropRestoredDuel() override
    {
        ++dropped;
        restored.reset();
    }
    // A negative campaign stands for no match. The two numbers are written even then, so the
    // return value is what tells a caller whether they mean anything.
    bool GetCurrentMatch(int32_t& c, int32_t& m) const override
    {
        c = campaign;
        m = match;
        return campaign >= 0;
    }
    int32_t StartMatch(int32_t, int32_t) override { return matchType; }
    bool IsChallengeActive() const override { return challenge; }
    bool IsEffectsViewerActive() const override { return viewer; }
    std::unique_ptr<CDuel> restored;
    int32_t built = 0;
    int32_t dropped = 0;
    int32_t campaign = -1, match = -1, matchType = -1;
    bool challenge = false, viewer = false;
    std::string refusal; // not empty: no duel is built, for this reason

private:
    DuelServices m_services;
};

class DuelSaveTest : public duel_test::DuelFixture {
protected:
    void SetUp() override
    {
        DuelFixture::SetUp();
        fast = duel_test::FastGeneralConfig();
        shell.SetGeneralConfig(fast.get());
        shell.SetFrameSeconds(1.0f / 60.0f);
        services.events = &events;
        host = std::make_unique<TestHost>(services);
        // The process number keeps test programs that run side by side out of each other's
        // folders.
        folder = std::filesystem::temp_directory_path() / ("brannoc_saves_" + std::to_string(::getpid()));
        // Process numbers come round again, and the file tests expect numbering to start at
        // 000000, so leftovers of an earlier run have to go first.
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        host->folder = folder.string();
        services.saves = host.get();
    }
    void TearDown() override
    {
        // Releases a restored duel the host still owns before its folder and the fixture go.
        host.reset();
        std::filesystem::remove_all(folder);
        DuelFixture::TearDown();
    }
    std::unique_ptr<CDuel> Started()
    {
        std::unique_ptr<CDuel> duel = Build(duel_test::TwoPlayerConfig());
        if (duel) {
            duel->StartGame(false, true, 1);
            duel->SetRunning(true);
        }
        return duel;
    }
    // The assertion inside ends just this function, not the test that called it. The script leaves
    // changes of several kinds in the history, so that a digest taken afterwards has something to
    // tell apart.
    void Play(CDuel& duel)
    {
        BoardBuilder board(duel);
        ASSERT_TRUE(board.Build("battlefield ash bear types=creature power=2 toughness=2\n"
                                "battlefield brine eel types=creature power=1 toughness=3\n"));
        board.Seat("ash")->LoseLife(3);
        board.Get("bear")->AddCounters(7, 2);
        board.Seat("brine")->DrawCard(true);
        board.Seat("brine")->ShuffleLibrary(true, false);
        board.Get("eel")->SetDamage(2);
        board.Get("eel")->PutInGraveyard();
        PerformQueuedZoneMoves(duel);
        duel.GetTurnStructure().EnterStep(STEP_MAIN_1);
    }
    std::unique_ptr<QV::CConfigFile> fast;
    duel_test::RecordingEvents events;
    std::unique_ptr<TestHost> host;
    std::filesystem::path folder;
};

// Gives many fields a value of their own, so that one that is dropped or read from a neighbour's
// place shows up in the comparison. The name with accented letters covers characters beyond ASCII.
CDuelConfig RichConfig()
{
    CDuelConfig config = duel_test::TwoHeadedConfig();
    config.setupValueB = 7;
    config.setupValueC = -3;
    config.trailingValue = 5;
    config.teams[0].startingLife = 25;
    config.teams[1].turnFlag = 1;
    CDuelPlayerSlot& slot = config.teams[1].slots[1];
    slot.kind = PLAYER_KIND_COMPUTER;
    slot.computer = true;
    slot.persona = L"Mossback \u00e9l\u00e8ve";
    slot.openingHandSize = 6;
    slot.playerFlag = 9; // read back as a boolean
    slot.stored.afterLocalInfo = 11;
    slot.stored.afterPersona = {12, 13};
    // Controller 3 is chosen to differ from the host's primary controller 0, so that the test can
    // tell the saved index from the one given on reading.
    config.teams[0].slots[1].localInfo = CPlayerLocalInfo::Create(3);
    return config;
}

TEST_F(DuelSaveTest, TheSetupRecordRoundTripsAtItsSize)
{
    const CDuelConfig config = RichConfig();
    std::vector<uint8_t> bytes;
    CDuel::CopySetup(bytes, config);
    // Fatal, because the reads below use fixed offsets into the record.
    ASSERT_EQ(bytes.size(), static_cast<size_t>(CDuelConfig::STORED_SIZE));
    EXPECT_EQ(qv_Bytes_Get32(bytes.data()), 1003u);
    // The local-player record is stored as its controller index: team 0, slot 1.
    EXPECT_EQ(static_cast<int32_t>(qv_Bytes_Get32(bytes.data() + 24 + 264 + 1052 + 256)), 3);
    // The same field of slot 0, without the 1052, at offset 544: a seat with no local player
    // stores -1.
    EXPECT_EQ(static_cast<int32_t>(qv_Bytes_Get32(bytes.data() + 24 + 264 + 256)), -1);

    CDuelConfig read;
    read.Clear();
    CByteReader in(bytes.data(), bytes.size());
    ASSERT_TRUE(CDuel::ReadSetup(read, in, *host));
    // The reader has to end exactly behind the record, because in a save other data follows it.
    EXPECT_EQ(in.Offset(), bytes.size());
    EXPECT_EQ(read.version, 1003);
    EXPECT_EQ(read.gameType, config.gameType);
    EXPECT_EQ(read.setupValueB, 7);
    EXPECT_EQ(read.setupValueC, -3);
    EXPECT_EQ(read.teamCount, 2);
    EXPECT_EQ(read.teamSizes, config.teamSizes);
    // The configuration held 5, yet 1 comes back: this value is not carried over from the
    // configuration.
    EXPECT_EQ(read.trailingValue, 1) << "the trailing value is the record's own";
    // Covers all four teams and four slots, beyond the two teams in use, since the record has room
    // for every one of them whatever the team count.
    for (size_t t = 0; t < 4; ++t) {
        EXPECT_EQ(read.teams[t].name, config.teams[t].name);
        EXPECT_EQ(read.teams[t].startingLife, config.teams[t].startingLife);
        EXPECT_EQ(read.teams[t].turnFlag, config.teams[t].turnFlag);
        for (size_t s = 0; s < 4; ++s) {
            const CDuelPlayerSlot& a = config.teams[t].slots[s];
            const CDuelPlayerSlot& b = read.teams[t].slots[s];
            EXPECT_EQ(b.name, a.name);
            EXPECT_EQ(b.deckName, a.deckName);
            EXPECT_EQ(b.kind, a.kind);
            EXPECT_EQ(b.persona, a.persona);
            EXPECT_EQ(b.computer, a.computer);
            EXPECT_EQ(b.openingHandSize, a.openingHandSize);
            EXPECT_EQ(b.playerFlag, a.playerFlag != 0 ? 1 : 0);
            EXPECT_EQ(b.stored.afterLocalInfo, a.stored.afterLocalInfo);
            EXPECT_EQ(b.stored.afterPersona, a.stored.afterPersona);
            // The record holds a deck's name but not its cards. Those come from the deck block, so
            // the pointer stays null here.
            EXPECT_EQ(b.deck, nullptr);
        }
    }
    // The saved local player plays on this machine's primary controller (0 for the host).
    ASSERT_NE(read.teams[0].slots[1].localInfo, nullptr);
    // Index 3 was stored, but the reader takes from it only that a local player sits here and asks
    // the host for the controller.
    EXPECT_EQ(read.teams[0].slots[1].localInfo->GetControllerIndex(), 0);
    EXPECT_EQ(read.teams[0].slots[0].localInfo, nullptr);
}

// Writes the old layout field by field, so the test does not lean on the current writer, which
// produces version 1003. Distinct names, lives and kinds per team and slot reveal a slot read at
// the wrong distance.
TEST_F(DuelSaveTest, AVersion1000RecordHasNoVersionWordLongerSlotTailsAndNoTrailer)
{
    // Hand-built: game type first, 1057-byte slots (one word fewer after the persona, a 256-byte
    // tail), no trailer.
    std::vector<uint8_t> bytes;
    CByteWriter w(bytes);
    w.I32(GAME_TYPE_TWO_HEADED);
    w.I32(4);
    w.I32(5);
    w.I32(2);
    // The team sizes are single bytes, so the four words before them and these four bytes make the
    // 20 bytes of header counted below.
    for (uint8_t size : {2, 2, 0, 0}) w.U8(size);
    for (int t = 0; t < 4; ++t) {
        w.Utf16(L"Team" + std::to_wstring(t), 256);
        w.I32(30 + t);
        w.I32(t == 1);
        for (int s = 0; s < 4; ++s) {
            w.Utf16(L"P" + std::to_wstring(t) + std::to_wstring(s), 256);
            // No local player in this seat, stored as -1 like in the current version.
            w.I32(-1);
            w.I32(0);
            w.Utf16(L"DECK", 256);
            w.I32(0);
            w.I32(1);
            w.I32(s == 3 ? PLAYER_KIND_COMPUTER : PLAYER_KIND_LOCAL_HUMAN);
            w.I32(0);
            w.Zeros(4);
            w.Utf16(L"persona", 256);
            w.I32(77);
            // This flag takes a single byte, which gives the slot its odd size of 1057 and leaves
            // the fields after it unaligned. Reading has to go byte by byte.
            w.U8(s == 3);
            w.Zeros(256);
        }
        w.Zeros(256);
    }
    // A team takes 264 + 4 * 1057 + 256 = 4748 bytes, four teams 18992, and with the header the
    // record has 19012.
    const size_t expected = 20 + 4 * (264 + 4 * 1057 + 256);
    ASSERT_EQ(bytes.size(), expected);
    // A reader that advanced by the size of the current version would either stop short or run
    // into these filler bytes; both show in the offset checked below.
    bytes.resize(bytes.size() + 100, 0xEE); // what follows is not the record's
    CDuelConfig read;
    read.Clear();
    CByteReader in(bytes.data(), bytes.size());
    ASSERT_TRUE(CDuel::ReadSetup(read, in, *host));
    EXPECT_EQ(in.Offset(), expected) << "the cursor advances by the bytes actually read";
    // The record holds no such word; the reader sets 1000 itself when the first word is no
    // version.
    EXPECT_EQ(read.version, 1000);
    EXPECT_EQ(read.gameType, GAME_TYPE_TWO_HEADED);
    EXPECT_EQ(read.teams[2].startingLife, 32);
    EXPECT_EQ(read.teams[1].slots[2].name, L"P12");
    EXPECT_EQ(read.teams[1].slots[3].kind, PLAYER_KIND_COMPUTER);
    EXPECT_TRUE(read.teams[1].slots[3].computer);
    // The single word after the persona belongs in the second of the two places, and the first,
    // which the old layout lacks, is left at 0.
    EXPECT_EQ(read.teams[3].slots[3].stored.afterPersona[1], 77);
    EXPECT_EQ(read.teams[3].slots[3].stored.afterPersona[0], 0);
}

TEST_F(DuelSaveTest, AChallengeGivesItsLocalPlayersSeatToThisMachinesPlayer)
{
    struct Case {
        const char* what;
        bool challenge;
        bool twoHeaded;
        int32_t seatKind;          // the kind saved in the seat the local player takes
        const wchar_t* chosenDeck; // the primary local player's chosen deck
        bool becomesHuman;
        const wchar_t* deck; // the seat's deck afterwards
        const wchar_t* persona;
    };
    // The rows change one condition at a time. A seat is taken over only in a challenge and only
    // if a computer held it; an empty chosen deck leaves the saved one in place; the persona is
    // replaced only in the team of two.
    const Case cases[] = {
        {"no challenge", false, false, PLAYER_KIND_COMPUTER, L"CHOSEN", false, L"BRANNOC_EMBERGROVE", L"saved"},
        {"a duel of two", true, false, PLAYER_KIND_COMPUTER, L"CHOSEN", true, L"CHOSEN", L"saved"},
        {"a team of two", true, true, PLAYER_KIND_COMPUTER, L"CHOSEN", true, L"CHOSEN", L"first entry"},
        {"a human seat stays", true, false, PLAYER_KIND_LOCAL_HUMAN, L"CHOSEN", false, L"BRANNOC_EMBERGROVE", L"saved"},
        {"no chosen deck", true, false, PLAYER_KIND_COMPUTER, L"", true, L"BRANNOC_EMBERGROVE", L"saved"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CDuelConfig config = c.twoHeaded ? duel_test::TwoHeadedConfig() : duel_test::TwoPlayerConfig();
        // In a team of two the local player takes the second seat of the first team, otherwise the
        // first.
        const size_t seat = c.twoHeaded ? 1 : 0;
        // Every seat of the team starts with the same persona, so a replacement in the wrong seat
        // is noticed as well.
        for (CDuelPlayerSlot& slot : config.teams[0].slots) slot.persona = L"saved";
        config.teams[0].slots[seat].kind = c.seatKind;
        // The computer flag is stored apart from the kind, so both have to be set to agree. The
        // takeover has to clear both, which the check of IsComputer covers.
        config.teams[0].slots[seat].computer = c.seatKind == PLAYER_KIND_COMPUTER;
        std::vector<uint8_t> bytes;
        CDuel::CopySetup(bytes, config);
        // These answers have to be in place before the record is read, because the reader asks the
        // host while it fills in the seats.
        host->challenge = c.challenge;
        host->primaryDeck = c.chosenDeck;
        host->challengePersona = L"first entry";
        CDuelConfig read;
        read.Clear();
        CByteReader in(bytes.data(), bytes.size());
        ASSERT_TRUE(CDuel::ReadSetup(read, in, *host));
        const CDuelPlayerSlot& slot = read.teams[0].slots[seat];
        EXPECT_EQ(slot.kind, c.becomesHuman ? PLAYER_KIND_LOCAL_HUMAN : c.seatKind);
        EXPECT_EQ(slot.IsComputer(), c.seatKind == PLAYER_KIND_COMPUTER && !c.becomesHuman);
        EXPECT_EQ(slot.localInfo != nullptr, c.becomesHuman);
        // A seat that was not taken over has no local player, so the controller can be asked for
        // only here.
        if (slot.localInfo) {
            EXPECT_EQ(slot.localInfo->GetControllerIndex(), host->PrimaryController());
        }
        EXPECT_EQ(slot.deckName, c.deck);
        EXPECT_EQ(slot.persona, c.persona);
        // The other seats are read as they were saved.
        EXPECT_EQ(read.teams[1].slots[0].kind, PLAYER_KIND_LOCAL_HUMAN);
        EXPECT_EQ(read.teams[1].slots[0].deckName, L"BRANNOC_DUSKTIDE");
        if (c.twoHeaded) {
            // The teammate keeps the saved persona: the challenge changes one seat, not the team.
            EXPECT_EQ(read.teams[0].slots[0].persona, L"saved");
        }
    }
    host->challenge = false;
}

TEST_F(DuelSaveTest, TheDeckBlockHoldsEveryPlayersCardsAndReadsBackIntoDefinitions)
{
    std::unique_ptr<CDuel> duel = Started();
    ASSERT_NE(duel, nullptr);
    std::vector<uint8_t> block;
    const int32_t size = duel->WriteDeckBlock(block);
    size_t cards = 0;
    for (CPlayer* player : duel->GetPlayers())
        cards += player->GetDeck()->GetMainCards().size() + player->GetDeck()->GetListedCards().size();
    // A header of 268 bytes, 388 for each player and 272 for each card: two decks of 40 cards with
    // no listed ones would give 268 + 776 + 21760 = 22804.
    EXPECT_EQ(static_cast<size_t>(size), 268 + 388 * 2 + 272 * cards);
    EXPECT_EQ(qv_Bytes_Get32(block.data()), CDuel::DECK_BLOCK_TAG);
    EXPECT_EQ(qv_Bytes_Get32(block.data() + 4), 1u);
    // The block states its own size, which is how the start of the next block in an image is
    // found.
    EXPECT_EQ(qv_Bytes_Get32(block.data() + 8), static_cast<uint32_t>(size));

    CDuelConfig setup = duel_test::TwoPlayerConfig();
    CByteReader in(block.data(), block.size());
    EXPECT_EQ(CDuel::ReadDeckBlock(setup, in, *host), size);
    for (size_t t = 0; t < 2; ++t) {
        // Each team has one player in this set-up, so player t of the duel is the one in slot 0 of
        // team t.
        const CDeckDefinition* original = duel->GetPlayers()[t]->GetDeck().get();
        const CDeckDefinition* read = setup.teams[t].slots[0].deck.get();
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(read->GetName(), original->GetName());
        // The loaded deck of that name gives its settings, texts and personality.
        const std::shared_ptr<CDeckDefinition> named = CDeckTable::Instance().FindDeck(original->GetName());
        ASSERT_NE(named, nullptr);
        EXPECT_FALSE(named->GetPreviewCard().empty());
        EXPECT_EQ(read->GetDataSetName(), named->GetDataSetName());
        EXPECT_EQ(read->GetUid(), named->GetUid());
        EXPECT_EQ(read->GetStatistics(), named->GetStatistics());
        EXPECT_EQ(read->GetPreviewCard(), named->GetPreviewCard());
        EXPECT_EQ(read->GetDescriptionTag(), named->GetDescriptionTag());
        EXPECT_EQ(read->GetPersonalityName(), named->GetPersonalityName());
        // Fatal, because the loop below walks both lists in step and checks for the end of just
        // one of them.
        ASSERT_EQ(read->GetMainCards().size(), original->GetMainCards().size());
        auto a = original->GetMainCards().begin();
        for (auto b = read->GetMainCards().begin(); b != read->GetMainCards().end(); ++a, ++b) EXPECT_EQ(b->second.name, a->second.name);
    }
    // No players: exactly the header.
    std::vector<uint8_t> empty(268, 0);
    qv_Bytes_Put32(empty.data(), CDuel::DECK_BLOCK_TAG);
    qv_Bytes_Put32(empty.data() + 4, 1);
    qv_Bytes_Put32(empty.data() + 8, 268);
    CDuelConfig none;
    none.Clear();
    CByteReader emptyIn(empty.data(), empty.size());
    EXPECT_EQ(CDuel::ReadDeckBlock(none, emptyIn, *host), 268);
    // Counts beyond the block are refused.
    qv_Bytes_Put32(block.data() + 268 + 4, 0x10000000);
    CByteReader badIn(block.data(), block.size());
    EXPECT_EQ(CDuel::ReadDeckBlock(setup, badIn, *host), -1);
}

TEST_F(DuelSaveTest, BuildAndRestoreReproduceTheDigest)
{
    std::unique_ptr<CDuel> original = Started();
    ASSERT_NE(original, nullptr);
    Play(*original);
    // Values the host supplies to the image. They are cleared before the restore, so that finding
    // them again proves that they came out of the image.
    host->entries = {{"MODE", "quick", 3}, {"LEVEL", "two", 9}};
    host->appValue = 42;
    std::vector<uint8_t> image;
    ASSERT_EQ(original->BuildSaveBuffer(image), 0);
    ASSERT_GT(image.size(), static_cast<size_t>(CDuel::SAVE_FIXED_SIZE));
    EXPECT_EQ(std::memcmp(image.data(), "EVAS", 4), 0);
    // The size of the fixed part stands in the second word, and the deck block begins right there,
    // as the last of these checks shows.
    EXPECT_EQ(qv_Bytes_Get32(image.data() + 4), 23296u);
    EXPECT_EQ(qv_Bytes_Get32(image.data() + 8), 2u);
    EXPECT_EQ(qv_Bytes_Get32(image.data() + 12), 1003u);
    EXPECT_EQ(qv_Bytes_Get32(image.data() + 19200), 0u) << "no match";
    EXPECT_EQ(qv_Bytes_Get32(image.data() + 23296), CDuel::DECK_BLOCK_TAG);

    host->entries.clear();
    host->appValue = 0;
    std::string why;
    ASSERT_EQ(CDuel::RestoreFromSaveBuffer(image.data(), image.size(), *host, &why), 0) << why;
    ASSERT_NE(host->restored, nullptr);
    EXPECT_EQ(DigestDiff(DuelDigest(*host->restored), DuelDigest(*original)), "");
    // The digest compares the state of the game, this the recorded history: a duel could look the
    // same and still have lost its way back.
    EXPECT_EQ(host->restored->GetUndoBuffer().ComputeHash(-1), original->GetUndoBuffer().ComputeHash(-1));
    // Restoring plays the history forward, so the replay has to be over and recording possible
    // again before the duel goes on.
    EXPECT_TRUE(host->restored->GetUndoBuffer().CanWrite());
    EXPECT_FALSE(host->restored->GetUndoBuffer().IsReplaying());
    ASSERT_EQ(host->entries.size(), 2u);
    EXPECT_EQ(host->entries[1].name, "LEVEL");
    EXPECT_EQ(host->entries[1].text, "two");
    EXPECT_EQ(host->entries[1].value, 9);
    EXPECT_EQ(host->appValue, 42);
    // The value the table of the last test gives for a free-for-all duel without a match.
    EXPECT_EQ(host->gameFlowType, 5);

    // A version-1 image restores the same way (its abilities fall back to the objects' own).
    qv_Bytes_Put32(image.data() + 8, 1);
    host->restored.reset();
    ASSERT_EQ(CDuel::RestoreFromSaveBuffer(image.data(), image.size(), *host, &why), 0) << why;
    EXPECT_EQ(DigestDiff(DuelDigest(*host->restored), DuelDigest(*original)), "");
    // The switch for old images must not stay on once the restore is done, or it would affect what
    // is recorded afterwards.
    EXPECT_FALSE(host->restored->GetUndoBuffer().IsOldVersionSwitchSet());
}

// The names of a player's library, top first.
std::vector<std::wstring> LibraryNames(const CPlayer& player)
{
    std::vector<std::wstring> names;
    // A card without a specification gets a placeholder, so the positions in two libraries still
    // line up when they are compared.
    for (const CObject* card : player.GetLibrary()) names.push_back(card->GetSpec() ? card->GetSpec()->GetKey() : L"?");
    return names;
}

// A profile that keeps a record of every deck on controller 0, its lands worked out.
class WorkedOutLandsProfile : public CHeadlessPlayerData {
public:
    bool HasProfile(int32_t controller) const override { return controller == 0; }
    // Reports a record but leaves the choice as the caller made it, so no particular lands are
    // named and they are worked out for the deck.
    bool GetProfileDeckLands(int32_t controller, const CDeckDefinition&, DeckLandChoice&) const override
    {
        return controller == 0;
    }
};

// A person's deck dealt with the lands worked out for it is saved with those lands; restored
// (the profile still keeping its record) the seat is dealt that deck once more, no lands added.
TEST_F(DuelSaveTest, AProfileDeckIsRestoredWithTheLandsItWasDealt)
{
    WorkedOutLandsProfile profile;
    services.playerData = &profile;
    // The host of SetUp copied the services before the profile was set, so a new one is needed for
    // the restored duel to see it. The folder has to be given to it again as well.
    host = std::make_unique<TestHost>(services);
    host->folder = folder.string();
    services.saves = host.get();
    CDuelConfig setup = duel_test::TwoPlayerConfig();
    // Controller 0 is the one the profile answers for. The other seat has no local player and
    // serves as the comparison.
    setup.teams[0].slots[0].localInfo = CPlayerLocalInfo::Create(0);
    std::unique_ptr<CDuel> original = Build(setup);
    ASSERT_NE(original, nullptr);
    original->StartGame(false, true, 1);
    original->SetRunning(true);
    const CPlayer& person = *original->GetPlayers()[0];
    // The deck has grown from 40 to 60 cards. A restore that worked the lands out again would go
    // beyond 60, which the comparison of counts below would catch.
    ASSERT_EQ(person.GetDeck()->CountMainCards(), 60) << "a 40-card deck with 20 lands worked out";
    ASSERT_EQ(original->GetPlayers()[1]->GetDeck()->CountMainCards(), 40) << "no profile, no lands added";
    std::vector<uint8_t> image;
    ASSERT_EQ(original->BuildSaveBuffer(image), 0);
    std::string why;
    ASSERT_EQ(CDuel::RestoreFromSaveBuffer(image.data(), image.size(), *host, &why), 0) << why;
    ASSERT_NE(host->restored, nullptr);
    for (size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const CPlayer& restored = *host->restored->GetPlayers()[i];
        EXPECT_EQ(restored.GetDeck()->CountMainCards(), original->GetPlayers()[i]->GetDeck()->CountMainCards());
        EXPECT_EQ(LibraryNames(restored), LibraryNames(*original->GetPlayers()[i]));
    }
    EXPECT_EQ(DigestDiff(DuelDigest(*host->restored), DuelDigest(*original)), "");
    // The profile is a local of this test, so the restored duel that uses it goes first, and the
    // fixture's services drop their pointer to it.
    host->restored.reset();
    services.playerData = nullptr;
}

// A restored duel goes on drawing the numbers the saved one would have drawn: its shuffles and
// random choices after the restore are those of the uninterrupted duel.
TEST_F(DuelSaveTest, ARestoredDuelDrawsTheSameRandomNumbersAsTheSavedOne)
{
    std::unique_ptr<CDuel> original = Started();
    ASSERT_NE(original, nullptr);
    Play(*original);
    // A state of 0 is what an image without one carries, so the comparison below means something
    // only if the saved state is not 0.
    ASSERT_NE(original->GetRandomState(), 0u);
    std::vector<uint8_t> image;
    ASSERT_EQ(original->BuildSaveBuffer(image), 0);
    // Taken now, because the shuffles below add to the original's history, while the image keeps
    // the history as it was at the save.
    const uint32_t savedHistory = original->GetUndoBuffer().ComputeHash(-1);
    std::string why;
    ASSERT_EQ(CDuel::RestoreFromSaveBuffer(image.data(), image.size(), *host, &why), 0) << why;
    ASSERT_NE(host->restored, nullptr);
    CDuel& restored = *host->restored;
    EXPECT_EQ(restored.GetRandomState(), original->GetRandomState());
    // Both duels shuffle their players' libraries in the same order, since each shuffle moves the
    // state on and a different order would give different results.
    for (CDuel* duel : {original.get(), &restored}) {
        for (CPlayer* player : duel->GetPlayers()) player->ShuffleLibrary(true, false);
    }
    for (size_t i = 0; i < original->GetPlayers().size(); ++i)
        EXPECT_EQ(LibraryNames(*restored.GetPlayers()[i]), LibraryNames(*original->GetPlayers()[i])) << "player " << i;
    // Eight more draws after the shuffles show that both duels have also used up the same amount
    // of randomness so far.
    for (int i = 0; i < 8; ++i) EXPECT_EQ(restored.RandomBetween(1, 1000), original->RandomBetween(1, 1000)) << i;

    // An image written before the state was carried (zero there) restores as before.
    std::fill(image.begin() + 19732, image.begin() + 19740, 0);
    host->restored.reset();
    ASSERT_EQ(CDuel::RestoreFromSaveBuffer(image.data(), image.size(), *host, &why), 0) << why;
    ASSERT_NE(host->restored, nullptr);
    EXPECT_EQ(host->restored->GetUndoBuffer().ComputeHash(-1), savedHistory);
    // Zero is taken to mean that no state was saved, so the restore does not set one.
    EXPECT_EQ(host->restored->GetRandomState(), 0u) << "the new duel keeps its own, unseeded state";
}

TEST_F(DuelSaveTest, ElevenApplicationEntriesAreSavedAsNone)
{
    std::unique_ptr<CDuel> duel = Started();
    ASSERT_NE(duel, nullptr);
    // One more than the field holds: its 520 bytes are ten entries of 52. Too many entries leave
    // the whole field zero instead of saving the first ten.
    host->entries.assign(11, {"NAME", "TEXT", 1});
    std::vector<uint8_t> image;
    duel->BuildSaveBuffer(image);
    for (size_t i = 19208; i < 19208 + 520; ++i) ASSERT_EQ(image[i], 0) << i;
    host->entries.assign(10, {"A_NAME_THAT_IS_FAR_TOO_LONG_FOR_ITS_FIELD", "A_TEXT_TOO_LONG", 1});
    duel->BuildSaveBuffer(image);
    // Byte 31 is the last of the first name's field. The name given is longer than that, so it has
    // to be cut one byte early to end in a zero.
    EXPECT_EQ(image[19208 + 31], 0) << "names keep their terminator";
    // The last 52 of the 520 bytes, from 19676 on, belong to the tenth entry: exactly ten still
    // fit.
    EXPECT_EQ(image[19208 + 520 - 52], 'A') << "the tenth entry is there";
}

TEST_F(DuelSaveTest, BrokenImagesAreRefusedAndTheRunningDuelIsUntouched)
{
    std::unique_ptr<CDuel> original = Started();
    ASSERT_NE(original, nullptr);
    Play(*original);
    std::vector<uint8_t> good;
    original->BuildSaveBuffer(good);
    // The third word of the deck block is its size. The undo stream follows directly, and the
    // cases below count their offsets from there.
    const size_t deckSize = qv_Bytes_Get32(good.data() + 23296 + 8);
    const size_t stream = 23296 + deckSize;
    // The digest and the number of records are kept to show at the end that none of the refused
    // restores touched the running duel.
    const std::string before = DuelDigest(*original);
    const int32_t records = original->GetUndoBuffer().GetRecordCount();

    struct Case {
        const char* what;
        int32_t result;
        std::function<void(std::vector<uint8_t>&)> spoil;
    };
    // A missing signature gives 0, meaning that this is no saved duel; a signed image that is
    // broken gives -1. Both have to supply a reason.
    const std::vector<Case> cases = {
        {"wrong signature", 0, [](std::vector<uint8_t>& s) { s[3] ^= 0x40; }},
        {"nothing at all", 0, [](std::vector<uint8_t>& s) { s.clear(); }},
        {"shorter than the fixed part", -1, [](std::vector<uint8_t>& s) { s.resize(20000); }},
        {"a wrong fixed size", -1, [](std::vector<uint8_t>& s) { qv_Bytes_Put32(s.data() + 4, 100); }},
        {"an unknown block tag", -1, [](std::vector<uint8_t>& s) { qv_Bytes_Put32(s.data() + 23296, 0x12345678); }},
        {"an unknown tag after the stream", -1, [](std::vector<uint8_t>& s) {
             // A block of 12 bytes that states its size as 12, so its size is right and the tag
             // alone is what has to be refused.
             for (uint8_t b : {1, 2, 3, 4, 12, 0, 0, 0, 12, 0, 0, 0}) s.push_back(b);
         }},
        {"a zero block size", -1, [](std::vector<uint8_t>& s) { qv_Bytes_Put32(s.data() + 23296 + 8, 0); }},
        {"a block size beyond the image", -1, [](std::vector<uint8_t>& s) { qv_Bytes_Put32(s.data() + 23296 + 8, 0x7FFFFFF0); }},
        {"deck counts beyond the block", -1, [](std::vector<uint8_t>& s) { qv_Bytes_Put32(s.data() + 23296 + 268 + 4, 5000); }},
        {"a stream total beyond the image", -1, [stream](std::vector<uint8_t>& s) { qv_Bytes_Put32(s.data() + stream + 8, 0x7FFFFFF0); }},
        {"a stream count beyond its bytes", -1, [stream](std::vector<uint8_t>& s) { qv_Bytes_Put32(s.data() + stream + 12, 0x00FFFFFF); }},
        {"a stream record of unknown kind", -1, [stream](std::vector<uint8_t>& s) { qv_Bytes_Put32(s.data() + stream + 280 + 4, 200); }},
        {"a stream with no deck block before it", -1, [stream, deckSize](std::vector<uint8_t>& s) {
             // Takes the deck block out, so that an intact stream stands directly behind the fixed
             // part.
             s.erase(s.begin() + 23296, s.begin() + static_cast<std::ptrdiff_t>(stream));
             (void)deckSize;
         }},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bad = good;
        c.spoil(bad);
        // Set back for each case, so a duel built in one is not blamed on the next.
        host->built = 0;
        std::string why;
        EXPECT_EQ(CDuel::RestoreFromSaveBuffer(bad.data(), bad.size(), *host, &why), c.result) << c.what;
        EXPECT_FALSE(why.empty()) << c.what;
        EXPECT_EQ(host->built, 0) << c.what << ": no duel is built from a broken image";
    }
    // Cut anywhere, block ends included (a save without its history holds no game): never read
    // past the end, never a duel built from a part.
    std::vector<size_t> cuts = {23296, stream};
    // Close steps through the fixed part and wider ones after it. Neither 97 nor 331 is a multiple
    // of four, so the cuts also fall inside words.
    for (size_t cut = 0; cut < good.size(); cut += cut < 23400 ? 97 : 331) cuts.push_back(cut);
    for (const size_t cut : cuts) {
        host->built = 0;
        const int32_t result = CDuel::RestoreFromSaveBuffer(good.data(), cut, *host);
        // With fewer than 4 bytes there is no whole signature, so the data counts as no saved duel
        // rather than a broken one.
        EXPECT_EQ(result, cut < 4 ? 0 : -1) << "cut at " << cut;
        EXPECT_EQ(host->built, 0) << "cut at " << cut;
    }
    EXPECT_EQ(DigestDiff(DuelDigest(*original), before), "");
    EXPECT_EQ(original->GetUndoBuffer().GetRecordCount(), records);

    // A good image whose duel the host cannot build says why.
    host->refusal = "the stack could not reserve 64 entries";
    std::string why;
    EXPECT_EQ(CDuel::RestoreFromSaveBuffer(good.data(), good.size(), *host, &why), -1);
    EXPECT_EQ(why, "no duel could be built from the set-up record: the stack could not reserve 64 entries");
    host->refusal.clear();
}

// The offsets in the image of the undo stream's records of a kind.
std::vector<size_t> StreamRecordsOf(const std::vector<uint8_t>& image, size_t stream, int32_t kind)
{
    std::vector<size_t> found;
    const uint32_t count = qv_Bytes_Get32(image.data() + stream + 12);
    size_t at = stream + CUndoBuffer::STREAM_HEADER_SIZE;
    // The count comes from the image, so the walk also stops where no whole record is left.
    for (uint32_t r = 0; r < count && at + CUndoRecord::STORED_SIZE <= image.size(); ++r) {
        const int32_t found_kind = static_cast<int32_t>(qv_Bytes_Get32(image.data() + at + 4));
        if (found_kind == kind) found.push_back(at);
        at += CUndoRecord::STORED_SIZE;
        // Records of these two kinds are followed by an extra block. Without skipping it, every
        // later offset would point into the middle of a record.
        if (found_kind == UNDO_LIBRARY_ORDER || found_kind == UNDO_PLANE_DECK_ORDER) at += UndoExtraBlock::STORED_SIZE;
    }
    return found;
}

// Renames every card of the image's deck block whose name is the card's key; how many it renamed.
int RenameDeckCards(std::vector<uint8_t>& image, const std::wstring& key, const std::string& name)
{
    constexpr size_t header = 268, player = 388, card = 272;
    size_t at = CDuel::SAVE_FIXED_SIZE + header;
    int renamed = 0;
    for (int p = 0; p < 2; ++p) {
        // The main cards and the listed cards are counted apart but stored one after the other, so
        // their sum is the number of cards to step over. Both counts have to be read before the
        // position moves on.
        const size_t cards = qv_Bytes_Get32(image.data() + at + 4) + qv_Bytes_Get32(image.data() + at + 264);
        at += player;
        for (size_t c = 0; c < cards; ++c, at += card) {
            std::wstring text;
            // Takes the low byte of each two-byte character, which is enough for plain ASCII
            // names, and stops at a zero or after the field's 136 characters.
            for (size_t i = 0; i < card / 2 && image[at + 2 * i]; ++i) text.push_back(static_cast<wchar_t>(std::towupper(image[at + 2 * i])));
            // A stored name can carry markers that are not part of the card's key, so they are
            // split off before comparing.
            if (ParseCardNameMarkers(text).baseName != key) continue;
            // The whole field is cleared first, or the end of a longer old name would stay behind
            // the new one.
            std::fill(image.begin() + static_cast<std::ptrdiff_t>(at), image.begin() + static_cast<std::ptrdiff_t>(at + card), 0);
            for (size_t i = 0; i < name.size(); ++i) image[at + 2 * i] = static_cast<uint8_t>(name[i]);
            ++renamed;
        }
    }
    return renamed;
}

// A save that names a card this data lacks is refused, with its file, the card and the reason,
// wherever the card stood when the game was saved, and so is one whose history names a card, a
// token kind or an ability that the data lacks. Nothing of it is restored.
TEST_F(DuelSaveTest, ASaveNamingWhatTheDataLacksIsRefusedWhereverItIs)
{
    std::unique_ptr<CDuel> original = Started();
    ASSERT_NE(original, nullptr);
    BoardBuilder board(*original);
    // Cards of the players' libraries, so the save's decks hold them.
    ASSERT_TRUE(board.Build("battlefield ash   boar  types=creature power=3 toughness=3\n"
                            "graveyard   brine scout\n"));
    CPlayer* ash = board.Seat("ash");
    CPlayer* brine = board.Seat("brine");
    // Makes the history hold a token record, which one of the cases below damages.
    ASSERT_EQ(original->PutTokens(1, CDataLoader::Instance()->GetCardByName(L"SAPLING_TOKEN", CARD_LOAD_FULL), ash,
                                  nullptr, CDuel::TokenAttackTarget{}, false),
              1);
    PerformQueuedZoneMoves(*original);
    // The card goes to the stack's zone and is then pushed as a spell. The push leaves the record
    // whose ability one of the cases changes.
    CObject* spell = brine->GetLibrary().front();
    spell->MoveToZone(ZONE_STACK, nullptr, 0, 0, false);
    ASSERT_TRUE(original->GetStack().PushSpell(0, spell, CStack::POSITION_TOP));
    ASSERT_FALSE(ash->GetHand().empty());
    std::vector<uint8_t> good;
    original->BuildSaveBuffer(good);
    const size_t stream = CDuel::SAVE_FIXED_SIZE + qv_Bytes_Get32(good.data() + CDuel::SAVE_FIXED_SIZE + 8);
    const std::filesystem::path path = folder / "Lacking.VKT";
    const std::string file = path.string();

    // Goes through a file and LoadSaveFile instead of the buffer, because the message has to name
    // the file. Counters and the earlier duel are cleared first, so each case sees its own
    // results.
    const auto restore = [&](const std::vector<uint8_t>& image, std::string& why) {
        EXPECT_EQ(qv_File_WriteAtomic(file, image.data(), image.size()), 0);
        host->built = host->dropped = 0;
        host->restored.reset();
        return CDuel::LoadSaveFile("Lacking.VKT", *host, &why);
    };
    std::string why;
    // The undamaged save has to restore first. Otherwise a refusal below could have a cause other
    // than the damage.
    ASSERT_TRUE(restore(good, why)) << why;
    ASSERT_NE(host->restored, nullptr) << "the save as written restores";

    // The name is looked up when the damage is done, so the original duel has to live until then.
    // Renaming no card would leave the case without damage, hence the check.
    const auto renamed = [](const CObject* object, const char* name) {
        return [object, name](std::vector<uint8_t>& s) { EXPECT_GT(RenameDeckCards(s, object->GetSpec()->GetKey(), name), 0); };
    };
    const auto word = [](size_t offset, int32_t value) {
        return [offset, value](std::vector<uint8_t>& s) { qv_Bytes_Put32(s.data() + offset, static_cast<uint32_t>(value)); };
    };
    const std::vector<size_t> moves = StreamRecordsOf(good, stream, UNDO_ZONE_CHANGE_END);
    const std::vector<size_t> tokens = StreamRecordsOf(good, stream, UNDO_TOKEN_CREATED);
    const std::vector<size_t> pushes = StreamRecordsOf(good, stream, UNDO_STACK_PUSH);
    // Guards the calls of front and back in the table, which need at least one record of each
    // kind.
    ASSERT_FALSE(moves.empty() || tokens.empty() || pushes.empty());
    // In decimal 703710, the number the messages below have to contain.
    constexpr int32_t lacking = 0xABCDE; // a card number no card of this data has
    struct Case {
        const char* place;
        std::vector<std::string> reasons;
        // Cards and seats of the deck block are checked before a duel exists. What the history
        // names is checked against the built duel, which then has to be dropped again.
        bool built; // the refusal comes only once the duel is built for the history
        std::function<void(std::vector<uint8_t>&)> spoil;
    };
    // The first five cases rename a card in the deck block, wherever it stood in the game. Those
    // of the history overwrite one word of a record: its card, token kind, ability or player. Each
    // expects its own reason, so a refusal for something else does not pass.
    const std::vector<Case> cases = {
        {"library", {"cards this data lacks: NONESUCH_LIBRARY"}, false, renamed(brine->GetLibrary().back(), "NONESUCH_LIBRARY")},
        {"hand", {"cards this data lacks: NONESUCH_HAND"}, false, renamed(ash->GetHand().front(), "NONESUCH_HAND")},
        {"battlefield", {"cards this data lacks: NONESUCH_BATTLEFIELD"}, false, renamed(board.Get("boar"), "NONESUCH_BATTLEFIELD")},
        {"stack", {"cards this data lacks: NONESUCH_STACK"}, false, renamed(spell, "NONESUCH_STACK")},
        {"graveyard", {"cards this data lacks: NONESUCH_GRAVEYARD"}, false, renamed(board.Get("scout"), "NONESUCH_GRAVEYARD")},
        {"a card of the history", {"the undo stream: record ", "card number 703710, which this data lacks"}, true, word(moves.back() + 12, static_cast<int32_t>(CObject::MakeCardId(ash->GetUniqueId(), 0, lacking)))},
        {"a token kind of the history", {"the undo stream: record ", "makes a token of card number 703710, which this data lacks"}, true, word(tokens.front() + 20, lacking)},
        {"an ability of the history",
         {"the undo stream: record ", "names the ability 0x7FFF0001 of '", "which this data's card lacks"},
         true,
         word(pushes.back() + 16, 0x7FFF0001)},
        {"a deck of a seat nobody takes", {"a seat the set-up does not have"}, false, word(CDuel::SAVE_FIXED_SIZE + 268, 0x303)},
        {"a seat of the history", {"the undo stream: record ", "names the player 0x00000909, who has no seat"}, true, word(moves.back() + 20, 0x909)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.place);
        std::vector<uint8_t> bad = good;
        c.spoil(bad);
        // Makes sure that the damage changed something before the refusal is judged.
        ASSERT_NE(bad, good);
        EXPECT_FALSE(restore(bad, why));
        EXPECT_NE(why.find(file), std::string::npos) << why;
        for (const std::string& reason : c.reasons) EXPECT_NE(why.find(reason), std::string::npos) << why;
        EXPECT_EQ(host->built, c.built ? 1 : 0) << why;
        // Each duel built is matched by one drop, so a refused save leaves no half-restored duel
        // with the host.
        EXPECT_EQ(host->dropped, c.built ? 1 : 0) << "the duel built for the history is let go";
        EXPECT_EQ(host->restored, nullptr);
    }
}

TEST_F(DuelSaveTest, SaveFilesTakeTheLowestFreeNumberAndReadBack)
{
    std::unique_ptr<CDuel> original = Started();
    ASSERT_NE(original, nullptr);
    Play(*original);
    // The percent sign marks the place of a six-digit number, searched upwards from the second
    // argument: the first call from 0 takes 000000, the next finds it used and takes 000001. The
    // backslash separates folders on this platform too, and the missing folder is created.
    ASSERT_EQ(original->WriteSaveFile("AutoSaves\\AutoSave%.VKT", 0), 0);
    EXPECT_TRUE(std::filesystem::exists(folder / "AutoSaves" / "AutoSave000000.VKT"));
    ASSERT_EQ(original->WriteSaveFile("AutoSaves\\AutoSave%.VKT", 0), 0);
    EXPECT_TRUE(std::filesystem::exists(folder / "AutoSaves" / "AutoSave000001.VKT"));
    ASSERT_EQ(original->WriteSaveFile("Report.VKT", 0), 0) << "a name without a number's place";
    EXPECT_TRUE(std::filesystem::exists(folder / "Report.VKT"));
    // The search starts at 7, so 000007 is taken although lower numbers are free.
    ASSERT_EQ(original->WriteSaveFile("QuickSave%.VKT", 7), 0);
    EXPECT_TRUE(std::filesystem::exists(folder / "QuickSave000007.VKT"));

    std::vector<uint8_t> image;
    original->BuildSaveBuffer(image);
    EXPECT_EQ(std::filesystem::file_size(folder / "QuickSave000007.VKT"), image.size());
    // The quick save is loaded under its plain name without a number, so the file is written here
    // directly.
    ASSERT_EQ(qv_File_WriteAtomic((folder / "QuickSave.VKT").string(), image.data(), image.size()), 0);
    ASSERT_TRUE(CDuel::LoadQuickSave(*host));
    ASSERT_NE(host->restored, nullptr);
    EXPECT_EQ(DigestDiff(DuelDigest(*host->restored), DuelDigest(*original)), "");
    EXPECT_FALSE(host->restoring) << "the restoring flag is lowered again";
    std::string why;
    EXPECT_FALSE(CDuel::LoadSaveFile("NoSuchSave.VKT", *host, &why));
    EXPECT_NE(why.find("there is no save " + (folder / "NoSuchSave.VKT").string()), std::string::npos) << why;
    // A file that is not a saved duel restores nothing, and is not reported as restored.
    const uint8_t text[] = "not a save at all";
    ASSERT_EQ(qv_File_WriteAtomic((folder / "Text.VKT").string(), text, sizeof text), 0);
    // The duel from the quick save is let go, so that the null pointer at the end shows that the
    // text file restored nothing.
    host->restored.reset();
    // The buffer restore gives 0 for data without a signature, yet loading such a file has to
    // report failure.
    EXPECT_FALSE(CDuel::LoadSaveFile("Text.VKT", *host, &why));
    EXPECT_NE(why.find("Text.VKT cannot be restored: not a saved duel"), std::string::npos) << why;
    EXPECT_EQ(host->restored, nullptr);
}

TEST_F(DuelSaveTest, TheAutosaveWritesOnlyWhenSwitchedOnAndCounts)
{
    std::unique_ptr<CDuel> duel = Started();
    ASSERT_NE(duel, nullptr);
    // The switch belongs to the class and not to a duel, so creating one affects it for the whole
    // program. It therefore has to be set after the duel is made.
    EXPECT_FALSE(CDuel::IsAutoSaveEnabled()) << "a new duel switches it off";
    duel->AutoSave();
    EXPECT_FALSE(std::filesystem::exists(folder / "AutoSaves"));
    CDuel::SetAutoSaveEnabled(true);
    // The counter is shared as well and may have moved in earlier tests, so it is read here
    // instead of being taken as 0.
    const int32_t counter = CDuel::GetAutoSaveCounter();
    duel->AutoSave();
    char name[32];
    std::snprintf(name, sizeof name, "AutoSave%06d.VKT", counter);
    EXPECT_TRUE(std::filesystem::exists(folder / "AutoSaves" / name));
    EXPECT_EQ(CDuel::GetAutoSaveCounter(), counter + 1);
    // Left on, the switch would outlast this test's duel.
    CDuel::SetAutoSaveEnabled(false);
}

TEST_F(DuelSaveTest, TheRestoredGameFlowFollowsTheSetupAndTheMatch)
{
    struct Case {
        int32_t gameType;
        int32_t campaign, match;
        bool challenge, viewer;
        int32_t matchType;
        bool equalTeams;
        int32_t flow;
    };
    // Without a match the kind of game decides, and the viewer or a challenge can override a
    // free-for-all. In match 3 of campaign 2 a free-for-all takes the type the host starts, here
    // 8, or 2 if that is -1. Two-headed games ignore that type and give 3 for equal teams and 4
    // for unequal ones. Planar gives 11 either way.
    const Case cases[] = {
        {GAME_TYPE_FREE_FOR_ALL, 0, 0, false, false, -1, true, 5},
        {GAME_TYPE_FREE_FOR_ALL, 0, 0, false, true, -1, true, 10},
        {GAME_TYPE_TWO_HEADED, 0, 0, false, false, -1, true, 6},
        {GAME_TYPE_PLANAR, 0, 0, false, false, -1, true, 11},
        {GAME_TYPE_FREE_FOR_ALL, 0, 0, true, false, -1, true, -1},
        {GAME_TYPE_FREE_FOR_ALL, 2, 3, false, false, 8, true, 8},
        {GAME_TYPE_FREE_FOR_ALL, 2, 3, false, false, -1, true, 2},
        {GAME_TYPE_TWO_HEADED, 2, 3, false, false, 8, true, 3},
        {GAME_TYPE_TWO_HEADED, 2, 3, false, false, 8, false, 4},
        {GAME_TYPE_PLANAR, 2, 3, false, false, 8, true, 11},
    };
    for (const Case& c : cases) {
        CDuelConfig setup = duel_test::TwoPlayerConfig();
        setup.gameType = c.gameType;
        // Two players against one make the teams unequal; the sizes are what tells flow 4 from
        // flow 3.
        if (!c.equalTeams) setup.teamSizes = {2, 1, 0, 0};
        host->challenge = c.challenge;
        host->viewer = c.viewer;
        host->matchType = c.matchType;
        // Campaign and match are passed in, so the host's own fields for them stay unset. The host
        // is asked about the challenge, the viewer and the match type.
        EXPECT_EQ(CDuel::RestoredGameFlowType(setup, c.campaign, c.match, *host), c.flow)
            << c.gameType << ' ' << c.campaign << ' ' << c.challenge << ' ' << c.viewer;
    }
}

} // namespace

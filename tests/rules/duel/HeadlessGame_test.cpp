// End to end: two seats that play lands and creature spells, attack and block play our two decks
// until one of them has no life left.
#include "rules/duel/HeadlessGame.h"

#include "rules/duel/LoadedGameFixture.h"

#include "engine/data/File.h"
#include "rules/cards/CardSpec.h"
#include "rules/cards/DataLoader.h"
#include "rules/duel/ByteImage.h"
#include "rules/duel/Duel.h"
#include "rules/duel/Object.h"
#include "rules/duel/Player.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

namespace {

using VOR::qv_Bytes_Get32;
using VOR::qv_Bytes_Put32;

class HeadlessGameTest : public duel_test::LoadedGameFixture {
protected:
    static void SetUpTestSuite() { LoadGame(); }
    static void TearDownTestSuite() { DropGame(); }
};

// Saves are written through to the disk (synced): in memory where the machine has such a folder,
// so the many saves of a test take no disk time.
std::filesystem::path SaveFolder()
{
    std::error_code error;
    return std::filesystem::is_directory("/dev/shm", error) ? std::filesystem::path("/dev/shm")
                                                            : std::filesystem::temp_directory_path();
}

size_t countLines(const std::vector<std::string>& trace, const std::string& part)
{
    return static_cast<size_t>(std::count_if(trace.begin(), trace.end(), [&](const std::string& line) {
        return line.find(part) != std::string::npos;
    }));
}

// The seats attack when it is safe or lethal and block to kill or to survive, so a game of our
// decks ends with a player's life gone, long before a library runs out (turn 68).
TEST_F(HeadlessGameTest, GamesEndByCombatDamage)
{
    size_t attacksOnAsh = 0;
    size_t attacksOnBrine = 0;
    for (const uint32_t seed : {1u, 2u, 3u, 7u, 11u, 12u}) {
        SCOPED_TRACE(seed);
        VOR::HeadlessGameOptions options;
        options.seed = seed;
        const VOR::HeadlessGameResult result = game->Run(options);
        ASSERT_TRUE(result.error.empty()) << result.error;
        ASSERT_TRUE(result.finished);
        ASSERT_FALSE(result.winner.empty());
        const std::string loser = result.winner == L"Embergrove" ? "Brine" : "Ash";
        EXPECT_EQ(countLines(result.trace, loser + " loses the game (its life is gone)"), 1u);
        EXPECT_EQ(countLines(result.trace, " loses the game"), 1u);
        EXPECT_EQ(countLines(result.trace, "library is empty"), 0u);
        EXPECT_LT(result.turns, 68);
        // A seat that spends its mana on spells may never attack, but its loss came in combat.
        EXPECT_GE(countLines(result.trace, " attacks " + loser), 1u);
        attacksOnAsh += countLines(result.trace, " attacks Ash");
        attacksOnBrine += countLines(result.trace, " attacks Brine");
        EXPECT_GE(countLines(result.trace, loser + " loses "), 2u) << "combat damage took its life";
        EXPECT_EQ(result.trace.back(), "Winner: " + std::string(result.winner.begin(), result.winner.end()));
    }
    EXPECT_GE(attacksOnAsh, 1u);
    EXPECT_GE(attacksOnBrine, 1u);
}

// What a turn with combat logs: each attacker with its attacked player, each block, the life
// lost to unblocked attackers and the creatures destroyed.
TEST_F(HeadlessGameTest, CombatIsLogged)
{
    VOR::HeadlessGameOptions options;
    options.seed = 7;
    const VOR::HeadlessGameResult result = game->Run(options);
    ASSERT_TRUE(result.finished);
    EXPECT_GE(countLines(result.trace, " blocks "), 1u);
    EXPECT_GE(countLines(result.trace, " is destroyed"), 1u);
    // A block line names a creature that attacked earlier in the same turn.
    for (size_t i = 0; i < result.trace.size(); ++i) {
        const std::string& line = result.trace[i];
        const size_t at = line.find(" blocks ");
        if (at == std::string::npos) continue;
        const std::string attacker = line.substr(at + 8);
        bool attacked = false;
        for (size_t j = i; j-- > 0 && result.trace[j].rfind("Turn ", 0) != 0;)
            if (result.trace[j].find("  " + attacker + " attacks ") == 0) attacked = true;
        EXPECT_TRUE(attacked) << line;
    }
}

// Every land play and cast is logged; each cast is followed by its resolution (after what the
// spell did) before the next play, because the seats wait for the stack to empty.
TEST_F(HeadlessGameTest, TheSeatsPlayLandsAndCastSpells)
{
    VOR::HeadlessGameOptions options;
    options.seed = 7;
    const VOR::HeadlessGameResult result = game->Run(options);
    ASSERT_TRUE(result.finished) << result.error;
    EXPECT_GE(countLines(result.trace, "Ash plays "), 4u);
    EXPECT_GE(countLines(result.trace, "Brine plays "), 4u);
    const size_t casts = countLines(result.trace, " casts ");
    EXPECT_GE(casts, 6u);
    EXPECT_EQ(countLines(result.trace, " resolves"), casts);
    for (size_t i = 0; i < result.trace.size(); ++i) {
        const std::string& line = result.trace[i];
        const size_t at = line.find(" casts ");
        if (at == std::string::npos) continue;
        size_t next = i + 1;
        while (next < result.trace.size() && result.trace[next].find(" resolves") == std::string::npos &&
               result.trace[next].find(" casts ") == std::string::npos && result.trace[next].rfind("Turn ", 0) != 0)
            ++next;
        ASSERT_LT(next, result.trace.size()) << line;
        // The resolution names the spell without what it targeted.
        std::string spell = line.substr(at + 7);
        spell = spell.substr(0, spell.find(" targeting "));
        EXPECT_EQ(result.trace[next], "  " + spell + " resolves") << line;
    }
}

// The suite read every card before any duel existed. A card read so is read again once a main
// duel exists, and the game's duel must do that for its own cards while it is built: a card
// left to be read again later (by a search copy built on a worker's thread) would be a second
// card of that name, whose abilities the duel's own objects do not have, and a decision found in
// the copy for one of them would be refused in the duel. So every card of the duel is the one
// the loader gives now, and the one it gives again after.
TEST_F(HeadlessGameTest, TheDuelsCardsAreTheOnesTheLoaderGivesItsCopies)
{
    VOR::CDataLoader* loader = VOR::CDataLoader::Instance();
    ASSERT_NE(loader, nullptr);
    VOR::HeadlessGameOptions options;
    options.seed = 3;
    options.maxFrames = 1;
    size_t checked = 0;
    options.onStarted = [&](VOR::CDuel& duel) {
        for (VOR::CPlayer* player : duel.GetPlayers()) {
            std::vector<VOR::CObject*> cards = player->GetLibrary();
            cards.insert(cards.end(), player->GetHand().begin(), player->GetHand().end());
            for (const VOR::CObject* card : cards) {
                const VOR::CCardSpec* spec = card->GetSpec();
                ASSERT_NE(spec, nullptr);
                const VOR::CardSpecPtr given = loader->GetCard(spec->GetFileName(), VOR::CARD_LOAD_FULL);
                EXPECT_EQ(given.get(), spec) << "card " << card->GetId() << " was read again";
                ++checked;
            }
        }
    };
    game->Run(options);
    EXPECT_GE(checked, 80u);
}

TEST_F(HeadlessGameTest, TheSameSeedPlaysTheSameGame)
{
    VOR::HeadlessGameOptions options;
    options.seed = 11;
    options.traceSteps = true;
    const VOR::HeadlessGameResult first = game->Run(options);
    const VOR::HeadlessGameResult second = game->Run(options);
    ASSERT_TRUE(first.finished);
    EXPECT_EQ(first.trace, second.trace);
    EXPECT_EQ(first.frames, second.frames);
    EXPECT_EQ(first.winner, second.winner);

    options.seed = 12;
    const VOR::HeadlessGameResult other = game->Run(options);
    ASSERT_TRUE(other.finished);
    EXPECT_NE(first.trace, other.trace); // other libraries, other draws
}

// A game saved when a turn begins and restored from the file plays on to the same end: the
// restored run's trace is the rest of the uninterrupted game's, with the same frames, turns and
// winner, and saving changes nothing in the game that saved. Every turn of seed 2 is saved once
// (several of them with the Sprout's upkeep trigger on the stack), and one on the timed clock.
TEST_F(HeadlessGameTest, AGameSavedAtATurnAndRestoredPlaysToTheSameEnd)
{
    struct Case {
        uint32_t seed;
        int32_t turn;
        bool fast;
    };
    std::vector<Case> cases = {{3, 4, false}, {12, 9, true}};
    for (int32_t turn = 2; turn <= 13; ++turn) cases.push_back({2, turn, true});
    const std::string file = (SaveFolder() / ("brannoc_headless_save_" + std::to_string(::getpid()) + ".VKT")).string();
    for (const Case& c : cases) {
        SCOPED_TRACE("seed " + std::to_string(c.seed) + " turn " + std::to_string(c.turn));
        VOR::HeadlessGameOptions options;
        options.seed = c.seed;
        options.fast = c.fast;
        options.traceSteps = true;
        const VOR::HeadlessGameResult whole = game->Run(options);
        ASSERT_TRUE(whole.finished);
        if (whole.turns < c.turn) continue; // the game ended sooner

        options.saveAtTurn = c.turn;
        options.saveFile = file;
        const VOR::HeadlessGameResult saving = game->Run(options);
        ASSERT_TRUE(saving.saved) << saving.error;
        EXPECT_EQ(saving.trace, whole.trace);
        EXPECT_EQ(saving.frames, whole.frames);
        ASSERT_LT(saving.savedTraceLines, whole.trace.size());
        EXPECT_EQ(whole.trace[0], "Turn 1: Embergrove");

        VOR::HeadlessGameOptions restoring;
        restoring.seed = c.seed + 1000; // the save's own seed counts, not this one
        restoring.fast = c.fast;
        restoring.traceSteps = true;
        restoring.restoreFile = file;
        const VOR::HeadlessGameResult rest = game->Run(restoring);
        ASSERT_TRUE(rest.error.empty()) << rest.error;
        EXPECT_TRUE(rest.finished);
        const std::vector<std::string> tail(whole.trace.begin() + static_cast<std::ptrdiff_t>(saving.savedTraceLines),
                                            whole.trace.end());
        EXPECT_EQ(rest.trace, tail);
        EXPECT_EQ(rest.winner, whole.winner);
        EXPECT_EQ(rest.turns, whole.turns);
        EXPECT_EQ(rest.frames, whole.frames);
    }
    std::filesystem::remove(file);
}

// A save that cannot be read, is no saved duel or cannot be written ends the run with the
// reason (the system's own for a write); a turn the game never reaches saves nothing.
TEST_F(HeadlessGameTest, SavesThatCannotBeReadOrWrittenAreReported)
{
    const std::filesystem::path folder = SaveFolder() / ("brannoc_headless_bad_" + std::to_string(::getpid()));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "junk.VKT", std::ios::binary) << "not a saved duel at all";
    std::ofstream(folder / "short.VKT", std::ios::binary) << std::string("EVAS") + std::string(40, '\0');
    struct Case {
        const char* restore;
        const char* reason;
    } cases[] = {
        {"missing.VKT", "cannot be read"},
        {"junk.VKT", "not a saved duel"},
        {"short.VKT", "shorter than its fixed part"},
    };
    for (const Case& c : cases) {
        VOR::HeadlessGameOptions options;
        options.restoreFile = (folder / c.restore).string();
        const VOR::HeadlessGameResult result = game->Run(options);
        EXPECT_FALSE(result.finished) << c.restore;
        EXPECT_NE(result.error.find(c.reason), std::string::npos) << c.restore << ": " << result.error;
        EXPECT_NE(result.error.find(c.restore), std::string::npos) << result.error;
    }

    VOR::HeadlessGameOptions options;
    options.saveAtTurn = 3;
    options.saveFile = (folder / "no_such_folder" / "save.VKT").string();
    VOR::HeadlessGameResult result = game->Run(options);
    EXPECT_FALSE(result.saved);
    EXPECT_FALSE(result.finished);
    EXPECT_NE(result.error.find("cannot be written: No such file or directory"), std::string::npos) << result.error;

    options.saveAtTurn = 1000;
    options.saveFile = (folder / "late.VKT").string();
    result = game->Run(options);
    EXPECT_TRUE(result.finished);
    EXPECT_FALSE(result.saved);
    EXPECT_FALSE(std::filesystem::exists(folder / "late.VKT"));
    std::filesystem::remove_all(folder);
}

// A disk that fills while a save is written: the run says so in the system's words, and the
// save it would have replaced is still there byte for byte, with no temporary left beside it.
TEST_F(HeadlessGameTest, AFailedSaveLeavesTheFileItWouldReplace)
{
    const std::filesystem::path folder = SaveFolder() / ("brannoc_headless_full_" + std::to_string(::getpid()));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    const std::filesystem::path file = folder / "kept.VKT";
    const std::string before = "an earlier save, kept whole";
    std::ofstream(file, std::ios::binary) << before;

    const qvFileCallbacks saved = qv_FileIO_GetCallbacks();
    qvFileCallbacks full = saved;
    full.write = [](const void*, size_t, size_t, qvFile*) -> size_t {
        errno = ENOSPC;
        return 0;
    };
    qv_FileIO_SetCallbacks(full);
    VOR::HeadlessGameOptions options;
    options.saveAtTurn = 3;
    options.saveFile = file.string();
    const VOR::HeadlessGameResult result = game->Run(options);
    qv_FileIO_SetCallbacks(saved);

    EXPECT_FALSE(result.saved);
    EXPECT_NE(result.error.find("cannot be written: No space left on device"), std::string::npos) << result.error;
    std::ifstream in(file, std::ios::binary);
    const std::string after((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(after, before);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator()), 1);
    std::filesystem::remove_all(folder);
}

// Damaged saves, each made from a good one: every one is refused with the file's name and what
// is wrong, never restored as a new duel from turn 1 or one that stands still until the frame cap.
TEST_F(HeadlessGameTest, DamagedSavesAreRefusedWithTheirReason)
{
    const std::filesystem::path folder = SaveFolder() / ("brannoc_headless_damaged_" + std::to_string(::getpid()));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    VOR::HeadlessGameOptions saving;
    saving.seed = 2;
    saving.saveAtTurn = 3;
    saving.saveFile = (folder / "good.VKT").string();
    ASSERT_TRUE(game->Run(saving).saved);
    std::ifstream in(saving.saveFile, std::ios::binary);
    const std::vector<uint8_t> good((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    constexpr size_t fixed = 23296;
    ASSERT_GT(good.size(), fixed + 12);
    const size_t deckSize = qv_Bytes_Get32(good.data() + fixed + 8);
    const size_t stream = fixed + deckSize;
    constexpr size_t team0 = 12 + 24;               // the set-up record's first team record
    constexpr size_t seat0Kind = team0 + 264 + 528; // its first seat's player kind
    // The application entry of the name, found in the image's entry area.
    const auto entryValue = [](std::vector<uint8_t>& s, const char* name) -> uint8_t* {
        for (size_t at = 19208; at < 19208 + 520; at += 52)
            if (std::strcmp(reinterpret_cast<const char*>(s.data() + at), name) == 0) return s.data() + at + 48;
        return nullptr;
    };
    const auto putFloat = [](uint8_t* at, float value) {
        if (at) qv_Bytes_Put32(at, std::bit_cast<uint32_t>(value));
    };

    struct Case {
        const char* file;
        std::vector<const char*> reasons;
        std::function<void(std::vector<uint8_t>&)> spoil;
    };
    const std::vector<Case> cases = {
        {"after_fixed.VKT", {"ends after its fixed part", "deck block and the undo stream are missing"}, [](std::vector<uint8_t>& s) { s.resize(fixed); }},
        {"after_decks.VKT", {"ends after its deck block", "undo stream is missing"}, [stream](std::vector<uint8_t>& s) { s.resize(stream); }},
        {"no_records.VKT", {"holds 0 records", "no game to go on with"}, [stream](std::vector<uint8_t>& s) { qv_Bytes_Put32(s.data() + stream + 12, 0); }},
        {"one_record.VKT", {"holds 1 record ", "no game to go on with"}, [stream](std::vector<uint8_t>& s) { qv_Bytes_Put32(s.data() + stream + 12, 1); }},
        {"new_image.VKT", {"image is of version 3", "up to 2"}, [](std::vector<uint8_t>& s) { qv_Bytes_Put32(s.data() + 8, 3); }},
        {"new_setup.VKT", {"set-up record is of version 1004", "up to 1003"}, [](std::vector<uint8_t>& s) { qv_Bytes_Put32(s.data() + 12, 1004); }},
        {"new_stream.VKT", {"stream is of version 2", "reads version 1"}, [stream](std::vector<uint8_t>& s) { qv_Bytes_Put32(s.data() + stream + 4, 2); }},
        {"nan_clock.VKT", {"game clock nan"}, [&](std::vector<uint8_t>& s) { putFloat(entryValue(s, "HEADLESS_CLOCK"), std::numeric_limits<float>::quiet_NaN()); }},
        {"past_clock.VKT", {"game clock -"}, [&](std::vector<uint8_t>& s) { putFloat(entryValue(s, "HEADLESS_CLOCK"), -2.5f); }},
        {"endless_clock.VKT", {"game clock inf"}, [&](std::vector<uint8_t>& s) { putFloat(entryValue(s, "HEADLESS_CLOCK"), std::numeric_limits<float>::infinity()); }},
        {"past_frames.VKT", {"frame count -7 is negative"}, [&](std::vector<uint8_t>& s) {
             if (uint8_t* at = entryValue(s, "HEADLESS_FRAMES")) qv_Bytes_Put32(at, static_cast<uint32_t>(-7));
         }},
        {"low_life.VKT", {"team 0 starts with -5 life", "outside 1..1000000"}, [](std::vector<uint8_t>& s) { qv_Bytes_Put32(s.data() + team0 + 256, static_cast<uint32_t>(-5)); }},
        {"high_life.VKT", {"team 0 starts with 2000000 life"}, [](std::vector<uint8_t>& s) { qv_Bytes_Put32(s.data() + team0 + 256, 2000000); }},
        {"remote_seat.VKT", {"team 0 seat 0 is a remote player", "cannot play"}, [](std::vector<uint8_t>& s) { qv_Bytes_Put32(s.data() + seat0Kind, 1); }},
        {"computer_seat.VKT", {"team 0 seat 0 is a computer player", "it plays local players"}, [](std::vector<uint8_t>& s) { qv_Bytes_Put32(s.data() + seat0Kind, 2); }},
        {"unknown_seat.VKT", {"unknown player kind 9"}, [](std::vector<uint8_t>& s) { qv_Bytes_Put32(s.data() + seat0Kind, 9); }},
        {"strange_cards.VKT", {"cards this data lacks: Nonesuch Wyrm, Quiet Stone"}, [](std::vector<uint8_t>& s) {
             // The first player's first two cards and the second player's first card.
             const auto rename = [&s](size_t at, const char* name) {
                 std::fill(s.begin() + static_cast<std::ptrdiff_t>(at), s.begin() + static_cast<std::ptrdiff_t>(at + 272), 0);
                 for (size_t i = 0; name[i]; ++i) s[at + 2 * i] = static_cast<uint8_t>(name[i]);
             };
             const size_t first = fixed + 268;
             const size_t cards = qv_Bytes_Get32(s.data() + first + 4) + qv_Bytes_Get32(s.data() + first + 264);
             rename(first + 388, "Nonesuch Wyrm");
             rename(first + 388 + 272, "Quiet Stone");
             rename(first + 388 + 272 * cards + 388, "Nonesuch Wyrm");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        std::vector<uint8_t> bad = good;
        c.spoil(bad);
        ASSERT_NE(bad, good) << "the fixture changes nothing";
        const std::filesystem::path path = folder / c.file;
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bad.data()), static_cast<std::streamsize>(bad.size()));
        VOR::HeadlessGameOptions options;
        options.restoreFile = path.string();
        const VOR::HeadlessGameResult result = game->Run(options);
        EXPECT_FALSE(result.finished);
        EXPECT_EQ(result.frames, 0);
        EXPECT_NE(result.error.find(path.string()), std::string::npos) << result.error;
        for (const char* reason : c.reasons) EXPECT_NE(result.error.find(reason), std::string::npos) << result.error;
    }

    // The good save itself restores and plays to the end.
    VOR::HeadlessGameOptions options;
    options.restoreFile = saving.saveFile;
    const VOR::HeadlessGameResult rest = game->Run(options);
    EXPECT_TRUE(rest.error.empty()) << rest.error;
    EXPECT_TRUE(rest.finished);
    std::filesystem::remove_all(folder);
}

// The first turn has no draw in a two-seat game; the second turn draws.
TEST_F(HeadlessGameTest, TheFirstTurnsStepsAreLogged)
{
    VOR::HeadlessGameOptions options;
    options.traceSteps = true;
    const VOR::HeadlessGameResult result = game->Run(options);
    ASSERT_TRUE(result.finished);
    const auto turn2 = std::find(result.trace.begin(), result.trace.end(), "Turn 2: Dusktide");
    ASSERT_NE(turn2, result.trace.end());
    const std::vector<std::string> firstTurn(result.trace.begin(), turn2);
    const std::vector<std::string> expected = {
        "Turn 1: Embergrove",
        "  UNTAP",
        "  UPKEEP",
        "  MAIN_1",
        "  Ash plays Mountain",
        "  Ash chooses Brine for Kindle the Pyre",
        "  Ash casts Kindle the Pyre targeting Brine",
        "  Kindle the Pyre resolves",
        "  BEGIN_COMBAT",
        "  DECLARE_ATTACKERS",
        "  MAIN_2",
        "  END_OF_TURN",
        "  CLEANUP",
    };
    EXPECT_EQ(firstTurn, expected);
    EXPECT_EQ(*(turn2 + 1), "  UNTAP");
    EXPECT_EQ(*(turn2 + 2), "  UPKEEP");
    EXPECT_EQ(*(turn2 + 3), "  DRAW");
    EXPECT_NE((turn2 + 4)->find("Brine draws"), std::string::npos);
}

// The configuration's window durations on the scripted clock: the same game, more frames.
TEST_F(HeadlessGameTest, TimedWindowsPlayTheSameGameSlower)
{
    VOR::HeadlessGameOptions fast;
    fast.seed = 3;
    VOR::HeadlessGameOptions timed = fast;
    timed.fast = false;
    const VOR::HeadlessGameResult quick = game->Run(fast);
    const VOR::HeadlessGameResult slow = game->Run(timed);
    ASSERT_TRUE(quick.finished);
    ASSERT_TRUE(slow.finished);
    EXPECT_EQ(quick.trace, slow.trace);
    EXPECT_GT(slow.frames, quick.frames * 10);
}

// A copy of the shipped data whose files a test may change; removed with the fixture.
class HeadlessDataTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_root = std::filesystem::temp_directory_path() /
                 ("brannoc_headless_" + std::to_string(::getpid()) + "_" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(m_root);
        std::filesystem::copy(duel_test::CoreDataPath(), m_root, std::filesystem::copy_options::recursive);
    }
    void TearDown() override { std::filesystem::remove_all(m_root); }

    std::filesystem::path ConfigPath() const { return m_root / "CONFIGS" / "GENERAL_CONFIG.XML"; }
    std::string ReadConfig() const
    {
        std::ifstream in(ConfigPath(), std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    void WriteConfig(const std::string& text) const { std::ofstream(ConfigPath(), std::ios::binary) << text; }
    // The shipped configuration with one entry's value replaced.
    void SetConfigValue(const std::string& key, const std::string& value) const
    {
        std::string text = ReadConfig();
        const size_t entry = text.find("KEY=\"" + key + "\"");
        ASSERT_NE(entry, std::string::npos) << key;
        const size_t start = text.find("VALUE=\"", entry);
        ASSERT_NE(start, std::string::npos) << key;
        const size_t first = start + 7;
        const size_t end = text.find('"', first);
        ASSERT_NE(end, std::string::npos) << key;
        text.replace(first, end - first, value);
        WriteConfig(text);
    }

    std::filesystem::path m_root;
};

// Fast runs zero the windows on the configuration as read, so every other value still comes from
// the file: a hand of 5 leaves libraries of 35, so the second seat's first draw leaves 34.
TEST_F(HeadlessDataTest, FastAndTimedRunsPlayOnTheFilesValues)
{
    SetConfigValue("OPENING_HAND_SIZE", "5");
    VOR::CHeadlessGame game;
    std::string error;
    ASSERT_TRUE(game.LoadData(m_root.string(), error)) << error;
    VOR::HeadlessGameOptions options;
    options.seed = 7;
    std::vector<std::string> traces[2];
    for (const bool fast : {true, false}) {
        options.fast = fast;
        const VOR::HeadlessGameResult result = game.Run(options);
        ASSERT_TRUE(result.finished) << result.error;
        const auto draw = std::find_if(result.trace.begin(), result.trace.end(), [](const std::string& line) {
            return line.find("Brine draws") != std::string::npos;
        });
        ASSERT_NE(draw, result.trace.end());
        EXPECT_NE(draw->find("(34 left in the library)"), std::string::npos) << *draw;
        traces[fast ? 0 : 1] = result.trace;
    }
    EXPECT_EQ(traces[0], traces[1]);
}

// Without a general configuration it can read the game does not run on built-in defaults.
TEST_F(HeadlessDataTest, AConfigurationThatCannotBeReadIsRefused)
{
    struct Case {
        const char* what;
        std::string text; // empty: the file is removed
        std::vector<std::string> mentions;
    };
    const Case cases[] = {
        {"malformed", "<CONFIG>\n<ENTRY KEY=\"A\" TYPE=\"INTEGER\" VALUE=\"1\">\n</CONFIG>", {"GENERAL_CONFIG.XML", "line 3", "mismatched tag"}},
        {"not a configuration", "<SETTINGS/>", {"GENERAL_CONFIG.XML", "not <CONFIG>"}},
        {"missing", "", {"CONFIGS\\GENERAL_CONFIG.XML", (m_root / "CONFIGS").string()}},
    };
    for (const Case& c : cases) {
        if (c.text.empty()) std::filesystem::remove(ConfigPath());
        else WriteConfig(c.text);
        VOR::CHeadlessGame game;
        std::string error;
        EXPECT_FALSE(game.LoadData(m_root.string(), error)) << c.what;
        for (const std::string& part : c.mentions) EXPECT_NE(error.find(part), std::string::npos) << c.what << ": " << error;
    }
}

} // namespace

namespace {

// What is wrong in the configuration and what fails in the card scripts during a game reach the
// data warnings the tool prints: a life key of the other game type and a timer outside their
// ranges, and a card whose trigger condition fails every time (its error, and once that it is
// disabled for the duel).
TEST_F(HeadlessDataTest, ConfigurationRangesAndCardScriptErrorsAreDataWarnings)
{
    SetConfigValue("STARTING_LIFE_THG", "0");
    SetConfigValue("GAME_OVER_TIMEOUT", "-4");
    const std::filesystem::path card = m_root / "CARDS" / "BRAMBLEHEART_SPROUT.xml";
    std::string text;
    {
        std::ifstream in(card, std::ios::binary);
        std::stringstream all;
        all << in.rdbuf();
        text = all.str();
    }
    const size_t condition = text.find("return IsStep(STEP_UPKEEP)");
    ASSERT_NE(condition, std::string::npos);
    text.replace(condition, std::strlen("return IsStep(STEP_UPKEEP)"), "error('the sprout is broken')");
    std::ofstream(card, std::ios::binary) << text;
    // Enough sprouts that one is on the battlefield early in any shuffle.
    const std::filesystem::path deck = m_root / "Decks" / "BRANNOC_EMBERGROVE.xml";
    {
        std::ifstream in(deck, std::ios::binary);
        std::stringstream all;
        all << in.rdbuf();
        text = all.str();
    }
    const std::string one = "name=\"BRAMBLEHEART_SPROUT\" quantity=\"1\"";
    const size_t entry = text.find(one);
    ASSERT_NE(entry, std::string::npos);
    text.replace(entry, one.size(), "name=\"BRAMBLEHEART_SPROUT\" quantity=\"8\"");
    std::ofstream(deck, std::ios::binary) << text;

    VOR::CHeadlessGame game;
    std::string error;
    ASSERT_TRUE(game.LoadData(m_root.string(), error)) << error;
    const auto has = [&game](const std::string& part) {
        const std::vector<std::string> lines = game.GetDataWarnings();
        return std::count_if(lines.begin(), lines.end(), [&](const std::string& line) { return line.find(part) != std::string::npos; });
    };
    EXPECT_EQ(has("\"STARTING_LIFE_THG\" is 0, outside 1..1000000"), 1);
    EXPECT_EQ(has("\"GAME_OVER_TIMEOUT\" is -4.000000 seconds, outside 0..600"), 1);

    VOR::HeadlessGameOptions options;
    options.seed = 2;
    const VOR::HeadlessGameResult result = game.Run(options);
    EXPECT_TRUE(result.error.empty()) << result.error;
    EXPECT_EQ(has("card script: card BRAMBLEHEART_SPROUT: "), 2);
    EXPECT_EQ(has("the sprout is broken"), 1);
    EXPECT_EQ(has("failed 5 times in a row; its ability is disabled for this duel"), 1);
    EXPECT_EQ(game.GetDataWarnings().size(), game.GetDataWarningCount());
}

} // namespace

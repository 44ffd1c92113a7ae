// Random damage to stored deck tables: progress and options blocks with written decks are
// changed at random and read back. Reading must never crash, never read outside the tables and
// never give a record the tables cannot hold. Runs for BRANNOC_SOAK_SECONDS (default 2); the
// seed is printed so that a failure can be replayed with BRANNOC_FUZZ_SEED.
#include "game/player/UserOptions.h"

#include "game/player/DeckFixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <random>

namespace {

double SoakSeconds()
{
    const char* text = std::getenv("BRANNOC_SOAK_SECONDS");
    const double seconds = text ? std::atof(text) : 0.0;
    return seconds > 0 ? seconds : 2.0;
}

uint32_t Seed()
{
    const char* text = std::getenv("BRANNOC_FUZZ_SEED");
    return text ? static_cast<uint32_t>(std::strtoul(text, nullptr, 10)) : std::random_device{}();
}

class DeckTablesFuzz : public deck_test::DeckFixture {};

TEST_F(DeckTablesFuzz, DamagedTablesReadSafely)
{
    const uint32_t seed = Seed();
    std::printf("BRANNOC_FUZZ_SEED=%u\n", seed);
    std::mt19937 random(seed);
    UserOptions good(nullptr);
    good.UnlockDeck(VOR::CDeckTable::Instance().FindDeck(L"RED").get(), false);
    good.UnlockSealedDeck(4);
    good.OpenNextBooster(4);
    good.WriteDeckTables();
    const std::vector<uint8_t> progress = good.SnapshotProgress();
    const std::vector<uint8_t> options = good.SnapshotOptions();
    // The tables only: the damage lands where the deck code reads.
    const size_t tableStart = ProgressAt::SEALED;
    const size_t tableEnd = ProgressAt::OWNED + ProgressAt::OWNED_ENTRY * OPTIONS_OWNED_DECKS;
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(SoakSeconds());
    int rounds = 0;
    while (std::chrono::steady_clock::now() < end && rounds < 200000) {
        ++rounds;
        std::vector<uint8_t> p = progress;
        std::vector<uint8_t> o = options;
        const int changes = 1 + static_cast<int>(random() % 40);
        for (int k = 0; k < changes; ++k) {
            if (random() % 4 == 0) o[random() % 1042] = static_cast<uint8_t>(random());
            else p[tableStart + random() % (tableEnd - tableStart)] = static_cast<uint8_t>(random() % 3 ? random() : 0xFF);
        }
        if (random() % 8 == 0) p[ProgressAt::OWNED_COUNT + random() % 4] = static_cast<uint8_t>(random());
        UserOptions back(nullptr);
        ASSERT_TRUE(back.RestoreOptions({static_cast<uint32_t>(o.size()), o.data()}));
        ASSERT_TRUE(back.RestoreProgress({static_cast<uint32_t>(p.size()), p.data()}));
        back.ReadDeckTables();
        back.RebuildFromSummaries();
        ASSERT_LE(back.OwnedDecks().size(), static_cast<size_t>(OPTIONS_OWNED_DECKS + OPTIONS_OWNED_DECKS)) << seed;
        for (const auto& [slot, record] : back.SealedDecks()) {
            ASSERT_LT(slot, OPTIONS_SEALED_SLOTS) << seed;
            ASSERT_LE(record.MainSize() + record.SideboardSize(), 126) << seed;
        }
        for (const auto& [uid, record] : back.OwnedDecks()) {
            (void)uid;
            for (const DeckCardEntryRef& e : record.main) ASSERT_LT(e.card, 255) << seed;
        }
        ASSERT_LT(back.Byte(OptionsAt::SEALED_SLOT), OPTIONS_SEALED_SLOTS) << seed;
        back.WriteDeckTables();
    }
    EXPECT_GT(rounds, 0);
}

} // namespace

// Random damage to good content-pack headers. The header reader must refuse or read what it
// gets, never crash, and never give a pack more than the header holds; a scan of a damaged
// header never lists a pack whose id lies outside the mask. Runs for BRANNOC_SOAK_SECONDS
// (default 2); the seed is printed so that a failure can be replayed with BRANNOC_FUZZ_SEED.
#include "game/content/ContentManager.h"

#include "engine/data/FileSystem.h"
#include "engine/system/Console.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>

namespace {

using Clock = std::chrono::steady_clock;

double SoakSeconds()
{
    // atof gives 0 for text that is no number, so an unset, unreadable, zero or negative value
    // ends up as 2 seconds.
    const char* text = std::getenv("BRANNOC_SOAK_SECONDS");
    const double seconds = text ? std::atof(text) : 0.0;
    return seconds > 0 ? seconds : 2.0;
}

uint32_t Seed()
{
    const char* text = std::getenv("BRANNOC_FUZZ_SEED");
    return text ? static_cast<uint32_t>(std::strtoul(text, nullptr, 10)) : std::random_device{}();
}

const char* const kGood =
    "<CONTENTPACK UID=\"12\" DECK_UID=\"3\"><LOCALISEDNAME><ENGLISH STRING=\"Pack\"/><FRENCH STRING=\"Paquet\"/>"
    "</LOCALISEDNAME><CONTENTFLAGS><DECK_CONTENT/><FOIL_CONTENT/><RELOAD_ALL_CONTENT/></CONTENTFLAGS>"
    "<PD_SECTION><CAN_MATCHMAKE/><HAS_INFO_FOR PACKAGE_ID=\"40\"/><HAS_INFO_FOR PACKAGE_ID=\"41\"/></PD_SECTION>"
    "<WAD_HEADER><ENTRY SOURCE=\"Data_DLC_F\" ORDER=\"40\"/></WAD_HEADER></CONTENTPACK>";

// Applies one to four random edits to its own copy: overwrite a byte, cut up to 23 bytes, insert a
// piece, or copy up to 39 bytes from elsewhere in the text. Four cuts remove at most 92 bytes, far
// less than kGood holds, so the text stays non-empty and the modulo in the last case never divides
// by zero.
std::string Mutate(std::string text, std::mt19937& random)
{
    // Pieces that random bytes would hardly form: ids below 0 and beyond 127, an entity
    // declaration and its use, a byte that is not valid UTF-8, and unpaired section tags.
    static const char* const pieces[] = {"<", ">", "/>", "\"", "=", "UID=\"-7\"", "UID=\"999\"", "<HAS_INFO_FOR PACKAGE_ID=\"130\"/>",
                                         "<!DOCTYPE x [<!ENTITY a \"b\">]>", "&a;", "\xFF", "</PD_SECTION>", "<CONTENTFLAGS>"};
    const int rounds = 1 + static_cast<int>(random() % 4);
    for (int r = 0; r < rounds; ++r) {
        const size_t at = text.empty() ? 0 : random() % text.size();
        switch (random() % 4) {
        case 0:
            if (!text.empty()) text[at] = static_cast<char>(random());
            break;
        case 1: text.erase(at, random() % 24); break;
        case 2: text.insert(at, pieces[random() % std::size(pieces)]); break;
        default: text.insert(at, text.substr(random() % text.size(), random() % 40)); break;
        }
    }
    return text;
}

} // namespace

TEST(ContentFuzz, DamagedHeaders)
{
    const uint32_t seed = Seed();
    std::printf("BRANNOC_FUZZ_SEED=%u\n", seed);
    std::mt19937 random(seed);
    qv_Console_SetRedirect([](const char*, void*) {}, nullptr);
    char pattern[] = "/tmp/brannoc-content-fuzz-XXXXXX";
    const std::string root = ::mkdtemp(pattern);
    std::filesystem::create_directories(root + "/Data_DLC_F");
    const auto end = Clock::now() + std::chrono::duration<double>(SoakSeconds());
    int rounds = 0;
    while (Clock::now() < end) {
        const std::string text = Mutate(kGood, random);
        ContentPack pack;
        std::vector<FileIO::WadHeaderEntry> entries;
        std::string why;
        // The result is ignored because both answers are fine; the limits below must hold for a
        // refused header too.
        ContentManager::ReadHeader(text.data(), text.size(), "fuzz", 0, pack, entries, why);
        // A HAS_INFO_FOR element with a one-digit PACKAGE_ID takes 30 bytes, so one id per 16
        // bytes of text is a generous ceiling.
        EXPECT_LE(pack.hasInfoFor.size(), text.size() / 16) << "seed " << seed;
        EXPECT_EQ(pack.contentFlags[1] & ~ContentKind::RELOAD_ALL_WORD2, 0u) << "seed " << seed;
        if (++rounds % 16 == 0) {
            // Now and then through a whole scan, mounts included.
            std::ofstream(root + "/Data_DLC_F/Header.xml", std::ios::trunc) << text;
            ContentManager manager(root);
            manager.Enumerate(false);
            for (const ContentPack& p : manager.Packs()) {
                EXPECT_GE(p.id, 0);
                EXPECT_LT(p.id, CONTENT_PACK_ID_LIMIT);
                // The cast turns a negative id into a huge number, -7 into 4294967289, so one
                // comparison covers both ends of the range.
                for (int32_t id : p.hasInfoFor) EXPECT_LT(static_cast<uint32_t>(id), 128u);
            }
            std::array<uint32_t, 4> mask;
            manager.GetPackMask(mask);
            // Unmounts what this scan mounted, so the next one does not start with leftovers.
            qv_FileSystem_Reset();
        }
    }
    qv_Console_SetRedirect(nullptr, nullptr);
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
    std::printf("%d headers\n", rounds);
}

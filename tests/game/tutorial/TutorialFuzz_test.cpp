// Random damage to a tutorial lesson: the reader must never crash, never keep an action of no
// kind, never fill more than three part slots and never keep a then-action of no kind. Runs for
// BRANNOC_SOAK_SECONDS (default 2); the seed is printed so that a failure can be replayed with
// BRANNOC_FUZZ_SEED.
#include "game/tutorial/XMLTutorialHandler.h"

#include <gtest/gtest.h>

#include <chrono>
#include <random>

namespace {

using namespace tutorial;

// An unset variable, text without a leading number, zero and negative values all fail the test
// below and give two seconds.
double SoakSeconds()
{
    const char* text = std::getenv("BRANNOC_SOAK_SECONDS");
    const double seconds = text ? std::atof(text) : 0.0;
    return seconds > 0 ? seconds : 2.0;
}

uint32_t Seed()
{
    const char* text = std::getenv("BRANNOC_FUZZ_SEED");
    // Text that doesn't start with a number reads as seed 0, not as a random seed.
    return text ? static_cast<uint32_t>(std::strtoul(text, nullptr, 10)) : std::random_device{}();
}

// Works on its own copy, so the caller's lesson stays whole. One to six edits pile up on the same
// text.
std::string Mutate(std::string s, std::mt19937& random)
{
    // Unbalanced tags, a quote and a bracket on their own, a fourth part tag, and values out of
    // range: 1e39 is beyond a float and 99999999999 beyond 32 bits.
    static const char* const pieces[] = {"<then>", "</then>", "<condition>", "</optional_action>", "<filter type=\"FE_ZONE\"/>", "tag1=\"Q\" ",
                                         "title2=\"R\" ", "\"", "<", "&#0;", "<actions>", "posX=\"1e39\" ", "number=\"99999999999\" ",
                                         "<event/>", "<test operator=\"OP_NOT\"/>", "<play_multi_part tag1=\"a\" tag2=\"b\" tag3=\"c\" tag3=\"d\"/>"};
    const int rounds = 1 + static_cast<int>(random() % 6);
    for (int r = 0; r < rounds; ++r) {
        // Position 0 is the only valid one in an empty text, and it also avoids a remainder by
        // zero.
        const size_t at = s.empty() ? 0 : random() % s.size();
        switch (random() % 4) {
        case 0:
            if (!s.empty()) s[at] = static_cast<char>(random());
            break;
        // Cuts the tail off. At 0 nothing is left, and only an insert can put text back in later
        // rounds.
        case 1: s.resize(at); break;
        case 2: s.insert(at, pieces[random() % (sizeof pieces / sizeof *pieces)]); break;
        default:
            // Removes 0 to 11 characters; erase stops at the end of the text by itself.
            if (!s.empty()) s.erase(at, random() % 12);
            break;
        }
    }
    return s;
}

const char* const kLesson = R"(<tutorial id="1" name="N"><players><human deck="A"/><ai deck="B" personality="P"/></players>
<actions><message tag="T" posX="10"/><attack_multi_part title1="A" tag1="B" tag2="C"/><display_infographic infographic="i.png" text1="x"/>
<waitfor step="STEP_MAIN_2"/></actions><optional_actions><optional_action linking_id="2"><condition step="STEP_DRAW">
<filter type="FE_TYPE" int_value="CARD_TYPE_LAND"/><test result_count="1" operator="OP_EQUALS"/></condition>
<then><message tag="M"/></then></optional_action></optional_actions></tutorial>)";

TEST(TutorialFuzz, DamagedLessonsReadSafely)
{
    const uint32_t seed = Seed();
    std::printf("BRANNOC_FUZZ_SEED=%u\n", seed);
    std::mt19937 random(seed);
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(SoakSeconds());
    int rounds = 0;
    // Time and count both end the loop. A replayed seed repeats the same damage in the same
    // sequence, so a slower machine may need a longer soak to reach the failing round.
    while (std::chrono::steady_clock::now() < end && rounds < 100000) {
        ++rounds;
        const TutorialScript s = ReadTutorialText(Mutate(kLesson, random), "fuzz.xml", {1920, 1080, static_cast<int>(random() % 14)});
        for (const TutorialAction& a : s.actions) {
            ASSERT_GE(a.kind, 0) << seed;
            ASSERT_LT(a.kind, TA_KIND_COUNT) << seed;
            ASSERT_LE(a.partCount, 3) << seed;
        }
        for (const TutorialOptionalAction& o : s.optionalActions)
            for (const TutorialThenAction& t : o.thenActions) ASSERT_NE(t.kind, TA_NONE) << seed;
    }
    // Without this, a loop that never ran would pass with nothing checked.
    EXPECT_GT(rounds, 0);
}

} // namespace

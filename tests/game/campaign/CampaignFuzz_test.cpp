// Random damage to a campaign file and to challenge and encounter spreadsheets: the readers must
// never crash and never keep a match the progress record cannot hold. Runs for
// BRANNOC_SOAK_SECONDS (default 2) shared by both inputs; the seed is printed so that a failure
// can be replayed with BRANNOC_FUZZ_SEED.
#include "game/campaign/Campaign2.h"
#include "game/campaign/ChallengeManager.h"

#include <gtest/gtest.h>

#include <chrono>
#include <random>

namespace {

using namespace campaign;

double SoakSeconds()
{
    const char* text = std::getenv("BRANNOC_SOAK_SECONDS");
    // atof gives 0 for text that is not a number, so an unset variable, plain words, zero and a
    // negative value take the same default.
    const double seconds = text ? std::atof(text) : 0.0;
    return seconds > 0 ? seconds : 2.0;
}

uint32_t Seed()
{
    const char* text = std::getenv("BRANNOC_FUZZ_SEED");
    // Text that is not a number reads as seed 0, which is still a fixed, repeatable run; only an
    // unset variable draws a fresh seed.
    return text ? static_cast<uint32_t>(std::strtoul(text, nullptr, 10)) : std::random_device{}();
}

// Takes the text by value, so the caller's intact copy can be damaged anew each round. Choices
// come from the generator by plain remainders, not library distributions, so one seed gives the
// same damage everywhere.
std::string Mutate(std::string s, std::mt19937& random)
{
    static const char* const pieces[] = {"<node id=\"99\">", "</node>", "<prereq unlock=\"true\"/>", "\"", "<", "&#0;", "id=\"-5\"", "<campaign id=\"2\">", "<Row>", "</Cell>", "DATA", "<Cell ss:Index=\"99999\">"};
    const int rounds = 1 + static_cast<int>(random() % 6);
    for (int r = 0; r < rounds; ++r) {
        // An earlier cut may have emptied the text, and a remainder by zero must not happen;
        // position 0 still serves the insert below.
        const size_t at = s.empty() ? 0 : random() % s.size();
        switch (random() % 4) {
        case 0:
            if (!s.empty()) s[at] = static_cast<char>(random());
            break;
        case 1: s.resize(at); break;
        case 2: s.insert(at, pieces[random() % (sizeof pieces / sizeof *pieces)]); break;
        default:
            // Removes 0 to 11 characters; near the end erase stops at the last one.
            if (!s.empty()) s.erase(at, random() % 12);
            break;
        }
    }
    return s;
}

const char* const kCampaign = R"(<campaign id="3" name="C"><node id="0" type="tutorial"><prereq id="1"/><opponent name="A" deck="D"/>
<unlock deck="X" sealed_booster="1"/></node><node id="1" type="sealed duel" music_theme="70000"><duel_intro_message body="B"/></node></campaign>)";

std::string Spreadsheet()
{
    return R"(<Workbook xmlns:ss="urn:schemas-microsoft-com:office:spreadsheet"><Worksheet><Table><Row><Cell><Data>DATA</Data></Cell></Row>)"
           R"(<Row><Cell/><Cell><Data>1</Data></Cell><Cell><Data>T</Data></Cell><Cell><Data>B</Data></Cell><Cell/><Cell><Data>S.VKT</Data></Cell>)"
           R"(<Cell><Data>WIN_GAME</Data></Cell><Cell><Data>3</Data></Cell><Cell/><Cell/><Cell/><Cell><Data>1</Data></Cell><Cell/><Cell><Data>-1</Data></Cell><Cell><Data>0</Data></Cell></Row>)"
           R"(</Table></Worksheet></Workbook>)";
}

TEST(CampaignFuzz, DamagedFilesReadSafely)
{
    const uint32_t seed = Seed();
    std::printf("BRANNOC_FUZZ_SEED=%u\n", seed);
    std::mt19937 random(seed);
    const std::string sheet = Spreadsheet();
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(SoakSeconds());
    int rounds = 0;
    // The time check alone would let the round count grow with the machine's speed, so the count
    // is capped too. A replayed seed reaches its failing round only if the time allows that many
    // rounds.
    while (std::chrono::steady_clock::now() < end && rounds < 100000) {
        ++rounds;
        const Campaign2 c = ReadCampaignText(Mutate(kCampaign, random), "fuzz.xml");
        ASSERT_LE(c.matches.size(), CAMPAIGN_MAX_MATCHES) << seed;
        for (const CampaignMatch2& m : c.matches) ASSERT_LE(m.id, CAMPAIGN_MAX_MATCH_ID) << seed;
        // A new manager each round keeps records of earlier rounds out of the check below.
        ChallengeManager manager;
        manager.ReadText(Mutate(sheet, random), "fuzz_c.xml", false);
        manager.ReadText(Mutate(sheet, random), "fuzz_e.xml", true);
        for (const ChallengeRecord& r : manager.Challenges()) ASSERT_FALSE(r.is_encounter) << seed;
    }
    // Guards against a pass in which the loop body never ran.
    EXPECT_GT(rounds, 0);
}

} // namespace

// Storefront start-up, the lobby id of the command line, the small services, and the delivery of
// answers on the thread that asked.
#include "StorefrontDouble.h"

#include <gtest/gtest.h>

#include <thread>

using namespace storetest;

namespace {

// Has no SetUp because the tests start differently: with a failing double, with a local store, or
// with no back end at all. TearDown must therefore also work when nothing was started, or when
// LocalStoreFolder has already shut the layer down.
class SteamUtilityTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        qv_Steam_Shutdown();
        QV::Storefront::Instance().SetBackend(nullptr);
    }
};

TEST_F(SteamUtilityTest, StartUpGivesZeroOr277)
{
    StorefrontDouble* failing = UseDouble();
    failing->startFails = true;
    EXPECT_EQ(qv_Steam_Initialise("game +connect 123456789"), QV_STEAM_INIT_FAILED);
    // Had the line been parsed, reading from the 16th character after and including the plus would
    // have given 789, so 0 shows that a failed start returns before that step.
    EXPECT_EQ(qv_Steam_GetConnectLobby(), 0u) << "the command line is not read";
    EXPECT_FALSE(qv_Steam_IsLoggedOn());
    EXPECT_EQ(qv_Steam_GetSteamID(), 0u);
    std::wstring name = L"kept";
    qv_Steam_GetPersonaName(name);
    EXPECT_EQ(name, L"kept");

    // This replaces the back end, so the failing pointer must not be used from here on.
    LocalStoreFolder local;
    ASSERT_TRUE(local.started);
    EXPECT_TRUE(qv_Steam_IsLoggedOn());
    EXPECT_NE(qv_Steam_GetSteamID(), 0u);
    const uint64_t id = qv_Steam_GetSteamID();
    local.Restart();
    EXPECT_EQ(qv_Steam_GetSteamID(), id) << "the identity is kept in the settings file";
}

TEST_F(SteamUtilityTest, ConnectLobbyFromTheCommandLine)
{
    struct Case {
        const char* line;
        uint64_t id;
    };
    // Counting the plus as offset 0, "+connect_lobby " fills offsets 0 to 14 and the digits begin
    // at 15. In "+connect 1234567 42" offset 15 holds the 7, and the space after it ends the
    // number. The largest 64-bit value is accepted, and one more gives 0 rather than wrapping
    // round.
    const Case cases[] = {
        {"game.exe +connect_lobby 109775240973063537", 109775240973063537ull},
        {"+connect 1234567 42", 7},                 // read from the 16th character, whatever precedes it
        {"+connect_lobby 42 +connect_lobby 7", 42}, // only the first counts
        {"game +connect_lobby abc", 0},             // no digits
        {"game +connect_lobby", 0},                 // too short
        {"game +connect_lobbyX", 0},                // 15 characters after the plus: still too short
        {"+connect_lobby 18446744073709551615", 18446744073709551615ull},
        {"+connect_lobby 18446744073709551616", 0}, // overflow
        {"+connect_lobby 99999999999999999999999", 0},
        {"no lobby here", 0},
        {"+connect_lobby 12ab", 12},
    };
    for (const Case& c : cases) {
        // Each call replaces the previous id, also when it finds none: the line without digits
        // must turn the 42 before it into 0.
        qv_Steam_ParseConnectLobby(c.line);
        EXPECT_EQ(qv_Steam_GetConnectLobby(), c.id) << c.line;
    }
    qv_Steam_ParseConnectLobby(nullptr);
    EXPECT_EQ(qv_Steam_GetConnectLobby(), 0u);
}

TEST_F(SteamUtilityTest, OverlayPagesHandlersAndPersona)
{
    StorefrontDouble* store = UseDouble();
    store->names[1000] = "Ma\xC3\xAFwenn";
    ASSERT_EQ(qv_Steam_Initialise("game"), 0);
    std::wstring name;
    qv_Steam_GetPersonaName(name);
    EXPECT_EQ(name, L"Ma\u00efwenn");
    // Five page numbers lead to only three overlay calls; the other two are dropped before they
    // reach the store.
    for (int page : {-1, 0, 5, 6, 7}) qv_Steam_ShowOverlay(page);
    qv_Steam_ShowOverlayWebPage("https://example.invalid/");
    const std::vector<std::string> expected = {"overlay Friends", "overlay Achievements", "overlay LobbyInvite",
                                               "overlay https://example.invalid/"};
    EXPECT_EQ(store->calls, expected);

    // The handlers are lambdas without captures, so they can only report through static variables.
    static bool s_active = false;
    static uint32_t s_low = 0, s_high = 0, s_flags = 0;
    qv_Steam_SetOverlayHandler([](bool active) { s_active = active; });
    qv_Steam_SetPersonaHandler([](uint32_t low, uint32_t high, uint32_t flags) {
        s_low = low;
        s_high = high;
        s_flags = flags;
    });
    QV::StorefrontEvent overlay;
    overlay.kind = QV::STOREFRONT_OVERLAY_ACTIVATED;
    overlay.active = true;
    QV::Storefront::Instance().Broadcast(overlay);
    QV::StorefrontEvent persona;
    persona.kind = QV::STOREFRONT_PERSONA_CHANGED;
    persona.user = 0x0110000100000042ull;
    persona.flags = 3;
    QV::Storefront::Instance().Broadcast(persona);
    EXPECT_FALSE(s_active) << "nothing runs before the pump";
    qv_Steam_RunCallbacks();
    EXPECT_TRUE(s_active);
    // The 64-bit user id is split into halves: 0x0110000100000042 gives low 0x00000042 and high
    // 0x01100001.
    EXPECT_EQ(s_low, 0x42u);
    EXPECT_EQ(s_high, 0x01100001u);
    EXPECT_EQ(s_flags, 3u);
}

TEST_F(SteamUtilityTest, AnswersRunOnlyOnTheThreadThatAsked)
{
    UseDouble();
    ASSERT_EQ(qv_Steam_Initialise("game"), 0);
    int mainRuns = 0, workerRuns = 0;
    static int s_owner;
    // Posted before the worker pumps, so it is already queued and would run there if the asking
    // thread were not checked. Only the address of s_owner matters, as the key that CancelResults
    // takes.
    QV::Storefront::Instance().PostResult(&s_owner, [&] { ++mainRuns; });
    std::thread worker([&] {
        QV::Storefront::Instance().PostResult(&s_owner, [&] { ++workerRuns; });
        qv_Steam_RunCallbacks();
    });
    // Joining first makes it sound to read the plain counter that the worker changed.
    worker.join();
    EXPECT_EQ(workerRuns, 1);
    EXPECT_EQ(mainRuns, 0) << "the storage thread's pump leaves the main thread's answers";
    qv_Steam_RunCallbacks();
    EXPECT_EQ(mainRuns, 1);
    QV::Storefront::Instance().PostResult(&s_owner, [&] { ++mainRuns; });
    // Cancelling drops an answer that is already queued, so the count stays at 1 after the next
    // pump.
    QV::Storefront::Instance().CancelResults(&s_owner);
    qv_Steam_RunCallbacks();
    EXPECT_EQ(mainRuns, 1);
}

} // namespace

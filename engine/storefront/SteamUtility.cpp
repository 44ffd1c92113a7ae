/*
 * Starts and stops the storefront and answers small questions about the user from its services. A
 * successful qv_Steam_Initialise creates the one CUtility, which relays overlay and persona events
 * to the handlers set on it, and then reads the lobby id from the command line. The user and
 * friends calls ask for their service each time and do nothing, or answer false or 0, when it is
 * not there.
 */
#include "engine/storefront/SteamUtility.h"

#include "engine/storefront/Storefront.h"
#include "engine/system/Utf.h"

#include <cctype>
#include <cstring>
#include <memory>

namespace {

std::unique_ptr<QV::CUtility> g_utility;
uint64_t g_connectLobby = 0;

} // namespace

namespace QV {

CUtility::CUtility()
{
    Storefront& store = Storefront::Instance();
    // The lambdas hold this, so the object must stay in place and unregister both before it goes.
    // Registration also ties delivery to the constructing thread, which therefore has to pump the
    // callbacks.
    m_overlayCallback = store.RegisterCallback(STOREFRONT_OVERLAY_ACTIVATED, [this](const StorefrontEvent& e) {
        if (m_overlay) m_overlay(e.active);
    });
    m_personaCallback = store.RegisterCallback(STOREFRONT_PERSONA_CHANGED, [this](const StorefrontEvent& e) {
        // The 64-bit id is split in halves: 0x0110000100000005 gives low 5 and high 0x01100001.
        if (m_persona) m_persona(static_cast<uint32_t>(e.user), static_cast<uint32_t>(e.user >> 32), e.flags);
    });
}

CUtility::~CUtility()
{
    Storefront::Instance().UnregisterCallback(m_overlayCallback);
    Storefront::Instance().UnregisterCallback(m_personaCallback);
}

} // namespace QV

int qv_Steam_Initialise(const char* commandLine)
{
    QV::Storefront& store = QV::Storefront::Instance();
    if (!store.Backend()->Start()) return QV_STEAM_INIT_FAILED;
    store.SetStarted(true);
    g_utility = std::make_unique<QV::CUtility>();
    qv_Steam_ParseConnectLobby(commandLine);
    return 0;
}

void qv_Steam_Shutdown()
{
    // Goes first, so that its callbacks and any of their events still queued are removed before
    // the back end stops.
    g_utility.reset();
    QV::Storefront& store = QV::Storefront::Instance();
    if (store.Started()) store.Backend()->Stop();
    store.SetStarted(false);
}

void qv_Steam_RunCallbacks() { QV::Storefront::RunCallbacks(); }

void qv_Steam_ParseConnectLobby(const char* commandLine)
{
    // Reset up front, so each early return below reads as no lobby instead of keeping an earlier
    // id.
    g_connectLobby = 0;
    if (!commandLine) return;
    const char* at = std::strstr(commandLine, "+connect");
    // The seven characters after "+connect" are skipped unchecked: "+connect_lobby 123" has its
    // digits from index 15 on and gives 123. Text after the digits is ignored.
    if (!at || std::strlen(at) <= 15) return;
    // "+connect" and seven more characters, then the decimal id. A number too large for 64
    // bits would wrap into another lobby's id, so it reads as none.
    uint64_t id = 0;
    const char* p = at + 15;
    if (!std::isdigit(static_cast<unsigned char>(*p))) return;
    for (; std::isdigit(static_cast<unsigned char>(*p)); ++p) {
        const uint64_t digit = static_cast<uint64_t>(*p - '0');
        // Tests before multiplying, as the product could already wrap. With id 1844674407370955161
        // a final digit 5 just fits the 64-bit maximum, while a 6 is turned down.
        if (id > (UINT64_MAX - digit) / 10) return;
        id = id * 10 + digit;
    }
    g_connectLobby = id;
}

uint64_t qv_Steam_GetConnectLobby() { return g_connectLobby; }

void qv_Steam_SetOverlayHandler(QV::qvOverlayHandler handler)
{
    // Without the utility object the handler is dropped, not remembered, so it has to be set after
    // a successful qv_Steam_Initialise, and again after a restart.
    if (g_utility) g_utility->SetOverlayHandler(handler);
}

void qv_Steam_SetPersonaHandler(QV::qvPersonaHandler handler)
{
    if (g_utility) g_utility->SetPersonaHandler(handler);
}

bool qv_Steam_IsLoggedOn()
{
    QV::IStorefrontBackend* user = QV::Storefront::Instance().Service(QV::STOREFRONT_USER);
    return user && user->LoggedOn();
}

uint64_t qv_Steam_GetSteamID()
{
    QV::IStorefrontBackend* user = QV::Storefront::Instance().Service(QV::STOREFRONT_USER);
    return user ? user->UserId() : 0;
}

void qv_Steam_GetPersonaName(std::wstring& name)
{
    QV::IStorefrontBackend* friends = QV::Storefront::Instance().Service(QV::STOREFRONT_FRIENDS);
    if (!friends) return;
    const std::string persona = friends->PersonaName();
    if (!persona.empty()) name = qv_Utf8ToWStr(persona);
}

void qv_Steam_ShowOverlay(int page)
{
    static const char* const pages[] = {"Friends", "Community", "Players", "Settings", "OfficialGameGroup", "Achievements",
                                        "LobbyInvite"};
    // The bound has to match the last index of the table above.
    if (page < 0 || page > 6) return;
    if (QV::IStorefrontBackend* friends = QV::Storefront::Instance().Service(QV::STOREFRONT_FRIENDS)) friends->ShowOverlay(pages[page], false);
}

void qv_Steam_ShowOverlayWebPage(const char* address)
{
    if (!address) return;
    if (QV::IStorefrontBackend* friends = QV::Storefront::Instance().Service(QV::STOREFRONT_FRIENDS)) friends->ShowOverlay(address, true);
}

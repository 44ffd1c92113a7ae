// Storefront start-up and the small services the rest of the engine uses: the logged-on state,
// the user's id and persona name, overlay pages (logged, as this platform has no overlay), the
// lobby id passed on the command line, and the utility object that forwards the overlay and
// persona callbacks to the application's handlers. qv_Steam_RunCallbacks pumps the storefront's
// answers for the calling thread: the main thread each frame, the storage thread while it waits.
#pragma once

#include <cstdint>
#include <string>

namespace QV {

using qvOverlayHandler = void (*)(bool active);
using qvPersonaHandler = void (*)(uint32_t idLow, uint32_t idHigh, uint32_t flags);

// Receives the storefront's global callbacks and calls the application's handlers.
class CUtility {
public:
    CUtility();
    ~CUtility();
    CUtility(const CUtility&) = delete;
    CUtility& operator=(const CUtility&) = delete;
    void SetOverlayHandler(qvOverlayHandler handler) { m_overlay = handler; }
    void SetPersonaHandler(qvPersonaHandler handler) { m_persona = handler; }

private:
    int m_overlayCallback = 0;
    int m_personaCallback = 0;
    qvOverlayHandler m_overlay = nullptr;
    qvPersonaHandler m_persona = nullptr;
};

} // namespace QV

constexpr int QV_STEAM_INIT_FAILED = 277;

// 0, or 277 when the storefront does not start (then nothing else happens).
int qv_Steam_Initialise(const char* commandLine);
// Stops the storefront and drops the utility object.
void qv_Steam_Shutdown();
void qv_Steam_RunCallbacks();
// The id after the first "+connect": read from its 16th character on as a decimal 64-bit
// number; 0 when the text is shorter, holds no digits there or overflows.
void qv_Steam_ParseConnectLobby(const char* commandLine);
uint64_t qv_Steam_GetConnectLobby();
void qv_Steam_SetOverlayHandler(QV::qvOverlayHandler handler);
void qv_Steam_SetPersonaHandler(QV::qvPersonaHandler handler);
bool qv_Steam_IsLoggedOn();
uint64_t qv_Steam_GetSteamID();
// Leaves name unchanged without the friends service or when the name is empty.
void qv_Steam_GetPersonaName(std::wstring& name);
// Pages 0 to 6 ("Friends" ... "LobbyInvite"); other indices do nothing.
void qv_Steam_ShowOverlay(int page);
void qv_Steam_ShowOverlayWebPage(const char* address);

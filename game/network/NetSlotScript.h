// The lobby's slot panels' script object "NetSlot" (class "_CNet_Slot_Callback"): every method
// takes a slot number 1 to 4 (a number outside them, or a missing or mistyped one, raises the
// binding's parameter-mismatch error) and reads or changes that lobby seat and its occupant.
// It keeps no state of its own. One instance, made with the front end's other callback objects;
// Instance() answers it while it lives. Main thread only.
#pragma once

#include "engine/script/LuaClass.h"

#include <cstddef>
#include <string>

namespace NET {

struct LobbySlot;

// The texts and images the slot panel shows for a seat (the network lobby's case).
struct NetSlotDetails {
    bool hasDetails = false;
    std::string portraitImage;
    std::wstring deckName;
    std::string deckImage;
};
NetSlotDetails NetSlotDetailsOf(const LobbySlot& slot);

// Camera codes: -1 no human, 0 off, 1 on, 2 on and muted. Microphone codes: -1 no human; with a
// microphone 1, 2 talking, 3 muted; without one 4, 5 muted.
int32_t NetSlotCameraStatus(const LobbySlot& slot);
int32_t NetSlotMicrophoneStatus(const LobbySlot& slot);

class CNet_Slot_Callback : public CLuaClass<CNet_Slot_Callback> {
public:
    CNet_Slot_Callback();
    ~CNet_Slot_Callback();
    CNet_Slot_Callback(const CNet_Slot_Callback&) = delete;
    CNet_Slot_Callback& operator=(const CNet_Slot_Callback&) = delete;
    static CNet_Slot_Callback* Instance();

    void Publish(IStack& stack) { Register(stack, this); }
    static const char* LuaClassName() { return "_CNet_Slot_Callback"; }
    static const char* LuaGlobalName() { return "NetSlot"; }
    static const LuaMethodEntry<CNet_Slot_Callback>* LuaMethods();
    static size_t MethodCount();
};

// Publishes the lobby's script objects in the menus' script state under their global names:
// "NetSlot", "net" and "netLobby" (the network game's own instances unless the front end made
// them), "netText" (made here when the network game has not started yet) and the constant tables
// ("lobby_type", "slot_type", "server_type"... and "player_type"). One call publishes them all.
void NetPublishScriptObjects(lua_State* L);
// The texts the objects keep ("RANKED_MATCH_TITLE", "MINUS") read again from the text tables
// (the start-up reads them once; a language switch again).
void NetReloadScriptTexts();
// Frees the objects NetPublishScriptObjects made (the network game's shut-down).
void NetReleaseScriptObjects();

} // namespace NET

/*
 * Turns a handful of game queries into one state code per player slot and keeps the codes in
 * g_records. The application installs its query functions and report hook, creates the records,
 * then calls PresenceUpdate with the game time; without records the update does nothing. Each slot
 * that is due goes through Compute, and the result is stored and passed to Report, even when it
 * equals the previous state.
 */
#include "engine/storefront/Presence.h"

#include "engine/system/Log.h"

#include <memory>

namespace {

qvPresenceInputs g_inputs;
qvPresenceReport g_report = nullptr;
std::unique_ptr<qvPresenceRecord[]> g_records;

bool Call(bool (*f)(int), int slot) { return f && f(slot); }
bool Call(bool (*f)()) { return f && f(); }
int Number(int (*f)(), int none) { return f ? f() : none; }

void Report(int slot, int state)
{
    const char* name = qv_Presence_Name(state);
    qv_PrintToMemory(__LINE__, "Set RPS: %s", name);
    if (g_report) g_report(slot, state, name);
}

int Compute(int slot)
{
    const bool duel = Call(g_inputs.duelRunning);
    const int network = Number(g_inputs.networkState, 0);
    const auto property = [](const char* name) { return g_inputs.menuProperty && g_inputs.menuProperty(name); };
    // The order of the tests sets the priority: a connected network game first, then a duel, then
    // a lobby being joined, then the menus. With network state 0, a running duel, no campaign flag
    // and game type 12, the result is QV_RPS_MINI_DUEL.
    if (Call(g_inputs.controllingPlayer, slot)) {
        if (network == 3) return duel ? QV_RPS_DUEL : QV_RPS_LOBBY;
        if (duel) {
            if (Call(g_inputs.campaignFlag)) return QV_RPS_SETTINGS;
            switch (Number(g_inputs.duelGameType, -1)) {
            case 0: return QV_RPS_TUTORIAL;
            case 1: return QV_RPS_CHALLENGE;
            case 2: return QV_RPS_SINGLE_PLAYER_DUEL;
            case 12:
            case 14: return QV_RPS_MINI_DUEL;
            default: return QV_RPS_DUEL;
            }
        }
        // Network state 2 is a lobby being joined: the lobby flag of the menus decides. (Asking
        // for state 3 here as well, inside state 2, could never be true.)
        if (network == 2) return property("in_mp_lobby") ? QV_RPS_LOBBY : QV_RPS_FRONTEND;
        if (property("in_deckmanager")) return QV_RPS_DECK_MANAGER;
        return property("in_player_status_screen") ? QV_RPS_LOADING_PLANE : QV_RPS_FRONTEND;
    }
    // A missing function gives -1, which matches no slot from 0 to 3, so the slot ends up idle.
    if (network == 3 && Number(g_inputs.firstNetworkPlayerSlot, -1) == slot) return duel ? QV_RPS_DUEL : QV_RPS_LOBBY;
    return QV_RPS_IDLE;
}

} // namespace

void qv_Presence_SetInputs(const qvPresenceInputs& inputs) { g_inputs = inputs; }
void qv_Presence_SetReportHook(qvPresenceReport hook) { g_report = hook; }

const char* qv_Presence_Name(int state)
{
    // Indexed by qvPresenceState: the order must follow the enum, and the bound 13 below must move
    // with the last entry.
    static const char* const names[] = {"RPS_IDLE", "RPS_SINGLE_PLAYER_DUEL", "RPS_DUEL",
                                        "RPS_FRONTEND", "RPS_DECK_MANAGER", "RPS_TUTORIAL",
                                        "RPS_CHALLENGE", "RPS_MINI_DUEL", "RPS_LOBBY",
                                        "RPS_LOADING_PLANE", "RPS_SETTINGS", "RPS_LOADING_STARWARDEN",
                                        "RPS_STARTUP", "RPS_PLAYING_EXPANSION"};
    return state >= 0 && state <= 13 ? names[state] : "";
}

void PresenceCreate() { g_records = std::make_unique<qvPresenceRecord[]>(QV_PRESENCE_SLOTS); }
void PresenceFree() { g_records.reset(); }

const qvPresenceRecord* qv_Presence_Record(int slot)
{
    if (!g_records || slot < 0 || slot >= QV_PRESENCE_SLOTS) return nullptr;
    return &g_records[slot];
}

void PresenceUpdate(float t)
{
    if (!g_records) return;
    for (int slot = 0; slot < QV_PRESENCE_SLOTS; ++slot) {
        qvPresenceRecord& r = g_records[slot];
        if (!Call(g_inputs.localPlayer, slot)) {
            r.state = r.previous = QV_RPS_NONE;
            continue;
        }
        if (r.state == QV_RPS_NONE) {
            r.state = QV_RPS_IDLE;
            Report(slot, r.state);
        }
        const bool idleInDuel = r.state == QV_RPS_IDLE && Call(g_inputs.duelRunning);
        // The upper bound catches a clock that went back: with nextUpdate at 50, time 45 waits,
        // but time 5 recomputes because 50 is not below 15. An idle slot does not wait while a
        // duel runs.
        if (!idleInDuel && r.nextUpdate > t && r.nextUpdate < t + QV_PRESENCE_INTERVAL) continue;
        r.nextUpdate = t + QV_PRESENCE_INTERVAL;
        r.previous = r.state;
        r.state = Compute(slot);
        Report(slot, r.state);
    }
}

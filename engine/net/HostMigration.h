// Host migration: when the host of a session goes away, the remaining machines choose the member
// with the lowest id (of those not yet tried) as the new host and carry on. A state machine of 14
// states, advanced once a frame by DDMigrationStep, with five message classes, the members'
// reported states and two time marks of the layer's clock (so tests script every limit: 2 s for
// the old host's flag to clear, 10 s for the chosen host to answer, 10 s for the clients to wait
// for it, 25 s of silence before a member is dropped).
// Nothing a peer says starts, fails or finishes a migration on its word alone: a start counts
// only from the host or the member the layer knows is leaving, the chosen host's notice and its
// completion only from the chosen host, and state reports only during a migration; the rest is
// dropped and counted.
#pragma once

#include "engine/net/DataDist.h"

enum : int {
    QV_MSTATE_NONE = 0,
    QV_MSTATE_MIGRATION_INITIATED = 1,
    QV_MSTATE_START_MIGRATING = 2,
    QV_MSTATE_MIGRATING = 3,
    QV_MSTATE_HOST_NOTIFYING = 4,
    QV_MSTATE_CLIENT_NOTIFYING = 5,
    QV_MSTATE_WAITING_FOR_HOST = 6,
    QV_MSTATE_WATING_FOR_MIGRANTS = 7,
    QV_MSTATE_ERROR_IN_MIGRATION = 8,
    QV_MSTATE_HOST_UNRESPONSIVE = 9,
    QV_MSTATE_THROW_HOST = 10,
    QV_MSTATE_FINISHED = 11,
    QV_MSTATE_MIGRATION_SUCCESSFUL = 12,
    QV_MSTATE_MIGRATION_FAILED = 13,
    QV_MSTATE_COUNT = 14,
};

enum : uint32_t {
    QV_MIGRATE_ALWAYS = 0x2,         // whenever possible
    QV_MIGRATE_TWO_CANDIDATES = 0x4, // only with at least two candidates
};

constexpr uint32_t QV_MIGRATION_HOST_FLAG_MS = 2000;
constexpr uint32_t QV_MIGRATION_ANSWER_MS = 10000;
constexpr uint32_t QV_MIGRATION_CLIENTS_MS = 10000;
constexpr int32_t QV_MIGRATION_SILENCE_MS = 25000;
constexpr int QV_MIGRATION_CLASS_COUNT = 5;

// Registers the five classes (right after the session layer's); 179 when one fails.
int DDRegisterMigrationMessages();
bool DDMigrationRegistered();
uint16_t DDMigrationFirstClass(); // the id of "InitiateHostArbitration"
// 179 without the classes; else the flags (0 keeps none), no old host, state 0.
int DDResetMigration(uint32_t flags);
void DDClearMigration();
void DDStartMigration();
int DDMigrationStep();
void DDAbortMigration();
bool DDIsMigrationPossible();
bool DDIsMigrationPossibleCountingSelf();
bool DDMigrationInProgress();
const char* DDGetMigrationStateName(int state);
int DDGetMigrationState();
uint32_t DDGetMigrationFlags();
int DDGetOldHostId();
uint32_t DDGetTriedHosts();
// Reports a state: current, the local member's, and to the session.
void DDSetMigrationState(int state);

// The host-changed hook (the storefront provider re-advertises the session): new host, and the
// chosen host's 36 bytes or null when this machine became host. False fails the migration.
using qvDDHostChangedHook = bool (*)(qvDDMember* newHost, const void* data);
void DDSetHostChangedHook(qvDDHostChangedHook hook);
// A leaving host hands the session on: "InitiateHostArbitration" to every member.
int DDSendMigrationStart();
// The member the layer knows is leaving (the host that said so), whose start counts.
void DDSetMigrationLeaver(int memberId);

struct qvMigrationDropCounts {
    uint32_t startNotFromHost = 0;  // a start from a member that is neither host nor leaving
    uint32_t notFromChosenHost = 0; // a notice or completion from another member
    uint32_t stateOutsideMigration = 0;
    uint32_t badMessage = 0; // of the wrong length
};
qvMigrationDropCounts DDGetMigrationDropCounts();

// The physics frame: one world advanced by one tick of 0.04 s. qv_Phys_Frame prepares every body
// (trial placements with joints respected), keeps the world's list sorted along x for the
// neighbour scan, runs the spin pre-pass, then solves each island of touching or jointed bodies
// by passes of the island step (contacts, joint and limit rows solved together by the dense LCP,
// at most 50 passes), applies friction and bounces from the contact log and the pair statistics,
// and ends with the rest evaluation and whole-island sleep. All per-world state lives in the
// world's qvPhysWorkspace (reached from each body), so worlds may step on separate threads; a
// frame allocates nothing but arena blocks the first time it needs them.
#pragma once

#include "engine/physics/PhysError.h"
#include "engine/physics/PhysLCP.h"
#include "engine/physics/PhysLimit.h"
#include "engine/physics/PhysRows.h"

constexpr int QV_PHYS_MAX_PASSES = 50;
constexpr int QV_PHYS_LOG_CAPACITY = 300;
constexpr int QV_PHYS_PAIR_RECORDS = 10;
constexpr float QV_PHYS_MARGIN = 0.015f;

// Optional services of the dynamics layer; a null entry does nothing.
struct qvPhysHooks {
    void* user = nullptr;
    // After each solve: the pass's free rows with their impulses in depth, normalB negated (the
    // direction B is pushed) and points from the bodies' origins; the owners are the bodies' own.
    void (*contactsSolved)(void* user, qvPhysConstraintRow* rows, int count) = nullptr;
    void (*islandsMerged)(void* user, qvPhysicsObject* a, qvPhysicsObject* b) = nullptr;
    qvPhysErrorHook error = nullptr;
    void (*attributeMarks)(void* user, qvPhysicsObject* body) = nullptr; // changed controlled attributes
    void (*wakeLinks)(void* user, qvPhysicsObject* body) = nullptr;
    void (*sleepLinks)(void* user, qvPhysicsObject* body) = nullptr;
    void (*record)(void* user, qvPhysicsObject* body) = nullptr;
    // Re-places the body's face cache for its current placement; 192 when the face list is full,
    // 1 when a new supporting plane was found (written to plane), else 0.
    int (*updateFaceCache)(void* user, qvPhysicsObject* body, qvPlane* plane) = nullptr;
    bool (*hasFlaggedSpring)(void* user, const qvPhysicsObject* body) = nullptr;
    void (*quantise)(void* user, qvM34& placement) = nullptr; // network sessions only
    void (*planeReplay)(void* user, qvPhysicsObject* body, const qvPlane& plane, int channel) = nullptr;
};

// One body's statistics of the impulses it exchanged with one other body (or the world).
struct qvPhysPairStats {
    const void* ownerA = nullptr;
    const void* ownerB = nullptr; // null for the world
    qvPhysicsObject* bodyA = nullptr;
    qvPhysicsObject* bodyB = nullptr;
    float threshold = 0;
    float restitution = 0;
    int32_t surfaceA = 0, surfaceB = 0;
    qvV3 impulse{}, impulsePrev{};
    qvV3 angularA{}, angularAPrev{};
    qvV3 angularB{}, angularBPrev{};
};

struct qvPhysIslandState {
    float energyBefore = 0;
    bool rootOption = false;
    bool contactCallback = false;
    bool breakable = false;
    bool spinPass = false;
    bool swap = false;
    int failures = 0;
};

// Counters of the last frame, for tests and benchmarks.
struct qvPhysFrameStats {
    int passes = 0;
    int islands = 0;
    int giveUps = 0;
    int maxRows = 0;
    int solverFailures = 0;
    int lcpIterations = 0;
};

struct qvPhysWorkspace {
    qvPhysConstraintRow rows[2][QV_PHYS_ROW_BUFFER];
    qvPhysConstraintRow solve[QV_PHYS_MAX_SOLVE_ROWS]; // joint rows, then the pass's free rows
    qvPhysConstraintRow keep[QV_PHYS_MAX_SOLVE_ROWS];  // the rows as they were, around a remap
    qvPhysConstraintRow hookRows[QV_PHYS_ROW_BUFFER];  // the solved free rows as the hook sees them
    float matrix[QV_PHYS_MAX_SOLVE_ROWS * (QV_PHYS_MAX_SOLVE_ROWS + 1) / 2];
    float targets[QV_PHYS_MAX_SOLVE_ROWS];
    float rhs[QV_PHYS_MAX_SOLVE_ROWS];
    float impulses[QV_PHYS_MAX_SOLVE_ROWS];
    uint8_t inactive[QV_PHYS_MAX_SOLVE_ROWS];
    qvLcpBlock blocks[QV_LCP_MAX_BLOCKS];
    qvPhysicsObject* blockRoots[QV_LCP_MAX_BLOCKS]; // the tree of each block
    qvLcpDependency failed;
    qvLcpWorkspace lcp;
    qvPhysConstraintRow log[QV_PHYS_LOG_CAPACITY];
    int logCount = 0;
    qvPhysStep step;
    qvPhysArena arena;
    qvPhysCollisionContext context;

    // Frame state.
    const qvPhysHooks* hooks = nullptr;
    bool inFrame = false;
    float rightReach = 0, leftReach = 0;
    int islandCounter = 1;
    qvPhysicsObject* pending = nullptr; // woken during the frame
    qvPhysicsObject* currentRoot = nullptr;
    qvPhysIslandState island;
    bool pairsAdded = false;
    int wakeDepth = 0;
    qvPhysicsObject* wakeQueue = nullptr;
    int32_t tick = 0; // frames run; the sleep stamp
    uint32_t visit = 0;
    float requestedFraction = 100;
    qvPhysicsObject* requestedBy = nullptr;
    int invalidLogged = 0;
    qvPhysFrameStats stats;
};

// Makes a workspace (zero-filled, about 1.3 MB) and frees it with its arena.
qvPhysWorkspace* qv_PhysWorkspace_Create();
void qv_PhysWorkspace_Destroy(qvPhysWorkspace* workspace);
// Adds a root body to the front of a world's list and binds it (and its tree) to the workspace.
void qv_PhysWorld_Add(qvPhysicsObject** head, qvPhysicsObject* body, qvPhysWorkspace* workspace);

// Advances the world whose list starts at *head by one tick.
void qv_Phys_Frame(qvPhysicsObject** head, const qvPhysHooks* hooks);

// 0 when the body can be simulated; else 13 (mass), 5 (moments) or 8 (joint kind or limit kind)
// or 194 (a shape that cannot collide). The frame treats a failing body as immovable.
int qv_Phys_CheckObject(const qvPhysicsObject& body);

// Queries and operations other parts use during and between frames.
bool qv_Phys_InFrame(const qvPhysWorkspace& workspace);
void qv_Phys_IslandRenumber(qvPhysicsObject* body, uint8_t number);
void qv_Phys_IslandsMerge(qvPhysWorkspace& ws, qvPhysicsObject* a, qvPhysicsObject* b);
void qv_Phys_Touch(qvPhysWorkspace& ws, qvPhysicsObject* body);
void qv_Phys_Requeue(qvPhysicsObject* body, qvPhysicsObject** head);
void qv_Phys_SortList(qvPhysicsObject** head);
// Moves one root to its place by x after its position changed (swaps with neighbours).
void qv_Phys_ListMove(qvPhysicsObject** head, qvPhysicsObject* body);
void qv_Phys_ComputeBoxes(qvPhysWorkspace& ws, qvPhysicsObject* body, qvPhysicsObject* root, qvBox* parentBox);
bool qv_Phys_MayTouch(const qvPhysicsObject& a, const qvPhysicsObject& b);
// The members below tree, depth first, into out from index count (at most capacity in all); a
// composite member (0x20000) is not listed itself but stands for its own members. Returns the
// new count.
int qv_Phys_CollectMembers(qvPhysicsObject* tree, qvPhysicsObject** out, int count, int capacity);
// A body moved from outside (state 2) that met another body (or the world, other null): its
// delegate's OnContact answers; 10 (also without a delegate) returns its tree to state 0 and
// builds the tree's constraint set; 11 ignores the contact; other answers are returned as given.
int qv_Phys_ContactDecision(qvPhysWorkspace& ws, qvPhysicsObject* body, qvPhysicsObject* other);
int qv_Phys_SolveIsland(qvPhysWorkspace& ws, qvPhysicsObject** head, qvPhysicsObject* root, qvPhysConstraintRow* current,
                        qvPhysConstraintRow* previous, int previousResult);
int qv_Phys_SpinRows(qvPhysWorkspace& ws, qvPhysicsObject* body, qvPhysConstraintRow* rows, int count, float* targets);
// The weak joint rows of one tree (rows first..end of the pass's rows, values their impulses,
// total the pass's row count): accumulates each weak row's impulses; when one passes 0.04 x its
// limit, the weakness whose limit was reached at the smallest share of the pass responds, and
// unless it answers 9 every impulse of the pass is scaled to that share and the tree's rows are
// made again. True when a weakness gave way.
bool qv_Phys_WeakLimitCheck(qvPhysWorkspace& ws, qvPhysicsObject* islandRoot, qvPhysConstraintRow* rows, float* values,
                            int first, int end, int total, qvPhysConstraintRow* freeRows, int freeCount);
// After a solve without solution (the failed rows are in workspace.failed, joint rows first):
// weak joints of failed joint rows respond, failed free rows' contact call-backs hear (1000, -1).
// True when anything changed; the failure set is cleared.
bool qv_Phys_FailureCallbacks(qvPhysWorkspace& ws, qvPhysConstraintRow* rows, int jointRows, int freeRows);
void qv_Phys_GiveUp(qvPhysWorkspace& ws, qvPhysicsObject** head, qvPhysicsObject* root, qvPhysConstraintRow* buffer);
// Lets a breakable or the contacts-solved hook ask that the pass's impulses be scaled; the
// smallest fraction of a pass wins.
void qv_Phys_RequestFraction(qvPhysWorkspace& ws, qvPhysicsObject* by, float fraction);
// The solver adapter: joint rows are the equality rows (one block per tree), free rows the
// unilateral ones; targets are copied. Returns the solver's result (failures counted by caller).
int qv_Phys_SolveRows(qvPhysWorkspace& ws, int jointRows, int freeRows, int blockCount);

// Jointed motion.
void qv_Phys_AdvanceTree(qvPhysWorkspace& ws, qvPhysicsObject* root, float dt);
// Trial placements of a tree over dt. A part below the root held by a world joint stays at its
// world anchor: its ancestors follow it, and the joints are placed again from the root.
void qv_Phys_IntegrateTree(qvPhysWorkspace& ws, qvPhysicsObject* root, float dt);
// Places every jointed descendant by its joint's linear rule, welded children by their relative
// placement (scene matrices).
void qv_Phys_PlaceLinearJoints(qvPhysicsObject* body);
// The re-solve of loaded jointed chains, over the tree rows of root's constraint set whose
// impulses are in treeImpulses (totals: one running sum per row, kept by the caller across
// rounds). A link carrying more than its own weight's impulse whose lever lies along its load
// gets an angular row that takes out the relative spin it does not need to close the lever onto
// the load within a tick; when any such row is made the tree rows, these rows and the given
// solved free rows (those with impulses) are solved again for the velocities as they now are,
// and the result is applied (treeImpulses then holds the new tree impulses). Returns the number
// of rows made.
int qv_PhysRows_ResolveLoadedChains(qvPhysWorkspace& ws, qvPhysicsObject* root, float* treeImpulses, qvV3* totals,
                                    const qvPhysConstraintRow* freeRows, const float* freeImpulses, int freeCount);
// Up to 30 rounds of the re-solve over a tree whose set was just solved (its impulses in
// ws.impulses); stops at the first round that makes no row. Returns the rounds that made rows.
int qv_Phys_Relax(qvPhysWorkspace& ws, qvPhysicsObject* root);
void qv_Phys_IntegrateRotation(qvPhysicsObject* body, float dt);
void qv_Phys_RotationStep(qvPhysicsObject* body, float h);
void qv_Phys_RotationMidpointStep(qvPhysicsObject* body, float h);
int qv_Phys_RotationSubSteps(float e); // the sub-steps IntegrateRotation takes for e = |w|^2 dt^2

// Brings the body's face cache up to its placement through the hooks: a full face list (192)
// with faces keeps the body off shared caches; a new supporting plane is stored and, when it
// differs from the one remembered, sent to the plane replay (channel 1; 2 for the first plane).
void qv_Phys_PlaceWorldCache(qvPhysWorkspace& ws, qvPhysicsObject* body);

// Rest and wake.
bool qv_Phys_RestEvaluate(qvPhysWorkspace& ws, qvPhysicsObject* first);
void qv_Phys_IslandSleep(qvPhysWorkspace& ws, qvPhysicsObject* head);
void qv_Phys_SleepObject(qvPhysWorkspace* ws, qvPhysicsObject* body);
void qv_Phys_UpdateObjectPlacement(qvPhysicsObject* body, qvPhysicsObject* listObject);
void qv_Phys_WakeChildren(qvPhysicsObject* firstChild);
bool qv_Phys_BoxSlow(const qvPhysicsObject& body, float limit);

// Contact log, friction and pair statistics.
int qv_PhysRows_PostSolve(qvPhysWorkspace& ws, qvPhysConstraintRow* rows, const float* values, int count);
int qv_PhysLog_ApplyFriction(qvPhysWorkspace& ws);
void qv_PhysBody_ClampSpin(qvPhysicsObject& body);
int qv_PhysPair_Add(qvPhysWorkspace& ws, qvPhysicsObject* a, qvPhysicsObject* b, const qvPhysConstraintRow& row, float impulse);
void qv_PhysPair_Update(qvPhysicsObject* body);
void qv_PhysPair_UpdateChain(qvPhysWorkspace& ws, qvPhysicsObject* body);

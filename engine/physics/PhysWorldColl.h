// Object-against-world collision: once per step, the forms of one moving body are carried from
// their start placement to their trial placement against the faces of the body's face cache.
// Faces the form cannot reach are culled; a resting body first looks for contacts that already
// exist (the intersection pass), then for the first contacts during the move (the collision
// pass). Contacts go into the body's four slots of the step's contact array, ordered by the
// fraction of the step, near-duplicates merged. All call state lives on the caller's stack;
// a call allocates nothing and may run beside calls on other worlds.
#pragma once

#include "engine/physics/PhysContact.h"
#include "engine/physics/PhysError.h"

constexpr float QV_PHYS_WORLD_EMPTY = 200.0f;  // the fraction of a free world slot
constexpr int QV_PHYS_WORLD_LAST_START = 252;  // a body whose slots would start later gets none
constexpr int QV_PHYS_WORLD_KEPT_FACES = 1024; // faces one form's culling lists for its passes

// The state of one world collision call.
struct qvPhysWorldCall {
    qvPhysicsObject* object = nullptr;
    const qvPhysCollisionContext* context = nullptr;
    const qvForm* form = nullptr;
    qvPhysContact* slots = nullptr; // the body's first slot
    int count = 0;                  // contacts so far, 0 to 4
    qvM34 trialInverse{};
    qvM34 relative{}; // start-local to trial-local
    bool intersectionFound = false;
    int faceEdge = 0;
    const qvDynFace* face = nullptr;
    // The current form's points at the start and trial placements (world), its edges and its
    // swept bounds (trial-local).
    qvV3* start = nullptr;
    qvV3* trial = nullptr;
    int vertexCount = 0;
    int edgeCount = 0;
    const qvHullEdge* edges = nullptr;
    qvBox swept{};
    // The faces the culling kept, in cache order; null when more were kept than the list holds
    // (the passes then walk the whole cache, skipping excluded faces).
    const int32_t* kept = nullptr;
    int keptCount = 0;
};

// Collides the body with its face cache. used: slots of contacts already taken. Returns the size
// of the leading group (0 when no contact).
int qv_PhysWorldColl_Collide(qvPhysicsObject& object, int used, qvPhysContact* contacts,
                             const qvPhysCollisionContext& context);

// Inserts a world contact (point and normal body-local) into the call's slots: at most four,
// ordered by fraction, near-duplicates merged, contacts near the anchor or a fixed body's centre
// dropped. Returns the new count.
int qv_PhysWorldColl_AddContact(qvPhysWorldCall& call, float fraction, const qvV3& point, const qvV3& normal, int kind,
                                const qvDynFace* face, const qvV3* point2);
// The once-per-run report of a contact whose fraction cannot be ordered (script log, three lines).
void qv_PhysWorldColl_ReportMathsError(int number, const qvPhysicsObject* first, const qvPhysicsObject* second,
                                       int kind, float fraction);
// Sets the context's level and all-below flag from the body and marks its faces below the level.
void qv_PhysWorldColl_MarkFacesBelowLevel(qvPhysicsObject& object, qvPhysCollisionContext& context);
// Twice the kinetic energy of the ring from object (and the jointed children) per unit mass.
float qv_Phys_AssemblyEnergyPerMass(const qvPhysicsObject& object);

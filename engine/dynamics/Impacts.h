// Contact reports and impacts. While the physics frames of a world step run, the contacts-solved
// hook gathers the solved contacts of reporting bodies (activity flag 0x1000) into a table of
// body pairs (200 pairs, up to 10 distinct points each), and collects contacts with world faces
// whose surface material has an event handler into event nodes on the body's root, which may cut
// the physics pass short. At the end of the step qv_Dyn_ProcessImpacts hands each pair to the
// bodies' collision delegates, to the surface materials' impact call-backs and to the bodies'
// impact links, and empties the table. Main thread.
#pragma once

#include "engine/maths/Vector.h"

#include <cstdint>

namespace QV {
class Lump;
}
struct qvPhysicsObject;
struct qvPhysConstraintRow;
struct qvPhysHooks;
struct qvDynFace;
struct qvForm;

constexpr int QV_DYN_IMPACT_PAIRS = 200;
constexpr int QV_DYN_IMPACT_POINTS = 10;

// One side of a pair; a contact that arrives with its bodies swapped fills the other side.
struct qvDynImpactHalf {
    QV::Lump* body = nullptr; // none for the world
    qvV3 normal{};            // the first contact's normal on this side
    qvV3 points[QV_DYN_IMPACT_POINTS]{};
    qvV3 weighted{}; // sum of impulse x point; after the step the average point
    const qvForm* forms[QV_DYN_IMPACT_POINTS]{};
};

struct qvDynImpactPair {
    float total = 0;
    int32_t count = 0;
    qvDynImpactHalf half[2]; // A, B
    int32_t kinds[QV_DYN_IMPACT_POINTS]{};
    const qvDynFace* faces[QV_DYN_IMPACT_POINTS]{};
};

// What a collision delegate hears, from its own body's side.
struct qvDynImpact {
    qvPhysicsObject* self = nullptr;
    qvPhysicsObject* other = nullptr; // none for the world
    float total = 0;
    qvV3 normal{};
    qvV3 point{}; // the impulse-weighted average point
    const qvV3* points = nullptr;
    const qvV3* otherPoints = nullptr;
    const qvDynFace* const* faces = nullptr; // body A's record only
    int32_t unused = 0;
    int32_t count = 0;
};

// An event node gathers a root body's contacts with faces of one handler and direction.
struct qvDynEventEntry {
    qvDynEventEntry* next = nullptr;
    qvDynEventEntry** backLink = nullptr;
    qvV3 point{};  // the contact point on the face's side
    qvV3 normal{}; // out of body A's frame by its lump's matrix
    QV::Lump* sourceLump = nullptr;
    int32_t faceIndex = 0;
    int32_t material = 0;
    float impulse = 0;
};

class qvIDynEventHandler;

struct qvDynEventNode {
    qvDynEventNode* next = nullptr;
    qvDynEventNode** backLink = nullptr;
    int32_t merged = 0;
    float impulse = 0;
    qvV3 normal{}; // the average of its entries' normals
    qvIDynEventHandler* handler = nullptr;
    qvDynEventEntry* first = nullptr;
    qvDynEventEntry* last = nullptr;
};

// What a face's surface material names to decide whether its contacts fire an event.
class qvIDynEventHandler {
public:
    virtual ~qvIDynEventHandler() = default;
    virtual void Reserved();
    virtual float GetEventValue(const qvDynEventNode& node, qvPhysicsObject* root) = 0;
    virtual bool ShouldFireEvent(const qvDynEventNode& node, qvPhysicsObject* root) = 0;
};

// The contacts-solved hook: the rows as the frame hands them (points from the bodies' origins,
// normal B the way B is pushed, impulses in depth). -> the contact-report hook's result, or 0.
int qv_Dyn_ContactReport(const qvPhysConstraintRow* contacts, int count);
// Installs the contacts-solved hook (other hooks kept).
void qv_Dyn_FillContactHook(qvPhysHooks& hooks);
void qv_Dyn_ProcessImpacts();
void qv_Dyn_ReportImpact(const qvDynImpactPair& pair, qvDynImpact& record);
void qv_Dyn_AddEventContact(const qvPhysConstraintRow& contact, qvPhysicsObject* root);
bool qv_Dyn_EventNodeMatches(qvDynEventNode& node, const qvPhysConstraintRow& contact);
float qv_Dyn_EvaluateEvent(qvDynEventNode* node, qvPhysicsObject* root);
// Frees a body's event nodes (when it goes).
void qv_Dyn_FreeEvents(qvPhysicsObject* body);
// Drops the pairs that name the lump (it is being destroyed before the step's end).
void qv_Dyn_ForgetImpactsOf(QV::Lump* lump);

// The engine's optional hooks: the contact report (called first with the batch) and the impact
// table (called with the filled table before the impacts go out).
void qv_Dyn_SetContactReportHook(int (*hook)(const qvPhysConstraintRow* contacts, int count));
void qv_Dyn_SetImpactTableHook(void (*hook)(int count, qvDynImpactPair* table));
// The table as it stands (for inspection).
int qv_Dyn_ImpactCount();
const qvDynImpactPair* qv_Dyn_ImpactTable();

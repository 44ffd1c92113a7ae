// Yes-or-no overlap of collision faces with the elements of a collision form or shape: does this
// triangle, or any triangle of a face list, touch the form? Zones check an object's form against
// a zone's face with it, and scene loading checks whether a shape placed among the scenery
// touches it. The tests compute no contact points. Each per-face test takes the element, the
// matrix from the element's frame to the faces' frame and its inverse. A zero-area face touches
// nothing. All state is the caller's: the tests may run on several threads at once.
#pragma once

#include "engine/dynamics/DynFace.h"
#include "engine/maths/Shape.h"

// The sphere (centre in the faces' frame) touches the face.
bool qv_DynFace_IntersectsSphere(const qvDynFace& face, const qvV3& centre, float radius);
// The segment origin + t direction, 0 <= t <= tMax, meets the face; on a hit tMax becomes t. A
// single-sided face (no 0x8000) is met only against its normal, unless doubleSided is set.
bool qv_DynFace_IntersectsSegment(const qvDynFace& face, const qvV3& origin, const qvV3& direction, float& tMax,
                                  bool doubleSided = false);
// The capsule, polyhedron (also a wire frame or polygon) and rounded polyhedron tests. inverse
// carries the faces' frame into the element's, matrix the element's frame into the faces'.
bool qv_DynFace_IntersectsTicTac(const qvDynFace& face, const qvForm& element, const qvM34& inverse,
                                 const qvM34& matrix);
bool qv_DynFace_IntersectsPolyhedron(const qvDynFace& face, const qvForm& element, const qvM34& inverse,
                                     const qvM34& matrix);
bool qv_DynFace_IntersectsRoundedPolyhedron(const qvDynFace& face, const qvForm& element, const qvM34& inverse,
                                            const qvM34& matrix);

// True when the face touches any element of the chain starting at form; matrix carries the form
// into the face's frame (null: identity). An element of a kind that cannot be tested (a half
// space, a null form) counts as not touching and is reported once on the console.
bool qv_DynFace_IntersectsForm(const qvM34* matrix, const qvDynFace& face, const qvForm& form);
// True when any face of the list touches the one element.
bool qv_DynFaceList_FormIntersection(const qvForm& element, const qvDynFaceList& list, const qvM34& inverse,
                                     const qvM34& matrix);
// True when any face of the list touches any element of the shape; matrix carries the shape into
// the list's frame (null: identity).
bool qv_DynFaceList_IntersectsShape(const qvM34* matrix, const qvDynFaceList& list, const qvShape& shape);

// Lets the next unsupported element be reported again (tests).
void qv_DynFace_ResetUnsupportedReport();

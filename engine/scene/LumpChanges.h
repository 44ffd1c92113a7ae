// Lump changes told to the kept captures. A writer of what a capture reads of a lump (its
// matrix, flags, object, links, static mark, sort bias, colour, or a world matrix written by
// hand) goes through these setters, or writes the field and then calls qv_Lump_NoteChanged.
// A subtree whose every writer tells is tracked (qv_Lump_TrackChanges on its root, a view's
// scene for example, wherever it hangs): each change in it gives it a fresh stamp from one
// clock, and a kept capture of a view into it reads none of its lumps while the stamp is the
// one it saw. A capture of a scene in no tracked subtree compares every lump it visited, as
// before. The walk's own writes (world matrices made from the matrices, set-up and
// classification flags) follow from what was told and tell nothing. The tree operations of
// engine/scene/Lump.h (attach, detach, objects, colours, the recursive flag and mark setters,
// clone, collect) tell on their own.
#pragma once

#include "engine/maths/Matrix.h"

#include <cstdint>
#include <string>

namespace QV {
class Lump;
}

// Something of lump changed: every tracked subtree holding it takes a fresh stamp.
void qv_Lump_NoteChanged(const QV::Lump* lump);
// A writer that wrote the lump's matrix in place (the output of a maths call): tells when it is
// not the matrix it had before.
void qv_Lump_NoteIfMoved(const QV::Lump* lump, const qvM34& before);
// Each writes the field and tells when the value differs from what the lump holds.
void qv_Lump_SetMatrix(QV::Lump* lump, const qvM34& matrix);
void qv_Lump_SetPosition(QV::Lump* lump, const qvV3& position);
void qv_Lump_SetFlags(QV::Lump* lump, uint32_t bits);
void qv_Lump_ClearFlags(QV::Lump* lump, uint32_t bits);
void qv_Lump_SetSceneValue(QV::Lump* lump, float value);
// root: a lump whose subtree's writers all tell (false: no longer); it stays tracked wherever
// it is attached.
void qv_Lump_TrackChanges(QV::Lump* root, bool tracked);
// The nearest tracked lump at or above lump, and its stamp: 0 (and null) when there is none.
uint64_t qv_Lump_TreeStamp(const QV::Lump* lump, const QV::Lump** root);
// The lump goes away: tells, and a tracked root forgets its stamp.
void qv_Lump_ChangesGone(const QV::Lump* lump);

// For checked runs: while on, each tracked tree keeps who told it of a change (the lump, where it
// hangs, and the function that wrote it), up to a few different ones; the take gives them, one a
// line, and forgets them ("" when none told).
void qv_Lump_KeepTellers(bool on);
std::string qv_Lump_TakeTellers(const QV::Lump* root);

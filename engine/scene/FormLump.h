// Between collision forms and scene models: a lump that shows a form (built from the debug
// meshes and placed as the form lies), and collision shapes made for a model (its box, a hull of
// its vertices at one of five details, a sphere or a capsule).
#pragma once

struct qvForm;
struct qvShape;

namespace QV {
class Lump;
class Model;
} // namespace QV

// A lump showing the form, or null for the kinds that have nothing to show (null form, wire
// frame) and, with a log line and engine error 30, for a kind that is not a form kind.
QV::Lump* qv_Lump_CreateFromForm(const qvForm* form);
// A new shape of one aligned box equal to the model's bounding box (null without a model).
qvShape* qv_Shape_CreateBoxForModel(const QV::Model* model);
// A shape for the model by kind: 0 the box; 1 to 5 a hull of the model's vertices (its geometry,
// else its render positions) at the detail 1, 25, 50, 75 or 100: that percentage of the full
// hull's corners (at least four), chosen to spread widest, so the hull lies inside the full one;
// 6 a sphere about the model's centre through its farthest vertex; 7 a capsule holding the box,
// along its longest side. Null with a log line for other kinds and for a model too small or flat
// for the kind.
qvShape* qv_Shape_CreateForModel(int kind, const QV::Model* model);

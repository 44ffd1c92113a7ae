// Between collision forms and scene models: a lump that shows a form (built from the debug
// meshes and placed as the form lies), and collision shapes made for a model (its box, or a
// hull of its vertices).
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
// Kind 0 the box; kinds 1 to 5 a hull of the model's vertices; other kinds give null with a log line.
qvShape* qv_Shape_CreateForModel(int kind, const QV::Model* model);

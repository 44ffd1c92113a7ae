// The dynamics object text format: the body of a "[DYNAMICS]" section names a lump of a scene and
// describes its body (mass properties, a shape of forms, collision options, springs, dampers,
// accelerations and the classes of its breakable, collision delegate and delegate), read through
// the text-script reader; the shape and form writers give back the text the readers take.
// Malformed values are reported in the script log with the script's name and line, and the
// object is then not made. Main thread only.
#pragma once

#include <cstddef>
#include <string>

namespace QV {
class Lump;
}
struct qvTextScript;
struct qvShape;
struct qvForm;
struct qvPhysicsJoint;

constexpr int QV_ERR_DYN_BAD_DATA = 197; // "dynamics: Bad read/write data"

// Reads one object from the script's cursor (the first tag of a section) to the section's end.
// The lump that now carries the body, or null: a "lump_name" naming no lump of the default
// lump's subtree, a malformed value, a missing mass without "solid", or a lump with a body
// already (each reported with the script's name and line).
QV::Lump* qv_DynIO_ReadObject(qvTextScript* script, QV::Lump* defaultLump);
// A shape description: "(no_shape)" (shape null), or label, form count and forms (put at the front,
// so the shape holds them in the reverse of the text). 0; 197 for an unreadable form or value; 14.
int qv_DynIO_ReadShape(qvTextScript* script, qvShape*& out);
// One form; 0 with the form, or 197 (form null) for a kind that cannot be read or missing values.
int qv_DynIO_ReadForm(qvTextScript* script, qvForm*& out);
// A joint description into the joint record: kind, a parameter (read past: the record keeps
// none), its eight vectors (anchors, linear axes, angular axes, hinge axes), the limits (each put at
// the front) and the weakness record or "(no_weakness)". 0; 197 for a missing value; 14.
int qv_DynIO_ReadJoint(qvTextScript* script, qvPhysicsJoint* joint);
// The text of a shape and of a form, lines ending in CR LF. -> characters written (the text is
// appended to out), or 197 from WriteForm for a kind that cannot be written.
int qv_DynIO_WriteShape(const qvShape* shape, std::string& out);
int qv_DynIO_WriteForm(const qvForm* form, std::string& out);
// The 1-based line of the script's cursor (for messages).
int qv_DynIO_Line(const qvTextScript* script);

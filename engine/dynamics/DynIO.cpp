/*
 * Turns the tagged text of a physics description into live forms, shapes, joints and bodies, and
 * writes forms and shapes back as text. Values are read in a fixed order from the shared script,
 * whose position is the one cursor the readers move, and they are range-checked before a form or
 * limit is made from them. An object is read in two stages: its tags are first gathered into
 * locals, then the body is built, attached to the lump and given its joints, springs and queued
 * accelerations. Refusals are mostly logged with the script's current line.
 */
#include "engine/dynamics/DynIO.h"

#include "engine/data/TextScript.h"
#include "engine/dynamics/Breakables.h"
#include "engine/dynamics/ClassFactory.h"
#include "engine/dynamics/CollisionParams.h"
#include "engine/dynamics/DynObject.h"
#include "engine/dynamics/Environment.h"
#include "engine/dynamics/Forces.h"
#include "engine/dynamics/Joints.h"
#include "engine/dynamics/MassProperties.h"
#include "engine/dynamics/SimpleObject.h"
#include "engine/dynamics/Springs.h"
#include "engine/dynamics/Weakness.h"
#include "engine/dynamics/Zones.h"
#include "engine/maths/Form.h"
#include "engine/maths/Shape.h"
#include "engine/physics/PhysMaterial.h"
#include "engine/physics/PhysMemory.h"
#include "engine/physics/PhysicsObject.h"
#include "engine/physics/ShapeLabel.h"
#include "engine/scene/FormLump.h"
#include "engine/scene/Lump.h"
#include "engine/scene/LumpObject.h"
#include "engine/system/ErrorCodes.h"
#include "engine/system/Log.h"
#include "engine/system/NameRegistry.h"

#include <cctype>
#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <strings.h>
#include <vector>

namespace {

// Indexed by the QV_FORM_ kind value in both directions: the reader turns a name into its index
// and the writer turns a kind into its name. The order here must therefore follow the enumeration,
// or a form would be written as one kind and read as another.
const char* const kKinds[QV_FORM_KIND_COUNT] = {"Null", "AlignedCuboid", "Polyhedron", "WireFrame",
                                                "Polygon", "Sphere", "TicTac", "Cuboid",
                                                "AlignedHalfSpace", "HalfSpace", "RoundedPolyhedron",
                                                "CrushableCuboid"};
// The position in this table is the axisCode of an aligned half space, so XPlus is 0 and ZMinus is
// 5. Reader and writer both depend on this order.
const char* const kDirections[6] = {"XPlus", "XMinus", "YPlus", "YMinus", "ZPlus", "ZMinus"};

bool Same(const std::string& a, const char* b) { return strcasecmp(a.c_str(), b) == 0; }

// Writes one formatted message to the script log, headed by the script's name and current line.
// The script is dereferenced, so it must not be null. A message longer than 511 characters is cut
// off by the buffer.
void Report(const qvTextScript* script, const char* format, ...)
{
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    qv_ScriptLog_Printf("%s line %d: %s", script->name.empty() ? "(script)" : script->name.c_str(),
                        qv_DynIO_Line(script), text);
}

// Reads one x, y, z line. out is written only on success, so a failed read leaves the caller's
// vector as it was. Ranges are not tested here; the callers do that with Within3.
bool ReadV3(qvTextScript* s, qvV3& out)
{
    float v[3];
    if (!qv_Script_ReadFloatQuoted(s, v)) return false;
    out = qvV3{v[0], v[1], v[2]};
    return true;
}

// The value lines after a class name, up to the next tag, joined by line feeds.
std::string ParameterLines(qvTextScript* s)
{
    // Each line is copied into a string of its own, so the joined result does not depend on how
    // long the pointer from ReadRaw stays valid.
    std::vector<std::string> lines;
    while (const char* line = qv_Script_ReadRaw(s)) lines.emplace_back(line);
    return qv_ClassParameters_Join(lines.data(), lines.size());
}

// Holds a class that a tag asked for until the whole description has been read; the class itself
// is made later by make in qv_DynIO_ReadObject. given stays false when the tag is absent, and a
// repeated tag overwrites the earlier request.
struct Made {
    std::string className, parameters;
    bool given = false;
};

// Takes the class name and then consumes the value lines after it as parameters. An empty name is
// refused before any parameter line is consumed.
bool ReadClass(qvTextScript* s, Made& out)
{
    std::string name;
    if (!qv_Script_ReadName(s, name) || name.empty()) return false;
    out.className = name;
    out.parameters = ParameterLines(s);
    out.given = true;
    return true;
}

// Succeeds only for a count from 0 to limit inclusive. The callers size vectors and run loops by
// the result, so the limit also bounds the memory and work a description can ask for.
int ReadCount(qvTextScript* s, int limit, int& out) { return qv_Script_ReadInt(s, out) && out >= 0 && out <= limit; }

// The ranges a description's numbers must keep: positions and sizes within a hundred kilometres of
// the lump, masses and moments that the solver can take.
constexpr float kMaxLength = 1e5f;
// Applies both to a mass given in the text and to one worked out from the shape's volume.
constexpr float kMaxMass = 1e7f;
constexpr float kMaxMoment = 1e12f;
// Bounds the strength of joint limits and axis springs, the angular dampers and the values of a
// joint's weakness.
constexpr float kMaxStrength = 1e9f;

// Both ends are included, and infinities and NaN fail. Callers that must exclude 0, such as a
// sphere's radius, test for that separately.
bool Within(float v, float lo, float hi) { return std::isfinite(v) && v >= lo && v <= hi; }
bool Within3(const qvV3& v, float limit)
{
    return Within(v.x, -limit, limit) && Within(v.y, -limit, limit) && Within(v.z, -limit, limit);
}
// Equal corners pass, so a box that is flat along an axis counts as ordered.
bool Ordered(const qvBox& b) { return b.min.x <= b.max.x && b.min.y <= b.max.y && b.min.z <= b.max.z; }
// An exact comparison, which NaN would also pass; the callers therefore combine it with Within3.
bool NonZero(const qvV3& v) { return v.x != 0 || v.y != 0 || v.z != 0; }

// Why a form's values cannot make a form, or null when they can.
const char* FormFault(int kind, bool roundedCuboid, const qvFormDesc& d, const qvBox& rounded,
                      const std::vector<qvV3>& points)
{
    // Vertices are tested for every kind. For polyhedra, polygons and wire frames this is the only
    // test made here, as the switch below has no case for them.
    for (const qvV3& p : points)
        if (!Within3(p, kMaxLength)) return "a vertex is not finite or lies beyond 1e5";
    // A rounded cuboid is judged by its outer box and radius, not by its kind. It returns before
    // the switch, so kind is not looked at; qv_DynIO_ReadForm passes 0 on its first call.
    if (roundedCuboid) {
        if (!Within3(rounded.min, kMaxLength) || !Within3(rounded.max, kMaxLength) || !Ordered(rounded))
            return "the corners are not finite, beyond 1e5 or not minimum then maximum";
        // The radius is taken off both sides of the box, so it may be at most half the smallest
        // side. A box of 4 by 2 by 6 has room 2 and allows a radius up to 1; anything larger would
        // put the inner minimum corner beyond the inner maximum.
        const float room = std::fmin(rounded.max.x - rounded.min.x,
                                     std::fmin(rounded.max.y - rounded.min.y, rounded.max.z - rounded.min.z));
        if (!Within(d.radius, 0, 0.5f * room)) return "the radius is not from 0 to half the box's smallest side";
        return nullptr;
    }
    switch (kind) {
    case QV_FORM_ALIGNED_CUBOID:
        if (!Within3(d.box.min, kMaxLength) || !Within3(d.box.max, kMaxLength) || !Ordered(d.box))
            return "the corners are not finite, beyond 1e5 or not minimum then maximum";
        break;
    case QV_FORM_SPHERE:
        if (!Within3(d.centre, kMaxLength)) return "the centre is not finite or lies beyond 1e5";
        if (!(d.radius > 0) || !Within(d.radius, 0, kMaxLength)) return "the radius is not above 0 and at most 1e5";
        break;
    // The two ends may coincide, but the radius must be above 0.
    case QV_FORM_TICTAC:
        if (!Within3(d.ends[0], kMaxLength) || !Within3(d.ends[1], kMaxLength))
            return "an end is not finite or lies beyond 1e5";
        if (!(d.radius > 0) || !Within(d.radius, 0, kMaxLength)) return "the radius is not above 0 and at most 1e5";
        break;
    case QV_FORM_CUBOID:
        if (!Within3(d.box.min, kMaxLength) || !Within3(d.box.max, kMaxLength) || !Ordered(d.box))
            return "the corners are not finite, beyond 1e5 or not minimum then maximum";
        // The axes need not have unit length to pass: each component may be as large as 1000, and
        // the axis must not be all zeros.
        if (!Within3(d.placement.X, 1e3f) || !Within3(d.placement.Y, 1e3f) || !Within3(d.placement.Z, 1e3f) ||
            !NonZero(d.placement.X) || !NonZero(d.placement.Y) || !NonZero(d.placement.Z))
            return "an axis of the placement is zero or not finite";
        if (!Within3(d.placement.P, kMaxLength)) return "the placement's position is not finite or beyond 1e5";
        break;
    case QV_FORM_ALIGNED_HALF_SPACE:
        if (!Within(d.offset, -kMaxLength, kMaxLength)) return "the offset is not finite or beyond 1e5";
        break;
    case QV_FORM_HALF_SPACE:
        if (!Within3(d.plane.n, 1e3f) || !NonZero(d.plane.n) || !Within(d.plane.d, -kMaxLength, kMaxLength))
            return "the plane's normal is zero or a value is not finite";
        break;
    // Unlike a sphere or capsule, a rounded polyhedron may have radius 0.
    case QV_FORM_ROUNDED_POLYHEDRON:
        if (!Within(d.radius, 0, kMaxLength)) return "the radius is not from 0 to 1e5";
        break;
    default: break;
    }
    return nullptr;
}

// Formats one piece of text, adds it to out and adds its length to written. The writers return
// that running total, so text appended by other means would be missing from their result.
void Append(std::string& out, int& written, const char* format, ...)
{
    char text[256];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (n > 0) {
        out.append(text, size_t(n));
        written += n;
    }
}

// %f writes six decimals, so small parts are rounded away: 0.0000001 comes out as 0.000000.
void AppendV3(std::string& out, int& written, const qvV3& v) { Append(out, written, "%f,%f,%f\r\n", v.x, v.y, v.z); }

} // namespace

// Counts the line feeds before the current position and adds 1, so it names the line where reading
// would go on. With the text "a\nb" and position 2 the result is 2. A null script gives 1. The
// scan starts at the beginning each time, which suits error messages but not a loop.
int qv_DynIO_Line(const qvTextScript* script)
{
    int line = 1;
    for (size_t i = 0; script && i < script->position && i < script->size; ++i) line += qv_Script_ByteAt(script, i) == '\n';
    return line;
}

// ---- Forms and shapes ----------------------------------------------------------------------------

int qv_DynIO_ReadForm(qvTextScript* s, qvForm*& out)
{
    // Cleared first, so the caller sees null after any failure.
    out = nullptr;
    std::string kind;
    if (!qv_Script_ReadName(s, kind)) return QV_ERR_DYN_BAD_DATA;
    qvFormDesc d;
    std::vector<qvV3> points;
    std::vector<qvHullEdge> edges;
    int k = -1;
    // The loop leaves out the first and last kinds, so Null and CrushableCuboid are not accepted
    // as names, although the writer can put out the latter.
    for (int i = 1; i < QV_FORM_KIND_COUNT - 1; ++i)
        if (Same(kind, kKinds[i])) k = i;
    const bool roundedCuboid = Same(kind, "RoundedAlignedCuboid");
    // This name is read exactly like RoundedPolyhedron: a radius, a vertex count and the vertices.
    if (Same(kind, "RoundedPolyhedronCrushableCuboid")) k = QV_FORM_ROUNDED_POLYHEDRON;
    if (k < 0 && !roundedCuboid) {
        Report(s, "form kind \"%s\" cannot be read", kind.c_str());
        return QV_ERR_DYN_BAD_DATA;
    }
    bool ok = true;
    // Reads a count and then one line for each vertex. The limit of 4096 also keeps each vertex
    // index within the 16 bits of a wire frame's edge.
    const auto readPoints = [&]() {
        int n = 0;
        if (!ReadCount(s, 4096, n)) return false;
        points.resize(size_t(n));
        for (qvV3& p : points)
            if (!ReadV3(s, p)) return false;
        return true;
    };
    qvBox box{};
    // The text gives the radius first and then the outer corners. What is stored is the hull of
    // the box shrunk by the radius, which the radius then rounds back out to the given size.
    if (roundedCuboid) {
        ok = qv_Script_ReadFloat(s, d.radius) && ReadV3(s, box.min) && ReadV3(s, box.max);
        // The test runs here without a report, only to avoid making corners from bad numbers. The
        // same test further down finds the fault again, reports it and returns before a form is
        // made.
        if (ok && !FormFault(0, true, d, box, points)) {
            // For a box from 0 to 10 on each axis and radius 1, lo is 1 and hi is 9 on each axis.
            const qvV3 lo{box.min.x + d.radius, box.min.y + d.radius, box.min.z + d.radius};
            const qvV3 hi{box.max.x - d.radius, box.max.y - d.radius, box.max.z - d.radius};
            // The three low bits of i choose x, y and z in turn, giving the eight corners. For i =
            // 5 (binary 101) the corner is hi.x, lo.y, hi.z.
            for (int i = 0; i < 8; ++i) points.push_back(qvV3{(i & 1) ? hi.x : lo.x, (i & 2) ? hi.y : lo.y, (i & 4) ? hi.z : lo.z});
        }
        k = QV_FORM_ROUNDED_POLYHEDRON;
    } else {
        switch (k) {
        case QV_FORM_ALIGNED_CUBOID: ok = ReadV3(s, d.box.min) && ReadV3(s, d.box.max); break;
        case QV_FORM_POLYHEDRON:
        case QV_FORM_POLYGON: ok = readPoints(); break;
        case QV_FORM_WIRE_FRAME: {
            ok = readPoints();
            // Edges follow the vertices, because each index is checked against the number of
            // points already read.
            int n = 0;
            ok = ok && ReadCount(s, 12288, n);
            for (int i = 0; ok && i < n; ++i) {
                std::vector<int> ij;
                // The size is compared first, so ij[0] and ij[1] are touched only when the line
                // held exactly two numbers. Indices count from 0 and must be below the vertex
                // count.
                ok = qv_Script_ReadIntList(s, ij) == 2 && ij[0] >= 0 && ij[1] >= 0 && ij[0] < int(points.size()) &&
                     ij[1] < int(points.size());
                if (ok) edges.push_back(qvHullEdge{uint16_t(ij[0]), uint16_t(ij[1])});
            }
            break;
        }
        case QV_FORM_SPHERE: ok = ReadV3(s, d.centre) && qv_Script_ReadFloat(s, d.radius); break;
        case QV_FORM_TICTAC: ok = ReadV3(s, d.ends[0]) && ReadV3(s, d.ends[1]) && qv_Script_ReadFloat(s, d.radius); break;
        case QV_FORM_CUBOID:
            ok = ReadV3(s, d.box.min) && ReadV3(s, d.box.max) && ReadV3(s, d.placement.X) && ReadV3(s, d.placement.Y) &&
                 ReadV3(s, d.placement.Z) && ReadV3(s, d.placement.P);
            break;
        case QV_FORM_ALIGNED_HALF_SPACE: {
            std::string word;
            ok = qv_Script_ReadName(s, word);
            // 6 means that no direction matched. The test below then stops before the offset is
            // read, and the form is refused.
            int code = 6;
            for (int i = 0; ok && i < 6; ++i)
                if (Same(word, kDirections[i])) code = i;
            d.axisCode = code;
            ok = ok && code < 6 && qv_Script_ReadFloat(s, d.offset);
            break;
        }
        case QV_FORM_HALF_SPACE: {
            float p[4];
            ok = qv_Script_ReadFloatPair(s, p);
            d.plane = qvPlane{{p[0], p[1], p[2]}, p[3]};
            break;
        }
        case QV_FORM_ROUNDED_POLYHEDRON: ok = qv_Script_ReadFloat(s, d.radius) && readPoints(); break;
        default: ok = false;
        }
    }
    if (!ok) {
        Report(s, "form \"%s\" has a missing or malformed value", kind.c_str());
        return QV_ERR_DYN_BAD_DATA;
    }
    // Runs after all values have been read but before the optional groups line, so a form with bad
    // numbers is refused before anything is created.
    if (const char* fault = FormFault(k, roundedCuboid, d, box, points)) {
        Report(s, "form \"%s\": %s", kind.c_str(), fault);
        return QV_ERR_DYN_BAD_DATA;
    }
    d.kind = k;
    // The description only points into the local vectors. They must not grow or go out of scope
    // between here and qv_Form_Create.
    d.points = points.data();
    d.pointCount = int(points.size());
    d.edges = edges.data();
    d.edgeCount = int(edges.size());
    // An optional collision-groups line.
    const size_t at = s->position;
    std::string word;
    // The next name is read on trial. If it is not the groups keyword, or no name can be read, the
    // position goes back so that the next form or tag is read from its own start.
    if (qv_Script_ReadName(s, word) && Same(word, "form_collision_groups")) {
        int groups = 0;
        if (!qv_Script_ReadInt(s, groups) || groups < 0 || groups > 0xFFFF) {
            Report(s, "form_collision_groups needs a 16-bit value");
            return QV_ERR_DYN_BAD_DATA;
        }
        d.groupBits = uint16_t(groups);
    } else {
        s->position = at;
    }
    qvForm* form = nullptr;
    const int r = qv_Form_Create(d, form);
    // An invalid hull is not treated as a failure by itself: if a form came back with that result
    // it is kept. Other errors destroy whatever was made.
    if (r != 0 && r != QV_ERR_INVALID_HULL) {
        qv_Form_Destroy(form);
        Report(s, "form \"%s\" could not be made (%d)", kind.c_str(), r);
        return QV_ERR_DYN_BAD_DATA;
    }
    out = form;
    // Covers the case where the invalid-hull result came without a form: the caller must not get 0
    // together with a null pointer, since qv_DynIO_ReadShape links the form straight away.
    return out ? 0 : int(QV_ERR_DYN_BAD_DATA);
}

// Reads a label, a form count and that many forms. On success the caller owns the new shape;
// "(no_shape)" also succeeds, with out null, so a result of 0 does not promise a shape. On failure
// out is not touched.
int qv_DynIO_ReadShape(qvTextScript* s, qvShape*& out)
{
    std::string label;
    if (!qv_Script_ReadName(s, label)) {
        Report(s, "shape without a label");
        return QV_ERR_DYN_BAD_DATA;
    }
    if (Same(label, "(no_shape)")) {
        out = nullptr;
        return 0;
    }
    int count = 0;
    if (!ReadCount(s, 1024, count)) {
        Report(s, "shape needs a form count");
        return QV_ERR_DYN_BAD_DATA;
    }
    auto* shape = new qvShape;
    // A label that begins with a digit is taken as the number itself and cut to 16 bits, so 70000
    // would become 4464. Any other label is looked up by name and registered if it is new.
    shape->label = std::isdigit(static_cast<unsigned char>(label[0])) ? uint16_t(std::strtoul(label.c_str(), nullptr, 10))
                                                                      : qv_ShapeLabel_FindOrRegister(label.c_str());
    for (int i = 0; i < count; ++i) {
        qvForm* form = nullptr;
        // One unreadable form refuses the whole shape. The forms already linked are cleared before
        // the shape is deleted.
        if (const int r = qv_DynIO_ReadForm(s, form)) {
            shape->Clear();
            delete shape;
            return r;
        }
        // The list ends up in reverse order: forms A, B, C in the text give C, B, A. first is thus
        // the last form read, which matters where qv_DynIO_ReadObject takes a default centre from
        // it.
        form->next = shape->first; // at the front
        shape->first = form;
    }
    // The forms were linked by hand, so the shape is brought up to date once, after the last of
    // them is in place.
    shape->Update();
    out = shape;
    return 0;
}

// Appends the form in the layout qv_DynIO_ReadForm expects and returns the number of characters
// added, or QV_ERR_DYN_BAD_DATA for a kind outside the table, in which case nothing is appended. A
// null form becomes "(no_form)".
int qv_DynIO_WriteForm(const qvForm* f, std::string& out)
{
    int n = 0;
    if (!f) {
        Append(out, n, "(no_form)\r\n");
        return n;
    }
    // Must come before the lookup in kKinds, which this test keeps within the table.
    if (f->kind <= QV_FORM_NULL || f->kind >= QV_FORM_KIND_COUNT) return QV_ERR_DYN_BAD_DATA;
    Append(out, n, "%s\r\n", kKinds[f->kind]);
    // Writes the vertex count and then the vertices, the order that readPoints takes them in.
    const auto points = [&]() {
        Append(out, n, "%i\r\n", int(f->hull.vertexCount));
        for (int i = 0; i < f->hull.vertexCount; ++i) AppendV3(out, n, f->hull.vertices[i]);
    };
    switch (f->kind) {
    case QV_FORM_ALIGNED_CUBOID: AppendV3(out, n, f->box.min), AppendV3(out, n, f->box.max); break;
    case QV_FORM_POLYHEDRON:
    case QV_FORM_POLYGON: points(); break;
    case QV_FORM_WIRE_FRAME:
        points();
        Append(out, n, "%i\r\n", int(f->hull.edgeCount));
        for (int i = 0; i < f->hull.edgeCount; ++i) Append(out, n, "%i,%i\r\n", int(f->hull.edges[i].a), int(f->hull.edges[i].b));
        break;
    case QV_FORM_SPHERE: AppendV3(out, n, f->centre), Append(out, n, "%f\r\n", f->radius); break;
    case QV_FORM_TICTAC: AppendV3(out, n, f->ends[0]), AppendV3(out, n, f->ends[1]), Append(out, n, "%f\r\n", f->radius); break;
    case QV_FORM_CUBOID:
        AppendV3(out, n, f->box.min), AppendV3(out, n, f->box.max);
        AppendV3(out, n, f->placement.X), AppendV3(out, n, f->placement.Y), AppendV3(out, n, f->placement.Z),
            AppendV3(out, n, f->placement.P);
        break;
    case QV_FORM_ALIGNED_HALF_SPACE:
        Append(out, n, "%s\r\n", f->axisCode >= 0 && f->axisCode < 6 ? kDirections[f->axisCode] : "XPlus");
        Append(out, n, "%f\r\n", f->offset);
        break;
    case QV_FORM_HALF_SPACE: Append(out, n, "%f,%f,%f,%f\r\n", f->plane.n.x, f->plane.n.y, f->plane.n.z, f->plane.d); break;
    case QV_FORM_ROUNDED_POLYHEDRON: Append(out, n, "%f\r\n", f->radius), points(); break;
    default: break; // a crushable cuboid: its name alone
    }
    // Zero bits are written as no line at all; on reading, the groups then keep the default of a
    // fresh qvFormDesc.
    if (f->groupBits != 0) Append(out, n, "\r\nform_collision_groups\r\n%d\r\n", int(f->groupBits));
    return n;
}

// Writes the label, the form count and the forms in list order. As reading puts each form at the
// front, a shape that is written and read back has its forms in the opposite order.
int qv_DynIO_WriteShape(const qvShape* shape, std::string& out)
{
    int n = 0;
    if (!shape) {
        Append(out, n, "(no_shape)\r\n");
        return n;
    }
    const char* name = qv_ShapeLabel_Name(shape->label);
    Append(out, n, "%s\r\n", name && *name ? name : "unnamed_shape");
    Append(out, n, "%i\r\n", shape->FormCount());
    for (const qvForm* f = shape->first; f; f = f->next) {
        const int r = qv_DynIO_WriteForm(f, out);
        if (r == QV_ERR_DYN_BAD_DATA && f->kind <= QV_FORM_NULL) return r;
        n += r;
    }
    return n;
}

// ---- Joints ---------------------------------------------------------------------------------------

int qv_DynIO_ReadJoint(qvTextScript* s, qvPhysicsJoint* j)
{
    // The result of qv_DynJoint_MakeOwn is passed in unchecked, so a joint that could not be made
    // is turned into an error here. The joint is filled in as the text is read: after a failure it
    // keeps what was stored so far, and the caller has to drop it.
    if (!j) return QV_ERR_NO_MEMORY;
    int kind = 0;
    float parameter = 0;
    if (!qv_Script_ReadInt(s, kind) || kind < 0 || kind > 0xFFFF || !qv_Script_ReadFloat(s, parameter)) {
        Report(s, "a joint needs its kind and parameter");
        return QV_ERR_DYN_BAD_DATA;
    }
    if (!std::isfinite(parameter)) {
        Report(s, "the joint's parameter is not a finite number");
        return QV_ERR_DYN_BAD_DATA;
    }
    j->kind = uint16_t(kind);
    // The order of this array is the order of the eight lines in the text.
    qvV3* vectors[8] = {&j->childAnchor, &j->parentAnchor, &j->axis1, &j->axis2,
                        &j->angularAxis1, &j->angularAxis2, &j->childHinge, &j->parentHinge};
    for (qvV3* v : vectors) {
        if (!ReadV3(s, *v)) {
            Report(s, "a joint needs eight x, y, z lines");
            return QV_ERR_DYN_BAD_DATA;
        }
        if (!Within3(*v, kMaxLength)) {
            Report(s, "a vector of the joint is not finite or lies beyond 1e5");
            return QV_ERR_DYN_BAD_DATA;
        }
    }
    int limits = 0;
    if (!ReadCount(s, 64, limits)) {
        Report(s, "a joint needs its limit count");
        return QV_ERR_DYN_BAD_DATA;
    }
    for (int i = 0; i < limits; ++i) {
        int limitKind = 0;
        // The values go into a local first, and a limit is added to the joint only once all of
        // them, and the call-back's name, have been accepted. Limits from earlier rounds stay on
        // the joint if a later one fails.
        qvPhysLimit read;
        std::string callBack;
        if (!qv_Script_ReadInt(s, limitKind) || !qv_Script_ReadFloat(s, read.value1) || !qv_Script_ReadFloat(s, read.value2) ||
            !ReadV3(s, read.vector1) || !ReadV3(s, read.vector2) || !qv_Script_ReadFloat(s, read.strength) ||
            !qv_Script_ReadName(s, callBack) || !ReadV3(s, read.vector3) || !ReadV3(s, read.vector4)) {
            Report(s, "limit %d of the joint has a missing value", i + 1);
            return QV_ERR_DYN_BAD_DATA;
        }
        // value1 and value2 need only be finite; the strength and the vectors also have a range.
        if (limitKind < 0 || limitKind > 0xFFFF || !std::isfinite(read.value1) || !std::isfinite(read.value2) ||
            !Within(read.strength, -kMaxStrength, kMaxStrength) || !Within3(read.vector1, kMaxLength) ||
            !Within3(read.vector2, kMaxLength) || !Within3(read.vector3, kMaxLength) || !Within3(read.vector4, kMaxLength)) {
            Report(s, "limit %d of the joint: a value is not finite or out of range", i + 1);
            return QV_ERR_DYN_BAD_DATA;
        }
        qvPhysLimitWeakness callBackFound = nullptr;
        if (!Same(callBack, "(null)") && !Same(callBack, "null")) {
            // The cast checks nothing, so the name in the text must be registered for a function
            // of this signature. "(null)" and "null" mean no call-back, while an unknown name
            // refuses the joint.
            callBackFound = reinterpret_cast<qvPhysLimitWeakness>(qv_NameRegistry_Find(callBack));
            if (!callBackFound) {
                Report(s, "limit %d of the joint: no call-back \"%s\"", i + 1, callBack.c_str());
                return QV_ERR_DYN_BAD_DATA;
            }
        }
        // Limits go on at the front, so the joint holds them in the reverse of the text's order.
        qvPhysLimit* limit = qv_DynJoint_AddLimitToFront(j, limitKind);
        if (!limit) return QV_ERR_NO_MEMORY;
        limit->value1 = read.value1, limit->value2 = read.value2, limit->strength = read.strength;
        limit->vector1 = read.vector1, limit->vector2 = read.vector2, limit->vector3 = read.vector3,
        limit->vector4 = read.vector4;
        limit->weakness = callBackFound;
    }
    std::string word;
    if (!qv_Script_ReadName(s, word)) {
        Report(s, "a joint needs its weakness or (no_weakness)");
        return QV_ERR_DYN_BAD_DATA;
    }
    if (Same(word, "(no_weakness)")) return 0;
    auto* w = static_cast<qvPhysWeakness*>(qv_PhysMemory_AllocWeakness());
    if (!w) return QV_ERR_NO_MEMORY;
    // Frees a weakness the joint already had before its pointer is replaced. The new one hangs on
    // the joint before its values are read, so a failure below leaves it with the joint and not
    // loose.
    if (j->weakness) qv_PhysMemory_FreeWeakness(j->weakness);
    j->weakness = w;
    std::string first, second;
    if (!qv_Script_ReadName(s, first) || !ReadV3(s, w->linearAccumulated) || !qv_Script_ReadFloat(s, w->linearLimit) ||
        !qv_Script_ReadName(s, second) || !ReadV3(s, w->angularAccumulated) || !qv_Script_ReadFloat(s, w->angularLimit)) {
        Report(s, "the joint's weakness has a missing value");
        return QV_ERR_DYN_BAD_DATA;
    }
    if (!Within3(w->linearAccumulated, kMaxStrength) || !Within3(w->angularAccumulated, kMaxStrength) ||
        !Within(w->linearLimit, -kMaxStrength, kMaxStrength) || !Within(w->angularLimit, -kMaxStrength, kMaxStrength)) {
        Report(s, "the joint's weakness: a value is not finite or out of range");
        return QV_ERR_DYN_BAD_DATA;
    }
    // The lambda only notes a missing behaviour and does not return at once, so when both names
    // are unknown both are reported. "(null)" gives no response and is not an error.
    bool missing = false;
    const auto behaviour = [&](const std::string& name) -> qvIDynWeaknessConstraints* {
        if (Same(name, "(null)") || Same(name, "null")) return nullptr;
        qvIDynWeaknessConstraints* found = qv_DynWeakness_Find(name.c_str());
        if (!found) {
            Report(s, "the joint's weakness: no weakness behaviour \"%s\"", name.c_str());
            missing = true;
        }
        return found;
    };
    w->linearResponse = behaviour(first);
    w->angularResponse = behaviour(second);
    return missing ? int(QV_ERR_DYN_BAD_DATA) : 0;
}

// ---- Objects -------------------------------------------------------------------------------------

QV::Lump* qv_DynIO_ReadObject(qvTextScript* s, QV::Lump* defaultLump)
{
    // Returns the lump that received the body, or null when the description was refused. Until
    // qv_DynObject_Attach the function works on locals, so the earlier refusals have only the
    // shape and the made classes to free.
    if (!s || !defaultLump) return nullptr;
    QV::Lump* target = defaultLump;
    float mass = -1.0f, distribution = 0.5f;
    bool massGiven = false, solid = false, centreGiven = false, gravity = true, momentsGiven = false;
    bool ignoreWorld = false, infMass = false, infMi = false, doubleOmega = false, stopSinking = false;
    bool partOfWorld = false, drivable = false;
    qvV3 centre{}, moments{}, linearAccel{}, angularAccel{};
    bool linearGiven = false, angularGiven = false;
    uint32_t groups = 0, ignored = 0;
    int substance = 0;
    qvShape* shape = nullptr;
    Made breakable, collision, delegate;
    std::vector<std::pair<float, qvV3>> axisSprings;
    std::vector<float> dampers;
    // SIZE_MAX means that the tag did not occur, since 0 could be a real position.
    size_t worldJointAt = SIZE_MAX, childJointAt = SIZE_MAX;
    bool failed = false;
    // Reports the fault and sets failed, which ends the tag loop. The shape read so far is then
    // freed in one place after the loop.
    const auto fail = [&](const char* what) {
        Report(s, "%s", what);
        failed = true;
    };
    std::string tag;
    // Tags may come in any order, because nothing is applied before the loop ends. For a repeated
    // single-value tag the last one wins, while groups, springs and dampers add up. An unknown tag
    // is reported and does not refuse the object.
    while (!failed && qv_Script_ReadText(s, &tag)) {
        if (Same(tag, "lump_name")) {
            std::string name;
            if (!qv_Script_ReadName(s, name)) fail("lump_name needs a name");
            else if (!(target = qv_Lump_FindByName(name.c_str(), defaultLump))) {
                Report(s, "no lump \"%s\" below \"%s\"", name.c_str(), defaultLump->name ? defaultLump->name : "");
                failed = true;
            }
        } else if (Same(tag, "mass")) {
            massGiven = true;
            const size_t at = s->position;
            if (!qv_Script_ReadFloat(s, mass)) {
                // A tag line: the mass is present but has no value; a body of mass -1 would be
                // pushed the wrong way by every contact, so the object is refused.
                s->position = at;
                fail("mass: the tag has no value");
            } else if (!Within(mass, 0, kMaxMass)) {
                fail("mass: not a finite number from 0 to 1e7");
            }
        } else if (Same(tag, "density")) {
            float ignoredValue;
            qv_Script_ReadFloat(s, ignoredValue); // no effect
        } else if (Same(tag, "moments")) {
            momentsGiven = ReadV3(s, moments);
            if (!momentsGiven) fail("moments need x, y, z");
            else if (!(moments.x > 0 && moments.y > 0 && moments.z > 0) || !Within3(moments, kMaxMoment))
                fail("moments: each must be a finite number above 0 and at most 1e12");
        } else if (Same(tag, "distribution")) {
            if (!qv_Script_ReadFloat(s, distribution)) fail("distribution needs a number");
            else if (!Within(distribution, 0, 1)) fail("distribution: not a finite number from 0 to 1");
        } else if (Same(tag, "centre_of_mass")) {
            centreGiven = ReadV3(s, centre);
            if (!centreGiven) fail("centre_of_mass needs x, y, z");
            else if (!Within3(centre, kMaxLength)) fail("centre_of_mass: not finite or beyond 1e5");
        } else if (Same(tag, "shape")) {
            qvShape* read = nullptr;
            if (qv_DynIO_ReadShape(s, read) != 0) fail("the shape is not readable");
            else {
                // A second shape tag replaces the first, which must be freed here as no one else
                // holds it. "(no_shape)" leaves shape null, so a default box is made later just as
                // if the tag were absent.
                if (shape) {
                    shape->Clear();
                    delete shape;
                }
                shape = read;
            }
        } else if (Same(tag, "solid")) {
            solid = true;
        } else if (Same(tag, "ignore_world")) {
            ignoreWorld = true;
        } else if (Same(tag, "group") || Same(tag, "ignore_group")) {
            unsigned bit = 0;
            // Each tag sets one bit, so group 3 and group 5 together give 0x28. The test for 31
            // comes first because shifting a 32-bit value by 32 or more is undefined.
            if (!qv_Script_ReadUnsigned(s, bit) || bit > 31) fail("a group is a bit number 0..31");
            else (Same(tag, "group") ? groups : ignored) |= 1u << bit;
        } else if (Same(tag, "inf_mass")) {
            // Also clears gravity, so an object with infinite mass is left out of the gravity step
            // near the end, as with ignore_gravity.
            infMass = true;
            gravity = false;
        } else if (Same(tag, "inf_mi")) {
            infMi = true;
        } else if (Same(tag, "double_omega_limit")) {
            doubleOmega = true;
        } else if (Same(tag, "world_joint") || Same(tag, "child_joint")) {
            (Same(tag, "world_joint") ? worldJointAt : childJointAt) = s->position; // read once the body exists
        } else if (Same(tag, "substance")) {
            if (!qv_Script_ReadInt(s, substance) || substance < 0 || substance > 63) fail("substance is a material number 0..63");
        } else if (Same(tag, "axis_spring")) {
            float k = 0;
            qvV3 axis;
            const size_t at = s->position;
            // When no strength can be read, the position goes back so that the axis is tried on
            // the same text.
            if (!qv_Script_ReadFloat(s, k)) s->position = at;
            if (!ReadV3(s, axis)) fail("axis_spring needs a strength and an axis x, y, z");
            else if (!Within(k, -kMaxStrength, kMaxStrength)) fail("axis_spring: the strength is not finite or beyond 1e9");
            else if (!Within3(axis, 1e3f) || !NonZero(axis)) fail("axis_spring: the axis is zero or not finite");
            else axisSprings.emplace_back(k, axis);
        } else if (Same(tag, "angular_damper")) {
            float k = 0;
            if (!qv_Script_ReadFloat(s, k)) fail("angular_damper needs a number");
            else if (!Within(k, 0, kMaxStrength)) fail("angular_damper: not a finite number from 0 to 1e9");
            else dampers.push_back(k);
        } else if (Same(tag, "linear_acceleration")) {
            linearGiven = ReadV3(s, linearAccel);
            if (!linearGiven) fail("linear_acceleration needs x, y, z");
            else if (!Within3(linearAccel, 1e6f)) fail("linear_acceleration: not finite or beyond 1e6");
        } else if (Same(tag, "angular_acceleration")) {
            angularGiven = ReadV3(s, angularAccel);
            if (!angularGiven) fail("angular_acceleration needs x, y, z");
            else if (!Within3(angularAccel, 1e6f)) fail("angular_acceleration: not finite or beyond 1e6");
        } else if (Same(tag, "ignore_gravity")) {
            gravity = false;
        } else if (Same(tag, "breakable")) {
            if (!ReadClass(s, breakable)) fail("breakable needs a class name");
        } else if (Same(tag, "collision")) {
            if (!ReadClass(s, collision)) fail("collision needs a class name");
        } else if (Same(tag, "dyn_delegate")) {
            if (!ReadClass(s, delegate)) fail("dyn_delegate needs a class name");
        } else if (Same(tag, "stop_sinking_into_ground")) {
            stopSinking = true;
        } else if (Same(tag, "part_of_world")) {
            partOfWorld = true;
        } else if (Same(tag, "drivable_on")) {
            drivable = true;
        } else {
            Report(s, "unknown tag <%s> skipped", tag.c_str());
        }
    }
    // For refusals before the body takes the shape. Once body->shape is set with QV_DYN_OWN_SHAPE,
    // deleting the body is what frees it, and calling this as well would free it twice.
    const auto dropShape = [&]() {
        if (shape) {
            shape->Clear();
            delete shape;
        }
    };
    if (failed) {
        dropShape();
        return nullptr;
    }
    if (!massGiven) {
        if (!solid) {
            Report(s, "Dynamics object has no mass: %s", target->name ? target->name : "(unnamed lump)");
            dropShape();
            return nullptr;
        }
        // A solid object may leave out its mass. The value still goes into the mass properties,
        // but the solid branch below sets inverseMass to 0.
        mass = 1000.0f;
    }
    // Checked before anything is attached, so a body that is already on the lump is left as it
    // was.
    if (qv_DynLump_Physics(target)) {
        Report(s, "lump \"%s\" has a body already", target->name ? target->name : "");
        dropShape();
        return nullptr;
    }
    // Without a shape from the text, a box around the lump's model is tried first, then a box from
    // the lump's own bounds. If that form cannot be made either, the object goes on with no shape.
    if (!shape) {
        QV::Model* model = target->object ? target->object->GetModel() : nullptr;
        shape = model ? qv_Shape_CreateBoxForModel(model) : nullptr;
        if (!shape) {
            qvBox box;
            qv_Lump_GetBounds(target, box);
            qvFormDesc d;
            d.kind = QV_FORM_ALIGNED_CUBOID;
            d.box = box;
            qvForm* form = nullptr;
            if (qv_Form_Create(d, form) == 0) {
                shape = new qvShape;
                shape->AddForm(form);
            }
        }
    }
    // The default centre is the middle of the bounds of the list's first form alone, not of the
    // whole shape. Bounds from 0 to 4 along x give 2.
    if (!centreGiven && shape && shape->first) {
        const qvBox& b = shape->first->bounds;
        centre = qvV3{(b.min.x + b.max.x) * 0.5f, (b.min.y + b.max.y) * 0.5f, (b.min.z + b.max.z) * 0.5f};
    }
    // The classes the description names are made before the body, so that a name no one
    // registered, or a behaviour whose parameters are refused, leaves nothing on the lump.
    qvClassRegistry* registry = qvClassRegistry::Instance();
    qvIDynBreakableObject* madeBreakable = nullptr;
    qvIDynSimpleObjectDelegate* madeDelegate = nullptr;
    qvIDynCollisionDelegate* madeCollision = nullptr;
    // The breakable is given up through Release, the other two through delete. This may be used
    // only until the body has taken them over.
    const auto dropMade = [&]() {
        if (madeBreakable) madeBreakable->Release();
        delete madeDelegate;
        delete madeCollision;
    };
    const auto make = [&](const Made& m, const char* field, auto** out) {
        // A class that was not asked for counts as success, so the chain of calls below stops only
        // at a real failure. What was made before that point is freed by dropMade.
        if (!m.given) return true;
        if (!registry || !registry->CreateAs(m.className.c_str(), out, m.parameters.c_str())) {
            Report(s, "%s: no class \"%s\" of that kind", field, m.className.c_str());
            return false;
        }
        return true;
    };
    bool made = make(breakable, "breakable", &madeBreakable) && make(delegate, "dyn_delegate", &madeDelegate) &&
                make(collision, "collision", &madeCollision);
    if (made)
        if (auto* b = dynamic_cast<qvDynBreakableDisappear*>(madeBreakable); b && !b->ConfigFault().empty()) {
            Report(s, "breakable: %s", b->ConfigFault().c_str());
            made = false;
        }
    if (!made) {
        dropMade();
        dropShape();
        return nullptr;
    }
    // A mass of 0 comes from the shape's volume and the substance's density, with the
    // distribution as the fill; the distribution then shapes the moments (given moments win).
    // A shape so large that its mass passes the limit is refused as a given mass would be.
    float density = 0;
    if (substance != 0)
        if (const qvSurfaceMaterial* material = qv_PhysMaterial_Get(substance)) density = material->density;
    if (mass == 0 && shape) mass = MassFromShape(shape, density, distribution);
    // A given mass has already passed this test; here it catches one computed from the shape,
    // including a result that is not finite.
    if (!Within(mass, 0, kMaxMass)) {
        Report(s, "mass: the shape's volume and density give %g, not a finite number from 0 to 1e7", double(mass));
        dropMade();
        dropShape();
        return nullptr;
    }
    auto* body = new qvDynSimpleObjectBackwardsCompatible;
    body->shape = shape;
    if (shape) body->ownership |= QV_DYN_OWN_SHAPE;
    // After a failed attach the body is deleted and its ownership flag covers the shape, but the
    // made classes are not yet on the body and are dropped separately.
    if (qv_DynObject_Attach(target, body) != 0) {
        dropMade();
        delete body;
        return nullptr;
    }
    qv_DynObject_SetMassProperties(target, mass, 0, substance, &centre, momentsGiven ? &moments : nullptr);
    // distribution starts at 0.5, so this also runs for a text that names neither distribution nor
    // moments. A distribution of 0, a mass of 0 or given moments skip it.
    if (distribution != 0 && mass != 0 && !momentsGiven) {
        const qvV3 spread{distribution, distribution, distribution};
        SetBodyMoments(target, &spread);
    }
    if (madeBreakable) body->breakable = madeBreakable;
    if (madeDelegate) body->delegate = madeDelegate;
    if (madeCollision) {
        body->collisionDelegate = madeCollision;
        // Clearing the borrowed flag marks the delegate as the body's own, since it was made here
        // for this body and no one else will free it.
        body->ownership &= ~uint32_t(QV_DYN_OWN_COLLISION_BORROWED);
    }
    // Comes after the mass properties, so the inverseMass set here is the one that remains. The
    // same holds for inf_mass, which stops translation but leaves rotation free unless inf_mi is
    // given too.
    if (solid) {
        qv_DynCollision_SetCacheRootExplicitly(target, nullptr);
        body->flags |= QV_PHYS_NO_ROTATE | QV_PHYS_NO_TRANSLATE;
        body->inverseMass = 0;
    }
    if (infMass) {
        body->flags |= QV_PHYS_NO_TRANSLATE;
        body->inverseMass = 0;
    }
    if (infMi) {
        body->flags |= QV_PHYS_NO_ROTATE;
        qv_DynCollision_SetExplicitly(target, 9, 1);
    }
    if (ignoreWorld) qv_DynCollision_SetExplicitly(target, 0, 1);
    if (doubleOmega) body->options |= 0x4000000;
    if (stopSinking) {
        body->stopSinking = 1;
        target->poolFlags |= 0x20;
    }
    if (drivable) body->behaviourOptions |= 0x80;
    if (partOfWorld) body->behaviourOptions |= 0x40;
    qv_DynCollision_SetExplicitly(target, 1, groups);
    // The mask is stored inverted: ignore_group 3 gives 0xFFFFFFF7, and a text without
    // ignore_group gives all bits set.
    qv_DynCollision_SetExplicitly(target, 2, ~ignored);
    if (gravity) {
        qv_Zone_AddBodyToCurrentSet(target);
        qv_Env_Join(3, 1, target);
    }
    // The joints, read from where their tags were; a failure leaves the body made.
    for (const auto& [at, which] : {std::pair{worldJointAt, QV_DYN_JOINT_WORLD}, std::pair{childJointAt, QV_DYN_JOINT_PARENT}}) {
        // The world joint is handled before the parent joint, whatever their order in the text.
        // Only the last position noted for each tag is used.
        if (at == SIZE_MAX) continue;
        // The tag loop has already moved past the joints. Its end position is put back after each
        // one, so the caller finds the script where the description ended.
        const size_t resume = s->position;
        s->position = at;
        std::string word;
        const size_t start = s->position;
        if (qv_Script_ReadName(s, word) && Same(word, "(no_joint)")) {
            s->position = resume;
            continue;
        }
        // The word was read only to look for "(no_joint)", so the position goes back and
        // qv_DynIO_ReadJoint starts at the joint's kind.
        s->position = start;
        const int r = qv_DynIO_ReadJoint(s, qv_DynJoint_MakeOwn(target, which));
        s->position = resume;
        if (r != 0) {
            // The object is dropped whole: nothing of a half-read description stays on the lump.
            qv_Zone_FreeRecordsOfBody(body);
            qv_Env_Leave(target);
            // The body leaves the zone records, the environment and the lump before it is deleted,
            // so that none of them is left with a pointer to freed memory. The deletion also takes
            // the shape the body owns.
            qv_DynObject_Detach(target);
            delete body;
            return nullptr;
        }
    }
    // Springs, dampers and accelerations come last because no refusal follows this point; a failed
    // joint above has already returned without adding any of them.
    for (const auto& [k, axis] : axisSprings) qv_DynSpring_AddAxisSpring(target, axis, k);
    for (float k : dampers) qv_DynSpring_AddAngularDamper(target, k);
    if (linearGiven) qv_DynForce_QueueTimedVector(target, QV_DYN_ACT_LINEAR_ACCEL, linearAccel, 1e30f, false);
    if (angularGiven) qv_DynForce_QueueTimedVector(target, QV_DYN_ACT_ANGULAR_ACCEL, angularAccel, 1e30f, false);
    return target;
}

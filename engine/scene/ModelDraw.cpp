#include "engine/scene/ModelDraw.h"

#include "engine/maths/Intersect.h"
#include "engine/scene/Lump.h"
#include "engine/scene/Model.h"
#include "engine/scene/ModelData.h"
#include "engine/scene/World.h"
#include "engine/system/Console.h"
#include "engine/system/Strings.h"

#include <algorithm>
#include <cmath>

namespace {

bool g_passSwitch = false, g_overrideSwitch = false;
std::vector<QV::Lump*> (*g_debugRoots)() = nullptr;

uint32_t FlagsOf(const QV::Material* m)
{
    const auto& h = qv_Model_MaterialHooks();
    return m && h.flags ? h.flags(m) : 0;
}
uint32_t SecondaryOf(const QV::Material* m)
{
    const auto& h = qv_Model_MaterialHooks();
    return m && h.secondaryFlags ? h.secondaryFlags(m) : 0;
}

int ListFor(const QV::Material* m)
{
    const uint32_t f = FlagsOf(m), s = SecondaryOf(m);
    if (!(f & 0x8000000)) return 0;
    if (f & 0x100) return 1;
    if (s & 0x20) return 4;
    return (s & 0x200) ? 3 : 2;
}

float ScaleOf(const qvM34& m) { return qv_M34_ScaleRadius(m, 1.0f); }

void SphereOf(const QV::Model& model, const QV::Lump& lump, qvV3& centre, float& radius)
{
    radius = model.radius;
    if (lump.flags & LUMP_SCALED) radius *= ScaleOf(lump.worldMatrix);
    qv_M34_TransformPoint(lump.worldMatrix, model.centre, centre);
}

} // namespace

void qv_Model_SetPassSwitches(bool pass, bool override)
{
    g_passSwitch = pass;
    g_overrideSwitch = override;
}

namespace QV {

uint32_t Model::Capture(Lump* lump, uint32_t passWord, void* capture)
{
    if (!(passWord & 0x3) || !prep || !capture) return 0;
    auto* lists = static_cast<qvCaptureLists*>(capture);
    for (int g = 0; g < prep->groupCount(); ++g) {
        Material* material = qv_Model_GetGroupMaterial(this, g, lump);
        if (!material) continue;
        if ((FlagsOf(material) & 0x2000000) && g_passSwitch && !g_overrideSwitch) continue;
        lists->lists[ListFor(material)].push_back(
            qvCaptureItem{lump, &prep->material_groups[size_t(g)], material, nullptr, passWord});
    }
    return (lump->flags & LUMP_NO_DESCEND) ? 2 : 0;
}

void Model::SetupForWorld(void*, Lump* lump)
{
    bool list1 = false, list2 = false;
    if (prep)
        for (int g = 0; g < prep->groupCount(); ++g) {
            const Material* material = qv_Model_GetGroupMaterial(this, g, lump);
            if (!material) continue;
            const uint32_t f = FlagsOf(material);
            list1 |= !(f & 0x2000000);
            list2 |= !(f & 0x100000);
        }
    lump->flags = (lump->flags & ~(LUMP_SHADOW_LIST_1 | LUMP_SHADOW_LIST_2)) | (list1 ? uint32_t(LUMP_SHADOW_LIST_1) : 0u) |
                  (list2 ? uint32_t(LUMP_SHADOW_LIST_2) : 0u);
}

bool Model::IsLitBy(Lump* lightLump, Lump* lump)
{
    auto* light = lightLump ? dynamic_cast<SceneLight*>(lightLump->object) : nullptr;
    if (!light || !lump) return false;
    const qvBox box{boxMin, boxMax};
    qvM34 worldToLump;
    qv_M34_Invert(lump->worldMatrix, worldToLump);
    qvV3 position;
    qv_M34_TransformPoint(worldToLump, lightLump->worldMatrix.P, position);
    switch (light->LightKind()) {
    case 1: return true;
    case 2: {
        const float half = light->ConeDegrees() * 0.5f;
        if (!qv_Intersect_ConeSphere(lightLump->worldMatrix.P, lightLump->worldMatrix.Z, lump->worldMatrix.P, radius,
                                     light->Range(), half))
            return false;
        qvV3 axis;
        qv_V3_MulRowM33(worldToLump, lightLump->worldMatrix.Z, axis);
        qv_V3_Normalise(axis);
        return qv_Intersect_BoxCone(box, position, axis, std::cos(half * 0.017453292f));
    }
    case 0: {
        qvV3 closest;
        return qv_BBox_ClosestPoint(position, box, light->Range() * light->Range(), closest);
    }
    default: return false;
    }
}

int Model::Classify(const CullVolume* volume, Lump* lump, uint32_t*)
{
    if (!volume || !lump) return 4;
    qvV3 c;
    float r;
    SphereOf(*this, *lump, c, r);
    return qv_Sphere_ClassifyPlanes(volume->planes, c, r);
}

int Model::ClassifySwept(const CullVolume* sweep, const CullVolume* planes, Lump* lump, uint32_t*)
{
    if (!sweep || !planes || !lump) return 4;
    qvV3 c;
    float r;
    SphereOf(*this, *lump, c, r);
    const qvV3& v = sweep->planes[0].n;
    const qvV3 end{c.x + v.x, c.y + v.y, c.z + v.z};
    for (const qvPlane& p : planes->planes) {
        const float s = qv_V3_Dot(p.n, c) - p.d, t = qv_V3_Dot(p.n, end) - p.d;
        if (r + s < 0 && r + t < 0) return 0;
    }
    return 2;
}

} // namespace QV

// ---- Transforms ---------------------------------------------------------------------------------

bool qv_Model_GlowScale(uint16_t word, const qvM34& lumpWorld, const qvM34& camera, float& factor)
{
    factor = 0;
    const float cone = std::acos(float(word & 0xFF) / 255.0f) * 57.29578f * 2;
    const float minimum = float((word >> 8) & 0x7F) / 127.0f;
    if (cone == 0) return false;
    qvV3 d, a;
    qvV3InverseTransformPoint(camera, lumpWorld.P, d);
    qv_M33_MulV3(camera, lumpWorld.Z, a);
    if (word & 0x8000) d.y = a.y = 0;
    if (qv_V3_LengthSq(d) == 0 || qv_V3_LengthSq(a) == 0) return false;
    qv_V3_Normalise(d);
    qv_V3_Normalise(a);
    const float e = std::min(qv_V3_Dot(a, d), 1.0f);
    if (std::cos((180 - cone) * 0.017453292f) < e) return false;
    const float span = cone / 180;
    const auto lobe = [&](float c) {
        const float degrees = std::acos(std::clamp(c, -1.0f, 1.0f)) * 57.29578f;
        return (std::cos(degrees / span * 0.017453292f) + 1) / 2;
    };
    factor = std::clamp(lobe(d.z) * lobe(-qv_V3_Dot(a, d)), minimum, 1.0f);
    return factor > 0;
}

bool qv_Model_DrawTransform(const QV::Material* material, const qvM34& lumpWorld, const qvM34& camera, qvM34& out)
{
    out = lumpWorld;
    if (!(FlagsOf(material) & 0x2000)) return true;
    const auto& hooks = qv_Model_MaterialHooks();
    float factor = 0;
    if (!qv_Model_GlowScale(hooks.glowWord ? hooks.glowWord(material) : 0, lumpWorld, camera, factor)) return false;
    out.X = {camera.X.x * factor, camera.X.y * factor, camera.X.z * factor};
    out.Y = {camera.Y.x * factor, camera.Y.y * factor, camera.Y.z * factor};
    out.Z = {camera.Z.x * factor, camera.Z.y * factor, camera.Z.z * factor};
    out.P = lumpWorld.P;
    return true;
}

void qv_Model_CameraAlignedTransform(const qvM34& lumpWorld, const qvM34& camera, qvM34& out)
{
    out = camera;
    out.P = lumpWorld.P;
}

void qv_Model_ViewRows(const qvM34& view, const qvM34& transform, float rows[12])
{
    qvM34 m;
    qv_M34_MulInto(transform, view, m);
    // Transposed: row r holds column r of the product, then its position component.
    const qvV3* axes[4] = {&m.X, &m.Y, &m.Z, &m.P};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c) rows[4 * r + c] = (&axes[c]->x)[r];
}

// ---- Debug aids ---------------------------------------------------------------------------------

int qv_ModelDebug_Parse(int argc, const char* const* argv)
{
    struct Word {
        const char* text;
        int bits;
    } const words[] = {{"fnorms", 0x8}, {"vnorms", 0x10}, {"centres", 0x1}, {"centers", 0x1}, {"boxes", 0x6}, {"ticks", 0x800}, {"all", 0x81F}, {"none", -2}, {"shadshape", 0}};
    int flags = 0;
    for (int i = 0; i < argc; ++i) {
        const Word* found = nullptr;
        for (const Word& w : words)
            if (qv_StrEqualsNoCaseAscii(argv[i], w.text)) found = &w;
        if (!found) {
            qv_Console_PrintLine("@C(%i)Invalid usage, modeldebug [fnorms][vnorms][centres][boxes][ticks][all][none][shadshape]", 1);
            return -1;
        }
        if (found->bits == -2) flags = 0;
        else flags |= found->bits;
    }
    return flags;
}

void qv_ModelDebug_Apply(QV::Lump* root, uint16_t flags)
{
    for (QV::Lump* l = root; l; l = qv_Lump_NextInTree(l, root)) l->debugFlags = flags;
}

int qv_ModelDebug_Register(std::vector<QV::Lump*> (*roots)())
{
    g_debugRoots = roots;
    return qv_Console_Register("qv_ModelDebug", qvConsoleFlags::None, "Model debug aids on the viewports' scenes",
                               [](int argc, const char* const* argv, void*) {
                                   const int flags = qv_ModelDebug_Parse(argc, argv);
                                   if (flags < 0 || !g_debugRoots) return;
                                   for (QV::Lump* root : g_debugRoots()) qv_ModelDebug_Apply(root, uint16_t(flags));
                               });
}

namespace {

void Line(std::vector<qvDebugLine>& out, const qvM34& m, const qvV3& a, const qvV3& b, uint32_t colour)
{
    qvDebugLine line;
    qv_M34_TransformPoint(m, a, line.a);
    qv_M34_TransformPoint(m, b, line.b);
    line.colour = colour;
    out.push_back(line);
}

// Three lines at each corner along the box edges, 0.3 of the extent long.
void Brackets(std::vector<qvDebugLine>& out, const qvM34& m, const qvV3& lo, const qvV3& hi, uint32_t colour)
{
    const qvV3 e{(hi.x - lo.x) * 0.3f, (hi.y - lo.y) * 0.3f, (hi.z - lo.z) * 0.3f};
    for (int i = 0; i < 8; ++i) {
        const qvV3 c{(i & 1) ? hi.x : lo.x, (i & 2) ? hi.y : lo.y, (i & 4) ? hi.z : lo.z};
        const float sx = (i & 1) ? -1.0f : 1.0f, sy = (i & 2) ? -1.0f : 1.0f, sz = (i & 4) ? -1.0f : 1.0f;
        Line(out, m, c, {c.x + sx * e.x, c.y, c.z}, colour);
        Line(out, m, c, {c.x, c.y + sy * e.y, c.z}, colour);
        Line(out, m, c, {c.x, c.y, c.z + sz * e.z}, colour);
    }
}

// 64 segments in the plane of the first two axes.
void Circle(std::vector<qvDebugLine>& out, const qvM34& m, const qvV3& centre, float radius, uint32_t colour)
{
    for (int k = 0; k < 64; ++k) {
        const float a0 = 5.625f * float(k) * 0.017453292f, a1 = 5.625f * float(k + 1) * 0.017453292f;
        Line(out, m, {centre.x + radius * std::cos(a0), centre.y + radius * std::sin(a0), centre.z},
             {centre.x + radius * std::cos(a1), centre.y + radius * std::sin(a1), centre.z}, colour);
    }
}

} // namespace

void qv_Model_DebugLines(QV::Lump* lump, std::vector<qvDebugLine>& out)
{
    QV::Model* model = lump && lump->object ? lump->object->GetModel() : nullptr;
    if (!model) return;
    const uint16_t f = lump->debugFlags;
    const qvM34& w = lump->worldMatrix;
    const qvM34& id = qv_M34_Identity();
    if (f & QV_MODELDEBUG_BOX) Brackets(out, w, model->boxMin, model->boxMax, 0xFF00FF00);
    if ((f & QV_MODELDEBUG_GROUP_BOXES) && model->prep)
        for (const qvModelGroup& g : model->prep->material_groups)
            if (!(g.groupFlags & 0x1)) Brackets(out, w, g.boxMin, g.boxMax, 0xFF00FFFF);
    if (f & QV_MODELDEBUG_WORLD_BOX) {
        qvBox world;
        qv_BBox_Transform(qvBox{model->boxMin, model->boxMax}, w, world);
        Brackets(out, id, world.min, world.max, 0xFFFFFF00);
    }
    const float tenth = model->radius * 0.1f;
    if ((f & QV_MODELDEBUG_VERTEX_NORMALS) && model->prep)
        for (size_t i = 0; i < model->prep->positions[0].size() && i < model->prep->normals[0].size(); ++i) {
            const qvV3& p = model->prep->positions[0][i];
            const qvV3& n = model->prep->normals[0][i];
            Line(out, w, p, {p.x + n.x * tenth, p.y + n.y * tenth, p.z + n.z * tenth}, 0xFF0000FF);
        }
    if ((f & QV_MODELDEBUG_FACE_NORMALS) && model->prep && !model->prep->positions[0].empty())
        for (const qvModelTriangle& t : model->prep->triangles) {
            const auto& P = model->prep->positions[0];
            if (size_t(std::max({t.v[0], t.v[1], t.v[2]})) >= P.size()) continue;
            const qvV3 &a = P[size_t(t.v[0])], &b = P[size_t(t.v[1])], &c = P[size_t(t.v[2])];
            qvV3 e1, e2, n;
            qv_V3_Sub(b, a, e1);
            qv_V3_Sub(c, a, e2);
            qv_V3_Cross(e1, e2, n);
            qv_V3_Normalise(n);
            const qvV3 centroid{(a.x + b.x + c.x) / 3, (a.y + b.y + c.y) / 3, (a.z + b.z + c.z) / 3};
            Line(out, w, centroid, {centroid.x + n.x * tenth, centroid.y + n.y * tenth, centroid.z + n.z * tenth},
                 0xFFFF00FF);
        }
    if ((f & QV_MODELDEBUG_GROUP_SPHERES) && model->prep)
        for (const qvModelGroup& g : model->prep->material_groups)
            if (!(g.groupFlags & 0x1)) Circle(out, w, g.centre, g.radius, 0xFF8080FF);
    if (f & QV_MODELDEBUG_SPHERE) Circle(out, w, model->centre, model->radius, 0xFFFF8080);
    if (f & QV_MODELDEBUG_CENTRE) {
        const qvV3 c = model->centre;
        const qvV3 e{model->boxMax.x - model->boxMin.x, model->boxMax.y - model->boxMin.y,
                     model->boxMax.z - model->boxMin.z};
        Line(out, w, {c.x - e.x, c.y, c.z}, {c.x + e.x, c.y, c.z}, 0xFFFF0000);
        Line(out, w, {c.x, c.y - e.y, c.z}, {c.x, c.y + e.y, c.z}, 0xFF00FF00);
        Line(out, w, {c.x, c.y, c.z - e.z}, {c.x, c.y, c.z + e.z}, 0xFF0000FF);
    }
}

std::vector<int> qv_DebugLines_Batches(size_t lineCount)
{
    std::vector<int> batches;
    for (size_t left = lineCount; left > 0;) {
        const size_t n = std::min<size_t>(left, 1000);
        batches.push_back(int(n));
        left -= n;
    }
    return batches;
}

/*
 * Holds a light's settings, shadow maps and matrices, and turns them each update into shadow work
 * and shader parameters. A light is created directly or from a saved record; both ways end in the
 * same calls that size the map list and create its images. The update computes split distances and
 * matrices, hands crops and map renders to the installed work hooks, then moves the light and
 * derives its cone constants. Params() gathers the results for drawing. Crops may run on workers
 * and write the light's matrices, so code that replaces or frees maps first waits for the light's
 * shadow work.
 */
#include "engine/scene/Light.h"

#include "engine/render/Image.h"
#include "engine/render/PixelShaderGen.h"
#include "engine/scene/Camera.h"
#include "engine/scene/Lump.h"
#include "engine/scene/LumpChanges.h"
#include "engine/scene/LumpObject.h"
#include "engine/scene/ModelDraw.h"
#include "engine/scene/ShadowTasks.h"
#include "engine/system/Console.h"
#include "engine/system/ErrorCodes.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <string>

namespace {

constexpr float kDegrees = 0.017453292f;
constexpr int kMaxMaps = 16;

// One global setting picks the sampler modes here and the image formats in
// qv_Light_CreateShadowMaps, so the two have to be derived from the same value.
bool Hardware()
{
    return qv_PixelShader_ShadowSettings().hardware;
}

// An unset size of 0 means 512, and a smaller request is raised: 64 gives 128.
uint32_t RequestedWidth(const QV::Light& l) { return std::max<uint32_t>(l.mapWidth ? l.mapWidth : 512, 128); }
uint32_t RequestedHeight(const QV::Light& l) { return std::max<uint32_t>(l.mapHeight ? l.mapHeight : 512, 128); }

bool SplitLight(const QV::Light& l)
{
    return l.kind == 1 && (l.lightFlags & QV_LIGHT_SHADOWS) && (l.lightFlags & QV_LIGHT_SPLIT_MAPS) && !l.shadowMaps.empty();
}

// Takes the bytes as alpha, red, green, blue from the top and writes red, green, blue, alpha:
// 0x80FF0000 gives 1, 0, 0 and about 0.502.
void BorderOf(uint32_t argb, float out[4])
{
    out[0] = float((argb >> 16) & 0xFF) / 255.0f;
    out[1] = float((argb >> 8) & 0xFF) / 255.0f;
    out[2] = float(argb & 0xFF) / 255.0f;
    out[3] = float(argb >> 24) / 255.0f;
}

// The shadow sampler clamps, or reads the border colour where a colour map holds the depth; it
// filters linearly for hardware shadow maps (which compare), else by point. The projector sampler
// clamps, or uses the border when the light asks for it.
void MakeSamplers(QV::Light& l)
{
    // The samplers are copies of the light's border settings, not views of them, so this has to
    // run again after borderColour or useBorder changes.
    const bool hardware = Hardware();
    QV::qvSamplerDesc s;
    s.addressU = s.addressV = s.addressW = hardware ? QV::TADDRESS_CLAMP : QV::TADDRESS_BORDER;
    s.minFilter = s.magFilter = hardware ? QV::TEXF_LINEAR : QV::TEXF_POINT;
    s.mipFilter = QV::TEXF_NONE;
    BorderOf(l.borderColour, s.border);
    l.shadowSampler = s;
    QV::qvSamplerDesc p;
    p.addressU = p.addressV = p.addressW = l.useBorder ? QV::TADDRESS_BORDER : QV::TADDRESS_CLAMP;
    p.mipFilter = QV::TEXF_NONE;
    BorderOf(l.borderColour, p.border);
    l.projectorSampler = p;
}

// Gives an empty string rather than null, as the result goes to a %s.
const char* OwnerName(const QV::Light& l)
{
    return l.ownerLump && l.ownerLump->name ? l.ownerLump->name : "";
}

std::string WithoutFolder(const std::string& name)
{
    const size_t cut = name.find_last_of("\\/");
    return cut == std::string::npos ? name : name.substr(cut + 1);
}

// The fourth colour component is used as the light's intensity, so the packed alpha is replaced by
// 1 and old records get full intensity.
void Unpack(uint32_t argb, float out[4])
{
    BorderOf(argb, out);
    out[3] = 1;
}

} // namespace

namespace QV {

Light::Light()
{
    MakeSamplers(*this);
}

// The wait comes first because queued work may still use the maps. The releases give back the
// references this light holds.
Light::~Light()
{
    qv_Light_WaitShadowWork(this);
    for (qvImage*& map : shadowMaps)
        if (map) qv_Image_Release(map);
    if (projectorImage) qv_Image_Release(projectorImage);
}

// Collects the cameras of on-screen viewports that show this light's world, once per viewport, for
// qv_Light_SplitCamera to choose from. The owner's own world matrix is passed by reference, so the
// update moves the lump directly.
void Light::UpdateState()
{
    if (!ownerLump) return;
    viewports.clear();
    for (qvViewport* v = qv_Viewport_ListHead(); v; v = v->next)
        if (v->world == world && v->camera && !(v->flags & QV_VIEWPORT_TO_IMAGE))
            if (auto* cam = dynamic_cast<Camera*>(v->camera->object)) viewports.push_back(cam);
    qv_Light_Update(ownerLump, this, ownerLump->worldMatrix);
}

// Stricter than the readiness test in qv_Light_Update: the images must also have their textures.
bool Light::ShadowMapsReady() const
{
    if (!(lightFlags & QV_LIGHT_SHADOWS) || shadowMaps.empty()) return false;
    for (const qvImage* map : shadowMaps)
        if (!map || !map->texture) return false;
    return true;
}

const qvSceneLightParams& Light::Params() const
{
    // The method is const but refills a member and returns a reference to it, so the next call
    // overwrites what an earlier caller holds. The matrix pointers last only until the light's
    // matrix lists are resized.
    qvSceneLightParams& p = m_shown;
    for (int i = 0; i < 3; ++i) p.colour[i] = colour[i];
    p.intensity = colour[3];
    p.positionParam = coneCos;
    p.directionParam = coneScale;
    p.shadows = (lightFlags & QV_LIGHT_SHADOWS) != 0;
    p.cascades = kind == 1 && (lightFlags & QV_LIGHT_SPLIT_MAPS);
    p.shadowMaps.clear();
    for (const qvImage* map : shadowMaps) p.shadowMaps.push_back(map ? map->texture.get() : nullptr);
    p.shadowParams[0] = inverseWidth;
    p.shadowParams[1] = inverseHeight;
    p.shadowParams[2] = depthBias;
    p.shadowParams[3] = shadowStrength;
    // At most 4 splits are handed on, although a light may hold 16 maps. Each split value is the
    // near distance of its slice; unused ones are 0.
    p.splitCount = int(std::min<size_t>(shadowMaps.size(), 4));
    for (int k = 0; k < 4; ++k) p.splits[k] = k < p.splitCount && size_t(k) < splitDistances.size() ? splitDistances[size_t(k)] : 0.0f;
    p.shadowMatrices = shadowMatrices.empty() ? nullptr : shadowMatrices.data();
    p.shadowMatricesSecond = shadowTexMatrices.empty() ? nullptr : shadowTexMatrices.data();
    p.projected = (lightFlags & QV_LIGHT_PROJECTS) != 0;
    p.projectedTexture = projectorImage ? projectorImage->texture.get() : nullptr;
    p.projectionParams[0] = projectorScale[0];
    p.projectionParams[1] = projectorScale[1];
    p.projectionParams[2] = projectorOffset[0];
    p.projectionParams[3] = projectorOffset[1];
    p.enabled = true;
    return p;
}

// The field order is a contract with qv_Light_ReadRecord: a field added, dropped or moved here
// must change there too, under a new version number.
int Light::WriteTagged(uint32_t, qvSceneWriter& w)
{
    w.WriteU32(qv_SaveTag("LITg"));
    w.WriteU32(2);
    w.WriteU32(uint32_t(kind));
    for (float c : colour) w.WriteFloat(c);
    for (float f : {range, innerCone, outerCone, nearDistance}) w.WriteFloat(f);
    // This flag is masked out on writing and again on reading, so it does not survive a save.
    w.WriteU32(lightFlags & ~uint32_t(QV_LIGHT_SPLIT_COLOURS));
    w.WriteU32(mapWidth);
    w.WriteU32(mapHeight);
    for (float f : {orthoWidth, orthoHeight, depthBias, shadowStrength}) w.WriteFloat(f);
    w.WriteU32(uint32_t(shadowMaps.size()));
    for (float f : {splitLambda, splitNear, splitFar}) w.WriteFloat(f);
    w.WriteU32(useBorder ? 1 : 0);
    w.WriteU32(borderColour);
    for (float f : {projectorScale[0], projectorScale[1], projectorOffset[0], projectorOffset[1]}) w.WriteFloat(f);
    // The name is stored without its folder, and only while the light projects; otherwise the
    // length is 0 and no image is loaded on reading.
    const std::string name = projectorImage && (lightFlags & QV_LIGHT_PROJECTS) ? WithoutFolder(projectorImage->name) : std::string();
    w.WriteU32(uint32_t(name.size()));
    w.WriteBytes(name.data(), name.size());
    w.Pad4();
    return 0;
}

void Light::Detach(Lump* lump)
{
    SceneLight::Detach(lump);
    // The cameras are borrowed from the viewports, so they are dropped here instead of being kept
    // until the next state update.
    viewports.clear();
}

void Light::Attach(Lump* lump)
{
    ownerLump = lump;
}

} // namespace QV

// Returns null for an invalid kind. The caller keeps its own reference to the projected image,
// since the light adds one; a null colour leaves the default in place.
QV::Light* qv_Light_Create(qvImage* projected, const float colour[4], QV::Lump* owner, int kind, float range, float innerCone, float outerCone, float nearDistance, uint32_t flags,
                           uint32_t mapWidth, uint32_t mapHeight, float depthBias, float orthoWidth, float orthoHeight)
{
    if (!qv_Light_KindValid(kind)) return nullptr;
    auto* l = new QV::Light();
    if (colour) std::copy(colour, colour + 4, l->colour);
    l->ownerLump = owner;
    l->kind = kind;
    l->range = range;
    l->innerCone = innerCone;
    l->outerCone = outerCone;
    l->nearDistance = nearDistance;
    l->mapWidth = mapWidth;
    l->mapHeight = mapHeight;
    l->depthBias = depthBias;
    l->orthoWidth = orthoWidth;
    l->orthoHeight = orthoHeight;
    // The shadow flag is held back until the end, because qv_Light_SetShadows sets it and creates
    // the maps from the sizes stored above.
    l->lightFlags = flags & ~uint32_t(QV_LIGHT_SHADOWS);
    if (projected) {
        qv_Image_AddRef(projected);
        l->projectorImage = projected;
        l->lightFlags |= QV_LIGHT_PROJECTS;
    }
    if (flags & QV_LIGHT_SHADOWS) qv_Light_SetShadows(l, true);
    return l;
}

QV::Light* qv_Light_ReadRecord(QV::Lump* owner, qvSceneStream& s, uint32_t tag)
{
    static const struct {
        uint32_t tag;
        int kind;
    } older[] = {{qv_SaveTag("LITd"), 1}, {qv_SaveTag("LITp"), 0}, {qv_SaveTag("LITs"), 2}, {qv_SaveTag("LITa"), 3}, {qv_SaveTag("LITf"), 4}};
    for (const auto& o : older)
        if (tag == o.tag) {
            const uint32_t argb = s.ReadU32();
            const float range = s.ReadFloat(), inner = s.ReadFloat(), outer = s.ReadFloat();
            // The break leads to the tag check below, which no older tag passes, so a cut-off old
            // record also ends with error 30 and null.
            if (s.failed) break;
            float colour[4];
            Unpack(argb, colour);
            // Kind 1 ignores the stored range and gets 6000. Map sizes of 0 stand for the default
            // of 512.
            return qv_Light_Create(nullptr, colour, owner, o.kind, o.kind == 1 ? 6000.0f : range, inner, outer, 1, 0, 0, 0, 0.0003f, 20, 20);
        }
    if (tag != qv_SaveTag("LITg")) {
        qv_SetLastError(30);
        return nullptr;
    }
    const uint32_t version = s.ReadU32();
    const int32_t kind = s.ReadI32();
    float colour[4];
    for (float& c : colour) c = s.ReadFloat();
    const float range = s.ReadFloat(), inner = s.ReadFloat(), outer = s.ReadFloat(), nearDistance = s.ReadFloat();
    const uint32_t flags = s.ReadU32() & ~uint32_t(QV_LIGHT_SPLIT_COLOURS);
    const uint32_t mapWidth = s.ReadU32(), mapHeight = s.ReadU32();
    const float orthoWidth = s.ReadFloat(), orthoHeight = s.ReadFloat(), depthBias = s.ReadFloat(), strength = s.ReadFloat();
    // Version 1 records lack the four split fields, so these defaults stand in for them and
    // nothing is consumed from the stream.
    uint32_t maps = 1;
    float lambda = 0.5f, splitNear = 0.1f, splitFar = 2000;
    if (version >= 2) {
        maps = s.ReadU32();
        lambda = s.ReadFloat(), splitNear = s.ReadFloat(), splitFar = s.ReadFloat();
    }
    const uint32_t border = s.ReadU32(), borderColour = s.ReadU32();
    float scaleOffset[4];
    for (float& f : scaleOffset) f = s.ReadFloat();
    const uint32_t nameLength = s.ReadU32();
    std::string name;
    // The length is compared with the bytes left before the name is copied, so a bad length cannot
    // read past the stream.
    if (!s.failed && nameLength <= s.Left()) {
        name.assign(reinterpret_cast<const char*>(s.cursor), nameLength);
        // Names are padded to 4 bytes: a length of 9 skips (9 + 3) & ~3 = 12.
        s.Skip((size_t(nameLength) + 3) & ~size_t(3));
        name = name.substr(0, name.find('\0'));
    } else {
        s.failed = true;
    }
    // All checks come before the image is loaded or the light is made, so a refused record leaves
    // nothing to release.
    if (s.failed || (version != 1 && version != 2) || !qv_Light_KindValid(kind) || maps > kMaxMaps) {
        qv_SetLastError(30);
        return nullptr;
    }
    qvImage* projected = !name.empty() && (flags & QV_LIGHT_PROJECTS) ? qv_Image_Load(name.c_str()) : nullptr;
    // Shadows are left off here so that no map is created before the stored count is known.
    QV::Light* l = qv_Light_Create(projected, colour, owner, kind, range, inner, outer, nearDistance, flags & ~uint32_t(QV_LIGHT_SHADOWS), mapWidth, mapHeight, depthBias, orthoWidth, orthoHeight);
    if (projected) qv_Image_Release(projected); // the light took its own reference
    if (!l) return nullptr;
    l->shadowStrength = strength;
    l->splitLambda = lambda, l->splitNear = splitNear, l->splitFar = splitFar;
    l->useBorder = border ? 1 : 0;
    l->borderColour = borderColour;
    l->projectorScale[0] = scaleOffset[0], l->projectorScale[1] = scaleOffset[1];
    l->projectorOffset[0] = scaleOffset[2], l->projectorOffset[1] = scaleOffset[3];
    // The constructor built the samplers from the default border, so they are rebuilt from the
    // values just read.
    MakeSamplers(*l);
    // With shadows still off this only sizes the lists; the next step creates the images. A stored
    // count of 0 with shadows on ends up as one map.
    qv_Light_SetShadowMapCount(l, int(maps));
    if (flags & QV_LIGHT_SHADOWS) qv_Light_SetShadows(l, true);
    return l;
}

// Keeps the maps below the new count and releases the rest. Going from 4 to 2 releases maps 2 and
// 3 and leaves 3 distances, as slice i runs from distance i to distance i + 1. New slots stay null
// unless shadows are on.
void qv_Light_SetShadowMapCount(QV::Light* l, int count)
{
    if (!l) return;
    qv_Light_WaitShadowWork(l);
    count = std::clamp(count, 0, kMaxMaps);
    for (size_t i = size_t(count); i < l->shadowMaps.size(); ++i)
        if (l->shadowMaps[i]) qv_Image_Release(l->shadowMaps[i]);
    l->shadowMaps.resize(size_t(count), nullptr);
    l->splitDistances.resize(size_t(count) + 1, 0.0f);
    MakeSamplers(*l);
    qv_Light_CreateShadowMaps(l);
}

// Fills only the empty slots; maps already there keep their size and format. With shadows off
// there is nothing to do, which counts as success. A failed image leaves its slot null, and the
// other slots are still tried.
bool qv_Light_CreateShadowMaps(QV::Light* l)
{
    if (!l || !(l->lightFlags & QV_LIGHT_SHADOWS)) return true;
    qv_Light_WaitShadowWork(l);
    const bool hardware = Hardware();
    const bool second = l->lightFlags & QV_LIGHT_SECOND_FORMAT;
    const uint8_t format = hardware ? (second ? QV_IMAGE_D16 : QV_IMAGE_D24) : (second ? QV_IMAGE_R16F : QV_IMAGE_R32F);
    const uint32_t w = RequestedWidth(*l), h = RequestedHeight(*l);
    bool complete = true;
    for (qvImage*& map : l->shadowMaps) {
        if (!map) map = qv_Image_Create(hardware ? "ShadowDepth" : "ShadowColour", int(w), int(h), format, 0, hardware ? 0x101u : 0x81u);
        complete &= map != nullptr;
    }
    if (!complete) qv_Console_PrintError("There was a problem creating one or more shadow maps for light '%s'", OwnerName(*l));
    l->widthInUse = w, l->heightInUse = h;
    l->inverseWidth = 1.0f / float(w), l->inverseHeight = 1.0f / float(h);
    return complete;
}

bool qv_Light_RecreateShadowMaps(QV::Light* l)
{
    if (!l) return false;
    qv_Light_WaitShadowWork(l);
    const uint32_t w = RequestedWidth(*l), h = RequestedHeight(*l);
    // Set here as well because qv_Light_CreateShadowMaps returns before its own assignments when
    // shadows are off.
    l->widthInUse = w, l->heightInUse = h;
    l->inverseWidth = 1.0f / float(w), l->inverseHeight = 1.0f / float(h);
    // Only maps of another size are dropped. Emptying the slot is what makes the creation below
    // fill it again.
    for (qvImage*& map : l->shadowMaps)
        if (map && (uint32_t(map->width) != w || uint32_t(map->height) != h)) {
            qv_Image_Release(map);
            map = nullptr;
        }
    return qv_Light_CreateShadowMaps(l);
}

void qv_Light_SetShadows(QV::Light* l, bool on)
{
    if (!l) return;
    // Turning shadows off only clears the flag; the maps stay for the next time shadows are turned
    // on.
    if (!on) {
        l->lightFlags &= ~uint32_t(QV_LIGHT_SHADOWS);
        return;
    }
    // The flag must be set before the calls below, since map creation does nothing without it.
    l->lightFlags |= QV_LIGHT_SHADOWS;
    if (l->shadowMaps.empty()) qv_Light_SetShadowMapCount(l, 1);
    else qv_Light_CreateShadowMaps(l);
}

bool qv_Light_SetShadowMapSize(QV::Light* l, uint32_t width, uint32_t height, float nearDistance, float range)
{
    if (!l) return false;
    l->nearDistance = nearDistance;
    l->range = range;
    if (l->shadowMaps.empty()) {
        l->shadowMaps.resize(1, nullptr);
        l->splitDistances.resize(2, 0.0f);
    }
    // A size of 0 becomes 128 here, not the 512 used for a light whose size was never set.
    l->mapWidth = std::max<uint32_t>(width, 128);
    l->mapHeight = std::max<uint32_t>(height, 128);
    if (!qv_Light_RecreateShadowMaps(l)) return false;
    // If shadows were off, the call above emptied slots without refilling them; with the flag now
    // set, the second creation fills them. If shadows were already on, it finds no empty slot.
    l->lightFlags |= QV_LIGHT_SHADOWS;
    return qv_Light_CreateShadowMaps(l);
}

void qv_Light_SetShadowColour(QV::Light* l, uint32_t argb, bool useBorder)
{
    if (!l) return;
    l->borderColour = argb;
    l->useBorder = useBorder ? 1 : 0;
    MakeSamplers(*l);
}

float qv_Light_SplitDistance(const QV::Light* l, int i)
{
    // There is one more distance than there are maps, so the map count itself is a valid index and
    // gives the far end of the last slice.
    return l && i >= 0 && size_t(i) < l->splitDistances.size() ? l->splitDistances[size_t(i)] : 0.0f;
}

qvImage* qv_Light_ShadowMap(const QV::Light* l, int i)
{
    // The returned image is borrowed: no reference is added for the caller.
    return l && i >= 0 && size_t(i) < l->shadowMaps.size() ? l->shadowMaps[size_t(i)] : nullptr;
}

void qv_Light_SetRange(QV::Light* l, float range)
{
    if (l) l->range = range;
}

void qv_Light_SetProjectorScale(QV::Light* l, float u, float v)
{
    if (l) l->projectorScale[0] = u, l->projectorScale[1] = v;
}

void qv_Light_SetProjectorOffset(QV::Light* l, float u, float v)
{
    if (l) l->projectorOffset[0] = u, l->projectorOffset[1] = v;
}

// A camera set on the light wins. Otherwise the choice must be unambiguous: with no viewport, or
// with several, the result is null and the update queues no split work.
QV::Camera* qv_Light_SplitCamera(const QV::Light* l)
{
    if (!l) return nullptr;
    if (l->splitCamera) return l->splitCamera;
    return l->viewports.size() == 1 ? l->viewports[0] : nullptr;
}

// Each inner distance mixes an even and a logarithmic division by splitLambda (0 even, 1
// logarithmic). For 2 maps from 1 to 100 and a lambda of 0.5, the middle is 0.5 * 50.5 + 0.5 * 10
// = 30.25.
void qv_Light_ComputeSplits(QV::Light* l, float cameraNear, float cameraFar)
{
    if (!l || l->shadowMaps.empty()) return;
    const size_t n = l->shadowMaps.size();
    l->splitDistances.resize(n + 1, 0.0f);
    // The list was already resized, so given distances that are too few are filled up with 0,
    // which the update then rejects.
    if (l->lightFlags & QV_LIGHT_SPLITS_GIVEN) return; // given: used as they are
    l->splitLambda = std::clamp(l->splitLambda, 0.0f, 1.0f);
    const float lambda = l->splitLambda;
    const float nearD = std::max(cameraNear, l->splitNear);
    float farD = std::min(cameraFar, l->splitFar);
    // Written as a negated test so that a NaN also lands here; the range is then 1 long.
    if (!(farD > nearD)) farD = nearD + 1;
    for (size_t i = 0; i < n; ++i) {
        const float t = float(i) / float(n);
        const float uniform = nearD + t * (farD - nearD);
        // The logarithmic form divides by the near distance, so a near distance of 0 or less falls
        // back to the even division.
        const float logarithmic = nearD > 0 ? nearD * std::pow(farD / nearD, t) : uniform;
        l->splitDistances[i] = (1 - lambda) * uniform + lambda * logarithmic;
    }
    // The ends are set exactly, so rounding in the blend cannot shift the covered range.
    l->splitDistances[0] = nearD;
    l->splitDistances[n] = farD;
}

namespace {
// One set of hooks serves all lights. A missing wanted hook counts as yes, and a missing queue
// hook skips that kind of work.
qvLightShadowWork g_shadowWork;
} // namespace

void qv_Light_SetShadowWork(const qvLightShadowWork& work) { g_shadowWork = work; }
const qvLightShadowWork& qv_Light_ShadowWork() { return g_shadowWork; }

void qv_Light_SliceViewProjection(QV::Camera* camera, float sliceNear, float sliceFar, qvM44& out)
{
    qv_M44_SetIdentity(out);
    if (!camera) return;
    // The tangent is taken of the whole fov, so it is used as a half angle in degrees: at 45, a
    // point with x equal to its depth lands on the edge.
    const float t = std::tan(camera->fov * kDegrees);
    const float s = t != 0 ? 1.0f / t : 1.0f;
    const float depth = sliceFar - sliceNear;
    // Depth runs from 0 at the slice's near distance to 1 at its far one. For 1 to 11, h is 1.1,
    // and the far end gives (1.1 * 11 - 1.1) / 11 = 1.
    const float h = depth != 0 ? sliceFar / depth : 1.0f;
    qvM44 projection = {};
    projection.m[0][0] = s;
    projection.m[1][1] = s * camera->aspect;
    projection.m[2][2] = h;
    projection.m[2][3] = 1;
    projection.m[3][2] = -h * sliceNear;
    qv_M34_MulM44Into(qv_Camera_GetViewMatrix(camera), projection, out);
}

void qv_Light_Update(QV::Lump* owner, QV::Light* l, qvM34& world)
{
    if (!l) return;
    // Matrix storage.
    if (!l->mapWidth) l->mapWidth = 512;
    if (!l->mapHeight) l->mapHeight = 512;
    const bool shadows = l->lightFlags & QV_LIGHT_SHADOWS;
    const bool split = l->kind == 1 && shadows && (l->lightFlags & QV_LIGHT_SPLIT_MAPS);
    // The projector or an unsplit shadow takes matrix 0, and split maps follow. A projecting light
    // with 4 split maps needs 5, the same light without a projector 4.
    size_t needed = ((l->lightFlags & QV_LIGHT_PROJECTS) || (shadows && !split)) ? 1 : 0;
    if (split) needed += l->shadowMaps.size();
    // Matrices are zeroed only when their number changes; otherwise the split ones keep what
    // earlier crops wrote.
    if (l->shadowMatrices.size() != needed) {
        l->shadowMatrices.assign(needed, qvM44{});
        l->shadowTexMatrices.assign(needed, qvM44{});
    }
    bool ready = !l->shadowMaps.empty() && needed > 0;
    for (const qvImage* map : l->shadowMaps) ready &= map != nullptr;
    if (ready || (l->lightFlags & QV_LIGHT_PROJECTS)) {
        QV::Camera* camera = SplitLight(*l) ? qv_Light_SplitCamera(l) : nullptr;
        bool splitsReady = false;
        if (camera) {
            qv_Light_ComputeSplits(l, camera->nearPlane, camera->farPlane);
            // Distances of 0 or less mark an unfinished list, so no split work is queued for them.
            splitsReady = l->splitDistances.size() == l->shadowMaps.size() + 1;
            for (float d : l->splitDistances) splitsReady &= d > 0;
        }
        // The shadow work takes the split light's crops and map renders when the viewport has
        // lumps to receive and to cast shadows (its own test).
        const qvLightShadowWork& work = g_shadowWork;
        if (ready && splitsReady && (!work.wanted || work.wanted(l, work.user))) {
            // The renders get the light matrices as they are before any crop is queued: a crop on
            // a worker writes its matrix while the renders are being queued.
            const size_t shift = (l->lightFlags & QV_LIGHT_PROJECTS) ? 1 : 0;
            std::vector<qvM44> copies;
            for (size_t i = 0; i < l->shadowMaps.size() && i + shift < l->shadowMatrices.size(); ++i) copies.push_back(l->shadowMatrices[i + shift]);
            for (size_t i = 0; i < l->shadowMaps.size(); ++i) {
                if (!work.queueCrop) break;
                qvM44 slice;
                qv_Light_SliceViewProjection(camera, l->splitDistances[i], l->splitDistances[i + 1], slice);
                work.queueCrop(l, int(i), slice, work.user);
            }
            for (size_t i = 0; i < copies.size() && work.queueRender; ++i) work.queueRender(l, int(i), copies[i], l->splitDistances.back(), work.user);
        }
        if (needed > 0 && ((l->lightFlags & QV_LIGHT_PROJECTS) || (shadows && !split))) {
            qvM34 view;
            // A world matrix that cannot be inverted, such as one with a zero scale, falls back to
            // an identity view.
            if (!qv_M34_Invert(world, view)) view = qv_M34_Identity();
            qvM44 ortho;
            qv_M44_SetOrtho(l->orthoWidth, l->orthoHeight, l->nearDistance, l->range, ortho);
            qvM44 product;
            qv_M34_MulM44Into(view, ortho, product);
            l->shadowMatrices[0] = product;
            const float w = float(l->widthInUse ? l->widthInUse : l->mapWidth), h = float(l->heightInUse ? l->heightInUse : l->mapHeight);
            qvM44 bias;
            qv_M44_SetIdentity(bias);
            // Turns clip coordinates from -1..1 into texture coordinates from 0..1, with y flipped
            // because v runs downwards. Half a texel is added: for a width of 512 the offset is
            // 0.5 + 0.5 / 512, about 0.50098.
            bias.m[0][0] = 0.5f;
            bias.m[1][1] = -0.5f;
            bias.m[3][0] = 0.5f + 0.5f / w;
            bias.m[3][1] = 0.5f + 0.5f / h;
            qv_M44_MulInto(product, bias, l->shadowTexMatrix);
            // Kept as the split maps' are: transposed, as the vertex shader's registers take it.
            qv_M44_TransposeInto(l->shadowTexMatrix, l->shadowTexMatrices[0]);
            if (ready && shadows && !split && work.queueRender && (!owner || !(owner->flags & LUMP_OBJECT_HIDDEN)) && (!work.wanted || work.wanted(l, work.user)))
                work.queueRender(l, 0, l->shadowMatrices[0], l->range, work.user);
        }
    }
    // Position.
    if (l->targetLump) {
        // The move comes after the matrices above, which therefore use the position passed in. A
        // kind 1 light sits targetOffset behind its target along its own Z axis: Z = (0, -1, 0)
        // and an offset of 100 put it 100 above. Other kinds with a target stay put, and their
        // followPosition is not consulted.
        if (l->kind == 1) {
            const qvV3& t = l->targetLump->worldMatrix.P;
            world.P = {t.x - l->targetOffset * world.Z.x, t.y - l->targetOffset * world.Z.y, t.z - l->targetOffset * world.Z.z};
        }
    } else if (l->followPosition) {
        world.P = {l->followPosition[0], l->followPosition[1], l->followPosition[2]};
    }
    // Needed only when the caller passed a separate matrix. Comparing first avoids reporting a
    // change for a light that did not move.
    if (owner && &owner->worldMatrix != &world && std::memcmp(&owner->worldMatrix.P, &world.P, sizeof world.P) != 0) {
        owner->worldMatrix.P = world.P;
        qv_Lump_NoteChanged(owner);
    }
    // Cone constants; equal cones would divide by zero: the edge is then as hard as a float allows.
    if (l->kind == 2) {
        // Cone angles are full angles in degrees, hence the halving. Inner 60 and outer 90 give
        // coneCos 0.7071 and a scale of 1 / (0.8660 - 0.7071), about 6.29, so (c - coneCos) *
        // coneScale goes from 0 at the outer edge to 1 at the inner.
        l->coneCos = std::cos(l->outerCone * 0.5f * kDegrees);
        const float d = std::cos(l->innerCone * 0.5f * kDegrees) - l->coneCos;
        l->coneScale = std::fabs(d) > 1e-6f ? 1.0f / d : 1e6f;
    }
}

// The bounds are seeded from the first corner, so their incoming values do not matter. A corner
// with w = 0 is taken undivided.
void qv_Light_ProjectBox(const qvV3 corners[8], const qvM44& m, qvV3& boxMin, qvV3& boxMax)
{
    for (int i = 0; i < 8; ++i) {
        qvV4 p;
        qv_V4_MulM44(m, {corners[i].x, corners[i].y, corners[i].z, 1}, p);
        const float inv = p.w != 0 ? 1.0f / p.w : 1.0f;
        const qvV3 q{p.x * inv, p.y * inv, p.z * inv};
        if (i == 0) boxMin = boxMax = q;
        boxMin = {std::min(boxMin.x, q.x), std::min(boxMin.y, q.y), std::min(boxMin.z, q.z)};
        boxMax = {std::max(boxMax.x, q.x), std::max(boxMax.y, q.y), std::max(boxMax.z, q.z)};
    }
}

// ---- Shadow-map bucket filters ---------------------------------------------------------------

namespace {

uint32_t Filtered(QV::Lump& lump, uint32_t listFlag, int (*classify)(QV::LumpObject&, QV::Lump&, uint32_t*, const void*), const void* data)
{
    // The lump must be on the asked list, active and not hidden; one masked comparison tests the
    // last two together.
    if ((lump.flags & listFlag) && (lump.flags & (LUMP_ACTIVE | LUMP_OBJECT_HIDDEN)) == LUMP_ACTIVE && lump.object) {
        uint32_t result = 0;
        const int c = classify(*lump.object, lump, &result, data);
        // The crops of several maps test the same lumps at once on workers: the marks are added
        // atomically, and only when missing (a lump stays marked across frames).
        const uint32_t marks = ((c & 0x2) ? uint32_t(LUMP_CLASSIFIED_2) : 0u) | ((c & 0x1) ? uint32_t(LUMP_CLASSIFIED_1) : 0u);
        std::atomic_ref<uint32_t> flags(lump.flags);
        if (marks && (flags.load(std::memory_order_relaxed) & marks) != marks) flags.fetch_or(marks, std::memory_order_relaxed);
        // The object's own answer counts only when it classified the lump as something. Otherwise
        // the lump gets the same default as one that was never tested.
        if (c != 0) return result;
    }
    return (lump.flags & LUMP_NO_DESCEND) ? 3u : 1u;
}

// Bundles two arguments behind the single data pointer, because the classify callbacks are plain
// function pointers and cannot capture. It borrows the volume and lives only for one test.
struct Sweep {
    const QV::CullVolume* volume;
    QV::CullVolume vector;
};

} // namespace

// The volume alone is passed on as the data; the light values are not used for this test.
uint32_t QV::Light::ShadowableFilter::Test(const CullVolume& volume, const float*, Lump& lump)
{
    return Filtered(
        lump, LUMP_SHADOW_LIST_2,
        [](LumpObject& o, Lump& l, uint32_t* r, const void* d) { return o.Classify(static_cast<const CullVolume*>(d), &l, r); },
        &volume);
}

uint32_t QV::Light::CastableFilter::Test(const CullVolume& volume, const float lightValues[3], Lump& lump)
{
    Sweep s{&volume, {}};
    // The swept test takes its vector as a CullVolume, so the three light values travel in the
    // normal of plane 0 and the other planes carry nothing.
    s.vector.planes[0].n = {lightValues[0], lightValues[1], lightValues[2]};
    return Filtered(
        lump, LUMP_SHADOW_LIST_1,
        [](LumpObject& o, Lump& l, uint32_t* r, const void* d) {
            const auto* sweep = static_cast<const Sweep*>(d);
            return o.ClassifySwept(&sweep->vector, sweep->volume, &l, r);
        },
        &s);
}

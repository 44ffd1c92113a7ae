/*
 * Shows a 3D model as a menu part, with its own light, orientation and animations. The constructor
 * makes a root lump with the light under it; AttachModel hangs the transform lump below the root
 * and the model below that. At each draw Render calls BuildDraw, which settles the orientation,
 * colours the tree and works out the camera or scale, then passes the result to the menu drawer.
 * The orientation comes from the Euler angles unless m_keepOrientation says that a spin or the
 * trackball has fixed it. UpdateSelf advances the first clip.
 */
#include "menu/parts/LubeMIPModel.h"

#include "engine/maths/Bounds.h"
#include "engine/maths/FloatColour.h"
#include "engine/scene/CntFile.h"
#include "engine/scene/KeyAnimation.h"
#include "engine/scene/Light.h"
#include "engine/scene/Lump.h"
#include "engine/scene/LumpClip.h"
#include "engine/scene/World.h"
#include "engine/system/Clock.h"
#include "engine/system/Log.h"
#include "menu/draw/MenuDraw.h"
#include "menu/parts/LubePartMethods.h"
#include "menu/system/LubeMethodNames.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace QV {

namespace {

constexpr float kDegrees = 0.017453292f;
constexpr uint32_t kAbsolute = 0x40000000u;

float PopFloat(IStack& stack)
{
    // Starts at 0, so that is the answer when the pop writes nothing.
    float v = 0;
    stack.PopScalar(v);
    return v;
}

} // namespace

CLubeMIPModel::CLubeMIPModel()
{
    m_root = qv_Lump_New("mipModelRootLump");
    // Left without a parent here; AttachModel hangs it under the root when the first model comes.
    m_transform = qv_Lump_New("mipModelTransformLump");
    m_colour = new FloatColour(0xFFFFFFFFu);
    // A white directional light of its own, at (10, 10, -10), hanging beside the model.
    m_light = qv_Lump_New("mipModelLight");
    m_light->matrix = qv_M34_Identity();
    m_light->matrix.P = qvV3{10, 10, -10};
    const float white[4] = {1, 1, 1, 1};
    m_lightObject = qv_Light_Create(nullptr, white, m_light, 1, LIGHT_INTENSITY, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    if (m_lightObject) {
        qv_Lump_SetObject(m_light, m_lightObject);
        m_lightObject->Release(); // the lump holds it now, and frees it with itself
    }
    qv_Lump_AttachLast(m_light, m_root);
}

CLubeMIPModel::~CLubeMIPModel()
{
    // The lumps go before the clips are released, because ClearModel still writes to each clip's
    // attachedTo.
    ClearLumps();
    for (KeyAnimation& a : m_animations)
        if (a.player) qv_AnimPlayer_Remove(a.player);
    m_animations.clear();
    for (ModelClip& c : m_clips) qv_LumpClip_Release(c.clip);
    m_clips.clear();
    // Released last, after the lumps it was set on have been destroyed.
    if (m_colour) m_colour->Release();
}

void CLubeMIPModel::TakeModelSize(Lump* model)
{
    qvBox box{};
    // qv_Lump_GetBounds gives 0 on success. On failure, or without a model, m_modelSize keeps its
    // former value.
    if (model && qv_Lump_GetBounds(model, box) == 0) qv_V3_Sub(box.max, box.min, m_modelSize);
}

void CLubeMIPModel::AttachModel(Lump* model)
{
    m_model = model;
    // Done for the first model only: ClearModel leaves the transform lump under the root, and the
    // next model reuses it.
    if (m_transform && m_root && !m_transform->parent) qv_Lump_Attach(m_transform, m_root);
    if (m_transform) qv_Lump_Attach(model, m_transform);
    TakeModelSize(model);
}

bool CLubeMIPModel::SetModel(const char* name)
{
    std::string cut = name ? name : "";
    // Everything from the first dot on is cut: "box.cnt" gives "box", and so does "box.big.cnt". A
    // name that starts with a dot becomes empty and is refused.
    if (const size_t dot = cut.find('.'); dot != std::string::npos) cut.resize(dot);
    // A model already in place is kept and the call still answers true, whatever the name. To
    // change models a script has to clear the old one first.
    if (m_model && !cut.empty()) return true;
    if (cut.empty() || !m_root) return false;
    Lump* model = qv_Lump_Create(cut.c_str());
    if (!model) return false;
    AttachModel(model);
    return true; // the scene is loaded and shown: a script's check on the answer must see it
}

void CLubeMIPModel::SetLump(Lump* lump)
{
    if (m_model || !lump || !m_root) return;
    // The tree gets a copy, because ClearModel destroys whatever m_model points to; the lump
    // passed in stays with its owner. As with SetModel, a model already in place is not replaced.
    Lump* clone = qv_Lump_New("mipModelLump");
    qv_Lump_Clone(clone, lump);
    qv_Lump_SetName(clone, "mipModelLump");
    clone->flags &= ~kAbsolute;
    clone->worldMatrix = lump->worldMatrix;
    clone->matrix = lump->matrix;
    AttachModel(clone);
}

void CLubeMIPModel::ClearModel()
{
    if (!m_model) return;
    qv_Lump_Detach(m_model);
    qv_Lump_Destroy(m_model);
    m_model = nullptr;
    // A later model (perhaps at the same address) is looked up afresh by the next pose.
    for (ModelClip& c : m_clips)
        if (c.clip) c.clip->attachedTo = nullptr;
}

void CLubeMIPModel::ClearLumps()
{
    // The players go first, while the model they were bound to still exists.
    for (KeyAnimation& a : m_animations)
        if (a.player) qv_AnimPlayer_Remove(a.player);
    m_animations.clear();
    if (m_light) {
        qv_Lump_ReleaseLightShadowMaps(m_light);
        qv_Lump_Detach(m_light);
        qv_Lump_Destroy(m_light); // its light goes with it
        m_light = nullptr;
        m_lightObject = nullptr;
    }
    ClearModel();
    if (m_transform) {
        qv_Lump_Detach(m_transform);
        qv_Lump_Destroy(m_transform);
        m_transform = nullptr;
    }
    if (m_root) {
        // Nothing rebuilds the root, so after this SetModel and SetLump refuse and BuildDraw
        // returns false: the part shows no model again. The null checks let the destructor run
        // this a second time.
        qv_Lump_Destroy(m_root);
        m_root = nullptr;
    }
}

void CLubeMIPModel::SetRotating(const qvV3& axis, const qvV3& pivot, float speed, int32_t delayMs)
{
    // Running transitions would go on changing the angles that BuildDraw reads.
    for (float* r : {&rotationX, &rotationY, &rotationZ}) RemoveTransition(r);
    m_spinAxis = axis;
    qv_V3_Normalise(m_spinAxis);
    m_spinPivot = pivot;
    m_spinSpeed = speed;
    // A negative delay sets a fixed turn of one frame's worth and keeps it: speed 90 and a frame
    // of 20 ms give 90 * 0.02 = 1.8. Otherwise the model stands unturned until BuildDraw has
    // counted the delay down, and then the Euler angles apply.
    if (delayMs < 0) {
        m_keepOrientation = true;
        const float seconds = float(qv_FrameLengthMs()) * 0.001f;
        qv_M34_SetAxisAngleAbout(m_spinAxis, m_spinPivot, speed * seconds, m_orientation);
    } else {
        m_keepOrientation = false;
        m_orientation = qv_M34_Identity(); // no turn left over while the delay runs
    }
    // A negative value may be stored as it is, since BuildDraw raises it to 0.
    m_spinDelay = delayMs;
}

void CLubeMIPModel::SetStartAngle(float x, float y, float z)
{
    // The turns about y, x and z are applied in that order on top of what m_orientation holds, and
    // changing the order changes the result. They last only while m_keepOrientation is set;
    // otherwise BuildDraw puts the Euler angles or the identity in their place.
    qvM34 turn;
    qv_M34_SetRotY(y, turn);
    qv_M34_Mul(turn, m_orientation);
    qv_M34_SetRotX(x, turn);
    qv_M34_Mul(turn, m_orientation);
    qv_M34_SetRotZ(z, turn);
    qv_M34_Mul(turn, m_orientation);
}

// ---- the trackball --------------------------------------------------------------------------------

// The point under (x, y) on a ball filling the part's rectangle, in view space (x right, y up,
// z towards the viewer); a point off the ball lands on its rim.
qvV3 CLubeMIPModel::SpherePoint(float x, float y) const
{
    // For a part of 200 by 100 the radius is 50. The middle (100, 50) gives (0, 0, 1), and (200,
    // 50) gives x = 2, which is off the ball and is scaled back to (1, 0, 0). The lower bound of 1
    // avoids a division by zero for an empty part.
    const float r = std::max(1.0f, std::min(size.x, size.y) * 0.5f);
    qvV3 p{(x - size.x * 0.5f) / r, (size.y * 0.5f - y) / r, 0};
    const float d = p.x * p.x + p.y * p.y;
    if (d > 1) {
        const float s = 1 / std::sqrt(d);
        p.x *= s, p.y *= s;
    } else {
        p.z = std::sqrt(1 - d);
    }
    return p;
}

void CLubeMIPModel::MouseRotate(float x, float y, bool held)
{
    const bool inside = x >= 0 && y >= 0 && x <= size.x && y <= size.y;
    // A drag has to start inside the part, but once begun it goes on when the pointer leaves, and
    // a release outside still ends it.
    if (!m_grabbing && !inside) return;
    if (!held) {
        if (m_grabbing) m_keepOrientation = true;
        m_grabbing = false;
        return;
    }
    const qvV3 p = SpherePoint(x, y);
    if (!m_grabbing) {
        m_grabbing = true;
        m_grabPoint = p;
        // Without m_keepOrientation the matrix is only good for one draw, so the drag starts from
        // the identity. Ending the delay here stops a waiting spin from interfering.
        m_grabOrientation = m_keepOrientation ? m_orientation : qv_M34_Identity();
        m_spinDelay = 0;
        return;
    }
    // The model turns with the ball: the arc from the grab point to this one, after the
    // orientation it had when grabbed. The view's z runs towards the viewer, the model's away.
    const qvV3 from{m_grabPoint.x, m_grabPoint.y, -m_grabPoint.z}, to{p.x, p.y, -p.z};
    qvM34 arc;
    qv_M34_FromTwoVectors(from, to, arc);
    // Each move starts again from the orientation at the grab, not from the last move, so rounding
    // errors do not pile up and bringing the pointer back to the grab point restores the model.
    m_orientation = m_grabOrientation;
    qv_M34_Mul(arc, m_orientation);
    m_keepOrientation = true;
}

// ---- drawing --------------------------------------------------------------------------------------

qvV3 CLubeMIPModel::CameraFor(float W, float H) const
{
    const float x = m_screen[0], y = m_screen[1], width = m_screen[2], height = m_screen[3];
    const float t = std::tan(fieldOfView * kDegrees);
    // The distance at which width3d units cover the part's width. With a display 1000 wide, a part
    // 100 wide, width3d 2 and a field of view of 45 (t = 1), d is 1000 / (1 * 1 * 100) = 10. A
    // zero width gives 0 instead of a division by zero.
    const float d = width != 0 && width3d != 0 ? W / (t * (2 / width3d) * width) : 0;
    // The camera moves the opposite way to the part. In the same example a part centred at x = 750
    // gives 750 * 2 / 1000 - 1 = 0.5, so the camera goes to x = -5 and the model appears right of
    // the middle. The y term is divided by W too, because both axes share one scale.
    return qvV3{-t * d * ((width / 2 + x) * 2 / W - 1), t * d * ((height / 2 + y) * 2 - H) / W, -d};
}

bool CLubeMIPModel::BuildDraw(const DrawState& state, MenuLumpDraw& out)
{
    const qvM23& t = state.transform;
    // The part's rectangle on the screen, kept for CameraFor: the origin, then the size taken
    // through the transform.
    m_screen[0] = t.tx, m_screen[1] = t.ty;
    m_screen[2] = t.a * size.x + t.c * size.y;
    m_screen[3] = t.b * size.x + t.d * size.y;
    if (!m_root) return false;
    m_root->matrix.P = qvV3{0, 0, 0};
    if (m_transform) m_transform->matrix = qv_M34_Identity();
    // The delay runs down by one frame's length per call, so this function must run once a frame,
    // and the delay stands still while the part is not drawn.
    m_spinDelay = std::max(0, m_spinDelay - qv_FrameLengthMs());
    // While a delay runs, the orientation set earlier stays; after it the Euler angles are read
    // afresh at each draw, which is how their transitions become visible.
    if (!m_keepOrientation && m_spinDelay == 0) qv_M34_FromEuler(rotationX, rotationY, rotationZ, m_orientation);
    if (m_transform) m_transform->matrix = m_orientation;
    m_colour->SetARGB(packedColour);
    // One colour object is shared by the whole tree. Setting it at each draw also reaches lumps
    // attached since the last one.
    for (Lump* l = m_root->child; l; l = qv_Lump_NextInTree(l, m_root)) qv_Lump_SetColour(l, m_colour);
    out.lump = m_root;
    out.orthographic = orthographic;
    out.fieldOfView = fieldOfView;
    out.direction = cameraLookAt;
    if (orthographic) {
        out.x = m_screen[0], out.y = m_screen[1];
        // Screen units per model unit: a part 200 wide with width3d 4 gives 50.
        out.scale = width3d != 0 ? m_screen[2] / width3d : 1;
    } else {
        float W = 0, H = 0;
        IMenuDraw* draw = qv_MenuDraw();
        if (!draw || !draw->DisplaySize(W, H) || W <= 0) return false;
        out.camera = CameraFor(W, H);
    }
    // The transform lump already has its copy, so this draw is unaffected. The reset keeps a turn
    // that is not to be kept out of the next frame.
    if (!m_keepOrientation) m_orientation = qv_M34_Identity();
    return true;
}

void CLubeMIPModel::Render(const DrawState& state)
{
    IMenuDraw* draw = qv_MenuDraw();
    MenuLumpDraw model;
    // BuildDraw is called before the drawer is tested, so the spin delay counts down even when
    // there is nothing to draw with.
    if (!BuildDraw(state, model) || !draw) return;
    draw->LumpModel(model);
}

void CLubeMIPModel::UpdateSelf(int32_t elapsedMs) { UpdateClip(elapsedMs); }

void CLubeMIPModel::PoseClip(ModelClip& clip, float seconds)
{
    // The position that comes back from the pose replaces the one asked for, and UpdateClip adds
    // its next step to that.
    if (m_model && clip.clip) clip.position = qv_LumpClip_Pose(m_model, clip.clip, seconds);
}

// Only the first clip plays; the others are posed when a script sets their position.
void CLubeMIPModel::UpdateClip(int32_t elapsedMs)
{
    if (m_clips.empty()) return;
    ModelClip& c = m_clips.front();
    const float ms = float(elapsedMs);
    switch (c.mode) {
    case CLIP_ONCE:
        // time counts milliseconds and position seconds, both scaled by speed: 16 ms at speed 2
        // adds 32 to time and 0.032 to position. The update that reaches the length takes no step
        // and poses once more at the last position.
        c.time += c.speed * ms;
        if (c.time >= c.lengthMs) {
            c.time = 0;
            c.mode = CLIP_NONE;
            c.playing = false;
        } else {
            c.position += ms * 0.001f * c.speed;
        }
        break;
    case CLIP_FOREVER: c.position += ms * 0.001f * c.speed; break;
    case CLIP_COUNTED:
        if (c.count > 0) {
            c.count -= c.speed * ms;
            c.position += ms * 0.001f * c.speed;
        }
        break;
    case CLIP_HELD: c.position = c.heldMs * 0.001f; break;
    // A stopped clip is not posed, so the model keeps its pose and one set through another clip is
    // not overwritten.
    default: return;
    }
    PoseClip(c, c.position);
}

bool CLubeMIPModel::LoadClip(const char* name)
{
    if (!m_model || !name || !*name) return false;
    qvLumpClip* clip = qv_LumpClip_Load(name);
    if (!clip) return false; // the reason is in the script log
    ModelClip c;
    c.clip = clip;
    // The length in whole tenths of a second, as milliseconds.
    c.lengthMs = std::floor(clip->Length() * 10.0f) * 100.0f;
    m_clips.push_back(c);
    return true;
}

void CLubeMIPModel::GetTypeName(const char*& name, const char*& /*subname*/) const { name = "model ( lump )"; }

void CLubeMIPModel::PushToScript(IStack& stack)
{
    if (lua_State* L = stack.GetLuaThread()) CLuaClass<CLubeMIPModel>::Push(L, this);
    else stack.PushNil();
}

int CLubeMIPModel::CallMethodById(int methodNumber, IStack& stack)
{
    return qv_LubePart_CallByNumber(*this, methodNumber, stack);
}

CLubeMIPModel::KeyAnimation* CLubeMIPModel::AnimationAt(int32_t index)
{
    // Scripts count from 1. The pointer goes into the vector and is good only until the next
    // animation is loaded.
    if (index >= 1 && size_t(index) <= m_animations.size()) return &m_animations[size_t(index) - 1];
    if (!m_indexLogged) qv_ScriptLog_Printf("Lube: model animation %d of %zu: ignored", int(index), m_animations.size());
    m_indexLogged = true;
    return nullptr;
}

CLubeMIPModel::ModelClip* CLubeMIPModel::ClipRecord(int32_t index)
{
    if (index >= 1 && size_t(index) <= m_clips.size()) return &m_clips[size_t(index) - 1];
    // Shares its flag with AnimationAt, so a part logs only its first bad index, whichever kind it
    // was.
    if (!m_indexLogged) qv_ScriptLog_Printf("Lube: model clip %d of %zu: ignored", int(index), m_clips.size());
    m_indexLogged = true;
    return nullptr;
}

// ---- script methods -------------------------------------------------------------------------------

int CLubeMIPModel::set_model(IStack& stack)
{
    std::string name;
    stack.PopString(name);
    stack.Clear();
    stack.PushBool(SetModel(name.c_str()));
    return 1;
}

int CLubeMIPModel::set_lump(IStack& stack)
{
    Lump* lump = nullptr;
    if (stack.Size() > 0 && !stack.IsNil(1)) stack.PopLump(lump);
    stack.Clear();
    SetLump(lump);
    return 0;
}

int CLubeMIPModel::clear_model(IStack& stack)
{
    stack.Clear();
    ClearModel();
    return 0;
}

int CLubeMIPModel::clear_lumps(IStack& stack)
{
    stack.Clear();
    ClearLumps();
    return 0;
}

int CLubeMIPModel::set_rotation(IStack& stack)
{
    float v[3] = {};
    for (float& f : v) stack.PopScalar(f);
    int32_t ms = 0;
    uint32_t kind = LUBE_TRANSITION_NONE;
    // Without transition arguments the time stays 0 and the kind LUBE_TRANSITION_NONE. The angles
    // are seen only while m_keepOrientation is off; a set_rotating with a delay of 0 or more turns
    // it off.
    qv_Lube_ReadTransitionArguments(stack, ms, kind);
    stack.Clear();
    SetValue(&rotationX, v[0], ms, kind);
    SetValue(&rotationY, v[1], ms, kind);
    SetValue(&rotationZ, v[2], ms, kind);
    return 0;
}

int CLubeMIPModel::rotateX(IStack& stack)
{
    const float v = PopFloat(stack);
    int32_t ms = 0;
    uint32_t kind = LUBE_TRANSITION_NONE;
    qv_Lube_ReadTransitionArguments(stack, ms, kind);
    stack.Clear();
    SetValue(&rotationX, v, ms, kind);
    return 0;
}

int CLubeMIPModel::rotateY(IStack& stack)
{
    const float v = PopFloat(stack);
    int32_t ms = 0;
    uint32_t kind = LUBE_TRANSITION_NONE;
    qv_Lube_ReadTransitionArguments(stack, ms, kind);
    stack.Clear();
    SetValue(&rotationY, v, ms, kind);
    return 0;
}

int CLubeMIPModel::get_rotation(IStack& stack)
{
    stack.Clear();
    stack.PushScalar(rotationX);
    stack.PushScalar(rotationY);
    stack.PushScalar(rotationZ);
    return 3;
}

int CLubeMIPModel::is_rotating(IStack& stack)
{
    stack.Clear();
    // Reports transitions of the three angles only; a trackball drag or a turn from set_rotating
    // does not count.
    stack.PushBool(IsTransitioning(&rotationX) || IsTransitioning(&rotationY) || IsTransitioning(&rotationZ));
    return 1;
}

int CLubeMIPModel::set_start_angle(IStack& stack)
{
    float v[3] = {};
    for (float& f : v) stack.PopScalar(f);
    stack.Clear();
    SetStartAngle(v[0], v[1], v[2]);
    return 0;
}

int CLubeMIPModel::set_rotating(IStack& stack)
{
    // The order is axis (three values), pivot (three values), speed, and then the delay in
    // milliseconds.
    float v[7] = {};
    for (float& f : v) stack.PopScalar(f);
    int32_t delay = 0;
    stack.PopS32(delay);
    stack.Clear();
    SetRotating(qvV3{v[0], v[1], v[2]}, qvV3{v[3], v[4], v[5]}, v[6], delay);
    return 0;
}

int CLubeMIPModel::mouse_rotate(IStack& stack)
{
    // Each declarator is finished before the next one starts, so x is popped before y.
    const float x = PopFloat(stack), y = PopFloat(stack);
    bool held = false;
    stack.PopBool(held);
    stack.Clear();
    MouseRotate(x, y, held);
    return 0;
}

int CLubeMIPModel::set_camera_lookat(IStack& stack)
{
    float v[3] = {};
    for (float& f : v)
        if (stack.Size() > 0) stack.PopScalar(f);
    stack.Clear();
    cameraLookAt = qvV3{v[0], v[1], v[2]};
    return 0;
}

int CLubeMIPModel::set_ortho_proj(IStack& stack)
{
    bool on = false;
    if (stack.Size() > 0) stack.PopBool(on);
    stack.Clear();
    orthographic = on;
    return 0;
}

int CLubeMIPModel::set_width_3d_units(IStack& stack)
{
    // How many model units span the part's width. Zero is allowed: BuildDraw and CameraFor both
    // test for it before dividing.
    width3d = PopFloat(stack);
    stack.Clear();
    return 0;
}

int CLubeMIPModel::set_lit(IStack& stack)
{
    bool on = false;
    stack.PopBool(on);
    stack.Clear();
    if (!m_light) return 0;
    if (on) {
        // If no world of this name is found, the call changes nothing.
        if (qvWorld* world = qv_World_Find("DefaultWorld")) qv_World_AddLights(world, m_light);
    } else {
        qv_Lump_ReleaseLightShadowMaps(m_light);
    }
    return 0;
}

int CLubeMIPModel::get_bounds_midpoint(IStack& stack)
{
    stack.Clear();
    qvBox box{};
    qvV3 extent{0, 0, 0};
    // Answers the size of the box round the whole tree: corners (1, 0, 0) and (3, 4, 2) give (2,
    // 4, 2). Without a root or bounds it is zero.
    if (m_root && qv_Lump_GetBounds(m_root, box) == 0) qv_V3_Sub(box.max, box.min, extent);
    stack.PushV3(extent);
    return 1;
}

int CLubeMIPModel::load_rba(IStack& stack)
{
    std::string name;
    stack.PopString(name);
    stack.Clear();
    // The animation is bound to the model's lumps, so the model has to be there first.
    if (!m_model) {
        stack.PushBool(false);
        return 1;
    }
    KeyAnimation a;
    a.animation = qv_Animation_Load(name.c_str());
    if (a.animation) {
        a.player = qv_Animation_Bind(a.animation, m_model);
        if (a.player) qv_Animation_Stop(a.player);
    }
    // The record is added even when the file or the binding failed, so a script's numbering
    // follows its load calls. The play and advance calls skip a record without a player.
    m_animations.push_back(a);
    stack.PushBool(true);
    return 1;
}

int CLubeMIPModel::PlayAnimation(IStack& stack, bool looped)
{
    int32_t index = 0;
    stack.PopS32(index);
    const float speed = PopFloat(stack);
    stack.Clear();
    KeyAnimation* a = AnimationAt(index);
    if (!a || !a->player) return 0;
    a->looped = looped;
    a->speed = speed;
    // Playing starts from the beginning each time, also after a pause; the advance methods go on
    // from where the player stands.
    a->player->time = 0;
    a->player->flags = looped ? 0u : uint32_t(QV_ANIM_PLAY_ONCE);
    qv_Animation_SetSpeed(a->player, speed);
    qv_Animation_Resume(a->player);
    return 0;
}

int CLubeMIPModel::play_rba(IStack& stack) { return PlayAnimation(stack, false); }
int CLubeMIPModel::play_rba_looped(IStack& stack) { return PlayAnimation(stack, true); }

int CLubeMIPModel::AdvanceAnimation(IStack& stack, bool looped)
{
    int32_t index = 0;
    stack.PopS32(index);
    PopFloat(stack); // a value the advance does not use
    const float step = PopFloat(stack);
    stack.Clear();
    KeyAnimation* a = AnimationAt(index);
    if (!a || !a->player) return 0;
    a->looped = looped;
    a->player->flags = looped ? 0u : uint32_t(QV_ANIM_PLAY_ONCE);
    qv_Animation_Resume(a->player);
    qv_Animation_Advance(a->player, step);
    return 0;
}

int CLubeMIPModel::advance_rba(IStack& stack) { return AdvanceAnimation(stack, false); }
int CLubeMIPModel::advance_rba_looped(IStack& stack) { return AdvanceAnimation(stack, true); }

int CLubeMIPModel::reset_rba(IStack& stack)
{
    int32_t index = 0;
    stack.PopS32(index);
    stack.Clear();
    // Poses the model at time 0 and leaves the record's speed and loop setting alone.
    if (KeyAnimation* a = AnimationAt(index))
        if (a->player) qv_Animation_Evaluate(a->player, 0);
    return 0;
}

int CLubeMIPModel::pause_rba(IStack& stack)
{
    int32_t index = 0;
    stack.PopS32(index);
    stack.Clear();
    if (KeyAnimation* a = AnimationAt(index))
        if (a->player) qv_Animation_Pause(a->player);
    return 0;
}

int CLubeMIPModel::load_ca(IStack& stack)
{
    std::string name;
    stack.PopString(name);
    stack.Clear();
    // Unlike load_rba, a failed load adds no record, so only successful loads count towards the
    // clip numbers.
    stack.PushBool(LoadClip(name.c_str()));
    return 1;
}

int CLubeMIPModel::play_ca(IStack& stack)
{
    int32_t index = 0, loops = 0;
    stack.PopS32(index);
    stack.PopS32(loops);
    const float speed = PopFloat(stack);
    stack.Clear();
    ModelClip* c = ClipRecord(index);
    if (!c) return 0;
    c->speed = speed;
    c->time = 0;
    c->position = 0;
    c->playing = true;
    // A loops value of 0 plays once, a negative one runs until another call changes the mode, and
    // a positive one selects the counted mode.
    c->mode = loops == 0 ? CLIP_ONCE : loops < 0 ? CLIP_FOREVER
                                                 : CLIP_COUNTED;
    c->count = loops > 0 ? float(loops) : 0.0f;
    if (m_model) qv_LumpClip_Attach(m_model, c->clip);
    // Poses the start at once, so the model does not show its former pose until the next update.
    PoseClip(*c, 0);
    UpdateClip(0);
    return 0;
}

int CLubeMIPModel::reset_ca(IStack& stack)
{
    int32_t index = 0;
    stack.PopS32(index);
    stack.Clear();
    ModelClip* c = ClipRecord(index);
    if (!c) return 0;
    c->speed = 1;
    // With no mode set UpdateClip leaves the clip alone, so the pose at 0 below stays.
    c->mode = CLIP_NONE;
    c->playing = false;
    c->time = 0;
    PoseClip(*c, 0);
    return 0;
}

int CLubeMIPModel::set_ca_position(IStack& stack)
{
    int32_t index = 0;
    stack.PopS32(index);
    const float ms = PopFloat(stack);
    stack.Clear();
    ModelClip* c = ClipRecord(index);
    if (!c) return 0;
    c->mode = CLIP_HELD;
    // An infinite or NaN position becomes 0. Otherwise 1500 is held as 1.5 s, until play_ca or
    // reset_ca changes the mode.
    c->heldMs = std::isfinite(ms) ? ms : 0.0f;
    PoseClip(*c, c->heldMs * 0.001f);
    return 0;
}

int CLubeMIPModel::set_ca_speed(IStack& stack)
{
    int32_t index = 0;
    stack.PopS32(index);
    const float speed = PopFloat(stack);
    stack.Clear();
    // Takes effect from the next update; play_ca and reset_ca both overwrite it.
    if (ModelClip* c = ClipRecord(index)) c->speed = speed;
    return 0;
}

int CLubeMIPModel::get_ca_length(IStack& stack)
{
    int32_t index = 0;
    stack.PopS32(index);
    stack.Clear();
    const ModelClip* c = ClipRecord(index);
    // In milliseconds, cut to whole tenths of a second by LoadClip; an unknown index gives 0.
    stack.PushScalar(c ? c->lengthMs : 0.0f);
    return 1;
}

int CLubeMIPModel::set_keep_original_orientation(IStack& stack)
{
    // Popped straight into the field, so the former value stands if the pop writes nothing.
    stack.PopBool(keepOriginalOrientation);
    stack.Clear();
    return 0;
}

int CLubeMIPModel::set_near_clip_offset(IStack& stack)
{
    stack.PopBool(nearClipOffset);
    stack.Clear();
    return 0;
}

int CLubeMIPModel::set_auto_centre(IStack& stack)
{
    stack.PopBool(autoCentre);
    stack.Clear();
    return 0;
}

int CLubeMIPModel::set_scale(IStack& stack)
{
    modelScale = PopFloat(stack);
    stack.Clear();
    return 0;
}

int CLubeMIPModel::set_world_space_pos(IStack& stack)
{
    float v[3] = {};
    for (float& f : v) stack.PopScalar(f);
    stack.Clear();
    worldPosition = qvV3{v[0], v[1], v[2]};
    return 0;
}

int CLubeMIPModel::set_translation_lump_pos(IStack& stack)
{
    stack.PopV3(translationPosition);
    stack.Clear();
    return 0;
}

int CLubeMIPModel::set_camera_pos(IStack& stack)
{
    float v[3] = {};
    for (float& f : v) stack.PopScalar(f);
    stack.Clear();
    cameraPosition = qvV3{v[0], v[1], v[2]};
    return 0;
}

int CLubeMIPModel::hide_part(IStack& stack)
{
    stack.Clear();
    return 0;
}

int CLubeMIPModel::show_part(IStack& stack)
{
    stack.Clear();
    return 0;
}

namespace {
int RotateZ(CLubeMIPModel& self, IStack& stack)
{
    // Turning about z is left to the common part method "rotate", looked up at the first call and
    // then kept. If there is none, the call does nothing and returns no values.
    static const LubePartMethod rotate = qv_LubePart_CommonMethod("rotate");
    return rotate ? rotate(self, stack) : 0;
}
} // namespace

namespace {
// Red, green and blue of the part's packed colour (0..255 each).
int GetColourOf(CLubeMenuItemPart& part, IStack& stack)
{
    stack.Clear();
    // The colour is packed with red in bits 16 to 23, green in 8 to 15 and blue in 0 to 7:
    // 0xFF336699 gives 51, 102, 153. The top byte is not returned.
    stack.PushS32(int32_t(part.packedColour >> 16 & 0xFF));
    stack.PushS32(int32_t(part.packedColour >> 8 & 0xFF));
    stack.PushS32(int32_t(part.packedColour & 0xFF));
    return 3;
}
int GetColour(CLubeMIPModel& self, IStack& stack) { return GetColourOf(self, stack); }
} // namespace

const LuaMethodEntry<CLubeMIPModel>* CLubeMIPModel::LuaMethods()
{
    using T = CLubeMIPModel;
    static const std::vector<LuaMethodEntry<T>> table = [] {
        // Entries with a null second field name a free function in the third, which is how methods
        // outside the class join the table. No count is passed on, so the entry with a null name
        // must stay last.
        static const LuaMethodEntry<T> own[] = {
            {"get_colour", nullptr, &GetColour},
            {"rotateZ", nullptr, &RotateZ},
            {"set_model", &T::set_model},
            {"set_lump", &T::set_lump},
            {"clear_model", &T::clear_model},
            {"clear_lumps", &T::clear_lumps},
            {"set_rotation", &T::set_rotation},
            {"rotateX", &T::rotateX},
            {"rotateY", &T::rotateY},
            {"get_rotation", &T::get_rotation},
            {"is_rotating", &T::is_rotating},
            {"set_start_angle", &T::set_start_angle},
            {"set_rotating", &T::set_rotating},
            {"mouse_rotate", &T::mouse_rotate},
            {"set_camera_lookat", &T::set_camera_lookat},
            {"set_ortho_proj", &T::set_ortho_proj},
            {"set_width_3d_units", &T::set_width_3d_units},
            {"set_lit", &T::set_lit},
            {"get_bounds_midpoint", &T::get_bounds_midpoint},
            {"load_rba", &T::load_rba},
            {"play_rba", &T::play_rba},
            {"play_rba_looped", &T::play_rba_looped},
            {"advance_rba", &T::advance_rba},
            {"advance_rba_looped", &T::advance_rba_looped},
            {"reset_rba", &T::reset_rba},
            {"pause_rba", &T::pause_rba},
            {"load_ca", &T::load_ca},
            {"play_ca", &T::play_ca},
            {"reset_ca", &T::reset_ca},
            {"set_ca_position", &T::set_ca_position},
            {"set_ca_speed", &T::set_ca_speed},
            {"get_ca_length", &T::get_ca_length},
            {"set_keep_original_orientation", &T::set_keep_original_orientation},
            {"set_near_clip_offset", &T::set_near_clip_offset},
            {"set_auto_centre", &T::set_auto_centre},
            {"set_scale", &T::set_scale},
            {"set_world_space_pos", &T::set_world_space_pos},
            {"set_translation_lump_pos", &T::set_translation_lump_pos},
            {"set_camera_pos", &T::set_camera_pos},
            {"hide_part", &T::hide_part},
            {"show_part", &T::show_part},
            {nullptr},
        };
        size_t count = 0;
        const char* const* names = qv_Lube_PendingMethodNames(LuaClassName(), count);
        return qv_LubePart_BuildTable<T>(names, count, own);
    }();
    return table.data();
}

} // namespace QV

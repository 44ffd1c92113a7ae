/*
 * Holds what menu parts have in common: a tree of owned children, animated placement and colour,
 * and the walks that carry drawing, input and events through the tree. In a frame Update moves a
 * part's own values before its children's. Rendering then composes a part's values with its
 * parent's state into drawState, draws the part and passes drawState on as the parent state of the
 * children, so it has to be composed before they are drawn. Children are drawn in list order, and
 * the pointer walks go backwards so that the part drawn last is asked first.
 */
#include "menu/parts/MenuItemPart.h"

#include "engine/script/IStack.h"
#include "menu/draw/MenuDraw.h"
#include "menu/system/Lube.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace QV {

namespace {

constexpr float kDegrees = 0.017453292f;
int32_t s_nextPartId = 100;

// "A after B": applies b first, then a. The same sums as qv_M23_MulInto, written here so that
// a render's products stay in registers: a call per product left each result to be stored and
// read back, which was most of the cost of composing a part.
inline qvM23 After(const qvM23& a, const qvM23& b)
{
    // A point maps as x' = x*a + y*c + tx and y' = x*b + y*d + ty. Order counts: a scale of 2
    // after a shift of 5 gives tx 10, the shift after the scale gives 5.
    return qvM23{b.a * a.a + b.b * a.c, b.a * a.b + b.b * a.d, b.c * a.a + b.d * a.c,
                 b.c * a.b + b.d * a.d, b.tx * a.a + b.ty * a.c + a.tx, b.tx * a.b + b.ty * a.d + a.ty};
}

qvM23 Translation(float x, float y) { return qvM23{1, 0, 0, 1, x, y}; }

uint32_t Channel(float value)
{
    // Written as a negated test so that NaN ends up as 0 too; converting it to an integer would be
    // undefined. Fractions are cut off, so 127.9 becomes 127.
    if (!(value > 0.0f)) return 0;
    return value >= 255.0f ? 255u : uint32_t(value);
}

} // namespace

// Tells the id the next part will get without reserving it; the counter moves only when a part is
// constructed.
int32_t CLubeMenuItemPart::NextPartId() { return s_nextPartId; }

CLubeMenuItemPart::CLubeMenuItemPart()
{
    drawState = InitDrawState();
    partId = s_nextPartId++;
    Reset();
}

CLubeMenuItemPart::~CLubeMenuItemPart()
{
    // Reported before the children are deleted, while the part's tree is still whole. Each child
    // then reports itself from its own destructor.
    qv_Lube_PartDying(this);
    DeleteChildren();
}

// Answers -1, meaning no such method; a class with script methods overrides this.
int CLubeMenuItemPart::CallMethodById(int, IStack&) { return -1; }

void CLubeMenuItemPart::PushToScript(IStack& stack) { stack.PushLightUserData(this); }

// Searches the children in order and takes the first tip found. A class with a tip of its own
// overrides this.
const char* CLubeMenuItemPart::GetToolTip() const
{
    for (const CLubeMenuItemPart* child : m_children)
        if (const char* tip = child->GetToolTip()) return tip;
    return nullptr;
}

bool CLubeMenuItemPart::IsOnScreen(const qvM23& placement) const
{
    const IMenuDraw* draw = qv_MenuDraw();
    float width = 0, height = 0;
    // Without a display there is no screen to be on, so the answer is no.
    if (!draw || !draw->DisplaySize(width, height)) return false;
    LubeQuad quad;
    InitQuad(quad, size, placement);
    // Tests the upright box around the four placed corners, which for a rotated part is larger
    // than the part itself. A part may therefore count as on screen when only its box reaches it;
    // touching an edge counts as well.
    float minX = quad.corners[0].x, maxX = minX, minY = quad.corners[0].y, maxY = minY;
    for (const qvV2& c : quad.corners) {
        minX = std::min(minX, c.x);
        maxX = std::max(maxX, c.x);
        minY = std::min(minY, c.y);
        maxY = std::max(maxY, c.y);
    }
    return maxX >= 0.0f && maxY >= 0.0f && minX <= width && minY <= height;
}

// ---- the tree -------------------------------------------------------------------------------------

void CLubeMenuItemPart::AppendChild(CLubeMenuItemPart* part)
{
    // The part is not taken out of an earlier parent. It must not have one, because each parent
    // deletes the children in its list.
    if (part && part != this) m_children.push_back(part);
}

void CLubeMenuItemPart::AppendChildReparenting(CLubeMenuItemPart* part)
{
    if (!part || part == this) return;
    // Looks only below this part. A part held by another tree has to be detached there by the
    // caller first.
    RemoveFromTree(part);
    m_children.push_back(part);
}

void CLubeMenuItemPart::MoveChildToBack(CLubeMenuItemPart* part)
{
    if (!part || part == this) return;
    RemoveFromTree(part);
    // The first child is drawn first and so lies behind its siblings; it is also the last of them
    // to be offered the pointer.
    m_children.insert(m_children.begin(), part);
}

CLubeMenuItemPart* CLubeMenuItemPart::FindChildById(int32_t id) const
{
    for (CLubeMenuItemPart* child : m_children)
        if (child->partId == id) return child;
    return nullptr;
}

// Searches the whole subtree and detaches the part without deleting it, so the caller then owns
// it. False means it was not found.
bool CLubeMenuItemPart::RemoveFromTree(const CLubeMenuItemPart* part)
{
    for (auto it = m_children.begin(); it != m_children.end(); ++it) {
        if (*it == part) {
            m_children.erase(it);
            return true;
        }
        if ((*it)->RemoveFromTree(part)) return true;
    }
    return false;
}

// Deletes the children except those marked excluded, which stay in their order. DeleteChildren
// spares none.
void CLubeMenuItemPart::RemoveChildren()
{
    std::vector<CLubeMenuItemPart*> kept;
    for (CLubeMenuItemPart* child : m_children) {
        if (child->excluded) kept.push_back(child);
        else delete child;
    }
    m_children = std::move(kept);
}

void CLubeMenuItemPart::DeleteChildren()
{
    std::vector<CLubeMenuItemPart*> children;
    // The list is emptied before the first delete, so anything that looks at this part's children
    // during their destructors finds none and no dying pointer.
    children.swap(m_children);
    for (CLubeMenuItemPart* child : children) delete child;
}

// ---- frames and drawing ---------------------------------------------------------------------------

void CLubeMenuItemPart::Update(int32_t elapsedMs)
{
    if (CTransitionManager::Update(elapsedMs)) UpdateColour();
    UpdateSelf(elapsedMs);
    // Counts by index and reads the size each time, since an update that appends a child could
    // move the list and leave an iterator dangling. Such a child is updated in the same pass.
    for (size_t i = 0; i < m_children.size(); ++i) m_children[i]->Update(elapsedMs);
}

void CLubeMenuItemPart::ComposeDrawState(DrawState& out, const DrawState& parent)
{
    out.screenLayout = parent.screenLayout;
    out.colour = packedColour;
    out.brightness = brightness * parent.brightness;
    for (int i = 0; i < 3; ++i) out.tint[i] = tint[i] * parent.tint[i];
    out.alpha = CombineAlpha(packedColour >> 24, parent.alpha);
    // A parent's blend mode wins over the part's own unless it is the inherit value, so a mode set
    // high in the tree reaches everything below.
    out.blendMode = parent.blendMode == LUBE_BLEND_INHERIT ? GetBlendMode() : parent.blendMode;
    // Written in place: a transform returned through a temporary and copied whole was read back
    // wider than it was stored, which stalled every part on its own result.
    ComposeTransformInto(parent.transform, out.screenLayout, out.transform);
}

qvM23 CLubeMenuItemPart::ComposeTransform(const qvM23& parentTransform, const ScreenLayout* layout)
{
    qvM23 m;
    ComposeTransformInto(parentTransform, layout, m);
    return m;
}

void CLubeMenuItemPart::ComposeTransformInto(const qvM23& parentTransform, const ScreenLayout* layout, qvM23& out)
{
    // With a registration the origin is worked out again at each compose and follows the size,
    // replacing any origin set by script. The codes 10 to 17 pick a row of fractions: 13 picks
    // 0.5, 0.5, which on a 200 by 100 part without part origin gives 100, 50. Any other non-zero
    // code means the top left.
    if (registration != 0) {
        static const float fractions[8][2] = {{0.5f, 0}, {1, 0}, {0, 0.5f}, {0.5f, 0.5f}, {1, 0.5f}, {0, 1}, {0.5f, 1}, {1, 1}};
        float fx = 0, fy = 0;
        if (registration >= 10 && registration <= 17) {
            fx = fractions[registration - 10][0];
            fy = fractions[registration - 10][1];
        }
        RemoveTransition(&origin.x);
        RemoveTransition(&origin.y);
        origin = qvV2{size.x * fx - partOrigin.x, size.y * fy - partOrigin.y};
    }
    // Translation by -(origin + partOrigin), then the scale, written out: the common part has
    // neither skew nor rotation and then costs one product with its parent.
    qvM23 m{scale.x, 0, 0, scale.y, -(origin.x + partOrigin.x) * scale.x, -(origin.y + partOrigin.y) * scale.y};
    // Skew x tilts the y axis and skew y the x axis, each keeping its length. Equal angles in both
    // make the same matrix as a rotation by that angle.
    if (skew.x != 0.0f || skew.y != 0.0f) {
        qvM23 k{1, 0, 0, 1, 0, 0};
        if (skew.x != 0.0f) {
            k.c = -std::sin(skew.x * kDegrees);
            k.d = std::cos(skew.x * kDegrees);
        }
        if (skew.y != 0.0f) {
            k.a = std::cos(skew.y * kDegrees);
            k.b = std::sin(skew.y * kDegrees);
        }
        m = After(k, m);
    }
    if (rotation != 0.0f) {
        const float c = std::cos(rotation * kDegrees), s = std::sin(rotation * kDegrees);
        // The origin was moved to 0, 0 above, so scale, skew and rotation all act around it.
        m = After(qvM23{c, s, -s, c, 0, 0}, m);
    }
    // The position is added after the part's own scale and rotation, so these do not change it;
    // only the parent's transform does.
    m = After(parentTransform, qvM23{m.a, m.b, m.c, m.d, m.tx + position.x, m.ty + position.y});
    if (!layout) {
        out = m;
        return;
    }
    // Scales where the origin lies, not the part itself. With tx 90, origin 10 and a layout scale
    // of 2, tx becomes (90 + 10) * 2 - 10 = 190, so the origin point goes from 100 to 200.
    auto rescale = [&] {
        m.tx = (m.tx + origin.x) * layout->scale.a - origin.x;
        m.ty = (m.ty + origin.y) * layout->scale.d - origin.y;
    };
    // Codes 9 to 17 name the nine anchors, and any other value means unanchored. An unanchored
    // part already has the layout's scale through its parents; without autoScale that scale is
    // taken out again and only its place is scaled.
    if (screenAnchor < 9 || screenAnchor > 17) {
        if (!autoScale) {
            m = After(layout->scaleInverse, m);
            rescale();
        }
        out = m;
        return;
    }
    // The root's placement is undone before the anchor's is applied, otherwise both would count.
    // The scale has to come between the two, while the part is still measured from its anchor.
    m = After(layout->rootInverse, m);
    if (autoScale) m = After(layout->scale, m);
    else rescale();
    out = After(layout->anchors[screenAnchor - 9], m);
}

// The root's own Render is not called, only its children are drawn. When it is hidden or fully
// transparent, drawState keeps its earlier content.
void CLubeMenuItemPart::RenderAsRoot(const DrawState& parent)
{
    DrawState state = parent;
    state.brightness *= brightness;
    for (int i = 0; i < 3; ++i) state.tint[i] *= tint[i];
    state.alpha = CombineAlpha(packedColour >> 24, parent.alpha);
    if (state.alpha == 0 || !visible) return;
    ComposeDrawState(drawState, state);
    RenderChildren();
}

void CLubeMenuItemPart::RenderChild(const DrawState& parent)
{
    if (!visible) return;
    ComposeDrawState(drawState, parent);
    const int shader = qv_MenuPixelShader();
    if (shader == pixelShader) {
        Render(drawState);
    } else {
        qv_MenuPixelShader_Set(pixelShader);
        Render(drawState);
        // Put back before the children are drawn, so a shader covers this part's own drawing and
        // each child chooses its own.
        qv_MenuPixelShader_Set(shader);
    }
    RenderChildren();
}

void CLubeMenuItemPart::RenderChildren()
{
    // A fully transparent part hides its whole subtree, since alpha is combined downwards.
    if (m_children.empty() || drawState.alpha == 0) return;
    // Most parts have no part origin, and then the children's frame is the part's own state,
    // passed as it is rather than copied.
    if (partOrigin.x == 0.0f && partOrigin.y == 0.0f) {
        for (size_t i = 0; i < m_children.size(); ++i) m_children[i]->RenderChild(drawState);
        return;
    }
    DrawState state = drawState;
    // The shift is applied before the part's transform, so it is measured in the part's own scaled
    // and rotated space.
    state.transform = After(drawState.transform, Translation(partOrigin.x, partOrigin.y));
    for (size_t i = 0; i < m_children.size(); ++i) m_children[i]->RenderChild(state);
}

// ---- walks ----------------------------------------------------------------------------------------

bool CLubeMenuItemPart::WalkInput(int control)
{
    // The deepest parts are asked first and the first to accept ends the walk. The part the walk
    // starts on is not asked itself.
    for (CLubeMenuItemPart* child : m_children)
        if (child->WalkInput(control) || child->HandleInput(control)) return true;
    return false;
}

bool CLubeMenuItemPart::WalkPointer(const qvV2& point, int input)
{
    for (auto it = m_children.rbegin(); it != m_children.rend(); ++it)
        if ((*it)->WalkPointer(point, input) || (*it)->HandlePointer(point, input)) return true;
    return false;
}

CLubeMenuItem* CLubeMenuItemPart::WalkItemUnderPointer(float a, float b)
{
    for (auto it = m_children.rbegin(); it != m_children.rend(); ++it) {
        if (CLubeMenuItem* item = (*it)->WalkItemUnderPointer(a, b)) return item;
        // Asked only after the child's own children, which lie above it.
        if (CLubeMenuItem* item = (*it)->FindItemUnderPointer(a, b)) return item;
    }
    return nullptr;
}

void CLubeMenuItemPart::WalkEvents(CLubeMenuItem* item)
{
    FlushEvents(item);
    for (CLubeMenuItemPart* child : m_children) child->WalkEvents(item);
}

void CLubeMenuItemPart::WalkPropertyWatches(IProperties* properties)
{
    CheckPropertyWatches(properties);
    for (CLubeMenuItemPart* child : m_children) child->WalkPropertyWatches(properties);
}

// Tells the parts below but not the one it starts on, whose caller has to do that.
void CLubeMenuItemPart::WalkMenuFocus(bool focused)
{
    for (CLubeMenuItemPart* child : m_children) {
        child->OnMenuFocus(focused);
        child->WalkMenuFocus(focused);
    }
}

// ---- services -------------------------------------------------------------------------------------

void CLubeMenuItemPart::UpdateColour()
{
    // The floats are held as red, green, blue, alpha but packed with alpha on top: 255, 128, 0,
    // 255 becomes 0xFFFF8000.
    packedColour = Channel(colour[3]) << 24 | Channel(colour[0]) << 16 | Channel(colour[1]) << 8 | Channel(colour[2]);
}

uint32_t CLubeMenuItemPart::ModulateColour(uint32_t c, const DrawState& state)
{
    const uint32_t r = Channel(float((c >> 16) & 0xFF) * state.brightness * state.tint[0]);
    const uint32_t g = Channel(float((c >> 8) & 0xFF) * state.brightness * state.tint[1]);
    const uint32_t b = Channel(float(c & 0xFF) * state.brightness * state.tint[2]);
    const uint32_t a = CombineAlpha(c >> 24, state.alpha);
    return a << 24 | r << 16 | g << 8 | b;
}

void CLubeMenuItemPart::DrawBounds(uint32_t lineColour, const qvM23& placement, float width, float height) const
{
    IMenuDraw* draw = qv_MenuDraw();
    if (!draw) return;
    LubeQuad quad;
    // One less than the size, so that the lines lie on the last row and column of the part and not
    // beside it.
    InitQuad(quad, qvV2{width - 1.0f, height - 1.0f}, placement);
    // The outline visits the corners as 0, 1, 3, 2; going 0, 1, 2, 3 would draw the diagonals.
    draw->Line(quad.corners[0], quad.corners[1], lineColour);
    draw->Line(quad.corners[1], quad.corners[3], lineColour);
    draw->Line(quad.corners[3], quad.corners[2], lineColour);
    draw->Line(quad.corners[2], quad.corners[0], lineColour);
}

std::string CLubeMenuItemPart::FormatDumpLine() const
{
    char line[512];
    // snprintf cuts a longer line at the buffer's end and still terminates it.
    std::snprintf(line, sizeof line,
                  " x:%3.2f y:%3.2f w:%3.2f h:%3.2f ox:%3.2f oy:%3.2f pox:%3.2f poy:%3.2f sx:%3.2f sy:%3.2f sqx:%3.2f "
                  "sqy:%3.2f c:0x%8x a:%3d b:%1.2f t:%1.2f,%1.2f,%1.2f",
                  double(position.x), double(position.y), double(size.x), double(size.y), double(origin.x),
                  double(origin.y), double(partOrigin.x), double(partOrigin.y), double(scale.x), double(scale.y),
                  double(skew.x), double(skew.y), packedColour, int(packedColour >> 24), double(brightness),
                  double(tint[0]), double(tint[1]), double(tint[2]));
    return line;
}

const char* CLubeMenuItemPart::BlendModeName(int32_t mode)
{
    switch (mode) {
    case 0: return "QV_BLEND_MODE_NORMAL";
    case 1: return "QV_BLEND_MODE_ADDITIVE";
    case 2: return "QV_BLEND_MODE_MODULATE";
    case 3: return "QV_BLEND_MODE_SUBTRACTIVE";
    case 6: return "QV_BLEND_MODE_MODULATEX2";
    case 9: return "QV_BLEND_MODE_NONE";
    default: return "UNKNOWN";
    }
}

// Restores the starting values but keeps the part's id and its children. The transitions go first,
// since one still running would write over its default at the next Update; a new field that can be
// animated belongs in this list too.
void CLubeMenuItemPart::Reset()
{
    float* transitionable[] = {&scale.x, &scale.y, &origin.x, &origin.y, &position.x, &position.y,
                               &size.x, &size.y, &skew.x, &skew.y, &rotation, &brightness,
                               &tint[0], &tint[1], &tint[2], &colour[0], &colour[1], &colour[2],
                               &colour[3]};
    for (float* field : transitionable) RemoveTransition(field);
    scale = {1, 1};
    origin = {0, 0};
    partOrigin = {0, 0};
    position = {0, 0};
    size = {10, 10};
    skew = {0, 0};
    rotation = 0;
    brightness = 1;
    tint[0] = tint[1] = tint[2] = 1;
    blendMode = LUBE_BLEND_INHERIT;
    colour[0] = colour[1] = colour[2] = colour[3] = 255;
    debugColour = 0xFF0000FFu;
    visible = true;
    debug = false;
    excluded = false;
    autoScale = true;
    screenAnchor = 0;
    registration = 0;
    pixelShader = 0;
    // Comes after the channels are set, so that the packed colour matches them: opaque white.
    UpdateColour();
}

} // namespace QV

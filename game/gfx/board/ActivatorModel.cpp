#include "game/gfx/board/ActivatorModel.h"

#include "game/gfx/board/BoardResources.h"
#include "game/gfx/board/BoardScene.h"
#include "game/gfx/board/CardFace.h"
#include "game/gfx/settings/GfxSettings.h"

#include "engine/maths/Matrix.h"
#include "engine/scene/Lump.h"
#include "engine/scene/LumpChanges.h"

namespace GFX {

namespace {

constexpr size_t ACTIVATOR_OFF = 0, ACTIVATOR_SELECT = 1;

} // namespace

ActivatorModel::ActivatorModel() : m_colour(1.0f, 1.0f, 1.0f, 1.0f)
{
    m_colour.AddRef(); // the model's own reference: the lump's release never frees a member
}

ActivatorModel::~ActivatorModel() { Unload(); }

bool ActivatorModel::Load(BoardResources& resources, const GfxSettings& settings, QV::Lump* parent, const qvV3& at,
                          std::string& why, BoardScene* painter)
{
    m_settings = &settings;
    int32_t error = 0;
    QV::Lump* lump = resources.TakeLump(resources.LoadModel(MODEL, error));
    if (lump == nullptr) {
        why = std::string("no die model ") + MODEL + " (error " + std::to_string(error) + ")";
        return false;
    }
    if (m_lump != nullptr)
        qv_Lump_Destroy(m_lump);
    m_lump = lump;
    qv_Lump_SetName(m_lump, LUMP_NAME);
    qv_Lump_SetPosition(m_lump, at);
    // Read without its material library the model has no pictures: our art paints its faces.
    if (painter != nullptr)
        painter->PaintModel(m_lump, FOLDER, {"die"});
    if (parent != nullptr)
        qv_Lump_AttachLast(m_lump, parent);
    qv_Lump_SetColourRecursive(m_lump, &m_colour);
    ApplyColour();
    SetShown(m_shown);
    return true;
}

void ActivatorModel::Unload()
{
    if (m_lump != nullptr)
        qv_Lump_Destroy(m_lump);
    m_lump = nullptr;
    m_highlighted = false;
    m_shown = true;
    m_settings = nullptr;
}

void ActivatorModel::SetShown(bool shown)
{
    m_shown = shown;
    if (m_lump == nullptr)
        return;
    if (shown)
        qv_Lump_ClearFlagsRecursive(LUMP_OBJECT_HIDDEN, m_lump);
    else
        qv_Lump_SetFlagsRecursive(m_lump, LUMP_OBJECT_HIDDEN);
}

void ActivatorModel::SetHighlight(bool on)
{
    m_highlighted = on;
    ApplyColour();
}

void ActivatorModel::ApplyColour()
{
    if (m_settings == nullptr)
        return;
    const SettingsColour& c = m_settings->activatorColours[m_highlighted ? ACTIVATOR_SELECT : ACTIVATOR_OFF];
    m_colour.Set(c.r, c.g, c.b, c.a);
}

// ---- the zoom record's activator -------------------------------------------------------------------

ZoomActivator::ZoomActivator() : m_colour(1.0f, 1.0f, 1.0f, 1.0f)
{
    m_colour.AddRef(); // the object's own reference: the lump's release never frees a member
}

ZoomActivator::~ZoomActivator() { Unload(); }

bool ZoomActivator::Load(BoardResources& resources, QV::Lump* parent, std::string& why, BoardScene* painter)
{
    int32_t error = 0;
    QV::Lump* lump = resources.TakeLump(resources.LoadModel(MODEL, error));
    if (lump == nullptr) {
        why = std::string("no activator model ") + MODEL + " (error " + std::to_string(error) + ")";
        return false;
    }
    Unload();
    m_lump = lump;
    qv_Lump_SetName(m_lump, LUMP_NAME);
    if (painter != nullptr)
        painter->PaintModel(m_lump, "\\Art_Assets\\Models\\activator", {"activator"});
    if (parent != nullptr)
        qv_Lump_AttachLast(m_lump, parent);
    qv_Lump_SetColourRecursive(m_lump, &m_colour);
    Park();
    return true;
}

void ZoomActivator::Unload()
{
    if (m_lump != nullptr)
        qv_Lump_Destroy(m_lump);
    m_lump = nullptr;
    m_onCard = false;
}

void ZoomActivator::Park()
{
    m_onCard = false;
    if (m_lump == nullptr)
        return;
    // One write: a gem already parked tells nothing (it is parked every frame no record shows).
    qvM34 parked = qv_M34_Identity();
    parked.P = Parked();
    qv_Lump_SetMatrix(m_lump, parked);
}

void ZoomActivator::Follow(bool onCard, const CCard* card, int32_t entry, float r, float g, float b)
{
    m_colour.Set(r, g, b, 1.0f);
    CardFaces::EntryPlace place;
    if (m_lump == nullptr || !onCard || card == nullptr || !CardFaces::RulesEntryPlace(*card, entry, place)) {
        Park();
        return;
    }
    // The entry's frame on the card: across the text, up its lines, out of the face.
    qvV3 across, up, out;
    qv_V3_Sub(place.right, place.centre, across);
    qv_V3_Sub(place.top, place.centre, up);
    const float halfWidth = qv_V3_Length(across), halfHeight = qv_V3_Length(up);
    if (halfWidth <= 0.0f || halfHeight <= 0.0f) {
        Park();
        return;
    }
    qv_V3_Normalise(across);
    qv_V3_Normalise(up);
    qv_V3_Cross(up, across, out); // a right-handed frame: the model's faces keep their winding
    // The model lies flat (thin along its y): its x goes across the card, its y out of the face
    // and its z up the entry, stretched over the entry's lines.
    const float wide = WIDTH / MODEL_SIZE, tall = 2.0f * halfHeight / MODEL_SIZE;
    qvM34 m = m_lump->matrix;
    m.X = {across.x * wide, across.y * wide, across.z * wide};
    m.Y = {out.x * wide, out.y * wide, out.z * wide};
    m.Z = {up.x * tall, up.y * tall, up.z * tall};
    // Just left of the text box, clear of its first letters.
    const float left = halfWidth + 0.6f * WIDTH;
    m.P = {place.centre.x - across.x * left, place.centre.y - across.y * left, place.centre.z - across.z * left};
    qv_Lump_SetMatrix(m_lump, m); // the board's tree is tracked: the move is told
    m_onCard = true;
}

qvV3 PlanarDie::RestingAngles(int32_t result)
{
    // The model's faces: the rift on top, chaos in front, blank below.
    switch (result) {
    case RESULT_RIFT: return {0.0f, 0.0f, 0.0f};
    case RESULT_CHAOS: return {-90.0f, 0.0f, 0.0f};
    default: return {180.0f, 0.0f, 0.0f};
    }
}

void PlanarDie::ShowResult(int32_t result)
{
    if (result != RESULT_BLANK && result != RESULT_CHAOS && result != RESULT_RIFT)
        return;
    m_result = result;
    // Two whole turns on the way: the landing angles are the result's.
    qvV3 end = RestingAngles(result);
    end.x += 720.0f;
    end.y += 360.0f;
    m_angles = {0.0f, 0.0f, 0.0f};
    m_roll.Start(&m_angles, end, ROLL_SECONDS, 0.0f, UTL_EASE_QUAD, UTL_EASE_OUT);
}

bool PlanarDie::Update(float now)
{
    if (!m_roll.IsActive())
        return false;
    const bool running = m_roll.Update(now);
    Place();
    return running;
}

void PlanarDie::Place()
{
    QV::Lump* lump = m_model.Lump();
    if (lump == nullptr)
        return;
    qvM34 turned;
    qv_M34_FromEuler(m_angles.x, m_angles.y, m_angles.z, turned);
    turned.P = lump->matrix.P;
    qv_Lump_SetMatrix(lump, turned);
}

} // namespace GFX

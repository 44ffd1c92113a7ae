#include "game/deckview/DeckCardView.h"

#include "game/deckview/DeckCardPart.h"

#include "game/gfx/board/BoardResources.h"
#include "game/gfx/board/Card.h"
#include "game/gfx/board/CardFace.h"
#include "game/gfx/settings/GfxSettings.h"

#include "engine/data/ConfigFile.h"
#include "engine/data/File.h"
#include "engine/render/Font.h"
#include "engine/render/Viewport.h"
#include "engine/scene/Camera.h"
#include "engine/scene/Lump.h"
#include "engine/scene/World.h"
#include "engine/system/Console.h"
#include "rules/duel/Object.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr float DEGREES = 57.29578f;
// The settings' card filter colour of a dimmed card (after playable, riftwalk, teammate, instant,
// unplayable, selectable, activated and selected).
constexpr size_t FILTER_DIM = 8;

void logLine(const std::string& line)
{
    std::fprintf(stderr, "DeckCardView: %s\n", line.c_str());
}

// The card models' face builder is one hook shared with the duel's scene: the view's faces stand
// in it only while the view calls its own models.
using UseFaces = GFX::ScopedFaceBuilder;

// The view's own random sequence active for the length of one of its calls (a call within one
// leaves it to the outer one).
class OwnRandom {
public:
    explicit OwnRandom(qvRandomGenerator& generator) : m_generator(generator), m_made(&qv_Random_Active() != &generator)
    {
        if (m_made) qv_Random_Activate(generator);
    }
    ~OwnRandom()
    {
        if (m_made) qv_Random_Deactivate(m_generator);
    }
    OwnRandom(const OwnRandom&) = delete;
    OwnRandom& operator=(const OwnRandom&) = delete;

private:
    qvRandomGenerator& m_generator;
    bool m_made;
};

} // namespace

float DeckCardViewFieldOfView(float fieldOfView16x9, int32_t width, int32_t height)
{
    if (height <= 0 || width <= 0) return fieldOfView16x9;
    const float aspect = float(width) / float(height);
    return 2.0f * std::atan(std::tan(fieldOfView16x9 / DEGREES) * aspect / (16.0f / 9.0f)) * DEGREES;
}

DeckCardView::DeckCardView() = default;

DeckCardView::DeckCardView(Options options) : m_options(std::move(options)) {}

DeckCardView::~DeckCardView()
{
    DestroyCardView();
    m_parts.clear();
}

bool DeckCardView::CreateCardView(std::string& why)
{
    const OwnRandom random(m_random);
    if (m_root) return true;
    m_world = qv_World_Find(WORLD_NAME);
    if (!m_world) m_world = qv_World_Create(WORLD_NAME);
    if (!m_world || !m_world->root) {
        why = std::string("the world ") + WORLD_NAME + " could not be made";
        return false;
    }
    m_root = qv_Lump_New(ROOT_NAME);
    m_root->matrix = qv_M34_Identity();
    qv_Lump_AttachLast(m_root, m_world->root);
    m_viewport = qv_Viewport_Create(VIEWPORT_ID, m_options.width, m_options.height);
    if (!m_viewport) {
        DestroyCardView();
        why = "the card view's viewport could not be made";
        return false;
    }
    m_viewport->active = 0;
    m_viewport->world = m_world;
    m_viewport->flags |= QV_VIEWPORT_CLEAR_COLOUR | QV_VIEWPORT_CLEAR_DEPTH;
    m_viewport->clearColour = CLEAR_COLOUR;
    m_viewport->fogColour = CLEAR_COLOUR;
    // The faces are lit materials: without an ambient colour the view draws them black.
    m_viewport->ambientColour = AMBIENT_COLOUR;
    // "vid_far_clip" when it holds a number; an unset or zero far plane would clip every card away.
    float farClip = 0.0f;
    if (qvConsoleEntry* entry = qv_Console_FindVariable("vid_far_clip")) entry->GetFloat(farClip);
    if (!(farClip > NEAR_CLIP)) farClip = DEFAULT_FAR_CLIP;
    qv_Viewport_SetClipPlanes(m_viewport, NEAR_CLIP, farClip);
    m_viewport->scene = m_root;
    SetupCamera();
    return true;
}

void DeckCardView::SetupCamera()
{
    if (!m_eye) {
        m_eye = qv_Lump_New("deck_browser_camera");
        m_camera = qv_Camera_CreateObject(DEFAULT_FIELD_OF_VIEW_16_9 * 0.5f);
        qv_Lump_SetObject(m_eye, m_camera);
        qv_Camera_SetNearFar(m_camera, NEAR_CLIP, 100.0f);
        // At (0, 0, -5) looking along +z, at the origin.
        m_eye->matrix = qv_M34_Identity();
        m_eye->matrix.P = {0.0f, 0.0f, -CAMERA_DISTANCE};
        qv_Lump_AttachLast(m_eye, m_root);
    }
    m_fieldOfView = DeckCardViewFieldOfView(m_options.fieldOfView16x9, m_options.width, m_options.height);
    // The engine's camera takes half the full angle.
    qv_Camera_SetFOV(m_camera, m_fieldOfView * 0.5f);
    if (m_viewport) {
        m_viewport->camera = m_eye;
        const float aspect = m_options.height > 0 ? float(m_options.width) / float(m_options.height) : 1.0f;
        m_viewport->aspect = aspect * (m_options.aspectSetting > 0.0f ? m_options.aspectSetting : 1.0f);
        m_aspect = m_viewport->aspect;
        qv_Camera_SetAspect(m_camera, m_viewport->aspect);
    }
}

void DeckCardView::Resize(int32_t width, int32_t height)
{
    m_options.width = width;
    m_options.height = height;
    if (m_viewport) qv_Viewport_SetRect(m_viewport, 0, 0, width, height, true);
    if (m_eye) SetupCamera();
}

void DeckCardView::DestroyCardView()
{
    const OwnRandom random(m_random);
    ReleaseResources();
    if (m_viewport) {
        m_viewport->active = 0;
        m_viewport->scene = nullptr;
        m_viewport->camera = nullptr;
        qv_Viewport_Destroy(m_viewport);
        m_viewport = nullptr;
    }
    if (m_root) {
        qv_Lump_Detach(m_root);
        qv_Lump_Destroy(m_root); // the camera's lump with it
    }
    m_root = nullptr;
    m_eye = nullptr;
    m_camera = nullptr;
    m_world = nullptr;
}

void DeckCardView::LoadResources()
{
    const OwnRandom random(m_random);
    if (m_kit.faces) return;
    std::string why;
    if (!m_kit.MountArt(m_options.artRoot, why)) logLine("no card art: " + why);
    m_kit.layout = GFX::CardFaceKit::ReadCardLayout(m_options.cardLayoutFile, why);
    if (!m_kit.layout) logLine("no presentation settings: " + why);
    m_kit.MakeFaces();
    // The camera takes the settings' "FIELD_OF_VIEW_16_9" (the default 45 when it gives none or
    // one that is no angle).
    const float fieldOfView = m_kit.settings->fieldOfView16x9;
    m_options.fieldOfView16x9 = std::isfinite(fieldOfView) && fieldOfView > 0.0f && fieldOfView < 180.0f
                                    ? fieldOfView
                                    : DEFAULT_FIELD_OF_VIEW_16_9;
    if (m_eye) SetupCamera();
}

void DeckCardView::ReleaseResources()
{
    const OwnRandom random(m_random);
    {
        const UseFaces use(m_kit.faces.get());
        while (!m_models.empty()) {
            DestroyModel(*m_models.begin()->first, *m_models.begin()->second);
            m_models.erase(m_models.begin());
        }
    }
    if (!m_kit.faces) return;
    m_kit.Release();
}

void DeckCardView::ShowViewport(bool shown)
{
    if (m_viewport) m_viewport->active = shown ? 1 : 0;
}

GFX::CCard* DeckCardView::Model(const DeckCardObject& card) const
{
    const auto found = m_models.find(&card);
    return found == m_models.end() ? nullptr : found->second.get();
}

void DeckCardView::AddCard(const DeckCardObject& card)
{
    const OwnRandom random(m_random);
    if (!card.object || m_models.count(&card)) return;
    const UseFaces use(m_kit.faces.get());
    auto model = std::make_unique<GFX::CCard>(*card.object, nullptr);
    // The face is built by the view's card faces while its resources are loaded (none without).
    model->BuildFrameName();
    model->SetupLumps(card.object->GetIllustrationPath());
    if (model->face && model->face->root && m_root) {
        // The face lies in its lump's x-y plane facing -z: towards the camera, upright.
        model->face->root->matrix = qv_M34_Identity();
        qv_Lump_AttachLast(model->face->root, m_root);
    }
    m_models.emplace(&card, std::move(model));
    SetLook(card, DeckCardLook::Normal);
}

void DeckCardView::DestroyModel(const DeckCardObject& card, GFX::CCard& model)
{
    if (model.face && model.face->root) qv_Lump_Detach(model.face->root);
    // The part stays for the containers that may hold it, showing nothing until it is given out
    // again.
    const auto part = m_partOf.find(&card);
    if (part != m_partOf.end()) {
        part->second->Attach(nullptr);
        m_partOf.erase(part);
    }
}

void DeckCardView::RemoveCard(const DeckCardObject& card)
{
    const OwnRandom random(m_random);
    const auto found = m_models.find(&card);
    if (found == m_models.end()) return;
    const UseFaces use(m_kit.faces.get());
    DestroyModel(card, *found->second);
    m_models.erase(found); // the face goes with the model
}

void DeckCardView::SetVisible(const DeckCardObject& card)
{
    const OwnRandom random(m_random);
    const UseFaces use(m_kit.faces.get());
    if (GFX::CCard* model = Model(card)) model->SetVisible();
}

void DeckCardView::SetLook(const DeckCardObject& card, DeckCardLook look)
{
    const OwnRandom random(m_random);
    GFX::CCard* model = Model(card);
    if (!model) return;
    const UseFaces use(m_kit.faces.get());
    // Normal: the face's own colours; locked: dimmed by the settings' dim colour; glow: the
    // face's own colours with the glow plate shown again.
    GFX::SettingsColour dim{1.0f, 1.0f, 1.0f, 1.0f};
    if (m_kit.settings) {
        const GFX::SettingsColour& d = m_kit.settings->cardFilterColours[FILTER_DIM];
        if (d.r > 0.0f || d.g > 0.0f || d.b > 0.0f) dim = {d.r, d.g, d.b, 1.0f};
    }
    switch (look) {
    case DeckCardLook::Normal:
        model->SetHoverGlow(false);
        model->SetTint(1.0f, 1.0f, 1.0f, 1.0f);
        break;
    case DeckCardLook::Locked:
        model->SetHoverGlow(false);
        model->SetTint(dim.r, dim.g, dim.b, dim.a);
        break;
    case DeckCardLook::Glow:
        model->SetHoverGlow(false);
        model->SetTint(1.0f, 1.0f, 1.0f, 1.0f);
        model->SetHoverGlow(true);
        break;
    }
}

void DeckCardView::SetCardPosition(const DeckCardObject& card, const qvV3& position)
{
    GFX::CCard* model = Model(card);
    if (!model || !model->face || !model->face->root) return;
    model->face->root->matrix.P = position;
    if (m_root && model->face->root->parent != m_root) {
        qv_Lump_Detach(model->face->root);
        qv_Lump_AttachLast(model->face->root, m_root);
    }
}

CDeckCardPart* DeckCardView::Part(const DeckCardObject& card)
{
    if (!Model(card)) return nullptr;
    const auto found = m_partOf.find(&card);
    if (found != m_partOf.end()) return found->second;
    CDeckCardPart* part = nullptr;
    for (const auto& p : m_parts)
        if (!p->Card()) {
            part = p.get();
            break;
        }
    if (!part) {
        m_parts.push_back(std::make_unique<CDeckCardPart>(*this));
        part = m_parts.back().get();
    }
    part->Attach(&card);
    m_partOf.emplace(&card, part);
    return part;
}

bool DeckCardView::PushPart(IStack& stack, const DeckCardObject& card)
{
    if (!stack.GetLuaThread()) return false;
    CDeckCardPart* part = Part(card);
    if (!part) return false;
    part->PushToScript(stack);
    return true;
}

bool DeckCardView::PlaceOnScreen(const DeckCardObject& card, const qvV2& centre, const qvV2& box)
{
    GFX::CCard* model = Model(card);
    if (!model || !model->face || !model->face->root || !m_root || !m_camera) return false;
    const float width = float(m_options.width), height = float(m_options.height);
    if (!(width > 0.0f && height > 0.0f && box.x > 0.0f && box.y > 0.0f)) return false;
    // The camera looks along +z from CAMERA_DISTANCE before the root's plane: a point (x, y) of
    // that plane is seen at x xs / d across and y ys / d up the screen (from -1 to 1), xs and ys
    // being the projection's two scales (the field of view across, the height by the aspect).
    const float tangent = std::tan(m_fieldOfView * 0.5f / DEGREES);
    if (!(tangent > 0.0f) || !std::isfinite(tangent)) return false;
    const float xs = 1.0f / tangent, ys = xs * m_aspect;
    const float across = 2.0f * centre.x / width - 1.0f, up = 1.0f - 2.0f * centre.y / height;
    // Pixels per world unit in that plane, across and up; the face as large as the box allows.
    const float pixelsAcross = 0.5f * width * xs / CAMERA_DISTANCE, pixelsUp = 0.5f * height * ys / CAMERA_DISTANCE;
    // (A plane's face is laid out landscape: its own extent.)
    const float scale = std::min(box.x / (model->face->width * pixelsAcross), box.y / (model->face->height * pixelsUp));
    qvM34& m = model->face->root->matrix;
    m.X = {scale, 0.0f, 0.0f};
    m.Y = {0.0f, scale, 0.0f};
    m.Z = {0.0f, 0.0f, scale};
    m.P = {across * CAMERA_DISTANCE / xs, up * CAMERA_DISTANCE / ys, 0.0f};
    if (model->face->root->parent != m_root) {
        qv_Lump_Detach(model->face->root);
        qv_Lump_AttachLast(model->face->root, m_root);
    }
    return true;
}

void DeckCardView::NewFrame()
{
    for (const auto& [card, model] : m_models) {
        const auto part = m_partOf.find(card);
        const bool drawn = part != m_partOf.end() && part->second->Drawn();
        if (part != m_partOf.end()) part->second->ClearDrawn();
        if (!drawn && model->face && model->face->root && model->face->root->parent) qv_Lump_Detach(model->face->root);
    }
}

bool DeckCardView::InView(const DeckCardObject& card) const
{
    const GFX::CCard* model = Model(card);
    return model && model->face && model->face->root && m_root && model->face->root->parent == m_root;
}

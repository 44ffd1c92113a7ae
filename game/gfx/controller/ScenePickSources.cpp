/*
 * Turns a cursor position into the card, marker, pile, row card or die drawn there. The scene
 * pickers share one path: Cast sends a ray through the scene's lumps, then a walk up the parents
 * of the lump it hit finds a named lump, which is matched to a card or a pile. SetScene supplies
 * the lumps, and BeginFrame supplies the seat's state and advances the frame number the cast cache
 * depends on, so both come before a frame's picks. Picking a table entity is not read-only: it can
 * change which card a stack shows and which cards count as hovered.
 */
#include "game/gfx/controller/ScenePickSources.h"

#include "game/gfx/DuelPresentation.h"
#include "game/gfx/board/ActivatorModel.h"
#include "game/gfx/board/BoardMarkers.h"
#include "game/gfx/board/BoardScene.h"
#include "game/gfx/board/Card.h"
#include "game/gfx/board/CardFace.h"
#include "game/gfx/board/DuelScene.h"
#include "game/gfx/board/FocusHandOver.h"
#include "game/gfx/board/TableEntity.h"
#include "game/gfx/board/TableView.h"
#include "game/gfx/settings/GfxSettings.h"

#include "engine/render/Viewport.h"
#include "engine/scene/Frame.h"
#include "engine/scene/Model.h"
#include "rules/cards/CardCharacteristics.h"
#include "rules/cards/CardTypeSets.h"
#include "rules/duel/Object.h"
#include "rules/duel/Player.h"
#include "rules/duel/ZoneContainers.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace GFX {

namespace {

// Compares whole names without regard to case; a null lump or one without a name matches nothing.
// The characters go through unsigned char because tolower is undefined for negative values.
bool NameIs(const QV::Lump* lump, const char* name)
{
    const char* own = lump != nullptr ? lump->name : nullptr;
    if (own == nullptr) return false;
    for (; *own != '\0' && *name != '\0'; ++own, ++name)
        if (std::tolower(static_cast<unsigned char>(*own)) != std::tolower(static_cast<unsigned char>(*name))) return false;
    // Both names must end together, so a prefix does not match: "library_top" against "library"
    // stops with '_' left over and fails.
    return *own == '\0' && *name == '\0';
}

// The marker models' names: a badge, a guard, a legend, a regeneration shield.
bool IsMarkerModel(const QV::Lump* lump)
{
    // The lump itself must not be null here; the walk in MarkerFromLump checks that before each
    // call.
    const QV::Model* model = lump->object != nullptr ? lump->object->GetModel() : nullptr;
    if (model == nullptr) return false;
    const char* name = model->name;
    if (name == nullptr) return false;
    return std::strstr(name, "_badge_") != nullptr || std::strstr(name, "_guard_") != nullptr ||
           std::strstr(name, "_legend_") != nullptr || std::strstr(name, "_regen_") != nullptr;
}

// Needs both the land type and the basic supertype; an object whose type or supertype set is null
// counts as not basic.
bool IsBasicLand(const VOR::CObject& object)
{
    const VOR::CCardCharacteristics& c = const_cast<VOR::CObject&>(object).GetCharacteristics();
    return c.GetCardType() != nullptr && c.GetCardType()->HasType(VOR::CARD_TYPE_LAND) && c.GetSupertype() != nullptr &&
           c.GetSupertype()->HasSupertype(VOR::SUPERTYPE_BASIC);
}

} // namespace

// Gathers raw lump pointers, so the result has to be taken again when the scene's lumps are
// replaced. Without a board the result stays empty, and its null root makes every cast a miss.
PickScene PickSceneOf(DuelScene& scene, qvViewport* viewport)
{
    PickScene out;
    BoardScene* board = scene.Board();
    if (board == nullptr) return out;
    out.root = board->Root();
    out.overlay = board->Overlay();
    out.lifted = board->LiftedLump();
    out.liftedFrom = board->LiftedFrom();
    if (BoardMarkers* markers = scene.Markers())
        for (int32_t seat = 0; seat < 4; ++seat)
            out.libraries[size_t(seat)] = markers->Library(seat).Lump();
    if (BoardMarkers* markers = scene.Markers()) out.planeDeck = markers->PlaneDeck().Lump();
    ActivatorModel* activator = &scene.Activator();
    out.die = activator->Lump();
    out.viewport = viewport;
    // The callback keeps a raw pointer to the activator, so it must not be called once that
    // activator is gone.
    out.dieHighlight = [activator](bool on) { activator->SetHighlight(on); };
    return out;
}

ScenePickSources::ScenePickSources(CDuelPresentation& presentation, const GfxSettings* settings)
    : m_presentation(presentation), m_settings(settings)
{
    m_stackHover.reserve(16);
}

// The cache goes with the old scene because it holds lump pointers. The frame number does not
// change here, so a pick at the same point in the same frame would otherwise return a lump of the
// previous scene.
void ScenePickSources::SetScene(const PickScene& scene)
{
    m_scene = scene;
    m_cache = {};
}

// Advancing the frame number outdates both cached casts at once, so a cursor that rests still
// picks afresh when cards move beneath it.
void ScenePickSources::BeginFrame(const Seat& seat)
{
    m_seat = seat;
    ++m_frame;
}

// ---- rays ------------------------------------------------------------------------------------------

bool ScenePickSources::RayThrough(float x, float y, qvLumpRay& ray) const
{
    qvViewport* viewport = m_scene.viewport;
    if (m_scene.root == nullptr || viewport == nullptr || viewport->camera == nullptr) return false;
    const float pixel[2] = {x, y};
    qvV3 world;
    if (!qv_Viewport_ScreenToWorld(viewport, pixel, 1.0f, world)) return false;
    // The conversion works through the camera's world matrix; the point is taken back into the
    // camera's frame with it and carried into the root's space from the lumps' own matrices.
    qvM34 worldToCamera, cameraToRoot;
    qv_M34_Invert(viewport->camera->worldMatrix, worldToCamera);
    qv_Lump_GetRelativeMatrix(m_scene.root, viewport->camera, cameraToRoot);
    qvV3 local, through;
    qv_M34_TransformPoint(worldToCamera, world, local);
    qv_M34_TransformPoint(cameraToRoot, local, through);
    // The translation of the camera's matrix is the camera's own position in root space, where the
    // ray starts.
    ray.origin = cameraToRoot.P;
    // The direction is left unnormalised: distance 1 along the ray is the converted screen point,
    // and all hit distances are multiples of that length.
    ray.direction = {through.x - ray.origin.x, through.y - ray.origin.y, through.z - ray.origin.z};
    ray.unbounded = true;
    return ray.direction.x != 0.0f || ray.direction.y != 0.0f || ray.direction.z != 0.0f;
}

// Tests one lump and replaces best and bestDistance only when the hit is nearer. The matrix passed
// in is that of the lump's parent, since the lump's own matrix is multiplied in front of it here.
void ScenePickSources::CastLayer(QV::Lump* lump, const qvM34& parentToRoot, const qvLumpRay& ray, QV::Lump*& best,
                                 float& bestDistance)
{
    // The lump's own space: the ray's parameter is the same in every space the lumps' affine
    // matrices lead to, so the distances of the layers compare.
    qvM34 toRoot, fromRoot;
    qv_M34_MulInto(lump->matrix, parentToRoot, toRoot);
    qv_M34_Invert(toRoot, fromRoot);
    qvLumpRay local;
    qv_M34_TransformPoint(fromRoot, ray.origin, local.origin);
    qv_V3_MulRowM33(fromRoot, ray.direction, local.direction);
    // Once something was hit, only what lies nearer counts: the ray becomes the segment up to
    // the nearest hit, so the cast turns away the farther triangles early.
    const bool bounded = best != nullptr;
    // With a best hit at 8 the direction is made 8 times longer, so the segment ends at that hit.
    // A new hit at 0.5 of the segment then lies at 0.5 × 8 = 4 on the original ray, which is the
    // value compared and stored.
    if (bounded) {
        local.direction.x *= bestDistance;
        local.direction.y *= bestDistance;
        local.direction.z *= bestDistance;
    }
    local.unbounded = !bounded;
    qvLumpRayHit hit;
    if (!qv_Lump_IntersectRay(lump, local, nullptr, hit)) return;
    const float distance = bounded ? hit.distance * bestDistance : hit.distance;
    // On equal distances the earlier lump stays, so the order in which Cast visits the layers
    // decides ties.
    if (distance < bestDistance) {
        best = hit.lump;
        bestDistance = distance;
    }
}

// There are two cache slots, one for MARKER_MASK and one shared by every other mask. The pickers
// here use only MARKER_MASK and TABLE_MASK; a third mask would need a slot of its own, or it would
// be answered with the table's result.
QV::Lump* ScenePickSources::Cast(float x, float y, uint32_t mask, float* distance)
{
    CachedCast& cache = m_cache[mask == MARKER_MASK ? 1 : 0];
    // The coordinates are compared exactly, which suits several pickers asking about the same
    // cursor position within one frame.
    if (!(cache.valid && cache.frame == m_frame && cache.x == x && cache.y == y)) {
        // The entry is stored as a miss before the ray is built, so a failed conversion is
        // remembered too and not tried again this frame.
        cache = CachedCast{true, m_frame, x, y, nullptr, 0.0f};
        qvLumpRay ray;
        if (RayThrough(x, y, ray)) {
            QV::Lump* best = nullptr;
            float bestDistance = 3.4028235e38f;
            const qvM34 identity = qv_M34_Identity();
            for (QV::Lump* child = m_scene.root->child; child != nullptr; child = child->next) {
                const bool card = NameIs(child, CCard::LUMP_NAME);
                if (!card || (mask & (LAYER_CARDS | LAYER_MARKERS)) == 0) continue;
                if (child == m_scene.lifted) {
                    // Drawn nearer the camera, picked where it lies: its matrix undone, its table one put in.
                    qvM34 undo, toTable;
                    // CastLayer puts the lump's matrix M in front of what it is given, so passing
                    // M⁻¹ × liftedFrom leaves exactly liftedFrom as the lump's placement.
                    qv_M34_Invert(child->matrix, undo);
                    qv_M34_MulInto(undo, m_scene.liftedFrom, toTable);
                    CastLayer(child, toTable, ray, best, bestDistance);
                } else {
                    CastLayer(child, identity, ray, best, bestDistance);
                }
            }
            // The die is placed through its parent's matrix, so a die that hangs under no parent
            // is left out.
            if ((mask & LAYER_TABLE) != 0 && m_scene.die != nullptr && m_scene.die->parent != nullptr) {
                qvM34 parentToRoot;
                qv_Lump_GetRelativeMatrix(m_scene.root, m_scene.die->parent, parentToRoot);
                CastLayer(m_scene.die, parentToRoot, ray, best, bestDistance);
            }
            if ((mask & LAYER_TABLE) != 0 && m_scene.overlay != nullptr) {
                qvM34 overlayToRoot;
                qv_Lump_GetRelativeMatrix(m_scene.root, m_scene.overlay, overlayToRoot);
                // The one overlay matrix serves all the piles, so it holds only for those directly
                // under the overlay; a pile attached elsewhere is skipped.
                for (QV::Lump* library : m_scene.libraries)
                    if (library != nullptr && library->parent == m_scene.overlay)
                        CastLayer(library, overlayToRoot, ray, best, bestDistance);
                if (m_scene.planeDeck != nullptr && m_scene.planeDeck->parent == m_scene.overlay)
                    CastLayer(m_scene.planeDeck, overlayToRoot, ray, best, bestDistance);
            }
            cache.lump = best;
            cache.distance = best != nullptr ? bestDistance : 0.0f;
        }
    }
    // A miss also reports distance 0, so callers have to test the returned lump and not the
    // distance.
    if (distance != nullptr) *distance = cache.distance;
    return cache.lump;
}

// ---- lump walks --------------------------------------------------------------------------------------

CCard* ScenePickSources::CardFromLump(const QV::Lump* lump) const
{
    const QV::Lump* at = lump;
    while (at != nullptr && !NameIs(at, CCard::LUMP_NAME))
        at = at->parent;
    if (at == nullptr) return nullptr;
    // The name only shows that the lump is some card's root; the card itself is found by comparing
    // root pointers, and a root that no current card owns gives null.
    for (CCard* card : m_presentation.Cards())
        if (card->face != nullptr && card->face->root == at) return card;
    return nullptr;
}

// Starts at the lump that was hit, so a part beneath a marker model counts as that marker. The
// result is empty when the marker belongs to no known card, when the markerIndex callback is
// unset, or when it returns a negative index.
PickedMarker ScenePickSources::MarkerFromLump(const QV::Lump* lump) const
{
    const QV::Lump* at = lump;
    while (at != nullptr && !IsMarkerModel(at))
        at = at->parent;
    if (at == nullptr) return {};
    const CCard* card = CardFromLump(at);
    if (card == nullptr || !markerIndex) return {};
    const int32_t index = markerIndex(*card, at);
    if (index < 0) return {};
    return PickedMarker{card, index};
}

TableEntity* ScenePickSources::LibraryPileFromLump(const QV::Lump* lump) const
{
    // The pile's own lump or one under it (the top picture lies on the pile).
    while (lump != nullptr && !NameIs(lump, "library") && !NameIs(lump, "plane_deck"))
        lump = lump->parent;
    if (lump == nullptr) return nullptr;
    TableView& table = m_presentation.Table();
    // The name alone does not tell whose pile it is, so the lump is matched by pointer: first the
    // plane deck, then each seat's library. A seat without a player gives no pile.
    if (lump == m_scene.planeDeck) return table.FindPlaneDeck();
    for (int32_t seat = 0; seat < 4; ++seat) {
        if (m_scene.libraries[size_t(seat)] != lump) continue;
        const VOR::CPlayer* player = table.PlayerAtSeat(seat);
        return player != nullptr ? table.FindLibraryPile(*player) : nullptr;
    }
    return nullptr;
}

// ---- stack hover ---------------------------------------------------------------------------------

bool ScenePickSources::StackHovered(const CCard& card) const
{
    return std::find(m_stackHover.begin(), m_stackHover.end(), &card) != m_stackHover.end();
}

// Keeps each card in the list at most once, so calling it every frame does not make the list grow.
void ScenePickSources::RaiseStackHover(const CCard& card)
{
    if (!StackHovered(card)) m_stackHover.push_back(&card);
}

void ScenePickSources::LowerStackHover(CCard& card)
{
    m_stackHover.erase(std::remove(m_stackHover.begin(), m_stackHover.end(), &card), m_stackHover.end());
}

// Covers the entity's front card as well as its list, so no card of the stack stays hovered when
// another takes over.
void ScenePickSources::ClearStackHoverOf(const TableEntity& entity)
{
    if (entity.card != nullptr) LowerStackHover(*entity.card);
    for (CCard* card : entity.cards)
        if (card != nullptr) LowerStackHover(*card);
}

// ---- the table's rules for a card under the cursor ---------------------------------------------------

TableEntity* ScenePickSources::EntityForCard(CCard& card)
{
    TableView& table = m_presentation.Table();
    const VOR::CObject& object = card.Object();
    const int32_t zone = object.GetZone();
    VOR::CPlayer* owner = object.GetOwner();
    // A card shown as part of a pile stands for the whole pile of its owner. An exiled card that
    // has a parent object belongs to no pile here and picks nothing.
    if (card.GetFocusState() == FOCUS_STATE_PILE) {
        if (owner == nullptr) return nullptr;
        if (zone == VOR::ZONE_GRAVEYARD) return table.FindGraveyardPile(*owner);
        if (zone == VOR::ZONE_EXILE && object.GetParentObject() == nullptr) return table.FindExilePile(*owner);
        return nullptr;
    }
    if (card.GetFocusState() == FOCUS_STATE_BASIC_LAND && IsBasicLand(object)) return nullptr;
    TableEntity* entity = card.tableEntity;
    if (entity != nullptr && entity->kind == TableEntity::KIND_STACK_OTHER && entity->card != nullptr &&
        IsBasicLand(entity->card->Object())) {
        // Hover is cleared before Set, while the entity still names the card it showed until now.
        // Unlike the KIND_STACK branch, this one goes on to the zone check below.
        ClearStackHoverOf(*entity);
        entity->Set(&card, TableEntity::KIND_STACK_OTHER);
        RaiseStackHover(card);
    } else if (entity != nullptr && entity->kind == TableEntity::KIND_STACK) {
        ClearStackHoverOf(*entity);
        // Has to be read before Set puts the new card in.
        entity->previousCard = entity->card;
        entity->Set(&card, TableEntity::KIND_STACK);
        RaiseStackHover(card);
        return entity;
    }
    if (zone == VOR::ZONE_LIBRARY || zone == VOR::ZONE_EXILE || zone == VOR::ZONE_GRAVEYARD) {
        if (owner == nullptr) return nullptr;
        TableEntity* pile = zone == VOR::ZONE_LIBRARY ? table.FindLibraryPile(*owner)
                            : zone == VOR::ZONE_EXILE ? table.FindExilePile(*owner)
                                                      : table.FindGraveyardPile(*owner);
        // All three kinds of pile must be in the LIBRARY_ZOOMABLE display state to be picked, not
        // only the library.
        return pile != nullptr && pile->GetDisplayState() == TableEntity::LIBRARY_ZOOMABLE ? pile : nullptr;
    }
    return entity;
}

// ---- the pickers -----------------------------------------------------------------------------------

const Hotspot* ScenePickSources::HotspotAt(float x, float y)
{
    return m_settings != nullptr ? m_settings->FindHotspotAt(x, y) : nullptr;
}

// Markers are picked only while the seat is busyLarge, just when TableEntityAt and DieAt return
// nothing, so the two kinds of pick exclude each other.
PickedMarker ScenePickSources::MarkerAt(float x, float y)
{
    if (!m_seat.busyLarge) return {};
    return MarkerFromLump(Cast(x, y, MARKER_MASK));
}

// A shown row counts when it is the seat's own, belongs to another team, or its player's kind is
// not 0. A teammate's row of kind 0 therefore does not count.
bool ScenePickSources::RowCounts(const CardRow& row) const
{
    if (!row.shown || row.player == nullptr) return false;
    const VOR::CPlayer* me = m_seat.player;
    return row.player == me || (me != nullptr && row.player->GetTeam() != me->GetTeam()) || row.player->GetKind() != 0;
}

// The order of the tests matters: the clash area comes first, then the browser of a seat that is
// not busy, then a busy seat, which may take any card, and last the hands. A busy seat in the
// browser area thus is not held to its browser row.
VOR::CObject* ScenePickSources::RowCardAt(float x, float y)
{
    // The rows are drawn as card lumps: the ray finds the card drawn on top under the cursor.
    CCard* card = CardFromLump(Cast(x, y, TABLE_MASK));
    if (card == nullptr) return nullptr;
    VOR::CObject& object = card->Object();
    TableView& table = m_presentation.Table();
    if (m_seat.focusArea == AREA_CLASH) {
        const int32_t combat = object.GetCombatState();
        return combat == 1 || combat == 2 || combat == 3 ? &object : nullptr;
    }
    if (m_seat.focusArea == AREA_BROWSER && !m_seat.busy) {
        if (m_seat.seat < 0) return nullptr;
        const CardRow& row = table.GetBrowserRow(m_seat.seat);
        const auto& cards = row.Cards();
        return std::find(cards.begin(), cards.end(), card) != cards.end() ? &object : nullptr;
    }
    if (m_seat.busy) return &object;
    if (object.GetZone() != VOR::ZONE_HAND) return nullptr;
    // A hand card counts in a row that counts; a fanned hand with no row shown is the viewing
    // seat's own.
    bool inShownRow = false;
    for (int32_t seat = 0; seat < TableView::SEATS; ++seat) {
        const CardRow& row = table.GetHandRow(seat);
        const auto& cards = row.Cards();
        if (std::find(cards.begin(), cards.end(), card) == cards.end()) continue;
        if (RowCounts(row)) return &object;
        inShownRow = inShownRow || row.shown;
    }
    // A card found only in a shown row that does not count gives null, even if the seat's player
    // owns it.
    return !inShownRow && object.GetOwner() == m_seat.player ? &object : nullptr;
}

// A hit that belongs to no card can still be a library or the plane deck; anything else, such as
// the die, ends as null.
TableEntity* ScenePickSources::TableEntityAt(float x, float y)
{
    if (m_seat.busyLarge) return nullptr;
    QV::Lump* lump = Cast(x, y, TABLE_MASK);
    if (lump == nullptr) return nullptr;
    CCard* card = CardFromLump(lump);
    if (card == nullptr) return LibraryPileFromLump(lump);
    return EntityForCard(*card);
}

// Uses the same cached cast as TableEntityAt, so a card lying in front of the die hides it.
bool ScenePickSources::DieAt(float x, float y)
{
    if (m_seat.busyLarge) return false;
    for (const QV::Lump* at = Cast(x, y, TABLE_MASK); at != nullptr; at = at->parent)
        if (NameIs(at, ActivatorModel::LUMP_NAME)) return true;
    return false;
}

void ScenePickSources::SetDieHighlight(bool on)
{
    // The callback is empty until a scene with a board has been set.
    if (m_scene.dieHighlight) m_scene.dieHighlight(on);
}

} // namespace GFX

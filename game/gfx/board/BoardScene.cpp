#include "game/gfx/board/BoardScene.h"

#include "game/gfx/DuelPresentation.h"
#include "game/gfx/board/BoardResources.h"
#include "game/gfx/board/Card.h"
#include "game/gfx/board/CardFace.h"
#include "game/gfx/board/CoinToss.h"

#include "engine/maths/Quaternion.h"
#include "engine/render/Material.h"
#include "engine/render/ModelGroup.h"
#include "engine/scene/Camera.h"
#include "engine/scene/Lump.h"
#include "engine/scene/LumpChanges.h"
#include "engine/scene/Model.h"
#include "engine/scene/ModelData.h"
#include "rules/duel/Object.h"
#include "rules/duel/ZoneContainers.h"

#include <algorithm>
#include <cmath>

namespace GFX {

namespace {

// The board's root lump. Its tree is tracked: every writer of the board's lumps (the scene, the
// faces, markers, arrows, cameras, effects and the engine's animation players) tells its
// changes through the lump setters, so a kept capture of the duel's view reads no lump while
// none was told.
QV::Lump* NewBoardRoot()
{
    QV::Lump* root = qv_Lump_New("board");
    qv_Lump_TrackChanges(root, true);
    return root;
}

constexpr const char* TABLE_MODEL = "\\Art_Assets\\Models\\table\\table";
constexpr const char* TABLE_FELT = "\\Art_Assets\\textures\\table_felt";
constexpr const char* COIN_MODEL = "\\Art_Assets\\Models\\coin\\coin1";
constexpr const char* COIN_FOLDER = "\\Art_Assets\\Models\\coin";

// A seat's turn about the vertical axis by its camera angle in degrees, as the layout file gives
// the angles: a seat's inward direction (its Z row) is (-sin, 0, cos), so the seat at +x with 90
// and the one at -x with 270 both face the middle.
qvM34 TurnY(float degrees)
{
    const float r = degrees * 3.14159265f / 180.0f;
    const float c = std::cos(r), s = std::sin(r);
    qvM34 m = qv_M34_Identity();
    m.X = {c, 0.0f, s};
    m.Z = {-s, 0.0f, c};
    return m;
}

} // namespace

qvM34 BoardScene::Blend(const qvM34& from, const qvM34& to, float t)
{
    qvQuat a, b, turn;
    qv_M34_ToQuat(from, a);
    qv_M34_ToQuat(to, b);
    qv_Quat_Slerp(a, b, t, turn);
    qvM34 m = qv_M34_Identity();
    qv_Quat_ToM34(turn, m);
    m.P = {from.P.x + (to.P.x - from.P.x) * t, from.P.y + (to.P.y - from.P.y) * t, from.P.z + (to.P.z - from.P.z) * t};
    return m;
}

BoardScene::BoardScene(BoardResources& resources, const TableLayoutKind& layout)
    : m_resources(resources), m_layout(layout)
{
    m_flights.reserve(8); // a card a seat, and those on their way back
}

BoardScene::~BoardScene()
{
    if (m_root == nullptr)
        return;
    // The table is the loader's, the cards are the faces' and the coin is the coin toss's: only
    // the cameras and the overlay (its markers gone before it) go with the root.
    for (QV::Lump* child = m_root->child; child != nullptr;) {
        QV::Lump* next = child->next;
        if (std::find(m_eyes.begin(), m_eyes.end(), child) == m_eyes.end() && child != m_overlay)
            qv_Lump_Detach(child);
        child = next;
    }
    qv_Lump_Destroy(m_root);
    if (m_felt != nullptr)
        qv_Material_Release(m_felt);
    for (auto& [name, material] : m_painted)
        qv_Material_Release(material);
}

void BoardScene::PaintModel(QV::Lump* lump, const std::string& folder, const std::vector<std::string>& byGroup)
{
    for (QV::Lump* l = lump; l != nullptr; l = qv_Lump_NextInTree(l, lump)) {
        QV::Model* model = l->object != nullptr ? l->object->GetModel() : nullptr;
        if (model == nullptr || model->prep == nullptr)
            continue;
        size_t index = 0;
        for (qvModelGroup& group : model->prep->material_groups) {
            QV::Material* old = group.material;
            // A model file read without its material library keeps no names: the caller's, by
            // group, stand in.
            const char* name = old != nullptr ? old->baseName() : nullptr;
            if ((name == nullptr || *name == '\0') && index < byGroup.size())
                name = byGroup[index].c_str();
            ++index;
            if (name == nullptr || *name == '\0')
                continue;
            const std::string path = folder + "\\" + name;
            auto it = m_painted.find(path);
            if (it == m_painted.end()) {
                auto* painted = new QV::Material(name, m_resources.Image(m_resources.LoadImage(path)));
                painted->drawFlags |= QV_MDF_DOUBLE_SIDED;
                qv_Material_Rebuild(painted, QV_MATERIAL_REBUILD_ALL);
                it = m_painted.emplace(path, painted).first;
            }
            if (it->second != old) {
                // This group alone (a replace by material would take every unnamed group). The
                // group's reference is taken as the model takes its groups' references (the
                // model's material hooks), so that the model's release gives it back.
                qv_Material_AddRefHook(it->second);
                qv_Material_ReleaseHook(old);
                group.material = it->second;
            }
        }
    }
}

void BoardScene::SetFieldOfView(float degrees)
{
    m_fieldOfView = std::isfinite(degrees) && degrees > 0.0f && degrees < 180.0f ? degrees : CAMERA_FIELD_OF_VIEW;
}

bool BoardScene::LoadCoin(CoinToss& coin, int32_t seat, std::string& why)
{
    if (m_root == nullptr)
        m_root = NewBoardRoot();
    int32_t error = 0;
    QV::Lump* lump = m_resources.TakeLump(m_resources.LoadModel(COIN_MODEL, error));
    if (lump == nullptr) {
        why = std::string("no coin model ") + COIN_MODEL + " (error " + std::to_string(error) + ")";
        return false;
    }
    PaintModel(lump, COIN_FOLDER, {"coin1_heads", "coin1_tails"});
    coin.AttachModel(lump, m_root);
    coin.camera = m_eyes[size_t(seat & 3)] != nullptr ? &m_eyes[size_t(seat & 3)]->matrix : nullptr;
    return true;
}

bool BoardScene::Load(std::string& why)
{
    if (m_root == nullptr)
        m_root = NewBoardRoot();
    int32_t error = 0;
    m_table = m_resources.Lump(m_resources.LoadModel(TABLE_MODEL, error));
    if (m_table == nullptr) {
        why = std::string("no table model ") + TABLE_MODEL + " (error " + std::to_string(error) + ")";
        return false;
    }
    qv_Lump_Attach(m_table, m_root); // the loader's lump, taken off again before the root goes
    // The table's model names its material only: it is drawn with the felt.
    if (m_felt == nullptr) {
        m_felt = new QV::Material("table_felt", m_resources.Image(m_resources.LoadImage(TABLE_FELT)));
        m_felt->drawFlags |= QV_MDF_DOUBLE_SIDED;
        qv_Material_Rebuild(m_felt, QV_MATERIAL_REBUILD_ALL);
    }
    for (QV::Lump* l = m_table; l != nullptr; l = qv_Lump_NextInTree(l, m_table))
        if (QV::Model* model = l->object != nullptr ? l->object->GetModel() : nullptr)
            if (model->prep != nullptr)
                for (qvModelGroup& group : model->prep->material_groups)
                    if (group.material != m_felt)
                        qv_Lump_ReplaceMaterial(l, group.material, m_felt);
    if (m_overlay == nullptr) {
        m_overlay = qv_Lump_New("board_overlay");
        qv_Lump_AttachLast(m_overlay, m_root);
    }
    for (size_t seat = 0; seat < m_eyes.size(); ++seat) {
        const SeatLayout& at = m_layout.seats[seat];
        QV::Lump* eye = qv_Lump_New("duel_camera");
        QV::Camera* camera = qv_Camera_CreateObject(m_fieldOfView);
        qv_Lump_SetObject(eye, camera);
        qv_Camera_SetNearFar(camera, 0.5f, 60.0f);
        // Behind the seat and above it, looking down at 50 degrees over the seat's half.
        const qvM34 turn = TurnY(float(at.cameraAngle));
        const float pitch = 50.0f * 3.14159265f / 180.0f;
        qvM34 look = qv_M34_Identity();
        look.Y = {0.0f, std::cos(pitch), std::sin(pitch)};
        look.Z = {0.0f, -std::sin(pitch), std::cos(pitch)};
        qvM34 placed;
        qv_M34_MulInto(look, turn, placed);
        const qvV3 back = {-turn.Z.x * 4.2f, 7.4f, -turn.Z.z * 4.2f};
        placed.P = {at.anchor.x + back.x, at.anchor.y + back.y, at.anchor.z + back.z};
        qv_Lump_SetMatrix(eye, placed);
        qv_Lump_AttachLast(eye, m_root);
        m_eyes[seat] = eye;
        m_cameras[seat] = camera;
    }
    return true;
}

qvM34 BoardScene::CardMatrix(const CCard& card, const TableLayoutKind& layout)
{
    const CardPlacement& table = card.placements[CCard::TABLE_PLACEMENT];
    const int32_t seat = table.seat >= 0 && table.seat < 4 ? table.seat : 0;
    float angle = float(layout.seats[size_t(seat)].cameraAngle);
    const VOR::CObject& object = card.Object();
    if (object.IsTapped())
        angle -= 90.0f; // a quarter turn clockwise as its seat sees it: the top to the seat's right
    // A plane or a phenomenon is a landscape card: its face is laid out landscape (CardFaces), so
    // it lies and is held up as every card is, its long side across the seat's view.
    // Flat, face up: the face's -Z turns to +Y, its top to the seat's far side.
    qvM34 flat = qv_M34_Identity();
    flat.Y = {0.0f, 0.0f, 1.0f};
    flat.Z = {0.0f, -1.0f, 0.0f};
    qvM34 m;
    qv_M34_MulInto(flat, TurnY(angle), m);
    const qvV3 at = CardTablePoint(card, layout);
    m.P = {at.x, at.y + CARD_LIFT, at.z};
    return m;
}

qvM34 BoardScene::FanMatrix(int32_t index, int32_t count, const qvM34& camera)
{
    // From the middle of the fan: the card's turn about the camera's axis and its place on the arc.
    const float from = float(index) - 0.5f * float(count - 1);
    const float r = -from * FAN_DEGREES * 3.14159265f / 180.0f;
    const float c = std::cos(r), s = std::sin(r);
    qvM34 local = qv_M34_Identity();
    local.X = {c, s, 0.0f};
    local.Y = {-s, c, 0.0f};
    local.P = {from * FAN_SPACING, -FAN_DROP - 0.012f * from * from, FAN_DISTANCE - 0.004f * float(index)};
    qvM34 m;
    qv_M34_MulInto(local, camera, m);
    return m;
}

qvM34 BoardScene::StackMatrix(int32_t index, int32_t seat, const TableLayoutKind& layout)
{
    qvM34 flat = qv_M34_Identity();
    flat.Y = {0.0f, 0.0f, 1.0f};
    flat.Z = {0.0f, -1.0f, 0.0f};
    qvM34 m;
    qv_M34_MulInto(flat, TurnY(float(layout.seats[size_t(seat & 3)].cameraAngle)), m);
    const qvV3 at = StackTablePoint(index, layout);
    m.P = {at.x, CARD_LIFT + STACK_LIFT * float(index + 1), at.z};
    return m;
}

qvM34 BoardScene::RecentlyPlayedMatrix(const qvM34& camera)
{
    qvM34 local = qv_M34_Identity();
    local.P = {RECENT_SIDE, RECENT_RISE, RECENT_DISTANCE};
    qvM34 m;
    qv_M34_MulInto(local, camera, m);
    return m;
}

qvM34 BoardScene::ZoomMatrix(const qvM34& camera)
{
    qvM34 local = qv_M34_Identity();
    local.P = {0.0f, ZOOM_RISE, ZOOM_DISTANCE};
    qvM34 m;
    qv_M34_MulInto(local, camera, m);
    return m;
}

qvM34 BoardScene::HoverMatrix(const qvM34& camera, const qvV3& at, float distance)
{
    const qvV3 eye = camera.P;
    const qvV3 way = {at.x - eye.x, at.y - eye.y, at.z - eye.z};
    const float length = std::sqrt(way.x * way.x + way.y * way.y + way.z * way.z);
    const float t = length > distance && length > 0.0f ? distance / length : 1.0f;
    qvM34 m = camera;
    m.P = {eye.x + way.x * t, eye.y + way.y * t, eye.z + way.z * t};
    return m;
}

qvM34 BoardScene::FlightMatrix(const qvM34& from, const qvM34& to, float t)
{
    qvM34 m = Blend(from, to, t);
    m.P.y += FLIGHT_ARC * std::sin(3.14159265f * std::clamp(t, 0.0f, 1.0f));
    return m;
}

void BoardScene::Update(const CDuelPresentation& presentation)
{
    if (m_root == nullptr)
        return;
    for (auto& hand : m_hands)
        hand.clear();
    m_stack.clear();
    m_flights.clear();
    m_zoomed.clear();
    m_wasLifted = m_lifted;
    m_wasLiftedPlaced = false;
    m_lifted = nullptr; // every table card is placed afresh below
    m_tail.clear();
    m_gatheringTail = true;
    // The recently played cards: the card each viewing seat is shown sets out towards it; a card
    // no longer shown to its seat sets out back. Each leg starts where the card was drawn last.
    std::array<CCard*, 4> presented = {};
    for (size_t seat = 0; seat < presented.size(); ++seat)
        if (((m_viewingSeats >> seat) & 1u) != 0 && m_eyes[seat] != nullptr)
            if (const VOR::CObject* object = presentation.Settings().GetPresentedCard(int32_t(seat)))
                presented[seat] = presentation.FindCard(*object);
    for (CCard* card : presentation.Cards()) {
        const CCard::RecentlyPlayedDisplay& shown = card->RecentlyPlayed();
        if (shown.shown && !shown.leaving && card->face != nullptr && card->face->root != nullptr &&
            (shown.seat < 0 || shown.seat > 3 || presented[size_t(shown.seat)] != card)) {
            card->face->flightFrom = card->face->root->matrix;
            card->LeaveRecentlyPlayed();
        }
    }
    for (size_t seat = 0; seat < presented.size(); ++seat) {
        CCard* card = presented[seat];
        if (card == nullptr || card->face == nullptr || card->face->root == nullptr)
            continue;
        const CCard::RecentlyPlayedDisplay& shown = card->RecentlyPlayed();
        if (!shown.shown || shown.leaving || shown.seat != int32_t(seat)) {
            card->face->flightFrom = card->face->root->matrix;
            card->ShowRecentlyPlayed(int32_t(seat));
        }
    }
    // The top slot of each seat's graveyard and exile: only that card of a pile is drawn.
    std::array<std::array<int32_t, 2>, 4> top;
    for (auto& seat : top)
        seat.fill(-1);
    for (CCard* card : presentation.Cards()) {
        const CardPlacement& table = card->placements[CCard::TABLE_PLACEMENT];
        if (!table.set || table.seat < 0 || table.seat > 3)
            continue;
        const size_t seat = size_t(table.seat);
        const int32_t zone = card->Object().GetZone();
        if (zone == VOR::ZONE_HAND && ((m_viewingSeats >> seat) & 1u) != 0 && m_eyes[seat] != nullptr)
            m_hands[seat].push_back(card);
        else if (zone == VOR::ZONE_STACK)
            m_stack.push_back(card);
        else if (zone == VOR::ZONE_GRAVEYARD || zone == VOR::ZONE_EXILE) {
            int32_t& slot = top[seat][zone == VOR::ZONE_GRAVEYARD ? 0 : 1];
            slot = std::max(slot, card->slot);
        }
    }
    // Faces without depth order are drawn in tree order: the table's cards, the markers over
    // them, then the hands and the stack, each in its order (moved to the end every frame).
    // A card that has just left a fan slides from where the fan drew it: its matrix runs from the
    // fan's to its place as its move runs, and follows the place alone once the move is over.
    auto show = [this](CCard& card, const qvM34& matrix, bool drawn, bool last, bool inFan) {
        if (card.RecentlyPlayed().shown) {
            m_flights.push_back({&card, matrix}); // drawn on its way, over everything
            return;
        }
        CardFace* face = card.face;
        if (last)
            PlaceLast(face->root);
        else if (face->root->parent != m_root)
            qv_Lump_AttachLast(face->root, m_root);
        if (inFan) {
            face->fanned = true;
            face->leavingFan = false;
            qv_Lump_SetMatrix(face->root, matrix);
        } else {
            if (face->fanned) {
                face->leavingFan = true;
                face->fanMatrix = face->root->matrix;
            }
            face->fanned = false;
            if (face->leavingFan && (!drawn || !card.IsMoving()))
                face->leavingFan = false;
            const qvM34 place = face->leavingFan ? Blend(face->fanMatrix, matrix, card.MoveFraction()) : matrix;
            if (face->root == m_wasLifted) {
                m_wasLiftedPlace = place; // lifted again below, or put down there
                m_wasLiftedPlaced = true;
            } else {
                qv_Lump_SetMatrix(face->root, place);
            }
        }
        // A payment source the preview marked this frame is drawn with its mark.
        const bool paying = card.payment == 1;
        if (drawn != face->onTable || paying != face->paymentShown) {
            face->onTable = drawn;
            face->paymentShown = paying;
            if (card.FaceBuilder() != nullptr)
                card.FaceBuilder()->UpdateLook(card);
        }
    };
    for (CCard* card : presentation.Cards()) {
        CardFace* face = card->face;
        if (face == nullptr || face->root == nullptr)
            continue;
        const CardPlacement& table = card->placements[CCard::TABLE_PLACEMENT];
        const int32_t zone = card->Object().GetZone();
        const bool placed = table.set && table.seat >= 0 && table.seat <= 3;
        if (placed && (zone == VOR::ZONE_STACK || (zone == VOR::ZONE_HAND && ((m_viewingSeats >> table.seat) & 1u) != 0 &&
                                                   m_eyes[size_t(table.seat)] != nullptr)))
            continue; // placed below
        // The plane deck's cards lie face down under the active plane: out of the tree, neither
        // drawn nor picked (the rules show planes to everyone).
        if (zone == VOR::ZONE_PLANE_DECK) {
            if (face->root->parent == m_root)
                qv_Lump_Detach(face->root);
            continue;
        }
        bool drawn = placed && zone != VOR::ZONE_LIBRARY;
        // Of a pile only its top card, and a card on its way onto the pile.
        if (drawn && (zone == VOR::ZONE_GRAVEYARD || zone == VOR::ZONE_EXILE))
            drawn = card->slot >= top[size_t(table.seat)][zone == VOR::ZONE_GRAVEYARD ? 0 : 1] || card->IsMoving();
        // Zoomed for a seat someone looks through: held before that seat's camera, placed below.
        const CardPlacement& zoom = card->placements[CCard::ZOOM_PLACEMENT];
        if (drawn && zoom.set && zoom.seat >= 0 && zoom.seat <= 3 && ((m_viewingSeats >> zoom.seat) & 1u) != 0 &&
            m_eyes[size_t(zoom.seat)] != nullptr && !card->RecentlyPlayed().shown) {
            m_zoomed.emplace_back(card, zoom.seat);
            continue;
        }
        show(*card, CardMatrix(*card, m_layout), drawn, false, false);
    }
    if (m_overlay != nullptr)
        PlaceLast(m_overlay);
    auto bySlot = [](const CCard* a, const CCard* b) {
        return a->slot != b->slot ? a->slot < b->slot : a->Object().GetId() < b->Object().GetId();
    };
    for (size_t seat = 0; seat < m_hands.size(); ++seat) {
        std::vector<CCard*>& hand = m_hands[seat];
        std::sort(hand.begin(), hand.end(), bySlot);
        const qvM34& eye = m_eyes[seat]->matrix;
        CCard* selected = nullptr;
        qvM34 selectedAt = {};
        for (size_t i = 0; i < hand.size(); ++i) {
            if (hand[i]->face == nullptr || hand[i]->face->root == nullptr)
                continue;
            qvM34 at = FanMatrix(int32_t(i), int32_t(hand.size()), eye);
            if (hand[i] == m_selected[seat]) {
                // Drawn after the rest of the fan, raised in it or held up when zoomed.
                if (m_selectedZoomed[seat]) {
                    at = ZoomMatrix(eye);
                } else {
                    at.P = {at.P.x + eye.Y.x * RAISE_UP - eye.Z.x * RAISE_NEARER,
                            at.P.y + eye.Y.y * RAISE_UP - eye.Z.y * RAISE_NEARER,
                            at.P.z + eye.Y.z * RAISE_UP - eye.Z.z * RAISE_NEARER};
                }
                selected = hand[i];
                selectedAt = at;
                continue;
            }
            show(*hand[i], at, true, true, true);
        }
        if (selected != nullptr)
            show(*selected, selectedAt, true, true, true);
    }
    // The stack from the bottom: the spell that went there first lies lowest.
    std::sort(m_stack.begin(), m_stack.end(), [](const CCard* a, const CCard* b) { return StackedBefore(*a, *b); });
    for (size_t i = 0; i < m_stack.size(); ++i)
        if (m_stack[i]->face != nullptr && m_stack[i]->face->root != nullptr)
            show(*m_stack[i], StackMatrix(int32_t(i), m_stack[i]->placements[CCard::TABLE_PLACEMENT].seat, m_layout),
                 true, true, false);
    // The zoomed table cards over the hands and the stack.
    for (const auto& [card, seat] : m_zoomed)
        show(*card, ZoomMatrix(m_eyes[size_t(seat)]->matrix), true, true, false);
    // Last, the recently played cards on their ways or held before their seats.
    for (const Flight& flight : m_flights) {
        CCard& card = *flight.card;
        CardFace* face = card.face;
        const CCard::RecentlyPlayedDisplay& shown = card.RecentlyPlayed();
        const QV::Lump* eye = m_eyes[size_t(shown.seat & 3)];
        const qvM34 seatPlace = eye != nullptr ? RecentlyPlayedMatrix(eye->matrix) : flight.place;
        const float t = card.FlightFraction();
        qvM34 matrix = seatPlace;
        if (shown.leaving)
            matrix = FlightMatrix(face->flightFrom, flight.place, t);
        else if (card.IsFlying())
            matrix = FlightMatrix(face->flightFrom, seatPlace, t);
        PlaceLast(face->root);
        qv_Lump_SetMatrix(face->root, matrix);
        face->fanned = false;
        face->leavingFan = false;
        if (!face->onTable || face->paymentShown) {
            face->onTable = true;
            face->paymentShown = false;
            if (card.FaceBuilder() != nullptr)
                card.FaceBuilder()->UpdateLook(card);
        }
    }
    LiftHovered();
    if (m_wasLifted != nullptr && m_wasLifted != m_lifted && m_wasLiftedPlaced)
        qv_Lump_SetMatrix(m_wasLifted, m_wasLiftedPlace);
    m_wasLifted = nullptr;
    m_gatheringTail = false;
    AttachTail();
}

void BoardScene::PlaceLast(QV::Lump* lump)
{
    if (m_gatheringTail)
        m_tail.push_back(lump);
    else
        qv_Lump_AttachLast(lump, m_root);
}

void BoardScene::AttachTail()
{
    size_t children = 0;
    for (const QV::Lump* child = m_root->child; child != nullptr; child = child->next)
        ++children;
    bool standing = children >= m_tail.size();
    if (standing) {
        const QV::Lump* child = m_root->child;
        for (size_t skip = children - m_tail.size(); skip > 0; --skip)
            child = child->next;
        for (const QV::Lump* lump : m_tail) {
            if (child != lump) {
                standing = false;
                break;
            }
            child = child->next;
        }
    }
    if (!standing)
        for (QV::Lump* lump : m_tail)
            qv_Lump_AttachLast(lump, m_root);
    m_tail.clear();
}

void BoardScene::SetHovered(int32_t seat, const CCard* card)
{
    const size_t at = size_t(seat & 3);
    if (m_hovered[at] == card && (card == nullptr || (card->face != nullptr && card->face->root == m_lifted)))
        return;
    if (m_lifted != nullptr)
        qv_Lump_SetMatrix(m_lifted, m_liftedFrom);
    m_lifted = nullptr;
    m_hovered[at] = card;
    LiftHovered();
}

void BoardScene::LiftHovered()
{
    if (m_root == nullptr || m_lifted != nullptr)
        return;
    for (size_t seat = 0; seat < m_hovered.size(); ++seat) {
        const CCard* card = m_hovered[seat];
        if (card == nullptr || m_eyes[seat] == nullptr || card->face == nullptr || card->face->root == nullptr)
            continue;
        const CardFace& face = *card->face;
        const int32_t zone = card->Object().GetZone();
        // Only a card lying on the table: not one in a fan, in flight, zoomed or on the stack.
        if (face.root->parent != m_root || !face.onTable || face.fanned || card->RecentlyPlayed().shown ||
            card->placements[CCard::ZOOM_PLACEMENT].set ||
            (zone != VOR::ZONE_BATTLEFIELD && zone != VOR::ZONE_ACTIVE_PLANES))
            continue;
        m_liftedFrom = face.root == m_wasLifted && m_wasLiftedPlaced ? m_wasLiftedPlace : face.root->matrix;
        qv_Lump_SetMatrix(face.root, HoverMatrix(m_eyes[seat]->matrix, m_liftedFrom.P, HOVER_DISTANCE));
        PlaceLast(face.root);
        m_lifted = face.root;
        return;
    }
}

const std::vector<CCard*>& BoardScene::Hand(int32_t seat) const { return m_hands[size_t(seat & 3)]; }

void BoardScene::DetachCards(const CDuelPresentation& presentation)
{
    for (CCard* card : presentation.Cards())
        if (card->face != nullptr && card->face->root != nullptr && card->face->root->parent == m_root)
            qv_Lump_Detach(card->face->root);
}

} // namespace GFX

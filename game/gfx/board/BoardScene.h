// BoardScene: the table the duel's cards lie on: a scene root with the table felt, the duel
// camera of each seat (on its anchor, turned by its camera angle, looking down over the table),
// and each frame every card face placed from its model: flat on the table, turned to its seat,
// a quarter turn when tapped, an attacker pushed towards the middle; library cards are under
// their pile and not drawn, of a graveyard or exile only the top card is, the plane deck's cards
// are out of the tree and the active planes lie face up where the deck lies; the hand of a seat
// someone looks through fans out in that seat's duel camera's frame, and a card leaving it slides
// from where the fan drew it; spells on the stack lie in the stack column, the latest on top;
// the card another player played that a viewing seat is shown (the settings' presentedCard) flies
// from where it was drawn to that seat's recently-played place before its camera, is held there,
// and flies back to its place on the table once the seat lets it go, drawn over everything.
// A table card a viewing seat zooms (its zoom placement set for the seat) is held up before that
// seat's camera, large and upright, over the hands; the table card a seat's pointer rests on is
// drawn nearer that seat's camera on the line from the camera through its place, upright, so it
// stays under the pointer and reads at any distance (the pick still finds it where it lies).
// The presentation moves the models; this only follows them (BoardMarkers adds the reticules,
// counters, piles and player spots; the board's arrow pool the targeting arrows).
//
// What a caller must know:
// - Load after MountBoardArt; the faces come from the CardFaces builder the scene installs.
// - Update once a frame after the presentation's update; it allocates nothing.
// - The scene owns its root and cameras; the table lump stays the loader's and the card lumps
//   the faces' (each is taken off the root before the root goes). Destroy it before the loader.
#pragma once

#include "game/gfx/board/TablePlaces.h"
#include "game/gfx/settings/TableLayout.h"

#include "engine/maths/Matrix.h"

#include <array>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace QV {
class Camera;
class Lump;
class Material;
} // namespace QV

namespace GFX {

class BoardResources;
class CCard;
class CoinToss;
class CDuelPresentation;

class BoardScene {
public:
    static constexpr float CAMERA_FIELD_OF_VIEW = 45.0f;
    static constexpr float CARD_LIFT = 0.004f;                     // above the felt
    static constexpr float ATTACK_FORWARD = ::GFX::ATTACK_FORWARD; // an attacker stands this far nearer the middle
    // A hand's fan, in its duel camera's frame: this far before the camera and below its axis,
    // cards this far apart, each turned this many degrees from the next.
    static constexpr float FAN_DISTANCE = 3.2f;
    static constexpr float FAN_DROP = 0.95f;
    static constexpr float FAN_SPACING = 0.34f;
    static constexpr float FAN_DEGREES = 5.0f;
    // The stack column: each spell this much higher and this much nearer seat 0 than the one under it.
    static constexpr float STACK_LIFT = 0.03f;
    static constexpr float STACK_STEP = ::GFX::STACK_STEP;
    // The recently played card's place before the seat it is shown to: this far before the
    // seat's duel camera, this far right of and above its axis, facing it upright; on its way
    // there and back it rises this far above the straight line at the way's middle.
    static constexpr float RECENT_DISTANCE = 2.3f;
    static constexpr float RECENT_SIDE = 0.8f;
    static constexpr float RECENT_RISE = 0.1f;
    static constexpr float FLIGHT_ARC = 0.6f;
    // A zoomed table card's place before its seat's camera: this far before it and this far
    // above its axis. A hovered table card farther than HOVER_DISTANCE from the camera is drawn
    // that far from it (nearer ones stay where they lie).
    static constexpr float ZOOM_DISTANCE = 2.0f;
    static constexpr float ZOOM_RISE = 0.08f;
    static constexpr float HOVER_DISTANCE = 3.0f;
    // The selected card of a fanned hand the seat is looking through stands this much higher in
    // the fan and this much nearer its camera, over its neighbours.
    static constexpr float RAISE_UP = 0.3f;
    static constexpr float RAISE_NEARER = 0.1f;

    BoardScene(BoardResources& resources, const TableLayoutKind& layout);
    ~BoardScene();
    BoardScene(const BoardScene&) = delete;
    BoardScene& operator=(const BoardScene&) = delete;

    // The seats' cameras' field of view in degrees (the card layout's FIELD_OF_VIEW_16_9), set
    // before Load; a value outside (0, 180) keeps CAMERA_FIELD_OF_VIEW.
    void SetFieldOfView(float degrees);
    float FieldOfView() const { return m_fieldOfView; }
    // The table and the seats' cameras; false with the reason when the table model is missing.
    bool Load(std::string& why);
    void Update(const CDuelPresentation& presentation);
    // The card a seat's pointer rests on (null: none): a table card drawn on the table is drawn
    // nearer the seat's camera from now on (at once, not only from the next Update); the card
    // it replaces goes back to its place. Hand, stack and zoomed cards are left as they are.
    void SetHovered(int32_t seat, const CCard* card);
    const CCard* Hovered(int32_t seat) const { return m_hovered[size_t(seat & 3)]; }
    // The selected card of a seat's fanned hand (null: none), from the next Update on: raised in
    // the fan, or held where a zoomed table card is when zoomed.
    void SetSelectedInHand(int32_t seat, const CCard* card, bool zoomed)
    {
        m_selected[size_t(seat & 3)] = card;
        m_selectedZoomed[size_t(seat & 3)] = zoomed;
    }
    // The lump drawn nearer a camera for the pointer and where it lies on the table (null while
    // none is): the pick casts it where it lies, so the cards it covers stay pickable.
    QV::Lump* LiftedLump() const { return m_lifted; }
    const qvM34& LiftedFrom() const { return m_liftedFrom; }
    // Takes every card lump off the root (before the faces are released).
    void DetachCards(const CDuelPresentation& presentation);
    // The coin scene loaded under the root for the coin toss, which owns it from then on, placed
    // in the seat's duel camera's frame; false with the reason when the coin model is missing.
    bool LoadCoin(CoinToss& coin, int32_t seat, std::string& why);
    // Each named material of a model drawn with the picture of that name in the model's folder;
    // byGroup names the groups whose material has no name, in group order.
    void PaintModel(QV::Lump* lump, const std::string& folder, const std::vector<std::string>& byGroup = {});

    QV::Lump* Root() const { return m_root; }
    // The lump the markers hang under: drawn after the table's cards, before the fanned hands and
    // the stack.
    QV::Lump* Overlay() const { return m_overlay; }
    QV::Lump* Table() const { return m_table; }
    QV::Lump* SeatCamera(int32_t seat) const { return m_eyes[size_t(seat & 3)]; }
    QV::Camera* SeatCameraObject(int32_t seat) const { return m_cameras[size_t(seat & 3)]; }
    // The seats whose hands fan out before their cameras (bit per seat; seat 0 alone at first):
    // the seats someone looks through. Every other hand lies in its row on the table.
    void SetViewingSeats(uint32_t seats) { m_viewingSeats = seats; }
    uint32_t ViewingSeats() const { return m_viewingSeats; }
    // A card's placement on the table: flat, turned to its seat, tapped, attacking.
    static qvM34 CardMatrix(const CCard& card, const TableLayoutKind& layout);
    // Card index of count in a hand's fan before a camera (its lump's matrix): facing the
    // camera, spread about its axis, the outer cards turned and lowered, each later one nearer.
    static qvM34 FanMatrix(int32_t index, int32_t count, const qvM34& camera);
    // From one placement towards another: the turn along the shorter arc, the place on the line
    // (t 0 gives from, 1 gives to).
    static qvM34 Blend(const qvM34& from, const qvM34& to, float t);
    // The index-th spell from the bottom of the stack, turned to the seat.
    static qvM34 StackMatrix(int32_t index, int32_t seat, const TableLayoutKind& layout);

    // The seat's recently-played place in its duel camera's frame (the camera lump's matrix).
    static qvM34 RecentlyPlayedMatrix(const qvM34& camera);
    // A point of the recently played card's flight from one placement to another at the leg's
    // eased fraction t: the turn along the shorter arc, the place on the line lifted by
    // FLIGHT_ARC * sin(pi t) (t 0 gives from, 1 gives to).
    static qvM34 FlightMatrix(const qvM34& from, const qvM34& to, float t);
    // A zoomed table card's place in its seat's duel camera's frame (the camera lump's matrix).
    static qvM34 ZoomMatrix(const qvM34& camera);
    // A hovered card's place: turned as the camera is (upright before it), on the line from the
    // camera through at, at most distance from the camera.
    static qvM34 HoverMatrix(const qvM34& camera, const qvV3& at, float distance);
    // As the last Update left them: a viewing seat's fanned hand in fan order, and the stack
    // from the bottom.
    const std::vector<CCard*>& Hand(int32_t seat) const;
    const std::vector<CCard*>& Stack() const { return m_stack; }
    const TableLayoutKind& Layout() const { return m_layout; }

private:
    BoardResources& m_resources;
    const TableLayoutKind& m_layout;
    float m_fieldOfView = CAMERA_FIELD_OF_VIEW;
    QV::Lump* m_root = nullptr;
    QV::Lump* m_table = nullptr;
    QV::Lump* m_overlay = nullptr;
    std::array<QV::Lump*, 4> m_eyes = {};
    std::array<QV::Camera*, 4> m_cameras = {};
    QV::Material* m_felt = nullptr;
    std::map<std::string, QV::Material*> m_painted;
    uint32_t m_viewingSeats = 1;
    // Scratch of Update, kept so a steady frame allocates nothing.
    std::array<std::vector<CCard*>, 4> m_hands;
    std::vector<CCard*> m_stack;
    struct Flight {
        CCard* card;
        qvM34 place; // where the table would draw it now
    };
    std::vector<Flight> m_flights;
    std::vector<std::pair<CCard*, int32_t>> m_zoomed; // with the seat it is zoomed for
    // The lumps drawn last, in their order (the overlay, the hands, the stack, the zoomed and
    // flying cards, the lifted one): gathered by Update and made the root's last children only
    // when they are not already, so a steady frame moves no lump and tells the tree nothing.
    std::vector<QV::Lump*> m_tail;
    bool m_gatheringTail = false;
    void PlaceLast(QV::Lump* lump);
    void AttachTail();
    std::array<const CCard*, 4> m_hovered = {};
    std::array<const CCard*, 4> m_selected = {};
    std::array<bool, 4> m_selectedZoomed = {};
    QV::Lump* m_lifted = nullptr;
    qvM34 m_liftedFrom = {};
    // While Update places the cards: the card lifted last frame keeps its lifted matrix, its
    // table place noted here, so that a card still lifted is not moved down and up again.
    QV::Lump* m_wasLifted = nullptr;
    bool m_wasLiftedPlaced = false;
    qvM34 m_wasLiftedPlace = {};
    void LiftHovered();
};

} // namespace GFX

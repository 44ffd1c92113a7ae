// BoardScene: the table the duel's cards lie on: a scene root with the table felt, the duel
// camera of each seat (on its anchor, turned by its camera angle, looking down over the table),
// and each frame every card face placed from its model: flat on the table, turned to its seat,
// a quarter turn when tapped, an attacker pushed towards the middle; library cards are under
// their pile and not drawn. The presentation moves the models; this only follows them.
//
// What a caller must know:
// - Load after MountBoardArt; the faces come from the CardFaces builder the scene installs.
// - Update once a frame after the presentation's update; it allocates nothing.
// - The scene owns its root and cameras; the table lump stays the loader's and the card lumps
//   the faces' (each is taken off the root before the root goes). Destroy it before the loader.
#pragma once

#include "game/gfx/settings/TableLayout.h"

#include "engine/maths/Matrix.h"

#include <array>
#include <map>
#include <string>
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
    static constexpr float CARD_LIFT = 0.004f;    // above the felt
    static constexpr float ATTACK_FORWARD = 0.5f; // an attacker stands this far nearer the middle

    BoardScene(BoardResources& resources, const TableLayoutKind& layout);
    ~BoardScene();
    BoardScene(const BoardScene&) = delete;
    BoardScene& operator=(const BoardScene&) = delete;

    // The table and the seats' cameras; false with the reason when the table model is missing.
    bool Load(std::string& why);
    void Update(const CDuelPresentation& presentation);
    // Takes every card lump off the root (before the faces are released).
    void DetachCards(const CDuelPresentation& presentation);
    // The coin scene loaded under the root for the coin toss, which owns it from then on, placed
    // in the seat's duel camera's frame; false with the reason when the coin model is missing.
    bool LoadCoin(CoinToss& coin, int32_t seat, std::string& why);
    // Each named material of a model drawn with the picture of that name in the model's folder;
    // byGroup names the groups whose material has no name, in group order.
    void PaintModel(QV::Lump* lump, const std::string& folder, const std::vector<std::string>& byGroup = {});

    QV::Lump* Root() const { return m_root; }
    QV::Lump* Table() const { return m_table; }
    QV::Lump* SeatCamera(int32_t seat) const { return m_eyes[size_t(seat & 3)]; }
    QV::Camera* SeatCameraObject(int32_t seat) const { return m_cameras[size_t(seat & 3)]; }
    // A card's placement on the table: flat, turned to its seat, tapped, attacking.
    static qvM34 CardMatrix(const CCard& card, const TableLayoutKind& layout);

private:
    BoardResources& m_resources;
    const TableLayoutKind& m_layout;
    QV::Lump* m_root = nullptr;
    QV::Lump* m_table = nullptr;
    std::array<QV::Lump*, 4> m_eyes = {};
    std::array<QV::Camera*, 4> m_cameras = {};
    QV::Material* m_felt = nullptr;
    std::map<std::string, QV::Material*> m_painted;
};

} // namespace GFX

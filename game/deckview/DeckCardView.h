// DeckCardView: the deck editor's 3-D card view, the real IDeckView. The card view is a world of
// its own ("_Deckmanager_CardView") with the scene node "DeckBrowserLump" under its root, a
// full-screen viewport cleared to opaque black showing that node, and a camera at (0, 0, -5)
// looking at the origin. While the editor has a deck loaded the view holds one card model
// (GFX::CCard, its face built by the board's card faces over our art) per card object of the
// deck manager, hung under "DeckBrowserLump". The menus place them: the deck script object's
// card-part methods hand out a model's script part (CDeckCardPart, PushPart), a custom container
// shows it, and each draw of the container places the model where the container is on screen.
//
// What a caller must know:
// - CreateCardView once the display is up (the application's world set-up), DestroyCardView
//   before the display goes; LoadResources / ReleaseResources bracket each load of the editor
//   (the deck manager calls them), and every model is gone after ReleaseResources.
// - Lumps draw a random phase as they are made: the view's draw from a sequence of its own, so
//   opening the editor never moves the shared sequence a duel or a network peer follows.
// - The view's card faces build its own models only: they stand in the card models' one
//   face-builder hook just for the view's calls, so a duel's scene keeps its builder throughout.
// - Art or layout that cannot be read leaves models without faces (logged once a load): the
//   editor keeps working, nothing is drawn for those cards.
// - NewFrame once a frame, before the view is drawn: the models no container drew since the last
//   call leave the view until one draws them again (SetCardPosition places a model by hand).
// - Main thread only (the deck manager adds cards as it takes a finished load over).
#pragma once

#include "game/decks/DeckManager.h"
#include "game/gfx/board/CardFaceKit.h"

#include "engine/maths/Random.h"
#include "engine/maths/Vector.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class CDeckCardPart;
class IStack;

struct qvViewport;
struct qvWorld;
namespace QV {
class Camera;
class Lump;
} // namespace QV

namespace GFX {
class CCard;
class GfxSettings;
} // namespace GFX

// The camera's full field of view in degrees for a configured 16:9 value (degrees) on a screen of
// that size: 2 atan(tan(f) (width / height) / (16 / 9)); f itself for a screen without a height.
float DeckCardViewFieldOfView(float fieldOfView16x9, int32_t width, int32_t height);

class DeckCardView : public IDeckView {
public:
    static constexpr const char* WORLD_NAME = "_Deckmanager_CardView";
    static constexpr const char* ROOT_NAME = "DeckBrowserLump";
    static constexpr const char* CARD_LAYOUT_FILE = "\\CONFIGS\\CARD_LAYOUT.XML";
    static constexpr const char* CARD_FONT = GFX::CardFaceKit::CARD_FONT;
    static constexpr int32_t VIEWPORT_ID = 1020;
    static constexpr uint32_t CLEAR_COLOUR = 0xFF000000u;
    static constexpr uint32_t AMBIENT_COLOUR = 0xFFFFFFFFu;
    static constexpr float NEAR_CLIP = 0.1f;
    static constexpr float DEFAULT_FAR_CLIP = 10000.0f;
    static constexpr float DEFAULT_FIELD_OF_VIEW_16_9 = 45.0f;
    static constexpr float CAMERA_DISTANCE = 5.0f;

    struct Options {
        std::string artRoot;                                // "" for data_gfx beside the program
        std::string cardLayoutFile = CARD_LAYOUT_FILE;      // the presentation settings
        int32_t width = 1280, height = 720;                 // the screen
        float aspectSetting = 1.0f;                         // the engine's aspect setting
        float fieldOfView16x9 = DEFAULT_FIELD_OF_VIEW_16_9; // "FIELD_OF_VIEW_16_9"
    };

    DeckCardView();
    explicit DeckCardView(Options options);
    ~DeckCardView() override;
    DeckCardView(const DeckCardView&) = delete;
    DeckCardView& operator=(const DeckCardView&) = delete;

    // The world, its root node, the viewport (inactive) and the camera; false with the reason.
    bool CreateCardView(std::string& why);
    void DestroyCardView();
    // The screen changed size: the viewport and the camera follow.
    void Resize(int32_t width, int32_t height);

    // ---- IDeckView ---------------------------------------------------------------------------
    void LoadResources() override;
    void ReleaseResources() override;
    void ShowViewport(bool shown) override;
    void AddCard(const DeckCardObject& card) override;
    void RemoveCard(const DeckCardObject& card) override;
    void SetVisible(const DeckCardObject& card) override;
    void SetLook(const DeckCardObject& card, DeckCardLook look) override;

    // Where the menus put a card's model under the root (nothing for a card without one).
    void SetCardPosition(const DeckCardObject& card, const qvV3& position);

    // ---- the menus' card parts ---------------------------------------------------------------
    // Pushes the script part of a card object's model; false (nothing pushed) when the card has
    // no model or the stack no script state.
    bool PushPart(IStack& stack, const DeckCardObject& card);
    // The part of a card's model, made on first use; null for a card without a model.
    CDeckCardPart* Part(const DeckCardObject& card);
    // Places a card's model so that it appears centred on a screen point (pixels, y down), as
    // large as fits a box of that size, and hangs it in the view; false when there is no model,
    // camera or screen size, or the box is empty.
    bool PlaceOnScreen(const DeckCardObject& card, const qvV2& centre, const qvV2& box);
    // Takes out of the view every model no container drew since the last call.
    void NewFrame();
    // Whether a card's model hangs in the view now.
    bool InView(const DeckCardObject& card) const;

    qvWorld* World() const { return m_world; }
    QV::Lump* Root() const { return m_root; }
    QV::Lump* CameraLump() const { return m_eye; }
    QV::Camera* Camera() const { return m_camera; }
    qvViewport* Viewport() const { return m_viewport; }
    float FieldOfView() const { return m_fieldOfView; }
    bool ResourcesLoaded() const { return m_kit.faces != nullptr; }
    size_t ModelCount() const { return m_models.size(); }
    // The model of a card object, or null.
    GFX::CCard* Model(const DeckCardObject& card) const;
    const GFX::GfxSettings* Settings() const { return m_kit.settings.get(); }

private:
    void SetupCamera();
    void DestroyModel(const DeckCardObject& card, GFX::CCard& model);

    Options m_options;
    qvRandomGenerator m_random; // the lumps' phases
    qvWorld* m_world = nullptr;
    QV::Lump* m_root = nullptr;
    QV::Lump* m_eye = nullptr;
    QV::Camera* m_camera = nullptr;
    qvViewport* m_viewport = nullptr;
    float m_fieldOfView = 0.0f;
    float m_aspect = 1.0f; // the camera's

    GFX::CardFaceKit m_kit;
    std::map<const DeckCardObject*, std::unique_ptr<GFX::CCard>> m_models;
    // Every part made, kept for the view's life (containers may still hold one whose model went);
    // a part without a card is free for the next model.
    std::vector<std::unique_ptr<CDeckCardPart>> m_parts;
    std::map<const DeckCardObject*, CDeckCardPart*> m_partOf;
};

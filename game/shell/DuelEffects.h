// DuelEffects: the card special effects of the drawn duels. It holds the effect definitions and
// the card entries' registry for the whole run, and the effect bridge (with its manager, arrows
// and markers) from the first duel presentation until the program ends.
//
// What a caller must know:
// - LoadDefinitions runs with the data root mounted and before the cards are read: the card
//   reader then gives every card its effect entries. With effects off ("sfx_detail" 0) the
//   reader gets a registry that answers "off" and no definition is read.
// - PrepareArt runs once the art root is mounted (the emitter models and the target models are
//   there) and reads the emitter records and the general configuration's target colours, once.
// - Attach plays the effects of the presentation's duel on the table whose scene root is given;
//   Detach (before the table's lumps go) stops every effect and deletes every lump of ours.
// - FaceLeaving must run before a card's lumps go: our lumps hung in its tree come off it.
#pragma once

#include "game/gfx/sfx/SFXDuelBridge.h"
#include "rules/duel/DuelServices.h"

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace QV {
class CConfigFile;
class Lump;
} // namespace QV

struct qvViewport;

namespace GFX {
class CCard;
class CDuelPresentation;
struct TableLayoutKind;
} // namespace GFX

namespace GAME {

class DuelEffects {
public:
    DuelEffects();
    ~DuelEffects();
    DuelEffects(const DuelEffects&) = delete;
    DuelEffects& operator=(const DuelEffects&) = delete;

    // Reads the definition and defaults files of the mounted data once (over the emitter models
    // of the mounted data and of the art root's folder) and hands the card reader the registry.
    // With effects on, the art root's AUDIO folder (our effect sounds) is mounted under
    // "#AUDIO" until this object goes. Returns the definitions known.
    size_t LoadDefinitions(bool enabled, const std::string& artRoot);
    // The card reader lets go of the registry (the content is unloaded).
    void ForgetLoader();
    bool Enabled() const { return m_enabled; }

    // The emitter records of the mounted art and the target colours, once.
    void PrepareArt(const QV::CConfigFile* generalConfig);

    // Effects of the presentation's duel on this table from now on (the bridge is made the
    // first time). Nothing happens with effects off.
    void Attach(GFX::CDuelPresentation& presentation, QV::Lump* sceneRoot);
    // Every effect stops, every arrow, marker and emitter lump goes; the presentation forgets us.
    void Detach();
    bool Attached() const { return m_presentation != nullptr; }
    // The card's lumps go next: ours come off them.
    int FaceLeaving(const GFX::CCard& card);

    // Each frame the table is drawn: each player's caster and land-area lumps (the board
    // entries' names) under the scene root, made by us when the table's model has none, at the
    // middle of the seat's creature row and land row; then the seat points (2.0 in front of the viewport's camera, on
    // the line to the seat's screen anchor) and the raised points (that line at the table's
    // height plus 0.3) of the players in seats 0 to 3. A seat's screen anchor is where its
    // table anchor is seen (boardSeat[seat]: the table seat of that player, -1 for none).
    // Returns the seats placed.
    int UpdateSeatPoints(qvViewport* viewport, const GFX::TableLayoutKind& table, const std::array<int, 4>& boardSeat);

    // The rules' notices of the drawn duel's effect events and stack pops, for the statistics
    // to pass on: they reach the bridge while it is attached.
    VOR::IEventNotices& Notices() { return m_notices; }

    GFX::SFXDefinitions& Definitions() { return m_definitions; }
    // Null until the first Attach.
    GFX::SFXDuelBridge* Bridge() { return m_bridge.get(); }
    // The effect authors' viewer, made with this object (the menus' "SFXViewer"); it plays on
    // the bridge's manager once the bridge is made.
    GFX::CSFXViewer* Viewer() { return m_viewer.get(); }
    // Whether the profile driven from a controller seat has its vibration option on (the
    // effects' rumble asks it); none: no pad rumbles.
    void SetVibrationOption(std::function<bool(int32_t controller)> option) { m_vibrationOn = std::move(option); }
    // A local player's pad for the effects' rumble: the active (else the pad) device of its
    // controller seat when that is a pad, with its profile's vibration option.
    bool PadOf(const VOR::CPlayer& player, GFX::SFXRumblePlayer& pad) const;
    // One line: definitions, models, effects started, running, seats placed, caster and
    // land-area lumps made by us, sounds loaded, and
    // the sounds the effects have played on the sound system's channels.
    std::string Describe() const;

private:
    // Our caster and land-area lumps: made and placed, and gone with the table (their hung
    // emitters taken off first).
    void PlaceBoardLumps(const GFX::TableLayoutKind& table);
    void ReleaseBoardLumps();
    // The viewer's card reset after a play-location step.
    void ResetViewerCards(const VOR::CObject* own, const VOR::CObject* target);
    class EffectNotices : public VOR::IEventNotices {
    public:
        explicit EffectNotices(DuelEffects& effects) : m_effects(effects) {}
        void NoteStatisticsEvent(VOR::CDuel&, bool, const VOR::DuelEvent&) override {}
        void ShowEventHint(VOR::CDuel&, int32_t, VOR::CPlayer*, VOR::CObject*, int32_t) override {}
        void NoteSpecialEffectEvent(VOR::CDuel& duel, int32_t entry, int32_t event, VOR::CPlayer* player, VOR::CObject* object,
                                    VOR::CObject* target, int32_t toZone) override;
        void NoteStackPopped(VOR::CDuel& duel, int32_t entry, bool real) override;

    private:
        DuelEffects& m_effects;
    };

    GFX::SFXDefinitions m_definitions;
    EffectNotices m_notices{*this};
    GFX::SFXCardRegistry m_registry{m_definitions};
    std::unique_ptr<GFX::SFXDuelBridge> m_bridge;
    std::unique_ptr<GFX::CSFXViewer> m_viewer;
    GFX::SFXDuelOverlay m_overlay;
    GFX::SFXSceneAssets m_assets;
    GFX::CDuelPresentation* m_presentation = nullptr;
    QV::Lump* m_sceneRoot = nullptr;
    std::vector<QV::Lump*> m_boardLumps;
    bool m_enabled = false;
    bool m_definitionsRead = false;
    bool m_artRead = false;
    bool m_registered = false;
    int m_seatsPlaced = 0;      // by the last UpdateSeatPoints
    std::string m_audioFolder;  // mounted under "#AUDIO" by us
    std::string m_spriteFolder; // the particle sprites, mounted under "#TEXTURE" by us
    std::function<bool(int32_t)> m_vibrationOn;
};

} // namespace GAME

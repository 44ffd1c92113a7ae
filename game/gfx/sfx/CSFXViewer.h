// CSFXViewer: the effect authors' preview. It steps through every stored effect definition (in
// the store's order) and four play locations, and plays the current effect on the first of two
// cards of the local player's battlefield, targeting the second.
//
// What a caller must know:
// - Stepping stops at both ends (no wrap).
// - PlayCurrentSFX plays a prepared copy: emitters that wait for the stack end on a 3-second
//   timer, resolve-time emitters start when the emitter they chain to stops, the others start
//   with the effect. The stored definitions are never changed.
// - Unload forgets the viewer duel's cards and its active mark.
// - The menu scripts reach it as the script class "_CSFXViewer": Register publishes it as the
//   global "SFXViewer" of a state, with its 7 methods (none takes an argument). The object must
//   outlive its proxies' use; its destructor forgets the proxy of the state it was last pushed to.
// - The prepared duel is not here: the caller hands the local player's battlefield to Refresh.
// - A play-location step, even one that stays at an end, resets the cards (resetCards).
#pragma once

#include "engine/script/LuaClass.h"
#include "game/gfx/sfx/SFXManager.h"

#include <functional>
#include <string>
#include <vector>

namespace GFX {

class CSFXViewer : public CLuaClass<CSFXViewer> {
public:
    static constexpr float STACK_WAIT_SECONDS = 3.0f;
    static constexpr const char* NO_EFFECT = "blanky_sfx";
    static constexpr int PLAY_LOCATIONS = 4;

    CSFXViewer(SFXDefinitions& definitions, SFXManager& manager) : m_definitions(definitions), m_manager(&manager) {}
    // A viewer made with the application, before any duel has an effect manager: it steps and
    // names the effects, and plays nothing until SetManager gives it one.
    explicit CSFXViewer(SFXDefinitions& definitions) : m_definitions(definitions) {}
    void SetManager(SFXManager* manager) { m_manager = manager; }

    void Activate();
    void Unload();
    bool Active() const { return m_active; }

    // The first two of the local player's battlefield objects, in zone order, become the own
    // card and the target; nothing changes once both are set.
    void Refresh(const std::vector<const VOR::CObject*>& localBattlefield);
    void UpdateTimer(float seconds);
    // The object's model goes: the viewer forgets it as either of its cards.
    void ObjectLeaving(const VOR::CObject* object)
    {
        if (object == m_ownCard) m_ownCard = nullptr;
        if (object == m_targetCard) m_targetCard = nullptr;
    }

    // After every play-location step the cards are reset on the table: the owner of the local
    // player's seat moves its table focus off any zoom, and both card models end their moves and
    // are seated again for that player. The board installs it (null: nothing is reset).
    std::function<void(const VOR::CObject* ownCard, const VOR::CObject* targetCard)> resetCards;

    // ---- the script methods -----------------------------------------------------------------
    void PlayCurrentSFX();
    std::string GetCurrentSFX() const;
    void NextSFX();
    void PreviousSFX();
    std::string GetCurrentPlayLocation() const;
    void NextPlayLocation();
    void PreviousPlayLocation();

    float Timer() const { return m_timer; }
    int EffectIndex() const { return m_effectIndex; }
    int PlayLocation() const { return m_playLocation; }
    const VOR::CObject* OwnCard() const { return m_ownCard; }
    const VOR::CObject* TargetCard() const { return m_targetCard; }
    // How many times an effect has been played since the viewer was made.
    int Plays() const { return m_plays; }
    // The copy last played (the prepared form of the current definition).
    const SFXEffect* LastPlayed() const { return m_played.hash ? &m_played : nullptr; }

    // ---- the script class ---------------------------------------------------------------------
    static const char* LuaClassName() { return "_CSFXViewer"; }
    static const char* LuaGlobalName() { return "SFXViewer"; }
    static const LuaMethodEntry<CSFXViewer>* LuaMethods();
    // Makes the class in the stack's state and publishes the viewer (nil for null) as "SFXViewer".
    static void Register(IStack& stack, CSFXViewer* viewer) { CLuaClass<CSFXViewer>::Register(stack, viewer); }

private:
    const SFXEffect* Current() const;

    SFXDefinitions& m_definitions;
    SFXManager* m_manager = nullptr;
    bool m_active = false;
    float m_timer = 0.0f;
    const VOR::CObject* m_ownCard = nullptr;
    const VOR::CObject* m_targetCard = nullptr;
    int m_effectIndex = 0;
    int m_playLocation = 0;
    SFXEffect m_played;
    int m_plays = 0;
};

} // namespace GFX

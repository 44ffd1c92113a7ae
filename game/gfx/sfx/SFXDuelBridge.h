// SFXDuelBridge: the card effects of the presented duel. It takes the presentation's effect
// events (IDuelEffects), turns them into the manager's calls, and answers the manager's questions
// about the duel's objects (ISFXWorld): their zones and the zone before, their kicker, owner,
// the stack entry they show and their cards' effect entries.
//
// What a caller must know:
// - Install it with CDuelPresentation::SetEffects for one duel and take it away (or StopAll)
//   when the duel goes; it keeps object pointers only while the rules say they are there.
// - An emitter runs out a fixed time after it starts (RUN_OUT_SECONDS): the particles' own live
//   count takes over when emitters play on the table.
#pragma once

#include "game/gfx/DuelPresentation.h"
#include "game/gfx/sfx/SFXManager.h"

#include <map>
#include <utility>

namespace GFX {

class SFXDuelBridge : public IDuelEffects, public ISFXWorld {
public:
    static constexpr float RUN_OUT_SECONDS = 1.0f;

    explicit SFXDuelBridge(SFXDefinitions& definitions);

    // ---- IDuelEffects -----------------------------------------------------------------------
    void NoteEvent(VOR::CDuel& duel, int32_t entry, int32_t event, VOR::CPlayer* player, VOR::CObject* object,
                   int32_t toZone) override;
    void NoteStackPopped(VOR::CDuel& duel, int32_t entry) override;
    void ObjectLeaving(VOR::CObject& object) override;
    void Update(float now) override;

    // ---- ISFXWorld --------------------------------------------------------------------------
    SFXObjectFacts Facts(const VOR::CObject* object) const override;
    bool CanPlay(uint32_t modelHash) const override { return m_definitions.FindModel(modelHash) != nullptr; }
    int LiveParticles(const void* effect, int emitterIndex) const override;
    // The entry on the stack of the duel last seen, with the stack's response progress.
    bool EntryOnStack(int32_t entryId, float& progress) const override;

    SFXManager& Manager() { return m_manager; }
    int64_t EventsSeen() const { return m_events; }
    int64_t EffectsStarted() const { return m_started; }
    size_t TrackedObjects() const { return m_objects.size(); }
    void StopAll();

private:
    struct Tracked {
        uint32_t zone = 0;
        uint32_t previousZone = 0;
        std::vector<int32_t> stackIds; // entries of the object on the stack, in push order
        const VOR::CDuel* duel = nullptr;
    };

    SFXDefinitions& m_definitions;
    SFXManager m_manager;
    std::map<const VOR::CObject*, Tracked> m_objects;
    mutable std::map<std::pair<const void*, int>, float> m_startTimes;
    VOR::CDuel* m_duel = nullptr; // the duel of the last event, until StopAll
    float m_now = 0.0f;
    int64_t m_events = 0;
    int64_t m_started = 0;
};

} // namespace GFX

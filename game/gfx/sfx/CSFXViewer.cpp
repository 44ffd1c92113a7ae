/*
 * Keeps a position in the effect store and one in the table of play locations, and plays a
 * prepared copy of the effect at the first. Activate goes back to the start with no cards, Refresh
 * fills the two cards, and PlayCurrentSFX plays on the own card. An effect that waits for the
 * stack sets m_timer and holds the manager's stack watch; UpdateTimer, called with the elapsed
 * time, ends the wait and releases the hold, and Unload releases it early.
 */
#include "game/gfx/sfx/CSFXViewer.h"

#include <algorithm>
#include <iterator>

namespace GFX {

namespace {

constexpr const char* PLAY_LOCATION_NAMES[CSFXViewer::PLAY_LOCATIONS] = {
    "CARD_IN_PLAY",
    "CARD_IN_COMBAT_AGAINST_PLAYER",
    "CARD_IN_COMBAT_AGAINST_CARD",
    "CARD_IN_PLAY_AGAINST_PLAYER",
};

} // namespace

void CSFXViewer::Activate()
{
    m_timer = 0.0f;
    m_effectIndex = 0;
    m_playLocation = 0;
    m_ownCard = m_targetCard = nullptr;
    m_played = SFXEffect{};
    m_active = true;
}

void CSFXViewer::Unload()
{
    m_ownCard = m_targetCard = nullptr;
    m_timer = 0.0f;
    m_played = SFXEffect{};
    m_active = false;
    if (m_manager) m_manager->HoldStackWatch(false);
}

void CSFXViewer::Refresh(const std::vector<const VOR::CObject*>& localBattlefield)
{
    if (m_ownCard && m_targetCard) return;
    for (const VOR::CObject* object : localBattlefield) {
        // A card that already holds one of the two places is passed over. After ObjectLeaving has
        // emptied one place, the remaining card comes by again in the list and must not fill both.
        if (object == m_ownCard || object == m_targetCard) continue;
        if (!m_ownCard)
            m_ownCard = object;
        else if (!m_targetCard)
            m_targetCard = object;
    }
}

void CSFXViewer::UpdateTimer(float seconds)
{
    // Zero means no wait is running, so the code below runs once per wait, in the frame that
    // brings the timer down to zero. With 0.01 s left and a step of 0.016 s, max gives exactly 0
    // and the watch ends at once.
    if (m_timer == 0.0f) return;
    m_timer = std::max(0.0f, m_timer - seconds);
    if (m_timer == 0.0f) {
        if (!m_manager) return;
        m_manager->EndStackWatch(m_ownCard);
        m_manager->HoldStackWatch(false);
    }
}

const SFXEffect* CSFXViewer::Current() const
{
    const auto& store = m_definitions.Definitions();
    if (m_effectIndex < 0 || m_effectIndex >= static_cast<int>(store.size())) return nullptr;
    return std::next(store.begin(), m_effectIndex)->second.get();
}

std::string CSFXViewer::GetCurrentSFX() const
{
    const SFXEffect* d = Current();
    return d ? d->name : NO_EFFECT;
}

void CSFXViewer::NextSFX()
{
    const int last = static_cast<int>(m_definitions.Definitions().size()) - 1;
    // With an empty store last is -1; the inner max keeps the upper bound at 0, since clamp needs
    // its low bound not above its high one. Current then returns null for index 0.
    m_effectIndex = std::clamp(m_effectIndex + 1, 0, std::max(last, 0));
}

void CSFXViewer::PreviousSFX() { m_effectIndex = std::max(m_effectIndex - 1, 0); }

std::string CSFXViewer::GetCurrentPlayLocation() const { return PLAY_LOCATION_NAMES[m_playLocation]; }

void CSFXViewer::NextPlayLocation()
{
    m_playLocation = std::min(m_playLocation + 1, PLAY_LOCATIONS - 1);
    if (resetCards) resetCards(m_ownCard, m_targetCard);
}

void CSFXViewer::PreviousPlayLocation()
{
    m_playLocation = std::max(m_playLocation - 1, 0);
    if (resetCards) resetCards(m_ownCard, m_targetCard);
}

void CSFXViewer::PlayCurrentSFX()
{
    const SFXEffect* d = Current();
    if (!d || !m_manager) return;
    m_played = *d;
    for (SFXInstance& e : m_played.emitters) {
        if (e.flags & SFX_EMITTER_WATCH_STACK_FOR_END) m_timer = STACK_WAIT_SECONDS;
        e.flags &= ~SFX_EMITTER_WATCH_STACK_FOR_MOVE;
        if (e.start.HasCode(SFX_CODE_SPELL_RESOLVED) || e.start.HasCode(SFX_CODE_ABILITY_RESOLVED)) e.flags |= SFX_EMITTER_START_ON_STOP;
        // Tested after the line above, so that a resolve-time emitter, which has just received the
        // stop flag, does not also start with the effect.
        if (!(e.flags & SFX_EMITTER_START_ON_STOP)) e.flags |= SFX_EMITTER_START_ON_CREATE;
    }
    // The hold is set before the effect is handed over, so it is already in force when the
    // emitters start.
    m_manager->HoldStackWatch(m_timer > 0.0f);
    m_manager->PlayDefinitionFor(m_played, m_ownCard);
    ++m_plays;
}

const LuaMethodEntry<CSFXViewer>* CSFXViewer::LuaMethods()
{
    // The menu scripts' table, in its own order.
    static const LuaMethodEntry<CSFXViewer> methods[] = {
        {"PlayCurrentSFX", nullptr, [](CSFXViewer& v, IStack&) { v.PlayCurrentSFX(); return 0; }},
        {"GetCurrentSFX", nullptr, [](CSFXViewer& v, IStack& s) { s.PushChars(v.GetCurrentSFX().c_str()); return 1; }},
        {"NextSFX", nullptr, [](CSFXViewer& v, IStack&) { v.NextSFX(); return 0; }},
        {"PreviousSFX", nullptr, [](CSFXViewer& v, IStack&) { v.PreviousSFX(); return 0; }},
        {"GetCurrentPlayLocation", nullptr, [](CSFXViewer& v, IStack& s) { s.PushChars(v.GetCurrentPlayLocation().c_str()); return 1; }},
        {"NextPlayLocation", nullptr, [](CSFXViewer& v, IStack&) { v.NextPlayLocation(); return 0; }},
        {"PreviousPlayLocation", nullptr, [](CSFXViewer& v, IStack&) { v.PreviousPlayLocation(); return 0; }},
        {nullptr},
    };
    return methods;
}

} // namespace GFX

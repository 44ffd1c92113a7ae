/*
 * Supplies the defaults a duel falls back on when its neighbours are absent. Resolved fills the
 * gaps in a service bundle with function-local statics, so every bundle completed here shares the
 * same headless objects and whatever state they hold. The standalone bundle passes through the
 * same step, both when first built and when replaced.
 */
#include "rules/duel/DuelServices.h"

#include "rules/duel/Duel.h"
#include "rules/duel/Player.h"
#include "rules/duel/SavedDuel.h"

#include "engine/system/Clock.h"

#include <cstring>
#include <ctime>

namespace VOR {

bool CHeadlessShell::IsRulesThread() const
{
    const std::thread::id self = std::this_thread::get_id();
    // A default-constructed id names no running thread, so an unset loader matches nobody.
    return self == m_mainThread || (m_loaderThread != std::thread::id{} && self == m_loaderThread);
}

int64_t CHeadlessShell::CalendarSeconds() const
{
    if (m_calendar >= 0) return m_calendar;
    const std::time_t now = std::time(nullptr);
    return now < 0 ? 0 : static_cast<int64_t>(now);
}

float CHeadlessShell::FrameSeconds() const
{
    return m_frameSeconds >= 0.0f ? m_frameSeconds : qv_GetFrameSeconds();
}

float CHeadlessShell::GameClockSeconds() const
{
    // The sign of m_frameSeconds selects both clocks together; m_gameClock is not read while it is
    // negative.
    return m_frameSeconds >= 0.0f ? m_gameClock : qv_Time_Seconds();
}

float DifficultyRow::Float(int32_t field) const
{
    const int32_t word = Int(field);
    float value = 0.0f;
    // Copies the bits rather than converting the number: the word 0x3F800000 reads as 1.0f. A
    // field outside 0..8 gives 0.0f, because Int returns 0 for it.
    std::memcpy(&value, &word, sizeof value);
    return value;
}

bool IComputerOpponent::GetPersonaPlanarRollValue(const CDuel&, const CPlayer& player, float& value) const
{
    const CPersonaWeights* persona = player.GetPersona();
    // On false, value keeps what the caller put there.
    if (!persona) return false;
    value = persona->planarDie;
    return true;
}

const AlternativeLandArt& IPresentationServices::GetAlternativeLandArt() const
{
    static const AlternativeLandArt off;
    return off;
}

int32_t CIllustrationPathTable::SlotOf(int32_t displayKind)
{
    // Kinds 1 to 4 take slots 0 to 3, 5 and 6 share slot 4, and anything else, zero and negatives
    // included, lands in slot 5.
    if (displayKind >= 1 && displayKind <= 4) return displayKind - 1;
    if (displayKind == 5 || displayKind == 6) return 4;
    return 5;
}

CHeadlessShell& HeadlessShell()
{
    static CHeadlessShell shell;
    return shell;
}

DuelServices DuelServices::Resolved() const
{
    static CHeadlessPresentation presentation;
    static CHeadlessTutorial tutorial;
    static CHeadlessNetwork network;
    static CHeadlessAutomation automation;
    static CHeadlessPlayerData playerData;
    static CHeadlessComputerOpponent computerOpponent;
    static CHeadlessEvents events;
    static CHeadlessSavedDuelHost saves;

    // Fills a copy, leaving the caller's bundle with its nulls.
    DuelServices out = *this;
    if (!out.shell) out.shell = &HeadlessShell();
    if (!out.presentation) out.presentation = &presentation;
    if (!out.tutorial) out.tutorial = &tutorial;
    if (!out.network) out.network = &network;
    if (!out.automation) out.automation = &automation;
    if (!out.playerData) out.playerData = &playerData;
    if (!out.computer) out.computer = &computerOpponent;
    if (!out.events) out.events = &events;
    if (!out.saves) out.saves = &saves;
    return out;
}

namespace {

DuelServices& standaloneServices()
{
    static DuelServices services = DuelServices{}.Resolved();
    return services;
}

} // namespace

// Assigns into the one static bundle, so references obtained earlier from StandaloneServices see
// the new pointers. The bundle doesn't own the services, which must outlive its use.
void SetStandaloneServices(const DuelServices& services) { standaloneServices() = services.Resolved(); }

const DuelServices& StandaloneServices() { return standaloneServices(); }

} // namespace VOR

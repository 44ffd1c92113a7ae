/*
 * Runs an on-screen list of debug entries, each known by its number, which links its text, its
 * value or switch and its action. Update reads the controls each frame and moves the selection,
 * changes a value through changeOption or carries out the entry through Choose; Render draws the
 * result, with notices and diagnostics even while the menu is closed. A tutor question spans
 * frames: startTutor opens it and a later Update completes it in finishTutor. The menu keeps
 * pointers into the duel for that question and for the highlighted card, so ForgetDuel must run
 * before the duel goes away.
 */
#include "game/automation/DebugMenu.h"

#include "game/automation/DebugOperations.h"
#include "rules/duel/DataChest.h"
#include "rules/duel/Duel.h"
#include "rules/duel/DuelConfig.h"
#include "rules/duel/Object.h"
#include "rules/duel/Player.h"
#include "rules/duel/QueryPool.h"
#include "rules/duel/StateBasedActions.h"
#include "rules/duel/TargetQuery.h"
#include "rules/duel/Team.h"
#include "rules/duel/ZoneContainers.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>

namespace {

DebugMenu* g_menu = nullptr;

// The position in this table is the entry number used by every switch below, so inserting or
// moving a text means renumbering those cases. Texts with a number placeholder or %% need their
// own case in EntryText; the general path fills in %s only.
constexpr const char* TEXTS[DebugMenu::ENTRY_COUNT] = {
    "Quick Save",
    "Win Game",
    "Lose Game",
    "Tutor for a card",
    "Draw Card",
    "Draw 10 Cards",
    "Gain 20 life",
    "UnTap All Your Cards",
    "Clear summoning sickness",
    "Move to zone: %s",
    "No Hand Limit: %s",
    "Don't lose if you can't draw: %s",
    "Game never ends: %s",
    "Tutor for a card for your partner",
    "Partner Move to zone: %s",
    "Toggle AI Benchmarking",
    "Tap All Your Cards",
    "Tap All Your Lands",
    "Quick Load",
    "AI difficulty level: %s",
    "AI doesn't time-out: %s",
    "AI diagnostics (show)",
    "AI step-mode: %s",
    "DataChest diagnostics (show)",
    "Debugger font size: %.0f%%",
    "Show render resolution:   %d x %d",
    "Gain 1 life",
    "Lose 1 life",
    "Tap this card",
    "Untap this card",
    "Change control of card",
    "Editor time lock: %s",
    "WARNING! Cause game to CRASH (for testing dumps)",
    "Toggle foil",
    "Toggle watermark",
    "Set card colour: %s",
    "Report Network Error ",
    "AI Takeover",
    "Show end game dialog: %s",
    "Toggle Lube Guide Area",
    "Toggle Metrics In-Game Timers",
    "Toggle Metrics Diagnostics",
    "Transition speed: %.0f%%",
};

constexpr float FONT_SIZES[] = {0.25f, 0.5f, 0.75f, 0.85f, 1.0f, 1.25f, 1.5f, 2.0f, 3.0f};
// 0.8 is in the table twice: the speeds step as they always have.
constexpr float SPEEDS[] = {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f, 0.8f, 0.9f, 1.0f, 1.1f, 1.2f, 1.3f,
                            1.4f, 1.5f, 1.6f, 1.7f, 1.8f, 1.9f, 2.0f, 2.5f, 3.0f, 4.0f, 5.0f, 10.0f, 20.0f};
constexpr int32_t FONT_COUNT = int32_t(sizeof FONT_SIZES / sizeof FONT_SIZES[0]);
constexpr int32_t SPEED_COUNT = int32_t(sizeof SPEEDS / sizeof SPEEDS[0]);

// Zones count from 1, so 1 is ZONE_BATTLEFIELD and 5 is ZONE_HAND; 0 and values above 5 give the
// fallback text.
const char* zoneName(int32_t zone)
{
    static const char* const names[] = {"ZONE_BATTLEFIELD", "ZONE_EXILE", "ZONE_LIBRARY", "ZONE_GRAVEYARD", "ZONE_HAND"};
    return zone >= 1 && zone <= 5 ? names[zone - 1] : "*UNKNOWN ZONE*";
}

const char* stepModeName(int32_t mode)
{
    static const char* const names[] = {"OFF", "WAIT_AT_END", "SINGLE_STEP"};
    return mode >= 0 && mode <= 2 ? names[mode] : "*ERR*";
}

const char* dialogName(int32_t dialog)
{
    static const char* const names[] = {"Event - Win", "Event - Lose", "Event - Draw"};
    return dialog >= 0 && dialog <= 2 ? names[dialog] : "*UNKNOWN DIALOG*";
}

// These four live in m_switches instead of the entry's state, so GetSwitch and SetSwitch must
// treat the same numbers specially.
bool isSwitchEntry(int32_t entry) { return entry == 10 || entry == 11 || entry == 12 || entry == 31; }

// The format must hold exactly one %s. Text beyond 159 characters is cut by snprintf, which still
// ends the string.
std::string formatted(const char* format, const char* text)
{
    char line[160];
    std::snprintf(line, sizeof line, format, text);
    return line;
}

} // namespace

DebugMenu::DebugMenu(DebugSwitches& switches, std::function<void(int32_t)> setDifficulty)
    : m_switches(switches), m_setDifficulty(std::move(setDifficulty))
{
    g_menu = this;
    for (int32_t i = 0; i < ENTRY_COUNT; ++i) {
        DebugMenuEntry& entry = m_entries[size_t(i)];
        entry.number = i;
        entry.format = TEXTS[i];
    }
    m_entries[4].directControl = 135;
    m_entries[7].directControl = 136;
    m_entries[22].directControl = 138;
    m_entries[4].secondCode = 64;
    m_entries[7].secondCode = 65;
    m_entries[23].secondCode = 67;
    m_entries[22].secondCode = 68;
    m_entries[9].value = 1;
    m_entries[14].value = 1;
    // These values are table indices: FONT_SIZES[4] and SPEEDS[10] are both 1.0, so one step up
    // from the start gives 125% for the font and 110% for the transitions.
    m_entries[24].value = 4;
    m_entries[42].value = 10;
}

DebugMenu::~DebugMenu()
{
    if (g_menu == this) g_menu = nullptr;
}

DebugMenu* DebugMenu::Get() { return g_menu; }

const char* DebugMenu::LevelName(int32_t level)
{
    // The level table names three levels; the fourth is ours.
    static const char* const names[] = {"MAGE", "ARCHMAGE", "STARWARDEN", "ASCENDANT"};
    return level >= 0 && level <= 3 ? names[level] : "*ERR*";
}

// Reads a switch wherever it is kept. Other entries count as on when the low byte of their state
// is not zero, and a number outside the table reads as off.
bool DebugMenu::GetSwitch(int32_t entry) const
{
    switch (entry) {
    case 10: return m_switches.noHandLimit;
    case 11: return m_switches.noEmptyLibraryLoss;
    case 12: return m_switches.neverEnds;
    case 31: return m_switches.editorTimeLock;
    default: return entry >= 0 && entry < ENTRY_COUNT && (m_entries[size_t(entry)].state & 0xFF) != 0;
    }
}

void DebugMenu::SetSwitch(int32_t entry, bool on)
{
    switch (entry) {
    case 10: m_switches.noHandLimit = on; break;
    case 11: m_switches.noEmptyLibraryLoss = on; break;
    case 12: m_switches.neverEnds = on; break;
    case 31: m_switches.editorTimeLock = on; break;
    default:
        if (entry >= 0 && entry < ENTRY_COUNT) m_entries[size_t(entry)].state = on ? 1 : 0;
        break;
    }
}

void DebugMenu::SetSelected(int32_t entry)
{
    // An entry outside the table is ignored, because changeOption uses m_selected as an index
    // without checking it.
    if (entry >= 0 && entry < ENTRY_COUNT) m_selected = entry;
}

// Stores the value only: no range check, no call to the difficulty callback, and the font scale
// and transition speed stay as they are until changeOption next runs for that entry.
void DebugMenu::SetOptionValue(int32_t entry, int32_t value)
{
    if (entry >= 0 && entry < ENTRY_COUNT) m_entries[size_t(entry)].value = value;
}

std::string DebugMenu::EntryText(int32_t index, int32_t renderWidth, int32_t renderHeight) const
{
    if (index < 0 || index >= ENTRY_COUNT) return "";
    const DebugMenuEntry& entry = m_entries[size_t(index)];
    char line[160];
    switch (index) {
    case 9:
    case 14: return formatted(entry.format, zoneName(entry.value));
    case 19: return formatted(entry.format, LevelName(entry.value));
    case 22: return formatted(entry.format, stepModeName(entry.value));
    // The text shows the scale in use, not the table index: a scale of 1.25 prints as 125%.
    case 24: std::snprintf(line, sizeof line, entry.format, double(m_fontScale) * 100.0); return line;
    case 25: std::snprintf(line, sizeof line, entry.format, renderWidth, renderHeight); return line;
    case 35: {
        // The colour list may be empty or shorter than the stored value, so the index is tested
        // before it is used.
        const bool named = entry.value >= 0 && size_t(entry.value) < m_colours.size();
        return formatted(entry.format, named ? m_colours[size_t(entry.value)].c_str() : "*UNKNOWN COLOUR*");
    }
    case 38: return formatted(entry.format, dialogName(entry.value));
    case 42: std::snprintf(line, sizeof line, entry.format, double(m_transitionSpeed) * 100.0); return line;
    default: break;
    }
    const bool on = isSwitchEntry(index) ? GetSwitch(index) : (entry.state & 0xFF) != 0;
    // A text without %s is returned as it stands; only the others get ENABLED or DISABLED filled
    // in.
    if (!std::strstr(entry.format, "%s")) return entry.format;
    return formatted(entry.format, on ? "ENABLED" : "DISABLED");
}

// Moves the selected entry's value one step down or up. Zones and colours wrap round, the other
// values stop at their ends, and entries without a value ignore it.
void DebugMenu::changeOption(int32_t direction)
{
    DebugMenuEntry& entry = m_entries[size_t(m_selected)];
    switch (m_selected) {
    case 9:
    // The zone is shifted to 0..4 for the remainder and back again; the added 5 keeps it from
    // going negative. From 1 a step down gives (1 - 1 - 1 + 5) % 5 + 1 = 5, and from 5 a step up
    // gives 1.
    case 14: entry.value = (entry.value - 1 + direction + 5) % 5 + 1; break;
    case 19:
        entry.value = std::clamp(entry.value + direction, 0, 3);
        // The callback also runs when the clamp left the level unchanged, as with a step up from
        // level 3.
        if (m_setDifficulty) m_setDifficulty(entry.value);
        break;
    case 24:
        entry.value = std::clamp(entry.value + direction, 0, FONT_COUNT - 1);
        m_fontScale = FONT_SIZES[entry.value];
        break;
    case 35: {
        // At least 1, so that an empty colour list does not lead to a remainder by zero.
        const int32_t count = std::max<int32_t>(1, int32_t(m_colours.size()));
        // A remainder in C++ keeps the sign, so the count is added and the remainder taken again:
        // with 4 colours, a step down from 0 gives -1, then 3.
        entry.value = ((entry.value + direction) % count + count) % count;
        break;
    }
    case 22: {
        // The computer opponent's step mode: the entry shows what the opponent took.
        const int32_t mode = std::clamp(entry.value + direction, 0, 2);
        if (mode != entry.value && m_services.computerStepMode && m_services.computerStepMode(mode)) entry.value = mode;
        break;
    }
    case 38: entry.value = std::clamp(entry.value + direction, 0, 2); break;
    case 42:
        entry.value = std::clamp(entry.value + direction, 0, SPEED_COUNT - 1);
        m_transitionSpeed = SPEEDS[entry.value];
        break;
    default: break;
    }
}

void DebugMenu::Update(IDebugMenuInput& input, float nowSeconds)
{
    // Runs before the menu's open test, so a tutor question is completed even if the menu was
    // closed while it was being answered.
    finishTutor();
    // The debug control opens and closes the menu; what it pressed reaches nothing else.
    if (input.IsTriggered(133)) {
        input.ClearAll();
        m_open = !m_open;
        // Called on each way out of Update, so that closing the menu also takes the highlight off
        // the card.
        markPointedCard();
        return;
    }
    if (!m_open) {
        markPointedCard();
        return;
    }
    if (input.IsReleased(7)) {
        m_open = false;
        markPointedCard();
        return;
    }
    // Moving up from the first entry goes to the last one, and the next line does the reverse.
    if (input.IsReleased(2) || input.IsPadFlagged(2)) m_selected = m_selected == 0 ? ENTRY_COUNT - 1 : m_selected - 1;
    if (input.IsReleased(3) || input.IsPadFlagged(3)) m_selected = m_selected == ENTRY_COUNT - 1 ? 0 : m_selected + 1;
    if (input.IsReleased(4)) changeOption(-1);
    if (input.IsReleased(5)) changeOption(+1);
    if (input.IsReleased(6)) Choose(m_selected, m_localPlayer ? m_localPlayer() : nullptr, nowSeconds);
    markPointedCard();
}

// The marked card is remembered by duel and key and looked up afresh each time, so no card pointer
// is kept from one frame to the next.
VOR::CObject* DebugMenu::GetMarkedCard() const
{
    return m_markedDuel ? m_markedDuel->FindObjectByKey(m_markedKey) : nullptr;
}

void DebugMenu::markPointedCard()
{
    VOR::CObject* want = m_open && m_services.toggleHighlight && m_services.pointedCard ? m_services.pointedCard() : nullptr;
    VOR::CObject* marked = GetMarkedCard();
    // Nothing to do when the same card stays marked, or when there is neither a card nor a mark.
    // If both are null while m_markedDuel is set, the marked card can no longer be found, and the
    // stale mark has to be cleared below.
    if (want == marked && (want || !m_markedDuel)) return;
    // The mark moves: the card left gets its highlight back as it was.
    if (marked && m_services.toggleHighlight) m_services.toggleHighlight(*marked);
    m_markedDuel = nullptr;
    m_markedKey = 0;
    // The mark is noted only when the highlight was really switched on; otherwise the next frame
    // tries again, and there is nothing to switch back later.
    if (want && want->GetDuel() && m_services.toggleHighlight(*want)) {
        m_markedDuel = want->GetDuel();
        m_markedKey = int32_t(want->GetId());
    }
}

// Carries out an entry and returns whether it did anything; only then does a notice appear.
// Entries that just hold a value, such as the difficulty or the font size, end in the default case
// and return false, since changeOption has already applied them.
bool DebugMenu::Choose(int32_t entry, VOR::CPlayer* player, float nowSeconds)
{
    if (entry < 0 || entry >= ENTRY_COUNT) return false;
    // Wraps the actions that need a player: without one nothing runs and the entry counts as not
    // done.
    auto duelAction = [&](auto&& action) {
        if (!player) return false;
        action(*player);
        return true;
    };
    bool done = false;
    switch (entry) {
    // The player's duel as "QuickSave.VKT" in the saves' folder.
    case 0:
        done = player && player->GetDuel() && player->GetDuel()->WriteSaveFile(VOR::CDuel::QUICKSAVE_NAME, 0) == 0;
        break;
    case 1:
        done = duelAction([](VOR::CPlayer& p) {
            if (VOR::CTeam* team = p.GetTeam()) team->WinGame();
        });
        break;
    case 2: done = duelAction([](VOR::CPlayer& p) { p.LoseGame(); }); break;
    case 4: done = duelAction([](VOR::CPlayer& p) { p.DrawCards(1); }); break;
    case 5: done = duelAction([](VOR::CPlayer& p) { p.DrawCards(10); }); break;
    case 6: done = duelAction([](VOR::CPlayer& p) { p.GainLife(20); }); break;
    case 7: done = duelAction([](VOR::CPlayer& p) { p.UntapAllPermanents(); }); break;
    case 8: done = duelAction([](VOR::CPlayer& p) { DebugOperations::ClearAllSummoningSickness(p); }); break;
    case 16: done = duelAction([](VOR::CPlayer& p) { DebugOperations::TapAllPermanents(p); }); break;
    case 17: done = duelAction([](VOR::CPlayer& p) { DebugOperations::TapAllLands(p); }); break;
    case 26: done = duelAction([](VOR::CPlayer& p) { p.GainLife(1); }); break;
    case 27: done = duelAction([](VOR::CPlayer& p) { p.LoseLife(1); }); break;
    case 18: done = player && m_services.quickLoad && m_services.quickLoad(); break;
    case 9:
    case 14:
    case 28:
    case 29:
    case 30:
    case 33:
    case 34: done = player && onPointedCard(entry, *player); break;
    case 37: done = player && takeOver(*player); break;
    case 3:
    case 13: done = player && startTutor(*player, entry == 13); break;
    case 36: done = m_services.reportNetworkError && m_services.reportNetworkError(); break;
    case 39: done = m_services.toggleMenuGuide && m_services.toggleMenuGuide(); break;
    // Shown while on, by Render.
    case 21:
    case 23:
    case 40:
    case 41:
        SetSwitch(entry, !GetSwitch(entry));
        done = true;
        break;
    // The computer opponent's switches: the entry's state follows what the opponent took.
    case 15:
    case 20: {
        const auto& service = entry == 15 ? m_services.computerBenchmark : m_services.computerNoTimeOut;
        const bool on = !GetSwitch(entry);
        done = service && service(on);
        if (done) SetSwitch(entry, on);
        break;
    }
    // Mode 0 is OFF, so a single step is asked for only once another step mode has been accepted.
    case 22: done = m_entries[22].value != 0 && m_services.computerStep && m_services.computerStep(); break;
    // A real fault, so that the crash report and its handler can be tried out.
    case 32: std::raise(SIGSEGV); break;
    // The switches the rules read.
    case 10:
    case 11:
    case 12:
    case 31:
        SetSwitch(entry, !GetSwitch(entry));
        done = true;
        break;
    default: break;
    }
    // The text is built after the action, so a switch's notice shows its new state: turning entry
    // 10 on reads "No Hand Limit: ENABLED".
    if (done) Notify(EntryText(entry), nowSeconds);
    return done;
}

bool DebugMenu::onPointedCard(int32_t entry, VOR::CPlayer& player)
{
    VOR::CObject* card = m_services.pointedCard ? m_services.pointedCard() : nullptr;
    VOR::CDuel* duel = card ? card->GetDuel() : nullptr;
    // The pointed card must belong to the duel of the player the entry acts for; no card, or one
    // from another duel, leaves everything as it was.
    if (!duel || duel != player.GetDuel()) return false;
    switch (entry) {
    case 9: return DebugOperations::PutObject(*duel, card, m_entries[9].value);
    case 14: {
        VOR::CTeam* team = player.GetTeam();
        if (!team) return false;
        // A card lives in its owner's zones: only the partner's own cards go to the partner's
        // zone (another's would land in its owner's).
        for (VOR::CPlayer* partner : team->GetPlayers()) {
            // The first team member other than the player is the partner, and the loop returns at
            // that one either way.
            if (partner == &player) continue;
            if (card->GetOwner() != partner) return false;
            card->MoveToZone(VOR::ZoneNumber(m_entries[14].value), partner, -1, 0, false);
            duel->GetStateBasedActions().Process();
            return true;
        }
        return false; // no partner
    }
    case 28:
    case 29: {
        const bool tap = entry == 28;
        // A card that is already in the wanted state is refused, so no notice claims a change.
        if (card->GetZone() != VOR::ZONE_BATTLEFIELD || card->IsTapped() == tap) return false;
        card->SetStatus(VOR::STATUS_TAPPED, tap);
        return true;
    }
    case 30: {
        // Another's card comes to the player; the player's own goes to the first player of
        // another team. The base controller's change is an undo record.
        if (card->GetZone() != VOR::ZONE_BATTLEFIELD) return false;
        VOR::CPlayer* to = card->GetController() != &player ? &player : nullptr;
        for (VOR::CPlayer* other : duel->GetPlayers())
            if (!to && other->GetTeam() != player.GetTeam()) to = other;
        if (!to) return false;
        card->SetBaseController(to);
        duel->GetStateBasedActions().Process();
        // The controller in effect decides the result, not the base controller just set, since the
        // two may differ.
        return card->GetController() == to;
    }
    case 33: return m_services.toggleFoil && m_services.toggleFoil(*card);
    case 34: return m_services.toggleWatermark && m_services.toggleWatermark(*card);
    default: return false;
    }
}

// Opens a question over all cards of the receiver's library and returns at once; the chosen card
// moves later, in finishTutor. Returns false while an earlier question is open, when there is no
// partner to receive a card, or when the library is empty.
bool DebugMenu::startTutor(VOR::CPlayer& player, bool partner)
{
    VOR::CDuel* duel = player.GetDuel();
    if (!duel || m_tutorQuery) return false;
    VOR::CPlayer* receiver = partner ? nullptr : &player;
    if (partner && player.GetTeam())
        for (VOR::CPlayer* other : player.GetTeam()->GetPlayers())
            if (other != &player && !receiver) receiver = other;
    const VOR::ObjectVector* library = receiver ? receiver->GetZoneList(VOR::ZONE_LIBRARY) : nullptr;
    if (!library || library->empty()) return false;
    const std::vector<VOR::CObject*> cards(library->begin(), library->end());
    VOR::CQueryTarget* query = duel->GetQueryPool().AcquireTargetQuery();
    if (!query) return false;
    VOR::CDataChest* answer = duel->GetScratchChests().Acquire(VOR::CHEST_TAG_SCRATCH);
    if (!answer) {
        // The query was already taken from the pool, so it has to go back when there is no chest
        // for the answer.
        duel->GetQueryPool().Release(query);
        return false;
    }
    VOR::TargetQueryRequest request;
    // The player who chose the entry answers the question, even when the cards come from the
    // partner's library.
    request.player = &player;
    request.given = &cards;
    request.answer = answer;
    request.count = 1;
    request.cancellable = true;
    request.flags = VOR::TARGET_OPTIONAL;
    query->ChooseTarget(*duel, request);
    m_tutorQuery = query;
    m_tutorAnswer = answer;
    m_tutorDuel = duel;
    m_tutorReceiver = receiver;
    return true;
}

// Polls the open question once per Update and does nothing until it is answered or cancelled. A
// cancelled one moves no card but still gives back the query and the chest.
void DebugMenu::finishTutor()
{
    if (!m_tutorQuery) return;
    const bool cancelled = m_tutorQuery->IsCancelled();
    if (!cancelled && !m_tutorQuery->IsAnswered()) return;
    // The question is released first: the card moves in a duel no question holds.
    m_tutorDuel->GetQueryPool().Release(m_tutorQuery);
    for (int32_t key = 0; !cancelled && key < m_tutorAnswer->Count(); ++key) {
        VOR::CObject* card = m_tutorAnswer->GetCardPtr(key);
        // The duel may have moved on since the question was asked, so a card that has left the
        // library is passed over.
        if (!card || card->GetZone() != VOR::ZONE_LIBRARY) continue;
        if (card->GetOwner() == m_tutorReceiver) card->PutInHand();
        else card->MoveToZone(VOR::ZONE_HAND, m_tutorReceiver, -1, 0, false);
    }
    // The chest goes back only after the loop has read the chosen cards from it.
    m_tutorAnswer->Release();
    ForgetDuel();
}

// Drops the pointers without releasing or touching anything in the duel, so it can be called for a
// duel that is being torn down. Without it, the next Update would follow pointers into a duel that
// no longer exists.
void DebugMenu::ForgetDuel()
{
    m_tutorQuery = nullptr;
    m_tutorAnswer = nullptr;
    m_tutorDuel = nullptr;
    m_tutorReceiver = nullptr;
    m_markedDuel = nullptr;
    m_markedKey = 0;
}

// Switches the player's seat between human and computer. The entry's state changes only after the
// rules accepted the change, so a refusal leaves both as they were.
bool DebugMenu::takeOver(VOR::CPlayer& player)
{
    // The rules' own hand-over: the team's kinds, the computer opponent and the open questions
    // follow. The computer plays the local human's seat until the entry is chosen again.
    DebugMenuEntry& entry = m_entries[37];
    if (player.IsHandedOver() && player.IsComputer() && player.IsLocalHuman(true)) {
        if (!player.TakeBackFromAI()) return false;
        entry.state = 0;
        return true;
    }
    if (!player.IsLocalHuman() || !player.HandOverToAI(true)) return false;
    entry.state = 1;
    return true;
}

std::vector<std::string> DebugMenu::DiagnosticsLines(VOR::CDuel* duel) const
{
    std::vector<std::string> lines;
    // The title is added even when no source is set, so an enabled section shows up as a heading
    // with nothing under it.
    auto append = [&lines](const char* title, const std::function<std::vector<std::string>()>& source) {
        lines.push_back(title);
        if (source)
            for (std::string& line : source()) lines.push_back(std::move(line));
    };
    // The first two sections read the duel and are left out without one; the metrics sections
    // appear in either case.
    if (duel && GetSwitch(21)) {
        append("AI diagnostics", [&]() -> std::vector<std::string> {
            if (!m_services.computerDiagnostics) return {};
            return m_services.computerDiagnostics(*duel);
        });
    }
    if (duel && GetSwitch(23)) {
        lines.push_back("DataChest diagnostics");
        auto pool = [&lines](const char* name, const VOR::CDataChestPool& chests) {
            lines.push_back(std::string(name) + " chests: " + std::to_string(chests.CountInUse()) + " in use of " +
                            std::to_string(chests.Size()));
        };
        pool("scratch", duel->GetScratchChests());
        pool("logged", duel->GetLoggedChests());
    }
    if (GetSwitch(40)) append("Metrics in-game timers", m_services.metricsTimers);
    if (GetSwitch(41)) append("Metrics diagnostics", m_services.metricsDiagnostics);
    return lines;
}

void DebugMenu::Render(IDebugMenuCanvas& canvas, float nowSeconds)
{
    const float alpha = NotificationAlpha(nowSeconds);
    if (alpha > 0.0f) {
        // The alpha goes into the top byte above a white colour: 0.5 becomes 128, which gives
        // 0x80FFFFFF.
        const uint32_t a = uint32_t(alpha * 255.0f + 0.5f) << 24;
        canvas.DrawText(10.0f, float(canvas.Height()) - 40.0f, a | 0x00FFFFFFu, 1.5f * m_fontScale, m_notice);
    }
    const float line = canvas.LineHeight() * m_fontScale;
    if (GetSwitch(21) || GetSwitch(23) || GetSwitch(40) || GetSwitch(41)) {
        VOR::CPlayer* player = m_localPlayer ? m_localPlayer() : nullptr;
        const std::vector<std::string> lines = DiagnosticsLines(player ? player->GetDuel() : nullptr);
        for (size_t n = 0; n < lines.size(); ++n)
            canvas.DrawText(10.0f, 100.0f + float(n) * line, DIAGNOSTICS_COLOUR, m_fontScale, lines[n]);
    }
    // Everything above is drawn whether the menu is open or not; the list and the statistics
    // belong to the open menu.
    if (!m_open) return;
    for (int32_t i = 0; i < ENTRY_COUNT; ++i) {
        canvas.DrawText(300.0f, 100.0f + float(i) * line, i == m_selected ? SELECTED_COLOUR : TEXT_COLOUR, m_fontScale,
                        EntryText(i, canvas.Width(), canvas.Height()));
    }
    for (int32_t n = 0; n < OVERLAY_STATISTICS; ++n) {
        const std::string text = StatisticLine(OVERLAY_FIRST_STATISTIC + n);
        // A statistic without text leaves its row blank instead of moving the following ones up.
        if (!text.empty()) canvas.DrawText(700.0f, 200.0f + float(n) * line, OVERLAY_COLOUR, m_fontScale, text);
    }
}

std::string DebugMenu::StatisticLine(int32_t index) const
{
    std::string name;
    int32_t value = 0;
    if (!m_statistics || !m_statistics(index, name, value)) return {};
    // The first five characters of the name are cut off; a name of five or fewer leaves only " = "
    // and the value.
    return (name.size() > 5 ? name.substr(5) : std::string()) + " = " + std::to_string(value);
}

void DebugMenu::Notify(std::string text, float nowSeconds)
{
    m_notice = std::move(text);
    // 0 means no notice: a notice given at the clock's very start still shows.
    m_noticeStart = nowSeconds > 0.0f ? nowSeconds : 1.0e-6f;
}

// Stays at 1 until the full time has passed, then falls by half per second: one second later it is
// 0.5, and after two seconds the notice is gone.
float DebugMenu::NotificationAlpha(float nowSeconds) const
{
    if (m_noticeStart == 0.0f) return 0.0f;
    const float elapsed = nowSeconds - m_noticeStart;
    return std::clamp((NOTICE_FULL_SECONDS - elapsed) * 0.5f + 1.0f, 0.0f, 1.0f);
}

// DebugMenu: the developers' in-duel menu of 43 entries - one-shot actions, the switches the
// rules read (no hand limit, no loss on an empty library, a game that never ends, the editor
// time lock) and settings with several values (zones, the computer opponent's level, step mode,
// font size, card colour, end-game dialog, transition speed) - with its per-frame input, its
// drawing and a notification line that shows for 3 seconds and fades over 2 more.
//
// What a caller must know:
// - Input and drawing go through small interfaces: the shell gives the real controls and the
//   2-D text drawing once the renderer and the controls' window exist; headless (and in tests)
//   recording stand-ins take their place.
// - The switches live in the shell's DebugSwitches, which the harness also sets for scripted
//   duels; the menu shows and changes the same ones.
// - The debug control (133) opens and closes the menu: no other part of the game sets the open
//   flag.
// - What the menu reaches beyond the local player's duel (the quick load, the card under the
//   pointer, the computer opponent's diagnostics) comes through DebugMenuServices; an entry
//   whose service is missing does nothing.
// - Main thread only.
#pragma once

#include "game/automation/AutomationManager.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace VOR {
class CDataChest;
class CDuel;
class CObject;
class CPlayer;
class CQueryTarget;
} // namespace VOR

// The controls the menu reads, by control number (2 up, 3 down, 4 left, 5 right, 7 back, 133
// the debug control).
class IDebugMenuInput {
public:
    virtual ~IDebugMenuInput() = default;
    virtual bool IsReleased(int32_t control) const = 0;
    virtual bool IsTriggered(int32_t control) const = 0;
    // The pad button of the same direction was flagged this frame.
    virtual bool IsPadFlagged(int32_t /*control*/) const { return false; }
    virtual void ClearAll() {}
};

// Where the menu draws: lines of text at a position, in an ARGB colour, at a scale.
class IDebugMenuCanvas {
public:
    virtual ~IDebugMenuCanvas() = default;
    virtual void DrawText(float x, float y, uint32_t colour, float scale, const std::string& text) = 0;
    virtual float LineHeight() const { return 16.0f; }
    virtual int32_t Width() const { return 1280; }
    virtual int32_t Height() const { return 720; }
};

// The game's side of the entries that reach past the player's duel; each may be left empty.
struct DebugMenuServices {
    // Entry 18: the quick save ("QuickSave.VKT" in the saves' folder) takes the running duel's
    // place (from the next frame); false when there is none or the duel cannot be replaced now.
    std::function<bool()> quickLoad;
    // Entries 9, 14 and 28-30: the card under the local player's pointer (null: none).
    std::function<VOR::CObject*()> pointedCard;
    // Entry 21: the computer opponent's diagnostics for the duel, one line each.
    std::function<std::vector<std::string>(VOR::CDuel&)> computerDiagnostics;
    // Entry 36: the network game ends as if contact were lost; false outside a network game.
    std::function<bool()> reportNetworkError;
    // Entry 39: the menus' guide area shown or hidden; false without menus.
    std::function<bool()> toggleMenuGuide;
    // Entries 15, 20 and 22: the computer opponent's switches - benchmarking on or off (its
    // figures go to the log when it goes off), no time-out on or off, the step mode (0 off, 1 a
    // decision waits at its end, 2 single updates) and one step of it; false when the computer
    // opponent has not taken it.
    std::function<bool(bool on)> computerBenchmark;
    std::function<bool(bool on)> computerNoTimeOut;
    std::function<bool(int32_t mode)> computerStepMode;
    std::function<bool()> computerStep;
    // Entries 33 and 34: the card's foil look and watermark look flipped on its model; false
    // when it has none.
    std::function<bool(VOR::CObject& card)> toggleFoil;
    std::function<bool(VOR::CObject& card)> toggleWatermark;
    // The card's highlight flipped on its model (false: none): while the menu is open it marks
    // the card the entries that act on the card under the pointer would take.
    std::function<bool(VOR::CObject& card)> toggleHighlight;
    // Entries 40 and 41: the metrics layer's timers and its state, one line each.
    std::function<std::vector<std::string>()> metricsTimers;
    std::function<std::vector<std::string>()> metricsDiagnostics;
};

struct DebugMenuEntry {
    int32_t number = 0;
    const char* format = "";
    int32_t state = 0;
    int32_t directControl = -1;
    int32_t secondCode = 0;
    int32_t value = 0;
};

class DebugMenu {
public:
    static constexpr int32_t ENTRY_COUNT = 43;
    static constexpr uint32_t SELECTED_COLOUR = 0xFFFF0000u;
    static constexpr uint32_t TEXT_COLOUR = 0xFFFFFFFFu;
    static constexpr float NOTICE_FULL_SECONDS = 3.0f;
    // The statistics overlay: statistics 32..39 of the current player's profile.
    static constexpr int32_t OVERLAY_FIRST_STATISTIC = 32;
    static constexpr int32_t OVERLAY_STATISTICS = 8;
    static constexpr uint32_t OVERLAY_COLOUR = 0xFFFFFF00u;
    // The diagnostics entries 21, 23, 40 and 41 show while on, menu open or not: at x 10 from
    // y 100.
    static constexpr uint32_t DIAGNOSTICS_COLOUR = 0xFF00FF00u;

    // Where the overlay reads: statistic n's name and the current profile's value (0 when the
    // profile does not hold it); false when the statistic has no name.
    using StatisticSource = std::function<bool(int32_t index, std::string& name, int32_t& value)>;

    // setDifficulty: the duel's computer-opponent difficulty (entry 19 writes it); frameName:
    // the presentation's card-frame name of a colour index and the number of colours (entry 35).
    DebugMenu(DebugSwitches& switches, std::function<void(int32_t)> setDifficulty);
    ~DebugMenu();
    static DebugMenu* Get();

    // Input; the accept control (6) on release carries out the selected entry for the player the
    // local-player source gives.
    void Update(IDebugMenuInput& input, float nowSeconds);
    void SetLocalPlayerSource(std::function<VOR::CPlayer*()> source) { m_localPlayer = std::move(source); }
    void SetServices(DebugMenuServices services) { m_services = std::move(services); }
    // Carries the entry out as chosen: the one-shot duel actions for the player (quick save and
    // quick load, win, lose, draws, life, tapping and untapping, summoning sickness), the tutor
    // (a choice of one card of the player's library, or with entry 13 of the partner's, asked
    // through the rules' target question; Update puts the chosen card into that library's
    // owner's hand once it is answered), those on
    // the card under the pointer (moved to the zone entry 9 shows, or with entry 14 a card of
    // the player's partner to that zone of the partner; tapped, untapped, or given to the player, or from the
    // player to the first player of another team), the computer taking the player over and
    // handing it back (entry 37), a network error reported (36), the menus' guide area (39),
    // the diagnostics shown or hidden (21, 23, 40, 41), the four switches
    // the rules read flip, the computer opponent's benchmarking and time-out switches (15, 20)
    // flip, step mode (22) takes one step, and the crash entry raises a segmentation fault (the
    // crash handler's report follows); the entry's text is the notice. False, with nothing
    // changed, for an entry that needs what the menu has not here (a duel player for a duel
    // action, a card under the pointer, a partner, a quick save, a network game, the tutor's
    // selection, the computer opponent's switches, step mode being on, the presentation's
    // toggles), for a card already as asked (33 and 34 flip the pointed card's foil and
    // watermark looks), for a quick save that could not be written, and for
    // the other entries with several values (left and right change those).
    bool Choose(int32_t entry, VOR::CPlayer* player, float nowSeconds);
    // The tutor's question while it waits for its answer (null: none).
    VOR::CQueryTarget* GetPendingTutor() const { return m_tutorQuery; }
    // The duel goes away: a tutor question of it and the card marked are forgotten without being
    // touched.
    void ForgetDuel();
    // The card the open menu marks with its highlight (the one under the pointer; null: none).
    VOR::CObject* GetMarkedCard() const;
    // The lines the diagnostics entries show while on (21: the computer opponent's and 23: the
    // data chests', for a duel; 40: the metrics timers, 41: the metrics layer's state); empty
    // while all are off.
    std::vector<std::string> DiagnosticsLines(VOR::CDuel* duel) const;
    void Render(IDebugMenuCanvas& canvas, float nowSeconds);

    // The line an entry shows.
    std::string EntryText(int32_t entry, int32_t renderWidth = 0, int32_t renderHeight = 0) const;
    const DebugMenuEntry& GetEntry(int32_t entry) const { return m_entries[size_t(entry)]; }

    bool IsOpen() const { return m_open; }
    void SetOpen(bool open) { m_open = open; }
    int32_t GetSelected() const { return m_selected; }
    void SetSelected(int32_t entry);
    void SetOptionValue(int32_t entry, int32_t value);
    float GetFontScale() const { return m_fontScale; }
    float GetTransitionSpeed() const { return m_transitionSpeed; }
    // The presentation's card colours (their frame names); empty: one unnamed colour.
    void SetCardColours(std::vector<std::string> names) { m_colours = std::move(names); }
    void SetStatisticSource(StatisticSource source) { m_statistics = std::move(source); }
    // The overlay's line for a statistic: its name without its first five characters (the
    // "STAT_" every name starts with) and its value; empty without a source or a name.
    std::string StatisticLine(int32_t index) const;

    // The switches of entries 10, 11, 12 and 31.
    bool GetSwitch(int32_t entry) const;
    void SetSwitch(int32_t entry, bool on);

    void Notify(std::string text, float nowSeconds);
    // The notification's alpha now: 1 for 3 seconds, fading to 0 at 5.
    float NotificationAlpha(float nowSeconds) const;

    static const char* LevelName(int32_t level);

private:
    void changeOption(int32_t direction);
    bool onPointedCard(int32_t entry, VOR::CPlayer& player);
    bool startTutor(VOR::CPlayer& player, bool partner);
    void finishTutor();
    bool takeOver(VOR::CPlayer& player);
    void markPointedCard();

    DebugSwitches& m_switches;
    std::function<void(int32_t)> m_setDifficulty;
    std::array<DebugMenuEntry, ENTRY_COUNT> m_entries;
    std::vector<std::string> m_colours;
    StatisticSource m_statistics;
    std::function<VOR::CPlayer*()> m_localPlayer;
    DebugMenuServices m_services;
    VOR::CQueryTarget* m_tutorQuery = nullptr; // a pooled query of m_tutorDuel
    VOR::CDataChest* m_tutorAnswer = nullptr;  // a scratch chest of m_tutorDuel: the chosen card
    VOR::CDuel* m_tutorDuel = nullptr;
    VOR::CPlayer* m_tutorReceiver = nullptr; // whose hand the chosen card goes into
    // The card marked, by its key in its duel (found again each frame: it may have left).
    VOR::CDuel* m_markedDuel = nullptr;
    int32_t m_markedKey = 0;
    bool m_open = false;
    int32_t m_selected = 0;
    float m_fontScale = 1.0f;
    float m_transitionSpeed = 1.0f;
    std::string m_notice;
    float m_noticeStart = 0.0f;
};

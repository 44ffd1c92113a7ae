// QueryPresenter: the number and colour questions of a player who decides at this machine, each
// presented as a message box of its own. Every frame Update looks at the player's pump and colour
// queries: a query without a box gets one, a box the player answered writes its answer into the
// query, a box closed without an answer leaves the query to its asker (backed out of when it may
// be), and a query answered elsewhere (over the network) closes its box.
//
// What a caller must know:
// - Each player has a box of its own, so two humans at one machine answer their own questions.
// - While the network holds a query's answer in transit, the query is not presented (-1, no box).
// - The message-box manager is borrowed; the presenter's boxes go with it or with Forget.
// - Main thread only.
#pragma once

#include "game/gfx/hud/MessageBoxManager.h"

#include "rules/duel/Query.h"

#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace VOR {
class CPlayer;
class CQueryColour;
class CQueryPump;
class CQueryTarget;
} // namespace VOR

namespace GFX {

class HintManager;

enum QueryBoxLayout : int32_t {
    QUERY_LAYOUT_PUMP = 23,
    QUERY_LAYOUT_COLOUR = 15,
    QUERY_LAYOUT_PLAYERS = 16,
    QUERY_LAYOUT_CREATURES_OR_PLAYERS = 17,
};

class QueryPresenter {
public:
    // Present* results.
    static constexpr int32_t NONE = 0;     // nothing open, or finished
    static constexpr int32_t ANSWERED = 2; // answered this frame
    static constexpr int32_t OPEN = 3;     // waiting for the player
    static constexpr int32_t TABLE = 4;    // the player picks on the table (the controller's reticule)
    static constexpr int32_t BROWSER = 1;  // the player picks in the browser row
    static constexpr int32_t SOUND_LIBRARY = 15;
    static constexpr int32_t SOUND_GRAVEYARD = 17;

    explicit QueryPresenter(MessageBoxManager& boxes) : m_boxes(boxes) {}
    ~QueryPresenter();
    QueryPresenter(const QueryPresenter&) = delete;
    QueryPresenter& operator=(const QueryPresenter&) = delete;

    // Hints a player may see again once it answered a number (borrowed; null none).
    void SetHints(HintManager* hints) { m_hints = hints; }
    // The network holds the query's answer on its way (none set: never).
    void SetAnswerInTransit(std::function<bool(const VOR::CQueryBase&)> test) { m_inTransit = std::move(test); }
    // The hand gets the focus back after an answer (none set: nothing).
    void SetFocusHand(std::function<void(VOR::CPlayer*)> focus) { m_focusHand = std::move(focus); }
    // The player's browser row opens on a zone (3 library, 4 graveyard, 5 hand) of a player and
    // takes the focus; false while it cannot begin yet (tried again next frame). None set: the
    // zone's cards are picked on the table.
    void SetOpenBrowser(std::function<bool(VOR::CPlayer*, int32_t, VOR::CPlayer*)> open) { m_openBrowser = std::move(open); }
    // The player's browser row closes (its focus back on the table): a named zone stepped back
    // out of. None set: the row is left as it stands.
    void SetCloseBrowser(std::function<void(VOR::CPlayer*)> close) { m_closeBrowser = std::move(close); }
    void SetPlaySound(std::function<void(int32_t)> play) { m_playSound = std::move(play); }
    // The picture handle of a player's avatar for the players lists (0 none; none set: no pictures).
    void SetAvatar(std::function<uint32_t(const VOR::CPlayer&)> avatar) { m_avatar = std::move(avatar); }
    // The zone player a whose-zone question of the player was answered with (null none).
    VOR::CPlayer* ChosenZonePlayer(const VOR::CPlayer* player) const;

    // -1 the player's question is presented here this frame; 0 nothing to present.
    int32_t Update(VOR::CPlayer& player);
    int32_t PresentPumpQuery(VOR::CQueryPump& query);
    int32_t PresentColourQuery(VOR::CQueryColour& query);
    // A target question: a query that takes creatures and players first asks which (a panel of
    // two), players are picked from a list of the duel's players, anything else on the table.
    // A choice that follows a question of its own may be stepped back out of: the whose-zone
    // answer sets the query's first go-back flag (its value the listed player's place), the
    // panel's "creatures" its second; once a box's BACK clears the flag, the question comes again.
    int32_t PresentTargetQuery(VOR::CQueryTarget& query);

    // The rules announce a question a player at this machine answers: a box the player still has
    // for an earlier question goes at once (that question is over), and the new one is presented
    // on the player's next Update.
    void ShowQuery(VOR::CQueryBase& query);

    // The player's open box, null none.
    MessageBox* BoxOf(const VOR::CPlayer* player) const;
    // Every box closed and forgotten.
    void Forget();

private:
    enum Stage : int32_t { STAGE_BOX,
                           STAGE_PANEL,
                           STAGE_PLAYERS,
                           STAGE_ZONE };
    // A whose-zone question answered: the query's zone is browsed for that player.
    struct ZoneChoice {
        const VOR::CQueryTarget* query = nullptr;
        VOR::CPlayer* zonePlayer = nullptr;
        bool open = false;  // the browser row began
        bool asked = false; // the player named it in the whose-zone list (the query's first go-back flag)
    };
    bool ShowWhoseZone(VOR::CQueryTarget& query);
    int32_t Browse(VOR::CQueryTarget& query, ZoneChoice& choice);
    struct Seat {
        std::unique_ptr<VOR::CQueryMessageBox> box; // the box's own question
        MessageBox* shown = nullptr;
        VOR::CQueryBase* subject = nullptr;
        int32_t stage = STAGE_BOX;
        bool kindAnswered = false; // the creatures-or-players panel was answered
        bool tableTargeting = false;
        std::vector<VOR::CPlayer*> listed; // the players list's items in order
    };
    void ShowMultipleChoice(VOR::CQueryTarget& query, Seat* previous);
    Seat* Open(VOR::CQueryBase& query, int32_t layout, const std::wstring& title, const std::wstring& body,
               int32_t choices);
    void Drop(const VOR::CPlayer* player);
    int32_t Step(VOR::CQueryBase& query, bool pump);

    MessageBoxManager& m_boxes;
    HintManager* m_hints = nullptr;
    std::function<bool(const VOR::CQueryBase&)> m_inTransit;
    std::function<void(VOR::CPlayer*)> m_focusHand;
    std::function<bool(VOR::CPlayer*, int32_t, VOR::CPlayer*)> m_openBrowser;
    std::function<void(VOR::CPlayer*)> m_closeBrowser;
    std::function<void(int32_t)> m_playSound;
    std::function<uint32_t(const VOR::CPlayer&)> m_avatar;
    std::map<const VOR::CPlayer*, ZoneChoice> m_zones;
    std::map<const VOR::CPlayer*, Seat> m_seats;
    std::wstring m_title, m_body;
};

} // namespace GFX

// CSinglePlayerCallBack: the menus' script object "singleplayer" (class
// "Vor:Qelm_CSinglePlayerCallBack"): what the single-player screens ask of the game. The campaign
// screen lists a campaign's duels with their state and starts one against its opponent; the
// tutorial screen lists the lessons (the nodes of the lessons' campaign) and starts one; the
// profile screens make the first profile under the name the person typed and show what the
// profile keeps (statistics, achievements, the decks the campaign gave).
//
// What a caller must know:
// - Campaign progress is the seat-0 profile's (CampaignManager2): without a profile every duel
//   reads as needing one (the menus ask for a profile when it is chosen) and none starts.
// - Numbers given by scripts are 1-based places in a list (a campaign's nodes in file order, the
//   decks the person may take); a place outside its list answers nil or false.
// - A started duel or lesson brings the single-player screen back when it is left, and
//   "TakeReturnScreen" then names the screen that started it ("campaign", "tutorial") once.
// - Main thread only.
#pragma once

#include "engine/script/LuaClass.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CGame;
struct Campaign2;
struct CampaignMatch2;
struct Player;
class CPlayerSlots;

namespace VOR {
class CDeckDefinition;
}

// The campaign the campaign screen walks, and the one whose nodes are the lessons.
constexpr int32_t SINGLE_PLAYER_CAMPAIGN = 1;
constexpr int32_t SINGLE_PLAYER_LESSONS = 6;

// The text of a key with each "%s" / "%d" filled in order by the given texts.
std::wstring FillText(const std::wstring& key, const std::vector<std::wstring>& values);
// The name the player gave the profile of list entry index (0-based): a signed-in one's own, else
// the one its file (or backup) holds; the folder's name when neither can be read.
std::wstring ListedProfileName(CPlayerSlots& slots, int32_t index);

class CSinglePlayerCallBack : public CLuaClass<CSinglePlayerCallBack> {
public:
    explicit CSinglePlayerCallBack(CGame& game) : m_game(game) {}
    ~CSinglePlayerCallBack() override;
    CSinglePlayerCallBack(const CSinglePlayerCallBack&) = delete;
    CSinglePlayerCallBack& operator=(const CSinglePlayerCallBack&) = delete;
    void Publish(IStack& stack) { Register(stack, this); }
    static const char* LuaClassName() { return "Vor:Qelm_CSinglePlayerCallBack"; }
    static const char* LuaGlobalName() { return "singleplayer"; }
    static const LuaMethodEntry<CSinglePlayerCallBack>* LuaMethods();

    // The decks the person may take into a campaign duel: the deck picker's and those the
    // primary profile won in the campaign, in that order.
    std::vector<std::shared_ptr<VOR::CDeckDefinition>> Decks() const;
    // A random name offered as the first profile's default.
    static std::wstring SuggestedName(uint32_t seed);

    int GetMatchCount(IStack& stack);       // int campaign -> count
    int GetMatchLabel(IStack& stack);       // int campaign, int n -> "name: state"
    int GetMatchDescription(IStack& stack); // int campaign, int n -> the node's text for its state
    int IsMatchAvailable(IStack& stack);    // int campaign, int n -> bool
    int GetProgressText(IStack& stack);     // int campaign -> "won x of y"
    int GetDeckCount(IStack& stack);
    int GetDeckLabel(IStack& stack);       // int n -> the deck's display name
    int StartCampaignDuel(IStack& stack);  // int campaign, int n, int deck -> bool
    int StartLesson(IStack& stack);        // int n -> bool
    int TakeUnlockNotice(IStack& stack);   // -> text of what was just won, or nil (cleared)
    int TakeReturnScreen(IStack& stack);   // -> "campaign", "tutorial" or nil (cleared)
    int IsFirstStart(IStack& stack);       // -> no profile exists and none is signed in
    int GetSuggestedName(IStack& stack);   // -> a random name
    int CreateNamedProfile(IStack& stack); // widestr name -> bool (a signed-in profile is saved and signed out first)
    int GetProfileRefusal(IStack& stack);  // -> why the last name was refused: its text, or nil
    // The profiles of the profiles folder (listed afresh by GetListedProfileCount), by place.
    int GetListedProfileCount(IStack& stack);
    int GetListedProfileName(IStack& stack);    // int n -> the profile's name, or nil
    int IsListedProfileSignedIn(IStack& stack); // int n -> bool
    // int n -> bool: that profile signed in in place of the one signed in (saved first); a
    // profile that cannot be read is refused with its notice, and the slot holds none.
    int ChooseListedProfile(IStack& stack);
    int GetProfileLineCount(IStack& stack); // -> lines of the profile screen
    int GetProfileLine(IStack& stack);      // int n -> text
    int LogProfile(IStack& stack);          // the profile screen's lines, written to the log

private:
    // NeedsProfile: a campaign duel while no profile is signed in (choosing it asks for one).
    enum class Progress { Done,
                          Open,
                          Locked,
                          NeedsProfile };
    const CampaignMatch2* matchAt(int32_t campaign, int32_t n) const;
    const CampaignMatch2* popMatch(IStack& stack) const; // pops int campaign, int n
    Progress progressOf(const CampaignMatch2& match) const;
    Player* primary() const;
    std::vector<std::wstring> profileLines() const;
    const char* m_refusal = nullptr; // the text key of the last refused name

    CGame& m_game;
    std::string m_returnScreen;
};

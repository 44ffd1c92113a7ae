// The duel the menus start against the computer opponent, as the menus' script objects see it:
// the set-up the duel-set-up screen chose, the duel on the screen, the end of it and its result.
// The application implements IMenuDuel (game/shell/GameDuel.cpp) and installs itself as the one
// instance; the "game", "HUD" and "customDuel" objects answer their defaults while there is none.
//
// What a caller must know:
// - A menu duel is game type 3: one local human on team 0, one computer player on team 1. Once
//   the duel plays to a presentation in a window the person at the keyboard plays the human's
//   seat through the player controller (CGame::SetMenuPersonPresentation before the duel loads,
//   or CGame::AttachMenuPersonSeat), and the rules wait on it; otherwise (headless, -seed,
//   -autoplay) the rules' simple seat policy plays it and its questions get their defaults
//   (AutoPlaysHuman).
// - The duel loads on the application's one loading thread; the menus hear "duel_started" on the
//   "user" table when it is on the screen and "duel_over" once it has ended and been torn down.
// - Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

class CPlayerData;

namespace GFX {
class DuelHud;
}

namespace VOR {
class CDuel;
class CPlayer;
class CPlayerLocalInfo;
} // namespace VOR

struct MenuDuelSetup {
    std::wstring humanDeck;    // a deck of the deck table, by name
    std::wstring computerDeck; // empty: the human's deck (the same-deck test)
    std::string persona;       // the computer's persona; empty: its deck's
    int32_t difficulty = 0;    // 0-3
    // Who starts: -1 the shared generator's draw, 0 the human, 1 the computer.
    int32_t starter = -1;
    // The playfield the table shows (GameFlow::DEFAULT_PLAYFIELD unless chosen).
    int32_t playfield = 0;
    // A planar duel: the rules' plane deck is shared by the table and the planar die rolls.
    bool planar = false;
};

// What the last menu duel came to, kept after its teardown for the end-of-duel screen.
struct MenuDuelResult {
    bool ended = false;
    bool humanWon = false;
    bool conceded = false;
    bool humanPlayed = false; // a human sat in the duel (the graphical test scene has none)
    std::wstring winner;      // the winning team's name; empty without one
    int32_t turns = 0;
};

class IMenuDuel {
public:
    virtual ~IMenuDuel() = default;
    static IMenuDuel* Get();
    static void Install(IMenuDuel* duel);

    // Starts loading the duel; false with the reason (a duel loads or runs already, an unknown
    // deck, no content).
    virtual bool StartMenuDuel(const MenuDuelSetup& setup, std::string& error) = 0;
    // The last set-up again.
    virtual bool RestartMenuDuel(std::string& error) = 0;
    // The human concedes; the game-over timer runs, then the duel ends as any other.
    virtual void QuitMenuDuel() = 0;
    // Leaves now: the duel is torn down and the front end goes to its main menu.
    virtual void EndMenuDuel() = 0;
    virtual VOR::CDuel* MenuDuel() = 0;
    // The duel a person plays in the window: the menu duel, or a network duel this machine
    // joined or hosts (its HUD and boxes are drawn as a menu duel's); null otherwise.
    virtual VOR::CDuel* PersonDuel() { return MenuDuel(); }
    virtual VOR::CPlayer* MenuHuman() = 0;
    virtual const MenuDuelSetup& LastSetup() const = 0;
    virtual const MenuDuelResult& LastResult() const = 0;
    virtual bool IsDuelLoading() const = 0;
    virtual bool AutoPlaysHuman() const = 0;
    // The table layout kind (0 to 3) the running duel is drawn with; -1 while no duel is drawn.
    virtual int32_t DrawnTableLayoutKind() const { return -1; }
    // The HUD of the running duel while it is drawn; null otherwise.
    virtual const GFX::DuelHud* ShownDuelHud() const { return nullptr; }
};

// The controller the person of a menu duel plays at: the keyboard's (the control layer gives the
// keyboard player 0), whose seat the primary profile signs in at.
constexpr int32_t MENU_PERSON_CONTROLLER = 0;

// The local-player record of the human at a controller: the controller index, and the avatar and
// title of the profile signed in at that controller (avatar 0's image and title 0 without one).
std::shared_ptr<VOR::CPlayerLocalInfo> MakeLocalPlayerInfo(int32_t controller, const CPlayerData* profiles);

// The starter of a menu duel by the shared generator's draw d (0..32767): the human when
// d x 100 < 1638350.
bool MenuDuelHumanStarts(int32_t draw);

// IFrontEndFrame: what the windowed shell asks of the front end (the menus, their script
// objects, the front-end viewport and camera) while it builds its world and runs its frames.
// The front-end manager implements it; the shell holds the one instance that
// CreateFrontEndManager makes and never reaches into the menu system itself.
//
// What a caller must know:
// - Main thread only. Initialise runs once, after the display, the sound system and the text
//   tables exist; reduced: no menus are run (the shell's reduced mode).
// - Each frame the shell calls UpdateInput before the game lock, then UpdateMenus (the menus'
//   update and draw) inside the lock, as the frame's order says.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

class CGame;

struct ObservedScreen;

class IFrontEndFrame {
public:
    virtual ~IFrontEndFrame() = default;

    // False with the reason when the front end cannot start (the shell reports it as a fatal
    // start-up error).
    virtual bool Initialise(bool reduced, std::string& error) = 0;
    // The menus' share of the frame's input; true while the menus hold the input this frame.
    virtual bool UpdateInput(float seconds) = 0;
    // The menus' update and draw, inside the game lock.
    virtual void UpdateMenus(float seconds) = 0;
    // Set by the start screen ("ReachedStartScreen"); the shell's front-end flow waits for it.
    virtual bool StartScreenReached() const = 0;
    // The game flow's routines.
    virtual void ShowLoadingScreen(bool keepMenus) = 0;
    virtual void ShowMainMenu(int32_t kind) = 0;
    // Every menu (the loading screen too) goes, and the menus' viewport is turned off.
    virtual void HideMenus() {}
    // The focused menu (a shown dialog over the stacks) as the person sees it: its name, and each
    // item the person may choose with its rectangle in window pixels and its text; false without
    // a focused menu.
    virtual bool DescribeFocus(ObservedScreen& out) const
    {
        (void)out;
        return false;
    }
    virtual void DisplayErrorMessage(const std::string& key) = 0;
    // Raises the menu event of that name on the "user" table (the game flow's notices to the
    // menus: "duel_started", "duel_over").
    virtual void RaiseMenuEvent(const char* name) { (void)name; }
    // The display's mode changed (the shell has resized the viewports): the menus' screen and
    // the front-end camera follow it.
    virtual void DisplayModeChanged() {}
    // The controller type the menus report from now on (1 "controller": the harness pressed a
    // control as a pad would).
    virtual void SetMenuControllerType(int32_t type) { (void)type; }
    // The current player slot's options go into the menus' properties (the options screens show
    // them); false when the menus or the slot's options are missing.
    virtual bool PushUserOptions() { return false; }
    // The menus' guide area shown or hidden; false without menus.
    virtual bool ToggleMenuGuide() { return false; }
    // The backdrop takes the plane of the id (-1: its own again), its camera path from the
    // start; false without a backdrop or a plane.
    virtual bool SelectBackdropPlane(int32_t plane)
    {
        (void)plane;
        return false;
    }
    // The backdrop's camera path held at progress (0 to 1) whatever plane or path is chosen later,
    // for pictures that come out the same every run; false without a backdrop.
    virtual bool HoldBackdropPath(float progress)
    {
        (void)progress;
        return false;
    }
    // The menus draw a pointer of their own (a visible script-made pointer item): the shell then
    // hides the system's.
    virtual bool DrawsPointer() const { return false; }
    // The backdrop's planes and camera path one step on (the network's waiting screen runs its
    // own frames, outside the menus' update).
    virtual void UpdateBackdrop() {}
    // The menus' boolean properties (false when there is none) and their events, for the shell's
    // content scans.
    virtual bool MenuFlag(const char* name) const
    {
        (void)name;
        return false;
    }
    virtual void SetMenuFlag(const char* name, bool value)
    {
        (void)name;
        (void)value;
    }
    // A text property of the menus (made when missing), such as the loading screen's picture.
    virtual void SetMenuText(const char* name, const std::string& value)
    {
        (void)name;
        (void)value;
    }
    // A picture of that name kept loaded for the menus until released: a script's image of the
    // same name is found while it is held, even once the folder it was read from has gone (the
    // duel's art, unmounted with the duel's table, for the end-of-duel screen). False when it
    // cannot be loaded (nothing is held then).
    virtual bool HoldMenuImage(const std::string& name)
    {
        (void)name;
        return false;
    }
    // Gives back a hold HoldMenuImage took.
    virtual void ReleaseMenuImage(const std::string& name) { (void)name; }
    virtual void RaiseMenuEvent(const char* category, const char* event)
    {
        (void)category;
        (void)event;
    }
    // A menu pushed by name, and a function of a menu script object run ("user",
    // "show_force_deck_change_dialog"): the network game's calls into the menus.
    virtual void PushMenuByName(const char* name) { (void)name; }
    // Whether the menu of that name is on top (the shown dialog, else the focus stack's top):
    // the duel's dialogs.
    virtual bool IsMenuOnTop(const char* name) const
    {
        (void)name;
        return false;
    }
    virtual void CallMenuScript(const char* object, const char* function)
    {
        (void)object;
        (void)function;
    }
    // The application's own menu objects ("DeckManager", "ChallengeAuto", ...) published into the
    // menus' script state again: those made after the menus (once the content has loaded).
    virtual void PublishHostObjects() {}
    // Frees the menus and the script objects before the shell's own shut-down.
    virtual void Destroy() = 0;
};

// Made by the front-end manager's own source; the shell calls it once while it builds its
// managers.
std::unique_ptr<IFrontEndFrame> CreateFrontEndManager(CGame& game);

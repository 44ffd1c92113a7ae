// Saved duels (".VKT"): the image of the main duel - its set-up record, its players' decks and its
// whole undo history - and what the application does for the duel when one is written or read.
// The image is built and restored by CDuel (DuelSave.cpp); ISavedDuelHost is the application's
// side: where files live on this machine, the campaign match, the application's entries, and the
// building of a new main duel (with its presentation) from a restored set-up record.
//
// What a caller must know:
// - Every count, size, tag and version of an image is checked before the running duel is
//   touched: an image that is not a saved duel, is broken or cut anywhere, is newer than this
//   reader, names cards this data lacks or holds no started game restores nothing. What its
//   history names (objects, token kinds, abilities) can only be checked against the duel built
//   for it: a history naming what that duel lacks is refused too, and the host drops the duel.
// - Files are written whole through a temporary and a rename, so a failed save never destroys
//   the save it replaces.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace VOR {

class CDuel;
class CDuelConfig;

// One of the application's named entries carried by a save (52 bytes in the image).
struct SavedAppEntry {
    std::string name; // at most 31 bytes kept
    std::string text; // at most 15 bytes kept
    int32_t value = 0;
};

class ISavedDuelHost {
public:
    virtual ~ISavedDuelHost() = default;
    // The host path of a save name ("AutoSaves\AutoSave000001.VKT") on this machine.
    virtual std::string SaveFilePath(const std::string& name) const = 0;
    // The profile's saved game in the storefront's remote storage; false when there is none.
    virtual bool ReadRemoteFile(const std::string& name, std::vector<uint8_t>& out) = 0;
    // The application's restoring flag (the duel's writers read it through the shell).
    virtual void SetRestoring(bool on) = 0;
    // The campaign manager's current match (false when there is none).
    virtual bool GetCurrentMatch(int32_t& campaign, int32_t& match) const = 0;
    virtual std::vector<SavedAppEntry> GetAppEntries() const = 0;
    virtual void SetAppEntries(const std::vector<SavedAppEntry>& entries) = 0;
    virtual int32_t GetAppValue() const = 0;
    // Stores the value and clears the flag the application keeps beside it.
    virtual void SetAppValue(int32_t value) = 0;
    // The local controllers a restored set-up gives its local players (-1: none).
    virtual int32_t PrimaryController() const = 0;
    virtual int32_t SecondaryController() const = 0;
    // Challenges: whether one is active, whether it keeps the history, its shuffle setting and
    // whether its set-up flag asks for the decks it brings itself.
    virtual bool IsChallengeActive() const = 0;
    virtual bool ChallengeKeepsHistory() const = 0;
    virtual int32_t ChallengeShuffleSetting() const = 0;
    virtual bool ChallengeSetsUpDecks() const = 0;
    // What a restored challenge gives the seat its local player takes: the primary local
    // player's chosen deck, and the persona text of the challenge's first player entry.
    virtual std::wstring PrimaryDeckName() const = 0;
    virtual std::wstring ChallengeFirstPersona() const = 0;
    // The front end's state for the restored game: the effects viewer, the match (started with
    // its game type answered; -1 when the campaign has no match record), the game flow's type,
    // the control slots of the local controllers and the tutorial's lockstep switch.
    virtual bool IsEffectsViewerActive() const = 0;
    virtual int32_t StartMatch(int32_t campaign, int32_t match) = 0;
    virtual void SetGameFlowType(int32_t type) = 0;
    virtual void AssignControlSlots() = 0;
    virtual void DisableTutorialLockstep() = 0;
    // Loads the playfield, sets up the lights, raises the duel-in-progress flag, builds the
    // presentation and with it the new main duel, and tells the duel listeners. Null when no
    // duel could be built (the old main duel is then still the main duel).
    virtual CDuel* InitDuelPresentation(const CDuelConfig& setup) = 0;
    // Why the last InitDuelPresentation built no duel (empty when the host cannot tell).
    virtual std::string GetBuildError() const { return {}; }
    // The duel InitDuelPresentation built is refused after all (its history names what this data
    // lacks): the host lets it go, so nothing of the save is restored.
    virtual void DropRestoredDuel() {}
    // Whether this program can go on with the saved duel: its seats (a program may not be able to
    // play every kind of seat) and the application's entries it carries. Asked before anything
    // is restored; false with the reason refuses the save.
    virtual bool AcceptsRestore(const CDuelConfig& setup, const std::vector<SavedAppEntry>& entries,
                                std::string& why) const
    {
        (void)setup;
        (void)entries;
        (void)why;
        return true;
    }
    // Clears every input state before a test scene or quick save is loaded.
    virtual void ClearInput() = 0;
};

// A host without an application: saves under a folder of its own (the current folder when
// empty), no remote storage, campaign, challenge or presentation; restoring builds no duel.
class CHeadlessSavedDuelHost : public ISavedDuelHost {
public:
    std::string SaveFilePath(const std::string& name) const override;
    bool ReadRemoteFile(const std::string&, std::vector<uint8_t>&) override { return false; }
    void SetRestoring(bool on) override { restoring = on; }
    bool GetCurrentMatch(int32_t&, int32_t&) const override { return false; }
    std::vector<SavedAppEntry> GetAppEntries() const override { return entries; }
    void SetAppEntries(const std::vector<SavedAppEntry>& list) override { entries = list; }
    int32_t GetAppValue() const override { return appValue; }
    void SetAppValue(int32_t value) override { appValue = value; }
    int32_t PrimaryController() const override { return 0; }
    int32_t SecondaryController() const override { return -1; }
    bool IsChallengeActive() const override { return false; }
    bool ChallengeKeepsHistory() const override { return false; }
    int32_t ChallengeShuffleSetting() const override { return 0; }
    bool ChallengeSetsUpDecks() const override { return false; }
    std::wstring PrimaryDeckName() const override { return primaryDeck; }
    std::wstring ChallengeFirstPersona() const override { return challengePersona; }
    bool IsEffectsViewerActive() const override { return false; }
    int32_t StartMatch(int32_t, int32_t) override { return -1; }
    void SetGameFlowType(int32_t type) override { gameFlowType = type; }
    void AssignControlSlots() override {}
    void DisableTutorialLockstep() override {}
    CDuel* InitDuelPresentation(const CDuelConfig&) override { return nullptr; }
    void ClearInput() override {}

    std::string folder;
    bool restoring = false;
    std::vector<SavedAppEntry> entries;
    int32_t appValue = 0;
    int32_t gameFlowType = 0;
    std::wstring primaryDeck;
    std::wstring challengePersona;
};

} // namespace VOR

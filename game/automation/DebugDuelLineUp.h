// DebugDuelLineUp: a fixed duel line-up a developer starts without the front end. A small XML
// description (an "output" element around one "duel" with its "player" elements) fills one
// duel set-up record; the shell copies it into the duel of game flow type 9 and plays it
// computer against computer to the end ("Brannoc -headless -lineup FILE").
//
// What a caller must know:
// - "type" is "FFA" (free-for-all) or "2HG" (two-headed giant), compared exactly; anything else
//   is free-for-all. Names are cut to 127 characters.
// - A player whose team or index lies outside 0..3 is refused with the file and line, and the
//   description with it (the record has four teams of four players).
#pragma once

#include "rules/duel/DuelConfig.h"

#include <cstdint>
#include <string>

class DebugDuelLineUp {
public:
    DebugDuelLineUp();
    ~DebugDuelLineUp();
    static DebugDuelLineUp* Get();

    void Reset();
    void BeginDuel(int32_t gameType);
    // Result: team + 1 (the team count it asks for).
    int32_t AddPlayer(int32_t team, int32_t index, int32_t life, bool playsFirst, const std::wstring& persona,
                      const std::wstring& deck, int32_t handSize, bool computer);

    // Reads a description file (a host path); false with "file:line: reason".
    bool ReadFile(const std::string& path, std::string& error);
    bool ReadText(const std::string& text, const std::string& source, std::string& error);

    const VOR::CDuelConfig& GetSetup() const { return m_setup; }
    const std::wstring& GetRoot() const { return m_root; }
    // The record made playable: player names, and a team that plays first; false with the
    // reason when it describes no duel.
    bool Complete(VOR::CDuelConfig& setup, std::string& error) const;

private:
    friend class DebugLineUpReader;
    std::wstring m_root;
    VOR::CDuelConfig m_setup;
};

// CCustomDuelCallBack: the menus' script object "customDuel" (class
// "Vor:Qelm_CCustomDuelCallBack"): the custom duel's set-up the duel-set-up screen reads - how
// many computer opponents and local humans it seats, whether both sides play the same deck, and
// the personas the computer can be.
//
// What a caller must know:
// - The duel from our menus seats one local human and one computer opponent; the computer plays
//   its persona's favoured deck ("IsSameDeck" answers whether that is the human's deck).
// - Personas are listed 1-based in the order of their ids, the default persona left out.
// - Main thread only.
#pragma once

#include "game/shell/GameFlow.h" // the personas and decks a duel set up in the menus may use

#include "engine/script/LuaClass.h"

#include <cstdint>
#include <string>
#include <vector>

class CCustomDuelCallBack : public CLuaClass<CCustomDuelCallBack> {
public:
    CCustomDuelCallBack() = default;
    ~CCustomDuelCallBack() override;
    CCustomDuelCallBack(const CCustomDuelCallBack&) = delete;
    CCustomDuelCallBack& operator=(const CCustomDuelCallBack&) = delete;
    void Publish(IStack& stack) { Register(stack, this); }
    static const char* LuaClassName() { return "Vor:Qelm_CCustomDuelCallBack"; }
    static const char* LuaGlobalName() { return "customDuel"; }
    static const LuaMethodEntry<CCustomDuelCallBack>* LuaMethods();

    int32_t computerCount = 1;
    int32_t localHumanCount = 1;
    // The same-deck test of a human deck number and a persona number.
    static bool SameDeck(int32_t deckNumber, int32_t personaNumber);

    int GetNumComputerPlayers(IStack& stack);
    int GetNumLocalHumans(IStack& stack);
    int GetNumPersonas(IStack& stack);
    int GetPersonaName(IStack& stack);
    int IsSameDeck(IStack& stack);
    int GetNumDecks(IStack& stack);
    // Ours: whether the running menu duel's human is a person at this machine's keyboard.
    int IsPersonPlaying(IStack& stack);
};

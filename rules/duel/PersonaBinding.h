// How a duel's players get their personas. The personas belong to the computer opponent, which
// sits above the rules: while its personas are loaded it installs a binder here, and it removes
// the binder when it drops them. The duel's set-up asks for the persona of every player it seats,
// and the duel scores with the persona of its first computer player.
//
// What a caller must know:
// - Without a binder every player is bound to no persona and a duel has no weights to score with.
// - Duels are built on the main thread and, as search copies, on the computer opponent's
//   workers: the binder is taken under a lock and may be asked from any of them. It must not
//   be replaced while a duel is being built with the persona it hands out.
#pragma once

#include <functional>
#include <string>

namespace VOR {

class CDeckDefinition;
class CDuel;
class CPersonaWeights;
class CPlayer;

struct PersonaRequest {
    CDuel& duel;
    CPlayer& player;
    const CDeckDefinition* deck;     // the player's deck, or null
    const std::wstring& seatPersona; // the persona the seat names, or empty
};

// The persona for the player, or null when there is none to give.
using PersonaBinder = std::function<const CPersonaWeights*(const PersonaRequest& request)>;

// Installs the binder (an empty one removes it).
void SetPersonaBinder(PersonaBinder binder);
bool HasPersonaBinder();
// The binder's answer; null without a binder.
const CPersonaWeights* BindPersona(const PersonaRequest& request);

} // namespace VOR

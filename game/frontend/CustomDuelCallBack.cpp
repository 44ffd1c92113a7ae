/*
 * Answers the duel set-up screen's questions through the script stack: a method pops any arguments
 * it takes, works out one answer and pushes it. The seat counts come from this object's own
 * fields, while the personas and decks are asked for afresh on each call, so a number a script
 * holds is only good while those lists stay the same. SameDeck does the deck comparison apart from
 * the stack, and IsSameDeck merely wraps it.
 */
#include "game/frontend/CustomDuelCallBack.h"

#include "game/frontend/GameCallBack.h"
#include "game/shell/GameDuel.h"

#include "ai/AIPersonality.h"
#include "ai/AIPersonalityManager.h"
#include "engine/script/IStack.h"

CCustomDuelCallBack::~CCustomDuelCallBack() = default;

const LuaMethodEntry<CCustomDuelCallBack>* CCustomDuelCallBack::LuaMethods()
{
    static const LuaMethodEntry<CCustomDuelCallBack> methods[] = {
        {"GetNumComputerPlayers", &CCustomDuelCallBack::GetNumComputerPlayers},
        {"GetNumLocalHumans", &CCustomDuelCallBack::GetNumLocalHumans},
        {"GetNumPersonas", &CCustomDuelCallBack::GetNumPersonas},
        {"GetPersonaName", &CCustomDuelCallBack::GetPersonaName},
        {"IsSameDeck", &CCustomDuelCallBack::IsSameDeck},
        {"GetNumDecks", &CCustomDuelCallBack::GetNumDecks},
        {"IsPersonPlaying", &CCustomDuelCallBack::IsPersonPlaying},
        {nullptr},
    };
    return methods;
}

// False whenever the deck number yields no name, even without a persona. An empty id and an id the
// manager cannot find both count as having no persona.
bool CCustomDuelCallBack::SameDeck(int32_t deckNumber, int32_t personaNumber)
{
    const std::wstring deck = CGameCallBack::PlayableDeckName(deckNumber);
    const std::string id = CustomDuelPersonaId(personaNumber);
    AIPersonalityManager* personas = AIPersonalityManager::Get();
    // Widens the id character by character, which suits plain ASCII ids only.
    AIPersonality* persona = personas && !id.empty() ? personas->Find(std::wstring(id.begin(), id.end())) : nullptr;
    // Without a persona the computer plays the human's deck.
    return !deck.empty() && (!persona || persona->GetFavouredDeck() == deck);
}

int CCustomDuelCallBack::GetNumComputerPlayers(IStack& stack)
{
    stack.PushS32(computerCount);
    return 1;
}

int CCustomDuelCallBack::GetNumLocalHumans(IStack& stack)
{
    stack.PushS32(localHumanCount);
    return 1;
}

int CCustomDuelCallBack::GetNumPersonas(IStack& stack)
{
    stack.PushS32(int32_t(CustomDuelPersonas().size()));
    return 1;
}

int CCustomDuelCallBack::GetPersonaName(IStack& stack)
{
    int32_t number = 0;
    stack.PopS32(number);
    const std::vector<std::wstring> ids = CustomDuelPersonas();
    AIPersonalityManager* personas = AIPersonalityManager::Get();
    // Numbers start at 1, so 1 reads ids[0]. With five ids, 0 and 6 both give nil; testing the
    // lower bound first keeps a negative number from reaching the size_t cast.
    AIPersonality* persona =
        personas && number >= 1 && size_t(number) <= ids.size() ? personas->Find(ids[size_t(number - 1)]) : nullptr;
    if (persona) stack.PushWideStringAsWidestr(persona->GetLocalisedName());
    else stack.PushNil();
    return 1;
}

int CCustomDuelCallBack::IsSameDeck(IStack& stack)
{
    int32_t deck = 0, persona = 0;
    // The order of the pops is the order of the script's arguments: deck, then persona.
    stack.PopS32(deck).PopS32(persona);
    stack.PushBool(SameDeck(deck, persona));
    return 1;
}

int CCustomDuelCallBack::GetNumDecks(IStack& stack)
{
    stack.PushS32(CGameCallBack::PlayableDeckCount());
    return 1;
}

int CCustomDuelCallBack::IsPersonPlaying(IStack& stack)
{
    // A running menu duel whose human is played at this machine's keyboard (not the auto-play).
    IMenuDuel* duel = IMenuDuel::Get();
    stack.PushBool(duel && duel->MenuDuel() && !duel->AutoPlaysHuman());
    return 1;
}

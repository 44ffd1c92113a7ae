// Stand-ins for the duel's objects, players and abilities, as the characteristics and type sets
// see them through their interfaces. Every field is public so a test sets the situation directly.
#pragma once

#include "rules/cards/CardCharacteristics.h"

#include <memory>
#include <vector>

namespace vortest {

// The unique id and the player index are set independently, so a test can give them different
// values and notice code that mixes them up.
class FakePlayer : public VOR::ICharacteristicsPlayer {
public:
    FakePlayer(uint32_t id, int32_t index) : uniqueId(id), index(index) {}
    uint32_t GetUniqueID() const override { return uniqueId; }
    int32_t GetPlayerIndex() const override { return index; }
    bool IsAutomationComputer() const override { return automation; }

    uint32_t uniqueId;
    int32_t index;
    bool automation = false;
};

class FakeAbility : public VOR::ICardAbility {
public:
    // Without a second argument the resource id is -1.
    explicit FakeAbility(int32_t id, int32_t resource = -1) : identifier(id), resourceId(resource) {}
    int32_t GetIdentifier() const override { return identifier; }
    int32_t GetResourceId() const override { return resourceId; }
    int32_t GetBadge() const override { return badge; }
    bool IsManaAbility() const override { return mana; }
    bool IsUtilityAbility() const override { return utility; }
    int32_t GetCastKind() const override { return castKind; }
    bool IsWorthlessToComputer() const override { return worthless; }
    bool IsTriggered() const override { return triggered; }
    bool IsStatic() const override { return isStatic; }
    uint32_t GetStaticLayers() const override { return layers; }
    const VOR::CCardCharacteristics* GetCardCharacteristics() const override { return card; }

    int32_t identifier;
    int32_t resourceId;
    int32_t badge = NO_BADGE;
    bool mana = false;
    bool utility = false;
    int32_t castKind = 0;
    bool worthless = false;
    bool triggered = false;
    bool isStatic = false;
    uint32_t layers = 0;
    // Borrowed, like the other pointers in these fakes: the test must keep the set alive for as
    // long as the ability is used.
    const VOR::CCardCharacteristics* card = nullptr;
};

// The getters answer straight from the fields, while the void calls leave a trace in tallies,
// counters or a list that a test can check afterwards. Nothing here reacts to anything else:
// setting untilEndOfTurn, for instance, does not change how the tallies behave.
class FakeOwner : public VOR::ICharacteristicsOwner {
public:
    bool HasNoCardSpec() const override { return locked; }
    bool IsApplyingUntilEndOfTurnEffect() const override { return untilEndOfTurn; }
    int32_t GetZone() const override { return zone; }
    // Amounts accumulate with their sign, so +3 followed by -1 leaves a tally of 2. Clearing sets
    // the tally back to 0 and does not touch the other one.
    void AddUntilEndOfTurnPower(int32_t amount) override { powerTally += amount; }
    void AddUntilEndOfTurnToughness(int32_t amount) override { toughnessTally += amount; }
    void ClearUntilEndOfTurnPower() override { powerTally = 0; }
    void ClearUntilEndOfTurnToughness() override { toughnessTally = 0; }
    VOR::ICharacteristicsPlayer* GetBaseController() const override { return baseController; }
    VOR::ICharacteristicsPlayer* GetOwnerPlayer() const override { return ownerPlayer; }
    const VOR::CCardCharacteristics* GetCurrentCharacteristics() const override { return current; }
    // Counted instead of flagged, so a test can tell one notification from two.
    void MarkCharacteristicsChanged() override { ++changedMarks; }
    void RaisePresentationRefresh() override { ++refreshes; }
    bool IsInMainDuel() const override { return mainDuel; }
    bool IsInComputerCopy() const override { return computerCopy; }
    bool IsHeld() const override { return held; }
    bool CanAttackPlayer(const VOR::ICharacteristicsPlayer* player) const override
    {
        // The null check comes first because attackable is null by default; without it a null
        // player would compare equal and count as attackable.
        return player && player == attackable;
    }
    // All three outputs are written even when the result is false. The result depends on the
    // ability alone: with only contextObject set, object is filled in and the call still returns
    // false.
    bool GetScriptContext(const VOR::ICardAbility*& ability, VOR::ICharacteristicsOwner*& object,
                          VOR::ICharacteristicsPlayer*& player) const override
    {
        ability = contextAbility;
        object = contextObject;
        player = contextPlayer;
        return contextAbility != nullptr;
    }
    // Keeps the addresses in call order, not copies, so the abilities must outlive any look
    // through the list.
    void AnnounceGrantedTrigger(const VOR::ICardAbility& ability) override { announced.push_back(&ability); }

    bool locked = false;
    bool untilEndOfTurn = false;
    int32_t zone = 1;
    int32_t powerTally = 0;
    int32_t toughnessTally = 0;
    VOR::ICharacteristicsPlayer* baseController = nullptr;
    VOR::ICharacteristicsPlayer* ownerPlayer = nullptr;
    const VOR::CCardCharacteristics* current = nullptr;
    int changedMarks = 0;
    int refreshes = 0;
    bool mainDuel = true;
    bool computerCopy = false;
    bool held = false;
    const VOR::ICharacteristicsPlayer* attackable = nullptr;
    const VOR::ICardAbility* contextAbility = nullptr;
    VOR::ICharacteristicsOwner* contextObject = nullptr;
    VOR::ICharacteristicsPlayer* contextPlayer = nullptr;
    std::vector<const VOR::ICardAbility*> announced;
};

} // namespace vortest

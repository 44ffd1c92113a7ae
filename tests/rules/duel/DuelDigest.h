// A readable digest of a duel's rules state - every object's zone, place in its zone, controller,
// damage, counters and status flags; every player's life, poison, lands played and out-of-game flag; every
// team's shared life, won and eliminated flags; the turn, step, phase and active team; the stack's
// entries - so a test compares two states (before and after undo and redo, or a duel and its
// restored copy) and a difference names what differs.
#pragma once

#include "rules/duel/Duel.h"
#include "rules/duel/Object.h"
#include "rules/duel/Player.h"
#include "rules/duel/Stack.h"
#include "rules/duel/Team.h"
#include "rules/duel/TemporaryEffect.h"
#include "rules/duel/TokenGroup.h"
#include "rules/duel/TriggerStore.h"
#include "rules/duel/TurnStructure.h"

#include <sstream>
#include <string>
#include <vector>

namespace duel_test {

inline void DigestObject(std::ostringstream& out, VOR::CObject& object)
{
    out << "  object " << object.GetId() << " zone " << object.GetZone() << " at " << object.GetZoneIndex()
        << " controller " << VOR::UndoIdOf(object.GetController()) << " damage " << object.GetDamage() << " status";
    for (int32_t flag = 0; flag < VOR::STATUS_COUNT; ++flag) out << (object.GetStatus(flag) ? '1' : '0');
    out << " sick " << object.IsSummoningSick() << " shown " << object.GetVisibility() << " parent "
        << VOR::UndoIdOf(object.GetParentObject()) << '/' << object.GetParentKind() << " counters";
    for (const auto& [type, count] : object.GetCounters()) out << ' ' << type << ':' << count;
    out << '\n';
}

inline std::string DuelDigest(VOR::CDuel& duel)
{
    std::ostringstream out;
    VOR::CTurnStructure& turn = duel.GetTurnStructure();
    out << "turn " << turn.GetTurnNumber() << " step " << turn.GetStep() << " phase " << turn.GetPhase()
        << " active " << VOR::UndoIdOf(turn.GetActiveTeam()) << '\n';
    for (int32_t t = 0; t < duel.GetTeamCount(); ++t) {
        VOR::CTeam* team = duel.GetTeamAt(t);
        out << "team " << team->GetUniqueId() << " shared " << team->GetSharedLife() << '/'
            << team->GetSharedPoison() << " won " << team->IsWon() << " out " << team->IsEliminated() << '\n';
    }
    for (VOR::CPlayer* player : duel.GetPlayers()) {
        out << "player " << player->GetUniqueId() << " life " << player->GetLifeTotal() << " poison "
            << player->GetPoisonCounters() << " lands " << player->GetLandsPlayed() << " out "
            << player->IsOutOfTheGame() << '\n';
        for (const VOR::ObjectVector* zone : {&player->GetLibrary(), &player->GetHand(), &player->GetGraveyard()}) {
            for (VOR::CObject* object : *zone) DigestObject(out, *object);
        }
    }
    // Tokens in use, wherever they are. A free one (parked, without an owner) is as good as none:
    // taking a creation back leaves its object parked for the next use.
    out << "live tokens " << duel.GetLiveTokenCount() << '\n';
    for (const std::unique_ptr<VOR::CTokenGroup>& group : duel.GetTokenGroups()) {
        for (int32_t i = 0; i < group->Size(); ++i) {
            const VOR::CObject* token = group->GetAt(i);
            const bool parked = token->GetZone() == VOR::ZONE_ANY || token->GetZone() == VOR::ZONE_CEASED;
            if (parked && !token->GetOwner()) continue;
            out << "  token " << token->GetId() << " zone " << token->GetZone() << " owner "
                << VOR::UndoIdOf(token->GetOwner()) << '\n';
        }
    }
    for (VOR::ZoneNumber zone : {VOR::ZONE_BATTLEFIELD, VOR::ZONE_EXILE, VOR::ZONE_STACK}) {
        if (const std::vector<VOR::CObject*>* list = duel.GetDuelZone(zone))
            for (VOR::CObject* object : *list) DigestObject(out, *object);
    }
    out << "temporary effects " << duel.GetTemporaryEffects().Count() << " delayed triggers "
        << duel.GetTriggerStore().GetDelayedTriggerCount() << '\n';
    for (const VOR::CStackEntry& entry : duel.GetStack().GetEntries()) {
        out << "entry " << entry.GetId() << " kind " << entry.GetKind() << " object " << VOR::UndoIdOf(entry.GetObject())
            << " player " << VOR::UndoIdOf(entry.GetPlayer()) << '\n';
    }
    return out.str();
}

// "" when the digests are equal, else the first line that differs in each (for failure messages
// that name the difference instead of printing two whole boards).
inline std::string DigestDiff(const std::string& a, const std::string& b)
{
    if (a == b) return {};
    std::istringstream left(a), right(b);
    std::string l, r;
    for (int line = 1;; ++line) {
        const bool hasL = static_cast<bool>(std::getline(left, l));
        const bool hasR = static_cast<bool>(std::getline(right, r));
        if (!hasL && !hasR) return "the digests differ";
        if (!hasL || !hasR || l != r)
            return "line " + std::to_string(line) + ": \"" + (hasL ? l : "<end>") + "\" against \"" + (hasR ? r : "<end>") + "\"";
    }
}

} // namespace duel_test

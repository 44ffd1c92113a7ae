#include "ai/NextAttacks.h"

#include "rules/duel/Duel.h"
#include "rules/duel/Player.h"
#include "rules/duel/Team.h"

#include <algorithm>

namespace AI {

namespace {

using VOR::CDuel;
using VOR::CPlayer;
using VOR::CTeam;

// The life the team's attackers aim at: a shared total, else the member nearest to losing.
int32_t lifeOf(const CTeam& team)
{
    if (team.SharesLife()) return team.GetLifeTotal();
    bool first = true;
    int32_t life = 0;
    for (const CPlayer* member : team.GetPlayers()) {
        if (!member || member->IsOutOfTheGame()) continue;
        life = first ? member->GetLifeTotal() : std::min(life, member->GetLifeTotal());
        first = false;
    }
    return life;
}

// The points of an attack that gets damage through to a side on life.
float attackPoints(int32_t damage, int32_t life)
{
    if (damage <= 0) return 0.0f;
    const float share = life <= 0 ? CDuel::THREAT_SHARE_CAP
                                  : std::min(CDuel::THREAT_SHARE_CAP, static_cast<float>(damage) / static_cast<float>(life));
    return CDuel::THREAT_SHARE_WEIGHT * share + (damage >= life ? CDuel::THREAT_LETHAL_WEIGHT : 0.0f);
}

} // namespace

float EvaluateNextAttacks(const CDuel& duel, const CPlayer* player)
{
    const CTeam* own = player ? player->GetTeam() : nullptr;
    if (!own || own->IsEliminated()) return 0.0f;
    const CTeam* other = nullptr;
    int32_t present = 0;
    for (int32_t i = 0; i < duel.GetTeamCount(); ++i) {
        const CTeam* team = duel.GetTeamAt(i);
        if (!team || team->IsEliminated()) continue;
        ++present;
        if (team != own) other = team;
    }
    if (present != 2 || !other) return duel.EvaluateBoardThreat(player);

    const CTeam* active = duel.GetActiveTeam();
    if (active != own && active != other) return duel.EvaluateBoardThreat(player);
    const bool activeAttacksNext = VOR::ActiveTeamAttacksThisTurn(duel);
    const CTeam* first = activeAttacksNext ? active : (active == own ? other : own);
    const CTeam* second = first == own ? other : own;

    // The first attack: its defenders block with what is untapped now (nothing of theirs untaps
    // before it); in the active team's own turn only its ready creatures can still attack.
    const AttackSide firstAttackers = VOR::AttackSideOf(duel, *first, first == active, false);
    const AttackSide firstDefenders = VOR::AttackSideOf(duel, *second, false, true);
    // The answer: every creature on either side (each untaps before it).
    const AttackSide secondAttackers = VOR::AttackSideOf(duel, *second, false, false);
    const AttackSide secondDefenders = VOR::AttackSideOf(duel, *first, false, false);

    const float firstPoints = attackPoints(DamageThrough(firstAttackers, firstDefenders), lifeOf(*second));
    const float secondPoints = attackPoints(DamageThrough(secondAttackers, secondDefenders), lifeOf(*first));
    return first == own ? firstPoints - secondPoints : secondPoints - firstPoints;
}

} // namespace AI

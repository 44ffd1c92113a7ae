// The duel's tokens: groups per card spec, making and reusing token objects within the duel's
// limits, and the requests card scripts make (plain, tapped, attacking, with set power and
// toughness, copies of an object).
#include "rules/duel/Duel.h"

#include "rules/cards/DataLoader.h"
#include "rules/duel/DataChest.h"
#include "rules/duel/Object.h"
#include "rules/duel/Player.h"
#include "rules/duel/Stack.h"
#include "rules/duel/Team.h"
#include "rules/duel/TemporaryEffect.h"
#include "rules/duel/TokenGroup.h"
#include "rules/duel/TriggerStore.h"

#include <algorithm>

namespace VOR {

namespace {

// A temporary chest from the scratch pool when the caller gave none; released with the scope.
class BorrowedChest {
public:
    // A chest given by the caller is only pointed to and stays the caller's to release. One from
    // the scratch pool is owned here, and users test get() for null before relying on it.
    BorrowedChest(CDuel& duel, CDataChest* given)
    {
        if (given) {
            m_chest = given;
            return;
        }
        m_owned = CDataChestRef::Adopt(duel.GetScratchChests().Acquire(CHEST_TAG_SCRATCH));
        m_chest = m_owned.get();
    }
    CDataChest* get() const { return m_chest; }

private:
    CDataChestRef m_owned;
    CDataChest* m_chest = nullptr;
};

void showManyTokensHint(CDuel& duel, const CPlayer& player)
{
    const CTeam* team = player.GetTeam();
    // Teammates see the hint as well; a player without a team is the only one to see it.
    for (CPlayer* member : duel.GetPlayers())
        if (member == &player || (team && member->GetTeam() == team))
            duel.GetServices().presentation->ShowInGameHint(member, CDuel::HINT_MANY_TOKENS);
}

// A token put onto the battlefield tapped and attacking joins the combat without having been
// declared, as an attacker of the player or the Starwarden.
void enterAttacking(CObject& token, CPlayer* player, const CDuel::TokenAttackTarget& target)
{
    if (target.player) {
        token.EnterAttacking(player, target.player);
        return;
    }
    // Tapped before the move, so the token arrives tapped, and declared as an attacker only once
    // it is on the battlefield.
    token.SetTapped(true);
    token.PutOntoBattlefield(player);
    token.DeclareAttackOnStarwarden(target.starwarden);
}

} // namespace

// ---- groups ------------------------------------------------------------------------------------

CTokenGroup* CDuel::FindTokenGroup(const CCardSpec* spec) const
{
    // Groups are matched by the address of the spec, not by its name or number.
    for (const std::unique_ptr<CTokenGroup>& group : m_tokenGroups)
        if (group->GetSpec() == spec) return group.get();
    return nullptr;
}

CTokenGroup& CDuel::FindOrCreateTokenGroup(const CardSpecPtr& spec)
{
    if (CTokenGroup* group = FindTokenGroup(spec.get())) return *group;
    m_tokenGroups.push_back(std::make_unique<CTokenGroup>(spec));
    return *m_tokenGroups.back();
}

CTokenGroup* CDuel::GetTokenGroupByCardName(const wchar_t* name)
{
    CDataLoader* loader = CDataLoader::Instance();
    // No loader, no name or an unknown card gives null, and no group is created.
    if (!loader || !name) return nullptr;
    CardSpecPtr spec = loader->GetCardByName(name, CARD_LOAD_FULL);
    return spec ? &FindOrCreateTokenGroup(spec) : nullptr;
}

// ---- token objects -----------------------------------------------------------------------------

CObject* CDuel::CreateTokenObject(int32_t key, CTokenGroup& group)
{
    // Two limits apply: objects in this group, parked ones included, and live tokens in the whole
    // duel. A token that would exactly reach the live limit is still allowed.
    if (group.Size() >= CTokenGroup::MAX_OBJECTS || m_liveTokens + 1 > MAX_LIVE_TOKENS) return nullptr;
    const CardSpecPtr& spec = group.GetSpecPtr();
    if (!spec) return nullptr;
    // A key of -1 asks for a new id, made from the card number and the group's present size: the
    // first token of a group uses 0, the next 1. Any other key is taken as the id itself.
    const ObjectId id =
        key == -1 ? CObject::MakeTokenId(spec->GetOrreryNumber(), group.Size()) : static_cast<ObjectId>(key);
    // A key may name only one object, so a taken id means no token.
    if (FindObjectByKey(static_cast<int32_t>(id))) return nullptr;
    // The group takes ownership; the duel's registry is handed the plain pointer.
    CObject* token = group.Add(std::make_unique<CObject>(this, spec, nullptr, id, false, 0, false));
    RegisterObject(static_cast<int32_t>(id), token);
    // In a replay the creation is already part of the history.
    if (!m_undo.IsReplaying()) m_undo.RecordTokenCreated(static_cast<int32_t>(id), spec->GetOrreryNumber());
    // A new object is nowhere; parked in zone 7 it is a free token like one that has ceased to exist.
    token->MoveToZone(ZONE_CEASED, nullptr, -1, 0, false);
    if (IsMainDuel()) m_services.presentation->HighlightCard(token);
    return token;
}

CObject* CDuel::CreateTokenObjectForSpec(int32_t key, const CardSpecPtr& spec)
{
    if (!spec) return nullptr;
    return CreateTokenObject(key, FindOrCreateTokenGroup(spec));
}

// Hands out a token of the spec for the player, reusing a parked one before making a new one. The
// token is not yet on the battlefield: the caller has to move it there. Null means no spec was
// given or no token could be had within the limits.
CObject* CDuel::AcquireToken(const CardSpecPtr& spec, CPlayer* player, bool announce)
{
    if (!spec) return nullptr;
    CTokenGroup& group = FindOrCreateTokenGroup(spec);
    // A ceased token that a waiting trigger, a player's pending decision, a stack entry or a
    // chest compartment still names stays itself until that is done: reused, its trigger would
    // resolve for the new token and the chest would name the new one.
    CObject* token = group.FindFree([this](const CObject& parked) {
        // True means the parked token is still in use and FindFree has to pass it over.
        if (parked.GetChestReferences() > 0 || GetTriggerStore().HasWaitingTriggerFor(parked)) return true;
        for (CPlayer* player : GetPlayers())
            if (player && player->GetDecisionQueue().HasFor(&parked)) return true;
        const std::vector<CStackEntry>& entries = GetStack().GetEntries();
        return std::any_of(entries.begin(), entries.end(), [&](const CStackEntry& e) { return e.GetObject() == &parked; });
    });
    if (!token) token = CreateTokenObject(-1, group);
    if (!token) return nullptr;
    const bool replaying = m_undo.IsReplaying();
    // The mark is taken first, so this happens during a replay too. A marked token then gets a
    // creation record like a new one, but only outside a replay.
    if (group.TakeRecreationMark(token) && !replaying)
        m_undo.RecordTokenCreated(static_cast<int32_t>(token->GetId()), spec->GetOrreryNumber());
    // The old controllers go into the records, and both conditions look at the old owner, so this
    // has to run before the setters below replace them.
    if (!replaying) {
        if (token->GetController() != token->GetOwner())
            m_undo.RecordController(token, token->GetController(), player);
        if (player != token->GetOwner()) m_undo.RecordBaseController(token, token->GetBaseControllerPlayer(), player);
    }
    token->SetOwner(player);
    token->SetBaseControllerPlayer(player);
    token->GetCharacteristics().SetController(player);
    // A reused object gets a new number with each use. PutPTTokens and PutTokenCopies take the
    // token's number as the id of the effects they add.
    token->SetZoneChangeStamp(ZoneStateOf(*this).TakeZoneChangeStamp());
    if (token->GetVisibility() != CObject::VISIBLE_TO_ALL) token->RevealTo(CObject::VISIBLE_TO_ALL);
    if (announce && player && IsMainDuel()) {
        m_services.shell->PlaySound(SOUND_TOKEN_CREATED, 1.0f);
        // The zone move that follows makes the token live; it is counted as one already.
        if (player->GetKind() == 0 && group.CountLive() + 1 > MANY_TOKENS_HINT_THRESHOLD)
            showManyTokensHint(*this, *player);
    }
    return token;
}

CObject* CDuel::CreateObjectFromSpecName(const wchar_t* name, CPlayer* player)
{
    CDataLoader* loader = CDataLoader::Instance();
    if (!loader || !name) return nullptr;
    CardSpecPtr spec = loader->GetCardByName(name, CARD_LOAD_FULL);
    return spec ? AcquireToken(spec, player) : nullptr;
}

// ---- requests ----------------------------------------------------------------------------------

int32_t CDuel::PutTokens(int32_t count, const CardSpecPtr& spec, CPlayer* player, CDataChest* chest,
                         const TokenAttackTarget& target, bool tapped)
{
    if (!player || !spec || count <= 0) return 0;
    // The event receives a pointer to this copy, so a handler can change how many tokens are made;
    // a true result cancels the request.
    int32_t n = count;
    if (Events().Consider(*this, DuelEvent::Of(EVENT_PLAYER_PUT_TOKENS_INTO_PLAY, nullptr, player, &n))) return 0;
    if (n <= 0) return 0;
    n = std::min(n, MAX_TOKENS_PER_REQUEST);
    // Limited to the room left in the duel: a request for 10 with room for 3 makes 3. With no room
    // the loop makes none, and the event below still reports 0.
    n = std::min(n, MAX_LIVE_TOKENS - m_liveTokens);
    // Cleared only after the early returns, so a refused request leaves the chest as it was.
    if (chest) chest->Clear();
    int32_t made = 0;
    for (; made < n; ++made) {
        CObject* token = AcquireToken(spec, player);
        // Tokens made before this point stay, and the count returned covers just those.
        if (!token) break;
        // Numbered from 0 without gaps, which lets the callers below find each token by counting
        // up to the returned number.
        if (chest) chest->SetCardPtr(made, token);
        // An attack target takes precedence over the tapped flag.
        if (target.IsSet()) {
            enterAttacking(*token, player, target);
        } else if (tapped) {
            token->SetTapped(true);
            token->PutOntoBattlefield(player);
        } else {
            token->EnterBattlefield(player);
        }
    }
    // A separate copy goes to the event, so a handler that writes to it does not alter the
    // returned count.
    int32_t reported = made;
    Events().Fire(*this, DuelEvent::Of(EVENT_PLAYER_PUT_TOKENS_INTO_PLAY, nullptr, player, &reported));
    return made;
}

int32_t CDuel::PutPTTokens(CDataChest* chest, const CardSpecPtr& spec, CPlayer* player, int32_t count, int32_t power,
                           int32_t toughness)
{
    // The tokens are needed again after PutTokens returns, so a chest is borrowed when the caller
    // gave none.
    const BorrowedChest tokens(*this, chest);
    if (!tokens.get()) return 0;
    const int32_t made = PutTokens(count, spec, player, tokens.get(), TokenAttackTarget{}, false);
    for (int32_t i = 0; i < made; ++i) {
        CObject* token = tokens.get()->GetCardPtr(i);
        if (!token) continue;
        TemporaryEffectValues values;
        values.kind = TEMPORARY_EFFECT_SET_PT;
        // Having no ability and the token as its own source marks the effect as part of what the
        // token is: Add does not end-check it, and RemoveForObject can keep it with
        // keepTokenValues.
        values.source = token;
        values.player = player;
        values.affectedObject = token;
        values.id = token->GetZoneChangeStamp();
        values.value2 = power;
        values.value3 = toughness;
        GetTemporaryEffects().Add(values, nullptr, false);
    }
    return made;
}

int32_t CDuel::PutTokenCopies(CObject* source, int32_t count, CPlayer* player, CDataChest* chest,
                              const TokenAttackTarget& target, bool tappedAndAttacking)
{
    if (!source || !player || !source->GetSpec()) return 0;
    const BorrowedChest tokens(*this, chest);
    if (!tokens.get()) return 0;
    // Without the flag the target is dropped and the tokens enter normally. With the flag but no
    // target set they enter tapped and do not attack.
    const int32_t made = PutTokens(count, source->GetSpecPtr(), player, tokens.get(),
                                   tappedAndAttacking ? target : TokenAttackTarget{}, tappedAndAttacking);
    if (made <= 0) return made;
    const CDataChestRef values = CDataChestRef::AcquireRecorded(GetLoggedChests(), CHEST_TAG_SCRATCH);
    // The tokens are already on the battlefield, so they still count; they just keep the plain
    // values of their card.
    if (!values) return made;
    // Captured once for the whole request, so all the copies get the same values.
    source->CaptureCopiableValues(*values.get());
    for (int32_t i = 0; i < made; ++i) {
        CObject* token = tokens.get()->GetCardPtr(i);
        if (!token) continue;
        TemporaryEffectValues effect;
        effect.kind = TEMPORARY_EFFECT_COPY;
        effect.source = token;
        effect.player = player;
        effect.affectedObject = token;
        effect.id = token->GetZoneChangeStamp();
        // Each effect keeps its own copy of the values, so the chest filled here can be released
        // when the method ends.
        GetTemporaryEffects().Add(effect, values.get(), true);
    }
    return made;
}

// ---- undo and restore --------------------------------------------------------------------------

void CDuel::MarkTokenForRecreation(const CCardSpec* spec, int32_t key)
{
    // A known spec limits the search to its own group; without one, the groups are tried in turn
    // until one accepts the key.
    if (spec) {
        if (CTokenGroup* group = FindTokenGroup(spec)) group->MarkForRecreation(key);
        return;
    }
    for (const std::unique_ptr<CTokenGroup>& group : m_tokenGroups)
        if (group->MarkForRecreation(key)) return;
}

CObject* CDuel::RecreateTokenFromRecord(int32_t key, int32_t cardNumber)
{
    // Calling this again for the same key gives back the same object.
    if (CObject* existing = FindObjectByKey(key)) return existing;
    CDataLoader* loader = CDataLoader::Instance();
    CardSpecPtr spec = loader ? loader->FindCardByNumber(cardNumber) : nullptr;
    if (!spec) return nullptr;
    CTokenGroup& group = FindOrCreateTokenGroup(spec);
    if (group.Size() >= CTokenGroup::MAX_OBJECTS) return nullptr;
    // Writes no undo record, moves the token to no zone and does not test the live limit, unlike
    // CreateTokenObject; only the size limit of the group applies. Placing the token is left to
    // the caller.
    CObject* token = group.Add(std::make_unique<CObject>(this, spec, nullptr, static_cast<ObjectId>(key), false, 0, false));
    RegisterObject(key, token);
    return token;
}

} // namespace VOR

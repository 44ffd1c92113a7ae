// GFX::CDuelPresentation: the duel presentation as the rules see it. It implements the rules'
// presentation services and event notices, makes a GFX::CCard for every object the rules ask a
// model for, keeps the card rows of every shown zone in display order (ZoneCards::Sort) and
// moves each card to its place with transitions, so that the rules wait while a card moves. It
// feeds the last-played ring and drops every pointer to an object when its model is released.
//
// What a caller must know:
// - Update runs once a frame on the main thread with the game clock, after the rules' update.
// - The settings object is borrowed and must outlive the presentation.
// - Nothing here draws: the board's scene reads the card models.
#pragma once

#include "game/gfx/board/Card.h"
#include "game/gfx/board/CardRow.h"
#include "game/gfx/board/CoinToss.h"
#include "game/gfx/board/CombatPresenter.h"
#include "game/gfx/board/PlanarDieView.h"
#include "game/gfx/board/TableView.h"
#include "game/gfx/board/ZoneBrowser.h"
#include "game/gfx/settings/GfxSettings.h"
#include "game/gfx/settings/TableLayout.h"

#include "rules/duel/DuelServices.h"

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <vector>

namespace GFX {

// The duel's own boxes as the presentation forwards the rules' calls to them (the hint manager);
// none set: the calls do nothing.
class IDuelHints {
public:
    virtual ~IDuelHints() = default;
    virtual void OnInGameHint(const VOR::CPlayer* player, int32_t kind) = 0;
    virtual void OnAIHint(const VOR::CAIDecision& decision) = 0;
    virtual void OnCloseHintBox(const VOR::CPlayer* player) = 0;
    virtual void OnCloseClosableBoxes() = 0;
    virtual void OnGameOver(const VOR::CTeam* winner, const VOR::CTeam* loser, bool winnerIsLocal, int32_t gameType) = 0;
    virtual void OnClearGameOver(VOR::CDuel& duel) = 0;
    virtual void OnEventHint(VOR::CDuel& duel, int32_t event, VOR::CPlayer* player, VOR::CObject* object,
                             int32_t amount) = 0;
};

// Where the presented duel's special-effect events go (the card effects install one).
class IDuelEffects {
public:
    virtual ~IDuelEffects() = default;
    virtual void NoteEvent(VOR::CDuel& duel, int32_t entry, int32_t event, VOR::CPlayer* player, VOR::CObject* object,
                           int32_t toZone) = 0;
    virtual void NoteStackPopped(VOR::CDuel& duel, int32_t entry) = 0;
    // The object's model goes: its effects end and no list keeps it.
    virtual void ObjectLeaving(VOR::CObject& object) = 0;
    virtual void Update(float now) = 0;
};

class CDuelPresentation : public VOR::IPresentationServices, public VOR::IEventNotices {
public:
    // Row flags the board passes for each zone kind.
    static constexpr uint32_t HAND_ROW_FLAGS = SORT_OLDEST_FIRST;
    static constexpr uint32_t BATTLEFIELD_ROW_FLAGS = SORT_OLDEST_FIRST | GROUP_KIND_FIVE | GROUP_STACKING;
    static constexpr uint32_t PILE_ROW_FLAGS = SORT_NEWEST_FIRST;
    static constexpr float MOVE_SECONDS = 0.25f;

    explicit CDuelPresentation(GfxSettings& settings);
    ~CDuelPresentation() override;

    // One frame: rows sorted, cards sent to their places, transitions stepped.
    void Update(float now);
    // Whether any card model is moving.
    bool IsBusy() const;
    const std::set<CCard*>& Cards() const { return m_cards; }
    TableView& Table() { return m_table; }
    GfxSettings& Settings() { return m_settings; }
    const GfxSettings& Settings() const { return m_settings; }
    CombatPresenter& Combat() { return m_combat; }
    CZoneBrowser& ZoneBrowser() { return m_browser; }
    // The board hooks of the table, its rows and the combat presentation (borrowed; null: none).
    void SetHooks(IBoardHooks* hooks);
    // The game's presentation delay, 0 to 1: the largest of the hand rows' fan slides still to
    // run (rows not at rest in state 1) and the last-played card's progress the controller
    // reports; worked out by Update once a frame.
    float GetLongestPresentationDelay() const { return m_longestDelay; }
    void SetLastPlayedProgress(float progress) { m_lastPlayedProgress = progress; }
    // The table layout the cards are placed by (the built-in one until set).
    void SetTableLayout(const TableLayout& layout) { m_tableLayout = layout; }
    const TableLayout& GetTableLayout() const { return m_tableLayout; }
    // The layout kind the last frame placed the cards by (TableLayout's kinds).
    int32_t LayoutKind() const { return m_layoutKind; }
    // The model of an object, or null.
    CCard* FindCard(const VOR::CObject& object) const;
    // Notices the rules gave, per event kind.
    int32_t StatisticsEvents() const { return m_statisticsEvents; }
    int32_t SpecialEffectEvents() const { return m_specialEffectEvents; }
    int32_t ReleasedModels() const { return m_released; }

    // ---- card models register themselves --------------------------------------------------
    void RegisterCard(CCard& card) { m_cards.insert(&card); }
    void UnregisterCard(CCard& card);
    // Rows that show the models: a model that goes leaves every registered row. Borrowed.
    void RegisterRow(CardRow& row) { m_rows.push_back(&row); }
    void UnregisterRow(CardRow& row) { std::erase(m_rows, &row); }

    // ---- the rules' presentation services ---------------------------------------------------
    bool IsHoldingFirstUpdate() const override { return false; }
    bool IsPlayerPresentationBusy(const VOR::CPlayer* player) const override;
    // Whether the in-game menu holds the input: asked of the hold the game set (none: never).
    bool IsInGameMenuOpen() const override { return m_inGameMenuHold && m_inGameMenuHold(); }
    void SetInGameMenuHold(bool (*hold)()) { m_inGameMenuHold = hold; }
    bool IsCombatPresentationRunning() const override { return m_combat.IsRunning(); }
    bool StartCombatOrdering(VOR::CombatFight& fight) override { return m_combat.StartOrdering(fight); }
    bool StartCombatAssignment(VOR::CombatFight& fight) override { return m_combat.StartAssignment(fight, m_now); }
    bool StartCombatPresentation(VOR::CombatFight& fight) override { return m_combat.Start(fight, m_now); }
    void StepCombatPresentation(VOR::CombatFight& fight) override { m_combat.Step(fight); }
    void HighlightCard(VOR::CObject* object) override;
    void ShowGameOver(const VOR::CTeam* winner, const VOR::CTeam* loser, bool winnerIsLocal, int32_t gameType) override
    {
        m_gameOverShown = true;
        if (m_hints) m_hints->OnGameOver(winner, loser, winnerIsLocal, gameType);
    }
    void ClearGameOverPresentation(VOR::CDuel& duel) override
    {
        m_gameOverShown = false;
        if (m_hints) m_hints->OnClearGameOver(duel);
    }
    void StartCoinToss(int32_t result) override;
    void EndCoinToss() override { m_coin.FadeOut(); }
    CoinToss& Coin() { return m_coin; }
    // A roll of the planar die: the die on the table shows the face rolled (the rules go on).
    void ShowPlanarDie(const VOR::CPlayer*, int32_t result) override
    {
        m_planarDieResult = result;
        if (m_planarDie) m_planarDie->ShowResult(result);
    }
    // The die the rolls are shown on (borrowed; null: none, the rolls show nothing).
    void SetPlanarDie(IPlanarDieView* die) { m_planarDie = die; }
    IPlanarDieView* PlanarDieView() const { return m_planarDie; }
    // The face of the last roll the rules showed, -1 before any.
    int32_t LastPlanarDieResult() const { return m_planarDieResult; }
    void TriggerDuelEffect(bool, int32_t) override {}
    void ShowInGameHint(const VOR::CPlayer* player, int32_t hint) override
    {
        if (m_hints) m_hints->OnInGameHint(player, hint);
    }
    // The computer's advice to a person: its hint box, and the cards it names marked on the table
    // (the card to play or whose ability to use, the attackers or blockers to declare) until the
    // advice closes.
    void ShowAIHint(const VOR::CAIDecision& decision) override;
    // The cards an advice names marked (the marks of the last advice taken off first).
    void MarkAdvice(const VOR::CAIDecision& decision);
    // Whether the shown advice names the object (its card is marked).
    bool IsAdvised(const VOR::CObject& object) const;
    const std::vector<const VOR::CObject*>& AdvisedObjects() const { return m_advised; }
    void CloseHintBox(const VOR::CPlayer* player) override
    {
        if (m_hints) m_hints->OnCloseHintBox(player);
    }
    void CloseClosableMessageBoxes() override
    {
        ClearAdvice();
        if (m_hints) m_hints->OnCloseClosableBoxes();
    }
    // The advice's marks taken off the table.
    void ClearAdvice();
    // The duel's own boxes the rules' hint and game-over calls go to (borrowed; null: none).
    void SetHints(IDuelHints* hints) { m_hints = hints; }
    void RecordPlayedCard(VOR::CObject* card, const VOR::CPlayer*, int32_t flag) override;
    std::unique_ptr<VOR::ICardModel> MakeCardModel(VOR::CObject& object) override;
    VOR::CIllustrationPathTable& IllustrationPaths() override { return m_paths; }
    void ReleaseObjectPresentation(VOR::CObject& object, VOR::CardModelEffectList*) override;
    bool GameOverShown() const { return m_gameOverShown; }

    // ---- event notices ------------------------------------------------------------------------
    void NoteStatisticsEvent(VOR::CDuel&, bool, const VOR::DuelEvent&) override { ++m_statisticsEvents; }
    void ShowEventHint(VOR::CDuel& duel, int32_t event, VOR::CPlayer* player, VOR::CObject* object,
                       int32_t amount) override
    {
        if (m_hints) m_hints->OnEventHint(duel, event, player, object, amount);
    }
    void NoteSpecialEffectEvent(VOR::CDuel& duel, int32_t entry, int32_t event, VOR::CPlayer* player,
                                VOR::CObject* object, VOR::CObject*, int32_t toZone) override
    {
        ++m_specialEffectEvents;
        if (m_effects) m_effects->NoteEvent(duel, entry, event, player, object, toZone);
    }
    void NoteStackPopped(VOR::CDuel& duel, int32_t entry, bool real) override
    {
        if (m_effects && real) m_effects->NoteStackPopped(duel, entry);
    }
    // The card effects that follow this duel (null: none); the caller keeps it alive.
    void SetEffects(IDuelEffects* effects) { m_effects = effects; }

private:
    void LayOutRows(float now);

    GfxSettings& m_settings;
    IDuelHints* m_hints = nullptr;
    bool (*m_inGameMenuHold)() = nullptr;
    VOR::CIllustrationPathTable m_paths;
    std::set<CCard*> m_cards;
    TableView m_table;
    CombatPresenter m_combat;
    CZoneBrowser m_browser{m_table};
    TableLayout m_tableLayout;
    std::vector<CardRow*> m_rows;
    CoinToss m_coin;
    struct LayoutEntry {
        int32_t seat;
        int32_t zone;
        CCard* card;
    };
    std::vector<LayoutEntry> m_layout; // scratch, kept to spare the allocations
    std::vector<SortCard> m_row;       // scratch, kept to spare the allocations
    int32_t m_statisticsEvents = 0;
    int32_t m_specialEffectEvents = 0;
    IDuelEffects* m_effects = nullptr;
    IPlanarDieView* m_planarDie = nullptr;
    int32_t m_planarDieResult = -1;
    int32_t m_released = 0;
    int32_t m_coinTossResult = -1;
    float m_now = 0.0f;
    int32_t m_layoutKind = 0;
    float m_longestDelay = 0.0f;
    float m_lastPlayedProgress = 0.0f;
    bool m_gameOverShown = false;
    std::vector<const VOR::CObject*> m_advised; // the objects the shown advice names
};

// The sort facts of an object and its model.
SortCard SortCardFromObject(const VOR::CObject& object, CCard* card);

} // namespace GFX

/*
 * Works out, frame by frame, two short notes for the screen and which action-info box the player
 * sees. Update turns the frame's facts into placed, faded notes, and Draw passes each to a canvas,
 * where the painter puts down plate and text. The only state kept from frame to frame is the
 * reveal's entry and start time. The box runs separately: ActionInfoFactsOf reads the duel,
 * ChooseActionInfo picks a box from those facts alone, and ShowActionInfo hands the pick to the
 * hint manager. The last step needs the same asking player and busy record the facts were built
 * from.
 */
#include "game/gfx/controller/Notifications.h"

#include "game/gfx/hud/HintManager.h"

#include "engine/render/Draw2D.h"
#include "engine/render/Font.h"
#include "engine/render/Image.h"
#include "engine/render/TextDraw.h"
#include "engine/system/Strings.h"
#include "engine/system/Utf.h"
#include "rules/duel/Duel.h"
#include "rules/duel/DuelConfig.h"
#include "rules/duel/Player.h"
#include "rules/duel/PlayerQuerySlots.h"
#include "rules/duel/Query.h"
#include "rules/duel/TargetQuery.h"
#include "rules/duel/Team.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <numbers>

namespace GFX {

// Maps the sine's -1..1 onto PULSE_LOW..PULSE_HIGH: 0 s gives 0.75, 0.25 s the peak 1.0, 0.75 s
// the low 0.5.
float Notifications::Pulse(float gameSeconds)
{
    const double wave = std::sin(2.0 * std::numbers::pi * double(gameSeconds) * double(PULSE_FREQUENCY));
    return PULSE_LOW + (PULSE_HIGH - PULSE_LOW) * float((wave + 1.0) / 2.0);
}

std::wstring Notifications::PerspectiveText(const std::wstring& format, const std::wstring& name)
{
    std::wstring text = format;
    qv_WStrReplaceAll(text, name, "%s");
    return text;
}

NotificationDraw Notifications::Place(float screenWidth, float screenHeight)
{
    NotificationDraw note;
    // Sizes follow the height alone. On 1280 x 720 the scale is 2/3, so the anchor is (640, 480)
    // and the plate about 853 x 43 with its left edge near 213.
    const float s = screenHeight / 1080.0f;
    note.scale = s;
    note.textX = screenWidth * 0.5f;
    note.textY = screenHeight * 0.5f + BELOW_CENTRE * s;
    note.plateWidth = PLATE_WIDTH * s;
    note.plateHeight = PLATE_HEIGHT * s;
    note.plateLeft = note.textX - note.plateWidth * 0.5f;
    note.plateTop = note.textY - note.plateHeight * 0.5f;
    note.corner = PLATE_CORNER * s;
    return note;
}

// Returns whether the reveal note shows this frame, with its fade in the out parameter. The entry
// is compared by address and not read through.
bool Notifications::Reveal(const NotificationFacts& facts, float& fade)
{
    fade = 1.0f;
    // Tested before the pause, so losing the entry clears the state even while paused; the same
    // entry coming back later then runs afresh.
    if (facts.revealedEntry == nullptr) {
        m_revealEntry = nullptr;
        m_revealStart = -1.0f;
        return false;
    }
    // A pause hides the note without stopping its clock, which is system time: paused from 0.5 s
    // to 1.2 s, it returns with 0.8 s left. An entry that first appears during a pause starts once
    // the pause ends.
    if (facts.paused || facts.endGameViewed) return false;
    if (facts.revealedEntry != m_revealEntry) {
        m_revealEntry = nullptr;
        m_revealStart = -1.0f;
    }
    if (m_revealStart >= 0.0f) {
        const float t = facts.systemSeconds - m_revealStart;
        // The entry and start stay set after the time is up; clearing them here would start the
        // same entry again on the next frame.
        if (t > REVEAL_SECONDS) return false;
        // Falls from 1 to 0 over the last half second: at 1.75 s the fade is 0.5.
        if (t > REVEAL_FADE_AFTER) fade = 1.0f - 2.0f * (t - REVEAL_FADE_AFTER);
        return true;
    }
    m_revealEntry = facts.revealedEntry;
    m_revealStart = facts.systemSeconds;
    return true;
}

std::vector<NotificationDraw> Notifications::Update(const NotificationFacts& facts)
{
    std::vector<NotificationDraw> out;
    const float pulse = Pulse(facts.gameSeconds);
    if (!facts.localIsViewpoint && !facts.localTeamLeft && !facts.paused && !facts.endGameViewed) {
        NotificationDraw note = Place(facts.screenWidth, facts.screenHeight);
        note.kind = NotificationDraw::PERSPECTIVE;
        note.text = PerspectiveText(m_perspectiveFormat, facts.localName);
        // The presentation value works in opposite directions on the two notes, so this one gives
        // way as the reveal note comes in. A pulse of 0.75 at presentation 0.2 gives alpha 153.
        note.alpha = int32_t(255.0f * pulse * (1.0f - facts.presentation));
        out.push_back(std::move(note));
    }
    float fade = 1.0f;
    // Called on every frame, whether or not the first note was added, because the call also moves
    // the reveal's state on.
    if (Reveal(facts, fade)) {
        NotificationDraw note = Place(facts.screenWidth, facts.screenHeight);
        note.kind = NotificationDraw::REVEAL;
        note.text = m_revealText;
        note.alpha = int32_t(255.0f * facts.presentation * fade * pulse);
        out.push_back(std::move(note));
    }
    return out;
}

void NotificationPainter::Draw(const NotificationDraw& note)
{
    if (note.alpha <= 0) return;
    // Capped so that the shift below keeps the alpha within the top byte; 128 gives the colour
    // 0x80FFFFFF.
    const uint32_t alpha = uint32_t(std::min(note.alpha, 255));
    const uint32_t colour = (alpha << 24) | 0x00FFFFFFu;
    // Drawn before the text, which therefore lies on top, and also when the font is missing.
    if (m_plate != nullptr)
        qv_Draw2D_NinePatch(note.plateLeft, note.plateTop, note.plateWidth, note.plateHeight, m_plate, note.corner,
                            note.corner, note.corner, note.corner, NotificationDraw::TEXTURE_BORDER,
                            NotificationDraw::TEXTURE_BORDER, NotificationDraw::TEXTURE_BORDER,
                            NotificationDraw::TEXTURE_BORDER, colour);
    qvFont* font = m_fonts[note.kind == NotificationDraw::REVEAL ? 1 : 0];
    if (font == nullptr || note.text.empty()) return;
    // From here to the end nothing may return early, or the shared font would keep this note's
    // settings.
    const float sx = font->scaleX, sy = font->scaleY;
    const uint32_t blend = font->blend;
    uint32_t corners[4];
    std::copy(std::begin(font->corners), std::end(font->corners), corners);
    // Multiplied, not replaced, so the font's own proportions survive the screen scale.
    font->scaleX = sx * note.scale;
    font->scaleY = sy * note.scale;
    font->blend = 0;
    qv_Font_SetColourAndAlpha(font, 0xFFFFFF, alpha);
    qv_Font_Print(font, QV_TEXT_CENTRE | QV_TEXT_MIDDLE, note.textX, note.textY, qv_WStrToUtf8(note.text));
    font->scaleX = sx;
    font->scaleY = sy;
    font->blend = blend;
    std::copy(std::begin(corners), std::end(corners), font->corners);
}

void Notifications::Draw(const NotificationFacts& facts, INotificationCanvas& canvas)
{
    for (const NotificationDraw& note : Update(facts)) canvas.Draw(note);
}

// The order of the tests is the priority: assignment, mulligan, clash, network state, reveal. A
// question answered here counts like no question at all.
ActionInfoChoice ChooseActionInfo(const ActionInfoFacts& facts)
{
    using C = ActionInfoChoice;
    if (!facts.asking || facts.askingHere) {
        if (facts.assigningElsewhere) return {C::ASSIGNMENT};
        if (facts.mulliganElsewhere) return {C::MULLIGAN};
        if (facts.clashElsewhere) return {C::SFX};
        if (facts.networkState == NET_STATE_HOST_MIGRATION) return {C::HOST_MIGRATION};
        if (facts.networkState == NET_STATE_SYNCING) return {C::SYNCING};
        if (facts.revealing) return {C::REVEAL};
        return {C::CLOSE};
    }
    // Another side asks: its first filled slot in this order says what it is doing.
    const std::array<ActionInfoChoice, SLOT_COUNT> order = {{{C::DISCARD, SLOT_TARGET, false},
                                                             {C::DISCARD, SLOT_CHOOSE_ITEM, true},
                                                             {C::QUERY, SLOT_COLOUR, false},
                                                             {C::QUERY, SLOT_MESSAGE_BOX, false},
                                                             {C::QUERY, SLOT_PUMP, false}}};
    // The list's order decides, not the enum's: with target and pump both filled, the target's
    // DISCARD wins.
    for (const ActionInfoChoice& choice : order)
        if (facts.askingSlots[size_t(choice.slot)]) return choice;
    // Facts from ActionInfoFactsOf do not get here, since an asking player has at least one filled
    // slot among the five.
    return {C::UNCHANGED};
}

namespace {

bool Open(const VOR::CQueryBase* query) { return query != nullptr && !query->IsAnswered() && !query->IsSubmitted(); }

// Whether the player is busy somewhere else than at the local human's side of this machine.
bool Elsewhere(const VOR::CPlayer* player, const VOR::CPlayer& local)
{
    // A remote teammate counts as elsewhere, a computer teammate does not; null gives false.
    return player != nullptr && (player->GetTeam() != local.GetTeam() || player->GetKind() == VOR::PLAYER_KIND_REMOTE_HUMAN);
}

} // namespace

const VOR::CQueryBase* ActionInfoQuery(const VOR::CPlayer& asking, int32_t slot)
{
    const VOR::CPlayerQuerySlots& slots = asking.GetQuerySlots();
    switch (slot) {
    case SLOT_PUMP: return slots.GetPumpQuery();
    case SLOT_TARGET: return slots.GetTargetQuery();
    case SLOT_CHOOSE_ITEM: return slots.GetChooseItemQuery();
    case SLOT_COLOUR: return slots.GetColourQuery();
    case SLOT_MESSAGE_BOX: return slots.GetMessageBoxQuery();
    // Also catches slot -1, which the choices without a query carry.
    default: return nullptr;
    }
}

ActionInfoFacts ActionInfoFactsOf(const VOR::CDuel& duel, const VOR::CPlayer& local, const ActionInfoBusy& busy,
                                  const VOR::CPlayer*& asking)
{
    ActionInfoFacts facts;
    asking = nullptr;
    // The break below leaves only the player loop; this condition stops the teams.
    for (int32_t t = 0; t < duel.GetTeamCount() && asking == nullptr; ++t)
        if (const VOR::CTeam* team = duel.GetTeamAt(t))
            for (const VOR::CPlayer* player : team->GetPlayers()) {
                if (player == nullptr) continue;
                bool open = false;
                for (int32_t slot = 0; slot < SLOT_COUNT && !open; ++slot) open = Open(ActionInfoQuery(*player, slot));
                if (open) {
                    asking = player;
                    break;
                }
            }
    if (asking != nullptr) {
        facts.asking = true;
        facts.askingHere = asking->GetTeam() == local.GetTeam() && asking->GetKind() != VOR::PLAYER_KIND_REMOTE_HUMAN &&
                           asking->GetKind() != VOR::PLAYER_KIND_COMPUTER;
        // Marks filled slots, whether their query is still open or not.
        for (int32_t slot = 0; slot < SLOT_COUNT; ++slot) facts.askingSlots[size_t(slot)] = ActionInfoQuery(*asking, slot) != nullptr;
    }
    facts.assigningElsewhere = Elsewhere(busy.assigning, local);
    // Elsewhere is false for null, so it must stay first to guard the call after it.
    facts.mulliganElsewhere = Elsewhere(busy.mulligan, local) && busy.mulligan->GetKind() != VOR::PLAYER_KIND_COMPUTER;
    facts.clashElsewhere = Elsewhere(busy.clash, local);
    facts.networkState = busy.networkState;
    facts.revealing = busy.revealing;
    return facts;
}

void ShowActionInfo(HintManager& hints, const ActionInfoChoice& choice, const VOR::CPlayer* asking, const ActionInfoBusy& busy)
{
    const VOR::CQueryBase* query = asking != nullptr ? ActionInfoQuery(*asking, choice.slot) : nullptr;
    switch (choice.box) {
    case ActionInfoChoice::UNCHANGED: return;
    case ActionInfoChoice::CLOSE: hints.CloseActionInfoBox(); return;
    case ActionInfoChoice::ASSIGNMENT: hints.ShowActionInfoAssignment(busy.assigning); return;
    case ActionInfoChoice::MULLIGAN: hints.ShowActionInfoMulligan(busy.mulligan); return;
    case ActionInfoChoice::SFX: hints.ShowActionInfoSFX(busy.clash); return;
    case ActionInfoChoice::HOST_MIGRATION: hints.ShowActionInfoHostMigration(); return;
    case ActionInfoChoice::SYNCING: hints.ShowActionInfoSyncing(); return;
    case ActionInfoChoice::REVEAL: hints.ShowActionInfoReveal(busy.revealer); return;
    case ActionInfoChoice::DISCARD:
        // Without a query the box stays as it was.
        if (query != nullptr) hints.ShowActionInfoDiscard(*query, choice.discard);
        return;
    case ActionInfoChoice::QUERY:
        if (query != nullptr) hints.ShowActionInfoQuery(*query);
        return;
    }
}

} // namespace GFX

// CGame's "-observe": once a frame, what the screen asks the person - the focused menu with its
// items, and over a drawn duel the person's question with what may be chosen there (the cards in
// the hand and on the table, the players, the HUD's buttons, the boxes' buttons and rows, the
// context menu's entries) - handed to the screen observer, which writes a line when it changed.
// Cards are put on the screen through the duel viewport's camera, as the renderer draws them; a
// line's "at" point of a card or player is one the pointer's own pick resolves to it.
#include "game/shell/Game.h"

#include "game/gfx/DuelPresentation.h"
#include "game/gfx/board/Card.h"
#include "game/gfx/board/CardFace.h"
#include "game/gfx/board/CombatPresenter.h"
#include "game/gfx/board/FocusHandOver.h"
#include "game/gfx/board/TableEntity.h"
#include "game/gfx/board/TableView.h"
#include "game/gfx/controller/PersonSeat.h"
#include "game/gfx/controller/ScenePickSources.h"
#include "game/gfx/hud/ContextMenu.h"
#include "game/gfx/hud/DuelHud.h"
#include "game/gfx/hud/HintManager.h"
#include "game/gfx/hud/MessageBox.h"
#include "game/gfx/hud/MessageBoxManager.h"
#include "game/gfx/settings/GfxSettings.h"
#include "game/gfx/settings/Hotspots.h"
#include "game/shell/FrontEndFrame.h"
#include "game/shell/ScreenObserver.h"

#include "engine/maths/Matrix.h"
#include "engine/render/Display.h"
#include "engine/render/Viewport.h"
#include "engine/scene/Frame.h"
#include "engine/scene/Lump.h"
#include "engine/system/Utf.h"
#include "rules/cards/CardSpec.h"
#include "rules/cards/CardTypeSets.h"
#include "rules/duel/Duel.h"
#include "rules/duel/Object.h"
#include "rules/duel/Player.h"
#include "rules/duel/Query.h"
#include "rules/duel/TargetQuery.h"
#include "rules/duel/Team.h"
#include "rules/duel/TurnStructure.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <map>

namespace {

const char* const STEP_NAMES[] = {"untap", "upkeep", "draw", "main1", "begin_combat", "declare_attackers",
                                  "declare_blockers", "combat_damage", "end_of_combat", "main2", "end_of_turn", "cleanup"};

const char* zoneName(int32_t zone)
{
    switch (zone) {
    case VOR::ZONE_BATTLEFIELD: return "battlefield";
    case VOR::ZONE_HAND: return "hand";
    case VOR::ZONE_STACK: return "stack";
    case VOR::ZONE_GRAVEYARD: return "graveyard";
    case VOR::ZONE_LIBRARY: return "library";
    case VOR::ZONE_EXILE: return "exile";
    default: return "other";
    }
}

// The rectangle a lump and its subtree cover on the screen through the viewport's camera (the
// corners of its bounds projected); false when it has no bounds or a corner is behind the camera.
bool ProjectLump(QV::Lump* lump, qvViewport* viewport, float& left, float& top, float& right, float& bottom)
{
    if (lump == nullptr || viewport == nullptr || viewport->camera == nullptr) return false;
    qvBox box;
    if (qv_Lump_GetVisibleBounds(lump, box) != 0) return false;
    // The lump's space into the camera's by the lumps' own matrices, then the camera's world
    // matrix (what the viewport's projection works from): the pick ray's way, backwards.
    qvM34 toCamera;
    qv_Lump_GetRelativeMatrix(viewport->camera, lump, toCamera);
    const qvM34& cameraToWorld = viewport->camera->worldMatrix;
    left = top = 1e9f, right = bottom = -1e9f;
    for (int corner = 0; corner < 8; ++corner) {
        const qvV3 p = {(corner & 1) ? box.max.x : box.min.x, (corner & 2) ? box.max.y : box.min.y,
                        (corner & 4) ? box.max.z : box.min.z};
        qvV3 inCamera, world;
        qv_M34_TransformPoint(toCamera, p, inCamera);
        qv_M34_TransformPoint(cameraToWorld, inCamera, world);
        float at[4];
        if (!qv_Viewport_WorldToScreen(viewport, world, at)) return false;
        left = std::min(left, at[0]), right = std::max(right, at[0]);
        top = std::min(top, at[1]), bottom = std::max(bottom, at[1]);
    }
    return right > left && bottom > top;
}

// The rectangle of a card's face alone: its outline quads projected (a quad hidden at the time
// counts for nothing), not the lumps hung from the card (its attack arrow); false when none shows.
bool ProjectCardOutline(const GFX::CardFace& face, qvViewport* viewport, float& left, float& top, float& right, float& bottom)
{
    bool any = false;
    for (QV::Lump* quad : {face.glow, face.highlight, face.back}) {
        float l = 0, t = 0, r = 0, b = 0;
        if (quad == nullptr || !ProjectLump(quad, viewport, l, t, r, b)) continue;
        if (!any) left = l, top = t, right = r, bottom = b;
        else left = std::min(left, l), top = std::min(top, t), right = std::max(right, r), bottom = std::max(bottom, b);
        any = true;
    }
    return any;
}

// The points of the rectangle where test holds: the first ("at") the centre if it does, else
// the first of a grid of 5 x 5 inside; the grid's other points where it holds ("pts").
template <class Test>
bool FindPoint(ObservedChoice& c, Test test, float& x, float& y)
{
    const float cx = c.x + 0.5f * c.w, cy = c.y + 0.5f * c.h;
    bool found = test(cx, cy);
    if (found) x = cx, y = cy;
    for (int j = 0; j < 5; ++j)
        for (int i = 0; i < 5; ++i) {
            const float px = c.x + c.w * (0.1f + 0.2f * float(i)), py = c.y + c.h * (0.1f + 0.2f * float(j));
            if (!test(px, py)) continue;
            if (!found) x = px, y = py;
            found = true;
            c.points.emplace_back(px, py);
        }
    return found;
}

// The rectangle cut to the window; false when nothing of it is on the window.
bool ClipToWindow(ObservedChoice& c, float width, float height)
{
    const float left = std::max(0.0f, c.x), top = std::max(0.0f, c.y);
    const float right = std::min(width, c.x + c.w), bottom = std::min(height, c.y + c.h);
    if (right - left < 2.0f || bottom - top < 2.0f) return false;
    c.x = left, c.y = top, c.w = right - left, c.h = bottom - top;
    return true;
}

// What a box of the duel is to the person.
std::string BoxKind(const GFX::MessageBox& box, const GFX::HintManager* hints, const VOR::CPlayer* player)
{
    if (hints) {
        if (&box == hints->HintBoxOf(player)) return "hint";
        if (&box == hints->SeatBoxOf(player)) return "seat";
        if (&box == hints->InstructionBox()) return "instruction";
        if (&box == hints->DamageAssignBox()) return "damage";
        if (&box == hints->ErrorBoxOf(player)) return "error";
        if (&box == hints->MoreInfoBoxOf(player)) return "more_info";
        if (&box == hints->ActionInfoBox()) return "action_info";
        if (&box == hints->BadgeInfoBox()) return "badge";
    }
    if (box.Query()) return "question";
    return box.IsPassive() ? "notice" : "box";
}

std::string BoxText(const GFX::MessageBox& box)
{
    std::string text = qv_WStrToUtf8(box.Title());
    const std::string body = qv_WStrToUtf8(box.Body());
    if (!body.empty()) text += (text.empty() ? "" : " / ") + body;
    return text;
}

} // namespace

void CGame::observeFrame()
{
    if (m_options.observeFile.empty()) return;
    if (!m_observer) {
        m_observer = std::make_unique<ScreenObserver>();
        std::string error;
        if (!m_observer->Open(m_options.observeFile, error)) {
            std::fprintf(stderr, "Brannoc: %s\n", error.c_str());
            m_observer.reset();
            m_options.observeFile.clear();
            return;
        }
    }
    ++m_observedFrames;
    static const auto start = std::chrono::steady_clock::now();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const auto look = [this](bool points) {
        ObservedScreen screen;
        if (m_frontEnd) m_frontEnd->DescribeFocus(screen);
        m_observePoints = points;
        observeDuel(screen);
        if (screen.promptKind.empty()) screen.promptKind = screen.screen.empty() ? "none" : "menu";
        return screen;
    };
    const ObservedScreen quick = look(false);
    if (m_observer->Due(m_observedFrames, quick)) m_observer->Write(m_observedFrames, seconds, look(true));
    m_observer->Beat(m_observedFrames, seconds);
}

void CGame::observeDuel(ObservedScreen& out)
{
    const ObservedDuelParts parts = observedDuelParts();
    if (!parts.presentation || !m_duel || !m_personSeat || !m_personSeat->Attached()) return;
    // A menu over the duel (the pause screen, a question of the menus, the end of the duel) is
    // what the person answers; the duel's own status screen lies beside the table and its items
    // stay choices beside the duel's.
    const bool status = out.screen.empty() || out.screen == "menus.duel.status";
    VOR::CDuel& duel = *m_duel;
    GFX::PersonSeatHooks& hooks = m_personSeat->Hooks();
    const VOR::CPlayer* person = hooks.Player();
    if (person == nullptr) return;
    const VOR::CTurnStructure& turn = duel.GetTurnStructure();
    const int32_t step = int32_t(turn.GetStep());
    const bool myTurn = turn.GetActiveTeam() == person->GetTeam();
    out.facts.emplace_back("turn", std::to_string(turn.GetTurnNumber() + 1));
    out.facts.emplace_back("step", step >= 0 && step < VOR::STEP_COUNT ? STEP_NAMES[step] : "none");
    out.facts.emplace_back("active", myTurn ? "you" : "opponent");
    for (const VOR::CPlayer* player : duel.GetPlayers())
        if (player) out.facts.emplace_back(player == person ? "life_you" : "life_opponent", std::to_string(player->GetLifeTotal()));
    out.facts.emplace_back("hand", std::to_string(person->GetHandCount()));
    if (duel.IsGameOver()) out.facts.emplace_back("over", "1");
    if (!status) return;

    const float width = float(qv_Display_Width() > 0 ? qv_Display_Width() : m_display.width);
    const float height = float(qv_Display_Height() > 0 ? qv_Display_Height() : m_display.height);
    const GFX::ControllerSeat seat = hooks.OwnSeat();
    GFX::TableView& table = parts.presentation->Table();
    VOR::CQueryTarget* target = hooks.OpenTargetQuery();
    const GFX::CombatPresenter& combat = parts.presentation->Combat();

    // ---- the boxes -------------------------------------------------------------------------------
    std::string boxPrompt, boxText, hintText;
    bool hintShown = false;
    if (parts.boxes) {
        int32_t index = 0;
        for (const auto& owned : parts.boxes->Boxes()) {
            GFX::MessageBox* box = owned.get();
            ++index;
            if (!box || !box->IsVisible() || box->IsClosing()) continue;
            const std::string kind = BoxKind(*box, parts.hints, person);
            if (kind == "hint" && !hintShown) {
                hintShown = true;
                hintText = BoxText(*box);
            }
            // The box that asks the person something: a question's box, the seat's own box (the
            // opening hand), else the first box that takes input.
            const bool asks = kind == "question" || kind == "seat" || kind == "damage" ||
                              (!box->IsPassive() && kind != "action_info" && kind != "notice");
            if (asks && kind != "hint" && boxPrompt.empty()) {
                boxPrompt = kind;
                boxText = BoxText(*box);
            }
            const std::string prefix = kind + std::to_string(index);
            for (GFX::MessageBoxButton& b : box->Buttons()) {
                if (!b.visible || !b.enabled || !(box->ButtonSet() & b.layout.key) || b.plateWidth <= 0.0f || b.plateHeight <= 0.0f)
                    continue;
                ObservedChoice c;
                c.kind = "box_button";
                c.id = prefix + ":button" + std::to_string(b.layout.key);
                c.label = qv_WStrToUtf8(b.label);
                c.x = b.plateX, c.y = b.plateY, c.w = b.plateWidth, c.h = b.plateHeight;
                c.focused = b.focused;
                c.zone = kind;
                if (!box->IsInteractive()) c.flags.push_back("inactive");
                if (ClipToWindow(c, width, height)) out.choices.push_back(std::move(c));
            }
            int32_t row = 0;
            for (const GFX::MessageBoxChoice& choice : box->Choices()) {
                ++row;
                if (!choice.visible || !choice.enabled || choice.width <= 0.0f || choice.height <= 0.0f) continue;
                ObservedChoice c;
                c.kind = "box_choice";
                c.id = prefix + ":row" + std::to_string(row);
                c.label = qv_WStrToUtf8(choice.label);
                c.x = choice.x, c.y = choice.y, c.w = choice.width, c.h = choice.height;
                c.focused = row - 1 == box->SelectedChoice();
                c.zone = kind;
                if (choice.picked) c.flags.push_back("picked");
                if (ClipToWindow(c, width, height)) out.choices.push_back(std::move(c));
            }
        }
    }

    // ---- the context menu ------------------------------------------------------------------------
    const GFX::ContextMenu* menu = GFX::ContextMenu::Get();
    const bool menuOpen = menu && menu->IsOpen() && !menu->IsClosing() && hooks.IsContextMenuOpen();
    if (menuOpen) {
        const GFX::ContextMenuFrame& f = menu->LastFrame();
        for (int32_t id = 0; id < GFX::ContextMenu::MAX_ENTRIES; ++id) {
            const GFX::ContextMenuEntry& e = menu->Entry(id);
            const std::array<float, 2> at = menu->DrawnAt(id);
            if (!e.used || e.separator || at[1] <= 0.0f) continue;
            ObservedChoice c;
            c.kind = "menu_entry";
            c.id = "entry:" + std::to_string(e.action);
            c.label = qv_WStrToUtf8(e.text);
            c.x = f.x, c.y = at[0], c.w = f.width, c.h = at[1];
            c.focused = id == menu->Selected();
            if (ClipToWindow(c, width, height)) out.choices.push_back(std::move(c));
        }
    }

    // ---- the HUD's buttons and the other hot spots ------------------------------------------------
    if (parts.hud && parts.hud->StandIn().ButtonsShown()) {
        const GFX::HudStandIn& hud = parts.hud->StandIn();
        const auto button = [&](const char* id, const GFX::HudRect& r, const std::wstring& label) {
            if (r.w <= 0.0f || r.h <= 0.0f) return;
            ObservedChoice c;
            c.kind = "hud";
            c.id = id;
            c.label = qv_WStrToUtf8(label);
            c.x = r.x, c.y = r.y, c.w = r.w, c.h = r.h;
            if (ClipToWindow(c, width, height)) out.choices.push_back(std::move(c));
        };
        // Where the duel screen's HUD script draws them, its items are told under these names.
        if (hud.ButtonsDrawn()) {
            button("hud:continue", hud.ContinueRect(), hud.ContinueLabel());
            button("hud:timer", hud.TimerRect(), hud.TimerLabel());
        }
        std::string legend;
        for (const std::wstring& line : hud.Legend()) legend += (legend.empty() ? "" : " | ") + qv_WStrToUtf8(line);
        if (!legend.empty()) out.facts.emplace_back("legend", legend);
    }
    if (parts.settings) {
        std::map<std::string, int32_t> seen;
        for (const GFX::Hotspot* spot : parts.settings->hotspots.FrameHotspots()) {
            // The HUD's items (the zoomed card's panel: play, activate, zoom out, its abilities)
            // and the players' spots; the boxes' and the menu's are listed above.
            if (!spot || !spot->active || !((spot->kind == 9 && spot->id >= 37 && spot->id <= 86) || spot->kind == 10)) continue;
            ObservedChoice c;
            c.kind = spot->kind == 10 ? "player" : "spot";
            std::string id = (spot->kind == 10 ? "playerspot:" : "spot:") + std::to_string(spot->id);
            if (spot->kind == 10)
                for (const VOR::CPlayer* player : duel.GetPlayers())
                    if (player && spot->owner == player) {
                        id = player == person ? "playerspot:you" : "playerspot:opponent";
                        c.side = player == person ? "you" : "opponent";
                    }
            if (const int32_t n = seen[id]++; n > 0) id += "#" + std::to_string(n);
            c.id = id;
            c.label = id;
            c.x = spot->left, c.y = spot->top, c.w = spot->width, c.h = spot->height;
            if (ClipToWindow(c, width, height)) out.choices.push_back(std::move(c));
        }
    }

    // ---- the cards and the players' piles ----------------------------------------------------------
    const int32_t area = m_personSeat->Controller().GetFocusArea(seat.seat);
    const GFX::CCard* focusedCard = nullptr;
    if (area == GFX::AREA_HAND) focusedCard = table.GetHandRow(seat.seat).GetSelectedCard();
    else if (const GFX::TableEntity* on = table.GetReticule(seat.seat).Current()) focusedCard = on->card;
    // A pile under the reticule stands for its player (a target question takes the player by it).
    const GFX::TableEntity* onTable = area == GFX::AREA_HAND ? nullptr : table.GetReticule(seat.seat).Current();
    const VOR::CPlayer* focusedPlayer =
        onTable != nullptr && onTable->kind != GFX::TableEntity::KIND_EMPTY && onTable->kind != GFX::TableEntity::KIND_CARD
            ? onTable->pileOwner
            : nullptr;
    std::vector<std::pair<ObservedChoice, GFX::CCard*>> cards;
    for (GFX::CCard* card : parts.presentation->Cards()) {
        if (!card || !card->face || !card->face->root) continue;
        VOR::CObject& object = card->Object();
        const int32_t zone = object.GetZone();
        const bool mine = object.GetController() == person;
        // What a person can see and point at: the own hand, the table, the stack.
        if (!((zone == VOR::ZONE_HAND && mine) || zone == VOR::ZONE_BATTLEFIELD || zone == VOR::ZONE_STACK)) continue;
        ObservedChoice c;
        float left = 0, top = 0, right = 0, bottom = 0;
        // The card's own outline (its glow, highlight and back quads, as far as each is shown):
        // the attack arrow hangs from the card's lump and reaches across the table to the
        // attacked player, and is no part of the card.
        if (!ProjectCardOutline(*card->face, parts.viewport, left, top, right, bottom)) continue;
        c.x = left, c.y = top, c.w = right - left, c.h = bottom - top;
        if (!ClipToWindow(c, width, height)) continue;
        c.kind = "card";
        c.id = "card:" + std::to_string(object.GetId());
        c.label = object.GetSpec() ? object.GetSpec()->GetCardName() : std::string();
        c.zone = zoneName(zone);
        c.side = mine ? "you" : "opponent";
        c.focused = card == focusedCard;
        if (object.HasCardType(VOR::CARD_TYPE_LAND)) c.flags.push_back("land");
        if (object.HasCardType(VOR::CARD_TYPE_CREATURE)) c.flags.push_back("creature");
        // A creature's figures as its card shows them on the table.
        if (zone == VOR::ZONE_BATTLEFIELD && object.HasCardType(VOR::CARD_TYPE_CREATURE)) {
            c.flags.push_back("power=" + std::to_string(object.GetCharacteristics().GetPower()));
            c.flags.push_back("toughness=" + std::to_string(object.GetCharacteristics().GetToughness()));
        }
        if (object.IsTapped()) c.flags.push_back("tapped");
        if (object.IsAttacking()) c.flags.push_back("attacking");
        if (object.IsBlocking()) c.flags.push_back("blocking");
        if (zone == VOR::ZONE_BATTLEFIELD && object.IsSummoningSick()) c.flags.push_back("sick");
        // The damage marked on it this turn, as its figures show it.
        if (zone == VOR::ZONE_BATTLEFIELD && object.GetDamage() > 0) c.flags.push_back("damage=" + std::to_string(object.GetDamage()));
        if (target && target->IsCandidate(VOR::TargetItem{&object, nullptr})) c.flags.push_back("target");
        if (parts.presentation->IsAdvised(object)) c.flags.push_back("advised");
        cards.emplace_back(std::move(c), card);
    }
    // In a steady order: the hand first, left to right, then the table and the stack.
    std::sort(cards.begin(), cards.end(), [](const auto& a, const auto& b) {
        if (a.first.zone != b.first.zone) return a.first.zone > b.first.zone;
        if (a.first.side != b.first.side) return a.first.side > b.first.side;
        return a.first.x != b.first.x ? a.first.x < b.first.x : a.first.id < b.first.id;
    });
    GFX::ScenePickSources* pick = parts.pick;
    for (auto& [c, card] : cards) {
        if (m_observePoints && pick) {
            GFX::CCard* wanted = card;
            float px = 0, py = 0;
            if (FindPoint(
                    c, [&](float x, float y) { return pick->CardFromLump(pick->Cast(x, y, GFX::ScenePickSources::TABLE_MASK)) == wanted; },
                    px, py)) {
                c.hasPoint = true;
                c.atX = px, c.atY = py;
            }
        }
        out.choices.push_back(std::move(c));
    }
    // The players by their library piles (a player's piles stand for the player in a question).
    if (pick) {
        for (const VOR::CPlayer* player : duel.GetPlayers()) {
            const int32_t index = player ? player->GetGlobalIndex() : -1;
            if (index < 0 || index >= 4) continue;
            QV::Lump* pile = pick->Scene().libraries[size_t(index)];
            float left = 0, top = 0, right = 0, bottom = 0;
            if (!ProjectLump(pile, parts.viewport, left, top, right, bottom)) continue;
            ObservedChoice c;
            c.kind = "player";
            c.side = player == person ? "you" : "opponent";
            c.id = "player:" + c.side;
            c.label = qv_WStrToUtf8(player->GetName());
            c.zone = "library";
            c.focused = focusedPlayer == player;
            c.x = left, c.y = top, c.w = right - left, c.h = bottom - top;
            if (!ClipToWindow(c, width, height)) continue;
            if (target && target->IsCandidate(VOR::TargetItem{nullptr, const_cast<VOR::CPlayer*>(player)})) c.flags.push_back("target");
            if (m_observePoints) {
                const GFX::TableEntity* wanted = table.FindLibraryPile(*player);
                float px = 0, py = 0;
                if (wanted &&
                    FindPoint(
                        c,
                        [&](float x, float y) {
                            return pick->LibraryPileFromLump(pick->Cast(x, y, GFX::ScenePickSources::TABLE_MASK)) == wanted;
                        },
                        px, py)) {
                    c.hasPoint = true;
                    c.atX = px, c.atY = py;
                }
            }
            out.choices.push_back(std::move(c));
        }
    }

    // ---- the question --------------------------------------------------------------------------------
    std::string kind, text;
    const int32_t declaring = hooks.DeclarationStep();
    const bool assigning = combat.GetState() == GFX::CombatPresenter::STATE_ASSIGNING && combat.Attacker() != nullptr &&
                           combat.Attacker()->GetController() == person;
    if (duel.IsGameOver()) {
        kind = "duel_over";
    } else if (menuOpen) {
        kind = "context_menu";
    } else if (hooks.MulliganOpen()) {
        kind = "mulligan";
        text = boxText;
    } else if (assigning) {
        kind = "damage_order";
        text = boxText;
        // The panel's figures: each blocker's points so far and the points left.
        std::string shares;
        for (const GFX::CombatPresenter::DamageEntry& entry : combat.DamageEntries())
            if (entry.object)
                shares += (shares.empty() ? "" : ",") + ("card:" + std::to_string(entry.object->GetId())) + "=" +
                          std::to_string(entry.amount);
        out.facts.emplace_back("assigned", shares);
        out.facts.emplace_back("damage_left", std::to_string(combat.DamageLeft()));
        // The blocker the keys give points to now.
        const size_t picked = m_personSeat->Hooks().DamageEntryPicked();
        if (picked < combat.DamageEntries().size() && combat.DamageEntries()[picked].object)
            out.facts.emplace_back("picked", "card:" + std::to_string(combat.DamageEntries()[picked].object->GetId()));
    } else if (!boxPrompt.empty() && boxPrompt != "instruction" && boxPrompt != "error" && boxPrompt != "more_info") {
        kind = boxPrompt == "seat" ? "box" : boxPrompt;
        text = boxText;
    } else if (hooks.OpenPayment()) {
        kind = "payment";
        text = boxText;
    } else if (target) {
        kind = "target";
        text = boxText;
        if (const char* prompt = target->GetPrompt(int32_t(target->GetChoices().size())); prompt && text.empty()) text = prompt;
    } else if (bool zoomingIn = false; m_personSeat->Hooks().ZoomedCard(&zoomingIn)) {
        kind = "zoom";
        // Whether the table's card is still on its way up (the zoom settles once it stands still).
        out.facts.emplace_back("zoom", zoomingIn ? "zooming_in" : "zoomed");
    } else if (declaring == 1 && myTurn) {
        kind = "attack";
    } else if (declaring == 2 && !myTurn) {
        kind = "block";
    } else if (!boxPrompt.empty()) {
        kind = boxPrompt;
        text = boxText;
    } else if (hooks.CanFinishMain(seat) && myTurn) {
        kind = "main";
    } else if (hooks.CanInterrupt(seat, false)) {
        kind = "respond";
    } else {
        kind = "wait";
    }
    // A hint box over any question is the question until it goes (what lies under it is a fact).
    if (hintShown && kind != "duel_over" && kind != "context_menu") {
        out.facts.emplace_back("under", kind);
        kind = "hint";
        text = hintText;
    }
    out.promptKind = kind;
    out.promptText = text;
}

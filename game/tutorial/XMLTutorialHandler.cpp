#include "game/tutorial/XMLTutorialHandler.h"

#include "engine/data/Xml.h"
#include "engine/system/Log.h"

#include <cwchar>
#include <string_view>
#include <unordered_map>
#include <utility>

namespace tutorial {

namespace {

using namespace std::literals;

struct KindName {
    const wchar_t* element;
    const char* log;
};

const KindName kKinds[TA_KIND_COUNT] = {
    {L"message", "TA_MESSAGE"},
    {L"play", "TA_PLAY_CARD"},
    {L"ai_play", "TA_AI_PLAY_CARD"},
    {L"ai_do_nothing", "TA_AI_DO_NOTHING"},
    {L"waitfor", "TA_WAIT_FOR_STEP"},
    {L"ai_begincombat", "TA_AI_BEGIN_COMBAT"},
    {L"ai_attack", "TA_AI_ATTACK"},
    {L"ai_declareattacks", "TA_AI_DECLARE_ATTACKERS"},
    {L"ai_block", "TA_AI_BLOCK"},
    {L"ai_declareblocks", "TA_AI_DECLARE_BLOCKERS"},
    {L"block", "TA_BLOCK"},
    {L"attack", "TA_ATTACK"},
    {L"interrupt", "TA_INTERRUPT"},
    {L"ability", "TA_ABILITY"},
    {L"timer", "TA_TIMED"},
    {L"selectcard", "TA_SELECT_CARD"},
    {L"zoomin", "TA_ZOOM_IN"},
    {L"zoomout", "TA_ZOOM_OUT"},
    {L"ai_play2", "TA_AI_PLAY_CARD2"},
    {L"lastactive", "TA_LAST_ACTIVE"},
    {L"changeview", "TA_CHANGE_VIEW"},
    {L"wingame", "TA_WIN_GAME"},
    {L"lose_game_string", "TA_LOSE_GAME_STRING"},
    {L"ui_hide_all", "TA_UI_HIDE_ALL"},
    {L"ui_show_player_avatar", "TA_UI_SHOW_PLAYER_AVATAR"},
    {L"ui_pulse_player_avatar_start", "TA_UI_PULSE_PLAYER_AVATAR_START"},
    {L"ui_pulse_player_avatar_stop", "TA_UI_PULSE_PLAYER_AVATAR_STOP"},
    {L"ui_show_ai_avatar", "TA_UI_SHOW_AI_AVATAR"},
    {L"ui_pulse_ai_avatar_start", "TA_UI_PULSE_AI_AVATAR_START"},
    {L"ui_pulse_ai_avatar_stop", "TA_UI_PULSE_AI_AVATAR_STOP"},
    {L"ui_show_life_totals", "TA_UI_SHOW_LIFE_TOTALS"},
    {L"ui_pulse_life_start", "TA_UI_PULSE_LIFE_START"},
    {L"ui_pulse_life_stop", "TA_UI_PULSE_LIFE_STOP"},
    {L"ui_show_time_bar", "TA_UI_SHOW_TIME_BAR"},
    {L"ui_pulse_time_bar_start", "TA_UI_PULSE_TIME_BAR_START"},
    {L"ui_pulse_time_bar_stop", "TA_UI_PULSE_TIME_BAR_STOP"},
    {L"ui_show_library", "TA_UI_SHOW_LIBRARY"},
    {L"ui_pulse_library_start", "TA_UI_PULSE_LIBRARY_START"},
    {L"ui_pulse_library_stop", "TA_UI_PULSE_LIBRARY_STOP"},
    {L"draw_opening_hands", "TA_DRAW_OPENING_HANDS"},
    {L"pause_stack_timer", "TA_PAUSE_STACK_TIMER"},
    {L"resume_stack_timer", "TA_RESUME_STACK_TIMER"},
    {L"finish_main", "TA_FINISH_MAIN"},
    {L"ai_interrupt", "TA_AI_INTERRUPT"},
    {L"wait_for_stack_empty", "TA_WAIT_FOR_STACK_EMPTY"},
    {L"cancel_interrupt", "TA_CANCEL_INTERRUPT"},
    {L"ui_normal_player_highlights", "TA_UI_NORMAL_PLAYER_HIGHLIGHTS"},
    {L"tap", "TA_TAP"},
    {L"tap_and_play", "TA_TAP_AND_PLAY"},
    {L"block_multi_part", "TA_BLOCK_MULTI_PART"},
    {L"attack_multi_part", "TA_ATTACK_MULTI_PART"},
    {L"draw", "TA_DRAW"},
    {L"untap", "TA_UNTAP"},
    {L"play_multi_part", "TA_PLAY_CARD_MULTI_PART"},
    {L"play_zoomed_land", "TA_PLAY_ZOOMED_LAND"},
    {L"dismiss_land", "TA_DISMISS_ZOOMED_LAND"},
    {L"endturn", "TA_ENDTURN"},
    {L"resolve_item", "TA_WAIT_FOR_CARD_RESOLUTION"},
    {L"display_infographic", "TA_SHOW_INFOGRAPHIC"},
    {L"hide_infographic", "TA_HIDE_INFOGRAPHIC"},
    {L"hide_all_inforgraphics", "TA_HIDE_ALL_INFOGRAPHICS"},
    {L"voiceover", "TA_VOICEOVER"},
    {L"voiceover_uninterruptible", "TA_VOICEOVER_UNINTERRUPTIBLE"},
    {L"hint_message", "TA_HINT"},
    {L"zoom_message", "TA_ZOOM_MESSAGE"},
    {L"toggle_zoom", "TA_TOGGLE_CAN_ZOOM"},
    {L"allow_free_action", "TA_ALLOW_FREE_ACTION"},
    {L"force_card_hint", "TA_FORCE_CARD_HINTS"},
    {L"pause_combat", "TA_PAUSE_COMBAT"},
    {L"unpause_combat", "TA_UNPAUSE_COMBAT"},
    {L"wait_for_clash_state", "TA_WAIT_FOR_CLASH_STATE"},
    {L"highlight_left_card_power", "TA_HIGHLIGHT_LEFT_CARD_POWER"},
    {L"highlight_left_card_toughness", "TA_HIGHLIGHT_LEFT_CARD_TOUGHNESS"},
    {L"highlight_right_card_power", "TA_HIGHLIGHT_RIGHT_CARD_POWER"},
    {L"highlight_right_card_toughness", "TA_HIGHLIGHT_RIGHT_CARD_TOUGHNESS"},
    {L"clear_card_highlights", "TA_CLEAR_CARD_HIGHLIGHTS"},
    {L"show_player_arrow", "TA_SHOW_PLAYER_AVATAR_ARROW"},
    {L"show_AI_arrow", "TA_SHOW_AI_AVATAR_ARROW"},
    {L"show_hp_arrows", "TA_SHOW_HEALTH_ARROWS"},
    {L"supress_finish_blocking", "TA_SUPRESS_FINISH_BLOCKING"},
};

using Words = std::initializer_list<std::pair<std::wstring_view, int32_t>>;

// The value of a word of the list; the field unchanged for any other word.
void Word(const std::wstring& text, Words words, int32_t& field)
{
    for (const auto& [word, value] : words)
        if (text == word) {
            field = value;
            return;
        }
}

const Words kSteps = {{L"STEP_UNTAP", 0}, {L"STEP_UPKEEP", 1}, {L"STEP_DRAW", 2}, {L"STEP_MAIN_1", 3}, {L"STEP_BEGIN_COMBAT", 4}, {L"STEP_DECLARE_ATTACKERS", 5}, {L"STEP_DECLARE_BLOCKERS", 6}, {L"STEP_COMBAT_DAMAGE", 7}, {L"STEP_END_OF_COMBAT", 8}, {L"STEP_MAIN_2", 9}, {L"STEP_END_OF_TURN", 10}, {L"STEP_CLEANUP", 11}};
const Words kClashStates = {{L"CLASH_STATE_ZOOM", 2}, {L"CLASH_STATE_SFX", 4}, {L"CLASH_STATE_TICKDOWN", 5}};
const Words kHints = {{L"HINT_LEGENDARY_RULE", 9}, {L"HINT_EQUIPMENT", 10}, {L"HINT_FIRSTSTRIKE", 11}, {L"HINT_HASTE", 12}, {L"HINT_TRAMPLE", 13}, {L"HINT_FLYING", 14}, {L"HINT_DEFENDER", 22}, {L"HINT_KICKER", 27}, {L"HINT_DOUBLESTRIKE", 30}, {L"HINT_INTIMIDATE", 31}, {L"HINT_REGENERATION", 34}};
const Words kOperators = {{L"OP_EQUALS", 0}, {L"OP_NOT", 1}, {L"OP_LESS_THAN", 4}, {L"OP_GREATER_THAN", 5}, {L"OP_LESS_THAN_OR_EQUAL_TO", 6}, {L"OP_GREATER_THAN_OR_EQUAL_TO", 7}};
const Words kFilterTypes = {{L"FE_ZONE", 1}, {L"FE_CHARACTERISTIC", 2}, {L"FE_TYPE", 3}, {L"FE_SUBTYPE", 4}, {L"FE_SUPERTYPE", 5}, {L"FE_COLOUR", 6}, {L"FE_POWER", 7}, {L"FE_IS_TAPPED", 12}, {L"FE_IS_ATTACKING", 14}, {L"FE_IS_BLOCKING", 15}, {L"FE_CARD_NAME", 19}, {L"FE_CONTROLLER", 22}};
const Words kIntValues = {{L"CARD_TYPE_CREATURE", 1}, {L"CARD_TYPE_LAND", 4}, {L"CARD_TYPE_SORCERY", 6}, {L"ZONE_BATTLEFIELD", 1}, {L"ZONE_HAND", 5}, {L"ZONE_STACK", 6}};
const Words kPlayers = {{L"TTO_ANY", 0}, {L"TTO_PLAYER", 1}, {L"TTO_OPPONENT", 2}};
const Words kCountConditions = {{L"ABLE_TO_ATTACK", 1}, {L"TCC_STORE_OBJECT", 2}, {L"ABILITY_ON_STACK", 3}};

int32_t ToInt(const std::wstring& text)
{
    wchar_t* end = nullptr;
    const long long v = std::wcstoll(text.c_str(), &end, 10);
    if (v > INT32_MAX) return INT32_MAX;
    if (v < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(v);
}

float ToFloat(const std::wstring& text)
{
    wchar_t* end = nullptr;
    const float v = std::wcstof(text.c_str(), &end);
    return v == v ? v : 0.0f; // NaN reads 0
}

bool Bool(const std::wstring& text, bool current)
{
    if (text == L"TRUE"sv) return true;
    if (text == L"FALSE"sv) return false;
    return current;
}

std::string Narrow(const std::wstring& text)
{
    std::string out;
    for (wchar_t c : text) out.push_back(c >= 0 && c < 0x80 ? static_cast<char>(c) : '?');
    return out;
}

bool IsOneOf(int32_t kind, std::initializer_list<int32_t> kinds)
{
    for (int32_t k : kinds)
        if (k == kind) return true;
    return false;
}

} // namespace

const wchar_t* TutorialActionElement(int32_t kind) { return kind >= 0 && kind < TA_KIND_COUNT ? kKinds[kind].element : nullptr; }

const char* TutorialActionLogName(int32_t kind) { return kind >= 0 && kind < TA_KIND_COUNT ? kKinds[kind].log : nullptr; }

int32_t TutorialActionKindOf(const std::wstring& element)
{
    static const std::unordered_map<std::wstring_view, int32_t> kinds = [] {
        std::unordered_map<std::wstring_view, int32_t> m;
        for (int32_t k = 0; k < TA_KIND_COUNT; ++k) m.emplace(kKinds[k].element, k);
        return m;
    }();
    auto it = kinds.find(element);
    return it == kinds.end() ? TA_NONE : it->second;
}

std::string TutorialInfographicFolder(int language)
{
    const char* folder = "EN";
    switch (language) {
    case 2: folder = "FR"; break;
    case 3: folder = "DE"; break;
    case 4: folder = "ES"; break;
    case 5: folder = "IT"; break;
    case 8: folder = "JA"; break;
    case 10: folder = "KO"; break;
    case 11: folder = "RU"; break;
    case 12: folder = "PT_BR"; break;
    default: break;
    }
    return std::string("Art_Assets/Infographics/") + folder + "/";
}

XMLTutorialHandler::XMLTutorialHandler(TutorialScript& script, std::string fileName, TutorialReadSettings settings)
    : m_script(script), m_file(std::move(fileName)), m_settings(settings)
{
    m_script.humanPlaysFirst = false;
    m_script.hasSaveFile = false;
}

int32_t XMLTutorialHandler::Line() const { return Locator() ? Locator()->getLineNumber() : 0; }

void XMLTutorialHandler::ReadAction(TutorialAction& a, const std::wstring& element, const QV::XMLAttributes<std::wstring>& attributes) const
{
    a.kind = TutorialActionKindOf(element);
    a.line = Line();
    const int count = attributes.getLength();
    const float w = m_settings.displayWidth, h = m_settings.displayHeight;
    for (int i = 0; i < count; ++i) {
        const std::wstring& n = attributes.getQName(i);
        const std::wstring& v = attributes.getValue(i);
        if (n == L"card"sv) a.card = v;
        else if (n == L"target"sv) {
            a.target = v;
            a.hasTarget = true;
        } else if (n == L"tag"sv) a.tag = v;
        else if (n == L"title"sv) a.title = v;
        else if (n == L"mouse"sv) a.mouse = true;
        else if (n == L"posX"sv) a.posX = ToFloat(v) * (w / 1440.0f);
        else if (n == L"posY"sv) a.posY = ToFloat(v) * (h / 1080.0f);
        else if (n == L"dont_interrupt"sv) a.dontInterrupt = true;
        else if (n == L"persist"sv) a.persist = true;
        else if (n == L"wide"sv) a.wide = true;
        else if (n == L"number"sv) a.number = ToInt(v);
        else if (n == L"control_label"sv) a.controlLabel = v;
        else if (n == L"free_action"sv) a.freeAction = Bool(v, a.freeAction);
        else if (n == L"hint"sv) Word(v, kHints, a.hint);
        else if (n == L"state"sv) {
            Word(v, kClashStates, a.clashState);
            a.hasClashState = a.clashState != -1;
        } else if (n == L"linked_optional_condition"sv) a.linkedOptionalCondition = ToInt(v);
        else if (n == L"error"sv) {
            a.errorText = v;
            a.hasError = true;
        } else if (n == L"error_title"sv) a.errorTitle = v;
        else if (n == L"lube_arrow"sv) a.lubeArrow = true;
    }
    const auto each = [&](auto apply) {
        for (int i = 0; i < count; ++i) apply(attributes.getQName(i), attributes.getValue(i));
    };
    const int32_t k = a.kind;
    if (IsOneOf(k, {TA_MESSAGE, TA_DRAW, TA_UNTAP, TA_DISMISS_ZOOMED_LAND, TA_ENDTURN, TA_HINT, TA_ZOOM_MESSAGE})) {
        if (a.title.empty()) a.title = L"TUT1_MAIN_TITLE";
    } else if (IsOneOf(k, {TA_SHOW_INFOGRAPHIC, TA_HIDE_INFOGRAPHIC, TA_HIDE_ALL_INFOGRAPHICS})) {
        int32_t texts = 0;
        each([&](const std::wstring& n, const std::wstring& v) {
            if (n == L"infographic"sv) {
                const std::string folder = TutorialInfographicFolder(m_settings.language);
                a.card = std::wstring(folder.begin(), folder.end()) + v;
            } else if (n == L"infographic_vpadding"sv) a.verticalPadding = ToFloat(v);
            else if (n == L"infographic_hpadding"sv) a.horizontalPadding = ToFloat(v);
            else if (n == L"arrow_start_x"sv) a.arrowStartX = ToFloat(v), a.hasArrow = true;
            else if (n == L"arrow_start_y"sv) a.arrowStartY = ToFloat(v), a.hasArrow = true;
            else if (n == L"arrow_end_x"sv) a.arrowEndX = ToFloat(v) * (h / 1080.0f) + w * 0.5f, a.hasArrow = true;
            else if (n == L"arrow_end_y"sv) a.arrowEndY = ToFloat(v) * (h / 1080.0f), a.hasArrow = true;
            else if (n == L"arrow_rotation"sv) a.arrowRotation = ToFloat(v), a.hasArrow = true;
            else if (n == L"arrow_large"sv) a.arrowLarge = ToInt(v) != 0, a.hasArrow = true;
            else if (n == L"name"sv) a.title = v;
            else if (n == L"title"sv) a.partTitles[0] = v;
            else if (n == L"text1"sv || n == L"text2"sv || n == L"text3"sv) {
                a.partTexts[static_cast<size_t>(n.back() - L'1')] = v;
                ++texts;
                ++a.partsLeft;
            } else if (n == L"fadetime"sv) a.time = ToFloat(v);
        });
        (void)texts;
    } else if (k == TA_WAIT_FOR_STEP) {
        each([&](const std::wstring& n, const std::wstring& v) {
            if (n == L"step"sv) Word(v, kSteps, a.step);
        });
    } else if (k == TA_WAIT_FOR_CLASH_STATE) {
        each([&](const std::wstring& n, const std::wstring& v) {
            if (n == L"state"sv) Word(v, kClashStates, a.clashState);
        });
        a.hasClashState = a.clashState != -1;
    } else if (IsOneOf(k, {TA_BLOCK_MULTI_PART, TA_ATTACK_MULTI_PART, TA_PLAY_CARD_MULTI_PART, TA_AI_BLOCK, TA_BLOCK, TA_ATTACK})) {
        const bool parts = IsOneOf(k, {TA_BLOCK_MULTI_PART, TA_ATTACK_MULTI_PART, TA_PLAY_CARD_MULTI_PART});
        each([&](const std::wstring& n, const std::wstring& v) {
            if (n == L"num_attackers"sv) a.numAttackers = ToInt(v);
            else if (n == L"num_blockers"sv) a.numBlockers = ToInt(v);
            else if (!parts) return;
            else if (n == L"tag1"sv || n == L"tag2"sv || n == L"tag3"sv) {
                // Three slots only: a fourth tag has none to fill.
                if (a.partsLeft >= 3) return;
                const size_t slot = static_cast<size_t>(a.partsLeft);
                a.partTexts[slot] = v;
                if (a.partTitles[slot].empty()) a.partTitles[slot] = L"TUT1_TITLE_ACTION";
                ++a.partsLeft;
                ++a.partCount;
            } else if (n == L"title1"sv || n == L"title2"sv || n == L"title3"sv) {
                if (a.partsLeft < 3) a.partTitles[static_cast<size_t>(a.partsLeft)] = v;
            }
        });
        // The pages show whenever a tag gave a part.
        if (parts && a.partCount > 0) a.multiPart = true;
    } else if (k == TA_ABILITY) {
        each([&](const std::wstring& n, const std::wstring& v) {
            if (n == L"count"sv) a.count = ToInt(v);
        });
    } else if (k == 14 /* timer */) {
        each([&](const std::wstring& n, const std::wstring& v) {
            if (n == L"time"sv) a.time = ToFloat(v);
        });
    } else if (IsOneOf(k, {TA_VOICEOVER, TA_VOICEOVER_UNINTERRUPTIBLE})) {
        each([&](const std::wstring& n, const std::wstring& v) {
            if (n == L"source"sv) a.source = v;
            else if (n == L"source_touch"sv) a.sourceTouch = v;
            else if (n == L"source_controller"sv) a.sourceController = v;
            else if (n == L"source_ps3"sv) a.sourcePs3 = v;
            else if (n == L"source_x360"sv) a.sourceX360 = v;
        });
    }
}

void XMLTutorialHandler::startElement(const std::wstring&, const std::wstring&, const std::wstring& n, const QV::XMLAttributes<std::wstring>& attributes)
{
    const int count = attributes.getLength();
    const auto each = [&](auto apply) {
        for (int i = 0; i < count; ++i) apply(attributes.getQName(i), attributes.getValue(i));
    };
    if (m_inPlayers) {
        if (n == L"ai"sv) {
            each([this](const std::wstring& a, const std::wstring& v) {
                if (a == L"deck"sv) m_script.aiDeck = v;
                else if (a == L"personality"sv) m_script.aiPersonality = v;
            });
        } else if (n == L"human"sv) {
            each([this](const std::wstring& a, const std::wstring& v) {
                if (a == L"deck"sv) m_script.humanDeck = v;
            });
        } else if (n == L"human_plays_first"sv) {
            m_script.humanPlaysFirst = true;
        }
    }
    if (m_inActions && TutorialActionKindOf(n) != TA_NONE) {
        // Read in place: an action record is large.
        m_script.actions.emplace_back();
        ReadAction(m_script.actions.back(), n, attributes);
    }
    if (m_inOptionalAction) {
        if (m_inThen) {
            if (TutorialActionKindOf(n) != TA_NONE) {
                m_optional.thenActions.emplace_back();
                ReadAction(m_optional.thenActions.back(), n, attributes);
            } else {
                const std::string why = m_file + ":" + std::to_string(Line()) + ": unknown then-action <" + Narrow(n) + "> dropped";
                m_script.reports.push_back(why);
                qv_ScriptLog_Printf("TUTORIAL: %s", why.c_str());
            }
        } else if (m_inCondition && !m_optional.conditions.empty()) {
            TutorialCondition& c = m_optional.conditions.back();
            if (n == L"filter"sv) {
                TutorialFilterElement f;
                each([&f](const std::wstring& a, const std::wstring& v) {
                    if (a == L"type"sv) Word(v, kFilterTypes, f.type);
                    else if (a == L"operator"sv) Word(v, {{L"OP_EQUALS", 0}}, f.op);
                    else if (a == L"int_value"sv) Word(v, kIntValues, f.intValue), f.valueKind = 0;
                    else if (a == L"string_value"sv) f.stringValue = Narrow(v), f.valueKind = 3;
                    else if (a == L"bool_value"sv) {
                        f.boolValue = Bool(v, f.boolValue);
                        f.valueKind = 1;
                    } else if (a == L"player_value"sv) Word(v, kPlayers, f.playerValue), f.valueKind = 2;
                });
                c.filterElements.push_back(std::move(f));
            } else if (n == L"test"sv) {
                each([&c](const std::wstring& a, const std::wstring& v) {
                    if (a == L"result_count"sv) c.resultCount = ToInt(v);
                    else if (a == L"count_condition"sv) Word(v, kCountConditions, c.countCondition);
                    else if (a == L"operator"sv) Word(v, kOperators, c.op);
                });
            }
        }
    }
    if (n == L"players"sv) m_inPlayers = true;
    else if (n == L"actions"sv) {
        m_inActions = true;
        m_script.actions.reserve(64);
    } else if (n == L"optional_actions"sv) m_inOptionalActions = true;
    else if (n == L"event"sv) {
        m_optional.hasEvent = true;
        each([this](const std::wstring& a, const std::wstring& v) {
            if (a == L"event_type"sv) Word(v, {{L"ATTEMPT_TO_PLAY_CARD", 1}, {L"ABOUT_TO_LEAVE_BATTLEFIELD", 2}}, m_optional.eventType);
            else if (a == L"card_name"sv) m_optional.cardName = Narrow(v);
        });
    } else if (n == L"then"sv) m_inThen = true;
    else if (n == L"condition"sv) {
        m_inCondition = true;
        TutorialCondition c;
        each([&c](const std::wstring& a, const std::wstring& v) {
            if (a == L"step"sv) Word(v, kSteps, c.step);
        });
        m_optional.conditions.push_back(std::move(c));
    } else if (n == L"optional_action"sv) {
        m_inOptionalAction = true;
        m_optional = TutorialOptionalAction{};
        each([this](const std::wstring& a, const std::wstring& v) {
            if (a == L"linking_id"sv) m_optional.linkingId = ToInt(v);
        });
    } else if (n == L"savefile"sv) {
        if (count > 0 && attributes.getQName(0) == L"filename"sv) {
            m_script.saveFileName = attributes.getValue(0);
            m_script.hasSaveFile = true;
        }
    } else if (n == L"tutorial"sv) {
        each([this](const std::wstring& a, const std::wstring& v) {
            if (a == L"id"sv) m_script.id = ToInt(v);
            else if (a == L"name"sv) m_script.name = m_script.nameCopy = v;
            else if (a == L"description"sv) m_script.description = m_script.descriptionCopy = v;
        });
    }
}

void XMLTutorialHandler::endElement(const std::wstring&, const std::wstring&, const std::wstring& n)
{
    if (n == L"players"sv) m_inPlayers = false;
    else if (n == L"actions"sv) m_inActions = false;
    else if (n == L"optional_actions"sv) m_inOptionalActions = false;
    else if (n == L"then"sv) m_inThen = false;
    else if (n == L"condition"sv) m_inCondition = false;
    else if (n == L"optional_action"sv) {
        m_inOptionalAction = false;
        if (m_optional.thenActions.empty()) m_optional.finished = true;
        m_script.optionalActions.push_back(std::move(m_optional));
        m_optional = TutorialOptionalAction{};
    }
}

TutorialScript ReadTutorialFile(const std::string& path, TutorialReadSettings settings)
{
    TutorialScript script;
    XMLTutorialHandler handler(script, path, settings);
    XML2_Load(path.c_str(), handler);
    return script;
}

TutorialScript ReadTutorialText(const std::string& text, const std::string& sourceName, TutorialReadSettings settings)
{
    TutorialScript script;
    XMLTutorialHandler handler(script, sourceName, settings);
    XML2_Parse(text.data(), text.size(), handler, sourceName.c_str());
    return script;
}

} // namespace tutorial

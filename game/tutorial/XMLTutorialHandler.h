// A tutorial lesson as its XML file gives it ("Tutorial/*.xml"): the decks and the computer's
// persona, the main action list and the optional actions with their conditions, read by
// XMLTutorialHandler, a SAX handler that keeps its place with six flags.
//
// What a caller must know:
// - Names of elements and attributes are compared exactly. Unknown elements inside `actions` are
//   skipped; unknown elements inside `then` are dropped too, with a report naming file and line
//   (a then-action nothing completes would hold every later optional action).
// - Flags (`mouse`, `dont_interrupt`, `persist`, `wide`, `lube_arrow`) are set by the attribute's
//   presence, whatever its value. Value words not in a list leave the field as it was; numbers
//   that do not parse read 0.
// - Positions are scaled from the 1440 x 1080 layout to the display given to the reader; the
//   infographic image path takes the language folder of the language id given.
// - A multi-part kind fills its part slots in the order of its tag attributes: each title
//   attribute names the slot the next tag fills; never more than three slots are written.
#pragma once

#include "engine/data/XmlHandler.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace tutorial {

// The action kinds, by element name.
enum TutorialActionKind : int32_t {
    TA_NONE = -1,
    TA_MESSAGE = 0,
    TA_PLAY_CARD,
    TA_AI_PLAY_CARD,
    TA_AI_DO_NOTHING,
    TA_WAIT_FOR_STEP,
    TA_AI_BEGIN_COMBAT,
    TA_AI_ATTACK,
    TA_AI_DECLARE_ATTACKERS,
    TA_AI_BLOCK,
    TA_AI_DECLARE_BLOCKERS,
    TA_BLOCK,
    TA_ATTACK,
    TA_INTERRUPT,
    TA_ABILITY,
    TA_TIMED,
    TA_SELECT_CARD,
    TA_ZOOM_IN,
    TA_ZOOM_OUT,
    TA_AI_PLAY_CARD2,
    TA_LAST_ACTIVE,
    TA_CHANGE_VIEW,
    TA_WIN_GAME,
    TA_LOSE_GAME_STRING,
    TA_UI_HIDE_ALL,
    TA_DRAW_OPENING_HANDS = 39,
    TA_AI_INTERRUPT = 43,
    TA_WAIT_FOR_STACK_EMPTY = 44,
    TA_TAP = 47,
    TA_TAP_AND_PLAY = 48,
    TA_BLOCK_MULTI_PART = 49,
    TA_ATTACK_MULTI_PART = 50,
    TA_DRAW = 51,
    TA_UNTAP = 52,
    TA_PLAY_CARD_MULTI_PART = 53,
    TA_DISMISS_ZOOMED_LAND = 55,
    TA_ENDTURN = 56,
    TA_SHOW_INFOGRAPHIC = 58,
    TA_HIDE_INFOGRAPHIC = 59,
    TA_HIDE_ALL_INFOGRAPHICS = 60,
    TA_VOICEOVER = 61,
    TA_VOICEOVER_UNINTERRUPTIBLE = 62,
    TA_HINT = 63,
    TA_ZOOM_MESSAGE = 64,
    TA_WAIT_FOR_CLASH_STATE = 70,
    TA_KIND_COUNT = 80,
};

// The element name and the log name of a kind; null outside 0-79.
const wchar_t* TutorialActionElement(int32_t kind);
const char* TutorialActionLogName(int32_t kind);
// The kind of an element name; -1 for an unknown one.
int32_t TutorialActionKindOf(const std::wstring& element);
// "Art_Assets/Infographics/" + the folder of the language id + "/".
std::string TutorialInfographicFolder(int language);

struct TutorialAction {
    int32_t kind = TA_NONE;
    std::wstring card;
    int32_t step = 0;
    std::wstring tag;
    std::wstring title;
    std::array<std::wstring, 3> partTexts;
    std::array<std::wstring, 3> partTitles;
    std::wstring controlLabel;
    float verticalPadding = 0, horizontalPadding = 0;
    float arrowStartX = 0, arrowStartY = 0, arrowEndX = 0, arrowEndY = 0, arrowRotation = 0;
    bool arrowLarge = false;
    bool hasArrow = false;
    bool directiveReady = false;
    int32_t count = 0;
    float time = 0;
    bool hasTarget = false;
    std::wstring target;
    int32_t numAttackers = 0, numBlockers = 0;
    bool hasError = false;
    std::wstring errorText, errorTitle;
    bool mouse = false;
    int32_t number = 0;
    int32_t playedCount = 0;
    bool multiPart = false;
    int32_t partsLeft = 0;
    int32_t partCount = 0;
    float posX = -1, posY = -1;
    bool wide = false;
    std::wstring source, sourceTouch, sourceController, sourcePs3, sourceX360;
    bool persist = false;
    bool dontInterrupt = false;
    bool freeAction = false;
    int32_t hint = 0;
    int32_t linkedOptionalCondition = -1;
    bool lubeArrow = false;
    int32_t clashState = -1; // meaningful only when hasClashState
    bool hasClashState = false;
    int32_t line = 0; // of the element in its file
    // While the lesson runs: the action's box and error box on screen (0: none).
    int32_t box = 0;
    int32_t errorBox = 0;
    // A waitfor's step has begun while the action was current (however briefly the duel stayed
    // in it).
    bool stepReached = false;
};

struct TutorialThenAction : TutorialAction {
    bool started = false;
    bool done = false;
};

struct TutorialFilterElement {
    int32_t type = 1;
    int32_t op = 0;
    int32_t valueKind = 0; // 0 int, 1 bool, 2 player, 3 string
    int32_t intValue = 0;
    bool boolValue = false;
    int32_t playerValue = 0;
    std::string stringValue;
    bool operator==(const TutorialFilterElement&) const = default;
};

// What a duel looks like from outside, cheaply: the duel, its history's length and position, its
// action count, zone changes, state-check passes and place in the turn. Anything a condition's
// count reads changes one of them.
struct TutorialDuelStamp {
    const void* duel = nullptr;
    int32_t records = 0, position = 0, actions = 0, zoneChanges = 0;
    int32_t turn = 0, phase = 0, step = 0;
    uint64_t passes = 0;
    bool operator==(const TutorialDuelStamp&) const = default;
};

struct TutorialCondition {
    std::vector<TutorialFilterElement> filterElements;
    int32_t step = 12; // any step
    int32_t resultCount = 0;
    int32_t countCondition = 0; // 0 count, 1 able to attack, 2 store object, 3 ability on stack
    int32_t op = 0;
    // Whether the count of the other condition is this one's: the same filter and count condition.
    bool CountsAs(const TutorialCondition& other) const { return countCondition == other.countCondition && filterElements == other.filterElements; }
    // While the lesson runs: the count last made and the duel it was made on, kept while the duel
    // stays as it was; with the object a stored-object condition kept (null: none).
    bool counted = false;
    TutorialDuelStamp countedAt;
    int32_t count = 0;
    const void* countedObject = nullptr;
    // The lesson's first condition that counts as this one, by its optional action and its place
    // there (-1: this one; -2: not looked for yet).
    int32_t leaderOptional = -2, leaderCondition = -1;
};

struct TutorialOptionalAction {
    bool fired = false;
    bool finished = false;
    int32_t linkingId = -1;
    std::vector<TutorialCondition> conditions;
    std::vector<TutorialThenAction> thenActions;
    int32_t eventType = 0; // 1 attempt to play a card, 2 about to leave the battlefield
    std::string cardName;
    int32_t thenIndex = 0;
    const void* storedObject = nullptr;
    bool hasEvent = false;
    bool eventMatched = false;
};

struct TutorialScript {
    int32_t id = 0;
    std::wstring name, description, nameCopy, descriptionCopy;
    std::wstring saveFileName;
    std::wstring humanDeck, aiDeck, aiPersonality;
    bool hasSaveFile = false;
    std::vector<TutorialAction> actions;
    int32_t currentIndex = -1;
    std::wstring loseGameText;
    bool humanPlaysFirst = false;
    std::vector<TutorialOptionalAction> optionalActions;
    // What the reader dropped, each naming file and line.
    std::vector<std::string> reports;
};

// The display the positions are scaled to and the language of the infographic images.
struct TutorialReadSettings {
    float displayWidth = 1440;
    float displayHeight = 1080;
    int language = 1;
};

class XMLTutorialHandler : public QV::XMLHandler<std::wstring> {
public:
    XMLTutorialHandler(TutorialScript& script, std::string fileName, TutorialReadSettings settings = {});
    void startElement(const std::wstring& uri, const std::wstring& localName, const std::wstring& qName,
                      const QV::XMLAttributes<std::wstring>& attributes) override;
    void endElement(const std::wstring& uri, const std::wstring& localName, const std::wstring& qName) override;

private:
    void ReadAction(TutorialAction& action, int32_t kind, const QV::XMLAttributes<std::wstring>& attributes) const;
    int32_t Line() const;

    TutorialScript& m_script;
    std::string m_file;
    TutorialReadSettings m_settings;
    bool m_inPlayers = false, m_inActions = false, m_inOptionalActions = false;
    bool m_inOptionalAction = false, m_inThen = false, m_inCondition = false;
    TutorialOptionalAction m_optional;
};

// Reads one tutorial from a data path, or from a text in memory (tests, tools).
TutorialScript ReadTutorialFile(const std::string& path, TutorialReadSettings settings = {});
TutorialScript ReadTutorialText(const std::string& text, const std::string& sourceName, TutorialReadSettings settings = {});

} // namespace tutorial

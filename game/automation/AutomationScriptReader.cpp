/*
 * Turns the XML events of an automation script into queue entries or script contents.
 * ReadAutomationScript loads the file and runs the parser, which calls startElement and endElement
 * on the handler. The handler keeps a stack of open container elements, and the top of it decides
 * which read method gets the next element. Order matters inside a duel: readPlayer chooses the
 * current team and seat, and the deck elements that follow write to that seat. A refused element
 * or value only adds an entry to the contents' errors and reading goes on, whereas malformed XML
 * makes the whole read fail.
 */
#include "game/automation/AutomationScriptReader.h"

#include "engine/data/Xml.h"
#include "engine/system/Hash.h"
#include "engine/system/Strings.h"
#include "engine/system/Utf.h"

#include <fstream>
#include <iterator>
#include <sstream>
#include <string_view>
#include <unordered_map>

namespace {

using Attributes = QV::XMLAttributes<std::wstring>;

// The position in this table is the AutomationScriptKind value and also the section number, so the
// order must follow the enum: "duel" at index 3 is SCRIPT_KIND_DUEL.
const wchar_t* const ROOT_NAMES[] = {L"batch", L"challenge_build", L"challenge_solve", L"duel", L"unit", L"frontend"};

// Compares the name exactly, case included, and gives the table index as the kind, or
// SCRIPT_KIND_NONE when nothing matches.
int32_t rootKind(const std::wstring& name)
{
    for (int32_t k = 0; k < int32_t(std::size(ROOT_NAMES)); ++k)
        if (name == ROOT_NAMES[k]) return k;
    return SCRIPT_KIND_NONE;
}

// Covers kinds 1 to 4, which leaves out batch (0) and front end (5). It also works on a section
// number, because the sections that are not roots lie outside that range.
bool isDuelKind(int32_t kind) { return kind >= SCRIPT_KIND_CHALLENGE_BUILD && kind <= SCRIPT_KIND_UNIT; }

// Guards the indexing of the four teams and the four seats in each; -1, the mark for "not given",
// fails it too.
bool inSeatRange(int32_t value) { return value >= 0 && value <= 3; }

// Folds only A to Z, so the result does not depend on the locale and accented letters keep their
// case.
std::wstring lower(std::wstring text)
{
    for (wchar_t& c : text)
        if (c >= L'A' && c <= L'Z') c = wchar_t(c - L'A' + L'a');
    return text;
}

// Actions that act without a player of the duel.
bool actsWithoutPlayer(int32_t kind)
{
    // For these kinds readAction accepts an element without "team_id"; a team that is given must
    // still be in range.
    return kind == ACTION_SAVE_AND_QUIT || kind == ACTION_TRIGGERED_ABILITIES_SET_ENABLED ||
           kind == ACTION_STATE_BASED_ACTIONS_SET_ENABLED || kind == ACTION_RELINQUISH_CONTROL || kind == ACTION_SOLVE;
}

} // namespace

// The contents and the queue are held by reference, so both must outlive the handler, whichever
// mode is used.
XMLAutomationScriptHandler::XMLAutomationScriptHandler(Mode mode, AutomationScriptContents& contents,
                                                       std::vector<AutomationScriptEntry>& queue,
                                                       std::string selectedPath)
    : m_mode(mode), m_contents(contents), m_queue(queue), m_selectedPath(std::move(selectedPath))
{
}

// Records the line the parser is on now, or 0 when no locator was set. It does not stop the parse,
// so one element can leave more than one entry.
void XMLAutomationScriptHandler::error(int32_t code) { m_contents.errors.push_back({line(), code}); }

// Keeps the parser's message as "file:line: message" for ReadAutomationScript, which returns it as
// the reason of the failure.
void XMLAutomationScriptHandler::fatalError(const QV::XMLParseError& error)
{
    m_parseError = error.file + ":" + std::to_string(error.line) + ": " + error.message;
}

// Gives the element name whose end tag closes a section. The skip section has none and yields
// null.
const wchar_t* XMLAutomationScriptHandler::closingName(int32_t section, int32_t rootKind)
{
    switch (section) {
    case SECTION_PLAYER: return L"player";
    case SECTION_DECK:
    case SECTION_IGNORED_DECK: return L"deck";
    case SECTION_ACTIONS: return L"actions";
    case SECTION_ASSERTIONS: return L"assertions";
    case SECTION_WIN_CONDITIONS: return L"win_conditions";
    case SECTION_COMMANDS: return L"commands";
    default: break;
    }
    // Sections 0 to 5 are the root kinds themselves, so the same number indexes the root names.
    if (section >= SECTION_BATCH && section <= SCRIPT_KIND_FRONTEND) return ROOT_NAMES[section];
    (void)rootKind;
    return nullptr;
}

// Sends each opening tag to a reader according to the innermost open section. Only containers are
// pushed; elements such as a single action or card entry are read here and leave the stack as it
// was.
void XMLAutomationScriptHandler::startElement(const std::wstring&, const std::wstring&, const std::wstring& name,
                                              const Attributes& attributes)
{
    if (m_sections.empty()) {
        const int32_t kind = rootKind(name);
        // An unknown outer element is passed over with the stack still empty, so an element below
        // it may yet be taken as the root. Once a root has been accepted, a second one is ignored.
        if (kind == SCRIPT_KIND_NONE || m_rootKind != SCRIPT_KIND_NONE) return;
        readRoot(kind, attributes);
        return;
    }
    const int32_t top = m_sections.back();
    // Nothing inside these two is looked at, so a misspelt name there records no error.
    if (top == SECTION_SKIP || top == SECTION_IGNORED_DECK) return;
    switch (top) {
    case SECTION_BATCH:
        if (name == L"SCRIPT") readScriptEntry(attributes);
        else error();
        return;
    case SCRIPT_KIND_FRONTEND:
        if (name == L"commands") m_sections.push_back(SECTION_COMMANDS);
        return; // a front end has no duel: its player elements are not read
    case SECTION_PLAYER:
        // Children of a player other than "deck" are passed over without an error.
        if (name == L"deck") readDeck(attributes);
        return;
    case SECTION_DECK: readDeckEntry(name, attributes); return;
    case SECTION_ACTIONS: readAction(name, attributes); return;
    case SECTION_ASSERTIONS: readAssertion(name, attributes); return;
    case SECTION_WIN_CONDITIONS: readWinCondition(name, attributes); return;
    case SECTION_COMMANDS: readCommand(name, attributes); return;
    default: break;
    }
    // The "players" wrapper is accepted but not pushed, so a "player" inside it still finds the
    // duel root on top of the stack.
    if (isDuelKind(top)) {
        if (name == L"player") readPlayer(attributes);
        else if (name == L"actions") m_sections.push_back(SECTION_ACTIONS);
        else if (name == L"assertions") m_sections.push_back(SECTION_ASSERTIONS);
        else if (name == L"win_conditions") m_sections.push_back(SECTION_WIN_CONDITIONS);
        else if (name != L"players") error();
    }
}

// Pops a section only when the closing name is that section's own. The end of an unpushed element,
// such as an action inside "actions", does not match and changes nothing.
void XMLAutomationScriptHandler::endElement(const std::wstring&, const std::wstring&, const std::wstring& name)
{
    if (m_sections.empty()) return;
    const int32_t top = m_sections.back();
    if (top == SECTION_SKIP) return; // the rest of the file is not read
    const wchar_t* closing = closingName(top, m_rootKind);
    if (closing && name == closing) m_sections.pop_back();
}

// Decides from the mode and the kind how much of the file is read, then takes the root's settings.
// It must push a section in every case, since an empty stack means that no root is open.
void XMLAutomationScriptHandler::readRoot(int32_t kind, const Attributes& attributes)
{
    m_rootKind = kind;
    if (m_mode == QUEUE) {
        if (kind == SCRIPT_KIND_BATCH) {
            m_sections.push_back(SECTION_BATCH);
            return;
        }
        AutomationScriptEntry entry;
        // Only the narrow path is filled here, while a batch entry fills widePath instead; the
        // kind stays SCRIPT_KIND_NONE in both.
        entry.path = m_selectedPath;
        m_queue.push_back(entry);
        // The skip section is never popped, so the remaining elements are ignored, yet the parser
        // still runs to the end and can report malformed XML.
        m_sections.push_back(SECTION_SKIP);
        return;
    }
    m_contents.kind = kind;
    if (kind == SCRIPT_KIND_BATCH) {
        // A batch queued inside a batch runs nothing: its entries are not read a second time.
        m_sections.push_back(SECTION_SKIP);
        return;
    }
    m_sections.push_back(kind);
    // Each branch tests the kind together with the key, so a setting that does not belong to this
    // kind of script is ignored without an error, for example "output_filename" on a duel.
    for (int i = 0; i < attributes.getLength(); ++i) {
        const std::wstring& key = attributes.getQName(i);
        const std::wstring& value = attributes.getValue(i);
        if (kind == SCRIPT_KIND_CHALLENGE_BUILD && key == L"output_filename") {
            m_contents.outputName = value;
        } else if (kind != SCRIPT_KIND_CHALLENGE_BUILD && key == L"report_folder_name") {
            m_contents.reportFolderName = value;
        } else if (kind != SCRIPT_KIND_CHALLENGE_BUILD && key == L"report_file_name") {
            m_contents.reportFileName = value;
        } else if ((kind == SCRIPT_KIND_DUEL || kind == SCRIPT_KIND_UNIT) && key == L"combat_animations") {
            m_contents.combatAnimations = WStringToInt(value) != 0;
        } else if (kind == SCRIPT_KIND_FRONTEND && key == L"player_progress_state") {
            // A state outside 0 to 2 is recorded as an error and the default 0 stays in place.
            const int32_t state = WStringToInt(value);
            if (state < 0 || state > 2) error();
            else m_contents.playerProgressState = state;
        } else if (key == L"seed") {
            // Ours: the shuffle of the script's duel, so a run repeats exactly.
            const int value32 = WStringToInt(value);
            m_contents.hasSeed = true;
            // The cast keeps the bit pattern, so a seed of -1 becomes 4294967295. hasSeed is what
            // tells a seed of 0 from no seed.
            m_contents.seed = static_cast<uint32_t>(value32);
        } else if ((kind == SCRIPT_KIND_DUEL || kind == SCRIPT_KIND_UNIT) && key == L"ai_difficulty") {
            // Ours: the level the script's duels play at, whatever the profile says.
            const int32_t level = WStringToInt(value);
            // A refused level leaves aiDifficulty at -1, which means the duel's own level.
            if (level < 0 || level > 3) error();
            else m_contents.aiDifficulty = level;
        }
    }
}

// Adds one batch entry to the queue. With only a path the count stays 1; with only a count the
// path is empty and the entry is refused.
void XMLAutomationScriptHandler::readScriptEntry(const Attributes& attributes)
{
    AutomationScriptEntry entry;
    // Set by either attribute, so an element that has neither is passed over silently instead of
    // being counted as an error.
    bool created = false;
    for (int i = 0; i < attributes.getLength(); ++i) {
        const std::wstring& key = attributes.getQName(i);
        if (key == L"path") {
            entry.widePath = attributes.getValue(i);
            created = true;
        } else if (key == L"count") {
            entry.repeatCount = WStringToInt(attributes.getValue(i));
            created = true;
        }
    }
    if (!created) return;
    // A count of 0 or less would run forever or never: refused.
    if (entry.repeatCount < 1 || entry.widePath.empty()) {
        error();
        return;
    }
    m_queue.push_back(entry);
}

// Collects the attributes first and touches the set-up only once they are valid, so a refused
// player leaves no half-filled seat.
void XMLAutomationScriptHandler::readPlayer(const Attributes& attributes)
{
    // Pushed before the checks, so that even a refused player has its own section for its children
    // and for its closing tag to pop.
    m_sections.push_back(SECTION_PLAYER);
    int32_t team = -1;
    int32_t index = -1;
    bool hasTeam = false;
    bool primary = false;
    std::wstring persona;
    std::wstring deck;
    bool hasPersona = false;
    bool hasDeckName = false;
    bool bad = false;
    for (int i = 0; i < attributes.getLength(); ++i) {
        const std::wstring& key = attributes.getQName(i);
        const std::wstring& value = attributes.getValue(i);
        if (key == L"team_id") {
            team = WStringToInt(value);
            hasTeam = true;
        } else if (key == L"id") {
            index = WStringToInt(value);
        } else if (key == L"primary_player") {
            primary = WStringToInt(value) != 0;
        } else if (key == L"personality") {
            persona = value;
            hasPersona = true;
            bad = bad || value.size() > size_t(AUTOMATION_NAME_LIMIT);
        } else if (key == L"deck" || key == L"deck_name") {
            deck = value;
            hasDeckName = true;
            bad = bad || value.size() > size_t(AUTOMATION_NAME_LIMIT);
        }
    }
    // Without "team_id" the "id" names the team and the seat is 0: id="1" alone gives team 1, seat
    // 0. With team_id="2" and no "id" the player gets team 2, seat 0. With neither, the team stays
    // -1 and is refused below.
    if (!hasTeam || index < 0) {
        if (!hasTeam) team = index;
        index = 0;
    }
    if (bad || !inSeatRange(team) || !inSeatRange(index)) {
        error();
        // Clearing the current seat makes readDeck ignore a deck inside this refused player, which
        // would otherwise land on the player before it.
        m_contents.currentTeam = -1;
        m_contents.currentPlayer = -1;
        return;
    }
    m_contents.currentTeam = team;
    m_contents.currentPlayer = index;
    AutomationSetup::Team& slot = m_contents.setup.teams[size_t(team)];
    // A life total other than 0 is what marks the team as taking part, and TeamCount counts on it.
    slot.startingLife = 20;
    slot.hasPrimary = slot.hasPrimary || primary;
    AutomationSeat& seat = slot.seats[size_t(index)];
    seat.used = true;
    seat.primary = primary;
    // Copied only when the attribute was present, so a second element for the same seat does not
    // blank an earlier persona; the deck name below follows the same rule.
    if (hasPersona) seat.persona = persona;
    if (hasDeckName) seat.deckName = deck;
    ++slot.size;
}

// Opens a deck for the seat readPlayer chose last. Each path pushes a section, because the closing
// "deck" tag pops one.
void XMLAutomationScriptHandler::readDeck(const Attributes& attributes)
{
    const int32_t team = m_contents.currentTeam;
    const int32_t index = m_contents.currentPlayer;
    if (team < 0 || index < 0) {
        m_sections.push_back(SECTION_IGNORED_DECK);
        return;
    }
    AutomationSeat& seat = m_contents.setup.teams[size_t(team)].seats[size_t(index)];
    // A player that names its deck plays that one: a deck element beside it is not read.
    if (!seat.deckName.empty()) {
        m_sections.push_back(SECTION_IGNORED_DECK);
        return;
    }
    m_sections.push_back(SECTION_DECK);
    seat.hasDeck = true;
    // Starts from an empty deck, so a second deck element in the same player replaces the first
    // and does not add to it.
    seat.deck = AutomationDeck{};
    AutomationDeck& deck = seat.deck;
    for (int i = 0; i < attributes.getLength(); ++i) {
        const std::wstring& key = attributes.getQName(i);
        const int value = WStringToInt(attributes.getValue(i));
        // Ours: the minimums and limits take their values (the format's reader zeroed them).
        if (key == L"manual_lands") deck.manualLands = value != 0;
        else if (key == L"auto_lands") deck.autoLands = value != 0;
        else if (key == L"min_plains") deck.minimumLands[0] = value;
        else if (key == L"min_islands") deck.minimumLands[1] = value;
        else if (key == L"min_swamps") deck.minimumLands[2] = value;
        else if (key == L"min_mountain") deck.minimumLands[3] = value;
        else if (key == L"min_forest") deck.minimumLands[4] = value;
        else if (key == L"ignore_cmc_over") deck.ignoreCostOver = value;
        else if (key == L"num_spells_that_count_as_land") deck.spellsAsLand = value;
    }
}

// Reads one line of a deck. It runs only inside SECTION_DECK, which readDeck opens for a valid
// seat, so the current team and player can be used as indexes without another check.
void XMLAutomationScriptHandler::readDeckEntry(const std::wstring& element, const Attributes& attributes)
{
    std::wstring name;
    int32_t quantity = 0;
    for (int i = 0; i < attributes.getLength(); ++i) {
        const std::wstring& key = attributes.getQName(i);
        if (key == L"name" || key == L"land_type") name = attributes.getValue(i);
        else if (key == L"quantity") quantity = WStringToInt(attributes.getValue(i));
    }
    // An entry without a name is dropped without an error, whatever its quantity.
    if (name.empty()) return;
    // A quantity of 0, which is also the value when the attribute is missing, is accepted. A name
    // of 127 characters passes and one of 128 is refused.
    if (quantity < 0 || name.size() > size_t(AUTOMATION_NAME_LIMIT)) {
        error();
        return;
    }
    AutomationDeck& deck =
        m_contents.setup.teams[size_t(m_contents.currentTeam)].seats[size_t(m_contents.currentPlayer)].deck;
    // Both the element and the land name are compared without regard to case. Apart from "plains"
    // the names are singular, so "Swamp" matches and "swamps" is an error.
    if (lower(element) == L"basicland") {
        static const wchar_t* const lands[] = {L"plains", L"island", L"swamp", L"mountain", L"forest"};
        const std::wstring land = lower(name);
        for (size_t k = 0; k < 5; ++k) {
            if (land == lands[k]) {
                // Quantities add up: two swamp entries of 4 and 3 leave 7 in basicLands[2].
                deck.basicLands[k] += quantity;
                return;
            }
        }
        error(); // a basic land that is none of the five
        return;
    }
    // Repeated names are not merged; each entry stays separate, in script order.
    deck.cards.emplace_back(name, quantity);
}

namespace {

// The attributes an action reads, found by one lookup each (a script holds thousands of actions).
enum ActionAttribute {
    ATTR_TEAM,
    ATTR_PLAYER,
    ATTR_CARD,
    ATTR_AUID,
    // "life", "count" and "repeat" share this one slot, so if an action has several of them the
    // last one read wins.
    ATTR_AMOUNT,
    ATTR_TYPE,
    ATTR_STEP,
    ATTR_ZONE,
    ATTR_COLOUR,
    ATTR_TARGET_TEAM,
    ATTR_TARGET_PLAYER,
    ATTR_TARGET_CARD,
    ATTR_TARGET_AUID,
    ATTR_ENABLED,
    // Stands for a key that is not in the table; readAction ignores it without an error.
    ATTR_OTHER,
};

// Maps an attribute name to its slot by exact, case-sensitive match.
ActionAttribute actionAttribute(const std::wstring& key)
{
    // Built once, on the first call. The keys are views of string literals, which live as long as
    // the program, so the views stay valid.
    static const std::unordered_map<std::wstring_view, ActionAttribute> table = {
        {L"team_id", ATTR_TEAM},
        {L"player_id", ATTR_PLAYER},
        {L"card", ATTR_CARD},
        {L"card_name", ATTR_CARD},
        {L"auid", ATTR_AUID},
        {L"life", ATTR_AMOUNT},
        {L"count", ATTR_AMOUNT},
        {L"repeat", ATTR_AMOUNT},
        {L"type", ATTR_TYPE},
        {L"step", ATTR_STEP},
        {L"zone", ATTR_ZONE},
        {L"colour", ATTR_COLOUR},
        {L"target_team_id", ATTR_TARGET_TEAM},
        {L"target_player_id", ATTR_TARGET_PLAYER},
        {L"target_card", ATTR_TARGET_CARD},
        {L"target_card_name", ATTR_TARGET_CARD},
        {L"target_card_auid", ATTR_TARGET_AUID},
        {L"enabled", ATTR_ENABLED},
    };
    const auto found = table.find(std::wstring_view(key));
    return found == table.end() ? ATTR_OTHER : found->second;
}

} // namespace

// Builds the action in a local and adds it to the contents only at the end, so a refused action
// never reaches the list. Actions keep the order of the script.
void XMLAutomationScriptHandler::readAction(const std::wstring& name, const Attributes& attributes)
{
    AutomationAction action;
    action.kind = AutomationNames::ActionKind(name);
    action.line = line();
    if (action.kind == ACTION_NONE) {
        error();
        return;
    }
    bool hasTeam = false;
    bool bad = false;
    for (int i = 0; i < attributes.getLength(); ++i) {
        const std::wstring& value = attributes.getValue(i);
        int32_t found = 0;
        // A break inside the switch leaves only the switch, so this flag carries the wish to end
        // the attribute loop out of it.
        bool stop = false;
        switch (actionAttribute(attributes.getQName(i))) {
        case ATTR_TEAM:
            action.team = WStringToInt(value);
            hasTeam = true;
            // A bad team, player or name length is only noted here: the loop goes on, and the
            // whole action is dropped after it with a single error.
            bad = bad || !inSeatRange(action.team);
            break;
        case ATTR_PLAYER:
            action.player = WStringToInt(value);
            bad = bad || !inSeatRange(action.player);
            break;
        case ATTR_CARD:
            action.cardName = value;
            bad = bad || value.size() > size_t(AUTOMATION_NAME_LIMIT);
            break;
        case ATTR_AUID: action.auid = WStringToInt(value); break;
        case ATTR_AMOUNT: action.amount = WStringToInt(value); break;
        case ATTR_TYPE:
            // The meaning of "type" depends on the kind: counter actions take any text as the
            // counter's name, while the others need a name from the land table.
            if (action.kind == ACTION_ADD_COUNTER || action.kind == ACTION_REMOVE_COUNTER) {
                action.counterName = value;
                action.counterType = qv_HashWideNoCase(std::wstring_view(value));
            } else if ((found = AutomationNames::LandType(value)) < 0) {
                stop = true;
            } else {
                action.landType = found;
            }
            break;
        case ATTR_STEP:
            if ((found = AutomationNames::Step(value)) < 0) stop = true;
            else action.step = found;
            break;
        case ATTR_ZONE:
            if ((found = AutomationNames::ActionZone(value)) < 0) stop = true;
            else action.zone = found;
            break;
        case ATTR_COLOUR:
            if ((found = AutomationNames::Colour(value)) < 0) stop = true;
            else action.colour = found;
            break;
        case ATTR_TARGET_TEAM:
            action.targetTeam = WStringToInt(value);
            bad = bad || !inSeatRange(action.targetTeam);
            break;
        case ATTR_TARGET_PLAYER:
            action.targetPlayer = WStringToInt(value);
            bad = bad || !inSeatRange(action.targetPlayer);
            break;
        case ATTR_TARGET_CARD:
            action.targetCardName = value;
            bad = bad || value.size() > size_t(AUTOMATION_NAME_LIMIT);
            break;
        case ATTR_TARGET_AUID: action.targetAuid = WStringToInt(value); break;
        case ATTR_ENABLED: action.enabled = WStringToInt(value) != 0; break;
        case ATTR_OTHER: break;
        }
        if (stop) {
            // The value is not in its table: the attributes after it are not read.
            error();
            break;
        }
    }
    // An early stop can matter here: if "team_id" comes after the bad value it was never read, so
    // an action that needs a team is dropped with a second error. If it came before, the action is
    // kept.
    if (bad || (!hasTeam && !actsWithoutPlayer(action.kind))) {
        error();
        return;
    }
    m_contents.actions.push_back(std::move(action));
}

// Works like readAction, but no team is required and the card name has no length limit.
void XMLAutomationScriptHandler::readAssertion(const std::wstring& name, const Attributes& attributes)
{
    AutomationAssertion assertion;
    assertion.kind = AutomationNames::AssertionKind(name);
    assertion.line = line();
    if (assertion.kind == ASSERT_NONE) {
        error();
        return;
    }
    bool bad = false;
    for (int i = 0; i < attributes.getLength(); ++i) {
        const std::wstring& key = attributes.getQName(i);
        const std::wstring& value = attributes.getValue(i);
        if (key == L"team_id") {
            assertion.team = WStringToInt(value);
            bad = bad || !inSeatRange(assertion.team);
        } else if (key == L"player_id") {
            assertion.player = WStringToInt(value);
            bad = bad || !inSeatRange(assertion.player);
        } else if (key == L"card" || key == L"card_name") {
            assertion.cardName = value;
        } else if (key == L"value_expected") {
            assertion.expected = WStringToInt(value);
        } else if (key == L"zone" && (assertion.kind == ASSERT_CARDS_IN_ZONE || assertion.kind == ASSERT_CARD_IN_ZONE)) {
            const int32_t zone = AutomationNames::AssertionZone(value);
            if (zone < 0) {
                error();
                // Ends the attribute loop directly, as there is no switch around it. The assertion
                // is still added, with its zone at 0, unless an earlier team or player was out of
                // range.
                break;
            }
            assertion.zone = zone;
        }
    }
    if (bad) {
        error();
        return;
    }
    m_contents.assertions.push_back(std::move(assertion));
}

// Accepts TURN_LIMIT alone; any other name is an error and adds nothing.
void XMLAutomationScriptHandler::readWinCondition(const std::wstring& name, const Attributes& attributes)
{
    if (name != L"TURN_LIMIT") {
        error();
        return;
    }
    // Kind 1 is TURN_LIMIT. The value stays 0 when the attribute is missing, and the condition is
    // added all the same.
    AutomationWinCondition condition{1, 0};
    for (int i = 0; i < attributes.getLength(); ++i)
        if (attributes.getQName(i) == L"value") condition.value = WStringToInt(attributes.getValue(i));
    m_contents.winConditions.push_back(condition);
}

// Reads one front-end command. Attributes left out keep the defaults: wait time -1, count 1, empty
// text.
void XMLAutomationScriptHandler::readCommand(const std::wstring& name, const Attributes& attributes)
{
    AutomationCommand command;
    command.line = line();
    command.kind = AutomationNames::CommandKind(name);
    if (command.kind == COMMAND_NONE) {
        error();
        return;
    }
    for (int i = 0; i < attributes.getLength(); ++i) {
        const std::wstring& key = attributes.getQName(i);
        if (key == L"wait_time") command.waitTime = WStringToFloat(attributes.getValue(i));
        else if (key == L"count") command.count = WStringToInt(attributes.getValue(i));
        else if (key == L"key" && command.kind == COMMAND_KEYBOARD) command.text = attributes.getValue(i);
    }
    m_contents.commands.push_back(std::move(command));
}

// Returns true once the XML is well formed and a root was recognised, even if elements were
// refused, so the caller must also look at the contents' errors. On false, whatever the handler
// had already added to the queue or contents stays there.
bool ReadAutomationScript(const std::string& path, XMLAutomationScriptHandler& handler, std::string& error)
{
    // Binary mode hands the parser the bytes as stored, without line-end translation that would
    // alter them on Windows.
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        error = "the script " + path + " cannot be opened";
        return false;
    }
    std::ostringstream bytes;
    // An empty file inserts nothing and only sets the stream's fail bit; the text is then empty
    // and goes on to the parser.
    bytes << file.rdbuf();
    const std::string text = bytes.str();
    // Tested before parsing, on the size in bytes; a file of exactly the limit still passes.
    if (text.size() > QV_XML_MAX_INPUT_BYTES) {
        error = "the script " + path + " is too large";
        return false;
    }
    if (XML2_Parse(text.data(), text.size(), handler, path.c_str()) != 0) {
        // Prefers the message fatalError stored, which names the line, and falls back to a general
        // one when the parser failed without reporting any.
        error = handler.GetParseError().empty() ? "the script " + path + " cannot be read" : handler.GetParseError();
        return false;
    }
    // Well-formed XML without a known root element ends up here, since the handler then ignored
    // all of it.
    if (handler.GetRootKind() == SCRIPT_KIND_NONE) {
        error = "the script " + path + " has no automation root element";
        return false;
    }
    return true;
}

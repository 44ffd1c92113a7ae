/*
 * Fills a store of visual effects from data files and finds them by the hash of their upper-cased
 * name. The emitter folder gives the models; Reader turns a definition file into effects whose
 * emitters are copies of those models with the file's settings laid over them; DefaultsReader then
 * builds the lists of default and required effects from what the store holds. Models must
 * therefore be loaded before definitions, and definitions before defaults, as LoadAll does. Among
 * models and definitions the first entry of a name wins. Card records come in later through the
 * registry, and an effect that does not fit its record gets a translated copy.
 */
#include "game/gfx/sfx/SFXDefinitions.h"

#include "engine/data/ConfigFile.h"
#include "engine/data/FileSystem.h"
#include "engine/data/Xml.h"
#include "engine/data/XmlHandler.h"
#include "engine/system/Hash.h"
#include "engine/system/Log.h"
#include "engine/system/Strings.h"
#include "rules/cards/ScriptKeywords.h"

#include <algorithm>
#include <cctype>
#include <cwctype>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <utility>

namespace GFX {

// The position of a name is its index in m_duelEventHashes. Names must be written in upper case,
// because HashDuelEventNames hashes them as they stand while HashName upper-cases first. A name
// taken out without lowering SFX_DUEL_EVENTS still compiles, but leaves a null pointer at the end
// of the array.
const std::array<const char*, SFX_DUEL_EVENTS> SFXDefinitions::DUEL_EVENT_NAMES = {
    "DEFAULT_SICK",
    "DEFAULT_BUFF",
    "DEFAULT_NERF",
    "ON_CURRENT_TURN",
    "ON_CURRENT_TURN2",
    "ON_CURRENT_TURN3",
    "MINI_ON_CURRENT_TURN",
    "MINI_ON_CURRENT_TURN2",
    "MINI_ON_CURRENT_TURN3",
    "ON_COMBAT_TURN",
    "ON_COMBAT_TURN2",
    "ON_COMBAT_TURN3",
    "MINI_ON_COMBAT_TURN",
    "MINI_ON_COMBAT_TURN2",
    "MINI_ON_COMBAT_TURN3",
    "ON_INTERRUPT_TIMER",
    "MINI_ON_INTERRUPT_TIMER",
    "GAME_WON_AVATAR",
    "GAME_WON_AVATAR2",
    "GAME_WON_AVATAR3",
    "MINI_GAME_WON_AVATAR",
    "MINI_GAME_WON_AVATAR2",
    "MINI_GAME_WON_AVATAR3",
    "GAME_LOST_AVATAR",
    "GAME_LOST_AVATAR2",
    "GAME_LOST_AVATAR3",
    "MINI_GAME_LOST_AVATAR",
    "MINI_GAME_LOST_AVATAR2",
    "MINI_GAME_LOST_AVATAR3",
    "GAME_WIN_BOARD",
    "GAME_LOSE_BOARD",
    "CONTINUE",
    "STOP",
    "STARWARD",
    "CHAOS_ROLL",
};

namespace {

using namespace std::string_view_literals;

constexpr const char* EMPTY_TRIGGER = "SFX:: ERROR! Empty trigger";
constexpr const char* ALL_SPACES = "SFX:: ERROR! Empty trigger - all spaces";
constexpr const char* BAD_ABILITY_TRIGGER = "SFX:: ERROR! Something's gone wrong with the specific ABILITY_PLAYED trigger";
constexpr const char* UNKNOWN_TRIGGER = "SFX:: ERROR! Unknown trigger: ";
constexpr const char* EMPTY_ZONE_TRIGGER = "SFX:: ERROR! Empty zone trigger";
constexpr const char* BAD_FROM_ZONE = "SFX:: ERROR! Something's gone wrong with the come from zone";
constexpr const char* UNEXPLAINED_ATTRIBUTE = "Unexplained attribute in SFX element";

// Upper case, ASCII without the locale's tables (the files are almost all ASCII).
char UpperChar(char c)
{
    if (c >= 'a' && c <= 'z') return static_cast<char>(c - 'a' + 'A');
    // The cast to unsigned char is needed: toupper is undefined for negative values, which bytes
    // above 0x7F give where char is signed.
    return static_cast<unsigned char>(c) < 0x80 ? c : static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
}

wchar_t UpperWideChar(wchar_t c)
{
    if (c >= L'a' && c <= L'z') return static_cast<wchar_t>(c - L'a' + L'A');
    return c < 0x80 ? c : static_cast<wchar_t>(std::towupper(static_cast<wint_t>(c)));
}

std::string Upper(std::string_view text)
{
    std::string out(text);
    for (char& c : out) c = UpperChar(c);
    return out;
}

std::wstring UpperWide(std::wstring_view text)
{
    std::wstring out(text);
    for (wchar_t& c : out) c = UpperWideChar(c);
    return out;
}

bool EqualsNoCase(std::wstring_view a, std::wstring_view b)
{
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i] && UpperWideChar(a[i]) != UpperWideChar(b[i])) return false;
    return true;
}

std::string_view Trim(std::string_view text)
{
    // Only the space character is cut; tabs and line breaks stay part of the token. Text without
    // any other character gives an empty view, which also keeps the subtraction below from running
    // on npos.
    const size_t first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// An empty token counts as all spaces too, so "A||B" and a trailing bar are caught by the same
// check.
bool AllSpaces(std::string_view token) { return token.find_first_not_of(' ') == std::string_view::npos; }

// The "|"-separated tokens of a list, untrimmed.
std::vector<std::string_view> Tokens(std::string_view value)
{
    // The tokens are views into the caller's text, which must outlive them. An empty text gives
    // one empty token, not an empty list, and "A||B" gives "A", "" and "B".
    std::vector<std::string_view> out;
    for (;;) {
        const size_t bar = value.find('|');
        out.push_back(value.substr(0, bar));
        if (bar == std::string_view::npos) break;
        value = value.substr(bar + 1);
    }
    return out;
}

uint32_t ZoneOf(std::string_view name)
{
    static constexpr std::pair<const char*, uint32_t> ZONES[] = {
        {"NOWHERE_YET", 0},
        {"BATTLEFIELD", 1},
        {"EXILE", 2},
        {"LIBRARY", 3},
        {"GRAVEYARD", 4},
        {"HAND", 5},
        {"STACK", 6},
        {"CEASED_TO_EXIST", 7},
    };
    // The prefix is optional: "ZONE_HAND" and "HAND" both give 5. The comparison is exact, so
    // callers pass upper-case text.
    if (name.starts_with("ZONE_")) name.remove_prefix(5);
    for (const auto& [zone, id] : ZONES)
        if (name == zone) return id;
    // An unknown name gives the same 0 as NOWHERE_YET. ParseZones takes 0 as no zone, so
    // NOWHERE_YET cannot be asked for in a zone trigger.
    return 0;
}

// Expects upper-case text. The three kinds are the values 0 to 2; any other word gives
// SFX_ANY_ABILITY_KIND, which ParseTriggers takes as no restriction.
uint32_t AbilityKindOf(std::string_view name)
{
    if (name == "STATIC") return 0;
    if (name == "TRIGGERED") return 1;
    if (name == "ACTIVATED") return 2;
    return SFX_ANY_ABILITY_KIND;
}

uint32_t EventCodeOf(std::string_view name)
{
    // The rules' event-name table, upper-cased once.
    static const std::map<std::string, uint32_t, std::less<>> codes = [] {
        std::map<std::string, uint32_t, std::less<>> out;
        // Codes without a name are left out. Where two codes share a name, emplace keeps the lower
        // one, since the loop runs upwards.
        for (uint32_t code = 0; code < SFX_NO_CODE; ++code)
            if (const wchar_t* event = VOR::CScriptKeywords::EventName(static_cast<int32_t>(code)))
                out.emplace(Upper(qv_WStrToStr(event)), code);
        return out;
    }();
    const auto found = codes.find(Upper(name));
    return found == codes.end() ? SFX_NO_CODE : found->second;
}

// The number after a marker inside a token ("ONSTOP2" gives 2).
int32_t NumberAfter(std::string_view token, size_t at, size_t markerLength)
{
    return WStringToInt(qv_StrToWStr(token.substr(at + markerLength)));
}

} // namespace

bool SFXTriggerSpec::HasCode(uint32_t code) const
{
    // The count is held against the array size as well, so a count that is too large cannot lead
    // the loop past the end of codes.
    for (uint32_t i = 0; i < codeCount && i < SFX_MAX_CODES; ++i)
        if (codes[i] == code) return true;
    return false;
}

// Upper-casing comes before hashing everywhere names enter the store, so a lookup succeeds
// whatever the case of the name asked for.
uint32_t SFXDefinitions::HashName(std::string_view name) { return qv_HashFileName(Upper(name)); }

void SFXDefinitions::Message(std::string text)
{
    // The text goes in as an argument of "%s", not as the format, because it can hold percent
    // signs from a data file. It is logged before the next line moves it away.
    qv_ScriptLog_Printf("%s", qv_StrPrintable(text).c_str());
    m_messages.push_back(std::move(text));
}

void SFXDefinitions::Clear()
{
    // Deletes the effects, so pointers obtained from Find end here. The duel event hashes stay,
    // since they depend only on the constant names, and so do the collected messages.
    m_definitions.clear();
    m_models.clear();
    // Back at 0, the next defaults file with a version of 1 or more is read again.
    m_defaultVersion = 0;
    m_defaultEffects.clear();
    m_requiredEffects.clear();
    m_arrowToPlayer = m_arrowToBlocker = m_dimArrowToPlayer = m_dimArrowToBlocker = SFXColour{};
    // Without this the next LoadTargetColours would return at once and leave the blank colours set
    // above.
    m_coloursLoaded = false;
}

// ---- the definition files -------------------------------------------------------------------
// One reader per file: its parse state starts afresh every time.
class SFXDefinitions::Reader : public QV::XMLHandler<std::wstring> {
public:
    explicit Reader(SFXDefinitions& owner) : m_owner(owner) { ResetTemplate(); }

    void startElement(const std::wstring&, const std::wstring& localName, const std::wstring& qName,
                      const QV::XMLAttributes<std::wstring>& attributes) override
    {
        (void)localName;
        // The mode of the enclosing element decides. Outside the root an element is only tested
        // for being SFXSpecialFX; once that has pushed true, everything below it is inside. Each
        // start pushes one mode and each end pops one, so the stack stays level with the open
        // elements.
        const bool inside = m_modes.empty() ? false : m_modes.back();
        if (!inside) {
            m_modes.push_back(EqualsNoCase(qName, L"SFXSpecialFX"));
            return;
        }
        m_modes.push_back(true);
        if (EqualsNoCase(qName, L"SpecialFX"))
            StartDefinition(attributes);
        else if (EqualsNoCase(qName, L"Emitter"))
            StartEmitter(attributes);
    }

    void endElement(const std::wstring&, const std::wstring&, const std::wstring& qName) override
    {
        if (m_modes.empty()) return;
        m_modes.pop_back();
        // The end goes to the parent's callbacks: only inside the root element are these read.
        const bool parentInside = !m_modes.empty() && m_modes.back();
        if (!parentInside) return;
        if (EqualsNoCase(qName, L"Emitter"))
            EndEmitter();
        else if (EqualsNoCase(qName, L"SpecialFX"))
            EndDefinition();
    }

private:
    // Collects the attributes of one Emitter element, which can come in any order. They are joined
    // with the model only in EndEmitter, when all have been seen. A modelHash of 0 means that no
    // known model was named.
    struct Template {
        SFXInstance emitter;
        std::string modelName;
        uint32_t modelHash = 0;
        bool unknownModel = false;
        bool dontAddEndTurnTrigger = false;
    };

    void ResetTemplate() { m_template = Template{}; }

    void StartDefinition(const QV::XMLAttributes<std::wstring>& attributes)
    {
        m_skip = false;
        for (int i = 0; i < attributes.getLength(); ++i) {
            const std::wstring& attribute = attributes.getQName(i);
            const std::wstring& value = attributes.getValue(i);
            if (EqualsNoCase(attribute, L"name")) {
                const std::string name = Upper(qv_WStrToStr(value));
                const uint32_t hash = qv_HashFileName(name);
                // The first definition of a name stays. m_skip makes StartEmitter, EndEmitter and
                // EndDefinition pass over the rest of this one. A definition that ended without
                // emitters was not stored, so it does not block a later one of the same name.
                if (m_owner.m_definitions.count(hash)) {
                    m_skip = true;
                    return;
                }
                if (m_pending) {
                    m_pending.reset();
                } else {
                    m_pending = std::make_unique<SFXEffect>();
                    m_pending->name = name;
                    m_pending->hash = hash;
                }
            } else if (EqualsNoCase(attribute, L"playFromGraveyard")) {
                // The effect is created by the name attribute, so a flag is kept only when the
                // name came before it in the element.
                if (m_pending && WStringToInt(value) >= 1) m_pending->flags |= SFX_EFFECT_PLAY_FROM_GRAVEYARD;
            } else if (EqualsNoCase(attribute, L"killOnStackPop")) {
                if (m_pending && WStringToInt(value) >= 1) m_pending->flags |= SFX_EFFECT_KILL_ON_STACK_POP;
            } else {
                m_owner.Message(UNEXPLAINED_ATTRIBUTE);
            }
        }
    }

    void StartEmitter(const QV::XMLAttributes<std::wstring>& attributes)
    {
        if (m_skip) return;
        ResetTemplate();
        SFXInstance& e = m_template.emitter;
        for (int i = 0; i < attributes.getLength(); ++i) {
            const std::wstring& attribute = attributes.getQName(i);
            // All values are read in upper case. Triggers, zones and fixed words can then be
            // compared exactly, and the model name hashes as AddEmitterModel hashed it; soundName
            // and childName are stored in upper case as well.
            const std::wstring wide = UpperWide(attributes.getValue(i));
            // Each reading of the value is made on first use only.
            std::optional<int> intValue;
            std::optional<std::string> textValue;
            auto asInt = [&] { return intValue ? *intValue : *(intValue = WStringToInt(wide)); };
            auto text = [&]() -> const std::string& { return textValue ? *textValue : *(textValue = qv_WStrToStr(wide)); };
            auto asBool = [&] { return asInt() >= 1; };
            auto asFloat = [&] { return WStringToFloat(wide); };
            auto is = [&](std::wstring_view name) { return EqualsNoCase(attribute, name); };
            if (is(L"name"sv)) {
                const uint32_t hash = qv_HashFileName(text());
                if (m_owner.m_models.count(hash)) {
                    if (m_pending) {
                        m_template.modelName = text();
                        m_template.modelHash = hash;
                    }
                } else {
                    // Only noted here; the remaining attributes are still read, and EndEmitter
                    // drops the emitter.
                    m_template.unknownModel = true;
                }
            } else if (is(L"start"sv)) {
                ParseTriggers(text(), e.start);
            } else if (is(L"finish"sv)) {
                ParseTriggers(text(), e.finish);
            } else if (is(L"startZoneChange"sv)) {
                ParseZones(text(), e.start);
            } else if (is(L"endZoneChange"sv)) {
                ParseZones(text(), e.finish);
            } else if (is(L"watchStackForEnd"sv)) {
                if (!(e.flags & SFX_EMITTER_WATCH_STACK_FOR_END) && asBool()) {
                    e.flags |= SFX_EMITTER_WATCH_STACK_FOR_END;
                    m_template.dontAddEndTurnTrigger = false;
                }
            } else if (is(L"watchStackForMove"sv)) {
                // This and watchStackForEnd share one guard, so the first of them that is switched
                // on decides. After watchStackForEnd="1" a watchStackForMove is passed over and
                // the move flag stays unset.
                if (!(e.flags & SFX_EMITTER_WATCH_STACK_FOR_END) && asBool()) {
                    e.flags |= SFX_EMITTER_WATCH_STACK_FOR_END | SFX_EMITTER_WATCH_STACK_FOR_MOVE;
                    // A non-zero time makes the finishTime branch pass over its value. With
                    // finishTime="0.5" before or after this attribute, the result is 1 either way.
                    e.finishTime = 1.0f;
                    m_template.dontAddEndTurnTrigger = false;
                }
            } else if (is(L"finishTime"sv)) {
                // The first value that is not 0 stays, limited to the range 0 to 1: "2.5" is kept
                // as 1, "-1" as 0.
                if (e.finishTime == 0.0f) e.finishTime = std::clamp(asFloat(), 0.0f, 1.0f);
            } else if (is(L"waitToFinish"sv)) {
                if (asBool()) e.flags |= SFX_EMITTER_WAIT_TO_FINISH;
            } else if (is(L"dontAddEndTurnTrigger"sv)) {
                m_template.dontAddEndTurnTrigger = asBool();
            } else if (is(L"sound"sv)) {
                e.soundName = text();
            } else if (is(L"soundLoops"sv)) {
                e.soundLoops = asBool();
            } else if (is(L"kicked"sv)) {
                // Any other number leaves the default of the field in place.
                if (asInt() == 0 || asInt() == 1) e.kicked = asInt();
            } else if (is(L"attachToChild"sv)) {
                e.flags |= SFX_EMITTER_ATTACH_TO_CHILD;
                e.childName = text();
            } else if (is(L"flags"sv)) {
                // The whole value is compared, so one attribute sets one flag, not a list of them.
                // The names count exactly as they are spelled here.
                if (text() == "PLACE_EMITTER_ON_OPPONENTS_LAND_AREA") e.flags |= SFX_EMITTER_ON_OPPONENTS_LAND;
                if (text() == "PLACE_ATTACTOR_ON_OWNSELF") e.flags |= SFX_EMITTER_SELF_TARGET;
            } else if (is(L"rumbleTarget"sv)) {
                if (text() == "EVERYONE") e.rumbleTarget = SFXRumbleTarget::Everyone;
                if (text() == "CASTER") e.rumbleTarget = SFXRumbleTarget::Caster;
                if (text() == "ATTACKER_AND_VICTIM") e.rumbleTarget = SFXRumbleTarget::AttackerAndVictim;
            } else if (is(L"lowStrength"sv)) {
                e.lowStrength = asFloat();
            } else if (is(L"lowDuration"sv)) {
                e.lowDuration = asFloat();
            } else if (is(L"lowDecay"sv)) {
                e.lowDecay = asBool();
            } else if (is(L"highStrength"sv)) {
                e.highStrength = asFloat();
            } else if (is(L"highDuration"sv)) {
                e.highDuration = asFloat();
            } else if (is(L"highDecay"sv)) {
                e.highDecay = asBool();
            } else {
                static constexpr std::pair<std::wstring_view, uint32_t> BOOL_FLAGS[] = {
                    {L"attachToWorld"sv, SFX_EMITTER_ATTACH_TO_WORLD},
                    {L"attachToCaster"sv, SFX_EMITTER_ATTACH_TO_CASTER},
                    {L"attachToTarget"sv, SFX_EMITTER_ATTACH_TO_TARGET},
                    {L"attachToFace"sv, SFX_EMITTER_ATTACH_TO_FACE},
                    {L"playOnTarget"sv, SFX_EMITTER_PLAY_ON_TARGET},
                    {L"playOnParentPlayer"sv, SFX_EMITTER_PLAY_ON_PARENT_PLAYER},
                    {L"attractToParentPlayer"sv, SFX_EMITTER_ATTRACT_TO_PARENT_PLAYER},
                    {L"getTargetFromTrigger"sv, SFX_EMITTER_TARGET_FROM_TRIGGER},
                    {L"selfTarget"sv, SFX_EMITTER_SELF_TARGET},
                    {L"useCNTAttracterPos"sv, SFX_EMITTER_USE_CNT_ATTRACTOR_POS},
                    {L"SpecialSpecialEffect"sv, SFX_EMITTER_SPECIAL_SPECIAL_EFFECT},
                    {L"tweenMove"sv, SFX_EMITTER_TWEEN_MOVE},
                };
                // These flags are only switched on: a value below 1 leaves the bit as it is.
                for (const auto& [name, bit] : BOOL_FLAGS)
                    if (is(name) && asBool()) e.flags |= bit;
                // moveTime, xAmount and unknown names: accepted, nothing kept.
            }
        }
    }

    // Reads a "|" list into the given spec. Event codes go into the spec, while the chain words
    // (ONSTOP, ONSTART, ONCREATE) and SPELL_PUSHED set flags on the emitter itself and end the
    // list, so tokens after them are not read.
    void ParseTriggers(std::string_view value, SFXTriggerSpec& spec)
    {
        SFXInstance& e = m_template.emitter;
        if (value.empty()) {
            m_owner.Message(EMPTY_TRIGGER);
            return;
        }
        const std::vector<std::string_view> tokens = Tokens(value);
        // The condition leaves at least one free slot for each pass, and a pass fills one at most,
        // so the writes to codes stay in range. Tokens beyond SFX_MAX_CODES are dropped without a
        // message.
        for (size_t t = 0; t < tokens.size() && spec.codeCount < SFX_MAX_CODES; ++t) {
            if (AllSpaces(tokens[t])) {
                m_owner.Message(ALL_SPACES);
                return;
            }
            std::string token(Trim(tokens[t]));
            if (const size_t at = token.find("ONSTOP"); at != std::string::npos) {
                e.flags |= SFX_EMITTER_START_ON_STOP;
                e.chainIndex = NumberAfter(token, at, 6);
                // Counts a slot without writing a code into it, so the spec does not look unused
                // although a chain word has no event code.
                ++spec.codeCount;
                return;
            }
            if (const size_t at = token.find("ONSTART"); at != std::string::npos) {
                e.flags |= SFX_EMITTER_START_ON_START;
                e.chainIndex = NumberAfter(token, at, 7);
                ++spec.codeCount;
                return;
            }
            if (token.find("ONCREATE") != std::string::npos) {
                e.flags |= SFX_EMITTER_START_ON_CREATE;
                ++spec.codeCount;
                return;
            }
            if (token.find("SPELL_PUSHED") != std::string::npos) {
                e.flags |= SFX_EMITTER_SPELL_PUSHED;
                // The event is given by its constant and not looked up by name, so SPELL_PUSHED
                // needs no entry in the rules' table.
                spec.codes[spec.codeCount++] = SFX_CODE_FINALISE_STACK_OBJECT;
                return;
            }
            if (const size_t open = token.find('['); open != std::string::npos) {
                const size_t close = token.find(']');
                // Also catches a closing bracket that stands before the opening one; the length
                // computed below would wrap around for it.
                if (close == std::string::npos || close < open) {
                    m_owner.Message(BAD_ABILITY_TRIGGER);
                    return;
                }
                // The kind stands before the event. In "[ACTIVATED]ABILITY_PLAYED" open is 0 and
                // close is 10, so the 9 characters from 1 give ACTIVATED, kind 2. An unknown kind
                // leaves abilityKind alone and the event is still read.
                const uint32_t kind = AbilityKindOf(Upper(token.substr(open + 1, close - open - 1)));
                if (kind != SFX_ANY_ABILITY_KIND) spec.abilityKind = kind;
                // Only kind 2 changes the event's name: the example becomes
                // "ACTIVATED_ABILITY_PLAYED", while "[TRIGGERED]ABILITY_PLAYED" becomes plain
                // "ABILITY_PLAYED". Text before the bracket is dropped.
                token = (kind == 2 ? "ACTIVATED_" : "") + token.substr(close + 1);
            }
            const uint32_t code = EventCodeOf(token);
            if (code != SFX_NO_CODE) spec.codes[spec.codeCount++] = code;
            // An unknown event ends the list only while nothing has been found yet. After a first
            // known event, unknown ones are passed over without a message.
            if (spec.codeCount == 0) {
                m_owner.Message(UNKNOWN_TRIGGER + token);
                return;
            }
        }
    }

    // Reads a "|" list of zone moves, each a destination with an optional origin in brackets
    // before it. "[HAND]BATTLEFIELD" gives origin 5 and destination 1; "GRAVEYARD" alone sets
    // destination 4 and no origin.
    void ParseZones(std::string_view value, SFXTriggerSpec& spec)
    {
        if (value.empty()) {
            m_owner.Message(EMPTY_ZONE_TRIGGER);
            return;
        }
        const std::vector<std::string_view> tokens = Tokens(value);
        for (size_t t = 0; t < tokens.size() && spec.zonePairCount < SFX_MAX_ZONE_PAIRS; ++t) {
            if (AllSpaces(tokens[t])) {
                m_owner.Message(ALL_SPACES);
                return;
            }
            std::string_view token = Trim(tokens[t]);
            if (const size_t open = token.find('['); open != std::string_view::npos) {
                const size_t close = token.find(']');
                if (close == std::string_view::npos || close < open) {
                    m_owner.Message(BAD_FROM_ZONE);
                    return;
                }
                const uint32_t from = ZoneOf(token.substr(open + 1, close - open - 1));
                if (from != 0) spec.fromZones[spec.zonePairCount] = from;
                token = token.substr(close + 1);
            }
            const uint32_t to = ZoneOf(token);
            // The destination completes the pair: only here does the count go up, so the origin
            // above was written to the same index.
            if (to != 0) spec.toZones[spec.zonePairCount++] = to;
            // A first token without a known destination ends the list; after one good pair,
            // unknown names are passed over.
            if (spec.zonePairCount == 0) return;
        }
    }

    void EndEmitter()
    {
        // A model that was not found drops this emitter alone; the effect keeps its others. The
        // other tests cover a skipped definition, an Emitter outside any effect and an element
        // without a name attribute.
        if (m_skip || m_template.unknownModel || !m_pending || m_template.modelHash == 0) return;
        // An emitter without a start trigger is not kept.
        if (m_template.emitter.start.Empty()) return;
        const auto model = m_owner.m_models.find(m_template.modelHash);
        if (model == m_owner.m_models.end()) return;
        // A copy, because many emitters can share one model and the stored model must stay as it
        // was loaded. The name, modelHash and isTargetModel of the model carry over; the file path
        // is cleared, and modelHash still leads to it through FindModel.
        SFXInstance emitter = model->second;
        emitter.modelFile.clear();
        const SFXInstance& t = m_template.emitter;
        // Flags are added to those of the model, whereas the fields below replace the model's
        // values even where the element did not set them. A new field read in StartEmitter must be
        // copied here too, or it is lost.
        emitter.flags |= t.flags;
        emitter.chainIndex = t.chainIndex;
        emitter.start = t.start;
        emitter.finish = t.finish;
        emitter.kicked = t.kicked;
        emitter.finishTime = t.finishTime;
        emitter.childName = t.childName;
        emitter.lowStrength = t.lowStrength;
        emitter.lowDuration = t.lowDuration;
        emitter.lowDecay = t.lowDecay;
        emitter.highStrength = t.highStrength;
        emitter.highDuration = t.highDuration;
        emitter.highDecay = t.highDecay;
        emitter.rumbleTarget = t.rumbleTarget;
        emitter.soundName = t.soundName;
        emitter.volume = t.volume;
        emitter.soundLoops = t.soundLoops;
        emitter.soundStreamed = t.soundStreamed;
        m_pending->emitters.push_back(std::move(emitter));
    }

    void EndDefinition()
    {
        // An effect is stored only at its end tag and only with at least one emitter, so Find does
        // not return an empty one from a definition file.
        if (!m_skip && m_pending && !m_pending->emitters.empty()) {
            const uint32_t hash = m_pending->hash;
            m_owner.m_definitions.emplace(hash, std::move(m_pending));
        }
        // Leaves nothing behind for the next SpecialFX element, also when this one was not stored.
        m_pending.reset();
    }

    SFXDefinitions& m_owner;
    std::vector<bool> m_modes; // per open element: read with the definition callbacks
    std::unique_ptr<SFXEffect> m_pending;
    bool m_skip = false;
    Template m_template;
};

// ---- the defaults file ------------------------------------------------------------------------
class SFXDefinitions::DefaultsReader : public QV::XMLHandler<std::wstring> {
public:
    explicit DefaultsReader(SFXDefinitions& owner) : m_owner(owner) {}

    void startElement(const std::wstring&, const std::wstring&, const std::wstring& qName,
                      const QV::XMLAttributes<std::wstring>& attributes) override
    {
        const bool inside = !m_modes.empty() && m_modes.back();
        if (!inside) {
            bool reading = false;
            if (EqualsNoCase(qName, L"DefaultSpecialFX")) {
                // The first attribute is taken as the version, whatever its name. Only a higher
                // version than the one already read counts: of files with versions 1, 3 and 2 the
                // third is passed over, and of two equal ones the first stays.
                const int version = WStringToInt(attributes.getValue(0));
                if (version > m_owner.m_defaultVersion) {
                    m_owner.m_defaultVersion = version;
                    reading = true;
                }
            }
            // False keeps the list elements inside an older file from being read, so its lists do
            // not replace the newer ones.
            m_modes.push_back(reading);
            return;
        }
        m_modes.push_back(true);
        if (EqualsNoCase(qName, L"DEFAULT_SFX"))
            Fill(m_owner.m_defaultEffects, qv_WStrToStr(attributes.getValue(0)));
        else if (EqualsNoCase(qName, L"REQUIRED_SFX"))
            Fill(m_owner.m_requiredEffects, qv_WStrToStr(attributes.getValue(0)));
    }

    void endElement(const std::wstring&, const std::wstring&, const std::wstring&) override
    {
        if (!m_modes.empty()) m_modes.pop_back();
    }

private:
    void Fill(std::vector<CardSfxEntry>& list, const std::string& value)
    {
        // A list replaces the one before it and is not added to it, so a newer file also removes
        // effects by leaving them out.
        list.clear();
        for (std::string_view token : Tokens(value)) {
            if (AllSpaces(token)) {
                m_owner.Message(ALL_SPACES);
                // An empty token is reported and passed over; unlike in ParseTriggers, the tokens
                // after it still count.
                continue;
            }
            CardSfxEntry entry;
            entry.name = std::string(Trim(token));
            entry.hash = qv_HashFileName(Upper(entry.name));
            // Names without a stored effect are left out without a message. This is why the
            // definitions must be loaded first: with an empty store the lists would come out
            // empty.
            if (m_owner.m_definitions.count(entry.hash)) list.push_back(std::move(entry));
        }
    }

    SFXDefinitions& m_owner;
    std::vector<bool> m_modes;
};

// ---- the store ------------------------------------------------------------------------------
SFXDefinitions::SFXDefinitions() = default;
SFXDefinitions::~SFXDefinitions() = default;

void SFXDefinitions::LoadAll(const QV::CConfigFile* generalConfig)
{
    // The order matters: Reader drops emitters whose model is not known yet, and DefaultsReader
    // drops effects that are not stored yet. Hashing the event names depends on neither.
    LoadEmitters();
    LoadDefinitions();
    HashDuelEventNames();
    LoadDefaultDefinitions();
    // Without a config the colours are left alone and can still be loaded later.
    if (generalConfig) LoadTargetColours(*generalConfig);
}

void SFXDefinitions::AddEmitterModel(std::string_view name, std::string_view modelFile)
{
    const std::string upper = Upper(name);
    const uint32_t hash = qv_HashFileName(upper);
    // The first model of a name stays, so the order in which files are found decides between two
    // of the same name, even from different sub-folders.
    if (m_models.count(hash)) return;
    SFXInstance model;
    model.name = upper;
    model.modelFile = std::string(modelFile);
    model.modelHash = hash;
    // Told from the name alone: "FLAME_TARGET" and "Flame_Target_2" both count, as the name is
    // already in upper case.
    model.isTargetModel = upper.find("_TARGET") != std::string::npos;
    m_models.emplace(hash, std::move(model));
}

bool SFXDefinitions::RecordEmitterFile(const std::string& path, const std::string& name)
{
    const std::string bare = name.substr(0, name.rfind('.'));
    // The data path the model loads from, without its extension: the emitter folder, the
    // sub-folder the file sits in (when it is not the folder itself), the bare name.
    std::string file = std::string(EMITTER_FOLDER).substr(1) + "\\";
    // Host paths use "/", archive members "\\".
    const size_t last = path.find_last_of("/\\");
    // The test for last == 0 keeps last - 1 from wrapping around when the only separator is the
    // first character.
    const size_t before = last == std::string::npos || last == 0 ? std::string::npos : path.find_last_of("/\\", last - 1);
    // Holds without a second separator too, since npos + 1 is 0 in unsigned arithmetic. In
    // "Fire/Flame.cnt" last is 4 and before is npos, so the part from 0 with length 4 is "Fire".
    const std::string parent = last == std::string::npos ? std::string() : path.substr(before + 1, last - before - 1);
    if (!parent.empty() && Upper(parent) != "EMITTERS") file += parent + "\\";
    file += bare;
    const size_t count = m_models.size();
    AddEmitterModel(bare, file);
    // AddEmitterModel returns nothing, so a grown store is the sign that the name was new. Callers
    // add this up, and duplicates do not count.
    return m_models.size() != count;
}

int SFXDefinitions::LoadEmitters()
{
    int found = 0;
    qv_FileSystem_FindDataFiles(
        EMITTER_FOLDER, "*.cnt", [&](const std::string& path, const std::string& name) { found += RecordEmitterFile(path, name); }, 1);
    return found;
}

int SFXDefinitions::LoadEmittersFrom(const std::string& root)
{
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::path folder = fs::path(root) / "SpecialFX" / "Emitters";
    // A root without the folder is no error: it adds no models.
    if (!fs::is_directory(folder, error)) return 0;
    // The folder's files first, then its immediate sub-folders', each in name order (as a data
    // root's search gives them).
    auto filesOf = [&](const fs::path& dir) {
        std::vector<fs::path> files;
        for (const fs::directory_entry& entry : fs::directory_iterator(dir, error))
            if (entry.is_regular_file(error) && Upper(entry.path().extension().string()) == ".CNT") files.push_back(entry.path());
        // A directory is listed in no fixed order. Since the first model of a name wins, sorting
        // makes the choice between duplicates the same on every machine.
        std::sort(files.begin(), files.end());
        return files;
    };
    int found = 0;
    for (const fs::path& file : filesOf(folder)) found += RecordEmitterFile(file.generic_string(), file.filename().string());
    std::vector<fs::path> folders;
    // One level only: folders inside these are not searched.
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, error))
        if (entry.is_directory(error)) folders.push_back(entry.path());
    std::sort(folders.begin(), folders.end());
    for (const fs::path& sub : folders)
        for (const fs::path& file : filesOf(sub)) found += RecordEmitterFile(file.generic_string(), file.filename().string());
    return found;
}

bool SFXDefinitions::LoadDefinitionFile(const std::string& path)
{
    Reader reader(*this);
    return XML2_Load(path.c_str(), reader) == 0;
}

bool SFXDefinitions::ParseDefinitionText(std::string_view text, std::string_view sourceName)
{
    Reader reader(*this);
    // The parser wants a null-terminated name, which a string_view does not promise, so it is
    // copied. The text itself is passed with its length.
    const std::string source(sourceName);
    return XML2_Parse(text.data(), text.size(), reader, source.c_str()) == 0;
}

int SFXDefinitions::LoadDefinitions()
{
    int files = 0;
    qv_FileSystem_FindDataFiles(
        DEFINITION_FOLDER, "*.xml", [&](const std::string& path, const std::string&) {
            LoadDefinitionFile(path);
            // Counts the files found, including one that failed to load.
            ++files;
        },
        0);
    return files;
}

void SFXDefinitions::HashDuelEventNames()
{
    for (size_t i = 0; i < SFX_DUEL_EVENTS; ++i) {
        m_duelEventHashes[i] = qv_HashFileName(DUEL_EVENT_NAMES[i]);
        // Running this again is harmless: emplace keeps the entries already there, and the hashes
        // come out the same.
        m_duelEventNames.emplace(DUEL_EVENT_NAMES[i], m_duelEventHashes[i]);
    }
}

bool SFXDefinitions::LoadDefaultsFile(const std::string& path)
{
    DefaultsReader reader(*this);
    return XML2_Load(path.c_str(), reader) == 0;
}

bool SFXDefinitions::ParseDefaultsText(std::string_view text, std::string_view sourceName)
{
    DefaultsReader reader(*this);
    const std::string source(sourceName);
    return XML2_Parse(text.data(), text.size(), reader, source.c_str()) == 0;
}

int SFXDefinitions::LoadDefaultDefinitions()
{
    int files = 0;
    qv_FileSystem_FindDataFiles(
        DEFAULTS_FOLDER, DEFAULTS_FILE, [&](const std::string& path, const std::string&) {
            LoadDefaultsFile(path);
            ++files;
        },
        0);
    return files;
}

void SFXDefinitions::LoadTargetColours(const QV::CConfigFile& config)
{
    // The colours are read once; a later call, even with another config, changes nothing until
    // Clear.
    if (m_coloursLoaded) return;
    auto colour = [&](const char* prefix) {
        SFXColour c;
        const std::string p(prefix);
        auto get = [&](const char* part, float& out) {
            // The component starts at 0, so it has a defined value if the config does not supply
            // one. The key is the prefix and the part joined, as in "UNHIGHLIGHT_TARGET_ALPHA".
            out = 0;
            config.GetFloatByNarrowKey(p + part, out);
        };
        get("RED", c.red);
        get("GREEN", c.green);
        get("BLUE", c.blue);
        get("ALPHA", c.alpha);
        return c;
    };
    // The config has one colour for each state, bright and dim; the arrow to a blocker and the
    // arrow to a player share it.
    m_arrowToBlocker = colour("TARGET_");
    m_arrowToPlayer = m_arrowToBlocker;
    m_dimArrowToPlayer = colour("UNHIGHLIGHT_TARGET_");
    m_dimArrowToBlocker = m_dimArrowToPlayer;
    m_coloursLoaded = true;
}

const SFXEffect* SFXDefinitions::Find(uint32_t hash) const
{
    const auto found = m_definitions.find(hash);
    return found == m_definitions.end() ? nullptr : found->second.get();
}

const SFXEffect* SFXDefinitions::Find(std::string_view name) const { return Find(HashName(name)); }

const SFXInstance* SFXDefinitions::FindModel(uint32_t hash) const
{
    const auto found = m_models.find(hash);
    return found == m_models.end() ? nullptr : &found->second;
}

// Checks that an effect is within the limits other code relies on: counts that fit their arrays,
// known codes and zones, and at least one emitter.
bool SFXDefinitions::Validate(const SFXEffect& effect)
{
    auto specOk = [](const SFXTriggerSpec& s) {
        if (s.codeCount > SFX_MAX_CODES || s.zonePairCount > SFX_MAX_ZONE_PAIRS) return false;
        // All slots are checked, not only the counted ones. SFX_NO_CODE itself passes, as it is
        // the value for no event.
        for (uint32_t code : s.codes)
            if (code > SFX_NO_CODE) return false;
        // The zone ids run from 0 to 7, as in the table of ZoneOf; a new zone needs this limit
        // raised.
        for (size_t i = 0; i < SFX_MAX_ZONE_PAIRS; ++i)
            if (s.toZones[i] > 7 || s.fromZones[i] > 7) return false;
        return true;
    };
    if (effect.emitters.empty()) return false;
    for (const SFXInstance& e : effect.emitters)
        if (!specOk(e.start) || !specOk(e.finish)) return false;
    return true;
}

// Makes a card record point to an effect whose start events can happen for it. A record for the
// card itself (abilityIndex -1) needs spell events, one for an ability needs ability events. On a
// mismatch the record is moved to a translated copy of the effect. A record whose effect is not in
// the store is left unchanged.
void SFXDefinitions::RegisterCardDefinition(CardSfxEntry& entry)
{
    const SFXEffect* definition = Find(entry.hash);
    if (!definition) return;
    const bool cardEntry = entry.abilityIndex == -1;
    bool fits = true;
    // Only start codes are compared; finish triggers are neither tested nor translated.
    for (const SFXInstance& e : definition->emitters)
        for (uint32_t i = 0; i < e.start.codeCount && i < SFX_MAX_CODES; ++i) {
            const uint32_t code = e.start.codes[i];
            if (cardEntry && (code == SFX_CODE_ABILITY_PLAYED || code == SFX_CODE_ABILITY_RESOLVED)) fits = false;
            if (!cardEntry && (code == SFX_CODE_SPELL_PLAYED || code == SFX_CODE_SPELL_RESOLVED)) fits = false;
        }
    if (fits) return;
    // For an ability record naming FLAME, which starts on SFX_CODE_SPELL_PLAYED, the record gets
    // the name FLAME plus the suffix, and the copy starts on SFX_CODE_ABILITY_PLAYED.
    const std::string alternate = definition->name + ALTERNATE_SUFFIX;
    const uint32_t hash = qv_HashFileName(alternate);
    entry.name = alternate;
    entry.hash = hash;
    // The copy is shared: the record has been redirected above, and a second record with the same
    // mismatch finds the effect already made.
    if (m_definitions.count(hash)) return;
    // The original must stay as it is, because records that it fits go on using it.
    auto copy = std::make_unique<SFXEffect>(*definition);
    copy->name = alternate;
    copy->hash = hash;
    for (SFXInstance& e : copy->emitters)
        for (uint32_t i = 0; i < e.start.codeCount && i < SFX_MAX_CODES; ++i) {
            // Changed through a reference, so the copy's own array is rewritten. Each slot is
            // translated on its own, and codes outside the played and resolved pairs stay.
            uint32_t& code = e.start.codes[i];
            if (cardEntry) {
                if (code == SFX_CODE_ABILITY_PLAYED) code = SFX_CODE_SPELL_PLAYED;
                if (code == SFX_CODE_ABILITY_RESOLVED) code = SFX_CODE_SPELL_RESOLVED;
            } else {
                if (code == SFX_CODE_SPELL_PLAYED) code = SFX_CODE_ABILITY_PLAYED;
                if (code == SFX_CODE_SPELL_RESOLVED) code = SFX_CODE_ABILITY_RESOLVED;
            }
        }
    m_definitions.emplace(hash, std::move(copy));
}

// ---- the card reader's registry -------------------------------------------------------------
void SFXCardRegistry::Register(VOR::CardEffectRecord& record, const VOR::CCardSpec&)
{
    // Can change the record's name and hash in place, so the caller should read them only after
    // this call.
    m_definitions.RegisterCardDefinition(record);
}

void SFXCardRegistry::DefaultRecords(std::vector<VOR::CardEffectRecord>& out) const
{
    // Replaces whatever the caller's list held. While the registry is switched off, only the
    // required effects are given.
    out = m_enabled ? m_definitions.DefaultEffects() : m_definitions.RequiredEffects();
}

} // namespace GFX

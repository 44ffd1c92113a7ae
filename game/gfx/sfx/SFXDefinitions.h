// SFXDefinitions: the data side of the card special effects - the emitter model records (one
// per "*.cnt" file of "\SpecialFX\Emitters"), the effect definitions read from the "*.xml" files
// of "\SpecialFX\SpecialFX", the defaults file "\SpecialFX\Default_Card_SFX.xml" with its
// default and required card entries, the 35 duel-event effect names, the target colours of the
// general configuration, and the "_ALTERNATE" definitions made for card entries.
//
// What a caller must know:
// - Every name is identified by qv_HashFileName of its upper case; look-ups never insert.
// - Load once (LoadAll); definitions are never reloaded, but RegisterCardDefinition adds
//   "_ALTERNATE" definitions while card files are read.
// - The parse state of a definition file (pending definition, skip mark, emitter template) is
//   reset at the start of every file: a file that breaks off inside an element leaves nothing
//   behind for the next one.
// - A trigger code comes from the rules' event-name table, so it is always 0..84 or the "none"
//   value 85; a record built in code with any other code is refused by Validate.
// - Messages ("SFX:: ERROR! ...") go to the script log and are kept in Messages() until cleared.
// - Emitter models are recorded, not loaded: the running side loads a model's lump when a duel
//   needs it. Sounds are named here and loaded by the running side too.
#pragma once

#include "rules/cards/CardSpec.h"
#include "rules/cards/DataLoader.h"

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace QV {
class CConfigFile;
}

namespace GFX {

// The "none" trigger code (the rules' "any" event).
constexpr uint32_t SFX_NO_CODE = 85;
constexpr uint32_t SFX_ANY_ABILITY_KIND = 6;
constexpr uint32_t SFX_MAX_CODES = 5;
constexpr uint32_t SFX_MAX_ZONE_PAIRS = 8;
constexpr size_t SFX_DUEL_EVENTS = 35;

// Rules event codes the definitions look at.
enum : uint32_t {
    SFX_CODE_ACTIVATED_ABILITY_PLAYED = 6,
    SFX_CODE_SPELL_PLAYED = 46,
    SFX_CODE_SPELL_RESOLVED = 47,
    SFX_CODE_ABILITY_PLAYED = 48,
    SFX_CODE_ABILITY_RESOLVED = 49,
    SFX_CODE_STACK_PUSHED = 55,
    SFX_CODE_FINALISE_STACK_OBJECT = 81,
};

// Emitter flags. Stopping, running, started, hasAttractor and suspended are the running side's.
enum : uint32_t {
    SFX_EMITTER_STOPPING = 0x1,
    SFX_EMITTER_RUNNING = 0x2,
    SFX_EMITTER_STARTED = 0x4,
    SFX_EMITTER_WATCH_STACK_FOR_END = 0x8,
    SFX_EMITTER_ATTACH_TO_WORLD = 0x10,
    SFX_EMITTER_ATTACH_TO_CASTER = 0x20,
    SFX_EMITTER_ATTACH_TO_TARGET = 0x40,
    SFX_EMITTER_SPECIAL_SPECIAL_EFFECT = 0x80,
    SFX_EMITTER_WAIT_TO_FINISH = 0x100,
    SFX_EMITTER_WATCH_STACK_FOR_MOVE = 0x200,
    SFX_EMITTER_PLAY_ON_TARGET = 0x400,
    SFX_EMITTER_ATTACH_TO_CHILD = 0x800,
    SFX_EMITTER_START_ON_STOP = 0x1000,
    SFX_EMITTER_START_ON_CREATE = 0x2000,
    SFX_EMITTER_HAS_ATTRACTOR = 0x4000,
    SFX_EMITTER_TWEEN_MOVE = 0x8000,
    SFX_EMITTER_TARGET_FROM_TRIGGER = 0x10000,
    SFX_EMITTER_SELF_TARGET = 0x20000,
    SFX_EMITTER_USE_CNT_ATTRACTOR_POS = 0x40000,
    SFX_EMITTER_START_ON_START = 0x80000,
    SFX_EMITTER_SUSPENDED = 0x100000,
    SFX_EMITTER_ON_OPPONENTS_LAND = 0x200000,
    SFX_EMITTER_PLAY_ON_PARENT_PLAYER = 0x400000,
    SFX_EMITTER_ATTRACT_TO_PARENT_PLAYER = 0x800000,
    SFX_EMITTER_ATTACH_TO_FACE = 0x1000000,
    SFX_EMITTER_SPELL_PUSHED = 0x2000000,
};

// Definition flags.
enum : uint32_t {
    SFX_EFFECT_KILL_ON_STACK_POP = 0x1,
    SFX_EFFECT_PLAY_FROM_GRAVEYARD = 0x2,
};

enum class SFXRumbleTarget : int32_t { None = 0,
                                       Everyone = 1,
                                       Caster = 2,
                                       AttackerAndVictim = 3 };

// What starts or stops an emitter.
struct SFXTriggerSpec {
    uint32_t codeCount = 0;
    std::array<uint32_t, SFX_MAX_CODES> codes{SFX_NO_CODE, SFX_NO_CODE, SFX_NO_CODE, SFX_NO_CODE, SFX_NO_CODE};
    uint32_t zonePairCount = 0;
    std::array<uint32_t, SFX_MAX_ZONE_PAIRS> toZones{};
    std::array<uint32_t, SFX_MAX_ZONE_PAIRS> fromZones{}; // 0: any
    uint32_t abilityKind = SFX_ANY_ABILITY_KIND;          // 0 static, 1 triggered, 2 activated, 6 any

    bool HasCode(uint32_t code) const;
    bool Empty() const { return codeCount == 0 && zonePairCount == 0; }
};

// One emitter: a model record, an emitter of a stored definition, or (on the running side) a
// playing emitter. The fields here are the ones the files fill.
struct SFXInstance {
    uint32_t flags = 0;
    std::string name;      // the model's name, upper-cased
    std::string modelFile; // model record: the path the lump loads from
    SFXTriggerSpec start;
    SFXTriggerSpec finish;
    int32_t kicked = 2; // 2 always, 0 only without the kicker paid, 1 only with it
    int32_t chainIndex = 0;
    std::string soundName; // upper-cased, empty for none
    float volume = 1.0f;
    bool soundLoops = false;
    bool soundStreamed = false;
    float lowStrength = 0, lowDuration = 0;
    bool lowDecay = false;
    float highStrength = 0, highDuration = 0;
    bool highDecay = false;
    SFXRumbleTarget rumbleTarget = SFXRumbleTarget::None;
    uint32_t modelHash = 0;
    float finishTime = 0; // 0..1 of a stack entry's response window
    bool isTargetModel = false;
    std::string childName; // attachToChild, upper-cased
};

// A named effect: its emitters in file order.
struct SFXEffect {
    std::string name; // upper-cased
    uint32_t hash = 0;
    uint32_t flags = 0;
    std::vector<SFXInstance> emitters;
};

// The card-side entry of an effect (the rules' own record).
using CardSfxEntry = VOR::CardEffectRecord;

struct SFXColour {
    float red = 0, green = 0, blue = 0, alpha = 0;
    bool operator==(const SFXColour&) const = default;
};

class SFXDefinitions {
public:
    static constexpr const char* EMITTER_FOLDER = "\\SpecialFX\\Emitters";
    static constexpr const char* DEFINITION_FOLDER = "\\SpecialFX\\SpecialFX";
    static constexpr const char* DEFAULTS_FOLDER = "\\SpecialFX";
    static constexpr const char* DEFAULTS_FILE = "Default_Card_SFX.xml";
    static constexpr const char* ALTERNATE_SUFFIX = "_ALTERNATE";
    static const std::array<const char*, SFX_DUEL_EVENTS> DUEL_EVENT_NAMES;

    SFXDefinitions();
    ~SFXDefinitions();
    SFXDefinitions(const SFXDefinitions&) = delete;
    SFXDefinitions& operator=(const SFXDefinitions&) = delete;

    // LoadEmitters, LoadDefinitions, HashDuelEventNames, LoadDefaultDefinitions and, with a
    // configuration, LoadTargetColours.
    void LoadAll(const QV::CConfigFile* generalConfig);
    int LoadEmitters(); // the model records found (first of a name wins)
    // The same from a host folder not mounted ("<root>/SpecialFX/Emitters" and its immediate
    // sub-folders), for definitions read before that root is mounted.
    int LoadEmittersFrom(const std::string& root);
    int LoadDefinitions(); // the definition files read
    void HashDuelEventNames();
    int LoadDefaultDefinitions(); // the defaults files read (version rule)
    void LoadTargetColours(const QV::CConfigFile& generalConfig);

    // One file, by data or host path (LoadDefinitions calls it per file).
    bool LoadDefinitionFile(const std::string& path);
    bool LoadDefaultsFile(const std::string& path);
    // A text already in memory (tools and tests); the source name labels messages.
    bool ParseDefinitionText(std::string_view text, std::string_view sourceName);
    bool ParseDefaultsText(std::string_view text, std::string_view sourceName);
    // A model record without a file (tools and tests).
    void AddEmitterModel(std::string_view name, std::string_view modelFile);

    // For one card entry: renames it to "<NAME>_ALTERNATE" when its definition starts on the
    // other kind's events (a card entry on ability events, an ability entry on spell events),
    // making that definition the first time with its start codes mapped. No definition: nothing.
    void RegisterCardDefinition(CardSfxEntry& entry);

    // ---- queries ------------------------------------------------------------------------------
    const SFXEffect* Find(uint32_t hash) const;
    const SFXEffect* Find(std::string_view name) const;
    const SFXInstance* FindModel(uint32_t hash) const;
    const std::map<uint32_t, std::unique_ptr<SFXEffect>>& Definitions() const { return m_definitions; }
    const std::map<uint32_t, SFXInstance>& EmitterModels() const { return m_models; }
    const std::map<std::string, uint32_t>& DuelEventNames() const { return m_duelEventNames; }
    uint32_t DuelEventHash(size_t index) const { return index < SFX_DUEL_EVENTS ? m_duelEventHashes[index] : 0; }
    int DefaultVersion() const { return m_defaultVersion; }
    const std::vector<CardSfxEntry>& DefaultEffects() const { return m_defaultEffects; }
    const std::vector<CardSfxEntry>& RequiredEffects() const { return m_requiredEffects; }
    const SFXColour& ArrowToPlayerColour() const { return m_arrowToPlayer; }
    const SFXColour& ArrowToBlockerColour() const { return m_arrowToBlocker; }
    const SFXColour& DimArrowToPlayerColour() const { return m_dimArrowToPlayer; }
    const SFXColour& DimArrowToBlockerColour() const { return m_dimArrowToBlocker; }
    bool TargetColoursLoaded() const { return m_coloursLoaded; }

    // A definition whose codes are all 0..84 or 85 and counts within their arrays.
    static bool Validate(const SFXEffect& effect);
    static uint32_t HashName(std::string_view name); // qv_HashFileName of the upper case

    // The messages given since the last ClearMessages, in order.
    const std::vector<std::string>& Messages() const { return m_messages; }
    void ClearMessages() { m_messages.clear(); }
    void Message(std::string text);
    // Frees every definition, model record, default and required entry and the colours; the
    // duel-event names stay (they are fixed). Messages stay.
    void Clear();

private:
    // One "*.cnt" file found at path: its model record, unless the name is known.
    bool RecordEmitterFile(const std::string& path, const std::string& name);
    class Reader;
    class DefaultsReader;
    friend class Reader;
    friend class DefaultsReader;

    std::map<uint32_t, std::unique_ptr<SFXEffect>> m_definitions;
    std::map<uint32_t, SFXInstance> m_models;
    std::map<std::string, uint32_t> m_duelEventNames;
    std::array<uint32_t, SFX_DUEL_EVENTS> m_duelEventHashes{};
    int m_defaultVersion = 0;
    std::vector<CardSfxEntry> m_defaultEffects;
    std::vector<CardSfxEntry> m_requiredEffects;
    SFXColour m_arrowToPlayer, m_arrowToBlocker, m_dimArrowToPlayer, m_dimArrowToBlocker;
    bool m_coloursLoaded = false;
    std::vector<std::string> m_messages;
};

// The registry the card reader reaches: the definitions, and whether effects are on.
class SFXCardRegistry : public VOR::ICardEffectsRegistry {
public:
    explicit SFXCardRegistry(SFXDefinitions& definitions) : m_definitions(definitions) {}
    void SetEnabled(bool on) { m_enabled = on; }

    bool EffectsEnabled() const override { return m_enabled; }
    bool Knows(uint32_t hash) const override { return m_definitions.Find(hash) != nullptr; }
    void Register(VOR::CardEffectRecord& record, const VOR::CCardSpec& spec) override;
    void DefaultRecords(std::vector<VOR::CardEffectRecord>& out) const override;

private:
    SFXDefinitions& m_definitions;
    bool m_enabled = true;
};

} // namespace GFX

/*
 * Carries option values between a profile's UserOptions record and the named properties the menus
 * work on. PushUserOptions fills the properties from the record, and PullUserOptions writes the
 * menus' choices back. Both reach properties through Props, which tolerates missing ones, and map
 * on/off options to bit numbers through one key table. The services are optional callbacks through
 * which metrics, volumes, display settings and duel difficulty follow the same exchange. Nothing
 * is saved here: a pull changes only the record and display settings in memory.
 */
#include "game/frontend/PlayerOptionsExchange.h"

#include "game/player/UserOptions.h"

#include "menu/system/PropertyManager.h"

#include <cstring>

namespace {

// Pairs a property's name with its bit number in the option flags. Push and pull both look bits up
// here, so changing a number makes existing records read a different bit for that option.
struct BitKey {
    const char* key;
    int32_t bit;
};

// The option bits with a property of their own.
constexpr BitKey kBitKeys[] = {
    {"Vibration", 0},
    {"hold_priority", 1},
    {"enable_voice", 2},
    {"push_to_talk", 3},
    {"camera_enable", 4},
    {"browse_entire_library", 6},
    {"combat_anim", 7},
    {"auto_assign_damage", 8},
    {"simple_targeting", 9},
    {"zoom_played_cards", 10},
    {"Tips", 11},
    {"Hints", 12},
    {"auto_resolution", 18},
    {"enable_foils", 20},
    {"opt_out_of_metrics", 26},
    {"show_subtitles", 27},
    {"enable_card_animations", 28},
    {"dynamic_loading_screens", 29},
    {"always_use_optional_abilities", 30},
    {"facebook_status", 38},
};

// Must equal the "Hints" row of the table above, because the pull clears this bit directly without
// a lookup by key.
constexpr int32_t HINTS_BIT = 12;

// Null-tolerant access to the properties by name: setting a missing property does nothing, and
// reading one gives false or zero.
class Props {
public:
    explicit Props(const OptionsExchangeServices& s) : m_s(s) {}
    QV::IProperty* operator()(const char* key) const { return m_s.property ? m_s.property(key) : nullptr; }
    void Bool(const char* key, bool v) const
    {
        if (QV::IProperty* p = (*this)(key)) p->SetBool(v);
    }
    void U32(const char* key, uint32_t v) const
    {
        if (QV::IProperty* p = (*this)(key)) p->SetU32(v);
    }
    void S32(const char* key, int32_t v) const
    {
        if (QV::IProperty* p = (*this)(key)) p->SetS32(v);
    }
    void U8(const char* key, uint8_t v) const
    {
        if (QV::IProperty* p = (*this)(key)) p->SetU8(v);
    }
    void Float(const char* key, float v) const
    {
        if (QV::IProperty* p = (*this)(key)) p->SetFloat(v);
    }
    bool GetBool(const char* key) const
    {
        QV::IProperty* p = (*this)(key);
        return p && p->GetBool();
    }
    uint32_t GetU32(const char* key) const
    {
        QV::IProperty* p = (*this)(key);
        return p ? p->GetU32() : 0;
    }
    int32_t GetS32(const char* key) const
    {
        QV::IProperty* p = (*this)(key);
        return p ? p->GetS32() : 0;
    }
    float GetFloat(const char* key) const
    {
        QV::IProperty* p = (*this)(key);
        return p ? p->GetFloat() : 0.0f;
    }

private:
    // Held by reference, so a Props must not outlive the services it was made from; both exchanges
    // keep it as a local.
    const OptionsExchangeServices& m_s;
};

void pushBit(const Props& props, const UserOptions& options, const char* key)
{
    props.Bool(key, options.IsOptionFlag(OptionBitOfKey(key)));
}

void pullBit(const Props& props, UserOptions& options, const char* key)
{
    options.SetOptionFlag(OptionBitOfKey(key), props.GetBool(key));
}

} // namespace

// Matches the whole key with case: "Hints" gives 12, while "hints", an unknown key or null gives
// -1.
int32_t OptionBitOfKey(const char* key)
{
    if (!key) return -1;
    for (const BitKey& k : kBitKeys)
        if (std::strcmp(k.key, key) == 0) return k.bit;
    return -1;
}

// The ratio must exceed 1.5: 1920x1080 (about 1.78) is wide, 1440x960 (exactly 1.5) is not. The
// height test comes first, so a zero height answers false and never divides.
bool OptionsWidescreen(int32_t width, int32_t height) { return height > 0 && double(width) / double(height) > 1.5; }

void PushUserOptions(const UserOptions& options, const OptionsExchangeServices& services)
{
    const Props props(services);
    // Without a property lookup the push ends before any service is called.
    if (!services.property) return;
    props.U32("persona_id", options.U32(OptionsAt::PERSONA));
    props.U32("title_id", options.U32(OptionsAt::TITLE));
    props.U8("ai_difficulty", options.Byte(OptionsAt::AI_DIFFICULTY));
    pushBit(props, options, "opt_out_of_metrics");
    // Reads the value back from the property just set, so the service hears what the menus will
    // show.
    if (services.metricsOptOut) services.metricsOptOut(props.GetBool("opt_out_of_metrics"));
    pushBit(props, options, "dynamic_loading_screens");
    pushBit(props, options, "enable_card_animations");
    // Comes from the sealed tutorial's own bits, not the option flags, and the pull does not write
    // it back.
    props.Bool("display_sealed_tutorial", options.IsSealedTutorialBit(0));
    for (const char* key : {"show_subtitles", "Vibration", "Hints", "Tips"}) pushBit(props, options, key);
    props.Float("music_volume", options.Float(OptionsAt::MUSIC_VOLUME));
    props.Float("SFX_volume", options.Float(OptionsAt::SFX_VOLUME));
    props.Float("Tutorial_voiceover_volume", options.Float(OptionsAt::VOICE_VOLUME));
    if (services.volumes) services.volumes(props.GetFloat("music_volume"), props.GetFloat("SFX_volume"));
    for (const char* key : {"enable_voice", "push_to_talk", "hold_priority", "zoom_played_cards", "combat_anim", "browse_entire_library"})
        pushBit(props, options, key);
    props.U8("first_sort", options.Byte(OptionsAt::FIRST_SORT));
    props.U8("second_sort", options.Byte(OptionsAt::SECOND_SORT));
    for (const char* key : {"auto_assign_damage", "simple_targeting", "always_use_optional_abilities", "auto_resolution", "enable_foils"})
        pushBit(props, options, key);
    props.Bool("force_ai_throttling", false);
    pushBit(props, options, "facebook_status");
    if (const FrontEndDisplaySettings* d = services.display ? services.display() : nullptr) {
        props.S32("screen_width", d->width);
        props.S32("screen_height", d->height);
        props.Bool("windowed", d->windowed);
        // Shifted up by one for the menu and down again in the pull: a setting of -1 shows as 0,
        // and 0 as 1.
        props.S32("anti_aliasing", d->antiAliasing + 1);
        props.U32("screen_refresh", d->refresh);
        // The menu knows two levels, 1 and 2. A stored 3 is shown as 2 and comes back from the
        // pull as 1.
        props.S32("level_of_detail", d->levelOfDetail != 0 ? 2 : 1);
        props.Bool("sfx_detail", d->sfxDetail);
    }
    props.U32("shadows", options.Byte(OptionsAt::SHADOWS));
    pushBit(props, options, "camera_enable");
    props.U8("camera_zoom", options.Byte(OptionsAt::CAMERA_ZOOM));
}

void PullUserOptions(UserOptions& options, const OptionsExchangeServices& services)
{
    const Props props(services);
    // This return protects the record: with no lookup every property would read as false or zero,
    // and the lines below would store those over the player's options.
    if (!services.property) return;
    // Runs before the Hints rule below, so it receives the Hints value as the menu left it, even
    // at a difficulty that then turns hints off.
    if (services.metricsOptions)
        services.metricsOptions(props.GetBool("auto_assign_damage"), int32_t(props.GetU32("ai_difficulty")), props.GetBool("Hints"),
                                props.GetBool("Tips"), props.GetBool("simple_targeting"));
    options.SetU32(OptionsAt::PERSONA, props.GetU32("persona_id"));
    options.SetU32(OptionsAt::TITLE, props.GetU32("title_id"));
    options.SetByte(OptionsAt::AI_DIFFICULTY, uint8_t(props.GetU32("ai_difficulty")));
    for (const char* key : {"opt_out_of_metrics", "dynamic_loading_screens", "enable_card_animations", "show_subtitles", "Vibration", "Hints", "Tips"})
        pullBit(props, options, key);
    if (services.metricsOptOut) services.metricsOptOut(props.GetBool("opt_out_of_metrics"));
    // Hints are for the two easiest difficulties.
    if (options.Byte(OptionsAt::AI_DIFFICULTY) > 1) {
        // Both copies are cleared, since the flag was already pulled above and the menu would
        // otherwise still show hints as on. The test needs the difficulty stored first: 0 and 1
        // keep the player's choice, 2 and up lose it.
        props.Bool("Hints", false);
        options.SetOptionFlag(HINTS_BIT, false);
    }
    options.SetFloat(OptionsAt::MUSIC_VOLUME, props.GetFloat("music_volume"));
    options.SetFloat(OptionsAt::SFX_VOLUME, props.GetFloat("SFX_volume"));
    options.SetFloat(OptionsAt::VOICE_VOLUME, props.GetFloat("Tutorial_voiceover_volume"));
    if (services.volumes) services.volumes(options.Float(OptionsAt::MUSIC_VOLUME), options.Float(OptionsAt::SFX_VOLUME));
    for (const char* key : {"enable_voice", "push_to_talk", "camera_enable"}) pullBit(props, options, key);
    // Only the low eight bits survive the cast to a byte: 0x1FF would be stored as 0xFF.
    options.SetByte(OptionsAt::CAMERA_ZOOM, uint8_t(props.GetU32("camera_zoom") & 0xFFFFu));
    for (const char* key : {"hold_priority", "zoom_played_cards", "combat_anim", "browse_entire_library"}) pullBit(props, options, key);
    options.SetByte(OptionsAt::FIRST_SORT, uint8_t(props.GetU32("first_sort")));
    options.SetByte(OptionsAt::SECOND_SORT, uint8_t(props.GetS32("second_sort")));
    for (const char* key : {"auto_assign_damage", "simple_targeting", "always_use_optional_abilities", "auto_resolution", "enable_foils", "facebook_status"})
        pullBit(props, options, key);
    // Kept beyond the block below because the display mode is chosen from the same settings; null
    // skips both.
    FrontEndDisplaySettings* d = services.display ? services.display() : nullptr;
    if (d) {
        d->width = props.GetS32("screen_width");
        d->height = props.GetS32("screen_height");
        d->refresh = props.GetU32("screen_refresh");
        d->windowed = props.GetBool("windowed");
        d->antiAliasing = props.GetS32("anti_aliasing") - 1;
        d->levelOfDetail = props.GetS32("level_of_detail") - 1;
        d->sfxDetail = true;
        // Derived from the size, so it has to follow the width and height read above.
        d->widescreen = OptionsWidescreen(d->width, d->height);
    }
    options.SetByte(OptionsAt::SHADOWS, uint8_t(props.GetS32("shadows")));
    // Called only once the settings hold all the pulled values, since it works on that same
    // structure.
    if (d && services.chooseDisplayMode) services.chooseDisplayMode(*d);
    if (services.duelDifficulty) services.duelDifficulty(options.Byte(OptionsAt::AI_DIFFICULTY));
}

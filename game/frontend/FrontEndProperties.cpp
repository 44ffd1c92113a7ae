// The front end's properties in the menu system's property table, with their initial values,
// the seven constant tables of the menu scripts and the brand-screen image paths.
#include "game/frontend/FrontEndManager.h"
#include "game/online/MetricsManager.h"

#include "menu/system/Lube.h"
#include "menu/system/PropertyManager.h"

#include "engine/sound/SoundSystem.h"

#include <algorithm>

namespace {
// The bool properties in their order of creation, with their initial values.
struct BoolProperty {
    const char* name;
    bool value;
};
// These are the values before any stored choice: CreateProperties writes this whole list first and
// the stored options after it, so a kept choice replaces the value here. An option row such as
// "opt_out_of_metrics" may therefore read true by the time the function ends.
constexpr BoolProperty kBools[] = {
    {"fade_in_add_banner", false},
    {"show_twitter_dialog", true},
    {"show_movies", false},
    {"Vibration", true},
    {"Hints", true},
    {"Tips", true},
    {"session_active", false},
    {"currently_enumerating", false},
    {"enumeration_dialog_visible", false},
    {"main_menu_visible", false},
    {"main_menu_shown", false},
    {"campaign_menu_visible", false},
    {"opt_out_of_metrics", false},
    {"dynamic_loading_screens", true},
    {"show_subtitles", false},
    {"enable_card_animations", true},
    {"hold_priority", true},
    {"zoom_played_cards", false},
    {"combat_anim", true},
    {"browse_entire_library", false},
    {"auto_assign_damage", true},
    {"simple_targeting", false},
    {"always_use_optional_abilities", true},
    {"auto_resolution", true},
    {"enable_foils", true},
    {"facebook_status", false},
    {"is_safe_to_enumerate", false},
    {"enumerate_for_invites", false},
    {"force_ai_throttling", false},
    {"starting_to_load_deckmanager", false},
    {"windowed", true},
    {"sfx_detail", true},
    {"enable_voice", true},
    {"push_to_talk", false},
    {"camera_enable", true},
    {"ai_takeover_happened", false},
    {"friend_team_mate_joined", false},
    {"in_multiplayer_area", false},
    {"in_leaderboards", false},
    {"show_sign_in", false},
    {"start_screen_visible", false},
    {"intro_movies_visible", false},
    {"initial_difficulty_screen_visible", false},
    {"exit_selected", false},
    {"in_deckmanager", false},
    {"in_serverlist", false},
    {"in_mp_lobby", false},
    {"in_player_status_screen", false},
    {"in_loading_screen", false},
    {"done_first_press_start", false},
    {"in_plane_unlock_screen", false},
    {"game_type_two_headed_giant", false},
    {"two_headed_giant", false},
    {"free_for_all", false},
    {"local_two_headed_giant", false},
    {"once_per_session", false},
    {"find_match", false},
    {"quick_match", false},
    {"create_match", false},
    {"custom_match", false},
    {"txt_new_all_message", false},
    {"txt_new_team_message", false},
    {"received_slot_assignment", false},
    {"received_slot_types", false},
    {"multiplayer_campaign", false},
    {"safe_to_enumerate_dont_kick", false},
    {"force_deck_change", false},
    {"show_add_banner", false},
    {"unload_for_invite", false},
    {"in_options_screen", false},
    {"lobby_from_invite", false},
    {"refresh_deck_manager", false},
    {"previously_in_multiplayer_session", false},
    {"mini_deck_wheel_visible", false},
    {"storage_device_selection_visible", false},
};

// The numbers follow the same scheme as the host's Language() that SetBrandScreenProperties
// switches on (2 French, 8 Japanese, 12 Brazilian Portuguese), so the two must change together.
// The row with the null name closes the table, as in the six below; new rows go before it.
constexpr QV::LubeEnumEntry kLanguages[] = {
    {"QV_LANGUAGE_EN", 1},
    {"QV_LANGUAGE_FR", 2},
    {"QV_LANGUAGE_DE", 3},
    {"QV_LANGUAGE_ES", 4},
    {"QV_LANGUAGE_IT", 5},
    {"QV_LANGUAGE_NL", 6},
    {"QV_LANGUAGE_PT", 7},
    {"QV_LANGUAGE_JA", 8},
    {"QV_LANGUAGE_ZH", 9},
    {"QV_LANGUAGE_KO", 10},
    {"QV_LANGUAGE_RU", 11},
    {"QV_LANGUAGE_PT_BR", 12},
    {nullptr, 0},
};
// A screen's value is not its row: 15 stands before 12, 17 before 16, and 4 has no name. Add a
// screen with a number of its own rather than by counting rows.
constexpr QV::LubeEnumEntry kScreens[] = {
    {"SCREEN_START_MENU", 0},
    {"SCREEN_MAIN_MENU", 1},
    {"SCREEN_CUSTOM_MATCH_MENU", 2},
    {"SCREEN_MULTIPLAYER", 3},
    {"SCREEN_DECK_MANAGER", 5},
    {"SCREEN_STATUS", 6},
    {"SCREEN_HELP_OPTIONS", 7},
    {"SCREEN_CAMPAIGN", 8},
    {"SCREEN_CHALLENGE", 9},
    {"SCREEN_EXPANSION_CAMPAIGN", 10},
    {"SCREEN_EXPANSION_CHALLENGE", 11},
    {"SCREEN_EXPANSION_STARWARDEN", 15},
    {"SCREEN_SEALED_CAMPAIGN", 12},
    {"SCREEN_SEALED_PRACTICE", 13},
    {"SCREEN_STARWARDEN", 14},
    {"SCREEN_TAVIKA_OUTRO", 17},
    {"SCREEN_TUTORIAL_CAMPAIGN", 16},
    {"SCREEN_SELECT_CHAPTER", 18},
    {"SCREEN_REVENGE", 19},
    {"SCREEN_EXPANSION_REVENGE", 20},
    {nullptr, 0},
};
// The values run from 0 to 19 with 1 left out, so a script must not take every number in that
// range as a named promo.
constexpr QV::LubeEnumEntry kPromos[] = {
    {"ADVERT_FULLSCREEN_PROMO", 0},
    {"CELEBRATION_PROMO", 2},
    {"FINAL_SEALED_SCREEN", 3},
    {"EXPANSION_E_PROMO", 4},
    {"EXPANSION_F_PROMO", 5},
    {"INTRO_PACK_PROMO", 6},
    {"JXW_STANDARD_1_PROMO", 7},
    {"JXW_STANDARD_2_PROMO", 8},
    {"JXW_STANDARD_3_PROMO", 9},
    {"DECKBUILDER_PROMO", 10},
    {"CAMPAIGN_PIECE_1", 11},
    {"CAMPAIGN_PIECE_2", 12},
    {"CAMPAIGN_PIECE_3", 13},
    {"CAMPAIGN_PIECE_4", 14},
    {"CAMPAIGN_PIECE_5", 15},
    {"CAMPAIGN_PIECE_6", 16},
    {"CAMPAIGN_PIECE_7", 17},
    {"ANNOUNCEMENT_PROMO", 18},
    {"CREDITS_SCREEN", 19},
    {nullptr, 0},
};
// Numbering starts at 1, which leaves 0 without a named screen.
constexpr QV::LubeEnumEntry kKeyboardScreens[] = {
    {"VKB_SEALED_DECK_MANAGER", 1},
    {"VKB_STORE_LOCATOR", 2},
    {"VKB_PROFILE_ENTERING", 3},
    {nullptr, 0},
};
// A plain constant rather than an enumeration; it goes through the same table call so that scripts
// read it by name as a field of "lua_define".
constexpr QV::LubeEnumEntry kDefines[] = {{"MAX_SEALED_POOLS", 40}, {nullptr, 0}};
constexpr QV::LubeEnumEntry kSocialNetworks[] = {
    {"ESOCIAL_NETWORK_NAME_FACEBOOK", 0},
    {"ESOCIAL_NETWORK_NAME_TWITTER", 1},
    {nullptr, 0},
};
// The first value is 0, and Lua treats 0 as true, so a script has to compare with the named
// constant instead of testing the value itself.
constexpr QV::LubeEnumEntry kSocialCapabilities[] = {
    {"ESC_NEEDS_AUTH", 0},
    {"ESC_CAN_POST", 1},
    {"ESC_CAN_NOT_POST", 2},
    {"ESC_BEING_DETERMINED", 3},
    {"ESC_DETERMINATION_FAILED", 4},
    {nullptr, 0},
};
} // namespace

// The order of the writes decides the outcome, since a later write to a name replaces the earlier
// one: defaults come first, then stored choices, then the values that start afresh on each run. A
// new property belongs before the stored loops if a player's choice may replace it.
void FrontEndManager::CreateProperties()
{
    // Without a menu system nothing is written, not even the volume globals, and
    // m_propertiesCreated is not set.
    if (!m_menus) return;
    QV::CLube& menus = *m_menus;
    // Shorthand for the signed whole-number properties; those of another type call their own
    // setter below.
    auto s32 = [&](const char* name, int32_t value) { menus.GetUserProperty(name)->SetS32(value); };
    s32("Count", 1);
    menus.GetUserProperty("BigCount")->SetText("One");
    // The volumes kept from an earlier run without a profile, else the first start's (a profile
    // signed in later brings its own through the options exchange); what the options show is
    // what plays.
    float music = 0.75f, effects = 0.5f;
    // Both variables go in holding the first start's volumes, so they keep 0.75 and 0.5 when the
    // host has nothing stored to put in them.
    m_host.StoredVolumes(music, effects);
    // Stored volumes come from outside this code, so both are brought into 0 to 1 before anything
    // uses them: a stored 1.4 becomes 1.0 and -0.2 becomes 0.0. The globals, the sound system and
    // the menu properties then all get the same limited number.
    music = std::clamp(music, 0.0f, 1.0f);
    effects = std::clamp(effects, 0.0f, 1.0f);
    qv_MusicVolume = music;
    qv_EffectsVolume = effects;
    // The host may have no sound system; the globals and properties still get their volumes then.
    // With one, both settings have to be in place before ApplyVolumes, which is called once for
    // the pair.
    if (IFrontEndSound* sound = m_host.Sound()) {
        sound->musicSetting = music;
        sound->effectsSetting = effects;
        sound->ApplyVolumes();
    }
    menus.GetUserProperty("music_volume")->SetDouble(music);
    menus.GetUserProperty("SFX_volume")->SetDouble(effects);
    menus.GetUserProperty("Tutorial_voiceover_volume")->SetDouble(0.5);
    // Has to run before the stored options are read, or the defaults would overwrite what the
    // player chose.
    for (const BoolProperty& b : kBools) menus.GetUserProperty(b.name)->SetBool(b.value);
    // The on/off options chosen in an earlier run without a profile (a profile signed in later
    // brings its own).
    for (const auto& [key, on] : m_host.StoredPlayerOptions()) menus.GetUserProperty(key.c_str())->SetBool(on);
    // A kept opt-out holds from the start: the metrics layer hears it before anything is sent.
    QV::Metrics::SetOptOut(menus.GetUserProperty("opt_out_of_metrics")->GetBool());
    // Written after the stored on/off options, so the machine decides and not a kept value: one
    // processor gives true, two or more give false.
    menus.GetUserProperty("One_core_wonder")->SetBool(m_host.ProcessorCount() <= 1);
    // The numbers from here to "camera_zoom" are starting values that the stored numbers further
    // down may replace.
    s32("ai_difficulty", 0);
    s32("first_sort", 0);
    s32("second_sort", 0);
    s32("persona_id", 7);
    // A new profile's title: the one every player holds (title 1 is earned).
    s32("title_id", 0);
    s32("resolution", 1);
    // The display's detail as config.cfg holds it (the screens count from 1).
    s32("anti_aliasing", m_host.DisplaySettings().antiAliasing + 1);
    menus.GetUserProperty("screen_refresh")->SetU32(m_host.DisplaySettings().refresh);
    // The same shift from 0-based to 1-based as for anti-aliasing: a configured level of 0 shows
    // as 1, and 2 shows as 3. Code that takes the property back to the configuration has to
    // subtract the 1 again.
    s32("level_of_detail", m_host.DisplaySettings().levelOfDetail + 1);
    s32("shadows", 3);
    s32("camera_zoom", 1);
    // The numbered options chosen in an earlier run without a profile.
    for (const auto& [key, value] : m_host.StoredPlayerNumbers()) {
        // This one number is kept as a whole percentage while its property is a fraction, so a
        // stored 50 becomes 0.5, the same as the default set above. Any other key is written
        // unchanged as a whole number.
        if (key == "Tutorial_voiceover_volume") menus.GetUserProperty(key.c_str())->SetDouble(double(value) / 100.0);
        else s32(key.c_str(), value);
    }
    // These four come after the stored numbers, so they begin each run at the values given here
    // even if a stored key had the same name.
    s32("starwarden_bio_screen_id", 0);
    s32("achievement_id", 1);
    s32("selected_campaign_plane", 0);
    s32("pss_tap_type", 0);
    menus.GetUserProperty("build_string")->SetText(m_host.BuildString().c_str());
    // Set last, so the flag stands for a complete set of properties with the stored choices
    // already in.
    m_propertiesCreated = true;
}

// Each call pairs the global table name the menu scripts use with one of the constant tables
// above; renaming either a table or an entry breaks the scripts that read it.
void FrontEndManager::RegisterScriptConstants()
{
    if (!m_menus) return;
    m_menus->RegisterEnumTable("languageDefines", kLanguages);
    m_menus->RegisterEnumTable("screen_id", kScreens);
    m_menus->RegisterEnumTable("promo_id", kPromos);
    m_menus->RegisterEnumTable("vkb_screen", kKeyboardScreens);
    m_menus->RegisterEnumTable("lua_define", kDefines);
    m_menus->RegisterEnumTable("social_network_name", kSocialNetworks);
    m_menus->RegisterEnumTable("social_capability", kSocialCapabilities);
}

// Each call writes all of the image paths again from the host's current language, so calling it
// after a language change brings them up to date.
void FrontEndManager::SetBrandScreenProperties()
{
    if (!m_menus) return;
    // The root ends in a separator, so a folder or file name can be appended directly.
    const std::string root = "art_assets\\frontend\\BrandScreen\\";
    // English stands for every language number without a case below, for example 1, 6, 7 and 9.
    // Only 12 leads to the Portuguese folder.
    const char* folder = "English";
    switch (m_host.Language()) {
    case 2: folder = "French"; break;
    case 3: folder = "German"; break;
    case 4: folder = "Spanish"; break;
    case 5: folder = "Italian"; break;
    case 8: folder = "Japanese"; break;
    case 10: folder = "Korean"; break;
    case 11: folder = "Russian"; break;
    case 12: folder = "Portuguese"; break;
    default: break;
    }
    // The background does not follow the folder chosen above: Japanese has its own picture and all
    // other languages share the one in the root, so French still gets
    // "art_assets\frontend\BrandScreen\Riftwalk2".
    const std::string background = m_host.Language() == 8 ? root + "Japanese\\Riftwalk2" : root + "Riftwalk2";
    m_menus->GetUserProperty("riftwalk_background")->SetText(background.c_str());
    // Each pair is a property name and then a file name. They often differ ("riftwalk_pack" reads
    // the file "riftwalk_packs"), so neither can be derived from the other.
    static constexpr const char* kImages[][2] = {
        {"core_set_logo", "core_set_logo"},
        {"core_set_cards", "core_set_cards"},
        {"riftwalk_pack", "riftwalk_packs"},
        {"promo_card", "promo_card"},
        {"default_brand_screen", "brand_background"},
        {"intro_pack_path", "intro_pack"},
        {"deckbuilder_pack_path", "deckbuilders"},
        {"jxw_eventdeck_duskfall", "jxw_eventdeck_duskfall"},
        {"jxw_eventdeck_vaelmoor", "jxw_eventdeck_vaelmoor"},
    };
    // In French, "intro_pack_path" becomes "art_assets\frontend\BrandScreen\French\intro_pack".
    // The joined string is a temporary that lives until the end of the statement, long enough for
    // SetText to read it.
    for (const auto& image : kImages)
        m_menus->GetUserProperty(image[0])->SetText((root + folder + "\\" + image[1]).c_str());
}

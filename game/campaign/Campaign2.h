// Campaign files: one XML file per campaign below the data folder "Campaign", read into a
// Campaign2 with its matches (nodes of the campaign map), their prerequisites, computer opponents,
// allies and rewards.
//
// What a caller must know:
// - Names and values compare exactly (case-sensitive); only "true" is true, except
//   sealed_booster, which is true for a non-zero integer. Numbers that do not parse read 0.
// - A match's id indexes its campaign's progress record, which has room for ids 0 to 23 and 24
//   matches: a node with a larger id, or a 25th node, is refused and reported with the file.
// - A file that cannot be read still gives a campaign (id -1, no matches).
#pragma once

#include "engine/data/XmlHandler.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

constexpr int32_t CAMPAIGN_MAX_MATCH_ID = 23;
constexpr size_t CAMPAIGN_MAX_MATCHES = 24;

enum CampaignMatchType : int32_t {
    MATCH_TUTORIAL = 0,
    MATCH_CHALLENGE = 1,
    MATCH_TWO_PLAYER_DUEL = 2,
    MATCH_2HG_DUEL = 3,
    MATCH_2HG_DUEL_SPECIAL = 4,
    MATCH_RIFTWALK = 11,
    MATCH_MINI_DUEL = 12,
    MATCH_SEALED_DUEL = 13,
    MATCH_SEALED_MINI_DUEL = 14,
};

struct CampaignMatch2AI {
    std::wstring name;
    std::wstring deck;
    std::wstring starwarden_desc;
    int32_t x = 0, y = 0, small_x = 0, small_y = 0, size = 0;
    std::wstring boss_deck;
};

struct CampaignMatch2Prereq {
    int32_t id = -1;
    bool optional = false;
    std::wstring image;
    int32_t x = -1, y = -1;
    bool unlock = false;
};

struct CampaignMatch2 {
    int32_t campaign_id = -1;
    int32_t id = -1;
    int32_t type = MATCH_TWO_PLAYER_DUEL;
    int32_t data = -1;
    std::wstring name_tag, locked_description_tag, intro_description_tag, available_description_tag, complete_description_tag;
    std::wstring paused_image;
    int32_t x = 0, y = 0, small_x = 0, small_y = 0;
    int32_t size = 1;
    std::vector<CampaignMatch2Prereq> prereqs;
    std::vector<CampaignMatch2AI> opponents;
    std::vector<CampaignMatch2AI> allies;
    std::wstring unlock_deck;
    int32_t achievement = -1;
    int32_t unlock_campaign = -1;
    int32_t unlock_plane = -1;
    bool next_plane = false;
    std::wstring promo;
    int32_t avatar_award = -1;
    int32_t avatar = -1;
    int32_t starwarden_unlock = -1;
    int32_t left = -1, right = -1, up = -1, down = -1;
    int32_t difficulty = 0;
    bool always_available = false;
    int32_t plane = -1;
    int32_t force_starting_player = 0;
    int32_t gamer_pic = -1;
    std::optional<uint16_t> music_theme;
    bool boss_fight = false;
    bool sealed_boss_fight = false;
    int32_t mini_duel_id = -1;
    bool sealed_booster = false;
    bool slot_sealed_booster = false;
    int32_t title = -1;
    std::wstring video_name;
    std::wstring video_title;
    bool show_video_after_promos = false;
    std::string carousel_image;
    std::wstring intro_title, intro_title2, intro_body, intro_body2;
    int32_t state = -1;
};

struct Campaign2 {
    int32_t id = -1;
    std::wstring name;
    int32_t content_pack = 0;
    std::vector<CampaignMatch2> matches;
    bool locked = false;
    // What the reader refused, each naming the file.
    std::vector<std::string> reports;
};

class Campaign2XmlHandler : public QV::XMLHandler<std::wstring> {
public:
    Campaign2XmlHandler(Campaign2& campaign, std::string fileName);
    void startElement(const std::wstring& uri, const std::wstring& localName, const std::wstring& qName,
                      const QV::XMLAttributes<std::wstring>& attributes) override;
    void endElement(const std::wstring& uri, const std::wstring& localName, const std::wstring& qName) override;

private:
    Campaign2& m_campaign;
    std::string m_file;
    CampaignMatch2* m_node = nullptr;
    bool m_refusedNode = false;
};

// Reads a campaign from a data path, or from a text in memory (tests, tools).
Campaign2 ReadCampaignFile(const std::string& path);
Campaign2 ReadCampaignText(const std::string& text, const std::string& sourceName);

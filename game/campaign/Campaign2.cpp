/*
 * Reads a campaign's XML into a Campaign2 while the parser reports each element. The two read
 * functions create an empty campaign, run the handler over the file or text and return what it
 * filled. Between the start and end of a "node" element, m_node points at the match being read,
 * and the child elements write into it. Attributes are matched by exact name and unknown ones are
 * ignored. A node beyond the limits is refused with a report, and its children are dropped with
 * it.
 */
#include "game/campaign/Campaign2.h"

#include "engine/data/Xml.h"
#include "engine/system/Log.h"

#include <sstream>

namespace {

// Reads the leading number and ignores what follows: "12px" gives 12. Text without a number gives
// 0, and a number too large for the type gives the nearest limit.
int32_t ToInt(const std::wstring& text)
{
    std::wistringstream in(text);
    int32_t value = 0;
    in >> value;
    return value;
}

// Exact match: "True" and "1" both count as false.
bool IsTrue(const std::wstring& text) { return text == L"true"; }

std::string Narrow(const std::wstring& text)
{
    std::string out;
    out.reserve(text.size());
    // Characters below 256 keep their code as one byte and each other one becomes byte 164, so the
    // length in characters stays the same.
    for (wchar_t c : text) out.push_back(static_cast<uint32_t>(c) < 256u ? static_cast<char>(c & 0xFF) : static_cast<char>(164));
    return out;
}

// The text must match exactly, case included. An unknown type leaves the current one in place.
int32_t MatchType(const std::wstring& text, int32_t current)
{
    static const std::pair<const wchar_t*, int32_t> kTypes[] = {
        {L"tutorial", MATCH_TUTORIAL}, {L"challenge", MATCH_CHALLENGE}, {L"two player duel", MATCH_TWO_PLAYER_DUEL}, {L"2hg duel", MATCH_2HG_DUEL}, {L"2hg duel special", MATCH_2HG_DUEL_SPECIAL}, {L"riftwalk", MATCH_RIFTWALK}, {L"mini duel", MATCH_MINI_DUEL}, {L"sealed duel", MATCH_SEALED_DUEL}, {L"sealed mini duel", MATCH_SEALED_MINI_DUEL}};
    for (const auto& [name, code] : kTypes)
        if (text == name) return code;
    return current;
}

// Called once per attribute, so a field whose attribute is absent keeps its default. Two values
// are reshaped: music_theme keeps the low 16 bits (65537 becomes 1), and force_starting_player is
// 1 for "human", 2 for "ai" and 0 for anything else.
void ApplyNode(CampaignMatch2& m, const std::wstring& a, const std::wstring& v)
{
    if (a == L"id") m.id = ToInt(v);
    else if (a == L"type") m.type = MatchType(v, m.type);
    else if (a == L"data") m.data = ToInt(v);
    else if (a == L"name_tag") m.name_tag = v;
    else if (a == L"intro_description_tag") m.intro_description_tag = v;
    else if (a == L"locked_description_tag") m.locked_description_tag = v;
    else if (a == L"available_description_tag") m.available_description_tag = v;
    else if (a == L"complete_description_tag") m.complete_description_tag = v;
    else if (a == L"paused_image") m.paused_image = v;
    else if (a == L"difficulty") m.difficulty = ToInt(v);
    else if (a == L"x") m.x = ToInt(v);
    else if (a == L"y") m.y = ToInt(v);
    else if (a == L"small_x") m.small_x = ToInt(v);
    else if (a == L"small_y") m.small_y = ToInt(v);
    else if (a == L"size") m.size = ToInt(v);
    else if (a == L"left") m.left = ToInt(v);
    else if (a == L"right") m.right = ToInt(v);
    else if (a == L"up") m.up = ToInt(v);
    else if (a == L"down") m.down = ToInt(v);
    else if (a == L"plane") m.plane = ToInt(v);
    else if (a == L"music_theme") m.music_theme = static_cast<uint16_t>(static_cast<uint32_t>(ToInt(v)) & 0xFFFFu);
    else if (a == L"always_available") m.always_available = IsTrue(v);
    else if (a == L"force_starting_player") m.force_starting_player = v == L"human" ? 1 : v == L"ai" ? 2
                                                                                                     : 0;
    else if (a == L"boss_fight") m.boss_fight = IsTrue(v);
    else if (a == L"sealed_boss_fight") m.sealed_boss_fight = IsTrue(v);
    else if (a == L"mini_duel_id") m.mini_duel_id = ToInt(v);
    else if (a == L"video_name") m.video_name = v;
    else if (a == L"video_title") m.video_title = v;
    else if (a == L"show_video_after_promos") m.show_video_after_promos = IsTrue(v);
    else if (a == L"carousel_image") m.carousel_image = Narrow(v);
}

// The forms differ between attributes: next_plane needs the word "true", while sealed_booster is a
// number where anything but 0 switches it on. That one value sets both sealed_booster and
// slot_sealed_booster.
void ApplyUnlock(CampaignMatch2& m, const std::wstring& a, const std::wstring& v)
{
    if (a == L"deck") m.unlock_deck = v;
    else if (a == L"campaign") m.unlock_campaign = ToInt(v);
    else if (a == L"plane") m.unlock_plane = ToInt(v);
    else if (a == L"next_plane") m.next_plane = IsTrue(v);
    else if (a == L"promo") m.promo = v;
    else if (a == L"avatar_award") m.avatar_award = ToInt(v);
    else if (a == L"gamer_pic") m.gamer_pic = ToInt(v);
    else if (a == L"sealed_booster") m.sealed_booster = m.slot_sealed_booster = ToInt(v) != 0;
    else if (a == L"title") m.title = ToInt(v);
    else if (a == L"starwarden_unlock") m.starwarden_unlock = ToInt(v);
}

} // namespace

// Keeps a reference to the campaign and writes straight into it, so the campaign must outlive the
// handler.
Campaign2XmlHandler::Campaign2XmlHandler(Campaign2& campaign, std::string fileName) : m_campaign(campaign), m_file(std::move(fileName)) {}

// Elements are told apart by the qualified name alone; the first two names are not used.
void Campaign2XmlHandler::startElement(const std::wstring&, const std::wstring&, const std::wstring& n, const QV::XMLAttributes<std::wstring>& attributes)
{
    const int count = attributes.getLength();
    // Hands each attribute's name and value to the given function, in the order of the parser's
    // list.
    auto each = [&](auto apply) {
        for (int i = 0; i < count; ++i) apply(attributes.getQName(i), attributes.getValue(i));
    };
    if (n == L"campaign") {
        each([this](const std::wstring& a, const std::wstring& v) {
            if (a == L"name") m_campaign.name = v;
            else if (a == L"id") m_campaign.id = ToInt(v);
            else if (a == L"content_pack") m_campaign.content_pack = ToInt(v);
            else if (a == L"locked") m_campaign.locked = IsTrue(v);
        });
        return;
    }
    if (n == L"node") {
        CampaignMatch2 match;
        // Copies the id read so far, so the "campaign" element must come before its nodes.
        match.campaign_id = m_campaign.id;
        each([&match](const std::wstring& a, const std::wstring& v) { ApplyNode(match, a, v); });
        // Cleared before the limits are tested: if this node is refused, no match is open and its
        // children cannot land in an earlier one.
        m_node = nullptr;
        // The match id indexes a progress record of 24 places: a node outside it would write
        // over the next campaign's progress.
        if (match.id > CAMPAIGN_MAX_MATCH_ID || m_campaign.matches.size() >= CAMPAIGN_MAX_MATCHES) {
            // When both limits are broken, the match id is the reason given.
            std::string why = match.id > CAMPAIGN_MAX_MATCH_ID ? "match id " + std::to_string(match.id) + " is above 23"
                                                               : "more than 24 matches";
            // Kept with the campaign for its reader as well as logged. Reading goes on, so later
            // nodes can still be accepted.
            m_campaign.reports.push_back(m_file + ": " + why + ", node refused");
            qv_ScriptLog_Printf("Campaign %s: %s, node refused", m_file.c_str(), why.c_str());
            return;
        }
        m_campaign.matches.push_back(std::move(match));
        // Taken after the push, since the element in the list is the one to fill. A later push may
        // move the list's storage, but the pointer is cleared at the start of each node before
        // that can happen.
        m_node = &m_campaign.matches.back();
        return;
    }
    if (n == L"prereq") {
        CampaignMatch2Prereq p;
        each([&p](const std::wstring& a, const std::wstring& v) {
            if (a == L"id") p.id = ToInt(v);
            else if (a == L"optional") p.optional = IsTrue(v);
            else if (a == L"image") p.image = v;
            else if (a == L"x") p.x = ToInt(v);
            else if (a == L"y") p.y = ToInt(v);
            else if (a == L"unlock") p.unlock = IsTrue(v);
        });
        // Kept with an id other than -1, or with unlock set: id 5 is enough alone, while id -1
        // needs unlock="true". Outside an open node it is dropped.
        if (m_node && (p.id != -1 || p.unlock)) m_node->prereqs.push_back(std::move(p));
        return;
    }
    if (n == L"opponent" || n == L"ally") {
        CampaignMatch2AI ai;
        each([&ai](const std::wstring& a, const std::wstring& v) {
            if (a == L"name") ai.name = v;
            else if (a == L"deck") ai.deck = v;
            else if (a == L"starwarden_desc") ai.starwarden_desc = v;
            else if (a == L"x") ai.x = ToInt(v);
            else if (a == L"y") ai.y = ToInt(v);
            else if (a == L"small_x") ai.small_x = ToInt(v);
            else if (a == L"small_y") ai.small_y = ToInt(v);
            else if (a == L"size") ai.size = ToInt(v);
            else if (a == L"boss_deck") ai.boss_deck = v;
        });
        // Both a name and a deck are required; an entry lacking either is dropped without a
        // report. The two elements share their attributes, and the element name only picks the
        // list.
        if (m_node && !ai.name.empty() && !ai.deck.empty()) (n == L"opponent" ? m_node->opponents : m_node->allies).push_back(std::move(ai));
        return;
    }
    // Everything below writes into the open match, so elements outside a node or inside a refused
    // one stop here. The prereq, opponent and ally branches return earlier and test m_node
    // themselves.
    if (!m_node) return;
    CampaignMatch2& m = *m_node;
    if (n == L"achievement") {
        each([&m](const std::wstring& a, const std::wstring& v) {
            if (a == L"id") m.achievement = ToInt(v);
        });
    } else if (n == L"avatar") {
        // Sets the match's avatar, a separate field from the avatar_award that an "unlock" element
        // gives.
        each([&m](const std::wstring& a, const std::wstring& v) {
            if (a == L"id") m.avatar = ToInt(v);
        });
    } else if (n == L"unlock") {
        each([&m](const std::wstring& a, const std::wstring& v) { ApplyUnlock(m, a, v); });
    } else if (n == L"duel_intro_message") {
        each([&m](const std::wstring& a, const std::wstring& v) {
            if (a == L"title") m.intro_title = v;
            else if (a == L"title2") m.intro_title2 = v;
            else if (a == L"body") m.intro_body = v;
            else if (a == L"body2") m.intro_body2 = v;
        });
    }
}

void Campaign2XmlHandler::endElement(const std::wstring&, const std::wstring&, const std::wstring& n)
{
    // Only the end of the node closes the match; the end of a child element leaves it open for the
    // next one.
    if (n == L"node") m_node = nullptr;
}

Campaign2 ReadCampaignFile(const std::string& path)
{
    Campaign2 campaign;
    // The path also serves as the name that starts each refusal report.
    Campaign2XmlHandler handler(campaign, path);
    XML2_Load(path.c_str(), handler);
    return campaign;
}

Campaign2 ReadCampaignText(const std::string& text, const std::string& sourceName)
{
    Campaign2 campaign;
    // The source name takes the place of the path in reports, as the text comes from memory.
    Campaign2XmlHandler handler(campaign, sourceName);
    XML2_Parse(text.data(), text.size(), handler, sourceName.c_str());
    return campaign;
}

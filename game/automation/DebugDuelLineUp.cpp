/*
 * Turns an XML description into a duel set-up record. ReadFile loads the bytes and passes them to
 * ReadText, which resets the record and lets DebugLineUpReader call BeginDuel and AddPlayer as the
 * elements arrive; any error empties the record again. Complete then fills the gaps in a set-up
 * handed to it and has it validated, without touching the stored one.
 */
#include "game/automation/DebugDuelLineUp.h"

#include "engine/data/Xml.h"
#include "engine/system/Strings.h"

#include <fstream>
#include <sstream>

namespace {

DebugDuelLineUp* g_lineUp = nullptr;

constexpr size_t NAME_LIMIT = 127;

} // namespace

// Collects the first error instead of stopping the parser: once m_error is set, further elements
// are ignored and ReadText reports it at the end.
class DebugLineUpReader : public QV::XMLHandler<std::wstring> {
public:
    DebugLineUpReader(DebugDuelLineUp& lineUp, std::string source) : m_lineUp(lineUp), m_source(std::move(source)) {}
    void setDocumentLocator(const QV::XMLLocator& locator) override { m_locator = &locator; }
    void startElement(const std::wstring&, const std::wstring&, const std::wstring& name,
                      const QV::XMLAttributes<std::wstring>& attributes) override
    {
        if (!m_error.empty()) return;
        if (name == L"duel") readDuel(attributes);
        else if (name == L"player") readPlayer(attributes);
    }
    void fatalError(const QV::XMLParseError& error) override
    {
        if (m_error.empty()) m_error = m_source + ":" + std::to_string(error.line) + ": " + error.message;
    }
    const std::string& GetError() const { return m_error; }

private:
    void readDuel(const QV::XMLAttributes<std::wstring>& attributes)
    {
        int32_t type = 0;
        for (int i = 0; i < attributes.getLength(); ++i) {
            if (attributes.getQName(i) == L"type") type = attributes.getValue(i) == L"2HG" ? 1 : 0;
            else if (attributes.getQName(i) == L"root") m_lineUp.m_root = attributes.getValue(i);
        }
        // BeginDuel zeroes the team counts, so the duel element has to come before its players, as
        // it does when it encloses them.
        m_lineUp.BeginDuel(type);
    }
    void readPlayer(const QV::XMLAttributes<std::wstring>& attributes)
    {
        // Team and index start at -1, so a player who lacks either attribute fails the range check
        // below. The other attributes are optional and keep these defaults.
        int32_t team = -1, index = -1, life = 20, hand = 7;
        bool first = false, computer = true;
        std::wstring persona, deck;
        for (int i = 0; i < attributes.getLength(); ++i) {
            const std::wstring& key = attributes.getQName(i);
            const std::wstring& value = attributes.getValue(i);
            if (key == L"team") team = WStringToInt(value);
            else if (key == L"pID") index = WStringToInt(value);
            else if (key == L"plays_first") first = WStringToInt(value) != 0;
            else if (key == L"personality") persona = value;
            else if (key == L"deck") deck = value;
            else if (key == L"life") life = WStringToInt(value);
            else if (key == L"hand") hand = WStringToInt(value);
            else if (key == L"ai") computer = WStringToInt(value) != 0;
        }
        // The locator is asked while the element is being handled, so the number belongs to this
        // player.
        const int line = m_locator ? m_locator->getLineNumber() : 0;
        // The record has four teams of four players: anything else would write past it.
        if (team < 0 || team > 3 || index < 0 || index > 3) {
            m_error = m_source + ":" + std::to_string(line) + ": the player's team " + std::to_string(team) +
                      " and index " + std::to_string(index) + " lie outside 0..3";
            return;
        }
        m_lineUp.AddPlayer(team, index, life, first, persona, deck, hand, computer);
    }

    DebugDuelLineUp& m_lineUp;
    std::string m_source;
    const QV::XMLLocator* m_locator = nullptr;
    std::string m_error;
};

DebugDuelLineUp::DebugDuelLineUp()
{
    g_lineUp = this;
    Reset();
}

DebugDuelLineUp::~DebugDuelLineUp()
{
    if (g_lineUp == this) g_lineUp = nullptr;
}

DebugDuelLineUp* DebugDuelLineUp::Get() { return g_lineUp; }

void DebugDuelLineUp::Reset()
{
    m_setup = VOR::CDuelConfig{};
    m_setup.Clear();
    m_root.clear();
}

void DebugDuelLineUp::BeginDuel(int32_t gameType)
{
    m_setup.gameType = gameType;
    m_setup.teamCount = 0;
    m_setup.teamSizes = {};
}

// Writes one player into the record without checking the range: team and index must lie in 0..3.
// Indices in a team should run from 0 without gaps or repeats, because the team size counts calls
// and Complete walks the slots from 0 up to that size.
int32_t DebugDuelLineUp::AddPlayer(int32_t team, int32_t index, int32_t life, bool playsFirst,
                                   const std::wstring& persona, const std::wstring& deck, int32_t handSize,
                                   bool computer)
{
    VOR::CDuelTeamRecord& record = m_setup.teams[size_t(team)];
    // Life and the plays-first flag belong to the team, so the player added last to a team decides
    // both.
    record.startingLife = life;
    record.turnFlag = playsFirst ? 1 : 0;
    VOR::CDuelPlayerSlot& slot = record.slots[size_t(index)];
    slot.openingHandSize = handSize;
    slot.playerFlag = team == 0 && index == 0 ? 1 : 0;
    slot.kind = computer ? VOR::PLAYER_KIND_COMPUTER : VOR::PLAYER_KIND_LOCAL_HUMAN;
    slot.deckName = deck.substr(0, NAME_LIMIT);
    slot.persona = persona.substr(0, NAME_LIMIT);
    ++m_setup.teamSizes[size_t(team)];
    // The highest team sets the count: a single player in team 2 makes it 3, with teams 0 and 1
    // left empty.
    if (team + 1 > m_setup.teamCount) m_setup.teamCount = team + 1;
    return team + 1;
}

bool DebugDuelLineUp::ReadText(const std::string& text, const std::string& source, std::string& error)
{
    Reset();
    DebugLineUpReader reader(*this, source);
    const int status = XML2_Parse(text.data(), text.size(), reader, source.c_str());
    // The reader's own message wins over the general one, since it names the line. A refused
    // player sets it even when the parser itself reports success.
    if (!reader.GetError().empty() || status != 0) {
        error = reader.GetError().empty() ? source + ": the line-up cannot be read" : reader.GetError();
        Reset();
        return false;
    }
    return true;
}

bool DebugDuelLineUp::ReadFile(const std::string& path, std::string& error)
{
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        error = path + ": the line-up cannot be opened";
        // A file that cannot be opened leaves the earlier line-up in place, because the reset
        // happens only in ReadText.
        return false;
    }
    std::ostringstream bytes;
    bytes << file.rdbuf();
    return ReadText(bytes.str(), path, error);
}

bool DebugDuelLineUp::Complete(VOR::CDuelConfig& setup, std::string& error) const
{
    bool anyFirst = false;
    for (int32_t t = 0; t < setup.teamCount; ++t) {
        VOR::CDuelTeamRecord& team = setup.teams[size_t(t)];
        if (team.name.empty()) team.name = L"Team " + std::to_wstring(t);
        anyFirst = anyFirst || team.turnFlag != 0;
        for (int32_t p = 0; p < setup.teamSizes[size_t(t)]; ++p) {
            VOR::CDuelPlayerSlot& slot = team.slots[size_t(p)];
            // Teams and slots are numbered from 0, so the second team's first player becomes
            // "Player 1.0". Names already given are kept.
            if (slot.name.empty()) slot.name = L"Player " + std::to_wstring(t) + L"." + std::to_wstring(p);
        }
    }
    // Somebody has to play first; when no team claims it, team 0 does. Validate runs last so that
    // it judges the filled-in record.
    if (!anyFirst && setup.teamCount > 0) setup.teams[0].turnFlag = 1;
    return setup.Validate(error);
}

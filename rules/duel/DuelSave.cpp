// Saved duels: the saved set-up record, the deck block, the save image with its blocks, writing
// and reading save files, the autosave and the quick save.
#include "rules/duel/Duel.h"

#include "engine/data/File.h"
#include "engine/data/FileSystem.h"
#include "engine/system/Utf.h"
#include "rules/cards/DataLoader.h"
#include "rules/cards/Deck.h"
#include "rules/duel/ByteImage.h"
#include "rules/duel/Object.h"
#include "rules/duel/Player.h"
#include "rules/duel/SavedDuel.h"
#include "rules/duel/Team.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>
#include <vector>

namespace VOR {

namespace {

constexpr size_t NAME_FIELD = 256;
constexpr size_t SLOT_TAIL = 247;     // bytes of a slot no rule reads
constexpr size_t OLD_SLOT_TAIL = 256; // the same in versions 1000 and 1001
constexpr size_t TEAM_TAIL = 256;
constexpr size_t TRAILER_BYTES = 248;
constexpr int32_t FIRST_VERSIONED = 1000;

constexpr size_t CAMPAIGN_OFFSET = 19200;
constexpr size_t MATCH_OFFSET = 19204;
constexpr size_t ENTRIES_OFFSET = 19208;
constexpr size_t ENTRY_SIZE = 52;
constexpr size_t ENTRY_NAME = 32;
constexpr size_t ENTRY_TEXT = 16;
constexpr size_t MAX_ENTRIES = 10;
constexpr size_t APP_VALUE_OFFSET = 19728;
constexpr size_t SETUP_OFFSET = 12;
// The duel's random state, in the fixed part's spare bytes behind a tag of its own: a restored
// duel goes on drawing what the saved one would have drawn. Images without it (all zero there)
// still restore, keeping the new duel's own state, and readers that know nothing of it skip it.
constexpr size_t RANDOM_TAG_OFFSET = 19732;
constexpr size_t RANDOM_STATE_OFFSET = 19736;
constexpr uint32_t RANDOM_TAG = 0x444E4152; // "RAND" in file order

std::atomic<bool> g_autoSave{false};
std::atomic<int32_t> g_autoSaveCounter{1};

void putNarrow(uint8_t* at, const std::string& text, size_t field)
{
    const size_t n = std::min(text.size(), field - 1);
    std::memcpy(at, text.data(), n);
}

std::string getNarrow(const uint8_t* at, size_t field)
{
    size_t n = 0;
    while (n < field && at[n] != 0) ++n;
    return std::string(reinterpret_cast<const char*>(at), n);
}

// The seat a challenge's local player takes: the first team's first slot, or in a team of two the
// slot that plays on the primary controller (slot 1, as a restored record assigns controllers).
size_t challengeSeatSlot(const CDuelConfig& setup) { return setup.teamSizes[0] == 2 ? 1 : 0; }

// A saved challenge is played again by this machine's local player: the computer seat the player
// takes becomes a local human seat of the primary controller with the player's chosen deck.
void adjustChallengeSeat(CDuelConfig& setup, const ISavedDuelHost& host)
{
    if (!host.IsChallengeActive() || setup.teamCount < 1 || setup.teamSizes[0] < 1) return;
    CDuelPlayerSlot& slot = setup.teams[0].slots[challengeSeatSlot(setup)];
    if (slot.kind != PLAYER_KIND_COMPUTER) return;
    slot.kind = PLAYER_KIND_LOCAL_HUMAN;
    slot.computer = false;
    const int32_t primary = host.PrimaryController();
    slot.localInfo = primary >= 0 ? CPlayerLocalInfo::Create(primary) : nullptr;
    // Without a chosen deck the seat keeps the deck it was saved with.
    if (std::wstring deck = host.PrimaryDeckName(); !deck.empty()) slot.deckName = std::move(deck);
    if (setup.teamSizes[0] == 2) slot.persona = host.ChallengeFirstPersona();
}

} // namespace

// ---- the saved set-up record ---------------------------------------------------------------------

void CDuel::CopySetup(std::vector<uint8_t>& out, const CDuelConfig& setup)
{
    CByteWriter w(out);
    w.I32(CDuelConfig::SAVED_VERSION);
    w.I32(setup.gameType);
    w.I32(setup.setupValueB);
    w.I32(setup.setupValueC);
    w.I32(setup.teamCount);
    for (int8_t size : setup.teamSizes) w.U8(static_cast<uint8_t>(size));
    for (const CDuelTeamRecord& team : setup.teams) {
        w.Utf16(team.name, NAME_FIELD);
        w.I32(team.startingLife);
        w.I32(team.turnFlag);
        for (const CDuelPlayerSlot& slot : team.slots) {
            w.Utf16(slot.name, NAME_FIELD);
            w.I32(slot.localInfo ? slot.localInfo->GetControllerIndex() : -1);
            w.I32(slot.stored.afterLocalInfo);
            w.Utf16(slot.deckName, NAME_FIELD);
            w.I32(slot.playerFlag);
            w.I32(slot.stored.afterPlayerFlag);
            w.I32(slot.kind);
            w.I32(slot.openingHandSize);
            w.Zeros(4); // the deck definition's place: definitions travel in the deck block
            w.Utf16(slot.persona, NAME_FIELD);
            w.I32(slot.stored.afterPersona[0]);
            w.I32(slot.stored.afterPersona[1]);
            w.U8(slot.computer ? 1 : 0);
            w.Zeros(SLOT_TAIL);
        }
        w.Zeros(TEAM_TAIL);
    }
    w.I32(setup.trailingValue);
    w.Zeros(TRAILER_BYTES);
}

bool CDuel::ReadSetup(CDuelConfig& setup, CByteReader& in, const ISavedDuelHost& host)
{
    int32_t first = in.I32();
    int32_t version = FIRST_VERSIONED;
    if (first >= FIRST_VERSIONED) {
        version = first;
        first = in.I32();
    }
    setup.version = version;
    setup.gameType = first;
    setup.setupValueB = in.I32();
    setup.setupValueC = in.I32();
    setup.teamCount = in.I32();
    for (int8_t& size : setup.teamSizes) size = static_cast<int8_t>(in.U8());
    const bool newSlots = version >= 1002;
    for (size_t t = 0; t < setup.teams.size(); ++t) {
        CDuelTeamRecord& team = setup.teams[t];
        team.name = in.Utf16(NAME_FIELD);
        team.startingLife = in.I32();
        team.turnFlag = in.I32();
        for (size_t s = 0; s < team.slots.size(); ++s) {
            CDuelPlayerSlot& slot = team.slots[s];
            slot.name = in.Utf16(NAME_FIELD);
            const int32_t controller = in.I32();
            slot.stored.afterLocalInfo = in.I32();
            slot.deckName = in.Utf16(NAME_FIELD);
            slot.playerFlag = in.I32() != 0 ? 1 : 0;
            slot.stored.afterPlayerFlag = in.I32() != 0 ? 1 : 0;
            slot.kind = in.I32();
            slot.openingHandSize = in.I32();
            in.Skip(4);
            slot.deck = nullptr;
            slot.persona = in.Utf16(NAME_FIELD);
            slot.stored.afterPersona[0] = newSlots ? in.I32() : 0;
            slot.stored.afterPersona[1] = in.I32();
            slot.computer = in.U8() != 0;
            in.Skip(newSlots ? SLOT_TAIL : OLD_SLOT_TAIL);
            // A saved player of a local controller plays on this machine's local controller; in a
            // team of two the partner of slot 1 takes the second controller.
            slot.localInfo = nullptr;
            if (controller >= 0) {
                const bool secondary = setup.teamSizes[t] == 2 && s != 1;
                const int32_t local = secondary ? host.SecondaryController() : host.PrimaryController();
                if (local >= 0) slot.localInfo = CPlayerLocalInfo::Create(local);
            }
        }
        in.Skip(TEAM_TAIL);
    }
    adjustChallengeSeat(setup, host);
    if (version >= 1003) {
        in.Skip(4); // the trailing value stays the record's own
        in.Skip(TRAILER_BYTES);
    }
    return in.Ok();
}

// ---- the deck block ------------------------------------------------------------------------------

int32_t CDuel::WriteDeckBlock(std::vector<uint8_t>& out) const
{
    size_t cards = 0;
    for (const CPlayer* player : m_players) {
        if (const CDeckDefinition* deck = player->GetDeck().get())
            cards += deck->GetMainCards().size() + deck->GetListedCards().size();
    }
    const size_t size = DECK_BLOCK_HEADER + DECK_BLOCK_PLAYER * m_players.size() + DECK_BLOCK_CARD * cards;
    const size_t start = out.size();
    out.reserve(start + size);
    CByteWriter w(out);
    w.U32(DECK_BLOCK_TAG);
    w.U32(1);
    w.U32(static_cast<uint32_t>(size));
    w.Zeros(DECK_BLOCK_HEADER - 12);
    for (const CPlayer* player : m_players) {
        const CDeckDefinition* deck = player->GetDeck().get();
        w.I32(player->GetUniqueId());
        w.U32(deck ? static_cast<uint32_t>(deck->GetMainCards().size()) : 0);
        w.Utf16(deck ? deck->GetName() : std::wstring(), NAME_FIELD);
        w.U32(deck ? static_cast<uint32_t>(deck->GetListedCards().size()) : 0);
        w.Zeros(DECK_BLOCK_PLAYER - 4 - 4 - NAME_FIELD - 4);
        if (!deck) continue;
        for (const auto& [number, entry] : deck->GetMainCards()) {
            (void)number;
            w.Utf16(entry.name, DECK_BLOCK_CARD);
        }
        for (const auto& [number, entry] : deck->GetListedCards()) {
            (void)number;
            w.Utf16(entry.name, DECK_BLOCK_CARD);
        }
    }
    return static_cast<int32_t>(out.size() - start);
}

int32_t CDuel::ReadDeckBlock(CDuelConfig& setup, CByteReader& in, const ISavedDuelHost& host, std::string* why)
{
    const auto fail = [why](const std::string& reason) {
        if (why) *why = reason;
        return -1;
    };
    const size_t start = in.Offset();
    const uint32_t tag = in.U32();
    const uint32_t version = in.U32();
    const uint32_t size = in.U32();
    if (!in.Ok() || tag != DECK_BLOCK_TAG || size < DECK_BLOCK_HEADER || size > in.Size() - start)
        return fail("the deck block's size does not fit it");
    (void)version;
    CByteReader block(in.Here() - 12, size);
    block.Seek(DECK_BLOCK_HEADER);
    const int32_t players = setup.CountPlayers();
    const bool challengeDecks = host.IsChallengeActive() && host.ChallengeSetsUpDecks();
    for (int32_t p = 0; p < players; ++p) {
        const int32_t id = block.I32();
        const uint32_t mainCount = block.U32();
        const std::wstring deckName = block.Utf16(NAME_FIELD);
        const uint32_t extraCount = block.U32();
        block.Skip(DECK_BLOCK_PLAYER - 4 - 4 - NAME_FIELD - 4);
        if (!block.Ok() || static_cast<uint64_t>(mainCount) + extraCount > block.Remaining() / DECK_BLOCK_CARD)
            return fail("the deck block's counts do not fit it");
        std::vector<std::wstring> main, extra;
        for (uint32_t i = 0; i < mainCount; ++i) main.push_back(block.Utf16(DECK_BLOCK_CARD));
        for (uint32_t i = 0; i < extraCount; ++i) extra.push_back(block.Utf16(DECK_BLOCK_CARD));
        const int32_t team = id / 256 - 1;
        const int32_t slotIndex = id % 256 - 1;
        // A deck for a seat nobody takes would be left out of the game with its cards.
        if (team < 0 || team >= setup.teamCount || team >= CDuelConfig::MAX_TEAMS || slotIndex < 0 ||
            slotIndex >= setup.teamSizes[static_cast<size_t>(team)] || slotIndex >= CDuelConfig::MAX_TEAM_SIZE)
            return fail("the deck block holds the deck \"" + qv_WStrToUtf8(deckName) + "\" of player " +
                        std::to_string(id) + ", a seat the set-up does not have");
        CDuelPlayerSlot& slot = setup.teams[static_cast<size_t>(team)].slots[static_cast<size_t>(slotIndex)];
        slot.deck = nullptr;
        // A challenge that brings its own decks gives them to its human seats, and to every seat of
        // a team of two when the teams differ in size.
        if (challengeDecks &&
            (slot.kind == PLAYER_KIND_LOCAL_HUMAN || (setup.teamSizes[static_cast<size_t>(team)] == 2 && !setup.AreTeamSizesEqual())))
            continue;
        // An unknown deck name still gets a definition of that name holding the listed cards; a
        // known one brings its data set, settings, texts and personality.
        std::shared_ptr<CDeckDefinition> named = CDeckTable::Instance().FindDeck(deckName);
        auto deck = std::make_shared<CDeckDefinition>(deckName, false, named ? named->GetVersion() : 1,
                                                      named ? named->GetDataSetName() : std::wstring());
        if (named) deck->CopySettingsFrom(*named);
        for (const std::wstring& name : main) deck->AddCardName(-1, name);
        for (const std::wstring& name : extra) deck->AddCard(name);
        slot.deck = std::move(deck);
    }
    in.Seek(start + size);
    return static_cast<int32_t>(size);
}

// ---- the image -------------------------------------------------------------------------------------

int32_t CDuel::BuildSaveBuffer(std::vector<uint8_t>& image)
{
    ISavedDuelHost& host = *m_services.saves;
    image.assign(SAVE_FIXED_SIZE, 0);
    qv_Bytes_Put32(image.data(), SAVE_SIGNATURE);
    qv_Bytes_Put32(image.data() + 4, SAVE_FIXED_SIZE);
    qv_Bytes_Put32(image.data() + 8, SAVE_VERSION);
    std::vector<uint8_t> setup;
    CopySetup(setup, m_config);
    std::memcpy(image.data() + SETUP_OFFSET, setup.data(), std::min(setup.size(), size_t{CDuelConfig::STORED_SIZE}));
    int32_t campaign = -1, match = -1;
    if (host.GetCurrentMatch(campaign, match)) {
        qv_Bytes_Put32(image.data() + CAMPAIGN_OFFSET, static_cast<uint32_t>(campaign + 1));
        qv_Bytes_Put32(image.data() + MATCH_OFFSET, static_cast<uint32_t>(match + 1));
    }
    // More entries than the image holds are saved as none.
    const std::vector<SavedAppEntry> entries = host.GetAppEntries();
    if (entries.size() <= MAX_ENTRIES) {
        for (size_t i = 0; i < entries.size(); ++i) {
            uint8_t* at = image.data() + ENTRIES_OFFSET + i * ENTRY_SIZE;
            putNarrow(at, entries[i].name, ENTRY_NAME);
            putNarrow(at + ENTRY_NAME, entries[i].text, ENTRY_TEXT);
            qv_Bytes_Put32(at + ENTRY_NAME + ENTRY_TEXT, static_cast<uint32_t>(entries[i].value));
        }
    }
    qv_Bytes_Put32(image.data() + APP_VALUE_OFFSET, static_cast<uint32_t>(host.GetAppValue()));
    qv_Bytes_Put32(image.data() + RANDOM_TAG_OFFSET, RANDOM_TAG);
    qv_Bytes_Put32(image.data() + RANDOM_STATE_OFFSET, GetRandomState());
    WriteDeckBlock(image);
    uint32_t size = 0;
    int32_t count = 0;
    const uint8_t* stream = m_undo.Serialise(-1, size, count, 1);
    if (stream) image.insert(image.end(), stream, stream + size);
    return 0;
}

int32_t CDuel::WriteSaveFile(const std::string& nameFormat, int32_t number)
{
    ISavedDuelHost& host = *m_services.saves;
    // A name without the number's place is written as it is.
    std::string name = nameFormat;
    if (nameFormat.find('%') != std::string::npos &&
        !qv_File_FindNumberedWith(nameFormat, number, name,
                                  [&host](const std::string& candidate) { return qv_File_Exists(host.SaveFilePath(candidate)); }))
        return -1;
    const std::string path = host.SaveFilePath(name);
    // The folder of a numbered save ("AutoSaves") is made on first use.
    const size_t slash = path.find_last_of('/');
    if (slash != std::string::npos && slash > 0 && !qv_FolderExists(path.substr(0, slash))) qv_MakeFolder(path.substr(0, slash));
    std::vector<uint8_t> image;
    BuildSaveBuffer(image);
    return qv_File_WriteAtomic(path, image.data(), image.size()) == 0 ? 0 : -1;
}

void CDuel::SetAutoSaveEnabled(bool on) { g_autoSave = on; }
bool CDuel::IsAutoSaveEnabled() { return g_autoSave; }
int32_t CDuel::GetAutoSaveCounter() { return g_autoSaveCounter; }

void CDuel::AutoSave()
{
    if (!g_autoSave || !IsMainDuel()) return;
    WriteSaveFile(AUTOSAVE_NAME, g_autoSaveCounter);
    ++g_autoSaveCounter;
}

namespace {

struct ImageBlock {
    uint32_t tag = 0;
    size_t offset = 0;
    size_t size = 0;
};

// The blocks after the fixed part, every size checked against the bytes: -1 (and the reason) for
// an image that is broken or holds a block of another kind.
int32_t walkBlocks(const uint8_t* image, size_t size, std::vector<ImageBlock>& blocks, std::string& why)
{
    size_t at = CDuel::SAVE_FIXED_SIZE;
    while (at < size) {
        if (size - at < 12) {
            why = "a block header runs past the end of the image";
            return -1;
        }
        ImageBlock block;
        block.tag = qv_Bytes_Get32(image + at);
        block.offset = at;
        block.size = qv_Bytes_Get32(image + at + 8);
        if (block.tag != CDuel::DECK_BLOCK_TAG && block.tag != CUndoBuffer::STREAM_SIGNATURE) {
            why = "a block of unknown kind";
            return -1;
        }
        // A size of 0 would read the same block for ever.
        const size_t least = block.tag == CDuel::DECK_BLOCK_TAG ? CDuel::DECK_BLOCK_HEADER : CUndoBuffer::STREAM_HEADER_SIZE;
        if (block.size < least || block.size > size - at) {
            why = "a block's size does not fit the image";
            return -1;
        }
        blocks.push_back(block);
        at += block.size;
    }
    return 0;
}

// Every card a saved deck holds must be in this data: the history names the objects made from
// them, so a deck with a card left out would replay onto the wrong objects. False with the list
// of the cards that are not (each named once).
bool missingCards(const CDuelConfig& setup, std::string& error)
{
    CDataLoader* loader = CDataLoader::Instance();
    if (!loader) return true;
    std::vector<std::wstring> missing;
    for (int32_t t = 0; t < setup.teamCount && t < CDuelConfig::MAX_TEAMS; ++t) {
        for (int32_t k = 0; k < setup.teamSizes[static_cast<size_t>(t)] && k < CDuelConfig::MAX_TEAM_SIZE; ++k) {
            const CDeckDefinition* deck = setup.teams[static_cast<size_t>(t)].slots[static_cast<size_t>(k)].deck.get();
            if (!deck) continue;
            const auto check = [&](const std::wstring& name) {
                const std::wstring base = ParseCardNameMarkers(name).baseName;
                if (loader->GetCard(base, CARD_LOAD_FULL)) return;
                if (std::find(missing.begin(), missing.end(), base) == missing.end()) missing.push_back(base);
            };
            for (const auto& card : deck->GetMainCards()) check(card.second.name);
            for (const auto& card : deck->GetListedCards()) check(card.second.name);
        }
    }
    if (missing.empty()) return true;
    error = "the save holds cards this data lacks:";
    for (size_t i = 0; i < missing.size(); ++i) error += (i ? ", " : " ") + qv_WStrToUtf8(missing[i]);
    return false;
}

} // namespace

int32_t CDuel::RestoreFromSaveBuffer(const uint8_t* image, size_t size, ISavedDuelHost& host, std::string* why)
{
    std::string reason;
    std::string& error = why ? *why : reason;
    CDuelConfig setup;
    setup.Clear();
    if (!image || size < 4 || qv_Bytes_Get32(image) != SAVE_SIGNATURE) {
        error = "not a saved duel";
        return 0;
    }
    if (size < SAVE_FIXED_SIZE || qv_Bytes_Get32(image + 4) != SAVE_FIXED_SIZE) {
        error = "the image is shorter than its fixed part";
        return -1;
    }
    // A newer writer may have moved or added fields this reader would take for others.
    const uint32_t imageVersion = qv_Bytes_Get32(image + 8);
    if (imageVersion > SAVE_VERSION) {
        error = "the image is of version " + std::to_string(imageVersion) + "; this program reads versions up to " +
                std::to_string(SAVE_VERSION);
        return -1;
    }
    const bool oldVersion = imageVersion < SAVE_VERSION;
    CByteReader setupReader(image + SETUP_OFFSET, CDuelConfig::STORED_SIZE);
    if (!ReadSetup(setup, setupReader, host)) {
        error = "the set-up record is cut short";
        return -1;
    }
    if (setup.version > CDuelConfig::SAVED_VERSION) {
        error = "the set-up record is of version " + std::to_string(setup.version) +
                "; this program reads versions up to " + std::to_string(CDuelConfig::SAVED_VERSION);
        return -1;
    }
    const int32_t campaign = static_cast<int32_t>(qv_Bytes_Get32(image + CAMPAIGN_OFFSET));
    const int32_t match = static_cast<int32_t>(qv_Bytes_Get32(image + MATCH_OFFSET));
    std::vector<SavedAppEntry> entries;
    for (size_t i = 0; i < MAX_ENTRIES; ++i) {
        const uint8_t* at = image + ENTRIES_OFFSET + i * ENTRY_SIZE;
        SavedAppEntry entry;
        entry.name = getNarrow(at, ENTRY_NAME);
        if (entry.name.empty()) break;
        entry.text = getNarrow(at + ENTRY_NAME, ENTRY_TEXT);
        entry.value = static_cast<int32_t>(qv_Bytes_Get32(at + ENTRY_NAME + ENTRY_TEXT));
        entries.push_back(entry);
    }
    const int32_t appValue = static_cast<int32_t>(qv_Bytes_Get32(image + APP_VALUE_OFFSET));
    const bool hasRandomState = qv_Bytes_Get32(image + RANDOM_TAG_OFFSET) == RANDOM_TAG;
    const uint32_t randomState = qv_Bytes_Get32(image + RANDOM_STATE_OFFSET);

    // Everything is checked before the running duel is touched: the blocks, the deck block's
    // counts and the stream's records. A stream needs a duel built by a deck block before it.
    std::vector<ImageBlock> blocks;
    if (walkBlocks(image, size, blocks, error) != 0) return -1;
    bool haveDecks = false;
    bool haveStream = false;
    for (const ImageBlock& block : blocks) {
        if (block.tag == DECK_BLOCK_TAG) {
            CByteReader reader(image + block.offset, block.size);
            if (ReadDeckBlock(setup, reader, host, &error) < 0) return -1;
            haveDecks = true;
        } else {
            if (!haveDecks) {
                error = "an undo stream without a duel to load it into";
                return -1;
            }
            std::string streamError;
            if (!CUndoBuffer::CheckStream(image + block.offset, block.size, streamError)) {
                error = "the undo stream: " + streamError;
                return -1;
            }
            // A game goes on only from a history that holds its start: without it the restored
            // duel would stand at a turn 1 that was never dealt.
            const int32_t records = static_cast<int32_t>(qv_Bytes_Get32(image + block.offset + 12));
            const int32_t position = std::clamp(static_cast<int32_t>(qv_Bytes_Get32(image + block.offset + 16)), 0, records);
            const int32_t start = CUndoBuffer::FindStreamRecord(image + block.offset, block.size, UNDO_DUEL_START);
            if (start < 0 || start >= position) {
                error = "the undo stream holds " + std::to_string(records) + (records == 1 ? " record" : " records") +
                        " and no start of play before its position " + std::to_string(position) +
                        ": there is no game to go on with";
                return -1;
            }
            haveStream = true;
        }
    }
    if (!haveDecks || !haveStream) {
        error = std::string(haveDecks ? "the image ends after its deck block: the undo stream is missing"
                                      : "the image ends after its fixed part: the deck block and the undo stream are missing");
        return -1;
    }
    if (!setup.Validate(error)) return -1;
    if (!missingCards(setup, error)) return -1;
    if (!host.AcceptsRestore(setup, entries, error)) return -1;

    // A restore refused from here on leaves the application's entries as they were.
    const std::vector<SavedAppEntry> entriesBefore = host.GetAppEntries();
    const int32_t appValueBefore = host.GetAppValue();
    const auto refused = [&] {
        host.SetAppEntries(entriesBefore);
        host.SetAppValue(appValueBefore);
    };
    host.SetAppEntries(entries);
    host.SetAppValue(appValue);
    CDuel* duel = nullptr;
    for (const ImageBlock& block : blocks) {
        if (block.tag == DECK_BLOCK_TAG) {
            host.DisableTutorialLockstep();
            if (const int32_t flow = RestoredGameFlowType(setup, campaign, match, host); flow >= 0) host.SetGameFlowType(flow);
            if (setup.gameType == GAME_TYPE_TWO_HEADED) host.AssignControlSlots();
            duel = host.InitDuelPresentation(setup);
            if (!duel) {
                const std::string cause = host.GetBuildError();
                error = "no duel could be built from the set-up record" + (cause.empty() ? std::string() : ": " + cause);
                refused();
                return -1;
            }
            duel->WaitUntilReady();
            continue;
        }
        CUndoBuffer& undo = duel->GetUndoBuffer();
        undo.SetOldVersionSwitch(oldVersion);
        // A save is the whole game: a history that names what this data lacks would go on
        // without it (a card left out of its library, a token never made), so it is refused.
        undo.SetStrictReferences(true);
        uint32_t readOffset = 0;
        int32_t readCount = 0;
        int32_t saved = 0;
        const bool loaded = undo.LoadStream(image + block.offset, block.size, readOffset, readCount, nullptr, &saved);
        undo.SetStrictReferences(false);
        undo.SetOldVersionSwitch(false);
        if (!loaded) {
            error = "the undo stream: " + undo.GetStreamError();
            host.DropRestoredDuel();
            refused();
            return -1;
        }
        undo.MoveTo(saved);
        undo.Resume(true);
        if (hasRandomState) duel->SetRandomState(randomState);
        duel->CountAction();
        duel->restoreChallengeHands(host);
    }
    // A lesson the restored duel plays under goes on without its lock-step.
    if (duel && duel->IsMainDuel()) duel->GetServices().tutorial->OnDuelRestored();
    return 0;
}

int32_t CDuel::RestoredGameFlowType(const CDuelConfig& setup, int32_t campaign, int32_t match, ISavedDuelHost& host)
{
    if (campaign == 0 || match == 0) {
        if (host.IsChallengeActive()) return -1; // the challenge keeps the flow it set
        if (setup.gameType == GAME_TYPE_TWO_HEADED) return 6;
        if (setup.gameType == GAME_TYPE_PLANAR) return 11;
        return host.IsEffectsViewerActive() ? 10 : 5;
    }
    const int32_t matchType = host.StartMatch(campaign - 1, match - 1);
    if (setup.gameType == GAME_TYPE_TWO_HEADED) return setup.AreTeamSizesEqual() ? 3 : 4;
    if (setup.gameType == GAME_TYPE_PLANAR) return 11;
    return matchType >= 0 ? matchType : 2;
}

// A challenge that keeps the history shuffles the libraries it did not set up, and records the
// hands it did set up, as if they had been drawn.
void CDuel::restoreChallengeHands(ISavedDuelHost& host)
{
    if (!host.IsChallengeActive() || !host.ChallengeKeepsHistory()) return;
    for (CPlayer* player : m_players) {
        if (!host.ChallengeSetsUpDecks()) {
            if (host.ChallengeShuffleSetting() > 0) player->ShuffleLibrary(true, true);
            continue;
        }
        for (CObject* card : player->GetHand()) {
            UndoZoneChange move;
            move.object = card;
            move.fromZone = ZONE_LIBRARY;
            move.fromPlayer = player;
            move.toZone = ZONE_HAND;
            move.toPlayer = player;
            move.positionA = -1;
            move.positionB = -1;
            move.timestamp = card->GetZoneChangeStamp();
            move.oldRevealMask = static_cast<int16_t>(card->GetVisibility());
            move.revealMask = static_cast<int16_t>(card->GetVisibility());
            m_undo.RecordZoneChange(true, move);
            m_undo.RecordZoneChange(false, move);
        }
    }
}

// ---- files -----------------------------------------------------------------------------------------

bool CDuel::LoadSaveFile(const std::string& name, ISavedDuelHost& host, std::string* why)
{
    std::string reason;
    std::string& error = why ? *why : reason;
    error.clear();
    std::vector<uint8_t> data;
    if (name.find(PROFILE_SAVE_NAME) != std::string::npos && host.ReadRemoteFile(name, data)) {
        host.SetRestoring(true);
        std::string remote;
        const int32_t result = RestoreFromSaveBuffer(data.data(), data.size(), host, &remote);
        host.SetRestoring(false);
        // A remote file that is not a saved duel ends the load; a refused one gives way to the
        // machine's file of the name.
        if (result == 0) {
            if (remote.empty()) return true;
            error = "the remote save " + name + " cannot be restored: " + remote;
            return false;
        }
    }
    // The machine's own saves first, then the game's data folders (test scenes ship there).
    const std::string own = host.SaveFilePath(name);
    std::string path = own;
    if (!qv_File_Exists(path) && !qv_FileSystem_ResolveDataPath(name, path)) {
        error = "there is no save " + own + " nor " + name + " in the game's data";
        return false;
    }
    data.clear();
    std::string cause;
    if (!qv_File_ReadAll(path, data, QV_FILE_LOAD_MAX, cause)) {
        error = "the save " + path + " cannot be read: " + cause;
        return false;
    }
    host.SetRestoring(true);
    std::string refusal;
    const int32_t result = RestoreFromSaveBuffer(data.data(), data.size(), host, &refusal);
    host.SetRestoring(false);
    // A file that is not a saved duel restores nothing, though the image reader answers 0 for it.
    if (result == 0 && refusal.empty()) return true;
    error = "the save " + path + " cannot be restored: " + (refusal.empty() ? std::string("no duel in it") : refusal);
    return false;
}

bool CDuel::LoadQuickSave(ISavedDuelHost& host, std::string* why)
{
    host.ClearInput();
    return LoadSaveFile(QUICKSAVE_NAME, host, why);
}

bool CDuel::LoadSFXViewerQuickSave(ISavedDuelHost& host, std::string* why)
{
    host.ClearInput();
    return LoadSaveFile(SFX_VIEWER_SAVE_NAME, host, why);
}

bool CDuel::LoadGraphicalTestScene(ISavedDuelHost& host, std::string* why)
{
    host.ClearInput();
    return LoadSaveFile(TEST_SCENE_NAME, host, why);
}

// ---- the headless host -----------------------------------------------------------------------------

std::string CHeadlessSavedDuelHost::SaveFilePath(const std::string& name) const
{
    std::string relative = name;
    std::replace(relative.begin(), relative.end(), '\\', '/');
    while (!relative.empty() && relative.front() == '/') relative.erase(relative.begin());
    return folder.empty() ? relative : folder + "/" + relative;
}

} // namespace VOR

/*
 * Runs two small state machines, one step per frame, that pass deck archives between members of a
 * network game. The participant sequence gathers local archives, offers them, counts the answers
 * and sends each wanted file to one requester at a time. On the host a second sequence hands out
 * the turns, then orders the common reload. The two meet in shared members: OnMessage and
 * OnDataBlock only set states, flags, counts and lists, and the next step acts on them. State 0 is
 * idle in both, and the host walk begins when a caller sets its state to 1.
 */
#include "game/network/DeckArchiveExchange.h"

#include "engine/data/Wad.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace NET {

namespace {

DeckArchiveExchange* g_exchange = nullptr;

std::string Upper(std::string text)
{
    // std::toupper is undefined for negative values, hence the unsigned char. One byte gives one
    // byte, so positions found in the result also fit the original text; ArchiveNameOf relies on
    // that.
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

void PutU32(std::vector<uint8_t>& bytes, size_t at, uint32_t v)
{
    // Lowest byte first whatever the machine's own order: 0x12345678 is stored as 78 56 34 12.
    for (size_t i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

uint32_t GetU32(const std::vector<uint8_t>& bytes, size_t at)
{
    uint32_t v = 0;
    // Widened to unsigned before the shift: a plain byte would promote to int, and a top byte of
    // 0x80 or more would reach its sign bit.
    for (size_t i = 0; i < 4; ++i) v |= static_cast<uint32_t>(bytes[at + i]) << (8 * i);
    return v;
}

} // namespace

DeckArchiveExchange::DeckArchiveExchange(IDeckArchiveLink& link, DeckArchiveHooks hooks)
    : m_link(link), m_hooks(std::move(hooks)), m_folder(DefaultArchiveFolder())
{
    // The newest exchange becomes the one Instance returns.
    g_exchange = this;
}

DeckArchiveExchange::~DeckArchiveExchange()
{
    // Cleared only while it still points here, so destroying an older exchange leaves a newer one
    // registered.
    if (g_exchange == this) g_exchange = nullptr;
}

DeckArchiveExchange* DeckArchiveExchange::Instance() { return g_exchange; }

std::string DeckArchiveExchange::DefaultArchiveFolder()
{
    const char* xdg = std::getenv("XDG_DATA_HOME");
    std::filesystem::path base;
    if (xdg && xdg[0] == '/') {
        base = xdg;
    } else {
        const char* home = std::getenv("HOME");
        // With HOME unset or relative as well, the base becomes /tmp/.local/share, so the result
        // is an absolute path in either case.
        base = std::filesystem::path(home && home[0] == '/' ? home : "/tmp") / ".local" / "share";
    }
    return (base / "Brannoc" / "DATA_DECKS").string();
}

int32_t DeckArchiveExchange::MountReceivedArchives(const std::string& folder, std::vector<std::string>* reports)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    if (folder.empty() || !fs::is_directory(folder, ec)) return 0;
    std::vector<std::string> names;
    // The error code overloads do not throw. An error while walking ends the loop, and the names
    // gathered so far are still mounted.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        // A separate code, so one entry whose type cannot be read is skipped without ending the
        // walk.
        std::error_code kind;
        if (it->is_regular_file(kind)) names.push_back(it->path().filename().string());
    }
    // Name order, so the same folder mounts the same way on every start.
    std::sort(names.begin(), names.end());
    int32_t mounted = 0;
    for (const std::string& name : names) {
        // A temporary of an unfinished write, or anything else that is no archive, is left alone.
        std::string upper = name;
        for (char& c : upper) c = char(std::toupper(static_cast<unsigned char>(c)));
        if (upper.size() < 4 || upper.compare(upper.size() - 4, 4, ".WAD") != 0) continue;
        const std::string path = (fs::path(folder) / name).string();
        if (!IsSafeArchiveName(name)) {
            if (reports) reports->push_back(path + ": not a plain archive name, not mounted");
            continue;
        }
        if (qv_FileSystem_IsWadMounted(path)) continue;
        const int result = qv_FileSystem_MountWad(path, 0, "#DATA");
        // Result 38 is neither counted nor reported; other nonzero results leave a line in
        // reports.
        if (result == 0) ++mounted;
        else if (result != 38 && reports) reports->push_back(path + ": the archive was refused, not mounted");
    }
    return mounted;
}

void DeckArchiveExchange::Report(const std::string& line)
{
    if (m_hooks.report) m_hooks.report(line);
}

// The reply count, done count and block buffer are not touched here because states 2, 4 (host) and
// 6 set them before use. Emptying m_expectedFrom means a block still due from an earlier game is
// refused.
void DeckArchiveExchange::Reset()
{
    m_entries.clear();
    m_state = 0;
    m_hostState = 0;
    m_entryIndex = -1;
    m_memberIndex = -1;
    m_blockReceived = false;
    m_memberFinished = false;
    m_hostCursor = 0;
    m_hostTurns.clear();
    m_expectedFrom.clear();
}

// ---- sending --------------------------------------------------------------------------------------

void DeckArchiveExchange::SendSmall(int32_t message, DeckArchiveMember to)
{
    m_link.Send(message, to, std::vector<uint8_t>(DeckArchiveMessageLength(message), 0));
}

void DeckArchiveExchange::SendUidMessage(int32_t message, int32_t uid, uint8_t flag)
{
    // Layout of offer and reply: bytes 0-3 for the message layer, 4-7 the uid, 8 the flag, 9-11
    // zero. In a reply flag 1 means the deck is needed; the receiver of an offer does not read the
    // flag.
    std::vector<uint8_t> bytes(12, 0);
    PutU32(bytes, 4, static_cast<uint32_t>(uid));
    bytes[8] = flag;
    m_link.Send(message, IDeckArchiveLink::ALL_OTHERS, bytes);
}

// ---- archives of the local profiles ---------------------------------------------------------------

std::string DeckArchiveExchange::ArchiveNameOf(const std::string& dataPath)
{
    // Matched on the data-path form, whatever case the mount table gives.
    const std::string upper = Upper(dataPath);
    // For "DATA_DECKS\PACK\DECKS\X.XML" the root is 11 characters long, "\DECKS\" is found at 15,
    // and the 4 characters between give "PACK.WAD". The pack keeps the case of dataPath. Without a
    // "\DECKS\" part the whole rest of the path is taken as the pack.
    const std::string root = "DATA_DECKS\\";
    const size_t at = upper.find(root);
    if (at == std::string::npos) return "";
    const size_t from = at + root.size();
    const size_t decks = upper.find("\\DECKS\\", from);
    const std::string pack = dataPath.substr(from, decks == std::string::npos ? std::string::npos : decks - from);
    return pack.empty() ? "" : pack + ".WAD";
}

void DeckArchiveExchange::CollectLocalDeckArchives()
{
    if (!m_hooks.localDecks) return;
    for (const DeckArchiveLocalDeck& d : m_hooks.localDecks()) {
        // Without a deckKnown hook the deck counts as known here, while OnMessage then answers
        // every offer with "need".
        if (d.uid == -1 || (m_hooks.deckKnown && !m_hooks.deckKnown(d.uid))) continue;
        const std::string dataPath = m_hooks.resolveDeckPath ? m_hooks.resolveDeckPath("\\DECKS\\" + d.fileName) : "";
        const std::string name = ArchiveNameOf(dataPath);
        // A deck of the shipped data lies in no archive: nothing to offer.
        if (name.empty()) continue;
        // Two profiles may use the same deck. Answers are matched by uid alone, so a second entry
        // would collect the same requesters and send them the archive twice.
        if (std::any_of(m_entries.begin(), m_entries.end(), [&](const DeckArchiveEntry& e) { return e.deckUid == d.uid; })) continue;
        m_entries.push_back({name, d.uid, {}});
    }
}

// ---- the participant sequence ---------------------------------------------------------------------

void DeckArchiveExchange::Update()
{
    if (!m_link.InGame()) return;
    // The host walk goes first, so a participant state it sets is acted on in the same frame.
    if (m_link.IsHost()) HostStep();
    Step();
}

void DeckArchiveExchange::Step()
{
    switch (m_state) {
    case 1:
        CollectLocalDeckArchives();
        m_state = 2;
        break;
    case 2:
        // Replies go to all other members, so this count also rises while someone else is
        // offering. It must be zeroed before the first offer goes out.
        m_replyCount = 0;
        for (const DeckArchiveEntry& e : m_entries) SendUidMessage(DECK_ARCHIVE_OFFER, e.deckUid, 1);
        m_state = 3;
        break;
    case 3:
        // One answer per other member for each entry offered.
        if (m_replyCount >= (m_link.MemberCount() - 1) * static_cast<int32_t>(m_entries.size())) m_state = 4;
        break;
    case 4:
        // The index starts at -1, so the first pass selects entry 0. States 5 and 10 come back
        // here for the next entry.
        ++m_entryIndex;
        m_memberIndex = -1;
        m_state = m_entryIndex >= static_cast<int32_t>(m_entries.size()) ? 11 : 5;
        break;
    // An archive nobody asked for is skipped before its file is read.
    case 5: m_state = m_entries[static_cast<size_t>(m_entryIndex)].requesters.empty() ? 4 : 6; break;
    case 6: {
        const DeckArchiveEntry& e = m_entries[static_cast<size_t>(m_entryIndex)];
        std::vector<uint8_t> file;
        if (!m_hooks.readArchive || !m_hooks.readArchive(e.archiveName, file)) {
            // The block is still sent, since each requester has noted that it expects one and
            // state 9 waits for its answer.
            Report("deck archive '" + e.archiveName + "' cannot be read: sent without its bytes");
            file.clear();
        }
        const size_t n = std::min(e.archiveName.size(), DECK_ARCHIVE_MAX_NAME);
        // One length byte, the name, then the file: "PACK.WAD" gives the byte 8, 8 name bytes, and
        // file data from byte 9. The length must fit one byte, hence the cap of 255.
        m_block.assign(1, static_cast<uint8_t>(n));
        m_block.insert(m_block.end(), e.archiveName.begin(), e.archiveName.begin() + static_cast<std::ptrdiff_t>(n));
        m_block.insert(m_block.end(), file.begin(), file.end());
        m_state = 7;
        break;
    }
    case 7:
        ++m_memberIndex;
        m_state = m_memberIndex >= static_cast<int32_t>(m_entries[static_cast<size_t>(m_entryIndex)].requesters.size()) ? 10 : 8;
        break;
    case 8:
        m_link.SendDataBlock(m_entries[static_cast<size_t>(m_entryIndex)].requesters[static_cast<size_t>(m_memberIndex)], DECK_ARCHIVE_BLOCK_TYPE, m_block);
        m_state = 9;
        break;
    case 9:
        // Only one block is under way at a time. The flag is taken back here so that the next
        // requester's wait does not end on this answer.
        if (m_blockReceived) {
            m_blockReceived = false;
            m_state = 7;
        }
        break;
    case 10:
        // clear alone keeps the capacity; shrink_to_fit asks for the archive's memory back before
        // the next entry.
        m_block.clear();
        m_block.shrink_to_fit();
        m_state = 4;
        break;
    case 11:
        m_entryIndex = -1;
        m_memberIndex = -1;
        // The host sets directly what a FINISHED message would set, and its walk sees it on the
        // next frame.
        if (m_link.IsHost()) m_memberFinished = true;
        else SendSmall(DECK_ARCHIVE_FINISHED, IDeckArchiveLink::HOST);
        m_state = 0;
        break;
    case 12:
        if (m_hooks.reloadDecks) m_hooks.reloadDecks();
        // The host counts itself here, as host state 5 waits for the full member count.
        if (m_link.IsHost()) ++m_doneCount;
        else SendSmall(DECK_ARCHIVE_RELOADED, IDeckArchiveLink::HOST);
        m_state = 0;
        break;
    default: break;
    }
}

void DeckArchiveExchange::HostStep()
{
    switch (m_hostState) {
    case 1:
        m_hostTurns = m_link.NetPlayerMembers();
        m_hostCursor = 0;
        m_state = 1; // the host's own turn stands for the first net player
        m_hostState = 2;
        break;
    case 2:
        if (m_memberFinished) {
            m_memberFinished = false;
            m_hostState = 3;
        }
        break;
    case 3:
        // Advancing before use skips index 0, the turn the host took itself. With 3 net players,
        // START goes to indexes 1 and 2, and at 3 the walk moves on.
        ++m_hostCursor;
        if (m_hostCursor < m_hostTurns.size()) {
            SendSmall(DECK_ARCHIVE_START, m_hostTurns[m_hostCursor]);
            m_hostState = 2;
        } else {
            m_hostState = 4;
        }
        break;
    case 4:
        // Zeroed before the reload is ordered: the host's own reload, run by Step after this in
        // the same Update, already adds to the count.
        m_doneCount = 0;
        m_state = 12;
        SendSmall(DECK_ARCHIVE_RELOAD, IDeckArchiveLink::ALL_OTHERS);
        m_hostState = 5;
        break;
    case 5:
        // With 3 members this needs 3: two RELOADED messages and the host's own count.
        if (m_doneCount >= (m_link.InGame() ? m_link.MemberCount() : 0)) m_hostState = 6;
        break;
    case 6: m_hostState = 0; break;
    default: break;
    }
}

// ---- receiving ------------------------------------------------------------------------------------

void DeckArchiveExchange::OnMessage(int32_t message, DeckArchiveMember from, const std::vector<uint8_t>& bytes)
{
    // Must come before the length check, because DeckArchiveMessageLength gives 4 for any number
    // above the reply's.
    if (message < 0 || message >= DECK_ARCHIVE_CLASS_COUNT) return;
    // Guarantees 12 bytes for an offer or reply, so the reads at 4 and 8 below stay in range.
    // Longer messages are accepted.
    if (bytes.size() < DeckArchiveMessageLength(message)) {
        Report("deck archive message " + std::to_string(message) + " too short: ignored");
        return;
    }
    switch (message) {
    case DECK_ARCHIVE_OFFER: {
        const int32_t uid = static_cast<int32_t>(GetU32(bytes, 4));
        const bool known = m_hooks.deckKnown && m_hooks.deckKnown(uid);
        // Noted before the answer goes out, so the block that follows finds its sender in the
        // list. A member is listed once per deck needed from it.
        if (!known) m_expectedFrom.push_back(from);
        SendUidMessage(DECK_ARCHIVE_REPLY, uid, known ? 0 : 1);
        break;
    }
    case DECK_ARCHIVE_REPLY: {
        // Counted before the flag is looked at: a "not needed" answer also counts towards the
        // total state 3 waits for.
        ++m_replyCount;
        if (bytes[8] != 1) break;
        const int32_t uid = static_cast<int32_t>(GetU32(bytes, 4));
        for (DeckArchiveEntry& e : m_entries)
            if (e.deckUid == uid) e.requesters.push_back(from);
        break;
    }
    case DECK_ARCHIVE_RECEIVED: m_blockReceived = true; break;
    case DECK_ARCHIVE_START: m_state = 1; break;
    case DECK_ARCHIVE_FINISHED: m_memberFinished = true; break;
    case DECK_ARCHIVE_RELOAD: m_state = 12; break;
    case DECK_ARCHIVE_RELOADED: ++m_doneCount; break;
    default: break;
    }
}

void DeckArchiveExchange::OnDataBlock(DeckArchiveMember from, int32_t blockType, const std::vector<uint8_t>& block)
{
    if (blockType != DECK_ARCHIVE_BLOCK_TYPE) return;
    auto it = std::find(m_expectedFrom.begin(), m_expectedFrom.end(), from);
    if (it == m_expectedFrom.end()) {
        Report("deck archive block from member " + std::to_string(from) + " that was asked for none: refused");
        return;
    }
    // Removes one occurrence only, so a member that owes two archives can still deliver the
    // second.
    m_expectedFrom.erase(it);
    // Sent before the block is checked or written, so a refused archive does not keep the sender
    // waiting in state 9.
    SendSmall(DECK_ARCHIVE_RECEIVED, from);
    std::string why;
    if (!WriteReceivedDeckArchive(block, &why)) Report("deck archive refused: " + why);
}

bool DeckArchiveExchange::IsSafeArchiveName(const std::string& name)
{
    if (name.empty() || name.size() > DECK_ARCHIVE_MAX_NAME) return false;
    if (name == "." || name == ".." || name.find("..") != std::string::npos) return false;
    for (char c : name) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (c == '/' || c == '\\' || c == ':' || u < 0x20 || u == 0x7F) return false;
    }
    const std::string upper = Upper(name);
    // More than 4 characters, so a bare ".WAD" with no name before it is refused.
    return upper.size() > 4 && upper.compare(upper.size() - 4, 4, ".WAD") == 0;
}

bool DeckArchiveExchange::WriteReceivedDeckArchive(const std::vector<uint8_t>& block, std::string* why)
{
    const auto refuse = [&](const std::string& reason) {
        if (why) *why = reason;
        return false;
    };
    if (block.size() > DECK_ARCHIVE_MAX_BLOCK) return refuse("block of " + std::to_string(block.size()) + " bytes is over 64 MB");
    if (block.empty()) return refuse("empty block");
    const size_t n = block[0];
    // n is 0 to 255, and this check keeps the name and the file offset inside the block. A length
    // of 0 passes here and is refused as an empty name below.
    if (block.size() < n + 1) return refuse("block shorter than its name");
    const std::string name(block.begin() + 1, block.begin() + 1 + static_cast<std::ptrdiff_t>(n));
    if (!IsSafeArchiveName(name)) return refuse("archive name '" + name + "' is not a plain .WAD file name");
    std::error_code ec;
    const std::filesystem::path folder(m_folder);
    std::filesystem::create_directories(folder, ec);
    // The code is tested rather than the return value, which is also false when the folder already
    // exists.
    if (ec) return refuse("archive folder " + m_folder + " cannot be made: " + ec.message());
    const std::filesystem::path target = folder / name;
    // In the same folder as the target, so the rename stays within one file system. The ".part"
    // ending makes MountReceivedArchives pass over a leftover, and trunc overwrites it on the next
    // try.
    const std::filesystem::path temporary = folder / ("." + name + ".part");
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!out) return refuse("cannot create " + temporary.string());
        out.write(reinterpret_cast<const char*>(block.data()) + 1 + n, static_cast<std::streamsize>(block.size() - n - 1));
        // Closed explicitly because buffered bytes may fail only when flushed; the test after it
        // catches that as well as a failed write.
        out.close();
        if (!out) {
            std::filesystem::remove(temporary, ec);
            return refuse("cannot write " + temporary.string());
        }
    }
    // An archive of the same name already in the folder is replaced, and only once the new file is
    // complete.
    std::filesystem::rename(temporary, target, ec);
    if (ec) {
        std::filesystem::remove(temporary, ec);
        return refuse("cannot put " + target.string() + " in place");
    }
    return true;
}

} // namespace NET

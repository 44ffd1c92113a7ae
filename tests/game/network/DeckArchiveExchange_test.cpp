// Two participants in one process over a link of our own that delivers each message and block on
// the next pump: the host offers its pack deck, the client answers, the block arrives, is
// confirmed and written below the client's archive folder, and both reload. Received names and
// sizes that must not be written are refused.
#include "game/network/DeckArchiveExchange.h"

#include "engine/data/FileSystem.h"
#include "engine/data/WadTestKit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>

namespace {

using namespace NET;

// One item in transit. Kind is a message number while block is false and a data block type while
// it is true, so a reader must look at block before using kind.
struct Delivery {
    DeckArchiveMember from, to;
    bool block;
    int32_t kind;
    std::vector<uint8_t> bytes;
};

// Declared ahead because LoopLink keeps a Network reference; the two send bodies use Network's
// members and therefore stand below its definition.
class Network;

// One participant's end of the link. Sending only appends to the shared queue, so an exchange is
// not entered again from inside its own send; the receiver sees the bytes at a later Pump.
class LoopLink : public IDeckArchiveLink {
public:
    LoopLink(Network& net, DeckArchiveMember self, bool host) : m_net(net), m_self(self), m_host(host) {}
    bool Send(int32_t message, DeckArchiveMember to, const std::vector<uint8_t>& bytes) override;
    bool SendDataBlock(DeckArchiveMember to, int32_t type, const std::vector<uint8_t>& block) override;
    int32_t MemberCount() const override { return 2; }
    bool IsHost() const override { return m_host; }
    bool InGame() const override { return true; }
    // These numbers have to match the keys SetUp enters in peers, since Pump looks a receiver up
    // by its member number.
    std::vector<DeckArchiveMember> NetPlayerMembers() const override { return {1, 2}; }

private:
    Network& m_net;
    DeckArchiveMember m_self;
    bool m_host;
};

class Network {
public:
    std::deque<Delivery> queue;
    // Plain pointers to the fixture's exchanges. The lookup in Pump uses operator[], which makes a
    // null entry for an unknown number, so a receiver must be entered before anything is delivered
    // to it.
    std::map<DeckArchiveMember, DeckArchiveExchange*> peers;
    // One line for each delivery in the order handed over, such as "1>2 msg 0" or "1>2 block"; a
    // block's type is left out.
    std::vector<std::string> log;
    void Pump()
    {
        std::deque<Delivery> now;
        // The queue is emptied into a local before the loop. What a receiver sends while handling
        // a delivery lands in the fresh queue and waits for the next Pump, and the loop's
        // iterators stay valid while the queue grows.
        now.swap(queue);
        for (Delivery& d : now) {
            DeckArchiveExchange* to = peers[d.to];
            log.push_back(std::to_string(d.from) + ">" + std::to_string(d.to) + (d.block ? " block" : " msg " + std::to_string(d.kind)));
            if (d.block) to->OnDataBlock(d.from, d.kind, d.bytes);
            else to->OnMessage(d.kind, d.from, d.bytes);
        }
    }
};

bool LoopLink::Send(int32_t message, DeckArchiveMember to, const std::vector<uint8_t>& bytes)
{
    // Walking the peers gives a message to ALL_OTHERS one copy for each receiver. The sender is
    // skipped first, so a host's message to HOST queues nothing.
    for (const auto& [member, peer] : m_net.peers) {
        (void)peer;
        if (member == m_self) continue;
        // HOST resolves to member 1, the number the fixture gives the host's link.
        const bool hit = to == ALL_OTHERS || (to == HOST && member == 1) || to == member;
        if (hit) m_net.queue.push_back({m_self, member, false, message, bytes});
    }
    return true;
}

// The receiver is taken as given: unlike Send, this doesn't spread ALL_OTHERS or turn HOST into a
// member, so the caller must pass a real member number.
bool LoopLink::SendDataBlock(DeckArchiveMember to, int32_t type, const std::vector<uint8_t>& block)
{
    m_net.queue.push_back({m_self, to, true, type, block});
    return true;
}

class DeckArchiveExchangeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp overwrites the X characters in place, so the pattern must be a writable array.
        // Each test gets a folder of its own, and with it an empty archive folder.
        char pattern[] = "/tmp/brannoc_archives_XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        root = pattern;
        net.peers[1] = &host;
        net.peers[2] = &client;
        // Only the paths are handed over; no folder is made here. The refusal test relies on this
        // when it expects a listing with a client folder and no host folder.
        host.SetArchiveFolder((root / "host" / "DATA_DECKS").string());
        client.SetArchiveFolder((root / "client" / "DATA_DECKS").string());
    }
    void TearDown() override { std::filesystem::remove_all(root); }
    // Called from the initialisers of host and client. The lambdas keep this and read the fields
    // only when they run, so a test may still set clientOwnsAll after the exchanges exist.
    DeckArchiveHooks Hooks(bool isHost)
    {
        DeckArchiveHooks h;
        // The host lists uid 901 twice to show that duplicates make one entry, and uid 5 as a deck
        // that resolves outside any pack folder.
        h.localDecks = [isHost] {
            if (!isHost) return std::vector<DeckArchiveLocalDeck>{};
            return std::vector<DeckArchiveLocalDeck>{{901, "EMBER_PACK.XML"}, {901, "EMBER_PACK.XML"}, {5, "SHIPPED.XML"}};
        };
        // The client knows uid 5 but lacks 901 unless clientOwnsAll is set; that one flag decides
        // whether it answers an offer with need.
        h.deckKnown = [this, isHost](int32_t uid) { return isHost || uid == 5 || clientOwnsAll; };
        h.resolveDeckPath = [](const std::string& path) {
            return path == "\\DECKS\\SHIPPED.XML" ? std::string("DATA\\DECKS\\SHIPPED.XML") : "C:\\GAME\\DATA_DECKS\\EMBER_PACK" + path;
        };
        // Six bytes with a zero in the fifth place, so a copy that stopped at a zero byte would
        // fail the comparison with the written file.
        h.readArchive = [](const std::string& name, std::vector<uint8_t>& bytes) {
            if (name != "EMBER_PACK.WAD") return false;
            bytes = {'W', 'A', 'D', '1', 0, 7};
            return true;
        };
        h.reloadDecks = [this, isHost] { ++(isHost ? hostReloads : clientReloads); };
        h.report = [this](const std::string& line) { reports.push_back(line); };
        return h;
    }
    // Pump comes before the updates, so whatever an Update sends is delivered one frame later. An
    // answer takes at least a frame; 40 frames leave ample room for the eight deliveries of a full
    // exchange.
    void Run(int frames)
    {
        for (int i = 0; i < frames; ++i) {
            net.Pump();
            host.Update();
            client.Update();
        }
    }
    // Builds a block as the receiver expects it: a length byte, the name, then the file's content.
    // Block("GOOD.WAD", 3) is 1 + 8 + 3 = 12 bytes and starts with 8. The name must fit the one
    // length byte.
    static std::vector<uint8_t> Block(const std::string& name, size_t fileBytes)
    {
        std::vector<uint8_t> b;
        b.reserve(1 + name.size() + fileBytes);
        b.push_back(static_cast<uint8_t>(name.size()));
        for (char c : name) b.push_back(static_cast<uint8_t>(c));
        b.resize(b.size() + fileBytes, 'x');
        return b;
    }

    std::filesystem::path root;
    Network net;
    bool clientOwnsAll = false;
    int hostReloads = 0, clientReloads = 0;
    std::vector<std::string> reports;
    // Members are built in the order they are declared, so the network and the fields used by the
    // hooks come first, then the links, then the exchanges that are built from the links.
    LoopLink hostLink{net, 1, true};
    LoopLink clientLink{net, 2, false};
    DeckArchiveExchange host{hostLink, Hooks(true)};
    DeckArchiveExchange client{clientLink, Hooks(false)};
};

TEST_F(DeckArchiveExchangeTest, AnArchiveTheClientLacksArrivesBelowItsArchiveFolderAndBothReload)
{
    host.SetHostState(1);
    Run(40);
    ASSERT_EQ(host.Entries().size(), 1u) << "one entry per uid; the shipped deck lies in no archive";
    EXPECT_EQ(host.Entries()[0].archiveName, "EMBER_PACK.WAD");
    EXPECT_EQ(host.Entries()[0].requesters, (std::vector<DeckArchiveMember>{2}));
    const std::filesystem::path written = root / "client" / "DATA_DECKS" / "EMBER_PACK.WAD";
    ASSERT_TRUE(std::filesystem::exists(written));
    std::ifstream in(written, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The length is given because the text holds a zero; without it the string would end after
    // "WAD1".
    EXPECT_EQ(bytes, std::string("WAD1\0\7", 6));
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::current_path() / "EMBER_PACK.WAD")) << "never the working folder";
    EXPECT_EQ(hostReloads, 1);
    EXPECT_EQ(clientReloads, 1);
    EXPECT_EQ(host.HostState(), 0);
    EXPECT_EQ(host.State(), 0);
    EXPECT_EQ(client.State(), 0);
    // The order of what travelled: offer, reply with need, block, received, the client's turn,
    // its finish, the reload and the reloaded.
    const std::vector<std::string> expected = {"1>2 msg 0", "2>1 msg 1", "1>2 block", "2>1 msg 2", "1>2 msg 3", "2>1 msg 4", "1>2 msg 5", "2>1 msg 6"};
    // Comparing the whole log also shows that the remaining frames add nothing: no second offer,
    // block or reload message.
    EXPECT_EQ(net.log, expected);
    EXPECT_TRUE(reports.empty());
}

TEST_F(DeckArchiveExchangeTest, AParticipantOwningEveryDeckAnswersNoNeedAndGetsNoBlock)
{
    clientOwnsAll = true;
    host.SetHostState(1);
    Run(40);
    // The entry itself is still made, because the host offers the deck before it knows who needs
    // it; only the list of requesters stays empty.
    EXPECT_TRUE(host.Entries()[0].requesters.empty());
    for (const std::string& l : net.log) EXPECT_EQ(l.find("block"), std::string::npos) << l;
    EXPECT_FALSE(std::filesystem::exists(root / "client" / "DATA_DECKS" / "EMBER_PACK.WAD"));
    // The client reloads even though nothing was written for it.
    EXPECT_EQ(clientReloads, 1);
}

TEST_F(DeckArchiveExchangeTest, ReceivedBlocksThatMustNotBeWrittenAreRefused)
{
    // A block from a member whose offer was not answered with need: refused, not confirmed.
    client.OnDataBlock(1, DECK_ARCHIVE_BLOCK_TYPE, Block("GOOD.WAD", 3));
    // A confirmation would go through Send and lie in the queue until a Pump, and no Pump has run.
    EXPECT_TRUE(net.queue.empty()) << "no confirmation";
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_FALSE(std::filesystem::exists(root / "client" / "DATA_DECKS" / "GOOD.WAD"));

    // Names and sizes, written straight.
    struct Case {
        std::vector<uint8_t> block;
        bool written;
        const char* what;
    };
    // The content alone is as long as the limit, so the length byte and the seven-letter name take
    // the block 8 bytes over it.
    std::vector<uint8_t> huge = Block("BIG.WAD", DECK_ARCHIVE_MAX_BLOCK);
    // The length byte announces a name of 20 bytes and only two follow.
    std::vector<uint8_t> cut = {20, 'A', 'B'};
    // The last row is the counter-check: a plain name passes, so the refusals above it come from
    // their names and sizes and not from the folder.
    const Case cases[] = {
        {Block("../x.WAD", 3), false, "a parent folder"},
        {Block("a\\b.WAD", 3), false, "a backslash"},
        {Block("a/b.WAD", 3), false, "a slash"},
        {Block("", 3), false, "an empty name"},
        {Block("..WAD", 3), false, "two dots"},
        {Block("DECK.XML", 3), false, "not an archive"},
        {Block("NUL\x01.WAD", 3), false, "a control character"},
        {huge, false, "over 64 MB"},
        {cut, false, "shorter than its name"},
        {{}, false, "empty"},
        {Block("GOOD.WAD", 3), true, "a plain name"},
    };
    // The writer is called directly, past the check for an answered offer in OnDataBlock, so the
    // block's own name and size decide.
    for (const Case& c : cases) {
        std::string why;
        EXPECT_EQ(client.WriteReceivedDeckArchive(c.block, &why), c.written) << c.what << " " << why;
    }
    std::vector<std::string> files;
    // The listing starts at the root, above the archive folder, so a file that climbed out by
    // "../" would show up as client/x.WAD. It is sorted because directory iteration has no fixed
    // order.
    for (const auto& e : std::filesystem::recursive_directory_iterator(root)) files.push_back(std::filesystem::relative(e.path(), root).string());
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{"client", "client/DATA_DECKS", "client/DATA_DECKS/GOOD.WAD"})) << "nothing else, no temporary left";

    // An answer with need allows exactly one block from that member.
    std::vector<uint8_t> offer(12, 0);
    // The client's deckKnown hook knows only uid 5 in this test, so an offer naming 77 is one it
    // answers with need.
    offer[4] = 77;
    offer[8] = 1;
    client.OnMessage(DECK_ARCHIVE_OFFER, 1, offer);
    client.OnDataBlock(1, DECK_ARCHIVE_BLOCK_TYPE, Block("SECOND.WAD", 1));
    // Same sender, same type and an equally plain name: it is refused only because the block
    // before it used up the permission.
    client.OnDataBlock(1, DECK_ARCHIVE_BLOCK_TYPE, Block("THIRD.WAD", 1));
    EXPECT_TRUE(std::filesystem::exists(root / "client" / "DATA_DECKS" / "SECOND.WAD"));
    EXPECT_FALSE(std::filesystem::exists(root / "client" / "DATA_DECKS" / "THIRD.WAD"));
    client.OnMessage(DECK_ARCHIVE_REPLY, 1, std::vector<uint8_t>(3, 0)); // too short: ignored
    EXPECT_EQ(client.ReplyCount(), 0);
}

TEST(DeckArchiveNameTest, TheArchiveIsThePackFolderBelowDataDecks)
{
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"DATA_DECKS\\EMBER\\DECKS\\X.XML", "EMBER.WAD"},
        {"c:\\game\\data_decks\\Thorn\\decks\\Y.XML", "Thorn.WAD"},
        {"DATA\\DECKS\\X.XML", ""},
        {"DATA_DECKS\\\\DECKS\\X.XML", ""},
    };
    // The folder name is found whatever the case of DATA_DECKS and keeps its own spelling, as
    // Thorn shows. A path without DATA_DECKS, or with an empty folder after it, gives an empty
    // name.
    for (const auto& [path, name] : cases) EXPECT_EQ(DeckArchiveExchange::ArchiveNameOf(path), name) << path;
    EXPECT_NE(DeckArchiveExchange::DefaultArchiveFolder().find("Brannoc/DATA_DECKS"), std::string::npos);
}

// The received folder is mounted as a data source: its signed archives' decks are found by the
// deck reload; anything else in it stays out, and a second mount adds nothing.
TEST(DeckArchiveMountTest, ReceivedArchivesBecomeADataSourceOnceAndOthersStayOut)
{
    // Declared before the first pack is made and alive to the end, so packing and mounting both
    // run under it.
    WadTestKit::UseTestKey key;
    char pattern[] = "/tmp/brannoc_received_XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const std::filesystem::path folder = std::filesystem::path(pattern) / "DATA_DECKS";
    std::filesystem::create_directories(folder);
    const auto write = [&](const std::string& name, const std::vector<uint8_t>& bytes) {
        // The stream is a temporary that closes at the end of the statement, so each file is
        // complete before the mount reads it.
        std::ofstream(folder / name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    };
    const std::string deck = "<DECK uid=\"901\"/>";
    write("EMBER_PACK.WAD", WadTestKit::Pack({{"DECKS\\D_EMBER_RECEIVED.XML", WadTestKit::Bytes(deck)}}));
    write("BROKEN.WAD", WadTestKit::Bytes("not an archive at all"));
    // Made like the good archive except that PackBody replaces Pack, so the missing signature is
    // what keeps it out.
    write("UNSIGNED.WAD", WadTestKit::PackBody({{"DECKS\\D_UNSIGNED_RECEIVED.XML", WadTestKit::Bytes(deck)}}));
    // The content is a properly packed archive; the colon in the name is the reason to refuse it.
    write("A:B.WAD", WadTestKit::Pack({{"DECKS\\D_COLON_RECEIVED.XML", WadTestKit::Bytes(deck)}}));
    write(".LATE.WAD.part", WadTestKit::Bytes("half"));
    write("NOTES.TXT", WadTestKit::Bytes("x"));

    std::vector<std::string> reports;
    EXPECT_EQ(DeckArchiveExchange::MountReceivedArchives(folder.string(), &reports), 1);
    std::vector<std::string> found;
    // Every deck planted above ends in _RECEIVED, so a deck from a wrongly mounted archive would
    // be found too, while other mounted decks don't disturb the count.
    qv_FileSystem_FindDataFiles("Decks", "*_RECEIVED.xml", [&](const std::string&, const std::string& name) { found.push_back(name); });
    ASSERT_EQ(found.size(), 1u);
    EXPECT_NE(found[0].find("D_EMBER_RECEIVED"), std::string::npos) << found[0];
    // The broken, the unsigned and the oddly named archive each say why; the rest say nothing.
    ASSERT_EQ(reports.size(), 3u);
    for (const char* name : {"A:B.WAD", "BROKEN.WAD", "UNSIGNED.WAD"}) {
        const bool named = std::any_of(reports.begin(), reports.end(), [&](const std::string& r) { return r.find(name) != std::string::npos; });
        EXPECT_TRUE(named) << name;
    }

    reports.clear();
    // The result counts archives newly mounted by this call, so repeating it gives 0, as do a
    // folder that doesn't exist and an empty path.
    EXPECT_EQ(DeckArchiveExchange::MountReceivedArchives(folder.string(), &reports), 0);
    EXPECT_EQ(DeckArchiveExchange::MountReceivedArchives((folder / "none").string()), 0);
    EXPECT_EQ(DeckArchiveExchange::MountReceivedArchives(""), 0);

    // Unmounted before its file is deleted, so that later tests don't find the deck.
    EXPECT_EQ(qv_Wad_UnmountByName((folder / "EMBER_PACK.WAD").string()), 1);
    std::filesystem::remove_all(pattern);
}

} // namespace

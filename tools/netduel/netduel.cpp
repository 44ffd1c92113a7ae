// netduel: runs one headless peer of a network duel over the local storefront. One terminal
// hosts, another joins; both pass the lobby, the deck exchange and the loading, build the duel
// with the real rules from the set-up the host decided, and print the same set-up digest.
//
//   netduel (--host | --join-first | --lobby <id> | +connect <id>) [--seed <n>]
//           [--storefront <folder>] [--user <file>] [--until-loaded] [--rematch] [--ranked]
//           [--kick] [--hold] [--invite] [--deck <name>] [--name <name>] [--build <text>] [--packs <w0,w1,w2,w3>]
//           [--search <seconds>] [--deadline <seconds>] [--data <folder>] [--autoplay]
//           [--players <2-4>] [--computer-seat] [--takeover] [--mulligans <n>]
//           [--echo-port <port>] [--ping-port <port>] [--answer-last] [--choices <policy>] [--ready]
//           [--chat <line>]... [--chat-raw <part length>]... [--chat-expect <n>] [--chat-ignore-after <n>]
//           [--chat-font <name>] [--chat-reply] [--pace <ms>] [--gather <ms>] [--turn-timer <seconds>]
//           [--corrupt-at <undo position>] [--late-combat-notices <ms>] [--drop-combat-notices <n>]
//
// --late-combat-notices holds this peer's first combat-finished notice that long (its repeats and
// every other notice of that time too, each until the time is up), --drop-combat-notices drops the
// first n of them (the notice's repeat 5 s later is then the one that arrives): a peer whose
// notice is late or lost, for the combat damage passes and the host's drift check that wait on it
// (NOTICES held=<n> dropped=<n> at the end).
// --turn-timer starts the network turn timer with the duel's loading (nothing in a headless duel
// resets it): once it has run out every computer seat finishes its main phases and declarations
// the moment it may, as a seat whose time is up does, and each must still tell its peers.
// --gather sets how long the first message of a burst waits for the rest (the game's 4 ms unless
// given; 0 lets it leave at once).
// --pace sets the transport's pacing window (the game's 4 ms unless given; 0 sends at every frame's flush):
// the messages of a burst of frames share datagrams, a message after a quiet spell leaves at once.
// --corrupt-at (for tests of the resynchronisation) spoils a joiner's history once an autoplayed
// duel's undo position reaches that count: a stray void record is written on top of it, so this
// peer's position runs one past the host's and its hash differs from there on (CORRUPT undo=<n>
// once done). The host notices the disagreement and resynchronises the duel.
// --storefront and --user set BRANNOC_STOREFRONT_DIR and BRANNOC_STOREFRONT_USER (two peers
// share one folder, each with an identity file of its own). --join-first searches until a lobby
// turns up (at most --search seconds, 10 by default) and quick-joins the first that fits;
// --lobby and "+connect <id>" join that lobby directly. The host starts the match once a joiner
// is seated and its deck is known. --until-loaded ends once the duel is loaded on every peer:
// the joiner leaves, the host waits for it and leaves too. --rematch returns both to the lobby
// after the loaded duel (the duel ends by concession) and prepares a rematch with a new seed;
// --ranked plays a ranked match, which leaves instead. --kick makes the host close the joiner's
// seat and kick it instead of starting the match; --hold makes it keep its lobby, never starting
// the match (until its deadline, or until it is killed). --invite makes the host invite its
// storefront friends into its lobby (the lobby's invitation, NetInviteFriend) once a second
// while no joiner is seated. --deck picks the shipped deck (by name),
// --name the participant's name, --build stands for another program build, --packs for another
// content-pack mask (decimal words). --players makes the host's free-for-all one of 2 to 4 seats
// (the host starts once every other seat has its joiner); --computer-seat gives the last seat to
// the host's computer opponent. --autoplay plays the whole duel with every local seat driven by
// the computer opponent and ends on the FINAL line. --takeover turns the AI-takeover setting on: a
// participant who leaves the duel has its seat played by the computer opponent (else the seat
// leaves the duel). Before an autoplayed duel's first turn every human seat decides on its opening
// hand over the network: this machine's as the computer opponent's keep rule says, or --mulligans
// of them and then a keep. --echo-port answers raw UDP datagrams on that port of 127.0.0.1 (its own
// thread) and --ping-port makes 50 round trips to one after the FINAL line: the ping the lockstep's
// request latency is measured against. --choices first|last|random:<seed> is how this machine's
// seats answer their choices of targets: the query's default first candidates, the last ones, or
// candidates drawn from the seed (ANSWERED counts those answered otherwise than by default);
// --answer-last is --choices last. A host given a policy says so in its lobby's data
// (NETDUEL_CHOICES), and then every peer of its duel takes the remote seats' answers from the
// network whatever its own policy (a joiner without one included), so peers of different policies
// stay in step; a joiner given a policy refuses a host without one (exit 2), whose duel would work
// out the joiner's seats' answers by default. --ready makes a joiner say it is ready
// once it is seated (READY), as a lobby menu's ready button does: a host that starts only when
// every player is ready (the menus') waits for it. --chat sends a line of text chat to the other
// players once they are seated in the lobby, as the chat box's send does (at most 256
// characters); --chat-raw sends a "Text Message" whose part header claims that length, with a
// line behind it, as a peer of another build might; both can be repeated and go in the order
// given, one every 300 ms. A peer given any chat option keeps the lobby (the host never starts
// the match) and leaves once it has sent everything and seen --chat-expect text messages;
// --chat-ignore-after ignores a sender once that many of its lines were shown; --chat-font loads
// that font of the menus' folder ("Menus/Fonts/<name>.img" beside the data folder) and chats in
// it, as the chat box's font choice does (each peer measures a line in the font it names when it
// has that font, else in the default font); --chat-reply holds this peer's lines until a line has
// come from another peer, which then knows this peer's participant. Every line goes
// to standard output:
//   MODE <n>                       each change of the network game mode
//   HOST|FIND|JOIN <code>          the connection-status codes of hosting, searching, joining
//   LOBBY <id>                     the host's lobby
//   PORT <port>                    the host's packet socket's bound port (a relay's stands in the
//                                  store with BRANNOC_STOREFRONT_RELAY_PORT); 0 when unknown
//   CLASSES leave=<id> ...         the class ids of the leave, the host change and the resync request
//   DECK <name> uid=<uid> check=<hex>   a participant's deck as this peer knows it
//   CONFIG ...                     the duel's set-up record (layout, teams, lives, start, seed, seats)
//   HANDS <hex> / SETUP <hex>      digests of the opening hands and library orders, and of all
//   LEFT <code> <ms>               the leave's status code and how long it took
//   KICK <seat> <0|1>              the host's kick of the seat's occupant
//   INVITE <n>                     the host's first invitation, to its n storefront friends
//   EVENT <n>                      a game-flow event the network raised
//   END <state> <text key>         an end state the network imposed (this peer then leaves)
//   MULLIGANS <seat>:<taken>/<hand ids> ...   the opening hands once every seat has kept
//   START / ZONES / LOG / RESYNCS / COUNTS / READY / TIME / FINAL   an autoplayed duel: its start, its log,
//                                  the lockstep's counts, the play's wall time and the last line
//   LATENCY / WIRE / SENT / PING   a client's requests until their instructions applied; the game
//                                  messages and datagrams this peer sent, and the bytes of them
//                                  on the wire; every class's messages/bytes sent; the raw UDP echo
//   PACKED messages=<n> data=<bytes> on_wire=<bytes>   the game messages packed without their zero
//                                  bytes (resends included): their data and what it took packed
//   CORRUPT undo=<n> / RESYNC undo=<n> turn=<t> / EXCHANGE ...   the stray record written, each
//                                  entry into mode 9, the resynchronisation's messages and blocks
//   STOOD turn=<t> step=<s> ...    where a duel the deadline stopped stood: its open questions,
//                                  received actions, the host's last gate key, open decisions
//                                  and passes (p, s sticky), each seat's permission bytes
//   NOTICE <key> <name> <ms> ...   a departure's notice, with the seats' kinds and names then
//   CHAT <name>|<text>|<n>         a chat line received as it arrived, shown in n wrapped lines
//   CHATLINE <width> <shown>       each of them: its width in the chat font as the wrap measures
//                                  it (the first with the sender's " [name] "), the text shown
//   CHATDROPPED <bytes>            a text message that added no line (ignored, or refused)
//   CHATIGNORE <slot> / CHATSENT <n> / CHATDONE   an ignore, a line sent to n peers, all done
//   AUTH DROPS ...                 datagrams refused for their authentication code or window
//   WATCHDOG fired=<n> silent_ms=<ms>   the silence watchdogs' firings (a peer silent for 10 s
//                                  while the duel plays is taken as gone), the last one's silence
//   CLASHES passes=<n> waited=<n> longest_ms=<ms>   the combat damage passes the duel finished,
//                                  how many waited for a peer's combat-finished notice, the longest
//   NOTICES held=<n> dropped=<n>   this peer's combat-finished notices held back or dropped
//   RESULT ok|fail <why>
// The exit code is 0 on success, 1 on failure, 2 for a wrong command line, 5 when the network
// ended the game.
#include "ai/AIPersonalityManager.h"
#include "ai/ComputerOpponent.h"
#include "ai/ComputerPlayer.h"
#include "engine/data/FileSystem.h"
#include "engine/data/TextTable.h"
#include "engine/net/DataDist.h"
#include "engine/net/HostMigration.h"
#include "engine/net/MessagePacking.h"
#include "engine/net/SessionLayer.h"
#include "engine/net/SteamProvider.h"
#include "engine/render/FakeGfxDevice.h"
#include "engine/render/Font.h"
#include "engine/render/RenderLock.h"
#include "engine/render/StateCache.h"
#include "engine/render/TextLayout.h"
#include "engine/render/TextureFile.h"
#include "engine/storefront/LocalLobbies.h"
#include "engine/storefront/SteamLobby.h"
#include "engine/storefront/SteamUtility.h"
#include "engine/system/Clock.h"
#include "engine/system/Utf.h"
#include "game/network/NetAnswers.h"
#include "game/network/NetDepartures.h"
#include "game/network/NetDuelSetup.h"
#include "game/network/NetGame.h"
#include "game/network/NetGates.h"
#include "game/network/NetHosting.h"
#include "game/network/NetLobbyData.h"
#include "game/network/NetLobbyScript.h"
#include "game/network/NetLobbySlots.h"
#include "game/network/NetMessages.h"
#include "game/network/NetMulligans.h"
#include "game/network/NetPlayers.h"
#include "game/network/NetRequests.h"
#include "game/network/NetResync.h"
#include "game/network/NetServices.h"
#include "game/network/NetSetupMessages.h"
#include "game/network/NetTextChat.h"
#include "game/network/NetTimers.h"
#include "rules/cards/CardSpec.h"
#include "rules/cards/DataLoader.h"
#include "rules/cards/Deck.h"
#include "rules/duel/Duel.h"
#include "rules/duel/HeadlessGame.h"
#include "rules/duel/Object.h"
#include "rules/duel/Player.h"
#include "rules/duel/QueryPool.h"
#include "rules/duel/ScriptSystem.h"
#include "rules/duel/TargetQuery.h"
#include "rules/duel/TurnStructure.h"
#include "rules/duel/UndoBuffer.h"
#include "tools/DataDir.h"

#include <algorithm>
#include <arpa/inet.h>
#include <array>
#include <atomic>
#include <charconv>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <map>
#include <netinet/in.h>
#include <poll.h>
#include <set>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

struct Options {
    std::string role; // host, first, lobby
    uint64_t lobby = 0;
    uint32_t seed = 1;
    bool untilLoaded = false, rematch = false, ranked = false, kick = false, autoplay = false, computerSeat = false, takeover = false;
    int players = 2; // the host's free-for-all: 2 to 4 seats
    std::wstring deck, name;
    std::string build, data = BRANNOC_DATA_DIR, commandLine;
    std::array<uint32_t, 4> packs = {1, 0, 0, 0};
    uint32_t searchMs = 10000, deadlineMs = 60000;
    int32_t mulligans = -1;              // this machine's seats: that many mulligans, then keep (-1: the keep rule)
    uint16_t echoPort = 0, pingPort = 0; // the raw UDP echo the lockstep's latency is measured against
    // How this machine's seats answer a choice of targets: 0 the query's default (its first
    // candidates), 1 its last ones, 2 candidates drawn by choiceSeed.
    int choices = 0;
    uint32_t choiceSeed = 0;
    bool choicesGiven = false;                   // a policy named on the command line (even "first")
    bool networkChoices = false;                 // the duel's seats' answers travel (this peer's or its host's policy)
    bool ready = false;                          // a joiner says it is ready once seated
    bool hold = false;                           // the host keeps its lobby and never starts the match
    bool invite = false;                         // the host invites its storefront friends while no joiner is seated
    uint32_t rating = 1500;                      // the profile's stored rating of every game type
    uint32_t paceMs = NET::NET_SEND_PACING_MS;   // the transport's pacing window
    uint32_t gatherMs = NET::NET_SEND_GATHER_MS; // how long a burst's first message waits
    uint32_t turnTimer = 0;                      // seconds of the turn timer, started with the duel (0: none)
    int32_t corruptAt = 0;                       // a joiner's history is spoiled at this undo position (0: never)
    uint32_t lateCombatNoticesMs = 0;            // this peer's combat-finished notices wait that long
    uint32_t dropCombatNotices = 0;              // and the first that many are lost
    // Text chat: what to send, in order (a line, or a raw message with the part length given).
    struct ChatItem {
        std::wstring text;
        int32_t rawPart = -1;
    };
    std::vector<ChatItem> chat;
    int32_t chatExpect = -1, chatIgnoreAfter = -1;
    std::string chatFont;
    bool chatReply = false;
    bool Chatting() const { return !chat.empty() || chatExpect >= 0 || chatIgnoreAfter >= 0 || !chatFont.empty() || chatReply; }
};

int usage()
{
    std::fprintf(stderr, "usage: netduel (--host | --join-first | --lobby <id> | +connect <id>) [--seed <n>] [--storefront <folder>] "
                         "[--user <file>] [--until-loaded] [--rematch] [--ranked] [--kick] [--hold] [--invite] [--deck <name>] [--name <name>] "
                         "[--build <text>] [--packs <w0,w1,w2,w3>] [--search <seconds>] [--deadline <seconds>] [--data <folder>] [--autoplay] "
                         "[--players <2-4>] [--computer-seat] [--takeover] [--mulligans <n>] [--echo-port <port>] "
                         "[--ping-port <port>] [--answer-last] [--choices first|last|random:<seed>] [--rating <n>] [--ready] [--chat <line>]... [--chat-raw <part length>]... "
                         "[--chat-expect <n>] [--chat-ignore-after <n>] [--chat-font <name>] [--chat-reply] [--pace <ms>] [--gather <ms>] [--turn-timer <s>] "
                         "[--corrupt-at <undo position>] [--late-combat-notices <ms>] [--drop-combat-notices <n>]\n");
    return 2;
}

template <typename T>
bool parseNumber(const char* text, T& out)
{
    const char* end = text + std::strlen(text);
    const auto [p, ec] = std::from_chars(text, end, out);
    return ec == std::errc() && p == end && p != text;
}

bool parsePacks(const char* text, std::array<uint32_t, 4>& out)
{
    std::string s = text;
    size_t at = 0;
    for (int i = 0; i < 4; ++i) {
        const size_t comma = s.find(',', at);
        const std::string word = s.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
        if (!parseNumber(word.c_str(), out[size_t(i)])) return false;
        if (comma == std::string::npos) return i == 3;
        at = comma + 1;
    }
    return false;
}

std::wstring widen(const std::string& text) { return qv_Utf8ToWStr(text); }

void line(const char* format, ...) __attribute__((format(printf, 1, 2)));
void line(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::vfprintf(stdout, format, args);
    va_end(args);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// The player data of this peer: one profile, the shipped decks, a rating (1500), a pack mask.
class PeerData : public NET::INetPlayerData {
public:
    explicit PeerData(const Options& o) : m_options(o) {}
    bool HasProfile(int32_t localIndex) const override { return localIndex == 0; }
    std::wstring ProfileName(int32_t) const override { return m_options.name; }
    bool IsGuest(int32_t) const override { return false; }
    uint32_t OptionFlagsA(int32_t) const override { return NET::NET_OPTA_AUTO_DAMAGE; }
    bool CombatAnimationDisplayed() const override { return false; }
    bool AvatarEntryOpen(int32_t) const override { return false; }
    int OwnedDeckCount(int32_t) const override { return int(AvailableDeckUids(0, false, -1).size()); }
    std::array<uint32_t, 4> PackMask() const override { return m_options.packs; }
    int32_t CurrentDeckUid(int32_t) const override
    {
        const auto deck = VOR::CDeckTable::Instance().FindDeck(m_options.deck);
        return deck ? deck->GetUid() : -1;
    }
    std::vector<int32_t> AvailableDeckUids(int32_t, bool, int32_t excluded) const override
    {
        std::vector<int32_t> out;
        for (const auto& deck : VOR::CDeckTable::Instance().GetDecks())
            if (!deck->IsPlaneDeck() && deck->GetUid() != excluded && deck->CountMainCards() > 0) out.push_back(deck->GetUid());
        return out;
    }
    int32_t Rating(int32_t, int32_t) const override { return int32_t(m_options.rating); }
    int32_t LocalPlayerNumber(int32_t slot) const override { return slot >= 0 && slot < 8 ? m_numbers[size_t(slot)] : -1; }
    void SetLocalPlayerNumber(int32_t slot, int32_t number) override
    {
        if (slot >= 0 && slot < 8) m_numbers[size_t(slot)] = number;
    }

private:
    const Options& m_options;
    std::array<int32_t, 8> m_numbers = {0, -1, -1, -1, -1, -1, -1, -1};
};

uint64_t fnv(uint64_t h, const std::string& text)
{
    for (unsigned char c : text) {
        h ^= c;
        h *= 1099511628211ull;
    }
    return h;
}

std::string hex(const uint8_t* bytes, size_t n)
{
    std::string out;
    char b[3];
    for (size_t i = 0; i < n; ++i) {
        std::snprintf(b, sizeof b, "%02x", bytes[i]);
        out += b;
    }
    return out;
}

std::string describeConfig(const VOR::CDuelConfig& c, uint32_t seed)
{
    std::string out = "layout=" + std::to_string(c.gameType) + " teams=" + std::to_string(c.teamCount) + " sizes=";
    for (int i = 0; i < 4; ++i) out += std::to_string(c.teamSizes[size_t(i)]) + (i < 3 ? "," : "");
    out += " lives=";
    for (int t = 0; t < c.teamCount && t < 4; ++t) out += std::to_string(c.teams[size_t(t)].startingLife) + (t + 1 < c.teamCount ? "," : "");
    out += " start=" + std::to_string(c.StartingTeam()) + " seed=" + std::to_string(seed) + " seats=";
    for (int t = 0; t < c.teamCount && t < 4; ++t)
        for (int k = 0; k < c.teamSizes[size_t(t)] && k < 4; ++k) {
            const VOR::CDuelPlayerSlot& s = c.teams[size_t(t)].slots[size_t(k)];
            out += qv_WStrToUtf8(s.name) + ":" + qv_WStrToUtf8(s.deckName) + (t + 1 < c.teamCount ? "|" : "");
        }
    return out;
}

std::string cardName(const VOR::CObject* o)
{
    const VOR::CCardSpec* spec = o ? o->GetSpec() : nullptr;
    return spec ? spec->GetCardName() : std::string("?");
}

struct Peer {
    Options options;
    VOR::CHeadlessGame game;
    bool loadAsked = false, loaded = false, playing = false, started = false, rematched = false, readied = false;
    int32_t kickedSeat = -1;
    int32_t lastMode = -1;
    std::set<std::string> decksShown, seatsShown, detailsShown;
    uint32_t seatedAt = 0;
    uint32_t invitedAt = 0;
    bool invited = false;
    size_t chatSent = 0;
    uint32_t chatSentAt = 0;
    int32_t chatSeen = 0;
    std::map<int32_t, int32_t> chatShownFrom; // lines shown, by the sender's lobby slot
};

Peer* g_peer = nullptr;

// A change of the network game mode, printed once.
void showMode(Peer& p)
{
    if (NET::NetGetGameMode() != p.lastMode) {
        p.lastMode = NET::NetGetGameMode();
        line("MODE %d", p.lastMode);
    }
}

// --late-combat-notices / --drop-combat-notices: this peer's combat-finished notices on their
// way out, held until their time or dropped.
struct HeldNotice {
    uint32_t dueMs;
    int classIndex, toMember;
    std::vector<uint8_t> message;
};
struct NoticeDelay {
    std::function<void(int, int, const std::vector<uint8_t>&)> send; // the game's own sender
    std::vector<HeldNotice> held;
    uint32_t delayMs = 0, toDrop = 0, heldCount = 0, dropped = 0;
    uint32_t holdUntil = 0; // the end of the time the first notice opened
    bool installed = false, holding = false;
} g_notices;

bool IsCombatNotice(int classIndex, const std::vector<uint8_t>& message)
{
    NET::NetCombatGateRecord r;
    return classIndex == NET::NET_MSG_COMBAT_GATE && message.size() > 4 && NET::NetReadCombatGate(message.data() + 4, message.size() - 4, r) &&
           (r.flags == NET::NET_COMBAT_FIRST_STRIKE_DONE || r.flags == NET::NET_COMBAT_NORMAL_DONE);
}

void installNoticeDelay(const Options& o)
{
    if (g_notices.installed || (!o.lateCombatNoticesMs && !o.dropCombatNotices)) return;
    NET::NetRequestLink& link = NET::NetRequestLinkTable();
    if (!link.send) return;
    g_notices.send = link.send;
    g_notices.delayMs = o.lateCombatNoticesMs;
    g_notices.toDrop = o.dropCombatNotices;
    g_notices.installed = true;
    link.send = [](int classIndex, int toMember, const std::vector<uint8_t>& message) {
        if (!IsCombatNotice(classIndex, message)) return g_notices.send(classIndex, toMember, message);
        if (g_notices.toDrop) {
            --g_notices.toDrop;
            ++g_notices.dropped;
            return;
        }
        if (!g_notices.delayMs) return g_notices.send(classIndex, toMember, message);
        if (!g_notices.holding) {
            g_notices.holding = true;
            g_notices.holdUntil = DDNow() + g_notices.delayMs;
        }
        if (int32_t(DDNow() - g_notices.holdUntil) >= 0) return g_notices.send(classIndex, toMember, message);
        ++g_notices.heldCount;
        g_notices.held.push_back({g_notices.holdUntil, classIndex, toMember, message});
    };
}

void releaseNotices()
{
    const uint32_t now = DDNow();
    for (size_t i = 0; i < g_notices.held.size();) {
        if (int32_t(now - g_notices.held[i].dueMs) < 0) {
            ++i;
            continue;
        }
        const HeldNotice n = std::move(g_notices.held[i]);
        g_notices.held.erase(g_notices.held.begin() + ptrdiff_t(i));
        g_notices.send(n.classIndex, n.toMember, n.message);
    }
}

void frame()
{
    qv_Time_FrameUpdate();
    releaseNotices();
    NET::NetGameUpdate();
    qv_Steam_RunCallbacks();
    Peer& p = *g_peer;
    showMode(p);
    for (const NET::NetPlayerInfo* info : NET::NetPlayerList()) {
        if (info->lobbySlot >= 0) {
            const std::string seat = qv_WStrToUtf8(info->name) + " " + std::to_string(info->lobbySlot) + " type=" +
                                     std::to_string(NET::LobbySlots()[size_t(info->lobbySlot)].type);
            if (NET::LobbySlots()[size_t(info->lobbySlot)].type != NET::SLOT_UNSET && p.seatsShown.insert(seat).second)
                line("SLOT %s", seat.c_str());
        }
        const NET::NetPlayerState* s = info->state.get();
        // A participant's rating and play options as this peer holds them: this machine's once
        // bound to its session player, a remote one's once its details arrived (a human's and a
        // computer's options are never 0).
        if (s && (NET::IsLocalKind(info->kind) ? info->ddPlayer != nullptr : s->optionBits != 0)) {
            char details[64];
            std::snprintf(details, sizeof details, " rating=%d options=0x%02x", info->rating, s->optionBits);
            const std::string text = qv_WStrToUtf8(info->name) + details;
            if (p.detailsShown.insert(text).second) line("DETAILS %s", text.c_str());
        }
        if (!s || (!NET::IsLocalKind(info->kind) && !s->deckInfoReceived) || s->deckUid == NET::NET_NO_DECK_UID) continue;
        const std::string text = qv_WStrToUtf8(info->name) + " uid=" + std::to_string(s->deckUid) + " check=" + hex(s->deckData, sizeof s->deckData);
        if (p.decksShown.insert(text).second) line("DECK %s", text.c_str());
    }
}

// Runs frames for a while (or until the test says stop).
template <typename Done>
bool runFor(uint32_t ms, Done done)
{
    const uint32_t start = DDNow();
    while (DDNow() - start < ms) {
        frame();
        if (done()) return true;
        qv_Time_Wait(2);
    }
    return false;
}

// The duel's loading: the set-up as decided, every seat played from here (nobody acts before
// the digest is taken), the duel built and readied by the rules.
void loadDuel(Peer& p)
{
    VOR::CDuelConfig config = NET::NetDuelConfig();
    const uint32_t seed = NET::NetMatch().seed;
    line("CONFIG %s", describeConfig(config, seed).c_str());
    // The remote seats play the decks their participants sent; the seed is the host's.
    VOR::HeadlessGameOptions o;
    o.setup = &config;
    o.network = &NET::NetServices();
    o.seed = seed;
    o.maxFrames = 0;
    // A computer seat's opening hand is the computer opponent's decision (made alike on every peer).
    AI::CComputerOpponent opening;
    o.computer = &opening;
    uint64_t hands = 1469598103934665603ull;
    o.onStarted = [&](VOR::CDuel& duel) {
        for (const VOR::CPlayer* player : duel.GetPlayers()) {
            hands = fnv(hands, qv_WStrToUtf8(player->GetName()) + "/" + std::to_string(player->GetLifeTotal()) + ":");
            for (const VOR::CObject* o2 : player->GetHand()) hands = fnv(hands, cardName(o2) + ",");
            hands = fnv(hands, "|");
            for (const VOR::CObject* o2 : player->GetLibrary()) hands = fnv(hands, cardName(o2) + ",");
            hands = fnv(hands, ";");
        }
    };
    const VOR::HeadlessGameResult result = p.game.Run(o);
    NET::NetGameHooksTable().resyncStep = nullptr;
    if (!result.error.empty()) {
        line("RESULT fail the duel could not be built: %s", result.error.c_str());
        std::exit(1);
    }
    const uint64_t setup = fnv(hands, describeConfig(NET::NetDuelConfig(), seed));
    line("HANDS %016llx", static_cast<unsigned long long>(hands));
    line("SETUP %016llx", static_cast<unsigned long long>(setup));
    // The duel exists: heartbeats go to the peers from now on.
    NET::NetView().mainDuel = true;
    NET::NetTimers().CreateAll();
    if (p.options.turnTimer) {
        // Nothing resets it: once it has run out, every computer seat finishes its main phases and
        // declarations as soon as it may, as a seat whose time is up does.
        NET::NetTimers().Create(NET::NET_TIMER_SLOT_TURN, float(p.options.turnTimer));
        NET::NetTimers().Start(NET::NET_TIMER_SLOT_TURN, float(qv_Time_Milliseconds()) / 1000.0f);
    }
    NET::NetMarkLocalPlayersLoaded();
}

// The state digest: undo position, the history's hash, each player's life and poison counters,
// and the object ids of each zone in order (the battlefield by the objects' own order).
std::string duelDigest(const VOR::CDuel& duel)
{
    const VOR::CUndoBuffer& undo = duel.GetUndoBuffer();
    std::string out = "undo=" + std::to_string(undo.GetRecordCount()) + " hash=";
    char h[16];
    std::snprintf(h, sizeof h, "%08x", undo.ComputeHash(-1));
    out += h;
    uint64_t zones = 1469598103934665603ull;
    // By unique id: the list's own order is this machine's.
    std::vector<const VOR::CPlayer*> players(duel.GetPlayers().begin(), duel.GetPlayers().end());
    std::sort(players.begin(), players.end(), [](const VOR::CPlayer* a, const VOR::CPlayer* b) { return a->GetUniqueId() < b->GetUniqueId(); });
    for (const VOR::CPlayer* player : players) {
        out += " " + std::to_string(player->GetUniqueId()) + ":" + std::to_string(player->GetLifeTotal()) + "/" +
               std::to_string(player->GetPoisonCounters());
        for (const auto* list : {&player->GetHand(), &player->GetLibrary(), &player->GetGraveyard(), &player->GetCommandZone()}) {
            for (const VOR::CObject* o : *list) zones = fnv(zones, std::to_string(o->GetId()) + ",");
            zones = fnv(zones, "|");
        }
        for (const auto& o : player->GetObjects()) zones = fnv(zones, std::to_string(o->GetId()) + "@" + std::to_string(o->GetZone()) + ",");
        zones = fnv(zones, ";");
    }
    char z[24];
    std::snprintf(z, sizeof z, " zones=%016llx", static_cast<unsigned long long>(zones));
    return out + z;
}

// The departure notice the duel would show for NET_DEPARTURE_NOTICE_MS, printed once with the
// seats' kinds and names as they are now; the front end's clearing of the flags stands after.
void showDepartureNotice(const VOR::CDuel& duel)
{
    std::wstring name;
    const char* key = NET::NetDepartureNoticeKey(&name);
    if (!key) return;
    std::string seats;
    for (const VOR::CPlayer* player : duel.GetPlayers())
        seats += " " + std::to_string(player->GetUniqueId()) + ":" + std::to_string(player->GetKind()) + (player->IsOutOfTheGame() ? "/out" : "") +
                 "=" + qv_WStrToUtf8(player->GetName());
    line("NOTICE %s %s %ums ai_takeover_happened=%d seats%s", key, qv_WStrToUtf8(name).c_str(), NET::NET_DEPARTURE_NOTICE_MS,
         NET::NetUserProperties()["ai_takeover_happened"], seats.c_str());
    NET::NetDepartureState().takenOver = false;
    NET::NetDepartureState().playerLeft = false;
}

// The name a taken-over seat plays under: its persona's (the default persona when the seat has
// none), its id when the text tables have no name for it.
std::wstring personaName(const VOR::CPlayer& player)
{
    const AIPersonalityManager* manager = AIPersonalityManager::Get();
    return manager ? manager->TakeOverName(player.GetPersona()) : std::wstring();
}

// --echo-port: a raw UDP echo on 127.0.0.1 of its own thread, answering every datagram at once.
class UdpEcho {
public:
    bool Start(uint16_t port)
    {
        m_fd = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in in{};
        in.sin_family = AF_INET;
        in.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        in.sin_port = htons(port);
        if (m_fd < 0 || bind(m_fd, reinterpret_cast<sockaddr*>(&in), sizeof in) != 0) return false;
        m_thread = std::thread([this] {
            char buffer[64];
            while (!m_stop) {
                pollfd p{m_fd, POLLIN, 0};
                if (poll(&p, 1, 50) <= 0) continue;
                sockaddr_in from{};
                socklen_t size = sizeof from;
                const ssize_t n = recvfrom(m_fd, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &size);
                if (n > 0) sendto(m_fd, buffer, size_t(n), 0, reinterpret_cast<sockaddr*>(&from), size);
            }
        });
        return true;
    }
    ~UdpEcho()
    {
        m_stop = true;
        if (m_thread.joinable()) m_thread.join();
        if (m_fd >= 0) close(m_fd);
    }

private:
    int m_fd = -1;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

// The port the storefront's packet socket is bound to: this process's one IPv4 datagram socket
// besides the raw echo's (0 when there is none, or more than one). A test that puts a relay in
// front of a host learns from it where to forward, the host having let the system choose.
uint16_t packetSocketPort(uint16_t echoPort)
{
    uint16_t found = 0;
    int count = 0;
    std::error_code ec;
    for (std::filesystem::directory_iterator it("/proc/self/fd", ec), end; !ec && it != end; it.increment(ec)) {
        int fd = -1;
        const std::string name = it->path().filename().string();
        if (!parseNumber(name.c_str(), fd)) continue;
        int type = 0;
        socklen_t length = sizeof type;
        sockaddr_in in{};
        socklen_t size = sizeof in;
        if (getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &length) != 0 || type != SOCK_DGRAM ||
            getsockname(fd, reinterpret_cast<sockaddr*>(&in), &size) != 0 || in.sin_family != AF_INET)
            continue;
        const uint16_t port = ntohs(in.sin_port);
        if (port == 0 || port == echoPort) continue;
        found = port;
        ++count;
    }
    return count == 1 ? found : 0;
}

double median(std::vector<float> v)
{
    if (v.empty()) return 0.0;
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2.0;
}

// --ping-port: 50 round trips to the other process's echo, one at a time (each at most 200 ms).
void pingEcho(uint16_t port)
{
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = htons(port);
    std::vector<float> ms;
    for (uint32_t i = 0; fd >= 0 && i < 50; ++i) {
        const auto sent = std::chrono::steady_clock::now();
        if (sendto(fd, &i, sizeof i, 0, reinterpret_cast<sockaddr*>(&to), sizeof to) != ssize_t(sizeof i)) break;
        pollfd p{fd, POLLIN, 0};
        uint32_t back = 0;
        if (poll(&p, 1, 200) <= 0 || recv(fd, &back, sizeof back, 0) != ssize_t(sizeof back) || back != i) continue;
        ms.push_back(std::chrono::duration<float, std::milli>(std::chrono::steady_clock::now() - sent).count());
    }
    if (fd >= 0) close(fd);
    double total = 0;
    for (float m : ms) total += m;
    line("PING count=%zu median_ms=%.3f mean_ms=%.3f", ms.size(), median(ms), ms.empty() ? 0.0 : total / double(ms.size()));
}

// What this machine sent of the game's messages: their count and payloads (each message's size
// without its 4-byte head), the layer's datagrams in all, and the bytes on the wire of the
// session's packets (each UDP datagram's payload: the storefront's packet head, the datagram's
// compact head, its messages and the pair's code), from the session's start.
void showWire(uint32_t playedMs)
{
    uint64_t messages = 0, bytes = 0;
    for (int i = 0; i < NET::NET_GAME_CLASS_COUNT; ++i)
        if (const qvDDClassDesc* c = DDGetClass(NET::NetGameClassId(i))) {
            messages += c->sent;
            bytes += c->bytesSent;
        }
    qvDDState state;
    DDGetState(state);
    const qvSteamSentCounts sent = qv_Steam_SentCounts();
    line("WIRE game_messages=%llu game_payload=%llu datagrams=%u played_ms=%u wire_packets=%llu wire_bytes=%llu",
         static_cast<unsigned long long>(messages), static_cast<unsigned long long>(bytes - 4 * messages), state.datagramsSent, playedMs,
         static_cast<unsigned long long>(sent.packets),
         static_cast<unsigned long long>(sent.bytes + sent.packets * QV::STOREFRONT_WIRE_PACKET_HEADER));
    // Where the messages went, class by class (every class that sent any): name=messages/bytes.
    std::string classes;
    for (int id = 0; id < DDGetClassCount(); ++id)
        if (const qvDDClassDesc* c = DDGetClass(id); c && c->sent) {
            std::string name = DDGetClassName(id);
            std::replace(name.begin(), name.end(), ' ', '_');
            classes += " " + std::to_string(id) + ":" + name + "=" + std::to_string(c->sent) + "/" + std::to_string(c->bytesSent);
        }
    line("SENT%s", classes.c_str());
    // The game messages' data as it went: without the zero bytes, with the masks.
    const qvPackCounts packed = qv_Pack_Counts();
    line("PACKED messages=%llu data=%llu on_wire=%llu", static_cast<unsigned long long>(packed.sparseMessages),
         static_cast<unsigned long long>(packed.sparseDataBytes), static_cast<unsigned long long>(packed.sparsePackedBytes));
}

// The opening hands' step of an autoplayed duel: frames run (the network's, and the step's own
// run) until every human seat has kept; this machine's seats decide as the computer opponent's
// keep rule says, or take --mulligans mulligans and keep. False when the deadline passed first.
bool decideOpeningHands(Peer& p, VOR::CDuel& duel, uint32_t start)
{
    NET::CNetMulliganStep& step = NET::NetMulligans();
    step.Begin(duel);
    bool done = false;
    while (DDNow() - start <= p.options.deadlineMs && DDGetRunLevel() == 3 && !NET::NetPendingEndState()) {
        frame();
        NET::NetRunMulligans(duel, DDNow());
        if (!step.Open()) {
            done = true;
            break;
        }
        for (VOR::CPlayer* player : duel.GetPlayers()) {
            if (player->GetKind() != VOR::PLAYER_KIND_LOCAL_HUMAN || !step.Deciding(*player) || step.AwaitingHost(*player)) continue;
            const int32_t taken = step.MulligansTaken(*player);
            bool mulligan = false;
            if (p.options.mulligans >= 0) {
                mulligan = taken < p.options.mulligans;
            } else {
                const AI::OpeningHandMeasure hand = AI::MeasureOpeningHand(*player);
                mulligan = hand.cards > 3 && taken < AI::MAX_OPENING_MULLIGANS &&
                           !AI::KeepsOpeningHand(hand, taken > 0, AI::CountDeckColours(*player));
            }
            step.Decide(duel, *player, mulligan);
        }
        qv_Time_Wait(1);
    }
    std::string seats;
    for (const VOR::CPlayer* player : duel.GetPlayers()) {
        seats += " " + std::to_string(player->GetUniqueId()) + ":" + std::to_string(step.MulligansTaken(*player)) + "/";
        for (const VOR::CObject* object : player->GetHand()) seats += std::to_string(object->GetId()) + ",";
    }
    const NET::NetMulliganCounts& counts = step.Counts();
    line("MULLIGANS%s applied=%u refused=%u dropped=%u", seats.c_str(), counts.applied, counts.refused, counts.dropped);
    step.End();
    return done;
}

// --choices last or random: the computer opponent plays this machine's seats, but a choice of
// targets one of them is asked (a discard, a spell's or an ability's targets) is answered first,
// with the last candidates of the query's order, or candidates drawn from the seed, instead of its
// default first ones: the peers must take this machine's answer as it went over the network, not
// work out their own.
class AnsweringOpponent : public AI::CComputerOpponent {
public:
    using AI::CComputerOpponent::CComputerOpponent;
    int choices = 0;
    uint32_t draw = 0;
    uint32_t answered = 0;
    void Update(VOR::CDuel& duel) override
    {
        if (choices) answerOtherwise(duel);
        AI::CComputerOpponent::Update(duel);
    }

private:
    void answerOtherwise(VOR::CDuel& duel)
    {
        std::vector<VOR::CQueryTarget*> open;
        for (const VOR::PendingQuery& pending : duel.GetQueryPool().GetPending()) {
            if (pending.kind != VOR::QUERY_TARGET || !pending.query) continue;
            auto* q = static_cast<VOR::CQueryTarget*>(pending.query);
            const VOR::CPlayer* player = q->GetPlayer();
            if (!player || !player->IsLocal() || q->IsAnswered() || q->IsCancelled() || q->HasFlag(VOR::TARGET_DISTRIBUTE)) continue;
            open.push_back(q);
        }
        for (VOR::CQueryTarget* q : open) {
            const auto& candidates = q->GetCandidates();
            const size_t wanted = size_t(std::max(std::min(q->GetMinCount(), q->GetMaxCount()), 0));
            if (wanted == 0 || candidates.size() <= wanted) continue; // no other choice than the default
            std::vector<VOR::TargetItem> items;
            if (choices == 1) {
                for (size_t i = candidates.size(); i-- > 0 && items.size() < wanted;) items.push_back(candidates[i].item);
            } else {
                // wanted distinct candidates, each drawn from those left (a small generator of
                // the tool's own, so a seed gives the same draws on every machine and build).
                std::vector<size_t> left(candidates.size());
                for (size_t i = 0; i < left.size(); ++i) left[i] = i;
                while (items.size() < wanted) {
                    draw = draw * 1664525u + 1013904223u;
                    const size_t at = size_t(draw >> 8) % left.size();
                    items.push_back(candidates[left[at]].item);
                    left.erase(left.begin() + std::ptrdiff_t(at));
                }
            }
            if (q->AnswerChoices(items)) ++answered;
        }
    }
};

// --autoplay: the duel again from the host's seed (the same one the loading built), every local
// seat handed to the computer opponent as a take-over would, and played to its end through the
// lockstep: each frame the network runs, the received actions apply, the undo position goes to
// the peers and the host watches for drift. The last line: winner, undo position, hash, digest.
int playDuel(Peer& p)
{
    installNoticeDelay(p.options);
    const VOR::CDuelConfig config = NET::NetDuelConfig();
    AI::ComputerOpponentOptions opponentOptions;
    opponentOptions.workers = true;
    opponentOptions.singleThreaded = true;
    opponentOptions.searchPassesPerFrame = AI::MAIN_JOB_PASSES_PER_FRAME;
    opponentOptions.searchWorkPerFrame = AI::MAIN_JOB_WORK_PER_FRAME;
    AnsweringOpponent opponent(opponentOptions);
    opponent.choices = p.options.choices;
    opponent.draw = p.options.choiceSeed;
    VOR::HeadlessGameOptions o;
    o.setup = &config;
    o.network = &NET::NetServices();
    o.seed = NET::NetMatch().seed;
    // The loading's duel took the host's seed; this one is built again from the same match.
    NET::NetMatch().seedTaken = false;
    o.computer = &opponent;
    o.maxFrames = 2000000;
    // The duel stands still while the host changes, while a new host gathers its participants
    // and while the peers resynchronise, as the game's duel does.
    o.holdUpdate = [](VOR::CDuel&) { return NET::NetDuelHeldForResync(); };
    const uint32_t start = DDNow();
    int resyncs = 0;
    bool timedOut = false, corrupted = false, resyncing = false;
    // The network game's mode 9 runs the resynchronisation on this duel (a migration may have made
    // this peer the host).
    VOR::CDuel* playing = nullptr;
    NET::NetGameHooksTable().resyncStep = [&playing] { return playing && NET::NetResyncStep(playing, DDIsHost()); };
    o.onFrame = [&](VOR::CDuel& duel) {
        playing = &duel;
        frame();
        const uint32_t now = DDNow();
        NET::NetRunActionList(duel, now);
        // The playing step also tells the peers this machine's undo position (when it moved, else
        // once a second).
        NET::NetPlayingStep(duel, now);
        showDepartureNotice(duel);
        // --corrupt-at: a stray record on a joiner's history, once.
        VOR::CUndoBuffer& undo = duel.GetUndoBuffer();
        if (p.options.corruptAt > 0 && !corrupted && !DDIsHost() && undo.GetRecordCount() >= p.options.corruptAt &&
            undo.IsAtEnd() && undo.AddRecord(VOR::UNDO_VOID)) {
            corrupted = true;
            line("CORRUPT undo=%d", undo.GetRecordCount());
        }
        // Each entry into mode 9 once: the mode this frame's end saw, against the last frame's
        // (the printed mode may lag a frame behind a change made after the network's update).
        const bool resyncingNow = NET::NetGetGameMode() == NET::NET_MODE_RESYNCHRONISING;
        if (resyncingNow && !resyncing) {
            ++resyncs;
            line("RESYNC undo=%d turn=%d", duel.GetUndoBuffer().GetRecordCount(), duel.GetTurnStructure().GetTurnNumber());
        }
        resyncing = resyncingNow;
        if (now - start > p.options.deadlineMs || NET::NetPendingEndState() || DDGetRunLevel() != 3) {
            timedOut = true;
            duel.GetTurnStructure().SetGameOver(true);
        }
        qv_Time_Wait(1);
    };
    std::string digest;
    bool mulligansDone = true;
    o.onStarted = [&](VOR::CDuel& duel) {
        // With a policy on the host the queries wait on the network's timers and gates: a local
        // seat's answer goes to the peers, a remote seat's is taken from them, whatever policy
        // this peer answers by. (Without one every peer works out the same default answers.)
        if (p.options.networkChoices) {
            VOR::QueryServices queries = duel.GetQueryPool().GetServices();
            queries.network = &NET::NetQueryNetwork();
            duel.GetQueryPool().SetServices(queries);
        }
        // The opening hands first: every human seat decides over the network before the first
        // turn (the duel's frames wait), this machine's as the computer opponent's keep rule (or
        // --mulligans) says.
        mulligansDone = decideOpeningHands(p, duel, start);
        // The take-over: from here the computer opponent plays every local seat.
        for (VOR::CPlayer* player : duel.GetPlayers())
            if (player->GetKind() == VOR::PLAYER_KIND_LOCAL_HUMAN) player->HandOverToAI(true);
        line("START %s", duelDigest(duel).c_str());
        for (const VOR::CPlayer* player : duel.GetPlayers()) {
            std::string ids;
            for (const VOR::CObject* object : player->GetHand()) ids += std::to_string(object->GetId()) + ",";
            ids += " lib ";
            for (const VOR::CObject* object : player->GetLibrary()) ids += std::to_string(object->GetId()) + ",";
            ids += " objs ";
            for (const auto& object : player->GetObjects()) ids += std::to_string(object->GetId()) + "@" + std::to_string(object->GetZone()) + ",";
            line("ZONES %d %s", player->GetUniqueId(), ids.c_str());
        }
    };
    o.onFrame = [inner = o.onFrame, &digest](VOR::CDuel& duel) {
        inner(duel);
        digest = duelDigest(duel);
    };
    // Where this peer's duel stood when the play ended (a duel stopped by the deadline says what
    // it waited at): turn, step, undo position, open questions, received actions, the host's
    // last gate key and each seat's open decisions.
    std::string stoodAt;
    o.onFrame = [inner = o.onFrame, &stoodAt](VOR::CDuel& duel) {
        inner(duel);
        const VOR::CTurnStructure& turn = duel.GetTurnStructure();
        const NET::NetGateKey& key = NET::NetReceivedGateKey();
        char text[160];
        std::snprintf(text, sizeof text, "turn=%d step=%d undo=%d queries=%zu actions=%zu gate=%d/%d/%d mode=%d decisions=",
                      turn.GetTurnNumber(), int(turn.GetStep()), duel.GetUndoBuffer().GetRecordCount(),
                      duel.GetQueryPool().GetPending().size(), NET::NetActionList().Size(), key.turn, key.step, key.counter,
                      int(NET::NetGetGameMode()));
        stoodAt = text;
        for (const VOR::CPlayer* player : duel.GetPlayers())
            stoodAt += std::string(player->HasDecisions() ? "1" : "0") + (player->HasPassed() ? "p" : "") +
                       (player->HasStickyPass() ? "s" : "");
        // Each seat's permission bytes (play card, ability, attack, block, interrupt, cancel,
        // the answers' kinds, interrupt answer ready and sent, continue sent, ready for resolution, the
        // continue's turn and step, the participant's step): a request the host never answered leaves one at 0.
        for (const VOR::CPlayer* player : duel.GetPlayers()) {
            const NET::NetPlayerInfo* info = NET::NetFindPlayerByKey(uint32_t(player->GetUniqueId()));
            if (!info || !info->state) continue;
            const NET::NetPlayerState& s = *info->state;
            std::snprintf(text, sizeof text, " %d:%d%d%d%d%d%d/%d%d%d%d%d/%d%d/%d%d@%d.%d step=%d", player->GetUniqueId(), s.CanPlayCard,
                          s.CanPlayAbility, s.CanDeclareAttack, s.CanDeclareBlock, s.CanInterrupt, s.CanCancelInterrupt,
                          s.CanSendManaAnswer, s.CanSendColourAnswer, s.CanSendMultiAnswer, s.CanSendCombatAnswer,
                          s.CanSendPumpAnswer, s.interruptAnswerReady, s.interruptAnswerSent, s.ContinueSent,
                          s.readyForResolution, s.continueTurn, s.continueStep, info->step);
            stoodAt += text;
        }
    };
    const VOR::HeadlessGameResult result = p.game.Run(o);
    NET::NetGameHooksTable().resyncStep = nullptr;
    if (!mulligansDone) timedOut = true;
    if (timedOut) line("STOOD %s", stoodAt.c_str());
    for (const std::string& text : result.trace) line("LOG %s", text.c_str());
    line("RESYNCS %d", resyncs);
    // The exchange's messages and blocks: details and answers sent, requests, blocks sent and
    // applied, what was refused.
    const NET::NetResyncCounts& exchange = NET::NetGetResyncCounts();
    line("EXCHANGE requested=%u asked=%u blocks_sent=%u blocks_applied=%u refused=%u", exchange.requested, exchange.asked,
         exchange.blocksSent, exchange.blocksApplied, exchange.refused);
    const NET::NetRequestCounts& requests = NET::NetGetRequestCounts();
    const NET::NetActionListCounts& actions = NET::NetActionList().Counts();
    line("COUNTS applied=%u resent=%u failed=%u dropped=%u refused=%u end=%d runlevel=%d frames=%lld", requests.applied,
         requests.resent, requests.failed, actions.dropped, actions.refused, NET::NetPendingEndState(), DDGetRunLevel(),
         static_cast<long long>(result.frames));
    // The wall time of the duel's play (the lockstep's cost against a local game of the same seed).
    const NET::CNetReadyForResolution& ready = NET::NetReadyForResolution();
    line("READY points=%u agreed=%u early=%u", ready.points, ready.agreed, ready.disagreements);
    const uint32_t playedMs = DDNow() - start;
    line("TIME played_ms=%u", playedMs);
    const NET::NetRequestLatency& latency = NET::NetGetRequestLatency();
    if (p.options.choices) line("ANSWERED otherwise=%u", opponent.answered);
    line("LATENCY requests=%u median_ms=%.3f mean_ms=%.3f max_ms=%.3f", latency.count, median(latency.samplesMs),
         latency.count ? latency.totalMs / latency.count : 0.0, latency.maxMs);
    showWire(playedMs);
    // An end the network imposed (too few players left): shown, then this peer leaves.
    if (const int32_t end = NET::NetPendingEndState()) {
        const char* key = NET::NetEndStateMessage(end);
        line("END %d %s", end, key ? key : "-");
        NET::NetLeaveGame(true);
        line("RESULT ok the game ended from the network");
        return 5;
    }
    if (!result.error.empty() || timedOut) {
        line("RESULT fail the duel did not end: %s", timedOut ? "the deadline passed or the network ended it" : result.error.c_str());
        return 1;
    }
    line("FINAL winner=%s %s", result.winner.empty() ? "-" : qv_WStrToUtf8(result.winner).c_str(), digest.c_str());
    if (p.options.pingPort) pingEcho(p.options.pingPort);
    return 0;
}

// ---- text chat ----------------------------------------------------------------------------------

// A wide text on one output line: newlines and the field separator cannot break it.
std::string chatField(const std::wstring& text)
{
    std::string out = qv_WStrToUtf8(text);
    for (char& c : out)
        if (c == '\n' || c == '\r' || c == '|') c = ' ';
    return out;
}

// The width the chat's wrap measures: the font of that name, else the default font.
float chatWidth(const std::string& font, std::wstring_view text)
{
    const qvFont* f = font.empty() ? nullptr : qv_Font_Find(font.c_str());
    if (!f) f = qv_Font_GetDefault();
    return f ? qv_Font_MeasureText(f, 0, text) : 8.0f * float(text.size());
}

// The "Text Message" handler of the chat, watched: each line it adds is printed with the wrapped
// lines it became; a message that adds none is printed as dropped.
int onTextMessage(const qvDDMessageInfo& info)
{
    NET::NetChatState& chat = NET::NetChat();
    const int32_t before[2] = {chat.lineCount[0], chat.lineCount[1]};
    const int result = NET::NetOnTextMessage(info);
    Peer& p = *g_peer;
    ++p.chatSeen;
    int ch = -1;
    for (int c = 0; c < 2; ++c)
        if (chat.lineCount[size_t(c)] != before[c]) ch = c;
    if (ch < 0) {
        line("CHATDROPPED %zu", size_t(info.length));
        return result;
    }
    const size_t added = size_t(chat.lineCount[size_t(ch)] - before[ch]);
    NET::ChatLine arrived;
    const size_t part = info.length >= 9 ? size_t(info.message[4] | info.message[5] << 8) : 0;
    NET::NetChatDecode(info.message + 9, part, arrived);
    line("CHAT %s|%s|%zu", chatField(arrived.name).c_str(), chatField(arrived.text).c_str(), added);
    const std::deque<NET::ChatDisplayLine>& lines = chat.lines[size_t(ch)];
    const std::wstring name = NET::NetChatEscape(arrived.name);
    for (size_t i = std::min(added, lines.size()); i-- > 0;) {
        const std::wstring& shown = lines[i].text;
        std::wstring measured = shown;
        // The first line's coloured name goes before its text; its width is measured as plain.
        const std::wstring head = L"]@(POP_COL)  ";
        if (const size_t at = shown.find(head); i + 1 == added && at != std::wstring::npos)
            measured = L" [" + name + L"] " + shown.substr(at + head.size());
        line("CHATLINE %.1f %s", double(chatWidth(lines[i].font, measured)), chatField(shown).c_str());
    }
    // A sender ignored once enough of its lines were shown.
    for (const NET::NetPlayerInfo* from : NET::NetPlayerList()) {
        if (NET::IsLocalKind(from->kind) || NET::NetGetPlayerHandle(*from) != info.sender || from->lobbySlot < 0) continue;
        const int32_t shown = ++p.chatShownFrom[from->lobbySlot];
        if (p.options.chatIgnoreAfter >= 0 && shown >= p.options.chatIgnoreAfter && from->lobbySlot < 4 &&
            !chat.ignored[size_t(from->lobbySlot)]) {
            chat.ignored[size_t(from->lobbySlot)] = 1;
            line("CHATIGNORE %d", from->lobbySlot);
        }
        break;
    }
    return result;
}

// Every other participant is a human seated in the lobby, and this machine's are seated too.
bool chatSeated()
{
    int remote = 0;
    for (const NET::NetPlayerInfo* info : NET::NetPlayerList()) {
        if (info->lobbySlot < 0) return false;
        if (info->kind == NET::NET_REMOTE_HUMAN) ++remote;
    }
    return remote > 0 && !NET::NetLocalPlayerList().empty();
}

// The next chat item, once everyone is seated and 300 ms after the previous one. True when
// everything was sent.
bool chatStep(Peer& p)
{
    const Options& o = p.options;
    if (p.chatSent >= o.chat.size()) return true;
    if (!chatSeated() || (p.chatSentAt && DDNow() - p.chatSentAt < 300) || (o.chatReply && p.chatSeen == 0)) return false;
    if (!p.chatSentAt) {
        // A moment for the last lobby messages before the first line.
        p.chatSentAt = DDNow();
        return false;
    }
    const Options::ChatItem& item = o.chat[p.chatSent++];
    p.chatSentAt = DDNow();
    NET::NetChatState& chat = NET::NetChat();
    if (item.rawPart < 0) {
        chat.outgoing.text = item.text.substr(0, NET::CHAT_TEXT_CHARS);
        chat.outgoing.font = chat.fontName;
        const int32_t before = chat.lineCount[0] + chat.lineCount[1];
        NET::NetChatSend(chat);
        line("CHATSENT %d", chat.lineCount[0] + chat.lineCount[1] - before > 0 ? 1 : 0);
        return false;
    }
    // A line of 100 characters behind a part header that claims the length given.
    NET::ChatLine raw;
    raw.name = L"raw";
    raw.text = std::wstring(100, L'x');
    const std::vector<uint8_t> body = NET::NetChatEncode(raw);
    std::vector<uint8_t> m(9, 0);
    m[4] = uint8_t(item.rawPart), m[5] = uint8_t(item.rawPart >> 8);
    m[6] = NET::CHAT_WHOLE_LINE;
    m[7] = m[4], m[8] = m[5];
    m.insert(m.end(), body.begin(), body.end());
    m.resize(std::max(m.size(), size_t(9 + item.rawPart)), 0);
    int sent = 0;
    for (const NET::NetPlayerInfo* info : NET::NetPlayerList())
        if (info->kind == NET::NET_REMOTE_HUMAN && NET::NetSendToMember(NET::NET_MSG_TEXT, NET::NetGetPlayerHandle(*info), m.data(), m.size())) ++sent;
    line("CHATSENT %d", sent);
    return false;
}

// Every seat the host does not fill itself has its joiner, seated and with its deck known.
bool remoteReady(int expected = 1)
{
    int ready = 0;
    for (const NET::NetPlayerInfo* info : NET::NetPlayerList()) {
        if (NET::IsLocalKind(info->kind)) continue;
        if (info->lobbySlot < 0 || !info->state || !info->state->deckInfoReceived) return false;
        ++ready;
    }
    return ready >= expected;
}

void showDrops()
{
    const NET::NetMessageDrops& d = NET::NetGetMessageDrops();
    qvDDState state;
    DDGetState(state);
    // The classes the refusals fell on, as catalogue position:count (a class's name may hold
    // spaces, so the names follow on lines of their own).
    std::string classes;
    for (int i = 0; i < NET::NET_GAME_CLASS_COUNT; ++i)
        if (d.perClass[i]) classes += (classes.empty() ? "" : ",") + std::to_string(i) + ":" + std::to_string(d.perClass[i]);
    line("DROPS wrong-sender=%u too-short=%u unhandled=%u unknown-class=%u malformed=%u classes=%s", d.wrongSender, d.tooShort,
         state.unhandled, state.unknownClass, d.malformed, classes.empty() ? "-" : classes.c_str());
    for (int i = 0; i < NET::NET_GAME_CLASS_COUNT; ++i)
        if (d.perClass[i]) line("DROPPED class=%d count=%u name=\"%s\"", i, d.perClass[i], NET::NetGameClassRow(i).name);
    const qvSteamDropCounts provider = qv_Steam_DropCounts();
    line("PROVIDER DROPS no-datagram=%u refused-session=%u", provider.badMarker, provider.refusedSession);
    // What the layer refused before any of it counted: datagrams without the pair's code, with a
    // wrong one or replayed, and guaranteed messages outside their sender's window.
    const qvDDDropCounts layer = DDGetDropCounts();
    line("AUTH DROPS unauthenticated=%u bad-tag=%u replayed=%u outside-window=%u repeats=%u", layer.unauthenticated, layer.badTag,
         layer.replayed, layer.outsideWindow, layer.repeats);
    // The playing duel's silence watchdogs: how often one took a peer as gone.
    const NET::NetWatchdogCounts& watchdogs = NET::NetGetWatchdogCounts();
    line("WATCHDOG fired=%u silent_ms=%u", watchdogs.fired, watchdogs.lastSilentMs);
    // The combat damage passes: each held its window until every peer had shown its damage.
    const NET::NetClashCounts& clashes = NET::NetGetClashCounts();
    line("CLASHES passes=%u waited=%u longest_ms=%u", clashes.passes, clashes.waited, clashes.longestWaitMs);
    if (g_notices.installed) line("NOTICES held=%u dropped=%u", g_notices.heldCount, g_notices.dropped);
    // Who this machine knows, as a lobby that never starts leaves them.
    for (const NET::NetPlayerInfo* info : NET::NetPlayerList())
        line("PLAYER kind=%u session=%d slot=%d state=%d deck=%d", info->kind, info->ddPlayer ? int(info->ddPlayer->id) : -1,
             info->lobbySlot, info->netState, info->state ? int(info->state->deckInfoReceived) : -1);
}

int leave(const char* who)
{
    const uint32_t start = DDNow();
    const int code = NET::NetLobbyResetFlags();
    NET::NetLeaveGame(true);
    line("LEFT %d %u", code, DDNow() - start);
    (void)who;
    return code;
}

// The host closes the seat of the first peer's participant once it is seated, kicking it; when
// the participant has gone, the seat's type shows what the kick made of it. 1 done, 2 failed, 0
// not yet.
int kickStep(Peer& p)
{
    auto& seats = NET::LobbySlots();
    if (p.kickedSeat < 0) {
        if (!remoteReady()) return 0;
        if (!p.seatedAt) p.seatedAt = DDNow();
        if (DDNow() - p.seatedAt < 300) return 0;
        for (NET::LobbySlot& seat : seats) {
            if (!seat.occupant || NET::IsLocalKind(seat.occupant->kind)) continue;
            NET::SlotSwitchToClosed(seat);
            const bool kicked = NET::NetKickSelectedMember();
            line("KICK %d %d", seat.index, kicked ? 1 : 0);
            if (!kicked) return 2;
            p.kickedSeat = seat.index;
            p.seatedAt = DDNow();
            return 0;
        }
        return 0;
    }
    const NET::LobbySlot& seat = seats[size_t(p.kickedSeat)];
    if (seat.occupant) return DDNow() - p.seatedAt > 5000 ? 2 : 0;
    line("SLOT kicked %d type=%d pending=%d", seat.index, seat.type, seat.kickPending ? 1 : 0);
    runFor(500, [] { return false; });
    leave("host");
    line("RESULT ok the guest was kicked");
    return 1;
}

int run(Peer& p)
{
    const Options& o = p.options;
    std::string error;
    if (o.autoplay) {
        VOR::CDataLoader::ContentSteps steps;
        AIPersonalityManager::InstallContentSteps(steps);
        p.game.SetContentSteps(steps);
        p.game.SetScriptStateCount(VOR::CScriptSystem::MAX_STATES);
    }
    if (!p.game.LoadData(o.data, error)) {
        line("RESULT fail the data cannot be used: %s", error.c_str());
        return 1;
    }
    // The data's resident texts, as the game's content load reads them: the personas' names a
    // taken-over seat plays under among them (else a notice would show the name's key).
    if (qvTextTable* table = qv_TextTable_Instance()) {
        const int previous = qv_TextTable_SetMode(table, QV_TEXT_MODE_RESIDENT);
        VOR::CDataLoader::ForEachResidentTextFile([table](const std::string& path) { qv_XML_LoadTable(table, path.c_str()); });
        qv_TextTable_SetMode(table, previous);
    }
    qv_Time_Start();
    if (qv_Steam_Initialise(o.commandLine.c_str()) != 0) {
        line("RESULT fail the storefront did not start");
        return 1;
    }
    PeerData data(o);
    NET::NetSetPlayerData(&data);
    NET::NetSeedRandom(o.seed);
    if (!o.build.empty()) NET::NetSetBuildNumber(o.build);
    NET::NetGameStartup startup;
    startup.startTransport = true;
    if (const int code = NET::NetGameInitialise(startup)) {
        line("RESULT fail the network game did not start (%d)", code);
        return 1;
    }
    NET::NetAITakeover = o.takeover;
    if (o.Chatting()) NET::NetSetGameHandler(NET::NET_MSG_TEXT, onTextMessage);
    if (!o.chatFont.empty()) {
        const std::string menus = (std::filesystem::path(o.data).parent_path() / "Menus").string();
        // The font's page is made on a device without a GPU: this peer measures, never draws.
        static QV::FakeGfxDevice device;
        qv_RenderLock_Create();
        qv_Gfx_SetDevice(&device);
        qv_Image_InstallFileReaders();
        const std::string name = "Fonts\\" + o.chatFont;
        if (qv_FileSystem_MountFolder(menus, "#TEXTURE", 0) != 0 || !qv_Font_Load(name.c_str())) {
            line("RESULT fail the chat font %s cannot be loaded from %s: %s", o.chatFont.c_str(), menus.c_str(),
                 qv_Image_LastFileError().c_str());
            return 1;
        }
        NET::NetChat().fontName = o.chatFont;
        line("CHATFONT %s", o.chatFont.c_str());
    }
    NET::NetDepartureHooksTable().personaName = personaName;
    // A computer participant plays under its deck's persona, by its localised name.
    NET::NetLobbyScriptHooksTable().personaName = [](int32_t deckUid) -> std::wstring {
        const auto deck = VOR::CDeckTable::Instance().FindDeckByUid(deckUid);
        AIPersonalityManager* personas = AIPersonalityManager::Get();
        if (!deck || !personas) return {};
        AIPersonality* persona = personas->ResolveDeckPersona(deck->GetPersonalityName());
        return persona ? persona->GetLocalisedName() : std::wstring();
    };
    NET::NetGameType = o.players == 2 ? 2 : o.players == 3 ? 3
                                                           : 4; // free-for-all of that many
    NET::NetMatchType = o.ranked ? 1 : 0;
    NET::NetMatchHooksTable().loadDuel = [&p] { p.loadAsked = true; };
    NET::NetMatchHooksTable().contentMissing = [] { line("CONTENT missing"); };
    NET::NetWaitHooksTable().waitingFrame = [](const char*) { qv_Time_FrameUpdate(); };
    NET::NetGameHooksTable().flowEvent = [](int32_t event) { line("EVENT %d", event); };
    int code = 0;
    if (o.role == "host") {
        code = NET::NetHostGame();
        line("HOST %d", code);
        if (code != NET::NET_SERVER_CREATED) return 1;
        line("LOBBY %llu", static_cast<unsigned long long>(qv_Steam_CurrentLobby()));
        line("PORT %u", unsigned(packetSocketPort(o.echoPort)));
        // The class ids a datagram of this build gives the session's leave, the host change and
        // a client's resynchronisation request (what a forger on the path would write).
        line("CLASSES leave=%u host-change=%u host-notify=%u resync=%u", unsigned(qv_Session_FirstClass() + 2),
             unsigned(DDMigrationFirstClass()), unsigned(DDMigrationFirstClass() + 2), unsigned(NET::NetGameClassId(NET::NET_MSG_SYNC_DETAILS)));
        p.options.networkChoices = o.choicesGiven;
        if (o.choicesGiven) qv_Steam_SetLobbyData("NETDUEL_CHOICES", "network");
        // The last seat played by this machine's computer opponent.
        if (o.computerSeat && !NET::SlotSwitchToAI(NET::LobbySlots()[size_t(o.players - 1)])) {
            line("RESULT fail the computer seat could not be made");
            return 1;
        }
    } else if (o.role == "first") {
        const uint32_t start = DDNow();
        code = NET::NET_ERROR_NO_SESSION_AVAILABLE;
        while (DDNow() - start < o.searchMs) {
            const int found = NET::NetFindGames(NET::SEARCH_FOR_QUICK_MATCH);
            if (found == NET::NET_SESSION_AVAILABLE) {
                code = NET::NetJoinGame(NET::NET_QUICK_JOIN, 1);
                if (code != NET::NET_ERROR_NO_SESSION_AVAILABLE) break;
            }
            runFor(200, [] { return false; });
        }
        line("JOIN %d", code);
        if (code != NET::NET_JOIN_SUCCESSFUL) return code == NET::NET_ERROR_NO_SESSION_AVAILABLE ? 3 : 1;
    } else {
        const uint64_t lobby = o.lobby ? o.lobby : qv_Steam_GetConnectLobby();
        const uint32_t start = DDNow();
        bool known = false;
        while (!(known = NET::NetSetInvitedLobby(lobby)) && DDNow() - start < o.searchMs) runFor(100, [] { return false; });
        code = known ? NET::NetJoinGame(0, NET::NET_INVITED_ENTRY) : NET::NET_ERROR_CONNECTION_FAILED;
        line("JOIN %d", code);
        if (code != NET::NET_JOIN_SUCCESSFUL) return code == NET::NET_ERROR_SESSION_FULL ? 4 : 1;
    }
    const bool host = o.role == "host";
    if (!host) {
        // The seats' answers travel only when the host's do.
        p.options.networkChoices = qv_Steam_GetLobbyData(qv_Steam_CurrentLobby(), "NETDUEL_CHOICES") == "network";
        if (o.choicesGiven && !o.networkChoices) {
            line("RESULT fail --choices needs a host given a choice policy too: its duel would work out this peer's answers by default");
            NET::NetLeaveGame(true);
            return 2;
        }
    }
    const uint32_t start = DDNow();
    while (DDNow() - start < o.deadlineMs) {
        frame();
        if (DDGetRunLevel() != 3) {
            showDrops();
            line("RESULT fail the session ended (pending end state %d)", NET::NetPendingEndState());
            return 1;
        }
        // An end the network imposed (a kick, the host's silence, too few players): shown, then
        // this peer leaves.
        if (const int32_t end = NET::NetPendingEndState()) {
            const char* key = NET::NetEndStateMessage(end);
            line("END %d %s", end, key ? key : "-");
            NET::NetLeaveGame(true);
            line("RESULT ok the game ended from the network");
            return 5;
        }
        const int32_t mode = NET::NetGetGameMode();
        if (o.Chatting()) {
            if (mode != NET::NET_MODE_LOBBY || !chatStep(p) || p.chatSeen < std::max(o.chatExpect, 0)) continue;
            line("CHATDONE");
            // The other peers finish too: a host waits for them to leave, a joiner goes first.
            if (host) runFor(10000, [] { return DDGetSessionMemberCount() <= 1; });
            else runFor(500, [] { return false; });
            const int left = leave(host ? "host" : "joiner");
            line("RESULT %s", left == NET::NET_SESSION_LEFT_PROPERLY ? "ok" : "fail the leave was not clean");
            return left == NET::NET_SESSION_LEFT_PROPERLY ? 0 : 1;
        }
        if (host && o.kick && mode == NET::NET_MODE_LOBBY) {
            if (const int code = kickStep(p)) return code == 1 ? 0 : 1;
            continue;
        }
        // A joiner seated in the lobby says it is ready, once.
        if (!host && o.ready && !p.readied && mode == NET::NET_MODE_LOBBY) {
            bool seated = !NET::NetLocalPlayerList().empty();
            for (const NET::NetPlayerInfo* info : NET::NetLocalPlayerList())
                seated = seated && info->lobbySlot >= 0 && (info->netState == 1 || info->netState == 2);
            if (seated) {
                p.readied = true;
                NET::NetToggleReady();
                line("READY");
            }
        }
        // The invitation goes out again until a joiner is seated: an invitee whose storefront
        // was not up yet takes the next one.
        if (host && o.invite && mode == NET::NET_MODE_LOBBY && NET::NetPlayerList().size() < 2 && DDNow() - p.invitedAt >= 1000) {
            p.invitedAt = DDNow();
            const size_t friends = qv_Steam_GetFriends().size();
            if (friends && NET::NetInviteFriend(-1) && !p.invited) {
                p.invited = true;
                line("INVITE %zu", friends);
            }
        }
        if (host && !o.hold && !p.started && mode == NET::NET_MODE_LOBBY && remoteReady(o.players - 1 - (o.computerSeat ? 1 : 0))) {
            // A moment for the last lobby messages, then the match.
            if (!p.seatedAt) p.seatedAt = DDNow();
            if (DDNow() - p.seatedAt > 300) {
                p.started = true;
                NET::NetStartMatch();
            }
        }
        if (p.loadAsked) {
            p.loadAsked = false;
            loadDuel(p);
            p.loaded = true;
            // The load marks this machine's players loaded (mode 5); the next frame's update may
            // already move on to playing when every status has arrived.
            showMode(p);
        }
        if (mode == NET::NET_MODE_PLAYING && !p.playing) {
            p.playing = true;
            line("PLAYING");
            // The lobby messages that came before their player was known here, and what became of them.
            const NET::NetHeldCounts& held = NET::NetGetHeldCounts();
            line("HELD kept=%u taken=%u replaced=%u dropped=%u", held.kept, held.taken, held.replaced, held.dropped);
            // The last status records reach the peer before anyone moves on.
            runFor(1000, [] { return false; });
            if (o.autoplay) {
                const int played = playDuel(p);
                if (played != 0) return played;
                break;
            }
            if (o.rematch && !p.rematched) {
                // The duel ends by concession; the game flow returns to the lobby.
                p.rematched = true;
                NET::NetSetGameMode(NET::NET_MODE_LOBBY);
                for (NET::NetPlayerInfo* info : NET::NetLocalPlayerList()) {
                    NET::NetSetNetState(*info, 1);
                    NET::NetSendPlayerStatus(*info);
                }
                NET::NetRequestRematch();
                const uint32_t seedBefore = NET::NetMatch().seed;
                // A ranked match leaves: this peer itself, or the host's leave closes the session.
                auto gone = [] { return NET::NetGetGameMode() == NET::NET_MODE_NONE || DDGetRunLevel() != 3; };
                // The other peers come back when their own game-over time has run, which a
                // slow machine's frames stretch: the wait lasts what is left of the deadline.
                const uint32_t spent = DDNow() - start;
                const uint32_t wait = std::max<uint32_t>(10000, spent < o.deadlineMs ? o.deadlineMs - spent : 0);
                const bool back = runFor(wait, [&] {
                    return gone() ||
                           (!NET::NetMatch().rematchRequested && NET::NetMatch().seed != seedBefore && !NET::NetMatch().rematchPending);
                });
                if (gone()) {
                    if (DDGetRunLevel() == 3 || NET::NetGetGameMode() != NET::NET_MODE_NONE) NET::NetLeaveGame(true);
                    line("REMATCH left");
                    line("RESULT ok the ranked match left instead of a rematch");
                    return 0;
                }
                line("REMATCH %s seed=%u mode=%d", back ? "ready" : "timed-out", NET::NetMatch().seed, NET::NetGetGameMode());
                if (!back) return 1;
            }
            if (o.untilLoaded || o.rematch) break;
        }
    }
    if (!p.playing) {
        showDrops();
        line("RESULT fail the duel was not reached (mode %d)", NET::NetGetGameMode());
        return 1;
    }
    if (host) {
        // The joiner leaves first; the host follows once it has gone (or after a while).
        runFor(10000, [] { return DDGetSessionMemberCount() <= 1; });
    } else {
        runFor(500, [] { return false; });
    }
    showDrops();
    const int left = leave(host ? "host" : "joiner");
    line("RESULT %s", left == NET::NET_SESSION_LEFT_PROPERLY ? "ok" : "fail the leave was not clean");
    return left == NET::NET_SESSION_LEFT_PROPERLY ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    Peer peer;
    g_peer = &peer;
    Options& o = peer.options;
    std::string storefront, user;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (!std::strcmp(arg, "--host")) {
            o.role = "host";
        } else if (!std::strcmp(arg, "--join-first")) {
            o.role = "first";
        } else if (!std::strcmp(arg, "--lobby") && hasValue) {
            o.role = "lobby";
            if (!parseNumber(argv[++i], o.lobby) || !o.lobby) return usage();
        } else if (!std::strcmp(arg, "+connect") && hasValue) {
            o.role = "lobby";
            // The storefront reads the id from the command line as a launch would give it.
            o.commandLine = std::string("+connect_lobby ") + argv[++i];
        } else if (!std::strcmp(arg, "--seed") && hasValue) {
            if (!parseNumber(argv[++i], o.seed)) return usage();
        } else if (!std::strcmp(arg, "--rating") && hasValue) {
            if (!parseNumber(argv[++i], o.rating)) return usage();
        } else if (!std::strcmp(arg, "--storefront") && hasValue) {
            storefront = argv[++i];
        } else if (!std::strcmp(arg, "--user") && hasValue) {
            user = argv[++i];
        } else if (!std::strcmp(arg, "--until-loaded")) {
            o.untilLoaded = true;
        } else if (!std::strcmp(arg, "--rematch")) {
            o.rematch = true;
        } else if (!std::strcmp(arg, "--autoplay")) {
            o.autoplay = true;
        } else if (!std::strcmp(arg, "--players") && hasValue) {
            if (!parseNumber(argv[++i], o.players) || o.players < 2 || o.players > 4) return usage();
        } else if (!std::strcmp(arg, "--mulligans") && hasValue) {
            if (!parseNumber(argv[++i], o.mulligans) || o.mulligans < 0 || o.mulligans > 7) return usage();
        } else if (!std::strcmp(arg, "--echo-port") && hasValue) {
            if (!parseNumber(argv[++i], o.echoPort) || !o.echoPort) return usage();
        } else if (!std::strcmp(arg, "--ping-port") && hasValue) {
            if (!parseNumber(argv[++i], o.pingPort) || !o.pingPort) return usage();
        } else if (!std::strcmp(arg, "--answer-last")) {
            o.choices = 1;
            o.choicesGiven = true;
        } else if (!std::strcmp(arg, "--choices") && hasValue) {
            const char* policy = argv[++i];
            if (!std::strcmp(policy, "first")) {
                o.choices = 0;
            } else if (!std::strcmp(policy, "last")) {
                o.choices = 1;
            } else if (!std::strncmp(policy, "random:", 7)) {
                if (!parseNumber(policy + 7, o.choiceSeed)) return usage();
                o.choices = 2;
            } else {
                return usage();
            }
            o.choicesGiven = true;
        } else if (!std::strcmp(arg, "--ready")) {
            o.ready = true;
        } else if (!std::strcmp(arg, "--takeover")) {
            o.takeover = true;
        } else if (!std::strcmp(arg, "--computer-seat")) {
            o.computerSeat = true;
        } else if (!std::strcmp(arg, "--kick")) {
            o.kick = true;
        } else if (!std::strcmp(arg, "--hold")) {
            o.hold = true;
        } else if (!std::strcmp(arg, "--invite")) {
            o.invite = true;
        } else if (!std::strcmp(arg, "--ranked")) {
            o.ranked = true;
        } else if (!std::strcmp(arg, "--deck") && hasValue) {
            o.deck = widen(argv[++i]);
        } else if (!std::strcmp(arg, "--name") && hasValue) {
            o.name = widen(argv[++i]);
        } else if (!std::strcmp(arg, "--build") && hasValue) {
            o.build = argv[++i];
        } else if (!std::strcmp(arg, "--packs") && hasValue) {
            if (!parsePacks(argv[++i], o.packs)) return usage();
        } else if (!std::strcmp(arg, "--search") && hasValue) {
            uint32_t s = 0;
            if (!parseNumber(argv[++i], s) || s > 600) return usage();
            o.searchMs = s * 1000;
        } else if (!std::strcmp(arg, "--deadline") && hasValue) {
            uint32_t s = 0;
            if (!parseNumber(argv[++i], s) || s > 3600) return usage();
            o.deadlineMs = s * 1000;
        } else if (!std::strcmp(arg, "--data") && hasValue) {
            o.data = argv[++i];
        } else if (!std::strcmp(arg, "--chat") && hasValue) {
            o.chat.push_back({widen(argv[++i]), -1});
        } else if (!std::strcmp(arg, "--chat-raw") && hasValue) {
            uint32_t n = 0;
            if (!parseNumber(argv[++i], n) || n > 4096) return usage();
            o.chat.push_back({L"", int32_t(n)});
        } else if (!std::strcmp(arg, "--chat-font") && hasValue) {
            o.chatFont = argv[++i];
            if (o.chatFont.empty() || o.chatFont.size() >= NET::CHAT_FONT_BYTES ||
                o.chatFont.find_first_of("/\\.") != std::string::npos)
                return usage();
        } else if (!std::strcmp(arg, "--turn-timer") && hasValue) {
            if (!parseNumber(argv[++i], o.turnTimer) || o.turnTimer < 1 || o.turnTimer > 3600) return usage();
        } else if (!std::strcmp(arg, "--gather") && hasValue) {
            if (!parseNumber(argv[++i], o.gatherMs) || o.gatherMs > QV_DD_PACING_LIMIT_MS) return usage();
        } else if (!std::strcmp(arg, "--pace") && hasValue) {
            if (!parseNumber(argv[++i], o.paceMs) || o.paceMs > QV_DD_PACING_LIMIT_MS) return usage();
        } else if (!std::strcmp(arg, "--corrupt-at") && hasValue) {
            if (!parseNumber(argv[++i], o.corruptAt) || o.corruptAt < 1) return usage();
        } else if (!std::strcmp(arg, "--late-combat-notices") && hasValue) {
            if (!parseNumber(argv[++i], o.lateCombatNoticesMs) || o.lateCombatNoticesMs > 120000) return usage();
        } else if (!std::strcmp(arg, "--drop-combat-notices") && hasValue) {
            if (!parseNumber(argv[++i], o.dropCombatNotices) || o.dropCombatNotices > 1000) return usage();
        } else if (!std::strcmp(arg, "--chat-reply")) {
            o.chatReply = true;
        } else if (!std::strcmp(arg, "--chat-expect") && hasValue) {
            uint32_t n = 0;
            if (!parseNumber(argv[++i], n) || n > 1000) return usage();
            o.chatExpect = int32_t(n);
        } else if (!std::strcmp(arg, "--chat-ignore-after") && hasValue) {
            uint32_t n = 0;
            if (!parseNumber(argv[++i], n) || n > 1000) return usage();
            o.chatIgnoreAfter = int32_t(n);
        } else {
            return usage();
        }
    }
    if (o.role.empty()) return usage();
    if (o.deck.empty()) o.deck = o.role == "host" ? L"BRANNOC_EMBERGROVE" : L"BRANNOC_DUSKTIDE";
    if (o.name.empty()) o.name = o.role == "host" ? L"Host" : L"Guest";
    if (!storefront.empty()) setenv("BRANNOC_STOREFRONT_DIR", storefront.c_str(), 1);
    if (!user.empty()) setenv("BRANNOC_STOREFRONT_USER", user.c_str(), 1);
    if (o.commandLine.empty()) o.commandLine = "netduel";
    // The game's start-up applies the window when it starts the layer.
    NET::NetSetSendPacing(o.paceMs);
    NET::NetSetSendGather(o.gatherMs);
    UdpEcho echo;
    if (o.echoPort && !echo.Start(o.echoPort)) {
        line("RESULT fail the echo port cannot be bound");
        return 1;
    }
    const int code = run(peer);
    DDShutdown();
    qv_Steam_Shutdown();
    return code;
}

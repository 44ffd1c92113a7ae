// Text chat in the lobby and the network duel: the line being typed, each channel's last 100
// formatted lines (all players, own team), wrapping by the width of the chat box in the sender's
// chat font, the sender's name coloured by its session player, paging, ignoring players, and the
// lines on the wire ("Text Message", 63 + 2n bytes of a 576-byte line). Menu scripts reach it as
// "netText" (class "_NetTextChat"). Names and texts are shown as typed: their markup is escaped
// before the colour markup is built. Main thread only.
#pragma once

#include "engine/script/LuaClass.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct qvDDMessageInfo;

namespace NET {

struct NetPlayerInfo;

constexpr size_t CHAT_LINE_BYTES = 576;
constexpr size_t CHAT_TEXT_OFFSET = 62;
constexpr size_t CHAT_FONT_BYTES = 32;
constexpr size_t CHAT_NAME_CHARS = 10;
constexpr size_t CHAT_TEXT_CHARS = 256;
constexpr size_t CHAT_SHOWN_NAME = 7; // longer names show 7 characters and dots
constexpr int CHAT_HISTORY = 100;
constexpr int CHAT_VISIBLE = 5;
constexpr uint8_t CHAT_WHOLE_LINE = 3; // the part kind of a whole line

struct ChatLine {
    uint32_t channel = 0; // 0 all, 1 team
    uint32_t sender = 0;  // the sender's session player id + 1, 255 without one
    std::string font;     // at most 31 characters
    std::wstring name;    // at most 10 characters
    std::wstring text;    // at most 256 characters
};
// The line's wire form: its first 63 + 2n bytes.
std::vector<uint8_t> NetChatEncode(const ChatLine& line);
// Reads a line of at most 576 bytes; the fields end at their terminators or at their room.
bool NetChatDecode(const uint8_t* data, size_t length, ChatLine& out);

struct ChatDisplayLine {
    std::string font;
    std::wstring text;
};

// What the chat asks of the rest of the program; empty hooks take the defaults noted.
struct NetChatHooks {
    // Width of text in a chat font; default: the loaded font of that name (else the default
    // font), 8 units a character when no font is loaded.
    std::function<float(const std::string& font, std::wstring_view text)> measure;
    // A line to a participant's member; default: "Text Message" to its member.
    std::function<bool(const NetPlayerInfo& to, const std::vector<uint8_t>& line)> send;
    std::function<void(const char* property, bool value)> setProperty; // menu property, watchers marked
    std::function<bool()> teamMode;                                    // the game flow plays in teams
    std::function<bool()> pushToTalk;                                  // a profile with options and "push_to_talk" set
    std::function<bool()> inNetworkDuel;                               // a network game with a main duel
};
NetChatHooks& NetChatHooksTable();

class NetChatState {
public:
    ChatLine outgoing;
    std::wstring decidedImeText;
    int32_t sendPending = 0;
    std::array<int32_t, 2> scrollOffset = {};
    int32_t channel = 0;
    std::array<int32_t, 2> lineCount = {};
    std::array<std::array<ChatLine, CHAT_HISTORY>, 2> rawHistory;
    std::array<int32_t, 2> rawIndex = {};
    std::array<uint8_t, 4> ignored = {};
    std::array<std::deque<ChatDisplayLine>, 2> lines; // newest first, at most 100
    struct Shown {
        ChatDisplayLine line;
        int32_t remainingMs = 0;
    };
    std::array<Shown, CHAT_VISIBLE> shownLines;
    int32_t shownCount = 0;
    std::string fontName;
    uint8_t activeInGame = 0;
    int32_t deactivateCountdown = 0;
    uint8_t deactivatePending = 0;

    // Clears everything and makes the script object.
    void Init();
    int32_t StoredLines(int ch) const { return int32_t(lines[size_t(ch & 1)].size()); }
};
NetChatState& NetChat();

// The team a participant chats with: its team in team play; in a two-headed lobby 1 for slots 2
// and 3, 0 for 0 and 1; else -1.
int32_t NetChatTeamOf(const NetPlayerInfo& player);
void NetChatSend(NetChatState& chat);
// To every remote human not ignored (of the team, unless team is -1). The number sent.
int NetChatSendToPeers(NetChatState& chat, const std::vector<uint8_t>& line, int32_t team);
// A line received from the participant in the lobby slot: slots above 3, other part kinds,
// lines past 576 bytes and ignored slots are dropped. The sender is the participant's own
// session player, whatever the line says. True when the line was added.
bool NetChatReceive(const uint8_t* data, size_t length, NetChatState& chat, const NetPlayerInfo& from, uint8_t partKind,
                    size_t totalLength);
// The "Text Message" handler: the part header (length, kind, total), checked against the
// message, then the line from the sending member's first human participant.
int NetOnTextMessage(const qvDDMessageInfo& info);
void NetInstallChatMessages();
void NetChatAddLine(NetChatState& chat, const ChatLine& line);
void NetChatFormatLine(NetChatState& chat, const ChatLine& line);
void NetChatUpdate(NetChatState& chat, int32_t frameMs);
void NetChatForgetIgnored(NetChatState& chat);
// "@(" of a name or a text as shown text.
std::wstring NetChatEscape(std::wstring_view text);

class CNet_TextChat_Lua : public CLuaClass<CNet_TextChat_Lua> {
public:
    explicit CNet_TextChat_Lua(NetChatState& chat) : m_chat(chat) {}
    NetChatState& Chat() { return m_chat; }
    void Publish(IStack& stack) { Register(stack, this); }
    static const char* LuaClassName() { return "_NetTextChat"; }
    static const char* LuaGlobalName() { return "netText"; }
    static const LuaMethodEntry<CNet_TextChat_Lua>* LuaMethods();
    static size_t MethodCount();

private:
    NetChatState& m_chat;
};
// The chat's script object over NetChat() (made by Init or by Ensure, kept from then on; an Init
// of another state gives that state one of its own).
CNet_TextChat_Lua* NetChatScriptObject();
CNet_TextChat_Lua& NetChatEnsureScriptObject();

} // namespace NET

// Text chat: lines, wrapping, history, ignoring and the chat's script object.
#include "game/network/NetTextChat.h"

#include "engine/input/TextInput.h"
#include "engine/net/DataDist.h"
#include "engine/render/Font.h"
#include "engine/render/TextLayout.h"
#include "engine/sound/VoiceChat.h"
#include "game/network/NetGame.h"
#include "game/network/NetLobbySlots.h"
#include "game/network/NetMessages.h"
#include "game/network/NetPlayers.h"
#include "game/network/NetVoice.h"

#include <algorithm>
#include <cstring>
#include <strings.h>

namespace NET {

namespace {

// Carries text chat between the machines of a network game and keeps what the chat box shows.
// Script methods gather a typed line in the state; sending stamps it with the local player, packs
// it, passes it to the remote humans and adds it here too. A received line is unpacked and joins
// the same path at NetChatAddLine. There it is wrapped into display lines, newest first, which
// scripts read back through a scroll offset per channel. The message handler works on the global
// state and needs NetInstallChatMessages to have run; NetChatUpdate expects a call per frame.
NetChatState g_chat;
NetChatHooks g_hooks;
// Holds a reference to its chat state. Being declared after g_chat, it is destroyed before it at
// exit.
std::unique_ptr<CNet_TextChat_Lua> g_script;

// Low byte first whatever the machine's own byte order, matching GetWord: 300 is stored as 2C 01
// 00 00.
void PutWord(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}
uint32_t GetWord(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

// Writes two bytes a character, low byte first, and no terminator; the caller's buffer has to be
// zeroed already.
void PutWide(uint8_t* p, std::wstring_view text, size_t room)
{
    for (size_t i = 0; i < text.size() && i < room; ++i) {
        // A wide character may be larger than the two bytes it gets on the wire, so one above
        // 0xFFFF goes out as the replacement character 0xFFFD instead of being cut to an unrelated
        // one.
        const uint32_t c = uint32_t(text[i]) > 0xFFFF ? 0xFFFD : uint32_t(text[i]);
        p[2 * i] = uint8_t(c), p[2 * i + 1] = uint8_t(c >> 8);
    }
}
// Stops at the first zero or after room characters, so a field filled to its end needs no
// terminator. The caller guarantees 2 * room readable bytes.
std::wstring GetWide(const uint8_t* p, size_t room)
{
    std::wstring out;
    for (size_t i = 0; i < room; ++i) {
        const wchar_t c = wchar_t(p[2 * i] | p[2 * i + 1] << 8);
        if (!c) break;
        out.push_back(c);
    }
    return out;
}

// The measure of one line's font: the hook, else the font found once by its name.
class LineMeasure {
public:
    // Looks the font up once because wrapping measures the same line many times. The name is kept
    // by reference, so the string passed in must outlive this object.
    explicit LineMeasure(const std::string& font) : m_name(font)
    {
        if (g_hooks.measure) return;
        m_font = font.empty() ? nullptr : qv_Font_Find(font.c_str());
        if (!m_font) m_font = qv_Font_GetDefault();
    }
    float operator()(std::wstring_view text) const
    {
        if (g_hooks.measure) return g_hooks.measure(m_name, text);
        if (m_font) return qv_Font_MeasureText(m_font, 0, text);
        return 8.0f * float(text.size());
    }

private:
    const std::string& m_name;
    const qvFont* m_font = nullptr;
};

bool IsHumanKind(uint32_t kind) { return kind == NET_LOCAL_HUMAN || kind == NET_REMOTE_HUMAN; }

// Opens the colour and the bracket before the name; NetChatFormatLine closes both. The value is a
// session player id plus 1, so id 1 arrives as 2 and is red, while 1, 255 and other values fall to
// yellow.
const wchar_t* ColourPrefix(uint32_t sender)
{
    switch (sender) {
    case 2: return L"@(PUSH_COL[255,0,0]) [";
    case 3: return L"@(PUSH_COL[0,0,255]) [";
    case 4: return L"@(PUSH_COL[0,255,255]) [";
    default: return L"@(PUSH_COL[255,255,0]) [";
    }
}

// Index 0 is the newest line, and past 100 the oldest drops off the back. lineCount is not lowered
// by that, so it goes on counting beyond what is stored.
void PushLine(NetChatState& chat, int ch, ChatDisplayLine line)
{
    std::deque<ChatDisplayLine>& lines = chat.lines[size_t(ch & 1)];
    lines.push_front(std::move(line));
    if (lines.size() > size_t(CHAT_HISTORY)) lines.pop_back();
    ++chat.lineCount[size_t(ch & 1)];
}

} // namespace

NetChatHooks& NetChatHooksTable() { return g_hooks; }
NetChatState& NetChat() { return g_chat; }
CNet_TextChat_Lua* NetChatScriptObject() { return g_script.get(); }

std::vector<uint8_t> NetChatEncode(const ChatLine& line)
{
    // Starts at full size and zeroed, so the bytes after a short font or name already serve as
    // terminators.
    std::vector<uint8_t> bytes(CHAT_LINE_BYTES, 0);
    PutWord(&bytes[0], line.channel);
    PutWord(&bytes[4], line.sender);
    // At most 31 of the 32 font bytes are filled, which leaves byte 39 zero as the terminator.
    std::memcpy(&bytes[8], line.font.data(), std::min(line.font.size(), CHAT_FONT_BYTES - 1));
    PutWide(&bytes[40], line.name, CHAT_NAME_CHARS);
    const size_t n = std::min(line.text.size(), CHAT_TEXT_CHARS);
    PutWide(&bytes[CHAT_TEXT_OFFSET], line.text, n);
    // Cuts the line after the text and one zero byte: "Hi" takes 62 + 1 + 4 = 67 bytes. The
    // longest text, 256 characters, gives 575 and still fits the 576-byte line.
    bytes.resize(CHAT_TEXT_OFFSET + 1 + 2 * n);
    return bytes;
}

bool NetChatDecode(const uint8_t* data, size_t length, ChatLine& out)
{
    // The upper limit protects the copy into the fixed array below. Eight bytes are the least that
    // hold channel and sender; a line of just those decodes with empty font, name and text.
    if (!data || length > CHAT_LINE_BYTES || length < 8) return false;
    uint8_t line[CHAT_LINE_BYTES] = {}; // zero-filled: every field ends within its room
    std::memcpy(line, data, length);
    // The channel later picks one of two histories, so just its lowest bit is kept.
    out.channel = GetWord(&line[0]) & 1;
    out.sender = GetWord(&line[4]);
    out.font.assign(reinterpret_cast<const char*>(&line[8]), strnlen(reinterpret_cast<const char*>(&line[8]), CHAT_FONT_BYTES - 1));
    out.name = GetWide(&line[40], CHAT_NAME_CHARS);
    out.text = GetWide(&line[CHAT_TEXT_OFFSET], CHAT_TEXT_CHARS);
    return true;
}

// Doubles an "@" that stands directly before "(", so "a@(b" becomes "a@@(b". An "@" before
// anything else is left as it is, and the result can be longer than the input.
std::wstring NetChatEscape(std::wstring_view text)
{
    std::wstring out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == L'@' && i + 1 < text.size() && text[i + 1] == L'(') out += L'@';
        out += text[i];
    }
    return out;
}

// Puts the font name, ignore flags and histories back to their defaults as well. A script object
// bound to this state is kept, so pointers to it stay valid; one bound to another state is
// destroyed and replaced.
void NetChatState::Init()
{
    *this = NetChatState{};
    // The script object outlives a start-up: a menu state it was published to keeps calling it.
    if (!g_script || &g_script->Chat() != this) g_script = std::make_unique<CNet_TextChat_Lua>(*this);
}

// An existing object is returned as it is, even when Init bound it to a state other than g_chat.
CNet_TextChat_Lua& NetChatEnsureScriptObject()
{
    if (!g_script) g_script = std::make_unique<CNet_TextChat_Lua>(g_chat);
    return *g_script;
}

// The team hook is asked first and so overrides the two-headed seating. The -1 at the end doubles
// as the "no team filter" value of NetChatSendToPeers.
int32_t NetChatTeamOf(const NetPlayerInfo& player)
{
    if (g_hooks.teamMode && g_hooks.teamMode()) return player.teamIndex;
    if (NetSlots().twoHeaded) return player.lobbySlot >= 2 ? 1 : 0;
    return -1;
}

void NetChatSend(NetChatState& chat)
{
    ChatLine& line = chat.outgoing;
    // Nothing is sent for an empty line or one that begins with a carriage return, and the typed
    // line is left untouched.
    if (line.text.empty() || line.text[0] == L'\r') return;
    const NetPlayerInfo* sender = nullptr;
    // There is no break, so with several local humans the last one in the list signs the line.
    for (const NetPlayerInfo* p : NetLocalPlayerList()) {
        if (p->kind != NET_LOCAL_HUMAN) continue;
        line.sender = p->ddPlayer ? uint32_t(p->ddPlayer->id + 1) : 255u;
        std::wstring name = p->name.substr(0, CHAT_NAME_CHARS);
        // The name is already cut to 10 characters, and those from the eighth on become dots:
        // "Alexandria" is sent as "Alexand...".
        for (size_t i = CHAT_SHOWN_NAME; i < name.size(); ++i) name[i] = L'.';
        line.name = name;
        sender = p;
    }
    line.channel = uint32_t(chat.channel & 1);
    const ChatLine copy = line;
    // Without team play NetChatTeamOf gives -1 here too, so a team channel line then goes out
    // unfiltered, still marked as channel 1.
    const int32_t team = chat.channel == 1 && sender ? NetChatTeamOf(*sender) : -1;
    NetChatSendToPeers(chat, NetChatEncode(copy), team);
    // The sending loop covers remote humans, so the sender's own box gets the line here, whatever
    // number of sends succeeded.
    NetChatAddLine(chat, copy);
    chat.decidedImeText.clear();
    chat.outgoing = ChatLine{};
    // The fresh ChatLine has an empty font, so the chosen one is put back for the next message.
    chat.outgoing.font = chat.fontName;
    chat.sendPending = 0;
}

// The team argument just switches the filter on when it is not -1; the comparison itself uses the
// team of the first local human. The count covers participants, not machines.
int NetChatSendToPeers(NetChatState& chat, const std::vector<uint8_t>& line, int32_t team)
{
    const NetPlayerInfo* firstLocal = nullptr;
    for (const NetPlayerInfo* p : NetLocalPlayerList())
        if (p->kind == NET_LOCAL_HUMAN) firstLocal = firstLocal ? firstLocal : p;
    const int32_t ownTeam = firstLocal ? NetChatTeamOf(*firstLocal) : -1;
    int sent = 0;
    for (const NetPlayerInfo* p : NetPlayerList()) {
        if (p->kind != NET_REMOTE_HUMAN) continue;
        // Ignoring works in both directions: an ignored seat is not sent to either. A participant
        // without a seat from 0 to 3 has no flag and is not skipped here.
        if (p->lobbySlot >= 0 && p->lobbySlot < 4 && chat.ignored[size_t(p->lobbySlot)]) continue;
        if (team != -1 && NetChatTeamOf(*p) != ownTeam) continue;
        bool ok;
        if (g_hooks.send) {
            ok = g_hooks.send(*p, line);
        } else {
            // Nine header bytes precede the line: 0 to 3 stay zero here, 4 and 5 hold the part's
            // length, 6 its kind, 7 and 8 the total, low byte first. The line travels as a single
            // part, so both lengths are equal; 300 bytes give 2C 01 twice.
            std::vector<uint8_t> m(9 + line.size(), 0);
            m[4] = uint8_t(line.size()), m[5] = uint8_t(line.size() >> 8);
            m[6] = CHAT_WHOLE_LINE;
            m[7] = m[4], m[8] = m[5];
            std::memcpy(&m[9], line.data(), line.size());
            ok = NetSendToMember(NET_MSG_TEXT, NetGetPlayerHandle(*p), m.data(), m.size());
        }
        sent += ok ? 1 : 0;
    }
    return sent;
}

bool NetChatReceive(const uint8_t* data, size_t length, NetChatState& chat, const NetPlayerInfo& from, uint8_t partKind,
                    size_t totalLength)
{
    const int32_t slot = from.lobbySlot;
    // Lines are not put together from parts, so the total must equal this part. A negative slot, a
    // participant without a seat, passes this test and skips the ignore check below.
    if (slot > 3 || partKind != CHAT_WHOLE_LINE || totalLength != length) return false;
    if (slot >= 0 && chat.ignored[size_t(slot)]) return false;
    ChatLine line;
    if (!NetChatDecode(data, length, line)) return false;
    line.sender = from.ddPlayer ? uint32_t(from.ddPlayer->id + 1) : 255u;
    NetChatAddLine(chat, line);
    return true;
}

int NetOnTextMessage(const qvDDMessageInfo& info)
{
    // The header has to be there before bytes 4 to 8 are read and before 9 is subtracted from the
    // length below.
    if (!info.message || info.length < 9) return 0;
    const uint8_t* m = info.message;
    const size_t part = size_t(m[4] | m[5] << 8), total = size_t(m[7] | m[8] << 8);
    // The stated length may be smaller than what arrived, in which case the extra bytes are
    // ignored, but not larger.
    if (part > CHAT_LINE_BYTES || part > info.length - 9) return 0;
    for (const NetPlayerInfo* p : NetPlayerList()) {
        // The sender's handle picks the participant. A message whose handle belongs to no remote
        // human is dropped without effect.
        if (!IsHumanKind(p->kind) || IsLocalKind(p->kind) || NetGetPlayerHandle(*p) != info.sender) continue;
        NetChatReceive(m + 9, part, g_chat, *p, m[6], total);
        break; // one line from a machine, however many humans play there
    }
    return 0;
}

void NetInstallChatMessages() { NetSetGameHandler(NET_MSG_TEXT, NetOnTextMessage); }

// Sent and received lines meet here. The display lines are stored before the menu property is set,
// so a watcher that reacts to it finds the new text.
void NetChatAddLine(NetChatState& chat, const ChatLine& line)
{
    NetChatFormatLine(chat, line);
    if (g_hooks.setProperty) g_hooks.setProperty(line.channel == 0 ? "txt_new_all_message" : "txt_new_team_message", true);
}

// Wraps one message into display lines, pushed first to last so that its final piece ends up
// newest. The estimate is the most text characters tried per line; measuring can only shorten
// that, so narrow letters do not extend a line past 60, or 40 in the two special fonts.
void NetChatFormatLine(NetChatState& chat, const ChatLine& line)
{
    float firstWidth = 460, furtherWidth = 480;
    size_t estimate = 60;
    if (strcasecmp(line.font.c_str(), "chat_JA") == 0) firstWidth = 447, furtherWidth = 457, estimate = 40;
    else if (strcasecmp(line.font.c_str(), "chat_KO") == 0) firstWidth = 410, furtherWidth = 420, estimate = 40;
    const int ch = int(line.channel & 1);
    const LineMeasure measure(line.font);
    const std::wstring name = NetChatEscape(line.name), text = NetChatEscape(line.text);
    // The head is what is shown, while the plain form is what gets measured: the colour markup
    // takes no room on screen and would otherwise count as width.
    const std::wstring head = std::wstring(ColourPrefix(line.sender)) + name + L"]@(POP_COL)  ";
    const std::wstring plain = L" [" + name + L"] " + text;
    // The four extra characters are the " [" and "] " around the name in the plain form.
    const size_t lead = name.size() + 4;

    // The first line: as much of the plain form as fits the first-line width.
    size_t count = std::min(plain.size(), estimate + lead);
    while (count > lead && measure(std::wstring_view(plain).substr(0, count)) > firstWidth) --count;
    // Turns the fitted length into a count of text characters. When the name alone fills the width
    // this is 0, and the first line carries just the name.
    size_t taken = count > lead ? count - lead : 0;
    if (taken < text.size()) {
        // Breaks at the last space if it lies at most 14 characters back. With 50 characters
        // fitting, a space at 40 ends the line there; with the last one at 30, the word is cut at
        // 50.
        const size_t space = text.rfind(L' ', taken ? taken - 1 : 0);
        if (space != std::wstring::npos && space + 14 >= taken && space > 0) taken = space;
    }
    PushLine(chat, ch, {line.font, head + text.substr(0, taken)});

    // Further lines from where the previous ended (a space it broke at is not repeated).
    size_t at = taken;
    // Every pass moves forward by at least one character, since the measuring loop stops at n = 1
    // and a space is accepted only beyond position 0. That is what ends the loop even when a
    // single character is too wide.
    while (at < text.size()) {
        if (text[at] == L' ') {
            ++at;
            if (at >= text.size()) break;
        }
        size_t n = std::min(estimate, text.size() - at);
        while (n > 1 && measure(std::wstring_view(text).substr(at, n)) > furtherWidth) --n;
        if (at + n < text.size()) {
            const size_t space = text.substr(at, n).rfind(L' ');
            // A space counts only past two thirds of the piece: for n = 40 one at 27 is used (81 >
            // 80), one at 26 is not (78), and the word is cut instead.
            if (space != std::wstring::npos && space * 3 > n * 2) n = space;
        }
        PushLine(chat, ch, {line.font, text.substr(at, n)});
        at += n;
    }
}

// The flags belong to seats, not to people. Clearing them when a seat is empty or held by an AI
// keeps the next human there from being ignored unasked.
void NetChatForgetIgnored(NetChatState& chat)
{
    const std::array<LobbySlot, 4>& slots = LobbySlots();
    for (size_t i = 0; i < 4; ++i) {
        const NetPlayerInfo* p = slots[i].occupant;
        if (!p || p->kind == NET_LOCAL_AI || p->kind == NET_REMOTE_AI) chat.ignored[i] = 0;
    }
}

void NetChatUpdate(NetChatState& chat, int32_t frameMs)
{
    // Nothing in this frame seats or unseats a player, so one pass over the seats does.
    NetChatForgetIgnored(chat);
    // The duel is asked about only while the in-duel box waits to close.
    if (chat.activeInGame && chat.deactivatePending &&
        (g_hooks.inNetworkDuel ? g_hooks.inNetworkDuel() : DDGetRunLevel() == 3 && NetGetGameMode() == NET_MODE_PLAYING)) {
        // SetIsActiveInGame starts this at 2, so the box closes on the second update that passes
        // the test above. Frames outside a network duel do not count down.
        if (--chat.deactivateCountdown < 1) chat.activeInGame = chat.deactivatePending = 0;
    }
    for (NetChatState::Shown& s : chat.shownLines) s.remainingMs = std::max(0, s.remainingMs - frameMs);
}

// ---- the script object --------------------------------------------------------------------------

namespace {

// Serves both script methods, which differ just in the last argument to SetMuted. It acts on the
// first local human and leaves a record that is already muted alone.
void PushToTalk(bool disable)
{
    if (!g_hooks.pushToTalk || !g_hooks.pushToTalk()) return;
    QV::IVoiceChat* voice = NetVoiceChat();
    if (!voice) return;
    for (const NetPlayerInfo* p : NetLocalPlayerList()) {
        if (p->kind != NET_LOCAL_HUMAN) continue;
        QV::qvVoicePlayer* record = NetVoiceRecord(*p);
        if (record && !voice->IsMuted(record)) voice->SetMuted(record, false, disable ? 1 : 0);
        break;
    }
}

std::wstring FromChars(const wchar_t* text) { return text ? std::wstring(text) : std::wstring(); }

// The bodies behind the script method table. Each returns how many values it pushed, so the pushes
// and the return value must be changed together.
struct ChatMethods {
    using O = CNet_TextChat_Lua;
    static int SetLocalUserFont(O& o, IStack& s)
    {
        std::string font;
        s.PopString(font);
        o.Chat().fontName = font.substr(0, CHAT_FONT_BYTES - 1);
        return 0;
    }
    static int SetMessage(O& o, IStack& s)
    {
        std::wstring text;
        s.PopWideString(text);
        o.Chat().outgoing.text = text.substr(0, CHAT_TEXT_CHARS);
        // The font is taken at this moment; a later SetLocalUserFont does not alter a message
        // already set.
        o.Chat().outgoing.font = o.Chat().fontName;
        return 0;
    }
    static int SendMessage(O& o, IStack&)
    {
        NetChatSend(o.Chat());
        return 0;
    }
    static int SetChannel(O& o, IStack& s)
    {
        uint8_t ch = 0;
        s.PopU8(ch);
        // The selection governs sending as well as which history is read and scrolled. Just the
        // lowest bit counts, so 2 selects channel 0.
        o.Chat().channel = ch & 1;
        return 0;
    }
    static int GetChannel(O& o, IStack& s)
    {
        s.PushU8(uint8_t(o.Chat().channel));
        return 1;
    }
    static int GetRecentMessages(O& o, IStack& s)
    {
        NetChatState& c = o.Chat();
        const std::deque<ChatDisplayLine>& lines = c.lines[size_t(c.channel & 1)];
        const int32_t offset = c.scrollOffset[size_t(c.channel & 1)];
        for (int i = CHAT_VISIBLE - 1; i >= 0; --i) {
            const size_t index = size_t(offset + i);
            const ChatDisplayLine* line = index < lines.size() ? &lines[index] : nullptr;
            s.PushWideStringAsWidestr(line ? line->text : std::wstring());
            if (line && !line->font.empty()) s.PushString(line->font);
            else s.PushNil();
        }
        return 2 * CHAT_VISIBLE;
    }
    static int PageUp(O& o, IStack& s)
    {
        int32_t n = 0;
        s.PopS32(n);
        NetChatState& c = o.Chat();
        int32_t& offset = c.scrollOffset[size_t(c.channel & 1)];
        // The top stop leaves five lines in view: with 12 stored, offset 5 and n = 5 give 7, not
        // 10. With fewer than five stored the limit is negative and the outer max brings it back
        // to 0.
        offset = std::max(0, std::min(offset + n, c.StoredLines(c.channel) - CHAT_VISIBLE));
        return 0;
    }
    static int PageDown(O& o, IStack& s)
    {
        int32_t n = 0;
        s.PopS32(n);
        NetChatState& c = o.Chat();
        int32_t& offset = c.scrollOffset[size_t(c.channel & 1)];
        offset = std::max(0, offset - n);
        return 0;
    }
    static int ClearChatHistory(O& o, IStack&)
    {
        NetChatState& c = o.Chat();
        // Empties both channels, not just the selected one. lineCount is left alone, so
        // GetNumMessages goes on from its old value.
        for (auto& l : c.lines) l.clear();
        c.scrollOffset = {};
        c.shownLines = {};
        c.shownCount = 0;
        return 0;
    }
    static int ToggleIgnore(O& o, IStack& s)
    {
        int32_t slot = 0;
        s.PopS32(slot);
        // The lookup below indexes with slot - 1 and relies on Error leaving the method.
        if (slot < 1 || slot > 4) s.Error(" parameter mismatch or too few parameters [expected slot 1-4]");
        const NetPlayerInfo* p = LobbySlots()[size_t(slot - 1)].occupant;
        // An empty seat, an AI or a local player is passed over silently. Seats count from 1 here,
        // but GetIsPlayerBeingIgnoredByID counts from 0.
        if (p && p->kind == NET_REMOTE_HUMAN && p->lobbySlot >= 0 && p->lobbySlot < 4)
            o.Chat().ignored[size_t(p->lobbySlot)] ^= 1;
        return 0;
    }
    static int GetIsPlayerBeingIgnoredByID(O& o, IStack& s)
    {
        int32_t slot = 0;
        s.PopS32(slot);
        // Outside the four slots: nil, so the call still answers one value.
        if (slot < 0 || slot > 3) s.PushNil();
        else s.PushBool(o.Chat().ignored[size_t(slot)] != 0);
        return 1;
    }
    static int ClearIgnoreList(O& o, IStack&)
    {
        o.Chat().ignored = {};
        return 0;
    }
    static int GetNumMessages(O& o, IStack& s)
    {
        // Counts display lines, not messages: one message wrapped into three raises it by 3.
        s.PushS32(o.Chat().lineCount[size_t(o.Chat().channel & 1)]);
        return 1;
    }
    static int GetIsActiveInGame(O& o, IStack& s)
    {
        s.PushBool(o.Chat().activeInGame != 0);
        return 1;
    }
    static int SetIsActiveInGame(O& o, IStack& s)
    {
        bool active = false, immediate = false;
        s.PopBool(active).PopBool(immediate);
        NetChatState& c = o.Chat();
        if (active) {
            c.activeInGame = 1;
            c.deactivatePending = 0;
        } else if (immediate) {
            c.activeInGame = 0;
            c.deactivateCountdown = 0;
            c.deactivatePending = 0;
        } else {
            // A delayed close: activeInGame stays set until NetChatUpdate has counted down, and
            // activating again before then cancels it.
            c.deactivateCountdown = 2;
            c.deactivatePending = 1;
        }
        return 0;
    }
    static int GetRawMessage(O& o, IStack& s)
    {
        NetChatState& c = o.Chat();
        const int32_t index = c.rawIndex[size_t(c.channel & 1)];
        // The stored index counts from 1. At 0, its starting value, the script gets two empty
        // strings and the selected channel.
        const ChatLine* line = index >= 1 && index <= CHAT_HISTORY ? &c.rawHistory[size_t(c.channel & 1)][size_t(index - 1)] : nullptr;
        s.PushWideStringAsWidestr(line ? line->name : std::wstring());
        s.PushWideStringAsWidestr(line ? line->text : std::wstring());
        s.PushS32(line ? int32_t(line->channel) : c.channel);
        return 3;
    }
    static int ClearScrollingOffSet(O& o, IStack& s)
    {
        NetChatState& c = o.Chat();
        int32_t& offset = c.scrollOffset[size_t(c.channel & 1)];
        const bool scrolled = offset > 0;
        // PageUp stops at 95 with a full history of 100 lines, so taking off 100 returns to the
        // newest line in one step. The script is told whether the view was scrolled before that.
        if (scrolled) offset = std::max(0, offset - 100);
        s.PushBool(scrolled);
        return 1;
    }
    static int TempDisablePushToTalk(O&, IStack&)
    {
        PushToTalk(true);
        return 0;
    }
    static int EnablePushToTalk(O&, IStack&)
    {
        PushToTalk(false);
        return 0;
    }
    static int GetIMELanguageInitials(O&, IStack& s)
    {
        const wchar_t c = qv_IME_GetLanguageIndicator();
        // Just a character from 1 to 127 can be narrowed to a one-byte string; anything else
        // answers an empty one.
        s.PushString(c > 0 && c < 128 ? std::string(1, char(c)) : std::string());
        return 1;
    }
    static int GetCurrentIMEMessage(O&, IStack& s)
    {
        s.PushWideStringAsWidestr(FromChars(qv_IME_GetCompositionString()));
        return 1;
    }
    static int GetIMECandidateCount(O&, IStack& s)
    {
        s.PushS32(qv_IME_GetCandidateCount());
        return 1;
    }
    static int GetIMECandidateSelection(O&, IStack& s)
    {
        s.PushS32(std::max(0, qv_IME_GetCandidateSelection()));
        return 1;
    }
    static int GetIMECandidateSelectionString(O&, IStack& s)
    {
        int32_t i = 0;
        s.PopS32(i);
        // An index outside 0 to 9 falls back to the first candidate, while one inside that range
        // but past the current count gives an empty string: 12 reads candidate 0, and 7 with four
        // candidates reads nothing.
        if (i < 0 || i > 9) i = 0;
        s.PushWideStringAsWidestr(i < qv_IME_GetCandidateCount() ? FromChars(qv_IME_GetCandidate(i)) : std::wstring());
        return 1;
    }
    static int GetIMECandidatePageStart(O&, IStack& s)
    {
        s.PushS32(0); // the candidates are kept one page at a time
        return 1;
    }
    static int GetIMECandidatePageSize(O&, IStack& s)
    {
        s.PushS32(std::min(qv_IME_GetCandidateCount(), 10));
        return 1;
    }
    static int GetIMEEnabled(O&, IStack& s)
    {
        s.PushBool(qv_IME_IsEnabled() && qv_IME_IsEnabledUiLess());
        return 1;
    }
    static int GetIMEisActive(O&, IStack& s)
    {
        s.PushBool(qv_IME_GetState() == 1);
        return 1;
    }
    static int GetDecidedIMECharacters(O& o, IStack& s)
    {
        s.PushWideStringAsWidestr(o.Chat().decidedImeText);
        return 1;
    }
    static int GetCompositionStringCharacterCount(O&, IStack& s)
    {
        s.PushS32(qv_IME_GetCompositionLength());
        return 1;
    }
    static int HasIMEassumedDirectControl(O&, IStack& s)
    {
        s.PushBool(qv_IME_IsComposing());
        return 1;
    }
    static int RemoveDecidedIMECharacter(O& o, IStack&)
    {
        // pop_back on an empty string is undefined, so an extra call from the script has to do
        // nothing.
        if (!o.Chat().decidedImeText.empty()) o.Chat().decidedImeText.pop_back();
        return 0;
    }
    static int SetIMEEnabled(O&, IStack& s)
    {
        bool on = false;
        s.PopBool(on);
        qv_IME_Enable(on);
        return 0;
    }
    static int CleanUpIMEStrings(O& o, IStack&)
    {
        o.Chat().decidedImeText.clear();
        return 0;
    }
};

} // namespace

// Builds the script name and the function pointer from the same word, so renaming a method in
// ChatMethods also changes the name scripts must call.
#define CHAT_METHOD(name)                  \
    {                                      \
#name, nullptr, &ChatMethods::name \
    }

// The entry with the null name ends the table and has to stay last, because MethodCount walks
// until it meets it.
const LuaMethodEntry<CNet_TextChat_Lua>* CNet_TextChat_Lua::LuaMethods()
{
    static const LuaMethodEntry<CNet_TextChat_Lua> methods[] = {
        CHAT_METHOD(SetLocalUserFont),
        CHAT_METHOD(SetMessage),
        CHAT_METHOD(SendMessage),
        CHAT_METHOD(SetChannel),
        CHAT_METHOD(GetChannel),
        CHAT_METHOD(GetRecentMessages),
        CHAT_METHOD(PageUp),
        CHAT_METHOD(PageDown),
        CHAT_METHOD(ClearChatHistory),
        CHAT_METHOD(ToggleIgnore),
        CHAT_METHOD(GetIsPlayerBeingIgnoredByID),
        CHAT_METHOD(ClearIgnoreList),
        CHAT_METHOD(GetNumMessages),
        CHAT_METHOD(GetIsActiveInGame),
        CHAT_METHOD(SetIsActiveInGame),
        CHAT_METHOD(GetRawMessage),
        CHAT_METHOD(ClearScrollingOffSet),
        CHAT_METHOD(TempDisablePushToTalk),
        CHAT_METHOD(EnablePushToTalk),
        CHAT_METHOD(GetIMELanguageInitials),
        CHAT_METHOD(GetCurrentIMEMessage),
        CHAT_METHOD(GetIMECandidateCount),
        CHAT_METHOD(GetIMECandidateSelection),
        CHAT_METHOD(GetIMECandidateSelectionString),
        CHAT_METHOD(GetIMECandidatePageStart),
        CHAT_METHOD(GetIMECandidatePageSize),
        CHAT_METHOD(GetIMEEnabled),
        CHAT_METHOD(GetIMEisActive),
        CHAT_METHOD(GetDecidedIMECharacters),
        CHAT_METHOD(GetCompositionStringCharacterCount),
        CHAT_METHOD(HasIMEassumedDirectControl),
        CHAT_METHOD(RemoveDecidedIMECharacter),
        CHAT_METHOD(SetIMEEnabled),
        CHAT_METHOD(CleanUpIMEStrings),
        {nullptr},
    };
    return methods;
}

size_t CNet_TextChat_Lua::MethodCount()
{
    size_t n = 0;
    for (const LuaMethodEntry<CNet_TextChat_Lua>* m = LuaMethods(); m->name; ++m) ++n;
    return n;
}

} // namespace NET

// The text-script reader. Every read goes through byteAt, which deciphers an enciphered script
// with the keystream computed once when the script opens: deciphering each byte on its own, with
// a fresh key schedule skipped forward to the byte's offset, would cost time in proportion to the
// square of the script's size.
#include "engine/data/TextScript.h"

#include "engine/data/File.h"
#include "engine/data/FileSystem.h"
#include "engine/data/Path.h"
#include "engine/system/Cipher.h"
#include "engine/system/ErrorCodes.h"
#include "engine/system/Log.h"
#include "engine/system/Utf.h"

#include <charconv>
#include <cstring>
#include <mutex>

namespace {

// The lock covers only copying and changing the key. Code that needs the key takes a copy through
// currentKey and works on that, so no cipher work runs while the lock is held.
std::mutex g_keyLock;
std::vector<uint8_t> g_key;

// One buffer serves all scripts read on a thread, so a second readLine, even on another script,
// overwrites the text the first one returned. The longest line, 1022 characters, still leaves room
// for the closing zero.
thread_local char t_token[QV_SCRIPT_MAX_TOKEN + 2];

// A value beginning with one of these ends a keyword's values and is given back.
constexpr const char* kGiveBackRaw = "<[}";
// The sets differ in what stays a value. A line starting with "{" is plain text to ReadRaw but
// ends a typed read, and the last set leaves out "<" because ReadFloatList deals with tag lines
// itself.
constexpr const char* kGiveBackTyped = "<[{}";
constexpr const char* kGiveBackNoTags = "[{}";

std::vector<uint8_t> currentKey()
{
    std::lock_guard<std::mutex> guard(g_keyLock);
    return g_key;
}

// The offset counts from the start of data for both the script and its keystream. Callers must
// keep it below size, since it is not checked here. The keystream is fixed when the script opens,
// so a later key change does not disturb a script opened through qv_Script_OpenBuffer.
uint8_t byteAt(const qvTextScript& s, size_t i)
{
    uint8_t b = s.data[i];
    if (!(s.flags & QV_SCRIPT_ENCIPHERED)) return b;
    if (i < s.keystream.size()) return uint8_t(b ^ s.keystream[i]);
    // A reader that set the flag itself: decipher this byte alone. On failure the raw byte stands.
    std::vector<uint8_t> key = currentKey();
    uint8_t out = b;
    if (qv_Cipher_RC4(key.data(), key.size(), &b, &out, i, 1) != 0) return b;
    return out;
}

bool atEnd(const qvTextScript& s, size_t i)
{
    return i >= s.size;
}

bool commentAt(const qvTextScript& s, size_t i)
{
    // Two bytes must be left, so a single "/" at the very end of a script is ordinary text.
    return i + 1 < s.size && byteAt(s, i) == '/' && byteAt(s, i + 1) == '/';
}

size_t valueLengthAt(const qvTextScript& s, size_t i)
{
    size_t start = i;
    while (i < s.size && byteAt(s, i) >= 32 && !commentAt(s, i)) ++i;
    return i - start;
}

// Stops on the line break and not after it; the callers' loops then pass over it like any other
// byte.
size_t skipToLineEnd(const qvTextScript& s, size_t i)
{
    while (i < s.size && byteAt(s, i) != '\n' && byteAt(s, i) != '\r') ++i;
    return i;
}

// From a "{" past its matching "}", nested blocks included; an unclosed block runs to the end.
size_t skipBlock(const qvTextScript& s, size_t i)
{
    // For "{ a { b } c }" the depth goes 1, 2, 1, 0, and the loop ends just after the last brace.
    int depth = 0;
    while (i < s.size) {
        // Comments are passed first, so a brace written inside one does not change the depth.
        if (commentAt(s, i)) {
            i = skipToLineEnd(s, i);
            continue;
        }
        uint8_t c = byteAt(s, i++);
        if (c == '{') ++depth;
        if (c == '}' && --depth <= 0) break;
    }
    return i;
}

// Moves past one value line (at least one byte, so a caller's loop always advances).
void skipValue(qvTextScript& s)
{
    size_t length = valueLengthAt(s, s.position);
    s.position += length ? length : 1;
    if (s.position > s.size) s.position = s.size;
}

// A double quote separates values only for readFloats, which makes three numbers in quotes read
// the same as three bare ones.
bool isSeparator(uint8_t c, bool quotes)
{
    return c == ',' || c == ' ' || c == '\t' || (quotes && c == '"');
}

bool isNameChar(uint8_t c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}

// Only the ASCII letters change, whatever the locale; the bytes of UTF-8 characters come back as
// they are.
char upperAscii(char c)
{
    return (c >= 'a' && c <= 'z') ? char(c - 32) : c;
}

// Skips blanks, comments and separators before the next single value.
void skipToValue(qvTextScript& s, bool quotes)
{
    // Blanks and separators may alternate, so both are tried until neither applies. Separators in
    // a row count as one: "1,,2" gives 1 and then 2, with no empty value between. Line breaks are
    // blanks here, so a list may run on over several lines.
    for (;;) {
        qv_Script_SkipBlanks(&s);
        if (atEnd(s, s.position) || !isSeparator(byteAt(s, s.position), quotes)) return;
        ++s.position;
    }
}

// The next single value, split at commas, blanks and tabs. A value beginning with one of
// giveBack is left unread and fails. -> false at the end too.
bool nextValue(qvTextScript& s, const char* giveBack, bool quotes, std::string& out)
{
    skipToValue(s, quotes);
    if (atEnd(s, s.position)) return false;
    uint8_t first = byteAt(s, s.position);
    // A zero byte would match the terminator of giveBack in strchr, but none can arrive here,
    // because qv_Script_SkipBlanks passes over control characters.
    if (std::strchr(giveBack, first)) return false;
    out.clear();
    // The first byte is already known to be no blank, separator or comment, so the value gets at
    // least one character. The byte that ends it stays unread for the next call.
    while (!atEnd(s, s.position)) {
        uint8_t c = byteAt(s, s.position);
        if (c < 32 || isSeparator(c, quotes) || commentAt(s, s.position)) break;
        out += char(c);
        ++s.position;
    }
    return true;
}

// The "%d", "%u" and "%f" conversions: a leading number, the rest of the value ignored.
bool parseInt(const std::string& text, long long low, long long high, long long& out)
{
    const char* p = text.data();
    const char* end = p + text.size();
    bool negative = false;
    // The sign is taken by hand, since from_chars accepts no plus sign, and no minus sign for an
    // unsigned type. Only one is taken, so "--5" fails.
    if (p < end && (*p == '+' || *p == '-')) negative = (*p++ == '-');
    unsigned long long magnitude = 0;
    auto [stop, error] = std::from_chars(p, end, magnitude);
    if (error != std::errc() || stop == p) return false;
    // The lower limit is formed without negating low itself, which could overflow. For INT32_MIN
    // it is 2147483647 + 1 = 2147483648. For a low of 0 the -1 becomes the largest unsigned value
    // and adding 1 wraps to 0, so "-0" passes and "-1" fails.
    if (negative ? magnitude > (unsigned long long)(-(low + 1)) + 1 : magnitude > (unsigned long long)high)
        return false;
    out = negative ? -(long long)magnitude : (long long)magnitude;
    return true;
}

bool parseFloat(const std::string& text, float& out)
{
    const char* p = text.data();
    const char* end = p + text.size();
    // from_chars ignores the locale, so the decimal point is a point everywhere, but it refuses a
    // leading plus sign, which is therefore stepped over.
    if (p < end && *p == '+') ++p;
    float value = 0;
    auto [stop, error] = std::from_chars(p, end, value, std::chars_format::general);
    if (stop == p || (error != std::errc() && error != std::errc::result_out_of_range)) return false;
    out = value;
    return true;
}

// Runs one typed read; on failure the cursor returns to where the read began.
template <class Read>
bool typedRead(qvTextScript* script, Read read)
{
    if (!script) return false;
    // A read may have passed blanks, separators and some of its values before it fails, so its
    // starting point is kept here. The readers write to the caller's result only when they
    // succeed.
    size_t position = script->position;
    size_t lineStart = script->lineStart;
    if (read(*script)) return true;
    script->position = position;
    script->lineStart = lineStart;
    return false;
}

bool readFloats(qvTextScript* script, float* out, int count)
{
    return typedRead(script, [&](qvTextScript& s) {
        // The count may be at most 4, the size of this array. The values gather here first: with
        // "1, 2, x" and a count of 3 two numbers parse, the third fails, out keeps its old
        // contents and the cursor goes back to where it stood before the 1.
        float values[4];
        std::string text;
        for (int i = 0; i < count; ++i)
            if (!nextValue(s, kGiveBackTyped, true, text) || !parseFloat(text, values[i])) return false;
        std::memcpy(out, values, sizeof(float) * size_t(count));
        return true;
    });
}

// The value line at the cursor, copied (deciphered) into the thread's buffer, trailing blanks
// dropped. The caller has checked the length.
const char* takeLine(qvTextScript& s, size_t length)
{
    for (size_t i = 0; i < length; ++i) t_token[i] = char(byteAt(s, s.position + i));
    // Only spaces need trimming, because a tab would already have ended the value.
    size_t kept = length;
    while (kept > 0 && t_token[kept - 1] == ' ') --kept;
    t_token[kept] = '\0';
    s.position += length;
    qv_Script_SkipBlanks(&s);
    return t_token;
}

// Null has three causes: the end of the script, a given-back line and an over-long line. Only the
// last sets the last error. The cursor then stands after the blanks, at the start of the line that
// was not read.
const char* readLine(qvTextScript* script, const char* giveBack)
{
    if (!script) return nullptr;
    qv_Script_SkipBlanks(script);
    if (atEnd(*script, script->position)) return nullptr;
    script->lineStart = script->position;
    if (giveBack && std::strchr(giveBack, byteAt(*script, script->position))) return nullptr;
    size_t length = qv_Script_ValueLength(script);
    // The length must be tested before takeLine, which writes to the fixed buffer without a check
    // of its own.
    if (length > QV_SCRIPT_MAX_TOKEN) {
        qv_SetLastError(QV_ERR_NO_MEMORY);
        return nullptr;
    }
    return takeLine(*script, length);
}

// The size is compared first, so a shorter buffer is not read past its end. Four bytes holding
// just the mark count as an enciphered script with nothing in it.
bool isEnciphered(const uint8_t* bytes, size_t size)
{
    return size >= sizeof QV_SCRIPT_CIPHER_MARK &&
           std::memcmp(bytes, QV_SCRIPT_CIPHER_MARK, sizeof QV_SCRIPT_CIPHER_MARK) == 0;
}

} // namespace

// ---- the script key ------------------------------------------------------------------------------

void qv_Script_SetKey(const void* key, size_t length)
{
    std::lock_guard<std::mutex> guard(g_keyLock);
    const uint8_t* bytes = static_cast<const uint8_t*>(key);
    // A null key is stored as an empty one, which has the same effect as qv_Script_ClearKey.
    g_key.assign(bytes, bytes + (key ? length : 0));
}

void qv_Script_ClearKey()
{
    std::lock_guard<std::mutex> guard(g_keyLock);
    g_key.clear();
}

bool qv_Script_HasKey()
{
    std::lock_guard<std::mutex> guard(g_keyLock);
    return !g_key.empty();
}

// The result is the mark in plain form followed by the enciphered bytes, so 10 plain bytes give
// 14. The vector out is refilled before plain is read, so plain must not point into it.
bool qv_Script_Encipher(const void* plain, size_t size, std::vector<uint8_t>& out)
{
    std::vector<uint8_t> key = currentKey();
    if (key.empty() || (!plain && size)) return false;
    out.assign(std::begin(QV_SCRIPT_CIPHER_MARK), std::end(QV_SCRIPT_CIPHER_MARK));
    const uint8_t* bytes = static_cast<const uint8_t*>(plain);
    out.insert(out.end(), bytes, bytes + size);
    return qv_Cipher_RC4(key.data(), key.size(), out.data() + sizeof QV_SCRIPT_CIPHER_MARK, 0, size) == 0;
}

// ---- opening -------------------------------------------------------------------------------------

qvTextScript* qv_Script_OpenBuffer(const void* bytes, size_t size, const char* name)
{
    // Null bytes are accepted with a size of 0 and give an empty script.
    if (!bytes && size) {
        qv_SetLastError(QV_ERR_INVALID_PARAM);
        return nullptr;
    }
    const uint8_t* in = static_cast<const uint8_t*>(bytes);
    auto script = new qvTextScript;
    script->name = name ? name : "(memory)";
    if (isEnciphered(in, size)) {
        std::vector<uint8_t> key = currentKey();
        if (key.empty()) {
            qv_ScriptLog_Printf("ERROR: script '%s' is enciphered and no script key is set", script->name.c_str());
            delete script;
            qv_SetLastError(QV_ERR_INVALID_PARAM);
            return nullptr;
        }
        script->storage.assign(in + sizeof QV_SCRIPT_CIPHER_MARK, in + size);
        // RC4 combines its stream with the data by XOR, so running it over zeros leaves the bare
        // stream. byteAt can then decipher the bytes in any order with one XOR each, at the price
        // of a second buffer as large as the script.
        script->keystream.assign(script->storage.size(), 0);
        qvRC4 stream;
        qv_RC4_Init(stream, key.data(), key.size());
        qv_RC4_Apply(stream, script->keystream.data(), script->keystream.data(), script->keystream.size());
        script->flags = QV_SCRIPT_ENCIPHERED;
    } else {
        script->storage.assign(in, in + size);
        // A UTF-8 byte-order mark is no part of the first line.
        if (size >= 3 && in[0] == 0xEF && in[1] == 0xBB && in[2] == 0xBF) script->position = 3;
    }
    // data points into storage, so it is set only after storage has its final contents. A copied
    // qvTextScript would still point at the buffer of the one it was copied from.
    script->data = script->storage.data();
    script->size = script->storage.size();
    script->lineStart = script->position;
    return script;
}

namespace {

// Reads a resolved path (a host or archive path) whole; name is what the script log calls it.
qvTextScript* openResolved(const std::string& resolved, const char* name)
{
    std::vector<uint8_t> bytes;
    std::string why;
    if (!qv_File_ReadAll(resolved, bytes, QV_SCRIPT_MAX_BYTES, why)) {
        qv_ScriptLog_Printf("ERROR: script '%s': %s", name, why.c_str());
        // The two error codes are told apart by the message text, so this string must stay equal
        // to the one qv_File_ReadAll gives for a file it cannot open.
        qv_SetLastError(why == "cannot open the file" ? QV_ERR_NOT_FOUND : QV_ERR_INVALID_PARAM);
        return nullptr;
    }
    return qv_Script_OpenBuffer(bytes.data(), bytes.size(), name);
}

} // namespace

qvTextScript* qv_Script_Open(const char* name)
{
    if (!name || !*name) {
        qv_SetLastError(QV_ERR_INVALID_PARAM);
        return nullptr;
    }
    std::string resolved;
    // The name as given comes first: for "CARS", a file "CARS" is taken before "CARS.TXT". Only
    // the name lookup is retried, so a file that resolves but cannot be read does not lead to the
    // second name.
    if (!qv_FileSystem_ResolvePath(name, "#DATA", resolved) &&
        !qv_FileSystem_ResolvePath(std::string(name) + ".TXT", "#DATA", resolved)) {
        qv_SetLastError(QV_ERR_NOT_FOUND);
        return nullptr;
    }
    return openResolved(resolved, name);
}

void qv_Script_Close(qvTextScript* script)
{
    delete script;
}

uint8_t qv_Script_ByteAt(const qvTextScript* script, size_t offset)
{
    // A null script or an offset past the end gives 0, which a real zero byte gives too, so
    // callers that must know the difference compare the offset with size.
    return (script && offset < script->size) ? byteAt(*script, offset) : 0;
}

// ---- cursor primitives ---------------------------------------------------------------------------

size_t qv_Script_SkipBlanks(qvTextScript* script, bool tabStops)
{
    if (!script) return 0;
    qvTextScript& s = *script;
    while (!atEnd(s, s.position)) {
        uint8_t c = byteAt(s, s.position);
        // This test must come before the one for blanks, which would otherwise pass over the tab.
        if (c == '\t' && tabStops) break;
        if (c <= ' ' || c == 127) {
            ++s.position;
        } else if (commentAt(s, s.position)) {
            s.position = skipToLineEnd(s, s.position);
        } else {
            break;
        }
    }
    return s.position;
}

size_t qv_Script_ValueLength(const qvTextScript* script)
{
    return script ? valueLengthAt(*script, script->position) : 0;
}

// ---- structure -----------------------------------------------------------------------------------

bool qv_Script_FindKeyword(qvTextScript* script, const char* keyword, const char* stopCharacters)
{
    if (!script || !keyword || !*keyword) return false;
    qvTextScript& s = *script;
    // Taken before any blanks are skipped, so a failed search puts the cursor back exactly.
    size_t start = s.position;
    size_t length = std::strlen(keyword);
    for (;;) {
        qv_Script_SkipBlanks(script);
        if (atEnd(s, s.position)) break;
        uint8_t c = byteAt(s, s.position);
        // Stop characters are tested before blocks, so a caller that lists "{" stops at a block
        // and does not skip it.
        if (stopCharacters && std::strchr(stopCharacters, c)) break;
        if (c == '{') {
            s.position = skipBlock(s, s.position);
            continue;
        }
        // The length test keeps the comparison below inside the value line.
        bool match = valueLengthAt(s, s.position) >= length;
        for (size_t i = 0; match && i < length; ++i)
            match = upperAscii(char(byteAt(s, s.position + i))) == upperAscii(keyword[i]);
        // The keyword must be a whole name: "GEAR" matches "gear 5" and "GEAR=5" but not "GEARS
        // 5". A keyword whose last character is no name character, such as "<GEAR>", may have
        // anything right after it.
        if (match && (atEnd(s, s.position + length) || !isNameChar(byteAt(s, s.position + length)) ||
                      !isNameChar(uint8_t(keyword[length - 1])))) {
            s.position += length;
            return true;
        }
        skipValue(s);
    }
    s.position = start;
    return false;
}

bool qv_Script_SkipToSection(qvTextScript* script)
{
    if (!script) return false;
    for (;;) {
        qv_Script_SkipBlanks(script);
        if (atEnd(*script, script->position)) return false;
        if (byteAt(*script, script->position) == '[') return true;
        skipValue(*script);
    }
}

bool qv_Script_ReadSection(qvTextScript* script, std::string& out)
{
    if (!qv_Script_SkipToSection(script)) return false;
    qvTextScript& s = *script;
    size_t length = valueLengthAt(s, s.position);
    std::string line;
    for (size_t i = 1; i < length; ++i) line += char(byteAt(s, s.position + i));
    size_t close = line.find(']');
    if (close == std::string::npos) {
        while (!line.empty() && line.back() == ' ') line.pop_back();
        qv_ScriptLog_Printf("WARNING: script '%s': section header '[%s' has no ']'", s.name.c_str(), line.c_str());
    } else {
        line.resize(close);
    }
    out = line;
    // The whole line is passed, so text after the bracket is dropped: "[CARS] old" gives "CARS",
    // and "old" is not read as a value.
    s.position += length;
    qv_Script_SkipBlanks(script);
    return true;
}

bool qv_Script_ReadText(qvTextScript* script, std::string* tag)
{
    if (!script) return false;
    qvTextScript& s = *script;
    for (;;) {
        qv_Script_SkipBlanks(script);
        if (atEnd(s, s.position)) return false;
        uint8_t c = byteAt(s, s.position);
        if (c == '[' || c == '}') return false;
        if (c == '{') {
            s.position = skipBlock(s, s.position);
            continue;
        }
        if (c != '<') {
            skipValue(s);
            continue;
        }
        size_t length = valueLengthAt(s, s.position);
        std::string name;
        size_t i = 1;
        for (; i < length && byteAt(s, s.position + i) != '>'; ++i) name += char(byteAt(s, s.position + i));
        if (i == length)
            qv_ScriptLog_Printf("WARNING: script '%s': tag '<%s' has no '>'", s.name.c_str(), name.c_str());
        // Only the tag is passed, so values on its line stay for the next read: after "<SIZE> 4 5"
        // the next value is 4. A tag without ">" uses up its whole line.
        s.position += (i < length) ? i + 1 : length;
        if (tag) *tag = name;
        return true;
    }
}

// ---- values --------------------------------------------------------------------------------------

const char* qv_Script_ReadToken(qvTextScript* script)
{
    return readLine(script, nullptr);
}

const char* qv_Script_ReadRaw(qvTextScript* script)
{
    return readLine(script, kGiveBackRaw);
}

bool qv_Script_ReadInt(qvTextScript* script, int& out)
{
    return typedRead(script, [&](qvTextScript& s) {
        std::string text;
        long long value = 0;
        // The whole value is consumed even when only its start is a number: "3.7" gives 3, and the
        // next read begins after the 7.
        if (!nextValue(s, kGiveBackTyped, false, text) || !parseInt(text, INT32_MIN, INT32_MAX, value)) return false;
        out = int(value);
        return true;
    });
}

bool qv_Script_ReadUnsigned(qvTextScript* script, unsigned& out)
{
    return typedRead(script, [&](qvTextScript& s) {
        std::string text;
        long long value = 0;
        if (!nextValue(s, kGiveBackTyped, false, text) || !parseInt(text, 0, UINT32_MAX, value) || value < 0)
            return false;
        out = unsigned(value);
        return true;
    });
}

// Values are added behind what out already holds. With "1, 2, x" two are added, and the cursor
// stays just after the 2, because the failed read puts it back.
int qv_Script_ReadIntList(qvTextScript* script, std::vector<int>& out)
{
    int count = 0;
    int value = 0;
    while (qv_Script_ReadInt(script, value)) {
        out.push_back(value);
        ++count;
    }
    return count;
}

bool qv_Script_ReadFloat(qvTextScript* script, float& out)
{
    return readFloats(script, &out, 1);
}

bool qv_Script_ReadFloatList(qvTextScript* script, float& out)
{
    if (!script) return false;
    qv_Script_SkipBlanks(script);
    if (!atEnd(*script, script->position) && byteAt(*script, script->position) == '<') {
        // A tag line is not given back here: it is read as this value, which is no number.
        readLine(script, nullptr);
        return false;
    }
    return typedRead(script, [&](qvTextScript& s) {
        std::string text;
        float value = 0;
        if (!nextValue(s, kGiveBackNoTags, false, text) || !parseFloat(text, value)) return false;
        out = value;
        return true;
    });
}

bool qv_Script_ReadFloatQuoted(qvTextScript* script, float out[3])
{
    return readFloats(script, out, 3);
}

bool qv_Script_ReadFloatPair(qvTextScript* script, float out[4])
{
    return readFloats(script, out, 4);
}

bool qv_Script_ReadName(qvTextScript* script, std::string& out)
{
    return typedRead(script, [&](qvTextScript& s) {
        qv_Script_SkipBlanks(&s);
        if (atEnd(s, s.position) || std::strchr(kGiveBackTyped, byteAt(s, s.position))) return false;
        // A name is the rest of the line with its commas and inner blanks, so "Red Car, 2" is one
        // name.
        size_t length = valueLengthAt(s, s.position);
        if (length > QV_SCRIPT_MAX_NAME) {
            qv_SetLastError(QV_ERR_NO_MEMORY);
            return false;
        }
        s.lineStart = s.position;
        std::string name;
        for (size_t i = 0; i < length; ++i) name += char(byteAt(s, s.position + i));
        while (!name.empty() && name.back() == ' ') name.pop_back();
        out = std::move(name);
        s.position += length;
        qv_Script_SkipBlanks(&s);
        return true;
    });
}

namespace {

// Every value line of an open script, then closes it.
void forEachLine(qvTextScript* script, const std::function<void(const std::wstring& line)>& callback)
{
    for (;;) {
        const char* line = qv_Script_ReadToken(script);
        if (line) {
            // The callback gets a wide string and not the thread's buffer, so it may read other
            // scripts on this thread without changing its own line.
            if (callback) callback(qv_Utf8ToWStr(line));
            continue;
        }
        if (script->position < script->size) {
            // Only an over-long line stops the reader before the end: report it, go on after it.
            qv_ScriptLog_Printf("ERROR: script '%s': a line is longer than %zu characters", script->name.c_str(),
                                QV_SCRIPT_MAX_TOKEN);
            // ReadToken left the cursor at the start of the long line, so this passes exactly that
            // line. Without it the loop would meet the same line forever.
            script->position += qv_Script_ValueLength(script);
            continue;
        }
        break;
    }
    qv_Script_Close(script);
}

} // namespace

bool qv_Script_ForEachLine(const std::function<void(const std::wstring& line)>& callback, const char* path)
{
    qvTextScript* script = qv_Script_Open(path);
    if (!script) return false;
    forEachLine(script, callback);
    return true;
}

bool qv_Script_ForEachLineResolved(const std::function<void(const std::wstring& line)>& callback,
                                   const std::string& resolvedPath)
{
    if (resolvedPath.empty()) {
        qv_SetLastError(QV_ERR_INVALID_PARAM);
        return false;
    }
    // The path is used as it stands, with no second try under ".TXT", and also names the script in
    // the log.
    qvTextScript* script = openResolved(resolvedPath, resolvedPath.c_str());
    if (!script) return false;
    forEachLine(script, callback);
    return true;
}

// The text-script reader: line-oriented data files with bracketed sections, tag lines and brace
// blocks, read by a cursor that callers may move back.
//
//   // a comment, to the end of the line
//   [SECTION]               a section header
//   <TAG>                   a tag line, followed by its value lines
//   12, 13  14              values: a value line ends at a control character (tab, CR, LF) or "//"
//   { ... }                 a block, skipped whole by the section and tag readers
//
// Blanks, control characters and comments between values are skipped. ReadToken gives the rest of
// a value line (at most QV_SCRIPT_MAX_TOKEN characters, trailing blanks dropped) in a buffer of the
// calling thread, valid until that thread's next ReadToken or ReadRaw. The typed reads take one
// value at a time, values being split at commas, blanks and tabs; a typed read that fails leaves
// the cursor where it was, so the caller can try another reading or stop.
// Enciphered scripts start with the four bytes 0x1B 'S' 'C' 'E'; the bytes after them are the
// script enciphered with RC4 under the script key, stream position 0 at the first byte after the
// marker. The key is a setting given at start-up (qv_Script_SetKey) and never part of the program;
// without a key an enciphered script does not open. A script is used by one thread at a time;
// different scripts may be read on different threads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

constexpr uint32_t QV_SCRIPT_ENCIPHERED = 0x1;    // flags bit 0: data holds enciphered bytes
constexpr size_t QV_SCRIPT_MAX_TOKEN = 1022;      // longest value line ReadToken returns
constexpr size_t QV_SCRIPT_MAX_NAME = 256;        // longest name ReadName returns
constexpr size_t QV_SCRIPT_MAX_BYTES = 64u << 20; // a larger script file is refused
constexpr uint8_t QV_SCRIPT_CIPHER_MARK[4] = {0x1B, 'S', 'C', 'E'};

// An open script. data, size, position, lineStart and flags are the fields other readers (the car
// set-up reader) work with directly; read data through qv_Script_ByteAt, which deciphers.
struct qvTextScript {
    const uint8_t* data = nullptr;
    size_t size = 0;
    size_t position = 0;  // the read cursor, an offset into data
    size_t lineStart = 0; // where the value last read by ReadToken/ReadRaw began
    uint32_t flags = 0;   // QV_SCRIPT_ENCIPHERED
    std::string name;

    std::vector<uint8_t> storage;   // owns data
    std::vector<uint8_t> keystream; // for an enciphered script: the key's stream over the whole data
};

// ---- the script key (a setting) ----------------------------------------------------------------
void qv_Script_SetKey(const void* key, size_t length);
void qv_Script_ClearKey();
bool qv_Script_HasKey();
// The enciphered file image of a plain script under the current key (for tools and tests).
// False without a key.
bool qv_Script_Encipher(const void* plain, size_t size, std::vector<uint8_t>& out);

// ---- opening -----------------------------------------------------------------------------------
// Opens a script by data name (through the mounted file system); when no file has that name it is
// retried with ".TXT" appended. Null, with last error 20, when neither exists; 30 for an
// enciphered script without a key or a file above QV_SCRIPT_MAX_BYTES (reported in the script log).
qvTextScript* qv_Script_Open(const char* name);
// A script over a copy of bytes in memory, enciphered when they start with the marker.
qvTextScript* qv_Script_OpenBuffer(const void* bytes, size_t size, const char* name = nullptr);
void qv_Script_Close(qvTextScript* script);

// The plain byte at offset (offset < size).
uint8_t qv_Script_ByteAt(const qvTextScript* script, size_t offset);

// ---- cursor primitives ---------------------------------------------------------------------------
// Moves over blanks, control characters and "//" comments; with tabStops a tab stops it. -> the
// new position.
size_t qv_Script_SkipBlanks(qvTextScript* script, bool tabStops = false);
// Characters from the position to the first byte below 32, a "//" or the end; 0 at the end.
size_t qv_Script_ValueLength(const qvTextScript* script);

// ---- structure ---------------------------------------------------------------------------------
// Searches from the cursor for a value line beginning with keyword (any case, followed by a
// character that cannot continue a name), skipping comments and brace blocks; a value line
// beginning with one of the stop characters ends the search. Found: the cursor is just after the
// keyword. Not found: the cursor is where it was.
bool qv_Script_FindKeyword(qvTextScript* script, const char* keyword, const char* stopCharacters);
// Moves to the next line beginning with "[" (the cursor on it). False at the end.
bool qv_Script_SkipToSection(qvTextScript* script);
// Reads the next section header into out (the name between "[" and "]"); the cursor moves past
// the header line. A header without "]" gives the rest of its line and a warning in the script
// log. False at the end.
bool qv_Script_ReadSection(qvTextScript* script, std::string& out);
// Moves to the next tag line of the current section and past its "<name>" (the name, without
// brackets, into *tag); value lines and "{ }" blocks on the way are skipped. False at the end, or
// at a "[" or "}" line, which stays unread.
bool qv_Script_ReadText(qvTextScript* script, std::string* tag = nullptr);

// ---- values ------------------------------------------------------------------------------------
// The rest of the next value line; null at the end. A line longer than QV_SCRIPT_MAX_TOKEN gives
// null with last error 14, the cursor left at its start.
const char* qv_Script_ReadToken(qvTextScript* script);
// The same, but a line beginning with "<", "[" or "}" is given back (the cursor returns to its
// start) and null is returned.
const char* qv_Script_ReadRaw(qvTextScript* script);

// One value each. ReadInt, ReadUnsigned, ReadFloat, ReadFloatQuoted, ReadFloatPair and ReadName
// give a value beginning with "<", "[", "{" or "}" back and fail. ReadFloatList gives back
// section and brace lines only: a tag line is read as its value, and fails to parse. Numbers are
// read as the "%d", "%u" and "%f" conversions read them (a leading number, the rest of the value
// ignored: "65.0%" is 65), in the "C" locale; a value without one fails, as does an integer out
// of range and, for ReadUnsigned, a negative one.
bool qv_Script_ReadInt(qvTextScript* script, int& out);
bool qv_Script_ReadUnsigned(qvTextScript* script, unsigned& out);
// Integers until a value that is not one (which stays unread) or the end; -> how many were read.
int qv_Script_ReadIntList(qvTextScript* script, std::vector<int>& out);
bool qv_Script_ReadFloat(qvTextScript* script, float& out);
bool qv_Script_ReadFloatList(qvTextScript* script, float& out);
// Three floats (x, y, z), optionally in double quotes; nothing is written unless all three read.
bool qv_Script_ReadFloatQuoted(qvTextScript* script, float out[3]);
// Four floats, as ReadFloatQuoted.
bool qv_Script_ReadFloatPair(qvTextScript* script, float out[4]);
// The rest of the value line as a name of at most QV_SCRIPT_MAX_NAME characters; a longer one
// fails with last error 14.
bool qv_Script_ReadName(qvTextScript* script, std::string& out);

// Opens the script at path (as qv_Script_Open) and calls back with each value line, decoded from
// UTF-8, then closes it. False when it does not open.
bool qv_Script_ForEachLine(const std::function<void(const std::wstring& line)>& callback, const char* path);
// The same for a path already resolved by the file layer (a host path or an archive path, as
// qv_FileSystem_ResolvePath and qv_FileSystem_FindDataFiles give them): that very file is read,
// not the first data source's file of its name. False, with last error 20 when it does not
// open, 30 for an empty path, a file above QV_SCRIPT_MAX_BYTES or an enciphered script without
// a key (reported in the script log).
bool qv_Script_ForEachLineResolved(const std::function<void(const std::wstring& line)>& callback,
                                   const std::string& resolvedPath);

// Parameter texts and value lists. A parameter text is a class's description: its class name
// followed by value lines such as "Speed 12.5" or "Colours red, green"; the readers below find a
// key at the start of a word and read the rest of its line. qv_ParseValueList turns the value
// text of a material's effect parameter into the typed values the renderer uploads.
// Every function reads only the text it is given (zero-terminated) and is thread-safe; numbers
// are read in the "C" locale.
#pragma once

#include <string>
#include <vector>

// Finds key as a whole word (neither preceded nor followed by a letter, digit or "_"), skips the
// blanks and tabs after it and gives the rest of its line, up to a line feed or carriage return.
// False, out unchanged, when the key is missing. The first whole-word occurrence counts.
bool qv_Params_GetString(const char* text, const char* key, std::string& out);
// The leading decimal number of the rest of the key's line, 0 when it starts with none. False,
// out unchanged, when the key is missing.
bool qv_Params_GetFloat(const char* text, const char* key, float& out);
// The rest of the key's line split at blanks, tabs and commas (empty parts dropped), replacing
// out. False, out unchanged, when the key is missing.
bool qv_Params_GetList(const char* text, const char* key, std::vector<std::string>& out);

// The type kind of an effect parameter: the effect layer's parameter types 0..18 keep their
// numbers and every other type is QV_VALUE_OTHER. Only bool, int and float are value lists.
enum qvValueKind : int {
    QV_VALUE_VOID = 0,
    QV_VALUE_BOOL = 1,  // 32-bit 0 or 1: "true"/"false" in any case, or an integer (non-zero true)
    QV_VALUE_INT = 2,   // 32-bit signed
    QV_VALUE_FLOAT = 3, // 32-bit float
    QV_VALUE_STRING = 4,
    QV_VALUE_TEXTURE = 5, // 5..18: textures, samplers and shaders, never parsed as values
    QV_VALUE_LAST_TYPE = 18,
    QV_VALUE_OTHER = 19,
};
// The kind of an effect parameter type number.
int qv_ValueKindOfType(int parameterType);

// Parses exactly count values of kind from text (separated by blanks, tabs, line ends or commas)
// into buffer, which holds count 32-bit values. Each value must be a whole number of its kind.
// False, buffer unchanged, for a null text or buffer, a count below 1, a kind other than bool,
// int and float, fewer or more values than count, or a value that does not read.
bool qv_ParseValueList(const char* text, int count, int kind, void* buffer);

// The engine's name table, name sets and named functions.
// The name table interns up to 256 names of at most 32 characters, compared without regard to
// (ASCII) case; a name keeps the spelling of its first registration and its index for the whole
// run. A name set is an ordered row of name indices (a model's bones), up to 100 sets, optionally
// with one extra byte per row (the bone's parent row, 255 for none); registering an identical row
// again gives the existing set. Cross indices map the rows of one set onto another.
// The named-function registry keeps call-backs that data files name (joint limits).
// All of it may be used from several threads. Pointers handed out stay valid until the matching
// clear call (qv_NameTable_Clear, qv_NameRegistry_FreeAll), which is for shut-down and tests.
#pragma once

#include <cstdint>
#include <string_view>

constexpr int QV_NAME_TABLE_SIZE = 256;
constexpr int QV_NAME_LENGTH = 32;
constexpr int QV_NAME_SETS = 100;
constexpr int QV_NAME_SET_ROWS = 256; // row numbers and cross indices are bytes
constexpr uint8_t QV_NAME_NONE = 255; // a row byte naming nothing (no parent)

// ---- name table ------------------------------------------------------------------------------
// The index of the name, added when new -> 0..255, or -1 for an empty name, one longer than 32
// characters, or a full table.
int qv_NameTable_Intern(std::string_view name);
// The index of a registered name, or -1.
int qv_NameTable_Find(std::string_view name);
int qv_NameTable_Count();
// The name at an index, or null when no name has that index.
const char* qv_NameTable_Name(int index);
// Forgets every name and every set (their cross indices included).
void qv_NameTable_Clear();

// ---- name sets -------------------------------------------------------------------------------
// Registers count names, one per record of recordSize bytes starting at names (each read up to
// its zero or 32 characters, whichever comes first, and never beyond its record); extra, when
// given, points at the first extra byte, also one per record. -> the set id 0..99, or -1 (0xFFFF)
// for an empty name, a full name table or set registry, or a count outside 1..256 or a record size
// below 1.
int16_t qv_NameSet_Register(const void* names, int count, int recordSize, const void* extra);
// The rows of set b mapped onto set a: entry j is the row of a holding b's row j's name, else the
// row in a of b's nearest ancestor (by b's extra bytes) that a holds, else 0. Made on the first
// request and kept with a. Null when either set does not exist.
const uint8_t* qv_NameSet_CrossIndex(int a, int b);
// The number of rows of a set, or -1 when it does not exist.
int qv_NameSet_Length(int set);
// The name of row r of a set, or null when the set is missing, r is outside its rows or the row's
// byte is 255.
const char* qv_NameSet_RowName(int set, int row);
// The extra byte of row r, or 255 when the set, the row or its extra bytes are missing.
uint8_t qv_NameSet_Extra(int set, int row);

// ---- named functions -------------------------------------------------------------------------
using qvNamedFunction = void (*)();

// Keeps function under name (matched exactly); a second registration of a name replaces the first.
// -> 0, 14 when memory runs out, 30 for a null function or an empty name.
int qv_NameRegistry_Add(qvNamedFunction function, std::string_view name);
// The function registered under name, or null.
qvNamedFunction qv_NameRegistry_Find(std::string_view name);
void qv_NameRegistry_FreeAll();

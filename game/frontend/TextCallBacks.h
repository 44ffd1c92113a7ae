// What the "frontend" object's text, achievement and option-flag methods compute
// (FrontEndCallBackProfile.cpp): the brand archive test, the store-locator page line, the
// achievement table and its texts.
//
// What a caller must know:
// - TestBrandWad reads the file whole and checks its lengths before it reads any field: a file
//   shorter than its 12-byte header, or whose header block runs past its end, is refused with a
//   reason and nothing is mounted or loaded. A version below 514 or an empty header block lists
//   no archive; the brand texts are loaded either way once the file is sound.
// - The achievement table has 38 rows; rows 31 to 38 need one installed content pack.
#pragma once

#include <cstdint>
#include <string>

// Mounts the archives the brand archive's header lists (from its own image) and loads the brand
// texts. False with the reason when the file cannot be read or is malformed.
bool TestBrandWad(const std::string& path, std::string& why);
// The store-locator line for a page of three results: "<count text> <displaying first to last>".
std::wstring StorePageText(int32_t count, int32_t page);
// Whether row index (1-based) of the achievement table exists with that many content packs.
bool AchievementExistsByIndex(int32_t index, int32_t installedPacks);
// The achievement id of a row (1-38), -1 outside.
int32_t AchievementIdOfRow(int32_t row);
// The localised text of prefix + id ("ACHIEVEMENT_NAME_" ...), "ERROR" for an id no row has.
std::wstring AchievementText(const char* prefix, int32_t id);

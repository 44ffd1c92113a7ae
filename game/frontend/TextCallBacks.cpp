// The brand archive test, the store-locator page line and the achievement table behind the
// "frontend" object's text methods.
#include "game/frontend/TextCallBacks.h"

#include "engine/data/File.h"
#include "engine/data/TextTable.h"
#include "engine/data/Wad.h"
#include "engine/data/WadHeader.h"
#include "engine/system/Memory.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int32_t ACHIEVEMENT_ROWS = 38;
constexpr int32_t FIRST_PACK_ROW = 31;
constexpr uint16_t BRAND_VERSION = 514;
constexpr size_t BRAND_HEADER = 12;

// The fields are little-endian; putting them together byte by byte works at any alignment and on
// any host byte order.
uint16_t readU16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
uint32_t readU32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

// Fills each "%d" in turn: "%d to %d" with 4 and 6 gives "4 to 6". Values left over are ignored,
// and placeholders left over stay in the text.
std::wstring replaceNumbers(std::wstring text, std::initializer_list<int32_t> values)
{
    size_t from = 0;
    for (int32_t v : values) {
        const size_t at = text.find(L"%d", from);
        if (at == std::wstring::npos) break;
        const std::wstring number = std::to_wstring(v);
        text.replace(at, 2, number);
        // The search goes on behind the inserted number, so replaced text is not scanned again.
        from = at + number.size();
    }
    return text;
}

} // namespace

bool TestBrandWad(const std::string& path, std::string& why)
{
    size_t size = 0;
    void* whole = qv_File_LoadWhole(path.c_str(), &size);
    if (!whole) {
        why = "the file cannot be read";
        return false;
    }
    // With a copy in the vector the loaded block can be freed at once, and none of the returns
    // below has to release it.
    const std::vector<uint8_t> image(static_cast<uint8_t*>(whole), static_cast<uint8_t*>(whole) + size);
    qv_Mem_Free(whole);
    // Must come before the field reads, and it keeps the subtraction in the header size test from
    // wrapping below zero.
    if (image.size() < BRAND_HEADER) {
        why = "the file is shorter than its header";
        return false;
    }
    const uint16_t version = readU16(image.data() + 2);
    const uint32_t headerSize = readU32(image.data() + 8);
    if (version >= BRAND_VERSION && headerSize != 0) {
        // Compared by subtraction because adding 12 to a huge headerSize could overflow where
        // size_t is 32 bits.
        if (headerSize > image.size() - BRAND_HEADER) {
            why = "the header block runs past the end of the file";
            return false;
        }
        FileIO::XMLWADHeaderHandler header;
        if (!header.Parse(reinterpret_cast<const char*>(image.data() + BRAND_HEADER), headerSize, path)) {
            why = header.Problems().empty() ? "the header block is not well-formed" : header.Problems().front();
            return false;
        }
        for (const FileIO::WadHeaderEntry& entry : header.Entries()) {
            // An archive that is already mounted is skipped, so testing the same file again does
            // not mount it twice.
            if (qv_FileSystem_IsWadMounted(entry.source)) continue;
            const std::string alias = entry.alias.empty() ? "#DATA" : entry.alias;
            // A refusal ends the loop at once; archives mounted in earlier rounds stay mounted.
            if (qv_FileSystem_MountWadImage(entry.source, image.data(), image.size(), "brand", alias, entry.order) != 0) {
                why = "the archive " + entry.source + " was refused";
                return false;
            }
        }
    }
    // The outcome of these loads is not looked at: from here on the function returns true.
    for (const char* table : {"Content\\text_permanent\\brand_text", "Content\\text_permanent\\brand_text0000"}) qv_XML_LoadTable(table);
    return true;
}

std::wstring StorePageText(int32_t count, int32_t page)
{
    // The page number comes from a script: the arithmetic is done wide so a large page cannot wrap.
    const int64_t firstWide = int64_t(page) * 3 + 1;
    // Pages count from 0. With 8 results, page 2 starts at 7 and would end at 9, which is cut to
    // 8; with no results both numbers are 0.
    const int32_t first = int32_t(std::min<int64_t>(firstWide, count));
    const int32_t last = int32_t(std::min<int64_t>(firstWide + 2, count));
    return replaceNumbers(qv_TextTable_Get(L"UI_STORE_RESULTS_COUNT"), {count}) + L" " +
           replaceNumbers(qv_TextTable_Get(L"UI_STORE_RESULTS_DISPLAYING"), {first, last});
}

// Row and id are the same number; the function only adds the range check.
int32_t AchievementIdOfRow(int32_t row) { return row >= 1 && row <= ACHIEVEMENT_ROWS ? row : -1; }

bool AchievementExistsByIndex(int32_t index, int32_t installedPacks)
{
    if (AchievementIdOfRow(index) == -1) return false;
    const int32_t needed = index >= FIRST_PACK_ROW ? 1 : 0;
    return installedPacks >= needed;
}

std::wstring AchievementText(const char* prefix, int32_t id)
{
    if (id < 1 || id > ACHIEVEMENT_ROWS) return L"ERROR";
    const std::string key = std::string(prefix) + std::to_string(id);
    // Widens the key one char at a time, which is right for ASCII prefixes only.
    return qv_TextTable_Get(std::wstring(key.begin(), key.end()));
}

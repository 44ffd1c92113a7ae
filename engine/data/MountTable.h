// The mount table "Content\AppInfoFile_New.xml": the aliases with their folders, archives and
// alias paths, the folder lists, and per-file information such as the sub-images of atlas
// textures (docs/formats/mount-table.md gives the format). Loading mounts what it lists into the
// mount trees (FileSystem.h); a bad element is reported with file, line, element and reason and
// skipped, and loading goes on; a missing or malformed file is reported and leaves the trees as
// they were. External entities and DTDs are never fetched. The per-file information is kept
// under its own lock and may be read from any thread; qv_FileSystem_Reset forgets it.
#pragma once

#include "engine/data/FileSystem.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

constexpr const char* QV_MOUNT_TABLE_FILE = "Content\\AppInfoFile_New.xml";

enum : int { QV_MOUNT_EXTRA_ATLAS = 3 }; // the file is a sub-image of an atlas texture

struct qvMountEntry {
    std::string fileName; // the entry's full data name, as the table writes it
    bool hasExtra = false;
    int extraKind = 0;     // QV_MOUNT_EXTRA_ATLAS
    uint32_t position = 0; // x in the low 16 bits, y in the high 16 bits
    uint32_t size = 0;     // width in the high 16 bits, height in the low 16 bits
    std::string atlasName; // the atlas texture's data name

    int X() const { return int(position & 0xFFFF); }
    int Y() const { return int(position >> 16); }
    int Width() const { return int(size >> 16); }
    int Height() const { return int(size & 0xFFFF); }
};

// What one load did: every problem as "file(line): <ELEMENT>: reason".
struct qvMountTableReport {
    int mounted = 0; // folders, archives, alias paths and list entries added
    int files = 0;   // per-file entries read
    int skipped = 0; // elements refused
    std::vector<std::string> problems;
};

// Loads the table from a path (relative to the current folder, any case). 0; 20 when the file is
// missing; 30 when it is not well-formed XML or not a mount table (nothing mounted then).
// Problems also go to the console as error lines.
int qv_MountTable_Load(std::string_view path = QV_MOUNT_TABLE_FILE, qvMountTableReport* report = nullptr);
// The same over text in memory; name is used in the messages, folder paths are taken relative
// to the current folder.
int qv_MountTable_Parse(const char* text, size_t length, std::string_view name,
                        qvMountTableReport* report = nullptr);

// The entry for a resolved path (host or archive path) or a data name. The names match without
// regard to case, separator or extension; with a non-empty extension list an entry whose own name
// carries an extension matches only when that extension is in the list. False when no entry has
// the name.
bool qv_MountTable_FindEntry(std::string_view path, const qvExtensionList& extensions, qvMountEntry& out);
// Adds or replaces one entry (the loader uses it; tools and tests may too).
void qv_MountTable_AddEntry(const qvMountEntry& entry);
void qv_MountTable_ClearEntries();

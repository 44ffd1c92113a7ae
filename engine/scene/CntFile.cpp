/*
 * Loads a scene's bytes into a caller's lump and builds the tree below it. qv_Lump_Load finds and
 * reads the file, and qv_Lump_ReadScene checks the header and picks one of two readers by version:
 * below 0x300 a flat entry table linked by depth afterwards, from 0x300 on a recursive lump
 * record. Both move one shared stream cursor forward, so reads must happen in exactly the stored
 * order. Failures return a non-zero code that is also set as the last error. A collision tree
 * reader has to be installed before loading a scene that holds a tree.
 */
#include "engine/scene/CntFile.h"

#include "engine/data/File.h"
#include "engine/data/FileSystem.h"
#include "engine/scene/Light.h"
#include "engine/scene/Lump.h"
#include "engine/scene/LumpObject.h"
#include "engine/scene/MdlFile.h"
#include "engine/scene/Model.h"
#include "engine/scene/ParticleEmitter.h"
#include "engine/scene/SkinnedModel.h"
#include "engine/scene/SplineLump.h"
#include "engine/system/ErrorCodes.h"
#include "engine/system/Log.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr uint16_t kIdentifier = 0x2345;
// Atomic, so it can be installed while another thread loads. It is loaded once per tree, so the
// null test and the call see the same pointer.
std::atomic<qvCollisionTreeReader> g_treeReader{nullptr};

// Passed by reference through the whole load, nested records included, so that each step goes on
// where the last one stopped.
struct SceneRead {
    qvSceneStream in;
    uint16_t version = 0;
    std::string folder;    // the scene's data folder, for the objects' files
    std::string scenePath; // the scene's name without extension (entry tables)
};

int Fail(int code)
{
    qv_SetLastError(code);
    return code;
}

// One collision tree through the dynamics' reader; a scene with a tree and no reader fails.
int ReadCollisionTree(SceneRead& read, QV::Lump* lump, int variant)
{
    const qvCollisionTreeReader reader = g_treeReader.load();
    if (!reader) {
        qv_ScriptLog_Printf("Scene %s holds a collision tree and no collision reader is installed", read.scenePath.c_str());
        return Fail(QV_ERR_INVALID_PARAM);
    }
    // The reader takes the tree's bytes straight from the shared stream and must leave the cursor
    // just after them. A null result with the stream intact is accepted and leaves the lump
    // without collision.
    void* tree = reader(read.in, variant, lump);
    if (read.in.failed) return Fail(QV_ERR_INVALID_PARAM);
    if (tree) {
        lump->collisionTree = tree;
        lump->flags |= LUMP_HAS_COLLISION;
    }
    return 0;
}

// ---- the lump stream ---------------------------------------------------------------------------

// The fewest bytes a child record takes: empty name, the flag end, user word, matrix, tag,
// child count and the extras' end.
size_t MinimumRecord(uint16_t version) { return (version < 0x400 ? 16 : 4) + 1 + 4 + 48 + 4 + 4 + 4; }

// Reads one record in stored order: name, flag codes, user word, matrix, object, children, extras.
// On failure the lumps read so far stay below this one, and the caller decides what becomes of
// them.
int ReadLumpRecord(SceneRead& read, QV::Lump* lump, int depth)
{
    qvSceneStream& in = read.in;
    // The root is depth 0. The limit keeps a deeply nested file from exhausting the stack.
    if (depth > QV_CNT_MAX_DEPTH) return Fail(QV_ERR_INVALID_PARAM);
    std::string name;
    if (read.version < 0x400) {
        // One byte more than is read, so a name that fills all 16 still ends in a zero.
        char fixed[17] = {};
        in.ReadBytes(fixed, 16);
        name = fixed;
    } else {
        const uint32_t length = in.ReadU32();
        // Zero, or a length with the top bit set, means no name, and no name bytes follow.
        if (int32_t(length) > 0) {
            // Names longer than the name buffer are refused rather than cut.
            if (length > QV_CNT_MAX_NAME || length > in.Left()) return Fail(QV_ERR_INVALID_PARAM);
            name.assign(reinterpret_cast<const char*>(in.cursor), length);
            in.Skip(length);
            // Names are padded to four bytes: length 5 skips 3 more, length 8 skips none.
            in.Skip((4 - length % 4) % 4);
        }
    }
    if (in.failed) return Fail(QV_ERR_INVALID_PARAM);
    qv_Lump_SetName(lump, name.empty() ? nullptr : name.c_str());
    // Indexed by the stored code. Code 0 ends the list, and codes 8 to 11 are accepted but set no
    // flag.
    static const uint32_t codeFlags[13] = {0, LUMP_HIDDEN, LUMP_SCENE_FLAG_2, LUMP_SCENE_FLAG_3, LUMP_SCENE_FLAG_4,
                                           LUMP_SCENE_FLAG_5, LUMP_SCENE_FLAG_6, LUMP_MIRRORED, 0, 0, 0, 0, LUMP_ABSOLUTE};
    bool mirrored = false;
    for (;;) {
        const uint8_t code = in.ReadU8();
        if (in.failed) return Fail(QV_ERR_INVALID_PARAM);
        if (code == 0) break;
        if (code > 12) {
            qv_ScriptLog_Printf("Invalid lump flag %u in lump %s", unsigned(code), name.c_str());
            return Fail(QV_ERR_INVALID_PARAM);
        }
        lump->flags |= codeFlags[code];
        mirrored |= code == 7;
    }
    lump->userWord = in.ReadU32();
    qvM34& m = lump->matrix;
    for (qvV3* row : {&m.X, &m.Y, &m.Z, &m.P}) {
        row->x = in.ReadFloat();
        row->y = in.ReadFloat();
        row->z = in.ReadFloat();
    }
    // Has to wait until the matrix has been read, because the update looks at it.
    if (mirrored) qv_Lump_UpdateMirrored(lump);
    const uint32_t tag = in.ReadU32();
    if (in.failed) return Fail(QV_ERR_INVALID_PARAM);
    // A null object can mean a lump without one or a failure, and the last error tells them apart.
    // An error left from earlier would make a plain lump fail.
    qv_SetLastError(0);
    QV::LumpObject* object = qv_LumpObject_AllocateUsingSaveType(in, read.folder.c_str(), tag, lump, read.version);
    if (!object && (qv_GetLastError() != 0 || in.failed)) return Fail(qv_GetLastError() ? qv_GetLastError() : 30);
    if (object) {
        // The lump passed in may already carry an object, whose reference is given up before the
        // new one takes its place.
        if (lump->object) lump->object->Release();
        lump->object = object;
        object->Attach(lump);
    }
    const uint32_t children = in.ReadU32();
    // Refuses a count the remaining bytes could not hold before any child is made. From version
    // 0x400 the minimum is 69 bytes, so 690 bytes left allow at most 10 children.
    if (!in.Fits(children, MinimumRecord(read.version))) return Fail(QV_ERR_INVALID_PARAM);
    for (uint32_t c = 0; c < children; ++c) {
        QV::Lump* child = qv_Lump_New();
        if (!child) return Fail(QV_ERR_NO_MEMORY);
        // Read before it is attached: a mirrored code then looks at the child's own matrix. It is
        // attached even when its record fails, so it goes with the tree.
        const int r = ReadLumpRecord(read, child, depth + 1);
        qv_Lump_AttachLast(child, lump);
        if (r) return r;
    }
    for (;;) {
        const uint32_t kind = in.ReadU32();
        if (in.failed) return Fail(QV_ERR_INVALID_PARAM);
        if (kind == 0) break;
        if (kind == 1) {
            if (const int r = ReadCollisionTree(read, lump, -1)) return r;
        } else if (kind == 3) {
            lump->sceneValue = in.ReadFloat();
        } else if (kind == 0xFFFFFFFFu) {
            // This kind carries its own size, so its contents can be stepped over without being
            // understood.
            const uint32_t size = in.ReadU32();
            if (!in.Skip(size)) return Fail(QV_ERR_INVALID_PARAM);
        }
    }
    return 0;
}

// ---- the entry table ---------------------------------------------------------------------------

struct Entry {
    // Null until the entry is read, except in entry 0, which has the caller's lump from the start.
    QV::Lump* lump = nullptr;
    // Signed; -1 marks the root.
    int depth = 0;
};

// Undoes a failed table. It starts at 1 because entry 0 is the caller's lump, which must survive.
// Used while entries are being read; once they are linked, a failure leaves them in the tree.
void FreeCreated(std::vector<Entry>& entries)
{
    for (size_t i = 1; i < entries.size(); ++i)
        if (entries[i].lump) {
            qv_Lump_Detach(entries[i].lump);
            qv_Lump_Destroy(entries[i].lump);
            entries[i].lump = nullptr;
        }
}

// The folder part of a path with its trailing separator.
std::string FolderOf(const std::string& path)
{
    const size_t slash = path.find_last_of("\\/");
    // Without a separator the folder is empty, and file names are then used as they stand.
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// Works in passes: read the entries into a flat list, link them by depth, resolve the emitters'
// attractors, then read the collision tree. The attractors have to wait because an emitter may
// name a lump that comes later in the table.
int ReadEntryTable(SceneRead& read, QV::Lump* root)
{
    qvSceneStream& in = read.in;
    const uint16_t count = in.ReadU16();
    if (in.failed || count < 1) return Fail(QV_ERR_INVALID_PARAM);
    // Two names of 32, type and filler 4, matrix 48, bits and depth 4, and 4 skipped make 124; the
    // user word adds 4 from version 0x207.
    const size_t entryBytes = read.version >= 0x207 ? 128 : 124;
    if (!in.Fits(count, entryBytes)) return Fail(QV_ERR_INVALID_PARAM);
    std::vector<Entry> entries(count);
    entries[0].lump = root;
    // The extension does not matter here: the path serves to give FolderOf a folder, until a LOD
    // model path replaces it.
    std::string scenePath = read.scenePath + ".CNT";
    std::string lodFolder;
    bool lod = false;
    for (int i = 0; i < count; ++i) {
        char name[33] = {}, file[33] = {};
        in.ReadBytes(name, 32);
        in.ReadBytes(file, 32);
        // Cuts both names to 31 characters, whatever the file holds in the last byte.
        name[31] = file[31] = 0;
        const uint16_t type = in.ReadU16();
        in.Skip(2);
        qvM34 matrix;
        for (qvV3* row : {&matrix.X, &matrix.Y, &matrix.Z, &matrix.P}) {
            row->x = in.ReadFloat();
            row->y = in.ReadFloat();
            row->z = in.ReadFloat();
        }
        const uint16_t bits = in.ReadU16();
        // Stored as 16 bits and read as signed, so 0xFFFF becomes -1.
        entries[size_t(i)].depth = int16_t(in.ReadU16());
        in.Skip(4);
        const uint32_t userWord = read.version >= 0x207 ? in.ReadU32() : 0;
        if (in.failed) {
            FreeCreated(entries);
            return Fail(QV_ERR_INVALID_PARAM);
        }
        // Entry 0 keeps the caller's lump, and with it the name that lump already has.
        if (!entries[size_t(i)].lump) {
            entries[size_t(i)].lump = qv_Lump_New(name);
            if (!entries[size_t(i)].lump) {
                FreeCreated(entries);
                return Fail(QV_ERR_NO_MEMORY);
            }
        }
        QV::Lump* lump = entries[size_t(i)].lump;
        bool apply = true;
        uint32_t flags = 0;
        static const uint32_t bitFlags[6] = {LUMP_HIDDEN, LUMP_SCENE_FLAG_2, LUMP_SCENE_FLAG_3, LUMP_SCENE_FLAG_4,
                                             LUMP_SCENE_FLAG_5, LUMP_SCENE_FLAG_6};
        // Bit 0 hides the lump and the next five set the scene flags in order: bits of 5 give
        // hidden and scene flag 3.
        for (int b = 0; b < 6; ++b)
            if (bits & (1u << b)) flags |= bitFlags[b];
        if (type == 0) {
            if (lod) {
                char path[600];
                // The number follows the entry's position: with the LOD marker at entry 0 and a
                // folder of "cars\", entry 1 named "body" loads "cars\LOD0\body".
                std::snprintf(path, sizeof path, "%sLOD%i\\%s", lodFolder.c_str(), i - 1, name);
                qv_Lump_Load(lump, path); // its result is not looked at
            }
        } else if (type == 1 || type == 3) {
            // Version 0x201 has four more bytes after a model entry; leaving them in would shift
            // the entries that follow.
            if (read.version == 0x201) in.Skip(4);
            std::string path;
            if (lod) {
                char buffer[600];
                std::snprintf(buffer, sizeof buffer, "%sLOD%i\\%s", lodFolder.c_str(), i - 1, file);
                path = buffer;
                scenePath = path; // later entries take their folder from the last LOD path
            } else {
                path = FolderOf(scenePath) + file;
            }
            QV::Model* model = qv_Model_Load(path.c_str());
            if (!model) {
                // The earlier entries' lumps go; the caller's lump stays.
                const int error = qv_GetLastError() ? qv_GetLastError() : QV_ERR_NOT_FOUND;
                FreeCreated(entries);
                return Fail(error);
            }
            // The lump names its model in the model table too; the dynamics' radius query
            // tests placed scenery by it.
            lump->modelIndex = qv_ModelTable_Enter(model);
            // Type 3 wraps the model in a skinned one, while type 1 puts the model itself on the
            // lump. Either way the reference from qv_Model_Load is used up here.
            if (type == 3) {
                const bool wrapped = qv_Lump_WrapSkinned(lump, model) != nullptr;
                model->Release(); // the skinned model holds its own reference
                if (!wrapped) {
                    FreeCreated(entries);
                    return Fail(QV_ERR_INVALID_PARAM);
                }
            } else {
                if (lump->object) lump->object->Release();
                lump->object = model; // the loader's reference
                model->Attach(lump);
            }
        } else if (type == 8) {
            // Stays on for the rest of the table: later plain and model entries load from numbered
            // LOD folders. The marker's own flags, user word and matrix are not applied.
            lod = true;
            lodFolder = FolderOf(scenePath);
            apply = false;
        } else if (type == 16 || type == 17 || type == 18 || type == 20) {
            in.Skip(4);
            const uint32_t argb = in.ReadU32();
            const float range = in.ReadFloat(), angle1 = in.ReadFloat(), angle2 = in.ReadFloat();
            if (in.failed) {
                FreeCreated(entries);
                return Fail(QV_ERR_INVALID_PARAM);
            }
            // Directional, point, spot and the fifth kind, made as the lump code's own lights are;
            // the entry's two angles take the place of the default 22.5 and 45.
            const int kind = type == 16 ? 1 : type == 17 ? 0
                                          : type == 18   ? 2
                                                         : 4;
            // Reorders packed ARGB into red, green, blue, alpha from 0 to 1: 0xFF8000FF gives
            // about 0.5, 0, 1, 1.
            const float colour[4] = {float((argb >> 16) & 0xFF) / 255.0f, float((argb >> 8) & 0xFF) / 255.0f,
                                     float(argb & 0xFF) / 255.0f, float(argb >> 24) / 255.0f};
            QV::Light* light = qv_Light_Create(nullptr, colour, lump, kind, range, 22.5f, 45.0f, 1, 0, 0, 0, 0.003f, 20, 20);
            if (!light) {
                FreeCreated(entries);
                return Fail(QV_ERR_NO_MEMORY);
            }
            light->innerCone = angle1;
            light->outerCone = angle2;
            if (lump->object) lump->object->Release();
            lump->object = light;
            light->Attach(lump);
        } else if (type == 2) {
            // The spline's own record follows; the entry's flags and matrix are not applied.
            QV::LumpObject* spline = qv_Spline_Read(in, read.folder.c_str(), lump, qv_SaveTag("SPLN"), read.version);
            if (!spline) {
                qv_ScriptLog_Printf("Scene %s: entry %s holds no readable spline", read.scenePath.c_str(), name);
                FreeCreated(entries);
                return Fail(QV_ERR_INVALID_PARAM);
            }
            if (lump->object) lump->object->Release();
            lump->object = spline;
            spline->Attach(lump);
            // Set by hand, because leaving out the common step below would lose it too.
            lump->userWord = userWord;
            apply = false;
        } else if (type == 91) {
            // The emitter's body follows; a non-empty file name names its attractor lump.
            QV::ParticleEmitter* emitter = qv_ParticleEmitter_Read(read.folder.c_str(), in, false);
            if (!emitter) {
                qv_ScriptLog_Printf("Scene %s: entry %s holds no readable emitter", read.scenePath.c_str(), name);
                FreeCreated(entries);
                return Fail(QV_ERR_INVALID_PARAM);
            }
            if (file[0]) emitter->targetName = file;
            if (lump->object) lump->object->Release();
            lump->object = emitter;
            emitter->Attach(lump);
            lump->flags |= LUMP_ACTIVE;
        } else if (type == 93) {
            // Takes nothing from the entry but its lump, and is linked as if its stored depth were
            // 0.
            apply = false;
            entries[size_t(i)].depth = 0;
        } else {
            // The remaining types clear the active flag but still get their flags, user word and
            // matrix below.
            lump->flags &= ~LUMP_ACTIVE;
        }
        // Catches an object body that ran past the end of the data, before its values are put to
        // use.
        if (in.failed) {
            FreeCreated(entries);
            return Fail(QV_ERR_INVALID_PARAM);
        }
        if (apply) {
            lump->flags |= flags;
            lump->userWord = userWord;
            lump->matrix = matrix;
        }
    }
    // Link by depth: the level rises by one below the previous entry, falls back to the entry
    // remembered for a shallower level.
    int rootIndex = 0;
    // The first entry with depth -1 is the root; without one, entry 0 serves.
    for (int i = 0; i < count; ++i)
        if (entries[size_t(i)].depth == -1) {
            rootIndex = i;
            break;
        }
    std::vector<int> remembered(size_t(count) + 2, rootIndex); // the parent taken at each level
    int level = 0, parent = rootIndex;
    for (int i = 0; i < count; ++i) {
        if (i == rootIndex) continue;
        const int depth = entries[size_t(i)].depth;
        // For depths -1, 0, 1, 1, 0: entry 1 goes under 0, entry 2 under 1, entry 3 has the same
        // depth and keeps parent 1, and entry 4 falls back to the parent remembered for depth 0,
        // which is entry 0.
        if (depth + 1 > level) {
            parent = i - 1;
            if (size_t(level) < remembered.size()) remembered[size_t(level)] = parent;
            ++level;
        } else if (depth + 1 < level) {
            level = std::max(depth + 1, 0);
            parent = depth >= 0 && size_t(depth) < remembered.size() ? remembered[size_t(depth)] : rootIndex;
        }
        QV::Lump* lump = entries[size_t(i)].lump;
        QV::Lump* to = entries[size_t(parent)].lump;
        qv_Lump_Detach(lump);
        // When the chosen parent refuses the lump it goes under the root, so that it does not stay
        // outside the tree.
        if (qv_Lump_AttachLast(lump, to) != 0) qv_Lump_AttachLast(lump, entries[size_t(rootIndex)].lump);
    }
    // Emitters find the lumps their entries name as their attractors, once the tree stands.
    for (const Entry& entry : entries)
        if (auto* emitter = entry.lump ? dynamic_cast<QV::ParticleEmitter*>(entry.lump->object) : nullptr)
            if (!emitter->targetName.empty())
                emitter->attractor = qv_Lump_FindByName(emitter->targetName.c_str(), entries[size_t(rootIndex)].lump);
    if (read.version >= 0x203) {
        const uint16_t trees = in.ReadU16();
        if (in.failed) return Fail(QV_ERR_INVALID_PARAM);
        // A non-zero value brings one tree, which goes on the root lump.
        if (trees) {
            const int minor = read.version & 0xFF;
            // The low byte of the version picks the tree's layout: 0x203 gives 0, 0x204 gives 1,
            // 0x205 to 0x207 give 2, later ones -1.
            const int variant = minor == 3 || minor == 4 ? minor - 3 : minor >= 5 && minor <= 7 ? 2
                                                                                                : -1;
            if (const int r = ReadCollisionTree(read, entries[size_t(rootIndex)].lump, variant)) return r;
            if (!read.in.Skip(8)) return Fail(QV_ERR_INVALID_PARAM);
        }
    }
    return 0;
}

} // namespace

// Passing null takes the reader away again, after which scenes that hold a tree fail to load.
void qv_Scene_SetCollisionTreeReader(qvCollisionTreeReader reader) { g_treeReader = reader; }

// Parses a scene already in memory. On failure the caller's lump is kept and may be partly filled,
// so the caller should not go on using it as a complete scene.
int qv_Lump_ReadScene(QV::Lump* lump, const uint8_t* bytes, size_t size, const char* folder, const char* scenePath)
{
    if (!lump) return Fail(QV_ERR_INVALID_PARAM);
    std::lock_guard<std::recursive_mutex> guard(qv_SceneFile_LoadLock());
    if (!bytes || size == 0) return Fail(QV_ERR_INVALID_PARAM);
    SceneRead read;
    read.in = qvSceneStream(bytes, size);
    read.folder = folder ? folder : "";
    read.scenePath = scenePath ? scenePath : "";
    if (read.in.ReadU16() != kIdentifier) return Fail(QV_ERR_SHORT_READ);
    read.version = read.in.ReadU16();
    if (read.in.failed) return Fail(QV_ERR_INVALID_PARAM);
    // The older table does not touch the current content folder; just the record form sets it, for
    // the objects that load files while they are read.
    if (read.version < 0x300) return ReadEntryTable(read, lump);
    std::string saved;
    const bool had = qv_FileSystem_GetVariable("CURRENT_CNT_FOLDER", saved);
    qv_FileSystem_SetCurrentContentFolder(read.folder);
    // The result is kept rather than returned at once, so the folder variable is dealt with after
    // a failure too.
    const int result = ReadLumpRecord(read, lump, 0);
    // A nested load (a LOD scene) gives the outer scene's folder back.
    if (had && !saved.empty()) qv_FileSystem_SetCurrentContentFolder(saved);
    else qv_FileSystem_FindEntry("CURRENT_CNT_FOLDER");
    return result;
}

int qv_Lump_Load(QV::Lump* lump, const char* name)
{
    if (!lump || !name) return Fail(QV_ERR_INVALID_PARAM);
    if (std::strlen(name) > QV_CNT_MAX_NAME) return Fail(57);
    // Held from finding the file to the end of parsing. It has to be recursive: qv_Lump_ReadScene
    // takes it again, and a LOD entry calls this function from inside a load.
    std::lock_guard<std::recursive_mutex> guard(qv_SceneFile_LoadLock());
    std::string resolved;
    if (!qv_FileSystem_ResolvePath(name, "#LUMP", qvExtensionList{"CNT"}, resolved)) return Fail(57);
    std::vector<uint8_t> image;
    std::string why;
    // Files from an archive report other codes: a failed read gives QV_ERR_NO_MEMORY instead of
    // 57, and an empty file 57 instead of QV_ERR_INVALID_PARAM.
    const bool archive = !resolved.empty() && resolved[0] == '<';
    if (!qv_File_ReadAll(resolved, image, QV_FILE_LOAD_MAX, why)) return Fail(archive ? QV_ERR_NO_MEMORY : 57);
    if (image.empty()) return Fail(archive ? 57 : QV_ERR_INVALID_PARAM);
    // The scene's folder as a data name, so the objects' files resolve through the file layer.
    std::string stem(name);
    // Searching for separators as well as the dot leaves a dot in a folder name alone:
    // "cars.v2\body" has no extension to cut.
    const size_t dot = stem.find_last_of(".\\/");
    if (dot != std::string::npos && stem[dot] == '.') stem.resize(dot);
    const size_t cut = stem.find_last_of("\\/");
    std::string folder = cut == std::string::npos ? std::string() : stem.substr(0, cut);
    // Names that begin with # or [ are kept as they are. Others get the prefix: "cars\body.cnt"
    // becomes stem "#LUMP:cars\body" and folder "#LUMP:cars".
    if (stem[0] != '#' && stem[0] != '[') {
        stem = "#LUMP:" + stem;
        folder = "#LUMP:" + folder;
    }
    return qv_Lump_ReadScene(lump, image.data(), image.size(), folder.c_str(), stem.c_str());
}

// Makes a lump and loads the scene into it, giving either a complete tree or null. A scene in the
// record form replaces the lump's name with the stored one.
QV::Lump* qv_Lump_Create(const char* name)
{
    QV::Lump* lump = qv_Lump_New(name);
    if (!lump) return nullptr;
    if (qv_Lump_Load(lump, name) != 0) {
        // Saved across the destroy, which could change the last error, so the caller sees why the
        // load failed.
        const int error = qv_GetLastError();
        qv_Lump_Destroy(lump);
        qv_SetLastError(error);
        return nullptr;
    }
    return lump;
}

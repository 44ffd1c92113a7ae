/*
 * Makes, names, finds, loads, copies and destroys materials, and keeps the live ones on one doubly
 * linked list. A constructor runs qv_Material_Init, which names the material, lists it and gives
 * it one texture slot. qv_Material_Load either returns a listed material or makes one and passes
 * the file's bytes to a reader. qv_Material_Rebuild then drops the programs, works out the vertex
 * format and calls the pass builder for that kind of material. Where both locks are held, the
 * render lock is taken first and the list lock inside it; the reverse order could deadlock.
 */
#include "engine/render/Material.h"

#include "engine/data/File.h"
#include "engine/data/FileSystem.h"
#include "engine/render/Emulation.h"
#include "engine/render/Image.h"
#include "engine/render/ImageLoader.h"
#include "engine/render/Material2File.h"
#include "engine/render/MaterialFile.h"
#include "engine/render/MaterialPass.h"
#include "engine/render/RenderLock.h"
#include "engine/render/RenderUtil.h"
#include "engine/system/Hash.h"
#include "engine/system/Log.h"
#include "engine/system/Thread.h"

#include <atomic>
#include <cstring>
#include <new>
#include <strings.h>

namespace {

// The global list: materials are made and found from the loading thread as well as the main
// thread, so the links change only under this lock.
struct MaterialList {
    // qv_Material_MoveToListEnd calls Unlink while holding this lock, so one thread must be able
    // to enter it twice.
    QV::CriticalSection lock;
    QV::Material* head = nullptr;
    // Lets qv_Material_MoveToListEnd append without walking the list. It is null exactly when head
    // is null.
    QV::Material* tail = nullptr;
    size_t count = 0;
};

MaterialList& List()
{
    // Built on first use, so a material constructed during another file's static initialisation
    // already finds a working list and lock.
    static MaterialList list;
    return list;
}

// A null reader or builder selects the built-in one. Callers load a pointer into a local before
// testing it, so a hook cleared by another thread in between cannot lead to a call through null.
struct Hooks {
    std::atomic<bool (*)(const char*)> lookup{nullptr};
    std::atomic<QV::Material* (*)(const char*)> missing{nullptr};
    std::atomic<bool> lookupEnabled{true};
    std::atomic<int (*)(QV::Material*, uint32_t)> emulation{nullptr};
    std::atomic<int (*)(QV::Material*)> material2{nullptr};
    std::atomic<int (*)(QV::Material*, const uint8_t*, size_t)> binary{nullptr};
    std::atomic<int (*)(QV::Material*, const uint8_t*, size_t)> definition{nullptr};
};

Hooks& H()
{
    static Hooks hooks;
    return hooks;
}

// The destructor clears this too, so a default material destroyed by another route leaves no
// dangling pointer here.
QV::Material* g_default = nullptr;

// Adding at the head puts the newest material first in the walk of qv_Material_FindByPath. The
// tail changes only when the list was empty, and a material already listed is left in place, so
// the count stays right.
void LinkAtHead(QV::Material* m)
{
    MaterialList& l = List();
    QV::CriticalSectionGuard guard(l.lock);
    if (m->onList) return;
    m->previous = nullptr;
    m->next = l.head;
    if (l.head) l.head->previous = m;
    else l.tail = m;
    l.head = m;
    m->onList = true;
    ++l.count;
}

// A material that is not listed is ignored, so a second call changes neither the links nor the
// count. A missing neighbour means that head or tail moves instead; removing the only entry leaves
// both null.
void Unlink(QV::Material* m)
{
    MaterialList& l = List();
    QV::CriticalSectionGuard guard(l.lock);
    if (!m->onList) return;
    if (m->previous) m->previous->next = m->next;
    else l.head = m->next;
    if (m->next) m->next->previous = m->previous;
    else l.tail = m->previous;
    m->next = m->previous = nullptr;
    m->onList = false;
    --l.count;
}

// The pointer is only compared and never followed, so the caller may ask about a material that has
// already been freed.
bool OnList(const QV::Material* m)
{
    MaterialList& l = List();
    QV::CriticalSectionGuard guard(l.lock);
    for (const QV::Material* it = l.head; it; it = it->next)
        if (it == m) return true;
    return false;
}

// currentProgram and programSlots are plain pointers to records owned by the lists, so they have
// to be nulled together with the clearing or a later draw would follow a freed record.
void FreePrograms(QV::Material* m)
{
    m->shadowPrograms.clear();
    for (int p = 0; p < 3; ++p) {
        m->programs[p].clear();
        m->currentProgram[p] = nullptr;
        for (QV::qvProgramRecord*& slot : m->programSlots[p]) slot = nullptr;
    }
}

// The pointers are nulled and the count reset because the material can live on: qv_Material_Copy
// empties its target this way and then fills the same entries.
void DeletePasses(QV::Material* m)
{
    for (QV::RenderingPass*& pass : m->passes) {
        delete pass;
        pass = nullptr;
    }
    m->passCount = 0;
    delete m->shadowPass;
    m->shadowPass = nullptr;
}

// The loader thread's rebuild of a material whose images have arrived. The material may have been
// released since it was queued: it is rebuilt only while it is still on the list, and the render
// lock, which destruction holds throughout, keeps it alive meanwhile.
void LoaderRebuild(QV::Material* m)
{
    QV::GfxLockGuard lock;
    if (OnList(m)) qv_Material_Rebuild(m, QV_MATERIAL_REBUILD_ALL);
}

void ConstructCommon(QV::Material* m, const char* name, uint32_t argb, qvImage* image, bool rebuild)
{
    // Set before the material is initialised, because initialising may rebuild it, and a rebuild
    // may queue it with the image loader.
    qv_ImageLoader_SetMaterialRebuild(&LoaderRebuild);
    qv_Material_Init(m, name, argb, image, QV_BLEND_MODE_NORMAL, rebuild);
}

// Only a dot exactly four characters from the end counts: crate.MT2 becomes crate, while
// crate.material stays whole. The three characters after the dot are not looked at.
std::string StripExtension(const std::string& name)
{
    if (name.size() >= 4 && name[name.size() - 4] == '.') return name.substr(0, name.size() - 4);
    return name;
}

bool ContainsNoCase(const std::string& text, const char* what)
{
    const size_t n = std::strlen(what);
    // Written as i + n <= size rather than i <= size - n, which would wrap round to a huge value
    // when the text is shorter than the word sought.
    for (size_t i = 0; i + n <= text.size(); ++i)
        if (strncasecmp(text.c_str() + i, what, n) == 0) return true;
    return false;
}

} // namespace

namespace QV {

// The members' default initialisers run first, so the assignment finds a null image and does not
// try to release one.
MaterialTextureSlot::MaterialTextureSlot(const MaterialTextureSlot& other)
{
    *this = other;
}

MaterialTextureSlot& MaterialTextureSlot::operator=(const MaterialTextureSlot& other)
{
    if (this == &other) return *this;
    // Each slot owns its six floats, so they are copied rather than shared, into the existing
    // array when there is one. A source without a transform removes this slot's.
    if (other.transform) {
        if (!transform) transform.reset(new float[6]);
        std::memcpy(transform.get(), other.transform.get(), 6 * sizeof(float));
    } else {
        transform.reset();
    }
    // Takes a reference for this slot and drops the one it held, so that source and copy can be
    // destroyed in either order.
    qv_MaterialSlot_SetImage(*this, other.image);
    flipBookValue = other.flipBookValue;
    opacity = other.opacity;
    scrollX = other.scrollX;
    scrollY = other.scrollY;
    addressU = other.addressU;
    addressV = other.addressV;
    coordKind = other.coordKind;
    blendMode = other.blendMode;
    framesX = other.framesX;
    framesY = other.framesY;
    uvSet = other.uvSet;
    slotFlags = other.slotFlags;
    slotFlags2 = other.slotFlags2;
    return *this;
}

MaterialTextureSlot::~MaterialTextureSlot()
{
    if (image) qv_Image_Release(image);
}

bool qv_CoordKind_Generates(uint8_t kind)
{
    return kind == 1 || kind == 2 || kind == 4 || kind == 5 || kind == 11 || kind == 12;
}

Material::Material()
{
    qv_ImageLoader_SetMaterialRebuild(&LoaderRebuild);
    qv_Material_Init(this, nullptr, 0xFFFFFFFF, nullptr, QV_BLEND_MODE_NORMAL, false);
}

Material::Material(const char* materialName)
{
    ConstructCommon(this, materialName, 0xFFFFFFFF, nullptr, false);
}

Material::Material(const char* materialName, uint32_t argb)
{
    ConstructCommon(this, materialName, argb, nullptr, true);
}

Material::Material(const char* materialName, qvImage* image)
{
    ConstructCommon(this, materialName, 0xFFFFFFFF, image, true);
}

Material::~Material()
{
    // The whole teardown holds the render lock, so the loader thread never rebuilds a material
    // that is half destroyed (it checks the list under the same lock).
    GfxLockGuard lock;
    qv_Render_NoteCapturedThingGone();
    // Taken off the list before its parts go, so that no search or rebuild of all materials meets
    // it half torn down.
    Unlink(this);
    if (g_default == this) g_default = nullptr;
    // Destroying the slots drops their image references. This takes the render lock a second time,
    // so that lock has to nest on one thread.
    qv_Material_SetTextureSlotCount(this, 0);
    if (attachment) attachment->Release();
    attachment = nullptr;
    qv_Material_SetName(this, nullptr);
    FreePrograms(this);
    DeletePasses(this);
}

} // namespace QV

using QV::Material;
using QV::MaterialTextureSlot;

// The name is set before the material is listed, so a search cannot meet it still unnamed. The
// rebuild comes last because it reads the slot, blend mode and image set above it.
void qv_Material_Init(Material* m, const char* name, uint32_t argb, qvImage* image, uint8_t blendMode, bool rebuild)
{
    m->word1 = 0;
    qv_Material_SetName(m, name);
    LinkAtHead(m);
    m->alignWord = QV_MATERIAL_ALIGN_DEFAULT;
    m->emissive.Set(0.0f, 0.0f, 0.0f, 1.0f);
    m->diffuse.SetARGB(argb);
    m->drawFlags |= 0x2 | 0x8 | 0x20000 | 0x40000;
    qv_Material_SetTextureSlotCount(m, 1);
    m->textureSlots[0].blendMode = blendMode;
    m->softClipContrast = 0.5f;
    if (image) qv_MaterialSlot_SetImage(m->textureSlots[0], image);
    if (rebuild) qv_Material_Rebuild(m, QV_MATERIAL_REBUILD_ALL);
}

void qv_Material_SetName(Material* m, const char* name)
{
    if (!m) return;
    if (!name) {
        m->name.clear();
        m->hasName = false;
        m->baseOffset = 0;
        m->nameHash = 0;
        return;
    }
    // For example, props\crate.MT2 is kept as props\crate; the backslash is at index 5, so
    // baseOffset becomes 6 and baseName gives crate.
    m->name = StripExtension(name);
    m->hasName = true;
    // Hashed after the extension is removed, since qv_Material_FindByPath compares it with the
    // hash of a name that has none.
    m->nameHash = qv_HashNoCase(m->name);
    const size_t slash = m->name.rfind('\\');
    m->baseOffset = slash == std::string::npos ? 0 : slash + 1;
}

void qv_Material_SetSourceName(Material* m, const char* text)
{
    if (m) m->sourceName = text ? text : "";
}

// Expects a name without its extension, as stored names have none. With a backslash the whole path
// must match; without one only the base name is compared, and the match nearest the head wins when
// several folders hold the same base name. No reference is added.
Material* qv_Material_FindByPath(const char* name)
{
    if (!name) return nullptr;
    MaterialList& l = List();
    QV::CriticalSectionGuard guard(l.lock);
    if (std::strchr(name, '\\')) {
        // The hash rules out nearly all entries cheaply; the string comparison still decides,
        // since different names can share a hash.
        const uint32_t hash = qv_HashNoCase(name);
        for (Material* m = l.head; m; m = m->next)
            if (m->hasName && m->nameHash == hash && strcasecmp(m->name.c_str(), name) == 0) return m;
        return nullptr;
    }
    for (Material* m = l.head; m; m = m->next)
        if (m->hasName && strcasecmp(m->baseName(), name) == 0) return m;
    return nullptr;
}

Material* qv_Material_Load(const char* name)
{
    if (!name) return nullptr;
    std::string path;
    if (!qv_FileSystem_ResolvePath(name, "#MATERIAL", qvExtensionList{"MT2"}, path)) return nullptr;
    const size_t slash = path.rfind('\\');
    // For materials\crate.MT2 the folder is materials with its closing backslash, and a path
    // without a folder gives a lone backslash. It is set before the look-up, so it changes even
    // when a listed material is returned.
    qv_FileSystem_SetCurrentMaterialFolder(slash == std::string::npos ? std::string("\\") : path.substr(0, slash + 1));

    const std::string stem = StripExtension(path);
    auto lookup = H().lookup.load();
    if (lookup && lookup(stem.c_str())) return nullptr;
    if (H().lookupEnabled) {
        if (Material* found = qv_Material_FindByPath(stem.c_str())) {
            // A material marked as not shared is returned without a further reference, so the
            // caller must not count on having gained one.
            if (!(found->drawFlags & QV_MDF_NOT_SHARED)) qv_Material_AddRef(found);
            return found;
        }
    }

    size_t size = 0;
    void* data = qv_File_LoadWhole(path, &size);
    if (!data) {
        auto missing = H().missing.load();
        // The hook gets the name the caller passed, not the resolved path.
        return missing ? missing(name) : nullptr;
    }
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    Material* m = new Material(path.c_str());
    // Starts as a failure, so a path on which no reader runs ends with the material deleted.
    int result = -1;
    if (ContainsNoCase(path, ".MT2")) {
        auto definition = H().definition.load();
        // Data beginning with MT2S is not given to the definition reader, which leaves result at
        // -1. The size test comes first, so fewer than four bytes are never compared.
        if (!(size >= 4 && std::memcmp(bytes, "MT2S", 4) == 0)) result = definition ? definition(m, bytes, size) : qv_Material_ReadDefinition(m, bytes, size);
    } else {
        auto binary = H().binary.load();
        result = binary ? binary(m, bytes, size) : qv_Material_ReadBinary(m, bytes, size);
    }
    qv_Mem_Free(data);
    if (result != 0) {
        // The constructor has already listed the material, and deleting it takes it off again.
        delete m;
        return nullptr;
    }
    return m;
}

void qv_Material_AddRef(QV::MaterialBaseType* material)
{
    // The cast gives null for a null pointer or for another kind of material, and the call then
    // does nothing.
    if (auto* m = dynamic_cast<Material*>(material)) m->AddRef();
}

void qv_Material_Release(QV::MaterialBaseType* material)
{
    if (auto* m = dynamic_cast<Material*>(material)) m->Release();
}

void qv_MaterialSlot_SetImage(MaterialTextureSlot& slot, qvImage* image)
{
    // The new reference is taken before the old one is dropped. In the other order, setting the
    // image a slot already holds could free it before it was taken again.
    if (image) qv_Image_AddRef(image);
    if (slot.image) qv_Image_Release(slot.image);
    slot.image = image;
}

void qv_Material_SetTextureSlotCount(Material* m, size_t count)
{
    if (!m) return;
    if (count == 0) {
        QV::GfxLockGuard lock;
        m->textureSlots.clear();
        m->buildFlags &= ~QV_MBF_TEXTURE_SLOTS;
        return;
    }
    const size_t old = m->textureSlots.size();
    // Growing may move the slots to new storage by copying, which adds and drops image references,
    // so pointers and references to slots do not survive this call.
    m->textureSlots.resize(count);
    for (size_t i = old; i < count; ++i) {
        MaterialTextureSlot& s = m->textureSlots[i];
        s.coordKind = 0;
        s.addressU = s.addressV = 1;
        // New slots alternate between the two coordinate sets: slots 0 and 2 read set 0, slots 1
        // and 3 read set 1. Existing slots keep theirs.
        s.uvSet = uint8_t(i % 2);
        s.opacity = 1.0f;
    }
    m->buildFlags |= QV_MBF_TEXTURE_SLOTS;
}

int qv_Material_SetTexture(Material* m, size_t slot, qvImage* image)
{
    if (!m) return 0;
    // A new material has one slot, so asking for slot 1 returns 1 and changes nothing.
    if (slot >= m->textureSlots.size()) return int(m->textureSlots.size());
    qv_MaterialSlot_SetImage(m->textureSlots[slot], image);
    return qv_Material_Rebuild(m, QV_MATERIAL_REBUILD_ALL);
}

// Only stores the six values and does not rebuild. With one slot present, index 3 grows the
// material to four slots.
int qv_SetMaterialTransformPtr(Material* m, size_t slot, const float* six)
{
    if (!m || !six) return 0;
    if (slot >= m->textureSlots.size()) qv_Material_SetTextureSlotCount(m, slot + 1);
    MaterialTextureSlot& s = m->textureSlots[slot];
    if (!s.transform) {
        s.transform.reset(new (std::nothrow) float[6]);
        if (!s.transform) {
            qv_ScriptLog_Printf("qv_SetMaterialTransformPtr::QV_ERROR_NO_MEMORY");
            return QV_ERROR_NO_MEMORY;
        }
    }
    std::memcpy(s.transform.get(), six, 6 * sizeof(float));
    return 0;
}

void qv_Material_ClearSlotTransform(Material* m, size_t slot)
{
    if (m && slot < m->textureSlots.size()) m->textureSlots[slot].transform.reset();
}

// Leaves the target without programs, so it needs a rebuild before it can be drawn. The target's
// own references, passes and programs are dropped; a null argument or copying onto itself does
// nothing.
void qv_Material_Copy(const Material* source, Material* target)
{
    if (!source || !target || source == target) return;
    target->emissive.Set(source->emissive.r, source->emissive.g, source->emissive.b, source->emissive.a);
    target->diffuse.Set(source->diffuse.r, source->diffuse.g, source->diffuse.b, source->diffuse.a);
    target->specular.Set(source->specular.r, source->specular.g, source->specular.b, source->specular.a);
    target->drawFlags = source->drawFlags;
    target->buildFlags = source->buildFlags;
    target->word1 = source->word1;
    target->word2 = source->word2;
    target->word3 = source->word3;
    target->word4 = source->word4;
    // Added before the release below, in case both materials hold the same attachment and the
    // target has its last other reference.
    if (source->attachment) source->attachment->AddRef();
    if (target->attachment) target->attachment->Release();
    target->attachment = source->attachment;
    target->sourceName = source->sourceName;
    target->vertexFormat = source->vertexFormat;
    target->extraValue = source->extraValue;
    target->surfaceFlags = source->surfaceFlags;
    target->substance = source->substance;
    target->alignWord = source->alignWord;
    // Runs the slot assignment for each element, which copies transforms and takes image
    // references.
    target->textureSlots = source->textureSlots;
    qv_Material_SetName(target, source->hasName ? source->name.c_str() : nullptr);
    FreePrograms(target);
    DeletePasses(target);
    if (!target->textureSlots.empty() || (source->buildFlags & QV_MBF_TEXTURE_SLOTS)) {
        // A texture-slot material's passes come from its slots at the next rebuild.
        target->buildFlags |= QV_MBF_TEXTURE_SLOTS;
        return;
    }
    target->version = source->version;
    target->passCount = source->passCount;
    for (uint32_t p = 0; p < source->passCount && p < 3; ++p)
        target->passes[p] = source->passes[p] ? source->passes[p]->Clone() : nullptr;
    target->shadowPass = source->shadowPass ? source->shadowPass->Clone() : nullptr;
}

Material* qv_Material_Clone(const char* name, const Material* source)
{
    if (!source) return nullptr;
    // Starts with one default slot, which the copy replaces with the source's slots, or with none.
    Material* m = new Material();
    qv_Material_Copy(source, m);
    if (name) qv_Material_SetName(m, name);
    return m;
}

qvVertexFormat qv_Material_GetVertexFormat(const Material* m)
{
    if (!m) return 0;
    qvVertexFormat format = QV_VF_POSITION;
    if (!m->textureSlots.empty()) {
        uint32_t sets = 0;
        for (const MaterialTextureSlot& s : m->textureSlots) {
            if (!s.image) continue;
            if (!QV::qv_CoordKind_Generates(s.coordKind)) {
                // The format holds a number of sets, not a mask: a slot reading set 1 makes it 2,
                // even when no slot reads set 0. Slots without an image add nothing.
                if (uint32_t(s.uvSet) + 1 > sets) sets = uint32_t(s.uvSet) + 1;
                format |= QV_VF_PACKED_TEXCOORDS;
            }
            const uint8_t k = s.coordKind;
            // Kinds 4 and 11 also generate coordinates but do not add these bits.
            if (k == 1 || k == 2 || k == 5 || k == 12) format |= 0x280;
        }
        return format | (sets << QV_VF_TEXSETS_SHIFT);
    }
    uint32_t sets = 0;
    for (uint32_t p = 0; p < m->passCount && p < 3; ++p) {
        const QV::RenderingPass* pass = m->passes[p];
        if (!pass) continue;
        const uint32_t w0 = pass->requirements.words[0];
        // Each output set the pass writes reads the input set named in its source byte (0-3);
        // generated kinds read none.
        const uint32_t outputs = pass->requirements.words[1] >> 28;
        for (uint32_t i = 0; i < outputs && i < 4; ++i) {
            // Values 4 to 7 name no input set. With two outputs whose source bytes are 0 and 3,
            // sets ends as 4.
            const uint32_t input = pass->sources.bytes[i] & 0x7;
            if (input < 4 && input + 1 > sets) sets = input + 1;
        }
        if (w0 & (1u << 4 | 1u << 20 | 1u << 28)) format |= 0x280; // model, world, lighting-space normals
        if (w0 & (1u << 21)) format |= 0x380;                      // tangent frame
        if (w0 & (1u << 3)) format |= 0x800;                       // vertex colour
    }
    return format | (sets << QV_VF_TEXSETS_SHIFT);
}

// Returns the builder's result, 0 for a null material. The programs go first, since they were made
// for the passes about to be replaced, and the vertex format is settled before the builder runs.
int qv_Material_Rebuild(Material* m, uint32_t mask)
{
    if (!m) return 0;
    FreePrograms(m);
    if (!m->textureSlots.empty()) m->buildFlags |= QV_MBF_TEXTURE_SLOTS;
    m->vertexFormat = qv_Material_GetVertexFormat(m);
    int result = 0;
    const bool slots = (m->buildFlags & QV_MBF_TEXTURE_SLOTS) != 0;
    {
        QV::GfxLockGuard lock;
        if (slots) {
            auto emulation = H().emulation.load();
            result = emulation ? emulation(m, mask) : qv_Emulation_Rebuild(m, mask);
        } else {
            auto material2 = H().material2.load();
            result = material2 ? material2(m) : qv_Material2_Rebuild(m);
        }
    }
    if (slots && (m->buildFlags & QV_MBF_WAITING_FOR_IMAGES)) {
        // The builder's mark is cleared before queueing, so the rebuild made when the images
        // arrive queues the material again only if its builder sets the mark anew. Queueing is
        // done after this function's render lock is let go.
        m->buildFlags &= ~QV_MBF_WAITING_FOR_IMAGES;
        qv_ImageLoader_QueueMaterial(m);
    }
    return result;
}

// Looks in the first pass only, and finds nothing when that pass is not a Material2 pass.
QV::qvMaterialConstant* qv_Material_FindParameter(Material* m, const char* name)
{
    if (!m || m->passCount == 0) return nullptr;
    auto* pass = dynamic_cast<QV::Material2RenderingPass*>(m->passes[0]);
    return pass ? pass->FindConstant(name) : nullptr;
}

void qv_Material_MoveToListEnd(Material* m, Material** firstMoved)
{
    if (!m) return;
    MaterialList& l = List();
    QV::CriticalSectionGuard guard(l.lock);
    if (!m->onList) return;
    if (l.tail != m) {
        // Unlink also lowers the count and clears onList, so both are restored below.
        Unlink(m);
        m->previous = l.tail;
        m->next = nullptr;
        if (l.tail) l.tail->next = m;
        else l.head = m;
        l.tail = m;
        m->onList = true;
        ++l.count;
    }
    // Recorded only while it is still null, so one variable passed to a run of calls ends up
    // marking where the moved group begins.
    if (firstMoved && !*firstMoved) *firstMoved = m;
}

Material* qv_Material_CreateDefault()
{
    // Later calls return the same material without adding a reference.
    if (g_default) return g_default;
    g_default = new Material("Default", 0xFFA0A0A0);
    g_default->drawFlags |= QV_MDF_DEFAULT;
    return g_default;
}

void qv_Material_ReleaseDefault()
{
    Material* m = g_default;
    // Cleared before the release, so nobody can fetch the pointer while the material is being
    // destroyed. If others hold references, the material lives on but is no longer the default.
    g_default = nullptr;
    if (m) qv_Material_Release(m);
}

Material* qv_Material_Default()
{
    return g_default;
}

void qv_Material_RebuildAll()
{
    // Collected first: a rebuild may queue or release materials, which takes the list lock.
    std::vector<Material*> all;
    {
        MaterialList& l = List();
        QV::CriticalSectionGuard guard(l.lock);
        for (Material* m = l.head; m; m = m->next) all.push_back(m);
    }
    QV::GfxLockGuard lock;
    // Destruction needs this lock too, so a material found on the list here stays alive through
    // its rebuild. Those released since the list was copied fail the test and are skipped.
    for (Material* m : all)
        if (OnList(m)) qv_Material_Rebuild(m, QV_MATERIAL_REBUILD_ALL);
}

size_t qv_Material_Count()
{
    MaterialList& l = List();
    QV::CriticalSectionGuard guard(l.lock);
    return l.count;
}

void qv_Material_SetLookupHook(bool (*lookup)(const char*))
{
    H().lookup = lookup;
}

void qv_Material_SetMissingHook(Material* (*missing)(const char*))
{
    H().missing = missing;
}

void qv_Material_SetLookupEnabled(bool enabled)
{
    H().lookupEnabled = enabled;
}

void qv_Material_SetPassBuilders(int (*emulation)(Material*, uint32_t), int (*material2)(Material*))
{
    H().emulation = emulation;
    H().material2 = material2;
}

void qv_Material_SetFileReaders(int (*binary)(Material*, const uint8_t*, size_t), int (*definition)(Material*, const uint8_t*, size_t))
{
    H().binary = binary;
    H().definition = definition;
}

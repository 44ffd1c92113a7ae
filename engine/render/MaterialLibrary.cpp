/*
 * Turns a path such as "Walls\Brick" into a shared record by walking the library's XML tree one
 * name at a time. A load first searches the list of records already read; on a miss it parses the
 * library file, follows the path, collects the shader name and parameters, and links the finished
 * record at the head of the list. The folder and file names must be set before the first load,
 * because the file to parse is found from them. One lock covers the list and the counts, and a
 * load holds it from the search to the linking.
 */
#include "engine/render/MaterialLibrary.h"

#include "engine/data/XmlTree.h"
#include "engine/system/Log.h"
#include "engine/system/Thread.h"
#include "engine/system/Utf.h"

#include <atomic>
#include <strings.h>

namespace {

// One thread can enter the lock twice, since loading calls the search while already holding it, so
// it must stay a re-entrant one. The enabled switch is atomic because it is read and written
// without the lock.
struct Library {
    QV::CriticalSection lock;
    qvLibraryMaterial* head = nullptr;
    std::string folder;
    std::string file;
    std::string currentPath;
    std::atomic<bool> enabled{true};
};

Library& L()
{
    static Library library;
    return library;
}

// Empty parts are dropped, so "\Walls\\Brick" and "Walls\Brick" both give Walls and Brick. Only
// the backslash separates; a path written with "/" stays one part.
std::vector<std::string> Parts(const std::string& path)
{
    std::vector<std::string> parts;
    size_t at = 0;
    while (at <= path.size()) {
        size_t end = path.find('\\', at);
        if (end == std::string::npos) end = path.size();
        if (end > at) parts.push_back(path.substr(at, end - at));
        at = end + 1;
    }
    return parts;
}

std::string Name(qvXmlNode* node)
{
    const std::wstring* v = qv_XmlNode_GetAttribute(node, L"Name");
    return v ? qv_WStrToUtf8(*v) : std::string();
}

std::string Kind(const qvXmlNode* node)
{
    return qv_WStrToUtf8(node->name);
}

// Takes the first match in document order, ignoring case and whatever the element's kind. An
// element without a name compares as "", which the non-empty parts from Parts never equal.
qvXmlNode* ChildNamed(qvXmlNode* parent, const std::string& part)
{
    for (auto& child : parent->children)
        if (strcasecmp(Name(child.get()).c_str(), part.c_str()) == 0) return child.get();
    return nullptr;
}

// Each attribute of each "PARAM" child is one parameter; a name already held takes the new
// value, a new one is added while fewer than 32 are held.
void ReadParams(qvXmlNode* element, qvLibraryMaterial& r)
{
    for (auto& child : element->children) {
        if (Kind(child.get()) != "PARAM") continue;
        for (const qvXmlAttribute& a : qv_XmlNode_ParseAttributes(child.get())) {
            const std::string name = qv_WStrToUtf8(a.name), value = qv_WStrToUtf8(a.value);
            qvLibraryParameter* held = nullptr;
            for (qvLibraryParameter& p : r.parameters)
                if (strcasecmp(p.name.c_str(), name.c_str()) == 0) held = &p;
            if (held) held->value = value;
            else if (r.parameters.size() < size_t(QV_LIBRARY_MAX_PARAMETERS)) r.parameters.push_back({value, name, 0x2});
        }
    }
}

void ReadMaterial(qvXmlNode* material, qvLibraryMaterial& r)
{
    const std::wstring* shader = qv_XmlNode_GetAttribute(material, L"Shader");
    r.shader = shader ? qv_WStrToUtf8(*shader) : std::string();
    // A clone sends its parent through here first and reads its own parameters afterwards, so the
    // clone's values win.
    ReadParams(material, r);
}

// A clone's effect is checked twice: it must bind (compile, with the "PC_DX9" technique) and
// take its parameters (every texture found).
bool CheckEffect(qvLibraryMaterial& r)
{
    auto effect = std::make_unique<qvEffectMaterial>();
    effect->fileName = qv_MaterialLibrary_ResolvePath(r.shader.c_str());
    for (const qvLibraryParameter& p : r.parameters) {
        qvEffectUserParameter u;
        u.name = p.name;
        u.value = p.value;
        effect->parameters.push_back(u);
    }
    // The effect moves into the record only when both steps succeed; otherwise it is freed on
    // return.
    if (!qv_Effect_Bind(effect.get()) || !qv_Effect_LoadParameters(effect.get())) return false;
    r.effect = std::move(effect);
    return true;
}

} // namespace

void qv_MaterialLibrary_SetFolder(const char* folder)
{
    QV::CriticalSectionGuard guard(L().lock);
    L().folder = folder ? folder : "";
}

void qv_MaterialLibrary_SetFile(const char* name)
{
    QV::CriticalSectionGuard guard(L().lock);
    L().file = name ? name : "";
}

const std::string& qv_MaterialLibrary_CurrentPath()
{
    return L().currentPath;
}

std::string qv_MaterialLibrary_NormalisePath(const char* path)
{
    std::string out;
    // "Materials:\Walls\Brick" becomes "\Walls\Brick". The prefix is compared with its case, so
    // "materials:" stays in as an ordinary part.
    for (const std::string& part : Parts(path ? path : ""))
        if (part != "Materials:") out += "\\" + part;
    return out;
}

std::string qv_MaterialLibrary_ResolvePath(const char* path)
{
    if (!path) return {};
    std::string out = path;
    if (out.find(":\\") == std::string::npos) {
        std::string folder = L().folder;
        while (!folder.empty() && folder.back() == '\\') folder.pop_back();
        // Trailing backslashes of the folder and leading ones of the path are cut so that the join
        // has exactly one: "Data\" and "\walls.xml" give "Data\walls.xml".
        size_t start = 0;
        while (start < out.size() && out[start] == '\\') ++start;
        out = folder.empty() ? out.substr(start) : folder + "\\" + out.substr(start);
    }
    return out.size() > 512 ? std::string() : out;
}

qvLibraryMaterial* qv_MaterialLibrary_Find(const char* path)
{
    if (!path) return nullptr;
    QV::CriticalSectionGuard guard(L().lock);
    // Stored names are normalised, so the caller must pass the form with the leading backslash;
    // "Walls\Brick" finds nothing. The reference count is left as it is.
    for (qvLibraryMaterial* r = L().head; r; r = r->next)
        if (strcasecmp(r->name.c_str(), path) == 0) return r;
    return nullptr;
}

qvLibraryMaterial* qv_MaterialLibrary_Load(const char* path)
{
    if (!path || !L().enabled) return nullptr;
    const std::string name = qv_MaterialLibrary_NormalisePath(path);
    // Held through the parsing and the effect check, so two threads asking for one path cannot
    // both build a record for it.
    QV::CriticalSectionGuard guard(L().lock);
    if (qvLibraryMaterial* found = qv_MaterialLibrary_Find(name.c_str())) {
        ++found->references;
        return found;
    }
    const std::string file = qv_MaterialLibrary_ResolvePath(L().file.c_str());
    qvXmlTree* tree = qv_XmlTree_Load(file.c_str());
    if (!tree) return nullptr;
    // Frees the tree on every return below. The nodes die with it, so the record keeps copies of
    // their strings.
    std::unique_ptr<qvXmlTree, void (*)(qvXmlTree*)> owned(tree, qv_XmlTree_Free);
    qvXmlNode* root = qv_XmlTree_Root(tree);
    if (!root || Kind(root) != "MaterialLibrary") {
        qv_ScriptLog_Printf("qv_MaterialLibrary_Load: %s: the root element is not MaterialLibrary", file.c_str());
        return nullptr;
    }
    const std::vector<std::string> parts = Parts(name);
    qvXmlNode* at = root;
    qvXmlNode* cloneParent = nullptr;
    // A hit in the list returns before this point and leaves the path of the last file read in
    // place.
    L().currentPath.clear();
    for (size_t i = 0; i < parts.size(); ++i) {
        qvXmlNode* next = ChildNamed(at, parts[i]);
        // Reset at each level, so it is set after the loop only when the last part was a clone.
        cloneParent = nullptr;
        if (!next) {
            // A clone is addressed beside its parent, not under it: with BrickRed inside Brick
            // inside Walls, the path is "Walls\BrickRed". Spelling out "Walls\Brick\BrickRed"
            // reaches the clone as a direct child, leaves cloneParent null and fails the MATERIAL
            // test below.
            for (auto& child : at->children) {
                qvXmlNode* clone = ChildNamed(child.get(), parts[i]);
                if (clone && Kind(clone) == "CLONE") {
                    next = clone;
                    cloneParent = child.get();
                    break;
                }
            }
        }
        if (!next) return nullptr;
        if (i + 1 < parts.size()) L().currentPath += "\\" + parts[i];
        at = next;
    }
    if (parts.empty()) return nullptr;

    auto record = std::make_unique<qvLibraryMaterial>();
    if (cloneParent) {
        if (Kind(cloneParent) != "MATERIAL") return nullptr;
        ReadMaterial(cloneParent, *record);
        ReadParams(at, *record);
        // The check bit makes the effect test below run; a plain material skips it and holds no
        // effect object.
        record->flags[3] |= QV_LIBRARY_CHECK_EFFECT | QV_LIBRARY_CLONE;
    } else {
        if (Kind(at) != "MATERIAL") return nullptr;
        ReadMaterial(at, *record);
    }
    if (Name(at).empty()) return nullptr;
    record->name = name;
    if ((record->flags[3] & QV_LIBRARY_CHECK_EFFECT) && !CheckEffect(*record)) {
        qv_ScriptLog_Printf("qv_MaterialLibrary_Load: %s: the effect %s failed its check", name.c_str(), record->shader.c_str());
        return nullptr;
    }
    record->references = 1;
    record->flags[3] |= QV_LIBRARY_LOADED;
    // Linked only once complete, so a failed load leaves nothing in the list and the next request
    // tries again.
    record->next = L().head;
    L().head = record.release();
    return L().head;
}

void qv_MaterialLibrary_AddRef(qvLibraryMaterial* r)
{
    QV::CriticalSectionGuard guard(L().lock);
    if (r) ++r->references;
}

void qv_MaterialLibrary_Release(qvLibraryMaterial* r)
{
    QV::CriticalSectionGuard guard(L().lock);
    // Reaching zero does not free the record: a later load of the same path raises the count to 1
    // again.
    if (r && r->references > 0) --r->references;
}

bool qv_MaterialLibrary_IsEnabled()
{
    return L().enabled;
}

void qv_MaterialLibrary_Enable(bool on)
{
    L().enabled = on;
}

void qv_MaterialLibrary_LostDevice()
{
    // Direct3D 9 refuses to reset a device while default-pool resources are alive, so this must
    // run before the reset and qv_MaterialLibrary_ResetDevice after it. Only checked clones hold
    // an effect; other records are passed over.
    QV::CriticalSectionGuard guard(L().lock);
    for (qvLibraryMaterial* r = L().head; r; r = r->next)
        if (r->effect && r->effect->effect) r->effect->effect->OnLostDevice();
}

void qv_MaterialLibrary_ResetDevice()
{
    QV::CriticalSectionGuard guard(L().lock);
    for (qvLibraryMaterial* r = L().head; r; r = r->next)
        if (r->effect && r->effect->effect) r->effect->effect->OnResetDevice();
}

void qv_MaterialLibrary_Clear()
{
    QV::CriticalSectionGuard guard(L().lock);
    // Counts are ignored, so pointers still held elsewhere are dead after this. The head moves on
    // before the record is deleted, because the next pointer goes with it.
    while (qvLibraryMaterial* r = L().head) {
        L().head = r->next;
        std::unique_ptr<qvLibraryMaterial> owned(r);
    }
}

size_t qv_MaterialLibrary_Count()
{
    QV::CriticalSectionGuard guard(L().lock);
    size_t n = 0;
    for (qvLibraryMaterial* r = L().head; r; r = r->next) ++n;
    return n;
}

/*
 * Decodes binary material files of several layout versions into a load record, then copies that
 * record into a material and rebuilds it. The version word picks one of three decoding paths, all
 * reading through one cursor whose failure state is checked once after decoding, so a short file
 * is refused before any texture is loaded. Names are gathered beside the slots by index and turned
 * into paths and images only once the layout has been read in full. Records are reference counted,
 * and a shared counter tracks how many are alive. The copy into the material must finish before
 * the record is released.
 */
#include "engine/render/MaterialFile.h"

#include "engine/data/FileSystem.h"
#include "engine/render/Image.h"
#include "engine/system/Hash.h"
#include "engine/system/Log.h"

#include <atomic>
#include <cmath>
#include <cstring>

namespace {

// Raised when a record is created and lowered only when the last reference deletes it, so a count
// that stays above zero points to a record still held.
std::atomic<size_t> g_liveRecords{0};

// Reads little-endian fields and stops at the end of the data: once a read would pass it, every
// later read gives zero and ok() stays false.
class Cursor {
public:
    Cursor(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
    bool ok() const { return m_ok; }
    bool Take(size_t n)
    {
        // m_at never passes m_size, so the subtraction cannot wrap, whereas m_at + n could for a
        // huge length taken from the file.
        if (!m_ok || n > m_size - m_at) {
            m_ok = false;
            return false;
        }
        m_at += n;
        return true;
    }
    uint8_t U8() { return Take(1) ? m_data[m_at - 1] : 0; }
    uint16_t U16() { return Take(2) ? uint16_t(m_data[m_at - 2] | m_data[m_at - 1] << 8) : 0; }
    uint32_t U32()
    {
        if (!Take(4)) return 0;
        const uint8_t* p = m_data + m_at - 4;
        return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    }
    float F32()
    {
        const uint32_t bits = U32();
        float f;
        std::memcpy(&f, &bits, 4);
        return f;
    }
    // A fixed field: the name ends at its first zero byte or with the field.
    std::string Fixed(size_t n)
    {
        if (!Take(n)) return {};
        const char* p = reinterpret_cast<const char*>(m_data + m_at - n);
        return std::string(p, strnlen(p, n));
    }
    // A 32-bit length, the name, then zero bytes up to the next multiple of 4.
    std::string Prefixed()
    {
        const uint32_t n = U32();
        // Rounds up to a multiple of 4: a length of 5 consumes 8 bytes and the first 5 become the
        // name, while a length of 0 consumes nothing beyond the length itself.
        const size_t padded = (size_t(n) + 3) & ~size_t(3);
        if (!Take(padded)) return {};
        return std::string(reinterpret_cast<const char*>(m_data + m_at - padded), n);
    }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_at = 0;
    bool m_ok = true;
};

// One bit of the file's flag word and the bits it adds to the draw and build words; 0 means it
// adds nothing there.
struct FlagBit {
    uint32_t file, draw, build;
};
// The file's bit positions differ from the draw word's: file bit 0x2 sets draw bit 0x80, and 0x100
// sets only a build bit. 0x00100000 and 0x00008000 have no row because
// qv_MaterialFile_ConvertFlags handles them after the table.
const FlagBit kFlags[] = {
    {0x00000001, 0x00000001, 0},
    {0x00000002, 0x00000080, 0},
    {0x00000004, 0x00000002, 0},
    {0x00000008, 0x00080000, 0},
    {0x00000010, 0x00000010, 0},
    {0x00000020, 0x00100000, 0},
    {0x00000040, 0x00002000, 0},
    {0x00000080, 0x02000000, 0},
    {0x00000100, 0, 0x00000002},
    {0x00000200, 0x00000200, 0},
    {0x00000400, 0x00000008, 0},
    {0x00000800, 0x00000004, 0},
    {0x00010000, 0x00000100, 0},
    {0x00040000, 0x00000040, 0},
    {0x00080000, 0x00004000, 0},
    {0x00800000, 0x00008000, 0},
    {0x02000000, 0x00010000, 0},
    {0x08000000, 0x04000000, 0},
    {0x10000000, 0x00020000, 0},
    {0x20000000, 0x00040000, 0},
};

// Stretches the upper half of the old range over 0 to 1 and drops the lower half: 0.75 becomes
// 0.5, 1.0 stays 1.0, and 0.5 or less gives 0.
float LegacyEmissive(float c)
{
    return c >= 0.5f ? (c - 0.5f) * 2.0f : 0.0f;
}

void Legacy(Cursor& c, qvMaterialLoadRecord& r)
{
    for (float& e : r.emissive) e = LegacyEmissive(c.F32());
}

void Floats(Cursor& c, float* out, int n)
{
    for (int i = 0; i < n; ++i) out[i] = c.F32();
}

// Reads three bytes holding hundredths. A byte of 75 gives 0.75, or 0.5 when legacy also sends it
// through LegacyEmissive.
void Percentages(Cursor& c, float* out, bool legacy)
{
    for (int i = 0; i < 3; ++i) {
        const float v = float(c.U8()) / 100.0f;
        out[i] = legacy ? LegacyEmissive(v) : v;
    }
}

void FlagWord(Cursor& c, qvMaterialLoadRecord& r)
{
    qv_MaterialFile_ConvertFlags(c.U32(), r.drawFlags, r.buildFlags);
}

// Marks a byte outside 1 to 5 with 0xFFFF. LoadThisMaterial later turns whatever lies outside 1 to
// 4 into 1, so a 5 that passes here ends up as 1 too.
uint16_t Address(uint8_t v)
{
    return v >= 1 && v <= 5 ? v : uint16_t(0xFFFF);
}

// The slot data of 0x0405 to 0x0501: 30 bytes, and the offset-30 byte of 0x0501.
void SlotData30(Cursor& c, QV::MaterialTextureSlot& s, bool byte30)
{
    // The file stores 32 bits but the slot keeps the low byte, so 0x102 is read as 2. The reads
    // must stay in this order, since the cursor has no other notion of fields.
    s.blendMode = uint8_t(c.U32());
    s.opacity = c.F32();
    s.coordKind = uint8_t(c.U32());
    s.flipBookValue = c.F32();
    s.scrollX = c.F32();
    s.scrollY = c.F32();
    s.addressU = Address(c.U8());
    s.addressV = Address(c.U8());
    s.uvSet = c.U8();
    s.framesX = c.U8();
    s.framesY = c.U8();
    // The file packs these switches into the low four bits, while the slot spreads them out: a
    // byte of 0x9 sets 0x04 and 0x80. They are ORed in so that the 0x60 EmptySlot gives slot 0
    // survives.
    const uint8_t f = c.U8();
    if (f & 0x1) s.slotFlags |= 0x04;
    if (f & 0x2) s.slotFlags |= 0x08;
    if (f & 0x4) s.slotFlags |= 0x10;
    if (f & 0x8) s.slotFlags |= 0x80;
    if (byte30 && (c.U8() & 0x1)) s.slotFlags2 |= 0x01;
}

// 0x0400 to 0x0404: blend, opacity, kind, both address modes, the set, and from 0x0402 a flags byte.
void SlotData16(Cursor& c, QV::MaterialTextureSlot& s, bool flags)
{
    s.blendMode = uint8_t(c.U32());
    s.opacity = c.F32();
    s.coordKind = uint8_t(c.U32());
    s.addressU = Address(c.U8());
    s.addressV = Address(c.U8());
    s.uvSet = c.U8();
    if (flags) {
        if (c.U8() & 0x1) s.slotFlags |= 0x04;
    } else {
        s.slotFlags &= uint8_t(~0x04);
    }
}

void SlotData12(Cursor& c, QV::MaterialTextureSlot& s)
{
    s.blendMode = uint8_t(c.U32());
    s.opacity = c.F32();
    s.coordKind = uint8_t(c.U32());
    const uint8_t k = s.coordKind;
    // This layout stores no address modes, so both are derived from the coordinate kind: 3 for
    // kinds 1, 2, 7 and 12, otherwise 1.
    s.addressU = s.addressV = (k == 1 || k == 2 || k == 7 || k == 12) ? 3 : 1;
    // Kind 6 is rewritten as kind 0 reading coordinate set 1, as this layout has no field for the
    // set.
    if (k == 6) {
        s.coordKind = 0;
        s.uvSet = 1;
    }
}

// A zero-filled slot as the decoder starts it.
QV::MaterialTextureSlot EmptySlot(size_t index)
{
    QV::MaterialTextureSlot s;
    s.opacity = 0.0f;
    s.addressU = s.addressV = 0;
    s.slotFlags = index == 0 ? 0x60 : 0;
    return s;
}

// The slots of 0x0302 to 0x0501: a 32-bit count (its low byte), then per slot a name and data.
void DecodeSlots(Cursor& c, qvMaterialLoadRecord& r, uint16_t v, std::vector<std::string>& names)
{
    // slotCount keeps the file's number even when it exceeds QV_MATERIAL_FILE_SLOTS; only the
    // stored slots are capped.
    r.slotCount = c.U32() & 0xFF;
    const size_t kept = r.slotCount < QV_MATERIAL_FILE_SLOTS ? r.slotCount : QV_MATERIAL_FILE_SLOTS;
    // All kept slots are added before the loop takes references into the vector, because a later
    // push_back could move them.
    for (size_t i = 0; i < kept; ++i) r.slots.push_back(EmptySlot(i));
    for (uint32_t i = 0; i < r.slotCount && c.ok(); ++i) {
        // Slots past the cap are still decoded, into this throwaway, so that the cursor arrives at
        // the tail that follows them.
        QV::MaterialTextureSlot skipped = EmptySlot(i);
        QV::MaterialTextureSlot& s = i < kept ? r.slots[i] : skipped;
        const std::string name = v >= 0x0500 ? c.Prefixed() : c.Fixed(32);
        if (v >= 0x0405) SlotData30(c, s, v == 0x0501);
        else if (v >= 0x0402) SlotData16(c, s, true);
        else if (v >= 0x0400) SlotData16(c, s, false);
        else SlotData12(c, s);
        if (i < kept) names.push_back(name);
    }
}

// Each version test must match the layout exactly, as one wrong field shifts all that follow.
// Version 0x0302 has 32 bytes here and 0x0501 has 63. Fields a version lacks keep the value the
// record already holds.
void DecodeTail(Cursor& c, qvMaterialLoadRecord& r, uint16_t v)
{
    if (v >= 0x0403) r.substance = c.U32();
    if (v >= 0x0402) {
        r.unusedFloat = c.F32();
        r.unusedByte = c.U8();
    }
    if (v >= 0x0405) r.alignWord = c.U16();
    FlagWord(c, r);
    if (v >= 0x0407) Floats(c, r.emissive, 3);
    else Legacy(c, r);
    Floats(c, r.diffuse, 3);
    if (v >= 0x0401) Floats(c, r.specular, 4);
    r.extraValue = c.U32();
    if (v >= 0x0406) r.surfaceFlags = c.U32();
}

// A blend mode of 0xFF in the oldest layouts stands for a slot of coordinate kind 3.
void OldBlend(QV::MaterialTextureSlot& s, uint32_t blend, bool convert)
{
    // Only the low byte is tested. Callers must read the slot's coordinate kind first, or that
    // read would overwrite the 3 set here.
    if ((blend & 0xFF) == 0xFF) {
        s.blendMode = 0;
        s.coordKind = 3;
        return;
    }
    uint8_t b = uint8_t(blend);
    if (convert) {
        // Maps old numbers by index: 3 becomes 2 and 5 becomes 4. Values of 6 and above pass
        // unchanged.
        static const uint8_t kOld[] = {0, 1, 1, 2, 2, 4};
        if (b < sizeof kOld) b = kOld[b];
    }
    s.blendMode = b;
}

// The three names come first, then the flag word, then the slots' fields, hence two loops. Only
// 0x0300 has its blend numbers converted; 0x0301 already stores the newer ones.
void Decode0300(Cursor& c, qvMaterialLoadRecord& r, uint16_t v, std::vector<std::string>& names)
{
    r.slotCount = 3;
    for (size_t i = 0; i < 3; ++i) {
        r.slots.push_back(EmptySlot(i));
        names.push_back(c.Fixed(32));
    }
    FlagWord(c, r);
    for (QV::MaterialTextureSlot& s : r.slots) {
        const uint32_t blend = c.U32();
        s.opacity = c.F32();
        s.coordKind = uint8_t(c.U32());
        OldBlend(s, blend, v == 0x0300);
    }
    Percentages(c, r.emissive, true);
    Percentages(c, r.diffuse, false);
    r.extraValue = c.U32();
}

void Decode0203(Cursor& c, qvMaterialLoadRecord& r, std::vector<std::string>& names)
{
    r.slotCount = 3;
    for (size_t i = 0; i < 3; ++i) r.slots.push_back(EmptySlot(i));
    names.push_back(c.Fixed(16));
    names.push_back(c.Fixed(16));
    // The layout names two textures; the empty third name keeps the list in step with the three
    // slots.
    names.push_back({});
    FlagWord(c, r);
    // Must follow FlagWord, which can replace the low four draw bits: file bit 0x00100000 leaves 4
    // there, and this makes it 6.
    r.drawFlags |= 0x02;
    const uint32_t blend = c.U32();
    r.slots[0].coordKind = uint8_t(c.U32());
    r.slots[1].coordKind = uint8_t(c.U32());
    OldBlend(r.slots[0], blend, false);
    Percentages(c, r.emissive, true);
    Percentages(c, r.diffuse, false);
    c.Take(5);
    r.slots[0].opacity = float(c.U8()) / 100.0f;
    // One blend and one opacity in the file serve both slots. The coordinate kind is not copied,
    // so a blend of 0xFF gives kind 3 to slot 0 alone. Slot 2 keeps its zero opacity.
    r.slots[1].blendMode = r.slots[0].blendMode;
    r.slots[1].opacity = r.slots[0].opacity;
    r.extraValue = c.U32();
}

// Lists the versions that have a decoder. An older version not listed here is not decoded, yet
// LoadThisMaterial still reports it as old, with a record that has no slots from the file.
bool Known(uint16_t v)
{
    switch (v) {
    case 0x0203:
    case 0x0300:
    case 0x0301:
    case 0x0302:
    case 0x0400:
    case 0x0401:
    case 0x0402:
    case 0x0403:
    case 0x0404:
    case 0x0405:
    case 0x0406:
    case 0x0407:
    case 0x0500:
    case 0x0501: return true;
    default: return false;
    }
}

// Gives the value for layouts before 0x0405, which carry no such word: the high part is 63 - 128 =
// -65 and the low part 252, which together make 0xBFFC.
uint16_t DefaultAlignWord()
{
    // ((63 - 128) << 8) + trunc(255 x cos(7.5 degrees)), truncating as the file's writer did.
    const int high = int(std::trunc(63.5)) - 128;
    const int low = int(std::trunc(255.0 * std::cos(7.5 * 3.14159265358979323846 / 180.0)));
    return uint16_t((high << 8) + low);
}

std::string StemOf(const char* name)
{
    std::string s = name ? name : "";
    // Strips only a dot followed by exactly three characters: "wall.mat" becomes "wall", but
    // "wall.mt" stays whole. Any folder part remains in the name.
    if (s.size() >= 4 && s[s.size() - 4] == '.') s.resize(s.size() - 4);
    return s;
}

} // namespace

qvMaterialLoadRecord* qv_MaterialFile_CreateRecord(const char* fileName)
{
    auto* r = new qvMaterialLoadRecord;
    r->name = StemOf(fileName);
    r->nameHash = qv_HashNoCase(r->name);
    ++g_liveRecords;
    return r;
}

void qv_MaterialFile_ReleaseRecord(qvMaterialLoadRecord* r)
{
    // Null is ignored. The count drops before the test, so the call that brings it to zero goes on
    // to delete.
    if (!r || --r->references > 0) return;
    --g_liveRecords;
    delete r; // the slots free their transforms and release their images
}

size_t qv_MaterialFile_LiveRecords()
{
    return g_liveRecords;
}

// ORs into draw and build without clearing them first, so the caller supplies the starting values.
// File bits without a table row are ignored, apart from the two handled at the end.
void qv_MaterialFile_ConvertFlags(uint32_t word, uint32_t& draw, uint32_t& build)
{
    for (const FlagBit& f : kFlags)
        if (word & f.file) {
            draw |= f.draw;
            build |= f.build;
        }
    // These two file bits override the low four draw bits gathered above, and 0x00100000 wins if
    // both are set. A word of 0x00008001 first sets draw bit 1, then ends with 2.
    if (word & (0x00100000 | 0x00008000)) draw = (draw & ~0xFu) | ((word & 0x00100000) ? 4u : 2u);
}

// Fills the record and returns 0 for the current version, or a code for truncated, old or newer
// data. Old and newer are not failures: the record is usable, though a newer file contributes
// nothing beyond its version. The version output is written only if the version word could be
// read.
int LoadThisMaterial(const uint8_t* data, size_t size, qvMaterialLoadRecord& r, const char* folder, uint16_t* version)
{
    Cursor c(data, size);
    const uint16_t v = c.U16();
    if (!c.ok()) {
        qv_ScriptLog_Printf("LoadThisMaterial::The file ends before its version word.");
        return QV_MATERIAL_FILE_TRUNCATED;
    }
    if (version) *version = v;
    if (v != QV_MATERIAL_FILE_VERSION) qv_ScriptLog_Printf("LoadThisMaterial::Loading material, version %d.%d", v >> 8, v & 0xFF);
    // Set before decoding so that a layout holding its own word can overwrite it.
    r.alignWord = DefaultAlignWord();
    std::vector<std::string> names;
    if (v < QV_MATERIAL_FILE_VERSION && Known(v)) {
        if (v == 0x0203) Decode0203(c, r, names);
        else if (v <= 0x0301) Decode0300(c, r, v, names);
        else {
            DecodeSlots(c, r, v, names);
            DecodeTail(c, r, v);
        }
    } else if (v == QV_MATERIAL_FILE_VERSION) {
        DecodeSlots(c, r, v, names);
        DecodeTail(c, r, v);
    }
    // One check covers all the reads above, since a failed cursor never recovers. It comes before
    // the image loads, so a truncated file loads none.
    if (!c.ok()) {
        qv_ScriptLog_Printf("LoadThisMaterial::The file ends inside its version %d.%d layout.", v >> 8, v & 0xFF);
        return QV_MATERIAL_FILE_TRUNCATED;
    }
    // The three oldest layouts store names relative to the material's folder; later names are used
    // as they stand.
    const bool folderNames = v == 0x0203 || v == 0x0300 || v == 0x0301;
    std::string base = folder ? folder : "";
    if (!base.empty() && base.back() != '\\' && base.back() != '/') base += '\\';
    for (size_t i = 0; i < r.slots.size() && i < names.size(); ++i)
        if (!names[i].empty()) r.paths[i] = folderNames ? base + names[i] : names[i];
    for (QV::MaterialTextureSlot& s : r.slots) {
        if (s.addressU < 1 || s.addressU > 4) s.addressU = 1;
        if (s.addressV < 1 || s.addressV > 4) s.addressV = 1;
    }
    for (size_t i = 0; i < r.slots.size(); ++i) {
        if (r.paths[i].empty()) continue;
        qvImage* image = qv_Image_Load(r.paths[i].c_str());
        // A missing texture is only logged; the slot keeps a null image and loading goes on.
        if (!image) qv_ScriptLog_Printf("LoadThisMaterial::Could not load texture. %s", r.paths[i].c_str());
        r.slots[i].image = image; // the load's reference belongs to the record
    }
    if (v < QV_MATERIAL_FILE_VERSION) {
        qv_ScriptLog_Printf("LoadThisMaterial::Old version loaded, conversion needed.");
        return QV_MATERIAL_FILE_OLD;
    }
    if (v > QV_MATERIAL_FILE_VERSION) {
        qv_ScriptLog_Printf("LoadThisMaterial::A newer version loaded than this exe can't deal with.");
        return QV_MATERIAL_FILE_NEWER;
    }
    return 0;
}

// Returns the rebuild's result once data has been decoded, so an old or newer file shows only in
// the build flags. Truncated data leaves the material's fields as they were, although the current
// material folder has already been switched.
int qv_Material_ReadBinary(QV::Material* m, const uint8_t* data, size_t size)
{
    if (!m) return 30;
    const std::string path = m->name;
    const size_t slash = path.find_last_of("\\/");
    const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    qv_FileSystem_SetCurrentMaterialFolder(folder.empty() ? std::string("\\") : folder);

    qvMaterialLoadRecord* r = qv_MaterialFile_CreateRecord(path.c_str());
    const int result = LoadThisMaterial(data, size, *r, folder.c_str());
    if (result == QV_MATERIAL_FILE_TRUNCATED) {
        qv_MaterialFile_ReleaseRecord(r);
        return result;
    }
    // 0x0004 is set for each file that gets this far; 0x2000 is added for a newer version and
    // 0x4000 for an old one.
    uint32_t high = 0x0004;
    if (result == QV_MATERIAL_FILE_NEWER) {
        high = 0x2004;
        m->buildFlags |= 0x2004;
    } else if (result == QV_MATERIAL_FILE_OLD) {
        high = 0x4004;
    }
    qv_Material_SetTextureSlotCount(m, r->slotCount);
    // Bounded by both lists, because the count passed above may exceed the slots the record kept.
    for (size_t i = 0; i < r->slots.size() && i < m->textureSlots.size(); ++i) {
        const QV::MaterialTextureSlot& from = r->slots[i];
        QV::MaterialTextureSlot& to = m->textureSlots[i];
        qv_MaterialSlot_SetImage(to, from.image);
        to.blendMode = from.blendMode;
        to.opacity = from.opacity;
        to.coordKind = from.coordKind;
        to.flipBookValue = from.flipBookValue;
        to.scrollX = from.scrollX;
        to.scrollY = from.scrollY;
        to.addressU = from.addressU;
        to.addressV = from.addressV;
        // Only sets 0 and 1 are accepted; a file value of 2 or more falls back to 0.
        to.uvSet = from.uvSet > 1 ? 0 : from.uvSet;
        to.framesX = from.framesX;
        to.framesY = from.framesY;
        to.slotFlags = from.slotFlags;
        to.slotFlags2 = from.slotFlags2;
    }
    m->substance = r->substance;
    m->alignWord = r->alignWord;
    m->drawFlags = r->drawFlags;
    m->buildFlags = r->buildFlags | high;
    m->emissive.r = r->emissive[0];
    m->emissive.g = r->emissive[1];
    m->emissive.b = r->emissive[2];
    m->diffuse.r = r->diffuse[0];
    m->diffuse.g = r->diffuse[1];
    m->diffuse.b = r->diffuse[2];
    m->specular.Set(r->specular[0], r->specular[1], r->specular[2], r->specular[3]);
    m->extraValue = r->extraValue;
    // Merged rather than assigned, so surface bits the material already had survive, unlike the
    // draw and build flags above.
    m->surfaceFlags |= r->surfaceFlags;
    // Nothing may read the record after this, and the rebuild needs only the material.
    qv_MaterialFile_ReleaseRecord(r);
    return qv_Material_Rebuild(m, QV_MATERIAL_REBUILD_ALL);
}

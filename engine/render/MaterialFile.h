// Binary material files (".MTL"): fourteen versions of one packed little-endian layout, from
// 0x0203 to the current 0x0501, decoded into a load record that is then copied into a
// texture-slot material. Older versions are converted (flag table, legacy emissive, percentage
// colours, old blend modes); a newer version decodes nothing. Every read is bounded by the file's
// size: a file cut short gives no material and one log line.
#pragma once

#include "engine/render/Material.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

constexpr uint16_t QV_MATERIAL_FILE_VERSION = 0x0501;
constexpr int QV_MATERIAL_FILE_SLOTS = 8; // slots beyond these are read past
constexpr int QV_MATERIAL_FILE_OLD = 59;
constexpr int QV_MATERIAL_FILE_NEWER = 30;
constexpr int QV_MATERIAL_FILE_TRUNCATED = -1;

struct qvMaterialLoadRecord {
    int references = 1;
    std::string name;
    uint32_t nameHash = 0;
    uint32_t substance = 0;
    float unusedFloat = 0.0f;
    uint8_t unusedByte = 0;
    uint16_t alignWord = 0;
    uint32_t drawFlags = 0, buildFlags = 0;
    float emissive[3] = {}, diffuse[3] = {}, specular[4] = {};
    uint32_t extraValue = 0;
    uint32_t surfaceFlags = 0;
    uint32_t slotCount = 0;                     // as the file gives it (8 bits)
    std::vector<QV::MaterialTextureSlot> slots; // the first eight, zero-filled before decoding
    std::string paths[QV_MATERIAL_FILE_SLOTS];  // texture paths of the named slots
};

qvMaterialLoadRecord* qv_MaterialFile_CreateRecord(const char* fileName);
void qv_MaterialFile_ReleaseRecord(qvMaterialLoadRecord* record);
size_t qv_MaterialFile_LiveRecords();

// The file's flag word through the flag table: drawFlags and buildFlags bits.
void qv_MaterialFile_ConvertFlags(uint32_t fileWord, uint32_t& drawFlags, uint32_t& buildFlags);

// Decodes the file into the record and loads the slots' images: 0 for the current version, 59
// for an older one (converted), 30 for a newer one (nothing decoded), -1 for a file that ends
// inside its layout. The version word goes to *version when given.
int LoadThisMaterial(const uint8_t* data, size_t size, qvMaterialLoadRecord& record, const char* folder, uint16_t* version = nullptr);
// Reads a binary material file into the material (named by the file's path) and rebuilds it; 0
// when the material was built.
int qv_Material_ReadBinary(QV::Material* material, const uint8_t* data, size_t size);

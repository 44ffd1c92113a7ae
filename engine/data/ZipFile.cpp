// The data-stream read that takes its bytes from an engine file.
#include "engine/data/Zip.h"

#include "engine/data/File.h"
#include "engine/system/Memory.h"

uint8_t* qv_DataStream_ReadFromFile(qvDataSource* source, qvFile* file, size_t count)
{
    if (!source || !file) return nullptr;
    source->block = nullptr;
    source->size = 0;
    const int64_t position = qv_File_Tell(file);
    const uint64_t size = qv_File_Size(file);
    if (position < 0 || uint64_t(position) >= size) return nullptr;
    uint64_t rest = size - uint64_t(position);
    if (count > 0 && count < rest) rest = count;
    auto* block = static_cast<uint8_t*>(qv_Mem_Alloc(size_t(rest), QV_MEM_NO_CLASSES));
    if (!block) return nullptr;
    try {
        if (qv_File_Read(block, 1, size_t(rest), file) != rest) {
            qv_Mem_Free(block);
            return nullptr;
        }
    } catch (const QV::FileReadError&) {
        qv_Mem_Free(block);
        return nullptr;
    }
    source->block = block;
    source->size = size_t(rest);
    return block;
}

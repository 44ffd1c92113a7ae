/*
 * Reads and writes cloud files through the storefront's remote storage service. Initialise fetches
 * that service once, and each file opened afterwards carries the same pointer, so it has to run
 * before OpenFile.
 */
#include "engine/storefront/SteamStorage.h"

#include "engine/storefront/Storefront.h"

#include <new>

namespace QV {

constexpr int QV_ERR_INVALID_OBJECT = 30;

int CSteamStorage::Initialise()
{
    m_storage = Storefront::Instance().Service(STOREFRONT_REMOTE_STORAGE);
    if (!m_storage) return QV_ERR_INVALID_OBJECT;
    uint64_t total = 0, available = 0;
    m_storage->GetQuota(total, available);
    return 0;
}

void CSteamStorage::ListFiles(std::vector<std::string>& out)
{
    if (!m_storage) return;
    const int count = m_storage->FileCount();
    for (int i = 0; i < count; ++i) {
        std::string name;
        int32_t size = 0;
        // Names are appended to what out already holds, and an index the store cannot describe is
        // skipped, so fewer than count may be added.
        if (m_storage->FileNameAndSize(i, name, size)) out.push_back(name);
    }
}

IRemoteStorageFile* CSteamStorage::OpenFile(const std::string& name)
{
    // Neither the name nor the storage is checked here: without storage the file's reads and
    // writes return 1 and its size is 0. The caller owns the object and gives it back through
    // CloseFile.
    return new (std::nothrow) CSteamStorageFile(name, m_storage);
}

bool CSteamStorage::FileExists(const std::string& name)
{
    if (name.empty() || !m_storage) return false;
    return m_storage->FileExists(name);
}

int CSteamStorageFile::Read(void* buffer, int32_t size)
{
    if (!m_storage || !buffer || size < 0) return 1;
    // A short read counts as failure: asking for 100 bytes of a 60-byte file gives 1.
    return m_storage->FileRead(m_name, buffer, size) == size ? 0 : 1;
}

int CSteamStorageFile::Write(const void* data, int32_t size)
{
    if (!m_storage) return 1;
    return m_storage->FileWrite(m_name, data, size) ? 0 : 1;
}

void CSteamStorageFile::GetSize(int32_t& out) { out = m_storage ? m_storage->FileSize(m_name) : 0; }

} // namespace QV

// Cloud storage over the storefront: the user's cloud files by name, listed, tested, read and
// written whole. Calls are synchronous; the application makes them on its storage thread. A read
// that does not fill the whole buffer is a failure (1), as is a failed write. Names the store
// refuses ("/", "\\", "..", NUL, over 260 characters) read and write nothing.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace QV {

class IStorefrontBackend;

class IRemoteStorageFile {
public:
    virtual int Read(void* buffer, int32_t size) = 0;
    virtual int Reserved1() = 0;
    virtual int Write(const void* data, int32_t size) = 0;
    virtual int Reserved3() = 0;
    virtual int GetName(std::string& out) = 0;
    virtual void GetSize(int32_t& out) = 0;
    virtual ~IRemoteStorageFile() = default;
};

class IRemoteStorage {
public:
    virtual int Initialise() = 0;
    virtual void Reserved1() = 0;
    virtual bool IsAvailable() = 0;
    virtual void ListFiles(std::vector<std::string>& out) = 0;
    virtual IRemoteStorageFile* OpenFile(const std::string& name) = 0;
    virtual void CloseFile(IRemoteStorageFile* file) = 0;
    virtual bool FileExists(const std::string& name) = 0;
    virtual void Reserved7() = 0;
    virtual ~IRemoteStorage() = default;
};

class CSteamStorageFile : public IRemoteStorageFile {
public:
    CSteamStorageFile(std::string name, IStorefrontBackend* storage) : m_name(std::move(name)), m_storage(storage) {}
    // 0 when exactly size bytes came back, else 1.
    int Read(void* buffer, int32_t size) override;
    int Reserved1() override { return 0; }
    int Write(const void* data, int32_t size) override;
    int Reserved3() override { return 0; }
    int GetName(std::string& out) override
    {
        out = m_name;
        return 0;
    }
    void GetSize(int32_t& out) override;

private:
    std::string m_name;
    IStorefrontBackend* m_storage;
};

class CSteamStorage : public IRemoteStorage {
public:
    static std::unique_ptr<CSteamStorage> Create() { return std::make_unique<CSteamStorage>(); }
    // 0, or 30 without the storefront's remote storage.
    int Initialise() override;
    void Reserved1() override {}
    bool IsAvailable() override { return m_storage != nullptr; }
    void ListFiles(std::vector<std::string>& out) override;
    IRemoteStorageFile* OpenFile(const std::string& name) override;
    void CloseFile(IRemoteStorageFile* file) override { delete file; }
    bool FileExists(const std::string& name) override;
    void Reserved7() override {}

private:
    IStorefrontBackend* m_storage = nullptr;
};

} // namespace QV

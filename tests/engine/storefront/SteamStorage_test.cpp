// Cloud files in the local store's folder: list, exists, read, write and size, short reads, and
// names that must not leave the user's folder.
#include "StorefrontDouble.h"

#include "engine/storefront/SteamStorage.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace storetest;

namespace {

TEST(CloudStorage, FilesInTheUsersFolder)
{
    LocalStoreFolder folder;
    ASSERT_TRUE(folder.started);
    auto storage = QV::CSteamStorage::Create();
    EXPECT_FALSE(storage->IsAvailable());
    ASSERT_EQ(storage->Initialise(), 0);
    std::vector<std::string> names;
    storage->ListFiles(names);
    EXPECT_TRUE(names.empty());

    std::vector<uint8_t> data(60);
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i);
    QV::IRemoteStorageFile* file = storage->OpenFile("profile0.dat");
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->Write(data.data(), 60), 0);
    QV::IRemoteStorageFile* other = storage->OpenFile("checksums.dat");
    EXPECT_EQ(other->Write("x", 1), 0);
    int32_t size = 0;
    file->GetSize(size);
    EXPECT_EQ(size, 60);
    std::vector<uint8_t> back(100, 0xEE);
    EXPECT_EQ(file->Read(back.data(), 100), 1) << "a short read fails";
    EXPECT_EQ(file->Read(back.data(), 60), 0);
    EXPECT_TRUE(std::equal(data.begin(), data.end(), back.begin()));
    EXPECT_TRUE(storage->FileExists("profile0.dat"));
    EXPECT_FALSE(storage->FileExists("missing.dat"));
    EXPECT_FALSE(storage->FileExists(""));
    storage->ListFiles(names);
    const std::vector<std::string> expected = {"checksums.dat", "profile0.dat"};
    EXPECT_EQ(names, expected);
    std::string name;
    file->GetName(name);
    EXPECT_EQ(name, "profile0.dat");
    storage->CloseFile(file);
    storage->CloseFile(other);
    storage->CloseFile(nullptr);
    // Files belong to the user: they are in the user's own folder.
    EXPECT_TRUE(std::filesystem::exists(folder.path + "/cloud/" + std::to_string(qv_Steam_GetSteamID()) + "/profile0.dat"));
}

TEST(CloudStorage, NamesThatWouldLeaveTheFolderAreRefused)
{
    LocalStoreFolder folder;
    auto storage = QV::CSteamStorage::Create();
    ASSERT_EQ(storage->Initialise(), 0);
    const std::string bad[] = {"../escape", "a/b", "a\\b", "..", std::string("nul\0name", 8), std::string(261, 'n'), ".", "",
                               "/etc/passwd", "C:escape", "C:\\escape", "\\\\server\\escape"};
    for (const std::string& name : bad) {
        QV::IRemoteStorageFile* file = storage->OpenFile(name);
        EXPECT_EQ(file->Write("data", 4), 1) << name.size();
        char buffer[4];
        EXPECT_EQ(file->Read(buffer, 4), 1);
        int32_t size = -1;
        file->GetSize(size);
        EXPECT_EQ(size, 0);
        EXPECT_FALSE(storage->FileExists(name));
        storage->CloseFile(file);
    }
    EXPECT_FALSE(std::filesystem::exists(folder.path + "/escape"));
}

TEST(CloudStorage, HostileNamesStayInTheUsersFolder)
{
    LocalStoreFolder folder;
    ASSERT_TRUE(folder.started);
    QV::LocalStorefront& store = *folder.store;
    const std::string cloud = folder.path + "/cloud/" + std::to_string(store.UserId());
    // Names the file layer would otherwise resolve (aliases, variables, archive paths, drives)
    // are plain names here: each is written inside the folder as it is spelled.
    const std::string literal[] = {"#DATA:escape", "[HOME]escape", "<WAD>escape", "%HOME%", "~"};
    for (const std::string& name : literal) {
        EXPECT_TRUE(store.FileWrite(name, "data", 4)) << name;
        EXPECT_TRUE(std::filesystem::is_regular_file(cloud + "/" + name)) << name;
        char back[4] = {};
        EXPECT_EQ(store.FileRead(name, back, 4), 4) << name;
    }
    EXPECT_EQ(store.FileCount(), 5);

    // A link planted in the folder that leads out of it is neither read, written, sized nor listed.
    const std::string outside = folder.path + "/outside.dat";
    {
        std::ofstream(outside) << "secret";
    }
    std::filesystem::create_symlink(outside, cloud + "/planted.dat");
    char buffer[8] = {};
    EXPECT_FALSE(store.FileExists("planted.dat"));
    EXPECT_EQ(store.FileRead("planted.dat", buffer, 8), 0);
    EXPECT_EQ(store.FileSize("planted.dat"), 0);
    EXPECT_FALSE(store.FileWrite("planted.dat", "overwritten", 11));
    EXPECT_EQ(store.FileCount(), 5);
    std::ifstream in(outside);
    std::string kept;
    std::getline(in, kept);
    EXPECT_EQ(kept, "secret");

    // A name is matched without regard to case, so a write under another spelling replaces the
    // file that a read under either spelling finds.
    ASSERT_TRUE(store.FileWrite("Profile.dat", "one", 3));
    ASSERT_TRUE(store.FileWrite("PROFILE.DAT", "two", 3));
    EXPECT_EQ(store.FileRead("profile.dat", buffer, 8), 3);
    EXPECT_EQ(std::string(buffer, 3), "two");
    EXPECT_EQ(store.FileCount(), 6);
}

TEST(CloudStorage, WithoutTheServiceInitialiseGives30)
{
    StorefrontDouble* store = UseDouble();
    store->missing[QV::STOREFRONT_REMOTE_STORAGE] = true;
    ASSERT_EQ(qv_Steam_Initialise("game"), 0);
    auto storage = QV::CSteamStorage::Create();
    EXPECT_EQ(storage->Initialise(), 30);
    EXPECT_FALSE(storage->IsAvailable());
    EXPECT_FALSE(storage->FileExists("a"));
    qv_Steam_Shutdown();
    QV::Storefront::Instance().SetBackend(nullptr);
}

} // namespace

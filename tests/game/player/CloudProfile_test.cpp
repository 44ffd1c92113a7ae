/*
 * Writes profiles through the cloud storage classes into a local store folder, then checks both
 * the raw files and what a new back end loads from them. Cloud ties together the store, the
 * storage, a wrapper that can make writes fail, and the slot table, whose hooks supply the time
 * and collect messages. A test binds a player to a slot, saves it directly or through
 * SaveChangedProfiles, and reconnects before loading into another slot, so the result must come
 * from the files. The account test builds its storage by hand because it has to switch the store's
 * user in between.
 */
#include "game/player/PlayerSlots.h"
#include "game/player/ProfileFiles.h"

#include "engine/storefront/SteamStorage.h"
#include "engine/storefront/StorefrontDouble.h"

#include "ProfileTestKit.h"

#include <gtest/gtest.h>

using namespace profiletest;
namespace fs = std::filesystem;

namespace {

// The real cloud storage with writes of one name failing a number of times.
class FlakyStorage : public QV::IRemoteStorage {
public:
    // Only a reference is kept, so the wrapped storage must outlive this object.
    explicit FlakyStorage(QV::IRemoteStorage& inner) : m_inner(inner) {}
    std::string failName;
    // Counts how many more times failName may be opened with failing writes. At 0 the wrapper
    // passes everything straight through.
    int failures = 0;

    int Initialise() override { return m_inner.Initialise(); }
    void Reserved1() override {}
    bool IsAvailable() override { return m_inner.IsAvailable(); }
    void ListFiles(std::vector<std::string>& out) override { m_inner.ListFiles(out); }
    QV::IRemoteStorageFile* OpenFile(const std::string& name) override
    {
        // The real file is opened first, so a failed open is returned as it is and uses up no
        // failure. A failure is spent on opening, not on writing, so opening the named file just
        // to read it counts too.
        QV::IRemoteStorageFile* file = m_inner.OpenFile(name);
        if (!file || name != failName || failures <= 0) return file;
        --failures;
        return new FailingFile(file, m_inner);
    }
    void CloseFile(QV::IRemoteStorageFile* file) override
    {
        // Tells the wrapper's own files from those of the inner storage. Deleting a FailingFile
        // closes the real file in its destructor; passing the wrapper on would hand the inner
        // storage a file it never opened.
        if (auto* failing = dynamic_cast<FailingFile*>(file)) {
            delete failing;
            return;
        }
        m_inner.CloseFile(file);
    }
    bool FileExists(const std::string& name) override { return m_inner.FileExists(name); }
    void Reserved7() override {}

private:
    // Owns the opened inner file until destruction and forwards reads, name and size to it.
    // Writing is the one operation that is made to fail.
    class FailingFile : public QV::IRemoteStorageFile {
    public:
        FailingFile(QV::IRemoteStorageFile* inner, QV::IRemoteStorage& owner) : m_file(inner), m_owner(owner) {}
        ~FailingFile() override { m_owner.CloseFile(m_file); }
        int Read(void* buffer, int32_t size) override { return m_file->Read(buffer, size); }
        int Reserved1() override { return 0; }
        // Returns a non-zero result as the error and passes no data to the inner file.
        int Write(const void*, int32_t) override { return 1; }
        int Reserved3() override { return 0; }
        int GetName(std::string& out) override { return m_file->GetName(out); }
        void GetSize(int32_t& out) override { m_file->GetSize(out); }

    private:
        QV::IRemoteStorageFile* m_file;
        QV::IRemoteStorage& m_owner;
    };
    QV::IRemoteStorage& m_inner;
};

// A cloud player over the local store, its storage, a slot table and a recorded message list.
struct Cloud {
    // Members are destroyed in reverse order, so the slots go before the wrapper they point to,
    // the wrapper before the storage it refers to, and the storage before the store. Keep that
    // order when adding members.
    DataHome home;
    storetest::LocalStoreFolder store;
    std::unique_ptr<QV::CSteamStorage> storage;
    std::unique_ptr<FlakyStorage> flaky;
    CPlayerSlots slots;
    std::vector<std::string> messages;
    // The slots read the time from here, so a test moves it by hand instead of waiting.
    double now = 0.0;
    Cloud()
    {
        Connect();
        // The hooks are set before the slots are initialised, so they are already in place for
        // that call. They capture this object's address, so it must stay where it was built.
        slots.hooks.showErrorMessage = [this](const char* key) { messages.push_back(key); };
        slots.hooks.clock = [this] { return now; };
        slots.InitPlayerSlots(ProfileConfig{});
    }
    // A fresh store back end on the same folder: what a second process sees.
    void Connect()
    {
        // The constructor's first call finds no storage and uses the store as already started.
        // Later calls restart it before building a new storage on the same folder.
        if (storage) store.Restart();
        storage = QV::CSteamStorage::Create();
        EXPECT_EQ(storage->Initialise(), 0);
        // The old wrapper refers to the storage just replaced, so a new one is made and handed to
        // the slots again. It starts with no failures set.
        flaky = std::make_unique<FlakyStorage>(*storage);
        slots.Files().SetRemoteStorage(flaky.get());
    }
    Player& BindCloud(int32_t n, uint32_t number)
    {
        // Puts the slot straight into a signed-in, loaded state without reading a file. Tests that
        // want a real load set loaded back to false first.
        Player& p = *slots.GetPlayer(n);
        p.cloud = true;
        p.cloudNumber = number;
        // The number in decimal is also the base of the file name: 76561 is stored as
        // "76561.profile".
        p.fileName = std::to_string(number);
        p.loaded = p.signedIn = true;
        return p;
    }
    std::string Folder() const { return store.path + "/cloud/" + std::to_string(store.store->UserId()); }
    // The profile notices said (a refusal, a backup loaded, a failed save).
    int Corrupt() const
    {
        // Finding the prefix at position 0 means the key starts with it, so other messages are not
        // counted.
        return static_cast<int>(std::count_if(messages.begin(), messages.end(), [](const std::string& key) {
            return key.rfind("UI_SAVEGAME_", 0) == 0;
        }));
    }
};

} // namespace

// The cloud copy: 21558 bytes with its 4-byte hash, byte-exact through a new store back end.
TEST(CloudProfile, WritesAndReadsBack)
{
    Cloud c;
    ASSERT_TRUE(c.store.started);
    Player& p = c.BindCloud(0, 76561);
    FillPlayer(p, ImageSpec{u"", 4, 5, 6});
    ASSERT_TRUE(c.slots.Files().WriteCloudProfile(p));
    const auto image = CProfileFiles::BuildCloudImage(p);
    ASSERT_EQ(image.size(), 21558u);
    EXPECT_TRUE(ReadBytes(c.Folder() + "/76561.profile") == image);
    const auto hash = ReadBytes(c.Folder() + "/hash.file");
    ASSERT_EQ(hash.size(), 4u);
    // The hash covers the whole image and is stored as a 32-bit FNV-1a value.
    EXPECT_EQ(qv_Player_ReadU32(hash.data()), qv_Fnv1a_32(image.data(), image.size()));

    c.Connect();
    // The same profile number goes into a different slot, so the data left in slot 0 cannot make
    // the read look successful.
    Player& q = c.BindCloud(1, 76561);
    q.loaded = false;
    ASSERT_TRUE(c.slots.Files().ReadCloudProfile(q));
    EXPECT_TRUE(q.loaded);
    EXPECT_TRUE(CProfileFiles::BuildCloudImage(q) == image);
    EXPECT_FALSE(q.corrupt);
}

// A copy whose hash.file mismatches or is missing is refused, kept as "<n>.profile.corrupt",
// and the cloud backup loads; without a good backup nothing is written over the refused copy.
TEST(CloudProfile, RefusedCopies)
{
    struct Case {
        const char* what;
        bool removeHash;
        bool spoilBackup;
        bool loads;
    };
    const Case cases[] = {
        {"hash mismatch", false, false, true},
        {"hash missing", true, false, true},
        {"hash mismatch, backup bad too", false, true, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        Cloud c;
        Player& p = c.BindCloud(0, 99);
        FillPlayer(p, ImageSpec{u"", 1, 1, 1});
        ASSERT_TRUE(c.slots.Files().WriteCloudProfile(p));
        const auto first = CProfileFiles::BuildCloudImage(p);
        // The second save differs from the first, so the later comparisons can tell the current
        // copy from the backup.
        FillPlayer(p, ImageSpec{u"", 2, 2, 2});
        ASSERT_TRUE(c.slots.Files().WriteCloudProfile(p)); // the first becomes the backup
        const auto second = CProfileFiles::BuildCloudImage(p);
        EXPECT_TRUE(ReadBytes(c.Folder() + "/99.profile.bak") == first);
        if (k.removeHash) {
            fs::remove(c.Folder() + "/hash.file");
        } else {
            auto hash = ReadBytes(c.Folder() + "/hash.file");
            // One changed bit in the stored hash is enough for a mismatch. The profile itself is
            // untouched, so the copy that is set aside must still equal the second image.
            hash[0] ^= 1;
            WriteBytes(c.Folder() + "/hash.file", hash);
        }
        if (k.spoilBackup) {
            auto hash = ReadBytes(c.Folder() + "/hash.bak");
            // The backup has its own hash in "hash.bak"; spoiling that leaves no copy that can be
            // accepted.
            hash[1] ^= 1;
            WriteBytes(c.Folder() + "/hash.bak", hash);
        }
        c.Connect();
        Player& q = c.BindCloud(1, 99);
        q.loaded = false;
        // The call returns true even when neither copy could be loaded; q.loaded is what tells the
        // two outcomes apart.
        EXPECT_EQ(c.slots.LoadPlayerSlotProfile(1), true);
        EXPECT_EQ(q.loaded, k.loads);
        EXPECT_TRUE(ReadBytes(c.Folder() + "/99.profile.corrupt") == second);
        if (k.loads) {
            EXPECT_TRUE(CProfileFiles::BuildCloudImage(q) == first);
        }
        c.slots.SaveChangedProfiles();
        // Loading and a save pass together give exactly one notice, so the save pass must not
        // repeat it.
        EXPECT_EQ(c.Corrupt(), 1);
        SettingValue v;
        v.integer = 5;
        // Changes a setting so that the next pass has something to save. Where nothing was loaded,
        // even this must not overwrite the refused copy.
        q.SetSetting(0, v);
        c.slots.SaveChangedProfiles();
        if (!k.loads) {
            EXPECT_TRUE(ReadBytes(c.Folder() + "/99.profile") == second); // the refused copy stays
        } else {
            // The next save writes the loaded data with a matching hash; the backup stays good.
            const auto now = ReadBytes(c.Folder() + "/99.profile");
            EXPECT_EQ(qv_Player_ReadU32(ReadBytes(c.Folder() + "/hash.file").data()), qv_Fnv1a_32(now.data(), now.size()));
            // The copy replaced by this save was the refused one. Had it been moved into the
            // backup as usual, the only good older copy would be lost.
            EXPECT_TRUE(ReadBytes(c.Folder() + "/99.profile.bak") == first);
        }
    }
}

// A "hash.file" write that fails leaves the save pending; the retry a second later completes it.
TEST(CloudProfile, FailedHashWriteIsRetried)
{
    Cloud c;
    Player& p = c.BindCloud(0, 7);
    FillPlayer(p, ImageSpec{u"", 3, 3, 3});
    c.flaky->failName = "hash.file";
    // Only one opening of "hash.file" is spoiled, so the retry can succeed without changing the
    // wrapper again.
    c.flaky->failures = 1;
    p.settingsChanged = true;
    c.now = 5.0;
    c.slots.SaveChangedProfiles();
    EXPECT_TRUE(p.settingsChanged);
    // The changed flag and the pending hash both survive the failure; they are what the later pass
    // has to work from.
    EXPECT_TRUE(p.cloudHashPending);
    EXPECT_EQ(c.Corrupt(), 1);
    // Only half a second after the failure at 5.0, so no retry is made and the flag stays set. At
    // 6.1 the one-second wait is over.
    c.now = 5.5;
    c.slots.SaveChangedProfiles();
    EXPECT_TRUE(p.settingsChanged);
    c.now = 6.1;
    c.slots.SaveChangedProfiles();
    EXPECT_FALSE(p.settingsChanged);
    EXPECT_FALSE(p.cloudHashPending);
    c.Connect();
    Player& q = c.BindCloud(1, 7);
    q.loaded = false;
    ASSERT_TRUE(c.slots.Files().ReadCloudProfile(q));
    EXPECT_TRUE(CProfileFiles::BuildCloudImage(q) == CProfileFiles::BuildCloudImage(p));
    // Still the single notice from the failed save; the successful retry adds none.
    EXPECT_EQ(c.Corrupt(), 1);
}

// Two storefront accounts on one machine: each account's cloud profile and "hash.file" are its
// own, and one account's store never hands out the other's.
TEST(CloudProfileAccounts, EachAccountKeepsItsOwn)
{
    DataHome home;
    storetest::LocalStoreFolder store;
    const auto account = [&](uint64_t id, const char* persona) {
        // The store takes its user from this file, so it is rewritten first and the store
        // restarted afterwards. The id check proves that the switch took effect.
        std::ofstream(store.path + "/storefront.conf", std::ios::trunc)
            << "user_id=" << id << "\npersona=" << persona << "\napp_id=" << QV::STOREFRONT_LOCAL_APP_ID << "\n";
        store.Restart();
        EXPECT_TRUE(store.started);
        EXPECT_EQ(store.store->UserId(), id);
    };
    const uint64_t ids[2] = {76561190000000001ull, 76561190000000002ull};
    std::vector<uint8_t> images[2];
    for (int i = 0; i < 2; ++i) {
        account(ids[i], i == 0 ? "Ash" : "Birch");
        auto storage = QV::CSteamStorage::Create();
        ASSERT_EQ(storage->Initialise(), 0);
        CProfileFiles files;
        files.SetRemoteStorage(storage.get());
        Player p;
        // The first value is 10 for one account and 11 for the other, so the two images differ and
        // a mix-up would show.
        FillPlayer(p, ImageSpec{u"", static_cast<uint8_t>(10 + i), 1, 2});
        p.cloud = true;
        p.cloudNumber = 5; // the same number: the accounts' folders keep them apart
        ASSERT_TRUE(files.WriteCloudProfile(p));
        images[i] = CProfileFiles::BuildCloudImage(p);
    }
    // Both folders are checked after both saves, so a second save that landed in the first
    // account's folder would be noticed.
    for (int i = 0; i < 2; ++i) {
        const std::string folder = store.path + "/cloud/" + std::to_string(ids[i]);
        EXPECT_TRUE(ReadBytes(folder + "/5.profile") == images[i]) << i;
        EXPECT_EQ(qv_Player_ReadU32(ReadBytes(folder + "/hash.file").data()), qv_Fnv1a_32(images[i].data(), images[i].size()));
    }
    account(ids[0], "Ash");
    auto storage = QV::CSteamStorage::Create();
    ASSERT_EQ(storage->Initialise(), 0);
    CProfileFiles files;
    files.SetRemoteStorage(storage.get());
    Player q;
    q.cloud = true;
    q.cloudNumber = 5;
    ASSERT_TRUE(files.ReadCloudProfile(q));
    // The second account saved last under the same number, yet the first account must get its own
    // image back.
    EXPECT_TRUE(CProfileFiles::BuildCloudImage(q) == images[0]);
}

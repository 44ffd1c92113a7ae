// The background loader thread: its states, the order it finishes queued images in (and a wait
// moving an image to the front), the two pending lists and their clearing, loading by name at
// once, and stopping. The images are CPU records, so no device is needed; a gate in the reader
// holds the loader on one image while a test arranges the queue behind it.
#include "engine/render/Image.h"
#include "engine/render/ImageLoader.h"
#include "engine/system/Thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

namespace {

std::atomic<bool> g_gateOpen{true};
std::mutex g_readLock;
std::vector<std::string> g_read;
std::atomic<int> g_rebuilt{0};

void Reader(qvImage* image)
{
    while (!g_gateOpen) Sleep(1);
    std::lock_guard<std::mutex> lock(g_readLock);
    g_read.push_back(image->name);
}

void Rebuild(QV::Material*)
{
    ++g_rebuilt;
}

// What a texture-file reader does with a name: an empty record, queued when loading is
// asynchronous, read at once otherwise.
qvImage* LoadByName(const char* name)
{
    qvImage* image = qv_Image_CreateCPU(name, 4, 4, QV_IMAGE_ARGB8888);
    if (qv_ImageLoader_IsAsync()) qv_ImageLoader_QueueImage(image);
    else Reader(image);
    return image;
}

bool Loaded(const qvImage* image)
{
    return (std::atomic_ref<const uint8_t>(image->flags4).load() & QV_IMG4_LOADED) != 0;
}

class ImageLoaderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        qv_ImageLoader_SetImageReader(Reader);
        qv_ImageLoader_SetMaterialRebuild(Rebuild);
        qv_Image_SetNameLoader(LoadByName);
        g_gateOpen = true;
        std::lock_guard<std::mutex> lock(g_readLock);
        g_read.clear();
        g_rebuilt = 0;
    }
    void TearDown() override
    {
        g_gateOpen = true;
        qv_ImageLoader_WaitUntilIdle();
        for (qvImage* image : made) qv_Image_Release(image);
        qv_Image_SetNameLoader(nullptr);
    }
    qvImage* Make(const char* name)
    {
        qvImage* image = qv_Image_CreateCPU(name, 4, 4, QV_IMAGE_ARGB8888);
        made.push_back(image);
        return image;
    }
    std::vector<std::string> Read()
    {
        std::lock_guard<std::mutex> lock(g_readLock);
        return g_read;
    }
    std::vector<qvImage*> made;
};

TEST_F(ImageLoaderTest, AsyncSwitchesStateAndSyncSectionsLoadAtOnce)
{
    EXPECT_EQ(qv_ImageLoader_BeginAsync(), QV_LOADER_SYNC); // the thread is started and running
    EXPECT_TRUE(qv_ImageLoader_ThreadExists());
    EXPECT_EQ(qv_ImageLoader_BeginAsync(), QV_LOADER_ASYNC);
    EXPECT_TRUE(qv_ImageLoader_IsAsync());
    qv_ImageLoader_PushSync();
    EXPECT_FALSE(qv_ImageLoader_IsAsync());
    qvImage* atOnce = qv_Image_Load("synchronous");
    made.push_back(atOnce);
    EXPECT_EQ(Read(), std::vector<std::string>{"synchronous"}); // read before the call returned
    qv_ImageLoader_PopSync();
    EXPECT_TRUE(qv_ImageLoader_IsAsync());
    qv_ImageLoader_EndAsync(false);
    EXPECT_EQ(qv_ImageLoader_State(), QV_LOADER_SYNC);
    EXPECT_FALSE(qv_ImageLoader_IsAsync());
}

TEST_F(ImageLoaderTest, ImagesInOrderAndAWaitMovesOneToTheFront)
{
    qv_ImageLoader_BeginAsync();
    g_gateOpen = false;
    qvImage* first = Make("first");
    qv_ImageLoader_QueueImage(first);
    while (qv_ImageLoader_QueuedImages() != 0) Sleep(1); // in hand, held at the gate
    EXPECT_TRUE(qv_ImageLoader_IsBusy());
    EXPECT_TRUE(qv_ImageLoader_IsQueued(first));
    qvImage* b = Make("b");
    qvImage* c = Make("c");
    qvImage* d = Make("d");
    for (qvImage* image : {b, c, d}) qv_ImageLoader_QueueImage(image);
    qv_ImageLoader_MoveToFront(d); // d b c
    qv_ImageLoader_MoveToFront(c); // c d b
    qv_ImageLoader_MoveToFront(c); // already first: stays
    EXPECT_EQ(qv_ImageLoader_QueuePosition(b), 2);
    EXPECT_EQ(qv_ImageLoader_QueuePosition(first), -1); // in hand, no longer waiting
    // A wait for the third image moves it to the front, so it is finished next.
    std::atomic<bool> waited{false};
    QV::Thread waiter = QV::StartThread("waiter", [&] {
        qv_Image_WaitForLoader(b);
        waited = Loaded(b);
    });
    for (int i = 0; i < 5000 && qv_ImageLoader_QueuePosition(b) != 0; ++i) Sleep(1);
    EXPECT_EQ(qv_ImageLoader_QueuePosition(b), 0);
    EXPECT_FALSE(waited);
    g_gateOpen = true;
    waiter.Join();
    EXPECT_TRUE(waited); // the wait ended with the image read
    qv_ImageLoader_WaitUntilIdle();
    EXPECT_EQ(Read(), (std::vector<std::string>{"first", "b", "c", "d"}));
    for (qvImage* image : {first, b, c, d}) EXPECT_TRUE(Loaded(image)) << image->name;
    EXPECT_FALSE(qv_ImageLoader_IsBusy());
    qv_ImageLoader_EndAsync(true);
}

TEST_F(ImageLoaderTest, LoadNowReturnsAFinishedImageAndAKnownNameAtOnce)
{
    qv_ImageLoader_BeginAsync();
    qvImage* image = qv_Image_LoadNow("loaded now");
    ASSERT_NE(image, nullptr);
    made.push_back(image);
    EXPECT_TRUE(Loaded(image));
    EXPECT_FALSE(qv_ImageLoader_IsQueued(image));
    EXPECT_EQ(Read(), std::vector<std::string>{"loaded now"});
    // A name already loaded (in any case) is the same image with one more reference.
    EXPECT_EQ(qv_Image_LoadNow("LOADED NOW"), image);
    EXPECT_EQ(image->references, 2);
    qv_Image_Release(image);
    qv_Image_SetNameLoader(nullptr);
    EXPECT_EQ(qv_Image_LoadNow("never made"), nullptr);
    EXPECT_EQ(qv_Image_LoadNow(nullptr), nullptr);
    qv_ImageLoader_EndAsync(true);
}

TEST_F(ImageLoaderTest, PendingListsClearWithoutLoadingAndMaterialsFollowImages)
{
    qv_ImageLoader_BeginAsync();
    g_gateOpen = false;
    qvImage* held = Make("held");
    qv_ImageLoader_QueueImage(held);
    while (qv_ImageLoader_QueuedImages() != 0) Sleep(1);
    qvImage* dropped = Make("dropped");
    qv_ImageLoader_QueueImage(dropped);
    int materials[3] = {};
    for (int& m : materials) qv_ImageLoader_QueueMaterial(reinterpret_cast<QV::Material*>(&m));
    EXPECT_EQ(qv_ImageLoader_QueuedImages(), 1u);
    EXPECT_EQ(qv_ImageLoader_QueuedMaterials(), 3u);
    qv_ImageLoader_ClearImages();
    qv_ImageLoader_ClearMaterials();
    EXPECT_EQ(qv_ImageLoader_QueuedMaterials(), 0u);
    qv_ImageLoader_QueueMaterial(reinterpret_cast<QV::Material*>(&materials[0]));
    g_gateOpen = true;
    qv_ImageLoader_WaitUntilIdle();
    EXPECT_EQ(Read(), std::vector<std::string>{"held"});
    EXPECT_FALSE(Loaded(dropped));
    EXPECT_EQ(g_rebuilt, 1);
    qv_ImageLoader_EndAsync(true);
}

// Releasing a queued image takes it out of the queue unread; one the loader is reading is
// released only after the read.
TEST_F(ImageLoaderTest, ReleasingAQueuedImageWithdrawsItOrWaitsForItsRead)
{
    qv_ImageLoader_BeginAsync();
    g_gateOpen = false;
    qvImage* inHand = qv_Image_CreateCPU("in hand", 4, 4, QV_IMAGE_ARGB8888);
    qv_ImageLoader_QueueImage(inHand);
    while (qv_ImageLoader_QueuedImages() != 0) Sleep(1);
    qvImage* waiting = qv_Image_CreateCPU("waiting", 4, 4, QV_IMAGE_ARGB8888);
    qv_ImageLoader_QueueImage(waiting);
    qv_Image_Release(waiting); // not begun: withdrawn at once, never read
    EXPECT_EQ(qv_ImageLoader_QueuedImages(), 0u);
    std::atomic<bool> released{false};
    QV::Thread releaser = QV::StartThread("releaser", [&] {
        qv_Image_Release(inHand);
        released = true;
    });
    Sleep(20);
    EXPECT_FALSE(released); // waiting for the read in hand
    g_gateOpen = true;
    releaser.Join();
    EXPECT_TRUE(released);
    qv_ImageLoader_WaitUntilIdle();
    EXPECT_EQ(Read(), std::vector<std::string>{"in hand"});
    qv_ImageLoader_EndAsync(true);
}

// Last: the thread is made once per process.
TEST_F(ImageLoaderTest, StopEndsTheThreadAndLoadsStaySynchronous)
{
    qv_ImageLoader_BeginAsync();
    qv_ImageLoader_Stop();
    EXPECT_EQ(qv_ImageLoader_State(), QV_LOADER_NO_THREAD);
    EXPECT_FALSE(qv_ImageLoader_ThreadExists());
    EXPECT_EQ(qv_ImageLoader_BeginAsync(), QV_LOADER_NO_THREAD);
    EXPECT_FALSE(qv_ImageLoader_IsAsync());
    qvImage* image = qv_Image_LoadNow("after stop");
    made.push_back(image);
    EXPECT_EQ(Read(), std::vector<std::string>{"after stop"});
}

} // namespace

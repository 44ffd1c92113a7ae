// The data-archive downloader against the plain-HTTP loopback server.
#include "game/online/DataDownload.h"
#include "game/online/OnlineTestServer.h"

#include <gtest/gtest.h>

#include <string>

using namespace QV;

namespace {

// Runs the downloader's thread against the loopback server and compares what it kept with bytes
// computed locally. Each run sets the global base URL, allocates the buffer, starts the thread
// with a first and a fallback name, and joins it before the status or the result is read. The URL
// outlives a run, so a test that needs none has to clear it.
std::string base(const char* path)
{
    return "http://127.0.0.1:" + std::to_string(OnlineTest::TestServers().plain) + path;
}

// Returns -1 when the thread refuses to start, and otherwise the status left after the join.
int32_t run(const std::string& url, const std::string& first, const std::string& second)
{
    DownloadBaseUrl() = url;
    AllocateDownloadBuffer();
    if (!DownloadThread_Start(first, second))
        return -1;
    DownloadThread_Join();
    return GetDownloadStatus();
}

// The bytes the server makes for an archive name.
std::string expected(const std::string& name, std::size_t size)
{
    // The sum of the name's characters shifts the pattern: "ab" gives 97 + 98 = 195, so the bytes
    // run 195, 226, then 257 & 0xFF = 1.
    int seed = 0;
    for (char c : name)
        seed += static_cast<unsigned char>(c);
    std::string out(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        out[i] = static_cast<char>((i * 31 + seed) & 0xFF);
    return out;
}

std::string result()
{
    int32_t length = 0;
    const uint8_t* data = nullptr;
    if (!GetDownloadResult(length, data))
        return "";
    // The length is passed explicitly because the pattern contains zero bytes.
    return std::string(reinterpret_cast<const char*>(data), length);
}

} // namespace

TEST(DataDownload, ArchiveNames)
{
    EXPECT_EQ(GetLanguageDownloadFileName(1), "DownLoadDataEn.zip");
    EXPECT_EQ(GetLanguageDownloadFileName(12), "DownLoadDataPt.zip");
    EXPECT_EQ(GetLanguageDownloadFileName(6), "");
    // Language 1 already uses the English archive, so it has nothing to fall back to.
    EXPECT_EQ(GetFallbackDownloadFileName(1), "");
    EXPECT_EQ(GetFallbackDownloadFileName(2), "DownLoadDataEn.zip");
    EXPECT_EQ(FindContentLength("Server: x\r\ncontent-length: 42\r\n"), 42);
    EXPECT_EQ(FindContentLength("Content-Length:\r\n"), -1);
    EXPECT_EQ(FindContentLength("Server: x\r\n"), -1);
}

TEST(DataDownload, FetchesTheArchiveOrFallsBackAndRefusesBadAnswers)
{
    ASSERT_TRUE(OnlineTest::TestServers().started);
    EXPECT_EQ(run(base("/file/"), "DownLoadDataEn.zip", ""), DOWNLOAD_DONE);
    EXPECT_EQ(result(), expected("DownLoadDataEn.zip", 700000));

    EXPECT_EQ(run(base("/file/"), "DownLoadDataKo.zip", "DownLoadDataEn.zip"), DOWNLOAD_DONE); // 404 first
    EXPECT_EQ(result(), expected("DownLoadDataEn.zip", 700000));

    // The largest archive the block holds, arriving in many blocks, is taken whole.
    EXPECT_EQ(run(base("/file/"), "DownLoadDataJa.zip", ""), DOWNLOAD_DONE);
    EXPECT_EQ(result(), expected("DownLoadDataJa.zip", static_cast<std::size_t>(DOWNLOAD_CAPACITY)));

    struct Case {
        const char* name;
        const char* path;
        const char* first;
    } failing[] = {
        {"no Content-Length", "/", "nolength"},
        {"over 768 000 bytes", "/file/", "DownLoadDataDe.zip"},
        {"404 and no second name", "/file/", "DownLoadDataKo.zip"},
        {"a name that is a path", "/file/", "../ok"},
    };
    for (const Case& c : failing) {
        EXPECT_EQ(run(base(c.path), c.first, ""), DOWNLOAD_FAILED) << c.name;
        // Successful runs came before these, so an empty result also shows that an earlier archive
        // is not handed out after a failure.
        EXPECT_EQ(result(), "") << c.name;
    }
    // More bytes than announced: only the announced ones are kept.
    EXPECT_EQ(run(base("/"), "overlong", ""), DOWNLOAD_DONE);
    EXPECT_EQ(result(), "0123456789");
}

TEST(DataDownload, WithoutABaseUrlOrABufferItFailsAtOnce)
{
    DownloadBaseUrl().clear();
    // With the buffer in place, the cleared URL is what makes the start fail.
    AllocateDownloadBuffer();
    EXPECT_FALSE(DownloadThread_Start("DownLoadDataEn.zip", "DownLoadDataEn.zip"));
}

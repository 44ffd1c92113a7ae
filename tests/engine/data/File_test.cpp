/*
 * Runs the engine's file calls against a real temporary folder and checks what reaches the disk,
 * what comes back and which error is left behind. The fixture builds the folder afresh for each
 * test and sets the default I/O callbacks before and after it, because they are shared by the
 * whole process. Tests provoke failures by replacing one member of a qvFileCallbacks and
 * installing it. Those callbacks are plain functions, so file-level variables steer them and must
 * be set before the engine call that reaches them.
 */
#include "engine/data/File.h"
#include "engine/data/FileSystem.h"
#include "engine/system/Clock.h"
#include "engine/system/ErrorCodes.h"
#include "engine/system/Memory.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace {

void Write(const fs::path& path, const std::string& text)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

std::string Read(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class FileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp overwrites the X's in place, so the pattern has to be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/brannoc_file_XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        m_root = fs::canonical(pattern).string();
        Write(m_root + "/Saves/Text.TXT", "line\r\nnext\r\n");
        Write(m_root + "/Saves/Empty.bin", "");
        qv_FileIO_SetCallbacks(qv_FileIO_DefaultCallbacks());
    }
    void TearDown() override
    {
        // A test stopped by a failed ASSERT may still have its own callbacks installed; they must
        // not carry over into the next test.
        qv_FileIO_SetCallbacks(qv_FileIO_DefaultCallbacks());
        fs::remove_all(m_root);
    }
    std::string m_root;
};

// A read callback that falls short a set number of times before reading normally.
int s_shortReads = 0;
// Gives half the items asked for while s_shortReads lasts: 12 become 6, and 3 become 1. A single
// item cannot be halved and yields 0. The half is really read, so the file position moves as well.
size_t ShortRead(void* buffer, size_t size, size_t count, qvFile* file)
{
    if (s_shortReads > 0) {
        --s_shortReads;
        return count > 1 ? qv_FileIO_DefaultCallbacks().read(buffer, size, count / 2, file) : 0;
    }
    return qv_FileIO_DefaultCallbacks().read(buffer, size, count, file);
}

TEST_F(FileTest, ShortReadIsRetriedOnceThenThrows)
{
    qvFileCallbacks calls;
    calls.read = ShortRead;
    qv_FileIO_SetCallbacks(calls);
    char buffer[16] = {};
    {
        // The first call delivers 6 of 12 bytes and uses up the counter, so the second try must
        // complete the buffer without a gap or a repeated part.
        s_shortReads = 1;
        QV::FilePtr file(qv_File_Open(m_root + "/saves/text.txt", "rb"));
        ASSERT_TRUE(file);
        EXPECT_EQ(qv_File_Read(buffer, 1, 12, file.get()), 12u);
        EXPECT_EQ(std::string(buffer, 12), "line\r\nnext\r\n");
    }
    {
        // Both the read and its one retry fall short now, which is what turns into an exception.
        s_shortReads = 2;
        QV::FilePtr file(qv_File_Open(m_root + "/saves/text.txt", "rb"));
        try {
            qv_File_Read(buffer, 4, 3, file.get());
            FAIL() << "no exception";
        } catch (const QV::FileReadError& error) {
            EXPECT_STREQ(error.what(), "File Read Error");
            EXPECT_EQ(error.Path(), m_root + "/Saves/Text.TXT");
        }
    }
    { // reading past the end is a short read too
        QV::FilePtr file(qv_File_Open(m_root + "/saves/text.txt", "rb"));
        EXPECT_THROW(qv_File_Read(buffer, 1, 13, file.get()), QV::FileReadError);
    }
    s_shortReads = 2;
    size_t size = 0;
    EXPECT_EQ(qv_File_LoadWhole(m_root + "/saves/text.txt", &size), nullptr);
    EXPECT_EQ(qv_GetLastError(), QV_ERR_SHORT_READ);
}

TEST_F(FileTest, LoadWholeAndTextModeStaysBinary)
{
    // Starts at 99 so that the later check for 0 proves a failed load writes the size.
    size_t size = 99;
    EXPECT_EQ(qv_File_LoadWhole(m_root + "/saves/missing.txt", &size), nullptr);
    EXPECT_EQ(qv_GetLastError(), QV_ERR_NOT_FOUND);
    EXPECT_EQ(size, 0u);
    // An empty file still gives a buffer holding a terminating zero, so null stays reserved for
    // failure. Even this buffer has to be freed.
    char* empty = static_cast<char*>(qv_File_LoadWhole(m_root + "/SAVES/empty.BIN", &size));
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(empty[0], '\0');
    qv_Mem_Free(empty);

    // With "rt" the \r\n pairs must arrive untranslated: both lines take 4 + 2 bytes, giving 12
    // for the size, the read and the position.
    QV::FilePtr file(qv_File_Open(m_root + "/Saves/Text.TXT", "rt"));
    ASSERT_TRUE(file);
    EXPECT_EQ(qv_File_Size(file.get()), 12u);
    char buffer[12];
    qv_File_ReadChecked(buffer, 1, 12, file.get());
    EXPECT_EQ(std::string(buffer, 12), "line\r\nnext\r\n");
    EXPECT_EQ(qv_File_Tell(file.get()), 12);
    EXPECT_EQ(qv_File_Seek(file.get(), -6), 0);
    EXPECT_EQ(qv_File_Read(buffer, 1, 6, file.get()), 6u);
    EXPECT_EQ(std::string(buffer, 6), "next\r\n");
    EXPECT_EQ(qv_File_Open(m_root + "/Saves/Text.TXT", "x"), nullptr);
    EXPECT_EQ(qv_GetLastError(), QV_ERR_INVALID_PARAM);
}

// An open that hands out a stream instead of the named file, as a replaced file layer may.
const char* s_streamPath = nullptr;
// An open callback stores the handle in the file and returns 0, or returns nonzero on failure. The
// name is ignored here, and s_streamPath must be set first.
int OpenStream(qvFile* file, const char*, const char* mode)
{
    file->handle = std::fopen(s_streamPath, mode);
    return file->handle ? 0 : -1;
}

// Whole reads stop at their limit with their own error: a regular file larger than the limit,
// and a stream whose length the system does not tell (read to its end, or to the limit when it
// never ends). Devices are no data files: a path naming one is not found.
TEST_F(FileTest, WholeReadsStopAtTheirLimit)
{
    size_t size = 0;
    // The limit is inclusive: the 12-byte file is refused at 11 and loaded at 12.
    EXPECT_EQ(qv_File_LoadWhole(m_root + "/saves/text.txt", &size, 11), nullptr);
    EXPECT_EQ(qv_GetLastError(), QV_ERR_PARAMETER_RANGE);
    char* text = static_cast<char*>(qv_File_LoadWhole(m_root + "/saves/text.txt", &size, 12));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(size, 12u);
    qv_Mem_Free(text);
    EXPECT_EQ(qv_File_LoadWhole("/dev/zero", &size), nullptr);
    EXPECT_EQ(qv_GetLastError(), QV_ERR_NOT_FOUND);

    qvFileCallbacks streams;
    streams.open = OpenStream;
    qv_FileIO_SetCallbacks(streams);
    // This stream never ends, so the limit of 1 << 20 = 1048576 bytes is what makes the load stop.
    s_streamPath = "/dev/zero";
    EXPECT_EQ(qv_File_LoadWhole(m_root + "/saves/text.txt", &size, 1 << 20), nullptr);
    EXPECT_EQ(qv_GetLastError(), QV_ERR_PARAMETER_RANGE);
    std::vector<uint8_t> bytes;
    std::string why;
    EXPECT_FALSE(qv_File_ReadAll(m_root + "/saves/text.txt", bytes, 1 << 20, why));
    EXPECT_EQ(why, "the file is larger than 1048576 bytes");
    EXPECT_TRUE(bytes.empty());
    s_streamPath = "/dev/null";
    text = static_cast<char*>(qv_File_LoadWhole(m_root + "/saves/text.txt", &size, 1 << 20));
    ASSERT_NE(text, nullptr) << "an empty stream is an empty file";
    EXPECT_EQ(size, 0u);
    qv_Mem_Free(text);
    qv_FileIO_SetCallbacks(qv_FileIO_DefaultCallbacks());
}

size_t FailingWrite(const void*, size_t, size_t, qvFile*) { return 0; }

TEST_F(FileTest, WritesReplaceTheOldFileOnlyWhenComplete)
{
    Write(m_root + "/Saves/Profile.DAT", "old profile");
    {
        // The end of this block matters: the new content replaces the old file when FilePtr closes
        // the handle, so the read inside the block still sees "old profile".
        QV::FilePtr file(qv_File_Open(m_root + "/saves/profile.dat", "wb"));
        ASSERT_TRUE(file);
        // The result counts bytes, not characters: "cards=60 " is 9, and the wide text becomes 5
        // bytes of UTF-8 because its second letter takes two.
        EXPECT_EQ(qv_File_Printf(file.get(), "%s=%d %ls", "cards", 60, L"d\u00e9ck"), 14);
        EXPECT_EQ(qv_File_Printf(file.get(), "%s %s", "one"), -1);     // a missing argument writes nothing
        EXPECT_EQ(Read(m_root + "/Saves/Profile.DAT"), "old profile"); // still the old one
    }
    // The literal is split because a hex escape takes in every hex digit that follows; joined, the
    // c of "ck" would become part of \xa9.
    EXPECT_EQ(Read(m_root + "/Saves/Profile.DAT"), "cards=60 d\xc3\xa9"
                                                   "ck");
    EXPECT_FALSE(fs::exists(m_root + "/Saves/profile.dat")); // the existing name in its own case

    qvFileCallbacks calls;
    calls.write = FailingWrite;
    qv_FileIO_SetCallbacks(calls);
    EXPECT_NE(qv_File_WriteAtomic(m_root + "/Saves/Profile.DAT", "new", 3), 0);
    qv_FileIO_SetCallbacks(qv_FileIO_DefaultCallbacks());
    EXPECT_EQ(Read(m_root + "/Saves/Profile.DAT"), "cards=60 d\xc3\xa9"
                                                   "ck");
    for (const auto& entry : fs::directory_iterator(m_root + "/Saves"))
        EXPECT_EQ(entry.path().filename().string().find(".tmp."), std::string::npos) << entry.path();

    EXPECT_EQ(qv_File_Copy(m_root + "/Saves/nothing", m_root + "/Saves/Copy.dat"), QV_ERR_NOT_FOUND);
    EXPECT_EQ(qv_File_Copy(m_root + "/saves/TEXT.txt", m_root + "/Saves/Copy.dat"), 0);
    EXPECT_EQ(Read(m_root + "/Saves/Copy.dat"), "line\r\nnext\r\n");
    EXPECT_EQ(qv_File_Open(m_root + "/NoFolder/x.dat", "wb"), nullptr);
}

TEST_F(FileTest, NumberedNames)
{
    // The first % stands for a number written with six digits. Passing 0 asks for the first free
    // number; another number is used directly.
    const std::string format = m_root + "/AutoSaves/AutoSave%.VKT";
    std::string out;
    EXPECT_TRUE(qv_File_FindNumbered(format, 0, out));
    EXPECT_EQ(out, m_root + "/AutoSaves/AutoSave000000.VKT");
    // The lower-case file still occupies number 0 and the second takes 1, so the search stops at
    // 2, the gap before 3.
    Write(m_root + "/AutoSaves/autosave000000.vkt", "");
    Write(m_root + "/AutoSaves/AutoSave000001.VKT", "");
    Write(m_root + "/AutoSaves/AutoSave000003.VKT", "");
    EXPECT_TRUE(qv_File_FindNumbered(format, 0, out));
    EXPECT_EQ(out, m_root + "/AutoSaves/AutoSave000002.VKT");
    EXPECT_TRUE(qv_File_FindNumbered(format, 3, out)); // a given number is used as it is
    EXPECT_EQ(out, m_root + "/AutoSaves/AutoSave000003.VKT");
    EXPECT_TRUE(qv_File_FindNumbered("Save%_%.x", 999999, out));
    EXPECT_EQ(out, "Save999999_%.x"); // only the first mark is the number
    EXPECT_FALSE(qv_File_FindNumbered("Save.x", 0, out));
    EXPECT_EQ(qv_GetLastError(), QV_ERR_INVALID_PARAM);
    EXPECT_FALSE(qv_File_FindNumbered(format, 1000000, out));
    EXPECT_EQ(qv_GetLastError(), QV_ERR_PARAMETER_RANGE);
    // The callable answers whether a name is taken. With every name taken the search runs out of
    // numbers and fails; in the call after it, just 999999 is free.
    EXPECT_FALSE(qv_File_FindNumberedWith(format, 0, out, [](const std::string&) { return true; }));
    EXPECT_EQ(qv_GetLastError(), QV_ERR_PARAMETER_RANGE);
    EXPECT_TRUE(qv_File_FindNumberedWith(format, 0, out, [](const std::string& n) {
        return n.find("999999") == std::string::npos;
    }));
    EXPECT_EQ(out, m_root + "/AutoSaves/AutoSave999999.VKT");
}

TEST_F(FileTest, NestedSearchesKeepTheirOwnState)
{
    Write(m_root + "/Data_DLC_1/a.wad", "");
    Write(m_root + "/Data_DLC_1/b.WAD", "");
    Write(m_root + "/data_dlc_2/c.wad", "");
    Write(m_root + "/Other/d.wad", "");
    QV::ScopedSearchMounted disk(false);
    qvFileSearch outer;
    ASSERT_EQ(qv_File_FindFirst(outer, m_root, "DATA_DLC_*", QV_FIND_FOLDERS), 0);
    std::vector<std::string> seen;
    // The folder name is used after a whole inner search has run, so another search object must
    // not disturb its pointer.
    while (const char* folder = qv_File_FindNext(outer)) {
        EXPECT_TRUE(qv_File_FindIsFolder(outer));
        qvFileSearch inner;
        ASSERT_EQ(qv_File_FindFirst(inner, qv_File_FindPath(outer), "*.wad"), 0);
        while (const char* name = qv_File_FindNext(inner)) seen.push_back(std::string(folder) + "/" + name);
        qv_File_FindClose(inner);
    }
    qv_File_FindClose(outer);
    EXPECT_EQ(seen, (std::vector<std::string>{"Data_DLC_1/a.wad", "Data_DLC_1/b.WAD", "data_dlc_2/c.wad"}));
    qvFileSearch none;
    EXPECT_EQ(qv_File_FindFirst(none, m_root + "/missing", "*"), QV_ERR_NOT_FOUND);
    std::vector<std::string> paths;
    // Searches subfolders too and returns the number of matches: a, b, c and d make 4. The vector
    // travels through the user pointer, since the lambda captures nothing.
    EXPECT_EQ(qv_File_FindFirstIn(m_root, "*.wad", &paths,
                                  [](const char* p, void* u) { static_cast<std::vector<std::string>*>(u)->push_back(p); }),
              4);
    EXPECT_EQ(paths.front(), m_root + "/Data_DLC_1/a.wad");
}

TEST_F(FileTest, FoldersExistAndAreMade)
{
    EXPECT_TRUE(qv_FolderExists(m_root + "/SAVES"));
    EXPECT_FALSE(qv_FolderExists(m_root + "/Saves/Text.TXT"));
    EXPECT_EQ(qv_MakeFolder(m_root + "/saves"), 0); // exists already: harmless
    EXPECT_EQ(qv_MakeFolder(m_root + "/Saves/New"), 0);
    EXPECT_TRUE(fs::is_directory(m_root + "/Saves/New"));
    EXPECT_NE(qv_MakeFolder(m_root + "/No/Parent"), 0);
}

// A clock that stands still until the test changes ms. At 1000 ticks a second, one precise tick
// equals one millisecond, so both clocks agree.
class ScriptedTime : public QV::ITimeSource {
public:
    int64_t ms = 1000;
    int64_t Milliseconds() override { return ms; }
    int64_t PreciseTicks() override { return ms; }
    int64_t PreciseFrequency() override { return 1000; }
};

int s_ticks = 0;
void CountTick(void*)
{
    ++s_ticks;
    qv_LoadProgressTick(); // re-entry is ignored
}

TEST_F(FileTest, ProgressTickAtMostEveryTenthOfASecond)
{
    ScriptedTime time;
    qv_Time_SetSource(&time);
    qv_LoadProgress_Register(CountTick, nullptr);
    s_ticks = 0;
    qv_LoadProgressTick();
    qv_LoadProgressTick();
    EXPECT_EQ(s_ticks, 1);
    // At 99 ms the tick from opening the file is still too early; one more millisecond makes the
    // full 100.
    time.ms += 99;
    QV::FilePtr file(qv_File_Open(m_root + "/Saves/Text.TXT", "rb")); // opening ticks
    EXPECT_EQ(s_ticks, 1);
    time.ms += 1;
    qv_LoadProgressTick();
    EXPECT_EQ(s_ticks, 2);
    qv_LoadProgress_Register(nullptr, nullptr);
    // The time source is a local object, so the engine must let go of its address before the test
    // returns.
    qv_Time_SetSource(nullptr);
}

} // namespace

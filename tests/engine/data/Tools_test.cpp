// The packing and conversion tools as they are shipped: the built wadpack and bsfconv programs,
// run on a throw-away key pair and folder, and their output read back through the engine.
#include "engine/data/File.h"
#include "engine/data/FileSystem.h"
#include "engine/data/Signature.h"
#include "engine/data/TextTable.h"
#include "engine/data/Wad.h"
#include "engine/system/Console.h"
#include "engine/system/Memory.h"

#include "WadTestKit.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The tools are built into <build>/tools/<name>/<name>; the test programs sit in <build>.
std::string ToolPath(const std::string& name)
{
    // Going through /proc/self/exe makes the path independent of the working directory. A test
    // program at /b/engine_test looks for /b/tools/wadpack/wadpack. The link exists on Linux only.
    return (fs::read_symlink("/proc/self/exe").parent_path() / "tools" / name / name).string();
}

// status keeps -1 when popen fails or the command does not end by a normal exit, so it cannot be
// mistaken for one of the exit codes 0, 1 and 2 that the tests compare with.
struct ToolRun {
    int status = -1;
    std::string output;
};

// Runs a tool with its stdout and stderr joined. Arguments are temporary paths without blanks.
ToolRun RunTool(const std::string& tool, const std::string& arguments)
{
    ToolRun run;
    // popen with "r" carries stdout alone, so the shell redirection is what brings error messages
    // into output. The shell also splits the arguments, since nothing here quotes them.
    const std::string command = ToolPath(tool) + " " + arguments + " 2>&1";
    std::FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return run;
    char buffer[512];
    // The pipe is drained to its end before pclose waits for the tool. Without that, a tool
    // printing more than the pipe holds would block on its write. The byte count from fread is
    // passed to append, so zero bytes in the output survive.
    size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) run.output.append(buffer, got);
    // pclose gives a wait status and not the exit code: on Linux a tool that exits with 1 yields
    // 256 here, which WEXITSTATUS turns back into 1.
    const int raw = ::pclose(pipe);
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return run;
}

// Creates missing parent folders, then replaces the whole file. The stream is a temporary that
// closes at the end of its statement, so a tool started afterwards finds all the bytes on disk.
void Write(const fs::path& path, const std::string& bytes)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

// A file that cannot be opened reads as an empty string, with no error raised. Callers that care
// must check the tool's status first.
std::string Read(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Gives each test its own folder under /tmp and an engine with nothing mounted. The file system
// tables, the data root and the archive key are shared by the whole process, so TearDown has to
// put them back for the tests that follow.
class ToolsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp overwrites the six X characters in place, so this has to be a writable array and
        // not a pointer to a literal.
        char pattern[] = "/tmp/brannoc_tools_XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        // Resolves links in the path, so that the path given to a tool and the one looked for in
        // its output do not depend on how /tmp is set up.
        m_root = fs::canonical(pattern);
        // A failed assertion in SetUp skips the test body, so a missing tool is reported by its
        // path and not as a string of odd exit codes.
        for (const char* tool : {"wadpack", "bsfconv"})
            ASSERT_TRUE(fs::exists(ToolPath(tool))) << ToolPath(tool) << " is not built";
        qv_FileSystem_Reset();
        // This folder is never created. A data path that resolves in these tests must therefore
        // come from a mounted archive and not from a loose file.
        qv_FileSystem_SetDataRoot((m_root / "nodata").string());
    }
    void TearDown() override
    {
        // Unmounting comes before remove_all, so the engine has let go of the archive when its
        // file is deleted. TearDown also runs after a failed assertion in the test body.
        qv_FileSystem_UnmountWad("PACKED");
        qv_FileSystem_Reset();
        qv_FileSystem_SetDataRoot("data");
        qv_Wad_SetPublicKey(nullptr);
        fs::remove_all(m_root);
    }
    fs::path m_root;
};

// Members the engine must read back byte for byte: compressible text, noise that is stored,
// an empty file, deep folders and names in mixed case.
std::vector<std::pair<std::string, std::string>> FolderContents()
{
    // The 3000 lines repeat 17 keys and come to 55232 bytes: 17 fixed characters a line plus one
    // or two digits. Such repetition deflates to far less, which the stored size check in the
    // mounting test relies on.
    std::string text, noise(20000, '\0');
    for (int i = 0; i < 3000; ++i) text += "<Entry key=\"K" + std::to_string(i % 17) + "\"/>\n";
    // A xorshift generator with a fixed seed yields the same noise on each run. The seed must not
    // be zero, because shifts and XORs of zero stay zero and the member would then compress very
    // well.
    uint32_t x = 12345;
    for (char& c : noise) {
        x ^= x << 13, x ^= x >> 17, x ^= x << 5;
        c = char(x);
    }
    return {{"Configs/Card_Layout.xml", text},
            {"Textures/Deep/noise.DDS", noise},
            {"empty.txt", ""},
            {"Scripts/Main.lua", "print('hello')\n"}};
}

TEST_F(ToolsTest, PackedFolderMountsAndReadsBackThroughTheEngine)
{
    const fs::path key = m_root / "private.pem", pub = m_root / "public.pem";
    ToolRun keygen = RunTool("wadpack", "keygen " + key.string() + " " + pub.string());
    ASSERT_EQ(keygen.status, 0) << keygen.output;
    // Masks out the owner's bits and requires the rest to be clear: mode 0600 passes, while 0640
    // fails because of the group's read bit.
    EXPECT_EQ(fs::status(key).permissions() & (fs::perms::group_all | fs::perms::others_all), fs::perms::none)
        << "the private key is readable by others";
    EXPECT_NE(RunTool("wadpack", "keygen " + key.string() + " " + pub.string()).status, 0)
        << "keygen must not overwrite an existing key";

    const auto contents = FolderContents();
    // The map of names and bytes is written out as real folders, so the packer has to walk the
    // tree and build the member names itself.
    for (const auto& [name, bytes] : contents) Write(m_root / "in" / name, bytes);
    const std::string header = "<WAD_HEADER><ENTRY PLATFORM=\"PC\" SOURCE=\"PACKED\" ORDER=\"7\"/></WAD_HEADER>";
    Write(m_root / "header.xml", header);
    const fs::path archive = m_root / "Packed.wad";
    ToolRun pack = RunTool("wadpack", "pack " + (m_root / "in").string() + " " + archive.string() + " --key " + key.string() + " --header " + (m_root / "header.xml").string());
    ASSERT_EQ(pack.status, 0) << pack.output;
    // The packer must leave no .partial file beside the finished archive.
    EXPECT_FALSE(fs::exists(archive.string() + ".partial"));
    ToolRun verify = RunTool("wadpack", "verify " + archive.string() + " --public-key " + pub.string());
    EXPECT_EQ(verify.status, 0) << verify.output;

    // Emptied here so that the console text printed by a failing mount below comes from this test
    // alone.
    qv_Console_ClearBuffer();
    // The same file is mounted twice, before and after its public key is set. Nothing else changes
    // between the two, so the refusal must come from the key and not from a fault in the archive.
    EXPECT_EQ(qv_FileSystem_MountWad(archive.string(), 3), 20) << "signed with a key the engine does not trust";
    EXPECT_FALSE(qv_FileSystem_IsWadMounted("PACKED"));

    ASSERT_TRUE(qv_Wad_SetPublicKey(Read(pub).c_str()));
    ASSERT_EQ(qv_FileSystem_MountWad(archive.string(), 3), 0) << qv_Console_GetText();
    EXPECT_TRUE(qv_FileSystem_IsWadMounted("PACKED"));
    for (const auto& [name, bytes] : contents) {
        std::string resolved;
        ASSERT_TRUE(qv_FileSystem_ResolveDataPath(name, resolved)) << name;
        size_t size = 0;
        // The loaded block belongs to the caller and goes back through qv_Mem_Free. For empty.txt
        // a block is still expected, with size 0, so a null result always counts as a failure
        // here.
        char* block = static_cast<char*>(qv_File_LoadWhole(resolved, &size));
        ASSERT_NE(block, nullptr) << name;
        EXPECT_EQ(std::string(block, size), bytes) << name;
        qv_Mem_Free(block);
    }
    // The value compared is the member's stored size. For the text it must lie between 1 and
    // 55231, and for the noise it must be exactly 20000. Case and slashes differ from the packed
    // names on purpose, to exercise the lookup.
    EXPECT_GT(qv_ZipPreload_GetFlags("CONFIGS\\CARD_LAYOUT.XML"), 0u);
    EXPECT_LT(qv_ZipPreload_GetFlags("CONFIGS\\CARD_LAYOUT.XML"), contents[0].second.size()) << "text is deflated";
    EXPECT_EQ(qv_ZipPreload_GetFlags("Textures\\Deep\\noise.dds"), contents[1].second.size()) << "noise is stored";

    char* text = nullptr;
    uint32_t length = 0;
    // Reads the header back from the file itself, whether mounted or not. The text must equal
    // header.xml byte for byte, and the caller frees it.
    ASSERT_EQ(qv_Wad_ReadHeaderBlock(archive.c_str(), &text, &length), 0);
    EXPECT_EQ(std::string(text, length), header);
    qv_Mem_Free(text);
}

// A member that fails to read in an archive whose signature is good (its key holder signed a
// broken member): verify says which archive as well as which member.
TEST_F(ToolsTest, WadpackVerifyNamesTheArchiveOfADamagedMember)
{
    using namespace WadTestKit;
    // A mebibyte of zeros is sure to be stored compressed, which the damage below needs: its
    // stated size can then disagree with what the stream inflates to.
    const std::vector<uint8_t> good = Pack({{"bomb.bin", std::vector<uint8_t>(1u << 20)}, {"fine.txt", TextBytes(900, 2)}});
    const size_t dir = Get32(good, 4);
    // Past the directory's two leading counts (8 bytes), the stated size sits 12 bytes into the
    // first entry. It drops from 1048576 to 1048575, so the stream yields one byte too many.
    // Signing again keeps the signature valid.
    const std::vector<uint8_t> image = Resigned(good, [&](std::vector<uint8_t>& b) { Put32(b, dir + 8 + 12, Get32(b, dir + 8 + 12) - 1); });
    const fs::path archive = m_root / "Signed_Broken.wad", pub = m_root / "kit.pem";
    Write(archive, std::string(image.begin(), image.end()));
    Write(pub, PublicKey());
    ToolRun verify = RunTool("wadpack", "verify " + archive.string() + " --public-key " + pub.string());
    EXPECT_NE(verify.status, 0) << verify.output;
    EXPECT_NE(verify.output.find("wadpack: " + archive.string() + ": member 'bomb.bin'"), std::string::npos) << verify.output;
}

TEST_F(ToolsTest, WadpackRefusesBadInputAndVerifyCatchesDamage)
{
    const fs::path key = m_root / "private.pem", pub = m_root / "public.pem";
    ASSERT_EQ(RunTool("wadpack", "keygen " + key.string() + " " + pub.string()).status, 0);
    Write(m_root / "in" / "a.txt", "alpha");
    const fs::path archive = m_root / "Packed.wad";

    // Each row holds a single fault beside otherwise usable arguments, and what names that fault
    // in a failure message.
    struct Case {
        const char* what;
        std::string arguments;
    } refused[] = {
        {"no key", "pack " + (m_root / "in").string() + " " + archive.string()},
        {"a public key to sign with", "pack " + (m_root / "in").string() + " " + archive.string() + " --key " + pub.string()},
        {"a missing folder", "pack " + (m_root / "none").string() + " " + archive.string() + " --key " + key.string()},
        {"version 515", "pack " + (m_root / "in").string() + " " + archive.string() + " --key " + key.string() + " --version 515"},
        {"an unknown option", "pack " + (m_root / "in").string() + " " + archive.string() + " --key " + key.string() + " --zip"},
        {"no command", ""},
    };
    // These runs come before the first good pack, so an archive or .partial file found here can
    // only be the work of a refused run.
    for (const Case& c : refused) {
        ToolRun run = RunTool("wadpack", c.arguments);
        EXPECT_NE(run.status, 0) << c.what << ": " << run.output;
        EXPECT_FALSE(fs::exists(archive)) << c.what;
        EXPECT_FALSE(fs::exists(archive.string() + ".partial")) << c.what;
    }

    ASSERT_EQ(RunTool("wadpack", "pack " + (m_root / "in").string() + " " + archive.string() + " --key " + key.string()).status, 0);
    std::string bytes = Read(archive);
    // One flipped bit in the middle of the file is enough to fail the check. The damaged copy gets
    // its own name because the intact archive is needed again below.
    bytes[bytes.size() / 2] ^= 0x10;
    Write(m_root / "damaged.wad", bytes);
    ToolRun damaged = RunTool("wadpack", "verify " + (m_root / "damaged.wad").string() + " --public-key " + pub.string());
    EXPECT_NE(damaged.status, 0) << damaged.output;
    // Without --public-key the tool falls back on its built-in key. The pair was made moments ago,
    // so that key cannot match.
    ToolRun defaultKey = RunTool("wadpack", "verify " + archive.string());
    EXPECT_NE(defaultKey.status, 0) << "the built-in key did not sign it: " << defaultKey.output;

    // A key file that is empty or missing, or a key option without a file, is refused as such,
    // never taken for the built-in key.
    Write(m_root / "empty.pem", "");
    // This file has bytes but no key text, so a test of the file's size alone would let it
    // through. It is run with list, to cover a second command that takes a key.
    Write(m_root / "blank.pem", " \n\n");
    const struct {
        const char* what;
        std::string arguments;
        const char* words;
    } keys[] = {
        {"an empty key file", "verify " + archive.string() + " --public-key " + (m_root / "empty.pem").string(), "is empty"},
        {"a blank key file", "list " + archive.string() + " --public-key " + (m_root / "blank.pem").string(), "is empty"},
        {"a missing key file", "verify " + archive.string() + " --public-key " + (m_root / "none.pem").string(), "cannot open"},
        {"no key file", "verify " + archive.string() + " --public-key", "needs a file"},
    };
    // The words matter as much as the status: a failed signature check would also exit with an
    // error, but it would not name the key file as the cause.
    for (const auto& c : keys) {
        ToolRun run = RunTool("wadpack", c.arguments);
        EXPECT_EQ(run.status, 1) << c.what << ": " << run.output;
        EXPECT_NE(run.output.find(c.words), std::string::npos) << c.what << ": " << run.output;
    }
}

TEST_F(ToolsTest, BsfconvOutputLoadsLikeTheXml)
{
    // The accents cover UTF-8 sequences of two and four bytes; the last character needs a
    // surrogate pair in UTF-16. Hex escapes run on through any hex digit, so \xA9t ends properly
    // only because t is not one. Changing that letter to a, for example, would break the literal.
    const std::string xml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<TextTable language=\"fr\">\n"
        "  <Text key=\"UI_DEFAULT_DECK_NAME\">Mon deck</Text>\n"
        "  <Text key=\"ACCENTS\">\xC3\xA9t\xC3\xA9 \xD0\xB6 \xF0\x9F\x98\x80</Text>\n"
        "  <Text key=\"TWICE\">first</Text>\n"
        "  <Text key=\"TWICE\">second</Text>\n"
        "</TextTable>\n";
    Write(m_root / "UI.xml", xml);
    const fs::path bsf = m_root / "Compiled.bsf";
    ToolRun convert = RunTool("bsfconv", (m_root / "UI.xml").string() + " " + bsf.string());
    ASSERT_EQ(convert.status, 0) << convert.output;
    // A repeated key is a warning and not a failure: the exit status is 0 and both entries go on
    // to the output.
    EXPECT_NE(convert.output.find("TWICE"), std::string::npos) << "duplicates are warned about";
    ToolRun check = RunTool("bsfconv", "--check " + bsf.string());
    EXPECT_EQ(check.status, 0) << check.output;

    std::vector<qvTextEntry> fromXml, fromBsf;
    std::string error;
    ASSERT_TRUE(qv_TextTable_ParseXml(xml.data(), xml.size(), "UI.xml", fromXml, &error)) << error;
    const std::string image = Read(bsf);
    ASSERT_TRUE(qv_TextTable_ParseBsf(reinterpret_cast<const uint8_t*>(image.data()), image.size(), fromBsf, &error))
        << error;
    // The sizes are asserted first because the loop indexes both lists by the same i. Entries must
    // also match in order, since order decides which of two equal keys wins.
    ASSERT_EQ(fromBsf.size(), fromXml.size());
    for (size_t i = 0; i < fromXml.size(); ++i) {
        EXPECT_EQ(fromBsf[i].key, fromXml[i].key);
        EXPECT_EQ(fromBsf[i].text, fromXml[i].text);
    }

    qvTextTable* table = qv_TextTable_Create();
    // Unload leaves the table object usable, as the load on the next line fills it again.
    qv_TextTable_Unload(table);
    ASSERT_EQ(qv_XML_LoadTable(table, bsf.c_str()), 0);
    EXPECT_EQ(qv_TextTable_Find(table, L"ACCENTS"), L"\u00e9t\u00e9 \u0436 \U0001F600");
    // Of two entries with one key, the later is found.
    EXPECT_EQ(qv_TextTable_Find(table, L"TWICE"), L"second");
    qv_TextTable_Unload(table);

    // A malformed table or a damaged .bsf is refused, and an old output stays as it was.
    Write(m_root / "Bad.xml", "<TextTable><Text key=\"A\">open</TextTable>");
    EXPECT_EQ(RunTool("bsfconv", (m_root / "Bad.xml").string() + " " + bsf.string()).status, 1);
    // Comparing with the bytes read earlier shows that the failed conversion neither truncated nor
    // replaced the existing output.
    EXPECT_EQ(Read(bsf), image);
    std::string damaged = image;
    // By the layout built in the size limit test, this is the low byte of the last 16-bit text
    // unit. The lengths all still fit, so the checksum is what has to expose the change.
    damaged[damaged.size() - 2] ^= 0x01;
    Write(m_root / "Damaged.bsf", damaged);
    EXPECT_EQ(RunTool("bsfconv", "--check " + (m_root / "Damaged.bsf").string()).status, 1);
    // Wrong usage exits with 2, apart from the 1 given for bad input.
    EXPECT_EQ(RunTool("bsfconv", "").status, 2);

    // A key quoted in a warning shows its control characters as escapes.
    Write(m_root / "Keys.xml", "<TextTable><Text key=\"A&#10;B\">one</Text><Text key=\"A&#10;B\">two</Text></TextTable>");
    // &#10; is a line feed inside the key. Printed raw it would split the warning over two lines;
    // the test expects a backslash and an n instead.
    ToolRun keys = RunTool("bsfconv", (m_root / "Keys.xml").string() + " " + (m_root / "Keys.bsf").string());
    EXPECT_EQ(keys.status, 0) << keys.output;
    EXPECT_NE(keys.output.find("key A\\nB appears again"), std::string::npos) << keys.output;
}

// Appends the value low byte first, whatever the host's byte order: 1 becomes 01 00 00 00.
void PutU32(std::string& out, uint32_t value)
{
    for (int i = 0; i < 4; ++i) out.push_back(char(value >> (8 * i)));
}

// A well-formed .bsf one entry past the 64 MiB a table may hold is refused by the check, as an
// XML that large is by the conversion; neither is read past the limit.
TEST_F(ToolsTest, BsfconvRefusesTablesOverTheSizeLimit)
{
    // Half of 67108864 is 33554432 two-byte units, so the text alone fills the limit. The two
    // counts and the key add 10 bytes, giving a body of 67108874, which the reserve below holds
    // without growing.
    const uint32_t units = uint32_t(QV_TEXT_MAX_FILE_BYTES / 2);
    std::string body;
    body.reserve(QV_TEXT_MAX_FILE_BYTES + 16);
    PutU32(body, 1);
    // The explicit length keeps the zero byte; built from the literal alone, the string would stop
    // after K.
    body += std::string("K\0", 2);
    PutU32(body, units);
    for (uint32_t i = 0; i < units; ++i) body += std::string("a\0", 2);
    std::string image = "BSFT";
    image += std::string("\1\0\0\0", 4);
    PutU32(image, 1);
    PutU32(image, uint32_t(body.size()));
    // The entry count, body size and checksum are all correct, so the size is the one thing left
    // to refuse.
    PutU32(image, uint32_t(crc32(0L, reinterpret_cast<const Bytef*>(body.data()), uInt(body.size()))));
    image += body;
    // Drops each 64 MiB buffer once it has been copied or written, so that they do not pile up
    // while the tool runs.
    body.clear();
    body.shrink_to_fit();
    Write(m_root / "Huge.bsf", image);
    image.clear();
    image.shrink_to_fit();
    ToolRun check = RunTool("bsfconv", "--check " + (m_root / "Huge.bsf").string());
    EXPECT_EQ(check.status, 1) << check.output;
    EXPECT_NE(check.output.find("is larger than 67108864 bytes"), std::string::npos) << check.output;

    // An input that never ends stops at the limit.
    ToolRun endless = RunTool("bsfconv", "/dev/zero " + (m_root / "Zero.bsf").string());
    // /dev/zero reports no useful size, so the tool has to count bytes while it reads. A check of
    // the file size beforehand would never stop it.
    EXPECT_EQ(endless.status, 1) << endless.output;
    EXPECT_NE(endless.output.find("is larger than"), std::string::npos) << endless.output;
    EXPECT_FALSE(fs::exists(m_root / "Zero.bsf"));
}

} // namespace

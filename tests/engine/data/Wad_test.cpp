/*
 * Builds signed archives in memory, damages them in chosen ways and checks that the archive reader
 * and the mount table accept the good ones and refuse the rest with the right reason. Most tests
 * pack a few members with the kit, then open the bytes directly or through a temporary file and
 * compare what comes back. Damage is applied either after signing, where the signature has to
 * catch it, or before signing again, where the structural checks must. The mounting tests then
 * take the same archives through path lookup, preload reads and data streams. The test key must be
 * set before an archive is opened, which the base fixture does.
 */
#include "engine/data/Wad.h"

#include "WadTestKit.h"

#include "engine/data/File.h"
#include "engine/data/FileSystem.h"
#include "engine/data/Zip.h"
#include "engine/system/Console.h"
#include "engine/system/ErrorCodes.h"
#include "engine/system/Memory.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace WadTestKit;
using Packing = QV::WadWriter::Packing;

// Covers the ways a member can be held: compressible text, noise that stays as it is, no bytes at
// all, deep folders, text stored by request, and a member of 2 MiB. Names mix both kinds of slash
// and both cases, so lookups have something to normalise.
std::vector<Member> MixedMembers()
{
    return {
        {"CONFIGS\\Card_Layout.xml", TextBytes(40000, 1)},
        {"Textures\\noise.dds", NoiseBytes(70000, 2)},
        {"empty.txt", {}},
        {"Scripts/Deep/Nested/one.lua", TextBytes(123, 3)},
        {"forced_stored.txt", TextBytes(5000, 4), Packing::Stored},
        {"big.bin", TextBytes(2u << 20, 5)},
    };
}

// Base fixture for the archive tests. It sets the test key and offers a short way to open an image
// from memory.
class WadTest : public ::testing::Test {
protected:
    // gtest builds a new fixture for each test, so the key is set anew every time. As a member it
    // is released after TearDown has run, which lets derived fixtures unmount while it is still in
    // force.
    UseTestKey key{0};

    std::shared_ptr<QV::CWadArchive> Open(const std::vector<uint8_t>& image, std::string* error)
    {
        return QV::CWadArchive::OpenImage(image.data(), image.size(), "TEST.WAD", error);
    }
    // Refused, with the reason holding the expected words.
    void ExpectRefused(const std::vector<uint8_t>& image, const std::string& words, const std::string& what)
    {
        // Checking the words as well as the null result guards against an archive being refused
        // for some other reason than the one the case is meant to test.
        std::string error;
        EXPECT_EQ(Open(image, &error), nullptr) << what;
        EXPECT_NE(error.find(words), std::string::npos) << what << ": got \"" << error << "\"";
    }
};

// Compares an open archive with the list it was packed from. A failed ASSERT leaves this helper
// only; the calling test goes on with its next line.
void ExpectMembersReadBack(const QV::CWadArchive& archive, const std::vector<Member>& members)
{
    ASSERT_EQ(archive.MemberCount(), members.size());
    for (const Member& m : members) {
        // The index is signed because -1 stands for a missing name. It is converted to size_t only
        // after that has been ruled out, as -1 would otherwise become a huge index.
        const long index = archive.FindMember(m.name);
        ASSERT_GE(index, 0) << m.name;
        std::vector<uint8_t> out;
        std::string error;
        ASSERT_TRUE(archive.ReadMember(size_t(index), out, &error)) << m.name << ": " << error;
        EXPECT_EQ(out, m.data) << m.name;
        EXPECT_EQ(archive.Member(size_t(index)).size, m.data.size());
    }
}

TEST_F(WadTest, GoodArchivesReadBackByteForByteFromImageAndFile)
{
    const std::vector<Member> members = MixedMembers();
    // Version 514 carries a header block and version 513 does not; PackBody drops the header text
    // for the latter, so its archive must report an empty one.
    for (uint16_t version : {QV_WAD_VERSION, QV_WAD_VERSION_PLAIN}) {
        const std::vector<uint8_t> image = Pack(members, version, "<WAD_HEADER><ENTRY SOURCE=\"A\" ORDER=\"1\"/></WAD_HEADER>");
        std::string error;
        const std::string path = WriteTempFile("wad-good", image);
        auto fromFile = QV::CWadArchive::OpenFile(path, "GOOD.WAD", &error);
        ASSERT_NE(fromFile, nullptr) << error;
        ExpectMembersReadBack(*fromFile, members);
        EXPECT_EQ(fromFile->Version(), version);
        // The signature covers everything in front of it, so the signed size is the file size less
        // the signature.
        EXPECT_EQ(fromFile->SignedSize(), image.size() - QV_SIGNATURE_SIZE);
        EXPECT_EQ(fromFile->HeaderText(), version == QV_WAD_VERSION ? "<WAD_HEADER><ENTRY SOURCE=\"A\" ORDER=\"1\"/></WAD_HEADER>" : "");
        std::remove(path.c_str());
        // Both versions open from a file, but an image in memory must be of version 514. The same
        // valid 513 bytes that just opened from disk are refused here.
        if (version == QV_WAD_VERSION) {
            auto fromImage = Open(image, &error);
            ASSERT_NE(fromImage, nullptr) << error;
            ExpectMembersReadBack(*fromImage, members);
        } else {
            ExpectRefused(image, "images must be of version 514", "an image of version 513");
        }
    }
}

// An archive opened over a shared image reads its members from those bytes, copying none, and
// keeps them alive; a shared image is checked like a copied one.
TEST_F(WadTest, ASharedImageIsReadInPlaceAndCheckedAlike)
{
    const std::vector<Member> members = MixedMembers();
    auto image = std::make_shared<std::vector<uint8_t>>(
        Pack(members, QV_WAD_VERSION, "<WAD_HEADER><ENTRY SOURCE=\"A\" ORDER=\"1\"/></WAD_HEADER>"));
    // The bounds are noted as plain pointers because image is reset further down. They are used
    // for an address comparison while the bytes are still alive.
    const uint8_t* begin = image->data();
    const uint8_t* end = begin + image->size();
    std::string error;
    auto archive = QV::CWadArchive::OpenImage(std::shared_ptr<const std::vector<uint8_t>>(image), "SHARED.WAD", &error);
    ASSERT_NE(archive, nullptr) << error;
    // A member stored without compression has its plain bytes in the image, so a pointer to them
    // can fall inside it. An address outside the range would mean that a copy was made.
    const long index = archive->FindMember("forced_stored.txt");
    ASSERT_GE(index, 0);
    const uint8_t* data = archive->MemberData(size_t(index));
    EXPECT_TRUE(data >= begin && data < end);
    image.reset(); // the archive holds the bytes
    ExpectMembersReadBack(*archive, members);

    // A shared image skips the copy but not the check: one flipped bit still refuses it. An empty
    // pointer must be refused as well, not followed.
    auto flipped = std::make_shared<std::vector<uint8_t>>(Pack(members, QV_WAD_VERSION, ""));
    (*flipped)[flipped->size() / 2] ^= 1;
    EXPECT_EQ(QV::CWadArchive::OpenImage(std::shared_ptr<const std::vector<uint8_t>>(flipped), "BAD.WAD", &error), nullptr);
    EXPECT_EQ(QV::CWadArchive::OpenImage(std::shared_ptr<const std::vector<uint8_t>>(), "NONE.WAD", &error), nullptr);
}

TEST_F(WadTest, PackingAndLookupFollowTheDataPathRules)
{
    const std::vector<Member> members = MixedMembers();
    const std::vector<uint8_t> image = Pack(members);
    std::string error;
    auto archive = Open(image, &error);
    ASSERT_NE(archive, nullptr) << error;
    // The member was packed as CONFIGS\Card_Layout.xml. Finding it by another case and the other
    // slash shows that neither matters to the lookup.
    const QV::ArchiveMember& text = archive->Member(size_t(archive->FindMember("configs/CARD_LAYOUT.XML")));
    EXPECT_TRUE(text.compressed);
    EXPECT_LT(text.stored, text.size);
    const long noise = archive->FindMember("TEXTURES\\NOISE.DDS");
    EXPECT_FALSE(archive->Member(size_t(noise)).compressed) << "noise does not shrink, so it is stored";
    EXPECT_NE(archive->MemberData(size_t(noise)), nullptr);
    EXPECT_FALSE(archive->Member(size_t(archive->FindMember("forced_stored.txt"))).compressed);
    // Lookup ignores case, but the stored name keeps it; only the slashes given to the writer have
    // become backslashes.
    EXPECT_EQ(archive->Member(size_t(archive->FindMember("scripts\\deep\\nested\\ONE.LUA"))).name, "Scripts\\Deep\\Nested\\one.lua");
    // Folders exist only as parts of member names, so a folder's own name finds nothing.
    EXPECT_EQ(archive->FindMember("Scripts"), -1);
    EXPECT_EQ(archive->FindMember("missing.txt"), -1);
    std::vector<uint8_t> stored;
    // ReadStored hands out the bytes as they lie in the archive, without inflating, so their count
    // matches stored and not size.
    ASSERT_TRUE(archive->ReadStored(size_t(archive->FindMember("big.bin")), stored, &error));
    EXPECT_EQ(stored.size(), archive->Member(size_t(archive->FindMember("big.bin"))).stored);
}

TEST_F(WadTest, WriterRefusesNamesThatLeaveTheRootAndDuplicates)
{
    // All the names go to one writer. Each refusal must leave it fit for use, as a good member is
    // added afterwards and Finish has to succeed.
    std::vector<uint8_t> out;
    QV::WadWriter writer(out);
    std::string error;
    ASSERT_TRUE(writer.Begin(QV_WAD_VERSION, "", &error));
    const uint8_t byte = 0;
    // The list covers climbing out of the root, absolute paths, a drive, empty or dot components,
    // a trailing slash, a control character and an empty name. The path a\..\..\x starts inside a
    // folder but goes up once more than it went down.
    for (const char* name : {"..\\x", "a\\..\\..\\x", "\\abs", "/abs", "C:\\x", "a\\\\b", "a\\", "tab\there", "", "a\\.\\b"})
        EXPECT_FALSE(writer.Add(name, &byte, 1, Packing::Auto, &error)) << name;
    // A refused name is quoted with its control characters as escapes.
    EXPECT_FALSE(writer.Add("two\nlines\x1B[2J.txt", &byte, 1, Packing::Auto, &error));
    EXPECT_NE(error.find("'two\\nlines\\x1B[2J.txt'"), std::string::npos) << error;
    EXPECT_TRUE(writer.Add("Data\\File.txt", &byte, 1, Packing::Auto, &error));
    // Same name as the member before once case and slashes are levelled, so it would make lookup
    // ambiguous.
    EXPECT_FALSE(writer.Add("DATA/FILE.TXT", &byte, 1, Packing::Auto, &error));
    EXPECT_TRUE(writer.Finish(&error));
}

// Each row damages a good archive somewhere; every one must be refused, and the process goes on.
TEST_F(WadTest, RefusesTruncationAnywhere)
{
    const std::vector<uint8_t> image = Pack(MixedMembers());
    // Bytes 4 to 7 hold the directory's offset. Reading it from the image keeps the cuts around
    // the directory in place if the members' packed sizes change.
    const size_t directory = Get32(image, 4);
    // The cuts fall before, inside and between the leading fields, in the member data, around the
    // directory and within the signature. The value 11, for example, ends one byte short of the
    // header length at bytes 8 to 11.
    const size_t cuts[] = {0, 1, 3, 7, 8, 11, 12, 100, 520, 531, directory / 2, directory, directory + 5,
                           image.size() - QV_SIGNATURE_SIZE, image.size() - 300, image.size() - 1};
    for (size_t cut : cuts) {
        std::vector<uint8_t> shorter(image.begin(), image.begin() + long(cut));
        std::string error;
        EXPECT_EQ(Open(shorter, &error), nullptr) << "cut at " << cut;
        EXPECT_FALSE(error.empty()) << cut;
    }
    // The signature is taken from the end of the image, so one more byte shifts the part read as
    // the signature, and the check fails though no original byte changed.
    std::vector<uint8_t> longer = image;
    longer.push_back(0);
    ExpectRefused(longer, "signature", "one byte appended");
    ExpectRefused(std::vector<uint8_t>(image.begin(), image.end() - QV_SIGNATURE_SIZE), "signature", "signature missing");
}

TEST_F(WadTest, RefusesAnyFlippedBitUnderOrInTheSignature)
{
    const std::vector<uint8_t> image = Pack(MixedMembers());
    const size_t directory = Get32(image, 4);
    // Positions reach into the id, version, offsets, header text, member data, directory and
    // signature. Position 20 lies in the header text, which starts at byte 12, and directory + 9
    // lies in the first entry's name offset.
    const size_t positions[] = {0, 2, 4, 9, 12, 20, 200, 40000, 60000, directory - 1, directory, directory + 9,
                                directory + 30, image.size() - QV_SIGNATURE_SIZE - 1, image.size() - QV_SIGNATURE_SIZE,
                                image.size() - 1};
    for (size_t at : positions) {
        // The lowest and the highest bit of each byte are tried, each on a fresh copy, so two
        // flips never cancel out or add up.
        for (int bit : {0, 7}) {
            std::vector<uint8_t> damaged = image;
            damaged[at] ^= uint8_t(1 << bit);
            std::string error;
            EXPECT_EQ(Open(damaged, &error), nullptr) << "bit " << bit << " of byte " << at;
        }
    }
    // A signature of zeros has the right length, so the refusal must come from checking it and not
    // from the size of the file.
    std::vector<uint8_t> zeroSignature = image;
    std::fill(zeroSignature.end() - QV_SIGNATURE_SIZE, zeroSignature.end(), 0);
    ExpectRefused(zeroSignature, "signature does not match", "all-zero signature");
}

TEST_F(WadTest, RefusesSignaturesOfOtherKeysAndOtherArchives)
{
    const std::vector<uint8_t> body = PackBody(MixedMembers());
    // Signed correctly, but with the second test key, while the fixture has set the first.
    ExpectRefused(Sign(body, 1), "signature does not match", "another key");
    std::vector<uint8_t> swapped = body;
    const std::vector<uint8_t> other = Pack({{"x", Bytes("other")}});
    // This signature was made with the right key but over other contents. Accepting it would mean
    // the signature is not tied to the bytes in front of it.
    swapped.insert(swapped.end(), other.end() - QV_SIGNATURE_SIZE, other.end());
    ExpectRefused(swapped, "signature does not match", "the signature of another archive");
    std::string error;
    // The same body with its proper signature opens, so the two refusals above were due to the
    // signature alone.
    EXPECT_NE(Open(Sign(body, 0), &error), nullptr) << error;
}

// Faults a key holder could sign: the structural checks alone must catch them.
TEST_F(WadTest, RefusesSignedArchivesWithBadStructure)
{
    // Three members give neighbours to overlap and names to repeat. The noise in b.bin is stored
    // as it is, so its stored and stated sizes are both 300 until a case changes one.
    const std::vector<uint8_t> good = Pack({{"a.txt", TextBytes(5000, 1)}, {"b.bin", NoiseBytes(300, 2)}, {"c.txt", TextBytes(3000, 3)}},
                                           QV_WAD_VERSION, "<WAD_HEADER/>");
    const size_t dir = Get32(good, 4);
    // The directory starts with the entry count and the name table size, four bytes each. Entries
    // of 16 bytes follow, holding name offset, data offset, stored size and stated size. With
    // three entries the names begin at dir + 8 + 48, where the cases overwrite the letters of
    // a.txt.
    const size_t entry0 = dir + 8, entry1 = entry0 + 16;
    const size_t names = entry0 + 3 * 16;
    struct Case {
        const char* what;
        // The lambdas capture nothing, so that they convert to a plain function pointer; the
        // directory offset is handed in for that reason. By then the signature has been cut off,
        // so b.back() is the terminator of the last name.
        void (*damage)(std::vector<uint8_t>&, size_t dir);
        // The overflowing count is picked for 32-bit arithmetic: 0x10000001 entries of 16 bytes
        // make 0x100000010, which would wrap to just 16. The duplicate case points the second
        // entry's name at offset 0, so both are called a.txt.
        const char* words;
    } cases[] = {
        {"wrong id", [](std::vector<uint8_t>& b, size_t) { b[0] = 0x35; }, "not a WAD"},
        {"version 515", [](std::vector<uint8_t>& b, size_t) { b[2] = 515 & 0xFF; b[3] = 515 >> 8; }, "newer than 514"},
        {"version 0", [](std::vector<uint8_t>& b, size_t) { b[2] = 0; b[3] = 0; }, "version 0"},
        {"header length past the end", [](std::vector<uint8_t>& b, size_t) { Put32(b, 8, uint32_t(b.size())); }, "header block"},
        {"header length 0xFFFFFFFF", [](std::vector<uint8_t>& b, size_t) { Put32(b, 8, 0xFFFFFFFFu); }, "header block"},
        {"directory past the end", [](std::vector<uint8_t>& b, size_t) { Put32(b, 4, uint32_t(b.size() + 100)); }, "directory"},
        {"directory inside the header", [](std::vector<uint8_t>& b, size_t) { Put32(b, 4, 5); }, "directory"},
        {"entry count overflowing", [](std::vector<uint8_t>& b, size_t d) { Put32(b, d, 0x10000001u); }, "does not fill"},
        {"entry count one too many", [](std::vector<uint8_t>& b, size_t d) { Put32(b, d, 4); }, "does not fill"},
        {"name table size wrong", [](std::vector<uint8_t>& b, size_t d) { Put32(b, d + 4, Get32(b, d + 4) + 1); }, "does not fill"},
        {"member past the directory", [](std::vector<uint8_t>& b, size_t d) { Put32(b, d + 8 + 4, uint32_t(d - 10)); }, "outside the member data"},
        {"member offset past the end", [](std::vector<uint8_t>& b, size_t d) { Put32(b, d + 8 + 4, 0xFFFFFF00u); }, "outside the member data"},
        {"member inside the header", [](std::vector<uint8_t>& b, size_t d) { Put32(b, d + 8 + 4, 3); }, "outside the member data"},
        {"member longer than stated", [](std::vector<uint8_t>& b, size_t d) { Put32(b, d + 8 + 16 + 12, Get32(b, d + 8 + 16 + 8) - 1); }, "longer than its stated size"},
        {"stored 0, unpacked above 0", [](std::vector<uint8_t>& b, size_t d) { Put32(b, d + 8 + 8, 0); }, "cannot reach"},
        {"a bomb's stated size", [](std::vector<uint8_t>& b, size_t d) { Put32(b, d + 8 + 12, 0xFFFFFFF0u); }, "cannot reach"},
        {"a stated size one byte past the ratio", [](std::vector<uint8_t>& b, size_t d) { Put32(b, d + 8 + 12, Get32(b, d + 8 + 8) * uint32_t(QV_WAD_MAX_RATIO) + 1); }, "cannot reach"},
        {"a stated size 1031 bytes past the ratio", [](std::vector<uint8_t>& b, size_t d) { Put32(b, d + 8 + 12, Get32(b, d + 8 + 8) * uint32_t(QV_WAD_MAX_RATIO) + 1031); }, "cannot reach"},
        {"overlapping members", [](std::vector<uint8_t>& b, size_t d) { Put32(b, d + 8 + 16 + 4, Get32(b, d + 8 + 4) + 1); }, "overlapping"},
        {"name outside the table", [](std::vector<uint8_t>& b, size_t d) { Put32(b, d + 8, 1000); }, "outside the name table"},
        {"name not terminated", [](std::vector<uint8_t>& b, size_t) { b.back() = 'X'; }, "unterminated"},
        {"duplicate names", [](std::vector<uint8_t>& b, size_t d) { Put32(b, d + 8 + 16, 0); }, "twice"},
        {"name with ..", [](std::vector<uint8_t>& b, size_t d) { b[d + 8 + 48] = '.'; b[d + 8 + 49] = '.'; b[d + 8 + 50] = '\\'; }, "leave the archive's root"},
        {"name with a leading backslash", [](std::vector<uint8_t>& b, size_t d) { b[d + 8 + 48] = '\\'; }, "leave the archive's root"},
        {"name with a drive", [](std::vector<uint8_t>& b, size_t d) { b[d + 8 + 49] = ':'; }, "drive"},
        {"name with a control character", [](std::vector<uint8_t>& b, size_t d) { b[d + 8 + 48] = 0x07; }, "control"},
        {"empty name", [](std::vector<uint8_t>& b, size_t d) { b[d + 8 + 48] = 0; }, "empty name"},
        {"name in Latin-1", [](std::vector<uint8_t>& b, size_t d) { b[d + 8 + 48] = 0xE9; }, "is not UTF-8"},
        {"name with a stray continuation byte", [](std::vector<uint8_t>& b, size_t d) { b[d + 8 + 49] = 0x80; }, "is not UTF-8"},
        {"name with an overlong slash", [](std::vector<uint8_t>& b, size_t d) { b[d + 8 + 48] = 0xC0; b[d + 8 + 49] = 0xAF; }, "is not UTF-8"},
        {"name with an encoded surrogate", [](std::vector<uint8_t>& b, size_t d) { b[d + 8 + 48] = 0xED; b[d + 8 + 49] = 0xA0; b[d + 8 + 50] = 0x80; }, "is not UTF-8"},
    };
    (void)entry1;
    (void)names;
    // Resigned takes its archive by value, so each case starts from the undamaged bytes and the
    // faults do not add up.
    for (const Case& c : cases) {
        ExpectRefused(Resigned(good, [&](std::vector<uint8_t>& b) { c.damage(b, dir); }), c.words, c.what);
    }
    std::string error;
    // Shows that the refusals come from the damage and not from something wrong with the base
    // archive.
    EXPECT_NE(Open(good, &error), nullptr) << "the undamaged archive opens: " << error;
}

// A compressed member whose stream holds more or less than its entry states is refused when
// read, never written past its stated size, and the archive stays usable.
TEST_F(WadTest, MembersInflatingToOtherThanTheirStatedSizeAreRefusedOnRead)
{
    // Eight mebibytes of zeros compress strongly, yet the changed sizes below stay within what the
    // ratio check allows, so the archive opens and the fault shows only on reading.
    std::vector<uint8_t> zeros(8u << 20);
    const std::vector<uint8_t> good = Pack({{"bomb.bin", zeros}, {"fine.txt", TextBytes(9000, 2)}});
    const size_t dir = Get32(good, 4);
    // From 8388608 real bytes the stated size becomes 8388607, 4194304 or 8388609. The first two
    // make the stream too long, the last leaves it one byte short.
    for (int64_t delta : {int64_t(-1), -(int64_t(4) << 20), int64_t(1)}) {
        auto image = Resigned(good, [&](std::vector<uint8_t>& b) { Put32(b, dir + 8 + 12, uint32_t(int64_t(zeros.size()) + delta)); });
        std::string error;
        auto archive = Open(image, &error);
        ASSERT_NE(archive, nullptr) << error;
        std::vector<uint8_t> out;
        // The reason must match the direction of the mismatch. Reading fine.txt afterwards shows
        // that the failed read left the archive in working order.
        EXPECT_FALSE(archive->ReadMember(size_t(archive->FindMember("bomb.bin")), out, &error)) << delta;
        EXPECT_NE(error.find(delta < 0 ? "more bytes than stated" : "fewer bytes than stated"), std::string::npos) << error;
        EXPECT_TRUE(archive->ReadMember(size_t(archive->FindMember("fine.txt")), out, &error)) << error;
    }
}

// The archive file stays open from its check onwards; a rewrite in place is noticed.
TEST_F(WadTest, FileChangedOnDiskAfterTheCheckIsRefused)
{
    const std::vector<Member> members = {{"a.txt", TextBytes(20000, 1)}, {"b.bin", NoiseBytes(20000, 2)}};
    const std::vector<uint8_t> image = Pack(members);
    const std::string path = WriteTempFile("wad-change", image);
    std::string error;
    auto archive = QV::CWadArchive::OpenFile(path, "CHANGE.WAD", &error);
    ASSERT_NE(archive, nullptr) << error;
    std::vector<uint8_t> out;
    // Reading once before the file is touched shows that later failures are caused by the change.
    ASSERT_TRUE(archive->ReadMember(1, out, &error)) << error;

    // Replacing the file by rename leaves the open archive reading the checked bytes.
    const std::string replacement = WriteTempFile("wad-change-new", Pack({{"a.txt", Bytes("evil")}}));
    // On POSIX systems rename puts a new file under the path, while the one already open lives on
    // until it is closed. The archive therefore still returns the original 20000 bytes.
    ASSERT_EQ(std::rename(replacement.c_str(), path.c_str()), 0);
    ASSERT_TRUE(archive->ReadMember(0, out, &error)) << error;
    EXPECT_EQ(out, members[0].data);

    // A new open follows the path to the replacement, which carries a valid signature of its own.
    auto reopened = QV::CWadArchive::OpenFile(path, "CHANGE.WAD", &error);
    ASSERT_NE(reopened, nullptr) << error;
    std::this_thread::sleep_for(std::chrono::milliseconds(20)); // a distinct modification time
    {
        // Opening with in and out together writes in place, without truncating. The enclosing
        // block closes the stream, so the change has reached the file before the next read.
        std::fstream file(path, std::ios::binary | std::ios::in | std::ios::out);
        // Byte 20 lies in the header text, where it turns the D of HEADER into Z. The member's own
        // bytes are intact, so the read has to fail because the file changed and not because the
        // data does not inflate.
        file.seekp(20);
        file.put('Z');
    }
    EXPECT_FALSE(reopened->ReadMember(0, out, &error));
    EXPECT_NE(error.find("changed on disk"), std::string::npos) << error;
    std::remove(path.c_str());
}

TEST_F(WadTest, HeaderBlockIsReadOnlyFromACheckedArchive)
{
    const std::string header = "<WAD_HEADER><ENTRY PLATFORM=\"PC\" SOURCE=\"DATA_DLC_1\" ORDER=\"3\"/></WAD_HEADER>";
    std::vector<uint8_t> image = Pack({{"x.txt", Bytes("x")}}, QV_WAD_VERSION, header);
    const std::string path = WriteTempFile("wad-header", image);
    std::string text, error;
    ASSERT_TRUE(QV::ReadWadHeaderBlock(path, text, &error)) << error;
    EXPECT_EQ(text, header);
    // Changes a letter inside the header text without signing again, so the header would still be
    // readable if the signature were not checked first.
    image[20] ^= 1;
    const std::string bad = WriteTempFile("wad-header-bad", image);
    EXPECT_FALSE(QV::ReadWadHeaderBlock(bad, text, &error));
    // text held the header from the successful read above, so finding it empty shows that a
    // failure clears the result.
    EXPECT_TRUE(text.empty());
    const std::string plain = WriteTempFile("wad-header-513", Pack({{"x.txt", Bytes("x")}}, QV_WAD_VERSION_PLAIN));
    // An archive of version 513 has no header block, which counts as success with an empty text.
    // Only the return value tells this apart from a failed read.
    ASSERT_TRUE(QV::ReadWadHeaderBlock(plain, text, &error)) << error;
    EXPECT_TRUE(text.empty());
    EXPECT_FALSE(QV::ReadWadHeaderBlock(path + ".missing", text, &error));
    for (const std::string& p : {path, bad, plain}) std::remove(p.c_str());
}

TEST_F(WadTest, ReadsFromSeveralThreadsAtOnce)
{
    const std::vector<Member> members = MixedMembers();
    const std::string path = WriteTempFile("wad-threads", Pack(members));
    std::string error;
    // Opened from a file, so that all the threads read through one archive object and the file it
    // keeps open.
    auto archive = QV::CWadArchive::OpenFile(path, "THREADS.WAD", &error);
    ASSERT_NE(archive, nullptr) << error;
    std::vector<std::thread> threads;
    // The threads only count mismatches, and the single assertion is made after all of them have
    // been joined. The counter is atomic because several may add to it at once.
    std::atomic<int> failures{0};
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            // Four threads read six members five times over, 120 reads in all, each into a buffer
            // of its own.
            for (int round = 0; round < 5; ++round) {
                for (size_t i = 0; i < members.size(); ++i) {
                    std::vector<uint8_t> out;
                    const long index = archive->FindMember(members[i].name);
                    if (index < 0 || !archive->ReadMember(size_t(index), out, nullptr) || out != members[i].data) ++failures;
                }
            }
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(failures.load(), 0);
    std::remove(path.c_str());
}

// ---- Mounting ------------------------------------------------------------------------------

class WadMountTest : public WadTest {
protected:
    void SetUp() override
    {
        // Starts from an empty mount table and console, so that earlier tests cannot supply a path
        // or an error line.
        qv_FileSystem_Reset();
        qv_Console_ClearBuffer();
    }
    void TearDown() override
    {
        qv_FileSystem_UnmountWad("ADVERT_WAD_01");
        qv_FileSystem_UnmountWad("OTHER");
        // Archive files are mounted under their path, so the path serves as the name. Unmounting
        // comes before the file is removed.
        qv_FileSystem_UnmountWad(path);
        if (!path.empty()) std::remove(path.c_str());
        qv_FileSystem_Reset();
    }
    std::vector<Member> members = {{"Content\\Text\\Advert_Text1.xml", TextBytes(30000, 1)},
                                   {"Content\\Banner.dds", NoiseBytes(5000, 2)}};
    // Set by tests that write an archive to disk and left empty by those that mount an image;
    // TearDown deletes the file it names.
    std::string path;
};

TEST_F(WadMountTest, ImageMountsUnderItsSourceAndMembersResolve)
{
    const std::vector<uint8_t> image = Pack(members);
    ASSERT_EQ(qv_FileSystem_MountWadImage("ADVERT_WAD_01", image.data(), image.size(), "ADS", "#DATA", 5), 0);
    EXPECT_TRUE(qv_FileSystem_IsWadMounted("ADVERT_WAD_01", "ADS"));
    // Without a source the name alone decides, whatever its case; with one, the source has to
    // match too.
    EXPECT_TRUE(qv_FileSystem_IsWadMounted("advert_wad_01"));
    EXPECT_FALSE(qv_FileSystem_IsWadMounted("ADVERT_WAD_01", "OTHER"));
    EXPECT_EQ(qv_FileSystem_MountWadImage("ADVERT_WAD_01", image.data(), image.size(), "ADS", "#DATA", 5), 38)
        << "the same name from the same source is mounted once";

    std::string resolved;
    ASSERT_TRUE(qv_FileSystem_ResolveDataPath("CONTENT/TEXT/ADVERT_TEXT1.XML", resolved));
    // The value is the member's stored size, so for compressed text it is above 0 and below the
    // 30000 bytes it inflates to. A missing member gives 0.
    const uint32_t stored = qv_ZipPreload_GetFlags("Content\\Text\\Advert_Text1.xml");
    EXPECT_GT(stored, 0u);
    EXPECT_LT(stored, 30000u);
    EXPECT_EQ(qv_ZipPreload_GetFlags("Content\\Missing.xml"), 0u);
    std::vector<uint8_t> buffer(30000);
    EXPECT_EQ(qv_ZipPreload_Read("Content\\Text\\Advert_Text1.xml", buffer.data(), buffer.size()), 0);
    EXPECT_EQ(buffer, members[0].data);
    // The buffer is really 30000 bytes long, but the call is told the stored size. The read must
    // go by the length it is given.
    EXPECT_NE(qv_ZipPreload_Read("Content\\Text\\Advert_Text1.xml", buffer.data(), stored), 0)
        << "a buffer of the stored size cannot hold the inflated member";

    // Gives 1 when the archive was mounted and 0 on the second call, when nothing is left to
    // unmount.
    EXPECT_EQ(qv_FileSystem_UnmountWad("ADVERT_WAD_01"), 1);
    EXPECT_FALSE(qv_FileSystem_IsWadMounted("ADVERT_WAD_01"));
    EXPECT_FALSE(qv_FileSystem_ResolveDataPath("CONTENT/TEXT/ADVERT_TEXT1.XML", resolved));
    EXPECT_EQ(qv_FileSystem_UnmountWad("ADVERT_WAD_01"), 0);
}

// Every refusal is an error line and last error 20; what was mounted before stays mounted.
TEST_F(WadMountTest, RefusedArchivesLeaveEverythingElseMounted)
{
    const std::vector<uint8_t> good = Pack(members);
    // Mounted first as a witness: after each refusal its member must still resolve.
    ASSERT_EQ(qv_FileSystem_MountWadImage("ADVERT_WAD_01", good.data(), good.size(), "ADS", "#DATA", 5), 0);
    std::vector<uint8_t> flipped = Pack({{"Other\\x.txt", Bytes("x")}});
    // Byte 14 is in the header text, and the signature is left as it was, so it no longer fits.
    flipped[14] ^= 0x40;
    // The bytes 3 and 2 make 2 * 256 + 3 = 515. Signing again leaves the version as the one fault.
    std::vector<uint8_t> v515 = Resigned(Pack({{"Other\\x.txt", Bytes("x")}}), [](std::vector<uint8_t>& b) { b[2] = 3; b[3] = 2; });
    const std::vector<uint8_t> body = PackBody({{"Other\\x.txt", Bytes("x")}});
    const std::vector<uint8_t> otherKey = Sign(body, 1);
    const std::vector<uint8_t> unsignedImage = body;
    // One image for each kind of refusal: changed bytes, a newer version, a foreign key, no
    // signature, and no bytes at all.
    const std::vector<uint8_t> cases[] = {flipped, v515, otherKey, unsignedImage, {}};
    for (const auto& image : cases) {
        // Cleared in every round, so the error line found below belongs to the current image and
        // not to an earlier one.
        qv_Console_ClearBuffer();
        EXPECT_EQ(qv_FileSystem_MountWadImage("OTHER", image.data(), image.size(), "", "#DATA", 1), 20);
        EXPECT_EQ(qv_GetLastError(), 20);
        EXPECT_NE(qv_Console_GetText().find("Error: WAD 'OTHER.WAD' "), std::string::npos) << qv_Console_GetText();
        EXPECT_FALSE(qv_FileSystem_IsWadMounted("OTHER"));
        EXPECT_TRUE(qv_FileSystem_IsWadMounted("ADVERT_WAD_01", "ADS"));
        std::string resolved;
        EXPECT_TRUE(qv_FileSystem_ResolveDataPath("Content\\Banner.dds", resolved));
        EXPECT_FALSE(qv_FileSystem_ResolveDataPath("Other\\x.txt", resolved));
    }
}

TEST_F(WadMountTest, ArchiveFilesMountAndGiveTheirHeaderBlock)
{
    const std::string header = "<WAD_HEADER><ENTRY PLATFORM=\"PC\" SOURCE=\"X\" ORDER=\"2\"/></WAD_HEADER>";
    path = WriteTempFile("Data_DLC_Test", Pack(members, QV_WAD_VERSION, header));
    char* text = nullptr;
    uint32_t length = 0;
    ASSERT_EQ(qv_Wad_ReadHeaderBlock(path.c_str(), &text, &length), 0);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(std::string(text, length), header);
    // A zero follows the text beyond the stated length, so callers may treat it as a C string.
    EXPECT_EQ(text[length], '\0');
    qv_Mem_Free(text);

    ASSERT_EQ(qv_FileSystem_MountWad(path, 3), 0);
    EXPECT_TRUE(qv_FileSystem_IsWadMounted(path));
    // A second mount of the same path gives 38, as a repeated image does.
    EXPECT_EQ(qv_FileSystem_MountWad(path, 3), 38);
    std::vector<uint8_t> buffer(5000);
    EXPECT_EQ(qv_ZipPreload_Read("content\\banner.DDS", buffer.data(), buffer.size()), 0);
    EXPECT_EQ(buffer, members[1].data);

    qv_Console_ClearBuffer();
    EXPECT_EQ(qv_FileSystem_MountWad(path + "-missing.WAD", 1), 20);
    EXPECT_NE(qv_Console_GetText().find("cannot be found"), std::string::npos);
    EXPECT_EQ(qv_Wad_ReadHeaderBlock((path + "-missing").c_str(), &text, &length), 20);
    // text still held the address freed above, so the failed call must set it to null; otherwise a
    // caller could free it again.
    EXPECT_EQ(text, nullptr);
    EXPECT_EQ(qv_Wad_UnmountByName(path), 1);
    EXPECT_FALSE(qv_FileSystem_IsWadMounted(path));

    // The mount table opens archives through the installed opener, with the same checks.
    qv_Wad_InstallArchiveOpener();
    std::string error;
    // Opening in this way does not mount anything; it goes through the hook that the mount table
    // uses for archive files.
    QV::ArchivePtr opened = qv_FileSystem_OpenArchive(path, &error);
    ASSERT_NE(opened, nullptr) << error;
    EXPECT_EQ(opened->MemberCount(), members.size());
    std::vector<uint8_t> damaged = Pack(members);
    damaged[100] ^= 1;
    // TearDown knows only path, so this second file is removed by the test itself.
    const std::string bad = WriteTempFile("Data_DLC_Bad", damaged);
    EXPECT_EQ(qv_FileSystem_OpenArchive(bad, &error), nullptr);
    EXPECT_NE(error.find("signature"), std::string::npos) << error;
    std::remove(bad.c_str());
}

// The scene loader's path: the stored bytes of an open compressed member, inflated in steps.
TEST_F(WadMountTest, OpenMemberGivesItsStoredBytesForADataStream)
{
    const std::vector<uint8_t> image = Pack(members);
    ASSERT_EQ(qv_FileSystem_MountWadImage("ADVERT_WAD_01", image.data(), image.size(), "ADS", "#DATA", 5), 0);
    std::string resolved;
    ASSERT_TRUE(qv_FileSystem_ResolveDataPath("Content\\Text\\Advert_Text1.xml", resolved));
    QV::FilePtr file(qv_File_Open(resolved, "rb"));
    ASSERT_NE(file, nullptr);
    uint32_t stored = 0;
    // Returns the deflate bytes in a block the caller owns, and their count through stored, which
    // must agree with the size reported by the preload call.
    uint8_t* block = qv_Wad_ReadMember(file.get(), &stored);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(stored, qv_ZipPreload_GetFlags("Content\\Text\\Advert_Text1.xml"));
    qvDataStream stream;
    // The stream needs both sizes: the stored bytes it may consume and the 30000 it should
    // produce.
    qv_DataStream_Init(&stream, block, stored, members[0].data.size());
    // Inflates the first 1000 bytes; the refill then has to deliver the remaining 29000, starting
    // exactly where the first step stopped.
    EXPECT_EQ(qv_DataStream_InflateAll(1000, &stream), 1000u);
    const uint8_t* rest = qv_DataStream_Refill(&stream);
    ASSERT_NE(rest, nullptr);
    EXPECT_TRUE(std::equal(members[0].data.begin() + 1000, members[0].data.end(), rest));
    // Freeing the stream does not free its input: the block is released separately, and after the
    // stream that reads from it.
    qv_DataStream_Free(&stream);
    qv_Mem_Free(block);

    // The rest of the open file, from its position on.
    char first[10];
    // The first read still starts at byte 0, as the tail compared below begins at byte 10;
    // fetching the stored bytes must not have moved the file's position.
    ASSERT_EQ(qv_File_Read(first, 1, 10, file.get()), 10u);
    qvDataSource source;
    uint8_t* tail = qv_DataStream_ReadFromFile(&source, file.get(), 0);
    ASSERT_NE(tail, nullptr);
    // Of 30000 bytes 10 have been read, so 29990 remain, and they arrive inflated.
    EXPECT_EQ(source.size, members[0].data.size() - 10);
    EXPECT_TRUE(std::equal(members[0].data.begin() + 10, members[0].data.end(), tail));
    // The memory is released through source.block and not through the returned pointer.
    qv_Mem_Free(source.block);
    // The call before has read up to the end, so nothing remains and the result is null.
    EXPECT_EQ(qv_DataStream_ReadFromFile(&source, file.get(), 0), nullptr) << "nothing is left";

    ASSERT_TRUE(qv_FileSystem_ResolveDataPath("Content\\Banner.dds", resolved));
    QV::FilePtr storedFile(qv_File_Open(resolved, "rb"));
    ASSERT_NE(storedFile, nullptr);
    EXPECT_EQ(qv_Wad_ReadMember(storedFile.get(), &stored), nullptr) << "a stored member has no deflate bytes";
    // stored still held the count from the compressed member, so 0 shows that the refusal resets
    // it.
    EXPECT_EQ(stored, 0u);
}

} // namespace

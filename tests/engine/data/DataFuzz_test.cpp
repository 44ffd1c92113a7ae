// Random damage to good inputs of every parser of untrusted data: WAD archives, ".bsf" and XML
// text tables, CONFIG XML, spreadsheets, node trees, WAD headers and text scripts. Each must
// refuse or read what it gets, never crash, never read or write out of bounds (run this under the
// sanitizer build) and never hand out more than the input states. Runs for BRANNOC_SOAK_SECONDS
// (default 2) in all, shared by the four input kinds; the seed is printed so that a failure can be replayed with
// BRANNOC_FUZZ_SEED.
#include "WadTestKit.h"

#include "engine/data/ConfigFile.h"
#include "engine/data/Params.h"
#include "engine/data/TextScript.h"
#include "engine/data/TextTable.h"
#include "engine/data/WadHeader.h"
#include "engine/data/Xml.h"
#include "engine/data/XmlSpreadsheet.h"
#include "engine/data/XmlTree.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <chrono>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace WadTestKit;
using Clock = std::chrono::steady_clock;

// atof gives 0 for text that is not a number, so an unset, unreadable, zero or negative setting
// falls back to 2 seconds.
double SoakSeconds()
{
    const char* text = std::getenv("BRANNOC_SOAK_SECONDS");
    const double seconds = text ? std::atof(text) : 0.0;
    return seconds > 0 ? seconds : 2.0;
}

// Text that is not a number gives seed 0, which is still a fixed, repeatable seed. Only an unset
// variable asks for a random one.
uint32_t Seed()
{
    const char* text = std::getenv("BRANNOC_FUZZ_SEED");
    return text ? uint32_t(std::strtoul(text, nullptr, 10)) : std::random_device{}();
}

// Mutations of a byte string: flips, overwrites with edge values, cuts, insertions, copies of
// one part over another, and runs of one byte, one to four of them at a time.
class Mutator {
public:
    explicit Mutator(uint32_t seed) : m_random(seed) {}

    // Gives a value from 0 to n - 1, or 0 when n is 0, which avoids a division by zero.
    size_t Below(size_t n) { return n ? size_t(m_random() % n) : 0; }

    // Takes its input by value, so the caller's good copy stays intact for the next round. The
    // first keepFrom bytes are left as they are, since each change starts at or after that offset.
    template <class Bytes>
    Bytes Mutate(Bytes b, size_t keepFrom = 0)
    {
        const int rounds = 1 + int(Below(4));
        for (int r = 0; r < rounds; ++r) MutateOnce(b, keepFrom);
        return b;
    }

private:
    template <class Bytes>
    void MutateOnce(Bytes& b, size_t keepFrom)
    {
        using Byte = typename Bytes::value_type;
        // Besides byte limits such as 0x7F and 0x80, these are the delimiters of the text formats,
        // so one change can open or close a tag, quote or section.
        static const uint8_t edges[] = {0x00, 0x01, 0x7F, 0x80, 0xFF, '<', '>', '&', '"', '[', ']', '{', '}',
                                        '/', '\\', '\n', '\r', '\t', ' ', '%', ':', '.'};
        // An earlier change may have cut everything after keepFrom. Adding one byte keeps later
        // changes possible and ensures that the position chosen below is a valid index.
        if (b.size() <= keepFrom) {
            b.push_back(Byte(m_random()));
            return;
        }
        const size_t at = keepFrom + Below(b.size() - keepFrom);
        switch (Below(8)) {
        // The casts through uint8_t let the same code serve both std::string, whose char may be
        // signed, and vectors of bytes.
        case 0: b[at] = Byte(uint8_t(b[at]) ^ uint8_t(1u << Below(8))); break;
        case 1: b[at] = Byte(edges[Below(sizeof edges)]); break;
        // Cuts the tail off, from at onwards. With at equal to 0 the result is empty, which is an
        // input worth trying too.
        case 2: b.resize(at); break;
        case 3: b.insert(b.begin() + long(at), Byte(edges[Below(sizeof edges)])); break;
        case 4: { // a 32-bit field set to an edge value
            static const uint32_t values[] = {0, 1, 0x7FFFFFFF, 0x80000000u, 0xFFFFFFFFu, 0xFFFF, 0x10000, 16, 512};
            const uint32_t v = values[Below(sizeof values / sizeof values[0])];
            // Writes the low byte first, so 512 becomes 00 02 00 00. Near the end of the input
            // only the bytes that fit are written.
            for (size_t i = 0; i < 4 && at + i < b.size(); ++i) b[at + i] = Byte(uint8_t(v >> (8 * i)));
            break;
        }
        case 5: { // copies a piece over another place
            const size_t from = keepFrom + Below(b.size() - keepFrom), length = 1 + Below(64);
            // Copying forwards byte by byte gives runs when the ranges overlap: with from 0 and at
            // 1, "abcd" becomes "aaaa". Both indexes are checked, as either may reach the end
            // first.
            for (size_t i = 0; i < length && from + i < b.size() && at + i < b.size(); ++i) b[at + i] = b[from + i];
            break;
        }
        case 6: { // duplicates a piece in place
            const size_t length = 1 + Below(std::min<size_t>(256, b.size() - at));
            // The piece is copied out first because a vector or string may move its storage while
            // inserting, which would invalidate iterators into itself.
            Bytes piece(b.begin() + long(at), b.begin() + long(at + length));
            b.insert(b.begin() + long(at), piece.begin(), piece.end());
            break;
        }
        // Removes 1 to 32 bytes, fewer if the input ends sooner.
        default: b.erase(b.begin() + long(at), b.begin() + long(std::min(b.size(), at + 1 + Below(32)))); break;
        }
    }

    std::mt19937 m_random;
};

// Gives each test its own mutator, seed and deadline. SetUp runs before each test, so without a
// fixed seed every test draws and prints its own, and a replay needs the one printed for the
// failing test. The deadline decides only how many rounds run, not what a given round contains.
class DataFuzz : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_seed = Seed();
        std::printf("fuzz seed %u (replay with BRANNOC_FUZZ_SEED=%u)\n", m_seed, m_seed);
        m_mutator = std::make_unique<Mutator>(m_seed);
        // Four tests use this fixture, so the default of 2 seconds gives each half a second. A
        // fifth test would need this divisor changed to keep the total.
        const std::chrono::duration<double> share(SoakSeconds() / 4);
        m_end = Clock::now() + std::chrono::duration_cast<Clock::duration>(share);
    }
    // The first 20 rounds run even when the time is already up, so a slow build still tries each
    // variant that the tests select by round number.
    bool Running(size_t rounds) const { return rounds < 20 || Clock::now() < m_end; }

    uint32_t m_seed = 0;
    std::unique_ptr<Mutator> m_mutator;
    Clock::time_point m_end;
};

// An archive that opens must hand out exactly what its directory states, or refuse to.
void ReadEveryMember(const QV::CWadArchive& archive)
{
    for (size_t i = 0; i < archive.MemberCount(); ++i) {
        const QV::ArchiveMember& member = archive.Member(i);
        std::vector<uint8_t> out, stored;
        // A refusal to read is accepted for damaged data. Only a successful read is held to the
        // size in the directory.
        if (archive.ReadMember(i, out, nullptr)) {
            EXPECT_EQ(out.size(), member.size) << member.name;
        }
        if (archive.ReadStored(i, stored, nullptr)) {
            EXPECT_EQ(stored.size(), member.stored) << member.name;
        }
        // Looking a member up by name must lead back to the same index, so this fails for an
        // archive that opens with two members under one name.
        EXPECT_EQ(archive.FindMember(member.name), long(i));
    }
}

TEST_F(DataFuzz, WadImages)
{
    UseTestKey key;
    // Covers a longer and a short text, noise, an empty member and one that is explicitly stored,
    // so that damage can reach the different ways a member is held.
    const std::vector<Member> members = {{"Configs\\Card_Layout.xml", TextBytes(3000, 1)},
                                         {"Textures\\noise.dds", NoiseBytes(700, 2)},
                                         {"empty.txt", {}},
                                         {"Scripts\\Main.lua", TextBytes(300, 3), QV::WadWriter::Packing::Stored}};
    const std::vector<uint8_t> body = PackBody(members, QV_WAD_VERSION,
                                               "<WAD_HEADER><ENTRY PLATFORM=\"PC\" SOURCE=\"X\" ORDER=\"1\"/></WAD_HEADER>");
    const std::vector<uint8_t> good = Sign(body);
    std::string error;
    auto archive = QV::CWadArchive::OpenImage(good.data(), good.size(), "FUZZ.WAD", &error);
    ASSERT_NE(archive, nullptr) << error;
    // The undamaged image must pass the same checks first. Otherwise a fault in the set-up would
    // look like a result of the damage.
    ReadEveryMember(*archive);

    size_t rounds = 0, opened = 0;
    for (; Running(rounds); ++rounds) {
        std::vector<uint8_t> image;
        // Most rounds damage the body and sign it again, so the structural checks behind the
        // signature are what is tried; the rest damage the signed image as it stands.
        if (rounds % 4 != 3) image = Sign(m_mutator->Mutate(body));
        else image = m_mutator->Mutate(good);
        auto damaged = QV::CWadArchive::OpenImage(image.data(), image.size(), "FUZZ.WAD", &error);
        if (!damaged) {
            EXPECT_FALSE(error.empty());
            continue;
        }
        ++opened;
        ReadEveryMember(*damaged);
        // A mutation can leave the bytes as they were, for instance by overwriting a byte with its
        // own value. An image opened without being signed again is therefore allowed, provided it
        // equals the good one.
        if (rounds % 4 == 3) {
            EXPECT_EQ(image, good) << "a damaged image passed the signature check";
        }
    }
    std::printf("%zu WAD images, %zu opened\n", rounds, opened);
}

// Fixes the header's body length and checksum so that the checks behind them are reached.
void RestampBsf(std::vector<uint8_t>& b)
{
    // The header takes 20 bytes, with the body length at offset 12 and the CRC-32 of the body at
    // 16. A 100-byte image is stamped with length 80. Anything shorter than the header is left
    // alone, as the subtraction would wrap.
    if (b.size() < 20) return;
    Put32(b, 12, uint32_t(b.size() - 20));
    Put32(b, 16, uint32_t(crc32(0, b.data() + 20, uInt(b.size() - 20))));
}

TEST_F(DataFuzz, BsfImages)
{
    // Includes accents, Cyrillic, a character beyond U+FFFF and an empty text, so damage can hit
    // characters of different widths and zero lengths.
    const std::vector<qvTextEntry> entries = {{L"UI_DEFAULT_DECK_NAME", L"My deck"},
                                              {L"ACCENTS", L"\u00e9t\u00e9 \u0436 \U0001F600"},
                                              {L"EMPTY", L""},
                                              {L"NUM_CARDS_UNLOCKED", L"%d cards"}};
    std::vector<uint8_t> good;
    ASSERT_TRUE(qv_TextTable_WriteBsf(entries, good, nullptr));
    size_t rounds = 0, read = 0;
    for (; Running(rounds); ++rounds) {
        std::vector<uint8_t> image = m_mutator->Mutate(good);
        // Even rounds get a matching length and checksum, so the damage reaches the entry parsing.
        // Odd rounds keep whatever the mutation left, which exercises the header checks
        // themselves.
        if (rounds % 2 == 0) RestampBsf(image);
        std::vector<qvTextEntry> out;
        std::string error;
        if (qv_TextTable_ParseBsf(image.data(), image.size(), out, &error)) {
            ++read;
            size_t units = 0;
            for (const qvTextEntry& e : out) {
                EXPECT_FALSE(e.key.empty());
                units += e.key.size() + e.text.size();
            }
            // Counts each character of a key or text as at least two bytes of image. Lengths or
            // offsets that made the parser reuse or invent data would exceed this bound.
            EXPECT_LE(units, image.size() / 2) << "more text than the image holds";
        } else {
            EXPECT_FALSE(error.empty());
        }
    }
    std::printf("%zu .bsf images, %zu read\n", rounds, read);
}

// Counts events; checks that they nest.
class CountingHandler : public QV::XMLHandler<std::string> {
public:
    void startElement(const std::string&, const std::string&, const std::string& qName,
                      const QV::XMLAttributes<std::string>& attributes) override
    {
        ++depth;
        // Finding each attribute's name must return its own index. Two attributes with the same
        // name in one element would break this, as one name cannot give two indexes.
        for (int i = 0; i < attributes.getLength(); ++i) EXPECT_EQ(attributes.getIndex(attributes.getQName(i)), i);
        EXPECT_EQ(attributes.getIndex("no such attribute"), -1);
        names += qName.size();
    }
    void endElement(const std::string&, const std::string&, const std::string&) override
    {
        --depth;
        EXPECT_GE(depth, 0);
    }
    int depth = 0;
    size_t names = 0;
};

// Adds up the character data delivered in wide form. Attribute values are not counted.
class WideCounting : public QV::XMLHandler<std::wstring> {
public:
    void characters(const std::wstring& text) override { size += text.size(); }
    size_t size = 0;
};

TEST_F(DataFuzz, XmlDocuments)
{
    const std::string config =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<CONFIG>\n"
        "  <ENTRY KEY=\"STARTING_LIFE_THG\" TYPE=\"INT\" VALUE=\"20\"/>\n"
        "  <ENTRY KEY=\"FIELD_OF_VIEW_16_9\" TYPE=\"FLOAT\" VALUE=\"47.5\"/>\n"
        "  <ENTRY KEY=\"ALPHA\" TYPE=\"PERCENTAGE\" VALUE=\"75%\"/>\n"
        "  <ENTRY KEY=\"TITLE\" TYPE=\"STRING\" VALUE=\"caf\xC3\xA9 &amp; more\"/>\n"
        "  <ENTRY KEY=\"SHOW\" TYPE=\"BOOL\" VALUE=\"true\"/>\n"
        "  <ENTRY KEY=\"TINT\" TYPE=\"COLOUR\" VALUE=\"#FF8000C0\"/>\n"
        "</CONFIG>\n";
    const std::string table =
        "<TextTable><Text key=\"A\">one</Text><Text key=\"B\">t\xC3\xA9xt &lt;2&gt;</Text><Text key=\"C\"/></TextTable>";
    const std::string sheet =
        "<?xml version=\"1.0\"?>\n<Workbook xmlns:ss=\"urn:schemas-microsoft-com:office:spreadsheet\">"
        "<Worksheet ss:Name=\"S\"><Table><Row><Cell><Data ss:Type=\"String\">Label</Data></Cell>"
        "<Cell ss:Index=\"3\"><Data ss:Type=\"Number\">4</Data></Cell></Row>"
        "<Row ss:Index=\"4\"><Cell ss:MergeAcross=\"2\"><Data>x<B>y</B></Data></Cell><Cell><Data>z</Data></Cell></Row>"
        "</Table></Worksheet></Workbook>";
    const std::string header =
        "<WAD_HEADER><ENTRY PLATFORM=\"PC\" SOURCE=\"DATA_DLC_1\" ALIAS=\"#DATA\" ORDER=\"40\"/>"
        "<ENTRY PLATFORM=\"XBOX\" SOURCE=\"NO\" ORDER=\"1\"/></WAD_HEADER>";
    // The round number picks the document, so the guaranteed 20 rounds damage each of the four at
    // least five times.
    const std::string* documents[] = {&config, &table, &sheet, &header};

    size_t rounds = 0, parsed = 0;
    for (; Running(rounds); ++rounds) {
        // Every reader below gets this same text, whatever kind of document it came from, so each
        // also meets well-formed XML that is not its own format.
        const std::string text = m_mutator->Mutate(*documents[rounds % 4]);
        CountingHandler narrow;
        if (XML2_Parse(text.data(), text.size(), narrow, "fuzz.xml") == 0) {
            ++parsed;
            // Start and end events must balance only when the parse succeeds. A failed one may
            // stop inside open elements.
            EXPECT_EQ(narrow.depth, 0);
        }
        WideCounting wide;
        XML2_Parse(text.data(), text.size(), wide, "fuzz.xml");
        // Each character of text takes at least one byte of the document, and an entity takes
        // more: &lt; is four bytes for one character.
        EXPECT_LE(wide.size, text.size());

        // No tree is an accepted answer to damaged text, and so is a tree without a root.
        if (qvXmlTree* tree = qv_XmlTree_Parse(text.data(), text.size(), "fuzz.xml")) {
            qvXmlNode* root = qv_XmlTree_Root(tree);
            if (root) {
                qv_XmlNode_ParseAttributes(root);
                // The buffer is kept small so that element text can be longer than the space it is
                // given.
                char buffer[16];
                qv_XmlNode_GetText(tree, root, buffer, sizeof buffer);
                int value = 0;
                qv_XmlNode_GetInt(root, &value);
                // Passing the previous match continues the search after it, and null starts it.
                // The loop ends only if each call moves on.
                for (qvXmlNode* child = qv_XmlNode_FindChildW(tree, root, L"ENTRY", nullptr); child;
                     child = qv_XmlNode_FindChildW(tree, root, L"ENTRY", child))
                    qv_XmlNode_ParseAttributes(child);
            }
            qv_XmlTree_Free(tree);
        }

        // The return values are ignored, because any entry may be gone or changed by the damage.
        // What is tested is that the lookups cope with whatever was read.
        QV::CConfigFile file(text.data(), text.size(), "fuzz.xml");
        int i = 0;
        float f = 0;
        std::wstring s;
        QV::qvConfigColour colour;
        bool flag = false;
        file.GetInt(L"STARTING_LIFE_THG", i);
        file.GetFloat(L"ALPHA", f);
        file.GetPercent(L"ALPHA", f);
        file.GetString(L"TITLE", s);
        file.GetBool(L"SHOW", flag);
        file.GetColour(L"TINT", colour);

        std::vector<qvTextEntry> entries;
        std::string error;
        if (!qv_TextTable_ParseXml(text.data(), text.size(), "fuzz.xml", entries, &error)) {
            EXPECT_FALSE(error.empty());
        }

        QV::XMLSSHandler spreadsheet;
        XML2_Parse(text.data(), text.size(), spreadsheet, "fuzz.xml");
        // A damaged ss:Index can state a huge row number, so the row count must stay within the
        // handler's limit.
        EXPECT_LE(spreadsheet.RowCount(), QV::XMLSSHandler::kMaxRows);
        // Rows and columns count from 1. Only the first 8 by 8 cells are read, so that a large row
        // count does not use up the test's time.
        for (size_t row = 1; row <= std::min<size_t>(spreadsheet.RowCount(), 8); ++row)
            for (size_t column = 1; column <= 8; ++column) spreadsheet.GetCell(column, row);

        FileIO::XMLWADHeaderHandler wadHeader;
        wadHeader.Parse(text.data(), text.size(), "fuzz header");
        for (const FileIO::WadHeaderEntry& entry : wadHeader.Entries()) EXPECT_FALSE(entry.source.empty());
    }
    std::printf("%zu XML documents, %zu well-formed\n", rounds, parsed);
}

// Lets unique_ptr close the script, including when a failed ASSERT leaves the test in the middle
// of a round.
struct ScriptCloser {
    void operator()(qvTextScript* s) const { qv_Script_Close(s); }
};

TEST_F(DataFuzz, TextScripts)
{
    // Mixes regular sections with awkward spots: 4294967295 fits an unsigned 32-bit number but not
    // an int, a skipped block contains things that look like a section and a tag, and the end has
    // an unclosed section and a stray brace.
    const std::string good =
        "// a car set-up\n"
        "[ENGINE]\n"
        "<POWER>\n"
        "  12, 13\t14 // trailing comment\n"
        "  4294967295 -2147483648\n"
        "<NAME>\n"
        "  Red Car\n"
        "{ skipped [INSIDE] <TAG> }\n"
        "<VECTOR>\n"
        "  \"1.5, 2.5, -3e2\"\n"
        "  1 2 3 4\n"
        "[WHEELS]\n"
        "<GRIP> 65.0%\n"
        "Speed 12.5\nColours red, green\tblue\n"
        "[UNCLOSED\n"
        "}\n";
    size_t rounds = 0;
    for (; Running(rounds); ++rounds) {
        std::string text = m_mutator->Mutate(good);
        std::unique_ptr<qvTextScript, ScriptCloser> script(qv_Script_OpenBuffer(text.data(), text.size(), "fuzz"));
        // Unlike the other parsers, opening must succeed for any text, even an empty one. Bad
        // content is for the reads to deal with.
        ASSERT_NE(script, nullptr);
        // A bounded walk of random reads: every read must keep the cursor inside the script.
        std::mt19937 pick(uint32_t(rounds) ^ m_seed);
        // The choice of reads comes from a generator seeded by the round and the test's seed, so a
        // replay repeats the same walk. The mutator's own sequence is not touched by it.
        for (int step = 0; step < 200; ++step) {
            std::string out;
            int i = 0;
            unsigned u = 0;
            float f[4] = {};
            std::vector<int> list;
            switch (pick() % 14) {
            case 0: qv_Script_ReadToken(script.get()); break;
            case 1: qv_Script_ReadRaw(script.get()); break;
            case 2: qv_Script_ReadSection(script.get(), out); break;
            case 3: qv_Script_ReadText(script.get(), &out); break;
            case 4: qv_Script_ReadInt(script.get(), i); break;
            case 5: qv_Script_ReadUnsigned(script.get(), u); break;
            case 6: qv_Script_ReadIntList(script.get(), list); break;
            case 7: qv_Script_ReadFloat(script.get(), f[0]); break;
            case 8: qv_Script_ReadFloatQuoted(script.get(), f); break;
            case 9: qv_Script_ReadFloatPair(script.get(), f); break;
            case 10: qv_Script_ReadName(script.get(), out); break;
            case 11: qv_Script_FindKeyword(script.get(), "power", "["); break;
            case 12: qv_Script_SkipToSection(script.get()); break;
            default: qv_Script_SkipBlanks(script.get(), pick() % 2 == 0); break;
            }
            // This one is an ASSERT because the next line subtracts position from size, which has
            // a meaning only while the cursor is inside the script.
            ASSERT_LE(script->position, script->size);
            EXPECT_LE(qv_Script_ValueLength(script.get()), script->size - script->position);
        }

        // The same text as a parameter text and as a value list.
        std::string value;
        // These functions take a C string, so they see the text only up to its first zero byte,
        // which a mutation may have put anywhere.
        float number = 0;
        std::vector<std::string> parts;
        qv_Params_GetString(text.c_str(), "Speed", value);
        qv_Params_GetFloat(text.c_str(), "Speed", number);
        qv_Params_GetList(text.c_str(), "Colours", parts);
        int32_t values[4] = {};
        // The offset starts the parse part-way into the text, and is capped at the size so that a
        // shorter text gives the empty string at its terminator. The array has four elements,
        // enough for the larger of the two counts asked for.
        qv_ParseValueList(text.c_str() + std::min<size_t>(text.size(), 60), 4, QV_VALUE_FLOAT, values);
        qv_ParseValueList(text.c_str(), 3, QV_VALUE_INT, values);
    }
    std::printf("%zu text scripts\n", rounds);
}

} // namespace

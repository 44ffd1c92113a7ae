/*
 * Feeds small XML texts to the archive header parser and checks which entries it keeps and which
 * problems it reports. Each text goes through ParseText, which hands back the parse result
 * together with the handler, so a test can look at entries and problems even when parsing failed.
 * The cases separate entries passed over silently, such as those for another platform, from faulty
 * ones that leave a message.
 */
#include "engine/data/WadHeader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

using FileIO::XMLWADHeaderHandler;

// The handler owns the parsed entries and problems, so it travels with the result.
struct Parsed {
    bool ok;
    XMLWADHeaderHandler handler;
};

// The length is passed explicitly, so an empty text reaches the parser as zero bytes and not as a
// missing input.
Parsed ParseText(const std::string& text)
{
    Parsed p{false, {}};
    p.ok = p.handler.Parse(text.data(), text.size(), "TEST.WAD");
    return p;
}

// PC, linux and a missing PLATFORM all count as this platform; XBOX360 and the OTHER element are
// dropped without a problem. ORDER may carry blanks or a sign: " -3 " gives -3 and "+7" gives 7.
TEST(WadHeader, CollectsThisPlatformsEntriesInOrder)
{
    Parsed p = ParseText(R"(<?xml version="1.0"?>
<WAD_HEADER>
  <ENTRY PLATFORM="PC" SOURCE="DATA_DLC_1" ALIAS="#DATA" ORDER="40"/>
  <ENTRY PLATFORM="XBOX360" SOURCE="DATA_DLC_X" ALIAS="#DATA" ORDER="41"/>
  <ENTRY PLATFORM="linux" SOURCE="DATA_DLC_L" ORDER=" -3 "/>
  <ENTRY SOURCE="ANY" ALIAS="#AUDIO" ORDER="+7"><NOTE/></ENTRY>
  <OTHER SOURCE="NOPE" ORDER="1"/>
</WAD_HEADER>)");
    ASSERT_TRUE(p.ok);
    const auto& e = p.handler.Entries();
    ASSERT_EQ(e.size(), 3u);
    EXPECT_EQ(e[0].source, "DATA_DLC_1");
    EXPECT_EQ(e[0].alias, "#DATA");
    EXPECT_EQ(e[0].order, 40);
    EXPECT_EQ(e[1].source, "DATA_DLC_L");
    EXPECT_EQ(e[1].alias, "");
    EXPECT_EQ(e[1].order, -3);
    EXPECT_EQ(e[2].source, "ANY");
    EXPECT_EQ(e[2].order, 7);
    EXPECT_TRUE(p.handler.Problems().empty());
}

TEST(WadHeader, SkipsAndReportsFaultyEntries)
{
    struct Case {
        const char* text;
        size_t entries, problems;
        const char* words;
    } cases[] = {
        {"<ROOT><ENTRY PLATFORM=\"PC\" SOURCE=\"A\" ORDER=\"1\"/></ROOT>", 0, 0, ""},
        {"<WAD_HEADER/><ENTRY PLATFORM=\"PC\" SOURCE=\"A\" ORDER=\"1\"/>", 0, 1, "junk after document"},
        {"<WAD_HEADER><ENTRY PLATFORM=\"PS3\" SOURCE=\"A\" ORDER=\"1\"/></WAD_HEADER>", 0, 0, ""},
        {"<WAD_HEADER><ENTRY PLATFORM=\"PC\" SOURCE=\"A\" ORDER=\"x1\"/></WAD_HEADER>", 0, 1, "not a whole number"},
        {"<WAD_HEADER><ENTRY PLATFORM=\"PC\" SOURCE=\"A\" ORDER=\"1.5\"/></WAD_HEADER>", 0, 1, "not a whole number"},
        {"<WAD_HEADER><ENTRY PLATFORM=\"PC\" SOURCE=\"A\" ORDER=\"99999999999\"/></WAD_HEADER>", 0, 1, "not a whole number"},
        {"<WAD_HEADER><ENTRY PLATFORM=\"PC\" SOURCE=\"A\"/></WAD_HEADER>", 0, 1, "no ORDER"},
        {"<WAD_HEADER><ENTRY PLATFORM=\"PC\" ORDER=\"1\"/><ENTRY SOURCE=\"B\" ORDER=\"2\"/></WAD_HEADER>", 1, 1, "no SOURCE"},
        {"<WAD_HEADER><ENTRY SOURCE=\"A\" ORDER=\"1\"/><ENTRY", 1, 1, "line 1"},
        {"", 0, 1, "no element"},
        // internal entities are not expanded: the declaration refuses the whole header
        {"<!DOCTYPE WAD_HEADER [<!ENTITY s \"DATA_DLC_1\">]><WAD_HEADER><ENTRY SOURCE=\"&s;\" ORDER=\"1\"/></WAD_HEADER>", 0, 1,
         "entity declarations are not accepted"},
    };
    // Entries read before a fault are kept: the text that breaks off in its second ENTRY still
    // yields one entry and one problem.
    for (const Case& c : cases) {
        Parsed p = ParseText(c.text);
        EXPECT_EQ(p.handler.Entries().size(), c.entries) << c.text;
        ASSERT_EQ(p.handler.Problems().size(), c.problems) << c.text;
        // Rows expecting no problem have no first message to index.
        if (c.problems) {
            EXPECT_NE(p.handler.Problems()[0].find(c.words), std::string::npos) << p.handler.Problems()[0];
        }
    }
}

TEST(WadHeader, NeverFetchesExternalEntities)
{
    // The word root appears in the password file of a usual Unix system, so finding it in a source
    // would prove the file was read. Yielding no entries at all also passes.
    Parsed p = ParseText(R"(<?xml version="1.0"?>
<!DOCTYPE WAD_HEADER [ <!ENTITY ext SYSTEM "file:///etc/passwd"> ]>
<WAD_HEADER><ENTRY SOURCE="&ext;" ORDER="1"/></WAD_HEADER>)");
    for (const auto& e : p.handler.Entries()) EXPECT_EQ(e.source.find("root"), std::string::npos);
}

} // namespace

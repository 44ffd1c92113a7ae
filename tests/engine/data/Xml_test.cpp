/*
 * Runs XML2_Parse and XML2_Load on good, broken and hostile documents and checks what reaches the
 * handler, the return code, the last error and the console. A Probe handler counts the events and
 * gathers their text, while the fixture supplies a temporary directory, a script log inside it and
 * an emptied console buffer. The console buffer and the last error outlive a single parse, so
 * tests read XML2_LastError directly after the failing call and clear the console where an older
 * message could match.
 */
#include "engine/data/Xml.h"
#include "engine/system/Console.h"
#include "engine/system/ErrorCodes.h"
#include "engine/system/Log.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Counts events and keeps the text, which is where leaked external content would show.
struct Probe : QV::XMLHandler<std::string> {
    // fatalError raises only fatal, so calls == 0 means that no document event arrived, whether or
    // not an error was reported.
    int calls = 0, elements = 0, skipped = 0, fatal = 0;
    std::string text;
    void startDocument() override { ++calls; }
    void startElement(const std::string&, const std::string&, const std::string&,
                      const QV::XMLAttributes<std::string>& attributes) override
    {
        ++calls, ++elements;
        // Attribute values go into the same text as character data, so content leaked through an
        // attribute is found by the same search.
        for (int i = 0; i < attributes.getLength(); ++i)
            text += attributes.getValue(i);
    }
    void characters(const std::string& t) override { ++calls, text += t; }
    void skippedEntity(const std::string&) override { ++calls, ++skipped; }
    void fatalError(const QV::XMLParseError&) override { ++fatal; }
};

class XmlTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id keeps test processes that run at the same time out of each other's
        // directory.
        m_dir = fs::temp_directory_path() / ("brannoc_xml_" + std::to_string(::getpid()));
        fs::create_directories(m_dir);
        qv_ScriptLog_SetPath((m_dir / "SCRIPT_LOG.TXT").c_str());
        qv_Console_ClearBuffer();
    }
    void TearDown() override
    {
        // The log is closed and its path reset before the directory that holds it is removed.
        qv_ScriptLog_Close();
        qv_ScriptLog_SetPath(nullptr);
        fs::remove_all(m_dir);
    }
    std::string write(const std::string& name, const std::string& content)
    {
        std::string path = (m_dir / name).string();
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before the caller opens it by the returned path.
        std::ofstream(path, std::ios::binary) << content;
        return path;
    }
    static std::string consoleText() { return qv_Console_GetText(); }

    fs::path m_dir;
};

// Gives one chain of elements without siblings: nested(2) is <n><n></n></n>.
std::string nested(int depth)
{
    std::string text;
    for (int i = 0; i < depth; ++i)
        text += "<n>";
    for (int i = 0; i < depth; ++i)
        text += "</n>";
    return text;
}

std::string billionLaughs()
{
    std::string text = "<?xml version=\"1.0\"?>\n<!DOCTYPE lolz [\n <!ENTITY lol \"lol\">\n";
    for (int i = 1; i <= 9; ++i) {
        text += " <!ENTITY lol" + std::to_string(i) + " \"";
        for (int j = 0; j < 10; ++j)
            text += i == 1 ? "&lol;" : "&lol" + std::to_string(i - 1) + ";";
        text += "\">\n";
    }
    return text + "]>\n<lolz>&lol9;</lolz>";
}

struct MalformedCase {
    const char* name;
    std::string text;
    int line;            // where the fault is reported
    const char* element; // innermost open element, or the closed root after it
};

TEST_F(XmlTest, MalformedDocumentsReportSourceLineAndElementAndTheNextLoadWorks)
{
    const MalformedCase cases[] = {
        {"empty", "", 1, ""},
        {"prolog only", "<?xml version=\"1.0\"?>\n", 2, ""},
        {"unclosed tag", "<deck>\n<card>\n</deck>", 3, "card"},
        {"unclosed at end", "<deck>\n<card>", 2, "card"},
        {"bad entity", "<deck>\n<card>&nosuch;</card></deck>", 2, "card"},
        {"invalid utf-8", "<deck>\n<card>\xC3\x28</card></deck>", 2, "card"},
        {"unknown encoding", "<?xml version=\"1.0\" encoding=\"x-klingon\"?><a/>", 1, ""},
        {"truncated", "<deck><card id=\"1", 1, "deck"},
        {"two roots", "<deck/>\n<deck/>", 2, "deck"},
        {"nul byte", std::string("<deck>\0</deck>", 14), 1, "deck"},
        {"huge nesting", nested(100000), 1, "n"},
        {"billion laughs", billionLaughs(), 3, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Several cases fail on the same line of the same file name, so without this an older
        // report could satisfy the search below.
        qv_Console_ClearBuffer();
        Probe probe;
        int result = XML2_Parse(c.text.data(), c.text.size(), probe, "CONFIGS\\BROKEN.XML");
        EXPECT_EQ(result, QV_ERR_INVALID_PARAM);
        EXPECT_EQ(qv_GetLastError(), QV_ERR_INVALID_PARAM);
        EXPECT_EQ(probe.fatal, 1);
        const QV::XMLParseError& error = XML2_LastError();
        EXPECT_EQ(error.file, "CONFIGS\\BROKEN.XML");
        EXPECT_EQ(error.line, c.line);
        EXPECT_EQ(error.element, c.element);
        EXPECT_FALSE(error.message.empty());
        std::string console = consoleText();
        EXPECT_NE(console.find("ERROR: XML: CONFIGS\\BROKEN.XML line " + std::to_string(c.line)), std::string::npos)
            << console;
        if (*c.element) {
            EXPECT_NE(console.find(std::string("element <") + c.element + ">"), std::string::npos) << console;
        }

        // A good document directly after each failure shows that the failed parse leaves nothing
        // behind that disturbs the next one.
        Probe next;
        EXPECT_EQ(XML2_Parse("<ok>fine</ok>", next), 0);
        EXPECT_EQ(next.text, "fine");
    }
}

// Refused at its first declaration, before anything expands.
TEST_F(XmlTest, AmplificationIsRefusedAtTheFirstDeclaration)
{
    std::string text = billionLaughs();
    Probe probe;
    EXPECT_NE(XML2_Parse(text.data(), text.size(), probe), 0);
    EXPECT_EQ(XML2_LastError().line, 3);
    EXPECT_EQ(probe.text.find("lol"), std::string::npos);
    // The wording ties the refusal to the declaration itself, not to a limit on depth or size.
    EXPECT_EQ(XML2_LastError().message, "entity declarations are not accepted");
}

TEST_F(XmlTest, NestingUpToTheLimitIsAccepted)
{
    // The limit is inclusive: exactly QV_XML_MAX_DEPTH levels pass, with a start event for each,
    // and one level more is refused.
    std::string text = nested(QV_XML_MAX_DEPTH);
    Probe probe;
    EXPECT_EQ(XML2_Parse(text.data(), text.size(), probe), 0);
    EXPECT_EQ(probe.elements, QV_XML_MAX_DEPTH);
    text = nested(QV_XML_MAX_DEPTH + 1);
    EXPECT_NE(XML2_Parse(text.data(), text.size(), probe), 0);
}

// Two outcomes are kept apart here. An entity declared inside the document makes the parse fail,
// whereas a DOCTYPE that merely names an external subset is accepted and the subset is left
// unread.
TEST_F(XmlTest, ExternalEntitiesAreNeverRead)
{
    const std::string secret = write("secret.txt", "TOPSECRET");
    // If this subset were read, &leak; would stand for the secret file and TOPSECRET would turn up
    // in the probe's text.
    const std::string dtd = write("evil.dtd", "<!ENTITY leak SYSTEM \"file://" + secret + "\">");

    // A loopback listener that would see any fetch of the http form.
    int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    ASSERT_GE(listener, 0);
    // The port stays zero, so the system picks a free one; getsockname then reads it back for the
    // URL.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener, 4), 0);
    socklen_t length = sizeof address;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    const std::string http = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/x";

    // The last entry refers to nothing external, which shows that a plain internal entity is
    // refused as well.
    const std::string declared[] = {
        "<!DOCTYPE r [<!ENTITY e SYSTEM \"file://" + secret + "\">]><r>&e;</r>",
        "<!DOCTYPE r [<!ENTITY e SYSTEM \"file:///etc/passwd\">]><r>&e;</r>",
        "<!DOCTYPE r [<!ENTITY e SYSTEM \"" + http + "\">]><r>&e;</r>",
        "<!DOCTYPE r [<!ENTITY % p SYSTEM \"" + http + "\"> %p;]><r/>",
        "<!DOCTYPE r [<!ENTITY e \"inner\">]><r>&e;</r>",
    };
    for (const auto& text : declared) {
        SCOPED_TRACE(text);
        Probe probe;
        EXPECT_EQ(XML2_Parse(text.data(), text.size(), probe), QV_ERR_INVALID_PARAM);
        EXPECT_EQ(probe.text.find("TOPSECRET"), std::string::npos);
        // A passwd file normally has an entry starting with "root:", so this text would give away
        // that it had been read.
        EXPECT_EQ(probe.text.find("root:"), std::string::npos);
        // The declarations stand before the root element, so the parse must stop before any start
        // event.
        EXPECT_EQ(probe.elements, 0);
    }

    // An external DTD subset is not read: its entity stays undeclared and is skipped.
    const std::string external[] = {
        "<!DOCTYPE r SYSTEM \"file://" + dtd + "\"><r>&leak;</r>",
        "<!DOCTYPE r SYSTEM \"" + http + "\"><r a='x'>&leak;</r>",
    };
    for (const auto& text : external) {
        SCOPED_TRACE(text);
        Probe probe;
        EXPECT_EQ(XML2_Parse(text.data(), text.size(), probe), 0);
        EXPECT_EQ(probe.skipped, 1);
        EXPECT_EQ(probe.text.find("TOPSECRET"), std::string::npos);
    }
    // The listener is non-blocking: accept fails at once when no connection is waiting, while a
    // fetch by the parser would have left one in the queue.
    EXPECT_LT(::accept(listener, nullptr, nullptr), 0) << "the parser connected to the listener";
    ::close(listener);
}

TEST_F(XmlTest, LoadOfAMissingFileReportsAndNeverCallsTheHandler)
{
    const std::string path = (m_dir / "NOSUCH.XML").string();
    Probe probe;
    EXPECT_EQ(XML2_Load(path.c_str(), probe), QV_ERR_NOT_FOUND);
    EXPECT_EQ(probe.calls, 0);
    // A file that can't be opened is reported by return code, console and log; fatalError is kept
    // for faults in the text.
    EXPECT_EQ(probe.fatal, 0);
    EXPECT_NE(consoleText().find("ERROR: XML2_Load: Couldn't open file '" + path + "'"), std::string::npos);
    // Closing the log first makes sure its text is in the file before it is read back.
    qv_ScriptLog_Close();
    std::ifstream log(m_dir / "SCRIPT_LOG.TXT");
    std::string logged((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
    EXPECT_NE(logged.find("Couldn't open file"), std::string::npos);
}

TEST_F(XmlTest, LoadReadsEncodingsExpatKnows)
{
    struct Case {
        const char* name;
        std::string bytes;
    };
    // Little-endian UTF-16: the byte order mark FF FE, then each ASCII character followed by a
    // zero byte, so '<' becomes 3C 00.
    std::string utf16 = "\xFF\xFE";
    for (char c : std::string("<a>hi</a>"))
        utf16 += std::string(1, c) + '\0';
    const Case cases[] = {
        {"plain.xml", "<a>hi</a>"},
        {"bom.xml", "\xEF\xBB\xBF<a>hi</a>"},
        {"utf16.xml", utf16},
        {"latin1.xml", "<?xml version='1.0' encoding='ISO-8859-1'?><a>hi</a>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Probe probe;
        EXPECT_EQ(XML2_Load(write(c.name, c.bytes).c_str(), probe), 0);
        EXPECT_EQ(probe.text, "hi");
    }
}

TEST_F(XmlTest, LoadGoesThroughTheFileLayerWhichIgnoresCase)
{
    // The name written and the name loaded differ only in case, so a plain open on a
    // case-sensitive file system would not find the file.
    write("MixedCase.Xml", "<a>case</a>");
    Probe probe;
    EXPECT_EQ(XML2_Load((m_dir / "mixedcase.xml").c_str(), probe), 0);
    EXPECT_EQ(probe.text, "case");
}

TEST_F(XmlTest, MalformedFileNamesThePathInTheReport)
{
    const std::string path = write("bad.xml", "<deck>\n  <card>\n</deck>\n");
    Probe probe;
    EXPECT_EQ(XML2_Load(path.c_str(), probe), QV_ERR_INVALID_PARAM);
    EXPECT_NE(consoleText().find("ERROR: XML: " + path + " line 3, element <card>: mismatched tag"),
              std::string::npos)
        << consoleText();
}

TEST_F(XmlTest, OversizedAndNullTextsAreRefused)
{
    Probe probe;
    // One byte over the limit. Blanks alone would be malformed too, so the range code shows that
    // the size is checked before any parsing.
    std::string big(QV_XML_MAX_INPUT_BYTES + 1, ' ');
    EXPECT_EQ(XML2_Parse(big.data(), big.size(), probe), QV_ERR_PARAMETER_RANGE);
    EXPECT_EQ(XML2_Parse(nullptr, 5, probe), QV_ERR_INVALID_PARAM);
    EXPECT_EQ(probe.calls, 0);
}

TEST_F(XmlTest, TruncatedNetworkResponseKeepsTheEventsBeforeTheCut)
{
    const std::string response = "<?xml version=\"1.0\"?><soap:Envelope><soap:Body><Adverts>"
                                 "<Advert id=\"1\">One</Advert><Advert id=\"2\">Tw";
    Probe probe;
    EXPECT_EQ(XML2_Parse(response.data(), response.size(), probe, "adverts"), QV_ERR_INVALID_PARAM);
    // Envelope, Body, Adverts and both Advert elements were reported before the cut. Events are
    // not taken back on failure, so a caller has to expect partial data along with the error code.
    EXPECT_EQ(probe.elements, 5);
    EXPECT_EQ(XML2_LastError().element, "Advert");
}

} // namespace

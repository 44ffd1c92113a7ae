/*
 * Turns the XML header text of an archive into a list of mount entries, kept in document order.
 * Parse runs the text through the engine's XML layer into HeaderReader, which flattens each
 * element's attributes into name and value pointers and hands them to StartElement and EndElement,
 * where the element rules live. A bad entry is reported and skipped while reading goes on; a fault
 * from the XML layer makes Parse return false. Entries and problems add up over several Parse
 * calls until Clear.
 */
#include "engine/data/WadHeader.h"

#include "engine/data/Xml.h"
#include "engine/system/Console.h"
#include "engine/system/ErrorCodes.h"
#include "engine/system/Strings.h"

#include <charconv>
#include <cstring>
#include <vector>

namespace FileIO {

namespace {

// Walks name, value, name, value up to a null name; a null list counts as empty. The match is
// case-sensitive.
const char* FindAttribute(const char** attributes, const char* name)
{
    for (int i = 0; attributes && attributes[i]; i += 2) {
        if (std::strcmp(attributes[i], name) == 0) return attributes[i + 1];
    }
    return nullptr;
}

bool ParseOrder(const char* text, int& order)
{
    if (!text) return false;
    const char* end = text + std::strlen(text);
    while (text < end && (*text == ' ' || *text == '\t')) ++text;
    while (end > text && (end[-1] == ' ' || end[-1] == '\t')) --end;
    // from_chars takes a leading minus but no plus, so the plus is stepped over here: " +10 "
    // gives 10.
    if (text < end && *text == '+') ++text;
    const auto result = std::from_chars(text, end, order);
    // The whole text must be used up: "10a" stops at the "a" and fails, as do blank text and a
    // number too large for int.
    return text < end && result.ec == std::errc() && result.ptr == end;
}

// The header read through the engine's XML layer (entity declarations refused, depth and size
// limited); the handler's element logic works on name and value pairs.
class HeaderReader : public QV::XMLHandler<std::string> {
public:
    explicit HeaderReader(XMLWADHeaderHandler& handler) : m_handler(handler) {}

    void setDocumentLocator(const QV::XMLLocator& locator) override { m_locator = &locator; }
    void endDocument() override { m_locator = nullptr; }
    void startElement(const std::string&, const std::string&, const std::string& qName,
                      const QV::XMLAttributes<std::string>& attributes) override
    {
        qv_XML_NameValueList(attributes, m_list);
        m_handler.StartElement(qName.c_str(), m_list.data(), m_locator ? m_locator->getLineNumber() : 0);
    }
    void endElement(const std::string&, const std::string&, const std::string& qName) override
    {
        m_handler.EndElement(qName.c_str());
    }

private:
    XMLWADHeaderHandler& m_handler;
    const QV::XMLLocator* m_locator = nullptr;
    std::vector<const char*> m_list;
};

} // namespace

bool XMLWADHeaderHandler::IsThisPlatform(const std::string& platform)
{
    return qv_StrEqualsNoCaseAscii(platform, "PC") || qv_StrEqualsNoCaseAscii(platform, "LINUX");
}

void XMLWADHeaderHandler::Clear()
{
    m_entries.clear();
    m_problems.clear();
    m_headerDepth = 0;
}

void XMLWADHeaderHandler::Report(std::string text)
{
    qv_Console_PrintError("%s: %s", m_sourceName.c_str(), text.c_str());
    m_problems.push_back(std::move(text));
}

void XMLWADHeaderHandler::StartElement(const char* name, const char** attributes, int line)
{
    if (std::strcmp(name, "WAD_HEADER") == 0) {
        ++m_headerDepth;
        return;
    }
    if (std::strcmp(name, "ENTRY") != 0 || m_headerDepth == 0) return;
    const char* platform = FindAttribute(attributes, "PLATFORM");
    // Without PLATFORM an entry applies everywhere. One for another platform is dropped before its
    // other attributes are checked, so its mistakes are not reported.
    if (platform && !IsThisPlatform(platform)) return;
    const std::string where = "line " + std::to_string(line) + ", ENTRY: ";
    const char* source = FindAttribute(attributes, "SOURCE");
    if (!source || !*source) {
        Report(where + "no SOURCE; entry skipped");
        return;
    }
    WadHeaderEntry entry;
    if (!ParseOrder(FindAttribute(attributes, "ORDER"), entry.order)) {
        const char* order = FindAttribute(attributes, "ORDER");
        Report(where + (order ? "ORDER \"" + qv_StrPrintable(order) + "\" is not a whole number" : std::string("no ORDER")) + "; entry skipped");
        return;
    }
    entry.source = source;
    if (const char* alias = FindAttribute(attributes, "ALIAS")) entry.alias = alias;
    m_entries.push_back(std::move(entry));
}

void XMLWADHeaderHandler::EndElement(const char* name)
{
    if (m_headerDepth > 0 && std::strcmp(name, "WAD_HEADER") == 0) --m_headerDepth;
}

bool XMLWADHeaderHandler::Parse(const char* text, size_t size, const std::string& sourceName)
{
    m_sourceName = sourceName;
    // A parse that broke off inside WAD_HEADER leaves the depth above zero, which would let a
    // stray ENTRY through in the next text.
    m_headerDepth = 0;
    HeaderReader reader(*this);
    if (XML2_Parse(text ? text : "", size, reader, m_sourceName.c_str()) == QV_OK) return true;
    const QV::XMLParseError& fault = XML2_LastError();
    // Entries read before the fault stay in m_entries, so a caller that wants all or nothing must
    // check the result.
    Report("line " + std::to_string(fault.line) + ": " + fault.message);
    return false;
}

} // namespace FileIO

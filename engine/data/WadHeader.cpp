#include "engine/data/WadHeader.h"

#include "engine/system/Console.h"
#include "engine/system/Strings.h"

#include <expat.h>

#include <charconv>
#include <climits>
#include <cstring>

namespace FileIO {

namespace {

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
    if (text < end && *text == '+') ++text;
    const auto result = std::from_chars(text, end, order);
    return text < end && result.ec == std::errc() && result.ptr == end;
}

struct ParseContext {
    XMLWADHeaderHandler* handler;
    XML_Parser parser;
};

void XMLCALL OnStart(void* user, const XML_Char* name, const XML_Char** attributes)
{
    auto* context = static_cast<ParseContext*>(user);
    context->handler->StartElement(name, attributes, int(XML_GetCurrentLineNumber(context->parser)));
}

void XMLCALL OnEnd(void* user, const XML_Char* name)
{
    static_cast<ParseContext*>(user)->handler->EndElement(name);
}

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
        Report(where + (order ? "ORDER \"" + std::string(order) + "\" is not a whole number" : std::string("no ORDER")) + "; entry skipped");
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
    m_headerDepth = 0;
    if (size > size_t(INT_MAX)) {
        Report("header text too long");
        return false;
    }
    XML_Parser parser = XML_ParserCreate("UTF-8");
    if (!parser) {
        Report("out of memory");
        return false;
    }
    // No external entity handler is installed, so nothing outside the text is ever fetched.
    XML_SetParamEntityParsing(parser, XML_PARAM_ENTITY_PARSING_NEVER);
    ParseContext context{this, parser};
    XML_SetUserData(parser, &context);
    XML_SetElementHandler(parser, OnStart, OnEnd);
    const bool ok = XML_Parse(parser, text ? text : "", int(size), XML_TRUE) == XML_STATUS_OK;
    if (!ok) {
        Report("line " + std::to_string(XML_GetCurrentLineNumber(parser)) + ": " + XML_ErrorString(XML_GetErrorCode(parser)));
    }
    XML_ParserFree(parser);
    return ok;
}

} // namespace FileIO

// The reader of an archive's header block: a WAD_HEADER element whose ENTRY elements name the
// data sources a content pack or an advert archive brings, each with its mount order:
//   <WAD_HEADER><ENTRY PLATFORM="PC" SOURCE="DATA_DLC_1" ALIAS="#DATA" ORDER="40"/></WAD_HEADER>
// Entries for this platform ("PC", or "LINUX"; any case) and entries naming no platform are
// kept; entries for other platforms are skipped. An ENTRY outside WAD_HEADER is ignored, as is
// every other element. An entry without a SOURCE or with an ORDER that is not a whole number is
// reported (to the console and in Problems()) and skipped. The text goes through the engine's
// XML layer (Xml.h): entity declarations are refused, depth and size are limited, nothing
// outside the text is read. One handler parses one text at a time.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace FileIO {

struct WadHeaderEntry {
    int order = 0;
    std::string source;
    std::string alias; // empty when the entry gives none
};

class XMLWADHeaderHandler {
public:
    // Parses one header text and appends its entries. False when the text is not well-formed or
    // is refused by the XML layer; entries read before the fault are kept, and the fault is in
    // Problems().
    bool Parse(const char* text, size_t size, const std::string& sourceName = "WAD header");

    const std::vector<WadHeaderEntry>& Entries() const { return m_entries; }
    const std::vector<std::string>& Problems() const { return m_problems; }
    void Clear();

    // Whether a PLATFORM value names this platform.
    static bool IsThisPlatform(const std::string& platform);

    // Called by the parser.
    void StartElement(const char* name, const char** attributes, int line);
    void EndElement(const char* name);

private:
    void Report(std::string text);

    std::vector<WadHeaderEntry> m_entries;
    std::vector<std::string> m_problems;
    std::string m_sourceName;
    int m_headerDepth = 0; // open WAD_HEADER elements
};

} // namespace FileIO

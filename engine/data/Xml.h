// Parsing XML into a SAX handler (XmlHandler.h): XML2_Load reads a whole file through the file
// layer, XML2_Parse takes a text already in memory (network responses, content-pack headers).
// Both are safe for untrusted input: no external entity or external DTD is ever read, a document
// that declares entities is refused (which also stops entity-expansion bombs before they
// start), elements may nest at most QV_XML_MAX_DEPTH deep and a text may hold at most
// QV_XML_MAX_INPUT_BYTES bytes. A malformed or refused document is reported on the console and
// in the script log with its source, line and element, handed to the handler's fatalError, and
// gives a non-zero code; the caller goes on. Events already delivered before the fault stand.
// Each call uses its own parser, so threads may parse at the same time.
#pragma once

#include "engine/data/XmlHandler.h"

#include <cstddef>
#include <string>

constexpr std::size_t QV_XML_MAX_INPUT_BYTES = 64u << 20;
constexpr int QV_XML_MAX_DEPTH = 1024;

// Results besides QV_OK (0): QV_ERR_NOT_FOUND (20) when XML2_Load cannot open the file (nothing
// is parsed and the handler is not called), QV_ERR_PARAMETER_RANGE (21) for a text larger than
// QV_XML_MAX_INPUT_BYTES, QV_ERR_INVALID_PARAM (30) for a null text or a malformed or refused
// document. The code is also stored as the thread's last error.
// The source name only labels reports and the locator; null reads "(memory)".
int XML2_Parse(const char* text, std::size_t length, QV::XMLHandler<std::string>& handler,
               const char* sourceName = nullptr);
int XML2_Parse(const char* text, std::size_t length, QV::XMLHandler<std::wstring>& handler,
               const char* sourceName = nullptr);
// A zero-terminated text.
int XML2_Parse(const char* text, QV::XMLHandler<std::string>& handler);
int XML2_Parse(const char* text, QV::XMLHandler<std::wstring>& handler);

// Reads the whole file (a data path, resolved by the file layer) and parses it. A file that
// cannot be opened prints "ERROR: XML2_Load: Couldn't open file '<path>'" and gives 20.
int XML2_Load(const char* path, QV::XMLHandler<std::string>& handler);
int XML2_Load(const char* path, QV::XMLHandler<std::wstring>& handler);

// The last fault reported by XML2_Parse or XML2_Load on this thread (empty message when the last
// parse succeeded).
const QV::XMLParseError& XML2_LastError();

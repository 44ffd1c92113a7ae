/*
 * Turns the Clump elements of an XML document into clump objects that carry a name, an id and
 * typed sockets. Loading parses a file and hands the tree to the library; reading then walks the
 * root's Clump elements and fills one new clump from each, sockets included. A clump that fails
 * any check is logged and dropped without stopping the rest. Kept clumps point back into the
 * library's document, so it must stay loaded while their code element is in use.
 */
#include "engine/scene/GPUProgramClumpFile.h"

#include "engine/data/XmlTree.h"
#include "engine/system/Console.h"

#include <algorithm>

namespace QV {

namespace {

constexpr size_t kTextLimit = 1024; // 1023 characters and the terminator

// Gives plain text for log messages: a character of 128 or above becomes '?', so the result can't
// be turned back into the original name.
std::string Narrow(const std::wstring& text)
{
    std::string out;
    for (wchar_t c : text) out += c < 128 ? char(c) : '?';
    return out;
}

// The child's text, cut to 1023 characters (each cut logged); empty without the child.
std::string ChildText(const GPUProgramClump& clump, qvXmlNode* parent, const char* child)
{
    qvXmlNode* node = qv_XmlNode_FindChild(parent, child);
    if (!node) return {};
    char buffer[kTextLimit];
    qvXmlTree* document = clump.library ? clump.library->Document() : nullptr;
    // A false result is logged but not treated as failure: the shortened text in the buffer is
    // still returned and used.
    if (!qv_XmlNode_GetText(document, node, buffer, sizeof buffer)) {
        qv_Console_Printf("Clumps: %s: the text of <%s> in <%s> is cut to %zu characters\n",
                          document ? document->source.c_str() : "?", child, Narrow(parent->name).c_str(),
                          kTextLimit - 1);
    }
    return buffer;
}

} // namespace

bool ReadClumpInput(GPUProgramClump& clump, qvXmlNode* element)
{
    if (!element) return false;
    const bool optional = qv_XmlNode_FindChild(element, "Optional") != nullptr;
    std::string name = ChildText(clump, element, "Name");
    std::string type = ChildText(clump, element, "Type");
    // A missing Name and an empty one both arrive here as empty text, and either rejects the whole
    // clump. An empty Type is let through.
    if (name.empty()) return false;
    clump.AddInput(std::make_unique<GPUProgramLinkSocket>(&clump, std::move(type), std::move(name), false, optional));
    return true;
}

bool ReadClumpOutput(GPUProgramClump& clump, qvXmlNode* element)
{
    if (!element) return false;
    std::string name = ChildText(clump, element, "Name");
    if (name.empty()) return false;
    std::string type = ChildText(clump, element, "Type");
    clump.AddOutput(std::make_unique<GPUProgramLinkSocket>(&clump, std::move(type), std::move(name), false, false));
    return true;
}

// A false return can leave the clump partly filled, with its name and some sockets already set, so
// the caller must discard it.
bool ReadClumpElement(GPUProgramClump& clump, qvXmlNode* element)
{
    if (!clump.library || !clump.library->Document() || !element) return false;
    // Tests that the element exists, not its text, so a clump with an empty Name is accepted,
    // unlike a socket.
    if (!qv_XmlNode_FindChild(element, "Name")) return false;
    clump.name = ChildText(clump, element, "Name");
    if (qv_XmlNode_FindChild(element, "Comment")) clump.comment = ChildText(clump, element, "Comment");
    qvXmlTree* document = clump.library->Document();
    for (qvXmlNode* input = qv_XmlNode_FindChildW(document, element, L"Input", nullptr); input;
         input = qv_XmlNode_FindChildW(document, element, L"Input", input)) {
        if (!ReadClumpInput(clump, input)) return false;
    }
    int id = 0;
    qvXmlNode* idNode = qv_XmlNode_FindChild(element, "ClumpID");
    // The id must be above 0 because 0 marks special operations: 7 is accepted, 0 and -3 are
    // refused.
    if (!idNode || !qv_XmlNode_GetInt(idNode, &id) || id <= 0) return false;
    clump.clumpId = id;
    for (qvXmlNode* output = qv_XmlNode_FindChildW(document, element, L"Output", nullptr); output;
         output = qv_XmlNode_FindChildW(document, element, L"Output", output)) {
        if (!ReadClumpOutput(clump, output)) return false;
    }
    if (clump.outputs.empty() || !qv_XmlNode_FindChild(element, "Code")) return false;
    // Keeps the clump element itself, not its Code child, whose text is not read here.
    clump.codeElement = element;
    return true;
}

} // namespace QV

bool qv_GPUProgram_LoadClumpFile(QV::GPUProgramClumpLibrary& library, const char* path)
{
    qvXmlTree* tree = qv_XmlTree_Load(path);
    if (!tree) return false;
    // Reached after a successful parse, so a failed load keeps the earlier document. Replacing it
    // frees the nodes that previously read clumps point to.
    library.SetDocument(tree);
    return true;
}

std::vector<std::unique_ptr<QV::GPUProgramClump>> qv_GPUProgram_ReadClumps(QV::GPUProgramClumpLibrary& library)
{
    std::vector<std::unique_ptr<QV::GPUProgramClump>> clumps;
    qvXmlTree* document = library.Document();
    qvXmlNode* root = qv_XmlTree_Root(document);
    if (!root) return clumps;
    int index = 0;
    for (qvXmlNode* element = qv_XmlNode_FindChildW(document, root, L"Clump", nullptr); element;
         element = qv_XmlNode_FindChildW(document, root, L"Clump", element), ++index) {
        auto clump = std::make_unique<QV::GPUProgramClump>(&library);
        if (QV::ReadClumpElement(*clump, element)) {
            // The id names the clump's function: a second clump of one id would write a second
            // function of the same name, and which one a program calls would be the compiler's
            // guess. The first keeps it.
            const auto same = std::find_if(clumps.begin(), clumps.end(), [&](const auto& c) { return c->clumpId == clump->clumpId; });
            if (same != clumps.end()) {
                qv_Console_Printf("Clumps: %s: clump element %d (\"%s\"): ClumpID %d is already clump \"%s\"'s; skipped\n",
                                  document->source.c_str(), index + 1, clump->name.c_str(), clump->clumpId, (*same)->name.c_str());
                // The loop step still runs, so skipped elements count: if the second of three is a
                // duplicate, the last is still reported as element 3.
                continue;
            }
            clumps.push_back(std::move(clump));
        } else {
            qv_Console_Printf("Clumps: %s: clump element %d is incomplete and is skipped\n", document->source.c_str(),
                              index + 1);
        }
    }
    return clumps;
}

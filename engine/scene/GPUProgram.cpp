/*
 * Turns nodes of a shader graph into HLSL/Cg expression text. An operation carries named input and
 * output sockets, an instance places an operation in a clump, and connections feed an instance's
 * inputs from constants, clump inputs or other instances' results. WriteExpression on the
 * arithmetic and texture-lookup operations reads those connections and asks the language object to
 * spell names and literals. The language also parses type descriptions and holds the special
 * operations under starred keys. BuildLanguage makes one library and one language that point at
 * each other and then registers the operations; qv_GPUProgram_DestroyLanguage drops both, after
 * which a new build is possible.
 */
#include "engine/scene/GPUProgram.h"

#include "engine/data/XmlTree.h"
#include "engine/render/Display.h"

#include <charconv>

namespace QV {

// The library owns its document, so a tree handed to SetDocument must not be freed elsewhere.
GPUProgramClumpLibrary::~GPUProgramClumpLibrary()
{
    qv_XmlTree_Free(m_document);
}

void GPUProgramClumpLibrary::SetDocument(qvXmlTree* document)
{
    // Setting the same tree again must do nothing: without this return it would be freed and then
    // kept as a dangling pointer.
    if (document == m_document) return;
    qv_XmlTree_Free(m_document);
    m_document = document;
}

// ---- operations, instances, clumps ----------------------------------------------------------------

IGPUProgramOperation::~IGPUProgramOperation()
{
    // The socket lists hold raw pointers taken over by AddInput and AddOutput, so this is where
    // the sockets end. Connections refer to sockets by plain pointer and must not be followed once
    // the operation is gone.
    for (GPUProgramLinkSocket* s : inputs) delete s;
    for (GPUProgramLinkSocket* s : outputs) delete s;
}

// Takes ownership and returns a borrowed pointer that lives as long as the operation. Insertion
// order is kept, and names are not checked for duplicates.
GPUProgramLinkSocket* IGPUProgramOperation::AddInput(std::unique_ptr<GPUProgramLinkSocket> socket)
{
    inputs.push_back(socket.release());
    return inputs.back();
}

GPUProgramLinkSocket* IGPUProgramOperation::AddOutput(std::unique_ptr<GPUProgramLinkSocket> socket)
{
    outputs.push_back(socket.release());
    return outputs.back();
}

// The match is exact and case-sensitive; with duplicate names the socket added first wins.
GPUProgramLinkSocket* IGPUProgramOperation::FindInput(const std::string& socketName) const
{
    for (GPUProgramLinkSocket* s : inputs) {
        if (s->name == socketName) return s;
    }
    return nullptr;
}

GPUProgramLinkSocket* IGPUProgramOperation::FindOutput(const std::string& socketName) const
{
    for (GPUProgramLinkSocket* s : outputs) {
        if (s->name == socketName) return s;
    }
    return nullptr;
}

// Looks up by the name of the input being fed, not by the source. Connections without a
// destination are skipped, and null means the input is unconnected, which is how the texture
// lookup tells which optional inputs are in use.
GPUProgramConnection* GPUProgramOpInstance::FindConnection(const std::string& socketName) const
{
    for (const auto& c : connections) {
        if (c->destination && c->destination->name == socketName) return c.get();
    }
    return nullptr;
}

GPUProgramConnection* GPUProgramOpInstance::AddConnection(std::unique_ptr<GPUProgramConnection> connection)
{
    connections.push_back(std::move(connection));
    return connections.back().get();
}

// The clump owns the instance, and the returned pointer stays good as more are added because each
// instance is its own allocation. The number is stored as given, with no check that it is unique.
GPUProgramOpInstance* GPUProgramClump::AddInstance(IGPUProgramOperation* operation, int number)
{
    auto instance = std::make_unique<GPUProgramOpInstance>();
    instance->operation = operation;
    instance->number = number;
    instances.push_back(std::move(instance));
    return instances.back().get();
}

GPUProgramConnection* GPUProgramClump::AddOutputConnection(std::unique_ptr<GPUProgramConnection> connection)
{
    outputConnections.push_back(std::move(connection));
    return outputConnections.back().get();
}

// ---- special operations ---------------------------------------------------------------------------

namespace {

std::unique_ptr<GPUProgramLinkSocket> Socket(IGPUProgramOperation* owner, const char* name, bool input,
                                             bool optional, const char* type = "")
{
    return std::make_unique<GPUProgramLinkSocket>(owner, type, name, input, optional);
}

// A connection's source as the arithmetic operations write it: an instance's result member, a
// constant's literal, or the clump input's name. Swizzles are not written.
std::string SourceExpression(const IShaderChunk& op, const GPUProgramConnection& c)
{
    // An operation made without a library falls back to the global language; both may be null, and
    // then the bare source name is the result.
    IGPUProgramLanguage* language = op.library ? op.library->Language() : IGPUProgramLanguage::Instance();
    // The instance is tested first, so another operation's output is referred to by its result
    // member rather than written inline: a source socket "result" gives the instance's result name
    // followed by ".result".
    if (c.sourceInstance && language) {
        return language->GetInstanceResultName(*c.sourceInstance) + "." + (c.source ? c.source->name : "");
    }
    // The cast gives null for a null source as well as for an ordinary socket, so both reach the
    // last line, where a null source yields empty text.
    if (const auto* constant = dynamic_cast<const GPUProgramConstant*>(c.source); constant && language) {
        return language->WriteConstant(*constant);
    }
    return c.source ? c.source->name : std::string();
}

} // namespace

void HLSL_and_CG_GPUProgram_2InputSpecialOp::CreateSockets()
{
    AddInput(Socket(this, "lhs", true, false));
    AddInput(Socket(this, "rhs", true, false));
    // The type text refers to the "lhs" input by name, and WriteExpression compares against "rhs",
    // so renaming a socket means changing those strings too.
    AddOutput(Socket(this, "result", false, true, "TYPE_OF lhs"));
}

bool HLSL_and_CG_GPUProgram_2InputSpecialOp::WriteExpression(const GPUProgramOpInstance& instance, std::string& out)
{
    // Both operands are needed. On false, out is left untouched, as it is in the other
    // WriteExpression methods here.
    if (instance.connections.size() < 2) return false;
    const GPUProgramConnection* left = instance.connections[0].get();
    const GPUProgramConnection* right = instance.connections[1].get();
    // Connections are stored in the order they were made, which matters for subtraction and
    // division. If they arrive as rhs, lhs, the swap restores lhs first; one with no destination
    // keeps its position.
    if (left->destination && left->destination->name == "rhs") std::swap(left, right);
    out = SourceExpression(*this, *left) + operatorText + SourceExpression(*this, *right);
    return true;
}

void HLSL_and_CG_GPUProgram_ModifierSpecialOp::CreateSockets()
{
    AddInput(Socket(this, "val", true, false));
    AddOutput(Socket(this, "result", false, true, "TYPE_OF val"));
}

bool HLSL_and_CG_GPUProgram_ModifierSpecialOp::WriteExpression(const GPUProgramOpInstance& instance, std::string& out)
{
    // The operator text goes in front of the first connection's source, whichever socket that
    // connection names.
    if (instance.connections.empty()) return false;
    out = operatorText + SourceExpression(*this, *instance.connections[0]);
    return true;
}

// Gives the key of the lookup without its asterisks; an unknown kind gives an empty string.
std::string HLSL_and_CG_GPUProgramTextureLookup::NameOfKind(int kind)
{
    switch (kind) {
    case GPU_LOOKUP_1D: return "texture_lookup_1d";
    case GPU_LOOKUP_2D: return "texture_lookup_2d";
    case GPU_LOOKUP_3D: return "texture_lookup_3d";
    case GPU_LOOKUP_CUBE: return "texture_lookup_cube";
    default: return {};
    }
}

void HLSL_and_CG_GPUProgramTextureLookup::CreateSockets()
{
    // The first three inputs are required and the next six optional. WriteExpression finds them by
    // these exact names.
    for (const char* n : {"sampler", "texture", "tex_coords"}) AddInput(Socket(this, n, true, false));
    for (const char* n : {"offset", "bias", "comparison", "ddx", "ddy", "level"}) AddInput(Socket(this, n, true, true));
    AddOutput(Socket(this, "result", false, true));
}

bool HLSL_and_CG_GPUProgramTextureLookup::WriteExpression(const GPUProgramOpInstance& instance, std::string& out)
{
    IGPUProgramLanguage* language = library ? library->Language() : IGPUProgramLanguage::Instance();
    if (!language) return false;
    const char* function = kind == GPU_LOOKUP_1D     ? "tex1D"
                           : kind == GPU_LOOKUP_2D   ? "tex2D"
                           : kind == GPU_LOOKUP_3D   ? "tex3D"
                           : kind == GPU_LOOKUP_CUBE ? "texCUBE"
                                                     : nullptr;
    if (!function) return false;
    auto source = [&](const GPUProgramConnection* c) { return language->WriteConnectionSource(&instance, *c); };
    const GPUProgramConnection* sampler = instance.FindConnection("sampler");
    const GPUProgramConnection* coords = instance.FindConnection("tex_coords");
    const GPUProgramConnection* ddx = instance.FindConnection("ddx");
    const GPUProgramConnection* ddy = instance.FindConnection("ddy");
    if (!sampler || !coords) return false;
    const std::string f = function;
    // Explicit gradients come as a pair: ddx without ddy, or ddy without ddx, is refused. With
    // both on a 2D lookup the text is "tex2Dgrad( sampler, coords, ddx, ddy )".
    if (ddx) {
        if (!ddy) return false;
        out = f + "grad( " + source(sampler) + ", " + source(coords) + ", " + source(ddx) + ", " + source(ddy) + " )";
        return true;
    }
    if (ddy) return false;
    // Projective reads, and level or bias reads of volume and cube textures, have no form here.
    if (instance.flags & GPU_INSTANCE_PROJECTIVE) return false;
    // Level is tried before bias, so when both are connected the level form is written.
    for (const char* form : {"level", "bias"}) {
        const GPUProgramConnection* c = instance.FindConnection(form);
        if (!c) continue;
        if (kind != GPU_LOOKUP_1D && kind != GPU_LOOKUP_2D) return false;
        // The lod and bias functions take a float4 with the level or bias in w. One 1D coordinate
        // needs two zeros before it and a 2D pair needs one, so a 2D read becomes "tex2Dlod( s,
        // float4( uv, 0.0, level ) )".
        const char* fill = kind == GPU_LOOKUP_1D ? ", 0.0, 0.0, " : ", 0.0, ";
        out = f + (form[0] == 'l' ? "lod( " : "bias( ") + source(sampler) + ", " + "float4( " + source(coords) + fill +
              source(c) + " )" + " )";
        return true;
    }
    // The plain form has no place for an offset or comparison value, so the call fails rather than
    // dropping a connected input silently.
    if (instance.FindConnection("offset") || instance.FindConnection("comparison")) return false;
    out = f + "( " + source(sampler) + ", " + source(coords) + " )";
    return true;
}

// ---- data types -----------------------------------------------------------------------------------

std::string IGPUProgramStandardDataType::GetTypeName() const
{
    // Appends the size to the base name: 1 by 1 adds nothing, 3 rows add "3", 4 by 4 adds "4x4",
    // and 1 row of 4 columns adds "1x4", since the row count is written whenever either size
    // exceeds one.
    std::string text = BaseName();
    if (rows > 1 || columns > 1) text += std::to_string(rows);
    if (columns > 1) text += "x" + std::to_string(columns);
    return text;
}

// Returns the next blank-separated word and moves pos just past it; an empty view means the text
// is used up. With "FLOAT 4 4" from 0, the first call gives "FLOAT" and leaves pos at 5, the
// second gives "4" and leaves it at 7. The view points into text, which must outlive it.
std::string_view GPUProgramNextWord(std::string_view text, size_t& pos)
{
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; };
    while (pos < text.size() && blank(text[pos])) ++pos;
    const size_t start = pos;
    while (pos < text.size() && !blank(text[pos])) ++pos;
    return text.substr(start, pos - start);
}

// Type words are matched in upper case exactly. Textures and samplers return at once, ignoring
// anything after the word; an unknown or missing word gives null.
std::unique_ptr<IGPUProgramDataType> HLSL_and_CG_GPUProgramLanguage::CreateDataType(const std::string& description)
{
    size_t pos = 0;
    const std::string_view word = GPUProgramNextWord(description, pos);
    std::unique_ptr<IGPUProgramStandardDataType> type;
    if (word == "FLOAT") type = std::make_unique<HLSL_and_CG_TypeFloat>();
    else if (word == "HALF") type = std::make_unique<HLSL_and_CG_TypeHalf>();
    else if (word == "INT") type = std::make_unique<HLSL_and_CG_TypeInt>();
    else if (word == "BOOL") type = std::make_unique<HLSL_and_CG_TypeBool>();
    else if (word == "TEXTURE") return std::make_unique<HLSL_and_CG_TypeTexture>();
    else if (word == "SAMPLER") return std::make_unique<HLSL_and_CG_TypeSampler>();
    else return nullptr;
    // Rows, then columns, each read as a leading integer (as a formatted read would); a word
    // that is no number ends the description.
    auto number = [&](int& into) {
        const std::string_view n = GPUProgramNextWord(description, pos);
        if (n.empty()) return false;
        // Parsing stops at the first non-digit, so "4x" reads as 4. A failed read leaves the
        // target unchanged.
        const auto [end, error] = std::from_chars(n.data(), n.data() + n.size(), into);
        (void)end;
        return error == std::errc();
    };
    int rows = 1, columns = 1;
    // No readable row count means a 1 by 1 scalar, so "FLOAT" alone is valid.
    if (!number(rows)) return type;
    if (!number(columns)) columns = 1;
    // Sizes outside 1 to 4 reject the whole description instead of being clamped: "FLOAT 5" gives
    // null.
    if (rows < 1 || rows > 4 || columns < 1 || columns > 4) return nullptr;
    type->rows = rows;
    type->columns = columns;
    return type;
}

// ---- the language ---------------------------------------------------------------------------------

IGPUProgramLanguage::~IGPUProgramLanguage() = default;

IGPUProgramOperation* IGPUProgramLanguage::SpecialOp(const std::string& key) const
{
    // A lookup with find keeps an unknown key from adding an empty entry. The language keeps
    // ownership of what it returns.
    const auto it = m_specialOps.find(key);
    return it == m_specialOps.end() ? nullptr : it->second.get();
}

void IGPUProgramLanguage::StoreSpecialOp(const std::string& key, std::unique_ptr<IGPUProgramOperation> operation)
{
    // Storing under a key already in use destroys the earlier operation, so pointers obtained for
    // it from SpecialOp become invalid.
    m_specialOps[key] = std::move(operation);
}

HLSL_and_CG_GPUProgramLanguage::HLSL_and_CG_GPUProgramLanguage(GPUProgramClumpLibrary* library)
{
    SetLibrary(library);
}

// Must run after the library is set, because each operation is given the library pointer here and
// uses it later to reach the language.
void HLSL_and_CG_GPUProgramLanguage::RegisterSpecialOps()
{
    GPUProgramClumpLibrary* lib = Library();
    auto store = [this](const char* key, std::unique_ptr<GPUProgramSpecialOp> op) {
        // Sockets are added once, before the operation is stored; a second CreateSockets call
        // would append duplicates.
        op->CreateSockets();
        StoreSpecialOp(key, std::move(op));
    };
    store("*add*", std::make_unique<HLSL_and_CG_GPUProgramOpAdd>(lib));
    store("*sub*", std::make_unique<HLSL_and_CG_GPUProgramOpSub>(lib));
    store("*mul*", std::make_unique<HLSL_and_CG_GPUProgramOpMul>(lib));
    store("*div*", std::make_unique<HLSL_and_CG_GPUProgramOpDiv>(lib));
    store("*add_equals*", std::make_unique<HLSL_and_CG_GPUProgramOpAddEquals>(lib));
    store("*sub_equals*", std::make_unique<HLSL_and_CG_GPUProgramOpSubEquals>(lib));
    store("*mul_equals*", std::make_unique<HLSL_and_CG_GPUProgramOpMulEquals>(lib));
    store("*div_equals*", std::make_unique<HLSL_and_CG_GPUProgramOpDivEquals>(lib));
    const char* keys[] = {"*texture_lookup_1d*", "*texture_lookup_2d*", "*texture_lookup_3d*", "*texture_lookup_cube*"};
    for (int kind = GPU_LOOKUP_1D; kind <= GPU_LOOKUP_CUBE; ++kind) {
        auto lookup = std::make_unique<HLSL_and_CG_GPUProgramTextureLookup>(lib);
        // The kind has to be set before NameOfKind uses it, which is why lookups do not go through
        // the store helper.
        lookup->kind = kind;
        lookup->CreateSockets();
        lookup->name = HLSL_and_CG_GPUProgramTextureLookup::NameOfKind(kind);
        // The index relies on the lookup kinds running consecutively from 1 in the same order as
        // the keys.
        StoreSpecialOp(keys[kind - 1], std::move(lookup));
    }
}

} // namespace QV

namespace {

std::unique_ptr<QV::GPUProgramClumpLibrary>& LanguageLibrary()
{
    static std::unique_ptr<QV::GPUProgramClumpLibrary> library;
    return library;
}

std::unique_ptr<QV::HLSL_and_CG_GPUProgramLanguage>& Language()
{
    static std::unique_ptr<QV::HLSL_and_CG_GPUProgramLanguage> language;
    return language;
}

void BuildLanguage()
{
    // Repeated calls keep the existing language and its registered operations.
    if (Language()) return;
    LanguageLibrary() = std::make_unique<QV::GPUProgramClumpLibrary>();
    Language() = std::make_unique<QV::HLSL_and_CG_GPUProgramLanguage>(LanguageLibrary().get());
    // The library and the language need each other: the language is constructed with the library,
    // then the library is told its language, so operations holding the library can find it when
    // they write.
    LanguageLibrary()->SetLanguage(Language().get());
    Language()->RegisterSpecialOps();
}

} // namespace

void qv_GPUProgram_InstallLanguageHook()
{
    // Nothing is built at this point; the display layer receives the function to call.
    qv_Display_SetProgramLanguageHook(BuildLanguage);
}

void qv_GPUProgram_DestroyLanguage()
{
    // The language goes first because its operations hold pointers to the library; operations
    // obtained through SpecialOp end here too.
    Language().reset();
    LanguageLibrary().reset();
}

// The HLSL/Cg text of a clump's graph: names, result types and structures, signatures, headers,
// bodies, instance calls, connections and constant literals, and the whole clump.
#include "engine/scene/GPUProgram.h"

#include <charconv>
#include <cstdlib>
#include <sstream>

namespace QV {

namespace {

// TYPE_OF links resolve through the graph; a cycle of them ends here rather than in the stack.
constexpr int kMaxTypeDepth = 64;

// Declared ahead because the two resolvers call each other: an input takes its type from the
// output that feeds it, and that output may in turn be typed by an input of its own instance.
bool OutputType(const GPUProgramOpInstance& instance, const std::string& output, std::string& out, int depth);

// Goes one connection back. The depth rises only when the walk moves to another instance, so a
// chain of TYPE_OF links costs one level per instance.
bool InputType(const GPUProgramOpInstance& instance, const std::string& input, std::string& out, int depth)
{
    // An input with no connection has no type (a missing connection is not followed).
    const GPUProgramConnection* c = instance.FindConnection(input);
    if (!c || !c->source) return false;
    // With a source instance the socket is an output of that instance; without one it is an input
    // of the surrounding clump, where the type is declared and the walk ends.
    if (c->sourceInstance) return OutputType(*c->sourceInstance, c->source->name, out, depth + 1);
    return HLSL_and_CG_GPUProgramLanguage::ResolveClumpInputType(c->source->name, c->clump, out);
}

// A plain type is copied whole, while "TYPE_OF a" gives the type of whatever feeds input a of the
// same instance. The result string is written only on success, so the caller's text survives a
// failed lookup.
bool OutputType(const GPUProgramOpInstance& instance, const std::string& output, std::string& out, int depth)
{
    // Depths 0 to 64 are resolved and 65 gives up, so links that loop back end as "no type" and
    // the callers fail in the ordinary way.
    if (depth > kMaxTypeDepth || !instance.operation) return false;
    const GPUProgramLinkSocket* socket = instance.operation->FindOutput(output);
    if (!socket) return false;
    size_t pos = 0;
    // The position moves past the first word here, so the second call below goes on from there and
    // reads the input's name.
    if (GPUProgramNextWord(socket->type, pos) != "TYPE_OF") {
        out = socket->type;
        return true;
    }
    const std::string_view input = GPUProgramNextWord(socket->type, pos);
    if (input.empty()) return false;
    return InputType(instance, std::string(input), out, depth);
}

// The result type of such an operation depends on what is connected to it, which is why
// GetResultTypeName needs an instance for it.
bool IsTwoInput(const IGPUProgramOperation& op)
{
    return dynamic_cast<const HLSL_and_CG_GPUProgram_2InputSpecialOp*>(&op) != nullptr;
}

// Null stands for a kind without a literal word. Both constant writers test for it before they
// build any text and return the message of KindError instead.
const char* KindWord(int kind)
{
    switch (kind) {
    case GPU_VALUE_FLOAT: return "float";
    case GPU_VALUE_DOUBLE: return "double";
    case GPU_VALUE_INT: return "int";
    case GPU_VALUE_BOOL: return "bool";
    default: return nullptr;
    }
}

const char* KindError(int kind)
{
    return kind == GPU_VALUE_INVALID ? "Constant info does not contain a valid type"
                                     : "Constant info contains an unknown type";
}

// One value of the kind from the stream, as it is written in a literal; false when none reads.
bool ReadValue(std::istream& in, int kind, std::string& out)
{
    std::string word;
    if (!(in >> word)) return false;
    if (kind == GPU_VALUE_FLOAT || kind == GPU_VALUE_DOUBLE) {
        // Copied as written, once it reads as a number.
        double v = 0.0;
        // The number in v serves only as a test. from_chars does not depend on the locale, and
        // copying the word keeps its digits as written: 0.10 stays 0.10.
        const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), v);
        if (error != std::errc() || end == word.data()) return false;
        out = word;
        return true;
    }
    long long v = 0;
    // from_chars accepts a leading minus but no plus, so a plus is stepped over: "+5" reads as 5.
    // A number too large for long long is refused by the error test below.
    const char* begin = word.data() + (word[0] == '+' ? 1 : 0);
    const auto [end, error] = std::from_chars(begin, word.data() + word.size(), v);
    if (error != std::errc() || end == begin) return false;
    // A bool is written as 1 for any non-zero integer. Integers are printed back from the parsed
    // value, so "007" becomes 7.
    out = kind == GPU_VALUE_BOOL ? (v != 0 ? "1" : "0") : std::to_string(v);
    return true;
}

} // namespace

// ---- names ----------------------------------------------------------------------------------------

std::string HLSL_and_CG_GPUProgramLanguage::GetFunctionName(const IGPUProgramOperation& operation)
{
    // The identifier keeps clumps of the same name apart: a clump named blend with identifier 7
    // gives op_blend_7. Special operations go by their name alone.
    std::string text = "op_" + operation.GetName();
    if (!operation.IsSpecial()) text += "_" + std::to_string(operation.clumpId);
    return text;
}

// The instance's number separates several uses of one operation: number 2 of op_blend_7 gives
// op_blend_7_instance_2. With no operation only "_instance_2" is left.
std::string HLSL_and_CG_GPUProgramLanguage::GetInstanceName(const GPUProgramOpInstance& instance)
{
    return (instance.operation ? GetFunctionName(*instance.operation) : std::string()) + "_instance_" +
           std::to_string(instance.number);
}

// Names the variable that holds a call's result. WriteFunctionBody declares it and the connections
// read it, so both have to take the name from here or the written code would refer to an
// undeclared variable.
std::string HLSL_and_CG_GPUProgramLanguage::GetInstanceResultName(const GPUProgramOpInstance& instance)
{
    return GetInstanceName(instance) + "_result";
}

// Uses the operation's plain name, without "op_" or identifier: text "base" for instance 2 of
// blend gives blend_2_base.
std::string HLSL_and_CG_GPUProgramLanguage::MakeInstanceSocketName(const std::string& text,
                                                                   const GPUProgramOpInstance& instance)
{
    return (instance.operation ? instance.operation->GetName() : std::string()) + "_" +
           std::to_string(instance.number) + "_" + text;
}

// ---- types ----------------------------------------------------------------------------------------

bool HLSL_and_CG_GPUProgramLanguage::ResolveClumpInputType(const std::string& socketName, const GPUProgramClump* clump,
                                                           std::string& out)
{
    if (!clump) return false;
    const GPUProgramLinkSocket* socket = clump->FindInput(socketName);
    if (!socket) return false;
    out = socket->type;
    return true;
}

bool HLSL_and_CG_GPUProgramLanguage::ResolveOutputType(const GPUProgramOpInstance& instance, const std::string& output,
                                                       std::string& out)
{
    return OutputType(instance, output, out, 0);
}

bool HLSL_and_CG_GPUProgramLanguage::ResolveInputType(const GPUProgramOpInstance& instance, const std::string& input,
                                                      std::string& out)
{
    return InputType(instance, input, out, 0);
}

bool HLSL_and_CG_GPUProgramLanguage::GetResultTypeName(const IGPUProgramOperation& operation,
                                                       const GPUProgramOpInstance* instance, std::string& out)
{
    // A texture lookup has a fixed type, so it is answered first and needs no instance.
    if (dynamic_cast<const GPUProgramTextureLookup*>(&operation)) {
        out = "float4";
        return true;
    }
    // Resolved for each instance through its output named "result". Without an instance this
    // fails, and WriteResultStruct and WriteFunctionSignature then return empty text.
    if (IsTwoInput(operation)) {
        std::string description;
        if (!instance || !ResolveOutputType(*instance, "result", description)) return false;
        const std::unique_ptr<IGPUProgramDataType> type = CreateDataType(description);
        if (!type) return false;
        out = type->GetTypeName();
        return true;
    }
    // The remaining operations return a structure, which lets a clump have several outputs:
    // op_blend_7 gives op_blend_7_resultStruct. The declaration, the signature and the variables
    // in a body all get the name here, so they agree.
    out = GetFunctionName(operation) + "_resultStruct";
    return true;
}

// ---- connections and calls ------------------------------------------------------------------------

std::string HLSL_and_CG_GPUProgramLanguage::WriteConnectionSource(const GPUProgramOpInstance*,
                                                                  const GPUProgramConnection& connection)
{
    const std::string socket = connection.source ? connection.source->name : std::string();
    // An output of another instance is reached through that instance's result variable. Otherwise
    // the source is an input of the clump being written, and its bare name is the function's
    // parameter.
    if (connection.sourceInstance) return GetInstanceResultName(*connection.sourceInstance) + "." + socket;
    return socket;
}

std::string HLSL_and_CG_GPUProgramLanguage::WriteConnectionAssignment(const std::string& target,
                                                                      const GPUProgramConnection& connection)
{
    const std::string prefix = connection.source ? GetSocketVariablePrefix(*connection.source) : std::string();
    return target + "." + connection.destinationSwizzle + " = " + prefix + "." + connection.sourceSwizzle;
}

bool HLSL_and_CG_GPUProgramLanguage::WriteInstanceCall(const GPUProgramOpInstance& instance, std::string& out)
{
    if (!instance.operation) return false;
    // A special operation supplies its own expression. It is asked first because the test below
    // accepts clumps only and fails for every other kind.
    if (auto* special = dynamic_cast<GPUProgramSpecialOp*>(instance.operation)) {
        return special->WriteExpression(instance, out);
    }
    if (!dynamic_cast<const GPUProgramClump*>(instance.operation)) return false;
    std::string text = GetFunctionName(*instance.operation) + "(";
    const auto& inputs = instance.operation->inputs;
    // Arguments have to stand in the order in which WriteFunctionSignature declares the
    // parameters. Each input therefore searches the connections for the one that ends at its
    // socket, and the order in which connections were made does not matter.
    for (size_t i = 0; i < inputs.size(); ++i) {
        for (const auto& c : instance.connections) {
            if (c->destination != inputs[i]) continue;
            text += WriteConnectionSource(&instance, *c);
            if (!c->sourceSwizzle.empty()) text += "." + c->sourceSwizzle;
        }
        if (i + 1 < inputs.size()) text += ", ";
    }
    out = text + ")";
    return true;
}

// ---- declarations ---------------------------------------------------------------------------------

std::string HLSL_and_CG_GPUProgramLanguage::WriteResultStruct(const IGPUProgramOperation& operation)
{
    std::string name;
    if (!GetResultTypeName(operation, nullptr, name)) return {};
    std::string text = "struct " + name + "\n" + "{" + "\n";
    for (const GPUProgramLinkSocket* socket : operation.outputs) {
        // A member whose type names nothing is written with its description, for the compiler to
        // report, rather than left out or crashed on.
        const std::unique_ptr<IGPUProgramDataType> type = CreateDataType(socket->type);
        text += "\t" + (type ? type->DeclareVariable(socket->name) : socket->type + " " + socket->name) + ";" + "\n";
    }
    return text + "};";
}

std::string HLSL_and_CG_GPUProgramLanguage::WriteFunctionSignature(const IGPUProgramOperation& operation)
{
    std::string name;
    if (!GetResultTypeName(operation, nullptr, name)) return {};
    std::string text = name + " " + GetFunctionName(operation) + "(";
    for (size_t i = 0; i < operation.inputs.size(); ++i) {
        const GPUProgramLinkSocket* socket = operation.inputs[i];
        const std::unique_ptr<IGPUProgramDataType> type = CreateDataType(socket->type);
        text += type ? type->DeclareVariable(socket->name) : socket->type + " " + socket->name;
        if (i + 1 < operation.inputs.size()) text += ", ";
    }
    return text + ")";
}

std::string HLSL_and_CG_GPUProgramLanguage::WriteFunctionHeader(const IGPUProgramOperation& operation)
{
    return WriteFunctionSignature(operation) + "\n" + "{";
}

// Writes one variable per instance, then fills Out from the output connections. Instances are
// written in the order of the clump's list and HLSL wants a variable declared before its use, so
// an instance must stand after those whose results it reads.
bool HLSL_and_CG_GPUProgramLanguage::WriteFunctionBody(const GPUProgramClump& clump, std::string& out)
{
    std::string text = "\t// Declare an instance of the output structure that will be filled with values and returned.";
    text += "\n";
    std::string resultType;
    if (!GetResultTypeName(clump, nullptr, resultType)) return false;
    text += "\t" + resultType + " Out;" + "\n" + "\n";
    for (size_t i = 0; i < clump.instances.size(); ++i) {
        const GPUProgramOpInstance& instance = *clump.instances[i];
        std::string type;
        // The instance is handed over so that a two-input operation can resolve its type from its
        // connections; one type that cannot be resolved fails the whole body.
        if (!instance.operation || !GetResultTypeName(*instance.operation, &instance, type)) return false;
        std::string call;
        if (!WriteInstanceCall(instance, call)) {
            out.clear();
            return false;
        }
        text.append("\t").append(type).append(" ").append(GetInstanceResultName(instance)).append(" = ").append(call);
        text += ';';
        // A line break is added only when another line follows. The output assignments below end
        // their own lines.
        if (i + 1 < clump.instances.size() || !clump.outputConnections.empty()) text += "\n";
    }
    for (size_t i = 0; i < clump.outputConnections.size(); ++i) {
        const GPUProgramConnection& c = *clump.outputConnections[i];
        // Both sides may carry a swizzle. Output colour fed by the colour of instance 0 of
        // op_blend_7, with xyz on both sides, gives "Out.colour.xyz =
        // op_blend_7_instance_0_result.colour.xyz;".
        text += "\tOut." + (c.destination ? c.destination->name : std::string());
        if (!c.destinationSwizzle.empty()) text += "." + c.destinationSwizzle;
        text += " = ";
        const std::string socket = c.source ? c.source->name : std::string();
        if (c.sourceInstance) {
            text += GetInstanceResultName(*c.sourceInstance);
            // A special operation's result is a plain value, a clump's a structure.
            if (!c.sourceInstance->operation || !c.sourceInstance->operation->IsSpecial()) text += "." + socket;
        } else {
            text += socket;
        }
        if (!c.sourceSwizzle.empty()) text += "." + c.sourceSwizzle;
        text += ";\n";
        if (i + 1 < clump.outputConnections.size()) text += "\n";
    }
    text += "\n";
    text += "\t// return the output structure.";
    text += "\n\treturn Out;";
    out = std::move(text);
    return true;
}

// The structure comes before the function because the header names it as the return type. The text
// is emptied at the start and again when the body fails, so a caller never receives half a clump.
bool IGPUProgramLanguage::WriteClump(const GPUProgramClump& clump, std::string& out)
{
    out.clear();
    out += GetCommentOpen() + "\n";
    out += "\tDeclare both the structure that the result will be stored and the clump its self\n";
    out += GetCommentClose() + "\n";
    out += WriteResultStruct(clump) + "\n";
    if (!clump.comment.empty()) {
        out += GetCommentOpen();
        size_t from = 0;
        // Puts a tab before each line of the comment. A comment that ends in a line feed produces
        // a last line holding just the tab.
        for (;;) {
            const size_t lf = clump.comment.find('\n', from);
            out += "\t" + clump.comment.substr(from, lf == std::string::npos ? std::string::npos : lf - from);
            if (lf == std::string::npos) break;
            out += "\n";
            from = lf + 1;
        }
        out += GetCommentClose() + "\n";
    }
    out += WriteFunctionHeader(clump) + "\n";
    std::string body;
    if (!WriteFunctionBody(clump, body)) {
        out.clear();
        return false;
    }
    out += body + "\n" + GetFunctionClose() + "\n";
    return true;
}

// ---- constants ------------------------------------------------------------------------------------

std::string HLSL_and_CG_GPUProgramLanguage::WriteConstant(const GPUProgramConstant& constant)
{
    // One row takes the vector form, which covers single values too; other row counts are written
    // as a matrix of row vectors.
    if (constant.rows == 1) return WriteVectorConstant(constant.values, constant.kind, constant.components);
    return WriteMatrixConstant(constant.kind, constant.components, constant.rows, constant.values);
}

// Three floats from "1 0.5 2" give float3(1, 0.5, 2), and a single one gives float(1) with no
// digit after the word. On failure the returned text is a message in place of the literal, so
// callers get no separate sign of an error.
std::string HLSL_and_CG_GPUProgramLanguage::WriteVectorConstant(const std::string& values, int kind, int n)
{
    const char* word = KindWord(kind);
    if (!word) return KindError(kind);
    std::string text = word;
    if (n >= 2) text += std::to_string(n);
    text += "(";
    std::istringstream in(values);
    for (int i = 0; i < n; ++i) {
        std::string value;
        if (!ReadValue(in, kind, value)) return "invalid data found in values string";
        text += value;
        if (i + 1 < n) text += ", ";
    }
    return text + ")";
}

// Two components and two rows from "1 0 0 1" give "float2x2( float2(1, 0), float2(0, 1) )".
std::string HLSL_and_CG_GPUProgramLanguage::WriteMatrixConstant(int kind, int n, int rows, const std::string& values)
{
    const char* word = KindWord(kind);
    if (!word) return KindError(kind);
    std::string text = std::string(word) + std::to_string(n) + "x" + std::to_string(rows) + "( ";
    std::istringstream in(values);
    for (int r = 0; r < rows; ++r) {
        std::string row;
        // All rows draw from the one stream, so the values run on from row to row. Reading them
        // here first means that a list that is too short returns one message for the whole matrix,
        // not a message buried inside a row.
        for (int i = 0; i < n; ++i) {
            std::string value;
            if (!ReadValue(in, kind, value)) return "Invalid constant values string found";
            row += " " + value;
        }
        text += WriteVectorConstant(row, kind, n);
        if (r + 1 < rows) text += ", ";
    }
    return text + " )";
}

} // namespace QV

// The shader-program language: type descriptions, the special operations' texts, text assembly of
// clumps and constants, and clump elements read from XML.
#include "engine/scene/GPUProgram.h"

#include "engine/data/XmlTree.h"
#include "engine/scene/GPUProgramClumpFile.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace QV;

namespace {

// Gives each test a library and a language that point at each other, with the special operations
// already registered. The helpers build the graph by hand: sockets go into a clump, operations
// become instances, and connections join a source socket to a destination socket. The raw pointers
// they return stay owned by the clump or instance that took the object.
class GPUProgramTest : public ::testing::Test {
protected:
    GPUProgramTest() : library(nullptr), language(&library)
    {
        // The library is constructed with a null language because the language member does not
        // exist yet at that point, so the link back is made here. Registration is a separate step:
        // a newly built language holds no operations.
        library.SetLanguage(&language);
        language.RegisterSpecialOps();
    }
    IGPUProgramOperation* Op(const char* key) { return language.SpecialOp(key); }
    // A connection into an instance's input from a clump input (or a constant), or from another
    // instance's output.
    static GPUProgramConnection* Feed(GPUProgramOpInstance& to, const char* input, GPUProgramLinkSocket* source,
                                      GPUProgramClump* clump, GPUProgramOpInstance* from = nullptr)
    {
        auto c = std::make_unique<GPUProgramConnection>();
        // The destination is a socket of the operation, which is shared by every instance of it.
        // What makes the connection belong to one instance is the list it is added to.
        c->destination = to.operation->FindInput(input);
        c->source = source;
        // Null means that the source is a clump input or a constant. For another instance's output
        // the instance has to be named too, because the socket alone does not tell which use of
        // the operation is meant.
        c->sourceInstance = from;
        c->clump = clump;
        return to.AddConnection(std::move(c));
    }
    static GPUProgramLinkSocket* In(GPUProgramClump& clump, const char* name, const char* type)
    {
        // The constructor takes the type before the name, the reverse of this helper's parameters.
        // Both are strings, so a swap would compile.
        return clump.AddInput(std::make_unique<GPUProgramLinkSocket>(&clump, type, name, false, false));
    }
    static GPUProgramLinkSocket* Out(GPUProgramClump& clump, const char* name, const char* type)
    {
        return clump.AddOutput(std::make_unique<GPUProgramLinkSocket>(&clump, type, name, false, false));
    }
    static GPUProgramConnection* ToOutput(GPUProgramClump& clump, const char* output, GPUProgramOpInstance* from,
                                          const char* swizzle = "")
    {
        auto c = std::make_unique<GPUProgramConnection>();
        // Outputs are looked up by name, so the clump must already have been given this one
        // through Out.
        c->destination = clump.FindOutput(output);
        // This suits the special operations, whose single output is called "result". When the
        // source is a clump instance with other output names, the caller has to set the source
        // afterwards, as BodiesStructuresAndWholeClumps does.
        c->source = from->operation->FindOutput("result");
        c->sourceInstance = from;
        c->sourceSwizzle = swizzle;
        c->clump = &clump;
        return clump.AddOutputConnection(std::move(c));
    }

    // Declared before the language so that it is constructed first and destroyed last; the
    // language holds its address.
    GPUProgramClumpLibrary library;
    HLSL_and_CG_GPUProgramLanguage language;
};

TEST_F(GPUProgramTest, TypeDescriptionsAndNames)
{
    // One number makes a vector and two make a matrix, each from 1 to 4, so 5, 0 and -1 give no
    // type. A leading 1 is kept: "FLOAT 1 2" is float1x2. A word that is not a number is passed
    // over, as in "FLOAT normal", and a texture ignores its number. Base names are matched in
    // capitals, while extra spaces do no harm.
    const struct {
        const char* description;
        const char* name; // null: no type
    } cases[] = {
        {"FLOAT", "float"},
        {"FLOAT 3", "float3"},
        {"FLOAT 4 4", "float4x4"},
        {"FLOAT 1 2", "float1x2"},
        {"FLOAT 5", nullptr},
        {"HALF 2 0", nullptr},
        {"float 3", nullptr},
        {"TEXTURE 9", "texture"},
        {"FLOAT normal", "float"},
        {"SAMPLER", "sampler"},
        {"HALF 2", "half2"},
        {"INT 4", "int4"},
        {"BOOL 3 3", "bool3x3"},
        {"", nullptr},
        {"ANY", nullptr},
        {"  INT  2  ", "int2"},
        {"FLOAT 0", nullptr},
        {"FLOAT -1", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.description);
        const std::unique_ptr<IGPUProgramDataType> type = language.CreateDataType(c.description);
        if (!c.name) {
            // A rejected description gives a null pointer, so the loop must move on before the
            // type is used.
            EXPECT_EQ(type, nullptr);
            continue;
        }
        ASSERT_NE(type, nullptr);
        EXPECT_EQ(type->GetTypeName(), c.name);
    }
    EXPECT_EQ(language.CreateDataType("FLOAT 3")->DeclareVariable("normal"), "float3 normal");
    EXPECT_EQ(HLSL_and_CG_TypeFloat().BaseName(), std::string("float"));
    EXPECT_EQ(HLSL_and_CG_TypeHalf().GetTypeName(), "half");
    EXPECT_EQ(HLSL_and_CG_TypeInt().GetTypeName(), "int");
    EXPECT_EQ(HLSL_and_CG_TypeBool().GetTypeName(), "bool");
    EXPECT_EQ(HLSL_and_CG_TypeSampler().GetTypeName(), "sampler");
    EXPECT_EQ(HLSL_and_CG_TypeTexture().GetTypeName(), "texture");
}

TEST_F(GPUProgramTest, TheTwelveSpecialOperationsWriteTheirTexts)
{
    GPUProgramClump clump(&library);
    clump.name = "sample";
    GPUProgramLinkSocket* a = In(clump, "a", "FLOAT 3");
    GPUProgramLinkSocket* b = In(clump, "b", "FLOAT 3");
    GPUProgramLinkSocket* s = In(clump, "s", "SAMPLER");
    GPUProgramLinkSocket* uv = In(clump, "uv", "FLOAT 2");
    const struct {
        const char* key;
        const char* name;
        const char* text; // fed a and b (one input: a); lookups fed s and uv
    } cases[] = {
        {"*add*", "add", "a + b"},
        {"*sub*", "subtract", "a - b"},
        {"*mul*", "multiply", "a * b"},
        {"*div*", "divide", "a / b"},
        {"*add_equals*", "add_equals", " += a"},
        {"*sub_equals*", "minus_equals", " -= a"},
        {"*mul_equals*", "multiply_equals", " *= a"},
        {"*div_equals*", "divide_equals", " /= a"},
        {"*texture_lookup_1d*", "texture_lookup_1d", "tex1D( s, uv )"},
        {"*texture_lookup_2d*", "texture_lookup_2d", "tex2D( s, uv )"},
        {"*texture_lookup_3d*", "texture_lookup_3d", "tex3D( s, uv )"},
        {"*texture_lookup_cube*", "texture_lookup_cube", "texCUBE( s, uv )"},
    };
    EXPECT_EQ(language.SpecialOpCount(), 12u);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        // WriteExpression is called through the special operation's class, hence the cast. The
        // assertion after it stops the test before a missing key or a wrong class is dereferenced.
        auto* op = dynamic_cast<GPUProgramSpecialOp*>(Op(c.key));
        ASSERT_NE(op, nullptr);
        EXPECT_EQ(op->GetName(), c.name);
        EXPECT_TRUE(op->IsSpecial());
        EXPECT_EQ(op->clumpId, 0);
        ASSERT_EQ(op->outputs.size(), 1u);
        EXPECT_EQ(op->outputs[0]->name, "result");
        EXPECT_EQ(op->outputs[0]->optional, 1);
        GPUProgramOpInstance instance;
        instance.operation = op;
        // Nine inputs mark a texture lookup; the other operations here have one or two.
        if (op->inputs.size() == 9) {
            Feed(instance, "sampler", s, &clump);
            Feed(instance, "tex_coords", uv, &clump);
        } else {
            // The first input's name is taken from the operation because it differs: "lhs" for the
            // two-operand forms, "val" for the compound assignments.
            Feed(instance, op->inputs[0]->name.c_str(), a, &clump);
            if (op->inputs.size() == 2) Feed(instance, "rhs", b, &clump);
        }
        for (const GPUProgramLinkSocket* in : op->inputs) EXPECT_EQ(in->input, 1);
        // The starting text shows that a successful call replaces the string instead of appending
        // to it.
        std::string text = "unchanged";
        EXPECT_TRUE(op->WriteExpression(instance, text));
        EXPECT_EQ(text, c.text);
    }
    // Inputs and output types as they are made.
    const IGPUProgramOperation* add = Op("*add*");
    EXPECT_EQ(add->inputs[0]->name, "lhs");
    EXPECT_EQ(add->inputs[1]->name, "rhs");
    // TYPE_OF makes the result follow whatever is connected to the named input. GetResultTypeName
    // resolves it for a given instance, so the same operation can yield float2 in one place and
    // float3 in another.
    EXPECT_EQ(add->outputs[0]->type, "TYPE_OF lhs");
    EXPECT_EQ(Op("*mul_equals*")->outputs[0]->type, "TYPE_OF val");
    std::string inputs;
    // A question mark is added for an optional input. "texture" is not marked optional, yet the
    // lookups above were written with nothing connected to it: the expression needs just the
    // sampler and the coordinates.
    for (const GPUProgramLinkSocket* in : Op("*texture_lookup_2d*")->inputs)
        inputs += in->name + (in->optional ? "?" : "") + " ";
    EXPECT_EQ(inputs, "sampler texture tex_coords offset? bias? comparison? ddx? ddy? level? ");
    // Built directly with an operator text and no name of its own, the operation answers with the
    // base class's placeholder.
    EXPECT_EQ(HLSL_and_CG_GPUProgram_2InputSpecialOp(&library, " + ").GetName(),
              "You need to implement the special op get name function");
}

TEST_F(GPUProgramTest, OperandOrderRegistrationAndLookupForms)
{
    GPUProgramClump clump(&library);
    GPUProgramLinkSocket* x = In(clump, "x", "FLOAT 2");
    GPUProgramLinkSocket* y = In(clump, "y", "FLOAT 2");
    // "rhs" listed first: "lhs" is still written first; an instance source is its result member.
    GPUProgramOpInstance first;
    first.operation = Op("*add*");
    GPUProgramOpInstance sub;
    sub.operation = Op("*sub*");
    Feed(sub, "rhs", y, &clump);
    Feed(sub, "lhs", first.operation->FindOutput("result"), &clump, &first);
    std::string text;
    ASSERT_TRUE(static_cast<GPUProgramSpecialOp*>(sub.operation)->WriteExpression(sub, text));
    EXPECT_EQ(text, "op_add_instance_0_result.result - y");
    // A constant source writes its literal.
    GPUProgramConstant half(GPU_VALUE_FLOAT, 2, 1, "0.5 0.25");
    GPUProgramOpInstance mul;
    mul.operation = Op("*mul*");
    Feed(mul, "lhs", x, &clump);
    Feed(mul, "rhs", &half, &clump);
    ASSERT_TRUE(static_cast<GPUProgramSpecialOp*>(mul.operation)->WriteExpression(mul, text));
    EXPECT_EQ(text, "x * float2(0.5, 0.25)");

    // Registering again replaces what each key held.
    IGPUProgramOperation* before = Op("*add*");
    // The name is copied out beforehand because the call below replaces the operation behind the
    // key. From then on the old pointer is not followed, and the new operation is compared by
    // name.
    const std::string beforeName = before->GetName();
    language.RegisterSpecialOps();
    EXPECT_NE(Op("*add*"), nullptr);
    EXPECT_EQ(Op("*add*")->GetName(), beforeName);
    EXPECT_EQ(language.SpecialOpCount(), 12u);

    // The lookup rules, first match deciding. S: sampler, C: coordinates.
    GPUProgramLinkSocket* s = In(clump, "S", "SAMPLER");
    GPUProgramLinkSocket* c = In(clump, "C", "FLOAT 2");
    GPUProgramLinkSocket* v = In(clump, "V", "FLOAT");
    // Sampler and coordinates are both required. A level is considered before an offset: together
    // they give tex2Dlod with the offset dropped, while an offset alone is refused. Level and bias
    // pack the coordinates into a float4 with the value last, so the 1D form pads with two zeros
    // and the 2D form with one; the 3D level and cube bias cases are refused. Gradients need ddx
    // and ddy together, and the projective flag is refused.
    const struct {
        const char* key;
        std::vector<const char*> inputs;
        uint32_t flags;
        const char* text; // null: false
    } cases[] = {
        {"*texture_lookup_2d*", {"sampler"}, 0, nullptr},
        {"*texture_lookup_2d*", {"tex_coords"}, 0, nullptr},
        {"*texture_lookup_2d*", {"sampler", "tex_coords", "offset"}, 0, nullptr},
        {"*texture_lookup_2d*", {"sampler", "tex_coords", "comparison"}, 0, nullptr},
        {"*texture_lookup_2d*", {"sampler", "tex_coords", "level", "offset"}, 0, "tex2Dlod( S, float4( C, 0.0, V ) )"},
        {"*texture_lookup_1d*", {"sampler", "tex_coords", "level"}, 0, "tex1Dlod( S, float4( C, 0.0, 0.0, V ) )"},
        {"*texture_lookup_2d*", {"sampler", "tex_coords", "bias"}, 0, "tex2Dbias( S, float4( C, 0.0, V ) )"},
        {"*texture_lookup_3d*", {"sampler", "tex_coords", "level"}, 0, nullptr},
        {"*texture_lookup_cube*", {"sampler", "tex_coords", "bias"}, 0, nullptr},
        {"*texture_lookup_2d*", {"sampler", "tex_coords", "ddx", "ddy"}, 0, "tex2Dgrad( S, C, V, V )"},
        {"*texture_lookup_2d*", {"sampler", "tex_coords", "ddx"}, 0, nullptr},
        {"*texture_lookup_2d*", {"sampler", "tex_coords", "ddy"}, 0, nullptr},
        {"*texture_lookup_2d*", {"sampler", "tex_coords"}, GPU_INSTANCE_PROJECTIVE, nullptr},
        {"*texture_lookup_cube*", {"sampler", "tex_coords", "texture"}, 0, "texCUBE( S, C )"},
    };
    for (const auto& k : cases) {
        GPUProgramOpInstance lookup;
        lookup.operation = Op(k.key);
        lookup.flags = k.flags;
        std::string trace = k.key;
        for (const char* in : k.inputs) {
            trace += std::string(" ") + in;
            // Every input besides the sampler and the coordinates gets the scalar V, which is why
            // it stands for level, bias and both gradients in the expected texts.
            Feed(lookup, in, std::strcmp(in, "sampler") == 0 ? s : std::strcmp(in, "tex_coords") == 0 ? c
                                                                                                      : v,
                 &clump);
        }
        SCOPED_TRACE(trace);
        // A refused lookup must leave the caller's string as it was.
        std::string out = "unchanged";
        EXPECT_EQ(static_cast<GPUProgramSpecialOp*>(lookup.operation)->WriteExpression(lookup, out), k.text != nullptr);
        EXPECT_EQ(out, k.text ? k.text : "unchanged");
    }
}

TEST_F(GPUProgramTest, NamesAndResultTypes)
{
    GPUProgramClump clump(&library);
    clump.name = "shade";
    clump.clumpId = 3;
    // A clump's function name ends in its id, so clumps that share a name stay apart. The special
    // operations have id 0 and get no number.
    EXPECT_EQ(language.GetFunctionName(clump), "op_shade_3");
    EXPECT_EQ(language.GetFunctionName(*Op("*sub*")), "op_subtract");
    EXPECT_EQ(language.GetFunctionName(*Op("*texture_lookup_2d*")), "op_texture_lookup_2d");

    GPUProgramLinkSocket* uv = In(clump, "uv", "FLOAT 2");
    GPUProgramOpInstance* add = clump.AddInstance(Op("*add*"), 0);
    Feed(*add, "lhs", uv, &clump);
    Feed(*add, "rhs", uv, &clump);
    EXPECT_EQ(language.GetInstanceName(*add), "op_add_instance_0");
    EXPECT_EQ(language.GetInstanceResultName(*add), "op_add_instance_0_result");
    // The socket form leaves out both the op_ prefix and the word "instance" that the two names
    // above contain.
    EXPECT_EQ(language.MakeInstanceSocketName("lhs", *add), "add_0_lhs");

    std::string type = "unchanged";
    // The type of an addition depends on what feeds "lhs", and without an instance there are no
    // connections to follow. The call fails and leaves the string alone.
    EXPECT_FALSE(language.GetResultTypeName(*Op("*add*"), nullptr, type));
    EXPECT_EQ(type, "unchanged");
    ASSERT_TRUE(language.GetResultTypeName(*Op("*add*"), add, type));
    EXPECT_EQ(type, "float2");
    // Down a chain of instances to the clump input that starts it.
    GPUProgramOpInstance* mul = clump.AddInstance(Op("*mul*"), 1);
    Feed(*mul, "lhs", add->operation->FindOutput("result"), &clump, add);
    Feed(*mul, "rhs", uv, &clump);
    ASSERT_TRUE(language.GetResultTypeName(*Op("*mul*"), mul, type));
    EXPECT_EQ(type, "float2");
    // A lookup has a fixed result type, so no instance is needed.
    EXPECT_TRUE(language.GetResultTypeName(*Op("*texture_lookup_cube*"), nullptr, type));
    EXPECT_EQ(type, "float4");
    // The compound assignments are answered with a structure name even without an instance, unlike
    // the plain addition above.
    EXPECT_TRUE(language.GetResultTypeName(*Op("*add_equals*"), nullptr, type));
    EXPECT_EQ(type, "op_add_equals_resultStruct");
    EXPECT_TRUE(language.GetResultTypeName(clump, nullptr, type));
    EXPECT_EQ(type, "op_shade_3_resultStruct");

    // An unconnected TYPE_OF input, and a cycle of TYPE_OF links, give no type rather than a crash.
    GPUProgramOpInstance* lonely = clump.AddInstance(Op("*div*"), 2);
    // The marker is set once for the two failures that follow and checked after the second, so
    // neither may write to it.
    type = "unchanged";
    EXPECT_FALSE(language.GetResultTypeName(*Op("*div*"), lonely, type));
    GPUProgramOpInstance* loop = clump.AddInstance(Op("*sub*"), 3);
    // The instance feeds its own "lhs", the shortest possible cycle: resolving TYPE_OF lhs leads
    // straight back to the same question.
    Feed(*loop, "lhs", loop->operation->FindOutput("result"), &clump, loop);
    EXPECT_FALSE(language.GetResultTypeName(*Op("*sub*"), loop, type));
    EXPECT_EQ(type, "unchanged");
    // A description that names no type.
    GPUProgramLinkSocket* odd = In(clump, "odd", "VECTOR 3");
    GPUProgramOpInstance* bad = clump.AddInstance(Op("*add*"), 4);
    Feed(*bad, "lhs", odd, &clump);
    EXPECT_FALSE(language.GetResultTypeName(*Op("*add*"), bad, type));

    GPUProgramConnection assign;
    assign.destinationSwizzle = "xy";
    assign.sourceSwizzle = "zw";
    assign.source = uv;
    EXPECT_EQ(language.WriteConnectionAssignment("Out", assign), "Out.xy = .zw");
    EXPECT_EQ(language.GetProgramPrologue(clump), "");
    EXPECT_FALSE(language.QueryCapability());
}

TEST_F(GPUProgramTest, BodiesStructuresAndWholeClumps)
{
    GPUProgramClump clump(&library);
    clump.name = "tint";
    clump.clumpId = 7;
    GPUProgramLinkSocket* base = In(clump, "base", "FLOAT 3");
    GPUProgramLinkSocket* amount = In(clump, "amount", "FLOAT 3");
    GPUProgramOpInstance* add = clump.AddInstance(Op("*add*"), 0);
    Feed(*add, "lhs", base, &clump);
    Feed(*add, "rhs", amount, &clump);
    // This instance has the number 0 like the addition. Their result variables still differ,
    // because the operation's name is part of them: op_add_instance_0_result and
    // op_multiply_instance_0_result.
    GPUProgramOpInstance* mul = clump.AddInstance(Op("*mul*"), 0);
    Feed(*mul, "lhs", base, &clump);
    Feed(*mul, "rhs", amount, &clump);

    // Without output connections the last instance line has no line feed of its own.
    std::string body;
    // The clump has no outputs yet, but the body still declares and returns the structure. The
    // float3 in front of each result comes from "base" by way of TYPE_OF lhs.
    ASSERT_TRUE(language.WriteFunctionBody(clump, body));
    EXPECT_EQ(body, "\t// Declare an instance of the output structure that will be filled with values and returned.\n"
                    "\top_tint_7_resultStruct Out;\n\n"
                    "\tfloat3 op_add_instance_0_result = base + amount;\n"
                    "\tfloat3 op_multiply_instance_0_result = base * amount;"
                    "\n\t// return the output structure.\n\treturn Out;");

    // The order of these calls is the order of the members in the result structure. They must come
    // before the ToOutput calls, which find the outputs by name.
    Out(clump, "sum", "FLOAT 3");
    Out(clump, "scaled", "FLOAT 4");
    ToOutput(clump, "sum", add);
    // The product is a float3 and the output a float4, so the swizzle repeats x to supply the
    // fourth component.
    ToOutput(clump, "scaled", mul, "xyzx");
    // The line break shows that a further comment line gets its own tab inside the generated
    // comment block.
    clump.comment = "Adds and scales.\nTwo outputs.";
    std::string text;
    ASSERT_TRUE(language.WriteClump(clump, text));
    EXPECT_EQ(text, "/*\n\tDeclare both the structure that the result will be stored and the clump its self\n*/\n"
                    "struct op_tint_7_resultStruct\n{\n\tfloat3 sum;\n\tfloat4 scaled;\n};\n"
                    "/*\tAdds and scales.\n\tTwo outputs.*/\n"
                    "op_tint_7_resultStruct op_tint_7(float3 base, float3 amount)\n{\n"
                    "\t// Declare an instance of the output structure that will be filled with values and returned.\n"
                    "\top_tint_7_resultStruct Out;\n\n"
                    "\tfloat3 op_add_instance_0_result = base + amount;\n"
                    "\tfloat3 op_multiply_instance_0_result = base * amount;\n"
                    "\tOut.sum = op_add_instance_0_result;\n\n"
                    "\tOut.scaled = op_multiply_instance_0_result.xyzx;\n"
                    "\n\t// return the output structure.\n\treturn Out;\n}\n");

    // A clump instance inside another clump: its call lists every input's sources in order.
    GPUProgramClump outer(&library);
    outer.name = "outer";
    outer.clumpId = 9;
    GPUProgramLinkSocket* colour = In(outer, "colour", "FLOAT 4");
    Out(outer, "result", "FLOAT 3");
    // A clump is itself an operation and can be instanced in another clump. Only its address is
    // handed over, so the inner clump must outlive its use in the outer one.
    GPUProgramOpInstance* call = outer.AddInstance(&clump, 2);
    // The inputs are connected in reverse on purpose: the arguments must follow the clump's own
    // input order, base and then amount. The swizzles cut the float4 colour down to three
    // components and differ, so a mix-up would show.
    Feed(*call, "amount", colour, &outer)->sourceSwizzle = "xyz";
    Feed(*call, "base", colour, &outer)->sourceSwizzle = "zyx";
    std::string written;
    ASSERT_TRUE(language.WriteInstanceCall(*call, written));
    EXPECT_EQ(written, "op_tint_7(colour.zyx, colour.xyz)");
    ToOutput(outer, "result", call);
    // ToOutput looked for an output called "result", which this clump lacks, so the source is
    // pointed at "sum" here. For a clump instance the output becomes a member of the returned
    // structure, hence the .sum in the text below.
    outer.outputConnections[0]->source = clump.FindOutput("sum");
    ASSERT_TRUE(language.WriteFunctionBody(outer, body));
    EXPECT_NE(body.find("\top_tint_7_resultStruct op_tint_7_instance_2_result = op_tint_7(colour.zyx, colour.xyz);\n"
                        "\tOut.result = op_tint_7_instance_2_result.sum;\n"),
              std::string::npos)
        << body;

    // An instance whose call cannot be written drops the whole function.
    GPUProgramOpInstance* lookup = clump.AddInstance(Op("*texture_lookup_2d*"), 0);
    // With a sampler but no coordinates the lookup cannot be written, which is enough to fail a
    // clump whose other instances are fine.
    Feed(*lookup, "sampler", base, &clump);
    // On failure the text is emptied, not left alone as WriteExpression and GetResultTypeName
    // leave theirs. A caller therefore loses whatever the string held before.
    text = "before";
    EXPECT_FALSE(language.WriteClump(clump, text));
    EXPECT_EQ(text, "");
    body = "before";
    EXPECT_FALSE(language.WriteFunctionBody(clump, body));
    EXPECT_EQ(body, "");
}

TEST_F(GPUProgramTest, ConstantLiterals)
{
    // Errors come back as the text itself, so a caller cannot tell them from a literal by a return
    // code. Numbers keep their spelling (3e2 stays 3e2), but a bool turns any nonzero value into
    // 1. With several rows the values are split by component count: "1 0 0 1 2 0" as 2 by 3 gives
    // (1, 0), (0, 1), (1, 0). Too few values are reported with a different message for one row
    // than for several.
    const struct {
        int kind, components, rows;
        const char* values;
        const char* text;
    } cases[] = {
        {GPU_VALUE_BOOL, 2, 1, "5 0", "bool2(1, 0)"},
        {GPU_VALUE_BOOL, 2, 1, "5 zero", "invalid data found in values string"},
        {GPU_VALUE_FLOAT, 3, 1, "1.5 -2 3e2", "float3(1.5, -2, 3e2)"},
        {GPU_VALUE_DOUBLE, 1, 1, "0.125", "double(0.125)"},
        {GPU_VALUE_INT, 1, 1, " 42 ", "int(42)"},
        {GPU_VALUE_INT, 2, 1, "7", "invalid data found in values string"},
        {GPU_VALUE_INVALID, 2, 1, "1 2", "Constant info does not contain a valid type"},
        {GPU_VALUE_UNKNOWN, 2, 1, "1 2", "Constant info contains an unknown type"},
        {9, 2, 1, "1 2", "Constant info contains an unknown type"},
        {GPU_VALUE_FLOAT, 2, 2, "1 2\n3 4", "float2x2( float2(1, 2), float2(3, 4) )"},
        {GPU_VALUE_BOOL, 2, 3, "1 0 0 1 2 0", "bool2x3( bool2(1, 0), bool2(0, 1), bool2(1, 0) )"},
        {GPU_VALUE_INT, 2, 2, "1 2 3", "Invalid constant values string found"},
        {GPU_VALUE_INVALID, 2, 2, "1 2 3 4", "Constant info does not contain a valid type"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.values);
        EXPECT_EQ(language.WriteConstant(GPUProgramConstant(c.kind, c.components, c.rows, c.values)), c.text);
    }
}

// ---- clump elements ----------------------------------------------------------------------------------

class ClumpFileTest : public GPUProgramTest {
protected:
    qvXmlNode* Parse(const std::string& xml)
    {
        // The XML is parsed from memory; the file name is just a label handed to the parser.
        qvXmlTree* tree = qv_XmlTree_Parse(xml.data(), xml.size(), "clumps.xml");
        // The library has to hold the document, because ReadClumpElement refuses an element when
        // its clump's library has none. The returned root points into this tree.
        library.SetDocument(tree);
        return qv_XmlTree_Root(tree);
    }
};

TEST_F(ClumpFileTest, AWholeElementFillsTheClump)
{
    // The children are deliberately out of order, with code and an output ahead of the name, since
    // they are found by element name. The id has spaces around it, and the Optional element counts
    // by being present, whatever its text says.
    qvXmlNode* root = Parse("<Clump><Code>x</Code><Output><Name>colour</Name><Type>FLOAT 4</Type></Output>"
                            "<Name>blend</Name><Comment>Two\nlines</Comment><ClumpID> 12 </ClumpID>"
                            "<Input><Name>first</Name><Type>FLOAT 3</Type></Input>"
                            "<Input><Optional>no matter</Optional><Name>second</Name><Type>SAMPLER</Type></Input>"
                            "<Output><Name>alpha</Name></Output></Clump>");
    GPUProgramClump clump(&library);
    ASSERT_TRUE(ReadClumpElement(clump, root));
    EXPECT_EQ(clump.name, "blend");
    EXPECT_EQ(clump.comment, "Two\nlines");
    EXPECT_EQ(clump.clumpId, 12);
    ASSERT_EQ(clump.inputs.size(), 2u);
    EXPECT_EQ(clump.inputs[0]->name, "first");
    EXPECT_EQ(clump.inputs[0]->type, "FLOAT 3");
    EXPECT_EQ(clump.inputs[0]->optional, 0);
    EXPECT_EQ(clump.inputs[1]->name, "second");
    EXPECT_EQ(clump.inputs[1]->optional, 1);
    // Sockets read for a clump have this flag at 0, whereas the inputs of the special operations
    // have it at 1.
    EXPECT_EQ(clump.inputs[1]->input, 0);
    EXPECT_EQ(clump.inputs[1]->owner, &clump);
    ASSERT_EQ(clump.outputs.size(), 2u);
    EXPECT_EQ(clump.outputs[0]->name, "colour");
    // An output without a Type element is accepted and keeps an empty type.
    EXPECT_EQ(clump.outputs[1]->type, "");
    // What is recorded is the Clump element itself, not its Code child.
    EXPECT_EQ(clump.codeElement, root);
    EXPECT_EQ(language.GetFunctionName(clump), "op_blend_12");
}

TEST_F(ClumpFileTest, IncompleteElementsSayNoAndKeepWhatWasSet)
{
    const std::string input = "<Input><Name>in</Name><Type>FLOAT</Type></Input>";
    const std::string output = "<Output><Name>out</Name><Type>FLOAT</Type></Output>";
    // The cases pin down the reading order: name, inputs and id come first, then outputs and code.
    // A bad input therefore leaves the id at 0 although a valid ClumpID is present, while a
    // missing output or missing code is noticed after the id 4 has been stored.
    const struct {
        const char* what;
        std::string body;
        bool idSet; // the identifier was read before the failure
    } cases[] = {
        {"id 0", "<Name>c</Name><ClumpID>0</ClumpID>" + output + "<Code/>", false},
        {"id -4", "<Name>c</Name><ClumpID>-4</ClumpID>" + output + "<Code/>", false},
        {"id word", "<Name>c</Name><ClumpID>four</ClumpID>" + output + "<Code/>", false},
        {"no id", "<Name>c</Name>" + output + "<Code/>", false},
        {"no name", "<ClumpID>4</ClumpID>" + output + "<Code/>", false},
        {"empty input name", "<Name>c</Name>" + input + "<Input><Name></Name></Input><ClumpID>4</ClumpID>" + output + "<Code/>",
         false},
        {"no output", "<Name>c</Name>" + input + "<ClumpID>4</ClumpID><Code/>", true},
        {"no code", "<Name>c</Name>" + input + "<ClumpID>4</ClumpID>" + output, true},
        {"empty output name", "<Name>c</Name>" + input + "<ClumpID>4</ClumpID><Output><Type>FLOAT</Type></Output><Code/>",
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        qvXmlNode* root = Parse("<Clump>" + c.body + "</Clump>");
        ASSERT_NE(root, nullptr);
        GPUProgramClump clump(&library);
        EXPECT_FALSE(ReadClumpElement(clump, root));
        EXPECT_EQ(clump.clumpId, c.idSet ? 4 : 0);
        if (c.idSet) {
            EXPECT_EQ(clump.name, "c");
            EXPECT_EQ(clump.inputs.size(), 1u);
        }
        // The element is recorded on success alone, so a null here marks a clump that was not
        // fully read, even if its name and id are set.
        EXPECT_EQ(clump.codeElement, nullptr);
    }
    // No document, no element.
    GPUProgramClump clump(&library);
    qvXmlNode* root = Parse("<Clump><Name>c</Name><ClumpID>1</ClumpID>" + output + "<Code/></Clump>");
    EXPECT_FALSE(ReadClumpElement(clump, nullptr));
    GPUProgramClumpLibrary empty;
    GPUProgramClump orphan(&empty);
    // The element is a complete one, as the last line proves; it is refused because this clump's
    // library holds no document.
    EXPECT_FALSE(ReadClumpElement(orphan, root));
    EXPECT_TRUE(ReadClumpElement(clump, root));
}

TEST_F(ClumpFileTest, LongTextsAreCutAndFilesReadInOrder)
{
    // One character more than the 1023 that are kept.
    const std::string longName(1024, 'n');
    // The input name holds an accented letter as the two UTF-8 bytes C3 A9, which the reader turns
    // into the single byte E9. The middle clump has an unreadable id and must be skipped without
    // stopping the one after it.
    const std::string xml = "<GPUProgramClumps>"
                            "<Clump><Name>" +
                            longName + "</Name><ClumpID>1</ClumpID>"
                                       "<Input><Name>\xC3\xA9t\xC3\xA9</Name><Type>FLOAT 2</Type></Input>"
                                       "<Output><Name>o</Name><Type>FLOAT</Type></Output><Code/></Clump>"
                                       "<Clump><Name>broken</Name><ClumpID>x</ClumpID></Clump>"
                                       "<Clump><Name>last</Name><ClumpID>2</ClumpID><Output><Name>o</Name></Output><Code/></Clump>"
                                       "</GPUProgramClumps>";
    Parse(xml);
    std::vector<std::unique_ptr<GPUProgramClump>> clumps = qv_GPUProgram_ReadClumps(library);
    ASSERT_EQ(clumps.size(), 2u);
    EXPECT_EQ(clumps[0]->name, std::string(1023, 'n'));
    EXPECT_EQ(clumps[0]->inputs[0]->name, "\xE9t\xE9"); // below 255: kept as its one byte
    EXPECT_EQ(clumps[1]->name, "last");

    const std::string path = ::testing::TempDir() + "clumps_test.xml";
    // Binary mode writes the bytes unchanged, so the file holds exactly the text parsed above.
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(xml.data(), 1, xml.size(), f);
    std::fclose(f);
    // A second library, so that the result comes from the file and not from the document the
    // fixture's library already holds.
    GPUProgramClumpLibrary fromFile(&language);
    ASSERT_TRUE(qv_GPUProgram_LoadClumpFile(fromFile, path.c_str()));
    EXPECT_EQ(qv_GPUProgram_ReadClumps(fromFile).size(), 2u);
    EXPECT_FALSE(qv_GPUProgram_LoadClumpFile(fromFile, (path + ".missing").c_str()));
    EXPECT_NE(fromFile.Document(), nullptr); // the document held before stays
    std::remove(path.c_str());
}

// Two clumps of one id would write two functions of one name: the second is refused, the first
// keeps the id, and the clumps after it still read.
TEST_F(ClumpFileTest, ASecondClumpOfTheSameIdIsRefused)
{
    const std::string output = "<Output><Name>o</Name><Type>FLOAT</Type></Output><Code>x</Code>";
    // "shadow" has a name of its own, so the id alone decides the refusal. The last element writes
    // its id as " 5 ", which must still count as 5: ids are compared after they are read as
    // numbers.
    Parse("<GPUProgramClumps>"
          "<Clump><Name>first</Name><ClumpID>5</ClumpID>" +
          output + "</Clump>"
                   "<Clump><Name>shadow</Name><ClumpID>5</ClumpID>" +
          output + "</Clump>"
                   "<Clump><Name>other</Name><ClumpID>6</ClumpID>" +
          output + "</Clump>"
                   "<Clump><Name>first</Name><ClumpID> 5 </ClumpID>" +
          output + "</Clump>"
                   "</GPUProgramClumps>");
    const std::vector<std::unique_ptr<GPUProgramClump>> clumps = qv_GPUProgram_ReadClumps(library);
    ASSERT_EQ(clumps.size(), 2u);
    EXPECT_EQ(clumps[0]->name, "first");
    EXPECT_EQ(clumps[0]->clumpId, 5);
    EXPECT_EQ(clumps[1]->name, "other");
    EXPECT_EQ(language.GetFunctionName(*clumps[0]), "op_first_5");
}

TEST(GPUProgramLanguage, OneLanguageAtATimeThroughTheSingleton)
{
    // This holds only if whatever ran earlier in the process has destroyed its language.
    EXPECT_EQ(IGPUProgramLanguage::Instance(), nullptr);
    {
        // The block sets the lifetime: constructing a language makes it the instance, and leaving
        // the block destroys it, before its library, and clears the instance again.
        GPUProgramClumpLibrary library;
        HLSL_and_CG_GPUProgramLanguage language(&library);
        EXPECT_EQ(IGPUProgramLanguage::Instance(), &language);
        // Construction registers nothing; the operations arrive with RegisterSpecialOps.
        EXPECT_EQ(language.SpecialOpCount(), 0u);
    }
    EXPECT_EQ(IGPUProgramLanguage::Instance(), nullptr);
}

} // namespace

// Shader programs assembled from a graph of typed operations. An operation exposes named link
// sockets (inputs and outputs, each with a type description such as "FLOAT 3", or "TYPE_OF lhs":
// the type of whatever feeds that input). Operations are the built-in special operations
// (arithmetic, assignment modifiers, texture lookups) or clumps: user functions read from clump
// elements (GPUProgramClumpFile.h) whose inner instances are wired to each other and to the
// clump's sockets by connections. The language turns a clump into HLSL/Cg text (WriteClump);
// the text rules live in GPUProgramText.cpp.
//
// The display builds the language once, with its clump library, at its first device set-up
// (qv_GPUProgram_InstallLanguageHook), and registers the special operations once. Main thread
// only; the generator keeps no locks.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct qvXmlTree;

namespace QV {

// One process-wide instance of T: the constructor sets the pointer, the destructor clears it.
template <class T>
class Singleton {
public:
    // The instance is a T only once its constructor has run: the cast waits for the caller.
    static T* Instance() { return static_cast<T*>(s_instance); }

protected:
    Singleton() { s_instance = this; }
    ~Singleton()
    {
        if (s_instance == this) s_instance = nullptr;
    }
    Singleton(const Singleton&) = delete;
    Singleton& operator=(const Singleton&) = delete;

private:
    static inline Singleton* s_instance = nullptr;
};

class IGPUProgramLanguage;
class IGPUProgramOperation;
class GPUProgramClump;
class GPUProgramOpInstance;
class GPUProgramConnection;

// What every operation the language makes shares: the language, and the XML document clump
// elements are read from (empty until one is given; the library owns it).
class GPUProgramClumpLibrary {
public:
    explicit GPUProgramClumpLibrary(IGPUProgramLanguage* language = nullptr) : m_language(language) {}
    ~GPUProgramClumpLibrary();
    GPUProgramClumpLibrary(const GPUProgramClumpLibrary&) = delete;
    GPUProgramClumpLibrary& operator=(const GPUProgramClumpLibrary&) = delete;

    IGPUProgramLanguage* Language() const { return m_language; }
    void SetLanguage(IGPUProgramLanguage* language) { m_language = language; }
    qvXmlTree* Document() const { return m_document; }
    // Takes the document; the one held before is freed.
    void SetDocument(qvXmlTree* document);

private:
    IGPUProgramLanguage* m_language = nullptr;
    qvXmlTree* m_document = nullptr;
};

class IShaderChunk {
public:
    explicit IShaderChunk(GPUProgramClumpLibrary* library) : library(library) {}
    virtual ~IShaderChunk() = default;
    IShaderChunk(const IShaderChunk&) = delete;
    IShaderChunk& operator=(const IShaderChunk&) = delete;
    virtual std::string GetName() const { return name; }
    virtual bool IsSpecial() const = 0;
    virtual void Prepare() {}

    GPUProgramClumpLibrary* library = nullptr; // not owned
    std::string comment;
    std::string name;
};

class GPUProgramLinkSocket {
public:
    GPUProgramLinkSocket(IGPUProgramOperation* owner, std::string type, std::string name, bool input, bool optional)
        : owner(owner), type(std::move(type)), name(std::move(name)), input(input), optional(optional)
    {
    }
    virtual ~GPUProgramLinkSocket() = default;
    virtual void Prepare() {}

    IGPUProgramOperation* owner = nullptr;
    std::string type; // a type description, or "TYPE_OF" and an input's name
    std::string name;
    uint8_t input = 0;
    uint8_t optional = 0;
};

enum GPUProgramValueKind : int {
    GPU_VALUE_INVALID = -1,
    GPU_VALUE_UNKNOWN = 0,
    GPU_VALUE_FLOAT = 1,
    GPU_VALUE_DOUBLE = 2,
    GPU_VALUE_INT = 3,
    GPU_VALUE_BOOL = 4,
};

// A literal source: components per row x rows values, row after row, separated by white space.
class GPUProgramConstant : public GPUProgramLinkSocket {
public:
    GPUProgramConstant(int kind, int components, int rows, std::string values)
        : GPUProgramLinkSocket(nullptr, "", "", false, false), components(components), rows(rows), values(std::move(values)), kind(kind)
    {
    }
    int components = 1;
    int rows = 1;
    std::string values;
    int kind = GPU_VALUE_UNKNOWN;
};

class IGPUProgramOperation : public IShaderChunk {
public:
    using IShaderChunk::IShaderChunk;
    ~IGPUProgramOperation() override;

    // The socket, owned from now on, at the end of the list.
    GPUProgramLinkSocket* AddInput(std::unique_ptr<GPUProgramLinkSocket> socket);
    GPUProgramLinkSocket* AddOutput(std::unique_ptr<GPUProgramLinkSocket> socket);
    GPUProgramLinkSocket* FindInput(const std::string& socketName) const;
    GPUProgramLinkSocket* FindOutput(const std::string& socketName) const;

    int clumpId = 0; // 0 for special operations
    std::vector<GPUProgramLinkSocket*> inputs;
    std::vector<GPUProgramLinkSocket*> outputs;
};

// A connection feeds a destination socket (an input of an instance, or an output of the clump)
// from a source socket: an output of a source instance, or, without one, an input of the
// enclosing clump or a constant.
class GPUProgramConnection {
public:
    std::string sourceSwizzle;
    GPUProgramLinkSocket* source = nullptr;
    GPUProgramOpInstance* sourceInstance = nullptr;
    std::string destinationSwizzle;
    GPUProgramLinkSocket* destination = nullptr;
    GPUProgramClump* clump = nullptr;
};

enum : uint32_t { GPU_INSTANCE_PROJECTIVE = 0x1 };

class GPUProgramOpInstance {
public:
    // The first connection whose destination socket has that name, or none.
    GPUProgramConnection* FindConnection(const std::string& socketName) const;
    GPUProgramConnection* AddConnection(std::unique_ptr<GPUProgramConnection> connection);

    IGPUProgramOperation* operation = nullptr;
    std::vector<std::unique_ptr<GPUProgramConnection>> connections;
    int number = 0;
    uint32_t flags = 0;
};

class GPUProgramSpecialOp : public IGPUProgramOperation {
public:
    using IGPUProgramOperation::IGPUProgramOperation;
    bool IsSpecial() const override { return true; }
    // The expression of one instance; false (out unchanged) when it cannot be written.
    virtual bool WriteExpression(const GPUProgramOpInstance& instance, std::string& out) = 0;
    virtual void CreateSockets() = 0;
};

class HLSL_and_CG_GPUProgram_2InputSpecialOp : public GPUProgramSpecialOp {
public:
    HLSL_and_CG_GPUProgram_2InputSpecialOp(GPUProgramClumpLibrary* library, std::string op)
        : GPUProgramSpecialOp(library), operatorText(std::move(op))
    {
    }
    std::string GetName() const override { return "You need to implement the special op get name function"; }
    bool WriteExpression(const GPUProgramOpInstance& instance, std::string& out) override;
    void CreateSockets() override;

    std::string operatorText;
};

class HLSL_and_CG_GPUProgram_ModifierSpecialOp : public GPUProgramSpecialOp {
public:
    HLSL_and_CG_GPUProgram_ModifierSpecialOp(GPUProgramClumpLibrary* library, std::string op)
        : GPUProgramSpecialOp(library), operatorText(std::move(op))
    {
    }
    std::string GetName() const override { return "You need to implement the special op get name function"; }
    bool WriteExpression(const GPUProgramOpInstance& instance, std::string& out) override;
    void CreateSockets() override;

    std::string operatorText;
};

#define QV_GPU_SPECIAL_OP(Class, Base, Op, Name)                               \
    class Class final : public Base {                                          \
    public:                                                                    \
        explicit Class(GPUProgramClumpLibrary* library) : Base(library, Op) {} \
        std::string GetName() const override { return Name; }                  \
    };
QV_GPU_SPECIAL_OP(HLSL_and_CG_GPUProgramOpAdd, HLSL_and_CG_GPUProgram_2InputSpecialOp, " + ", "add")
QV_GPU_SPECIAL_OP(HLSL_and_CG_GPUProgramOpSub, HLSL_and_CG_GPUProgram_2InputSpecialOp, " - ", "subtract")
QV_GPU_SPECIAL_OP(HLSL_and_CG_GPUProgramOpMul, HLSL_and_CG_GPUProgram_2InputSpecialOp, " * ", "multiply")
QV_GPU_SPECIAL_OP(HLSL_and_CG_GPUProgramOpDiv, HLSL_and_CG_GPUProgram_2InputSpecialOp, " / ", "divide")
QV_GPU_SPECIAL_OP(HLSL_and_CG_GPUProgramOpAddEquals, HLSL_and_CG_GPUProgram_ModifierSpecialOp, " += ", "add_equals")
QV_GPU_SPECIAL_OP(HLSL_and_CG_GPUProgramOpSubEquals, HLSL_and_CG_GPUProgram_ModifierSpecialOp, " -= ", "minus_equals")
QV_GPU_SPECIAL_OP(HLSL_and_CG_GPUProgramOpMulEquals, HLSL_and_CG_GPUProgram_ModifierSpecialOp, " *= ",
                  "multiply_equals")
QV_GPU_SPECIAL_OP(HLSL_and_CG_GPUProgramOpDivEquals, HLSL_and_CG_GPUProgram_ModifierSpecialOp, " /= ",
                  "divide_equals")
#undef QV_GPU_SPECIAL_OP

enum GPUProgramLookupKind : int { GPU_LOOKUP_1D = 1,
                                  GPU_LOOKUP_2D = 2,
                                  GPU_LOOKUP_3D = 3,
                                  GPU_LOOKUP_CUBE = 4 };

class GPUProgramTextureLookup : public GPUProgramSpecialOp {
public:
    using GPUProgramSpecialOp::GPUProgramSpecialOp;
    int kind = GPU_LOOKUP_2D;
};

// Texture reads: plain, gradient, level and bias forms; the name ("texture_lookup_2d") is the
// chunk's name text, set from the kind when the language registers it.
class HLSL_and_CG_GPUProgramTextureLookup final : public GPUProgramTextureLookup {
public:
    using GPUProgramTextureLookup::GPUProgramTextureLookup;
    bool WriteExpression(const GPUProgramOpInstance& instance, std::string& out) override;
    void CreateSockets() override;
    static std::string NameOfKind(int kind);
};

// A user function: its inner instances, the connections that feed its outputs, and the XML
// element it was read from.
class GPUProgramClump : public IGPUProgramOperation {
public:
    using IGPUProgramOperation::IGPUProgramOperation;
    bool IsSpecial() const override { return false; }
    GPUProgramOpInstance* AddInstance(IGPUProgramOperation* operation, int number);
    GPUProgramConnection* AddOutputConnection(std::unique_ptr<GPUProgramConnection> connection);

    std::vector<std::unique_ptr<GPUProgramOpInstance>> instances;
    std::vector<std::unique_ptr<GPUProgramConnection>> outputConnections;
    const void* codeElement = nullptr; // the qvXmlNode of the clump element
};

class IGPUProgramDataType {
public:
    virtual ~IGPUProgramDataType() = default;
    virtual std::string GetTypeName() const = 0;
    virtual std::string Suffix() const { return {}; }
    virtual std::string DeclareVariable(const std::string& variable) const { return GetTypeName() + " " + variable; }
};

class IGPUProgramStandardDataType : public IGPUProgramDataType {
public:
    std::string GetTypeName() const override;
    virtual const char* BaseName() const = 0;
    int rows = 1;
    int columns = 1;
};

#define QV_GPU_TYPE(Class, Name)                               \
    class Class final : public IGPUProgramStandardDataType {   \
    public:                                                    \
        const char* BaseName() const override { return Name; } \
    };
QV_GPU_TYPE(HLSL_and_CG_TypeFloat, "float")
QV_GPU_TYPE(HLSL_and_CG_TypeHalf, "half")
QV_GPU_TYPE(HLSL_and_CG_TypeInt, "int")
QV_GPU_TYPE(HLSL_and_CG_TypeBool, "bool")
#undef QV_GPU_TYPE

class HLSL_and_CG_TypeSampler final : public IGPUProgramStandardDataType {
public:
    const char* BaseName() const override { return "sampler"; }
    std::string GetTypeName() const override { return BaseName(); }
};

class HLSL_and_CG_TypeTexture final : public IGPUProgramStandardDataType {
public:
    const char* BaseName() const override { return "texture"; }
    std::string GetTypeName() const override { return BaseName(); }
};

class IGPUProgramLanguage : public Singleton<IGPUProgramLanguage> {
public:
    IGPUProgramLanguage() = default;
    virtual ~IGPUProgramLanguage();

    virtual std::string GetProgramPrologue(const IGPUProgramOperation& operation) = 0;
    virtual std::string MakeInstanceSocketName(const std::string& text, const GPUProgramOpInstance& instance) = 0;
    virtual std::string WriteConnectionAssignment(const std::string& target, const GPUProgramConnection& connection) = 0;
    virtual std::string WriteConnectionSource(const GPUProgramOpInstance* instance,
                                              const GPUProgramConnection& connection) = 0;
    virtual std::string GetSocketVariablePrefix(const GPUProgramLinkSocket& socket) = 0;
    // A new type the caller owns, or none for a description that names no usable type.
    virtual std::unique_ptr<IGPUProgramDataType> CreateDataType(const std::string& description) = 0;
    virtual std::string WriteFunctionSignature(const IGPUProgramOperation& operation) = 0;
    virtual std::string WriteConstant(const GPUProgramConstant& constant) = 0;
    // The whole text of one clump: result structure, optional comment, header, body, close.
    virtual bool WriteClump(const GPUProgramClump& clump, std::string& out);
    virtual std::string GetCommentOpen() = 0;
    virtual std::string GetCommentClose() = 0;
    virtual std::string GetFunctionName(const IGPUProgramOperation& operation) = 0;
    virtual std::string GetInstanceName(const GPUProgramOpInstance& instance) = 0;
    virtual std::string GetInstanceResultName(const GPUProgramOpInstance& instance) = 0;
    virtual bool GetResultTypeName(const IGPUProgramOperation& operation, const GPUProgramOpInstance* instance,
                                   std::string& out) = 0;
    virtual std::string WriteFunctionHeader(const IGPUProgramOperation& operation) = 0;
    virtual bool WriteFunctionBody(const GPUProgramClump& clump, std::string& out) = 0;
    virtual std::string GetFunctionClose() = 0;
    virtual std::string WriteResultStruct(const IGPUProgramOperation& operation) = 0;
    virtual void RegisterSpecialOps() = 0;
    virtual bool QueryCapability() = 0;

    // The registered operation under a key such as "*add*", or none.
    IGPUProgramOperation* SpecialOp(const std::string& key) const;
    size_t SpecialOpCount() const { return m_specialOps.size(); }
    GPUProgramClumpLibrary* Library() const { return m_library; }
    void SetLibrary(GPUProgramClumpLibrary* library) { m_library = library; }

protected:
    void StoreSpecialOp(const std::string& key, std::unique_ptr<IGPUProgramOperation> operation);

private:
    std::map<std::string, std::unique_ptr<IGPUProgramOperation>> m_specialOps;
    GPUProgramClumpLibrary* m_library = nullptr;
};

class HLSL_and_CG_GPUProgramLanguage final : public IGPUProgramLanguage {
public:
    explicit HLSL_and_CG_GPUProgramLanguage(GPUProgramClumpLibrary* library = nullptr);

    std::string GetProgramPrologue(const IGPUProgramOperation&) override { return {}; }
    std::string MakeInstanceSocketName(const std::string& text, const GPUProgramOpInstance& instance) override;
    std::string WriteConnectionAssignment(const std::string& target, const GPUProgramConnection& connection) override;
    std::string WriteConnectionSource(const GPUProgramOpInstance* instance,
                                      const GPUProgramConnection& connection) override;
    std::string GetSocketVariablePrefix(const GPUProgramLinkSocket&) override { return {}; }
    std::unique_ptr<IGPUProgramDataType> CreateDataType(const std::string& description) override;
    std::string WriteFunctionSignature(const IGPUProgramOperation& operation) override;
    std::string WriteConstant(const GPUProgramConstant& constant) override;
    std::string GetCommentOpen() override { return "/*"; }
    std::string GetCommentClose() override { return "*/"; }
    std::string GetFunctionName(const IGPUProgramOperation& operation) override;
    std::string GetInstanceName(const GPUProgramOpInstance& instance) override;
    std::string GetInstanceResultName(const GPUProgramOpInstance& instance) override;
    bool GetResultTypeName(const IGPUProgramOperation& operation, const GPUProgramOpInstance* instance,
                           std::string& out) override;
    std::string WriteFunctionHeader(const IGPUProgramOperation& operation) override;
    bool WriteFunctionBody(const GPUProgramClump& clump, std::string& out) override;
    std::string GetFunctionClose() override { return "}"; }
    std::string WriteResultStruct(const IGPUProgramOperation& operation) override;
    void RegisterSpecialOps() override;
    bool QueryCapability() override { return false; }

    bool WriteInstanceCall(const GPUProgramOpInstance& instance, std::string& out);
    static std::string WriteVectorConstant(const std::string& values, int kind, int n);
    static std::string WriteMatrixConstant(int kind, int n, int rows, const std::string& values);
    // The type description on the clump's input of that name; false when it has none.
    static bool ResolveClumpInputType(const std::string& socketName, const GPUProgramClump* clump, std::string& out);
    // The type description of an instance's named output, through TYPE_OF links; false when an
    // output, input or connection on the way is missing.
    static bool ResolveOutputType(const GPUProgramOpInstance& instance, const std::string& output, std::string& out);
    // The type description that an instance's named input receives.
    static bool ResolveInputType(const GPUProgramOpInstance& instance, const std::string& input, std::string& out);
};

// The next word of a description (split at white space) from pos, which moves past it; empty at
// the end.
std::string_view GPUProgramNextWord(std::string_view text, size_t& pos);

} // namespace QV

// Installs the display's program-language hook: the first device set-up creates the language
// with its clump library and registers the special operations; later set-ups keep them.
void qv_GPUProgram_InstallLanguageHook();
// The language and library the hook made, freed (for the program's end and tests).
void qv_GPUProgram_DestroyLanguage();

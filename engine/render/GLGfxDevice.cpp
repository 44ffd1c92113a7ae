/*
 * Draws through OpenGL 3.3 core for callers that speak in Direct3D terms: render states, stream
 * sources, vertex declarations, locks on resources. The setters record what was asked in one
 * shared Impl, and many also send it to GL at once; a draw then runs PrepareDraw, which attaches
 * the targets, finds or links the program for the current shader pair, sends changed constants and
 * specifies the vertex attributes. Textures, surfaces and buffers hold a bare pointer to that Impl
 * and make a context current before GL work, so they have to be released before the device. The
 * thread that calls Create draws; one other thread may fill resources through a shared context,
 * and leaves a fence the drawing thread waits on.
 */
#include "engine/render/GLGfxDevice.h"

#include "engine/render/GLCalls.h"
#include "engine/render/ShaderCompiler.h"
#include "engine/system/Log.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <thread>

namespace QV {

// Fills the function pointers one by one through SDL and stops at the first one the driver lacks,
// whose name goes out through missing when the caller passed it. The name is a string literal, so
// the pointer stays good after the call. Create calls this with the new context already current.
bool GLCalls::Load(const char** missing)
{
// Expanded once for each entry of the function list. The two literals join at compile time, so the
// entry Clear is looked up as "glClear" and stored in the member Clear.
#define QV_GL_LOAD(type, name)                                        \
    name = reinterpret_cast<type>(SDL_GL_GetProcAddress("gl" #name)); \
    if (!name) {                                                      \
        if (missing) *missing = "gl" #name;                           \
        return false;                                                 \
    }
    QV_GL_FUNCTIONS(QV_GL_LOAD)
#undef QV_GL_LOAD
    return true;
}

namespace {

// The S3TC block formats belong to an extension, not to core GL, so their tokens are spelled out
// here. Create looks for that extension before CreateTexture will use them.
constexpr GLenum GL_COMPRESSED_RGBA_S3TC_DXT1 = 0x83F1;
constexpr GLenum GL_COMPRESSED_RGBA_S3TC_DXT3 = 0x83F2;
constexpr GLenum GL_COMPRESSED_RGBA_S3TC_DXT5 = 0x83F3;

// How one device format is stored and read in GL: internal names the storage on the GPU, format
// and type describe the bytes handed over or read back. A compressed format leaves those two at 0,
// since its blocks go through the compressed calls. The default swizzle passes the four channels
// straight on.
struct GLFormat {
    GLenum internal = 0, format = 0, type = 0;
    bool compressed = false;
    bool depth = false;
    bool stencil = false;
    GLint swizzle[4] = {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA};
    bool colourless = false; // the "NULL" target
};

// The GL form of each format we accept; a format missing here is refused by CheckDeviceFormat.
bool FormatOf(uint32_t format, GLFormat& f)
{
    // Callers may pass a structure used before, so it is blanked first: a case then sets just what
    // differs from the defaults, and a refused format leaves nothing old behind.
    f = {};
    switch (format) {
    // The name lists the channels from the high bits down, so in little-endian memory blue comes
    // first. Red at half alpha, 0x80FF0000, lies as the bytes 00 00 FF 80, which GL_BGRA reads as
    // blue 0, green 0, red 255, alpha 128.
    case FMT_A8R8G8B8: f.internal = GL_RGBA8, f.format = GL_BGRA, f.type = GL_UNSIGNED_BYTE; return true;
    // The bytes are laid out as in the format above, but the storage has no alpha: the fourth byte
    // is dropped and a shader reads alpha as 1.
    case FMT_X8R8G8B8: f.internal = GL_RGB8, f.format = GL_BGRA, f.type = GL_UNSIGNED_BYTE; return true;
    case FMT_A8B8G8R8: f.internal = GL_RGBA8, f.format = GL_RGBA, f.type = GL_UNSIGNED_BYTE; return true;
    case FMT_R8G8B8: f.internal = GL_RGB8, f.format = GL_BGR, f.type = GL_UNSIGNED_BYTE; return true;
    case FMT_R5G6B5: f.internal = GL_RGB8, f.format = GL_RGB, f.type = GL_UNSIGNED_SHORT_5_6_5; return true;
    // The REV types put the first component in the lowest bits. With GL_BGRA that is blue in bits
    // 0 to 4 and red in bits 10 to 14, so 0x7C00 is pure red.
    case FMT_X1R5G5B5: f.internal = GL_RGB5, f.format = GL_BGRA, f.type = GL_UNSIGNED_SHORT_1_5_5_5_REV; return true;
    case FMT_A1R5G5B5: f.internal = GL_RGB5_A1, f.format = GL_BGRA, f.type = GL_UNSIGNED_SHORT_1_5_5_5_REV; return true;
    case FMT_A4R4G4B4: f.internal = GL_RGBA4, f.format = GL_BGRA, f.type = GL_UNSIGNED_SHORT_4_4_4_4_REV; return true;
    case FMT_X4R4G4B4: f.internal = GL_RGB4, f.format = GL_BGRA, f.type = GL_UNSIGNED_SHORT_4_4_4_4_REV; return true;
    case FMT_R3G3B2: f.internal = GL_R3_G3_B2, f.format = GL_RGB, f.type = GL_UNSIGNED_BYTE_3_3_2; return true;
    case FMT_A2B10G10R10: f.internal = GL_RGB10_A2, f.format = GL_RGBA, f.type = GL_UNSIGNED_INT_2_10_10_10_REV; return true;
    case FMT_A8:
        f.internal = GL_R8, f.format = GL_RED, f.type = GL_UNSIGNED_BYTE;
        // GL core has no alpha-only format, so the byte is stored as red and moved at sampling: a
        // stored 255 reads as (0, 0, 0, 1).
        f.swizzle[0] = f.swizzle[1] = f.swizzle[2] = GL_ZERO, f.swizzle[3] = GL_RED;
        return true;
    case FMT_L8:
        f.internal = GL_R8, f.format = GL_RED, f.type = GL_UNSIGNED_BYTE;
        // Luminance is one red byte spread over the three colour channels with alpha fixed at 1: a
        // stored 255 reads as white.
        f.swizzle[0] = f.swizzle[1] = f.swizzle[2] = GL_RED, f.swizzle[3] = GL_ONE;
        return true;
    case FMT_A8L8:
        f.internal = GL_RG8, f.format = GL_RG, f.type = GL_UNSIGNED_BYTE;
        // The low byte is the luminance and the high byte the alpha. They land in red and green,
        // and the swizzle puts them back: the bytes FF 00 read as white with alpha 0.
        f.swizzle[0] = f.swizzle[1] = f.swizzle[2] = GL_RED, f.swizzle[3] = GL_GREEN;
        return true;
    case FMT_G16R16: f.internal = GL_RG16, f.format = GL_RG, f.type = GL_UNSIGNED_SHORT; return true;
    case FMT_A16B16G16R16: f.internal = GL_RGBA16, f.format = GL_RGBA, f.type = GL_UNSIGNED_SHORT; return true;
    case FMT_R16F: f.internal = GL_R16F, f.format = GL_RED, f.type = GL_HALF_FLOAT; return true;
    case FMT_G16R16F: f.internal = GL_RG16F, f.format = GL_RG, f.type = GL_HALF_FLOAT; return true;
    case FMT_A16B16G16R16F: f.internal = GL_RGBA16F, f.format = GL_RGBA, f.type = GL_HALF_FLOAT; return true;
    case FMT_R32F: f.internal = GL_R32F, f.format = GL_RED, f.type = GL_FLOAT; return true;
    case FMT_G32R32F: f.internal = GL_RG32F, f.format = GL_RG, f.type = GL_FLOAT; return true;
    case FMT_A32B32G32R32F: f.internal = GL_RGBA32F, f.format = GL_RGBA, f.type = GL_FLOAT; return true;
    case FMT_DXT1: f.internal = GL_COMPRESSED_RGBA_S3TC_DXT1, f.compressed = true; return true;
    // DXT2 has the block layout of DXT3, and DXT4 that of DXT5. They differ in whether the colours
    // were multiplied by alpha beforehand, which is a matter for blending and not for the decoder.
    case FMT_DXT2:
    case FMT_DXT3: f.internal = GL_COMPRESSED_RGBA_S3TC_DXT3, f.compressed = true; return true;
    case FMT_DXT4:
    case FMT_DXT5: f.internal = GL_COMPRESSED_RGBA_S3TC_DXT5, f.compressed = true; return true;
    case FMT_D16:
    case FMT_D16_LOCKABLE: f.internal = GL_DEPTH_COMPONENT16, f.format = GL_DEPTH_COMPONENT, f.type = GL_UNSIGNED_SHORT, f.depth = true; return true;
    case FMT_D32: f.internal = GL_DEPTH_COMPONENT32, f.format = GL_DEPTH_COMPONENT, f.type = GL_UNSIGNED_INT, f.depth = true; return true;
    case FMT_D32F_LOCKABLE: f.internal = GL_DEPTH_COMPONENT32F, f.format = GL_DEPTH_COMPONENT, f.type = GL_FLOAT, f.depth = true; return true;
    case FMT_D24S8:
    // D24X8 and INTZ share the storage of D24S8. The stencil flag is therefore set for them too,
    // and ResolveTargets attaches them at the combined depth and stencil point.
    case FMT_D24X8:
    case FMT_INTZ: f.internal = GL_DEPTH24_STENCIL8, f.format = GL_DEPTH_STENCIL, f.type = GL_UNSIGNED_INT_24_8, f.depth = f.stencil = true; return true;
    // Accepted without a GL form: internal, format and type stay 0. Whoever makes GL storage has
    // to test colourless first, as CreateTexture and CreateRenderTarget do.
    case FMT_NULL: f.colourless = true; return true;
    default: return false;
    }
}

GLenum Compare(uint32_t v)
{
    // Indexed by the comparison code itself: 2 gives GL_LESS and 7 gives GL_GEQUAL. Entry 0 covers
    // a state that was not set, and a code past the table compares as always, so a bad value
    // cannot read outside it.
    static const GLenum table[] = {GL_ALWAYS, GL_NEVER, GL_LESS, GL_EQUAL, GL_LEQUAL, GL_GREATER, GL_NOTEQUAL, GL_GEQUAL, GL_ALWAYS};
    return v < 9 ? table[v] : GL_ALWAYS;
}

GLenum BlendFactor(uint32_t v)
{
    // A factor without a case here becomes GL_ONE. Colour and alpha factors both come through this
    // one mapping.
    switch (v) {
    case BLEND_ZERO: return GL_ZERO;
    case BLEND_ONE: return GL_ONE;
    case BLEND_SRCCOLOR: return GL_SRC_COLOR;
    case BLEND_INVSRCCOLOR: return GL_ONE_MINUS_SRC_COLOR;
    case BLEND_SRCALPHA: return GL_SRC_ALPHA;
    case BLEND_INVSRCALPHA: return GL_ONE_MINUS_SRC_ALPHA;
    case BLEND_DESTALPHA: return GL_DST_ALPHA;
    case BLEND_INVDESTALPHA: return GL_ONE_MINUS_DST_ALPHA;
    case BLEND_DESTCOLOR: return GL_DST_COLOR;
    case BLEND_INVDESTCOLOR: return GL_ONE_MINUS_DST_COLOR;
    case BLEND_SRCALPHASAT: return GL_SRC_ALPHA_SATURATE;
    case BLEND_BLENDFACTOR: return GL_CONSTANT_COLOR;
    case BLEND_INVBLENDFACTOR: return GL_ONE_MINUS_CONSTANT_COLOR;
    default: return GL_ONE;
    }
}

GLenum BlendOp(uint32_t v)
{
    switch (v) {
    case BLENDOP_SUBTRACT: return GL_FUNC_SUBTRACT;
    case BLENDOP_REVSUBTRACT: return GL_FUNC_REVERSE_SUBTRACT;
    case BLENDOP_MIN: return GL_MIN;
    case BLENDOP_MAX: return GL_MAX;
    default: return GL_FUNC_ADD;
    }
}

GLenum StencilOp(uint32_t v)
{
    // Indexed by the operation code. Codes 4 and 5 stop at the ends of the stencil range, while 7
    // and 8 wrap around; 0 and codes past the table keep the value.
    static const GLenum table[] = {GL_KEEP, GL_KEEP, GL_ZERO, GL_REPLACE, GL_INCR, GL_DECR, GL_INVERT, GL_INCR_WRAP, GL_DECR_WRAP};
    return v < 9 ? table[v] : GL_KEEP;
}

GLenum Address(uint32_t v)
{
    // A mode without a case repeats. Mirror-once is served by clamping to the edge texel.
    switch (v) {
    case TADDRESS_MIRROR: return GL_MIRRORED_REPEAT;
    case TADDRESS_CLAMP: return GL_CLAMP_TO_EDGE;
    case TADDRESS_BORDER: return GL_CLAMP_TO_BORDER;
    case TADDRESS_MIRRORONCE: return GL_CLAMP_TO_EDGE;
    default: return GL_REPEAT;
    }
}

float U32ToFloat(uint32_t v)
{
    // Float states arrive as the bits of a float in a 32-bit integer, so the bits are copied
    // rather than the number converted: 0x3F800000 becomes 1.0. Going through memcpy also keeps to
    // the language's aliasing rules.
    float f;
    std::memcpy(&f, &v, 4);
    return f;
}

// Thread-local because a context is current per thread: the loader thread must not take the
// drawing thread's value for its own. It is compared with the Impl pointer in Ensure, which then
// costs no driver call when nothing has to change.
thread_local void* t_current = nullptr; // the device whose context this thread has current

} // namespace

// ---- implementation state ---------------------------------------------------------------------

class GLTexture;
class GLSurface;
class GLBuffer;
class GLIndexBuffer;

// One linked pair of shaders, with what PrepareDraw needs to feed it. A location of -1 means the
// linked program has no such uniform, and the sending code skips it. GL keeps uniform values per
// program, so what was last sent is remembered here and not in the device.
struct Program {
    GLuint name = 0;
    bool failed = false;
    GLint vsC = -1, psC = -1, psB = -1, pixelOffset = -1, clipPlane = -1, alphaTest = -1;
    int vsCount = 0, psCount = 0;
    // Ties a GL attribute location to the usage and index of the vertex element that feeds it.
    // BindAttributes looks the pair up in the current layout, so one program works with several
    // layouts.
    struct Attr {
        GLint location;
        uint8_t usage, index;
    };
    std::vector<Attr> attributes;
    // The versions start at a value the device's counters, which begin at 1, do not hold, so the
    // first draw with a new program sends its constants.
    uint64_t vsVersion = ~0ull, psVersion = ~0ull, boolVersion = ~0ull;
    float sentOffset[4] = {-1, -1, -1, -1}, sentClip[4] = {-1, -1, -1, -1}, sentAlpha[4] = {-1, -1, -1, -1};
};

// The buffer is a bare pointer. GLBuffer's destructor clears the slots that still name it, which
// is what keeps the pointer good.
struct Stream {
    GLBuffer* buffer = nullptr;
    uint32_t offset = 0, stride = 0;
};

// The id, not the address, identifies a shader in the program map. Ids are handed out once, so a
// new shader allocated where an old one lay cannot pick up the old one's programs.
struct GLShaderObject : GfxShader {
    uint64_t id = 0;
};

struct GLDeclaration : GfxVertexDeclaration {
    uint64_t id = 0; // unique for the device's life: a new declaration at an old address differs
};

// The state shared by the device and the resources it makes. Resource destructors call Ensure and
// GL through it, so it has to be alive when the last of them goes.
struct GLGfxDevice::Impl {
    GLCalls gl;
    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr;
    SDL_GLContext loaderContext = nullptr;
    // The thread that ran Create. It alone uses the main context, the vertex array and the
    // framebuffer objects' drawing state; OnDrawThread compares against it.
    std::thread::id drawThread;
    // A default id means no loader thread has shown up yet. The first other thread to call Ensure
    // is written in, and stays the loader for the life of the device.
    std::thread::id loaderThread;
    std::mutex loaderMutex;
    std::string renderer;
    std::string driverIdentity; // "vendor | renderer | version"
    int maxSamples = 0;
    // Whether the driver takes S3TC (DXT) blocks; without it, block files are decoded on the CPU.
    bool s3tc = false;
    uint32_t vendorId = 0, deviceId = 0;
    // fbo holds the attachments of the current targets and stays bound for drawing. readFbo is
    // borrowed for read-backs and blit sources, resolveFbo for blit destinations, so that neither
    // disturbs the attachments set up in fbo.
    GLuint vao = 0, fbo = 0, readFbo = 0, resolveFbo = 0;
    // One sampler object for each texture unit, bound once in Create. A bound sampler overrides
    // the texture's own filtering and addressing, so sampler states stay with the unit when
    // another texture is set on it.
    GLuint samplers[16] = {};
    // Each sampler's minification and mip filters as last set: GL takes both in one mode.
    uint32_t minFilter[16] = {TEXF_POINT, TEXF_POINT, TEXF_POINT, TEXF_POINT, TEXF_POINT, TEXF_POINT, TEXF_POINT, TEXF_POINT,
                              TEXF_POINT, TEXF_POINT, TEXF_POINT, TEXF_POINT, TEXF_POINT, TEXF_POINT, TEXF_POINT, TEXF_POINT};
    // 0 stands for no mipmapping: SetSamplerState then picks a GL mode that reads the largest
    // level alone.
    uint32_t mipFilter[16] = {};
    // Each sampler's level-of-detail bias and smallest level as asked, and the texture detail
    // they are shifted by (SetTextureDetail).
    float lodBias[16] = {}, minLod[16] = {};
    int textureDetail = 1;
    // Combines what was asked for with the detail setting. At detail 0 the smallest permitted
    // level goes up by one, so an asked 0 becomes 1 and a 256-texel texture is read from its
    // 128-texel level at best. At 2 the bias drops by half a level, which is sharper; at 1 both go
    // through unchanged. The asked values are kept apart, so changing the detail does not pile up
    // shifts.
    void ApplyLod(uint32_t sampler)
    {
        const GLuint s = samplers[sampler];
        gl.SamplerParameterf(s, GL_TEXTURE_MIN_LOD, minLod[sampler] + (textureDetail <= 0 ? 1.0f : 0.0f));
        gl.SamplerParameterf(s, GL_TEXTURE_LOD_BIAS, lodBias[sampler] + (textureDetail >= 2 ? -0.5f : 0.0f));
    }
    // The raw 32-bit values as set, float states included. ApplyState reads from here, which lets
    // code that disturbed a GL setting put it back by applying the state again.
    uint32_t rs[QV_RENDER_STATE_COUNT] = {};
    GfxTexturePtr backBufferTexture;
    GfxSurfacePtr backBuffer, depth;
    // Bare pointers: setting a target does not keep the surface alive, so it must outlive its use
    // here. Reset clears them before it makes the new back buffer.
    GfxSurface* targets[4] = {};
    GfxSurface* depthTarget = nullptr;
    // Set when an attachment changes or another framebuffer was left bound for drawing.
    // ResolveTargets does its work when it finds this set.
    bool targetsDirty = true;
    qvDeviceViewport viewport;
    float clipPlane[4] = {};
    float vsConst[256][4] = {};
    float psConst[256][4] = {};
    float psBool[4] = {};
    // Counted up on a change of constants. A program compares them with the versions it was last
    // sent, so one that has not been used for a while still catches up at its next draw.
    uint64_t vsVersion = 1, psVersion = 1, boolVersion = 1;
    GLShaderObject* vs = nullptr;
    GLShaderObject* ps = nullptr;
    std::vector<qvVertexElement> layout;
    uint32_t fvf = 0;
    std::vector<qvVertexElement> fvfLayout; // the layout of fvfLayoutCode
    uint32_t fvfLayoutCode = 0;
    bool fvfLayoutValid = false;
    Stream streams[4];
    GLIndexBuffer* indices = nullptr;
    // References into a map stay good while other entries are added. lastProgram and boundProgram
    // are pointers into it and depend on that, so a container that moves its elements would not
    // do.
    std::map<std::pair<uint64_t, uint64_t>, Program> programs;
    std::map<std::string, std::shared_ptr<GLShaderObject>> synthesised;
    uint64_t nextShaderId = 1;
    std::shared_ptr<GLShaderObject> defaultPixel;
    GLuint streamNames[4] = {};
    // With streamedVersion this tells which buffer's bytes, and which state of them, lie in a
    // slot's stream buffer. Redrawing unchanged data then copies nothing.
    uint64_t streamedBuffer[4] = {};
    uint64_t nextBufferId = 1;
    uint64_t streamedVersion[4] = {};
    uint32_t streamStorage[4] = {}; // the byte size each stream buffer's storage was made with
    // Which stream buffer the drawing context has on its array binding (-1: another or unknown).
    // Only the device's own stream buffers are tracked: they live as long as the device, so a
    // reused GL name can never be mistaken for one.
    int boundStream = -1;
    // What each attribute location of the one vertex array was last given, so an unchanged
    // attribute is not specified again every draw (the driver re-validates on each change).
    // Buffers are named by their device-unique id (GL names are reused), streams by slot.
    struct AttribState {
        bool valid = false, enabled = false;
        uint64_t source = 0;
        GLint size = 0;
        GLenum type = 0;
        GLboolean normalised = GL_FALSE;
        GLsizei stride = 0;
        uintptr_t offset = 0;
        // The comparison covers valid too, so an entry that was not filled yet is unequal to a
        // real state and the first draw does specify the attribute.
        bool operator==(const AttribState&) const = default;
    };
    AttribState attribs[16];
    // What the attribute pass last worked from: when the program, the layout and every stream's
    // source, offset and stride are the same again, the attributes are as they were.
    uint64_t layoutVersion = 1;
    struct StreamKey {
        uint64_t source = 0; // 0 none; a streamed slot; 1 << 63 | a buffer's id
        uint32_t offset = 0, stride = 0;
        bool operator==(const StreamKey&) const = default;
    };
    StreamKey boundKeys[4];
    const Program* boundProgram = nullptr;
    uint64_t boundLayoutVersion = 0;
    float pixelOffset[4] = {}; // the half-pixel offset of the current viewport
    // Where the layout came from: a declaration's id, or a fixed-function code with the top bit.
    uint64_t layoutSource = 0;
    uint64_t nextDeclarationId = 1;
    // Two sources last found to give the same layout: 2-D drawing switches between a format's
    // declaration and the same layout as a code before every quad, and then compares nothing.
    uint64_t sameSourceA = 0, sameSourceB = 0;
    // Takes a new layout while avoiding both the copy and the comparison where it can. After
    // declaration A and code B were once found equal, going from one to the other returns at the
    // pair test. The remembered pair stays right because a declaration's id is not reused and a
    // code gives the same layout whenever it is built.
    void SetLayout(uint64_t source, const std::vector<qvVertexElement>& elements)
    {
        // The source is updated before the early return, so that the next call compares against
        // what is really set.
        const uint64_t previous = layoutSource;
        layoutSource = source;
        if (previous && ((previous == sameSourceA && source == sameSourceB) || (previous == sameSourceB && source == sameSourceA))) return;
        if (layout == elements) {
            // A source of 0 stands for no declaration and is not a layout to remember, hence the
            // test.
            if (previous) sameSourceA = previous, sameSourceB = source;
            return;
        }
        layout = elements;
        // BindAttributes compares this number instead of the elements. It stays unchanged when the
        // contents are equal, so switching between equal layouts does not cause the attributes to
        // be bound again.
        ++layoutVersion;
    }
    // The last pair found, held with its two shader ids. Consecutive draws with the same shaders
    // then skip the map lookup.
    Program* lastProgram = nullptr;
    uint64_t lastVs = 0, lastPs = 0;
    // Mirrors the program GL has in use. Link also calls UseProgram and updates it; a new call
    // that does not would make PrepareDraw skip a switch it needs.
    GLuint usedProgram = 0;

    bool OnDrawThread() const { return std::this_thread::get_id() == drawThread; }
    // Makes a context of this device current on the calling thread: the drawing one on the
    // drawing thread, the shared loader context on the one other thread that may do device work.
    void Ensure()
    {
        // The common case: this thread already has a context of this device, and no lock is taken.
        if (t_current == this) return;
        if (OnDrawThread()) {
            SDL_GL_MakeCurrent(window, context);
        } else {
            // The lock covers claiming the loader role, so two threads arriving together cannot
            // both take it. The loader context can be current on one thread at a time, so a
            // further thread is logged and turned away without a context.
            std::lock_guard<std::mutex> lock(loaderMutex);
            if (loaderThread != std::thread::id() && loaderThread != std::this_thread::get_id()) {
                qv_DebugPrintf("GL device: a second loader thread is not supported\n");
                return;
            }
            loaderThread = std::this_thread::get_id();
            SDL_GL_MakeCurrent(window, loaderContext);
        }
        t_current = this;
    }
    // A fence after work done off the drawing thread, waited for before the first use.
    GLsync FenceIfLoader()
    {
        // Commands of the drawing context run in order anyway, so work done there needs no fence
        // and the answer is null.
        if (OnDrawThread()) return nullptr;
        GLsync fence = gl.FenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
        // Without the flush the fence could sit in this context's queue, where a wait from the
        // other context would not see it complete.
        gl.Flush();
        return fence;
    }
    void WaitFence(GLsync& fence)
    {
        // Only the drawing thread waits, and once for each fence: it is deleted and nulled through
        // the reference, so later uses pass straight through.
        if (!fence || !OnDrawThread()) return;
        // The time limit is in nanoseconds, one second here. After it the call goes on whether the
        // fence was reached or not.
        gl.ClientWaitSync(fence, GL_SYNC_FLUSH_COMMANDS_BIT, 1000000000ull);
        gl.DeleteSync(fence);
        fence = nullptr;
    }
    void ApplyState(uint32_t state);
    void ApplyBlend();
    void ApplyStencil();
    void ApplyCull();
    bool ResolveTargets();
    // The sample count a surface asked to draw with gets: the largest power of two the driver
    // offers up to it, 0 (one sample) below two.
    int SamplesOffered(int asked) const
    {
        // Asked for 6 with a driver maximum of 8, n runs over 2 and 4 and stops at 8, so the
        // answer is 4. Asked for 1 the loop does not run and the answer is 0. No more than 16 is
        // given.
        int samples = 0;
        for (int n = 2; n <= asked && n <= maxSamples && n <= 16; n *= 2) samples = n;
        return samples;
    }
    // Gives the bound renderbuffer its storage with the samples asked for (0: one) and answers
    // how many it got: a driver may give more than asked (llvmpipe makes 2 into 4).
    int StoreSamples(int samples, GLenum internal, int width, int height)
    {
        // GL keeps errors until they are read, so older ones are drained first. The check after
        // the storage call then tells of that call and nothing before it.
        while (gl.GetError() != GL_NO_ERROR) {
        }
        gl.RenderbufferStorageMultisample(GL_RENDERBUFFER, samples, internal, width, height);
        // A format the driver cannot multisample is drawn with one sample rather than not at all.
        if (samples >= 2 && gl.GetError() != GL_NO_ERROR) {
            qv_DebugPrintf("GL device: a %dx%d target cannot have %d samples; it has one\n", width, height, samples);
            gl.RenderbufferStorageMultisample(GL_RENDERBUFFER, 0, internal, width, height);
        }
        GLint got = 0;
        // The count is read back because surfaces drawn together need equal samples: Reset
        // compares the colour and depth counts it gets from here.
        gl.GetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_SAMPLES, &got);
        return got >= 2 ? int(got) : 0;
    }
    // Folds a smoothed surface's samples into its texture level, where reads, copies and the
    // present find the picture. false when the driver refused the copy.
    bool ResolveSamples(GLSurface* surface);
    Program* GetProgram();
    bool Link(GLShaderObject* vs, GLShaderObject* ps, Program& program, std::string& error);
    GLShaderObject* SynthesiseVertex();
    std::shared_ptr<GLShaderObject> MakeShader(const qvShaderCode& code, std::string& error, bool check = true);
    void BindAttributes(const Program& program);
    // Binds a buffer of our own on the array binding point (the tracker forgets what it knew).
    void BindArrayBuffer(GLuint name)
    {
        // The array binding belongs to a context, and boundStream describes the drawing one. A
        // bind on the loader context leaves it as it was.
        if (OnDrawThread()) boundStream = -1;
        gl.BindBuffer(GL_ARRAY_BUFFER, name);
    }
    void BindStreamBuffer(int slot)
    {
        // Called on the drawing thread, while BindAttributes copies or specifies streamed data.
        if (boundStream == slot) return;
        gl.BindBuffer(GL_ARRAY_BUFFER, streamNames[slot]);
        boundStream = slot;
    }
    // Targets, program, constants and attributes made ready for a draw; false when it cannot draw.
    bool PrepareDraw();
};

// ---- resources --------------------------------------------------------------------------------

class GLTexture : public GfxTexture {
public:
    GLGfxDevice::Impl* d = nullptr;
    GLuint name = 0;
    GLenum target = GL_TEXTURE_2D;
    GLFormat info;
    GLsync fence = nullptr;
    // The CPU side of one texture level. The bytes are allocated at the first lock, so a texture
    // filled through WriteRect or drawn into costs no such memory until someone locks it.
    struct Level {
        std::vector<uint8_t> bytes;
        int pitch = 0;
        bool locked = false;
        // Set from the lock flags. UnlockRect then skips the upload, which saves sending an
        // unchanged level back.
        bool readOnly = false;
        // The GPU holds newer texels than bytes: WriteRect sent rows straight on. The next lock
        // reads the level back first, so what a lock sees and what its unlock sends are current.
        bool stale = false;
    };
    // One entry for each level of each face, face by face. With 3 levels, face 2 level 1 is entry
    // 2 * 3 + 1 = 7; At does that sum after checking the ranges.
    std::vector<Level> store;

    ~GLTexture() override
    {
        // A name of 0 means no GL object was made, so the context is left alone. Otherwise Ensure
        // comes first, as the last owner may let go on either thread.
        if (!name) return;
        d->Ensure();
        if (fence) d->gl.DeleteSync(fence);
        d->gl.DeleteTextures(1, &name);
    }
    // Each level halves the size down to 1: 256 at level 8 is 1, and at level 9 the shift gives 0,
    // which is raised to 1. In a chain such as 256 by 64 the short side reaches 1 first and stays
    // there.
    int W(int level) const { return std::max(width >> level, 1); }
    int H(int level) const { return std::max(height >> level, 1); }
    // GL numbers the six cube faces one after another from positive X, so the face number is added
    // to the first.
    GLenum FaceTarget(int face) const { return cube ? GLenum(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face) : GL_TEXTURE_2D; }
    Level* At(int level, int face)
    {
        // Answers null for a level or face the texture does not have. The public methods lean on
        // this as their range check.
        if (level < 0 || level >= levels || face < 0 || face >= (cube ? 6 : 1)) return nullptr;
        return &store[size_t(face * levels + level)];
    }
    // Specifies a whole level anew, storage included. Null bytes give an uncompressed level
    // storage with undefined contents, which is how CreateTexture uses it.
    void Upload(int level, int face, const void* bytes)
    {
        GLCalls& gl = d->gl;
        gl.BindTexture(target, name);
        // Rows are read back to back. GL's default alignment of 4 would step 16 bytes over a row
        // of 15 and shear the picture.
        gl.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
        if (info.compressed) {
            const int size = qv_Format_RowPitch(format, W(level)) * qv_Format_Rows(format, H(level));
            gl.CompressedTexImage2D(FaceTarget(face), level, info.internal, W(level), H(level), 0, size, bytes);
        } else {
            gl.TexImage2D(FaceTarget(face), level, GLint(info.internal), W(level), H(level), 0, info.format, info.type, bytes);
        }
    }
    // Hands out the CPU copy of a whole level, bringing it up to date first where the GPU may hold
    // newer texels. A second lock of the same level is refused until it is unlocked, and depth
    // textures are not lockable.
    int32_t LockRect(int level, int face, qvLockedRect& out, uint32_t flags) override
    {
        Level* l = At(level, face);
        if (!l || l->locked || info.depth) return GFX_ERR_INVALIDCALL;
        d->Ensure();
        const int pitch = qv_Format_RowPitch(format, W(level));
        if (l->bytes.empty()) l->bytes.assign(size_t(pitch) * size_t(qv_Format_Rows(format, H(level))), 0);
        l->pitch = pitch;
        // Levels written past the CPU copy are fetched here. Render targets are left to the block
        // below, which reads them at each lock, because a draw changes them without setting the
        // flag.
        if (l->stale && !(usage & USAGE_RENDERTARGET)) {
            d->WaitFence(fence);
            d->gl.BindTexture(target, name);
            d->gl.PixelStorei(GL_PACK_ALIGNMENT, 1);
            if (info.compressed) d->gl.GetCompressedTexImage(FaceTarget(face), level, l->bytes.data());
            else d->gl.GetTexImage(FaceTarget(face), level, info.format, info.type, l->bytes.data());
        }
        l->stale = false;
        if (usage & USAGE_RENDERTARGET) {
            // A target's pixels live on the GPU: read them back.
            d->WaitFence(fence);
            d->gl.BindFramebuffer(GL_READ_FRAMEBUFFER, d->readFbo);
            d->gl.FramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, FaceTarget(face), name, level);
            d->gl.ReadBuffer(GL_COLOR_ATTACHMENT0);
            d->gl.PixelStorei(GL_PACK_ALIGNMENT, 1);
            d->gl.ReadPixels(0, 0, W(level), H(level), info.format, info.type, l->bytes.data());
            // The read binding goes back to none, so later code does not read from this attachment
            // by accident. The drawing binding is not touched, which is why ResolveTargets need
            // not run again.
            d->gl.BindFramebuffer(GL_READ_FRAMEBUFFER, 0);
        }
        l->locked = true;
        l->readOnly = (flags & LOCK_READONLY) != 0;
        out.pitch = pitch;
        out.bits = l->bytes.data();
        return GFX_OK;
    }
    // A writable lock ends with the whole level sent to GL, however little was changed. The bytes
    // are kept, so the next lock starts from them without asking the GPU.
    int32_t UnlockRect(int level, int face) override
    {
        Level* l = At(level, face);
        if (!l || !l->locked) return GFX_ERR_INVALIDCALL;
        l->locked = false;
        if (!l->readOnly) {
            d->Ensure();
            Upload(level, face, l->bytes.data());
            if (GLsync f = d->FenceIfLoader()) {
                // A newer fence of the loader context is reached only after everything issued
                // there before it, so it stands for the older one too.
                if (fence) d->gl.DeleteSync(fence);
                fence = f;
            }
        }
        return GFX_OK;
    }
    // Straight from the caller's rows into the texture: one copy, none kept here.
    int32_t WriteRect(int level, int face, int w, int h, const void* rows, int pitch) override
    {
        Level* l = At(level, face);
        if (!l || l->locked || info.depth) return GFX_ERR_INVALIDCALL;
        const int bpp = qv_Format_BytesPerPixel(format);
        // GL counts the source row length in pixels, so a pitch that is no whole number of them
        // cannot be given to it. Those cases and block formats take the base class's way instead.
        if (info.compressed || bpp <= 0 || pitch % bpp != 0) return GfxTexture::WriteRect(level, face, w, h, rows, pitch);
        if (!rows || w <= 0 || h <= 0 || w > W(level) || h > H(level) || pitch < w * bpp) return GFX_ERR_INVALIDCALL;
        d->Ensure();
        d->WaitFence(fence);
        GLCalls& gl = d->gl;
        gl.BindTexture(target, name);
        gl.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
        // Lets GL step over padding at the end of the caller's rows: a pitch of 1024 bytes at 4
        // bytes a pixel is a row length of 256, even when w is smaller. The rectangle starts at
        // the level's top-left corner.
        gl.PixelStorei(GL_UNPACK_ROW_LENGTH, pitch / bpp);
        gl.TexSubImage2D(FaceTarget(face), level, 0, 0, w, h, info.format, info.type, rows);
        // Row length is context state. Left set, it would make the next Upload step through its
        // tightly packed bytes with this caller's pitch.
        gl.PixelStorei(GL_UNPACK_ROW_LENGTH, 0);
        // The CPU copy no longer matches, so the next lock reads the level back.
        l->stale = true;
        if (GLsync f = d->FenceIfLoader()) {
            if (fence) d->gl.DeleteSync(fence);
            fence = f;
        }
        return GFX_OK;
    }
    GfxSurfacePtr GetSurface(int level, int face) override;
    int32_t GenerateMips() override
    {
        // With a single level there is nothing to fill, and block-compressed levels are expected
        // from the caller. Both count as success.
        if (levels <= 1 || info.compressed) return GFX_OK;
        d->Ensure();
        d->gl.BindTexture(target, name);
        d->gl.GenerateMipmap(target);
        return GFX_OK;
    }
};

// A surface takes one of three forms: a view of one texture level (tex set), a renderbuffer of its
// own, or plain memory in cpu. Locking goes to the texture in the first case and to LockPlain in
// the other two. The back buffer is a texture level that may have a multisampled buffer besides.
class GLSurface : public GfxSurface {
public:
    GLGfxDevice::Impl* d = nullptr;
    GLTexture* tex = nullptr; // a texture level
    GLuint renderbuffer = 0;  // a plain target or depth surface
    // A smoothed texture level (the back buffer with multisampling on): draws go into this
    // multisampled buffer, and the texture level gets its resolved picture when it is read.
    GLuint samples = 0;
    GLFormat info;
    std::vector<uint8_t> cpu; // a system-memory surface, or a read-back copy
    bool locked = false;
    ~GLSurface() override
    {
        // A view of a texture level or a plain memory surface owns no GL object, so it can be
        // released without a context being made current.
        if (renderbuffer || samples) {
            d->Ensure();
            if (renderbuffer) d->gl.DeleteRenderbuffers(1, &renderbuffer);
            if (samples) d->gl.DeleteRenderbuffers(1, &samples);
        }
    }
    int32_t LockRect(qvLockedRect& out, uint32_t flags) override;
    // Locks a surface that is not a texture level. A renderbuffer is read into cpu at each lock;
    // the unlock sends nothing back, so what a caller writes there stays on the CPU.
    int32_t LockPlain(qvLockedRect& out)
    {
        // A multisampled buffer has no one value a pixel: Direct3D refuses to lock it too.
        if (locked || info.depth || (renderbuffer && multisample >= 2)) return GFX_ERR_INVALIDCALL;
        const int pitch = qv_Format_RowPitch(format, width);
        // Allocated at the first lock and kept, so the contents of a plain memory surface last
        // from one lock to the next.
        if (cpu.empty()) cpu.assign(size_t(pitch) * size_t(qv_Format_Rows(format, height)), 0);
        if (renderbuffer) {
            d->Ensure();
            d->gl.BindFramebuffer(GL_READ_FRAMEBUFFER, d->readFbo);
            d->gl.FramebufferRenderbuffer(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, renderbuffer);
            d->gl.ReadBuffer(GL_COLOR_ATTACHMENT0);
            d->gl.PixelStorei(GL_PACK_ALIGNMENT, 1);
            d->gl.ReadPixels(0, 0, width, height, info.format, info.type, cpu.data());
            d->gl.BindFramebuffer(GL_READ_FRAMEBUFFER, 0);
        }
        locked = true;
        out.pitch = pitch;
        out.bits = cpu.data();
        return GFX_OK;
    }
    int32_t UnlockRect() override
    {
        if (tex) return tex->UnlockRect(level, face);
        if (!locked) return GFX_ERR_INVALIDCALL;
        locked = false;
        return GFX_OK;
    }
};

int32_t GLSurface::LockRect(qvLockedRect& out, uint32_t flags)
{
    if (tex) {
        // Draws went into the multisampled buffer, so the texture level is out of date until the
        // samples are resolved into it. The lock fails if that fails, rather than handing out an
        // old picture.
        if (samples && !d->ResolveSamples(this)) return GFX_ERR_INVALIDCALL;
        return tex->LockRect(level, face, out, flags);
    }
    return LockPlain(out);
}

// Makes a new view on each call, so two calls for the same level give different objects. A view
// made here has no samples: on a smoothed device the multisampled buffer hangs on the one surface
// Reset keeps as the back buffer.
GfxSurfacePtr GLTexture::GetSurface(int level, int face)
{
    if (!At(level, face)) return nullptr;
    auto s = std::make_shared<GLSurface>();
    s->d = d;
    s->tex = this;
    s->info = info;
    s->format = format;
    s->width = W(level);
    s->height = H(level);
    s->usage = usage;
    s->pool = pool;
    s->level = level;
    s->face = face;
    s->texture = shared_from_this();
    return s;
}

// What vertex and index buffers share: their bytes kept on the CPU, the lock range, the upload at
// unlock and the fence a loader-thread upload leaves for the drawing thread to wait on.
struct GLBufferStorage {
    GLGfxDevice::Impl* d = nullptr;
    GLuint name = 0;
    std::vector<uint8_t> cpu;
    bool locked = false;
    bool discard = false;
    uint32_t lockOffset = 0, lockSize = 0;
    GLsync fence = nullptr;

    // A length of 0 means up to the end. The range test subtracts instead of adding: with size 100
    // and offset 60, a length of 50 is refused because it is over 40, and a huge length cannot
    // wrap round and pass. offset is checked against size first, so the difference is not
    // negative.
    int32_t LockRange(uint32_t size, uint32_t offset, uint32_t length, void** out, uint32_t flags)
    {
        if (locked || offset > size || (length && length > size - offset)) return GFX_ERR_INVALIDCALL;
        locked = true;
        // Remembered for Upload. The CPU bytes are not cleared by a discard.
        discard = (flags & LOCK_DISCARD) != 0;
        lockOffset = offset;
        lockSize = length ? length : size - offset;
        *out = cpu.data() + offset;
        return GFX_OK;
    }
    // False when the buffer was not locked.
    bool EndLock()
    {
        if (!locked) return false;
        locked = false;
        return true;
    }
    // Sends the locked bytes to the buffer bound at target. A discard orphans the storage: the GPU
    // keeps what it still reads, we get new memory.
    void Upload(GLenum target, uint32_t size)
    {
        // New storage holds nothing, so a discard has to send the whole buffer and not just the
        // locked part. Otherwise the locked range alone is written over.
        if (discard) d->gl.BufferData(target, size, cpu.data(), GL_DYNAMIC_DRAW);
        else d->gl.BufferSubData(target, lockOffset, lockSize, cpu.data() + lockOffset);
    }
    // Called after an upload. On the drawing thread no fence comes back and nothing changes.
    void KeepLoaderFence()
    {
        if (GLsync f = d->FenceIfLoader()) {
            if (fence) d->gl.DeleteSync(fence);
            fence = f;
        }
    }
    // For the derived destructors, which call Ensure first so that these calls reach a context of
    // this device.
    void Release()
    {
        if (fence) d->gl.DeleteSync(fence);
        d->gl.DeleteBuffers(1, &name);
    }
};

// Vertex bytes reach GL in one of two ways. An ordinary buffer uploads its locked range at unlock
// into its own buffer object. A streamed one just counts its version up, and BindAttributes copies
// the bytes into the slot's stream buffer at the next draw that uses them.
class GLBuffer : public GfxVertexBuffer, public GLBufferStorage {
public:
    // A small dynamic buffer of the drawing thread is streamed: its bytes stay here and each draw
    // sends them into the device's stream buffer of that slot. Drawing from one buffer object
    // with fresh storage is what the driver does fastest; switching among many costs a flush.
    bool streamed = false;
    uint64_t id = 0; // unique for the device's life, so a new buffer at an old address differs
    uint64_t version = 0;
    // Starts at a value version does not have, so a new buffer does not count as consumed before a
    // draw has used it.
    uint64_t sentVersion = ~uint64_t(0); // the version a draw last copied into a stream buffer
    ~GLBuffer() override
    {
        d->Ensure();
        // A buffer released while still a stream source must not be read by the next draw.
        for (Stream& s : d->streams)
            if (s.buffer == this) s = {};
        Release();
    }
    int32_t Lock(uint32_t offset, uint32_t length, void** out, uint32_t flags) override
    {
        return LockRange(size, offset, length, out, flags);
    }
    int32_t Unlock() override
    {
        if (!EndLock()) return GFX_ERR_INVALIDCALL;
        // Counted up for both kinds. For a streamed buffer this is the sign that its bytes must be
        // copied again.
        ++version;
        if (streamed) return GFX_OK;
        d->Ensure();
        d->BindArrayBuffer(name);
        Upload(GL_ARRAY_BUFFER, size);
        KeepLoaderFence();
        return GFX_OK;
    }
    // True when a draw has already copied the present bytes into a stream buffer. The draw works
    // from that copy, so writing new bytes here does not change it.
    bool Consumed() const override { return streamed && !locked && sentVersion == version; }
};

// Index data is kept on the CPU too and sent at unlock. Uploads go through the copy-write binding
// point, which is no vertex array's state, so the loader context (which has no vertex array) can
// fill a buffer as well as the drawing one.
class GLIndexBuffer : public GfxIndexBuffer, public GLBufferStorage {
public:
    ~GLIndexBuffer() override
    {
        d->Ensure();
        // The device holds a bare pointer to the current index buffer. Cleared here, it makes the
        // next indexed draw fail its check instead of reading a released object.
        if (d->indices == this) d->indices = nullptr;
        Release();
    }
    int32_t Lock(uint32_t offset, uint32_t length, void** out, uint32_t flags) override
    {
        return LockRange(size, offset, length, out, flags);
    }
    int32_t Unlock() override
    {
        if (!EndLock()) return GFX_ERR_INVALIDCALL;
        d->Ensure();
        d->gl.BindBuffer(GL_COPY_WRITE_BUFFER, name);
        Upload(GL_COPY_WRITE_BUFFER, size);
        d->gl.BindBuffer(GL_COPY_WRITE_BUFFER, 0);
        KeepLoaderFence();
        return GFX_OK;
    }
};

// ---- state ------------------------------------------------------------------------------------

void GLGfxDevice::Impl::ApplyBlend()
{
    // GL takes the colour and alpha settings in one call, so a change to one of them sends the
    // lot. Without the separate flag the alpha channel follows the colour factors and operation,
    // and the alpha states are kept but not used.
    const bool separate = rs[RS_SEPARATEALPHABLENDENABLE] != 0;
    const uint32_t src = rs[RS_SRCBLEND], dst = rs[RS_DESTBLEND], op = rs[RS_BLENDOP];
    const uint32_t asrc = separate ? rs[RS_SRCBLENDALPHA] : src, adst = separate ? rs[RS_DESTBLENDALPHA] : dst, aop = separate ? rs[RS_BLENDOPALPHA] : op;
    gl.BlendFuncSeparate(BlendFactor(src), BlendFactor(dst), BlendFactor(asrc), BlendFactor(adst));
    gl.BlendEquationSeparate(BlendOp(op), BlendOp(aop));
}

void GLGfxDevice::Impl::ApplyStencil()
{
    // The states without CCW in their names drive front faces, and back faces too unless two-sided
    // mode is on. Reference and masks are shared by both sides.
    const bool twoSided = rs[RS_TWOSIDEDSTENCILMODE] != 0;
    const GLint ref = GLint(rs[RS_STENCILREF]);
    const GLuint mask = rs[RS_STENCILMASK];
    // Direct3D's clockwise faces are GL's front faces in our flipped targets.
    gl.StencilFuncSeparate(GL_FRONT, Compare(rs[RS_STENCILFUNC]), ref, mask);
    gl.StencilOpSeparate(GL_FRONT, StencilOp(rs[RS_STENCILFAIL]), StencilOp(rs[RS_STENCILZFAIL]), StencilOp(rs[RS_STENCILPASS]));
    gl.StencilFuncSeparate(GL_BACK, Compare(twoSided ? rs[RS_CCW_STENCILFUNC] : rs[RS_STENCILFUNC]), ref, mask);
    gl.StencilOpSeparate(GL_BACK, StencilOp(twoSided ? rs[RS_CCW_STENCILFAIL] : rs[RS_STENCILFAIL]), StencilOp(twoSided ? rs[RS_CCW_STENCILZFAIL] : rs[RS_STENCILZFAIL]),
                         StencilOp(twoSided ? rs[RS_CCW_STENCILPASS] : rs[RS_STENCILPASS]));
    // Clear opens this mask for its own work and then applies RS_STENCILWRITEMASK, which comes
    // back here to restore it.
    gl.StencilMask(rs[RS_STENCILWRITEMASK]);
}

void GLGfxDevice::Impl::ApplyCull()
{
    // Drawn with Y flipped, a triangle clockwise on the Direct3D screen winds counter-clockwise
    // in GL's window coordinates: GL's front faces are Direct3D's clockwise ones.
    gl.FrontFace(GL_CCW);
    switch (rs[RS_CULLMODE]) {
    case CULL_NONE: gl.Disable(GL_CULL_FACE); break;
    case CULL_CW:
        gl.Enable(GL_CULL_FACE);
        gl.CullFace(GL_FRONT);
        break;
    // Create sets CULL_CCW, so a new device takes this branch and drops Direct3D's
    // counter-clockwise triangles.
    default:
        gl.Enable(GL_CULL_FACE);
        gl.CullFace(GL_BACK);
        break;
    }
}

// Sends one recorded state to GL. Where GL takes several states in one call, a change to one
// resends its group from rs. Because it reads the recorded value, it also serves to put a setting
// back after a clear or blit has changed it.
void GLGfxDevice::Impl::ApplyState(uint32_t state)
{
    const uint32_t v = rs[state];
    switch (state) {
    case RS_ZENABLE: v ? gl.Enable(GL_DEPTH_TEST) : gl.Disable(GL_DEPTH_TEST); break;
    case RS_ZWRITEENABLE: gl.DepthMask(v ? GL_TRUE : GL_FALSE); break;
    case RS_ZFUNC: gl.DepthFunc(Compare(v)); break;
    case RS_FILLMODE:
        gl.PolygonMode(GL_FRONT_AND_BACK, v == FILL_POINT ? GL_POINT : v == FILL_WIREFRAME ? GL_LINE
                                                                                           : GL_FILL);
        break;
    case RS_ALPHABLENDENABLE: v ? gl.Enable(GL_BLEND) : gl.Disable(GL_BLEND); break;
    case RS_SRCBLEND:
    case RS_DESTBLEND:
    case RS_BLENDOP:
    case RS_SEPARATEALPHABLENDENABLE:
    case RS_SRCBLENDALPHA:
    case RS_DESTBLENDALPHA:
    case RS_BLENDOPALPHA: ApplyBlend(); break;
    case RS_CULLMODE: ApplyCull(); break;
    case RS_STENCILENABLE: v ? gl.Enable(GL_STENCIL_TEST) : gl.Disable(GL_STENCIL_TEST); break;
    case RS_STENCILFAIL:
    case RS_STENCILZFAIL:
    case RS_STENCILPASS:
    case RS_STENCILFUNC:
    case RS_STENCILREF:
    case RS_STENCILMASK:
    case RS_STENCILWRITEMASK:
    case RS_TWOSIDEDSTENCILMODE:
    case RS_CCW_STENCILFAIL:
    case RS_CCW_STENCILZFAIL:
    case RS_CCW_STENCILPASS:
    case RS_CCW_STENCILFUNC: ApplyStencil(); break;
    case RS_COLORWRITEENABLE:
    case RS_COLORWRITEENABLE1:
    case RS_COLORWRITEENABLE2:
    case RS_COLORWRITEENABLE3: {
        // Target 0 has its own state number, and the other three are taken to follow one another:
        // the state for target 2 gives 1 + 1 = 2. The low four bits of the value switch red,
        // green, blue and alpha, so 0xF writes them all.
        const GLuint index = state == RS_COLORWRITEENABLE ? 0 : state - RS_COLORWRITEENABLE1 + 1;
        gl.ColorMaski(index, (v & 1) != 0, (v & 2) != 0, (v & 4) != 0, (v & 8) != 0);
        break;
    }
    case RS_SCISSORTESTENABLE: v ? gl.Enable(GL_SCISSOR_TEST) : gl.Disable(GL_SCISSOR_TEST); break;
    // Bit 0 switches the one clip plane this device has; SetClipPlane likewise takes index 0
    // alone.
    case RS_CLIPPLANEENABLE: (v & 1) ? gl.Enable(GL_CLIP_DISTANCE0) : gl.Disable(GL_CLIP_DISTANCE0); break;
    case RS_SRGBWRITEENABLE: v ? gl.Enable(GL_FRAMEBUFFER_SRGB) : gl.Disable(GL_FRAMEBUFFER_SRGB); break;
    case RS_POINTSIZE: {
        // Points are at least one pixel (a size that is not a number or below 1 draws as 1).
        const float size = U32ToFloat(v);
        gl.PointSize(size >= 1.0f ? size : 1.0f);
        break;
    }
    case RS_DEPTHBIAS:
    case RS_SLOPESCALEDEPTHBIAS: {
        // Both values are read whichever of the two changed, because GL takes them together.
        const float bias = U32ToFloat(rs[RS_DEPTHBIAS]), slope = U32ToFloat(rs[RS_SLOPESCALEDEPTHBIAS]);
        if (bias != 0.0f || slope != 0.0f) {
            gl.Enable(GL_POLYGON_OFFSET_FILL);
            // Direct3D gives the bias as a part of the depth range, GL as a count of its smallest
            // depth steps. The factor is 2^24 - 1, the steps of a 24-bit buffer: a bias of 0.0001
            // becomes about 1678 steps.
            gl.PolygonOffset(slope, bias * 16777215.0f);
        } else {
            gl.Disable(GL_POLYGON_OFFSET_FILL);
        }
        break;
    }
    default: break; // alpha test and reference are read at draw time
    }
}

bool GLGfxDevice::Impl::ResolveTargets()
{
    // Nothing to do while the attachments stand. This counts on fbo being still bound for drawing,
    // so code that binds another framebuffer either binds fbo again, as the two blits do, or sets
    // the flag, as Present does.
    if (!targetsDirty) return true;
    targetsDirty = false;
    gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, fbo);
    // A slot left at GL_NONE drops what the shader writes to that output.
    GLenum buffers[4] = {GL_NONE, GL_NONE, GL_NONE, GL_NONE};
    for (int i = 0; i < 4; ++i) {
        auto* s = static_cast<GLSurface*>(targets[i]);
        const GLenum attachment = GLenum(GL_COLOR_ATTACHMENT0 + i);
        // The colourless target counts as absent, so a pass that wants depth alone has no colour
        // attachment in its place.
        if (s && s->info.colourless) s = nullptr;
        // Tested before the texture, as a smoothed back buffer has both: draws have to land in the
        // samples, and the texture gets the picture later through ResolveSamples.
        if (s && s->samples) {
            gl.FramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER, attachment, GL_RENDERBUFFER, s->samples);
            buffers[i] = attachment;
        } else if (s && s->tex) {
            gl.FramebufferTexture2D(GL_DRAW_FRAMEBUFFER, attachment, s->tex->FaceTarget(s->face), s->tex->name, s->level);
            buffers[i] = attachment;
        } else if (s && s->renderbuffer) {
            gl.FramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER, attachment, GL_RENDERBUFFER, s->renderbuffer);
            buffers[i] = attachment;
        } else {
            // An attachment lasts until it is replaced, so an empty slot is detached explicitly.
            // Otherwise a target from an earlier pass would stay on the framebuffer.
            gl.FramebufferTexture2D(GL_DRAW_FRAMEBUFFER, attachment, GL_TEXTURE_2D, 0, 0);
        }
    }
    gl.DrawBuffers(4, buffers);
    auto* z = static_cast<GLSurface*>(depthTarget);
    // Both depth and stencil are detached before the new surface goes on. A depth surface without
    // stencil would otherwise leave the old stencil attached beside it.
    gl.FramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_TEXTURE_2D, 0, 0);
    gl.FramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, 0);
    if (z) {
        const GLenum attachment = z->info.stencil ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT;
        if (z->tex) gl.FramebufferTexture2D(GL_DRAW_FRAMEBUFFER, attachment, GL_TEXTURE_2D, z->tex->name, 0);
        else gl.FramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER, attachment, GL_RENDERBUFFER, z->renderbuffer);
    }
    // An incomplete framebuffer, for instance one whose attachments differ in samples, is reported
    // here, and Clear and PrepareDraw then refuse to go on.
    return gl.CheckFramebufferStatus(GL_DRAW_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
}

// A surface without samples has nothing to fold, so it counts as done. SetTexture, Present,
// CopyToTarget and the surface lock call this before they read the texture level of a smoothed
// surface.
bool GLGfxDevice::Impl::ResolveSamples(GLSurface* surface)
{
    if (!surface || !surface->samples || !surface->tex) return true;
    Ensure();
    while (gl.GetError() != GL_NO_ERROR) {
    }
    gl.BindFramebuffer(GL_READ_FRAMEBUFFER, readFbo);
    gl.FramebufferRenderbuffer(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, surface->samples);
    gl.ReadBuffer(GL_COLOR_ATTACHMENT0);
    gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, resolveFbo);
    gl.FramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, surface->tex->FaceTarget(surface->face), surface->tex->name, surface->level);
    const GLenum buffer = GL_COLOR_ATTACHMENT0;
    gl.DrawBuffers(1, &buffer);
    // The scissor cuts blits as well as draws; left on, it would resolve just part of the picture.
    // The recorded state is applied again below.
    gl.Disable(GL_SCISSOR_TEST);
    gl.BlitFramebuffer(0, 0, surface->width, surface->height, 0, 0, surface->width, surface->height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    const bool ok = gl.GetError() == GL_NO_ERROR;
    gl.BindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    // fbo is bound again so that ResolveTargets may go on trusting its attachments.
    gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, fbo);
    ApplyState(RS_SCISSORTESTENABLE);
    if (!ok) qv_DebugPrintf("GL device: the smoothed picture could not be resolved\n");
    return ok;
}

// ---- programs ---------------------------------------------------------------------------------

namespace {

// The number of floats in a type: 1 for float, 3 for vec3. Types of another kind answer 0, which
// Convert takes as a sign to use a plain constructor.
int Components(const std::string& type)
{
    if (type == "float") return 1;
    if (type.size() == 4 && type.compare(0, 3, "vec") == 0) return type[3] - '0';
    return 0;
}

// Writes the GLSL text that turns a value into another width. Narrowing picks the leading
// components: vec4 to vec2 gives vec2(v.xy). Widening fills with 0, 0 and a last 1: vec2 to vec4
// gives vec4(v, 0.0, 1.0).
std::string Convert(const std::string& from, const std::string& to, const std::string& value)
{
    const int a = Components(from), b = Components(to);
    if (a == 0 || b == 0 || a == b) return to + "(" + value + ")";
    // Indexed by component position, so just a fourth component is filled with 1. Entry 0 is not
    // reached, as a value has at least one component.
    static const char* pad[] = {"", "0.0", "0.0", "1.0"};
    if (a > b) return to + "(" + value + (b == 1 ? ".x" : b == 2 ? ".xy"
                                                                 : ".xyz") +
                      ")";
    std::string out = to + "(" + value;
    for (int i = a; i < b; ++i) out += std::string(", ") + pad[i];
    return out + ")";
}

// The declarations "<keyword> TYPE qv_v_NAME;" at line starts, as (type, name) pairs.
std::vector<std::pair<std::string, std::string>> Varyings(const std::string& text, const std::string& keyword)
{
    std::vector<std::pair<std::string, std::string>> out;
    // The leading newline ties the match to a line start, so the "in " at the end of a word such
    // as "main " is not taken. A declaration on the text's first line is not found; GLSL that
    // opens with its version line has none there.
    const std::string lead = "\n" + keyword + " ";
    for (size_t at = 0; (at = text.find(lead, at)) != std::string::npos; at += lead.size()) {
        const size_t type = at + lead.size();
        const size_t space = text.find(' ', type);
        const size_t semi = text.find(';', type);
        const size_t eol = text.find('\n', type);
        // A match whose line does not end in a semicolon, or has no space between type and name,
        // is passed over.
        if (space == std::string::npos || semi == std::string::npos || semi > eol || space > semi) continue;
        const std::string name = text.substr(space + 1, semi - space - 1);
        if (name.compare(0, 5, "qv_v_") == 0) out.emplace_back(text.substr(type, space - type), name);
    }
    return out;
}

// Gives the vertex text every varying the pixel text reads, in the pixel text's type: Direct3D
// lets a pixel shader read a coordinate set the vertex shader writes narrower, or not at all.
// With shareFirstSet (the screen-space programs and the pass-through), a coordinate set the
// vertex text does not write is fed from set 0: a screen quad carries one set, and the
// combining programs read their second texture through the second set at the same place.
std::string MatchVaryings(std::string vs, const std::string& ps, bool shareFirstSet)
{
    static const std::string firstSet = "qv_v_TEXCOORD0";
    std::string assignments;
    // Both lists are taken before the text is edited, so they describe the shaders as written
    // while vs changes below.
    const auto outputs = Varyings(vs, "out");
    std::string firstType, firstSource = firstSet;
    for (const auto& o : outputs)
        if (o.second == firstSet) firstType = o.first;
    const auto inputs = Varyings(ps, "in");
    // Set 0 read in another type is renamed below; the other sets then read its written value.
    for (const auto& i : inputs)
        if (i.second == firstSet && !firstType.empty() && i.first != firstType) firstSource = firstSet + "_qvsrc";
    for (const auto& [type, name] : inputs) {
        std::string have;
        for (const auto& o : outputs)
            if (o.second == name) have = o.first;
        // Same name and same type on both sides: the linker will join them as they are.
        if (have == type) continue;
        if (!have.empty()) {
            // The old output becomes a private global and a new output takes its name. If the
            // vertex text writes a vec2 TEXCOORD0 and the pixel text reads a vec4, the code keeps
            // writing qv_v_TEXCOORD0_qvsrc, and the end of main gains qv_v_TEXCOORD0 =
            // vec4(qv_v_TEXCOORD0_qvsrc, 0.0, 1.0). Renaming the word throughout comes first, so
            // the declaration replaced next already has its new name.
            qv_ShaderText_ReplaceWord(vs, name, name + "_qvsrc");
            qv_ShaderText_ReplaceAll(vs, "\nout " + have + " " + name + "_qvsrc;", "\n" + have + " " + name + "_qvsrc;\nout " + type + " " + name + ";");
            assignments += "    " + name + " = " + Convert(have, type, name + "_qvsrc") + ";\n";
        } else {
            const size_t at = vs.find("\nvoid main()");
            if (at == std::string::npos) continue;
            vs.insert(at, "\nout " + type + " " + name + ";");
            // Applies to texture coordinate sets alone, and needs set 0 to be written. Anything
            // else that goes unwritten is fed zeros: a vec4 becomes vec4(0.0, 0.0, 0.0, 1.0).
            const bool fromFirst = shareFirstSet && !firstType.empty() && name.compare(0, 13, "qv_v_TEXCOORD") == 0;
            assignments += "    " + name + " = " + (fromFirst ? Convert(firstType, type, firstSource) : Convert("float", type, "0.0")) + ";\n";
        }
    }
    if (!assignments.empty()) {
        // The assignments go at the end of main, where the shader's own code has finished writing
        // the values they copy.
        const size_t end = qv_ShaderText_MainEnd(vs);
        if (end != std::string::npos) vs.insert(end, assignments);
    }
    return vs;
}

// Compiles one stage and gives its GL name, which the caller then has to delete. On failure the
// answer is 0, the driver's log goes to error (cut at 2047 characters), and no object is left
// behind.
GLuint CompileStage(GLCalls& gl, GLenum stage, const std::string& text, std::string& error)
{
    GLuint shader = gl.CreateShader(stage);
    const char* source = text.c_str();
    gl.ShaderSource(shader, 1, &source, nullptr);
    gl.CompileShader(shader);
    GLint ok = 0;
    gl.GetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[2048] = {};
        gl.GetShaderInfoLog(shader, sizeof log, nullptr, log);
        error = log;
        gl.DeleteShader(shader);
        return 0;
    }
    return shader;
}

// Names the usages SynthesiseVertex builds attribute names from. NORMAL gets a name of its own but
// is skipped there together with OTHER.
const char* UsageSemantic(uint8_t usage)
{
    switch (usage) {
    case DECLUSAGE_POSITION: return "POSITION";
    case DECLUSAGE_COLOR: return "COLOR";
    case DECLUSAGE_TEXCOORD: return "TEXCOORD";
    case DECLUSAGE_NORMAL: return "NORMAL";
    default: return "OTHER";
    }
}

} // namespace

std::shared_ptr<GLShaderObject> GLGfxDevice::Impl::MakeShader(const qvShaderCode& code, std::string& error, bool check)
{
    // The text is checked now, so a bad shader is refused at creation, as Direct3D does; the
    // program objects are made per pair at the first draw. Code this driver accepted before
    // (from the shader cache) is not checked again.
    if (check) {
        GLuint checked = CompileStage(gl, code.stage == qvShaderStage::vertex ? GL_VERTEX_SHADER : GL_FRAGMENT_SHADER, code.glsl, error);
        if (!checked) return nullptr;
        // The trial object is thrown away: Link changes the vertex text to suit each pixel shader,
        // so it compiles again for the pair.
        gl.DeleteShader(checked);
    }
    auto shader = std::make_shared<GLShaderObject>();
    shader->code = code;
    // A fresh id for each object, even when the same code comes in twice.
    shader->id = nextShaderId++;
    return shader;
}

GLShaderObject* GLGfxDevice::Impl::SynthesiseVertex()
{
    // A draw without a vertex shader passes its pre-transformed vertices through the screen-space
    // transform of the built-in shaders (c0.w and c3), feeding what its layout holds.
    std::string key;
    // The key holds usage, index and type but leaves out stream and offset, which the shader text
    // does not depend on. Layouts that differ just in where the bytes lie share one shader.
    for (const qvVertexElement& e : layout) key += std::to_string(e.usage) + "." + std::to_string(e.usageIndex) + "." + std::to_string(e.type) + ";";
    auto& slot = synthesised[key];
    if (slot) return slot.get();
    qvShaderCode code;
    code.stage = qvShaderStage::vertex;
    // Covers c0 to c3, the size of vs_c in the text below.
    code.constantRegisters = 4;
    code.shareFirstSet = true;
    std::string decl, body;
    for (const qvVertexElement& e : layout) {
        const std::string semantic = UsageSemantic(e.usage);
        if (semantic == "OTHER" || semantic == "NORMAL") continue;
        const std::string name = "qv_in_" + semantic + std::to_string(e.usageIndex);
        // Position and colour are read as four components. GL fills what a shorter element lacks,
        // so a three-float position gets w = 1.
        const std::string type = semantic == "TEXCOORD" ? "vec2" : "vec4";
        decl += "in " + type + " " + name + ";\n";
        code.attributes.push_back({name, e.usage, e.usageIndex});
        if (semantic == "COLOR") {
            decl += "out vec4 qv_v_COLOR" + std::to_string(e.usageIndex) + ";\n";
            body += "    qv_v_COLOR" + std::to_string(e.usageIndex) + " = " + name + ";\n";
        } else if (semantic == "TEXCOORD") {
            decl += "out vec2 qv_v_TEXCOORD" + std::to_string(e.usageIndex) + ";\n";
            body += "    qv_v_TEXCOORD" + std::to_string(e.usageIndex) + " = " + name + ";\n";
        }
    }
    // A layout without a position still needs the input the fixed body reads. BindAttributes finds
    // no element for it and supplies (0, 0, 0, 1).
    if (decl.find("qv_in_POSITION0") == std::string::npos) {
        decl += "in vec4 qv_in_POSITION0;\n";
        code.attributes.push_back({"qv_in_POSITION0", DECLUSAGE_POSITION, 0});
    }
    // The position is scaled by c3 and shifted by c0.w: if c3.x were 2 / 640 and c0.w were 1, x =
    // 320 would give 0, the middle. Then z goes from Direct3D's 0..w to GL's -w..w, and y is
    // turned so that row 0 of a target is the top. The clip distance undoes both changes, as
    // planes are given in Direct3D's clip space. The pixel offset is multiplied by w so that it
    // survives the perspective division.
    code.glsl = "#version 330\nuniform vec4 qv_PixelOffset;\nuniform vec4 qv_ClipPlane0;\nuniform vec4 vs_c[4];\n" + decl +
                "void main()\n{\n"
                "    vec4 p = qv_in_POSITION0;\n"
                "    gl_Position = vec4(p.x * vs_c[3].x - vs_c[0].w, -(p.y * vs_c[3].y - vs_c[0].w), p.z, p.w);\n" +
                body +
                "    gl_Position.z = 2.0 * gl_Position.z - gl_Position.w;\n"
                "    gl_Position.y = -gl_Position.y;\n"
                "    gl_ClipDistance[0] = dot(vec4(gl_Position.x, -gl_Position.y, (gl_Position.z + gl_Position.w) * 0.5, gl_Position.w), qv_ClipPlane0);\n"
                "    gl_Position.xy += qv_PixelOffset.xy * gl_Position.w;\n"
                "}\n";
    std::string error;
    slot = MakeShader(code, error);
    if (!slot) qv_DebugPrintf("GL device: pass-through vertex shader failed: %s\n", error.c_str());
    return slot.get();
}

// Builds the program for one pair and looks up what later draws need. The vertex text is adapted
// to this pixel text, so it is compiled here anew for each pair. On failure the GL objects are
// deleted, error holds the log and program keeps its name of 0.
bool GLGfxDevice::Impl::Link(GLShaderObject* v, GLShaderObject* p, Program& program, std::string& error)
{
    const std::string vsText = MatchVaryings(v->code.glsl, p->code.glsl, v->code.shareFirstSet);
    GLuint vsObject = CompileStage(gl, GL_VERTEX_SHADER, vsText, error);
    if (!vsObject) return false;
    GLuint psObject = CompileStage(gl, GL_FRAGMENT_SHADER, p->code.glsl, error);
    if (!psObject) {
        gl.DeleteShader(vsObject);
        return false;
    }
    GLuint name = gl.CreateProgram();
    gl.AttachShader(name, vsObject);
    gl.AttachShader(name, psObject);
    gl.LinkProgram(name);
    // Once attached, a deleted shader is merely marked and goes when the program does, so no names
    // have to be kept.
    gl.DeleteShader(vsObject);
    gl.DeleteShader(psObject);
    GLint ok = 0;
    gl.GetProgramiv(name, GL_LINK_STATUS, &ok);
    if (!ok) {
        char log[2048] = {};
        gl.GetProgramInfoLog(name, sizeof log, nullptr, log);
        error = log;
        gl.DeleteProgram(name);
        return false;
    }
    program.name = name;
    program.vsC = gl.GetUniformLocation(name, "vs_c");
    program.psC = gl.GetUniformLocation(name, "ps_c");
    program.psB = gl.GetUniformLocation(name, "ps_b");
    program.pixelOffset = gl.GetUniformLocation(name, "qv_PixelOffset");
    program.clipPlane = gl.GetUniformLocation(name, "qv_ClipPlane0");
    program.alphaTest = gl.GetUniformLocation(name, "qv_AlphaTest");
    // Never more registers than the device's constant arrays have rows, as PrepareDraw sends this
    // many from the start of the array.
    program.vsCount = std::min(v->code.constantRegisters, 256);
    program.psCount = std::min(p->code.constantRegisters, 256);
    // Uniform1i acts on the program in use, so it is switched in before the sampler units are set.
    // usedProgram is updated with it, or PrepareDraw would believe the earlier program was still
    // active.
    gl.UseProgram(name);
    usedProgram = name;
    // A register declared as more than one sampler gives the later names a suffix ("qv_s3_1"):
    // each reads the register's unit.
    for (int unit = 0; unit < 16; ++unit) {
        const std::string base = "qv_s" + std::to_string(unit);
        for (int k = 0; k < 4; ++k) {
            const GLint at = gl.GetUniformLocation(name, (k ? base + "_" + std::to_string(k) : base).c_str());
            if (at >= 0) gl.Uniform1i(at, unit);
        }
    }
    for (const qvShaderCode::Attribute& a : v->code.attributes) {
        const GLint at = gl.GetAttribLocation(name, a.name.c_str());
        // An input the linker found unused has no location and is left out, so draws spend nothing
        // on it.
        if (at >= 0) program.attributes.push_back({at, a.usage, a.usageIndex});
    }
    return true;
}

// Finds the program for the current shaders, standing in for a missing one: a pass-through built
// from the layout for the vertex stage, texture times colour for the pixel stage. Null means the
// pair cannot draw.
Program* GLGfxDevice::Impl::GetProgram()
{
    GLShaderObject* v = vs ? vs : SynthesiseVertex();
    if (!defaultPixel) {
        qvShaderCode code;
        code.stage = qvShaderStage::pixel;
        code.samplerMask = 1;
        // Core GL has no alpha test, so the shader does it. Alpha is rounded to 0..255 and
        // compared with the reference by function code: 0.5 becomes floor(128.0) = 128 and passes
        // code 7, greater or equal, against a reference of 128. Code 1 matches no term, so with it
        // nothing passes.
        code.glsl = "#version 330\nuniform vec4 qv_AlphaTest;\nuniform sampler2D qv_s0;\nin vec4 qv_v_COLOR0;\nin vec2 qv_v_TEXCOORD0;\n"
                    "layout(location = 0) out vec4 qv_Target0;\nvoid main()\n{\n    qv_Target0 = texture(qv_s0, qv_v_TEXCOORD0) * qv_v_COLOR0;\n"
                    "    if (qv_AlphaTest.x != 0.0)\n    {\n        float qv_a = floor(clamp(qv_Target0.w, 0.0, 1.0) * 255.0 + 0.5);\n        int qv_f = int(qv_AlphaTest.y);\n        float qv_r = qv_AlphaTest.z;\n"
                    "        bool qv_pass = qv_f == 8 || (qv_f == 2 && qv_a < qv_r) || (qv_f == 3 && qv_a == qv_r) || (qv_f == 4 && qv_a <= qv_r) || (qv_f == 5 && qv_a > qv_r) || (qv_f == 6 && qv_a != qv_r) || (qv_f == 7 && qv_a >= qv_r);\n"
                    "        if (!qv_pass) discard;\n    }\n}\n";
        std::string error;
        defaultPixel = MakeShader(code, error);
    }
    GLShaderObject* p = ps ? ps : defaultPixel.get();
    if (!v || !p) return nullptr;
    // Ids are not reused, so two equal ids mean the very same shaders and the remembered entry
    // still fits.
    if (lastProgram && lastVs == v->id && lastPs == p->id) return lastProgram;
    Program& program = programs[{v->id, p->id}];
    // A new entry has neither a name nor the failed mark, so linking is tried once. LinkProgram
    // may have filled the entry beforehand, in which case the first draw does not wait for the
    // compiler.
    if (!program.name && !program.failed) {
        std::string error;
        if (!Link(v, p, program, error)) {
            program.failed = true; // logged once; the pair draws nothing
            qv_DebugPrintf("GL device: program link failed: %s\n", error.c_str());
        }
    }
    if (program.failed) return nullptr;
    lastProgram = &program, lastVs = v->id, lastPs = p->id;
    return &program;
}

// Makes the vertex array match the program, layout and streams in three steps: copy changed
// streamed buffers into their slots, return if nothing differs from the last pass, then specify
// just the attributes that changed. The copy has to come before the early return, because new
// bytes in a streamed buffer do not alter its key.
void GLGfxDevice::Impl::BindAttributes(const Program& program)
{
    for (int slot = 0; slot < 4; ++slot) {
        GLBuffer* b = streams[slot].buffer;
        if (!b || !b->streamed) continue;
        b->sentVersion = b->version; // copied here or by an earlier draw of the same bytes
        // The slot already holds these bytes. Both id and version are compared, as two buffers may
        // stand at the same version.
        if (streamedBuffer[slot] == b->id && streamedVersion[slot] == b->version) continue;
        BindStreamBuffer(slot);
        // Storage of the same size is written over (GL keeps the order against draws still
        // queued); new storage is made only for another size.
        if (streamStorage[slot] == b->size) {
            gl.BufferSubData(GL_ARRAY_BUFFER, 0, b->size, b->cpu.data());
        } else {
            // A stream buffer's name stays the same when its storage is made anew, so the
            // attribute pointers that refer to it need no new specification.
            gl.BufferData(GL_ARRAY_BUFFER, b->size, b->cpu.data(), GL_STREAM_DRAW);
            streamStorage[slot] = b->size;
        }
        streamedBuffer[slot] = b->id;
        streamedVersion[slot] = b->version;
    }
    StreamKey keys[4];
    bool fenced = false;
    for (int slot = 0; slot < 4; ++slot) {
        const GLBuffer* b = streams[slot].buffer;
        if (!b) continue;
        // A streamed buffer is known by its slot plus one, which leaves 0 for an empty slot. Other
        // buffers set the top bit over their id, so the two kinds cannot be confused.
        keys[slot] = {b->streamed ? uint64_t(slot) + 1 : (uint64_t(1) << 63) | b->id, streams[slot].offset, streams[slot].stride};
        // A pending fence forces the long way round, since the wait happens in the attribute loop
        // below.
        fenced = fenced || b->fence;
    }
    if (!fenced && boundProgram == &program && boundLayoutVersion == layoutVersion && std::equal(keys, keys + 4, boundKeys)) return;
    std::copy(keys, keys + 4, boundKeys);
    boundProgram = &program;
    boundLayoutVersion = layoutVersion;
    for (const Program::Attr& a : program.attributes) {
        // Searches the layout for the element with this usage and index; if several match, the
        // last one is taken.
        const qvVertexElement* found = nullptr;
        for (const qvVertexElement& e : layout)
            if (e.usage == a.usage && e.usageIndex == a.index) found = &e;
        if (!found || found->stream >= 4 || !streams[found->stream].buffer) {
            const AttribState off{true, false};
            if (unsigned(a.location) < 16u && attribs[a.location] == off) continue;
            gl.DisableVertexAttribArray(GLuint(a.location));
            // An attribute without data reads the same (0, 0, 0, 1) for every vertex. The tracker
            // remembers it as switched off, so this is sent once and not at each draw.
            gl.VertexAttrib4f(GLuint(a.location), 0.0f, 0.0f, 0.0f, 1.0f);
            if (unsigned(a.location) < 16u) attribs[a.location] = off;
            continue;
        }
        const Stream& s = streams[found->stream];
        WaitFence(s.buffer->fence);
        GLint size = 4;
        GLenum type = GL_FLOAT;
        GLboolean normalised = GL_FALSE;
        switch (found->type) {
        case DECLTYPE_FLOAT1: size = 1; break;
        case DECLTYPE_FLOAT2: size = 2; break;
        case DECLTYPE_FLOAT3: size = 3; break;
        // Colours lie in memory as blue, green, red, alpha. GL_BGRA in place of a size has GL
        // reorder them, and normalising turns 255 into 1.0.
        case DECLTYPE_D3DCOLOR: size = GL_BGRA, type = GL_UNSIGNED_BYTE, normalised = GL_TRUE; break;
        // Not normalised, so a byte of 3 reaches the shader as 3.0, as wanted for indices. UBYTE4N
        // below scales to 0..1 instead.
        case DECLTYPE_UBYTE4: type = GL_UNSIGNED_BYTE; break;
        case DECLTYPE_UBYTE4N: type = GL_UNSIGNED_BYTE, normalised = GL_TRUE; break;
        case DECLTYPE_SHORT2: size = 2, type = GL_SHORT; break;
        case DECLTYPE_SHORT4: type = GL_SHORT; break;
        // Four floats, the values set above, stand for FLOAT4 and for types without a case.
        default: break;
        }
        const AttribState now{true, true, s.buffer->streamed ? uint64_t(found->stream) : (uint64_t(1) << 63) | s.buffer->id, size, type, normalised, GLsizei(s.stride), uintptr_t(s.offset + found->offset)};
        if (unsigned(a.location) < 16u) {
            if (attribs[a.location] == now) continue;
            attribs[a.location] = now;
        }
        // The pointer call takes its buffer from the array binding at that moment, so the right
        // buffer has to be bound just before it.
        if (s.buffer->streamed) BindStreamBuffer(found->stream);
        else BindArrayBuffer(s.buffer->name);
        gl.EnableVertexAttribArray(GLuint(a.location));
        gl.VertexAttribPointer(GLuint(a.location), size, type, normalised, GLsizei(s.stride), reinterpret_cast<const void*>(uintptr_t(s.offset + found->offset)));
    }
}

// ---- device -----------------------------------------------------------------------------------

GLGfxDevice::GLGfxDevice() : m(std::make_unique<Impl>()) {}

// Without a context nothing was made and there is nothing to undo. Otherwise GL objects go first,
// then the current context is let go, then the contexts are deleted, the shared one before the
// main one.
GLGfxDevice::~GLGfxDevice()
{
    if (!m->context) return;
    m->Ensure();
    m->programs.clear();
    m->synthesised.clear();
    m->defaultPixel.reset();
    // The back buffer and depth are released while the context is still there, as their
    // destructors call GL.
    m->backBuffer.reset();
    m->backBufferTexture.reset();
    m->depth.reset();
    m->gl.DeleteVertexArrays(1, &m->vao);
    m->gl.DeleteFramebuffers(1, &m->fbo);
    m->gl.DeleteFramebuffers(1, &m->readFbo);
    m->gl.DeleteFramebuffers(1, &m->resolveFbo);
    m->gl.DeleteSamplers(16, m->samplers);
    m->gl.DeleteBuffers(4, m->streamNames);
    SDL_GL_MakeCurrent(m->window, nullptr);
    t_current = nullptr;
    if (m->loaderContext) SDL_GL_DeleteContext(m->loaderContext);
    SDL_GL_DeleteContext(m->context);
}

// Builds the device in an order that matters: contexts, function pointers, driver facts, the fixed
// GL objects, the back buffer through Reset, and last the default states. On failure it answers
// null with the reason in error. The calling thread becomes the drawing thread.
std::unique_ptr<GLGfxDevice> GLGfxDevice::Create(SDL_Window* window, const qvPresentParams& params, std::string& error)
{
    if (!window) {
        error = "no window";
        return nullptr;
    }
    // Version 3.3 core matches the "#version 330" of the shader texts written here.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, 0);
    std::unique_ptr<GLGfxDevice> device(new GLGfxDevice());
    Impl& d = *device->m;
    d.window = window;
    d.context = SDL_GL_CreateContext(window);
    if (!d.context) {
        error = SDL_GetError();
        return nullptr;
    }
    SDL_GL_MakeCurrent(window, d.context);
    // Sharing takes the context that is current at creation, so the main one has to be current
    // here. Textures and buffers made on the loader context are then visible to the drawing one.
    SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, 1);
    d.loaderContext = SDL_GL_CreateContext(window);
    // Creating a context makes it current, so the main one is switched back in.
    SDL_GL_MakeCurrent(window, d.context);
    // Set before anything below calls Ensure, which would otherwise take this thread for a loader.
    d.drawThread = std::this_thread::get_id();
    t_current = &d;
    const char* missing = nullptr;
    if (!d.gl.Load(&missing)) {
        error = std::string("missing ") + (missing ? missing : "?");
        return nullptr;
    }
    SDL_GL_SetSwapInterval(0);
    const char* renderer = reinterpret_cast<const char*>(d.gl.GetString(GL_RENDERER));
    d.renderer = renderer ? renderer : "";
    const char* vendor = reinterpret_cast<const char*>(d.gl.GetString(GL_VENDOR));
    const char* version = reinterpret_cast<const char*>(d.gl.GetString(GL_VERSION));
    d.driverIdentity = std::string(vendor ? vendor : "") + " | " + d.renderer + " | " + (version ? version : "");
    GLint extensions = 0;
    d.gl.GetIntegerv(GL_NUM_EXTENSIONS, &extensions);
    for (GLint i = 0; i < extensions; ++i) {
        // A core profile lists its extensions one by one by index, not as one string.
        const char* name = reinterpret_cast<const char*>(d.gl.GetStringi(GL_EXTENSIONS, GLuint(i)));
        if (name && std::strcmp(name, "GL_EXT_texture_compression_s3tc") == 0) d.s3tc = true;
    }
    qv_DebugPrintf("GL device: %s; S3TC textures %s\n", d.renderer.c_str(), d.s3tc ? "taken by the driver" : "decoded on the CPU");
    GLint samples = 0;
    d.gl.GetIntegerv(GL_MAX_SAMPLES, &samples);
    d.maxSamples = samples;
    // Mesa names the GPU's PCI ids through GLX; other drivers leave them 0.
    using QueryRenderer = int (*)(int attribute, unsigned int* value);
    if (auto query = reinterpret_cast<QueryRenderer>(SDL_GL_GetProcAddress("glXQueryCurrentRendererIntegerMESA"))) {
        unsigned int value[3] = {};
        if (query(0x8183, value)) d.vendorId = value[0]; // GLX_RENDERER_VENDOR_ID_MESA
        if (query(0x8184, value)) d.deviceId = value[0]; // GLX_RENDERER_DEVICE_ID_MESA
    }
    d.gl.GenVertexArrays(1, &d.vao);
    // Core GL needs a vertex array for attributes. This single one stays bound for the life of the
    // device, and attribs mirrors its state.
    d.gl.BindVertexArray(d.vao);
    d.gl.GenFramebuffers(1, &d.fbo);
    d.gl.GenFramebuffers(1, &d.readFbo);
    d.gl.GenFramebuffers(1, &d.resolveFbo);
    d.gl.GenSamplers(16, d.samplers);
    d.gl.GenBuffers(4, d.streamNames);
    // Bound once; after this SetSamplerState changes the sampler objects and needs no binding.
    for (GLuint unit = 0; unit < 16; ++unit) d.gl.BindSampler(unit, d.samplers[unit]);
    device->m_caps = {};
    // The targets and viewport have to exist before the device is used. Reset leaves the render
    // states alone, so they can be sent after it.
    if (device->Reset(params) != GFX_OK) {
        error = "back buffer could not be made";
        return nullptr;
    }
    // Direct3D's defaults, sent once so GL and the state array agree.
    uint32_t* rs = d.rs;
    rs[RS_ZENABLE] = 1, rs[RS_ZWRITEENABLE] = 1, rs[RS_ZFUNC] = CMP_LESSEQUAL, rs[RS_FILLMODE] = FILL_SOLID;
    rs[RS_SRCBLEND] = BLEND_ONE, rs[RS_DESTBLEND] = BLEND_ZERO, rs[RS_BLENDOP] = BLENDOP_ADD;
    rs[RS_SRCBLENDALPHA] = BLEND_ONE, rs[RS_DESTBLENDALPHA] = BLEND_ZERO, rs[RS_BLENDOPALPHA] = BLENDOP_ADD;
    rs[RS_CULLMODE] = CULL_CCW, rs[RS_ALPHAFUNC] = CMP_ALWAYS, rs[RS_STENCILFUNC] = CMP_ALWAYS, rs[RS_CCW_STENCILFUNC] = CMP_ALWAYS;
    rs[RS_STENCILFAIL] = rs[RS_STENCILZFAIL] = rs[RS_STENCILPASS] = STENCILOP_KEEP;
    rs[RS_CCW_STENCILFAIL] = rs[RS_CCW_STENCILZFAIL] = rs[RS_CCW_STENCILPASS] = STENCILOP_KEEP;
    rs[RS_STENCILMASK] = rs[RS_STENCILWRITEMASK] = 0xFFFFFFFF;
    rs[RS_COLORWRITEENABLE] = rs[RS_COLORWRITEENABLE1] = rs[RS_COLORWRITEENABLE2] = rs[RS_COLORWRITEENABLE3] = 0xF;
    rs[RS_POINTSIZE] = 0x3F800000; // 1.0
    // Every state is sent, also those left at 0. From here on SetRenderState can skip a value
    // equal to the recorded one, because GL is known to hold it.
    for (uint32_t s = 0; s < QV_RENDER_STATE_COUNT; ++s) d.ApplyState(s);
    for (uint32_t unit = 0; unit < 16; ++unit) {
        // GL's own default would use mip levels. This matches the device's records, which start
        // with point filtering and no mipmaps.
        d.gl.SamplerParameteri(d.samplers[unit], GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        d.gl.SamplerParameteri(d.samplers[unit], GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    }
    return device;
}

const std::string& GLGfxDevice::renderer() const
{
    return m->renderer;
}

std::string GLGfxDevice::Description() const
{
    return "OpenGL " + m->renderer;
}

// Looks the format up without touching GL. On false the outputs are left as they were; a
// compressed format gives 0 for pixel format and type.
bool GLGfxDevice::GLForm(uint32_t format, uint32_t& internal, uint32_t& pixelFormat, uint32_t& type)
{
    GLFormat f;
    if (!FormatOf(format, f) || f.colourless) return false;
    internal = f.internal, pixelFormat = f.format, type = f.type;
    return true;
}

// Reads a level from the GPU into out, tightly packed, without going through the locks. The
// level's CPU copy is neither used nor changed.
bool GLGfxDevice::ReadTexture(GfxTexture* texture, int level, int face, std::vector<uint8_t>& out)
{
    auto* t = static_cast<GLTexture*>(texture);
    if (!t || level < 0 || level >= t->levels || face < 0 || face >= (t->cube ? 6 : 1)) return false;
    m->Ensure();
    m->WaitFence(t->fence);
    GLCalls& gl = m->gl;
    out.assign(size_t(qv_Format_RowPitch(t->format, t->W(level))) * size_t(qv_Format_Rows(t->format, t->H(level))), 0);
    gl.BindTexture(t->target, t->name);
    gl.PixelStorei(GL_PACK_ALIGNMENT, 1);
    if (t->info.compressed) gl.GetCompressedTexImage(t->FaceTarget(face), level, out.data());
    else gl.GetTexImage(t->FaceTarget(face), level, t->info.format, t->info.type, out.data());
    return gl.GetError() == GL_NO_ERROR;
}

// Links a pair ahead of its first draw, under the same key GetProgram uses, so the draw finds it
// ready. Unlike a draw, this tries a failed pair again when asked.
bool GLGfxDevice::LinkProgram(GfxShader* vertex, GfxShader* pixel, std::string& error)
{
    m->Ensure();
    auto* v = static_cast<GLShaderObject*>(vertex);
    auto* p = static_cast<GLShaderObject*>(pixel);
    if (!v || !p) {
        error = "no shader";
        return false;
    }
    Program& program = m->programs[{v->id, p->id}];
    if (program.name) return true;
    program.failed = !m->Link(v, p, program, error);
    return !program.failed;
}

int32_t GLGfxDevice::TestCooperativeLevel()
{
    return GFX_OK;
}

// Remakes the back buffer and depth for new sizes or smoothing, then points target, depth and
// viewport at them. Bad sizes are refused before anything is released. Smoothing that cannot be
// had is turned down step by step, and m_params reports what was really taken.
int32_t GLGfxDevice::Reset(const qvPresentParams& params)
{
    Count(qvGfxCall::reset);
    m->Ensure();
    if (params.width <= 0 || params.height <= 0) return GFX_ERR_INVALIDCALL;
    m_params = params;
    // Smoothing: the back buffer and its depth drawn with as many samples as the driver offers
    // up to the count asked for; what the device took is what its parameters say.
    const int samples = m->SamplesOffered(params.multisampleType);
    m_params.multisampleType = samples;
    m_params.multisampleQuality = 0;
    m->backBuffer.reset();
    m->backBufferTexture.reset();
    m->depth.reset();
    // The bare target pointers are dropped together with the surfaces, so a failure further down
    // leaves none pointing at something released.
    for (auto& t : m->targets) t = nullptr;
    m->depthTarget = nullptr;
    m->targetsDirty = true;
    // The back buffer is a texture, so Present can blit from it and shaders can sample it. A
    // format other than A8R8G8B8 becomes X8R8G8B8.
    m->backBufferTexture = CreateTexture(params.width, params.height, 1, USAGE_RENDERTARGET, params.backBufferFormat == FMT_A8R8G8B8 ? FMT_A8R8G8B8 : FMT_X8R8G8B8, POOL_DEFAULT, false);
    if (!m->backBufferTexture) return GFX_ERR_OUTOFVIDEOMEMORY;
    m->backBuffer = m->backBufferTexture->GetSurface(0, 0);
    if (samples) {
        auto* bb = static_cast<GLSurface*>(m->backBuffer.get());
        GLCalls& gl = m->gl;
        while (gl.GetError() != GL_NO_ERROR) {
        }
        gl.GenRenderbuffers(1, &bb->samples);
        gl.BindRenderbuffer(GL_RENDERBUFFER, bb->samples);
        bb->multisample = m->StoreSamples(samples, bb->info.internal, params.width, params.height);
        if (gl.GetError() != GL_NO_ERROR) return GFX_ERR_OUTOFVIDEOMEMORY;
        m_params.multisampleType = bb->multisample;
        // The driver gave a single sample, so the extra buffer is dropped and draws go straight
        // into the texture level.
        if (!bb->multisample) {
            gl.DeleteRenderbuffers(1, &bb->samples);
            bb->samples = 0;
        }
    }
    // The depth asks for the count the colour buffer really got, not the one first wanted.
    if (params.depthStencil) m->depth = CreateDepthStencilSurface(params.width, params.height, FMT_D24S8, m_params.multisampleType, 0);
    if (m->depth && m->depth->multisample != m_params.multisampleType) {
        // Colour and depth must have the same samples: a driver that gives them different counts
        // draws the back buffer unsmoothed.
        qv_DebugPrintf("GL device: the depth buffer took %d samples, the back buffer %d: smoothing is off\n", m->depth->multisample, m_params.multisampleType);
        auto* bb = static_cast<GLSurface*>(m->backBuffer.get());
        if (bb->samples) m->gl.DeleteRenderbuffers(1, &bb->samples);
        bb->samples = 0;
        bb->multisample = m_params.multisampleType = 0;
        m->depth = CreateDepthStencilSurface(params.width, params.height, FMT_D24S8, 0, 0);
    }
    m->targets[0] = m->backBuffer.get();
    m->depthTarget = m->depth.get();
    m->targetsDirty = true;
    m->viewport = {0, 0, uint32_t(params.width), uint32_t(params.height), 0.0f, 1.0f};
    SetViewport(m->viewport);
    SDL_GL_SetSwapInterval(params.presentInterval);
    return GFX_OK;
}

int32_t GLGfxDevice::BeginScene()
{
    Count(qvGfxCall::beginScene);
    return GFX_OK;
}

int32_t GLGfxDevice::EndScene()
{
    Count(qvGfxCall::endScene);
    return GFX_OK;
}

int32_t GLGfxDevice::Present(SDL_Window* destinationWindow)
{
    Count(qvGfxCall::present);
    m->Ensure();
    GLCalls& gl = m->gl;
    auto* bb = static_cast<GLSurface*>(m->backBuffer.get());
    SDL_Window* shown = m->window;
    // Another window gets the picture through the same context (its framebuffer objects and
    // textures stay valid), made current on that window for the blit and the swap only.
    if (destinationWindow && destinationWindow != m->window) {
        // The context may be moved to another window only on the thread that owns it. If the
        // switch fails, the main window is made current again before returning.
        if (!m->OnDrawThread() || SDL_GL_MakeCurrent(destinationWindow, m->context) != 0) {
            qv_DebugPrintf("GL device: cannot present to the other window: %s\n", SDL_GetError());
            SDL_GL_MakeCurrent(m->window, m->context);
            return GFX_ERR_INVALIDCALL;
        }
        shown = destinationWindow;
    }
    int w = 0, h = 0;
    // Sizes are in pixels and may differ from the back buffer's. With 640 by 480 shown on 1280 by
    // 960 the blit below scales up with linear filtering, and its destination runs from y = 960
    // down to 0.
    SDL_GL_GetDrawableSize(shown, &w, &h);
    // A flipped blit cannot read samples: the smoothed picture is resolved first.
    m->ResolveSamples(bb);
    gl.BindFramebuffer(GL_READ_FRAMEBUFFER, m->readFbo);
    gl.FramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, bb->tex->name, 0);
    gl.ReadBuffer(GL_COLOR_ATTACHMENT0);
    gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    gl.Disable(GL_SCISSOR_TEST);
    // Row 0 of the back buffer is the top of the picture: the blit turns it upright.
    gl.BlitFramebuffer(0, 0, m_params.width, m_params.height, 0, h, w, 0, GL_COLOR_BUFFER_BIT, GL_LINEAR);
    gl.BindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    SDL_GL_SwapWindow(shown);
    if (shown != m->window) SDL_GL_MakeCurrent(m->window, m->context);
    if (m->rs[RS_SCISSORTESTENABLE]) gl.Enable(GL_SCISSOR_TEST);
    // Framebuffer 0 is still bound for drawing, so the next draw or clear has to bind fbo again.
    m->targetsDirty = true;
    return GFX_OK;
}

void GLGfxDevice::EvictManagedResources() {}

bool GLGfxDevice::CheckDeviceFormat(uint32_t usage, uint32_t, uint32_t format)
{
    // CreateTexture refuses block formats under the same condition, so the answer here agrees with
    // what can be made.
    if (qv_Format_IsCompressed(format) && !m->s3tc) return false;
    return FormatUsable(usage, format);
}

bool GLGfxDevice::s3tcTextures() const
{
    return m->s3tc;
}

// Accepts 0, 2 and 4 samples. One quality level means that 0 is the only quality to ask for.
bool GLGfxDevice::GuaranteedMultiSampleType(int type, uint32_t& qualityLevels)
{
    qualityLevels = 0;
    if (type != 0 && type != 2 && type != 4) return false;
    qualityLevels = 1;
    return true;
}

bool GLGfxDevice::CheckMultiSampleType(uint32_t format, bool, int type, uint32_t& qualityLevels)
{
    qualityLevels = 0;
    if (!FormatUsable(USAGE_RENDERTARGET, format) && !FormatUsable(USAGE_DEPTHSTENCIL, format)) return false;
    if (!GuaranteedMultiSampleType(type, qualityLevels)) return false;
    // The guaranteed test knows nothing of this driver: if it offers 2 samples at most, a type of
    // 4 is refused here and the level count goes back to 0.
    if (type > m->maxSamples) {
        qualityLevels = 0;
        return false;
    }
    return true;
}

void GLGfxDevice::SetTextureDetail(int level)
{
    m->Ensure();
    // Three settings exist, so other numbers move to the nearer end. The sixteen samplers are then
    // sent again from the values asked for.
    m->textureDetail = std::clamp(level, 0, 2);
    for (uint32_t sampler = 0; sampler < 16; ++sampler) m->ApplyLod(sampler);
}

int GLGfxDevice::textureDetail() const
{
    return m->textureDetail;
}

uint32_t GLGfxDevice::vendorId() const
{
    return m->vendorId;
}

uint32_t GLGfxDevice::deviceId() const
{
    return m->deviceId;
}

bool GLGfxDevice::FormatUsable(uint32_t usage, uint32_t format)
{
    GLFormat f;
    if (!FormatOf(format, f)) return false;
    // Judges a format for a use from the format table alone, without asking the driver.
    if ((usage & USAGE_DEPTHSTENCIL) && !f.depth) return false;
    if ((usage & USAGE_RENDERTARGET) && (f.depth || f.compressed || format == FMT_R3G3B2 || format == FMT_A8L8 || format == FMT_L8 || format == FMT_R8G8B8)) return false;
    // The colourless format makes sense as a render target alone. Asked for as depth it fails
    // above, since it has no depth flag.
    if (!(usage & (USAGE_DEPTHSTENCIL | USAGE_RENDERTARGET)) && f.colourless) return false;
    return true;
}

int32_t GLGfxDevice::SetRenderState(uint32_t state, uint32_t value)
{
    Count(qvGfxCall::renderState);
    if (state >= QV_RENDER_STATE_COUNT) return GFX_ERR_INVALIDCALL;
    // Recorded and GL state agree after Create, so an equal value needs no driver call.
    if (m->rs[state] == value) return GFX_OK;
    m->rs[state] = value;
    m->ApplyState(state);
    return GFX_OK;
}

int32_t GLGfxDevice::SetSamplerState(uint32_t sampler, uint32_t state, uint32_t value)
{
    Count(qvGfxCall::samplerState);
    if (sampler >= 16) return GFX_ERR_INVALIDCALL;
    GLCalls& gl = m->gl;
    const GLuint s = m->samplers[sampler];
    switch (state) {
    case SAMP_ADDRESSU: gl.SamplerParameteri(s, GL_TEXTURE_WRAP_S, GLint(Address(value))); break;
    case SAMP_ADDRESSV: gl.SamplerParameteri(s, GL_TEXTURE_WRAP_T, GLint(Address(value))); break;
    case SAMP_ADDRESSW: gl.SamplerParameteri(s, GL_TEXTURE_WRAP_R, GLint(Address(value))); break;
    case SAMP_BORDERCOLOR: {
        // The colour arrives as alpha, red, green, blue from the high byte down, and GL wants red
        // first in 0..1: 0x80FF0000 becomes (1, 0, 0, 0.502).
        const float c[4] = {float(value >> 16 & 0xFF) / 255.0f, float(value >> 8 & 0xFF) / 255.0f, float(value & 0xFF) / 255.0f, float(value >> 24) / 255.0f};
        gl.SamplerParameterfv(s, GL_TEXTURE_BORDER_COLOR, c);
        break;
    }
    case SAMP_MAGFILTER: gl.SamplerParameteri(s, GL_TEXTURE_MAG_FILTER, value <= TEXF_POINT ? GL_NEAREST : GL_LINEAR); break;
    case SAMP_MINFILTER:
    case SAMP_MIPFILTER: {
        (state == SAMP_MINFILTER ? m->minFilter : m->mipFilter)[sampler] = value;
        // GL has one mode for minification and mipmapping, so a change of either is combined with
        // the other's last value. Linear with point mips gives GL_LINEAR_MIPMAP_NEAREST, linear
        // with none gives GL_LINEAR. Filter codes above linear count as linear.
        const bool linear = m->minFilter[sampler] >= TEXF_LINEAR;
        GLenum mode = linear ? GL_LINEAR : GL_NEAREST;
        if (m->mipFilter[sampler] == TEXF_POINT) mode = linear ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST;
        else if (m->mipFilter[sampler] >= TEXF_LINEAR) mode = linear ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR;
        gl.SamplerParameteri(s, GL_TEXTURE_MIN_FILTER, GLint(mode));
        break;
    }
    case SAMP_MIPMAPLODBIAS:
        m->lodBias[sampler] = U32ToFloat(value);
        m->ApplyLod(sampler);
        break;
    case SAMP_MAXMIPLEVEL:
        // The state names the largest level that may be used, and level numbers grow as sizes
        // shrink, so it becomes GL's lowest level: a value of 2 skips levels 0 and 1.
        m->minLod[sampler] = float(value);
        m->ApplyLod(sampler);
        break;
    default: break; // anisotropy, sRGB reads and the rest have no effect on this device
    }
    return GFX_OK;
}

int32_t GLGfxDevice::SetTexture(uint32_t stage, GfxTexture* texture)
{
    Count(qvGfxCall::texture);
    if (stage >= 16) return GFX_ERR_INVALIDCALL;
    GLCalls& gl = m->gl;
    gl.ActiveTexture(GL_TEXTURE0 + stage);
    auto* t = static_cast<GLTexture*>(texture);
    // The smoothed back buffer read as a texture: its samples are resolved into it first.
    if (t && t == m->backBufferTexture.get()) m->ResolveSamples(static_cast<GLSurface*>(m->backBuffer.get()));
    if (t) {
        m->WaitFence(t->fence);
        gl.BindTexture(t->target, t->name);
        // A unit holds a 2-D and a cube binding side by side. Clearing the other one leaves just
        // the texture that was set.
        gl.BindTexture(t->cube ? GL_TEXTURE_2D : GL_TEXTURE_CUBE_MAP, 0);
    } else {
        gl.BindTexture(GL_TEXTURE_2D, 0);
        gl.BindTexture(GL_TEXTURE_CUBE_MAP, 0);
    }
    // Unit 0 is left active again, whichever stage was set.
    gl.ActiveTexture(GL_TEXTURE0);
    return GFX_OK;
}

int32_t GLGfxDevice::SetVertexShader(GfxShader* shader)
{
    Count(qvGfxCall::vertexShader);
    // Just recorded; GetProgram pairs the shaders at the next draw. Null asks for the pass-through
    // built from the layout.
    m->vs = static_cast<GLShaderObject*>(shader);
    return GFX_OK;
}

int32_t GLGfxDevice::SetPixelShader(GfxShader* shader)
{
    Count(qvGfxCall::pixelShader);
    // Null selects the built-in shader that multiplies texture and vertex colour.
    m->ps = static_cast<GLShaderObject*>(shader);
    return GFX_OK;
}

int32_t GLGfxDevice::SetVertexDeclaration(GfxVertexDeclaration* declaration)
{
    Count(qvGfxCall::declaration);
    // Screen drawing switches between a declaration and the same layout as a code many times a
    // frame: an unchanged layout is not copied again.
    const uint64_t source = declaration ? static_cast<GLDeclaration*>(declaration)->id : 0;
    // Ids start at 1, so 0 stands for no declaration and is not taken for the one already set.
    if (source && source == m->layoutSource) return GFX_OK;
    if (!declaration) {
        m->layoutSource = 0;
        // The version goes up only when there was a layout to lose, so setting null repeatedly
        // does not cause a new attribute pass.
        if (!m->layout.empty()) ++m->layoutVersion;
        m->layout.clear();
    } else {
        m->SetLayout(source, declaration->elements);
    }
    return GFX_OK;
}

// Turns a fixed-function vertex code into a layout, as if a declaration had been set. The last one
// built is kept, so changing to a declaration and back does not build it again.
int32_t GLGfxDevice::SetFVF(uint32_t code)
{
    Count(qvGfxCall::fvf);
    m->fvf = code;
    // Screen drawing sets the same code before every quad: its layout is built once.
    std::vector<qvVertexElement>& layout = m->fvfLayout;
    // The top bit keeps codes apart from declaration ids, which count up from 1, as both are
    // compared in layoutSource.
    const uint64_t source = (uint64_t(1) << 63) | code;
    if (m->layoutSource == source) return GFX_OK;
    if (m->fvfLayoutValid && m->fvfLayoutCode == code) {
        m->SetLayout(source, layout);
        return GFX_OK;
    }
    m->fvfLayoutValid = true;
    m->fvfLayoutCode = code;
    layout.clear();
    uint16_t offset = 0;
    // Appends an element on stream 0 at the running offset. A transformed position, a diffuse
    // colour and one coordinate set come out at 0, 16 and 20, which makes 28 bytes a vertex.
    auto add = [&](uint8_t type, uint8_t usage, uint8_t index, uint16_t size) {
        layout.push_back({0, offset, type, 0, usage, index});
        offset = uint16_t(offset + size);
    };
    const uint32_t position = code & 0x00E;
    if (position == FVF_XYZRHW) add(DECLTYPE_FLOAT4, DECLUSAGE_POSITION, 0, 16);
    else add(DECLTYPE_FLOAT3, DECLUSAGE_POSITION, 0, 12);
    if (position >= FVF_XYZB1 && position <= FVF_XYZB4) offset = uint16_t(offset + 4 * ((position - FVF_XYZ) / 2));
    if (code & FVF_NORMAL) add(DECLTYPE_FLOAT3, DECLUSAGE_NORMAL, 0, 12);
    if (code & FVF_DIFFUSE) add(DECLTYPE_D3DCOLOR, DECLUSAGE_COLOR, 0, 4);
    if (code & FVF_SPECULAR) add(DECLTYPE_D3DCOLOR, DECLUSAGE_COLOR, 1, 4);
    // The number of coordinate sets is read from its own bit field. Each set is laid out as two
    // floats.
    const uint32_t sets = (code >> FVF_TEXCOUNT_SHIFT) & 0xF;
    for (uint32_t i = 0; i < sets; ++i) add(DECLTYPE_FLOAT2, DECLUSAGE_TEXCOORD, uint8_t(i), 8);
    m->SetLayout(source, layout);
    return GFX_OK;
}

int32_t GLGfxDevice::SetVertexShaderConstantF(uint32_t first, const float* values, uint32_t count)
{
    Count(qvGfxCall::vsConstants);
    // Written so that no sum can overflow: at first = 250 six registers are left, so a count of 7
    // is refused. first may equal 256 only with a count of 0.
    if (first > 256 || count > 256 - first) return GFX_ERR_INVALIDCALL;
    std::memcpy(m->vsConst[first], values, size_t(count) * 16);
    // Nothing goes to GL here. PrepareDraw sends the registers when the program's version falls
    // behind, so several changes before a draw cost one upload.
    ++m->vsVersion;
    return GFX_OK;
}

int32_t GLGfxDevice::SetPixelShaderConstantF(uint32_t first, const float* values, uint32_t count)
{
    Count(qvGfxCall::psConstants);
    if (first > 256 || count > 256 - first) return GFX_ERR_INVALIDCALL;
    std::memcpy(m->psConst[first], values, size_t(count) * 16);
    ++m->psVersion;
    return GFX_OK;
}

int32_t GLGfxDevice::SetPixelShaderConstantB(uint32_t first, const int* values, uint32_t count)
{
    Count(qvGfxCall::psBools);
    if (first > 16 || count > 16 - first) return GFX_ERR_INVALIDCALL;
    // Only b0 is read by our shaders.
    if (first == 0 && count > 0) m->psBool[0] = values[0] ? 1.0f : 0.0f;
    ++m->boolVersion;
    return GFX_OK;
}

int32_t GLGfxDevice::SetStreamSource(uint32_t stream, GfxVertexBuffer* buffer, uint32_t offset, uint32_t stride)
{
    Count(qvGfxCall::streamSource);
    if (stream >= 4) return GFX_ERR_INVALIDCALL;
    // Just recorded. BindAttributes does the copying and binding at the draw, when the layout and
    // the program are known.
    m->streams[stream] = {static_cast<GLBuffer*>(buffer), offset, stride};
    return GFX_OK;
}

int32_t GLGfxDevice::SetRenderTarget(uint32_t index, GfxSurface* surface)
{
    Count(qvGfxCall::renderTarget);
    // Target 0 may not be taken away; the others may, with null.
    if (index >= 4 || (index == 0 && !surface)) return GFX_ERR_INVALIDCALL;
    m->targets[index] = surface;
    m->targetsDirty = true;
    if (index == 0) {
        // As Direct3D does, a new first target resets the viewport and the scissor to all of it.
        SetViewport({0, 0, uint32_t(surface->width), uint32_t(surface->height), 0.0f, 1.0f});
        m->gl.Scissor(0, 0, surface->width, surface->height);
    }
    return GFX_OK;
}

int32_t GLGfxDevice::SetDepthStencilSurface(GfxSurface* surface)
{
    Count(qvGfxCall::depthSurface);
    m->depthTarget = surface;
    m->targetsDirty = true;
    return GFX_OK;
}

int32_t GLGfxDevice::SetViewport(const qvDeviceViewport& v)
{
    Count(qvGfxCall::viewport);
    // An empty viewport would mean a division by zero below. A refused one leaves the earlier
    // viewport in force.
    if (v.width == 0 || v.height == 0 || v.width > 16384 || v.height > 16384) return GFX_ERR_INVALIDCALL;
    m->viewport = v;
    // Half a pixel in clip units: the range -1 to 1 covers the width, so at 640 pixels one pixel
    // is 2 / 640 and half of it 1 / 640. The vertex shaders add this to move from Direct3D's pixel
    // centres to GL's.
    m->pixelOffset[0] = 1.0f / float(v.width), m->pixelOffset[1] = 1.0f / float(v.height);
    // Row 0 is the top in our targets, so Direct3D's rectangle needs no turning.
    m->gl.Viewport(GLint(v.x), GLint(v.y), GLsizei(v.width), GLsizei(v.height));
    m->gl.DepthRange(v.minZ, v.maxZ);
    return GFX_OK;
}

int32_t GLGfxDevice::SetScissorRect(const qvRect& r)
{
    Count(qvGfxCall::scissor);
    if (r.right < r.left || r.bottom < r.top) return GFX_ERR_INVALIDCALL;
    // No turning upside down here either, as row 0 is the top. A rectangle of no size is accepted
    // and lets nothing through.
    m->gl.Scissor(r.left, r.top, r.right - r.left, r.bottom - r.top);
    return GFX_OK;
}

int32_t GLGfxDevice::SetClipPlane(uint32_t index, const float* plane)
{
    Count(qvGfxCall::clipPlane);
    if (index != 0 || !plane) return GFX_ERR_INVALIDCALL;
    // Kept for PrepareDraw, which sends it to programs that read it; RS_CLIPPLANEENABLE switches
    // the clipping itself.
    std::memcpy(m->clipPlane, plane, 16);
    return GFX_OK;
}

// Copies one colour surface into the current first target. Both have to be the same size and have
// the same GL storage format, and must not be the same surface; anything else is refused before GL
// is touched.
int32_t GLGfxDevice::CopyToTarget(GfxSurface* source)
{
    auto* from = static_cast<GLSurface*>(source);
    auto* to = static_cast<GLSurface*>(m->targets[0]);
    // A texture level, or a multisampled target (the copy resolves its samples: a smoothed
    // scene reaches a texture so).
    const bool sampledTarget = from && !from->tex && from->renderbuffer && !from->info.depth;
    if (!from || (!from->tex && !sampledTarget) || !to || from == to || from->width != to->width || from->height != to->height ||
        from->info.internal != to->info.internal)
        return GFX_ERR_INVALIDCALL;
    if (from->samples && !m->ResolveSamples(from)) return GFX_ERR_INVALIDCALL;
    if (to->info.colourless || (!to->tex && !to->renderbuffer)) return GFX_ERR_INVALIDCALL;
    GLCalls& gl = m->gl;
    while (gl.GetError() != GL_NO_ERROR) {
    }
    gl.BindFramebuffer(GL_READ_FRAMEBUFFER, m->readFbo);
    if (sampledTarget) gl.FramebufferRenderbuffer(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, from->renderbuffer);
    else gl.FramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, from->tex->FaceTarget(from->face), from->tex->name, from->level);
    gl.ReadBuffer(GL_COLOR_ATTACHMENT0);
    // The target alone, without the depth bound with it (whose samples may not be the target's).
    gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, m->resolveFbo);
    // The samples are chosen before the texture level, as in ResolveTargets: a smoothed target's
    // picture lives there, and its texture is overwritten at the next resolve.
    if (to->samples) gl.FramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, to->samples);
    else if (to->tex) gl.FramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, to->tex->FaceTarget(to->face), to->tex->name, to->level);
    else gl.FramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, to->renderbuffer);
    const GLenum buffer = GL_COLOR_ATTACHMENT0;
    gl.DrawBuffers(1, &buffer);
    gl.Disable(GL_SCISSOR_TEST);
    // The same size and format, unflipped and unfiltered: the driver copies the rows as they are
    // (a multisampled source is resolved; into a smoothed target a pixel fills all its samples).
    gl.BlitFramebuffer(0, 0, from->width, from->height, 0, 0, to->width, to->height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    const bool ok = gl.GetError() == GL_NO_ERROR;
    gl.BindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, m->fbo);
    m->ApplyState(RS_SCISSORTESTENABLE);
    if (!ok) qv_DebugPrintf("GL device: a copy between targets was refused by the driver\n");
    return ok ? GFX_OK : GFX_ERR_INVALIDCALL;
}

int32_t GLGfxDevice::Clear(uint32_t flags, uint32_t argb, float z, uint32_t stencil)
{
    Count(qvGfxCall::clear);
    GLCalls& gl = m->gl;
    // The clear goes to whatever framebuffer is attached, so pending target changes are carried
    // out first.
    if (!m->ResolveTargets()) return GFX_ERR_INVALIDCALL;
    // Direct3D clears the viewport's rectangle with every channel, whatever the masks say.
    gl.Enable(GL_SCISSOR_TEST);
    gl.Scissor(GLint(m->viewport.x), GLint(m->viewport.y), GLsizei(m->viewport.width), GLsizei(m->viewport.height));
    GLbitfield mask = 0;
    if (flags & CLEAR_TARGET) {
        gl.ColorMaski(0, GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        gl.ClearColor(float(argb >> 16 & 0xFF) / 255.0f, float(argb >> 8 & 0xFF) / 255.0f, float(argb & 0xFF) / 255.0f, float(argb >> 24) / 255.0f);
        mask |= GL_COLOR_BUFFER_BIT;
    }
    // Without a depth surface the flag is passed over and the rest of the clear still happens.
    if ((flags & CLEAR_ZBUFFER) && m->depthTarget) {
        gl.DepthMask(GL_TRUE);
        gl.ClearDepth(z);
        mask |= GL_DEPTH_BUFFER_BIT;
    }
    if ((flags & CLEAR_STENCIL) && m->depthTarget) {
        gl.StencilMask(0xFFFFFFFF);
        gl.ClearStencil(GLint(stencil));
        mask |= GL_STENCIL_BUFFER_BIT;
    }
    gl.Clear(mask);
    // Clears obey the write masks, which is why they were opened above. The recorded masks are put
    // back here.
    m->ApplyState(RS_COLORWRITEENABLE);
    m->ApplyState(RS_ZWRITEENABLE);
    m->ApplyState(RS_STENCILWRITEMASK);
    m->ApplyState(RS_SCISSORTESTENABLE);
    return GFX_OK;
}

// Brings GL in line with the recorded state before a draw. The order counts: the program must be
// in use before its uniforms are sent, and its attribute list is needed to bind the streams. False
// makes the draw call fail without drawing.
bool GLGfxDevice::Impl::PrepareDraw()
{
    if (!ResolveTargets()) return false;
    Program* program = GetProgram();
    if (!program) return false;
    if (usedProgram != program->name) {
        gl.UseProgram(program->name);
        usedProgram = program->name;
    }
    if (program->vsC >= 0 && program->vsCount > 0 && program->vsVersion != vsVersion) {
        // Sends the registers from 0 up to the program's count, not the changed ones alone, so the
        // program is complete whatever was set while it was not in use.
        gl.Uniform4fv(program->vsC, program->vsCount, vsConst[0]);
        program->vsVersion = vsVersion;
    }
    if (program->psC >= 0 && program->psCount > 0 && program->psVersion != psVersion) {
        gl.Uniform4fv(program->psC, program->psCount, psConst[0]);
        program->psVersion = psVersion;
    }
    if (program->psB >= 0 && program->boolVersion != boolVersion) {
        gl.Uniform4fv(program->psB, 1, psBool);
        program->boolVersion = boolVersion;
    }
    // The injected uniforms are sent only when they changed for this program.
    auto send = [&](GLint location, float* sent, const float* value) {
        if (location < 0 || std::memcmp(sent, value, 16) == 0) return;
        std::memcpy(sent, value, 16);
        gl.Uniform4fv(location, 1, value);
    };
    send(program->pixelOffset, program->sentOffset, pixelOffset);
    send(program->clipPlane, program->sentClip, clipPlane);
    // The reference stays a whole number in 0..255, the scale the shaders round alpha to. The
    // three states have no GL counterpart in core, so they reach the program as one vector.
    const float alpha[4] = {rs[RS_ALPHATESTENABLE] ? 1.0f : 0.0f, float(rs[RS_ALPHAFUNC]), float(rs[RS_ALPHAREF] & 0xFF), 0.0f};
    send(program->alphaTest, program->sentAlpha, alpha);
    BindAttributes(*program);
    return true;
}

namespace {

GLenum PrimitiveMode(uint32_t type)
{
    // A type without a case is drawn as a fan. The draw calls have it checked by
    // qv_Primitive_VertexCount before they get here.
    switch (type) {
    case PT_POINTLIST: return GL_POINTS;
    case PT_LINELIST: return GL_LINES;
    case PT_LINESTRIP: return GL_LINE_STRIP;
    case PT_TRIANGLELIST: return GL_TRIANGLES;
    case PT_TRIANGLESTRIP: return GL_TRIANGLE_STRIP;
    default: return GL_TRIANGLE_FAN;
    }
}

} // namespace

int32_t GLGfxDevice::DrawPrimitive(uint32_t type, uint32_t firstVertex, uint32_t primitiveCount)
{
    Count(qvGfxCall::draw);
    uint32_t vertices = 0;
    if (!qv_Primitive_VertexCount(type, primitiveCount, vertices)) return GFX_ERR_INVALIDCALL;
    // Nothing to draw counts as success, and the targets and programs are not touched.
    if (primitiveCount == 0) return GFX_OK;
    if (!m->PrepareDraw()) return GFX_ERR_INVALIDCALL;
    m->gl.DrawArrays(PrimitiveMode(type), GLint(firstVertex), GLsizei(vertices));
    return GFX_OK;
}

int32_t GLGfxDevice::DrawIndexedPrimitive(uint32_t type, int32_t baseVertex, uint32_t, uint32_t, uint32_t startIndex, uint32_t primitiveCount)
{
    Count(qvGfxCall::draw);
    uint32_t count = 0;
    GLIndexBuffer* ib = m->indices;
    // The index range is tested against the buffer here, before any GL work, so a bad range is
    // refused and does not reach the driver.
    if (!ib || !qv_Primitive_VertexCount(type, primitiveCount, count) || !qv_IndexRange_Fits(*ib, startIndex, count)) return GFX_ERR_INVALIDCALL;
    if (primitiveCount == 0) return GFX_OK;
    if (!m->PrepareDraw()) return GFX_ERR_INVALIDCALL;
    // The indices may have been filled by the loader thread; the draw must not overtake that
    // upload.
    m->WaitFence(ib->fence);
    // The element binding is vertex-array state: set on the one array before each indexed draw.
    m->gl.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, ib->name);
    const GLenum indexType = ib->format == FMT_INDEX32 ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT;
    // GL wants a byte offset into the bound buffer: starting at index 6 with two-byte indices that
    // is 12. Widening before the multiplication keeps a large start from wrapping.
    m->gl.DrawElementsBaseVertex(PrimitiveMode(type), GLsizei(count), indexType, reinterpret_cast<const void*>(uintptr_t(startIndex) * ib->indexSize()), baseVertex);
    return GFX_OK;
}

int32_t GLGfxDevice::SetIndices(GfxIndexBuffer* buffer)
{
    Count(qvGfxCall::indices);
    // A bare pointer, which the buffer's destructor clears if it is still set.
    m->indices = static_cast<GLIndexBuffer*>(buffer);
    return GFX_OK;
}

GfxSurfacePtr GLGfxDevice::GetBackBuffer()
{
    return m->backBuffer;
}

GfxSurfacePtr GLGfxDevice::GetDepthStencilSurface()
{
    return m->depth;
}

// Makes a texture with storage for its levels on each face, or null for sizes, formats or shapes
// that are not taken. It may run on the loader thread; the texture then carries a fence for its
// first use.
GfxTexturePtr GLGfxDevice::CreateTexture(int width, int height, int levels, uint32_t usage, uint32_t format, uint32_t pool, bool cube)
{
    Count(qvGfxCall::create);
    GLFormat info;
    if (width <= 0 || height <= 0 || width > 16384 || height > 16384 || !FormatOf(format, info) || info.colourless) return nullptr;
    if (cube && width != height) return nullptr;
    if (info.compressed && !m->s3tc) return nullptr;
    m->Ensure();
    auto t = std::make_shared<GLTexture>();
    t->d = m.get();
    t->info = info;
    t->cube = cube;
    t->format = format;
    t->width = width;
    t->height = height;
    int full = 1;
    // Counts the levels down to 1 by 1: a width of 256 halves 8 times, which makes 9 levels. A
    // level count of 0, or one that is too large, takes this full chain; depth textures get one
    // level.
    for (int w = width, h = height; w > 1 || h > 1; w >>= 1, h >>= 1) ++full;
    t->levels = levels <= 0 || levels > full ? full : levels;
    if (info.depth) t->levels = 1;
    t->usage = usage;
    t->pool = pool;
    t->target = cube ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_2D;
    t->store.resize(size_t((cube ? 6 : 1) * t->levels));
    GLCalls& gl = m->gl;
    gl.GenTextures(1, &t->name);
    gl.BindTexture(t->target, t->name);
    // GL treats a texture as incomplete when levels it expects are missing. Naming the last level
    // lets a shortened chain be sampled.
    gl.TexParameteri(t->target, GL_TEXTURE_MAX_LEVEL, t->levels - 1);
    // Set once for the texture, so shaders need not know that a luminance or alpha format is
    // stored as red.
    gl.TexParameteriv(t->target, GL_TEXTURE_SWIZZLE_RGBA, info.swizzle);
    for (int face = 0; face < (cube ? 6 : 1); ++face)
        for (int level = 0; level < t->levels; ++level) {
            if (info.compressed) {
                // Compressed levels get their storage from a zero block image.
                std::vector<uint8_t> zero(size_t(qv_Format_RowPitch(format, t->W(level)) * qv_Format_Rows(format, t->H(level))), 0);
                t->Upload(level, face, zero.data());
            } else {
                // Reserves the storage; the contents are undefined until something is written or
                // drawn.
                t->Upload(level, face, nullptr);
            }
        }
    t->fence = m->FenceIfLoader();
    return t;
}

GfxSurfacePtr GLGfxDevice::CreateRenderTarget(int width, int height, uint32_t format, int multisample, int)
{
    Count(qvGfxCall::create);
    GLFormat info;
    if (width <= 0 || height <= 0 || !FormatOf(format, info) || info.depth || info.compressed) return nullptr;
    m->Ensure();
    auto s = std::make_shared<GLSurface>();
    s->d = m.get();
    s->info = info;
    s->format = format;
    s->width = width;
    s->height = height;
    s->usage = USAGE_RENDERTARGET;
    // For the colourless format this count is simply reported, as no buffer is made. With a real
    // format the line below replaces it by what the driver gave.
    s->multisample = m->SamplesOffered(multisample);
    if (!info.colourless) {
        m->gl.GenRenderbuffers(1, &s->renderbuffer);
        m->gl.BindRenderbuffer(GL_RENDERBUFFER, s->renderbuffer);
        s->multisample = m->StoreSamples(s->multisample, info.internal, width, height);
    }
    return s;
}

// Makes a renderbuffer, not a texture, so this depth can be drawn with but not sampled. Formats
// without depth are refused.
GfxSurfacePtr GLGfxDevice::CreateDepthStencilSurface(int width, int height, uint32_t format, int multisample, int)
{
    Count(qvGfxCall::create);
    GLFormat info;
    if (width <= 0 || height <= 0 || !FormatOf(format, info) || !info.depth) return nullptr;
    m->Ensure();
    auto s = std::make_shared<GLSurface>();
    s->d = m.get();
    s->info = info;
    s->format = format;
    s->width = width;
    s->height = height;
    s->usage = USAGE_DEPTHSTENCIL;
    m->gl.GenRenderbuffers(1, &s->renderbuffer);
    m->gl.BindRenderbuffer(GL_RENDERBUFFER, s->renderbuffer);
    s->multisample = m->StoreSamples(m->SamplesOffered(multisample), info.internal, width, height);
    return s;
}

// Plain memory: no GL object and no context are needed here, and the bytes come with the first
// lock.
GfxSurfacePtr GLGfxDevice::CreateOffscreenPlainSurface(int width, int height, uint32_t format, uint32_t pool)
{
    Count(qvGfxCall::create);
    GLFormat info;
    if (width <= 0 || height <= 0 || !FormatOf(format, info)) return nullptr;
    auto s = std::make_shared<GLSurface>();
    s->d = m.get();
    s->info = info;
    s->format = format;
    s->width = width;
    s->height = height;
    s->pool = pool;
    return s;
}

// Sizes from 1 byte to 256 MiB are accepted. The CPU copy starts zeroed and the GL storage is
// reserved with undefined contents, to be filled by the unlocks.
GfxVertexBufferPtr GLGfxDevice::CreateVertexBuffer(uint32_t size, uint32_t usage, uint32_t)
{
    Count(qvGfxCall::create);
    if (size == 0 || size > (256u << 20)) return nullptr;
    m->Ensure();
    auto b = std::make_shared<GLBuffer>();
    b->d = m.get();
    b->size = size;
    b->usage = usage;
    b->cpu.assign(size, 0);
    // Streaming is for dynamic buffers of at most 64 KiB made on the drawing thread; a buffer made
    // by the loader does its own uploads.
    b->streamed = (usage & USAGE_DYNAMIC) && size <= (64u << 10) && m->OnDrawThread();
    b->id = m->nextBufferId++;
    m->gl.GenBuffers(1, &b->name);
    m->BindArrayBuffer(b->name);
    m->gl.BufferData(GL_ARRAY_BUFFER, size, nullptr, GL_DYNAMIC_DRAW);
    b->fence = m->FenceIfLoader();
    return b;
}

GfxIndexBufferPtr GLGfxDevice::CreateIndexBuffer(uint32_t size, uint32_t usage, uint32_t format, uint32_t)
{
    Count(qvGfxCall::create);
    if (size == 0 || size > (256u << 20) || (format != FMT_INDEX16 && format != FMT_INDEX32)) return nullptr;
    m->Ensure();
    auto b = std::make_shared<GLIndexBuffer>();
    b->d = m.get();
    b->size = size;
    b->usage = usage;
    b->format = format;
    b->cpu.assign(size, 0);
    m->gl.GenBuffers(1, &b->name);
    // Uses the binding the index buffer's unlock uses, so making a buffer does not change the
    // element binding of the vertex array.
    m->gl.BindBuffer(GL_COPY_WRITE_BUFFER, b->name);
    m->gl.BufferData(GL_COPY_WRITE_BUFFER, size, nullptr, GL_DYNAMIC_DRAW);
    m->gl.BindBuffer(GL_COPY_WRITE_BUFFER, 0);
    b->fence = m->FenceIfLoader();
    return b;
}

GfxVertexDeclarationPtr GLGfxDevice::CreateVertexDeclaration(const qvVertexElement* elements)
{
    Count(qvGfxCall::create);
    auto d = std::make_shared<GLDeclaration>();
    d->id = m->nextDeclarationId++;
    // The list has to end with an element on stream 255, as that is what stops the loop. An
    // element on a stream the device does not have refuses the whole declaration.
    for (const qvVertexElement* e = elements; e->stream != 255; ++e) {
        if (e->stream >= 4) return nullptr;
        d->elements.push_back(*e);
    }
    return d;
}

GfxShaderPtr GLGfxDevice::CreateShader(const qvShaderCode& code)
{
    Count(qvGfxCall::create);
    m->Ensure();
    std::string error;
    auto shader = m->MakeShader(code, error, true);
    if (!shader) qv_DebugPrintf("GL device: shader refused: %s\n", error.c_str());
    return shader;
}

// For code the driver has taken before: the trial compile is skipped, so an error would first show
// when the pair is linked.
GfxShaderPtr GLGfxDevice::CreateKnownShader(const qvShaderCode& code)
{
    Count(qvGfxCall::create);
    m->Ensure();
    std::string error;
    return m->MakeShader(code, error, false);
}

std::string GLGfxDevice::DriverIdentity() const
{
    return m->driverIdentity;
}

// Copies a target's pixels into a second surface of the same size and format by locking both. The
// read-back waits for the GPU to finish its drawing into the target.
int32_t GLGfxDevice::GetRenderTargetData(GfxSurface* target, GfxSurface* destination)
{
    if (!target || !destination || target->width != destination->width || target->height != destination->height || target->format != destination->format) return GFX_ERR_INVALIDCALL;
    qvLockedRect from, to;
    if (target->LockRect(from, LOCK_READONLY) != GFX_OK) return GFX_ERR_INVALIDCALL;
    if (destination->LockRect(to, 0) != GFX_OK) {
        // The first lock is given back, or the target would refuse to be locked from then on.
        target->UnlockRect();
        return GFX_ERR_INVALIDCALL;
    }
    const int row = qv_Format_RowPitch(target->format, target->width);
    // Copied row by row because the two pitches may differ. For block formats the row count comes
    // from the format, not straight from the height.
    for (int y = 0; y < qv_Format_Rows(target->format, target->height); ++y) std::memcpy(static_cast<uint8_t*>(to.bits) + size_t(y) * size_t(to.pitch), static_cast<uint8_t*>(from.bits) + size_t(y) * size_t(from.pitch), size_t(row));
    // When the destination is a texture level, this unlock is what sends the copied pixels to the
    // GPU.
    destination->UnlockRect();
    target->UnlockRect();
    return GFX_OK;
}

} // namespace QV

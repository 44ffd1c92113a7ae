// The numbers of the device interface the renderer is written against: render and sampler states,
// blend factors, comparisons, formats, vertex declaration types and usages, fixed-function vertex
// codes and result codes. They keep the values of the Direct3D 9 interface that data files and
// records store (Material2 values, texture file formats, interned record keys), so every layer of
// the renderer speaks one set of numbers; the OpenGL back end translates them in one place.
#pragma once

#include <cstdint>

namespace QV {

// ---- result codes ---------------------------------------------------------------------------
constexpr int32_t GFX_OK = 0;
// Failure codes have the top bit set, so they are negative once cast to int32_t and a plain "less
// than zero" test finds them. The cast is needed because the hexadecimal literal does not fit a
// signed 32-bit value. The low 16 bits hold the code itself: 0x868 is 2152.
constexpr int32_t GFX_ERR_DEVICELOST = static_cast<int32_t>(0x88760868u);
// A lost device cannot be used or reset yet; this code means that it is ready for the reset, so
// the two need different handling.
constexpr int32_t GFX_ERR_DEVICENOTRESET = static_cast<int32_t>(0x88760869u);
constexpr int32_t GFX_ERR_NOTAVAILABLE = static_cast<int32_t>(0x8876086Au);
constexpr int32_t GFX_ERR_OUTOFVIDEOMEMORY = static_cast<int32_t>(0x8876017Cu);
constexpr int32_t GFX_ERR_INVALIDCALL = static_cast<int32_t>(0x8876086Cu);

// ---- render states (indices of the render-state shadow copy) --------------------------------
enum qvRenderState : uint32_t {
    // The numbers are sparse because each one is used directly as an index into the shadow copy.
    // Renumbering them to close the gaps would also break stored records.
    RS_ZENABLE = 7,
    RS_FILLMODE = 8,
    RS_ZWRITEENABLE = 14,
    RS_ALPHATESTENABLE = 15,
    RS_SRCBLEND = 19,
    RS_DESTBLEND = 20,
    RS_CULLMODE = 22,
    RS_ZFUNC = 23,
    RS_ALPHAREF = 24,
    RS_ALPHAFUNC = 25,
    RS_ALPHABLENDENABLE = 27,
    RS_STENCILENABLE = 52,
    RS_STENCILFAIL = 53,
    RS_STENCILZFAIL = 54,
    RS_STENCILPASS = 55,
    RS_STENCILFUNC = 56,
    RS_STENCILREF = 57,
    RS_STENCILMASK = 58,
    RS_STENCILWRITEMASK = 59,
    RS_CLIPPLANEENABLE = 152,
    RS_POINTSIZE = 154, // a float's bits: the size of points in pixels (1.0 at start)
    RS_MULTISAMPLEANTIALIAS = 161,
    // A mask, not a switch: bit 1 is red, 2 green, 4 blue and 8 alpha, so 15 writes the whole
    // pixel and 7 keeps the target's alpha. It covers target 0; targets 1 to 3 have their own
    // masks at 190 to 192.
    RS_COLORWRITEENABLE = 168,
    RS_BLENDOP = 171,
    RS_SCISSORTESTENABLE = 174,
    // Like the point size, this and RS_DEPTHBIAS carry the bits of a float in an integer. Storing
    // 1 as an integer gives a tiny denormal, not a bias of 1.0.
    RS_SLOPESCALEDEPTHBIAS = 175,
    // While this is off, both windings use the plain stencil states and the CCW set has no effect.
    RS_TWOSIDEDSTENCILMODE = 185,
    RS_CCW_STENCILFAIL = 186,
    RS_CCW_STENCILZFAIL = 187,
    RS_CCW_STENCILPASS = 188,
    RS_CCW_STENCILFUNC = 189,
    RS_COLORWRITEENABLE1 = 190,
    RS_COLORWRITEENABLE2 = 191,
    RS_COLORWRITEENABLE3 = 192,
    RS_SRGBWRITEENABLE = 194,
    RS_DEPTHBIAS = 195,
    // While this is off, alpha is blended with the colour factors and the three states below are
    // ignored.
    RS_SEPARATEALPHABLENDENABLE = 206,
    RS_SRCBLENDALPHA = 207,
    RS_DESTBLENDALPHA = 208,
    RS_BLENDOPALPHA = 209,
};
// Must stay above the largest state number: 209 fits, but a state numbered 220 or more would index
// past the shadow copy.
constexpr int QV_RENDER_STATE_COUNT = 220; // shadow-copy entries, indexed by state number

// ---- sampler states -------------------------------------------------------------------------
enum qvSamplerState : uint32_t {
    SAMP_ADDRESSU = 1,
    SAMP_ADDRESSV = 2,
    SAMP_ADDRESSW = 3,
    SAMP_BORDERCOLOR = 4,
    SAMP_MAGFILTER = 5,
    SAMP_MINFILTER = 6,
    SAMP_MIPFILTER = 7,
    SAMP_MIPMAPLODBIAS = 8,
    SAMP_MAXMIPLEVEL = 9,
    SAMP_MAXANISOTROPY = 10,
    SAMP_SRGBTEXTURE = 11,
    SAMP_ELEMENTINDEX = 12,
    SAMP_DMAPOFFSET = 13,
};
constexpr int QV_SAMPLER_COUNT = 16;
// Sampler states count from 1 to 13, so direct indexing leaves entry 0 unused and needs at least
// 14 entries.
constexpr int QV_SAMPLER_STATE_COUNT = 15;

// ---- state values ---------------------------------------------------------------------------
enum : uint32_t { BLEND_ZERO = 1,
                  BLEND_ONE = 2,
                  BLEND_SRCCOLOR = 3,
                  BLEND_INVSRCCOLOR = 4,
                  BLEND_SRCALPHA = 5,
                  BLEND_INVSRCALPHA = 6,
                  BLEND_DESTALPHA = 7,
                  BLEND_INVDESTALPHA = 8,
                  BLEND_DESTCOLOR = 9,
                  BLEND_INVDESTCOLOR = 10,
                  BLEND_SRCALPHASAT = 11,
                  // This and the next value, given as the source factor, set both sides and
                  // override the destination factor.
                  BLEND_BOTHSRCALPHA = 12,
                  BLEND_BOTHINVSRCALPHA = 13,
                  BLEND_BLENDFACTOR = 14,
                  BLEND_INVBLENDFACTOR = 15 };
// SUBTRACT is source minus destination and REVSUBTRACT the other way round. MIN and MAX compare
// the raw colours and ignore the blend factors.
enum : uint32_t { BLENDOP_ADD = 1,
                  BLENDOP_SUBTRACT = 2,
                  BLENDOP_REVSUBTRACT = 3,
                  BLENDOP_MIN = 4,
                  BLENDOP_MAX = 5 };
// The value less one is a set of accepted outcomes: bit 1 less, bit 2 equal, bit 4 greater.
// LESSEQUAL is 4, less one is 3, which is less plus equal; ALWAYS gives 7. The new value stands on
// the left, so LESS passes a pixel nearer than the stored depth.
enum : uint32_t { CMP_NEVER = 1,
                  CMP_LESS = 2,
                  CMP_EQUAL = 3,
                  CMP_LESSEQUAL = 4,
                  CMP_GREATER = 5,
                  CMP_NOTEQUAL = 6,
                  CMP_GREATEREQUAL = 7,
                  CMP_ALWAYS = 8 };
// The name tells which winding is thrown away, not which one is kept.
enum : uint32_t { CULL_NONE = 1,
                  CULL_CW = 2,
                  CULL_CCW = 3 };
// The SAT forms stop at the ends of the range while INCR and DECR wrap: with 8 stencil bits, 255
// plus one stays 255 under INCRSAT and becomes 0 under INCR.
enum : uint32_t { STENCILOP_KEEP = 1,
                  STENCILOP_ZERO = 2,
                  STENCILOP_REPLACE = 3,
                  STENCILOP_INCRSAT = 4,
                  STENCILOP_DECRSAT = 5,
                  STENCILOP_INVERT = 6,
                  STENCILOP_INCR = 7,
                  STENCILOP_DECR = 8 };
enum : uint32_t { TADDRESS_WRAP = 1,
                  TADDRESS_MIRROR = 2,
                  TADDRESS_CLAMP = 3,
                  TADDRESS_BORDER = 4,
                  TADDRESS_MIRRORONCE = 5 };
// NONE is meaningful for the mip filter, where it turns mipmapping off.
enum : uint32_t { TEXF_NONE = 0,
                  TEXF_POINT = 1,
                  TEXF_LINEAR = 2,
                  TEXF_ANISOTROPIC = 3 };
enum : uint32_t { FILL_POINT = 1,
                  FILL_WIREFRAME = 2,
                  FILL_SOLID = 3 };
// Draws count primitives, not vertices. Two triangles take 6 vertices as a list but 4 as a strip
// or fan, since each triangle after the first adds one vertex.
enum qvPrimitiveType : uint32_t { PT_POINTLIST = 1,
                                  PT_LINELIST = 2,
                                  PT_LINESTRIP = 3,
                                  PT_TRIANGLELIST = 4,
                                  PT_TRIANGLESTRIP = 5,
                                  PT_TRIANGLEFAN = 6 };
// Bits to be combined: 7 clears colour, depth and stencil together.
enum : uint32_t { CLEAR_TARGET = 1,
                  CLEAR_ZBUFFER = 2,
                  CLEAR_STENCIL = 4 };

// ---- formats --------------------------------------------------------------------------------
constexpr uint32_t qv_FourCC(char a, char b, char c, char d)
{
    // The first character lands in the lowest byte, so 'D','X','T','1' gives 0x31545844 and reads
    // as text in little-endian memory. Going through uint8_t stops a negative char from
    // sign-extending over the other bytes.
    return uint32_t(uint8_t(a)) | uint32_t(uint8_t(b)) << 8 | uint32_t(uint8_t(c)) << 16 | uint32_t(uint8_t(d)) << 24;
}
enum qvFormat : uint32_t {
    FMT_UNKNOWN = 0,
    FMT_R8G8B8 = 20,
    // Names list channels from the highest bit down. This is 0xAARRGGBB, stored as B, G, R, A in
    // little-endian memory, whereas FMT_A8B8G8R8 is stored as R, G, B, A.
    FMT_A8R8G8B8 = 21,
    FMT_X8R8G8B8 = 22,
    FMT_R5G6B5 = 23,
    FMT_X1R5G5B5 = 24,
    FMT_A1R5G5B5 = 25,
    FMT_A4R4G4B4 = 26,
    FMT_R3G3B2 = 27,
    FMT_A8 = 28,
    FMT_A8R3G3B2 = 29,
    FMT_X4R4G4B4 = 30,
    FMT_A2B10G10R10 = 31,
    FMT_A8B8G8R8 = 32,
    FMT_G16R16 = 34,
    FMT_A2R10G10B10 = 35,
    FMT_A16B16G16R16 = 36,
    FMT_A8P8 = 40,
    FMT_P8 = 41,
    FMT_L8 = 50,
    FMT_A8L8 = 51,
    FMT_A4L4 = 52,
    FMT_V8U8 = 60,
    FMT_L6V5U5 = 61,
    FMT_X8L8V8U8 = 62,
    FMT_Q8W8V8U8 = 63,
    FMT_V16U16 = 64,
    FMT_A2W10V10U10 = 67,
    FMT_D16_LOCKABLE = 70,
    FMT_D32 = 71,
    FMT_D15S1 = 73,
    FMT_D24S8 = 75,
    FMT_D24X8 = 77,
    FMT_D24X4S4 = 79,
    FMT_D16 = 80,
    FMT_D32F_LOCKABLE = 82,
    FMT_INDEX16 = 101,
    FMT_INDEX32 = 102,
    FMT_R16F = 111,
    FMT_G16R16F = 112,
    FMT_A16B16G16R16F = 113,
    FMT_R32F = 114,
    FMT_G32R32F = 115,
    FMT_A32B32G32R32F = 116,
    // Block formats are sized by 4x4 blocks, not pixels: 8 bytes a block for DXT1 and 16 for the
    // others. A 256x256 DXT1 level has 64x64 blocks, 32768 bytes. DXT2 and DXT4 mark colour
    // already multiplied by alpha.
    FMT_DXT1 = qv_FourCC('D', 'X', 'T', '1'),
    FMT_DXT2 = qv_FourCC('D', 'X', 'T', '2'),
    FMT_DXT3 = qv_FourCC('D', 'X', 'T', '3'),
    FMT_DXT4 = qv_FourCC('D', 'X', 'T', '4'),
    FMT_DXT5 = qv_FourCC('D', 'X', 'T', '5'),
    FMT_YUY2 = qv_FourCC('Y', 'U', 'Y', '2'),
    FMT_UYVY = qv_FourCC('U', 'Y', 'V', 'Y'),
    // The codes from here on are driver extensions, so support must be queried before use. INTZ,
    // DF24 and DF16 are depth buffers a shader can sample; NULL is a colour target without real
    // storage.
    FMT_INTZ = qv_FourCC('I', 'N', 'T', 'Z'),
    FMT_NULL = qv_FourCC('N', 'U', 'L', 'L'),
    FMT_DF24 = qv_FourCC('D', 'F', '2', '4'),
    FMT_DF16 = qv_FourCC('D', 'F', '1', '6'),
};

// Resource usages and pools, as far as format checks and creation read them.
enum : uint32_t { USAGE_RENDERTARGET = 0x1,
                  USAGE_DEPTHSTENCIL = 0x2,
                  USAGE_DYNAMIC = 0x200,
                  USAGE_WRITEONLY = 0x8,
                  USAGE_SOFTWAREPROCESSING = 0x10,
                  USAGE_QUERY_POSTPIXELSHADER_BLENDING = 0x80000 };
// Resources in POOL_DEFAULT must be released before a device reset and made again after it; the
// other pools survive one.
enum qvPool : uint32_t { POOL_DEFAULT = 0,
                         POOL_MANAGED = 1,
                         POOL_SYSTEMMEM = 2,
                         POOL_SCRATCH = 3 };
enum qvResourceType : uint32_t { RTYPE_SURFACE = 1,
                                 RTYPE_TEXTURE = 3,
                                 RTYPE_CUBETEXTURE = 5 };
enum : uint32_t { LOCK_READONLY = 0x10,
                  // DISCARD gives up the old contents so the lock need not wait for the GPU;
                  // NOOVERWRITE promises not to touch data that queued draws still read.
                  LOCK_DISCARD = 0x2000,
                  LOCK_NOOVERWRITE = 0x1000,
                  LOCK_NOSYSLOCK = 0x800,
                  LOCK_NO_DIRTY_UPDATE = 0x8000 };

// ---- vertex declarations ----------------------------------------------------------------------
enum qvDeclType : uint8_t { DECLTYPE_FLOAT1 = 0,
                            DECLTYPE_FLOAT2 = 1,
                            DECLTYPE_FLOAT3 = 2,
                            DECLTYPE_FLOAT4 = 3,
                            // Packed as 0xAARRGGBB, but the shader receives red, green, blue,
                            // alpha, each scaled to 0..1.
                            DECLTYPE_D3DCOLOR = 4,
                            // Reaches the shader as whole numbers 0..255, which suits bone
                            // indices; UBYTE4N divides by 255, so 255 arrives as 1.0.
                            DECLTYPE_UBYTE4 = 5,
                            DECLTYPE_SHORT2 = 6,
                            DECLTYPE_SHORT4 = 7,
                            DECLTYPE_UBYTE4N = 8,
                            DECLTYPE_UNUSED = 17 };
enum qvDeclUsage : uint8_t { DECLUSAGE_POSITION = 0,
                             DECLUSAGE_BLENDWEIGHT = 1,
                             DECLUSAGE_BLENDINDICES = 2,
                             DECLUSAGE_NORMAL = 3,
                             DECLUSAGE_PSIZE = 4,
                             DECLUSAGE_TEXCOORD = 5,
                             DECLUSAGE_TANGENT = 6,
                             DECLUSAGE_BINORMAL = 7,
                             DECLUSAGE_COLOR = 10 };

// One entry of a vertex layout, with offset in bytes from the start of the stream's vertex: after
// a FLOAT3 position at 0, the next element sits at 12. The fields fill 8 bytes without padding,
// matching the Direct3D 9 element, so their order and widths must stay.
struct qvVertexElement {
    uint16_t stream = 0;
    uint16_t offset = 0;
    uint8_t type = DECLTYPE_FLOAT3;
    uint8_t method = 0;
    uint8_t usage = DECLUSAGE_POSITION;
    uint8_t usageIndex = 0;
    bool operator==(const qvVertexElement&) const = default;
};
// Ends a list of elements, which carries no separate count; stream 255 marks it.
constexpr qvVertexElement QV_DECL_END = {255, 0, DECLTYPE_UNUSED, 0, 0, 0};

// ---- fixed-function vertex codes --------------------------------------------------------------
enum : uint32_t { FVF_XYZ = 0x002,
                  FVF_XYZRHW = 0x004,
                  FVF_XYZB1 = 0x006,
                  FVF_XYZB2 = 0x008,
                  FVF_XYZB3 = 0x00A,
                  FVF_XYZB4 = 0x00C,
                  FVF_NORMAL = 0x010,
                  FVF_DIFFUSE = 0x040,
                  FVF_SPECULAR = 0x080,
                  // The number of texture coordinate sets is shifted up by this much: position,
                  // normal and two sets make 0x002 + 0x010 + 0x200 = 0x212.
                  FVF_TEXCOUNT_SHIFT = 8 };

} // namespace QV

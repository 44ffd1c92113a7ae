// Vertex formats (the 32-bit qvVertexFormat flag word) and what the device needs of them: the
// vertex declaration of each format (made on first use, at most 64, numbered from 1 so 0 means
// none), the fixed-function vertex code used with the built-in screen-space shaders, and the
// vertex stride. Geometry rebuilt every frame is written into pooled dynamic vertex buffers,
// handed out by size and reused only after more than two frames, when the GPU is done with them;
// a buffer the device copies at its draw (GfxVertexBuffer::Consumed) is reused as soon as it has
// been drawn, so a buffer is its caller's from its allocation until its draw.
// Everything here runs under the render lock.
#pragma once

#include "engine/render/GfxDevice.h"

#include <cstdint>
#include <string>
#include <vector>

using qvVertexFormat = uint32_t;

// Bits of a vertex format.
enum : uint32_t {
    QV_VF_PRETRANSFORMED = 0x3, // bits 0-1: screen-space position
    QV_VF_POSITION = 0x4,       // bit 2
    QV_VF_TWO_POSITIONS = 0x8,  // bit 3
    QV_VF_BONES_SHIFT = 4,      // bits 4-6
    QV_VF_NORMALS_SHIFT = 7,    // bits 7-8
    QV_VF_PACKING_SHIFT = 9,    // bits 9-10, exactly 1: packed normals
    QV_VF_COLOURS_SHIFT = 11,   // bits 11-12
    QV_VF_TEXSETS_SHIFT = 13,   // bits 13-16
    QV_VF_PACKED_TEXCOORDS = 1u << 17,
    QV_VF_EXTRA_SHIFT = 18, // bits 18-20, 2-byte units
    QV_VF_INSTANCE_4X4 = 1u << 21,
    QV_VF_INSTANCE_4X3 = 1u << 22,
    QV_VF_INSTANCE_COLOUR = 1u << 23,
};

inline uint32_t qv_VF_Bits(qvVertexFormat f, int first, int last)
{
    return (f >> first) & ((1u << (last - first + 1)) - 1);
}
inline uint32_t qv_VF_TexSets(qvVertexFormat f) { return qv_VF_Bits(f, 13, 16); }
inline uint32_t qv_VF_Colours(qvVertexFormat f) { return qv_VF_Bits(f, 11, 12); }

// Bytes of one vertex of the format (stream 0 and what the format counts with it).
int qv_VertexFormat_Stride(qvVertexFormat format);
// The fixed-function code of the format.
uint32_t qv_VertexFormat_FVF(qvVertexFormat format);
// The declaration's elements in order (no end marker) and their listing, one
// "dcl_<usage><index> v<register>" line each.
std::vector<QV::qvVertexElement> qv_VertexFormat_Elements(qvVertexFormat format);
std::string qv_VertexFormat_Listing(qvVertexFormat format);

// ---- declaration table ------------------------------------------------------------------------
constexpr int QV_MAX_DECLARATIONS = 64;
// The declaration number of the format (1..64), made when new; 0 when the table is full or the
// device refuses it.
int qv_GetVertexDeclaration(qvVertexFormat format);
const std::string* qv_VertexDeclaration_Listing(int number);
// Binds the format's declaration through the state cache.
void qv_StateCache_SetDeclarationFor(qvVertexFormat format);
void qv_StateCache_SetDeclaration(int number);
// Drops every device declaration (before a reset or at shut-down); the entries stay and are made
// again on their next use.
void qv_VertexDeclarations_ReleaseDevice();
void qv_VertexDeclarations_Clear();

// ---- dynamic vertex buffers -------------------------------------------------------------------
struct qvDynamicVB {
    int declaration = 0;
    int vertexCount = 0;
    qvVertexFormat format = 0;
    int stride = 0;
    int lockCount = 0;
    uint8_t* write = nullptr; // while locked
    int age = 0;              // frames since it was handed out
    QV::GfxVertexBufferPtr buffer;
};

void qv_DynamicVB_InitPool();
// A locked buffer of at least count x stride bytes, or none.
qvDynamicVB* qv_DynamicVB_Alloc(qvVertexFormat format, int count);
void qv_DynamicVB_Unlock(qvDynamicVB* vb);
// One frame has passed for every pooled buffer.
void qv_DynamicVB_AgeAll();
// Draws the buffer with a built-in pixel shader (-1 none, QV_DYNAMIC_VB_KEEP_PIXEL_SHADER the one
// bound, as a material pass's draw needs): nothing without a buffer or primitives.
constexpr int QV_DYNAMIC_VB_KEEP_PIXEL_SHADER = -2;
void qv_DynamicVB_Draw(qvDynamicVB* vb, uint32_t type, uint32_t firstVertex, uint32_t primitiveCount, int builtInPixelShader);
// Releases the whole pool (streams unset, locked buffers unlocked); it is made again when needed.
void qv_DynamicVB_ReleasePool();
size_t qv_DynamicVB_PoolSize();

/*
 * Turns shape label names into 16-bit numbers and back. Built-in names sit in a fixed table
 * indexed by number; other names live in a linked list kept in ascending number order, with nodes
 * from a pool made at the first registration and name copies from separate allocations. A lookup
 * scans the table, then the list, and registration links the new node where the order holds. The
 * state is shared without a lock, and a name pointer from the list lasts only until the registry
 * is cleared.
 */
#include "engine/physics/ShapeLabel.h"

#include "engine/system/ErrorCodes.h"
#include "engine/system/Memory.h"

#include <cstring>

namespace {

// The index is the label's number, so entries must keep their places.
const char* const kBuiltins[QV_SHAPE_LABEL_BUILTINS] = {
    "(default label)",
    "Default",
    "SoftWood",
    "PaintedSoftWood",
    "HardWood",
    "CarpetedFloor",
    "Plant",
    "Flesh",
    "Rubber",
    "TextileLoose",
    "TextileTaut",
    "Gold",
    "Steel",
    "Aluminium",
    "CarbonFibre",
    "FibreGlass",
    "Plastic",
    "Glass",
    "Perspex",
    "Bricks",
    "SmoothConcrete",
    "RoughConcrete",
    "Stone",
    "Water",
    "Oil",
    "Ice",
    "Grease",
    "Goop",
    "RoadTarmac",
    "RaceTarmac",
    "Sand",
    "Rock",
    "DirtTrack",
    "Mud",
    "SoftMud",
    "ShortGrass",
    "LongGrass",
    "GravelTrap",
    "AstroTurf(tm)",
    "Soft Tarmac",
    "Stairs",
    "Sticky",
    "Default medium volume tree",
};

struct Node {
    uint16_t number = 0;
    char* name = nullptr;
    Node* next = nullptr;
};

int g_pool = 0;
Node* g_first = nullptr;
int g_count = 0;

} // namespace

uint16_t qv_ShapeLabel_Find(const char* name)
{
    if (!name) return QV_SHAPE_LABEL_NONE;
    for (int i = 0; i < QV_SHAPE_LABEL_BUILTINS; ++i)
        if (std::strcmp(kBuiltins[i], name) == 0) return uint16_t(i);
    for (const Node* n = g_first; n; n = n->next)
        if (std::strcmp(n->name, name) == 0) return n->number;
    return QV_SHAPE_LABEL_NONE;
}

const char* qv_ShapeLabel_Name(uint16_t number)
{
    // Numbers from 43 to 0x7FFF are never given out and yield null without a list search.
    if (number < QV_SHAPE_LABEL_FIRST_REGISTERED) return number < QV_SHAPE_LABEL_BUILTINS ? kBuiltins[number] : nullptr;
    for (const Node* n = g_first; n; n = n->next)
        if (n->number == number) return n->name;
    return nullptr;
}

uint16_t qv_ShapeLabel_Register(const char* name)
{
    if (!name) return 0;
    if (!g_pool) {
        g_pool = qv_Pool_Create(sizeof(Node), 32, 3);
        if (!g_pool) {
            qv_SetLastError(14);
            return 0;
        }
    }
    // The smallest free number: before the first node, in the first gap, or after the last.
    Node** link = &g_first;
    uint16_t number = QV_SHAPE_LABEL_FIRST_REGISTERED;
    if (g_first && g_first->number == QV_SHAPE_LABEL_FIRST_REGISTERED) {
        Node* n = g_first;
        while (n->next && n->next->number == n->number + 1) n = n->next;
        // With 0x8000 to 0x8002 taken, the walk stops at 0x8002 and the new number is 0x8003. The
        // limit makes 0xFFFE the last number, so no label can equal QV_SHAPE_LABEL_NONE.
        if (!n->next && g_count >= QV_SHAPE_LABEL_MAX_REGISTERED) return 0;
        number = uint16_t(n->number + 1);
        link = &n->next;
    }
    auto* node = static_cast<Node*>(qv_Pool_Alloc(g_pool, QV_MEM_ZERO));
    if (!node) return 0;
    const size_t length = std::strlen(name);
    node->name = static_cast<char*>(qv_Mem_Alloc(length + 1, 0));
    if (!node->name) {
        qv_Pool_Free(g_pool, node);
        return 0;
    }
    std::memcpy(node->name, name, length + 1);
    node->number = number;
    node->next = *link;
    *link = node;
    ++g_count;
    return number;
}

uint16_t qv_ShapeLabel_FindOrRegister(const char* name)
{
    const uint16_t found = qv_ShapeLabel_Find(name);
    // A null name or a failed registration gives 0, which is also the number of the default label.
    return found != QV_SHAPE_LABEL_NONE ? found : qv_ShapeLabel_Register(name);
}

void qv_ShapeLabel_Clear()
{
    while (g_first) {
        Node* n = g_first;
        g_first = n->next;
        qv_Mem_Free(n->name);
        qv_Pool_Free(g_pool, n);
    }
    g_count = 0;
}

void qv_ShapeLabel_Shutdown()
{
    // The name copies are not in the pool, so destroying the pool alone would leak them.
    qv_ShapeLabel_Clear();
    if (g_pool) qv_Pool_Destroy(g_pool);
    g_pool = 0;
}

int qv_ShapeLabel_RegisteredCount() { return g_count; }

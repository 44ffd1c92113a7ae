/*
 * Exposes the hardware analysis as C functions. RankSystem builds a graphics object on its stack,
 * wraps it with the machine's sources in a probe table and runs the analysis into g_state, which
 * PixelShaderVersion and GPURank then read. The installer calls first store their arguments in
 * globals, then run RankSystem, then push a text through those globals.
 */
#include "rank/Rank.h"
#include "rank/RankGraphics.h"
#include "rank/RankRules.h"
#include "rank/RankSources.h"

#include <cstdint>
#include <cstdlib>

namespace {

// Outlives each call. A failed analysis leaves the earlier ranks here, though the shader level
// changes as soon as the adapter has been probed.
qvRankState g_state;

// What the installer passed last; kept as the installer plug-in convention has it.
int g_stringSize = 0;
char16_t* g_variables = nullptr;
qvRankStringNode** g_stackTop = nullptr;

// The table keeps a bare pointer to graphics, so it must not outlive that object. The lambdas
// capture nothing, which lets them convert to plain function pointers; state travels through the
// context argument.
qvRankProbes machineProbes(qvRankGraphics& graphics)
{
    qvRankProbes probes;
    probes.context = &graphics;
    probes.memoryBytes = [](void*) { return qv_Rank_MemoryBytes(); };
    probes.isLinux = [](void*) { return qv_Rank_IsLinux(); };
    probes.processor = [](void*, unsigned* cores, float* mhz) { qv_Rank_Processor(cores, mhz); };
    probes.loadGraphics = [](void* g) { return static_cast<qvRankGraphics*>(g)->Load(); };
    probes.openDisplay = [](void* g) { return static_cast<qvRankGraphics*>(g)->OpenDisplay(); };
    probes.probeAdapter = [](void* g, int* level) { return static_cast<qvRankGraphics*>(g)->ProbeAdapter(level); };
    probes.videoMemory = [](void* g, uint64_t* bytes) { return static_cast<qvRankGraphics*>(g)->VideoMemory(bytes); };
    probes.adapterIds = [](void* g) { return static_cast<qvRankGraphics*>(g)->AdapterIds(); };
    probes.closeGraphics = [](void* g) { static_cast<qvRankGraphics*>(g)->Close(); };
    return probes;
}

// Pushes text onto the installer's stack, cut to the string size. The copy is always terminated
// (a text as long as the string size was left without its terminator), and the node's size is
// checked before it is allocated.
void pushString(const char* text)
{
    if (!g_stackTop) return;
    // With a string size of 4, "ERROR" is stored as "ERR": the copy stops one unit short and
    // calloc's zeros supply the terminator. A size of zero or less gives an empty text.
    const size_t room = g_stringSize > 0 ? size_t(g_stringSize) : 1;
    size_t bytes = 0;
    if (__builtin_mul_overflow(room, sizeof(char16_t), &bytes) || __builtin_add_overflow(bytes, sizeof(qvRankStringNode), &bytes)) return;
    auto* node = static_cast<qvRankStringNode*>(std::calloc(1, bytes));
    if (!node) return;
    for (size_t i = 0; i + 1 < room && text[i]; ++i) node->text[i] = char16_t(static_cast<unsigned char>(text[i]));
    node->next = *g_stackTop;
    *g_stackTop = node;
}

void keepInstaller(int stringSize, char16_t* variables, qvRankStringNode** stackTop)
{
    g_stringSize = stringSize;
    g_variables = variables;
    g_stackTop = stackTop;
}

} // namespace

extern "C" {

int RankSystem(int* rank)
{
    // Set before anything can fail, so the caller reads -1 on each error path.
    if (rank) *rank = -1;
    qvRankGraphics graphics;
    const int code = qv_Rank_Analyse(machineProbes(graphics), g_state);
    if (code == QV_RANK_OK && rank) *rank = g_state.overallRank;
    return code;
}

int PixelShaderVersion()
{
    return g_state.pixelLevel;
}

int GPURank()
{
    return g_state.gpuRank;
}

int GetDXStatus(void*, int stringSize, char16_t* variables, qvRankStringNode** stackTop)
{
    keepInstaller(stringSize, variables, stackTop);
    int rank = -1;
    const int code = RankSystem(&rank);
    pushString(code == QV_RANK_NO_DISPLAY || code == QV_RANK_NO_LIBRARY ? "0" : "1");
    return 0;
}

int RankTheSystem(void*, int stringSize, char16_t* variables, qvRankStringNode** stackTop)
{
    keepInstaller(stringSize, variables, stackTop);
    int rank = -1;
    const int code = RankSystem(&rank);
    static const char* const kTexts[] = {"0", "1", "2", "3", "4"};
    // The range test guards the table index: -1 maps to entry 0 and 3 to entry 4.
    if (code != QV_RANK_OK || rank < -1 || rank > 3) pushString("ERROR");
    else pushString(kTexts[rank + 1]);
    return 0;
}
}

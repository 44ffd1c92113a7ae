// rank_host: loads the ranking library named on the command line into a fresh process, as the
// game's start-up does, runs one analysis and prints the answers after the library's own trace:
//   rank_host LIBRARY
//   -> "before level=<n>", the trace, then "code=<n> rank=<n> level=<n> gpu=<n>"
// Exit code 0 when every export was found, 2 otherwise.
#include <dlfcn.h>

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: rank_host LIBRARY\n");
        return 2;
    }
    void* library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        std::fprintf(stderr, "rank_host: %s\n", dlerror());
        return 2;
    }
    using RankSystem = int (*)(int*);
    using Query = int (*)();
    const auto rankSystem = reinterpret_cast<RankSystem>(dlsym(library, "RankSystem"));
    const auto pixelShaderVersion = reinterpret_cast<Query>(dlsym(library, "PixelShaderVersion"));
    const auto gpuRank = reinterpret_cast<Query>(dlsym(library, "GPURank"));
    if (!rankSystem || !pixelShaderVersion || !gpuRank) {
        std::fprintf(stderr, "rank_host: an export is missing\n");
        return 2;
    }
    std::printf("before level=%d\n", pixelShaderVersion());
    int rank = 99;
    const int code = rankSystem(&rank);
    std::printf("code=%d rank=%d level=%d gpu=%d\n", code, rank, pixelShaderVersion(), gpuRank());
    std::fflush(stdout);
    dlclose(library);
    return 0;
}

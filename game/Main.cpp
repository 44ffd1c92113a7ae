// Program entry of Brannoc. Until the duel runs headless, the program is the engine console on
// standard input.
#include "engine/system/Memory.h"

#include <cstdio>

int main(int, char**)
{
    std::puts("Brannoc");
    return 0;
}

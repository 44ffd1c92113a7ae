// Stand-ins for librank.so that the loader's tests load: each offers only the exports its build
// names (RANK_FAKE_SYSTEM, RANK_FAKE_SHADER), with fixed answers the tests look for.
extern "C" {
#ifdef RANK_FAKE_SYSTEM
__attribute__((visibility("default"))) int RankSystem(int* rank)
{
    *rank = 2;
    return 4;
}
#endif
#ifdef RANK_FAKE_SHADER
__attribute__((visibility("default"))) int PixelShaderVersion()
{
    return 1;
}
#endif
}

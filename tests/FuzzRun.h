// The run of a test of generated corruptions: how long it goes on (BRANNOC_SOAK_SECONDS, 2 s by
// default) and its seed (BRANNOC_FUZZ_SEED replays a printed one, else a fresh one each run).
#pragma once

#include <cstdint>
#include <cstdlib>
#include <random>

namespace brannoc_fuzz {

inline double Seconds()
{
    const char* text = std::getenv("BRANNOC_SOAK_SECONDS");
    const double seconds = text ? std::atof(text) : 0.0;
    return seconds > 0 ? seconds : 2.0;
}

inline uint32_t Seed()
{
    const char* text = std::getenv("BRANNOC_FUZZ_SEED");
    return text ? uint32_t(std::strtoul(text, nullptr, 10)) : std::random_device{}();
}

} // namespace brannoc_fuzz

// The run of a test of generated corruptions: how long it goes on (BRANNOC_SOAK_SECONDS, 2 s by
// default) and its seed (BRANNOC_FUZZ_SEED replays a printed one; CI, CI=true, runs seed 1 so that
// a submission is judged on the same cases every time; else a fresh one each run, which finds more).
#pragma once

#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>

namespace brannoc_fuzz {

inline double Seconds()
{
    const char* text = std::getenv("BRANNOC_SOAK_SECONDS");
    const double seconds = text ? std::atof(text) : 0.0;
    return seconds > 0 ? seconds : 2.0;
}

inline uint32_t Seed()
{
    if (const char* text = std::getenv("BRANNOC_FUZZ_SEED")) return uint32_t(std::strtoul(text, nullptr, 10));
    if (const char* ci = std::getenv("CI"); ci && std::string(ci) == "true") return 1;
    return std::random_device{}();
}

} // namespace brannoc_fuzz

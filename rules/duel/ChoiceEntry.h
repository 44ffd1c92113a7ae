// One entry of a duel's choice list: a recorded question (words w0..w7, the question reference
// of the query that asks it) and its answer. The computer opponent installs entries before it
// carries a decision out, and the queries answer from them instead of asking.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace VOR {

struct ChoiceEntry {
    std::array<int32_t, 8> question = {};
    std::vector<int32_t> answer;
    bool operator==(const ChoiceEntry&) const = default;
};

} // namespace VOR

// VOR::LiveCount<T>: how many objects of a class live now, for the checks that a duel leaves
// nothing behind when it goes. A class counts itself by deriving from LiveCount<itself>.
#pragma once

#include <atomic>
#include <cstdint>

namespace VOR {

template <class T>
class LiveCount {
public:
    LiveCount() { s_live.fetch_add(1, std::memory_order_relaxed); }
    LiveCount(const LiveCount&) { s_live.fetch_add(1, std::memory_order_relaxed); }
    LiveCount& operator=(const LiveCount&) = default;
    ~LiveCount() { s_live.fetch_sub(1, std::memory_order_relaxed); }
    static int64_t Live() { return s_live.load(std::memory_order_relaxed); }

private:
    static inline std::atomic<int64_t> s_live{0};
};

} // namespace VOR

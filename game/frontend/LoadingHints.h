// LoadingHints: the loading screen's hint texts and their flip timer. The hints are the text
// table's "LOADING_SCREEN_HINT_<k>" entries (k from 1, directly or with the current input
// method's suffix), counted once up to the first number that has neither; a hint is drawn at
// random over 1..N from the engine's shared generator and shown until the flip timer passes
// 14.5 seconds. The banner fields stay empty: nothing fills them.
//
// What a caller must know:
// - Choose never loops for ever: after 4N draws that found no text it takes the first counted
//   hint that has one, and without any it answers "NO HINTS AVAILABLE".
// - Each choice stops the timer; the next Flip starts it; Flip is true once, just after 14.5 s.
// - Main thread only; the clock is injected (seconds).
#pragma once

#include <cstdint>
#include <functional>
#include <string>

class LoadingHints {
public:
    static constexpr double FLIP_SECONDS = 14.5;
    static constexpr const wchar_t* NO_HINTS = L"NO HINTS AVAILABLE";

    explicit LoadingHints(std::function<double()> clock,
                          std::function<std::wstring(const std::wstring&)> expand = nullptr);

    // N, counted on first use.
    int32_t Count();
    // Forgets N so that the next use counts again (the text tables changed).
    void Recount() { m_count = -1; }
    std::wstring Choose();
    bool Flip();
    void ResetTimer() { m_start = -1.0; }
    double TimerStart() const { return m_start; }

    bool bannerChosen = false;
    std::wstring bannerImage;
    int32_t bannerValues[2] = {0, 0};

private:
    // The hint's text (direct, else with the input suffix); empty when it has none.
    static std::wstring TextOf(int32_t k);

    std::function<double()> m_clock;
    std::function<std::wstring(const std::wstring&)> m_expand;
    int32_t m_count = -1;
    double m_start = -1.0;
};

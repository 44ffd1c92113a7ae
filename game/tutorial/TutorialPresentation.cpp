/*
 * Stands in for the screen by keeping state and a text log. ShowBox appends a box whose id is its
 * place in the list, and the other calls find it again by that id, change its fields or add a line
 * to the request log. Press plays the player's part and goes through CloseBox, which tells the
 * listener, so a lesson moves on as it would with a real screen.
 */
#include "game/tutorial/TutorialPresentation.h"

#include <cstdio>

namespace tutorial {

namespace {

// One character comes out for each one that goes in: ASCII passes, the rest becomes '?'. The test
// for c >= 0 matters where wchar_t is signed.
std::string Narrow(const std::wstring& text)
{
    std::string out;
    for (wchar_t c : text) out.push_back(c >= 0 && c < 0x80 ? static_cast<char>(c) : '?');
    return out;
}

// The form of %p is up to the C library and the address changes between runs, so log lines that
// carry a pointer can't be compared with fixed text.
std::string Pointer(const void* p)
{
    char text[32];
    std::snprintf(text, sizeof text, "%p", p);
    return text;
}

} // namespace

// Box n is the nth shown (ids run from 1 and no box is ever dropped): found by its place, so a
// long run of lessons over one recording asks no more per question than a short one.
RecordingTutorialPresentation::Box* RecordingTutorialPresentation::find(int32_t box)
{
    return box >= 1 && static_cast<size_t>(box) <= m_boxes.size() ? &m_boxes[static_cast<size_t>(box) - 1] : nullptr;
}

const RecordingTutorialPresentation::Box* RecordingTutorialPresentation::Find(int32_t box) const
{
    return box >= 1 && static_cast<size_t>(box) <= m_boxes.size() ? &m_boxes[static_cast<size_t>(box) - 1] : nullptr;
}

int32_t RecordingTutorialPresentation::ShowBox(const TutorialBoxRequest& request)
{
    Box b;
    // The id is the size before the push plus one: the first box gets 1 and lands at index 0,
    // where find looks for it.
    b.id = static_cast<int32_t>(m_boxes.size()) + 1;
    b.request = request;
    m_boxes.push_back(b);
    char where[64];
    // With the default position a box of layout 8 logs as "show 8 TITLE|TEXT at -1,-1".
    std::snprintf(where, sizeof where, " at %g,%g", double(request.x), double(request.y));
    record("show " + std::to_string(request.layout) + " " + Narrow(request.title) + "|" + Narrow(request.text) + where);
    return b.id;
}

void RecordingTutorialPresentation::CloseBox(int32_t box)
{
    Box* b = find(box);
    if (!b || !b->open) return;
    // Cleared before the listener runs, so a listener that closes the same box again stops at the
    // test above. The listener may also show a new box, which can move the vector's storage, so b
    // must not be used after that call.
    b->open = false;
    record("close " + std::to_string(box));
    if (m_listener) m_listener(box);
}

bool RecordingTutorialPresentation::IsOpen(int32_t box) const
{
    const Box* b = Find(box);
    return b && b->open;
}

void RecordingTutorialPresentation::SetBoxInput(int32_t box, bool input)
{
    if (Box* b = find(box)) b->input = input;
}

void RecordingTutorialPresentation::RemoveItemsWithKey(int32_t box, int32_t key)
{
    record("remove items " + std::to_string(key) + " of " + std::to_string(box));
}

void RecordingTutorialPresentation::ExpandControlGlyph(int32_t box, const std::wstring& control)
{
    if (Box* b = find(box)) b->glyph = control;
}

void RecordingTutorialPresentation::SetFirstItemEnabled(int32_t box, bool enabled)
{
    if (Box* b = find(box)) b->firstItemEnabled = enabled;
}

void RecordingTutorialPresentation::PageBox(int32_t box, int32_t delta)
{
    Box* b = find(box);
    if (!b) return;
    // A running sum without limits: +1, +1 and -1 leave page 1.
    b->page += delta;
    record("page " + std::to_string(box) + " " + std::to_string(delta));
}

void RecordingTutorialPresentation::SetBoxFlag(int32_t box, bool on)
{
    if (Box* b = find(box)) b->flag = on;
}

void RecordingTutorialPresentation::SetForcedCardLook(const void* card, bool on)
{
    // One card glows at a time. Switching off a card that isn't the glowing one leaves the glow
    // alone, though the request is still logged.
    if (on) glowingCard = card;
    else if (glowingCard == card) glowingCard = nullptr;
    record(std::string("glow ") + (on ? "on " : "off ") + Pointer(card));
}

void RecordingTutorialPresentation::ShowLibraries(bool shown) { record(std::string("libraries ") + (shown ? "shown" : "hidden")); }

void RecordingTutorialPresentation::PulseLibrary(const void* seat, bool on)
{
    record(std::string("library pulse ") + (on ? "on " : "off ") + Pointer(seat));
}

void RecordingTutorialPresentation::HighlightFigure(const void* object, int32_t figure)
{
    record(std::string("highlight ") + (figure == 0 ? "power " : "toughness ") + Pointer(object));
}

void RecordingTutorialPresentation::ClearFigureHighlights(const std::vector<const void*>&) { record("highlights cleared"); }

void RecordingTutorialPresentation::RaiseMenuEvent(const std::string& name) { record("event user " + name); }

void RecordingTutorialPresentation::ShowInGameHint(int32_t hint, const void* seat)
{
    record("hint " + std::to_string(hint) + " " + Pointer(seat));
}

void RecordingTutorialPresentation::FadeOverlays(const std::wstring& name, float seconds)
{
    char time[32];
    std::snprintf(time, sizeof time, "%g", double(seconds));
    record("fade " + (name.empty() ? std::string("*") : Narrow(name)) + " " + time);
}

void RecordingTutorialPresentation::ClearActionInfo() { record("action info cleared"); }

bool RecordingTutorialPresentation::Press(int32_t box)
{
    const Box* b = Find(box);
    if (!b || !b->open || !b->firstItemEnabled) return false;
    // Logged ahead of CloseBox so that the log reads press, close, then whatever the listener asks
    // for.
    record("press " + std::to_string(box));
    CloseBox(box);
    return true;
}

int32_t RecordingTutorialPresentation::LastOpenBox() const
{
    // Ids rise with position, so the first open box from the back is the newest.
    for (auto it = m_boxes.rbegin(); it != m_boxes.rend(); ++it)
        if (it->open) return it->id;
    return 0;
}

} // namespace tutorial

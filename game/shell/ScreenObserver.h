// ScreenObserver: what the person at the window is asked, written as it changes ("-observe FILE"),
// for a program that plays the game through the window's input as a person would and must know
// what the screen offers without reading its pixels. Each line is one JSON object:
// - a question line whenever the question on screen changes: the focused screen (the menu that
//   has the focus), the prompt's kind and text, and every thing the person may choose there
//   with its rectangle in window pixels ({"x","y","w","h"}), a point the game's own pick takes
//   for it where the game knows one ("at"), and which one has the focus; and every text the menus
//   draw ("texts"), titles and labels too;
// - a beat line every BEAT_FRAMES frames: the frame count and the seconds since the file was
//   opened, so that a reader sees the program draw on while nothing changes.
// A choice that only moves (a card still sliding into place) gives a new line once it has moved
// MOVE_PIXELS or more, at most every MOVE_FRAMES frames; a change of anything else gives one at
// once. Every line is flushed when written.
//
// What a caller must know:
// - Frame() once a frame with what the screen shows; the observer compares and writes.
// - Text is written as UTF-8 with JSON's escapes; rectangles as whole pixels.
// - A file that cannot be opened is reported by Open and nothing is written.
// - Main thread only.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

struct ObservedChoice {
    // What it is: "item" (a menu's row or button), "panel" (a menu's item shown but not to be
    // chosen: a HUD panel, a label), "card", "player", "hud" (a HUD button), "box_button",
    // "box_choice", "menu_entry" (the context menu's), "spot" (another hot spot).
    std::string kind;
    std::string id;    // unique among the line's choices
    std::string label; // what it shows or names (UTF-8)
    float x = 0.0f, y = 0.0f, w = 0.0f, h = 0.0f;
    bool hasPoint = false; // at: a point inside that the game's pick resolves to this choice
    float atX = 0.0f, atY = 0.0f;
    // More such points ("pts"), over the part of it that shows (a card half under another).
    std::vector<std::pair<float, float>> points;
    bool focused = false;
    // Facts of a card or player: its zone, whose it is ("you", "opponent"), and flags such as
    // "tapped", "attacking", "blocking", "target" (the open question takes it).
    std::string zone, side;
    std::vector<std::string> flags;
};

struct ObservedScreen {
    std::string screen;     // the focused menu's name ("" while none)
    std::string promptKind; // what the person is asked ("menu", "mulligan", "main", "target", ...)
    std::string promptText; // the question's own words (UTF-8)
    std::vector<ObservedChoice> choices;
    // Every text the menus draw this frame, on every stack and the dialogs' (UTF-8, drawing
    // order), so that a reader can check the words a person sees and not only the choices'.
    std::vector<std::string> texts;
    // Facts of the duel a person sees (turn, step, whose turn, life totals), name and value.
    std::vector<std::pair<std::string, std::string>> facts;
};

class ScreenObserver {
public:
    static constexpr int64_t BEAT_FRAMES = 30;
    static constexpr float MOVE_PIXELS = 6.0f;
    static constexpr int64_t MOVE_FRAMES = 10;

    ScreenObserver() = default;
    ~ScreenObserver();
    ScreenObserver(const ScreenObserver&) = delete;
    ScreenObserver& operator=(const ScreenObserver&) = delete;

    // The file written from now on (replaced if it exists); false with the reason when it cannot
    // be opened.
    bool Open(const std::string& path, std::string& error);
    bool IsOpen() const { return m_file != nullptr; }
    // The frame's screen: a question line when it changed, a beat line when one is due.
    // seconds: the time since the program started.
    void Frame(int64_t frame, double seconds, const ObservedScreen& screen)
    {
        if (Due(frame, screen)) Write(frame, seconds, screen);
        Beat(frame, seconds);
    }
    // Whether the screen gives a question line in this frame (its question changed, or its
    // choices moved far enough since the last line); a caller may then look closer (the pick's
    // points) and Write what it found.
    bool Due(int64_t frame, const ObservedScreen& screen) const;
    void Write(int64_t frame, double seconds, const ObservedScreen& screen);
    // A beat line when one is due.
    void Beat(int64_t frame, double seconds);
    int64_t LinesWritten() const { return m_lines; }

    // The question line of a screen (no newline).
    static std::string QuestionLine(int64_t frame, double seconds, int64_t sequence, const ObservedScreen& screen,
                                    bool movedOnly = false);
    // Whether b asks something else than a (another screen, prompt or set of choices, other
    // labels, facts or focus), leaving the rectangles and points aside.
    static bool QuestionChanged(const ObservedScreen& a, const ObservedScreen& b);
    // The farthest any choice of b moved (or grew) against the same choice of a, in pixels.
    static float Moved(const ObservedScreen& a, const ObservedScreen& b);
    // Text as a JSON string, quotes included (control characters escaped, UTF-8 kept).
    static std::string Quote(const std::string& text);

private:
    void write(const std::string& line);

    std::FILE* m_file = nullptr;
    ObservedScreen m_last;
    bool m_written = false;
    int64_t m_lastWriteFrame = 0;
    int64_t m_lastBeat = 0;
    int64_t m_lines = 0;
    int64_t m_sequence = 0;
};

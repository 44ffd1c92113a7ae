// moviepack: writes a test or stand-in movie (colour bars with the frame number as a bar code,
// a sine tone per sound track).
//   moviepack OUT [--codec theora|vp8|ffv1] [--size WxH] [--fps N] [--seconds S] [--tone HZ]
//             [--tracks N] [--alpha]
#include "platform/movie/MovieWriter.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

int Usage()
{
    std::fprintf(stderr, "usage: moviepack OUT [--codec theora|vp8|ffv1] [--size WxH] [--fps N]\n"
                         "                 [--seconds S] [--tone HZ] [--tracks N] [--alpha]\n");
    return 2;
}

// Accepts a decimal number only if it fills the whole text: "12x" fails because parsing stops at
// the x, and empty text because nothing is consumed. The range check keeps the cast to int
// lossless and also rejects overflow, which strtol clamps to the limits of long. On failure out
// keeps its old value.
bool ParseInt(const char* text, int& out)
{
    char* end = nullptr;
    const long v = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || v < -1000000 || v > 1000000) {
        return false;
    }
    out = int(v);
    return true;
}

// Unlike ParseInt, this writes out even when it returns false, so callers must check the result
// before using it.
bool ParseDouble(const char* text, double& out)
{
    char* end = nullptr;
    out = std::strtod(text, &end);
    return end != text && *end == '\0';
}

// Splits at the first x: "640x480" gives 640 and 480, while "640x480x2" fails because ParseInt
// rejects "480x2".
bool ParseSize(const char* text, int& w, int& h)
{
    const char* x = std::strchr(text, 'x');
    if (x == nullptr) {
        return false;
    }
    return ParseInt(std::string(text, x).c_str(), w) && ParseInt(x + 1, h);
}

} // namespace

int main(int argc, char** argv)
{
    qvMovieSpec spec;
    const char* out = nullptr;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        bool ok = true;
        if (arg == "--alpha") {
            spec.alpha = true;
            continue;
        }
        // With position 0, rfind tests only for the prefix, so an argument with a single dash
        // still counts as the output path.
        if (arg.rfind("--", 0) != 0) {
            if (out != nullptr) {
                return Usage();
            }
            out = argv[i];
            continue;
        }
        if (value == nullptr) {
            return Usage();
        }
        // Steps past the value so that the next pass doesn't take it for the output path.
        ++i;
        if (arg == "--codec") {
            spec.codec = value;
        } else if (arg == "--size") {
            ok = ParseSize(value, spec.width, spec.height);
        } else if (arg == "--fps") {
            ok = ParseInt(value, spec.fps);
        } else if (arg == "--seconds") {
            ok = ParseDouble(value, spec.seconds);
        } else if (arg == "--tone") {
            ok = ParseDouble(value, spec.tone);
        } else if (arg == "--tracks") {
            ok = ParseInt(value, spec.tracks);
        } else {
            return Usage();
        }
        // Only the numeric parsers clear ok; the codec name goes on to qv_Movie_Write unchecked.
        if (!ok) {
            std::fprintf(stderr, "moviepack: bad value \"%s\" for %s\n", value, arg.c_str());
            return 2;
        }
    }
    if (out == nullptr) {
        return Usage();
    }
    std::string error;
    if (!qv_Movie_Write(out, spec, error)) {
        std::fprintf(stderr, "moviepack: %s: %s\n", out, error.c_str());
        return 1;
    }
    std::printf("moviepack: %s: %d frames %dx%d at %d fps, %s, %d track(s)\n", out,
                qv_MovieSpec_Frames(spec), spec.width, spec.height, spec.fps, spec.codec.c_str(),
                spec.tracks);
    return 0;
}

// tonegen OUT_FOLDER: the menus' and the message boxes' interface sounds, written with libsndfile.
// tonegen --effects OUT_FOLDER: the card effects' sounds.
//   click.wav  a 1,320 Hz tick of 40 ms dying away
//   move.wav   an 880 Hz blip of 60 ms
//   back.wav   a fall from 660 to 440 Hz over 100 ms
//   error.wav  two 220 Hz buzzes of 80 ms with a 40 ms gap
//   loop.ogg   two seconds of a 220 + 330 Hz chord that loops without a seam (whole periods)
// and the message boxes' own:
//   box_accept.wav    a 1,760 Hz tick of 30 ms dying away (a click a box takes)
//   box_keep.wav      a rise from 523 to 784 Hz over 120 ms (keep the hand)
//   box_mulligan.wav  a fall from 523 to 330 Hz over 160 ms (a mulligan)
//   box_step.wav      a 660 Hz blip of 40 ms (a counter's step; played faster as the count grows)
//   box_open.wav      a rise from 440 to 880 Hz over 80 ms (more information opens)
//   box_close.wav     a fall from 880 to 440 Hz over 80 ms (a box hidden or closed)
// With --effects, the card effects' sounds instead (named as the effect definitions name them):
//   sfx_fire.wav      a fall from 330 to 165 Hz over 400 ms with a 90 Hz rumble, dying away
//   sfx_heal.wav      a rise from 523 to 1,047 Hz over 500 ms with its octave, fading in and out
//   sfx_starward.wav  a 1,320 Hz shimmer over 1,760 Hz, 600 ms, dying away
//   sfx_chaos.wav     220 and 233 Hz beating for 500 ms
// 16-bit mono at 44,100 Hz. The waves are computed with additions and multiplications only, so
// the WAV files come out byte for byte the same on every machine.
#include <sndfile.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int kRate = 44100;
constexpr double kPi = 3.14159265358979323846;

// sin(2 pi t) for a phase t in turns: folded into [-1/4, 1/4] and a Taylor series to x^11.
double SineTurns(double t)
{
    t -= double(int64_t(t));
    if (t < 0) t += 1.0;
    if (t > 0.75) t -= 1.0;
    else if (t > 0.25) t = 0.5 - t;
    const double x = 2.0 * kPi * t, x2 = x * x;
    double term = x, sum = x;
    for (int n = 1; n <= 5; ++n) {
        term = term * -x2 / double((2 * n) * (2 * n + 1));
        sum += term;
    }
    return sum;
}

int16_t Sample(double v)
{
    const double scaled = v * 32767.0;
    const double clamped = scaled > 32767.0 ? 32767.0 : scaled < -32767.0 ? -32767.0
                                                                          : scaled;
    return int16_t(clamped < 0 ? clamped - 0.5 : clamped + 0.5);
}

// A tone whose frequency glides from f0 to f1, with a linear fade in and out of 2 ms and an
// optional decay to nothing.
void Tone(std::vector<int16_t>& out, int frames, double f0, double f1, double amplitude, bool decay)
{
    double phase = 0.0;
    const int edge = kRate / 500;
    for (int i = 0; i < frames; ++i) {
        const double u = double(i) / double(frames);
        const double f = f0 + (f1 - f0) * u;
        double gain = amplitude;
        if (i < edge) gain *= double(i) / edge;
        if (frames - i < edge) gain *= double(frames - i) / edge;
        if (decay) gain *= (1.0 - u) * (1.0 - u);
        out.push_back(Sample(gain * SineTurns(phase)));
        phase += f / kRate;
    }
}

void Silence(std::vector<int16_t>& out, int frames) { out.insert(out.end(), size_t(frames), int16_t(0)); }

bool Write(const std::string& path, const std::vector<int16_t>& samples, int format)
{
    SF_INFO info = {};
    info.samplerate = kRate;
    info.channels = 1;
    info.format = format;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!file) {
        std::fprintf(stderr, "tonegen: cannot write %s: %s\n", path.c_str(), sf_strerror(nullptr));
        return false;
    }
    const sf_count_t frames = sf_count_t(samples.size());
    const bool ok = sf_writef_short(file, samples.data(), frames) == frames;
    sf_close(file);
    if (!ok) std::fprintf(stderr, "tonegen: cannot write %s\n", path.c_str());
    return ok;
}

// Two tones mixed, each gliding, with an envelope: 0 flat, 1 dying away, 2 a rise and a fall.
void Mix(std::vector<int16_t>& out, int frames, double a0, double a1, double b0, double b1, double gainA, double gainB, int envelope)
{
    double pa = 0.0, pb = 0.0;
    const int edge = kRate / 500;
    for (int i = 0; i < frames; ++i) {
        const double u = double(i) / double(frames);
        double gain = 1.0;
        if (i < edge) gain *= double(i) / edge;
        if (frames - i < edge) gain *= double(frames - i) / edge;
        if (envelope == 1) gain *= (1.0 - u) * (1.0 - u);
        if (envelope == 2) gain *= 4.0 * u * (1.0 - u);
        out.push_back(Sample(gain * (gainA * SineTurns(pa) + gainB * SineTurns(pb))));
        pa += (a0 + (a1 - a0) * u) / kRate;
        pb += (b0 + (b1 - b0) * u) / kRate;
    }
}

int WriteEffects(const std::string& out)
{
    const int wav = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    std::vector<int16_t> fire, heal, starward, chaos;
    Mix(fire, kRate * 400 / 1000, 330.0, 165.0, 90.0, 90.0, 0.45, 0.25, 1);
    Mix(heal, kRate * 500 / 1000, 523.0, 1047.0, 1046.0, 2094.0, 0.4, 0.15, 2);
    Mix(starward, kRate * 600 / 1000, 1320.0, 1320.0, 1760.0, 1760.0, 0.3, 0.2, 1);
    Mix(chaos, kRate * 500 / 1000, 220.0, 220.0, 233.0, 233.0, 0.3, 0.3, 0);
    const bool ok = Write(out + "/sfx_fire.wav", fire, wav) && Write(out + "/sfx_heal.wav", heal, wav) &&
                    Write(out + "/sfx_starward.wav", starward, wav) && Write(out + "/sfx_chaos.wav", chaos, wav);
    return ok ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::string(argv[1]) == "--effects") return WriteEffects(argv[2]);
    if (argc != 2) {
        std::fprintf(stderr, "usage: tonegen OUT_FOLDER | tonegen --effects OUT_FOLDER\n");
        return 2;
    }
    const std::string out = argv[1];
    const int wav = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    std::vector<int16_t> click, move, back, error, loop;
    Tone(click, kRate * 40 / 1000, 1320.0, 1320.0, 0.6, true);
    Tone(move, kRate * 60 / 1000, 880.0, 880.0, 0.5, false);
    Tone(back, kRate * 100 / 1000, 660.0, 440.0, 0.5, false);
    Tone(error, kRate * 80 / 1000, 220.0, 220.0, 0.6, false);
    Silence(error, kRate * 40 / 1000);
    Tone(error, kRate * 80 / 1000, 220.0, 220.0, 0.6, false);
    // 220 and 330 Hz make whole periods in two seconds: the end meets the start.
    for (int i = 0; i < 2 * kRate; ++i)
        loop.push_back(Sample(0.3 * SineTurns(220.0 * i / kRate) + 0.2 * SineTurns(330.0 * i / kRate)));
    std::vector<int16_t> accept, keep, mulligan, step, open, close;
    Tone(accept, kRate * 30 / 1000, 1760.0, 1760.0, 0.5, true);
    Tone(keep, kRate * 120 / 1000, 523.0, 784.0, 0.5, false);
    Tone(mulligan, kRate * 160 / 1000, 523.0, 330.0, 0.5, false);
    Tone(step, kRate * 40 / 1000, 660.0, 660.0, 0.5, false);
    Tone(open, kRate * 80 / 1000, 440.0, 880.0, 0.45, false);
    Tone(close, kRate * 80 / 1000, 880.0, 440.0, 0.45, false);
    const bool boxes = Write(out + "/box_accept.wav", accept, wav) && Write(out + "/box_keep.wav", keep, wav) &&
                       Write(out + "/box_mulligan.wav", mulligan, wav) && Write(out + "/box_step.wav", step, wav) &&
                       Write(out + "/box_open.wav", open, wav) && Write(out + "/box_close.wav", close, wav);
    const bool ok = boxes && Write(out + "/click.wav", click, wav) && Write(out + "/move.wav", move, wav) &&
                    Write(out + "/back.wav", back, wav) && Write(out + "/error.wav", error, wav) &&
                    Write(out + "/loop.ogg", loop, SF_FORMAT_OGG | SF_FORMAT_VORBIS);
    return ok ? 0 : 1;
}

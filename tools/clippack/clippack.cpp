// clippack: writes a model clip file ("BCLP", docs/formats/lump-clip.md) from a text source.
//   clippack <source.txt> <out.clip>
// The source, one statement a line, '#' to the end of a line a comment:
//   rate <frames a second>
//   track <lump name>                         (a new track; the rest of the line, at most 16 bytes)
//   key <px> <py> <pz> <qx> <qy> <qz> <qw>    (the track's next frame: position, rotation)
//   turn <px> <py> <pz> <ax> <ay> <az> <deg>  (the same, the rotation by degrees about an axis)
// Every track holds the same number of keys. The written file is read back and checked before
// it is kept.
#include "engine/scene/LumpClip.h"

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

namespace {

int Fail(const std::string& message)
{
    std::fprintf(stderr, "clippack: %s\n", message.c_str());
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) return Fail("usage: clippack <source.txt> <out.clip>");
    std::ifstream in(argv[1]);
    if (!in) return Fail(std::string("cannot read ") + argv[1]);
    qvLumpClip clip;
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        if (const size_t hash = line.find('#'); hash != std::string::npos) line.resize(hash);
        std::istringstream words(line);
        std::string word;
        if (!(words >> word)) continue;
        const std::string where = std::string(argv[1]) + ":" + std::to_string(number) + ": ";
        if (word == "rate") {
            if (!(words >> clip.frameRate)) return Fail(where + "rate needs a number");
        } else if (word == "track") {
            // The name is the rest of the line, spaces inside it kept.
            qvLumpClipTrack track;
            std::getline(words >> std::ws, track.name);
            while (!track.name.empty() && (track.name.back() == ' ' || track.name.back() == '\t' || track.name.back() == '\r')) track.name.pop_back();
            if (track.name.empty() || track.name.size() > QV_LUMPCLIP_NAME_BYTES) return Fail(where + "track needs a name of at most 16 bytes");
            clip.tracks.push_back(track);
        } else if (word == "key" || word == "turn") {
            if (clip.tracks.empty()) return Fail(where + word + " before any track");
            float v[7];
            for (float& f : v)
                if (!(words >> f)) return Fail(where + word + " needs seven numbers");
            qvLumpClipKey key{qvV3{v[0], v[1], v[2]}, qvQuat{v[3], v[4], v[5], v[6]}};
            if (word == "turn") qv_Quat_FromAxisAngle(qvV3{v[3], v[4], v[5]}, v[6], key.rotation);
            clip.tracks.back().keys.push_back(key);
        } else {
            return Fail(where + "unknown statement \"" + word + "\"");
        }
    }
    if (clip.tracks.empty()) return Fail("no tracks");
    clip.frameCount = uint32_t(clip.tracks.front().keys.size());
    for (const qvLumpClipTrack& t : clip.tracks)
        if (t.keys.size() != clip.frameCount) return Fail("track " + t.name + " has " + std::to_string(t.keys.size()) + " keys, the first has " + std::to_string(clip.frameCount));
    const std::vector<uint8_t> bytes = qv_LumpClip_Write(clip);
    std::string error;
    qvLumpClip* check = qv_LumpClip_Read(bytes.data(), bytes.size(), error);
    if (!check) return Fail("the clip would not load: " + error);
    qv_LumpClip_Release(check);
    std::ofstream out(argv[2], std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    if (!out.flush()) return Fail(std::string("cannot write ") + argv[2]);
    std::printf("clippack: %s: %zu tracks, %u frames at %g a second, %zu bytes\n", argv[2], clip.tracks.size(), clip.frameCount, double(clip.frameRate), bytes.size());
    return 0;
}

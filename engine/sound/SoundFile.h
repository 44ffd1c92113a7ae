// Sound files: decoding WAV, OGG and MP3 through libsndfile over the engine file layer, and the
// scrambling of ".mp3enc" files. libsndfile reads through virtual I/O callbacks on an engine
// file, so sounds load from loose folders and archive members alike. A file whose resolved path
// ends exactly in ".mp3enc" is descrambled in the read callback: only the first four bytes of
// every 256 are scrambled, with a key of 128 bytes that tools/audioscramble shares. Decoding
// gives interleaved 16-bit samples. One SoundFile is used by one thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

struct qvFile;
struct sf_private_tag; // libsndfile's SNDFILE

constexpr int QV_SOUND_KEY_BYTES = 128;
// The key of ".mp3enc" files.
const uint8_t* qv_Sound_ScrambleKey();
// In place over bytes that sit at file offsets offset, offset + 1, ...
void qv_Sound_Descramble(uint8_t* data, size_t size, uint64_t offset);
void qv_Sound_Scramble(uint8_t* data, size_t size, uint64_t offset);
// Whether a resolved path names a scrambled file: ".mp3enc" at its end, exact case, and at least
// nine characters in all.
bool qv_Sound_IsScrambledPath(const std::string& path);

// Results of opening a sound file.
enum : int {
    QV_SOUND_FILE_OK = 0,
    QV_SOUND_FILE_BAD_HANDLE = 19, // invalid handle, a wide name, a failed close
    QV_SOUND_FILE_BAD_SEEK = 20,
    QV_SOUND_FILE_NOT_FOUND = 23, // not resolved, not opened
    QV_SOUND_FILE_BAD_FORMAT = 25 // opened, but no decoder reads it
};

namespace QV {

class SoundFile {
public:
    // Opens a resolved path (a host or archive path) through the engine file layer.
    static std::unique_ptr<SoundFile> Open(const std::string& resolvedPath, int& result);
    ~SoundFile();
    SoundFile(const SoundFile&) = delete;
    SoundFile& operator=(const SoundFile&) = delete;

    int Channels() const { return m_channels; }
    int SampleRate() const { return m_rate; }
    int64_t Frames() const { return m_frames; }
    bool Scrambled() const { return m_scrambled; }

    // Reads up to frames interleaved frames; the frames read (0 at the end or on error).
    int64_t Read(int16_t* out, int64_t frames);
    // Back to the first frame; false when the decoder cannot seek.
    bool Rewind();

    // The virtual I/O callbacks' view of the engine file.
    int64_t FileSize() const;
    int64_t FileSeek(int64_t offset, int whence);
    int64_t FileRead(void* buffer, int64_t size);
    int64_t FileTell() const;

private:
    SoundFile() = default;

    qvFile* m_file = nullptr;
    sf_private_tag* m_sndfile = nullptr;
    bool m_scrambled = false;
    int m_channels = 0;
    int m_rate = 0;
    int64_t m_frames = 0;
};

} // namespace QV

/*
 * Decodes a sound file by letting libsndfile pull its bytes through callbacks. Open hands
 * libsndfile a table of Vio functions and the SoundFile itself as the user pointer. A decode in
 * Read then comes back through VioRead to FileRead, which takes bytes from the engine file and,
 * for a scrambled path, descrambles them by file offset. The object owns both handles.
 */
#include "engine/sound/SoundFile.h"

#include "engine/data/File.h"

#include <sndfile.h>

#include <algorithm>
#include <cstring>

namespace {

// 128 printable characters of our own; tools/audioscramble writes with the same table.
const char g_key[QV_SOUND_KEY_BYTES + 1] = "~1*nR1>FWC.xAwJV@riT0Dx;WM]^7*be.aOg$~AEkXk3AKN<|gq`Mf-f<&cs9(EC"
                                           "VS5O_Dvc7GS)5[<.l&[/4yBTF2SvIJM2UK3a}/Go.@@,[5)TQ(jgS9X3FyB*IIi!";

QV::SoundFile* Self(void* user) { return static_cast<QV::SoundFile*>(user); }

sf_count_t VioSize(void* user) { return Self(user)->FileSize(); }
sf_count_t VioSeek(sf_count_t offset, int whence, void* user) { return Self(user)->FileSeek(offset, whence); }
sf_count_t VioRead(void* buffer, sf_count_t count, void* user) { return Self(user)->FileRead(buffer, count); }
sf_count_t VioWrite(const void*, sf_count_t, void*) { return 0; }
sf_count_t VioTell(void* user) { return Self(user)->FileTell(); }

} // namespace

const uint8_t* qv_Sound_ScrambleKey() { return reinterpret_cast<const uint8_t*>(g_key); }

// Undoes qv_Sound_Scramble, so the XOR comes first and the subtraction of the 256-byte block
// number second. At offset 513 the place in the block is 1, so the byte is XORed with key byte 1
// and then lowered by 2, wrapping modulo 256.
void qv_Sound_Descramble(uint8_t* data, size_t size, uint64_t offset)
{
    for (size_t i = 0; i < size; ++i) {
        const uint64_t o = offset + i;
        if (o % 256 >= 4) continue;
        data[i] = static_cast<uint8_t>((data[i] ^ g_key[o % 128]) - (o / 256));
    }
}

void qv_Sound_Scramble(uint8_t* data, size_t size, uint64_t offset)
{
    for (size_t i = 0; i < size; ++i) {
        const uint64_t o = offset + i;
        if (o % 256 >= 4) continue;
        data[i] = static_cast<uint8_t>(static_cast<uint8_t>(data[i] + (o / 256)) ^ g_key[o % 128]);
    }
}

bool qv_Sound_IsScrambledPath(const std::string& path)
{
    static const char suffix[] = ".mp3enc";
    const size_t n = sizeof(suffix) - 1;
    return path.size() >= 9 && path.compare(path.size() - n, n, suffix) == 0;
}

namespace QV {

std::unique_ptr<SoundFile> SoundFile::Open(const std::string& resolvedPath, int& result)
{
    std::unique_ptr<SoundFile> self(new SoundFile());
    self->m_file = qv_File_Open(resolvedPath, "rb");
    if (!self->m_file) {
        result = QV_SOUND_FILE_NOT_FOUND;
        return nullptr;
    }
    // Set before sf_open_virtual, which already reads the header through FileRead. On a failed
    // open, self goes out of scope and its destructor closes what was opened.
    self->m_scrambled = qv_Sound_IsScrambledPath(resolvedPath);
    SF_VIRTUAL_IO io = {VioSize, VioSeek, VioRead, VioWrite, VioTell};
    SF_INFO info = {};
    self->m_sndfile = sf_open_virtual(&io, SFM_READ, &info, self.get());
    if (!self->m_sndfile || info.channels <= 0 || info.samplerate <= 0) {
        result = QV_SOUND_FILE_BAD_FORMAT;
        return nullptr;
    }
    self->m_channels = info.channels;
    self->m_rate = info.samplerate;
    self->m_frames = std::max<sf_count_t>(info.frames, 0);
    result = QV_SOUND_FILE_OK;
    return self;
}

SoundFile::~SoundFile()
{
    // The decoder goes first, since its callbacks still use m_file.
    if (m_sndfile) sf_close(m_sndfile);
    if (m_file) qv_File_Close(m_file);
}

// out needs room for frames times Channels() samples: 1024 stereo frames fill 2048.
int64_t SoundFile::Read(int16_t* out, int64_t frames)
{
    if (!m_sndfile || frames <= 0) return 0;
    const sf_count_t got = sf_readf_short(m_sndfile, out, frames);
    return got > 0 ? got : 0;
}

bool SoundFile::Rewind() { return m_sndfile && sf_seek(m_sndfile, 0, SEEK_SET) == 0; }

int64_t SoundFile::FileSize() const { return static_cast<int64_t>(qv_File_Size(m_file)); }

int64_t SoundFile::FileSeek(int64_t offset, int whence)
{
    if (qv_File_Seek(m_file, offset, whence) != 0) return -1;
    // libsndfile expects the new position from a seek, not a status.
    return qv_File_Tell(m_file);
}

int64_t SoundFile::FileTell() const { return qv_File_Tell(m_file); }

int64_t SoundFile::FileRead(void* buffer, int64_t size)
{
    // The engine's read retries a short read and then throws; a decoder asks past the end as a
    // matter of course, so the request is cut to what the file still holds.
    const int64_t position = qv_File_Tell(m_file);
    // With 1000 bytes in the file and the position at 900, a request for 4096 becomes 100.
    const int64_t left = FileSize() - position;
    const int64_t want = std::min(size, left);
    if (want <= 0) return 0;
    size_t got = 0;
    try {
        got = qv_File_ReadChecked(buffer, 1, static_cast<size_t>(want), m_file);
    } catch (const FileReadError&) {
        // The exception must not unwind through libsndfile's C frames, so it ends as zero bytes
        // read.
        return 0;
    }
    if (m_scrambled) qv_Sound_Descramble(static_cast<uint8_t*>(buffer), got, static_cast<uint64_t>(position));
    return static_cast<int64_t>(got);
}

} // namespace QV

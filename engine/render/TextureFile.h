// Texture files (".tdx"): a 16-byte header of version 0x200, an optional attached block and
// palette, then every mip level (largest first) in a device pixel format, or one JPEG stream.
// qv_Image_LoadTdx reads a file at once, or, while the background loader is asynchronous, takes
// its bytes and queues the image; qv_Image_LoadQueued is the loader thread's step over them.
// One reader runs over three sources (a file, a block of memory, an inflating stream over a
// compressed archive member), each a bounded cursor: every count in a file is checked against
// the bytes left before anything is allocated or read. Levels above 2048 on a side are skipped
// unread. Textures are created and filled under the render lock. A file that cannot be read
// gives no image (a queued one keeps a 1x1 white texture) and a log line naming it and why.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct qvImage;
struct qvFile;
struct qvDataStream;

constexpr uint16_t QV_TDX_VERSION = 0x200;
constexpr size_t QV_TDX_HEADER_SIZE = 16;
constexpr size_t QV_TDX_KEY_MAX = 251; // longer keys are refused ("%s.tdx" fits 256)

// Texture flags (header byte 8) and file flags (byte 9).
enum : uint8_t {
    QV_TDX_PALETTE16 = 0x01,
    QV_TDX_PALETTE256 = 0x02,
    QV_TDX_CUTOUT = 0x04,
    QV_TDX_GRADED = 0x08,
    QV_TDX_ALPHA_ONLY = 0x10,
    QV_TDX_NO_COMPRESSION = 0x40,
    QV_TDX_TRUE_COLOUR = 0x80,
};
enum : uint8_t {
    QV_TDXF_FULL_SIZE = 0x01,
    QV_TDXF_ATTACHED = 0x02,
    QV_TDXF_SINGLE_LEVEL = 0x04,
    QV_TDXF_JPEG = 0x10,
    QV_TDXF_CUBE = 0x20,
    QV_TDXF_KEEP = 0x40,
};

struct qvTdxHeader {
    uint16_t version = QV_TDX_VERSION;
    uint16_t width = 0, height = 0;
    uint16_t levels = 0;
    uint8_t textureFlags = 0, fileFlags = 0;
    uint32_t format = 0;
};
bool qv_Tdx_ParseHeader(const uint8_t bytes[QV_TDX_HEADER_SIZE], qvTdxHeader& header);
void qv_Tdx_WriteHeader(const qvTdxHeader& header, uint8_t bytes[QV_TDX_HEADER_SIZE]);

// A bounded cursor over a texture file's bytes.
class qvTdxSource {
public:
    virtual ~qvTdxSource() = default;
    virtual uint64_t Left() const = 0;
    // False (nothing more read) when fewer than n bytes are left or the read fails.
    virtual bool Read(void* out, size_t n) = 0;
    virtual bool Skip(uint64_t n) = 0;
    // The rest of the bytes as one block (the JPEG input), n its size; null when unreadable.
    virtual const uint8_t* Rest(size_t& n) = 0;
    std::string name; // for log lines
};

class qvTdxMemorySource : public qvTdxSource {
public:
    qvTdxMemorySource(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
    uint64_t Left() const override { return m_size - m_at; }
    bool Read(void* out, size_t n) override;
    bool Skip(uint64_t n) override;
    const uint8_t* Rest(size_t& n) override;

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_at = 0;
};

class qvTdxFileSource : public qvTdxSource {
public:
    explicit qvTdxFileSource(qvFile* file);
    uint64_t Left() const override;
    bool Read(void* out, size_t n) override;
    bool Skip(uint64_t n) override;
    const uint8_t* Rest(size_t& n) override;

private:
    qvFile* m_file;
    std::vector<uint8_t> m_rest;
};

class qvTdxStreamSource : public qvTdxSource {
public:
    explicit qvTdxStreamSource(qvDataStream* stream) : m_stream(stream) {}
    uint64_t Left() const override;
    bool Read(void* out, size_t n) override;
    bool Skip(uint64_t n) override;
    const uint8_t* Rest(size_t& n) override;

private:
    qvDataStream* m_stream;
};

// The file "<key>.tdx" as a new image, read now or queued; none when the key is too long, the file
// is missing, or (read now) it cannot be read.
qvImage* qv_Image_LoadTdx(const char* key);
// The loader thread's step: reads a queued image from its pending bytes and frees them.
void qv_Image_LoadQueued(qvImage* image);
// The reader over a source: true when the image got its texture (or CPU pixels).
bool qv_Image_ReadTdx(qvTdxSource& source, qvImage* image);
bool qv_Image_ReadTdxFromFile(qvFile* file, qvImage* image);
bool qv_Image_ReadTdxFromMemory(const uint8_t* data, size_t size, qvImage* image);
bool qv_Image_ReadTdxFromStream(qvDataStream* stream, qvImage* image);

// The reader's extra creation flags (0x20: keep CPU pixels of JPEG files); normally 0.
void qv_Image_SetReaderFlags(uint32_t flags);
uint32_t qv_Image_ReaderFlags();
// The reduction shift copied into images queued from now on.
void qv_Image_SetTextureReduction(uint8_t shift);

// Installs the readers: the loader's image step and qv_Image_Load's name loader.
void qv_Image_InstallFileReaders();

// The log line of the last file that failed to read (also written to the script log).
std::string qv_Image_LastFileError();
void qv_Image_FileError(const char* format, ...) __attribute__((format(printf, 1, 2)));

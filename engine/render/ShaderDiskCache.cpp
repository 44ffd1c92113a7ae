/*
 * Keeps translated shaders in files, so that a shader whose source, driver and includes are
 * unchanged is loaded and not compiled again. qv_ShaderDiskCache_Translate hashes the inputs and
 * lets Read check the stored file; on anything but a hit it compiles and has Write replace the
 * file. A file is a run of "#qvc" header lines followed by the serialised code, with the code's
 * length and hash in the last header line. Folder, flags and counters sit in one shared object
 * whose mutex is taken briefly around updates, not across file access or compiling.
 */
#include "engine/render/ShaderDiskCache.h"

#include "engine/render/RenderLock.h"
#include "engine/render/ShaderCache.h"
#include "engine/render/StateCache.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <unistd.h>

using namespace QV;

namespace {

// Part of every source hash: a change to the translation (rewrites, glslang, SPIRV-Cross's
// options) bumps it, and every file written before is stale.
constexpr const char* kTranslator = "brannoc shader translator 3";
// One mebibyte, checked by both Write and Read, so a file that was written is not later refused
// for its size.
constexpr size_t kMaxFile = 1u << 20;

// The state shared by all callers. chosen records that a folder was set, even an empty one, and
// report makes each compile print a line.
struct DiskCache {
    std::mutex mutex;
    std::string folder;
    bool chosen = false;
    bool report = false;
    qvShaderDiskStats stats;
};

DiskCache& C()
{
    // Built on first use, so it is ready even for a caller that runs during static initialisation.
    static DiskCache cache;
    return cache;
}

struct Hash {
    uint64_t h = 0xCBF29CE484222325ull; // FNV-1a, 64 bits
    void Add(const void* data, size_t size)
    {
        const auto* p = static_cast<const unsigned char*>(data);
        for (size_t i = 0; i < size; ++i) {
            h ^= p[i];
            h *= 0x100000001B3ull;
        }
    }
    // A field: its length first, so that ("ab","c") and ("a","bc") differ.
    void Field(const std::string& s)
    {
        const uint64_t n = s.size();
        Add(&n, sizeof n);
        Add(s.data(), s.size());
    }
};

std::string Hex(uint64_t v)
{
    // Sixteen digits and the terminator. Zeros pad the front, so 42 gives "000000000000002a", the
    // fixed length that ReadHex insists on.
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(v));
    return text;
}

bool ReadHex(const std::string& text, uint64_t& out)
{
    if (text.size() != 16) return false;
    out = 0;
    for (char c : text) {
        int d;
        // Accepts just what Hex writes: lower-case digits and exactly sixteen of them. Each digit
        // shifts the value by four bits, so a final "2a" adds 2 * 16 + 10 = 42.
        if (c >= '0' && c <= '9') d = c - '0';
        else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
        else return false;
        out = out << 4 | uint64_t(d);
    }
    return true;
}

uint64_t BodyHash(const std::string& body)
{
    Hash h;
    h.Add(body.data(), body.size());
    return h.h;
}

// Serves the includes through the caller's loader and remembers each one's text hash.
class RecordingInclude : public IShaderInclude {
public:
    explicit RecordingInclude(IShaderInclude* inner) : m_inner(inner) {}
    bool Open(const std::string& name, std::string& text) override
    {
        if (!m_inner || !m_inner->Open(name, text)) return false;
        Hash h;
        // Read hashes an include's text with Field too. The two must stay alike, or every file
        // with an include would look changed.
        h.Field(text);
        opened.push_back({name, h.h});
        return true;
    }
    std::vector<std::pair<std::string, uint64_t>> opened;

private:
    IShaderInclude* m_inner;
};

// Covers everything known before compiling. Includes are absent because their names only come out
// during the compile; they are stored in the file and checked one by one in Read. The macros'
// order counts, so the same set in another order is a different source.
uint64_t SourceHash(const std::string& hlsl, qvShaderStage stage, const char* entry, const std::vector<qvShaderMacro>& macros)
{
    Hash h;
    h.Field(kTranslator);
    h.Field(hlsl);
    h.Field(stage == qvShaderStage::vertex ? "vertex" : "pixel");
    h.Field(entry ? entry : "");
    for (const qvShaderMacro& m : macros) {
        h.Field(m.name);
        h.Field(m.value);
    }
    return h.h;
}

// The header is read line by line, so a line break inside a value would end its line early and
// make the file unreadable.
std::string OneLine(std::string s)
{
    for (char& c : s)
        if (c == '\n' || c == '\r') c = ' ';
    return s;
}

// Read splits an include line at white space, so a name with a space would come back as two words.
// Where char is signed, bytes above 0x7F are negative and are turned down as well.
bool IncludeNameFits(const std::string& name)
{
    if (name.empty() || name.size() > 200) return false;
    for (char c : name)
        if (c <= ' ' || c == 0x7F) return false;
    return true;
}

// none means there is no file to open, stale a well-formed file made from other inputs, and
// refused a file that is damaged or not what its name says. The caller compiles in all three cases
// but reports only refused.
enum class Found { none,
                   hit,
                   stale,
                   refused };

// Reads the file of name: hit with the code when it holds source for driver and every include
// still has the text it had; why says what was wrong otherwise.
Found Read(const std::string& path, const std::string& name, uint64_t source, const std::string& driver, IShaderInclude* include,
           qvShaderStage stage, qvShaderCode& code, std::string& why)
{
    std::ifstream file(path, std::ios::binary);
    if (!file) return Found::none;
    file.seekg(0, std::ios::end);
    const std::streamoff size = file.tellg();
    // Checked before the buffer is allocated, so an oversized file costs no memory.
    if (size <= 0 || size_t(size) > kMaxFile) {
        why = "size " + std::to_string(size);
        return Found::refused;
    }
    file.seekg(0);
    std::string text(size_t(size), '\0');
    if (!file.read(text.data(), size)) {
        why = "cannot be read";
        return Found::refused;
    }
    std::istringstream in(text);
    std::string line;
    // Reads the next line and takes all that follows the keyword as the value, so a driver text
    // with spaces comes back whole.
    auto header = [&](const char* word, std::string& value) {
        if (!std::getline(in, line)) return false;
        const std::string mark = std::string("#qvc ") + word + " ";
        if (line.compare(0, mark.size(), mark) != 0) return false;
        value = line.substr(mark.size());
        return true;
    };
    std::string value, storedName, storedSource, storedDriver;
    if (!std::getline(in, line) || line != "#qvc shader cache 1") {
        why = "not a shader cache file";
        return Found::refused;
    }
    // || evaluates from left to right, which fixes the order of the three lines to the one Write
    // uses.
    if (!header("name", storedName) || !header("source", storedSource) || !header("driver", storedDriver)) {
        why = "header";
        return Found::refused;
    }
    uint64_t storedHash = 0;
    if (storedName != name || !ReadHex(storedSource, storedHash)) {
        why = "header names another shader";
        return Found::refused;
    }
    std::vector<std::pair<std::string, uint64_t>> includes;
    size_t bodySize = 0;
    uint64_t bodyHash = 0;
    // Takes include lines until the body line, which ends the header. A missing word leaves its
    // string empty, and ReadHex then rejects it.
    for (;;) {
        if (!std::getline(in, line)) {
            why = "header ends early";
            return Found::refused;
        }
        std::istringstream words(line);
        std::string mark, what, a, b;
        words >> mark >> what >> a >> b;
        if (mark != "#qvc") {
            why = "header";
            return Found::refused;
        }
        if (what == "include") {
            uint64_t h = 0;
            if (!ReadHex(b, h)) {
                why = "include line";
                return Found::refused;
            }
            includes.push_back({a, h});
        } else if (what == "body") {
            char* end = nullptr;
            const unsigned long long n = std::strtoull(a.c_str(), &end, 10);
            // *end catches trailing characters, so "12x" is refused and not read as 12.
            if (a.empty() || *end || n == 0 || n > kMaxFile || !ReadHex(b, bodyHash)) {
                why = "body line";
                return Found::refused;
            }
            bodySize = size_t(n);
            break;
        } else {
            why = "unknown header line";
            return Found::refused;
        }
    }
    const auto at = in.tellg();
    // The body must fill the rest exactly: if it starts at 300 and claims 500 bytes, the file must
    // have 800. A cut-off file and one with extra bytes both fail here.
    if (at < 0 || size_t(at) + bodySize != text.size()) {
        why = "body length";
        return Found::refused;
    }
    const std::string body = text.substr(size_t(at));
    if (BodyHash(body) != bodyHash) {
        why = "body checksum";
        return Found::refused;
    }
    // From here on code may be filled even though the result is not a hit. That does no harm in
    // Translate, because Compile resets it first.
    if (!qv_ShaderCode_Parse(body, code) || code.stage != stage) {
        why = "code";
        return Found::refused;
    }
    // The comparisons with the present inputs come after the integrity checks, so a damaged file
    // counts as refused even if its source is also out of date.
    if (storedHash != source) {
        why = "source changed";
        return Found::stale;
    }
    if (storedDriver != driver) {
        why = "driver changed (was " + storedDriver + ")";
        return Found::stale;
    }
    for (const auto& [includeName, includeHash] : includes) {
        std::string includeText;
        Hash h;
        // Fetches the include's current text through the caller's loader. With no loader, a file
        // that lists includes cannot be confirmed and is stale.
        if (include && include->Open(includeName, includeText)) h.Field(includeText);
        else {
            why = "include " + includeName + " is gone";
            return Found::stale;
        }
        if (h.h != includeHash) {
            why = "include " + includeName + " changed";
            return Found::stale;
        }
    }
    return Found::hit;
}

// Builds the whole file in memory, writes it under a temporary name and renames it into place, so
// a reader finds the old file or the complete new one. Returns false when nothing was stored.
bool Write(const std::string& path, const std::string& name, uint64_t source, const std::string& driver,
           const std::vector<std::pair<std::string, uint64_t>>& includes, const qvShaderCode& code)
{
    const std::string body = qv_ShaderCode_Serialise(code);
    std::string text = "#qvc shader cache 1\n#qvc name " + name + "\n#qvc source " + Hex(source) + "\n#qvc driver " + OneLine(driver) + "\n";
    for (const auto& [includeName, includeHash] : includes) {
        if (!IncludeNameFits(includeName)) return false; // could not be read back: not kept
        text += "#qvc include " + includeName + " " + Hex(includeHash) + "\n";
    }
    text += "#qvc body " + std::to_string(body.size()) + " " + Hex(BodyHash(body)) + "\n" + body;
    if (text.size() > kMaxFile) return false;
    std::error_code ec;
    const std::filesystem::path target(path);
    // A failure here is not checked on its own, as opening the temporary file then fails and is
    // handled below.
    std::filesystem::create_directories(target.parent_path(), ec);
    // The process id keeps two running programs from writing to the same temporary file. It lies
    // beside the target because a rename does not work across file systems.
    const std::string temporary = path + ".tmp" + std::to_string(::getpid());
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        // The flush brings out errors such as a full disk before the rename. The enclosing block
        // then closes the file ahead of it.
        if (!out || !out.write(text.data(), std::streamsize(text.size())) || !out.flush()) {
            std::filesystem::remove(temporary, ec);
            return false;
        }
    }
    std::filesystem::rename(temporary, target, ec);
    if (ec) {
        std::filesystem::remove(temporary, ec);
        return false;
    }
    return true;
}

} // namespace

std::string qv_ShaderDiskCache_DefaultFolder()
{
    const char* cache = std::getenv("XDG_CACHE_HOME");
    // Only an absolute path is used; a relative one would make the cache depend on the working
    // directory. With neither variable usable the result is empty, and an empty folder means no
    // files.
    if (cache && cache[0] == '/') return std::string(cache) + "/Brannoc/shaders";
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/') return std::string(home) + "/.cache/Brannoc/shaders";
    return {};
}

// An empty folder is a valid choice: Path then returns an empty string and shaders are compiled
// without files, while FolderChosen still reports true.
void qv_ShaderDiskCache_SetFolder(const std::string& folder)
{
    std::lock_guard<std::mutex> lock(C().mutex);
    C().folder = folder;
    C().chosen = true;
}

void qv_ShaderDiskCache_SetReportCompiles(bool on)
{
    std::lock_guard<std::mutex> lock(C().mutex);
    C().report = on;
}

const std::string& qv_ShaderDiskCache_Folder()
{
    return C().folder;
}

bool qv_ShaderDiskCache_FolderChosen()
{
    return C().chosen;
}

const qvShaderDiskStats& qv_ShaderDiskCache_Stats()
{
    return C().stats;
}

void qv_ShaderDiskCache_ResetStats()
{
    std::lock_guard<std::mutex> lock(C().mutex);
    C().stats = {};
}

// Without slashes or dots a name cannot lead out of the cache folder or clash with the extension.
// Names from MapName have 2 + 16 = 18 characters and fit the limit of 40.
bool qv_ShaderDiskCache_ValidName(const std::string& name)
{
    if (name.empty() || name.size() > 40) return false;
    for (char c : name)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')) return false;
    return true;
}

std::string qv_ShaderDiskCache_MapName(bool vertex, uint64_t key)
{
    return (vertex ? "vs" : "ps") + Hex(key);
}

// Takes the mutex itself, and std::mutex is not recursive, so it must not be called by code that
// already holds it. An empty result means that no file is to be used.
std::string qv_ShaderDiskCache_Path(const std::string& name)
{
    std::lock_guard<std::mutex> lock(C().mutex);
    if (C().folder.empty() || !qv_ShaderDiskCache_ValidName(name)) return {};
    return C().folder + "/" + name + ".sha";
}

bool qv_ShaderDiskCache_Translate(const std::string& name, const std::string& hlsl, qvShaderStage stage, const char* entry,
                                  const std::vector<qvShaderMacro>& macros, IShaderInclude* include, qvShaderCode& out,
                                  std::string& error, bool& cached)
{
    cached = false;
    const std::string path = qv_ShaderDiskCache_Path(name);
    GfxDevice* device = qv_Gfx_Device();
    const std::string driver = device ? device->DriverIdentity() : std::string();
    // Without a driver identity nothing says for what the code was accepted: no file is used.
    const bool useFile = !path.empty() && !driver.empty();
    const uint64_t source = SourceHash(hlsl, stage, entry, macros);
    if (useFile) {
        std::string why;
        const Found found = Read(path, name, source, driver, include, stage, out, why);
        // Taken only after Read, so other threads are not held up while the file and its includes
        // are read.
        std::lock_guard<std::mutex> lock(C().mutex);
        if (found == Found::hit) {
            ++C().stats.hits;
            cached = true;
            return true;
        }
        if (found == Found::refused) {
            ++C().stats.refused;
            std::fprintf(stderr, "shader cache: %s refused (%s); compiling it again\n", path.c_str(), why.c_str());
        } else if (found == Found::stale) {
            ++C().stats.stale;
        }
    }
    RecordingInclude recording(include);
    {
        std::lock_guard<std::mutex> lock(C().mutex);
        // Counted before the attempt, so a shader that fails to compile is included.
        ++C().stats.compiles;
        if (C().report) {
            std::printf("shader compiled: %s\n", name.c_str());
            std::fflush(stdout);
        }
    }
    // On failure the function leaves before Write, and whatever file was there stays as it was.
    if (!ShaderCompiler::Compile(hlsl, stage, entry, macros, include ? &recording : nullptr, out, error)) return false;
    if (useFile) {
        // The includes recorded during this compile go into the file. A failed write is only
        // counted: the shader itself is good and the call still succeeds.
        const bool written = Write(path, name, source, driver, recording.opened, out);
        std::lock_guard<std::mutex> lock(C().mutex);
        ++(written ? C().stats.written : C().stats.writeFailures);
    }
    return true;
}

// cached should be the flag set by qv_ShaderDiskCache_Translate for the same code, as it selects
// which of the device's two creation calls is made. The render lock is held while the shader is
// created; without a device the result is null and no lock is taken.
GfxShaderPtr qv_ShaderDiskCache_MakeShader(const qvShaderCode& code, bool cached)
{
    GfxDevice* device = qv_Gfx_Device();
    if (!device) return nullptr;
    GfxLockGuard lock;
    return cached ? device->CreateKnownShader(code) : device->CreateShader(code);
}

// The console's registry, output buffer, layout, command lines, queue and command thread. The
// built-in commands live in ConsoleCommands.cpp.
//
// Locks: the registry lock guards entries and their values and is never held while a handler
// runs, so handlers may register, look up and print. The output lock (recursive) guards the buffer
// and the echo stream; the redirect call-back runs outside it. The queue and the pipe file each
// have their own lock.
#include "engine/system/Console.h"

#include "engine/system/Engine.h"
#include "engine/system/ErrorCodes.h"
#include "engine/system/Log.h"
#include "engine/system/Strings.h"
#include "engine/system/Thread.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>

// Atomic, so it can be read and written without a lock; qv_Console_Shutdown sets it back to false.
std::atomic<bool> qvConsoleInputOpen{false};

// Gives the console's own functions access to an entry's fields; nothing outside this file uses it.
struct qvConsoleEntryAccess {
    // Keeps the name in the case it was registered with, which is how messages print it; only the
    // key in Registry::byName is upper-cased. A null help text becomes an empty one.
    static qvConsoleEntry& Init(qvConsoleEntry& e, const char* name, qvConsoleFlags flags,
                                const char* help, qvConsoleKind kind)
    {
        e.m_name = name;
        e.m_help = help ? help : "";
        e.m_flags = flags;
        e.m_kind = kind;
        return e;
    }
    static void SetIntRange(qvConsoleEntry& e, int value, int min, int max)
    {
        // Bounds given the wrong way round are put in order first, since std::clamp is undefined
        // when its low bound exceeds its high one. With min 10, max 0 and value 50 the range
        // becomes 0..10 and the value 10.
        e.m_intMin = std::min(min, max);
        e.m_intMax = std::max(min, max);
        e.m_int = std::clamp(value, e.m_intMin, e.m_intMax);
    }
    static void SetFloatRange(qvConsoleEntry& e, float value, float min, float max)
    {
        e.m_floatMin = std::min(min, max);
        e.m_floatMax = std::max(min, max);
        // std::clamp lets a NaN through, so a non-finite value is replaced first. It becomes the
        // minimum, and so does positive infinity.
        e.m_float = std::clamp(std::isfinite(value) ? value : e.m_floatMin, e.m_floatMin, e.m_floatMax);
    }
    static void SetString(qvConsoleEntry& e, const char* value) { e.m_string = value ? value : ""; }
    static void SetHandler(qvConsoleEntry& e, qvConsoleHandler handler) { e.m_handler = handler; }
};

namespace {

// ---- Registry ---------------------------------------------------------------------------------

struct Registry {
    std::mutex lock;
    // Owns the entries. Each is allocated on its own, so its address stays the same when the
    // vector grows, and the pointers given to callers hold until qv_Console_Shutdown clears the
    // registry.
    std::vector<std::unique_ptr<qvConsoleEntry>> entries;
    // Points into entries, so it must be emptied before them. Its sorted order is the order
    // qv_Console_ListEntries gives.
    std::map<std::string, qvConsoleEntry*> byName; // upper-cased names
};

// Built on first use, so code that runs before main can already register entries; the language
// makes that first construction safe across threads. The other accessors of this kind below work
// the same way.
Registry& registry()
{
    static Registry r;
    return r;
}

std::string upperAscii(std::string_view text)
{
    std::string out(text);
    qv_StrUpperString(out);
    return out;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// A fixed set of characters rather than isspace, so the splitting of command lines does not depend
// on the locale.
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

// A name must be typeable as the first word of a command line.
bool validName(const char* name)
{
    if (!name || !*name) return false;
    for (const char* p = name; *p; ++p)
        if (isBlank(*p) || *p == '"') return false;
    // qv_Console_Tokenise treats an unquoted // as the start of a comment, so a name holding one
    // would be cut short when typed.
    return std::strstr(name, "//") == nullptr;
}

// The common path of the four register functions; setup fills in what differs between the kinds.
// The caller's pointer is nulled first, so after a failure it never holds an old entry. Names that
// differ only in ASCII case count as duplicates and are refused, leaving the first entry as it
// was.
template <class Setup>
int registerEntry(const char* name, qvConsoleFlags flags, const char* help, qvConsoleKind kind,
                  qvConsoleEntry** out, Setup setup)
{
    if (out) *out = nullptr;
    if (!validName(name)) return qv_Fail(QV_ERR_INVALID_PARAM);
    Registry& r = registry();
    std::lock_guard<std::mutex> hold(r.lock);
    if (int(r.entries.size()) >= QV_CONSOLE_MAX_ENTRIES) return qv_Fail(QV_ERR_NO_MEMORY);
    std::string key = upperAscii(name);
    if (r.byName.count(key)) return qv_Fail(QV_ERR_INVALID_PARAM);
    auto entry = std::make_unique<qvConsoleEntry>();
    qvConsoleEntryAccess::Init(*entry, name, flags, help, kind);
    // Runs with the registry lock held, so setup has to go through qvConsoleEntryAccess: the
    // entry's own setters lock the same non-recursive mutex and would deadlock here.
    setup(*entry);
    // The map takes the raw pointer before the entry is moved into the vector. Moving the
    // unique_ptr does not move the entry itself, so the pointer stays right.
    r.byName.emplace(std::move(key), entry.get());
    if (out) *out = entry.get();
    r.entries.push_back(std::move(entry));
    qv_SetLastError(QV_OK);
    return QV_OK;
}

// ---- Output -----------------------------------------------------------------------------------

constexpr size_t kMaxPartialLine = 4096; // a line written without newlines is broken here

// Finished lines are kept in lines and the text since the last newline in partial. While a
// redirect is set, text goes to it instead of to the buffer and the echo stream.
struct Output {
    QV::CriticalSection lock;
    std::deque<std::string> lines;
    std::string partial;
    qvConsoleRedirect redirect = nullptr;
    void* redirectUser = nullptr;
    // Belongs to whoever set it: the console writes and flushes it but never closes it.
    std::FILE* echo = nullptr;
};

Output& output()
{
    static Output o;
    return o;
}

// True while this thread is inside the redirect call-back. What the call-back prints then goes to
// the buffer instead of calling it again without end. It is per thread, so other threads' output
// is still redirected meanwhile.
thread_local bool t_inRedirect = false;

void finishLineLocked(Output& o)
{
    o.lines.push_back(std::move(o.partial));
    // A moved-from string has an unspecified value, so it is cleared explicitly before the next
    // line is collected in it.
    o.partial.clear();
    while (o.lines.size() > QV_CONSOLE_BUFFER_LINES) o.lines.pop_front();
}

void appendLocked(Output& o, std::string_view text)
{
    for (char c : text) {
        if (c == '\n') {
            finishLineLocked(o);
            continue;
        }
        o.partial.push_back(c);
        // The limit counts bytes: 5000 characters of ASCII without a newline give one finished
        // line of 4096 and leave 904 in partial.
        if (o.partial.size() >= kMaxPartialLine) finishLineLocked(o);
    }
    // The buffer keeps the @ markup, while the echo stream gets plain text. The flush makes each
    // piece of output appear at once, even when the stream is a file or a pipe.
    if (o.echo) {
        const std::string plain = qv_Console_StripMarkup(text);
        std::fwrite(plain.data(), 1, plain.size(), o.echo);
        std::fflush(o.echo);
    }
}

void emit(std::string_view text)
{
    // Whatever reaches the console shows as text: an escape sequence typed or printed by a
    // script must not drive the terminal the echo goes to.
    std::string shown;
    // text is pointed at shown when something had to be replaced, so shown is declared outside
    // this block and lives as long as text is used.
    if (!qv_StrIsPrintable(text, true)) {
        shown = qv_StrPrintable(text, true);
        text = shown;
    }
    Output& o = output();
    qvConsoleRedirect redirect;
    void* user;
    {
        QV::CriticalSectionGuard hold(o.lock);
        // The call-back and its user pointer are copied together under the lock and used after it
        // is released, so the call-back can print or set another redirect without holding up other
        // threads' output.
        redirect = o.redirect;
        user = o.redirectUser;
        if (!redirect || t_inRedirect) {
            appendLocked(o, text);
            return;
        }
    }
    // The call-back takes a C string, and a string_view need not end in a NUL.
    const std::string copy(text);
    t_inRedirect = true;
    redirect(copy.c_str(), user);
    t_inRedirect = false;
}

// Cuts text to at most limit bytes without splitting a UTF-8 sequence.
void cutUtf8(std::string& text, size_t limit)
{
    if (text.size() <= limit) return;
    size_t end = limit;
    // Walks back over at most three continuation bytes to the byte that starts the last sequence,
    // then drops that sequence if it does not fit. For the bytes 61 E2 82 AC with limit 3, lead
    // stops at 2, the start byte E2 needs 3 bytes, 1 + 3 exceeds 3, and the text is cut to the
    // single byte 61.
    size_t lead = end;
    while (lead > 0 && (static_cast<unsigned char>(text[lead - 1]) & 0xC0) == 0x80 && end - lead < 3) --lead;
    if (lead > 0) {
        const unsigned char c = static_cast<unsigned char>(text[lead - 1]);
        const size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3
                                          : c >= 0xC0   ? 2
                                                        : 1;
        if (c >= 0xC0 && (lead - 1) + length > end) end = lead - 1;
    }
    text.resize(end);
}

// Formats into at most limit bytes of text. A null format or a formatting error gives an empty
// string.
std::string formatV(size_t limit, const char* format, va_list args)
{
    if (!format) return {};
    std::string out(limit + 1, '\0');
    va_list copy;
    // vsnprintf uses up the list it is given, so it works on a copy and the caller's args stay
    // usable.
    va_copy(copy, args);
    const int n = std::vsnprintf(out.data(), out.size(), format, copy);
    va_end(copy);
    if (n < 0) return {};
    // n is the length the whole text would have had. A text that was cut keeps its terminating NUL
    // as byte limit + 1, so that cutUtf8 sees it as too long and removes a split sequence at the
    // end; resized to limit alone, it would be returned unchecked.
    out.resize(std::min(size_t(n), limit + 1));
    cutUtf8(out, limit);
    return out;
}

void withNewline(std::string& text)
{
    if (text.empty() || text.back() != '\n') text.push_back('\n');
}

void printErrorText(std::string message)
{
    // The colour is markup of the form @C(number), which appendLocked strips for the echo stream
    // and leaves in the buffer.
    std::string line = "@C(" + std::to_string(QV_CONSOLE_COLOUR_ERROR) + ")Error: ";
    line += message;
    withNewline(line);
    emit(line);
}

// ---- Layout -----------------------------------------------------------------------------------

struct LayoutState {
    std::mutex lock;
    qvConsoleLayout layout;
};

LayoutState& layoutState()
{
    static LayoutState s;
    return s;
}

int toPixels(float relative, int size)
{
    // Infinity and NaN give 0. Other values are rounded, halves away from zero: 0.5 of 1025 is
    // 512.5 and gives 513. The clamp is done in double because converting an out-of-range double
    // to int is undefined.
    if (!std::isfinite(relative)) return 0;
    const double pixels = std::round(double(relative) * double(size));
    return int(std::clamp(pixels, double(INT_MIN), double(INT_MAX)));
}

// ---- Queue, files, thread -----------------------------------------------------------------------

struct Queue {
    // Guards lines only. The two flags are atomic and are used without it, so
    // qv_Console_BreakDrain never waits for the queue.
    QV::CriticalSection lock;
    std::deque<std::string> lines;
    std::atomic<bool> inputEcho{false};
    std::atomic<bool> breakDrain{false};
};

Queue& queue()
{
    static Queue q;
    return q;
}

struct PipeFile {
    std::mutex lock;
    // Null when nothing is being recorded. The path beside it is kept for the message that reports
    // a failed write.
    std::FILE* file = nullptr;
    std::string path;
};

PipeFile& pipeFile()
{
    static PipeFile p;
    return p;
}

// How many command files are running inside each other on this thread; 0 means the line came from
// elsewhere, which is also what lets qv_Console_Execute record it.
thread_local int t_execDepth = 0;
// Points at the copy of the name held by the running qv_Console_ExecFile, so it is valid only
// while that call lasts.
thread_local const char* t_execFile = nullptr;
thread_local int t_execLine = 0;

struct CommandThread {
    // What the thread touches is made first, so it is destroyed after the thread has been joined.
    CommandThread()
    {
        queue();
        output();
        registry();
    }
    ~CommandThread()
    {
        {
            // stop is set under sleepLock because the thread tests it under that lock before it
            // sleeps. Without the lock the change and the notification could fall between its test
            // and its wait, and it would sleep out the whole interval.
            std::lock_guard<std::mutex> sleeping(sleepLock);
            stop = true;
        }
        wake.notify_all();
        thread.Join();
    }

    std::mutex lock; // start and stop
    QV::Thread thread;
    std::atomic<bool> stop{false};
    // Set by the thread when its source reports the end of input or throws, but not when the
    // thread is stopped from outside.
    std::atomic<bool> ended{false};
    std::mutex sleepLock;
    std::condition_variable wake;
};

CommandThread& commandThread()
{
    static CommandThread t;
    return t;
}

struct StartupState {
    std::mutex lock;
    bool started = false;
    // The id of the frame hook, or 0 when there is none to remove.
    int frameHook = 0;
};

void drainFrameHook() { qv_Console_RunQueuedCommands(); }

StartupState& startupState()
{
    static StartupState s;
    return s;
}

// Errors of a command line name the command file and line when one is being run.
void lineError(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::string message = formatV(QV_CONSOLE_PRINTF_MAX, format, args);
    va_end(args);
    // Gives a prefix such as "setup.cfg(12): ". Lines that do not come from a command file get no
    // prefix.
    if (t_execFile) message = std::string(t_execFile) + "(" + std::to_string(t_execLine) + "): " + message;
    printErrorText(std::move(message));
}

// A write that fails (a full disk, /dev/full) ends the recording and says so: a recording that
// silently lost its lines would replay something else.
void recordLine(std::string_view line)
{
    std::string failedPath;
    int failure = 0;
    {
        PipeFile& p = pipeFile();
        std::lock_guard<std::mutex> hold(p.lock);
        if (!p.file) return;
        while (!line.empty() && isBlank(line.back())) line.remove_suffix(1);
        while (!line.empty() && isBlank(line.front())) line.remove_prefix(1);
        // The stdio calls need not set errno when they fail, so it is cleared here, and a failure
        // that leaves it at 0 is reported as EIO.
        errno = 0;
        // The flush after every line is part of the test: a full disk often shows only when the
        // buffered bytes are really written.
        const bool written = std::fwrite(line.data(), 1, line.size(), p.file) == line.size() &&
                             std::fputc('\n', p.file) != EOF && std::fflush(p.file) == 0;
        if (written) return;
        failure = errno ? errno : EIO;
        failedPath = std::move(p.path);
        std::fclose(p.file);
        p.file = nullptr;
        p.path.clear();
    }
    // Reported after the pipe lock is released, because printing may run the redirect call-back,
    // and that may itself use the pipe functions, which take the same lock.
    lineError("Pipe: writing to '%s' failed (%s); recording stopped", qv_StrPrintable(failedPath).c_str(),
              std::strerror(failure));
}

// The handler gets the words after the command name and a closing null pointer that is not
// counted: "Exec a.cfg" gives a count of 1 and { "a.cfg", null }. The pointers lead into words, so
// a handler that needs the text after it returns must copy it.
int runCommand(const qvConsoleEntry& entry, const std::vector<std::string>& words)
{
    const qvConsoleHandler handler = entry.Handler();
    if (!handler) {
        lineError("'%s' has no handler", entry.Name());
        return qv_Fail(QV_ERR_INVALID_PARAM);
    }
    std::vector<const char*> argv;
    argv.reserve(words.size());
    for (size_t i = 1; i < words.size(); ++i) argv.push_back(words[i].c_str());
    argv.push_back(nullptr);
    // An exception becomes an error line and an error code, so one failing handler does not end
    // the command file or the queue run that called it.
    try {
        handler(int(words.size() - 1), argv.data(), entry.User());
    } catch (const std::exception& error) {
        lineError("'%s' failed: %s", entry.Name(), error.what());
        return qv_Fail(QV_ERR_INVALID_PARAM);
    } catch (...) {
        lineError("'%s' failed", entry.Name());
        return qv_Fail(QV_ERR_INVALID_PARAM);
    }
    return QV_OK;
}

int runVariable(qvConsoleEntry& entry, const std::vector<std::string>& words)
{
    // The name alone prints the value, which works for read-only variables too.
    if (words.size() == 1) {
        qv_Console_PrintLine("%s = %s", entry.Name(), entry.ValueText().c_str());
        return QV_OK;
    }
    if (qv_HasFlag(entry.Flags(), qvConsoleFlags::ReadOnly)) {
        lineError("'%s' is read-only", entry.Name());
        return qv_Fail(QV_ERR_INVALID_PARAM);
    }
    std::string value = words[1];
    if (entry.Kind() == qvConsoleKind::String) {
        // The words of a string value are joined with single spaces, so an unquoted run of spaces
        // shrinks to one; quotes keep the spacing.
        for (size_t i = 2; i < words.size(); ++i) value += " " + words[i];
    } else if (words.size() > 2) {
        lineError("Usage: %s <value>", entry.Name());
        return qv_Fail(QV_ERR_INVALID_PARAM);
    }
    if (entry.SetFromText(value) != QV_OK) {
        lineError("'%s' is not a valid value for %s", qv_StrPrintable(value).c_str(), entry.Name());
        return qv_Fail(QV_ERR_INVALID_PARAM);
    }
    // Reads the value back instead of printing the typed text, since the setter may have clamped
    // it to the variable's range.
    qv_Console_PrintLine("%s = %s", entry.Name(), entry.ValueText().c_str());
    // Runs after the value is stored, so the handler can read the new one from the entry. Its
    // arguments are the words as typed, before any clamping.
    if (entry.Handler()) return runCommand(entry, words);
    return QV_OK;
}

bool hasExtension(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    const size_t dot = path.find_last_of('.');
    // The dot must belong to the last path part and not be its first character after a slash:
    // "conf.d/start" and "conf/.start" have no extension, "conf/start.cfg" has one.
    return dot != std::string::npos && (slash == std::string::npos || dot > slash + 1);
}

enum class FileRead { Whole,
                      Missing,
                      TooLarge,
                      Failed };

// Opens without waiting: a pipe with no writer would otherwise hold the opening thread (the
// main thread, whose frame runs Quit) until someone writes.
int openCommandFile(const char* path)
{
    auto tryOpen = [](const std::string& name) { return ::open(name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC); };
    const std::string name = path;
    int fd = tryOpen(name);
    // Other names are tried only when the file does not exist. An error such as a refused
    // permission is kept, so the message names the real cause.
    if (fd < 0 && errno == ENOENT && !hasExtension(name)) {
        for (const char* extension : {".CFG", ".cfg"})
            if ((fd = tryOpen(name + extension)) >= 0) break;
    }
    // Only the opening must not wait. With the flag left on, reading a pipe whose writer has sent
    // nothing yet would fail with EAGAIN instead of waiting for the data.
    if (fd >= 0) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

// A command file is read whole, in blocks, before any line of it runs: one past the size limit
// (a device that never ends, such as /dev/zero) is refused without running a line, and reading
// stops at the limit.
FileRead readCommandFile(const char* path, std::string& text, int& error)
{
    text.clear();
    const int fd = openCommandFile(path);
    if (fd < 0) {
        error = errno;
        return FileRead::Missing;
    }
    struct stat st;
    // A quick refusal that applies to regular files only, since the size reported for a pipe or
    // device says nothing about how much can be read. The loop below enforces the limit for those.
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && uint64_t(st.st_size) > QV_CONSOLE_MAX_FILE_BYTES) {
        ::close(fd);
        return FileRead::TooLarge;
    }
    char block[64 * 1024];
    FileRead result = FileRead::Whole;
    while (text.size() <= QV_CONSOLE_MAX_FILE_BYTES) {
        // Asks for at most one byte past the limit. That extra byte tells a file of exactly the
        // limit, which is accepted, from a longer one, and it also catches a file that grew after
        // fstat.
        const ssize_t got = ::read(fd, block, std::min(sizeof block, QV_CONSOLE_MAX_FILE_BYTES + 1 - text.size()));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            error = errno;
            result = FileRead::Failed;
            break;
        }
        if (got == 0) break;
        text.append(block, size_t(got));
    }
    ::close(fd);
    if (result == FileRead::Whole && text.size() > QV_CONSOLE_MAX_FILE_BYTES) result = FileRead::TooLarge;
    return result;
}

// Restores the command-file context of the lines around a nested Exec.
struct ExecScope {
    const char* file;
    int line;
    ExecScope(const char* path) : file(t_execFile), line(t_execLine)
    {
        ++t_execDepth;
        t_execFile = path;
        t_execLine = 0;
    }
    ~ExecScope()
    {
        --t_execDepth;
        t_execFile = file;
        t_execLine = line;
    }
};

} // namespace

// ---- Entries --------------------------------------------------------------------------------

bool qvConsoleEntry::GetFloat(float& out) const
{
    // The kind is read without the lock: it is set before the entry is put in the registry. The
    // value can change at any time and needs the lock.
    if (m_kind != qvConsoleKind::Float) return false;
    std::lock_guard<std::mutex> hold(registry().lock);
    out = m_float;
    return true;
}

bool qvConsoleEntry::GetInt(int& out) const
{
    if (m_kind != qvConsoleKind::Int) return false;
    std::lock_guard<std::mutex> hold(registry().lock);
    out = m_int;
    return true;
}

bool qvConsoleEntry::GetString(std::string& out) const
{
    if (m_kind != qvConsoleKind::String) return false;
    std::lock_guard<std::mutex> hold(registry().lock);
    out = m_string;
    return true;
}

std::string qvConsoleEntry::ValueText() const
{
    std::lock_guard<std::mutex> hold(registry().lock);
    switch (m_kind) {
    case qvConsoleKind::Int:
        return std::to_string(m_int);
    case qvConsoleKind::Float: {
        char text[32];
        // Writes the shortest text that reads back as the same float, whatever the locale: 0.1f
        // gives "0.1". That always fits in 32 characters, so the error code is not looked at.
        const auto result = std::to_chars(text, text + sizeof text, m_float);
        return std::string(text, result.ptr);
    }
    case qvConsoleKind::String:
        return m_string;
    case qvConsoleKind::Command:
        break;
    }
    return {};
}

bool qvConsoleEntry::SetInt(int value)
{
    if (m_kind != qvConsoleKind::Int) return false;
    std::lock_guard<std::mutex> hold(registry().lock);
    // A value outside the range is clamped and still counts as a success, so true does not mean
    // the value was stored as given.
    m_int = std::clamp(value, m_intMin, m_intMax);
    return true;
}

bool qvConsoleEntry::SetFloat(float value)
{
    // A non-finite value is refused here, unlike at registration where it becomes the minimum, so
    // the old value stays.
    if (m_kind != qvConsoleKind::Float || !std::isfinite(value)) return false;
    std::lock_guard<std::mutex> hold(registry().lock);
    m_float = std::clamp(value, m_floatMin, m_floatMax);
    return true;
}

bool qvConsoleEntry::SetString(std::string_view value)
{
    if (m_kind != qvConsoleKind::String) return false;
    std::lock_guard<std::mutex> hold(registry().lock);
    m_string = value;
    return true;
}

int qvConsoleEntry::SetFromText(std::string_view text)
{
    switch (m_kind) {
    case qvConsoleKind::String:
        SetString(text);
        return QV_OK;
    case qvConsoleKind::Int: {
        // from_chars does not accept a leading plus sign, so it is taken off first.
        if (!text.empty() && text.front() == '+') text.remove_prefix(1);
        int value = 0;
        const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
        // The whole text must be one number: "12abc" fails. So does a number too large for int,
        // while one that fits int but not the variable's range is clamped: 500 for a range of
        // 0..100 stores 100.
        if (text.empty() || result.ec != std::errc() || result.ptr != text.data() + text.size())
            return qv_Fail(QV_ERR_INVALID_PARAM);
        SetInt(value);
        return QV_OK;
    }
    case qvConsoleKind::Float: {
        if (!text.empty() && text.front() == '+') text.remove_prefix(1);
        float value = 0.0f;
        const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
        // from_chars also reads "inf" and "nan"; SetFloat turns those down, and the call then
        // fails like any other bad text.
        if (text.empty() || result.ec != std::errc() || result.ptr != text.data() + text.size() ||
            !SetFloat(value))
            return qv_Fail(QV_ERR_INVALID_PARAM);
        return QV_OK;
    }
    case qvConsoleKind::Command:
        break;
    }
    return qv_Fail(QV_ERR_INVALID_PARAM);
}

void qvConsoleEntry::SetHandler(qvConsoleHandler handler, void* user)
{
    std::lock_guard<std::mutex> hold(registry().lock);
    m_handler = handler;
    m_user = user;
}

void qvConsoleEntry::SetUser(void* user)
{
    std::lock_guard<std::mutex> hold(registry().lock);
    m_user = user;
}

qvConsoleHandler qvConsoleEntry::Handler() const
{
    // Gives a copy, so the lock is released before the caller runs the handler, which may then use
    // the registry.
    std::lock_guard<std::mutex> hold(registry().lock);
    return m_handler;
}

void* qvConsoleEntry::User() const
{
    std::lock_guard<std::mutex> hold(registry().lock);
    return m_user;
}

// ---- Registry -------------------------------------------------------------------------------

int qv_Console_Register(const char* name, qvConsoleFlags flags, const char* help,
                        qvConsoleHandler handler, qvConsoleEntry** entry)
{
    return registerEntry(name, flags, help, qvConsoleKind::Command, entry,
                         [&](qvConsoleEntry& e) { qvConsoleEntryAccess::SetHandler(e, handler); });
}

int qv_Console_RegisterInt(const char* name, qvConsoleFlags flags, const char* help, int value,
                           int min, int max, qvConsoleEntry** entry)
{
    return registerEntry(name, flags, help, qvConsoleKind::Int, entry, [&](qvConsoleEntry& e) {
        qvConsoleEntryAccess::SetIntRange(e, value, min, max);
    });
}

int qv_Console_RegisterFloat(const char* name, qvConsoleFlags flags, const char* help, float value,
                             float min, float max, qvConsoleEntry** entry)
{
    // The clamping needs real bounds: a NaN bound compares false with everything and would let any
    // value through.
    if (!std::isfinite(min) || !std::isfinite(max)) return qv_Fail(QV_ERR_INVALID_PARAM);
    return registerEntry(name, flags, help, qvConsoleKind::Float, entry, [&](qvConsoleEntry& e) {
        qvConsoleEntryAccess::SetFloatRange(e, value, min, max);
    });
}

int qv_Console_RegisterString(const char* name, qvConsoleFlags flags, const char* help,
                              const char* value, qvConsoleEntry** entry)
{
    return registerEntry(name, flags, help, qvConsoleKind::String, entry, [&](qvConsoleEntry& e) {
        qvConsoleEntryAccess::SetString(e, value);
    });
}

// Finds commands as well as variables, whatever the case of the name, and gives null when there is
// none. The pointer is valid until qv_Console_Shutdown.
qvConsoleEntry* qv_Console_FindVariable(const char* name)
{
    if (!name || !*name) return nullptr;
    Registry& r = registry();
    std::lock_guard<std::mutex> hold(r.lock);
    const auto found = r.byName.find(upperAscii(name));
    return found == r.byName.end() ? nullptr : found->second;
}

int qv_Console_EntryCount()
{
    Registry& r = registry();
    std::lock_guard<std::mutex> hold(r.lock);
    return int(r.entries.size());
}

std::vector<qvConsoleEntry*> qv_Console_ListEntries()
{
    Registry& r = registry();
    std::lock_guard<std::mutex> hold(r.lock);
    std::vector<qvConsoleEntry*> list;
    list.reserve(r.byName.size());
    for (const auto& [key, entry] : r.byName) list.push_back(entry);
    return list;
}

std::string qv_Console_HelpForDisplay(const qvConsoleEntry& entry)
{
    std::string out;
    const std::string_view help = entry.Help();
    for (size_t i = 0; i < help.size(); ++i) {
        out.push_back(help[i]);
        // Each doubled percent sign is shown as one: "50%% off" becomes "50% off". The second sign
        // is skipped, so three in a row give two.
        if (help[i] == '%' && i + 1 < help.size() && help[i + 1] == '%') ++i;
    }
    return out;
}

// ---- Life cycle -----------------------------------------------------------------------------

void qv_Console_RegisterBuiltins(); // ConsoleCommands.cpp

void qv_Console_Startup()
{
    StartupState& s = startupState();
    std::lock_guard<std::mutex> hold(s.lock);
    if (s.started) return;
    s.started = true;
    qv_Console_RegisterBuiltins();
    // The engine's frame runs the queue on the main thread; lines from the file log may come from
    // any thread, so they are queued like typed ones.
    s.frameHook = qv_Engine_AddFrameHook(QV_FRAME_ORDER_CONSOLE, "console", drainFrameHook);
    qv_FileLog_SetCommandRunner([](const char* line) { qv_Console_QueueCommand(line ? line : ""); });
}

void qv_Console_Shutdown()
{
    // The command thread goes first, with up to 1000 ms to end, because it feeds the queue that is
    // emptied below.
    qv_Console_StopThread(1000);
    qv_Console_PipeStop();
    {
        Queue& q = queue();
        QV::CriticalSectionGuard hold(q.lock);
        q.lines.clear();
        q.inputEcho = false;
        q.breakDrain = false;
    }
    {
        Registry& r = registry();
        std::lock_guard<std::mutex> hold(r.lock);
        // The map goes first since it points into entries. Every entry pointer handed out earlier
        // is invalid from here on.
        r.byName.clear();
        r.entries.clear();
    }
    {
        Output& o = output();
        QV::CriticalSectionGuard hold(o.lock);
        o.lines.clear();
        o.partial.clear();
        o.redirect = nullptr;
        o.redirectUser = nullptr;
        o.echo = nullptr;
    }
    {
        LayoutState& l = layoutState();
        std::lock_guard<std::mutex> hold(l.lock);
        l.layout = qvConsoleLayout{};
    }
    qvConsoleInputOpen = false;
    StartupState& s = startupState();
    std::lock_guard<std::mutex> hold(s.lock);
    // Only a console that was started removes the command runner, so calling shutdown without a
    // startup leaves the log's setting alone.
    if (s.started) qv_FileLog_SetCommandRunner({});
    if (s.frameHook) qv_Engine_RemoveHook(s.frameHook);
    s.frameHook = 0;
    s.started = false;
}

// ---- Output ---------------------------------------------------------------------------------

void qv_Console_VPrintf(const char* format, va_list args)
{
    emit(formatV(QV_CONSOLE_PRINTF_MAX, format, args));
}

void qv_Console_Printf(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    qv_Console_VPrintf(format, args);
    va_end(args);
}

void qv_Console_PrintLine(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::string text = formatV(QV_CONSOLE_PRINTF_MAX, format, args);
    va_end(args);
    // Added after the cut to the limit, so even a shortened text ends its line.
    text.push_back('\n');
    emit(text);
}

void qv_Console_PrintText(const char* text)
{
    // The text is taken as it stands, never as a format, so percent signs in it are printed
    // literally.
    std::string line = text ? text : "";
    cutUtf8(line, QV_CONSOLE_PRINTF_MAX);
    line.push_back('\n');
    emit(line);
}

void qv_ConsolePrintfChecked(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::string text = formatV(QV_CONSOLE_CHECKED_MAX, format, args);
    va_end(args);
    withNewline(text);
    emit(text);
}

void qv_Console_PrintError(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::string message = formatV(QV_CONSOLE_PRINTF_MAX, format, args);
    va_end(args);
    printErrorText(std::move(message));
}

void qv_ReportError(uint32_t& errorFlags, const char* format, ...)
{
    // Sets bit 0 only and never clears it, so one flag word can gather the errors of several
    // calls.
    errorFlags |= 1u;
    va_list args;
    va_start(args, format);
    std::string message = formatV(QV_CONSOLE_CHECKED_MAX, format, args);
    va_end(args);
    printErrorText(std::move(message));
}

// Neither adds a newline nor limits the length; text without a newline waits in the partial line
// for the next output.
void qv_Console_Write(std::string_view text) { emit(text); }

void qv_Console_SetRedirect(qvConsoleRedirect redirect, void* user)
{
    Output& o = output();
    QV::CriticalSectionGuard hold(o.lock);
    o.redirect = redirect;
    o.redirectUser = redirect ? user : nullptr;
}

void qv_Console_SetEcho(std::FILE* stream)
{
    Output& o = output();
    QV::CriticalSectionGuard hold(o.lock);
    o.echo = stream;
}

std::vector<std::string> qv_Console_GetLines()
{
    Output& o = output();
    QV::CriticalSectionGuard hold(o.lock);
    // A copy of the finished lines only. The line still being written comes from
    // qv_Console_GetPartialLine.
    return std::vector<std::string>(o.lines.begin(), o.lines.end());
}

std::string qv_Console_GetPartialLine()
{
    Output& o = output();
    QV::CriticalSectionGuard hold(o.lock);
    return o.partial;
}

std::string qv_Console_GetText()
{
    Output& o = output();
    QV::CriticalSectionGuard hold(o.lock);
    std::string text;
    for (const std::string& line : o.lines) text += line + "\n";
    return text + o.partial;
}

void qv_Console_ClearBuffer()
{
    Output& o = output();
    QV::CriticalSectionGuard hold(o.lock);
    o.lines.clear();
    o.partial.clear();
}

std::string qv_Console_StripMarkup(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        // Removes @M, and @C(...) or @J(...) holding at least one digit or minus sign:
        // "@C(2)Error" becomes "Error". Anything incomplete, such as "@C()" or "@C(2", stays as
        // ordinary text, so a stray @ is not lost.
        if (text[i] == '@' && i + 1 < text.size()) {
            const char mark = text[i + 1];
            if (mark == 'M') {
                i += 2;
                continue;
            }
            if ((mark == 'C' || mark == 'J') && i + 2 < text.size() && text[i + 2] == '(') {
                size_t end = i + 3;
                while (end < text.size() && (isDigit(text[end]) || text[end] == '-')) ++end;
                if (end < text.size() && text[end] == ')' && end > i + 3) {
                    i = end + 1;
                    continue;
                }
            }
        }
        out.push_back(text[i++]);
    }
    return out;
}

// ---- Layout ---------------------------------------------------------------------------------

void qv_Console_ApplyLayout(const qvConsoleLayout& layout, int screenWidth, int screenHeight)
{
    // The pixel fields are computed from the relative ones, so whatever the caller put in them is
    // overwritten. The copy is finished before the lock is taken, and readers see either the old
    // layout or the whole new one.
    qvConsoleLayout applied = layout;
    const int width = std::max(screenWidth, 0);
    const int height = std::max(screenHeight, 0);
    applied.x = toPixels(layout.relX, width);
    applied.y = toPixels(layout.relY, height);
    applied.width = toPixels(layout.relWidth, width);
    applied.height = toPixels(layout.relHeight, height);
    for (int& colour : applied.colours) colour = std::clamp(colour, 0, int(QV_CONSOLE_COLOUR_MAX));
    LayoutState& l = layoutState();
    std::lock_guard<std::mutex> hold(l.lock);
    l.layout = applied;
}

qvConsoleLayout qv_Console_GetLayout()
{
    LayoutState& l = layoutState();
    std::lock_guard<std::mutex> hold(l.lock);
    return l.layout;
}

// ---- Command lines --------------------------------------------------------------------------

int qv_Console_Tokenise(std::string_view line, std::vector<std::string>& words)
{
    words.clear();
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && isBlank(line[i])) ++i;
        if (i >= line.size()) break;
        if (line[i] == '/' && i + 1 < line.size() && line[i + 1] == '/') break;
        std::string word;
        bool quoted = false;
        while (i < line.size()) {
            const char c = line[i];
            if (c == '"') {
                // A quote switches quoting on or off without ending the word: a"b c"d is the
                // single word "ab cd", and a pair of quotes alone gives an empty word. A quote
                // left open runs to the end of the line.
                quoted = !quoted;
                ++i;
                continue;
            }
            if (!quoted && (isBlank(c) || (c == '/' && i + 1 < line.size() && line[i + 1] == '/'))) break;
            word.push_back(c);
            ++i;
        }
        if (words.size() >= QV_CONSOLE_MAX_WORDS) {
            // Emptied on failure, so a caller cannot run a command with part of its arguments.
            // Exactly QV_CONSOLE_MAX_WORDS words are still accepted.
            words.clear();
            return qv_Fail(QV_ERR_NO_MEMORY);
        }
        words.push_back(std::move(word));
    }
    return QV_OK;
}

int qv_Console_Execute(std::string_view line)
{
    if (line.size() > QV_CONSOLE_MAX_LINE) {
        lineError("Command line too long (%zu characters, at most %zu)", line.size(), QV_CONSOLE_MAX_LINE);
        return qv_Fail(QV_ERR_INVALID_PARAM);
    }
    std::vector<std::string> words;
    if (qv_Console_Tokenise(line, words) != QV_OK) {
        lineError("Too many words on one command line (at most %zu)", QV_CONSOLE_MAX_WORDS);
        return qv_Fail(QV_ERR_INVALID_PARAM);
    }
    // A blank line or one holding only a comment counts as a success.
    if (words.empty()) return QV_OK;
    qvConsoleEntry* entry = qv_Console_FindVariable(words[0].c_str());
    if (!entry) {
        lineError("Unknown command '%s'", qv_StrPrintable(words[0]).c_str());
        return qv_Fail(QV_ERR_NOT_FOUND);
    }
    // Recorded before it runs, and only once the command is known. Lines of a command file are
    // left out because the line that started the file is recorded, and a replay would otherwise
    // run them twice. Pipe commands are left out so that a replay does not start or stop a
    // recording.
    if (t_execDepth == 0 && upperAscii(entry->Name()) != "PIPE") recordLine(line);
    return entry->IsVariable() ? runVariable(*entry, words) : runCommand(*entry, words);
}

int qv_Console_QueueCommand(std::string_view line)
{
    Queue& q = queue();
    QV::CriticalSectionGuard hold(q.lock);
    // A full queue refuses the new line and keeps the old ones. The command thread holds on to a
    // refused line and tries again.
    if (q.lines.size() >= QV_CONSOLE_QUEUE_MAX) return qv_Fail(QV_ERR_NO_MEMORY);
    q.lines.emplace_back(line);
    return QV_OK;
}

int qv_Console_RunQueuedCommands()
{
    Queue& q = queue();
    size_t due;
    {
        QV::CriticalSectionGuard hold(q.lock);
        // Only the lines present now are run. If three are waiting and the first queues another,
        // three run and the new one waits for the next call, so a command that queues itself
        // cannot hold up the frame.
        due = q.lines.size();
    }
    // A break asked for while no run was going on is dropped here, so it does not stop this one.
    q.breakDrain = false;
    int ran = 0;
    for (; due > 0 && !q.breakDrain; --due) {
        std::string line;
        {
            QV::CriticalSectionGuard hold(q.lock);
            // The queue may have shrunk since it was counted: a handler can itself run queued
            // commands or clear the queue.
            if (q.lines.empty()) break;
            line = std::move(q.lines.front());
            q.lines.pop_front();
        }
        if (q.inputEcho) qv_Console_PrintLine("> %s", line.c_str());
        // Called with the queue lock released, so other threads can go on queueing while the
        // command runs. A failed line does not stop the ones after it.
        qv_Console_Execute(line);
        ++ran;
    }
    q.breakDrain = false;
    return ran;
}

// Takes effect after the command now running; the lines not yet run stay queued for the next call.
void qv_Console_BreakDrain() { queue().breakDrain = true; }

size_t qv_Console_QueuedCount()
{
    Queue& q = queue();
    QV::CriticalSectionGuard hold(q.lock);
    return q.lines.size();
}

void qv_Console_SetInputEcho(bool on) { queue().inputEcho = on; }

// ---- Command files --------------------------------------------------------------------------

int qv_Console_ExecFile(const char* path)
{
    if (!path || !*path) {
        lineError("Exec: no file named");
        return qv_Fail(QV_ERR_INVALID_PARAM);
    }
    // Ends the recursion of a file that executes itself, directly or through others.
    if (t_execDepth >= QV_CONSOLE_EXEC_DEPTH) {
        lineError("Exec: '%s' not run: command files nested deeper than %d", qv_StrPrintable(path).c_str(),
                  QV_CONSOLE_EXEC_DEPTH);
        return qv_Fail(QV_ERR_PARAMETER_RANGE);
    }
    std::string text;
    int error = 0;
    switch (readCommandFile(path, text, error)) {
    case FileRead::Whole: break;
    case FileRead::Missing:
        lineError("Exec: could not open '%s': %s", qv_StrPrintable(path).c_str(), std::strerror(error));
        return qv_Fail(QV_ERR_NOT_FOUND);
    case FileRead::TooLarge:
        lineError("Exec: '%s' not run: a command file holds at most %zu bytes", qv_StrPrintable(path).c_str(),
                  QV_CONSOLE_MAX_FILE_BYTES);
        return qv_Fail(QV_ERR_PARAMETER_RANGE);
    case FileRead::Failed:
        lineError("Exec: could not read '%s': %s", qv_StrPrintable(path).c_str(), std::strerror(error));
        return qv_Fail(QV_ERR_SHORT_READ);
    }
    // A copy, because every line's errors use the name through t_execFile and the caller's text
    // may not last while the commands run. It is declared before scope, so it also outlives it.
    const std::string name = path;
    ExecScope scope(name.c_str());
    std::string_view rest = text;
    // Skips a UTF-8 byte order mark, which would otherwise become part of the first command's
    // name.
    if (rest.substr(0, 3) == "\xEF\xBB\xBF") rest.remove_prefix(3);
    while (!rest.empty()) {
        const size_t end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        // A last line without a newline is run like the others; rest then becomes empty and the
        // loop ends.
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        // Counts blank and comment lines too, so the number matches the one an editor shows.
        ++t_execLine;
        // The result is not used: a line that fails has printed its error, and the file goes on.
        // QV_OK from this function means the file was read, not that every line succeeded.
        qv_Console_Execute(line);
    }
    return QV_OK;
}

int qv_Console_PipeStart(const char* path)
{
    if (!path || !*path) return qv_Fail(QV_ERR_INVALID_PARAM);
    PipeFile& p = pipeFile();
    std::lock_guard<std::mutex> hold(p.lock);
    if (p.file) {
        std::fclose(p.file);
        p.file = nullptr;
    }
    // Empties an existing file. The previous recording is already closed by now, so if this open
    // fails nothing is being recorded.
    p.file = std::fopen(path, "wb");
    p.path = p.file ? path : "";
    return p.file ? QV_OK : qv_Fail(QV_ERR_NOT_FOUND);
}

void qv_Console_PipeStop()
{
    PipeFile& p = pipeFile();
    std::lock_guard<std::mutex> hold(p.lock);
    if (p.file) std::fclose(p.file);
    p.file = nullptr;
    p.path.clear();
}

bool qv_Console_PipeActive()
{
    PipeFile& p = pipeFile();
    std::lock_guard<std::mutex> hold(p.lock);
    return p.file != nullptr;
}

// ---- Command thread -------------------------------------------------------------------------

namespace {

// Reads the source and queues its lines. Runs no handler: those run where the queue is drained.
void commandThreadBody(const qvConsoleInputSource& source)
{
    CommandThread& t = commandThread();
    // Keeps a line the queue refused, so it is offered again after the wait and no new one is read
    // until it is accepted.
    std::string pending;
    bool hasPending = false;
    while (!t.stop) {
        if (!hasPending) {
            // Stays negative when the source throws, so an exception ends the input just as a
            // negative result does. Zero means nothing to read yet, and a positive result means a
            // line is in pending.
            int got = -1;
            try {
                got = source(pending);
            } catch (const std::exception& error) {
                qv_Console_PrintError("Console input failed: %s", error.what());
            }
            if (got < 0) {
                t.ended = true;
                return;
            }
            hasPending = got > 0;
        }
        if (hasPending && qv_Console_QueueCommand(pending) == QV_OK) {
            hasPending = false;
            pending.clear();
            // Goes straight back to the source without sleeping, so a burst of lines is queued as
            // fast as it is read.
            continue;
        }
        // Nothing to read, or the queue is full until the next frame drains it.
        std::unique_lock<std::mutex> hold(t.sleepLock);
        // Wakes at once when stop is set, otherwise after the idle interval. stop is not looked at
        // while the source runs, so a source that blocks delays the thread's end.
        t.wake.wait_for(hold, std::chrono::milliseconds(QV_CONSOLE_IDLE_SLEEP_MS),
                        [&t] { return t.stop.load(); });
    }
}

} // namespace

bool qv_Console_StartThread(qvConsoleInputSource source)
{
    if (!source) return false;
    CommandThread& t = commandThread();
    std::lock_guard<std::mutex> hold(t.lock);
    // A thread that has ended by itself must still be joined before its object is used again; one
    // that is still running makes the call fail.
    if (t.thread.Joinable()) {
        if (!t.thread.Finished()) return false;
        t.thread.Join();
    }
    // Reset before the thread starts: a stop left over from the last one would make the new thread
    // leave its loop at once.
    t.stop = false;
    t.ended = false;
    t.thread = QV::StartThread("qv_console", [source = std::move(source)] { commandThreadBody(source); });
    return t.thread.Joinable();
}

bool qv_Console_StopThread(uint32_t timeoutMs)
{
    CommandThread& t = commandThread();
    std::lock_guard<std::mutex> hold(t.lock);
    // With no thread to stop there is nothing to wait for, so repeated calls succeed.
    if (!t.thread.Joinable()) return true;
    {
        std::lock_guard<std::mutex> sleeping(t.sleepLock);
        t.stop = true;
    }
    t.wake.notify_all();
    return t.thread.JoinFor(timeoutMs);
}

bool qv_Console_ThreadRunning()
{
    CommandThread& t = commandThread();
    std::lock_guard<std::mutex> hold(t.lock);
    return t.thread.Joinable() && !t.thread.Finished();
}

// Tells whether the source has run out; qv_Console_StartThread clears it again.
bool qv_Console_InputEnded() { return commandThread().ended; }

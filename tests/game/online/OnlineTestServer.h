// The loopback servers of the online tests (online_server.py), started once per test program.
// The script serves until its standard input closes, which happens when this program ends, so
// no server outlives the tests. Also a helper that drives one request to its end.
#pragma once

#include "game/online/WebRequest.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace OnlineTest {

struct Servers {
    int good = 0, wrongHost = 0, expired = 0, unknownCa = 0, h2 = 0, plain = 0;
    std::string caFile;
    bool started = false;
};

inline int portOf(const std::string& line, const char* name)
{
    const std::string key = std::string("\"") + name + "\": ";
    const std::size_t at = line.find(key);
    return at == std::string::npos ? 0 : std::atoi(line.c_str() + at + key.size());
}

inline const Servers& TestServers()
{
    static Servers servers = [] {
        Servers s;
        int toChild[2], fromChild[2];
        if (pipe(toChild) != 0 || pipe(fromChild) != 0)
            return s;
        char folder[] = "/tmp/brannoc-online-XXXXXX";
        if (!mkdtemp(folder))
            return s;
        const std::string script = std::string(BRANNOC_SOURCE_DIR) + "/tests/game/online/online_server.py";
        const pid_t pid = fork();
        if (pid == 0) {
            dup2(toChild[0], 0);
            dup2(fromChild[1], 1);
            close(toChild[1]);
            close(fromChild[0]);
            execlp("python3", "python3", script.c_str(), folder, static_cast<char*>(nullptr));
            _exit(127);
        }
        close(toChild[0]);
        close(fromChild[1]);
        // The write end stays open (and is not inherited by later children) for the program's life.
        fcntl(toChild[1], F_SETFD, FD_CLOEXEC);
        std::string line;
        char c;
        while (read(fromChild[0], &c, 1) == 1 && c != '\n')
            line += c;
        close(fromChild[0]);
        s.good = portOf(line, "good");
        s.wrongHost = portOf(line, "wronghost");
        s.expired = portOf(line, "expired");
        s.unknownCa = portOf(line, "unknownca");
        s.h2 = portOf(line, "h2");
        s.plain = portOf(line, "plain");
        s.caFile = std::string(folder) + "/ca.pem";
        s.started = s.good != 0;
        return s;
    }();
    return servers;
}

// Points the client at the test CA.
inline void UseTestSettings()
{
    QV::WebRequestSettings& settings = QV::WebRequest_Settings();
    settings = QV::WebRequestSettings{};
    settings.caFile = TestServers().caFile;
    // Loose enough for a loaded machine running sanitizer builds side by side; the stall tests
    // shorten the receive time-out themselves.
    settings.connectTimeoutMs = 4000;
    settings.receiveTimeoutMs = 4000;
    settings.sendTimeoutMs = 4000;
}

inline std::string Url(int port, const std::string& path, const char* scheme = "https",
                       const char* host = "localhost")
{
    return std::string(scheme) + "://" + host + ":" + std::to_string(port) + path;
}

// The folder whose files the servers answer (/blob/NAME, /maps/..., content/svc/OPERATION.xml).
inline std::string ContentFolder()
{
    const std::string& ca = TestServers().caFile;
    return ca.substr(0, ca.rfind('/')) + "/content/";
}

// Writes a file the servers answer with (sub-folders made); an empty path removes nothing.
inline bool PutContent(const std::string& relative, const std::string& bytes)
{
    const std::string path = ContentFolder() + relative;
    for (std::size_t at = path.find('/', 1); at != std::string::npos; at = path.find('/', at + 1))
        mkdir(path.substr(0, at).c_str(), 0700);
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && written;
}

inline void RemoveContent(const std::string& relative) { std::remove((ContentFolder() + relative).c_str()); }

// Starts the request and polls it until it ends, for at most the given time.
inline int32_t RunToEnd(QV::WebRequest& request, int limitMs = 8000)
{
    if (request.state == QV::WebRequest::Ready)
        QV::WebRequest_Startup(request);
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    while (request.state == QV::WebRequest::Running && std::chrono::steady_clock::now() < end) {
        QV::WebRequest_Poll(request);
        QV::WebRequest_Pump();
        QV::WebRequest_Wait(20);
    }
    return request.state;
}

inline std::string ResponseText(const QV::WebRequest& request)
{
    return std::string(request.response.begin(), request.response.end());
}

// A GET through the client, for the servers' bookkeeping (/stats, /last/KEY).
inline std::string Fetch(int port, const std::string& path)
{
    QV::WebRequest request;
    QV::WebRequest_OpenForText(request, "", QV::WebRequest::GET, Url(port, path).c_str(), false);
    RunToEnd(request);
    std::string text = ResponseText(request);
    QV::WebRequest_Cleanup(request);
    QV::WebRequest_Destroy(request);
    return text;
}

} // namespace OnlineTest

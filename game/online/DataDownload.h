// The data-archive downloader: one GET of a per-language archive (at most 768 000 bytes) into a
// fixed block, on a worker thread, with the English archive as the second choice. The archives
// are fetched from a configured base URL; without one a start fails at once. The answer must
// be 200 with a Content-Length of 1 to 768 000; nothing is ever written past that length.
// Start and the readers run on the main thread; the status is read first (2 = length and block
// final).
#pragma once

#include <cstdint>
#include <string>

namespace QV {

constexpr int32_t DOWNLOAD_CAPACITY = 768000;

enum DownloadStatus : int32_t { DOWNLOAD_IDLE = 0,
                                DOWNLOAD_RUNNING = 1,
                                DOWNLOAD_DONE = 2,
                                DOWNLOAD_FAILED = 3 };

// The base URL the archive names are appended to ("http://host:port/path"); empty = none.
std::string& DownloadBaseUrl();

// The archive name for a language type ("" for a type without one), and the second choice
// ("" when the locale kind is 1 or 3).
std::string GetLanguageDownloadFileName(int languageType);
std::string GetFallbackDownloadFileName(int localeKind);

void AllocateDownloadBuffer();
bool DownloadThread_Start(const std::string& first, const std::string& second);
// Waits for the worker to end (tests and shut-down).
void DownloadThread_Join();
int32_t GetDownloadStatus();
bool GetDownloadResult(int32_t& length, const uint8_t*& data);
// Content-Length from a header block, -1 without one.
int64_t FindContentLength(const std::string& headers);

} // namespace QV

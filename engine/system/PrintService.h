// Printers and the print service: where text meant for a reader goes. A printer takes text; the
// print service finds a printer by id, so code that prints (the script machine's console, for
// one) keeps a service and an id instead of a printer. The engine's service always has the
// console printer under QV_PRINTER_CONSOLE. Registration is locked and may happen on any thread;
// a registered printer must outlive its registration.
// QV::IDbgCallBack is the interface through which debug front ends (device lists and the like)
// are told of a selection and of changes.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <map>
#include <mutex>

#ifndef QV_PRINTF_LIKE
#define QV_PRINTF_LIKE(fmt, args) __attribute__((format(printf, fmt, args)))
#endif

constexpr std::size_t QV_PRINTER_PRINTF_MAX = 4096;
constexpr int QV_PRINTER_CONSOLE = 0;

class IPrinter {
public:
    virtual ~IPrinter() = default;
    // Prints text unchanged.
    virtual void Print(const char* text) = 0;
    // Formats at most 4096 characters and prints them.
    void Printf(const char* format, ...) QV_PRINTF_LIKE(2, 3);
    void VPrintf(const char* format, va_list args);
};

class IPrintService {
public:
    virtual ~IPrintService() = default;
    // The printer registered under id, or null.
    virtual IPrinter* GetPrinter(int id) = 0;
};

namespace QV {

// Prints into the console buffer (and so to its redirect or echo), without a length limit.
class CConsolePrinter : public IPrinter {
public:
    void Print(const char* text) override;
};

// The engine's print service.
class CPrintService : public IPrintService {
public:
    // The engine's service, with the console printer registered.
    static CPrintService& Instance();

    IPrinter* GetPrinter(int id) override;
    // Registers printer under id, replacing what was there; a null printer removes the id.
    void RegisterPrinter(int id, IPrinter* printer);
    void UnregisterPrinter(int id);

private:
    std::mutex m_lock;
    std::map<int, IPrinter*> m_printers;
};

// The debug-callback interface, in slot order: destructor, select an item by number, two
// notifications.
class IDbgCallBack {
public:
    virtual ~IDbgCallBack() = default;
    virtual void SelectItem(int number) = 0;
    virtual void NotifyChanged() = 0;
    virtual void NotifyReset() = 0;
};

} // namespace QV

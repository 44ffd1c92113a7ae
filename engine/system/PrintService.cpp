// Printers and the engine's print service.
#include "engine/system/PrintService.h"

#include "engine/system/Console.h"

#include <cstdio>
#include <string>

void IPrinter::VPrintf(const char* format, va_list args)
{
    if (!format) return;
    // Room for the terminator on top of the limit; vsnprintf cuts longer output to fit and still
    // terminates it.
    char text[QV_PRINTER_PRINTF_MAX + 1];
    va_list copy;
    // Formatting consumes the copy, leaving the caller's list untouched.
    va_copy(copy, args);
    const int n = std::vsnprintf(text, sizeof text, format, copy);
    va_end(copy);
    if (n < 0) return;
    Print(text);
}

void IPrinter::Printf(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    VPrintf(format, args);
    va_end(args);
}

namespace QV {

void CConsolePrinter::Print(const char* text)
{
    if (text) qv_Console_Write(text);
}

CPrintService& CPrintService::Instance()
{
    // Constructed before the service and so destroyed after it, which keeps the registered pointer
    // valid for the service's whole life.
    static CConsolePrinter consolePrinter;
    static CPrintService service;
    // The static initialiser runs the registration once, so a printer later put under this id is
    // not overwritten by further calls.
    static const bool registered = (service.RegisterPrinter(QV_PRINTER_CONSOLE, &consolePrinter), true);
    (void)registered;
    return service;
}

IPrinter* CPrintService::GetPrinter(int id)
{
    std::lock_guard<std::mutex> hold(m_lock);
    const auto found = m_printers.find(id);
    return found == m_printers.end() ? nullptr : found->second;
}

void CPrintService::RegisterPrinter(int id, IPrinter* printer)
{
    std::lock_guard<std::mutex> hold(m_lock);
    if (printer) m_printers[id] = printer;
    else m_printers.erase(id);
}

void CPrintService::UnregisterPrinter(int id) { RegisterPrinter(id, nullptr); }

} // namespace QV

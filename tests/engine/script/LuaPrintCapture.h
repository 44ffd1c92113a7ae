// Test support for the script machine's output: a printer that keeps what it is given, and a
// print service that hands out one such printer for each id a test has asked for (index
// printers[id] before attaching a machine to that id; any other id has no printer).
#pragma once

#include "engine/system/PrintService.h"

#include <map>
#include <string>

namespace qvtest {

class CapturePrinter : public IPrinter {
public:
    void Print(const char* text) override { output += text; }
    // What was printed since the last call.
    std::string Take()
    {
        std::string out;
        out.swap(output);
        return out;
    }
    std::string output;
};

class CaptureService : public IPrintService {
public:
    IPrinter* GetPrinter(int id) override
    {
        auto found = printers.find(id);
        return found == printers.end() ? nullptr : &found->second;
    }
    std::map<int, CapturePrinter> printers;
};

} // namespace qvtest

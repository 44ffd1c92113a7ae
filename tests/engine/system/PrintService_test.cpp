/*
 * Checks how printers are registered and found by number, how formatted and plain printing treat
 * their text, and how the console's printer feeds the console. A printer that records what it is
 * given shows the output of the formatting test, while the console test fetches its printer from
 * the shared service and reads the lines back. The console is shut down around each test, so lines
 * left by one are not counted in another.
 */
#include "engine/system/PrintService.h"

#include "engine/system/Console.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Collector : IPrinter {
    std::vector<std::string> texts;
    // Builds a string of its own from text, so a record outlives the caller's buffer; text must be
    // non-null and terminated.
    void Print(const char* text) override { texts.emplace_back(text); }
};

class PrintServiceTest : public ::testing::Test {
protected:
    void SetUp() override { qv_Console_Shutdown(); }
    void TearDown() override { qv_Console_Shutdown(); }
};

TEST_F(PrintServiceTest, GivesRegisteredPrintersAndNullOtherwise)
{
    QV::CPrintService service;
    EXPECT_EQ(service.GetPrinter(QV_PRINTER_CONSOLE), nullptr);
    Collector a, b;
    service.RegisterPrinter(3, &a);
    service.RegisterPrinter(-7, &b);
    EXPECT_EQ(service.GetPrinter(3), &a);
    EXPECT_EQ(service.GetPrinter(-7), &b);
    EXPECT_EQ(service.GetPrinter(4), nullptr);
    service.RegisterPrinter(3, &b);
    EXPECT_EQ(service.GetPrinter(3), &b);
    service.UnregisterPrinter(3);
    EXPECT_EQ(service.GetPrinter(3), nullptr);
    service.RegisterPrinter(-7, nullptr);
    EXPECT_EQ(service.GetPrinter(-7), nullptr);

    IPrintService& engine = QV::CPrintService::Instance();
    EXPECT_NE(engine.GetPrinter(QV_PRINTER_CONSOLE), nullptr);
}

TEST_F(PrintServiceTest, PrintfFormatsAtMost4096AndPrintKeepsTextUnchanged)
{
    Collector printer;
    // The 5000 letters alone pass the 4096 limit, so the bar and the number are cut off too.
    printer.Printf("%s|%d", std::string(5000, 'p').c_str(), 1);
    printer.Printf("%d @C(%i)", 12, 3);
    printer.Print("%d @C(1) kept");
    ASSERT_EQ(printer.texts.size(), 3u);
    EXPECT_EQ(printer.texts[0], std::string(4096, 'p'));
    EXPECT_EQ(printer.texts[1], "12 @C(3)");
    EXPECT_EQ(printer.texts[2], "%d @C(1) kept");
}

TEST_F(PrintServiceTest, ConsolePrinterWritesIntoTheConsoleWithoutItsLineLimit)
{
    IPrinter* console = QV::CPrintService::Instance().GetPrinter(QV_PRINTER_CONSOLE);
    ASSERT_NE(console, nullptr);
    const std::string text(3000, 'c');
    console->Print(text.c_str());
    // Print does no formatting, so the percent sign arrives as typed, and the newline closes a
    // line of 3002 characters.
    console->Print("%s\n");
    console->Printf("@M%d\n", 5);
    const std::vector<std::string> lines = qv_Console_GetLines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], text + "%s");
    EXPECT_EQ(lines[1], "@M5");
}

struct Debugger : QV::IDbgCallBack {
    int* destroyed;
    int selected = -1, changes = 0, resets = 0;
    explicit Debugger(int* d) : destroyed(d) {}
    ~Debugger() override { ++*destroyed; }
    void SelectItem(int number) override { selected = number; }
    void NotifyChanged() override { ++changes; }
    void NotifyReset() override { ++resets; }
};

TEST_F(PrintServiceTest, DebugCallBackDispatchesAndDeletesThroughTheInterface)
{
    int destroyed = 0;
    auto* debugger = new Debugger(&destroyed);
    QV::IDbgCallBack* callback = debugger;
    callback->SelectItem(4);
    callback->NotifyChanged();
    callback->NotifyReset();
    EXPECT_EQ(debugger->selected, 4);
    EXPECT_EQ(debugger->changes + debugger->resets, 2);
    // The counter belongs to the test, so it can still be read once the object is gone; the
    // object's own fields are read before this.
    delete callback;
    EXPECT_EQ(destroyed, 1);
}

} // namespace

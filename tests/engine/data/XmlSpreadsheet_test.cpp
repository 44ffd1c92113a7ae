/*
 * Parses spreadsheet XML into a QV::XMLSSHandler and checks the resulting table through its three
 * ways of reading: rows by zero-based index, cells by one-based column and row, and cursors that
 * move forward. The remaining tests parse a second document into a used handler, and check that
 * unusable ss:Index values are reported on the console while their cells and rows are kept.
 */
#include "engine/data/Xml.h"
#include "engine/data/XmlSpreadsheet.h"
#include "engine/system/Console.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Shaped like what office programs save: a default namespace, ss: attributes, options elements
// around the table, a comment on a cell, rich text and sparse indices.
const char kSheet[] = R"(<?xml version="1.0"?>
<?mso-application progid="Excel.Sheet"?>
<Workbook xmlns="urn:schemas-microsoft-com:office:spreadsheet"
 xmlns:ss="urn:schemas-microsoft-com:office:spreadsheet">
 <Styles><Style ss:ID="Default"/></Styles>
 <Worksheet ss:Name="Difficulty">
  <Table ss:ExpandedColumnCount="5" ss:ExpandedRowCount="6">
   <Row><Cell><Data ss:Type="String">Name</Data></Cell><Cell><Data ss:Type="String">Life</Data></Cell></Row>
   <Row>
    <Cell><Data ss:Type="String">Easy</Data><Comment><Data>not text</Data></Comment></Cell>
    <Cell ss:Index="4"><Data ss:Type="Number">20</Data></Cell>
   </Row>
   <Row ss:Index="4">
    <Cell ss:MergeAcross="2"><ss:Data ss:Type="String">Hard &amp; <B>fast</B></ss:Data></Cell>
    <Cell/>
    <Cell><Data ss:Type="Number">1.5</Data></Cell>
   </Row>
  </Table>
  <WorksheetOptions/>
 </Worksheet>
 <Worksheet ss:Name="Ignored"><Table><Row><Cell><Data>other</Data></Cell></Row></Table></Worksheet>
</Workbook>)";

// The test framework builds a new fixture for each test, so cursor positions and the current cell
// never carry over. A failed parse in SetUp keeps the test body from running.
class XmlSpreadsheetTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(XML2_Parse(kSheet, sizeof kSheet - 1, sheet, "Difficulty_Settings.xml"), 0); }
    QV::XMLSSHandler sheet;
};

TEST_F(XmlSpreadsheetTest, RowsHoldCellTextsWithSparseIndicesFilled)
{
    // The third Row element carries ss:Index 4 and so becomes the fourth row; the second worksheet
    // adds none.
    ASSERT_EQ(sheet.RowCount(), 4u);
    EXPECT_EQ(sheet.Row(0).Cells(), (std::vector<std::wstring>{L"Name", L"Life"}));
    // "Easy" takes column 1 and the next cell names column 4, so columns 2 and 3 are filled with
    // empty text. The Data inside the Comment must not leak into the cell.
    EXPECT_EQ(sheet.Row(1).Cells(), (std::vector<std::wstring>{L"Easy", L"", L"", L"20"}));
    EXPECT_EQ(sheet.Row(2).CellCount(), 0u); // skipped by the next row's ss:Index
    // MergeAcross 2 makes the first cell cover columns 1 to 3, the blank cell takes column 4, and
    // 1.5 lands in column 5.
    EXPECT_EQ(sheet.Row(3).Cells(), (std::vector<std::wstring>{L"Hard & fast", L"", L"", L"", L"1.5"}));
    EXPECT_EQ(sheet.Row(9).CellCount(), 0u);
    EXPECT_EQ(sheet.Row(9).Cell(3), L"");
}

TEST_F(XmlSpreadsheetTest, GetCellCountsFromOne)
{
    struct Case {
        // Column comes first. Filler cells such as column 2 of row 2 exist with empty text,
        // whereas column 3 of row 1 lies past that row's end and does not.
        size_t column, row;
        bool exists;
        std::wstring text;
    } cases[] = {
        {1, 1, true, L"Name"},
        {2, 1, true, L"Life"},
        {4, 2, true, L"20"},
        {2, 2, true, L""},
        {5, 4, true, L"1.5"},
        {0, 1, false, L""},
        {1, 0, false, L""},
        {3, 1, false, L""},
        {1, 3, false, L""},
        {1, 5, false, L""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.column) + "," + std::to_string(c.row));
        // Selects "Name" before each case, so a failed lookup has to clear the text instead of
        // leaving the earlier cell's.
        ASSERT_TRUE(sheet.GetCell(1, 1));
        EXPECT_EQ(sheet.GetCell(c.column, c.row), c.exists);
        EXPECT_EQ(sheet.CellText(), c.text);
    }
    ASSERT_TRUE(sheet.GetCell(1, 4));
    EXPECT_EQ(sheet.CellTextUtf8(), "Hard & fast");
}

TEST_F(XmlSpreadsheetTest, CursorsReadInOrderAndRewind)
{
    auto readAll = [&] {
        std::vector<std::wstring> seen;
        while (QV::XMLSSRow* row = sheet.NextRow()) {
            std::wstring cell;
            while (row->NextCell(cell))
                seen.push_back(cell);
            // The marker makes rows without cells visible and keeps row boundaries in the
            // comparison.
            seen.push_back(L"|");
        }
        return seen;
    };
    std::vector<std::wstring> first = readAll();
    EXPECT_EQ(first.size(), 2u + 4u + 0u + 5u + 4u);
    EXPECT_TRUE(readAll().empty());
    sheet.Rewind();
    // Equal results show that Rewind restarts the cell cursor of each row as well as the row
    // cursor.
    EXPECT_EQ(readAll(), first);
}

TEST(XmlSpreadsheet, EmptyTableAndReparseStartAfresh)
{
    QV::XMLSSHandler sheet;
    ASSERT_EQ(XML2_Parse(kSheet, sizeof kSheet - 1, sheet), 0);
    const char empty[] = "<Workbook><Worksheet><Table/></Worksheet></Workbook>";
    // Reuses the filled handler, so rows left from the first parse would show up in the checks
    // below.
    ASSERT_EQ(XML2_Parse(empty, sizeof empty - 1, sheet), 0);
    EXPECT_EQ(sheet.RowCount(), 0u);
    EXPECT_FALSE(sheet.GetCell(1, 1));
    EXPECT_EQ(sheet.NextRow(), nullptr);
}

TEST(XmlSpreadsheet, BadIndicesAreReportedAndTakeTheNextPlace)
{
    const char text[] = "<Workbook><Worksheet><Table>\n"
                        "<Row><Cell ss:Index='3'><Data>c</Data></Cell><Cell ss:Index='2'><Data>back</Data></Cell>"
                        "<Cell ss:Index='99999999'><Data>far</Data></Cell><Cell ss:Index='x'><Data>bad</Data></Cell></Row>\n"
                        "<Row ss:Index='2000000'><Cell><Data>deep</Data></Cell></Row>\n"
                        "</Table></Worksheet></Workbook>";
    // Clears earlier output, so the warnings found below come from this parse.
    qv_Console_ClearBuffer();
    QV::XMLSSHandler sheet;
    ASSERT_EQ(XML2_Parse(text, sizeof text - 1, sheet, "sparse.xml"), 0);
    // After "c" in column 3 the next place is 4. Index 2 points backwards, 99999999 is refused and
    // x is no number, so the three cells take columns 4, 5 and 6.
    EXPECT_EQ(sheet.Row(0).Cells(), (std::vector<std::wstring>{L"", L"", L"c", L"back", L"far", L"bad"}));
    EXPECT_EQ(sheet.RowCount(), 2u);
    EXPECT_EQ(sheet.Row(1).Cells(), (std::vector<std::wstring>{L"deep"}));
    std::string console = qv_Console_GetText();
    EXPECT_NE(console.find("WARNING: XML spreadsheet sparse.xml line 2: cell ss:Index '2' ignored"),
              std::string::npos)
        << console;
    EXPECT_NE(console.find("line 3: row ss:Index '2000000' ignored"), std::string::npos) << console;
}

} // namespace

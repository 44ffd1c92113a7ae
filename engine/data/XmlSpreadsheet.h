// The reader of XML spreadsheets (the "XML Spreadsheet 2003" form that office programs save):
// Workbook > Worksheet > Table > Row > Cell > Data. Parse it with XML2_Load or XML2_Parse, then
// read the rows of the first worksheet, each a list of cell texts (later worksheets are ignored).
// Two ways in, with different bases:
// - GetCell(column, row) counts both from 1, as the spreadsheet program shows them, and makes the
//   cell's text the current cell text;
// - Row(index) and the row cursor (NextRow, Row::NextCell) count from 0.
// Sparse sheets read as the program shows them: ss:Index on a Row or Cell skips to that row or
// column, the skipped rows and cells reading as empty; a cell with ss:MergeAcross="n" is followed
// by n empty cells, so later cells keep their columns. ss:MergeDown changes nothing: the rows
// below carry their own ss:Index. A cell without Data reads as empty; Data holding markup (rich
// text) reads as its text without the markup. Names match with any namespace prefix.
// An ss:Index that goes backwards, or beyond the program limits (16384 columns, 1048576 rows),
// is reported with the file and line and ignored: the cell or row takes the next place.
#pragma once

#include "engine/data/XmlHandler.h"

#include <cstddef>
#include <string>
#include <vector>

namespace QV {

class XMLSSRow {
public:
    size_t CellCount() const { return m_cells.size(); }
    // The cell at a 0-based column, empty past the last.
    const std::wstring& Cell(size_t column) const;
    const std::vector<std::wstring>& Cells() const { return m_cells; }
    // The next cell of the row from its read position, and advances it; false past the last.
    bool NextCell(std::wstring& out);
    void Rewind() { m_position = 0; }

private:
    friend class XMLSSHandler;
    std::vector<std::wstring> m_cells;
    size_t m_position = 0;
};

class XMLSSHandler : public XMLHandler<std::wstring> {
public:
    static constexpr size_t kMaxColumns = 16384;
    static constexpr size_t kMaxRows = 1048576;

    size_t RowCount() const { return m_rows.size(); }
    // The row at a 0-based index; an empty row past the last.
    const XMLSSRow& Row(size_t index) const;
    // The next row from the sheet's read position, and advances it; null past the last.
    XMLSSRow* NextRow();

    // 1-based column and row. True when the sheet has that cell; its text becomes the current
    // cell text. Otherwise false and the current cell text becomes empty.
    bool GetCell(size_t column, size_t row);
    const std::wstring& CellText() const { return m_current; }
    std::string CellTextUtf8() const;

    // Puts the sheet's row position and every row's cell position back to the start.
    void Rewind();

    // SAX events; a new parse starts an empty sheet.
    void startDocument() override;
    void startElement(const std::wstring& namespaceURI, const std::wstring& localName,
                      const std::wstring& qName, const XMLAttributes<std::wstring>& attributes) override;
    void endElement(const std::wstring& namespaceURI, const std::wstring& localName,
                    const std::wstring& qName) override;
    void characters(const std::wstring& text) override;

private:
    enum class Level { Outside,
                       Worksheet,
                       Table,
                       Row,
                       Cell,
                       Data,
                       Done };

    size_t indexAttribute(const XMLAttributes<std::wstring>& attributes, size_t next, size_t limit,
                          const char* what);
    bool addCells(XMLSSRow& row, size_t count);
    void warn(const char* what, const std::string& detail);

    std::vector<XMLSSRow> m_rows;
    size_t m_rowPosition = 0;
    std::wstring m_current;
    Level m_level = Level::Outside;
    int m_dataDepth = 0;        // elements open inside Data (rich text)
    int m_skipDepth = 0;        // elements open inside a Cell that are not its Data
    size_t m_mergeAcross = 0;   // empty cells owed after the open cell
    bool m_cellRefused = false; // the open cell found no place; its text is dropped
    size_t m_cellTotal = 0;     // cells and rows held, against the padding limit
};

} // namespace QV

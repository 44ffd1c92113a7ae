/*
 * Turns the parser's events into rows of cell texts, then hands those rows out by index or by
 * cursor. startElement and endElement move m_level down and up through Worksheet, Table, Row, Cell
 * and Data, and characters adds text to the last cell of the last row only while the level is
 * Data. When the first Worksheet closes the level becomes Done, which only a new startDocument
 * leaves. Padding for sparse sheets is held to one budget, m_cellTotal, which indexAttribute
 * checks and addCells checks and raises.
 */
#include "engine/data/XmlSpreadsheet.h"

#include "engine/system/Console.h"
#include "engine/system/Log.h"
#include "engine/system/Utf.h"

#include <string>

namespace QV {

namespace {

// Cell returns this by reference, so it has to outlive the call.
const std::wstring kEmpty;
const std::wstring kIndex = L"Index";
const std::wstring kMergeAcross = L"MergeAcross";

// Padding rows and cells for sparse indices is cheap to ask for and costly to give; a sheet may
// not make the reader hold more than this many cells in all.
constexpr size_t kMaxTotalCells = size_t(1) << 22;

// A whole number of at most seven digits, else -1.
long parseCount(const std::wstring& text)
{
    // Seven digits are enough for both sheet limits (1048576 has seven) and keep the value at
    // 9999999 or below, which fits a 32-bit long.
    if (text.empty() || text.size() > 7)
        return -1;
    long value = 0;
    for (wchar_t c : text) {
        if (c < L'0' || c > L'9')
            return -1;
        value = value * 10 + (c - L'0');
    }
    return value;
}

} // namespace

const std::wstring& XMLSSRow::Cell(size_t column) const
{
    return column < m_cells.size() ? m_cells[column] : kEmpty;
}

bool XMLSSRow::NextCell(std::wstring& out)
{
    if (m_position >= m_cells.size())
        return false;
    out = m_cells[m_position++];
    return true;
}

const XMLSSRow& XMLSSHandler::Row(size_t index) const
{
    static const XMLSSRow empty;
    return index < m_rows.size() ? m_rows[index] : empty;
}

XMLSSRow* XMLSSHandler::NextRow()
{
    // The pointer leads into m_rows, so a new parse, which clears and regrows that vector,
    // invalidates it.
    return m_rowPosition < m_rows.size() ? &m_rows[m_rowPosition++] : nullptr;
}

bool XMLSSHandler::GetCell(size_t column, size_t row)
{
    // The tests against 1 come before the subtraction, because 0 - 1 would wrap to a huge index.
    // GetCell(3, 2) reads m_rows[1].m_cells[2].
    if (row >= 1 && row <= m_rows.size() && column >= 1 && column <= m_rows[row - 1].m_cells.size()) {
        m_current = m_rows[row - 1].m_cells[column - 1];
        return true;
    }
    m_current.clear();
    return false;
}

std::string XMLSSHandler::CellTextUtf8() const
{
    return qv_WStrToUtf8(m_current);
}

void XMLSSHandler::Rewind()
{
    m_rowPosition = 0;
    for (auto& row : m_rows)
        row.Rewind();
}

void XMLSSHandler::startDocument()
{
    // Clears whatever an earlier parse left, even one that broke off inside a cell, so one handler
    // can read several documents in turn.
    m_rows.clear();
    m_rowPosition = 0;
    m_current.clear();
    m_level = Level::Outside;
    m_dataDepth = m_skipDepth = 0;
    m_mergeAcross = 0;
    m_cellTotal = 0;
    m_cellRefused = false;
}

void XMLSSHandler::warn(const char* what, const std::string& detail)
{
    const XMLLocator* at = Locator();
    qv_Console_PrintLine("WARNING: XML spreadsheet %s line %d: %s '%s' ignored",
                         at ? at->getSystemId().c_str() : "?", at ? at->getLineNumber() : 0, what,
                         detail.c_str());
    qv_ScriptLog_Printf("WARNING: XML spreadsheet %s line %d: %s '%s' ignored",
                        at ? at->getSystemId().c_str() : "?", at ? at->getLineNumber() : 0, what,
                        detail.c_str());
}

// The 0-based place a Row or Cell asks for with ss:Index, or next when it has none or a bad one.
size_t XMLSSHandler::indexAttribute(const XMLAttributes<std::wstring>& attributes, size_t next,
                                    size_t limit, const char* what)
{
    // The result is never below next, so callers can subtract their current size from it without
    // wrapping. With next 2, ss:Index="5" gives 4 and leaves places 2 and 3 as padding;
    // ss:Index="2" asks for place 1, already passed, and gets 2 with a warning.
    int at = attributes.getIndexByLocalName(kIndex);
    if (at < 0)
        return next;
    long wanted = parseCount(attributes.getValue(at));
    // A 0 has to fail first, since taking 1 from it as size_t would wrap. The budget is tested
    // last, once wanted - 1 is known to be at least next.
    if (wanted < 1 || size_t(wanted) > limit || size_t(wanted) - 1 < next ||
        m_cellTotal + (size_t(wanted) - 1 - next) > kMaxTotalCells) {
        warn(what, qv_WStrToUtf8(attributes.getValue(at)));
        return next;
    }
    return size_t(wanted) - 1;
}

bool XMLSSHandler::addCells(XMLSSRow& row, size_t count)
{
    // All or nothing: a refused request leaves the row and the total as they were.
    if (m_cellTotal + count > kMaxTotalCells || row.m_cells.size() + count > kMaxColumns)
        return false;
    row.m_cells.resize(row.m_cells.size() + count);
    m_cellTotal += count;
    return true;
}

void XMLSSHandler::startElement(const std::wstring&, const std::wstring& localName, const std::wstring&,
                                const XMLAttributes<std::wstring>& attributes)
{
    switch (m_level) {
    case Level::Outside:
        if (localName == L"Worksheet")
            m_level = Level::Worksheet;
        break;
    case Level::Worksheet:
        if (localName == L"Table")
            m_level = Level::Table;
        break;
    case Level::Table:
        if (localName == L"Row") {
            size_t index = indexAttribute(attributes, m_rows.size(), kMaxRows, "row ss:Index");
            m_cellTotal += index + 1 - m_rows.size(); // an empty row costs about one cell
            m_rows.resize(index + 1);
            m_level = Level::Row;
        }
        break;
    case Level::Row:
        if (localName == L"Cell") {
            XMLSSRow& row = m_rows.back();
            size_t index = indexAttribute(attributes, row.m_cells.size(), kMaxColumns, "cell ss:Index");
            // Padding and the cell itself are added in one go. With 2 cells held and index 4,
            // three are added and the last of them takes the text.
            m_cellRefused = !addCells(row, index + 1 - row.m_cells.size());
            if (m_cellRefused)
                warn("cell beyond the sheet's limits", std::to_string(index + 1));
            // Merged cells are only noted here and added when the cell ends. Added now, they would
            // be the last cells of the row and characters would write into the wrong one.
            m_mergeAcross = 0;
            int merge = attributes.getIndexByLocalName(kMergeAcross);
            if (merge >= 0) {
                long count = parseCount(attributes.getValue(merge));
                if (count < 0)
                    warn("cell ss:MergeAcross", qv_WStrToUtf8(attributes.getValue(merge)));
                else
                    m_mergeAcross = size_t(count);
            }
            m_level = Level::Cell;
        }
        break;
    case Level::Cell:
        // A Data nested in some other child of the cell counts as skipped, so its text stays out
        // of the cell.
        if (m_skipDepth == 0 && localName == L"Data") {
            m_level = Level::Data;
            m_dataDepth = 0;
        } else {
            ++m_skipDepth;
        }
        break;
    case Level::Data:
        ++m_dataDepth;
        break;
    case Level::Done:
        break;
    }
}

void XMLSSHandler::endElement(const std::wstring&, const std::wstring& localName, const std::wstring&)
{
    switch (m_level) {
    case Level::Data:
        // For one element inside Data the depth goes 0, 1, 0; the next end then belongs to Data
        // itself.
        if (m_dataDepth > 0)
            --m_dataDepth;
        else
            m_level = Level::Cell;
        break;
    case Level::Cell:
        if (m_skipDepth > 0) {
            --m_skipDepth;
            break;
        }
        if (localName == L"Cell") {
            if (!m_cellRefused && m_mergeAcross > 0 && !addCells(m_rows.back(), m_mergeAcross))
                warn("cell ss:MergeAcross beyond the sheet's limits", std::to_string(m_mergeAcross));
            m_mergeAcross = 0;
            m_cellRefused = false;
            m_level = Level::Row;
        }
        break;
    case Level::Row:
        if (localName == L"Row")
            m_level = Level::Table;
        break;
    case Level::Table:
        if (localName == L"Table")
            m_level = Level::Worksheet;
        break;
    case Level::Worksheet:
        if (localName == L"Worksheet")
            m_level = Level::Done;
        break;
    case Level::Outside:
    case Level::Done:
        break;
    }
}

void XMLSSHandler::characters(const std::wstring& text)
{
    // After a refusal the last cell is an earlier one, which must not receive this cell's text.
    if (m_level == Level::Data && !m_cellRefused && !m_rows.empty() && !m_rows.back().m_cells.empty())
        m_rows.back().m_cells.back() += text;
}

} // namespace QV

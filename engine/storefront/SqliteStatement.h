// A prepared SQLite statement that finalises itself, shared by the local store's files.
#pragma once

#include "engine/storefront/Storefront.h"

#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <vector>

namespace QV {

// A prepared statement that finalises itself. It keeps the first failure (preparing, binding or
// stepping), so that a caller checks one result after binding and stepping: a damaged store
// answers with an error code here, never with an empty result that reads as zeros.
class SqlStatement {
public:
    SqlStatement(sqlite3* db, const char* sql)
    {
        m_rc = sqlite3_prepare_v2(db, sql, -1, &m_stmt, nullptr);
        if (m_rc != SQLITE_OK) {
            sqlite3_finalize(m_stmt);
            m_stmt = nullptr;
        }
    }
    ~SqlStatement() { sqlite3_finalize(m_stmt); }
    SqlStatement(const SqlStatement&) = delete;
    SqlStatement& operator=(const SqlStatement&) = delete;
    bool Ok() const { return m_stmt != nullptr && Good(); }
    SqlStatement& Bind(int i, int64_t v) { return Check(m_stmt ? sqlite3_bind_int64(m_stmt, i, v) : m_rc); }
    SqlStatement& Bind(int i, const std::string& v)
    {
        return Check(m_stmt ? sqlite3_bind_text(m_stmt, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT) : m_rc);
    }
    SqlStatement& BindBlob(int i, const void* data, int size)
    {
        return Check(m_stmt ? sqlite3_bind_blob(m_stmt, i, data, size, SQLITE_TRANSIENT) : m_rc);
    }
    // Ready for the next bindings; an earlier failure stays.
    void Reset()
    {
        if (m_stmt && Good()) {
            sqlite3_reset(m_stmt);
            sqlite3_clear_bindings(m_stmt);
        }
    }
    // SQLITE_ROW, SQLITE_DONE or the error that stopped the statement.
    int Step()
    {
        if (!m_stmt || !Good()) return m_rc == SQLITE_OK ? SQLITE_ERROR : m_rc;
        m_rc = sqlite3_step(m_stmt);
        return m_rc;
    }
    bool Run() { return Step() == SQLITE_DONE; }
    // After a loop of Step() == SQLITE_ROW: whether every row was read (the loop ended at the end).
    bool Finished() const { return m_rc == SQLITE_DONE; }
    int Result() const { return m_rc; }
    int64_t Int(int column) { return sqlite3_column_int64(m_stmt, column); }
    std::string Text(int column)
    {
        const unsigned char* t = sqlite3_column_text(m_stmt, column);
        return t ? reinterpret_cast<const char*>(t) : "";
    }
    std::vector<int32_t> Ints(int column)
    {
        const void* blob = sqlite3_column_blob(m_stmt, column);
        const int bytes = sqlite3_column_bytes(m_stmt, column);
        std::vector<int32_t> out;
        const auto* p = static_cast<const uint8_t*>(blob);
        for (int i = 0; p && i + 4 <= bytes && out.size() < STOREFRONT_MAX_DETAILS; i += 4) {
            out.push_back(static_cast<int32_t>(uint32_t(p[i]) | uint32_t(p[i + 1]) << 8 | uint32_t(p[i + 2]) << 16 |
                                               uint32_t(p[i + 3]) << 24));
        }
        return out;
    }

private:
    bool Good() const { return m_rc == SQLITE_OK || m_rc == SQLITE_ROW || m_rc == SQLITE_DONE; }
    SqlStatement& Check(int rc)
    {
        if (Good() && rc != SQLITE_OK) m_rc = rc;
        return *this;
    }
    sqlite3_stmt* m_stmt = nullptr;
    int m_rc = SQLITE_OK;
};

} // namespace QV

#pragma once

#include <QByteArray>
#include <QString>

#include <sqlite3.h>

// A prepared SQLite statement that finalises itself. A statement that did not prepare (or a
// null database) binds nothing and steps to SQLITE_ERROR, so callers check one result.
class CSqliteStatement
{
public:
    CSqliteStatement(sqlite3 *db, const char *sql)
    {
        if (!db || sqlite3_prepare_v2(db, sql, -1, &m_stmt, nullptr) != SQLITE_OK)
            m_stmt = nullptr;
    }
    ~CSqliteStatement() { sqlite3_finalize(m_stmt); }
    CSqliteStatement(const CSqliteStatement &) = delete;
    CSqliteStatement &operator=(const CSqliteStatement &) = delete;

    bool ok() const { return m_stmt != nullptr; }
    CSqliteStatement &bind(int i, const QString &text)
    {
        const QByteArray utf8 = text.toUtf8();
        if (m_stmt)
            sqlite3_bind_text(m_stmt, i, utf8.constData(), static_cast<int>(utf8.size()),
                              SQLITE_TRANSIENT);
        return *this;
    }
    CSqliteStatement &bind(int i, qint64 value)
    {
        if (m_stmt)
            sqlite3_bind_int64(m_stmt, i, value);
        return *this;
    }
    CSqliteStatement &bind(int i, double value)
    {
        if (m_stmt)
            sqlite3_bind_double(m_stmt, i, value);
        return *this;
    }
    // SQLITE_ROW, SQLITE_DONE or an error.
    int step() { return m_stmt ? sqlite3_step(m_stmt) : SQLITE_ERROR; }
    QString text(int column) const
    {
        const auto *p = reinterpret_cast<const char *>(sqlite3_column_text(m_stmt, column));
        return p ? QString::fromUtf8(p, sqlite3_column_bytes(m_stmt, column)) : QString();
    }
    qint64 integer(int column) const { return sqlite3_column_int64(m_stmt, column); }
    double real(int column) const { return sqlite3_column_double(m_stmt, column); }

private:
    sqlite3_stmt *m_stmt = nullptr;
};

/*
 * Gives each test a PostgreSQL schema or database of its own on the private cluster whose
 * connection string is read from the file named by VM_TEST_POSTGRES_FILE. The constructor creates
 * it under a random name and builds a connection string that points there. Query runs statements
 * in it, and the destructor drops it again. Every statement opens a fresh libpq connection through
 * RunOn and closes it afterwards.
 */
#include "helper_TestDatabase.h"

#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <libpq-fe.h>

namespace {

// Returns null on any failure, with the reason in why, an empty but non-null string for success
// without rows, and otherwise the first cell. Callers tell failure from success by isNull.
QString RunOn(const QString &connection, const QString &sql, QString *why = nullptr)
{
    PGconn *conn = PQconnectdb(connection.toUtf8().constData());
    QString value;
    if (PQstatus(conn) == CONNECTION_OK) {
        PGresult *r = PQexec(conn, sql.toUtf8().constData());
        const ExecStatusType status = PQresultStatus(r);
        if (status == PGRES_TUPLES_OK && PQntuples(r) > 0 && PQnfields(r) > 0)
            value = QString::fromUtf8(PQgetvalue(r, 0, 0));
        else if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK)
            value = QStringLiteral("");
        else if (why)
            *why = QString::fromUtf8(PQresultErrorMessage(r)).trimmed();
        PQclear(r);
    } else if (why) {
        *why = QString::fromUtf8(PQerrorMessage(conn)).trimmed();
    }
    PQfinish(conn);
    return value;
}

} // namespace

bool TestDatabase::Wanted()
{
    return qEnvironmentVariableIsSet("VM_TEST_POSTGRES_FILE");
}

bool TestDatabase::Required()
{
    return qEnvironmentVariableIsSet("CI");
}

TestDatabase::TestDatabase(bool ownDatabase)
    : m_ownDatabase(ownDatabase)
{
    QFile file(qEnvironmentVariable("VM_TEST_POSTGRES_FILE"));
    if (!file.open(QIODevice::ReadOnly)) {
        m_why = QStringLiteral("the private PostgreSQL cluster did not start (no %1)")
                    .arg(file.fileName());
        return;
    }
    const QString content = QString::fromUtf8(file.readAll()).trimmed();
    // The file holds either a connection string or the reason the cluster did not start, and
    // anything not starting with "host=" is taken as that reason.
    if (!content.startsWith(QLatin1String("host="))) {
        m_why = QStringLiteral("the private PostgreSQL cluster did not start: %1").arg(content);
        return;
    }
    m_base = content;
    // "vmt_" followed by a random 64-bit number in lowercase hex, so names do not clash between
    // tests and need no quoting in SQL.
    m_name = QStringLiteral("vmt_%1").arg(QRandomGenerator::global()->generate64(), 0, 16);
    QString why;
    if (ownDatabase) {
        if (RunOn(m_base, QStringLiteral("CREATE DATABASE %1").arg(m_name), &why).isNull()) {
            m_why = why;
            return;
        }
        QString connection = m_base;
        // The new database is reached by swapping the dbname in the base string for its own name.
        connection.replace(QRegularExpression(QStringLiteral("dbname=\\S+")),
                           QStringLiteral("dbname=") + m_name);
        m_connection = connection;
    } else {
        if (RunOn(m_base, QStringLiteral("CREATE SCHEMA %1").arg(m_name), &why).isNull()) {
            m_why = why;
            return;
        }
        // The search_path option makes unqualified table names in the service's SQL land in the
        // test's schema.
        m_connection = m_base + QStringLiteral(" options='-csearch_path=%1'").arg(m_name);
    }
}

TestDatabase::~TestDatabase()
{
    // Nothing was created when the constructor failed, so there is nothing to drop.
    if (m_connection.isEmpty())
        return;
    if (m_ownDatabase)
        RunOn(m_base, QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(m_name));
    else
        RunOn(m_base, QStringLiteral("DROP SCHEMA IF EXISTS %1 CASCADE").arg(m_name));
}

QString TestDatabase::Query(const QString &sql) const
{
    // A null string when the database never became ready, the same as a failed statement.
    return m_connection.isEmpty() ? QString() : RunOn(m_connection, sql);
}

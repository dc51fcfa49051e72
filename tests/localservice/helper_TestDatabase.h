#pragma once

#include <QString>

// The PostgreSQL database a test runs the service on, when the test run started a private
// cluster (VM_TEST_POSTGRES_FILE names the file holding its connection string; the test script
// writes it, or the reason the cluster could not start). Each test gets a schema of its own,
// or a database of its own when processes must share one alone, dropped again at the end.
class TestDatabase
{
public:
    // Whether this run is the one on PostgreSQL.
    static bool Wanted();
    // Whether a cluster that cannot be had fails the test rather than skips it.
    static bool Required();

    explicit TestDatabase(bool ownDatabase = false);
    ~TestDatabase();
    TestDatabase(const TestDatabase &) = delete;
    TestDatabase &operator=(const TestDatabase &) = delete;

    // Whether it is ready; why tells otherwise.
    bool Ready() const { return !m_connection.isEmpty(); }
    const QString &Why() const { return m_why; }
    // The connection string a service uses.
    const QString &Connection() const { return m_connection; }
    // Runs one statement in it; the first column of the first row, or a null string.
    QString Query(const QString &sql) const;

private:
    QString m_base; // the cluster's own database
    QString m_name; // the schema or database made for the test
    bool m_ownDatabase = false;
    QString m_connection;
    QString m_why;
};

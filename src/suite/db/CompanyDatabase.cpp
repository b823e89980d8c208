/*
 * Builds and migrates the company database file and holds the shared reads of system parameters
 * and exchange rates. Migrate checks that the migration list is numbered 1..n and creates the
 * version table. It then applies each missing step in its own transaction and records the step's
 * version in that same transaction; SchemaVersion reads that record without creating anything.
 * CreateCompanyDatabase validates the name and folder, opens the file with the create flag from
 * ConnectionStringFor and migrates it. The reads go through an IDbEngine and bind every value as a
 * parameter.
 */
#include "suite/db/CompanyDatabase.h"

#include "platform/core/DateTime.h"
#include "platform/core/SysUtils.h"
#include "platform/os/Paths.h"

namespace suite::db {

namespace {

// Binds each named parameter, then runs the text as a statement that returns no rows.
void Exec(TKvADOConnection& connection, const std::string& sql, const std::vector<std::pair<const char*, Variant>>& params = {})
{
    TKvADOQuery q;
    q.SetConnection(&connection);
    q.SQL.SetText(sql);
    for (const auto& [name, value] : params) q.ParamByName(name) = value;
    q.ExecSQL();
}

void EnsureVersionTable(TKvADOConnection& connection)
{
    // IF NOT EXISTS lets Migrate call this on every run, for new and existing files alike.
    Exec(connection, std::string("CREATE TABLE IF NOT EXISTS ") + SchemaVersionTable +
                         " (VERSION INTEGER NOT NULL PRIMARY KEY, DESCRIPTION TEXT NOT NULL DEFAULT '',"
                         " APPLIED_AT TEXT NOT NULL DEFAULT '')");
}

int RecordedVersion(TKvADOConnection& connection)
{
    TKvADOQuery q;
    q.SetConnection(&connection);
    // ISNULL turns the MAX of an empty table into 0, so a table with no rows reads as version 0.
    q.SQL.SetText(std::string("SELECT ISNULL(MAX(VERSION), 0) V FROM ") + SchemaVersionTable);
    q.Open();
    return q.FieldByName("V").AsInteger();
}

void CheckOrder(const std::vector<TMigration>& migrations)
{
    // Position i must hold version i+1, so a list 1, 2, 4 fails with "Migration 4 is out of order;
    // expected 3"; an empty list passes.
    for (std::size_t i = 0; i < migrations.size(); ++i)
        if (migrations[i].Version != static_cast<int>(i) + 1)
            throw ECompanyDatabaseError("Migration " + IntToStr(migrations[i].Version) + " is out of order; expected " +
                                        IntToStr(static_cast<std::int64_t>(i) + 1));
}

} // namespace

int SchemaVersion(TKvADOConnection& connection)
{
    TKvADOQuery q;
    q.SetConnection(&connection);
    // The engine's own catalogue (the embedded engine's; another engine
    // reads its information schema here).
    q.SQL.SetText("SELECT COUNT(*) N FROM sqlite_master WHERE type = 'table' AND name = :NAME");
    q.ParamByName("NAME") = SchemaVersionTable;
    q.Open();
    // Without the version table the database has never been migrated, so reading stops here
    // instead of querying a table that is absent.
    if (q.FieldByName("N").AsInteger() == 0) return 0;
    return RecordedVersion(connection);
}

int Migrate(TKvADOConnection& connection, const std::vector<TMigration>& migrations)
{
    // The list is checked before the connection is opened, so a badly numbered list changes no
    // file.
    CheckOrder(migrations);
    connection.Open();
    if (connection.InTransaction())
        throw ECompanyDatabaseError("The company database cannot be migrated inside a transaction");
    const int latest = static_cast<int>(migrations.size());
    // The table is created outside any transaction, ahead of the per-step transactions that read
    // it and insert into it.
    EnsureVersionTable(connection);
    int applied = 0;
    for (const TMigration& migration : migrations) {
        // The version is read again inside each transaction, so two programs
        // migrating the same file at once apply each step once.
        connection.BeginTrans();
        try {
            const int current = RecordedVersion(connection);
            if (current > latest)
                throw ECompanyDatabaseError("The company database has schema version " + IntToStr(current) +
                                            ", newer than the latest this program knows (" + IntToStr(latest) +
                                            "); use a newer program");
            // A step that is already recorded still commits its empty transaction, so the next
            // iteration can begin a new one.
            if (current >= migration.Version) {
                connection.CommitTrans();
                continue;
            }
            try {
                Exec(connection, migration.Sql);
            } catch (const EPlatformError& e) {
                throw ECompanyDatabaseError("Migration " + IntToStr(migration.Version) + " (" + migration.Description +
                                            ") failed: " + e.Message());
            }
            Exec(connection,
                 std::string("INSERT INTO ") + SchemaVersionTable +
                     " (VERSION, DESCRIPTION, APPLIED_AT) VALUES (:VERSION, :DESCRIPTION, :APPLIED_AT)",
                 {{"VERSION", migration.Version},
                  {"DESCRIPTION", migration.Description},
                  {"APPLIED_AT", FormatDateTime("yyyymmddhhnnsszzz", Now())}});
            connection.CommitTrans();
            ++applied;
        } catch (...) {
            // The InTransaction check covers a failure after the transaction has already ended; in
            // either case the exception goes on to the caller.
            if (connection.InTransaction()) connection.RollbackTrans();
            throw;
        }
    }
    return applied;
}

int MigrateCompanyDatabase(TKvADOConnection& connection) { return Migrate(connection, CompanyMigrations()); }

bool IsValidDatabaseName(std::string_view name)
{
    // Only ASCII letters, digits and _ are accepted: "DEMO_1" passes, while "1DEMO", "DE-MO", an
    // empty name and a 31-character name do not.
    if (name.empty() || name.size() > 30) return false;
    if (name[0] >= '0' && name[0] <= '9') return false;
    for (char c : name) {
        const bool ok = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
        if (!ok) return false;
    }
    return true;
}

std::string CompanyDatabaseFile(std::string_view folder, std::string_view databaseName)
{
    return os::IncludeTrailingPathDelimiter(os::NativePath(folder)) + std::string(databaseName) + ".db";
}

std::string ConnectionStringFor(std::string_view file, bool create)
{
    // The path is quoted so that ";" or "=" in a folder name cannot end it.
    std::string quoted = "\"";
    // Quotes inside the path are doubled, so a file a"b is written as "a""b".
    for (char c : file) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    quoted += '"';
    return "Provider=SQLITE;Data Source=" + quoted + (create ? ";Mode=Create" : "");
}

std::string CreateCompanyDatabase(std::string_view folder, std::string_view databaseName)
{
    if (!IsValidDatabaseName(databaseName))
        throw ECompanyDatabaseError("'" + std::string(databaseName) +
                                    "' is not a usable database name (letters, digits and _, at most 30)");
    if (Trim(folder).empty()) throw ECompanyDatabaseError("No folder given for the company database");
    // The name and folder checks run first, so nothing is created for a bad name; ForceDirectories
    // then creates any missing parent folders.
    if (!os::ForceDirectories(folder))
        throw ECompanyDatabaseError("Cannot create the folder '" + std::string(folder) + "'");
    const std::string file = CompanyDatabaseFile(folder, databaseName);
    TKvADOConnection connection;
    connection.LoginPrompt = false;
    connection.SetConnectionString(ConnectionStringFor(file, true));
    // Opening with the create flag makes the file when it is missing; an existing file is opened
    // and receives only the migrations it lacks.
    connection.Open();
    MigrateCompanyDatabase(connection);
    return file;
}

TSystemParameters ReadSystemParameters(IDbEngine& db, std::string_view company)
{
    const TDbResult rows = db.Execute("SELECT NAME, VALUE FROM SYSTEM_PARAMETER WHERE COMPANY = :COMPANY ORDER BY NAME",
                                      {{"COMPANY", Variant(std::string(company))}});
    TSystemParameters result;
    // Both columns are turned into text, and the pairs keep the NAME order of the query.
    for (const auto& row : rows.Rows) result.emplace_back(VarToStr(row[0]), VarToStr(row[1]));
    return result;
}

std::string SystemParameter(const TSystemParameters& parameters, std::string_view name)
{
    // The first pair with that name wins; a missing name and a blank value both give "".
    for (const auto& [key, value] : parameters)
        if (key == name) return Trim(value);
    return std::string();
}

std::optional<double> ExchangeRateOn(IDbEngine& db, std::string_view currency, std::string_view date)
{
    // CMSMG holds one positive rate per currency and day (its key and checks).
    const TDbResult rate =
        db.Execute("SELECT MG003 FROM CMSMG WHERE MG001 = :CURRENCY AND MG002 <= :DAY ORDER BY MG002 DESC LIMIT 1",
                   {{"CURRENCY", Variant(std::string(currency))}, {"DAY", Variant(std::string(date))}});
    // YYYYMMDD text sorts like the dates it holds, so MG002 <= :DAY with the descending order
    // finds the latest rate on or before the day; no row, or a NULL rate, gives none.
    if (rate.Rows.empty() || rate.Rows[0][0].IsNull()) return std::nullopt;
    return rate.Rows[0][0].AsDouble();
}

} // namespace suite::db

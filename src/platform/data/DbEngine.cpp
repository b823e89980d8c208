/*
 * Provides the engine interface's default behaviour, the connection-string parser and the choice
 * of engine. ParseConnectionString turns the text into TConnectionParams, and OpenDbEngine uses
 * them to pick the SQLite engine or raise. Prepare's default wraps the text in a statement that
 * passes it to Execute again on every run.
 */
#include "platform/data/DbEngine.h"

#include "platform/core/SysUtils.h"

IDbEngine::~IDbEngine() = default;

TDbResult IDbEngine::ExecuteSelect(std::string_view, const std::vector<TDbParam>&, const TQueryLimits&)
{
    // The default refuses every query; only an engine that overrides this runs one.
    throw EDBEngineError("This database engine cannot run read-only queries");
}

IDbStatement::~IDbStatement() = default;

namespace {

// The statement of an engine without compiled statements: the text runs
// anew each time.
class TTextStatement final : public IDbStatement {
public:
    TTextStatement(IDbEngine& engine, std::string_view sql) : FEngine(engine), FSql(sql) {}
    // The engine translates and compiles the text again on each run; the statement holds only a
    // reference to that engine.
    TDbResult Execute(const std::vector<TDbParam>& params) override { return FEngine.Execute(FSql, params); }

private:
    IDbEngine& FEngine;
    std::string FSql;
};

} // namespace

std::unique_ptr<IDbStatement> IDbEngine::Prepare(std::string_view sql)
{
    return std::make_unique<TTextStatement>(*this, sql);
}

TConnectionParams ParseConnectionString(std::string_view connectionString)
{
    TConnectionParams params;
    const std::string text = Trim(connectionString);
    // With no "=", the whole trimmed text is a SQLite file path: "data/app.db" gives Provider
    // "SQLITE" and DataSource "data/app.db".
    if (text.find('=') == std::string::npos) {
        params.Provider = "SQLITE";
        params.DataSource = text;
        return params;
    }
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t eq = text.find('=', i);
        // Text after the last ";" that has no "=" is ignored.
        if (eq == std::string::npos) break;
        const std::string key = Trim(std::string_view(text).substr(i, eq - i));
        std::size_t j = eq + 1;
        while (j < text.size() && text[j] == ' ') ++j;
        std::string value;
        // In a quoted value a doubled quote stands for one quote, so 'it''s' gives it's. Anything
        // after the closing quote, up to the next ";", is skipped.
        if (j < text.size() && (text[j] == '"' || text[j] == '\'')) {
            const char quote = text[j++];
            while (j < text.size()) {
                if (text[j] == quote) {
                    if (j + 1 < text.size() && text[j + 1] == quote) {
                        value += quote;
                        j += 2;
                        continue;
                    }
                    ++j;
                    break;
                }
                value += text[j++];
            }
            while (j < text.size() && text[j] != ';') ++j;
        } else {
            const std::size_t end = text.find(';', j);
            // An unquoted value runs to the next ";" and is trimmed. For example,
            // "Provider=SQLITE; Data Source = a.db" gives "a.db".
            value = Trim(std::string_view(text).substr(j, end == std::string::npos ? std::string::npos : end - j));
            j = end == std::string::npos ? text.size() : end;
        }
        // Keys that match none of these names are ignored.
        if (SameText(key, "Provider")) params.Provider = value;
        else if (SameText(key, "Data Source") || SameText(key, "Database") || SameText(key, "DataSource"))
            params.DataSource = value;
        else if (SameText(key, "Mode")) params.Mode = value;
        else if (SameText(key, "Journal")) params.Journal = value;
        else if (SameText(key, "BusyTimeout")) {
            const auto ms = TryStrToInt(value);
            // A negative or non-numeric timeout raises instead of being left at its default.
            if (!ms || *ms < 0) throw EDBEngineError("BusyTimeout needs milliseconds, not '" + value + "'");
            params.BusyTimeout = *ms;
        }
        // This steps past the ";" that ended the value.
        i = j + 1;
    }
    if (params.Provider.empty()) params.Provider = "SQLITE";
    return params;
}

std::unique_ptr<IDbEngine> OpenDbEngine(std::string_view connectionString)
{
    const TConnectionParams params = ParseConnectionString(connectionString);
    // Providers are compared in upper case, so "sqlite" and "SQLite3" both open SQLite.
    const std::string provider = UpperCase(params.Provider);
    if (provider == "SQLITE" || provider == "SQLITE3") {
        // Only the SQLite provider needs a file name, and this is checked before the engine is
        // opened.
        if (params.DataSource.empty()) throw EDBEngineError("The connection string names no database file");
        return OpenSqliteEngine(params);
    }
    if (provider == "POSTGRESQL" || provider == "POSTGRES" || provider == "PGSQL")
        throw EDBEngineError("The PostgreSQL engine is not available yet; use Provider=SQLITE");
    throw EDBEngineError("The database provider '" + params.Provider + "' is not supported");
}

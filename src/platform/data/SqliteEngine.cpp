// The SQLite engine. Only the platform layer talks to SQLite.
#include <sqlite3.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <map>

#include "platform/core/DateTime.h"
#include "platform/core/SysUtils.h"
#include "platform/data/DbEngine.h"
#include "platform/data/SqlDialect.h"
#include "platform/os/Paths.h"

namespace {

// Raises EDBEngineError carrying SQLite's extended code and message. A null handle is taken as a
// failed allocation and reported as SQLITE_ERROR with "out of memory". With an empty context the
// message stands alone; otherwise it follows "context: ".
[[noreturn]] void RaiseEngineError(sqlite3* db, const std::string& context)
{
    const int code = db ? sqlite3_extended_errcode(db) : SQLITE_ERROR;
    const std::string message = db ? sqlite3_errmsg(db) : "out of memory";
    throw EDBEngineError(context.empty() ? message : context + ": " + message, {TDBError{code, message}});
}

// Date-time values are stored as the text GETDATE() produces, so both
// compare and read back alike.
std::string DateTimeText(double value)
{
    int y, m, d, h, n, s, z;
    DecodeDate(value, y, m, d);
    DecodeTime(value, h, n, s, z);
    char buf[40];
    // Fields are zero-padded to fixed width, so 7 milliseconds becomes "007" and the texts sort in
    // time order.
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d.%03d", y, m, d, h, n, s, z);
    return buf;
}

// Owns a compiled statement and finalizes it when it goes out of scope. Finalizing a null
// statement does nothing in SQLite, so it may wrap a null result of prepare.
class TStatement {
public:
    explicit TStatement(sqlite3_stmt* stmt) : FStmt(stmt) {}
    ~TStatement() { sqlite3_finalize(FStmt); }
    TStatement(const TStatement&) = delete;
    TStatement& operator=(const TStatement&) = delete;
    sqlite3_stmt* get() const { return FStmt; }

private:
    sqlite3_stmt* FStmt;
};

// One SQLite connection. In "db..table" names, the file's own name maps to the schema "main" and
// other names map to sibling files attached on demand. Execute runs any number of statements,
// ExecuteSelect runs one read-only query under limits, and Prepare compiles once for reuse.
class TSqliteEngine final : public IDbEngine {
public:
    explicit TSqliteEngine(const TConnectionParams& params)
    {
        const std::string path = os::NativePath(params.DataSource);
        const std::string& mode = params.Mode;
        // An empty Mode or "ReadWrite" opens an existing file for reading and writing, "Read"
        // opens it read-only, and "Create" also makes the file. Any other word raises before
        // anything is opened.
        int flags = SQLITE_OPEN_READWRITE;
        if (SameText(mode, "Read")) flags = SQLITE_OPEN_READONLY;
        else if (SameText(mode, "Create")) flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
        else if (!mode.empty() && !SameText(mode, "ReadWrite"))
            throw EDBEngineError("Unknown connection mode '" + mode + "'");
        // Connecting to a mistyped path must not leave an empty database
        // behind, so only "Create" makes a missing file.
        if (!(flags & SQLITE_OPEN_CREATE) && !os::FileExists(path))
            throw EDBEngineError("The database file '" + path + "' does not exist");
        // SQLite may hand out a handle even when opening fails; it is read for the message and
        // then closed.
        if (sqlite3_open_v2(path.c_str(), &FDb, flags, nullptr) != SQLITE_OK) {
            const std::string message = FDb ? sqlite3_errmsg(FDb) : "out of memory";
            sqlite3_close_v2(FDb);
            FDb = nullptr;
            throw EDBEngineError("Cannot open the database '" + path + "': " + message);
        }
        // A locked database is retried for up to BusyTimeout milliseconds before a statement fails
        // as busy.
        sqlite3_busy_timeout(FDb, params.BusyTimeout);
        if (SameText(params.Journal, "WAL")) {
            // Readers then never block a writer nor a writer the readers. The
            // mode stays with the file, so a read-only connection finds it set.
            if (!(flags & SQLITE_OPEN_READONLY)) {
                // A failure here would otherwise leave the handle open, since the destructor does
                // not run for a constructor that throws.
                try {
                    Exec("PRAGMA journal_mode = WAL");
                } catch (...) {
                    sqlite3_close_v2(FDb);
                    FDb = nullptr;
                    throw;
                }
            }
        } else if (!params.Journal.empty()) {
            // Closed here for the same reason: the destructor will not run.
            sqlite3_close_v2(FDb);
            FDb = nullptr;
            throw EDBEngineError("Unknown journal mode '" + params.Journal + "' (WAL or none)");
        }
        // For a file "shop.db" the main name is "shop". Then "shop..t" reaches main, and
        // "stock..t" reaches the file "stock.db" in the same folder.
        FFolder = os::ExtractFilePath(path);
        FMainName = os::ChangeFileExt(os::ExtractFileName(path), "");
    }

    ~TSqliteEngine() override { sqlite3_close_v2(FDb); }

    // Each statement of the text runs in turn with the same parameter list, so every statement's
    // parameters must be present in params.
    TDbResult Execute(std::string_view sql, const std::vector<TDbParam>& params) override
    {
        const std::string text = TranslateSql(sql, [this](const std::string& db) { return SchemaFor(db); });
        TDbResult result;
        bool haveRows = false;
        const char* p = text.c_str();
        const char* end = p + text.size();
        // sqlite3_prepare_v2 compiles one statement and points tail past it, so the loop walks the
        // text statement by statement.
        while (p < end) {
            sqlite3_stmt* raw = nullptr;
            const char* tail = nullptr;
            if (sqlite3_prepare_v2(FDb, p, static_cast<int>(end - p), &raw, &tail) != SQLITE_OK)
                RaiseEngineError(FDb, "");
            p = tail ? tail : end;
            if (!raw) continue; // only blanks or comments were left
            TStatement stmt(raw);
            TDbResult current = Run(raw, params);
            const int columns = static_cast<int>(current.Columns.size());
            // The result kept is that of the last statement with columns, or, if none had any,
            // that of the last statement. For "INSERT ...; SELECT ...; UPDATE ..." it is the
            // SELECT's rows.
            if (columns > 0 || !haveRows) {
                haveRows = haveRows || columns > 0;
                result = std::move(current);
            }
        }
        return result;
    }

    std::unique_ptr<IDbStatement> Prepare(std::string_view sql) override;

    // Binds the values, steps the statement to its end and collects the rows,
    // within the row and byte bounds of the limits when given.
    static TDbResult Run(sqlite3_stmt* raw, const std::vector<TDbParam>& params, const TQueryLimits* limits = nullptr)
    {
        // Bind raises before any step if a parameter has no value.
        sqlite3* db = sqlite3_db_handle(raw);
        Bind(raw, params);
        // Compared after the run, so a statement that changed nothing reports 0 rows affected
        // instead of the count left by an earlier statement.
        const sqlite3_int64 before = sqlite3_total_changes64(db);
        TDbResult current;
        const int columns = sqlite3_column_count(raw);
        for (int c = 0; c < columns; ++c) current.Columns.emplace_back(sqlite3_column_name(raw, c));
        int rc;
        std::size_t bytes = 0;
        while ((rc = sqlite3_step(raw)) == SQLITE_ROW) {
            // Checked before a row is added: with MaxRows 2, two rows pass and the third raises.
            // Zero means no limit.
            if (limits && limits->MaxRows && current.Rows.size() >= limits->MaxRows)
                throw EDBEngineError("The query returns more than " + std::to_string(limits->MaxRows) +
                                     " rows, the most allowed");
            std::vector<Variant> row(columns);
            for (int c = 0; c < columns; ++c) {
                const int type = sqlite3_column_type(raw, c);
                // Text and blobs count their byte length and every other value counts 8, so a row
                // of an integer and a 5-byte text adds 13. The sum runs over all rows so far.
                bytes += type == SQLITE_TEXT || type == SQLITE_BLOB ? static_cast<std::size_t>(sqlite3_column_bytes(raw, c)) : 8;
                if (limits && limits->MaxBytes && bytes > limits->MaxBytes)
                    throw EDBEngineError("The query returns more than " + std::to_string(limits->MaxBytes) +
                                         " bytes, the most allowed");
                row[c] = ColumnValue(raw, c);
            }
            current.Rows.push_back(std::move(row));
        }
        // SQLITE_TOOBIG comes from the value length limit that TQueryBounds set, so it is reported
        // in terms of that limit.
        if (rc == SQLITE_TOOBIG && limits && limits->MaxValueLength > 0)
            throw EDBEngineError("The query makes a value longer than the limit of " +
                                 std::to_string(limits->MaxValueLength) + " bytes");
        if (rc != SQLITE_DONE) RaiseEngineError(db, "");
        current.RowsAffected = sqlite3_total_changes64(db) != before ? sqlite3_changes64(db) : 0;
        return current;
    }

    TDbResult ExecuteSelect(std::string_view sql, const std::vector<TDbParam>& params,
                            const TQueryLimits& limits = {}) override
    {
        // A MaxSqlLength of zero means no limit on the text's size.
        if (limits.MaxSqlLength && sql.size() > limits.MaxSqlLength)
            throw EDBEngineError("The query text has " + std::to_string(sql.size()) + " bytes; at most " +
                                 std::to_string(limits.MaxSqlLength) + " are allowed");
        // Only the connection's own file may be named in "db..table"; nothing is attached here.
        const std::string text = TranslateSql(sql, [this](const std::string& db) {
            if (!SameText(db, FMainName))
                throw EDBEngineError("Only the connection's own database may be read here, not '" + db + "'");
            return std::string("main");
        });
        // Created before the checks below, so every raise after this point still passes through
        // its destructor.
        TQueryBounds bounds(FDb, limits);
        // A first check on the text; the authorizer and sqlite3_stmt_readonly below decide what
        // may run.
        const std::string first = FirstKeyword(text);
        if (!SameText(first, "SELECT") && !SameText(first, "WITH"))
            throw EDBEngineError(first.empty() ? std::string("The query text is empty")
                                               : "Only a SELECT query may be run here, not '" + first + "'");
        const char* end = text.c_str() + text.size();
        sqlite3_stmt* raw = nullptr;
        const char* tail = nullptr;
        // The authorizer is consulted while a statement compiles, so it is removed right after
        // this prepare and does not apply to later statements on the connection.
        TReadOnlyGuard guard(FDb);
        const int rc = sqlite3_prepare_v2(FDb, text.c_str(), static_cast<int>(text.size()), &raw, &tail);
        guard.Release();
        if (rc != SQLITE_OK) {
            // When the authorizer refused, SQLite's own error does not name the action, so the
            // refusal it recorded is reported instead.
            if (!guard.Denied.empty())
                throw EDBEngineError("The query may only read data: " + guard.Denied + " is not allowed");
            RaiseEngineError(FDb, "");
        }
        TStatement stmt(raw);
        // A text of only blanks or comments compiles to no statement.
        if (!raw) throw EDBEngineError("The query text is empty");
        // Whatever follows the first statement must compile to nothing. A second statement, or
        // text that fails to compile, is refused, and it is never run.
        if (tail && tail < end) {
            sqlite3_stmt* next = nullptr;
            const int rest = sqlite3_prepare_v2(FDb, tail, static_cast<int>(end - tail), &next, nullptr);
            TStatement nextStmt(next);
            if (rest != SQLITE_OK || next)
                throw EDBEngineError("Only one statement may be run here; the text holds more than one");
        }
        // Catches a statement the authorizer let through that still writes, by SQLite's own
        // judgement.
        if (!sqlite3_stmt_readonly(raw)) throw EDBEngineError("The query may only read data");
        // The clock starts only now, so compiling does not count against the time limit.
        bounds.StartClock();
        try {
            return Run(raw, params, &limits);
        } catch (const EDBEngineError&) {
            // When the progress handler stopped the query, the reason TQueryBounds recorded
            // replaces SQLite's error.
            if (!bounds.Stopped.empty()) throw EDBEngineError(bounds.Stopped);
            throw;
        }
    }

    void BeginTransaction() override
    {
        // IMMEDIATE takes the write lock at once, so a competing writer makes this call fail
        // rather than a later write. The flag is set only after it succeeded.
        Exec("BEGIN IMMEDIATE");
        FInTransaction = true;
    }
    void Commit() override
    {
        Exec("COMMIT");
        FInTransaction = false;
    }
    void Rollback() override
    {
        // Cleared first, so the engine no longer counts as in a transaction even if the ROLLBACK
        // below raises.
        FInTransaction = false;
        // After a write error (a full disk, an I/O error, no memory) the
        // database has already rolled the transaction back: nothing is left
        // to undo, and the error that caused it is the one to report.
        if (sqlite3_get_autocommit(FDb)) return;
        Exec("ROLLBACK");
    }
    bool InTransaction() const override { return FInTransaction; }

private:
    // Applies the value length and time limit of one query to the connection
    // and puts the connection's own settings back afterwards.
    class TQueryBounds {
    public:
        // A time limit or memory limit of zero or less leaves that check off.
        TQueryBounds(sqlite3* db, const TQueryLimits& limits)
            : FDb(db), FLimit(limits.TimeLimit), FMaxMemory(static_cast<sqlite3_int64>(limits.MaxMemory))
        {
            // sqlite3_limit returns the previous value, which is kept for the destructor.
            // FOldLength stays -1 when no length limit was given, and the destructor then leaves
            // the length alone.
            if (limits.MaxValueLength > 0)
                FOldLength = sqlite3_limit(FDb, SQLITE_LIMIT_LENGTH, limits.MaxValueLength);
            // LIKE and GLOB patterns cost in proportion to their length times
            // the text's; a long pattern of "%" is far slower.
            FOldPattern = sqlite3_limit(FDb, SQLITE_LIMIT_LIKE_PATTERN_LENGTH, 200);
        }
        ~TQueryBounds()
        {
            if (FOldLength >= 0) sqlite3_limit(FDb, SQLITE_LIMIT_LENGTH, FOldLength);
            sqlite3_limit(FDb, SQLITE_LIMIT_LIKE_PATTERN_LENGTH, FOldPattern);
            // Removing the handler keeps SQLite from calling back into a TQueryBounds that no
            // longer exists.
            sqlite3_progress_handler(FDb, 0, nullptr, nullptr);
        }
        // Why the progress handler stopped the query; "" when it did not.
        std::string Stopped;
        TQueryBounds(const TQueryBounds&) = delete;
        TQueryBounds& operator=(const TQueryBounds&) = delete;
        // The time limit counts from here; SQLite asks every few thousand
        // steps of its machine whether to go on.
        // Steps are counted from here; every 500 steps of its machine SQLite
        // asks whether to go on (one step, such as a replace() near the value
        // length limit, may take a millisecond; checking costs far less).
        void StartClock()
        {
            // With neither a time limit nor a memory limit, no handler is installed.
            if (FLimit.count() <= 0 && FMaxMemory <= 0) return;
            FDeadline = std::chrono::steady_clock::now() + FLimit;
            // Memory is measured as growth from this point, not as a total.
            FMemoryBase = sqlite3_memory_used();
            sqlite3_progress_handler(FDb, 500, &Check, this);
        }

    private:
        // A nonzero return makes SQLite interrupt the running statement; Stopped records which
        // limit caused it.
        static int Check(void* p)
        {
            auto* self = static_cast<TQueryBounds*>(p);
            // With a limit of 250 ms, the query stops at the first check after 250 ms have passed.
            if (self->FLimit.count() > 0 && std::chrono::steady_clock::now() > self->FDeadline) {
                self->Stopped = "The query ran longer than its time limit of " + std::to_string(self->FLimit.count()) + " ms";
                return 1;
            }
            // SQLite's own count of what it holds, for the whole process: other
            // queries running at once count too, which errs on the safe side.
            if (self->FMaxMemory > 0 && sqlite3_memory_used() - self->FMemoryBase > self->FMaxMemory) {
                self->Stopped = "The query needs more than " + std::to_string(self->FMaxMemory) + " bytes of memory";
                return 1;
            }
            return 0;
        }
        sqlite3* FDb;
        std::chrono::milliseconds FLimit;
        sqlite3_int64 FMaxMemory;
        sqlite3_int64 FMemoryBase = 0;
        std::chrono::steady_clock::time_point FDeadline;
        int FOldLength = -1;
        int FOldPattern = -1;
    };

    // Refuses, while a query is compiled, every action but reading: writes,
    // ATTACH, PRAGMA, transactions, schema changes, recursive queries and
    // functions that reach outside the query. Denied keeps the first refusal.
    class TReadOnlyGuard {
    public:
        explicit TReadOnlyGuard(sqlite3* db) : FDb(db) { sqlite3_set_authorizer(FDb, &Authorize, this); }
        ~TReadOnlyGuard() { Release(); }
        TReadOnlyGuard(const TReadOnlyGuard&) = delete;
        TReadOnlyGuard& operator=(const TReadOnlyGuard&) = delete;
        void Release()
        {
            // Release runs twice, once directly and again from the destructor; nulling FDb makes
            // the second call do nothing.
            if (FDb) sqlite3_set_authorizer(FDb, nullptr, nullptr);
            FDb = nullptr;
        }
        std::string Denied;

    private:
        // For SQLITE_FUNCTION, b holds the function's name; a appears only in the message for
        // unlisted actions.
        static int Authorize(void* self, int action, const char* a, const char* b, const char*, const char*)
        {
            auto* guard = static_cast<TReadOnlyGuard*>(self);
            switch (action) {
            case SQLITE_SELECT:
            case SQLITE_READ:
                return SQLITE_OK;
            case SQLITE_FUNCTION: {
                // Effects outside the query, and values or loops whose size
                // the query's arguments choose within one step.
                static const char* const unsafe[] = {"load_extension", "fts3_tokenizer", "readfile", "writefile",
                                                     "edit",           "sqlite_dbpage",  "printf",   "format",
                                                     "zeroblob",       "randomblob"};
                // Names are compared without regard to case, so "ReadFile" is refused like
                // "readfile".
                const std::string name = b ? b : "";
                for (const char* u : unsafe)
                    if (SameText(name, u)) return guard->Deny("the function " + name);
                return SQLITE_OK;
            }
            case SQLITE_INSERT: return guard->Deny("INSERT");
            case SQLITE_UPDATE: return guard->Deny("UPDATE");
            case SQLITE_DELETE: return guard->Deny("DELETE");
            case SQLITE_ATTACH: return guard->Deny("ATTACH");
            case SQLITE_DETACH: return guard->Deny("DETACH");
            case SQLITE_PRAGMA: return guard->Deny("PRAGMA");
            case SQLITE_TRANSACTION: return guard->Deny("a transaction statement");
            case SQLITE_RECURSIVE: return guard->Deny("a recursive query");
            // Any action not listed above, such as creating a table or a view, is refused as well.
            default:
                return guard->Deny("statement kind " + std::to_string(action) + (a ? std::string(" on ") + a : ""));
            }
        }
        // SQLITE_DENY makes the compile fail with an error. Only the first reason is kept, so the
        // message names what was met first.
        int Deny(std::string what)
        {
            if (Denied.empty()) Denied = std::move(what);
            return SQLITE_DENY;
        }
        sqlite3* FDb;
    };

    // The first word of the text after blanks, comments and "(".
    static std::string FirstKeyword(const std::string& text)
    {
        std::size_t i = 0;
        while (i < text.size()) {
            const char c = text[i];
            if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '(') {
                ++i;
            } else if (c == '-' && i + 1 < text.size() && text[i + 1] == '-') {
                while (i < text.size() && text[i] != '\n') ++i;
            } else if (c == '/' && i + 1 < text.size() && text[i + 1] == '*') {
                const std::size_t e = text.find("*/", i + 2);
                i = e == std::string::npos ? text.size() : e + 2;
            } else {
                break;
            }
        }
        std::size_t j = i;
        while (j < text.size() && (std::isalnum(static_cast<unsigned char>(text[j])) || text[j] == '_')) ++j;
        if (j == i && i < text.size()) j = i + 1;
        return text.substr(i, j - i);
    }

    void Exec(const char* sql)
    {
        // The SQL text itself serves as the context of the error message.
        if (sqlite3_exec(FDb, sql, nullptr, nullptr, nullptr) != SQLITE_OK) RaiseEngineError(FDb, sql);
    }

    // The schema under which "db..table" is reached: "main" for this file's
    // own name, otherwise "<db>.db" beside it, attached on first use.
    std::string SchemaFor(const std::string& db)
    {
        // The main name and the cache are both matched without regard to case, so "Stock" and
        // "STOCK" share one attachment.
        if (SameText(db, FMainName)) return "main";
        const std::string key = UpperCase(db);
        if (FAttached.count(key)) return FAttached[key];
        // The file must already exist; attaching is never allowed to create it.
        const std::string path = FFolder + db + ".db";
        if (!os::FileExists(path)) throw EDBEngineError("The database '" + db + "' does not exist ('" + path + "')");
        // The schema name is quoted with inner double quotes doubled, so a name a"b becomes
        // "a""b".
        std::string quoted = "\"";
        for (char c : db) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
        quoted += '"';
        const std::string attach = "ATTACH DATABASE ?1 AS " + quoted;
        sqlite3_stmt* raw = nullptr;
        if (sqlite3_prepare_v2(FDb, attach.c_str(), -1, &raw, nullptr) != SQLITE_OK)
            RaiseEngineError(FDb, "Cannot attach the database '" + db + "'");
        TStatement stmt(raw);
        const std::string uri = path;
        // The path is bound as a value rather than written into the SQL, so it needs no quoting;
        // SQLITE_TRANSIENT makes SQLite copy it.
        sqlite3_bind_text(raw, 1, uri.c_str(), static_cast<int>(uri.size()), SQLITE_TRANSIENT);
        if (sqlite3_step(raw) != SQLITE_DONE) RaiseEngineError(FDb, "Cannot attach the database '" + db + "'");
        // Cached by the upper-cased name, so each file is attached once per connection.
        FAttached[key] = db;
        return db;
    }

    // Every parameter the statement uses must find a value. Its name without the first character
    // (":id" gives "id") is matched against params without regard to case, and the last match
    // wins. A nameless "?" matches only a param with an empty name.
    static void Bind(sqlite3_stmt* stmt, const std::vector<TDbParam>& params)
    {
        const int count = sqlite3_bind_parameter_count(stmt);
        for (int k = 1; k <= count; ++k) {
            const char* rawName = sqlite3_bind_parameter_name(stmt, k);
            const std::string name = rawName && *rawName ? std::string(rawName + 1) : std::string();
            const TDbParam* param = nullptr;
            for (const auto& p : params)
                if (SameText(p.Name, name)) param = &p;
            if (!param) throw EDBEngineError("No value given for the parameter '" + name + "'");
            BindValue(stmt, k, param->Value, name);
        }
    }

    // Binds by the variant's alternative: null, bool as 0 or 1, both integer widths as 64-bit,
    // double, dates as DateTimeText's text, narrow text as is, and wide text converted to UTF-8.
    // Anything else raises.
    static void BindValue(sqlite3_stmt* stmt, int k, const Variant& v, const std::string& name)
    {
        int rc = SQLITE_OK;
        std::visit(
            [&](const auto& x) {
                using X = std::decay_t<decltype(x)>;
                if constexpr (std::is_same_v<X, std::monostate> || std::is_same_v<X, Variant::NullTag>)
                    rc = sqlite3_bind_null(stmt, k);
                else if constexpr (std::is_same_v<X, bool>)
                    rc = sqlite3_bind_int(stmt, k, x ? 1 : 0);
                else if constexpr (std::is_same_v<X, std::int32_t> || std::is_same_v<X, std::int64_t>)
                    rc = sqlite3_bind_int64(stmt, k, x);
                else if constexpr (std::is_same_v<X, double>)
                    rc = sqlite3_bind_double(stmt, k, x);
                else if constexpr (std::is_same_v<X, Variant::DateValue>) {
                    // SQLITE_TRANSIENT makes SQLite copy the text, since t is gone when this
                    // branch ends.
                    const std::string t = DateTimeText(x.Value);
                    rc = sqlite3_bind_text(stmt, k, t.c_str(), static_cast<int>(t.size()), SQLITE_TRANSIENT);
                } else if constexpr (std::is_same_v<X, std::string>)
                    rc = sqlite3_bind_text(stmt, k, x.c_str(), static_cast<int>(x.size()), SQLITE_TRANSIENT);
                else if constexpr (std::is_same_v<X, std::u16string>) {
                    const std::string t = Utf16ToUtf8Lenient(x);
                    rc = sqlite3_bind_text(stmt, k, t.c_str(), static_cast<int>(t.size()), SQLITE_TRANSIENT);
                } else
                    throw EDBEngineError("The parameter '" + name + "' holds an array or object");
            },
            v.Value());
        if (rc != SQLITE_OK) RaiseEngineError(sqlite3_db_handle(stmt), "Cannot bind the parameter '" + name + "'");
    }

    static Variant ColumnValue(sqlite3_stmt* stmt, int c)
    {
        switch (sqlite3_column_type(stmt, c)) {
        case SQLITE_INTEGER: {
            const sqlite3_int64 n = sqlite3_column_int64(stmt, c);
            // Values that fit in 32 bits come back as int32 and others as int64: 5 gives int32,
            // 3000000000 gives int64.
            if (n >= INT32_MIN && n <= INT32_MAX) return Variant(static_cast<std::int32_t>(n));
            return Variant(static_cast<std::int64_t>(n));
        }
        case SQLITE_FLOAT:
            return Variant(sqlite3_column_double(stmt, c));
        case SQLITE_NULL:
            return Variant::Null();
        // Text and blobs alike come back as a string of exactly the column's byte count, so zero
        // bytes inside a value are kept.
        default: {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, c));
            return Variant(std::string(text ? text : "", static_cast<std::size_t>(sqlite3_column_bytes(stmt, c))));
        }
        }
    }

    sqlite3* FDb = nullptr;
    std::string FFolder;
    std::string FMainName;
    // Maps the upper-cased database name to the schema it was attached under.
    std::map<std::string, std::string> FAttached;
    // Set by BeginTransaction and cleared by Commit and Rollback; the pool reads it to decide
    // whether to keep the engine.
    bool FInTransaction = false;
};

// A statement compiled once. After every run it is reset and its values
// cleared, so it holds no lock between runs.
class TSqliteStatement final : public IDbStatement {
public:
    explicit TSqliteStatement(sqlite3_stmt* stmt) : FStmt(stmt) {}

    TDbResult Execute(const std::vector<TDbParam>& params) override
    {
        // Its destructor runs even when Run raises, so the statement never stays mid-run or
        // carries old values into the next Execute.
        struct TResetter {
            sqlite3_stmt* Stmt;
            ~TResetter()
            {
                sqlite3_reset(Stmt);
                sqlite3_clear_bindings(Stmt);
            }
        } resetter{FStmt.get()};
        return TSqliteEngine::Run(FStmt.get(), params);
    }

private:
    TStatement FStmt;
};

std::unique_ptr<IDbStatement> TSqliteEngine::Prepare(std::string_view sql)
{
    // Database names are translated, and sibling files attached, while compiling, as in Execute.
    const std::string text = TranslateSql(sql, [this](const std::string& db) { return SchemaFor(db); });
    const char* end = text.c_str() + text.size();
    sqlite3_stmt* raw = nullptr;
    const char* tail = nullptr;
    if (sqlite3_prepare_v2(FDb, text.c_str(), static_cast<int>(text.size()), &raw, &tail) != SQLITE_OK)
        RaiseEngineError(FDb, "");
    // A text of only blanks or comments compiles to nothing and is handed to IDbEngine::Prepare.
    if (!raw) return IDbEngine::Prepare(sql); // nothing but blanks or comments
    auto statement = std::make_unique<TSqliteStatement>(raw);
    // Only blanks or comments may follow; a text of several statements runs
    // as a whole each time instead.
    if (tail && tail < end) {
        sqlite3_stmt* next = nullptr;
        const int rc = sqlite3_prepare_v2(FDb, tail, static_cast<int>(end - tail), &next, nullptr);
        sqlite3_finalize(next);
        // On this fallback, the statement already compiled is finalized when statement goes out of
        // scope.
        if (rc != SQLITE_OK || next) return IDbEngine::Prepare(sql);
    }
    return statement;
}

} // namespace

// Raises from the constructor when the mode, the file or the journal setting fails.
std::unique_ptr<IDbEngine> OpenSqliteEngine(const TConnectionParams& params)
{
    return std::make_unique<TSqliteEngine>(params);
}

// Every setting besides the file and the mode keeps the default of TConnectionParams.
std::unique_ptr<IDbEngine> OpenSqliteEngine(const std::string& fileName, const std::string& mode)
{
    TConnectionParams params;
    params.DataSource = fileName;
    params.Mode = mode;
    return OpenSqliteEngine(params);
}

// The SQL texts the module sends, exactly as it writes them (blanks
// included), run through the dialect translation and the query component
// against a migrated company database with a few rows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "DbTestSupport.h"
#include "TestSupport.h"
#include "platform/core/DateTime.h"
#include "platform/core/SysUtils.h"
#include "suite/db/CompanyDatabase.h"

using namespace suite::db;
using dbtest::Exec;
using dbtest::Rows;
using testsupport::TempDir;
using TRows = std::vector<std::vector<std::string>>;

namespace {

// "$$" stands for the company database: the server and the form replace it
// by the database name and "..".
std::string ForCompany(std::string sql, const std::string& database)
{
    // Replaces each "$$" with the database name plus "..", so "$$ACRMA" with DEMO becomes
    // "DEMO..ACRMA". The search resumes at the position of the replacement.
    for (std::size_t at = sql.find("$$"); at != std::string::npos; at = sql.find("$$", at))
        sql.replace(at, 2, database + "..");
    return sql;
}

// The rows of a query read by a comma-separated field list, as the server's
// "SimpleSql" call returns them.
TRows ReadFields(TKvADOConnection& conn, const std::string& sql, const std::string& fields,
                 const std::vector<std::pair<std::string, Variant>>& params)
{
    // Binds each parameter by name before Open, then reads every row field by field in the order
    // of the list. The list is split on commas and trimmed, so "MA018, MA001" and "MA018,MA001"
    // read the same. Each value is taken as a string.
    TKvADOQuery q;
    q.SetConnection(&conn);
    q.SQL.SetText(sql);
    for (const auto& [name, value] : params) q.ParamByName(name) = value;
    q.Open();
    const std::vector<std::string> names = SplitTrimmed(fields);
    TRows rows;
    for (; !q.Eof(); q.Next()) {
        std::vector<std::string> row;
        for (const auto& name : names) row.push_back(q.FieldByName(name).AsString());
        rows.push_back(std::move(row));
    }
    return rows;
}

class SystemSql : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Opens a connection on a freshly created DEMO company and fills it with a few rows,
        // chosen so that each SQL text meets both matching and non-matching data.
        dbtest::Connect(Company, CreateCompanyDatabase(Dir.Path(), "DEMO"));
        // ACRLD gets two unconfirmed documents and one confirmed. TMCMC names the program in two
        // letter cases plus another program. TMCMD adds a second event for R2, a rule of the other
        // program and an R9 line without a header, all of which the rule query must drop.
        for (const char* sql : {
                 "INSERT INTO ACRMA (MA001, MA018, MA033) VALUES ('DEMO', 'Y', 'ADJ')",
                 "INSERT INTO CMSMF (MF001, MF002) VALUES ('CNY', '人民币'), ('USD', '美元'), ('EUR', '欧元'), "
                 "('JPY', '日元'), ('HKD', '港币')",
                 "INSERT INTO ACRLD (LD001, LD002, LD012, DOC_DATE) VALUES ('ADJ', '20261130001', 'N', '20261130'), "
                 "('ADJ', '20261031001', 'Y', '20261031'), ('AJ2', '20261130002', 'N', '20261130')",
                 "INSERT INTO KVTINTMA (MA001, MA003) VALUES ('StartupPortal', 'Y'), "
                 "('Portal WS', 'http://portal.example.com/ws'), ('Other', 'x')",
                 "INSERT INTO TMCMC (MC001, MC002, MC005) VALUES ('R1', '1', 'qtvb58'), ('R2', '1', 'QTVB58'), "
                 "('R3', '1', 'QTVB59')",
                 "INSERT INTO TMCMD (MD001, MD002, MD003, MD004, MD006, MD007) VALUES "
                 "('R1', '1', '1', '6', 'a', 'rule one'), ('R2', '1', '1', '6', 'b', NULL), "
                 "('R2', '1', '2', '5', 'c', 'another event'), ('R3', '1', '1', '6', 'd', 'another program'), "
                 "('R9', '1', '1', '6', 'e', 'a line without its header')",
             })
            Exec(Company, sql);
    }

    TempDir Dir;
    TKvADOConnection Company;
};

// A text as an SQL literal, quotes doubled.
std::string Quoted(const std::string& text)
{
    // Wraps the text in single quotes and doubles any quote inside, so it's becomes 'it''s'.
    std::string out = "'";
    for (char c : text) out += c == '\'' ? std::string("''") : std::string(1, c);
    return out + "'";
}

// Kept exactly as sent, blanks included. The WHERE tests MC005 from the joined table, so a TMCMD
// line without a TMCMC header gets NULL there and drops out even though the join is LEFT. ISNULL
// turns a missing MD007 into an empty text.
const char* const RuleQuery =
    " SELECT MD001, MD002, MD003, MD006, ISNULL(MD007, '') MD007  FROM $$TMCMD  LEFT JOIN $$TMCMC ON MC001 = MD001 "
    "AND MC002 = MD002  WHERE UPPER(MC005) = :MC005  AND MD004 = :MD004 ";

// One SQL text with the field list to read, its named parameters and the expected rows. When
// Ordered is false, the rows are compared after sorting both sides.
struct TSqlCase {
    std::string Sql;
    std::string Fields;
    std::vector<std::pair<std::string, Variant>> Params;
    TRows Expected;
    bool Ordered; // the text fixes the order of its rows
};

const std::vector<TSqlCase>& SqlCases()
{
    // The unordered cases are the texts without ORDER BY, where the database may return rows in
    // any order.
    static const std::vector<TSqlCase> cases = {
        // The adjustment form: foreign currency in use, document type, currencies, unconfirmed documents.
        {"SELECT MA018,MA001 FROM $$ACRMA", "MA018,MA001", {}, {{"Y", "DEMO"}}, true},
        {" SELECT ISNULL(MA033, '') MA033 FROM $$ACRMA ", "MA033", {}, {{"ADJ"}}, true},
        {" SELECT 'Y' AS MF001C,MF001,MF002 FROM $$CMSMF AS CMSMF  where MF001<>" + Quoted("CNY") +
             " ORDER BY MF001 DESC ",
         "MF001C,MF001,MF002",
         {},
         {{"Y", "USD", "美元"}, {"Y", "JPY", "日元"}, {"Y", "HKD", "港币"}, {"Y", "EUR", "欧元"}},
         true},
        {"SELECT LD001,LD002 FROM $$ACRLD WHERE LD012='N' ", "LD001,LD002", {},
         {{"ADJ", "20261130001"}, {"AJ2", "20261130002"}}, false},
        // The run-option form: the portal settings.
        {"SELECT MA003 FROM KVTINTMA WHERE MA001='StartupPortal' ", "MA003", {}, {{"Y"}}, true},
        {"SELECT MA003 FROM KVTINTMA WHERE MA001='Portal WS' ", "MA003", {}, {{"http://portal.example.com/ws"}}, true},
        // The batch form: the program's message rules for event 6, matched without regard to case.
        {RuleQuery, "MD001,MD002,MD003,MD006,MD007", {{"MC005", "QTVB58"}, {"MD004", "6"}},
         {{"R1", "1", "1", "a", "rule one"}, {"R2", "1", "1", "b", ""}}, false},
        {RuleQuery, "MD001", {{"MC005", "QTVB59"}, {"MD004", "5"}}, {}, false},
    };
    return cases;
}

void ExpectRows(TRows actual, TRows expected, bool ordered, const std::string& sql)
{
    // Both vectors are copies taken by value, so sorting them ignores row order without touching
    // the caller's data.
    if (!ordered) {
        std::sort(actual.begin(), actual.end());
        std::sort(expected.begin(), expected.end());
    }
    EXPECT_EQ(actual, expected) << sql;
}

} // namespace

TEST_F(SystemSql, EveryTextReturnsItsRows)
{
    for (const auto& c : SqlCases()) {
        // The prefix is replaced here too, so the company connection must also accept DEMO.. for
        // its own tables.
        const std::string sql = ForCompany(c.Sql, "DEMO");
        TRows rows;
        // ASSERT stops the test at the first text that throws, since rows from a failed read would
        // make the comparison meaningless.
        ASSERT_NO_THROW(rows = ReadFields(Company, sql, c.Fields, c.Params)) << sql;
        ExpectRows(rows, c.Expected, c.Ordered, sql);
    }
}

// The application server keeps its own database beside the company files;
// "DEMO..TABLE" reaches the company database from there.
TEST_F(SystemSql, PrefixedTextsReachTheCompanyFromAnotherDatabase)
{
    TKvADOConnection server;
    // A separate system.db is opened in the same folder. Only texts with the $$ prefix can reach
    // company tables from it, so the others are skipped.
    server.SetConnectionString(ConnectionStringFor(Dir.File("system.db"), true));
    server.Open();
    int run = 0;
    for (const auto& c : SqlCases()) {
        if (c.Sql.find("$$") == std::string::npos) continue;
        const std::string sql = ForCompany(c.Sql, "DEMO");
        ExpectRows(ReadFields(server, sql, c.Fields, c.Params), c.Expected, c.Ordered, sql);
        ++run;
    }
    // Four form texts and the two rule queries carry the prefix. The count guards against the loop
    // silently skipping them all.
    EXPECT_EQ(run, 6);
}

TEST_F(SystemSql, BlankSettingsAndEmptyResults)
{
    const std::string docType = ForCompany(" SELECT ISNULL(MA033, '') MA033 FROM $$ACRMA ", "DEMO");
    Exec(Company, "UPDATE ACRMA SET MA033 = NULL");
    // ISNULL keeps the result a text even for NULL, and blanks come back as stored, untrimmed.
    EXPECT_EQ(ReadFields(Company, docType, "MA033", {}), (TRows{{""}})); // never null: the form trims the text
    Exec(Company, "UPDATE ACRMA SET MA033 = '  '");
    EXPECT_EQ(ReadFields(Company, docType, "MA033", {}), (TRows{{"  "}}));

    // When every document is confirmed, or the portal rows are gone, the texts return no rows
    // rather than a row of NULLs.
    Exec(Company, "UPDATE ACRLD SET LD012 = 'Y'");
    EXPECT_TRUE(ReadFields(Company, ForCompany("SELECT LD001,LD002 FROM $$ACRLD WHERE LD012='N' ", "DEMO"),
                           "LD001,LD002", {})
                    .empty());
    Exec(Company, "DELETE FROM KVTINTMA");
    EXPECT_TRUE(ReadFields(Company, "SELECT MA003 FROM KVTINTMA WHERE MA001='StartupPortal' ", "MA003", {}).empty());

    // The flag columns take only "Y" and "N".
    EXPECT_THROW(Exec(Company, "UPDATE ACRLD SET LD012 = 'y'"), EDBEngineError);
    EXPECT_THROW(Exec(Company, "UPDATE ACRMA SET MA018 = NULL"), EDBEngineError);
}

// The notification records: the server time, the record number of the day
// (continuing from the history table), and the insert.
TEST_F(SystemSql, NotificationRecordNumbersAndInsert)
{
    TKvADOQuery time;
    time.SetConnection(&Company);
    time.SQL.SetText(" SELECT GETDATE() DATEX ");
    const TDateTime before = Now();
    time.Open();
    const TDateTime stamp = time.FieldByName("DATEX").AsDateTime();
    // TDateTime counts days, so 2.0/24/60 allows two minutes between the local clock and the
    // GETDATE result.
    EXPECT_LT(std::fabs(stamp - before), 2.0 / 24 / 60);
    // Formatted as yyyymmddhhnnsszzz, the stamp has 17 characters, the width of the TC004 and
    // CREATE_DATE values written below.
    EXPECT_EQ(FormatDateTime("yyyymmddhhnnsszzz", stamp).size(), 17u);

    auto next = [&](const std::string& day) {
        TKvADOQuery q;
        q.SetConnection(&Company);
        // Takes the highest number of the day from both ADMTC and ADMTD, matched by the day prefix
        // of TC004 or TD004, and adds one. If neither table has a number, MAX is NULL and the
        // first number is the day followed by 000001. The 14-character result is the 8-digit day
        // plus a 6-digit counter.
        q.SQL.SetText(std::string(" SELECT (SELECT CASE WHEN MAX(TC001) IS NULL THEN '") + day + "000001" + "' " +
                      " ELSE CONVERT(CHAR(14), CAST(MAX(TC001) AS BIGINT) + 1) END " + " FROM " +
                      " (SELECT MAX(TC001) TC001 FROM ADMTC WHERE TC004 LIKE '" + day + "%' " + " UNION " +
                      " SELECT MAX(TD001) TD001 FROM ADMTD WHERE TD004 LIKE '" + day + "%') B) SEQX ");
        q.Open();
        return q.FieldByName("SEQX").AsString();
    };
    TKvADOQuery insert;
    insert.SetConnection(&Company);
    insert.SQL.SetText(" INSERT INTO ADMTC (TC001, TC002, TC003, TC004, TC005, TC006, TC007, TC008, TC009,  COMPANY, "
                       "CREATOR, CREATE_DATE, FLAG)  VALUES (:TC001, :TC002, :TC003, :TC004, :TC005, :TC006, :TC007, "
                       ":TC008, :TC009,:COMPANY, :CREATOR, :CREATE_DATE, :FLAG) ");
    const std::string receivers =
        "<?xml version=\"1.0\" encoding=\"GB2312\"?><Root><R1 ID=\"ADMIN\" Name=\"系统管理员\" Type=\"1\" Msg=\"YNN\"/></Root>";
    // Binds every text parameter and FLAG as an integer, then returns the rows affected by
    // ExecSQL. The one query object is reused, so each call overwrites all parameters.
    auto write = [&](const std::string& number, const std::string& when) {
        const std::pair<const char*, std::string> texts[] = {
            {"TC001", number}, {"TC002", "U01"},  {"TC003", receivers}, {"TC004", when},         {"TC005", "N"},
            {"TC006", "应收账款汇率调整完成"}, {"TC007", "DEMO"}, {"TC008", "已完成。"}, {"TC009", "4"},
            {"COMPANY", "DEMO"}, {"CREATOR", "U01"}, {"CREATE_DATE", when}};
        for (const auto& [name, value] : texts) insert.ParamByName(name) = value;
        insert.ParamByName("FLAG") = 1;
        return insert.ExecSQL();
    };

    struct Step {
        const char* Day;
        const char* Expected;
    };
    EXPECT_EQ(next("20261211"), "20261211000001");
    EXPECT_EQ(write("20261211000001", "20261211093015123"), 1);
    EXPECT_EQ(next("20261211"), "20261211000002");
    // Numbers move to the history table once handled; the day continues from the highest of both.
    Exec(Company, "INSERT INTO ADMTD (TD001, TD004) VALUES ('20261211000007', '20261211080000000'), "
                  "('20261212000003', '20261212080000000')");
    // After ADMTD gains number 7 on the first day and 3 on the second, the first day continues at
    // 8 (above ADMTC's 1) and the second at 4. A day with no numbers starts at 000001.
    const Step steps[] = {{"20261211", "20261211000008"}, {"20261212", "20261212000004"}, {"20261213", "20261213000001"}};
    for (const auto& s : steps) EXPECT_EQ(next(s.Day), s.Expected) << s.Day;
    // Stores number 8, so the next number of that day becomes 9.
    EXPECT_EQ(write(next("20261211"), "20261211093016000"), 1);
    EXPECT_EQ(next("20261211"), "20261211000009");

    // A number taken meanwhile by another client is refused, never stored twice.
    EXPECT_THROW(write("20261211000008", "20261211093017000"), EDBEngineError);

    // Both records keep every text exactly, including the XML and the non-ASCII values, and FLAG
    // is stored as an integer.
    EXPECT_EQ(Rows(Company, "SELECT TC001, TC002, TC003, TC005, TC006, TC008, TC009, COMPANY, typeof(FLAG), FLAG "
                            "FROM ADMTC ORDER BY TC001"),
              (TRows{{"20261211000001", "U01", receivers, "N", "应收账款汇率调整完成", "已完成。", "4", "DEMO", "integer", "1"},
                     {"20261211000008", "U01", receivers, "N", "应收账款汇率调整完成", "已完成。", "4", "DEMO", "integer", "1"}}));
}

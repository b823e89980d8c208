// Reading a company database on behalf of a network client: read-only
// queries, the company prefix "$$", and data packets handed out by the
// application server.
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "platform/core/Automation.h"
#include "platform/data/DbEngine.h"
#include "platform/data/DbPool.h"
#include "platform/data/RemoteProvider.h"
#include "platform/data/SqlDialect.h"

namespace {

// The cases expand "$$" with the company "DEMO" into "DEMO.." only where a table name stands. The
// same prefix inside single quotes, double quotes or after "--" is left as written, and SQL
// without the prefix comes back unchanged.
TEST(ExpandCompanyPrefix, ReplacesThePrefixOutsideLiteralsAndComments)
{
    struct TCase {
        const char* Sql;
        const char* Expected;
    } cases[] = {
        {"SELECT MA001 FROM $$ACRMA", "SELECT MA001 FROM DEMO..ACRMA"},
        {" SELECT 'Y' AS F FROM $$CMSMF AS CMSMF JOIN $$ACRMA ON 1=1",
         " SELECT 'Y' AS F FROM DEMO..CMSMF AS CMSMF JOIN DEMO..ACRMA ON 1=1"},
        {"SELECT '$$ACRMA', \"$$X\" FROM T -- $$T", "SELECT '$$ACRMA', \"$$X\" FROM T -- $$T"},
        {"SELECT 1 FROM T", "SELECT 1 FROM T"},
    };
    // The input SQL goes into the failure message, so a failing case names itself.
    for (const auto& c : cases) EXPECT_EQ(ExpandCompanyPrefix(c.Sql, "DEMO"), c.Expected) << c.Sql;
}

// Builds DEMO.db with T holding (1,'x') and (2,'y'), and OTHER.db with U, side by side in one
// temporary directory. Engine then reopens DEMO.db read-write for the tests.
class ExecuteSelect : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto writer = OpenSqliteEngine(Dir.File("DEMO.db"), "Create");
        writer->Execute("CREATE TABLE T (A INTEGER, B TEXT); INSERT INTO T VALUES (1, 'x'), (2, 'y');", {});
        // OTHER.db really exists next to DEMO.db, so a refused query against it fails by the
        // engine's rule and not for want of a file.
        auto other = OpenSqliteEngine(Dir.File("OTHER.db"), "Create");
        other->Execute("CREATE TABLE U (C TEXT); INSERT INTO U VALUES ('z');", {});
        Engine = OpenSqliteEngine(Dir.File("DEMO.db"), "ReadWrite");
    }
    testsupport::TempDir Dir;
    std::unique_ptr<IDbEngine> Engine;
};

TEST_F(ExecuteSelect, RunsOneQueryWithParametersOnItsOwnDatabaseOnly)
{
    // "DEMO..T" names the engine's own database and is accepted. The named parameter :A is bound
    // to 2, so only the row 'y' matches.
    const TDbResult r = Engine->ExecuteSelect("SELECT B FROM DEMO..T WHERE A = :A", {{"A", Variant(2)}});
    ASSERT_EQ(r.Rows.size(), 1u);
    EXPECT_EQ(r.Rows[0][0].AsString(), "y");
    // A leading block comment, a subquery, a trailing semicolon and a line comment are all still
    // one accepted query. The count 2 covers both rows of T.
    EXPECT_EQ(Engine->ExecuteSelect("  /* note */ SELECT COUNT(*) FROM (SELECT A FROM T); -- end", {}).Rows.at(0).at(0).AsInteger(), 2);
    // Another database beside it is never attached for such a query.
    try {
        // A reference to OTHER hidden inside a WITH clause is found too. The refusal message must
        // contain "not 'OTHER'".
        Engine->ExecuteSelect("WITH q AS (SELECT C FROM OTHER..U) SELECT C FROM q", {});
        ADD_FAILURE() << "OTHER..U was read";
    } catch (const EDBEngineError& e) {
        EXPECT_NE(e.Message().find("not 'OTHER'"), std::string::npos) << e.Message();
    }
    // The single-dot form "OTHER.U" is refused as well.
    EXPECT_THROW(Engine->ExecuteSelect("SELECT C FROM OTHER.U", {}), EDBEngineError);
}

TEST_F(ExecuteSelect, KeepsEachLimitAndSaysWhichWasExceeded)
{
    // N gets the values 0 to 199, inserted through one prepared statement inside a single
    // transaction.
    Engine->Execute("CREATE TABLE N (I INTEGER)", {});
    auto fill = Engine->Prepare("INSERT INTO N VALUES (:I)");
    Engine->BeginTransaction();
    for (int i = 0; i < 200; ++i) fill->Execute({{"I", Variant(i)}});
    Engine->Commit();
    // The limits are set so that each case below breaks exactly one of them.
    TQueryLimits limits;
    limits.MaxSqlLength = 240;
    limits.MaxRows = 100;
    limits.MaxBytes = 4000;
    limits.MaxValueLength = 1 << 20;
    limits.TimeLimit = std::chrono::milliseconds(200);
    limits.MaxMemory = 1 << 20;
    // Worked numbers: I < 100 gives 100 rows, which is allowed, and I < 101 gives 101. Five rows
    // of 10 × 100 = 1000 bytes make 5000 > 4000. Four nested replaces build 10 × 20^4 = 1,600,000
    // bytes > 1 << 20, although only its length is returned. A 200 × 200 join sorted on widened
    // keys needs the memory, and 200^4 rows of counting need the time.
    struct TCase {
        std::string Sql;
        const char* Error;
    } cases[] = {
        {"SELECT I FROM N WHERE I < 100", nullptr},
        {"SELECT I FROM N WHERE I < 101", "more than 100 rows"},
        {"SELECT replace('xxxxxxxxxx', 'x', '" + std::string(100, 'x') + "') FROM N WHERE I < 5", "more than 4000 bytes"},
        {"SELECT length(replace(replace(replace(replace('xxxxxxxxxx', 'x', 'xxxxxxxxxxxxxxxxxxxx'), 'x', "
         "'xxxxxxxxxxxxxxxxxxxx'), 'x', 'xxxxxxxxxxxxxxxxxxxx'), 'x', 'xxxxxxxxxxxxxxxxxxxx'))",
         "longer than the limit of 1048576 bytes"},
        {"SELECT printf('%.*c', 2000000000, 'x')", "the function printf is not allowed"},
        {"SELECT zeroblob(900000000)", "the function zeroblob is not allowed"},
        {"SELECT length(hex(randomblob(600000)))", "the function randomblob is not allowed"},
        {"SELECT a.I FROM N a, N b ORDER BY replace(a.I || '-' || b.I, '1', '" + std::string(40, 'x') + "')",
         "needs more than 1048576 bytes of memory"},
        {"SELECT COUNT(*) FROM N a, N b, N c, N d", "longer than its time limit of 200 ms"},
        {"SELECT I FROM N WHERE I IN (" + std::string(300, ' ') + "1)", "at most 240 are allowed"},
    };
    for (const auto& c : cases) {
        // Only the first 60 characters label the case, which keeps the long generated SQL short in
        // the output.
        SCOPED_TRACE(c.Sql.substr(0, 60));
        try {
            // The limits go in as the third argument and apply to this one call.
            Engine->ExecuteSelect(c.Sql, {}, limits);
            // Reaching this line means nothing was thrown, which is right only for the case that
            // expects no error.
            EXPECT_EQ(c.Error, nullptr) << "no error";
        } catch (const EDBEngineError& e) {
            // An ASSERT returns from the test body, so an unexpected error ends every remaining
            // case as well.
            ASSERT_NE(c.Error, nullptr) << e.Message();
            EXPECT_NE(e.Message().find(c.Error), std::string::npos) << e.Message();
        }
    }
    // The connection's own settings are back: the same engine makes long values again.
    EXPECT_EQ(Engine->Execute("SELECT length(zeroblob(2000000))", {}).Rows.at(0).at(0).AsInteger(), 2000000);
}

// A pool built with 2 keeps at most two idle engines per connection string, and hands an idle
// engine back before opening a new one.
TEST(DbEnginePool, HandsOutIdleEnginesAndKeepsABoundedNumber)
{
    testsupport::TempDir dir;
    OpenSqliteEngine(dir.File("P.db"), "Create")->Execute("CREATE TABLE T (A)", {});
    // The connection string is the pool's key, and IdleCount is asked with the same string.
    const std::string connection = "Provider=SQLITE;Data Source=" + dir.File("P.db") + ";Mode=Read";
    TDbEnginePool pool(2);
    IDbEngine* first = nullptr;
    {
        auto a = pool.Acquire(connection);
        // The raw address is kept to compare later. The handle returns the engine to the pool when
        // the block ends.
        first = &*a;
    }
    EXPECT_EQ(pool.IdleCount(connection), 1u);
    {
        auto a = pool.Acquire(connection);
        EXPECT_EQ(&*a, first); // the idle engine again, not a new one
        auto b = pool.Acquire(connection);
        // No engine is idle while a is held, so b and c are freshly opened and distinct.
        auto c = pool.Acquire(connection);
        EXPECT_NE(&*b, &*c);
    }
    // Three engines come back, but only two stay idle.
    EXPECT_EQ(pool.IdleCount(connection), 2u);
    // Opening a file that does not exist fails, and Acquire passes the failure on as
    // EDBEngineError.
    EXPECT_THROW(pool.Acquire("Provider=SQLITE;Data Source=" + dir.File("missing.db")), EDBEngineError);
}

TEST(SqliteEngine, WriteAheadLoggingLetsAReaderRunBesideAWriter)
{
    testsupport::TempDir dir;
    const std::string file = dir.File("W.db");
    // Mode, Journal and BusyTimeout are read from the connection string, and journal_mode reports
    // "wal" afterwards.
    auto writer = OpenDbEngine("Provider=SQLITE;Data Source=" + file + ";Mode=Create;Journal=WAL;BusyTimeout=100");
    EXPECT_EQ(writer->Execute("PRAGMA journal_mode", {}).Rows.at(0).at(0).AsString(), "wal");
    writer->Execute("CREATE TABLE T (A); INSERT INTO T VALUES (1)", {});
    auto reader = OpenDbEngine("Provider=SQLITE;Data Source=" + file + ";Mode=Read");
    // Row 2 stays uncommitted inside the writer's open transaction until Commit.
    writer->BeginTransaction();
    writer->Execute("INSERT INTO T VALUES (2)", {});
    // The reader sees the last committed state and does not wait.
    EXPECT_EQ(reader->ExecuteSelect("SELECT COUNT(*) FROM T", {}).Rows.at(0).at(0).AsInteger(), 1);
    writer->Commit();
    // After Commit the same reader sees both rows.
    EXPECT_EQ(reader->ExecuteSelect("SELECT COUNT(*) FROM T", {}).Rows.at(0).at(0).AsInteger(), 2);
    // An unknown Journal value is refused when the engine opens.
    EXPECT_THROW(OpenDbEngine("Provider=SQLITE;Data Source=" + file + ";Journal=FAST"), EDBEngineError);
    // A BusyTimeout that is not a number is refused the same way.
    EXPECT_THROW(OpenDbEngine("Provider=SQLITE;Data Source=" + file + ";BusyTimeout=soon"), EDBEngineError);
}

TEST_F(ExecuteSelect, RefusesEverythingButReadingAndChangesNothing)
{
    const char* refused[] = {
        "INSERT INTO T VALUES (3, 'w')",
        "UPDATE T SET B = 'q'",
        "DELETE FROM T",
        "SELECT A FROM T; DELETE FROM T",
        "WITH q AS (SELECT 1) DELETE FROM T",
        "WITH q AS (SELECT 1) INSERT INTO T SELECT 3, 'w'",
        "ATTACH DATABASE 'x.db' AS x",
        "PRAGMA journal_mode = DELETE",
        "SELECT load_extension('x')",
        "CREATE TABLE V (X)",
        "BEGIN",
        "VALUES (1)",
        "EXPLAIN SELECT 1",
        "",
        "  -- only a comment",
    };
    for (const char* sql : refused) EXPECT_THROW(Engine->ExecuteSelect(sql, {}), EDBEngineError) << sql;
    // Execute is used here, not ExecuteSelect. T still holding its two original rows shows that no
    // refused statement ran even partly.
    EXPECT_EQ(Engine->Execute("SELECT COUNT(*) FROM T WHERE B IN ('x', 'y')", {}).Rows.at(0).at(0).AsInteger(), 2);
}

// An application server object that hands out one packet.
class TPacketServer : public TAutoObject {
public:
    // The handler records its first argument as Asked and returns the stored packet unchanged.
    explicit TPacketServer(Variant packet) : FPacket(std::move(packet))
    {
        RegisterMethod(AppServerProviderMethod, [this](std::vector<Variant>& args) {
            Asked = args.at(0).AsString();
            return FPacket;
        });
    }
    std::string Asked;

private:
    Variant FPacket;
};

TEST(AppServerProvider, OpensADataSetFromTheServersPacket)
{
    TDataPacket packet;
    // Three field definitions. The size 8 of CREATE_DATE fits the eight-character dates in the
    // rows.
    packet.FieldDefs = {{"NCONDITION", TFieldType::ftString, 0, true}, {"CREATE_DATE", TFieldType::ftString, 8, false},
                        {"N", TFieldType::ftInteger, 0, false}};
    // One inner array per record, with values in field order. The quote and percent sign must pass
    // through untouched, and the second record's N is Null.
    packet.Rows = VarArrayOf({VarArrayOf({Variant("月末 '100%'"), Variant("20240131"), Variant(7)}),
                              VarArrayOf({Variant("季末"), Variant("20240331"), Variant::Null()})});
    auto server = std::make_shared<TPacketServer>(DataPacketToVariant(packet));
    TClientDataSet ds;
    // The provider gets the server from the factory and calls its provider method with
    // "pvdConSave", which the server records in Asked.
    ds.Provider = std::make_shared<TAppServerProvider>([server] { return Variant(IAutoObjectPtr(server)); }, "pvdConSave");
    ds.Open();
    EXPECT_EQ(server->Asked, "pvdConSave");
    ASSERT_EQ(ds.FieldCount(), 3);
    EXPECT_EQ(ds.FieldByName("N")->DataType(), TFieldType::ftInteger);
    EXPECT_EQ(ds.FieldByName("CREATE_DATE")->Size(), 8);
    EXPECT_EQ(ds.FieldByName("NCONDITION")->AsString(), "月末 '100%'");
    EXPECT_EQ(ds.FieldByName("N")->AsInteger(), 7);
    // Next moves to the second record, whose null N is checked to read as null.
    ds.Next();
    EXPECT_EQ(ds.FieldByName("NCONDITION")->AsString(), "季末");
    EXPECT_TRUE(ds.FieldByName("N")->IsNull());
}

TEST(AppServerProvider, RefusesWhatIsNoPacket)
{
    // Refused shapes: a plain string, a one-element array, definitions that are not an array, a
    // definition with a refused type value, and a definition with only a name.
    const Variant bad[] = {
        Variant("packet"),
        VarArrayOf({Variant(1)}),
        VarArrayOf({Variant("defs"), Variant()}),
        VarArrayOf({VarArrayOf({VarArrayOf({Variant("A"), Variant(99), Variant(0), Variant(false)})}), Variant()}),
        VarArrayOf({VarArrayOf({VarArrayOf({Variant("A")})}), Variant()}),
    };
    for (const auto& v : bad) EXPECT_THROW(DataPacketFromVariant(v), EDatabaseError);
    // A provider with no server factory reports EDatabaseError from GetData.
    TAppServerProvider none(nullptr, "pvdConSave");
    EXPECT_THROW(none.GetData(), EDatabaseError);
}

} // namespace

#pragma once
// An application server installation whose company "DEMO" holds the
// adjustment fixture, and the job parameters of an adjustment as the
// window submits them.
#include <string>

#include "AdjustmentFixture.h"
#include "TestSupport.h"
#include "suite/appserver/AppServerFixture.h"
#include "suite/db/CompanyDatabase.h"

namespace adjusttest {

class TAdjustInstall {
public:
    // extraSql runs on the company after the fixture's data.
    explicit TAdjustInstall(const std::string& extraSql = "")
    {
        testsupport::WriteFile(Install() + "OrvaneS.ini", "[DBE Setting]\nMainDBType=SQLITE\nMainDBName=data\n");
        const auto db = OpenDbEngine(suite::db::ConnectionStringFor(suite::db::CreateCompanyDatabase(Data(), "DEMO")));
        db->Execute(CompanyData, {});
        if (!extraSql.empty()) db->Execute(extraSql, {});
        TSystemDb(Data() + "system.db").SaveUser({"admin", "admin", appservertest::TestPasswordHash(), false, true});
    }
    std::string Install() const { return Dir.Path() + "install/"; }
    std::string Data() const { return Install() + "data/"; }
    std::unique_ptr<IDbEngine> Company() const
    {
        return OpenDbEngine(suite::db::ConnectionStringFor(Data() + "DEMO.db"));
    }

    testsupport::TempDir Dir;
};

// Receivables B0000001 ... in USD dated 20261101 (on top of the fixture's),
// for runs long enough to be interrupted.
inline std::string ManyReceivablesSql(int count)
{
    return "WITH RECURSIVE N(I) AS (SELECT 1 UNION ALL SELECT I + 1 FROM N WHERE I < " + std::to_string(count) +
           ") INSERT INTO AR_INVOICE (INVOICE_NO, CUSTOMER_ID, CURRENCY, INVOICE_DATE, AMOUNT, OPEN_AMOUNT, "
           "BOOKED_RATE, HOME_AMOUNT) SELECT printf('B%07d', I), 'C1', 'USD', '20261101', 10000 + I, 10000 + I, "
           "71000000, ((10000 + I) * 71 + 5) / 10 FROM N";
}

// [environment 1..12, option texts 1..4, option values 1..4] of a QTVB58
// job; run mode 1 runs it at once on the server.
inline Variant JobParams(const Variant& values, int runMode = 1)
{
    Variant env = VarArrayCreate({1, 12});
    env[1] = Variant(u"QTVB58");
    env[2] = Variant(12);
    env[3] = Variant(2);
    env[4] = Variant(u"DEMO");
    env[5] = Variant(u"U01");
    env[6] = Variant(u"DEMO");
    env[7] = Variant::FromDateTime(Now());
    env[8] = Variant(u"QTVB58S.Class1");
    env[9] = Variant(u"B");
    env[10] = Variant(runMode);
    env[11] = Variant::FromDateTime(Now());
    env[12] = Variant(u"");
    Variant texts = VarArrayCreate({1, 4});
    texts[1] = VarArrayOf({Variant(u"选择调汇日期"), Variant(u"me01")});
    texts[2] = VarArrayOf({Variant(u"gd02"), Variant(u"gd02")});
    texts[3] = VarArrayOf({Variant(u"生成Log文档"), Variant(u"chkLog")});
    texts[4] = VarArrayOf({Variant(u"作业日期"), Variant(u"edPrintDate")});
    return VarArrayOf({env, texts, values});
}

} // namespace adjusttest

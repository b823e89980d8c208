#pragma once
// The company database the adjustment window's tests run against: few
// currencies and rates, chosen so that each rule of the window shows.
#include <string>

#include "platform/data/ADODB.h"
#include "suite/db/CompanyDatabase.h"

namespace adjustmenttest {

// Home currency CNY. USD has rates from 1 November and 1 December, JPY and
// HKD from 1 November, EUR only from 1 December, so on 15 November EUR has
// no rate. The open period starts in October: 1 October itself is closed
// (Sys028), days before it are before the first open month (Sys027).
inline const char* const FixtureRows =
    "INSERT INTO SYSTEM_PARAMETER (COMPANY, NAME, VALUE) VALUES ('DEMO', 'Sys001', '1'), ('DEMO', 'Sys002', '/'),"
    " ('DEMO', 'Sys003', 'CNY'), ('DEMO', 'Sys027', '202610'), ('DEMO', 'Sys028', '202610'),"
    " ('DEMO', 'KVT002', 'DEMO');"
    "INSERT INTO ADMMB VALUES ('QTVB58', '应收账款汇率调整', 'ACR', 'B', 'N', 'N', 'QTVB58C', '1.0',"
    " 'Exchange-rate adjustment');"
    "INSERT INTO CMSMF (MF001, MF002, AMOUNT_DECIMALS, ENGLISH_NAME) VALUES ('CNY', '人民币', 2, 'Renminbi'),"
    " ('USD', '美元', 2, 'US dollar'), ('JPY', '日元', 0, 'Yen'), ('EUR', '欧元', 2, 'Euro'),"
    " ('HKD', '港币', 2, 'Hong Kong dollar');"
    "INSERT INTO CMSMG (MG001, MG002, MG003) VALUES ('USD', '20261101', 7.1), ('USD', '20261201', 7.2),"
    " ('JPY', '20261101', 0.048), ('HKD', '20261101', 0.91), ('EUR', '20261201', 7.8);";

// Creates folder/DEMO.db with the fixture rows, the receivables settings
// row `acrma` (MA001, MA018, MA033) and extraSql.
inline void MakeCompanyDatabase(const std::string& folder, const std::string& acrma = "('DEMO', 'Y', 'ADJ')",
                                const std::string& extraSql = "")
{
    TKvADOConnection c;
    c.SetConnectionString(suite::db::ConnectionStringFor(suite::db::CreateCompanyDatabase(folder, "DEMO")));
    c.Open();
    c.Engine().Execute(std::string(FixtureRows) + "INSERT INTO ACRMA (MA001, MA018, MA033) VALUES " + acrma + ";" +
                           extraSql,
                       {});
    c.Close();
}

} // namespace adjustmenttest

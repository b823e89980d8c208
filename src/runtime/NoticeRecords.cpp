/*
 * Inserts a message-centre row into ADMTC under the next free number of its day, retrying with a
 * higher number when the insert is refused.
 */
#include "runtime/NoticeRecords.h"

#include <optional>

#include "platform/core/SysUtils.h"

std::string InsertNoticeRecord(TKvADOQuery& Query, const TNoticeRecord& Record)
{
    // The day is the first 8 characters of Stamp, and both tables are searched for it with LIKE on
    // their date column.
    const std::string day = Record.Stamp.substr(0, 8);
    std::int64_t lastTried = -1;
    for (int attempt = 0; attempt < NoticeNumberAttempts; ++attempt) {
        Query.Close();
        // With no row of the day in either table, the number is the day followed by "000001";
        // otherwise it is the highest number of both tables plus one, as 14 characters.
        Query.SQL.SetText(" SELECT (SELECT CASE WHEN MAX(TC001) IS NULL THEN '" + day + "000001' " +
                          " ELSE CONVERT(CHAR(14), CAST(MAX(TC001) AS BIGINT) + 1) END " + " FROM " +
                          " (SELECT MAX(TC001) TC001 FROM ADMTC WHERE TC004 LIKE '" + day + "%' " + " UNION " +
                          " SELECT MAX(TD001) TD001 FROM ADMTD WHERE TD004 LIKE '" + day + "%') B) SEQX ");
        Query.Open();
        std::string number = Trim(Query.FieldByName("SEQX").AsString());
        Query.Close();
        // A number refused a moment ago is not tried again: the next one is.
        const std::optional<std::int64_t> value = TryStrToInt64(number);
        // If number N was refused and the query gives N again, a lower value or no number at all,
        // N + 1 is used; lastTried then holds the number actually sent.
        if (lastTried >= 0 && (!value || *value <= lastTried)) number = std::to_string(lastTried + 1);
        lastTried = TryStrToInt64(number).value_or(lastTried + 1);

        Query.SQL.SetText(" INSERT INTO ADMTC (TC001, TC002, TC003, TC004, TC005, TC006, TC007, TC008, TC009, "
                          " COMPANY, CREATOR, CREATE_DATE, FLAG) "
                          " VALUES (:TC001, :TC002, :TC003, :TC004, :TC005, :TC006, :TC007, :TC008, :TC009,"
                          ":COMPANY, :CREATOR, :CREATE_DATE, :FLAG) ");
        const std::pair<const char*, std::string> texts[] = {
            {"TC001", number},         {"TC002", Record.User},    {"TC003", Record.Receiver},
            {"TC004", Record.Stamp},   {"TC005", "N"},            {"TC006", Record.Title},
            {"TC007", Record.Further}, {"TC008", Record.Text},    {"TC009", "4"},
            {"COMPANY", Record.Company}, {"CREATOR", Record.User}, {"CREATE_DATE", Record.Stamp}};
        for (const auto& [name, text] : texts) Query.ParamByName(name) = Variant(text);
        Query.ParamByName("FLAG") = Variant(1);
        try {
            Query.ExecSQL();
            return number;
        } catch (const EPlatformError&) {
            // Another client took the number (or the table refused the row):
            // the next number is tried, within the bound.
        }
    }
    return std::string();
}

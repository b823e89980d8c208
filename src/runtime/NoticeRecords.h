#pragma once
// The records of the suite's message centre (ADMTC): a direct run writes
// them for its program's message rules, the application server for the
// receivers of a job that ended.
#include <string>

#include "platform/data/ADODB.h"

// One message-centre record (ADMTC).
struct TNoticeRecord {
    std::string Stamp; // server time "YYYYMMDDHHNNSSZZZ"; its day numbers the record
    std::string User, Company;
    std::string Receiver, Title, Further, Text;
};

// Inserts the record through the query's connection with the day's next
// number (14 characters: the day + 6 digits, continuing from the highest of
// the day in ADMTC and ADMTD). The number and the insert are two statements,
// so another client may take the number in between: the key refuses the
// second insert, and the next number is tried, at most NoticeNumberAttempts
// times. Returns the number written, "" when every attempt was refused.
inline constexpr int NoticeNumberAttempts = 20;
std::string InsertNoticeRecord(TKvADOQuery& Query, const TNoticeRecord& Record);

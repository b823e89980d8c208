#pragma once
// Delivery when a job ends: the receivers of the job's receiver list (the
// option form's XML, `<Root><R1 ID=".." Name=".." Type=".." Msg="YNN"/>…`)
// whose "message" is ticked (the first character of Msg) each get one
// record in the company's message centre (ADMTC), those with "SMS" ticked
// (the second) a row in its SMS outbox (SMS_OUTBOX), the hand-off to the
// SMS gateway.
#include <string>
#include <vector>

#include "platform/os/Mail.h"
#include "suite/appserver/SystemDb.h"

struct TJobReceiver {
    std::string Markup; // the receiver's element as the list holds it
    std::string Id, Mobile, Mail;
    std::string Msg; // "Y"/"N" each for message, SMS and mail
};

// At most this many receivers of one list are looked at.
inline constexpr int MaxJobReceivers = 200;

// The receivers of a list, every element under its root in document order;
// none for an empty list. Raises EPlatformError for a text that is no XML.
std::vector<TJobReceiver> ParseReceiverList(const std::string& Xml);

// Writes the records and queues the short messages for the job that ended
// with Status ("done", "failed") and Messages at the server time Stamp
// ("YYYYMMDDHHNNSSZZZ") through a connection to the company database: each
// receiver's record holds the list of that receiver alone, the title names
// the program, the job and the outcome, the text the job's messages; a
// short message is the title, to the receiver's Mob number. Returns what
// could not be delivered, one line per receiver; "" when everything was.
std::string WriteJobEndNotices(const std::string& ConnectionString, const TJobRecord& Job, const std::string& Status,
                               const std::string& Messages, const std::string& Stamp);

// Mails the receivers with "mail" ticked (the third character of Msg), at
// the list's Mail address, one message to all of them with the same title
// and text as the records and the finishing time. Returns what could not be
// delivered; "" when everything was.
std::string MailJobEnd(const os::TMailServer& Server, const TJobRecord& Job, const std::string& Status,
                       const std::string& Messages, const std::string& Finished);

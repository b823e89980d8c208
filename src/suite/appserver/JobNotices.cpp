/*
 * Reads a job's receiver list and delivers its end-of-job notices. WriteJobEndNotices writes a
 * message-centre record, an SMS outbox row or both for each selected receiver, over one
 * company-database connection. MailJobEnd sends a single mail to every receiver with mail ticked.
 * Both parse Job.Receivers again and pick receivers by the Y/N flags in Msg through Ticked. Both
 * build their wording from JobEndTitle and JobEndText. A receiver that cannot be served adds one
 * CRLF-ended line to the returned text instead of raising.
 */
#include "suite/appserver/JobNotices.h"

#include "platform/core/SysUtils.h"
#include "platform/data/ADODB.h"
#include "runtime/LibXml.h"
#include "runtime/NoticeRecords.h"
#include "runtime/SvrMessages.h"

// Walks the root's children by 1-based XPath position "*[k]" until one is missing or
// MaxJobReceivers is reached, so a list of 250 elements yields the first 200. ID, Mob and Mail are
// trimmed. Msg is kept as written, so a leading blank would shift its flags by one.
std::vector<TJobReceiver> ParseReceiverList(const std::string& Xml)
{
    std::vector<TJobReceiver> receivers;
    // Blank or whitespace-only text gives no receivers without invoking the parser.
    if (Trim(Xml).empty()) return receivers;
    const xml::TDomDocument doc = LoadXml(Xml);
    // An invalid root means the text did not parse; the parser's own error text is passed on in
    // the exception.
    if (!doc.Root().Valid()) throw EPlatformError("The receiver list is no XML: " + doc.ErrorText());
    for (int k = 1; k <= MaxJobReceivers; ++k) {
        const xml::TDomNode element = doc.Root().SelectNode("*[" + std::to_string(k) + "]");
        if (!element.Valid()) break;
        // Markup keeps the element's own XML, so a notice record can later wrap this single
        // receiver in a root of its own.
        receivers.push_back({element.Xml(), Trim(GetAttr(element, "ID")), Trim(GetAttr(element, "Mob")),
                             Trim(GetAttr(element, "Mail")), GetAttr(element, "Msg")});
    }
    return receivers;
}

namespace {

// flag is a zero-based position in Msg: 0 message, 1 SMS, 2 mail. A receiver with an empty Id is
// never ticked. A Msg too short for the position counts as not ticked, so Msg "Y" ticks only the
// message.
bool Ticked(const TJobReceiver& r, std::size_t flag) { return !r.Id.empty() && r.Msg.size() > flag && r.Msg[flag] == 'Y'; }

// A number an SMS gateway can dial: digits with "+", "-" and blanks.
bool IsMobileNumber(const std::string& number)
{
    // Any character other than a digit, "+", "-" or a blank rejects the number at once. Otherwise
    // "+12 345" passes and "12" fails for having fewer than three digits.
    int digits = 0;
    for (char c : number) {
        if (c >= '0' && c <= '9') ++digits;
        else if (c != '+' && c != '-' && c != ' ') return false;
    }
    // The length limit counts every character, blanks and signs included.
    return digits >= 3 && number.size() <= 32;
}

std::string JobEndTitle(const TJobRecord& job, const std::string& status)
{
    // For program "X1", job "7" and status "done" this gives "X1 job 7 done"; it serves as record
    // title, SMS text and mail subject.
    return job.ProgramID + " job " + job.JobNo + " " + status;
}

std::string JobEndText(const TJobRecord& job, const std::string& status, const std::string& messages)
{
    // Trim removes the trailing line break when PlainSvrMessages yields nothing.
    return Trim("Job " + job.JobNo + " of " + job.ProgramID + " ended " + status + ".\r\n" + PlainSvrMessages(messages));
}

} // namespace

namespace {

// One row of the SMS outbox; what went wrong, "" when it was queued.
std::string QueueShortMessage(TKvADOQuery& query, const TJobRecord& job, const TJobReceiver& receiver,
                              const std::string& text, const std::string& stamp)
{
    // The number is checked before the query is touched, so a bad number never reaches the
    // database.
    if (!IsMobileNumber(receiver.Mobile))
        return "No SMS to " + receiver.Id + ": '" + receiver.Mobile + "' is not a mobile number\r\n";
    try {
        // The query is shared by every row of WriteJobEndNotices; closing it ends its previous use
        // before the SQL is replaced.
        query.Close();
        query.SQL.SetText(" INSERT INTO SMS_OUTBOX (JOB_NO, RECEIVER, MOBILE, TEXT, COMPANY, CREATOR, CREATE_DATE) "
                          " VALUES (:JOB_NO, :RECEIVER, :MOBILE, :TEXT, :COMPANY, :CREATOR, :CREATE_DATE) ");
        const std::pair<const char*, std::string> values[] = {
            {"JOB_NO", job.JobNo},   {"RECEIVER", receiver.Id}, {"MOBILE", receiver.Mobile}, {"TEXT", text},
            {"COMPANY", job.Company}, {"CREATOR", job.User},     {"CREATE_DATE", stamp}};
        // Every value is bound by parameter name, so the message text is never spliced into the
        // SQL.
        for (const auto& [name, value] : values) query.ParamByName(name) = Variant(value);
        query.ExecSQL();
    } catch (const std::exception& e) {
        // The failure becomes a line, and the caller goes on with the next receiver.
        return "The SMS to " + receiver.Id + " was not queued: " + e.what() + "\r\n";
    }
    return std::string();
}

} // namespace

// Receivers with neither message nor SMS ticked are dropped first. For each remaining receiver the
// SMS is queued before the record is written, and a failure in one does not stop the other.
std::string WriteJobEndNotices(const std::string& ConnectionString, const TJobRecord& Job, const std::string& Status,
                               const std::string& Messages, const std::string& Stamp)
{
    std::vector<TJobReceiver> wanted;
    for (const TJobReceiver& r : ParseReceiverList(Job.Receivers))
        if (Ticked(r, 0) || Ticked(r, 1)) wanted.push_back(r);
    // With nobody to notify, no connection is opened at all.
    if (wanted.empty()) return std::string();

    TKvADOConnection connection;
    // The connection opens with whatever credentials the connection string holds, without
    // prompting.
    connection.LoginPrompt = false;
    connection.SetConnectionString(ConnectionString);
    // A failure to open raises out of this function; only per-receiver failures are collected as
    // text.
    connection.Open();
    TKvADOQuery query;
    query.SetConnection(&connection);
    const std::string title = JobEndTitle(Job, Status);
    const std::string text = JobEndText(Job, Status, Messages);
    std::string failures;
    for (const TJobReceiver& r : wanted) {
        // The short message carries the title only, not the longer text.
        if (Ticked(r, 1)) failures += QueueShortMessage(query, Job, r, title, Stamp);
        if (!Ticked(r, 0)) continue;
        // The record's receiver list is this receiver's element alone, wrapped in a Root element
        // after the XmlDeclarationGB declaration.
        const TNoticeRecord record{Stamp, Job.User, Job.Company, std::string(XmlDeclarationGB) + "<Root>" + r.Markup + "</Root>",
                                   title, "", text};
        std::string number;
        try {
            number = InsertNoticeRecord(query, record);
        } catch (const std::exception& e) {
            failures += "The message to " + r.Id + " was not recorded: " + e.what() + "\r\n";
            // continue skips the empty-number check below, so a failed insert yields exactly one
            // line.
            continue;
        }
        // An empty number from InsertNoticeRecord is reported as "every record number was taken",
        // on its own line.
        if (number.empty()) failures += "The message to " + r.Id + " was not recorded: every record number was taken\r\n";
    }
    return failures;
}

// Collects every valid address into one message; an invalid address is reported but does not stop
// the others. When no address is valid, returns only those lines and never contacts the server.
std::string MailJobEnd(const os::TMailServer& Server, const TJobRecord& Job, const std::string& Status,
                       const std::string& Messages, const std::string& Finished)
{
    os::TMailMessage message;
    std::string failures;
    for (const TJobReceiver& r : ParseReceiverList(Job.Receivers)) {
        if (!Ticked(r, 2)) continue;
        if (os::IsMailAddress(r.Mail)) message.To.push_back(r.Mail);
        else failures += "No mail to " + r.Id + ": '" + r.Mail + "' is not a mail address\r\n";
    }
    // Nothing to send: the server is not contacted.
    if (message.To.empty()) return failures;
    message.Subject = JobEndTitle(Job, Status);
    // The body is the record text followed by a "Finished:" line.
    message.Body = JobEndText(Job, Status, Messages) + "\r\nFinished: " + Finished + "\r\n";
    try {
        os::SendMail(Server, message);
    } catch (const std::exception& e) {
        // One failed send adds a single line that covers all recipients.
        failures += std::string(e.what()) + "\r\n";
    }
    return failures;
}

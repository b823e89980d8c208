#include "suite/appserver/JobNotices.h"

#include "platform/core/SysUtils.h"
#include "platform/data/ADODB.h"
#include "runtime/LibXml.h"
#include "runtime/NoticeRecords.h"
#include "runtime/SvrMessages.h"

std::vector<TJobReceiver> ParseReceiverList(const std::string& Xml)
{
    std::vector<TJobReceiver> receivers;
    if (Trim(Xml).empty()) return receivers;
    const xml::TDomDocument doc = LoadXml(Xml);
    if (!doc.Root().Valid()) throw EPlatformError("The receiver list is no XML: " + doc.ErrorText());
    for (int k = 1; k <= MaxJobReceivers; ++k) {
        const xml::TDomNode element = doc.Root().SelectNode("*[" + std::to_string(k) + "]");
        if (!element.Valid()) break;
        receivers.push_back({element.Xml(), Trim(GetAttr(element, "ID")), GetAttr(element, "Msg")});
    }
    return receivers;
}

std::string WriteJobEndNotices(const std::string& ConnectionString, const TJobRecord& Job, const std::string& Status,
                               const std::string& Messages, const std::string& Stamp)
{
    std::vector<TJobReceiver> wanted;
    for (const TJobReceiver& r : ParseReceiverList(Job.Receivers))
        if (!r.Id.empty() && r.Msg.rfind("Y", 0) == 0) wanted.push_back(r);
    if (wanted.empty()) return std::string();

    TKvADOConnection connection;
    connection.LoginPrompt = false;
    connection.SetConnectionString(ConnectionString);
    connection.Open();
    TKvADOQuery query;
    query.SetConnection(&connection);
    const std::string title = Job.ProgramID + " job " + Job.JobNo + " " + Status;
    const std::string text = "Job " + Job.JobNo + " of " + Job.ProgramID + " ended " + Status + ".\r\n" +
                             PlainSvrMessages(Messages);
    std::string failures;
    for (const TJobReceiver& r : wanted) {
        const TNoticeRecord record{Stamp, Job.User, Job.Company, std::string(XmlDeclarationGB) + "<Root>" + r.Markup + "</Root>",
                                   title, "", Trim(text)};
        std::string number;
        try {
            number = InsertNoticeRecord(query, record);
        } catch (const std::exception& e) {
            failures += "The message to " + r.Id + " was not recorded: " + e.what() + "\r\n";
            continue;
        }
        if (number.empty()) failures += "The message to " + r.Id + " was not recorded: every record number was taken\r\n";
    }
    return failures;
}

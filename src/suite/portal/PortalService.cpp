/*
 * Serves the portal's one supported method: it reads an XML Request, finds the company database
 * named by the Access/Organization name attribute, and answers that company's enabled portal users
 * as an XML RecordSet. Every refusal or read failure is still an HTTP 200 XML answer with Status
 * code 1, so the caller must read the outcome from the Status element.
 */
#include "suite/portal/PortalService.h"

#include <filesystem>

#include "platform/core/SysUtils.h"
#include "platform/data/DbEngine.h"
#include "platform/xml/XmlDom.h"
#include "runtime/LibXml.h"
#include "suite/db/CompanyDatabase.h"

namespace suite::portal {

namespace {

const char* const Declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";

os::THttpAnswer Refusal(const std::string& reason)
{
    return {200, "text/xml; charset=UTF-8",
            std::string(Declaration) + "<Response><Status code=\"1\" Description=\"" + XmlAttribute(reason) +
                "\"/></Response>"};
}

std::string Attribute(const xml::TDomDocument& doc, const char* path, const char* name)
{
    std::string value;
    // A missing node gives an empty text, which the company checks in Answer then handle.
    if (const xml::TDomNode node = doc.DocumentNode().SelectNode(path); node.Valid()) node.GetAttribute(name, value);
    return value;
}

} // namespace

os::THttpAnswer Answer(const std::string& dataFolder, const os::THttpRequest& request)
{
    if (request.Action != "PORTAL.getAllUser") return Refusal("Unknown method '" + request.Action + "'");
    xml::TDomDocument doc;
    if (!doc.LoadText(request.Body) || !doc.Root().Valid() || doc.Root().Name() != "Request")
        return Refusal("The request is no XML Request");
    const std::string company = Attribute(doc, "/Request/Access/Organization", "name");
    const std::string file = db::CompanyDatabaseFile(dataFolder, company);
    std::error_code ec;
    // The name check comes first, so a name it rejects never reaches the file system; the
    // error_code form of is_regular_file reports a failure as false instead of throwing.
    if (!db::IsValidDatabaseName(company) || !std::filesystem::is_regular_file(file, ec))
        return Refusal("Unknown company '" + company + "'");
    TQueryLimits limits;
    // A read lists at most MaxUsers rows, may take at most five seconds, and opens the database
    // with Mode=Read.
    limits.MaxRows = MaxUsers;
    limits.TimeLimit = std::chrono::milliseconds(5000);
    TDbResult users;
    try {
        // A NULL DISABLED counts as enabled, so only 'Y' hides a user; rows come in USER_ID order.
        users = OpenDbEngine(db::ConnectionStringFor(file) + ";Mode=Read")
                    ->ExecuteSelect("SELECT USER_ID, USER_NAME FROM PORTAL_USER WHERE COALESCE(DISABLED, 'N') <> 'Y' "
                                    "ORDER BY USER_ID",
                                    {}, limits);
    } catch (const std::exception& e) {
        // The engine's own message goes into the Description, escaped by Refusal.
        return Refusal("The portal users of '" + company + "' cannot be read: " + e.what());
    }
    std::string records;
    for (const auto& row : users.Rows)
        records += "<Record><Field name=\"Id\" value=\"" + XmlAttribute(VarToStr(row[0])) +
                   "\"/><Field name=\"Name\" value=\"" + XmlAttribute(VarToStr(row[1])) + "\"/></Record>";
    return {200, "text/xml; charset=UTF-8",
            std::string(Declaration) + "<Response><Status code=\"0\" Description=\"\"/><RecordSet>" + records +
                "</RecordSet></Response>"};
}

} // namespace suite::portal

// Condition schemes of the exchange-rate adjustment window end to end: a
// script saves, replaces, renames, reopens and deletes schemes through the
// window's scheme panel and save dialog, with the application server in the
// host's process and behind the daemon; the server's SCHEMES table holds
// what the list shows, for its user only.
#include <gtest/gtest.h>

#include "AdjustmentSite.h"
#include "platform/core/SysUtils.h"
#include "suite/appserver/SystemDb.h"

namespace {

using namespace adjustmenttest;

class AdjustmentSchemeTest : public ::testing::TestWithParam<TServerKind> {};

json Items() { return {{"cmd", "get"}, {"control", "lstCondition"}, {"property", "Items"}}; }
json Select(int index) { return {{"cmd", "set"}, {"control", "lstCondition"}, {"property", "ItemIndex"}, {"value", index}}; }
json Rename(int index, const std::string& name)
{
    return {{"cmd", "set"}, {"control", "lstCondition"}, {"item", index}, {"value", name}};
}
json AnswerButton(const char* button) { return {{"cmd", "answer"}, {"button", button}}; }
// The save dialog answered with the name typed and OK clicked.
json SaveAs(const std::string& name)
{
    return {{"cmd", "answer"}, {"value", {{"set", {{"edConName", name}}}, {"click", "btnOk"}}}};
}

// The list's captions each time the script read them, and the dialogs'
// codes or texts, in order.
std::vector<std::string> Steps(const std::vector<json>& events)
{
    std::vector<std::string> steps;
    for (const json& e : events) {
        if (!e.is_object()) continue;
        const std::string kind = e.value("event", "");
        if (kind == "value" && e.value("property", "") == "Items") {
            std::string list;
            for (const json& caption : e["value"]) list += (list.empty() ? "" : ",") + caption.get<std::string>();
            steps.push_back("list " + list);
        } else if (kind == "value") {
            steps.push_back("value " + e["value"].get<std::string>());
        } else if (kind == "dialog") {
            steps.push_back("dialog " + (e.value("code", "").empty() ? e.value("text", "") : e.value("code", "")));
        } else if (kind == "window") {
            steps.push_back("window " + e.value("name", "") + " " + e.value("answer", ""));
        } else if (kind == "error") {
            steps.push_back("error " + e.value("message", ""));
        }
    }
    return steps;
}

std::vector<TSchemeRecord> Schemes(const TSite& site, const std::string& user)
{
    return TSystemDb(site.Dir.Path() + "data/system.db").Schemes(user, "QTVB58");
}

TEST_P(AdjustmentSchemeTest, SaveReplaceRenameReopenAndDelete)
{
    const TSite site(GetParam());
    const std::string user = GetParam() == TServerKind::Socket ? "alice" : "ADMIN";
    const json create = {{"cmd", "create"}, {"params", {user, "DEMO", "DEMO", 0, "x"}}};
    std::vector<json> script = {create, Cmd("show")};
    auto add = [&script](const std::vector<json>& more) { script.insert(script.end(), more.begin(), more.end()); };
    add(ChangeDate("2026/11/15"));
    add({SaveAs("A"), Click("btnInsert"), Items()});
    // The same name again: Cancel to the replace question keeps the dialog,
    // which the script then leaves; OK replaces the stored scheme.
    add(ChangeDate("2026/11/20"));
    add({SaveAs("A"), AnswerButton("Cancel"), Click("btnInsert"), Items()});
    add({SaveAs("A"), AnswerButton("OK"), Click("btnInsert"), Items()});
    add({Rename(0, "月底"), Items()});
    add(ChangeDate("2026/11/15"));
    add({Select(0), Click("btnOpen"), GetText("me01")});
    add({SaveAs("B"), Click("btnInsert"), Items()});
    add({Select(0), AnswerButton("Yes"), Click("btnDelete"), Items(), Cmd("free")});
    int exitCode = -1;
    const std::vector<json> events = site.RunScript(script, &exitCode);
    EXPECT_EQ(0, exitCode) << site.Errors();
    const std::string replace = "dialog 此方案名已存在！是否将原来的方案替换为此方案?";
    const std::string deleteB = "dialog 确实要删除此方案吗？B";
    std::vector<std::string> steps = Steps(events);
    for (std::string& s : steps) s = Trim(s);
    EXPECT_EQ((std::vector<std::string>{
                  "window frmGeneCondition {\"click\":\"btnOk\",\"set\":{\"edConName\":\"A\"}}", "list A",
                  replace, "window frmGeneCondition {\"click\":\"btnOk\",\"set\":{\"edConName\":\"A\"}}", "list A",
                  replace, "window frmGeneCondition {\"click\":\"btnOk\",\"set\":{\"edConName\":\"A\"}}", "list A",
                  "list 月底", "value 2026/11/20",
                  "window frmGeneCondition {\"click\":\"btnOk\",\"set\":{\"edConName\":\"B\"}}", "list B,月底",
                  deleteB, "list 月底"}),
              steps)
        << site.Errors();

    const std::vector<TSchemeRecord> stored = Schemes(site, user);
    ASSERT_EQ(1u, stored.size());
    EXPECT_EQ("月底", stored[0].Name);
    EXPECT_EQ("20261120\r\n", stored[0].Values.substr(stored[0].Values.size() - 10)) << stored[0].Values;
    EXPECT_NE(std::string::npos, stored[0].Fields.find("me01.text;")) << stored[0].Fields;

    // Another user sees none of them.
    if (GetParam() == TServerKind::InProcess) {
        const json other = {{"cmd", "create"}, {"params", {"U02", "DEMO", "DEMO", 0, "x"}}};
        EXPECT_EQ((std::vector<std::string>{"list "}), Steps(site.RunScript({other, Cmd("show"), Items(), Cmd("free")})))
            << site.Errors();
    }
}

INSTANTIATE_TEST_SUITE_P(Servers, AdjustmentSchemeTest, ::testing::Values(TServerKind::InProcess, TServerKind::Socket),
                         [](const auto& info) { return info.param == TServerKind::InProcess ? "InProcess" : "Socket"; });

} // namespace

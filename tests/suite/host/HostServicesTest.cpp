// The host's message catalogue and its counter and validator services,
// against a real in-process application server and a SQLite company
// database made by the real migrations.
#include <gtest/gtest.h>

#include <filesystem>

#include "HostFixture.h"
#include "platform/core/Exceptions.h"
#include "platform/core/SysUtils.h"
#include "suite/host/HostMessages.h"

namespace {

using hosttest::HostFixture;

// Every coded message the module raises, with the number of arguments its
// callers pass (ShowMessages pads the arguments to ten, ShowMessageCode
// passes exactly these).
struct TModuleCode {
    // The code as written in the catalogue, kind and number joined by a semicolon.
    const char* Code;
    // Must equal the number of placeholders in that code's text in every language.
    int Arguments;
};
// Compared, once sorted, with the whole catalogue, so each language file must hold exactly these
// codes and no others.
const TModuleCode ModuleCodes[] = {
    {"B;200319", 0}, {"E;000003", 1}, {"E;000005", 2}, {"E;000006", 0}, {"E;000013", 1}, {"E;000015", 0},
    {"E;000016", 0}, {"E;000030", 1}, {"E;000036", 0}, {"E;000037", 1}, {"E;000038", 0}, {"E;100006", 1},
    {"E;100082", 2}, {"E;100203", 1}, {"E;100453", 0}, {"E;200589", 0}, {"E;200590", 0}, {"I;000003", 0}, {"I;000004", 1},
    {"I;000009", 0}, {"I;000010", 0}, {"I;000011", 0}, {"R;200235", 0}, {"W;000002", 3}, {"W;000003", 3},
    {"W;000014", 0},
    // The server library's refusals and report lines.
    {"E;200601", 1}, {"E;200602", 1}, {"E;200603", 0}, {"E;200604", 2}, {"E;200605", 2}, {"E;200606", 2},
    {"E;200607", 1}, {"E;200608", 1}, {"E;200609", 4}, {"E;200610", 1}, {"E;200611", 0}, {"E;200612", 1},
    {"E;200613", 1}, {"E;200615", 1}, {"I;200621", 5}, {"I;200622", 5}, {"I;200623", 1}, {"I;200624", 2},
    {"I;200625", 10}, {"I;200626", 2}, {"I;200627", 2},
};

// "E;000038" gives "E". A code without a semicolon is returned whole, because find yields npos.
std::string KindOf(const std::string& code) { return code.substr(0, code.find(';')); }
// "E;000038" gives "000038". Without a semicolon, npos + 1 wraps to 0 and the whole code is
// returned.
std::string NumberOf(const std::string& code) { return code.substr(code.find(';') + 1); }

// For each language the catalogue must load without error, contain every module code with
// non-blank text, and have as many placeholders as the callers pass. Its code list must then equal
// this table exactly.
TEST(MessageCatalogue, EveryLanguageHasATextForEveryCodeWithMatchingPlaceholders)
{
    for (const char* language : {"CHS", "CHT", "ENG"}) {
        SCOPED_TRACE(language);
        TMessageCatalogue catalogue;
        catalogue.Load(HOST_MESSAGES_DIR, language);
        // A load error would make every later lookup a fallback text, so the language is abandoned
        // at once.
        ASSERT_EQ("", catalogue.LoadError());
        std::vector<std::string> expected;
        for (const TModuleCode& c : ModuleCodes) {
            SCOPED_TRACE(c.Code);
            expected.push_back(c.Code);
            ASSERT_TRUE(catalogue.Contains(c.Code));
            const std::string text = catalogue.Text(KindOf(c.Code), NumberOf(c.Code));
            EXPECT_FALSE(Trim(text).empty());
            EXPECT_EQ(c.Arguments, CountPlaceholders(text));
            // Formatting as the forms do cannot fail: with the arguments a
            // caller passes, and with ten padded ones.
            std::vector<Variant> args;
            for (int i = 0; i < c.Arguments; ++i) args.emplace_back("x");
            // Formatting with exactly the caller's arguments must succeed.
            EXPECT_NO_THROW(Format(text, args));
            // Ten empty arguments, the padded form, must also succeed, so surplus arguments are
            // tolerated.
            EXPECT_NO_THROW(Format(text, std::vector<Variant>(10, Variant(std::string()))));
        }
        // Codes() is compared as a sorted list, so the catalogue is expected to return its codes
        // in sorted order.
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(expected, catalogue.Codes()) << "no code without a caller, none missing";
    }
}

// The kind is trimmed and upper-cased. A numeric number loses its minus sign and is zero-padded to
// six digits: "i" with "-000004" gives "I;000004", and " W " with "14" gives "W;000014". A
// non-numeric or seven-digit number is kept as given.
TEST(MessageCatalogue, CodesAreNormalisedAndTheLanguageFollowsTheCodePage)
{
    const std::vector<std::tuple<std::string, std::string, std::string>> codes = {
        {"E", "000038", "E;000038"}, {"i", "-000004", "I;000004"}, {" W ", "14", "W;000014"},
        {"E", "-1", "E;000001"},     {"R", "200235", "R;200235"},  {"X", "abc", "X;abc"},
        {"E", "1234567", "E;1234567"},
    };
    for (const auto& [kind, number, code] : codes) EXPECT_EQ(code, TMessageCatalogue::NormalizeCode(kind, number));
    // Code page 936 selects CHS and 950 selects CHT. Any other page, the empty one included, falls
    // back to ENG.
    EXPECT_EQ("CHS", TMessageCatalogue::LanguageForCodePage("936"));
    EXPECT_EQ("CHT", TMessageCatalogue::LanguageForCodePage("950"));
    EXPECT_EQ("ENG", TMessageCatalogue::LanguageForCodePage("437"));
    EXPECT_EQ("ENG", TMessageCatalogue::LanguageForCodePage(""));
}

// A code the catalogue lacks yields a text naming the normalised code. The kind "%s%d" comes out
// as "%S%D;000007": it has no placeholders, and its percent signs survive formatting with no
// arguments.
TEST(MessageCatalogue, AnUnknownCodeGivesAFallbackNamingItThatFormatsSafely)
{
    TMessageCatalogue catalogue;
    catalogue.Load(HOST_MESSAGES_DIR, "ENG");
    const std::string text = catalogue.Text("E", "999999");
    EXPECT_NE(std::string::npos, text.find("E;999999"));
    const std::string odd = catalogue.Text("%s%d", "7");
    EXPECT_EQ(0, CountPlaceholders(odd));
    EXPECT_NE(std::string::npos, Format(odd, {}).find("%S%D;000007"));
}

// Each malformed file must leave LoadError set and the catalogue holding no codes at all, so
// nothing is half loaded.
TEST(MessageCatalogue, ABrokenOrMissingFileLeavesItEmptyWithTheReason)
{
    testsupport::TempDir dir;
    // "E;000001" and "E;1" both normalise to E;000001, so the third file is a duplicate only after
    // normalisation.
    const std::vector<std::pair<std::string, std::string>> files = {
        {"no equals sign", "E;000001 text\n"},
        {"no kind separator", "E000001=text\n"},
        {"a code twice", "E;000001=a\nE;1=b\n"},
    };
    for (const auto& [name, content] : files) {
        SCOPED_TRACE(name);
        testsupport::WriteFile(dir.File("ENG.txt"), content);
        TMessageCatalogue catalogue;
        catalogue.Load(dir.Path(), "ENG");
        EXPECT_NE("", catalogue.LoadError());
        EXPECT_TRUE(catalogue.Codes().empty());
    }
    TMessageCatalogue missing;
    // A missing file is reported by its name (CHS.txt). Lookups still answer with the fallback,
    // which normalises "38" to E;000038.
    missing.Load(dir.Path() + "nowhere", "CHS");
    EXPECT_NE(std::string::npos, missing.LoadError().find("CHS.txt"));
    EXPECT_NE(std::string::npos, missing.Text("E", "38").find("E;000038"));

    // Exercises a byte-order mark, a '#' comment line, a blank line and CRLF endings. The text
    // holds an escaped \n, which must become a real newline, while "%%" is kept as written.
    testsupport::WriteFile(dir.File("ENG.txt"), "\xEF\xBB\xBF# note\r\n\r\nE;000001=line one\\nline two 100%%\r\n");
    TMessageCatalogue good;
    good.Load(dir.Path(), "ENG");
    EXPECT_EQ("", good.LoadError());
    EXPECT_EQ("line one\nline two 100%%", good.Text("E", "1"));
}

// A %s matches any run of characters, including an empty one, and %% matches a single %. In
// "ab%sba" against "aba", the prefix "ab" and the suffix "ba" would have to overlap, so there is
// no match.
TEST(MessageCatalogue, ADialogTextIsMatchedToTheTemplateItCameFrom)
{
    const std::vector<std::tuple<std::string, std::string, bool>> cases = {
        {"No placeholder.", "No placeholder.", true},
        {"No placeholder.", "No placeholder!", false},
        {"%s must be greater than zero.", "Rate must be greater than zero.", true},
        {"%s must be greater than zero.", " must be greater than zero.", true},
        {"%s must not be earlier than %s.", "End must not be earlier than Start.", true},
        {"%s must not be earlier than %s.", "End must be earlier than Start.", false},
        {"Job: %s", "Job: 2024", true},
        {"Job: %s", "Jobs: 2024", false},
        {"100%% done %s", "100% done now", true},
        {"ab%sba", "aba", false},
    };
    for (const auto& [templ, text, matches] : cases) EXPECT_EQ(matches, MatchesTemplate(templ, text)) << templ << " / " << text;
}

class ManagerTest : public HostFixture {
protected:
    // Sets the interface code page to 950, so the manager's default language is CHT.
    std::string ClientIniExtra() const override { return "[CodePage]\nUICodePage=950\n"; }
};

TEST_F(ManagerTest, GetMessageAnswersInTheInterfaceLanguageAndRemembersTheCodeForTheDialog)
{
    // The empty language makes the manager choose one from the code page: CHT here.
    Manager->SetCatalogue(HOST_MESSAGES_DIR, "");
    const Variant manager{IAutoObjectPtr(Manager)};
    const std::string text = OleInvoke(manager, "GetMessage", {Variant("W"), Variant("000003")}).AsString();
    TMessageCatalogue cht;
    cht.Load(HOST_MESSAGES_DIR, "CHT");
    EXPECT_EQ(cht.Text("W", "000003"), text);
    // A second look-up made after W;000003. The formatted W;000003 text must still be traced back
    // to W;000003, not to this newer one.
    OleInvoke(manager, "GetMessage", {Variant("I"), Variant("-000004")});
    const std::string shown = Format(text, {Variant("匯率"), Variant("3"), Variant("2")});
    EXPECT_EQ("W;000003", Manager->TakeMessageCode(shown)) << "the newest look-up that fits wins";
    EXPECT_EQ("", Manager->TakeMessageCode(shown)) << "look-ups are used once";
    // This look-up's text does not fit the module's own dialog text, so nothing is returned for
    // it.
    OleInvoke(manager, "GetMessage", {Variant("E"), Variant("000038")});
    EXPECT_EQ("", Manager->TakeMessageCode("a dialog of the module's own"));
}

TEST_F(ManagerTest, PropertiesServicesHelpAndFileList)
{
    const Variant manager{IAutoObjectPtr(Manager)};
    EXPECT_EQ(0, OleGetProperty(manager, "VersionType").AsInteger());
    EXPECT_EQ(3, OleGetProperty(manager, "ProductID").AsInteger());
    // Each service is reached both as a method and as a property, and both must give the same
    // object.
    for (const char* name : {"Com_Counter", "Com_Validator", "Com_F2Window"}) {
        SCOPED_TRACE(name);
        const Variant a = OleInvoke(manager, name), b = OleGetProperty(manager, name);
        EXPECT_TRUE(VarToAutoObject(a) != nullptr);
        EXPECT_EQ(VarToAutoObject(a), VarToAutoObject(b));
    }

    std::vector<std::pair<std::string, std::string>> heard;
    // CallHelp takes a single array argument. The pair must reach both the installed handler and
    // the manager's own record of help calls.
    Manager->SetHelpHandler([&](const std::string& s, const std::string& t) { heard.emplace_back(s, t); });
    OleInvoke(manager, "CallHelp", {VarArrayOf({Variant("XYZ"), Variant("13120000")})});
    const std::vector<std::pair<std::string, std::string>> expected = {{"XYZ", "13120000"}};
    EXPECT_EQ(expected, heard);
    EXPECT_EQ(expected, Manager->HelpCalls());

    // The file is stored in upper case and asked for in lower case, so the name look-up ignores
    // case.
    testsupport::WriteFile(Install() + "S_PKG/QTVB58S.so", "library");
    const std::string list = OleInvoke(manager, "GetFileList", {VarArrayOf({Variant("qtvb58s.so")})}).AsString();
    EXPECT_NE(std::string::npos, list.find("<Path>" + Install() + "S_PKG/QTVB58S.so</Path>")) << list;
    // The list starts with a non-empty <Modify> element, followed by the <Path> element with the
    // file's absolute path.
    EXPECT_EQ(0u, list.find("<Modify>"));
    EXPECT_EQ(std::string::npos, list.find("<Modify></Modify>"));
    // An unknown name and an empty name both give an empty list rather than an error.
    EXPECT_EQ("", OleInvoke(manager, "GetFileList", {VarArrayOf({Variant("nothere.so")})}).AsString());
    EXPECT_EQ("", OleInvoke(manager, "GetFileList", {VarArrayOf({Variant("")})}).AsString());
}

TEST_F(ManagerTest, FileListNamesTheConfiguredMasterFolder)
{
    const Variant manager{IAutoObjectPtr(Manager)};
    testsupport::WriteFile(Install() + "S_PKG/XYZR01S.so", "local library");
    testsupport::WriteFile(Install() + "master/XYZR01S.so", "master library");
    const std::pair<std::string, std::string> cases[] = {
        {"master", Install() + "master/XYZR01S.so"},
        {Install() + "master/", Install() + "master/XYZR01S.so"},
        {"file://" + Install() + "master", "file://" + Install() + "master/XYZR01S.so"},
    };
    for (const auto& [setting, path] : cases) {
        // OrvaneS.ini is rewritten for each case, so each call sees only that case's MasterPath.
        testsupport::WriteFile(Install() + "OrvaneS.ini", "[DBE Setting]\nMainDBType=SQLITE\nMainDBName=data\n"
                                                          "[Update]\nMasterPath=" + setting + "\n");
        const std::string list = OleInvoke(manager, "GetFileList", {VarArrayOf({Variant("xyzr01s.so")})}).AsString();
        EXPECT_NE(std::string::npos, list.find("</Modify><Path>" + path + "</Path>")) << setting << ": " << list;
    }
    std::filesystem::remove(Install() + "master/XYZR01S.so");
    EXPECT_EQ("", OleInvoke(manager, "GetFileList", {VarArrayOf({Variant("xyzr01s.so")})}).AsString())
        << "a master folder without the file publishes nothing, even when a library folder holds it";
}

// The first dimension runs 0..1 (parameter name, then value), and the second holds one entry per
// parameter: KVT002, Sys001 and Sys002 here, so its high bound is 2.
TEST_F(HostFixture, GetSysInfoGivesTheCompanysParametersAsATwoDimensionalArray)
{
    const Variant counter = Service("Com_Counter");
    std::vector<Variant> args = {Variant("DEMO")};
    const Variant info = OleInvoke(counter, "GetSysInfo", args);
    ASSERT_EQ(2, VarArrayDimCount(info));
    EXPECT_EQ(0, VarArrayLowBound(info, 1));
    EXPECT_EQ(1, VarArrayHighBound(info, 1));
    ASSERT_EQ(2, VarArrayHighBound(info, 2));
    EXPECT_EQ("KVT002", info(0, 0).AsString());
    EXPECT_EQ("DEMO 演示公司", info(1, 0).AsString());
    EXPECT_EQ("Sys001", info(0, 1).AsString());
    EXPECT_EQ("4", info(1, 1).AsString());
    EXPECT_EQ("Sys002", info(0, 2).AsString());
    EXPECT_EQ("-", info(1, 2).AsString());

    // O'NEIL has only one entry, whose value is ".". An unknown company gives an empty variant
    // rather than an empty array.
    args = {Variant("O'NEIL")};
    const Variant quoted = OleInvoke(counter, "GetSysInfo", args);
    ASSERT_EQ(0, VarArrayHighBound(quoted, 2)) << "a quote in the company code is a character, not SQL";
    EXPECT_EQ(".", quoted(1, 0).AsString());
    args = {Variant("NOBODY")};
    EXPECT_TRUE(OleInvoke(counter, "GetSysInfo", args).IsEmpty());
}

TEST_F(HostFixture, GetCounterForwardsNamedCallsToTheServer)
{
    const Variant counter = Service("Com_Counter");
    // The arguments are the call name, that call's parameters (a query and its field name), and
    // the context of company and database.
    std::vector<Variant> args = {Variant("SIMPLESQL"),
                                 VarArrayOf({Variant("SELECT MF001 FROM $$CMSMF ORDER BY MF001"), Variant("MF001")}),
                                 VarArrayOf({Variant("DEMO"), Variant("DEMO")})};
    const Variant rows = OleInvoke(counter, "GetCounter", args);
    ASSERT_TRUE(VarIsArray(rows));
    // A high bound of 1 means two rows; ordered by MF001, USD is the second.
    EXPECT_EQ(1, VarArrayHighBound(rows, 1));
    EXPECT_EQ("USD", rows[1][0].AsString());

    // Without a context the session's company and database are used.
    args = {Variant("ResultConnectString"), VarArrayOf({Variant("")})};
    EXPECT_NE(std::string::npos, OleInvoke(counter, "GetCounter", args).AsString().find("DEMO.db"));

    // An unknown call name must surface as an EPlatformError whose message names the call.
    args = {Variant("NOSUCHCALL"), VarArrayOf({Variant("")}), VarArrayOf({Variant("DEMO"), Variant("DEMO")})};
    try {
        OleInvoke(counter, "GetCounter", args);
        ADD_FAILURE() << "an unknown call must raise";
    } catch (const EPlatformError& e) {
        EXPECT_NE(std::string::npos, std::string(e.what()).find("NOSUCHCALL"));
    }
}

// CheckValue / QueryData with (table, kind, database, params, result).
struct ValidatorCall {
    // The method's boolean return value.
    bool Found;
    // The fifth argument as it stands after the call, where the validator leaves its answer.
    Variant Result;
};

class ValidatorTest : public HostFixture {
protected:
    ValidatorCall Call(const char* method, const std::string& table, const std::string& kind, const Variant& params,
                       const std::string& database = "DEMO")
    {
        // The fifth argument starts empty and is read back from the vector after the call, so
        // OleInvoke must write results back into args.
        std::vector<Variant> args = {Variant(table), Variant(kind), Variant(database), params, Variant()};
        const bool found = OleInvoke(Service("Com_Validator"), method, args).AsBoolean();
        return {found, args[4]};
    }
};

TEST_F(ValidatorTest, ProgramRecordsGiveNameLogFlagDirectRunFlagAndEnglishName)
{
    // Kind 01 on ADMMB answers with eight entries (0..7). Entry 0 holds the name, 4 a Y/N flag and
    // 7 the English name.
    ValidatorCall r = Call("CheckValue", "ADMMB", "01", VarArrayOf({Variant("QTVB58")}));
    ASSERT_TRUE(r.Found);
    ASSERT_EQ(7, VarArrayHighBound(r.Result, 1));
    EXPECT_EQ("汇差调整", r.Result[0].AsString());
    EXPECT_EQ("Y", r.Result[4].AsString());
    EXPECT_EQ("Exchange adjustment", r.Result[7].AsString());

    r = Call("CheckValue", "admmb", "11", VarArrayOf({Variant("xyzr01")}));
    ASSERT_TRUE(r.Found) << "table and program ID without regard to case";
    EXPECT_EQ("Y", r.Result[3].AsString());

    // An unknown program, a quote-laden key and an empty key are all not found, and the result is
    // left empty.
    for (const Variant& key : {Variant("NOPROG"), Variant("x' OR '1'='1"), Variant("")}) {
        r = Call("CheckValue", "ADMMB", "01", VarArrayOf({key}));
        EXPECT_FALSE(r.Found) << key.AsString();
        EXPECT_TRUE(r.Result.IsEmpty());
    }
}

TEST_F(ValidatorTest, UsersAreCheckedByCodeAndQueriedWithoutDisabledOnes)
{
    ValidatorCall r = Call("CheckValue", "KVTMA", "01", VarArrayOf({Variant("U02")}));
    ASSERT_TRUE(r.Found);
    EXPECT_EQ("U02", r.Result[0].AsString());
    EXPECT_EQ("O'Neil", r.Result[1].AsString());
    // CheckValue finds disabled users too; only the query below leaves them out.
    EXPECT_TRUE(Call("CheckValue", "KVTMA", "01", VarArrayOf({Variant("U09")})).Found) << "a disabled user exists";

    // An empty key lists every user except disabled ones: ADMIN, U01 and U02, each as code, name,
    // mobile and e-mail.
    r = Call("QueryData", "KVTMA", "04", VarArrayOf({Variant("")}));
    ASSERT_TRUE(r.Found);
    std::vector<std::string> users;
    for (int i = 0; i <= VarArrayHighBound(r.Result, 1); ++i) {
        EXPECT_EQ(3, VarArrayHighBound(r.Result[i], 1)) << "code, name, mobile, e-mail";
        users.push_back(r.Result[i][0].AsString());
    }
    EXPECT_EQ((std::vector<std::string>{"ADMIN", "U01", "U02"}), users);
    // A plain string key works like a one-element array and selects that user only.
    r = Call("QueryData", "KVTMA", "04", Variant("U01"));
    ASSERT_TRUE(r.Found) << "a plain key instead of an array";
    EXPECT_EQ("u01@example.com", r.Result[0][3].AsString());
}

TEST_F(ValidatorTest, SchemeNamesAreCheckedOnTheServer)
{
    // No scheme exists yet, so the same key must fail before the insert and succeed after it.
    EXPECT_FALSE(Call("CheckValue", "GENES", "01", VarArrayOf({Variant("月底"), Variant("U01"), Variant("QTVB58")})).Found);
    const Variant app = Manager->Context().Server.AppServer();
    const std::string reply =
        OleInvoke(app, "InsertConTable",
                  {VarArrayOf({Variant("月底"), Variant("U01"), Variant("20240131"), Variant("QTVB58"),
                               Variant("edPrintDate.Text;"), Variant("2024/01/31\r\n"), Variant(false)})})
            .AsString();
    // InsertConTable answers with an empty string on success.
    ASSERT_EQ("", reply);
    ValidatorCall r = Call("CheckValue", "GENES", "01", VarArrayOf({Variant("月底"), Variant("U01"), Variant("QTVB58")}));
    ASSERT_TRUE(r.Found);
    EXPECT_EQ("月底", r.Result[0].AsString());
    EXPECT_EQ("20240131", r.Result[3].AsString());
    // A scheme is keyed by name, user and program. Another user, or a name that is only a prefix
    // ("月" for "月底"), does not find it.
    EXPECT_FALSE(Call("CheckValue", "GENES", "01", VarArrayOf({Variant("月底"), Variant("U02"), Variant("QTVB58")})).Found);
    EXPECT_FALSE(Call("CheckValue", "GENES", "01", VarArrayOf({Variant("月"), Variant("U01"), Variant("QTVB58")})).Found);
    // An empty name on QueryData matches this user's schemes for the program.
    EXPECT_TRUE(Call("QueryData", "GENES", "01", VarArrayOf({Variant(""), Variant("U01"), Variant("QTVB58")})).Found);
}

TEST_F(ValidatorTest, PropertiesAreKeptAndAnUnknownTableRaises)
{
    const Variant validator = Service("Com_Validator");
    OleSetProperty(validator, "ProductID", Variant(7));
    // The value with \x03 separators must round-trip unchanged; the validator stores it as given.
    OleSetProperty(validator, "BaseLimited", Variant(std::string("A\x03" "1\x03" "x\x03")));
    EXPECT_EQ(7, OleGetProperty(validator, "ProductID").AsInteger());
    EXPECT_EQ(std::string("A\x03" "1\x03" "x\x03"), OleGetProperty(validator, "BaseLimited").AsString());
    // An unknown table name makes the call raise instead of returning false.
    EXPECT_THROW(Call("CheckValue", "NOTABLE", "01", VarArrayOf({Variant("x")})), EOleError);
}

class UnreachableServerTest : public HostFixture {
protected:
    // No extra client settings; SetUp writes the whole client configuration itself.
    std::string ClientIniExtra() const override { return ""; }
    void SetUp() override
    {
        HostFixture::SetUp();
        // Written after the base SetUp, so it replaces the fixture's client file. It points at
        // port 1 on localhost, where nothing listens.
        testsupport::WriteFile(Install() + "OrvaneC.ini", "[Server Information]\nComputerName=localhost\nServerPort=1\n");
    }
};

TEST_F(UnreachableServerTest, ServiceCallsRaiseAndTheNextCallTriesAgain)
{
    std::vector<Variant> args = {Variant("DEMO")};
    // The failed connection must raise. The test expects the next call to read OrvaneC.ini again
    // and reconnect rather than reuse the failure.
    EXPECT_THROW(OleInvoke(Service("Com_Counter"), "GetSysInfo", args), EOleError);
    // Without ServerPort the default port is used, where the fixture's in-process server listens.
    testsupport::WriteFile(Install() + "OrvaneC.ini", "[Server Information]\nComputerName=127.0.0.1\n");
    args = {Variant("DEMO")};
    EXPECT_TRUE(VarIsArray(OleInvoke(Service("Com_Counter"), "GetSysInfo", args)));
}

} // namespace

/*
 * Tests message dialogs built by MessageDlg and CreateMessageDialog, mostly with a TDialogRecorder
 * standing in for the dialog service. The recorder records each shown dialog's caption, text,
 * type, button names, answer and result instead of running it. The recorder answers with the
 * button named by Answer, and that answer is used by the next dialog only. A dialog left
 * unanswered returns the result of the button Escape would press. Later tests measure the label's
 * wrapped text in its own font, run the real modal path through ModalDriver, and check that a
 * recorder puts back the service it replaced.
 */
#include <gtest/gtest.h>

#include <memory>

#include "UiTestSupport.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/StdCtrls.h"
#include "platform/ui/internal/GraphicsQt.h"

namespace {

using Names = std::vector<std::string>;

TEST(MessageDialog, RecorderCapturesDialogAndAnswersWithChosenButton)
{
    TDialogRecorder dialogs;
    dialogs.Answer("No");
    EXPECT_EQ(MessageDlg("保存修改吗?", mtConfirmation, mbYesNoCancel), mrNo);
    // The "No" answer was used by the first dialog, so this one goes unanswered. OK is its only
    // button, so the record's answer is "OK" and the result is mrOk.
    EXPECT_EQ(MessageDlg("Done", mtInformation, MsgDlgButton(mbOK)), mrOk); // unanswered: Escape's button
    dialogs.Answer("YesToAll");
    EXPECT_EQ(MessageDlg("Overwrite?", mtWarning,
                         MsgDlgButtons({mbYes, mbNo, mbAll, mbNoToAll, mbYesToAll, mbHelp})),
              mrYesToAll);

    const auto& r = dialogs.Records();
    ASSERT_EQ(r.size(), 3u);
    EXPECT_EQ(r[0].Caption, "Confirm");
    EXPECT_EQ(r[0].Text, "保存修改吗?");
    EXPECT_EQ(r[0].Type, mtConfirmation);
    // Buttons are recorded by name, not by caption.
    EXPECT_EQ(r[0].Buttons, (Names{"Yes", "No", "Cancel"}));
    EXPECT_EQ(r[0].Answer, "No");
    EXPECT_EQ(r[1].Caption, "Information");
    EXPECT_EQ(r[1].Answer, "OK");
    EXPECT_EQ(r[2].Caption, "Warning");
    EXPECT_EQ(r[2].Buttons, (Names{"Yes", "No", "All", "NoToAll", "YesToAll", "Help"}));
    EXPECT_EQ(r[2].Result, mrYesToAll);
}

TEST(MessageDialog, CaptionsResultsAndEscapeButtonPerType)
{
    // In these cases Escape picks Cancel if present, else No, else OK. Abort, Retry and Ignore
    // give no Escape button, so the result is mrNone.
    const struct {
        TMsgDlgType Type;
        TMsgDlgButtons Buttons;
        const char* Caption;
        TModalResult Unanswered;
    } cases[] = {
        {mtWarning, mbYesNoCancel, "Warning", mrCancel},
        {mtError, MsgDlgButtons({mbYes, mbNo}), "Error", mrNo},
        {mtInformation, MsgDlgButton(mbOK), "Information", mrOk},
        {mtConfirmation, mbAbortRetryIgnore, "Confirm", mrNone}, // no button answers Escape
        {mtCustom, mbOKCancel, "Orvane", mrCancel},
    };
    for (const auto& c : cases) {
        TDialogRecorder dialogs;
        // A fresh recorder per case keeps each case's record list at exactly one entry.
        EXPECT_EQ(MessageDlg("text", c.Type, c.Buttons), c.Unanswered) << c.Caption;
        ASSERT_EQ(dialogs.Records().size(), 1u);
        EXPECT_EQ(dialogs.Records()[0].Caption, c.Caption);
        EXPECT_EQ(dialogs.Records()[0].Type, c.Type);
    }
    // Pins each button's name and numeric modal result. Help maps to 0.
    const struct {
        TMsgDlgBtn Button;
        const char* Name;
        TModalResult Result;
    } buttons[] = {{mbYes, "Yes", 6},  {mbNo, "No", 7},         {mbOK, "OK", 1},
                   {mbCancel, "Cancel", 2}, {mbAbort, "Abort", 3}, {mbRetry, "Retry", 4},
                   {mbIgnore, "Ignore", 5}, {mbAll, "All", 8},     {mbNoToAll, "NoToAll", 9},
                   {mbYesToAll, "YesToAll", 10}, {mbHelp, "Help", 0}};
    for (const auto& b : buttons) {
        EXPECT_STREQ(MsgDlgButtonName(b.Button), b.Name);
        EXPECT_EQ(MsgDlgButtonResult(b.Button), b.Result) << b.Name;
    }
}

TEST(MessageDialog, SizedFromItsTextInItsOwnFontWithAnIconByType)
{
    const std::string text = "A message long enough to be wrapped over several lines of the dialog, "
                             "with a second sentence that makes sure of it.\r\nAnd a line of its own.";
    std::unique_ptr<TMessageForm> dialog(CreateMessageDialog(text, mtInformation, mbOKCancel));
    auto* label = dynamic_cast<TLabel*>(dialog->FindComponent("Message"));
    auto* icon = dynamic_cast<TControl*>(dialog->FindComponent("Image"));
    auto* ok = dynamic_cast<TControl*>(dialog->FindComponent("OK"));
    ASSERT_TRUE(label && icon && ok);
    // DT_CALCRECT with a zero-height rectangle of the label's width grows the rectangle to the
    // height the wrapped text needs. The label must be at least that tall and placed inside the
    // dialog, between the icon and the buttons.
    auto fits = [&] {
        TCanvas measure;
        measure.SetFont(label->Font());
        TRect need = Rect(0, 0, label->Width(), 0);
        measure.DrawText(text, need, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
        EXPECT_LE(need.Height(), label->Height());
        EXPECT_LE(label->Left() + label->Width(), dialog->Width());
        EXPECT_LE(label->Top() + label->Height(), ok->Top()) << "above the buttons";
        EXPECT_GE(label->Left(), icon->Left() + icon->Width()) << "text beside the icon";
    };
    fits();
    const int height = label->Height();
    // The line height comes from a default TCanvas, so the floor is in the default font rather
    // than the dialog's.
    EXPECT_GT(height, 3 * TCanvas().TextHeight("A")) << "wrapped, and the CR LF breaks a line";

    // A caller's bigger font (as a language setting gives) arranges it again.
    dialog->Font()->SetHeight(-20);
    // No explicit re-layout call is made, so the label has to grow as a result of the font change
    // alone.
    EXPECT_GT(label->Height(), height);
    fits();
    // A family the system does not have is shown in the interface font.
    dialog->Font()->SetName("SimSun");
    // The fallback is checked on the QFont that ToQFont builds, not on the TFont's own name.
    EXPECT_EQ(ToQFont(*dialog->Font()).family().toStdString(), InterfaceFontName);

    std::unique_ptr<TMessageForm> plain(CreateMessageDialog("x", mtCustom, MsgDlgButton(mbOK)));
    EXPECT_EQ(nullptr, plain->FindComponent("Image")) << "no icon for a custom dialog";
}

TEST(MessageDialog, AnswerWithAMissingButtonIsAnError)
{
    TDialogRecorder dialogs;
    dialogs.Answer("Retry");
    // Retry is neither OK nor Cancel, so the answer matches no button and MessageDlg throws
    // instead of returning.
    EXPECT_THROW(MessageDlg("x", mtWarning, mbOKCancel), EInvalidOperation);
}

TEST(MessageDialog, ButtonCaptionsSetByNameBeforeShowing)
{
    TDialogRecorder dialogs;
    std::unique_ptr<TMessageForm> dialog(CreateMessageDialog("继续?", mtConfirmation, MsgDlgButtons({mbYes, mbNo})));
    dynamic_cast<TButton*>(dialog->FindComponent("Yes"))->SetCaption("是(&Y)");
    // SetStrProp sets Caption by name with the same effect as SetCaption; both new captions appear
    // in the record.
    SetStrProp(dialog->FindComponent("No"), "Caption", "否(&N)");
    // The answer is still given by button name, while ButtonCaptions holds the changed text.
    dialogs.Answer("Yes");
    EXPECT_EQ(ShowMessageDialog(*dialog), mrYes);
    ASSERT_EQ(dialogs.Records().size(), 1u);
    EXPECT_EQ(dialogs.Records()[0].ButtonCaptions, (Names{"是(&Y)", "否(&N)"}));
    EXPECT_EQ(dialogs.Records()[0].Text, "继续?");
}

TEST(MessageDialog, DefaultServiceShowsTheDialogModally)
{
    std::string seen;
    // The runner gets the real TMessageForm. It records its class, caption and focused control,
    // then clicks Cancel, whose result MessageDlg returns.
    uitest::ModalDriver driver([&](TForm& modal) {
        seen = modal.ClassName() + ":" + modal.Caption() + ":" + modal.ActiveControl()->Name();
        dynamic_cast<TButton*>(modal.FindComponent("Cancel"))->Click();
    });
    EXPECT_EQ(MessageDlg("Delete?", mtWarning, mbOKCancel), mrCancel);
    EXPECT_EQ(seen, "TMessageForm:Warning:OK"); // OK is the default button
}

TEST(MessageDialog, RecorderRestoresThePreviousService)
{
    int outer = 0;
    // SetDialogService returns the service it replaces. The counting service is installed here and
    // the previous one is restored at the end for later tests.
    const TDialogService previous = SetDialogService([&](TForm&) {
        ++outer;
        return mrIgnore;
    });
    {
        // The recorder takes over inside this block only. Its destructor reinstates the counting
        // service, so outer counts just the one call after the block.
        TDialogRecorder dialogs;
        MessageDlg("inner", mtError, MsgDlgButton(mbOK));
    }
    EXPECT_EQ(MessageDlg("outer", mtError, MsgDlgButton(mbOK)), mrIgnore);
    EXPECT_EQ(outer, 1);
    SetDialogService(previous);
}

} // namespace

/*
 * Builds message dialogs as ordinary forms and shows them through a dialog service that can be
 * replaced. CreateMessageDialog adds an optional TDialogIcon named "Image", a word-wrapped TLabel
 * named "Message" and one TButton for each requested flag, in Buttons-table order. It then calls
 * Arrange, which measures the text and captions to size the form; the form arranges itself again
 * on font changes and each time it becomes visible. ShowMessageDialog hands the form to the
 * function held by Service(), which is DefaultDialogService (ShowModal) until SetDialogService
 * swaps it. TDialogRecorder installs itself there to record each dialog and press a button instead
 * of running a loop.
 */
#include "platform/ui/Dialogs.h"

#include <algorithm>
#include <memory>

#include "platform/core/SysUtils.h"
#include "platform/ui/StdCtrls.h"

namespace {

// One row per TMsgDlgBtn: the component name a caller finds the button by, the caption shown, and
// the modal result the button is given.
struct TButtonInfo {
    const char* Name;
    const char* Caption;
    TModalResult Result;
};

// Indexed directly by TMsgDlgBtn, so the rows must follow the enum from mbYes to mbHelp;
// MsgDlgButtonName, MsgDlgButtonResult and CreateMessageDialog all read Buttons[button] with no
// bounds check.
constexpr TButtonInfo Buttons[] = {
    {"Yes", "&Yes", mrYes},          {"No", "&No", mrNo},
    {"OK", "OK", mrOk},              {"Cancel", "Cancel", mrCancel},
    {"Abort", "&Abort", mrAbort},    {"Retry", "&Retry", mrRetry},
    {"Ignore", "&Ignore", mrIgnore}, {"All", "&All", mrAll},
    {"NoToAll", "N&o to All", mrNoToAll}, {"YesToAll", "Yes to &All", mrYesToAll},
    {"Help", "&Help", mrNone},
};

// Window titles for mtWarning through mtConfirmation. CreateMessageDialog uses Application->Title
// for mtCustom, so this array is never indexed with it.
const char* const Captions[] = {"Warning", "Error", "Information", "Confirm"};

// A dialog's buttons in creation order (left to right in a message dialog).
std::vector<TButton*> DialogButtons(const TForm& form)
{
    std::vector<TButton*> buttons;
    // Walks the components the form owns, not its child controls, so a button is found by
    // ownership whatever its parent is.
    for (int i = 0; i < form.ComponentCount(); ++i)
        if (auto* b = dynamic_cast<TButton*>(form.Components(i))) buttons.push_back(b);
    return buttons;
}

TDialogService& Service()
{
    // Created on first use. SetDialogService assigns into this same object, so every later
    // Service() call sees the replacement.
    static TDialogService service = &DefaultDialogService;
    return service;
}

} // namespace

// button must lie in mbYes..mbHelp because it indexes Buttons directly; mbHelp gives mrNone.
const char* MsgDlgButtonName(TMsgDlgBtn button) { return Buttons[button].Name; }
TModalResult MsgDlgButtonResult(TMsgDlgBtn button) { return Buttons[button].Result; }

const TClassInfo& TMessageForm::StaticClass()
{
    static const TClassInfo info = TClassBuilder<TMessageForm>("TMessageForm", TForm::StaticClass()).Build();
    return info;
}

TMessageForm::TMessageForm(TComponent* AOwner) : TForm(AOwner) {}

std::string TMessageForm::Text() const
{
    // Looked up by component name, so a form with no "Message" label reports empty text instead of
    // failing.
    auto* label = dynamic_cast<TLabel*>(FindComponent("Message"));
    return label ? label->Caption() : std::string();
}

std::vector<std::string> TMessageForm::ButtonNames() const
{
    std::vector<std::string> names;
    for (TButton* b : DialogButtons(*this)) names.push_back(b->Name());
    return names;
}

namespace {

constexpr int Margin = 12, IconSize = 32, ButtonSpacing = 8, MinButtonWidth = 75, ButtonHeight = 25;

// The dialog's icon, drawn by type: a red disc with a cross for errors, a
// yellow one with "!" for warnings, blue ones with "i" or "?".
class TDialogIcon : public TGraphicControl {
public:
    TDialogIcon(TComponent* owner, TMsgDlgType type) : TGraphicControl(owner), FType(type) {}

protected:
    void Paint() override
    {
        TCanvas& c = *Canvas();
        const TColor disc = FType == mtError ? TColor(0x0000C0) : FType == mtWarning ? TColor(0x00C0FF) : TColor(0xC06000);
        c.Pen()->SetColor(clBlack);
        c.Brush()->SetColor(disc);
        c.Brush()->SetStyle(bsSolid);
        c.Ellipse(0, 0, Width(), Height());
        const char* sign = FType == mtError ? "X" : FType == mtWarning ? "!" : FType == mtInformation ? "i" : "?";
        c.Font()->SetHeight(-(Height() * 2 / 3));
        c.Font()->SetStyle(FontStyle(fsBold));
        c.Font()->SetColor(FType == mtWarning ? clBlack : clWhite);
        c.Brush()->SetStyle(bsClear);
        c.TextOut((Width() - c.TextWidth(sign)) / 2, (Height() - c.TextHeight(sign)) / 2, sign);
    }

private:
    TMsgDlgType FType;
};

} // namespace

// Lays out in three steps. The label is measured with wrapping at maxText. The icon and label are
// centred vertically in a body as tall as the taller of the two. The button row sits one Margin
// below the body and is centred. The form's width is the wider of the row and the body, plus two
// margins. Left and Top are kept, so a screen-centred form is centred afterwards by ApplyPosition.
void TMessageForm::Arrange()
{
    auto* label = dynamic_cast<TLabel*>(FindComponent("Message"));
    if (!label) return;
    TControl* icon = dynamic_cast<TControl*>(FindComponent("Image"));
    const std::vector<TButton*> buttons = DialogButtons(*this);

    // Text wraps at about two thirds of the screen, never wider than 480
    // pixels of text; the label gets the exact size its font needs.
    const int maxText = std::max(120, std::min(480, Screen->Width() * 2 / 3 - 2 * Margin - IconSize));
    // A standalone canvas used only for measuring. With DT_CALCRECT, DrawText fills the rectangle
    // with the size the text needs instead of drawing it.
    TCanvas measure;
    measure.SetFont(label->Font());
    // With a 1920-pixel screen, 1280 - 24 - 32 = 1224 is capped at 480; on a 300-pixel screen, 200
    // - 56 = 144 is used; anything below 120 is raised to 120.
    TRect need = Rect(0, 0, maxText, 0);
    measure.DrawText(label->Caption(), need, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
    const int textWidth = need.Width(), textHeight = need.Height();
    // The text starts after the icon and a gap when there is an icon (12 + 32 + 12 = 56), and at
    // 12 otherwise.
    const int textLeft = Margin + (icon ? IconSize + Margin : 0);
    const int bodyHeight = std::max(textHeight, icon ? IconSize : 0);
    // A 16-pixel text beside the 32-pixel icon gets top 12 + (32 - 16) / 2 = 20, so the two share
    // a centre line.
    label->SetBounds(textLeft, Margin + (bodyHeight - textHeight) / 2, textWidth, textHeight);
    if (icon) icon->SetBounds(Margin, Margin + (bodyHeight - IconSize) / 2, IconSize, IconSize);

    // Buttons are as wide as their captions need, at least the classic 75.
    int rowWidth = 0, buttonHeight = ButtonHeight;
    std::vector<int> widths;
    for (TButton* b : buttons) {
        measure.SetFont(b->Font());
        TRect caption;
        measure.DrawText(b->Caption(), caption, DT_CALCRECT | DT_SINGLELINE);
        // 16 pixels of padding around the caption; a 40-pixel caption still gets a 75-pixel
        // button.
        widths.push_back(std::max(MinButtonWidth, caption.Width() + 16));
        // Every button in the row takes the tallest caption's height plus 10, never less than 25.
        buttonHeight = std::max(buttonHeight, caption.Height() + 10);
        rowWidth += widths.back();
    }
    // Spacing goes only between buttons: three 75-pixel buttons give 3 * 75 + 2 * 8 = 241.
    if (!buttons.empty()) rowWidth += int(buttons.size() - 1) * ButtonSpacing;

    // textLeft - Margin + textWidth is the body's width: the icon, the gap and the text. A
    // 480-pixel text beside an icon gives 44 + 480 = 524, which beats a 241 row, so the form is
    // 548 wide.
    const int width = std::max(rowWidth, textLeft - Margin + textWidth) + 2 * Margin;
    const int top = Margin + bodyHeight + Margin;
    SetBounds(Left(), Top(), width, top + buttonHeight + Margin);
    // The division truncates, so an odd leftover pixel goes to the right of the row.
    int x = (width - rowWidth) / 2;
    for (std::size_t i = 0; i < buttons.size(); ++i) {
        buttons[i]->SetBounds(x, top, widths[i], buttonHeight);
        x += widths[i] + ButtonSpacing;
    }
}

// The measurement uses the label's and the buttons' own fonts, so it must run after the base class
// has passed the new font on.
void TMessageForm::FontChanged()
{
    TForm::FontChanged(); // the label and buttons follow the form's font
    Arrange();
}

// Arrange runs before the base class, whose show path centres a poScreenCenter form using the size
// Arrange has just set.
void TMessageForm::VisibleChanged()
{
    // Callers may change the text or a caption after creating the dialog.
    if (Visible()) Arrange();
    TForm::VisibleChanged();
}

TMessageForm* CreateMessageDialog(const std::string& msg, TMsgDlgType type, TMsgDlgButtons buttons)
{
    // The unique_ptr deletes the half-built form if adding a control throws; release hands it to
    // the caller only on success.
    auto form = std::make_unique<TMessageForm>(Application);
    form->DlgType = type;
    form->SetCaption(type == mtCustom ? Application->Title : Captions[type]);
    // System menu and close button only, with no minimize or maximize buttons.
    form->SetBorderIcons(BorderIcon(biSystemMenu));
    form->SetPosition(poScreenCenter);

    // An mtCustom dialog has no "Image", and Arrange then starts the text at the left margin.
    if (type != mtCustom) {
        auto* icon = new TDialogIcon(form.get(), type);
        icon->SetName("Image");
        icon->SetParent(form.get());
    }
    auto* label = new TLabel(form.get());
    label->SetName("Message");
    label->SetParent(form.get());
    label->SetWordWrap(true);
    label->SetCaption(msg);

    // The default button is OK, else Yes; Escape's button is Cancel, else No, else OK.
    const TMsgDlgBtn defaultButton = (buttons & MsgDlgButton(mbOK)) ? mbOK : mbYes;
    const TMsgDlgBtn cancelButton = (buttons & MsgDlgButton(mbCancel)) ? mbCancel
                                    : (buttons & MsgDlgButton(mbNo))   ? mbNo
                                                                       : mbOK;
    // Runs in enum order, so buttons appear left to right as Yes, No, OK, Cancel, ... Help,
    // however the flags were combined.
    for (int b = mbYes; b <= mbHelp; ++b) {
        if (!(buttons & MsgDlgButton(TMsgDlgBtn(b)))) continue;
        auto* button = new TButton(form.get());
        button->SetName(Buttons[b].Name);
        button->SetParent(form.get());
        button->SetCaption(Buttons[b].Caption);
        button->SetModalResult(Buttons[b].Result);
        if (b == defaultButton) {
            button->SetDefault(true);
            form->SetActiveControl(button);
        }
        if (b == cancelButton) button->SetCancel(true);
    }
    // Sized now so the form already has its final size before it is shown.
    form->Arrange();
    return form.release();
}

// The TModalScope raises Application's modal level for the whole call. CM_RELEASE messages posted
// meanwhile stay queued until the outermost scope ends.
TModalResult ShowMessageDialog(TForm& dialog)
{
    const TDialogService service = Service(); // the service may be replaced meanwhile
    // A modal level whether or not the service runs a loop of its own.
    TModalScope level;
    return service(dialog);
}

TModalResult MessageDlg(const std::string& msg, TMsgDlgType type, TMsgDlgButtons buttons, int helpContext)
{
    // The dialog is freed on return, and also when the service throws.
    std::unique_ptr<TMessageForm> dialog(CreateMessageDialog(msg, type, buttons));
    return ShowMessageDialog(*dialog);
}

void ShowMessage(const std::string& msg)
{
    std::unique_ptr<TMessageForm> dialog(CreateMessageDialog(msg, mtCustom, MsgDlgButton(mbOK)));
    ShowMessageDialog(*dialog);
}

// The current function is moved out before the new one is assigned, so the return value is the old
// service. An empty argument installs DefaultDialogService.
TDialogService SetDialogService(TDialogService service)
{
    TDialogService old = std::move(Service());
    Service() = service ? std::move(service) : TDialogService(&DefaultDialogService);
    return old;
}

TModalResult DefaultDialogService(TForm& dialog) { return dialog.ShowModal(); }

TDialogRecorder::TDialogRecorder()
{
    // The lambda captures this, and the destructor restores FPrevious. Nested recorders put the
    // right service back only when they are destroyed in the reverse order of construction.
    FPrevious = SetDialogService([this](TForm& dialog) { return Show(dialog); });
}

TDialogRecorder::~TDialogRecorder() { SetDialogService(std::move(FPrevious)); }

// Text and Type are filled only for a TMessageForm. Other forms record just their caption and
// buttons.
TModalResult TDialogRecorder::Show(TForm& dialog)
{
    TDialogRecord record;
    record.Caption = dialog.Caption();
    const std::vector<TButton*> buttons = DialogButtons(dialog);
    if (auto* message = dynamic_cast<TMessageForm*>(&dialog)) {
        record.Text = message->Text();
        record.Type = message->DlgType;
    }
    TButton* cancel = nullptr;
    for (TButton* b : buttons) {
        record.Buttons.push_back(b->Name());
        record.ButtonCaptions.push_back(b->Caption());
        // The first button marked Cancel becomes the default answer, as Escape would press it.
        if (b->Cancel() && !cancel) cancel = b;
    }

    // With no queued answer and no Cancel button, nothing is pressed and Answer stays empty.
    TButton* pressed = cancel;
    if (!FAnswers.empty()) {
        const std::string answer = FAnswers.front();
        FAnswers.pop_front();
        // The answer is looked up among all the form's components by name. A name that is not a
        // TButton throws after the answer has already been taken from the queue.
        pressed = dynamic_cast<TButton*>(dialog.FindComponent(answer));
        if (!pressed) throw EInvalidOperation("The dialog has no button " + answer);
    }
    // Cleared first so that Result reflects only what the click leaves in the form's ModalResult.
    dialog.SetModalResult(mrNone);
    if (pressed) {
        record.Answer = pressed->Name();
        pressed->Click();
    }
    record.Result = dialog.ModalResult();
    FRecords.push_back(record);
    return record.Result;
}

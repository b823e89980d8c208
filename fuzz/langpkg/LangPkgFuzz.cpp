// Language packages as translators write them: opened by a language
// controller and applied to a window with the kinds of components packages
// name (captions, list items, list view columns and items, string lists).
#include <cstdint>
#include <memory>

#include "FuzzSupport.h"
#include "l10n/LanguageController.h"
#include "platform/ui/ComCtrls.h"
#include "platform/ui/Forms.h"
#include "platform/ui/StdCtrls.h"

namespace {

template <class T>
T* Make(TForm* form, const char* name)
{
    T* c = new T(form);
    c->SetName(name);
    c->SetParent(form);
    return c;
}

std::unique_ptr<TForm> MakeForm()
{
    auto form = std::make_unique<TForm>(nullptr);
    form->SetName("frmPkg");
    Make<TLabel>(form.get(), "lblTitle")->SetCaption("Title");
    auto* kind = Make<TComboBox>(form.get(), "cbKind");
    kind->SetStyle(csDropDownList);
    kind->Items()->SetText("a\r\nb\r\n");
    kind->SetItemIndex(1);
    auto* rows = Make<TListView>(form.get(), "lvRows");
    rows->Columns()->Add()->SetCaption("No");
    rows->Items()->Add()->SetCaption("Row");
    Make<TMemo>(form.get(), "mmNote");
    Make<TButton>(form.get(), "btnOk")->SetCaption("OK");
    return form;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    fuzz::KeepTemporaryFilesInScratch();
    Application->Initialize();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::unique_ptr<TForm> form = MakeForm();
    TLanguageController controller(form.get());
    controller.SetXmlText(std::string(reinterpret_cast<const char*>(data), size));
    try {
        controller.SetActive(true);
    } catch (const LanguageControllerError&) {
        return 0;
    }
    controller.GetReader()->LoadComponent(form.get());
    return 0;
}

/*
 * Filters the spin edit's text changes before handing them to the base Change, which raises
 * OnChange.
 */
#include "controls/KvSpin.h"

#include <algorithm>
#include <string>

const TClassInfo& TKvSpinEdit::StaticClass()
{
    static const TClassInfo info = TClassBuilder<TKvSpinEdit>("TKvSpinEdit", TSpinEdit::StaticClass()).Build();
    return info;
}

TKvSpinEdit::TKvSpinEdit(TComponent* AOwner) : TSpinEdit(AOwner) {}

void TKvSpinEdit::Change()
{
    const std::string text = Text();
    for (char sign : {'+', '-'}) {
        // Starting the search at index 1 allows a leading sign: "12-" becomes "12", while "-12"
        // passes unchanged.
        if (text.size() > 1 && text.find(sign, 1) != std::string::npos) {
            // Shortening the text runs Change again for the shorter text.
            SetText(text.substr(0, text.size() - 1));
            return;
        }
    }
    if (std::any_of(text.begin(), text.end(), [](char ch) { return ch != ' '; })) TSpinEdit::Change();
}

#pragma once
// Shared by the UI tests: the offscreen platform, a modal driver installed
// for one test, and a form that logs its controls' events.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QtGlobal>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/Forms.h"

namespace uitest {

// Set before the first widget makes the Qt application.
inline const bool OffscreenSet = [] {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    return true;
}();

// Installs a modal runner for the life of the object.
class ModalDriver {
public:
    explicit ModalDriver(TModalRunner runner) : FPrevious(Application->SetModalRunner(std::move(runner))) {}
    ~ModalDriver() { Application->SetModalRunner(std::move(FPrevious)); }

private:
    TModalRunner FPrevious;
};

// A form (400 x 300) that the controls of a test sit on, and a log for
// their events.
class OnForm : public ::testing::Test {
protected:
    void SetUp() override
    {
        form = std::make_unique<TForm>(nullptr);
        form->SetBounds(0, 0, 400, 300);
    }
    template <class T>
    T* Make(const std::string& name, TWinControl* parent = nullptr)
    {
        auto* c = new T(form.get());
        c->SetName(name);
        c->SetParent(parent ? parent : form.get());
        return c;
    }
    std::unique_ptr<TForm> form;
    std::vector<std::string> log;
};

} // namespace uitest

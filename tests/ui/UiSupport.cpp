#include "tests/ui/UiSupport.h"

#include <QTest>

namespace velkaro::testing {

bool FormFixture::showAndStartLoop() {
    form->show();
    if (!QTest::qWaitFor([this] { return form->loopDriver().active(); }, 10000)) return false;
    pass();  // the first pass arms the keys that are up
    return true;
}

bool FormFixture::showActive() {
    if (!showAndStartLoop()) return false;
    form->activateWindow();
    return QTest::qWaitForWindowActive(form.get(), 10000);
}

}  // namespace velkaro::testing

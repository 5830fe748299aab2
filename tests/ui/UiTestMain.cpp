// Runs the window tests inside the program's application object, on the
// offscreen platform unless another one is asked for.
#include <gtest/gtest.h>

#include <QFont>

#include "app/LoopDriver.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    velkaro::VelkaroApplication app(argc, argv);
    QApplication::setFont(QFont(QStringLiteral("DejaVu Sans"), 8));
    return RUN_ALL_TESTS();
}

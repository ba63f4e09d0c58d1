// Entry of the GUI test programs: a QApplication on the off-screen platform with the program's
// language and font, then GoogleTest.

#include <QApplication>

#include <gtest/gtest.h>

#include "platform/qt/Interface.h"

int main(int argc, char** argv)
{
    // Listing the tests at build time runs without the test environment.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    velkora::setUpChineseInterface();
    return RUN_ALL_TESTS();
}

#include <gtest/gtest.h>
#include <QApplication>
#include <cstdlib>

#include "support/TempHome.h"

// The main of widget and tray tests: like the plain test main (a temporary home, a pinned
// locale and zone), with a QApplication. Qt's offscreen platform is used unless the
// environment names one, so these tests need no display; tray tests that want a real tray set
// QT_QPA_PLATFORM=xcb and run under Xvfb.
int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    brimwell::test::pinLocale();
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    brimwell::test::TempHome home;
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}

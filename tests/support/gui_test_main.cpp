// Entry of every headless GUI test: one application object for the run. Tests of the window
// use the program's own application object (its event filter and error display); tests of the
// parts below the window use a plain one.
#include <gtest/gtest.h>

#include "tests/support/headless_gui.h"

#ifdef TOVALIN_TEST_PROGRAM_APPLICATION
#include "app/tovalin_application.h"
using TTestApplication = TApplication;
#else
#include <QApplication>
using TTestApplication = QApplication;
#endif

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    PrepareHeadlessGui();
    TTestApplication app(argc, argv);
    return RUN_ALL_TESTS();
}

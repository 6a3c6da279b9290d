#include <gtest/gtest.h>

#include "support/TempHome.h"

// Before any test runs, the whole process gets a temporary home, so that no test, not even one
// that forgets its own TempHome, can read or write the real ~/.claude or ~/.config. The locale
// and zone are pinned too, so a test's expectations do not depend on the machine.
int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    brimwell::test::pinLocale();
    brimwell::test::TempHome home;
    return RUN_ALL_TESTS();
}

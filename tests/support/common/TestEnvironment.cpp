// Sets the environment every test program expects before any test runs: the offscreen Qt
// platform, and where the build tree and the test data lie. Values already set are kept.
#include <cstdlib>

namespace {

struct TestEnvironment {
    TestEnvironment() {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        setenv("TV_BUILD_DIR", TV_BUILD_DIR, 0);
        setenv("TV_TEST_DATA", TV_TEST_DATA, 0);
    }
} const environment;

} // namespace

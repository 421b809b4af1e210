// The desktop tests' QApplication, on Qt's offscreen platform unless another is asked for.

#include <gtest/gtest.h>

#include <QApplication>

#include "gui_test_support.h"

namespace gui_testing {
namespace {

class OffscreenApplication : public ::testing::Environment {
public:
    void SetUp() override {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        application_ = NewTestApplication();
    }
    void TearDown() override { delete application_; }

private:
    QApplication* application_ = nullptr;
};

[[maybe_unused]] ::testing::Environment* const environment =
    ::testing::AddGlobalTestEnvironment(new OffscreenApplication);

}  // namespace
}  // namespace gui_testing

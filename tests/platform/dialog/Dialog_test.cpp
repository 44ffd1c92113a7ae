/*
 * Checks how the dialog code decides whether there is a display, steering it only through two
 * environment variables and reading back its answer. Both tests run in a fixture that records the
 * variables beforehand and restores them afterwards, so a test may set and unset them freely.
 */
#include "platform/dialog/Dialog.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <string>

namespace {

// Keeps the environment's display variables and puts them back after the test.
class DisplayEnvironment : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (int i = 0; i < 2; ++i) {
            const char* value = getenv(kNames[i]);
            // Unset and empty are kept apart, so that a variable that was empty comes back empty
            // instead of vanishing. The null check also matters for the copy, as a std::string
            // must not be built from null.
            m_had[i] = value != nullptr;
            if (value) m_saved[i] = value;
        }
    }
    void TearDown() override
    {
        for (int i = 0; i < 2; ++i) {
            if (m_had[i]) setenv(kNames[i], m_saved[i].c_str(), 1);
            else unsetenv(kNames[i]);
        }
    }
    static constexpr const char* kNames[2] = {"DISPLAY", "WAYLAND_DISPLAY"};
    bool m_had[2] = {};
    std::string m_saved[2];
};

TEST_F(DisplayEnvironment, ADisplayIsNamedByEitherVariable)
{
    struct Case {
        const char* x11;
        const char* wayland;
        bool available;
    };
    // A variable set to an empty string counts as unset, and the last row shows that an empty
    // DISPLAY does not hide a filled WAYLAND_DISPLAY.
    const Case cases[] = {
        {nullptr, nullptr, false},
        {"", "", false},
        {":0", nullptr, true},
        {nullptr, "wayland-0", true},
        {"", "w", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.x11 ? c.x11 : "(unset)") + " / " + (c.wayland ? c.wayland : "(unset)"));
        if (c.x11) setenv("DISPLAY", c.x11, 1);
        else unsetenv("DISPLAY");
        if (c.wayland) setenv("WAYLAND_DISPLAY", c.wayland, 1);
        else unsetenv("WAYLAND_DISPLAY");
        EXPECT_EQ(qv_Dialog_DisplayAvailable(), c.available);
    }
}

// Without a display the box is not tried: the call comes back at once and says so.
TEST_F(DisplayEnvironment, WithoutADisplayNothingIsShown)
{
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    EXPECT_FALSE(qv_Dialog_ShowError("Title", "Text"));
    EXPECT_FALSE(qv_Dialog_ShowError(nullptr, nullptr));
}

} // namespace

#include <gtest/gtest.h>

#include "kit/application.hpp"

namespace tarnwick {
namespace {

using Commands = std::vector<std::vector<std::string>>;

// The address is always one argument of its own: no shell ever sees it.
TEST(UrlOpener, CommandsAreArgumentVectors) {
    const std::string hostile = "https://x.example/?a=1;rm -rf ~&b=$(id)";
    EXPECT_EQ(openerCommands(hostile, nullptr), (Commands{{"xdg-open", hostile}}));
    EXPECT_EQ(
        openerCommands(hostile, "firefox --new-tab:w3m %s"),
        (Commands{{"firefox", "--new-tab", hostile}, {"w3m", hostile}, {"xdg-open", hostile}}));
    EXPECT_EQ(openerCommands("https://a.example/", "::"),
              (Commands{{"xdg-open", "https://a.example/"}}));
}

}  // namespace
}  // namespace tarnwick

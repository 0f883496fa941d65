// Which PAM service guards the web pages and admin requests from other
// computers, for the ways the server can be told to listen.
#include "printer_app/app_system.h"

#include <gtest/gtest.h>

#include <string>

TEST(AuthServiceTest, ListeningBeyondThisMachineNeedsALogin) {
  struct Case {
    const char* named;   // -o auth-service
    const char* listen;  // -o listen-hostname
    bool privateServer;
    const char* expected;  // nullptr: no service, changes only from this machine's loopback
  } cases[] = {
      {nullptr, nullptr, false, kAppName},  // every address, the default
      {nullptr, "", false, kAppName},
      {nullptr, "shop-pc.local", false, kAppName},  // a network name
      {nullptr, "192.0.2.10", false, kAppName},
      {nullptr, "*", false, kAppName},
      {nullptr, "localhost", false, nullptr},
      {nullptr, "127.0.0.1", false, nullptr},
      {nullptr, "::1", false, nullptr},
      {nullptr, "[::1]", false, nullptr},
      {nullptr, "/run/vantrel.sock", false, nullptr},
      {nullptr, nullptr, true, nullptr},  // no listeners at all
      {"cups", nullptr, false, "cups"},   // chosen by the owner
      {"cups", "127.0.0.1", false, "cups"},
      {"none", nullptr, false, nullptr},  // explicitly none
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("named=") + (c.named ? c.named : "(none)") +
                 " listen=" + (c.listen ? c.listen : "(every address)") + (c.privateServer ? " private" : ""));
    const char* got = authServiceFor(c.named, c.listen, c.privateServer);
    if (c.expected) {
      ASSERT_NE(got, nullptr);
      EXPECT_STREQ(got, c.expected);
    } else {
      EXPECT_EQ(got, nullptr) << got;
    }
  }
}

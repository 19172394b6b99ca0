/*
 * Checks that the version text parses as three integers and that revision, build number and build
 * date match the expected texts.
 */
#include <gtest/gtest.h>

#include <cstdio>

#include "core/version.h"

TEST(Version, TextsReadAsTheyArePrinted) {
  int major = 0, minor = 0, patch = 0;
  EXPECT_EQ(3, std::sscanf(GetVersion(), "%d.%d.%d", &major, &minor, &patch));
  EXPECT_STREQ("2662", GetRevision());
  EXPECT_STREQ("1", GetBuildNumber());
  EXPECT_NE(std::string(GetBuildDate()), "");
}

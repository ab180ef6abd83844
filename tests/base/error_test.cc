/*
 * Checks that errors are matched by identity and not by text. An error made with Error::Named
 * keeps its identity through copies and through wrapping with %w, while %v takes over the message
 * alone and leaves no cause. The errno that IsNotExist looks for travels along the same chain.
 */
#include "base/error.h"

#include <cerrno>

#include <gtest/gtest.h>

#include "base/format.h"

namespace vellumix {
namespace {

const Error kNamed = Error::Named("the thing happened");
const Error kOther = Error::Named("the thing happened");  // same text, other identity

TEST(ErrorTest, IdentitySurvivesAnyDepthOfWrapping) {
  Error once = Errorf("saving %q: %w", "a.excalidraw", kNamed);
  Error twice = Errorf("outer: %w", once);
  Error thrice = Errorf("again: %w", twice);
  EXPECT_TRUE(Is(thrice, kNamed));
  EXPECT_FALSE(Is(thrice, kOther));
  EXPECT_EQ(thrice.message(), "again: outer: saving \"a.excalidraw\": the thing happened");
  EXPECT_TRUE(Is(Error(kNamed), kNamed)) << "a copy keeps the identity";
}

TEST(ErrorTest, VerbVDoesNotWrap) {
  Error flat = Errorf("cannot: %v", kNamed);
  EXPECT_EQ(flat.message(), "cannot: the thing happened");
  EXPECT_FALSE(Is(flat, kNamed));
  EXPECT_EQ(flat.cause(), nullptr);
}

TEST(ErrorTest, PlainErrorsHaveNoIdentity) {
  Error a("x");
  // Equal text is not enough: without Named there is no identity to match, even between two errors
  // built alike.
  EXPECT_FALSE(Is(a, Error("x")));
  EXPECT_FALSE(Is(Error("x"), kNamed));
}

TEST(ErrorTest, ErrnoFoundThroughWrapping) {
  Error os = Error::FromErrno("open /x: no such file or directory", ENOENT);
  Error wrapped = Errorf("reading: %w", os);
  EXPECT_TRUE(IsNotExist(wrapped));
  EXPECT_FALSE(IsNotExist(Errorf("reading: %v", os)));
}

}  // namespace
}  // namespace vellumix

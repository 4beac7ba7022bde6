#pragma once
// One hidden OpenGL context for the whole GL test executable. Run once as
// is (4.5 path) and once with MESA_GL_VERSION_OVERRIDE=4.1 (4.1 path).

#include <gtest/gtest.h>

#include "GlContext.h"

namespace quor::test {

// The shared context; null until the environment has set up.
GlContext* glTestContext();

#define QUOR_REQUIRE_GL()                                                                  \
  do {                                                                                     \
    ASSERT_NE(::quor::test::glTestContext(), nullptr);                                     \
    ASSERT_TRUE(::quor::test::glTestContext()->ok()) << ::quor::test::glTestContext()->error(); \
  } while (0)

}  // namespace quor::test

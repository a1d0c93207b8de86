#pragma once

#include <filesystem>

namespace quenz::testing {

// This test program as main was started with it (argv[0]).
const std::filesystem::path& TestProgramPath();

} // namespace quenz::testing

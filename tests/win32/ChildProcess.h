#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace quenz::testing {

struct ChildOutcome {
    int status = -1;
    std::string out; // standard output, as the bytes written
    std::string err; // standard error, as the bytes written
};

// Runs program with the UTF-8 arguments, quoted as CommandLineToArgvW splits
// them, its standard output and error read through pipes; in folder, or in
// this program's working folder when none is given.
ChildOutcome RunChild(const std::filesystem::path& program, const std::vector<std::string>& args,
                      const std::filesystem::path& folder = {});

// The wide form of UTF-8 text, for the system's calls.
std::wstring Wide(const std::string& text);

} // namespace quenz::testing

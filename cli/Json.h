#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace quenz {

// A member of a JSON object: a text value, or null when there is none; or,
// when truth is given, true or false.
struct JsonMember {
    std::string_view key;
    std::optional<std::string> value;
    std::optional<bool> truth = {};
};

// text as a JSON string, quotes included. UTF-8 stays as it is; bytes that
// are no UTF-8 become U+FFFD, so the output is always valid JSON.
std::string JsonString(std::string_view text);

// The members as one compact JSON object, in the order given, without a line end.
std::string JsonObject(std::span<const JsonMember> members);

} // namespace quenz

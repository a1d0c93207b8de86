/*
 * Builds compact JSON text by appending to one string, with keys and text values passing through
 * the same escaper so that quoting and the repair of bad bytes happen in one place.
 */
#include "cli/Json.h"

#include "platform/Text.h"

namespace quenz {

std::string JsonString(std::string_view text)
{
    constexpr char hex[] = "0123456789abcdef";
    std::string out = "\"";
    out.reserve(text.size() + 2);
    for (std::size_t at = 0; at < text.size();) {
        const auto character = FirstCodePoint(text.substr(at));
        if (!character) {
            out += Utf8Of(0xFFFD);
            // Skips a single byte, so reading resumes at the next one and each undecodable byte
            // gets its own U+FFFD.
            ++at;
            continue;
        }
        const char32_t c = character->value;
        switch (c) {
        case U'"':
            out += "\\\"";
            break;
        case U'\\':
            out += "\\\\";
            break;
        case U'\b':
            out += "\\b";
            break;
        case U'\f':
            out += "\\f";
            break;
        case U'\n':
            out += "\\n";
            break;
        case U'\r':
            out += "\\r";
            break;
        case U'\t':
            out += "\\t";
            break;
        default:
            if (c < 0x20) {
                out += "\\u00";
                out += hex[c >> 4];
                out += hex[c & 0xF];
            } else {
                out.append(text.substr(at, character->size));
            }
        }
        at += character->size;
    }
    out += '"';
    return out;
}

std::string JsonObject(std::span<const JsonMember> members)
{
    std::string out = "{";
    for (const JsonMember& member : members) {
        // Longer than the opening brace means a member is already written.
        if (out.size() > 1)
            out += ',';
        out += JsonString(member.key);
        out += ':';
        // truth wins over value when both are set; duplicate keys are written as given.
        if (member.truth)
            out += *member.truth ? "true" : "false";
        else
            out += member.value ? JsonString(*member.value) : "null";
    }
    out += '}';
    return out;
}

} // namespace quenz

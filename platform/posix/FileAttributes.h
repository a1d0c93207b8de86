#pragma once

namespace quenz {

// Where an in-place save marks the file for its copy; never copied: it
// belongs to the file it was set on.
inline constexpr const char* kCopyMarkAttribute = "user.quenzcalib.copy";

// Gives to every extended attribute of from (ACLs included) and takes away
// those it gained on creation (an inherited default ACL); false when any
// cannot be matched.
bool CopyAttributes(int from, int to);

} // namespace quenz

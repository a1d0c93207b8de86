#pragma once

namespace quenz {

// Gives to every extended attribute of from (ACLs included) and takes away
// those it gained on creation (an inherited default ACL); false when any
// cannot be matched.
bool CopyAttributes(int from, int to);

} // namespace quenz

// The extended attributes of open files: user.* attributes, security labels
// and the POSIX ACL entries, which the kernel keeps as the attribute
// system.posix_acl_access. A file that replaces another takes them over.
#pragma once

namespace quor {

// Gives the file open as `to` exactly the extended attributes the file open
// as `from` shows this process (names and values), removing any that `to`
// has beyond them (one inherited from a folder's default ACL). False, with
// errno set, when one of them could not be read, set or removed; a file
// system without extended attributes counts as holding none.
bool copyExtendedAttributes(int from, int to);

}  // namespace quor

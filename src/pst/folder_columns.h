#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "pst/pst_property.h"

namespace vantrel::pst {

// The columns of each kind of table, as Outlook's own empty tables list them.
std::vector<uint32_t> HierarchyColumns();
std::vector<uint32_t> ContentsColumns();
std::vector<uint32_t> AssocContentsColumns();
std::vector<uint32_t> RecipientColumns();
std::vector<uint32_t> AttachmentColumns();

// A folder's own properties, which its parent's hierarchy table repeats.
PropertyList FolderProperties(std::string_view name, uint32_t count, uint32_t unread, bool subfolders, bool mail);

} // namespace vantrel::pst

#pragma once

#include <cstdint>
#include <vector>

#include "pst/heap_builder.h"
#include "pst/ndb_writer.h"
#include "pst/pst_property.h"

namespace vantrel::pst {

// A node's content and the subnodes made for it, ready for the node B-tree or a parent's
// subnode tree.
struct WrittenNode {
    uint64_t bidData = 0;
    std::vector<SubnodeEntry> subnodes;
};

// A property context (MS-PST's PC): a heap whose B-tree maps property identifiers to values;
// values too large for the heap go to subnodes of `node`.
void WritePropertyContext(NdbWriter& ndb, const PropertyList& properties, WrittenNode& node);

// A table context (MS-PST's TC): rows of fixed columns, the row identifier and version first.
class TableContext {
public:
    explicit TableContext(const std::vector<uint32_t>& columnTags);

    // Values whose tags are no column are left out; strings and binaries longer than a table
    // keeps are cut.
    void AddRow(uint32_t rowId, const PropertyList& values);
    size_t RowCount() const { return rowIds_.size(); }
    void Write(NdbWriter& ndb, WrittenNode& node);

private:
    struct Column {
        uint32_t tag;
        uint16_t offset;
        uint8_t size;
        uint8_t bit;
    };

    HeapBuilder heap_;
    std::vector<Column> columns_;
    size_t rowSize_ = 0;
    uint16_t ends_[4] = {};
    Bytes matrix_;
    std::vector<uint32_t> rowIds_;
};

} // namespace vantrel::pst

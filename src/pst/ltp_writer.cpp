/*
 * Writes a property list as a property context and rows as a table context, both on a HeapBuilder
 * whose blocks go to the NdbWriter. The resulting block identifier lands in the node's bidData,
 * and pieces too large for the heap are added to its subnodes. For a table, the constructor fixes
 * the row layout, AddRow appends finished rows to one matrix, and Write follows once after the
 * last row.
 */
#include "pst/ltp_writer.h"

#include <algorithm>

namespace vantrel::pst {

namespace {

    constexpr uint32_t kTagRowId = 0x67F20003;
    constexpr uint32_t kTagRowVersion = 0x67F30003;
    // A table keeps at most 255 characters of a string, as the tables Outlook makes.
    constexpr size_t kTableCellMax = 510;

    uint32_t NextSubnodeNid(const WrittenNode& node)
    {
        // The number grows with the subnode list: the first is 0x201F, the next 0x203F. The new
        // entry must be pushed before the next number is asked for, or two would be equal.
        return static_cast<uint32_t>(((0x100 + node.subnodes.size()) << 5) | 0x1F);
    }

    uint32_t StoreValue(NdbWriter& ndb, HeapBuilder& heap, const Bytes& bytes, WrittenNode& node)
    {
        // The two kinds of result can be told apart: a heap identifier from Allocate has its low
        // five bits zero, a subnode identifier has them all set.
        if (bytes.size() <= kMaxHeapItem)
            return heap.Allocate(bytes);
        const uint32_t nid = NextSubnodeNid(node);
        node.subnodes.push_back({ nid, ndb.WriteData(bytes), 0 });
        return nid;
    }

    size_t CellSize(uint32_t tag)
    {
        // Zero marks a type of variable length, whose cell holds a 4-byte heap identifier instead
        // of the value.
        const size_t fixed = FixedSize(static_cast<uint16_t>(tag & 0xFFFF));
        return fixed ? fixed : 4;
    }

    Bytes CutCell(const Bytes& bytes, uint16_t type)
    {
        if (bytes.size() <= kTableCellMax)
            return bytes;
        Bytes cut(bytes.begin(), bytes.begin() + kTableCellMax);
        if (type == kTypeString) {
            // If the cut falls inside a surrogate pair, its first half is dropped too, leaving 508
            // bytes, so the text does not end in half a character.
            const uint16_t last = Get16(&cut[kTableCellMax - 2]);
            if (last >= 0xD800 && last < 0xDC00)
                cut.resize(kTableCellMax - 2);
        }
        return cut;
    }

} // namespace

void WritePropertyContext(NdbWriter& ndb, const PropertyList& properties, WrittenNode& node)
{
    HeapBuilder heap(kHeapProperties);
    std::vector<Bytes> records;
    for (const PropertyValue& property : properties) {
        Bytes record;
        Append16(record, static_cast<uint16_t>(property.tag >> 16));
        Append16(record, property.Type());
        const size_t fixed = FixedSize(property.Type());
        // A fixed value of up to 4 bytes stands in the record itself, filled up with zeros. Longer
        // fixed values, such as 8-byte ones, are stored like strings.
        if (fixed && fixed <= 4) {
            Bytes inlineValue = property.bytes;
            inlineValue.resize(4, 0);
            AppendBytes(record, inlineValue);
        } else {
            Append32(record, StoreValue(ndb, heap, property.bytes, node));
        }
        records.push_back(std::move(record));
    }
    // The key is the 2-byte property identifier; the 6 data bytes are the type and the value or
    // its reference. The tree adds items to the heap, so it is built before Blocks.
    heap.SetUserRoot(BuildHeapTree(heap, std::move(records), 2, 6));
    node.bidData = ndb.WriteBlocks(heap.Blocks());
}

TableContext::TableContext(const std::vector<uint32_t>& columnTags)
    : heap_(kHeapTable)
{
    uint16_t offset = 0;
    auto place = [&](uint32_t tag) {
        const auto size = static_cast<uint8_t>(CellSize(tag));
        // The bit is the column's place in this order, so the row identifier and version have bits
        // 0 and 1.
        columns_.push_back({ tag, offset, size, static_cast<uint8_t>(columns_.size()) });
        offset = static_cast<uint16_t>(offset + size);
    };
    place(kTagRowId);
    place(kTagRowVersion);
    // Larger cells come first. With one column of each size the offsets are 8, 16, 20 and 22, the
    // ends are 20, 22 and 23, and one byte for the 6 existence bits makes a row of 24. The 8-byte
    // and 4-byte groups share the first end.
    const size_t groups[] = { 8, 4, 2, 1 };
    for (size_t group = 0; group < 4; ++group) {
        for (uint32_t tag : columnTags)
            if (CellSize(tag) == groups[group])
                place(tag);
        if (group > 0)
            ends_[group - 1] = offset;
    }
    rowSize_ = offset + (columns_.size() + 7) / 8;
    ends_[3] = static_cast<uint16_t>(rowSize_);
}

void TableContext::AddRow(uint32_t rowId, const PropertyList& values)
{
    Bytes row(rowSize_, 0);
    // The existence bits follow the last cell and count from the high bit: column 9 is 0x40 in the
    // second byte. An unset bit tells a missing value from a zero one.
    uint8_t* existence = row.data() + ends_[2];
    auto mark
        = [&](const Column& column) { existence[column.bit / 8] |= static_cast<uint8_t>(0x80 >> (column.bit % 8)); };
    Put32(row.data(), rowId);
    Put32(row.data() + 4, 1);
    mark(columns_[0]);
    mark(columns_[1]);
    for (const PropertyValue& value : values) {
        // The search starts behind the two row columns, which are already filled.
        const auto column
            = std::find_if(columns_.begin() + 2, columns_.end(), [&](const Column& c) { return c.tag == value.tag; });
        if (column == columns_.end())
            continue;
        // The smaller of the two sizes is copied, so a value cannot run into the next cell.
        if (FixedSize(value.Type()))
            std::copy_n(
                value.bytes.begin(), std::min<size_t>(column->size, value.bytes.size()), row.begin() + column->offset);
        else
            Put32(row.data() + column->offset, heap_.Allocate(CutCell(value.bytes, value.Type())));
        mark(*column);
    }
    AppendBytes(matrix_, row);
    rowIds_.push_back(rowId);
}

void TableContext::Write(NdbWriter& ndb, WrittenNode& node)
{
    std::vector<Bytes> records;
    // This tree leads from a row's identifier to its position in the matrix.
    for (size_t i = 0; i < rowIds_.size(); ++i) {
        Bytes record;
        Append32(record, rowIds_[i]);
        Append32(record, static_cast<uint32_t>(i));
        records.push_back(std::move(record));
    }
    const uint32_t rowIndex = BuildHeapTree(heap_, std::move(records), 4, 4);
    uint32_t rows = 0;
    if (!matrix_.empty() && matrix_.size() <= kMaxHeapItem) {
        rows = heap_.Allocate(matrix_);
    } else if (!matrix_.empty()) {
        // A block takes whole rows only, so no row is split: with 8176 bytes to a block and rows
        // of 100, it takes 81 rows, 8100 bytes.
        const size_t perBlock = kMaxBlockData / rowSize_ * rowSize_;
        std::vector<std::span<const uint8_t>> pieces;
        for (size_t at = 0; at < matrix_.size(); at += perBlock)
            pieces.push_back(std::span(matrix_).subspan(at, std::min(perBlock, matrix_.size() - at)));
        rows = NextSubnodeNid(node);
        node.subnodes.push_back({ rows, ndb.WriteBlocks(pieces), 0 });
    }
    // The descriptions are sorted by tag in a copy, while each keeps the offset and bit its cells
    // were written with.
    std::vector<Column> sorted = columns_;
    std::sort(sorted.begin(), sorted.end(), [](const Column& a, const Column& b) { return a.tag < b.tag; });
    Bytes info { kHeapTable, static_cast<uint8_t>(columns_.size()) };
    for (uint16_t end : ends_)
        Append16(info, end);
    Append32(info, rowIndex);
    Append32(info, rows);
    Append32(info, 0);
    for (const Column& column : sorted) {
        Append32(info, column.tag);
        Append16(info, column.offset);
        info.push_back(column.size);
        info.push_back(column.bit);
    }
    // The table's description comes last because it holds the references to the row index and the
    // rows.
    heap_.SetUserRoot(heap_.Allocate(info));
    node.bidData = ndb.WriteBlocks(heap_.Blocks());
}

} // namespace vantrel::pst

#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "pst/ltp_writer.h"
#include "pst/ndb_writer.h"
#include "pst/pst_message.h"
#include "pst/pst_output.h"

namespace vantrel::pst {

// A Unicode PST of mail folders under the top of the personal folders. Messages are written as
// they come; the folders' tables, the B-trees and the header when the file is finished.
class PstWriter {
public:
    // `storeId` names the store in entry identifiers (16 bytes, unique per file).
    PstWriter(IPstOutput& output, std::string storeName, std::array<uint8_t, 16> storeId);

    // A folder under the top of the personal folders; its number for AddMessage.
    size_t AddFolder(std::string_view name);
    bool AddMessage(size_t folder, const PstMessage& message);
    // Everything that is written last; true when every write succeeded.
    bool Finish();

private:
    struct Folder {
        uint32_t nid;
        std::string name;
        std::unique_ptr<TableContext> contents;
        uint32_t unread = 0;
    };

    Bytes EntryId(uint32_t nid) const;
    void WriteMessageStore();
    void WriteNameToIdMap();
    void WriteTemplates();
    void WriteFolder(
        uint32_t nid, uint32_t parent, const PropertyList& properties, TableContext& hierarchy, TableContext& contents);
    void WriteFixedFolders();
    void WriteUserFolders();
    void WriteQueues();
    void AddNode(uint32_t nid, const PropertyList& properties, uint32_t parent);

    NdbWriter ndb_;
    std::string storeName_;
    std::array<uint8_t, 16> storeId_;
    std::vector<Folder> folders_;
    uint32_t nextMessageIndex_ = 0x10000;
    uint32_t nextFolderIndex_ = 0x405;
};

} // namespace vantrel::pst

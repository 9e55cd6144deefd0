// The file steps that destinations take beyond appending: a write at a position and a move that
// never replaces, the same on this platform's file layer and on MemoryFiles.
#include "engine/file_api.h"
#include "support/case_name.h"
#include "support/mailbox_builder.h"
#include "support/memory_files.h"

#include <gtest/gtest.h>

#include <memory>

namespace vantrel::testing {
namespace {

    // One file layer and the folder its tests write in.
    class Layer {
    public:
        // Needed because FileSteps destroys its layer through a `std::unique_ptr<Layer>`. Without
        // it the folder or the files held by the derived layer would not be destroyed properly.
        virtual ~Layer() = default;
        virtual FileApi& Files() = 0;
        // Turns a bare name into a path that Files() of the same layer accepts. The same name has
        // to give the same path throughout a test, since files are written, moved and read back by
        // name.
        virtual std::string Path(const std::string& name) const = 0;

        // Reads the whole file back through the layer under test, so one expectation fits both
        // layers. A file that cannot be opened gives "<missing>", which shows up as text in the
        // failed comparison.
        std::string Read(const std::string& name)
        {
            uint64_t size = 0;
            FileHandle file = Files().OpenInput(Path(name), &size, nullptr);
            if (file == kInvalidHandle) {
                return "<missing>";
            }
            // Sized from what OpenInput reported and filled with zeros, so bytes that the read
            // does not deliver appear as NULs in the compared text.
            std::string text(static_cast<size_t>(size), '\0');
            uint32_t got = 0;
            Files().ReadAt(file, 0, text.data(), static_cast<uint32_t>(size), &got);
            Files().Close(file);
            return text;
        }
    };

    class PlatformLayer final : public Layer {
    public:
        FileApi& Files() override { return PlatformFiles(); }
        std::string Path(const std::string& name) const override { return (folder_ / name).string(); }

    private:
        TempFolder folder_;
    };

    // "out/" is just the front part of each path here. No test creates that folder before it opens
    // a file under it.
    class MemoryLayer final : public Layer {
    public:
        FileApi& Files() override { return files_; }
        std::string Path(const std::string& name) const override { return "out/" + name; }

    private:
        MemoryFiles files_;
    };

    // `make` is a plain function pointer, so the case can be copied as a test parameter, which a
    // ready-made `unique_ptr` could not. The layer itself comes into being in SetUp.
    struct LayerCase {
        std::string name;
        std::unique_ptr<Layer> (*make)();
    };

    class FileSteps : public ::testing::TestWithParam<LayerCase> {
    protected:
        // Runs before each test body, so every test gets a layer of its own. That is why several
        // tests can create "store.pst" or "tmp-1" with CreateNew.
        void SetUp() override { layer_ = GetParam().make(); }

        // Makes `name` with `text` appended.
        FileHandle Output(const std::string& name, const std::string& text)
        {
            FileHandle file = layer_->Files().OpenOutput(layer_->Path(name), OutputMode::CreateNew, nullptr);
            EXPECT_NE(file, kInvalidHandle);
            Append(file, text);
            return file;
        }

        // Write takes no offset: the text goes to the append position that the file layer keeps
        // for this handle. The WriteAt tests depend on that position staying where it was.
        void Append(FileHandle file, const std::string& text)
        {
            uint32_t written = 0;
            EXPECT_TRUE(
                layer_->Files().Write(file, text.data(), static_cast<uint32_t>(text.size()), &written, nullptr));
            EXPECT_EQ(written, text.size());
        }

        // Counts a short write as a failure too: true means that every byte of `text` was taken.
        bool WriteAt(FileHandle file, uint64_t offset, const std::string& text)
        {
            uint32_t written = 0;
            bool ok = layer_->Files().WriteAt(
                file, offset, text.data(), static_cast<uint32_t>(text.size()), &written, nullptr);
            return ok && written == text.size();
        }

        std::unique_ptr<Layer> layer_;
    };

    // A file whose head is known last: the head is written over its place, and appending goes
    // on after what was appended, not after the head.
    TEST_P(FileSteps, WriteAtPutsTheHeadInPlaceAndAppendingGoesOn)
    {
        // The append position is 8 after "....BODY". HEAD covers bytes 0 to 3 and leaves that
        // position alone, so TAIL lands on bytes 8 to 11.
        FileHandle file = Output("store.pst", "....BODY");
        ASSERT_TRUE(WriteAt(file, 0, "HEAD"));
        Append(file, "TAIL");
        layer_->Files().Close(file);
        EXPECT_EQ(layer_->Read("store.pst"), "HEADBODYTAIL");
    }

    // After "AB" the append position is 2. Z at offset 5 makes the file 6 bytes long with zeros at
    // 2 to 4, then C goes to offset 2, not 6, and the zeros at 3 and 4 remain.
    TEST_P(FileSteps, WriteAtPastTheEndLeavesZerosBetween)
    {
        FileHandle file = Output("store.pst", "AB");
        ASSERT_TRUE(WriteAt(file, 5, "Z"));
        Append(file, "C");
        layer_->Files().Close(file);
        // The length is given because the constructor would otherwise stop at the first zero byte
        // and compare with "ABC" alone.
        EXPECT_EQ(layer_->Read("store.pst"), std::string("ABC\0\0Z", 6));
    }

    TEST_P(FileSteps, MoveNewGivesTheFileItsNewNameWithItsIdentity)
    {
        layer_->Files().Close(Output("tmp-1", "message"));
        FileIdentity before;
        // Taken before the move, as "tmp-1" names nothing afterwards.
        bool known = layer_->Files().IdentityAt(layer_->Path("tmp-1"), &before);
        FileError error = FileError::None;
        ASSERT_TRUE(layer_->Files().MoveNew(layer_->Path("tmp-1"), layer_->Path("cur-1"), &error));
        EXPECT_EQ(layer_->Read("cur-1"), "message");
        EXPECT_EQ(layer_->Files().Inspect(layer_->Path("tmp-1")).kind, EntryKind::Missing);
        FileIdentity after;
        // Where the layer reports no identity for the old name, only this comparison is skipped.
        // Where it does, the new name must report one too, and the same one.
        if (known) {
            ASSERT_TRUE(layer_->Files().IdentityAt(layer_->Path("cur-1"), &after));
            EXPECT_EQ(after, before);
        }
    }

    // A refused move has to leave both files whole: the one already there keeps its content, and
    // the source stays under its old name.
    TEST_P(FileSteps, MoveNewNeverReplacesWhatStandsUnderTheName)
    {
        layer_->Files().Close(Output("tmp-1", "new"));
        layer_->Files().Close(Output("cur-1", "users"));
        FileError error = FileError::None;
        EXPECT_FALSE(layer_->Files().MoveNew(layer_->Path("tmp-1"), layer_->Path("cur-1"), &error));
        EXPECT_EQ(error, FileError::Exists);
        EXPECT_EQ(layer_->Read("cur-1"), "users");
        EXPECT_EQ(layer_->Read("tmp-1"), "new");
    }

    // The target is inspected as well, so a failed move may not leave an empty file behind under
    // the new name.
    TEST_P(FileSteps, MoveNewOfNothingSaysNotFound)
    {
        FileError error = FileError::None;
        EXPECT_FALSE(layer_->Files().MoveNew(layer_->Path("tmp-9"), layer_->Path("cur-9"), &error));
        EXPECT_EQ(error, FileError::NotFound);
        EXPECT_EQ(layer_->Files().Inspect(layer_->Path("cur-9")).kind, EntryKind::Missing);
    }

    // Each lambda names `std::unique_ptr<Layer>` in its return, since a pointer to a function
    // returning another type would not convert to `make`.
    INSTANTIATE_TEST_SUITE_P(Layers, FileSteps,
        ::testing::Values(LayerCase { "Platform", [] { return std::unique_ptr<Layer>(new PlatformLayer()); } },
            LayerCase { "Memory", [] { return std::unique_ptr<Layer>(new MemoryLayer()); } }),
        CaseName());

    TEST(MemoryFilesMove, AnInjectedFaultLeavesTheFileWhereItWas)
    {
        MemoryFiles files;
        files.AddFile("tmp/a", { 'x' });
        // The fault is keyed by the source path. The target is free, so Io can only come from the
        // fault and not from a name clash.
        files.faults.failMove.insert("tmp/a");
        FileError error = FileError::None;
        EXPECT_FALSE(files.MoveNew("tmp/a", "cur/a", &error));
        EXPECT_EQ(error, FileError::Io);
        EXPECT_NE(files.Find("tmp/a"), nullptr);
        EXPECT_EQ(files.Find("cur/a"), nullptr);
    }

    // A slash is added only when the folder ends in neither kind of separator. With an empty
    // folder it must be left out, or "mail_0.eml" would become a path at the root.
    TEST(JoinPath, PutsOneSeparatorBetweenAndNoneAfterAnEmptyFolder)
    {
        EXPECT_EQ(JoinPath("out", "mail_0.eml"), "out/mail_0.eml");
        EXPECT_EQ(JoinPath("out/", "mail_0.eml"), "out/mail_0.eml");
        EXPECT_EQ(JoinPath("C:\\out\\", "mail_0.eml"), "C:\\out\\mail_0.eml");
        EXPECT_EQ(JoinPath("", "mail_0.eml"), "mail_0.eml");
    }

} // namespace
} // namespace vantrel::testing

// The private folder and its open files: locks that keep out lockers but never a writer, handles that close
// and unlock at their end, and names that are never followed.
#include <sys/file.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "platform/platform.h"
#include "testutil.h"

namespace
{
using platform::ErrorKind;

ErrorKind LastKind()
{
    return platform::KindOf(platform::LastError());
}
} // namespace

TEST(PrivateFile, HolderOfASharedLockWritesOnWhileAnExclusiveLockerIsKeptOut)
{
    TempDir dir;
    platform::PrivateFolder folder(dir / "state");
    ASSERT_TRUE(folder.IsOpen());
    platform::PrivateFile writer = folder.CreateNewFile("run.journal");
    ASSERT_TRUE(writer.IsOpen());
    ASSERT_TRUE(writer.Lock(false, true));
    EXPECT_TRUE(writer.Write("head", 4));

    platform::PrivateFile reader = folder.OpenFile("run.journal");
    ASSERT_TRUE(reader.IsOpen());
    EXPECT_FALSE(reader.Lock(true, false));
    EXPECT_EQ(LastKind(), ErrorKind::WouldBlock);
    // Neither the lock nor the other handle stops a write or a read.
    EXPECT_TRUE(writer.Write("+tail", 5));
    std::string data;
    ASSERT_TRUE(reader.ReadAll(data));
    EXPECT_EQ(data, "head+tail");
    EXPECT_EQ(reader.Size(), 9);
    EXPECT_TRUE(reader.Modified().valid);

    // The lock goes with the handle, also when the handle was moved away first.
    platform::PrivateFile moved = std::move(writer);
    EXPECT_FALSE(writer.IsOpen());
    EXPECT_TRUE(moved.IsOpen());
    EXPECT_FALSE(reader.Lock(true, false));
    moved = platform::PrivateFile();
    EXPECT_TRUE(reader.Lock(true, false));
}

TEST(PrivateFile, ReadsARangeUpToTheEndAndNothingPastIt)
{
    TempDir dir;
    platform::PrivateFolder folder(dir / "state");
    platform::PrivateFile file = folder.CreateNewFile("f");
    ASSERT_TRUE(file.Write("0123456789", 10));
    file = folder.OpenFile("f");
    const struct
    {
        uint64_t offset;
        size_t size;
        const char* expected;
    } cases[] = {
        {0, 4, "0123"}, {6, 4, "6789"}, {8, 64, "89"}, // fewer at the end
        {10, 4, ""},    {1000, 4, ""},                 // past the end: nothing, and no failure
    };
    for (const auto& c : cases)
    {
        std::string data = "stale";
        EXPECT_TRUE(file.ReadRange(c.offset, c.size, data)) << c.offset;
        EXPECT_EQ(data, c.expected) << c.offset;
    }
    // ReadAll starts at the beginning, wherever a read before left the position.
    std::string all;
    ASSERT_TRUE(file.ReadAll(all));
    ASSERT_TRUE(file.ReadAll(all));
    EXPECT_EQ(all, "0123456789");
}

TEST(PrivateFile, EveryCallOnAHandleNotOpenFailsAsABadHandle)
{
    platform::PrivateFile file;
    EXPECT_FALSE(file.IsOpen());
    std::string data;
    EXPECT_FALSE(file.Write("x", 1));
    EXPECT_EQ(LastKind(), ErrorKind::BadHandle);
    EXPECT_FALSE(file.ReadAll(data));
    EXPECT_EQ(LastKind(), ErrorKind::BadHandle);
    EXPECT_FALSE(file.ReadRange(0, 1, data));
    EXPECT_FALSE(file.Sync());
    EXPECT_FALSE(file.Lock(false, false));
    EXPECT_EQ(LastKind(), ErrorKind::BadHandle);
    EXPECT_EQ(file.Size(), -1);
    EXPECT_FALSE(file.Modified().valid);
    file.Close();
}

TEST(PrivateFile, ClosingKeepsTheFailureACallerIsAboutToRead)
{
    TempDir dir;
    platform::PrivateFolder folder(dir / "state");
    platform::PrivateFile file = folder.CreateNewFile("f");
    ASSERT_TRUE(file.IsOpen());
    platform::SetLastFailure(platform::CodeFor(ErrorKind::Exists));
    file.Close();
    EXPECT_EQ(LastKind(), ErrorKind::Exists);
}

TEST(PrivateFolder, NamesAreNeverFollowedAndOnlyRegularFilesAreOpenedOrListed)
{
    TempDir dir;
    platform::PrivateFolder folder(dir / "state");
    ASSERT_TRUE(folder.IsOpen());
    const std::string outside = dir.MakeFile("outside", "secret");
    ASSERT_EQ(symlink(outside.c_str(), (dir / "state/link.journal").c_str()), 0);
    ASSERT_EQ(mkdir((dir / "state/sub.journal").c_str(), 0700), 0);
    ASSERT_TRUE(folder.CreateNewFile("a.journal").IsOpen());

    EXPECT_FALSE(folder.OpenFile("link.journal").IsOpen());
    EXPECT_FALSE(folder.OpenFile("sub.journal").IsOpen());
    EXPECT_EQ(LastKind(), ErrorKind::Invalid);
    EXPECT_FALSE(folder.CreateNewFile("link.journal").IsOpen()); // not written through the link either
    EXPECT_FALSE(folder.LockFile("link.journal").IsOpen());
    EXPECT_FALSE(folder.OpenFile("missing").IsOpen());
    EXPECT_EQ(LastKind(), ErrorKind::NotFound);
    EXPECT_EQ(folder.ListFiles(), std::vector<std::string>{"a.journal"});

    std::ifstream in(outside);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "secret");
}

TEST(PrivateFolder, ALockFileExcludesASecondLockerUntilItIsReleasedAndRemoved)
{
    TempDir dir;
    platform::PrivateFolder folder(dir / "state");
    platform::PrivateFolder other(dir / "state");
    EXPECT_FALSE(folder.IsFileLocked("run.undoing"));

    platform::PrivateFile held = folder.LockFile("run.undoing");
    ASSERT_TRUE(held.IsOpen());
    EXPECT_TRUE(other.IsFileLocked("run.undoing"));
    EXPECT_FALSE(other.LockFile("run.undoing").IsOpen());
    EXPECT_EQ(LastKind(), ErrorKind::WouldBlock);

    folder.ReleaseLockFile("run.undoing", held);
    EXPECT_FALSE(held.IsOpen());
    EXPECT_FALSE(other.IsFileLocked("run.undoing"));
    EXPECT_TRUE(folder.ListFiles().empty());
    platform::PrivateFile again = other.LockFile("run.undoing");
    EXPECT_TRUE(again.IsOpen());
    other.ReleaseLockFile("run.undoing", again);
}

TEST(PrivateFolder, ItsLockIsGivenUpAtItsEndHoweverOftenItWasTaken)
{
    TempDir dir;
    {
        platform::PrivateFolder folder(dir / "state");
        ASSERT_TRUE(folder.Lock());
        ASSERT_TRUE(folder.Lock());
        folder.Unlock();
        const int probe = open((dir / "state").c_str(), O_RDONLY | O_DIRECTORY);
        EXPECT_NE(flock(probe, LOCK_EX | LOCK_NB), 0) << "still held after one of two unlocks";
        close(probe);
        ASSERT_TRUE(folder.Lock());
    }
    const int probe = open((dir / "state").c_str(), O_RDONLY | O_DIRECTORY);
    EXPECT_EQ(flock(probe, LOCK_EX | LOCK_NB), 0) << "the lock outlived its folder object";
    close(probe);
}

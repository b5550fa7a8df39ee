// The photo transfer against a recording host: what is logged, registered, fetched and written, in which order.
#include "conduit/photo_transfer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <new>
#include <string>

#include "conduit/conduit_identity.h"
#include "native/conduit/photo_file_builder.h"
#include "native/conduit/recording_conduit_host.h"
#include "support/temp_folder.h"

namespace {

using conduit::CPhotoTransfer;
using namespace conduit_testing;
using Calls = std::vector<std::string>;
using Log = std::vector<LogEntry>;

// Runs the photo transfer against a host that answers from prepared values and records each call,
// then compares calls, log entries and record bytes. A full run logs its start, registers, reads
// the depth preference and the photo source, fetches the file twice, creates a database, writes
// the resources, closes it, logs again and unregisters. The first fetched copy is deleted and the
// second one is read. Activity 20 marks a normal entry and 21 an error. Downloads or copies have
// to be queued in the host beforehand, since an empty queue counts as a failed fetch.
const std::string kName = "Quoreth Photo of the Day";
const std::string kAddress4 = "http://photos.test/photo_sc/DIZA_04.PRC";
const std::string kAddress16 = "http://photos.test/photo_sc/DIZA_16.PRC";

// Little-endian record bytes built field by field, independent of the record structs.
class ExpectedRecord {
  public:
    // Bytes start as zero, so a field that no Put sets is expected to be zero in the real record
    // too.
    explicit ExpectedRecord(std::size_t size) : bytes_(size, 0) {}
    // Stores the low byte first: Put(46, 0x100, 2) writes 00 at 46 and 01 at 47. The 64-bit value
    // keeps the shift valid for widths up to 8. The caller has to stay within the size given to
    // the constructor, as nothing is checked here.
    ExpectedRecord& Put(std::size_t at, std::uint64_t value, std::size_t width) {
        for (std::size_t i = 0; i < width; ++i)
            bytes_[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
        return *this;
    }
    // Copies no terminating zero; the zero fill behind the text supplies it.
    ExpectedRecord& PutText(std::size_t at, const std::string& text) {
        std::copy(text.begin(), text.end(), bytes_.begin() + static_cast<std::ptrdiff_t>(at));
        return *this;
    }
    // Refers to the builder's own storage. Chains built on a temporary must copy the result, as a
    // return by value or a plain auto does; a reference would dangle after the statement.
    const std::vector<std::uint8_t>& Bytes() const { return bytes_; }

  private:
    std::vector<std::uint8_t> bytes_;
};

constexpr std::uint32_t kQrth = 0x51727468;
constexpr std::uint32_t kQrpx = 0x51727078;

// The name field runs from 10 to 41, so 31 characters still leave a zero before the next field at
// 42. The host copies the record before it fills in the database handle, so no handle is expected
// here.
std::vector<std::uint8_t> ExpectedCreation(const std::string& name) {
    return ExpectedRecord(52)
        .Put(1, kQrth, 4)
        .Put(5, 1, 4)
        .PutText(10, name)
        .Put(42, kQrpx, 4)
        .Put(46, 0x100, 2)
        .Bytes();
}

// Reads back a little-endian address that differs from run to run. Expected records take it from
// the actual one, and the host checks separately that it points at the right buffer. The top byte
// is widened before the shift, because a value of 0x80 or more moved up by 24 would not fit an
// int.
std::uint32_t AddressIn(const std::vector<std::uint8_t>& record, std::size_t at) {
    return static_cast<std::uint32_t>(record[at] | record[at + 1] << 8 | record[at + 2] << 16 |
                                      static_cast<std::uint32_t>(record[at + 3]) << 24);
}

class PhotoTransfer : public ::testing::Test {
  protected:
    // Serves bytes as both downloads: the first copy at one path, the second at another.
    void ServeFile(const std::vector<std::uint8_t>& bytes) {
        testing_support::WriteBytes(folder_.File("first.prc"), bytes);
        testing_support::WriteBytes(SecondCopy(), bytes);
        // Answers are used up one per fetch, so this covers exactly one run of two downloads.
        host_.downloads = {{0, folder_.File("first.prc")}, {0, SecondCopy()}};
    }
    std::string SecondCopy() const { return folder_.File("second.prc"); }
    // Each call makes a new transfer on the same host, so recorded calls add up until a test
    // replaces host_.
    std::int32_t Run(std::int32_t action = 0) { return CPhotoTransfer(host_).Run(action); }

    testing_support::TempFolder folder_;
    CRecordingConduitHost host_;
};

// Action 6 leaves before registration, so there is no handle to give back, and its second entry
// carries activity -1 instead of 20.
TEST_F(PhotoTransfer, DoNothingLogsTwiceAndNeverRegisters) {
    EXPECT_EQ(Run(6), 0);
    EXPECT_EQ(host_.log, (Log{{kName, 20}, {"POD - do nothing", -1}}));
    EXPECT_EQ(host_.calls, (Calls{"log", "log"}));
}

// The host hands out a handle only on success, so after a failure there is nothing to unregister.
TEST_F(PhotoTransfer, FailedRegistrationReturnsItsCodeWithoutClosingEntry) {
    host_.register_result = 0x4003;
    EXPECT_EQ(Run(0), 0x4003);
    EXPECT_EQ(host_.calls, (Calls{"log", "register"}));
    EXPECT_EQ(host_.log, (Log{{kName, 20}}));
}

// The handle given back has to be the one that RegisterConduit filled in, 0x5150 by default.
TEST_F(PhotoTransfer, OtherActionRegistersAndFetchesNothing) {
    EXPECT_EQ(Run(3), 0);
    EXPECT_EQ(host_.calls, (Calls{"log", "register", "log", "unregister"}));
    EXPECT_EQ(host_.log, (Log{{kName, 20}, {kName, 20}}));
    EXPECT_EQ(host_.unregistered, (std::vector<std::uint32_t>{0x5150}));
}

TEST_F(PhotoTransfer, DepthPreferenceChoosesTheAddress) {
    struct Case {
        std::int32_t read_result;
        std::uint8_t high, low;
        const std::string& address;
    };
    // The depth is a big-endian 16-bit number in bytes 12 and 13, and only the value 4 selects the
    // 16-level file. Bytes 4, 0 mean 1024, not 4, so they get the 4-level one. In the last case
    // the bytes would say 4, but the read fails and the host leaves the buffer untouched.
    const Case cases[] = {
        {0, 0, 4, kAddress16}, {0, 0, 2, kAddress4}, {0, 0, 16, kAddress4},
        {0, 0, 0, kAddress4},  {0, 4, 0, kAddress4}, {-5, 0, 4, kAddress4},
    };
    for (const Case& c : cases) {
        CRecordingConduitHost host;
        host.preference_result = c.read_result;
        host.preference[12] = c.high;
        host.preference[13] = c.low;
        EXPECT_EQ(CPhotoTransfer(host).Run(1), 0);
        // No download is queued, so the first one fails and the run ends after a single address.
        EXPECT_EQ(host.downloaded_addresses, (std::vector<std::string>{c.address}))
            << "preference " << int(c.high) << "," << int(c.low) << " read " << c.read_result;
        EXPECT_TRUE(host.preference_buffer_zeroed);
        EXPECT_TRUE(host.preference_address_matches);
        // The record is taken as it was at the time of the call. Its address field at 22 is copied
        // from the request itself; the flag checked above proves that it points at the buffer.
        const auto expected = ExpectedRecord(30)
                                  .Put(2, kQrth, 4)
                                  .Put(8, 348, 2)
                                  .Put(14, 1, 4)
                                  .Put(18, 348, 4)
                                  .Put(22, AddressIn(host.preference_request, 22), 4)
                                  .Bytes();
        EXPECT_EQ(host.preference_request, expected);
    }
}

TEST_F(PhotoTransfer, FailedFirstDownloadEndsQuietly) {
    // A nonzero result is a failure. The first one ends the run with result 0, without a message
    // or a second attempt.
    host_.downloads = {{-2146697211, ""}};
    EXPECT_EQ(Run(0), 0);
    EXPECT_EQ(host_.calls, (Calls{"log", "register", "preference", "source", "download", "log", "unregister"}));
    EXPECT_EQ(host_.log, (Log{{kName, 20}, {kName, 20}}));
}

TEST_F(PhotoTransfer, FailedSecondDownloadLogsMessage7AfterDeletingTheFirstCopy) {
    // The host only records deletions, so the first file need not exist. The run still returns 0
    // and its closing entry has activity 20, although message 7 is logged as an error.
    host_.downloads = {{0, folder_.File("first.prc")}, {-1, ""}};
    EXPECT_EQ(Run(0), 0);
    EXPECT_EQ(host_.calls, (Calls{"log", "register", "preference", "source", "download", "delete", "download", "log",
                                  "log", "unregister"}));
    EXPECT_EQ(host_.deleted, (std::vector<std::string>{folder_.File("first.prc")}));
    EXPECT_EQ(host_.downloaded_addresses, (std::vector<std::string>{kAddress4, kAddress4}));
    EXPECT_EQ(host_.log, (Log{{kName, 20}, {"message 7", 21}, {kName, 20}}));
}

// An exception out of the host (an allocation failing) still closes a created database, writes the closing entry
// as an error and ends the registration, and then leaves Run for OpenConduit to answer.
TEST_F(PhotoTransfer, ExceptionFromTheHostStillClosesDatabaseLogsAndUnregisters) {
    // What the host sees between the registration and the closing entry, the throwing call last but a close.
    struct Case {
        const char* thrower;
        Calls middle;
    };
    // A call is recorded before it throws, so the thrower ends each list. Only "write" is followed
    // by "close": when "create" throws, no database handle has been handed out yet.
    const Case cases[] = {
        {"preference", Calls{"preference"}},
        {"source", {"preference", "source"}},
        {"download", {"preference", "source", "download"}},
        {"delete", {"preference", "source", "download", "delete"}},
        {"create", {"preference", "source", "download", "delete", "download", "create"}},
        {"write", {"preference", "source", "download", "delete", "download", "create", "write", "close"}},
    };
    for (const auto& [thrower, middle] : cases) {
        // A new host clears the calls and queues of the previous case. ServeFile has to come after
        // it, because the downloads are queued in the host.
        host_ = CRecordingConduitHost();
        ServeFile(BuildPictureFile("Sunset", 12));
        host_.throw_at = thrower;
        EXPECT_THROW(Run(0), std::bad_alloc) << thrower;
        Calls expected = {"log", "register"};
        expected.insert(expected.end(), middle.begin(), middle.end());
        expected.insert(expected.end(), {"log", "unregister"});
        EXPECT_EQ(host_.calls, expected) << thrower;
        EXPECT_EQ(host_.log.back(), (LogEntry{kName, 21})) << thrower;
        EXPECT_EQ(host_.unregistered, (std::vector<std::uint32_t>{host_.registration_handle})) << thrower;
    }
}

// A folder's file is copied as a download would be fetched, twice, the second copy used; a web source is
// downloaded from its photo_sc path. The depth preference picks the file in both.
TEST_F(PhotoTransfer, PhotoSourceFolderOrAddressTakesThePlaceOfTheBuiltInAddress) {
    const auto bytes = BuildPictureFile("From_the_folder", 12);
    struct Case {
        std::string source;
        std::int16_t depth;
        bool folder;
        std::string fetched;
    };
    const Case cases[] = {
        {"C:\\Photo of the day", 4, true, "C:\\Photo of the day\\photo_sc\\DIZA_16.PRC"},
        {"\\\\nas\\potd\\", 2, true, "\\\\nas\\potd\\photo_sc\\DIZA_04.PRC"},
        {"https://example.test/me/", 4, false, "https://example.test/me/photo_sc/DIZA_16.PRC"},
        {"http://example.test", 16, false, "http://example.test/photo_sc/DIZA_04.PRC"},
    };
    for (const Case& c : cases) {
        host_ = CRecordingConduitHost();
        ServeFile(bytes);
        // Moves the two answers to the copy queue and leaves the download queue empty, so a run
        // that took the wrong way of fetching would fail.
        if (c.folder)
            std::swap(host_.copies, host_.downloads);
        host_.photo_source = c.source;
        host_.preference[12] = 0;
        host_.preference[13] = static_cast<std::uint8_t>(c.depth);
        EXPECT_EQ(Run(0), 0) << c.source;
        const char* fetch = c.folder ? "copy" : "download";
        EXPECT_EQ(host_.calls, (Calls{"log", "register", "preference", "source", fetch, "delete", fetch, "create",
                                      "write", "write", "write", "close", "log", "unregister"}))
            << c.source;
        EXPECT_EQ(c.folder ? host_.copied_paths : host_.downloaded_addresses,
                  (std::vector<std::string>{c.fetched, c.fetched}));
        EXPECT_EQ(host_.creation_record, ExpectedCreation("From_the_folder"));
        ASSERT_EQ(host_.written_data.size(), 3u);
        // The picture data starts at 132, behind a 108-byte header and list and two resources of
        // 12 bytes, and runs to the end of the file.
        EXPECT_EQ(host_.written_data[2], std::vector<std::uint8_t>(bytes.begin() + 132, bytes.end()));
        EXPECT_EQ(host_.log, (Log{{kName, 20}, {kName, 20}}));
    }
}

// A file missing from the folder fails as a download does: quietly the first time, with message 7 the second.
TEST_F(PhotoTransfer, MissingFolderFileCountsAsAFailedDownload) {
    // No copies are queued, so the very first one answers -1.
    host_.photo_source = "D:\\potd";
    EXPECT_EQ(Run(0), 0);
    EXPECT_EQ(host_.calls, (Calls{"log", "register", "preference", "source", "copy", "log", "unregister"}));
    EXPECT_EQ(host_.log, (Log{{kName, 20}, {kName, 20}}));

    host_ = CRecordingConduitHost();
    host_.photo_source = "D:\\potd";
    host_.copies = {{0, folder_.File("first.prc")}, {-1, ""}};
    EXPECT_EQ(Run(0), 0);
    EXPECT_EQ(host_.log, (Log{{kName, 20}, {"message 7", 21}, {kName, 20}}));
    // A failed folder copy must not fall back to a web address.
    EXPECT_TRUE(host_.downloaded_addresses.empty());
}

// A source the conduit cannot use, or a value that is not text, fetches nothing from anywhere and says so.
TEST_F(PhotoTransfer, UnusablePhotoSourceLogsMessage8AndFetchesNothing) {
    // The last source has a line end between two paths; it must be refused as a whole, not cut to
    // its first line.
    for (const char* source : {"ftp://example.test/potd", "http://", "C:\\potd\nD:\\other"}) {
        host_ = CRecordingConduitHost();
        host_.photo_source = source;
        EXPECT_EQ(Run(0), 0) << source;
        EXPECT_EQ(host_.calls, (Calls{"log", "register", "preference", "source", "log", "log", "unregister"}));
        EXPECT_EQ(host_.log, (Log{{kName, 20}, {"message 8", 21}, {kName, 20}})) << source;
    }
    host_ = CRecordingConduitHost();
    // The source text stays empty here, which alone would mean the built-in address. The failed
    // read has to win over that.
    host_.photo_source_readable = false;
    EXPECT_EQ(Run(0), 0);
    EXPECT_EQ(host_.log, (Log{{kName, 20}, {"message 8", 21}, {kName, 20}}));
    EXPECT_TRUE(host_.downloaded_addresses.empty());
    EXPECT_TRUE(host_.copied_paths.empty());

    // Blanks alone are no source: the built-in address.
    host_ = CRecordingConduitHost();
    host_.photo_source = "  \t ";
    EXPECT_EQ(Run(0), 0);
    EXPECT_EQ(host_.downloaded_addresses, (std::vector<std::string>{kAddress4}));
}

TEST_F(PhotoTransfer, PictureFileIsWrittenResourceByResource) {
    const auto bytes = BuildPictureFile("Sunset_at_noon", 12);
    // 108 bytes of header and list plus 12 + 12 + 12832 bytes of data.
    ASSERT_EQ(bytes.size(), 12964u);
    ServeFile(bytes);
    EXPECT_EQ(Run(0), 0);

    EXPECT_EQ(host_.calls, (Calls{"log", "register", "preference", "source", "download", "delete", "download", "create",
                                  "write", "write", "write", "close", "log", "unregister"}));
    EXPECT_EQ(host_.log, (Log{{kName, 20}, {kName, 20}}));
    EXPECT_EQ(host_.creation_record, ExpectedCreation("Sunset_at_noon"));
    // The handle that CreateDatabase filled in is closed exactly once.
    EXPECT_EQ(host_.closed, (std::vector<std::uint8_t>{0x2A}));

    struct Written {
        std::uint32_t type;
        std::uint16_t id;
        std::size_t offset, size;
    };
    // Types are the four characters read as a big-endian number, so "Pref" is 0x50726566. Offsets
    // and sizes are written out here instead of being taken from the reader.
    const Written expected[] = {
        {0x50726566, 1100, 108, 12}, {0x4E6F7465, 1200, 120, 12}, {0x50426D70, 1000, 132, 12832}};
    ASSERT_EQ(host_.write_records.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        const auto& record = host_.write_records[i];
        // The size stands twice in the record, with 32 bits at 14 and 16 bits at 18. Both can hold
        // it, since the reader refuses resources above 65,535 bytes.
        const auto want = ExpectedRecord(28)
                              .Put(0, 0x2A, 1)
                              .Put(1, expected[i].type, 4)
                              .Put(5, expected[i].id, 2)
                              .Put(14, expected[i].size, 4)
                              .Put(18, expected[i].size, 2)
                              .Put(20, AddressIn(record, 20), 4)
                              .Bytes();
        EXPECT_EQ(record, want) << "resource " << i;
        EXPECT_TRUE(host_.write_address_matches[i]);
        const auto begin = bytes.begin() + static_cast<std::ptrdiff_t>(expected[i].offset);
        EXPECT_EQ(host_.written_data[i],
                  std::vector<std::uint8_t>(begin, begin + static_cast<std::ptrdiff_t>(expected[i].size)));
    }
}

TEST_F(PhotoTransfer, FullNameFieldGivesA31CharacterDatabaseName) {
    // The name fills its 32-byte field without a zero. The last character is dropped so that the
    // name in the creation record stays terminated.
    ServeFile(BuildPhotoFile(std::string(32, 'N'), {{"Pref", 1, {1, 2}}}));
    EXPECT_EQ(Run(0), 0);
    EXPECT_EQ(host_.creation_record, ExpectedCreation(std::string(31, 'N')));
}

TEST_F(PhotoTransfer, NoResourcesMakesAnEmptyDatabase) {
    // An empty resource list is valid: the database is created and closed with no write in
    // between.
    ServeFile(BuildPhotoFile("Empty", {}));
    EXPECT_EQ(Run(0), 0);
    EXPECT_EQ(host_.calls, (Calls{"log", "register", "preference", "source", "download", "delete", "download", "create",
                                  "close", "log", "unregister"}));
    EXPECT_EQ(host_.log, (Log{{kName, 20}, {kName, 20}}));
}

TEST_F(PhotoTransfer, UnreadableDownloadLogsMessage6AndCreatesNothing) {
    auto malformed = BuildPictureFile("Sunset", 12);
    // The third entry starts at 78 + 2 * 10 = 98 and its offset field 6 bytes later. 20000 lies
    // past the file's 12964 bytes.
    PutBig32(malformed, 98 + 6, 20000);  // PBmp past the end
    const std::vector<std::vector<std::uint8_t>> files = {
        {},
        std::vector<std::uint8_t>(50, 'x'),
        malformed,
        BuildPhotoFile("Big", {{"PBmp", 1, std::vector<std::uint8_t>(70000)}}),
    };
    for (const auto& file : files) {
        CRecordingConduitHost host;
        testing_support::WriteBytes(SecondCopy(), file);
        // The first path is never written. Its copy is only deleted, not read, so the content of
        // the second decides the outcome.
        host.downloads = {{0, folder_.File("gone.prc")}, {0, SecondCopy()}};
        // An unreadable file makes the run return 1 and turns the closing entry into an error,
        // unlike a failed download, which returns 0.
        EXPECT_EQ(CPhotoTransfer(host).Run(0), 1) << file.size();
        EXPECT_EQ(host.log, (Log{{kName, 20}, {"message 6", 21}, {kName, 21}}));
        EXPECT_TRUE(host.creation_record.empty());
        EXPECT_TRUE(host.write_records.empty());
    }

    // Both downloads report success, yet there is no file at the second path. That counts as
    // unreadable, not as a failed download.
    host_.downloads = {{0, folder_.File("gone.prc")}, {0, folder_.File("also-gone.prc")}};
    EXPECT_EQ(Run(0), 1);
    EXPECT_EQ(host_.log, (Log{{kName, 20}, {"message 6", 21}, {kName, 21}}));
}

TEST_F(PhotoTransfer, ExistingDatabaseLogsMessage4AndReturnsTheCode) {
    ServeFile(BuildPictureFile("Sunset", 12));
    // Any nonzero result means that no handle was filled in, so there is nothing to write to or
    // close. The code becomes the run's result, and the registration is still ended.
    host_.create_result = 0x2010;
    EXPECT_EQ(Run(0), 0x2010);
    EXPECT_TRUE(host_.write_records.empty());
    EXPECT_TRUE(host_.closed.empty());
    EXPECT_EQ(host_.log, (Log{{kName, 20}, {"message 4", 21}, {kName, 21}}));
    EXPECT_EQ(host_.calls.back(), "unregister");
}

TEST_F(PhotoTransfer, FailedWriteStillTriesEveryResourceAndLogsMessage5) {
    ServeFile(BuildPictureFile("Sunset", 12));
    // Key 1 is the second write. The third still follows, and the run returns 0 with a normal
    // closing entry behind the single message 5.
    host_.write_results[1] = -3;
    EXPECT_EQ(Run(0), 0);
    EXPECT_EQ(host_.write_records.size(), 3u);
    EXPECT_EQ(host_.closed.size(), 1u);
    EXPECT_EQ(host_.log, (Log{{kName, 20}, {"message 5", 21}, {kName, 20}}));
}

TEST_F(PhotoTransfer, FileGoneOnTheSecondReadLogsMessage5) {
    ServeFile(BuildPictureFile("Sunset", 12));
    // Removes the file after its name and layout were read for the creation but before any write.
    // The transfer reads it again at that point, finds nothing to write and still has to close the
    // database.
    host_.on_create = [this] { std::filesystem::remove(SecondCopy()); };
    EXPECT_EQ(Run(0), 0);
    EXPECT_TRUE(host_.write_records.empty());
    EXPECT_EQ(host_.closed.size(), 1u);
    EXPECT_EQ(host_.log, (Log{{kName, 20}, {"message 5", 21}, {kName, 20}}));
}

}  // namespace

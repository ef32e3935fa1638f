// Where the time a run gives each file comes from: the date and time given, one of the file's own times,
// its metadata, its name or a reference file; and the time one file takes from it, or why it has none.
#pragma once

#include <wx/string.h>

#include "core/timesource/foundtime.h"
#include "platform/error.h"
#include "platform/files.h"
#include "platform/text.h"

namespace timesource
{

/// Where a file's new time comes from.
enum class TimeSource
{
    Given,     ///< the date and time the user gave (or the clock): the same for every file
    Created,   ///< the file's creation time (its birth time, where the file system keeps one)
    Modified,  ///< the file's modification time
    Accessed,  ///< the file's access time
    Metadata,  ///< the capture or creation time written in the file (photos, videos)
    Name,      ///< a date and time written in the file's name
    Reference, ///< the modification time of a reference file: the same for every file
};

/// Reads a word of the command line that names a source: "metadata", "name", "created", "modified" or
/// "accessed", exactly so. False for any other word (`source` is then unchanged).
bool ParseTimeSource(const wxString& word, TimeSource& source);

/// The command-line word of `source`; empty for Given and Reference, which no word names (the date and time
/// options and the reference option stand for them).
wxString TimeSourceWord(TimeSource source);

/// The words ParseTimeSource takes, joined by ", " in the order the help lists them.
wxString TimeSourceWords();

/// Where the time comes from, for a sentence about one file: "its name", "its metadata", ... (translated).
wxString DescribeTimeSource(TimeSource source);

/// What reading a file's metadata gave.
enum class MetadataResult
{
    Found,         ///< a capture or creation time
    NoMetadata,    ///< the file holds no metadata
    NoCaptureTime, ///< metadata, but no capture or creation time in it
    Unreadable,    ///< damaged, truncated, or the reading failed or took too long
    UnknownFormat, ///< not a format whose metadata is read
    Unavailable,   ///< metadata cannot be read on this system
};

/// Reads the capture or creation time that a file's content records (EXIF, XMP, a video container). Each
/// worker of a run has one of its own; it is used by one thread at a time.
class MetadataTimeReader
{
public:
    virtual ~MetadataTimeReader() = default;

    /// Reads the time recorded in the content of `file`, the regular file the run looked at and holds (its
    /// content is opened through it, so it is exactly that file whatever has its name by now). Fills `time`
    /// (with its tag) when the result is Found; leaves it otherwise.
    virtual MetadataResult ReadTime(platform::HeldFile& file, FoundTime& time) = 0;
};

/// Why a file has no time from its source.
enum class NoTimeReason
{
    None,
    NoGivenTime,         ///< the date and time given is not a time (a caller's slip)
    NoReferenceTime,     ///< the reference file's time is not known
    NoCreationTime,      ///< its file system keeps no creation time
    NoModificationTime,  ///< its file system reports no modification time
    NoAccessTime,        ///< its file system reports no access time
    NoDateInName,        ///< ParseNameDate found none
    SkippedNameTime,     ///< the local time in its name is one the clocks skip
    NoMetadata,          ///< MetadataResult::NoMetadata
    NoCaptureTime,       ///< MetadataResult::NoCaptureTime
    UnreadableMetadata,  ///< MetadataResult::Unreadable, or no file held to read
    UnknownFormat,       ///< MetadataResult::UnknownFormat
    MetadataUnavailable, ///< MetadataResult::Unavailable, or no reader
    InvalidMetadataTime, ///< the metadata's time is not a calendar date and time of day
    SkippedMetadataTime, ///< the local time in its metadata is one the clocks skip
};

/// Why a file has no time, as one line after its name says it: "no date in its name", "no creation time:
/// its file system keeps none", ... (translated).
wxString DescribeNoTime(NoTimeReason reason);

/// The time one file takes from the source, or why it has none.
struct SourcedTime
{
    /// The file has a time from the source: `time`; else `reason` says why not.
    bool found = false;
    /// The instant, to the nanosecond.
    platform::FileTime time;
    /// Name and Metadata: the date and time as the file writes it, with where it was found (its tag).
    FoundTime written;
    NoTimeReason reason = NoTimeReason::None;
};

/// What a run asks of every file.
struct TimeRequest
{
    TimeSource source = TimeSource::Given;
    /// Given: the date and time given; Reference: the reference file's time (ReadReferenceTime).
    platform::FileTime fixed;
    /// Metadata: the reader of the worker that asks (null: metadata cannot be read).
    MetadataTimeReader* reader = nullptr;
};

/// The time the file named `name` (its name in its folder), which the run looked at into `stamp`, takes
/// from `request`'s source:
/// - Given and Reference: the request's fixed time;
/// - Created, Modified, Accessed: the stamp's birth, modification or access time, where it is valid;
/// - Name: ParseNameDate of the name's bytes (UTF-8 on Windows), converted with ToInstant;
/// - Metadata: what the request's reader reads through `file` (the file held since the look; may be null
///   for the other sources), converted with ToInstant.
/// A time without a stated offset is local time in the process's time zone; one the clocks skip is no time.
SourcedTime FindSourceTime(const TimeRequest& request, const platform::NativeChar* name,
                           const platform::FileStamp& stamp, platform::HeldFile* file);

/// Reads the modification time of the reference file at `path` (any kind of file or folder), following
/// links as `touch -r` does: a reference the user names may be a link. Returns false with the reason in
/// `error` when there is no such file or it cannot be looked at.
bool ReadReferenceTime(const wxString& path, platform::FileTime& time, platform::ErrorCode& error);

} // namespace timesource

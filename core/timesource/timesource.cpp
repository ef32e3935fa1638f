#include "core/timesource/timesource.h"

#include <string>

#include <wx/intl.h>
#include <wx/translation.h>

#include "core/timesource/namedate.h"

namespace timesource
{

namespace
{

/// The sources the command line names by a word, in the order the help lists them.
struct SourceWord
{
    TimeSource source;
    const char* word;
};
const SourceWord kSourceWords[] = {
    {TimeSource::Metadata, "metadata"}, {TimeSource::Name, "name"},         {TimeSource::Created, "created"},
    {TimeSource::Modified, "modified"}, {TimeSource::Accessed, "accessed"},
};

SourcedTime Found(const platform::FileTime& time)
{
    SourcedTime result;
    result.found = time.valid;
    result.time = time;
    return result;
}

SourcedTime NotFound(NoTimeReason reason)
{
    SourcedTime result;
    result.reason = reason;
    return result;
}

/// The file's own time `time`, or `reason` when its file system does not report it.
SourcedTime OwnTime(const platform::FileTime& time, NoTimeReason reason)
{
    return time.valid ? Found(time) : NotFound(reason);
}

/// A date and time written in the file (or its name) as an instant; `invalid` and `skipped` are the reasons
/// when the fields are no calendar date and time, or a local time the clocks skip.
SourcedTime WrittenTime(const FoundTime& written, NoTimeReason invalid, NoTimeReason skipped)
{
    SourcedTime result;
    result.written = written;
    if (!IsValid(written))
        result.reason = invalid;
    else if (!ToInstant(written, result.time))
        result.reason = skipped;
    else
        result.found = true;
    return result;
}

SourcedTime NameTime(const platform::NativeChar* name)
{
    std::string bytes;
    platform::AppendStoredName(bytes, name);
    FoundTime written;
    if (!ParseNameDate(bytes, written))
        return NotFound(NoTimeReason::NoDateInName);
    return WrittenTime(written, NoTimeReason::NoDateInName, NoTimeReason::SkippedNameTime);
}

SourcedTime MetadataTime(MetadataTimeReader* reader, platform::HeldFile* file)
{
    if (!reader)
        return NotFound(NoTimeReason::MetadataUnavailable);
    if (!file || !file->IsOpen())
        return NotFound(NoTimeReason::UnreadableMetadata);
    FoundTime written;
    switch (reader->ReadTime(*file, written))
    {
    case MetadataResult::Found:
        return WrittenTime(written, NoTimeReason::InvalidMetadataTime, NoTimeReason::SkippedMetadataTime);
    case MetadataResult::NoMetadata:
        return NotFound(NoTimeReason::NoMetadata);
    case MetadataResult::NoCaptureTime:
        return NotFound(NoTimeReason::NoCaptureTime);
    case MetadataResult::Unreadable:
        return NotFound(NoTimeReason::UnreadableMetadata);
    case MetadataResult::UnknownFormat:
        return NotFound(NoTimeReason::UnknownFormat);
    case MetadataResult::Unavailable:
        break;
    }
    return NotFound(NoTimeReason::MetadataUnavailable);
}

} // namespace

bool ParseTimeSource(const wxString& word, TimeSource& source)
{
    for (const SourceWord& known : kSourceWords)
    {
        if (word == known.word)
        {
            source = known.source;
            return true;
        }
    }
    return false;
}

wxString TimeSourceWord(TimeSource source)
{
    for (const SourceWord& known : kSourceWords)
        if (known.source == source)
            return known.word;
    return wxString();
}

wxString TimeSourceWords()
{
    wxString words;
    for (const SourceWord& known : kSourceWords)
    {
        if (!words.empty())
            words += wxS(", ");
        words += known.word;
    }
    return words;
}

wxString DescribeTimeSource(TimeSource source)
{
    switch (source)
    {
    case TimeSource::Given:
        return _("the date and time given");
    case TimeSource::Created:
        return _("its creation time");
    case TimeSource::Modified:
        return _("its modification time");
    case TimeSource::Accessed:
        return _("its access time");
    case TimeSource::Metadata:
        return _("its metadata");
    case TimeSource::Name:
        return _("its name");
    case TimeSource::Reference:
        return _("the reference file's modification time");
    }
    return wxString();
}

wxString DescribeNoTime(NoTimeReason reason)
{
    switch (reason)
    {
    case NoTimeReason::None:
        break;
    case NoTimeReason::NoGivenTime:
        return _("no date and time given");
    case NoTimeReason::NoReferenceTime:
        return _("the reference file has no modification time");
    case NoTimeReason::NoCreationTime:
        return _("no creation time: its file system keeps none");
    case NoTimeReason::NoModificationTime:
        return _("no modification time: its file system reports none");
    case NoTimeReason::NoAccessTime:
        return _("no access time: its file system reports none");
    case NoTimeReason::NoDateInName:
        return _("no date in its name");
    case NoTimeReason::SkippedNameTime:
        return _("the local time in its name does not exist (the clocks skip it when daylight-saving time "
                 "begins)");
    case NoTimeReason::NoMetadata:
        return _("no metadata in it");
    case NoTimeReason::NoCaptureTime:
        return _("no capture time in its metadata");
    case NoTimeReason::UnreadableMetadata:
        return _("its metadata could not be read");
    case NoTimeReason::UnknownFormat:
        return _("not a format whose metadata is read");
    case NoTimeReason::MetadataUnavailable:
        return _("metadata cannot be read on this system");
    case NoTimeReason::InvalidMetadataTime:
        return _("the time in its metadata is not a real date and time");
    case NoTimeReason::SkippedMetadataTime:
        return _("the local time in its metadata does not exist (the clocks skip it when daylight-saving "
                 "time begins)");
    }
    return wxString();
}

SourcedTime FindSourceTime(const TimeRequest& request, const platform::NativeChar* name,
                           const platform::FileStamp& stamp, platform::HeldFile* file)
{
    switch (request.source)
    {
    case TimeSource::Given:
        return OwnTime(request.fixed, NoTimeReason::NoGivenTime);
    case TimeSource::Reference:
        return OwnTime(request.fixed, NoTimeReason::NoReferenceTime);
    case TimeSource::Created:
        return OwnTime(stamp.birth, NoTimeReason::NoCreationTime);
    case TimeSource::Modified:
        return OwnTime(stamp.modification, NoTimeReason::NoModificationTime);
    case TimeSource::Accessed:
        return OwnTime(stamp.access, NoTimeReason::NoAccessTime);
    case TimeSource::Name:
        return NameTime(name);
    case TimeSource::Metadata:
        return MetadataTime(request.reader, file);
    }
    return NotFound(NoTimeReason::None);
}

bool ReadReferenceTime(const wxString& path, platform::FileTime& time, platform::ErrorCode& error)
{
    platform::FileInfo info;
    if (!platform::GetFileInfo(path, info))
    {
        error = platform::LastErrorOr(platform::ErrorKind::NotFound);
        return false;
    }
    if (!info.exactModification.valid)
    {
        error = platform::CodeFor(platform::ErrorKind::NotFound);
        return false;
    }
    time = info.exactModification;
    return true;
}

} // namespace timesource

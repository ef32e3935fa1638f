// The date and time a file's name holds, as cameras, phones, messengers and screen-capture tools write it.
#pragma once

#include <string>

#include "core/timesource/foundtime.h"

namespace timesource
{

/// The first year and the last one a name's date may have: a scanned photo may be named after a day long
/// before digital cameras; a year outside these is taken for some other number.
constexpr int kFirstNameYear = 1900;
constexpr int kLastNameYear = 2099;

/// Reads the date and time written in the file name `name` (its bytes as stored: UTF-8 or not) into `out`
/// (tag "name"). Returns false, leaving `out` as it was, when the name holds none or leaves any doubt.
///
/// A date is year, month, day, the year first with four digits: `YYYYMMDD`, or `YYYY-MM-DD` with "-", "_"
/// or "." (the same one twice). A time may follow after "_", "-", " ", " - ", "T", or a word as the
/// desktops' screenshots write it (" at ", " um ", " à ", " a las ", " alle ", " om ", " às ", " kl. ",
/// " klo ", " o ", " в "): `HHMMSS`, `HHMMSSmmm` (milliseconds), or `HH.MM`, `HH.MM.SS` and `HH.MM.SS.mmm`
/// with ".", "-", "_" or ":" between the fields (the same one throughout; milliseconds also after "."). An
/// hour may have one digit, and runs 1-12, only with "AM" or "PM" after the seconds ("2.30.05 PM"). After
/// "T", the ISO forms: `HHMM` too, a fraction of any length up to nanoseconds after "." or ",", and "Z" or
/// an offset `+HH:MM`/`+HHMM` (up to 14 hours), which the result then states. `YYYYMMDDHHMMSS` and
/// `YYYYMMDDHHMMSSmmm` are one run of digits; a dashboard camera's `YYYY_MMDD_HHMMSS` counts with its time
/// only. A Pixel phone's name (`PXL_` and the date right after it) is in UTC.
///
/// What makes a date and time of a name (`IMG_20210304_143005.jpg`, `Screenshot 2021-03-04 at 14.30.05.png`,
/// `IMG-20210304-WA0001.jpg`, `signal-2021-03-04-143005.jpg`):
/// - it stands apart: no digit right before or after it, no letter right after it (a hash such as
///   `c0ffee20210304143005ab`), letters right before it only when no digit comes among them (`IMG20210304`
///   counts, `a1b20210304` does not), and no "." or "," between it and another number (`1.2.20210304`,
///   a version, is no date; `2021-03-04.5` neither);
/// - a date without a time is midnight, but only when nothing after it could be a time that was not read:
///   right after it (after one character) a number of 2 to 9 digits, or one followed by ".", "-", "_" or
///   ":" and a digit (`2021-03-04_0001.jpg`), or further on a clock with seconds (`H.MM.SS`) leave it in
///   doubt; a second date (`2021-03-04 - 2021-03-10.txt`) and a counter of one digit or 10 and more do
///   not;
/// - the first run of digits that has a date's shape (with a year in kFirstNameYear-kLastNameYear) decides:
///   when it is not a real date (`20211332`, `2021-02-30`) or its time is not a real time of day (`25.00`),
///   or something after it leaves doubt, the name has no date, whatever comes later.
bool ParseNameDate(const std::string& name, FoundTime& out);

} // namespace timesource

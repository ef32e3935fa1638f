// Local clock readings: the instant at which the clock of the process's time zone (TZ) shows a date and time.
#pragma once

#include <cstdint>

/// The instant, in seconds since 1970 UTC, at which the local clock shows the date `year`-`month`-`day`
/// (month 1-12) and the time `hour`:`minute`:`second`. When the clock shows it twice (the hour repeated
/// when daylight-saving time ends), the earlier instant. Returns false, leaving `seconds` as it was, when
/// the clock never shows it: a time skipped when daylight-saving time begins, or fields that are not a
/// calendar date and time of day (February 30, 25:00, second 60). The zone's whole history counts, before
/// 1970 too (local mean time before the zone's standard time), as the C library knows it.
bool LocalInstant(int year, int month, int day, int hour, int minute, int second, int64_t& seconds);

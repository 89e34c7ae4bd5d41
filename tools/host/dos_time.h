// dos_time.h: MS-DOS date and time words, the host's clock and the stamps
// that the tools store for files.
//
//   date: bits 0-4 day (1-31), 5-8 month (1-12), 9-15 year - 1980
//   time: bits 0-4 seconds / 2, 5-10 minutes, 11-15 hours
//
// A cabinet's words carry no time zone; kestrel reads them as the local time
// of the machine it runs on.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>

struct DosStamp {
    uint16_t date = 0x21;  // 1980-01-01
    uint16_t time = 0;
};

// The DOS words for a moment in local time, seconds rounded down to even.
// Moments before 1980 give 1980-01-01 00:00:00, after 2107 2107-12-31 23:59:58.
void DosFromTime(time_t moment, uint16_t* date, uint16_t* time);

// The same in UTC: the words then do not depend on the build machine's zone.
DosStamp DosStampOfUtc(time_t moment);

// The moment that the DOS words mean in local time; false for words that name
// no real date (month 0, day 0, hour 24 and the like).
bool TimeFromDos(uint16_t date, uint16_t time, time_t* moment);

// "YYYY-MM-DD HH:MM:SS", the fields as stored, even when they name no real date.
std::string FormatDosDateTime(uint16_t date, uint16_t time);

// Parses "YYYY-MM-DD" or "YYYY-MM-DD HH:MM:SS" (1980 to 2107; seconds are
// stored in 2-second steps). False with a message for anything else.
bool ParseDosStamp(const std::string& text, DosStamp* stamp, std::string* error);

enum class SourceDateState { Absent, Set, Invalid };

// The SOURCE_DATE_EPOCH convention of reproducible builds: when the variable
// holds a decimal count of seconds since 1970 (UTC), *moment is that moment.
// Invalid when it is set to anything else (empty counts as absent).
SourceDateState ReadSourceDateEpoch(time_t* moment);

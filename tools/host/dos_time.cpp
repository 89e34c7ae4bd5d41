// dos_time.cpp: conversions between DOS words and calendar time.
#include "dos_time.h"

#include <cstdio>
#include <cstdlib>

namespace {

// The DOS words of broken-down time, clamped to the years that DOS holds.
void DosFromParts(const struct tm& parts, uint16_t* date, uint16_t* time) {
    // tm_year counts from 1900, so below 80 means before 1980; the date word (1 << 5) | 1 is year
    // field 0, month 1, day 1, that is 1980-01-01 00:00:00.
    if (parts.tm_year < 80) {
        *date = static_cast<uint16_t>((1 << 5) | 1);
        *time = 0;
        return;
    }
    // 207 is 2107 - 1900, the last year that the 7-bit year field (127) holds; the time seconds
    // field 29 means 58 seconds.
    if (parts.tm_year > 207) {
        *date = static_cast<uint16_t>((127 << 9) | (12 << 5) | 31);
        *time = static_cast<uint16_t>((23 << 11) | (59 << 5) | 29);
        return;
    }
    *date = static_cast<uint16_t>(((parts.tm_year - 80) << 9) | ((parts.tm_mon + 1) << 5) | parts.tm_mday);
    *time = static_cast<uint16_t>((parts.tm_hour << 11) | (parts.tm_min << 5) | (parts.tm_sec / 2));
}

}  // namespace

void DosFromTime(time_t moment, uint16_t* date, uint16_t* time) {
    struct tm local = {};
    // A moment that localtime cannot convert gets tm_year 0 (1900), which DosFromParts clamps to
    // 1980-01-01.
    if (localtime_r(&moment, &local) == nullptr) local.tm_year = 0;
    DosFromParts(local, date, time);
}

DosStamp DosStampOfUtc(time_t moment) {
    struct tm utc = {};
    if (gmtime_r(&moment, &utc) == nullptr) utc.tm_year = 0;
    DosStamp stamp;
    DosFromParts(utc, &stamp.date, &stamp.time);
    return stamp;
}

bool TimeFromDos(uint16_t date, uint16_t time, time_t* moment) {
    struct tm local = {};
    local.tm_year = (date >> 9) + 80;
    local.tm_mon = ((date >> 5) & 0x0F) - 1;
    local.tm_mday = date & 0x1F;
    local.tm_hour = time >> 11;
    local.tm_min = (time >> 5) & 0x3F;
    local.tm_sec = (time & 0x1F) * 2;
    // The bit widths allow fields that no clock has: month 0 or 13 to 15, day 0, hour 24 to 31,
    // minutes 60 to 63 and seconds 60 to 62 are refused here.
    if (local.tm_mon < 0 || local.tm_mon > 11 || local.tm_mday == 0 || local.tm_hour > 23 || local.tm_min > 59 ||
        local.tm_sec > 59) {
        return false;
    }
    // -1 lets mktime decide from the zone's rules whether daylight saving time applies on that
    // date.
    local.tm_isdst = -1;
    const time_t result = mktime(&local);
    if (result == static_cast<time_t>(-1)) {
        return false;
    }
    *moment = result;
    return true;
}

std::string FormatDosDateTime(uint16_t date, uint16_t time) {
    char text[32];
    // Each field is printed as stored, so a month field of 0 shows as 00 instead of being refused.
    std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u", 1980u + (date >> 9), (date >> 5) & 0x0Fu,
                  date & 0x1Fu, static_cast<unsigned>(time >> 11), (time >> 5) & 0x3Fu, (time & 0x1Fu) * 2);
    return text;
}

bool ParseDosStamp(const std::string& text, DosStamp* stamp, std::string* error) {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    char tail = 0;
    const int fields =
        std::sscanf(text.c_str(), "%4d-%2d-%2d %2d:%2d:%2d%c", &year, &month, &day, &hour, &minute, &second, &tail);
    static const int daysInMonth[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // A trailing character after the seconds fills tail and makes 7 fields, so it is refused; a
    // date alone must be exactly 10 characters, so "2024-03-05x" fails.
    const bool shapeOk = (fields == 3 && text.size() == 10) || fields == 6;
    const bool leapYear = year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
    // The month is tested before it indexes daysInMonth, so the index stays within 0 to 11; the
    // table allows February 29, which the leap test then refuses for years such as 2100.
    if (!shapeOk || year < 1980 || year > 2107 || month < 1 || month > 12 || day < 1 || day > daysInMonth[month - 1] ||
        (month == 2 && day == 29 && !leapYear) || hour > 23 || minute > 59 || second > 59 || hour < 0 || minute < 0 ||
        second < 0) {
        *error = "\"" + text + "\" is no date of 1980 to 2107 in the form YYYY-MM-DD or \"YYYY-MM-DD HH:MM:SS\"";
        return false;
    }
    stamp->date = static_cast<uint16_t>(((year - 1980) << 9) | (month << 5) | day);
    // Seconds are halved: 17 is stored as 8 and reads back as 16.
    stamp->time = static_cast<uint16_t>((hour << 11) | (minute << 5) | (second / 2));
    return true;
}

SourceDateState ReadSourceDateEpoch(time_t* moment) {
    const char* text = std::getenv("SOURCE_DATE_EPOCH");
    if (text == nullptr || *text == '\0') return SourceDateState::Absent;
    unsigned long long seconds = 0;
    for (const char* c = text; *c != '\0'; ++c) {
        // Any character other than a digit, including a sign or a space, is Invalid; the bound
        // keeps seconds * 10 + 9 far below the range of unsigned long long, so a value past about
        // 10^13 is Invalid instead of wrapping.
        if (*c < '0' || *c > '9' || seconds > 1000000000000ull) return SourceDateState::Invalid;
        seconds = seconds * 10 + static_cast<unsigned long long>(*c - '0');
    }
    *moment = static_cast<time_t>(seconds);
    return SourceDateState::Set;
}

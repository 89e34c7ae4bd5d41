// entries_test.cpp: kestrel's reading rules for numbers, flags and lists, the
// capacities, the part names, and the Windows-1252 conversions.
#include <gtest/gtest.h>

#include <climits>

#include "entry_texts.h"
#include "package_entries.h"
#include "windows_1252.h"

namespace {

// Like atoi: leading whitespace is skipped, one sign is read, and digits are read up to the first
// non-digit. No digits gives 0. "0x10" reads the 0 and stops at x, and "- 5" is 0 because a space
// follows the sign.
TEST(Entries, NumbersFollowAtoi) {
    const std::pair<const char*, int64_t> cases[] = {
        {"", 0},   {"abc", 0}, {"90112", 90112}, {"  42x", 42}, {"\t\n\v\f\r 7", 7}, {"-5", -5},
        {"+8", 8}, {"- 5", 0}, {"0x10", 0},      {"007", 7},    {"1715963", 1715963}};
    for (const auto& [text, value] : cases) EXPECT_EQ(ReadNumber(text), value) << '"' << text << '"';
    // Far too many digits are held at kestrel's int range, not wrapped round.
    EXPECT_EQ(ReadNumber("99999999999999999999999"), INT_MAX);
    EXPECT_EQ(ReadNumber("-99999999999999999999999"), INT_MIN);
}

// "10" and "01" both count as on while "2" does not, so this is not a test of the number being
// nonzero.
TEST(Entries, FlagsAreOnWhenTheyHoldAOne) {
    const std::pair<const char*, bool> cases[] = {{"1", true}, {"01", true}, {"10", true}, {" 1", true},
                                                  {"", false}, {"0", false}, {"2", false}, {"on", false}};
    for (const auto& [text, on] : cases) EXPECT_EQ(IsFlagOn(text) != 0, on) << '"' << text << '"';
}

TEST(Entries, ListsSkipEmptyItemsAndKeepSpaces) {
    const std::pair<const char*, std::vector<std::string>> cases[] = {
        {"", {}},
        {",", {}},
        {"a.cab", {"a.cab"}},
        {"a.cab,,b.cab", {"a.cab", "b.cab"}},
        {",a.cab,", {"a.cab"}},
        {" a.cab , b.cab", {" a.cab ", " b.cab"}},
    };
    for (const auto& [text, items] : cases) EXPECT_EQ(ReadListEntry(text), items) << '"' << text << '"';
}

// Each tuple is ID, capacity and whether the package owns the entry. 200, 299, 300 and 399 all
// give 260, while 400 and 472 give 0.
TEST(Entries, CapacitiesAndOwnership) {
    const std::tuple<uint16_t, int, bool> cases[] = {
        {103, 0, false},  {115, 260, false}, {200, 260, true}, {299, 260, true}, {300, 260, true},
        {399, 260, true}, {400, 0, false},   {460, 5, true},   {461, 10, true},  {464, 260, true},
        {467, 5, true},   {469, 10, true},   {471, 5, true},   {472, 0, false}};
    for (const auto& [id, capacity, owned] : cases) {
        EXPECT_EQ(EntryCapacity(id), capacity) << id;
        EXPECT_EQ(IsPackageEntry(id) != 0, owned) << id;
    }
}

// Owned entries are cut to one less than their capacity and at the first NUL. "00000040967"
// becomes "000000409", so kestrel reads 409, and "12345" becomes "1234". The 300 p's keep 259.
// Entry 103 is not owned and stays at 300 characters.
TEST(Entries, TextsAsKestrelLoadsThem) {
    const StringEntries given = {{103, std::string(300, 'w')},
                                 {EntryStubSize, "00000040967"},
                                 {EntryProgramCount, "12345"},
                                 {EntryAdditionalCabinets, std::string("a.cab\0b.cab", 11)},
                                 {EntryProgramBase, std::string(300, 'p')}};
    const StringEntries loaded = EntriesAsLoaded(given);
    EXPECT_EQ(loaded.at(103), given.at(103));  // the stub's own text, no package entry
    EXPECT_EQ(loaded.at(EntryStubSize), "000000409");
    EXPECT_EQ(ReadNumber(loaded.at(EntryStubSize).c_str()), 409);
    EXPECT_EQ(loaded.at(EntryProgramCount), "1234");
    EXPECT_EQ(loaded.at(EntryAdditionalCabinets), "a.cab");
    EXPECT_EQ(loaded.at(EntryProgramBase), std::string(259, 'p'));
}

TEST(Entries, SplitPartNames) {
    // The number is padded to three digits, and from 1000 on it simply grows to four.
    EXPECT_EQ(SplitPartName("setup", 1), "setup.001");
    EXPECT_EQ(SplitPartName("my setup", 42), "my setup.042");
    EXPECT_EQ(SplitPartName("s", 999), "s.999");
    EXPECT_EQ(SplitPartName("s", 1000), "s.1000");
}

TEST(Windows1252, EveryByteSurvivesTheRoundTrip) {
    std::string all;
    // Every byte from 1 to 255 goes in; byte 0 is not part of this test.
    for (int byte = 1; byte < 256; ++byte) all.push_back(static_cast<char>(byte));
    const std::u16string units = Utf16FromWindows1252(all);
    // Each byte gives exactly one UTF-16 unit, so the sizes match before the round trip is
    // compared.
    ASSERT_EQ(units.size(), all.size());
    std::string back;
    EXPECT_TRUE(Windows1252FromUtf16(units, &back));
    EXPECT_EQ(back, all);
}

TEST(Windows1252, MapsTheHighControlRange) {
    // 0x81 has no 1252 character and maps to U+0081, the same value, which lets such bytes survive
    // the round trip.
    const std::pair<uint8_t, char16_t> cases[] = {{0x41, u'A'},   {0x80, 0x20AC}, {0x81, 0x0081}, {0x8A, 0x0160},
                                                  {0x9F, 0x0178}, {0xA0, 0x00A0}, {0xE9, 0x00E9}, {0xFF, 0x00FF}};
    for (const auto& [byte, unit] : cases) {
        EXPECT_EQ(Utf16FromWindows1252(std::string(1, static_cast<char>(byte))), std::u16string(1, unit)) << int(byte);
    }
    std::string text;
    // The conversion fails, yet text still holds "a?b", with '?' in place of the character 1252
    // lacks.
    EXPECT_FALSE(Windows1252FromUtf16(u"a\u4e2db", &text));
    EXPECT_EQ(text, "a?b");
}

TEST(Windows1252, FromUtf8) {
    struct Utf8Case {
        const char* utf8;
        bool ok;
        const char* ansi;
    };
    const Utf8Case cases[] = {
        {"plain", true, "plain"},
        {"Caf\xC3\xA9", true, "Caf\xE9"},
        {"\xE2\x82\xAC 5", true, "\x80 5"},
        {"\xC5\xA0", true, "\x8A"},
        {"\xE4\xB8\xAD", false, ""},      // a character Windows-1252 lacks
        {"\xC3", false, ""},              // cut short
        {"\xC2\x81", false, ""},          // a C1 control, no character
        {"\xF0\x9F\x98\x80", false, ""},  // outside the BMP
        {"\xFF", false, ""},
    };
    for (const Utf8Case& c : cases) {
        std::string text, error;
        EXPECT_EQ(Windows1252FromUtf8(c.utf8, &text, &error), c.ok) << c.utf8;
        if (c.ok) {
            // Only accepted input is compared with the expected bytes. Refused input must leave an
            // error message.
            EXPECT_EQ(text, c.ansi);
        } else {
            EXPECT_FALSE(error.empty());
        }
    }
}

}  // namespace

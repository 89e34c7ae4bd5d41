// Tests of the progress arithmetic: bytes of the check and of the files to a
// bar position, and the tally of a run's stages and files.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "progress_bar_rules.h"

namespace {

// 2^32 is the first byte count that does not fit in 32 bits, so the cases just below and just
// above it check that the scaling does not depend on 32-bit arithmetic.
const uint64_t fourGiB = 1ull << 32;

// Each case traces done * range / total, rounded down. For example, 50 of 100 on 10000 gives 5000,
// and 2^32-2 of 2^32-1 gives 9999.99…, which becomes 9999. Only done >= total reaches the full
// range. An empty total counts as complete, 65535/4 = 16383.75 becomes 16383, and a range of 0
// always gives 0.
TEST(ProgressBarPosition, ScalesBytesToTheRange) {
    struct Case {
        uint64_t done;
        uint64_t total;
        uint32_t range;
        uint32_t position;
    } cases[] = {
        {0, 0, 10000, 10000},  // an empty run is complete
        {0, 100, 10000, 0},
        {1, 100, 10000, 100},
        {50, 100, 10000, 5000},
        {99, 100, 10000, 9900},
        {100, 100, 10000, 10000},
        {150, 100, 10000, 10000},                 // never past the end
        {fourGiB - 2, fourGiB - 1, 10000, 9999},  // just under 4 GB
        {(fourGiB - 1) / 2, fourGiB - 1, 10000, 4999},
        {fourGiB, fourGiB + 1, 10000, 9999},  // just over 4 GB
        {fourGiB / 2, fourGiB, 10000, 5000},
        {3 * fourGiB, 4 * fourGiB, 10000, 7500},
        {UINT64_MAX / 2, UINT64_MAX, 10000, 4999},  // halved until it fits
        {UINT64_MAX - 1, UINT64_MAX, 10000, 9999},
        {UINT64_MAX, UINT64_MAX, 10000, 10000},
        {fourGiB / 4, fourGiB, 65535, 16383},
        {5, 10, 0, 0},
    };
    // The failure message names all three inputs, so a failing row can be found in the table.
    for (const Case& c : cases) {
        EXPECT_EQ(ProgressBarPosition(c.done, c.total, c.range), c.position)
            << c.done << " of " << c.total << " on " << c.range;
    }
}

// Each event stands for exactly one Tally call, and Apply performs that call.
enum Event { Advance, BeginStage, EndStage, BeginFile, EndFile, End };

// One call and the bar position expected right after it. The bytes field feeds only Advance,
// BeginStage and BeginFile; the tables leave it 0 for the other events.
struct Step {
    Event event;
    uint64_t bytes;
    uint32_t position;  // expected after the step
};

// The total is the byte count given to TallyBegin before the first step, and it is the basis for
// every position in the scenario.
struct Scenario {
    const char* name;
    uint64_t total;
    std::vector<Step> steps;
};

// EndStage, EndFile and End take no argument, so step.bytes is ignored for them.
void Apply(ProgressTally* tally, const Step& step) {
    switch (step.event) {
        case Advance: TallyAdvance(tally, step.bytes); break;
        case BeginStage: TallyBeginStage(tally, step.bytes); break;
        case EndStage: TallyEndStage(tally); break;
        case BeginFile: TallyBeginFile(tally, step.bytes); break;
        case EndFile: TallyEndFile(tally); break;
        case End: TallyEnd(tally); break;
    }
}

// Each scenario replays a run and checks the position after every call. With total 1000 and range
// 1000, a position equals the bytes counted. A stage's end is the sum of the stages announced so
// far. EndFile jumps to the file's announced end, and EndStage jumps to the stage's announced end,
// so a skipped file (0 to 400) or a failed one (100 to 500) still moves the bar. Bytes beyond an
// announcement carry on (700 of a 500-byte stage) but never pass the range. End always fills the
// bar.
TEST(ProgressTally, RunsOfStagesAndFiles) {
    // A range of 1000 against totals of 1000 makes each expected position read directly as bytes.
    const uint32_t range = 1000;
    const Scenario scenarios[] = {
        {"zero-byte payload, check off", 0, {{BeginStage, 0, 1000}, {EndStage, 0, 1000}, {End, 0, 1000}}},
        {"all files empty, after a check of 400 bytes",
         400,
         {{BeginStage, 400, 0},
          {Advance, 100, 250},
          {Advance, 300, 1000},
          {EndStage, 0, 1000},
          {BeginStage, 0, 1000},
          {BeginFile, 0, 1000},
          {EndFile, 0, 1000},
          {BeginFile, 0, 1000},
          {EndFile, 0, 1000},
          {EndStage, 0, 1000},
          {End, 0, 1000}}},
        {"check, then two cabinets as announced",
         1000,
         {{BeginStage, 200, 0},
          {Advance, 200, 200},
          {EndStage, 0, 200},
          {BeginStage, 500, 200},
          {BeginFile, 300, 200},
          {Advance, 150, 350},
          {Advance, 150, 500},
          {EndFile, 0, 500},
          {BeginFile, 200, 500},
          {Advance, 200, 700},
          {EndFile, 0, 700},
          {EndStage, 0, 700},
          {BeginStage, 300, 700},
          {BeginFile, 300, 700},
          {Advance, 300, 1000},
          {EndFile, 0, 1000},
          {EndStage, 0, 1000},
          {End, 0, 1000}}},
        {"a skipped file counts as done at once",
         1000,
         {{BeginStage, 1000, 0},
          {BeginFile, 400, 0},
          {EndFile, 0, 400},
          {BeginFile, 600, 400},
          {Advance, 300, 700},
          {EndFile, 0, 1000},
          {EndStage, 0, 1000}}},
        {"a cabinet that fails half-way: the next begins at its announced end",
         1000,
         {{BeginStage, 500, 0},
          {BeginFile, 500, 0},
          {Advance, 100, 100},
          {EndFile, 0, 500},
          {EndStage, 0, 500},
          {BeginStage, 500, 500},
          {BeginFile, 500, 500},
          {Advance, 250, 750}}},
        {"a missing cabinet: its stage ends without a file",
         1000,
         {{BeginStage, 600, 0}, {EndStage, 0, 600}, {BeginStage, 400, 600}, {Advance, 400, 1000}}},
        {"a further cabinet larger than announced holds at the end",
         1000,
         {{BeginStage, 500, 0},
          {Advance, 500, 500},
          {EndStage, 0, 500},
          {BeginStage, 500, 500},
          {BeginFile, 500, 500},
          {Advance, 400, 900},
          {Advance, 400, 1000},
          {BeginFile, 700, 1000},
          {Advance, 700, 1000},
          {EndFile, 0, 1000},
          {EndStage, 0, 1000},
          {End, 0, 1000}}},
        {"a first cabinet larger than announced eats into the next one's share",
         1000,
         {{BeginStage, 500, 0},
          {Advance, 700, 700},
          {EndStage, 0, 700},
          {BeginStage, 500, 700},
          {Advance, 200, 900},
          {EndStage, 0, 1000}}},
        {"a cabinet smaller than announced: the end of the run fills the bar",
         1000,
         {{BeginStage, 1000, 0}, {BeginFile, 100, 0}, {Advance, 100, 100}, {EndFile, 0, 100}, {End, 0, 1000}}},
        {"totals just over 4 GB",
         2 * fourGiB + 10,
         // 4 GiB of 8 GiB + 10 is 499.99..., scaled down to 500.
         {{BeginStage, fourGiB + 5, 0},
          {Advance, fourGiB, 500},
          {EndStage, 0, 500},
          {BeginStage, fourGiB + 5, 500},
          {BeginFile, fourGiB + 5, 500},
          {Advance, fourGiB, 999},
          {EndFile, 0, 1000},
          {EndStage, 0, 1000}}},
        {"a count that would wrap stays at the end",
         10,
         {{BeginStage, 10, 0},
          {Advance, UINT64_MAX - 1, 1000},
          {Advance, 5, 1000},
          {BeginFile, UINT64_MAX, 1000},
          {EndFile, 0, 1000}}},
    };
    // Each scenario starts from a fresh tally, and TallyBegin must come before any step.
    for (const Scenario& scenario : scenarios) {
        ProgressTally tally;
        TallyBegin(&tally, scenario.total);
        // Tracks the previous position, starting at 0, so a step that moves the bar backwards
        // fails even if the table expected it.
        uint32_t last = 0;
        for (size_t i = 0; i < scenario.steps.size(); ++i) {
            Apply(&tally, scenario.steps[i]);
            // The position is read after every step, not only at the end, so intermediate jumps
            // are checked too.
            uint32_t position = TallyPosition(&tally, range);
            EXPECT_EQ(position, scenario.steps[i].position) << scenario.name << ", step " << i;
            EXPECT_GE(position, last) << scenario.name << ", step " << i << " went backwards";
            // No position may exceed the range, even after the wrapping and oversized counts of
            // the last scenarios.
            EXPECT_LE(position, range) << scenario.name;
            last = position;
        }
    }
}

}  // namespace

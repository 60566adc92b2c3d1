// When the error reports ask the server again and when they stop: what the
// dialog tests against the server cannot make happen on purpose (a request
// answered with no reply at all, errors overtaken while a request is out, a
// server that no longer knows a gone error).
#include "technician/errorReportTracker.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

// One event: 's' a status showing `value` as its error, 'r' a reply with the
// record of error `value` (0: no record), 'n' no event. `expected` is, for a
// status, whether the server is asked, for a reply the error printed (0
// none), and for 'n' how many reports are owed.
struct event_t {
    char kind;
    int value;
    int expected;
};

struct trackerCase_t {
    const char* what;
    std::vector<event_t> events;
};

TEST(ErrorReportTracker, AsksUntilTheRecordCameOrTheErrorCannotBeHadAnyMore)
{
    constexpr std::uint32_t machine = 4;
    const trackerCase_t cases[] = {
        {"asked once while its request is out",
         {{'s', 21, 1}, {'s', 21, 0}, {'r', 21, 21}, {'s', 21, 0}, {'s', 21, 0}}},
        {"a request with no reply by the second status is asked again",
         {{'s', 21, 1}, {'s', 21, 0}, {'s', 21, 1}, {'r', 21, 21}}},
        {"while it stands, asked again after every reply without its record",
         {{'s', 22, 1}, {'r', 21, 0}, {'s', 22, 1}, {'r', 0, 0}, {'s', 22, 1}, {'r', 22, 22}, {'s', 22, 0}}},
        {"gone, asked once more, then given up",
         {{'s', 21, 1}, {'s', 0, 0}, {'r', 0, 0}, {'s', 0, 1}, {'r', 0, 0}, {'s', 0, 0}, {'s', 0, 0}}},
        {"outrun by the record of a later error",
         {{'s', 21, 1}, {'s', 22, 0}, {'r', 22, 22}, {'s', 22, 0}, {'s', 22, 0}, {'r', 21, 0}}},
        {"two errors out at once are each printed",
         {{'s', 21, 1}, {'s', 22, 0}, {'r', 21, 21}, {'s', 22, 1}, {'r', 22, 22}, {'s', 0, 0}}},
        {"an error that comes and goes while no reply comes owes one report",
         {{'s', 21, 1}, {'s', 0, 0}, {'s', 21, 1}, {'s', 0, 0}, {'s', 21, 1}, {'s', 0, 0}, {'s', 21, 1},
          {'s', 22, 0}, {'n', 0, 2}, {'r', 21, 21}, {'n', 0, 1}}},
    };
    for (const trackerCase_t& c : cases) {
        SCOPED_TRACE(c.what);
        errorReportTracker_t tracker;
        for (std::size_t i = 0; i < c.events.size(); ++i) {
            const event_t& e = c.events[i];
            SCOPED_TRACE("event " + std::to_string(i));
            if (e.kind == 's') {
                EXPECT_EQ(tracker.onStatus(machine, e.value, true), e.expected != 0);
                continue;
            }
            if (e.kind == 'n') {
                EXPECT_EQ(tracker.owedReports(), static_cast<std::size_t>(e.expected));
                continue;
            }
            std::optional<errorHistory_t> record;
            if (e.value != 0) {
                record.emplace();
                record->messageCode = e.value;
            }
            const std::optional<errorReportTracker_t::occurrence_t> printed = tracker.onReply(record);
            EXPECT_EQ(printed ? printed->errorNumber : 0, e.expected);
            if (printed) {
                EXPECT_EQ(printed->machineID, machine);
                EXPECT_TRUE(printed->building);
            }
        }
    }
}

}  // namespace

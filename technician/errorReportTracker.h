// Which machine errors still owe their printed report, and when to ask the
// machines server ("ERRORLOGINFO") for the record that fills it. Plain code:
// the main dialog hands it each status and each record that arrives, and
// does the asking and the printing.
//
// An occurrence of an error is what the statuses show from the moment the
// error number (or the machine) changes until it changes again: 21, then 22
// are two, so are 21, READY, 21; a status that shows the same error again
// after the link came back, or after the machine was renamed, is the same
// one. Each occurrence is asked for until a record of that very error
// arrives, and is printed at most once. The server answers with its current
// or last error, so a record names its error by its message code, which is
// the machine's error number. So an occurrence that comes while an older
// one of the same error and machine is still owed takes its place: a record
// can only ever fill the newer one, and a machine whose error comes and goes
// while its requests get no reply owes one report per error, not one per
// return.
//
// Asking stops without a report:
// - for an occurrence that another error's record outran (the server has
//   moved past it);
// - for one that no longer stands and that a request made after it went got
//   no record of (the server has nothing more to tell about it).
// While an error stands, the program asks again after each reply without its
// record.
#pragma once
#include "machine/errorHistory.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>

class errorReportTracker_t {
public:
    struct occurrence_t {
        std::uint32_t machineID = 0;
        int errorNumber = 0;
        // The machine was building when the error showed.
        bool building = false;
    };

    // A status: true when "ERRORLOGINFO" is to be asked for now.
    bool onStatus(std::uint32_t machineID, int errorNumber, bool building);
    // A reply to "ERRORLOGINFO": the record it brought (nothing when it held
    // none). The occurrence whose report the record fills, once.
    std::optional<occurrence_t> onReply(const std::optional<errorHistory_t>& record);

    bool owesReports() const { return !owed_.empty(); }
    // At most one per machine and error number.
    std::size_t owedReports() const { return owed_.size(); }

private:
    struct owed_t {
        occurrence_t occurrence;
        bool standing = true;
        // Requests made since it stopped standing.
        int askedSinceGone = 0;
    };

    // A request whose reply has not come by this many statuses is taken as
    // lost (with its link, or answered with another word): the statuses
    // were polled behind it.
    static constexpr int statusesToLoseARequest = 2;

    std::deque<owed_t> owed_;  // oldest first
    std::uint32_t shownMachine_ = 0;
    int shownError_ = 0;
    bool inFlight_ = false;
    int statusesSinceRequest_ = 0;
};

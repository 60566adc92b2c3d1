/*
 * Keeps the list of owed error reports in step with what the machine shows and what the server
 * answers. onStatus starts a new occurrence when the shown machine or error changes, and allows
 * one request at a time. onReply ends that request, returns the newest owed occurrence of the
 * record's error, and drops whatever the record has passed.
 */
#include "technician/errorReportTracker.h"

#include <algorithm>

bool errorReportTracker_t::onStatus(std::uint32_t machineID, int errorNumber, bool building)
{
    if (machineID != shownMachine_ || errorNumber != shownError_) {
        for (owed_t& owed : owed_)
            owed.standing = false;
        if (errorNumber != 0) {
            // The older occurrence of this error could never be printed.
            std::erase_if(owed_, [&](const owed_t& owed) {
                return owed.occurrence.machineID == machineID && owed.occurrence.errorNumber == errorNumber;
            });
            owed_.push_back(owed_t{occurrence_t{machineID, errorNumber, building}});
        }
        shownMachine_ = machineID;
        shownError_ = errorNumber;
    }
    // With statusesToLoseARequest at 2, the first and second statuses after a request raise the
    // count to 2, which frees the next request on the second status.
    if (inFlight_ && ++statusesSinceRequest_ >= statusesToLoseARequest)
        inFlight_ = false;
    if (owed_.empty() || inFlight_)
        return false;
    inFlight_ = true;
    statusesSinceRequest_ = 0;
    for (owed_t& owed : owed_) {
        if (!owed.standing)
            ++owed.askedSinceGone;
    }
    return true;
}

std::optional<errorReportTracker_t::occurrence_t> errorReportTracker_t::onReply(
    const std::optional<errorHistory_t>& record)
{
    inFlight_ = false;
    if (record) {
        // The newest occurrence of that error: the server describes its
        // current or last one.
        for (auto it = owed_.rbegin(); it != owed_.rend(); ++it) {
            if (it->occurrence.errorNumber != record->messageCode)
                continue;
            const occurrence_t filled = it->occurrence;
            // it.base() points one past the matched entry, so that entry goes together with every
            // older owed one, since the server's record has moved past them all.
            owed_.erase(owed_.begin(), it.base());
            return filled;
        }
    }
    std::erase_if(owed_, [](const owed_t& owed) { return !owed.standing && owed.askedSinceGone > 0; });
    return std::nullopt;
}

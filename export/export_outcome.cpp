/*
 * Turns a finished load into an exit status, a decision on writing, and the lines for standard
 * error, checking the cases in a fixed order. When no page was fetched the run fails. When the
 * first page is not a topic, nothing is written. Otherwise each page that gave up, was malformed
 * or was cut short adds a line, and so does an early stop. Any such line makes the run partial and
 * adds a closing summary.
 */
#include "export/export_outcome.h"

#include "text/text_hygiene.h"

TExportOutcome DecideOutcome(const std::string& tool, const std::string& address,
                             const TTopicExport& topic, const std::string& stoppedBy) {
    TExportOutcome outcome;
    // Addresses reach a terminal: what a site or a command line put in them must not act there.
    const auto line = [&tool](const std::string& about, const std::string& what) {
        return ReplaceControls(tool + ": " + about + ": " + OneLine(what));
    };
    // Checked before IsTopic, so a load that fetched nothing reports exit 1 whatever else is true.
    // Only the first given-up page's reason is told; with none, the stop cause is named, or "an
    // unknown cause" when stoppedBy is empty.
    if (topic.Pages.empty()) {
        outcome.ExitStatus = kExitFailed;
        outcome.Write = false;
        if (!topic.PagesGivenUp.empty()) {
            outcome.Messages.push_back(
                line(address, "could not fetch the topic: " + topic.PagesGivenUp.front().Reason));
        } else {
            outcome.Messages.push_back(line(
                address, "could not fetch the topic: stopped by " +
                             (stoppedBy.empty() ? std::string("an unknown cause") : stoppedBy)));
        }
        return outcome;
    }
    if (!topic.IsTopic) {
        outcome.ExitStatus = kExitNotATopic;
        outcome.Write = false;
        outcome.Messages.push_back(
            line(address, "not a topic page (no starter and opening post found); nothing written"));
        return outcome;
    }
    for (const TPageProblem& page : topic.PagesGivenUp) {
        outcome.Messages.push_back(line(page.Address, "page gave up: " + page.Reason));
    }
    for (const std::string& page : topic.PagesMalformed) {
        outcome.Messages.push_back(
            line(page, "page cut short: it held more fragments than a page can"));
    }
    for (const std::string& page : topic.PagesCutShort) {
        outcome.Messages.push_back(
            line(page, "page cut short: the server closed before the length it announced arrived"));
    }
    if (!stoppedBy.empty()) {
        outcome.Messages.push_back(line(
            address,
            "stopped by " + stoppedBy + " after " + std::to_string(topic.Pages.size()) + " pages"));
    }
    // Messages is still empty only for a clean, unstopped load, so only that keeps kExitWhole. For
    // example, 12 pages with one given up gives that page's line, then "wrote the posts of 12
    // pages", and status 3.
    if (!outcome.Messages.empty()) {
        outcome.ExitStatus = kExitPartial;
        outcome.Messages.push_back(line(address, "the topic is incomplete: wrote the posts of " +
                                                     std::to_string(topic.Pages.size()) +
                                                     " pages"));
    }
    return outcome;
}

/*
 * Builds the tray's count for a command: a scanner over the log roots gets the history's replies
 * and read positions restored, then scans once.
 */
#include "app/CountedUsage.h"

#include "platform/Paths.h"
#include "usage/Ledger.h"

namespace brimwell::app {

std::unique_ptr<usage::Scanner> countedUsage(size_t* historyReplies) {
    auto scanner = std::make_unique<usage::Scanner>(platform::Paths::logRoots());
    usage::Ledger::Contents history = usage::Ledger::read(platform::Paths::historyFile());
    if (historyReplies) *historyReplies = history.replies.size();
    scanner->restore(std::move(history.replies), history.files);
    scanner->scan();
    return scanner;
}

}  // namespace brimwell::app

// How a vault's save outcome reads for the page.
#pragma once

#include <string>

#include "app/records.h"
#include "base/error.h"

namespace vellumix::app {

// Save: a changed or taken file is "stale", any other failure "failed".
SaveResult SaveOutcome(const Result<std::string>& saved);
// ForceSave: every failure is "failed"; the conflict copy's path is kept
// even then, so the page can say where the other version lies.
SaveResult ForceSaveOutcome(const Result<std::string>& saved, const std::string& conflict);

}  // namespace vellumix::app

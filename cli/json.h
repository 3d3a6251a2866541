// `changer list|status|check --json`: one JSON document each, for programs (mod managers, an
// author's CI). The shapes are documented in the README; keys are added, never renamed.
#pragma once

#include "check.h"
#include "status.h"

#include <string>
#include <vector>

namespace changer {

std::string listJson(const std::vector<const Tool*>& tools);
std::string statusJson(const StatusReport& report);
std::string checkJson(const CheckResult& result);

}  // namespace changer

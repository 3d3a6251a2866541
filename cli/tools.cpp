/*
 * Holds the list of tools and finds one by exact, case-sensitive name, going through them in list
 * order.
 */
#include "tools.h"

#include "parts.h"
#include "rims.h"

namespace changer {

namespace {
constexpr const Tool* kList[] = {&kPartsChanger, &kTyreChanger};
}  // namespace

const Span<const Tool*> kAllTools = kList;

const Tool* findTool(std::string_view name) {
    for (const Tool* tool : kAllTools)
        if (name == tool->name) return tool;
    return nullptr;
}

}  // namespace changer

#include "diff.h"
#include "files.h"
#include "fixture.h"
#include "install.h"
#include "parts.h"

#include <gtest/gtest.h>

#include <map>

namespace changer {
namespace {

using testing_support::AddonFolder;

}  // namespace
}  // namespace changer

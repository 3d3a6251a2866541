// `changer describe` of each built-in tool, byte for byte as the files in tests/golden say: every
// text, marker, block length, rectangle, control id and path of the tables, typed there from the
// tools' own tables and not from this program's output.
#include "run_in.h"

#include <gtest/gtest.h>

namespace changer::testing_support {

extern const char* const kGoldenParts;
extern const char* const kGoldenRims;

namespace {

struct GoldenCase {
    const char* word;
    const char* const* golden;
};

const GoldenCase kGolden[] = {{"parts", &kGoldenParts}, {"rims", &kGoldenRims}};

class DescribeGolden : public ::testing::TestWithParam<GoldenCase> {};

TEST_P(DescribeGolden, PrintsTheToolsTablesExactly) {
    const RunResult run = runIn({"describe", GetParam().word});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, *GetParam().golden);
}

INSTANTIATE_TEST_SUITE_P(BuiltinTools, DescribeGolden, ::testing::ValuesIn(kGolden),
                         [](const ::testing::TestParamInfo<GoldenCase>& info) { return std::string(info.param.word); });

}  // namespace
}  // namespace changer::testing_support

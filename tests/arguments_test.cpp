#include "arguments.h"
#include "parts.h"
#include "rims.h"

#include <gtest/gtest.h>

namespace changer {
namespace {

struct ArgumentsCase {
    const char* name;
    std::vector<std::string> args;
    Command::Kind kind;
    std::vector<int> felni;  // Install
    const char* error;       // UsageError: part of the message
};

void PrintTo(const ArgumentsCase& c, std::ostream* os) { *os << c.name; }

const ArgumentsCase kArgumentsCases[] = {
    {"PartsByNumber", {"parts", "2", "1", "3", "1", "2", "2", "1", "2"}, Command::Install, {2, 1, 3, 1, 2, 2, 1, 2}, ""},
    {"RimsByNumber", {"rims", "4", "3", "2"}, Command::Install, {4, 3, 2}, ""},
    {"ByNameInAnyOrderAndCase",
     {"parts", "Mirror=80s", "front-carplate=ON", "lights=off", "extra-lights=Not-Used", "dashboard=stack",
      "back-carplate=on", "top-wing=on", "mudflap=2"},
     Command::Install, {2, 1, 1, 2, 2, 2, 2, 1}, ""},
    {"RimsByName", {"rims", "snow=road", "tarmac=ats", "gravel=oz"}, Command::Install, {3, 1, 2}, ""},
    {"DryRunAnywhere", {"rims", "--dry-run", "4", "3", "2"}, Command::Install, {4, 3, 2}, ""},
    {"List", {"list"}, Command::List, {}, ""},
    {"Help", {"--help"}, Command::Help, {}, ""},
    {"Version", {"--version"}, Command::Version, {}, ""},
    {"NothingGiven", {}, Command::UsageError, {}, "no command"},
    {"UnknownCommand", {"wheels", "1"}, Command::UsageError, {}, "unknown command 'wheels'"},
    {"TooFewValues", {"rims", "1", "1"}, Command::UsageError, {}, "takes 3 choices"},
    {"TooManyValues", {"rims", "1", "1", "1", "1"}, Command::UsageError, {}, "takes 3 choices"},
    {"ValueOutOfRange", {"rims", "1", "4", "1"}, Command::UsageError, {}, "'4' is not an option of gravel"},
    {"ZeroIsNoChoice", {"rims", "0", "1", "1"}, Command::UsageError, {}, "'0' is not an option of tarmac"},
    {"NotANumber", {"rims", "1x", "1", "1"}, Command::UsageError, {}, "'1x' is not an option"},
    {"UnknownGroup", {"rims", "tarmac=ats", "mud=oz", "snow=oz"}, Command::UsageError, {}, "'mud' is not a group"},
    {"UnknownOption", {"rims", "tarmac=gold", "gravel=oz", "snow=oz"}, Command::UsageError, {}, "'gold' is not an option"},
    {"GroupTwice", {"rims", "tarmac=ats", "tarmac=oz", "snow=oz"}, Command::UsageError, {}, "chosen twice"},
    {"MixedForms", {"rims", "tarmac=ats", "1", "1"}, Command::UsageError, {}, "not mixed"},
    {"ListTakesNothing", {"list", "x"}, Command::UsageError, {}, "takes no arguments"},
    {"Check", {"check"}, Command::Check, {}, ""},
    {"CheckTakesNothing", {"check", "parts"}, Command::UsageError, {}, "'check' takes no arguments"},
    {"Status", {"status"}, Command::Status, {}, ""},
    {"StatusTakesNothing", {"status", "-v"}, Command::UsageError, {}, "'status' takes no arguments"},
};

class ParseArguments : public testing::TestWithParam<ArgumentsCase> {};

TEST_P(ParseArguments, GivesTheCommand) {
    const ArgumentsCase& c = GetParam();
    const Command command = parseArguments(c.args, {&kPartsChanger, &kTyreChanger});
    EXPECT_EQ(command.kind, c.kind);
    if (c.kind == Command::Install) {
        EXPECT_EQ(command.felni, c.felni);
    }
    EXPECT_NE(command.error.find(c.error), std::string::npos) << command.error;
}

INSTANTIATE_TEST_SUITE_P(Changer, ParseArguments, testing::ValuesIn(kArgumentsCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(OptionName, MakesCommandWordsFromLabels) {
    EXPECT_EQ(optionName("Not Used"), "not-used");
    EXPECT_EQ(optionName("80's"), "80s");
    EXPECT_EQ(optionName("Mirror, CB Anten"), "mirror-cb-anten");
}

}  // namespace
}  // namespace changer

// Fuzzes the tool file reader with any bytes, since tool files come from strangers. Nothing may
// crash, hang or read out of bounds; and a file the reader takes must describe back into the
// same tool, whose description reads back into the same text, or `changer describe` would
// write files that mean something else.
#include "toolfile.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace {

[[noreturn]] void fail(const char* what, const std::string& detail) {
    std::fprintf(stderr, "\ntoolfile_fuzzer: %s\n%s\n", what, detail.c_str());
    __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace changer;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    ToolFileError error;
    const std::shared_ptr<const Tool> tool = readToolText(text, "fuzz.toml", error);
    if (!tool) {
        if (error.message.empty()) fail("refused without a reason", std::string(text));
        return 0;
    }
    const std::string description = describeTool(*tool);
    const std::shared_ptr<const Tool> again = readToolText(description, "described.toml", error);
    if (!again) fail("its description is refused", error.text() + "\n" + description);
    std::string difference;
    if (!sameTool(*tool, *again, difference)) fail("its description reads back as another tool", difference + "\n" + description);
    if (describeTool(*again) != description) fail("describing it again gives other text", description);
    return 0;
}

// The sink a dry run writes each new file to.
#pragma once

#include "files.h"

#include <memory>
#include <string>

namespace changer {

// A dry run's new file: kept in a file without a name while the temporary folder takes it, so
// that the diff can be shown; the verdict never depends on it.
class DryRunSink final : public ByteSink {
public:
    DryRunSink() {
        IoFailure why;
        if (!scratch_->open(why)) fail(why);
    }
    bool write(const char* data, std::size_t size) override {
        if (kept() && !scratch_->write(data, size)) fail(IoFailure(scratch_->failure()));
        return true;
    }
    bool kept() const { return why_.empty(); }
    const std::string& why() const { return why_; }
    std::shared_ptr<ScratchFile> scratch() const { return scratch_; }

private:
    void fail(const IoFailure& failure) {
        why_ = "temporary folder: " + (failure.detail.empty() ? faultText(failure.fault) : failure.detail);
        scratch_.reset();  // its space may let the next file be shown
    }
    std::shared_ptr<ScratchFile> scratch_ = std::make_shared<ScratchFile>();
    std::string why_;
};

}  // namespace changer

/*
 * Steps through a time-ordered message list by counting the taken entries, and removes them
 * together when the reader is destroyed.
 */
#include "effects/framework/DueMessageReader.h"

#include "effects/framework/EffectConstants.h"

namespace vesk::bramel::effect {

bool IsInternalResetMessage(const vesk::morv::MidiMessage& message) {
    // Size and pointer are checked before either byte is read.
    return message.size >= 2 && message.data != nullptr &&
           static_cast<std::uint8_t>(message.data[0]) == kInternalMessageStatus &&
           static_cast<std::uint8_t>(message.data[1]) == kInternalResetKind;
}

DueMessageReader::~DueMessageReader() {
    if (taken_ > 0) {
        messages_.erase(messages_.begin(), messages_.begin() + static_cast<std::ptrdiff_t>(taken_));
    }
}

bool DueMessageReader::TakeDueSlow_(std::uint64_t sample) {
    bool reset = false;
    while (taken_ < messages_.size() && messages_[taken_].timeStamp <= sample) {
        // Keeps an earlier reset when later messages due at the same sample are not resets.
        reset = IsInternalResetMessage(messages_[taken_]) || reset;
        ++taken_;
    }
    return reset;
}

} // namespace vesk::bramel::effect

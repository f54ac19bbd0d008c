#include "effects/framework/OrvaneEffect.h"

#include "effects/framework/EffectConstants.h"

namespace vesk::bramel::effect {

OrvaneEffect::OrvaneEffect() : sampleRate_(kEngineSampleRate) {
    midiMessages_.reserve(kMessageCapacity);
}

OrvaneEffect::~OrvaneEffect() = default;

void OrvaneEffect::Process(float**, unsigned) {}

void OrvaneEffect::SetTempo(int) {}

void OrvaneEffect::UnusedOperation(int) {}

void OrvaneEffect::SetMidiMessages(const MessageList& messages) {
    if (&messages == &midiMessages_) {
        return;
    }
    CopyShortMessages(messages, midiMessages_);
}

void OrvaneEffect::CopyShortMessages(const MessageList& from, MessageList& to) {
    to.clear();
    for (const auto& message : from) {
        if (message.size <= vesk::morv::MidiMessage::kInlineCapacity) to.push_back(message);
    }
}

void OrvaneEffect::SampleRateChanged() {}

} // namespace vesk::bramel::effect

/*
 * Maps a macro value to one entry of a list of floats that the curve owns. The stored form has no
 * count, only the index followed by the values, so loading works out the count from the form's
 * size.
 */
#include "core/macro/MacroSetQuantized.h"

#include "core/macro/MacroFormat.h"
#include "core/param/CParameter.h"

namespace vesk::morv {

using namespace macroformat;

MacroSetQuantized::MacroSetQuantized(std::int32_t index, std::vector<float> values)
    : index_(index), values_(std::move(values)) {}

MacroSetQuantized::MacroSetQuantized(const std::uint8_t* data, std::size_t size) {
    load(data, size);
}

float MacroSetQuantized::getValue(float x) const {
    // An empty list has no entry to pick, so it yields 0.
    if (values_.empty()) {
        return 0.0f;
    }
    const auto count = static_cast<std::int32_t>(values_.size());
    const std::int32_t position = CParameter::QuantizeToInt(x, count, 0);
    return values_[static_cast<std::size_t>(position)];
}

void MacroSetQuantized::store(std::uint8_t* destination) const {
    writeI32(destination, index_);
    std::uint8_t* p = destination + kQuantizedHeadBytes;
    for (float value : values_) {
        writeF32(p, value);
        p += kWordBytes;
    }
}

void MacroSetQuantized::load(const std::uint8_t* data, std::size_t size) {
    if (data == nullptr || size < kQuantizedHeadBytes) {
        return;
    }
    index_ = readI32(data);
    // The division drops an incomplete last value: 14 bytes give (14 - 4) / 4 = 2 values and the
    // last 2 bytes are ignored.
    const std::size_t count = (size - kQuantizedHeadBytes) / kWordBytes;
    values_.reserve(values_.size() + count);
    for (std::size_t i = 0; i < count; ++i) {
        values_.push_back(readF32(data + kQuantizedHeadBytes + i * kWordBytes));
    }
}

void MacroSetQuantized::setParameter(const any& shape) {
    if (const auto* list = shape.get<const std::vector<float>*>()) {
        // The holder may contain a null list pointer, which leaves the values as they are. The
        // list is copied, so the caller's vector need not outlive the call.
        if (*list != nullptr) {
            values_ = **list;
        }
    }
}

any MacroSetQuantized::getParameter() const {
    // The cast gives the holder the exact pointer type that setParameter asks for. The pointer is
    // valid only while this curve lives, and later changes to the list show through it.
    return any(static_cast<const std::vector<float>*>(&values_));
}
std::int32_t MacroSetQuantized::getType() const {
    return kCurveQuantized;
}
std::string MacroSetQuantized::getTypeName() const {
    return "Quantized";
}
std::uint32_t MacroSetQuantized::getChunkSize() const {
    // Must match what store writes: three values take 4 + 4 * 3 = 16 bytes.
    return static_cast<std::uint32_t>(kQuantizedHeadBytes + kWordBytes * values_.size());
}

} // namespace vesk::morv

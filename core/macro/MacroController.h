// Binds a set of macro controls to one sound processor and owns its two program banks (0 factory,
// 1 user). Loading a program sets every control from the program's record and pushes each control's
// value through its curves into the processor.
#pragma once

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/macro/MacroChunkLayout.h"
#include "core/macro/MacroConnection.h"
#include "core/macro/MacroControl.h"
#include "core/macro/MacroControlListener.h"
#include "core/macro/MacroDefinitionBlock.h"
#include "core/macro/MacroFormat.h"
#include "core/macro/MacroProgramDatabase.h"
#include "core/macro/MacroSetFactory.h"

namespace vesk::morv {

template <class Processor> class MacroController : public MacroConnection, public MacroControlListener {
public:
    static constexpr std::uint32_t kFactoryBank = 0;
    static constexpr std::uint32_t kUserBank = 1;
    static constexpr std::size_t kBankCount = 2;

    // A program load's merge: fills `out` (which arrives empty) from the loaded program's values and
    // the variation program's values (empty when the variation location names no record). The values
    // applied are the first min(out, loaded, controls) of `out`.
    using DspBuilder = std::function<void(const std::vector<float>& program,
                                          const std::vector<float>& variation, std::vector<float>& out)>;

    // Where a program load's second record comes from (number and bank, not clamped).
    struct ProgramLocation {
        std::int32_t number = 0;
        std::int32_t bank = 0;
    };

    explicit MacroController(Processor* processor) : processor_(processor) {
        for (auto& bank : banks_) {
            bank = std::make_unique<MacroProgramDatabase>(this);
        }
        // Room for the longest stored texts, so a program load on the render thread never allocates.
        programName_.reserve(kTextCapacity);
        programCreator_.reserve(kTextCapacity);
    }
    ~MacroController() override { clearMacros(); }
    MacroController(const MacroController&) = delete;
    MacroController& operator=(const MacroController&) = delete;

    // MacroConnection
    float getMacroValue(std::int32_t index) const override {
        return index >= 0 && static_cast<std::size_t>(index) < controls_.size() ? controls_[index]->getValue()
                                                                                : 0.0f;
    }
    std::string getProgramName() const override { return programName_; }
    std::string getProgramCreator() const override { return programCreator_; }
    std::int64_t getProgramModTime() const override { return programModTime_; }
    // MacroConnection and MacroControlListener
    void notifyChanged() override {
        if (observer_) {
            observer_();
        }
    }

    // MacroControlListener: a control's value became another.
    void valueChanged() override {
        valueChanges_.fetch_add(1, std::memory_order_release);
        if (std::atomic<std::uint64_t>* shared = sharedChanges_.load(std::memory_order_acquire)) {
            shared->fetch_add(1, std::memory_order_release);
        }
    }
    // Counts the changes of what getMacroValue answers: a control's new value, a control added, taken
    // out or moved. Read before the values, an unchanged count means none of them changed since.
    std::uint64_t getValueChangeCount() const { return valueChanges_.load(std::memory_order_acquire); }
    // A count kept by an owner of several controllers, moved with this one's, so that a reader looks at
    // one counter instead of every controller's. The owner lets go of it before it goes (a later owner's
    // count, set meanwhile, stays).
    void setSharedChangeCount(std::atomic<std::uint64_t>* shared) {
        sharedChanges_.store(shared, std::memory_order_release);
    }
    void releaseSharedChangeCount(std::atomic<std::uint64_t>* shared) {
        sharedChanges_.compare_exchange_strong(shared, nullptr, std::memory_order_acq_rel);
    }

    // The owner's observer of definition changes, called on the calling thread.
    void setChangeObserver(std::function<void()> observer) { observer_ = std::move(observer); }

    Processor* getProcessor() const { return processor_; }
    std::size_t getNumControls() const { return controls_.size(); }
    MacroControl<Processor>& getControl(std::size_t i) { return *controls_[i]; }
    const MacroControl<Processor>& getControl(std::size_t i) const { return *controls_[i]; }
    MacroProgramDatabase& getBank(std::size_t b) { return *banks_[b]; }
    const MacroProgramDatabase& getBank(std::size_t b) const { return *banks_[b]; }

    std::uint32_t getCurrentProgramIndex() const { return currentIndex_; }
    std::uint32_t getCurrentProgramBank() const { return currentBank_; }
    void setCurrentProgramLocation(std::uint32_t index, std::uint32_t bank) {
        currentIndex_ = index;
        currentBank_ = bank;
    }
    void setProgramModTime(std::int64_t time) { programModTime_ = time; }
    // The name the next new or rewritten program record stores (main thread). Copied into the reserved
    // room: taking over the caller's buffer would leave too little for the next load's name.
    void setProgramName(const std::string& name) { programName_.assign(name); }

    // The record the next loads hand their DSP builder as the variation; kept until set again.
    void setVariationProgram(std::int32_t number, std::int32_t bank) {
        variationProgram_ = {number, bank};
        reserveMergeRoom_();
    }
    ProgramLocation getVariationProgram() const { return variationProgram_; }
    // The merge of the next loads; an empty builder applies records as stored. Kept until set again.
    void setDspBuilder(DspBuilder builder) {
        dspBuilder_ = std::move(builder);
        reserveMergeRoom_();
    }

    // Macro control indices whose changes are never recorded as automation (main thread).
    std::vector<std::int32_t>& automationBlacklist() { return automationBlacklist_; }
    const std::vector<std::int32_t>& automationBlacklist() const { return automationBlacklist_; }

    // Deletes every control (the last first), cuts both banks' records to their 224-byte header and
    // notifies the observer.
    void clearMacros() {
        while (!controls_.empty()) {
            controls_.pop_back();
        }
        valueChanged();
        for (auto& bank : banks_) {
            bank->resizePrograms(0);
        }
        notifyChanged();
    }

    // Appends a new control: the new-control header (gain 1.0), no curves, value 0.
    MacroControl<Processor>& appendControl() {
        controls_.push_back(std::make_unique<MacroControl<Processor>>(this, processor_));
        valueChanged();
        notifyChanged();
        return *controls_.back();
    }

    // Takes control `index` out of the list (the later ones move up) and hands it over; null outside the
    // list. The banks are left to the caller.
    std::unique_ptr<MacroControl<Processor>> removeControl(std::size_t index) {
        if (index >= controls_.size()) {
            return nullptr;
        }
        std::unique_ptr<MacroControl<Processor>> taken = std::move(controls_[index]);
        controls_.erase(controls_.begin() + static_cast<std::ptrdiff_t>(index));
        valueChanged();
        return taken;
    }

    // Moves control `from` to position `to`, the ones between shifting one place toward `from`; false
    // when either lies outside the list. The banks are left to the caller.
    bool moveControl(std::size_t from, std::size_t to) {
        if (from >= controls_.size() || to >= controls_.size()) {
            return false;
        }
        std::unique_ptr<MacroControl<Processor>> moving = std::move(controls_[from]);
        controls_.erase(controls_.begin() + static_cast<std::ptrdiff_t>(from));
        controls_.insert(controls_.begin() + static_cast<std::ptrdiff_t>(to), std::move(moving));
        valueChanged();
        return true;
    }

    // Replaces all controls from a definition block; a malformed block is rejected (false) and the
    // controls stay as they were.
    bool loadMacroControls(const std::uint8_t* block, std::size_t size) {
        std::vector<MacroControlDefinition> definitions;
        if (!MacroDefinitionBlock::parse(block, size, definitions)) {
            return false;
        }
        loadMacroControls(definitions);
        return true;
    }

    // Replaces all controls from parsed definitions.
    void loadMacroControls(const std::vector<MacroControlDefinition>& definitions) {
        if (!controls_.empty()) {
            clearMacros();
        }
        controls_.reserve(definitions.size());
        for (const MacroControlDefinition& definition : definitions) {
            controls_.push_back(std::make_unique<MacroControl<Processor>>(this, processor_));
            buildControl_(*controls_.back(), definition);
        }
        valueChanged();
    }

    // Applies values[i] (floats at any alignment) to control i for i below min(count, controls), then
    // takes the current program's name and creator from the bytes at values + stringOffset. False,
    // with nothing changed, when those bytes are not within `available` bytes from `values`.
    bool setProgramState(const std::uint8_t* values, std::size_t available, std::uint32_t count,
                         std::uint32_t stringOffset, std::uint32_t nameLength, std::uint32_t creatorLength) {
        const std::size_t applied = std::min<std::size_t>(count, controls_.size());
        const std::uint64_t textEnd = std::uint64_t{stringOffset} + nameLength + creatorLength;
        if (applied * macroformat::kWordBytes > available || textEnd > available) {
            return false;
        }
        for (std::size_t i = 0; i < applied; ++i) {
            controls_[i]->applyValue(macroformat::readF32(values + i * macroformat::kWordBytes));
        }
        const char* text = reinterpret_cast<const char*>(values + stringOffset);
        programName_.assign(text, nameLength);
        programCreator_.assign(text + nameLength, creatorLength);
        return true;
    }

    // Loads program `index` of bank `bank`: a negative index, an unknown bank or an empty bank does
    // nothing; an index past the end loads the last program.
    void loadProgram(std::int32_t index, std::int32_t bank) {
        if (index < 0 || bank < 0 || static_cast<std::size_t>(bank) >= kBankCount) {
            return;
        }
        const MacroProgramDatabase& database = *banks_[bank];
        if (database.getNumPrograms() == 0) {
            return;
        }
        const std::size_t i =
            std::min<std::size_t>(static_cast<std::size_t>(index), database.getNumPrograms() - 1);
        currentIndex_ = static_cast<std::uint32_t>(i);
        currentBank_ = static_cast<std::uint32_t>(bank);
        // Within the reserved room: a load allocates nothing (it runs on the render thread).
        const std::string_view name = database.getProgramNameView(i);
        const std::string_view creator = database.getProgramCreatorView(i);
        programName_.assign(name.data(), name.size());
        programCreator_.assign(creator.data(), creator.size());
        programModTime_ = database.getProgramModTime(i);
        std::uint64_t bytes = 0;
        const std::uint8_t* data = database.getDataChunk(i, bytes);
        const std::size_t count = static_cast<std::size_t>(bytes / macroformat::kWordBytes);
        if (!dspBuilder_) {
            const std::size_t applied = std::min(count, controls_.size());
            for (std::size_t k = 0; k < applied; ++k) {
                controls_[k]->applyValue(macroformat::readF32(data + k * macroformat::kWordBytes));
            }
            return;
        }
        readValues_(data, count, programScratch_);
        variationValues_(variationScratch_);
        variationScratch_.resize(std::min(variationScratch_.size(), programScratch_.size()));
        mergedScratch_.clear();
        dspBuilder_(programScratch_, variationScratch_, mergedScratch_);
        applyValues(mergedScratch_.data(), std::min(mergedScratch_.size(), programScratch_.size()));
    }

    // Applies values to controls 0 .. k - 1, k the smaller of `count` and the number of controls.
    void applyValues(const float* values, std::size_t count) {
        const std::size_t applied = std::min(count, controls_.size());
        for (std::size_t i = 0; i < applied; ++i) {
            controls_[i]->applyValue(values[i]);
        }
    }

    // Reads a macro chunk of the older version 0x200 (definitions, factory bank, control values).
    // False, with the controller unchanged, when the chunk is malformed or of another version.
    bool loadChunk_000200(const std::uint8_t* chunk, std::size_t size) {
        MacroChunkLayout layout;
        if (!MacroChunkLayout::parse(chunk, size, true, layout) ||
            layout.version != macroformat::kChunkVersion200) {
            return false;
        }
        loadMacroControls(layout.definitions);
        banks_[kFactoryBank]->loadChunk(layout.bank, layout.controls, layout.bankSize);
        const std::size_t applied = std::min<std::size_t>(layout.controls, controls_.size());
        for (std::size_t i = 0; i < applied; ++i) {
            controls_[i]->applyValue(macroformat::readF32(layout.values + i * macroformat::kWordBytes));
        }
        return true;
    }

private:
    static constexpr std::size_t kTextCapacity = 96;

    // The variation record's values into `out`; empty when its location names no record.
    void variationValues_(std::vector<float>& out) const {
        out.clear();
        const ProgramLocation where = variationProgram_;
        if (where.bank < 0 || static_cast<std::size_t>(where.bank) >= kBankCount || where.number < 0) {
            return;
        }
        std::uint64_t bytes = 0;
        const std::uint8_t* data =
            banks_[where.bank]->getDataChunk(static_cast<std::size_t>(where.number), bytes);
        readValues_(data, static_cast<std::size_t>(bytes / macroformat::kWordBytes), out);
    }

    static void readValues_(const std::uint8_t* data, std::size_t count, std::vector<float>& out) {
        out.resize(data != nullptr ? count : 0);
        for (std::size_t k = 0; k < out.size(); ++k) {
            out[k] = macroformat::readF32(data + k * macroformat::kWordBytes);
        }
    }

    // Room in the merge's lists for the longest record of either bank (main thread, before loads).
    void reserveMergeRoom_() {
        std::size_t most = controls_.size();
        for (const auto& bank : banks_) {
            const std::uint64_t record = bank->getRecordSize();
            if (record > macroformat::kRecordValuesOffset) {
                most = std::max<std::size_t>(
                    most, static_cast<std::size_t>((record - macroformat::kRecordValuesOffset) /
                                                   macroformat::kWordBytes));
            }
        }
        programScratch_.reserve(most);
        variationScratch_.reserve(most);
        mergedScratch_.reserve(most);
    }

    void buildControl_(MacroControl<Processor>& control, const MacroControlDefinition& definition) {
        if (definition.form == MacroControlDefinition::Form::Empty) {
            return;
        }
        control.clearCurves();
        control.setHeader(definition.header);
        for (const MacroCurveForm& form : definition.curves) {
            control.addCurve(MacroSetFactory::create(form.type, form.data, form.size));
        }
        control.setSavedValue(0.0f);
    }

    Processor* processor_;
    std::vector<std::unique_ptr<MacroControl<Processor>>> controls_;
    std::array<std::unique_ptr<MacroProgramDatabase>, kBankCount> banks_;
    std::function<void()> observer_;
    std::uint32_t currentIndex_ = 0;
    std::uint32_t currentBank_ = 0;
    std::string programName_;
    std::string programCreator_;
    std::vector<float> programScratch_, variationScratch_, mergedScratch_; // a load's merge lists
    std::int64_t programModTime_ = 0;
    ProgramLocation variationProgram_;
    DspBuilder dspBuilder_;
    std::vector<std::int32_t> automationBlacklist_;
    std::atomic<std::uint64_t> valueChanges_{0};
    std::atomic<std::atomic<std::uint64_t>*> sharedChanges_{nullptr};
};

} // namespace vesk::morv

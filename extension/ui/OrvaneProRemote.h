// The window's stand-in for the plug-in's program layer: it mirrors what the plug-in sends (the program
// list with its packages, the current program, the browser state, the control-change table, the master
// tune, the public parameters' values and the debug figures) and offers the operations the plug-in's
// screens call, answering list queries locally (its own program list and filters) and sending every
// change to the plug-in. Notices are posted on the remote's own notification center as messages arrive,
// so a window hears only its own plug-in. UI thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/program/BramelInstrumentType.h"
#include "core/program/CategoryTag.h"
#include "core/program/ProgramFilter.h"
#include "core/program/ProgramList.h"
#include "core/program/TotalDescriptor.h"
#include "core/program/UIKnobInfo.h"
#include "extension/ui/OrvaneProMessages.h"
#include "platform/foundation/NotificationCenter.h"

namespace orvane::lv2ui {

// Posted (with no user info) when the program list is complete again.
inline constexpr const char* kProgramListDidChange = "OrvaneProProgramListDidChange";
inline constexpr const char* kBrowserStateDidChange = "OrvaneProBrowserStateDidChange";
inline constexpr const char* kMasterTuneDidChange = "OrvaneProMasterTuneDidChange";
inline constexpr const char* kDebugFiguresDidChange = "OrvaneProDebugFiguresDidChange";
inline constexpr const char* kRestoreProblemDidChange = "OrvaneProRestoreProblemDidChange";

class OrvaneProRemote {
public:
    using ProgramFilter = vesk::uilayer::ProgramFilter;
    using TotalDescriptor = vesk::uilayer::TotalDescriptor;

    // What the remote sends: one of our messages with its field data, or a public parameter's value
    // (patch:Set, by its position in the parameter list), or a patch:Get.
    struct Transport {
        std::function<void(MessageKind, const std::vector<std::uint8_t>&)> message;
        std::function<void(std::size_t parameter, float value)> parameter;
        std::function<void()> get;
    };

    explicit OrvaneProRemote(Transport transport);
    ~OrvaneProRemote();
    OrvaneProRemote(const OrvaneProRemote&) = delete;
    OrvaneProRemote& operator=(const OrvaneProRemote&) = delete;

    // Asks the plug-in for everything (at window start).
    void hello();
    // A message from the plug-in; false when its data is malformed (nothing changes then).
    bool receive(MessageKind kind, const void* data, std::size_t size);
    // A public parameter's value from the plug-in (patch:Set on notify).
    void receiveParameter(std::size_t parameter, float value);

    orvane::platform::foundation::NotificationCenter& center() { return center_; }

    // Program layer operations of the screens.
    TotalDescriptor GetCurrentProgramDescriptor() const { return current_; }
    BramelInstrumentType GetCurrentInstrument() const {
        return static_cast<BramelInstrumentType>(current_.Macro.Instrument);
    }
    bool hasCurrentProgram() const { return hasCurrent_; }
    bool hasProgramList() const { return listComplete_; }
    ProgramFilter* GetMasterProgramFilter() const { return master_; }
    ProgramFilter* GetBrowserProgramFilter() const { return browser_; }
    ProgramFilter* GetVariationProgramFilter(BramelInstrumentType type) const;
    std::int32_t GetProgramCount(const ProgramFilter* filter) const { return list_.Count(filter); }
    std::int32_t GetProgramCount(const ProgramFilter* filter,
                                 const ProgramFilter::Predicate& predicate) const {
        return list_.Count(filter, predicate);
    }
    std::int32_t FindProgram(const ProgramFilter* filter, const ProgramFilter::Predicate& predicate) const {
        return list_.Find(filter, predicate);
    }
    TotalDescriptor GetProgramDescriptor(const ProgramFilter* filter, std::int32_t index) const;
    // A screen's own view of the mirrored list (kept across list updates until deleted).
    ProgramFilter* CreateProgramFilter(ProgramFilter::Predicate predicate, ProgramFilter::SortType sortType) {
        return list_.CreateFilter(std::move(predicate), sortType);
    }
    void DeleteProgramFilter(ProgramFilter* filter) { list_.DeleteFilter(filter); }
    // Asks the plug-in to load entry `index` of `filter` (by instrument, bank and number); rows outside
    // the filter do nothing.
    void LoadProgram(const ProgramFilter* filter, std::int32_t index);
    vesk::uilayer::CategoryTag GetBrowserState() const { return browserState_; }
    void SetBrowserState(const vesk::uilayer::CategoryTag& tag);
    std::int32_t NumberOfPackages() const { return static_cast<std::int32_t>(packages_.size()); }
    vesk::uilayer::PackageDescriptor GetPackageDescriptor(std::int32_t index) const;
    bool IsPackageRegistered(const vesk::uilayer::PackageDescriptor& package) const;

    float getMasterTune() const { return masterTune_; }
    void setMasterTune(float hz);

    // The public parameters (instrument type, knob index) in the plug-in's parameter order.
    std::vector<std::pair<std::int32_t, std::int32_t>> publicParameters() const;
    std::string parameterName(std::int32_t type, std::int32_t index) const;
    std::int32_t getUserCCAssign(std::int32_t type, std::int32_t index) const;
    std::int32_t getDefaultUserCCAssign(std::int32_t type, std::int32_t index) const;
    void setUserCCAssign(std::int32_t type, std::int32_t index, std::uint8_t cc);
    void clearUserCCAssign(std::int32_t type, std::int32_t index);
    void enterMIDILearnMode(std::int32_t type, std::int32_t index);
    void exitMIDILearnMode();
    bool isMIDILearnMode() const { return cc_.learning; }

    // Knobs: a public parameter goes as patch:Set (the host sees it), any other as our knob message (its
    // value is kept here until the plug-in's own value comes back).
    void setParameterViaUI(std::int32_t type, std::int32_t index, float value);
    float getParameter(std::int32_t type, std::int32_t index) const;
    // A knob's descriptor from the plug-in's knob tables (false outside them).
    bool getParameterKnobInfo(std::int32_t type, std::int32_t index, vesk::dspif::UIKnobInfo& out) const;
    // A controller of an instrument that no knob drives (the synthesizer's wheels).
    void setRawParameterViaUI(std::int32_t type, std::int32_t controlIndex, float value);
    // The instrument's status value of `kind` as last sent by the plug-in (0 for another instrument
    // than the one it reported, or before any report). Sent only while subscribed.
    float getStatus(std::int32_t type, std::int32_t kind) const;
    // Whether the plug-in reported status values of `type` since the subscription.
    bool hasStatus(std::int32_t type) const { return status_.instrument >= 0 && status_.instrument == type; }
    void subscribeStatus(bool on);
    void beginParameterEdit(std::int32_t type, std::int32_t index);
    void endParameterEdit(std::int32_t type, std::int32_t index);

    // Debug figures once a second while subscribed.
    void subscribeDebug(bool on);
    bool isStatusSubscribed() const { return statusSubscribed_; }
    const DebugFigures& debugFigures() const { return debug_; }
    // What the plug-in's last state restore could not read (empty when it read everything).
    const std::string& restoreProblem() const { return restoreProblem_; }

private:
    void post_(const char* name);
    void rebuildBrowserFilter_();
    std::optional<std::size_t> publicIndex_(std::int32_t type, std::int32_t index) const;
    void sendPair_(MessageKind kind, std::int32_t type, std::int32_t index,
                   std::optional<float> value = std::nullopt);
    void sendSubscription_();

    Transport transport_;
    orvane::platform::foundation::NotificationCenter center_;
    vesk::uilayer::ProgramList list_{{}};
    std::vector<PackageEntry> packages_;
    ProgramFilter* master_ = nullptr;
    ProgramFilter* browser_ = nullptr;
    std::map<std::int32_t, ProgramFilter*> variations_;
    std::vector<TotalDescriptor> incoming_;
    std::int32_t incomingTotal_ = -1;
    std::int32_t received_ = 0;
    bool listComplete_ = false;
    TotalDescriptor current_;
    bool hasCurrent_ = false;
    vesk::uilayer::CategoryTag browserState_;
    float masterTune_ = 440.0f;
    CCTable cc_;
    std::vector<float> values_;
    // Knobs that are not public: (type, index) to value.
    std::map<std::pair<std::int32_t, std::int32_t>, float> knobValues_;
    StatusValues status_;
    bool statusSubscribed_ = false, debugSubscribed_ = false;
    DebugFigures debug_;
    std::string restoreProblem_;
};

} // namespace orvane::lv2ui

/*
 * Keeps the window's own copy of the plug-in's state and exchanges messages with the plug-in
 * through the callbacks in transport_. Data comes in through receive and receiveParameter, which
 * check it, store it and, for many kinds, post a notification on center_; getters then answer from
 * the stored copy without asking the plug-in. Setters send a message, and some update the copy
 * first so that the window reacts at once. Parameter values are addressed by their position in the
 * CC table, so that table must have arrived before such values can be kept.
 */
#include "extension/ui/OrvaneProRemote.h"

#include <cmath>

#include "extension/audiounit/OrvaneAUv3KnobTable.h"
#include "extension/audiounit/OrvaneAUv3Notifications.h"

namespace orvane::lv2ui {

using vesk::uilayer::CategoryTag;
using vesk::uilayer::PackageDescriptor;

// The notification center delivers by calling at once, so observers run inside post(), before
// receive returns. State must therefore be complete before anything is posted.
OrvaneProRemote::OrvaneProRemote(Transport transport)
    : transport_(std::move(transport)), center_([](std::function<void()> delivery) { delivery(); }) {
    master_ = list_.CreateFilter(vesk::uilayer::IsListedProgram, ProgramFilter::SortTypeListOrder);
    for (std::int32_t type = 0; type <= 5; ++type) {
        // One filter for each instrument type from 0 to 5. The predicate captures type by value,
        // because it outlives the loop.
        variations_[type] = list_.CreateFilter(
            [type](const TotalDescriptor& d) {
                return d.Macro.Instrument == type &&
                       d.Program.PresetType == vesk::uilayer::kPresetTypeVariation;
            },
            ProgramFilter::SortTypeListOrder);
    }
    // The browser starts on all programs, so it has a state before the plug-in sends one.
    browserState_.Type = CategoryTag::kTypeCategory;
    browserState_.Cate = vesk::uilayer::kBrowserAllPrograms;
    browserState_.IsActive = true;
    rebuildBrowserFilter_();
}

OrvaneProRemote::~OrvaneProRemote() = default;

void OrvaneProRemote::hello() {
    if (transport_.message)
        transport_.message(MessageKind::Hello, {});
}

void OrvaneProRemote::post_(const char* name) {
    center_.post(name);
}

// Deletes the old filter before making the new one, so a browser filter pointer obtained earlier
// must not be used afterwards. When the state yields no predicate, browser_ stays null.
void OrvaneProRemote::rebuildBrowserFilter_() {
    if (browser_ != nullptr)
        list_.DeleteFilter(browser_);
    browser_ = nullptr;
    auto [predicate, sortType] = vesk::uilayer::BrowserFilterFor(browserState_);
    if (predicate)
        browser_ = list_.CreateFilter(std::move(predicate), sortType);
}

// Returns false for an unknown kind or a message that cannot be read. Most cases decode into
// locals first and store afterwards, so a damaged message leaves the former state in place.
bool OrvaneProRemote::receive(MessageKind kind, const void* data, std::size_t size) {
    WireReader r(data, size);
    switch (kind) {
    case MessageKind::Programs: {
        ProgramPage page;
        if (!ReadProgramPage(r, page))
            return false;
        // A page that starts at 0 begins a new list and discards one half received. For 300
        // programs in pages of 100, the pages must start at 0, 100 and 200, each matching
        // received_.
        if (page.first == 0) {
            incoming_.assign(static_cast<std::size_t>(page.total), TotalDescriptor{});
            incomingTotal_ = page.total;
            received_ = 0;
        }
        if (incomingTotal_ != page.total || page.first != received_) {
            incomingTotal_ = -1; // a page went missing: wait for the next whole list
            return false;
        }
        for (std::size_t i = 0; i < page.programs.size(); ++i)
            incoming_[page.first + i] = std::move(page.programs[i]);
        received_ += static_cast<std::int32_t>(page.programs.size());
        if (received_ == incomingTotal_) {
            // The visible list is replaced only once the last page is in, so the filters do not
            // see a partial one.
            list_.SetPrograms(std::move(incoming_));
            incoming_.clear();
            incomingTotal_ = -1;
            listComplete_ = true;
            post_(kProgramListDidChange);
            // The current program's place may differ in the new list, so views that follow it are
            // told as well.
            post_(OrvaneAUv3ExtensionNotificationProgramDidChange);
        }
        return true;
    }
    case MessageKind::Packages: {
        // An entry takes 12 bytes, three integers of 4 bytes each, which must match the three
        // reads below.
        const std::int32_t n = r.count(12);
        std::vector<PackageEntry> packages;
        for (std::int32_t i = 0; i < n && r.ok(); ++i) {
            PackageEntry e;
            e.package.CompanyID = r.i32();
            e.package.PackageID = r.i32();
            e.registered = r.i32() != 0;
            packages.push_back(e);
        }
        if (r.failed())
            return false;
        // Nothing is changed until the whole message has been read. The old packages are then
        // removed before the registered ones are added, and a single Refill at the end brings the
        // list up to date.
        for (const PackageEntry& old : packages_)
            list_.RemovePackage(old.package);
        for (const PackageEntry& e : packages)
            if (e.registered)
                list_.AddPackage(e.package);
        // Unregistered packages are kept here too, so that IsPackageRegistered and
        // GetPackageDescriptor can report them.
        packages_ = std::move(packages);
        list_.Refill();
        return true;
    }
    case MessageKind::Current: {
        TotalDescriptor d = r.descriptor();
        if (r.failed())
            return false;
        current_ = std::move(d);
        hasCurrent_ = true;
        post_(OrvaneAUv3ExtensionNotificationProgramDidChange);
        return true;
    }
    case MessageKind::Browser: {
        CategoryTag tag = r.tag();
        if (r.failed())
            return false;
        // The filter is rebuilt just when the entry differs. For the same entry the tag is still
        // stored, as fields outside that comparison may have changed.
        if (!tag.IsSameEntry(browserState_)) {
            browserState_ = tag;
            rebuildBrowserFilter_();
        } else {
            browserState_ = tag;
        }
        post_(kBrowserStateDidChange);
        return true;
    }
    case MessageKind::MasterTune: {
        const float hz = r.f32();
        if (r.failed() || !std::isfinite(hz))
            return false;
        masterTune_ = hz;
        post_(kMasterTuneDidChange);
        return true;
    }
    case MessageKind::CCTable: {
        CCTable table;
        if (!ReadCCTable(r, table))
            return false;
        // Must be worked out before cc_ is replaced, since it compares the old table with the new
        // one.
        const bool first = cc_.entries.empty() && !table.entries.empty();
        cc_ = std::move(table);
        // values_ runs parallel to cc_.entries and must have the same length. Resizing keeps the
        // values already held and starts added ones at 0.
        values_.resize(cc_.entries.size(), 0.0f);
        post_(OrvaneAUv3ExtensionNotificationUserCCAssignDidChange);
        // The values sent before the parameters were known are asked for again.
        if (first && transport_.get)
            transport_.get();
        return true;
    }
    case MessageKind::Status: {
        StatusValues v;
        if (!ReadStatus(r, v))
            return false;
        // No notification is posted for status values; readers fetch them with getStatus.
        status_ = v;
        return true;
    }
    case MessageKind::Knobs: {
        KnobValues k;
        if (!ReadKnobValues(r, k))
            return false;
        // All values are stored before the first notification, so an observer that reads another
        // knob of the same message finds its new value.
        for (const KnobValue& v : k.knobs)
            knobValues_[{v.instrument, v.index}] = v.value;
        if (k.notify) {
            for (const KnobValue& v : k.knobs)
                center_.post(OrvaneAUv3ExtensionNotificationKnobParameterDidChange, nullptr,
                             {{kOrvaneAUv3NotificationKeyInstrumentType, static_cast<unsigned>(v.instrument)},
                              {kOrvaneAUv3NotificationKeyIndex, static_cast<int>(v.index)}});
        }
        return true;
    }
    case MessageKind::Debug: {
        // The fields must be read in this order, which is that of the message.
        DebugFigures f;
        f.sampleRate = r.f32();
        f.voices = r.i32();
        f.streamedVoices = r.i32();
        f.memoryMB = r.f32();
        if (r.failed())
            return false;
        debug_ = f;
        post_(kDebugFiguresDidChange);
        return true;
    }
    case MessageKind::RestoreProblem: {
        std::string line = r.str();
        if (r.failed())
            return false;
        restoreProblem_ = std::move(line);
        post_(kRestoreProblemDidChange);
        return true;
    }
    default:
        return false;
    }
}

// The number is a position in the CC table. A value that comes before the table is dropped,
// because values_ is still empty; the CCTable case asks for the values again.
void OrvaneProRemote::receiveParameter(std::size_t parameter, float value) {
    if (parameter >= values_.size() || !std::isfinite(value))
        return;
    values_[parameter] = value;
    const CCEntry& e = cc_.entries[parameter];
    center_.post(OrvaneAUv3ExtensionNotificationKnobParameterDidChange, nullptr,
                 {{kOrvaneAUv3NotificationKeyInstrumentType, static_cast<unsigned>(e.instrument)},
                  {kOrvaneAUv3NotificationKeyIndex, static_cast<int>(e.index)}});
}

OrvaneProRemote::ProgramFilter* OrvaneProRemote::GetVariationProgramFilter(BramelInstrumentType type) const {
    const auto it = variations_.find(static_cast<std::int32_t>(type));
    return it == variations_.end() ? nullptr : it->second;
}

// Returns a copy, so the result stays usable when the list changes. An index without an entry
// gives a default descriptor.
OrvaneProRemote::TotalDescriptor OrvaneProRemote::GetProgramDescriptor(const ProgramFilter* filter,
                                                                       std::int32_t index) const {
    const TotalDescriptor* d = list_.Entry(filter, index);
    return d != nullptr ? *d : TotalDescriptor{};
}

// Sends the program's instrument, bank and number, since a row has a meaning only within its
// filter. current_ does not change here but when the plug-in sends a Current message.
void OrvaneProRemote::LoadProgram(const ProgramFilter* filter, std::int32_t index) {
    const TotalDescriptor* d = list_.Entry(filter, index);
    if (d == nullptr || !transport_.message)
        return;
    WireWriter w;
    w.i32(d->Macro.Instrument);
    w.i32(d->Macro.Index.bank);
    w.i32(d->Macro.Index.number);
    transport_.message(MessageKind::Load, w.bytes());
}

// The message goes out even if the entry is unchanged. No notification is posted here; that
// happens when a Browser message arrives.
void OrvaneProRemote::SetBrowserState(const CategoryTag& tag) {
    if (!tag.IsSameEntry(browserState_)) {
        browserState_ = tag;
        rebuildBrowserFilter_();
    }
    WireWriter w;
    w.tag(tag);
    if (transport_.message)
        transport_.message(MessageKind::SetBrowser, w.bytes());
}

PackageDescriptor OrvaneProRemote::GetPackageDescriptor(std::int32_t index) const {
    return index >= 0 && index < NumberOfPackages() ? packages_[static_cast<std::size_t>(index)].package
                                                    : PackageDescriptor{};
}

// A package that is not in the list counts as not registered.
bool OrvaneProRemote::IsPackageRegistered(const PackageDescriptor& package) const {
    for (const PackageEntry& e : packages_)
        if (e.package == package)
            return e.registered;
    return false;
}

// The copy is updated at once, so getMasterTune agrees with the control before the plug-in
// answers. Values that are not finite are neither kept nor sent.
void OrvaneProRemote::setMasterTune(float hz) {
    if (!std::isfinite(hz))
        return;
    masterTune_ = hz;
    WireWriter w;
    w.f32(hz);
    if (transport_.message)
        transport_.message(MessageKind::SetMasterTune, w.bytes());
}

std::vector<std::pair<std::int32_t, std::int32_t>> OrvaneProRemote::publicParameters() const {
    std::vector<std::pair<std::int32_t, std::int32_t>> out;
    for (const CCEntry& e : cc_.entries)
        out.emplace_back(e.instrument, e.index);
    return out;
}

// The result is valid for cc_.entries, for values_ and as the number passed to
// transport_.parameter. No result means that the parameter is not in the table.
std::optional<std::size_t> OrvaneProRemote::publicIndex_(std::int32_t type, std::int32_t index) const {
    for (std::size_t i = 0; i < cc_.entries.size(); ++i)
        if (cc_.entries[i].instrument == type && cc_.entries[i].index == index)
            return i;
    return std::nullopt;
}

std::string OrvaneProRemote::parameterName(std::int32_t type, std::int32_t index) const {
    const auto i = publicIndex_(type, index);
    return i ? cc_.entries[*i].name : std::string();
}

// Gives -1 for a parameter that is not in the table, which the settings screen shows as not
// assigned.
std::int32_t OrvaneProRemote::getUserCCAssign(std::int32_t type, std::int32_t index) const {
    const auto i = publicIndex_(type, index);
    return i ? cc_.entries[*i].cc : -1;
}

std::int32_t OrvaneProRemote::getDefaultUserCCAssign(std::int32_t type, std::int32_t index) const {
    const auto i = publicIndex_(type, index);
    return i ? cc_.entries[*i].defaultCC : -1;
}

// Writes type, index and, if given, a value. Messages such as ClearCC and Learn go without one.
void OrvaneProRemote::sendPair_(MessageKind kind, std::int32_t type, std::int32_t index,
                                std::optional<float> value) {
    if (!transport_.message)
        return;
    WireWriter w;
    w.i32(type);
    w.i32(index);
    if (value)
        w.f32(*value);
    transport_.message(kind, w.bytes());
}

// The table is not changed here; the new assignment shows once the plug-in sends a CCTable
// message. A float holds any 8-bit number exactly.
void OrvaneProRemote::setUserCCAssign(std::int32_t type, std::int32_t index, std::uint8_t cc) {
    sendPair_(MessageKind::SetCC, type, index, static_cast<float>(cc));
}

void OrvaneProRemote::clearUserCCAssign(std::int32_t type, std::int32_t index) {
    sendPair_(MessageKind::ClearCC, type, index);
}

void OrvaneProRemote::enterMIDILearnMode(std::int32_t type, std::int32_t index) {
    cc_.learning = true;
    cc_.learnInstrument = type;
    cc_.learnIndex = index;
    sendPair_(MessageKind::Learn, type, index);
}

void OrvaneProRemote::exitMIDILearnMode() {
    cc_.learning = false;
    cc_.learnIndex = -1;
    // An index of -1 in a Learn message ends the learning; a real index starts it.
    sendPair_(MessageKind::Learn, 0, -1);
}

void OrvaneProRemote::setParameterViaUI(std::int32_t type, std::int32_t index, float value) {
    if (!std::isfinite(value))
        return;
    // The plug-in keeps the value snapped to the knob's steps: the window keeps that value too, and sends
    // only a value that differs from the one it holds (a drag within one step sends nothing).
    value = OrvaneAUv3KnobTable::AlignValue(type, index, value);
    // A parameter in the CC table is sent by its position through the parameter callback. One
    // outside it goes as a Knob message and is remembered in knobValues_.
    if (const auto i = publicIndex_(type, index); i && transport_.parameter) {
        if (values_[*i] == value)
            return;
        values_[*i] = value;
        transport_.parameter(*i, value);
        return;
    }
    // An unknown value is sent even if it is 0. getParameter would report 0 for it, so comparing
    // with that would wrongly hold the first 0 back.
    const auto known = knobValues_.find({type, index});
    if (known != knobValues_.end() && known->second == value)
        return;
    knobValues_[{type, index}] = value;
    sendPair_(MessageKind::Knob, type, index, value);
}

float OrvaneProRemote::getParameter(std::int32_t type, std::int32_t index) const {
    if (const auto i = publicIndex_(type, index))
        return values_[*i];
    const auto it = knobValues_.find({type, index});
    return it != knobValues_.end() ? it->second : 0.0f;
}

// The index counts from 0 in the instrument's knob list. On false, out is left as it was.
bool OrvaneProRemote::getParameterKnobInfo(std::int32_t type, std::int32_t index,
                                           vesk::dspif::UIKnobInfo& out) const {
    const auto& knobs = OrvaneAUv3KnobTable::KnobList(type);
    if (index < 0 || static_cast<std::size_t>(index) >= knobs.size())
        return false;
    out = knobs[static_cast<std::size_t>(index)];
    return true;
}

// The value is sent as given, without snapping to steps, and no copy is kept, so getParameter does
// not reflect it.
void OrvaneProRemote::setRawParameterViaUI(std::int32_t type, std::int32_t controlIndex, float value) {
    if (!std::isfinite(value) || controlIndex < 0)
        return;
    sendPair_(MessageKind::Raw, type, controlIndex, value);
}

// Only the instrument of the last status message has values; any other type or an unknown kind
// reads 0.
float OrvaneProRemote::getStatus(std::int32_t type, std::int32_t kind) const {
    if (type != status_.instrument || kind < 0 || kind >= kStatusKinds)
        return 0.0f;
    return status_.values[kind];
}

// Sends the start of an edit and keeps no record of it, so the caller has to match it with
// endParameterEdit.
void OrvaneProRemote::beginParameterEdit(std::int32_t type, std::int32_t index) {
    sendPair_(MessageKind::EditBegin, type, index);
}
void OrvaneProRemote::endParameterEdit(std::int32_t type, std::int32_t index) {
    sendPair_(MessageKind::EditEnd, type, index);
}

// Each call sets its own flag and then sends both, so switching the debug figures leaves the
// status subscription as it was.
void OrvaneProRemote::subscribeDebug(bool on) {
    debugSubscribed_ = on;
    sendSubscription_();
}

void OrvaneProRemote::subscribeStatus(bool on) {
    statusSubscribed_ = on;
    // Values of an earlier subscription are stale.
    if (on)
        status_ = StatusValues{};
    sendSubscription_();
}

// The message carries the full state, status first and debug second, so sending it again does no
// harm.
void OrvaneProRemote::sendSubscription_() {
    WireWriter w;
    w.i32(statusSubscribed_ ? 1 : 0);
    w.i32(debugSubscribed_ ? 1 : 0);
    if (transport_.message)
        transport_.message(MessageKind::Subscribe, w.bytes());
}

} // namespace orvane::lv2ui

/*
 * Passes knob reads and writes from the screen-side layer to its backend, and in the app's backend
 * on to the plug-in's macro controls. A knob index first goes through the index map to become a
 * control index, while the Direct calls start from a control index and skip that step. Both routes
 * meet in the same range check and the same write, and a write ends with a notification.
 */
#include "app/hosting/TrackUILayer.h"

namespace vesk::dspif {

UIKnobInfo TrackUILayer::GetKnobInfo(std::int32_t index) const {
    if (index < 0 || index >= GetKnobCount()) {
        return UIKnobInfo{};
    }
    return knobs_[static_cast<std::size_t>(index)];
}

float TrackUILayer::GetParameter(std::int32_t index) const {
    return backend_ != nullptr ? backend_->GetParameter(index) : 0.0f;
}

void TrackUILayer::SetParameter(std::int32_t index, float value) {
    if (backend_ != nullptr) {
        backend_->SetParameter(index, value);
    }
}

void TrackUILayer::SetParameterDirect(std::int32_t controlIndex, float value) {
    if (backend_ != nullptr) {
        backend_->SetParameterDirect(controlIndex, value);
    }
}

float TrackUILayer::GetRealtimeControl(std::int32_t id) const {
    return backend_ != nullptr ? backend_->GetRealtimeControl(id) : 0.0f;
}

void TrackUILayer::ResetParameters() {
    if (backend_ == nullptr) {
        return;
    }
    // The position in knobs_ is the knob index the backend expects. Each knob is a separate
    // SetParameter call, so resetting eight knobs through the app's backend notifies the
    // controller eight times.
    for (std::size_t i = 0; i < knobs_.size(); ++i) {
        backend_->SetParameter(static_cast<std::int32_t>(i), knobs_[i].initialValue);
    }
}

TrackUILayer* GetOrCreateTrackUILayer(TrackUILayerTable& table, const std::string& key) {
    // operator[] inserts an empty pointer for a new key, so one lookup serves both finding and
    // creating. The returned pointer holds until the table's entry is erased or replaced.
    std::unique_ptr<TrackUILayer>& layer = table[key];
    if (!layer) {
        layer = std::make_unique<TrackUILayer>();
    }
    return layer.get();
}

} // namespace vesk::dspif

namespace vesk::uilayer {

// The backend keeps its own knob list, so a later SetKnobs() on a TrackUILayer does not change
// which knobs count as fixed here.
BramelTrackUILayer::BramelTrackUILayer(vesk::morv::AppPluginControllable* plugin,
                                       std::vector<vesk::dspif::UIKnobInfo> knobs,
                                       std::vector<std::int32_t> indexMap)
    : plugin_(plugin), knobs_(std::move(knobs)), indexMap_(std::move(indexMap)) {}

std::int32_t BramelTrackUILayer::controlOf_(std::int32_t index) const {
    // The two lists may differ in length, so the index is tested against both before either is
    // read.
    if (index < 0 || static_cast<std::size_t>(index) >= knobs_.size() ||
        static_cast<std::size_t>(index) >= indexMap_.size() ||
        knobs_[static_cast<std::size_t>(index)].fixed) {
        return -1;
    }
    // With an index map of {5, -1}, knob 0 gives control 5 and knob 1 gives -1. If the controller
    // has only five controls (0 to 4), knob 0 gives -1 as well.
    const std::int32_t control = indexMap_[static_cast<std::size_t>(index)];
    return hasControl_(control) ? control : -1;
}

bool BramelTrackUILayer::hasControl_(std::int32_t controlIndex) const {
    return plugin_ != nullptr && plugin_->macroController && controlIndex >= 0 &&
           static_cast<std::size_t>(controlIndex) < plugin_->macroController->getNumControls();
}

float BramelTrackUILayer::GetParameter(std::int32_t index) {
    const std::int32_t control = controlOf_(index);
    return control >= 0 ? GetParameterDirect(control) : 0.0f;
}

void BramelTrackUILayer::SetParameter(std::int32_t index, float value) {
    const std::int32_t control = controlOf_(index);
    if (control >= 0) {
        setControl_(control, value);
    }
    notify_();
}

float BramelTrackUILayer::GetParameterDirect(std::int32_t controlIndex) {
    if (!hasControl_(controlIndex)) {
        return 0.0f;
    }
    return plugin_->macroController->getControl(static_cast<std::size_t>(controlIndex)).getValue();
}

void BramelTrackUILayer::SetParameterDirect(std::int32_t controlIndex, float value) {
    if (hasControl_(controlIndex)) {
        setControl_(controlIndex, value);
    }
    notify_();
}

float BramelTrackUILayer::GetRealtimeControl(std::int32_t id) {
    return plugin_ != nullptr && plugin_->generator ? plugin_->generator->getStatus(id) : 0.0f;
}

// Requires that hasControl_() has accepted the index, since neither the pointers nor the range are
// tested here.
void BramelTrackUILayer::setControl_(std::int32_t controlIndex, float value) {
    // Saved and current value, then every curve in order into the generator.
    plugin_->macroController->getControl(static_cast<std::size_t>(controlIndex)).applyValue(value);
}

void BramelTrackUILayer::notify_() {
    // Tested again because the setters also come here after hasControl_() has refused the index,
    // possibly for lack of a plug-in or controller.
    if (plugin_ != nullptr && plugin_->macroController) {
        plugin_->macroController->notifyChanged();
    }
}

} // namespace vesk::uilayer

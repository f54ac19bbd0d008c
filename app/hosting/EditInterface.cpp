/*
 * Builds edit screens through one creator function shared by all MockEditInterface instances:
 * setScreenCreator replaces it, and createEditViewController calls it with the attached component,
 * or returns null while none is installed.
 */
#include "app/hosting/EditInterface.h"

namespace vesk::morv {

namespace {

MockEditInterface::ScreenCreator& screenCreator() {
    static MockEditInterface::ScreenCreator creator;
    return creator;
}

} // namespace

void MockEditInterface::setScreenCreator(ScreenCreator creator) {
    screenCreator() = std::move(creator);
}

std::unique_ptr<EditViewController> MockEditInterface::createEditViewController() {
    const ScreenCreator& creator = screenCreator();
    return creator ? creator(component_) : nullptr;
}

picojson::object MockEditInterface::describe() {
    const picojson::value empty;
    return empty.get<picojson::object>();
}

} // namespace vesk::morv

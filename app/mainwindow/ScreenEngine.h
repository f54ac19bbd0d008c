// The engine the screenshot pictures run over: the engine as the program runs it, behind the offline
// audio device, with the main window's binding over it, so that every picture of a program screen, a
// layer editor or a set list shows real program layers (names, variations, master effects, panel
// values). Made once for the run, on first use; main thread only.
#pragma once

#include "app/mainwindow/BramelAppScreens.h"
#include "core/program/BramelInstrumentType.h"

#include <array>
#include <memory>
#include <string>

namespace orvane::platform::foundation {
class UserDefaults;
}

namespace vesk::bramel {

class BramelMainWindowBinding;

class ScreenEngine {
public:
    static ScreenEngine& shared();
    // Settings of the pictures' own, so drawing stores nothing in the user's. The first launch is over,
    // so the pages show without the first launch's tips (their own pictures show those).
    static orvane::platform::foundation::UserDefaults& defaults();

    // The engine and both program layers; empty when the engine could not start.
    BramelAppContext context();
    BramelMainWindowBinding* binding();
    // The instruments the keyboard layers start on.
    BramelInstrumentType startInstrument(int layer) const;
    // Puts each keyboard layer on the first factory program of its instrument here (unless it is on it
    // already) and renders until the programs' sound data is read.
    void showFirstPrograms(BramelInstrumentType first, BramelInstrumentType second);
    void showStartPrograms() { showFirstPrograms(startInstrument(0), startInstrument(1)); }
    // The name of an instrument's first factory program; empty when the engine could not start.
    std::string firstProgramName(BramelInstrumentType instrument);

    ScreenEngine(const ScreenEngine&) = delete;
    ScreenEngine& operator=(const ScreenEngine&) = delete;

private:
    ScreenEngine();
    ~ScreenEngine();
    struct Parts;
    std::unique_ptr<Parts> parts_;
};

} // namespace vesk::bramel

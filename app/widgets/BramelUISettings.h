// How long the program and set-list screens take to fade their slide-in panels in and out.
#pragma once

struct BramelUISettings {
    static constexpr double fadeInDuration() { return 0.4; }  // seconds
    static constexpr double fadeOutDuration() { return 0.3; } // seconds
};

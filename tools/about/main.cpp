// Prints what this build of Orvane holds: its version and the instruments it plays.
#include <cstdio>

int main() {
    static const char* const kInstruments[] = {"A.Piano", "E.Piano", "Clav", "Organ", "Multi", "Hybrid"};
    std::printf("Orvane 0.1.0\nInstruments:");
    for (const char* name : kInstruments) {
        std::printf(" %s", name);
    }
    std::printf("\n");
    return 0;
}

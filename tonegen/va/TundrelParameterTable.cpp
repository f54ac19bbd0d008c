// The virtual-analogue synthesizer's 899 parameter descriptors (name, range 0..1, stored default, step),
// indexed by parameter number. The stored defaults are kept as they are for compatibility with saved
// data, including the out-of-range ones of the oscillator "Coarse" rows and "Pitchbend Range".
#include "tonegen/va/TundrelParameterTable.h"

namespace vesk::bramel::plugin::va {
namespace {

// Builds one descriptor at compile time. It exists because a name has to be copied into a
// character array inside the row, which a plain list of initialisers for strings of varying length
// plus fixed limits would make long and easy to get wrong. The default is stored exactly as given,
// with no check against the limits; GetPublishedDefault does the clamping for those who need a
// value in 0..1.
constexpr TundrelParameterDescriptor row(const char* name, float defaultValue, float step) {
    // The empty braces zero the whole row. The copy loop below writes no terminator and relies on
    // these zeros to end the name. They also give the unused name bytes a definite value, without
    // which the row could not be part of a constexpr table.
    TundrelParameterDescriptor d{};
    // Stops at the end of the literal or one short of the array, whichever comes first. A name
    // that is too long is cut without an error, and the last byte stays zero, so the result can
    // always be read as a C string. The terminator is tested before the length, yet the read stays
    // inside the literal, because the loop ends as soon as it meets the zero.
    for (int i = 0; name[i] != '\0' && i < kTundrelParameterNameSize - 1; ++i) {
        // Copied character by character because std::strcpy and its relatives cannot run in a
        // constant expression.
        d.name[i] = name[i];
    }
    // The limits are the same for all rows, so they are fixed here rather than passed in. Real
    // units, such as a transposition or a voice count, appear only when TundrelParameterMap
    // converts the normalised value.
    d.minimum = 0.0f;
    d.maximum = 1.0f;
    // May lie outside the limits set above: the "Coarse" rows pass 2880000 and "Pitchbend Range"
    // passes 2. Do not add a clamp here, as the raw numbers are kept on purpose.
    d.defaultValue = defaultValue;
    // For a selector, the step is the distance between neighbouring positions, 1 / (positions -
    // 1): three for "Alloc Mode" gives 0.5, 127 for a "Wave" row gives 1/126, and 735 for an
    // assignment's "Dest" gives 1/734. The position counts themselves live in TundrelParameterMap,
    // so a change there needs the matching step here. Continuous values mostly use 0.001. A switch
    // uses 1, which takes it from one end to the other.
    d.step = step;
    return d;
}

// The place of a row is its parameter number, which is also how saved data and the constants of
// TundrelParameterMap refer to it. Inserting or removing a row would shift all that follow, so the
// "N/A" rows must stay to hold their numbers. A surplus row fails to compile, but a missing one
// does not: the array would be filled up at the end with zeroed rows that have an empty name and a
// maximum of 0. The trailing numbers are plain comments that nothing checks. Being constexpr, the
// table is ready before any code runs.
constexpr std::array<TundrelParameterDescriptor, kTundrelParameterCount> sm_parameterTable{{
    row("Arp Switch", 0.0f, 1.0f),                    // 0
    row("Arp Type", 0.0f, 1.0f / 9.0f),               // 1
    row("Arp Speed", 0.3f, 0.1f),                     // 2
    row("Arp Gate", 1.0f, 0.001f),                    // 3
    row("Alloc Mode", 0.0f, 0.5f),                    // 4
    row("Voice Count", 15.0f / 31.0f, 1.0f / 31.0f),  // 5
    row("Portamento", 0.0f, 0.001f),                  // 6
    row("Transpose", 0.5f, 1.0f / 48.0f),             // 7
    row("Fine Tune", 0.5f, 0.005f),                   // 8
    row("Vco Detune", 0.0f, 0.001f),                  // 9
    row("Vco Spread", 0.2f, 0.001f),                  // 10
    row("Vco Analog", 0.0f, 0.001f),                  // 11
    row("N/A", 0.0f, 1.0f),                           // 12
    row("Vco Mod Type", 0.0f, 1.0f / 15.0f),          // 13
    row("Vco Mod Mode", 1.0f / 15.0f, 1.0f / 15.0f),  // 14
    row("Vco1 Switch", 1.0f, 1.0f),                   // 15
    row("Vco1 Wave", 1.0f / 126.0f, 1.0f / 126.0f),   // 16
    row("Vco1 Ratio", 0.137931f, 1.0f / 28.0f),       // 17
    row("Vco1 Tune", 0.5f, 0.005f),                   // 18
    row("Vco1 Coarse", 2880000.0f, 1.0f / 4800.0f),   // 19
    row("Vco1 D Pitch", 0.5f, 0.001f),                // 20
    row("Vco1 D Pan", 0.5f, 0.001f),                  // 21
    row("Vco1 Level", 1.0f, 0.001f),                  // 22
    row("Vco1 Mod Depth", 0.0f, 0.001f),              // 23
    row("Vco2 Switch", 0.0f, 1.0f),                   // 24
    row("Vco2 Wave", 1.0f / 126.0f, 1.0f / 126.0f),   // 25
    row("Vco2 Ratio", 0.137931f, 1.0f / 28.0f),       // 26
    row("Vco2 Tune", 0.5f, 0.005f),                   // 27
    row("Vco2 Coarse", 2880000.0f, 1.0f / 4800.0f),   // 28
    row("Vco2 D Pitch", 0.5f, 0.001f),                // 29
    row("Vco2 D Pan", 0.5f, 0.001f),                  // 30
    row("Vco2 Level", 1.0f, 0.001f),                  // 31
    row("Vco2 Mod Depth", 0.0f, 0.001f),              // 32
    row("Vco3 Switch", 0.0f, 1.0f),                   // 33
    row("Vco3 Wave", 1.0f / 126.0f, 1.0f / 126.0f),   // 34
    row("Vco3 Ratio", 0.137931f, 1.0f / 28.0f),       // 35
    row("Vco3 Tune", 0.5f, 0.005f),                   // 36
    row("Vco3 Coarse", 2880000.0f, 1.0f / 4800.0f),   // 37
    row("Vco3 D Pitch", 0.5f, 0.001f),                // 38
    row("Vco3 D Pan", 0.5f, 0.001f),                  // 39
    row("Vco3 Level", 1.0f, 0.001f),                  // 40
    row("Vco3 Mod Depth", 0.0f, 0.001f),              // 41
    row("Vco4 Switch", 0.0f, 1.0f),                   // 42
    row("Vco4 Wave", 1.0f / 126.0f, 1.0f / 126.0f),   // 43
    row("Vco4 Ratio", 0.137931f, 1.0f / 28.0f),       // 44
    row("Vco4 Tune", 0.5f, 0.005f),                   // 45
    row("Vco4 Coarse", 2880000.0f, 1.0f / 4800.0f),   // 46
    row("Vco4 D Pitch", 0.5f, 0.001f),                // 47
    row("Vco4 D Pan", 0.5f, 0.001f),                  // 48
    row("Vco4 Level", 1.0f, 0.001f),                  // 49
    row("Vco4 Mod Depth", 0.0f, 0.001f),              // 50
    row("Noise Level", 0.0f, 0.001f),                 // 51
    row("Noise Bit", 1.0f, 0.001f),                   // 52
    row("Noise Cutoff", 1.0f, 0.001f),                // 53
    row("Filter Mode", 0.0f, 1.0f / 3.0f),            // 54
    row("Filter Type", 2.0f / 126.0f, 1.0f / 126.0f), // 55
    row("Filter Cutoff", 1.0f, 0.001f),               // 56
    row("Filter Peak", 0.0f, 0.001f),                 // 57
    row("Filter EG Int", 0.5f, 0.001f),               // 58
    row("Filter KeyTrack", 0.5f, 0.001f),             // 59
    row("Amp Level", 0.8f, 0.001f),                   // 60
    row("Filter EG A", 0.0f, 0.001f),                 // 61
    row("Filter EG D", 1.0f, 0.001f),                 // 62
    row("Filter EG S", 1.0f, 0.001f),                 // 63
    row("Filter EG R", 0.0f, 0.001f),                 // 64
    row("Amp EG A", 0.0f, 0.001f),                    // 65
    row("Amp EG D", 1.0f, 0.001f),                    // 66
    row("Amp EG S", 1.0f, 0.001f),                    // 67
    row("Amp EG R", 0.0f, 0.001f),                    // 68
    row("EG 3 Attack", 0.0f, 0.001f),                 // 69
    row("EG 3 Decay", 1.0f, 0.001f),                  // 70
    row("EG 3 Sustain", 1.0f, 0.001f),                // 71
    row("EG 3 Release", 0.0f, 0.001f),                // 72
    row("EG 4 Attack", 0.0f, 0.001f),                 // 73
    row("EG 4 Decay", 1.0f, 0.001f),                  // 74
    row("EG 4 Sustain", 1.0f, 0.001f),                // 75
    row("EG 4 Release", 0.0f, 0.001f),                // 76
    row("MG1 Key Sync", 0.0f, 0.5f),                  // 77
    row("MG1 BPM Sync", 0.0f, 1.0f),                  // 78
    row("MG1 Oneshot", 0.0f, 1.0f),                   // 79
    row("MG1 Speed", 0.2f, 0.001f),                   // 80
    row("MG1 Sync Speed", 0.4f, 1.0f / 15.0f),        // 81
    row("MG1 Depth", 0.5f, 0.001f),                   // 82
    row("MG1 Target", 0.0f, 1.0f / 511.0f),           // 83
    row("MG2 Key Sync", 0.0f, 0.5f),                  // 84
    row("MG2 BPM Sync", 0.0f, 1.0f),                  // 85
    row("MG2 Oneshot", 0.0f, 1.0f),                   // 86
    row("MG2 Speed", 0.2f, 0.001f),                   // 87
    row("MG2 Sync Speed", 0.4f, 1.0f / 15.0f),        // 88
    row("MG2 Depth", 0.5f, 0.001f),                   // 89
    row("MG2 Target", 0.0f, 1.0f / 511.0f),           // 90
    row("Arp Active 1", 1.0f, 1.0f),                  // 91
    row("Arp Active 2", 0.0f, 1.0f),                  // 92
    row("Arp Active 3", 0.0f, 1.0f),                  // 93
    row("Arp Active 4", 0.0f, 1.0f),                  // 94
    row("Arp Active 5", 0.0f, 1.0f),                  // 95
    row("Arp Active 6", 0.0f, 1.0f),                  // 96
    row("Arp Active 7", 0.0f, 1.0f),                  // 97
    row("Arp Active 8", 0.0f, 1.0f),                  // 98
    row("Arp Active 9", 0.0f, 1.0f),                  // 99
    row("Arp Active 10", 0.0f, 1.0f),                 // 100
    row("Arp Active 11", 0.0f, 1.0f),                 // 101
    row("Arp Active 12", 0.0f, 1.0f),                 // 102
    row("Arp Active 13", 0.0f, 1.0f),                 // 103
    row("Arp Active 14", 0.0f, 1.0f),                 // 104
    row("Arp Active 15", 0.0f, 1.0f),                 // 105
    row("Arp Active 16", 0.0f, 1.0f),                 // 106
    row("Arp Note 1", 25.0f / 49.0f, 1.0f / 49.0f),   // 107
    row("Arp Note 2", 25.0f / 49.0f, 1.0f / 49.0f),   // 108
    row("Arp Note 3", 25.0f / 49.0f, 1.0f / 49.0f),   // 109
    row("Arp Note 4", 25.0f / 49.0f, 1.0f / 49.0f),   // 110
    row("Arp Note 5", 25.0f / 49.0f, 1.0f / 49.0f),   // 111
    row("Arp Note 6", 25.0f / 49.0f, 1.0f / 49.0f),   // 112
    row("Arp Note 7", 25.0f / 49.0f, 1.0f / 49.0f),   // 113
    row("Arp Note 8", 25.0f / 49.0f, 1.0f / 49.0f),   // 114
    row("Arp Note 9", 25.0f / 49.0f, 1.0f / 49.0f),   // 115
    row("Arp Note 10", 25.0f / 49.0f, 1.0f / 49.0f),  // 116
    row("Arp Note 11", 25.0f / 49.0f, 1.0f / 49.0f),  // 117
    row("Arp Note 12", 25.0f / 49.0f, 1.0f / 49.0f),  // 118
    row("Arp Note 13", 25.0f / 49.0f, 1.0f / 49.0f),  // 119
    row("Arp Note 14", 25.0f / 49.0f, 1.0f / 49.0f),  // 120
    row("Arp Note 15", 25.0f / 49.0f, 1.0f / 49.0f),  // 121
    row("Arp Note 16", 25.0f / 49.0f, 1.0f / 49.0f),  // 122
    row("MG1 Active 1", 1.0f, 1.0f),                  // 123
    row("MG1 Active 2", 0.0f, 1.0f),                  // 124
    row("MG1 Active 3", 0.0f, 1.0f),                  // 125
    row("MG1 Active 4", 0.0f, 1.0f),                  // 126
    row("MG1 Active 5", 0.0f, 1.0f),                  // 127
    row("MG1 Active 6", 0.0f, 1.0f),                  // 128
    row("MG1 Active 7", 0.0f, 1.0f),                  // 129
    row("MG1 Active 8", 0.0f, 1.0f),                  // 130
    row("MG1 Active 9", 0.0f, 1.0f),                  // 131
    row("MG1 Active 10", 0.0f, 1.0f),                 // 132
    row("MG1 Active 11", 0.0f, 1.0f),                 // 133
    row("MG1 Active 12", 0.0f, 1.0f),                 // 134
    row("MG1 Active 13", 0.0f, 1.0f),                 // 135
    row("MG1 Active 14", 0.0f, 1.0f),                 // 136
    row("MG1 Active 15", 0.0f, 1.0f),                 // 137
    row("MG1 Active 16", 0.0f, 1.0f),                 // 138
    row("MG1 Shape 1", 0.0f, 1.0f / 8.0f),            // 139
    row("MG1 Shape 2", 0.0f, 1.0f / 8.0f),            // 140
    row("MG1 Shape 3", 0.0f, 1.0f / 8.0f),            // 141
    row("MG1 Shape 4", 0.0f, 1.0f / 8.0f),            // 142
    row("MG1 Shape 5", 0.0f, 1.0f / 8.0f),            // 143
    row("MG1 Shape 6", 0.0f, 1.0f / 8.0f),            // 144
    row("MG1 Shape 7", 0.0f, 1.0f / 8.0f),            // 145
    row("MG1 Shape 8", 0.0f, 1.0f / 8.0f),            // 146
    row("MG1 Shape 9", 0.0f, 1.0f / 8.0f),            // 147
    row("MG1 Shape 10", 0.0f, 1.0f / 8.0f),           // 148
    row("MG1 Shape 11", 0.0f, 1.0f / 8.0f),           // 149
    row("MG1 Shape 12", 0.0f, 1.0f / 8.0f),           // 150
    row("MG1 Shape 13", 0.0f, 1.0f / 8.0f),           // 151
    row("MG1 Shape 14", 0.0f, 1.0f / 8.0f),           // 152
    row("MG1 Shape 15", 0.0f, 1.0f / 8.0f),           // 153
    row("MG1 Shape 16", 0.0f, 1.0f / 8.0f),           // 154
    row("MG1 Skew 1", 0.5f, 0.001f),                  // 155
    row("MG1 Skew 2", 0.5f, 0.001f),                  // 156
    row("MG1 Skew 3", 0.5f, 0.001f),                  // 157
    row("MG1 Skew 4", 0.5f, 0.001f),                  // 158
    row("MG1 Skew 5", 0.5f, 0.001f),                  // 159
    row("MG1 Skew 6", 0.5f, 0.001f),                  // 160
    row("MG1 Skew 7", 0.5f, 0.001f),                  // 161
    row("MG1 Skew 8", 0.5f, 0.001f),                  // 162
    row("MG1 Skew 9", 0.5f, 0.001f),                  // 163
    row("MG1 Skew 10", 0.5f, 0.001f),                 // 164
    row("MG1 Skew 11", 0.5f, 0.001f),                 // 165
    row("MG1 Skew 12", 0.5f, 0.001f),                 // 166
    row("MG1 Skew 13", 0.5f, 0.001f),                 // 167
    row("MG1 Skew 14", 0.5f, 0.001f),                 // 168
    row("MG1 Skew 15", 0.5f, 0.001f),                 // 169
    row("MG1 Skew 16", 0.5f, 0.001f),                 // 170
    row("MG1 Depth 1", 1.0f, 0.001f),                 // 171
    row("MG1 Depth 2", 1.0f, 0.001f),                 // 172
    row("MG1 Depth 3", 1.0f, 0.001f),                 // 173
    row("MG1 Depth 4", 1.0f, 0.001f),                 // 174
    row("MG1 Depth 5", 1.0f, 0.001f),                 // 175
    row("MG1 Depth 6", 1.0f, 0.001f),                 // 176
    row("MG1 Depth 7", 1.0f, 0.001f),                 // 177
    row("MG1 Depth 8", 1.0f, 0.001f),                 // 178
    row("MG1 Depth 9", 1.0f, 0.001f),                 // 179
    row("MG1 Depth 10", 1.0f, 0.001f),                // 180
    row("MG1 Depth 11", 1.0f, 0.001f),                // 181
    row("MG1 Depth 12", 1.0f, 0.001f),                // 182
    row("MG1 Depth 13", 1.0f, 0.001f),                // 183
    row("MG1 Depth 14", 1.0f, 0.001f),                // 184
    row("MG1 Depth 15", 1.0f, 0.001f),                // 185
    row("MG1 Depth 16", 1.0f, 0.001f),                // 186
    row("MG1 Roll 1", 0.2f, 1.0f / 15.0f),            // 187
    row("MG1 Roll 2", 0.2f, 1.0f / 15.0f),            // 188
    row("MG1 Roll 3", 0.2f, 1.0f / 15.0f),            // 189
    row("MG1 Roll 4", 0.2f, 1.0f / 15.0f),            // 190
    row("MG1 Roll 5", 0.2f, 1.0f / 15.0f),            // 191
    row("MG1 Roll 6", 0.2f, 1.0f / 15.0f),            // 192
    row("MG1 Roll 7", 0.2f, 1.0f / 15.0f),            // 193
    row("MG1 Roll 8", 0.2f, 1.0f / 15.0f),            // 194
    row("MG1 Roll 9", 0.2f, 1.0f / 15.0f),            // 195
    row("MG1 Roll 10", 0.2f, 1.0f / 15.0f),           // 196
    row("MG1 Roll 11", 0.2f, 1.0f / 15.0f),           // 197
    row("MG1 Roll 12", 0.2f, 1.0f / 15.0f),           // 198
    row("MG1 Roll 13", 0.2f, 1.0f / 15.0f),           // 199
    row("MG1 Roll 14", 0.2f, 1.0f / 15.0f),           // 200
    row("MG1 Roll 15", 0.2f, 1.0f / 15.0f),           // 201
    row("MG1 Roll 16", 0.2f, 1.0f / 15.0f),           // 202
    row("MG2 Active 1", 1.0f, 1.0f),                  // 203
    row("MG2 Active 2", 0.0f, 1.0f),                  // 204
    row("MG2 Active 3", 0.0f, 1.0f),                  // 205
    row("MG2 Active 4", 0.0f, 1.0f),                  // 206
    row("MG2 Active 5", 0.0f, 1.0f),                  // 207
    row("MG2 Active 6", 0.0f, 1.0f),                  // 208
    row("MG2 Active 7", 0.0f, 1.0f),                  // 209
    row("MG2 Active 8", 0.0f, 1.0f),                  // 210
    row("MG2 Active 9", 0.0f, 1.0f),                  // 211
    row("MG2 Active 10", 0.0f, 1.0f),                 // 212
    row("MG2 Active 11", 0.0f, 1.0f),                 // 213
    row("MG2 Active 12", 0.0f, 1.0f),                 // 214
    row("MG2 Active 13", 0.0f, 1.0f),                 // 215
    row("MG2 Active 14", 0.0f, 1.0f),                 // 216
    row("MG2 Active 15", 0.0f, 1.0f),                 // 217
    row("MG2 Active 16", 0.0f, 1.0f),                 // 218
    row("MG2 Shape 1", 0.0f, 1.0f / 8.0f),            // 219
    row("MG2 Shape 2", 0.0f, 1.0f / 8.0f),            // 220
    row("MG2 Shape 3", 0.0f, 1.0f / 8.0f),            // 221
    row("MG2 Shape 4", 0.0f, 1.0f / 8.0f),            // 222
    row("MG2 Shape 5", 0.0f, 1.0f / 8.0f),            // 223
    row("MG2 Shape 6", 0.0f, 1.0f / 8.0f),            // 224
    row("MG2 Shape 7", 0.0f, 1.0f / 8.0f),            // 225
    row("MG2 Shape 8", 0.0f, 1.0f / 8.0f),            // 226
    row("MG2 Shape 9", 0.0f, 1.0f / 8.0f),            // 227
    row("MG2 Shape 10", 0.0f, 1.0f / 8.0f),           // 228
    row("MG2 Shape 11", 0.0f, 1.0f / 8.0f),           // 229
    row("MG2 Shape 12", 0.0f, 1.0f / 8.0f),           // 230
    row("MG2 Shape 13", 0.0f, 1.0f / 8.0f),           // 231
    row("MG2 Shape 14", 0.0f, 1.0f / 8.0f),           // 232
    row("MG2 Shape 15", 0.0f, 1.0f / 8.0f),           // 233
    row("MG2 Shape 16", 0.0f, 1.0f / 8.0f),           // 234
    row("MG2 Skew 1", 0.5f, 0.001f),                  // 235
    row("MG2 Skew 2", 0.5f, 0.001f),                  // 236
    row("MG2 Skew 3", 0.5f, 0.001f),                  // 237
    row("MG2 Skew 4", 0.5f, 0.001f),                  // 238
    row("MG2 Skew 5", 0.5f, 0.001f),                  // 239
    row("MG2 Skew 6", 0.5f, 0.001f),                  // 240
    row("MG2 Skew 7", 0.5f, 0.001f),                  // 241
    row("MG2 Skew 8", 0.5f, 0.001f),                  // 242
    row("MG2 Skew 9", 0.5f, 0.001f),                  // 243
    row("MG2 Skew 10", 0.5f, 0.001f),                 // 244
    row("MG2 Skew 11", 0.5f, 0.001f),                 // 245
    row("MG2 Skew 12", 0.5f, 0.001f),                 // 246
    row("MG2 Skew 13", 0.5f, 0.001f),                 // 247
    row("MG2 Skew 14", 0.5f, 0.001f),                 // 248
    row("MG2 Skew 15", 0.5f, 0.001f),                 // 249
    row("MG2 Skew 16", 0.5f, 0.001f),                 // 250
    row("MG2 Depth 1", 1.0f, 0.001f),                 // 251
    row("MG2 Depth 2", 1.0f, 0.001f),                 // 252
    row("MG2 Depth 3", 1.0f, 0.001f),                 // 253
    row("MG2 Depth 4", 1.0f, 0.001f),                 // 254
    row("MG2 Depth 5", 1.0f, 0.001f),                 // 255
    row("MG2 Depth 6", 1.0f, 0.001f),                 // 256
    row("MG2 Depth 7", 1.0f, 0.001f),                 // 257
    row("MG2 Depth 8", 1.0f, 0.001f),                 // 258
    row("MG2 Depth 9", 1.0f, 0.001f),                 // 259
    row("MG2 Depth 10", 1.0f, 0.001f),                // 260
    row("MG2 Depth 11", 1.0f, 0.001f),                // 261
    row("MG2 Depth 12", 1.0f, 0.001f),                // 262
    row("MG2 Depth 13", 1.0f, 0.001f),                // 263
    row("MG2 Depth 14", 1.0f, 0.001f),                // 264
    row("MG2 Depth 15", 1.0f, 0.001f),                // 265
    row("MG2 Depth 16", 1.0f, 0.001f),                // 266
    row("MG2 Roll 1", 0.2f, 1.0f / 15.0f),            // 267
    row("MG2 Roll 2", 0.2f, 1.0f / 15.0f),            // 268
    row("MG2 Roll 3", 0.2f, 1.0f / 15.0f),            // 269
    row("MG2 Roll 4", 0.2f, 1.0f / 15.0f),            // 270
    row("MG2 Roll 5", 0.2f, 1.0f / 15.0f),            // 271
    row("MG2 Roll 6", 0.2f, 1.0f / 15.0f),            // 272
    row("MG2 Roll 7", 0.2f, 1.0f / 15.0f),            // 273
    row("MG2 Roll 8", 0.2f, 1.0f / 15.0f),            // 274
    row("MG2 Roll 9", 0.2f, 1.0f / 15.0f),            // 275
    row("MG2 Roll 10", 0.2f, 1.0f / 15.0f),           // 276
    row("MG2 Roll 11", 0.2f, 1.0f / 15.0f),           // 277
    row("MG2 Roll 12", 0.2f, 1.0f / 15.0f),           // 278
    row("MG2 Roll 13", 0.2f, 1.0f / 15.0f),           // 279
    row("MG2 Roll 14", 0.2f, 1.0f / 15.0f),           // 280
    row("MG2 Roll 15", 0.2f, 1.0f / 15.0f),           // 281
    row("MG2 Roll 16", 0.2f, 1.0f / 15.0f),           // 282
    row("VP1 Source", 0.0f, 1.0f / 63.0f),            // 283
    row("VP1 Control", 0.0f, 1.0f / 63.0f),           // 284
    row("VP1 Target", 0.0f, 1.0f / 511.0f),           // 285
    row("VP1 Depth", 0.5f, 0.001f),                   // 286
    row("VP2 Source", 0.0f, 1.0f / 63.0f),            // 287
    row("VP2 Control", 0.0f, 1.0f / 63.0f),           // 288
    row("VP2 Target", 0.0f, 1.0f / 511.0f),           // 289
    row("VP2 Depth", 0.5f, 0.001f),                   // 290
    row("VP3 Source", 0.0f, 1.0f / 63.0f),            // 291
    row("VP3 Control", 0.0f, 1.0f / 63.0f),           // 292
    row("VP3 Target", 0.0f, 1.0f / 511.0f),           // 293
    row("VP3 Depth", 0.5f, 0.001f),                   // 294
    row("VP4 Source", 0.0f, 1.0f / 63.0f),            // 295
    row("VP4 Control", 0.0f, 1.0f / 63.0f),           // 296
    row("VP4 Target", 0.0f, 1.0f / 511.0f),           // 297
    row("VP4 Depth", 0.5f, 0.001f),                   // 298
    row("VP5 Source", 0.0f, 1.0f / 63.0f),            // 299
    row("VP5 Control", 0.0f, 1.0f / 63.0f),           // 300
    row("VP5 Target", 0.0f, 1.0f / 511.0f),           // 301
    row("VP5 Depth", 0.5f, 0.001f),                   // 302
    row("VP6 Source", 0.0f, 1.0f / 63.0f),            // 303
    row("VP6 Control", 0.0f, 1.0f / 63.0f),           // 304
    row("VP6 Target", 0.0f, 1.0f / 511.0f),           // 305
    row("VP6 Depth", 0.5f, 0.001f),                   // 306
    row("VP7 Source", 0.0f, 1.0f / 63.0f),            // 307
    row("VP7 Control", 0.0f, 1.0f / 63.0f),           // 308
    row("VP7 Target", 0.0f, 1.0f / 511.0f),           // 309
    row("VP7 Depth", 0.5f, 0.001f),                   // 310
    row("VP8 Source", 0.0f, 1.0f / 63.0f),            // 311
    row("VP8 Control", 0.0f, 1.0f / 63.0f),           // 312
    row("VP8 Target", 0.0f, 1.0f / 511.0f),           // 313
    row("VP8 Depth", 0.5f, 0.001f),                   // 314
    row("Pitchbend Range", 2.0f, 1.0f / 24.0f),       // 315
    row("MIDI: Pitchbend", 0.5f, 0.001f),             // 316
    row("MIDI: ModWheel", 0.0f, 0.001f),              // 317
    row("VCO1 Warp", 0.0f, 1.0f / 15.0f),             // 318
    row("VCO2 Warp", 0.0f, 1.0f / 15.0f),             // 319
    row("VCO3 Warp", 0.0f, 1.0f / 15.0f),             // 320
    row("VCO4 Warp", 0.0f, 1.0f / 15.0f),             // 321
    row("VCO1 Warp Depth", 0.0f, 0.001f),             // 322
    row("VCO2 Warp Depth", 0.0f, 0.001f),             // 323
    row("VCO3 Warp Depth", 0.0f, 0.001f),             // 324
    row("VCO4 Warp Depth", 0.0f, 0.001f),             // 325
    row("VCO1 Phase", 0.0f, 1.0f / 360.0f),           // 326
    row("VCO2 Phase", 0.0f, 1.0f / 360.0f),           // 327
    row("VCO3 Phase", 0.0f, 1.0f / 360.0f),           // 328
    row("VCO4 Phase", 0.0f, 1.0f / 360.0f),           // 329
    row("VCO1 Phase Rand", 1.0f, 0.01f),              // 330
    row("VCO2 Phase Rand", 1.0f, 0.01f),              // 331
    row("VCO3 Phase Rand", 1.0f, 0.01f),              // 332
    row("VCO4 Phase Rand", 1.0f, 0.01f),              // 333
    row("Filter EG Delay", 0.0f, 0.001f),             // 334
    row("Amp EG Delay", 0.0f, 0.001f),                // 335
    row("EG 3 Delay", 0.0f, 0.001f),                  // 336
    row("EG 4 Delay", 0.0f, 0.001f),                  // 337
    row("MIDI: Damper", 0.0f, 1.0f / 127.0f),         // 338
    row("VP9 Source", 0.0f, 1.0f / 63.0f),            // 339
    row("VP9 Control", 0.0f, 1.0f / 63.0f),           // 340
    row("VP9 Target", 0.0f, 1.0f / 511.0f),           // 341
    row("VP9 Depth", 0.5f, 0.001f),                   // 342
    row("VP10 Source", 0.0f, 1.0f / 63.0f),           // 343
    row("VP10 Control", 0.0f, 1.0f / 63.0f),          // 344
    row("VP10 Target", 0.0f, 1.0f / 511.0f),          // 345
    row("VP10 Depth", 0.5f, 0.001f),                  // 346
    row("VP11 Source", 0.0f, 1.0f / 63.0f),           // 347
    row("VP11 Control", 0.0f, 1.0f / 63.0f),          // 348
    row("VP11 Target", 0.0f, 1.0f / 511.0f),          // 349
    row("VP11 Depth", 0.5f, 0.001f),                  // 350
    row("VP12 Source", 0.0f, 1.0f / 63.0f),           // 351
    row("VP12 Control", 0.0f, 1.0f / 63.0f),          // 352
    row("VP12 Target", 0.0f, 1.0f / 511.0f),          // 353
    row("VP12 Depth", 0.5f, 0.001f),                  // 354
    row("VP13 Source", 0.0f, 1.0f / 63.0f),           // 355
    row("VP13 Control", 0.0f, 1.0f / 63.0f),          // 356
    row("VP13 Target", 0.0f, 1.0f / 511.0f),          // 357
    row("VP13 Depth", 0.5f, 0.001f),                  // 358
    row("VP14 Source", 0.0f, 1.0f / 63.0f),           // 359
    row("VP14 Control", 0.0f, 1.0f / 63.0f),          // 360
    row("VP14 Target", 0.0f, 1.0f / 511.0f),          // 361
    row("VP14 Depth", 0.5f, 0.001f),                  // 362
    row("VP15 Source", 0.0f, 1.0f / 63.0f),           // 363
    row("VP15 Control", 0.0f, 1.0f / 63.0f),          // 364
    row("VP15 Target", 0.0f, 1.0f / 511.0f),          // 365
    row("VP15 Depth", 0.5f, 0.001f),                  // 366
    row("VP16 Source", 0.0f, 1.0f / 63.0f),           // 367
    row("VP16 Control", 0.0f, 1.0f / 63.0f),          // 368
    row("VP16 Target", 0.0f, 1.0f / 511.0f),          // 369
    row("VP16 Depth", 0.5f, 0.001f),                  // 370
    row("Sub Switch", 0.0f, 1.0f),                    // 371
    row("Old Sample", 0.0f, 1.0f / 32767.0f),         // 372
    row("Sub Loop On", 0.0f, 1.0f),                   // 373
    row("Sub Snap On", 0.0f, 1.0f),                   // 374
    row("Sub Reverse", 0.0f, 1.0f),                   // 375
    row("Sub Start", 0.0f, 0.0001f),                  // 376
    row("Sub Length", 1.0f, 0.0001f),                 // 377
    row("Sub Loop Start", 0.0f, 0.0001f),             // 378
    row("Sub Semi", 0.005f, 1.0f / 4800.0f),          // 379
    row("Sub Level", 0.0f, 0.001f),                   // 380
    row("Sub Fade", 0.0f, 0.0001f),                   // 381
    row("N/A", 0.0f, 1.0f / 32766.0f),                // 382
    row("N/A", 0.0f, 1.0f / 32767.0f),                // 383
    row("Sub Sample", 0.0f, 1.0f / 32767.0f),         // 384
    row("N/A", 0.0f, 0.01f),                          // 385
    row("N/A", 0.0f, 0.01f),                          // 386
    row("N/A", 0.0f, 0.01f),                          // 387
    row("N/A", 0.0f, 0.01f),                          // 388
    row("N/A", 0.0f, 0.01f),                          // 389
    row("N/A", 0.0f, 0.01f),                          // 390
    row("N/A", 0.0f, 0.01f),                          // 391
    row("N/A", 0.0f, 0.01f),                          // 392
    row("N/A", 0.0f, 0.01f),                          // 393
    row("N/A", 0.0f, 0.01f),                          // 394
    row("N/A", 0.0f, 0.01f),                          // 395
    row("N/A", 0.0f, 0.01f),                          // 396
    row("N/A", 0.0f, 0.01f),                          // 397
    row("N/A", 0.0f, 0.01f),                          // 398
    row("N/A", 0.0f, 0.01f),                          // 399
    row("N/A", 0.0f, 0.01f),                          // 400
    row("N/A", 0.0f, 0.01f),                          // 401
    row("N/A", 0.0f, 0.01f),                          // 402
    row("N/A", 0.0f, 0.01f),                          // 403
    row("N/A", 0.0f, 0.01f),                          // 404
    row("N/A", 0.0f, 0.01f),                          // 405
    row("N/A", 0.0f, 0.01f),                          // 406
    row("N/A", 0.0f, 0.01f),                          // 407
    row("N/A", 0.0f, 0.01f),                          // 408
    row("N/A", 0.0f, 0.01f),                          // 409
    row("N/A", 0.0f, 0.01f),                          // 410
    row("N/A", 0.0f, 0.01f),                          // 411
    row("N/A", 0.0f, 0.01f),                          // 412
    row("N/A", 0.0f, 0.01f),                          // 413
    row("N/A", 0.0f, 0.01f),                          // 414
    row("N/A", 0.0f, 0.01f),                          // 415
    row("N/A", 0.0f, 0.01f),                          // 416
    row("N/A", 0.0f, 0.01f),                          // 417
    row("N/A", 0.0f, 0.01f),                          // 418
    row("N/A", 0.0f, 0.01f),                          // 419
    row("N/A", 0.0f, 0.01f),                          // 420
    row("N/A", 0.0f, 0.01f),                          // 421
    row("N/A", 0.0f, 0.01f),                          // 422
    row("N/A", 0.0f, 0.01f),                          // 423
    row("N/A", 0.0f, 0.01f),                          // 424
    row("N/A", 0.0f, 0.01f),                          // 425
    row("N/A", 0.0f, 0.01f),                          // 426
    row("N/A", 0.0f, 0.01f),                          // 427
    row("N/A", 0.0f, 0.01f),                          // 428
    row("N/A", 0.0f, 0.01f),                          // 429
    row("N/A", 0.0f, 0.01f),                          // 430
    row("N/A", 0.0f, 0.01f),                          // 431
    row("N/A", 0.0f, 0.01f),                          // 432
    row("N/A", 0.0f, 0.01f),                          // 433
    row("N/A", 0.0f, 0.01f),                          // 434
    row("N/A", 0.0f, 0.01f),                          // 435
    row("N/A", 0.0f, 0.01f),                          // 436
    row("N/A", 0.0f, 0.01f),                          // 437
    row("N/A", 0.0f, 0.01f),                          // 438
    row("N/A", 0.0f, 0.01f),                          // 439
    row("N/A", 0.0f, 0.01f),                          // 440
    row("N/A", 0.0f, 0.01f),                          // 441
    row("N/A", 0.0f, 0.01f),                          // 442
    row("N/A", 0.0f, 0.01f),                          // 443
    row("N/A", 0.0f, 0.01f),                          // 444
    row("N/A", 0.0f, 0.01f),                          // 445
    row("N/A", 0.0f, 0.01f),                          // 446
    row("N/A", 0.0f, 0.01f),                          // 447
    row("N/A", 0.0f, 0.01f),                          // 448
    row("N/A", 0.0f, 0.01f),                          // 449
    row("N/A", 0.0f, 0.01f),                          // 450
    row("N/A", 0.0f, 0.01f),                          // 451
    row("N/A", 0.0f, 0.01f),                          // 452
    row("N/A", 0.0f, 0.01f),                          // 453
    row("N/A", 0.0f, 0.01f),                          // 454
    row("N/A", 0.0f, 0.01f),                          // 455
    row("N/A", 0.0f, 0.01f),                          // 456
    row("N/A", 0.0f, 0.01f),                          // 457
    row("N/A", 0.0f, 0.01f),                          // 458
    row("N/A", 0.0f, 0.01f),                          // 459
    row("N/A", 0.0f, 0.01f),                          // 460
    row("N/A", 0.0f, 0.01f),                          // 461
    row("N/A", 0.0f, 0.01f),                          // 462
    row("N/A", 0.0f, 0.01f),                          // 463
    row("N/A", 0.0f, 0.01f),                          // 464
    row("N/A", 0.0f, 0.01f),                          // 465
    row("N/A", 0.0f, 0.01f),                          // 466
    row("N/A", 0.0f, 0.01f),                          // 467
    row("N/A", 0.0f, 0.01f),                          // 468
    row("N/A", 0.0f, 0.01f),                          // 469
    row("N/A", 0.0f, 0.01f),                          // 470
    row("N/A", 0.0f, 0.01f),                          // 471
    row("N/A", 0.0f, 0.01f),                          // 472
    row("N/A", 0.0f, 0.01f),                          // 473
    row("N/A", 0.0f, 0.01f),                          // 474
    row("N/A", 0.0f, 0.01f),                          // 475
    row("N/A", 0.0f, 0.01f),                          // 476
    row("N/A", 0.0f, 0.01f),                          // 477
    row("N/A", 0.0f, 0.01f),                          // 478
    row("N/A", 0.0f, 0.01f),                          // 479
    row("N/A", 0.0f, 0.01f),                          // 480
    row("N/A", 0.0f, 0.01f),                          // 481
    row("N/A", 0.0f, 0.01f),                          // 482
    row("N/A", 0.0f, 0.01f),                          // 483
    row("N/A", 0.0f, 0.01f),                          // 484
    row("N/A", 0.0f, 0.01f),                          // 485
    row("N/A", 0.0f, 0.01f),                          // 486
    row("N/A", 0.0f, 0.01f),                          // 487
    row("N/A", 0.0f, 0.01f),                          // 488
    row("N/A", 0.0f, 0.01f),                          // 489
    row("N/A", 0.0f, 0.01f),                          // 490
    row("N/A", 0.0f, 0.01f),                          // 491
    row("N/A", 0.0f, 0.01f),                          // 492
    row("N/A", 0.0f, 0.01f),                          // 493
    row("N/A", 0.0f, 0.01f),                          // 494
    row("N/A", 0.0f, 0.01f),                          // 495
    row("N/A", 0.0f, 0.01f),                          // 496
    row("N/A", 0.0f, 0.01f),                          // 497
    row("N/A", 0.0f, 0.01f),                          // 498
    row("N/A", 0.0f, 0.01f),                          // 499
    row("N/A", 0.0f, 0.01f),                          // 500
    row("N/A", 0.0f, 0.01f),                          // 501
    row("N/A", 0.0f, 0.01f),                          // 502
    row("N/A", 0.0f, 0.01f),                          // 503
    row("N/A", 0.0f, 0.01f),                          // 504
    row("N/A", 0.0f, 0.01f),                          // 505
    row("N/A", 0.0f, 0.01f),                          // 506
    row("N/A", 0.0f, 0.01f),                          // 507
    row("N/A", 0.0f, 0.01f),                          // 508
    row("N/A", 0.0f, 0.01f),                          // 509
    row("N/A", 0.0f, 0.01f),                          // 510
    row("N/A", 0.0f, 0.01f),                          // 511
    row("N/A", 0.0f, 0.01f),                          // 512
    row("N/A", 0.0f, 0.01f),                          // 513
    row("N/A", 0.0f, 0.01f),                          // 514
    row("N/A", 0.0f, 0.01f),                          // 515
    row("N/A", 0.0f, 0.01f),                          // 516
    row("N/A", 0.0f, 0.01f),                          // 517
    row("N/A", 0.0f, 0.01f),                          // 518
    row("N/A", 0.0f, 0.01f),                          // 519
    row("N/A", 0.0f, 0.01f),                          // 520
    row("N/A", 0.0f, 0.01f),                          // 521
    row("N/A", 0.0f, 0.01f),                          // 522
    row("N/A", 0.0f, 0.01f),                          // 523
    row("N/A", 0.0f, 0.01f),                          // 524
    row("N/A", 0.0f, 0.01f),                          // 525
    row("N/A", 0.0f, 0.01f),                          // 526
    row("N/A", 0.0f, 0.01f),                          // 527
    row("N/A", 0.0f, 0.01f),                          // 528
    row("N/A", 0.0f, 0.01f),                          // 529
    row("N/A", 0.0f, 0.01f),                          // 530
    row("N/A", 0.0f, 0.01f),                          // 531
    row("N/A", 0.0f, 0.01f),                          // 532
    row("N/A", 0.0f, 0.01f),                          // 533
    row("N/A", 0.0f, 0.01f),                          // 534
    row("N/A", 0.0f, 0.01f),                          // 535
    row("N/A", 0.0f, 0.01f),                          // 536
    row("N/A", 0.0f, 0.01f),                          // 537
    row("N/A", 0.0f, 0.01f),                          // 538
    row("N/A", 0.0f, 0.01f),                          // 539
    row("N/A", 0.0f, 0.01f),                          // 540
    row("N/A", 0.0f, 0.01f),                          // 541
    row("N/A", 0.0f, 0.01f),                          // 542
    row("N/A", 0.0f, 0.01f),                          // 543
    row("N/A", 0.0f, 0.01f),                          // 544
    row("N/A", 0.0f, 0.01f),                          // 545
    row("N/A", 0.0f, 0.01f),                          // 546
    row("N/A", 0.0f, 0.01f),                          // 547
    row("N/A", 0.0f, 0.01f),                          // 548
    row("N/A", 0.0f, 0.01f),                          // 549
    row("N/A", 0.0f, 0.01f),                          // 550
    row("N/A", 0.0f, 0.01f),                          // 551
    row("N/A", 0.0f, 0.01f),                          // 552
    row("N/A", 0.0f, 0.01f),                          // 553
    row("N/A", 0.0f, 0.01f),                          // 554
    row("N/A", 0.0f, 0.01f),                          // 555
    row("N/A", 0.0f, 0.01f),                          // 556
    row("N/A", 0.0f, 0.01f),                          // 557
    row("N/A", 0.0f, 0.01f),                          // 558
    row("N/A", 0.0f, 0.01f),                          // 559
    row("N/A", 0.0f, 0.01f),                          // 560
    row("N/A", 0.0f, 0.01f),                          // 561
    row("N/A", 0.0f, 0.01f),                          // 562
    row("N/A", 0.0f, 0.01f),                          // 563
    row("N/A", 0.0f, 0.01f),                          // 564
    row("N/A", 0.0f, 0.01f),                          // 565
    row("N/A", 0.0f, 0.01f),                          // 566
    row("N/A", 0.0f, 0.01f),                          // 567
    row("N/A", 0.0f, 0.01f),                          // 568
    row("N/A", 0.0f, 0.01f),                          // 569
    row("N/A", 0.0f, 0.01f),                          // 570
    row("N/A", 0.0f, 0.01f),                          // 571
    row("N/A", 0.0f, 0.01f),                          // 572
    row("N/A", 0.0f, 0.01f),                          // 573
    row("N/A", 0.0f, 0.01f),                          // 574
    row("N/A", 0.0f, 0.01f),                          // 575
    row("N/A", 0.0f, 0.01f),                          // 576
    row("N/A", 0.0f, 0.01f),                          // 577
    row("N/A", 0.0f, 0.01f),                          // 578
    row("N/A", 0.0f, 0.01f),                          // 579
    row("N/A", 0.0f, 0.01f),                          // 580
    row("N/A", 0.0f, 0.01f),                          // 581
    row("N/A", 0.0f, 0.01f),                          // 582
    row("N/A", 0.0f, 0.01f),                          // 583
    row("N/A", 0.0f, 0.01f),                          // 584
    row("N/A", 0.0f, 0.01f),                          // 585
    row("N/A", 0.0f, 0.01f),                          // 586
    row("N/A", 0.0f, 0.01f),                          // 587
    row("N/A", 0.0f, 0.01f),                          // 588
    row("N/A", 0.0f, 0.01f),                          // 589
    row("N/A", 0.0f, 0.01f),                          // 590
    row("N/A", 0.0f, 0.01f),                          // 591
    row("N/A", 0.0f, 0.01f),                          // 592
    row("N/A", 0.0f, 0.01f),                          // 593
    row("N/A", 0.0f, 0.01f),                          // 594
    row("N/A", 0.0f, 0.01f),                          // 595
    row("N/A", 0.0f, 0.01f),                          // 596
    row("N/A", 0.0f, 0.01f),                          // 597
    row("N/A", 0.0f, 0.01f),                          // 598
    row("N/A", 0.0f, 0.01f),                          // 599
    row("N/A", 0.0f, 0.01f),                          // 600
    row("N/A", 0.0f, 0.01f),                          // 601
    row("N/A", 0.0f, 0.01f),                          // 602
    row("N/A", 0.0f, 0.01f),                          // 603
    row("N/A", 0.0f, 0.01f),                          // 604
    row("N/A", 0.0f, 0.01f),                          // 605
    row("N/A", 0.0f, 0.01f),                          // 606
    row("N/A", 0.0f, 0.01f),                          // 607
    row("N/A", 0.0f, 0.01f),                          // 608
    row("N/A", 0.0f, 0.01f),                          // 609
    row("N/A", 0.0f, 0.01f),                          // 610
    row("N/A", 0.0f, 0.01f),                          // 611
    row("N/A", 0.0f, 0.01f),                          // 612
    row("N/A", 0.0f, 0.01f),                          // 613
    row("N/A", 0.0f, 0.01f),                          // 614
    row("N/A", 0.0f, 0.01f),                          // 615
    row("N/A", 0.0f, 0.01f),                          // 616
    row("N/A", 0.0f, 0.01f),                          // 617
    row("N/A", 0.0f, 0.01f),                          // 618
    row("N/A", 0.0f, 0.01f),                          // 619
    row("N/A", 0.0f, 0.01f),                          // 620
    row("N/A", 0.0f, 0.01f),                          // 621
    row("N/A", 0.0f, 0.01f),                          // 622
    row("N/A", 0.0f, 0.01f),                          // 623
    row("N/A", 0.0f, 0.01f),                          // 624
    row("N/A", 0.0f, 0.01f),                          // 625
    row("N/A", 0.0f, 0.01f),                          // 626
    row("N/A", 0.0f, 0.01f),                          // 627
    row("N/A", 0.0f, 0.01f),                          // 628
    row("N/A", 0.0f, 0.01f),                          // 629
    row("N/A", 0.0f, 0.01f),                          // 630
    row("N/A", 0.0f, 0.01f),                          // 631
    row("N/A", 0.0f, 0.01f),                          // 632
    row("N/A", 0.0f, 0.01f),                          // 633
    row("N/A", 0.0f, 0.01f),                          // 634
    row("N/A", 0.0f, 0.01f),                          // 635
    row("N/A", 0.0f, 0.01f),                          // 636
    row("N/A", 0.0f, 0.01f),                          // 637
    row("N/A", 0.0f, 0.01f),                          // 638
    row("N/A", 0.0f, 0.01f),                          // 639
    row("N/A", 0.0f, 0.01f),                          // 640
    row("N/A", 0.0f, 0.01f),                          // 641
    row("N/A", 0.0f, 0.01f),                          // 642
    row("N/A", 0.0f, 0.01f),                          // 643
    row("N/A", 0.0f, 0.01f),                          // 644
    row("N/A", 0.0f, 0.01f),                          // 645
    row("N/A", 0.0f, 0.01f),                          // 646
    row("N/A", 0.0f, 0.01f),                          // 647
    row("N/A", 0.0f, 0.01f),                          // 648
    row("N/A", 0.0f, 0.01f),                          // 649
    row("N/A", 0.0f, 0.01f),                          // 650
    row("N/A", 0.0f, 0.01f),                          // 651
    row("N/A", 0.0f, 0.01f),                          // 652
    row("N/A", 0.0f, 0.01f),                          // 653
    row("Inst Level", 0.8f, 0.001f),                  // 654
    row("Oversampling", 0.0f, 1.0f / 64.0f),          // 655
    row("N/A", 0.0f, 0.01f),                          // 656
    row("N/A", 0.0f, 0.01f),                          // 657
    row("N/A", 0.0f, 0.01f),                          // 658
    row("N/A", 0.0f, 0.01f),                          // 659
    row("N/A", 0.0f, 0.01f),                          // 660
    row("N/A", 0.0f, 0.01f),                          // 661
    row("Fx1 Type", 0.0f, 1.0f / 45.0f),              // 662
    row("Fx1 SW", 1.0f, 1.0f),                        // 663
    row("Fx1 Edit 1", 0.0f, 1.0f / 127.0f),           // 664
    row("Fx1 Edit 2", 0.0f, 1.0f / 127.0f),           // 665
    row("Fx1 Edit 3", 0.0f, 1.0f / 127.0f),           // 666
    row("Fx1 Edit 4", 0.0f, 1.0f / 127.0f),           // 667
    row("Fx1 Edit 5", 0.0f, 1.0f / 127.0f),           // 668
    row("Fx1 Edit 6", 0.0f, 1.0f / 127.0f),           // 669
    row("Fx1 Edit 7", 0.0f, 1.0f / 127.0f),           // 670
    row("Fx1 Edit 8", 0.0f, 1.0f / 127.0f),           // 671
    row("Fx1 Edit 9", 0.0f, 1.0f / 127.0f),           // 672
    row("Fx1 Edit 10", 0.0f, 1.0f / 127.0f),          // 673
    row("Fx2 Type", 0.0f, 1.0f / 45.0f),              // 674
    row("Fx2 SW", 1.0f, 1.0f),                        // 675
    row("Fx2 Edit 1", 0.0f, 1.0f / 127.0f),           // 676
    row("Fx2 Edit 2", 0.0f, 1.0f / 127.0f),           // 677
    row("Fx2 Edit 3", 0.0f, 1.0f / 127.0f),           // 678
    row("Fx2 Edit 4", 0.0f, 1.0f / 127.0f),           // 679
    row("Fx2 Edit 5", 0.0f, 1.0f / 127.0f),           // 680
    row("Fx2 Edit 6", 0.0f, 1.0f / 127.0f),           // 681
    row("Fx2 Edit 7", 0.0f, 1.0f / 127.0f),           // 682
    row("Fx2 Edit 8", 0.0f, 1.0f / 127.0f),           // 683
    row("Fx2 Edit 9", 0.0f, 1.0f / 127.0f),           // 684
    row("Fx2 Edit 10", 0.0f, 1.0f / 127.0f),          // 685
    row("Fx3 Type", 0.0f, 1.0f / 45.0f),              // 686
    row("Fx3 SW", 1.0f, 1.0f),                        // 687
    row("Fx3 Edit 1", 0.0f, 1.0f / 127.0f),           // 688
    row("Fx3 Edit 2", 0.0f, 1.0f / 127.0f),           // 689
    row("Fx3 Edit 3", 0.0f, 1.0f / 127.0f),           // 690
    row("Fx3 Edit 4", 0.0f, 1.0f / 127.0f),           // 691
    row("Fx3 Edit 5", 0.0f, 1.0f / 127.0f),           // 692
    row("Fx3 Edit 6", 0.0f, 1.0f / 127.0f),           // 693
    row("Fx3 Edit 7", 0.0f, 1.0f / 127.0f),           // 694
    row("Fx3 Edit 8", 0.0f, 1.0f / 127.0f),           // 695
    row("Fx3 Edit 9", 0.0f, 1.0f / 127.0f),           // 696
    row("Fx3 Edit 10", 0.0f, 1.0f / 127.0f),          // 697
    row("N/A", 0.0f, 0.01f),                          // 698
    row("N/A", 0.0f, 0.01f),                          // 699
    row("N/A", 0.0f, 0.01f),                          // 700
    row("N/A", 0.0f, 0.01f),                          // 701
    row("N/A", 0.0f, 0.01f),                          // 702
    row("N/A", 0.0f, 0.01f),                          // 703
    row("N/A", 0.0f, 0.01f),                          // 704
    row("N/A", 0.0f, 0.01f),                          // 705
    row("N/A", 0.0f, 0.01f),                          // 706
    row("N/A", 0.0f, 0.01f),                          // 707
    row("N/A", 0.0f, 0.01f),                          // 708
    row("N/A", 0.0f, 0.01f),                          // 709
    row("N/A", 0.0f, 0.01f),                          // 710
    row("N/A", 0.0f, 0.01f),                          // 711
    row("N/A", 0.0f, 0.01f),                          // 712
    row("N/A", 0.0f, 0.01f),                          // 713
    row("N/A", 0.0f, 0.01f),                          // 714
    row("N/A", 0.0f, 0.01f),                          // 715
    row("N/A", 0.0f, 0.01f),                          // 716
    row("N/A", 0.0f, 0.01f),                          // 717
    row("N/A", 0.0f, 0.01f),                          // 718
    row("N/A", 0.0f, 0.01f),                          // 719
    row("N/A", 0.0f, 0.01f),                          // 720
    row("N/A", 0.0f, 0.01f),                          // 721
    row("N/A", 0.0f, 0.01f),                          // 722
    row("N/A", 0.0f, 0.01f),                          // 723
    row("N/A", 0.0f, 0.01f),                          // 724
    row("N/A", 0.0f, 0.01f),                          // 725
    row("N/A", 0.0f, 0.01f),                          // 726
    row("N/A", 0.0f, 0.01f),                          // 727
    row("N/A", 0.0f, 0.01f),                          // 728
    row("N/A", 0.0f, 0.01f),                          // 729
    row("N/A", 0.0f, 0.01f),                          // 730
    row("N/A", 0.0f, 0.01f),                          // 731
    row("N/A", 0.0f, 0.01f),                          // 732
    row("N/A", 0.0f, 0.01f),                          // 733
    row("Assign1 UI Src", 0.0f, 1.0f / 128.0f),       // 734
    row("Assign1 Dest", 0.0f, 1.0f / 734.0f),         // 735
    row("Assign1 Min", 0.0f, 0.001f),                 // 736
    row("Assign1 Mid", 0.5f, 0.001f),                 // 737
    row("Assign1 Max", 1.0f, 0.001f),                 // 738
    row("Assign2 UI Src", 0.0f, 1.0f / 128.0f),       // 739
    row("Assign2 Dest", 0.0f, 1.0f / 734.0f),         // 740
    row("Assign2 Min", 0.0f, 0.001f),                 // 741
    row("Assign2 Mid", 0.5f, 0.001f),                 // 742
    row("Assign2 Max", 1.0f, 0.001f),                 // 743
    row("Assign3 UI Src", 0.0f, 1.0f / 128.0f),       // 744
    row("Assign3 Dest", 0.0f, 1.0f / 734.0f),         // 745
    row("Assign3 Min", 0.0f, 0.001f),                 // 746
    row("Assign3 Mid", 0.5f, 0.001f),                 // 747
    row("Assign3 Max", 1.0f, 0.001f),                 // 748
    row("Assign4 UI Src", 0.0f, 1.0f / 128.0f),       // 749
    row("Assign4 Dest", 0.0f, 1.0f / 734.0f),         // 750
    row("Assign4 Min", 0.0f, 0.001f),                 // 751
    row("Assign4 Mid", 0.5f, 0.001f),                 // 752
    row("Assign4 Max", 1.0f, 0.001f),                 // 753
    row("Assign5 UI Src", 0.0f, 1.0f / 128.0f),       // 754
    row("Assign5 Dest", 0.0f, 1.0f / 734.0f),         // 755
    row("Assign5 Min", 0.0f, 0.001f),                 // 756
    row("Assign5 Mid", 0.5f, 0.001f),                 // 757
    row("Assign5 Max", 1.0f, 0.001f),                 // 758
    row("Assign6 UI Src", 0.0f, 1.0f / 128.0f),       // 759
    row("Assign6 Dest", 0.0f, 1.0f / 734.0f),         // 760
    row("Assign6 Min", 0.0f, 0.001f),                 // 761
    row("Assign6 Mid", 0.5f, 0.001f),                 // 762
    row("Assign6 Max", 1.0f, 0.001f),                 // 763
    row("Assign7 UI Src", 0.0f, 1.0f / 128.0f),       // 764
    row("Assign7 Dest", 0.0f, 1.0f / 734.0f),         // 765
    row("Assign7 Min", 0.0f, 0.001f),                 // 766
    row("Assign7 Mid", 0.5f, 0.001f),                 // 767
    row("Assign7 Max", 1.0f, 0.001f),                 // 768
    row("Assign8 UI Src", 0.0f, 1.0f / 128.0f),       // 769
    row("Assign8 Dest", 0.0f, 1.0f / 734.0f),         // 770
    row("Assign8 Min", 0.0f, 0.001f),                 // 771
    row("Assign8 Mid", 0.5f, 0.001f),                 // 772
    row("Assign8 Max", 1.0f, 0.001f),                 // 773
    row("Assign9 UI Src", 0.0f, 1.0f / 128.0f),       // 774
    row("Assign9 Dest", 0.0f, 1.0f / 734.0f),         // 775
    row("Assign9 Min", 0.0f, 0.001f),                 // 776
    row("Assign9 Mid", 0.5f, 0.001f),                 // 777
    row("Assign9 Max", 1.0f, 0.001f),                 // 778
    row("Assign10 UI Src", 0.0f, 1.0f / 128.0f),      // 779
    row("Assign10 Dest", 0.0f, 1.0f / 734.0f),        // 780
    row("Assign10 Min", 0.0f, 0.001f),                // 781
    row("Assign10 Mid", 0.5f, 0.001f),                // 782
    row("Assign10 Max", 1.0f, 0.001f),                // 783
    row("Assign11 UI Src", 0.0f, 1.0f / 128.0f),      // 784
    row("Assign11 Dest", 0.0f, 1.0f / 734.0f),        // 785
    row("Assign11 Min", 0.0f, 0.001f),                // 786
    row("Assign11 Mid", 0.5f, 0.001f),                // 787
    row("Assign11 Max", 1.0f, 0.001f),                // 788
    row("Assign12 UI Src", 0.0f, 1.0f / 128.0f),      // 789
    row("Assign12 Dest", 0.0f, 1.0f / 734.0f),        // 790
    row("Assign12 Min", 0.0f, 0.001f),                // 791
    row("Assign12 Mid", 0.5f, 0.001f),                // 792
    row("Assign12 Max", 1.0f, 0.001f),                // 793
    row("Assign13 UI Src", 0.0f, 1.0f / 128.0f),      // 794
    row("Assign13 Dest", 0.0f, 1.0f / 734.0f),        // 795
    row("Assign13 Min", 0.0f, 0.001f),                // 796
    row("Assign13 Mid", 0.5f, 0.001f),                // 797
    row("Assign13 Max", 1.0f, 0.001f),                // 798
    row("Assign14 UI Src", 0.0f, 1.0f / 128.0f),      // 799
    row("Assign14 Dest", 0.0f, 1.0f / 734.0f),        // 800
    row("Assign14 Min", 0.0f, 0.001f),                // 801
    row("Assign14 Mid", 0.5f, 0.001f),                // 802
    row("Assign14 Max", 1.0f, 0.001f),                // 803
    row("Assign15 UI Src", 0.0f, 1.0f / 128.0f),      // 804
    row("Assign15 Dest", 0.0f, 1.0f / 734.0f),        // 805
    row("Assign15 Min", 0.0f, 0.001f),                // 806
    row("Assign15 Mid", 0.5f, 0.001f),                // 807
    row("Assign15 Max", 1.0f, 0.001f),                // 808
    row("Assign16 UI Src", 0.0f, 1.0f / 128.0f),      // 809
    row("Assign16 Dest", 0.0f, 1.0f / 734.0f),        // 810
    row("Assign16 Min", 0.0f, 0.001f),                // 811
    row("Assign16 Mid", 0.5f, 0.001f),                // 812
    row("Assign16 Max", 1.0f, 0.001f),                // 813
    row("Assign17 UI Src", 0.0f, 1.0f / 128.0f),      // 814
    row("Assign17 Dest", 0.0f, 1.0f / 734.0f),        // 815
    row("Assign17 Min", 0.0f, 0.001f),                // 816
    row("Assign17 Mid", 0.5f, 0.001f),                // 817
    row("Assign17 Max", 1.0f, 0.001f),                // 818
    row("Assign18 UI Src", 0.0f, 1.0f / 128.0f),      // 819
    row("Assign18 Dest", 0.0f, 1.0f / 734.0f),        // 820
    row("Assign18 Min", 0.0f, 0.001f),                // 821
    row("Assign18 Mid", 0.5f, 0.001f),                // 822
    row("Assign18 Max", 1.0f, 0.001f),                // 823
    row("Assign19 UI Src", 0.0f, 1.0f / 128.0f),      // 824
    row("Assign19 Dest", 0.0f, 1.0f / 734.0f),        // 825
    row("Assign19 Min", 0.0f, 0.001f),                // 826
    row("Assign19 Mid", 0.5f, 0.001f),                // 827
    row("Assign19 Max", 1.0f, 0.001f),                // 828
    row("Assign20 UI Src", 0.0f, 1.0f / 128.0f),      // 829
    row("Assign20 Dest", 0.0f, 1.0f / 734.0f),        // 830
    row("Assign20 Min", 0.0f, 0.001f),                // 831
    row("Assign20 Mid", 0.5f, 0.001f),                // 832
    row("Assign20 Max", 1.0f, 0.001f),                // 833
    row("Assign21 UI Src", 0.0f, 1.0f / 128.0f),      // 834
    row("Assign21 Dest", 0.0f, 1.0f / 734.0f),        // 835
    row("Assign21 Min", 0.0f, 0.001f),                // 836
    row("Assign21 Mid", 0.5f, 0.001f),                // 837
    row("Assign21 Max", 1.0f, 0.001f),                // 838
    row("Assign22 UI Src", 0.0f, 1.0f / 128.0f),      // 839
    row("Assign22 Dest", 0.0f, 1.0f / 734.0f),        // 840
    row("Assign22 Min", 0.0f, 0.001f),                // 841
    row("Assign22 Mid", 0.5f, 0.001f),                // 842
    row("Assign22 Max", 1.0f, 0.001f),                // 843
    row("Assign23 UI Src", 0.0f, 1.0f / 128.0f),      // 844
    row("Assign23 Dest", 0.0f, 1.0f / 734.0f),        // 845
    row("Assign23 Min", 0.0f, 0.001f),                // 846
    row("Assign23 Mid", 0.5f, 0.001f),                // 847
    row("Assign23 Max", 1.0f, 0.001f),                // 848
    row("Assign24 UI Src", 0.0f, 1.0f / 128.0f),      // 849
    row("Assign24 Dest", 0.0f, 1.0f / 734.0f),        // 850
    row("Assign24 Min", 0.0f, 0.001f),                // 851
    row("Assign24 Mid", 0.5f, 0.001f),                // 852
    row("Assign24 Max", 1.0f, 0.001f),                // 853
    row("Assign25 UI Src", 0.0f, 1.0f / 128.0f),      // 854
    row("Assign25 Dest", 0.0f, 1.0f / 734.0f),        // 855
    row("Assign25 Min", 0.0f, 0.001f),                // 856
    row("Assign25 Mid", 0.5f, 0.001f),                // 857
    row("Assign25 Max", 1.0f, 0.001f),                // 858
    row("Assign26 UI Src", 0.0f, 1.0f / 128.0f),      // 859
    row("Assign26 Dest", 0.0f, 1.0f / 734.0f),        // 860
    row("Assign26 Min", 0.0f, 0.001f),                // 861
    row("Assign26 Mid", 0.5f, 0.001f),                // 862
    row("Assign26 Max", 1.0f, 0.001f),                // 863
    row("Assign27 UI Src", 0.0f, 1.0f / 128.0f),      // 864
    row("Assign27 Dest", 0.0f, 1.0f / 734.0f),        // 865
    row("Assign27 Min", 0.0f, 0.001f),                // 866
    row("Assign27 Mid", 0.5f, 0.001f),                // 867
    row("Assign27 Max", 1.0f, 0.001f),                // 868
    row("Assign28 UI Src", 0.0f, 1.0f / 128.0f),      // 869
    row("Assign28 Dest", 0.0f, 1.0f / 734.0f),        // 870
    row("Assign28 Min", 0.0f, 0.001f),                // 871
    row("Assign28 Mid", 0.5f, 0.001f),                // 872
    row("Assign28 Max", 1.0f, 0.001f),                // 873
    row("Assign29 UI Src", 0.0f, 1.0f / 128.0f),      // 874
    row("Assign29 Dest", 0.0f, 1.0f / 734.0f),        // 875
    row("Assign29 Min", 0.0f, 0.001f),                // 876
    row("Assign29 Mid", 0.5f, 0.001f),                // 877
    row("Assign29 Max", 1.0f, 0.001f),                // 878
    row("Assign30 UI Src", 0.0f, 1.0f / 128.0f),      // 879
    row("Assign30 Dest", 0.0f, 1.0f / 734.0f),        // 880
    row("Assign30 Min", 0.0f, 0.001f),                // 881
    row("Assign30 Mid", 0.5f, 0.001f),                // 882
    row("Assign30 Max", 1.0f, 0.001f),                // 883
    row("Knob 1", 0.0f, 0.001f),                      // 884
    row("Knob 2", 0.0f, 0.001f),                      // 885
    row("Knob 3", 0.0f, 0.001f),                      // 886
    row("Knob 4", 0.0f, 0.001f),                      // 887
    row("Knob 5", 0.0f, 0.001f),                      // 888
    row("Knob 6", 0.0f, 0.001f),                      // 889
    row("Knob 7", 0.0f, 0.001f),                      // 890
    row("Knob 8", 0.0f, 0.001f),                      // 891
    row("Knob 9", 0.0f, 0.001f),                      // 892
    row("Knob 10", 0.0f, 0.001f),                     // 893
    row("Knob 11", 0.0f, 0.001f),                     // 894
    row("Knob 12", 0.0f, 0.001f),                     // 895
    row("Knob 13", 0.0f, 0.001f),                     // 896
    row("Knob 14", 0.0f, 0.001f),                     // 897
    row("Knob 15", 0.0f, 0.001f),                     // 898
}};

// Stops the build if a field is added, widened or padded so that the row size changes. It guards
// the total size alone: swapping two fields of equal size would still pass, so the order has to be
// watched by hand.
static_assert(sizeof(TundrelParameterDescriptor) == 32, "rows keep the 32-byte description layout");

} // namespace

// The one way into the table from other source files, since the array itself is in an unnamed
// namespace. The number of rows is part of the returned type, so callers see it at compile time,
// but operator[] does not check an index against it; GetDescriptor adds that check.
const std::array<TundrelParameterDescriptor, kTundrelParameterCount>& TundrelParameterTable() {
    // Returned by reference, so no call copies the 899 rows of 32 bytes, nearly 29 kB. The array
    // has static storage, which keeps the reference, and pointers to its rows, valid until the
    // program ends. It is constant data, so several threads may read it at once without a lock.
    return sm_parameterTable;
}

} // namespace vesk::bramel::plugin::va

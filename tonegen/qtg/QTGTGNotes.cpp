// QTGTG notes and voice allocation: note list, velocity layers, poly and mono (legato) modes, key-on,
// key-plus-damper and key-off triggers, hold key zone, damper, stealing and the shared voice count.
#include <algorithm>
#include <cmath>
#include <limits>

#include "tonegen/qtg/QTGTG.h"
#include "tonegen/qtg/QTGTables.h"

namespace vesk::bramel::plugin::QTG {

// Layer 0 (MS1) is the loudest: it plays from the highest of the bottom velocities down. The four bottom
// velocities (defaults 1, 30, 60, 90) are taken from the top, so with the defaults velocity 100 plays
// MS1, 70 MS2, 45 MS3 and 28 MS4.
int QTGTG::LayerOf_(int t, int v) const {
    // Bottom velocities sit three parameters apart, so the index runs backwards from the last
    // multisound's threshold. The loop stops before the lowest one: a velocity beneath that still
    // falls through to the last layer instead of finding none. The thresholds have to rise from
    // MS1 up for the first match to be the right one.
    for (int k = 0; k < kLayerCount - 1; ++k) {
        if (v >= Int_(t, TimbreParam::Ms1BottomVelo + 3 * (kLayerCount - 1 - k))) {
            return k;
        }
    }
    return kLayerCount - 1;
}

// Uses the same stride of three as the bottom velocities. A result of -1 means the layer has no
// multisound, and callers test for it before they take a voice.
int QTGTG::WaveSelect_(int t, int layer) const {
    return Int_(t, TimbreParam::Ms1WaveSelect + 3 * layer);
}

// Judged by layer 0 of timbre 1 alone; the other three layers are not looked at.
bool QTGTG::TimbreBInUse_() const {
    return WaveSelect_(1, 0) != -1;
}

// ---- notes ---------------------------------------------------------------------------------------

void QTGTG::NoteOn(int key, int velocity) {
    if (key < 0 || key > 127) {
        return;
    }
    // A note-on with velocity 0 is a note-off in MIDI, so it must leave before the key count goes
    // up.
    if (velocity <= 0) {
        NoteOff(key, true);
        return;
    }
    // Strikes are counted per key, because NoteOff ignores a key whose count is zero and
    // AllNoteOff repeats until the count is used up.
    ++keyOnCount_[static_cast<std::size_t>(key)];
    lastNote_ = key;
    velocity = std::max(velocity, kMinimumNoteOnVelocity);
    NoteManager(key, velocity);
    // NoteManager has already added this note, so a count of 1 means that no other note is down or
    // held by the damper. That makes it the start of a new phrase.
    if (activeNotes_.Count() == 1 && Int_(0, TimbreParam::MgKeySync) != 0) {
        mg_[0].tempoRestart = mg_[1].tempoRestart = true;
    }
    for (int t = 0; t < kTimbreCount; ++t) {
        // One serial per timbre and strike: the left and right voices share it, which lets
        // DeallocSound stop both halves of a stereo sound together.
        ++serialCounter_;
        const int control = Int_(t, TimbreParam::NoteOnControl);
        const bool sounds =
            control == kNoteOnKeyOn || (control == kNoteOnKeyDamper && damper_ == kDamperDown);
        // Key-off timbres stay silent here and get their voices in NoteOff. Key-plus-damper
        // timbres sound when the pedal is already down at the strike.
        if (!sounds) {
            continue;
        }
        const bool stereo = Int_(t, TimbreParam::MonoStereo) == 1;
        if (Poly_()) {
            // The key's earlier sound, still held by the damper, gives way to the new strike rather than
            // sounding on under it: a key struck four times under the pedal sounds once, not four times over.
            DeallocVoice(t, key, false, true);
            AllocVoice(t, key, velocity, stereo, 0, serialCounter_);
            if (stereo) {
                AllocVoice(t, key, velocity, stereo, 1, serialCounter_);
            }
        } else if (WaveSelect_(t, LayerOf_(t, velocity)) != -1) {
            AllocVoiceMono(t, key, velocity, stereo, 0, serialCounter_, false);
            if (stereo) {
                AllocVoiceMono(t, key, velocity, stereo, 1, serialCounter_, false);
            }
        }
    }
}

void QTGTG::NoteOff(int key, bool normal) {
    if (key < 0 || key > 127 || keyOnCount_[static_cast<std::size_t>(key)] <= 0) {
        return;
    }
    --keyOnCount_[static_cast<std::size_t>(key)];
    // The result is the velocity the key was struck with, or 0 while the damper holds the note. A
    // key-off timbre therefore sounds at the strike's velocity, and not at all for a key let go
    // under the pedal.
    const int d = NoteManager(key, 0);
    for (int t = 0; t < kTimbreCount; ++t) {
        ++serialCounter_;
        const bool stereo = Int_(t, TimbreParam::MonoStereo) == 1;
        const int control = Int_(t, TimbreParam::NoteOnControl);
        const int zone = Int_(t, TimbreParam::HoldKeyZone);
        // Key-off triggers and the hold key zone apply to played releases. AllNoteOff passes
        // false, so its releases start no new sound and also reach voices inside the zone.
        if (normal) {
            if (control == kNoteOnKeyOff) {
                if (d > 0) {
                    AllocVoice(t, key, d, stereo, 0, serialCounter_);
                    if (stereo) {
                        AllocVoice(t, key, d, stereo, 1, serialCounter_);
                    }
                }
                continue;
            }
            if (zone != -1 && key >= zone) {
                continue; // held key zone: released when its sample reaches the end or the loop
            }
        }
        if (Poly_()) {
            // A release that is not normal asks for an immediate stop, skipping the release stage.
            DeallocVoice(t, key, !normal);
            continue;
        }
        // Mono: fall back to the last note still held down, if any.
        NoteList::Node* last = nullptr;
        // The walk goes from the newest note back and skips those that only the damper holds. With
        // 60 and then 64 down, letting go of 64 finds 60, and the mono voice returns to 60 with
        // the velocity 60 was struck at.
        for (NoteList::Node* n = activeNotes_.Tail(); n != nullptr; n = n->prev) {
            if (n->value.held == 0) {
                last = n;
                break;
            }
        }
        if (last == nullptr) {
            DeallocVoice(t, key, !normal);
            continue;
        }
        const int k = last->value.key, e = last->value.velocity;
        if (!normal && k == lastNote_) {
            continue;
        }
        lastNote_ = k;
        if (WaveSelect_(t, LayerOf_(t, e)) != -1) {
            AllocVoiceMono(t, k, e, stereo, 0, serialCounter_, false);
            if (stereo) {
                AllocVoiceMono(t, k, e, stereo, 1, serialCounter_, false);
            }
        }
    }
}

// A positive velocity records a strike and is returned as is. Velocity 0 ends every entry of the
// key and returns the velocity of the newest one removed, or 0 if none was removed.
int QTGTG::NoteManager(int key, int velocity) {
    if (velocity > 0) {
        NoteList::Node* n = freeNotes_.Head();
        if (n != nullptr) {
            freeNotes_.Remove(n);
        } else {
            // With no free node left, the oldest note is forgotten to make room. Its voice is not
            // touched here; only the mono fallback loses sight of it.
            n = activeNotes_.Head();
            if (n == nullptr) {
                return velocity;
            }
            activeNotes_.Remove(n);
        }
        n->value = {key, velocity, 0};
        activeNotes_.PushBack(n);
        return velocity;
    }
    int result = 0;
    for (NoteList::Node* n = activeNotes_.Head(); n != nullptr;) {
        // The successor is read before the node moves, since PushBack relinks it into the other
        // list. The other loops that move nodes do the same.
        NoteList::Node* next = n->next;
        if (n->value.key == key) {
            if (damper_ == kDamperDown) {
                // Under the pedal the entry stays in the list but is marked, so that the mono
                // fallback does not take it for a key still down.
                n->value.held = 1;
            } else {
                result = n->value.velocity;
                activeNotes_.Remove(n);
                freeNotes_.PushBack(n);
            }
        }
        n = next;
    }
    return result;
}

// Does for the note list what HoldOff does for the voices: entries kept by the damper alone go
// back to the free list, and keys still down stay.
void QTGTG::HoldOffNoteManager() {
    for (NoteList::Node* n = activeNotes_.Head(); n != nullptr;) {
        NoteList::Node* next = n->next;
        if (n->value.held != 0) {
            activeNotes_.Remove(n);
            freeNotes_.PushBack(n);
        }
        n = next;
    }
}

// ---- voice allocation ----------------------------------------------------------------------------

void QTGTG::AllocVoice(int t, int key, int velocity, bool stereo, int right, int serial) {
    // A layer without a multisound starts no voice: it takes no lane and no unit of the shared count.
    if (voicesPerNote_ < 1 || WaveSelect_(t, LayerOf_(t, velocity)) == -1) {
        return;
    }
    // AllocOne has already put the node in the active list and taken a unit of the shared count.
    // The fields below must be filled before SetVoice, which reads all it needs from the node.
    VoiceList::Node* node = AllocOne(key, t, right);
    if (node == nullptr) {
        return;
    }
    VOICE_DATA& v = node->value;
    v.velocity = velocity;
    v.held = 0;
    v.timbre = t;
    v.stereo = stereo ? 1 : 0;
    v.right = static_cast<std::uint8_t>(right);
    v.serial = serial;
    v.key = key;
    v.panSpread = 0.0f;
    v.channelFlags = 1;
    SetVoice(node, true, -1);
}

// Single trigger reuses a running voice so that its envelopes carry on. A new voice is taken for
// multiple trigger, when forced, when nothing is active, or when timbre 1 is in use and fewer than
// two voices are active.
void QTGTG::AllocVoiceMono(int t, int key, int velocity, bool stereo, int right, int serial, bool forceNew) {
    const bool fresh = Int_(0, TimbreParam::TriggerMode) == kTriggerMultiple || forceNew ||
                       activeVoices_.Empty() || (TimbreBInUse_() && activeVoices_.Count() < 2);
    if (fresh) {
        AllocVoice(t, key, velocity, stereo, right, serial);
        return;
    }
    // The voice is picked by its place in the active list, not by its timbre field: timbre 1 takes
    // the second one if there is one. This leans on AllocOne appending voices in the order NoteOn
    // visits the timbres.
    VoiceList::Node* node = activeVoices_.Head();
    if (t == 1 && node->next != nullptr) {
        node = node->next;
    }
    VOICE_DATA& v = node->value;
    v.velocity = velocity;
    v.key = key;
    v.timbre = t;
    v.stereo = stereo ? 1 : 0;
    v.right = static_cast<std::uint8_t>(right);
    v.serial = serial;
    v.held = 0;
    // Passing false for start keeps the lane running: it gets a new pitch and velocity, but no new
    // attack.
    SetVoice(node, false, -1);
}

QTGTG::VoiceList::Node* QTGTG::AllocOne(int key, int t, int right) {
    const int n = activeLanes_;
    if (n <= 0) {
        return nullptr;
    }
    // Duplicates of this key, timbre and channel: the quietest of two or more goes.
    int counted = 0;
    float lowest = 0.0f;
    VoiceList::Node* quietest = nullptr;
    for (VoiceList::Node* a = activeVoices_.Head(); a != nullptr; a = a->next) {
        const VOICE_DATA& v = a->value;
        if (v.key != key || v.timbre != t || v.right != right) {
            continue;
        }
        const int lane = v.voice;
        const float level = Block_(lane).follower[lane % kLanesPerGroup];
        if (counted == 0 || level < lowest) {
            lowest = level;
            quietest = a;
            ++counted;
        }
    }
    if (counted >= 2) {
        DeallocSound(quietest->value.serial);
    }
    // Steal the quietest voice when no free lane is left.
    bool freeLane = false;
    // The free list may contain lanes at or above the active limit, so a non-empty list is not
    // proof enough.
    for (VoiceList::Node* f = freeVoices_.Head(); f != nullptr; f = f->next) {
        if (f->value.voice < n) {
            freeLane = true;
            break;
        }
    }
    if (!freeLane) {
        // Levels are compared with this starting bound, so a voice whose follower is at 10 or more
        // is not picked. If none qualifies, the note gets no voice.
        float bound = 10.0f;
        VoiceList::Node* victim = nullptr;
        for (VoiceList::Node* a = activeVoices_.Head(); a != nullptr; a = a->next) {
            const int lane = a->value.voice;
            if (lane >= n) {
                continue;
            }
            const float level = Block_(lane).follower[lane % kLanesPerGroup];
            if (level < bound) {
                bound = level;
                victim = a;
            }
        }
        if (victim == nullptr) {
            return nullptr;
        }
        // Stealing goes by serial, so a stereo partner is freed too. The lanes get a quick stop
        // and may still sound, which is why the choice below first looks for a silent one.
        DeallocSound(victim->value.serial);
    }
    // The lowest silent lane, else the first free one (cut short with a quick stop).
    VoiceList::Node* chosen = nullptr;
    for (VoiceList::Node* f = freeVoices_.Head(); f != nullptr; f = f->next) {
        const int lane = f->value.voice;
        if (lane >= n) {
            continue;
        }
        const bool sounding = (Block_(lane).mask >> (lane % kLanesPerGroup) & 1u) != 0;
        if (!sounding && (chosen == nullptr || lane < chosen->value.voice)) {
            chosen = f;
        }
    }
    if (chosen == nullptr) {
        // Lanes are freed to the back of the list, so the first match is the one that has been
        // free the longest and is likely to have faded furthest.
        for (VoiceList::Node* f = freeVoices_.Head(); f != nullptr; f = f->next) {
            if (f->value.voice < n) {
                chosen = f;
                break;
            }
        }
        if (chosen == nullptr) {
            return nullptr;
        }
        // The lane does not fall silent at once. SetVoice will find its envelope busy and park the
        // new note there.
        QuickStop_(chosen->value.voice);
    }
    freeVoices_.Remove(chosen);
    activeVoices_.PushBack(chosen);
    // The flag, the list and the shared count change together here and in MoveToFree_. Moving a
    // node elsewhere without the other two would let DeallocOne free it twice or leave the count
    // wrong.
    voiceInActive_[chosen->value.voice] = 1;
    voiceCounter_->Allocate(1);
    return chosen;
}

// Free means that no note owns the lane, not that it is silent: a released voice moves here at
// once while its envelope is still fading.
void QTGTG::MoveToFree_(VoiceList::Node* node) {
    activeVoices_.Remove(node);
    freeVoices_.PushBack(node);
    voiceInActive_[node->value.voice] = 0;
    voiceCounter_->Release(1);
}

// Starts the short fade and leaves the node in its list, so callers move it themselves. A lane
// that is silent or idle is left alone.
void QTGTG::QuickStop_(int lane) {
    VOICE_PARAM& b = Block_(lane);
    const int l = lane % kLanesPerGroup;
    if ((b.mask >> l & 1u) == 0 || b.ampEgState[l] == kEgIdle) {
        return;
    }
    b.ampEgState[l] = kEgQuickStop;
    b.gate[l] = 0;
    b.follower[l] = 1.0f;
}

// Cuts the lane with no fade and leaves it idle, so that SetVoice can start it directly instead of
// parking a note.
void QTGTG::StopLaneNow_(int lane) {
    RestLaneFilter_(lane);
    VOICE_PARAM& b = Block_(lane);
    const int l = lane % kLanesPerGroup;
    b.filterEgState[l] = b.ampEgState[l] = kEgIdle;
    b.gainTarget[l] = 0.0f;
    b.mask &= ~(1u << l);
    // The source needs the slot and the handle to stop playback, so this comes before the handle
    // is cleared. Smaller values are not playing handles and are not passed on.
    if (b.handle[l] >= QTGSampleSource::kFirstHandle) {
        source_->StopVoice(b.slot[l], b.handle[l]);
    }
    b.handle[l] = 0;
    ForgetZone_(b, l);
    b.runCount[l] = 0;
    b.position[l] = 0;
}

// A negative key matches every key of the timbre. Voices whose envelope is already idle are simply
// moved to the free list.
void QTGTG::DeallocVoice(int t, int key, bool immediate, bool evenUnderDamper) {
    for (VoiceList::Node* a = activeVoices_.Head(); a != nullptr;) {
        VoiceList::Node* next = a->next;
        VOICE_DATA& v = a->value;
        if (v.timbre == t && (key < 0 || v.key == key)) {
            // The damper wins even over an immediate stop: the voice is only marked as held and
            // stays active until HoldOff, unless the caller overrides the pedal as a repeated
            // strike does.
            if (damper_ == kDamperDown && !evenUnderDamper) {
                v.held = 1;
            } else {
                VOICE_PARAM& b = Block_(v.voice);
                const int l = v.voice % kLanesPerGroup;
                if (b.ampEgState[l] != kEgIdle) {
                    b.gate[l] = 0;
                    if (immediate) {
                        StopLaneNow_(v.voice);
                    } else {
                        b.filterEgState[l] = b.ampEgState[l] = kEgRelease;
                    }
                }
                MoveToFree_(a);
            }
        }
        a = next;
    }
}

void QTGTG::DeallocSound(int serial) {
    for (VoiceList::Node* a = activeVoices_.Head(); a != nullptr;) {
        VoiceList::Node* next = a->next;
        if (a->value.serial == serial) {
            QuickStop_(a->value.voice);
            MoveToFree_(a);
        }
        a = next;
    }
}

// Frees a single lane, leaving a stereo partner alone. The flag check keeps a lane that is already
// free from being moved again and from giving back a second unit.
void QTGTG::DeallocOne(int lane) {
    if (lane < 0 || lane >= activeLanes_ || voiceInActive_[lane] == 0) {
        return;
    }
    QuickStop_(lane);
    MoveToFree_(&voiceNodes_[lane]);
}

void QTGTG::HoldOff() {
    for (VoiceList::Node* a = activeVoices_.Head(); a != nullptr;) {
        VoiceList::Node* next = a->next;
        VOICE_DATA& v = a->value;
        VOICE_PARAM& b = Block_(v.voice);
        const int l = v.voice % kLanesPerGroup;
        const bool held = v.held != 0;
        // Key-plus-damper voices are released with the pedal even if their key is still down.
        // Those not marked as held stay in the active list, where the key's own NoteOff can still
        // find them.
        if (held || Int_(v.timbre, TimbreParam::NoteOnControl) == kNoteOnKeyDamper) {
            // Relies on the order of the envelope states: those numbered below kEgRelease are
            // still sustaining. Later ones, such as a release under way, are not set back to the
            // start of release.
            if (b.ampEgState[l] != kEgIdle && b.ampEgState[l] < kEgRelease) {
                b.gate[l] = 0;
                b.filterEgState[l] = b.ampEgState[l] = kEgRelease;
            }
        }
        if (held) {
            MoveToFree_(a);
        }
        a = next;
    }
}

void QTGTG::AllNoteOff() {
    for (int key = 0; key < 128; ++key) {
        // Each call lowers the key's count by one, so the loop ends after as many calls as there
        // were unmatched strikes.
        while (keyOnCount_[static_cast<std::size_t>(key)] > 0) {
            NoteOff(key, false);
        }
    }
}

void QTGTG::AllSoundOff() {
    StopAllSound_(true);
}

// AllNoteOff may only mark voices as held when the pedal is down, so HoldOff follows to release
// them. The lists and lanes are then rebuilt from scratch. Passing false leaves the common
// modulators running at their present phase.
void QTGTG::StopAllSound_(bool resetModulators) {
    for (NoteList::Node* n = activeNotes_.Head(); n != nullptr;) {
        NoteList::Node* next = n->next;
        if (n->value.held != 0) {
            activeNotes_.Remove(n);
            freeNotes_.PushBack(n);
        }
        n = next;
    }
    AllNoteOff();
    HoldOff();
    for (int lane = 0; lane < activeLanes_; ++lane) {
        QuickStop_(lane);
    }
    // Both resets belong together: SetupVoices_ makes every lane idle, and voices left in the
    // active list would go on holding units of the shared count for silent lanes.
    ResetVoiceList();
    SetupVoices_();
    if (resetModulators) {
        ResetCommonModulators_();
    }
}

void QTGTG::ResetAllControllers() {
    AllSoundOff();
    ResetMIDIEvents();
}

void QTGTG::ResetMIDIEvents() {
    keyPressure_.fill(0);
    keyPressureFloat_.fill(0.0f);
    channelPressure_ = 0;
    channelPressureFloat_ = 0.0f;
    modWheel_ = 0;
    modWheelFloat_ = 0.0f;
    damper_ = 0;
    bend_ = 0;
    bendFloat_ = 0.0f;
    for (float& v : virtualPatch_) {
        v = 0.0f;
    }
    bendRangeByte_ = 2;
    rpnMode_ = false;
    // 127/127 is MIDI's null RPN: no parameter is selected.
    rpnMsb_ = rpnLsb_ = 127;
}

void QTGTG::ResetVoiceList() {
    // Every voice dropped here gives its unit back to the shared counter.
    if (voiceCounter_ != nullptr && !activeVoices_.Empty()) {
        voiceCounter_->Release(static_cast<std::uint32_t>(activeVoices_.Count()));
    }
    // The lists are emptied before the links of the nodes are cleared below, because the same
    // nodes are then threaded into the free lists.
    activeVoices_.Clear();
    freeVoices_.Clear();
    activeNotes_.Clear();
    freeNotes_.Clear();
    const int lanes = groupCapacity_ * kLanesPerGroup;
    for (int v = 0; v < lanes; ++v) {
        voiceNodes_[v].prev = voiceNodes_[v].next = nullptr;
        voiceNodes_[v].value.key = -1;
        voiceInActive_[v] = 0;
    }
    // Every lane of the capacity was reset above, but only those below the active limit can be
    // handed out.
    for (int v = 0; v < activeLanes_; ++v) {
        freeVoices_.PushBack(&voiceNodes_[v]);
    }
    for (int v = 0; v < capacity_; ++v) {
        noteNodes_[v].value = {-1, 0, 0};
        freeNotes_.PushBack(&noteNodes_[v]);
    }
    // With the counts at zero, a late note-off for a key struck before the reset is ignored by
    // NoteOff.
    keyOnCount_.fill(0);
    lastNote_ = 60;
    lastVelocity_ = 100;
}

void QTGTG::Setup() {
    SetupVoices_();
    ResetCommonModulators_();
}

void QTGTG::SetupVoices_() {
    for (int g = 0; g < groupCapacity_; ++g) {
        VOICE_PARAM& b = voiceParams_[g];
        for (int l = 0; l < kLanesPerGroup; ++l) {
            // Playback must be stopped before the assignment below wipes the handles, as nothing
            // here could name those voices to the source afterwards.
            if (b.handle[l] >= QTGSampleSource::kFirstHandle) {
                source_->StopVoice(b.slot[l], b.handle[l]);
            }
        }
        b = VOICE_PARAM();
        for (int l = 0; l < kLanesPerGroup; ++l) {
            b.filterEgState[l] = b.ampEgState[l] = kEgIdle;
            b.freq[l] = b.freqTarget[l] = kFilterStartCoefficient;
            b.input[l] = b.inputTarget[l] = filterInputStart_;
            for (int t = 0; t < kTimbreCount; ++t) {
                b.mgPhase[t][l] = -1.0f;
                b.mgRandom[t][l] = kMgRandomSeed;
                b.mgNewCycle[t][l] = true;
            }
        }
    }
    source_->InvalidateVoices();
    serialCounter_ = 0;
}

void QTGTG::ResetCommonModulators_() {
    commonControlAccumulator_ = 0;
    for (QTGCommonMG& m : mg_) {
        m.newCycle = true;
        m.random = kMgRandomSeed;
        m.phase = -1.0f;
    }
}

// ---- starting a lane -----------------------------------------------------------------------------

float QTGTG::VelocityAmpFirst_(int t, int u) const {
    const float s = static_cast<float>(Int_(t, TimbreParam::AmpVelSens));
    const float uf = static_cast<float>(u);
    float a;
    // Sensitivities from 64 up bend from a nearly straight line towards a square. At 127, b is 0
    // and a is w squared, so velocity 64 gives 0.254 and index 64.
    if (s / 127.0f > 0.5f) {
        const float b = 2.0f - s / 63.5f;
        const float w = uf / 127.0f - (uf / 127.0f) * b / 8.0f + b / 8.0f;
        a = (s / 63.5f * w - w + b) * w;
    } else {
        // A straight line: sensitivity 63 with velocity 64 gives 1 - 31.25 * 0.01378 = 0.569,
        // which is index 145.
        a = 1.0f + (s / 127.0f * uf - s) * 0.0137795275f;
    }
    const int i = std::clamp(static_cast<int>(a * 255.0f), 0, 255);
    return tables_->veloToAmpTbl_[static_cast<std::size_t>(i)];
}

// Integer counterpart of VelocityAmpFirst_, used when StartLane_ is called with restart set. The
// two round differently, so they are not interchangeable.
float QTGTG::VelocityAmpSecond_(int t, int u) const {
    const int s = Int_(t, TimbreParam::AmpVelSens);
    const int s2 = s > 64 ? 99 : (static_cast<int>(static_cast<float>(s) * 1.546875f) * 32769) >> 15;
    // 667 * 127 is 84709, so full velocity gives 0 and index 255. With sensitivity 64 (s2 = 99),
    // velocity 64 gives -127 and index 128, and velocity 0 gives -256, which the next line limits
    // to -255.
    const int l = (s2 * (u * 667 - 84709)) >> 15;
    int i = 255 + std::max(std::min(l, 0), -255);
    if (s >= 65 && s <= 127) {
        const float x = static_cast<float>(i) / 255.0f;
        // Above 64 the line is blended towards its square, from q = 0 at 65 to q = 1 at 127. At
        // 127, index 128 becomes x = 0.502, squared 0.252, index 64.
        const float q = static_cast<float>(s - 65) / 62.0f;
        i = std::clamp(static_cast<int>((q * (x * x - x) + x) * 255.0f), 0, 255);
    }
    return tables_->veloToAmpTbl_[static_cast<std::size_t>(i)];
}

// Returns an offset in semitones, which StartLane_ adds to the key number.
float QTGTG::ScaleOffset_(int key) {
    const int type = global_[GlobalParam::ScaleType].value;
    const QTGTables& tables = *tables_;
    if (type == kScaleEqualRandom) {
        // A 16-bit shift register takes one step per call. A state of zero would feed back zeros
        // for good, so the seed must not be zero.
        const std::uint32_t r = scaleRandom_;
        scaleRandom_ =
            static_cast<std::uint16_t>(((r << 1) | (((r >> 15) ^ r ^ (r >> 2) ^ (r >> 11)) & 1u)) & 0xFFFFu);
        // Seven bits become a signed value from -64 to 63.
        const int f7 = static_cast<int>((r >> 8) & 0x7Fu);
        const int f = f7 >= 64 ? f7 - 128 : f7;
        const int g = (f * 256) | (f & 255);
        // Bit 14 is the sign of f. The high byte ends up as the absolute value of f, so the
        // product below is a square that keeps its sign.
        const int tv = (r & 0x4000u) == 0 ? g : ((f & 255) | ((256 - g) & ~255));
        const int b = static_cast<std::int16_t>(static_cast<std::uint16_t>(tv)) >> 8;
        // The result runs from -16 (f = -64: -4096 >> 8) to 15 (f = 63: 3969 >> 8), or about -0.16
        // to 0.15 semitones. Squaring keeps most offsets close to zero.
        const int d = static_cast<std::int8_t>(static_cast<std::uint8_t>(((f * b) >> 8) & 0xFF));
        return static_cast<float>(d) * 0.01010101f;
    }
    // The second modulo deals with keys below the scale's root: key 2 with root 5 gives -3, then
    // 9.
    const int degree = (((key - global_[GlobalParam::ScaleKey].value) % 12) + 12) % 12;
    if (type == kScalePureMajor) {
        return tables.pureMajor_[static_cast<std::size_t>(degree)];
    }
    if (type == kScalePureMinor) {
        return tables.pureMinor_[static_cast<std::size_t>(degree)];
    }
    if (type >= kScaleUserFirst && type < kScaleUserFirst + kUserScaleCount) {
        // User scales are indexed by the note name itself, so the scale key does not shift them.
        return userScale_[type - kScaleUserFirst][key % 12];
    }
    return 0.0f;
}

void QTGTG::SetVoice(VoiceList::Node* node, bool start, int parts) {
    const VOICE_DATA& v = node->value;
    if (start) {
        lastVelocity_ = v.velocity;
    }
    // A legato change keeps the layer of the last started note: a phrase begun at 100 stays on its
    // multisound even if the next key comes at 45. The new velocity still sets the amplitude.
    const int layer = LayerOf_(v.timbre, start ? v.velocity : lastVelocity_);
    // Eight slots per timbre, two per layer: timbre 1, layer 2, right channel is 8 + 4 + 1 = 13.
    const int slot = v.timbre * 8 + layer * 2 + v.right;
    if (WaveSelect_(v.timbre, layer) == -1) {
        return;
    }
    const int lane = v.voice;
    VOICE_PARAM& b = Block_(lane);
    const int l = lane % kLanesPerGroup;
    if (start && b.ampEgState[l] != kEgIdle) {
        // The lane still sounds: park the note until it has fallen silent.
        QTGParkedNote& p = b.parked[l];
        // If a note is already waiting, partial requests are merged; a full request (-1) replaces
        // them. The other fields take the newest values, so the last note asked for wins.
        p.parts = (parts == -1 || b.ampEgState[l] != kEgStopRestart) ? parts : (p.parts | parts);
        p.key = v.key;
        p.timbre = v.timbre;
        p.velocity = v.velocity;
        p.channelFlags = v.channelFlags;
        p.panSpread = v.panSpread;
        p.slot = slot;
        p.stereo = v.stereo;
        p.right = v.right;
        p.layer = layer;
        b.ampEgState[l] = kEgStopRestart;
        return;
    }
    StartLane_(lane, v.key, v.timbre, v.velocity, v.channelFlags, v.panSpread, slot, v.stereo, v.right, layer,
               start, false);
}

void QTGTG::StartLane_(int lane, int key, int t, int u, int channelFlags, float panSpread, int slot,
                       int stereo, int right, int layer, bool start, bool restart) {
    VOICE_PARAM& b = Block_(lane);
    const int l = lane % kLanesPerGroup;
    // This bit marks the lane as sounding. AllocOne avoids such lanes when it can, and QuickStop_
    // does nothing without it.
    b.mask |= 1u << l;
    b.gate[l] = 1;
    b.key[l] = key;
    b.velocity[l] = u;
    b.channelFlags[l] = channelFlags;
    b.panSpread[l] = panSpread;
    b.timbre[l] = t;
    b.slot[l] = slot;
    b.stereo[l] = stereo;
    b.rightChannel[l] = right;
    b.layer[l] = layer;
    b.velocityAmp[l] = restart ? VelocityAmpSecond_(t, u) : VelocityAmpFirst_(t, u);
    b.rateVersion[l] = 0; // the key or the timbre may be new
    // NaN compares unequal to every number, itself included, so an equality test against these
    // remembered values cannot succeed until they are set again.
    b.incBeforeLoopFrom[l] = b.incInLoopFrom[l] = std::numeric_limits<float>::quiet_NaN();
    ForgetZone_(b, l); // the slot may be another
    modVelocitySource_[lane] = static_cast<float>(u) / 128.0f;
    // Velocity 64 is the centre: it gives 0 here and 0.5 in the line above, while 127 gives 0.984
    // and 0.992.
    modVelocityBipolar_[lane] = static_cast<float>(u - 64) / 64.0f;
    b.notePitch[l] = static_cast<float>(key) + ScaleOffset_(key);
    b.startFlag[l] = -1;
    // Legato ends here: envelopes, filter state and modulation phases are left as they are, so the
    // sound moves on without a click or a new attack.
    if (!start) {
        UpdateMG1(lane);
        UpdateMG2(lane);
        UpdateVoice(lane);
        return;
    }
    SetOsc1PcmPitch(key, lane);
    const VoiceList::Node* first = activeVoices_.Head();
    // AllocOne appends the node before SetVoice runs, so the new lane is the head when nothing
    // else was active. It then takes its phase from the common modulators, restarted first if key
    // sync is on.
    if (first != nullptr && first->value.voice == lane) {
        for (int m = 0; m < kTimbreCount; ++m) {
            if (Int_(m, TimbreParam::MgKeySync) != 0) {
                RestartCommonMG_(m);
            }
            b.mgPhase[m][l] = mg_[m].phase;
            b.mgNewCycle[m][l] = true;
        }
    } else if (first != nullptr) {
        // Later voices copy the modulation state of the oldest active one, so all of them move in
        // step.
        const VOICE_PARAM& fb = Block_(first->value.voice);
        const int fl = first->value.voice % kLanesPerGroup;
        for (int m = 0; m < kTimbreCount; ++m) {
            b.mgPhase[m][l] = fb.mgPhase[m][fl];
            b.mgOutput[m][l] = fb.mgOutput[m][fl];
            b.mgRandom[m][l] = fb.mgRandom[m][fl];
            b.mgNewCycle[m][l] = fb.mgNewCycle[m][fl];
        }
    }
    b.freq[l] = kFilterStartCoefficient;
    b.input[l] = filterInputStart_;
    // The filter's memory is cleared so that nothing of the lane's previous sound leaks into the
    // new attack.
    b.band[l] = b.low[l] = 0.0f;
    b.filterEgState[l] = b.ampEgState[l] = kEgAttack;
    b.filterEgLevel[l] = b.ampEgLevel[l] = 0.0f;
    b.filterEgHold[l] = b.ampEgHold[l] = 0;
    b.controlAccumulator[l] = sampleRateInt_;
    b.follower[l] = 1.0f;
    UpdateMG1(lane);
    UpdateMG2(lane);
    UpdateVoice(lane);
}

} // namespace vesk::bramel::plugin::QTG

// Keeps the render thread away from one plug-in instance's macro controls, curves and banks while the
// developer screens change them in place: the audio output is stopped around each edit (stop waits for
// the block in progress) and started again afterwards when it ran before. Pauses nest; only the
// outermost one stops and starts the output. Main thread only.
#pragma once

#include <cstddef>
#include <memory>

namespace vesk::morv {

class AudioIO;

class MacroEditGate {
public:
    // `output` renders the instance (not owned; null: nothing renders it, edits need no pause).
    explicit MacroEditGate(AudioIO* output = nullptr);
    MacroEditGate(const MacroEditGate&) = delete;
    MacroEditGate& operator=(const MacroEditGate&) = delete;

    // The audio output stays stopped while a Pause lives.
    class Pause {
    public:
        explicit Pause(MacroEditGate* gate);
        ~Pause();
        Pause(Pause&& other) noexcept;
        Pause(const Pause&) = delete;
        Pause& operator=(const Pause&) = delete;
        Pause& operator=(Pause&&) = delete;

    private:
        MacroEditGate* gate_;
    };
    [[nodiscard]] Pause pause() { return Pause(this); }

    // How many times an edit found the output running and stopped it.
    std::size_t stopCount() const { return stops_; }
    AudioIO* output() const { return output_; }

    // A gate over nothing, for screens whose instance nothing renders.
    static std::shared_ptr<MacroEditGate> none() { return std::make_shared<MacroEditGate>(nullptr); }

private:
    void enter_();
    void leave_();

    AudioIO* output_;
    int depth_ = 0;
    bool restart_ = false;
    std::size_t stops_ = 0;
};

} // namespace vesk::morv

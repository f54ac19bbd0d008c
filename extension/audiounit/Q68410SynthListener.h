// What the program layer tells its owner (the render kernel): a program has been loaded or a state
// restored. Called on the thread that did it (the layer's load thread, or the state's thread).
#pragma once

class Q68410SynthListener {
public:
    virtual ~Q68410SynthListener() = default;
    virtual void synthDidProgramChange() = 0;
};

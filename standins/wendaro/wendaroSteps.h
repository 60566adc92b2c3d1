// wendaroSteps_t: the steps of one answer, held in place. An answer takes
// one step, or a few when a scripted fault splits, delays or closes it;
// every client message gets one, so the list costs no allocation of its
// own. It holds every step an answer can be built from at once: a pause
// before the reply, the reply in two sends with a pause between, a close
// after it, and the client's request to close the program. Counting what
// one fault does today instead would leave no room for a step added later,
// and push_back throws std::length_error (on a connection thread) when it
// is full.
#pragma once
#include "standins/wendaro/wendaroStep.h"

#include <array>
#include <cstddef>
#include <initializer_list>

class wendaroSteps_t {
public:
    // Pause, send, pause, send, close, request to close.
    static constexpr std::size_t capacity = 6;

    wendaroSteps_t() = default;
    wendaroSteps_t(std::initializer_list<wendaroStep_t> steps);

    void push_back(wendaroStep_t step);

    std::size_t size() const { return count_; }
    bool empty() const { return count_ == 0; }
    const wendaroStep_t& operator[](std::size_t i) const { return steps_[i]; }
    const wendaroStep_t* begin() const { return steps_.data(); }
    const wendaroStep_t* end() const { return steps_.data() + count_; }

private:
    std::array<wendaroStep_t, capacity> steps_;
    std::size_t count_ = 0;
};

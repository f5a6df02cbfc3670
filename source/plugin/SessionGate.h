#pragma once

#include <functional>
#include <memory>
#include <mutex>

namespace plinkton
{
// The one door through which the session's background work comes back to the message thread.
// Every continuation that a pool job posts (a finished generation, a built world, a decoded atlas,
// a rendered loop) goes through the gate's poster: it runs on the message thread under the gate's
// lock, and only while the gate is open.
//
// Closing the gate takes the lock, so it waits for a continuation that is running and guarantees
// that none runs afterwards, whichever thread closes it. That is what lets the session be destroyed
// on a thread that is not the message thread while the message thread is busy with continuations:
// the session closes its gate first, then stops its pools with no lock held, then lets its members
// go. Nothing run under the gate may wait for another thread or run a message loop of its own.
//
// Continuations reach the gate through a weak pointer, so one still queued when the gate itself
// is gone does nothing.
class SessionGate
{
public:
    // Runs a function on the message thread later; called from any thread.
    using Poster = std::function<void (std::function<void()>)>;

    // Posts through `post`; without one, through juce::MessageManager::callAsync (which drops the
    // function when the message manager is gone).
    explicit SessionGate (Poster post = {});

    // Closes the gate.
    ~SessionGate();

    SessionGate (const SessionGate&) = delete;
    SessionGate& operator= (const SessionGate&) = delete;

    // A poster whose functions run under the gate while it is open and are dropped once it is
    // closed. It may outlive the gate.
    Poster poster() const;

    // Waits for a continuation that runs under the gate, then keeps every later one from running.
    void close();

    // Not from a continuation that runs under the gate.
    bool isOpen() const;

private:
    struct Block
    {
        std::mutex mutex;
        bool open = true;
    };

    std::shared_ptr<Block> block = std::make_shared<Block>();
    Poster post;
};
} // namespace plinkton

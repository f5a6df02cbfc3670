/*
 * Passes continuations posted by background work to the message thread and runs each only while
 * the gate is open; every posted call takes the shared block's mutex, so close() waits for a
 * continuation that is running and the later ones are dropped.
 */
#include "plugin/SessionGate.h"

#include <juce_events/juce_events.h>

#include <utility>

namespace plinkton
{
SessionGate::SessionGate (Poster postToUse)
    : post (postToUse ? std::move (postToUse) : Poster ([] (std::function<void()> f) { juce::MessageManager::callAsync (std::move (f)); }))
{
}

SessionGate::~SessionGate()
{
    close();
}

SessionGate::Poster SessionGate::poster() const
{
    return [weak = std::weak_ptr<Block> (block), post = post] (std::function<void()> continuation)
    {
        post ([weak, continuation = std::move (continuation)]
        {
            // Once the block is gone, the continuation is dropped unrun.
            const auto gate = weak.lock();

            if (gate == nullptr)
                return;

            // The lock is held across the continuation, so close() cannot finish while it runs.
            const std::lock_guard<std::mutex> lock (gate->mutex);

            if (gate->open)
                continuation();
        });
    };
}

void SessionGate::close()
{
    const std::lock_guard<std::mutex> lock (block->mutex);
    block->open = false;
}

bool SessionGate::isOpen() const
{
    const std::lock_guard<std::mutex> lock (block->mutex);
    return block->open;
}
} // namespace plinkton

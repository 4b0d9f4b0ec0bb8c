#pragma once

#include <memory>

namespace Marlovex {

// Lets go of large objects on a thread of its own: freeing the index of millions of memory
// entries takes a quarter of a second that the caller, often the GUI thread, should not wait.
class BackgroundRelease
{
public:
    // The object is destroyed off the calling thread once no one else holds it; on the caller's
    // thread when no thread could be started.
    static void hand(std::shared_ptr<void> held);
};

} // namespace Marlovex

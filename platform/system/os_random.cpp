#include "os_random.h"

#include <sys/random.h>

#include <cerrno>
#include <stdexcept>

namespace tellaro {

void OsRandom::fill(std::span<uint8_t> bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = getrandom(bytes.data() + done, bytes.size() - done, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            // Without a random source no challenge can be made safely.
            throw std::runtime_error("the system random source failed");
        }
        done += static_cast<std::size_t>(n);
    }
}

} // namespace tellaro

#pragma once
// Runs a scope as the user "nobody" when the test runs as root, so that folder permissions hold
// (root writes into any folder) and a test of a write-protected folder runs as root too.
// seteuid acts for every thread of the process; the destructor takes root back.

#include <unistd.h>

namespace kelvo_test {

class AsUnprivileged {
public:
    static constexpr uid_t kNobody = 65534;
    AsUnprivileged() {
        if (::geteuid() == 0) switched_ = ::seteuid(kNobody) == 0;
    }
    ~AsUnprivileged() {
        if (switched_) (void)::seteuid(0);
    }
    AsUnprivileged(const AsUnprivileged&) = delete;
    AsUnprivileged& operator=(const AsUnprivileged&) = delete;

private:
    bool switched_ = false;
};

}  // namespace kelvo_test

#pragma once
// Errors are values: a message plus the context texts wrapped around it on the way up
// ("parsing {}", "reading {}"). Commands print the chain outermost first, joined by ": ".

#include <expected>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/format.h>

namespace util {

class Error {
public:
    Error() = default;
    explicit Error(std::string message) { chain_.push_back(std::move(message)); }

    // The error of a failed system call, worded by the system ("No such file or directory").
    static Error from_errno(int err);
    static Error from_errno(int err, std::string_view context);

    // Wraps the error in an outer context; the outer text comes first in the chain.
    Error& context(std::string outer) &
    {
        chain_.insert(chain_.begin(), std::move(outer));
        return *this;
    }
    Error&& context(std::string outer) &&
    {
        chain_.insert(chain_.begin(), std::move(outer));
        return std::move(*this);
    }

    // The outermost text alone.
    const std::string& message() const;
    // The innermost text: what actually went wrong.
    const std::string& root_cause() const;
    // Outermost first.
    const std::vector<std::string>& chain() const { return chain_; }
    // The whole chain joined by ": ", as commands and job events show it.
    std::string to_string() const;
    // A write that failed for want of room: the disk or the user's quota is full, or the file
    // would be larger than the file system allows.
    bool is_disk_full() const;

private:
    std::vector<std::string> chain_;
};

template <class T>
using Result = std::expected<T, Error>;
using Status = std::expected<void, Error>;

inline std::unexpected<Error> fail(std::string message) { return std::unexpected(Error(std::move(message))); }

template <class... Args>
std::unexpected<Error> failf(fmt::format_string<Args...> format, Args&&... args)
{
    return std::unexpected(Error(fmt::format(format, std::forward<Args>(args)...)));
}

inline std::unexpected<Error> fail_errno(int err) { return std::unexpected(Error::from_errno(err)); }

// Adds a context text to a failed result and passes a good one through.
template <class T>
Result<T> with_context(Result<T>&& result, std::string_view outer)
{
    if (!result) result.error().context(std::string(outer));
    return std::move(result);
}

} // namespace util

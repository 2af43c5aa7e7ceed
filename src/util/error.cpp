#include "util/error.hpp"

#include <cerrno>
#include <cstring>

namespace util {

Error Error::from_errno(int err)
{
    char buffer[256];
    // GNU strerror_r returns the text, which may or may not live in the buffer.
    const char* text = strerror_r(err, buffer, sizeof buffer);
    return Error(fmt::format("{} (os error {})", text, err));
}

Error Error::from_errno(int err, std::string_view context)
{
    return from_errno(err).context(std::string(context));
}

const std::string& Error::message() const
{
    static const std::string empty;
    return chain_.empty() ? empty : chain_.front();
}

const std::string& Error::root_cause() const
{
    static const std::string empty;
    return chain_.empty() ? empty : chain_.back();
}

std::string Error::to_string() const
{
    std::string out;
    for (const auto& part : chain_) {
        if (!out.empty()) out += ": ";
        out += part;
    }
    return out;
}

bool Error::is_disk_full() const
{
    // The system's wording, possibly followed by the error number.
    const std::string& cause = root_cause();
    for (int err : {ENOSPC, EDQUOT, EFBIG})
        if (cause.starts_with(std::strerror(err))) return true;
    return false;
}

} // namespace util

#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// The plain HTTP that asking a sensor program's local web server for its readings takes.
namespace corvatine {

/// The most of a reply that is read: a sensor tree is tens of kilobytes.
inline constexpr std::size_t kMaxHttpReply = 4 * 1024 * 1024;

/// A GET of `path` from the server on 127.0.0.1 at `port`, the connection closed after it.
std::string HttpGetRequest(int port, std::string_view path);

/// The body of a whole HTTP/1.x reply of status 200, its chunks joined when it came in
/// chunks; nothing for any other status (a redirect is not followed), a reply cut short
/// or a malformed one.
std::optional<std::string> HttpReplyBody(std::string_view reply);

} // namespace corvatine

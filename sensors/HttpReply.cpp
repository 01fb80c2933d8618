#include "sensors/HttpReply.h"

#include <charconv>

namespace corvatine {

namespace {

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) {
        return false;
    }
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        if (Lower(text[i]) != Lower(prefix[i])) {
            return false;
        }
    }
    return true;
}

std::string_view Trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) {
        text.remove_suffix(1);
    }
    return text;
}

/// The header's value, when the header block has it.
std::optional<std::string_view> Header(std::string_view headers, std::string_view name) {
    while (!headers.empty()) {
        const std::size_t end = headers.find("\r\n");
        const std::string_view line = headers.substr(0, end);
        if (StartsWithNoCase(line, name) && line.size() > name.size() && line[name.size()] == ':') {
            return Trim(line.substr(name.size() + 1));
        }
        if (end == std::string_view::npos) {
            break;
        }
        headers.remove_prefix(end + 2);
    }
    return std::nullopt;
}

std::optional<std::string> Unchunked(std::string_view body) {
    std::string joined;
    while (true) {
        const std::size_t lineEnd = body.find("\r\n");
        if (lineEnd == std::string_view::npos) {
            return std::nullopt;
        }
        const std::string_view sizeText = body.substr(0, body.find_first_of(";\r"));
        std::size_t size = 0;
        const auto [end, error] =
            std::from_chars(sizeText.data(), sizeText.data() + sizeText.size(), size, 16);
        if (error != std::errc{} || end == sizeText.data()) {
            return std::nullopt;
        }
        body.remove_prefix(lineEnd + 2);
        if (size == 0) {
            return joined;
        }
        if (body.size() < size + 2 || body.substr(size, 2) != "\r\n") {
            return std::nullopt;
        }
        joined.append(body.substr(0, size));
        body.remove_prefix(size + 2);
    }
}

} // namespace

std::string HttpGetRequest(int port, std::string_view path) {
    std::string request = "GET ";
    request += path;
    request += " HTTP/1.1\r\nHost: 127.0.0.1:";
    request += std::to_string(port);
    request += "\r\nAccept: application/json\r\nConnection: close\r\n\r\n";
    return request;
}

std::optional<std::string> HttpReplyBody(std::string_view reply) {
    const std::size_t headerEnd = reply.find("\r\n\r\n");
    if (headerEnd == std::string_view::npos || !reply.starts_with("HTTP/1.")) {
        return std::nullopt;
    }
    const std::string_view statusLine = reply.substr(0, reply.find("\r\n"));
    const std::size_t space = statusLine.find(' ');
    if (space == std::string_view::npos || statusLine.substr(space + 1, 3) != "200" ||
        (statusLine.size() > space + 4 && statusLine[space + 4] != ' ')) {
        return std::nullopt;
    }
    const std::string_view headers = reply.substr(0, headerEnd + 2);
    const std::string_view body = reply.substr(headerEnd + 4);
    if (const auto encoding = Header(headers, "Transfer-Encoding")) {
        if (!StartsWithNoCase(*encoding, "chunked")) {
            return std::nullopt;
        }
        return Unchunked(body);
    }
    if (const auto length = Header(headers, "Content-Length")) {
        std::size_t size = 0;
        const auto [end, error] =
            std::from_chars(length->data(), length->data() + length->size(), size);
        if (error != std::errc{} || end != length->data() + length->size() || body.size() < size) {
            return std::nullopt;
        }
        return std::string(body.substr(0, size));
    }
    return std::string(body);
}

} // namespace corvatine

/*
 * Turns the client's completion callback into a shared object that can be polled, and builds the
 * status text for HTTP answers. The completion holds its own reference to the request, so the
 * answer has a place to go even when the caller has already let go of it.
 */
#include "engine/net/HttpClient.h"

#include <fmt/format.h>

namespace eng {

std::shared_ptr<HttpRequest> HttpRequest::get(HttpClient* client, std::string url)
{
    auto request = std::make_shared<HttpRequest>();
    request->m_url = url;
    if (!client) {
        // The status stays 0, so callers see this as a transport error.
        request->m_response.error = "no HTTP client";
        request->m_done = true;
        return request;
    }
    client->get(std::move(url), [request](const HttpResponse& r) {
        // Stored before m_done is set, so a request that reports done has its response in place.
        request->m_response = r;
        request->m_done = true;
    });
    return request;
}

namespace {

// The views point at string literals and stay valid; a status not listed gives an empty one.
std::string_view reasonPhrase(int status)
{
    switch (status) {
    case 100: return "Continue";
    case 101: return "Switching Protocols";
    case 200: return "OK";
    case 201: return "Created";
    case 202: return "Accepted";
    case 204: return "No Content";
    case 206: return "Partial Content";
    case 300: return "Multiple Choices";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 304: return "Not Modified";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 408: return "Request Timeout";
    case 410: return "Gone";
    case 429: return "Too Many Requests";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    default: return "";
    }
}

} // namespace

std::string httpStatusLine(int status, std::string_view version)
{
    const std::string_view reason = reasonPhrase(status);
    // Without a known phrase the line ends at the number: 299 gives "HTTP/1.1 299", with no
    // trailing space.
    return reason.empty() ? fmt::format("{} {}", version, status) : fmt::format("{} {} {}", version, status, reason);
}

} // namespace eng

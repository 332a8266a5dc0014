// The program's own request/response records and router, independent of the HTTP library,
// so routes can be tested without sockets.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace raz::server {

struct Request {
    std::string path;
    std::multimap<std::string, std::string> params;  // decoded query parameters
    std::vector<std::pair<std::string, std::string>> headers;

    // The first value of a query parameter, empty when absent.
    std::string param(std::string_view name) const;
    bool hasParam(std::string_view name) const;
    // The first value of a header (name compared without case), empty when absent.
    std::string header(std::string_view name) const;
};

// Receives the bytes of a streamed reply; write returns false once the client has gone.
class Sink {
  public:
    virtual ~Sink() = default;
    virtual bool write(std::string_view data) = 0;
};

struct Response {
    int status = 200;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    // When set, the reply is streamed: the function runs after the headers are sent.
    std::function<void(Sink&)> stream;

    void setHeader(std::string_view name, std::string_view value);
    std::string header(std::string_view name) const;
    void plain(int status, std::string_view text);  // plain-text reply with a line feed
};

using Handler = std::function<void(const Request&, Response&)>;

// Exact paths; "/" receives every path that no other route claims. The method is never
// looked at and no body is read.
class Router {
  public:
    void add(std::string path, Handler handler);
    // A handler that throws answers {"ok":false,"error":<the exception's text>} (status 200)
    // in place of whatever it had set; its stream, if any, is dropped.
    void dispatch(const Request& req, Response& res) const;
    bool has(std::string_view path) const;

  private:
    std::map<std::string, Handler, std::less<>> routes_;
};

}  // namespace raz::server

#include "server/http.hpp"

#include <algorithm>
#include <exception>

#include "core/text.hpp"
#include "server/json.hpp"

namespace raz::server {

std::string Request::param(std::string_view name) const {
    auto it = params.find(std::string(name));
    return it == params.end() ? std::string() : it->second;
}

bool Request::hasParam(std::string_view name) const {
    return params.find(std::string(name)) != params.end();
}

std::string Request::header(std::string_view name) const {
    for (const auto& [k, v] : headers)
        if (equalsNoCase(k, name)) return v;
    return {};
}

void Response::setHeader(std::string_view name, std::string_view value) {
    for (auto& [k, v] : headers) {
        if (equalsNoCase(k, name)) {
            v = value;
            return;
        }
    }
    headers.emplace_back(name, value);
}

std::string Response::header(std::string_view name) const {
    for (const auto& [k, v] : headers)
        if (equalsNoCase(k, name)) return v;
    return {};
}

void Response::plain(int code, std::string_view text) {
    status = code;
    setHeader("Content-Type", "text/plain; charset=utf-8");
    setHeader("X-Content-Type-Options", "nosniff");
    body.assign(text);
    body += '\n';
}

void Router::add(std::string path, Handler handler) {
    routes_[std::move(path)] = std::move(handler);
}

bool Router::has(std::string_view path) const {
    return routes_.find(path) != routes_.end();
}

void Router::dispatch(const Request& req, Response& res) const {
    auto it = routes_.find(req.path);
    if (it == routes_.end()) it = routes_.find(std::string_view("/"));
    if (it == routes_.end()) {
        res.plain(404, "404 page not found");
        return;
    }
    // The one place where whatever a handler throws is caught: the reply is the API's own
    // failure, never the library's 500 with the exception's text in a header.
    std::string error;
    try {
        it->second(req, res);
        return;
    } catch (const std::exception& e) {
        error = e.what();
    } catch (...) {
        error = "erro inesperado";
    }
    res = Response{};
    ordered_json reply = ordered_json::object();
    reply["ok"] = false;
    reply["error"] = error;
    writeJSON(res, reply);
}

}  // namespace raz::server

// The yardstick for the whole-program benchmark: a minimal cpp-httplib server with default
// settings, built and run the same way as the program. It answers "/api/ping" and
// "/api/info" and writes "127.0.0.1:PORT" to the file named by its first argument.
// Its default thread pool grows with the processors (one fewer than there are, at least 8), and
// so does its idle memory: it is held at the default of a machine of up to nine, so that the
// figures compare alike on any machine.
#define _WIN32_WINNT 0x0A00
#define CPPHTTPLIB_THREAD_POOL_COUNT 8
#include <httplib.h>

#include <fstream>

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    httplib::Server http;
    http.Get("/api/ping", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("ok", "text/plain; charset=utf-8");
    });
    http.Get("/api/info", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("{\"admin\":true,\"ramGB\":16,\"status\":{}}\n", "application/json");
    });
    const int port = http.bind_to_any_port("127.0.0.1");
    if (port <= 0) return 1;
    { std::ofstream(argv[1]) << "127.0.0.1:" << port; }
    http.listen_after_bind();
    return 0;
}

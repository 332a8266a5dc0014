// Where the subsystems meet the shell: their routes, the status and the start hooks.
#include "main/app.hpp"

namespace raz::app {

std::vector<server::Registration> subsystemRoutes(Context&) { return {}; }

server::json statusOf(Context&) { return server::json::object(); }

void cleanOldExe(Context&) {}

}  // namespace raz::app

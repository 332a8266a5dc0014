#include "games/module.hpp"

#include "winapi/system.hpp"

namespace raz::games {

GamesModule::GamesModule(const Services& s)
    : discovery_(Sources{s.fileQueries, s.reg,
                         [&sys = s.sys](const std::string& name) { return sys.env(name); },
                         s.clock}) {}

void GamesModule::join(Wiring&) {}

}  // namespace raz::games

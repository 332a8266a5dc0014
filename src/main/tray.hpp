// The notification area: while automatic Game Mode is on, a closed window leaves the program
// running there, with an icon whose menu opens the window again ("Abrir") or ends the program
// ("Sair"). The same hidden window hears a second start of the program and Windows' end of
// session. Its Windows side is main/win32/tray.
#pragma once

#include <functional>
#include <string>

namespace raz::app {

inline constexpr const char* kTrayTip = "RAZ Edevuradov: Modo Jogo automático ligado";

// What the notification area tells the program. Each is called on the tray's own thread.
struct TrayEvents {
    std::function<void()> open;  // "Abrir", and a second start of the program
    std::function<void()> quit;  // "Sair"
    // Windows is ending the session: called before it does, and may take a few seconds.
    std::function<void()> endSession;
    // An action runs: the end of the session is held, with a reason, until it ends.
    std::function<bool()> busy;
};

class Tray {
  public:
    virtual ~Tray() = default;
    // Starts the hidden window; false when it cannot be made (the program then ends with its
    // window, as it would without a notification area).
    virtual bool start(TrayEvents events) = 0;
    virtual void showIcon(const std::string& tip) = 0;
    virtual void hideIcon() = 0;
    // In a second copy of the program: asks the running one to open its window. False when
    // there is none to ask.
    virtual bool handOver() = 0;
};

}  // namespace raz::app

// The notification area on Windows: a hidden top-level window on a thread of its own, which
// carries the icon, hears a second start of the program and Windows' end of session.
#pragma once

#include <memory>
#include <string>

#include "main/tray.hpp"

namespace raz::app::win32 {

class RealTray final : public Tray {
  public:
    RealTray();
    ~RealTray() override;
    RealTray(const RealTray&) = delete;
    RealTray& operator=(const RealTray&) = delete;

    bool start(TrayEvents events) override;
    void showIcon(const std::string& tip) override;
    void hideIcon() override;
    bool handOver() override;

    struct Impl;

  private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace raz::app::win32

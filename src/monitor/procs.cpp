#include "monitor/procs.hpp"

#include "core/text.hpp"

namespace raz::monitor {

std::vector<ProcInfo> listProcs(winapi::Processes& procs) {
    std::vector<ProcInfo> out;
    auto entries = procs.snapshot();
    out.reserve(entries.size());
    for (auto& e : entries) {
        ProcInfo p;
        p.PID = e.pid;
        p.PPID = e.parent;
        p.Name = std::move(e.name);
        out.push_back(std::move(p));
    }
    return out;
}

ProcDetails procDetalhes(winapi::Processes& procs, std::uint32_t pid) {
    auto d = procs.details(pid);
    if (!d) return {};
    return {d->cpuTime, d->created, static_cast<std::int64_t>(d->workingSet >> 20),
            std::move(d->path), true};
}

winapi::SystemTimes sysTimes(winapi::Processes& procs) {
    return procs.systemTimes();
}

std::set<std::string> processosAbertos(winapi::Processes& procs, run::Runner& runner) {
    std::set<std::string> names;
    for (const auto& p : listProcs(procs)) names.insert(lowerText(p.Name));
    if (!names.empty()) return names;
    return nomesDoTasklist(runner.outputOf(run::hidden("tasklist.exe", {"/fo", "csv", "/nh"})));
}

std::set<std::string> nomesDoTasklist(std::string_view output) {
    output = output.substr(0, kTasklistBytes);
    std::set<std::string> names;
    while (!output.empty()) {
        const auto lf = output.find('\n');
        std::string_view line = output.substr(0, lf);
        output = lf == std::string_view::npos ? std::string_view() : output.substr(lf + 1);
        const auto sep = line.find("\",\"");
        if (sep == std::string_view::npos || sep < 2) continue;
        std::string_view name = line.substr(0, sep);
        while (!name.empty() && name.front() == '"') name.remove_prefix(1);
        while (!name.empty() && name.back() == '"') name.remove_suffix(1);
        names.insert(lowerText(name));
    }
    return names;
}

const std::set<std::string, std::less<>>& processosProtegidos() {
    static const std::set<std::string, std::less<>> names = {
        "system",
        "registry",
        "smss.exe",
        "csrss.exe",
        "wininit.exe",
        "winlogon.exe",
        "services.exe",
        "lsass.exe",
        "lsaiso.exe",
        "svchost.exe",
        "dwm.exe",
        "explorer.exe",
        "fontdrvhost.exe",
        "memory compression",
        "secure system",
        "audiodg.exe",
        "sihost.exe",
        "ctfmon.exe",
        "conhost.exe",
        "msmpeng.exe",
        "raz edevuradov.exe",
    };
    return names;
}

const std::set<std::string, std::less<>>& processosDoSistema() {
    static const std::set<std::string, std::less<>> names = {
        "system",
        "registry",
        "system idle process",
        "memory compression",
        "secure system",
        "smss.exe",
        "csrss.exe",
        "wininit.exe",
        "winlogon.exe",
        "services.exe",
        "lsass.exe",
        "lsaiso.exe",
        "svchost.exe",
        "fontdrvhost.exe",
        "dwm.exe",
        "sihost.exe",
        "ctfmon.exe",
        "conhost.exe",
        "dllhost.exe",
        "runtimebroker.exe",
        "backgroundtaskhost.exe",
        "taskhostw.exe",
        "searchprotocolhost.exe",
        "searchfilterhost.exe",
        "searchindexer.exe",
        "wmiprvse.exe",
        "smartscreen.exe",
        "audiodg.exe",
        "consent.exe",
        "textinputhost.exe",
        "werfault.exe",
        "wermgr.exe",
        "sppsvc.exe",
        "trustedinstaller.exe",
        "tiworker.exe",
        "msiexec.exe",
        "powershell.exe",
        "pwsh.exe",
        "cmd.exe",
        "reg.exe",
        "powercfg.exe",
        "tasklist.exe",
        "taskkill.exe",
        "schtasks.exe",
        "sc.exe",
        "bcdedit.exe",
        "shutdown.exe",
        "nvidia-smi.exe",
        "msedge.exe",
        "msedgewebview2.exe",
        "chrome.exe",
        "openconsole.exe",
        "applicationframehost.exe",
        "shellexperiencehost.exe",
        "startmenuexperiencehost.exe",
        "searchhost.exe",
        "searchapp.exe",
        "lockapp.exe",
        "useroobebroker.exe",
        "credentialuibroker.exe",
        "filecoauth.exe",
        "mpcmdrun.exe",
        "msmpeng.exe",
        "nissrv.exe",
        "securityhealthservice.exe",
        "securityhealthsystray.exe",
        "sgrmbroker.exe",
        "spoolsv.exe",
        "unsecapp.exe",
        "dashost.exe",
        "wudfhost.exe",
        "crashpad_handler.exe",
        "git.exe",
        "raz edevuradov.exe",
    };
    return names;
}

std::string prefixoWindows(std::string_view systemRoot) {
    while (!systemRoot.empty() && systemRoot.back() == '\\') systemRoot.remove_suffix(1);
    return lowerText(systemRoot) + "\\";
}

bool naPastaWindows(std::string_view prefix, std::string_view path) {
    if (prefix.size() <= 1) return false;
    return lowerText(path).starts_with(prefix);
}

}  // namespace raz::monitor

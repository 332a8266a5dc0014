// Widgets, Bing in the Start menu and Copilot: switched off by their policy values, put back
// to Windows' defaults by deleting them.
#pragma once

#include <array>
#include <cstdint>

#include "actions/step.hpp"

namespace raz::actions {

using winapi::Root;

// The items, each switched off by one REG_DWORD value (what "O que muda" lists for the pair).
struct WidgetItem {
    Root root;
    const char* key;
    const char* value;
    std::uint32_t off;
    const char* label;
};

inline constexpr std::array<WidgetItem, 6> kWidgetItems = {{
    {Root::CurrentUser, "Software\\Microsoft\\Windows\\CurrentVersion\\Search", "BingSearchEnabled",
     0, "Busca do Bing no Iniciar"},
    {Root::CurrentUser, "Software\\Policies\\Microsoft\\Windows\\Explorer",
     "DisableSearchBoxSuggestions", 1, "Sugestões da web na busca"},
    {Root::CurrentUser, "Software\\Policies\\Microsoft\\Windows\\WindowsCopilot",
     "TurnOffWindowsCopilot", 1, "Copilot"},
    {Root::LocalMachine, "SOFTWARE\\Policies\\Microsoft\\Windows\\Windows Feeds", "EnableFeeds", 0,
     "Notícias e interesses (Windows 10)"},
    {Root::LocalMachine, "SOFTWARE\\Policies\\Microsoft\\Dsh", "AllowNewsAndInterests", 0,
     "Painel de Widgets"},
    {Root::CurrentUser, "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Advanced",
     "TaskbarDa", 0, "Botão de Widgets na barra"},
}};

Status widgets(winapi::Registry& reg, bool off, const Emitter& emit);

}  // namespace raz::actions
